// The calibration handlers as the host drives them over TLV2, against
// the board-data object over an image of the host's builder: the
// noise-floor storage writes the forced noise-floor record (an unknown
// rate code ends its entries), a PHY the radio does not have answers 73,
// the calibration frequencies land in the band's pier list or are
// refused past it, and the regeneration's skip flag reaches the cal DB.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ftm/ftm_cal_test.h"
#include "ftm/ftm_frame.h"
#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_rxnf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_reset.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/ftm_cal_rig.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "types/wal_channel.h"
#include "whal/whal_dev.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;

/* Where the records lie in the 5 GHz section. */
constexpr uint32_t k_fnf_5g = 23014, k_piers_5g = 1594;

// Runs the handlers over an image built anew for each test. The board-data code works directly on
// img_'s storage, so tests see a handler's writes by looking into img_, and must not resize it
// while the view is in place.
class FtmCalHandlers : public ftm_rig::FtmRig {
protected:
    // The base rig comes first and init() last, once the MAC is active and the new image is in
    // view.
    void SetUp() override
    {
        FtmRig::SetUp();
        hca_rig::components_lay();
        phyrf_bdf_rxnf_testing_reset();
        pdev_.mac_active = 1;
        img_ = host::bdf_builder(3).build();
        // The view is given a raw pointer into the vector, not a copy; later checks of img_ rely
        // on that.
        phyrf_bdf_view_override(img_.data(), (uint32_t)img_.size());
        init();
    }
    void TearDown() override
    {
        // Drops the view while img_ is still alive, so that nothing is left pointing at the
        // vector's storage after the fixture goes.
        phyrf_bdf_view_override(nullptr, 0);
        hca_rig::components_lay();
        FtmRig::TearDown();
    }
    // Finds the 5 GHz section from the image's byte 402 at each call, so it follows a rebuilt
    // image.
    uint8_t *band5() { return img_.data() + host::bdf_band_offset(img_[402], host::bdf_band::b5g); }
    std::vector<uint8_t> img_;
};

TEST_F(FtmCalHandlers, TheNoiseFloorStorageWritesTheForcedRecordUpToAnUnknownRate)
{
    // Taken before the request, so that log records left by earlier work are not searched.
    const uint32_t seq = log_records::mark();
    // The entries run in parallel lists: frequencies, rate codes, and two measured values per
    // entry. The third entry has rate code 25, which ends the storing before 5520 is reached, and
    // the command still answers 0.
    const auto r = ask_one(cmd(FTM_CMD_NF_CAL_SAVE,
                               {parm(391, {5500, 5540, 5520}),
                                parm(392, {(uint32_t)-180, (uint32_t)-186, (uint32_t)-170, (uint32_t)-176}),
                                parm(393, {3}),
                                parm(588, {0, 0, 25})}),
                           FTM_RSP_NF_CAL_SAVE);
    ASSERT_EQ(r.count(FTM_P_STATUS), 1u);
    EXPECT_EQ(r.at(FTM_P_STATUS).values[0], 0u);
    const uint8_t *rec = band5() + k_fnf_5g;
    /* Chain 0 only (the measurement's chain mask at start): its reference,
     * the two 20 MHz offsets, and the list of the two frequencies the
     * entries before rate code 25 give. */
    const std::vector<uint8_t> want = {0x42, 0xFF, 0, 0, 0x0A, 0, 0x14, 0};
    // The reference 0xFF42 is -190 as a signed 16-bit number. The offsets are taken from it: 10
    // gives back the -180 measured at 5500 and 20 gives the -170 measured at 5540.
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 8), want);
    // The frequency list starts at byte 112 of the record with two bytes per entry, low byte
    // first. Its third place stays 0, since 5520 was not stored.
    EXPECT_EQ(rec[112] | rec[113] << 8, 5500);
    EXPECT_EQ(rec[114] | rec[115] << 8, 5540);
    EXPECT_EQ(rec[116] | rec[117] << 8, 0);
    // Looks for the log line of the entry that ended the list: rate code 25 in the third argument
    // and no bandwidth in the fifth. The size test comes first so that a shorter record is not
    // indexed past its end.
    bool logged_15 = false;
    for (const auto &args :
         log_records::of(seq, "NF_CAL FTM: nfCalSaveHandler phyId=%d NFfreq=%d iRate=%d nfrate=%d rateBW=%d"))
        logged_15 |= args.size() == 5 && args[2] == 25 && args[4] == FTM_NF_BW_NONE;
    EXPECT_TRUE(logged_15);
}

TEST_F(FtmCalHandlers, AnEntryWhoseMeasuredValuesTheHostDidNotSendIsNotStored)
{
    /* Two entries of one chain take two values each; the host sent two. */
    const auto r = ask_one(
        cmd(FTM_CMD_NF_CAL_SAVE,
            {parm(391, {5500, 5540}), parm(392, {(uint32_t)-180, (uint32_t)-186}), parm(393, {2}), parm(588, {0, 0})}),
        FTM_RSP_NF_CAL_SAVE);
    ASSERT_EQ(r.count(FTM_P_STATUS), 1u);
    // The missing values do not fail the command; the entry is left out and the status is still 0.
    EXPECT_EQ(r.at(FTM_P_STATUS).values[0], 0u);
    const uint8_t *rec = band5() + k_fnf_5g;
    // The first entry uses values 0 and 1 and is stored as usual, with offset 10 from -190. The
    // second would need values 2 and 3, so its offset stays 0.
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 8), (std::vector<uint8_t>{0x42, 0xFF, 0, 0, 0x0A, 0, 0, 0}));
    EXPECT_EQ(rec[112] | rec[113] << 8, 5500);
    EXPECT_EQ(rec[114] | rec[115] << 8, 0) << "no frequency for the entry without values";
}

