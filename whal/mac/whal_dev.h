/*
 * The WHAL handle of a MAC, the WHAL soc context and the per-MAC locks.
 *
 * Every WHAL operation works on one MAC, named by its handle (whal_dev) or
 * by the handle's mac_id and regs.  The handles form one static array, the
 * WHAL soc context, filled once by whal_attach before any WLAN thread uses
 * WHAL and read without a lock afterwards.
 *
 * Locks: two recursive mutexes per MAC.  The MAC mutex is held across
 * whole sequences (a MAC reset, a channel change, a platform freeze); the
 * register lock around read-modify-write register sequences and every
 * multi-word counter read.  A thread that needs both takes the MAC mutex
 * first.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "types/wal_channel.h"

struct wal_pdev;

/* MACs this image drives (MAC id 0 only) and hardware links of a group. */
#define WHAL_MAX_MACS 1u
#define WHAL_HW_LINKS 6u
#define WHAL_HW_LINK_NONE 0xFFu

/* PMAC 0's register window, in the image's address space and on the bus. */
#define WHAL_PMAC0_REGS PMAC0_BASE
#define WHAL_PMAC0_REGS_BUS 0x1000A80000ull

struct phyrf_phy_ctx;
struct whal_mlo_rec;
struct whal_hwmlo_state;

struct whal_dev {
    uint8_t mac_id;
    uint8_t pmac_id;
    uint8_t hw_link_id;
    uint8_t pad0;
    uintptr_t regs;          /* base of the MAC register window */
    uint64_t regs_bus;       /* bus address of the same window */
    phyrf_phy_ctx *phy_ctx;  /* the PHY behind this MAC */
    uint64_t legacy_rate_mask; /* allowed legacy response rates (whal_xmit_set_resp_fallback) */
    uint64_t global_tsf_delta; /* system microseconds minus the global TSF, when measured */
    uint64_t tsf2_offset;      /* the last TSF 1 offset written */
    uint64_t tsf2_delta;       /* system microseconds minus TSF 1 */
    uint64_t tsf2_32_delta;    /* system microseconds minus the low word of TSF 1 */
    /* Device reset: non-zero while a global reset (or a reset in hardware
     * mode 7) runs on this MAC; resets under way (atomic, the interrupt
     * path reads it). */
    uint8_t in_reset;
    uint32_t reset_depth;
    /* Flag byte: bit 2 the transmit option mode (whal_xmit_opt_mode_set),
     * bit 3 bit 0 of the pdev's receive chain value (whal_rx_chainmask_set),
     * bit 4 bit 0 of the last MAC reset's cause. */
    uint8_t flags;
    /* Multi-link hardware present: both platform multi-link bytes were set
     * at attach. */
    uint8_t mlo_hw;
    /* Counter check: CCA counter reads of all ones are retried. */
    uint8_t cca_check;
    uint32_t mode; /* the MAC mode (whal_set_mac_mode) */
    /* The last MAC reset: system timer at its start and end, and the
     * global TSF's low word as it kept it before and after. */
    uint64_t reset_start;
    uint64_t reset_end;
    uint32_t reset_gtsf;
    /* Multi-link records (whal_mlo_attach) and the FTM doorbell timer with
     * its pending flag (whal_mlo_link.h). */
    whal_mlo_rec *mlo_rec;
    whal_hwmlo_state *hwmlo_state;
    cmnos_timer ftm_timer;
    uint32_t ftm_pending;
    /* Non-zero while the transmit path is being aborted: the transmit
     * pending check stops waiting. */
    uint32_t tx_abort;
};
#define WHAL_DEV_F_XMIT_OPT 0x04u
#define WHAL_DEV_F_ATTACHED 0x08u
#define WHAL_DEV_F_RESET_CAUSE0 0x10u

/* ---- attach (the WAL soc attach runs it once) --------------------------------- */

/* The WHAL attach (whal_attach.cpp): the handles, the link table and the
 * module attaches in a fixed order, the ring records, and last the
 * PHY/RF layer's board-data attach with bdf (the board-data image) and
 * mac_out (where it puts the MAC address).  A second call changes
 * nothing. */
void whal_attach(const void *bdf, uint8_t *mac_out);
/* The build's own step at the end of the attach (null: none), set by the
 * image before the WLAN starts: where a build's chip differs, it sets up
 * what the integrated steps leave to it. */
