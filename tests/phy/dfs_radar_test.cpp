// The radar detector end to end inside the PHY/RF layer: PHY-error buffers
// as the PCSS writes them go through the intake, the detector and the
// confirmation, and what reaches the WAL's report hook is the radar record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_pcss_ipc.h"
#include "hw/hw_phy_radar.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "tests/support/dfs_pulses.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace {

// Filled by capture through the report hook and read by the tests, one inner vector per record. It
// is a global because the hook is a plain function with no argument that could carry the fixture.
// A count such as one report means reports since the last clear, so a loop over cases has to clear
// it as well as reset the detector.
std::vector<std::vector<uint32_t>> g_reports;
// The range constructor copies the DFS_RADAR_REC_WORDS words out of the record, so a stored report
// keeps its values whatever is later written behind rec.
void capture(const uint32_t *rec) { g_reports.emplace_back(rec, rec + DFS_RADAR_REC_WORDS); }

// Puts the detector on a 20 MHz wide FCC radar channel and lets a test push pulses in as raw
// buffers. use() loads the filters, the channel and the hook, feed() turns a pulse into bytes and
// runs the intake, and the outcome is read back from g_reports, the statistics and the log
// records.
class DfsRadar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock moves when a test advances it, so the hold-off that a detection starts
        // outlasts the rest of a train. That is why a train of 18 pulses can be expected to give
        // exactly one report.
        kora_sim::set_virtual_clock(true);
        phyrf_dfs_radar_reset();
        platform_set_fw_mode(0);
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
    }
    void TearDown() override
    {
        platform_set_fw_mode(0);
        phyrf_dfs_radar_reset();
    }
    // Returns void because the ASSERT macros need that. A failed filter load leaves use() before
    // the channel and the hook are set, but the calling test body goes on; called from SetUp, the
    // failure keeps the body from running.
    static void use(uint32_t domain, uint32_t pri, uint32_t centre, uint32_t width)
    {
        ASSERT_EQ(dfs_InitRadarFilters(domain), 0);
        phyrf_dfs_configure_channel(pri, centre, width);
        phyrf_dfs_report_set(capture);
    }
    // Returns the intake's own result: the tests below get 1 for a pulse that was accepted and 0
    // for one that was refused. The detector runs inside the same call unless it is marked busy,
    // so the queue and the flow bits can be checked right after it.
    static uint32_t feed(const dfs_pulses::pulse &p, uint32_t ring = DFS_PHYERR_RING)
    {
        const std::vector<uint8_t> b = dfs_pulses::buffer(p);
        return dfs_process_phyerr_buffer(0, b.data(), (uint32_t)b.size(), ring);
    }
    // Drops the single results on purpose, since a train usually runs on past its detection and
    // the later pulses are then refused by the hold-off.
    static void feed(const std::vector<dfs_pulses::pulse> &ps)
    {
        for (const dfs_pulses::pulse &p : ps)
            (void)feed(p);
    }
    // The DFS_FLOW_ values are bit numbers, not masks: the shift binds tighter than the AND, so
    // bit 3 of a last_flow of 0x08 gives true. Ask right after the feed in question, before
    // another pulse goes in.
    static bool flow(uint32_t bit) { return (phyrf_dfs_stats_get()->last_flow >> bit & 1u) != 0; }
    static void pass_holdoff() { kora_sim::advance_ticks(kora_us_to_ticks(DFS_HOLDOFF_US)); }
};

/* The PRI limits of every row, computed here from the PRF and tolerance:
 * 1e6 / PRF in µs to two decimals, widened by the tolerance, rounded. */
TEST_F(DfsRadar, RowLimitsFollowFromThePrfAndTheTolerance)
{
    // Both ends are included, so the domain constants have to stay consecutive for the loop to
    // reach each table.
    for (uint32_t d = DFS_DOMAIN_FCC; d <= DFS_DOMAIN_MKKN; d++) {
        uint32_t n = 0;
        const dfs_radar_row *t = phyrf_dfs_radar_table(d, &n);
        ASSERT_NE(t, nullptr);
        for (uint32_t i = 0; i < n; i++) {
            SCOPED_TRACE("domain " + std::to_string(d) + " row " + std::to_string(i));
            // The highest PRF gives the shortest interval, hence maxprf for the lower limit. The
            // tolerance spreads the two limits while meanoff moves both down alike. For 700 Hz
            // with tolerance 4 and no offset, 1e8 / 700 floors to 142857, which is 1428.57 us, and
            // the limits 1424.57 and 1432.57 round to 1425 and 1433.
            const double lo = std::floor(1e8 / t[i].maxprf) / 100.0 - (t[i].pritol + t[i].meanoff);
            const double hi = std::floor(1e8 / t[i].minprf) / 100.0 + (t[i].pritol - t[i].meanoff);
            // Rounds half up on values of two decimals. The extra 0.005 is half of the last
            // decimal, so a fraction of .50 goes up and .49 stays down even when the binary value
            // is slightly off. A negative limit becomes 0 first, because converting a negative
            // double to unsigned is undefined.
            auto r = [](double x) { return x < 0 ? 0u : (uint32_t)std::floor(x + 0.5 - 1e-9 + 0.005); };
            EXPECT_EQ(phyrf_dfs_rf_minpri(&t[i]), r(lo));
            EXPECT_EQ(phyrf_dfs_rf_maxpri(&t[i]), r(hi));
            EXPECT_LE(phyrf_dfs_rf_minpri(&t[i]), phyrf_dfs_rf_maxpri(&t[i]));
        }
    }
    // A domain without a table gives null, here even with a null count pointer. Loading filters
    // for domain 0 has to fail with -1 and log the refusal once.
    EXPECT_EQ(phyrf_dfs_radar_table(7, nullptr), nullptr);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(dfs_InitRadarFilters(0), -1);
    EXPECT_EQ(log_records::of(seq, "%s: DFS-UNINT domain").size(), 1u);
}

/* Trains of the published test waveforms; found says a radar is reported
 * and with which filter id. */
struct train_case {
    // The train is given as duration and spacing in microseconds, then the number of pulses.
    // filter_id is compared for found trains only, so the 0 in the other rows means nothing.
    const char *name;
    uint32_t domain;
    dfs_pulses::train t;
    bool found;
    uint32_t filter_id;
};
const train_case kTrains[] = {
    {"FCC type 0: 1 us at 1428 us", DFS_DOMAIN_FCC, {1, 1428, 18}, true, 0},
    {"FCC type 0 cut short: 4 pulses", DFS_DOMAIN_FCC, {1, 1428, 4}, false, 0},
    {"FCC type 2: 3 us at 200 us", DFS_DOMAIN_FCC, {3, 200, 26}, true, 2},
    {"FCC type 3: 8 us at 300 us", DFS_DOMAIN_FCC, {8, 300, 17}, true, 5},
    {"FCC type 4: 15 us at 400 us", DFS_DOMAIN_FCC, {15, 400, 14}, true, 11},
    {"FCC: PRI outside every type", DFS_DOMAIN_FCC, {1, 30000, 18}, false, 0},
    {"FCC: too long for every short type", DFS_DOMAIN_FCC, {40, 1428, 18}, false, 0},
    {"ETSI type 1: 1 us at 1000 us", DFS_DOMAIN_ETSI, {1, 1000, 10}, true, 39},
    {"ETSI: PRI outside every type", DFS_DOMAIN_ETSI, {1, 30000, 18}, false, 0},
    {"FCC fixed pattern: 1 us at 333 us", DFS_DOMAIN_FCC, {1, 333, 9}, true, 1},
};

