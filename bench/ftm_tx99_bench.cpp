/*
 * The factory test's endless TX99 run as the host drives it: wlanhost
 * brings the integrated image up in the factory test's mode on the virtual
 * clock and starts an endless transmission of mode 3 on 2437 MHz
 * (1000-byte frames at 54 Mbit/s); after a while it stops it, and the
 * capture's data frames over the virtual time between the first and the
 * last give the frames per second the image, the packet generator and the
 * MAC model reach together on the virtual clock (frames_per_s, reported,
 * not judged).  The run's wall time is the benchmark's time.
 *
 * A run whose image or capture does not come up is skipped with the
 * reason.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"

namespace {

struct capture_rate {
    uint64_t frames = 0;
    double first_s = 0, last_s = 0;
};

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The data frames of a radiotap capture and the times of the first and
 * the last. */
capture_rate data_frames(const std::string &pcap)
{
    capture_rate c;
    std::ifstream f(pcap, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = 24;
    while (at + 16 <= b.size()) {
        const double t = rd32(&b[at]) + rd32(&b[at + 4]) / 1e6;
        const uint32_t len = rd32(&b[at + 8]);
        at += 16;
        if (len > b.size() - at)
            break;
        if (len >= 4) {
            const uint32_t rt = (uint32_t)b[at + 2] | (uint32_t)b[at + 3] << 8;
            if (rt < len && ((b[at + rt] >> 2) & 3u) == 2u) {
                if (c.frames == 0)
                    c.first_s = t;
                c.last_s = t;
                c.frames++;
            }
        }
        at += len;
    }
    return c;
}

void BM_FtmTx99FramesPerSecond(benchmark::State &state)
{
    const std::string dir = "/tmp/fw_bench_tx99_" + std::to_string(getpid());
    const std::string script = dir + ".wlh", pcap = dir + ".pcap";
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm tx mode=3 chainmask=1 freq=2437 masks=0x8000,0,0 pktsz=1000 count=0\n"
                             "sleep 20ms\n"
                             "ftm tx mode=0\n"
                             "wlan down\n";
    capture_rate c;
    for (auto _ : state) {
        auto p = host::image_proc::start(
            WLANHOST_PATH,
            {"--virtual-clock", "--script", script, "--pcap", pcap, "--timeout", "120", WLANFW_INT_PATH});
        if (!p || p->wait_exit(std::chrono::seconds(240)).value_or(-1) != 0) {
            state.SkipWithError("the factory test's run did not complete");
            break;
        }
        c = data_frames(pcap);
    }
    std::remove(script.c_str());
    std::remove(pcap.c_str());
    if (c.frames < 2 || c.last_s <= c.first_s) {
        state.SkipWithError("the capture holds no run of data frames");
        return;
    }
    state.counters["frames"] = (double)c.frames;
    state.counters["frames_per_s"] = (double)(c.frames - 1) / (c.last_s - c.first_s);
}
BENCHMARK(BM_FtmTx99FramesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
