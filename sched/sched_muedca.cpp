/*
 * Dynamic MU EDCA and the access point's EDCA (see sched_muedca.h).
 */
#include "sched/sched_muedca.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_evt_senders.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_txbf.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"

// Tunes channel access for the access point and for its stations from periodic statistics. The
// timer turns the trigger counters into a status per AC, clears them and posts the pdev pointer to
// the scheduler thread. The update there gathers station statistics and histories, decides whether
// tuning applies, programs the access point's own contention values and picks one of three MU EDCA
// tables per AC. The resulting records go to the host only when they differ from those last sent.
// All state lives in the muedca member of the pdev's scheduler context.
#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

// The values are matched to the fields by position, so a field added or moved in the structure
// needs the same change here.
sched_muedca_cfg g_sched_muedca_cfg = {
    1000, 3, 10, 1, 0, 1, 1, 10, 12, 64, SCHED_MUEDCA_DISABLE_EN, 0, 1, 0, 22, 10, 3, 500, 60, 0, 8, 40, 800, 100, 250,
};

namespace {

/* The three MU EDCA tables: {AIFSN, ECWmin, ECWmax} per AC (BE, BK, VI, VO). */
struct edca_row {
    // ECWmin and ECWmax are exponents: a value of 4 stands for a contention window of 15 and 10
    // for one of 1023.
    uint8_t aifsn, ecwmin, ecwmax;
};
// The rows go from eager to restrained. The second table widens the windows so that stations
// served by triggers contend less. In the third the AIFSN is 0, which in MU EDCA tells a station
// not to contend for that AC while its timer runs.
constexpr edca_row k_tables[3][SCHED_MUEDCA_ACS] = {
    {{3, 4, 10}, {7, 4, 10}, {2, 3, 4}, {2, 2, 3}},
    {{8, 9, 10}, {15, 9, 10}, {5, 5, 7}, {5, 5, 7}},
    {{0, 9, 10}, {0, 9, 10}, {0, 5, 7}, {0, 5, 7}},
};
// The largest value the 8-bit timer field holds. Only the latency status replaces it.
constexpr uint8_t k_timer_none = 255;

/* value x 100 / count exceeds limit (never for a count of 0). */
bool share_above(uint32_t value, uint32_t count, uint32_t limit)
{
    // The percentage is cut to a whole number before the comparison: with a limit of 25, 51 of 200
    // gives 25 and does not exceed it, while 52 of 200 gives 26 and does.
    return count != 0 && (uint64_t)value * 100u / count > limit;
}

uint32_t bits64(uint64_t v) { return (uint32_t)__builtin_popcountll(v); }

bool obss_high(uint32_t obss_total)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    return c.obss_enable && obss_total > c.obss_limit;
}

// Leaves CWmax as it is; only the default path writes a whole record.
void set_cw(sched_edca_ac *r, uint16_t cwmin, uint8_t aifsn)
{
    r->cwmin = cwmin;
    r->aifsn = aifsn;
}

bool has_ap_vdev(const wal_pdev *pdev)
{
    for (auto *v = static_cast<const wal_vdev *>(pdev->vdev_list_head); v != nullptr; v = v->next)
        if (v->vdev_type == WAL_VDEV_TYPE_AP)
            return true;
    return false;
}

}  // namespace

sched_muedca_pdev *sched_muedca_get(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    return ctx != nullptr ? &ctx->muedca : nullptr;
}

/* ---- statuses ---------------------------------------------------------------------------- */

