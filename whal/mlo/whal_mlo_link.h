/*
 * The WHAL side of the WSI, the chip-to-chip interface of a multi-link
 * group (hardware links 0 to 5) and its bridge (WSIB):
 *
 *  - doorbells one chip rings in another, on which the WAL builds its
 *    inter-chip messages;
 *  - the two ends of the hardware-programmed inter-chip channels (kinds
 *    4 to 6), each programmed once by the WAL's channel set-up on the
 *    multi-link ring of its kind and side;
 *  - the shared multi-link timestamp and the per-link clock set-up;
 *  - the freeze and unfreeze of the WSI around a MAC reset, with the link
 *    timestamp saved and restored;
 *  - the WSI interrupt handler with the hardware fast-recovery entry;
 *  - the WSIB pause and idle steps of a UMAC recovery, and the link enable.
 *
 * whal_mlo_attach runs once at the end of the WHAL attach; the records it
 * allocates live for the image's life.  Doorbell writes, the doorbell
 * status, the timestamps and the global timestamp take the MAC's register
 * lock; the doorbell read-back, the mask, clock and sync setters and the
 * freeze steps take none: their callers (the WAL multi-link code, the MAC
 * reset under its MAC mutex) serialise them.  The WSI interrupt handler
 * runs on "WLAN_TX_DE" (signal 10).
 *
 * Register offsets are offsets of the MAC window regs of the whal_dev
 * unless they are given as absolute addresses.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"

struct whal_dev;

/* ---- registers (MAC window) ---------------------------------------------------------- */

#define WHAL_MLO_DB_OUT(dest) (0x21170u + 4u * (dest)) /* dest 0-5 */
#define WHAL_MLO_DB_IN(src) (0x21190u + 4u * (src))    /* src 0-5; write-one-to-clear */
#define WHAL_MLO_DB_MASK(k) (0x211B0u + 4u * (k))      /* k 0-3 */
#define WHAL_MLO_DB_STATUS 0x211C0u
#define WHAL_MLO_LINK_CLK 0x211C8u
#define WHAL_MLO_LINK_CTRL 0x212B8u /* bit 12 link enable */
#define WHAL_MLO_SFM_CLR 0x212CCu
#define WHAL_MLO_LINK_CLK2 0x212D8u
#define WHAL_MLO_SYNC_CTRL 0x212DCu
#define WHAL_MLO_TS_LOAD_LO 0x212E0u
#define WHAL_MLO_TS_LOAD_HI 0x212E4u
#define WHAL_MLO_TS_LOAD_EXT 0x212E8u
#define WHAL_MLO_TS_LOAD 0x212ECu
#define WHAL_MLO_FREEZE_CTRL 0x2131Cu
#define WHAL_MLO_FREEZE_COMMIT 0x21320u
#define WHAL_MLO_PARTNER_CFG 0x21324u
#define WHAL_MLO_TS_LO 0x213F0u
#define WHAL_MLO_TS_HI 0x213F4u
#define WHAL_MLO_TS_EXT 0x213F8u
#define WHAL_MLO_SYNC_VALUE 0x213FCu
#define WHAL_MLO_SYNC_WINDOW 0x21400u
#define WHAL_MLO_LOCAL_TS_LO 0x17660u
#define WHAL_MLO_LOCAL_TS_HI 0x17664u
/* Time sync between the links: the relay strobe, the control word, the
 * latest master timestamp with its 16-bit companion, the multi-link time
 * handed to the MAC, and the drift compensation (period in microseconds;
 * step in bits 16-25 and direction in bits 0-15 of the step word). */
#define WHAL_MLO_TS_RELAY 0x212D0u
#define WHAL_MLO_TSYNC_CTRL 0x2118Cu
#define WHAL_MLO_MASTER_TS_LO 0x21404u
#define WHAL_MLO_MASTER_TS_HI 0x21408u
#define WHAL_MLO_MASTER_TS_EXT 0x2140Cu
#define WHAL_MLO_COMP_PERIOD 0x21410u
#define WHAL_MLO_COMP_STEP 0x21414u
#define WHAL_MLO_SYNC_TIME_LO 0x21418u
#define WHAL_MLO_SYNC_TIME_HI 0x2141Cu
#define WHAL_MLO_WSI_LINK_STATUS 0x24128u
/* The WSI's view of the multi-link group: this chip's id (bits 0-2), the
 * number of chips (bits 3-5) and of chip records (bits 8-10); then per
 * chip record k (0-3) its chip id (bits 0-2), its local-link count (bits
 * 4-7) and per local link l (0-1) a byte at bit 8 + 8 l: the hardware
 * link id (bits 0-5) and, in bit 7, that the link is a valid multi-link
 * link. */
