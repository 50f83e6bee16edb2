// The temperature recalibration: the hysteresis of the board's band
// against the temperature of the last calibration, an invalid reading, the
// periodic timer of the home channel, its expiry pausing transmission
// around the WAL's calibration reset, and the test at reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "phy/dbg/phyrf_debug_cal.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_init.h"
#include "tests/support/log_records.h"
#include "tests/support/timer_thread.h"
#include "tests/support/trx_temp.h"

namespace {

/* What the WAL was asked, in order. */
std::vector<std::string> &asked()
{
    static std::vector<std::string> a;
    return a;
}
int g_pdev;
void *pdev_of(uint32_t phy) { return phy == 0 ? &g_pdev : nullptr; }
void pause_tx(void *) { asked().push_back("pause"); }
void resume_tx(void *) { asked().push_back("resume"); }
uint32_t reset(void *, uint32_t type, uint32_t flags, uint32_t reason)
{
    asked().push_back("reset " + std::to_string(type) + " " + std::to_string(flags) + " " + std::to_string(reason));
    return 0;
}
const phyrf_cal_temp_ops k_ops = {pdev_of, pause_tx, resume_tx, reset};

class CalTemp : public ::testing::Test {
protected:
    void SetUp() override
    {
        /* The timer thread's registration takes its record from the soc
         * arena. */
        alignas(64) static uint8_t arena[16384];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        clock_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        rs_ = *phyrf_reset_struct_get();
        dbg_ = *phyrf_reset_GetDebugConfig();
        chan_ = phyrf_cs_state_get()->cur_chan;
        held_ = phyrf_cal_temp_ops_register(&k_ops);
        cached_ = phyrf_cal_cachedTemperature;
        fw_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        asked().clear();
        img_ = host::bdf_default_image();
        const size_t sec = host::bdf_band_offset(1, host::bdf_band::b2g);
        img_[sec + PHYRF_BDF_CAL_ENABLE_2G] = 1;
        img_[sec + PHYRF_BDF_HYSTERESIS_2G] = 5;
        phyrf_bdf_view_override(img_.data(), (uint32_t)img_.size());
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        rs->curTxMask = rs->curRxMask = 3;
        rs->homeTimerArmed = 0;
        on(PHYRF_RESET_F_HOME);
    }
    void TearDown() override
    {
        if (phyrf_reset_struct_get()->homeTimerArmed)
            tt_.run([] { (void)cmnos_timer_disarm(&phyrf_reset_struct_get()->homeTimer); });
        *phyrf_reset_struct_get() = rs_;
        *phyrf_reset_GetDebugConfig() = dbg_;
        phyrf_cs_state_get()->cur_chan = chan_;
        (void)phyrf_cal_temp_ops_register(held_);
        phyrf_cal_cachedTemperature = cached_;
        phyrf_cal_tempCheck = 0;
        platform_set_fw_mode(fw_);
        phyrf_bdf_view_override(nullptr, 0);
        temp(0);
        kora_sim::set_virtual_clock(clock_);
    }
    static void on(uint32_t flags)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = 2437;
        c.phy_mode = 3;
        c.flags = flags;
    }
    /* The transceiver's temperature; 255: no reading. */
    static void temp(uint32_t t)
    {
        if (t == 255)
            trx_temp::none();
        else
            trx_temp::reading((int32_t)(int16_t)t);
    }
    static phyrf_phy_ctx *phy() { return phyrf_GetPhyCtx(0); }
    phyrf_reset_struct rs_;
    phyrf_debug_config dbg_;
    wal_channel chan_;
    const phyrf_cal_temp_ops *held_ = nullptr;
    uint8_t cached_ = 0;
    uint8_t fw_ = 0;
    std::vector<uint8_t> img_;
    bool clock_ = false;
    timer_thread_support::timer_thread tt_{16};
    trx_temp::scope temp_scope_{0};
};

TEST_F(CalTemp, ARecalibrationIsDueOnceTheTemperatureMovedByTheBandsHysteresis)
{
    temp(40);
    phyrf_cal_CacheTemperature(phy());
    EXPECT_EQ(phyrf_cal_cachedTemperature, 40u);
    const struct {
        uint32_t t, due;
    } cases[] = {{40, 0}, {44, 0}, {45, 1}, {36, 0}, {35, 1}, {255, 0}};
    for (const auto &c : cases) {
        temp(c.t);
        EXPECT_EQ(phyrf_caldb_NeedTempRecal(phy()), c.due) << c.t;
    }
    /* An invalid reading is not kept. */
    temp(255);
    phyrf_cal_CacheTemperature(phy());
    EXPECT_EQ(phyrf_cal_cachedTemperature, 40u);
}

