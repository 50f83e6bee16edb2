/*
 * Beacon offload contexts: their pools, creation and release, the events
 * they report to the host and the mesh channel-switch countdown.
 *
 * The template commands (wlan_beacon_tx_offload_wmi.cpp) create a context
 * with wlan_bcn_ctxt_alloc; vdev down calls wlan_bcn_ctxt_free.  Both run
 * on "WLAN RT0", the thread of the vdev commands, and the completions of
 * the context's last frames may free it on theirs (wlan_bcn_ctxt_unhold,
 * under the in-flight lock); the mesh countdown timer
 * is armed on the same thread and fires there.  A failed allocation keeps
 * nothing: the vdev is then simply without beacons.
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev_up.h"

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_LOG_ERR 1u

#define BCN_VDEV_F_MBSSID_TX 0x2u
#define BCN_VDEV_F_EMA 0x8u
#define BCN_SUBTYPE_MESH 6u
#define BCN_SUBTYPE_PRB_MODE 1u /* the sub-type whose scans set the probe-response mode */
// These units are 2 TU and 100 TU of 1024 µs each; bit 7 of the mesh count picks the long one.
#define BCN_MESH_UNIT_SHORT_US 2048u
#define BCN_MESH_UNIT_LONG_US 102400u
#define BCN_PRB_OFFLD_W0 1u
#define BCN_PRB_OFFLD_W1 3u
#define BCN_STD_MAX_BCN 1500u

namespace {

bcn_offld_pools g_pools;
wlan_pmac g_pmac[WLAN_PMAC_COUNT];
// FILS contexts hang off the vdev id, not off the beacon context, so they can exist without one.
bcn_fils_ctxt *g_fils[WLAN_VDEV_TBL_SLOTS];
uint16_t g_tmpl_buf_flags[WLAN_VDEV_TBL_SLOTS];
uint8_t g_swba_req[WLAN_VDEV_TBL_SLOTS];

// Writes the least significant byte first, one byte at a time, so neither the host's byte order
// nor the alignment of p matters.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Ignoring a null pool or element lets the release paths run over contexts that were only partly
// built.
void pool_put(pool_mgr_pool *p, void *e)
{
    if (p != nullptr && e != nullptr)
        pool_mgr_free_to_pool(p, e);
}

void *pool_get(pool_mgr_pool *p) { return p != nullptr ? _pool_alloc(p) : nullptr; }

void free_slots(bcn_ctxt *c)
{
    if (c->slots == nullptr)
        return;
    // Each slot remembers which pool its buffer came from. The buffers go back before the slot
    // array, because the array holds the only pointers to them.
    for (uint32_t s = 0; s < c->slot_count; s++)
        pool_put(c->slots[s].large ? g_pools.tmpl_large : g_pools.tmpl, c->slots[s].buf);
    pool_put(c->slot_count > 1 ? g_pools.ema_slots : g_pools.slot1, c->slots);
    c->slots = nullptr;
}

// Returns all that the context owns and detaches it from the vdev. wlan_bcn_ctxt_alloc also uses
// it to undo a context whose template buffers ran out; members not yet filled are null and are
// skipped.
void free_ctxt(wlan_vdev *vdev, bcn_ctxt *c)
{
    if (c->bcn_buf != nullptr)
        wlan_mgmt_buf_free(c->bcn_buf);
    free_slots(c);
    pool_put(g_pools.prb, c->prb_buf);
    c->prb_buf = nullptr;
    c->prb_flags[0] = c->prb_flags[1] = 0;
    bcn_ctxt_flags_clear(c, BCN_CTXT_F_PRB_STATUS);
    for (bcn_cmpl_cb *r = c->cb_head; r != nullptr;) {
        // The link is read before the record goes back to its pool, after which the record may no
        // longer be touched.
        bcn_cmpl_cb *n = r->next;
        pool_put(g_pools.cb_rec, r);
        r = n;
    }
    pool_put(g_pools.ctxt, c);
    vdev->bcn_ctxt = nullptr;
}

}  // namespace