#define WHAL_MLO_WSI_GROUP_CFG 0x21440u
#define WHAL_MLO_WSI_CHIP_CFG(k) (0x21444u + 4u * (k))
#define WHAL_MLO_WSI_CHIPS 4u
#define WHAL_MLO_WSI_LOCAL_LINKS 2u
#define WHAL_MLO_INTR_STATUS 0x9248u
#define WHAL_MLO_INTR_ENABLE 0x924Cu
#define WHAL_MLO_ISR_S20 0x9050u /* PMAC_PMCMN_R0_MCMN_ISR_S20 */

#define WHAL_MLO_DB_LINKS 6u
#define WHAL_MLO_DB_MASKS 4u
#define WHAL_MLO_DB_INTR_BITS 0xFu
#define WHAL_MLO_PARTNER_CFG_BASE 0x200A9u
#define WHAL_MLO_FTM_DB_VALUE 0x101u
#define WHAL_MLO_FTM_DB_WAIT_US 100000u

/* Freeze control 0x2131C: request fields, then the status read back. */
#define WHAL_MLO_FRZ_REQ_A 0x00000E00u /* bits 9-11 */
#define WHAL_MLO_FRZ_REQ_B 0x0000000Fu /* bits 0-3 */
#define WHAL_MLO_FRZ_REQ_C 0x000001F0u /* bits 4-8 */
#define WHAL_MLO_FRZ_REQ_D 0x0001F000u /* bits 12-16 */
#define WHAL_MLO_FRZ_ST_A 0x001E0000u  /* bits 17-20 */
#define WHAL_MLO_FRZ_ST_B 0x03E00000u  /* bits 21-25 */
#define WHAL_MLO_FRZ_ST_26 0x04000000u
#define WHAL_MLO_FRZ_ST_27 0x08000000u

/* WSI interrupt and WSIB registers (absolute). */
#define WHAL_WSI_S1_STATUS SOC_CFG_WSI_S1_STATUS
#define WHAL_WSI_S1_ENABLE SOC_CFG_WSI_S1_ENABLE
#define WHAL_WSI_INTR_LINE SOC_CFG_WSI_INTR_LINE
#define WHAL_WSI_P_ENABLE SOC_CFG_WSI_P_ENABLE
#define WHAL_WSI_P_STATUS SOC_CFG_WSI_P_STATUS
#define WHAL_WSIB_PAUSE_REG WSIB_BASE /* bit 7 pause */
#define WHAL_WSIB_MASTER_SYNC WSIB_MASTER_SYNC
#define WHAL_WSIB_STATUS WSIB_STATUS                 /* 0 when the bridge is idle */
#define WHAL_WSIB_RESET_REG SOC_RESET_WSIB_RESET_REG /* bit 2: reset pulse */

/* ---- records ------------------------------------------------------------------------- */

typedef uint32_t (*whal_mlo_doorbell_hook_fn)(whal_dev *dev, uint32_t arg);

#define WHAL_MLO_PARTNERS 5u
#define WHAL_MLO_REC_BYTES 376u

/* The multi-link record: the fields the WHAL uses first, the WAL
 * multi-link code's own after them. */
struct whal_mlo_rec {
    uint16_t saved_link_ext; /* saved at the MAC reset */
    alignas(8) uint64_t saved_link_ts;
    uint32_t db_mask[WHAL_MLO_DB_MASKS]; /* copies of the mask registers */
    uint8_t link_clk_sel;
    uint8_t alt_freeze; /* non-zero: the alternate freeze, no unfreeze */
    uint8_t sync_enabled;
    uint16_t sync_win_a;
    uint16_t sync_win_b;
    uint32_t sync_value;
    uint32_t partner_chip[WHAL_MLO_PARTNERS];
    uint8_t partner_valid[WHAL_MLO_PARTNERS];
    uint8_t partner_count;
    uint32_t link_enable;
    whal_mlo_doorbell_hook_fn doorbell_hook;
    uint8_t wal_area[WHAL_MLO_REC_BYTES - 80u];
};
static_assert(sizeof(whal_mlo_rec) == WHAL_MLO_REC_BYTES, "the multi-link record is 376 bytes");

