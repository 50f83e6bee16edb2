/*
 * The coex system update and the system monitor (see wal_coex_ops.h):
 * whether coex is needed on a MAC, the algorithm, the aggregation limit,
 * the weight group and WLAN share, the chains, the BT presence sync, the
 * sleep vote and the weight pattern; and the ageing of BT's power-save
 * profile indication.  Coex owner thread only.
 */
#undef FW_SRC_NAME
// Recomputes a MAC's coex settings from BT's profile counts and WLAN's state, and ages BT's
// power-save indication. COEX_SYSTEM_UPDATE runs the steps in a fixed order: sys_status decides
// whether coex is needed, the algorithm and chains follow, then the aggregation limit, weight
// group and WLAN share, and after them policy_decision, which can lower or replace what the
// earlier steps chose. The steps pass much of their result through the shared device, BT, interval
// and weight records, so moving one changes what the next one reads. The monitor and the
// rate-control chain mask are separate entry points.
#define FW_SRC_NAME "wal_coex_sysupd"

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_coex.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_SYS_NOT_RUNNING 0u
#define WAL_COEX_SYS_NO_2G 1u
#define WAL_COEX_SYS_WLAN_IDLE 2u
#define WAL_COEX_SYS_NEEDED 3u
#define WAL_COEX_SYS_MAC_INACTIVE 5u
#define WAL_COEX_SYS_LEAVE 6u
#define WAL_COEX_SYS_CRIT 7u
#define WAL_COEX_MAC_ACTIVE 2u
#define WAL_COEX_AGGR_NONE_US 4000u
#define WAL_COEX_AGGR_ONE_PROF_US 2500u
#define WAL_COEX_IDLE_SHORT_US 2500u
#define WAL_COEX_IDLE_A10_US 7500u
#define WAL_COEX_OFFSET_IDLE 40u
#define WAL_COEX_GROUP_NONE 255u
#define WAL_COEX_BAND_MODE_BT 4u
#define WAL_COEX_CCK_ABSENT 12u
#define WAL_COEX_CCK_PRESENT 11u
#define WAL_COEX_FW_MODE_FTM 1u
#define WAL_COEX_ERR_CCK 0x8u
#define WAL_COEX_SLEEP_REASON_SYS 6u
#define WAL_COEX_SLEEP_ARG_SYS 17u
#define WAL_COEX_BDF_SEP_ANT 0x4u
#define WAL_COEX_PATTERN_DEFAULT 0x366Cu
#define WAL_COEX_MON_IND_US 10000000u
#define WAL_COEX_MON_WIN0_US 2000000u
#define WAL_COEX_MON_FIELDS_US 5000000u
#define WAL_COEX_MON_WIN1_US 1000000u
#define WAL_COEX_MON_STOP_US 500000u
#define WAL_COEX_IND_COUNT(w) (((w) >> 12) & 0xFu)
#define WAL_COEX_IND_FIELDS 0x330u
#define WAL_COEX_IND_GROUP 0xF0u
#define WAL_COEX_STA_DUR_US 200000u
#define WAL_COEX_STA_DUR_LONG_US 500000u
#define WAL_COEX_STA_DUR_A8_US 999000u
#define WAL_COEX_ALGO_PSP 2u
#define WAL_COEX_PSP_EXIT_CHANGE 2u

namespace {

// Gives 0 without a BT device or for a type out of range. hi does the same, so differs is then
// false and its callers need no check of their own.
uint32_t cnt(uint32_t t)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && t < WAL_COEX_PROF_TYPES ? bt->count[t] : 0u;
}
uint32_t hi(uint32_t t)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && t < WAL_COEX_PROF_TYPES ? bt->high[t] : 0u;
}
bool differs(uint32_t t) { return cnt(t) != hi(t); }
uint32_t active_links(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr ? bt->active_count : 0u;
}
uint32_t total_prof(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr ? bt->total_prof : 0u;
}
bool voice_hold(void)
{
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    return bt != nullptr && bt->t18_test3 != 0;
}
bool ap_2g(void) { return wal_coex_ap_2g_state() != 0xFFFFu; }
uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The interval state's period wins when it is nonzero, then BT's own. With neither the result is
// 0, and so are the shares computed from it.
uint32_t period_us(void)
{
    const wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (ivl != nullptr && ivl->period != 0)
        return ivl->period;
    return bt != nullptr ? bt->period_us : 0u;
}

