/*
 * The broadcast TID-to-link map of a multi-link access point beacon by
 * beacon: the host's map (command 0x48007 as the host peer builds it,
 * through the MLO manager's command table) is advertised at the next
 * beacon, takes effect at its switch time, counts its expected duration
 * down beacon by beacon and expires; each step reaches the host as event
 * 0x48005 (decoded by the host peer), a map that removes this link holds
 * its beacons and pauses the vdev's queues for module 100 while it is in
 * force.  Beacons come every beacon interval (100 TU) on the BSS's TSF
 * (the MAC's TSF registers of the hardware model).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_mlo.h"
#include "hw/hw_model.h"
#include "tests/support/mlo_ap_links.h"
#include "tests/support/wal_vdev_tx_pause_double.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_connection_pause.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"
#include "wlan/beacon/wlan_bcast_t2lm.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x61};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x61};
constexpr uint64_t kBeaconUs = 100 * 1024;

/* What one beacon did: held (the link's bit), the host's event kinds in
 * order, the queue pauses and resumes of module 100, and whether a map
 * took effect (its TIDs paused or unpaused on this link). */
struct beacon_out {
    uint32_t held = 0;
    std::vector<uint32_t> kinds;
    uint32_t pauses = 0, resumes = 0;
    uint32_t took_effect = 0;
    bool operator==(const beacon_out &o) const
    {
        return held == o.held && kinds == o.kinds && pauses == o.pauses && resumes == o.resumes &&
               took_effect == o.took_effect;
    }
};

std::ostream &operator<<(std::ostream &os, const beacon_out &b)
{
    os << "{held " << b.held << ", kinds";
    for (uint32_t k : b.kinds)
        os << " " << k;
    return os << ", pauses " << b.pauses << ", resumes " << b.resumes << ", took effect " << b.took_effect << "}";
}

class BcastT2lm : public BcnEnv {
protected:
    wlan_vdev *v_ = nullptr;
    mlo_ap_test::ml_ap ml_;
    uint64_t tsf_ = 0;

    void set_tsf() const
    {
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_LO_OFS(0), (uint32_t)tsf_);
        hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_HI_OFS(0), (uint32_t)(tsf_ >> 32));
    }
    void SetUp() override
    {
        BcnEnv::SetUp();
        if (HasFatalFailure())
            return;
        mlo_ap_test::start(dev_);
        wlan_bcast_t2lm_reset();
        wal_vdev_tx_pause_asked_forget();
        v_ = ap(0);
        memcpy(v_->mac_addr, kLink0, 6);
        wp_.whal = &whal_get_soc_ctx()[0];
        wal_vdevs_[0].tsf_id = 0;
        tsf_ = 0x100000000ull;
        set_tsf();
        ml_ = mlo_ap_test::make(v_, kMld, true);
        ASSERT_NE(ml_.own, nullptr);
    }
    void TearDown() override
    {
        v_->mlo_ctx = nullptr;
        wlan_bcast_t2lm_reset();
        mlo_ap_test::forget();
        BcnEnv::TearDown();
    }
    static bool map(uint32_t disabled, const std::vector<host::wmi_mlo_t2lm_elem> &el)
    {
        return test_support::wmi_parse_and_run(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID,
                                               host::wmi_mlo_ap_t2lm_tlvs(0, disabled, el),
                                               resmgr_mlomgr_wmi_cmd_handler);
    }
    /* One beacon of vdev 0 and what it did; the clock then moves on. */
    beacon_out beacon()
    {
        g_sent.clear();
        const wal_vdev_tx_pause_asked before = *wal_vdev_tx_pause_asked_get();
        beacon_out b;
        const uint32_t mark = wlan_log_mem_written();
        b.held = wlan_bcast_t2lm_process_mst(v_) | wlan_get_bcast_tid_to_link_map_exp_dur_exp(v_);
        wlan_t2lm_post_process(v_);
        b.took_effect = (uint32_t)(logs_since(mark, "T2LM_DBG: TIDs unpaused link_id:%d").size() +
                                   logs_since(mark, "T2LM_DBG: TIDs pasused link_id:%d").size());
        for (const auto &e : events(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID)) {
            host::wmi_mlo_ap_t2lm_evt d;
            EXPECT_TRUE(host::wmi_mlo_ap_t2lm_evt_decode(e.payload().data(), e.payload().size(), d));
            EXPECT_EQ(d.vdev_id, 0u);
            b.kinds.push_back(d.status);
        }
        const wal_vdev_tx_pause_asked &after = *wal_vdev_tx_pause_asked_get();
        b.pauses = after.pauses - before.pauses;
        b.resumes = after.unpauses - before.unpauses;
        if (b.pauses + b.resumes != 0)
            EXPECT_EQ(after.last_module, WLAN_T2LM_PAUSE_MODULE);
        tsf_ += kBeaconUs;
        set_tsf();
        return b;
    }
};

