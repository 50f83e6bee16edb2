// The board-data accessors and the transceiver wrapper family: the command
// each selector kind sends, the feature flags of the attached image, the
// radio's MAC address (generated where the host programmed none, the same
// on every read) and the host's MAC address write.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/bdf_attached.h"
#include "tests/support/bdf_pair.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/trx_rec_rig.h"

namespace {

using bdf_pair::image;

using bdf_attached::attached;

TEST(BdfAccess, EachSelectorKindSendsItsTransceiverCommand)
{
    hca_rig::components_lay();
    // Kinds 18, 2, 3 and 23 have commands of their own. Kind 1 sends 0x11603, and the kinds
    // without a command here (0, 25 and the largest word) fall back to that same one.
    const struct {
        uint32_t kind, cmd;
    } cases[] = {{18, 0x11605},
                 {2, 0x11793},
                 {3, 0x11787},
                 {23, 0x11705},
                 {1, 0x11603},
                 {0, 0x11603},
                 {25, 0x11603},
                 {0xFFFFFFFFu, 0x11603}};
    /* Room for the largest record a kind's command fills (the regulatory
     * capability record of kind 18). */
    alignas(4) uint8_t buf[64] = {};
    for (const auto &c : cases) {
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        (void)phyrf_TrxCmd195xx_k(phyrf_GetPhyCtx(0), buf, c.kind);
        // The journal was emptied just before the call, so frame 0 is this call's first command.
        // Its count n can pass the number of frames kept, which is why the loop below is also
        // bounded by HCA_JOURNAL_FRAMES.
        const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
        ASSERT_GE(j->n, 1u) << c.kind;
        EXPECT_EQ(j->f[0].cmdId, c.cmd) << c.kind;
        /* Any later frame is one of the per-packet power's own queries
         * while the transceiver answers (the maximum power update asks the
         * rate's target power and its TPC information per chain). */
        for (uint32_t i = 1; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
            EXPECT_TRUE(j->f[i].cmdId == 0x11675u || j->f[i].cmdId == 0x11617u) << c.kind << " " << j->f[i].cmdId;
        EXPECT_EQ(j->f[0].w[0], hcaPtrWord(phyrf_GetPhyCtx(0)));
        EXPECT_EQ(j->f[0].w[1], hcaPtrWord(buf));
    }
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    (void)phyrf_TrxCmd195xx_k18(phyrf_GetPhyCtx(0), buf);
    // The wrapper without a kind argument has to send the same command as kind 18 in the table.
    EXPECT_EQ(hcaJournalGet(HCA_COMP_TRX)->f[0].cmdId, 0x11605u);
    hca_rig::components_lay();
}

TEST(BdfAccess, FeatureFlagsAreTheFeatureWordUnderEachIndexsMask)
{
    image img(1, 3);
    // With every bit set, the answer shows the mask itself: 0x400 for index 2 and 0x2000 for index
    // 9. Indexes 5 and 10 give 0 even so. The answer is the masked word, not 0 or 1.
    img.u32(900, 0xFFFFFFFFu);
    {
        attached a(img);
        EXPECT_EQ(phyrf_bdf_TestFeature(10), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(2), 0x400u);
        EXPECT_EQ(phyrf_bdf_TestFeature(5), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(9), 0x2000u);
    }
    // Only index 2's bit is left. The image changes between two attachments, and the block around
    // each ends the attachment, so the last check of the test runs with no image.
    img.u32(900, 0x400);
    {
        attached a(img);
        EXPECT_NE(phyrf_bdf_TestFeature(2), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(0), 0u);
        EXPECT_EQ(phyrf_bdf_TestFeature(1), 0u);
    }
    EXPECT_EQ(phyrf_bdf_TestFeature(2), 0u) << "no attached image";
}

TEST(BdfAccess, UnprogrammedMacAddressesAreGeneratedOnceAndProgrammedOnesKept)
{
    image img(1, 3);
    const uint8_t stored[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (uint32_t i = 0; i < 6; i++)
        img.u8(22 + i, stored[i]);
    // Byte 66 tells whether the host programmed the addresses. At 0 an address is generated: byte
    // 0 becomes 0, bytes 1 to 3 keep the stored 0x11, 0x22, 0x33, and the rest just has to be the
    // same on both reads. At 1 the six stored bytes come back as they are.
    img.u8(66, 0);
    {
        attached a(img);
        uint8_t m1[6], m2[6];
        phyrf_bdf_GetMacAddress(m1);
        phyrf_bdf_GetMacAddress(m2);
        EXPECT_EQ(m1[0], 0u);
        EXPECT_EQ(memcmp(m1 + 1, stored + 1, 3), 0);
        EXPECT_EQ(memcmp(m1, m2, 6), 0) << "the same on every read";
    }
    img.u8(66, 1);
    {
        attached a(img);
        uint8_t m[6];
        phyrf_bdf_GetMacAddress(m);
        EXPECT_EQ(memcmp(m, stored, 6), 0);
    }
}

TEST(BdfAccess, AMacAddressReadBeforeBoardDataIsAttachedKeepsNothing)
{
    image img(1, 3);
    const uint8_t stored[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    for (uint32_t i = 0; i < 6; i++)
        img.u8(22 + i, stored[i]);
    img.u8(66, 1);
    phyrf_attach_ctx *const saved = g_phyrf_attach_ctx;
    // A generated or read address is cached. Forgetting it first keeps one from an earlier test
    // from answering the early read, and forgetting it again at the end keeps this image's address
    // from reaching later tests.
    phyrf_bdf_mac_cache_forget();
    g_phyrf_attach_ctx = nullptr;
    // Filled with 0xFF so that the zeros expected below must have been written by the read.
    uint8_t early[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    phyrf_bdf_GetMacAddress(early);
    phyrf_attach_ctx ctx{};
    ctx.bdf = img.b.data();
    ctx.bdf_len = (uint32_t)img.b.size();
    g_phyrf_attach_ctx = &ctx;
    uint8_t later[6] = {};
    phyrf_bdf_GetMacAddress(later);
    // ctx lives on this function's stack, so the global pointer is put back before the checks and
    // before the function returns.
    g_phyrf_attach_ctx = saved;
    phyrf_bdf_mac_cache_forget();
    EXPECT_EQ(std::vector<uint8_t>(early, early + 6), std::vector<uint8_t>(6, 0)) << "no board data, no address";
    EXPECT_EQ(std::vector<uint8_t>(later, later + 6), std::vector<uint8_t>(stored, stored + 6))
        << "the board data's address once it is attached";
}

TEST(BdfAccess, TheHostsMacAddressesReplaceTheNonZeroEntriesAndKeepTheChecksum)
{
    image img(1, 3);
    img.u8(66, 0);
    std::vector<uint8_t> before = img.b;
    // Entries 1 and 2 stay zero, which means keep what is stored. Entry i sits at 22 + 6 * i in
    // the image, so entry 3 goes to byte 40 and the untouched pair covers bytes 28 to 39.
    uint8_t addrs[PHYRF_BDF_MACS][6] = {};
    const uint8_t a0[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, a3[6] = {0x06, 1, 2, 3, 4, 5};
    memcpy(addrs[0], a0, 6);
    memcpy(addrs[3], a3, 6);
    ASSERT_EQ(phyrf_bdf_SetMacAddresses(img.b.data(), (uint32_t)img.b.size(), addrs), 1u);
    EXPECT_EQ(memcmp(&img.b[22], a0, 6), 0);
    EXPECT_EQ(memcmp(&img.b[22 + 18], a3, 6), 0);
    EXPECT_EQ(memcmp(&img.b[28], &before[28], 12), 0) << "zero entries keep the stored ones";
    // The write also sets the programmed mark, which was 0 above. Without it
    // phyrf_bdf_GetMacAddress would go on generating an address instead of returning the one
    // written.
    EXPECT_EQ(img.b[66], 1u);
    EXPECT_EQ(phyrf_bdf_VerifyChecksum(img.b.data(), (uint32_t)img.b.size(), nullptr), (uint32_t)PHYRF_BDF_OK);
    // 4096 bytes are too few for a board image, so the write is refused although the MAC entries
    // themselves would fit.
    image shorter(1, 3, 4096);
    EXPECT_EQ(phyrf_bdf_SetMacAddresses(shorter.b.data(), 4096, addrs), 0u);
    EXPECT_EQ(phyrf_bdf_SetMacAddresses(nullptr, 0, addrs), 0u);
}

TEST(BdfAccess, PowerSaveReductionsArePerApplicationAndALargerIndexIsRefused)
{
    // The pointer is to the live record, so it is fetched once and shows the effect of each later
    // call.
    const phyrf_bdf_pwr_red_rec *r = phyrf_bdf_pwr_red_get();
    phyrf_bdf_EnablePwrSaveReduction(12, 1);
    phyrf_bdf_EnablePwrSaveReduction(0, 0);
    EXPECT_EQ(r->enabled[1], 1u);
    EXPECT_EQ(r->values[1], 12u);
    EXPECT_EQ(r->enabled[0], 0u);
    const uint32_t m = log_records::mark();
    // Applications 0 and 1 exist; index 2 is the first one refused. The log carries the index and
    // the maximum, both 2, and application 1 keeps its 12.
    phyrf_bdf_EnablePwrSaveReduction(30, 2);
    EXPECT_EQ(log_records::of(m,
                              "phyrf_bdf_EnablePwrSaveReduction: Invalid Value =%d, (Max supported is "
                              "MAX_TPC_POWER_REDUCTION_APPS=%d)"),
              (std::vector<std::vector<uint32_t>>{{2, 2}}));
    EXPECT_EQ(r->values[1], 12u);
    phyrf_bdf_EnablePwrSaveReduction(0, 1);
    EXPECT_EQ(r->enabled[1], 0u);
}

TEST(BdfAccess, FieldsAndBandBytesComeFromTheAttachedImagesSections)
{
    /* The common section is 40960 bytes; the 2.4 GHz section, when
     * present, is 22528 bytes and comes first, then 5 GHz, then 6 GHz. */
    constexpr uint32_t kCommon = 40960, k5gAfter2g = 63488;
    // The frequency picks the band (up to 4800 is 2.4 GHz, 4801 to 5920 reads 5 GHz, 5955 reads 6
    // GHz) and the mask decides where that section starts. 5 GHz begins at 40960 when alone and at
    // 40960 + 22528 = 63488 behind 2.4 GHz, so its byte is at 53822 or 76350.
    const struct {
        const char *name;
        uint32_t mask;
        uint32_t at; /* the band byte's place in the image, 0: absent */
        uint32_t mhz;
    } cases[] = {
        {"2.4 GHz", 1, kCommon + 5506, 2412},
        {"4800 MHz still reads 2.4 GHz", 1, kCommon + 5506, 4800},
        {"4801 MHz reads the absent 5 GHz", 1, 0, 4801},
        {"5 GHz alone", 2, kCommon + 12862, 5180},
        {"5 GHz after 2.4 GHz", 3, k5gAfter2g + 12862, 5180},
        {"5920 MHz reads 5 GHz", 3, k5gAfter2g + 12862, 5920},
        {"6 GHz alone", 4, kCommon + 19796, 5955},
        {"6 GHz absent", 3, 0, 5955},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        image img(c.mask, 5);
        img.u8(64, 0x34).u8(65, 0x12);
        // Multi-byte fields are little-endian: bytes 0x78, 0x56, 0x34, 0x92 read as 0x92345678.
        // The top bit is set, so the result must stay unsigned.
        img.u8(25972, 0x78).u8(25973, 0x56).u8(25974, 0x34).u8(25975, 0x92);
        img.u8(25992, 0xA1).u8(25993, 0xB2);
        if (c.at != 0)
            img.u8(c.at, 0x5C);
        attached a(img);
        EXPECT_EQ(phyrf_bdf_GetBandMask(), c.mask);
        EXPECT_EQ(phyrf_bdf_GetProjectId(), 0x1234u);
        EXPECT_EQ(phyrf_bdf_GetWord25972(), 0x92345678u);
        uint8_t x = 0, y = 0;
        phyrf_bdf_GetPair25992(&x, &y);
        EXPECT_EQ(x, 0xA1u);
        EXPECT_EQ(y, 0xB2u);
        EXPECT_EQ(phyrf_bdf_GetBandByte(c.mhz), c.at != 0 ? 0x5Cu : 0u);
    }
    /* An image shorter than its band mask lays out gives nothing. */
    image shorter(3, 5, 30000);
    shorter.u8(64, 0x34);
    attached a(shorter);
    EXPECT_EQ(phyrf_bdf_GetBandMask(), 0u);
    EXPECT_EQ(phyrf_bdf_GetProjectId(), 0u);
    EXPECT_EQ(phyrf_bdf_GetBandByte(2412), 0u);
    uint8_t x = 1, y = 1;
    phyrf_bdf_GetPair25992(&x, &y);
    // The bytes are promoted to int before the addition, so the sum is 0 only if both outputs were
    // cleared.
    EXPECT_EQ(x + y, 0);
    phyrf_bdf_GetPair25992(nullptr, nullptr);
}

TEST(BdfAccess, TheOptionBitsAreSetOnceTheTransceiverAllowsAndTheChecksumFollows)
{
    hca_rig::components_lay();
    // The two option bits are 0xC0, so 0x15 becomes 0xD5 when the transceiver answers 0. Any other
    // answer tried here (1) leaves the byte alone. One bit already set is enough to leave the byte
    // as it is.
    const struct {
        const char *name;
        uint8_t byte68;
        uint32_t answer;
        uint8_t after;
    } cases[] = {
        {"both clear, allowed", 0x15, 0, 0xD5},
        {"both clear, refused", 0x15, 1, 0x15},
        {"bit 6 already set", 0x55, 0, 0x55},
        {"bit 7 already set", 0x95, 0, 0x95},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        image img(1, 9);
        img.u8(68, c.byte68).u8(69, 0x22).u8(70, 0x33).u8(71, 0x44);
        attached a(img);
        hca_rig::frame_keeper trx;
        trx.answer = c.answer;
        // The swap is declared after the keeper and so is destroyed first, which takes the keeper
        // out of the component slot while it still exists.
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        // The answer is the word at bytes 68 to 71, lowest byte first, as it stands after the
        // update: 0x443322D5 in the first case.
        EXPECT_EQ(phyrf_bdf_SetOptionBits(), 0x44332200u | c.after);
        EXPECT_EQ(img.b[68], c.after);
        /* The transceiver is asked only while both bits are clear. */
        ASSERT_EQ(trx.frames.size(), (c.byte68 & 0xC0u) == 0 ? 1u : 0u);
        if (!trx.frames.empty()) {
            hcaCmdFrame f{};
            memcpy(&f, trx.frames[0].frame.data(), sizeof f);
            EXPECT_EQ(f.cmdId, 0x116BCu);
        }
        EXPECT_EQ(phyrf_bdf_VerifyChecksum(img.b.data(), (uint32_t)img.b.size(), nullptr), (uint32_t)PHYRF_BDF_OK);
    }
    EXPECT_EQ(phyrf_bdf_SetOptionBits(), 0u) << "no image";
    hca_rig::components_lay();
}

TEST(BdfAccess, TheRecordCommandsKindSixRecordGivesTheChainConfigurationMode)
{
    /* The kind-6 answer is the address of the RF capability record; the
     * mode comes from the record's first byte, never from the address. */
    const struct {
        // The mode is the low two bits of byte 0: 0xFD gives 1, 0xFE gives 2 and 0xFC gives 0. The
        // cases from 0xFC up show that the higher bits are ignored.
        uint8_t byte0;
        uint32_t mode;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {0xFD, 1}, {0xFE, 2}, {0xFF, 3}, {0xFC, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.byte0);
        /* At an address whose low bits name no mode. */
        alignas(4) uint8_t rec[8] = {c.byte0, 0xFF, 0xFF, 0xFF};
        hca_rig::frame_keeper trx;
        trx.answer = hcaPtrWord(rec);
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        EXPECT_EQ(phyrf_bdf_GetChainConfigMode(nullptr), c.mode);
        EXPECT_EQ(phyrf_GetTrxParam6OfPhy(0), hcaPtrWord(rec));
        /* Both ask the kind-6 record command of the default PHY. */
        ASSERT_EQ(trx.frames.size(), 2u);
        for (const auto &k : trx.frames) {
            hcaCmdFrame f{};
            memcpy(&f, k.frame.data(), sizeof f);
            EXPECT_EQ(f.cmdId, 0x11729u);
            uint32_t arg = 0;
            ASSERT_GE(k.args.size(), sizeof arg);
            memcpy(&arg, k.args.data(), sizeof arg);
            // The mode was asked for with a null PHY, and the command still has to carry the
            // address of PHY 0's context.
            EXPECT_EQ(arg, hcaPtrWord(phyrf_GetPhyCtx(0)));
        }
    }
    /* No record (no image) or no transceiver to answer: mode 0. */
    for (uint32_t answer : {0u, HCA_CMD_UNKNOWN}) {
        // Neither 0 nor HCA_CMD_UNKNOWN is the address of a record, so the answer must be tested
        // for both before it is read through.
        hca_rig::frame_keeper trx;
        trx.answer = answer;
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        EXPECT_EQ(phyrf_bdf_GetChainConfigMode(nullptr), 0u) << answer;
    }
    hca_rig::frame_keeper trx;
    // The keeper would answer 3 to any command. The 0 below, together with the empty frame list,
    // shows that an unknown PHY is turned away before a command is sent.
    trx.answer = 3;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    EXPECT_EQ(phyrf_GetTrxParam6OfPhy(7), 0u) << "no PHY 7";
    EXPECT_TRUE(trx.frames.empty());
}

TEST(BdfAccess, TheTpcInformationRecordTakesTheCurrentBandsByte)
{
    constexpr uint32_t kCommon = 40960, k5gAfter2g = 63488;
    const wal_channel saved = phyrf_cs_state_get()->cur_chan;
    const struct {
        const char *name;
        uint32_t mask;
        uint16_t mhz;
        uint32_t at; /* the band byte's place in the image, 0: absent */
    } cases[] = {
        {"2.4 GHz", 7, 2412, kCommon + 12978},
        {"5 GHz after 2.4 GHz", 3, 5180, k5gAfter2g + 41096},
        {"5 GHz alone", 2, 5500, kCommon + 41096},
        {"6 GHz alone", 4, 5955, kCommon + 52226},
        {"6 GHz absent", 3, 5955, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        image img(c.mask, 3);
        // The fourth common byte does not follow the first three: it is at 35660, not 35656.
        img.u8(35653, 0x11).u8(35654, 0x22).u8(35655, 0x33).u8(35660, 0x44);
        if (c.at != 0)
            img.u8(c.at, 0x5A);
        attached a(img);
        // The function takes no frequency. It finds the band through the current channel, so this
        // global state is set for each case and restored at the end of the test.
        phyrf_cs_state_get()->cur_chan.mhz = c.mhz;
        phyrf_bdf_tpc_info_rec r{};
        ASSERT_EQ(phyrf_bdf_GetTpcInfoRecord(&r), 1u);
        EXPECT_EQ(r.common[0], 0x11u);
        EXPECT_EQ(r.common[1], 0x22u);
        EXPECT_EQ(r.common[2], 0x33u);
        EXPECT_EQ(r.common[3], 0x44u);
        EXPECT_EQ(r.band, c.at != 0 ? 0x5Au : 0u);
    }
    phyrf_bdf_tpc_info_rec r{};
    // A stale 9 is put in to show that the record is cleared even when the call answers 0.
    r.band = 9;
    EXPECT_EQ(phyrf_bdf_GetTpcInfoRecord(&r), 0u) << "no image";
    EXPECT_EQ(r.band, 0u);
    EXPECT_EQ(phyrf_bdf_GetTpcInfoRecord(nullptr), 0u);
    phyrf_cs_state_get()->cur_chan = saved;
}

}  // namespace

TEST(BdfAccess, EachTemperatureReadAsksTheTransceiverAndGoesIntoTheThreeEntryHistoryWithItsTime)
{
    phyrf_bdf_reset();
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    trx_rec_rig::install();
    trx_rec_rig::temps_set({41, 43, 47});
    uint32_t at = 0;
    (void)phyrf_reset_trx_reads(&at);
    // The history keeps the first two values of a read. With three entries the 47 reaches the
    // caller alone, and with one entry the second history value is 0. Four reads go through a
    // three-entry ring, so the wrap is covered wherever it starts.
    const struct {
        uint32_t n;
        uint16_t want0, want1;
    } rows[] = {{2, 41, 43}, {1, 41, 0}, {3, 41, 43}, {2, 41, 43}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.n);
        uint32_t t[3] = {};
        const uint64_t before = cmnos_time_ms();
        const uint32_t sent = trx_rec_rig::g_script.n_sent;
        EXPECT_EQ(phyrf_bdf_ReadTrxArray(phy, t, r.n), 0);
        ASSERT_EQ(trx_rec_rig::g_script.n_sent, sent + 1);
        // sent was the count before the read, so it is also the index of the one command the read
        // added.
        const trx_rec_rig::sent &f = trx_rec_rig::g_script.c[sent];
        EXPECT_EQ(f.cmd, 0x11606u);
        EXPECT_EQ(f.arg0, hcaPtrWord(phy));
        EXPECT_EQ(t[0], 41u);
        EXPECT_EQ(t[r.n - 1], r.n == 3 ? 47u : r.n == 2 ? 43u : 41u) << "as many entries as asked for";
        // 9 is no valid position in a three-entry ring, so a call that leaves the output alone
        // cannot pass.
        uint32_t next = 9;
        const phyrf_trx_read_ent *h = phyrf_reset_trx_reads(&next);
        EXPECT_EQ(next, (at + 1) % 3) << "the ring moves one entry per read";
        EXPECT_EQ(h[at].value[0], r.want0);
        EXPECT_EQ(h[at].value[1], r.want1);
        EXPECT_GE(h[at].time_ms, before);
        at = next;
    }
    /* A PHY this image does not have reads nothing and records nothing. */
    phyrf_phy_ctx other{};
    // PHYRF_MAX_PHYS is the first id past the last PHY. The read answers -1 and the ring position
    // stays where the four reads left it.
    other.phy_id = PHYRF_MAX_PHYS;
    uint32_t t[2] = {};
    EXPECT_EQ(phyrf_bdf_ReadTrxArray(&other, t, 2), -1);
    uint32_t next = 9;
    (void)phyrf_reset_trx_reads(&next);
    EXPECT_EQ(next, at);
    /* The entries the transceiver leaves keep the caller's values, read as
     * 16-bit entries. */
    trx_rec_rig::temps_set({});
    // The values pass through 16-bit entries on the way to the transceiver and back, so 0x1FFF9
    // returns as 0xFFF9, while 255 and 30 fit and come back unchanged.
    uint32_t kept[3] = {255, 0x1FFF9u, 30};
    EXPECT_EQ(phyrf_bdf_ReadTrxArray(phy, kept, 3), 0);
    EXPECT_EQ(kept[0], 255u);
    EXPECT_EQ(kept[1], 0xFFF9u);
    EXPECT_EQ(kept[2], 30u);
    trx_rec_rig::uninstall();
    phyrf_bdf_reset();
}
