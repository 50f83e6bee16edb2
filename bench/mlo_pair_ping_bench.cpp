/*
 * An inter-chip message from one image to the other as wlanhost --mlo
 * runs them: the time-sync master's WSI pings to its partner chip and the
 * partner's replies, between two wlanfw_int images (argument 0) and between
 * wlanfw_int and the attached image of slot A (argument 1, --ext A), in
 * the same run.  Each pass runs the multi-link set-up and ready, then
 * 2.5 s of operation, and reads the master's binary log: the round-trip
 * time the firmware measured for each answered ping (request to reply,
 * both crossing the inter-chip channel and the doorbell wire between the
 * processes) gives rtt_us_median and rtt_us_max, the answered pings over
 * the span between the first and the last request pings_per_s; reported,
 * not judged.  The run's wall time is the benchmark's time.
 *
 * A pass whose images do not come up or whose log holds no answered ping
 * is skipped with the reason.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/image_proc.h"

namespace {

struct pings {
    std::vector<double> rtt_us;
    double first_s = -1, last_s = -1;
};

/* The answered pings and the request times of one image's decoded log. */
pings read_pings(const std::string &path)
{
    pings p;
    std::ifstream f(path);
    for (std::string line; std::getline(f, line);) {
        const double t = strtod(line.c_str(), nullptr);
        if (line.find("WSI_DBG ping_req_send ") != std::string::npos) {
            if (p.first_s < 0)
                p.first_s = t;
            p.last_s = t;
        }
        const size_t at = line.find("Ping is successful ");
        const size_t rtt = line.find(" RTT ", at == std::string::npos ? line.size() : at);
        if (at != std::string::npos && rtt != std::string::npos)
            p.rtt_us.push_back(strtod(line.c_str() + rtt + 5, nullptr));
    }
    return p;
}

void BM_MloPairPing(benchmark::State &state)
{
    const bool ext = state.range(0) == 1;
    const std::string dir = "/tmp/fw_bench_mlo_ping_" + std::to_string(getpid());
    const std::string script = dir + ".wlh", log = dir + ".log";
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "mlo setup 0\n"
                             "mlo ready 0\n"
                             "sleep 2500ms\n"
                             "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "mlo teardown 0\n"
                             "wlan down\n";
    pings master;
    for (auto _ : state) {
        std::vector<std::string> args = {"--mlo", "--script", script, "--log", log, "--timeout", "120"};
        if (ext)
            args.insert(args.end(), {"--ext", "A"});
        args.push_back(WLANFW_INT_PATH);
        auto p = host::image_proc::start(WLANHOST_PATH, args);
        if (!p || p->wait_exit(std::chrono::seconds(240)).value_or(-1) != 0) {
            state.SkipWithError("the multi-link run did not complete");
            break;
        }
        /* Either image may win the time-sync election. */
        master = {};
        for (int k = 0; k < 2; k++) {
            const std::string path = dir + "-link" + std::to_string(k) + ".log";
            pings q = read_pings(path);
            if (q.rtt_us.size() > master.rtt_us.size())
                master = q;
            std::remove(path.c_str());
        }
    }
    std::remove(script.c_str());
    if (master.rtt_us.empty() || master.last_s <= master.first_s) {
        state.SkipWithError("the master's log holds no answered ping");
        return;
    }
    std::vector<double> r = master.rtt_us;
    std::sort(r.begin(), r.end());
    state.counters["pings"] = (double)r.size();
    state.counters["rtt_us_median"] = r[r.size() / 2];
    state.counters["rtt_us_max"] = r.back();
    state.counters["pings_per_s"] = (double)(r.size() - 1) / (master.last_s - master.first_s);
}
BENCHMARK(BM_MloPairPing)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"attached"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
