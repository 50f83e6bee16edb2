/*
 * The MAC's hardware scheduler (HWSCH): its command rings, its two report
 * rings and its control registers.
 *
 * The scheduler takes transmit commands from 21 command rings, one per
 * hardware transmit queue (ring index = queue number), each with sub-ring
 * 0 and sub-ring 1.  A command is a 56-byte copy of bytes 24 to 79 of a
 * PPDU descriptor's header; its first word is the descriptor's schedule id.
 * The scheduler runs each command as a frame exchange sequence (FES) and
 * reports through the FES status ring (a stream of TLVs in 512-byte pages,
 * its head in a shadow word the hardware writes) and the command-status
 * ring (one 80-byte CMD_STATUS entry per finished command, a whal_sring).
 *
 * whal_hwsch.cpp is the ring layer (posting, triggering, schedule ids, the
 * FES reader, traces and the debug dump); whal_hwsch_control.cpp holds the
 * per-MAC context, the report-ring set-up, the scheduler control
 * registers, the settle of a ring's pending event, and save and restore
 * around a MAC reset.  Callers: the WHAL attach (context), the transmit
 * threads (posting, per ring), the scheduler's interrupt handling (the
 * reader), the MAC reset (save and restore).  No lock is taken by the ring
 * layer; the control operations that say so hold the MAC's register lock.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"
#include "chips/int/tx_status_tlv.h"

#include "whal/whal_dev.h"

struct whal_sring;

#define WHAL_HWSCH_RINGS 21u
#define WHAL_HWSCH_CMD_LEN 56u /* command entry: descriptor header bytes 24-79 */
#define WHAL_HWSCH_CMD_DESC_OFF 24u
#define WHAL_HWSCH_FES_PAGE_WORDS 128u /* 512-byte pages of the FES status ring */
#define WHAL_HWSCH_FES_RING_WORDS 8192u
#define WHAL_HWSCH_FES_RING_BYTES 32896u /* taken from arena 1, aligned to 64 inside */
#define WHAL_HWSCH_CS_ENTRIES 128u       /* command-status ring */
#define WHAL_HWSCH_CS_WORDS 20u
#define WHAL_HWSCH_NO_PAGE 0xFFFFu

/* Status of the FES reader. */
#define WHAL_HWSCH_OK 0u
#define WHAL_HWSCH_EINVAL 12u

/* Fields of a schedule id: the PPDU id, the hardware queue (ring) index. */
#define WHAL_HWSCH_SCHID_GET_PPDU_ID(id) ((id)&0xFFFFFFu)
#define WHAL_HWSCH_SCHID_GET_RINGIDX(id) (((id) >> 8) & 0x1Fu)

/* TLV tags the scheduler writes. */
#define WHAL_HWSCH_TAG_FES_START TX_TLV_FES_START
#define WHAL_HWSCH_TAG_FES_END TX_TLV_FES_END
#define WHAL_HWSCH_TAG_CMD_STATUS TX_TLV_CMD_STATUS

