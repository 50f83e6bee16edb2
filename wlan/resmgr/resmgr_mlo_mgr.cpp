/*
 * The MLO manager: multi-link BSSs and their links, link ids and
 * properties, event callbacks, the anchor, link-bitmap requests and the
 * state lock, the vdev MLO records, the multi-link peer pool and the
 * set-up and teardown of a multi-link peer as its link peers come and go.
 *
 * vdev start creates the link of a multi-link access point and of its
 * partners on other chips; vdev stop deletes it.  A station link starts
 * active; an access-point link starts inactive and becomes active when a
 * module asks for a link bitmap that holds it: the manager moves the links
 * one at a time through their state machines (resmgr_mlo_mgr_sm.cpp),
 * first those that must leave, then those that must join, and calls the
 * request's completion once all have settled.  Modules that need the link
 * set to stay still take the state lock: granted at once when the links
 * are steady, else queued until they are.  Module ids become bits of the
 * 32-bit lock and state-change bitmaps through the platform's module map;
 * a module whose index does not fit is refused with an error trace.
 *
 * The peer manager asks, on "WLAN RT0", whether an ML peer is left before
 * it creates a multi-link peer on an access point; association sets up the
 * link peer's part of its ML peer; the peer's free hands each link peer to
 * the teardown.  A link peer's departure tells every partner chip that
 * serves another link of the same ML peer (ML_PEER_DELETE over the
 * multi-link IPC, once per chip), records the departure in the MAC's
 * history, frees the ML peer with its last link and the ML BSS with its
 * last link and peer.
 */
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"

#include <algorithm>
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_anchor.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_peer.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_up.h"

#define MLOMGR_LOG_MODULE 6u
#define MLOMGR_LOG_INFO 3u
#define MLOMGR_LOG_ERR 5u

// Bound of the mlomgr_sent log, not of the number of messages. Sending goes on past 32; the
// counter keeps counting while the later messages leave no entry.
#define MLOMGR_IPC_SENT_MAX 32u
#define MLOMGR_VDEV_INFO_POOL 32u

// The manager's state is held in fixed tables and pools, with in_use marking a taken entry. A
// record's index in this table is also its slot number and the argument of its state-lock timer,
// so entries must not be moved.
static mlomgr_ml_bss mlomgr_bss_tbl[MLOMGR_MAX_ML_BSS];
static mlomgr_ml_link mlomgr_link_pool[MLOMGR_ML_LINK_POOL];
static mlomgr_evt_cb_rec mlomgr_cb_pool[MLOMGR_EVT_CB_POOL];
static mlomgr_link_req mlomgr_req_pool[MLOMGR_LINK_REQ_POOL];
static mlomgr_lock_req mlomgr_lock_pool[MLOMGR_LOCK_REQ_POOL];
static mlomgr_vdev_mlo_info mlomgr_vdev_info_pool[MLOMGR_VDEV_INFO_POOL];
// Storage for the largest possible pool. Searches and the free count stop at
// mlomgr_peer_pool_size, so entries beyond that size are never handed out.
static mlomgr_ml_peer mlomgr_peer_pool[MLOMGR_ML_PEER_POOL_MAX];
static uint32_t mlomgr_peer_pool_size;
static uint32_t mlomgr_peer_pool_ready;
// Guards the ML peers: the list under each ML BSS, the link records in each peer and the pool's
// in_use marks.
static kora_mutex_t mlomgr_peer_mutex;
// Guards the ML BSS table and the link pool. The functions here that need both mutexes in turn
// release the peer mutex before they take this one.
static kora_mutex_t mlomgr_tbl_mutex;
static uint32_t mlomgr_mutex_ready;
static uint32_t mlomgr_chip_id;
static uint8_t mlomgr_hw_link[MLOMGR_NUM_MACS];
// Tells "set to 0" from "never set", since 0 is a valid hardware link id. Without it
// mlomgr_get_hw_link_id could not know when to fall back to the MAC id.
static uint8_t mlomgr_hw_link_set[MLOMGR_NUM_MACS];
static mlomgr_ml_hist_rec mlomgr_hist[MLOMGR_NUM_MACS][MLOMGR_ML_HIST_RECS];
// Slot that the next departure of each MAC is written to. Once the ring has wrapped, it is also
// the oldest record.
static uint32_t mlomgr_hist_idx[MLOMGR_NUM_MACS];
static mlomgr_ipc_sent mlomgr_sent[MLOMGR_IPC_SENT_MAX];
static uint32_t mlomgr_sent_cnt;
static uint32_t mlomgr_force_done_cnt;
/* The manager's context word (resmgr.mlo_mgr): the engine of the links. */
static void *mlomgr_engine;

/* ---- neighbours ------------------------------------------------------------------------ */

/* The WAL's ML-peer anchor move: the station's anchor link migrates to
 * the link index (its transmissions drained, its frames moved, the roles
 * switched). */
static void default_ml_peer_anchor(mlomgr_ml_peer *mp, uint32_t link_idx)
{
    // An ML peer gets its WAL record in mlomgr_wlan_ml_peer_setup, and only when the attach
    // succeeded. Until then there is no anchor to move below, and the call has no effect.
    wal_ml_peer *ml = mp != nullptr ? mp->wal_ml : nullptr;
    if (ml == nullptr || link_idx >= WAL_ML_MAX_LINKS)
        return;
    wal_ml_peer_anchor_migrate(link_idx, ml);
}

static void default_force_done(mlomgr_ml_bss *b)
{
    // Counted before the response goes out, so mlomgr_force_done_count already includes this
    // completion if the response path reads it.
    mlomgr_force_done_cnt++;
    resmgr_mlomgr_send_link_set_active_resp(b);
}

// The three calls that leave the manager for its neighbours, in the order of the struct's members:
// attach of a link to the WAL's ML peer, anchor move, force-link completion. Setup compares the
// attach member with wal_peer_init_ml_peer to know whether the real WAL is behind it.
static const mlomgr_ops k_default_ops = {wal_peer_init_ml_peer, default_ml_peer_anchor, default_force_done};
static mlomgr_ops g_ops = k_default_ops;

// The table is copied, so the caller's struct may go away afterwards. The members are called
// without a null check, so a replacement must fill in all three. A null argument puts the defaults
// back.
void mlomgr_ops_set(const mlomgr_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

uint32_t mlomgr_force_done_count(void) { return mlomgr_force_done_cnt; }

/* ---- small helpers ------------------------------------------------------------------- */

static void mutexes_ready(void)
{
    // The mutexes are initialised on first use as well as by mlomgr_init, so a lock taken before
    // the manager is initialised still finds them ready. mlomgr_reset leaves them alone, because
    // they hold no state of the links.
    if (!mlomgr_mutex_ready) {
        kora_mutex_init(&mlomgr_peer_mutex);
        kora_mutex_init(&mlomgr_tbl_mutex);
        mlomgr_mutex_ready = 1;
    }
}

static void mlomgr_lock(void)
{
    mutexes_ready();
    kora_mutex_lock(&mlomgr_peer_mutex);
}

static void mlomgr_unlock(void)
{
    kora_mutex_unlock(&mlomgr_peer_mutex);
}

static void tbl_lock(void)
{
    mutexes_ready();
    kora_mutex_lock(&mlomgr_tbl_mutex);
}

static void tbl_unlock(void) { kora_mutex_unlock(&mlomgr_tbl_mutex); }

static uint32_t mac_lo(const uint8_t a[6])
{
    // Packs the first four address bytes with byte 0 lowest, for the traces: 00:11:22:33:44:55
    // gives 0x33221100 here and 0x5544 from mac_hi.
    return (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
}

static uint32_t mac_hi(const uint8_t a[6])
{
    return (uint32_t)a[4] | (uint32_t)a[5] << 8;
}

static bool mac_zero(const uint8_t a[6])
{
    static const uint8_t zero[6] = {};
    return memcmp(a, zero, 6) == 0;
}

// Low 32 bits of a pointer, for trace arguments only. It must not be turned back into a pointer.
static uint32_t ptr(const void *p) { return (uint32_t)(uintptr_t)p; }

/* The bit of a module in the 32-bit module bitmaps, or WLAN_MODULE_BIT_NONE
 * (error trace) for a module the platform's map cannot place in them. */
static uint32_t module_bit(uint32_t module_id)
{
    const uint32_t bit = wlan_module_id_to_bit(module_id);
    // Callers must test for WLAN_MODULE_BIT_NONE before they shift by the result; the value is a
    // marker and not a bit position.
    if (bit == WLAN_MODULE_BIT_NONE) {
        WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_ERR, "mlomgr module_id %d has no bit", module_id);
        cmnos_error_trace_record();
    }
    return bit;
}

static wlan_vdev *live_vdev(uint32_t vdev_id)
{
    // A table entry can still be found while its state says free, so both tests are needed before
    // a vdev counts as existing. The result is null in either case.
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, vdev_id);
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

/* ---- life ------------------------------------------------------------------------------- */

void mlomgr_reset(void)
{
    // The timers come first: a timer that is still armed sits in a thread's timer list, and wiping
    // its record in place would leave the list pointing at cleared memory.
    for (mlomgr_ml_bss &b : mlomgr_bss_tbl)
        if (b.in_use)
            (void)cmnos_timer_disarm(&b.state_lock_timer);
    memset(mlomgr_bss_tbl, 0, sizeof(mlomgr_bss_tbl));
    memset(mlomgr_link_pool, 0, sizeof(mlomgr_link_pool));
    memset(mlomgr_cb_pool, 0, sizeof(mlomgr_cb_pool));
    memset(mlomgr_req_pool, 0, sizeof(mlomgr_req_pool));
    memset(mlomgr_lock_pool, 0, sizeof(mlomgr_lock_pool));
    memset(mlomgr_vdev_info_pool, 0, sizeof(mlomgr_vdev_info_pool));
    memset(mlomgr_peer_pool, 0, sizeof(mlomgr_peer_pool));
    mlomgr_peer_pool_size = 0;
    // Clearing the ready mark as well as the size makes the next user size the pool again from the
    // resource configuration.
    mlomgr_peer_pool_ready = 0;
    mlomgr_chip_id = 0;
    memset(mlomgr_hw_link, 0, sizeof(mlomgr_hw_link));
    memset(mlomgr_hw_link_set, 0, sizeof(mlomgr_hw_link_set));
    memset(mlomgr_hist, 0, sizeof(mlomgr_hist));
    memset(mlomgr_hist_idx, 0, sizeof(mlomgr_hist_idx));
    memset(mlomgr_sent, 0, sizeof(mlomgr_sent));
    mlomgr_sent_cnt = 0;
    mlomgr_force_done_cnt = 0;
    // The engine pointer is dropped here and the state-machine module told to forget its engine,
    // so that neither side keeps a reference to the other's old state. mlomgr_init creates a new
    // one.
    mlomgr_engine = nullptr;
    mlo_link_sm_engine_forget();
    mlomgr_ipc_reset();
    resmgr_mlomgr_wmi_reset();
}

void *mlomgr_init(resmgr *rm, wlan_ctx *dev)
{
    (void)rm;
    (void)dev;
    // The mutexes come first, then the engine that mlo_link_sm_attach relies on when links are
    // created. The returned engine pointer is what the resource manager stores as its context
    // word.
    mutexes_ready();
    resmgr_conc_trace_reset();
    mlomgr_engine = mlo_link_sm_engine_create();
    resmgr_mlomgr_wmi_init(dev);
    return mlomgr_engine;
}

void mlomgr_ml_peer_pool_init(uint32_t ml_peer_count)
{
    /* One base entry and max(count, 1) - 1 extra. */
    uint32_t n = ml_peer_count > 0 ? ml_peer_count : 1u;
    // Bounds the configured count to 1..MLOMGR_ML_PEER_POOL_MAX; a count of 0 still gives one
    // entry. The whole pool is wiped below without looking at in_use, so this must run before any
    // ML peer exists: the ML BSS lists and wlan_peer.ml_peer point straight into it.
    mlomgr_peer_pool_size = n < MLOMGR_ML_PEER_POOL_MAX ? n : MLOMGR_ML_PEER_POOL_MAX;
    memset(mlomgr_peer_pool, 0, sizeof(mlomgr_peer_pool));
    mlomgr_peer_pool_ready = 1;
}

/* Sized from the resource configuration the first time it is needed. */
static void mlomgr_pool_ready(void)
{
    // Run before each pool search and before the peer mutex is taken. Without it a search would
    // see a size of 0 and report an empty pool.
    if (!mlomgr_peer_pool_ready)
        mlomgr_ml_peer_pool_init(wlan_resource_ml_peer_count());
}

/* ---- ML BSS ----------------------------------------------------------------------------- */

static void state_lock_timer_fn(cmnos_timer *timer, uint32_t arg);

// A miss is an ordinary result, traced at info level: mlomgr_create_link uses it to decide whether
// to allocate. The address is compared only for entries in use, because a freed entry is all zero.
mlomgr_ml_bss *mlomgr_find_ml_bss_by_ml_bssid(const uint8_t mld_addr[6])
{
    for (mlomgr_ml_bss &b : mlomgr_bss_tbl)
        if (b.in_use && memcmp(b.mld_addr, mld_addr, 6) == 0)
            return &b;
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_find_ml_bss_by_ml_bssid not found");
    return nullptr;
}

// Takes the first free slot and does not look for an ML BSS with the same address, so callers must
// search with mlomgr_find_ml_bss_by_ml_bssid first. Returns null with an error trace when the
// table is full.
mlomgr_ml_bss *mlomgr_ml_bss_alloc(uint32_t opmode, const uint8_t mld_addr[6])
{
    for (uint32_t i = 0; i < MLOMGR_MAX_ML_BSS; i++) {
        mlomgr_ml_bss *b = &mlomgr_bss_tbl[i];
        if (b->in_use)
            continue;
        memset(b, 0, sizeof(*b));
        b->in_use = 1;
        b->slot = (uint8_t)i;
        b->opmode = (uint8_t)opmode;
        memcpy(b->mld_addr, mld_addr, 6);
        // One bit for each free logical link id, 0 to 3. alloc_link_id clears the bit and
        // mlomgr_delete_link sets it again.
        b->avail_link_ids = 0xFu;
        // The memset left 0 in both fields, which is a valid link id, so "none" has to be written
        // explicitly.
        b->primary_link_id = MLOMGR_PRIMARY_NONE;
        b->anchor_link_id = MLOMGR_ANCHOR_NONE;
        cmnos_timer_init(&b->state_lock_timer);
        // The timer gets the slot index instead of a pointer, so state_lock_timer_fn can check
        // that the slot is still in use before it touches the ML BSS.
        cmnos_timer_setfn(&b->state_lock_timer, state_lock_timer_fn, i);
        b->state_lock_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 "mlomgr_ml_bss_alloc ml_bss = 0x%x opmode = %d, ml_bssid47_32 = 0x%04x, ml_bssid31_0 = 0x%08x",
                 ptr(b),
                 opmode,
                 mac_hi(mld_addr),
                 mac_lo(mld_addr));
        return b;
    }
    cmnos_error_trace_record();
    return nullptr;
}

