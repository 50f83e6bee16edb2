// The receive gain and crystal calibrations as the host drives them over
// TLV2: the start answers what the test set sends next, each report
// checks the burst's good packets and stores the channel's noise floors
// and CCA threshold in the RF component before the next burst, and DONE
// writes the commanded band into the board data; the read-back and the
// debug command answer their statuses.  The crystal walk answers 120 at
// every step with the range and the settings its sub-command gives.
#include <gtest/gtest.h>

#include "phy/phyrf_bdf.h"
#include "tests/support/ftm_cal_rig.h"
#include "tests/support/log_records.h"
#include "wal/wal_dev.h"

namespace {

using ftm_cal_rig::g_air;
using ftm_rig::cmd;
using ftm_rig::parm;

// The rig's set-up serves a whole test, not a table row: gtest builds one fixture per TEST_F, so a
// test that loops over rows has to reinstall the recorder and clear the simulated air itself. A
// channel list's index is its band: 0 for 5 GHz, 1 for 2.4 GHz, 2 for 6 GHz, and the walk visits
// them in that order.
class FtmRxGainCal : public ftm_cal_rig::FtmCalRig {};

/* One chain over two 2.4 GHz channels and one 5 GHz channel: 6 per
 * burst (5 GHz first), DONE 0 after the last, and the commanded band
 * written into the board data with the calibration recorded done. */
TEST_F(FtmRxGainCal, AWalkOverTheBoardChannelsEndsDoneAndSavesTheBand)
{
    chans(0, {5180});
    chans(1, {2412, 2437});
    answer(ftm_cal_rig::k_nchans, 3);
    answer(ftm_cal_rig::k_rate, 15);
    answer(ftm_cal_rig::k_pkts, 200);
    // Negative values travel as 32-bit words, hence the cast; the checks read them back signed
    // through sval.
    answer(ftm_cal_rig::k_refiss, (uint32_t)-55);
    // 190 of 200 is 95 percent, above the 90 percent a burst needs to pass, so each report moves
    // the walk on instead of ending it.
    g_air.good = 190;
    g_air.rssi = -57;
    /* The chain's temperature reading of the transceiver's temperature
     * stand-in) goes with each result. */
    trx_rec_rig::temps_set({0x3C, 0x41});
    // The start already answers the first burst, so three channels take one start and three
    // reports: two that answer the next channel and a last one that answers DONE.
    auto r = run(start(0, 1));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN);
    EXPECT_EQ(sval(r[0].second, 41), 0);
    EXPECT_EQ(sval(r[0].second, 44), 15);
    EXPECT_EQ(sval(r[0].second, 48), 200);
    EXPECT_EQ(sval(r[0].second, 43), -55);
    EXPECT_EQ(sval(r[0].second, 54), 5180);
    EXPECT_EQ(sval(r[0].second, 42), 0) << "calband 1 reports band 0";
    EXPECT_EQ(sval(r[0].second, 47), 0);
    const std::vector<uint32_t> next = {2412, 2437};
    for (uint32_t f : next) {
        r = run(report());
        ASSERT_EQ(r.size(), 1u) << f;
        EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN) << f;
        EXPECT_EQ(sval(r[0].second, 54), (int32_t)f);
    }
    // Checked before the last report on purpose: up to here the walk has left only the 5 GHz band,
    // and DONE adds the second write.
    EXPECT_EQ(sent(0x116B3u), 1u) << "the band change writes calband once";
    r = run(report());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN_DONE);
    EXPECT_EQ(sval(r[0].second, 41), 0);
    const auto saves = frames_of(0x116B3u);
    ASSERT_EQ(saves.size(), 2u);
    // The low byte of the command word is the band. The order matters: the band being left is
    // written first, the last one at DONE.
    EXPECT_EQ(saves[0].arg1 & 0xFFu, 0u) << "leaving band 0 saves band 0's results";
    EXPECT_EQ(saves[1].arg1 & 0xFFu, 1u) << "DONE saves band 1's";
    const auto done = frames_of(PHYRF_TRX_CMD_SET_CAL_DONE);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().arg1, PHYRF_CAL_RXGAIN);
    /* Three channels of results: dBm = refISS - rssi = 2, dBr = (844 -
     * 1024) / 2 = -90, cca = -90 - 62 - 2 = -154, past a byte's range:
     * its end, -128, not the wrapped +102. */
    ASSERT_EQ(frames_of(ftm_cal_rig::k_store_dbm).size(), 3u);
    // A stored result packs its value in bits 16 to 23 of arg1 and the chain in bits 8 to 15.
    // Signed results need the int8_t cast, or -90 would read as 166.
    EXPECT_EQ(frames_of(ftm_cal_rig::k_store_dbm)[0].arg1 >> 16 & 0xFFu, 2u);
    EXPECT_EQ((int8_t)(frames_of(ftm_cal_rig::k_store_dbr)[0].arg1 >> 16 & 0xFFu), -90);
    EXPECT_EQ((int8_t)(frames_of(ftm_cal_rig::k_store_cca)[0].arg1 >> 16 & 0xFFu), -128);
    const auto therms = frames_of(ftm_cal_rig::k_store_therm);
    ASSERT_EQ(therms.size(), 3u);
    for (const auto &f : therms)
        EXPECT_EQ(f.arg1 >> 16 & 0xFFu, 0x3Cu) << "chain 0's reading, not chain 1's";
    EXPECT_EQ(g_air.reqs.back().act, TCMD_RX_ACT_STOP) << "DONE stops the receive test";
    const ftm_rxgain_view v = ftm_rxgain_state();
    EXPECT_EQ(v.goodPkt[0], 190u);
    EXPECT_EQ(v.totalPkt[2], 200u);
    EXPECT_EQ(v.running, 0u);
}

