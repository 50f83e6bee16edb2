/*
 * vdev multi-link support (see wlan_vdev_mlo.h).
 *
 * Suspension (mlo_vdev_suspend_home_chan) stops the link's software
 * beacon-miss detection, marks the link suspended, so
 * that its peers' bandwidth changes are parked, tells the WAL vdev and
 * pauses the vdev for module 87 with a 20 ms timeout; once paused, the
 * pause callback ends the vdev's start request, stops and deletes its
 * beacon-miss, resume, HP and LP requests, unregisters its
 * resource-manager link and notifies vdev event 24, which the link state
 * machine takes as "suspended".
 *
 * Resumption (mlo_vdev_resume_home_chan) makes the resource-manager link
 * again and posts a critical request for the vdev's channel: type 8 within
 * [now, now + 1.5 s], priority 9, 30 ms every 30 ms.  Its grant registers
 * the link, posts the HP and LP requests, applies the parked bandwidth
 * updates, tells the WAL vdev the link is active, unpauses module 87,
 * lets beacon-miss detection run again and notifies vdev event 25 ("resumed"); a request that ends without being
 * granted notifies event 12 and leaves the link suspended.  The request
 * stays until the link's first beacon.
 *
 * Everything runs on "WLAN RT0".  A vdev without a multi-link context has
 * nothing to suspend or resume (0).
 */
#include "wlan/wlan_vdev_mlo.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_sched_probe.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_start.h"

#define VDEV_MLO_LOG_MODULE 21u
#define VDEV_MLO_LOG_INFO 1u

/* ---- neighbours ----------------------------------------------------------------------- */

static wal_pdev *vdev_wal_pdev(const wlan_vdev *vdev)
{
    wlan_pdev *p = wlan_get_pdev(vdev->dev != nullptr ? vdev->dev : g_pdev_p, vdev->mac_id);
    return p != nullptr ? p->wal_dev : nullptr;
}

// The descriptor's type is not passed on: what makes the request a window is the end time together
// with RESMGR_CHREQ_OPT_END_VALID. Null comes back when there is no resource manager or no WAL
// pdev, or when the creation gives none, and callers then simply have an empty request slot.
static void *default_chreq_create(wlan_vdev *vdev, const wlan_vdev_chreq_desc *d, resmgr_chreq_cb cb, void *arg)
{
    resmgr *rm = resmgr_get();
    wal_pdev *wp = vdev_wal_pdev(vdev);
    if (rm == nullptr || wp == nullptr)
        return nullptr;
    resmgr_chan chan = {d->chan_mhz, d->band_center_freq2, d->chan_flags};
    resmgr_chreq_params p;
    memset(&p, 0, sizeof(p));
    p.priority = (uint8_t)d->priority;
    p.duration_us = d->duration_us;
    p.interval_us = d->interval_us;
    p.options = RESMGR_CHREQ_OPT_END_VALID;
    p.start_tsf = d->start_us;
    p.end_tsf = d->start2_us;
    resmgr_chreq *rq = resmgr_chreq_create(rm, wp, &chan, &p, cb, arg);
    if (rq != nullptr)
        (void)resmgr_chreq_start(rm, rq);
    return rq;
}

static void default_chreq_delete(void *chreq)
{
    resmgr *rm = resmgr_get();
    if (rm == nullptr || chreq == nullptr)
        return;
    // Two calls are needed: the first stops the request, the second, without the stop option,
    // deletes it.
    resmgr_chreq_stop_delete(rm, static_cast<resmgr_chreq *>(chreq), RESMGR_CHREQ_STOP);
    resmgr_chreq_stop_delete(rm, static_cast<resmgr_chreq *>(chreq), 0);
}

