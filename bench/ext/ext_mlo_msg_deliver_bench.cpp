/*
 * One inter-chip message into the integrated chip and into the attached
 * chip, in the same run (fw_bench_ext links both builds' code), counted
 * as the firmware spends it on each side:
 *  - bench_op_mlo_msg_send_to_<int|ext>: the partner's firmware sends on
 *    its channel between chips (the slot copied and committed, the
 *    doorbell-out register written towards the receiving link);
 *  - the wire carries the doorbell into the receiving chip's doorbell-in
 *    (model code, outside both operations);
 *  - bench_op_mlo_msg_recv_<int|ext>: the receiving chip's firmware takes
 *    the doorbell group's interrupt as its chip delivers it, then runs
 *    the multi-link doorbell handler (the summary and doorbell status
 *    read, the pending bits taken and cleared, the channel drained, the
 *    message dispatched).  The integrated chip's controller line enters
 *    the cmnos interrupt of the group at the interrupt service entry
 *    (cmnos_intr_isr); the attached chip's interrupt engine hands the
 *    group's source to its route (ext_ie_deliver), which enters the same
 *    cmnos interrupt.
 * The sending side runs the same code in both builds, so a message from
 * the attached chip into the integrated one takes BM_MloMsgIntToInt's
 * path.  The handler is bound to the interrupt inline, so it runs on the
 * calling thread: the consumer thread's wake between the interrupt and
 * its handler is not counted.  The sum of a send and a receive is the
 * message's latency.  The batch forms (BM_MloMsgIntToIntBatch,
 * BM_MloMsgIntToExtBatch) give the rate: bench_op_mlo_msg_batch_to_<int|ext>
 * sends kBatch messages, carries their one merged doorbell and takes it
 * once; its count over kBatch is a message's share.  Each benchmark checks that it ran the path its
 * name says: every message dispatched with its bytes, as many doorbells
 * rung out to the receiving link, one taken by the handler and one
 * arrival of the group's cmnos interrupt per delivery, none left pending.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/mlo_msg_rig.h"
#include "chips/ext/regs.h"
#include "ext_radio/whal/whal_ext_hooks.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

constexpr uint32_t kSource = EXT_IE_DOORBELL0 + mlo_msg_rig::kDoorbellGroup;

mlo_msg_rig::rig *g_rig;

/* The doorbell group's interrupt handler, bound inline. */
void doorbell_irq(uint32_t) { g_rig->receive(); }

BENCH_OP bool bench_op_mlo_msg_send_to_int(mlo_msg_rig::rig &r) { return r.send(); }
BENCH_OP bool bench_op_mlo_msg_send_to_ext(mlo_msg_rig::rig &r) { return r.send(); }
BENCH_OP void bench_op_mlo_msg_recv_int(uint32_t irq) { cmnos_intr_isr(irq); }
BENCH_OP void bench_op_mlo_msg_recv_ext(uint32_t source) { ext_ie_deliver(source); }

constexpr uint32_t kBatch = 16;

uint32_t batch(mlo_msg_rig::rig &r, void (*recv)(uint32_t), uint32_t arg)
{
    uint32_t sent = 0;
    for (uint32_t i = 0; i < kBatch; i++)
        sent += r.send() ? 1u : 0u;
    r.wire();
    recv(arg);
    return sent;
}
BENCH_OP uint32_t bench_op_mlo_msg_batch_to_int(mlo_msg_rig::rig &r, uint32_t irq)
{
    return batch(r, cmnos_intr_isr, irq);
}
BENCH_OP uint32_t bench_op_mlo_msg_batch_to_ext(mlo_msg_rig::rig &r, uint32_t source)
{
    return batch(r, ext_ie_deliver, source);
}

/* The rig with the doorbell group's cmnos interrupt running the handler
 * inline and the attached chip's route of the group's source; both put
 * back as they were. */
