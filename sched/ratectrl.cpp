/*
 * Rate control's attach, peer nodes and messages.
 *
 * The WLAN module init calls rc_attach once on "WLAN RT0".  It only records
 * the call: no descriptor, no per-vdev or per-peer pools and no pdev
 * operation tables are set up.
 */
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"

#include <cstring>

#include "wal/wal_tx_compl.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"

static uint32_t rc_forced_result;
static uint32_t rc_attaches;
static uint32_t rc_last_host_rc;

uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc)
{
    (void)dev;
    rc_last_host_rc = num_host_rc;
    if (rc_forced_result != 0)
        return rc_forced_result;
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
 * the pdev's owning thread runs rc_peer_msg_hdlr, which hands ids 0-9 back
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

uint32_t rc_node_update_post(uint32_t thread_id, const rc_msg *msg)
{
    if (msg->id >= RC_MSG_MAX)
        return 0;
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
        rc_peer_msg_hdlr(&batch[i]);
    return n;
}

void rc_posted_reset(void)
{
    rc_posted_n = 0;
}

static uint32_t rc_msg_kept[RC_MSG_MAX];

void rc_peer_msg_hdlr(rc_msg *msg)
{
    const uint32_t id = msg->id;
    if (id <= 9) {
        wlan_peer_rate_update_dispatch(msg, id);
        return;
    }
    if (id == 13) {
        wlan_vdev_migrate_rate_reset(msg->u.vdev);
        return;
    }
    if (id == 10 || id == 12 || id >= RC_MSG_MAX)
        return;
    /* 11 (legacy rates allowed), 14 (vdev rate handler) and 15 (rate
     * control's own) wait for their owners. */
    rc_msg_kept[id]++;
}

uint32_t rc_msg_kept_count(uint32_t id)
{
    return id < RC_MSG_MAX ? rc_msg_kept[id] : 0;
}

static uint32_t rc_apply_calls;
static rc_peer_params rc_apply_last;
static uint32_t rc_cck_in_ht_calls;
static uint32_t rc_cck_in_ht_mac;

void rc_node_update_apply(wlan_vdev *vdev, wlan_peer *peer, const rc_peer_params *block)
{
    (void)vdev;
    rc_apply_calls++;
    rc_apply_last = *block;
    rc_node *node = peer != nullptr ? (rc_node *)peer->rc_node : nullptr;
    if (node != nullptr) {
        /* Rate control takes the new parameters as the node's own. */
        if (&node->peer_params != block)
            node->peer_params = *block;
        node->updates++;
    }
}

uint32_t rc_node_update_apply_count(void)
{
    return rc_apply_calls;
}

const rc_peer_params *rc_node_update_apply_last(void)
{
    return &rc_apply_last;
}

void rc_node_update_apply_reset(void)
{
    rc_cck_in_ht_calls = 0;
    rc_cck_in_ht_mac = 0;
    rc_apply_calls = 0;
    memset(&rc_apply_last, 0, sizeof(rc_apply_last));
    memset(rc_msg_kept, 0, sizeof(rc_msg_kept));
}

void RATE_EnableCCKRatesInHTMode(uint32_t mac_id)
{
    rc_cck_in_ht_calls++;
    rc_cck_in_ht_mac = mac_id;
}

uint32_t rc_cck_in_ht_count(void)
{
    return rc_cck_in_ht_calls;
}

uint32_t rc_cck_in_ht_last_mac(void)
{
    return rc_cck_in_ht_mac;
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

rc_node *rc_node_alloc(wlan_peer *peer, uint16_t sw_peer_id, uint16_t pdev_limit)
{
    if (peer == nullptr)
        return nullptr;
    rc_node *node = nullptr;
    for (uint32_t i = 0; i < RC_NODE_POOL_SIZE && node == nullptr; i++)
        if (!rc_node_pool[i].in_use)
            node = &rc_node_pool[i];
    if (node == nullptr) {
        peer->rc_node = nullptr;
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    node->in_use = 1;
    node->sw_peer_id = sw_peer_id;
    const uint16_t lim = pdev_limit == RC_RATE_LIMIT_NONE ? (uint16_t)RC_RATE_LIMIT_DEFAULT : pdev_limit;
    for (uint32_t i = 0; i < RC_NODE_RATE_SLOTS; i++) {
        rc_rate_slot *s = &node->slots[i];
        s->rate_idx = RC_RATE_NONE;
        s->limit[0] = lim;
        s->limit[1] = lim;
        s->next = i + 1 < RC_NODE_RATE_SLOTS ? &node->slots[i + 1] : nullptr;
    }
    node->rates = &node->slots[0];
    rc_node_used++;
    peer->rc_node = node;
    return node;
}

void rc_node_free(wlan_peer *peer)
{
    if (peer == nullptr || peer->rc_node == nullptr)
        return;
    rc_node *node = static_cast<rc_node *>(peer->rc_node);
    peer->rc_node = nullptr;
    if (node < &rc_node_pool[0] || node >= &rc_node_pool[RC_NODE_POOL_SIZE] || !node->in_use)
        return;   /* not one of the pool's (a test's own node) or already back */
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
    rc_node_used = 0;
}

/* ---- the pdev's rate-control operations ------------------------------------------------ */

namespace {

rc_tx_compl_calls g_rc_compl;
constexpr rc_pdev_op_t k_rc_pdev_ops[RC_PDEV_OPS] = {rc_tx_compl_update};

}  // namespace

rc_pdev_op_t rc_pdev_op(const wal_pdev *pdev, uint32_t slot)
{
    (void)pdev;
    return slot < RC_PDEV_OPS ? k_rc_pdev_ops[slot] : nullptr;
}

void rc_tx_compl_update(wal_pdev *pdev, const void *compl_rec, uint32_t tx_mode)
{
    const auto *r = static_cast<const sched_tx_compl_status *>(compl_rec);
    g_rc_compl.calls++;
    if (tx_mode < 3)
        g_rc_compl.by_mode[tx_mode]++;
    g_rc_compl.last_pdev = pdev;
    g_rc_compl.last_mode = tx_mode;
    if (r != nullptr) {
        g_rc_compl.last_enq = sched_rec_enqued(r);
        g_rc_compl.last_failed = sched_rec_failed(r);
        g_rc_compl.last_ru_size_idx = r->ru_size_idx;
    }
}

rc_tx_compl_calls *rc_tx_compl_calls_get(void) { return &g_rc_compl; }
