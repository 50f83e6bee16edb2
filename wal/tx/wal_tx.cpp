/*
 * The WAL transmit path's entry points on the "WLAN TAC0" thread: the TQM
 * transmit-abort step.  The transmit interrupt lives in wal_tx_isr.cpp,
 * the completion DSR and the completion of frame lists in
 * wal_tx_compl_*.cpp.
 *
 * They run on "WLAN TAC0" from its loop (the abort step on the caller's
 * thread) and must never block.  The queue signals' handler has no
 * sequences to serve and returns at once.
 *
 * At start-up (platform thread, before any WLAN thread) the WLAN main init
 * creates the local-frame record, the management buffer context and, once
 * per image, the soc-wide service-class table; the service-class
 * configuration then installs its id check in the same context.
 */
#include "wal/wal_tx.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/sawf.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev_ctrl.h"

#define WAL_TX_LOG_MODULE 2u
#define WAL_TX_LOG_INFO 2u
#define WAL_TX_LOG_ERR 1u

/* The transmit abort's TQM synchronisation: takes what the TQM's status
 * ring 1 holds and hands out (out, when given) how many statuses it took;
 * always 0. */
int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out)
{
    (void)a, (void)b;
    const uint32_t n = wal_tqm_status_ring1_drain();
    if (out != nullptr)
        *(uint32_t *)out = n;
    return 0;
}

/* ---- start-up ------------------------------------------------------------------ */

/* Called once by the WLAN start-up on the platform thread, before any WLAN
 * thread exists: the service-class table. */

void wal_htt_stats_init(void) { sawf_init(); }

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  Each allocates or records its context; no transmit queues, service
 * classes or per-MAC transmit state are set up. */

static uint16_t wal_tx_soc_cfg;

/* The service-class table, the one the HTT statistics' start sets up. */
void wal_tx_svc_class_table_init(void) { sawf_init(); }

/* Keeps the soc's transmit configuration word of the WMI init. */
void wal_tx_soc_init(wal_soc *soc, uint16_t cfg)
{
    (void)soc;
    wal_tx_soc_cfg = cfg;
}

/* No transmit interrupts are bound before the transmit rings exist. */
void wal_tx_soc_intr_init(wal_soc *soc)
{
    (void)soc;
}

/* The soc's transmit context: 64 bytes of the soc's memory, as
 * wal_alloc_soc_mem answers them. */
void *wal_tx_soc_ctx_create(wal_soc *soc)
{
    (void)soc;
    return wal_alloc_soc_mem(64);
}

/* Sets nothing up: the per-peer transmit records are the peers' TID
 * queues, made with each peer. */
void wal_tx_soc_peer_init(wal_soc *soc, uint32_t max_peers, uint8_t cfg_byte)
{
    (void)soc;
    (void)max_peers;
    (void)cfg_byte;
}

/* The pdev's transmit context (tx_send_attach's), the pdev's handle to
 * its transmit side. */
void *wal_tx_pdev_attach(wal_pdev *pdev, uint32_t cfg_word) { return tx_send_attach(pdev, cfg_word); }

/* The transmit stall checks the pdevs asked for, counted by MAC (MACs 0
 * to 3; a pdev of another MAC is not counted). */
static uint32_t g_wal_tx_stall_checks[4];

void wal_tx_stall_check(wal_pdev *pdev)
{
    if (pdev != nullptr && pdev->mac_id < 4)
        g_wal_tx_stall_checks[pdev->mac_id]++;
}

/* A MAC's stall checks so far; 0 for a MAC above 3. */
uint32_t wal_tx_stall_check_count(uint32_t mac_id) { return mac_id < 4 ? g_wal_tx_stall_checks[mac_id] : 0; }

/* The resume that waits for the completion interrupt. */
uint32_t wal_tx_resume(wal_pdev *pdev, uint32_t module) { return wal_tx_abort_resume(pdev, 0, module); }

/* ---- pdev attach steps -------------------------------------------------------------- */

/* The per-queue init, the statistics init, the hook and the pdev init
 * have no work here (wal_tx_setup_calls.cpp): the transmit queues hold
 * the pdev's transmit state.  The last step attaches the pdev's port to
 * the air. */
void wal_tx_pdev_finish(wal_pdev *pdev) { wal_tx_air_attach(pdev); }

/* ---- vdev attach and detach ------------------------------------------------------ */

#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"

/* The vdev's transmit state is its connection pause's, its block-ack's and its MU-EDCA state; the handle is the
 * vdev's transmit sub-record.  The congestion-control and TID inits, the teardown and the queue release have no
 * work here (wal_tx_setup_calls.cpp). */
/* The current vdev of each pdev's transmit context (by MAC id). */
static wal_vdev *wal_tx_cur_vdev[4];

/* Resets the vdev's MU-EDCA state; the handle is the vdev's transmit
 * sub-record (null without a vdev). */
void *wal_tx_vdev_attach(wal_vdev *vdev)
{
    wal_vdev_mu_edca_reset(vdev);
    return vdev != nullptr ? (void *)vdev->tx : nullptr;
}

/* The vdev's connection-pause state. */
void wal_tx_vdev_pause_init(wal_vdev *vdev) { wal_tx_pause_vdev_attach(vdev); }
/* The vdev's block-ack state. */
void wal_tx_vdev_ba_init(wal_vdev *vdev) { wal_ba_vdev_attach(vdev); }
/* Gives up the vdev's connection-pause and block-ack state. */
void wal_tx_vdev_release(wal_vdev *vdev)
{
    wal_tx_pause_vdev_detach(vdev);
    wal_ba_vdev_detach(vdev);
}

void wal_tx_cur_vdev_reset(void)
{
    for (wal_vdev *&v : wal_tx_cur_vdev)
        v = nullptr;
}

/* The slot of the pdev's current transmit vdev; null for no pdev or a
 * MAC id beyond the table. */
wal_vdev **wal_tx_cur_vdev_ref(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= sizeof(wal_tx_cur_vdev) / sizeof(wal_tx_cur_vdev[0]))
        return nullptr;
    return &wal_tx_cur_vdev[pdev->mac_id];
}

/* ---- peer event notifier --------------------------------------------------------- */

#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_peer.h"

/* Message 4: the event record, then the callback and the sw_peer_id.
 * Pointers are 32-bit words on this system.  The caller's len bytes of
 * record (at most size) come first; the rest of the record is zero. */
static void wal_tx_peer_evt_fill(uint8_t *m, uint32_t size, const void *evt, uint32_t len, uint32_t event_bit,
                                 wal_peer_evt_cb_t cb, uint16_t sw_peer_id)
{
    memset(m, 0, size + WAL_PEER_EVT_MSG_TAIL);
    if (evt != nullptr)
        memcpy(m, evt, len);
    memcpy(m, &event_bit, 4);
    const uint32_t cb_word = (uint32_t)(uintptr_t)cb;
    memcpy(m + size, &cb_word, 4);
    memcpy(m + size + 4, &sw_peer_id, 2);
}

static uint32_t wal_peer_notify_oversized;

/* Event records refused for being longer than their event's layout (a
 * listener would read them wrongly). */
uint32_t wal_peer_notify_event_refused(void) { return __atomic_load_n(&wal_peer_notify_oversized, __ATOMIC_SEQ_CST); }

/* Sends the peer's event to each registration of its vdev that asked for
 * event_bit (for every peer, or for this one) as message 4 on the
 * registrant's thread; nothing for a peer being deleted or without a
 * vdev, or for an event nobody listens to. */
