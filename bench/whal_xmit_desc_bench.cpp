/*
 * PPDU descriptor initialisation, once per PPDU on the transmit path:
 * whal_xmit_ppdu_desc_init for a few representative types (the smallest,
 * a one-user type, the type-0 PDG bypass with its class blocks, a
 * four-user type and the largest) against the plain alternative of the
 * same run, a bulk clear plus a copy of a prebuilt template of the same
 * size (what a cache of laid-out descriptors would cost).
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "whal/whal_xmit_desc.h"

namespace {

const int64_t kTypes[] = {WHAL_PPDU_DESC_TYPE_2, WHAL_PPDU_DESC_TYPE_1, WHAL_PPDU_DESC_SU_PDG_BYPASS,
                          WHAL_PPDU_DESC_TYPE_19, WHAL_PPDU_DESC_TYPE_25};

whal_dev bench_dev()
{
    whal_dev dev{};
    dev.hw_link_id = 2;
    return dev;
}

void BM_DescInit(benchmark::State &state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    const uint32_t size = whal_xmit_word_table_get(type);
    const uint32_t users = whal_ppdu_desc_user_room[type];
    whal_dev dev = bench_dev();
    alignas(32) static uint8_t blk[8192];
    for (auto _ : state) {
        whal_xmit_ppdu_desc_init(&dev, blk, type, 0, users);
        benchmark::DoNotOptimize(blk);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_DescTemplateCopy(benchmark::State &state)
{
    const auto type = static_cast<uint32_t>(state.range(0));
    const uint32_t size = whal_xmit_word_table_get(type);
    whal_dev dev = bench_dev();
    std::vector<uint8_t> tmpl(size);
    whal_xmit_ppdu_desc_init(&dev, tmpl.data(), type, 0, whal_ppdu_desc_user_room[type]);
    alignas(32) static uint8_t blk[8192];
    for (auto _ : state) {
        memset(blk, 0, size);
        benchmark::ClobberMemory();
        memcpy(blk, tmpl.data(), size);
        benchmark::DoNotOptimize(blk);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void type_args(benchmark::internal::Benchmark *b)
{
    b->ArgName("type");
    for (int64_t t : kTypes)
        b->Arg(t);
}

BENCHMARK(BM_DescInit)->Apply(type_args);
BENCHMARK(BM_DescTemplateCopy)->Apply(type_args);

}  // namespace
