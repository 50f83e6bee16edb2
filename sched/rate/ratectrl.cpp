/*
 * Rate control's attach, per-pdev state, peer nodes and node updates.
 *
 * Who drives it: the WLAN module init calls rc_attach once on "WLAN RT0"
 * after the WAL soc and pdevs exist; it creates the memory descriptor
 * (arena 3) with the 400-byte vdev pool and the 960-byte pool set of the
 * peers' rate objects, fills every pdev's operation table, initialises the
 * pdev rate masks and registers thread messages 102 (node updates) and 156
 * (peer channel width).  Peer creation takes a node with its rate object,
 * peer delete gives both back.  The WLAN layer posts node updates as
 * message 102 to the pdev's owning thread, where rc_node_update_dispatch
 * hands them to the WLAN layer's update handlers, which call rc_node_init.
 *
 * What must never fail: a peer's advertised rates are untrusted; a rate
 * set that leaves a group empty drops the group (error trace), never
 * asserts.  A full message queue loses the update (reported by the message
 * layer); the next capability change initialises the node again.
 */
#include "sched/ratectrl.h"
#include "sched/ratectrl_dbg.h"
#include "sched/ratectrl_gtx.h"
#include "sched/ratectrl_testing.h"
#include "sched/ratectrl_vdev.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
/* What rate control reads of a WLAN peer and vdev; all zero for none. */
static rc_peer_view peer_view(wlan_peer *peer);
static rc_vdev_view vdev_view(const wlan_vdev *vdev);

static uint32_t rc_forced_result;
static uint32_t rc_attaches;
static uint32_t rc_last_host_rc;

#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u
#define RC_LOG_ERR 1u

#define RC_VDEV_ELEM_BYTES 400u
#define RC_VDEV_POOL_FLAGS 17u
#define RC_VDEV_POOL_ALIGN 256u
#define RC_DESC_ARENA 3u
#define RC_PEER_SET_PRIO 1u
#define RC_PHYMODE_HE_FIRST 16u   /* phymodes 16 and above are HE or later */
#define RC_PDEV_THREAD_DEFAULT 1u /* "WLAN RT0" */

static rc_mem_desc *g_rc_desc;
static rc_pdev g_rc_pdev[WAL_SOC_MAX_PDEVS];

namespace {

void rc_chwidth_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    g_rc_wlan_ops.chan_width_update_list(static_cast<const uint8_t *>(payload), length);
}

void rc_node_update_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    rc_msg m;
    memset(&m, 0, sizeof(m));
    memcpy(&m, payload, length < sizeof(m) ? length : sizeof(m));
    rc_node_update_dispatch(&m);
}

}  // namespace

rc_mem_desc *rc_mem_desc_get(void) { return g_rc_desc; }

void rc_forget(void)
{
    g_rc_desc = nullptr;
    rc_vdev_records_forget();
}

rc_pdev *rc_pdev_get(const wal_pdev *pdev) { return pdev != nullptr ? pdev->rc : nullptr; }

void rc_pdev_mask_init(wal_pdev *pdev)
{
    rc_pdev *r = pdev->rc;
    /* Every legacy, HT/VHT and HE/EHT rate is allowed until a module
     * restricts them; the spare pairs keep their low word. */
    for (uint32_t i = 0; i < RC_PDEV_MASK_PAIRS; i++) {
        r->pdev_rc_mask[i][0] = i == 0 ? 0xFFFull : ~0ull;
        r->pdev_rc_mask[i][1] = 0;
    }
    r->rc_leg_rate_allowed = 0;
    for (uint32_t i = 0; i < 3; i++)
        r->rc_legacy_mask[i] = 0xFFFu;
    r->restrict_bits = 0;
    r->rx_chainmask = (uint8_t)(pdev->chainmask_default[1] != 0 ? pdev->chainmask_default[1] : 3u);
    r->tx_chainmask = (uint8_t)(pdev->chainmask_default[0] != 0 ? pdev->chainmask_default[0] : 3u);
    memset(r->rate_stats, 0xFF, sizeof(r->rate_stats));
}

uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc)
{
    (void)dev;
    rc_last_host_rc = num_host_rc;
    if (rc_forced_result != 0)
        return rc_forced_result;
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return 2;
    /* Attach runs once per soc lifetime: the descriptor is always new. */
    rc_mem_desc *d = nullptr;
    {
        d = static_cast<rc_mem_desc *>(cmnos_allocram(RC_DESC_ARENA, sizeof(rc_mem_desc), 0));
        if (d == nullptr)
            return 2;
        memset(d, 0, sizeof(*d));
        g_rc_desc = d;
        const wal_soc_attach_cfg *cfg = soc->cfg;
        const uint32_t vdevs = cfg != nullptr && cfg->max_vdevs != 0 ? cfg->max_vdevs : 1u;
        d->vdev_pool = pool_mgr_create(RC_VDEV_ELEM_BYTES, vdevs, RC_VDEV_POOL_FLAGS, 0, RC_VDEV_POOL_ALIGN);
        if (d->vdev_pool == nullptr)
            return 2;
        const uint32_t peers = cfg != nullptr ? cfg->max_peers : 0u;
        const uint32_t reserved = cfg != nullptr ? cfg->reserved_peers : 0u;
        const uint32_t n = (peers > reserved ? peers : reserved) - reserved;
        d->peer_set = pool_mgr_pool_set_create(RC_RATE_OBJ_BYTES, n != 0 ? n : RC_NODE_POOL_SIZE, 0, 0, 0);
        if (d->peer_set == nullptr)
            return 2;
    }
    for (uint32_t i = 0; i < soc->num_pdevs && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = soc->pdevs[i];
        if (pdev == nullptr)
            continue;
        pdev->rc_ops.txcomp_update = rc_txcomp_update;
        pdev->rc_ops.none = nullptr;
        pdev->rc_ops.reset_user_start_rate = rc_reset_user_start_rate;
        pdev->rc_ops.peer_rate_set_refresh = rc_peer_rate_set_refresh;
        pdev->rc_ops.get_series_flags = rc_get_series_flags;
        pdev->rc_ops.txcomp_stats = rc_txcomp_stats;
        pdev->rc_ll_state_alloc = rc_ll_state_alloc;
        pdev->rc_ll_state_free = rc_ll_state_free;
        pdev->rc_probe_override[0] = 0xFFFFFFFFu;
        pdev->rc_probe_override[1] = 0xFFFFFFFFu;
        memset(&g_rc_pdev[i], 0, sizeof(g_rc_pdev[i]));
        pdev->rc = &g_rc_pdev[i];
        rc_pdev_mask_init(pdev);
    }
    cmnos_thread_msg_data_handler_set(RC_NODE_UPDATE_MSG, rc_node_update_msg, nullptr);
    cmnos_thread_msg_data_handler_set(RC_PEER_CHWIDTH_MSG, rc_chwidth_msg, nullptr);
    rc_attaches++;
    return 0;
}

