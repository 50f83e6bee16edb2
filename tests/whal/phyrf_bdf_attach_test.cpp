// The PHY's board-data attach over the host's images: the regions and
// length of every configuration, images refused on their checksum or
// length (the attach goes on without them), the attach rules (segments,
// the MAC-address stop, bands, the calibration-database marks, the radar
// detector's allocation failures and seeds), the board tables and the
// register defaults in their order with the microsecond sync between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chips/int/regs.h"
#include "core/err/err_kvi_client.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_cal_fcs.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_dfs.h"
#include "platform/hostdata/platform_board_rec.h"
#include "platform/platform_init.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/bdf_attach_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/phyrf_dfs_filters_double.h"
#include "tests/support/phyrf_hca_bb_alloc_double.h"

namespace phyrf_bdf_attach_test {

using bdf_attach_rig::BdfAttach;
using bdf_attach_rig::count_fmt;

/* The pulse detector's filters of no domain, as before the first start
 * (a start for a domain without tables builds none). */
void filters_forget() { EXPECT_EQ(dfs_InitRadarFilters(0), -1); }

/* ---- checksum ------------------------------------------------------------------------ */

TEST(BdfChecksum, HalfWordsXorToAllOnesOverGoldenBlocks)
{
    struct row {
        std::vector<uint8_t> bytes;
        uint32_t status;
        uint16_t sum;
    };
    // The bytes are read as little-endian half-words and XORed. 34 12 CB ED gives 0x1234 ^ 0xEDCB
    // = 0xFFFF, which passes; with EC as the last byte the result is 0xFEFF, so one flipped bit
    // shows up in the reported sum. The odd-length row reports 0 although its first two bytes
    // alone would pass: an odd block isn't summed in part.
    const row rows[] = {
        {{0xFF, 0xFF}, PHYRF_BDF_OK, 0xFFFF},
        {{0x34, 0x12, 0xCB, 0xED}, PHYRF_BDF_OK, 0xFFFF},
        {{0x00, 0x00}, PHYRF_BDF_ERR_CHECKSUM, 0x0000},
        {{0x34, 0x12, 0xCB, 0xEC}, PHYRF_BDF_ERR_CHECKSUM, 0xFEFF},
        {{0xFF, 0xFF, 0x01}, PHYRF_BDF_ERR_ODD_LEN, 0},
    };
    // The starting value is neither 0 nor a passing sum, so reading 0 afterwards proves that the
    // null case writes the result instead of leaving the caller's variable as it was.
    uint16_t none = 0xABCD;
    EXPECT_EQ(phyrf_bdf_VerifyChecksum(nullptr, 2, &none), (uint32_t)PHYRF_BDF_ERR_NONE);
    EXPECT_EQ(none, 0u);
    for (const row &r : rows) {
        uint16_t sum = 0xABCD;
        EXPECT_EQ(phyrf_bdf_VerifyChecksum(r.bytes.data(), (uint32_t)r.bytes.size(), &sum), r.status) << r.bytes.size();
        EXPECT_EQ(sum, r.sum);
    }
}

/* ---- regions and length of every configuration ---------------------------------------- */

TEST_F(BdfAttach, EveryConfigurationCarvesItsRegionsAndLength)
{
    struct row {
        uint8_t config;
        size_t a, b, c, len;
    };
    // The configuration's bits 0, 1 and 2 add regions A, B and C behind a common part of 40960
    // bytes. A takes 22528 bytes, B 59392 and C 68608, and each region starts where the previous
    // present one ends. Configuration 5 has A at 40960 and C at 40960 + 22528 = 63488, and ends at
    // 63488 + 68608 = 132096. An offset of 0 marks a region that the configuration lacks.
    const row rows[] = {
        {0, 0, 0, 0, 40960},
        {1, 40960, 0, 0, 63488},
        {2, 0, 40960, 0, 100352},
        {3, 40960, 63488, 0, 122880},
        {4, 0, 0, 40960, 109568},
        {5, 40960, 0, 63488, 132096},
        {6, 0, 40960, 100352, 168960},
        {7, 40960, 63488, 122880, 191488},
    };
    for (const row &r : rows) {
        // The framework has already run SetUp once; running it again for each row gives the row
        // its own context and log, without which the exact counts below would include the rows
        // before.
        SetUp();
        attach(bdf_attach_rig::image(r.config));
        ASSERT_NE(ctx(), nullptr);
        EXPECT_EQ(ctx()->bdf_status, (uint32_t)PHYRF_BDF_OK) << (int)r.config;
        EXPECT_EQ(ctx()->bdf, img_.data());
        EXPECT_EQ(ctx()->bdf_len, r.len) << (int)r.config;
        EXPECT_EQ(off(ctx()->region_a), r.a) << (int)r.config;
        EXPECT_EQ(off(ctx()->region_b), r.b) << (int)r.config;
        EXPECT_EQ(off(ctx()->region_c), r.c) << (int)r.config;
        // Bit 1 of the configuration is region B. Without that region no detector interface is
        // created, and its "called" line is missing as well.
        EXPECT_EQ(g_dfs_ic != nullptr, (r.config & 2) != 0) << "the detector follows region B: " << (int)r.config;
        EXPECT_EQ(count_fmt(log(), "%s: called; ptr="), (r.config & 2) != 0 ? 1u : 0u);
        EXPECT_EQ(count_fmt(log(), "error in BDF CRC sum"), 0u);
        EXPECT_EQ(ctx()->attached, 1u);
        /* The attach says what it carved. */
        std::vector<std::vector<uint32_t>> said;
        // rfind with position 0 is a prefix test. All matching lines are gathered and the whole
        // list is compared, so a second carving line would fail just as a missing one would.
        for (const bdf_attach_rig::log_line &l : log())
            if (l.fmt.rfind("phyrf_bdf_attach: configuration 0x%x, %u bytes, region A at", 0) == 0)
                said.push_back(l.args);
        EXPECT_EQ(said,
                  (std::vector<std::vector<uint32_t>>{
                      {r.config, (uint32_t)r.len, (uint32_t)r.a, (uint32_t)r.b, (uint32_t)r.c}}))
            << (int)r.config;
    }
}

/* ---- refused images ---------------------------------------------------------------------- */

TEST_F(BdfAttach, ARefusedImageStaysUnattachedAndTheAttachGoesOn)
{
    struct row {
        const char *what;
        std::vector<uint8_t> img;
        uint32_t status;
        bool crc_line;
    };
    // Cutting one half-word keeps the length even, so this image can't be refused as an odd block.
    // It has to be refused because it ends before the last region of configuration 7 does.
    std::vector<uint8_t> short7 = bdf_attach_rig::image(7);
    short7.resize(short7.size() - 2);
    std::vector<uint8_t> tiny = bdf_attach_rig::image(7);
    tiny.resize(402);
    // The last column separates the two kinds of refusal: a wrong sum is logged with the CRC line,
    // while an image that is too short reports PHYRF_BDF_ERR_SHORT and logs no sum, even though
    // the cut may have spoilt its checksum too.
    const row rows[] = {
        {"bad sum, configuration 7", bdf_attach_rig::image_bad_sum(7), PHYRF_BDF_ERR_CHECKSUM, true},
        {"bad sum, configuration 0", bdf_attach_rig::image_bad_sum(0), PHYRF_BDF_ERR_CHECKSUM, true},
        {"shorter than its configuration lays out", short7, PHYRF_BDF_ERR_SHORT, false},
        {"no configuration byte", tiny, PHYRF_BDF_ERR_SHORT, false},
    };
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (const row &r : rows) {
        SetUp();
        // The address is the evidence that the attach got past the refused image: it reaches mac_
        // only if the later address step still runs.
        trx_rec_rig::mac_set(mac);
        attach(r.img);
        ASSERT_NE(ctx(), nullptr) << r.what;
        EXPECT_EQ(ctx()->bdf_status, r.status) << r.what;
        // A refusal has to leave the image pointer and all three region pointers null, so that
        // nothing later in the attach can read from an image that failed its checks.
        EXPECT_EQ(ctx()->bdf, nullptr) << r.what;
        EXPECT_EQ(ctx()->region_a, nullptr) << r.what;
        EXPECT_EQ(ctx()->region_b, nullptr) << r.what;
        EXPECT_EQ(ctx()->region_c, nullptr) << r.what;
        EXPECT_EQ(g_dfs_ic, nullptr) << "no detector on a refused image: " << r.what;
        EXPECT_EQ(count_fmt(log(), "error in BDF CRC sum = %x\n"), r.crc_line ? 1u : 0u) << r.what;
        EXPECT_EQ(count_fmt(log(), "phyrf_bdf_attach: configuration 0x"), 0u) << "nothing carved: " << r.what;
        /* The rest of the attach ran: the address and the defaults. */
        EXPECT_EQ(ctx()->attached, 1u) << r.what;
        EXPECT_EQ(memcmp(mac_, mac, 6), 0) << r.what;
        // The full register defaults sync the microsecond timer twice, once in the middle and once
        // at the very end, so two load writes show that the defaults ran to completion.
        EXPECT_EQ(hw_write_log::writes_to(USEC_TIMER_LOAD).size(), 2u) << r.what;
    }
}

TEST_F(BdfAttach, TheCrcLineCarriesTheSumFound)
{
    std::vector<uint8_t> img = bdf_attach_rig::image(0);
    // Offset 100 is even, so this byte is the low half of its half-word. Flipping its bit 0 flips
    // bit 0 of the XOR, which turns the good sum 0xFFFF into 0xFFFE.
    img[100] ^= 0x01; /* the sum's low bit flips */
    attach(img);
    bool seen = false;
    for (const auto &l : log())
        if (l.fmt == "error in BDF CRC sum = %x\n") {
            seen = true;
            ASSERT_EQ(l.args.size(), 1u);
            EXPECT_EQ(l.args[0], 0xFFFEu);
        }
    // Needed because the checks inside the loop don't run at all if the line was never logged.
    EXPECT_TRUE(seen);
}

TEST_F(BdfAttach, ANullImageDoesNothing)
{
    // The length is non-zero on purpose, so the null pointer alone must stop the attach before it
    // makes a context, sends a command or writes a register.
    phyrf_bdf_attach_image(nullptr, 100, mac_);
    EXPECT_EQ(ctx(), nullptr);
    EXPECT_EQ(trx_rec_rig::log().n_sent, 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(BdfAttach, AnImageNoBoardDataSlotHoldsIsReadAsEmpty)
{
    const std::vector<uint8_t> img = bdf_attach_rig::image(7);
    // This entry point takes no length, so the length has to come from the board-data slot that
    // holds the address. The vector here is a complete image, but its address belongs to no slot;
    // the length counts as 0 and the image is refused as too short.
    phyrf_bdf_attach(img.data(), mac_);
    ASSERT_NE(ctx(), nullptr);
    EXPECT_EQ(ctx()->bdf_status, (uint32_t)PHYRF_BDF_ERR_SHORT);
    EXPECT_EQ(ctx()->bdf, nullptr);
    EXPECT_EQ(g_dfs_ic, nullptr);
}

/* ---- attach rules ------------------------------------------------------------------------ */

TEST_F(BdfAttach, SegmentFlagChoosesOneOrTwoPulseRings)
{
    struct row {
        uint8_t single;
        bool ext_ring;
        uint8_t second_param;
    };
    // With one segment there is no second ring and the second segment parameter stays 0. With two
    // segments the extension ring exists and that parameter takes its default.
    const row rows[] = {{1, false, 0}, {0, true, DFS_SEG_PARAM_DEFAULT}};
    for (const row &r : rows) {
        SetUp();
        // Must come before the attach, which allocates the rings and reads the flag while doing
        // so.
        phyrf_dfs_single_segment_set(r.single);
        attach(bdf_attach_rig::image(2));
        ASSERT_NE(g_dfs_ic, nullptr);
        ath_dfs *dfs = g_dfs_ic->ic_dfs;
        ASSERT_NE(dfs, nullptr);
        ASSERT_NE(dfs->pulses, nullptr);
        // A mask of 1023 belongs to a ring of 1024 entries, whose index wraps by ANDing; it only
        // works for sizes that are powers of two.
        EXPECT_EQ(dfs->pulses->pl_mask, 1023u);
        EXPECT_EQ(dfs->pulses_ext_seg != nullptr, r.ext_ring) << (int)r.single;
        if (dfs->pulses_ext_seg != nullptr)
            EXPECT_EQ(dfs->pulses_ext_seg->pl_mask, 1023u);
        EXPECT_EQ(dfs->seg_param[0], 0x91u);
        EXPECT_EQ(dfs->seg_param[1], r.second_param) << (int)r.single;
    }
}

TEST_F(BdfAttach, AZeroMacAnswerEndsTheAttachAfterTheRadarStep)
{
    // An answer of 0 to the address command is what ends the attach. The steps before it, the
    // radar detector among them, have already run and aren't undone.
    trx_rec_rig::answer_set(HCA_TRX_CMD_11600, 0);
    attach(bdf_attach_rig::image(7));
    EXPECT_NE(g_dfs_ic, nullptr) << "the radar step ran";
    // The order of the commands is the proof here: the address command has to be the last one
    // sent, so no later step can have talked to the transceiver.
    const std::vector<uint32_t> cmds = bdf_attach_rig::trx_cmds();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), HCA_TRX_CMD_11600) << "nothing after the address command";
    // 0xEE is the fill that mac_ holds before an attach, so any byte written by the attach would
    // show.
    for (uint8_t b : mac_)
        EXPECT_EQ(b, 0xEEu) << "mac_out untouched";
    EXPECT_TRUE(hw_model::write_log().empty()) << "no register default";
    EXPECT_EQ(count_fmt(log(), "CALDB:"), 0u);
    // The context exists but isn't marked attached, which is how a caller can tell this early end
    // from a complete attach.
    EXPECT_EQ(ctx()->attached, 0u);
}

TEST_F(BdfAttach, TheTransceiversAddressGoesToTheCaller)
{
    const uint8_t mac[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
    trx_rec_rig::mac_set(mac);
    attach(bdf_attach_rig::image(0));
    EXPECT_EQ(memcmp(mac_, mac, 6), 0);
}

TEST(BdfCaldb, BandsByFrequency)
{
    struct row {
        uint32_t mhz, band;
    };
    // The rows sit on both sides of each edge: 4800 is still band 2 and 4801 already band 1, 5920
    // is still band 1 and 5921 already band 4. The bands are named by separate bits, not by
    // consecutive numbers.
    const row rows[] = {{2412, 2}, {4800, 2}, {4801, 1}, {5920, 1}, {5921, 4}, {7115, 4}};
    for (const row &r : rows)
        EXPECT_EQ(phyrf_caldb_band_of(r.mhz), r.band) << r.mhz;
}

TEST_F(BdfAttach, OnePhyWithOnly5GhzKeepsThe5GhzGroupABitsAndNumbersFromFirstA)
{
    /* Entries 0-1 lie before group A; group A is entries 2-7. */
    const uint32_t freqs[] = {2412, 2437, 2462, 5180, 5955, 5500, 4800, 4801};
    // Eight entries, with group A starting at entry 2. Group A's own channel index i is therefore
    // the table entry minus 2.
    phyrf_chan_tbl_set(freqs, 8, 2);
    // Band 1 is the 5 GHz one, so 2.4 GHz and 6 GHz channels must drop out of the calibration
    // database even where they lie inside group A.
    phyrf_bdf_supported_bands_set(1);
    attach(bdf_attach_rig::image(0));
    const phyrf_chan_tbl *t = phyrf_chan_tbl_get();
    /* Group A channel i is bit 31 - i of word 0; 2462 (i = 0), 5955 (2) and
     * 4800 (4) are not 5 GHz channels. */
    EXPECT_EQ(supportedsubBandsIncalDB_A[0], 0xFFFFFFFFu & ~(1u << 31) & ~(1u << 29) & ~(1u << 27));
    // With one PHY the second group has no channels, so all five of its words must be 0.
    for (uint32_t w = 0; w < 5; w++)
        EXPECT_EQ(supportedsubBandsIncalDB_B[w], 0u) << w;
    struct want {
        uint32_t entry, in, index;
    };
    // Database numbers start at group A's first entry and go up only for channels that are kept.
    // Entries 3, 5 and 7 get 2, 3 and 4, so a number differs from its table entry as soon as one
    // channel has been skipped. Skipped channels carry PHYRF_CALDB_INDEX_NONE, never a number that
    // could be mistaken for a slot.
    const want wants[] = {{2, 0, PHYRF_CALDB_INDEX_NONE},
                          {3, 1, 2},
                          {4, 0, PHYRF_CALDB_INDEX_NONE},
                          {5, 1, 3},
                          {6, 0, PHYRF_CALDB_INDEX_NONE},
                          {7, 1, 4}};
    for (const want &w : wants) {
        EXPECT_EQ(t->e[w.entry].in_caldb, w.in) << w.entry;
        EXPECT_EQ(t->e[w.entry].caldb_index, w.index) << w.entry;
    }
    EXPECT_EQ(t->e[0].in_caldb, 0u);
    EXPECT_EQ(t->countA, 3u);
    EXPECT_EQ(t->countB, 0u);
    EXPECT_EQ(phyrf_caldb_groups_get()->built, 1u);
    // The three kept channels, 5180, 5500 and 4801, are all counted under the first band slot.
    EXPECT_EQ(phyrf_caldb_groups_get()->per_band[0], 3u);
    /* The ten mask lines, A then B, each with its index and word. */
    std::vector<std::pair<std::string, std::vector<uint32_t>>> caldb;
    for (const auto &l : log())
        if (l.fmt.rfind("CALDB:", 0) == 0)
            caldb.push_back({l.fmt, l.args});
    ASSERT_EQ(caldb.size(), 10u);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(caldb[i].first,
                  i < 5 ? "CALDB: supportedsubBandsIncalDB_A[%d]: 0x%x"
                        : "CALDB: supportedsubBandsIncalDB_B[%d]: 0x%x");
        ASSERT_EQ(caldb[i].second.size(), 2u);
        EXPECT_EQ(caldb[i].second[0], i % 5);
        EXPECT_EQ(caldb[i].second[1], i < 5 ? supportedsubBandsIncalDB_A[i % 5] : supportedsubBandsIncalDB_B[i % 5]);
    }
}

TEST_F(BdfAttach, PhyCountDecidesWhetherTheMarksAreMade)
{
    struct row {
        uint32_t phys;
        bool b_cleared, logged;
    };
    // With 0 PHYs the marks are made and group B keeps its bits; with 1 they are made and group B
    // is cleared. With 2 they aren't made at all: no lines, nothing built, and group B reads 0
    // although no marking ran. The first column alone therefore can't tell the last two cases
    // apart.
    const row rows[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    const uint32_t freqs[] = {5180, 2412};
    for (const row &r : rows) {
        SetUp();
        // Group A starts at entry 0 here, so the 5180 MHz channel in entry 0 is itself markable
        // and can show whether the marking took place.
        phyrf_chan_tbl_set(freqs, 2, 0);
        phyrf_phy_count_set(r.phys);
        attach(bdf_attach_rig::image(0));
        EXPECT_EQ(supportedsubBandsIncalDB_B[0] == 0, r.b_cleared) << r.phys;
        EXPECT_EQ(count_fmt(log(), "CALDB:"), r.logged ? 10u : 0u) << r.phys;
        EXPECT_EQ(phyrf_caldb_groups_get()->built, r.logged ? 1u : 0u) << r.phys;
        EXPECT_EQ(phyrf_chan_tbl_get()->e[0].in_caldb, r.logged ? 1u : 0u) << r.phys;
    }
}

TEST_F(BdfAttach, AFailedInterfaceAllocationIsLoggedAndTheAttachGoesOn)
{
    // Refusals are chosen by allocation size, which singles out the interface record without
    // counting the allocations before it. It must be set before the attach.
    phyrf_hca_bb_refuse_size(sizeof(dfs_ic));
    attach(bdf_attach_rig::image(7));
    EXPECT_EQ(g_dfs_ic, nullptr);
    // Exactly one refusal: the attach doesn't try the same allocation again.
    EXPECT_EQ(phyrf_hca_bb_refused(), 1u);
    bool seen = false;
    for (const auto &l : log())
        if (l.fmt == "%s:Allocation of g_dfs_ic[dfs_detector_id] failed %zu") {
            seen = true;
            // The first argument belongs to the %s of the function name, so the size is the second
            // one.
            ASSERT_EQ(l.args.size(), 2u);
            EXPECT_EQ(l.args[1], (uint32_t)sizeof(dfs_ic));
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(count_fmt(log(), "%s: called; ptr="), 0u);
    EXPECT_EQ(ctx()->attached, 1u);
    // The ten mask lines come after the radar step, so they show that the attach carried on
    // without a detector.
    EXPECT_EQ(count_fmt(log(), "CALDB:"), 10u);
}

TEST_F(BdfAttach, AFailedSidxBufferLeavesThePoolAndRingPointersNull)
{
    // The radar domain outlives a test. Unless it is forgotten first, a domain left by an earlier
    // attach would still be set and the check for domain 0 below would fail for the wrong reason.
    filters_forget();
    phyrf_hca_bb_refuse_size(sizeof(dfs_sidx_buf));
    attach(bdf_attach_rig::image(2));
    ASSERT_NE(g_dfs_ic, nullptr);
    // The interface record stays, but the detector object isn't hung on it. The object must be
    // fetched another way to see how far its setup got.
    EXPECT_EQ(g_dfs_ic->ic_dfs, nullptr);
    const ath_dfs *dfs = phyrf_dfs_last_object();
    ASSERT_NE(dfs, nullptr);
    EXPECT_EQ(dfs->events, nullptr);
    EXPECT_EQ(dfs->pulses, nullptr);
    EXPECT_EQ(dfs->filters, nullptr) << "no filter table after the missing buffer";
    // The detector stays disabled, unlike after a failed filter initialisation, where it is
    // already enabled by the time the failure occurs.
    EXPECT_EQ(dfs->enable, 0u);
    EXPECT_EQ(count_fmt(log(), "%s: sidx pulse buffer allocation failed\n"), 1u);
    EXPECT_EQ(phyrf_dfs_domain_get(), 0u) << "no radar filters started";
    EXPECT_EQ(ctx()->attached, 1u);
}

TEST_F(BdfAttach, AMissingDetectorRecordStopsTheImageWhereTheDetectorSays)
{
    struct row {
        const char *what;
        uint32_t size;
        const char *line;
    };
    // These records are treated as indispensable: their absence is an assertion, whereas a missing
    // interface record or sidx buffer is only logged. Each row expects the descriptor line of its
    // own assertion, so a check that moves or fires early fails its row. Since refusal goes by
    // size, an earlier allocation of the same size would stop the image at a different line.
    const row rows[] = {
        {"object", sizeof(ath_dfs), "411"},
        {"event pool", DFS_MAX_EVENTS * sizeof(dfs_event), "481"},
        {"pulse ring", sizeof(dfs_pulseline), "510"},
        {"filter table", DFS_MAX_FILTERS * sizeof(dfs_filter *), "615"},
        {"filter", sizeof(dfs_filter), "633"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_hca_bb_refuse_size(r.size);
        PLAT_EXPECT_STOP(attach(bdf_attach_rig::image(2)),
                         std::string("desc line=") + r.line + " msg=<Assertion 0 failed> file=<dfs>");
    }
}

TEST_F(BdfAttach, TheDetectorIsSeededAndItsFiltersInitialised)
{
    // Forgetting the domain first makes the FCC check below prove that this attach started the
    // filters, not one before it.
    filters_forget();
    attach(bdf_attach_rig::image(2));
    ASSERT_NE(g_dfs_ic, nullptr);
    ath_dfs *dfs = g_dfs_ic->ic_dfs;
    ASSERT_NE(dfs, nullptr);
    // The interface and the object point at each other, so code that is handed either of them can
    // reach the other.
    EXPECT_EQ(dfs->dfs_ic_p, g_dfs_ic);
    EXPECT_EQ(dfs->dfs_caps, 0x10u);
    EXPECT_EQ(g_dfs_ic->ic_dfs_isdfsenabled(g_dfs_ic), 1u);
    EXPECT_EQ(g_dfs_ic->ic_get_TSF64(g_dfs_ic), 0u);
    /* The free-event queue holds the pool in address order. */
    uint32_t n = 0;
    // The queue is walked by its links while n counts along, so entry n must be pool element n; a
    // link that skips, repeats or leaves the pool fails at once.
    for (dfs_event *e = dfs->dfs_eventq.first; e != nullptr; e = e->re_next, n++)
        ASSERT_EQ(e, &dfs->events[n]);
    EXPECT_EQ(n, 1024u);
    // The queue's last member points at the link field of the final element, not at the element.
    // Appending can then write through it without a special case for an empty queue.
    EXPECT_EQ(dfs->dfs_eventq.last, &dfs->events[1023].re_next);
    EXPECT_EQ(dfs->dfs_radarq.first, nullptr);
    // An empty queue of this kind has last pointing at its own first, which must be set up
    // explicitly; zeroed memory would leave a null pointer for the first append to write through.
    EXPECT_EQ(dfs->dfs_arq.last, &dfs->dfs_arq.first);
    ASSERT_NE(dfs->sidx_buf, nullptr);
    // A mask of 31 means 32 entries, indexed by ANDing like the pulse rings.
    EXPECT_EQ(dfs->sidx_buf->mask, 31u);
    ASSERT_NE(dfs->filters, nullptr);
    // Compares each pair of the 256 filter pointers, so no two slots can share one filter and
    // overwrite each other's state.
    for (uint32_t i = 0; i < 256; i++)
        for (uint32_t j = i + 1; j < 256; j++)
            ASSERT_NE(dfs->filters[i], dfs->filters[j]);
    EXPECT_EQ(dfs->enable, 1u);
    EXPECT_EQ(phyrf_dfs_domain_get(), DFS_DOMAIN_FCC) << "the radar filters started for FCC, the domain not named";
    EXPECT_EQ(dfs->param_a, 50u);
    EXPECT_EQ(dfs->param_b, 0u);
    EXPECT_EQ(dfs->param_c, 0x7FFFFFFF00000000ull);
    EXPECT_EQ(dfs->param_d, 4u);
    // Two 32-bit halves checked as one value: 1800 in the upper and 2 in the lower. The ull suffix
    // is required, as shifting a 32-bit int by 32 is undefined.
    EXPECT_EQ(dfs->param_e, (1800ull << 32) | 2u);
    EXPECT_EQ(dfs->param_f, 40u);
}

TEST_F(BdfAttach, AFailedFilterInitialisationLeavesTheParametersUnseeded)
{
    // Makes the filter initialisation return -1 although every allocation succeeds, so only the
    // handling of its result is tested.
    phyrf_dfs_filters_refusal_set(-1);
    attach(bdf_attach_rig::image(2));
    ASSERT_NE(g_dfs_ic, nullptr);
    ath_dfs *dfs = g_dfs_ic->ic_dfs;
    ASSERT_NE(dfs, nullptr);
    EXPECT_EQ(count_fmt(log(), " %s: Radar Filter Intialization Failed \n"), 1u);
    // The detector was enabled before its filters were initialised, and the failure doesn't take
    // that back. What tells this case from a good start is the log line and the parameters, which
    // stay 0.
    EXPECT_EQ(dfs->enable, 1u);
    EXPECT_EQ(dfs->param_a, 0u);
    EXPECT_EQ(dfs->param_f, 0u);
    EXPECT_EQ(ctx()->attached, 1u);
}

TEST_F(BdfAttach, TheInterfaceCallbacksConvertChannelsAndFindThemInTheTable)
{
    const uint32_t freqs[] = {2412, 5180, 5955};
    phyrf_chan_tbl_set(freqs, 3, 0);
    attach(bdf_attach_rig::image(2));
    ASSERT_NE(g_dfs_ic, nullptr);
    struct row {
        uint32_t chan, flags, mhz;
    };
    // With flags 0, channels 1 to 13 are 2407 + 5n (13 gives 2472), 14 is the exception at 2484,
    // and the higher numbers are 5000 + 5n (36 gives 5180). With flag 1 the 6 GHz rule applies,
    // 5950 + 5n (233 gives 7115), with channel 2 as the exception at 5935. Channel 1 appears under
    // both, because the number alone doesn't decide the band.
    const row rows[] = {{1, 0, 2412},
                        {13, 0, 2472},
                        {14, 0, 2484},
                        {36, 0, 5180},
                        {165, 0, 5825},
                        {1, 1, 5955},
                        {2, 1, 5935},
                        {233, 1, 7115}};
    for (const row &r : rows)
        EXPECT_EQ(g_dfs_ic->ic_ieee2mhz(g_dfs_ic, r.chan, r.flags), r.mhz) << r.chan << " flags " << r.flags;
    // The lookup returns a pointer into the channel table itself, not a copy, and matches the
    // exact frequency: 5200 isn't rounded to a neighbour but gives null.
    EXPECT_EQ(g_dfs_ic->ic_find_channel(g_dfs_ic, 5180, 0), &phyrf_chan_tbl_get()->e[1]);
    EXPECT_EQ(g_dfs_ic->ic_find_channel(g_dfs_ic, 5200, 0), nullptr);
}

TEST(BdfDfs, TheAttachNotificationSetsBitFourKeepingTheHighBits)
{
    dfs_ic ic = {};
    ath_dfs dfs = {};
    ic.ic_dfs = &dfs;
    // Every low bit is set and bit 4 is clear. The result 0xF0 shows bit 4 being set, the upper
    // bits kept and the low four bits cleared; a plain OR with 0x10 would have given 0xFF.
    dfs.dfs_caps = 0xEF;
    dfs.dfs_caps2 = 0x1234;
    dfs_radar_info info = {};
    EXPECT_EQ(ol_if_dfs_attach(&ic, &dfs.dfs_caps, &info), 0);
    EXPECT_EQ(dfs.dfs_caps, 0xF0u);
    // The second capability word goes to 0 in the same call, whatever it held before.
    EXPECT_EQ(dfs.dfs_caps2, 0u);
    EXPECT_EQ(ol_if_dfs_attach(&ic, nullptr, &info), -1);
}

/* ---- the transceiver's commands ----------------------------------------------------------- */

TEST_F(BdfAttach, TransceiverCommandsInOrderByModeAndAnswers)
{
    struct row {
        const char *what;
        uint8_t fw_mode;
        uint32_t answer_116c5, answer_11690;
        std::vector<std::pair<uint32_t, uint32_t>> cmds; /* id and first word */
    };
    const uint32_t k16 = HCA_TRX_CMD_K16, multi = HCA_TRX_CMD_MULTI;
    // The lists differ in three places. Mode 5 adds 0x11667 after 0x11612. A non-zero answer to
    // 0x116C5 brings in 0x116C4, and a non-zero answer to selector 2 of 0x11690 brings in selector
    // 3. The second selector-16 command carries 0x77, the answer to the first, so that value has
    // to be kept between the two.
    const row rows[] = {
        {"mission mode, zero answers",
         0,
         0,
         0,
         {{k16, 0},
          {0x11611, 0},
          {0x11612, 0},
          {0x1164A, 0},
          {0x11600, 0},
          {0x10E0B, 0},
          {multi, 5},
          {multi, 4},
          {multi, 3},
          {k16, 0x77},
          {0x116C5, 0},
          {0x11690, 2},
          {0x1173B, 0}}},
        {"cold calibration mode",
         5,
         0,
         0,
         {{k16, 0},
          {0x11611, 0},
          {0x11612, 0},
          {0x11667, 0},
          {0x1164A, 0},
          {0x11600, 0},
          {0x10E0B, 0},
          {multi, 5},
          {multi, 4},
          {multi, 3},
          {k16, 0x77},
          {0x116C5, 0},
          {0x11690, 2},
          {0x1173B, 0}}},
        {"both answers set",
         0,
         1,
         9,
         {{k16, 0},
          {0x11611, 0},
          {0x11612, 0},
          {0x1164A, 0},
          {0x11600, 0},
          {0x10E0B, 0},
          {multi, 5},
          {multi, 4},
          {multi, 3},
          {k16, 0x77},
          {0x116C5, 0},
          {0x116C4, 0},
          {0x11690, 2},
          {0x11690, 3},
          {0x1173B, 0}}},
    };
    // The firmware mode is platform state that other tests share. It is put back right after each
    // attach, before the checks.
    const uint8_t mode_before = platform_get_fw_mode();
    for (const row &r : rows) {
        SetUp();
        platform_set_fw_mode(r.fw_mode);
        trx_rec_rig::answer_set(k16, 0x77);
        trx_rec_rig::answer_set(0x116C5, r.answer_116c5);
        // Answered in every row, though the command is sent only in the last. The recorded 0xA5 or
        // 0 therefore shows whether the attach asked, not whether an answer was available.
        trx_rec_rig::answer_set(0x116C4, 0xA5);
        trx_rec_rig::answer_set(0x11690, r.answer_11690);
        // Wider than the byte that is kept: 0x1234 must be stored as 0x34.
        trx_rec_rig::answer_set(0x1173B, 0x1234);
        trx_rec_rig::answer_set(0x11611, 0x11);
        trx_rec_rig::answer_set(0x11612, 0x12);
        attach(bdf_attach_rig::image(0));
        platform_set_fw_mode(mode_before);
        const trx_rec_rig::script &l = trx_rec_rig::log();
        // Only the id and first word of each command are compared, as whole lists, so an extra,
        // missing or misplaced command fails the row. Other argument words aren't checked here.
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (uint32_t i = 0; i < l.n_sent; i++)
            got.push_back({l.c[i].cmd, l.c[i].arg0});
        EXPECT_EQ(got, r.cmds) << r.what;
        const phyrf_rf_globals *g = phyrf_rf_globals_get();
        EXPECT_EQ(ctx()->trx_11611, 0x11u);
        EXPECT_EQ(ctx()->trx_11612, 0x12u);
        EXPECT_EQ(g->trx_1173b_low, 0x34u) << "the low byte";
        EXPECT_EQ(g->rec_116c4[1], r.answer_116c5 != 0 ? 0xA5u : 0u) << r.what;
        /* The PHY reset (selector 3 of 0x11690) runs only after a non-zero
         * selector-2 answer (the command list above); its answer is kept. */
        EXPECT_EQ(g->phy_reset_result, r.answer_11690) << r.what;
        EXPECT_EQ(g->phy_reset_k16, r.answer_11690 != 0 ? 0x77u : 0u) << "the first selector-16 answer goes with it";
    }
}

/* ---- board tables ------------------------------------------------------------------------ */

TEST_F(BdfAttach, BoardTablesFromTheTransceiverOrTheBuiltInDefaults)
{
    attach(bdf_attach_rig::image(0));
    const phyrf_rf_globals *g = phyrf_rf_globals_get();
    for (const void *t : g->tables)
        EXPECT_TRUE(phyrf_bdf_table_is_default(t));
    EXPECT_EQ(g->table_count, 21u);
    EXPECT_EQ(g->table_version, 1u);
    std::vector<uint32_t> cmds = bdf_attach_rig::trx_cmds();
    // With no tables on offer, the follow-up command for the transceiver's own tables must not be
    // sent at all.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), HCA_TRX_CMD_116E7), 0);

    SetUp();
    // The first six words come back as table pointers and are compared purely as integers:
    // tables[5] is the sixth word, 0x6000. The attach may store them but must not read through
    // them, as nothing is mapped there on behalf of this test.
    const uint32_t words[10] = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 7, 8, 9, 10};
    trx_rec_rig::tables_set(1, words);
    attach(bdf_attach_rig::image(0));
    EXPECT_FALSE(phyrf_bdf_table_is_default(g->tables[0]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g->tables[5]), 0x6000u);
    EXPECT_EQ(g->tables_extra[0], 0x1000u) << "the selector-5 command's four tables";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g->tables[6]), 0x1000u) << "after the transceiver's six";
    cmds = bdf_attach_rig::trx_cmds();
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), HCA_TRX_CMD_116E7), 1);
    /* The RF table: first half cleared, second half 0x7E. */
    for (uint32_t i = 0; i < PHYRF_RF_TABLE_BYTES; i++)
        EXPECT_EQ(g->rf_table[i], i < PHYRF_RF_TABLE_BYTES / 2 ? 0u : 0x7Eu) << i;
}