void wal_peer_notify_event(wal_peer *peer, const void *evt, uint32_t len, uint32_t event_bit)
{
    if (peer == nullptr || peer->vdev == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    if (evt == nullptr)
        len = 0;
    /* The handler copies exactly this many bytes before the callback. */
    const uint32_t size = wal_peer_event_size(event_bit);
    /* A record longer than its event's is not laid out as the listeners
     * read it: nobody gets it. */
    if (len > size) {
        __atomic_fetch_add(&wal_peer_notify_oversized, 1u, __ATOMIC_SEQ_CST);
        return;
    }
    wal_vdev *vdev = peer->vdev;
    /* A peer nobody listens to costs these two loads. */
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || !((q->event_mask | vdev->peer_evt_mask) & event_bit))
        return;
    uint32_t hi = 0;
    if (len >= 8)
        memcpy(&hi, (const uint8_t *)evt + 4, 4);
    const bool watched = (((uint64_t)hi << 32) | event_bit) == g_wal_peer_watched_event;

    kora_rmutex_lock(&vdev->peer_evt_lock);
    vdev->peer_evt_depth++;
    wal_peer_event_reg *r = vdev->peer_evt_head;
    while (r != nullptr) {
        /* Records unregistered while the lock is down are only marked, so
         * the next one stays on the list. */
        wal_peer_event_reg *next = r->next;
        if (r->remove_pending || !(r->event_mask & event_bit) || (r->peer != nullptr && r->peer != peer)) {
            r = next;
            continue;
        }
        /* The watched event reaches the peer once until it is handled,
         * however many records want it. */
        if (watched && peer->presend_ps_pending)
            break;
        cmnos_thread_blk *thread = cmnos_thread_get_by_id(r->thread_id);
        uint8_t *m = thread != nullptr ? (uint8_t *)cmnos_thread_msg_reserve(thread, WAL_PEER_EVT_MSG_ID,
                                                                              size + WAL_PEER_EVT_MSG_TAIL)
                                       : nullptr;
        if (m != nullptr) {
            wal_tx_peer_evt_fill(m, size, evt, len, event_bit, r->callback, peer->sw_peer_id);
            if (watched)
                peer->presend_ps_pending = 1;
        }
        kora_rmutex_unlock(&vdev->peer_evt_lock);
        if (m != nullptr)
            cmnos_thread_msg_post(thread);
        kora_rmutex_lock(&vdev->peer_evt_lock);
        r = next;
    }
    vdev->peer_evt_depth--;
    if (vdev->peer_evt_depth == 0)
        wal_peer_event_reap(vdev);
    kora_rmutex_unlock(&vdev->peer_evt_lock);
}

/* ---- TIDs and flows of a peer ----------------------------------------------------- */

#include "platform/mem/pool_mgr_api.h"

/* The TID allocation calls these on the thread that creates the TID.
 * The pdev's queue check, its flow list and a flow's flush have no work
 * here (wal_tx_setup_calls.cpp); the flow pool hand-out is complete. */

static uint32_t wal_txctl_mac_bits;
static uint8_t wal_txctl_override;

/* The pdev's bit of the transmit-control MAC mask; an override without
 * bit 0 answers 0 for every MAC, as does a MAC id above 31. */
uint32_t wal_txctl_mask_bit_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= 32)
        return 0;
    if (wal_txctl_override != 0 && !(wal_txctl_override & 1u))
        return 0;
    return (wal_txctl_mac_bits >> pdev->mac_id) & 1u;
}

/* Sets (on) or clears a MAC's bit; MAC ids above 31 are ignored. */
void wal_txctl_mask_bit_set(uint32_t mac_id, uint32_t on)
{
    if (mac_id >= 32)
        return;
    if (on)
        wal_txctl_mac_bits |= 1u << mac_id;
    else
        wal_txctl_mac_bits &= ~(1u << mac_id);
}

/* The override of the MAC mask: 0 none (the mask answers), with bit 0
 * the mask answers too, without it every MAC answers 0. */
void wal_txctl_override_set(uint8_t override)
{
    wal_txctl_override = override;
}

/* Posts the TID's creation to the connection pause (request 9), which
 * initialises the TID's pause state. */
void wal_tx_pause_tid_create_post(wal_tid *tid) { wal_tx_pause_tid_create_req(tid); }

bool wal_tx_pause_tid_born_blocked(const wal_tid *tid) { return wal_tx_pause_peer_block_covers_tid(tid); }

/* A TCL flow from the flow pool at prio; null without a pool or when the
 * pool has none left. */
wal_tcl_flow *wal_tx_alloc_flow(pool_mgr_set *flow_pool, uint32_t prio)
{
    if (flow_pool == nullptr)
        return nullptr;
    return (wal_tcl_flow *)pool_mgr_alloc_by_prio(flow_pool, prio);
}

void wal_txctl_reset(void)
{
    wal_txctl_mac_bits = 0;
    wal_txctl_override = 0;
}

/* ---- peer creation's transmit calls --------------------------------------------------- */
/* The association block and the transmit-control request go to the
 * connection pause; their entries, and those of the calls without work in
 * this image, sit in wal_tx_peer_calls.cpp.  Neither keeps a record of its
 * calls: the block shows in the peer's all-TIDs block map and in the
 * connection pause's requests, the control request in those requests.
 * An ordinary peer of an access point is held from its creation until the
 * host sets it authorised, which releases the hold; own-address peers, and
 * those whose location says so, are never held. */

/* Hold 1: the peer's all-TIDs block map takes module 88's bit, so every
 * TID created from now on starts blocked (0).  Hold 0: the connection
 * pause unblocks all the peer's TIDs for module 88, without callback
 * (its answer, 9 once posted).  No peer: 0. */
uint32_t wal_peer_assoc_tx_block_set(wal_peer *peer, uint32_t block)
{
    if (peer == nullptr)
        return 0;
    if (block != 0) {
        /* Every TID created from now on starts blocked by module 88. */
        peer->pause.all_tids_block_module_bitmap |= wal_tx_pause_module_bit(WAL_TX_PAUSE_MOD_ASSOC);
        return 0;
    }
    return wal_peer_tx_unblock_tids(peer, WAL_TX_PAUSE_MOD_ASSOC, WAL_TX_PAUSE_TIDS_ALL, nullptr, 0);
}

/* enable 1 pauses the TIDs of tid_mask for the module, enable 0 releases
 * them, both through the connection pause with the caller's callback.
 * The answer is the connection pause's: 9 once posted, or its refusal. */
uint32_t wal_peer_tx_ctrl_req_send(wal_peer *peer, uint32_t module_id, uint32_t tid_mask, uint32_t enable,
                                   wal_tx_pause_cb_t cb, uint32_t cb_arg)
{
    if (enable != 0)
        return wal_peer_tx_pause_tids(peer, module_id, tid_mask, 0, cb, cb_arg);
    return wal_peer_tx_unpause_tids(peer, module_id, tid_mask, cb, cb_arg);
}

/* The transmit path's per-peer set-up sets nothing up: the peer's
 * transmit records are its TIDs' queues. */
void wal_tx_peer_init(wal_peer *peer) { (void)peer; }

/* A station vdev peer's WMM parameters are the vdev's own. */
void wal_tx_peer_wmm_param_default(wal_peer *peer) { (void)peer; }

/* The peer's queues are the TIDs', which move with the peer. */
void wal_tx_peer_queues_migrate(wal_peer *peer, wal_pdev *old_pdev, wal_pdev *new_pdev)
{
    (void)peer, (void)old_pdev, (void)new_pdev;
}

/* ---- TID counts, flushes and dummy frames ------------------------------------------ */

/* For the TID code: the counts are the TID's own fields.  None of the
 * calls below keeps a record of its own calls; each shows in the state it
 * changes:
 *  - the TQM post (wal_tqm_desc_post, whose entry sits in
 *    wal_tqm_desc_post_entry.cpp) in the TQM's entrance ring, the post's
 *    status being the enqueue's (WAL_TQM_ENQ_NO_ROOM without the ring or
 *    without room in it); a descriptor of another size is not the TQM's
 *    to take and goes nowhere (0);
 *  - the queue descriptor's release in the soc's MSDU descriptor pool,
 *    which takes the MSDU queue descriptor back, and in the TQM queue
 *    descriptor, left without one and not ready;
 *  - the dummy-frame registration in the transmit engine's pending
 *    marker slots (wal_tx_de_mgmt_rec), which the UMAC recovery's
 *    re-issue reads. */

/* The tickle of a hardware MSDU queue issues no TQM command in this
 * image: its entry sits in wal_tx_setup_calls.cpp. */

/* The frames of the TID the scheduler asks about: those in the hardware
 * (in_hw), or every frame it holds (wal_tid_pending_frames); 0 for none. */
uint32_t tx_send_get_num_frames(wal_tid *tid, uint32_t in_hw)
{
    if (tid == nullptr)
        return 0;
    return in_hw != 0 ? tid->hw_count : wal_tid_pending_frames(tid, 0);
}

/* The frames the TID holds: those queued in software alone (sw_only), or
 * with those in the hardware, those waiting for their completion and the
 * host's; 0 for no TID or a TID that keeps no counts. */
uint32_t wal_tid_pending_frames(wal_tid *tid, uint32_t sw_only)
{
    if (tid == nullptr || (tid->flags2 & WAL_TID_F2_NO_COUNT))
        return 0;
    if (sw_only)
        return tid->sw_count;
    return tid->sw_count + tid->hw_count + tid->pending_count + tid->host_count;
}

/* Gives back the MSDU queue descriptor the TQM queue descriptor names
 * (its only queue record so far), when the pool holds it: a second
 * release finds none and does nothing.  The pool is the soc's MSDU
 * descriptor pool (WAL_PEER_POOL_MSDU_DESC). */
