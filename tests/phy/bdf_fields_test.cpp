// The transceiver's board-data object over images built with the host's
// builder: where the band sections lie, the checksum every write leaves,
// the field getters, the start-of-day MAC address and the
// configuration-address table's register writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/efuse_cells.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "types/wal_channel.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using bdf_board_rig::k_6g;
using host::bdf_band;
using host::bdf_builder;

class BdfFields : public bdf_board_rig::BoardData {};

uint32_t offset_of(uint32_t addr, const std::vector<uint8_t> &img)
{
    return addr == 0 ? 0u : addr - hcaPtrWord(img.data());
}

uint16_t xor_all(const std::vector<uint8_t> &b, size_t len)
{
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        x ^= (uint16_t)(b[i] | b[i + 1] << 8);
    if (len & 1)
        x ^= b[len - 1];
    return x;
}

/* ---- layout and checksum ----------------------------------------------------------------- */

TEST_F(BdfFields, TheBandMaskLaysTheSectionsOutInBandOrder)
{
    const struct {
        uint8_t mask;
        uint32_t at_2g, at_5g, at_6g;
    } rows[] = {
        {k_2g | k_5g | k_6g, 40960, 63488, 122880},
        {k_5g | k_6g, 0, 40960, 100352},
        {k_6g, 0, 0, 40960},
        {k_2g, 40960, 0, 0},
        {0, 0, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mask);
        use(bdf_builder(r.mask).build());
        EXPECT_EQ(offset_of(send(0x11724, {}), img_), 0u);
        EXPECT_NE(send(0x11724, {}), 0u);
        EXPECT_EQ(offset_of(send(0x11725, {}), img_), r.at_2g);
        EXPECT_EQ(offset_of(send(0x11726, {}), img_), r.at_5g);
        EXPECT_EQ(offset_of(send(0x11727, {}), img_), r.at_6g);
    }
}

TEST_F(BdfFields, AnImageShorterThanItsBandMaskLaysOutIsNotRead)
{
    std::vector<uint8_t> img = bdf_builder(k_2g | k_5g).build();
    img.resize(img.size() - 1);
    use(img);
    EXPECT_EQ(send(0x11724, {}), 0u);
    EXPECT_EQ(send(0x11726, {}), 0u);
    EXPECT_EQ(send(0x1164C, {}), 0u);
}

TEST_F(BdfFields, TheChecksumAtBytes12And13MakesTheImageXorToAllOnes)
{
    /* Golden: sixteen bytes, zero but byte 14; an odd length takes its last
     * byte as a half-word of its own. */
    const struct {
        size_t len;
        uint8_t b14;
        uint8_t sum_lo, sum_hi;
    } rows[] = {{16, 0x00, 0xFF, 0xFF}, {16, 0x01, 0xFE, 0xFF}, {15, 0x01, 0xFE, 0xFF}, {16, 0xA5, 0x5A, 0xFF}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.len);
        std::vector<uint8_t> fw(16, 0), peer(16, 0);
        fw[14] = peer[14] = r.b14;
        fw[12] = peer[12] = 0x33; /* the old checksum does not count */
        phyrf_bdf_SetChecksum(fw.data(), (uint32_t)r.len);
        host::bdf_seal(peer, r.len);
        EXPECT_EQ(fw[12], r.sum_lo);
        EXPECT_EQ(fw[13], r.sum_hi);
        EXPECT_EQ(fw, peer) << "the host's builder and the firmware agree";
        EXPECT_EQ(xor_all(fw, r.len), 0xFFFF);
    }
    const std::vector<uint8_t> built = bdf_builder(k_2g | k_5g | k_6g, 0x5C).build();
    EXPECT_EQ(phyrf_bdf_VerifyChecksum(built.data(), (uint32_t)built.size(), nullptr), (uint32_t)PHYRF_BDF_OK);
}

TEST_F(BdfFields, BdfInitsWriteOfThePhyWordEndsWithTheChecksum)
{
    use(bdf_builder(k_2g | k_5g).phy_word(0).build());
    uint8_t mac[6] = {};
    EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 1u);
    EXPECT_EQ(img_[68] & 0xC0, 0xC0) << "both bits given";
    EXPECT_EQ(xor_all(img_, img_.size()), 0xFFFF);
}

TEST_F(BdfFields, WritersRefuseWithoutAnImage)
{
    phyrf_bdf_view_override(nullptr, 0);
    const phyrf_bdf_view none = phyrf_bdf_view_current();
    EXPECT_EQ(phyrf_bdf_UpdateImageChecksum(none), 0u);
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    const uint16_t in = 7, out = 9;
    EXPECT_EQ(bdf.SetXtalCalValue(0, &in, &out), 0u);
    EXPECT_EQ(bdf.xtalLut, nullptr);
}

