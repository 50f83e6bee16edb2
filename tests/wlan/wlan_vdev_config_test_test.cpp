/*
 * The vdev manager's developer test entry: the tests that set state (the
 * null-to-AP bitmap, a per-AC aggregation size, the page-fault log switch),
 * the numbers that do nothing, short argument lists, out-of-range values
 * and a missing vdev.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/wlan_vdev_config_test.h"
#include "wlan/wlan_vdev_misc.h"

namespace {

using namespace wlan_test;

constexpr const char *kEntry = "wlan_vdev_config_test: vdev_id = %d";

class VdevConfigTest : public WlanDevTest<2> {
protected:
    uint32_t seq_ = 0;
    void SetUp() override
    {
        WlanDevTest::SetUp();
        created(0, WLAN_IC_OPMODE_STA);
        wlan_vdev_misc_rec_get()->aggr[0] = wlan_vdev_aggr{};
        seq_ = wlan_log_mem_written();
    }
    static uint32_t run(std::vector<uint32_t> a, uint32_t vdev = 0)
    {
        return wlan_vdev_config_test((uint32_t)a.size(), a.data(), vdev);
    }
};

TEST_F(VdevConfigTest, TheStateSettingTestsSetWhatTheirArgumentsSay)
{
    EXPECT_EQ(run({0, 0x5, 1}), 0u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x5u);
    EXPECT_EQ(run({0, 0x5, 0}), 0u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0u) << "disabled";
    EXPECT_EQ(run({2, 32, 3}), 0u);
    EXPECT_EQ(wlan_vdev_aggr_get(vdev(0))->tx_ac[3], 32u);
    EXPECT_EQ(run({2, 32, 4}), 14u) << "no fifth access category";
    EXPECT_EQ(run({2, 257, 0}), 14u);
    EXPECT_EQ(wlan_vdev_aggr_get(vdev(0))->tx_ac[0], 0u);
    EXPECT_EQ(run({15, 0xA5}), 0u);
    EXPECT_EQ(wlan_vdev_cfg_test_pf_log(), 0xA5u);
    EXPECT_EQ(run({15}), 0u) << "a missing argument reads 0";
    EXPECT_EQ(wlan_vdev_cfg_test_pf_log(), 0u);
    const auto l = logs_since(seq_, kEntry);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0, 5, 1, 3}));
}

TEST_F(VdevConfigTest, ReservedNumbersAndBadCallsDoNothing)
{
    vdev(0)->no_null_to_ap_bitmap = 0x77;
    for (uint32_t t : {4u, 5u, 6u, 10u, 13u, 14u, 16u, 23u, 0xFFFFFFFFu})
        EXPECT_EQ(run({t, 1, 1}), 14u) << t;
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x77u);
    EXPECT_EQ(wlan_vdev_config_test(0, nullptr, 0), 14u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(run({0, 1, 1}, 1), 14u) << "vdev 1 is free";
    EXPECT_EQ(run({0, 1, 1}, 40), 14u);
    EXPECT_EQ(logs_since(seq, "wlan_vdev_config_test: vdev is NULL").size(), 2u);
    EXPECT_EQ(vdev(0)->no_null_to_ap_bitmap, 0x77u);
}

}  // namespace