TEST_F(FtmCalHandlers, TheNoiseFloorStorageIsCommittedAndItsGettersReadItBack)
{
    /* The image's calibration-done word (common section) before. */
    constexpr uint32_t k_cal_done = 393;
    // Put together byte by byte because offset 393 is not aligned for a 32-bit load.
    const uint32_t done_before = img_[k_cal_done] | img_[k_cal_done + 1] << 8 | img_[k_cal_done + 2] << 16 |
                                 (uint32_t)img_[k_cal_done + 3] << 24;
    img_[40000] ^= 0x11; /* a stale checksum the commit refreshes */
    const auto r = ask_one(cmd(FTM_CMD_NF_CAL_SAVE,
                               {parm(391, {5500, 5540}),
                                parm(392, {(uint32_t)-180, (uint32_t)-186, (uint32_t)-170, (uint32_t)-176}),
                                parm(393, {2}),
                                parm(588, {0, 0})}),
                           FTM_RSP_NF_CAL_SAVE);
    ASSERT_EQ(r.count(FTM_P_STATUS), 1u);
    EXPECT_EQ(r.at(FTM_P_STATUS).values[0], 0u);
    // Byte 40000 was changed before the request, so a good checksum here shows that the save also
    // committed the image.
    EXPECT_EQ(phyrf_bdf_ChecksumGood(), 1u);
    const uint32_t done_after = img_[k_cal_done] | img_[k_cal_done + 1] << 8 | img_[k_cal_done + 2] << 16 |
                                (uint32_t)img_[k_cal_done + 3] << 24;
    EXPECT_NE(done_after, done_before) << "the commit records the kind done";
    // Masking with the old word gives the old word back, so the commit added bits and cleared none
    // that were set.
    EXPECT_EQ(done_after & done_before, done_before);
    /* The forced floors of 20 MHz channels at the two frequencies are the
     * measured ones (chain 0, the measurement's chain mask), biased. */
    for (const auto &w : {std::pair<uint16_t, int32_t>{5500, -180}, {5540, -170}}) {
        wal_channel c{};
        // Equal primary and centre frequencies, with the other fields zero, describe the 20 MHz
        // channel that was measured.
        c.mhz = c.band_center_freq1 = w.first;
        // Room for two rows of the short length, the row length passed to the getter.
        uint8_t rows[2 * PHYRF_BDF_FNF_ROW_SHORT] = {};
        phyrf_bdf_GetForcedNfCal4Chan(nullptr, &c, rows, PHYRF_BDF_FNF_ROW_SHORT);
        // The getter returns the floor with 0x400 added, which keeps it positive: -180 becomes 844
        // and -170 becomes 854.
        EXPECT_EQ(rows[0] | rows[1] << 8, (uint32_t)(w.second + 0x400)) << w.first;
    }
}

TEST_F(FtmCalHandlers, ThePhyOptionSetsTheRegulatoryCodeAndTheCtlPowerMode)
{
    uint32_t *word = ftm_phyrf_option_word();
    const struct {
        uint32_t code, option;
        bool bit;
        uint8_t byte;
    } rows[] = {
        {0x3A, 1, true, 2},
        {0x99, 2, true, 0},
        {0x3A, 3, true, 1},
        {0, 4, false, 1}, /* the byte stays, the bit goes */
        {0x3A, 0, false, 1},
    };
    // The rows share one state and depend on their order. Options 1, 2 and 3 set the bit and give
    // the byte 2, 0 and 1; options 4 and 0 clear the bit but leave the byte at the 1 that option 3
    // set.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.option);
        const std::vector<std::string> got = ask(cmd(FTM_CMD_PHY_OPTION, {parm(120, {r.code}), parm(587, {r.option})}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].rfind("39:", 0), 0u) << got[0];
        // The regulatory code is taken in each row, even the 0 sent with option 4.
        EXPECT_EQ(phyrf_regulatory_ctl_state()->domain, r.code);
        EXPECT_EQ((*word & PHYRF_DBG_F_CTL_POWER_MODE) != 0, r.bit);
        EXPECT_EQ(ftm_phy_option_byte(), r.byte);
        // The CTL engine has its own copy of the byte, which must follow the handler's.
        EXPECT_EQ(phyrf_ctl_engine_get()->ftm_power_mode, r.byte);
    }
    // The code set above lives in shared state and would otherwise carry over into later tests.
    phyrf_regulatory_ctl_reset();
}