// The start puts its rate and packet inputs right before it judges the chain, and a refused chain
// still gets one response, with status 1 and those same settings echoed. The reported band is not
// the commanded number: command 0 reports 1, while 1 and 2 report 0.
TEST_F(FtmRxGainCal, TheStartsAnswersByItsInputs)
{
    struct row {
        const char *what;
        uint32_t chain, band;
        uint32_t rate, pkts;
        uint32_t maps, chain_count;
        int32_t want_status, want_rate, want_pkts, want_band;
        bool rx_runs;
    };
    // The chain limit has two sources. With maps at 0 chains 2 and 40 are refused and chain 1 is
    // accepted, whatever the chain count says; with maps at 1 the count decides, so a count of 0
    // refuses even chain 1.
    const row rows[] = {
        {"a rate of 25 becomes 12, 0 packets 100", 0, 0, 25, 0, 0, 2, 0, 12, 100, 1, true},
        {"rate 30 is kept", 1, 2, 30, 50, 0, 2, 0, 30, 50, 0, true},
        {"chain 2 is refused", 2, 1, 15, 10, 0, 4, 1, 15, 10, 0, false},
        {"chain 40 is refused", 40, 1, 15, 10, 0, 4, 1, 15, 10, 0, false},
        {"a mapping component refuses a chain above its count", 1, 1, 15, 10, 1, 0, 1, 15, 10, 0, false},
    };
    for (const row &w : rows) {
        // Recorder and air start afresh in each row, before the answers are scripted, so that the
        // checks for no receive request and no prepare command see this row alone.
        trx_rec_rig::install();
        g_air = {};
        chans(1, {2412});
        answer(ftm_cal_rig::k_nchans, 1);
        answer(ftm_cal_rig::k_rate, w.rate);
        answer(ftm_cal_rig::k_pkts, w.pkts);
        answer(ftm_cal_rig::k_maps, w.maps);
        answer(ftm_cal_rig::k_chains, w.chain_count);
        // The mark limits the log search to what this start writes; an error line from an earlier
        // row would otherwise count against a later one.
        const uint32_t at = log_records::mark();
        const auto r = run(start(w.chain, w.band));
        ASSERT_EQ(r.size(), 1u) << w.what;
        EXPECT_EQ(log_records::of(at, "rxGainCal:: Error on chainIdx %d\n").empty(), w.rx_runs) << w.what;
        EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN) << w.what;
        EXPECT_EQ(sval(r[0].second, 41), w.want_status) << w.what;
        EXPECT_EQ(sval(r[0].second, 44), w.want_rate) << w.what;
        EXPECT_EQ(sval(r[0].second, 48), w.want_pkts) << w.what;
        EXPECT_EQ(sval(r[0].second, 42), w.want_band) << w.what;
        EXPECT_EQ(!g_air.reqs.empty(), w.rx_runs) << w.what;
        EXPECT_EQ(sent(0x116ADu) != 0, w.rx_runs) << w.what << ": a refused chain prepares nothing";
        uint32_t tx = 0, rx = 0;
        wal_get_hw_chainmask(&pdev_, &tx, &rx);
        // Chain 1 gives mask 2. The shift is evaluated only for accepted chains, which matters for
        // chain 40: shifting a 32-bit value by 40 is undefined.
        EXPECT_EQ(tx, w.rx_runs ? 1u << w.chain : 0u) << w.what << ": the pdev takes the chain's mask";
        EXPECT_EQ(rx, w.rx_runs ? 1u << w.chain : 0u) << w.what;
        // The pdev outlives the row, and a refused chain is expected to leave the mask at 0, so
        // the mask of an accepted row must be cleared before the next.
        wal_set_hw_chainmask(&pdev_, 0, 0, 0, 0);
    }
}

