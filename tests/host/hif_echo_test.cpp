/*
 * End to end across the host link: the copy-engine driver and the HIF
 * started as start-up starts them, the copy-engine model between them and
 * the host's half of each pipe.  The host sends 1000 messages of random
 * lengths down pipe 3; the test's receive handler on the firmware side
 * sends each buffer back up pipe 2 and, when the send completes, posts it
 * again on pipe 3.  Every byte must come back, in order, once.
 *
 * The firmware side is reaped by a service thread that runs what a pipe's
 * owner thread runs on its signal (_HIF_CE_poll), so the test does not
 * depend on the WLAN threads.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"
#include "host/ce_host.h"
#include "host/wlfw_host.h"
#include "hostif/ce/ce_api.h"
#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/mem/platform_allocram.h"
#include "tests/host/hif_echo_rig.h"

namespace {

TEST(HifEcho, ThousandMessagesComeBackWholeInOrder)
{
    hif_echo::rig rig;
    ASSERT_TRUE(rig.start("hifecho-test"));
    const uint32_t max = rig.max;
    std::mt19937 rng(2026);
    std::vector<std::string> sent;
    std::vector<std::string> back;
    const uint32_t count = 1000;
    uint32_t next = 0;
    while (back.size() < count) {
        /* Keep the host's SRC ring busy but never past what the firmware
         * has posted, so nothing waits on the host. */
        while (next < count && next - back.size() < hif_echo::WINDOW) {
            std::string m(1 + rng() % max, '\0');
            for (auto &c : m)
                c = (char)rng();
            int rc = rig.host->send(3, m.data(), (uint32_t)m.size(), (uint16_t)next);
            if (rc == 2)
                break;
            ASSERT_EQ(rc, 0);
            sent.push_back(std::move(m));
            next++;
        }
        std::vector<host::ce_host::rx> got;
        rig.host->reap(2, got);
        for (auto &r : got)
            back.emplace_back(r.data.begin(), r.data.end());
        if (got.empty()) {
            ASSERT_TRUE(rig.host->wait_irq(20000)) << "no interrupt after " << back.size() << " messages";
        }
    }
    ASSERT_EQ(back.size(), sent.size());
    /* The last echo reaches the host inside the firmware's send, before the
     * firmware's handler has counted it, and that send may still wait for
     * room for its interrupt frame on the link: the host reads its frames
     * until the handler has counted every echo, then the counts are read. */
    for (int i = 0; i < 2000 && rig.echoed.load() < count; i++)
        rig.host->wait_irq(10);
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; i++) {
        ASSERT_EQ(back[i].size(), sent[i].size()) << "message " << i;
        EXPECT_EQ(back[i], sent[i]) << "message " << i;
        bytes += sent[i].size();
    }
    EXPECT_EQ(rig.echoed.load(), count);
    EXPECT_EQ(hw_ce::get_counters(3).down, count);
    EXPECT_EQ(hw_ce::get_counters(2).up, count);
    EXPECT_EQ(hw_ce::get_counters(3).bytes_down, bytes);
    EXPECT_EQ(hw_ce::get_counters(2).bytes_up, bytes);
    EXPECT_EQ(hw_ce::get_counters(3).truncated + hw_ce::get_counters(2).truncated, 0u);
    EXPECT_EQ(hif_ce_ctx_get()->pipes[3].zero_len_cnt, 0u);
    EXPECT_EQ(hif_ce_ctx_get()->pipes[3].recv_cnt, count);
    EXPECT_EQ(hif_ce_ctx_get()->pipes[2].send_cnt, count);
    rig.stop();
    /* WLAN off left no engine behind. */
    EXPECT_EQ(ce_dev_count(), 0u);
}

}  // namespace
