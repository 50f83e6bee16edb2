/*
 * The uplink receive benchmarks' stations: an access point of one pdev
 * with N stations (sw_peer_ids 1 to N) in the soc's peer table, the pdev's
 * scheduler context, self-generated descriptor pool and uplink trigger
 * records.  The pool and the scheduler context come from the caller's
 * memory when the rig is built, the trigger records from its second half
 * each time the stations are put in; put_in and take_out keep the soc's
 * own tables around the run.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "bench/bench_state.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"

namespace bench {

template <uint32_t N> struct ul_stations {
    static_assert(N < 16, "the stations' slots hold ids 1 to 15");
    wal_soc saved_soc{};
    wal_soc_peer_state saved_ps{};
    wal_pdev pdev{};
    wal_vdev ap{};
    wal_peer peer[N]{};
    qcache_peer q[N]{};
    qcache_peer_slot slots[16] = {};
    uint8_t *mem = nullptr;
    size_t mem_len = 0;
    bool ok = false;

    /* qpeer_flags: the stations' queue-cache flags. */
    ul_stations(uint8_t *m, size_t len, uint32_t qpeer_flags) : mem(m), mem_len(len)
    {
        arenas a = arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem, mem_len, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        pdev.mac_id = 0;
        pdev.sched_ctx = sched_algo_pdev_ctxt_create(&pdev);
        ok = wal_tx_selfgen_attach(&pdev, 1, 256, 8);
        a.restore();
        ap.vdev_id = 1;
        ap.pdev = &pdev;
        ap.vdev_type = WAL_VDEV_TYPE_AP;
        for (uint32_t p = 0; p < N; p++) {
            const uint16_t id = (uint16_t)(p + 1);
            peer[p].sw_peer_id = id;
            peer[p].vdev = &ap;
            peer[p].pdev = &pdev;
            kora_rmutex_init(&peer[p].lock);
            q[p].peer = &peer[p];
            q[p].sw_peer_id = id;
            q[p].qpeer_flags = qpeer_flags;
        }
    }
    /* The stations into the soc's tables, the uplink records cleared and
     * the pdev's trigger records made (make_rings: the uplink rate and
     * power rings too). */
    void put_in(bool make_rings)
    {
        wal_soc *s = wal_soc_get();
        saved_soc = *s;
        s->pdevs[0] = &pdev;
        s->num_pdevs = 1;
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        saved_ps = *ps;
        ps->slots = slots;
        ps->max_sw_peer_id = 16;
        for (uint32_t p = 0; p < N; p++) {
            slots[p + 1].entry = &q[p];
            slots[p + 1].sw_peer_id = (uint16_t)(p + 1);
        }
        wal_rx_ul_reset();
        arenas a = arenas::save();
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, mem + mem_len / 2, mem_len / 2, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_rx_ul_trig_pdev_init(&pdev);
        if (make_rings)
            (void)wal_rx_ul_rate_pwr_drain(&pdev);
        a.restore();
    }
    void take_out()
    {
        wal_rx_ul_reset();
        *wal_soc_peer_state_get() = saved_ps;
        *wal_soc_get() = saved_soc;
    }
};

}  // namespace bench