/* Register offsets in the MAC window (r = ring index). */
#define WHAL_HWSCH_R_HEAD(r, s) (MAC_HWSCH_HEAD0_OFF + MAC_HWSCH_RING_STEP * (r) + 4u * (s))
#define WHAL_HWSCH_R_TAIL(r, s) (MAC_HWSCH_TAIL0_OFF + MAC_HWSCH_RING_STEP * (r) + 4u * (s))
#define WHAL_HWSCH_R_BASE_LO(r) (MAC_HWSCH_BASE_LO0_OFF + 4u * (r))
#define WHAL_HWSCH_R_BASE_HI(r) (MAC_HWSCH_BASE_HI0_OFF + 4u * (r))
#define WHAL_HWSCH_R_SIZE(r) (MAC_HWSCH_SIZE0_OFF + 4u * (r))
#define WHAL_HWSCH_R_QUEUE(r) (MAC_HWSCH_QUEUE0_OFF + MAC_HWSCH_QUEUE_STEP * (r))
#define WHAL_HWSCH_R_PENDING(s) (MAC_HWQ_PENDING0_OFF + 4u * (s))
#define WHAL_HWSCH_R_FES_HEAD MAC_HWSCH_FES_HEAD_OFF
#define WHAL_HWSCH_R_FES_TAIL MAC_HWSCH_FES_TAIL_OFF
#define WHAL_HWSCH_R_CS_HEAD MAC_HWSCH_CS_HEAD_OFF
#define WHAL_HWSCH_R_CS_TAIL MAC_HWSCH_CS_TAIL_OFF
#define WHAL_HWSCH_R_FES_BASE_LO MAC_HWSCH_FES_BASE_LO_OFF
#define WHAL_HWSCH_R_FES_BASE_HI MAC_HWSCH_FES_BASE_HI_OFF
#define WHAL_HWSCH_R_FES_SIZE MAC_HWSCH_FES_SIZE_OFF
#define WHAL_HWSCH_R_FES_CFG MAC_HWSCH_FES_CFG_OFF
#define WHAL_HWSCH_R_FES_HP_LO MAC_HWSCH_FES_HP_LO_OFF
#define WHAL_HWSCH_R_FES_HP_HI MAC_HWSCH_FES_HP_HI_OFF
#define WHAL_HWSCH_R_CS_GROUP 0x176BCu
#define WHAL_HWSCH_R_CS_CFG 0x176B4u
#define WHAL_HWSCH_R_TXQ_EN 0x152A4u
#define WHAL_HWSCH_R_RING_MASK 0x1752Cu
#define WHAL_HWSCH_R_CMD MAC_HWSCH_CMD_OFF
#define WHAL_HWSCH_R_CMD_STATUS MAC_HWSCH_CMD_STATUS_OFF
#define WHAL_HWSCH_R_BLOCK_CMD MAC_HWSCH_BLOCK_CMD_OFF
#define WHAL_HWSCH_R_MODE 0x17A40u
#define WHAL_HWSCH_R_PRIO 0x17980u
#define WHAL_HWSCH_R_FES_MASK 0x17B40u
#define WHAL_HWSCH_R_SLOT_TH(q) (0x17930u + ((q)&0xFCu))
/* The HWSCH watchdog's registers: clear-channel watchdog status, the two
 * index registers, the status configuration (h, ph, t, ht) and the three
 * watchdog reload registers. */
#define WHAL_HWSCH_R_CCA_WDOG 0x17C00u
#define WHAL_HWSCH_R_IX0 0x17C04u
#define WHAL_HWSCH_R_IX1 0x17C08u
#define WHAL_HWSCH_R_CFG_H 0x17C0Cu
#define WHAL_HWSCH_R_CFG_PH 0x17C10u
#define WHAL_HWSCH_R_CFG_T 0x17C14u
#define WHAL_HWSCH_R_CFG_HT 0x17C18u
#define WHAL_HWSCH_R_WDOG0 0x17C20u
#define WHAL_HWSCH_R_WDOG1 0x17C24u
#define WHAL_HWSCH_R_WDOG2 0x17C28u
/* The transmit PCU's PHY error register. */
#define WHAL_TXPCU_R_PHY_ERR 0x11044u

/* ---- records ----------------------------------------------------------------------- */

struct whal_hwsch_sub_ring {
    uint8_t *base; /* size entries of 56 bytes */
    uint32_t head; /* next entry the firmware writes */
    uint32_t tail; /* the hardware's read index as last read */
    uint16_t size;
    uint8_t drain_wait; /* set by every post; the settle's drain wait reads it */
};

struct whal_hwsch_ring_cfg {
    whal_hwsch_sub_ring sub_ring_info[2];
    uint16_t post_count[2]; /* per sub-ring value 0/1, modulo 256 */
};

/* The FES status ring record; offsets and sizes in 32-bit words. */
struct whal_hwsch_fes_ring {
    uint32_t *base;
    uint32_t head;
    uint32_t sw_tail;
    uint32_t read_off;
    uint32_t size;
    volatile uint32_t *HP; /* head shadow the hardware writes */
    uint32_t tail_idx;
    uint32_t reg_head; /* head last read from the register */
    uint32_t setup;
    uint32_t reg_read_mode;
    uint32_t pages;
    uint16_t cur_page;
    uint32_t *scratch_a;
    uint32_t *scratch_b;
};