/* The built-in tables are the regulatory database's, installed for its
 * lookups: table 0 holds the default country, whose pair the pair table
 * (table 1) lists. */
TEST_F(BdfAttach, BuiltInTablesAreTheRegulatoryDatabasesInstalledSet)
{
    attach(bdf_attach_rig::image(0));
    const phyrf_rf_globals *g = phyrf_rf_globals_get();
    const phyrf_reg_tables *t = phyrf_regulatory_Tables();
    EXPECT_EQ(t->from_board, 0u);
    // Pointer equality, not equal contents: the PHY globals and the regulatory lookups must use
    // the same storage, or the two could drift apart.
    EXPECT_EQ(g->tables[0], t->countries);
    EXPECT_EQ(g->tables[1], t->pairs);
    EXPECT_EQ(g->tables[9], t->map6g);
    for (uint32_t i = 0; i < PHYRF_BDF_TABLES; i++) {
        ASSERT_NE(g->tables[i], nullptr) << i;
        // Compares with the earlier tables only, which covers each pair once and shows that no
        // table fills two slots.
        for (uint32_t j = 0; j < i; j++)
            EXPECT_NE(g->tables[i], g->tables[j]) << i << " " << j;
    }
    const uint8_t *country = static_cast<const uint8_t *>(g->tables[0]);
    // Bytes 2 and 3 of the country entry form its little-endian pair code. Assembling it from
    // bytes avoids a 16-bit read from an address that may not be aligned.
    const uint16_t pair = (uint16_t)(country[2] | country[3] << 8);
    bool listed = false;
    const uint8_t *pairs = static_cast<const uint8_t *>(g->tables[1]);
    // Each pair entry is REGDB_PAIR_BYTES long and starts with its code in the same byte order, so
    // i * REGDB_PAIR_BYTES is the offset of entry i.
    for (uint32_t i = 0; i < t->n_pairs; i++)
        listed = listed || (uint16_t)(pairs[i * REGDB_PAIR_BYTES] | pairs[i * REGDB_PAIR_BYTES + 1] << 8) == pair;
    EXPECT_TRUE(listed) << pair;
    // The length 2 is given explicitly because the country letters at byte 8 needn't be followed
    // by a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(country + 8), 2), "US");
}

