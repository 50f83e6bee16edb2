// The PHY debug dispatcher's board, PAPRD, polarisation and notice
// commands, driven with the host's words as unit-test module 67 hands them
// on: the polarisation mask the LPI chain limit then uses, DPD switched on
// the current channel through the transceiver, the board data's versions
// and frequency ranges in the log, and refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/phydbg_rig.h"
#include "tests/support/tpc_rig.h"

namespace {

using phydbg_rig::run;
using words = std::vector<uint32_t>;
using rows = std::vector<std::vector<uint32_t>>;

// Log checks compare rows of arguments, one row per record, in the order of the conversions in
// this format: PHY, enable, chain mask, number of transmit chains.
const char *const kPolDiv = "POL_DIV: phy %d enable %d txChainMask 0x%x nTx %d";

// Fixture for commands given as words: the first word picks the command, and in the commands that
// address a PHY the second word is its id. Log assertions count records from mark_, so a test that
// checks one format twice moves mark_ or takes a fresh mark.
class PhyDebugMisc : public phydbg_rig::fixture {
protected:
    // Undoes the global state these tests touch, so that a later test starts with diversity off
    // and no board-data image. The base class tears down last.
    void TearDown() override
    {
        // The images are vectors local to a test body and are already destroyed when this runs, so
        // the override goes first, before another step could read board data.
        phyrf_bdf_view_override(nullptr, 0);
        phyrf_lpi_reset();
        phyrf_regulatory_Install(nullptr);
        phyrf_mc_SetDpdStatusSink(nullptr);
        phydbg_rig::fixture::TearDown();
    }
    static phyrf_phy_ctx *phy0() { return phyrf_GetPhyCtx(0); }
};

// Checks that the host's mask is cut to the transmit chains of the PHY: 0xF against a transmit
// mask of 0x3 gives 0x3, which is two chains.
TEST_F(PhyDebugMisc, PolarisationDiversityKeepsOnlyTheChainsThePhyTransmitsOn)
{
    // Sets the masks of the current channel, and reading them back below proves the precondition.
    // If the transmit mask were 0xF, the cut to 0x3 could not be seen.
    phyrf_reset_SetCurChanMasks(phy0(), 0x3, 0x3);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy0(), &tx, &rx);
    ASSERT_EQ(tx, 0x3u);

    run({77, 0, 1, 0xF});
    // This pointer is read again after the later commands, so the test relies on the getter
    // handing out the live configuration and not a copy.
    const phyrf_lpi_config *lpi = phyrf_lpi_config_get();
    EXPECT_NE(phyrf_debug_GetDebugConfig()->flags & PHYRF_DBG_POL_DIVERSITY, 0u);
    EXPECT_EQ(lpi->polDiv, 1u);
    EXPECT_EQ(lpi->polDivMask, 0x3u) << "chains 2 and 3 are not the PHY's";
    EXPECT_EQ(lpi->polDivNTx, 2u);
    EXPECT_EQ(log_records::of(mark_, kPolDiv), (rows{{0, 1, 0x3, 2}}));

    /* An even enable word turns diversity off and keeps the mask given. */
    run({77, 0, 0, 0x1});
    EXPECT_EQ(lpi->polDiv, 0u);
    EXPECT_EQ(lpi->polDivMask, 0x1u);
    EXPECT_EQ(phyrf_debug_GetDebugConfig()->flags & PHYRF_DBG_POL_DIVERSITY, 0u);

    // An enable word of 2 also leaves diversity off, but the mask ends at 0 although 0x3 was
    // given. With an enable word of 0, the mask given was stored.
    run({77, 0, 2, 0x3});
    EXPECT_EQ(phyrf_debug_GetDebugConfig()->flags & PHYRF_DBG_POL_DIVERSITY, 0u);
    EXPECT_EQ(lpi->polDiv, 0u);
    EXPECT_EQ(lpi->polDivMask, 0u);
}