TEST_F(FtmCalHandlers, TheOnePointCalibrationPointMeasuresWithReceptionStopped)
{
    hca_rig::frame_keeper trx;
    // 0x2C is 44, the value the reply must carry in parameter 109.
    trx.answer = 0x2C;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    wal_rx_suspend_script &rx = *wal_rx_suspend_script_get();
    // The suspend script is shared by the whole program, so its contents are kept here and put
    // back at the end.
    const wal_rx_suspend_script saved = rx;
    /* The pdev's MAC 0 on its register window, with the PHY up behind it,
     * so that its reset runs the PHY's. */
    whal_dev whal{};
    whal.regs = WHAL_PMAC0_REGS;
    whal.phy_ctx = &phy_;
    // Points the pdev at a local object; the last line of the test clears the pointer before that
    // object goes.
    pdev_.whal = &whal;
    const dev_reset_seen::phy_up up(&phy_);
    ASSERT_TRUE(up.up());
    const struct {
        const char *what;
        uint32_t suspended;
        bool reset;
    } rows[] = {{"reception stops", 1, false}, {"reception cannot stop: the hardware is reset", 0, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the call counts and last modules of the row before, then chooses whether a
        // suspend succeeds.
        rx = wal_rx_suspend_script{};
        rx.suspend_result = r.suspended;
        trx.frames.clear();
        const uint32_t seq = dev_reset_seen::mark();
        EXPECT_EQ(ask(cmd(FTM_CMD_OPC_CAL_POINT,
                          {parm(549, {11}), parm(550, {22}), parm(551, {33}), parm(75, {0xFE}), parm(54, {5500})})),
                  std::vector<std::string>{"187: 109=44"});
        /* The channel change stops reception too; the measurement's own
         * stop and resume come last, one of each. */
        EXPECT_GE(rx.suspend_calls, 1u);
        // Each suspend is paired with a resume, also in the row where the suspend reports failure.
        EXPECT_EQ(rx.resume_calls, rx.suspend_calls);
        EXPECT_EQ(rx.last_suspend_module, FTM_OPC_RX_MODULE);
        EXPECT_EQ(rx.last_resume_module, FTM_OPC_RX_MODULE);
        EXPECT_EQ(rx.last_resume_arg, 0u);
        /* The reset's PHY reset line, with the measurement's reason and
         * a cause.  A pdev whose reception cannot stop also fails the
         * channel change's pause, which resets it with the change's own
         * reason first; the measurement's reset is the last. */
        const auto resets = dev_reset_seen::since(seq);
        const auto mine = dev_reset_seen::with_reason(seq, FTM_OPC_RESET_REASON);
        // Asserted because mine[0] is read just below.
        ASSERT_EQ(mine.size(), r.reset ? 1u : 0u);
        if (r.reset) {
            // The measurement's own reset has to be the last one seen, even if the channel change
            // caused another before it.
            EXPECT_EQ(resets.back(), mine[0]);
            EXPECT_NE(mine[0].cause, 0u) << "a reset names its cause";
        } else {
            EXPECT_TRUE(resets.empty()) << "nothing is reset";
        }
        /* The calibration command: PHY index, the three words, parameter
         * 230's default and the power offset sign-extended. */
        const hca_rig::frame_keeper::kept *cal = nullptr;
        // Other frames may surround the calibration command, so it is picked out by its id; if
        // several match, the last is used.
        for (const auto &f : trx.frames) {
            hcaCmdFrame h{};
            memcpy(&h, f.frame.data(), sizeof h);
            if (h.cmdId == 0x10E11u)
                cal = &f;
        }
        ASSERT_NE(cal, nullptr);
        // Six 32-bit words, the size of the array they are copied into.
        ASSERT_EQ(cal->args.size(), 24u);
        uint32_t w[6];
        memcpy(w, cal->args.data(), sizeof w);
        EXPECT_EQ(w[0], 0u);
        EXPECT_EQ(w[1], 11u);
        EXPECT_EQ(w[2], 22u);
        EXPECT_EQ(w[3], 33u);
        // The request leaves parameter 230 out, so this is its default of 28.
        EXPECT_EQ(w[4], 28u);
        // The host sent 0xFE, which as a signed byte is -2; without the sign extension the word
        // would be 254.
        EXPECT_EQ((int32_t)w[5], -2);
    }
    rx = saved;
    /* A PHY the engine does not have: 73, and nothing stopped. */
    rx = wal_rx_suspend_script{};
    // Parameter 109 carries the status 73 here, in the place where a measurement puts its value.
    EXPECT_EQ(ask(cmd(FTM_CMD_OPC_CAL_POINT, {parm(166, {1})})), std::vector<std::string>{"187: 109=73"});
    EXPECT_EQ(rx.suspend_calls, 0u);
    rx = saved;
    // whal ends with this function, while the fixture's pdev_ is still used by TearDown.
    pdev_.whal = nullptr;
}

TEST_F(FtmCalHandlers, APhyTheRadioDoesNotHaveGetsSeventyThreeOrNothing)
{
    const struct {
        uint32_t code, rsp;
    } answering[] = {{FTM_CMD_NF_CAL_SAVE, FTM_RSP_NF_CAL_SAVE}, {FTM_CMD_TPC_PWR_OFFSET, FTM_RSP_TPC_PWR_OFFSET}};
    // These two commands have a status in their reply, so the refusal can be told to the host.
    for (const auto &a : answering) {
        SCOPED_TRACE(a.code);
        const auto r = ask_one(cmd(a.code, {parm(166, {1})}), a.rsp);
        ASSERT_EQ(r.count(FTM_P_STATUS), 1u);
        EXPECT_EQ(r.at(FTM_P_STATUS).values[0], FTM_ST_BAD_PHY);
    }
    // These commands stay silent for an absent PHY, so the host must not wait for a reply.
    for (uint32_t code : {FTM_CMD_NF_CAL, FTM_CMD_SKIP_CALDB_REGEN, FTM_CMD_CALDB_REGEN}) {
        SCOPED_TRACE(code);
        const std::vector<std::string> got = ask(cmd(code, {parm(166, {1})}));
        // The message is only built when the check fails, that is when got has an entry, so got[0]
        // does not read an empty list.
        EXPECT_TRUE(got.empty()) << "no answer: " << got[0];
    }
}

TEST_F(FtmCalHandlers, CalibrationFrequenciesLandInThePierList)
{
    const struct {
        uint32_t index, freq, status;
        bool written;
    } rows[] = {
        {0, 5500, FTM_ST_OK, true},
        {23, 5180, FTM_ST_OK, true},
        {24, 5500, FTM_ST_NOT_ALLOWED, false},
        {255, 5500, FTM_ST_NOT_ALLOWED, false},
    };
    // The list has 24 places, so index 23 is the last one taken and 24 the first refused. An entry
    // takes two bytes: index 23 lies 46 bytes into the list.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        // The answer comes in the general reply 13, not in one of the command's own.
        const auto a = ask_one(cmd(FTM_CMD_TPC_SET_CAL_FREQ, {parm(46, {r.index}), parm(54, {r.freq})}), 13);
        ASSERT_EQ(a.count(FTM_P_STATUS), 1u);
        EXPECT_EQ(a.at(FTM_P_STATUS).values[0], r.status);
        if (r.written)
            EXPECT_EQ(band5()[k_piers_5g + 2 * r.index] | band5()[k_piers_5g + 2 * r.index + 1] << 8, (int)r.freq);
    }
    /* A frequency outside the bands, or none, is logged and answered with
     * nothing, the pier list untouched. */
    const std::vector<uint8_t> piers(band5() + k_piers_5g, band5() + k_piers_5g + 48);
    const struct {
        uint32_t freq;
        const char *log;
    } refused[] = {{3000, "TpcSetCalFreqHandler - Freq Range is not within any bands"},
                   {0, "TpcSetCalFreqHandler - Invalid Frequency"}};
    for (const auto &r : refused) {
        // Marked anew for each row, so that exactly one line of the row's own text is counted.
        const uint32_t at = log_records::mark();
        EXPECT_TRUE(ask(cmd(FTM_CMD_TPC_SET_CAL_FREQ, {parm(46, {0}), parm(54, {r.freq})})).empty()) << r.freq;
        EXPECT_EQ(log_records::of(at, r.log).size(), 1u) << r.freq;
    }
    EXPECT_EQ(std::vector<uint8_t>(band5() + k_piers_5g, band5() + k_piers_5g + 48), piers);
    /* The board data keeps no power offsets: the power-offset list writes
     * its first frequency, then the offset's refusal ends it with 81. */
    const uint32_t seq = log_records::mark();
    // The leading 0 takes no place, so 5300 becomes the first entry of the list; 5200 is not
    // reached because the offset of 5300 is refused first.
    const auto a = ask_one(cmd(FTM_CMD_TPC_PWR_OFFSET, {parm(473, {0, 5300, 5200})}), FTM_RSP_TPC_PWR_OFFSET);
    EXPECT_EQ(a.at(FTM_P_STATUS).values[0], FTM_ST_NOT_ALLOWED);
    // Index 0 held 5500 from the first row above, so this shows that the frequency was written
    // before the refusal.
    EXPECT_EQ(band5()[k_piers_5g] | band5()[k_piers_5g + 1] << 8, 5300);
    // The refusal logged is the offset's and not the channel's.
    EXPECT_EQ(log_records::of(seq, "Power offset Index out of bounds %d").size(), 1u);
}

