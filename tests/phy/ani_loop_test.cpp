// The ANI control loop on the virtual clock: polls of MAC counters and
// PHY error registers step the OFDM level between its bounds with the
// hold-off, levels are kept per channel, and the static, factory-test
// and ETSI controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds_engine.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_init.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hds_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/timer_thread.h"

namespace {

phyrf_ani_mac_counters g_mac;
uint32_t read_mac(phyrf_phy_ctx *, phyrf_ani_mac_counters *out)
{
    *out = g_mac;
    return 0;
}

class AniLoop : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        kora_sim::set_virtual_clock(true);
        hca_rig::components_lay();
        phyrf_ani_loop_reset();
        phyrf_ani_hw_reset(30);
        g_mac = {};
        phyrf_ani_set_mac_reader(read_mac);
        phyrf_ani_Enable(phy(), 1);
        phyrf_cs_state_get()->cur_chan.mhz = 5180;
        chip_.emplace();
        chip_->handler[148] = [this](void *in, void *out) {
            const uint32_t reg = static_cast<const hcaAniHwRec *>(in)->selector;
            *static_cast<uint32_t *>(out) = regs_[reg];
            return 1u;
        };
        chip_->handler[156] = [this](void *in, void *) {
            programmed_.push_back(static_cast<const hcaAniHwRec *>(in)->index);
            return 1u;
        };
    }
    void TearDown() override
    {
        chip_.reset();
        phyrf_ani_set_mac_reader(nullptr);
        phyrf_ani_Enable(phy(), 0);
        phyrf_ani_loop_reset();
        phyrf_ani_hw_reset(0);
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    static phyrf_ani_loop *loop() { return phyrf_ani_loop_get(0); }
    /* One poll of cycleMs listen time with ofdm new OFDM errors. */
    int32_t poll(uint32_t cycleMs, uint32_t ofdm)
    {
        g_mac.cycle += cycleMs * 1000u;
        regs_[0] += ofdm;
        return phyrf_ani_Poll(phy());
    }
    std::optional<chip_rec_rig::recording_chip> chip_;
    std::map<uint32_t, uint32_t> regs_;
    std::vector<int32_t> programmed_;
};

/* OFDM errors in 100 ms that weigh exactly the threshold's rate. */
uint32_t errors_for_rate(int32_t rate) { return (uint32_t)((rate * 10 * 100 + 18) / 19); }

TEST_F(AniLoop, PollsStepTheLevelWithADoublingHoldOff)
{
    const uint32_t noisy = errors_for_rate(loop()->errorThreshold), quiet = 0;
    const struct {
        uint32_t errors;
        int32_t level;
        uint32_t holdoff;
    } polls[] = {
        {noisy, -4, 1}, {noisy, -3, 1}, {quiet, -3, 1}, {quiet, -4, 1}, /* two quiet, hold-off 1 */
        {noisy, -3, 2}, {quiet, -3, 2}, {quiet, -3, 2}, {quiet, -4, 2}, /* doubled */
        {noisy, -3, 4}, {quiet, -3, 4}, {quiet, -3, 4}, {quiet, -3, 4}, {quiet, -3, 4},  {quiet, -4, 4},
        {noisy, -3, 8}, {quiet, -3, 8}, {quiet, -3, 8}, {quiet, -3, 8}, {quiet, -3, 8},  {quiet, -3, 8},
        {quiet, -3, 8}, {quiet, -3, 8}, {quiet, -3, 8}, {quiet, -4, 8}, {noisy, -3, 10},
    };
    int i = 0;
    for (const auto &p : polls) {
        SCOPED_TRACE(i++);
        EXPECT_GE(poll(100, p.errors), 0) << "a decision";
        EXPECT_EQ(loop()->dlOfdm, p.level);
        EXPECT_EQ(loop()->holdoff, p.holdoff);
        EXPECT_EQ(phyrf_ani_GetOfdmLevel(phy()), (uint32_t)p.level);
    }
    EXPECT_EQ(programmed_.empty(), false) << "each step reaches the OFDM programming";
    EXPECT_EQ(poll(100, noisy - 1), loop()->errorThreshold - 1) << "one error fewer is quiet";
}

