/*
 * The TID enqueue of the transmit data engine's frames.  See
 * wal_tx_enque.h: each call is recorded and the buffer released.
 */
#include "wal/wal_tx_enque.h"

#include <cstring>

#include "wal/wal_peer.h"

namespace {

constexpr uint32_t k_recs = 64;
tx_q_enque_rec g_recs[k_recs];
uint32_t g_count;
wal_tx_flow_q g_flows[64][32];

/* Gives the buffer back and frees the descriptor of a kind-4 or kind-5
 * frame. */
uint32_t release(fr_prm *fr)
{
    if (fr->buf_addr[0] == 0 && fr->buf_addr[1] == 0)
        return 0;
    uint32_t rel[8] = {};
    rel[2] = WAL_TX_DE_REL_DROP;
    const uint32_t r = wal_tx_de_fw2wbm_release_ring_enq(FR_PRM_PDEV(fr->pdev_tid), fr->buf_addr, rel);
    if (r != 0)
        return r;
    const uint32_t kind = FR_PRM_QKIND(fr->pdev_tid);
    if (fr->desc_idx != WAL_TX_DE_NO_DESC)
        wal_tx_de_desc_free(FR_PRM_PDEV(fr->pdev_tid), kind, fr->desc_idx);
    return 0;
}

void record(uint32_t op, const fr_prm *fr, uint32_t tid_num, wal_peer *peer, void *tq)
{
    tx_q_enque_rec &r = g_recs[g_count % k_recs];
    r.op = op;
    r.fr = *fr;
    r.tid_num = tid_num;
    r.peer = peer;
    r.tq = tq;
    g_count++;
}

}  // namespace

wal_tx_flow_q *tx_flow_q_lookup(wal_peer *peer, uint32_t tid, fr_prm *fr)
{
    (void)fr;
    if (peer == nullptr)
        return nullptr;
    wal_tx_flow_q *q = &g_flows[peer->sw_peer_id % 64u][tid % 32u];
    q->sw_peer_id = peer->sw_peer_id;
    q->tid = (uint8_t)tid;
    q->used = 1;
    return q;
}

uint32_t tx_q_enque(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num)
{
    (void)ctx;
    const uint32_t r = release(fr);
    if (r != 0)
        return r;
    record(0, fr, tid_num, peer, tq);
    return 0;
}

uint32_t tx_q_enque_discard(wal_pdev *pdev, fr_prm *fr, uint32_t flags)
{
    (void)pdev;
    (void)flags;
    const uint32_t r = release(fr);
    if (r != 0)
        return r;
    record(1, fr, FR_PRM_TID(fr->pdev_tid), nullptr, nullptr);
    return 0;
}

uint32_t tx_q_enque_rec_count(void) { return g_count < k_recs ? g_count : k_recs; }

const tx_q_enque_rec *tx_q_enque_rec_at(uint32_t i)
{
    const uint32_t n = tx_q_enque_rec_count();
    if (i >= n)
        return nullptr;
    const uint32_t first = g_count - n;
    return &g_recs[(first + i) % k_recs];
}

void tx_q_enque_rec_reset(void) { g_count = 0; }

/* ---- the enqueue of local frames ----------------------------------------------------- */

namespace {

ar_wal_tx_q_enque_ipc_rec g_ipc_rec;

}  // namespace

uint32_t ar_wal_tx_q_enque_ipc_send(wal_peer *peer, wal_tid *tid, const void *msdu, uint32_t flags, uint32_t tid_num)
{
    if (g_ipc_rec.result != 0)
        return g_ipc_rec.result;
    g_ipc_rec.count++;
    if (msdu != nullptr)
        memcpy(g_ipc_rec.msdu, msdu, sizeof(g_ipc_rec.msdu));
    g_ipc_rec.flags = flags;
    g_ipc_rec.tid_num = tid_num;
    g_ipc_rec.peer = peer;
    g_ipc_rec.tid = tid;
    return 0;
}

ar_wal_tx_q_enque_ipc_rec *ar_wal_tx_q_enque_ipc_rec_get(void) { return &g_ipc_rec; }