// Follows the mask from the debug command to its use: the same packet is asked for its chain limit
// before, during and after diversity.
TEST_F(PhyDebugMisc, ThePolarisationMaskIsTheLpiChainLimitOfAOneStreamPacket)
{
    /* A 6 GHz LPI channel whose PHY transmits on chains 0-2. */
    tpc_rig::lay(6105, 0x7);
    const uint16_t one_stream = wal_rc_make(4, 0, 7);
    // The baseline is taken before any command, because the last step expects exactly this value
    // to return.
    const uint32_t without = phyrf_bdf_LpiChainLimitOpt(1, phy0(), one_stream, 0x7);
    run({77, 0, 1, 0x5});
    EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(1, phy0(), one_stream, 0x7), 0x5u);
    // Guards the test against proving nothing: if the limit were 0x5 anyway, the check above would
    // pass without the command having any effect.
    EXPECT_NE(without, 0x5u) << "the packet's limit without diversity is another";
    /* chain 3 is not the PHY's: the limit keeps chains 0 and 2 */
    run({77, 0, 1, 0xD});
    EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(1, phy0(), one_stream, 0x7), 0x5u);
    // Switching off with an enable word of 2 must bring back the baseline limit, not leave the
    // last mask in force.
    run({77, 0, 2, 0});
    EXPECT_EQ(phyrf_bdf_LpiChainLimitOpt(1, phy0(), one_stream, 0x7), without);
}

TEST_F(PhyDebugMisc, PolarisationDiversityRefusesShortCommandsAndOtherPhys)
{
    // Copied by value, since a reference to the live configuration would change along with the
    // flags and the comparison would always hold.
    const phyrf_debug_config before = *phyrf_debug_GetDebugConfig();
    // The first three commands lack at least the mask word. The last two have all four words but
    // name PHY 1 and PHY 9, so both report a size of 4 on failure.
    for (const words &w : {words{77}, words{77, 0}, words{77, 0, 1}, words{77, 1, 1, 3}, words{77, 9, 1, 3}}) {
        run(w);
        EXPECT_EQ(phyrf_debug_GetDebugConfig()->flags, before.flags) << w.size();
        EXPECT_EQ(phyrf_lpi_config_get()->polDiv, 0u) << w.size();
    }
    EXPECT_TRUE(log_records::of(mark_, kPolDiv).empty());
}

TEST_F(PhyDebugMisc, ThePaprdTriggerSwitchesDpdOnTheCurrentChannel)
{
    // The command carries no frequency, so the 5180 in the log can only come from the current
    // channel set here.
    phyrf_cs_state_get()->cur_chan.mhz = 5180;
    const char *const kChannel = "PAPRD: Channel = %d, dpd_enable = %d";
    const struct {
        words w;
        rows logged;
    } cases[] = {
        {{78, 0, 1}, {{5180, 1}}},
        {{78, 0, 0}, {{5180, 0}}},
        {{78, 0, 7}, {{5180, 0}}}, /* anything but 1 stops */
        {{78, 0}, {}},
        {{78, 0, 1, 1}, {}},
        {{78, 1, 1}, {}}, /* no such PHY */
    };
    // Each case takes its own mark, so an empty expectation means that this command logged
    // nothing, whatever the cases before it logged.
    for (const auto &c : cases) {
        const uint32_t m = log_records::mark();
        run(c.w);
        EXPECT_EQ(log_records::of(m, kChannel), c.logged) << c.w.size();
    }
}

