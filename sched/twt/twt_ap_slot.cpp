/*
 * The MAC's TWT slot plan: the beacon interval of the reference AP vdev
 * cut into equal slots, each marked free or occupied by the SPs of the
 * MAC's individual sessions.  The TWT scheduling policy reads the current
 * and the next slot on its timer (ap_twt_slot_desc).
 *
 * The plan is built when a reference vdev with a beacon interval exists
 * and freed before each rebuild; slots come from the soc's slot pool.  A
 * plan of more than 350 slots is not made (control flag bit 5).  Times
 * are µs of the reference vdev's TSF; the plan's reference moves forward
 * by whole beacon intervals as time passes.  Everything runs on the
 * pdev's scheduler thread.
 *
 * Beside the plan each MAC runs its enable machine, on the WLAN
 * state-machine framework: disabled (initial) and enabled.  Enabling lets
 * requests in and builds the plan; entering disabled tears down every
 * individual agreement of the MAC and frees the plan.  While enabled the
 * machine counts the MAC's TWT peers (from those present when it is
 * entered); channel-busy samples and repeated enables are absorbed.  No event leads to a slotted state.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/sm.h"
#include "sched/twt_ap.h"
#include "sched/twt_ap_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"

#define SLOT_TU_US 1024u
#define SLOT_POOL_PRIO 9u

void ap_smartwt_slot_plan_free(twt_ap_pdev *tpd)
{
    if (tpd == nullptr)
        return;
    twt_slot *s = tpd->slot_head;
    while (s != nullptr) {
        twt_slot *next = s->next;
        pool_mgr_free(tpd->pools->slot, s);
        s = next;
    }
    tpd->slot_head = nullptr;
    tpd->slot_tail = nullptr;
    tpd->slot_count = 0;
}

void ap_smartwt_slot_plan_build(twt_ap_pdev *tpd, uint32_t bcn_intvl_tu, uint32_t slot_dur_tu)
{
    if (tpd == nullptr || tpd->slot_head != nullptr || slot_dur_tu == 0)
        return;
    const uint32_t count = bcn_intvl_tu / slot_dur_tu;
    tpd->slot_dur_tu = (uint16_t)slot_dur_tu;
    if (count > TWT_SLOT_MAX) {
        tpd->slot_count = 0;
        tpd->ctrl_flags |= TWT_AP_CF_SLOT_TOO_MANY;
        return;
    }
    tpd->ctrl_flags &= (uint8_t)~TWT_AP_CF_SLOT_TOO_MANY;
    tpd->slot_count = (uint16_t)count;
    if (bcn_intvl_tu < slot_dur_tu)
        return;
    uint32_t made = 0;
    for (; made < count; made++) {
        auto *s = tpd->pools->slot != nullptr ? (twt_slot *)pool_mgr_alloc_by_prio(tpd->pools->slot, SLOT_POOL_PRIO)
                                              : nullptr;
        if (s == nullptr) {
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_slot POOL ALLOC FAILURE");
            break;
        }
        memset(s, 0, sizeof(*s));
        s->slot_idx = (uint16_t)made;
        s->slot_state = TWT_SLOT_FREE;
        if (tpd->slot_tail != nullptr)
            tpd->slot_tail->next = s;
        else
            tpd->slot_head = s;
        tpd->slot_tail = s;
    }
    tpd->slot_count = (uint16_t)made;
}

twt_slot *ap_smartwt_find_slot(twt_ap_pdev *tpd, uint32_t idx)
{
    if (tpd == nullptr || idx > TWT_SLOT_MAX)
        return nullptr;
    for (twt_slot *s = tpd->slot_head; s != nullptr; s = s->next)
        if (s->slot_idx == idx)
            return s;
    return nullptr;
}

static uint64_t bcn_us(const twt_ap_pdev *tpd) { return (uint64_t)tpd->bcn_intvl_tu * SLOT_TU_US; }

/* The latest reference a whole number of beacon intervals after the
 * stored one and not after tsf (stored back). */
static uint64_t plan_ref_at(twt_ap_pdev *tpd, const uint64_t *tsf)
{
    if (tpd->ref_vdev == nullptr)
        return 0;
    uint64_t t;
    if (tsf != nullptr) {
        t = *tsf;
    } else {
        const twt_ap_vdev *tv = twt_ap_vdev_of(tpd->ref_vdev);
        t = twt_ap_vdev_beaconing(tv) ? twt_ap_vdev_tsf(tpd->ref_vdev) : tpd->ref_tsf;
    }
    const uint64_t b = bcn_us(tpd);
    if (b != 0 && t > tpd->ref_tsf)
        tpd->ref_tsf += (t - tpd->ref_tsf) / b * b;
    return tpd->ref_tsf;
}

