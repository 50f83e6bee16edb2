/*
 * Uplink rate and transmit-power-control update, and the manual uplink
 * OFDMA trigger events.  See sched_algo_ul_tpc.h.
 *
 * Locking rule: none.  The update runs on "WLAN_SCHED0" only (the ring's
 * one reader); the event handlers on "WLAN RT0" touch no scheduler state
 * beyond their counters.
 */
#include "sched/sched_algo_ul_tpc.h"

#include <cstring>

#include "hostif/wmi/wmi_evt_senders.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul_tpc.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_soc.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

// The values are positional and follow the field order of sched_ul_tpc_cfg, where the upper
// MU-MIMO bound comes before the lower one. Reordering the struct without this line would silently
// swap settings.
const sched_ul_tpc_cfg k_cfg_default = {1000, -1000, 0, SCHED_UL_TPC_PKTLOG_BIT, 1, 0};
// Written from two threads without a lock. The ring path and the event handlers each increment
// counters of their own, so no counter has two writers outside sched_ul_tpc_reset.
sched_ul_tpc_stats g_st;
sched_ul_tpc_peer g_peer[SCHED_UL_TPC_MAX_STA];

/* Chain adjustment by chains 1..8, and the combining increment by RSSI
 * difference 0..9 dB. */
constexpr int16_t k_chain_adjust_100x[8] = {0, 301, 477, 602, 699, 778, 845, 903};
// Indexed by the difference in whole dB: two equal chains double the power, hence 3 dB at index 0,
// and from a difference of 10 dB the weaker chain adds nothing.
constexpr uint8_t k_combine_incr[10] = {3, 3, 2, 2, 1, 1, 1, 1, 1, 1};

/* Rate-control mode bits of the uplink completion's rate code, the flag
 * of a completion without tries. */
constexpr uint32_t k_rc_mode_bits[2] = {0x400u, 0x500u};
constexpr uint32_t k_rc_flag_none_tried = 0x40000u;
/* Highest rate class whose airtime is charged. */
constexpr uint32_t k_airtime_rate_class_max = 4;

// Stores the low 16 bits in little-endian order. A negative value cast to uint32_t keeps its two's
// complement form: -150 is stored as 6A FF.
void put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
// Reads byte by byte, so p needs no alignment. The top byte is widened to uint32_t first because
// shifting it as an int could reach the sign bit.
uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The mean with seven parts of the old value, rounded toward zero. */
int16_t avg8(int32_t old, int32_t sample) { return (int16_t)((7 * old + sample) / 8); }

// The skip flag is tested first and overrules everything below it. Without the done state, kinds 0
// and 4 still pass, and kind 7 passes only when the two flag bits from bit 21 hold 1.
bool accepted(const wal_rx_ul_report *r)
{
    if (r->flags & UL_REPORT_F_SKIP)
        return false;
    if ((r->flags & UL_REPORT_F_BASIC_MASK) == UL_TRIG_F_RX_DONE)
        return true;
    if (r->trig_kind == 0 || r->trig_kind == 4)
        return true;
    return r->trig_kind == 7 && ((r->flags >> 21) & 3u) == 1u;
}

/* The user's WAL peer when it exists and is not being deleted. */
wal_peer *user_peer(const wal_rx_ul_report_user &u)
{
    // The low half of word0 is the peer id, and id 0 means the user has no peer, so no lookup is
    // made for it. The result may also be null when the queue peer has no WAL peer; callers have
    // to test it.
    const uint16_t id = (uint16_t)(u.word0 & 0xFFFFu);
    const qcache_peer *q = id != 0 ? _wal_get_qcache_peer(id) : nullptr;
    if (q == nullptr || (q->qpeer_flags & 0x201u))
        return nullptr;
    return q->peer;
}