TEST_F(AniLoop, TheLevelNeverLeavesItsBounds)
{
    for (int i = 0; i < 40; i++) {
        (void)poll(100, 100000);
        EXPECT_LE(loop()->dlOfdm, loop()->dlMax);
    }
    EXPECT_EQ(loop()->dlOfdm, loop()->dlMax);
    const size_t steps = programmed_.size();
    (void)poll(100, 100000);
    EXPECT_EQ(programmed_.size(), steps) << "a step at the bound is not applied";
    for (int i = 0; i < 200; i++) {
        (void)poll(100, 0);
        EXPECT_GE(loop()->dlOfdm, loop()->dlMin);
    }
    EXPECT_EQ(loop()->dlOfdm, loop()->dlMin);
}

TEST_F(AniLoop, BadCountersTakeNoDecision)
{
    const struct {
        const char *what;
        uint32_t cycle_add;
        int32_t err_add;
    } rows[] = {
        {"an all-ones cycle delta counts no time", 0xFFFFFFFFu, 1000},
        {"no listen time", 0, 1000},
        {"an error counter read backwards", 100000, -5},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_ani_loop_reset();
        regs_[0] = 100;
        (void)phyrf_ani_Poll(phy()); /* the first read sets the counters' base */
        const uint32_t before = loop()->errCount[0];
        g_mac.cycle += r.cycle_add;
        regs_[0] += (uint32_t)r.err_add;
        EXPECT_EQ(phyrf_ani_Poll(phy()), -1);
        EXPECT_EQ(loop()->dlOfdm, -5);
        EXPECT_EQ(loop()->errCount[0], r.err_add < 0 ? before : before + (uint32_t)r.err_add)
            << "a backwards read discards the poll's counts";
        if (r.cycle_add != 100000)
            EXPECT_EQ(loop()->listenMs, 0u);
    }
}

TEST_F(AniLoop, ChannelsKeepTheirLevels)
{
    /* A channel revisited soon gets its level back; later the current one. */
    phyrf_ani_RestoreLevel(phy(), 5180);
    loop()->dlOfdm = 7;
    phyrf_ani_SearchAniState(phy(), 5180)->level = 7;
    loop()->dlOfdm = 2;
    phyrf_ani_RestoreLevel(phy(), 5180);
    EXPECT_EQ(loop()->dlOfdm, 7);
    phyrf_ani_chan_state *kept = phyrf_ani_SearchAniState(phy(), 5180);
    kept->level = 9;
    kept->lastMs = (uint32_t)cmnos_time_ms() - 300001u;
    phyrf_ani_RestoreLevel(phy(), 5180);
    EXPECT_EQ(loop()->dlOfdm, 7) << "an old entry gives way to the current level";

    /* Ten channels fill the memory; the 11th and 12th reuse the entries
     * after the last replaced one. */
    phyrf_ani_loop_reset();
    for (uint32_t i = 0; i < PHYRF_ANI_STATES; i++)
        EXPECT_EQ(phyrf_ani_SearchAniState(phy(), 5000 + 20 * i), &loop()->chan[i]);
    EXPECT_EQ(phyrf_ani_SearchAniState(phy(), 6000), &loop()->chan[0]);
    EXPECT_EQ(phyrf_ani_SearchAniState(phy(), 6020), &loop()->chan[1]);
    EXPECT_EQ(phyrf_ani_SearchAniState(phy(), 6000), &loop()->chan[0]) << "a kept channel is found again";
}

TEST_F(AniLoop, StaticFactoryAndEtsiControls)
{
    phyrf_ani_SetStaticLevel(phy(), 6);
    EXPECT_EQ(loop()->mode, PHYRF_ANI_MODE_STATIC);
    EXPECT_EQ(loop()->dlOfdm, 6);
    for (int i = 0; i < 5; i++)
        (void)poll(100, 100000);
    EXPECT_EQ(loop()->dlOfdm, 6) << "a static level does not move";
    phyrf_ani_SetStaticLevel(phy(), PHYRF_ANI_LEVEL_NORMAL);
    EXPECT_EQ(loop()->mode, PHYRF_ANI_MODE_NORMAL);

    const struct {
        uint32_t poll, listen;
    } ftm[] = {{100, 90}, {10000, 9000}, {9103, 8192}, {0, 0}};
    for (const auto &f : ftm) {
        EXPECT_EQ(phyrf_ani_FtmTimer(phy(), f.poll, 1), 2u);
        EXPECT_EQ(loop()->listenPeriod, f.listen) << f.poll;
    }
    EXPECT_EQ(phyrf_ani_FtmTimer(phy(), 100, 0), 3u);
    EXPECT_EQ(loop()->dlOfdm, -5);

    EXPECT_EQ(phyrf_ani_EtsiDlMax(-96), 14);
    EXPECT_EQ(phyrf_ani_EtsiDlMax(-90), 8);
    EXPECT_EQ(phyrf_ani_poll_us(0), 1000u) << "a board period of 0 still polls every millisecond";
    EXPECT_EQ(phyrf_ani_poll_us(100), 100000u);
}

}  // namespace