TEST_F(FtmRxGainCal, NoCalibrationChannelGivesNoResponse)
{
    // With no channel to calibrate the host gets silence, not an error status, and no receive test
    // is begun.
    answer(ftm_cal_rig::k_nchans, 0);
    EXPECT_TRUE(run(start(0, 0)).empty());
    EXPECT_TRUE(g_air.reqs.empty());
}

TEST_F(FtmRxGainCal, OnlySixGigahertzChannelsPrepareBandTwoButKeepTheCommandedBand)
{
    chans(2, {5955});
    answer(ftm_cal_rig::k_nchans, 1);
    answer(ftm_cal_rig::k_fbin, 1);
    const auto r = run(start(0, 0));
    ASSERT_EQ(r.size(), 1u);
    const auto prep = frames_of(0x116ADu);
    ASSERT_FALSE(prep.empty());
    // The band prepared follows the channel the walk begins on, here 6 GHz, although the start
    // commanded band 0.
    EXPECT_EQ(prep[0].arg1 & 0xFFu, 2u);
    EXPECT_EQ(sval(r[0].second, 42), 1) << "calband 0 reports band 1";
    EXPECT_EQ(sval(r[0].second, 46), 231) << "(5955 - 4800) / 5";
    EXPECT_EQ(ftm_rxgain_state().calband, 0u);
}

/* Each band's results go into its own record: the start prepares the
 * band the walk begins on, leaving a band saves it and prepares the next,
 * DONE saves the last; the commanded band only names the walk. */