void wal_tqm_queue_desc_release(void *tqm_desc)
{
    auto *q = (wal_tqm_queue_desc *)tqm_desc;
    if (q == nullptr || q->msdu_desc == nullptr)
        return;
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    auto *set = s->pools != nullptr ? (pool_mgr_set *)s->pools->slot[WAL_PEER_POOL_MSDU_DESC] : nullptr;
    if (set != nullptr && pool_mgr_buf_to_index(set, q->msdu_desc) != POOL_MGR_NO_INDEX)
        pool_mgr_free(set, q->msdu_desc);
    q->msdu_desc = nullptr;
    q->ready = 0;
}

/* The post's work: the entry hands every descriptor here, also none.  A
 * 32-byte entrance descriptor is written as it is; a 68-byte dummy frame
 * descriptor becomes its frame's entrance descriptor, its cookie kept. */
uint32_t wal_tqm_desc_enqueue(const void *desc, uint32_t bytes, wal_pdev *pdev)
{
    /* An entrance descriptor goes into the TQM's entrance ring, and so
     * does the frame of a vdev's dummy frame descriptor. */
    if (desc != nullptr && bytes == WAL_TQM_ENT_DESC_BYTES)
        return wal_tqm_enqueue_desc(desc, pdev);
    if (desc != nullptr && bytes == WAL_TQM_DUMMY_DESC_BYTES)
        return wal_tqm_enqueue_dummy_frame(desc, pdev);
    return 0;
}

/* The vdev's slot keeps the buffer id as its kind and the vdev, until the
 * frame comes back; the re-issue sends them again.  Other types have no
 * slot: nothing is kept for them. */
void wal_tx_dummy_frame_register(wal_vdev *vdev, uint32_t buffer_id, uint32_t type)
{
    /* type 3: the vdev's TCL dummy frame (slot 3), 4: its TQM one (slot 4). */
    if (type == 3 || type == 4)
        wal_tx_de_pending_req_set(buffer_id, vdev, type == 3 ? WAL_TX_DE_SLOT_VDEV_TCL : WAL_TX_DE_SLOT_VDEV_TQM);
}

/* ---- vdev up and stop: uplink response, WMM updates, wifi radar ----------------- */

/* The uplink-response vdev and the UL-MU byte are kept per MAC, so that a
 * pdev without transmit context has them too. */
#define WAL_TX_UL_RESP_MACS 4u
static wal_vdev *g_wal_tx_ul_resp_vdev[WAL_TX_UL_RESP_MACS];
static uint8_t g_wal_tx_ul_mu[WAL_TX_UL_RESP_MACS];

void config_ul_resp(wal_pdev *pdev, wal_vdev *vdev, uint32_t enable)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_TX_UL_RESP_MACS)
        return;
    wal_vdev *&ul = g_wal_tx_ul_resp_vdev[pdev->mac_id];
    wal_vdev *target = vdev != nullptr ? vdev : ul;
    wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(target);
    WLAN_LOG(WAL_TX_LOG_MODULE,
             WAL_TX_LOG_INFO,
             "config_ul_resp: pdev:%p(%u,ul_mu:%u,ul-vdev:%p), en:%u, vdev:%p(ul_mu:%u), vdev_falgs: %d",
             (uint32_t)(uintptr_t)pdev,
             pdev->mac_id,
             g_wal_tx_ul_mu[pdev->mac_id],
             (uint32_t)(uintptr_t)ul,
             enable,
             (uint32_t)(uintptr_t)vdev,
             me != nullptr ? (me->caps & WAL_VDEV_MU_CAP) != 0 : 0u,
             target != nullptr ? target->flags : 0u);
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    if (!enable) {
        if (target == nullptr || target != ul)
            return;
        if (wb != nullptr)
            kora_mutex_lock(&wb->lock);
        if (wb != nullptr)
            for (uint32_t ac = 0; ac < WAL_TX_ACS; ac++) {
                wb->mu_edca_count[ac] = 0;
                wb->mu_edca_timer[ac] = 0;
            }
        if (me != nullptr)
            me->caps &= (uint16_t)~WAL_VDEV_MU_CAP;
        ul = nullptr;
        g_wal_tx_ul_mu[pdev->mac_id] = 0;
        if (wb != nullptr)
            kora_mutex_unlock(&wb->lock);
        return;
    }
    if (vdev == nullptr)
        return;
    /* A second vdev cannot take the role: the host's parameter is refused. */
    if (ul != nullptr && ul != vdev) {
        WLAN_LOG(WAL_TX_LOG_MODULE,
                 WAL_TX_LOG_ERR,
                 "config_ul_resp: vdev %d refused, vdev %d holds uplink response",
                 vdev->vdev_id,
                 ul->vdev_id);
        cmnos_error_trace_record();
        return;
    }
    if (me != nullptr) {
        me->caps |= WAL_VDEV_MU_CAP;
        if (me->sched_mode == 0)
            me->sched_mode = WAL_TX_SCHED_MODE_DEFAULT;
    }
    ul = vdev;
    g_wal_tx_ul_mu[pdev->mac_id] = 1;
    if (me != nullptr)
        for (uint32_t ac = 0; ac < WAL_TX_ACS; ac++) {
            const wal_wmm_params rec = me->legacy[ac];
            (void)wal_vdev_update_wmm_params(vdev, ac, &rec);
        }
}

uint32_t wal_tx_ul_mu_get(wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_TX_UL_RESP_MACS ? g_wal_tx_ul_mu[pdev->mac_id] : 0u;
}

wal_vdev *wal_tx_ul_resp_vdev_get(wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_TX_UL_RESP_MACS ? g_wal_tx_ul_resp_vdev[pdev->mac_id] : nullptr;
}

uint32_t tx_send_vdev_ul_resp_enabled(wal_pdev *pdev, wal_vdev *vdev)
{
    return vdev != nullptr && wal_tx_ul_resp_vdev_get(pdev) == vdev ? 1u : 0u;
}

wal_peer *wal_tx_ul_resp_peer_get(wal_pdev *pdev)
{
    wal_vdev *v = wal_tx_ul_resp_vdev_get(pdev);
    return v != nullptr ? v->bss_peer : nullptr;
}

uint32_t wal_tx_txq_is_scheduled(wal_peer *peer, wal_pdev *pdev)
{
    (void)pdev;
    return peer != nullptr ? 1u : 0u;
}

void wal_tx_omi_set(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b)
{
    wal_tx_omi_ctx *o =
        pdev != nullptr && pdev->tx_ctx != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->omi : nullptr;
    if (kind >= WAL_TX_OMI_ENTRIES || o == nullptr)
        return;
    o->ctrl_word[kind] = a;
    const uint32_t caps = peer != nullptr ? peer->omi_caps : 0u;
    bool on = b != 0 && (caps & WAL_PEER_OMI_CAP) != 0;
    if (kind == 3)
        on = on && (caps & WAL_PEER_OMI_CAP_HE) != 0;
    o->enable[kind] = on ? 1u : 0u;
    const uint32_t bit = wal_tx_omi_entry_bit(kind);
    if (!on) {
        __atomic_fetch_and(&o->pending, ~bit, __ATOMIC_SEQ_CST);
        return;
    }
    __atomic_fetch_or(&o->pending, bit, __ATOMIC_SEQ_CST);
    if (kind == 1) {
        WLAN_LOG(WAL_TX_LOG_MODULE, WAL_TX_LOG_INFO, "OMI tx: disable UPH before sending OMI");
        __atomic_fetch_and(&o->pending, ~(1u << 2 | 1u << 7), __ATOMIC_SEQ_CST);
    }
}

void wal_tx_wmm_param_apply(wal_pdev *pdev, uint32_t on)
{
    wal_wmm_param_block *wb = wal_tx_wmm_block_get(pdev);
    wal_vdev *ul = wal_tx_ul_resp_vdev_get(pdev);
    wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(ul);
    if (wb == nullptr || me == nullptr)
        return;
    kora_mutex_lock(&wb->lock);
    const uint8_t want = on ? WAL_MU_EDCA_ENABLE : 0u;
    if ((me->mu_flags & WAL_MU_EDCA_ENABLE) != want) {
        me->mu_flags = (uint8_t)((me->mu_flags & ~WAL_MU_EDCA_ENABLE) | want);
        /* Enabling while the MAC is active with switches still waiting is
         * an inconsistency of this layer's own state: the waiting switches
         * are applied below with the rest. */
        if (on && pdev->mac_active && wb->update_wmm_param_ac_bmap != 0)
            cmnos_error_trace_record();
        me->sched_mode = WAL_TX_SCHED_MODE_DEFAULT;
        /* The categories whose MU-EDCA records have arrived take them
         * while the feature is on. */
        static constexpr uint8_t pending[WAL_TX_ACS] = {0x08, 0x10, 0x04, 0x02};
        for (uint32_t ac = 0; ac < WAL_TX_ACS; ac++) {
            wb->mu_edca_count[ac] = 0;
            if (on && (me->mu_flags & pending[ac]))
                me->edca_mode[ac] = 1;
        }
        if (pdev->mac_active) {
            for (uint32_t ac = 0; ac < WAL_TX_ACS; ac++)
                (void)update_wmm_param_core(ul, ac);
            wb->update_wmm_param_ac_bmap = 0;
        } else {
            wb->update_wmm_param_ac_bmap = 0xF;
        }
    }
    kora_mutex_unlock(&wb->lock);
}

