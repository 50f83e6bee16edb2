/*
 * An access point's beacons through the real send path: the template goes
 * in through the image's WMI parser, the alert is
 * wlan_beacon_tx_offload_swba as the beacon core calls it, the beacon
 * goes out through wlan_mgmt_local_send to the WAL's transmit path and
 * the air model, and its completion comes back from the air.  While the
 * air holds the completions, the alerts find the previous beacon still in
 * flight: nothing more goes on the air, the DTIM count moves on, and
 * after five such alerts and more than max(5 x BI, 500) ms the health
 * counter moves (counting on).  Time is kora's virtual clock; the test
 * thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hw/hw_air.h"
#include "kora/kora_sim.h"
#include "tests/support/frame_fields.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;

constexpr uint64_t kBiUs = 100 * 1024;
constexpr uint32_t kDtimPeriod = 3;

class BcnAir : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt_;
    wal_vdev wv_{};
    wlan_bss_info bss_info_{};
    wlan_beacon_ctx core_{};
    bool was_virtual_ = false;

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        wlan_vdev_up_reset();
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_mgmt_buf_bcn_reserve_set(0, 1);
        /* Vdev 2 becomes an access point up on MAC 0 at 5180 MHz, interval
         * 100 TU, DTIM period 3, beaconing in the WAL. */
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
        vdev_.vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        bss_info_.chan_mhz = 5180;
        bss_info_.bcn_intval = 100;
        memcpy(bss_info_.bssid, kOwn, 6);
        vdev_.bss_info = &bss_info_;
        core_.bcn_intval = 100;
        core_.dtim_period = kDtimPeriod;
        vdev_.bcn_core = &core_;
        wv_.vdev_id = 2;
        wv_.pdev = &wal_;
        wv_.vdev_type = WAL_VDEV_TYPE_AP;
        wv_.tsf_id = WAL_VDEV_SLOT_NONE;
        for (uint32_t &b : wv_.bss_id)
            b = WAL_VDEV_SLOT_NONE;
        wv_.flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
        vdev_.wal_vdev_ptr = &wv_;
        (void)wlan_beacon_offload_init(dev_, 4);
    }
    void TearDown() override
    {
        /* The held completions come back, then the context goes. */
        hw_air::hold(false);
        (void)hw_air::release();
        (void)air();
        wlan_bcn_ctxt_free(&vdev_);
        EXPECT_EQ(vdev_.bcn_ctxt, nullptr) << "a beacon stayed in flight";
        wlan_bcn_offload_reset();
        wlan_vdev_up_reset();
        wlan_mgmt_buf_bcn_reserve_set(0, 0);
        vdev_.wal_vdev_ptr = nullptr;
        vdev_.bss_info = nullptr;
        vdev_.bcn_core = nullptr;
        kora_sim::set_virtual_clock(was_virtual_);
        rt_.leave();
        MgmtLocalEnv::TearDown();
    }
    void alert()
    {
        const uint32_t m[WLAN_BCN_MAP_WORDS_MAX] = {1u << 2};
        wlan_beacon_tx_offload_swba(dev_, 0, m, 0);
    }
    static void advance_us(uint64_t us) { kora_sim::advance_ticks(us * KORA_TICKS_PER_SEC / 1000000u); }
    /* The DTIM counts of the beacons the air carried, in order. */
    std::vector<uint32_t> beacon_dtims()
    {
        std::vector<uint32_t> out;
        for (const hw_air::tx_frame &f : air()) {
            if (f.bytes.size() < 36 || f.bytes[0] != 0x80)
                continue;
            const std::map<uint32_t, bytes> e = test_support::frame_elements(f.bytes, 36);
            out.push_back(e.count(5) && e.at(5).size() > 3 ? e.at(5)[2] : 0xFFu); /* id, length, DTIM count */
        }
        return out;
    }
};

TEST_F(BcnAir, CompletionsHeldByTheAirMakeAStuckBeaconThatCountsHealthAndStepsTheDtimCount)
{
    wlan_bcn_offld_switches_get()->health_count = 1;
    const host::wmi_bcn_frame f = host::wmi_bcn_frame_build(host::wmi_bcn_frame_params{});
    host::wmi_bcn_tmpl_params p;
    p.vdev_id = 2;
    p.tim_offset = f.tim_offset;
    p.frame = f.bytes;
    ASSERT_TRUE(test_support::wmi_parse_and_run(
        host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p), wlan_beacon_tx_offload_wmi_handler));
    bcn_ctxt *c = wlan_bcn_ctxt(&vdev_);
    ASSERT_NE(c, nullptr);
    const uint32_t health0 = wlan_bcn_tx_state_get()->health;

    /* Two beacons, each completed by the air before the next alert. */
    alert();
    (void)air();
    advance_us(kBiUs);
    alert();
    std::vector<uint32_t> dtims = beacon_dtims();
    ASSERT_EQ(dtims.size(), 2u);
    EXPECT_EQ(c->bcn_pending_count, 0u);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_BUF_FREE);

    /* The air holds the completions: the third beacon goes on the air and
     * stays in flight. */
    hw_air::hold(true);
    advance_us(kBiUs);
    alert();
    ASSERT_EQ(beacon_dtims().size(), 3u);
    ASSERT_EQ(hw_air::held(), 1u);
    EXPECT_EQ(c->bcn_pending_count, 1u);

    /* Five alerts find it in flight: nothing is built or sent, the DTIM
     * count moves on at each, and the fifth (512 ms after the send, over
     * max(5 x 102 ms, 500 ms)) moves the health counter. */
    for (uint32_t k = 0; k < 5; k++) {
        const uint32_t before = core_.dtim_count;
        advance_us(kBiUs);
        alert();
        EXPECT_EQ(core_.dtim_count, before == 0 ? kDtimPeriod - 1 : before - 1) << k;
        EXPECT_EQ(wlan_bcn_tx_state_get()->health, health0 + (k < 4 ? 0u : 1u)) << k;
    }
    EXPECT_EQ(c->stuck_cnt, 5u);
    EXPECT_EQ(hw_air::held(), 1u);
    dtims = beacon_dtims();
    ASSERT_EQ(dtims.size(), 3u) << "nothing went on the air while the beacon was in flight";

    /* The air lets the completion go: the next alert sends again, its DTIM
     * count where it would be had every alert sent a beacon. */
    hw_air::hold(false);
    ASSERT_EQ(hw_air::release(), 1u);
    (void)air();
    EXPECT_EQ(c->bcn_pending_count, 0u);
    advance_us(kBiUs);
    alert();
    dtims = beacon_dtims();
    ASSERT_EQ(dtims.size(), 4u);
    for (uint32_t i = 1; i < 3; i++)
        EXPECT_EQ(dtims[i], (dtims[i - 1] + kDtimPeriod - 1) % kDtimPeriod) << i;
    EXPECT_EQ(dtims[3], (dtims[2] + 6 * (kDtimPeriod - 1)) % kDtimPeriod) << "six alerts after the third beacon";
    EXPECT_EQ(c->stuck_cnt, 0u);
    EXPECT_EQ(wlan_bcn_tx_state_get()->health, health0 + 1);
}

}  // namespace