TEST_F(DfsRadar, PublishedTrainsAreFoundByTheirFilterAndOthersAreNot)
{
    for (const train_case &c : kTrains) {
        SCOPED_TRACE(c.name);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        // The domain changes from row to row, so the filters are loaded anew for each train; a
        // train is judged by its own domain's filters alone.
        use(c.domain, 5260, 5260, 20);
        const uint32_t seq = log_records::mark();
        feed(dfs_pulses::pulses(c.t));
        ASSERT_EQ(g_reports.size(), c.found ? 1u : 0u);
        // Without a detection there is neither a filter id in the status nor a found line to
        // compare.
        if (!c.found)
            continue;
        // The low byte of the status word holds the id of the filter that matched. The found
        // line's channel number follows from the frequency: (5260 - 5000) / 5 = 52.
        EXPECT_EQ(phyrf_dfs_stats_get()->status & 0xFFu, c.filter_id);
        EXPECT_EQ(log_records::of(seq, "DFS_DUMPS  RADAR FOUND ON CHANNEL %d (%d MHz),seg_id=%d"),
                  (std::vector<std::vector<uint32_t>>{{52, 5260, 0}}));
    }
}

TEST_F(DfsRadar, FccType0RecordCarriesTheChannelTheMinDurationAndTheOffset)
{
    dfs_pulses::train t{1, 1428, 18};
    // Sub-carrier 7 is chosen because it does not survive the conversion: 7 * 10 / 32 is 2 in
    // whole numbers, and 2 * 32 / 10 is 6. The last word of the record is therefore expected to be
    // 6, not the 7 that was fed.
    t.sidx = 7;
    feed(dfs_pulses::pulses(t));
    ASSERT_EQ(g_reports.size(), 1u);
    const std::vector<uint32_t> &r = g_reports[0];
    const uint32_t offset = 7 * 10 / 32;
    // Word 6 is compared with itself, so its value is left open while the length and the other ten
    // words are checked.
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 0, 5260, 0, 0, 0, r[6], 0, 0, offset, offset * 32 / 10}));
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u) << "the report empties the queue";
}

TEST_F(DfsRadar, TheSkipFlagAndAFlaggedChannelEntryKeepEveryPulseFromTheFilters)
{
    struct skip_case {
        const char *what;
        uint8_t skip;
        uint8_t entry_flags;
        bool found;
    };
    // The last row sets the seven bits other than bit 0 and still expects a report, so only the
    // skip bit may hold pulses back and unrelated bits in the entry must not.
    const skip_case cases[] = {
        {"neither", 0, 0, true},
        {"the skip flag", 1, 0, false},
        {"the entry's skip bit", 0, DFS_CHAN_ENTRY_F_SKIP, false},
        {"another bit of the entry", 0, 0xFEu, true},
    };
    const std::vector<dfs_pulses::pulse> train = dfs_pulses::pulses(dfs_pulses::train{1, 1428, 18});
    for (const skip_case &c : cases) {
        SCOPED_TRACE(c.what);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        phyrf_dfs_skip_set(c.skip);
        // The pointer leads to the entry that the detector reads, so writing flags through it
        // takes effect at once. It has to come after use(), because configuring a new frequency
        // clears the flags.
        dfs_chan_entry *e = phyrf_dfs_chan_entry(phyrf_dfs_ctx_id());
        ASSERT_NE(e, nullptr);
        e->flags = c.entry_flags;
        feed(train);
        EXPECT_EQ(g_reports.size(), c.found ? 1u : 0u);
        // Skipping is counted per pulse, so a held-back train adds its full 18 and a reported one
        // adds nothing.
        EXPECT_EQ(phyrf_dfs_stats_get()->skipped, c.found ? 0u : (uint32_t)train.size());
        EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u) << "skipped events still leave the queue";
    }
}

TEST_F(DfsRadar, EachChannelChangeWritesTheContextsEntryAndANewFrequencyClearsItsFlags)
{
    // SetUp has already configured 5260 MHz, so the entry is filled before the test changes
    // anything. The same pointer is read again after each later change, which works because the
    // changes write the entry in place.
    dfs_chan_entry *e = phyrf_dfs_chan_entry(phyrf_dfs_ctx_id());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->freq, 5260u);
    EXPECT_EQ(e->ieee, 52u);
    EXPECT_EQ(e->flags, 0u);
    e->flags = DFS_CHAN_ENTRY_F_SKIP;
    // The primary frequency stays at 5260 while the centre and the width change; the flags depend
    // on the primary alone.
    phyrf_dfs_configure_channel(5260, 5270, 40);
    EXPECT_EQ(e->flags, DFS_CHAN_ENTRY_F_SKIP) << "the same frequency keeps its flags";
    struct chan_case {
        uint32_t mhz;
        uint8_t ieee;
    };
    // The rows cover the channel numbering of three bands: (5500 - 5000) / 5 = 100, (2412 - 2407)
    // / 5 = 1, the special case 2484 as 14, and (5955 - 5950) / 5 = 1. Channel 1 comes up twice,
    // so a number does not identify a frequency. Neighbouring rows differ in frequency, so the
    // flags set before each change must be cleared by it.
    for (const chan_case c : {chan_case{5500, 100}, chan_case{2412, 1}, chan_case{2484, 14}, chan_case{5955, 1}}) {
        SCOPED_TRACE(c.mhz);
        e->flags = DFS_CHAN_ENTRY_F_SKIP;
        phyrf_dfs_configure_channel(c.mhz, c.mhz, 20);
        EXPECT_EQ(e->freq, c.mhz);
        EXPECT_EQ(e->ieee, c.ieee);
        EXPECT_EQ(e->flags, 0u);
    }
    EXPECT_NE(phyrf_dfs_chan_entry(DFS_CHAN_ENTRIES - 1), nullptr);
    EXPECT_EQ(phyrf_dfs_chan_entry(DFS_CHAN_ENTRIES), nullptr) << "an id past the entries has none";
    EXPECT_EQ(phyrf_dfs_chan_entry(0xFFu), nullptr);
}

TEST_F(DfsRadar, AStaggeredTrainReportsWithoutConfirmation)
{
    use(DFS_DOMAIN_ETSI, 5500, 5500, 20);
    std::vector<dfs_pulses::pulse> ps;
    uint32_t t = 1000000;
    for (uint32_t i = 0; i < 18; i++) {
        dfs_pulses::pulse p;
        p.ts = t;
        p.dur = 2;
        p.sidx = (int16_t)(i % 2 == 0 ? -30 : 30); /* a spread no confirmation would pass */
        ps.push_back(p);
        // The spacing alternates between 2600 and 3000 us, so no single interval fits the train
        // and it has to be found by the staggered test.
        t += i % 2 == 0 ? 2600 : 3000;
    }
    const uint32_t seq = log_records::mark();
    feed(ps);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(
        log_records::of(seq, "DFS_DUMPS Staggered Type MATCH filter=%u numpulseshigh=%u numpulsesmid= %u thresh=%u\n")
            .size(),
        1u);
    // Record words are unsigned, so the cast brings the sign back. Division truncates toward zero,
    // so sub-carriers 30 and -30 give 9 and -9, and the absolute value is 9 whichever pulse made
    // the detection.
    EXPECT_EQ(std::abs((int32_t)g_reports[0][9]), 30 * 10 / 32) << "the detecting pulse's own offset";
}