// Runs after user_update has changed the averages, so the record shows them with this report
// already included. Each of the 28 bytes is written, the unused ones as 0, so nothing left over in
// the buffer reaches the log.
void pktlog_record(wal_pdev *pdev, const wal_rx_ul_report *r, const wal_rx_ul_report_user &u, const wal_peer *peer,
                   bool mu, int32_t rssi, int32_t adj, int32_t inst, uint32_t mcs, uint32_t nss)
{
    if (!(g_sched_ul_tpc_cfg.pktlog_mask & SCHED_UL_TPC_PKTLOG_BIT))
        return;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, SCHED_UL_TPC_PKTLOG_TYPE, SCHED_UL_TPC_PKTLOG_BYTES) == 0 || data == nullptr)
        return;
    auto *p = static_cast<uint8_t *>(data);
    const bool valid = !(u.flags & UL_REPORT_U_RSSI_INVALID);
    // The dereference relies on user_update having already obtained a record for this same peer; a
    // caller that has not done so must test for null.
    const sched_ul_tpc_peer &t = *sched_ul_tpc_peer_get(peer);
    put32(p, r->ppdu_word & 0xFFFFFFu);
    put16(p + 4, u.aid);
    // An unusable RSSI is logged as 0, and byte 26 tells that case from a measured 0.
    put16(p + 6, valid ? (uint32_t)rssi : 0u);
    put16(p + 8, (uint32_t)adj);
    put16(p + 10, 0);
    put16(p + 12, (uint32_t)inst);
    put16(p + 14, (uint32_t)(mu ? t.ulmumimo_rssi_ref_100x : t.rssi_ref_100x));
    put16(p + 16, (uint32_t)(mu ? t.target_ulmumimo_rssi_error_100x : t.target_rssi_error_100x));
    // The two cases differ in kind: MU-MIMO logs the running average, OFDMA this report's own
    // value in hundredths, such as -6000 for -60 dBm.
    put16(p + 18, (uint32_t)(mu ? t.ulmumimo_fd_rssi_100x : 100 * rssi));
    p[20] = (uint8_t)u.target_rssi;
    p[21] = (uint8_t)((u.tried_word >> 10) & 0x1Fu);
    p[22] = (uint8_t)((r->flags >> UL_REPORT_F_TYPE_SHIFT) & 7u);
    p[23] = (uint8_t)mcs;
    p[24] = (uint8_t)nss;
    p[25] = (uint8_t)((u.tried_word >> 15) & 1u);
    p[26] = valid ? 1u : 0u;
    p[27] = 0;
    wal_soc_pkt_info_post_ext(&data,
                              SCHED_UL_TPC_PKTLOG_TYPE,
                              SCHED_UL_TPC_PKTLOG_BYTES,
                              0,
                              SCHED_UL_TPC_PKTLOG_SUBTYPE,
                              pdev != nullptr ? pdev->mac_id : 0u);
    g_st.pktlog_records++;
}

/* The user's uplink completion to the pdev's rate-control completion
 * operation: one series at the rate the station answered with. */
