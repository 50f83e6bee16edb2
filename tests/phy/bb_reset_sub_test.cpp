// The baseband reset sub-component through the baseband object: its
// constant answers, the reset input it builds for a channel, the reset
// mutex held across a reset sequence and the CFO average with the
// settings the WLAN layer's debug command gives it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phydev.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "wal/wal_cfo_avg.h"

namespace {

class BbResetSub : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        hca_rig::components_lay();
        hcaBbCfoAvgReset();
    }
    void TearDown() override
    {
        hcaBbCfoAvgReset();
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static uint32_t handle() { return hcaPtrWord(phyrf_GetPhyCtx(0)); }
    static void on_channel(uint16_t mhz, uint16_t cf1, uint32_t flags)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c.mhz = mhz;
        c.band_center_freq1 = cf1;
        c.band_center_freq2 = 0;
        c.flags = flags;
    }
    /* The previous sample lies ms before now. */
    static void age_ms(uint64_t ms) { hcaBbCfoAvgStateGet()->lastMs = cmnos_time_ms() - ms; }
    static uint32_t cfo(int32_t v)
    {
        uint32_t a[2] = {handle(), (uint32_t)v};
        return hcaBbSend(0x54F, a, 2);
    }
};

TEST_F(BbResetSub, FixedIdsAnswerTheirValuesAndUnnamedOnesTheUnknownValue)
{
    const struct {
        uint32_t id;
        uint32_t answer;
    } rows[] = {
        {0x505, 0x78787B7Bu},
        {0x519, 15360u},
        {0x506, HCA_CMD_UNKNOWN},
        {0x526, HCA_CMD_UNKNOWN},
        {0x504, 0u},
        {0x564, 0u},
        {0x52C, 1u},
        {0x541, 1u},
        {0x568, 1u},
        {0x56C, 0u},
        {0x501, HCA_CMD_UNKNOWN},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.id);
        uint32_t a[1] = {handle()};
        EXPECT_EQ(hcaBbSend(r.id, a, 1), r.answer);
    }
}

TEST_F(BbResetSub, TheResetInputOfTheCurrentChannelFillsPhyInputAndLogsIt)
{
    const struct {
        uint16_t mhz, cf1;
        uint32_t flags;
        uint8_t band, dfs;
    } rows[] = {
        {2412, 2412, 0, 1, 0},
        {4800, 4800, 0, 1, 0},
        {5920, 5920, 0x4, 0, 1},
        {5260, 5260, 0x100, 0, 1},
        {5955, 5955, 0, 2, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mhz);
        on_channel(r.mhz, r.cf1, r.flags);
        phyInput *in = phyDevGetGlobalInput();
        in->resetOpt27 = 0;
        in->sscanOpt = 0;
        in->loadIniMask = 0x5A;
        const uint32_t seq = log_records::mark();
        uint32_t a[1] = {handle()};
        EXPECT_NE(hcaBbSend(0x53A, a, 1), 0u);
        EXPECT_EQ(in->bandCode, r.band);
        EXPECT_EQ((uint32_t)in->pri20_freq[0] | (uint32_t)in->pri20_freq[1] << 8, r.mhz);
        EXPECT_EQ(in->optFlags[1], r.dfs) << "the DFS byte follows the channel's radar flags";
        EXPECT_EQ(in->resetOpt27, 1u);
        EXPECT_EQ(in->loadIniMask, 0u);
        EXPECT_EQ(in->sscanOpt, 2u);
        const auto logs = log_records::of(
            seq, "ResetPhyInputCommon: phyId %d bw %d mhz %d freq %d/%d dynPriChan %d txCM 0x%x rxCM 0x%x DFS En");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0][2], r.mhz);
        EXPECT_EQ(logs[0][8], r.dfs);
        EXPECT_EQ(log_records::of(seq,
                                  "ResetPhyInputCommon: conc %d isSBS %d NF %d pwrMask 0x%x loadIniMask 0x%x "
                                  "BDF/Board_ID = 0x%x")
                      .size(),
                  1u);
    }
    /* A word that names no PHY refreshes nothing. */
    phyInput *in = phyDevGetGlobalInput();
    in->bandCode = 9;
    uint32_t bad[1] = {0x1234};
    EXPECT_EQ(hcaBbSend(0x53A, bad, 1), 0u);
    EXPECT_EQ(in->bandCode, 9u);
}