/* The non-data rate is stored (as the rate and as the notified rate) in
 * the vdev's rate record; the entries of this and of the connection
 * pause's release sit in wal_tx_vdev_up_calls.cpp. */
void wal_vdev_non_data_rc_store(wal_vdev *vdev, uint32_t rate)
{
    if (wal_vdev_rate *r = wal_vdev_rate_get(vdev)) {
        r->non_data_rc = (uint16_t)rate;
        r->notified_rc = (uint16_t)rate;
        r->notify = 1;
        WLAN_LOG(5u,
                 3u,
                 "RATECTRL_DBGID wal_vdev_set_non_data_rc_pdg_notify vdev non data notify rc %x phy_mode %d",
                 rate,
                 vdev->pdev != nullptr ? vdev->pdev->cur_chan.phy_mode : 0u);
    }
}

void wal_tx_ul_resp_reset(void)
{
    for (uint32_t i = 0; i < WAL_TX_UL_RESP_MACS; i++) {
        g_wal_tx_ul_resp_vdev[i] = nullptr;
        g_wal_tx_ul_mu[i] = 0;
    }
}

/* One bank byte per MAC, set by whoever programs the banks. */
static uint8_t wal_tx_tcl_bank[4];

uint32_t wal_tx_pdev_tcl_bank_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= sizeof(wal_tx_tcl_bank))
        return 0;
    return wal_tx_tcl_bank[pdev->mac_id];
}

void wal_tx_pdev_tcl_bank_set(uint32_t mac_id, uint8_t bank)
{
    if (mac_id < sizeof(wal_tx_tcl_bank))
        wal_tx_tcl_bank[mac_id] = bank;
}

/* ---- peer deletion's transmit calls ------------------------------------------------ */

#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_send.h"
#include "whal/whal_sring.h"

/* The transmit side of a peer's delete: a primary link's peer gets a TQM
 * dummy frame (command 7), and its step ends when that frame comes back
 * on ring 13 (wal_tx_de_fast.cpp); a peer that sends none ends the step
 * here, with message 9 to the pdev's peer thread. */
uint32_t wal_tx_de_peer_delete_flush(wal_peer *peer)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr)
        return 0;
    const bool ml = (e->qpeer_flags & QPEER_F_ML_LINK) != 0;
    const bool primary = !ml || e->ml_peer == nullptr || ((e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u) == 0;
    const bool self_no_proxy =
        (e->type_flags & QPEER_T_SELF) && peer->vdev != nullptr && !(peer->vdev->flags & WAL_VDEV_FLAG_PROXY_STA);
    if (primary && !(peer->peer_flgs & WAL_PEER_FLGS_TQM_FLUSH_BYPASS) && !self_no_proxy) {
        __atomic_fetch_or(&peer->life_flags, WAL_PEER_LIFE_TX_DE, __ATOMIC_SEQ_CST);
        const uint32_t st = wal_peer_tcl_cmd_submit(peer, WAL_PEER_TCL_CMD_TX_DE);
        if (st == 0)
            return 0;
        /* Not sent: nothing will come back, so the step ends now. */
        __atomic_fetch_and(&peer->life_flags, ~WAL_PEER_LIFE_TX_DE, __ATOMIC_SEQ_CST);
    }
    wal_tx_de_peer_tx_finish(peer, e);
    return 0;
}

void wal_tx_de_peer_tx_finish(wal_peer *peer, qcache_peer *e)
{
    /* With local frames in flight the last one's release takes the step. */
    if (peer->delete_pending == 0 && tx_send_lframe_peer_delete_wait(peer)) {
        /* Never the last step: the scheduler's comes after the message below. */
        wal_peer_del_step_done(peer, QPEER_F_DEL_STEP3);
        const uint32_t rec[5] = {10, peer->life_flags, peer->sw_peer_id, e->qpeer_flags, (uint32_t)cmnos_time_ms()};
        wal_peer_trace(peer, WAL_PEER_TRACE_LIFE, rec, sizeof(rec));
    }
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(peer->pdev, 1));
    if (t != nullptr)
        cmnos_thread_msg_send(t, WAL_PEER_DEL_MSG, 0, (uint64_t)(uintptr_t)peer, 0, 0);
}

/* Each TID is flushed for its release, the order of the peer's list kept:
 * its frames complete as flushed and the TQM reclaims its queues; the TID
 * is freed when the TQM has answered (at once when nothing was sent), and
 * the last one freed sets the TID step.  Runs on the scheduler thread. */
uint32_t wal_tx_peer_tids_release(wal_peer *peer)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr)
        return 0;
    uint32_t released = 0;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head, *next = nullptr; tid != nullptr; tid = next) {
        /* A flush that ends at once frees its TID: take the next one first. */
        next = tid->next;
        __atomic_fetch_or(&e->delete_requested_tidmask, 1u << WAL_TID_NO(tid), __ATOMIC_SEQ_CST);
        wal_tqm_tid_remove_mark(tid);
        (void)wal_peer_tid_flush_in_thread(peer->pdev, tid, WAL_TID_FREE_REASON, 0);
        released++;
    }
    kora_rmutex_unlock(&peer->lock);
    return released;
}

uint32_t wal_tx_dummy_frame_pending_set(wal_peer *peer, uint32_t cmd, uint32_t flag)
{
    (void)cmd;
    /* flag 1: through the TCL (kind 6); 2: through the TQM (kind 7). */
    if (flag == 1)
        wal_tx_de_pending_req_set(WAL_TX_DE_BUF_PEER_TCL_DUMMY, peer, WAL_TX_DE_SLOT_PEER_TCL);
    else if (flag == 2)
        wal_tx_de_pending_req_set(WAL_TX_DE_BUF_PEER_TQM_DUMMY, peer, WAL_TX_DE_SLOT_PEER_TQM);
    return 0;
}

/* ---- DSCP-to-TID mapping ---------------------------------------------------------- */

static uint32_t wal_tx_dscp_tid_maps;

uint32_t wal_tx_set_dscp_tid_map(wal_pdev *pdev, wal_vdev *vdev, const uint8_t *map, uint32_t len)
{
    (void)vdev;
    const uint32_t st = wal_tx_de_setup_dscp_mapping(pdev, map, len);
    if (st == 0)
        wal_tx_dscp_tid_maps++;
    return st;
}

uint32_t wal_tx_dscp_tid_map_count(void)
{
    return wal_tx_dscp_tid_maps;
}

/* ---- the MAC's hand-off port to the air ----------------------------------------------- */

/*
 * Each MAC's port keeps its frames in flight in a slot table: a slot holds
 * the completion until the port reports the frame done, and the cookie
 * handed to the port is the slot's index with a generation above it, so
 * that a cookie the port reports twice, or one that names no frame in
 * flight, finds nothing.  The hand-off itself is a series of register
 * writes, made under the port's mutex (any thread may send); the port
 * copies the frame on the go write, so the staging area is reused at once.
 *
 * Completions and received frames are served on the pdev's thread by
 * wal_tx_air_status_dsr; a completion's done runs without the mutex, so it
 * may send again.  Received frames sit in the port's own buffers: each is
 * handed to the offload manager (message 1) with a receive record whose
 * release posts the buffer to the port again.  The port also stamps the
 * activity of the peer a frame names: its sender when a frame addressed
 * to one radio is received, its receiver when acknowledged
 * (wal_peer_activity_note), which the keepalive and beacon-miss code of
 * the WLAN layer read.
 */
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "types/offldmgr_rxbuf.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "whal/whal_cca.h"
#include "whal/whal_rtt.h"
/* The air's stations are the WLAN layer's peers. */
#include "wal/wal_wlan_ops.h"

#define WAL_AIR_COOKIE_SLOT_MASK 0xFFu
#define WAL_AIR_COOKIE_GEN_SHIFT 8u
#define WAL_AIR_RX_BUF_BYTES WAL_AIR_FRAME_MAX
/* Receive-buffer flag bits 14-15: the MAC. */
#define WAL_AIR_RX_BUF_MAC_SHIFT 14u

