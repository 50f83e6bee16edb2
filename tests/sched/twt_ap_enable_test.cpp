/*
 * The enable request as the WLAN layer posts it: 88 bytes, {kind 0, a
 * reserved word, the WAL pdev, the host's enable command after its TLV
 * header}.  The command is the host peer's own encoding; the MAC's
 * scheduling parameter block, its mode and its slot plan come from it.
 * The disable request is 20 bytes: {kind 1, reserved, pdev, reason,
 * the command's flags}.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wmi_host_twt.h"
#include "tests/support/twt_ap_rig.h"

namespace {

using namespace twt_rig;

class TwtApEnable : public Rig {
protected:
    twt_ap_pdev *tpd = nullptr;

    /* The request's bytes for the host's command, as the WLAN layer lays
     * them: the command's words from byte 12 on. */
    std::vector<uint8_t> request(const host::wmi_twt_enable &e)
    {
        const std::vector<uint8_t> tlv = host::wmi_twt_enable_tlvs(e);
        std::vector<uint8_t> r(12, 0);
        const uint32_t pd = (uint32_t)(uintptr_t)&pdev;
        memcpy(r.data() + 8, &pd, 4);
        r.insert(r.end(), tlv.begin() + 4, tlv.end());
        return r;
    }
    void send(const std::vector<uint8_t> &r)
    {
        twt_ap_event e{};
        memcpy(&e, r.data(), r.size());
        run([&] { twt_ap_pause_event(nullptr, &e, (uint32_t)r.size()); });
        run([&] { tpd = twt_ap_pdev_of(&pdev); });
    }
    void vdev_up()
    {
        post(TWT_AP_EVT_VDEV_CREATE, &pdev, &vdev, 0, 0);
        post(TWT_AP_EVT_VDEV_UP, &pdev, &vdev, 100);
        post(TWT_AP_EVT_VDEV_BEACONING, &pdev, &vdev, 0, 0);
    }
    static host::wmi_twt_enable distinct()
    {
        host::wmi_twt_enable e;
        e.pdev_id = 1;
        e.cong_ms = 0x0309; /* a low byte that is no slot duration of this command */
        e.mbss = 7;
        e.slot_tu = 20;
        e.cong_setup = 41;
        e.cong_teardown = 42;
        e.cong_critical = 43;
        e.intf_teardown = 44;
        e.intf_setup = 45;
        e.min_sta_setup = 46;
        e.min_sta_teardown = 47;
        e.bcast_slots = 48;
        e.min_twt_slots = 49;
        e.max_twt_sta = 50;
        e.mode_check_ms = 1001;
        e.add_slot_ms = 1002;
        e.remove_slot_ms = 1003;
        e.flags = 0x80;
        return e;
    }
    std::vector<uint32_t> block() const
    {
        const twt_ap_sched_params &p = tpd->sched;
        return {p.slot_dur_tu,
                p.cong_setup_pct,
                p.cong_teardown_pct,
                p.cong_critical_pct,
                p.intf_teardown_pct,
                p.intf_setup_pct,
                p.min_sta_setup,
                p.min_sta_teardown,
                p.bcast_slots,
                p.min_twt_slots,
                p.max_twt_sta,
                p.mode_check_ms,
                p.add_slot_ms,
                p.remove_slot_ms};
    }
};

TEST_F(TwtApEnable, TheHostsCommandSetsEveryParameterTheModeAndThePlan)
{
    const std::vector<uint8_t> r = request(distinct());
    ASSERT_EQ(r.size(), 88u);
    send(r);
    ASSERT_NE(tpd, nullptr);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_ENABLED);
    EXPECT_EQ(block(), (std::vector<uint32_t>{20, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 1001, 1002, 1003}));
    EXPECT_EQ(tpd->en_mode, 0x80u);
    EXPECT_NE(tpd->ctrl_flags & TWT_AP_CF_BTWT_NO_AUTO_TD, 0u);
    ASSERT_FALSE(g_msgs.empty());
    EXPECT_EQ(g_msgs.back().kind(), (uint32_t)TWT_AP_MSG_ENABLE);
    /* The beacon interval of 100 TU in slots of the host's 20 TU. */
    vdev_up();
    EXPECT_EQ(tpd->slot_count, 5u);
}

TEST_F(TwtApEnable, LaterEnablesKeepOrReplaceTheBlock)
{
    struct row {
        const char *name;
        uint32_t slot, cong_setup, mode_check, flags;
        std::vector<uint32_t> want; /* slot, cong setup, mode check after the second enable */
        bool no_auto_td;
    };
    const row rows[] = {
        {"no slot duration keeps the block", 0, 61, 2001, 0, {20, 41, 1001}, false},
        {"a slot duration replaces it", 25, 61, 2001, 0x80, {25, 61, 2001}, true},
        {"words beyond a field hold at its largest value", 300, 0x1FF, 70000, 0, {255, 255, 65535}, false},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        send(request(distinct()));
        host::wmi_twt_enable e = distinct();
        e.slot_tu = c.slot;
        e.cong_setup = c.cong_setup;
        e.mode_check_ms = c.mode_check;
        e.flags = c.flags;
        send(request(e));
        const std::vector<uint32_t> b = block();
        EXPECT_EQ((std::vector<uint32_t>{b[0], b[1], b[11]}), c.want);
        EXPECT_EQ((tpd->ctrl_flags & TWT_AP_CF_BTWT_NO_AUTO_TD) != 0, c.no_auto_td);
        EXPECT_EQ(tpd->en_mode, c.flags);
    }
}

/* The first enable without a slot duration leaves the block empty; the
 * first AP vdev up makes the slots 10 TU. */
TEST_F(TwtApEnable, WithoutASlotDurationTheVdevUpTakesTenTu)
{
    host::wmi_twt_enable e = distinct();
    e.slot_tu = 0;
    send(request(e));
    EXPECT_EQ(block(), std::vector<uint32_t>(14, 0));
    vdev_up();
    EXPECT_EQ(tpd->sched.slot_dur_tu, 10u);
    EXPECT_EQ(tpd->slot_count, 10u);
}

TEST_F(TwtApEnable, ARequestShorterThanTheCommandIsIgnored)
{
    std::vector<uint8_t> r = request(distinct());
    r.resize(r.size() - 4); /* without the flag word */
    send(r);
    EXPECT_EQ(tpd->en_state, (uint32_t)TWT_AP_EN_DISABLED);
    EXPECT_EQ(tpd->sched.slot_dur_tu, 0u);
    EXPECT_TRUE(g_msgs.empty());
}

TEST_F(TwtApEnable, TheDisableRequestCarriesItsReasonAfterThePdev)
{
    struct row {
        const char *name;
        uint32_t len, reason;
        uint32_t state, status;
    };
    const row rows[] = {
        {"reason 3", 20, 3, TWT_AP_EN_DISABLED, 12},
        {"reason 4", 20, 4, TWT_AP_EN_DISABLED, 13},
        {"without the flags word", 16, 3, TWT_AP_EN_ENABLED, 0},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        send(request(distinct()));
        const uint32_t pd = (uint32_t)(uintptr_t)&pdev;
        const uint32_t w[5] = {TWT_AP_EVT_DISABLE, 0, pd, c.reason, 0x40};
        std::vector<uint8_t> r(20);
        memcpy(r.data(), w, sizeof(w));
        r.resize(c.len);
        send(r);
        EXPECT_EQ(tpd->en_state, c.state);
        EXPECT_EQ(tpd->disable_status, c.status);
    }
}

}  // namespace