TEST_F(BbResetSub, TheResetMutexIsHeldFromTakeToPostResetSteps)
{
    kora_mutex_t *m = hcaBbResetMutex();
    uint32_t a[3] = {handle(), 0, 0};
    auto other_gets_it = [m]() {
        std::atomic<int> rc{-1};
        std::thread t([&] {
            rc = kora_mutex_try_lock(m);
            if (rc == KORA_EOK)
                kora_mutex_unlock(m);
        });
        t.join();
        return rc.load() == KORA_EOK;
    };
    EXPECT_TRUE(other_gets_it());
    (void)hcaBbSend(0x54B, a, 3);
    EXPECT_FALSE(other_gets_it()) << "a second taker waits while the sequence runs";
    (void)hcaBbSend(0x53C, a, 3);
    EXPECT_TRUE(other_gets_it());
}

TEST_F(BbResetSub, TheCfoAverageWeighsEachSampleByItsAgeAndProgramsThePhy)
{
    hcaBbCfoAvgState *st = hcaBbCfoAvgStateGet();
    age_ms(600);
    st->lastProgMs = st->lastMs;
    EXPECT_EQ(cfo(100), 1u) << "past the programming interval";
    EXPECT_EQ(st->avg64, 64 * 100) << "an old sample replaces the average";
    age_ms(10);
    st->lastProgMs = cmnos_time_ms();
    EXPECT_EQ(cfo(-60), 0u) << "within the programming interval";
    EXPECT_EQ(st->avg64, 6400 + (4 * (64 * -60 - 6400)) / 64) << "a sample 10 ms later weighs 4/64";

    /* The debug command's forms: bounds and weights, then the interval. */
    const uint32_t filter[7] = {0, 5, 10, 20, 32, 48, 60};
    ASSERT_EQ(wal_cfo_avg_config(filter, 7), 0);
    const int32_t before = st->avg64;
    age_ms(8);
    (void)cfo(0);
    EXPECT_EQ(st->avg64, before + (48 * (0 - before)) / 64) << "8 ms falls within the second bound";
    const uint32_t interval[4] = {1, 1000, 16, 1};
    ASSERT_EQ(wal_cfo_avg_config(interval, 4), 0);
    EXPECT_EQ(hcaBbCfoAvgCfgGet()->config, 0x80000000u | 1000u);
    EXPECT_EQ(hcaBbCfoAvgCfgGet()->phyArg, 16u);
    const uint32_t seq = log_records::mark();
    age_ms(500);
    st->lastProgMs = cmnos_time_ms() - 500;
    EXPECT_EQ(cfo(7), 0u) << "1000 ms have not passed";
    EXPECT_EQ(log_records::of(seq,
                              "AVGCFO Print: delta_time %x, cur_cfo %x, old_cfo %x, new_cfo %x, %x, program to "
                              "phy %x")
                  .size(),
              1u);
    const uint32_t short_form[2] = {1, 5};
    EXPECT_NE(wal_cfo_avg_config(short_form, 2), 0) << "a short command changes nothing";
    EXPECT_NE(wal_cfo_avg_config(nullptr, 0), 0);
}

TEST_F(BbResetSub, LargeOffsetsNeitherOverflowNorWrap)
{
    hcaBbCfoAvgState *st = hcaBbCfoAvgStateGet();
    age_ms(1000);
    (void)cfo(INT32_MAX);
    EXPECT_EQ(st->avg64, INT32_MAX);
    age_ms(1000);
    (void)cfo(INT32_MIN);
    EXPECT_EQ(st->avg64, INT32_MIN);
    age_ms(1000);
    (void)cfo(40000000);
    EXPECT_EQ(st->avg64, INT32_MAX) << "64 x 40000000 is past the 32-bit range";
}

}  // namespace