/* The first step: 0, 1, 3 or 5. */
uint32_t sys_status(wal_coex_dev *d, wal_coex_mac_state *ms)
{
    // Cleared first so that every early or negative outcome leaves the MAC marked as not needing
    // coex; only the end of this function sets it.
    if (ms->mac_id < WAL_COEX_NUM_MACS)
        d->coex_needed[ms->mac_id] = 0;
    if (whal_coex_log_enable_get() == 0)
        return WAL_COEX_SYS_NOT_RUNNING;
    uint32_t status = WAL_COEX_SYS_MAC_INACTIVE;
    if (ms->activity == WAL_COEX_MAC_ACTIVE) {
        status = WAL_COEX_SYS_NEEDED;
        if ((d->cfg_state.state & WAL_COEX_CFG_ON_CHAINS) == 0) {
            uint8_t rec[12];
            wal_coex_wlan_summary_build(rec);
            if (rec[11] == 0)
                status = WAL_COEX_SYS_NO_2G;
        }
    }
    // A forced link makes coex needed for MAC 0 in band 0 even if the MAC is inactive, but it
    // cannot override the log-enable check, which has already returned.
    if (d->forced_link != 0 && ms->mac_id == 0 && wal_soc_get_num_macs() >= 1 && d->mac[0].band == 0)
        status = WAL_COEX_SYS_NEEDED;
    if (status == WAL_COEX_SYS_NEEDED && ms->mac_id < WAL_COEX_NUM_MACS)
        d->coex_needed[ms->mac_id] = 1;
    return status;
}

// Decides chain bit 0x8. Policy state 9 says yes, state 0 asks for one of the listed profiles,
// dynamic OCS also needs type 2 to differ and step 2, and the other states say no.
bool bt_needs_alt_chain(const wal_coex_dev *d)
{
    const bool prof = cnt(5) || cnt(9) || cnt(8) || cnt(WAL_COEX_PROF_LE) || differs(3);
    if (d->coex_policy_state == 9)
        return true;
    if (d->coex_policy_state == 0)
        return prof;
    if (d->coex_policy_state == WAL_COEX_POLICY_DYN_OCS)
        return (cnt(WAL_COEX_PROF_LE) || differs(3)) && differs(2) && d->dyn_ocs_step == 2;
    return false;
}

void cck_sync(wal_coex_dev *d)
{
    // Absent means that BT has neither a profile nor an active link. cck_present remembers this as
    // 1, so param becomes nonzero only when the condition flips.
    const bool absent = !wal_coex_bt_active() && active_links() == 0;
    uint32_t param = 0;
    if (absent && d->cck_present != 1) {
        d->cck_present = 1;
        param = WAL_COEX_CCK_ABSENT;
    } else if (!absent && d->cck_present == 1) {
        d->cck_present = 0;
        param = WAL_COEX_CCK_PRESENT;
    }
    if (param == 0)
        return;
    if (d->cck_applied && d->cck_param == param)
        return;
    if (platform_get_fw_mode() == WAL_COEX_FW_MODE_FTM || d->ops.enable_cck_rates == nullptr) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_CCK);
        return;
    }
    d->ops.enable_cck_rates(wal_coex_mac_pdev(0), 0, 1, param);
    d->cck_applied = 1;
    d->cck_param = (uint8_t)param;
}

// Acts only on a MAC that needs coex while BT has a profile, which also proves that bt is not null
// below. Where no case matches, the limit keeps its value. The weight group and policy steps run
// later and may overwrite it.
void aggr_limit(wal_coex_dev *d, wal_coex_mac_state *ms, uint32_t algo)
{
    if (ms->mac_id >= WAL_COEX_NUM_MACS || !d->coex_needed[ms->mac_id] || !wal_coex_bt_active())
        return;
    uint32_t &lim = d->aggr_lim[ms->mac_id];
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const uint32_t idle = bt->bt_idle_us;
    if (idle != 0) {
        if (total_prof() > 1) {
            if (algo == 0 || algo == 2 || algo == 6)
                lim = 1000;
            else if (algo == 3)
                lim = 3000;
            else if (algo == WAL_COEX_POLICY_DYN_OCS && differs(2) && cnt(WAL_COEX_PROF_LE) >= 2 &&
                     idle <= WAL_COEX_IDLE_A10_US)
                lim = 2000;
        } else {
            // Two fifths of BT's idle time: 5000 us gives a limit of 2000.
            lim = idle * 2u / 5u;
        }
    } else if (algo != 4 && algo != 7 && algo != WAL_COEX_POLICY_DYN_OCS && wal_coex_bt_query(2, 5, 0) != 0) {
        lim = 500;
    }
}