void rc_attach_result_set(uint32_t status)
{
    rc_forced_result = status;
}

uint32_t rc_attach_count(void)
{
    return rc_attaches;
}

uint32_t rc_attach_last_host_rc(void)
{
    return rc_last_host_rc;
}

/* ---- peer nodes and rate-control messages ------------------------------------------
 *
 * The WLAN layer posts a message for every change of a peer's rate view;
 * the pdev's owning thread runs rc_node_update_dispatch, which hands ids 0-9 back
 * to the WLAN layer's dispatcher (the only code that changes a node).
 * Until rate control's own queue and thread hookup exist, posted messages
 * wait in a small queue that the owner of the pdev's thread drains.
 */
void rc_params_copy(rc_peer_params *dst, const rc_node *node)
{
    memcpy(dst, &node->peer_params, sizeof(*dst));
}

static rc_msg rc_posted[RC_POSTED_MAX];
static uint32_t rc_posted_thread[RC_POSTED_MAX];
static uint32_t rc_posted_n;

uint32_t rc_node_update_payload_bytes(uint32_t type)
{
    switch (type) {
    case 2:
    case 3:
    case 6: return 12;
    case 7: return 20;
    case 8: return 8;
    case 15: return 32;
    default: return RC_MSG_BYTES;
    }
}

uint32_t rc_node_update_post(uint32_t thread_id, const rc_msg *msg)
{
    if (msg->id >= RC_MSG_MAX)
        return 0;
    /* Once rate control is attached and the thread runs, the update goes
     * to it as message 102 carrying only the bytes of its type. */
    cmnos_thread_blk *t = g_rc_desc != nullptr ? cmnos_thread_get_by_id(thread_id) : nullptr;
    if (t != nullptr) {
        const uint32_t len = rc_node_update_payload_bytes(msg->id);
        void *buf = cmnos_thread_msg_reserve(t, RC_NODE_UPDATE_MSG, len);
        if (buf == nullptr)
            return 0; /* the queue is full: the update is lost */
        memcpy(buf, msg, len);
        cmnos_thread_msg_post(t);
        return 1;
    }
    if (rc_posted_n == RC_POSTED_MAX) {
        memmove(&rc_posted[0], &rc_posted[1], sizeof(rc_posted[0]) * (RC_POSTED_MAX - 1));
        memmove(&rc_posted_thread[0], &rc_posted_thread[1], sizeof(rc_posted_thread[0]) * (RC_POSTED_MAX - 1));
        rc_posted_n--;
    }
    rc_posted[rc_posted_n] = *msg;
    rc_posted_thread[rc_posted_n] = thread_id;
    rc_posted_n++;
    return 1;
}

uint32_t rc_posted_count(void)
{
    return rc_posted_n;
}

const rc_msg *rc_posted_at(uint32_t i)
{
    return i < rc_posted_n ? &rc_posted[i] : nullptr;
}

uint32_t rc_posted_thread_at(uint32_t i)
{
    return i < rc_posted_n ? rc_posted_thread[i] : 0;
}

uint32_t rc_posted_deliver(void)
{
    /* Handlers may post again: take the batch out first. */
    static rc_msg batch[RC_POSTED_MAX];
    const uint32_t n = rc_posted_n;
    memcpy(batch, rc_posted, sizeof(rc_posted[0]) * n);
    rc_posted_n = 0;
    for (uint32_t i = 0; i < n; i++)
        rc_node_update_dispatch(&batch[i]);
    return n;
}

void rc_posted_reset(void)
{
    rc_posted_n = 0;
}

static uint32_t rc_msg_kept[RC_MSG_MAX];

void rc_node_update_dispatch(rc_msg *msg)
{
    const uint32_t id = msg->id;
    if (id <= 9) {
        g_rc_wlan_ops.peer_rate_update(msg, id);
        return;
    }
    if (id == 13) {
        g_rc_wlan_ops.vdev_rate_reset(msg->u.vdev);
        return;
    }
    if (id == 10 || id == 12 || id >= RC_MSG_MAX)
        return;
    if (id == RC_NODE_UPDATE_LEGACY) {
        /* {MAC, module, allowed, legacy mask} of a coexistence request. */
        rc_pdev_update_legacy_rate_allowed(
            wal_soc_get_pdev(msg->u.words[0]), msg->u.words[2], msg->u.words[3], msg->u.words[1]);
        return;
    }
    /* 14 (vdev rate handler) and 15 (rate control's own) wait for their
     * owners. */
    rc_msg_kept[id]++;
}