TEST_F(FtmRxGainCal, EachBandsResultsGoIntoItsOwnRecord)
{
    // The chans array is indexed by band, so the expected prepared and saved lists are the indices
    // of the non-empty entries in ascending order. The commanded band appears in them only if it
    // has channels.
    struct row {
        const char *what;
        std::vector<uint16_t> chans[3];
        uint32_t band;
        std::vector<uint32_t> prepared, saved;
    };
    const row rows[] = {
        {"5 and 2.4 GHz, commanded 1", {{5180}, {2412}, {}}, 1, {0, 1}, {0, 1}},
        {"2.4 and 6 GHz, commanded 0", {{}, {2412}, {5955}}, 0, {1, 2}, {1, 2}},
        {"5 GHz only, commanded 2", {{5180, 5200}, {}, {}}, 2, {0}, {0}},
        {"6 GHz only, commanded 0", {{}, {}, {5955}}, 0, {2}, {2}},
    };
    for (const row &w : rows) {
        // The calibration state lives outside the fixture, so it is reset along with the recorder;
        // a walk position or band left by the previous row would shift the expected lists.
        ftm_rxgain_testing_reset();
        trx_rec_rig::install();
        g_air = {};
        size_t n = 0;
        for (uint32_t b = 0; b < 3; b++) {
            chans(b, w.chans[b]);
            n += w.chans[b].size();
        }
        answer(ftm_cal_rig::k_nchans, 1);
        ASSERT_EQ(run(start(0, w.band)).size(), 1u) << w.what;
        // One report per channel: n - 1 of them answer the next channel and the last answers DONE,
        // so each gives exactly one response and the last band is saved too.
        for (size_t i = 0; i < n; i++)
            ASSERT_EQ(run(report()).size(), 1u) << w.what;
        std::vector<uint32_t> prepared, saved;
        for (const auto &f : frames_of(0x116ADu))
            prepared.push_back(f.arg1 & 0xFFu);
        for (const auto &f : frames_of(0x116B3u))
            saved.push_back(f.arg1 & 0xFFu);
        EXPECT_EQ(prepared, w.prepared) << w.what;
        EXPECT_EQ(saved, w.saved) << w.what;
        // Row three shows the difference: command 2 with only 5 GHz channels prepares and saves
        // band 0, yet the state still holds 2.
        EXPECT_EQ(ftm_rxgain_state().calband, w.band) << w.what;
    }
}

TEST_F(FtmRxGainCal, ReportsThatEndTheCalibrationWithDoneOne)
{
    // How far the calibration got before the report: no start at all, a start that answered its
    // first channel, or a start that found no channels and gave no response.
    enum start_kind { none, started, no_channels };
    struct row {
        const char *what;
        start_kind start;
        uint32_t status, good;
        int32_t want_code, want_status;
        const char *log; /* the format the end logs (null: none) */
    };
    // A non-zero host status fails the burst even with all 100 packets good. With status 0 the
    // packet count decides, and the last two rows hold the limit from both sides: 89 of 100 ends
    // the calibration, 90 of 100 goes on.
    const row rows[] = {
        {"no calibration",
         none,
         0,
         100,
         FTM_RSP_RXGAIN_DONE,
         1,
         "rxGainCal:: Host error: phyId %d,  veryFirstRxGainCal %d"},
        {"no pending loop step", no_channels, 0, 100, FTM_RSP_RXGAIN_DONE, 1, "nextLoopRxCal is NULL"},
        {"a host status",
         started,
         3,
         100,
         FTM_RSP_RXGAIN_DONE,
         1,
         "rxGainCal:: Host error: phyId %d, chainIdx %d, ChanIdx %d, Expected Pkt Cnt %d, Actual Pkt Cnt %d,  "
         "rxGainCalState.status %d"},
        {"89 of 100",
         started,
         0,
         89,
         FTM_RSP_RXGAIN_DONE,
         1,
         "rxGainCal:: Saving Results for phyId %d, chainIdx %d, ChanIdx %d, Expected Pkt Cnt %d, Actual Pkt Cnt %d "
         "totalPkt=%d"},
        {"90 of 100 passes", started, 0, 90, FTM_RSP_RXGAIN, 0, nullptr},
    };
    for (const row &w : rows) {
        ftm_rxgain_testing_reset();
        trx_rec_rig::install();
        g_air = {};
        // Two channels, so that the passing row has a second burst to answer; with one channel a
        // good report would also end in DONE and the codes would not tell the cases apart.
        chans(0, {5180, 5200});
        answer(ftm_cal_rig::k_nchans, w.start == no_channels ? 0 : 2);
        answer(ftm_cal_rig::k_chains, 2);
        if (w.start != none)
            ASSERT_EQ(run(start(0, 0)).size(), w.start == started ? 1u : 0u) << w.what;
        g_air.good = w.good;
        const uint32_t at = log_records::mark();
        const auto r = run(report(w.status));
        ASSERT_EQ(r.size(), 1u) << w.what;
        EXPECT_EQ((int32_t)r[0].first, w.want_code) << w.what;
        EXPECT_EQ(sval(r[0].second, 41), w.want_status) << w.what;
        if (w.log != nullptr)
            EXPECT_EQ(log_records::of(at, w.log).size(), 1u) << w.what;
        // An early end must still stop the receive test, but it must not write a partly measured
        // band into the board data.
        if (w.want_code == FTM_RSP_RXGAIN_DONE) {
            EXPECT_EQ(sent(0x116B3u), 0u) << w.what << ": no board data written";
            EXPECT_EQ(g_air.reqs.back().act, TCMD_RX_ACT_STOP) << w.what << ": the receive test is stopped";
        }
    }
}