namespace {

struct wal_air_slot {
    uint32_t cookie; /* 0: free */
    wal_air_done_fn done;
    void *ctx;
    uint8_t ra[6];   /* the frame's receiver, whose activity an acknowledgement stamps */
    uint8_t is_data; /* a data frame (type 2) */
    uint8_t pad;
};

struct wal_air_rx {
    offldmgr_rxbuf buf; /* first: the release callback gets this record */
    uint8_t *mem;
    uint64_t bus;
    uint32_t mac;
    uint8_t out; /* with the offload manager */
};

struct wal_air_port {
    kora_mutex_t lock;
    uint8_t ready;
    uint8_t halted; /* wal_pdev_tx_halt */
    wal_pdev *pdev; /* the MAC's pdev (the status interrupt serves it) */
    uint8_t *stage;
    uint64_t stage_bus;
    uint32_t gen;
    uint32_t pending;
    /* The ranging time stamps of the completion being served. */
    uint32_t in_cmpl;
    uint32_t cmpl_tod, cmpl_toa;
    uint64_t cmpl_cfr_addr;
    uint32_t cmpl_cfr_len;
    uint32_t cmpl_cfr_rec[WAL_AIR_CFR_REC_WORDS];
    wal_air_slot slot[WAL_AIR_SLOTS];
    wal_air_rx rx[WAL_AIR_RX_BUFS];
};

wal_air_port g_air[WAL_SOC_MAX_PDEVS];

/* Bus address of memory the port is to read or write, when the memory lies
 * in a region the hardware reaches (multi-link windows, then the rows). */
bool air_bus_of(const void *p, uint32_t len, uint64_t *bus)
{
    const uint32_t v = (uint32_t)(uintptr_t)p;
    for (const plat_mlo_window &w : plat_mlo_windows)
        if (w.size != 0 && v >= w.vaddr && v - w.vaddr < w.size && len <= w.size - (v - w.vaddr)) {
            *bus = w.paddr + (v - w.vaddr);
            return true;
        }
    for (const mem_region &r : mem_region_tbl)
        if (r.size != 0 && v >= r.vaddr && v - r.vaddr < r.size && len <= r.size - (v - r.vaddr)) {
            *bus = r.paddr + (v - r.vaddr);
            return true;
        }
    return false;
}

wal_air_port *air_port(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || !g_air[pdev->mac_id].ready)
        return nullptr;
    return &g_air[pdev->mac_id];
}

uint32_t air_rd(uint32_t mac, uint32_t off) { return hwio_read(WAL_AIR_REG(mac, off)); }

void air_wr(uint32_t mac, uint32_t off, uint32_t v) { hwio_write(WAL_AIR_REG(mac, off), v); }

/* Port lock held: posts one receive buffer. */
void air_rx_post(wal_air_rx *r)
{
    r->out = 0;
    air_wr(r->mac, WAL_AIR_RXBUF_ADDR_LO, (uint32_t)r->bus);
    air_wr(r->mac, WAL_AIR_RXBUF_ADDR_HI, (uint32_t)(r->bus >> 32));
    air_wr(r->mac, WAL_AIR_RXBUF_LEN, WAL_AIR_RX_BUF_BYTES);
    air_wr(r->mac, WAL_AIR_RXBUF_POST, 1);
}

/* The peer of address mac on any vdev of the pdev, or null. */
wal_peer *air_peer_of(wal_pdev *pdev, const uint8_t *mac)
{
    if (pdev->vdev_table == nullptr || (mac[0] & 1u) != 0)
        return nullptr;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr)
            continue;
        if (wal_peer *p = wal_peer_find_by_mac(v->peer_head, mac))
            return p;
    }
    return nullptr;
}

/* The transmit and receive paths of the MAC's queues and rings do not see
 * the port's frames: the port stamps the activity of the peers they pass. */
void air_activity(wal_pdev *pdev, const uint8_t *mac, uint32_t dir, uint32_t is_data)
{
    if (wal_peer *p = air_peer_of(pdev, mac))
        wal_peer_activity_note(p, dir, is_data, (uint32_t)wal_pdev_get_global_tsf64(pdev));
}

/* The offload manager is done with a received frame. */
void air_rx_release(offldmgr_rxbuf *buf)
{
    wal_air_rx *r = reinterpret_cast<wal_air_rx *>(buf);
    if (r == nullptr || r->mac >= WAL_SOC_MAX_PDEVS || !r->out)
        return;
    wal_air_port *p = &g_air[r->mac];
    kora_mutex_lock(&p->lock);
    air_rx_post(r);
    kora_mutex_unlock(&p->lock);
}

/* The receiving WAL vdev of a frame: the one whose address is the frame's
 * receiver, else (group-addressed) the one whose address is its BSSID,
 * else the pdev's first vdev. */
wal_vdev *air_rx_vdev(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    if (pdev->vdev_table == nullptr)
        return nullptr;
    wal_vdev *first = nullptr;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr)
            continue;
        if (first == nullptr)
            first = v;
        if (memcmp(v->mac_addr, frame + 4, 6) == 0 || (len >= 22 && memcmp(v->mac_addr, frame + 16, 6) == 0))
            return v;
    }
    return (frame[4] & 1u) != 0 ? first : nullptr;
}

/* The peer a received frame is handed over with: the sender's peer on the
 * receiving vdev, else that vdev's BSS peer, else its own peer. */
void *air_rx_peer(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    if (len < 16)
        return nullptr;
    wal_vdev *v = air_rx_vdev(pdev, frame, len);
    if (v == nullptr)
        return nullptr;
    wal_peer *p = wal_peer_find_by_mac(v->peer_head, frame + 10);
    if (p == nullptr)
        p = v->bss_peer;
    if (p == nullptr && pdev->mac_id < WAL_VDEV_MAX_PDEVS)
        p = v->own_peer[pdev->mac_id];
    return p != nullptr ? p->owner : nullptr;
}

/* A frame of a station of the receiving access-point vdev whose WLAN
 * peer (and so its AID) is live goes to the access point's power save as
 * the station's receive event: its Power Management bit, and a PS-Poll
 * (its AID in the duration field's low 14 bits), QoS Data or QoS Null
 * frame that may poll or trigger. */
void air_ps_note(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    wal_vdev *v = air_rx_vdev(pdev, frame, len);
    wal_peer *wp =
        v != nullptr && v->vdev_type == WAL_VDEV_TYPE_AP ? wal_peer_find_by_mac(v->peer_head, frame + 10) : nullptr;
    if (wp == nullptr || !g_wal_wlan_ops.peer_has_wlan(wp))
        return;
    wal_peer_event evt;
    wal_ps_ap_rx_frame_event(&evt, frame, len);
    wal_ps_buf_peer_rx_event_handler(wp, &evt);
}

void air_pspoll_note(wal_pdev *pdev, const uint8_t *frame, uint32_t len) { air_ps_note(pdev, frame, len); }

/* An action frame of a peer of the receiving vdev reaches the peer's
 * event registrations as event 0x40, in the record the receive ring's
 * frames have: its length, then at WAL_PEER_EVT_MGMT_FRAME_OFF its first
 * bytes. */
void air_action_note(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    wal_vdev *v = air_rx_vdev(pdev, frame, len);
    wal_peer *wp = v != nullptr ? wal_peer_find_by_mac(v->peer_head, frame + 10) : nullptr;
    if (wp == nullptr)
        return;
    wal_peer_event ev = {};
    ev.event = WAL_BA_PEER_EVT_MGMT;
    memcpy(ev.payload, &len, sizeof len);
    memcpy(
        ev.payload + WAL_PEER_EVT_MGMT_FRAME_OFF, frame, len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME);
    wal_peer_notify_event(wp, &ev, WAL_PEER_EVT_MGMT_BYTES, WAL_BA_PEER_EVT_MGMT);
}

/* The status of the answer the MAC sent to the receive FIFO's head
 * frame (txs[0] 0: none) and the frame's location information. */
struct air_answer {
    uint32_t txs[2] = {};
    whal_rtt_ppdu_info ppdu = {};
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {};
};

void air_answer_read(uint32_t mac, air_answer *a)
{
    a->txs[0] = air_rd(mac, WAL_AIR_RX_RESP_TXS);
    if (a->txs[0] == 0)
        return;
    a->ppdu.word0 = air_rd(mac, WAL_AIR_RX_RESP_PPDU);
    a->ppdu.ranging = air_rd(mac, WAL_AIR_RX_RESP_RANGING) != 0 ? 1u : 0u;
    a->ppdu.start_ts = air_rd(mac, WAL_AIR_RX_RESP_START);
    a->ppdu.end_ts = air_rd(mac, WAL_AIR_RX_RESP_END);
    for (uint32_t w = 0; w < WHAL_RTT_LOC_INFO_BYTES / 4; w++) {
        air_wr(mac, WAL_AIR_RX_LOC_SEL, w);
        const uint32_t v = air_rd(mac, WAL_AIR_RX_LOC);
        memcpy(a->loc + 4 * w, &v, 4);
    }
}