uint32_t rc_msg_kept_count(uint32_t id)
{
    return id < RC_MSG_MAX ? rc_msg_kept[id] : 0;
}

static void rc_ll_state_sync(rc_node *node);

static uint32_t rc_stats_refresh_posts;

/* Posts the statistics refresh of node to the thread of pdev's MAC. */
static void rc_stats_refresh_post(const wal_pdev *pdev, rc_node *node)
{
    cmnos_thread_blk *t =
        cmnos_thread_get_by_id(pdev->owner != nullptr ? pdev->owner->thread_id : RC_PDEV_THREAD_DEFAULT);
    if (t == nullptr)
        return;
    auto *m = static_cast<rc_stats_refresh_msg *>(
        cmnos_thread_msg_reserve(t, RC_STATS_REFRESH_MSG, sizeof(rc_stats_refresh_msg)));
    if (m == nullptr)
        return; /* the queue is full: the message layer reports it */
    m->node = node;
    m->rs = node->rs;
    uint32_t first = 0;
    memcpy(&first, node->rs, sizeof(first));
    m->first_word = first;
    cmnos_thread_msg_post(t);
    rc_stats_refresh_posts++;
}

uint32_t rc_stats_refresh_count(void) { return rc_stats_refresh_posts; }

static uint32_t rc_apply_calls;
static rc_peer_params rc_apply_last;