uint32_t sched_algo_muedca_trig_status(sched_muedca_pdev *m, uint32_t ac)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    ac &= 3u;
    sched_muedca_ul_stats &s = m->ul_dec[ac];
    uint32_t st = SCHED_MUEDCA_ST_NONE;
    if (s.passes > c.min_passes) {
        // Kept only when there were enough passes; after a quiet period sched_muedca_compute still
        // sees the older count.
        m->last_passes[ac] = s.passes;
        /* A pass count without users gives no share. */
        if (share_above(s.latency_sensitive, s.count, 25))
            st = SCHED_MUEDCA_ST_LATENCY;
        else if (share_above(s.collision_reduction, s.count, 50))
            st = SCHED_MUEDCA_ST_COLLISION;
        else if (share_above(s.psd_boost, s.count, 50))
            st = SCHED_MUEDCA_ST_PSD_BOOST;
    } else if (c.default_status) {
        // Applies only when there were too few passes. Enough passes with no dominant share leave
        // the status at none.
        st = SCHED_MUEDCA_ST_DEFAULT;
    }
    m->trig_status[ac] = st;
    if (c.dbg & SCHED_MUEDCA_DBG_STATUS)
        WLAN_LOG(
            SCHED_LOG_MODULE, SCHED_LOG_INFO, "MU_EDCA_DEBUG: Current OFDMA Trigger Status = %u for AC = %u", st, ac);
    memset(&s, 0, sizeof s);
    return st;
}

// Derives the second status, which is the one the MU-MIMO case uses. Few passes set it to
// collision while the check is enabled; here only disabling the check takes it back to none. The
// pair is cleared for the next period either way.
uint32_t sched_algo_muedca_bsrp_status(sched_muedca_pdev *m, uint32_t ac)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    ac &= 3u;
    if (c.sec_enable && m->bsrp_pair[ac][1] < c.sec_pass_limit)
        m->sec_status[ac] = SCHED_MUEDCA_ST_COLLISION;
    else if (!c.sec_enable && m->sec_status[ac] == SCHED_MUEDCA_ST_COLLISION)
        m->sec_status[ac] = SCHED_MUEDCA_ST_NONE;
    m->bsrp_pair[ac][0] = 0;
    m->bsrp_pair[ac][1] = 0;
    return m->sec_status[ac];
}

// Decides per AC whether uplink MU triggers are held back because too many stations are active.
// The flag is worked out afresh each time, so triggers return once the count is no longer above
// the threshold. Both rows get the same value.
void sched_muedca_ul_mu_disable(sched_muedca_pdev *m, const wal_ac_sta_stats *sta, uint32_t chains)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    // Static mode withholds no triggers, so flags left from dynamic mode are cleared here.
    if (m->static_mode) {
        memset(m->ul_mu_disable, 0, sizeof m->ul_mu_disable);
        return;
    }
    const uint32_t thr = chains <= 4 ? c.disable_thr_low : c.disable_thr_high;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        const bool off = sta[ac].num_sta > thr && (c.disable_cfg & SCHED_MUEDCA_DISABLE_EN);
        m->ul_mu_disable[0][ac] = m->ul_mu_disable[1][ac] = off ? 1u : 0u;
        if (c.disable_dbg) {
            if (off)
                WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "UL_MU_DISABLE_DBG - Disabling UL MU Triggers");
            else
                WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "UL_MU_DISABLE_DBG - Re-enabling UL MU Triggers");
        }
    }
}

void sched_algo_ul_mu_disable_check(wal_pdev *pdev)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    if (m == nullptr)
        return;
    // Zeroed beforehand, so a query that writes nothing counts as no stations and leaves triggers
    // enabled.
    wal_ac_sta_stats sta[SCHED_MUEDCA_ACS] = {};
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++)
        (void)wal_pdev_get_ac_sta_stats(pdev, ac, &sta[ac]);
    sched_muedca_ul_mu_disable(m, sta, wal_pdev_get_num_chains(pdev));
}

/* ---- the decision ------------------------------------------------------------------------ */

uint32_t sched_muedca_state(const sched_muedca_ac_in *ac0, uint32_t obss_total)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    const wal_ac_sta_stats &s = ac0->sta;
    const uint32_t h = bits64(ac0->ul_hist);
    const uint32_t t = s.trig_capable_user_count, n = s.non_trig_capable_user_count,
                   mm = s.non_ulmu_trig_capable_user_count;
    if (h < c.ul_hist_limit)
        return t > 0 && (n > 0 || obss_high(obss_total)) ? 1u : 0u;
    return t > mm && (n != 0 || mm != 0) ? 1u : 0u;
}