uint32_t mlomgr_ml_bss_count(void)
{
    uint32_t n = 0;
    for (const mlomgr_ml_bss &b : mlomgr_bss_tbl)
        n += b.in_use ? 1u : 0u;
    return n;
}

// Releases everything that points at the ML BSS before its own record is wiped. Queued link
// requests, event callbacks and lock requests are dropped without being called, so a module that
// waits for a completion gets none from here.
static void ml_bss_free(mlomgr_ml_bss *b)
{
    // Searches the pool by owner instead of walking b->links: a station link that was deleted
    // earlier has already left that array, yet its pool record is still taken and is given back
    // here.
    for (mlomgr_ml_link &l : mlomgr_link_pool)
        if (l.in_use && l.ml_bss == b) {
            WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "ml_link_free ml_link=0x%x", ptr(&l));
            memset(&l, 0, sizeof(l));
        }
    for (mlomgr_link_req *r = b->req_head; r != nullptr;) {
        // The successor is read before the record is cleared, because clearing wipes the next
        // pointer too. The two loops below do the same.
        mlomgr_link_req *n = r->next;
        memset(r, 0, sizeof(*r));
        r = n;
    }
    for (mlomgr_evt_cb_rec *c = b->cb_head; c != nullptr;) {
        mlomgr_evt_cb_rec *n = c->next;
        memset(c, 0, sizeof(*c));
        c = n;
    }
    for (mlomgr_lock_req *q = b->lock_head; q != nullptr;) {
        mlomgr_lock_req *n = q->next;
        memset(q, 0, sizeof(*q));
        q = n;
    }
    for (mlomgr_vdev_mlo_info &v : mlomgr_vdev_info_pool)
        if (v.in_use && v.ml_bss == b) {
            // The vdev's record outlives the ML BSS and belongs to the vdev, so only its two
            // pointers are cut. Code that follows vdev->mlo_ctx then sees null instead of a reused
            // slot.
            v.ml_bss = nullptr;
            v.link = nullptr;
        }
    (void)cmnos_timer_disarm(&b->state_lock_timer);
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_ml_bss_free ml_bss = 0x%x", ptr(b));
    memset(b, 0, sizeof(*b));
}

/* Frees the ML BSS when no link and no peer are left. */
static void ml_bss_free_if_empty(mlomgr_ml_bss *b)
{
    // Bridge links and peers keep the ML BSS alive as much as ordinary links do. Callers must not
    // use b after this, since it may have been wiped. Calling it on an already freed entry is
    // harmless because of the in_use test.
    if (b != nullptr && b->in_use && b->valid_link_bitmap == 0 && b->bridge_link_bitmap == 0 && b->peer_head == nullptr)
        ml_bss_free(b);
}

/* ---- links ------------------------------------------------------------------------------ */

static mlomgr_ml_link *link_take(void)
{
    // The record comes back cleared and already marked in use, so a caller that gives up
    // afterwards must wipe it again, as mlomgr_create_link does when no link id is left.
    for (mlomgr_ml_link &l : mlomgr_link_pool)
        if (!l.in_use) {
            memset(&l, 0, sizeof(l));
            l.in_use = 1;
            return &l;
        }
    return nullptr;
}

/* The lowest free logical link id, or MLOMGR_LINK_ID_NONE. */
static uint32_t alloc_link_id(mlomgr_ml_bss *b)
{
    uint32_t id = MLOMGR_LINK_ID_NONE;
    // Example: with avail_link_ids 0xE, id 0 is taken, so id 1 is chosen and 0xC remains. With 0
    // nothing is found and the bitmap stays as it is.
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        if (b->avail_link_ids & (1u << i)) {
            id = i;
            break;
        }
    if (id != MLOMGR_LINK_ID_NONE)
        b->avail_link_ids &= ~(1u << id);
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "resmgr_mlomgr_alloc_ml_link_id link_id = %d, avl_link_btmp = 0x%x",
             id,
             b->avail_link_ids);
    return id;
}

// Ordinary links are searched before bridge links. If a forced create has made two links with the
// same hardware id, the one with the lowest logical id in the first matching array wins.
mlomgr_ml_link *mlomgr_find_link_by_hw_link_id(const mlomgr_ml_bss *b, uint32_t hw_link_id)
{
    if (b == nullptr)
        return nullptr;
    for (mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->hw_link_id == hw_link_id)
            return l;
    for (mlomgr_ml_link *l : b->bridge_links)
        if (l != nullptr && l->hw_link_id == hw_link_id)
            return l;
    return nullptr;
}

static uint32_t link_word(const mlomgr_ml_link *l, const mlomgr_ml_bss *b)
{
    // Four trace fields in one word, a byte each. For example vdev 2, link 1, opmode value 1 and
    // anchor 0 give 0x02010100.
    return (uint32_t)l->vdev_id << 24 | (uint32_t)l->link_id << 16 | (uint32_t)b->opmode << 8 | b->anchor_link_id;
}

// Finds or creates the ML BSS by MLD address, then the link in it by hardware link id. Returns
// null on a bad parameter or when a pool or the four link ids run out; an ML BSS allocated for the
// failed call is freed again. *existed is 1 only when an earlier link was returned, and then no
// CREATED notification is sent.
mlomgr_ml_link *mlomgr_create_link(const mlomgr_link_params *p, uint32_t *existed)
{
    if (existed != nullptr)
        *existed = 0;
    if (p == nullptr || mac_zero(p->mld_addr))
        return nullptr;
    if (p->hw_link_id > MLOMGR_HW_LINK_MAX) {
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_ERR,
                 "mlomgr_create_link hw_link_id %d out of range vdev_id %d",
                 p->hw_link_id,
                 p->vdev_id);
        return nullptr;
    }
    const uint32_t mode = p->opmode == WLAN_IC_OPMODE_AP    ? MLOMGR_OPMODE_AP
                          : p->opmode == WLAN_IC_OPMODE_STA ? MLOMGR_OPMODE_STA
                                                            : 0u;
    // Opmodes other than access point and station have no multi-link form here. The test comes
    // before the table is touched, so a refused mode leaves no empty ML BSS behind.
    if (mode == 0)
        return nullptr;
    tbl_lock();
    /* A link of this chip names a vdev of the device's table. */
    if ((p->flags & MLOMGR_CREATE_F_LOCAL) && live_vdev(p->vdev_id) == nullptr) {
        tbl_unlock();
        WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_ERR, "mlomgr_create_link vdev_id %d not in the vdev table", p->vdev_id);
        return nullptr;
    }
    mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(p->mld_addr);
    if (b == nullptr)
        b = mlomgr_ml_bss_alloc(mode, p->mld_addr);
    if (b == nullptr) {
        tbl_unlock();
        return nullptr;
    }
    const bool bridge = (p->flags & MLOMGR_CREATE_F_BRIDGE) != 0;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_create_link old valid_link_bitmap=%x received hw_link_id=%d is_bridge_link = %d ",
             b->valid_link_bitmap,
             p->hw_link_id,
             bridge ? 1u : 0u);
    // With MLOMGR_CREATE_F_FORCE_CREATE the search is skipped, so a second link with the same
    // hardware id can be made. It still gets its own logical id.
    mlomgr_ml_link *old =
        (p->flags & MLOMGR_CREATE_F_FORCE_CREATE) ? nullptr : mlomgr_find_link_by_hw_link_id(b, p->hw_link_id);
    if (old != nullptr) {
        // A repeated create refreshes the flags only. Link id, addresses, vdev and the state
        // machine stay as they were, so a link that is already active is not disturbed.
        old->flags = (old->flags & ~MLOMGR_LINK_F_CREATOR) | (p->flags & MLOMGR_CREATE_F_COPY);
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 " mlomgr_create_link ml link already exists ml_bss = 0x%x vdev_id|link_id|op_mode|assoc_link =0x%08x, "
                 "valid_link_bitmap = 0x%x valid_bridge_link_bitmap = 0x%x ml_link = 0x%x ",
                 ptr(b),
                 link_word(old, b),
                 b->valid_link_bitmap,
                 b->bridge_link_bitmap,
                 ptr(old));
        tbl_unlock();
        if (existed != nullptr)
            *existed = 1;
        return old;
    }
    // The record is taken before the link id. If the pool is empty, avail_link_ids has not been
    // changed and there is no id to give back.
    mlomgr_ml_link *l = link_take();
    if (l == nullptr) {
        cmnos_error_trace_record();
        ml_bss_free_if_empty(b);
        tbl_unlock();
        return nullptr;
    }
    const uint32_t id = alloc_link_id(b);
    if (id == MLOMGR_LINK_ID_NONE) {
        // Gives the pool record back; ml_bss was not set yet, so ml_bss_free would not find it.
        memset(l, 0, sizeof(*l));
        ml_bss_free_if_empty(b);
        tbl_unlock();
        return nullptr;
    }
    const uint32_t bit = 1u << id;
    l->link_id = (uint8_t)id;
    l->hw_link_id = p->hw_link_id;
    l->vdev_id = p->vdev_id;
    l->mac_id = p->mac_id;
    memcpy(l->link_addr, p->link_addr, 6);
    l->words[0] = p->words[0];
    l->words[1] = p->words[1];
    l->half = p->half;
    l->ml_bss = b;
    // Only the flags that describe the link are kept. Requests to this function, such as bridge or
    // force-inactive, act below and are not stored through this mask.
    l->flags = p->flags & (MLOMGR_CREATE_F_COPY | MLOMGR_CREATE_F_LOCAL | MLOMGR_LINK_F_COPIED);
    if (p->flags & MLOMGR_CREATE_F_FORCE_CREATE)
        l->flags |= MLOMGR_LINK_F_FORCE_CREATE;
    // Both kinds of link draw from the same avail_link_ids, so an id is used in one of the two
    // arrays at a time. mlomgr_delete_link relies on this when it tells the kind by comparing
    // pointers.
    if (bridge) {
        b->bridge_links[id] = l;
        b->bridge_link_bitmap |= bit;
    } else {
        b->links[id] = l;
        b->valid_link_bitmap |= bit;
    }
    if (p->flags & MLOMGR_CREATE_F_FORCE_INACTIVE) {
        // A link is in at most one of the two force bitmaps after this, so the force-link
        // completion does not wait for it to be active and inactive at once.
        b->force_inactive_bitmap |= bit;
        b->force_active_bitmap &= ~bit;
    }
    uint32_t initial = MLO_LINK_INACTIVE;
    // A station link is put into both the current and the requested bitmap, with current equal to
    // target. The ML BSS therefore still counts as settled, and adding the link does not start a
    // change.
    if (b->opmode == MLOMGR_OPMODE_STA) {
        l->current = l->target = 1;
        b->cur_active_bitmap |= bit;
        b->requested_bitmap |= bit;
        initial = MLO_LINK_ACTIVE;
    } else {
        // An access-point link is in neither bitmap, which also counts as settled. It moves only
        // when a request names it and start_link_changes posts the activation.
        l->current = l->target = 0;
        l->flags |= MLOMGR_LINK_F_AP;
        if (p->flags & MLOMGR_CREATE_F_ANCHOR) {
            l->flags |= MLOMGR_LINK_F_AP | MLOMGR_LINK_F_ANCHOR_MARKS;
            b->anchor_link_id = (uint8_t)id;
        } else {
            l->flags &= ~MLOMGR_LINK_F_ANCHOR_MARKS;
        }
    }
    // The state machine starts in the state that matches l->current. It is attached after the link
    // has been entered in its ML BSS.
    mlo_link_sm_attach(l, initial);
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             " mlomgr_create_link ml_bss = 0x%x vdev_id|link_id|op_mode|assoc_link = 0x%08x, valid_link_bitmap = 0x%x "
             "valid bridge_link_bitmap = 0x%x ml_link =0x%X ",
             ptr(b),
             link_word(l, b),
             b->valid_link_bitmap,
             b->bridge_link_bitmap,
             ptr(l));
    tbl_unlock();
    // Sent after the table mutex is released, so a callback can call functions of this manager
    // that take it.
    mlomgr_notify_link_state(b, l, MLOMGR_NOTIF_CREATED);
    if (!(p->flags & MLOMGR_CREATE_F_FORCE_INACTIVE))
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 "mlomgr_update_force_link ml_bss = 0x%x force_active = 0x%x, force_inactive = 0x%x",
                 ptr(b),
                 b->force_active_bitmap,
                 b->force_inactive_bitmap);
    return l;
}

