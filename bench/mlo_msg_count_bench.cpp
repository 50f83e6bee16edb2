/*
 * One inter-chip message counted, in each build the rig
 * (bench/mlo_msg_rig.h) runs in: this one source is compiled into
 * fw_bench, both ends the integrated image's libraries (a pair of two
 * integrated images), and into fw_bench_ext, both ends the attached
 * image's (its side of the pair with its integrated partner).  The build
 * names the side with MLO_MSG_SIDE (Int or Ext), which names the
 * benchmarks (BM_MloMsgIntPair, BM_MloMsgExtPair, ...) and their
 * operations; icount.py runs one executable, so the two builds' counts
 * sit side by side in two runs.  bench/icount.py counts one call of each
 * bench_op_ function:
 *  - bench_op_mlo_msg_<side>_pair: send on the partner's channel between
 *    chips and drain it (latency: send to handler);
 *  - bench_op_mlo_msg_<side>_batch: kBatch messages sent, then one drain
 *    (rate: its count over kBatch);
 *  - bench_op_mlo_msg_<side>_direct: the same bytes straight to the
 *    kind's dispatcher, the plain alternative;
 *  - bench_op_mlo_msg_<side>_send and bench_op_mlo_msg_<side>_receive
 *    (BM_MloMsg<Side>Doorbell): the doorbell's whole way, split where the
 *    wire carries the doorbell from link 1 to link 0 outside both: what
 *    the sending firmware spends (the slot copied and committed, the
 *    doorbell-out register written) and what the receiving firmware
 *    spends (the multi-link doorbell handler: the summary and doorbell
 *    status read, the pending bits taken and cleared, the channel drained
 *    and the message dispatched); their sum is the message's latency;
 *  - bench_op_mlo_msg_<side>_doorbell_batch: kBatch messages sent, the
 *    wire's one doorbell, one run of the handler (rate: its count over
 *    kBatch; the wire's part shows in the model column).
 * Each benchmark checks that it ran the path its name says.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/mlo_msg_rig.h"

#ifndef MLO_MSG_SIDE
#error "the build names the side (MLO_MSG_SIDE=Int or Ext)"
#endif

/* Each side's token in the operations' names and its pair's label. */
#define MLO_MSG_OP_Int int
#define MLO_MSG_OP_Ext ext
#define MLO_MSG_LABEL_Int "message between two integrated images vs straight dispatch"
#define MLO_MSG_LABEL_Ext "message between chips in the attached build vs straight dispatch"

#define MLO_MSG_CAT3_(a, b, c) a##b##c
#define MLO_MSG_CAT3(a, b, c) MLO_MSG_CAT3_(a, b, c)
#define MLO_MSG_STR_(x) #x
#define MLO_MSG_STR(x) MLO_MSG_STR_(x)
/* bench_op_mlo_msg_<side>_what, and the name of benchmark BM_MloMsg<Side>What. */
#define MLO_MSG_OP(what) MLO_MSG_CAT3(bench_op_mlo_msg_, MLO_MSG_CAT3(MLO_MSG_OP_, MLO_MSG_SIDE, ), _##what)
#define MLO_MSG_BM(What) MLO_MSG_STR(MLO_MSG_CAT3(BM_MloMsg, MLO_MSG_SIDE, What))

namespace {

constexpr uint32_t kBatch = 16;

BENCH_OP bool MLO_MSG_OP(pair)(mlo_msg_rig::rig &r) { return r.send_and_drain(); }
BENCH_OP uint32_t MLO_MSG_OP(batch)(mlo_msg_rig::rig &r) { return r.send_n_and_drain(kBatch); }
BENCH_OP bool MLO_MSG_OP(direct)(mlo_msg_rig::rig &r) { return r.direct(); }
BENCH_OP bool MLO_MSG_OP(send)(mlo_msg_rig::rig &r) { return r.send(); }
BENCH_OP void MLO_MSG_OP(receive)(mlo_msg_rig::rig &r) { r.receive(); }
BENCH_OP uint32_t MLO_MSG_OP(doorbell_batch)(mlo_msg_rig::rig &r)
{
    uint32_t sent = 0;
    for (uint32_t i = 0; i < kBatch; i++)
        sent += r.send() ? 1u : 0u;
    r.wire();
    r.receive();
    return sent;
}

void bm_pair(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += MLO_MSG_OP(pair)(*r) ? 1 : 0;
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations())
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations());
}

void bm_batch(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += MLO_MSG_OP(batch)(*r);
    if (!r->ran_path(n, true) || n != (uint64_t)state.iterations() * kBatch)
        state.SkipWithError("the messages did not cross the channel between chips");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}

void bm_direct(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>();
    uint64_t n = 0;
    for (auto _ : state)
        n += MLO_MSG_OP(direct)(*r) ? 1 : 0;
    if (!r->ran_path(n, false))
        state.SkipWithError("the dispatcher did not take the messages");
    state.SetItemsProcessed(state.iterations());
}

/* One message: sent, its doorbell carried across, the handler run. */
void bm_doorbell(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>(mlo_msg_rig::kDoorbellKind);
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state) {
        n += MLO_MSG_OP(send)(*r) ? 1 : 0;
        r->wire();
        MLO_MSG_OP(receive)(*r);
    }
    if (!r->ran_doorbell_path(n, n) || n != (uint64_t)state.iterations())
        state.SkipWithError("the messages did not arrive through the doorbell handler");
    state.SetItemsProcessed(state.iterations());
}

void bm_doorbell_batch(benchmark::State &state)
{
    bench::state_guard keep;
    auto r = std::make_unique<mlo_msg_rig::rig>(mlo_msg_rig::kDoorbellKind);
    if (!r->ready()) {
        state.SkipWithError("no channel");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state)
        n += MLO_MSG_OP(doorbell_batch)(*r);
    /* The doorbell bits of a pass merge in doorbell-in: one per pass. */
    if (!r->ran_doorbell_path(n, state.iterations()) || n != (uint64_t)state.iterations() * kBatch)
        state.SkipWithError("the messages did not arrive through the doorbell handler");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}

[[maybe_unused]] benchmark::internal::Benchmark *const k_registered[] = {
    benchmark::RegisterBenchmark(MLO_MSG_BM(Pair), bm_pair),
    benchmark::RegisterBenchmark(MLO_MSG_BM(Batch), bm_batch),
    benchmark::RegisterBenchmark(MLO_MSG_BM(Direct), bm_direct),
    benchmark::RegisterBenchmark(MLO_MSG_BM(Doorbell), bm_doorbell),
    benchmark::RegisterBenchmark(MLO_MSG_BM(DoorbellBatch), bm_doorbell_batch),
};
BENCH_RATIO(MLO_MSG_BM(Pair), MLO_MSG_BM(Direct), MLO_MSG_CAT3(MLO_MSG_LABEL_, MLO_MSG_SIDE, ));
BENCH_RATIO(MLO_MSG_BM(Batch), MLO_MSG_BM(Direct), "16 messages, per message, vs straight dispatch");
BENCH_RATIO(MLO_MSG_BM(Doorbell), MLO_MSG_BM(Direct), "message through the doorbell handler vs straight dispatch");
BENCH_RATIO(MLO_MSG_BM(DoorbellBatch), MLO_MSG_BM(Direct),
            "16 messages, one doorbell, per message, vs straight dispatch");

}  // namespace