TEST_F(BdfFields, MimoGainTablesTakeTheTwoHalvesEachCutToItsTable)
{
    const struct {
        const char *what;
        uint32_t len;
        uint32_t taken; /* bytes of each half in its table; 0: none */
    } rows[] = {
        {"fifteen bytes are too few", 15, 0},
        {"sixteen bytes: eight each", 16, 8},
        {"an odd length leaves its last byte", 41, 20},
        {"both tables full", 2 * PHYRF_BB_MIMO_GAIN_BYTES, PHYRF_BB_MIMO_GAIN_BYTES},
        {"longer halves are cut", 1000, PHYRF_BB_MIMO_GAIN_BYTES},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_bb_mimo_gain_clear();
        std::vector<uint8_t> src(r.len);
        for (size_t i = 0; i < src.size(); i++)
            src[i] = (uint8_t)(i * 3 + 1);
        const uint32_t seq = log_records::mark();
        (void)send(0x11607, {r.len, hcaPtrWord(src.data()), 0x5A});
        EXPECT_EQ(phyrf_bdf_mimo_gain_get()->word, 0x5Au);
        EXPECT_EQ(phyrf_bdf_mimo_gain_get()->len, r.len);
        EXPECT_EQ(log_records::of(seq, "Incorrect array length for MIMO gain table").size(), r.taken == 0 ? 1u : 0u);
        for (uint32_t t = 0; t < PHYRF_BB_MIMO_GAIN_TABLES; t++) {
            const uint8_t *tab = phyrf_bb_mimo_gain_table(t);
            for (uint32_t i = 0; i < PHYRF_BB_MIMO_GAIN_BYTES; i++)
                EXPECT_EQ(tab[i], i < r.taken ? src[t * (r.len / 2) + i] : 0) << "table " << t << " byte " << i;
        }
    }
    EXPECT_EQ(phyrf_bb_mimo_gain_table(PHYRF_BB_MIMO_GAIN_TABLES), nullptr);
    /* No table: nothing is read. */
    phyrf_bb_mimo_gain_clear();
    (void)send(0x11607, {64, 0, 1});
    EXPECT_EQ(phyrf_bb_mimo_gain_table(0)[0], 0);
    phyrf_bb_mimo_gain_clear();
    phyrf_bdf_mimo_gain_forget();
}

/* ---- getters ------------------------------------------------------------------------------ */

TEST_F(BdfFields, AntennaGainIsTheNearestListedFrequencysEarlierOnTies)
{
    const struct {
        const char *what;
        uint16_t f[3];
        uint32_t want_entry;
    } rows[] = {
        {"34 against 38 picks the last", {2412, 255, 2484}, 2},
        {"equal differences keep the earlier", {2430, 2470, 255}, 0},
        {"no valid entry uses entry 0", {255, 255, 255}, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        bdf_builder b(k_2g);
        for (size_t i = 0; i < 3; i++)
            b.antenna_gain(bdf_band::b2g, i, r.f[i], (uint8_t)(10 + i), (uint8_t)(20 + i));
        use(b.build());
        uint8_t out[2] = {};
        EXPECT_EQ(send(0x11641, {0, hcaPtrWord(out), 2450}), 10 + r.want_entry);
        EXPECT_EQ(out[0], 10 + r.want_entry);
        EXPECT_EQ(out[1], 20 + r.want_entry);
    }
    /* A band without its section leaves the outputs alone. */
    use(bdf_builder(k_2g).build());
    uint8_t out[2] = {0xAA, 0xBB};
    EXPECT_EQ(send(0x11641, {0, hcaPtrWord(out), 5180}), 0u);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xBB);
}

TEST_F(BdfFields, RssiThresholdByKindAndBandwidth)
{
    const uint8_t t[5] = {11, 22, 33, 44, 55};
    use(bdf_builder(k_5g).rssi_thresholds(t).build());
    const struct {
        uint32_t kind, bw;
        uint32_t want;
    } rows[] = {
        {0, 20, 11}, {0, 40, 22}, {0, 80, 33}, {0, 160, 44}, {0, 64, 11}, {1, 64, 55}, {1, 20, 11}, {2, 64, 11}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.kind * 1000 + r.bw);
        phyrf_bdf_rssi_dev dev = {r.bw | r.kind << 8};
        EXPECT_EQ(send(0x1169C, {hcaPtrWord(&dev)}), r.want);
    }
    /* 320 MHz of kind 0 reads the first threshold: the bandwidth byte
     * holds 320's low byte, which names no listed bandwidth. */
    phyrf_bdf_rssi_dev dev320 = {(320u & 0xFF) | 0u << 8};
    EXPECT_EQ(send(0x1169C, {hcaPtrWord(&dev320)}), 11u);
    EXPECT_EQ(send(0x1169C, {0}), 0u) << "no device";
}