/* The lowest current-active link, or MLOMGR_ANCHOR_NONE. */
static uint32_t lowest_active(const mlomgr_ml_bss *b)
{
    // Looks at the ordinary links only. The pointer test guards against a bitmap bit whose link
    // has already left the array, since the caller dereferences the result.
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        if ((b->cur_active_bitmap & (1u << i)) && b->links[i] != nullptr)
            return i;
    return MLOMGR_ANCHOR_NONE;
}

// Notifies first, while the link can still be found in its ML BSS, then stops its state machine,
// then takes it out under the table mutex. Neither the link nor its ML BSS may be used after the
// call: the last link takes the ML BSS with it when no peer is left.
void mlomgr_delete_link(mlomgr_ml_link *link)
{
    if (link == nullptr || !link->in_use || link->ml_bss == nullptr)
        return;
    mlomgr_ml_bss *b = link->ml_bss;
    mlomgr_notify_link_state(b, link, MLOMGR_NOTIF_DELETED);
    mlo_link_sm_detach(link);
    tbl_lock();
    const uint32_t id = link->link_id;
    const uint32_t bit = 1u << id;
    // The id alone does not say whether this is a bridge link, so the stored pointer decides which
    // array and bitmap to clear.
    const bool bridge = id < MLOMGR_MAX_LINKS && b->bridge_links[id] == link;
    if (bridge) {
        b->bridge_links[id] = nullptr;
        b->bridge_link_bitmap &= ~bit;
    } else if (id < MLOMGR_MAX_LINKS && b->links[id] == link) {
        b->links[id] = nullptr;
        b->valid_link_bitmap &= ~bit;
    }
    // Clearing the link from both bitmaps keeps the comparison in links_settled balanced. A
    // requested bit left behind would be inherited by the next link that gets this id.
    b->cur_active_bitmap &= ~bit;
    b->requested_bitmap &= ~bit;
    // The accumulated force bits outlive the link when its properties entry is valid with
    // link_state 1 or 2. For other entries they are cleared, so that a later link with the same id
    // does not inherit them.
    const mlomgr_link_prop *pe = id < MLOMGR_MAX_LINKS ? &b->props.e[id] : nullptr;
    if (pe == nullptr || !(pe->flags & MLOMGR_PROP_F_VALID) || (pe->link_state != 1u && pe->link_state != 2u)) {
        b->acc_force_active &= ~bit;
        b->acc_force_inactive &= ~bit;
    }
    // Tests the link's mark and the ML BSS's id, since either may name this link as the anchor.
    const bool was_anchor = (link->flags & MLOMGR_LINK_F_ANCHOR) != 0 || b->anchor_link_id == id;
    b->avail_link_ids |= bit & 0xFu;
    if (was_anchor) {
        // The leaving link's active bit is already clear, so it cannot be picked again. Example:
        // links 0 and 1 active with 0 as anchor; deleting 0 leaves bitmap 0x2 and link 1 becomes
        // the anchor. With no active link the anchor id becomes MLOMGR_ANCHOR_NONE.
        const uint32_t a = lowest_active(b);
        b->anchor_link_id = (uint8_t)a;
        if (a != MLOMGR_ANCHOR_NONE)
            b->links[a]->flags |= MLOMGR_LINK_F_ANCHOR;
    }
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_delete_link ml_bss = 0x%x link_id = %d, valid_link_bitmap = 0x%x hw_link_id=%d",
             ptr(b),
             id,
             b->valid_link_bitmap,
             link->hw_link_id);
    // The vdev record keeps its ml_bss pointer, and only the link pointer is cut.
    // mlomgr_vdev_logical_link_id then answers -1 for the vdev.
    for (mlomgr_vdev_mlo_info &v : mlomgr_vdev_info_pool)
        if (v.in_use && v.link == link)
            v.link = nullptr;
    /* Station links go with their ML BSS. */
    if (b->opmode == MLOMGR_OPMODE_AP)
        memset(link, 0, sizeof(*link));
    // Must stay the last use of b, and comes after the link's pool record is cleared so that
    // ml_bss_free does not trace and free it a second time.
    ml_bss_free_if_empty(b);
    tbl_unlock();
}

uint32_t mlomgr_primary_hw_link_id(const mlomgr_ml_bss *b)
{
    // Despite the field's name, primary_link_id holds a hardware link id:
    // mlomgr_update_primary_link stores hw_link_id there. Do not use it to index links.
    return b != nullptr ? b->primary_link_id : MLOMGR_PRIMARY_NONE;
}

mlomgr_ml_link *mlomgr_link_by_index(const mlomgr_ml_bss *b, uint32_t idx)
{
    return b != nullptr && idx < MLOMGR_MAX_LINKS ? b->links[idx] : nullptr;
}

int32_t mlomgr_vdev_logical_link_id(const wlan_vdev *vdev)
{
    // The vdev's MLO record is reached through mlo_ctx. Result -1 covers a null vdev, a vdev
    // without a record and a record whose link is gone.
    const mlomgr_vdev_mlo_info *info =
        vdev != nullptr ? static_cast<const mlomgr_vdev_mlo_info *>(vdev->mlo_ctx) : nullptr;
    return info != nullptr && info->link != nullptr ? (int32_t)info->link->link_id : -1;
}

// Picks the link with the shortest beacon interval among this chip's links whose vdev is up.
// Partner links are left out because their vdevs are not in our table. Example: intervals 100, 50
// and 50 choose the second link, since an equal interval does not replace an earlier one. With no
// candidate the primary becomes MLOMGR_PRIMARY_NONE.
void mlomgr_update_primary_link(mlomgr_ml_bss *b)
{
    if (b == nullptr)
        return;
    tbl_lock();
    uint32_t best = MLOMGR_PRIMARY_NONE;
    uint32_t best_bi = 0xFFFFFFFFu;
    for (const mlomgr_ml_link *l : b->links) {
        if (l == nullptr || !(l->flags & MLOMGR_LINK_F_LOCAL))
            continue;
        const wlan_vdev *v = live_vdev(l->vdev_id);
        if (v == nullptr || !(v->vdev_state & WLAN_VDEV_STATE_UP))
            continue;
        const uint32_t bi = wlan_vdev_get_beacon_interval(v);
        if (bi < best_bi) {
            best_bi = bi;
            best = l->hw_link_id;
        }
    }
    b->primary_link_id = (uint8_t)best;
    tbl_unlock();
}

/* ---- link ids and properties ----------------------------------------------------------------- */

uint32_t mlomgr_logical_to_ieee(const mlomgr_ml_bss *b, uint32_t link_id)
{
    if (b != nullptr && link_id < MLOMGR_MAX_LINKS) {
        // The id from the properties comes first. A link without properties answers with its
        // hardware link id, so callers always get some id for a link that exists.
        if (b->props.valid_logical & (1u << link_id))
            return b->props.e[link_id].ieee_link_id;
        if (b->links[link_id] != nullptr)
            return b->links[link_id]->hw_link_id;
    }
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_ERR,
             "resmgr_mlomgr_logical_link_id_to_ieee_link_id link_id %d not valid",
             link_id);
    return MLOMGR_IEEE_NONE;
}

uint32_t mlomgr_ieee_to_logical(const mlomgr_ml_bss *b, uint32_t ieee_link_id)
{
    // Searches the properties only. A link that mlomgr_logical_to_ieee answered by its hardware id
    // is therefore not found here until its properties have been set.
    if (b != nullptr)
        for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
            if ((b->props.e[i].flags & MLOMGR_PROP_F_VALID) && b->props.e[i].ieee_link_id == ieee_link_id)
                return i;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_ERR,
             "resmgr_mlomgr_ieee_link_id_to_logical_link_id ieee_link_id %d not found",
             ieee_link_id);
    return MLOMGR_IEEE_NONE;
}

uint32_t mlomgr_logical_bmap_to_ieee(const mlomgr_ml_bss *b, uint32_t bmap)
{
    // Translates bit by bit; a logical link that has no IEEE id is dropped after its error trace.
    // Example: link 0 with IEEE id 1 and link 1 with IEEE id 4 turn 0x3 into 0x12.
    uint32_t out = 0;
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        if (bmap & (1u << i)) {
            const uint32_t ieee = mlomgr_logical_to_ieee(b, i);
            // Guards the shift: the "none" marker and ids that do not fit the 32-bit bitmap must
            // not reach it.
            if (ieee < 32)
                out |= 1u << ieee;
        }
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_logic_link_bmap 0x%x to ieee_link_bmap 0x%x", bmap, out);
    return out;
}