namespace {

TEST_F(AniLoop, ThePollTimerRunsOnThePhyRfThreadAtOneMillisecondAtLeast)
{
    /* The thread registration takes its record from the soc arena. */
    alignas(64) static uint8_t arena[16384];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_thread_support::timer_thread thread(4);
    thread.run([] { phyrf_ani_Enable(phy(), 1); });
    const uint32_t noisy = errors_for_rate(loop()->errorThreshold);
    const struct {
        uint16_t period_ms;
        uint64_t advance_us;
        bool polls;
    } steps[] = {
        {100, 99000, false}, /* not yet due */
        {100, 1000, true},   /* the first poll, due after 100 ms */
        {100, 100000, true}, /* re-armed with the period */
        {0, 100000, true},   /* the last period still runs out */
        {0, 1000, true},     /* a period of 0 polls every millisecond */
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.advance_us);
        loop()->pollPeriod = s.period_ms;
        g_mac.cycle += 100000;
        regs_[0] += noisy;
        thread.advance(s.advance_us);
        EXPECT_EQ(loop()->prev.cycle == g_mac.cycle, s.polls);
        if (!s.polls)
            g_mac.cycle -= 100000;
    }
    EXPECT_GT(loop()->dlOfdm, -5) << "the noisy polls stepped the level up";
    thread.run([] { phyrf_ani_Enable(phy(), 0); });
    const uint32_t cycle = loop()->prev.cycle;
    g_mac.cycle += 100000;
    thread.advance(200000);
    EXPECT_EQ(loop()->prev.cycle, cycle) << "a disabled loop does not poll";
}

}  // namespace

namespace {

/* The factory timer's statistics: each decided poll while it runs is
 * counted with its listen time, errors, rate and level; undecided polls
 * and polls after the stop are not; a restart begins them afresh. */
TEST_F(AniLoop, TheFactoryTimerCountsItsDecidedPolls)
{
    ASSERT_EQ(phyrf_ani_FtmTimer(phy(), 100, 1), 2u);
    const phyrf_ani_ftm_stats *f = phyrf_ani_ftm_stats_get(phy());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ftmRunning, 1u);
    EXPECT_EQ(f->polls, 0u);
    const uint32_t noisy = errors_for_rate(loop()->errorThreshold);
    struct row {
        uint32_t cycle_ms, ofdm;
    };
    /* A poll of no listen time decides nothing and is not counted; its
     * errors go with the next decided poll. */
    const row rows[] = {{100, noisy}, {100, noisy}, {0, 5}, {120, 0}, {100, 3}};
    uint32_t polls = 0, listen = 0, ofdm = 0, rate = 0, pending = 0;
    int32_t dl_sum = 0, lo = 1000, hi = -1000;
    for (const row &r : rows) {
        const int32_t got = poll(r.cycle_ms, r.ofdm);
        pending += r.ofdm;
        if (got < 0)
            continue;
        polls++;
        listen += r.cycle_ms;
        ofdm += pending;
        pending = 0;
        rate += (uint32_t)got;
        dl_sum += loop()->dlOfdm;
        lo = std::min(lo, loop()->dlOfdm);
        hi = std::max(hi, loop()->dlOfdm);
    }
    ASSERT_EQ(polls, 4u);
    EXPECT_EQ(f->polls, polls);
    EXPECT_EQ(f->listenMs, listen);
    EXPECT_EQ(f->ofdm, ofdm);
    EXPECT_EQ(f->rate, rate);
    EXPECT_EQ(f->dlSum, dl_sum);
    EXPECT_EQ(f->dlMinSeen, lo);
    EXPECT_EQ(f->dlMaxSeen, hi);
    EXPECT_LT(lo, hi) << "the noisy polls moved the level";

