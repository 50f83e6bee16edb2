/*
 * A pdev the local frames can go out on, for the tests of their senders.
 *
 * - attach(): a transmit context on a pdev the test owns (its buffer
 *   pools and queues), from the arenas the test laid; use(): a pdev that
 *   has one.
 * - add_peer(): a peer laid by hand in the soc's sw_peer_id slot table
 *   (a table of the rig's own when the soc has none) with the TIDs the
 *   test names, each owned by the thread given ("WLAN BE" by default), as
 *   creation would leave them.
 * - hold(): every TID of a peer held, so that the scheduler serves none
 *   and the peer's local frames go to the MAC's hand-off port.
 * - The frames handed to the TID enqueue are read back through its
 *   record: last_desc() is the descriptor of the latest, complete()
 *   completes it with a transmit status as the status processing would.
 *
 * restore() takes the peers out again and gives back a slot table it
 * lent.  Everything runs on the caller's thread.
 */
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/wal_tx_enque_entry_double.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_send.h"

namespace wal_lframe {

/* The requests the TID enqueue has taken (its entry's double; not
 * capped). */
inline uint32_t enqueued() { return tx_q_enque_asked_total(); }
/* The latest request the TID enqueue took, or null. */
inline const tx_q_enque_asked *last_enqueued()
{
    const uint32_t n = tx_q_enque_asked_count();
    return n != 0 ? tx_q_enque_asked_at(n - 1) : nullptr;
}
/* Its frame read as the local-frame path's MSDU descriptor. */
inline wal_local_msdu_desc last_msdu()
{
    wal_local_msdu_desc m{};
    const tx_q_enque_asked *r = last_enqueued();
    if (r != nullptr)
        memcpy(&m, &r->fr, sizeof(m));
    return m;
}

struct hand_peer {
    wal_peer peer{};
    qcache_peer q{};
    wal_tid tid[WAL_MAX_TIDS]{};
    wal_tid_tx tx[WAL_MAX_TIDS]{};
    wal_tidq tq[WAL_MAX_TIDS]{};
    alignas(8) uint8_t data[4096] = {};
};

class rig {
public:
    ~rig() { restore(); }

    /* The pdev's transmit context (desc_count descriptors of buffer id 4),
     * its inter-thread rings made anew on the arenas as they are now. */
    void attach(wal_pdev *pdev, uint32_t desc_count = 8)
    {
        pdev_ = pdev;
        wal_tx_inter_thread_rings_forget();
        pdev->tx_ctx = tx_send_attach(pdev, desc_count);
    }

    /* A pdev whose transmit context exists already (an attached soc's). */
    void use(wal_pdev *pdev) { pdev_ = pdev; }

    /* A peer with id id of vdev (which may be null) on the rig's pdev,
     * with the TIDs of tids owned by thread. */
    wal_peer *add_peer(uint16_t id, wal_vdev *vdev, std::initializer_list<uint32_t> tids,
                       uint32_t thread = WLAN_THREAD_ID_BE, uint32_t type_flags = QPEER_T_QOS)
    {
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        if (s->slots == nullptr) {
            lent_ = true;
            s->slots = slots_;
            s->max_sw_peer_id = (uint16_t)(sizeof(slots_) / sizeof(slots_[0]));
        }
        auto h = std::make_unique<hand_peer>();
        wal_peer &p = h->peer;
        p.sw_peer_id = id;
        p.vdev = vdev;
        p.pdev = pdev_;
        kora_rmutex_init(&p.lock);
        qcache_peer &q = h->q;
        q.peer = &p;
        q.sw_peer_id = id;
        q.type_flags = type_flags;
        q.data = h->data;
        for (uint32_t t : tids) {
            wal_tid &tid = h->tid[t];
            tid.tid_info = (uint16_t)(t << 5 | (thread & 0x1Fu));
            tid.owner = &q;
            tid.tx = &h->tx[t];
            h->tx[t].tidq = &h->tq[t];
            tid.next = p.tid_head;
            p.tid_head = &tid;
            q.tid_created_tidmask |= 1u << t;
        }
        qcache_peer_slot *slot = &s->slots[id];
        slot->entry = &q;
        slot->sw_peer_id = id;
        q.slot = slot;
        peers_.push_back(std::move(h));
        return &p;
    }

    /* Holds every TID of p (a pause count of one): the scheduler serves
     * none of them, so their local frames take the MAC's hand-off port. */
    void hold(wal_peer *p)
    {
        for (wal_tid *t = p->tid_head; t != nullptr; t = t->next)
            t->pause_cnt = 1;
    }

    qcache_peer *qpeer(const wal_peer *p)
    {
        for (auto &h : peers_)
            if (&h->peer == p)
                return &h->q;
        return nullptr;
    }

    /* The descriptor of the latest frame the TID enqueue took. */
    lframe_desc *last_desc() const
    {
        const wal_local_msdu_desc m = last_msdu();
        return wal_tx_get_lframe_desc(pdev_, m.desc_index, (m.w0c >> 15) & 0x1Fu, 0);
    }

    /* Completes the latest frame with a transmit status (and an ACK RSSI). */
    void complete(uint32_t status, int32_t rssi = -40, lframe_desc *d = nullptr)
    {
        if (d == nullptr)
            d = last_desc();
        wal_local_tx_rec rec{};
        rec.desc_index = 0xFFFFFFFFu;
        rec.buffer_id = d != nullptr ? WAL_LFRAME_ID_BUF(d) : 0;
        rec.value24 = 0x123456;
        rec.ack_rssi = rssi;
        local_frame_handle_completion(pdev_, nullptr, &rec, d, status, nullptr, nullptr, nullptr, 0);
    }

    void restore()
    {
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        for (auto &h : peers_)
            if (s->slots != nullptr && h->q.slot != nullptr)
                *h->q.slot = qcache_peer_slot{};
        peers_.clear();
        if (lent_) {
            s->slots = nullptr;
            s->max_sw_peer_id = 0;
            lent_ = false;
        }
    }

private:
    wal_pdev *pdev_ = nullptr;
    bool lent_ = false;
    qcache_peer_slot slots_[64] = {};
    std::vector<std::unique_ptr<hand_peer>> peers_;
};

}  // namespace wal_lframe