// What the policy step hands back: pct caps the WLAN share as a percentage of the period, group
// becomes req_group, and skip_89 makes the caller leave out the busy flag and the sleep step.
struct decision {
    uint32_t result, pct, group;
    bool skip_89;
};

// The first matching branch wins, so the order of the wlan_state tests is a priority: with 0x40
// and 0x4 both set, only the 0x40 branch acts. The decision starts as needed, 100 percent and the
// group already requested, and a branch changes only what it names.
decision policy_decision(wal_coex_dev *d, wal_coex_mac_state *ms, uint32_t stimulus, uint32_t algo)
{
    const uint32_t w = ms->wlan_state;
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const uint32_t idle = bt->bt_idle_us;
    const bool short_idle = idle >= 1 && idle <= WAL_COEX_IDLE_SHORT_US;
    wal_coex_wght_block *wb = wal_coex_wght_get();
    decision r{WAL_COEX_SYS_NEEDED, 100, wb->req_group, false};
    const uint32_t g12 = differs(2) ? 3u : 1u;
    if (d->forced_link != 0) {
        r.skip_89 = true;
    } else if (w == 0) {
    } else if (w & 0x40u) {
        if (d->bt_crit && algo == 0)
            r.result = WAL_COEX_SYS_CRIT;
        else
            r.result = algo == 2 ? WAL_COEX_SYS_NEEDED : WAL_COEX_SYS_LEAVE;
        d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_NONE_US;
        if (r.result == WAL_COEX_SYS_LEAVE && active_links() != 0 && r.group < 2)
            r.group = 2;
    } else if (w & 0x10u) {
        if (algo == 4)
            r.group = differs(2) ? 3u : (differs(1) ? 1u : r.group);
    } else if (w & (0x1u | 0x20u | 0x80u)) {
        if (d->coex_policy_state == WAL_COEX_POLICY_OCS_DELAYED && (stimulus == 1 || stimulus == 2) && differs(2))
            r.result = WAL_COEX_SYS_CRIT;
        // An idle time of 2000 us gives 0 percent, with group 4 if bit 0x1 is set and group 2 if
        // not. At 5000 us, or at 0, which does not count as short, it is 10 percent and group 3 or
        // 2.
        r.pct = short_idle ? 0u : 10u;
        if ((w & 0x1u) == 0 && short_idle)
            r.group = 2;
        else
            r.group = short_idle ? 4u : (differs(2) ? 3u : 2u);
    } else if (w & 0x100u) {
        // wght_group is what wal_coex_weight_select last stored, normally earlier in this same
        // update, so the weight step has to come first.
        r.group = d->wght_group == 1 ? 3u : 1u;
        if (differs(2))
            wb->psp_wait = 1;
    } else if (w == 0x8u) {
        if (!ap_2g())
            r.result = WAL_COEX_SYS_WLAN_IDLE;
        r.group = 0;
        if (wal_coex_counts_cancel() && wal_coex_ap_2g_state() == WAL_COEX_VS_UP) {
            d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_NONE_US;
            if (differs(2))
                r.group = 3;
            else if (differs(1) || cnt(5) || cnt(9))
                r.group = 1;
            if (d->coex_policy_state == 0 || d->coex_policy_state == WAL_COEX_POLICY_OCS_DELAYED)
                wb->psp_wait = 1;
        }
    } else if ((w & 0x2u) && ap_2g()) {
        r.group = g12;
        if (differs(2) && (d->coex_policy_state == 0 || d->coex_policy_state == WAL_COEX_POLICY_OCS_DELAYED))
            wb->psp_wait = 1;
        if (cnt(5) || cnt(9))
            r.group = 1;
    } else if (w & 0x4u) {
        r.pct = differs(2) ? 30u : 40u;
        r.group = g12;
    } else {
        r.pct = 90;
        r.group = g12;
        uint32_t dur = WAL_COEX_STA_DUR_US;
        bool disable = false;
        // Algorithms 7 and dynamic OCS use 500000 us and algorithm 8 uses 999000. For the others
        // power save is switched off, unless the algorithm is 4 or 5, type 5 or 9 is present, or
        // type 3 is more than 1 above its high count; those keep 200000.
        if (algo == 7 || algo == WAL_COEX_POLICY_DYN_OCS)
            dur = WAL_COEX_STA_DUR_LONG_US;
        else if (algo == 8)
            dur = WAL_COEX_STA_DUR_A8_US;
        else if (algo != 4 && algo != 5 && !cnt(9) && !cnt(5) && cnt(3) <= hi(3) + 1u) {
            dur = 0;
            disable = true;
        }
        for (uint32_t i = 0; i < d->num_vdev_recs; i++) {
            const wal_coex_vdev_rec &v = d->vdev[i];
            if (!v.valid || v.opmode != 1 || v.band != 0)
                continue;
            if (dur != d->sta_duration) {
                if (!disable && d->ops.sta_ps_set_param != nullptr)
                    d->ops.sta_ps_set_param(v.vdev_byte, dur);
                if (d->ops.sta_ps_update != nullptr)
                    d->ops.sta_ps_update(v.vdev_byte, disable ? 0u : 1u);
            }
        }
        // Stored after the loop, because the loop compares against it: stored inside, the first
        // station would hide the change from the ones after it.
        d->sta_duration = dur;
    }
    return r;
}