void rate_update(wal_pdev *pdev, const wal_rx_ul_report *r, const wal_rx_ul_report_user &u, uint32_t idx)
{
    if (!(u.word0 & UL_REPORT_U_TID_PRESENT))
        return;
    // Both counts are nine bits wide (0 to 511). The low bits of tried_word hold the MPDUs that
    // arrived, not the total, so the tries are the sum of both counts.
    const uint32_t ok = u.tried_word & 0x1FFu, failed = u.mpdu_failed & 0x1FFu;
    const uint32_t tried = ok + failed;
    const uint32_t mode = r->rc_mode != 0 ? 1u : 0u;
    // The MCS goes to bits 0-3 and the stream field to bits 5-7, with the mode bits above. MCS 9
    // with stream field 1 in mode 0 gives 0x009 | 0x020 | 0x400 = 0x429.
    const uint32_t rate = (u.rate_word & 0xFu) | ((u.rate_word >> 4) & 7u) << 5 | k_rc_mode_bits[mode];
    rc_txcomp_info info;
    // Only some members are set below, and the series is filled even when n_series is 0, so the
    // rest must start from zero.
    memset(&info, 0, sizeof(info));
    /* Uplink OFDMA answers update the OFDMA mode, MU-MIMO answers the
     * MU-MIMO mode. */
    info.tx_mode = 2u + mode;
    info.time_ms = (uint32_t)cmnos_time_ms();
    /* A completion without tries carries no series: nothing to learn. */
    info.n_series = tried != 0 ? 1u : 0u;
    /* The RU the Trigger gave the user picks rate control's per-RU record
     * (sizes 1..15; the 26-tone RU has none). */
    const uint32_t ru = (u.rate_word >> 18) & 0x7Fu;
    info.ru_size = (uint8_t)(ru <= 15 ? ru : 0u);
    info.uplink = 1;
    const uint32_t status_flags = tried == 0 ? k_rc_flag_none_tried : 0u;
    rc_txcomp_series &s = info.series[0];
    s.rate_code = (uint16_t)rate;
    s.bw_word = ((u.rate_word >> 7) & 7u) << 21;
    s.nFrames = (uint16_t)tried;
    s.nBad = (uint16_t)failed;
    // One delivered MPDU is enough for an acknowledgement: 32 tried with 31 failed gives 1, 32
    // with 32 failed gives 0, and so does a user with no tries.
    s.ack = failed < tried ? 1u : 0u;
    WLAN_LOG(SCHED_LOG_MODULE,
             SCHED_LOG_INFO,
             "UL Rate update, sta_resp_cnt: %d, ptx_rc %x, mpdu_tried %x, mpdu_failed %x, aid %x, num_user %x, usr idx "
             "%x, rc_mode %d, rx_done %d\n",
             r->sta_resp_cnt,
             rate,
             tried,
             failed,
             u.aid,
             r->num_users,
             idx,
             mode,
             (r->flags & UL_TRIG_F_RX_DONE) ? 1u : 0u);
    // The counters are updated before the operation is looked up, so they advance even when the
    // pdev has no rate-control completion operation.
    g_st.rate_updates++;
    g_st.last_rate_code = rate;
    g_st.last_tried = tried;
    g_st.last_failed = failed;
    g_st.last_flags = status_flags;
    if (pdev == nullptr || pdev->rc_ops.txcomp_update == nullptr)
        return;
    // The operation takes the queue peer rather than the WAL peer, so the id is looked up again.
    // user_peer has already checked that id earlier in the same user_update call.
    const qcache_peer *q = _wal_get_qcache_peer((uint16_t)(u.word0 & 0xFFFFu));
    pdev->rc_ops.txcomp_update(pdev, const_cast<qcache_peer *>(q), &info);
}

/* A user that answered: a lone user's rate feeds the station's UL SU
 * average, a user among several stamps its last UL OFDMA trigger. */
void ul_rates_keep(sched_ul_tpc_peer &t, const wal_rx_ul_report *r, const wal_rx_ul_report_user &u, uint32_t mcs,
                   uint32_t nss)
{
    // The low nine bits count delivered MPDUs. A user that delivered none leaves both the average
    // and the time stamps alone.
    if ((u.tried_word & 0x1FFu) == 0)
        return;
    uint32_t now = (uint32_t)cmnos_time_ms();
    // A stamp of 0 means never, so a clock reading of exactly 0 is stored as 1.
    now = now != 0 ? now : 1u;
    if (r->num_users > 1) {
        t.ul_ofdma_trig_ms = now;
        return;
    }
    const uint32_t bw = (u.rate_word >> 7) & 7u;
    // Bandwidth codes 5 to 7 take the index 0xFFFF instead of a lookup in the rate tables.
    const uint16_t rix = bw < 5 ? rt_code_to_index(wal_rc_make(WAL_RATE_PREAMBLE_HE, nss, mcs), bw) : (uint16_t)0xFFFFu;
    const uint32_t kbps = rix <= WAL_RATE_LAST_RIX ? wal_rate_get_kbps_by_gi(rix, 0) : 0u;
    // A rate without a table entry must not pull the average down, and must not refresh its update
    // time either.
    if (kbps == 0)
        return;
    // The first sample is taken whole, so the average does not have to climb from 0. Later ones
    // weigh one eighth: 80000 with a sample of 160000 gives (560000 + 160000) / 8 = 90000 kbit/s.
    t.ul_su_kbps = t.ul_su_kbps == 0 ? kbps : (uint32_t)(((uint64_t)7 * t.ul_su_kbps + kbps) / 8);
    t.ul_su_update_ms = now;
}

