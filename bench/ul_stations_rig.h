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

#include "bench/ap_stations.h"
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

template <uint32_t N>
struct ul_stations : ap_stations<N> {
    uint8_t *mem = nullptr;
    size_t mem_len = 0;
    bool ok = false;

    /* qpeer_flags: the stations' queue-cache flags. */
    ul_stations(uint8_t *m, size_t len, uint32_t qpeer_flags) : ap_stations<N>(0, qpeer_flags), mem(m), mem_len(len)
    {
        arenas a = arenas::save();
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem, mem_len, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        this->pdev.sched_ctx = sched_algo_pdev_ctxt_create(&this->pdev);
        ok = wal_tx_selfgen_attach(&this->pdev, 1, 256, 8);
        a.restore();
    }
    /* The stations into the soc's tables, the uplink records cleared and
     * the pdev's trigger records made (make_rings: the uplink rate and
     * power rings too). */
    void put_in(bool make_rings)
    {
        this->enter_soc();
        wal_rx_ul_reset();
        arenas a = arenas::save();
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, mem + mem_len / 2, mem_len / 2, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_rx_ul_trig_pdev_init(&this->pdev);
        if (make_rings)
            (void)wal_rx_ul_rate_pwr_drain(&this->pdev);
        a.restore();
    }
    void take_out()
    {
        wal_rx_ul_reset();
        this->leave_soc();
    }
};

}  // namespace bench