uint32_t air_rx_serve(wal_pdev *pdev, wal_air_port *p)
{
    const uint32_t mac = pdev->mac_id;
    kora_mutex_lock(&p->lock);
    if (air_rd(mac, WAL_AIR_RX_COUNT) == 0) {
        kora_mutex_unlock(&p->lock);
        return 0;
    }
    const uint64_t bus = (uint64_t)air_rd(mac, WAL_AIR_RX_ADDR_HI) << 32 | air_rd(mac, WAL_AIR_RX_ADDR_LO);
    const uint32_t len = air_rd(mac, WAL_AIR_RX_LEN);
    const uint32_t rssi = air_rd(mac, WAL_AIR_RX_RSSI);
    const uint32_t mhz = air_rd(mac, WAL_AIR_RX_MHZ);
    const uint64_t tsf = (uint64_t)air_rd(mac, WAL_AIR_RX_TSF_HI) << 32 | air_rd(mac, WAL_AIR_RX_TSF_LO);
    const uint32_t toa = air_rd(mac, WAL_AIR_RX_TOA);
    const uint32_t ack_tod = air_rd(mac, WAL_AIR_RX_ACK_TOD);
    air_answer ans;
    air_answer_read(mac, &ans);
    air_wr(mac, WAL_AIR_RX_POP, 1);
    wal_air_rx *r = nullptr;
    for (wal_air_rx &x : p->rx)
        if (x.bus == bus && !x.out)
            r = &x;
    if (r == nullptr || len > WAL_AIR_RX_BUF_BYTES) {
        /* Not a buffer of ours, or longer than it: nothing to read. */
        kora_mutex_unlock(&p->lock);
        cmnos_error_trace_record();
        return 1;
    }
    r->out = 1;
    kora_mutex_unlock(&p->lock);

    offldmgr_rxbuf *b = &r->buf;
    memset(b, 0, sizeof(*b));
    b->frame = r->mem;
    b->len = len;
    b->buf_flags = (mac & 3u) << WAL_AIR_RX_BUF_MAC_SHIFT;
    for (uint32_t c = 0; c < OFLDMGR_RX_CHAINS; c++)
        b->rssi_chain[c] = (int8_t)(rssi >> (8 * c));
    b->chan_mhz = mhz;
    b->tsf = tsf;
    b->release = air_rx_release;
    b->owner = r;
    /* A frame of the peer's to this radio (not a group-addressed one such
     * as a beacon) is a sign of the peer's life. */
    if (len >= 16 && (r->mem[4] & 1u) == 0)
        air_activity(pdev, r->mem + 10, WAL_PEER_ACT_RX, ((r->mem[0] >> 2) & 3u) == 2u ? 1u : 0u);
    /* A data frame of a station to its access point (to-DS only), and the
     * management frames that carry it, give the transmitter's power-save
     * state in their Power Management bit. */
    if (len >= 24 && ((r->mem[0] >> 2) & 3u) == WAL_PS_AP_FC_TYPE_DATA && (r->mem[1] & 0x03u) == 0x01u &&
        (r->mem[4] & 1u) == 0)
        air_ps_note(pdev, r->mem, len);
    else if (len >= 24 && ((r->mem[0] >> 2) & 3u) == WAL_PS_AP_FC_TYPE_MGMT && wal_ps_ap_frame_has_pm(r->mem[0]))
        air_ps_note(pdev, r->mem, len);
    if (len >= 16 && r->mem[0] == 0xA4u)
        air_pspoll_note(pdev, r->mem, len);
    /* A data frame passes the receive frame hook (the duplicate and replay
     * check) with the transmitter's peer on the receiving vdev, or none.
     * A repeat of a frame already received (the check counted it) goes no
     * further: its buffer goes back to the air. */
    if (len >= 24 && ((r->mem[0] >> 2) & 3u) == 2u) {
        wal_vdev *rv = air_rx_vdev(pdev, r->mem, len);
        wal_peer *tp = rv != nullptr ? wal_peer_find_by_mac(rv->peer_head, r->mem + 10) : nullptr;
        if (wal_rx_frame_hook_run(pdev, rv, tp, r->mem, len) == WAL_RX_HOOK_REPEAT) {
            air_rx_release(b);
            return 1;
        }
    }
    if (len >= 24 && (r->mem[0] & 0xFCu) == 0xD0u)
        air_action_note(pdev, r->mem, len);
    /* A timing-measurement frame goes to the ranging module with its
     * arrival and the departure of the MAC's acknowledgement.  The module
     * reads frames with their FCS counted and never reads the FCS: the
     * buffer holds those bytes. */
    if (len + WAL_RTT_FCS_LEN <= WAL_AIR_RX_BUF_BYTES && wal_rtt_is_ftm_frame(r->mem, len)) {
        wal_rtt_rx_desc d = {};
        d.pdev = pdev;
        d.valid = 1;
        d.toa_clk = toa;
        for (uint32_t c = 0; c < 4; c++)
            d.rssi[c] = (int8_t)(rssi >> (8 * c));
        wal_rtt_air_tm_rx(&d, r->mem, len + WAL_RTT_FCS_LEN, ack_tod);
    }
    /* A ranging NDP Announcement to this radio: its arrival and the
     * departure of the MAC's answer are the responder's times. */
    if (len >= WAL_RTT_11AZ_FRAME_MIN_BYTES && r->mem[0] == WAL_RTT_11AZ_FC_NDPA && (r->mem[4] & 1u) == 0) {
        (void)wal_rtt_11az_air_ndpa_rx(pdev, r->mem, len, toa, ack_tod);
        /* The status of the NDP the MAC answered it with goes to the
         * ranging module as the report of a response it generated; the
         * answer's receiver is the announcement's transmitter. */
        if (ans.txs[0] != 0) {
            memcpy(ans.ppdu.addr, r->mem + 10, 6);
            const whal_rtt_11az_tlvs t = {ans.txs, &ans.ppdu, ans.loc, nullptr};
            (void)ar_wal_rtt_11az_resp_report(pdev, &t, nullptr);
        }
    }
    void *peer = air_rx_peer(pdev, r->mem, len);
    cmnos_thread_blk *t = pdev->owner != nullptr ? pdev->owner : cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    if (t == nullptr ||
        cmnos_thread_msg_send(t, OFLDMGR_RX_MSG, 0, (uint32_t)(uintptr_t)peer, (uint32_t)(uintptr_t)b, 0) == 0)
        air_rx_release(b);
    return 1;
}

}  // namespace

void *wal_tx_air_rx_peer(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    return pdev != nullptr && frame != nullptr ? air_rx_peer(pdev, frame, len) : nullptr;
}

void wal_tx_air_rx_note(wal_pdev *pdev, const uint8_t *frame, uint32_t len)
{
    if (pdev == nullptr || frame == nullptr)
        return;
    if (len >= 16 && (frame[4] & 1u) == 0)
        air_activity(pdev, frame + 10, WAL_PEER_ACT_RX, ((frame[0] >> 2) & 3u) == 2u ? 1u : 0u);
    if (len >= 16 && frame[0] == 0xA4u)
        air_pspoll_note(pdev, frame, len);
}