static void *default_link_create(wlan_vdev *vdev)
{
    wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    wal_pdev *wp = vdev_wal_pdev(vdev);
    // Bit 0 of hdr[0] says that the start information holds a channel. chan_of makes the same
    // test, so a vdev that never got a channel gets neither a link nor a frequency.
    if (si == nullptr || wp == nullptr || (si->chan.hdr[0] & 1u) == 0)
        return nullptr;
    si->link_req.chan = &si->chan.chan;
    return wlan_vdev_start_ops_get()->link_create(vdev, wp, &si->link_req);
}

// Clears vdev->resmgr_link itself, and callers rely on that: the resumption makes a new link only
// when the field is null. SMPS is detached before the link is deleted, so that it is not left with
// a pointer to a deleted link.
static void default_link_release(wlan_vdev *vdev)
{
    resmgr *rm = resmgr_get();
    resmgr_vc_link *link = static_cast<resmgr_vc_link *>(vdev->resmgr_link);
    vdev->resmgr_link = nullptr;
    if (link != nullptr && wlan_smps_vdev_get(vdev) != nullptr)
        wlan_smps_sta_attach_virtual_chan_ctxt(vdev, nullptr);
    if (rm != nullptr && link != nullptr)
        resmgr_vc_link_delete(rm, link);
}

// With this default wlan_vdev_mlo_set_suspended(vdev, 0) posts no rate-control updates. A
// replacement must clear the change it reports, or the same change would be posted again at the
// next resumption.
static uint32_t default_bw_pending(wlan_peer *peer)
{
    (void)peer;
    return 0;
}

static void default_rc_post(wlan_peer *peer, uint32_t kind, uint32_t word)
{
    (void)wlan_peer_rate_msg_post(peer, kind, &word, sizeof(word));
}

static void default_wal_link_state(wlan_vdev *vdev, uint32_t suspended)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return;
    if (suspended)
        info->update_flags |= WLAN_VDEV_MLO_UPD_WAL_SUSPENDED;
    else
        info->update_flags &= ~WLAN_VDEV_MLO_UPD_WAL_SUSPENDED;
}

static uint32_t g_ie_updates;

static void default_ie_update(uint32_t hw_link, uint32_t mac_link, uint32_t kind, uint32_t more, uint32_t data)
{
    (void)hw_link;
    (void)mac_link;
    (void)kind;
    (void)more;
    (void)data;
    g_ie_updates++;
}

// The entries are matched to the structure by position alone. link_release and hp_lp_post have the
// same type and stand next to each other, so swapping them would still build.
static const wlan_vdev_mlo_ops k_default_ops = {
    _wlan_vdev_pause,
    _wlan_vdev_unpause,
    default_chreq_create,
    default_chreq_delete,
    default_link_create,
    default_link_release,
    wlan_vdev_post_hp_lp_chreq,
    default_bw_pending,
    default_rc_post,
    default_wal_link_state,
    default_ie_update,
};
static wlan_vdev_mlo_ops g_ops = k_default_ops;

// The table is copied, so the caller's may go away afterwards. Entries are not merged with the
// defaults and are called without a null test, so a replacement table has to fill every one.
void wlan_vdev_mlo_ops_set(const wlan_vdev_mlo_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

/* ---- the context and its tests ---------------------------------------------------------- */

mlomgr_vdev_mlo_info *wlan_vdev_mlo_ctx(const wlan_vdev *vdev)
{
    return vdev != nullptr ? static_cast<mlomgr_vdev_mlo_info *>(vdev->mlo_ctx) : nullptr;
}

// A slot whose vdev is marked free counts as no vdev. Since wlan_vdev_mlo_ctx takes null, callers
// chain the two and test only the context: a context that is not null also proves the vdev.
static wlan_vdev *vdev_of(uint32_t vdev_id)
{
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

uint32_t wlan_vdev_is_mlo(const wlan_vdev *vdev)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev);
    return i != nullptr && (i->flags & WLAN_VDEV_MLO_F_IS_MLO) ? 1u : 0u;
}

uint32_t wlan_vdev_mlo_test_flag2(const wlan_vdev *vdev)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev);
    return i != nullptr && (i->flags & WLAN_VDEV_MLO_F_SUSPENDED) ? 1u : 0u;
}