namespace {

/* The reset operations that reach the chip layer's registers. */
class BbResetSubChip : public BbResetSub {
protected:
    void SetUp() override
    {
        BbResetSub::SetUp();
        saved_in_ = *phyDevGetGlobalInput();
        saved_chan_ = phyrf_cs_state_get()->cur_chan;
        phyWr32(phyDevGetGlobalInput()->phyBase, PHY0_BASE);
    }
    void TearDown() override
    {
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        *phyDevGetGlobalInput() = saved_in_;
        BbResetSub::TearDown();
    }
    static uint32_t peek(uint32_t off) { return hw_model::peek(PHY0_BASE + off); }
    phyInput saved_in_{};
    wal_channel saved_chan_{};
};

TEST_F(BbResetSubChip, SpatialReuseAndScanStatusReachTheirRegisters)
{
    hw_model::poke(PHY0_BASE + 0x10C0u, 0x10101u);
    uint32_t sr[4] = {handle(), 1, 0x42, 0x15};
    EXPECT_EQ(hcaBbSend(0x51F, sr, 4), 1u);
    EXPECT_EQ(peek(0x10D8u) & 0x3FFFu, 0x42u | 0x15u << 8);
    EXPECT_EQ(peek(0x10C0u), 0x1010101u) << "the switch in bit 24, the other bits kept";
    uint32_t other[4] = {handle(), 0, 0x11, 0x22};
    EXPECT_EQ(hcaBbSend(0x522, other, 4), 1u);
    EXPECT_EQ(peek(0x10D8u) & 0x3FFFu, 0x42u | 0x15u << 8) << "mode 2 leaves the block";

    uint32_t h[1] = {handle()};
    EXPECT_EQ(hcaBbSend(0x546, h, 1), 0u);
    hw_model::poke(PHY0_BASE + 0x12A0u, 1);
    EXPECT_EQ(hcaBbSend(0x546, h, 1), 1u) << "the scan status byte";

    uint32_t stranger[4] = {0x1234, 1, 0x7F, 0x3F};
    EXPECT_EQ(hcaBbSend(0x51F, stranger, 4), 0u);
    EXPECT_EQ(peek(0x10D8u) & 0x3FFFu, 0x42u | 0x15u << 8) << "no PHY, nothing written";
}

TEST_F(BbResetSubChip, RefreshingTheChannelTakesItsChainMasksAndKeepsTheCrossbar)
{
    phyrf_cs_state_get()->cur_chan.mhz = 2437;
    phyrf_cs_state_get()->cur_chan.band_center_freq1 = 2437;
    phyDevGetGlobalInput()->rxChMask = 0;
    hw_model::write_log_clear();
    uint32_t h[1] = {handle()};
    EXPECT_EQ(hcaBbSend(0x503, h, 1), 1u);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &tx, &rx);
    EXPECT_EQ(phyDevGetGlobalInput()->rxChMask, (uint8_t)rx);
    EXPECT_EQ(phyDevGetGlobalInput()->txChMask, (uint8_t)tx);
    EXPECT_TRUE(hw_write_log::writes_to(PHY0_BASE + 0x290210u).empty()) << "the reset's crossbar stays";
}

}  // namespace

namespace {

TEST_F(BbResetSubChip, PostResetStepsSaveTheAniDefaultsTheOffSwitchRestores)
{
    phyrf_ani_hw_reset(30);
    hw_model::poke(PHY0_BASE + 0x2003E8u, 0x24232221u); /* OFDM thresholds */
    hw_model::poke(PHY0_BASE + 0x200104u, 0x25u);       /* enable bits 0101, upper 1 */
    const uint32_t ed[6] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44u, 0x55u, 0x66u};
    const uint32_t ed_regs[6] = {0x200158u, 0x200160u, 0x200168u, 0x20015Cu, 0x200164u, 0x20016Cu};
    for (uint32_t i = 0; i < 6; i++)
        hw_model::poke(PHY0_BASE + ed_regs[i], ed[i]);
    uint32_t h[2] = {handle(), 0};
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(hcaBbSend(0x54B, h, 1), 0u);
    EXPECT_EQ(hcaBbSend(0x53C, h, 2), 0u);
    const phyrf_ani_hw *s = phyrf_ani_hw_get(0);
    EXPECT_EQ(s->edA, ed[0]);
    EXPECT_EQ(s->edB, ed[1]);
    EXPECT_EQ(s->edC, ed[2]);
    EXPECT_EQ(s->edAU, 0x44u);
    EXPECT_EQ(s->edCU, 0x66u);
    EXPECT_EQ(
        log_records::of(seq, "ANI_DUMP_PHYID%d SAVE ANI DEFAULTS THR1A_DB=%x THR1B_DB=%x THR1C_DB=%x THR1D_DB=%x\n"),
        (std::vector<std::vector<uint32_t>>{{0, 0x21, 0x22, 0x23, 0x24}}));
    EXPECT_EQ(
        log_records::of(seq, "ANI_DUMP_PHYID%d SAVE ANI DEFAULTS THR1A_EN=%x THR1B_EN=%x THR1C_EN=%x THR1D_EN=%x\n"),
        (std::vector<std::vector<uint32_t>>{{0, 1, 0, 1, 0}}));

    /* The ANI hardware's off switch writes the saved thresholds back. */
    hw_model::poke(PHY0_BASE + 0x10D0u, 0);
    EXPECT_EQ(hcaBbSend(0x10E, h, 1), 1u);
    EXPECT_EQ(peek(0x10D0u), 0x24232221u);
    EXPECT_EQ(peek(0x200104u) & 0xFu, 1u) << "bit 0 of the saved enable bits";
    phyrf_ani_hw_reset(0);
}

}  // namespace
