/*
 * The coex engine's WLAN-facing operations: the vdev events and the
 * per-MAC WLAN state (wal_coex_vdev.cpp), the system update and its
 * monitor (wal_coex_sysupd.cpp), weights, PTA and the algorithm
 * (wal_coex_wght.cpp), sleep votes, MAC power and hardware-mode changes
 * (wal_coex_sleep.cpp) and the small WLAN-side operations
 * (wal_coex_wlan_ops.cpp).
 *
 * All run on the coex owner thread.  What the WLAN side passes is checked
 * before use: a missing event argument, a record index past the table, a
 * configuration index past its records or an unknown id changes nothing
 * but an Error bit or the spare word.
 */
#pragma once

#include <cstdint>

#include "wlan/coex/wal_coex_dev.h"

struct wal_pdev;

/* ---- vdev events ----------------------------------------------------------------------------- */

/* The vdev as the WLAN coex policy hands it: record index (0xFF: none),
 * vdev id, the pdev it runs on and its operating mode and peers. */
struct wal_coex_vdev_handle {
    uint8_t index;
    uint8_t vdev_id;
    wal_pdev *pdev;
};
/* The data of events 0, 1, 2 and 12 (and 21's channel): bit 0 of flags
 * asks for the channel-only start or stop; the 28-byte channel
 * descriptor begins with the frequency (u16, MHz), its ninth byte is the
 * PHY mode. */
struct wal_coex_vdev_data {
    uint32_t flags;
    uint8_t op, subop;
    uint16_t num_peers;
    uint8_t chan_desc[28];
};
#define WAL_COEX_VD_CHAN_ONLY 0x1u

/* Vdev events. */
#define WAL_COEX_VE_DOWN 0u
#define WAL_COEX_VE_START 1u
#define WAL_COEX_VE_UP 2u
#define WAL_COEX_VE_SCAN_START 4u
#define WAL_COEX_VE_SCAN_END 5u
#define WAL_COEX_VE_AP_UP 6u
#define WAL_COEX_VE_CONN 8u
#define WAL_COEX_VE_OFFCHAN_START 10u
#define WAL_COEX_VE_OFFCHAN_END 11u
#define WAL_COEX_VE_STOPPING 12u
#define WAL_COEX_VE_MAC 14u
#define WAL_COEX_VE_LINK_TIME 15u
#define WAL_COEX_VE_SCAN_DUR 17u
#define WAL_COEX_VE_TRAFFIC 18u
#define WAL_COEX_VE_WLAN_FLAG 20u
#define WAL_COEX_VE_MOVE_START 21u
#define WAL_COEX_VE_MOVE_END 22u
#define WAL_COEX_VE_MIGRATE 23u
#define WAL_COEX_VE_MARK_UP 25u
#define WAL_COEX_VE_MARK_DOWN 26u

/* Accumulator 1 Error bits. */
#define WAL_COEX_ERR_VE_DATA 0x2u
#define WAL_COEX_ERR_VE_DATA2 0x4u
#define WAL_COEX_ERR_VE_ACTIVE0 0x8u
#define WAL_COEX_ERR_VE_DOWN 0x10u
#define WAL_COEX_ERR_VE_OP2 0x40u
#define WAL_COEX_ERR_VE_OP0 0x80u
#define WAL_COEX_ERR_VE_OP1 0x100u
#define WAL_COEX_ERR_VE_CHAN_FULL 0x2000u
#define WAL_COEX_ERR_VE_OFFCHAN 0x4000u

/* The dispatcher: d and d2 point at the event's data (scalar events at a
 * 32-bit word); null is a missing argument. */
void WAL_COEX_VDEV_STATE(const wal_coex_vdev_handle *h, uint32_t event, const void *d, const void *d2);
/* The band of a frequency: below 3000 MHz 0, 4900 to 5920 MHz 1, else 2. */
uint32_t wal_coex_band_of(uint32_t mhz);
/* Recomputes the MAC's WLAN-state word (bit 2 for every MAC). */
void wal_coex_reassess_wlanstate(uint32_t mac);
/* A 2.4 GHz access point (0xFFFF: none) and its vdev state. */
uint32_t wal_coex_ap_2g_state(void);
/* Clears the vdev's bit in the AP-state bitmaps. */
/* For every 2.4 GHz MAC, each vdev whose record has peers on 2.4 GHz gets
 * nss streams through the policy's set_nss callback (skipped without it);
 * logged per vdev while coex is enabled. */
void COEX_SET_NSS(uint32_t nss);
/* The best PSP peer: the first up, PSP-eligible station record (its
 * index), WAL_COEX_ID_NONE without one. */
uint32_t wal_coex_psp_candidate(void);
void UPDATE_SPECIFIC_AP_STATE(uint32_t vdev_index);
/* The WLAN coex policy's vdev notification: types 0 start,
 * 1 up, 2 down and 3 stop map onto events 1, 2, 0 and 12; others ignored.
 * The channel descriptor carries mhz, the second centre cfreq1 (0: none)
 * and the PHY mode. */
void wlan_coex_vdev_notify(uint32_t vdev_id, uint32_t type, uint32_t op, uint32_t subop, wal_pdev *pdev, uint32_t mhz,
                           uint32_t num_peers, uint32_t phymode = 0, uint32_t cfreq1 = 0);
/* The connection state (0 none, 1 connecting, 2 connected) of a vdev
 * record: event 8. */
void wlan_coex_vdev_conn_notify(uint32_t vdev_id, wal_pdev *pdev, uint32_t state);

/* ---- system update (wal_coex_sysupd.cpp) ----------------------------------------------------- */

