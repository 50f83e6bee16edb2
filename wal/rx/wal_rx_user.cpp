/*
 * Per-user updates of a received PPDU.  See wal_rx_user.h.
 */
#include "wal/wal_rx_user.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_atf.h"
#include "wal/wal_ast.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_ul_fdrssi.h"
#include "wal/wal_rx_ul_stats.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"

// Books a received PPDU's effects one user at a time, then closes the PPDU's uplink side.
// wal_rx_ppdu_user_apply classifies the user's frame, charges airtime, raises peer events, updates
// RSSI and counts MPDUs; its helpers write to g_pdev, one counter block per pdev.
// wal_rx_uplink_ppdu_complete then reports the users that answered a manual trigger and moves the
// trigger descriptors on to completion. Within the per-user pass the order of steps matters,
// because later steps use the address status, the AC and the trigger descriptor found by earlier
// ones.
#define RXU_LOG_MODULE 0x49
#define RXU_LOG_INFO 3

// One unit is about 100 us, so 200 units are roughly 20 ms of uplink airtime.
uint32_t g_wal_rx_ul_unit_limit = 200;
uint64_t g_wal_rx_phyerr_dbg_mask[WAL_RX_FC_CLASSES];
// The switches and the tracking flag are shared by the pdevs, while the last sequence number and
// the run of changes are kept per pdev; whichever pdev reaches the third change clears the common
// flag.
wal_rx_mpdu_track_cfg g_wal_rx_mpdu_track;

namespace {

// Indexed by mac_id; wal_rx_user_pdev_stats_get does the range check, so reach the blocks through
// it.
wal_rx_user_pdev_stats g_pdev[WAL_SOC_MAX_PDEVS];

/* TID to AC (BE 0, BK 1, VI 2, VO 3). */
const uint8_t k_tid_ac[8] = {0, 1, 1, 0, 2, 2, 3, 3};

// Bits 2-3 of the frame control give the type: 0 management, 4 control, 8 data. Without a valid
// frame control none of these three tests holds, so the user counts as no kind of frame.
bool is_mgmt(const wal_rx_ppdu_user *u) { return (u->valid & WAL_RX_UV_FC) && (u->fc_field & 0x0Cu) == 0; }
bool is_ctrl(const wal_rx_ppdu_user *u) { return (u->valid & WAL_RX_UV_FC) && (u->fc_field & 0x0Cu) == 4; }
bool is_data(const wal_rx_ppdu_user *u)
{
    // Subtypes without payload are not data here: null (0x48) and QoS null (0xC8) both give 0x40
    // under the 0x70 mask, while QoS data (0x88) gives 0 and passes.
    return (u->valid & WAL_RX_UV_FC) && (u->fc_field & 0x0Cu) == 8 && (u->fc_field & 0x70u) != 0x40;
}

uint32_t tid_of(const wal_rx_ppdu_user *u) { return (u->valid & WAL_RX_UV_QOS) ? u->qos_control_field & 0xFu : 0u; }
// TIDs 8-15 lie outside the eight-entry table, so bit 3 sends them to AC 0 before the lookup; TID
// 6 reads entry 6 and gives AC 3.
uint32_t ac_of_tid(uint32_t tid) { return (tid & 8u) ? 0u : k_tid_ac[tid]; }

void put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }

/* 0 an entry that is valid, 1 one being removed, 7 none. */
uint32_t ast_status(const wal_rx_ppdu_user *u)
{
    // 0xFFFF means no peer id and is answered before the lookup.
    if (u->sw_peer_id == 0xFFFFu)
        return 7;
    const qcache_peer *q = _wal_get_qcache_peer(u->sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return 7;
    return (q->qpeer_flags & QPEER_F_DELETING) ? 1u : 0u;
}

/* The user's share of a multi-user trigger's RU (1.0 when the scheduler
 * leaves it unset). */
float ul_user_ru_share(wal_tx_selfgen_desc *d, uint32_t user)
{
    (void)d, (void)user;
    return 1.0f;
}

void data_event(wal_peer *peer, const wal_rx_ppdu_status *rec, const wal_rx_ppdu_user *u, uint32_t ast)
{
    // The zero fill matters: bytes that get no value below (9 and 17-19) go out as 0.
    alignas(8) uint8_t e[WAL_RX_PEER_EVT_DATA_BYTES] = {};
    const uint64_t id = WAL_RX_PEER_EVT_DATA;
    memcpy(e, &id, 8);
    // With valid 0x13 and status 0 this gives 3 | 8 = 0x0B. Status 1 (being removed) and 7 (none)
    // both have bit 0 set, so both give 0x1B and a listener can't tell them apart.
    e[WAL_RX_PEER_EVT_DATA_FLAGS] = (uint8_t)((u->valid & 7u) | ((u->valid >> 4) & 1u) << 3 | (ast & 1u) << 4);
    put16(e + WAL_RX_PEER_EVT_DATA_FC, u->fc_field);
    put16(e + WAL_RX_PEER_EVT_DATA_SEQ, u->seq_ctrl);
    put16(e + WAL_RX_PEER_EVT_DATA_QOS, u->qos_control_field);
    e[WAL_RX_PEER_EVT_DATA_FW] = u->fw_field;
    put32(e + WAL_RX_PEER_EVT_DATA_HT, u->ht_control_field);
    put32(e + WAL_RX_PEER_EVT_DATA_TIME, (uint32_t)rec->ppdu_timestamp);
    put32(e + WAL_RX_PEER_EVT_DATA_DUR, rec->ppdu_dur_us);
    wal_peer_notify_event(peer, e, WAL_RX_PEER_EVT_DATA);
}

void trig_event(wal_peer *peer, const wal_rx_ppdu_status *rec, const wal_rx_ppdu_user *u)
{
    alignas(8) uint8_t e[WAL_RX_PEER_EVT_TRIG_BYTES] = {};
    const uint64_t id = WAL_RX_PEER_EVT_TRIG;
    memcpy(e, &id, 8);
    put16(e + 8, u->resp_info);
    // Without a valid HT control from a null frame, bytes 10-15 stay 0.
    if (u->valid & WAL_RX_UV_HT_NULL) {
        put16(e + 10, u->qos_control_field);
        put32(e + 12, u->ht_control_null_field);
    }
    put32(e + 16, (uint32_t)rec->ppdu_timestamp);
    wal_peer_notify_event(peer, e, WAL_RX_PEER_EVT_TRIG);
}

/* The frame class of a user's debug mask: data, management, control;
 * WAL_RX_FC_CLASSES for none. */
uint32_t fc_class(const wal_rx_ppdu_user *u)
{
    if (!(u->valid & WAL_RX_UV_FC))
        return WAL_RX_FC_CLASSES;
    switch (u->fc_field & 0x0Cu) {
    case 0: return WAL_RX_FC_MGMT;
    case 4: return WAL_RX_FC_CTRL;
    case 8: return WAL_RX_FC_DATA;
    // Type 3 (0x0C) has no mask of its own; callers must compare the result with WAL_RX_FC_CLASSES
    // before they index with it.
    default: return WAL_RX_FC_CLASSES;
    }
}

void phy_err_log(wal_pdev *pdev, const wal_rx_ppdu_status *rec, const wal_rx_ppdu_user *u, bool data,
                 const wal_rx_user_pdev_stats *ps)
{
    if (rec->phy_err_code == WAL_RX_PHY_ERR_NONE)
        return;
    const bool beacon = (u->valid & WAL_RX_UV_FC) && (u->fc_field & 0xFCu) == 0x80u;
    const uint32_t cls = fc_class(u);
    // The class test comes first because WAL_RX_FC_CLASSES would index past the mask array, and
    // the & 63 keeps the shift inside the 64-bit mask.
    const bool masked = cls < WAL_RX_FC_CLASSES && (g_wal_rx_phyerr_dbg_mask[cls] >> (rec->phy_err_code & 63u)) & 1u;
    if (!beacon && !masked)
        return;
    // 0xFFFF in the log means that no error count applies: the frame is not data, or counting is
    // off.
    const uint32_t cnt = data && !ps->err_cnt_off ? ps->rx_err_cnt : 0xFFFFu;
    WLAN_LOG(RXU_LOG_MODULE,
             RXU_LOG_INFO,
             "RX PhyErr: dev=%d, pkt_type=%x, err=%x, rx_err_cnt=%x",
             pdev->mac_id,
             (u->valid & WAL_RX_UV_FC) ? u->fc_field & 0xFCu : 0u,
             rec->phy_err_code,
             cnt);
}

/* The vdev's average RSSI moves an eighth towards the PPDU's (arithmetic
 * shifts, kept in 8 bits). */
void vdev_rssi_fold(wal_rx_user_pdev_stats *ps, const wal_vdev *vdev, int8_t rssi)
{
    if (vdev == nullptr || vdev->vdev_id >= WAL_RX_USER_VDEVS)
        return;
    int8_t &avg = ps->vdev_avg_rssi[vdev->vdev_id];
    // From an average of -40, a reading of -64 gives -40 + (-8) - (-5) = -43. The average starts
    // at 0 after a reset, so the first few values are still far from the real level.
    avg = (int8_t)(avg + (rssi >> 3) - (avg >> 3));
}

/* Path A's uplink airtime of a data frame. */
void ul_airtime(wal_rx_user_pdev_stats *ps, wal_peer *peer, const wal_rx_ppdu_status *rec, wal_tx_selfgen_desc *d,
                uint32_t user, uint32_t ac)
{
    uint32_t dur = rec->ppdu_dur_us + 80u;
    // The share only matters when a trigger served more than one user; a single user or an
    // untriggered frame keeps the full duration.
    if (d != nullptr && d->num_users > 1)
        dur = (uint32_t)((float)dur * ul_user_ru_share(d, user));
    const uint32_t units = wal_rx_ul_airtime_units(dur);
    uint32_t *w = &peer->sched_pmlo_est[ac];
    uint32_t old = __atomic_load_n(w, __ATOMIC_RELAXED), nw;
    // Only the low 16 bits are the unit sum. The loop keeps the upper half as it finds it, stops
    // the sum at 0xFFFF instead of letting it carry over, and recomputes from the fresh value when
    // another writer got in between.
    do {
        const uint32_t have = old & 0xFFFFu;
        const uint32_t sum = have + units > 0xFFFFu ? 0xFFFFu : have + units;
        nw = (old & 0xFFFF0000u) | sum;
    } while (!__atomic_compare_exchange_n(w, &old, nw, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    // After a successful exchange old still holds the value that was replaced, so this compares
    // the sums just before and just after this frame.
    const uint32_t had = old & 0xFFFFu;
    // Counts the crossing, not each frame above the limit: 1420 us + 80 = 1500 us is 15 units, so
    // a sum going from 195 to 210 counts once and the next frame does not.
    if (had <= g_wal_rx_ul_unit_limit && (nw & 0xFFFFu) > g_wal_rx_ul_unit_limit)
        ps->n_effective_ul_ac[ac]++;
    ps->overall_dur_ac_ul[ac] += dur;
    ps->ul_overhead_ac[ac] += 106u;
}

}  // namespace

wal_rx_user_pdev_stats *wal_rx_user_pdev_stats_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_pdev[pdev->mac_id];
}

// Clears the counters, RSSI averages and last sequence numbers of the pdevs together. It also
// zeroes err_cnt_off, which turns receive error counting on; the limit, debug masks and tracking
// settings stay.
void wal_rx_user_reset(void) { memset(g_pdev, 0, sizeof(g_pdev)); }

void wal_rx_mpdu_id_track(wal_pdev *pdev, uint16_t seq_ctrl)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    if (ps == nullptr)
        return;
    const uint16_t seq = (uint16_t)(seq_ctrl >> 4);
    const bool changed = seq != ps->last_seq;
    // Stored before the switches are looked at, so the comparison is already up to date when
    // tracking is turned on.
    ps->last_seq = seq;
    wal_rx_mpdu_track_cfg &c = g_wal_rx_mpdu_track;
    if (!c.option || !c.enable)
        return;
    if (!changed) {
        ps->seq_changes = 0;
        return;
    }
    // Sequence numbers 5, 6, 7, 8 after a last value of 5 give changes 1, 2, 3, and the flag is
    // cleared at 8; one repeated number in between starts the run again.
    if (++ps->seq_changes >= 3) {
        ps->seq_changes = 0;
        c.tracking = 0;
    }
}