TEST_F(BdfFields, FrequencyRangesFallBackToTheBandsEdges)
{
    constexpr uint8_t k6gOn = 0x04;
    const struct {
        const char *what;
        uint16_t cap_flags;
        uint8_t byte9;
        uint16_t lo5, hi5, lo6, hi6;
        uint32_t want_lo, want_hi;
    } rows[] = {
        {"6 GHz, no 5 GHz low: the 6 GHz low", 0x1, k6gOn, 0, 0, 5945, 7000, 5945, 7000},
        {"6 GHz, no bytes at all", 0x1, k6gOn, 0, 0, 0, 0, 5925, 7125},
        {"6 GHz keeps a 5 GHz low", 0x1, k6gOn, 5170, 5800, 5945, 0, 5170, 7125},
        {"5 GHz only", 0x1, 0, 0, 0, 5945, 7000, 4900, 5920},
        {"5 GHz only, its bytes", 0x1, 0, 5150, 5850, 0, 0, 5150, 5850},
        {"a 2.4 GHz PHY has none", 0x2, k6gOn, 5150, 5850, 5945, 7000, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(bdf_builder(k_5g | k_6g)
                .rf_capability(r.cap_flags, r.byte9)
                .range_5g(r.lo5, r.hi5)
                .range_6g(r.lo6, r.hi6)
                .build());
        uint32_t lo = 1, hi = 1;
        (void)send(0x1167C, {0, 1, hcaPtrWord(&lo), hcaPtrWord(&hi)});
        EXPECT_EQ(lo, r.want_lo);
        EXPECT_EQ(hi, r.want_hi);
    }
}

TEST_F(BdfFields, RegulatoryCapabilitiesFollowTheModeFlagBits)
{
    const struct {
        const char *what;
        uint16_t f;
        uint32_t mode, cap;
    } rows[] = {
        {"5 GHz", 0x0001, 0x1, 0},
        {"5 GHz with bit 4", 0x0011, 0x1001, 0},
        {"5 GHz, bits 6 and 8", 0x0141, 0x1 | 0x20000 | 0xC0000, 0x402 | 0x6030},
        {"5 GHz, bits 2, 10, 11, 12, 13",
         0x3C05,
         0x1 | 0x18000 | 0x100000 | 0x8000000 | 0x1000000,
         0x8040 | 0x100 | 0x10080 | 0x20000},
        {"bit 6 without 5 GHz", 0x0040, 0, 0},
        {"2.4 GHz, bits 3 and 5", 0x002A, 0xC | 0x800 | 0x6000, 0x201 | 0x180C},
        {"none", 0, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(bdf_builder(k_2g | k_5g).rf_capability(r.f, 0, 0x3A, 0x1B2).range_2g(2400, 2500).build());
        phyrf_bdf_reg_caps rec;
        memset(&rec, 0xEE, sizeof rec);
        EXPECT_EQ(send(0x11605, {0, hcaPtrWord(&rec)}), 0u);
        EXPECT_EQ(rec.first, 0xEEEEEEEEu) << "the caller's word";
        EXPECT_EQ(rec.reg_code0, 0x3Au);
        EXPECT_EQ(rec.reg_code1, 0x1B2u);
        EXPECT_EQ(rec.mode, r.mode);
        EXPECT_EQ(rec.cap, r.cap);
        for (uint32_t z : rec.zero)
            EXPECT_EQ(z, 0u);
    }
}

TEST_F(BdfFields, CommonBandFlagsAreTheAndOfThePresentBands)
{
    const struct {
        uint8_t mask;
        uint32_t want;
    } rows[] = {{0, 0}, {k_2g, 0x0F}, {k_5g, 0x3C}, {k_2g | k_5g, 0x0C}, {k_2g | k_5g | k_6g, 0x04}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mask);
        use(bdf_builder(r.mask)
                .band8(bdf_band::b2g, 76, 0x0F)
                .band8(bdf_band::b5g, 116, 0x3C)
                .band8(bdf_band::b6g, 116, 0x45)
                .band8(bdf_band::b2g, 77, 1)
                .band8(bdf_band::b5g, 117, 2)
                .band8(bdf_band::b6g, 117, 3)
                .build());
        EXPECT_EQ(send(0x1164C, {}), r.want);
        EXPECT_EQ(send(0x1166C, {}), r.mask == 0 ? 0u : (r.mask & k_2g) ? 1u : 2u);
    }
}

/* ---- the chip class ------------------------------------------------------------------------ */

TEST_F(BdfFields, TheGlutIndexLimitAsksTheChipOnlyOnBoardsThatWantIt)
{
    const struct {
        const char *what;
        uint16_t mhz;
        uint8_t ext;
        int32_t minor;
        uint32_t want;
        size_t chip_calls;
    } rows[] = {
        {"2.4 GHz", 2412, 1, 1, 7, 0},
        {"5 GHz, the board does not ask", 5180, 0, 1, 7, 0},
        {"5 GHz, minor version 1", 5180, 1, 1, 11, 1},
        {"6 GHz, minor version 2", 5955, 1, 2, 7, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip_rec_rig::recording_chip chip;
        const int32_t version[4] = {0, 0, 3, r.minor};
        chip.output[264].assign(reinterpret_cast<const uint8_t *>(version),
                                reinterpret_cast<const uint8_t *>(version + 4));
        g_phyrf_bdf_chip_version = {{-1, -1, -1, -1}};
        on_channel(r.mhz);
        use(bdf_builder(k_2g | k_5g | k_6g).common8(26642, r.ext).build());
        EXPECT_EQ(send(0x117AB, {0}), r.want);
        EXPECT_EQ(send(0x117AB, {0}), r.want) << "the version is read once";
        EXPECT_EQ(chip.calls.size(), r.chip_calls);
    }
}

TEST_F(BdfFields, RttDelaysComeFromTheBandsRecordByBandwidthAndPreamble)
{
    bdf_builder b(k_2g | k_5g);
    b.band16(bdf_band::b2g, 7108 + 1 * 4 + 1 * 2, 0xFFF6);   /* transmit, index 1, 20 MHz, class 1: -10 */
    b.band16(bdf_band::b2g, 7108 + 24 + 16 + 3 * 2, 33);     /* receive, index 3, 40 MHz */
    b.band16(bdf_band::b5g, 17746 + 84 + 1 * 8 + 2 * 2, 77); /* transmit, index 2 (j 1), 80 MHz, class 2 */
    use(b.build());
    const struct {
        const char *what;
        uint16_t mhz;
        uint32_t b, p, d, i, h;
        uint32_t ok;
        int16_t want;
    } rows[] = {
        {"2.4 GHz 20 MHz", 2412, 1, 0, 0, 1, 0, 1, -10},
        {"2.4 GHz 40 MHz receive, HE-LTF kind 2", 2437, 0, 1, 1, 2, 2, 1, 33},
        {"2.4 GHz 80 MHz is refused", 2412, 0, 2, 0, 0, 0, 0, 0},
        {"2.4 GHz index 4 is refused", 2412, 0, 0, 0, 4, 0, 0, 0},
        {"5 GHz 80 MHz", 5180, 2, 2, 0, 2, 0, 1, 77},
        {"5 GHz 80 MHz index 1 has no entry", 5180, 2, 2, 0, 1, 0, 1, 0},
        {"5 GHz class 6 is refused", 5180, 6, 0, 0, 0, 0, 0, 0},
        {"HE-LTF kind 1 is refused", 5180, 0, 0, 0, 0, 1, 0, 0},
        {"direction 2 is refused", 5180, 0, 0, 2, 0, 0, 0, 0},
    };
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        on_channel(r.mhz);
        int16_t out = 99;
        EXPECT_EQ(bdf.GetRttDelay(r.b, r.p, r.d, r.i, r.h, &out), r.ok);
        EXPECT_EQ(out, r.want);
    }
    const auto recs = log_records::of(seq_, "RTT - Error: unsupported pktBw %d");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::vector<uint32_t>{2});
}