// Updates one user in a fixed order: RSSI, power reference, target error, then the packet log,
// rate control and uplink rates. The error and reference steps both need the combined RSSI, and
// the log needs the updated averages. The caller keeps idx below UL_REPORT_USERS.
void user_update(wal_pdev *pdev, const wal_rx_ul_report *r, uint32_t idx, int32_t adj)
{
    const wal_rx_ul_report_user &u = r->users[idx];
    wal_peer *peer = user_peer(u);
    sched_ul_tpc_peer *tp = sched_ul_tpc_peer_get(peer);
    // One test covers a missing peer, a peer being deleted and an id past the table, because
    // sched_ul_tpc_peer_get passes a null peer through as null. Such a user gets no rate update
    // either.
    if (tp == nullptr) {
        g_st.users_skipped++;
        return;
    }
    g_st.users_updated++;
    sched_ul_tpc_peer &t = *tp;
    const bool mu = ((r->flags >> UL_REPORT_F_TYPE_SHIFT) & 7u) != 0;
    const uint32_t mcs = u.rate_word & 0xFu, nss = (u.rate_word >> 4) & 7u;
    const int32_t headroom = (int32_t)((u.tried_word >> 10) & 0x1Fu);
    const bool min_pwr = (u.tried_word >> 15) & 1u;
    int32_t rssi = 0;
    if (!(u.flags & UL_REPORT_U_RSSI_INVALID))
        rssi = sched_algo_ul_rssi_combine(u.chain_rssi, nss);
    if (mu)
        t.ulmumimo_fd_rssi_100x = avg8(t.ulmumimo_fd_rssi_100x, 100 * rssi);
    /* The report carries no bandwidth: the backoff is read on the 20 MHz
     * row, and a backoff the tables do not hold adds nothing. */
    const uint32_t backoff = wal_rx_ul_tpc_calc(pdev, 0, mcs);
    // The cast to int16_t restores the sign of a negative backoff returned in an unsigned word.
    const int32_t delta = backoff == WAL_UL_TPC_NAN ? 0 : (int16_t)backoff;
    // Estimates the level at full station power, with the MCS backoff added: -60 dBm, 10 dB of
    // headroom and a backoff of 200 give 200 + 100 * (-60 + 10) = -4800.
    const int32_t inst = delta + 100 * (rssi + headroom);
    if (mu)
        t.ulmumimo_rssi_ref_100x = (int16_t)((inst + 7 * t.ulmumimo_rssi_ref_100x) / 8);
    else
        t.rssi_ref_100x = (int16_t)((inst + 7 * t.rssi_ref_100x) / 8);
    // Positive means the station arrived louder than asked. With -60 dBm, two chains (301) and a
    // target of -65 dBm the error is -6000 - 301 + 6500 = 199, about 2 dB too strong.
    const int32_t err = 100 * rssi - adj - 100 * (int32_t)u.target_rssi;
    // Both bounds are exclusive: an error of exactly 6400 or -6400 is dropped.
    bool counts = err > -SCHED_UL_TPC_ERR_LIMIT && err < SCHED_UL_TPC_ERR_LIMIT;
    /* A station at its minimum power cannot go lower, one without headroom
     * cannot go higher: their errors in that direction are not its own. */
    if (min_pwr && err > 0 && headroom != 0)
        counts = false;
    if (!min_pwr && headroom == 0 && err < 0)
        counts = false;
    if (counts && !mu)
        t.target_rssi_error_100x = avg8(t.target_rssi_error_100x, err);
    else if (counts && err > g_sched_ul_tpc_cfg.mumimo_err_lo && err < g_sched_ul_tpc_cfg.mumimo_err_hi)
        t.target_ulmumimo_rssi_error_100x = avg8(t.target_ulmumimo_rssi_error_100x, err);
    if (g_sched_ul_tpc_cfg.ul_tpc_log) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "UL_TPC_DBG: AID: %d, min_tx_power: %d, power_headroom: %d, target_rssi: %d, fd_rssi: %d",
                 u.aid,
                 min_pwr ? 1u : 0u,
                 headroom,
                 (int32_t)u.target_rssi,
                 rssi);
        WLAN_LOG(
            SCHED_LOG_MODULE,
            SCHED_LOG_INFO,
            "UL_TPC_DBG: AID: %d, mcs: %d, nss %d delta_p_mcs_100x: %d, chain_adjust_100x: %d, rssi_ref_inst_100x: "
            "%d, ",
            u.aid,
            mcs,
            nss,
            delta,
            adj,
            inst);
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "UL_TPC_DBG:rssi_ref_100x: %d, ulmumimo_rssi_ref_100x %d target_rssi_error_100x:%d "
                 "target_ulmumimo_rssi_error_100x:%d  ulmumimo_fd_rssi_100x %d",
                 (int32_t)t.rssi_ref_100x,
                 (int32_t)t.ulmumimo_rssi_ref_100x,
                 (int32_t)t.target_rssi_error_100x,
                 (int32_t)t.target_ulmumimo_rssi_error_100x,
                 (int32_t)t.ulmumimo_fd_rssi_100x);
    }
    pktlog_record(pdev, r, u, peer, mu, rssi, adj, inst, mcs, nss);
    rate_update(pdev, r, u, idx);
    ul_rates_keep(t, r, u, mcs, nss);
}