TEST_F(FtmCalHandlers, ABandsCalibrationChannelListIsWrittenWholeWithEmptyEntries)
{
    constexpr uint32_t k_piers_2g = 664;
    // The 2.4 GHz list lies in its own section, found the same way as the 5 GHz one.
    const uint8_t *b2 = img_.data() + host::bdf_band_offset(img_[402], host::bdf_band::b2g);
    const struct {
        const char *what;
        uint32_t band;
        std::vector<uint32_t> freqs;
        const uint8_t *sec;
        uint32_t at;
        std::vector<uint32_t> want;
    } rows[] = {
        {"2.4 GHz: four entries, a 5 GHz one empty",
         0,
         {2412, 5180, 2437, 0, 2462},
         b2,
         k_piers_2g,
         {2412, 255, 2437, 255, 0}},
        {"5 GHz: eight entries",
         1,
         {5180, 2412, 5200},
         band5(),
         k_piers_5g,
         {5180, 255, 5200, 255, 255, 255, 255, 255, 0}},
    };
    // A want list is one longer than the band's list, and its last 0 shows that nothing is written
    // past the end. At 2.4 GHz the four places take 2412, 255 for the 5 GHz frequency, 2437 and
    // 255 for the 0, while the fifth frequency, 2462, is dropped. At 5 GHz the places the host did
    // not fill also become 255.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const auto a =
            ask_one(cmd(FTM_CMD_TPC_CAL_CHAN, {parm(42, {r.band}), parm(473, r.freqs)}), FTM_RSP_TPC_CAL_CHAN);
        // Entries of the wrong band do not fail the command.
        EXPECT_EQ(a.at(FTM_P_STATUS).values[0], FTM_ST_OK);
        for (size_t k = 0; k < r.want.size(); k++)
            EXPECT_EQ((uint32_t)(r.sec[r.at + 2 * k] | r.sec[r.at + 2 * k + 1] << 8), r.want[k]) << k;
    }
    // This command needs no parameters and answers a status of 0 and a 0 in parameter 555.
    const auto stub = ask_one(cmd(FTM_CMD_OPC_STUB), FTM_RSP_OPC_STUB);
    EXPECT_EQ(stub.at(FTM_P_STATUS).values[0], 0u);
    EXPECT_EQ(stub.at(555).values[0], 0u);
}

TEST_F(FtmCalHandlers, TheSkipFlagReachesTheRegenerationAndTheRegenerationClearsIt)
{
    const auto s = ask_one(cmd(FTM_CMD_SKIP_CALDB_REGEN, {parm(646, {1})}), FTM_RSP_SKIP_CALDB_REGEN);
    EXPECT_EQ(s.at(646).values[0], 1u);
    // The handler's flag must be visible in the cal DB itself, not just echoed to the host.
    EXPECT_EQ(phyrf_caldb_SkipRegen(), 1u);
    const auto r = ask_one(cmd(FTM_CMD_CALDB_REGEN), FTM_RSP_CALDB_REGEN);
    EXPECT_EQ(r.at(647).values[0], 0u);
    // The flag serves one regeneration: the request clears it, so a host that wants to skip again
    // must set it again.
    EXPECT_EQ(phyrf_caldb_SkipRegen(), 0u);
}