// Checks the version log first without an image, where both halves read 0xFF, and then with
// versions stored through the setter.
TEST_F(PhyDebugMisc, BoardCalDetailsLogTheBoardDataVersions)
{
    /* Without a board-data image both versions are absent. */
    run({59});
    EXPECT_EQ(log_records::of(mark_, "GET BOARD CAL DETAILS : BDF SW version %d.%d"), (rows{{0xFF, 0xFF}}));
    std::vector<uint8_t> img = host::bdf_default_image();
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    const uint8_t sw[] = {3, 9}, meta[] = {1, 4};
    // Moves the mark past the first command, whose 255.255 record would otherwise show up as an
    // extra row.
    mark_ = log_records::mark();
    // The two versions use four different bytes, so a swap of software and meta version, or of
    // major and minor, would show in the rows below.
    phyrf_Set_BDFVersion(sw, PHYRF_BDF_VER_TEMPLATE);
    phyrf_Set_BDFVersion(meta, PHYRF_BDF_VER_META);
    run({59});
    EXPECT_EQ(log_records::of(mark_, "GET BOARD CAL DETAILS : BDF SW version %d.%d"), (rows{{3, 9}}));
    EXPECT_EQ(log_records::of(mark_, "GET BOARD CAL DETAILS : BDF META version %d.%d"), (rows{{1, 4}}));
    EXPECT_EQ(log_records::of(mark_, "GET BOARD CAL DETAILS : radiotool : ProjectID to OTP unsupported!").size(), 1u);
    const uint32_t m = log_records::mark();
    // With a second word the command no longer logs the project id notice, which the bare command
    // logged exactly once.
    run({59, 0});
    EXPECT_TRUE(log_records::of(m, "GET BOARD CAL DETAILS : radiotool : ProjectID to OTP unsupported!").empty());
}

TEST_F(PhyDebugMisc, StartAndEndFrequenciesAreTheRangesThePhyAcceptsChannelsIn)
{
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    ASSERT_NE(rs->pFreqLimits, nullptr);
    // Copies the limits, so the expected rows hold the values from before the command ran.
    const phyrf_freq_limits l = *rs->pFreqLimits;
    run({70, 0});
    EXPECT_EQ(log_records::of(mark_, "START_END_FREQ: phy %d 2 GHz start %d MHz end %d MHz"),
              (rows{{0, l.lo2g, l.hi2g}}));
    EXPECT_EQ(log_records::of(mark_, "START_END_FREQ: phy %d 5 GHz start %d MHz end %d MHz"),
              (rows{{0, l.lo5g, l.hi5g}}));
    /* a frequency in the logged 5 GHz range is one the PHY takes */
    rs->pDevCapsStruct->boardOpFlags |= 1u;
    // Asks for the lowest 5 GHz frequency itself, which shows that the lower end of the range is
    // inclusive.
    EXPECT_EQ(phyrf_reset_IsFreqSupported(l.lo5g), 1u);

    const uint32_t m = log_records::mark();
    run({70, 1});
    run({70});
    // PHY 1 is reported as invalid, while the command without a PHY word logs nothing: two
    // commands, one row.
    EXPECT_EQ(log_records::of(m, "Invalid PHY ID = %d"), (rows{{1}}));
    EXPECT_TRUE(log_records::of(m, "START_END_FREQ: phy %d 2 GHz start %d MHz end %d MHz").empty());
}

TEST_F(PhyDebugMisc, NoticeCommandsLogTheirValueForTheirFormOnly)
{
    // In the expected rows, {{}} means one record without arguments and {} means no record at all.
    // Command 63 logs its notice for any number of words, while 87 and 111 insist on their exact
    // form.
    const struct {
        words w;
        const char *fmt;
        rows logged;
    } cases[] = {
        {{87, 5}, "COEX_SEM_CRASH: value = %d", {{5}}},
        {{87, 5, 6}, "COEX_SEM_CRASH: value = %d", {}},
        {{111, 0, 2}, "FORCED_RX_GAIN_MODE: mode = %d", {{2}}},
        {{111, 1, 2}, "FORCED_RX_GAIN_MODE: mode = %d", {}},
        {{111, 0}, "FORCED_RX_GAIN_MODE: mode = %d", {}},
        {{63}, "SET BOARD ID TO OTP : radiotool : BoardID to OTP unsupported!", {{}}},
        {{63, 1, 2, 3}, "SET BOARD ID TO OTP : radiotool : BoardID to OTP unsupported!", {{}}},
    };
    for (const auto &c : cases) {
        const uint32_t m = log_records::mark();
        // The snapshot is taken just before the command and compared after it, so a notice command
        // that altered any state the snapshot covers fails here.
        const phydbg_rig::snapshot before = phydbg_rig::snapshot::take();
        run(c.w);
        EXPECT_EQ(log_records::of(m, c.fmt), c.logged) << c.w[0] << " n=" << c.w.size();
        // A known command in a wrong form is dropped silently. It must not be reported as an
        // unknown sub command.
        EXPECT_EQ(log_records::of(m, "Invalid or Unsupported halphy debug sub command: %d").size(), 0u);
        EXPECT_TRUE(phydbg_rig::snapshot::take() == before);
    }
}