struct whal_hwsch_ctx {
    uint32_t saved_cfg[3];
    uint32_t saved_qcfg[8];
    whal_sring *cmd_status_ring;
    whal_hwsch_fes_ring *status_cfg;
    whal_hwsch_ring_cfg *ring_cfg[WHAL_HWSCH_RINGS];
    uint32_t status_reset;
    uint32_t mode_active;
    uint32_t saved_mask;
    uint32_t saved_178e8;
    uint32_t timeout_pending;
    uint16_t timeout;
    uint8_t prio_bytes[4];
    uint32_t mode_a;
    uint32_t mode_b;
    uint32_t saved_17908;
    uint32_t saved_1790c;
    uint32_t saved_f030;
    uint32_t saved_c5b0;
    uint32_t saved_17a40;
    uint32_t reports_held;
};

/* Per-MAC scheduler statistics and debug slots. */
struct whal_hwsch_stats {
    uint32_t head_waits;
    uint32_t restores;
    uint32_t fes_overruns;
    uint32_t restores_state_change;
    uint32_t shadow_glitches; /* shadow read 0x20DA with the head register at 0 */
    uint32_t tlv_42;          /* FES entries whose header bits 26-63 read 42 */
    uintptr_t last_entry;     /* debug slots of the reader */
    uint32_t last_word;
    uintptr_t entry_last; /* the last two entries handed out */
    uintptr_t entry_prev;
    /* The transmit pending check (whal_debug_tx_pending_check): waits past
     * the first read, waits past read 995, failures, aborted waits. */
    uint32_t pending_waits;
    uint32_t pending_long_waits;
    uint32_t pending_failures;
    uint32_t pending_aborts;
};

/* ---- context (whal_hwsch_control.cpp) ------------------------------------------------ */

/* At attach, MAC 0's context and its ring records from arena 3. */
void whal_hwsch_ctx_alloc(void);
/* The context of a MAC (null before attach or for a MAC without one). */
whal_hwsch_ctx *whal_hwsch_ctx_get(uint32_t mac_id);
whal_hwsch_stats *whal_hwsch_stats_get(uint32_t mac_id);
/* Drops the context pointers (detach); the arena keeps the memory. */
void whal_hwsch_ctx_forget(void);

/* ---- report rings ------------------------------------------------------------------- */

void whal_hwsch_fes_ring_init(whal_dev *dev);
void whal_hwsch_cmd_status_ring_init(whal_dev *dev);

/* ---- ring layer (whal_hwsch.cpp) ---------------------------------------------------- */

/* Post flags. */
#define WHAL_HWSCH_POST_USE_SUB 0x1u
#define WHAL_HWSCH_POST_SUB_SHIFT 1u
#define WHAL_HWSCH_POST_BYTE_SHIFT 4u
#define WHAL_HWSCH_POST_FLAG12 0x1000u

void _whal_hwsch_post_cmd(whal_dev *dev, uint32_t ring_idx, void *desc, uint32_t flags);
void whal_hwsch_trig_cmd_ring(whal_dev *dev, uint32_t ring_idx, uint32_t sub);
uint32_t whal_hwsch_get_cmd_ring_head(whal_dev *dev, uint32_t ring_idx, uint32_t sub);
uint32_t whal_hwsch_get_ring_state(whal_dev *dev, uint32_t ring_idx, uint32_t *head_out, uint32_t *tail_out);
uint32_t whal_hwsch_get_schedule_id(uint32_t mac, uint32_t ring_idx, uint32_t entry);
uint32_t whal_hwsch_set_schedule_id(void *desc, uint32_t mac, uint32_t link, uint32_t ring_idx, uint32_t sub,
                                    uint32_t value6, uint32_t offset, uint32_t use_offset);
