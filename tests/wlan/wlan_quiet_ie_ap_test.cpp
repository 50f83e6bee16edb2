/*
 * Access-point quiet intervals on the virtual clock: the limits of a
 * schedule, its start time after the next beacon, the interval itself (the
 * MAC halted so that the air carries nothing of it, the vdev paused for
 * module 17, the callback told 2 and 3), a periodic setting that schedules
 * the next interval, a new schedule ending a running one, and the kind-5
 * quiet-start query.  The host's quiet setting is built by the host peer
 * and parsed by the image's WMI parser.  The test thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"

namespace {

using namespace wlan_test;

constexpr uint64_t kBi = 100 * 1024; /* the vdev's beacon interval (µs) */

std::vector<uint32_t> g_told;
void told(wlan_vdev *, uint32_t status) { g_told.push_back(status); }

class QuietAp : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt_;
    wal_vdev wv_{};
    uint32_t mark_ = 0;
    wal_vdev_tx_pause_asked before_{};

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        /* Just past a beacon. */
        virtual_rt0::now_us() = 10 * kBi + 1000;
        wlan_quiet_ie_ap_reset();
        wlan_quiet_ie_ap_clock_set([] { return virtual_rt0::now_us(); });
        wal_event_handler_reset();
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
        wv_.pdev = &wal_;
        wv_.vdev_id = 2;
        vdev_.wal_vdev_ptr = &wv_;
        g_told.clear();
        before_ = *wal_vdev_tx_pause_asked_get();
        mark_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        wlan_quiet_ie_ap_cancel(&vdev_);
        wlan_quiet_ie_ap_reset();
        wlan_quiet_ie_ap_clock_set(nullptr);
        wal_event_handler_reset();
        (void)wal_pdev_tx_halt(&wal_, 0);
        vdev_.wal_vdev_ptr = nullptr;
        rt_.leave();
        MgmtLocalEnv::TearDown();
    }
    uint32_t pauses() const { return wal_vdev_tx_pause_asked_get()->pauses - before_.pauses; }
    uint32_t unpauses() const { return wal_vdev_tx_pause_asked_get()->unpauses - before_.unpauses; }
    void advance(uint64_t us) { rt_.advance(us); }
    const wlan_quiet_ap *q() const { return wlan_quiet_ie_ap_get(&vdev_); }
    /* The host's quiet setting through the WMI parser. */
    static bool host_quiet(uint32_t vdev, uint32_t count, uint32_t dur_ms, uint32_t offset, uint32_t flags)
    {
        return test_support::wmi_parse_and_run(host::WMI_HOST_CMD_QUIET_AP,
                                               host::wmi_quiet_ap_tlvs(vdev, count, dur_ms, offset, flags),
                                               wlan_beacon_tx_offload_wmi_handler);
    }
    /* An action frame of the access point to kAp handed to its MAC. */
    uint32_t send_frame(uint32_t *done)
    {
        bytes f = hdr80211(0xD0, 0, kAp, kOwn, kOwn, 7);
        f.insert(f.end(), {4, 0, 0});
        return wal_tx_air_send(
            &wal_,
            f.data(),
            (uint32_t)f.size(),
            WAL_NON_QOS_TID,
            WAL_RATE_DEFAULT,
            WAL_AIR_NO_VDEV,
            [](void *ctx, uint32_t, uint32_t, int32_t) { ++*static_cast<uint32_t *>(ctx); },
            done);
    }
    size_t on_air_from_us()
    {
        size_t n = 0;
        for (const hw_air::tx_frame &f : air())
            if (f.bytes.size() >= 16 && memcmp(f.bytes.data() + 10, kOwn, 6) == 0)
                n++;
        return n;
    }
};

TEST_F(QuietAp, LimitsOfDurationAndCount)
{
    struct row {
        uint32_t dur, count, ok;
    };
    for (const row &r : {row{30000000u, 1u, 1u}, row{30000001u, 1u, 0u}, row{1000u, 200u, 1u}, row{1000u, 201u, 0u}}) {
        wlan_quiet_ie_ap_cancel(&vdev_);
        uint64_t start = 0;
        const uint32_t m = wlan_log_mem_written();
        EXPECT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, r.dur, r.count, &start, told), r.ok) << r.dur << " " << r.count;
        EXPECT_EQ(q()->state, r.ok ? WLAN_QUIET_AP_WAIT : WLAN_QUIET_AP_IDLE);
        EXPECT_EQ(start != 0, r.ok == 1u);
        EXPECT_EQ(wal_event_quiet_start_us() >= 0, r.ok == 1u);
        const auto l = logs_since(m, "QUIET IE AP: start quiet IE: input duration out of range");
        if (r.dur > 30000000u) {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args, std::vector<uint32_t>{r.dur});
        } else {
            EXPECT_TRUE(l.empty());
        }
    }
    /* A refusal leaves a running schedule as it was; a station is refused. */
    wlan_quiet_ie_ap_cancel(&vdev_);
    g_told.clear();
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 1000, 3, &start, told), 1u);
    EXPECT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 1000, 201, nullptr, told), 0u);
    EXPECT_EQ(q()->start_us, start);
    EXPECT_TRUE(g_told.empty());
    vdev_.ic_opmode = WLAN_IC_OPMODE_STA;
    EXPECT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 1000, 0, nullptr, told), 0u);
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    /* The halt needs a MAC with a port. */
    EXPECT_EQ(wal_pdev_tx_halt(nullptr, 1), 3u);
}