uint16_t wlan_bcn_tmpl_buf_flags(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_tmpl_buf_flags[vdev->vdev_id] : 0;
}

void wlan_bcn_tmpl_buf_flags_set(const wlan_vdev *vdev, uint32_t bits)
{
    // Bits are only added here. They belong to the vdev id and outlast the beacon context;
    // wlan_bcn_offload_reset is what clears them.
    if (vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS)
        g_tmpl_buf_flags[vdev->vdev_id] = (uint16_t)(g_tmpl_buf_flags[vdev->vdev_id] | bits);
}

uint8_t *wlan_bcn_swba_req(const wlan_vdev *vdev)
{
    // Hands out the byte itself, so the caller can both read and change the vdev's request; null
    // when the vdev has no place in the table.
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? &g_swba_req[vdev->vdev_id] : nullptr;
}

wlan_pmac *wlan_pmac_get(uint32_t mac_id) { return mac_id < WLAN_PMAC_COUNT ? &g_pmac[mac_id] : nullptr; }

bcn_offld_pools *wlan_bcn_offld_pools(void) { return &g_pools; }

// The caller supplies the first three pools and the rest are created here, which has to happen
// before any context is allocated: pool_get answers null for a pool that is not there.
void wlan_bcn_offld_pools_init(pool_mgr_pool *ctxt, pool_mgr_pool *slot1, pool_mgr_pool *cb_rec, uint32_t num_vdevs)
{
    const wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    g_pools.ctxt = ctxt;
    g_pools.slot1 = slot1;
    g_pools.cb_rec = cb_rec;
    g_pools.tmpl = pool_mgr_create(BCN_TMPL_BUF_BYTES, num_vdevs, 0x11u, 0, 8);
    g_pools.prb = pool_mgr_create(BCN_TMPL_BUF_BYTES, num_vdevs, 0x11u, 0, 8);
    g_pools.fils_ctxt = pool_mgr_create(sizeof(bcn_fils_ctxt), num_vdevs, 0x11u, 0, 8);
    g_pools.fils_buf = pool_mgr_create(BCN_FILS_MAX_LEN, num_vdevs, 0x11u, 0, 8);
    g_pools.ema_slots = nullptr;
    g_pools.tmpl_large = nullptr;
    const uint32_t maxpp = cfg->bcn_maxpp, ema = cfg->ema_max_vap_cnt;
    // Without both settings the EMA pools stay null. wlan_bcn_ctxt_alloc then fails for an EMA
    // vdev if bcn_maxpp is set, and uses the single-slot pools if it is 0.
    if (maxpp == 0 || ema == 0)
        return;
    // Must match the slot count in wlan_bcn_ctxt_alloc. A bcn_maxpp of 4 gives 7 slots per vdev,
    // and with ema_max_vap_cnt 2 the large pool holds 14 buffers.
    const uint32_t slots = 2 * maxpp - 1;
    g_pools.ema_slots = pool_mgr_create(slots * sizeof(bcn_tmpl_slot), ema, 0x11u, 0, 8);
    /* An EMA vdev's templates beyond the standard pool. */
    const uint32_t large = cfg->max_bcn_size > BCN_STD_MAX_BCN ? cfg->max_bcn_size : BCN_TMPL_BUF_BYTES;
    g_pools.tmpl_large =
        pool_mgr_create(large < BCN_TMPL_BUF_BYTES ? BCN_TMPL_BUF_BYTES : large, ema * slots, 0x11u, 0, 8);
}

uint32_t wlan_bcn_is_ema_tx(const wlan_vdev *vdev)
{
    const uint32_t f = BCN_VDEV_F_MBSSID_TX | BCN_VDEV_F_EMA;
    // Both bits are required: flags of 0x8 alone give 0, while 0xA gives 1.
    return vdev != nullptr && (vdev->vdev_flags & f) == f ? 1u : 0u;
}

