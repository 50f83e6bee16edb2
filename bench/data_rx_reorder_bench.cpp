/*
 * The receive duplicate and replay check per frame: in order (the PN step
 * of each frame), out of order (every odd frame held and released by its
 * even predecessor, both passing the release's PN check) and stale (a
 * frame 100 behind, counted, logged and dropped), each for a 24-bit
 * (WEP), a 48-bit (CCMP) and a 128-bit (WAPI) key; beside a plain
 * sequence-number compare that only keeps the last number.  The harness
 * thread is "WLAN RT0" with a timer list, as the receive thread is.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/virtual_rt0.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rx.h"
#include "wal/wal_vdev.h"

namespace {

alignas(64) uint8_t g_soc_mem[1u << 20];

struct rig {
    wal_pdev pdev{};
    wal_vdev vdev{};
    wal_peer peer{};
    data_rx_peer_state st{};
    data_rx_desc d{};
    data_rx_status s{};
    uint64_t pn = 0;

    explicit rig(uint32_t bits)
    {
        static bool entered = false;
        if (!entered) {
            cmnos_allocram_arena_set(
                CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
            static virtual_rt0::Thread rt;
            entered = rt.enter();
        }
        static const uint16_t timeouts[4] = {100, 100, 100, 100};
        data_rx_reorder_attach(timeouts);
        const uint8_t cipher =
            bits == 24 ? WAL_KEY_TYPE_WEP104 : (bits == 48 ? WAL_KEY_TYPE_AES_CCM : WAL_KEY_TYPE_WAPI);
        data_rx_peer_state_init(&st, 1, cipher, 1);
        for (data_rx_tid_state &t : st.tid)
            t.win_sz = 64;
        peer.rx_dup_state = &st;
        d.has_mpdu = 1;
        d.mpdu_word = DATA_RX_MPDU_PROTECTED;
    }
    void rx(uint32_t seq, uint64_t p)
    {
        d.seq = (uint16_t)(seq & 0xFFFu);
        memcpy(d.pn, &p, 8);
        data_rx_dup_check(&pdev, &vdev, &peer, &d, 0, &s);
    }
};

void BM_RxDupCheckInOrder(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    uint32_t seq = 0;
    for (auto _ : state) {
        /* odd PNs keep the 128-bit parity rule content in either direction */
        r.rx(seq, 2u * ++r.pn + 1u);
        seq++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxDupCheckInOrder)->Arg(24)->Arg(48)->Arg(128);

void BM_RxDupCheckOutOfOrder(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    r.rx(0, 1);
    uint32_t seq = 1;
    uint64_t pn = 1;
    for (auto _ : state) {
        /* seq + 1 first (held), then seq (releases both) */
        const uint32_t k = seq;
        if ((k & 1u) != 0)
            r.rx(k + 1, 2u * (pn + 2) + 1u);
        else
            r.rx(k - 1, 2u * (pn + 1) + 1u), pn += 2;
        seq++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxDupCheckOutOfOrder)->Arg(24)->Arg(48)->Arg(128);

void BM_RxDupCheckStale(benchmark::State &state)
{
    rig r((uint32_t)state.range(0));
    r.rx(1000, 3);
    for (auto _ : state)
        r.rx(900, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxDupCheckStale)->Arg(24)->Arg(48)->Arg(128);

void BM_RxDupCheckPlainSeqCompare(benchmark::State &state)
{
    uint16_t last = 0xFFFF;
    uint32_t seq = 0, drops = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&seq);
        const uint16_t s = (uint16_t)(seq & 0xFFFu);
        if (last != 0xFFFF && ((s - last) & 0xFFFu) == 0)
            drops++;
        else
            last = s;
        benchmark::DoNotOptimize(drops);
        seq++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RxDupCheckPlainSeqCompare);

}  // namespace
