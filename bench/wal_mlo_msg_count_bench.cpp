/*
 * One inter-chip message between two integrated images, counted: the
 * integrated build's side of the pair whose attached-build side is
 * bench/ext/ext_mlo_msg_count_bench.cpp (the rig, bench/mlo_msg_rig.h,
 * is shared).  bench/icount.py counts one call of each bench_op_ function:
 *  - bench_op_mlo_msg_int_pair: send on the partner's channel between
 *    chips and drain it (latency: send to handler);
 *  - bench_op_mlo_msg_int_batch: kBatch messages sent, then one drain
 *    (rate: its count over kBatch);
 *  - bench_op_mlo_msg_int_direct: the same bytes straight to the kind's
 *    dispatcher, the plain alternative.
 * Each benchmark checks that it ran the path its name says.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/mlo_msg_rig.h"

namespace {

constexpr uint32_t kBatch = 16;

BENCH_OP bool bench_op_mlo_msg_int_pair(mlo_msg_rig::rig &r) { return r.send_and_drain(); }
BENCH_OP uint32_t bench_op_mlo_msg_int_batch(mlo_msg_rig::rig &r) { return r.send_n_and_drain(kBatch); }
BENCH_OP bool bench_op_mlo_msg_int_direct(mlo_msg_rig::rig &r) { return r.direct(); }

void BM_MloMsgIntPair(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_int_pair(*r) ? 1 : 0;
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations())
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MloMsgIntPair);

void BM_MloMsgIntBatch(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_int_batch(*r);
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations() * kBatch)
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}
BENCHMARK(BM_MloMsgIntBatch);

void BM_MloMsgIntDirect(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_int_direct(*r) ? 1 : 0;
    if (!r->ran_path(n, false))
        state.SkipWithError("the dispatcher did not take the messages");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MloMsgIntDirect);
BENCH_RATIO("BM_MloMsgIntPair", "BM_MloMsgIntDirect", "message between two integrated images vs straight dispatch");
BENCH_RATIO("BM_MloMsgIntBatch", "BM_MloMsgIntDirect", "16 messages, per message, vs straight dispatch");

}  // namespace