uint32_t wlan_vdev_mlo_mark_test(const wlan_vdev *vdev)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev);
    // The multi-link test comes first because it also proves that i is not null.
    return wlan_vdev_is_mlo(vdev) && (i->flags & WLAN_VDEV_MLO_F_MARK) ? 1u : 0u;
}

void wlan_vdev_mlo_mark_vdevs(uint32_t vdev_bitmap, uint32_t set)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        // Bitmap 0x5 touches vdevs 0 and 2 only; vdevs whose bit is clear keep their mark,
        // whatever set is.
        if (!(vdev_bitmap & (1u << id)))
            continue;
        wlan_vdev *v = vdev_of(id);
        mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(v);
        // Covers a missing vdev and a missing context too, so i can be used below although it was
        // read before this test.
        if (!wlan_vdev_is_mlo(v))
            continue;
        if (set)
            i->flags |= WLAN_VDEV_MLO_F_MARK;
        else
            i->flags &= ~WLAN_VDEV_MLO_F_MARK;
    }
}

void *wlan_vdev_mlo_link_info(uint32_t vdev_id)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev_of(vdev_id));
    return i != nullptr ? i->link_info : nullptr;
}

uint32_t wlan_vdev_mlo_link_bit9(const wlan_vdev *vdev)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev);
    const mlomgr_ml_link *l = i != nullptr ? static_cast<const mlomgr_ml_link *>(i->link_info) : nullptr;
    return l != nullptr && (l->flags & MLOMGR_LINK_F_FOREIGN_INACTIVE) ? 1u : 0u;
}

// The address is handed out by pointer, not copied, and an all-zero one is returned as it stands,
// unlike in the partner and match functions, which treat it as unset.
const uint8_t *wlan_vdev_mlo_mld_addr(uint32_t vdev_id)
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev_of(vdev_id));
    return i != nullptr ? i->mld_addr : nullptr;
}

static bool mld_zero(const uint8_t a[6])
{
    static const uint8_t zero[6] = {};
    return memcmp(a, zero, 6) == 0;
}

uint32_t wlan_vdev_mlo_partner_bitmap(uint32_t vdev_id)
{
    if (vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return 0;
    const mlomgr_vdev_mlo_info *me = wlan_vdev_mlo_ctx(vdev_of(vdev_id));
    // Without the zero test, all vdevs whose address is still unset would count as partners of
    // each other.
    if (me == nullptr || mld_zero(me->mld_addr))
        return 0;
    uint32_t out = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        if (id == vdev_id)
            continue;
        const mlomgr_vdev_mlo_info *o = wlan_vdev_mlo_ctx(vdev_of(id));
        // Only the address decides; the multi-link flag is not looked at. If vdevs 0, 2 and 5
        // share one address, asking for vdev 2 gives bits 0 and 5, 0x21.
        if (o != nullptr && memcmp(o->mld_addr, me->mld_addr, 6) == 0)
            out |= 1u << id;
    }
    return out;
}

uint32_t wlan_vdev_mlo_mld_match(const wlan_vdev *vdev, const uint8_t addr[6])
{
    const mlomgr_vdev_mlo_info *i = wlan_vdev_mlo_ctx(vdev);
    // An unset own address matches nothing, not even an all-zero addr.
    return i != nullptr && addr != nullptr && !mld_zero(i->mld_addr) && memcmp(i->mld_addr, addr, 6) == 0 ? 1u : 0u;
}

uint64_t wlan_vdev_mlo_vdev_bitmap(const wlan_vdev *vdev)
{
    return wlan_vdev_is_mlo(vdev) ? 1ull << (vdev->vdev_id % 64u) : 0ull;
}

/* ---- parked bandwidth updates ------------------------------------------------------------ */