TEST_F(QuietAp, StartFollowsTheNextBeacon)
{
    struct row {
        uint64_t to_tbtt, extra;
    };
    /* 5 ms to the next beacon is too close: one beacon interval later. */
    for (const row &r : {row{5000u, kBi}, row{20000u, 0u}, row{kBi, 0u}}) {
        virtual_rt0::now_us() = 20 * kBi - r.to_tbtt;
        uint64_t start = 0;
        ASSERT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 2000, 2, &start, nullptr), 1u);
        EXPECT_EQ(start, 20 * kBi + 2 * kBi + 10000u + r.extra) << r.to_tbtt;
        EXPECT_EQ(wal_event_quiet_start_us(), (int64_t)(start - virtual_rt0::now_us()));
    }
}

TEST_F(QuietAp, IntervalHaltsTheMacAndPausesTheVdev)
{
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 20000, 1, &start, told), 1u);
    const uint64_t t0 = virtual_rt0::now_us();
    EXPECT_EQ(wal_event_quiet_start_us(), (int64_t)(start - t0));
    advance(start - t0 - 1);
    EXPECT_TRUE(g_told.empty());
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(wal_pdev_quiet_flags_get(&wal_), 0u);
    EXPECT_EQ(wal_event_quiet_start_us(), 1);
    advance(1);
    EXPECT_EQ(g_told, std::vector<uint32_t>{2});
    EXPECT_TRUE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(wal_pdev_quiet_flags_get(&wal_), 1u) << "the interval sets the pdev's quiet bit";
    EXPECT_TRUE(hw_air::halted(0));
    EXPECT_EQ(pauses(), 1u);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_module, 17u);
    EXPECT_EQ(wal_event_quiet_start_us(), -1) << "the query goes at the start";
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_QUIET);

    /* The MAC takes the frame but the air carries nothing of it. */
    const size_t seen = on_air_from_us();
    uint32_t done = 0;
    ASSERT_EQ(send_frame(&done), 0u);
    advance(19999);
    EXPECT_EQ(on_air_from_us(), seen);
    EXPECT_EQ(hw_air::halted_frames(0), 1u);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(unpauses(), 0u);

    advance(1);
    EXPECT_EQ(g_told, (std::vector<uint32_t>{2, 3}));
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(wal_pdev_quiet_flags_get(&wal_), 0u) << "and its end clears it";
    EXPECT_FALSE(hw_air::halted(0));
    EXPECT_EQ(unpauses(), 1u);
    EXPECT_EQ(wal_vdev_tx_pause_asked_get()->last_module, 17u);
    EXPECT_EQ(on_air_from_us(), seen + 1) << "the frame goes out at the end";
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_IDLE) << "without a periodic setting the schedule ends";
    EXPECT_EQ(wal_event_quiet_start_us(), -1);
    advance(10 * kBi);
    EXPECT_EQ(g_told.size(), 2u);
    EXPECT_FALSE(logs_since(mark_, "QUIET IE AP: timer cb-next evt:%d, cac:%d, paused:%d").empty());
}