/* The hardware multi-link state (64 bytes). */
struct whal_hwmlo_state {
    uint32_t saved_21308; /* bits 0-21 of window 0x21308 held across the recipe */
    uint32_t recipe_freezes;
    uint32_t recipe_unfreezes;
    uint32_t reg_freezes;
    uint32_t reg_unfreezes;
    uint32_t word5;
    uint32_t step; /* the recipe's current step or failure code */
    alignas(8) uint64_t g_dbg_mlo_fast_recovery_entry_ts;
    uint64_t g_dbg_mlo_fast_recovery_exit_ts;
    uint32_t pulse_copy[3]; /* windows 0x212F0, 0x212F4, 0x212F8 */
};
static_assert(sizeof(whal_hwmlo_state) == 64, "the hardware multi-link state is 64 bytes");

/* WSI interrupt counters: index 1 to 6 are copied into the MAC's error
 * statistics. */
enum {
    WHAL_WSI_CNT_HANDLED = 0,
    WHAL_WSI_CNT_S1_B5 = 1,
    WHAL_WSI_CNT_S1_B4 = 2,
    WHAL_WSI_CNT_ZERO = 3,
    WHAL_WSI_CNT_S1_B2 = 4,
    WHAL_WSI_CNT_FAST_RECOVERY = 5,
    WHAL_WSI_CNT_S1_B0 = 6,
    WHAL_WSI_CNT_ERR_TRACE_MASK = 7,
    WHAL_WSI_CNTS = 8,
};
extern uint32_t g_whal_wsi_cnt[WHAL_WSI_CNTS];
/* Fast recoveries; also the value of their trace markers. */
extern uint32_t g_whal_wsib_intr_reset_cnt;

/* The flag the WAL sets when it enables the hardware multi-link recovery
 * and its WSI interrupts: the freeze and unfreeze then run the recipe. */
void whal_hwmlo_recovery_set(uint32_t enabled);
uint32_t whal_hwmlo_recovery_enabled(void);

/* ---- attach --------------------------------------------------------------------------- */

/* MAC 0's multi-link hardware flag (both platform multi-link bytes set),
 * its multi-link record and its hardware multi-link state (arena 3). */
void whal_mlo_attach(void);

/* ---- doorbells ------------------------------------------------------------------------- */

/* Rings doorbell dest_link_id (0-5) with val under the register lock; in
 * firmware mode 1 a value of 0x101 also arms the FTM timer once. */
void whal_mlo_doorbell_send(whal_dev *dev, uint32_t dest_link_id, uint32_t val);
/* Writes val to doorbell-out dest_link_id (0-5) under the register lock. */
void whal_mlo_ring_doorbell(whal_dev *dev, uint32_t dest_link_id, uint32_t val);
/* The multi-link interrupt status (bits 0-3: doorbell groups with data
 * pending) under the register lock, not acknowledged. */
uint32_t whal_mlo_get_doorbell_summary(whal_dev *dev);
/* The doorbell bits of src taken through mask k (0-3), acknowledged; data
 * outside valid_bits is a corruption: counted, logged, acknowledged and
 * reported as 0. */
uint32_t whal_mlo_get_pending_doorbell_interrupts(whal_dev *dev, uint32_t src_link_id, uint32_t mask_idx,
                                                  uint32_t valid_bits);
void whal_mlo_set_doorbell_mask(whal_dev *dev, uint32_t k, uint32_t mask);
uint32_t whal_mlo_get_doorbell_status(whal_dev *dev);
/* p = status AND enable of the multi-link interrupt, acknowledged when
 * non-zero; *pending 1 when a doorbell bit (0-3) is among it. */
void whal_mlo_doorbell_intr_get(uintptr_t regs, uint32_t *pending);
/* The record's doorbell hook with the same arguments; 0 without one. */
uint32_t whal_mlo_doorbell_hook(whal_dev *dev, uint32_t arg);

/* ---- WSI group registers -------------------------------------------------------------- */

/* Programs the MAC's WSI group registers from the current multi-link
 * configuration (chip records past the registers' four are left out). */
void whal_mlo_wsi_regs_init(whal_dev *dev);

/* ---- hardware-programmed channels ------------------------------------------------------------ */

/* The ring of one hardware multi-link channel, as bus addresses: its
 * entries, their size in 32-bit words and count, and the head and tail
 * words the two ends keep. */