int32_t wlan_bcn_prb_buf_alloc(bcn_ctxt *c)
{
    // A buffer already held is kept, so the call may be repeated. free_ctxt gives it back with the
    // context.
    if (c->prb_buf == nullptr)
        c->prb_buf = static_cast<uint8_t *>(pool_get(g_pools.prb));
    return c->prb_buf != nullptr ? 0 : -1;
}

// Returns 1 when a context was created, 0 when the vdev already had one and -1 on failure. A
// missing management buffer is not a failure: bcn_buf then stays null and the next call tries
// again.
int32_t wlan_bcn_ctxt_alloc(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return -1;
    int32_t created = 0;
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr) {
        c = static_cast<bcn_ctxt *>(pool_get(g_pools.ctxt));
        if (c == nullptr) {
            WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "bcn_ctxt POOL ALLOC FAILURE");
            return -1;
        }
        memset(c, 0, sizeof(*c));
        c->vdev_id = vdev->vdev_id;
        const wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
        const bool ema = wlan_bcn_is_ema_tx(vdev) != 0 && cfg->bcn_maxpp != 0;
        const uint32_t n = ema ? 2 * cfg->bcn_maxpp - 1 : 1;
        c->slots = static_cast<bcn_tmpl_slot *>(pool_get(ema ? g_pools.ema_slots : g_pools.slot1));
        // slot_count is a single byte, so at most 255 slots fit: a bcn_maxpp of 128 gives 255 and
        // is accepted, 129 gives 257 and is refused.
        if (c->slots == nullptr || n > 0xFF) {
            WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "bcn_ctxt POOL ALLOC FAILURE");
            pool_put(ema ? g_pools.ema_slots : g_pools.slot1, c->slots);
            pool_put(g_pools.ctxt, c);
            return -1;
        }
        // The zeroed buf pointers let free_ctxt run when the loop below fails part way: slots not
        // reached yet are null and are skipped.
        memset(c->slots, 0, n * sizeof(bcn_tmpl_slot));
        c->slot_count = (uint8_t)n;
        /* An EMA vdev's templates come from the pool sized for its slots. */
        for (uint32_t s = 0; s < n; s++) {
            c->slots[s].target = 0xFF;
            c->slots[s].large = ema ? 1 : 0;
            c->slots[s].buf = static_cast<uint8_t *>(pool_get(ema ? g_pools.tmpl_large : g_pools.tmpl));
            if (c->slots[s].buf == nullptr) {
                WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "bcn_ctxt POOL ALLOC FAILURE");
                vdev->bcn_ctxt = c;
                free_ctxt(vdev, c);
                return -1;
            }
        }
        if (ema && cfg->max_bcn_size > BCN_STD_MAX_BCN)
            wlan_bcn_tmpl_buf_flags_set(vdev, 0xF000u);
        if (vdev->bcn_core != nullptr)
            vdev->bcn_core->dtim_count = 0;
        c->flags = BCN_CTXT_F_BUF_FREE;
        c->cur_idx = 0xFF;
        vdev->bcn_ctxt = c;
        created = 1;
    }
    if (c->bcn_buf == nullptr) {
        /* An access point beyond those the beacon reserve holds buffers
         * for grows it by one, as long as BCN_MGMT_KEEP buffers stay with
         * the other management frames. */
        if (wlan_mgmt_buf_bcn_reserve_get(0) == 0 && wlan_mgmt_buf_free_count(0) > BCN_MGMT_KEEP)
            wlan_mgmt_buf_bcn_reserve_set(0, 1);
        c->bcn_buf = wlan_mgmt_buf_alloc(BCN_BUF_FLAGS, 0);
    }
    // A context that vdev down left waiting for its last completions is taken back into use here.
    // Were the mark left set, the next completion to bring the count to 0 would free it under the
    // new user.
    wlan_bcn_ctxt_unrelease(c);
    return created;
}

namespace {

/* Guards every context's count of frames in flight, its released mark
 * and its freeing (a zero-filled mutex is a free one). */
kora_mutex_t g_inflight_lock;

}  // namespace