static uint32_t bw_class_of(const wlan_peer *p)
{
    // The tests run from the widest to the narrowest, so a peer with both the 80 MHz and the 40
    // MHz flag is classed as 80 MHz. A peer with none of the flags is 20 MHz.
    if (p->ext_flags & WLAN_PEER_EXT_F_320MHZ)
        return WLAN_PEER_BW_320;
    if (p->peer_flags & WLAN_PEER_F_160MHZ)
        return WLAN_PEER_BW_160;
    if (p->peer_flags & WLAN_PEER_F_80MHZ)
        return WLAN_PEER_BW_80;
    if (p->peer_flags & WLAN_PEER_F_40MHZ)
        return WLAN_PEER_BW_40;
    return WLAN_PEER_BW_20;
}

// The old state is not tested, so s = 0 also applies waiting updates on a link that was not
// suspended. The flag changes last, after the updates are posted. A monitor vdev skips the peers
// and only has its flag changed.
void wlan_vdev_mlo_set_suspended(wlan_vdev *vdev, uint32_t s)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return;
    if (s == 0 && vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR) {
        uint32_t idx = 0;
        while (wlan_peer *p = wlan_vdev_peer_walk(vdev, &idx)) {
            idx++;
            // bw_pending must stay the last test: it takes and clears the change, so asking it
            // about a peer that is then skipped would lose the update.
            if (p->peer_type == WLAN_PEER_TYPE_SELF_AP || p->wal_peer_ptr == nullptr || !g_ops.bw_pending(p))
                continue;
            const uint32_t bw = bw_class_of(p);
            WLAN_LOG(VDEV_MLO_LOG_MODULE,
                     VDEV_MLO_LOG_INFO,
                     "CHANGE_BW: peer 0x%x rc_node %x ni_flags 0x%x ni_flags_ext 0x%x new_bw %d",
                     (uint32_t)(uintptr_t)p,
                     (uint32_t)(uintptr_t)p->rc_node,
                     p->peer_flags,
                     p->ext_flags,
                     bw);
            g_ops.rc_post(p, WLAN_VDEV_MLO_RC_PHYMODE, bw);
            g_ops.rc_post(p, WLAN_VDEV_MLO_RC_CHANGE_BW, bw);
        }
    }
    if (s)
        info->flags |= WLAN_VDEV_MLO_F_SUSPENDED;
    else
        info->flags &= ~WLAN_VDEV_MLO_F_SUSPENDED;
}

// Also clears the suspended flag, so it is more than an update of the peers: calling it during a
// suspension ends the parking of later changes.
void wlan_vdev_peers_bw_update(wlan_vdev *vdev) { wlan_vdev_mlo_set_suspended(vdev, 0); }

/* ---- suspension ---------------------------------------------------------------------------- */

static void notify(wlan_vdev *vdev, uint32_t code, uintptr_t data)
{
    wlan_vdev_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.code = code;
    ev.data = data;
    wlan_vdev_event_notify(vdev, &ev);
}

static void req_drop(void **slot)
{
    if (*slot == nullptr)
        return;
    // The slot is emptied before the deletion. Should the deletion report the stop through
    // mlo_vdev_resume_cb, the comparison with info->resume_req fails there and the request is not
    // deleted a second time.
    void *r = *slot;
    *slot = nullptr;
    g_ops.chreq_delete(r);
}

static uint32_t chan_of(const wlan_vdev *vdev, uint16_t *cfreq2, uint32_t *flags = nullptr)
{
    const wlan_vdev_start_info *si = wlan_vdev_start_info_get(vdev);
    // Without a valid start channel the frequency, the second centre and the flags all come back
    // as 0, so callers never read uninitialised values.
    if (si != nullptr && (si->chan.hdr[0] & 1u)) {
        *cfreq2 = si->chan.chan.band_center_freq2;
        if (flags != nullptr)
            *flags = wlan_vdev_chan_desc_resmgr_flags(&si->chan.chan);
        return si->chan.chan.chan_mhz;
    }
    *cfreq2 = 0;
    if (flags != nullptr)
        *flags = 0;
    return 0;
}