extern void (*whal_attach_build_step)(void);
/* The build's ring set-ups where its chip differs (null, or a null member:
 * the integrated ones): the TQM command rings 3 and 4, the TQM status
 * rings 7 and 6, and a step run after the set-up of each ring whose
 * endpoints the hardware may serve (the TCL status rings 1 and 2, the WBM
 * release rings 13 and 14, the REO status ring 24). */
struct whal_sring;
struct whal_umac_ring_build_ops {
    void (*tqm_cmd)(whal_sring *ring);
    void (*tqm_status)(whal_sring *ring);
    void (*ring_done)(whal_sring *ring);
};
extern const whal_umac_ring_build_ops *whal_umac_ring_build;
/* The steps of the last attach, in the order they ran. */
enum whal_attach_step : uint8_t {
    WHAL_ATT_HANDLES = 1,
    WHAL_ATT_PHY_EARLY,
    WHAL_ATT_BEACON,
    WHAL_ATT_INTR,
    WHAL_ATT_RECV_STATE,
    WHAL_ATT_RESET_STATE,
    WHAL_ATT_XMIT_STATE,
    WHAL_ATT_RTT_CHAINS,
    WHAL_ATT_MCI,
    WHAL_ATT_PTA_STATS,
    WHAL_ATT_COEX,
    WHAL_ATT_LINK_REGS,
    WHAL_ATT_HWSCH,
    WHAL_ATT_RING_RECORDS,
    WHAL_ATT_POINTER_POOL,
    WHAL_ATT_HOOK_TCL,
    WHAL_ATT_LOCKS,
    WHAL_ATT_MLO,
    WHAL_ATT_BDF,
};
const uint8_t *whal_attach_steps(uint32_t *n);
/* PMACs of the chip; the MAC id of a PMAC (WHAL_HW_LINK_NONE: none). */
#define WHAL_PMACS 3u
uint8_t whal_pmac_to_mac(uint32_t pmac_id);
/* This chip's multi-link index (the multi-link ring set-ups); 0 unless
 * both platform multi-link bytes are set. */
uint8_t whal_mlo_chip_index(void);
/* The exit-dump hook record: dump, when set, is called by the platform's
 * error-exit dump.  Null at attach. */
struct whal_exit_hook_rec {
    uint32_t word0;
    void (*dump)(void);
};
whal_exit_hook_rec *whal_exit_hook_rec_get(void);
/* Forgets what whal_attach set (WLAN off; tests). */
void whal_detach(void);

/* ---- handle and link ids ------------------------------------------------------- */

whal_dev *whal_get_soc_ctx(void);
/* The hardware link id of MAC mac_id; any MAC but 0 asserts. */
uint8_t whal_get_chip_id(uint32_t mac_id);
/* The MAC id of this image that carries hw_link_id, or WHAL_HW_LINK_NONE;
 * a link id above 5 asserts. */
uint8_t whal_get_hw_link_id(uint32_t hw_link_id);

/* ---- packet-number register ----------------------------------------------------- */

/* The PN snapshot registers, offsets in a MAC register window: writing
 * bit 0 of the control register asks for a snapshot; the bit reads 1
 * while the snapshot is taken; the two words then hold the number. */
#define WHAL_PN_SNAP_CTRL_REG MAC_PN_SNAP_CTRL_OFF
#define WHAL_PN_SNAP_LO_REG MAC_PN_SNAP_LO_OFF
#define WHAL_PN_SNAP_HI_REG MAC_PN_SNAP_HI_OFF
#define WHAL_PN_SNAP_BUSY 1u
#define WHAL_PN_SNAP_POLLS 4u
/* Asks the MAC of register window regs for a snapshot, polls its busy bit
 * up to 4 times and returns the 64-bit number of the two words (what they
 * hold when the bit stays set). */
uint64_t whal_pn_register_read(uintptr_t regs);

/* ---- locks ------------------------------------------------------------------------ */

void whal_lock(uint32_t mac_id);
void whal_unlock(uint32_t mac_id);
void whal_mac_mutex_lock_by_id(uint32_t mac_id);
void whal_mac_mutex_unlock_by_id(uint32_t mac_id);
/* The two mutexes of mac_id, for their initialisation by the reset
 * module; any MAC id this image does not have asserts. */