// Counts a frame in flight on c and returns true, or returns false and counts nothing. Each
// successful hold needs one wlan_bcn_ctxt_unhold. c is compared with the vdev's context before its
// flags are read, so a stale pointer is not followed.
bool wlan_bcn_ctxt_hold(const wlan_vdev *vdev, bcn_ctxt *c)
{
    kora_mutex_lock(&g_inflight_lock);
    /* The vdev's context is read here, under the lock the free takes: a c
     * read before a free on another thread is not counted on. */
    const bool ok = c != nullptr && wlan_bcn_ctxt(vdev) == c && !(c->flags & BCN_CTXT_F_RELEASED);
    if (ok)
        c->bcn_pending_count++;
    kora_mutex_unlock(&g_inflight_lock);
    return ok;
}

// The caller must still own a hold, which is what keeps c alive until the lock is taken. After a
// return of true the context is gone and c must not be used again.
bool wlan_bcn_ctxt_unhold(wlan_vdev *vdev, bcn_ctxt *c)
{
    kora_mutex_lock(&g_inflight_lock);
    // A count already at 0 stays there instead of wrapping to a large value that would block the
    // free.
    if (c->bcn_pending_count != 0)
        c->bcn_pending_count--;
    const bool last = c->bcn_pending_count == 0 && (c->flags & BCN_CTXT_F_RELEASED) && wlan_bcn_ctxt(vdev) == c;
    // wlan_bcn_ctxt_free takes the same lock again, so this relies on the mutex allowing its owner
    // to lock it more than once. Freeing before the unlock keeps a new hold or an unrelease from
    // slipping in between.
    if (last)
        wlan_bcn_ctxt_free(vdev);
    kora_mutex_unlock(&g_inflight_lock);
    return last;
}

void wlan_bcn_ctxt_unrelease(bcn_ctxt *c)
{
    kora_mutex_lock(&g_inflight_lock);
    bcn_ctxt_flags_clear(c, BCN_CTXT_F_RELEASED);
    kora_mutex_unlock(&g_inflight_lock);
}

// Releases in two stages. The TSF slot and the FILS context go at once, while the beacon context
// goes only when no frame is in flight; otherwise it is marked, and the last wlan_bcn_ctxt_unhold
// calls this again to finish.
void wlan_bcn_ctxt_free(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    kora_mutex_lock(&g_inflight_lock);
    /* The TSF slot a Max Channel Switch Time template took. */
    wal_vdev *wv = vdev->wal_vdev_ptr;
    if (vdev->bcn_ctxt != nullptr && wv != nullptr && wv->pdev != nullptr && wv->pdev->bcn_suspend_tsf != 0 &&
        wv->tsf_id != WAL_VDEV_SLOT_NONE)
        tsf_free(wv->pdev, wv);
    if (vdev->vdev_id < WLAN_VDEV_TBL_SLOTS && g_fils[vdev->vdev_id] != nullptr) {
        pool_put(g_pools.fils_buf, g_fils[vdev->vdev_id]->buf);
        pool_put(g_pools.fils_ctxt, g_fils[vdev->vdev_id]);
        g_fils[vdev->vdev_id] = nullptr;
    }
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    // With two frames in flight at vdev down, the context is only marked. The first completion
    // lowers the count to 1, the second to 0, and that one frees it.
    if (c != nullptr && c->bcn_pending_count != 0)
        bcn_ctxt_flags_set(c, BCN_CTXT_F_RELEASED);
    else if (c != nullptr)
        free_ctxt(vdev, c);
    kora_mutex_unlock(&g_inflight_lock);
}

bcn_fils_ctxt *wlan_bcn_fils_ctxt(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WLAN_VDEV_TBL_SLOTS ? g_fils[vdev->vdev_id] : nullptr;
}