static void suspend_pause_done(wlan_vdev *vdev, void *arg, int32_t status)
{
    (void)arg;
    (void)status;
    // The status is left aside on purpose of completion: a pause that timed out or got no waiter
    // entry must still take the link's requests down, or the state machine would wait for event
    // 24.
    mlo_vdev_suspend_pause_cb(vdev);
}

uint32_t mlo_vdev_suspend_home_chan(uint32_t vdev_id)
{
    wlan_vdev *vdev = vdev_of(vdev_id);
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return 0;
    const uint32_t suspended = (info->flags & WLAN_VDEV_MLO_F_SUSPENDED) ? 1u : 0u;
    WLAN_LOG(VDEV_MLO_LOG_MODULE,
             VDEV_MLO_LOG_INFO,
             "mlo_vdev_suspend_home_chan vdev_id|is_suspended = 0x%08x",
             vdev_id << 16 | suspended);
    // Cleared even when the link is already suspended, since no first beacon is awaited any more.
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_MLO_FIRST_BCN;
    // The flag is set as soon as a suspension is asked for, so a second call during a pending
    // pause also gets 0. Here 0 means that nothing new was started, not that event 24 has been
    // sent.
    if (suspended)
        return 0;
    /* A suspended link hears no beacons: it counts none as missed. */
    if (vdev->swbmiss != nullptr)
        wlan_swbmiss_disable(vdev->swbmiss, WLAN_SWBMISS_MOD_VDEV);
    // The flag and the WAL state must be set before the pause: the pause may call back before it
    // returns, and the handlers of event 24 then have to find the link suspended.
    wlan_vdev_mlo_set_suspended(vdev, 1);
    g_ops.wal_link_state(vdev, 1);
    const int32_t st =
        g_ops.pause(vdev, WLAN_VDEV_MLO_SUSPEND_TIMEOUT_US, WLAN_PAUSE_MOD_MLO_SUSPEND, suspend_pause_done, nullptr);
    // 24 does not prove that the callback is still to come. _wlan_vdev_pause also returns it when
    // the pause completed within the request or no waiter could be allocated, and in both cases
    // the callback has already run. With WLAN_VDEV_PAUSE_OK it has run as well.
    if (st == WLAN_VDEV_PAUSE_PENDING)
        return WLAN_VDEV_PAUSE_PENDING;
    /* A refused pause has not called back: the suspension finishes now. */
    if (st != WLAN_VDEV_PAUSE_OK)
        mlo_vdev_suspend_pause_cb(vdev);
    return 0;
}

void mlo_vdev_suspend_pause_cb(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return;
    WLAN_LOG(VDEV_MLO_LOG_MODULE, VDEV_MLO_LOG_INFO, "mlo_vdev_suspend_pause_cb vdev_id = %d", vdev->vdev_id);
    /* The start request: a beacon-miss critical one is ended, any other is
     * stopped and event 31 tells its handlers. */
    if (vdev->hp_chreq != nullptr) {
        // Read now because the bit is cleared further down. The slot is already empty when event
        // 31 goes out, so its handlers find no start request.
        const bool bmiss = (vdev->vdev_state & WLAN_VDEV_STATE_BMISS_CRIT) != 0;
        req_drop(&vdev->hp_chreq);
        if (!bmiss)
            notify(vdev, WLAN_VDEV_EVT_START_ENDED_AUTH, 0);
    }
    if (wlan_vdev_sched *s = wlan_vdev_sched_get(vdev)) {
        req_drop(&s->bmiss_req);
        req_drop(&s->hp_req);
        req_drop(&s->lp_req);
    }
    vdev->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_BMISS_CRIT;
    // A suspension may overtake a resumption that is still waiting for its grant. The request has
    // to go, and RESUMING with it: left set, it would make the next resumption's grant be ignored.
    req_drop(&info->resume_req);
    info->flags &= ~WLAN_VDEV_MLO_F_RESUMING;
    if (vdev->resmgr_link != nullptr)
        g_ops.link_release(vdev);
    // Sent last, so that handlers see a vdev without requests and without a link, and may start a
    // resumption from there.
    notify(vdev, WLAN_VDEV_EVT_LINK_SUSPENDED, 0);
}

