// The ANI command through the host: mode 1 switches ANI on, mode 2 starts
// the factory timer (refused while ANI is off), mode 3 stops it, switches
// ANI off and reports the polls the timer counted with their means and
// the level's range, then starts the count afresh; another mode is
// answered 4 and a PHY the image does not have 73.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ftm/ftm_ani.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

phyrf_ani_mac_counters g_mac;
uint32_t read_mac(phyrf_phy_ctx *, phyrf_ani_mac_counters *out)
{
    *out = g_mac;
    return 0;
}

class FtmAni : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        hca_rig::components_lay();
        phyrf_ani_loop_reset();
        g_mac = {};
        phyrf_ani_set_mac_reader(read_mac);
        phyrf_cs_state_get()->cur_chan.mhz = 2437;
        pdev_.mac_active = 1;
        init();
    }
    void TearDown() override
    {
        phyrf_ani_Enable(&phy_, 0);
        phyrf_ani_set_mac_reader(nullptr);
        phyrf_ani_loop_reset();
        hca_rig::components_lay();
        FtmRig::TearDown();
    }
    strings ani(uint32_t mode, uint32_t ms = 100, uint32_t phy = 0)
    {
        clear_events();
        next_evt_ = 0;
        strings out;
        for (const std::string &s : ask(cmd(FTM_CMD_ANI, {parm(668, {mode}), parm(166, {phy}), parm(669, {ms})})))
            if (s.rfind("57:", 0) != 0)
                out.push_back(s);
        return out;
    }
    /* One poll of ms listen time. */
    int32_t poll(uint32_t ms)
    {
        g_mac.cycle += ms * 1000u;
        return phyrf_ani_Poll(&phy_);
    }
};

TEST_F(FtmAni, TheStopReportsTheTimersPollsAndSwitchesAniOff)
{
    EXPECT_EQ(ani(FTM_ANI_MODE_START), strings({"234: 166=0 41=1"})) << "no factory timer while ANI is off";
    EXPECT_EQ(ani(FTM_ANI_MODE_ON), strings({"234: 166=0 41=1"}));
    EXPECT_EQ(phyrf_ani_enabled(&phy_), 1u);
    EXPECT_EQ(ani(FTM_ANI_MODE_START, 200), strings({"234: 166=0 41=2"}));
    EXPECT_EQ(phyrf_ani_loop_get(0)->pollPeriod, 200u);
    /* Three polls that decide (listen time above 90 % of 200 ms) and one
     * that does not. */
    const uint32_t listens[] = {200, 250, 0, 210};
    uint32_t decided = 0, listen = 0;
    int64_t dl = 0;
    int32_t lo = 1000, hi = -1000;
    for (uint32_t l : listens) {
        if (poll(l) < 0)
            continue;
        decided++;
        listen += l;
        const int32_t d = phyrf_ani_loop_get(0)->dlOfdm;
        dl += d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    ASSERT_EQ(decided, 3u);
    const phyrf_ani_ftm_stats s = *phyrf_ani_ftm_stats_get(&phy_);
    const std::string want = "234: 166=0 41=3 670=3 673=" + std::to_string(dl / 3) +
                             " 674=" + std::to_string(listen / 3) + " 675=" + std::to_string(s.ofdm / 3) +
                             " 676=" + std::to_string(s.lsig / 3) + " 677=" + std::to_string(s.cck / 3) +
                             " 671=" + std::to_string(s.rate / 3) + " 672=" + std::to_string(lo) +
                             " 678=" + std::to_string(hi);
    EXPECT_EQ(ani(FTM_ANI_MODE_STOP), strings({want}));
    EXPECT_EQ(phyrf_ani_enabled(&phy_), 0u);
    EXPECT_EQ(phyrf_ani_ftm_stats_get(&phy_)->polls, 0u) << "a report starts the count afresh";
    EXPECT_EQ(phyrf_ani_ftm_stats_get(&phy_)->ftmRunning, 0u);
    /* A second stop has no polls to report. */
    EXPECT_EQ(ani(FTM_ANI_MODE_STOP),
              strings({"234: 166=0 41=1 670=0 673=0 674=0 675=0 676=0 677=0 671=0 672=0 678=0"}));
}

TEST_F(FtmAni, OtherModesAndPhysAreRefused)
{
    struct row {
        uint32_t mode, phy;
        const char *reply;
    };
    const row rows[] = {
        {0, 0, "234: 166=0 41=4"},
        {4, 0, "234: 166=0 41=4"},
        {255, 0, "234: 166=0 41=4"},
        {FTM_ANI_MODE_ON, 1, "13: 52=233 166=1 41=73"},
        {FTM_ANI_MODE_STOP, 2, "13: 52=233 166=2 41=73"},
    };
    for (const row &w : rows) {
        EXPECT_EQ(ani(w.mode, 100, w.phy), strings({w.reply})) << w.mode << " " << w.phy;
        EXPECT_EQ(phyrf_ani_enabled(&phy_), 0u);
    }
}

}  // namespace