    phyrf_ani_ftm_stats_restart(phy());
    EXPECT_EQ(f->polls, 0u);
    EXPECT_EQ(f->listenMs, 0u);
    EXPECT_EQ(f->ftmRunning, 1u);
    ASSERT_GE(poll(100, 0), 0);
    EXPECT_EQ(f->polls, 1u);
    EXPECT_EQ(f->dlMinSeen, loop()->dlOfdm);

    EXPECT_EQ(phyrf_ani_FtmTimer(phy(), 100, 0), 3u);
    EXPECT_EQ(f->ftmRunning, 0u);
    ASSERT_GE(poll(100, 0), 0);
    EXPECT_EQ(f->polls, 1u) << "a poll after the stop is not counted";
    /* Without ANI the factory timer does not run. */
    phyrf_ani_Enable(phy(), 0);
    EXPECT_EQ(phyrf_ani_FtmTimer(phy(), 100, 1), 1u);
    EXPECT_EQ(f->ftmRunning, 0u);
}

/* On a thread with timers the factory timer polls every pollMs until it
 * is stopped. */
TEST_F(AniLoop, TheFactoryTimerPollsOnItsPeriodUntilItStops)
{
    alignas(64) static uint8_t arena[16384];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_thread_support::timer_thread thread(4);
    /* The fixture's enable ran off the thread: no poll timer yet. */
    thread.run([] { (void)phyrf_ani_FtmTimer(phy(), 50, 1); });
    const phyrf_ani_ftm_stats *f = phyrf_ani_ftm_stats_get(phy());
    for (uint32_t k = 1; k <= 3; k++) {
        g_mac.cycle += 50000;
        thread.advance(49000);
        EXPECT_EQ(f->polls, k - 1);
        thread.advance(1000);
        EXPECT_EQ(f->polls, k);
    }
    thread.run([] { (void)phyrf_ani_FtmTimer(phy(), 50, 0); });
    g_mac.cycle += 100000;
    thread.advance(100000);
    EXPECT_EQ(f->polls, 3u);
    EXPECT_EQ(loop()->prev.cycle + 100000, g_mac.cycle) << "the stopped timer does not poll";
}

TEST_F(AniLoop, TheHostsPeriodsAndTheLevelQueryAreTheLoops)
{
    phyrf_ani_set_poll_period(phy(), 50);
    phyrf_ani_set_listen_period(phy(), 40);
    EXPECT_EQ(loop()->pollPeriod, 50u);
    EXPECT_EQ(loop()->listenPeriod, 40u);
    EXPECT_EQ(phyrf_ani_poll_us(loop()->pollPeriod), 50000u);
    const uint32_t noisy = errors_for_rate(loop()->errorThreshold) / 2; /* the rate over 50 ms */
    EXPECT_EQ(poll(30, noisy), -1) << "30 ms is short of the host's listen period";
    EXPECT_GE(poll(20, noisy), 0) << "50 ms is past it";
    EXPECT_EQ(loop()->dlOfdm, -4);
    EXPECT_EQ(phyrf_ani_GetOfdmLevel(phy()), (uint32_t)-4) << "the host reads the loop's level";
    phyrf_ani_SetOfdmLevel(phy(), 3);
    EXPECT_EQ(loop()->dlOfdm, 3);
    phyrf_ani_set_poll_period(phy(), 100);
    phyrf_ani_set_listen_period(phy(), 99);
}

}  // namespace