kora_mutex_t *whal_mac_mutex_get(uint32_t mac_id);
kora_mutex_t *whal_reg_lock_get(uint32_t mac_id);

/* Sets every link-table entry to WHAL_HW_LINK_NONE, then entry[hw_link_id
 * of MAC m] = m for each MAC (attach, after the handles are filled). */
void whal_hw_link_map_init(void);
/* Every link-table entry back to WHAL_HW_LINK_NONE (detach). */
void whal_hw_link_map_clear(void);

/* ---- the reset module's per-MAC state ---------------------------------------------- */

#define WHAL_RESET_MODE_SELECTORS 4u
#define WHAL_RESET_FLAG_MAC_CTRL_PERSIST 0x08u
#define WHAL_RESET_FLAG_RESET 0x10u

struct whal_reset_slot {
    uint8_t a;
    uint8_t b;
    uint16_t c;
};

#define WHAL_RESET_FLAG_BSS_CTRL 0x01u
#define WHAL_RESET_FLAG_TXPCU_BIT4 0x20u
#define WHAL_BSS_SLOTS 4u
#define WHAL_NTX_SLOTS 4u

/* What survives a MAC reset: the MAC reset re-applies every kept value
 * with the setter that kept it (whal_main_mgmt, whal_mac_cfg_ops,
 * whal_mac_ctrl). */
struct whal_reset_state {
    uint32_t state; /* the MAC mode of whal_set_mac_mode (1 after init) */
    uint8_t state_byte;
    uint8_t flags;
    uint16_t pad0;
    uint32_t count;
    uint32_t words[6];
    whal_reset_slot slots[4];
    uint8_t addr_slot[4][6]; /* receive address slots (whal_set_addr_slot) */
    uint32_t mode_field[WHAL_RESET_MODE_SELECTORS]; /* whal_reset_set_mode selectors 1-4 */
    uint32_t ifs_add;                               /* whal_reset_add_ifs, 0 to 63 */
    uint32_t nav_override;                          /* window 0x17698 as last written */
    uint32_t txpcu_value;                           /* whal_set_txpcu_value */
    uint8_t bssid[WHAL_BSS_SLOTS][6];               /* BSSIDs of slots 0-3 */
    uint16_t aid[WHAL_BSS_SLOTS];                   /* their association ids */
    uint8_t mac_addr[6];                            /* whal_set_mac_addr */
    uint8_t addr_b[6];                              /* whal_set_addr_b */
    uint8_t proxy_a[WHAL_BSS_SLOTS], proxy_b[WHAL_BSS_SLOTS];
    uint8_t ntx_bssid[WHAL_NTX_SLOTS][6]; /* addresses of slots 4-7 */
    uint32_t ntx_slot[WHAL_NTX_SLOTS];    /* the slot number written with each */
    uint8_t ntx_index[WHAL_NTX_SLOTS], ntx_count[WHAL_NTX_SLOTS];
    uint32_t win1b0_valid, win1b0_value; /* window 0x1B0 bits 0-8 after a reset */
    uint32_t slot_override;              /* slot time (us) the MAC timing uses in place of the default; 0: none */
    uint32_t timing0;                    /* the MAC clock in cycles per microsecond (160) */
    uint8_t class_value;                 /* whal_reset_apply_chan_class */
    uint8_t byte5;                       /* whal_reset_set_byte5 */
    uint32_t reset_count;                /* MAC resets begun */
    /* Counter latches that never cleared within their five reads: the
     * count over all resets, and of the last reset bit 0 the packet
     * number, bit 1 the 12-bit counter.  The reset goes on with what it
     * read; a reset that lost its counters shows here and in the trace. */
    uint32_t latch_giveups;
    uint32_t last_latch_giveup;
};

#define WHAL_RESET_TIMING0_DEFAULT 160u

/* Initialises the MAC mutex, then the register lock, of every MAC and
 * allocates and initialises its reset-state record (run by whal_attach). */
void whal_reset_state_alloc(void);
void whal_reset_state_init(whal_reset_state *state);
/* The reset-state record of mac_id (null before attach). */
whal_reset_state *whal_reset_state_get(uint32_t mac_id);
/* Drops the record pointers (detach); the arena keeps the memory. */
void whal_reset_state_forget(void);