/* ---- the platform's board record ------------------------------------------------------------ */

struct board_case {
    const char *name;
    bool filled;
    uint32_t word, count;
    uint8_t flag;
    bool mac_answer;
    uint32_t want;
};

TEST_F(BdfAttach, TheBoardWordIsCopiedOnlyFromAValidRecord)
{
    // A record counts only if it was filled, its count isn't 0 and its flag isn't 0xFF; 0xFE still
    // passes, so the flag is compared with one value and not tested for being 0. The last case has
    // a valid record but expects 0, because the copy comes after the address step that ends the
    // attach.
    const board_case cases[] = {
        {"no record", false, 0, 0, 0, true, 0},
        {"valid record", true, 0xB0A4D001u, 3, 0, true, 0xB0A4D001u},
        {"any flag but 0xFF", true, 0x00C0FFEEu, 1, 0xFE, true, 0x00C0FFEEu},
        {"flag 0xFF", true, 0xB0A4D001u, 3, 0xFF, true, 0},
        {"count 0", true, 0xB0A4D001u, 0, 0, true, 0},
        {"attach ended by a zero MAC answer", true, 0xB0A4D001u, 3, 0, false, 0},
    };
    for (const board_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.filled)
            platform_board_rec_set(c.word, c.count, c.flag);
        if (!c.mac_answer)
            trx_rec_rig::answer_set(HCA_TRX_CMD_11600, 0);
        attach(bdf_attach_rig::image(0));
        ASSERT_NE(ctx(), nullptr);
        EXPECT_EQ(ctx()->board_word, c.want);
        // SetUp and TearDown are paired within the loop while the framework also calls both around
        // the test, so each has to tolerate running more than once.
        TearDown();
    }
}