/* ---- pre-calibration and the local receive-gain configuration ---------------------------- */

TEST_F(BdfFields, TheGainStepRecordGathersThePreCalibrationBytes)
{
    /* 2.4 GHz pre-calibration record at its section offset 5128. */
    bdf_builder b(k_2g);
    for (uint32_t i = 170; i <= 191; i++)
        b.band8(bdf_band::b2g, 5128 + i, (uint8_t)i);
    use(b.build());
    uint8_t rec[22];
    memset(rec, 0xEE, sizeof rec);
    (void)send(0x116AA, {0, hcaPtrWord(rec), 1});
    const uint8_t golden[22] = {190, 189, 187, 0xEE, 185, 191, 170, 171, 172, 173, 174,
                                175, 176, 177, 178,  179, 180, 181, 182, 183, 184, 186};
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 22), std::vector<uint8_t>(golden, golden + 22));

    /* A record whose valid flag is 0 leaves the caller's record. */
    use(bdf_builder(k_2g).build());
    memset(rec, 0xEE, sizeof rec);
    (void)send(0x116AA, {0, hcaPtrWord(rec), 1});
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 22), std::vector<uint8_t>(22, 0xEE));
}

TEST_F(BdfFields, TheReceiveGainSupportListsTheRecordsFrequenciesAndTheClearZeroesItsResults)
{
    struct row {
        const char *what;
        uint8_t mask;
        uint32_t band;
        uint8_t count;
        uint32_t want_count; /* 0xFF: no list */
    };
    const row rows[] = {
        {"5 GHz with two frequencies", k_5g, 0, 2, 2},
        {"a count above four keeps four", k_5g, 0, 9, 4},
        {"2.4 GHz", k_2g | k_5g, 1, 3, 3},
        {"a band the board does not have", k_5g, 1, 3, 0xFF},
        {"a band past the three", k_5g, 7, 3, 0xFF},
    };
    const uint32_t at[3] = {17386, 6868, 24358};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        bdf_builder b(r.mask);
        const bdf_band bb = r.band == 0 ? bdf_band::b5g : bdf_band::b2g;
        if (r.band < 2) {
            b.band8(bb, at[r.band] + 4, r.count);
            for (uint32_t i = 0; i < 4; i++)
                b.band16(bb, at[r.band] + 8 + 2 * i, (uint16_t)(5180 + 20 * i));
            for (uint32_t i = 0; i < 48; i++)
                b.band8(bb, at[r.band] + 20 + i, 0x5A);
        }
        use(b.build());
        uint32_t list = 0, count = 0xFF;
        (void)send(0x117BC, {0, r.band, hcaPtrWord(&list), hcaPtrWord(&count)});
        EXPECT_EQ(count, r.want_count);
        if (r.want_count == 0xFF) {
            EXPECT_EQ(list, 0u);
            continue;
        }
        const uint16_t *f = hcaWordPtr<const uint16_t>(list);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f[0], 5180u);
        EXPECT_EQ(f[1], 5200u);
        (void)send(0x11686, {0, r.band});
        const uint8_t *res = reinterpret_cast<const uint8_t *>(f) - 8 + 20;
        for (uint32_t i = 0; i < 48; i++)
            EXPECT_EQ(res[i], 0u) << i;
        EXPECT_EQ(xor_all(img_, img_.size()), 0xFFFF) << "the checksum follows";
    }
}