TEST_F(FtmCalHandlers, TheRegenerationRunsOnlyWhereTheBoardHasItsCalibrationArea)
{
    // Static, so that the address handed over as a word refers to storage that outlasts the
    // requests.
    static uint8_t area[64];
    const struct {
        const char *what;
        bool has_area;
        uint32_t runs;
    } rows[] = {{"no cold-boot support", false, 0}, {"a calibration area", true, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Sets the run count back to 0, so each row can expect its own number of runs.
        ftm_cal_testing_reset();
        platform_cal_area_set(r.has_area ? hcaPtrWord(area) : 0u, r.has_area ? sizeof area : 0u);
        const uint32_t seq = log_records::mark();
        const auto a = ask_one(cmd(FTM_CMD_CALDB_REGEN), FTM_RSP_CALDB_REGEN);
        // The area is withdrawn before the checks, so a failing check cannot leave it set for
        // another test.
        platform_cal_area_set(0, 0);
        // The answer is 0 whether or not the regeneration ran; the run count and the log line
        // below tell the two apart.
        EXPECT_EQ(a.at(647).values[0], 0u);
        EXPECT_EQ(ftm_cal_state().regenRuns, r.runs);
        EXPECT_EQ(log_records::of(seq, "calDbRegenHandler :: Total Callibration completed in %u uSec").size(), r.runs);
    }
}

TEST_F(FtmCalHandlers, CalibrationBytesAreReadKeptInTwoSlotsOrHandedOnAsOptions)
{
    const struct {
        const char *what;
        uint32_t mode, slot, status;
        int kept_slot; /* -1: the table unchanged */
        uint8_t opt_flag;
        bool opts_set;
    } rows[] = {
        {"keep in slot 0", 1, 0, FTM_ST_OK, 0, 0, false},
        {"keep in slot 1", 1, 1, FTM_ST_OK, 1, 0, false},
        {"slot 2 is past the table", 1, 2, FTM_ST_NOT_ALLOWED, -1, 0, false},
        {"slot 255 is past the table", 1, 255, FTM_ST_NOT_ALLOWED, -1, 0, false},
        {"options with their flag", 2, 0, FTM_ST_OK, -1, 1, true},
        {"options without it", 3, 0, FTM_ST_OK, -1, 0, true},
        {"an unknown mode does nothing", 4, 0, FTM_ST_OK, -1, 0, false},
    };
    const uint8_t in[3] = {7, 8, 9};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Clears the slots and the options of the row before. The last row depends on it,
        // expecting zero options right after two rows that set them.
        ftm_cal_testing_reset();
        const auto a = ask_one(cmd(FTM_CMD_CAL_BYTES,
                                   {parm(52, {r.mode}),
                                    parm(210, {r.slot}),
                                    parm(339, {in[0]}),
                                    parm(340, {in[1]}),
                                    parm(341, {5}),
                                    parm(342, {in[2]})}),
                               FTM_RSP_CAL_BYTES);
        EXPECT_EQ(a.at(FTM_P_STATUS).values[0], r.status);
        // The host's bytes are echoed in each of these modes, even when the slot is refused.
        EXPECT_EQ(a.at(339).values[0], in[0]);
        EXPECT_EQ(a.at(340).values[0], in[1]);
        EXPECT_EQ(a.at(342).values[0], in[2]);
        const ftm_cal_view v = ftm_cal_state();
        for (uint32_t k = 0; k < FTM_CAL_BYTE_SLOTS; k++) {
            // Compared as int so that a kept_slot of -1 matches no slot.
            const bool kept = (int)k == r.kept_slot;
            EXPECT_EQ(std::vector<uint8_t>(v.calBytes[k], v.calBytes[k] + 3),
                      kept ? std::vector<uint8_t>(in, in + 3) : std::vector<uint8_t>(3, 0))
                << k;
        }
        // The options take their first byte from parameter 339 and their second from 341, the 5.
        // Modes 2 and 3 set the same two bytes and differ in the flag, 1 and 0.
        const phyrf_bdf_cal_options o = phyrf_bdf_CalOptions();
        EXPECT_EQ(o.a, r.opts_set ? in[0] : 0);
        EXPECT_EQ(o.b, r.opts_set ? 5 : 0);
        EXPECT_EQ(o.flag, r.opt_flag);
    }
    /* Mode 0 answers the board data's three bytes in place of the host's. */
    const auto rd =
        ask_one(cmd(FTM_CMD_CAL_BYTES, {parm(52, {0}), parm(339, {in[0]}), parm(340, {in[1]}), parm(342, {in[2]})}),
                FTM_RSP_CAL_BYTES);
    EXPECT_EQ(rd.at(FTM_P_STATUS).values[0], FTM_ST_OK);
    // The answer differs from the 7 that was sent, and the next two checks find the same value in
    // the other places, where the host had sent 8 and 9.
    EXPECT_NE(rd.at(339).values[0], in[0]);
    EXPECT_EQ(rd.at(340).values[0], rd.at(339).values[0]);
    EXPECT_EQ(rd.at(342).values[0], rd.at(339).values[0]);
}

/* The target-power request against a recording transceiver: a refused
 * request answers 255 without asking the board data, an accepted one asks
 * it with the class and phy_mode of its packet type. */
class FtmTgtPwr : public ftm_cal_rig::FtmCalRig {};