void whal_hwsch_trace_schedule_id(whal_dev *dev, uint32_t id);
void whal_hwsch_fes_status_set_tail_idx(whal_dev *dev, uint32_t tail);
void whal_hwsch_fes_status_get_head(uint32_t mac);
uint32_t whal_hwsch_fes_status_read(whal_dev *dev, uint32_t **entry_out);
uint32_t whal_hwsch_fes_status_advance(uint32_t mac, const uint32_t *entry);
/* The nine ring-state values. */
struct whal_hwsch_fes_state_rec {
    uint16_t v[9];
};
void whal_hwsch_fes_state(whal_dev *dev, uint32_t event, whal_hwsch_fes_state_rec *buf);
void whal_hwsch_trace_post(whal_dev *dev, uint32_t ring_idx, uint32_t head, uint32_t tail, uint32_t sub, uint32_t word0,
                           uint32_t word1);
/* 1 when queue q's record (type 7, AIFS 0, flag bit 2) keeps it paused. */
uint32_t whal_hwsch_queue_stays_paused(uint32_t mac_id, uint32_t q);
void whal_hwsch_unpause_queue(whal_dev *dev, uint32_t q);
void whal_hwsch_set_queue_slot_threshold(whal_dev *dev, uint32_t q);
void whal_hwsch_set_fes_mask(whal_dev *dev, uint32_t idx, uint32_t mask);
void whal_hwsch_init_regs(whal_dev *dev);
void whal_hwsch_dump_cmd_status(whal_dev *dev);

/* Debug switch: log every post. */
extern uint32_t g_whal_hwsch_post_log;
/* Per-MAC word that keeps whal_hwsch_fes_status_set_tail_idx off the
 * tail register (non-zero: only the record changes). */
extern uint32_t g_whal_hwsch_fes_tail_redirect[WHAL_MAX_MACS];

/* ---- scheduler control (whal_hwsch_control.cpp) -------------------------------------- */

void whal_hwsch_set_cmd_ring(whal_dev *dev, uint32_t word, uint32_t *busy_out, uint32_t *err_out);
void whal_hwsch_send_cmd(whal_dev *dev, uint32_t arg, uint32_t code);
/* MAC peer commands: (code << 16) | peer id into the command register
 * under the MAC's register lock.  The TWT service-period path sends
 * WHAL_MAC_PEER_CMD_TWT_SP (the peer is inside its service period: the
 * MAC serves it) and WHAL_MAC_PEER_CMD_TWT_PAUSE (the MAC holds the
 * peer's PPDUs). */
#define WHAL_MAC_PEER_CMD_TWT_SP 3u
#define WHAL_MAC_PEER_CMD_TWT_PAUSE 5u
void whal_mac_peer_cmd(whal_dev *dev, uint32_t peer_id, uint32_t code);
void whal_hwsch_block_cmd(whal_dev *dev, const uint32_t words[2], uint32_t cmd);
void whal_hwsch_enable(whal_dev *dev, uint32_t on);
void whal_hwsch_set_ring_mask(whal_dev *dev, uint32_t mask);
void whal_hwsch_set_timeout(whal_dev *dev, uint32_t value, uint32_t rearm);
void whal_hwsch_timeout_enable(whal_dev *dev, uint32_t on);
void whal_hwsch_timeout_resume(whal_dev *dev);
void whal_hwsch_set_queue_gating(whal_dev *dev, uint32_t on);
/* Sets in 0x152A4 the bit of every queue that does not stay paused. */
void whal_hwsch_unpause_all_queues(whal_dev *dev);
/* Enables (on = 1) or disables the rings of type-1 queues whose first
 * parameter word is 1 and the rings of g_whal_hwsch_ring_override_mask;
 * 1 when any ring was written, else 0. */
uint32_t whal_hwsch_ring_enable_all(whal_dev *dev, uint32_t on);
void whal_hwsch_ring_program(whal_dev *dev, uint32_t r, uint32_t both);
void whal_hwsch_read_status(whal_dev *dev, uint32_t out[3]);
void whal_hwsch_set_mode(whal_dev *dev, uint32_t a, uint32_t b);
void whal_hwsch_set_feature(whal_dev *dev, uint32_t kind, uint32_t on);
void whal_hwsch_set_feature30(whal_dev *dev, uint32_t on);
/* Request record of the transmit abort (word 13 bit 31 selects sub-ring 1). */
struct whal_hwsch_req {
    uint32_t w[14];
};
#define WHAL_HWSCH_ACK_UNPAUSE 0x8u
#define WHAL_HWSCH_ACK_SUB1 0x1u
void whal_hwsch_ack_event(whal_dev *dev, uint32_t r, uint32_t flags, const whal_hwsch_req *req);
void whal_hwsch_save(whal_dev *dev);
/* chan_flags: the MAC reset's channel flags, or null for no channel. */
void whal_hwsch_restore(whal_dev *dev, const uint32_t *chan_flags, uint32_t cause);