uint32_t wal_rx_ul_airtime_units(uint32_t d)
{
    if (d <= 99)
        return 1;
    // The remainder must exceed 50 to round up: 150 us is 1 unit, 151 us is 2. Durations below 100
    // us, even 0, were already answered with 1.
    return d / 100 + (d % 100 > 50 ? 1u : 0u);
}

void wal_rx_ppdu_user_apply(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    if (ps == nullptr || rec == nullptr || user >= WAL_RX_STATUS_USERS)
        return;
    wal_rx_ppdu_user *u = &rec->users[user];

    wal_peer *peer = rec->peers[user];
    // A missing peer gets 7 without a lookup, so from here on a status of 0 also means that peer
    // is not null.
    const uint32_t ast = peer != nullptr ? ast_status(u) : 7u;
    const bool data = is_data(u);
    /* Ranging: the location information of a ranging peer's PPDU goes to
     * its entry in the ranging context. */
    const uint32_t loc_valid = rec->phy_flags & 1u;
    if (loc_valid || rec->ranging_ndp) {
        WLAN_LOG(RXU_LOG_MODULE,
                 RXU_LOG_INFO,
                 "rx_process_recv_status: 11AZ: loc_inf_valid:%d, is_ranging_ndp:%d, peer:%p, "
                 "peer->keyid0_ast_index:%d, pdev:%p",
                 loc_valid,
                 (uint32_t)rec->ranging_ndp,
                 (uint32_t)(uintptr_t)peer,
                 (uint32_t)u->sw_peer_id,
                 (uint32_t)(uintptr_t)pdev);
        if (loc_valid && peer != nullptr) {
            // The first word of the location information is copied out bytewise and handed over
            // separately, next to the whole block.
            uint32_t w0;
            memcpy(&w0, rec->loc_info, 4);
            uint8_t mac[6] = {};
            (void)wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac);
            wal_rx_loc_info_copy(w0, wal_rtt_find_peer_entry(pdev, mac, 0), rec->phy_flags, rec->loc_info, rec->t461);
        }
    }
    if (u->valid & WAL_RX_UV_FC)
        ps->last_fc = (uint8_t)(u->fc_field & 0xFCu);
    /* Airtime. */
    if (rec->ppdu_dur_us > 64000)
        rec->ppdu_dur_us = 0;
    // Airtime that belongs to no AC. Data from a valid peer is charged to its AC later in
    // ul_airtime; a null frame from a valid peer goes to neither sum, only to airtime_us.
    if (is_mgmt(u) || is_ctrl(u) || ast != 0)
        ps->overall_non_ac_dur_ul += rec->ppdu_dur_us;
    // The 64000 us limit was written back into the record, so the zeroed duration is also what the
    // data event, the airtime charge and later users of this PPDU see.
    ps->airtime_us += rec->ppdu_dur_us;
    const uint32_t tid = tid_of(u);
    const uint32_t ac = ac_of_tid(tid);
    wal_tx_selfgen_desc *d = nullptr;
    if (peer != nullptr) {
        if (data)
            data_event(peer, rec, u, ast), ps->peer_events[0]++;
        wal_rx_mpdu_id_track(pdev, rec->users[0].seq_ctrl);
    }
    /* QoS control. */
    if (u->valid & WAL_RX_UV_QOS) {
        ps->qos_ctrl[user] = u->qos_control_field;
        ps->qos_ctrl_cnt++;
        // Only data is charged to the station's TID; the last argument of the charge is 1 for
        // reception kind 4 and 0 for the others.
        if (data && peer != nullptr) {
            wal_tid *t = wal_peer_get_tid(peer, tid);
            if (t != nullptr)
                sched_atf_airtime_charge(pdev, t, ac, rec->ppdu_dur_us, rec->reception_kind == 4 ? 1u : 0u);
        }
    }
    if (peer != nullptr) {
        wal_rx_ul_peer_stats_update(pdev, rec, user);
        wal_rx_mu_edca_traffic_stats(pdev, peer, rec, user, u, data ? 1u : 0u, ast);
    }
    // Has to precede the trigger event and ul_airtime, which both depend on whether a descriptor
    // was found.
    d = wal_rx_ul_trig_desc_check(pdev, rec, user);
    if (peer != nullptr && d != nullptr && (u->valid & WAL_RX_UV_TRIG_RESP)) {
        const bool no_qos = !(u->valid & WAL_RX_UV_QOS);
        // A response without a QoS control and with both TID bitmaps empty raises no event, as it
        // says nothing about any TID.
        if (!(no_qos && u->qos_data_tid_bitmap == 0 && u->qos_data_tid_eosp_bitmap == 0))
            trig_event(peer, rec, u), ps->peer_events[1]++;
    }
    // The AC under which the pair counters below book this frame; data from a station without a
    // valid address entry moves it to 0.
    uint32_t pair_ac = ac;
    /* RSSI and uplink airtime. */
    if (data && ast == 0) {
        wal_peer_rx_rssi_update(pdev, peer, rec->rssi, 1, 0);
        if (peer != nullptr) {
            const uint32_t ok = wal_rx_user_mpdu_ok(u);
            if (ok != 0)
                ps->ac_mpdus[ac] += ok;
            ul_airtime(ps, peer, rec, d, user, ac);
            if (u->valid & WAL_RX_UV_HT) {
                ps->ht_ctrl[user] = u->ht_control_field;
                ps->ht_ctrl_cnt++;
            }
            // Limits the vdev average to the first users of a PPDU and to peers that live on this
            // pdev, since the average is kept in this pdev's block.
            if (rec->users_done <= 1 && peer->pdev == pdev)
                vdev_rssi_fold(ps, peer->vdev, rec->rssi);
        }
    } else {
        // In firmware mode 1 even a peer without a valid entry gets the update, with the fourth
        // argument 0 to set it apart from valid data; in other modes the reading is only
        // remembered in last_rssi.
        if (platform_get_fw_mode() == 1 || ast == 0)
            wal_peer_rx_rssi_update(pdev, peer, rec->rssi, 0, 0);
        else
            ps->last_rssi = rec->rssi;
        // Data reaches this branch only with a non-zero address status, so these MPDUs come from
        // stations that have no valid entry.
        if (data && peer != nullptr && peer->vdev != nullptr) {
            ps->ac0_other_mpdus += wal_rx_user_mpdu_ok(u);
            pair_ac = 0;
        }
    }
    /* The frame's MPDUs and MSDUs by how the MAC took them (flag word B):
     * bit 0 alone, or one of bits 2-4 without bit 0. */
    if (peer != nullptr && peer->vdev != nullptr) {
        const uint32_t b0 = u->flags_b & 1u, b24 = u->flags_b & 0x1Cu;
        const uint32_t msdus = (uint32_t)u->msdu_cnt[0] + u->msdu_cnt[1] + u->msdu_cnt[2] + u->msdu_cnt[3];
        // Flag word 0x01 selects row 0, 0x04 selects row 1; 0x05 and 0x00 fit neither and are not
        // counted.
        const uint32_t pair = b0 && !b24 ? 0u : !b0 && b24 ? 1u : 2u;
        if (pair < 2) {
            ps->ac_pair_mpdus[pair][pair_ac] += wal_rx_user_mpdu_ok(u);
            ps->ac_pair_msdus[pair][pair_ac] += msdus;
        }
    }
    /* Soc counters, for every user. */
    ps->mpdu_ok += wal_rx_user_mpdu_ok(u);
    ps->mpdu_fail += wal_rx_user_mpdu_fail(u);
    ps->msdus += (uint32_t)u->msdu_cnt[0] + u->msdu_cnt[1] + u->msdu_cnt[2] + u->msdu_cnt[3];
    /* The receive error count of data frames. */
    if (data && !ps->err_cnt_off) {
        // Measures a run of errors: a PHY error adds 1, a PPDU with no good MPDU adds its failed
        // ones, and a single good MPDU sets the count back to 0.
        if (rec->phy_err_code != WAL_RX_PHY_ERR_NONE)
            ps->rx_err_cnt++;
        else if (wal_rx_user_mpdu_ok(u) == 0)
            ps->rx_err_cnt += wal_rx_user_mpdu_fail(u);
        else
            ps->rx_err_cnt = 0;
    }
    // Comes last so that the logged count already includes this PPDU.
    phy_err_log(pdev, rec, u, data, ps);
}

