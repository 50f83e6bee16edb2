// The spectral scan requests and the TPC glue of the PHY/RF layer:
// activation refused while spectral scan is forced off, the reset profile
// with and without laying the state afresh, the OLPC temperature
// compensation timer, and a channel that asks for no power calibration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_tpc.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_spectral.h"
#include "phy/phyrf_steps.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_init.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/timer_thread.h"
#include "types/wal_channel.h"

namespace {

bool logged(uint32_t seq, const char *fmt) { return !log_records::of(seq, fmt).empty(); }

/* The OLPC timer is on its thread's list. */
bool olpc_listed() { return phyrf_tpc_olpc_timer()->next != CMNOS_TIMER_NOT_LISTED; }

class SpectralGlue : public ::testing::Test {
protected:
    void SetUp() override { phyrf_spectral_reset_all(); }
    void TearDown() override { phyrf_spectral_reset_all(); }
    phyrf_spectral_rec &rec() { return *phyrf_spectral_rec_get(0); }
    phyrf_phy_ctx phy_{};
};

TEST_F(SpectralGlue, ActivationNeedsAConfigurationAndNoForcedDisable)
{
    const struct {
        const char *what;
        uint32_t force_disabled, config_kind; /* kind 0: none */
        bool active, forced_log;
    } rows[] = {{"forced off", 1, 2, false, true},
                {"configured", 0, 2, true, false},
                {"configured by kind 1", 0, 1, false, false},
                {"not configured", 0, 0, false, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_spectral_reset_all();
        if (r.config_kind != 0)
            phyrf_spectral_RunConfigProfile(&phy_, 5, r.config_kind);
        rec().force_disabled = r.force_disabled;
        const uint32_t calls = phyrf_crash_state_get()->profile_calls;
        const uint32_t seq = log_records::mark();
        phyrf_spectral_Activate(&phy_, 7);
        EXPECT_EQ(rec().active, r.active ? 1 : 0);
        EXPECT_EQ(logged(seq, "SSCAN HDS ADT: Spectral scan is forceDisabled , skipping activation"), r.forced_log);
        EXPECT_EQ(logged(seq, "SSCAN: Activating spectral scan "), r.active);
        EXPECT_EQ(phyrf_crash_state_get()->profile_calls - calls, r.active ? 1u : 0u);
        if (r.active)
            EXPECT_EQ(phyrf_crash_state_get()->last_profile, PHYRF_SPECTRAL_PROFILE_ACTIVATE);
    }
    phyrf_spectral_Deactivate(&phy_, 7);
    EXPECT_EQ(rec().active, 0);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, PHYRF_SPECTRAL_PROFILE_DEACTIVATE);
}

TEST_F(SpectralGlue, TheResetRunsItsProfileAndLaysTheStateAfreshOnlyForBitZero)
{
    const struct {
        uint32_t kind;
        bool cleared;
    } rows[] = {{2, false}, {0, false}, {1, true}, {3, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind);
        phyrf_spectral_reset_all();
        phyrf_spectral_RunConfigProfile(&phy_, 5, 2);
        rec().enabled = 1;
        rec().force_disabled = 1;
        rec().active = 1;
        const uint32_t calls = phyrf_crash_state_get()->profile_calls;
        const uint32_t seq = log_records::mark();
        phyrf_spectral_Reset(&phy_, r.kind, 0x20);
        EXPECT_TRUE(logged(seq, "SSCAN: Resetting spectral scan "));
        EXPECT_EQ(phyrf_crash_state_get()->profile_calls - calls, 1u);
        EXPECT_EQ(phyrf_crash_state_get()->last_profile, PHYRF_SPECTRAL_PROFILE_RESET);
        const uint32_t kept = r.cleared ? 0u : 1u;
        EXPECT_EQ(rec().enabled, kept);
        EXPECT_EQ(rec().force_disabled, kept);
        EXPECT_EQ(rec().active, kept);
        EXPECT_EQ(rec().configured, kept);
    }
}

class TpcGlue : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        /* The transceiver takes a TPC sub-component for the test. */
        trx()->tpc = &tpc_;
        /* The timer arms on the calling thread's list, a thread of the
         * test's own whose registration takes a soc arena of its own. */
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena_, sizeof arena_, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        phyrf_tpc_olpc_forget();
    }
    void TearDown() override
    {
        thread_.run([] { phyrf_tpc_olpc_forget(); });
        trx()->tpc = nullptr;
        platform_set_fw_mode(saved_mode_);
        BoardData::TearDown();
    }
    static void home(bool on) { phyrf_cs_state_get()->cur_chan.flags = on ? 1u << 3 : 0u; }
    phyrf_phy_ctx phy_{};
    uint8_t saved_mode_ = 0;
    alignas(64) static inline uint8_t arena_[0x10000];
    timer_thread_support::timer_thread thread_{3};
    static HcaHwComponentTrx *trx() { return static_cast<HcaHwComponentTrx *>(hcaComponentTable[HCA_COMP_TRX]); }
    HcaHwComponentTrxKeld_Pellor_tpc tpc_;
};

