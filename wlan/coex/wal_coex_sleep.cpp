/*
 * Coex sleep votes, MAC power changes, hardware-mode changes and vdev
 * migration (see wal_coex_ops.h).
 *
 * Each MAC's vote record collects the reasons that keep the coex MAC
 * awake; only a change of the aggregate reaches the WLAN coex policy's
 * sleep_vote callback.  A reason past the table, a MAC other than the
 * coex MAC or a missing callback records nothing or counts a failure:
 * nothing is written past the vote table.  Coex owner thread only.
 */
#undef FW_SRC_NAME
// Reference-counts the reasons for keeping the coex MAC awake and tracks the per-MAC power, band
// and antenna settings. WAL_COEX_SLEEP sets or clears one reason bit in a vote record, then lets
// apply compare the resulting aggregate with what the policy last accepted and call it on a
// difference. The release-all and vdev migration paths are built on that same entry point, and
// migration steers it by writing special values into the record's applied field. Power and
// hardware-mode changes leave the vote records alone and update the MAC entries of the shared coex
// device, then the scheduler or hardware is told. State lasts until wal_coex_sleep_attach clears
// it.
#define FW_SRC_NAME "wal_coex_sleep"

#include "platform/log/wlan_log.h"
#include "wal/wal_coex.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

#define WAL_COEX_VOTE_AWAKE 1u
#define WAL_COEX_VOTE_ASLEEP 0u
// Aside and reapply are not votes but markers held in a record's applied field. Neither equals 0
// or 1, so the unchanged-aggregate shortcut in apply cannot hit: 255 makes apply refuse, 254 makes
// it call the policy.
#define WAL_COEX_VOTE_ASIDE 255u
#define WAL_COEX_VOTE_REAPPLY 254u
#define WAL_COEX_REASON_RELEASE 11u
#define WAL_COEX_ARG_RELEASE 16u
#define WAL_COEX_REASON_ANY 16u
#define WAL_COEX_SOC_ERR_NO_MAC 0x200000u
#define WAL_COEX_SOC_WARN_MIGRATE 0x800u
#define WAL_COEX_TRACE_SLEEP 18u
#define WAL_COEX_TRACE_SLEEP_SUB 6u
#define WAL_COEX_PWR_AWAKE 2u
#define WAL_COEX_LE_WAKE_US 100000u
#define WAL_COEX_HW_MODE_LOG_ONLY 10u

namespace {

wal_coex_vote_rec g_vote[WAL_COEX_NUM_MACS];
uint8_t g_vote_mode;
uint32_t g_soc_err;
uint32_t g_soc_warn;
uint32_t g_band_mac_map;
// The last mode that altered the MAC settings, which can be older than the last mode requested.
uint32_t g_hw_mode;

/* The pairs applied without MCI scheduling information. */
bool override_pair(uint32_t reason, uint32_t arg)
{
    // These pairs, and reason 16 with any argument, reach apply even when whal_coex_log_enable_get
    // returns 0.
    return (reason == 8 && arg == 21) || (reason == 12 && arg == 28) || (reason == 10 && arg == 25) ||
           reason == WAL_COEX_REASON_ANY;
}

uint32_t num_2g_vdevs(void)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    uint32_t n = 0;
    for (uint32_t i = 0; d != nullptr && i < d->num_vdev_recs; i++)
        n += d->vdev[i].valid && d->vdev[i].band == 0 ? 1u : 0u;
    return n;
}