/* ---- MAC watchdog units ------------------------------------------------------------- */

/* Watchdog units 1 (block 0xE5900000) and 2 (offset 0x3000 of the MAC
 * window), each with watchdog A (enable bit 0 of +0x154) and B (enable
 * bit 0 of +0x158).  The armed flags hold bit 0 for unit 0, bit 1 for unit
 * 1 and bit 2 + MAC id for unit 2; the disarmed byte is set whenever a
 * disarm clears a watchdog. */
struct whal_wdog_flags {
    uint8_t armed_a;
    uint8_t armed_b;
    uint8_t disarmed;
};
whal_wdog_flags *whal_wdog_flags_get(void);
/* Units 1 and 2 only (0 for others): clears the enable bit and the armed
 * flag of each of A and B armed for the unit and sets the disarmed byte;
 * 1 when B was disarmed, else whether A was. */
uint32_t whal_wdog_disarm(whal_dev *dev, uint32_t unit);
void whal_hwsch_set_coex_weights(whal_dev *dev, uint32_t a, uint32_t b);
void whal_hwsch_set_coex_byte(whal_dev *dev, uint32_t v);
void whal_hwsch_set_cmd_prio(whal_dev *dev, uint32_t prio, uint32_t cmd);

/* ---- transmit completion's operations (whal_hwsch_control.cpp) ------------------------ */

/* Queue commands of whal_hwsch_queue_cmd. */
#define WHAL_HWSCH_QCMD_RESUME 8u
#define WHAL_HWSCH_QCMD_RESUME_FLUSH 9u
/* Issues scheduler command cmd for hardware queue q (up to 20; others are
 * ignored) through the scheduler's command register, under the register
 * lock. */
void whal_hwsch_queue_cmd(whal_dev *dev, uint32_t q, uint32_t cmd, uint32_t zero);
/* Copies the status words of the FES status ring from word offset start
 * up to end (wrapping at the ring's end when start > end) into out, at most
 * max words: the number copied, 0 for a start of 0xFFFF, an offset past
 * the ring or a ring not set up. */
uint32_t whal_hwsch_status_read(whal_dev *dev, uint32_t start, uint32_t end, uint32_t *out, uint32_t max);
/* The FES status ring's size in words (0 before its set-up). */
uint32_t whal_hwsch_status_words(whal_dev *dev);
/* The scheduler's recovery state of a MAC: the reset-request word the
 * completion sets when the scheduler asks for a reset, the recovery word
 * the scheduler recovery sets and the completion clears, and their
 * counters.  Null for a MAC this image does not drive. */
struct whal_hwsch_recovery {
    uint32_t reset_req;
    uint32_t recovery;
    uint32_t reset_req_cnt;
    uint32_t recovery_cnt;
};
whal_hwsch_recovery *whal_hwsch_recovery_get(uint32_t mac_id);
/* Halts the MAC paths of mask and waits up to timeout (polled in steps of
 * 10): 1 when they halted.  The MAC model has no halt state to poll: the
 * request is counted and the paths report halted. */
uint32_t whal_mac_halt_wait(whal_dev *dev, uint32_t mask, uint32_t flag, uint32_t timeout);
uint32_t whal_mac_halt_requests(void);

/* Switches and limits of the drain wait. */
extern uint32_t g_whal_hwsch_drain_wait_on;  /* 1 */
extern uint32_t g_whal_hwsch_drain_level;    /* 17 */
extern uint32_t g_whal_hwsch_drain_limit_us; /* 5000 */
/* Rings whal_hwsch_ring_enable_all writes whatever their queue (0). */
extern uint32_t g_whal_hwsch_ring_override_mask;
