/*
 * Hardware set-up of the soc and its pdevs: debug and trace registers,
 * time bases, the per-MAC hardware configuration and the MAC's hardware
 * reset.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"
#include "types/wal_channel.h"
#include "whal/whal_scratch_reg.h"

struct wal_soc;
struct wal_pdev;
struct wal_peer;
struct whal_dev;
struct wal_channel;
struct cmnos_timer;

/* Debug registers written by the soc's hardware debug set-up. */
#define WAL_SOC_HW_DBG_REG0 SOC_CFG_HW_DBG_REG0
#define WAL_SOC_HW_DBG_REG1 SOC_CFG_HW_DBG_REG1
#define WAL_SOC_HW_DBG_REG0_VAL 127u
#define WAL_SOC_HW_DBG_REG1_VAL 2u

/* The WHAL debug records of the soc. */
void wal_soc_whal_debug_init(wal_soc *soc);
/* Debug and trace set-up, the debug transmit peer and the debug registers. */
void wal_soc_hw_dbg_init(wal_soc *soc);
/* Raises signal 60 on every thread bound to the soc. */
void wal_soc_signal60_raise_all(wal_soc *soc);
/* The soc's time base. */
void wal_soc_time_init(wal_soc *soc);
/* Allocates and fills the pdev's hardware configuration (hw_cfg). */
void wal_pdev_hw_cfg_init(wal_pdev *pdev);
/* The pdev's time base. */
void wal_pdev_time_init(wal_pdev *pdev);
/* Binds the MAC's debug-protection interrupt. */
void wal_pdev_debug_prot_intr_bind(wal_pdev *pdev);
/* Hardware reset of the MAC of whal and its PHY onto chan (null: keep
 * the current channel) with the channel-change flag word, the reset flags,
 * the cause and the reason; 0. */
uint32_t wal_dev_reset_hw(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t flags,
                          uint32_t cause, uint32_t reason);
/* The settings-sequence bandwidth class of a PHY mode value (0 when
 * either of the channel's two low flag bits is set). */
uint32_t wal_reset_hw_bw_class(uint32_t phy_mode, uint32_t chan_flags, uint32_t cf2);
/* The chain-count transmit power split in quarter dB (7 for more). */
int8_t wal_reset_hw_chain_split(uint32_t chains);

/* The debug register restore list the hardware reset walks: n entries
 * (at most WAL_DBG_RESTORE_MAX are walked) of {access type 3 read, 4
 * write, 5 masked read, 6 masked write, register, value, mask, shift};
 * reads store their result in value. */
#define WAL_DBG_RESTORE_MAX 5u
struct wal_dbg_restore_ent {
    uint32_t type;
    uint32_t addr;
    uint32_t value;
    uint32_t mask;
    uint32_t shift;
};
struct wal_dbg_restore_list {
    uint8_t n;
    wal_dbg_restore_ent ent[WAL_DBG_RESTORE_MAX];
};
extern wal_dbg_restore_list wal_dbg_restore;
/* MAC 0's radar-calibration marker: non-zero while a radar calibration
 * result is held; a subsystem-restart reset of MAC 0 clears it. */
extern uint32_t wal_reset_hw_radar_cal_marker;

/* The EMLSR record of the hardware reset: with EMLSR on the PHY, every
 * reset stores the chain parameters here and, by the transceiver's EMLSR
 * answer, either puts the PHY back on the record's channel with software
 * profile 0x41 (0x44 when the engine did not end on 0x42), or counts the
 * reset and at count 1 runs the listen profile 0x25.  The channel is the
 * one the EMLSR switch keeps the PHY on; a record without a channel (0
 * MHz) leaves the PHY's channel as it is. */
#define WAL_RESET_HW_EMLSR_PROFILE 0x41u
#define WAL_RESET_HW_EMLSR_PROFILE_DONE 0x42u
#define WAL_RESET_HW_EMLSR_PROFILE_RETRY 0x44u
#define WAL_RESET_HW_EMLSR_PROFILE_LISTEN 0x25u
struct wal_reset_hw_emlsr_rec {
    uint16_t tx_chains, rx_chains;
    wal_channel chan;
    uint8_t reset_count;
    uint8_t pad[3];
};
wal_reset_hw_emlsr_rec *wal_reset_hw_emlsr_rec_get(void);