uint32_t mlomgr_ieee_bmap_to_logical(const mlomgr_ml_bss *b, uint32_t bmap)
{
    // Walks all 32 IEEE bits, while at most MLOMGR_MAX_LINKS can map to something. The range test
    // below drops those without a logical link.
    uint32_t out = 0;
    for (uint32_t i = 0; i < 32; i++)
        if (bmap & (1u << i)) {
            const uint32_t l = mlomgr_ieee_to_logical(b, i);
            if (l < MLOMGR_MAX_LINKS)
                out |= 1u << l;
        }
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_ieee_link_bmap 0x%x to logic_link_bmap 0x%x", bmap, out);
    return out;
}

uint32_t mlomgr_vdev_bmap_to_logical(uint32_t vdev_bmap, mlomgr_ml_bss **out_bss)
{
    // Vdevs that are free, not up, or without a link are passed over silently. Example: vdevs 1
    // and 3 holding links 0 and 2 turn 0xA into 0x5.
    uint32_t out = 0;
    mlomgr_ml_bss *last = nullptr;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        if (!(vdev_bmap & (1u << i)))
            continue;
        const wlan_vdev *v = live_vdev(i);
        if (v == nullptr || !(v->vdev_state & WLAN_VDEV_STATE_UP))
            continue;
        const mlomgr_vdev_mlo_info *info = static_cast<const mlomgr_vdev_mlo_info *>(v->mlo_ctx);
        if (info == nullptr || info->link == nullptr)
            continue;
        out |= 1u << info->link->link_id;
        // The ML BSS of the highest matching vdev is the one reported, so the result is meaningful
        // for vdevs of a single ML BSS. It is null when no vdev matched, together with a bitmap of
        // 0.
        last = info->link->ml_bss;
    }
    if (out_bss != nullptr)
        *out_bss = last;
    return out;
}

int32_t mlomgr_set_link_props(mlomgr_ml_bss *b, uint32_t idx, const mlomgr_link_prop *e)
{
    if (b == nullptr || e == nullptr || idx >= MLOMGR_MAX_LINKS)
        return MLOMGR_E_INVALID;
    // The entry is copied and then marked valid whatever flags the caller passed, so it agrees
    // with the valid_logical bit set next. mlomgr_logical_to_ieee tests that bit, while
    // mlomgr_ieee_to_logical tests the entry's flag.
    b->props.e[idx] = *e;
    b->props.e[idx].flags |= MLOMGR_PROP_F_VALID;
    b->props.valid_logical |= 1u << idx;
    if (e->ieee_link_id < 32)
        b->props.valid_ieee |= 1u << e->ieee_link_id;
    return MLOMGR_OK;
}

uint32_t mlomgr_is_link_active_after_vdev_repurp(wlan_ctx *dev, uint32_t vdev_id)
{
    // A null dev means the global device. The three steps that follow tolerate a missing vdev,
    // record or ML BSS and end in the same error trace.
    const wlan_vdev *v = wlan_vdev_find_vdev(dev != nullptr ? dev : g_pdev_p, vdev_id);
    const mlomgr_vdev_mlo_info *info = v != nullptr ? static_cast<const mlomgr_vdev_mlo_info *>(v->mlo_ctx) : nullptr;
    const mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr) {
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_ERR,
                 "resmgr_mlomgr_is_link_active_after_vdev_repurp ml_bss is null vdev id %d",
                 vdev_id);
        return 0;
    }
    // The entry is identified by the vdev's own MAC address and not by its link pointer. Only
    // valid entries with link_state 1 take part, and the first match decides.
    for (const mlomgr_link_prop &e : b->props.e)
        if ((e.flags & MLOMGR_PROP_F_VALID) && e.link_state == 1u && memcmp(e.link_addr, v->mac_addr, 6) == 0)
            return (e.flags & MLOMGR_PROP_F_ACTIVE_REPURP) ? 1u : 0u;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_ERR,
             "resmgr_mlomgr_is_link_active_after_vdev_repurp link_props not found vdev id %d",
             vdev_id);
    return 0;
}

/* ---- event callbacks ---------------------------------------------------------------------- */

int32_t mlomgr_register_event_callback(mlomgr_ml_bss *b, mlomgr_event_cb cb, void *arg)
{
    if (b == nullptr || !b->in_use)
        return MLOMGR_E_INVALID;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_register_event_callback ml_bss = 0x%x, cb_fn = 0x%x",
             ptr(b),
             (uint32_t)(uintptr_t)cb);
    // The function pointer alone is the key. Registering the same function with another argument
    // is refused with MLOMGR_E_ALREADY, and the first argument stays in force.
    for (mlomgr_evt_cb_rec *c = b->cb_head; c != nullptr; c = c->next)
        if (c->cb == cb)
            return MLOMGR_E_ALREADY;
    mlomgr_evt_cb_rec *rec = nullptr;
    for (mlomgr_evt_cb_rec &c : mlomgr_cb_pool)
        if (!c.in_use) {
            rec = &c;
            break;
        }
    if (rec == nullptr)
        return MLOMGR_E_NO_MEM;
    rec->in_use = 1;
    rec->cb = cb;
    rec->arg = arg;
    rec->next = nullptr;
    // Added at the tail, so callbacks run in the order in which they registered.
    if (b->cb_tail != nullptr)
        b->cb_tail->next = rec;
    else
        b->cb_head = rec;
    b->cb_tail = rec;
    return MLOMGR_OK;
}

// Matches the function pointer alone, as registration does, which is why the argument is ignored.
// Both ends of the list are repaired, so removing the only record leaves head and tail null.
int32_t mlomgr_deregister_event_callback(mlomgr_ml_bss *b, mlomgr_event_cb cb, void *arg)
{
    (void)arg;
    if (b == nullptr)
        return MLOMGR_E_NOT_FOUND;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_deregister_event_callback ml_bss = 0x%x, cb_fn = 0x%x",
             ptr(b),
             (uint32_t)(uintptr_t)cb);
    mlomgr_evt_cb_rec *prev = nullptr;
    for (mlomgr_evt_cb_rec *c = b->cb_head; c != nullptr; prev = c, c = c->next) {
        if (c->cb != cb)
            continue;
        if (prev != nullptr)
            prev->next = c->next;
        else
            b->cb_head = c->next;
        if (b->cb_tail == c)
            b->cb_tail = prev;
        memset(c, 0, sizeof(*c));
        return MLOMGR_OK;
    }
    return MLOMGR_E_NOT_FOUND;
}

void mlomgr_notify_link_state(mlomgr_ml_bss *b, const mlomgr_ml_link *link, uint32_t code)
{
    if (b == nullptr || link == nullptr)
        return;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_notify_link_state notif = %d, link_id = %d, vdev_id = %d",
             code,
             link->link_id,
             link->vdev_id);
    // A snapshot on the stack: callbacks get its address and must copy what they need after they
    // return. The link's flags are those at the time of the call, so later changes do not show in
    // it.
    const mlomgr_notif n = {code, link->link_id, link->vdev_id, link->flags};
    /* A callback may deregister itself: the next record is read first. */
    for (mlomgr_evt_cb_rec *c = b->cb_head; c != nullptr;) {
        mlomgr_evt_cb_rec *next = c->next;
        c->cb(b, c->arg, &n);
        c = next;
    }
}

void mlomgr_set_anchor_link(mlomgr_ml_bss *b, uint32_t link_id)
{
    if (b == nullptr || link_id == MLOMGR_ANCHOR_NONE)
        return;
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_set_anchor_link link_id = %d", link_id);
    // The anchor must be a link that exists and is active now; l->target is not enough. A request
    // that names an anchor therefore has it applied after the links have settled.
    mlomgr_ml_link *l = link_id < MLOMGR_MAX_LINKS ? b->links[link_id] : nullptr;
    if (l == nullptr || l->current != 1u) {
        cmnos_error_trace_record();
        return;
    }
    // Repeating the current anchor sends no notification and moves no peer. Callers can pass the
    // anchor again after each change without side effects.
    if (l->flags & MLOMGR_LINK_F_ANCHOR)
        return;
    // The peer mutex keeps the peer list and the link records steady while their marks change and
    // the WAL's anchor is moved. It is released before the notification below.
    mlomgr_lock();
    for (mlomgr_ml_peer *mp = b->peer_head; mp != nullptr; mp = mp->next) {
        uint32_t links = 0;
        for (mlomgr_ml_peer_link &pl : mp->links) {
            if (!(pl.flags & MLOMGR_PEER_LINK_F_VALID))
                continue;
            links++;
            if (pl.link_idx == link_id)
                pl.flags |= MLOMGR_PEER_LINK_F_ANCHOR;
            else
                pl.flags &= ~MLOMGR_PEER_LINK_F_ANCHOR;
        }
        // A peer with a single valid link has no other link to migrate from, so its mark is
        // updated above and the WAL is left alone.
        if (links > 1)
            g_ops.ml_peer_anchor(mp, link_id);
    }
    mlomgr_unlock();
    // The old mark is cleared on all links before the new one is set, so at most one ordinary link
    // carries MLOMGR_LINK_F_ANCHOR. The notification follows last, when flags and anchor_link_id
    // agree.
    for (mlomgr_ml_link *o : b->links)
        if (o != nullptr)
            o->flags &= ~MLOMGR_LINK_F_ANCHOR;
    l->flags |= MLOMGR_LINK_F_ANCHOR;
    b->anchor_link_id = (uint8_t)link_id;
    mlomgr_notify_link_state(b, l, MLOMGR_NOTIF_ANCHOR);
}

/* ---- link-bitmap requests ---------------------------------------------------------------- */

/* Every valid link has reached its target and the requested links are the
 * current ones. */
static bool links_settled(const mlomgr_ml_bss *b)
{
    // Two separate conditions. A link may have reached its target while the requested bitmap still
    // asks for another step: between the deactivations and the activations of one request no link
    // is moving, yet the ML BSS is not settled.
    for (const mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->current != l->target)
            return false;
    // Both sides are masked with the valid links, so bits without an ordinary link cannot keep the
    // ML BSS unsettled for ever.
    return (b->requested_bitmap & b->valid_link_bitmap) == (b->cur_active_bitmap & b->valid_link_bitmap);
}

bool mlomgr_allow_new_active_bitmap_req(mlomgr_ml_bss *b, uint32_t new_bitmap)
{
    if (b == nullptr)
        return false;
    // A held state lock blocks new changes even when the links are steady. new_bitmap does not
    // influence the answer; it is there for the trace.
    if (b->lock_held == 0 && links_settled(b))
        return true;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "resmgr_mlomgr_allow_new_active_bitmap_req DO NOT ALLOW new bitmap statelock:0x%x cur_bitmap:0x%x "
             "new_bitmap:0x%x",
             b->lock_held,
             b->cur_active_bitmap,
             new_bitmap);
    return false;
}

// Only queues the request. Nothing moves until mlomgr_process_link_bitmap_requests runs, and
// MLOMGR_OK means "queued" and not "done". The bitmap is not checked here, since the valid links
// may change before its turn comes; the callback reports an invalid one then.
int32_t mlomgr_request_link_bitmap(mlomgr_ml_bss *b, uint32_t module_id, uint32_t bitmap, uint32_t anchor,
                                   mlomgr_bitmap_cb cb, void *arg)
{
    if (b == nullptr || !b->in_use)
        return MLOMGR_E_INVALID;
    if (module_bit(module_id) == WLAN_MODULE_BIT_NONE)
        return MLOMGR_E_INVALID;
    mlomgr_link_req *r = nullptr;
    for (mlomgr_link_req &q : mlomgr_req_pool)
        if (!q.in_use) {
            r = &q;
            break;
        }
    if (r == nullptr) {
        cmnos_error_trace_record();
        return MLOMGR_E_NO_MEM;
    }
    memset(r, 0, sizeof(*r));
    r->in_use = 1;
    r->module_id = module_id;
    r->bitmap = bitmap;
    r->cb = cb;
    r->arg = arg;
    r->anchor = (uint8_t)anchor;
    // Tail insertion: requests are served in the order they arrive, one change at a time.
    if (b->req_tail != nullptr)
        b->req_tail->next = r;
    else
        b->req_head = r;
    b->req_tail = r;
    return MLOMGR_OK;
}

