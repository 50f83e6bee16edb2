/*
 * The broadcast TID-to-link map at beacon time (see wlan_bcast_t2lm.h).
 */
#include "wlan/beacon/wlan_bcast_t2lm.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_up.h"

#define T2LM_LOG_MODULE 6u
#define T2LM_LOG_INFO 3u

/* The host's event kinds. */
#define T2LM_EVT_ADVERTISED 0u
#define T2LM_EVT_IN_EFFECT 1u
#define T2LM_EVT_EXPIRED 2u
#define T2LM_TU_US 1024u

namespace {

// Indexed by vdev id. load clears and refills a vdev's set whenever it takes a new host map, so
// nothing of the previous map's records carries over.
wlan_bcast_t2lm_set g_sets[WLAN_VDEV_TBL_SLOTS];

// The result is used as a shift count, so an id below 0 or above 31 becomes 31 and the shifts stay
// defined on 32-bit words.
uint32_t own_link_id(const wlan_vdev *vdev)
{
    const int32_t l = mlomgr_vdev_logical_link_id(vdev);
    return l >= 0 && l < 32 ? (uint32_t)l : 31u;
}

bool removes_own(const wlan_vdev *vdev, const wlan_bcast_t2lm_rec &r)
{
    return (r.removed >> own_link_id(vdev) & 1u) != 0;
}

/* The links a record maps any TID to (every link for a default map). */
uint32_t rec_links(const wlan_bcast_t2lm_rec &r)
{
    if (r.control & WLAN_T2LM_CTRL_DEFAULT)
        return 0xFu;
    // Only TIDs with their presence bit set contribute. With presence 0x03, link_map[0] = 0x1 and
    // link_map[1] = 0x4, the result is 0x5; bits above link 3 are masked off.
    uint32_t m = 0;
    for (uint32_t t = 0; t < 8; t++)
        if (r.presence >> t & 1u)
            m |= r.link_map[t];
    return m & 0xFu;
}

// An unset beacon interval counts as 100 TU. A step of 0 would keep the expected duration from
// ever running down.
uint32_t bcn_intval_tu(const wlan_vdev *vdev)
{
    const uint32_t b = wlan_vdev_get_beacon_interval(vdev);
    return b != 0 ? b : 100u;
}

/* The host's map, when the manager holds one the beacon has not taken. */
void load(wlan_vdev *vdev, wlan_bcast_t2lm_set &s)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr || !(info->map_present & MLOMGR_T2LM_F_PRESENT))
        return;
    const uint32_t n = info->t2lm_count <= WLAN_T2LM_MAX_RECS ? info->t2lm_count : WLAN_T2LM_MAX_RECS;
    // Clearing the set also clears mst_updated, which is what makes wlan_bcast_t2lm_process_mst
    // convert the new switch times.
    memset(&s, 0, sizeof(s));
    for (uint32_t i = 0; i < n; i++) {
        const mlomgr_t2lm_elem &e = info->t2lm[i];
        wlan_bcast_t2lm_rec &r = s.rec[i];
        r.control = (uint8_t)e.control;
        // The host packs both fields into one word: 0x0308 gives control 0x08 (a switch time is
        // present) and presence 0x03 (TIDs 0 and 1).
        r.presence = (uint8_t)(e.control >> 8);
        r.switch_time = e.switch_time;
        r.exp_dur = e.exp_dur;
        for (uint32_t t = 0; t < 8; t++)
            r.link_map[t] = e.ieee_map[t];
        r.removed = info->t2lm_disabled;
        r.state_change = WLAN_T2LM_SC_ADVERTISED;
    }
    s.count = n;
    s.events = 1;
    // Trading PRESENT for APPLIED makes the load happen once per host map. If PRESENT stayed set,
    // each beacon would reload the map and restart its switch time.
    info->map_present = (info->map_present & ~MLOMGR_T2LM_F_PRESENT) | MLOMGR_T2LM_F_APPLIED;
}

wlan_bcast_t2lm_set *set_of(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS || !wlan_vdev_is_mlo(vdev))
        return nullptr;
    return &g_sets[vdev->vdev_id];
}

