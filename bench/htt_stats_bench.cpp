/*
 * HTT statistics buffers against a plain bump-pointer copy into a buffer
 * of the same size, in one run:
 *
 *  - BM_HttStatsReply64: a 64-TLV reply (24-byte TLVs, header and five
 *    words each) reserved with wal_htt_stats_buf_reserve in an open
 *    confirmation buffer and committed (header completed, trimmed, handed
 *    to the send path, which releases it at once: no HTC here);
 *  - BM_PlainReply64: the same 64 TLVs written through a bump pointer into
 *    a 2048-byte buffer;
 *  - BM_HttStrmReserve: one 32-byte stream-statistics record reserved with
 *    wal_htt_strm_stats_reserve (a full buffer goes out inside the call
 *    that finds it full, as on "WLAN_HIF");
 *  - BM_PlainStrmReserve: a 32-byte record taken from a 2048-byte buffer by
 *    a bump pointer under a mutex, restarted when full.
 *
 * The HTT context runs without HTC (sends are refused and released at
 * once), on an arena of the benchmark's own.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "hostif/hif/hif.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/htt/wal_htt_ppdu_stats_testing.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];

uint32_t on_hif(void) { return 1; }

/* The HTT context alone, on the benchmark's arena; undone by the guard. */
struct htt_alone {
    bench::state_guard keep;
    hif_ops saved_ops = g_hif_ops;
    htt_alone()
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        g_hif_ops = {};
        htt_tgt_reset();
        wal_htt_stats_reset_state();
        wal_htt_ppdu_stats_reset();
        htt_tgt_init();
        wal_htt_stats_handlers_init();
    }
    ~htt_alone()
    {
        wal_htt_stats_reset_state();
        wal_htt_ppdu_stats_reset();
        htt_tgt_reset();
        g_hif_ops = saved_ops;
    }
};

constexpr uint32_t kTlvs = 64;
constexpr uint32_t kTlvBytes = 24;

void BM_HttStatsReply64(benchmark::State &state)
{
    htt_alone h;
    uint64_t n = 0;
    for (auto _ : state) {
        wal_htt_stats_req r{};
        r.type = 1;
        r.cookie_lo = (uint32_t)n;
        for (uint32_t i = 0; i < kTlvs; i++) {
            uint8_t *p = wal_htt_stats_buf_reserve(&r, kTlvBytes);
            if (p == nullptr) {
                state.SkipWithError("no buffer");
                return;
            }
            const uint32_t w[6] = {wal_htt_stats_tlv_hdr(7, kTlvBytes - 4), i, i + 1, i + 2, i + 3, i + 4};
            memcpy(p, w, sizeof(w));
        }
        wal_htt_stats_buf_commit(&r, WAL_HTT_STATS_COMPLETE, 1);
        benchmark::ClobberMemory();
        n++;
    }
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_HttStatsReply64);

void BM_PlainReply64(benchmark::State &state)
{
    static uint8_t buf[2048];
    uint64_t n = 0;
    for (auto _ : state) {
        uint8_t *w = buf + 16;
        for (uint32_t i = 0; i < kTlvs; i++) {
            const uint32_t v[6] = {wal_htt_stats_tlv_hdr(7, kTlvBytes - 4), i, i + 1, i + 2, i + 3, i + 4};
            memcpy(w, v, sizeof(v));
            w += kTlvBytes;
        }
        const uint32_t hdr[4] = {28, (uint32_t)n, 0, 1u | (uint32_t)(w - buf - 16) << 16};
        memcpy(buf, hdr, sizeof(hdr));
        benchmark::ClobberMemory();
        n++;
    }
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_PlainReply64);

void BM_HttStrmReserve(benchmark::State &state)
{
    htt_alone h;
    wal_htt_strm_stats_init();
    g_wal_htt_strm_ops.on_hif = on_hif;
    g_wal_htt_strm_ops.arm = [](cmnos_timer *, uint64_t, uint32_t) {};
    const uint8_t req[4] = {HTT_H2T_STRM_STATS_REQ, 0, WAL_HTT_STRM_TYPE_A, 0x80};
    htt_tgt_strm_stats_req(const_cast<uint8_t *>(req), sizeof(req));
    uint64_t n = 0;
    for (auto _ : state) {
        uint8_t *p = wal_htt_strm_stats_reserve(32);
        if (p == nullptr) {
            state.SkipWithError("no record");
            return;
        }
        memset(p, (int)n, 32);
        benchmark::ClobberMemory();
        n++;
    }
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_HttStrmReserve);

void BM_PlainStrmReserve(benchmark::State &state)
{
    static uint8_t buf[2048];
    std::mutex m;
    uint32_t used = 32;
    uint64_t n = 0;
    for (auto _ : state) {
        uint8_t *p;
        {
            std::lock_guard<std::mutex> g(m);
            if (used + 32 > sizeof(buf))
                used = 32;
            p = buf + used;
            used += 32;
        }
        memset(p, (int)n, 32);
        benchmark::ClobberMemory();
        n++;
    }
    state.SetItemsProcessed((int64_t)n);
}
BENCHMARK(BM_PlainStrmReserve);

}  // namespace

BENCH_RATIO("BM_HttStatsReply64", "BM_PlainReply64", "vs_plain_bump");
BENCH_RATIO("BM_HttStrmReserve", "BM_PlainStrmReserve", "vs_plain_bump");