TEST_F(DfsRadar, ConfirmationRefusesASpreadOfSubcarriersAndRestartsTheSequence)
{
    // The timing is that of the FCC train which is reported elsewhere in these tests. The
    // sub-carriers jumping between -20 and 20 are the one difference, so a missing report comes
    // from the confirmation and not from the filters.
    std::vector<dfs_pulses::pulse> ps = dfs_pulses::pulses({1, 1428, 18});
    for (size_t i = 0; i < ps.size(); i++)
        ps[i].sidx = (int16_t)(i % 2 == 0 ? -20 : 20);
    const uint32_t seq = log_records::mark();
    feed(ps);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_FALSE(log_records::of(seq, "DFS_DEBUGS false_radar dfs->dfs_seq_num =%d\n").empty());
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u);
}

/* FCC type 0's 350 Hz row (PRI 2857 µs) with, or without, weak pulses
 * half-way between its pulses: too weak for every filter, they still sit
 * in the pulse line, where the found PRI's half fits every spacing. */
TEST_F(DfsRadar, APulseLineThatAlsoFitsHalfThePriRefusesTheMatchAsFalseRadar)
{
    struct frac_case {
        const char *what;
        bool halves;
        bool found;
    };
    for (const frac_case c : {frac_case{"the train alone", false, true}, frac_case{"with the halves", true, false}}) {
        SCOPED_TRACE(c.what);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        const uint32_t seq = log_records::mark();
        // Remembers the first refusal, because the queue and the sequence number are checked at
        // that moment; later pulses fill them again.
        bool refused = false;
        for (const dfs_pulses::pulse &p : dfs_pulses::pulses({1, 2857, 18})) {
            (void)feed(p);
            // This has to be asked between the main pulse and its half-way pulse, since the next
            // feed replaces the flow bits.
            if (!refused && flow(DFS_FLOW_FRAC_PRI)) {
                refused = true;
                EXPECT_TRUE(flow(DFS_FLOW_REFUSED));
                EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u) << "the queue is emptied";
                EXPECT_EQ(phyrf_dfs_stats_get()->seq_num, 0u) << "the sequence starts again";
            }
            if (!c.halves)
                continue;
            dfs_pulses::pulse half = p;
            // Half of 2857 in whole numbers is 1428, so the pulse line shows spacings of 1428 and
            // 1429 in turn and both lie on the half interval.
            half.ts = p.ts + 1428;
            half.rssi = 10;
            (void)feed(half);
        }
        EXPECT_EQ(g_reports.size(), c.found ? 1u : 0u) << "a refused match does not come back with the next pulse";
        EXPECT_EQ(refused, !c.found);
        const auto frac = log_records::of(seq,
                                          "%s: Rejecting Radar since Fractional PRI detected: searchpri=%lu, "
                                          "threshold=%d, fractional PRI=%lu, Fractional PRI score=%d\n");
        EXPECT_EQ(frac.empty(), c.found);
        EXPECT_EQ(log_records::of(seq, "DFS_DEBUGS false_radar dfs->dfs_seq_num =%d\n").empty(), c.found);
        // In this train the fractional check is expected to be the sole cause of refusals, so the
        // false-radar counter must equal the number of its log lines.
        if (!c.found)
            EXPECT_EQ(phyrf_dfs_stats_get()->false_radar, frac.size());
    }
}

/* Pulses at sub-carrier 0 on a channel 30 MHz from its neighbour, whose
 * duration corrections apply: the corrected duration decides the filter. */
struct dur_corr_case {
    const char *what;
    uint32_t domain;
    bool corr_flag;
    int32_t separation;
    int16_t sidx;
    uint32_t dur, pri;
    // Chooses the expected log line as well as the expected outcome: the FCC and the ETSI
    // correction log different texts.
    const char *modify_line; /* null: no correction */
};
// The rows after the two FCC corrections change one condition at a time: the flag, the separation,
// the sub-carrier, the spacing, the duration. The ETSI rows show two spacing windows, one holding
// 300 us and one holding 700 us, with 500 us in neither.
const dur_corr_case kDurCorr[] = {
    {"FCC 30 us at 300 us becomes 12 us",
     DFS_DOMAIN_FCC,
     true,
     30,
     0,
     30,
     300,
     "\n: Modify pulse dur to fit valid range \n"},
    {"the other side", DFS_DOMAIN_FCC, true, -30, 0, 30, 300, "\n: Modify pulse dur to fit valid range \n"},
    {"without the channel's flag", DFS_DOMAIN_FCC, false, 30, 0, 30, 300, nullptr},
    {"another separation", DFS_DOMAIN_FCC, true, 20, 0, 30, 300, nullptr},
    {"off sub-carrier 0", DFS_DOMAIN_FCC, true, 30, 3, 30, 300, nullptr},
    {"FCC spacing past 499 us", DFS_DOMAIN_FCC, true, 30, 0, 30, 520, nullptr},
    {"FCC duration past 32 us", DFS_DOMAIN_FCC, true, 30, 0, 33, 300, nullptr},
    {"ETSI 20 us at 300 us becomes 15 us",
     DFS_DOMAIN_ETSI,
     true,
     30,
     0,
     20,
     300,
     ":Modify ETSI pulse dur to valid range \n"},
    {"ETSI at 700 us", DFS_DOMAIN_ETSI, true, 30, 0, 20, 700, ":Modify ETSI pulse dur to valid range \n"},
    {"ETSI at 500 us, between the windows", DFS_DOMAIN_ETSI, true, 30, 0, 20, 500, nullptr},
    {"ETSI below 16 us", DFS_DOMAIN_ETSI, true, 30, 0, 15, 300, nullptr},
};

TEST_F(DfsRadar, DurationCorrectionsFollowTheChannelTheSpacingAndTheDomain)
{
    for (const dur_corr_case &c : kDurCorr) {
        SCOPED_TRACE(c.what);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(c.domain, 5500, 5500, 20);
        // Works on a copy of the record that use() has just configured and then sets it whole, so
        // the frequencies and the other flags survive. Doing this before use() would lose the
        // correction flag and the separation.
        dfs_chan_rec ch = *phyrf_dfs_chan_get();
        ch.flags |= c.corr_flag ? DFS_CHAN_F_DUR_CORR : 0u;
        ch.separation = c.separation;
        phyrf_dfs_chan_set(&ch);
        dfs_pulses::train tr{c.dur, c.pri, 16};
        tr.sidx = c.sidx;
        const uint32_t seq = log_records::mark();
        feed(dfs_pulses::pulses(tr));
        // With an expected line only that line is counted. Without one, the FCC and the ETSI lines
        // are added up, so a row that expects no correction also fails when the other domain's
        // correction runs.
        const size_t modified =
            log_records::of(seq,
                            c.modify_line != nullptr ? c.modify_line : "\n: Modify pulse dur to fit valid range \n")
                .size() +
            (c.modify_line != nullptr ? 0u : log_records::of(seq, ":Modify ETSI pulse dur to valid range \n").size());
        if (c.modify_line == nullptr) {
            EXPECT_EQ(modified, 0u);
            continue;
        }
        EXPECT_GT(modified, 0u);
        /* The first pulse has no previous one in range; every later one is
         * corrected until the detection's report. */
        EXPECT_LE(modified, 15u);
    }
    /* FCC: 30 us is no short pulse of any FCC type; corrected to 12 us the
     * train is FCC type 4's (11..23 us), found by its filter. */
    phyrf_dfs_radar_reset();
    g_reports.clear();
    use(DFS_DOMAIN_FCC, 5500, 5500, 20);
    // Same train as in the corrected run further down, with the channel's correction flag left
    // unset. This shows that the later report comes from the correction and not from a filter that
    // takes 30 us anyway.
    feed(dfs_pulses::pulses({30, 300, 16}, 2000000));
    EXPECT_TRUE(g_reports.empty()) << "uncorrected";
    phyrf_dfs_radar_reset();
    use(DFS_DOMAIN_FCC, 5500, 5500, 20);
    dfs_chan_rec ch = *phyrf_dfs_chan_get();
    ch.flags |= DFS_CHAN_F_DUR_CORR;
    ch.separation = 30;
    phyrf_dfs_chan_set(&ch);
    feed(dfs_pulses::pulses({30, 300, 16}, 2000000));
    ASSERT_EQ(g_reports.size(), 1u);
    // Filter 11 is also the one that finds 15 us pulses at 400 us in the table of trains, so the
    // corrected pulses really end up in that type.
    EXPECT_EQ(phyrf_dfs_stats_get()->status & 0xFFu, 11u);
    EXPECT_EQ(g_reports[0][4], 11u) << "the type's mindur";
}