TEST_F(BdfFields, TheLocalReceiveGainConfigurationIsTheLoadedBandsRowsZeroToThree)
{
    /* 5 GHz receive gain-calibration record at 17386 and the 2.4 GHz one
     * at 6868: a 20-byte head, then four rows of 12 bytes. */
    bdf_builder b(k_2g | k_5g);
    for (uint32_t i = 0; i < 68; i++) {
        b.band8(bdf_band::b5g, 17386 + i, (uint8_t)(i + 1));
        b.band8(bdf_band::b2g, 6868 + i, (uint8_t)(i + 101));
    }
    use(b.build());
    /* The first word of every request is the caller's PHY handle. */
    const uint32_t phy = 0x1234;
    (void)send(0x116AD, {phy, 0});
    EXPECT_EQ(send(0x116AF, {phy}), 1u) << "record byte 0";
    EXPECT_EQ(send(0x116AE, {phy}), 6u) << "record byte 5";
    EXPECT_EQ(send(0x11730, {phy, 1, 3}), (uint32_t)(21 + 12 + 8 + 3)) << "row 1, byte 8 + 3";
    EXPECT_EQ(send(0x116B1, {phy, 0, 1}), (uint32_t)(11 | 12 << 8)) << "frequency 1: record bytes 10-11";
    EXPECT_EQ(send(0x116B1, {phy, 0, 4}), 0u) << "four frequencies";
    EXPECT_EQ(send(0x116B1, {phy, 1, 0}), 0u) << "band 1 is not the loaded band";
    (void)send(0x116AD, {phy, 1});
    EXPECT_EQ(send(0x116AF, {phy}), 101u) << "the 2.4 GHz record";
    EXPECT_EQ(send(0x116B1, {phy, 1, 1}), (uint32_t)(111 | 112 << 8));
    const struct {
        const char *what;
        uint32_t id, row, k;
        bool stored;
        uint32_t at; /* byte of the table it lands in */
    } rows[] = {
        {"row 3 at 2 + 1", 0x116B4, 3, 1, true, 3 * 12 + 3},
        {"row 0 at 4 + 7", 0x116B7, 0, 7, true, 11},
        {"row 1 at 0 + 1", 0x116B5, 1, 1, true, 12 + 1},
        {"row 2 at 8 + 0", 0x116B6, 2, 0, true, 2 * 12 + 8},
        {"row 4 is refused", 0x116B5, 4, 0, false, 0},
        {"offset 8 + 4 is refused", 0x116B6, 2, 4, false, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(b.build());
        (void)send(0x116AD, {phy, 0});
        (void)send(r.id, {phy, r.row, r.k, 0xA7});
        const std::vector<uint8_t> before = img_;
        (void)send(0x116B3, {phy, 0});
        const size_t table = offset_of(send(0x11726, {}), img_) + 17386 + 20;
        for (size_t i = 0; i < 48; i++)
            EXPECT_EQ(img_[table + i], r.stored && i == r.at ? 0xA7 : before[table + i]) << i;
        EXPECT_EQ(xor_all(img_, img_.size()), 0xFFFF);
    }
    /* The table goes only into the record of the band it came from. */
    use(b.build());
    (void)send(0x116AD, {phy, 1});
    (void)send(0x116B5, {phy, 0, 0, 0x55});
    {
        const std::vector<uint8_t> was = img_;
        (void)send(0x116B3, {phy, 0});
        EXPECT_EQ(img_, was) << "the 2.4 GHz table is not written into the 5 GHz record";
        (void)send(0x116B3, {phy, 1});
        EXPECT_NE(img_, was);
    }
    /* A band without a record loads nothing: its writes and the store that
     * follows change no byte, and its reads answer 0. */
    use(bdf_builder(k_5g).build());
    (void)send(0x116AD, {phy, 1});
    EXPECT_EQ(send(0x116AF, {phy}), 0u);
    (void)send(0x116B5, {phy, 0, 0, 0x55});
    const std::vector<uint8_t> before = img_;
    (void)send(0x116B3, {phy, 0});
    EXPECT_EQ(img_, before);
}

TEST_F(BdfFields, AStoredReceiveGainResultIsReadByTheClosestFrequency)
{
    /* 5 GHz record with 5180 and 5500; row 1 stored with dBr -2 / -3 and
     * dBm 11 / 12 for chains 0 and 1. */
    bdf_builder b(k_5g);
    b.band8(bdf_band::b5g, 17386 + 4, 2).band16(bdf_band::b5g, 17386 + 8, 5180).band16(bdf_band::b5g, 17386 + 10, 5500);
    use(b.build());
    const uint32_t phy = 0x1234;
    (void)send(0x116AD, {phy, 0});
    (void)send(0x116B5, {phy, 1, 0, (uint8_t)-2});
    (void)send(0x116B5, {phy, 1, 1, (uint8_t)-3});
    (void)send(0x116B4, {phy, 1, 0, 11});
    (void)send(0x116B4, {phy, 1, 1, 12});
    (void)send(0x116B3, {phy, 0});
    const struct {
        uint32_t freq, chain, kind;
        int32_t want;
    } rows[] = {
        {5500, 0, 0, -2},
        {5500, 1, 0, -3},
        {5500, 0, 1, 11},
        {5500, 1, 1, 12},
        {5400, 1, 1, 12},
        {5300, 0, 0, 0},
        {5500, 2, 0, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ((int32_t)send(0x116AC, {phy, r.freq, r.chain, r.kind}), r.want)
            << r.freq << " chain " << r.chain << " kind " << r.kind;
}

/* ---- start of day: the MAC address -------------------------------------------------------- */

const uint8_t k_board_mac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x07};

TEST_F(BdfFields, TheMacAddressComesFromTheImageTheHostOrTheEfuse)
{
    const uint8_t host_mac[6] = {0x00, 0x03, 0x7f, 0x11, 0x22, 0x33};
    const uint8_t fuse_mac[6] = {0x00, 0x03, 0x7f, 0xAA, 0xBB, 0xCC};
    const struct {
        const char *what;
        uint8_t in_image;
        bool host_gave, fuse_holds;
        const uint8_t *want;
    } rows[] = {
        {"the image's", 1, false, true, k_board_mac},
        {"the host's over the image's", 1, true, true, host_mac},
        {"the eFuse's when the image has none", 0, true, true, fuse_mac},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        chip_rec_rig::recording_chip chip;
        efuse_cells::fake_efuse fuse;
        if (r.fuse_holds)
            for (uint32_t i = 0; i < 6; i++)
                fuse.cells[(const uint32_t[]){1077, 1078, 1080, 1081, 1082, 1083}[i]] = fuse_mac[i];
        fuse.install(chip);
        g_zeph_plat_svc.mac_addr_valid = r.host_gave ? 1 : 0;
        memcpy(g_zeph_plat_svc.mac_addr, host_mac, 6);
        use(bdf_builder(k_2g).mac(k_board_mac, r.in_image).build());
        uint8_t mac[6] = {};
        EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 1u);
        EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(r.want, r.want + 6));
    }
}