/* ---- the receiver DC-offset globals ---------------------------------------------------------- */

TEST_F(BdfAttach, TheAttachStartsTheRxDcOffsetStateAfresh)
{
    attach(bdf_attach_rig::image(0));
    // The tables hang on this state and are allocated by an attach, so one attach has to run
    // before a test can fill them.
    const phyrf_rxdco_cal_state *st = phyrf_rxdco_CalState();
    ASSERT_NE(st->doCalFlagRxDCO, nullptr);
    ASSERT_NE(st->previousProfile, nullptr);
    ASSERT_NE(st->retry, nullptr);
    ASSERT_NE(st->allowance, nullptr);
    /* A calibration's leftovers in the tables... */
    *st->doCalFlagRxDCO = 1;
    st->retry[1] = 1;
    st->allowance[0] = 0xFFFFFFFFu;
    // The last column is dirtied because a clear that covers too few columns would miss it.
    st->previousProfile[PHYRF_RXDCO_PROFILE_COLUMNS - 1] = 9;
    /* ...are gone after the next attach, which asks for a calibration. */
    SetUp();
    attach(bdf_attach_rig::image(0));
    EXPECT_EQ(*st->doCalFlagRxDCO, 0u);
    EXPECT_EQ(st->retry[1], 0u);
    EXPECT_EQ(st->allowance[0], 0u);
    EXPECT_EQ(st->previousProfile[PHYRF_RXDCO_PROFILE_COLUMNS - 1], 0u);
    // The previous case is the exception to the zeroing: it is set to the value that asks for a
    // calibration. Were it left at 0, the next start could take an old result as still good.
    EXPECT_EQ(st->g_previous_rxdcofinalCase[0], (uint8_t)PHYRF_CAL_FC_NEED_CAL);
    EXPECT_EQ(st->last_state, 0xFFu);
    const std::vector<bdf_attach_rig::log_line> l = log();
    // One attach logs two such lines, one with the table pointers and sizes and one with the case
    // values. The exact count also keeps the loop below from passing without finding either.
    ASSERT_EQ(count_fmt(l, "rf_RxdcoGlobalVar_Initial:"), 2u);
    for (const bdf_attach_rig::log_line &x : l) {
        if (x.fmt.find("doCalFlagRxDCO=%p") != std::string::npos) {
            ASSERT_EQ(x.args.size(), 4u);
            // The log holds 32-bit words, so the pointer is cut to its low 32 bits before
            // comparing; on a 64-bit host the full addresses would never match.
            EXPECT_EQ(x.args[0], (uint32_t)(uintptr_t)st->doCalFlagRxDCO);
            EXPECT_EQ(x.args[1], (uint32_t)(uintptr_t)st->previousProfile);
            EXPECT_EQ(x.args[2], 1u) << "one PHY";
            EXPECT_EQ(x.args[3], 4u) << "four profile columns";
        }
        if (x.fmt.find("g_previous_rxdcofinalCase[0]=%x") != std::string::npos) {
            ASSERT_EQ(x.args.size(), 3u);
            EXPECT_EQ(x.args[0], 1u);
            EXPECT_EQ(x.args[2], 1u);
        }
    }
}