void rc_node_init(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block)
{
    rc_apply_calls++;
    rc_apply_last = *block;
    rc_node *node = (rc_node *)peer_view(peer).rc_node;
    if (node == nullptr)
        return;
    /* Rate control takes the new parameters as the node's own. */
    if (&node->peer_params != block)
        node->peer_params = *block;
    node->updates++;
    if (vdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    node->peer_type = (uint8_t)peer_view(peer).peer_type;
    if (is_rc_peer_mem_optimized(vdev, node) || node->rs == nullptr)
        return;
    wal_pdev *pdev = peer_view(peer).pdev;
    if (pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    node->pdev = pdev;
    node->inits++;
    rc_ctx ctx;
    rc_ctx_init(&ctx, node, pdev, 0, 0);
    node->wal_vdev_ptr = vdev_view(vdev).wal_vdev_ptr;
    rc_vdev *rv = rc_vdev_get(node->wal_vdev_ptr);
    ctx.rc_vdev = rv;
    rc_validate_rateset(&ctx);
    /* The non-data rates of both variants (data class, management) and
     * the vdev's RTS rate follow every initialisation. */
    if (rv != nullptr) {
        const uint32_t data_rc = rc_get_nondata_rc(node->wal_vdev_ptr, node, 0);
        const uint32_t mgmt_rc = rc_get_nondata_rc(node->wal_vdev_ptr, node, 1);
        if (data_rc != RC_NONDATA_NONE)
            node->nondata_rc = (uint16_t)data_rc;
        if (mgmt_rc != RC_NONDATA_NONE)
            node->nondata_rc_mgmt = (uint16_t)mgmt_rc;
    }
    /* The peer's PHY class rides in bits 21-23 of its queue-cache rate
     * word; a multi-link link publishes it as peer attribute 7 too. */
    qcache_peer *qp = _wal_get_qcache_peer(node->sw_peer_id);
    if (qp != nullptr) {
        const uint32_t cls =
            g_rc_wlan_ops.peer_phy_class(node->peer_params.ni_flags, node->peer_params.ni_ext_flags) & 7u;
        qp->rate_opt = (qp->rate_opt & ~RC_QPEER_PHY_CLASS_MASK) | cls << RC_QPEER_PHY_CLASS_SHIFT;
        if ((qp->qpeer_flags & QPEER_F_ML_LINK) && qp->ml_peer != nullptr)
            wal_tx_soc_peer_attr_set(node->sw_peer_id, RC_PEER_ATTR_PHY_CLASS, cls);
    }
    if (rv != nullptr) {
        _RATE_SetRtsCtsRate(node->wal_vdev_ptr, rv, RC_NONDATA_NONE);
        node->rts_rix = rv->rts_def_rix;
    }
    node->mode_bmap = 0;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    for (uint32_t mode = 0; mode < RC_TX_MODES; mode++) {
        ctx.tx_mode = mode;
        ctx.ms = rc_mode_state_get(mode, node->rs, 0);
        if (ctx.ms == nullptr || !rc_mode_allowed(vdev, node, mode))
            continue;
        (void)rc_rate_find(pdev, nullptr, now, &ctx, nullptr);
        node->mode_bmap |= (uint8_t)(1u << mode);
    }
    node->rs->mode_bmap = node->mode_bmap;
    if (node->low_latency)
        rc_ll_state_sync(node);
    /* The pdev's rate statistics refresh the node's entry on its thread. */
    if (pdev->rc != nullptr && pdev->rc->stats_flag && node->rs->n_pos != 0)
        rc_stats_refresh_post(pdev, node);
    node->pending_update = 0;
    /* An access point's station learns its rates from the host's view:
     * the rate report follows every initialisation. */
    if (vdev_view(vdev).opmode == WLAN_IC_OPMODE_AP && memcmp(peer_view(peer).mac, vdev_view(vdev).mac, 6) != 0)
        rc_peer_rate_report(node->sw_peer_id, peer_view(peer).mac);
}

uint32_t rc_node_init_count(void) { return rc_apply_calls; }

const rc_peer_params *rc_node_init_last(void) { return &rc_apply_last; }

void rc_node_init_reset(void)
{
    rc_apply_calls = 0;
    memset(&rc_apply_last, 0, sizeof(rc_apply_last));
    memset(rc_msg_kept, 0, sizeof(rc_msg_kept));
}

/* ---- node pool ----------------------------------------------------------------------
 *
 * Peer creation ("WLAN RT0") takes a node for every peer that rate control
 * serves; the delete confirmation gives it back.  Both run before or after
 * the pdev's thread can see the node (no message is in flight for a peer
 * without one, and rc_node_update refuses a peer being deleted), so the
 * pool needs no lock of its own.
 */
static rc_node rc_node_pool[RC_NODE_POOL_SIZE];
static uint32_t rc_node_used;
/* Nodes by sw_peer_id, for the completion path that knows only the id. */
static rc_node *rc_node_by_id[RC_NODE_POOL_SIZE];

rc_node *rc_node_of_peer_id(uint16_t sw_peer_id)
{
    return sw_peer_id < RC_NODE_POOL_SIZE ? rc_node_by_id[sw_peer_id] : nullptr;
}

void rc_rate_obj_init(rc_rate_obj *rs)
{
    memset(rs, 0, sizeof(*rs));
    rc_mode_state *states[2] = {&rs->su, &rs->ofdma};
    for (rc_mode_state *ms : states)
        for (uint32_t g = 0; g < RC_GROUPS; g++) {
            ms->grp[g] = &ms->groups[g];
            ms->groups[g].cur_rix = RC_RIX_NONE;
            ms->groups[g].mask_idx = 0xFF;
            for (uint32_t r = 0; r < RC_NSS_ROWS; r++)
                ms->groups[g].row[r].row_rix = RC_RIX_NONE;
        }
    for (uint32_t i = 0; i < RC_MASK_IDX_CNT; i++)
        rs->pos[i] = -1;
}

rc_node *rc_node_alloc(wlan_peer *peer, uint16_t sw_peer_id, uint16_t pdev_limit)
{
    if (peer == nullptr)
        return nullptr;
    rc_node *node = nullptr;
    for (uint32_t i = 0; i < RC_NODE_POOL_SIZE && node == nullptr; i++)
        if (!rc_node_pool[i].in_use)
            node = &rc_node_pool[i];
    if (node == nullptr) {
        g_rc_wlan_ops.peer_node_set(peer, nullptr);
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    memset(node->ul_ru_rix, 0xFF, sizeof(node->ul_ru_rix));
    node->in_use = 1;
    node->sw_peer_id = sw_peer_id;
    node->peer_type = (uint8_t)peer_view(peer).peer_type;
    const uint16_t lim = pdev_limit == RC_RATE_LIMIT_NONE ? (uint16_t)RC_RATE_LIMIT_DEFAULT : pdev_limit;
    for (uint32_t i = 0; i < RC_NODE_RATE_SLOTS; i++) {
        rc_rate_slot *s = &node->slots[i];
        s->rate_idx = RC_RATE_NONE;
        s->limit[0] = lim;
        s->limit[1] = lim;
        s->next = i + 1 < RC_NODE_RATE_SLOTS ? &node->slots[i + 1] : nullptr;
    }
    node->rates = &node->slots[0];
    node->rts_rix = RC_RTS_NONE;
    node->nondata_rc = (uint16_t)RC_RATE_CODE_NONE;
    for (uint32_t i = 0; i < 5; i++)
        node->accum[i].rix = RC_RIX_NONE;
    for (rc_rate_set &set : node->rate_set) {
        set.prot_rix = RC_RATE_NONE;
        set.override_rix = RC_RATE_NONE;
    }
    node->forced_rate_code = 255;
    rc_ofdma_state_init(&node->mu_state);
    /* The rate object comes from rate control's pool set once attached;
     * without it the node holds parameters only. */
    if (g_rc_desc != nullptr && g_rc_desc->peer_set != nullptr) {
        node->rs = static_cast<rc_rate_obj *>(pool_mgr_alloc_by_prio(g_rc_desc->peer_set, RC_PEER_SET_PRIO));
        if (node->rs != nullptr)
            rc_rate_obj_init(node->rs);
        else
            cmnos_error_trace_record();
    }
    rc_node_used++;
    g_rc_wlan_ops.peer_node_set(peer, node);
    if (sw_peer_id < RC_NODE_POOL_SIZE)
        rc_node_by_id[sw_peer_id] = node;
    return node;
}

void rc_node_free(wlan_peer *peer)
{
    if (peer == nullptr || peer_view(peer).rc_node == nullptr) {
        cmnos_error_trace_record(); /* a peer without a node has nothing to give back */
        return;
    }
    rc_node *node = static_cast<rc_node *>(peer_view(peer).rc_node);
    g_rc_wlan_ops.peer_node_set(peer, nullptr);
    if (node < &rc_node_pool[0] || node >= &rc_node_pool[RC_NODE_POOL_SIZE] || !node->in_use)
        return;   /* not one of the pool's (a test's own node) or already back */
    rc_ll_state_free(node);
    if (node->rs != nullptr && g_rc_desc != nullptr && g_rc_desc->peer_set != nullptr &&
        !is_rc_peer_mem_optimized(peer_view(peer).vdev, node))
        pool_mgr_free(g_rc_desc->peer_set, node->rs);
    node->rs = nullptr;
    if (node->sw_peer_id < RC_NODE_POOL_SIZE && rc_node_by_id[node->sw_peer_id] == node)
        rc_node_by_id[node->sw_peer_id] = nullptr;
    node->in_use = 0;
    rc_node_used--;
}

uint32_t rc_node_in_use(void)
{
    return rc_node_used;
}

void rc_node_pool_reset(void)
{
    memset(rc_node_pool, 0, sizeof(rc_node_pool));
    memset(rc_node_by_id, 0, sizeof(rc_node_by_id));
    rc_node_used = 0;
}

/* ---- node life: rate sets, modes, memory-optimised peers ---------------------------- */

uint32_t is_rc_peer_mem_optimized(const wlan_vdev *vdev, const rc_node *node)
{
    if (node == nullptr) {
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_ERR,
                 "is_rc_peer_mem_optimized: peer is invalid vdev:0x%x",
                 (uint32_t)(uintptr_t)vdev);
        return 0;
    }
    if (node->peer_type == 3 || node->peer_type == 129)
        return 1;
    return node->peer_type == 1 && vdev != nullptr && (vdev_view(vdev).opmode & ~4u) == 2u ? 1u : 0u;
}

uint32_t rc_legacy_rate_set_from_ie(uint32_t flags, const uint8_t rates[12])
{
    /* Legacy rix order, in 500 kbit/s units. */
    static const uint8_t k_units[RC_LEGACY_RATES] = {22, 11, 4, 2, 96, 48, 24, 12, 108, 72, 36, 18};
    uint32_t set = 0;
    for (uint32_t i = 0; i < RC_LEGACY_RATES; i++) {
        uint32_t v = rates[i] & 0x7Fu;
        if (flags & (1u << 19))
            v = (rates[i] * 2u) & 0xFFu;
        else if (flags & (1u << 18))
            v = (rates[i] & 0x7Fu) == 4 ? 18u : (rates[i] * 4u) & 0xFFu;
        if (v == 0)
            continue;
        for (uint32_t j = 0; j < RC_LEGACY_RATES; j++)
            if ((k_units[j] & 0x7Fu) == (v & 0x7Fu))
                set |= 1u << j;
    }
    return set;
}

uint32_t rc_mode_allowed(const wlan_vdev *vdev, const rc_node *node, uint32_t mode)
{
    if (node == nullptr)
        return 0;
    if (node->peer_type == 6)
        return mode == 0 ? 1u : 0u;
    const rc_peer_params &pp = node->peer_params;
    const bool he = (pp.ni_flags & (1u << 10)) != 0 || (pp.ni_ext_flags & 1u) != 0 || pp.phymode >= 16;
    if (mode == 0)
        return 1;
    /* The low-latency and multi-user modes serve HE-or-later peers; the
     * multi-user ones only on a vdev whose rate record allows them. */
    if (mode == 1)
        return he ? 1u : 0u;
    const rc_vdev *rv = vdev != nullptr ? rc_vdev_get(vdev_view(vdev).wal_vdev_ptr) : nullptr;
    if (rv == nullptr || rv->mu_setting != RC_VDEV_MU_RATES)
        return 0;
    return he && mode <= 3 ? 1u : 0u;
}

namespace {

/* Highest HT/VHT/HE MCS a 2-bit map entry allows; -1 none. */
int32_t vht_top(uint32_t code) { return code == 3 ? -1 : (int32_t)(7 + code); }
int32_t he_top(uint32_t code) { return code == 3 ? -1 : (int32_t)(7 + 2 * code); }

/* A VHT row whose rate-class bit 1 is set lies outside 802.11ac's
 * MCS/NSS/bandwidth combinations (MCS 9 at 20 MHz on one or two streams,
 * MCS 10 and 11 at any width): no VHT peer's map admits it. */
constexpr uint32_t k_vht_row_outside_standard = 0x2u;

/* Sets the bits of MCS 0..top of NSS row nss_row in the mask of mask_idx,
 * leaving out rows without a rate and rows carrying any of the rate-class
 * bits in exclude. */
void fill_rows(uint64_t *mask, uint32_t mask_idx, uint32_t nss_row, int32_t top, uint32_t exclude = 0)
{
    const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, mask_idx);
    const uint32_t geom = rc_geom_mcs(mask_idx);
    for (int32_t mcs = 0; mcs <= top && (uint32_t)mcs < geom; mcs++) {
        const uint32_t bit = nss_row * geom + (uint32_t)mcs;
        const wal_rate_row &row = wal_rate_table.rows[first + bit];
        if (row.kbps[WAL_RATE_GI_0_8] != 0 && (row.rate_class & exclude) == 0)
            *mask |= 1ull << bit;
    }
}

/* The rate classes whose legacy rows are data rates only by the
 * configuration's legacy-in-HT flag (the HT-and-later classes). */
constexpr uint64_t k_ht_and_later_classes = 1ull << 5 | 1ull << 7 | 1ull << 11 | 1ull << 12 | 1ull << 13 | 1ull << 14 |
                                            1ull << 15 | 1ull << 23 | 1ull << 26 | 1ull << 27 | 1ull << 30 | 1ull << 32;

}  // namespace

uint32_t rc_rate_class_filter(const wal_rate_tbl *table, uint32_t rix, const rc_node *node, uint32_t cls)
{
    (void)node;
    if (table == nullptr || rix > WAL_RATE_LAST_RIX || cls >= 32)
        return 0; /* class 33 is none; the table's class masks hold classes 0-31 */
    const wal_rate_row &row = table->rows[rix];
    if (!(row.phy_mode_mask >> cls & 1u))
        return 0;
    if (rix < RC_LEGACY_RATES && (k_ht_and_later_classes >> cls & 1u)) {
        /* Legacy rows for HT-and-later peers: OFDM only with the
         * legacy-in-HT setting, CCK only where the row is a CCK row. */
        if (row.table_class == WAL_RATE_CLASS_OFDM)
            return g_ratectrl_cfg.legacy_in_ht ? 1u : 0u;
        return row.table_class == WAL_RATE_CLASS_CCK ? 1u : 0u;
    }
    return 1;
}

void rc_validate_rateset(rc_ctx *ctx)
{
    rc_node *node = ctx->node;
    rc_rate_obj *rs = ctx->rs;
    const rc_peer_params &pp = node->peer_params;
    if (pp.phymode >= 33)
        cmnos_assert_fail("Assertion rc_node->peer_params.phymode < MODE_MAX failed", FW_SRC_NAME, __LINE__);
    memset(rs->rate_mask, 0, sizeof(rs->rate_mask));
    node->rate_class = (uint8_t)rc_peer_rate_class(&pp);
    /* The rows the peer's rate class may use, per mask index.  A peer
     * below the HE modes has its phymode as its class, which is what the
     * table's class masks name; an HE or EHT peer's class is not the
     * table's numbering, and its rows come from its maps alone. */
    uint64_t class_ok[RC_MASK_IDX_CNT] = {};
    const bool class_rows = pp.phymode < RC_PHYMODE_HE_FIRST;
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        if (class_rows && !rc_rate_class_filter(&wal_rate_table, rix, node, node->rate_class))
            continue;
        uint32_t m = 0, bit = 0;
        wal_rate_get_tbl_entry(&wal_rate_table, rix, &m, &bit);
        if (m < RC_MASK_IDX_CNT && bit < 64)
            class_ok[m] |= 1ull << bit;
    }
    const rc_vdev *rv = static_cast<const rc_vdev *>(ctx->rc_vdev);
    const uint32_t vdev_legacy = rv != nullptr ? (uint32_t)rv->valid_mask[0][0] : RC_LEGACY_ALL;
    rs->rate_mask[0] = rc_legacy_mask_of(
        &pp, vdev_legacy & (uint32_t)class_ok[0], rv != nullptr ? rv->legacy_override[0] | rv->legacy_override[1] : 0u);
    rc_gtx_node_reset(node, rv);
    const bool w40 = (pp.ni_flags & (1u << 13)) != 0, w80 = (pp.ni_flags & (1u << 26)) != 0,
               w160 = (pp.ni_flags & (1u << 30)) != 0;
    const bool ht = pp.phymode >= 4, vht = (pp.phymode >= 8 && pp.phymode <= 15) || (pp.ni_flags & (1u << 25)),
               he = pp.phymode >= 16 || (pp.ni_flags & (1u << 10));
    /* An HE peer's streams follow its HE MCS/NSS maps where they say less. */
    if (he) {
        (void)rc_nss_mismatch_check(node, 0);
        if (w160)
            (void)rc_nss_mismatch_check(node, 1);
    }
    const uint32_t nss = pp.peer_nss == 0 ? 1u : (pp.peer_nss > 2 ? 2u : pp.peer_nss);
    for (uint32_t r = 0; r < nss; r++) {
        if (ht)
            for (uint32_t i = 1; i <= 2; i++)
                fill_rows(&rs->rate_mask[i], i, r, pp.ht_mcs_set[r] == 0 ? -1 : 31 - __builtin_clz(pp.ht_mcs_set[r]));
        if (ht)
            for (uint32_t i = 1; i <= 2; i++) {
                /* Only the MCS the set names. */
                const uint32_t geom = 8, first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, i);
                (void)first;
                for (uint32_t mcs = 0; mcs < geom; mcs++)
                    if (!(pp.ht_mcs_set[r] >> mcs & 1u))
                        rs->rate_mask[i] &= ~(1ull << (r * geom + mcs));
            }
        if (vht)
            for (uint32_t i = 3; i <= 6; i++)
                fill_rows(
                    &rs->rate_mask[i], i, r, vht_top(pp.vht_rx_mcs_map >> (2 * r) & 3u), k_vht_row_outside_standard);
        if (he)
            for (uint32_t i = 7; i <= 10; i++)
                fill_rows(&rs->rate_mask[i], i, r, he_top(pp.he_mcs_nss[0] >> (2 * r) & 3u));
    }
    for (uint32_t i = 1; i < RC_MASK_IDX_CNT; i++)
        rs->rate_mask[i] &= class_ok[i];
    /* The group of each bandwidth takes the peer's best preamble class. */
    int32_t gidx[RC_GROUPS] = {-1, -1, -1, -1, -1};
    gidx[0] = he ? 7 : vht ? 3 : ht ? 1 : 0;
    if (w40)
        gidx[1] = he ? 8 : vht ? 4 : ht ? 2 : -1;
    if (w80)
        gidx[2] = he ? 9 : vht ? 5 : -1;
    if (w160)
        gidx[3] = he ? 10 : vht ? 6 : -1;
    rs->n_pos = 0;
    for (uint32_t i = 0; i < RC_MASK_IDX_CNT; i++)
        rs->pos[i] = -1;
    for (uint32_t i = 0; i < RC_MASK_IDX_CNT; i++)
        if (rs->rate_mask[i] != 0)
            rs->pos[i] = (int8_t)rs->n_pos++;
    rc_rate_lists_build(node);
    rc_mode_state *states[2] = {&rs->su, &rs->ofdma};
    for (rc_mode_state *ms : states) {
        ctx->ms = ms;
        ms->group_mask = 0;
        for (uint32_t g = 0; g < RC_GROUPS; g++) {
            rc_rate_group *grp = ms->grp[g];
            if (gidx[g] < 0) {
                grp->cur_rix = RC_RIX_NONE;
                continue;
            }
            const uint32_t mi = (uint32_t)gidx[g];
            if (rc_valid_mask_get(ctx, mi) == 0) {
                /* The peer's rates leave the group nothing: it is not used. */
                cmnos_error_trace_record();
                grp->cur_rix = RC_RIX_NONE;
                continue;
            }
            ms->group_mask |= (uint8_t)(1u << g);
            if (grp->mask_idx == mi)
                continue;
            /* A new group: clean PERs, each row from its best valid rate. */
            memset(grp, 0, sizeof(*grp));
            grp->mask_idx = (uint8_t)mi;
            grp->cur_rix = RC_RIX_NONE;
            grp->probe_rix = RC_RIX_NONE;
            for (uint32_t r = 0; r < RC_NSS_ROWS; r++) {
                grp->row[r].row_rix = RC_RIX_NONE;
                grp->row[r].probe_period_ms = (uint16_t)(r == 0 ? g_ratectrl_cfg.rc_probe_period_cur_nss_min[0]
                                                                : g_ratectrl_cfg.rc_probe_period_alt_nss_min[0]);
            }
            const uint64_t valid = rc_valid_mask_get(ctx, mi);
            if (mi == 0) {
                static const uint8_t k_by_rate[RC_LEGACY_RATES] = {3, 2, 1, 7, 11, 0, 6, 10, 5, 9, 4, 8};
                for (uint32_t i = 0; i < RC_LEGACY_RATES; i++)
                    if (valid >> k_by_rate[i] & 1u)
                        grp->row[0].row_rix = k_by_rate[i];
            } else {
                const uint32_t geom = rc_geom_mcs(mi);
                const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, mi);
                for (uint32_t r = 0; r < nss; r++)
                    for (uint32_t p = 0; p < geom; p++)
                        if (valid >> (r * geom + p) & 1u)
                            grp->row[r].row_rix = (int16_t)(first + r * geom + p);
            }
        }
    }
    ctx->ms = nullptr;
}