namespace {

uint32_t air_cmpl_serve(wal_pdev *pdev, wal_air_port *p)
{
    const uint32_t mac = pdev->mac_id;
    kora_mutex_lock(&p->lock);
    if (air_rd(mac, WAL_AIR_CMPL_COUNT) == 0) {
        kora_mutex_unlock(&p->lock);
        return 0;
    }
    const uint32_t cookie = air_rd(mac, WAL_AIR_CMPL_COOKIE);
    const uint32_t status = air_rd(mac, WAL_AIR_CMPL_STATUS);
    const uint32_t ppdu = air_rd(mac, WAL_AIR_CMPL_PPDU);
    const int32_t rssi = (int32_t)air_rd(mac, WAL_AIR_CMPL_RSSI);
    const uint32_t tod = air_rd(mac, WAL_AIR_CMPL_TOD);
    const uint32_t toa = air_rd(mac, WAL_AIR_CMPL_TOA);
    const uint32_t cfr_len = air_rd(mac, WAL_AIR_CMPL_CFR_LEN);
    const uint64_t cfr_addr =
        cfr_len != 0 ? (uint64_t)air_rd(mac, WAL_AIR_CMPL_CFR_HI) << 32 | air_rd(mac, WAL_AIR_CMPL_CFR_LO) : 0u;
    uint32_t cfr_rec[WAL_AIR_CFR_REC_WORDS] = {};
    for (uint32_t i = 0; cfr_addr != 0 && i < WAL_AIR_CFR_REC_WORDS; i++)
        cfr_rec[i] = air_rd(mac, WAL_AIR_CMPL_CFR_REC + 4u * i);
    air_wr(mac, WAL_AIR_CMPL_POP, 1);
    const uint32_t idx = cookie & WAL_AIR_COOKIE_SLOT_MASK;
    wal_air_slot *s = idx < WAL_AIR_SLOTS ? &p->slot[idx] : nullptr;
    if (s == nullptr || s->cookie == 0 || s->cookie != cookie) {
        kora_mutex_unlock(&p->lock);
        cmnos_error_trace_record();
        return 1;
    }
    const wal_air_done_fn done = s->done;
    void *ctx = s->ctx;
    uint8_t ra[6];
    memcpy(ra, s->ra, 6);
    const uint32_t is_data = s->is_data;
    *s = wal_air_slot{};
    p->pending--;
    kora_mutex_unlock(&p->lock);
    if (status == 0)
        air_activity(pdev, ra, WAL_PEER_ACT_TX, is_data);
    p->cmpl_tod = tod;
    p->cmpl_toa = toa;
    p->cmpl_cfr_addr = cfr_addr;
    p->cmpl_cfr_len = cfr_addr != 0 ? cfr_len : 0u;
    memcpy(p->cmpl_cfr_rec, cfr_rec, sizeof cfr_rec);
    p->in_cmpl = 1;
    if (done != nullptr)
        done(ctx, status, ppdu, rssi);
    p->in_cmpl = 0;
    return 1;
}

}  // namespace

uint32_t wal_pdev_tx_halt(wal_pdev *pdev, uint32_t on)
{
    wal_air_port *p = air_port(pdev);
    if (p == nullptr)
        return 3;
    kora_mutex_lock(&p->lock);
    p->halted = on != 0 ? 1u : 0u;
    air_wr(pdev->mac_id, WAL_AIR_TX_HALT, p->halted);
    kora_mutex_unlock(&p->lock);
    return 0;
}

bool wal_pdev_tx_halted(const wal_pdev *pdev)
{
    const wal_air_port *p = air_port(pdev);
    return p != nullptr && p->halted != 0;
}

void wal_tx_air_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    wal_air_port *p = &g_air[pdev->mac_id];
    if (!p->ready) {
        /* The port reaches only memory of the region rows: without them
         * (a soc laid on memory no row covers) it stays unused and every
         * send is refused. */
        kora_mutex_init(&p->lock);
        p->stage = (uint8_t *)wal_alloc_soc_mem(WAL_AIR_TX_FRAME_MAX);
        if (!air_bus_of(p->stage, WAL_AIR_TX_FRAME_MAX, &p->stage_bus))
            return;
        for (wal_air_rx &r : p->rx) {
            r.mem = (uint8_t *)wal_alloc_soc_mem(WAL_AIR_RX_BUF_BYTES);
            if (!air_bus_of(r.mem, WAL_AIR_RX_BUF_BYTES, &r.bus))
                return;
            r.mac = pdev->mac_id;
        }
        p->ready = 1;
    }
    kora_mutex_lock(&p->lock);
    p->pdev = pdev;
    for (wal_air_rx &r : p->rx)
        if (!r.out)
            air_rx_post(&r);
    kora_mutex_unlock(&p->lock);
    if (pdev->cur_chan.mhz != 0)
        wal_tx_air_chan_set(pdev, pdev->cur_chan.mhz);
    if (pdev->mac_id == 0) {
        /* Without the interrupt controller (no interrupt module in this
         * run) the handler is still kept for the signal row. */
        if (cmnos_intr_ctrl_handle_get() != nullptr)
            cmnos_intr_attach(WAL_AIR_STATUS_INTR, pdev);
        else
            cmnos_intr_handler_set(WAL_AIR_STATUS_INTR, pdev);
        cmnos_intr_enable(WAL_AIR_STATUS_INTR);
    }
}

void wal_tx_air_chan_set(wal_pdev *pdev, uint32_t mhz)
{
    if (pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS)
        air_wr(pdev->mac_id, WAL_AIR_CHAN, mhz);
}

uint32_t wal_tx_air_send(wal_pdev *pdev, const uint8_t *frame, uint32_t len, uint32_t tid, uint64_t rate,
                         uint32_t vdev_id, wal_air_done_fn done, void *ctx)
{
    wal_air_port *p = air_port(pdev);
    if (p == nullptr || frame == nullptr || len == 0 || len > WAL_AIR_TX_FRAME_MAX)
        return WAL_LOCAL_ST_REFUSED;
    const uint32_t mac = pdev->mac_id;
    kora_mutex_lock(&p->lock);
    wal_air_slot *s = nullptr;
    uint32_t idx = 0;
    for (; idx < WAL_AIR_SLOTS; idx++)
        if (p->slot[idx].cookie == 0) {
            s = &p->slot[idx];
            break;
        }
    if (s == nullptr) {
        kora_mutex_unlock(&p->lock);
        return WAL_LOCAL_ST_NO_DESC;
    }
    p->gen = (p->gen + 1) & 0xFFFFFFu;
    if (p->gen == 0)
        p->gen = 1;
    const uint32_t cookie = p->gen << WAL_AIR_COOKIE_GEN_SHIFT | idx;
    memcpy(p->stage, frame, len);
    air_wr(mac, WAL_AIR_TX_ADDR_LO, (uint32_t)p->stage_bus);
    air_wr(mac, WAL_AIR_TX_ADDR_HI, (uint32_t)(p->stage_bus >> 32));
    air_wr(mac, WAL_AIR_TX_LEN, len);
    air_wr(mac, WAL_AIR_TX_TID, tid);
    air_wr(mac, WAL_AIR_TX_RATE_LO, (uint32_t)rate);
    air_wr(mac, WAL_AIR_TX_RATE_HI, (uint32_t)(rate >> 32));
    air_wr(mac, WAL_AIR_TX_COOKIE, cookie);
    air_wr(mac, WAL_AIR_TX_VDEV, whal_vdev_airtime_tag(vdev_id));
    /* The slot is filled before the go: the completion may be served on
     * the pdev's thread before this write returns. */
    s->cookie = cookie;
    s->done = done;
    s->ctx = ctx;
    if (len >= 10)
        memcpy(s->ra, frame + 4, 6);
    else
        memset(s->ra, 0xFF, 6);
    s->is_data = ((frame[0] >> 2) & 3u) == 2u ? 1u : 0u;
    p->pending++;
    air_wr(mac, WAL_AIR_TX_GO, 1);
    if (air_rd(mac, WAL_AIR_TX_RESULT) != 0) {
        *s = wal_air_slot{};
        p->pending--;
        kora_mutex_unlock(&p->lock);
        return WAL_LOCAL_ST_REFUSED;
    }
    kora_mutex_unlock(&p->lock);
    return 0;
}

uint32_t wal_tx_air_status_dsr(wal_pdev *pdev)
{
    wal_air_port *p = air_port(pdev);
    if (p == nullptr)
        return 0;
    uint32_t served = 0;
    for (;;) {
        const uint32_t n = air_cmpl_serve(pdev, p) + air_rx_serve(pdev, p);
        if (n == 0)
            return served;
        served += n;
    }
}