TEST_F(DfsRadar, TheDumpSwitchesLogTheSummaryTheFftReportsAndTheRawWordsInsideTheBuffer)
{
    const char *k_sum1 =
        "DFS_DUMPS ts=%d diff_ts=%d sidx=%i dur=%d chirp=%d det=%d radar_check=%d agc_event=%d rssi=%d ";
    const char *k_sum2 = "DFS_DUMPS ts=%d delta_peak=%d delta_diff=%d total_gain=%d is_max_pw=%d ";
    const char *k_fft = "DFS_DUMPS ts=%d fft_num=%d radar_check=%d total_gain=%d base_pwr=%d peak_sidx=%i relpwr=%d "
                        "peak_mag=%d num_str_bins_ib=%d\n";
    // The loop reports begin 8240 and 8240 + 8216 = 16456 bytes into the buffer. With 20 bytes
    // more, 16476 in all, the second report just fits and its logged words lie inside the buffer.
    const uint32_t loop_buf = 8240 + 8216 + 20; /* the first FFT report and two of the loop */
    struct dump_case {
        const char *what;
        uint32_t switches;
        uint8_t fft_count;
        uint32_t size;
        size_t sum, fft, raw;
    };
    /* Raw words of a 2096-byte buffer: 0-5, 6-11, 510-511, 518-523 (the
     * rest lie past its end); of an 18432-byte one all 6 + 9 x 8. */
    const dump_case cases[] = {
        {"nothing switched on", 0, 2, loop_buf, 0, 0, 0},
        {"summary", DFS_DBG_SUMMARY_DUMP, 0, 2096, 1, 1, 0},
        {"loop reports", DFS_DBG_FFT_DUMP, 2, loop_buf, 0, 2, 0},
        {"loop reports of a short buffer", DFS_DBG_FFT_DUMP, 2, 2096, 0, 0, 0},
        {"raw words of a lent buffer", DFS_DBG_RAW_DUMP, 0, 2096, 0, 0, 20},
        {"raw words of a large buffer", DFS_DBG_RAW_DUMP, 0, 18432, 0, 0, 78},
    };
    for (const dump_case &c : cases) {
        SCOPED_TRACE(c.what);
        phyrf_dfs_radar_reset();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        phyrf_dfs_debug_set(c.switches);
        // Gives the pulse under test a predecessor, so its time difference is 5000 - 4000 = 1000.
        // The log mark is taken after this pulse, which keeps its own dump lines out of the
        // counts.
        dfs_pulses::pulse first;
        first.ts = 4000;
        (void)feed(first);
        dfs_pulses::pulse p;
        p.ts = 5000;
        p.sidx = -7;
        p.fft_count = c.fft_count;
        const std::vector<uint8_t> b = dfs_pulses::buffer(p, c.size);
        const uint32_t seq = log_records::mark();
        // The pulse is accepted whatever the buffer's size. A short buffer costs dump lines but
        // not the pulse.
        EXPECT_EQ(dfs_process_phyerr_buffer(0, b.data(), (uint32_t)b.size(), DFS_PHYERR_RING), 1u);
        const auto sum = log_records::of(seq, k_sum1);
        ASSERT_EQ(sum.size(), c.sum);
        EXPECT_EQ(log_records::of(seq, k_sum2).size(), c.sum);
        if (c.sum != 0) {
            EXPECT_EQ(sum[0][0], 5000u);
            EXPECT_EQ(sum[0][1], 1000u) << "diff_ts from the last accepted pulse";
            EXPECT_EQ((int32_t)sum[0][2], -7);
        }
        EXPECT_EQ(log_records::of(seq, k_fft).size(), c.fft);
        EXPECT_EQ(log_records::of(seq, "FFT_RAW %p 0x%x \n").size(), c.raw);
        EXPECT_EQ(log_records::of(seq, "FFT_RAW START \n").size(), c.raw != 0 ? 1u : 0u);
    }
    // Leaves no dump switched on for the tests that run afterwards.
    phyrf_dfs_debug_set(0);
}

TEST_F(DfsRadar, TheSummaryIndicationReportsEachPulseAsDetectionModeThree)
{
    phyrf_dfs_debug_set(DFS_DBG_SUMMARY_IND);
    dfs_pulses::pulse p;
    p.ts = 777000;
    p.dur = 9;
    p.rssi = 33;
    p.sidx = -12;
    p.chirp = true;
    const uint32_t seq = log_records::mark();
    (void)feed(p);
    ASSERT_EQ(g_reports.size(), 1u);
    /* Chirp bits 15-16 of the summary's third word are bits 10-11 of its
     * radar check word. */
    EXPECT_EQ(g_reports[0], (std::vector<uint32_t>{0, 3, 9, 0, 33, 0, 777000, 0, 1, 3u << 10, (uint32_t)-12}));
    EXPECT_EQ(log_records::of(seq,
                              "DFS_DUMP radar summary detection_mode=%d  timestamp=%d pulse_rssi=%d is_chirp=%d "
                              "sidx=%d\n"),
              (std::vector<std::vector<uint32_t>>{{3, 777000, 33, 1, (uint32_t)-12}}));
    // A new timestamp gets the pulse past the duplicate check, so the wrong tag is what refuses
    // it. Feeding it once more then shows the order: duplicate check first, indication next, tag
    // check last.
    p.ts = 778000;
    p.tag = 249;
    (void)feed(p);
    EXPECT_EQ(g_reports.size(), 2u) << "the indication comes before the tag check";
    (void)feed(p);
    EXPECT_EQ(g_reports.size(), 2u) << "a duplicate is not indicated";
    phyrf_dfs_debug_set(0);
}

/* ETSI type 6's row checks the delta-peak evidence: without a delta peak
 * only a peak-index delta of 4..16 between the first FFT report and the
 * first of the loop counts, and a buffer without loop reports (fft_count
 * 0) has a delta of 0. */