TEST_F(BdfFields, WithoutAttachedBoardDataTheHostsAddressIsTheDevices)
{
    const uint8_t host_mac[6] = {0x00, 0x03, 0x7f, 0x11, 0x22, 0x33};
    /* Board data the host sends whole but shorter than its band mask lays
     * out (none is attached), and board data too short for its band mask. */
    std::vector<uint8_t> laid_out_longer(8192);
    for (size_t i = 0; i < laid_out_longer.size(); i++)
        laid_out_longer[i] = (uint8_t)(i * 7 + 1);
    std::vector<uint8_t> no_band_mask(100, 0);
    for (std::vector<uint8_t> *img : {&laid_out_longer, &no_band_mask}) {
        SCOPED_TRACE(img->size());
        chip_rec_rig::recording_chip chip;
        efuse_cells::fake_efuse empty;
        empty.install(chip);
        g_zeph_plat_svc.mac_addr_valid = 1;
        memcpy(g_zeph_plat_svc.mac_addr, host_mac, 6);
        use(*img);
        uint8_t mac[6] = {};
        EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 1u);
        EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(host_mac, host_mac + 6));
    }
}

TEST_F(BdfFields, WithoutAnEfuseAddressBytesFourAndFiveAreClockBytes)
{
    chip_rec_rig::recording_chip chip;
    efuse_cells::fake_efuse empty;
    empty.install(chip);
    use(bdf_builder(k_2g).mac(k_board_mac, 0).build());
    uint8_t mac[6] = {};
    const uint8_t before = (uint8_t)cmnos_time_ms();
    EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 1u);
    const uint8_t span = (uint8_t)((uint8_t)cmnos_time_ms() - before);
    EXPECT_EQ(mac[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(mac + 1, mac + 4), std::vector<uint8_t>(k_board_mac + 1, k_board_mac + 4));
    EXPECT_LE((uint8_t)(mac[5] - before), span);
    EXPECT_LE((uint8_t)(mac[4] - mac[5]), span);
}