// Works on cur in place: it comes in with the AC's present values and leaves with the wanted ones.
// Defaults apply when tuning is off, when TCP dominates or when there is too little to gain.
// Otherwise background and voice keep their values, video follows best effort, and best effort
// itself is tuned.
void sched_muedca_ap_edca(sched_muedca_pdev *m, uint32_t ac, const sched_muedca_ac_in *in, uint32_t obss_total,
                          const sched_edca_ac *be_cur, sched_edca_ac *cur)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    ac &= 3u;
    const wal_ac_sta_stats &s = in->sta;
    const uint32_t h = bits64(in->ul_hist);
    const uint32_t t = s.trig_capable_user_count, n = s.non_trig_capable_user_count,
                   mm = s.non_ulmu_trig_capable_user_count;
    // True when more than half of the uplink PPDUs carry TCP; 51 of 100 qualifies, 50 does not. It
    // leads to the defaults in both cases.
    const bool tcp = (uint64_t)s.ul_tcp_ppdu * 2u > s.ul_ppdu;
    bool dflt;
    if (m->state == 0)
        dflt = true;
    else if (h < c.ul_hist_limit)
        dflt = tcp || (s.num_legacy_sta < c.legacy_limit && s.ulmu_ppdu < c.min_ulmu_ppdu);
    else
        dflt = tcp || s.ulmu_ppdu < c.min_ulmu_ppdu;
    if (dflt) {
        (void)sched_edca_ac_defaults(cur, ac);
        m->cnt.ap_default++;
        return;
    }
    if (ac == 1 || ac == 3) {
        m->cnt.ap_keep++;
        return;
    }
    // Video is only ever lowered towards best effort, so it does not end up with a longer AIFS or
    // a larger CWmin than best effort. This needs best effort to have been settled earlier in the
    // same pass.
    if (ac == 2) {
        if (be_cur->aifsn < cur->aifsn)
            cur->aifsn = be_cur->aifsn;
        if (be_cur->cwmin < cur->cwmin)
            cur->cwmin = be_cur->cwmin;
        m->cnt.ap_vi_follow++;
        if (h < c.ul_hist_limit)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MU_EDCA_DEBUG: AIFS for VI = %u, CWMIN = %u",
                     cur->aifsn,
                     cur->cwmin);
        else
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MU_EDCA_DEBUG: ULMU- AIFS for VI = %u, CWMIN = %u",
                     cur->aifsn,
                     cur->cwmin);
        return;
    }
    if (h < c.ul_hist_limit) {
        // Competition is what calls for smaller windows: many legacy stations, a low uplink PPDU
        // count next to stations that cannot be triggered, or high interference together with long
        // channel access latency. Without any of these, CWmin is 15. With them, 1 capable user
        // gives CWmin 7 and AIFSN 3, 5 users give 3 and 3, and 20 users give 3 and 2.
        const bool aggr = s.num_legacy_sta > c.legacy_limit || (s.ul_ppdu < c.ul_ppdu_limit && n > 0) ||
                          (obss_high(obss_total) && in->chan_lat_avg > c.chan_lat_limit);
        if (!aggr)
            set_cw(cur, 15, 3);
        else if (t == 1)
            set_cw(cur, 7, 3);
        else if (t > 12)
            set_cw(cur, 3, 2);
        else
            set_cw(cur, 3, 3);
        (aggr ? m->cnt.ap_be_aggr : m->cnt.ap_be_relaxed)++;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MU_EDCA_DEBUG: AIFS for BE = %u, CWMIN = %u, num_ax_sta: %u, num_legacy_sta: %u "
                 "obss_interfernce_total %u avg channel acc lat %u",
                 cur->aifsn,
                 cur->cwmin,
                 t,
                 s.num_legacy_sta,
                 obss_total,
                 in->chan_lat_avg);
        return;
    }
    // Users that can really take part in uplink MU-MIMO, held at 0 when the incapable count is the
    // larger. With 10 capable and 4 lacking it, 6 remain and an aggressive choice gives CWmin 3
    // and AIFSN 3.
    const uint32_t u = t > mm ? t - mm : 0u;
    const bool aggr = (s.num_legacy_sta > c.legacy_limit || s.num_non_ulmu_cap_sta > c.legacy_limit ||
                       (s.ul_ppdu < c.ul_ppdu_limit && (n != 0 || mm != 0))) &&
                      u > 0;
    if (!aggr)
        set_cw(cur, 15, 3);
    else if (u <= 3)
        set_cw(cur, 7, 3);
    else if (u <= 12)
        set_cw(cur, 3, 3);
    else
        set_cw(cur, 3, 2);
    (aggr ? m->cnt.ap_be_aggr : m->cnt.ap_be_relaxed)++;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MU_EDCA_DEBUG: ULMU- AIFS for BE = %u, CWMIN = %u, num_ax_sta: %u, num_legacy_sta: %u, "
             "num_non_ulmu_cap_sta: %u",
             cur->aifsn,
             cur->cwmin,
             t,
             s.num_legacy_sta,
             s.num_non_ulmu_cap_sta);
}

