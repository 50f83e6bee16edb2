/*
 * One inter-chip message counted in the attached build: both ends run
 * the attached image's libraries, as its messages to and from its
 * integrated partner do on its side.  The same rig (bench/mlo_msg_rig.h)
 * counts the pair of two integrated images in fw_bench
 * (bench/wal_mlo_msg_count_bench.cpp); icount.py runs one executable, so
 * the two builds' counts sit side by side in two runs.  bench/icount.py counts one call of each bench_op_ function:
 *  - bench_op_mlo_msg_ext_pair: send on the partner's channel between
 *    chips and drain it (latency: send to handler);
 *  - bench_op_mlo_msg_ext_batch: kBatch messages sent, then one drain
 *    (rate: its count over kBatch);
 *  - bench_op_mlo_msg_ext_direct: the same bytes straight to the kind's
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

BENCH_OP bool bench_op_mlo_msg_ext_pair(mlo_msg_rig::rig &r) { return r.send_and_drain(); }
BENCH_OP uint32_t bench_op_mlo_msg_ext_batch(mlo_msg_rig::rig &r) { return r.send_n_and_drain(kBatch); }
BENCH_OP bool bench_op_mlo_msg_ext_direct(mlo_msg_rig::rig &r) { return r.direct(); }

void BM_MloMsgExtPair(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_ext_pair(*r) ? 1 : 0;
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations())
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MloMsgExtPair);

void BM_MloMsgExtBatch(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_ext_batch(*r);
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations() * kBatch)
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}
BENCHMARK(BM_MloMsgExtBatch);

void BM_MloMsgExtDirect(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    uint64_t n = 0;
    for (auto _ : state)
        n += bench_op_mlo_msg_ext_direct(*r) ? 1 : 0;
    if (!r->ran_path(n, false))
        state.SkipWithError("the dispatcher did not take the messages");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MloMsgExtDirect);
BENCH_RATIO("BM_MloMsgExtPair", "BM_MloMsgExtDirect",
            "message between chips in the attached build vs straight dispatch");
BENCH_RATIO("BM_MloMsgExtBatch", "BM_MloMsgExtDirect", "16 messages, per message, vs straight dispatch");

}  // namespace