// Needs both this module's switch and the completion module's. The caller has clamped n to the
// report's array. Each counted user is charged the full duration of the PPDU, not a share of it.
void airtime_update(const wal_rx_ul_report *r, uint32_t n)
{
    if (!g_sched_ul_tpc_cfg.airtime_on || !g_sched_compl_cfg.airtime_on)
        return;
    for (uint32_t i = 0; i < n; i++) {
        const wal_rx_ul_report_user &u = r->users[i];
        if (u.airtime_kind != UL_REPORT_AIRTIME_COUNTED || !(u.word0 & UL_REPORT_U_TID_PRESENT))
            continue;
        wal_peer *peer = user_peer(u);
        if (peer == nullptr)
            continue;
        // Values 5 to 7 of this three-bit field are counted and traced, and cost only this user
        // its charge; the loop goes on with the others.
        if (((u.rate_word >> 7) & 7u) > k_airtime_rate_class_max) {
            g_st.airtime_class_errors++;
            cmnos_error_trace_record();
            continue;
        }
        sched_atf_peer_airtime_update(peer, r->dur_us);
        g_st.airtime_updates++;
    }
}

}  // namespace

sched_ul_tpc_cfg g_sched_ul_tpc_cfg = k_cfg_default;

sched_ul_tpc_cfg *sched_ul_tpc_cfg_get(void) { return &g_sched_ul_tpc_cfg; }
sched_ul_tpc_stats *sched_ul_tpc_stats_get(void) { return &g_st; }
// Takes no lock, so it must not run while the ring is being drained or an event handler is active.
// Clearing the table also clears the owners, so each station starts a new record at its next
// report.
void sched_ul_tpc_reset(void)
{
    g_sched_ul_tpc_cfg = k_cfg_default;
    memset(&g_st, 0, sizeof(g_st));
    memset(g_peer, 0, sizeof(g_peer));
}