// Picks the MU EDCA record the stations of one AC should use. The table number comes from the
// trigger status in the OFDMA case and from the second status, the user mix and traffic growth in
// the MU-MIMO case. It also stores this period's PPDU counts, so it must run once per AC and
// update; a second call would compare the period with itself.
sched_mu_edca_rec sched_muedca_compute(sched_muedca_pdev *m, uint32_t ac, const sched_muedca_ac_in *in,
                                       uint32_t obss_total)
{
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    ac &= 3u;
    const wal_ac_sta_stats &s = in->sta;
    // Read before they are overwritten, as the onset test below needs the previous period's
    // counts.
    const uint32_t prev_ul = m->prev_ul_ppdu[ac], prev_tcp = m->prev_ul_tcp_ppdu[ac];
    m->prev_ul_ppdu[ac] = s.ul_ppdu;
    m->prev_ul_tcp_ppdu[ac] = s.ul_tcp_ppdu;
    const uint32_t h = bits64(in->ul_hist);
    const uint32_t t = s.trig_capable_user_count, n = s.non_trig_capable_user_count,
                   mm = s.non_ulmu_trig_capable_user_count;
    const uint32_t u = t > mm ? t - mm : 0u;
    // Kept within 1 to 255 because the count becomes the 8-bit timer: 200 and 100 users give 255
    // rather than a wrapped 44, and no users give 1.
    uint32_t users = t + n > 255 ? 255u : t + n;
    if (users == 0)
        users = 1;
    uint8_t timer = k_timer_none;
    uint32_t table;
    const uint32_t st = m->trig_status[ac];
    if (h < c.ul_hist_limit) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MU_EDCA_DEBUG: OFDMA case MU-EDCA tuning - Trigger Status = %u for AC = %u",
                 st,
                 ac);
        switch (st) {
        case SCHED_MUEDCA_ST_LATENCY: {
            timer = (uint8_t)users;
            // Light load means the users multiplied by the receive load stay below the limit and
            // interference is not high. Such a channel has room for contention, so table 1 is
            // enough.
            const bool light = (uint64_t)users * s.rx_loading_pct < c.load_limit && !obss_high(obss_total);
            if ((uint64_t)s.ul_tcp_ppdu * 2u > s.ul_ppdu || light) {
                table = 1;
            } else {
                const uint32_t dl =
                    (uint32_t)__builtin_popcount(in->dl_hist_ax) + (uint32_t)__builtin_popcount(in->dl_hist_be);
                // Traffic runs both ways when downlink OFDMA filled enough of the history and the
                // uplink trigger passes were many. Table 1 then keeps the stations' own access
                // from being held back too far.
                const bool bidi = dl > c.dl_hist_limit && m->last_passes[ac] > c.bidi_pass_limit;
                if (c.dbg & SCHED_MUEDCA_DBG_HIST)
                    WLAN_LOG(SCHED_LOG_MODULE,
                             SCHED_LOG_INFO,
                             "DL_OFDMA_HISTORY_DBG - total_dl_ofdma_txop = %u, ac= %u, ulofdma_trig_count = %u, "
                             "apply_aggressive_mu_edca_params_for_bidi_traffic = %u",
                             dl,
                             ac,
                             m->last_passes[ac],
                             bidi ? 1u : 0u);
                table = bidi || c.heavy_table1 ? 1u : 2u;
            }
            break;
        }
        // With no triggerable user, table 2. With only triggerable users, table 3, as triggers can
        // serve them all. A mix takes table 1.
        case SCHED_MUEDCA_ST_PSD_BOOST: table = t == 0 ? 2u : (n == 0 ? 3u : 1u); break;
        case SCHED_MUEDCA_ST_DEFAULT: table = 1; break;
        // Covers the none and collision statuses: a mix of triggerable and other users takes table
        // 1, a uniform set table 2.
        default: table = t > 0 && n > 0 ? 1u : 2u; break;
        }
    } else {
        const uint32_t sec = m->sec_status[ac];
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MU_EDCA_DEBUG: MU-MIMO case MU-EDCA tuning - Trigger Status = %u for AC = %u ul_ppdu = %d "
                 "ulmu_ppdu = %d",
                 sec,
                 ac,
                 s.ul_ppdu,
                 s.ulmu_ppdu);
        // Onset is a jump within one period, from below the lower mark to above the upper one, in
        // either all uplink PPDUs or the TCP ones. Growth spread over several periods does not
        // count.
        const bool onset = (prev_ul < c.onset_prev && s.ul_ppdu > c.onset_cur) ||
                           (prev_tcp < c.onset_prev && s.ul_tcp_ppdu > c.onset_cur);
        // These conditions come first, so a mixed set of users, or many MU-MIMO transmissions for
        // the number of users, gets table 1 even while traffic is just starting.
        if (sec == 1 || (u > 0 && (n != 0 || mm != 0)) || sec == 2 || (uint64_t)m->ul_mumimo * 2u > u) {
            table = 1;
        } else if (!c.onset_enable || onset) {
            table = 2;
        } else if (s.ul_ppdu > c.onset_cur &&
                   s.ulmu_ppdu < (uint32_t)(((uint64_t)s.ul_ppdu * 2u * 0xCCCCCCCDu >> 32) / 4u)) {
            // Reached when MU PPDUs are below about 40 percent of the uplink PPDUs: for 100 PPDUs
            // the product shifted down is 160, and a quarter of it is 40. Triggers then carry too
            // little of the traffic to restrain the stations further.
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MU_EDCA_DEBUG: MU-MIMO case MU-EDCA tuning based on RX and basic trigger pkts recieved ");
            table = 1;
        } else {
            table = 2;
        }
    }
    // The table number runs from 1 to 3. The counter is indexed by it directly, the table array by
    // one less.
    m->cnt.table[table]++;
    const edca_row &r = k_tables[table - 1][ac];
    const sched_mu_edca_rec out = {r.aifsn, r.ecwmin, r.ecwmax, timer};
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MU_EDCA_PARAM: dominating UL trig:%d, AC:%d ---- aifsn:%d, ecwmin:%d, ecwmax:%d, edca_timer:%d",
             m->ul_ofdma_trig_count,
             ac,
             out.aifsn,
             out.ecwmin,
             out.ecwmax,
             out.timer);
    return out;
}

