/*
 * Throughput of one pipe pair of the PCIe-radio image, host to firmware to
 * host, beside the integrated image's (hif_echo_bench.cpp): the PCIe-radio
 * image with its pipe echo driver runs as a process of its own; the host
 * brings it to WLAN mode 0 over the firmware service and opens the host
 * half of pipes 0 to 3.  Each message goes down pipe 3 through the host
 * link's doorbells; the chip's copy-engine model moves it into a receive
 * buffer, its completion reaches the image as an MSI through the interrupt
 * engine's direct group, "WLAN RT0" polls the pipe, and the driver sends
 * the buffer back up pipe 2 (its bus address through convert_virt_to_phys
 * over the region table) and posts it again once the send completes; the
 * host reaps pipe 2.  Messages per second, nanoseconds per message
 * (ns_per_msg) and bytes per second, for small and full-size messages.
 *
 * The image is started once, by the first benchmark that needs it, and
 * stopped when the run ends.  A skipped benchmark says which bring-up step
 * failed.
 */
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "host/ce_host.h"
#include "host/image_proc.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t k_window = 30;
constexpr uint32_t k_down = 3, k_up = 2;

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

struct pcie_echo {
    std::unique_ptr<host::image_proc> proc;
    hostlink::peer link;
    std::unique_ptr<host::svc_link> svc;
    std::unique_ptr<host::wlfw_host> fw;
    std::unique_ptr<host::host_mem_alloc> mem;
    std::unique_ptr<host::ce_host> ce;
    std::string why;

    bool fail(const char *step)
    {
        why = step;
        return false;
    }

    bool start()
    {
        proc = host::image_proc::start(WLANFW_PCIE_ECHO_PATH, {}, {{"PCIE_ECHO", "1"}});
        if (!proc || !proc->wait_for_line(false, "Entering main() ...", 60s))
            return fail("image start");
        if (!link.connect(proc->link(), 60000))
            return fail("host link");
        svc = std::make_unique<host::svc_link>(link);
        fw = std::make_unique<host::wlfw_host>(*svc, link.memory());
        fw->set_timeout(20000);
        bool found = false;
        for (int i = 0; i < 60 && !found; i++)
            found = fw->find(host::WLFW_INSTANCE_PCIE, 1000);
        if (!found)
            return fail("firmware service");
        fw->memory().lend_from(host::WLFW_PCIE_LENT_BASE, host::WLFW_PCIE_LENT_SIZE);
        host::zeph_message m;
        wlfw_request_mem_ind_msg want = {};
        if (!fw->ind_register(0x1234, false).ok() || !fw->host_cap(1).ok() || !fw->wait_ind(0x35, m, 10000) ||
            fw->decode(m, &want, sizeof want) != 0 || !fw->respond_mem(want).ok() || !fw->wait_ind(0x37, m, 10000))
            return fail("memory");
        wlfw_cap_resp_msg capd = {};
        bool decoded = false;
        if (!fw->cap(capd, decoded).ok() || !fw->bdf_download(pattern(9000), 0).ok() ||
            !fw->m3_info(host::WLFW_PCIE_LENT_BASE + 0x1000000, 0x100000).ok() ||
            !fw->bdf_download(pattern(8000), 4).ok() || !fw->wait_ind(0x38, m, 10000))
            return fail("board data");
        if (!fw->wlan_cfg(true).ok() || !fw->mode(0).ok())
            return fail("mode 0");
        if (!proc->wait_for_line(false, "pcie-echo ready", 20s))
            return fail("echo driver");
        mem = std::make_unique<host::host_mem_alloc>(link.memory());
        ce = std::make_unique<host::ce_host>(link, *mem);
        wlfw_wlan_cfg_req_msg cfg = {};
        host::wlfw_pcie_ce_cfg(cfg);
        for (uint32_t i = 0; i < cfg.tgt_cfg_len; i++) {
            const auto &p = cfg.tgt_cfg[i];
            if (p.pipe_num <= 3 && !ce->pipe_open_dir(p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max))
                return fail("pipe open");
        }
        return true;
    }

    ~pcie_echo()
    {
        ce.reset();
        if (proc) {
            proc->kill(SIGTERM);
            proc->wait_exit(20s);
        }
    }
};

pcie_echo *echo_rig()
{
    static std::unique_ptr<pcie_echo> rig = [] {
        auto r = std::make_unique<pcie_echo>();
        r->start();
        return r;
    }();
    return rig.get();
}

void BM_PcieHifEchoPipePair(benchmark::State &state)
{
    pcie_echo *rig = echo_rig();
    if (!rig->why.empty()) {
        state.SkipWithError(("PCIe-radio image: " + rig->why).c_str());
        return;
    }
    const uint32_t len = (uint32_t)state.range(0);
    std::vector<uint8_t> msg(len, 0x5A);
    std::vector<host::ce_host::rx> got;
    uint64_t msgs = 0;
    for (auto _ : state) {
        /* One batch: a window of messages down, all of them back. */
        uint32_t sent = 0, back = 0;
        while (back < k_window) {
            while (sent < k_window && rig->ce->send_free(k_down) > 0 &&
                   rig->ce->send(k_down, msg.data(), len, (uint16_t)sent) == 0)
                sent++;
            got.clear();
            rig->ce->reap(k_up, got);
            back += (uint32_t)got.size();
            if (got.empty() && !rig->ce->wait_irq(20000)) {
                state.SkipWithError("no interrupt");
                return;
            }
        }
        msgs += back;
        /* What the image prints goes on being read, so that its output
         * never blocks it. */
        rig->proc->pump_output(0ms);
    }
    state.SetItemsProcessed((int64_t)msgs);
    state.SetBytesProcessed((int64_t)(msgs * len));
    state.counters["ns_per_msg"] =
        benchmark::Counter((double)msgs * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PcieHifEchoPipePair)->Arg(64)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);
/* Beside the integrated image's in-process echo and the plain queues of
 * hif_echo_bench.cpp. */
BENCH_RATIO("BM_PcieHifEchoPipePair/64", "BM_HifEchoPipePair/64", "vs_integrated_echo");
BENCH_RATIO("BM_PcieHifEchoPipePair/2048", "BM_HifEchoPipePair/2048", "vs_integrated_echo");
BENCH_RATIO("BM_PcieHifEchoPipePair/64", "BM_DequeMemcpyEcho/64", "vs_deque");
BENCH_RATIO("BM_PcieHifEchoPipePair/2048", "BM_DequeMemcpyEcho/2048", "vs_deque");

}  // namespace