TEST_F(FtmRxGainCal, AReportAfterARefusedChainWithNoLoopStepEndsDoneOne)
{
    answer(ftm_cal_rig::k_nchans, 1);
    chans(1, {2412});
    // The refused start answers once but sets up no loop step, so the report that follows has no
    // burst to judge and ends with DONE and status 1, though a channel was configured.
    ASSERT_EQ(run(start(3, 1)).size(), 1u);
    const auto r = run(report());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN_DONE);
    EXPECT_EQ(sval(r[0].second, 41), 1);
}

TEST_F(FtmRxGainCal, NoiseFloorWordsInDbr)
{
    struct row {
        int32_t word, dbr;
    };
    /* A word far below the bias gives a dBr past a byte's range: its
     * end. */
    for (const row &w : {row{1023, 0}, row{1020, -2}, row{1024, 0}, row{900, -62}, row{700, -128}, row{1400, 127}}) {
        ftm_rxgain_testing_reset();
        trx_rec_rig::install();
        // The second channel keeps the walk open, so the single report stores exactly one result
        // and does not end the calibration.
        chans(1, {2412, 2437});
        answer(ftm_cal_rig::k_nchans, 2);
        nf_word(w.word);
        ASSERT_EQ(run(start(1, 1)).size(), 1u);
        ASSERT_EQ(run(report()).size(), 1u);
        const auto f = frames_of(ftm_cal_rig::k_store_dbr);
        ASSERT_EQ(f.size(), 1u) << w.word;
        EXPECT_EQ((int8_t)(f[0].arg1 >> 16 & 0xFFu), w.dbr) << w.word;
        EXPECT_EQ(f[0].arg1 >> 8 & 0xFFu, 1u) << "chain 1";
    }
}

// A band has four result slots. The counts 95 to 98 fill slots 0 to 3 and the fifth, 99, replaces
// the 95 in slot 0, leaving the others alone.
TEST_F(FtmRxGainCal, AFifthResultOfOneBandOverwritesSlotZero)
{
    chans(0, {5180, 5200, 5220, 5240, 5260});
    // The 2.4 GHz channel is a sixth burst, so the fifth report still has a next step and the
    // state is read before DONE.
    chans(1, {2412});
    answer(ftm_cal_rig::k_nchans, 4);
    ASSERT_EQ(run(start(0, 0)).size(), 1u);
    const uint32_t goods[] = {95, 96, 97, 98, 99};
    for (uint32_t g : goods) {
        g_air.good = g;
        ASSERT_EQ(run(report()).size(), 1u);
    }
    const ftm_rxgain_view v = ftm_rxgain_state();
    EXPECT_EQ(v.goodPkt[0], 99u);
    EXPECT_EQ(v.goodPkt[1], 96u);
    EXPECT_EQ(v.goodPkt[3], 98u);
}