// Lays the event out as words grouped by parameter, not by AC: all four AIFSNs, then ECWmin,
// ECWmax and the timers. The ECWmax of video is therefore word 12, at byte 48. The pdev id is sent
// one-based.
void sched_muedca_evt_body(uint32_t pdev_id, const sched_mu_edca_rec *rec, uint8_t *out)
{
    uint32_t w[SCHED_MUEDCA_EVT_BYTES / 4];
    w[0] = WMI_TLV_HDR(SCHED_MUEDCA_EVT_TLV, SCHED_MUEDCA_EVT_TLV_BYTES);
    w[1] = pdev_id + 1u;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        w[2 + ac] = rec[ac].aifsn;
        w[6 + ac] = rec[ac].ecwmin;
        w[10 + ac] = rec[ac].ecwmax;
        w[14 + ac] = rec[ac].timer;
    }
    // Written byte by byte, low byte first, so the layout does not depend on the processor's byte
    // order or on the alignment of out.
    for (uint32_t i = 0; i < SCHED_MUEDCA_EVT_BYTES / 4; i++)
        for (uint32_t b = 0; b < 4; b++)
            out[4 * i + b] = (uint8_t)(w[i] >> (8 * b));
}

// Clearing the reported flag forces the next report even when the values are equal; static mode
// uses this.
bool sched_muedca_report_needed(const sched_muedca_pdev *m, const sched_mu_edca_rec *rec)
{
    return !m->reported || memcmp(rec, m->last, sizeof m->last) != 0;
}