int32_t mlomgr_queue_link_bitmap(mlomgr_ml_bss *b, uint32_t bitmap, uint32_t anchor)
{
    return mlomgr_request_link_bitmap(b, MLOMGR_MODULE_BITMAP_REQ, bitmap, anchor, nullptr, nullptr);
}

/* The next link change towards the requested bitmap: the first active
 * link that must leave, one at a time; when none must, every requested
 * inactive link.  24 when a change started, 0 when there is none. */
static int32_t start_link_changes(mlomgr_ml_bss *b)
{
    // Example: current 0x3, requested 0x6. The first call deactivates link 0 and returns. When
    // that has completed, bss_continue calls again, no link has to leave, and link 2 is activated.
    // Links that leave go in turn, while links that join are posted together.
    for (mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->current == 1u && !(b->requested_bitmap & (1u << l->link_id))) {
            // The target is changed before the event is posted, so if the state machine reacts at
            // once, links_settled already sees the link as moving.
            l->target = 0;
            mlo_link_sm_post(l, MLO_LINK_EV_DEACTIVATE);
            return MLOMGR_PENDING;
        }
    bool started = false;
    for (mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->current == 0u && (b->requested_bitmap & (1u << l->link_id))) {
            l->target = 1;
            started = true;
            mlo_link_sm_post(l, MLO_LINK_EV_ACTIVATE);
        }
    return started ? MLOMGR_PENDING : MLOMGR_OK;
}

static void req_free(mlomgr_link_req *r) { memset(r, 0, sizeof(*r)); }

void mlomgr_process_link_bitmap_requests(mlomgr_ml_bss *b)
{
    if (b == nullptr || !b->in_use)
        return;
    // Each turn takes one request. The loop goes on while requests finish on the spot, and stops
    // when a change has started, a lock is held or the queue is empty. Requests left over are
    // picked up again through arm_continue.
    while (b->req_head != nullptr && mlomgr_allow_new_active_bitmap_req(b, b->req_head->bitmap)) {
        mlomgr_link_req *r = b->req_head;
        b->req_head = r->next;
        if (b->req_head == nullptr)
            b->req_tail = nullptr;
        WLAN_LOG(
            MLOMGR_LOG_MODULE,
            MLOMGR_LOG_INFO,
            "resmgr_mlomgr_process_link_bitmap_request requested_bitmap:0x%x cur_active_bitmap:0x%x,valid_bitmap:0x%x "
            " module_id:%d",
            r->bitmap,
            b->cur_active_bitmap,
            b->valid_link_bitmap,
            r->module_id);
        // Everything needed is copied out before the record is freed, because a callback may queue
        // a new request, which can take the same pool entry.
        const mlomgr_bitmap_cb cb = r->cb;
        void *arg = r->arg;
        const uint32_t bitmap = r->bitmap;
        const uint32_t anchor = r->anchor;
        const uint32_t module_id = r->module_id;
        req_free(r);
        // Example: with valid links 0x3, a request for 0x5 has 0x4 left over and is refused. An
        // empty bitmap is refused too, so this path never asks for all links to be off.
        if (bitmap == 0 || (bitmap & ~b->valid_link_bitmap) != 0) {
            if (cb != nullptr)
                cb(b, arg, MLOMGR_E_INVALID);
            continue;
        }
        // The links are already right, so only the anchor may have to move, and the request
        // completes without the state machines.
        if (bitmap == b->cur_active_bitmap) {
            mlomgr_set_anchor_link(b, anchor);
            if (cb != nullptr)
                cb(b, arg, MLOMGR_OK);
            continue;
        }
        // Stored before the first event is posted, since mlomgr_link_state_change_complete reads
        // requested_bitmap and the running_* fields and may be called from within the post.
        b->requested_bitmap = bitmap;
        b->running_anchor = anchor;
        b->running_cb = cb;
        b->running_arg = arg;
        const uint32_t mbit = wlan_module_id_to_bit(module_id);
        // The bitmap collects the modules that have asked for a change; the id was checked when
        // the request was queued, and the test keeps the shift within range.
        if (mbit != WLAN_MODULE_BIT_NONE)
            b->state_change_modules |= 1u << mbit;
        /* A change that settles at once has called the completion already. */
        if (start_link_changes(b) == MLOMGR_PENDING)
            return;
        // Reached when no link had to move for this bitmap. The running callback is cleared first,
        // so that a later completion does not call it a second time.
        b->running_cb = nullptr;
        b->running_arg = nullptr;
        if (cb != nullptr)
            cb(b, arg, MLOMGR_OK);
    }
    if (b->req_head == nullptr && b->pending_bitmap != 0)
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 "resmgr_mlomgr_setup_next_link_change_request state_change_bitmap 0x%x, pending_bitmap 0x%x",
                 b->state_change_modules,
                 b->pending_bitmap);
}

static void bss_continue(mlomgr_ml_bss *b);

/* The state-lock timer for 0: processing goes on from the thread's timer
 * list, after the caller's notification has returned.  A caller without a
 * timer list (a thread that is not a WLAN thread) goes on at once. */
static void arm_continue(mlomgr_ml_bss *b)
{
    const cmnos_thread_blk *blk = cmnos_thread_get_current();
    // After the direct call to bss_continue the request queue may already have advanced, so
    // callers must not rely on the state they saw before.
    if (!cmnos_thread_has_timers(blk)) {
        bss_continue(b);
        return;
    }
    cmnos_timer_arm(&b->state_lock_timer, 0, 0);
}

/* Continues the running change, else the queued requests. */
static void bss_continue(mlomgr_ml_bss *b)
{
    // Whoever holds the lock gets steady links. The work is not lost:
    // mlomgr_release_bss_state_lock comes back here once the last lock is gone.
    if (b->lock_held != 0)
        return;
    // Tells a change that is still running from one that waits for its next step. If a link is
    // moving, nothing new is started, and the request processing below refuses as well because the
    // links are not settled.
    bool moving = false;
    for (const mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->current != l->target)
            moving = true;
    if (!moving && (b->requested_bitmap & b->valid_link_bitmap) != (b->cur_active_bitmap & b->valid_link_bitmap)) {
        if (start_link_changes(b) == MLOMGR_PENDING)
            return;
    }
    mlomgr_process_link_bitmap_requests(b);
}

static void state_lock_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    // The timer can outlive the reason it was armed for, so a slot that was freed meanwhile is
    // ignored.
    if (arg >= MLOMGR_MAX_ML_BSS || !mlomgr_bss_tbl[arg].in_use)
        return;
    bss_continue(&mlomgr_bss_tbl[arg]);
}

static void grant_waiting_locks(mlomgr_ml_bss *b)
{
    // All waiting modules hold the lock before the first callback runs. A callback that releases
    // its own lock at once therefore does not restart link changes under the others.
    b->lock_held |= b->lock_wanted;
    b->lock_wanted = 0;
    mlomgr_lock_req *q = b->lock_head;
    // The queue is detached before the callbacks are called. A callback that asks for the lock
    // again builds a new list and does not disturb the walk over this one.
    b->lock_head = b->lock_tail = nullptr;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "resmgr_mlomgr_process_link_state_change_complete all bss Link (0x%x) are locked. Callbacks invoked",
             b->cur_active_bitmap);
    while (q != nullptr) {
        mlomgr_lock_req *n = q->next;
        const mlomgr_lock_cb cb = q->cb;
        void *arg = q->arg;
        // Freed before the callback, so the entry can be reused by a request made from inside it;
        // callback, argument and successor have been read already.
        memset(q, 0, sizeof(*q));
        if (cb != nullptr)
            cb(b, arg);
        q = n;
    }
}

// One step of a change has finished. If the request needs more steps, the next one is scheduled.
// Otherwise the anchor is set, the completion called, and then either the waiting locks are
// granted or the next request is scheduled.
void mlomgr_link_state_change_complete(mlomgr_ml_bss *b)
{
    // A continuation armed earlier is replaced by the decision made below, which arms the timer
    // again if there is more to do.
    if (b == nullptr || !b->in_use)
        return;
    (void)cmnos_timer_disarm(&b->state_lock_timer);
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "resmgr_mlomgr_process_link_state_change_complete cur_active_bitmap:0x%x new_active_bitmap:0x%x",
             b->cur_active_bitmap,
             b->requested_bitmap);
    resmgr_conc_trace_bitmap(b->cur_active_bitmap, b->requested_bitmap, b->anchor_link_id);
    if (!links_settled(b)) {
        arm_continue(b);
        return;
    }
    // Done while the new links are active, as mlomgr_set_anchor_link demands, and before the
    // completion, so the requester already sees the new anchor. MLOMGR_ANCHOR_NONE leaves the
    // anchor as it is.
    mlomgr_set_anchor_link(b, b->running_anchor);
    const mlomgr_bitmap_cb cb = b->running_cb;
    void *arg = b->running_arg;
    // Cleared before the call, so a completion that starts another change does not have its new
    // running fields wiped afterwards.
    b->running_cb = nullptr;
    b->running_arg = nullptr;
    b->running_anchor = MLOMGR_ANCHOR_NONE;
    if (cb != nullptr)
        cb(b, arg, MLOMGR_OK);
    // links_settled is asked again because the completion may have started another change. Waiting
    // locks go before queued requests: once they are granted the queue stands still until the last
    // one is released.
    if (b->lock_wanted != 0 && links_settled(b) && b->pending_bitmap == 0)
        grant_waiting_locks(b);
    else if (b->req_head != nullptr)
        arm_continue(b);
}

/* ---- the state lock -------------------------------------------------------------------------- */

int32_t mlomgr_acquire_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id, mlomgr_lock_cb cb, void *arg)
{
    // MLOMGR_OK means the lock is held on return and cb is not called. MLOMGR_PENDING means cb is
    // called later, when the links have settled. The lock is one bit for each module and not a
    // count, so a module that takes it twice gives it up with a single release.
    if (b == nullptr || !b->in_use)
        return MLOMGR_E_INVALID;
    const uint32_t bit = module_bit(module_id);
    if (bit == WLAN_MODULE_BIT_NONE)
        return MLOMGR_E_INVALID;
    bool lock_queued = false;
    for (const mlomgr_link_req *r = b->req_head; r != nullptr; r = r->next)
        lock_queued |= r->lock != 0;
    if (links_settled(b) || lock_queued) {
        b->lock_held |= 1u << bit;
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 "resmgr_mlo_mgr_acquire_bss_state_lock for linkbitmap:0x%x : links in steady state locked",
                 b->cur_active_bitmap);
        (void)cmnos_timer_disarm(&b->state_lock_timer);
        return MLOMGR_OK;
    }
    mlomgr_lock_req *q = nullptr;
    for (mlomgr_lock_req &x : mlomgr_lock_pool)
        if (!x.in_use) {
            q = &x;
            break;
        }
    if (q == nullptr) {
        cmnos_error_trace_record();
        return MLOMGR_E_NO_MEM;
    }
    memset(q, 0, sizeof(*q));
    q->in_use = 1;
    q->module_id = module_id;
    q->cb = cb;
    q->arg = arg;
    if (b->lock_tail != nullptr)
        b->lock_tail->next = q;
    else
        b->lock_head = q;
    b->lock_tail = q;
    // Set together with the queue entry: grant_waiting_locks turns these bits into held ones and
    // takes the callbacks from the queue. Withdraw and release therefore have to undo both.
    b->lock_wanted |= 1u << bit;
    return MLOMGR_PENDING;
}

/* Takes the module's queued request off the queue. */
static void lock_req_unqueue(mlomgr_ml_bss *b, uint32_t module_id)
{
    // Compares the full module id and stops at the first match. The tail is repaired when the last
    // entry goes, otherwise the next request would be hung on a cleared record.
    mlomgr_lock_req *prev = nullptr;
    for (mlomgr_lock_req *q = b->lock_head; q != nullptr; prev = q, q = q->next) {
        if (q->module_id != module_id)
            continue;
        if (prev != nullptr)
            prev->next = q->next;
        else
            b->lock_head = q->next;
        if (b->lock_tail == q)
            b->lock_tail = prev;
        memset(q, 0, sizeof(*q));
        break;
    }
}