sched_ul_tpc_peer *sched_ul_tpc_peer_get(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= SCHED_UL_TPC_MAX_STA)
        return nullptr;
    sched_ul_tpc_peer *t = &g_peer[peer->sw_peer_id];
    // Ids are reused. The owner check keeps a new peer from inheriting the averages of the one
    // that held the id before, and also starts a record on first use, when the owner is still
    // null. The pointer returned leads into the static table, so its contents may later restart
    // for another peer.
    if (t->owner != peer) {
        *t = sched_ul_tpc_peer{};
        t->owner = peer;
    }
    return t;
}

// Works in whole dB, one chain at a time. For -60, -60 and -63 dBm with extra 2, the equal pair
// gives -57, then a difference of 6 adds 1, giving -56. The second loop bound keeps a large extra
// inside the chain array.
int32_t sched_algo_ul_rssi_combine(const int8_t *chains, uint32_t extra)
{
    int32_t v = chains[0];
    for (uint32_t c = 1; c <= extra && c < UL_REPORT_CHAINS; c++) {
        const int32_t x = chains[c];
        const int32_t diff = v > x ? v - x : x - v;
        const int32_t hi = v > x ? v : x;
        v = hi + (diff < 10 ? k_combine_incr[diff] : 0);
    }
    return v;
}

// The table holds 100 * 10 * log10(chains), so two chains give 301. A count of 0, as from a null
// pdev, or one above 8 gives no adjustment.
int32_t sched_algo_ul_chain_adjust_100x(uint32_t chains)
{
    return chains >= 1 && chains <= 8 ? k_chain_adjust_100x[chains - 1] : 0;
}

// Handles one trigger response from start to end: the users first, then the type counter and the
// airtime, and last the descriptor. The receive chains are the same for all users, so the
// adjustment is computed once.
void sched_algo_ul_report_process(wal_pdev *pdev, const wal_rx_ul_report *r)
{
    g_st.reports++;
    // num_users comes from the report, so it is clamped before it bounds any index into users.
    const uint32_t n = r->num_users < UL_REPORT_USERS ? r->num_users : UL_REPORT_USERS;
    if (accepted(r)) {
        const uint32_t mask = pdev != nullptr ? pdev->rx_chainmask : 0u;
        const int32_t adj = sched_algo_ul_chain_adjust_100x((uint32_t)__builtin_popcount(mask));
        for (uint32_t i = 0; i < n; i++)
            user_update(pdev, r, i, adj);
        if (((r->flags >> UL_REPORT_F_TYPE_SHIFT) & 7u) == 0)
            g_st.type_cnt[r->rc_mode != 0 ? 1 : 0][r->cnt_idx < SCHED_UL_TPC_CNT_SLOTS ? r->cnt_idx : 0]++;
        airtime_update(r, n);
    } else {
        g_st.rejected++;
    }
    // Outside the branch on purpose: a rejected report still owns a descriptor, which would be
    // lost if only accepted reports released it.
    wal_rx_ul_trig_release(pdev, r->desc);
    g_st.descs_freed++;
}

// Reads until the ring is empty and passes trigger responses to sched_algo_ul_report_process.
// Other kinds are only counted, and no descriptor is released for them.
uint32_t sched_algo_ul_rate_tpc_update(wal_pdev *pdev)
{
    ring_if *ring = wal_rx_ul_rate_pwr_ring(pdev);
    if (ring == nullptr)
        return 0;
    uint32_t n = 0;
    while (const void *e = ring_if_get_next(ring)) {
        // Counts each element before looking at its kind, because skipped elements must be handed
        // back to the ring as well.
        n++;
        const auto *r = static_cast<const wal_rx_ul_report *>(e);
        if (r->kind != UL_REPORT_TRIG_RESP) {
            g_st.other_kinds++;
            continue;
        }
        sched_algo_ul_report_process(pdev, r);
    }
    // The reports are read in place, so the ring is advanced once, after the last of them has been
    // processed. Advancing earlier could let the writer reuse an element still being read.
    if (n != 0)
        ring_if_advance(ring, n, 0);
    return 0;
}