/* Applies rec's aggregate when it changed: 0, or -1 when refused. */
int32_t apply(uint32_t mac, wal_coex_vote_rec *rec, uint32_t reason, uint32_t arg)
{
    wal_coex_dev *d = wal_coex_dev_get();
    const uint32_t agg = rec->reason_bm != 0 ? WAL_COEX_VOTE_AWAKE : WAL_COEX_VOTE_ASLEEP;
    // Further reasons on an awake MAC end here. With bits 8 and 12 set, clearing bit 8 leaves the
    // aggregate at 1, so the policy is not called; clearing bit 12 as well makes it 0 and the call
    // goes out.
    if (rec->applied != WAL_COEX_VOTE_ASIDE && agg == rec->applied)
        return 0;
    // A refusal leaves applied as it was, so the next vote that gets here tries again. The trace
    // carries all ones as the result because the callback did not run.
    if (rec->applied == WAL_COEX_VOTE_ASIDE || d == nullptr || d->ops.sleep_vote == nullptr) {
        rec->failures++;
        whal_coex_history_add(WAL_COEX_TRACE_SLEEP, WAL_COEX_TRACE_SLEEP_SUB, mac, agg, reason, 0xFFFFFFFFu);
        return -1;
    }
    // The callback's first argument is inverted against the aggregate: 0 asks for awake, 1 for
    // asleep. It answers 1 for success, so 0 counts as a failure too.
    const int32_t res = d->ops.sleep_vote(agg == WAL_COEX_VOTE_AWAKE ? 0u : 1u, 0, arg);
    whal_coex_history_add(WAL_COEX_TRACE_SLEEP, WAL_COEX_TRACE_SLEEP_SUB, mac, agg, reason, (uint32_t)res);
    if (res != 1) {
        rec->failures++;
        return -1;
    }
    // Written only after the policy accepted; setting it earlier would make a refused vote look
    // applied and suppress the retry.
    rec->applied = agg;
    rec->change_tsf = whal_get_global_tsf64(&whal_get_soc_ctx()[0]);
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    // The reason and argument of an accepted awake vote are kept because migration replays them.
    // The other branch takes asleep aggregates, and also awake ones while the stored reason is 11.
    if (agg == WAL_COEX_VOTE_AWAKE && rec->applied_reason != WAL_COEX_REASON_RELEASE) {
        rec->applied_reason = reason;
        rec->applied_arg = arg;
    } else if (ivl != nullptr && ivl->btsm_state == 1) {
        rec->bt_int_votes++;
    }
    return 0;
}

}  // namespace

wal_coex_vote_rec *wal_coex_vote_get(uint32_t mac) { return mac < WAL_COEX_NUM_MACS ? &g_vote[mac] : nullptr; }

uint8_t *wal_coex_vote_mode(void) { return &g_vote_mode; }

uint32_t *wal_coex_soc_err(void) { return &g_soc_err; }

void wal_coex_sleep_attach(void)
{
    for (wal_coex_vote_rec &r : g_vote)
        r = wal_coex_vote_rec{};
    g_vote_mode = 0;
    g_soc_err = g_soc_warn = 0;
    g_band_mac_map = 0;
    g_hw_mode = 0;
}

// Returns 0 when the vote was accepted, changed nothing, was only recorded or was ignored, and -1
// when apply refused it. A return of 0 therefore does not prove that the policy was called.
int32_t WAL_COEX_SLEEP(uint32_t vote, uint32_t mac, uint32_t reason, uint32_t arg)
{
    int32_t status = 0;
    const uint32_t coex_mac = wal_coex_mac();
    // The reason bound protects both the bit shift and the arg index below, so it must be checked
    // before a record is chosen.
    const bool valid = reason < WAL_COEX_SLEEP_REASONS && mac < WAL_COEX_NUM_MACS && mac < wal_soc_get_num_macs();
    wal_coex_vote_rec *rec = nullptr;
    if (valid && coex_mac == 0 && mac == 0) {
        rec = &g_vote[mac];
    } else if (valid && vote == 0 && coex_mac == WAL_COEX_MAC_NONE) {
        for (uint32_t m = 0; m < WAL_COEX_NUM_MACS && rec == nullptr; m++)
            if (g_vote[m].applied == WAL_COEX_VOTE_AWAKE)
                rec = &g_vote[m];
        if (rec == nullptr) {
            g_soc_err |= WAL_COEX_SOC_ERR_NO_MAC;
            // Replacing the reason with 16 gets the release past the scheduling-information gate.
            // It also means that bit 16 of record 0 is cleared, not the bit the caller named.
            reason = WAL_COEX_REASON_ANY;
            rec = &g_vote[0];
        }
    }
    if (rec != nullptr) {
        if (vote)
            rec->reason_bm |= 1u << reason;
        else
            rec->reason_bm &= ~(1u << reason);
        rec->last_reason = reason;
        rec->last_arg = arg;
        rec->arg[reason] = arg;
        if (reason == WAL_COEX_REASON_RELEASE)
            rec->r11_votes++;
        const bool sched_info = whal_coex_log_enable_get() != 0;
        // The bitmap is updated before this gate, so a vote stopped here still counts. The next
        // vote that passes applies the sum of all bits, not just its own.
        if (sched_info || override_pair(reason, arg))
            status = apply((uint32_t)(rec - g_vote), rec, reason, arg);
    }
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_SLEEP: status(%u) bm_0(0x%08x) bm_1(0x%08x) [mac|vote|btc|mws|wow](0x%05x) src(%u) "
             "[orig|override]reasons(0x%08x) num_2g_vdev(%u) sleep_vote_bt_int(%u)",
             (uint32_t)status,
             g_vote[0].reason_bm,
             g_vote[1].reason_bm,
             (mac & 0xFu) << 16 | (vote & 0xFu) << 12 | (rec != nullptr ? 1u : 0u) << 8,
             reason,
             arg,
             num_2g_vdevs(),
             ivl != nullptr ? (uint32_t)ivl->btsm_state : 0u);
    return status;
}