TEST_F(BdfFields, AnAllOnesAddressFailsTheStart)
{
    const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    use(bdf_builder(k_2g).mac(ones, 1).build());
    uint8_t mac[6] = {};
    EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 0u);
    const auto recs = log_records::of(seq_, "WHAL_ERROR_EEPROM_MACADDR - sum = %lx\n");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::vector<uint32_t>{0x2FFFD});
}

TEST_F(BdfFields, StartOfDayKeepsTheTemperatureCalibrationDefaultsTheEfuseLeaves)
{
    /* The eFuse component answers its temperature requests without
     * filling them: each chain keeps 65 degrees and thermal code 0, the
     * slope 192, and each is logged. */
    use(bdf_builder(k_2g).mac(k_board_mac, 1).build());
    HcaHwComponentTrxKeld_Pellor_bdf bdf;
    bdf.calTemp[0] = bdf.calTemp[1] = bdf.thermCode[0] = bdf.thermCode[1] = bdf.tempSlope = 0xEE;
    uint8_t mac[6] = {};
    EXPECT_EQ(bdf.BdfInit(mac), 1u);
    for (uint32_t c = 0; c < 2; c++) {
        EXPECT_EQ(bdf.calTemp[c], 65) << c;
        EXPECT_EQ(bdf.thermCode[c], 0) << c;
    }
    EXPECT_EQ(bdf.tempSlope, 192);
    EXPECT_EQ(log_records::of(seq_, "tempCode ch%d = %d, calTemp %d, tempSlope %d\n"),
              (std::vector<std::vector<uint32_t>>{{0, 0, 65, 192}, {1, 0, 65, 192}}));
    EXPECT_EQ(log_records::of(seq_, "##########bdf thermCode %d, calTemp %d\n").size(), 2u);
    EXPECT_EQ(log_records::of(seq_, "##########bdf temp slope %d\n"), (std::vector<std::vector<uint32_t>>{{192}}));
}

TEST_F(BdfFields, ASingleChainBoardClearsHardwareModesTwoFourAndSix)
{
    const struct {
        uint16_t chains;
        bool cleared;
    } rows[] = {{1, true}, {2, true}, {3, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.chains);
        memset(hcaBbHwModeTable, 0x11, sizeof hcaBbHwModeTable);
        use(bdf_builder(k_2g).mac(k_board_mac, 1).phy_word(0xC0).chain_masks(r.chains, r.chains).build());
        uint8_t mac[6] = {};
        EXPECT_EQ(send(0x11600, {hcaPtrWord(mac)}), 1u);
        for (uint32_t m = 0; m < 6; m++) {
            SCOPED_TRACE(m);
            const uint8_t *rec = phyrf_GetHwModeRecord(m);
            ASSERT_NE(rec, nullptr);
            uint32_t first;
            memcpy(&first, rec, 4);
            const bool gone = r.cleared && (m == 2 || m == 4);
            EXPECT_EQ(first, gone ? 255u : 0x11111111u);
            EXPECT_EQ(rec[100], gone ? 0 : 0x11);
        }
        uint32_t first6, first7;
        memcpy(&first6, phyrf_GetHwModeRecord(6), 4);
        memcpy(&first7, phyrf_GetHwModeRecord(7), 4);
        EXPECT_EQ(first6, 255u) << "marked absent by the PHY word";
        EXPECT_EQ(first7, 255u);
    }
}

/* ---- the configuration-address table ------------------------------------------------------ */

constexpr uint32_t k_reg = PHY0_BASE + 0x1230;
/* The table's way of naming k_reg, below the register space. */
constexpr uint32_t k_reg_low = k_reg - PHY0_BASE + 0x00300000u;

wal_channel chan_of(uint16_t mhz, uint8_t mode, bool home)
{
    wal_channel c{};
    c.mhz = c.band_center_freq1 = mhz;
    c.phy_mode = mode;
    c.flags = home ? 0x8u : 0u;
    return c;
}