void pause_queues(wlan_vdev *vdev, wlan_bcast_t2lm_set &s, bool pause)
{
    // Comparing with the recorded state makes repeated calls harmless: the WAL sees one pause and
    // one unpause per change, never two of the same in a row.
    if (vdev->wal_vdev_ptr == nullptr || (s.paused != 0) == pause)
        return;
    if (pause)
        (void)wal_vdev_tx_pause(vdev->wal_vdev_ptr, WLAN_T2LM_PAUSE_MODULE, nullptr, 0);
    else
        (void)wal_vdev_tx_unpause(vdev->wal_vdev_ptr, WLAN_T2LM_PAUSE_MODULE, nullptr);
    s.paused = pause ? 1u : 0u;
}

}  // namespace

uint32_t wlan_bcast_t2lm_process_mst(wlan_vdev *vdev)
{
    wlan_bcast_t2lm_set *s = set_of(vdev);
    if (s == nullptr)
        return 0;
    load(vdev, *s);
    if (s->count == 0)
        return 0;
    /* Switch times are kept on the BSS's TSF. */
    const uint64_t now = wal_vdev_get_bss_tsf64(vdev->wal_vdev_ptr);
    const uint32_t link = own_link_id(vdev);
    for (uint32_t i = 0; i < s->count; i++) {
        wlan_bcast_t2lm_rec &r = s->rec[i];
        if (r.mst_updated)
            continue;
        // The host's value is relative to this beacon, so it is converted once and then compared
        // as an absolute time. 300 TU becomes now + 307200 µs.
        r.mst_us = now + (uint64_t)r.switch_time * T2LM_TU_US;
        r.active = 1;
        r.mst_updated = 1;
        WLAN_LOG(T2LM_LOG_MODULE,
                 T2LM_LOG_INFO,
                 "T2LM_DBG: wlan_bcast_t2lm_process_mst MST updated. link_id:%d indx:%d MST:%u",
                 link,
                 i,
                 (uint32_t)r.mst_us);
    }
    wlan_bcast_t2lm_rec &r = s->rec[0];
    if (!(r.control & WLAN_T2LM_CTRL_MST))
        return 0;
    const uint64_t intval_us = (uint64_t)bcn_intval_tu(vdev) * T2LM_TU_US;
    // The first comparison keeps the unsigned subtraction from wrapping once the time has passed.
    // At 100 TU per beacon, a switch 102400 µs away still waits, while one 102399 µs away counts
    // as reached.
    if (r.mst_us > now && r.mst_us - now >= intval_us)
        return 0;
    // With the bit cleared, later beacons return early above, so the switch is marked reached
    // once. The duration countdown also waits for this bit to go.
    r.control = (uint8_t)(r.control & ~WLAN_T2LM_CTRL_MST);
    r.state_change |= WLAN_T2LM_SC_MST_REACHED;
    /* The expected duration counts from the next beacon. */
    s->once_skip = 1;
    if (!removes_own(vdev, r)) {
        WLAN_LOG(T2LM_LOG_MODULE, T2LM_LOG_INFO, "<f_d> RNR link stats 1");
        return 0;
    }
    WLAN_LOG(T2LM_LOG_MODULE,
             T2LM_LOG_INFO,
             "T2LM_DBG: wlan_bcast_t2lm_process_mst MST expired.link_id=0x%d stop_beacn:%d",
             link,
             1u);
    return 1u << link;
}

uint32_t wlan_get_bcast_tid_to_link_map_exp_dur_exp(wlan_vdev *vdev)
{
    wlan_bcast_t2lm_set *s = set_of(vdev);
    if (s == nullptr || s->count == 0)
        return 0;
    // wlan_bcast_t2lm_process_mst sets this flag on the beacon that reaches the switch time, so it
    // has to run first. The flag is used up here and the countdown starts one beacon later.
    if (s->once_skip) {
        s->once_skip = 0;
        return 0;
    }
    wlan_bcast_t2lm_rec &r = s->rec[0];
    const uint32_t link = own_link_id(vdev);
    if (r.control & WLAN_T2LM_CTRL_MST) {
        WLAN_LOG(T2LM_LOG_MODULE,
                 T2LM_LOG_INFO,
                 "T2LM_DBG: wlan_get_bcast_tid_to_link_map_exp_dur_exp src_hw_link_id:%d MST present",
                 mlomgr_get_hw_link_id(vdev->mac_id));
        return 0;
    }
    if (!(r.control & WLAN_T2LM_CTRL_EXP_DUR))
        return 0;
    const uint32_t step = bcn_intval_tu(vdev);
    // The subtraction stops at 0 instead of wrapping. With 250 TU left and a 100 TU interval, the
    // value goes 150, 50, 0, and the map expires on the third counted beacon.
    r.exp_dur = r.exp_dur > step ? r.exp_dur - step : 0u;
    if (r.exp_dur == 0) {
        // Without the duration bit, later calls return before the countdown, so expiry is recorded
        // once. The 0 returned here lets the link beacon again.
        r.control = (uint8_t)(r.control & ~WLAN_T2LM_CTRL_EXP_DUR);
        r.state_change |= WLAN_T2LM_SC_EXPIRED;
        return 0;
    }
    return removes_own(vdev, r) ? 1u << link : 0u;
}

