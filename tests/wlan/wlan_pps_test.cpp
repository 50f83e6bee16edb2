// Packet power save of station vdevs: the host's vdev parameter 0x2E sets
// and clears bits of the vdev's bitmap (bits 2 and 3 bring bits 9 and 10
// with them), the vdev's up and down events reset it, delete unlinks the
// record from the device's list, and the VoWiFi hint marks a running call
// in the station power-save flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/powersave/wlan_powersave_sta_sm.h"
#include "wlan/powersave/wlan_pps.h"
#include "wlan/powersave/wlan_pps_testing.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

using wlan_test::WlanDevTest;

constexpr uint32_t kParam = 0x2E;
constexpr uint32_t kSet = 1u << 31;
const char kSetLog[] = "PPS wmi_set_vdev_pkt_pwr_save: old:0x%x, new:0x%x";

class Pps : public WlanDevTest<4> {
protected:
    void prepare() override { wlan_pps_reset(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        wlan_pps_init(dev_);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < 4; i++)
            if (vdev(i)->pps != nullptr)
                wlan_pps_vdev_delete(vdev(i)->pps);
        wlan_pps_reset();
        WlanDevTest::TearDown();
    }
    wlan_pps_vdev *station(uint32_t id)
    {
        wlan_vdev *v = created(id, WLAN_IC_OPMODE_STA);
        v->pps = nullptr;
        v->swbmiss = nullptr;
        return wlan_pps_vdev_attach(v);
    }
    void notify(uint32_t id, uint32_t code)
    {
        wlan_vdev_event ev{};
        ev.code = code;
        wlan_vdev_event_notify(vdev(id), &ev);
    }
    static std::vector<wlan_pps_vdev *> listed(wlan_pps_vdev *any)
    {
        std::vector<wlan_pps_vdev *> out;
        for (wlan_pps_vdev *r = any->list->head; r != nullptr; r = r->next)
            out.push_back(r);
        return out;
    }
};

TEST_F(Pps, TheParameterSetsAndClearsBitsWithBitsNineAndTenFollowingTwoAndThree)
{
    const struct {
        const char *what;
        uint32_t before;
        uint32_t value;
        uint32_t after;
    } cases[] = {
        {"set bit 2 brings 9 and 10", 0, kSet | 0x4, 0x604},
        {"set bit 3 brings 9 and 10", 0, kSet | 0x8, 0x608},
        {"set bit 0 alone", 0, kSet | 0x1, 0x1},
        {"set keeps the bits already set", 0x80, kSet | 0x1, 0x81},
        {"clear bit 3 clears 3, 9 and 10", 0x60F, 0x8, 0x007},
        {"clear bit 2 clears 2, 9 and 10", 0x60F, 0x4, 0x00B},
        {"clear bit 0 keeps 9 and 10", 0x601, 0x1, 0x600},
        {"bits above 15 of the value are not bits", 0, kSet | 0x10000, 0},
        {"clear of high bitmap bits is out of reach", 0x7FFFFF7F, 0xFFFF, 0x7FFF0000},
    };
    wlan_pps_vdev *r = station(0);
    ASSERT_NE(r, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        r->bitmap = c.before;
        const uint32_t seq = wlan_log_mem_written();
        wlan_vdev_set_param(vdev(0), kParam, c.value);
        EXPECT_EQ(r->bitmap, c.after);
        const auto logs = wlan_test::logs_since(seq, kSetLog);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{c.before, c.after}));
    }
}

TEST_F(Pps, OnlyAStationWithARecordTakesTheParameter)
{
    wlan_vdev *ap = created(1, WLAN_IC_OPMODE_AP);
    ap->pps = nullptr;
    EXPECT_EQ(wlan_pps_vdev_attach(ap), nullptr);
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_set_param(ap, kParam, kSet | 0x4);
    wlan_pps_set(nullptr, 1, 0x4);
    EXPECT_TRUE(wlan_test::logs_since(seq, kSetLog).empty());
}