void rc_peer_rate_set_refresh(void *vdev, void *rates, void *peer)
{
    (void)vdev;
    (void)rates;
    rc_node *node = static_cast<rc_node *>(peer);
    if (node == nullptr || node->rs == nullptr || is_rc_peer_mem_optimized(nullptr, node))
        return;
    node->rs->n_pos = 0;
    for (uint32_t i = 0; i < RC_MASK_IDX_CNT; i++) {
        node->rs->pos[i] = -1;
        if (node->rs->rate_mask[i] != 0)
            node->rs->pos[i] = (int8_t)node->rs->n_pos++;
    }
}

static rc_peer_stats_entry g_rc_peer_stats[WAL_SOC_MAX_PDEVS][RC_NODE_POOL_SIZE];

rc_peer_stats_entry *rc_peer_stats_get(const wal_pdev *pdev, uint16_t sw_peer_id)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || sw_peer_id >= RC_NODE_POOL_SIZE)
        return nullptr;
    return &g_rc_peer_stats[pdev->mac_id][sw_peer_id];
}

void rc_txcomp_stats(void *peer, const rc_txcomp_info *info)
{
    qcache_peer *qp = static_cast<qcache_peer *>(peer);
    rc_node *node = qp != nullptr ? rc_node_of_peer_id(qp->sw_peer_id) : nullptr;
    if (node == nullptr || info == nullptr || info->tx_mode > 1 || node->pdev == nullptr || node->pdev->rc == nullptr ||
        !node->pdev->rc->stats_flag)
        return;
    rc_peer_stats_entry *e = rc_peer_stats_get(node->pdev, qp->sw_peer_id);
    if (e == nullptr)
        return;
    for (uint32_t g = 0; g < RC_GROUPS; g++) {
        const int32_t rix = rc_node_cur_rix(node, g);
        e->cur_rix[g] = (uint16_t)(rix >= 0 ? (uint32_t)rix : RC_RATE_NONE);
    }
    const uint32_t n = info->n_series < RC_SERIES_MAX ? info->n_series : RC_SERIES_MAX;
    if (n == 0)
        return;
    /* The last series is the rate the PPDU went out at in the end. */
    const rc_txcomp_series &s = info->series[n - 1];
    const uint32_t bw = s.bw_word >> 21 & 7u;
    const uint32_t rix = bw < BW_CNT && s.rate_code != 0 ? rt_code_to_index(s.rate_code, bw) : WAL_RATE_NONE;
    if (rix > WAL_RATE_LAST_RIX)
        return;
    const rc_mode_state *ms = node->low_latency && node->rs->ll != nullptr ? node->rs->ll : &node->rs->su;
    const uint32_t per = rc_get_rix_per(ms, rix);
    e->last_per = (uint8_t)per;
    if (bw == e->bw && e->short_cnt > e->long_cnt && per > e->per_limit) {
        qp->rate_opt &= ~RC_QPEER_RATE_QUALITY;
        e->counter = 0;
    }
}