void wlan_t2lm_post_process(wlan_vdev *vdev)
{
    wlan_bcast_t2lm_set *s = set_of(vdev);
    if (s == nullptr)
        return;
    const uint32_t link = own_link_id(vdev);
    for (uint32_t i = 0; i < s->count; i++) {
        wlan_bcast_t2lm_rec &r = s->rec[i];
        if (!r.active || r.state_change == 0)
            continue;
        const uint32_t sc = r.state_change;
        WLAN_LOG(
            T2LM_LOG_MODULE, T2LM_LOG_INFO, "T2LM_DBG: post processing link_id:%d state_change_bitmap:0x%x", link, sc);
        // The bits are copied and cleared before they are acted on, so each state change is
        // handled after one beacon only. Several bits may be set together and are then handled in
        // the order advertised, reached, expired.
        r.state_change = 0;
        if (sc & WLAN_T2LM_SC_ADVERTISED)
            resmgr_mlomgr_send_t2lm_event(vdev->vdev_id, T2LM_EVT_ADVERTISED, (uint32_t)r.mst_us);
        if (sc & WLAN_T2LM_SC_MST_REACHED) {
            if (s->events)
                resmgr_mlomgr_send_t2lm_event(vdev->vdev_id, T2LM_EVT_IN_EFFECT, (uint32_t)r.mst_us);
            wal_mlo_vdev_update_peer_tid_link_map(vdev->wal_vdev_ptr, rec_links(r));
            if (removes_own(vdev, r)) {
                pause_queues(vdev, *s, true);
                WLAN_LOG(T2LM_LOG_MODULE, T2LM_LOG_INFO, "T2LM_DBG: TIDs pasused link_id:%d", link);
            } else {
                pause_queues(vdev, *s, false);
                WLAN_LOG(T2LM_LOG_MODULE, T2LM_LOG_INFO, "T2LM_DBG: TIDs unpaused link_id:%d", link);
            }
        }
        if (sc & WLAN_T2LM_SC_EXPIRED) {
            if (s->events)
                resmgr_mlomgr_send_t2lm_event(vdev->vdev_id, T2LM_EVT_EXPIRED, (uint32_t)r.mst_us);
            // load sets this again when the next host map arrives.
            s->events = 0;
            wal_mlo_vdev_update_peer_tid_link_map(vdev->wal_vdev_ptr, 0);
            if (removes_own(vdev, r))
                pause_queues(vdev, *s, false);
            /* The next record takes the expired one's place. */
            if (i == 0 && s->count > 1) {
                // Record 1 moves down with its state bits and its converted switch time, so it is
                // not converted a second time.
                s->rec[0] = s->rec[1];
                memset(&s->rec[1], 0, sizeof(s->rec[1]));
                s->count = 1;
                WLAN_LOG(T2LM_LOG_MODULE,
                         T2LM_LOG_INFO,
                         "T2LM_DBG: wlan_get_bcast_tid_to_link_map_exp_dur_exp bcast T2LM index 0 updated");
                // i is 0 here and wraps to the largest value; the loop's increment brings it back
                // to 0. The continue matters too, because r now refers to the promoted record and
                // the memset below would erase it.
                i--; /* the promoted record's own bits */
                continue;
            }
            memset(&r, 0, sizeof(r));
            // The count shrinks only when the cleared record was the last one, so records in use
            // stay contiguous from index 0.
            if (i + 1 == s->count)
                s->count = i;
            if (s->count == 0)
                if (mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev))
                    info->map_present &= ~MLOMGR_T2LM_F_APPLIED;
        }
    }
}

wlan_bcast_t2lm_set *wlan_bcast_t2lm_get(const wlan_vdev *vdev)
{
    // Unlike set_of, this does not require a multi-link vdev, so a set with a count of 0 can be
    // returned.
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_sets[vdev->vdev_id] : nullptr;
}

void wlan_bcast_t2lm_reset(void) { memset(g_sets, 0, sizeof(g_sets)); }