TEST_F(FtmRxGainCal, TheReadBackAnswersItsStatuses)
{
    answer(ftm_cal_rig::k_nchans, 2);
    answer(ftm_cal_rig::k_freq_of, 2437);
    answer(ftm_cal_rig::k_result, (uint32_t)-91);
    answer(ftm_cal_rig::k_cca_of, (uint32_t)-20);
    struct row {
        uint32_t phy, chain;
        int32_t status;
    };
    // An unknown PHY answers 83 and a chain out of range 84. In both cases the result arrays still
    // go out, filled with zeros, so the host has to look at the status before it uses them.
    for (const row &w : {row{0, 0, 0}, row{1, 0, 83}, row{0, 2, 84}}) {
        const auto r = run(cmd(FTM_CMD_RXGAIN_RESULTS, {parm(166, {w.phy}), parm(42, {1}), parm(47, {w.chain})}));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN_RESULTS);
        EXPECT_EQ(sval(r[0].second, 41), w.status);
        const bool filled = w.status == 0;
        EXPECT_EQ(sval(r[0].second, 639, 1), filled ? 2437 : 0);
        EXPECT_EQ(sval(r[0].second, 639, 2), 0) << "only the component's channels";
        EXPECT_EQ(sval(r[0].second, 636, 0), filled ? -91 : 0);
        EXPECT_EQ(sval(r[0].second, 638, 1), filled ? -20 : 0);
        EXPECT_EQ(sval(r[0].second, 634, 0), 0) << "no calibration ran: zero packet counts";
    }
    // Status 82 belongs to a missing message, which cannot be produced by sending a command, so
    // the handler is called directly and its answer is looked for among the collected responses.
    rxGainCal_resultHandler(nullptr);
    const auto rs = responses();
    ASSERT_FALSE(rs.empty());
    bool saw82 = false;
    for (const auto &x : rs)
        for (const auto &p : x.msg.parms)
            saw82 |= x.msg.code == FTM_RSP_RXGAIN_RESULTS && p.id == 41 && p.values[0] == 82;
    EXPECT_TRUE(saw82);
}

