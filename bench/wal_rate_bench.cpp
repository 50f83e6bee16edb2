/*
 * The per-PPDU rate lookups over a mix of 256 rate codes, bandwidths and
 * guard intervals (every preamble, one and two streams, some codes without
 * a row): rt_code_to_index, wal_rate_get_kbps_by_gi, wal_rate_code_to_kbps
 * and wal_rate_bytes_in_duration, each beside the plain alternative in the
 * same run, an unchecked indexed read of the same rows with the index
 * already known.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "wal/wal_rate.h"

namespace {

constexpr uint32_t kMix = 256;

struct mix_entry {
    uint32_t code, bw, flags, rix, ru;
};

std::vector<mix_entry> make_mix()
{
    std::vector<mix_entry> m;
    uint32_t s = 0x2545F491u;
    auto next = [&s]() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    };
    const uint32_t mcs_span[6] = {8, 4, 8, 12, 14, 16};
    const uint32_t full_ru[BW_CNT] = {5, 6, 8, 11, 15};
    while (m.size() < kMix) {
        const uint32_t p = next() % 6, bw = next() % BW_CNT;
        const uint32_t code = wal_rc_make(p, p >= WAL_RATE_PREAMBLE_HT ? next() % 2 : 0, next() % mcs_span[p]);
        const uint32_t flags = (next() % WAL_RATE_GI_CNT) << WAL_RC_FLAG_GI_SHIFT | bw << WAL_RC_FLAG_BW_SHIFT;
        const uint32_t rix = rt_code_to_index(code, bw);
        /* The plain reads need a row: codes without one read row 0. */
        m.push_back({code, bw, flags, rix <= WAL_RATE_LAST_RIX ? rix : 0u, full_ru[bw]});
    }
    return m;
}

const std::vector<mix_entry> &mix()
{
    static const std::vector<mix_entry> m = make_mix();
    return m;
}

void BM_CodeToIndex(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(rt_code_to_index(e.code, e.bw));
    }
}
BENCHMARK(BM_CodeToIndex);

void BM_CodeToIndexPlainRowRead(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_table.rows[e.rix].rate_code);
    }
}
BENCHMARK(BM_CodeToIndexPlainRowRead);

void BM_KbpsByGi(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_get_kbps_by_gi(e.rix, e.flags));
    }
}
BENCHMARK(BM_KbpsByGi);

void BM_KbpsByGiPlainRowRead(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_table.rows[e.rix].kbps[wal_rc_flags_gi(e.flags)]);
    }
}
BENCHMARK(BM_KbpsByGiPlainRowRead);

void BM_CodeToKbpsOnRu(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_code_to_kbps(e.rix, e.flags, e.ru));
    }
}
BENCHMARK(BM_CodeToKbpsOnRu);

void BM_BytesInDuration(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_bytes_in_duration(&wal_rate_table, e.rix, e.flags, 2000, 1));
    }
}
BENCHMARK(BM_BytesInDuration);

/* The plain alternative of the last two: the row's bits per symbol times a
 * fixed symbol count. */
void BM_BytesPlainRowRead(benchmark::State &state)
{
    const auto &m = mix();
    uint32_t i = 0;
    for (auto _ : state) {
        const mix_entry &e = m[i++ & (kMix - 1)];
        benchmark::DoNotOptimize(wal_rate_table.rows[e.rix].n_dbps * 147u / 8u);
    }
}
BENCHMARK(BM_BytesPlainRowRead);

}  // namespace