TEST_F(FtmTgtPwr, ARefusedRequestAnswers255WithoutAskingTheBoard)
{
    // The rows pair a request that is accepted with close ones that are not: packet type 0 fails
    // when moved to 5180 or given an option, and type 51 at 5 GHz refuses rate 8 but takes rate
    // 12.
    const struct {
        const char *what;
        uint32_t pkt, rate, freq, opt;
        bool asked;
    } rows[] = {
        {"legacy at 2.4 GHz", 0, 3, 2412, 0, true},
        {"legacy is 2.4 GHz only", 0, 3, 5180, 0, false},
        {"legacy with an option", 0, 3, 2412, 1, false},
        {"a rate below the type's", 1, 9, 5180, 0, false},
        {"a rate above the type's", 2, 28, 5180, 0, false},
        {"HE at 5 GHz", 8, 25, 5180, 0, true},
        {"a 5/6 GHz only type at 2.4 GHz", 6, 25, 2437, 0, false},
        {"a type without a row", 25, 25, 5180, 0, false},
        {"a type above 53", 54, 3, 2412, 0, false},
        {"the mixed types: rate 8 at 5 GHz", 51, 8, 5180, 0, false},
        {"the mixed types: rate 12 at 5 GHz", 51, 12, 5180, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Starts an empty recording for each row, so that the count of 1 or 0 belongs to that row.
        trx_rec_rig::install();
        const auto a = ask_one(
            cmd(FTM_CMD_GET_TGT_PWR, {parm(44, {r.pkt}), parm(102, {r.rate}), parm(54, {r.freq}), parm(397, {r.opt})}),
            FTM_RSP_GET_TGT_PWR);
        ASSERT_EQ(a.count(157), 1u);
        EXPECT_EQ(a.at(157).values[0], FTM_TGT_PWR_NONE) << "the recording board keeps the output";
        // Both outcomes answer the same value here, because the recording board leaves the output
        // as it was. The number of frames sent is what tells an accepted request from a refused
        // one.
        EXPECT_EQ(sent(PHYRF_BDF_CMD_GET_TARGET_POWER), r.asked ? 1u : 0u);
    }
    ftm_tgt_pwr_req q{};
    // Calls the lookup directly, since the reply does not show the class and phy_mode. Type 8 with
    // rate 25 is the accepted 5 GHz request of the rows above, moved to 2412.
    ASSERT_TRUE(ftm_tgt_pwr_of(8, 25, 2412, 0, &q));
    EXPECT_EQ(q.cls, 6u);
    EXPECT_EQ(q.phyMode, 21u) << "the 2.4 GHz phy_mode";
}

/* The calibration channels with power offsets against a recording
 * transceiver that chooses how the board keeps them and which writes it
 * takes: each written entry carries its band, its place in the band and
 * its value, its offset follows with the offset mode, and the write flag
 * stores each band's counts, 2.4 GHz first. */
class FtmCalChans : public ftm_cal_rig::FtmCalRig {
protected:
    void SetUp() override
    {
        // The base sets up the rig first; the MAC is marked active on top of it.
        FtmCalRig::SetUp();
        pdev_.mac_active = 1;
    }
};

TEST_F(FtmCalChans, PowerOffsetEntriesLandByBandAndAWriteFlagStoresTheirCounts)
{
    using words = hca_rig::words;
    /* The frames' words as the transceiver takes them: {band, position,
     * value (aligned), scheme 0, PHY 0}; {band, position, offset, mode,
     * PHY 0}; {band, count, value or mode, PHY 0}. */
    const auto chan = [](uint32_t band, uint32_t pos, uint32_t v) {
        // The value goes into the upper half of the second word, leaving a byte after the
        // position: position 1 with 5200 is 0x14500001.
        return std::vector<uint32_t>{band, pos | v << 16, 0};
    };
    const auto off = [](uint32_t band, uint32_t pos, uint32_t o, uint32_t mode) {
        // The offset is cut to one byte so that a negative one does not run into the mode: -2 with
        // mode 2 at position 0 gives 0x0002FE00.
        return std::vector<uint32_t>{band, pos | (o & 0xFFu) << 8 | mode << 16};
    };
    const auto cnt = [](uint32_t band, uint32_t n, uint32_t v) { return std::vector<uint32_t>{band, n | v << 8}; };
    // Channel counts and offset counts go out under separate ids; the first carry the value 1 and
    // the second the offset mode.
    constexpr uint32_t k_chan = 0x1165Cu, k_offset = 0x11664u, k_counts = 0x11661u, k_counts_mode = 0x11665u;
    struct row {
        const char *what;
        bool indices;
        uint32_t take_chan, take_offset, write;
        std::vector<uint32_t> freqs, offsets;
        uint32_t status;
        words chans, offs, counts, counts_mode;
    };
    // Frames use band 0 for 5 GHz and 1 for 2.4 GHz. Positions count within a band, so 5200 is
    // place 1 after 5180 although 2437 came between them. Offsets are matched by place in the
    // host's list: the 9s beside the 0 and the 3000 are skipped with them, which leaves 1, 2 and
    // 4. An offset the host did not send goes out as 0. A refusal stores no counts even with the
    // write flag set.
    const row rows[] = {
        {"indices: 2412 is 112, 5500 is 140",
         true,
         1,
         1,
         0,
         {2412, 5500},
         {3, (uint32_t)-2},
         FTM_ST_OK,
         {chan(1, 0, 112), chan(0, 0, 140)},
         {off(1, 0, 3, 2), off(0, 0, (uint32_t)-2, 2)},
         {},
         {}},
        {"frequencies, a zero and an out-of-band entry skipped, counts stored",
         false,
         1,
         1,
         1,
         {5180, 0, 2437, 3000, 5200},
         {1, 9, 2, 9, 4},
         FTM_ST_OK,
         {chan(0, 0, 5180), chan(1, 0, 2437), chan(0, 1, 5200)},
         {off(0, 0, 1, 2), off(1, 0, 2, 2), off(0, 1, 4, 2)},
         {cnt(1, 1, 1), cnt(0, 2, 1)},
         {cnt(1, 1, 2), cnt(0, 2, 2)}},
        {"a refused channel ends the list",
         true,
         0,
         1,
         1,
         {2412, 5500},
         {},
         FTM_ST_NOT_ALLOWED,
         {chan(1, 0, 112)},
         {},
         {},
         {}},
        {"a refused offset ends the list",
         true,
         1,
         0,
         1,
         {5500, 2412},
         {},
         FTM_ST_NOT_ALLOWED,
         {chan(0, 0, 140)},
         {off(0, 0, 0, 2)},
         {},
         {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        trx_rec_rig::install();
        // Chooses how the board keeps its channels: 1 for indices, 0 for plain frequencies.
        answer(ftm_cal_rig::k_fbin, r.indices ? 1u : 0u);
        answer(k_chan, r.take_chan);
        answer(k_offset, r.take_offset);
        const uint32_t seq = log_records::mark();
        // Parameter 47 is the offset mode, 2 in these rows, and appears again in the offset frames
        // and in the second set of counts.
        const auto a = run(cmd(FTM_CMD_TPC_PWR_OFFSET,
                               {parm(47, {2}), parm(475, {r.write}), parm(473, r.freqs), parm(474, r.offsets)}));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, FTM_RSP_TPC_PWR_OFFSET);
        EXPECT_EQ(sval(a[0].second, FTM_P_STATUS), (int32_t)r.status);
        // Whole lists are compared, so an extra frame or a changed order fails as well as a wrong
        // word.
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_chan), r.chans);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_offset), r.offs);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_counts), r.counts);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_counts_mode), r.counts_mode);
        const char *refusal =
            r.take_chan == 0 ? "Channel index out of bounds %d" : "Power offset Index out of bounds %d";
        // A refused list logs its reason once, since nothing is tried after the first refusal. The
        // rows refuse either the channel or the offset, which decides the text to look for.
        EXPECT_EQ(log_records::of(seq, refusal).size(), r.status == FTM_ST_OK ? 0u : 1u);
    }
}