host::wmi_mlo_t2lm_elem elem(uint32_t control, uint32_t mst, uint32_t dur, uint16_t links = 0x1)
{
    host::wmi_mlo_t2lm_elem e;
    e.control = control | 0xFFu << 8; /* every TID present */
    e.switch_time = mst;
    e.exp_dur = dur;
    for (uint16_t &m : e.ieee_map)
        m = links;
    return e;
}

TEST_F(BcastT2lm, TheMapIsAdvertisedTakesEffectAndExpiresBeaconByBeacon)
{
    const uint32_t mst = WLAN_T2LM_CTRL_MST, dur = WLAN_T2LM_CTRL_EXP_DUR;
    const beacon_out quiet{};
    const struct {
        const char *what;
        uint32_t disabled;
        std::vector<host::wmi_mlo_t2lm_elem> el;
        std::vector<beacon_out> beacons;
    } cases[] = {
        {"a switch time of 250 TU, this link kept",
         0x2,
         {elem(mst, 250, 0)},
         {{0, {0}, 0, 0}, quiet, {0, {1}, 0, 0, 1}, quiet}},
        {"a switch time that removes this link",
         0x1,
         {elem(mst, 150, 0, 0x2)},
         {{0, {0}, 0, 0}, {1, {1}, 1, 0, 1}, quiet}},
        {"a duration of 250 TU", 0x2, {elem(dur, 0, 250)}, {{0, {0}, 0, 0}, quiet, {0, {2}, 0, 0}, quiet}},
        {"a duration that removes this link holds its beacons until it ends",
         0x1,
         {elem(dur, 0, 300, 0x2)},
         {{1, {0}, 0, 0}, {1, {}, 0, 0}, {0, {2}, 0, 0}, quiet}},
        {"a switch then a duration: counted from the beacon after the switch",
         0x2,
         {elem(mst | dur, 50, 200)},
         {{0, {0, 1}, 0, 0, 1}, quiet, {0, {2}, 0, 0}, quiet}},
        {"the removed link resumes when its map expires",
         0x1,
         {elem(mst | dur, 50, 100, 0x2)},
         {{1, {0, 1}, 1, 0, 1}, {0, {2}, 0, 1}, quiet}},
        {"the next map takes the expired one's place",
         0x2,
         {elem(dur, 0, 200), elem(mst, 300, 0)},
         /* the host stopped asking for events with the first expiry */
         {{0, {0, 0}, 0, 0}, {0, {2}, 0, 0}, quiet, {0, {}, 0, 0, 1}, quiet}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_bcast_t2lm_reset();
        ml_.info->map_present = 0;
        ASSERT_TRUE(map(c.disabled, c.el));
        for (size_t i = 0; i < c.beacons.size(); i++)
            EXPECT_EQ(beacon(), c.beacons[i]) << "beacon " << i;
    }
}

TEST_F(BcastT2lm, AnExpiredMapLeavesTheVdevReadyForTheNext)
{
    ASSERT_TRUE(map(0x2, {elem(WLAN_T2LM_CTRL_EXP_DUR, 0, 200)}));
    EXPECT_EQ(beacon().kinds, std::vector<uint32_t>{0});
    EXPECT_NE(ml_.info->map_present & MLOMGR_T2LM_F_APPLIED, 0u);
    EXPECT_EQ(beacon().kinds, std::vector<uint32_t>{2});
    EXPECT_EQ(ml_.info->map_present & MLOMGR_T2LM_F_APPLIED, 0u);
    EXPECT_EQ(wlan_bcast_t2lm_get(v_)->count, 0u);
    /* After the expiry the host is told no more until a new map. */
    EXPECT_EQ(beacon(), beacon_out{});
    ASSERT_TRUE(map(0x2, {elem(WLAN_T2LM_CTRL_EXP_DUR, 0, 200)}));
    EXPECT_EQ(beacon().kinds, std::vector<uint32_t>{0});
}

TEST_F(BcastT2lm, OnlyAMultiLinkVdevWithAMapDoesAnything)
{
    EXPECT_EQ(beacon(), beacon_out{});
    ASSERT_TRUE(map(0x1, {elem(WLAN_T2LM_CTRL_MST, 0, 0)}));
    ml_.info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
    EXPECT_EQ(beacon(), beacon_out{});
    EXPECT_EQ(wlan_bcast_t2lm_process_mst(nullptr), 0u);
    EXPECT_EQ(wlan_get_bcast_tid_to_link_map_exp_dur_exp(nullptr), 0u);
    wlan_t2lm_post_process(nullptr);
}

}  // namespace