// The last BT level, kept between calls for the hysteresis in wal_coex_bt_level_decision; it is 0
// until a value first crosses a limit.
uint32_t g_level_prev;

/* With the PSP algorithm: a system update for WLAN (stimulus 2) leaves a
 * PSP peer that is no longer the best candidate; one for BT (stimulus 1)
 * applies the PSP parameters while BT asks for PSP. */
void psp_transition(wal_coex_dev *d, uint32_t stimulus, uint32_t algo)
{
    if (algo != WAL_COEX_ALGO_PSP)
        return;
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (stimulus == 2 && d->psp_peer != WAL_COEX_ID_NONE && wal_coex_psp_candidate() != d->psp_peer) {
        d->psp_change = 1;
        WAL_COEX_EXIT_PSP(WAL_COEX_PSP_EXIT_CHANGE);
    } else if (stimulus == 1 && bt != nullptr && bt->psp_enable == 1) {
        WAL_COEX_PSP();
    }
}

void sleep_and_level(wal_coex_dev *d, wal_coex_mac_state *ms)
{
    const uint32_t w = ms->wlan_state;
    const bool vote = (w & 0x1u) != 0 && (w & 0xA0u) == 0;
    WAL_COEX_SLEEP(vote ? 1u : 0u, ms->mac_id, WAL_COEX_SLEEP_REASON_SYS, WAL_COEX_SLEEP_ARG_SYS);
    uint32_t decided = 1;
    // The level is consulted only if the query gives 0 and there is no active link with type 2
    // differing. Otherwise decided stays 1, and the stored level is not refreshed here.
    if (!(active_links() != 0 && differs(2)) && wal_coex_bt_query(2, 12, 0) == 0)
        decided = wal_coex_bt_level_decision(wal_coex_bt_query(2, 13, 0)) == 2 ? 1u : 0u;
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    ivl->sleep = (uint8_t)(decided && (w & 0xA1u) != 0);
    ivl->conn_sleep = (uint8_t)(decided && (w & 0x1u) != 0);
    wal_coex_wght_block *wb = wal_coex_wght_get();
    wb->pattern = WAL_COEX_PATTERN_DEFAULT;
    const bool first = ((w & 0x4u) && d->wlan_hw_mode == 1) || d->ant_flags[0];
    // The first match wins: 0xDDDD, then for sleep a new low byte that turns 0x366C into 0x36DD,
    // then 0x6C6C for reason bit 0, else the default. If type 2 does not differ, the later cases
    // still apply.
    if (first && differs(2))
        wb->pattern = 0xDDDDu;
    else if (ivl->sleep)
        wb->pattern = (uint16_t)((wb->pattern & 0xFF00u) | 0xDDu);
    else if ((d->reason_bits & 1u) != 0)
        wb->pattern = 0x6C6Cu;
}

}  // namespace

bool wal_coex_a2dp_differs(void) { return differs(WAL_COEX_PROF_A2DP); }

