// Host messages over the PCIe-radio image's copy-engine pipes, as the host
// peer drives them after WLAN mode 0: the image's HIF receives on pipe 3
// ("WLAN RT0") and pipe 0 ("WLAN_HIF") and the test build's receiver
// sends each message back on pipe 2 and pipe 1; every byte comes back in
// order, none lost or doubled, and again after mode 4 (which takes the
// pipes down with the WLAN threads) and mode 0.  The host's rings live in the host link's
// memory; the engines' completions reach the image as MSIs of the
// interrupt engine's direct group.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>

#include "host/ce_host.h"
#include "tests/e2e/pcie_up.h"

namespace {

struct echo_run {
    bool ok = false;
    std::string why;
    uint32_t sent[2] = {0, 0};
    uint32_t back[2] = {0, 0};
    uint32_t mismatched = 0;
    uint32_t extra = 0;
    uint32_t again = 0;
};

bool to_wlan_mode(host::wlfw_host &fw, std::string &why)
{
    wlfw_request_mem_ind_msg want = {};
    if (!pcie_up::up_to_memory(fw, why, want))
        return false;
    wlfw_cap_resp_msg capd = {};
    bool decoded = false;
    host::zeph_message m;
    if (!fw.cap(capd, decoded).ok() || !fw.bdf_download(pcie_up::board_data(9000), 0).ok() ||
        !fw.m3_info(host::WLFW_PCIE_LENT_BASE + 0x1000000, 0x100000).ok() ||
        !fw.bdf_download(pcie_up::board_data(8000), 4).ok() || !fw.wait_ind(0x38, m, 10000)) {
        why = "capability / board data / init done";
        return false;
    }
    if (!fw.wlan_cfg(true).ok() || !fw.mode(0).ok()) {
        why = "configuration / mode 0";
        return false;
    }
    return true;
}

std::vector<uint8_t> message(uint32_t pipe, uint32_t i, uint32_t len)
{
    std::vector<uint8_t> b(len);
    for (uint32_t k = 0; k < len; k++)
        b[k] = static_cast<uint8_t>(i * 131 + k * 7 + pipe);
    return b;
}

// Sends count messages of random lengths up to the pipe maximum down
// pipes 3 and 0 and takes them back from pipes 2 and 1.
void echo(host::ce_host &ce, uint32_t count, echo_run &r)
{
    const uint32_t in[2] = {3, 0}, out[2] = {2, 1};
    std::deque<std::vector<uint8_t>> expect[2];
    std::mt19937 rng(129);
    std::uniform_int_distribution<uint32_t> len(1, 2048);
    for (int idle = 0; idle < 400;) {
        bool progressed = false;
        for (uint32_t k = 0; k < 2; k++) {
            while (r.sent[k] < count && ce.send_free(in[k]) > 0) {
                std::vector<uint8_t> b = message(in[k], r.sent[k], len(rng));
                if (ce.send(in[k], b.data(), (uint32_t)b.size(), 0) != 0)
                    break;
                expect[k].push_back(std::move(b));
                r.sent[k]++;
                progressed = true;
            }
            std::vector<host::ce_host::rx> got;
            ce.reap(out[k], got);
            for (const auto &g : got) {
                if (expect[k].empty()) {
                    r.extra++;
                    continue;
                }
                if (g.data != expect[k].front())
                    r.mismatched++;
                expect[k].pop_front();
                r.back[k]++;
                progressed = true;
            }
        }
        if (r.back[0] == count && r.back[1] == count)
            break;
        if (!progressed && !ce.wait_irq(50))
            idle++;
    }
}

// The last "pcie-echo interrupts" line the image printed.
struct irq_counts {
    bool found = false;
    unsigned msi = 0, direct = 0, fiq = 0, irq = 0;
};
irq_counts last_irq_counts(const std::string &log)
{
    irq_counts c;
    const std::string key = "pcie-echo interrupts:";
    const size_t at = log.rfind(key);
    if (at == std::string::npos)
        return c;
    const int n =
        sscanf(log.c_str() + at + key.size(), " msi %u direct %u fiq %u irq %u", &c.msi, &c.direct, &c.fiq, &c.irq);
    c.found = n == 4;
    return c;
}

}  // namespace

TEST(PciePipes, AThousandMessagesEachWayComeBackInOrderOverTheNinePipeMap)
{
    constexpr uint32_t k_count = 1000;
    echo_run r;
    e2e::image_run run;
    pcie_up::run_pcie(WLANFW_PCIE_ECHO_PATH,
                      [&](host::wlfw_host &fw, hostlink::peer &link) {
                          if (!to_wlan_mode(fw, r.why))
                              return;
                          host::host_mem_alloc mem(link.memory());
                          host::ce_host ce(link, mem);
                          wlfw_wlan_cfg_req_msg cfg = {};
                          host::wlfw_pcie_ce_cfg(cfg);
                          for (uint32_t i = 0; i < cfg.tgt_cfg_len; i++) {
                              const auto &p = cfg.tgt_cfg[i];
                              if (p.pipe_num <= 3 &&
                                  !ce.pipe_open_dir(p.pipe_num, p.pipe_dir, p.nentries, p.nbytes_max))
                                  return (void)(r.why = "pipe open " + std::to_string(p.pipe_num));
                          }
                          echo(ce, k_count, r);
                          // Mode 4 takes the pipes down with the WLAN threads; mode 0
                          // brings them up again and messages flow as before.
                          const char *step = "mode 4";
                          host::wlfw_reply rep = fw.mode(4);
                          if (rep.ok()) {
                              step = "configuration";
                              rep = fw.wlan_cfg(true);
                          }
                          if (rep.ok()) {
                              step = "mode 0";
                              rep = fw.mode(0);
                          }
                          if (!rep.ok())
                              return (void)(r.why = std::string(step) + ": answered " + std::to_string(rep.answered) +
                                                    " result " + std::to_string(rep.result) + " error " +
                                                    std::to_string(rep.error) + " send " + std::to_string(rep.send_rc));
                          echo_run again;
                          echo(ce, 20, again);
                          r.again = again.back[0] + again.back[1];
                          r.mismatched += again.mismatched;
                          r.ok = true;
                      },
                      run,
                      20000,
                      {{"PCIE_ECHO", "1"}});
    ASSERT_TRUE(r.ok) << r.why << run.log;
    EXPECT_EQ(r.sent[0], k_count);
    EXPECT_EQ(r.sent[1], k_count);
    EXPECT_EQ(r.back[0], k_count) << "pipe 3 -> 2";
    EXPECT_EQ(r.back[1], k_count) << "pipe 0 -> 1";
    EXPECT_EQ(r.mismatched, 0u);
    EXPECT_EQ(r.extra, 0u);
    EXPECT_EQ(r.again, 40u) << "after mode 4 and mode 0 again";
    // Printed when mode 0 brought the pipes up again: the interrupts of
    // the thousand messages each way.  Every copy-engine interrupt came
    // through the interrupt engine's direct group, and every MSI the
    // driver serviced was one of them.
    const irq_counts c = last_irq_counts(run.log);
    ASSERT_TRUE(c.found) << run.log;
    EXPECT_GT(c.msi, 0u);
    EXPECT_LE(c.msi, c.direct);
    EXPECT_EQ(c.fiq, 0u);
    EXPECT_EQ(c.irq, 0u);
}