TEST_F(PhyDebugMisc, TheRegulatoryQueryAnswersFromTheInstalledDatabase)
{
    // With null installed the query answers from the default tables, so the test takes its
    // expected codes and counts from those tables instead of fixing numbers.
    phyrf_regulatory_Install(nullptr);
    const phyrf_reg_tables *t = phyrf_regulatory_Tables();
    ASSERT_NE(t, nullptr);
    ASSERT_GT(t->n_countries, 0u);
    ASSERT_GT(t->n_pairs, 0u);
    // Codes are stored low byte first: 840 is 0x348, held as 0x48 then 0x03. The pair code below
    // is read the same way.
    const uint32_t country = (uint32_t)(t->countries[0] | t->countries[1] << 8);
    const uint32_t pair = (uint32_t)(t->pairs[0] | t->pairs[1] << 8);
    const char *const kCode = "REGDB_QUERY: code type %d code 0x%x known %d";

    run({91, 0, 0});
    EXPECT_EQ(log_records::of(mark_, "REGDB_QUERY: regdb selected %d from board data %d countries %d domain pairs %d"),
              (rows{{1, t->from_board, t->n_countries, t->n_pairs}}));

    // Asking for the country code as a domain pair must give an unknown code. Should the first
    // country and first pair share a number, the next number is asked instead.
    const struct {
        words w;
        rows logged;
    } cases[] = {
        {{91, 0, 1, 0, country}, {{0, country, 1}}},
        {{91, 0, 1, 1, pair}, {{1, pair, 1}}},
        {{91, 0, 1, 1, country == pair ? country + 1 : country}, {{1, country == pair ? country + 1 : country, 0}}},
        {{91, 0, 1, 0, 0xFFFE}, {{0, 0xFFFE, 0}}},
        {{91, 0, 1, 2, country}, {}}, /* no third kind of code */
        {{91, 0, 1, 0}, {}},          /* the code is missing */
        {{91, 1, 1, 0, country}, {}}, /* no such PHY */
    };
    for (const auto &c : cases) {
        const uint32_t m = log_records::mark();
        run(c.w);
        EXPECT_EQ(log_records::of(m, kCode), c.logged) << c.w.size();
    }
    const uint32_t m = log_records::mark();
    run({91, 0, 1, 0});
    run({91, 0, 9});
    run({91, 0});
    // The count includes the command word, so {91, 0, 1, 0} reports 4. The last command, {91, 0},
    // has no query word and adds a row to neither list.
    EXPECT_EQ(log_records::of(m, "REGDB_QUERY: invalid code query, num_args %d"), (rows{{4}}));
    EXPECT_EQ(log_records::of(m, "REGDB_QUERY: invalid query %d"), (rows{{9}}));

    // Reads the programmed pair of values directly from the database module, so the logged row is
    // compared with its state and not with fixed codes.
    uint32_t want_country = 0, want_pair = 0;
    phyrf_regulatory_Programmed(&want_country, &want_pair);
    const uint32_t m2 = log_records::mark();
    run({91, 0, 2});
    EXPECT_EQ(log_records::of(m2, "REGDB_QUERY: current country 0x%x domain pair 0x%x"),
              (rows{{want_country, want_pair}}));
}