/* ---- each PHY's calibration control ---------------------------------------------------------- */

/* A calibration's leftovers in a PHY's control. */
void spoil_fcs(phyrf_fcs_ctl *c)
{
    *c->doCalFlagRxDCO = 1;
    *c->doCalFlagPdet = 1;
    // The last row of the table, to catch a clear that stops short.
    c->prev_chan[PHYRF_FCS_TBL_IDXS - 1][0] = 0x3C;
    c->txloCorrupted = 1;
    c->cur_context = 3;
    // Here 0 is the spoilt value. An idle control holds PHYRF_FCS_SCAN_NONE and
    // PHYRF_FCS_STARTUP_RUNS, neither of which is 0, so merely zeroing the control wouldn't make
    // it idle.
    c->scan_flags = 0;
    c->startup_runs = 0;
}

TEST_F(BdfAttach, TheAttachStartsEachPhysCalibrationControlIdle)
{
    struct fcs_case {
        const char *name;
        bool mac_answer;
        bool fresh;
    };
    const fcs_case cases[] = {{"attached", true, true}, {"attach ended by a zero MAC answer", false, false}};
    // Runs once ahead of the cases because spoil_fcs writes through the flag pointers, which an
    // attach sets up.
    attach(bdf_attach_rig::image(0));
    for (const fcs_case &k : cases) {
        SCOPED_TRACE(k.name);
        phyrf_fcs_ctl *c = phyrf_cal_FcsCtl(0);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->doCalFlagRxDCO, nullptr);
        // The control is spoilt before SetUp and the next attach, so whatever is clean afterwards
        // must have been cleaned by that attach. In the second case the leftovers survive, which
        // proves that SetUp doesn't clean them itself.
        spoil_fcs(c);
        SetUp();
        if (!k.mac_answer)
            trx_rec_rig::answer_set(HCA_TRX_CMD_11600, 0);
        attach(bdf_attach_rig::image(0));
        // Each check compares two truth values: the field has to be idle when the attach
        // completed, and has to be still spoilt when it ended early.
        EXPECT_EQ(*c->doCalFlagRxDCO == 0, k.fresh);
        EXPECT_EQ(*c->doCalFlagPdet == 0, k.fresh);
        EXPECT_EQ(c->prev_chan[PHYRF_FCS_TBL_IDXS - 1][0] == 0, k.fresh);
        EXPECT_EQ(c->txloCorrupted == 0, k.fresh);
        EXPECT_EQ(c->cur_context == PHYRF_CAL_CTX_IDLE, k.fresh);
        EXPECT_EQ(c->scan_flags == PHYRF_FCS_SCAN_NONE, k.fresh);
        EXPECT_EQ(c->startup_runs == PHYRF_FCS_STARTUP_RUNS, k.fresh);
        // Holds in both cases, since spoil_fcs leaves the limit alone and the first attach has
        // already set it.
        EXPECT_EQ(c->startup_limit, PHYRF_FCS_STARTUP_LIMIT);
        /* The six flag pointers name six bytes of their own. */
        const uint8_t *const f[] = {
            c->doCalFlag, c->doCalFlagCombIQ, c->doCalFlagRxDCO, c->doCalFlagPdc, c->doCalFlagRxSpur, c->doCalFlagPdet};
        // Going through each pair once, 15 in all, shows that setting one calibration flag can't
        // set another.
        for (size_t i = 0; i < 6; i++)
            for (size_t j = 0; j < i; j++)
                EXPECT_NE(f[i], f[j]) << i << " " << j;
    }
    EXPECT_EQ(phyrf_cal_FcsCtl(PHYRF_MAX_PHYS), nullptr) << "no PHY past the PHYs";
    // There is no control for this index, so the call has nothing to start; returning normally is
    // all that is expected of it.
    phyrf_cal_InitFcsCtl(PHYRF_MAX_PHYS);
}