/* The MAC timing words the reset's timing copy keeps (WHAL_RESET_TIMING_WORDS
 * per MAC, zero until a timing copy or a test fills them), or null for a
 * MAC this image does not drive. */
#define WHAL_RESET_TIMING_WORDS 9u
uint32_t *whal_reset_timing_words(uint32_t mac_id);
/* sel 0, 1, 2: kept timing words 2, 1 and 6; any other sel (or MAC) 0. */
uint32_t whal_reset_get_timing(uint32_t mac_id, uint32_t sel);

/* The factory-test channel record: the channel firmware mode 1 works on in
 * place of the MAC's current one, and the low-power-indoor limits of a
 * 6 GHz channel (a word, a stream limit and the chain mask of the rates
 * below it).  All 0 at start. */
struct whal_ftm_chan_rec {
    wal_channel chan;
    uint32_t lpi_word;
    uint8_t lpi_nss_limit;
    uint8_t lpi_chainmask;
};
whal_ftm_chan_rec *whal_ftm_chan_get(void);

void whal_set_mac_ctrl_persist(uint32_t mac_id, uintptr_t regs, uint32_t on);
void whal_set_reset_flag(uint32_t mac_id, uint32_t on);
void whal_pmac0_reset_pulse(uint32_t pmac_id);
void whal_soc_ctrl_pulse(void);

/* ---- the MAC reset (whal_reset.cpp) ------------------------------------------------ */

/* The full MAC reset of dev onto chan (prev_chan the channel it leaves,
 * either may be null for the current one), under the MAC mutex and then the
 * register lock.  *reset_flags bit 0 re-initialises the kept configuration
 * first, bit 6 skips the hardware scheduler's save and restore; the word
 * is handed on to the modules the reset calls.  reset_cause must be
 * non-zero ("Assertion (reset_cause) failed"). */
void whal_mac_reset(whal_dev *dev, const wal_channel *prev_chan, const wal_channel *chan, uint32_t *reset_flags,
                    uint32_t reset_cause);
/* The timing copy: the IFS and response timing of the current channel
 * again, then the kept timing words from the MAC's timing table. */
void whal_reset_timing_apply(whal_dev *dev);
/* For a current phy-mode index of 1, 3, 5, 7, 11-13, 21-23, 31 or 32:
 * keeps value, runs the timing copy, the kept modes and programs transmit
 * queues 0-20; any other index changes nothing. */
void whal_reset_apply_chan_class(whal_dev *dev, uint32_t value);
/* whal_reset_set_mode selector 1 and 2 again with their kept values, each
 * only when non-zero. */
void whal_reset_reapply_modes(whal_dev *dev);
void whal_reset_set_byte5(uint32_t mac_id, uint32_t value);
/* The factory test's multi-link configuration: the pdev's handle takes the
 * link id the factory test gave its PMAC (a PMAC without one keeps its
 * link id) and the MAC's miscellaneous and multi-link registers are
 * initialised again.  The pdev's handle comes from the WAL's operations
 * (whal_pdev_ops.h); without them nothing happens. */
void whal_reset_relink(wal_pdev *pdev);
/* The pdev's WHAL handle by the WAL's operations; null for a null pdev or
 * without them. */
whal_dev *whal_pdev_whal(const wal_pdev *pdev);
/* Soft reset of the UMAC block at 0xE5A40008 (UMAC recovery); a soft reset
 * found in progress stops the image. */
void whal_umac_soft_reset(void);
uint32_t whal_umac_soft_reset_count(void);
/* Debug-trace records of a MAC reset (request, duration, a counter latch
 * given up; module 11 of the WHAL). */
#define WHAL_RESET_TRACE_REQ 0x1000Bu
#define WHAL_RESET_TRACE_TIME 0x2000Bu
#define WHAL_RESET_TRACE_LATCH 0x3000Bu
void whal_reset_trace(uint32_t mac_id, const wal_channel *prev_chan, const wal_channel *chan, uint32_t flags,
                      uint32_t cause, uintptr_t ra0, uintptr_t ra1);
void whal_reset_time_trace(uint32_t mac_id, uint32_t kind, uint64_t start, uint64_t end, uint32_t x);