TEST_F(PhyDebugMisc, TheVersionsAreTheDeviceLibrariesAnswers)
{
    const char *const kVersions = "PDL Version : %d.%d - RDL Version : %d.%d";
    {
        chip_rec_rig::recording_chip chip;
        chip.output[356] = {7, 12, 1, 2}; /* the PHY device library: its word A first */
        chip.output[355] = {3, 41};       /* the RF device library */
        run({22});
        run({22, 0, 5}); /* any count */
    }
    // Both commands give the same row, so extra words change nothing. Only the first two words of
    // each answer are logged: 7.12 for the PHY library, without its 1 and 2, and 3.41 for the RF
    // library.
    EXPECT_EQ(log_records::of(mark_, kVersions), (rows{{7, 12, 3, 41}, {7, 12, 3, 41}}));
    const uint32_t m = log_records::mark();
    {
        chip_rec_rig::recording_chip chip;
        chip.status[356] = PHYDEV_ABSENT;
        chip.status[355] = PHYDEV_ABSENT;
        run({22});
    }
    EXPECT_EQ(log_records::of(m, kVersions), (rows{{0, 0, 0, 0}})) << "a library without a version answers 0.0";
}

/* Fills the board data's common section of the image the test put in
 * place with byte b, keeping the configuration byte (the band mask the view
 * of the image is laid out by). */
void fill_common(uint8_t b)
{
    uint8_t *begin = phyrf_bdf_section(phyrf_bdf_view_current(), PHYRF_BDF_COMMON);
    ASSERT_NE(begin, nullptr);
    // The fill below covers the whole section, this byte included, so it has to be saved first and
    // written back afterwards.
    const uint8_t config = begin[PHYRF_BDF_CONFIG_OFFSET];
    std::fill(begin, begin + phyrf_bdf_section_bytes(PHYRF_BDF_COMMON), b);
    begin[PHYRF_BDF_CONFIG_OFFSET] = config;
    // Asks for the view again, now over the altered bytes, to prove that it still resolves. A
    // failed ASSERT leaves only this helper, and the calling test continues with the failure
    // recorded.
    ASSERT_NE(phyrf_bdf_view_current().img, nullptr);
}

TEST_F(PhyDebugMisc, TheFeatureFlagsAreTheBoardDatasCustomWordsAndTheBitAsked)
{
    const char *const kWord = "BDF_FEATURE_FLAGS: custom board flags word %d = 0x%x";
    const char *const kBit = "BDF_FEATURE_FLAGS: bit %d = %d";
    std::vector<uint8_t> img = host::bdf_default_image();
    phyrf_bdf_view_override(img.data(), (uint32_t)img.size());
    fill_common(0xA5); /* every flag word reads 0xA5A5A5A5 */

    run({71, 0});
    EXPECT_EQ(log_records::of(mark_, kWord),
              (rows{{0, 0xA5A5A5A5u}, {1, 0xA5A5A5A5u}, {2, 0xA5A5A5A5u}, {3, 0xA5A5A5A5u}}));
    EXPECT_TRUE(log_records::of(mark_, kBit).empty());

    // 0xA5 is 10100101 in binary, so bits 0, 2, 5 and 7 of each byte are set. Four 32-bit words
    // hold bits 0 to 127: bit 64 is bit 0 of word 2, and bit 126 is bit 30 of word 3, bit 6 of its
    // top byte, hence 0.
    const struct {
        uint32_t bit, value;
    } bits[] = {{0, 1}, {1, 0}, {2, 1}, {6, 0}, {7, 1}, {64, 1}, {126, 0}, {127, 1}};
    for (const auto &b : bits) {
        const uint32_t m = log_records::mark();
        run({71, 0, b.bit});
        EXPECT_EQ(log_records::of(m, kBit), (rows{{b.bit, b.value}})) << b.bit;
    }

    // Bit 7 was 1 before this fill and must now read 0, so the command has to look at the current
    // board data each time.
    fill_common(0x00);
    const uint32_t m = log_records::mark();
    run({71, 0, 7});
    run({71, 0, 128});
    run({71, 1, 7});
    run({71, 0, 7, 0});
    run({71});
    EXPECT_EQ(log_records::of(m, kBit), (rows{{7, 0}}));
    EXPECT_EQ(log_records::of(m, "BDF_FEATURE_FLAGS: invalid bit %d"), (rows{{128}}));
    // Bit 128 is refused only after the words were logged, so {71, 0, 7} and {71, 0, 128} give
    // four rows each. The other three commands log no words.
    EXPECT_EQ(log_records::of(m, kWord).size(), 8u) << "two commands of the accepted form";
}