bcn_fils_ctxt *wlan_bcn_fils_ctxt_alloc(wlan_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return nullptr;
    bcn_fils_ctxt *f = g_fils[vdev->vdev_id];
    // An existing context is returned unchanged, so the call can be repeated without a second
    // allocation.
    if (f != nullptr)
        return f;
    f = static_cast<bcn_fils_ctxt *>(pool_get(g_pools.fils_ctxt));
    if (f == nullptr) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "offload_ctxt POOL ALLOC FAILURE");
        return nullptr;
    }
    memset(f, 0, sizeof(*f));
    f->buf = static_cast<uint8_t *>(pool_get(g_pools.fils_buf));
    if (f->buf == nullptr) {
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_ERR, "buf POOL ALLOC FAILURE");
        // The context is entered in g_fils only once it has its buffer, so a failure here leaves
        // the table untouched and users of the table never meet a context without a buffer.
        pool_put(g_pools.fils_ctxt, f);
        return nullptr;
    }
    f->vdev_id = vdev->vdev_id;
    g_fils[vdev->vdev_id] = f;
    return f;
}

uint64_t wlan_beacon_tmpl_nontx_map(const wlan_vdev *vdev, uint32_t slot)
{
    const bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    // 0 therefore stands both for a slot that does not exist and for one whose map is empty.
    if (c == nullptr || c->slots == nullptr || slot >= c->slot_count)
        return 0;
    return c->slots[slot].nontx_map;
}

uint32_t wlan_beacon_probe_offload_enabled(const wlan_vdev *vdev)
{
    const bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr)
        return 0;
    const uint32_t en = (c->prb_flags[1] & WLAN_PRB_F_OFFLOAD) ? 1u : 0u;
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "WOW_PROBE_RESP_TX offload flags = 0x%x enabled = %d", c->prb_flags[1], en);
    return en;
}

// Appends to the tail, so the list keeps the order of registration. Nothing is reported when the
// vdev has no context or the pool is empty. Registering the same function twice gives two records,
// and freeing the context drops them all, so a new context needs a new registration.
void wlan_beacon_completion_cb_register(wlan_vdev *vdev, void (*cb)(void *, uint32_t, void *))
{
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr || cb == nullptr)
        return;
    auto *r = static_cast<bcn_cmpl_cb *>(pool_get(g_pools.cb_rec));
    if (r == nullptr)
        return;
    r->next = nullptr;
    r->cb = cb;
    r->arg = nullptr;
    if (c->cb_tail != nullptr)
        c->cb_tail->next = r;
    else
        c->cb_head = r;
    c->cb_tail = r;
}

// Removes the first record that matches, so a function registered twice needs two calls.
void wlan_beacon_completion_cb_unregister(wlan_vdev *vdev, void (*cb)(void *, uint32_t, void *))
{
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (c == nullptr)
        return;
    bcn_cmpl_cb *prev = nullptr;
    for (bcn_cmpl_cb *r = c->cb_head; r != nullptr; prev = r, r = r->next) {
        if (r->cb != cb)
            continue;
        if (prev != nullptr)
            prev->next = r->next;
        else
            c->cb_head = r->next;
        // When the last record goes, the tail moves back to its predecessor, or to null if the
        // list is now empty. Otherwise the next registration would link onto a freed record.
        if (c->cb_tail == r)
            c->cb_tail = prev;
        pool_put(g_pools.cb_rec, r);
        return;
    }
}

/* ---- events ------------------------------------------------------------------------------- */

void wlan_beacon_send_switch_count_event(uint32_t mac_id, uint32_t n, const uint32_t *vdev_ids, uint32_t count)
{
    // Vdevs beyond the limit are left out, and the event reports the reduced number.
    if (n > WLAN_BCN_CSA_EVT_MAX_VDEVS)
        n = WLAN_BCN_CSA_EVT_MAX_VDEVS;
    // Four fixed words, the array's header and one word per vdev: two vdevs make 28 bytes. Each
    // header's length leaves out the header itself, hence the 12 for the first part.
    const uint32_t len = 16 + 4 + 4 * n;
    wmi_evt_buf *e = wlan_vdev_event_alloc(len);
    if (e == nullptr)
        return;
    uint8_t *p = e->payload;
    put32(p, WLAN_BCN_TAG_CSA_SWITCH_COUNT << 16 | 12u);
    // The event numbers MACs from 1, so MAC 0 is sent as 1.
    put32(p + 4, mac_id + 1);
    put32(p + 8, count);
    put32(p + 12, n);
    put32(p + 16, 0x10u << 16 | 4 * n);
    for (uint32_t i = 0; i < n; i++)
        put32(p + 20 + 4 * i, vdev_ids[i]);
    wmi_event_send(e, WLAN_BCN_EVT_CSA_SWITCH_COUNT, len);
}

