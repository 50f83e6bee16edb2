/*
 * Element finders over beacons.
 *
 * wlan_frm_find_ie looking for the last element of a beacon of 20 and of
 * 40 elements (a walk of the whole body with its bounds checks and the
 * Channel Switch Wrapper test), and wlan_find_ordered_ie over the same
 * bodies with the whole element-order table (each element looked for in
 * the rows from the current one on), beside the plain alternative in the
 * same run: an unchecked walk of the same bytes to the same element.
 * Each reports calls per second; the ratios print plain / finder.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_util.h"
#include "wlan/frames/wlan_framegen.h"

namespace {

constexpr uint32_t kFixed = 24 + 12;

/* A beacon of n elements in the order of the table (rows 4 on, the
 * Channel Switch Wrapper left out), bodies of 2 to 9 bytes. */
std::vector<uint8_t> beacon(uint32_t n)
{
    std::vector<uint8_t> f(kFixed, 0);
    f[0] = 0x80;
    uint32_t made = 0;
    for (uint32_t r = 4; r < wlan_ie_order_rows && made < n; r++) {
        const wlan_ie_order_row &row = wlan_ie_order_tbl[r];
        if (row.id == WLAN_EID_CHAN_SWITCH_WRAPPER)
            continue;
        const uint8_t len = (uint8_t)(2 + made % 8);
        if (row.ext) {
            f.insert(f.end(), {WLAN_EID_EXT, len, row.id});
            f.insert(f.end(), len - 1u, 0x5A);
        } else {
            f.insert(f.end(), {row.id, len});
            f.insert(f.end(), len, 0x5A);
        }
        made++;
    }
    return f;
}

/* The id of the last element (a plain one). */
uint8_t last_id(const std::vector<uint8_t> &f)
{
    uint8_t id = 0;
    for (size_t off = kFixed; off + 2 <= f.size(); off += 2u + f[off + 1])
        if (f[off] != WLAN_EID_EXT)
            id = f[off];
    return id;
}

BENCH_OP const uint8_t *bench_op_frm_find_ie(const std::vector<uint8_t> &f, uint8_t id)
{
    return wlan_frm_find_ie(f.data(), f[0], (uint32_t)f.size(), id);
}

BENCH_OP const uint8_t *bench_op_find_ordered_ie(const std::vector<uint8_t> &f)
{
    return wlan_find_ordered_ie(f.data() + kFixed, (uint32_t)(f.size() - kFixed), 0, wlan_ie_order_rows);
}

BENCH_OP const uint8_t *bench_op_plain_walk(const std::vector<uint8_t> &f, uint8_t id)
{
    const uint8_t *p = f.data() + kFixed;
    while (p[0] != id)
        p += 2u + p[1];
    return p;
}

void BM_FrmFindIe(benchmark::State &state)
{
    const std::vector<uint8_t> f = beacon((uint32_t)state.range(0));
    const uint8_t id = last_id(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_frm_find_ie(f, id));
    if (bench_op_frm_find_ie(f, id) != bench_op_plain_walk(f, id))
        state.SkipWithError("the finder and the plain walk disagree");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrmFindIe)->Arg(20)->Arg(40)->ArgName("elements");

void BM_FindOrderedIe(benchmark::State &state)
{
    const std::vector<uint8_t> f = beacon((uint32_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_find_ordered_ie(f));
    const uint8_t *last = bench_op_find_ordered_ie(f);
    if (last == nullptr || last + 2 + last[1] != f.data() + f.size())
        state.SkipWithError("the ordered search did not reach the last element");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindOrderedIe)->Arg(20)->Arg(40)->ArgName("elements");

void BM_PlainIeWalk(benchmark::State &state)
{
    const std::vector<uint8_t> f = beacon((uint32_t)state.range(0));
    const uint8_t id = last_id(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_plain_walk(f, id));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainIeWalk)->Arg(20)->Arg(40)->ArgName("elements");

}  // namespace

BENCH_RATIO("BM_FrmFindIe/elements:20", "BM_PlainIeWalk/elements:20", "vs_plain");
BENCH_RATIO("BM_FrmFindIe/elements:40", "BM_PlainIeWalk/elements:40", "vs_plain");
BENCH_RATIO("BM_FindOrderedIe/elements:20", "BM_PlainIeWalk/elements:20", "vs_plain");
BENCH_RATIO("BM_FindOrderedIe/elements:40", "BM_PlainIeWalk/elements:40", "vs_plain");