// Must run only once the event has been handed over. Called earlier, it would make a lost report
// look delivered.
void sched_muedca_report_done(sched_muedca_pdev *m, const sched_mu_edca_rec *rec)
{
    memcpy(m->last, rec, sizeof m->last);
    m->reported = 1;
}

namespace {

/* The AP EDCA record of ac programmed into the hardware queue when it
 * differs from the one programmed last. */
void ap_edca_apply(wal_pdev *pdev, sched_muedca_pdev *m, uint32_t ac, const sched_edca_ac &want)
{
    sched_edca_ac &cur = m->ap_cur[ac];
    // An invalid cache never matches, which is how restore_defaults forces a write for each AC.
    const bool same = m->ap_cur_valid && cur.cwmin == want.cwmin && cur.cwmax == want.cwmax && cur.aifsn == want.aifsn;
    if (!same) {
        /* The AC's TXOP limit, admission control and the rest of the
         * pdev's record stay as they are; only the contention values
         * change. */
        wal_wmm_params rec = {};
        if (wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev)) {
            // The lock covers just the copy. The changes go into the local record, so the shared
            // block keeps its values.
            kora_mutex_lock(&wb->lock);
            rec = wb->legacy[ac & 3u];
            kora_mutex_unlock(&wb->lock);
        }
        rec.cw_min = want.cwmin;
        rec.cw_max = want.cwmax;
        rec.aifs = want.aifsn;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MU_EDCA_DEBUG: tune_edca_parameters: applying config to ac %d, old aifs: %d, new aifs: %d, old "
                 "cwmin: %d, new cwmin: %d",
                 ac,
                 cur.aifsn,
                 want.aifsn,
                 cur.cwmin,
                 want.cwmin);
        if (update_hw_wmm_params(pdev, 0, ac, &rec) == WAL_TX_OK)
            m->cnt.ap_programmed++;
    }
    cur = want;
}

// Before the first update the defaults are taken as what is in force, so a first pass that wants
// the defaults programs nothing.
void ap_cur_seed(sched_muedca_pdev *m)
{
    if (m->ap_cur_valid)
        return;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++)
        (void)sched_edca_ac_defaults(&m->ap_cur[ac], ac);
}

void restore_defaults(wal_pdev *pdev, sched_muedca_pdev *m)
{
    // Marking the cache invalid makes ap_edca_apply write even values it believes are already set.
    // It becomes valid again only after all four ACs are done.
    m->ap_cur_valid = 0;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        sched_edca_ac d = {};
        (void)sched_edca_ac_defaults(&d, ac);
        ap_edca_apply(pdev, m, ac, d);
    }
    m->ap_cur_valid = 1;
}

// Collects what the decisions read. Each record is zeroed first, so without a scheduler pass
// record the histories are empty and the OFDMA case follows for any history limit above 0.
void gather(wal_pdev *pdev, sched_muedca_ac_in *in)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    const sched_qos_pass *ps = ctx != nullptr ? sched_algo_qos_pass(ctx) : nullptr;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        memset(&in[ac], 0, sizeof in[ac]);
        (void)wal_pdev_get_ac_sta_stats(pdev, ac, &in[ac].sta);
        if (ps != nullptr) {
            in[ac].ul_hist = ps->hist64[ac];
            in[ac].dl_hist_ax = ps->hist_ax[ac];
            in[ac].dl_hist_be = ps->hist_be[ac];
        }
        if (ctx != nullptr)
            in[ac].chan_lat_avg = ctx->chan_lat[ac].avg_chan_lat;
    }
}

