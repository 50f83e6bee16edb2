/*
 * Throughput of one pipe pair, host to firmware to host: the host sends
 * messages down pipe 3 through its half of the pipe and the host link's
 * doorbells, the copy-engine model moves them into the firmware's receive
 * buffers, the HIF hands each to a receive handler that sends the buffer
 * back up pipe 2, and the host reaps it.  Messages per second and bytes
 * per second, for small and full-size messages.
 *
 * The plain alternative moves the same messages through two std::deque
 * queues with memcpy (host to "firmware" to host) in one thread: what the
 * bytes cost without rings, doorbells, interrupts or DMA.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bench/bench_state.h"
#include "tests/host/hif_echo_rig.h"

namespace {

void BM_HifEchoPipePair(benchmark::State &state)
{
    bench::state_guard keep;
    const uint32_t len = (uint32_t)state.range(0);
    hif_echo::rig rig;
    if (!rig.start("hifecho-bench")) {
        state.SkipWithError("rig did not start");
        return;
    }
    std::vector<uint8_t> msg(len, 0x5A);
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
    for (auto _ : state) {
        /* One batch: a window of messages down, all of them back. */
        uint32_t sent = 0, back = 0;
        while (back < hif_echo::WINDOW) {
            while (sent < hif_echo::WINDOW && rig.host->send(3, msg.data(), len, (uint16_t)sent) == 0)
                sent++;
            got.clear();
            rig.host->reap(2, got);
            back += (uint32_t)got.size();
            if (got.empty() && !rig.host->wait_irq(20000)) {
                state.SkipWithError("no interrupt");
                return;
            }
        }
        msgs += back;
    }
    rig.stop();
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * len));
}
BENCHMARK(BM_HifEchoPipePair)->Arg(64)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DequeMemcpyEcho(benchmark::State &state)
{
    const uint32_t len = (uint32_t)state.range(0);
    std::vector<uint8_t> msg(len, 0x5A);
    std::deque<std::vector<uint8_t>> down, up;
    std::vector<uint8_t> out(len);
    uint64_t msgs = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < hif_echo::WINDOW; i++)
            down.emplace_back(msg.begin(), msg.end());
        while (!down.empty()) {
            up.push_back(std::move(down.front()));
            down.pop_front();
        }
        while (!up.empty()) {
            memcpy(out.data(), up.front().data(), len);
            up.pop_front();
            msgs++;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * len));
}
BENCHMARK(BM_DequeMemcpyEcho)->Arg(64)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
