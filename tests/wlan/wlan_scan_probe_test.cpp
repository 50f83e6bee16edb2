/*
 * A scan's probe round on the air: the engine handle of a request of 16
 * SSIDs and 4 BSSIDs on an active channel sends, from the local-frame
 * tests' station vdev, one probe request for each SSID to each BSSID, SSID
 * by SSID, while management buffers last; each reaches the air model with
 * its SSID element and addresses, and a short round arms the local-probe
 * timer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/virtual_rt0.h"
#include "tests/support/wlan_scan_rig.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wlan/scan/wlan_scan_eng.h"

namespace {

using ScanProbeRound = wlan_test::MgmtLocalEnv;
using test_support::probe_round_rig;

TEST_F(ScanProbeRound, EachSsidGoesToEachBssidWhileManagementBuffersLastThenTheLocalProbeTimerIsArmed)
{
    virtual_rt0::Thread rt0; /* the handle's timers */
    ASSERT_TRUE(rt0.enter());
    probe_round_rig pr;
    pr.up(&vdev_);
    const uint32_t total = probe_round_rig::kSsids * probe_round_rig::kBssids;
    const uint32_t bufs = wlan_mgmt_buf_free_count(0);
    ASSERT_GT(bufs, 0u);
    const uint32_t out = bufs < total ? bufs : total;
    EXPECT_EQ(wlan_scan_send_probes(&pr.h, 0), 0u);
    EXPECT_EQ(pr.h.probes_sent, out);
    /* What did not go out is tried again by the local-probe timer. */
    EXPECT_EQ(rt0.next_expiry() != UINT64_MAX, out < total);
    const auto a = air();
    pr.down();
    rt0.leave();
    ASSERT_EQ(a.size(), out);
    for (uint32_t i = 0; i < out; i++) {
        SCOPED_TRACE(i);
        const auto &f = a[i].bytes;
        const wlan_scan_ssid &ss = pr.h.params.ssid[i / probe_round_rig::kBssids];
        uint8_t bssid[6];
        probe_round_rig::bssid_of(i % probe_round_rig::kBssids, bssid);
        ASSERT_GE(f.size(), 26u + ss.len);
        EXPECT_EQ(f[0], 0x40) << "a probe request";
        EXPECT_EQ(a[i].mhz, 5180u);
        EXPECT_EQ(0, memcmp(&f[4], bssid, 6));
        EXPECT_EQ(0, memcmp(&f[10], wlan_test::kOwn, 6));
        EXPECT_EQ(0, memcmp(&f[16], bssid, 6));
        EXPECT_EQ(f[24], 0) << "the SSID element comes first";
        EXPECT_EQ(f[25], ss.len);
        EXPECT_EQ(0, memcmp(&f[26], ss.ssid, ss.len));
    }
}

}  // namespace