void mlomgr_withdraw_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id)
{
    if (b == nullptr || !b->in_use)
        return;
    const uint32_t bit = module_bit(module_id);
    if (bit == WLAN_MODULE_BIT_NONE)
        return;
    // Takes back a request that is still waiting, and its callback will not be called. A lock
    // already granted stays held; that needs mlomgr_release_bss_state_lock.
    lock_req_unqueue(b, module_id);
    b->lock_wanted &= ~(1u << bit);
}

void mlomgr_release_bss_state_lock(mlomgr_ml_bss *b, uint32_t module_id)
{
    if (b == nullptr || !b->in_use)
        return;
    const uint32_t bit = module_bit(module_id);
    if (bit == WLAN_MODULE_BIT_NONE)
        return;
    // A release also cancels a request of the same module that is still queued, so the module is
    // left with neither a lock nor a callback to come.
    lock_req_unqueue(b, module_id);
    b->lock_held &= ~(1u << bit);
    b->lock_wanted &= ~(1u << bit);
    // Example: lock_held 0x24 with bit 2 released leaves 0x20, and the links stay frozen for the
    // module with bit 5. Link changes go on only when nothing is held and nobody waits.
    if (b->lock_held == 0 && b->lock_wanted == 0) {
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_INFO,
                 "resmgr_mlo_mgr_release_link_state_lock for link_bitmap = 0x%x",
                 b->cur_active_bitmap);
        arm_continue(b);
    }
}

/* ---- force-link completion ------------------------------------------------------------------- */

static uint32_t popcount4(uint32_t v)
{
    uint32_t n = 0;
    // Counts only the bits of possible links; higher bits of v are ignored.
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        n += (v >> i) & 1u;
    return n;
}

void mlo_set_force_link_active_callback(mlomgr_ml_bss *b, void *arg, const mlomgr_notif *n)
{
    // The callback is registered for all notifications, so those that do not change the active
    // links, such as created or anchor, are left out here.
    if (b == nullptr || n == nullptr || (n->code != MLOMGR_NOTIF_ACTIVE && n->code != MLOMGR_NOTIF_INACTIVE))
        return;
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlo_set_force_link_active_callback notify_type = %d, force_active = 0x%x, force_inactive = 0x%x, "
             "cur_active = 0x%x",
             n->code,
             b->force_active_bitmap,
             b->force_inactive_bitmap,
             b->cur_active_bitmap);
    bool met;
    // Three ways to be done. By inactive number: force_inactive 0x6 with cur_active 0x1 gives two
    // links off, enough for a wanted number of 2. By active number: the count must match exactly.
    // Otherwise each forced-active link must be on and each forced-inactive one off.
    if (b->force_mode == MLOMGR_FORCE_MODE_INACTIVE_NUM && (b->force_flags & MLOMGR_FORCE_F_LINK_NUM))
        met = popcount4(b->force_inactive_bitmap & ~b->cur_active_bitmap) >= b->wanted_inactive_num;
    else if (b->force_mode == MLOMGR_FORCE_MODE_ACTIVE_NUM)
        met = popcount4(b->cur_active_bitmap) == b->wanted_active_num;
    else
        met = (b->force_active_bitmap & ~b->cur_active_bitmap) == 0 &&
              (b->force_inactive_bitmap & b->cur_active_bitmap) == 0;
    // Meeting the force condition halfway through a change is not enough. The completion waits
    // until the current links equal the requested bitmap, so it reports the final set.
    if (!met || b->requested_bitmap != b->cur_active_bitmap)
        return;
    // Sent once for a force request: the callback removes itself right afterwards. That is allowed
    // during a notification, because mlomgr_notify_link_state reads the next record before it
    // calls.
    g_ops.force_done(b);
    (void)mlomgr_deregister_event_callback(b, mlo_set_force_link_active_callback, arg);
}

/* ---- vdev MLO records ------------------------------------------------------------------------ */

mlomgr_vdev_mlo_info *mlomgr_alloc_vdev_mlo_info(uint32_t vdev_id)
{
    // The new record has null link and ml_bss pointers and is not yet tied to the vdev's mlo_ctx.
    // Lookups through it treat it as "no link" until the caller fills it in. A full pool gives
    // null and an error trace.
    for (mlomgr_vdev_mlo_info &v : mlomgr_vdev_info_pool) {
        if (v.in_use)
            continue;
        memset(&v, 0, sizeof(v));
        v.in_use = 1;
        v.vdev_id = (uint8_t)vdev_id;
        WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_alloc_vdev_mlo_info vdev_info = 0x%x", ptr(&v));
        return &v;
    }
    cmnos_error_trace_record();
    return nullptr;
}

void mlomgr_free_vdev_mlo_info(mlomgr_vdev_mlo_info *info)
{
    if (info == nullptr || !info->in_use)
        return;
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_free_vdev_mlo_info vdev_info = 0x%x", ptr(info));
    // The record is wiped in place and does not touch the vdev, so a vdev whose mlo_ctx still
    // points here must have that pointer cleared by the caller.
    memset(info, 0, sizeof(*info));
}

uint32_t mlomgr_vdev_mlo_info_avail(void)
{
    uint32_t n = 0;
    for (const mlomgr_vdev_mlo_info &v : mlomgr_vdev_info_pool)
        n += v.in_use ? 0u : 1u;
    return n;
}

/* ---- ML peers ----------------------------------------------------------------------------- */

uint32_t mlomgr_wlan_ml_peer_avail(void)
{
    mlomgr_pool_ready();
    uint32_t n = 0;
    for (uint32_t i = 0; i < mlomgr_peer_pool_size; i++)
        n += mlomgr_peer_pool[i].in_use ? 0u : 1u;
    return n;
}

// Finds or creates: an ML peer with the same MLD address and id in this ML BSS is returned as it
// is, so the links of one station, set up one after another, share one record. A new one has no
// valid links and a link_cnt of 0.
mlomgr_ml_peer *mlomgr_wlan_ml_peer_alloc(mlomgr_ml_bss *ml_bss, const uint8_t mld_addr[6], uint32_t ml_peer_id)
{
    if (ml_bss == nullptr || mld_addr == nullptr ||
        (ml_bss->opmode != MLOMGR_OPMODE_AP && ml_bss->opmode != MLOMGR_OPMODE_STA))
        return nullptr;
    mlomgr_pool_ready();
    mlomgr_lock();
    // The search and the insertion happen under one hold of the mutex; otherwise two links of a
    // station could each find nothing and make two ML peers.
    for (mlomgr_ml_peer *p = ml_bss->peer_head; p != nullptr; p = p->next)
        if (memcmp(p->mld_addr, mld_addr, 6) == 0 && p->ml_peer_id == ml_peer_id) {
            mlomgr_unlock();
            return p;
        }
    mlomgr_ml_peer *p = nullptr;
    for (uint32_t i = 0; i < mlomgr_peer_pool_size && p == nullptr; i++)
        if (!mlomgr_peer_pool[i].in_use)
            p = &mlomgr_peer_pool[i];
    if (p == nullptr) {
        mlomgr_unlock();
        cmnos_error_trace_record();
        return nullptr;
    }
    memset(p, 0, sizeof(*p));
    p->in_use = 1;
    p->ml_bss = ml_bss;
    memcpy(p->mld_addr, mld_addr, 6);
    p->ml_peer_id = (uint16_t)(ml_peer_id > MLOMGR_ML_PEER_ID_NONE ? MLOMGR_ML_PEER_ID_NONE : ml_peer_id);
    // Each link record knows its own index from the start, so code that holds only the record,
    // like the teardown, can name the index to partners.
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        p->links[i].link_idx = (uint8_t)i;
    if (ml_bss->peer_tail != nullptr)
        ml_bss->peer_tail->next = p;
    else
        ml_bss->peer_head = p;
    ml_bss->peer_tail = p;
    mlomgr_unlock();
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "mlomgr_wlan_ml_peer_alloc ml_bss = 0x%x ml_peer = 0x%x, mld_addr47_32 = 0x%04x, mld_addr31_0 = 0x%08x",
             ptr(ml_bss),
             ptr(p),
             mac_hi(mld_addr),
             mac_lo(mld_addr));
    return p;
}

static void ml_bss_unlink(mlomgr_ml_bss *b, mlomgr_ml_peer *p)
{
    mlomgr_ml_peer *prev = nullptr;
    // The caller holds the peer mutex. The record itself is not cleared here, so q->next stays
    // readable while the neighbours and the tail are joined.
    for (mlomgr_ml_peer *q = b->peer_head; q != nullptr; prev = q, q = q->next) {
        if (q != p)
            continue;
        if (prev != nullptr)
            prev->next = q->next;
        else
            b->peer_head = q->next;
        if (b->peer_tail == q)
            b->peer_tail = prev;
        return;
    }
}

/* The WAL's configuration block of one local link of an association. */
/* The station's links on the partner chips, as the ML BSS knows them from
 * the partners' vdev starts: one link-info word per partner link, valid and
 * active, with its chip, hardware link and the partner's vdev.  A link
 * sits at the station's link index for it: the index the partner's own
 * association message named for that hardware link when it came first,
 * else the ML BSS's id of the link unless another link holds it (each
 * image numbers its ML BSS's links in the order they were made, so the id
 * may be the station's own link index here), else the first index left.
 * With one partner and the own link not the association link, the
 * partner's is: it is primary, association link, master and anchor.  The
 * count of links filled. */
static uint32_t wal_cfg_partner_links(wal_ml_peer_cfg *cfg, const wlan_peer *peer, const mlomgr_ml_peer *mp,
                                      const mlomgr_peer_setup *s)
{
    const mlomgr_vdev_mlo_info *info = static_cast<const mlomgr_vdev_mlo_info *>(peer->vdev->mlo_ctx);
    const mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr)
        return 0;
    // The station's own index is reserved before any partner link is placed, so none of the three
    // choices below can overwrite the own link's word.
    uint32_t taken = 1u << (s->link_idx & 3u);
    auto idx_of = [&](const mlomgr_ml_link *l) {
        for (uint32_t j = 0; mp != nullptr && j < MLOMGR_MAX_LINKS; j++) {
            // A valid record without a local peer was made from a partner's message. It is matched
            // by hardware link id and gives the index the partner uses, which both sides must
            // agree on.
            const mlomgr_ml_peer_link &pl = mp->links[j];
            if ((pl.flags & MLOMGR_PEER_LINK_F_VALID) && !pl.deleted && pl.peer == nullptr &&
                pl.hw_link_id == l->hw_link_id && !(taken & (1u << j)))
                return j;
        }
        // Example: the own link sits at index 0, so taken is 0x1, and the partner link's id in our
        // ML BSS is 0 too. The id collides, and the link gets index 1 from the search below.
        if (!(taken & (1u << l->link_id)))
            return (uint32_t)l->link_id;
        for (uint32_t j = 0; j < MLOMGR_MAX_LINKS; j++)
            if (!(taken & (1u << j)))
                return j;
        return (uint32_t)MLOMGR_MAX_LINKS;
    };
    uint32_t n = 0, last = MLOMGR_MAX_LINKS;
    for (const mlomgr_ml_link *l : b->links) {
        // Links of this chip are left out because wal_cfg_fill writes the own link itself. The
        // hardware id is bounded before it is used to look up the link's state byte.
        if (l == nullptr || !l->in_use || (l->flags & MLOMGR_LINK_F_LOCAL) || l->link_id >= MLOMGR_MAX_LINKS ||
            l->hw_link_id >= WAL_MLO_IPC_LINKS)
            continue;
        const uint32_t idx = idx_of(l);
        if (idx >= MLOMGR_MAX_LINKS)
            continue;
        taken |= 1u << idx;
        cfg->link_info[idx] =
            WAL_ML_LI_VALID | WAL_ML_LI_ACTIVE | (wal_mlo_link_state_byte(l->hw_link_id) & 7u) << WAL_ML_LI_CHIP_SHIFT |
            (uint32_t)l->hw_link_id << WAL_ML_LI_HW_SHIFT | (uint32_t)l->vdev_id << WAL_ML_LI_VDEV_SHIFT;
        last = idx;
        n++;
    }
    // last is a valid index whenever n is 1. With two or more partners, which of them has the
    // association link cannot be told here, and no role is given.
    if (n == 1 && !s->is_assoc)
        cfg->link_info[last] |= WAL_ML_LI_PRIMARY | WAL_ML_LI_ASSOC | WAL_ML_LI_MASTER | WAL_ML_LI_ANCHOR;
    return n;
}