/* ---- resumption ---------------------------------------------------------------------------- */

uint32_t mlo_vdev_resume_home_chan(uint32_t vdev_id)
{
    wlan_vdev *vdev = vdev_of(vdev_id);
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return 0;
    const uint32_t suspended = (info->flags & WLAN_VDEV_MLO_F_SUSPENDED) ? 1u : 0u;
    WLAN_LOG(VDEV_MLO_LOG_MODULE,
             VDEV_MLO_LOG_INFO,
             "mlo_vdev_resume_home_chan vdev_id(8)|is_suspend(8) = 0x%04x, crit_ch_req= 0x%x, prefer_mac_id = %d",
             (vdev_id & 0xFFu) << 8 | suspended,
             (uint32_t)(uintptr_t)info->resume_req,
             255u);
    if (!suspended)
        return 0;
    // The link and the request are each made only when missing, so a repeated call adds neither
    // and again returns 24. If a creation gave null, the next call tries again.
    if (vdev->resmgr_link == nullptr)
        vdev->resmgr_link = g_ops.link_create(vdev);
    if (info->resume_req == nullptr) {
        wlan_vdev_chreq_desc d;
        memset(&d, 0, sizeof(d));
        d.type = WLAN_VDEV_CHREQ_WINDOW;
        d.priority = WLAN_VDEV_MLO_RESUME_PRIO;
        // Only the low 32 bits of the time are used. A start at 10,000,000 us gives a window end
        // of 11,500,000 us. Duration and interval are equal, so the 30 ms slots follow each other
        // without a gap, and 50 of them fill the window.
        d.start_us = (uint32_t)plat_get_time_us();
        d.start2_us = d.start_us + WLAN_VDEV_MLO_RESUME_WINDOW_US;
        d.duration_us = WLAN_VDEV_MLO_RESUME_SLOT_US;
        d.interval_us = WLAN_VDEV_MLO_RESUME_SLOT_US;
        uint16_t f2 = 0;
        d.chan_mhz = (uint16_t)chan_of(vdev, &f2, &d.chan_flags);
        d.band_center_freq2 = f2;
        info->resume_req = g_ops.chreq_create(vdev, &d, mlo_vdev_resume_cb, vdev);
        // RESUMING means that a grant has been taken up. A new request starts without it, so that
        // its first grant is acted on.
        info->flags &= ~WLAN_VDEV_MLO_F_RESUMING;
    }
    return WLAN_VDEV_PAUSE_PENDING;
}