/* The steps of the last MAC reset of a MAC, in the order they ran. */
enum whal_reset_step : uint8_t {
    WHAL_RST_MLO_SAVE = 1,
    WHAL_RST_GTSF_KEPT,
    WHAL_RST_COEX_POST1,
    WHAL_RST_CNT12_LATCH,
    WHAL_RST_PN_LATCH,
    WHAL_RST_CNT12_GAVE_UP,
    WHAL_RST_PN_GAVE_UP,
    WHAL_RST_BEACON_SAVE,
    WHAL_RST_HWSCH_SAVE,
    WHAL_RST_PMAC_PULSE,
    WHAL_RST_MAC_INIT,
    WHAL_RST_TX_REGS,
    WHAL_RST_MLO_TABLE,
    WHAL_RST_HWSCH_RESTORE,
    WHAL_RST_TIMING_COPY,
    WHAL_RST_DMCMN_CLOCK,
    WHAL_RST_ADDRS,
    WHAL_RST_BSSID_SLOTS,
    WHAL_RST_MBSSID_PROXY,
    WHAL_RST_ADDR_B,
    WHAL_RST_INTR,
    WHAL_RST_BEACON_CTX,
    WHAL_RST_XMIT_RESET,
    WHAL_RST_RECV_INIT,
    WHAL_RST_TXPCU_IFS,
    WHAL_RST_COUNTERS_BACK,
    WHAL_RST_COEX_POST0,
    WHAL_RST_NAV,
    WHAL_RST_MODES,
    WHAL_RST_RESP_FALLBACK,
    WHAL_RST_MLO_RESTORE,
    WHAL_RST_MAC_MUTEX_TAKEN,
    WHAL_RST_REG_LOCK_TAKEN,
    WHAL_RST_REG_LOCK_RELEASED,
    WHAL_RST_MAC_MUTEX_RELEASED,
};
#define WHAL_RESET_STEPS_MAX 64u
/* The steps (count in *n) of mac_id's last MAC reset; null for another MAC. */
const uint8_t *whal_mac_reset_steps(uint32_t mac_id, uint32_t *n);

/* ---- MAC set-up the WAL attach programs ------------------------------------------ */

/* Resets the receive DMA side (whal_reset.cpp): logs the cause and flags,
 * checks that the receive DMA is idle or leak-free (reset_cause bit 0
 * clear), stops the DMAC rings (ring_sel bit 0: also the receive DMA ring
 * groups, reset_flags bits 4 and 5 skipping the first and the second),
 * pulses the DMAC reset, runs the DMAC-common initialisation (cause bit 0)
 * and its clock, and starts the rings again unless cause bit 28 is set. */
void whalDmacReset(uint32_t reset_cause, uint32_t reset_flags, uint32_t ring_sel);
/* The receive DMA's re-opening after a UMAC reset: its ring groups start
 * (both groups, as a DMAC reset with ring_sel bit 0 starts them) and the
 * DMAC rings come on (whal_dmac_rings_enable(1)). */
void whal_dmac_post_reset(void);
/* All three idle bits of the receive DMA set. */
uint32_t whalRxdmaCheckIdle(void);
/* The DMAC rings on (1) or off (0): the REO enables and the two WBM
 * release enables. */
void whal_dmac_rings_enable(uint32_t on);
/* The REO's flush control, under the module mutex throughout: while the
 * REO has rings (bits 8-23 of its ring size word) bits 9-11 of its
 * control follow enable; the REO command ring's hardware endpoint is
 * halted (enable non-zero) or resumed (0); for any enable but 1 it then
 * waits while bit 2 of the REO status is set, at most 80 polls 50 us
 * apart. */
void whal_reo_flush_ctrl(uint32_t enable);
/* The REO status register the flush waits on, as an address of the
 * integrated layout: a chip that keeps it elsewhere selects its own once
 * before the WLAN threads run; 0 selects the integrated one again. */
void whal_reo_status_reg_select(uint32_t addr);
/* The DMAC record. */
struct whal_dmac_rec {
    uint32_t pulses;
    uint64_t last_pulse_ms;
    uint64_t last_stop_ms;
    uint64_t last_start_ms;
    uint32_t stops;
    uint32_t starts;
    uint8_t flag;
};
whal_dmac_rec *whal_dmac_rec_get(void);

/* ---- the MAC reset the device reset runs ----------------------------------------- */

