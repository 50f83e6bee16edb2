/*
 * Cost of one RU allocation (ru_alloc) for downlink OFDMA with 1, 2, 4
 * and 16 candidates at 20, 80, 160 and 320 MHz with one and with five
 * puncturing patterns, for the uplink basic-trigger mode with the
 * M-versus-N comparison, and for an uplink passes mode with four passes,
 * against a plain equal split of the band's 26-tone units among the
 * users.  The allocator takes no memory of its own: the records are the
 * rig's, rebuilt before each call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "phy/wal_ru.h"
#include "sched/ru_alloc.h"
#include "tests/support/ru_alloc_fixture.h"

namespace {

void fill(RuAllocRig &rig, uint32_t users, uint32_t bw, uint32_t patterns)
{
    const uint32_t chans = (1u << (1u << bw)) - 1u;
    for (uint32_t p = 0; p < patterns; p++)
        rig.pattern(p, bw, p == 0 || bw == 0 ? chans : chans & ~(1u << p));
    for (uint32_t i = 0; i < users; i++)
        rig.add(4000 + 500 * i, 7 + i % 3, 4);
}

void run_once(benchmark::State &state, uint32_t gen, uint32_t flags, uint32_t bw, uint32_t patterns, uint32_t users)
{
    RuAllocRig rig(gen);
    fill(rig, users, bw, patterns);
    rig.in.flags = flags;
    for (auto _ : state) {
        state.PauseTiming();
        ru_cand_list_init(&rig.cands);
        for (uint32_t i = 0; i < users; i++)
            ru_cand_list_append(&rig.cands, &rig.cand[i]);
        rig.res = ru_result{};
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.run());
        benchmark::DoNotOptimize(rig.res.pat_mask);
    }
}

void BM_ru_alloc_dl(benchmark::State &state)
{
    const uint32_t users = (uint32_t)state.range(0), bw = (uint32_t)state.range(1), pats = (uint32_t)state.range(2);
    run_once(state, bw == 4 ? RU_GEN_EHT : RU_GEN_HE, RU_F_MODE0, bw, pats, users);
}
BENCHMARK(BM_ru_alloc_dl)->ArgsProduct({{1, 2, 4, 16}, {0, 2, 3, 4}, {1, 5}});

void BM_ru_alloc_ul_m_vs_n(benchmark::State &state)
{
    run_once(state, RU_GEN_HE, RU_F_MODE1 | RU_F_METHOD1, 2, 1, (uint32_t)state.range(0));
}
BENCHMARK(BM_ru_alloc_ul_m_vs_n)->Arg(4);

void BM_ru_alloc_ul_passes(benchmark::State &state)
{
    run_once(state, RU_GEN_HE, RU_F_MODE6, 2, 1, (uint32_t)state.range(0));
}
BENCHMARK(BM_ru_alloc_ul_passes)->Arg(4);

/* The plain alternative: the band's units split evenly, each user the
 * first units of its share. */
void BM_plain_equal_split(benchmark::State &state)
{
    const uint32_t users = (uint32_t)state.range(0), bw = (uint32_t)state.range(1);
    uint8_t first[16], count[16];
    for (auto _ : state) {
        const uint32_t units = wal_ru26_count(bw, 1), each = units / users;
        for (uint32_t i = 0; i < users; i++) {
            first[i] = (uint8_t)(i * each);
            count[i] = (uint8_t)each;
        }
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_plain_equal_split)->ArgsProduct({{1, 2, 4, 16}, {0, 2, 3, 4}});

}  // namespace