uint32_t wal_tx_air_status_sig(void *arg)
{
    /* The signal row is laid before any pdev exists: without an argument
     * every attached MAC's port is served. */
    if (arg != nullptr) {
        (void)wal_tx_air_status_dsr((wal_pdev *)arg);
        return CMNOS_SIG_RES_CONTINUE;
    }
    for (wal_air_port &p : g_air)
        if (p.ready && p.pdev != nullptr)
            (void)wal_tx_air_status_dsr(p.pdev);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t wal_tx_air_pending(const wal_pdev *pdev)
{
    const wal_air_port *p = air_port(pdev);
    return p != nullptr ? p->pending : 0;
}

bool wal_tx_air_ready(const wal_pdev *pdev) { return air_port(pdev) != nullptr; }

bool wal_tx_air_cmpl_stamps(const wal_pdev *pdev, uint32_t *tod, uint32_t *toa)
{
    const wal_air_port *p = air_port(pdev);
    if (p == nullptr || p->in_cmpl == 0)
        return false;
    *tod = p->cmpl_tod;
    *toa = p->cmpl_toa;
    return true;
}

bool wal_tx_air_cmpl_capture(const wal_pdev *pdev, uint64_t *addr, uint32_t *len)
{
    const wal_air_port *p = air_port(pdev);
    if (p == nullptr || p->in_cmpl == 0 || p->cmpl_cfr_len == 0)
        return false;
    *addr = p->cmpl_cfr_addr;
    *len = p->cmpl_cfr_len;
    return true;
}

bool wal_tx_air_cmpl_capture_rec(const wal_pdev *pdev, uint32_t *rec)
{
    const wal_air_port *p = air_port(pdev);
    if (p == nullptr || p->in_cmpl == 0 || p->cmpl_cfr_len == 0)
        return false;
    memcpy(rec, p->cmpl_cfr_rec, sizeof p->cmpl_cfr_rec);
    return true;
}

void wal_tx_air_reset(void)
{
    for (wal_air_port &p : g_air)
        p = wal_air_port{};
}

/* ---- hardware queues and their EDCA parameters ------------------------------------ */

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_xmit_control.h"

namespace {

/* Default EDCA parameters by position: AIFSN, CWmin, CWmax, TXOP limit
 * (microseconds; 0xFFFF none). */
struct wal_tx_edca_default {
    uint16_t aifs;
    uint16_t cwmin;
    uint16_t cwmax;
    uint16_t txop;
};
constexpr uint16_t WAL_TX_TXOP_NONE = 0xFFFFu;
constexpr wal_tx_edca_default k_edca_default[WAL_TX_HWQ_POSITIONS] = {
    {7, 15, 1023, WAL_TX_TXOP_NONE},
    {3, 15, 1023, WAL_TX_TXOP_NONE},
    {1, 7, 15, 3008},
    {1, 3, 7, 1504},
    {1, 7, 15, 3008},
    {1, 0, 0, WAL_TX_TXOP_NONE},
    {1, 3, 7, 1504},
    {1, 15, 15, WAL_TX_TXOP_NONE},
    {7, 15, 1023, WAL_TX_TXOP_NONE},
    {3, 15, 1023, WAL_TX_TXOP_NONE},
    {1, 7, 15, 3008},
    {1, 3, 7, 1504},
    {3, 15, 1023, WAL_TX_TXOP_NONE},
    {1, 3, 7, WAL_TX_TXOP_NONE},
    {1, 3, 7, WAL_TX_TXOP_NONE},
    {1, 3, 7, WAL_TX_TXOP_NONE},
    {1, 3, 7, 1504},
};
constexpr uint32_t WAL_TX_UL_RESP_POS = 8;
constexpr uint32_t WAL_TX_TXOP_UNIT_US = 32;

wal_tx_hwq_table *hwq_table(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr)
        return nullptr;
    return &static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwq;
}

}  // namespace

/* The queue's 16-bit default by position (this image's: 64 for the
 * access categories and their uplink-response queues, 32 or 16 for the
 * others). */
constexpr uint16_t k_hwq_default[WAL_TX_HWQ_POSITIONS] = {
    0x40, 0x40, 0x40, 0x40, 0x20, 0x10, 0x20, 0x10, 0x40, 0x40, 0x40, 0x40, 0x20, 0x20, 0x20, 0x20, 0x20};

wal_tx_hwq_ops g_wal_tx_hwq_ops = {whal_xmit_alloc_queue, whal_xmit_set_queue_params};

void tx_send_hwqs_init(wal_tx_pdev_ctx *t)
{
    if (t == nullptr)
        return;
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        tx_send_hwq &r = t->hwqs[q];
        r = tx_send_hwq{};
        r.owner = t;
        r.hwq_num = static_cast<uint8_t>(q);
        r.txqid = t->hwq.pos_of[q] == WAL_TX_HWQ_NONE ? int8_t{-1} : static_cast<int8_t>(t->hwq.pos_of[q]);
        r.txop = WAL_TX_TXOP_NONE;
        r.tidq_tail = &r.tidq_head;
        kora_mutex_init(&r.mutex);
        kora_mutex_init(&r.seq_lock);
    }
}

uint32_t wal_hwsch_txq_setup(wal_pdev *pdev, uint32_t pos, uint32_t kind)
{
    wal_tx_hwq_table *t = hwq_table(pdev);
    if (t == nullptr || pos >= WAL_TX_HWQ_POSITIONS || t->hwq[pos] != WAL_TX_HWQ_NONE)
        return WAL_TX_E_BADARG;
    const wal_tx_edca_default &d = k_edca_default[pos];
    const uint32_t ring_indx = g_wal_tx_hwq_ops.alloc(pdev->whal, kind);
    if (ring_indx == WHAL_XMIT_NO_QUEUE) {
        WLAN_LOG(
            WAL_TX_LOG_MODULE, WAL_TX_LOG_ERR, "wal_hwsch_txq_setup: no hardware queue, pos %d kind %d", pos, kind);
        return WAL_TX_E_NORES;
    }
    A_ASSERT(ring_indx < 21);
    const uint32_t q = ring_indx;
    t->hwq[pos] = static_cast<uint8_t>(q);
    t->pos_of[q] = static_cast<uint8_t>(pos);
    t->mask |= 1u << q;
    tx_send_hwq &r = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwqs[q];
    r.txqid = static_cast<int8_t>(pos);
    r.txop = d.txop;
    r.dflt = k_hwq_default[pos];
    r.kind_flags = kind;
    const whal_xmit_queue_params p = {0, 0, d.aifs, d.cwmin, d.cwmax, 0, 0, d.txop};
    g_wal_tx_hwq_ops.set_params(pdev->whal, q, &p, 0);
    return WAL_TX_OK;
}

uint32_t wal_tx_hwq_of(const wal_pdev *pdev, uint32_t pos)
{
    const wal_tx_hwq_table *t = hwq_table(pdev);
    return t != nullptr && pos < WAL_TX_HWQ_POSITIONS ? t->hwq[pos] : WAL_TX_HWQ_NONE;
}

/* The queue-table position of each access category (BE, BK, VI, VO), and
 * of its uplink-response queue. */
constexpr uint8_t k_ac_pos[4] = {1, 0, 2, 3};
constexpr uint32_t WAL_TX_TXOP_MAX_US = 0xFFFE;

uint32_t update_hw_wmm_params(wal_pdev *pdev, uint32_t ul_resp, uint32_t ac, const wal_wmm_params *rec)
{
    if (rec == nullptr)
        return WAL_TX_E_BADARG;
    if (rec->type != 0 && (ul_resp == 0 || ac > 3))
        cmnos_error_trace_record();
    /* The per-category records have four rows. */
    if (ac > 3)
        return WAL_TX_E_BADARG;
    const uint32_t pos = (ul_resp != 0 ? WAL_TX_UL_RESP_POS : 0u) + k_ac_pos[ac];
    const uint32_t q = wal_tx_hwq_of(pdev, pos);
    whal_xmit_state *xs = pdev != nullptr ? whal_xmit_state_get(pdev->mac_id) : nullptr;
    if (q == WAL_TX_HWQ_NONE || xs == nullptr)
        return WAL_TX_E_NORES;
    /* The TXOP is kept in 16 bits, 0xFFFF meaning none: a larger limit
     * is clamped rather than wrapped. */
    const uint64_t want = (uint64_t)rec->txop_limit * WAL_TX_TXOP_UNIT_US;
    const uint32_t txop = want > WAL_TX_TXOP_MAX_US ? WAL_TX_TXOP_MAX_US : (uint32_t)want;
    tx_send_hwq &r = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwqs[q];
    const whal_xmit_queue &cur = xs->queue[q];
    const whal_xmit_queue_params p = {cur.param0,
                                      (cur.flags & ~WHAL_XMIT_QF_BIT2) | (rec->type == 1 ? WHAL_XMIT_QF_BIT2 : 0u),
                                      rec->aifs,
                                      static_cast<int32_t>(rec->cw_min),
                                      rec->cw_max,
                                      cur.limit0,
                                      cur.limit1,
                                      txop};
    r.txop = txop != 0 ? static_cast<uint16_t>(txop) : WAL_TX_TXOP_NONE;
    WLAN_LOG(WAL_TX_LOG_MODULE,
             WAL_TX_LOG_INFO,
             "update_hw_wmm_params: ac:%x,ul_resp=%x,txqid=%x,cw_min/cw_max:%x,aifs:%x,type=%x,txop_limit=%x %x",
             ac,
             ul_resp,
             pos,
             rec->cw_min << 16 | (rec->cw_max & 0xFFFFu),
             rec->aifs,
             rec->type,
             txop << 16 | 0xFFFFu,
             0);
    const uint32_t st = g_wal_tx_hwq_ops.set_params(pdev->whal, q, &p, 0) == 0 ? WAL_TX_OK : WAL_TX_E_NORES;
    r.aifs = static_cast<uint8_t>(cur.aifs);
    return st;
}