static void wal_cfg_fill(wal_ml_peer_cfg *cfg, const wlan_peer *peer, const mlomgr_ml_peer *mp,
                         const mlomgr_peer_setup *s, uint32_t hw_link, uint32_t num_links)
{
    memset(cfg, 0, sizeof(*cfg));
    // The field has 12 bits; 0xFFF stands in it for "no id".
    const uint32_t id = s->ml_peer_id >= MLOMGR_ML_PEER_ID_NONE ? 0xFFFu : s->ml_peer_id & 0xFFFu;
    cfg->w0 = (num_links & WAL_ML_CFG_NUM_LINKS_MASK) | id << WAL_ML_CFG_ID_SHIFT |
              (s->link_idx & 3u) << WAL_ML_CFG_LINK_IDX_SHIFT;
    uint32_t li = WAL_ML_LI_VALID | WAL_ML_LI_ACTIVE | (mlomgr_chip_id & 7u) << WAL_ML_LI_CHIP_SHIFT |
                  (hw_link & 7u) << WAL_ML_LI_HW_SHIFT | (uint32_t)peer->vdev->vdev_id << WAL_ML_LI_VDEV_SHIFT;
    /* The primary link is the station's master link. */
    if (s->is_primary)
        li |= WAL_ML_LI_PRIMARY | WAL_ML_LI_MASTER;
    if (s->is_assoc)
        li |= WAL_ML_LI_ASSOC | WAL_ML_LI_ANCHOR;
    // Indexed by the station's link index, as the partner words are. The partner links are filled
    // in afterwards and avoid this slot.
    cfg->link_info[s->link_idx & 3u] = li;
    /* The station spans the partner links too: they count. */
    const uint32_t partners = wal_cfg_partner_links(cfg, peer, mp, s);
    // num_links may already include partner links known from their messages, so the larger of the
    // two counts is taken and not the sum. Examples: 1 known link and 1 partner give 2; 2 known
    // and 1 partner also give 2. The result is bounded to 3.
    const uint32_t all = std::min<uint32_t>(num_links > partners ? num_links : partners + 1u, 3u);
    cfg->w0 = (cfg->w0 & ~WAL_ML_CFG_NUM_LINKS_MASK) | all;
    memcpy(cfg->peer_mld, s->mld_addr, 6);
    // The own MLD address is taken from the vdev's record; without a record it stays zero from the
    // memset.
    const mlomgr_vdev_mlo_info *info = static_cast<const mlomgr_vdev_mlo_info *>(peer->vdev->mlo_ctx);
    if (info != nullptr)
        memcpy(cfg->own_mld, info->mld_addr, 6);
    cfg->emlsr = s->emlsr & WAL_ML_EMLSR_CFG_MASK;
}

// Ties one link peer to its ML peer and hands the link to the WAL. A failed attach is traced, yet
// the ML peer is still returned and stays linked to the peer, so the normal teardown cleans it up.
mlomgr_ml_peer *mlomgr_wlan_ml_peer_setup(wlan_peer *peer, const mlomgr_peer_setup *s)
{
    if (peer == nullptr || s == nullptr || peer->vdev == nullptr || s->link_idx >= MLOMGR_MAX_LINKS ||
        mac_zero(s->mld_addr))
        return nullptr;
    const mlomgr_vdev_mlo_info *info = static_cast<const mlomgr_vdev_mlo_info *>(peer->vdev->mlo_ctx);
    mlomgr_ml_bss *b = info != nullptr ? info->ml_bss : nullptr;
    if (b == nullptr) {
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_ERR,
                 "mlomgr_wlan_ml_peer_setup ml_bss is null vdev_id %d",
                 peer->vdev->vdev_id);
        cmnos_error_trace_record();
        return nullptr;
    }
    mlomgr_ml_peer *mp = mlomgr_wlan_ml_peer_alloc(b, s->mld_addr, s->ml_peer_id);
    if (mp == nullptr)
        return nullptr;
    const uint32_t hw_link = mlomgr_get_hw_link_id(peer->vdev->mac_id);
    mlomgr_lock();
    mlomgr_ml_peer_link &l = mp->links[s->link_idx];
    // Keeps link_cnt right over repeated calls. The same peer associating again changes nothing. A
    // local peer arriving at an index a partner has already made valid is not counted twice; an
    // unused or deleted slot adds one.
    if (l.peer != peer || l.deleted) {
        if (!(l.flags & MLOMGR_PEER_LINK_F_VALID) || l.deleted)
            mp->link_cnt++;
        l.deleted = 0;
        l.peer = peer;
    }
    // The flags are rewritten and not merged, so an association on another link clears an old
    // anchor mark here.
    l.flags = MLOMGR_PEER_LINK_F_VALID | (s->is_assoc ? MLOMGR_PEER_LINK_F_ANCHOR : 0u);
    l.hw_link_id = (uint8_t)hw_link;
    l.chip_id = (uint8_t)mlomgr_chip_id;
    uint32_t links = 0;
    // Counted while the mutex is held; the configuration below is then built from the copied
    // number, with the mutex released before the WAL is called.
    for (const mlomgr_ml_peer_link &x : mp->links)
        links += (x.flags & MLOMGR_PEER_LINK_F_VALID) ? 1u : 0u;
    mlomgr_unlock();
    // This back pointer is how the teardown finds the ML peer. It is set before the attach, whose
    // result does not undo it.
    peer->ml_peer = mp;
    uint32_t st = 0;
    if (peer->wal_peer_ptr != nullptr) {
        wal_ml_peer_cfg cfg;
        wal_cfg_fill(&cfg, peer, mp, s, hw_link, links);
        st = g_ops.ml_peer_attach(peer->wal_peer_ptr, &cfg, hw_link);
        // The WAL's record exists only when the real attach function ran, so with a substituted
        // one the lookup is skipped and wal_ml stays null. The anchor move then has nothing to act
        // on.
        if (st == 0 && s->ml_peer_id < MLOMGR_ML_PEER_ID_NONE && g_ops.ml_peer_attach == wal_peer_init_ml_peer)
            mp->wal_ml = wal_get_ml_peer(s->ml_peer_id);
        /* The partner links get the association's parameters. */
        if (st == 0 && g_ops.ml_peer_attach == wal_peer_init_ml_peer)
            (void)wal_ml_peer_send_assoc_ipc(peer->wal_peer_ptr, s->mld_addr);
    }
    if (st != 0)
        cmnos_error_trace_record();
    WLAN_LOG(
        MLOMGR_LOG_MODULE,
        MLOMGR_LOG_INFO,
        "mlomgr_wlan_ml_peer_setup ml_peer = 0x%x, peer = 0x%x, peer_info = 0x%x, wal_ml_peer = 0x%x, ml_peer_id = "
        "0x%x, link_id|vdev_id|hw_link_id|peer_num = 0x%08x",
        ptr(mp),
        ptr(peer),
        ptr(&l),
        ptr(mp->wal_ml),
        mp->ml_peer_id,
        s->link_idx << 24 | (uint32_t)peer->vdev->vdev_id << 16 | hw_link << 8 | links);
    return mp;
}

/* ---- chip and links --------------------------------------------------------------------- */

void mlomgr_chip_id_set(uint32_t chip_id)
{
    mlomgr_chip_id = chip_id;
}

uint32_t mlomgr_chip_id_get(void)
{
    return mlomgr_chip_id;
}

void mlomgr_hw_link_id_set(uint32_t mac_id, uint32_t hw_link_id)
{
    // Out-of-range MACs are ignored. Set this before links are created or peers set up, since
    // their records copy the hardware link id and are not updated later.
    if (mac_id >= MLOMGR_NUM_MACS)
        return;
    mlomgr_hw_link[mac_id] = (uint8_t)hw_link_id;
    mlomgr_hw_link_set[mac_id] = 1;
}

uint32_t mlomgr_get_hw_link_id(uint32_t mac_id)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return 0xFFu;
    // A MAC without an assigned id uses its own number. The out-of-range answer 0xFF is a marker
    // that callers may store in 8 bits.
    return mlomgr_hw_link_set[mac_id] ? mlomgr_hw_link[mac_id] : mac_id;
}

bool mlomgr_hw_link_is_local(uint32_t hw_link_id)
{
    const uint32_t n = g_pdev_p != nullptr && g_pdev_p->dev_count < MLOMGR_NUM_MACS ? g_pdev_p->dev_count : 1u;
    for (uint32_t m = 0; m < (n != 0 ? n : 1u); m++)
        if (mlomgr_get_hw_link_id(m) == hw_link_id)
            return true;
    return false;
}

mlomgr_ml_peer_link *mlomgr_ml_peer_link_of(const wlan_peer *peer)
{
    if (peer == nullptr || peer->ml_peer == nullptr)
        return nullptr;
    mlomgr_ml_peer *mp = static_cast<mlomgr_ml_peer *>(peer->ml_peer);
    // The link is recognised by its peer pointer. The teardown sets that pointer to null, so a
    // second teardown of the same peer finds no link and is treated as a duplicate.
    for (mlomgr_ml_peer_link &l : mp->links)
        if (l.peer == peer)
            return &l;
    return nullptr;
}

/* ---- teardown ----------------------------------------------------------------------------- */

void resmgr_mlomgr_peer_mlo_peer_delete_ipc(const mlomgr_ml_peer *ml_peer, uint32_t src_hw_link_id,
                                            uint32_t dest_hw_link_id, uint32_t link_idx_src)
{
    WLAN_LOG(MLOMGR_LOG_MODULE,
             MLOMGR_LOG_INFO,
             "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_delete_ipc send ML_PEER_DELETE  peer 0x%x src_hw_link_id %d "
             "dest_hw_link_id %d ml_peer_id %d link_idx_src %d",
             ptr(ml_peer),
             src_hw_link_id,
             dest_hw_link_id,
             ml_peer->ml_peer_id,
             link_idx_src);
    // The log keeps the first 32 messages. dest_chip is looked up among the valid links of the ML
    // peer and stays 0 when none matches the destination.
    if (mlomgr_sent_cnt < MLOMGR_IPC_SENT_MAX) {
        mlomgr_ipc_sent &s = mlomgr_sent[mlomgr_sent_cnt];
        s.dest_hw_link_id = (uint8_t)dest_hw_link_id;
        s.ml_peer_id = ml_peer->ml_peer_id;
        s.dest_chip = 0;
        for (const mlomgr_ml_peer_link &l : ml_peer->links)
            if ((l.flags & MLOMGR_PEER_LINK_F_VALID) && l.hw_link_id == dest_hw_link_id)
                s.dest_chip = l.chip_id;
    }
    // Counts beyond the log's size on purpose of mlomgr_ipc_sent_count, which reports the total;
    // mlomgr_ipc_sent_at checks both limits.
    mlomgr_sent_cnt++;
    uint8_t m[WAL_MLO_IPC_MSG_MAX];
    // The unused bytes of the message go out as zero and not as stack contents.
    memset(m, 0, sizeof(m));
    m[0] = MLOMGR_IPC_ML_PEER_DELETE;
    // The id is sent low byte first: 0x0123 gives 0x23 in byte 4 and 0x01 in byte 5. Byte 6 is the
    // leaving link's index, or 0xFF when the teardown found no link record.
    m[4] = (uint8_t)ml_peer->ml_peer_id;
    m[5] = (uint8_t)(ml_peer->ml_peer_id >> 8);
    m[6] = (uint8_t)link_idx_src;
    m[7] = (uint8_t)dest_hw_link_id;
    (void)resmgr_mlomgr_ipc_send(dest_hw_link_id, m);
}