uint32_t ap_smartwt_get_slot_idx_start_time_end_time(twt_ap_pdev *tpd, uint64_t tsf, uint64_t *start, uint64_t *end)
{
    if (tpd == nullptr || tpd->slot_dur_tu == 0 || bcn_us(tpd) == 0)
        return 0;
    const uint64_t b = bcn_us(tpd);
    const uint64_t sl = (uint64_t)tpd->slot_dur_tu * SLOT_TU_US;
    const uint64_t extra = b % sl;
    const uint64_t r = plan_ref_at(tpd, &tsf);
    uint64_t t = tsf;
    if (t < r)
        t += (r - t + b - 1) / b * b;
    uint64_t off = (t - r) % b;
    if (extra != 0 && off > b - extra - 1) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_INFO,
                 "ap_smartwt_get_slot_idx_start_time_end_time last_slot_extra_dur_us %llu temp %llu diff_in_time %llu",
                 extra,
                 off,
                 t - r);
        off = b - extra - 1;
    }
    const uint64_t idx = off / sl;
    const uint64_t s = r + idx * sl;
    if (start != nullptr)
        *start = s;
    if (end != nullptr)
        *end = s + sl + extra;
    return (uint32_t)idx;
}

void ap_smartwt_slot_mark(twt_ap_pdev *tpd, const twt_ap_twt_session_t *s, uint32_t mark)
{
    if (tpd == nullptr || s == nullptr || tpd->ref_vdev == nullptr || bcn_us(tpd) == 0 || tpd->slot_dur_tu == 0 ||
        tpd->slot_head == nullptr)
        return;
    const uint64_t b = bcn_us(tpd);
    const uint64_t sl = (uint64_t)tpd->slot_dur_tu * SLOT_TU_US;
    const uint64_t r = tpd->ref_tsf;
    const uint64_t st = s->next_sp_start;
    const uint64_t diff = st >= r ? (st - r) % b : (b - (r - st) % b) % b;
    const uint64_t covered = s->wake_dura_us / sl;
    const uint64_t first = diff / sl;
    if (first > TWT_SLOT_MAX || covered > TWT_SLOT_MAX)
        return;
    twt_slot *c = ap_smartwt_find_slot(tpd, (uint32_t)first);
    for (uint64_t i = 0; i < covered && c != nullptr; i++) {
        if (mark) {
            if (c->slot_state == TWT_SLOT_FREE)
                c->slot_state = c->slot_idx == 0 ? TWT_SLOT_OCCUPIED_FIRST : TWT_SLOT_OCCUPIED;
        } else if (c->slot_state == TWT_SLOT_OCCUPIED) {
            c->slot_state = TWT_SLOT_FREE;
        }
        c = c->next != nullptr ? c->next : tpd->slot_head;
    }
}

void ap_smartwt_slot_log(twt_ap_pdev *tpd)
{
    if (tpd == nullptr)
        return;
    const uint32_t pdev_id = tpd->pdev != nullptr ? tpd->pdev->mac_id : 0u;
    for (const twt_slot *s = tpd->slot_head; s != nullptr; s = s->next)
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_INFO,
                 "<pdev%u-slot%u>: num_peer=%d, flags=0x%x",
                 pdev_id,
                 s->slot_idx,
                 s->num_peer,
                 s->slot_state);
}

uint32_t ap_twt_slot_desc(twt_ap_pdev *tpd, twt_ap_slot_desc *cur, twt_ap_slot_desc *next)
{
    if (tpd == nullptr || cur == nullptr || next == nullptr || tpd->ref_vdev == nullptr ||
        tpd->ref_vdev->vdev_type != WAL_VDEV_TYPE_AP || !twt_ap_vdev_beaconing(twt_ap_vdev_of(tpd->ref_vdev)))
        return 1;
    uint64_t s, e;
    const uint32_t idx = ap_smartwt_get_slot_idx_start_time_end_time(tpd, twt_ap_vdev_tsf(tpd->ref_vdev), &s, &e);
    const twt_slot *c = ap_smartwt_find_slot(tpd, idx);
    if (c == nullptr)
        return 1;
    const twt_slot *n = c->next != nullptr ? c->next : tpd->slot_head;
    const uint64_t sl = (uint64_t)tpd->slot_dur_tu * SLOT_TU_US;
    *cur = twt_ap_slot_desc{(uint8_t)c->slot_idx, {}, c->slot_state, s, e};
    *next = twt_ap_slot_desc{(uint8_t)n->slot_idx, {}, n->slot_state, e, e + sl};
    return 0;
}

/* ---- the enable machine ------------------------------------------------------------- */