/* Resets the MAC of whal onto chan (null: the current channel), with the
 * channel-change flag word, the reset flags (*flags, which the reset may
 * update) and the cause.  A cause of 0 asserts.  The register sequence is
 * not run yet (whal_reset_calls.cpp).  Returns 0. */
uint32_t whal_reset(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t *flags,
                    uint32_t cause);
/* The reset block's multi-link operation (EMLSR beacon protection): a
 * non-zero value resets the MAC of whal on its current channel with the
 * entry's flags and cause (the entry of that MAC in the caller's table);
 * value 0 does nothing.  0, or 1 for no entry or a cause of 0 (nothing
 * reset). */
struct whal_reset_mlo_entry {
    uint32_t flags;
    uint32_t cause;
};
uint32_t whal_reset_mlo_op(whal_dev *whal, uint32_t value, const whal_reset_mlo_entry *entry);
/* The receive DMA's buffer-return status bits (7) that are not set: 0 when
 * every buffer came back. */
uint32_t whalRxBufLeakDetect(void);

/* With enable 0: pulses the transmit PCU reset bit; with 1: the transmit
 * monitor's PCU setting.  Neither is programmed yet. */
void whal_tx_mon_txpcu_config(whal_dev *whal, uint32_t enable);
/* Sends the PMM request TLV of kind and waits for its acknowledgement
 * (whal_pmm.cpp): 0 on success, for a kind sent without waiting and for a
 * PMAC other than 0; 17 when it timed out although the MAC's TLV count
 * moved by one; 3 when it timed out otherwise. */
uint32_t whal_wmac_wait_tlv_ack(whal_dev *whal, uint32_t kind);
/* Notes a CFR filter group (0-15) programmed and a CFR enable applied
 * (whal_cfir.cpp calls them) for the device reset; nothing reads the notes
 * yet. */
void whal_reset_post_note_cfir_group(uint32_t slot);
void whal_reset_post_note_cfir_enable(void);
/* The transmit chain mask and the second chain parameter for the MAC's
 * chain-mask fields and the chain-count power split (quarter dB) for both
 * byte fields of its chain power register; not programmed yet. */
void whal_reset_chain_power_set(whal_dev *whal, uint32_t tx_chainmask, uint32_t chain2, int8_t split_qdb);

/* What the WAL has configured on one MAC so far. */
#define WHAL_CUR_CHAN_BYTES 28u
#define WHAL_STEP_WORDS 8u
struct whal_mac_cfg {
    uint8_t cur_chan[WHAL_CUR_CHAN_BYTES]; /* the MAC's current channel */
    uint32_t rx_enabled;
    uint32_t filter_mode;
    uint8_t filter_addr[6];
    uint32_t ext_cfg; /* saved extended configuration word */
    uint16_t step_base[2];
    uint16_t step;
    uint32_t step_word[WHAL_STEP_WORDS];
    void *cfg_rec;                      /* the WAL's configuration record */
    uint32_t partner_mask_writes;       /* partner masks programmed */
};
/* The record of mac_id (null for a MAC this image does not drive). */
whal_mac_cfg *whal_mac_cfg_get(uint32_t mac_id);
/* Copies bytes (at most WHAL_CUR_CHAN_BYTES, rest zeroed) as the MAC's
 * current channel. */
void whal_cur_chan_set(whal_dev *whal, const void *chan, uint32_t bytes);
/* Enables (1) or disables (0) the MAC's receive. */
void whal_rx_enable(whal_dev *whal, uint32_t on);
/* Programs the MAC's address filter with a mode and an address. */
void whal_addr_filter_set(whal_dev *whal, uint32_t mode, const uint8_t addr[6]);
/* Stores the MAC's extended configuration word; a value above 0xFFFFFF
 * is the one the MAC's configuration applies. */
void whal_restore_ext_cfg(whal_dev *whal, uint32_t mac_id, uint32_t value);
/* MAC settings the pdev parameters program, kept per MAC. */
struct whal_mac_param_rec {
    uint32_t tx_power_limit[2]; /* [1]: 2 GHz, [0]: 5 GHz */
    uint32_t mac_param;
    uint32_t recv_flag;
    uint32_t cfg_applies;
    uint32_t hw_variant; /* the hardware's two-bit variant field */
    uint32_t dev_cfg;    /* device configuration: bits 1 and 4 the receive chain flag */
};
/* The record of mac_id (null for a MAC this image does not drive). */
whal_mac_param_rec *whal_mac_param_get(uint32_t mac_id);
/* The band's transmit power limit (is_2g 1: 2 GHz, 0: 5 GHz). */
void whal_set_tx_power_limit(whal_dev *whal, uint32_t limit, uint32_t is_2g);
void whal_mac_param_set(whal_dev *whal, uint32_t value);
/* NAV override (window 0x17698): bits 11-26 = value, 9-10 = mode, 1-8
 * cleared, bit 0 set; the register value is kept in the reset state and
 * logged. */