/* The system monitor (BT power-save profile indication ageing). */
void COEX_MON_BT_PS_PROF_IND(void);
/* The pdev's rate-control transmit chain masks for a share index. */
void WAL_COEX_RC_CHAINMASK(wal_pdev *pdev, uint32_t share_index);
/* The BT heavy test and the BT level decision on x. */
uint32_t wal_coex_bt_level_decision(uint32_t x);
/* The weight-group selection (255: none) and the weight selection. */
uint32_t wal_coex_weight_group_select(wal_coex_mac_state *ms);
void wal_coex_weight_select(wal_coex_mac_state *ms, uint32_t group, uint32_t *pct_out);
/* Type 2 (A2DP) count differs from its high count; types 1 and 4 cancel. */
bool wal_coex_a2dp_differs(void);
bool wal_coex_counts_cancel(void);
bool wal_coex_bt_active(void);

/* ---- weights, PTA and algorithm (wal_coex_wght.cpp) ------------------------------------------ */

#define WAL_COEX_WGHT_GROUPS 8u
void wal_coex_set_weights(uint32_t group, uint32_t reason);
uint32_t wal_coex_wght_prio(uint32_t id, uint32_t enable);
void wal_coex_config_set(uint32_t id, const uint32_t *params, uint32_t nparams);
void wal_coex_enable_check(uint32_t enable);
void wal_coex_pta_bt_chan(void);
void COEX_FORCE_OCS(uint32_t interval_us, uint32_t wlan_us);
void WAL_COEX_FORCED_WGHTS(void);
uint32_t WAL_COEX_ALGO(wal_coex_mac_state *ms);
void wal_coex_tid_prio_mark(uint32_t vdev_index, uint32_t event);

/* ---- sleep votes, power and hardware mode (wal_coex_sleep.cpp) ------------------------------- */

#define WAL_COEX_SLEEP_REASONS 17u
struct wal_coex_vote_rec {
    uint32_t reason_bm;
    uint32_t last_reason, last_arg;
    uint32_t arg[WAL_COEX_SLEEP_REASONS];
    uint32_t applied_reason, applied_arg;
    uint32_t applied; /* 0 sleep, 1 awake, 255 set aside */
    uint32_t bt_int_votes;
    uint32_t r11_votes;
    uint32_t failures;
    uint64_t change_tsf;
};
wal_coex_vote_rec *wal_coex_vote_get(uint32_t mac);
/* The mode byte of the vote table (1: the algorithm gives 0). */
uint8_t *wal_coex_vote_mode(void);
void wal_coex_sleep_attach(void);
void wal_coex_sleep_release_all(void);
struct wal_coex_power_rec {
    uint32_t mac, new_state, event_type, all_asleep;
};
#define WAL_COEX_PWR_SLEEP 512u
#define WAL_COEX_PWR_WAKE 1024u
void WAL_COEX_POWER_CHANGE(const wal_coex_power_rec *r);
void WAL_COEX_MODE_CHANGE(uint32_t new_mode, uint32_t band_mac_map, const uint8_t *chains);
void wal_coex_vdev_migrate(uint32_t old_mac, uint32_t new_mac);
/* The soc error word (bit 21 no MAC left to vote, warning bit 11 an
 * unexpected migration). */
uint32_t *wal_coex_soc_err(void);

/* ---- WLAN-side operations (wal_coex_wlan_ops.cpp) -------------------------------------------- */

uint32_t wal_coex_pause_check(void);
void COEX_DHCP_TMR_EXPIRED(void);
void wal_coex_vdev_ps_cb(void *arg, wal_coex_vdev_rec *rec);
/* The data path's notification: ethertype, BT link id, vdev bitmap. */
struct wal_coex_data_note {
    uint16_t ethertype;
    uint8_t bt_link;
    uint8_t mac;
    uint32_t vdev_bm;
};
void wal_coex_data_notify(const wal_coex_data_note *n);
void wal_coex_bcn_selfgen(uint32_t on);
void *wal_coex_param(uint32_t id, uint32_t index);
wal_pdev *wal_coex_mac_pdev(uint32_t mac);
/* Transmit beamforming under coex: a vdev may act as a beamformee while
 * MCI scheduling information is on and its record is up and not stopping,
 * when the TXBF-always byte is set, BT is idle, BT has a voice link or the
 * policy is OCS, critical OCS or dynamic OCS.  The update tells every
 * vdev's transmit path; the flags (which 0 TXBF-always, 1 the second
 * byte; other values ignored) re-decide at once when they change. */
uint32_t wal_coex_txbf_vdev_allowed(const wal_coex_vdev_rec *rec);
void wal_coex_txbf_update(void);
uint32_t wal_coex_txbf_all_allowed(void);
void wal_coex_txbf_flags(uint32_t which, uint32_t value);
/* Every station vdev's coex_nop callback; sets bit 14 of the coex flags. */
#define WAL_COEX_CF_NOP 0x4000u
void wal_coex_vdev_nop_all(void);
/* The OCS timer: the scheduler block's stimulus and reason become 1 and
 * the coex timer (the interval block's) fires at once; its handler sets
 * the BT activity kind to 4 and raises the stored stimulus and reason on
 * the coex MAC.  The init runs at attach. */
void wal_coex_ocs_timer_init(void);
void wal_coex_ocs_timer_start(void);
void wal_coex_ocs_timer_cb(cmnos_timer *timer, uint32_t arg);
uint32_t wal_coex_forced_policy_kind(void);
uint32_t wal_coex_all_macs_asleep(void);
uint32_t wal_coex_any_mac_mode3(void);
uint32_t wal_coex_mac_active(void);
uint32_t wal_coex_ocs_algo_ok(const wal_coex_mac_state *ms);
void wal_coex_dbg_byte_set(uint32_t v);