int32_t wlan_beacon_send_tx_status_event(const wlan_vdev *vdev, uint32_t code, uint32_t is_probe_response)
{
    if (vdev == nullptr)
        return -1;
    wmi_evt_buf *e = wlan_vdev_event_alloc(12);
    if (e == nullptr)
        return -1;
    const uint32_t tag = is_probe_response ? WLAN_BCN_TAG_PRB_TX_STATUS : WLAN_BCN_TAG_TX_STATUS;
    put32(e->payload, tag << 16 | 8u);
    put32(e->payload + 4, vdev->vdev_id);
    // Codes above 3 are folded into 3, so a code of 7 is reported as 3.
    put32(e->payload + 8, code > 3 ? 3u : code);
    wmi_event_send(e, is_probe_response ? WLAN_BCN_EVT_PRB_TX_STATUS : WLAN_BCN_EVT_TX_STATUS, 12);
    return 0;
}

void wlan_beacon_send_link_removal_event(const wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    wmi_evt_buf *e = wlan_vdev_event_alloc(32);
    if (e == nullptr)
        return;
    // The clock is read once, so the two time pairs below carry the same value, each with its low
    // word first.
    const uint64_t now = cmnos_time_us();
    uint8_t *p = e->payload;
    put32(p, WLAN_BCN_TAG_LINK_REMOVAL << 16 | 4u);
    put32(p + 4, vdev->vdev_id);
    put32(p + 8, WLAN_BCN_TAG_LINK_REMOVAL_TBTT << 16 | 20u);
    put32(p + 12, 0);
    put32(p + 16, (uint32_t)now);
    put32(p + 20, (uint32_t)(now >> 32));
    put32(p + 24, (uint32_t)now);
    put32(p + 28, (uint32_t)(now >> 32));
    wmi_event_send(e, WLAN_BCN_EVT_LINK_REMOVAL, 32);
}

/* ---- mesh countdown ------------------------------------------------------------------------ */

void wlan_beacon_mesh_countdown_start(wlan_vdev *vdev, uint32_t count)
{
    wlan_pmac *m = wlan_pmac_get(vdev->mac_id);
    if (m == nullptr)
        return;
    // Bit 7 chooses the unit and the low seven bits give the number of units: 0x05 runs 5 x 2048 =
    // 10240 µs, 0x85 runs 5 x 102400 = 512000 µs.
    m->mesh_unit_us = (count & 0x80u) ? BCN_MESH_UNIT_LONG_US : BCN_MESH_UNIT_SHORT_US;
    m->mesh_start_us = cmnos_time_us();
    m->mesh_started = 1;
    // A countdown already running on this MAC keeps its expiry; only the recorded unit and start
    // time are renewed. One timer serves all mesh vdevs of the MAC.
    if (m->mesh_armed)
        return;
    // The longest countdown, 127 x 102400 = 13004800 µs, fits well within 32 bits.
    const uint32_t us = m->mesh_unit_us * (count & 0x7Fu);
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "mesh VAP channel switch countdown timer in microseconds=%u", us);
    cmnos_timer_setfn(&m->mesh_timer, wlan_beacon_mesh_switch_timeout, vdev->mac_id);
    cmnos_timer_arm(&m->mesh_timer, us, 0);
    m->mesh_armed = 1;
}