void whalSetMACNAVOverrideCfg(whal_dev *whal, uint32_t mode, uint32_t value);
/* Under the register lock: bit 0 set and bits 9-10 = mode of the NAV
 * override register (mode 0 also clears window 0x1503C); kept and logged
 * as above. */
void whal_set_nav_override_mode(whal_dev *whal, uint32_t mode);
/* The MAC's NAV override register (without a register window: the last
 * value kept). */
uint32_t whal_nav_override_get(whal_dev *whal);
/* Power-save event register (window 0x17B48): under the register lock
 * writes code << 16 | peer id (16 bits). */
#define WHAL_PS_EVENT_REG 0x17B48u
void whal_ps_event_write(whal_dev *whal, uint32_t code, uint32_t peer_id);
/* Per-index power-save modes (window 0x17B4C): 2-bit mode 0-3 of index at
 * bit 2 x index, under the register lock; the register holds indexes 0-15
 * and a larger index changes nothing. */
#define WHAL_PS_MODE_REG 0x17B4Cu
#define WHAL_PS_MODE_INDEXES 16u
void whal_ps_mode_set(whal_dev *whal, uint32_t index, uint32_t mode);
/* Quiet control (window 0x17B50 bit 0): the MAC stops transmitting while
 * it is set. */
#define WHAL_QUIET_REG 0x17B50u
void whal_quiet_tx_set(whal_dev *whal, uint32_t on);
/* Window 0xF000 field of selector 1 (bits 16-23), 2 (0-7), 3 (24-31) or
 * 4 (8-15) = value, kept per selector; any other selector writes the
 * register back unchanged and keeps nothing. */
void whal_reset_set_mode(whal_dev *whal, uint32_t selector, uint32_t value);
/* Adds min(n, 63) to bits 24-31 (carry lost) and bits 16-23 (wrapping in
 * the field) of window 0xF000 and keeps it; n = 0 does nothing. */
void whal_reset_add_ifs(whal_dev *whal, uint32_t n);
void whal_recv_set_flag(whal_dev *whal, uint32_t on);
/* The pdev's receive chain value: bits 1 and 4 of the MAC's device
 * configuration word set when it is not 0 (cleared at 0), bit 3 of the
 * MAC's flag byte = its bit 0. */
#define WHAL_DEV_CFG_RX_CHAIN_BITS 0x12u
#define WHAL_FLAG_RX_CHAIN_BIT 3u
void whal_rx_chainmask_set(whal_dev *whal, uint32_t value);
/* Applies the MAC's configuration words; counted. */
void whal_mac_cfg_apply(whal_dev *whal, uint32_t kind);
/* The hardware's two-bit variant field. */
uint32_t whal_hw_variant_get(whal_dev *whal);
/* Enables and disables MAC interrupt request bits: the registers of the
 * request and the MAC's summary enables (whal_intr.cpp). */
void whal_intr_enable(whal_dev *whal, uint32_t request);
void whal_intr_disable(whal_dev *whal, uint32_t request);
/* Interrupt bit of the software beacon alert (SWBA). */
#define WHAL_INTR_SWBA_BIT 16u
/* Step word index of the MAC's step table; the base values once. */
void whal_step_set(whal_dev *whal, uint32_t index, uint32_t word);
void whal_step_base_set(whal_dev *whal, uint16_t base0, uint16_t base1, uint16_t step);
/* Hands the WAL's configuration record of the MAC to the WHAL. */
void whal_cfg_rec_set(whal_dev *whal, void *rec);

/* ---- receive addresses ------------------------------------------------------ */

/* Station-address slot registers (window offsets): slot 0-3 low word
 * (bytes 0-3) and high word (bytes 4-5 in bits 0-15; bits 16-31 belong to
 * other fields and are kept). */