TEST_F(DfsRadar, WithoutLoopReportsThePeakIndexDeltaIsZeroAndTheDeltaPeakCheckRefuses)
{
    struct dp_case {
        const char *what;
        uint8_t fft_count;
        int16_t loop_peak;
        bool found;
    };
    for (const dp_case c : {dp_case{"no loop report", 0, 0, false},
                            dp_case{"a loop report 8 sub-carriers on", 1, 8, true},
                            dp_case{"a loop report 20 sub-carriers on", 1, 20, false}}) {
        SCOPED_TRACE(c.what);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_ETSI, 5500, 5500, 20);
        const uint32_t seq = log_records::mark();
        for (const dfs_pulses::pulse &p0 : dfs_pulses::pulses({25, 333, 20})) {
            dfs_pulses::pulse p = p0;
            p.fft_count = c.fft_count;
            // The buffer has the same size in all three cases, so the report count in the summary
            // decides whether the loop report is looked at, not the length.
            std::vector<uint8_t> b = dfs_pulses::buffer(p, DFS_FFT_LOOP_OFF + 20);
            // The peak index is an 11-bit field at bit 19 of the loop report's third word, so 8 is
            // written as 0x400000 and 20 as 0xA00000. The mask keeps a negative index from
            // spilling into the bits above. The first report's peak is at 0, so the index written
            // here is also the delta: 8 lies within 4 to 16, while 20 does not.
            dfs_pulses::put32(b, DFS_FFT_LOOP_OFF + 8, ((uint32_t)c.loop_peak & 0x7FFu) << 19);
            (void)dfs_process_phyerr_buffer(0, b.data(), (uint32_t)b.size(), DFS_PHYERR_RING);
        }
        EXPECT_EQ(g_reports.size(), c.found ? 1u : 0u);
        const auto refused = log_records::of(seq,
                                             "DFS_DUMPS Rejecting Radar since delta peak values are invalid : "
                                             "dl_delta_peak_match_count=%lu, dl_psidx_diff_match_count=%lu, "
                                             "rf_threshold=%lu\n");
        EXPECT_EQ(refused.empty(), c.found);
        if (c.found)
            EXPECT_EQ(phyrf_dfs_stats_get()->status & 0xFFu, 36u);
        else
            EXPECT_EQ(refused[0][1], 1u) << "no pulse's peak-index delta counted";
    }
}

/* Filter id 0's three FCC rows: a second pulse 2000 us on is below the
 * 350 Hz row's PRI and goes into the delay lines of the two 700 Hz rows
 * (which take any longer PRI); 6000 us on is past the 350 Hz row's longest
 * PRI times its multiplier. */
TEST_F(DfsRadar, EachFilterLogsWhyItRefusesOrTakesThePulse)
{
    const char *k_min = "DFS_DUMPS filterID= %d::Rejecting on individual filter min PRI deltaT=%lld "
                        "rf->rf_minpri=%u this_ts=%d";
    const char *k_max = "[%d]:filterID= %d :: Rejecting on individual filter max PRI deltaT=%lld rf->rf_minpri=%u";
    const char *k_add = "DFS_EXT adding: filter id %d, dur=%d, rssi=%d, ts=%llu\n";
    struct spacing_case {
        uint32_t spacing;
        size_t min, max;
    };
    // Several filters log the same format for one pulse, so the records are narrowed to filter 0.
    // The position of the id is a parameter because the longest-interval line starts with another
    // number and has the id second.
    auto of_filter0 = [](const std::vector<std::vector<uint32_t>> &recs, size_t id_at) {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &r : recs)
            if (r[id_at] == 0)
                out.push_back(r);
        return out;
    };
    for (const spacing_case c : {spacing_case{2000, 1, 0}, spacing_case{6000, 0, 1}}) {
        SCOPED_TRACE(c.spacing);
        phyrf_dfs_radar_reset();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        dfs_pulses::pulse p;
        p.ts = 1000000;
        (void)feed(p);
        p.ts += c.spacing;
        // Marked after the first pulse, so only the filters' decisions on the second one, which
        // has a spacing to judge, are counted.
        const uint32_t seq = log_records::mark();
        (void)feed(p);
        const auto mins = of_filter0(log_records::of(seq, k_min), 0);
        const auto maxs = of_filter0(log_records::of(seq, k_max), 1);
        ASSERT_EQ(mins.size(), c.min);
        ASSERT_EQ(maxs.size(), c.max);
        if (c.min != 0) {
            EXPECT_EQ(mins[0][1], c.spacing);
            EXPECT_GT(mins[0][2], c.spacing) << "the row's shortest PRI";
        }
        if (c.max != 0)
            EXPECT_EQ(maxs[0][2], c.spacing);
        const auto adds = of_filter0(log_records::of(seq, k_add), 0);
        ASSERT_EQ(adds.size(), 2u) << "the 700 Hz rows take it";
        EXPECT_EQ(adds[0][1], 1u);
        EXPECT_EQ(adds[0][2], 40u);
    }
}

TEST_F(DfsRadar, LongPulsesReportOnlyWhenTheBurstsSpanThreeSeconds)
{
    struct lp_case {
        uint32_t spacing;
        bool found;
    };
    // Six pulses cover five spacings: 5 * 700000 us is 3.5 s and passes the three seconds, while 5
    // * 500000 us is 2.5 s and falls short.
    for (const lp_case c : {lp_case{700000, true}, lp_case{500000, false}}) {
        SCOPED_TRACE(c.spacing);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        const uint32_t seq = log_records::mark();
        feed(dfs_pulses::pulses({60, c.spacing, 6}));
        EXPECT_EQ(g_reports.size(), c.found ? 1u : 0u);
        const auto bursts = log_records::of(seq, "bin 5 radar detected, bursts=%d\n");
        // One record with the argument 5 is expected for the long span and none for the short one.
        // Both branches spell out the vector type because a braced list cannot stand in a
        // conditional expression.
        EXPECT_EQ(bursts, c.found ? std::vector<std::vector<uint32_t>>{{5}} : std::vector<std::vector<uint32_t>>{});
    }
    /* A delta-diff byte with bit 0 set is no chirp. */
    phyrf_dfs_radar_reset();
    g_reports.clear();
    use(DFS_DOMAIN_FCC, 5260, 5260, 20);
    std::vector<dfs_pulses::pulse> ps = dfs_pulses::pulses({60, 700000, 6});
    for (auto &p : ps)
        p.delta_diff = 1;
    feed(ps);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_TRUE(flow(DFS_FLOW_NOT_CHIRP));
}

TEST_F(DfsRadar, SummaryCheckRefusesDuplicatesWrongTagsAndPulsesInTheHoldOff)
{
    dfs_pulses::pulse p;
    p.ts = 5000;
    EXPECT_EQ(feed(p), 1u);
    EXPECT_EQ(feed(p), 0u);
    EXPECT_TRUE(flow(DFS_FLOW_DUP_TS));
    // Moves to a fresh timestamp, or the duplicate check would refuse the pulse before its tag was
    // looked at.
    p.ts = 9000;
    p.tag = 249;
    EXPECT_EQ(feed(p), 0u);
    EXPECT_TRUE(flow(DFS_FLOW_TAG));
    /* A detection starts the hold-off. */
    feed(dfs_pulses::pulses({1, 1428, 18}, 2000000));
    ASSERT_EQ(g_reports.size(), 1u);
    dfs_pulses::pulse q;
    q.ts = 4000000;
    // One microsecond short of the hold-off still refuses. pass_holdoff() then adds a full period,
    // so the next pulse is well past the end whatever the clock's rounding.
    kora_sim::advance_ticks(kora_us_to_ticks(DFS_HOLDOFF_US - 1));
    EXPECT_EQ(feed(q), 0u);
    EXPECT_TRUE(flow(DFS_FLOW_HOLDOFF));
    pass_holdoff();
    q.ts = 4001000;
    EXPECT_EQ(feed(q), 1u);
    // Fed without moving the clock again: the first accepted pulse must end the hold-off and not
    // start a new one.
    q.ts = 4002000;
    EXPECT_EQ(feed(q), 1u) << "the hold-off was cleared";
}