/* ---- the manual trigger events ------------------------------------------------------------- */

namespace {

/* Offsets of the receive path's message 188 payload. */
constexpr uint32_t k_ui_answered = 16, k_ui_mac = 32, k_ui_mcs = 56, k_ui_nss = 72, k_ui_gi = 88, k_ui_rssi = 104;
constexpr uint32_t k_ui_count = 168, k_ui_cols = 4, k_ui_chains = 4;

// Writes only the four-byte header and returns where the payload starts; the caller must fill the
// len bytes itself.
uint8_t *tlv(uint8_t *p, uint32_t tag, uint32_t len)
{
    put32(p, WMI_TLV_HDR(tag, len));
    return p + 4;
}

// Spreads the six address bytes over two words; the last two bytes stay 0.
void mac_wmi(uint8_t *p, const uint8_t *mac)
{
    memset(p, 0, 8);
    memcpy(p, mac, 4);
    memcpy(p + 4, mac + 4, 2);
}

// The body is copied because it lives on the caller's stack. Without a buffer the event is dropped
// and counted, not retried.
void send(const uint8_t *body, uint32_t len, uint32_t event_id)
{
    /* A general-class buffer carries its own payload. */
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(len);
    if (e == nullptr || e->payload == nullptr) {
        g_st.events_no_buf++;
        return;
    }
    memcpy(e->payload, body, len);
    wmi_event_send(e, event_id, len);
}

}  // namespace

// The minimum of 31 bytes covers the highest index read: four addresses fill bytes 3 to 26 and the
// single fields end at byte 30. Two addresses give a body of 4 + 24 + 4 + 16 = 48 bytes, and a
// count of 0 still gives one with an empty array.
uint32_t sched_algo_manual_ul_fb_body(const uint8_t *m, uint32_t len, uint8_t *out)
{
    if (m == nullptr || len < SCHED_MANUAL_FB_PAYLOAD_MIN)
        return 0;
    /* The count is the sender's byte: no more than the four addresses the
     * payload holds. */
    const uint32_t n = m[2] < SCHED_MANUAL_FB_MACS ? m[2] : SCHED_MANUAL_FB_MACS;
    uint8_t *p = tlv(out, SCHED_MANUAL_FB_TLV, SCHED_MANUAL_FB_TLV_BYTES);
    // Payload offsets in the order the event wants them, which is not ascending. Each byte is
    // widened to a 32-bit word.
    static constexpr uint8_t k_words[6] = {0, 1, 27, 30, 28, 29};
    for (uint32_t i = 0; i < 6; i++)
        put32(p + 4 * i, m[k_words[i]]);
    p = tlv(p + SCHED_MANUAL_FB_TLV_BYTES, WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8 * n);
    for (uint32_t i = 0; i < n; i++)
        mac_wmi(p + 8 * i, m + 3 + 6 * i);
    return (uint32_t)(p + 8 * n - out);
}

