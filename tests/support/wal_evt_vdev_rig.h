/*
 * A WAL vdev whose peers carry event registrations, for the tests of the
 * layers above the WAL that register on its peers (the WLAN layer's
 * station power save among them), with the peers' events delivered as
 * the image delivers them.
 *
 * - attach(pdev, vdev): the vdev's registration list and its lock, and
 *   an event-record pool of the test's arenas lent to the peer state of
 *   the pdev's MAC; the pdev stands in the soc's pdev table at its MAC id,
 *   its owner a stand-in FIFO (stand_in_fifo.h), so that what the WAL
 *   posts to the radio's thread waits there until owner_take().
 * - add_peer(id): a peer of the vdev laid by hand in the soc's sw_peer_id
 *   slot table (a table of the rig's own when the soc has none), with its
 *   queue-cache entry, as creation would leave it.
 * - notify(): the peer's event as a publisher raises it
 *   (wal_peer_notify_event), each message 4 it posts run by the peer
 *   event handler (wal_peer_event_msg_hdlr) on the calling thread; the
 *   registering thread's slot holds a stand-in FIFO only meanwhile.
 *
 * restore() releases every registration of the vdev and puts back the
 * slots, the pool, the soc's pdev table and the pdev's owner.  Everything
 * runs on the caller's thread.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/stand_in_fifo.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

namespace wal_evt_vdev {

/* Records the pool holds in each of its three priority slots. */
constexpr uint32_t kRecords = 8;
/* The stand-in owner thread of the pdev (a thread id no rig plays). */
constexpr uint32_t kOwnerId = 6;

class rig {
public:
    rig() : owner_(kOwnerId, "WLAN_SCHED0", 257) {}
    ~rig() { restore(); }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    /* False when the pdev's MAC has no peer state or no pool was made. */
    bool attach(wal_pdev *pdev, wal_vdev *vdev)
    {
        pdev_ = pdev, vdev_ = vdev;
        kora_rmutex_init(&vdev->peer_evt_lock);
        vdev->peer_evt_head = vdev->peer_evt_tail = nullptr;
        vdev->peer_evt_mask = 0;
        vdev->peer_evt_depth = 0;
        wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev->mac_id);
        const uint32_t i = wal_peer_evt_pool_index();
        if (ps == nullptr || i >= WAL_PDEV_PEER_POOLS || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
            return false;
        ps_ = ps, pool_index_ = i;
        saved_pool_ = ps->pools[i];
        ps->pools[i] = pool_mgr_pool_set_create(sizeof(wal_peer_event_reg), kRecords, kRecords, kRecords, 0);
        wal_soc *soc = wal_soc_get();
        saved_soc_pdev_ = soc->pdevs[pdev->mac_id];
        saved_num_pdevs_ = soc->num_pdevs;
        saved_attach_failed_ = soc->attach_failed;
        soc->pdevs[pdev->mac_id] = pdev;
        if (soc->num_pdevs <= pdev->mac_id)
            soc->num_pdevs = pdev->mac_id + 1;
        soc->attach_failed = 0;
        saved_owner_ = pdev->owner;
        pdev->owner = owner_.blk();
        attached_ = true;
        return ps->pools[i] != nullptr;
    }

    /* A peer with sw_peer_id id on the vdev (ids below the slot table's). */
    wal_peer *add_peer(uint16_t id, uint32_t type_flags = 0)
    {
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        if (s->slots == nullptr) {
            lent_slots_ = true;
            s->slots = slots_;
            s->max_sw_peer_id = (uint16_t)(sizeof(slots_) / sizeof(slots_[0]));
        }
        auto h = std::make_unique<hand_peer>();
        h->peer.sw_peer_id = id;
        h->peer.vdev = vdev_;
        h->peer.pdev = pdev_;
        kora_rmutex_init(&h->peer.lock);
        h->q.peer = &h->peer;
        h->q.sw_peer_id = id;
        h->q.type_flags = type_flags;
        h->q.data = h->data;
        qcache_peer_slot *slot = &s->slots[id];
        slot->entry = &h->q;
        slot->sw_peer_id = id;
        h->q.slot = slot;
        peers_.push_back(std::move(h));
        return &peers_.back()->peer;
    }

    /* The queue-cache entry of a peer the rig laid, or null. */
    qcache_peer *qpeer(const wal_peer *p)
    {
        for (auto &h : peers_)
            if (&h->peer == p)
                return &h->q;
        return nullptr;
    }

    /* Raises the peer's event (len bytes of its record, the event id
     * first) and runs the deliveries it posted; the number run. */
    uint32_t notify(wal_peer *peer, const void *evt, uint32_t len, uint32_t event_bit)
    {
        std::vector<stand_in::msg> posted;
        {
            stand_in::fifo_thread listener(cmnos_thread_get_current_id(), "listener", 257);
            wal_peer_notify_event(peer, evt, len, event_bit);
            posted = listener.take();
        }
        uint32_t n = 0;
        for (stand_in::msg &m : posted) {
            if (m.id != WAL_PEER_EVT_MSG_ID)
                continue;
            wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size());
            n++;
        }
        return n;
    }

    /* What the WAL posted to the pdev's owner thread since the last call. */
    std::vector<stand_in::msg> owner_take() { return owner_.take(); }

    void restore()
    {
        if (!attached_)
            return;
        attached_ = false;
        wal_peer_vdev_events_release(vdev_);
        wal_soc_peer_state *s = wal_soc_peer_state_get();
        for (auto &h : peers_)
            if (s->slots != nullptr && s->slots[h->peer.sw_peer_id].entry == &h->q)
                s->slots[h->peer.sw_peer_id] = qcache_peer_slot{};
        peers_.clear();
        if (lent_slots_ && s->slots == slots_) {
            s->slots = nullptr;
            s->max_sw_peer_id = 0;
        }
        lent_slots_ = false;
        if (ps_ != nullptr)
            ps_->pools[pool_index_] = saved_pool_;
        wal_soc *soc = wal_soc_get();
        soc->pdevs[pdev_->mac_id] = saved_soc_pdev_;
        soc->num_pdevs = saved_num_pdevs_;
        soc->attach_failed = saved_attach_failed_;
        pdev_->owner = saved_owner_;
        (void)owner_.take();
    }

private:
    struct hand_peer {
        wal_peer peer{};
        qcache_peer q{};
        alignas(8) uint8_t data[WAL_PEER_DATA_BYTES] = {};
    };

    stand_in::fifo_thread owner_;
    wal_pdev *pdev_ = nullptr;
    wal_vdev *vdev_ = nullptr;
    wal_pdev_peer_state *ps_ = nullptr;
    uint32_t pool_index_ = 0;
    void *saved_pool_ = nullptr;
    wal_pdev *saved_soc_pdev_ = nullptr;
    uint32_t saved_num_pdevs_ = 0;
    uint8_t saved_attach_failed_ = 0;
    cmnos_thread_blk *saved_owner_ = nullptr;
    bool attached_ = false;
    bool lent_slots_ = false;
    qcache_peer_slot slots_[16] = {};
    std::vector<std::unique_ptr<hand_peer>> peers_;
};

}  // namespace wal_evt_vdev