TEST_F(FtmCalChans, TargetPowerListsLandInOrderAndTheFirstRefusalEndsEach)
{
    using words = hca_rig::words;
    /* The frames' words as the transceiver takes them: {band, position,
     * value (aligned), scheme 0, PHY 0}; {band, position | value << 8 |
     * PHY 0}; {band, count | value << 8 | PHY 0}; {band, count | PHY 0}. */
    const auto chan = [](uint32_t band, uint32_t pos, uint32_t v) {
        return std::vector<uint32_t>{band, pos | v << 16, 0};
    };
    // The value sits directly above the position byte: position 1 with 44 is 0x2C01.
    const auto idx = [](uint32_t band, uint32_t pos, uint32_t v) { return std::vector<uint32_t>{band, pos | v << 8}; };
    const auto cnt = [](uint32_t band, uint32_t n) { return std::vector<uint32_t>{band, n}; };
    constexpr uint32_t k_chan = 0x1165Cu, k_power = 0x1165Du, k_gain = 0x1165Eu, k_chan_count = 0x11661u,
                       k_power_count = 0x11662u, k_gain_count = 0x11663u;
    // Marks an entry the host does not give. The same number is also what gets written for a
    // frequency of the wrong band.
    constexpr uint32_t k_unset = 255;
    struct row {
        const char *what;
        uint32_t band, write;
        std::vector<uint32_t> freqs, powers, gains;
        uint32_t take_chan, take_power, take_gain;
        uint32_t status;
        words chans, pws, gns, chan_counts, power_counts, gain_counts;
        const char *refusal;
    };
    // In the first row 5180 takes place 0, the unset entry takes none, 2412 takes place 1 as 255
    // and 5500 takes place 2, so the count is 3; the powers count 2 and the gains 1. The host's
    // band 1 is 5 GHz, which the frames call 0. The three lists stand apart: after a refused
    // channel the power is still written and its count stored, while the refused list's own count
    // is not.
    const row rows[] = {
        {"5 GHz: entries not given take no place, another band's entry is written empty, counts stored",
         1,
         1,
         {5180, k_unset, 2412, 5500},
         {40, k_unset, 44},
         {3},
         1,
         1,
         1,
         FTM_ST_OK,
         {chan(0, 0, 5180), chan(0, 1, 255), chan(0, 2, 5500)},
         {idx(0, 0, 40), idx(0, 1, 44)},
         {idx(0, 0, 3)},
         {{0, 3}},
         {cnt(0, 2)},
         {cnt(0, 1)},
         nullptr},
        {"2.4 GHz without the write flag stores no counts",
         0,
         0,
         {2412, 2462},
         {},
         {},
         1,
         1,
         1,
         FTM_ST_OK,
         {chan(1, 0, 2412), chan(1, 1, 2462)},
         {},
         {},
         {},
         {},
         {},
         nullptr},
        {"a refused channel ends the channel list only",
         0,
         1,
         {2412, 2437},
         {30},
         {},
         0,
         1,
         1,
         FTM_ST_NOT_ALLOWED,
         {chan(1, 0, 2412)},
         {idx(1, 0, 30)},
         {},
         {},
         {cnt(1, 1)},
         {},
         "Channel index out of bounds %d"},
        {"a refused target power",
         1,
         1,
         {},
         {30, 31},
         {5, 6},
         1,
         0,
         1,
         FTM_ST_NOT_ALLOWED,
         {},
         {idx(0, 0, 30)},
         {idx(0, 0, 5), idx(0, 1, 6)},
         {},
         {},
         {cnt(0, 2)},
         "Target Power index out of bounds %d"},
        {"a refused gain index",
         1,
         0,
         {},
         {},
         {5, 6},
         1,
         1,
         0,
         FTM_ST_NOT_ALLOWED,
         {},
         {},
         {idx(0, 0, 5)},
         {},
         {},
         {},
         "Gain index out of bounds %d"},
    };
    // The status is refused as soon as one of the three lists is, even when the others were
    // written in full.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        trx_rec_rig::install();
        // The board keeps plain frequencies in these rows, so the expected values are in MHz.
        answer(ftm_cal_rig::k_fbin, 0);
        answer(k_chan, r.take_chan);
        answer(k_power, r.take_power);
        answer(k_gain, r.take_gain);
        const uint32_t seq = log_records::mark();
        std::vector<host::tlv2_parm> ps = {parm(42, {r.band}), parm(475, {r.write})};
        // An empty list is left out of the request, so these rows also cover a host that sends
        // only some of the lists.
        if (!r.freqs.empty())
            ps.push_back(parm(477, r.freqs));
        if (!r.powers.empty())
            ps.push_back(parm(478, r.powers));
        if (!r.gains.empty())
            ps.push_back(parm(479, r.gains));
        const auto a = run(cmd(FTM_CMD_TPC_TGT_PWR, ps));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, FTM_RSP_TPC_TGT_PWR);
        EXPECT_EQ(sval(a[0].second, FTM_P_STATUS), (int32_t)r.status);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_chan), r.chans);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_power), r.pws);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_gain), r.gns);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_chan_count), r.chan_counts);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_power_count), r.power_counts);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, k_gain_count), r.gain_counts);
        // The rows that succeed have no refusal text to look for.
        if (r.refusal != nullptr)
            EXPECT_EQ(log_records::of(seq, r.refusal).size(), 1u);
    }
    /* A PHY the engine does not have: 73, nothing written. */
    trx_rec_rig::install();
    const auto bad = run(cmd(FTM_CMD_TPC_TGT_PWR, {parm(166, {1}), parm(477, {2412})}));
    ASSERT_EQ(bad.size(), 1u);
    // A list is sent along with the absent PHY, so the lack of channel frames below is due to the
    // PHY and not to an empty request.
    EXPECT_EQ(sval(bad[0].second, FTM_P_STATUS), (int32_t)FTM_ST_BAD_PHY);
    EXPECT_TRUE(hca_rig::frames(HCA_COMP_TRX, k_chan).empty());
}

/* A transceiver that fills the DPD loopback record it is handed (the
 * fourth argument word) and answers a chosen status; it keeps each
 * frame's argument bytes. */
class loopback_trx final : public HcaHwComponent {
public:
    // The record handed out; a test fills it before sending the command.
    ftm_dpd_loopback_rec rec{};
    // Returned as the command's result, which the handler passes on as its status.
    uint32_t answer = 0;
    // Argument bytes of the loopback commands only; other commands are not kept.
    std::vector<std::vector<uint8_t>> args;