TEST_F(PhyDebugMisc, TheTargetRateToPowerTableGoesToTheBoardDataWithItsEightValues)
{
    const char *const kStatus = "SETTGTR2PTABLE return status = %d\n";
    // Empties the transceiver journal, so that the list below holds the one command sent by this
    // run.
    phydbg_rig::trx_clear();
    run({119, 1, 2, 3, 4, 5, 6, 7, 8});
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    ASSERT_EQ(phydbg_rig::trx_cmds(), (std::vector<uint32_t>{0x11780}));
    /* The board data's block: the first value whole, then the bytes and the
     * 16-bit value of the table, the last value whole. */
    uint32_t w = 0;
    const hcaCmdLayout *layout = hcaCmdLayoutOf(0x11780);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->fields, 8u);
    // Finds where the eighth value lies through the command's own layout and stores its width in
    // w. The offset is in bytes, hence the alignment check before it is divided into a word index.
    const uint32_t last = hcaCmdFieldOffset(layout, 7, &w);
    EXPECT_EQ(w, 4u);
    ASSERT_EQ(last % 4u, 0u);
    EXPECT_EQ(j->f[0].w[last / 4u], 8u);
    EXPECT_EQ(j->f[0].w[0], 1u);
    const rows logged = log_records::of(mark_, kStatus);
    ASSERT_EQ(logged.size(), 1u);
    // Makes the same call directly to learn the expected status. It follows the journal checks,
    // and the journal is cleared again before the refused forms run.
    EXPECT_EQ(logged[0][0], hcaTrxCmd_11780(1, 2, 3, 4, 5, 6, 7, 8)) << "the board data's own answer";

    const uint32_t m = log_records::mark();
    phydbg_rig::trx_clear();
    run({119, 1, 2, 3, 4, 5, 6, 7});
    run({119, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_TRUE(log_records::of(m, kStatus).empty());
    EXPECT_TRUE(phydbg_rig::trx_cmds().empty());
}

TEST_F(PhyDebugMisc, ThePcssStartReachesTheBasebandForAPhyOfTheImageOnly)
{
    // Lists the ids of the baseband commands journalled so far. The loop is bounded by the frame
    // array as well as by the count, so it stays inside the array even if the count is larger.
    const auto bb_cmds = [] {
        std::vector<uint32_t> out;
        const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
        for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
            out.push_back(j->f[i].cmdId);
        return out;
    };
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    run({23, 0});
    // One start command for PHY 0 reaches the baseband, and no invalid id is logged.
    EXPECT_EQ(bb_cmds(), (std::vector<uint32_t>{0x110E}));
    EXPECT_TRUE(log_records::of(mark_, "PCSS: Invalid PHY ID = %d").empty());

    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    run({23, 1});
    run({23, 0x201}); /* the PHY id is the low byte */
    run({23, 0, 0});
    run({23});
    EXPECT_TRUE(bb_cmds().empty());
    // 0x201 has the low byte 1, so it is refused and logged as PHY 1, the same as the plain 1. The
    // forms with a wrong number of words log nothing.
    EXPECT_EQ(log_records::of(mark_, "PCSS: Invalid PHY ID = %d"), (rows{{1}, {1}}));
}

}  // namespace