uint32_t sched_algo_manual_ul_ui_body(const uint8_t *m, uint32_t len, uint8_t *out)
{
    // Byte 168, the count, is the last one read; the RSSI words end just before it at 104 + 4 * 16
    // = 168. A length of exactly 168 is therefore refused.
    if (m == nullptr || len <= k_ui_count)
        return 0;
    uint8_t *p = tlv(out, SCHED_MANUAL_UI_TLV, SCHED_MANUAL_UI_TLV_BYTES);
    memcpy(p, m, SCHED_MANUAL_UI_TLV_BYTES);
    p += SCHED_MANUAL_UI_TLV_BYTES;
    // Leaves room for the array header, which is written at the end because the number of peers is
    // known only after the loop.
    uint8_t *arr = p;
    p += 4;
    /* The payload keeps a peer in the column of its PPDU user: the columns
     * that name a peer, no more than the count says. */
    const uint32_t want = m[k_ui_count];
    uint32_t n = 0;
    for (uint32_t col = 0; col < k_ui_cols && n < want; col++) {
        uint8_t mac[6];
        // Addresses are stored by byte, then by column: column 2 has its six bytes at offsets 34,
        // 38, 42, 46, 50 and 54.
        for (uint32_t k = 0; k < 6; k++)
            mac[k] = m[k_ui_mac + 4 * k + col];
        // An empty column does not use up the count, so peers in later columns are still found.
        if ((mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0)
            continue;
        uint8_t *e = tlv(p, SCHED_MANUAL_UI_PEER_TLV, SCHED_MANUAL_UI_PEER_TLV_BYTES);
        // Only the first 28 of the 44 bytes are filled below. The rest has to be cleared because
        // the handler's buffer is an uninitialised stack array.
        memset(e, 0, SCHED_MANUAL_UI_PEER_TLV_BYTES);
        mac_wmi(e, mac);
        // Bit 0 is the answer flag, bits 1-5 the MCS, bits 6-9 the stream field plus one and bits
        // 10-13 the GI field. Answered, MCS 11, stream field 1 and GI 2 give 1 + 22 + 128 + 2048 =
        // 0x897.
        const uint32_t w = (get32(m + k_ui_answered + 4 * col) & 1u) | (get32(m + k_ui_mcs + 4 * col) & 0x1Fu) << 1 |
                           ((get32(m + k_ui_nss + 4 * col) + 1u) & 0xFu) << 6 |
                           (get32(m + k_ui_gi + 4 * col) & 0xFu) << 10;
        put32(e + 8, w);
        for (uint32_t c = 0; c < k_ui_chains; c++)
            put32(e + 12 + 4 * c, get32(m + k_ui_rssi + 16 * c + 4 * col));
        p = e + SCHED_MANUAL_UI_PEER_TLV_BYTES;
        n++;
    }
    // The length counts the peers' own headers but not this one: two peers give 2 * 48 = 96.
    put32(arr, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, (uint32_t)(p - arr - 4)));
    return (uint32_t)(p - out);
}

void sched_algo_manual_ul_trig_feedback_evt(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    uint8_t body[SCHED_MANUAL_FB_EVT_MAX];
    const uint32_t n = sched_algo_manual_ul_fb_body(static_cast<const uint8_t *>(payload), len, body);
    if (n == 0) {
        g_st.events_refused++;
        return;
    }
    // Counted once the body is built, so an event that send then drops for lack of a buffer
    // appears in both this counter and events_no_buf.
    g_st.feedback_events++;
    send(body, n, WMI_MANUAL_UL_OFDMA_TRIG_FEEDBACK_EVENTID);
    if (g_sched_ul_tpc_cfg.manual_trig_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ULOFDMA_MANUAL_TRIG WMI_MANUAL_UL_OFDMA_TRIG_FEEDBACK_EVENT sent for num peers = %d",
                 (n - 8u - SCHED_MANUAL_FB_TLV_BYTES - 4u) / 8u);
}

void sched_algo_manual_ul_trig_rx_userinfo_evt(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    uint8_t body[SCHED_MANUAL_UI_EVT_MAX];
    const uint32_t n = sched_algo_manual_ul_ui_body(static_cast<const uint8_t *>(payload), len, body);
    // A length of 0 can only mean a refused payload: an accepted one without any named peer still
    // gives the 24 bytes of the fixed part and the empty array, and is sent.
    if (n == 0) {
        g_st.events_refused++;
        return;
    }
    g_st.userinfo_events++;
    send(body, n, WMI_MANUAL_UL_OFDMA_TRIG_RX_PEER_USERINFO_EVENTID);
    if (g_sched_ul_tpc_cfg.manual_trig_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ULOFDMA_MANUAL_TRIG WMI_MANUAL_UL_OFDMA_TRIG_RX_PEER_USERINFO_EVENTID sent for num peers = %d",
                 (n - 8u - SCHED_MANUAL_UI_TLV_BYTES - 4u) / (4u + SCHED_MANUAL_UI_PEER_TLV_BYTES));
}