namespace {

/* A user's RSSI on receive chain c: the uplink power report's value for
 * the user where the PPDU carried one, else the PPDU's RSSI on that chain
 * (its primary 20 MHz); 0 for a chain without a reading. */
int8_t user_chain_rssi(const wal_rx_ppdu_status *rec, uint32_t user, uint32_t c)
{
    if (c >= 4)
        return 0;
    // A final_ value of 0 means no report for this chain, so the PPDU's own reading is used
    // instead.
    if (user < WAL_RX_PPDU_USERS && rec->power.final_[user][c] != 0)
        return (int8_t)rec->power.final_[user][c];
    if (!rec->rssi_seen)
        return 0;
    const int8_t v = (int8_t)(rec->chain_rssi[c] & 0xFFu);
    // -128 (byte 0x80) marks a chain without a reading and is reported as 0.
    return v == -128 ? (int8_t)0 : v;
}

/* The users that answered a manual uplink OFDMA trigger, as message 188. */
void manual_ul_report(wal_pdev *pdev, wal_rx_ppdu_status *rec)
{
    // User i keeps slot i in each per-user array, so skipped users leave zeros and the slots in
    // use need not be the first ones. The arrays start at bytes 16, 32, 56, 72, 88 and 104, and
    // the count is at 168.
    uint8_t m[WAL_RX_MANUAL_UL_LEN] = {};
    uint32_t count = 0;
    const wal_peer *prev = nullptr;
    // Also indexes the descriptor's params below, so a bandwidth out of range falls back to 0.
    const uint32_t bw = rec->bw < WAL_SELFGEN_BWS ? rec->bw : 0u;
    /* The message has places for four users. */
    for (uint32_t i = 0; i < WAL_RX_PPDU_USERS; i++) {
        if (!(rec->user_mask & (1u << i)))
            continue;
        wal_tx_selfgen_desc *d = wal_rx_ul_trig_desc_get(pdev, rec, i);
        // Keeps only descriptors with bit 22 set and bits 7-10 clear.
        if (d == nullptr || (d->trig_word & 0x400780u) != 0x400000u)
            continue;
        wal_peer *peer = rec->peers[i];
        // Skips a peer equal to the one reported just before, so a station in neighbouring slots
        // is reported once.
        if (peer == nullptr || peer == prev)
            continue;
        prev = peer;
        const wal_rx_ppdu_user *u = &rec->users[i];
        // The words up to byte 15 belong to the whole message: each reported user writes them
        // again and the last one stands.
        put32(m + 0, peer->vdev != nullptr ? peer->vdev->vdev_id : 0u);
        put32(m + 4, (uint32_t)(int32_t)rec->rssi);
        put32(m + 8, 2);
        put32(m + 12, bw);
        const bool only_null = (u->valid & (WAL_RX_UV_QOS | WAL_RX_UV_HT_NULL)) == WAL_RX_UV_HT_NULL;
        // 0 means that the user sent only a null frame and no MPDU failed; anything else gives 1.
        put32(m + 16 + 4 * i, only_null && wal_rx_user_mpdu_fail(u) == 0 ? 0u : 1u);
        uint8_t mac[6] = {};
        (void)wal_peer_get_mac_addr_dbg(peer, mac);
        for (uint32_t k = 0; k < 6; k++)
            m[32 + 4 * k + i] = mac[k];
        /* The rate the station answered at (MCS, streams - 1), as the MAC
         * received its part of the trigger-based PPDU. */
        const uint32_t rate = u->rate;
        put32(m + 56 + 4 * i, rate & 0xFu);
        put32(m + 72 + 4 * i, (rate >> 4) & 7u);
        put32(m + 88 + 4 * i, (d->params[bw].flags >> 4) & 3u);
        for (uint32_t c = 0; c < 4; c++)
            put32(m + 104 + 16 * c + 4 * i, (uint32_t)(int32_t)user_chain_rssi(rec, i, c));
        count++;
    }
    if (count == 0)
        return;
    m[168] = (uint8_t)count;
    /* Stations drive this report: a full queue on the scheduler thread
     * drops it (counted), never stops the image. */
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_rx_manual_ul_thread(pdev));
    // A thread that is not found takes the same path as a full queue, so it is counted as a
    // dropped report too.
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_RX_MANUAL_UL_MSG_ID, WAL_RX_MANUAL_UL_LEN) : nullptr;
    if (p == nullptr) {
        if (wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev))
            ps->manual_ul_dropped++;
        return;
    }
    memcpy(p, m, sizeof(m));
    cmnos_thread_msg_post(t);
}

}  // namespace