// The same as comparing the sums of types 1 and 4: counts 2 and 0 against high counts 1 and 1
// cancel, as both sides are 1. Counts equal to their high counts cancel too, even when all are 0.
bool wal_coex_counts_cancel(void) { return (int32_t)(cnt(1) - hi(1)) == (int32_t)(hi(4) - cnt(4)); }

bool wal_coex_bt_active(void) { return total_prof() != 0; }

// Gives 2 above the high limit, 1 below the low one, and the previous level in between, limits
// included. While type 2 differs, each LE profile and each type 3 count above its high count
// raises both limits by 10: one LE profile alone makes them 57 and 47, so 50 keeps the old level
// where it would otherwise give 2.
uint32_t wal_coex_bt_level_decision(uint32_t x)
{
    uint32_t high = 47, low = 37;
    if (differs(2)) {
        const uint32_t dd = cnt(3) - hi(3) + cnt(WAL_COEX_PROF_LE);
        high += 10u * dd;
        low += 10u * dd;
    }
    if (x > high)
        g_level_prev = 2;
    else if (x < low)
        g_level_prev = 1;
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (bt != nullptr)
        bt->level_decision = (uint8_t)g_level_prev;
    return g_level_prev;
}

// Picks the group for wal_coex_weight_select and may replace the aggregation limit, so it has to
// follow aggr_limit. A result of 255 means no choice: the caller then skips the weight step, and
// the WLAN share and wght_group keep their earlier values.
uint32_t wal_coex_weight_group_select(wal_coex_mac_state *ms)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (!wal_coex_bt_active()) {
        // Written for wal_coex_weight_select, which reads it next: with an active link, group 4
        // adds 30 to these 40 and gives 70 percent.
        bt->wlan_offset[0] = WAL_COEX_OFFSET_IDLE;
        d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_NONE_US;
        return 4;
    }
    const bool cancel = wal_coex_counts_cancel();
    if (!cnt(5) && !cnt(9) && (!cnt(7) || bt->voice.link != 0)) {
        if (cnt(8)) {
            const uint32_t lvl = wal_coex_bt_query(8, 13, 0);
            return lvl > 55 ? 6u : 1u;
        }
        if (!differs(3)) {
            if (differs(2) || voice_hold())
                return 1;
            return cancel ? WAL_COEX_GROUP_NONE : 1u;
        }
        if (total_prof() == 1)
            d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_ONE_PROF_US;
    }
    if (differs(2) || !cancel)
        return 1;
    return voice_hold() ? 1u : 2u;
}

// Turns a group into a weight value v and a mode m that says how the percentage is built: 2 takes
// the first offset plus the link bonus, 3 adds the second offset, both capped at 100, and 0 leaves
// it at 0.
void wal_coex_weight_select(wal_coex_mac_state *ms, uint32_t g, uint32_t *pct_out)
{
    wal_coex_dev *d = wal_coex_dev_get();
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    const bool link = active_links() != 0;
    uint32_t v = 255, m = 0;
    uint32_t off1 = bt->wlan_offset[0];
    switch (g) {
    case 1:
        v = 90;
        m = 3;
        break;
    case 2:
    case 3:
        v = 66;
        m = 2;
        break;
    case 4:
        v = 66;
        m = 2;
        if (!link) {
            v = 54;
            off1 = 0;
        }
        break;
    case 6:
        v = 109;
        m = 3;
        break;
    default: break;
    }
    if (!link && g >= 2 && g <= 4)
        v = 54;
    const uint32_t e = link && (g == 4 || wal_coex_counts_cancel()) ? 30u : 0u;
    uint32_t p = 0;
    if (m == 2)
        p = min_u(off1 + e, 100);
    else if (m == 3)
        p = min_u(off1 + e + bt->wlan_offset[1], 100);
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    // A period of 10000 at 70 percent gives 7000. In a system update the policy step can later
    // lower this share but not raise it.
    ivl->wlan_share = period_us() * p / 100u;
    if (wal_coex_mac() != WAL_COEX_MAC_NONE) {
        // MAC 0 with neither bit 0x1 nor 0x20, and counts that do not cancel, takes BT's override
        // pair even if m is 0. Otherwise v is written only for a group that set m.
        if (ms->mac_id == 0 && (ms->wlan_state & 0x21u) == 0 && !wal_coex_counts_cancel())
            whal_coex_set_cxc_param(bt->override[0], bt->override[1]);
        else if (m != 0)
            whal_coex_set_cxc_param(v, 1);
    }
    d->wght_group = (uint8_t)g;
    if (pct_out != nullptr)
        *pct_out = p;
}

