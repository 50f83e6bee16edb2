/*
 * TQM: the block that keeps the per-TID transmit queues in hardware and
 * executes the firmware's queue commands.  This module sets up the rings
 * between the firmware and TQM (command rings 3, 4, 5, status rings 6, 7),
 * the rings TQM shares with another chip's MAC (pointer forwarding into
 * the MAC that carries a link), programs TQM's start-up registers, waits
 * for TQM to be idle, reads TQM's internal memory for the crash dump and
 * formats commands and statuses into log lines and trace records.
 *
 * Callers: the WHAL attach (local rings, attach registers), the WAL's pdev
 * start, the multi-link IPC handlers (shared rings, with link values from
 * the partner chip's message: not trusted), the UMAC recovery (idle wait)
 * and the crash-dump collection.  Set-ups run before traffic uses a ring;
 * the control functions take no lock.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "whal/whal_sring.h"

#define WHAL_TQM_CTRL TQM_BASE
#define WHAL_TQM_IDLE TQM_IDLE
#define WHAL_TQM_LINK_DESC_TSHD TQM_LINK_DESC_TSHD
#define WHAL_TQM_ATTACH_A TQM_ATTACH_A
#define WHAL_TQM_ATTACH_B TQM_ATTACH_B
#define WHAL_TQM_ATTACH_C TQM_ATTACH_C
#define WHAL_TQM_E038 TQM_E038

/* Ring set-up pointer registers and register groups. */
#define WHAL_TQM_HEAD_REG3 TQM_HEAD_REG3
#define WHAL_TQM_HEAD_REG4 TQM_HEAD_REG4
#define WHAL_TQM_HEAD_REG5 TQM_HEAD_REG5
#define WHAL_TQM_TAIL_REG6 TQM_TAIL_REG6
#define WHAL_TQM_TAIL_REG7 TQM_TAIL_REG7
#define WHAL_TQM_GROUP3 TQM_GROUP3
#define WHAL_TQM_GROUP4 TQM_GROUP4
#define WHAL_TQM_GROUP5 TQM_GROUP5
#define WHAL_TQM_GROUP6 TQM_GROUP6
#define WHAL_TQM_GROUP7 TQM_GROUP7

/* Multi-link forwarding channel k: target register in the window of the
 * MAC that carries the link, and its companions. */
#define WHAL_FWD_TARGET(k) (0x21038u + 4u * (k))
#define WHAL_FWD_CFG 0x40u
#define WHAL_FWD_SRC_LO 0x80u
#define WHAL_FWD_SRC_HI 0xC0u
#define WHAL_FWD_ENABLE 0x100u

/* Status of the forwarding set-ups. */
#define WHAL_FWD_OK 0u
#define WHAL_FWD_FOREIGN_LINK 1u /* the link is not a MAC of this image: refused */

/* One forwarding channel as a set-up programs it. */
struct whal_fwd_chan {
    uint32_t side;     /* ring endpoint */
    uint32_t k;        /* channel */
    uint32_t cfg_base; /* configuration value before the link bits */
    uint32_t src_reg;  /* source register whose bus address is written */
    uint8_t fwd_mode;
};

/* A fresh 4-byte pointer word from the multi-link arena, as a bus address
 * (the shared rings' pointer locations). */
uint64_t whal_mlo_ptr_word(void);

/* Programs channel c for link on the ring's endpoint: the endpoint's
 * forwarding bytes and control word, the channel's registers in the window
 * of the MAC carrying link, and the endpoint's forwarding registers.  A
 * link that is not a MAC of this image (no MAC, or a MAC on neither PMAC 0
 * nor PMAC 1) is refused: nothing is written, *refusals counts it and an
 * error-path trace is left.  cfg is the whole configuration value. */
uint32_t whal_fwd_chan_setup(whal_sring *ring, const whal_fwd_chan &c, uint32_t link, uint32_t cfg, uint8_t a,
                             uint8_t b, uint32_t *refusals);

void whal_tqm_cmd_ring_setup(whal_sring *ring);
void whal_tqm_ring5_setup(whal_sring *ring);
void whal_tqm_status_ring_setup(whal_sring *ring);
void whal_tqm_int_timer_default(whal_sring_ep *ep);
/* Shared rings: WHAL_FWD_OK, or WHAL_FWD_FOREIGN_LINK when the forwarding
 * set-up refused the link (the ring's endpoint is programmed, its
 * forwarding is not). */
uint32_t whal_tqm_mlo_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel);
uint32_t whal_tqm_mlo_dst_ring_setup(whal_sring *ring, uint8_t a, uint8_t b);
uint32_t whal_tqm_mlo_dst_ring_setup_b(whal_sring *ring, uint8_t a, uint8_t b);
uint32_t whal_tqm_fwd_setup_a(whal_sring *ring, uint8_t a, uint8_t b);
uint32_t whal_tqm_fwd_setup_b(whal_sring *ring, uint8_t a, uint8_t b, uint32_t side);
uint32_t whal_tqm_fwd_setup_c(whal_sring *ring, uint8_t a, uint8_t b);
/* Forwarding set-ups refused because their link is not a MAC of this image. */
uint32_t whal_tqm_fwd_refusals(void);

void whal_tqm_reg_init(uint32_t tqm_mode);
void whal_tqm_attach_regs(void);
void whal_tqm_set_link_desc_threshold(void);
void whal_tqm_set_e038(void);
/* Reads the 1536 words of TQM internal memory into buf (6144 bytes). */
void whal_tqm_dump_mem(uint32_t *buf);
/* 1 when TQM is idle, 0 when 1000 polls of 10 microseconds run out. */
uint32_t whal_tqm_wait_idle(uint32_t mode);

void whal_tqm_pack_cmd(uint32_t *dst, const uint32_t *src);
void whal_tqm_dump_tlv_hdr(uint32_t w);
void whal_tqm_dump_cmd_hdr(const uint32_t *w);
void whal_tqm_dump_acked_mpdu_cmd(const uint32_t *cmd);

/* Debug trace records of statuses and commands (code word: the record's
 * low part, the calling thread's id in bits 8-12, the MAC id in bits
 * 28-29 where a MAC is given). */
#define WHAL_TQM_TRACE_STATUS 0x50005u
#define WHAL_TQM_TRACE_CMD 0x10006u
#define WHAL_TQM_TRACE_CMD_STATUS 0x20006u
void whal_tqm_trace_status(uint32_t mac, const uint32_t *st);
void whal_tqm_trace_cmd(const uint32_t *cmd);
void whal_tqm_trace_cmd_status(uint32_t mac, const uint32_t *cmd, uint32_t a, uint8_t b, uint8_t c);
/* 24 or 28 bytes of data as one record of module word code and event id
 * arg, in trace category 3. */
void whal_tqm_trace24(uint32_t code, uint32_t arg, const void *data);
void whal_tqm_trace28(uint32_t code, uint32_t arg, const void *data);
