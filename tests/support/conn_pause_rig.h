/*
 * The connection pause as a fuzz target's or a benchmark's world has it,
 * free of the test framework: the calling thread plays the pdev's owner
 * thread ("WLAN_SCHED0", id 8), so that a request asked on it runs in
 * place, and the owner's thread block is a stand-in FIFO (stand_in_fifo.h),
 * so that what is posted to it (indications, send-N, responses to the
 * owner's own requests) waits there until drain() runs it.
 *
 * Everything lives in the arenas the caller sets up: begin() comes after
 * the arenas are set, then attach_pdev() and init_peer() for the objects of
 * the world.  The stand-in block stays in the thread table as long as the
 * owner object lives.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/stand_in_fifo.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace conn_pause_rig {

constexpr uint32_t kOwner = 8;

class owner {
public:
    owner() : fifo_(kOwner, "WLAN_SCHED0", 1025) {}

    /* The calling thread plays the owner, and the pause's pools and
     * handlers are made for up to peers peers, vdevs vdevs and ml_peers
     * multi-link peers.  Whatever the FIFO held is dropped. */
    void begin(wal_soc *soc, uint32_t peers, uint32_t vdevs, uint32_t ml_peers = 1)
    {
        (void)fifo_.take();
        cmnos_thread_register_foreign(kOwner, "WLAN_SCHED0");
        wal_tx_pause_soc_attach(soc, peers, vdevs, 1, ml_peers);
    }

    /* Runs the requests (message 16) and responses (message 17) queued for
     * the owner until none is left; other messages are dropped.  Aborts
     * when they do not settle within rounds passes.  The number run. */
    uint32_t drain(uint32_t rounds = 16)
    {
        uint32_t total = 0;
        for (uint32_t pass = 0;; pass++) {
            std::vector<stand_in::msg> ms = fifo_.take();
            if (ms.empty())
                return total;
            if (pass >= rounds)
                abort();
            for (stand_in::msg &m : ms) {
                if (m.id == WAL_TX_PAUSE_REQ_MSG_ID)
                    wal_tx_pause_req_dispatch(nullptr, m.payload.data(), (uint16_t)m.payload.size());
                else if (m.id == WAL_TX_PAUSE_RSP_MSG_ID)
                    wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size());
                else
                    continue;
                total++;
            }
        }
    }

private:
    stand_in::fifo_thread fifo_;
};

/* The pdev's handler pool (20-byte records in arena 0, as the pdev attach
 * makes it) and lock, and its pause state. */
inline void attach_pdev(wal_pdev *pdev)
{
    pdev->cmd_pool = pool_mgr_create(20, 8, 0x1u, 0, 0x100u);
    cmnos_mutex_init(&pdev->pdev_lock);
    wal_tx_pause_pdev_attach(pdev, 0);
}

inline void init_peer(wal_peer *peer)
{
    kora_rmutex_init(&peer->lock);
    wal_tx_pause_peer_init(peer);
}

/* The soc's peer pools, with room for TIDs and multi-link peers, for peers
 * whose ids are below 16.  False when they cannot be made. */
inline bool peer_pools(uint32_t peers, uint32_t tids, uint32_t ml_peers)
{
    wal_peer_state_reset();
    wal_soc_peer_state_get()->max_remote_peer_sw_key_in_local_mem = 0;
    uint8_t r[WAL_RES_MIN_BYTES] = {};
    const uint32_t words[][2] = {{WAL_RES_OFF_VDEVS, 2},
                                 {WAL_RES_OFF_PEERS, peers},
                                 {WAL_RES_OFF_SW_KEYS, peers},
                                 {WAL_RES_OFF_TQM_QUEUES, tids / 2},
                                 {WAL_RES_OFF_TIDS, tids},
                                 {WAL_RES_OFF_MAX_SW_PEER_ID, 16},
                                 {WAL_RES_OFF_ML_PEERS, ml_peers}};
    for (const auto &w : words)
        memcpy(r + w[0], &w[1], 4);
    static wal_peer_pool_ctx ctx;
    return wal_soc_peer_pools_create(nullptr, &ctx, r, sizeof(r)) == WAL_PEER_POOLS_OK;
}

/* The queue-cache entry of a peer, in its id's slot of the peer pools. */
inline void peer_slot(wal_peer *peer, qcache_peer *entry, uint8_t *data)
{
    entry->peer = peer;
    entry->sw_peer_id = peer->sw_peer_id;
    entry->data = data;
    qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[peer->sw_peer_id];
    slot->entry = entry;
    slot->sw_peer_id = peer->sw_peer_id;
    entry->slot = slot;
}

/* A soc with one pdev, an access point's vdev (id 1) and a QoS peer on it.
 * build() makes the pdev, vdev and peer afresh, after owner::begin(&soc)
 * and peer_pools(); the soc is the caller's to clear before. */
struct ap_world {
    wal_soc soc{};
    wal_pdev pdev{};
    wal_vdev vdev{};
    void *table[2] = {};
    wal_peer peer{};
    qcache_peer entry{};
    alignas(8) uint8_t data[WAL_PEER_DATA_BYTES] = {};
    alignas(8) uint8_t ext[WAL_PEER_EXT_BYTES] = {};

    void build(uint16_t sw_peer_id)
    {
        pdev = wal_pdev{};
        pdev.soc = &soc;
        pdev.vdev_table = table;
        pdev.max_vdevs = 2;
        soc.pdevs[0] = &pdev;
        soc.num_pdevs = 1;
        attach_pdev(&pdev);
        vdev = wal_vdev{};
        vdev.vdev_id = 1;
        vdev.pdev = &pdev;
        vdev.vdev_type = WAL_VDEV_TYPE_AP;
        kora_rmutex_init(&vdev.peer_evt_lock);
        vdev.peer_head = &peer;
        table[0] = nullptr;
        table[1] = &vdev;
        peer = wal_peer{};
        entry = qcache_peer{};
        memset(data, 0, sizeof(data));
        memset(ext, 0, sizeof(ext));
        peer.sw_peer_id = sw_peer_id;
        peer.vdev = &vdev;
        peer.pdev = &pdev;
        peer.ext = ext;
        init_peer(&peer);
        entry.type_flags = QPEER_T_QOS;
        peer_slot(&peer, &entry, data);
    }
};

/* No request of the peer is still waiting for its TIDs. */
inline bool settled(const wal_peer *peer) { return wal_tx_pause_pending_count(peer->pause.pending_cmds) == 0; }

}  // namespace conn_pause_rig