TEST_F(Pps, UpAndDownResetTheBitmap)
{
    const struct {
        const char *what;
        bool swbmiss;
        uint32_t code;
        uint32_t after;
    } cases[] = {
        {"up with a beacon-miss context", true, WLAN_VDEV_EVT_UP, 0x7FFFFF7F},
        {"up without one: bits 9 and 10 clear too", false, WLAN_VDEV_EVT_UP, 0x7FFFF97F},
        {"down clears", true, WLAN_VDEV_EVT_DOWN, 0},
        {"stop changes nothing", true, WLAN_VDEV_EVT_STOP, 0x12345},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_pps_vdev *r = station(0);
        ASSERT_NE(r, nullptr);
        /* Only the context's presence counts: an unregistered one stands
         * for it. */
        wlan_swbmiss_vdev bmiss{};
        vdev(0)->swbmiss = c.swbmiss ? &bmiss : nullptr;
        r->bitmap = 0x12345;
        notify(0, c.code);
        EXPECT_EQ(r->bitmap, c.after);
        vdev(0)->swbmiss = nullptr;
        wlan_pps_vdev_delete(r);
        EXPECT_EQ(vdev(0)->pps, nullptr);
    }
}

TEST_F(Pps, AnUpEventReachingAnotherKindOfVdevClearsItsRecord)
{
    wlan_pps_vdev *r = station(2);
    ASSERT_NE(r, nullptr);
    r->bitmap = 0xFF;
    vdev(2)->ic_opmode = WLAN_IC_OPMODE_AP;
    notify(2, WLAN_VDEV_EVT_UP);
    EXPECT_EQ(r->bitmap, 0u);
    vdev(2)->ic_opmode = WLAN_IC_OPMODE_STA;
}

TEST_F(Pps, DeleteUnlinksTheRecordAndKeepsTheListTail)
{
    const struct {
        const char *what;
        uint32_t gone;
    } cases[] = {{"head", 0}, {"middle", 1}, {"tail", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_pps_vdev *r[3] = {station(0), station(1), station(2)};
        for (auto *x : r)
            ASSERT_NE(x, nullptr);
        ASSERT_EQ(listed(r[0]), (std::vector<wlan_pps_vdev *>{r[0], r[1], r[2]}));
        wlan_pps_vdev *keep = r[c.gone == 0 ? 1 : 0];
        wlan_pps_vdev_delete(r[c.gone]);
        std::vector<wlan_pps_vdev *> left;
        for (uint32_t i = 0; i < 3; i++)
            if (i != c.gone)
                left.push_back(r[i]);
        EXPECT_EQ(listed(keep), left);
        /* The deleted vdev's events no longer reach a record. */
        keep->bitmap = 0x5;
        notify(c.gone, WLAN_VDEV_EVT_DOWN);
        EXPECT_EQ(keep->bitmap, 0x5u);
        /* A new record joins at the tail. */
        wlan_pps_vdev *n = station(3);
        ASSERT_NE(n, nullptr);
        left.push_back(n);
        EXPECT_EQ(listed(keep), left);
        for (uint32_t i = 0; i < 4; i++)
            if (vdev(i)->pps != nullptr)
                wlan_pps_vdev_delete(vdev(i)->pps);
    }
}

TEST_F(Pps, TheVowifiHintMarksARunningCallOnStations)
{
    const struct {
        const char *what;
        uint8_t opmode;
        uint32_t before;
        uint32_t start;
        uint32_t after;
    } cases[] = {
        {"call starts", WLAN_IC_OPMODE_STA, 0x1, 1, 0x1 | PS_STA_F_VOWIFI},
        {"call ends", WLAN_IC_OPMODE_STA, 0x1 | PS_STA_F_VOWIFI, 0, 0x1},
        {"access point keeps its flags", WLAN_IC_OPMODE_AP, 0x1, 1, 0x1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_ps_sta_handle h{};
        h.flags = c.before;
        wlan_vdev *v = created(1, c.opmode);
        v->ps_sta = &h;
        const wlan_vowifi_hint hint{1, c.start, 20, 3};
        const uint32_t seq = wlan_log_mem_written();
        wlan_vowifi_notify(v, &hint);
        v->ps_sta = nullptr;
        EXPECT_EQ(h.flags, c.after);
        const auto logs = wlan_test::logs_since(seq, "STA PS: VOWiFi: voip_notify");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{1, c.start, 20, 3}));
    }
}

}  // namespace