TEST_F(BdfAttach, AZeroMacAnswerLeavesTheRxDcOffsetStateAlone)
{
    trx_rec_rig::answer_set(HCA_TRX_CMD_11600, 0);
    attach(bdf_attach_rig::image(0));
    // The state's start comes after the address step, so an attach that ends there logs neither of
    // its two lines.
    EXPECT_EQ(count_fmt(log(), "rf_RxdcoGlobalVar_Initial:"), 0u);
}

/* ---- register defaults --------------------------------------------------------------------- */

TEST_F(BdfAttach, RegisterDefaultsInOrderWithTheMicrosecondSyncAfterTheTimerSetting)
{
    attach(bdf_attach_rig::image(0));
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const hw_model::hw_write &w : hw_model::write_log())
        got.push_back({w.addr, w.value});
    /* From registers that read 0: each write as the register holds it after. */
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0xE5A34058, 22},       {0xE5A40030, 4},          {0xE5A40030, 0x001F0004}, {0xE5A3407C, 0x14},
        {0xE5140020, 2},        {0xE5A40030, 0x0FFF0000}, {0xE5A300E4, 0x800},      {0xE5A300E4, 0x808},
        {0xE5A300E8, 0x800},    {0xE5A300E8, 0x808},      {0xE5A300F0, 2},          {0xE5A300EC, 0x04000000},
        {0xE5A34074, 4},        {0xE5A34058, 32},         {0xE5A34094, 0},          {0xE5A34040, 0},
        {0xE5A34044, 0},        {0xE5A340A4, 0x00300030}, {0xE5A340A8, 48},         {0xE5A340A8, 0x00300030},
        {0xE5A340AC, 48},       {0xE5A3C46C, 0},          {0xE5A3C004, 4},          {0xE5A3C030, 0x20F},
        {0xE5A38D7C, 0x200000}, {0xE5B42000, 79},
    };
    // Guards the indexing below, which reads all of want and the two sync writes that follow it.
    ASSERT_GE(got.size(), want.size() + 2);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_EQ(got[i].second, want[i].second) << std::hex << want[i].first;
    }
    /* The sync: the load value, then bit 12 of the control word. */
    EXPECT_EQ(got[want.size()].first, 0xE5B42008u);
    // The control word is the register that the last entry of want set to 79. The sync must keep
    // that setting and add bit 12, so the value is 79 + 4096 = 4175.
    EXPECT_EQ(got[want.size() + 1], (std::pair<uint32_t, uint32_t>{0xE5B42000u, 79u | (1u << 12)}));
    // The entry for 0xE5A38B18 packs two numbers into one word: 0x03E8 = 1000 in the upper half
    // and 0x0FA0 = 4000 in the lower.
    const std::vector<std::pair<uint32_t, uint32_t>> tail = {
        {0xE5A340B0, 3616},
        {0xE5A340B4, 3616},
        {0xE5A446F0, 24000},
        {0xE5A446F4, 20000},
        {0xE5A44EC4, 20000},
        {0xE5A44EC8, 16000},
        {0xE5A38B18, 0x03E80FA0},
        {0xE5A3C468, 1u << 28},
        {0xE5A3C000, 1u << 0},
        {0xE5A34090, 0},
    };
    // An exact total, 26 + 2 + 10 + 2 = 40 writes, so that a write added anywhere in the sequence
    // is noticed.
    ASSERT_EQ(got.size(), want.size() + 2 + tail.size() + 2);
    for (size_t i = 0; i < tail.size(); i++)
        EXPECT_EQ(got[want.size() + 2 + i], tail[i]) << i;
    EXPECT_EQ(got[got.size() - 2].first, 0xE5B42008u) << "the sync again at the very end";
    EXPECT_EQ(got.back().first, 0xE5B42000u);
}

