// WLAN_HIF's host-interface set-up: the HIF one-shot timer (its settable
// period, the flag 1 at the first expiry only), and the instance with its
// services: in firmware mode 5 no ready message goes, otherwise it does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "tests/support/htc_pipe_rig.h"

namespace {

struct PcieWlanHif : ::testing::Test {
    void SetUp() override { htc_rig::lay(); }
    void TearDown() override
    {
        memset(&wmi_ctx, 0, sizeof wmi_ctx);
        htc_rig::clear();
    }
};

TEST_F(PcieWlanHif, OneShotTimerSetsTheFlagAtExpiry)
{
    htc_rig::thread_as hif(0);
    cmnos_timer_thread_init(cmnos_thread_get_current());
    const uint64_t saved = wlan_hif_timer_period;
    EXPECT_EQ(saved, 15000000u);
    wlan_hif_timer_period = 2000;
    wlan_hif_counters[1] = 7;
    wlan_hif_timer_flag = 1;
    wlan_hif_timer_start();
    EXPECT_EQ(wlan_hif_timer_flag, 0u);
    EXPECT_EQ(wlan_hif_counters[1], 0u);
    EXPECT_EQ(wlan_hif_timer.period, 0u);
    EXPECT_EQ(wlan_hif_timer.handler, wlan_hif_timer_expiry);
    cmnos_timer_run();
    EXPECT_EQ(wlan_hif_timer_flag, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cmnos_timer_run();
    EXPECT_EQ(wlan_hif_timer_flag, 1u);
    cmnos_timer_disarm(&wlan_hif_timer);
    cmnos_timer_thread_stop(cmnos_thread_get_current());
    wlan_hif_timer_period = saved;
}

TEST_F(PcieWlanHif, ReadyMessageUnlessModeFive)
{
    htc_rig::thread_as hif(0);
    for (uint8_t mode : {0, 5}) {
        SCOPED_TRACE(static_cast<int>(mode));
        htc_rig::g.sends.clear();
        plat_ctx.fw_mode = mode;
        wlan_hif_host_if_start();
        ASSERT_NE(htc_pipe_get(), nullptr);
        EXPECT_EQ(htc_rig::g.sends.size(), mode == 5 ? 0u : 1u);
        // Both services are there for the host's connect.
        htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x00, 0x03, 0, 0}), htc_pipe_get());
        ASSERT_FALSE(htc_rig::g.sends.empty());
        EXPECT_EQ(htc_rig::g.sends.back().bytes[12], 0u) << "HTT connected";
    }
    plat_ctx.fw_mode = 0;
}

}  // namespace
