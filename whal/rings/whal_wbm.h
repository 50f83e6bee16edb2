/*
 * WBM: the block that manages buffers and link descriptors and releases
 * completed buffers.  This module sets up the rings between WBM and the
 * firmware (and the rings WBM shares with another chip's MAC), fills WBM's
 * idle link-descriptor ring, switches two release paths with bounded idle
 * waits, hands single entries to WBM, and issues the MAC's hardware
 * command with acknowledgement and the flush request built on it.
 *
 * Callers: the MAC error handlers, the receive recipes, the MAC reset, the
 * WAL and the transmit control (whal_xmit_flush, whal_dmac_flush), each on
 * its own thread.  The hardware-command lock makes each command's
 * acknowledgement unambiguous: no second command starts while one waits.
 * Neither call fails otherwise: a command the MAC does not acknowledge
 * gives 0.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tqm.h"

/* Window offsets of the hardware command. */
#define WHAL_WBM_CMD_CODE_REG 0x17A64u /* code << 8 | 6 */
#define WHAL_WBM_CMD_REG 0x1544Cu      /* 0x80000000: command; 0xE01FFFFF: flush */
#define WHAL_WBM_CMD_ACK_REG 0x15450u  /* non-zero: acknowledged */
#define WHAL_WBM_CMD_GO 0x80000000u
#define WHAL_WBM_FLUSH_GO 0xE01FFFFFu
#define WHAL_WBM_CMD_POLLS 5u
#define WHAL_WBM_CMD_POLL_US 20u
#define WHAL_WBM_FLUSH_POLL_US 10u

/* Issues command code and waits (five polls of 20 microseconds) for its
 * acknowledgement: the value read, or 0 when none came. */
uint32_t whal_wbm_ctrl_write(const whal_dev *dev, uint32_t code);
/* Issues code as a flush request and polls every 10 microseconds while
 * *tries is non-zero, counting it down: 1 as soon as it is acknowledged,
 * 0 on time-out (the flush-failure statistic counts it). */
uint32_t whal_mac_flush_req(const whal_dev *dev, uint32_t code, uint32_t *tries);
/* The hardware transmit abort: issues reason as the hardware command that
 * aborts every transmit queue and, unless skip_wait is set, polls its
 * acknowledgement every 10 microseconds for up to timeout_us.  0 once it
 * is acknowledged (or at once with skip_wait, or for a MAC without
 * register window), 1 on time-out. */
uint32_t whal_xmit_hw_abort(const whal_dev *dev, uint32_t reason, uint32_t skip_wait, uint32_t timeout_us);
/* Initialises the hardware-command lock and the WBM lock (WHAL attach). */
void whal_wbm_locks_init(void);
void whal_wbm_mgmt_lock_init(void);

/* Absolute WBM registers. */
#define WHAL_WBM_CTRL WBM_BASE
#define WHAL_WBM_ENABLE_A WBM_ENABLE_A
#define WHAL_WBM_ENABLE_B WBM_ENABLE_B
#define WHAL_WBM_ENABLE_C WBM_ENABLE_C
#define WHAL_WBM_REL_IDLE WBM_REL_IDLE   /* bit 5: release path busy */
#define WHAL_WBM_REL2_IDLE WBM_REL2_IDLE /* bit 4: second release path busy */
#define WHAL_WBM_STATE WBM_STATE         /* release state machine */
#define WHAL_WBM_REL_RING_SZ WBM_REL_RING_SZ
#define WHAL_WBM_REL2_RING_SZ WBM_REL2_RING_SZ
#define WHAL_WBM_IDLE_LINK_HEAD WBM_IDLE_LINK_HEAD
#define WHAL_WBM_FW_HEAD_REG WBM_FW_HEAD_REG
#define WHAL_WBM_FW_GROUP WBM_FW_GROUP
#define WHAL_WBM_FWD_SEL_A WBM_FWD_SEL_A /* partner select of shared source ring a */
#define WHAL_WBM_FWD_SEL_B WBM_FWD_SEL_B /* partner select of shared source ring b */

/* Ring set-ups of the UMAC ring set-up. */
void whal_wbm_ring_setup_a(whal_sring *ring);
void whal_wbm_ring_setup_b(whal_sring *ring);
void whal_wbm_ring_setup_c(whal_sring *ring);
void whal_wbm_ring_setup_d(whal_sring *ring);
void whal_wbm_release_ring_setup(whal_sring *ring, uint32_t sel);
/* The hardware's view of WBM2FW_REL_BUF_RING: the head the WBM last
 * reported and the firmware's tail register (20 bits each, words), the
 * ring size and the entry size (words) of its register group; all 0 when
 * the ring has no head location. */
struct whal_wbm_ring_ptrs {
    uint32_t hp;
    uint32_t tp;
    uint32_t size;
    uint32_t entry_size;
};
whal_wbm_ring_ptrs whal_wbm_rel_buf_ring_ptrs(void);
void whal_wbm_fw_ring_setup(whal_sring *ring);
void whal_wbm_internal_ring_setup(whal_sring *ring);
/* The ring WBM shares with another chip (source end): gives it pointer
 * words from the multi-link arena when its locations are unset, programs
 * its producer (group 0xE5A35378 for sel 1, else 0xE5A352E8) and runs
 * forwarding set-up b (sel 1) or a towards link a.  Set-ups a and b then
 * write their partner select register from this chip's row of the
 * multi-link chip table (partner slot 0 for a, 1 for b; no row reads as no
 * partner), clear bit 0 of the other select register when the
 * configuration has two chips, and set bit 9 (a) or 10 (b) of
 * 0xE5A34030.  WHAL_FWD_OK, or WHAL_FWD_FOREIGN_LINK when link a is not a
 * MAC of this image (refused, counted, traced; no WBM register written). */
uint32_t whal_wbm_mlo_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel);
uint32_t whal_wbm_fwd_setup_a(whal_sring *ring, uint8_t a, uint8_t b);
uint32_t whal_wbm_fwd_setup_b(whal_sring *ring, uint8_t a, uint8_t b);
/* The ring WBM shares with another chip (destination end): enters it as
 * ring 43 (sel 1) or 42, programs its consumer and its forwarding to link
 * b.  WHAL_FWD_OK, or WHAL_FWD_FOREIGN_LINK when the link is not a MAC of
 * this image (refused, counted, traced). */
uint32_t whal_wbm_mlo_dst_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel);
uint32_t whal_wbm_fwd_setup_dst(whal_sring *ring, uint8_t a, uint8_t b, uint32_t variant);
uint32_t whal_wbm_fwd_refusals(void);

void whal_wbm_set_enables(uint32_t on);
void whal_wbm_enable_rings(void);
/* The MAC id that owns the release path (0xFF while none). */
void whal_wbm_dev_id_set(uint8_t dev_id);
void whal_wbm_release_enable(uint32_t on);
void whal_wbm_release2_enable(uint32_t on);
/* Release-path waits that ran out (each left an error-path trace). */
uint32_t whal_wbm_release_timeouts(void);
void whal_wbm_link_desc_init(void);
void *whal_wbm_alloc_entry(void);
void whal_wbm_post_entry(void *entry);
/* Gives a pool buffer that the WBM released to the firmware back to its
 * hardware buffer pool (by its virtual address).  The pools' refill is
 * the receive set-up's, and this image's entry
 * (whal/rings/whal_pool_return_call.cpp) takes the buffer and does
 * nothing more. */
void whal_pool_buffer_return(void *vaddr);
void whal_wbm_rx_desc_reset(uint32_t *desc);