TEST_F(BdfFields, ConfigAddressEntriesWriteTheFirstHoldingConditionsValue)
{
    const struct {
        const char *what;
        wal_channel chan;
        uint32_t phase;
        std::vector<uint32_t> writes;
    } rows[] = {
        {"2.4 GHz mode takes the first value", chan_of(2412, 1, true), 1, {0xAB1}},
        {"5 GHz mode takes the second", chan_of(5180, 0, true), 1, {0xAB2}},
        {"6 GHz mode takes the second", chan_of(5955, 9, true), 1, {0xAB2}},
        {"off the home channel nothing", chan_of(2412, 1, false), 1, {}},
        {"the other phase nothing", chan_of(2412, 1, true), 0, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(bdf_builder(k_2g | k_5g).config_table({{k_reg_low, 0xF, 0x80000006u, {1, 2}}}).build());
        hwio_write(k_reg, 0xAB0);
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        wal_channel c = r.chan;
        (void)send(0x11621, {0, hcaPtrWord(&c), r.phase});
        EXPECT_EQ(hw_write_log::writes_to(k_reg), r.writes);
        EXPECT_EQ(log_records::of(seq, "sticky - add 0x%08lx, flag 0x%08lx, val 0x%08lx").size(), r.writes.size());
    }
}

TEST_F(BdfFields, ConfigAddressesTranslateIntoTheRegisterSpace)
{
    const struct {
        uint32_t table_addr, target;
    } rows[] = {
        {k_reg_low, k_reg},
        {k_reg_low + 0x0C000000u, k_reg},
        {k_reg, k_reg},
        {0x40000000u, 0},
        {0x1B000000u, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.table_addr);
        EXPECT_EQ(phyrf_bdf_ConfigAddrTarget(r.table_addr), r.target);
        use(bdf_builder(k_2g).config_table({{r.table_addr, 0, 0x80000001u, {0x5A5A}}}).build());
        hw_model::write_log_clear();
        wal_channel c = chan_of(2412, 1, true);
        (void)send(0x11621, {0, hcaPtrWord(&c), 1});
        EXPECT_EQ(hw_write_log::writes_to(k_reg),
                  r.target != 0 ? std::vector<uint32_t>{0x5A5A} : std::vector<uint32_t>{});
        EXPECT_EQ(hw_model::write_log().size(), r.target != 0 ? 1u : 0u) << "nothing outside the register space";
    }
}

TEST_F(BdfFields, AFlagBitAbove24IsLoggedAndNeverHolds)
{
    use(bdf_builder(k_5g).config_table({{k_reg_low, 0, 0x82000002u, {7}}}).build());
    wal_channel c = chan_of(5180, 0, true);
    (void)send(0x11621, {0, hcaPtrWord(&c), 1});
    EXPECT_TRUE(hw_write_log::writes_to(k_reg).empty());
    const auto recs = log_records::of(seq_, "sticky Invalid Flag Mask:%x bit Position:%u");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{0x82000002u, 25}));
}

TEST_F(BdfFields, AnEntryRunningPastTheTableEndsIt)
{
    /* Entries of three words and one value: 63 of them fill words 0-251,
     * a 64th fills 252-255 and applies; one more starting at 256 would
     * lie outside the table. */
    std::vector<uint32_t> words;
    for (uint32_t e = 0; e < 63; e++)
        words.insert(words.end(), {k_reg_low, 0, 0x00000001u, 0}); /* phase 0 */
    words.insert(words.end(), {k_reg_low, 0, 0x80000001u, 0x64});
    ASSERT_EQ(words.size(), 256u);
    use(bdf_builder(k_2g).config_words(words).build());
    wal_channel c = chan_of(2412, 1, true);
    (void)send(0x11621, {0, hcaPtrWord(&c), 1});
    EXPECT_EQ(hw_write_log::writes_to(k_reg), std::vector<uint32_t>{0x64});

    /* An entry at word 253 whose value would be word 256: not applied,
     * and what follows the table is never taken for its value. */
    words.resize(253);
    words.insert(words.end(), {k_reg_low, 0, 0x80000001u});
    std::vector<uint8_t> img = bdf_builder(k_2g).config_words(words).common32(26692 + 1024, 0x77).build();
    use(img);
    hw_model::write_log_clear();
    (void)send(0x11621, {0, hcaPtrWord(&c), 1});
    EXPECT_TRUE(hw_write_log::writes_to(k_reg).empty());
    /* 25 condition bits from word 250 on. */
    words.resize(250);
    words.insert(words.end(), {k_reg_low, 0, 0x81FFFFFFu, 1, 2, 3});
    use(bdf_builder(k_2g).config_words(words).build());
    hw_model::write_log_clear();
    (void)send(0x11621, {0, hcaPtrWord(&c), 1});
    EXPECT_TRUE(hw_write_log::writes_to(k_reg).empty());
}

}  // namespace