namespace {

/* An event's data: two words (the mode word or the host's value first),
 * or the TWT peer and its id. */
struct en_data {
    uint32_t w0;
    uint32_t w1;
};
struct en_peer_data {
    twt_peer *peer;
    uint32_t peer_id;
};
static_assert(sizeof(en_data) == 8, "an enable-machine payload is 8 bytes");
static_assert(sizeof(void *) != 4 || sizeof(en_peer_data) == 8, "a peer event fills the payload");

void en_disabled_entry(void *arg)
{
    auto *tp = (twt_ap_pdev *)arg;
    tp->en_state = TWT_AP_EN_DISABLED;
    twt_ap_teardown_mac(tp);
    if (tp->active_ap_vdevs != 0)
        ap_smartwt_slot_plan_free(tp);
}

void en_enabled_entry(void *arg)
{
    auto *tp = (twt_ap_pdev *)arg;
    tp->en_state = TWT_AP_EN_ENABLED;
    /* Peers that came while disabled were not counted: the count starts
     * from the MAC's TWT peers as they are. */
    uint32_t n = 0;
    for (const twt_ap_vdev *tv = tp->vdev_head; tv != nullptr; tv = tv->next)
        n += tv->peer_count;
    tp->twt_peer_count = (uint16_t)n;
    if (tp->active_ap_vdevs != 0 && tp->ref_vdev != nullptr)
        ap_smartwt_slot_plan_build(tp, tp->bcn_intvl_tu, tp->sched.slot_dur_tu);
}

int en_disabled(void *arg, uint16_t event, uint16_t, void *)
{
    auto *tp = (twt_ap_pdev *)arg;
    switch (event) {
    case TWT_AP_EN_EVT_ENABLE: sm_state_change(tp->en_sm, &tp->en_hdr, tp, TWT_AP_EN_ENABLED); return 1;
    case TWT_AP_EN_EVT_DISABLE:
        /* Already disabled: whatever agreement is left still goes. */
        twt_ap_teardown_mac(tp);
        return 1;
    default: return 0;
    }
}

int en_enabled(void *arg, uint16_t event, uint16_t, void *)
{
    auto *tp = (twt_ap_pdev *)arg;
    switch (event) {
    case TWT_AP_EN_EVT_DISABLE: sm_state_change(tp->en_sm, &tp->en_hdr, tp, TWT_AP_EN_DISABLED); return 1;
    case TWT_AP_EN_EVT_PEER_ADD: tp->twt_peer_count++; return 1;
    case TWT_AP_EN_EVT_PEER_DEL:
        if (tp->twt_peer_count == 0)
            cmnos_error_trace_record();
        else
            tp->twt_peer_count--;
        return 1;
    case TWT_AP_EN_EVT_ENABLE:
    case TWT_AP_EN_EVT_CCA:
    case TWT_AP_EN_EVT_SLOTTED: return 1;
    default: return 0;
    }
}

const sm_state_row k_en_rows[] = {
    {TWT_AP_EN_DISABLED, en_disabled_entry, nullptr, en_disabled},
    {TWT_AP_EN_ENABLED, en_enabled_entry, nullptr, en_enabled},
};
const sm_desc k_en_desc = {TWT_AP_EN_DISABLED, 2, k_en_rows};

/* The transition log's words: the pdev id, the TWT peer count and the
 * control flags packed in the first, the event's first data word in the
 * second. */
void en_trace_info(void *arg, sm_trace_rec *rec)
{
    const auto *tp = (const twt_ap_pdev *)arg;
    rec->vdev_id = -1;
    rec->extra = (tp->pdev != nullptr ? (uint32_t)tp->pdev->mac_id << 24 : 0u) | (uint32_t)tp->twt_peer_count << 8 |
                 tp->ctrl_flags;
    if (rec->data != nullptr && rec->length >= 4)
        memcpy(&rec->extra2, rec->data, 4);
}

}  // namespace

sm_obj *ap_twt_en_sm_create(void)
{
    return sm_create(TWT_AP_EN_SM_POOL, sizeof(en_data), TWT_AP_EN_SM_LOG_MODULE, &k_en_desc, nullptr, en_trace_info);
}

void ap_twt_en_sm_post(twt_ap_pdev *tp, uint32_t event, uint32_t w0, uint32_t w1)
{
    if (tp == nullptr || tp->en_sm == nullptr)
        return;
    en_data d = {w0, w1};
    sm_dispatch(tp->en_sm, &tp->en_hdr, tp, (uint16_t)event, sizeof(d), &d);
}

void ap_twt_en_sm_post_peer(twt_ap_pdev *tp, uint32_t event, twt_peer *peer)
{
    if (tp == nullptr || tp->en_sm == nullptr || peer == nullptr)
        return;
    en_peer_data d = {peer, peer->peer_id};
    sm_dispatch(tp->en_sm, &tp->en_hdr, tp, (uint16_t)event, sizeof(d), &d);
}