TEST_F(FtmRxGainCal, TheDebugCommandBySubCommand)
{
    struct row {
        uint32_t sub, freq;
        int32_t want_status; /* INT32_MIN: no answer */
    };
    // The frequency is checked by sub-command 2: 1234, which is no channel, answers 2, while 2412
    // answers 0. Sub-command 3 gives no response at all, so a host must not wait for one.
    for (const row &w : {row{0, 2412, 0}, row{2, 2412, 0}, row{2, 1234, 2}, row{3, 2412, INT32_MIN}, row{1, 2412, 0}}) {
        const auto r = run(
            cmd(FTM_CMD_RXGAIN_DBG,
                {parm(166, {0}), parm(42, {1}), parm(54, {w.freq}), parm(596, {w.sub}), parm(597, {(uint32_t)-7})}));
        if (w.want_status == INT32_MIN) {
            EXPECT_TRUE(r.empty()) << w.sub;
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << w.sub;
        EXPECT_EQ(r[0].first, FTM_RSP_RXGAIN_DBG);
        EXPECT_EQ(sval(r[0].second, 41), w.want_status) << w.sub << " " << w.freq;
        EXPECT_EQ(sval(r[0].second, 54), (int32_t)w.freq);
    }
}

class FtmXtalCal : public ftm_cal_rig::FtmCalRig {};

TEST_F(FtmXtalCal, EverySubCommandAnswersOneTwentyByItsCauses)
{
    struct row {
        const char *what;
        uint32_t ctrl, in, out, hs, sts;
        uint32_t otp, otp_word, lock;
        int32_t err, want_in, want_out;
    };
    // An OTP word holds the input setting in bits 0 to 9 and the output setting from bit 10, so
    // 700 | 300 << 10 reads back as 700 and 300. A word with both fields all ones counts as empty.
    // A write is refused with 2 if the word already holds settings: 0x12345 is 837 and 72. A lock
    // answer of 0 means locked.
    const row rows[] = {
        {"7 does nothing", 7, 500, 200, 0, 0, 1, 0, 0, 0, 500, 200},
        {"start, locked", 0, 600, 100, 0, 0, 1, 0, 0, 0, 600, 100},
        {"start, not locked", 0, 600, 100, 0, 0, 1, 0, 1, 4, 600, 100},
        {"OTP write without OTP", 3, 600, 100, 0, 0, 0, 0, 0, 5, 600, 100},
        {"OTP write over settings", 3, 600, 100, 0, 0, 1, 0x12345, 0, 2, 600, 100},
        {"OTP write, host failure", 3, 600, 100, 1, 0, 1, 0, 0, 7, 600, 100},
        {"OTP read without OTP", 5, 600, 100, 0, 0, 0, 0, 0, 5, 600, 100},
        {"OTP read", 5, 600, 100, 0, 0, 1, 700u | 300u << 10, 0, 0, 700, 300},
        {"settings from OTP", 4, 1, 1, 0, 0, 1, 700u | 300u << 10, 0, 0, 700, 300},
        {"an empty OTP word reads the registers", 4, 1, 1, 0, 0, 1, 0x3FFu | 0x1FFu << 10, 0, 0, 611, 222},
        {"no OTP reads the registers", 4, 1, 1, 0, 0, 0, 0, 0, 0, 611, 222},
    };
    for (const row &w : rows) {
        trx_rec_rig::install();
        // 611 and 222 match no command input and no OTP setting in the table, so a row that
        // answers them can only have read the registers.
        trx_rec_rig::g_script.xtal_in[0] = 611;
        trx_rec_rig::g_script.xtal_out[0] = 222;
        answer(ftm_cal_rig::k_otp_supported, w.otp);
        answer(ftm_cal_rig::k_otp_parse, w.otp_word);
        answer(ftm_cal_rig::k_lock, w.lock);
        const auto r = run(xtal(w.ctrl, w.in, w.out, w.hs, w.sts));
        ASSERT_EQ(r.size(), 1u) << w.what;
        EXPECT_EQ(r[0].first, FTM_RSP_XTAL) << w.what;
        EXPECT_EQ(sval(r[0].second, 41), w.err) << w.what;
        EXPECT_EQ(sval(r[0].second, 370), w.want_in) << w.what;
        EXPECT_EQ(sval(r[0].second, 371), w.want_out) << w.what;
        // The four range values go out with every row, the failing ones included: 384 to 895 and 0
        // to 511 when no override is set.
        EXPECT_EQ(sval(r[0].second, 366), 384) << w.what;
        EXPECT_EQ(sval(r[0].second, 367), 895) << w.what;
        EXPECT_EQ(sval(r[0].second, 368), 0) << w.what;
        EXPECT_EQ(sval(r[0].second, 369), 511) << w.what;
    }
}

TEST_F(FtmXtalCal, AStartWithTheOtpFusedAndAHandshakeAnswersSix)
{
    answer(ftm_cal_rig::k_otp_supported, 1);
    answer(ftm_cal_rig::k_otp_parse, 700u | 300u << 10);
    // Sub-command 4 finds settings in the OTP and marks it fused. That mark has to survive into
    // the next command, so the recorder is not reinstalled between the two.
    ASSERT_EQ(run(xtal(4)).size(), 1u);
    EXPECT_EQ(ftm_xtal_state().otpFused, 1u);
    const auto r = run(xtal(0, 600, 100, 1));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(sval(r[0].second, 41), 6);
    // The start keeps the commanded settings even though it answers 6: 600 | 100 << 10 is 103000,
    // not the 700 and 300 from the OTP.
    EXPECT_EQ(ftm_xtal_state().calWord[0], 600u | 100u << 10);
}

TEST_F(FtmXtalCal, TransmitChainsFourToSevenAnswerPhyOnesSettings)
{
    trx_rec_rig::g_script.xtal_in[0] = 611;
    trx_rec_rig::g_script.xtal_out[0] = 222;
    trx_rec_rig::g_script.xtal_in[1] = 655;
    trx_rec_rig::g_script.xtal_out[1] = 233;
    struct row {
        uint32_t tx;
        int32_t in, out;
    };
    // The PHY is picked from the transmit mask: chains 0 and 1 (0x3) read the first pair of
    // registers, chains 4 to 7 (0xF0) the second. The command itself is the same both times.
    for (const row &w : {row{0x3, 611, 222}, row{0xF0, 655, 233}}) {
        wal_set_hw_chainmask(&pdev_, w.tx, w.tx, 0, 0);
        uint32_t tx = 0, rx = 0;
        wal_get_hw_chainmask(&pdev_, &tx, &rx);
        ASSERT_EQ(tx, w.tx) << "the pdev keeps its chain masks";
        const auto r = run(xtal(1));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(sval(r[0].second, 370), w.in) << w.tx;
        EXPECT_EQ(sval(r[0].second, 371), w.out) << w.tx;
    }
    wal_set_hw_chainmask(&pdev_, 0, 0, 0, 0);
}

TEST_F(FtmXtalCal, HistoryEntriesByTheSubCommandModuloEleven)
{
    ASSERT_EQ(run(xtal(4, 10, 20)).size(), 1u);
    // 15 modulo 11 is 4, so this entry replaces the one sub-command 4 left. The entry keeps the
    // unreduced 15, which shows which of the two wrote it.
    ASSERT_EQ(run(xtal(15, 30, 40)).size(), 1u);
    const ftm_xtal_view v = ftm_xtal_state();
    EXPECT_EQ(v.hist[4].ctrlFlag, 15u);
    EXPECT_EQ(v.hist[4].capIn, 30u);
    EXPECT_EQ(v.hist[4].capOut, 40u);
}

TEST_F(FtmXtalCal, APhyWithoutHandleOrAnotherPhyGetsNoAnswer)
{
    EXPECT_TRUE(run(xtal(1, 0, 0, 0, 0, 1)).empty());
    void *h = tcmdCtx.phys[0].phy_handle;
    // The context is global, so the handle must be put back before the test ends. The check in
    // between is an EXPECT, which carries on after a failure; an ASSERT would return early and
    // leave later tests without a PHY.
    tcmdCtx.phys[0].phy_handle = nullptr;
    EXPECT_TRUE(run(xtal(1)).empty());
    tcmdCtx.phys[0].phy_handle = h;
}

TEST_F(FtmXtalCal, TheRangeOverrideAndTheDoneStep)
{
    // With the override answered as 1 the range comes from the scripted bounds instead of the
    // defaults: 400 replaces 384 and 500 replaces 511.
    answer(ftm_cal_rig::k_range_override, 1);
    trx_rec_rig::g_script.xtal_bounds[0] = 400;
    trx_rec_rig::g_script.xtal_bounds[1] = 800;
    trx_rec_rig::g_script.xtal_bounds[2] = 10;
    trx_rec_rig::g_script.xtal_bounds[3] = 500;
    const auto r = run(xtal(9));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(sval(r[0].second, 366), 400);
    EXPECT_EQ(sval(r[0].second, 369), 500);
    // Sub-command 9 is the done step: it sets the done flag and sends exactly one command that
    // records the crystal calibration as finished.
    EXPECT_EQ(ftm_xtal_state().done, 1u);
    const auto done = frames_of(PHYRF_TRX_CMD_SET_CAL_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].arg1, PHYRF_CAL_XTAL);
}

}  // namespace