namespace {

size_t bb_frames(uint32_t id) { return hca_rig::frames(HCA_COMP_BB, id).size(); }

TEST_F(AniLoop, EnablingConfiguresSwitchesTheHardwareAndRestoresTheChannelsLevel)
{
    phyrf_ani_Enable(phy(), 0);
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    phyrf_ani_Enable(phy(), 0);
    EXPECT_EQ(bb_frames(0x10E), 0u) << "no change of state, no switch";
    regs_[0] = 5000; /* errors counted while ANI was off */
    g_mac.cycle += 1000000;
    loop()->dlOfdm = 4;
    phyrf_ani_chan_state *s = phyrf_ani_SearchAniState(phy(), 5180);
    s->level = 2;
    s->lastMs = (uint32_t)cmnos_time_ms();
    phyrf_ani_Enable(phy(), 1);
    EXPECT_EQ(bb_frames(0x10D), 1u) << "the hardware goes on";
    EXPECT_EQ(loop()->dlOfdm, 2) << "the channel's level is back";
    EXPECT_EQ(poll(100, 0), 0) << "the errors and time before the enable are not counted";
    phyrf_ani_Enable(phy(), 1);
    EXPECT_EQ(bb_frames(0x10D), 1u);

    const uint32_t seq = log_records::mark();
    phyrf_ani_ChannelChange(phy(), 0x10000);
    EXPECT_EQ(log_records::of(seq, "ANI_LOG PHY%d ANI_RESET").size(), 1u);
    EXPECT_EQ(log_records::of(seq, "ANI_CHANNEL_CHANGE - resetCause=%x "),
              (std::vector<std::vector<uint32_t>>{{0x10000}}));
    EXPECT_EQ(phyrf_ani_enabled(phy()), 1u) << "a channel change keeps ANI on";
    EXPECT_EQ(bb_frames(0x10D), 1u);

    /* The settings engine's ANI settings 0 to 5 reach the loop once the
     * platform has started. */
    const hds_rig::platform_started started;
    (void)phyrf_hds_Attach();
    auto adt = [](uint32_t id) {
        return reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[id].handler)(phy(), nullptr, 0);
    };
    EXPECT_EQ(adt(2), 1u);
    EXPECT_EQ(bb_frames(0x10E), 1u);
    EXPECT_EQ(adt(1), 1u);
    EXPECT_EQ(bb_frames(0x10D), 2u);
    regs_[0] += 9000;
    EXPECT_EQ(adt(0), 1u);
    EXPECT_EQ(poll(100, 0), 0) << "setting 0 took fresh error bases";
    loop()->dlOfdm = 7;
    EXPECT_EQ(adt(3), 1u);
    EXPECT_EQ(loop()->dlOfdm, s->level) << "setting 3 restores the channel's level";
    phyrf_ani_Enable(phy(), 0);
    EXPECT_EQ(bb_frames(0x10E), 2u);
}

}  // namespace