TEST_F(DfsRadar, OtherRingsAndShortBuffersAreNotParsedPastTheirEnd)
{
    dfs_pulses::pulse p;
    p.ts = 100;
    // The radar rings 3 and 4 are turned away before anything is parsed, which the buffer count of
    // 0 confirms.
    EXPECT_EQ(feed(p, 3), 0u);
    EXPECT_EQ(feed(p, 4), 0u);
    EXPECT_EQ(phyrf_dfs_stats_get()->buffers, 0u);
    /* A summary that claims seven FFT reports in a 44-byte buffer. */
    p.fft_count = 7;
    std::vector<uint8_t> b = dfs_pulses::buffer(p, 44);
    // The claimed reports do not fit, yet the summary itself does, so the pulse is still accepted.
    // Ten bytes are too few even for the summary and count as a rejected buffer.
    EXPECT_EQ(dfs_process_phyerr_buffer(0, b.data(), (uint32_t)b.size(), DFS_PHYERR_RING), 1u);
    std::vector<uint8_t> tiny(10, 0xFF);
    EXPECT_EQ(dfs_process_phyerr_buffer(0, tiny.data(), (uint32_t)tiny.size(), DFS_PHYERR_RING), 0u);
    EXPECT_EQ(phyrf_dfs_stats_get()->rejected, 1u);
}

TEST_F(DfsRadar, LargeScaledDurationsSaturateInsteadOfWrapping)
{
    // The scaling is a percentage: 200 * 300 / 100 = 600, above the 255 that a byte can hold, so
    // the limit has to be applied before the value is stored.
    phyrf_dfs_dur_scaling_set(300);
    dfs_pulses::pulse p;
    p.ts = 1000;
    p.dur = 200; /* 600 after scaling: would wrap to 88 in a byte */
    (void)feed(p);
    EXPECT_EQ(phyrf_dfs_stats_get()->saturated, 1u);
}

TEST_F(DfsRadar, ACallTakesAtMostAHundredEventsAndTheRestWaitForTheNext)
{
    dfs_pulses::pulse p;
    p.ts = 1000000;
    ASSERT_EQ(feed(p), 1u); /* the pulse line's first pulse */
    phyrf_dfs_busy_set(1);
    // A spacing of 30000 us fits no type, so no detection can empty the queue and disturb the
    // counts. The train starts one spacing after the first pulse and, with its 102 pulses, ends
    // one spacing before the next one.
    std::vector<dfs_pulses::pulse> ps = dfs_pulses::pulses({1, 30000, 102}, 1030000);
    feed(ps);
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 102u) << "queued while the detector runs";
    phyrf_dfs_busy_set(0);
    p.ts = 1030000 + 102 * 30000;
    ASSERT_EQ(feed(p), 1u);
    // The new pulse makes 103 events in the queue and the call takes 100. The following call finds
    // 3 + 1 = 4 and empties it.
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 3u) << "100 taken, the 101st and later wait";
    p.ts += 30000;
    ASSERT_EQ(feed(p), 1u);
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DfsRadar, NonDfsChannelOnlyLogsAndEmptiesTheQueue)
{
    use(DFS_DOMAIN_FCC, 5180, 5180, 20);
    const uint32_t seq = log_records::mark();
    feed(dfs_pulses::pulses({1, 1428, 18}));
    EXPECT_TRUE(g_reports.empty());
    // One line per pulse: every one of the 18 events is taken from the queue and logged, and none
    // reaches a report. The logged argument is the frequency in MHz, despite the word chan.
    EXPECT_EQ(log_records::of(seq, "DFS_DUMPS  radar event on non-DFS chan %d").size(), 18u);
    EXPECT_EQ(log_records::of(seq, "DFS_DUMPS  radar event on non-DFS chan %d")[0], std::vector<uint32_t>{5180});
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u);
}

TEST_F(DfsRadar, OnTheWideChannelAt5250ThePulsesOfTheNonDfsHalfEndTheCall)
{
    struct half_case {
        int16_t sidx;
        bool rejected;
    };
    for (const half_case c : {half_case{-4, true}, half_case{-3, false}}) {
        SCOPED_TRACE(c.sidx);
        phyrf_dfs_radar_reset();
        // 160 MHz around 5250 reaches from 5170 to 5330 and the radar band begins at 5250, so
        // negative sub-carriers lie in the half without radar duty.
        use(DFS_DOMAIN_FCC, 5180, 5250, 160);
        const uint32_t seq = log_records::mark();
        dfs_pulses::pulse p;
        p.ts = 777;
        // The limit between -4 and -3 agrees with the record's whole-number conversion: -4 * 10 /
        // 32 is -1 MHz, while -3 * 10 / 32 truncates to 0 and no longer counts as below the
        // centre.
        p.sidx = c.sidx;
        (void)feed(p);
        EXPECT_EQ(
            log_records::of(seq, "DFS_DUMPS Rejecting as radar injected in non-DFS channel, freq offset=%d").size(),
            c.rejected ? 1u : 0u);
        EXPECT_EQ(log_records::of(seq, "DFS_EXT Ts= %u dur= %u diff_ts= %u rssi= %u is_chirp= %u").size(),
                  c.rejected ? 0u : 1u);
    }
}

TEST_F(DfsRadar, AnInjectedRadarIsReportedByTheNextCallOnADfsChannelOnly)
{
    const char *k_non_dfs = "DFS_DUMPS  radar event on non-DFS chan %d";
    /* On a channel that is no DFS channel the injection waits. */
    use(DFS_DOMAIN_FCC, 5180, 5180, 20);
    // Set while the channel is no radar channel. The call must log its pulse as usual and leave
    // the injection pending, so that it is still there after the channel change.
    phyrf_dfs_inject_set(1);
    dfs_pulses::pulse p;
    p.ts = 1000;
    uint32_t seq = log_records::mark();
    (void)feed(p);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(log_records::of(seq, k_non_dfs).size(), 1u);
    /* On 5260 MHz the next call reports it without taking a pulse. */
    phyrf_dfs_configure_channel(5260, 5260, 40);
    p.ts = 2000;
    (void)feed(p);
    ASSERT_EQ(g_reports.size(), 1u);
    // Word 4 normally holds the shortest duration of the matching type. No filter took part in an
    // injection, so the 40 MHz width stands there, and the offset words are 0.
    EXPECT_EQ(g_reports[0], (std::vector<uint32_t>{0, 0, 5260, 0, 40, 0, 0, 0, 0, 0, 0}))
        << "no filter, so the channel's width";
    EXPECT_EQ(phyrf_dfs_stats_get()->queue_len, 0u);
    // The injected report starts a hold-off too. Without this step the last pulse would be refused
    // by it, and the unchanged count would say nothing about the injection being cleared.
    kora_sim::advance_ticks(kora_us_to_ticks(DFS_HOLDOFF_US));
    p.ts = 3000;
    (void)feed(p);
    EXPECT_EQ(g_reports.size(), 1u) << "the injection was cleared";
}

TEST_F(DfsRadar, TheForcedByteRunsTheDetectorWithoutTheSettingsBits)
{
    const char *k_non_dfs = "DFS_DUMPS  radar event on non-DFS chan %d";
    struct forced_case {
        uint16_t settings;
        uint8_t forced;
        bool runs;
    };
    // Bit 8 or bit 2 of the settings is enough by itself, and so is a forced byte of 1. A forced
    // byte of 2 does not count, so the byte is compared with 1 and not just with zero.
    for (const forced_case c : {forced_case{0, 0, false},
                                forced_case{0, 1, true},
                                forced_case{1u << 8, 0, true},
                                forced_case{1u << 2, 0, true},
                                forced_case{0, 2, false}}) {
        SCOPED_TRACE(c.settings * 10 + c.forced);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        phyrf_dfs_cur_settings_set(5260, c.settings);
        phyrf_dfs_forced_set(c.forced);
        const uint32_t seq = log_records::mark();
        feed(dfs_pulses::pulses({1, 1428, 18}));
        EXPECT_EQ(log_records::of(seq, k_non_dfs).empty(), c.runs);
        EXPECT_EQ(g_reports.size(), c.runs ? 1u : 0u);
    }
}

