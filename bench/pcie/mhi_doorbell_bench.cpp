/*
 * Host doorbell to MSI back on the radio chip's always-on core: the host
 * writes a channel doorbell of the MHI register block, the model raises
 * the PCIe core's MHI interrupt over the chip link, mhi_core_isr records
 * it and signals "MHI CORE", whose scheduler acknowledges the doorbell,
 * issues its read (channel 5: no client, consumed) and raises the MSI on
 * the host's +0x220 vector; the round trip ends when the core is idle
 * again.  Beside it, the plain alternative: one request and its answer
 * over a bare sequenced-packet socket pair like the chip link's, echoed by
 * a thread, in the same run.
 */
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "bench/bench_util.h"
#include "hw/hw_aon.h"
#include "hw/hw_chip_mhi.h"

namespace {

std::unique_ptr<hw_aon::core> boot(benchmark::State &st)
{
    std::ifstream in(AONFW_PATH, std::ios::binary);
    std::vector<uint8_t> prog((std::istreambuf_iterator<char>(in)), {});
    std::string why;
    auto core = hw_aon::core::start(prog, {}, &why);
    if (!core || !hw_chip::mhi_host_start(*core, {}, &why)) {
        st.SkipWithError(why.c_str());
        return nullptr;
    }
    return core;
}

void BM_MhiDoorbellToMsi(benchmark::State &st)
{
    auto core = boot(st);
    if (!core)
        return;
    size_t before = core->msis().size();
    uint32_t i = 0;
    for (auto _ : st) {
        if (!core->mhi_write(hw_aon::MHI_CHDB0 + 8 * 5, ++i)) {
            st.SkipWithError("the core ended");
            return;
        }
    }
    if (core->msis().size() - before != i)
        st.SkipWithError("not one MSI per doorbell");
}
BENCHMARK(BM_MhiDoorbellToMsi);

void BM_PlainSocketRoundTrip(benchmark::State &st)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
        st.SkipWithError("socketpair");
        return;
    }
    std::thread echo([fd = sv[1]] {
        uint32_t w[64];
        for (;;) {
            ssize_t n = recv(fd, w, sizeof w, 0);
            if (n <= 0)
                return;
            uint32_t idle[3] = {0x101, w[1], 0};
            send(fd, idle, sizeof idle, MSG_NOSIGNAL);
        }
    });
    uint32_t req[2] = {2, 39}, ans[64];
    for (auto _ : st) {
        send(sv[0], req, sizeof req, MSG_NOSIGNAL);
        benchmark::DoNotOptimize(recv(sv[0], ans, sizeof ans, 0));
    }
    shutdown(sv[0], SHUT_RDWR);
    echo.join();
    close(sv[0]);
    close(sv[1]);
}
BENCHMARK(BM_PlainSocketRoundTrip);

}  // namespace

BENCH_RATIO("BM_MhiDoorbellToMsi", "BM_PlainSocketRoundTrip", "vs_bare_link");