void wlan_beacon_mesh_switch_timeout(cmnos_timer *, uint32_t arg)
{
    wlan_pmac *m = wlan_pmac_get(arg);
    if (m == nullptr)
        return;
    // The timer has fired, so the mark is cleared to let the next countdown arm it again.
    m->mesh_armed = 0;
    uint32_t ids[WLAN_BCN_CSA_EVT_MAX_VDEVS];
    uint32_t n = 0;
    // The second bound protects ids, which has room for the event's maximum only; vdevs found
    // after that are not reported.
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS && n < WLAN_BCN_CSA_EVT_MAX_VDEVS; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != arg ||
            v->sub_opmode != BCN_SUBTYPE_MESH || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            continue;
        bcn_ctxt *c = wlan_bcn_ctxt(v);
        if (c != nullptr)
            c->current_csa_count = 0;
        // A vdev without a beacon context has no count to clear but is still reported.
        ids[n++] = id;
    }
    WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "CSA_SWITCH_COUNT_STATUS_EVENT for mesh VAP is initiated");
    wlan_beacon_send_switch_count_event(arg, n, ids, 0);
}

/* ---- scan and pdev events ------------------------------------------------------------- */

void wlan_beacon_tmpl_check(wlan_scan_sch *, const wlan_scan_event *evt, void *arg)
{
    wlan_ctx *dev = static_cast<wlan_ctx *>(arg);
    if (evt == nullptr || dev == nullptr || evt->vdev_id >= WLAN_VDEV_TBL_SLOTS)
        return;
    const wlan_vdev *vdev = wlan_vdev_get(evt->vdev_id);
    // Only scans of an access point with the matching sub-type that is not being deleted count,
    // and only events whose active field is 0.
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) || vdev->ic_opmode != WLAN_IC_OPMODE_AP ||
        vdev->sub_opmode != BCN_SUBTYPE_PRB_MODE ||
        (wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING) || evt->active != 0)
        return;
    // The mode is kept per device, not per vdev: the last accepted event decides, and every type
    // other than the foreign-channel one sets it back to 0.
    dev->prb_resp_mode = evt->type == WLAN_SCAN_EVT_FOREIGN_CHAN ? 1u : 0u;
}

void wlan_beacon_pdev_event_cb(void *pdev, void *evt, void *arg)
{
    const wal_pdev *p = static_cast<const wal_pdev *>(pdev);
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    // The callback gets the WAL's pdev, while the word is stored in the WLAN's own record. An
    // event for a pdev with no such record is dropped.
    wlan_pdev *wp = p != nullptr ? wlan_pdev_find_by_wal(static_cast<const wlan_ctx *>(arg), p) : nullptr;
    if (wp == nullptr || e == nullptr)
        return;
    /* The record's third word is the first word of its payload. */
    uint32_t w = 0;
    memcpy(&w, e->payload, sizeof(w));
    wp->bcn_sched_word = w;
}

void wlan_beacon_tx_offload_events_register(wlan_ctx *dev)
{
    // Both registrations hand dev to their callbacks as the argument, so dev has to outlive them.
    // A missing scan scheduler, SoC or pdev is skipped without an error.
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx())
        (void)wlan_scan_sch_register(sch, WLAN_BCN_SCAN_REQUESTER, wlan_beacon_tmpl_check, dev);
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++)
        if (wal_pdev *pdev = wal_soc_get_pdev(i))
            (void)wal_pdev_register_event_handler(pdev, wlan_beacon_pdev_event_cb, dev, WAL_PDEV_EVT_SCHED_REQ);
}

void wlan_bcn_offload_reset(void)
{
    for (auto &m : g_pmac) {
        // The timer is part of the record about to be overwritten, so it has to be disarmed first.
        if (m.mesh_armed)
            (void)cmnos_timer_disarm(&m.mesh_timer);
        m = wlan_pmac{};
    }
    memset(g_fils, 0, sizeof(g_fils));
    memset(g_tmpl_buf_flags, 0, sizeof(g_tmpl_buf_flags));
    memset(g_swba_req, 0, sizeof(g_swba_req));
    // Only the pool pointers are dropped. Until wlan_bcn_offld_pools_init runs again, pool_get
    // returns null and context allocations fail.
    g_pools = bcn_offld_pools{};
    wlan_bcn_swba_reset();
    wlan_bcn_compl_reset();
}