TEST_F(DfsRadar, TheSegmentFrequencyFollowsTheChannelsWidthAndExtension)
{
    struct freq_case {
        const char *what;
        uint32_t flags;
        uint32_t use_ext;
        uint32_t want;
    };
    /* Primary 5280, centre 5290, second centre 5530. */
    const freq_case cases[] = {
        {"160 MHz", DFS_CHAN_F_160, 0, 5290},
        {"160 MHz, second segment asked", DFS_CHAN_F_160, 1, 5290},
        {"80+80, first segment", DFS_CHAN_F_8080, 0, 5290},
        {"80+80, second segment", DFS_CHAN_F_8080, 1, 5530},
        {"both centre bits", DFS_CHAN_F_PRI_CENTRE, 0, 5290},
        {"one of the centre bits only", 0x100u, 0, 5280},
        {"upper extension", 0x20000u, 0, 5290},
        {"lower extension", 0x400000u, 0, 5270},
        {"no extension", 0, 0, 5280},
    };
    for (const freq_case &c : cases) {
        SCOPED_TRACE(c.what);
        dfs_chan_rec ch = *phyrf_dfs_chan_get();
        ch.freq = 5280;
        ch.center = 5290;
        ch.center2 = 5530;
        // The flags are replaced and not added to, so a row is free of the bits that use() or the
        // previous row left.
        ch.flags = c.flags;
        phyrf_dfs_chan_set(&ch);
        EXPECT_EQ(tlv_calc_freq_info(c.use_ext), c.want);
    }
    // A zeroed record stands for no current channel: the result is 0 and the log says so.
    dfs_chan_rec none{};
    phyrf_dfs_chan_set(&none);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(tlv_calc_freq_info(0), 0u);
    EXPECT_EQ(log_records::of(seq, "%s: dfs->ic=%p, that or curchan is null?").size(), 1u);
}

TEST_F(DfsRadar, FactoryTestModeOnlyLogsTheFrequency)
{
    // TearDown sets the mode back to 0, so it cannot leak into the tests that follow.
    platform_set_fw_mode(1);
    const uint32_t seq = log_records::mark();
    feed(dfs_pulses::pulses({1, 1428, 18}));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(log_records::of(seq, "DFS_IN_FTM: Radar found on Primary detector frequecy=%d"),
              (std::vector<std::vector<uint32_t>>{{5260}}));
    EXPECT_EQ(log_records::of(seq, "DFS_DUMPS  RADAR FOUND ON CHANNEL %d (%d MHz),seg_id=%d").size(), 0u);
}

TEST_F(DfsRadar, AFactoryTestDetectionKeepsTheQueueThatAReportEmpties)
{
    struct mode_case {
        uint8_t fw_mode;
        bool kept;
    };
    for (const mode_case c : {mode_case{0, false}, mode_case{1, true}}) {
        SCOPED_TRACE((int)c.fw_mode);
        phyrf_dfs_radar_reset();
        g_reports.clear();
        use(DFS_DOMAIN_FCC, 5260, 5260, 20);
        platform_set_fw_mode(c.fw_mode);
        /* The pulse line's first pulse, the train queued while the detector
         * runs, then one more pulse lets it take them. */
        std::vector<dfs_pulses::pulse> ps = dfs_pulses::pulses({1, 1428, 20});
        // Takes the first pulse out of the way: it has no predecessor to measure a spacing from.
        // The other 19 are queued while the detector is marked busy, and last continues the train
        // at the same spacing, so one call sees the whole queue.
        ASSERT_EQ(feed(ps[0]), 1u);
        ps.erase(ps.begin());
        phyrf_dfs_busy_set(1);
        feed(ps);
        phyrf_dfs_busy_set(0);
        ASSERT_EQ(phyrf_dfs_stats_get()->queue_len, 19u);
        dfs_pulses::pulse last = ps.back();
        last.ts += 1428;
        (void)feed(last);
        // Read before the checks, since this is what the two modes differ in. The detection falls
        // inside the queued train, so some pulses are still behind it when the call ends.
        const uint32_t left = phyrf_dfs_stats_get()->queue_len;
        EXPECT_EQ(g_reports.size(), c.kept ? 0u : 1u);
        if (c.kept)
            EXPECT_GT(left, 0u) << "the pulses after the detecting one stay queued";
        else
            EXPECT_EQ(left, 0u);
    }
}

/* The radar ring through the PCSS model: PCSS 0's rings set up, ring 2's
 * elements naming the test's buffers, a train played on the MAC's channel,
 * and the ring handler's pass over them. */
class DfsRadarRing : public DfsRadar {
protected:
    static constexpr uint64_t kBus = 0x48000000u;
    static constexpr uint64_t kNowhere = 0x7E000000u; /* in no region */
    static constexpr uint32_t kBufs = 24;             /* and one element naming no memory */
    alignas(64) static inline uint8_t mem_[kBufs * DFS_PHYERR_BUF_BYTES];
    alignas(64) static inline uint8_t soc_[64 * 1024]; /* the set-up's own buffers */
    mem_region saved_row_{};
    phyrf_phy_ctx phy_{};
    void SetUp() override
    {
        DfsRadar::SetUp();
        // Keeps the region table's row, which is shared by the whole program, so that TearDown can
        // put it back.
        saved_row_ = mem_region_tbl[MEM_REGION_SLOT8];
        // Maps the bus addresses used in the ring elements onto mem_. vaddr is a 32-bit field, so
        // the array has to lie where a 32-bit address can reach it.
        platform_mem_region_row_set(
            MEM_REGION_SLOT8, mem_region{.vaddr = (uint32_t)(uintptr_t)mem_, .paddr = kBus, .size = sizeof(mem_)});
        memset(mem_, 0, sizeof mem_);
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        ASSERT_TRUE(hw_pcss_ipc::install());
        // Tunes the modelled MAC to the frequency on which the tests play their pulses, the same
        // one that DfsRadar::SetUp gave the detector.
        hwio_write(hw_air::BASE + hw_air::REG_CHAN, 5260);
        phy_.phy_id = 0;
        phy_.regs = PHY0_BASE;
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_, sizeof soc_, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        /* The ring handler reads the ring through the baseband's commands. */
        hca_rig::components_lay();
        // The set-up returns 0 on failure. It takes its own buffers from the arena, so the arena
        // has to be in place before this call.
        ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 2u), 0u);
    }
    // Undoes SetUp with the base fixture last, as it was first there. The component table is laid
    // out again at the start, in case a test has changed it.
    void TearDown() override
    {
        hca_rig::components_lay();
        hw_pcss_ipc::uninstall();
        hw_air::reset();
        kora_intr_clear(hw_phy_radar::RADAR_LINE);
        platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row_);
        DfsRadar::TearDown();
    }
    /* Lends the buffers, with an element naming no memory second. */
    void lend()
    {
        std::vector<uint64_t> e;
        for (uint32_t i = 0; i < kBufs; i++) {
            // The flag is ORed into the address word, so buffer addresses have to leave its bits
            // clear.
            e.push_back((kBus + i * DFS_PHYERR_BUF_BYTES) | PHY_PCSS_ELEM_HANDED);
            if (i == 0)
                e.push_back(kNowhere | PHY_PCSS_ELEM_HANDED);
        }
        // The drain's result must equal the 25 elements about to be written, 24 buffers and the
        // one that names no memory.
        ASSERT_EQ(phyrf_pcss_ipc_drain(&phy_, DFS_PHYERR_RING, nullptr, 0), e.size());
        ASSERT_EQ(phyrf_pcss_ipc_write_block(&phy_, DFS_PHYERR_RING, e.data(), (uint32_t)e.size()), 1u);
    }
};