/* ---- start rates and low-latency states ----------------------------------------------- */

int32_t rc_start_rate_limit_check(uint32_t phymode, int32_t start_rix)
{
    int32_t lo, hi;
    if (phymode == 0 || phymode == 3) {
        lo = 4;
        hi = 11;
    } else if (phymode == 1) {
        lo = 0;
        hi = 11;
    } else if (phymode == 2) {
        lo = 0;
        hi = 3;
    } else if (phymode <= 7) {
        lo = 0;
        hi = 7;
    } else if (phymode <= 15) {
        lo = 0;
        hi = 9;
    } else if (phymode <= 32) {
        lo = 0;
        hi = 13;
    } else {
        return -2; /* no limit: the request is ignored */
    }
    return start_rix >= lo && start_rix <= hi ? start_rix : -1;
}

void rc_reset_user_start_rate(uint32_t vdev_id, int32_t start_rix)
{
    wlan_vdev *vdev = g_rc_wlan_ops.vdev_get(vdev_id);
    if (vdev == nullptr || vdev_view(vdev).opmode != WLAN_IC_OPMODE_AP)
        return;
    uint32_t idx = 0, next = 0;
    wlan_peer *peer = nullptr;
    while (g_rc_wlan_ops.peer_next(vdev, idx, &next, &peer)) {
        idx = next + 1;
        rc_node *node = static_cast<rc_node *>(peer_view(peer).rc_node);
        if (node == nullptr)
            continue;
        const rc_peer_params &pp = node->peer_params;
        const int32_t acc = rc_start_rate_limit_check(pp.phymode, start_rix);
        if (acc == -2)
            continue;
        WLAN_LOG(
            RC_LOG_MODULE,
            RC_LOG_INFO,
            "AUTORATE_RESET_USER_START_RATE: peer  phymode:8/ht:8/vht:8 : 0x%08x ni_flags 0x%x  user_start_rate %d",
            (uint32_t)pp.phymode << 16 | (uint32_t)pp.ht_caps << 8 | (pp.vht_caps & 0xFFu),
            pp.ni_flags,
            (uint32_t)acc);
        rc_msg m;
        memset(&m, 0, sizeof(m));
        m.id = WLAN_PEER_AUTORATE_RESET;
        m.peer = peer;
        m.u.words[0] = (uint32_t)acc;
        (void)rc_node_update_post(g_rc_wlan_ops.peer_thread(peer), &m);
    }
}