    uint32_t processCmd(hcaCmdFrame *f) override
    {
        // Other commands get 0 and are otherwise ignored. The length check makes sure the fourth
        // word, which is used as a pointer, is there.
        if (f->cmdId != 0x11249u || f->args == nullptr || f->argBytes < 16)
            return 0;
        const uint8_t *b = reinterpret_cast<const uint8_t *>(f->args);
        // The bytes are copied because the arguments belong to the caller and need not last beyond
        // this call.
        args.emplace_back(b, b + f->argBytes);
        // Writes the whole record into the caller's memory, so the caller must have set aside one
        // of the full size.
        memcpy(hcaWordPtr<ftm_dpd_loopback_rec>(f->args[3]), &rec, sizeof rec);
        return answer;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
};

TEST_F(FtmCalChans, TheDpdLoopbackRecordOfTheMasksChainIsAnsweredFieldByField)
{
    loopback_trx trx;
    // The non-zero values differ from each other, so two fields that changed places would be
    // noticed. Negative values check the sign, and 41000 and 52000 check that values above 32767
    // do not turn negative. The two zero fields have no parameter in the list below.
    trx.rec = {7, 8, 9, -3, 11, 0, 0x1234, -100, 200, -300, 0, 41000, 52000};
    // A status other than 0 does not hold back the record: the fields are expected beside it.
    trx.answer = 5;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    const struct {
        uint32_t mask, chain;
    } rows[] = {{1, 0}, {2, 1}, {3, 0}};
    // With both chains in the mask the lower one is used, so mask 3 gives chain 0, as mask 1 does.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mask);
        trx.args.clear();
        const auto a = run(cmd(FTM_CMD_DPD_LOOPBACK, {parm(175, {6}), parm(55, {r.mask})}));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, FTM_RSP_DPD_LOOPBACK);
        const std::vector<std::pair<uint32_t, int32_t>> want = {{41, 5},
                                                                {452, 7},
                                                                {453, 8},
                                                                {454, 9},
                                                                {455, -3},
                                                                {460, 11},
                                                                {459, 0x1234},
                                                                {457, -100},
                                                                {458, 200},
                                                                {456, -300},
                                                                {590, 41000},
                                                                {591, 52000}};
        for (const auto &w : want)
            EXPECT_EQ(sval(a[0].second, w.first), w.second) << "parameter " << w.first;
        ASSERT_EQ(trx.args.size(), 1u);
        /* {PHY handle, GLUT index (u32), chain (u8), the record}. */
        const std::vector<uint8_t> &b = trx.args[0];
        // The PHY handle's value is not known to the test, so it is only required to be there.
        EXPECT_NE(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24, 0u);
        // Index 6 takes four bytes, low byte first, and the chain is the single byte after it.
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 9),
                  (std::vector<uint8_t>{6, 0, 0, 0, (uint8_t)r.chain}));
    }
    /* Neither chain: nothing asked, nothing answered; a PHY the engine
     * does not have: 73. */
    trx.args.clear();
    // Mask 4 names neither chain 0 nor chain 1. This case gets no reply at all, unlike the absent
    // PHY below, which gets a status.
    EXPECT_TRUE(run(cmd(FTM_CMD_DPD_LOOPBACK, {parm(55, {4})})).empty());
    const auto bad = run(cmd(FTM_CMD_DPD_LOOPBACK, {parm(166, {1}), parm(55, {1})}));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(sval(bad[0].second, FTM_P_STATUS), (int32_t)FTM_ST_BAD_PHY);
    EXPECT_TRUE(trx.args.empty());
}

TEST_F(FtmCalChans, ForcedPowersAndCalibrationParametersReachTheTransceiverLaidOut)
{
    constexpr uint32_t k_powers = 0x1167Bu, k_params = 0x11660u;
    // The frames begin with a 16-bit PHY, so the first value lands in the upper half of word 0:
    // chain mask 3 gives 0x00030000 and 0x1234 gives 0x12340000. The next parameters pair up as
    // 0xFFFF and 2 in word 1, then 3 alone in word 2, and the 32-bit parameter starts at word 3.
    const struct {
        const char *what;
        host::tlv2_msg m;
        uint32_t rsp, status, id;
        hca_rig::words want; /* the leading words of the frame */
    } rows[] = {
        {"chain mask 3 on PHY 0",
         cmd(FTM_CMD_PER_CHAIN_PWR, {parm(55, {3}), parm(471, {20, (uint32_t)-4})}),
         FTM_RSP_PER_CHAIN_PWR,
         FTM_ST_OK,
         k_powers,
         {{0x00030000u}}},
        {"a PHY the radio does not have",
         cmd(FTM_CMD_PER_CHAIN_PWR, {parm(166, {1}), parm(55, {3})}),
         FTM_RSP_PER_CHAIN_PWR,
         FTM_ST_BAD_PHY,
         k_powers,
         {}},
        {"four 16-bit parameters and a word",
         cmd(FTM_CMD_TPC_CAL_PARAM,
             {parm(480, {0x1234}), parm(481, {0xFFFF}), parm(482, {2}), parm(483, {3}), parm(484, {0xA5A5A5A5u})}),
         FTM_RSP_TPC_CAL_PARAM,
         FTM_ST_OK,
         k_params,
         {{0x12340000u, 0x0002FFFFu, 0x00000003u, 0xA5A5A5A5u}}},
        {"parameters for a PHY the radio does not have",
         cmd(FTM_CMD_TPC_CAL_PARAM, {parm(166, {1}), parm(480, {1})}),
         FTM_RSP_TPC_CAL_PARAM,
         FTM_ST_BAD_PHY,
         k_params,
         {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Empties the recording, so that the rows expecting no frame are not met by the frame of
        // the row before.
        trx_rec_rig::install();
        const auto a = run(r.m);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, r.rsp);
        EXPECT_EQ(sval(a[0].second, FTM_P_STATUS), (int32_t)r.status);
        hca_rig::words got = hca_rig::frames(HCA_COMP_TRX, r.id);
        // Cuts each frame to the leading words the row gives. Where a row expects no frame at all,
        // a frame that was sent keeps its length and makes the comparison fail.
        for (auto &w : got)
            w.resize(w.empty() ? 0 : r.want.empty() ? w.size() : r.want[0].size());
        EXPECT_EQ(got, r.want);
    }
}

TEST_F(FtmCalChans, ThePhyQueryAnswersTheTransceiversValueForItsPhy)
{
    constexpr uint32_t k_query = 0x1121Au;
    const struct {
        const char *what;
        uint32_t phy, value, want, asked;
    } rows[] = {{"PHY 0", 0, 42, 42, 1}, {"a PHY past the engine's", 200, 42, 0, 0}};
    // The transceiver would answer 42 in both rows, so the 0 for PHY 200 shows that the handler
    // answered by itself.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        trx_rec_rig::install();
        answer(k_query, r.value);
        const auto a = run(cmd(FTM_CMD_PHY_QUERY, {parm(166, {r.phy})}));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].first, FTM_RSP_PHY_QUERY);
        EXPECT_EQ(sval(a[0].second, 155), (int32_t)r.want);
        // The reply names the PHY as the host gave it, even one the engine does not have.
        EXPECT_EQ(sval(a[0].second, FTM_P_PHY), (int32_t)r.phy);
        // For PHY 200 the transceiver is not asked at all.
        EXPECT_EQ(sent(k_query), r.asked);
    }
}

}  // namespace