uint32_t wal_rx_manual_ul_thread(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->owner != nullptr ? pdev->owner->thread_id : (uint32_t)WLAN_THREAD_ID_RT0;
}

void wal_rx_uplink_ppdu_complete(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed)
{
    if (pdev == nullptr)
        return;
    /* The baseband's reports of the responses complete their descriptors
     * first (a pass already running on this pdev is not entered again). */
    if (wal_rx_ul_fdrssi_mode(pdev))
        wal_rx_ul_fdrssi_process(pdev);
    auto *rel = static_cast<wal_tx_selfgen_desc *>(relayed);
    wal_tx_selfgen_desc *rx_done = nullptr;
    if (rec != nullptr) {
        manual_ul_report(pdev, rec);
        // Takes the descriptor of the first present user that has one; it stands for the whole
        // record in the completion below.
        for (uint32_t i = 0; i < WAL_RX_STATUS_USERS && rx_done == nullptr; i++)
            if (rec->user_mask & (1u << i))
                rx_done = wal_rx_ul_trig_desc_get(pdev, rec, i);
    }
    /* The trigger completion: newly posted descriptors join the pending
     * list, the record's descriptor has its responses, and the pending
     * triggers complete in order. */
    if (rx_done != nullptr || rel != nullptr)
        wal_rx_ul_trig_ring_handler(pdev);
    if (rx_done != nullptr)
        wal_rx_ul_trig_mark(pdev, rx_done, UL_TRIG_F_RX_DONE);
    if (rel != nullptr)
        wal_rx_ul_trig_mark(pdev, rel, UL_TRIG_F_IPC_DONE);
    // Runs even when nothing was answered, so triggers already pending are still looked at.
    wal_rx_ul_trig_status_process(pdev, rx_done, rel);
}