#define RC_LL_STATES_MAX 33u
static rc_mode_state rc_ll_states[RC_LL_STATES_MAX];
static int16_t rc_ll_series[RC_LL_STATES_MAX][RC_GROUPS][RC_SERIES_MAX];
static rc_node *rc_ll_owner[RC_LL_STATES_MAX];
static uint32_t rc_ll_count;

int16_t (*rc_series_of(const rc_ctx *ctx))[RC_SERIES_MAX]
{
    const rc_mode_state *ms = ctx->ms;
    if (ms >= &rc_ll_states[0] && ms < &rc_ll_states[RC_LL_STATES_MAX])
        return rc_ll_series[ms - &rc_ll_states[0]];
    return ctx->rs->series;
}

/* Gives the node's low-latency state the groups of its single-user state
 * (a group whose index changed starts clean) and runs its rate find with
 * the low-latency profile. */
static void rc_ll_state_sync(rc_node *node)
{
    rc_rate_obj *rs = node->rs;
    rc_mode_state *ll = rs != nullptr ? rs->ll : nullptr;
    if (ll == nullptr || node->pdev == nullptr)
        return;
    const uint32_t ov = node->pdev->rc_probe_override[0] & 0xFFFFu;
    ll->group_mask = rs->su.group_mask;
    for (uint32_t g = 0; g < RC_GROUPS; g++) {
        rc_rate_group *lg = ll->grp[g];
        const rc_rate_group *sg = rs->su.grp[g];
        if (lg->mask_idx == sg->mask_idx)
            continue;
        memset(lg, 0, sizeof(*lg));
        lg->mask_idx = sg->mask_idx;
        lg->cur_rix = RC_RIX_NONE;
        lg->probe_rix = RC_RIX_NONE;
        for (uint32_t r = 0; r < RC_NSS_ROWS; r++) {
            lg->row[r].row_rix = sg->row[r].row_rix;
            lg->row[r].probe_period_ms = (uint16_t)(ov != 0xFFFFu ? ov : g_ratectrl_cfg.rc_probe_period_alt_nss_min[1]);
        }
    }
    rc_ctx ctx;
    rc_ctx_init(&ctx, node, node->pdev, 0, 1);
    ctx.rc_vdev = rc_vdev_get(node->wal_vdev_ptr);
    (void)rc_rate_find(node->pdev, nullptr, (uint32_t)cmnos_time_ms(), &ctx, nullptr);
}