void wal_coex_sleep_release_all(void)
{
    // With coex MAC 0 the second pass changes nothing. Without a coex MAC each pass looks for a
    // record still applied as awake, so two passes can release two records.
    for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++)
        WAL_COEX_SLEEP(0, m, WAL_COEX_REASON_RELEASE, WAL_COEX_ARG_RELEASE);
}

void WAL_COEX_POWER_CHANGE(const wal_coex_power_rec *r)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (r == nullptr || d == nullptr)
        return;
    if (r->mac != 0) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_POWER_CHANGE: Invalid wlan_id from power event, wlan_id=%d",
                 r->mac);
        return;
    }
    wal_coex_mac_state *ms = &d->mac[0];
    const uint32_t cur = ms->coex_pwr_state;
    uint32_t last = r->all_asleep;
    // Event type and new state must agree; other combinations change no state and are only logged.
    // The state is stored before WAL_COEX_MNGR is called, so code run from there reads the new
    // one.
    if (r->event_type == WAL_COEX_PWR_SLEEP && (r->new_state == 1 || r->new_state == 3)) {
        ms->coex_pwr_state = r->new_state;
        ms->activity = r->new_state;
        last = 1;
        WAL_COEX_MNGR(2, 26, 1);
    } else if (r->event_type == WAL_COEX_PWR_WAKE && r->new_state == WAL_COEX_PWR_AWAKE) {
        ms->coex_pwr_state = WAL_COEX_PWR_AWAKE;
        ms->activity = WAL_COEX_PWR_AWAKE;
        wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
        // Only a timer already running is restarted, to 100 ms from this wake, and only when all
        // MACs had been asleep. An idle timer is not started.
        if (r->all_asleep == 1 && bt != nullptr && cmnos_timer_is_armed(&bt->le_restart_timer)) {
            cmnos_timer_disarm(&bt->le_restart_timer);
            plat_timer_arm(&bt->le_restart_timer, WAL_COEX_LE_WAKE_US, 0);
        }
        WAL_COEX_MNGR(2, 27, 1);
        if (ms->alt_chm_req != 0)
            WAL_COEX_ALT_CHM(wal_coex_mac_pdev(0), ms->alt_chm_req);
        (void)whal_coex_hw_mode_reprogram();
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_POWER_CHANGE: Error(0x%x) mac(%u) event_type(%u) cur_state(0x%x) new_state(0x%x) "
             "all_mac_sleeping(%u)",
             wal_coex_err_take(WAL_COEX_ACC_MNGR, 0),
             r->mac,
             r->event_type,
             cur,
             r->new_state,
             last);
}