struct whal_mlo_hw_ring {
    uint64_t base_pa;
    uint32_t entry_words;
    uint32_t entries;
    uint64_t hp_pa;
    uint64_t tp_pa;
};
#define WHAL_MLO_HW_KIND_FIRST 4u
#define WHAL_MLO_HW_KINDS 3u /* channel kinds 4, 5 and 6 */
/* The two register groups (the source end and the destination end) of
 * the multi-link ring that serves side 0 or 1 of channel kind 4-6: rows
 * 2 x (kind - 4) + side of the six multi-link rings. */
uint32_t whal_mlo_hw_ipc_group(uint32_t kind, uint32_t side, uint32_t dest_end);
/* Programs the source end (producer) or the destination end (consumer)
 * of the hardware channel of kind 4-6 on side 0/1: the ring's base
 * address and size, its entry size, the head and tail addresses, the
 * routing fields (src_field bits 0-3, dst_field bits 4-7 of the peer
 * word) and the ring's enable.  Other kinds or sides write nothing and
 * return 0; 1 when programmed.  The forwarding control, which the UMAC
 * recovery stops and restarts, is left as it is. */
uint32_t whal_mlo_hw_ipc_prod_init(uint32_t kind, const whal_mlo_hw_ring *ring, uint32_t src_field, uint32_t dst_field,
                                   uint32_t side);
/* far_link: the channel's source link (the partner's), or
 * WHAL_HW_LINK_NONE when the caller does not know it. */
uint32_t whal_mlo_hw_ipc_cons_init(uint32_t kind, const whal_mlo_hw_ring *ring, uint32_t src_field, uint32_t dst_field,
                                   uint32_t side, uint32_t far_link = 0xFFu);
/* The multi-link ring record of kind 4-6 on side 0/1: ring-table ring
 * 34 + 2 x (kind - 4) + side for kinds 4 and 5, second-table ring 3 + side
 * for kind 6; none for other kinds or sides, or while the slot is empty. */
struct whal_sring;
whal_sring *whal_mlo_hw_ipc_record(uint32_t kind, uint32_t side);
/* A chip whose multi-link rings sit at its own offsets selects its
 * operations for the hardware channels.  src_setup runs the chip's
 * multi-link ring set-up of the source end on the ring's record (which
 * already holds the channel's ring: its base, geometry and the head and
 * tail words as bus addresses), for this image's hardware link `link`
 * towards link `far`; 1 when set up.  dst_setup does the same for the
 * destination end (this image's link `link`, the channel's source link
 * `far`), on a record of the chip's own; WHAL_MLO_HW_DIRECT when the chip
 * has no set-up for the kind.  group gives the register group of
 * the row's source end (dest_end 0) or destination end (1).  With
 * operations selected, whal_mlo_hw_ipc_prod_init runs src_setup (on a
 * record the multi-link set-up has set up, whose multi-link flag is set,
 * the record takes the channel's ring instead and the source end is
 * programmed at group's source end) and whal_mlo_hw_ipc_cons_init runs
 * dst_setup; without them both program the
 * rows of whal_umac_mlo_rings.  A source end whose record is missing, and
 * a destination end the chip leaves direct or whose source link is not
 * known, are programmed at group's end. */
#define WHAL_MLO_HW_DIRECT 2u
struct whal_mlo_hw_ring_chip_ops {
    uint32_t (*src_setup)(uint32_t kind, uint32_t side, whal_sring *rec, uint32_t link, uint32_t far);
    uint32_t (*dst_setup)(uint32_t kind, uint32_t side, const whal_mlo_hw_ring *ring, uint32_t link, uint32_t far);
    uint32_t (*group)(uint32_t row, uint32_t dest_end);
};
void whal_mlo_hw_ring_chip_ops_select(const whal_mlo_hw_ring_chip_ops *ops);

/* ---- timestamps, clock and sync ------------------------------------------------------------ */

void whal_mlo_get_link_timestamps(whal_dev *dev, uint64_t *ts, uint16_t *ext);
void whal_mlo_set_link_timestamps(whal_dev *dev, uint64_t ts, uint16_t ext);
/* The local 64-bit time plus the link timestamp. */
uint64_t whal_mlo_get_global_ts(whal_dev *dev);
uint64_t whal_mlo_get_mlo_ts(whal_dev *dev);
void whal_mlo_link_clk_set(whal_dev *dev, uint32_t a, uint32_t sel, uint32_t pmac0);
/* The MAC's local 64-bit timestamp (the time-sync interrupt's clock). */
uint64_t whal_mlo_get_local_ts(whal_dev *dev);
/* The latest master timestamp and its 16-bit companion. */
void whal_mlo_get_master_ts(whal_dev *dev, uint64_t *ts, uint16_t *ext);
/* Strobes the time-sync relay: the partner links take this link's
 * multi-link time as their master timestamp. */