uint32_t rc_ll_state_alloc(rc_node *node)
{
    if (node == nullptr || node->rs == nullptr || node->low_latency) {
        cmnos_error_trace_record();
        return 1;
    }
    if (rc_ll_count >= RC_LL_STATES_MAX) {
        cmnos_error_trace_record();
        return 1;
    }
    for (uint32_t i = 0; i < RC_LL_STATES_MAX; i++) {
        if (rc_ll_owner[i] != nullptr)
            continue;
        rc_mode_state *ms = &rc_ll_states[i];
        memset(ms, 0, sizeof(*ms));
        for (uint32_t g = 0; g < RC_GROUPS; g++) {
            ms->grp[g] = &ms->groups[g];
            ms->groups[g].cur_rix = RC_RIX_NONE;
            ms->groups[g].mask_idx = 0xFF;
            for (uint32_t k = 0; k < RC_SERIES_MAX; k++)
                rc_ll_series[i][g][k] = RC_RIX_NONE;
            for (uint32_t r = 0; r < RC_NSS_ROWS; r++)
                ms->groups[g].row[r].row_rix = RC_RIX_NONE;
        }
        rc_ll_owner[i] = node;
        rc_ll_count++;
        node->low_latency = 1;
        node->rs->ll = ms;
        /* The state serves at once: its rates come from the node's. */
        rc_peer_rate_set_refresh(nullptr, nullptr, node);
        rc_ll_state_sync(node);
        return 0;
    }
    cmnos_error_trace_record();
    return 1;
}

void rc_ll_state_free(rc_node *node)
{
    if (node == nullptr || !node->low_latency)
        return;
    for (uint32_t i = 0; i < RC_LL_STATES_MAX; i++)
        if (rc_ll_owner[i] == node) {
            rc_ll_owner[i] = nullptr;
            if (rc_ll_count != 0)
                rc_ll_count--;
        }
    if (node->rs != nullptr)
        node->rs->ll = nullptr;
    node->low_latency = 0;
}

uint32_t rc_ll_state_count(void) { return rc_ll_count; }

static rc_peer_view peer_view(wlan_peer *peer)
{
    rc_peer_view v{};
    if (peer != nullptr)
        g_rc_wlan_ops.peer_view(peer, &v);
    return v;
}

static rc_vdev_view vdev_view(const wlan_vdev *vdev)
{
    rc_vdev_view v{};
    if (vdev != nullptr)
        g_rc_wlan_ops.vdev_view(vdev, &v);
    return v;
}
