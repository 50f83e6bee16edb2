/*
 * Stand-in peer records and WAL peers for the benchmarks that create
 * peers through the peer command handler: room for N of each, taken in
 * order and never given back; install ops with wlan_peer_ops_set and
 * clear() before each device is made.
 */
#pragma once

#include <cstdint>

#include "wal/wal_peer.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

namespace bench {

template <uint32_t N>
struct wlan_peer_stand_in {
    static inline wlan_peer recs[N];
    static inline uint32_t nrecs;
    static inline wal_peer wal[N];
    static inline uint32_t nwal;
    static inline uint32_t ext;

    static void *rec_alloc(uint32_t) { return nrecs < N ? &recs[nrecs++] : nullptr; }
    static void rec_free(void *) {}
    static void *ext_alloc(uint32_t) { return &ext; }
    static void ext_free(void *) {}
    static uint32_t wal_alloc(wal_vdev *, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t,
                              wal_pdev *)
    {
        if (nwal == N)
            return 2;
        wal[nwal] = wal_peer{};
        wal[nwal].owner = owner;
        *out = &wal[nwal++];
        return 0;
    }
    static void wal_free(wal_peer *) {}
    static void wal_conf(wal_peer *) {}
    static bool conf_ok(const wal_peer *) { return true; }
    static inline const wlan_peer_ops ops = {
        rec_alloc, rec_free, ext_alloc, ext_free, wal_alloc, wal_free, wal_conf, conf_ok};
    static void clear() { nrecs = nwal = 0; }
};

}  // namespace bench