// Sends the four records when they are new. Without a buffer it returns before they are noted as
// sent, so the next update tries again.
void report(wal_pdev *pdev, sched_muedca_pdev *m, const sched_mu_edca_rec *rec)
{
    if (!sched_muedca_report_needed(m, rec)) {
        m->cnt.evt_unchanged++;
        return;
    }
    WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "MU_EDCA_DEBUG: Sending WMI MESSAGE");
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MU_EDCA_DEBUG: aifsn be = %u, bk = %u, vi = %u, vo = %u",
             rec[0].aifsn,
             rec[1].aifsn,
             rec[2].aifsn,
             rec[3].aifsn);
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(SCHED_MUEDCA_EVT_BYTES);
    if (e == nullptr) {
        m->cnt.evt_no_buf++;
        return;
    }
    sched_muedca_evt_body(pdev->mac_id, rec, e->payload);
    wmi_event_send(e, WMI_MUEDCA_PARAMS_CONFIG_EVENTID, SCHED_MUEDCA_EVT_BYTES);
    m->cnt.evt_sent++;
    sched_muedca_report_done(m, rec);
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (sched_qos_pass *ps = ctx != nullptr ? sched_algo_qos_pass(ctx) : nullptr) {
        // The downlink histories start again after each event sent, so the next test for two-way
        // traffic sees only newer passes. An unchanged report leaves them to build up.
        memset(ps->hist_ax, 0, sizeof ps->hist_ax);
        memset(ps->hist_be, 0, sizeof ps->hist_be);
    }
}

}  // namespace

// Runs one update, with a payload holding a pdev pointer. The order matters: the new state is
// stored before the access point's values are worked out, best effort is applied before video
// looks at it, and the report comes when all four records are ready.
void sched_algo_dyn_mu_edca(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < sizeof(wal_pdev *))
        return;
    wal_pdev *pdev;
    // Copied out because a message payload need not be aligned for a pointer.
    memcpy(&pdev, payload, sizeof pdev);
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    if (m == nullptr)
        return;
    const sched_muedca_cfg &c = g_sched_muedca_cfg;
    ap_cur_seed(m);
    m->ap_cur_valid = 1;
    if (c.dbg & SCHED_MUEDCA_DBG_DUMP)
        for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MU_EDCA_DEBUG: ac: %d, aifs_n: %d, cw_min: %d, cw_max: %d",
                     ac,
                     m->ap_cur[ac].aifsn,
                     m->ap_cur[ac].cwmin,
                     m->ap_cur[ac].cwmax);
    // In static mode one update restores the defaults and lifts the trigger holds; later ones do
    // nothing. Clearing the reported flag makes the first dynamic update afterwards send its
    // records again.
    if (m->static_mode) {
        if (m->restore_pending) {
            restore_defaults(pdev, m);
            m->reported = 0;
            m->restore_pending = 0;
            sched_algo_ul_mu_disable_check(pdev);
        }
        return;
    }
    sched_algo_ul_mu_disable_check(pdev);
    sched_muedca_ac_in in[SCHED_MUEDCA_ACS];
    gather(pdev, in);
    const uint32_t obss = m->obss_intf[0] + m->obss_intf[1];
    // Counts the passes set in the best-effort history, at most 64; here it serves the log line in
    // sched_muedca_compute.
    m->ul_ofdma_trig_count = bits64(in[0].ul_hist);
    const uint32_t st = sched_muedca_state(&in[0], obss);
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "MU_EDCA_DEBUG: tune_edca_parameters: trig_capable_user_count: %d, non_trig_capable_user_count: %d, "
             "obss_interfernce_total : %d, non_ulmu_trig_capable_user_count: %d, rx_loading_pct: %d, curr_state: "
             "%d, new_state: %d",
             in[0].sta.trig_capable_user_count,
             in[0].sta.non_trig_capable_user_count,
             obss,
             in[0].sta.non_ulmu_trig_capable_user_count,
             in[0].sta.rx_loading_pct,
             m->state,
             st);
    m->state = (uint8_t)st;
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        // Starts from the values in force, so an AC that is to keep its settings comes out
        // unchanged and is not programmed.
        sched_edca_ac want = m->ap_cur[ac];
        sched_muedca_ap_edca(m, ac, &in[ac], obss, &m->ap_cur[0], &want);
        ap_edca_apply(pdev, m, ac, want);
    }
    sched_mu_edca_rec rec[SCHED_MUEDCA_ACS];
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MU_EDCA_DEBUG: compute_mu_edca_params: ac: %d, trig_capable_user_count: %d, "
                 "non_trig_capable_user_count: %d, num_ulmu_non_cap_ax_sta: %d, rx_loading_pct: %d, num_mumimo_txop "
                 "%d, ul_ppdu: %d, ul_tcp_ppdu: %d obss_interfernce_total %u",
                 ac,
                 in[ac].sta.trig_capable_user_count,
                 in[ac].sta.non_trig_capable_user_count,
                 in[ac].sta.non_ulmu_trig_capable_user_count,
                 in[ac].sta.rx_loading_pct,
                 0,
                 in[ac].sta.ul_ppdu,
                 in[ac].sta.ul_tcp_ppdu,
                 obss);
        rec[ac] = sched_muedca_compute(m, ac, &in[ac], obss);
    }
    report(pdev, m, rec);
}