// Returns sys_status's answer unchanged if coex is not needed, and otherwise the policy's 2, 3, 6
// or 7. A null MAC state, a null device or a MAC out of range gives 5 with nothing changed.
uint32_t COEX_SYSTEM_UPDATE(wal_coex_mac_state *ms, uint32_t stimulus)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (ms == nullptr || d == nullptr || ms->mac_id >= WAL_COEX_NUM_MACS)
        return WAL_COEX_SYS_MAC_INACTIVE;
    const uint32_t status = sys_status(d, ms);
    uint32_t result = status;
    uint32_t algo = d->algo_cache;
    wal_coex_wght_block *wb = wal_coex_wght_get();
    wal_coex_ctx *wc = wal_coex_ctx_get();
    if (wc != nullptr)
        wc->mac_active[ms->mac_id] = ms->activity == WAL_COEX_MAC_ACTIVE ? 1u : 0u;
    // These resets and the choice of algorithm belong to MAC 0. Another MAC works with the cached
    // algorithm read above, and its aggregation limit is not reset here.
    if (ms->mac_id == 0) {
        const bool t12 = wal_coex_bt_query(2, 12, 0) != 0;
        d->ant_flags[0] = (uint8_t)(t12 && d->chain_set[2] != d->chain_set[1]);
        d->ant_flags[1] = (uint8_t)(t12 && d->chain_set[3] != d->chain_set[0]);
        d->aggr_lim[0] = WAL_COEX_AGGR_NONE_US;
        wb->group2 = 0;
        wb->req_hw = 0;
        if (status == WAL_COEX_SYS_NEEDED)
            algo = WAL_COEX_ALGO(ms);
    }
    if (status != WAL_COEX_SYS_MAC_INACTIVE) {
        uint8_t bits = 0;
        if ((d->chain_override & 1u) == 0) {
            bits |= bt_needs_alt_chain(d) ? 0x8u : 0u;
        }
        if (bits != ms->chain_bits) {
            ms->chain_bits = bits;
            if (wc != nullptr)
                wc->chain_bits[ms->mac_id] = bits;
            WAL_COEX_ALT_CHM(wal_coex_mac_pdev(ms->mac_id), ms->alt_chm_req);
        }
        const bool on0 = ms->mac_id == 0 && wal_soc_get_num_macs() >= 1 &&
                         (differs(3) || cnt(9) || cnt(5) || cnt(8) || cnt(WAL_COEX_PROF_LE));
        if ((uint8_t)on0 != ms->bt_on_mac0) {
            ms->change[0] = 1;
            // bt_on_mac0 follows only if the MAC is active and the band mode call returns 0.
            // Otherwise the mismatch remains, and the next update tries again.
            if (ms->activity == WAL_COEX_MAC_ACTIVE && whal_coex_band_mode_set(ms->mac_id, on0 ? 1u : 0u) == 0)
                ms->bt_on_mac0 = (uint8_t)on0;
        }
        const uint8_t pb = d->coex_needed[0] && whal_coex_log_enable_get() ? WAL_COEX_BAND_MODE_BT : 0u;
        if (pb != d->mac[0].pta_band)
            d->mac[0].pta_band = pb;
    }
    if (status == WAL_COEX_SYS_NEEDED) {
        cck_sync(d);
        psp_transition(d, stimulus, algo);
        aggr_limit(d, ms, algo);
        const uint32_t g = wal_coex_weight_group_select(ms);
        uint32_t wpct = 0;
        if (g != WAL_COEX_GROUP_NONE)
            wal_coex_weight_select(ms, g, &wpct);
        decision dec = policy_decision(d, ms, stimulus, algo);
        result = dec.result;
        wb->req_group = (uint8_t)dec.group;
        if (!dec.skip_89) {
            d->bt_busy = (uint8_t)(ap_2g() && (cnt(9) || cnt(5) || (cnt(7) && d->bt_busy == 0) ||
                                               (differs(2) && total_prof() == 1) || cnt(8) == 1));
            if (ms->wlan_state == 0) {
                result = WAL_COEX_SYS_WLAN_IDLE;
                d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_NONE_US;
                wb->req_group = 0;
            }
            sleep_and_level(d, ms);
        }
        if (result == WAL_COEX_SYS_NEEDED) {
            wal_coex_intvl_state *ivl = wal_coex_intvl_get();
            // The smaller share holds: a policy of 30 percent of 10000 is 3000, which replaces a
            // weight share of 7000.
            ivl->wlan_share = min_u(period_us() * dec.pct / 100u, ivl->wlan_share);
            d->active_reasons &= ~0x2u;
            wb->active = d->active_reasons != 0;
            if ((d->bdf_flags & WAL_COEX_BDF_SEP_ANT) != 0 || d->three_ant_mode == 1)
                d->aggr_lim[ms->mac_id] = WAL_COEX_AGGR_NONE_US;
            if (d->coex_policy_state != WAL_COEX_POLICY_OCS)
                whal_coex_wlan_share_set(ivl->wlan_share);
        }
        if (ms->mac_id == 0 && d->ops.set_pause_vdev != nullptr) {
            const bool on = ms->band_mode != 3 || (!wal_coex_bt_active() && wal_coex_bt_dev_get()->le_hold == 0);
            d->ops.set_pause_vdev(on ? 1u : 0u);
        }
        const wal_coex_policy_block *pb = wal_coex_policy_get();
        // A forced policy is applied after all other choices of group, so its weight group
        // replaces theirs.
        if (pb != nullptr && pb->forced_policy != WAL_COEX_POLICY_NONE) {
            wb->req_group = (uint8_t)pb->forced_wght;
            wb->group2 = (uint8_t)pb->forced_wght;
        }
    }
    if (status != WAL_COEX_SYS_MAC_INACTIVE) {
        const uint32_t sep = ((d->bdf_flags & WAL_COEX_BDF_SEP_ANT) != 0 || d->three_ant_mode == 1) ? 1u : 0u;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_SYSTEM_UPDATE: status(%u) stimulus(%u) hw_mode(%u) num_chains(%u) aggr_lim(%u) "
                 "3ant[bt_sep_ant(%u) ant_iso(%u) cfg_mode(%u) run_mode(%u)]",
                 status,
                 stimulus,
                 (uint32_t)d->wlan_hw_mode,
                 (uint32_t)d->num_chains,
                 d->aggr_lim[ms->mac_id],
                 sep,
                 d->ant_isolation,
                 d->cfg_mode,
                 (uint32_t)d->run_mode);
    }
    return result;
}