TEST_F(DfsRadarRing, APlayedBurstIsWrittenInTheBufferLayoutAndFoundAndEveryElementGoesBack)
{
    lend();
    hw_phy_radar::pulse_train t;
    t.sidx = 5;
    ASSERT_EQ(hw_phy_radar::pulses(5260, t), 18u);
    /* Golden bytes of the first buffer past its timestamps: tag 250 and
     * length 24, RSSI 40 in bits 22-29, sub-carrier 5 in bits 12-22,
     * duration 1 in bits 22-31; the FFT report's tag 251 and peak index. */
    const uint8_t want[] = {0x18, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x50,
                            0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(mem_ + 4, mem_ + 24), std::vector<uint8_t>(want, want + sizeof want));
    const uint8_t fft[] = {0x00, 0x00, 0x00, 0xFB, 0x00, 0x00, 0x28, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(mem_ + 28, mem_ + 36), std::vector<uint8_t>(fft, fft + sizeof fft));
    EXPECT_EQ(memcmp(mem_, mem_ + 24, 4), 0) << "the FFT report carries the pulse's timestamp";
    EXPECT_EQ(hw_pcss_ipc::unwritten(), 1u);

    // The handler returns the elements it went through, not the pulses it parsed: 18 elements, one
    // of which names no memory, leave 17 buffers. The lost pulse is the second, so the train has
    // one gap of two spacings and is still reported.
    EXPECT_EQ(dfs_process_ring(&phy_, 0, DFS_PHYERR_RING), 18u);
    EXPECT_EQ(phyrf_dfs_stats_get()->no_region, 1u) << "the element naming no memory is skipped";
    EXPECT_EQ(phyrf_dfs_stats_get()->buffers, 17u);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(phyrf_pcss_ipc_index(&phy_, DFS_PHYERR_RING, PHYRF_PCSS_IDX_CONSUMED), 18u)
        << "every element goes back, skipped or not";
    EXPECT_EQ(phyrf_pcss_ipc_index(&phy_, DFS_PHYERR_RING, PHYRF_PCSS_IDX_READ), 18u);
}

TEST_F(DfsRadarRing, WithoutTheBasebandComponentTheRingIsLeftAsItIs)
{
    lend();
    ASSERT_EQ(hw_phy_radar::pulses(5260, hw_phy_radar::pulse_train{}), 18u);
    {
        // Takes the component away until the end of this block, where the destructor puts it back.
        // The read index staying at 0 proves that no element was used up in between.
        hca_rig::slot_swap none(HCA_COMP_BB, nullptr);
        EXPECT_EQ(dfs_process_ring(&phy_, 0, DFS_PHYERR_RING), 0u);
        EXPECT_EQ(phyrf_dfs_stats_get()->buffers, 0u);
        EXPECT_EQ(phyrf_pcss_ipc_index(&phy_, DFS_PHYERR_RING, PHYRF_PCSS_IDX_READ), 0u);
    }
    EXPECT_EQ(dfs_process_ring(&phy_, 0, DFS_PHYERR_RING), 18u) << "the elements wait for a baseband";
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(DfsRadarRing, EachRadarRingHasItsHandlersLine)
{
    struct line_case {
        uint32_t ring;
        const char *line;
    };
    for (const line_case c : {line_case{2, "DFS_DUMP Dfs0Sighandler pHandle=%d ipc_ring_id=%d\n"},
                              line_case{3, "DFS_DUMP Dfs1Sighandler pHandle=%d ipc_ring_id=%d\n"},
                              line_case{4, "DFS_DUMP Dfs2Sighandler pHandle=%d ipc_ring_id=%d\n"}}) {
        SCOPED_TRACE(c.ring);
        const uint32_t seq = log_records::mark();
        (void)dfs_process_ring(&phy_, 1, c.ring);
        // The line is logged although these rings hold nothing to process. Its arguments are the
        // handle passed in, 1, and the ring number.
        EXPECT_EQ(log_records::of(seq, c.line), (std::vector<std::vector<uint32_t>>{{1, c.ring}}));
    }
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(dfs_process_ring(&phy_, 1, 5), 0u);
    EXPECT_TRUE(log_records::formats(seq).empty()) << "no radar ring";
}

TEST_F(DfsRadarRing, OtherRingsAndAnEmptyRingParseNothing)
{
    lend();
    // Lending alone completes no element: the buffers are offered to the hardware, but no pulse
    // has been played into them.
    EXPECT_EQ(dfs_process_ring(&phy_, 0, DFS_PHYERR_RING), 0u) << "nothing completed";
    EXPECT_EQ(dfs_process_ring(&phy_, 0, 5), 0u);
    EXPECT_EQ(dfs_process_ring(nullptr, 0, DFS_PHYERR_RING), 0u);
    EXPECT_EQ(phyrf_dfs_stats_get()->buffers, 0u);
}

struct mask_case {
    uint32_t phymode, bitmap, centre;
    bool supported;
    int32_t lm, rm;
};
// The full band runs from -1024 to 1024 and is split by the sub-channel count: 128 per step for
// phymode 4, 256 for 3 and 512 for 2. Low bits of the bitmap pull in the right margin and high
// bits the left one, so 0x0C in phymode 2 gives -1024 + 2 * 512 = 0 on the left. An empty mask, a
// full one or an unknown phymode leaves the whole band.
const mask_case kMasks[] = {
    {4, 0x8001, 5530, true, -896, 896},  /* one sub-channel masked at each edge of 160 MHz */
    {3, 0x0F, 5250, false, -1024, 1024}, /* the upper half added at 5250 MHz makes all eight */
    {3, 0x0F, 5530, true, -1024, 1024 - 4 * 256},
    {2, 0x0C, 5290, true, -1024 + 2 * 512, 1024},
    {4, 0x0000, 5530, false, -1024, 1024},
    {1, 0x3, 5270, false, -1024, 1024},
    {6, 0x1, 5530, false, -1024, 1024},
};

TEST_F(DfsRadar, TheSubchannelMaskBecomesMarginsOrTheFullBand)
{
    for (const mask_case &c : kMasks) {
        SCOPED_TRACE("phymode " + std::to_string(c.phymode) + " bitmap " + std::to_string(c.bitmap));
        dfs_chan_rec ch{};
        ch.center = c.centre;
        dfs_mask_margins m{};
        const uint32_t seq = log_records::mark();
        const uint32_t r = DfsRadarMaskUnmask(&ch, c.phymode, c.bitmap, &m);
        EXPECT_EQ(m.lm, c.lm);
        EXPECT_EQ(m.rm, c.rm);
        // The status takes bits 8 to 15 from the right margin and bits 0 to 7 from the left, both
        // in place. For 896 (0x380) and -896 (low byte 0x80) that is 0x300 | 0x80 = 0x380; for the
        // full band it is 0x400.
        EXPECT_EQ(m.status, ((uint32_t)c.rm & 0xFF00u) | ((uint32_t)c.lm & 0xFFu));
        const auto refused =
            log_records::of(seq, "DFS_DUMPS for phymode=%d bitmap = 0x%X DfsRadarMaskUnmask not supported/required");
        EXPECT_EQ(refused.size(), c.supported ? 0u : 1u);
        if (!c.supported)
            EXPECT_EQ(r, 0u);
        else
            EXPECT_EQ(log_records::of(seq, "DFS_DUMPS Exit DfsRadarMaskUnmask LM=%d RM=%d bitmap=0x%X").size(), 1u);
    }
}

}  // namespace