/* ---- host scratch registers ------------------------------------------------------ */

/* The registers, their item ids and the lookup the MAC's TSF publication
 * calls are in whal_scratch_reg.h; the map itself is the soc's. */

/* Time registers the offsets are taken against: the MAC global time
 * (64 bits, low word first) and the TQM time. */
#define WAL_MAC_GLOBAL_TIME_LO SOC_CMN_MAC_GLOBAL_TIME_LO
#define WAL_MAC_GLOBAL_TIME_HI SOC_CMN_MAC_GLOBAL_TIME_HI
#define WAL_TQM_TIME_REG SOC_CMN_TQM_TIME_REG

/* The host scratch register (0 to 23) the host allocated for id, or
 * WAL_SCRATCH_REG_NONE. */
uint32_t wal_scratch_reg_index(uint32_t id);
/* Registers the WAL's operations the MAC abstraction calls: the scratch-
 * register lookup (whal_scratch_reg.h), the transmit configuration words
 * (whal_xmit_txpower.h) and the pdev's handle, PHY and full reset
 * (whal_pdev_ops.h).  The pdev attach runs it. */
void wal_pdev_whal_hooks_register(void);
/* The calibration runs' WAL operations (device reset, PHY power, home
 * channels), registered at every WLAN start: the cold calibration of the
 * calibration mode runs before any pdev attach. */
void wal_cal_hooks_register(void);
/* Registers the WAL's sections of the platform's debug machinery
 * (plat_dump_ops.h): the device stop, the multi-link crash notice, the
 * soc's pdevs and the trace ring's host channel.  The soc attach runs it. */
void wal_dump_ops_register(void);
/* The host allocates scratch register index to item id; 0, or 1 for an
 * index outside the bank (nothing changes). */
uint32_t wal_scratch_reg_alloc(uint32_t index, uint32_t id);
/* Forgets every allocation. */
void wal_scratch_reg_map_clear(void);
/* Writes value into the scratch register of id; false (nothing written)
 * when the host has not allocated one. */
bool wal_scratch_reg_write(uint32_t id, uint32_t value);

/* The 64-bit MAC global time and the TQM time. */
uint64_t wal_mac_global_time_get(void);
uint32_t wal_tqm_time_get(void);

/* MAC global time minus cmnos_time_us into ids 0 and 1. */
void wal_pdev_ztimer_offset_publish(void);
/* TQM time minus MAC global time into ids 12 and 13. */
void wal_pdev_tqm_offset_publish(void);
/* Re-arms itself every WAL_PDEV_TIME_OFFSETS_US; arg is the pdev. */
#define WAL_PDEV_TIME_OFFSETS_US 1000000u
void wal_pdev_time_offsets_hdlr(cmnos_timer *timer, uint32_t arg);
/* The pdev's time-offset timer (bound to the handler), or null. */
cmnos_timer *wal_pdev_time_offsets_timer(wal_pdev *pdev);

/* ---- hardware configuration ------------------------------------------------------- */

/* Threads named in the hardware configuration. */
#define WAL_HW_CFG_RT_THREAD 1u      /* "WLAN RT0" */
#define WAL_HW_CFG_TAC_THREAD 6u     /* "WLAN TAC0" */
#define WAL_HW_CFG_SCHED_THREAD 8u   /* "WLAN_SCHED0" */
#define WAL_HW_CFG_SOC_SIGNAL 60u

/* ---- PHY co-processor assert --------------------------------------------------------- */

/* Non-zero: the co-processor is restarted on its assert; zero: the pdev
 * is reset (the global debug word the pdev parameter 36 sets). */
extern uint32_t wal_phy_m3_ssr_enable;
/* The signal the assert raises on the pdev's interrupt thread. */
#define WAL_PHY_M3_SSR_SIGNAL 12u
/* The reset mode and reason of a warm reset the co-processor asks for. */
#define WAL_PHY_M3_WARM_RESET_MODE 12u
#define WAL_PHY_M3_WARM_RESET_REASON 10u
void wal_pdev_phy_m3_assert_hdlr(wal_pdev *pdev);

/* ---- small operations -------------------------------------------------------------- */