TEST_F(TpcGlue, TheOlpcTimerArmsOnceForARepeatedEnable)
{
    home(true);
    const char *fmt = "OLPC_TEMP_COMP PHYID%d ENABLED=%d";
    const uint32_t seq = log_records::mark();
    thread_.run([&] {
        phyrf_tpc_OlpcTempCompEnable(&phy_, 1);
        phyrf_tpc_OlpcTempCompEnable(&phy_, 1);
    });
    EXPECT_TRUE(olpc_listed());
    EXPECT_EQ(phyrf_tpc_olpc_timer()->period, 0u) << "one-shot";
    EXPECT_EQ(log_records::of(seq, fmt), (std::vector<std::vector<uint32_t>>{{0, 1}}));
    thread_.run([&] { phyrf_tpc_OlpcTempCompEnable(&phy_, 0); });
    EXPECT_FALSE(olpc_listed());
    EXPECT_EQ(log_records::of(seq, fmt).size(), 2u);
}

TEST_F(TpcGlue, TheOlpcTimerStaysOffOutsideAHomeChannelInMissionMode)
{
    const struct {
        const char *what;
        bool home;
        uint8_t mode;
    } rows[] = {{"off the home channel", false, 0}, {"factory test", true, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        home(r.home);
        platform_set_fw_mode(r.mode);
        const uint32_t seq = log_records::mark();
        thread_.run([&] { phyrf_tpc_OlpcTempCompEnable(&phy_, 1); });
        EXPECT_FALSE(olpc_listed());
        EXPECT_FALSE(logged(seq, "OLPC_TEMP_COMP PHYID%d ENABLED=%d"));
    }
}

TEST_F(TpcGlue, AChannelFlaggedWithoutPowerCalibrationProgramsNothing)
{
    use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g).build());
    on_channel(5180);
    const struct {
        uint32_t flags;
        bool programs;
    } rows[] = {{0x400, false}, {0x408, false}, {0x8, true}, {0, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flags);
        wal_channel ch{};
        ch.mhz = ch.band_center_freq1 = 5180;
        ch.flags = r.flags;
        const uint32_t seq = log_records::mark();
        uint16_t gain = 0xABCD;
        phyrf_tpc_SetPowerCalTable(&phy_, &ch, &gain, 1, 1);
        const auto skip = log_records::of(seq, "%s:chan 0x%x  flag:0x%x\n");
        EXPECT_EQ(skip.size(), r.programs ? 0u : 1u);
        EXPECT_EQ(logged(seq, "UpdateCalEnableFlag::returning calFlagOut:%d"), r.programs);
        EXPECT_EQ(gain, r.programs ? 0 : 0xABCD);
        if (r.programs)
            EXPECT_EQ(phyrf_tpc_LastCalEnable(), 3) << "a reset cause programs tables and registers";
    }
}

}  // namespace