void mlo_vdev_resume_cb(resmgr_chreq *chreq, uint32_t event, void *arg)
{
    wlan_vdev *vdev = static_cast<wlan_vdev *>(arg);
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    // The request can report after the vdev's context was taken away. The vdev structure is still
    // read for this test, so its memory has to outlast the request.
    if (info == nullptr) {
        WLAN_LOG(VDEV_MLO_LOG_MODULE,
                 VDEV_MLO_LOG_INFO,
                 "ignoring mlo_vdev_resume_cb after vdev delete req= 0x%x event = %d",
                 (uint32_t)(uintptr_t)chreq,
                 event);
        return;
    }
    const uint32_t suspended = (info->flags & WLAN_VDEV_MLO_F_SUSPENDED) ? 1u : 0u;
    WLAN_LOG(VDEV_MLO_LOG_MODULE,
             VDEV_MLO_LOG_INFO,
             "mlo_vdev_resume_cb vdev_id(8)|event(8)|is_suspend(8) = 0x%06x, req= 0x%x",
             (uint32_t)vdev->vdev_id << 16 | (event & 0xFFu) << 8 | suspended,
             (uint32_t)(uintptr_t)chreq);
    uint16_t f2 = 0;
    uint32_t mhz = chan_of(vdev, &f2);
    if (event == RESMGR_CHREQ_EV_GRANT) {
        // The request repeats, so grants can too, and only the first does the work. RESUMING is
        // set before the steps below and bars a second grant while they run; once they have
        // cleared SUSPENDED, that flag alone stops later ones.
        if (!suspended || (info->flags & WLAN_VDEV_MLO_F_RESUMING))
            return;
        info->flags |= WLAN_VDEV_MLO_F_RESUMING;
        if (vdev->ic_opmode != WLAN_IC_OPMODE_MONITOR && vdev->sub_opmode != 4u && !(vdev->offload_flags & 1u))
            vdev->offload_flags |= WLAN_VDEV_OFFLD_MLO_BCN_REARM;
        // The event carries the address of the local mhz, so handlers must read it during the
        // notification and not keep the pointer.
        notify(vdev, WLAN_VDEV_EVT_HP_START_CH, (uintptr_t)&mhz);
        // A second chance for a link that could not be made when the resumption was asked for. It
        // comes before the HP and LP requests, which are posted for a vdev with its link in place.
        if (vdev->resmgr_link == nullptr)
            vdev->resmgr_link = g_ops.link_create(vdev);
        g_ops.hp_lp_post(vdev);
        // The parked updates are posted and the WAL is told before the pause is lifted, so that
        // sending does not restart on a link still marked suspended. The unpause gives up module
        // 87's hold only: if another module still holds the vdev, it stays paused although event
        // 25 is sent.
        wlan_vdev_mlo_set_suspended(vdev, 0);
        g_ops.wal_link_state(vdev, 0);
        (void)g_ops.unpause(vdev, WLAN_PAUSE_MOD_MLO_SUSPEND, nullptr, nullptr);
        if (vdev->swbmiss != nullptr)
            wlan_swbmiss_enable(vdev->swbmiss, WLAN_SWBMISS_MOD_VDEV);
        vdev->offload_flags |= WLAN_VDEV_OFFLD_MLO_RESUMED;
        vdev->vdev_state |= WLAN_VDEV_STATE_MLO_FIRST_BCN;
        notify(vdev, WLAN_VDEV_EVT_LINK_RESUMED, 0);
        return;
    }
    if (event == RESMGR_CHREQ_EV_STOPPED || event == RESMGR_CHREQ_EV_TERMINATED) {
        // An older request may end after a newer one took the slot; the comparison keeps the newer
        // one. Event 12 is sent in either case, and SUSPENDED is not touched, so a link that had
        // no grant can be resumed again.
        if (chreq == info->resume_req) {
            req_drop(&info->resume_req);
            info->flags &= ~WLAN_VDEV_MLO_F_RESUMING;
        }
        notify(vdev, WLAN_VDEV_EVT_START_REQ_ENDED, (uintptr_t)&mhz);
    }
}

// Leaves the suspended flag and the link as they are, so a later mlo_vdev_resume_home_chan posts a
// fresh request and reuses the link.
void wlan_vdev_mlo_del_resume_chreq(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info != nullptr) {
        req_drop(&info->resume_req);
        info->flags &= ~WLAN_VDEV_MLO_F_RESUMING;
    }
}

void wlan_vdev_mlo_first_beacon_recv(wlan_vdev *vdev)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    if (info == nullptr)
        return;
    WLAN_LOG(VDEV_MLO_LOG_MODULE, VDEV_MLO_LOG_INFO, "wlan_vdev_mlo_first_beacon_recv vdev id: %d", vdev->vdev_id);
    // While the link is suspended the grant has not done its work yet; a beacon heard then must
    // not cancel the request that is to bring the link back.
    if (info->resume_req != nullptr && !(info->flags & WLAN_VDEV_MLO_F_SUSPENDED))
        req_drop(&info->resume_req);
}

/* ---- partner notifications and link-element updates ------------------------------------------- */