class deliver_rig {
public:
    deliver_rig() : rig_(std::make_unique<mlo_msg_rig::rig>(mlo_msg_rig::kDoorbellKind))
    {
        memcpy(saved_routes_, ext_ie_cmnos, sizeof saved_routes_);
        for (uint32_t i = 0; i < ext_ie_route_count; i++)
            if (ext_ie_routes[i].source == kSource)
                irq_ = ext_ie_routes[i].cmnos_id;
        if (irq_ == kNone)
            return;
        ext_ie_cmnos[kSource] = (uint8_t)irq_;
        g_rig = rig_.get();
        cmnos_intr_pending_run(irq_, doorbell_irq);
        arrivals0_ = cmnos_thread_intr_arrivals(irq_);
    }
    ~deliver_rig()
    {
        if (irq_ != kNone)
            cmnos_intr_pending_run(irq_, nullptr);
        g_rig = nullptr;
        memcpy(ext_ie_cmnos, saved_routes_, sizeof saved_routes_);
    }
    deliver_rig(const deliver_rig &) = delete;
    deliver_rig &operator=(const deliver_rig &) = delete;

    bool ready() const { return rig_->ready() && irq_ != kNone; }
    mlo_msg_rig::rig &rig() { return *rig_; }
    uint32_t irq() const { return irq_; }
    /* n messages arrived through `deliveries` deliveries. */
    bool ran_path(uint64_t n, uint64_t deliveries) const
    {
        return rig_->ran_doorbell_path(n, deliveries) && cmnos_thread_intr_arrivals(irq_) - arrivals0_ == deliveries;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::unique_ptr<mlo_msg_rig::rig> rig_;
    uint8_t saved_routes_[sizeof ext_ie_cmnos]{};
    uint32_t irq_ = kNone;
    uint32_t arrivals0_ = 0;
};

using send_op = bool (*)(mlo_msg_rig::rig &);
using recv_op = void (*)(uint32_t);

void run(benchmark::State &state, send_op send, recv_op recv, bool attached)
{
    bench::state_guard keep;
    deliver_rig d;
    if (!d.ready()) {
        state.SkipWithError("no channel, or no route of the doorbell group");
        return;
    }
    const uint32_t arg = attached ? kSource : d.irq();
    uint64_t n = 0;
    for (auto _ : state) {
        n += send(d.rig()) ? 1 : 0;
        d.rig().wire();
        recv(arg);
    }
    if (!d.ran_path(n, n) || n != (uint64_t)state.iterations())
        state.SkipWithError("the messages did not arrive through the doorbell interrupt");
    state.SetItemsProcessed(state.iterations());
}

void BM_MloMsgIntToInt(benchmark::State &state)
{
    run(state, bench_op_mlo_msg_send_to_int, bench_op_mlo_msg_recv_int, false);
}
BENCHMARK(BM_MloMsgIntToInt);

void BM_MloMsgIntToExt(benchmark::State &state)
{
    run(state, bench_op_mlo_msg_send_to_ext, bench_op_mlo_msg_recv_ext, true);
}
BENCHMARK(BM_MloMsgIntToExt);

using batch_op = uint32_t (*)(mlo_msg_rig::rig &, uint32_t);

void run_batch(benchmark::State &state, batch_op op, bool attached)
{
    bench::state_guard keep;
    deliver_rig d;
    if (!d.ready()) {
        state.SkipWithError("no channel, or no route of the doorbell group");
        return;
    }
    const uint32_t arg = attached ? kSource : d.irq();
    uint64_t n = 0;
    for (auto _ : state)
        n += op(d.rig(), arg);
    if (!d.ran_path(n, state.iterations()) || n != (uint64_t)state.iterations() * kBatch)
        state.SkipWithError("the messages did not arrive through the doorbell interrupt");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("items = messages");
}

void BM_MloMsgIntToIntBatch(benchmark::State &state) { run_batch(state, bench_op_mlo_msg_batch_to_int, false); }
BENCHMARK(BM_MloMsgIntToIntBatch);

void BM_MloMsgIntToExtBatch(benchmark::State &state) { run_batch(state, bench_op_mlo_msg_batch_to_ext, true); }
BENCHMARK(BM_MloMsgIntToExtBatch);

BENCH_RATIO("BM_MloMsgIntToExt", "BM_MloMsgIntToInt", "message into the attached chip vs into an integrated one");
BENCH_RATIO("BM_MloMsgIntToExtBatch", "BM_MloMsgIntToIntBatch",
            "16 messages into the attached chip vs an integrated one");

}  // namespace
