/*
 * The copy engines in one process: the copy-engine driver and the
 * hardware model moving 2048-byte messages, against memcpy of the same
 * bytes.  Up: the firmware sends a batch of messages up pipe 2 through the
 * HIF and polls the pipe for the send completions; the model copies each
 * into a host receive buffer inside the ring-index write that posted it.
 * Down: the host queues a batch on pipe 3 and rings its doorbell, the model
 * copies each into a firmware receive buffer, and the firmware's poll hands
 * each to the HIF's receive callback, which posts the buffer again.  The
 * host's own bookkeeping (its rings in host memory) runs between batches
 * and in the down batch; its share shows as "other" in bench/icount.py.
 * bench/icount.py counts one batch of each (operations ce_up_2k, ce_down_2k
 * and memcpy_2k, eight messages each), and one empty poll of a pipe
 * (hif_poll_empty).
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_state.h"
#include "bench/bench_util.h"
#include "bench/ce_inproc_rig.h"

namespace {

constexpr uint32_t BATCH = 8;
constexpr uint32_t MSG = 2048;

BENCH_OP void bench_op_ce_up_2k(ce_inproc::rig *r)
{
    for (uint32_t i = 0; i < BATCH; i++) {
        r->tx[i].len = MSG;
        g_hif_ops.send(r->hif, ce_inproc::RAW_UP, &r->tx[i]);
    }
    _HIF_CE_poll(ce_inproc::RAW_UP);
}

BENCH_OP void bench_op_ce_down_2k(ce_inproc::rig *r, const uint8_t *msg)
{
    for (uint32_t i = 0; i < BATCH; i++)
        r->ce->send(ce_inproc::RAW_DOWN, msg, MSG, (uint16_t)i);
    _HIF_CE_poll(ce_inproc::RAW_DOWN);
}

BENCH_OP void bench_op_memcpy_2k(uint8_t *dst, const uint8_t *src)
{
    for (uint32_t i = 0; i < BATCH; i++)
        memcpy(dst + i * MSG, src + i * MSG, MSG);
}

BENCH_OP int bench_op_hif_poll_empty() { return _HIF_CE_poll(ce_inproc::RAW_UP); }

void BM_CeMove2KUp(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!rig.start("ceup-bench", false)) {
        state.SkipWithError("rig did not start");
        return;
    }
    uint64_t msgs = 0;
    for (auto _ : state) {
        const uint32_t done = rig.tx_done;
        bench_op_ce_up_2k(&rig);
        if (rig.ce->drop(ce_inproc::RAW_UP) != BATCH || rig.tx_done - done != BATCH) {
            state.SkipWithError("a message did not arrive or did not complete");
            break;
        }
        msgs += BATCH;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * MSG));
}
BENCHMARK(BM_CeMove2KUp);

void BM_CeMove2KDown(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!rig.start("cedown-bench", false)) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<uint8_t> msg(MSG, 0xA5);
    uint64_t msgs = 0;
    for (auto _ : state) {
        const uint32_t got = rig.rx_got;
        bench_op_ce_down_2k(&rig, msg.data());
        if (rig.rx_got - got != BATCH) {
            state.SkipWithError("a message did not arrive");
            break;
        }
        msgs += BATCH;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * MSG));
}
BENCHMARK(BM_CeMove2KDown);

void BM_Memcpy2K(benchmark::State &state)
{
    std::vector<uint8_t> src(BATCH * MSG, 0x5A), dst(BATCH * MSG);
    uint64_t msgs = 0;
    for (auto _ : state) {
        bench_op_memcpy_2k(dst.data(), src.data());
        benchmark::ClobberMemory();
        msgs += BATCH;
    }
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * MSG));
}
BENCHMARK(BM_Memcpy2K);

BENCH_RATIO("BM_CeMove2KUp", "BM_Memcpy2K", "vs_memcpy");
BENCH_RATIO("BM_CeMove2KDown", "BM_Memcpy2K", "vs_memcpy");

void BM_HifPipePollEmpty(benchmark::State &state)
{
    bench::state_guard keep;
    ce_inproc::rig rig;
    if (!rig.start("cepoll-bench", false)) {
        state.SkipWithError("rig did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_op_hif_poll_empty());
    rig.stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HifPipePollEmpty);

}  // namespace