void whal_mlo_ts_relay(whal_dev *dev);
/* Writes the time-sync control word (16 on this chip's crash). */
void whal_mlo_tsync_ctrl_set(whal_dev *dev, uint32_t v);
/* The drift compensation: its period (0 stops it), then its step and
 * direction. */
void whal_mlo_comp_period_set(whal_dev *dev, uint32_t period_us);
void whal_mlo_comp_step_set(whal_dev *dev, int16_t step, int16_t dir);
/* Hands the multi-link time to the MAC. */
void whal_mlo_sync_time_set(whal_dev *dev, uint64_t t);
void whal_mlo_link_clk_set2(whal_dev *dev, uint32_t a2, uint32_t b2);
/* The link clock words from the MAC clock (timing0 of the reset state). */
void whal_mlo_link_clk_init(whal_dev *dev);
void whal_mlo_set_sync_cfg(whal_dev *dev, uint32_t v);
void whal_mlo_set_sync_window(whal_dev *dev, uint32_t a, uint32_t b);
void whal_mlo_sync_enable(whal_dev *dev);
/* Marks the chips 0-5 that are no partner in the partner configuration. */
void whal_mlo_nonpartner_mask(whal_dev *dev);
/* The next partner entry; the caller adds at most five. */
void whal_mlo_add_partner_chip(whal_mlo_rec *rec, uint32_t chip);
void whal_mlo_set_link_enable(whal_dev *dev, uint32_t v);

/* ---- freeze around a MAC reset ------------------------------------------------------------- */

/* With the multi-link hardware flag: freeze (or the alternate freeze) and
 * save the link timestamp. */
void whal_mlo_reset_save(whal_dev *dev);
/* In multi-link mode 3: unfreeze (unless the alternate freeze) and load
 * the saved link timestamp. */
void whal_mlo_reset_restore(whal_dev *dev);
void whal_mlo_wsi_freeze(whal_dev *dev);
void whal_mlo_wsi_freeze_alt(whal_dev *dev);
void whal_mlo_wsi_unfreeze(whal_dev *dev);

/* ---- WSI interrupt and WSIB ------------------------------------------------------------------ */

/* Signal 10 of "WLAN_TX_DE": works on MAC 0 and the selected WSI
 * interrupt block, returns 0. */
uint32_t whal_wsi_intr_handler(void);
/* The WSI interrupt block's four words (absolute addresses).  The handler
 * works on the integrated chip's block (WHAL_WSI_*) unless a build whose
 * chip places the block elsewhere selects its own; null selects the
 * integrated one again.  Selected once before the WLAN threads run. */
struct whal_wsi_regs {
    uint32_t s1_status, s1_enable, p_enable, p_status;
    /* The interrupt controller line the WSI interrupt takes when the
     * hardware recovery enables it; 0 when the chip delivers it another
     * way. */
    uint32_t intr_line;
};
void whal_wsi_regs_select(const whal_wsi_regs *regs);
const whal_wsi_regs *whal_wsi_regs_get(void);
/* Clears what the WSI interrupt status registers hold and enables the
 * fast-recovery bit of the p status and every s1 bit (0 to 5), through
 * the selected registers. */
void whal_wsi_intr_enable(void);
/* The selected registers' controller line of the WSI interrupt (0: none). */
uint32_t whal_wsi_intr_line(void);
/* The SSR steps of a chip whose bridge is reached another way: each
 * replaces the integrated body of the same step.  Selected once before
 * the WLAN threads run; nullptr selects the integrated bodies again. */
struct whal_mlo_ssr_ops {
    void (*pause)(uint32_t pause);
    void (*idle)(void);
};
void whal_mlo_ssr_ops_select(const whal_mlo_ssr_ops *ops);
/* Bit 7 of the WSIB pause register = pause; a pause then waits for the
 * bridge, pulses its reset and raises the master sync. */
void whal_mlo_ssr_wsib_pause(uint32_t pause);
/* Waits for the bridge to idle and lowers the master sync; with opt bit 7
 * a bridge that stays busy stops the image. */
void whal_mlo_ssr_wsib_idle(void);
/* The WSIB wait of both: samples the bridge status once per microsecond
 * for the wait of g_whal_umac_reset; 1 as soon as it reads idle (0), else
 * 0 when the wait ran out. */
uint32_t whal_mlo_ssr_wsib_wait(void);