// Runs separate timeouts in one call: 10 s for the whole indication, 5 s for its fields and 500 ms
// for a profile stop. The differences are unsigned 32-bit, so a clock that wraps between the stamp
// and now still gives the right elapsed time.
void COEX_MON_BT_PS_PROF_IND(void)
{
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    wal_coex_dev *d = wal_coex_dev_get();
    if (bt == nullptr || d == nullptr)
        return;
    const uint32_t now = (uint32_t)plat_get_time_us();
    if (bt->last_reason == 3 && bt->mon_hold[0] == 0) {
        for (uint32_t i = 0; i < 2; i++)
            if (bt->mon_restart[i]) {
                bt->mon_start[i] = now;
                bt->mon_len[i] = 0;
            }
        return;
    }
    auto window = [&](uint32_t i, uint32_t limit) {
        // mon_len is time left out of the window: 2500000 us elapsed with 600000 left out counts
        // as 1900000, which is not over 2000000. The comparison keeps the subtraction from
        // wrapping below 0.
        const uint32_t el = now - bt->mon_start[i];
        const uint32_t rest = el > bt->mon_len[i] ? el - bt->mon_len[i] : 0u;
        return rest > limit;
    };
    if (now - bt->ps_ind_us > WAL_COEX_MON_IND_US && WAL_COEX_IND_COUNT(bt->ps_prof_ind) != 0 &&
        window(0, WAL_COEX_MON_WIN0_US)) {
        if (!wal_coex_bt_active() && !bt->ps_ind_pending) {
            const bool grp = (bt->ps_prof_ind & WAL_COEX_IND_GROUP) != 0;
            bt->ps_prof_ind = 0;
            if (grp) {
                if (d->ops.ps_prof != nullptr)
                    d->ops.ps_prof(0);
                bt->ps_prof_ack = 0;
            }
        }
        if (wal_coex_bt_active() && bt->ps_ind_pending && bt->prof_stop_us == 0)
            bt->ps_updates++;
    }
    if (now - bt->ps_ind_us > WAL_COEX_MON_FIELDS_US && window(1, WAL_COEX_MON_WIN1_US) && !cnt(5) && !cnt(9) &&
        (bt->ps_prof_ind & WAL_COEX_IND_FIELDS) != 0 && bt->mon_hold[1] == 0) {
        bt->ps_prof_ind &= ~WAL_COEX_IND_FIELDS;
        if ((bt->ps_prof_ack & WAL_COEX_IND_FIELDS) != 0)
            bt->ps_prof_ack &= ~WAL_COEX_IND_FIELDS;
    }
    // A stamp of 0 means that no stop is being waited for. The wait ends once the acknowledged
    // count equals the profile total, or after 500 ms, which also counts one more update.
    if (bt->prof_stop_us != 0) {
        if (WAL_COEX_IND_COUNT(bt->ps_prof_ack) == total_prof()) {
            bt->prof_stop_us = 0;
        } else if (now - bt->prof_stop_us > WAL_COEX_MON_STOP_US) {
            bt->ps_updates++;
            bt->prof_stop_us = 0;
        }
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_MON_BT_PS_PROF_IND: curtime(%u) NUM_BT_PROF(%u) bt_prof_count(%u) Profile_stop_ts(%u) "
             "monitor_profile_stop_period(%u)",
             now,
             WAL_COEX_IND_COUNT(bt->ps_prof_ind),
             total_prof(),
             bt->prof_stop_us,
             WAL_COEX_MON_STOP_US);
}