/* Pdev 0 for signal 37 when the soc has a MAC; null otherwise. */
wal_pdev *wal_pdev_for_signal(uint32_t sig);
/* Calls fn(ctx + 136, 0) when ctx is set. */
void wal_pdev_ctx_call(void *ctx, void (*fn)(void *, uint32_t));
/* Reads TSF id (0 or 1) and writes it back; other ids do nothing. */
void wal_pdev_tsf_resync(wal_pdev *pdev, uint32_t id);

/* Programs the six self-generated response slots with mask (0: nothing). */
void wal_pdev_force_selfgen_chainmask(wal_pdev *pdev, uint32_t mask);

/* Statistics resets. */
void wal_pdev_stats_reset(void);
void wal_pdev_rx_stats_reset(wal_pdev *pdev);
/* The PHY statistics the HTT statistics reset clears. */
#define WAL_PHY_STATS_A_WORDS 8u
#define WAL_PHY_STATS_B_WORDS 32u
#define WAL_PHY_STATS_C_WORDS 10u
struct wal_phy_stats {
    uint32_t a[WAL_PHY_STATS_A_WORDS];
    uint32_t b[WAL_PHY_STATS_B_WORDS];
    uint32_t c[WAL_PHY_STATS_C_WORDS];
};
extern wal_phy_stats wal_phy_stats_rec;
extern uint32_t wal_phy_stats_global;
void wal_pdev_phy_stats_clear(wal_pdev *pdev);

/* Hardware peer slots 1 to 12 of each MAC (bit i of the bitmap: slot i). */
#define WAL_PEER_HW_SLOT_FIRST 1u
#define WAL_PEER_HW_SLOT_LAST 12u
#define WAL_PEER_HW_SLOT_SHIFT 11u       /* bits 11-14 of the transmit word */
#define WAL_PEER_HW_SLOT_MASK (0xFu << WAL_PEER_HW_SLOT_SHIFT)
#define WAL_VDEV_FLAG_PROXY_STA (1u << 14)
/* Takes a slot for a qualifying peer and returns it; 0 otherwise. */
uint32_t wal_peer_hw_slot_alloc(wal_pdev *pdev, wal_peer *peer);
void wal_peer_hw_slot_free(wal_pdev *pdev, uint32_t slot);
/* The MAC's slot bitmap (0 for a MAC outside the soc). */
uint16_t wal_peer_hw_slot_bitmap(uint32_t mac_id);

/* Baseband value kind 8, kept in wal_phy_bb_value. */
#define WAL_PHY_BB_VALUE_KIND 8u
extern uint8_t wal_phy_bb_value;
void wal_pdev_phy_bb_value_read(wal_pdev *pdev);

/* Two words of the pdev's statistics block (0 without a pdev or block). */
#define WAL_PDEV_SCAN_STATS_BLOCK 18u   /* the pdev counters block */
uint32_t wal_pdev_scan_stat_a(wal_pdev *pdev);
uint32_t wal_pdev_scan_stat_b(wal_pdev *pdev);

/* Allocation from the caller's arena (cmnos_allocram flags). */
void *wal_alloc_arena(uint32_t bytes, uint32_t arena_flags, uint32_t align);

/* The size of each of the soc's two WHAL debug records
 * (wal_soc_whal_debug_init). */
#define WAL_WHAL_DEBUG_REC_BYTES 64u

/* ---- WHAL forwarders ------------------------------------------------------------------ */