mlomgr_ml_peer *mlomgr_find_ml_peer_by_id(uint32_t ml_peer_id, const uint8_t *mld)
{
    mlomgr_pool_ready();
    mlomgr_lock();
    mlomgr_ml_peer *found = nullptr;
    for (uint32_t i = 0; i < mlomgr_peer_pool_size && found == nullptr; i++) {
        mlomgr_ml_peer &p = mlomgr_peer_pool[i];
        // A null mld matches by id alone. With an address, both must agree, which separates an
        // earlier user of the id from the current one.
        if (p.in_use && p.ml_peer_id == ml_peer_id && (mld == nullptr || memcmp(p.mld_addr, mld, 6) == 0))
            found = &p;
    }
    mlomgr_unlock();
    return found;
}

mlomgr_ml_bss *mlomgr_ml_bss_at(uint32_t slot)
{
    // Turns a slot number back into an ML BSS. A free slot gives null, so callers can walk all
    // slots and skip the gaps.
    return slot < MLOMGR_MAX_ML_BSS && mlomgr_bss_tbl[slot].in_use ? &mlomgr_bss_tbl[slot] : nullptr;
}

void mlomgr_ml_peer_attach_partner(mlomgr_ml_peer *mp, uint32_t idx, uint32_t sender_sw_peer_id, uint32_t link_word)
{
    if (mp == nullptr || idx >= MLOMGR_MAX_LINKS)
        return;
    // The WAL attaches a partner link through a link peer of this chip, so the first live one is
    // looked up. When the partner's message comes before the local association there is none, and
    // the attach gets a null peer.
    wlan_peer *local = nullptr;
    uint32_t links = 0;
    for (const mlomgr_ml_peer_link &l : mp->links) {
        if (!(l.flags & MLOMGR_PEER_LINK_F_VALID) || l.deleted)
            continue;
        links++;
        if (l.peer != nullptr && local == nullptr)
            local = l.peer;
    }
    wal_ml_peer_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    // The IPC_INIT mark and the sender's fields in w1 distinguish this configuration from the one
    // wal_cfg_fill builds for a local association. The link count covers the links that are valid
    // and not deleted.
    cfg.w0 = (links & WAL_ML_CFG_NUM_LINKS_MASK) | ((uint32_t)mp->ml_peer_id & 0xFFFu) << WAL_ML_CFG_ID_SHIFT |
             WAL_ML_CFG_IPC_INIT;
    cfg.w1 = (sender_sw_peer_id & 0xFFFFu) << WAL_ML_CFG_SENDER_ID_SHIFT | (idx & 3u) << WAL_ML_CFG_SENDER_IDX_SHIFT;
    // Keeps the low 18 bits of the partner's word and sets the valid bit regardless of what was
    // sent.
    cfg.link_info[idx] = (link_word & 0x3FFFFu) | WAL_ML_LI_VALID;
    memcpy(cfg.peer_mld, mp->mld_addr, 6);
    const uint32_t st =
        g_ops.ml_peer_attach(local != nullptr ? local->wal_peer_ptr : nullptr, &cfg, mp->links[idx].hw_link_id);
    if (st != 0)
        cmnos_error_trace_record();
}

uint32_t mlomgr_ipc_sent_count(void)
{
    return mlomgr_sent_cnt;
}

const mlomgr_ipc_sent *mlomgr_ipc_sent_at(uint32_t i)
{
    return i < mlomgr_sent_cnt && i < MLOMGR_IPC_SENT_MAX ? &mlomgr_sent[i] : nullptr;
}

/* Whether the ML BSS knows hardware link hw as a partner's: a partner
 * context of it, or the link the partner's vdev start announced. */
static bool ml_bss_knows_partner(const mlomgr_ml_bss *b, uint32_t hw)
{
    // Also guards the shift by hw below.
    if (b == nullptr || hw >= 32)
        return false;
    if (b->partner_ctx_bitmap & (1u << hw))
        return true;
    for (const mlomgr_ml_link *l : b->links)
        if (l != nullptr && l->in_use && !(l->flags & MLOMGR_LINK_F_LOCAL) && l->hw_link_id == hw)
            return true;
    return false;
}

/* ML_PEER_DELETE to each partner chip serving another valid link,
 * reachable over the IPC; one message per chip, none to our own. */
static void ml_peer_tell_partners(mlomgr_ml_peer *mp, uint32_t own_hw_link, uint32_t link_idx)
{
    uint32_t told_chips = 0;
    const mlomgr_ml_bss *b = mp->ml_bss;
    for (const mlomgr_ml_peer_link &l : mp->links) {
        // A link with our own hardware id is the one that is leaving and needs no message.
        if (!(l.flags & MLOMGR_PEER_LINK_F_VALID) || l.hw_link_id == own_hw_link)
            continue;
        if (!ml_bss_knows_partner(b, l.hw_link_id))
            continue;
        // Several links may sit on one chip, and told_chips stops the second message: links on
        // chips 1, 1 and 2 lead to two messages, with told_chips ending at 0x6. The test against
        // 32 keeps the shift in range.
        if (l.chip_id == mlomgr_chip_id || l.chip_id >= 32 || (told_chips & (1u << l.chip_id)))
            continue;
        told_chips |= 1u << l.chip_id;
        resmgr_mlomgr_peer_mlo_peer_delete_ipc(mp, own_hw_link, l.hw_link_id, link_idx);
    }
}

static void ml_hist_add(uint32_t mac_id, const mlomgr_ml_peer *mp, uint32_t hw_link, uint32_t link_idx)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return;
    // Ring buffer for each MAC: the oldest record is overwritten. ml_peer is kept as a value for
    // identification and must not be followed, because the ML peer may be freed right after the
    // entry is written.
    mlomgr_ml_hist_rec &r = mlomgr_hist[mac_id][mlomgr_hist_idx[mac_id]];
    r.time_us = cmnos_time_us();
    r.ml_peer = mp;
    r.ml_peer_id = mp->ml_peer_id;
    r.hw_link_id = (uint8_t)hw_link;
    r.link_idx = (uint8_t)link_idx;
    mlomgr_hist_idx[mac_id] = (mlomgr_hist_idx[mac_id] + 1) % MLOMGR_ML_HIST_RECS;
}

const mlomgr_ml_hist_rec *mlomgr_ml_hist_get(uint32_t mac_id, uint32_t *next_idx)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return nullptr;
    // Hands out the ring itself and not a copy. The newest record is the one before *next_idx,
    // counted modulo MLOMGR_ML_HIST_RECS.
    if (next_idx != nullptr)
        *next_idx = mlomgr_hist_idx[mac_id];
    return mlomgr_hist[mac_id];
}

/* Frees the ML peer; returns its ML BSS when that one has nothing left. */
static mlomgr_ml_bss *ml_peer_free(mlomgr_ml_peer *mp)
{
    // The caller holds the peer mutex, so the ML BSS is not freed here but returned: its release
    // needs the table mutex, which callers take after dropping this one. b is read first because
    // the memset below wipes mp.
    mlomgr_ml_bss *b = mp->ml_bss;
    WLAN_LOG(
        MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_wlan_ml_peer_free ml_peer = 0x%x, ml_bss = 0x%x", ptr(mp), ptr(b));
    if (b != nullptr) {
        ml_bss_unlink(b, mp);
        /* An access-point ML BSS without peers needs no partner links. */
        if (b->opmode == MLOMGR_OPMODE_AP && b->peer_head == nullptr)
            b->partner_ctx_bitmap = 0;
    }
    memset(mp, 0, sizeof(*mp));
    return b != nullptr && b->in_use && b->peer_head == nullptr && b->valid_link_bitmap == 0 &&
                   b->bridge_link_bitmap == 0
               ? b
               : nullptr;
}

// Handles a partner's notice that its link of the ML peer is gone. It is the counterpart of
// mlomgr_wlan_ml_peer_teardown; whichever of the two takes link_cnt to 0 frees the ML peer.
void mlomgr_ml_peer_partner_link_gone(mlomgr_ml_peer *mp, uint32_t idx, uint32_t src)
{
    if (mp == nullptr || idx >= MLOMGR_MAX_LINKS)
        return;
    mlomgr_lock();
    mlomgr_ml_peer_link &pl = mp->links[idx];
    // A repeated notice, or one whose hardware link does not match the slot, is ignored. Otherwise
    // link_cnt would drop twice for one link and the ML peer would be freed while another link
    // uses it.
    if (!(pl.flags & MLOMGR_PEER_LINK_F_VALID) || pl.deleted || pl.hw_link_id != src) {
        mlomgr_unlock();
        return;
    }
    pl.deleted = 1;
    if (mp->link_cnt > 0)
        mp->link_cnt--;
    /* This chip's links were torn down first: the partner's was the last.
     * An ML peer only a partner's association made (no link of this chip
     * yet) stays for the local link that may still come. */
    bool local_left = false;
    for (const mlomgr_ml_peer_link &l : mp->links)
        if (l.peer != nullptr && !l.deleted)
            local_left = true;
    // Example: one local and one partner link. The local teardown comes first, sets local_gone and
    // takes link_cnt from 2 to 1; this notice takes it to 0 and frees the ML peer. In the other
    // order link_cnt is 1 here and the teardown frees it.
    mlomgr_ml_bss *empty = mp->link_cnt == 0 && !local_left && mp->local_gone ? ml_peer_free(mp) : nullptr;
    mlomgr_unlock();
    if (empty != nullptr) {
        tbl_lock();
        // The emptiness is tested again under the table mutex, because a link or peer may have
        // been added after the peer mutex was released.
        ml_bss_free_if_empty(empty);
        tbl_unlock();
    }
}

void mlomgr_wlan_ml_peer_teardown(wlan_peer *peer)
{
    if (peer == nullptr || peer->ml_peer == nullptr)
        return;
    mlomgr_ml_peer *mp = static_cast<mlomgr_ml_peer *>(peer->ml_peer);
    // Read before anything is changed: the hardware link and the link index go into the partners'
    // messages and the history, and the link record may be wiped further down.
    const uint32_t own_hw_link = mlomgr_get_hw_link_id(peer->mac_id);
    mlomgr_ml_peer_link *link = mlomgr_ml_peer_link_of(peer);
    const uint32_t link_idx = link != nullptr ? link->link_idx : 0xFFu;

    mlomgr_lock();
    // The partners are told before the counting, since ml_peer_free clears the link records that
    // name their chips.
    ml_peer_tell_partners(mp, own_hw_link, link_idx);
    mp->active_links = 0;
    ml_hist_add(peer->mac_id, mp, own_hw_link, link_idx);
    // A peer whose link was already taken out must not lower link_cnt again. Its back pointer is
    // still cleared, so later calls return at the top.
    if (link == nullptr || link->deleted) {
        mlomgr_unlock();
        WLAN_LOG(MLOMGR_LOG_MODULE,
                 MLOMGR_LOG_ERR,
                 "mlomgr_wlan_ml_peer_teardown duplicate ml_peer = 0x%x, peer_info = 0x%x",
                 ptr(mp),
                 ptr(link));
        peer->ml_peer = nullptr;
        return;
    }
    if (mp->link_cnt > 0)
        mp->link_cnt--;
    // The slot stays valid but deleted, with its peer pointer cleared. Setup recognises that state
    // and counts the link again if the station comes back on this index.
    link->deleted = 1;
    link->peer = nullptr;
    // Lets a later partner notice free the ML peer. Without the mark,
    // mlomgr_ml_peer_partner_link_gone would keep it for a local link still to come.
    mp->local_gone = 1;
    mlomgr_ml_bss *empty = mp->link_cnt == 0 ? ml_peer_free(mp) : nullptr;
    mlomgr_unlock();
    // mp may be cleared memory by now, ready for reuse, so the peer must not keep pointing at it.
    peer->ml_peer = nullptr;
    if (empty != nullptr) {
        tbl_lock();
        ml_bss_free_if_empty(empty);
        tbl_unlock();
    }
}