TEST_F(CalTemp, WithoutADatabaseAValidReadingIsCachedInTheResetStateAndSaysSo)
{
    const char *cached = " masterCalDbExist = 0x0, Caching temperature to reset struct";
    const struct {
        uint32_t t, logs, kept;
    } cases[] = {{41, 1, 41}, {255, 0, 41}, {47, 1, 47}};
    for (const auto &c : cases) {
        temp(c.t);
        const uint32_t mark = log_records::mark();
        phyrf_cal_CacheTemperature(phy());
        EXPECT_EQ(log_records::of(mark, cached).size(), c.logs) << c.t;
        EXPECT_EQ(phyrf_cal_cachedTemperature, c.kept) << c.t;
    }
}

TEST_F(CalTemp, ThePhyDebugCommandsOverrideReplacesTheBandsHysteresisWhileItIsOn)
{
    temp(40);
    phyrf_cal_CacheTemperature(phy());
    const uint32_t on[] = {95, 0, 3, 1, 20};
    const uint32_t off[] = {95, 0, 3, 0, 20};
    /* The board's 5 degrees, the override's 20, the board's again. */
    const struct {
        const uint32_t *cmd;
        uint32_t thr;
        uint32_t t, due;
    } cases[] = {
        {nullptr, 5, 45, 1},
        {on, 20, 45, 0},
        {on, 20, 59, 0},
        {on, 20, 60, 1},
        {on, 20, 20, 1},
        {off, 5, 45, 1},
    };
    for (const auto &c : cases) {
        if (c.cmd != nullptr)
            phyrf_debug_CmdTempRecal(5, c.cmd);
        temp(c.t);
        EXPECT_EQ(phyrf_bdf_GetHysteresis(phy()), c.thr) << c.t;
        EXPECT_EQ(phyrf_caldb_NeedTempRecal(phy()), c.due) << c.t;
    }
}

TEST_F(CalTemp, TheHomeChannelsTimerPausesTransmissionAroundTheCalibrationReset)
{
    temp(40);
    phyrf_cal_CacheTemperature(phy());
    tt_.run([] { phyrf_cal_StartTempRecalTimer(phy()); });
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    EXPECT_EQ(rs->homeTimerArmed, 1u);
    EXPECT_TRUE(cmnos_timer_is_armed(&rs->homeTimer));

    /* Each 30 s the timer looks: within the hysteresis nothing, beyond it
     * the pause, the calibration reset and the resume. */
    temp(43);
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US);
    EXPECT_TRUE(asked().empty());
    temp(48);
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US / 2);
    EXPECT_TRUE(asked().empty()) << "not before its period";
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US / 2);
    EXPECT_EQ(asked(), (std::vector<std::string>{"pause", "reset 2 8 86", "resume"}));
    asked().clear();
    temp(255);
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US);
    EXPECT_TRUE(asked().empty()) << "an invalid reading recalibrates nothing";

    /* Off the home channel: logged, nothing asked. */
    temp(48);
    on(0);
    const uint32_t mark = log_records::mark();
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US);
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(log_records::of(mark, "Periodic TempRCal Timer not enabled for non-home channel, CurChan %d"),
              (std::vector<std::vector<uint32_t>>{{2437}}));
    /* A board that disables calibration on the band asks nothing. */
    on(PHYRF_RESET_F_HOME);
    img_[host::bdf_band_offset(1, host::bdf_band::b2g) + PHYRF_BDF_CAL_ENABLE_2G] = 0;
    tt_.advance(PHYRF_TEMP_RECAL_PERIOD_US);
    EXPECT_TRUE(asked().empty());
}

TEST_F(CalTemp, TheTimerIsArmedOnlyOnTheHomeChannelOnceAndTheResetTestCountsRecalibrations)
{
    on(0);
    tt_.run([] { phyrf_cal_StartTempRecalTimer(phy()); });
    EXPECT_EQ(phyrf_reset_struct_get()->homeTimerArmed, 0u);
    platform_set_fw_mode(5);
    on(PHYRF_RESET_F_HOME);
    tt_.run([] { phyrf_cal_StartTempRecalTimer(phy()); });
    EXPECT_EQ(phyrf_reset_struct_get()->homeTimerArmed, 0u);
    platform_set_fw_mode(0);

    temp(40);
    phyrf_cal_CacheTemperature(phy());
    const uint32_t before = phyrf_reset_struct_get()->tempReCalCnt;
    temp(50);
    phyrf_cal_CheckTempRecal(phy());
    phyrf_cal_CheckTempRecal(phy()); /* no second test until a calibration */
    EXPECT_EQ(phyrf_cal_tempCheck, 1u);
    EXPECT_EQ(phyrf_reset_struct_get()->tempReCalCnt, before + 1);
    phyrf_cal_CacheTemperature(phy());
    EXPECT_EQ(phyrf_cal_tempCheck, 0u);
}

}  // namespace