/* The last defaults set or clear one bit each and keep the others; the
 * microsecond sync follows them. */
TEST_F(BdfAttach, TheLastDefaultsChangeOneBitEachAndKeepTheRest)
{
    struct row {
        uint32_t addr, before, after;
    };
    // The first two rows set a bit, 5 | 1 << 28 = 0x10000005 and 8 | 1 = 9; the third clears bit
    // 1, 0xF becoming 0xD. Starting from 0, a clear would look just like a plain write of 0, so
    // the registers are filled beforehand.
    const row rows[] = {
        {0xE5A3C468, 0x00000005u, 0x10000005u},
        {0xE5A3C000, 0x00000008u, 0x00000009u},
        {0xE5A34090, 0x0000000Fu, 0x0000000Du},
    };
    for (const row &r : rows)
        hw_model::poke(r.addr, r.before);
    attach(bdf_attach_rig::image(0));
    const std::vector<hw_model::hw_write> &got = hw_model::write_log();
    ASSERT_GE(got.size(), 3u + 2u);
    for (size_t i = 0; i < 3; i++) {
        // The last two writes are the sync, which puts the three single-bit writes at size - 5 to
        // size - 3.
        const hw_model::hw_write &w = got[got.size() - 5 + i];
        EXPECT_EQ(w.addr, rows[i].addr) << i;
        EXPECT_EQ(w.value, rows[i].after) << std::hex << rows[i].addr;
        // The register is read back as well, to show that nothing after the logged write changed
        // it again.
        EXPECT_EQ(hw_model::peek(rows[i].addr), rows[i].after) << std::hex << rows[i].addr;
    }
    EXPECT_EQ(got[got.size() - 2].addr, 0xE5B42008u);
}

}  // namespace phyrf_bdf_attach_test