#define WHAL_STA_ADDR_SLOTS 4u
#define WHAL_STA_ADDR_LO_OFS(slot)                                                                                     \
    ((slot) == 0 ? MAC_STA_ADDR0_LO_OFF : MAC_STA_ADDR1_LO_OFF + MAC_ADDR_SLOT_STEP * ((slot)-1u))
#define WHAL_STA_ADDR_HI_OFS(slot)                                                                                     \
    ((slot) == 0 ? MAC_STA_ADDR0_HI_OFF : MAC_STA_ADDR1_HI_OFF + MAC_ADDR_SLOT_STEP * ((slot)-1u))
/* The device address register pair: a receiver address matches slot 3
 * when it equals slot 3's address in every bit set here. */
#define WHAL_ADDR_MASK_LO_OFS MAC_ADDR_MASK_LO_OFF
#define WHAL_ADDR_MASK_HI_OFS MAC_ADDR_MASK_HI_OFF
/* The second address register pair (whal_set_addr_b). */
#define WHAL_ADDR_B_LO_OFS 0xC3D4u
#define WHAL_ADDR_B_HI_OFS 0xC3D8u

/* Programs station-address slot 0-3 with addr and keeps the address in
 * the MAC's reset-state record; a slot above 3 does nothing. */
void whal_set_addr_slot(whal_dev *whal, uint32_t slot, const uint8_t addr[6]);
/* Writes the four kept slot addresses again (the receive start, after the
 * receive stop cleared the slot registers). */
void whal_reapply_addr_slots(whal_dev *whal);
/* The WAL's name for whal_set_addr_slot. */
void whal_sta_addr_set(whal_dev *whal, uint32_t slot, const uint8_t addr[6]);
/* Programs the device address pair (0xC050/0xC054) and keeps the
 * address in the reset state. */
void whal_set_mac_addr(whal_dev *whal, const uint8_t addr[6]);
/* Programs the second address pair (0xC3D4/0xC3D8) and keeps it. */
void whal_set_addr_b(whal_dev *whal, const uint8_t addr[6]);
/* Programs this chip's partner-chip mask into the MLO block. */
void whal_mlo_partner_mask(whal_dev *whal);

/* ---- PHY forwards: chain masks ---------------------------------------------------- */

/* Hands a transmit and a receive chain mask to the PHY/RF layer's reset
 * command (phyrf_reset_chan_cmd) of the handle's PHY; the commands are
 * counted per MAC. */
void whal_reset_phy_cmd(whal_dev *whal, uint32_t tx, uint32_t rx);
/* The transmit and receive chain masks of the current channel as the
 * PHY/RF layer reports them (phyrf_reset_GetCurChanParams; 16 bits each,
 * rx may be null); 0 without a handle or PHY. */
void whal_get_chainmask(whal_dev *whal, uint16_t *tx, uint16_t *rx);
/* The MACs of the soc's hardware (this WHAL drives the first of them). */
#define WHAL_SOC_HW_MACS 2u
/* The number of MACs the soc runs (1 from start-up; a count of 0 or above
 * WHAL_SOC_HW_MACS is refused and keeps the last one). */
void whal_set_num_macs(uint32_t count);
uint32_t whal_get_num_macs(void);
/* PHY reset commands issued through whal_reset_phy_cmd to the MAC. */
uint32_t whal_reset_phy_cmd_count(const whal_dev *whal);
/* PHY command 0x90A (hcaBbCmd_phy_90A with 0, 0, 64). */
void whal_phy_cmd_90a(whal_dev *whal);

/* ---- post-reset hook -------------------------------------------------------------- */

/* The MAC's post-reset hook into the PHY/RF layer (the first HE station's
 * up and down run it); no post-reset PHY/RF work runs yet. */
void whal_reset_hook(whal_dev *whal);

/* ---- the MAC's readiness after a sleep reset ----------------------------------------- */

/* One poll of the MAC after the sleep entry's reset: 1 ready, 0 not yet.
 * The model has no sleep handshake: the MAC answers ready, unless a test
 * asked for a number of busy answers first (whal_mac_sleep_poll_busy). */
uint32_t whal_mac_sleep_poll(whal_dev *whal);
void whal_mac_sleep_poll_busy(uint32_t polls);
/* Polls answered since start. */
uint32_t whal_mac_sleep_poll_count(void);