// Derives both MACs' settings from the mode and map, and programs the hardware only if one of them
// differs. Null chains count as zero chains for each MAC.
void WAL_COEX_MODE_CHANGE(uint32_t new_mode, uint32_t map, const uint8_t *chains)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    const uint32_t old_mode = g_hw_mode;
    if (new_mode != WAL_COEX_HW_MODE_LOG_ONLY) {
        g_band_mac_map = map;
        bool any3 = false;
        for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
            /* The chain count as a mask of that many chains. */
            const uint32_t n = chains != nullptr && chains[m] < 32 ? chains[m] : 0u;
            wal_coex_update_mac_3ant(m, (1u << n) - 1u);
            d->mac[m].three_ant = (uint8_t)(wal_coex_ctx_get() != nullptr ? wal_coex_mac_3ant(m) : n >= 3 ? 1u : 0u);
            any3 |= d->mac[m].three_ant != 0;
        }
        uint8_t set[WAL_COEX_NUM_MACS] = {0, 0};
        uint8_t mode_b[WAL_COEX_NUM_MACS] = {d->mac[0].mode, d->mac[1].mode};
        const bool dbs = new_mode == 2 || new_mode == 3 || new_mode == 6 || new_mode == 7;
        const bool in_use = (map & 0x1FFu) != 0;
        // A second loop is needed because any3 must cover both MACs before either setting is
        // final.
        for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
            // Bits 0-1, 4-5 and 8-9 of the map belong to g2, g5 and g6, the lower bit of each pair
            // to MAC 0. In mode 2, map 0x21 gives MAC 0 the value 1 + 4 = 5 and MAC 1 the value 8
            // + 4 = 12.
            const bool g2 = (map & (1u << m)) != 0, g5 = (map & (1u << (4 + m))) != 0,
                       g6 = (map & (1u << (8 + m))) != 0;
            if (dbs) {
                set[m] = (uint8_t)((g2 ? 1u : 0u) | (g5 ? 8u : 0u) | (in_use ? 4u : 0u));
            } else if (new_mode == 4) {
                set[m] = 0;
            } else if (g2) {
                set[m] = 5;
            } else if (g5) {
                set[m] = 12;
            } else if (g6) {
                set[m] = 4;
            } else {
                mode_b[m] = 0xFF;
                set[m] = 0;
            }
            // One MAC with three antennas raises both values, so 5 and 12 become 7 and 14. Bit 1
            // is clear in every value chosen above, so the addition cannot carry.
            if (any3)
                set[m] = (uint8_t)(set[m] + 2u);
        }
        // When both settings match, the stored modes stay as they are too, although three_ant has
        // already been updated.
        if (set[0] != d->mac[0].settings || set[1] != d->mac[1].settings) {
            for (uint32_t m = 0; m < WAL_COEX_NUM_MACS; m++) {
                d->mac[m].settings = set[m];
                d->mac[m].mode = mode_b[m];
            }
            g_hw_mode = new_mode;
            d->wlan_hw_mode = (uint8_t)new_mode;
            (void)whal_coex_hw_mode_set(set[0], 0);
        }
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_MODE_CHANGE: new_mode(%u) old_mode(%u) band_mac_map(0x%06x) mac0_settings(0x%x) "
             "mac1_settings(0x%x) mac0_2x2(%u) mac1_2x2(%u)",
             new_mode,
             old_mode,
             map,
             (uint32_t)d->mac[0].settings,
             (uint32_t)d->mac[1].settings,
             (uint32_t)d->mac[0].three_ant,
             (uint32_t)d->mac[1].three_ant);
}

void wal_coex_vdev_migrate(uint32_t old_mac, uint32_t new_mac)
{
    uint32_t pwr = 255;
    if (wal_coex_mac() == 0 && old_mac == 0 && new_mac < WAL_COEX_NUM_MACS) {
        wal_coex_vote_rec *rec = &g_vote[0];
        const uint32_t saved = rec->applied;
        pwr = saved;
        // With the record aside, clearing reason 14 changes the bitmap but cannot reach the
        // policy; if apply is entered it returns -1 and adds to the failure count.
        rec->applied = WAL_COEX_VOTE_ASIDE;
        if (WAL_COEX_SLEEP(0, 0, 14, 4) != 0)
            rec->applied = saved;
        /* The old vote is applied again whatever the aggregate was. */
        rec->applied = WAL_COEX_VOTE_REAPPLY;
        // A MAC that was awake repeats its last accepted awake vote, any other gets a release of
        // reason 4. On refusal the saved value returns, so the record still shows what was in
        // force before the migration.
        const int32_t st = saved == WAL_COEX_VOTE_AWAKE ? WAL_COEX_SLEEP(1, 0, rec->applied_reason, rec->applied_arg)
                                                        : WAL_COEX_SLEEP(0, 0, 4, 14);
        if (st != 0)
            rec->applied = saved;
    } else {
        g_soc_warn |= WAL_COEX_SOC_WARN_MIGRATE;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_VDEV_STATE: COEX_VDEV_MIGRATE: old_mac_id %u, new_mac_id %u, old_mac_pwr_state %u",
             old_mac,
             new_mac,
             pwr);
}