// Stores the chain masks for rate control and passes on the first two. A null pdev only logs, and
// a chain count other than 1 to 3 leaves the stored masks as they were.
void WAL_COEX_RC_CHAINMASK(wal_pdev *pdev, uint32_t share)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr)
        return;
    static const uint8_t k1[2][1] = {{1}, {1}};
    static const uint8_t k2[2][2] = {{3, 3}, {3, 3}};
    static const uint8_t k3[2][3] = {{4, 6, 7}, {7, 7, 7}};
    const uint32_t si = share != 0 ? 1u : 0u;
    const wal_coex_mac_state *ms = pdev != nullptr ? wal_coex_mac_state_get(pdev->mac_id) : nullptr;
    const uint32_t band = ms != nullptr ? ms->band : 255u;
    if (pdev != nullptr) {
        const uint8_t *row = nullptr;
        uint32_t n = 0;
        switch (d->num_chains) {
        case 1:
            row = k1[si];
            n = 1;
            break;
        case 2:
            row = k2[si];
            n = 2;
            break;
        case 3:
            row = k3[si];
            n = 3;
            break;
        default: break;
        }
        if (row != nullptr) {
            d->rc_entries = (uint8_t)n;
            // In band 0 the row applies: three chains with a share of 0 give 4, 6 and 7. Any other
            // band, including the 255 of an unknown MAC, gives 3 for each used entry. Entries past
            // n become 0.
            for (uint32_t i = 0; i < 3; i++)
                d->rc_masks[i] = i < n ? (band != 0 ? 3u : row[i]) : 0u;
            const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {d->rc_masks[0], n > 1 ? d->rc_masks[1] : d->rc_masks[0]};
            wal_rc_set_tx_chainmask(pdev, n > 1 ? 3u : 1u, masks);
        }
    }
    if (whal_coex_log_enable_get() != 0)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_RC_CHAINMASK: pdev_id(%u) RFBand(%u) ShareIndx(%u) NumWlanRfChains(%u)",
                 pdev != nullptr ? pdev->mac_id : 255u,
                 band,
                 si,
                 (uint32_t)d->num_chains);
}

// The lowest matching index wins. psp_transition compares it with psp_peer, so both must use the
// same numbering. Without a device record or a match the result is WAL_COEX_ID_NONE.
uint32_t wal_coex_psp_candidate(void)
{
    const wal_coex_dev *d = wal_coex_dev_get();
    for (uint32_t i = 0; d != nullptr && i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        const wal_coex_vdev_rec &v = d->vdev[i];
        if (v.valid && v.opmode == 1 && v.psp_eligible &&
            (v.vdev_state == WAL_COEX_VS_UP || v.vdev_state == WAL_COEX_VS_UP_PEERS))
            return i;
    }
    return WAL_COEX_ID_NONE;
}