int32_t wlan_vdev_mlo_link_update(wlan_vdev *vdev, uint32_t kind, uint32_t mac_link, uint32_t more, uint32_t data)
{
    const mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    // The multi-link test proves the context, so only the link pointer is left to check.
    if (!wlan_vdev_is_mlo(vdev) || info->link == nullptr)
        return 14;
    g_ops.ie_update(info->link->hw_link_id, mac_link, kind, more, data);
    return 0;
}

void wlan_vdev_mlo_partner_notify_pending(wlan_vdev *vdev, uint32_t element_id, uint32_t more)
{
    mlomgr_vdev_mlo_info *info = wlan_vdev_mlo_ctx(vdev);
    // The multi-link flag is not required here. For a vdev without it the link updates below
    // return 14, which is ignored, but the counters and flags still change.
    if (info == nullptr || info->link == nullptr)
        return;
    switch (element_id) {
    case 107:
        (void)wlan_vdev_mlo_link_update(vdev, 7, 0, more, 0);
        // more = 3 sends kind 7 with 3 and stores 3 in partner_value. The closing call with more =
        // 0 sends kind 7 with 0, then kind 2, clears update bit 5 and ELEM107, and stores 0.
        if (!more) {
            info->update_flags &= ~(1u << 5);
            (void)wlan_vdev_mlo_link_update(vdev, 2, 0, 0, 0);
            info->flags &= ~WLAN_VDEV_MLO_F_ELEM107;
        }
        info->partner_value = more;
        break;
    case 40:
        (void)wlan_vdev_mlo_link_update(vdev, 6, 0, more, 0);
        // The count stops at 0 rather than wrapping: from 1 it goes to 0 and stays there on
        // further calls. The kind 6 update above is sent whether or not N_QUIET is set.
        if ((info->flags & WLAN_VDEV_MLO_N_QUIET) && info->quiet_count > 0) {
            info->quiet_count--;
            WLAN_LOG(VDEV_MLO_LOG_MODULE,
                     VDEV_MLO_LOG_INFO,
                     "MLO_QUIET : quiet_partner_notify_pending max_tbtt = %d",
                     info->quiet_count);
        }
        if (!more) {
            info->update_flags &= ~(1u << 2);
            (void)wlan_vdev_mlo_link_update(vdev, 2, 0, 0, 0);
        }
        break;
    case 37:
        // Unlike the quiet case, the link update itself depends on the flag: without N_CSA neither
        // the update nor the countdown happens.
        if ((info->flags & WLAN_VDEV_MLO_N_CSA)) {
            (void)wlan_vdev_mlo_link_update(vdev, 3, 0, more, 0);
            if (info->csa_count > 0)
                info->csa_count--;
            WLAN_LOG(VDEV_MLO_LOG_MODULE,
                     VDEV_MLO_LOG_INFO,
                     "MLO_CSA : csa_partner_notify_pending max_tbtt = %d",
                     info->csa_count);
        }
        // 0 stands for "not recorded", so the first call with more = 0 fixes the time and later
        // ones keep it. This happens without N_CSA too.
        if (info->switch_time_ms == 0 && !more)
            info->switch_time_ms = (uint32_t)cmnos_time_ms();
        break;
    default: break;
    }
}

void wlan_vdev_mlo_wal_link_state(wlan_vdev *vdev, uint32_t suspended)
{
    if (vdev != nullptr)
        g_ops.wal_link_state(vdev, suspended);
}

// Acts on down and stop only, and cancels the probe even when nothing was marked pending.
void wlan_vdev_mlo_sched_event_hdlr(wlan_vdev *vdev, uint32_t event)
{
    if (vdev == nullptr || (event != WLAN_VDEV_EVT_DOWN && event != WLAN_VDEV_EVT_STOP))
        return;
    if (vdev->sched_pending != 0)
        vdev->sched_pending = 0;
    wlan_vdev_sched_probe_cancel(vdev);
}