TEST_F(QuietAp, AMoveToAnotherMacDuringAnIntervalMovesTheHalt)
{
    wal_pdev other{};
    other.mac_id = 1;
    other.hw_cfg = wal_.hw_cfg; /* the same threads own it */
    wal_tx_air_attach(&other);
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 20000, 0, &start, told), 1u);
    wlan_vdev_event moved{};
    moved.code = WLAN_QUIET_AP_EVT_POST_MIGRATE;
    /* Before the interval the move changes nothing. */
    wv_.pdev = &other;
    wlan_quiet_ie_ap_post_migration(&vdev_, &moved, const_cast<wlan_quiet_ap *>(q()));
    EXPECT_FALSE(wal_pdev_tx_halted(&other));
    wv_.pdev = &wal_;
    advance(start - virtual_rt0::now_us());
    ASSERT_TRUE(wal_pdev_tx_halted(&wal_));
    /* Another event is not a move. */
    wv_.pdev = &other;
    wlan_vdev_event other_evt{};
    other_evt.code = WLAN_QUIET_AP_EVT_POST_MIGRATE - 1;
    wlan_quiet_ie_ap_post_migration(&vdev_, &other_evt, const_cast<wlan_quiet_ap *>(q()));
    EXPECT_TRUE(wal_pdev_tx_halted(&wal_));
    wlan_quiet_ie_ap_post_migration(&vdev_, &moved, const_cast<wlan_quiet_ap *>(q()));
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    EXPECT_TRUE(wal_pdev_tx_halted(&other));
    const auto l = logs_since(mark_, "QUIET IE AP: post migration,vdevId:%d, cac:%d, vdevPaused:%d");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{2, 0, 1}));
    /* The end releases the new MAC (the vdev's pause stays with the pdev
     * that took it: the WAL moves it). */
    wv_.pdev = &wal_;
    advance(20000);
    EXPECT_FALSE(wal_pdev_tx_halted(&other));
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(g_told, (std::vector<uint32_t>{2, 3}));
}

TEST_F(QuietAp, NewScheduleEndsARunningInterval)
{
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(&vdev_, 50000, 0, &start, told), 1u);
    advance(start - virtual_rt0::now_us());
    ASSERT_EQ(g_told, std::vector<uint32_t>{2});
    ASSERT_TRUE(wal_pdev_tx_halted(&wal_));
    std::vector<uint32_t> second;
    static std::vector<uint32_t> *s_second;
    s_second = &second;
    uint64_t start2 = 0;
    ASSERT_EQ(
        wlan_quiet_ie_ap_schedule(&vdev_, 1000, 0, &start2, [](wlan_vdev *, uint32_t st) { s_second->push_back(st); }),
        1u);
    EXPECT_EQ(g_told, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(unpauses(), 1u);
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(logs_since(mark_, "QUIET IE AP: cancel current quiet IE config").size(), 1u);
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_WAIT);
    EXPECT_EQ(wal_event_quiet_start_us(), (int64_t)(start2 - virtual_rt0::now_us()));
    /* The old interval's end does not come; the new one runs. */
    advance(start2 - virtual_rt0::now_us() + 1000);
    EXPECT_EQ(g_told.size(), 2u);
    EXPECT_EQ(second, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(pauses(), 2u);
    EXPECT_EQ(unpauses(), 2u);
}

TEST_F(QuietAp, HostSettingRepeatsWhenPeriodic)
{
    /* {count 2, 5 ms, offset 3 ms, start}: periodic. */
    ASSERT_TRUE(host_quiet(2, 2, 5, 3, 0x1));
    ASSERT_EQ(q()->state, WLAN_QUIET_AP_WAIT);
    const uint64_t first = q()->start_us;
    EXPECT_EQ(first, 11 * kBi + 2 * kBi + 3000u);
    advance(first - virtual_rt0::now_us());
    EXPECT_TRUE(wal_pdev_tx_halted(&wal_));
    advance(5000);
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    ASSERT_EQ(q()->state, WLAN_QUIET_AP_WAIT) << "the next interval is scheduled";
    const uint64_t second = q()->start_us;
    EXPECT_GT(second, first);
    EXPECT_EQ(wal_event_quiet_start_us(), (int64_t)(second - virtual_rt0::now_us()));
    advance(second - virtual_rt0::now_us());
    EXPECT_TRUE(wal_pdev_tx_halted(&wal_));
    EXPECT_EQ(pauses(), 2u);
    /* A new setting ends the running interval; flag bit 1 makes the new
     * one a single interval. */
    ASSERT_TRUE(host_quiet(2, 2, 5, 3, 0x3));
    EXPECT_EQ(unpauses(), 2u);
    EXPECT_FALSE(wal_pdev_tx_halted(&wal_));
    advance(q()->start_us - virtual_rt0::now_us() + 5000);
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_IDLE);
    EXPECT_EQ(pauses(), 3u);
    /* The host's count 201 is refused by the schedule; its duration limit
     * is its own. */
    ASSERT_TRUE(host_quiet(2, 201, 5, 3, 0x1));
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_IDLE);
    ASSERT_TRUE(host_quiet(2, 200, 5, 3, 0x1));
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_WAIT);
    ASSERT_TRUE(host_quiet(2, 200, 5, 3, 0x0));
    EXPECT_EQ(q()->state, WLAN_QUIET_AP_IDLE);
    EXPECT_EQ(wal_event_quiet_start_us(), -1);
}

}  // namespace