void wal_vdev_write_bssid_associd(wal_pdev *pdev, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id);
void wal_vdev_whal_cfg(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                       uint32_t g, uint32_t h);
uint32_t wal_pdev_whal_cmd(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* Reads WHAL counter idx and counts the call: flag non-zero in the second
 * of the index's two counters.  0 for an index outside the counter set. */
uint32_t wal_pdev_whal_counter_read(wal_pdev *pdev, uint32_t idx, uint32_t flag);
extern uint32_t wal_whal_counter_calls[4][2];
/* Alternates the two WHAL controls; wal_whal_toggle_word is 1 after "on". */
void wal_pdev_whal_toggle(wal_pdev *pdev);
extern uint32_t wal_whal_toggle_word;

/* ---- unit-test timer ----------------------------------------------------------------- */

#define WAL_UT_TICK_MS 10u
#define WAL_UT_PERIOD_US_DEFAULT 10000u
#define WAL_UT_MAC_NONE 0xFFu
#define WAL_UT_ACTIONS 4u
#define WAL_UT_GROUPS 5u
#define WAL_UT_GROUP_MAX 24u
#define WAL_UT_GROUP_HOST 0u
#define WAL_UT_GROUP_FW 1u
#define WAL_UT_GROUP_HW 2u
#define WAL_UT_GROUP_FURTHER 3u
#define WAL_UT_GROUP_LAST 4u
/* Action and entry flag/state bits. */
#define WAL_UT_RUN (1u << 3)           /* action flags, entry state: may run */
#define WAL_UT_ST_STARTED (1u << 0)
#define WAL_UT_ST_START_LEVEL (1u << 1)
#define WAL_UT_ST_LEVEL (1u << 2)
/* Activity bit of the four actions, of groups 0 to 3, of the last group
 * by kind (0: bit 7, else bit 8), and the debug-word bit it drives. */
#define WAL_UT_ACT_GROUP_BIT(g) (3u + (g))
#define WAL_UT_ACT_LAST_KIND0 7u
#define WAL_UT_ACT_LAST_KIND1 8u
#define WAL_UT_ACTIVITY_MASK 0x7FFu
#define WAL_UT_DBG_ACTIVE_BIT (1u << 10)

struct wal_ut_action {
    uint32_t period_ms;
    uint32_t ticks;
    uint32_t runs;
    uint32_t flags;
};
struct wal_ut_timer {
    uint32_t period_ms;
    uint32_t remaining_ms;
    uint32_t ticks;
    uint32_t toggles;
    uint32_t state;
    uint32_t kind;                 /* last group only */
};
struct wal_ut_group {
    uint32_t mask;                 /* enable bit per entry */
    wal_ut_timer t[WAL_UT_GROUP_MAX];
};
struct wal_unit_test_rec {
    uint32_t active;
    uint32_t mac_id;               /* WAL_UT_MAC_NONE: none */
    uint32_t period_us;
    uint32_t activity;
    uint32_t armed;                /* the unit-test timer is armed */
    wal_ut_action action[WAL_UT_ACTIONS];
    wal_ut_group group[WAL_UT_GROUPS];
    cmnos_timer *timer;
};
extern wal_unit_test_rec wal_unit_test_ctx;
extern const uint32_t wal_ut_group_len[WAL_UT_GROUPS];
/* A global debug word; bit 10 follows the unit-test activity. */
extern uint32_t wal_dbg_word;
/* Makes the record active for the pdev's MAC and arms its timer. */
void wal_unit_test_timer_start(wal_pdev *pdev);
void wal_unit_test_timer_hdlr(cmnos_timer *timer, uint32_t arg);
void wal_unit_test_wow_enter(wal_pdev *pdev);
void wal_unit_test_wow_exit(wal_pdev *pdev, uint32_t arg);

/* ---- thread handlers ------------------------------------------------------------------- */

/* "WLAN_SCHED0"'s CBF signal: the scheduler's CBF MIMO control for the
 * signal's pdev, then the PHY value it reads; returns the thread loop's
 * result (the signal is acknowledged). */
uint32_t wal_sched_thread_cbf_hdlr(void *arg);

/* The real-time pause request of "WLAN RT0": the mode (2 leaves spectral
 * scan, transmission and reception running), the signal that names the
 * pdev the pause is for, and the object that pdev's thread waits on until
 * the requester releases it. */
#define WLAN_RT_PAUSE_MODE_KEEP 2u
#define WLAN_RT_PAUSE_MODULE 5u
struct wlan_rt_pause_rec {
    uint32_t mode;
    uint32_t sig;
    kora_sem_t release;
    uint32_t parked;           /* pauses that waited on release */
    uint32_t resumed;          /* resumes run */
};
extern wlan_rt_pause_rec wlan_rt_pause;
/* Sets up the request: mode, naming signal, release object at 0. */
void wlan_rt_pause_req_init(uint32_t mode, uint32_t sig);
/* Signal handler on "WLAN RT0"; arg is the pdev. */
uint32_t wlan_rt_thread_pause_hdlr(void *arg);
void wlan_rt_thread_resume_hdlr(wal_pdev *pdev, uint32_t named, uint32_t spectral_aborted);