namespace {

TEST_F(AniLoop, StrongDetectFailuresOfMoreThan100MsRunTheWorkAroundsCheck)
{
    phyrf_ani_hw *hw = phyrf_ani_hw_get(0);
    const uint32_t limit = hw->gainLimit;
    const struct {
        uint32_t failures;
        uint32_t limit_drop; /* below the start after the poll */
    } polls[] = {
        {30, 0},
        {30, 0}, /* 200 ms gathered */
        {0, 1},  /* the check: 60 failures lower the limit */
        {0, 1},
        {0, 1}, /* quiet polls gather */
        {0, 1}, /* a quiet check leaves it */
    };
    int i = 0;
    for (const auto &p : polls) {
        SCOPED_TRACE(i++);
        regs_[39] += p.failures;
        (void)poll(100, 0);
        EXPECT_EQ(hw->gainLimit, limit - p.limit_drop);
    }
    regs_[39] -= 1; /* a counter read backwards adds nothing */
    (void)poll(100, 0);
    EXPECT_EQ(hw->sdFailures, 0u);
}

/* ---- the switch's guards ---------------------------------------------------------------- */

/* The host's setting (pdev parameter 10, phyrf_ani_EnableAni) and, in the
 * factory test's mode, the factory test's ANI command decide whether the
 * settings profiles around a channel change's receive restart may switch
 * ANI on again: profile 0 switches it off for the reset and profile 39 on
 * after it. */
TEST_F(AniLoop, TheHostsAndTheFactoryTestsSettingDecideWhetherAChannelChangeSwitchesAniOnAgain)
{
    const hds_rig::attached engine;
    const hds_rig::platform_started started;
    dev_reset_seen::phy_up up(phy());
    ASSERT_TRUE(up.up());
    enum host { none, off, on };
    const struct {
        const char *what;
        uint8_t fw_mode;
        host set;
        uint32_t on_after;
    } rows[] = {
        {"mission mode, the host never set it", 0, none, 1},
        {"mission mode, the host turned it off", 0, off, 0},
        {"mission mode, the host turned it off and on", 0, on, 1},
        {"factory mode, the factory test never turned it on", 1, none, 0},
        {"factory mode, the factory test turned it on", 1, on, 1},
        {"factory mode, the factory test turned it on and off", 1, off, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        /* As the pdev attach leaves it: on in mission mode, off in the
         * factory test's. */
        platform_set_fw_mode(0);
        phyrf_ani_Enable(phy(), r.fw_mode == 0 ? 1u : 0u);
        phyrf_ani_loop_reset();
        platform_set_fw_mode(r.fw_mode);
        if (r.set == off) {
            phyrf_ani_EnableAni(phy(), 1);
            phyrf_ani_EnableAni(phy(), 0);
        } else if (r.set == on) {
            phyrf_ani_EnableAni(phy(), 0);
            phyrf_ani_EnableAni(phy(), 1);
        }
        const uint32_t before = r.set == none ? (r.fw_mode == 0 ? 1u : 0u) : (r.set == on ? 1u : 0u);
        EXPECT_EQ(phyrf_ani_enabled(phy()), before);
        phyrf_adt_RunProfile(phy(), 0, nullptr, 0);
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        phyrf_adt_RunProfile(phy(), 39, nullptr, 0);
        EXPECT_EQ(phyrf_ani_enabled(phy()), r.on_after);
        EXPECT_EQ(bb_frames(0x10D), (size_t)r.on_after) << "the hardware goes on only with the switch";
        if (r.on_after == 0) {
            (void)poll(100, 0);
            EXPECT_EQ(poll(100, 5000), -1) << "no poll while ANI is off";
            EXPECT_EQ(loop()->dlOfdm, -5);
        }
    }
    platform_set_fw_mode(0);
    phyrf_ani_loop_reset();
}

/* A request for a PHY this image does not have, or for none, leaves PHY
 * 0's switch as it is. */
TEST_F(AniLoop, EachPhyKeepsItsOwnSwitch)
{
    ASSERT_EQ(phyrf_ani_enabled(phy()), 1u);
    phyrf_phy_ctx other{};
    other.phy_id = PHYRF_MAX_PHYS;
    for (phyrf_phy_ctx *p : {&other, static_cast<phyrf_phy_ctx *>(nullptr)}) {
        phyrf_ani_Enable(p, 0);
        phyrf_ani_EnableAni(p, 0);
        phyrf_ani_ChannelChange(p, 0);
        EXPECT_EQ(phyrf_ani_enabled(p), 0u);
        EXPECT_EQ(phyrf_ani_enabled(phy()), 1u) << "PHY 0 keeps ANI on";
    }
    phyrf_ani_Enable(phy(), 0);
    phyrf_ani_Enable(&other, 1);
    EXPECT_EQ(phyrf_ani_enabled(phy()), 0u) << "and off";
}

/* The ANI settings 0 to 3, 6 and 7 and the temperature compensation
 * switches 89 and 90 do nothing, and answer 1, until the platform has
 * started; afterwards they reach the loop. */
TEST_F(AniLoop, TheAniAndTemperatureSettingsWaitForThePlatformsStart)
{
    (void)phyrf_hds_Attach();
    const uint32_t seq0 = log_records::mark();
    auto configures = [seq0] { return log_records::of(seq0, "ANI_API_PHYID%d API: ANI CONFIGURE").size(); };
    auto restores = [seq0] { return log_records::of(seq0, "ANI_DUMP_PHYID%d RESTORE DL").size(); };
    const struct {
        uint32_t id;
        std::function<size_t()> effect;
    } rows[] = {
        {0, configures},
        {1, [] { return bb_frames(0x10D); }},
        {2, [] { return bb_frames(0x10E); }},
        {3, restores},
        {6, [] { return (size_t)phyrf_ani_enabled(phy()); }},
        {7, [] { return (size_t)(1u - phyrf_ani_enabled(phy())); }},
        {89, [] { return (size_t)phyrf_hds_olpcTempComp; }},
        {90, [] { return (size_t)(1u - phyrf_hds_olpcTempComp); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        /* The state each setting would change, away from its effect. */
        if (r.id == 6)
            phyrf_ani_Enable(phy(), 0);
        if (r.id == 7)
            phyrf_ani_Enable(phy(), 1);
        phyrf_hds_olpcTempComp = r.id == 90 ? 1 : 0;
        const auto op = reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[r.id].handler);
        ASSERT_NE(op, nullptr);
        const size_t before = r.effect();
        {
            const hds_rig::platform_started not_yet(0);
            EXPECT_EQ(op(phy(), nullptr, 0), 1u);
            EXPECT_EQ(r.effect(), before) << "nothing before the platform's start";
        }
        {
            const hds_rig::platform_started started;
            EXPECT_EQ(op(phy(), nullptr, 0), 1u);
            EXPECT_EQ(r.effect(), before + 1) << "the setting runs once the platform has started";
        }
    }
    phyrf_hds_olpcTempComp = 0;
}

}  // namespace