/* ---- the timer and the message ----------------------------------------------------------- */

void sched_algo_muedca_msg_post(wal_pdev *pdev)
{
    sched_pdev_ctxt *ctx = sched_pdev_ctxt_get(pdev);
    if (ctx == nullptr)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(ctx->rt_thread_id);
    /* A full queue skips this update (counted); the next one comes a
     * period later. */
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, SCHED_MUEDCA_MSG_ID, sizeof(wal_pdev *)) : nullptr;
    if (p == nullptr) {
        ctx->muedca.cnt.msg_no_room++;
        return;
    }
    memcpy(p, &pdev, sizeof pdev);
    cmnos_thread_msg_post(t);
    ctx->muedca.cnt.msg_posted++;
}

// Counts ticks and starts an update on every update_ticks-th one: with 3, two calls return early
// and the third goes on. Without an access-point vdev the count stands still. The pdev pointer
// travels in the 32-bit timer argument, so it has to fit there.
void sched_algo_muedca_timer(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *pdev = (wal_pdev *)(uintptr_t)arg;
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    if (m == nullptr || !has_ap_vdev(pdev))
        return;
    if (++m->ticks < g_sched_muedca_cfg.update_ticks)
        return;
    m->ticks = 0;
    if (g_sched_muedca_cfg.dbg & SCHED_MUEDCA_DBG_STATUS)
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "MU_EDCA_DEBUG: Running Dynamic MU EDCA update");
    // The statuses are settled before the message goes out, because the update reads them and does
    // not compute them itself. If the message finds no room, the counters are already cleared and
    // the statuses stay until the next period.
    for (uint32_t ac = 0; ac < SCHED_MUEDCA_ACS; ac++) {
        (void)sched_algo_muedca_trig_status(m, ac);
        (void)sched_algo_muedca_bsrp_status(m, ac);
    }
    sched_algo_muedca_msg_post(pdev);
}

void sched_muedca_timer_start(wal_pdev *pdev)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    // Later calls do nothing, so a running timer is not set up twice.
    if (m == nullptr || m->timer_set)
        return;
    m->timer_set = 1;
    cmnos_timer_setfn(&m->timer, sched_algo_muedca_timer, (uint32_t)(uintptr_t)pdev);
    cmnos_timer_arm(&m->timer, (uint64_t)g_sched_muedca_cfg.period_ms * 1000u, 1);
}

// Switches between dynamic tuning (1) and static defaults (0); other values are ignored. Only
// flags change here. The hardware gets its defaults back in the next update, which keeps the
// programming in sched_algo_dyn_mu_edca.
void sched_algo_muedca_mode_set(wal_pdev *pdev, uint32_t value)
{
    sched_muedca_pdev *m = sched_muedca_get(pdev);
    if (m == nullptr)
        return;
    if (value == 1) {
        m->static_mode = 0;
    } else if (value == 0) {
        m->static_mode = 1;
        m->restore_pending = 1;
    }
}
