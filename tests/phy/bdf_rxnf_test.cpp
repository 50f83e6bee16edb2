// The receive-side calibration data the board-data object keeps: the
// closest listed frequency of the receive gain record (ties go up), the
// calibration channel index, the forced noise-floor record the factory
// noise-floor calibration writes (golden bytes, bounded by its record),
// the receive sensitivity's ANI limit and the crystal's temperature
// look-up table; a channel's noise-floor segments in CCA order, the
// segment mask, and the forced noise floors and per-chain corrections
// read back from what the calibration wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf_rxnf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_stats.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/trx_temp.h"
#include "types/wal_channel.h"

namespace {

using bdf_board_rig::k_2g;
using bdf_board_rig::k_5g;
using host::bdf_band;
using host::bdf_builder;

/* Where the records lie in their band sections. */
constexpr uint32_t k_rxgain_5g = 17386, k_fnf_5g = 23014, k_fnf_2g = 8228;

// XORs the buffer as little-endian 16-bit words, with an odd last byte counted as a low byte.
// Bytes 01 02 03 give 0x0201 ^ 0x0003 = 0x0202. Run over a whole board image it must come to
// 0xFFFF, so a write that changes data without updating the checksum shows up here.
uint16_t xor_all(const std::vector<uint8_t> &b)
{
    uint16_t x = 0;
    // Written as i + 1 < size() because size() - 1 would wrap on an empty vector; an empty buffer
    // gives 0.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        x ^= (uint16_t)(b[i] | b[i + 1] << 8);
    if (b.size() & 1)
        x ^= b.back();
    return x;
}

// Fixture for the receive-calibration tests. It resets the module's state around each test and
// puts the chain masks back afterwards, since many tests narrow them on the shared PHY context 0.
class BdfRxNf : public bdf_board_rig::BoardData {
protected:
    void SetUp() override
    {
        BoardData::SetUp();
        phyrf_bdf_rxnf_testing_reset();
        // Saves the current chain masks before the test body can change them; TearDown hands the
        // same two values back.
        phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &tx_, &rx_);
    }
    void TearDown() override
    {
        phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), tx_, rx_);
        phyrf_bdf_rxnf_testing_reset();
        // The sensitivity test can leave ANI enabled, so it is turned off here for whichever test
        // runs next.
        phyrf_ani_Enable(phyrf_GetPhyCtx(0), 0);
        BoardData::TearDown();
    }
    /* A 5 GHz receive gain record listing freqs; entry i's 12 data bytes
     * are all 0x10 + i. */
    static bdf_builder rxgain_board(const std::vector<uint16_t> &freqs)
    {
        // Record layout used here: the count byte at 4, 16-bit frequencies from 8, and 12-byte
        // data entries from 20. Entry 1 has its frequency at offset 10 and its data at 32 to 43,
        // all 0x11. The frequency area ends where the data starts, so it has room for six.
        bdf_builder b(k_2g | k_5g);
        // The count covers the whole list passed in, zero frequencies included, which lets a test
        // put a terminator before the counted end.
        b.band8(bdf_band::b5g, k_rxgain_5g + 4, (uint8_t)freqs.size());
        for (size_t i = 0; i < freqs.size(); i++) {
            b.band16(bdf_band::b5g, k_rxgain_5g + 8 + 2 * i, freqs[i]);
            for (uint32_t j = 0; j < 12; j++)
                b.band8(bdf_band::b5g, k_rxgain_5g + 20 + 12 * i + j, (uint8_t)(0x10 + i));
        }
        return b;
    }
    // Points straight into img_, so a test reads what an operation wrote to the image itself.
    // Fetch it again after img_ is rebuilt.
    uint8_t *band(bdf_band b) { return img_.data() + host::bdf_band_offset(img_[402], b); }
    uint16_t tx_ = 0, rx_ = 0;
};

TEST_F(BdfRxNf, TheClosestListedFrequencysDataTiesGoingUp)
{
    // 5190 is 10 away from both neighbours and goes up; 5189 is 9 from 5180 and 11 from 5200, so
    // it stays with entry 0.
    const struct {
        uint32_t f;
        uint8_t want; /* the data byte of the chosen entry */
    } rows[] = {
        {5190, 0x11}, /* half way: the upper */
        {5189, 0x10},
        {5100, 0x10}, /* below the first */
        {5250, 0x11}, /* above the last listed before the zero entry */
        {5200, 0x11},
    };
    // The zero in slot 2 must end the search although the count says 4. 5250 is 50 away from both
    // 5200 and 5300, so a search that went on to 5300 would settle the tie upwards and return 0x13
    // instead of 0x11.
    use(rxgain_board({5180, 5200, 0, 5300}).build());
    for (const auto &r : rows) {
        SCOPED_TRACE(r.f);
        uint8_t out[12];
        // The 0xEE fill makes an operation that writes nothing, or fewer than 12 bytes, fail the
        // comparison.
        memset(out, 0xEE, sizeof out);
        (void)send(HCA_BDF_GET_RXGAIN_DATA_4CHAN, {0, r.f, hcaPtrWord(out)});
        for (uint8_t v : out)
            EXPECT_EQ(v, r.want);
    }
}

TEST_F(BdfRxNf, TheCalibrationIndexOfAChannel)
{
    // The index is that of the last listed frequency at or below the channel, held between 0 and
    // the last entry. It is not the nearest one: 5250 is 50 from 5300 and 70 from 5180, yet gives
    // 0.
    const struct {
        const char *what;
        std::vector<uint16_t> freqs;
        uint16_t mhz;
        uint32_t want;
    } rows[] = {
        {"below the first", {5180, 5300, 5500, 5700}, 5100, 0},
        {"at the first", {5180, 5300, 5500, 5700}, 5180, 0},
        {"between the first two", {5180, 5300, 5500, 5700}, 5250, 0},
        {"at the second", {5180, 5300, 5500, 5700}, 5300, 1},
        {"between the third and fourth", {5180, 5300, 5500, 5700}, 5600, 2},
        {"above the fourth", {5180, 5300, 5500, 5700}, 5800, 3},
        {"above the last of three", {5180, 5300, 5500}, 5800, 2},
        {"no frequencies", {}, 5800, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        use(rxgain_board(r.freqs).build());
        wal_channel c{};
        c.mhz = r.mhz;
        EXPECT_EQ(send(HCA_BDF_GET_RXCAL_CHAN_INDEX, {0, hcaPtrWord(&c)}), r.want);
    }
    // This board has no 5 GHz section, which must answer differently from a present record with an
    // empty list; that one gives index 0.
    use(bdf_builder(k_2g).build());
    wal_channel c{};
    c.mhz = 5180;
    EXPECT_EQ(send(HCA_BDF_GET_RXCAL_CHAN_INDEX, {0, hcaPtrWord(&c)}), PHYRF_BDF_RXCAL_NO_INDEX)
        << "a band without a record";
}

TEST_F(BdfRxNf, TheNoiseFloorsOfTheReceiveChainsComeFromTheClosestFrequency)
{
    /* Entry i's byte j is 0x10 * (i + 1) + j. */
    bdf_builder b(k_2g | k_5g);
    // 5190 lies half way between these, so the tie selects entry 1, whose bytes start at 0x20.
    // Within an entry, bytes 0 and 1 are the dBm values of chains 0 and 1, and bytes 2 and 3 their
    // dBr values.
    const uint16_t freqs[2] = {5180, 5200};
    b.band8(bdf_band::b5g, k_rxgain_5g + 4, 2);
    for (uint32_t i = 0; i < 2; i++) {
        b.band16(bdf_band::b5g, k_rxgain_5g + 8 + 2 * i, freqs[i]);
        for (uint32_t j = 0; j < 12; j++)
            b.band8(bdf_band::b5g, k_rxgain_5g + 20 + 12 * i + j, (uint8_t)(0x10 * (i + 1) + j));
    }
    use(b.build());
    on_channel(5190);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    // Results are packed by the receive mask: with mask 2, chain 1's values land in slot 0. The
    // capacity cuts the list after the chains that fit, and the returned count tells how many were
    // written.
    const struct {
        const char *what;
        uint16_t rx;
        uint32_t cap, count;
        std::vector<int8_t> dbr, dbm;
    } rows[] = {
        {"both chains", 3, 8, 2, {0x22, 0x23}, {0x20, 0x21}},
        {"chain 1", 2, 8, 1, {0x23}, {0x21}},
        {"room for one", 3, 1, 1, {0x22}, {0x20}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_reset_SetCurChanMasks(phy, r.rx, r.rx);
        int8_t dbr[8] = {}, dbm[8] = {};
        EXPECT_EQ(send(HCA_BDF_GET_NF_DBR_DBM, {hcaPtrWord(phy), hcaPtrWord(dbr), hcaPtrWord(dbm), r.cap}), r.count);
        EXPECT_EQ(std::vector<int8_t>(dbr, dbr + r.count), r.dbr);
        EXPECT_EQ(std::vector<int8_t>(dbm, dbm + r.count), r.dbm);
        EXPECT_EQ(dbr[r.count], 0) << "nothing past the count";
    }
    // The variant for all entries returns dBm first and dBr second, the opposite of the call
    // above, with two chain values for each listed frequency.
    int8_t first[8], second[8];
    uint32_t fr[4];
    // Prefilled so that the zeros expected after the two listed entries must have been written by
    // the operation.
    memset(first, 0x55, sizeof first);
    EXPECT_NE(
        send(HCA_BDF_GET_NF_DBR_DBM_ALL, {hcaPtrWord(phy), hcaPtrWord(first), hcaPtrWord(second), hcaPtrWord(fr)}), 0u);
    EXPECT_EQ(std::vector<int8_t>(first, first + 8), (std::vector<int8_t>{0x10, 0x11, 0x20, 0x21, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int8_t>(second, second + 8), (std::vector<int8_t>{0x12, 0x13, 0x22, 0x23, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>(fr, fr + 4), (std::vector<uint32_t>{5180, 5200, 0, 0}));
}

// The record is two halves of 68 bytes, each a 20-byte header followed by 48 data bytes. The
// receive mask picks the half: 0xF works on offset 0 and 0x30 on offset 68.
TEST_F(BdfRxNf, TheGainTableOfABandIsReadAndWrittenInTheRecordOrItsUpperHalf)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const struct {
        const char *what;
        uint16_t rx;
        uint32_t base;
    } rows[] = {{"four chains", 0xF, 0}, {"upper chains", 0x30, 68}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        bdf_builder b(k_2g | k_5g);
        // Each byte holds its own offset, so a value read back tells where it came from. The upper
        // half must give 68 for the header's first byte, 88 for the first data byte and 135 for
        // the last.
        for (uint32_t j = 0; j < 136; j++)
            b.band8(bdf_band::b5g, k_rxgain_5g + j, (uint8_t)j);
        use(b.build());
        phyrf_reset_SetCurChanMasks(phy, r.rx, r.rx);
        uint8_t rec[20], data[48];
        (void)send(HCA_BDF_GET_RXGAIN_CFG_BY_BAND, {hcaPtrWord(phy), hcaPtrWord(rec), hcaPtrWord(data), 0});
        EXPECT_EQ(rec[0], r.base);
        EXPECT_EQ(data[0], r.base + 20);
        EXPECT_EQ(data[47], r.base + 67);
        uint8_t in[48];
        // 0xA5 is 165, above the largest offset of 135, so written bytes cannot be mistaken for
        // untouched ones.
        memset(in, 0xA5, sizeof in);
        (void)send(HCA_BDF_GEN_RXGAIN_DATA_BY_BAND, {hcaPtrWord(phy), hcaPtrWord(in), 0});
        const uint8_t *at = band(bdf_band::b5g) + k_rxgain_5g;
        // Walks both halves, because a write may change neither the 20 header bytes nor the half
        // the mask did not select.
        for (uint32_t j = 0; j < 136; j++) {
            const bool written = j >= r.base + 20 && j < r.base + 68;
            EXPECT_EQ(at[j], written ? 0xA5 : j) << j;
        }
        EXPECT_EQ(xor_all(img_), 0xFFFF);
    }
}

TEST_F(BdfRxNf, TheNoiseFloorCalibrationWritesTheForcedRecord)
{
    bdf_builder b(k_2g | k_5g);
    // The stale list has to disappear completely: only two frequencies are written, and the
    // comparison below expects zeros in the remaining slots.
    for (uint32_t i = 0; i < 36; i++)
        b.band8(bdf_band::b5g, k_fnf_5g + 112 + i, 0x77); /* an old frequency list */
    use(b.build());
    /* Two 20 MHz entries, then an 80 MHz one at 5530 whose lowest 20 MHz
     * sub-channel (5500) is closest to the first listed frequency. */
    const uint16_t freqs[3] = {5500, 5540, 5530};
    const uint8_t kinds[3] = {0, 0, 2};
    // Values run entry by entry, two chains at a time: -180 and -186 belong to 5500, -170 and -176
    // to 5540, and the last eight are the four segments at 5530, lowest first.
    const int32_t m[12] = {-180, -186, -170, -176, -160, -168, -158, -165, -162, -163, -150, -170};
    uint32_t values[12];
    for (int i = 0; i < 12; i++)
        values[i] = (uint32_t)m[i];
    (void)send(HCA_BDF_NF_CAL_FTM,
               {0, 0, 3, hcaPtrWord(freqs), hcaPtrWord(values), sizeof values, 3, 3, 0, hcaPtrWord(kinds)});
    // How the golden bytes follow from the input: both references are 0xFF42, or -190, so chain 0
    // at 5500 stores -180 + 190 = 10. The 80 MHz adjustment is the lowest segment less the 20 MHz
    // floor at 5500: -160 + 180 = 20. Roll-offs are relative to that lowest segment: -158 + 160 =
    // 2, then -2 and 10. The centre 5530 itself is not listed.
    std::vector<uint8_t> want(150, 0);
    const std::vector<std::pair<uint32_t, uint8_t>> golden = {
        {0, 0x42},   {1, 0xFF},   {2, 0x42},   {3, 0xFF},   /* references */
        {4, 0x0A},   {5, 0x04},   {6, 0x14},   {7, 0x0E},   /* 20 MHz offsets */
        {50, 0x14},  {51, 0x12},                            /* 80 MHz adjustments */
        {53, 0x02},  {54, 0xFE},  {55, 0x0A},               /* chain 0 roll-offs */
        {57, 0x03},  {58, 0x05},  {59, 0xFE},               /* chain 1 roll-offs */
        {112, 0x7C}, {113, 0x15}, {114, 0xA4}, {115, 0x15}, /* 5500, 5540 */
    };
    for (const auto &g : golden)
        want[g.first] = g.second;
    const uint8_t *rec = band(bdf_band::b5g) + k_fnf_5g;
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + 150), want);
    EXPECT_EQ(xor_all(img_), 0xFFFF) << "the checksum follows the write";
}

TEST_F(BdfRxNf, TheNoiseFloorCalibrationStaysInsideItsRecord)
{
    // The frequency list ends each record: 112 + 2 * 18 = 148 bytes for 5 GHz and 20 + 2 * 3 = 26
    // for 2.4 GHz. One entry too many would therefore run straight into whatever follows.
    const struct {
        const char *what;
        uint32_t band_2g;
        uint16_t f0;
        uint32_t at, bytes, freq_at, nfreq;
    } rows[] = {
        {"5 GHz keeps 18 frequencies", 0, 5180, k_fnf_5g, 148, 112, 18},
        {"2.4 GHz keeps 3", 1, 2412, k_fnf_2g, 26, 20, 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        bdf_builder b(k_2g | k_5g);
        const bdf_band bb = r.band_2g ? bdf_band::b2g : bdf_band::b5g;
        // Guard bytes directly behind the record; any of them changing means the operation wrote
        // past its end.
        for (uint32_t i = 0; i < 64; i++)
            b.band8(bb, r.at + r.bytes + i, 0x5A);
        use(b.build());
        std::vector<uint16_t> freqs(40);
        std::vector<uint8_t> kinds(40, 0);
        std::vector<uint32_t> values(80, (uint32_t)-180);
        // Forty frequencies in 5 MHz steps, far more than either record holds. The first ones are
        // kept in order: 5180 to 5265 for 5 GHz, and 2412, 2417 and 2422 for 2.4 GHz.
        for (uint32_t i = 0; i < 40; i++)
            freqs[i] = (uint16_t)(r.f0 + 5 * i);
        (void)send(HCA_BDF_NF_CAL_FTM,
                   {0,
                    r.band_2g,
                    40,
                    hcaPtrWord(freqs.data()),
                    hcaPtrWord(values.data()),
                    (uint32_t)(4 * values.size()),
                    4000, /* a count far past the arrays */
                    1,
                    0,
                    hcaPtrWord(kinds.data())});
        const uint8_t *rec = band(bb) + r.at;
        for (uint32_t i = 0; i < 64; i++)
            EXPECT_EQ(rec[r.bytes + i], 0x5A) << "past the record at " << i;
        for (uint32_t k = 0; k < r.nfreq; k++)
            EXPECT_EQ(rec[r.freq_at + 2 * k] | rec[r.freq_at + 2 * k + 1] << 8, r.f0 + 5 * k);
    }
    /* The values the host sent run out before the entries do. */
    use(bdf_builder(k_2g | k_5g).build());
    const uint16_t freqs[3] = {5500, 5520, 5540};
    const uint8_t kinds[3] = {0, 0, 0};
    // With two chains an entry takes two values: 5500 uses both -180s and 5520 finds only -170. An
    // entry that is short of values must not be listed, or its second chain would be built from
    // data that was never sent.
    const uint32_t values[3] = {(uint32_t)-180, (uint32_t)-180, (uint32_t)-170};
    (void)send(HCA_BDF_NF_CAL_FTM,
               {0, 0, 3, hcaPtrWord(freqs), hcaPtrWord(values), sizeof values, 3, 3, 0, hcaPtrWord(kinds)});
    const uint8_t *rec = band(bdf_band::b5g) + k_fnf_5g;
    EXPECT_EQ(rec[112] | rec[113] << 8, 5500);
    EXPECT_EQ(rec[114] | rec[115] << 8, 0) << "the second entry has one value of two";
}

TEST_F(BdfRxNf, TheSensitivityLevelSetsTheAniLimitInsideItsBounds)
{
    constexpr uint32_t k_rf_set = 26540;
    // The bounds are exclusive. A level equal to either one leaves ANI off and the level at its
    // normal value, but it is still stored in the board data.
    const struct {
        const char *what;
        int8_t level;
        uint8_t active;
    } rows[] = {
        {"inside the bounds", -70, 1},
        {"equal to the upper bound", -60, 0},
        {"equal to the lower bound", -90, 0},
    };
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // State is cleared for each row; otherwise the limit set by the first row could still be
        // active when the bound cases expect it off.
        phyrf_bdf_rxnf_testing_reset();
        phyrf_ani_Enable(phy, 0);
        bdf_builder b(k_2g | k_5g);
        // Byte 8 of the RF settings is the lower bound and byte 9 the upper; the level itself is
        // kept in byte 7.
        b.common8(k_rf_set + 8, (uint8_t)-90).common8(k_rf_set + 9, (uint8_t)-60);
        use(b.build());
        on_channel(5180);
        (void)send(HCA_BDF_SET_SENSITIVITY_LEVEL, {hcaPtrWord(phy), (uint32_t)(int32_t)r.level});
        EXPECT_EQ((int8_t)img_[k_rf_set + 7], r.level) << "kept in the RF settings";
        EXPECT_EQ(xor_all(img_), 0xFFFF);
        const phyrf_bdf_rxsop_state s = phyrf_bdf_rxsop_get();
        EXPECT_EQ(s.limitActive, r.active);
        EXPECT_EQ(phyrf_ani_enabled(phy), r.active);
        if (r.active) {
            const int32_t nf = phyrf_reset_GetHwNf(phy, 1);
            // The distance from the hardware noise floor up to the level, never below 0. With a
            // floor of -95 and a level of -70 it is 25, which makes the ANI level 25 - 3 - 5 = 17;
            // a floor at or above the level gives -8.
            const int32_t delta = nf < r.level ? r.level - nf : 0;
            EXPECT_EQ(s.aniLevel, delta - 3 - 5);
        } else {
            EXPECT_EQ(s.aniLevel, (int32_t)PHYRF_ANI_LEVEL_NORMAL);
        }
    }
}

// The lookup remembers the temperature of its last answer and responds again only when the new one
// differs from it by more than 6 degrees. Table entries are 8 bytes apart: two trim values, then a
// signed temperature.
TEST_F(BdfRxNf, TheCrystalTableAnswersByTemperatureChange)
{
    constexpr uint32_t k_lut = 26312;
    const struct {
        uint16_t a, b;
        int16_t t;
    } lut[] = {{100, 200, -20}, {110, 210, 0}, {120, 220, 30}, {130, 230, 60}};
    bdf_builder bb(k_2g | k_5g);
    for (uint32_t i = 0; i < 4; i++)
        bb.common16(k_lut + 8 * i, lut[i].a)
            .common16(k_lut + 8 * i + 2, lut[i].b)
            .common16(k_lut + 8 * i + 4, (uint16_t)lut[i].t);
    use(bb.build());
    // The rows depend on their order, as each starts from the temperature the previous one left.
    // From 0, a reading of 6 is refused and 0 is kept; 7 is answered and remembered. At the end
    // -26 is only 4 away from -30, so -30 stays.
    const struct {
        const char *what;
        int32_t t;
        uint32_t found;
        uint16_t a, b;
        // At 25, between the entries for 0 and 30 degrees, the first value still comes from the
        // lower entry (110) while the second comes from the upper (220). Below the first entry
        // both are 0.
        int16_t prev_after;
    } rows[] = {
        {"a change of exactly 6", 6, 0, 0xEEEE, 0xEEEE, 0},
        {"nearer the lower entry", 7, 1, 110, 210, 7},
        {"nearer the upper entry", 25, 1, 110, 220, 25},
        {"above the last", 70, 1, 130, 230, 70},
        {"walking down between entries", 10, 1, 110, 210, 10},
        {"below the first", -30, 1, 0, 0, -30},
        {"a small change again", -26, 0, 0xEEEE, 0xEEEE, -30},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // When the lookup declines it must leave its outputs alone, which these fill values show.
        uint16_t a = 0xEEEE, b = 0xEEEE;
        EXPECT_EQ(phyrf_bdf_GetTargetXtalCalDeltaFromLUT(r.t, &a, &b, 4), r.found);
        EXPECT_EQ(a, r.a);
        EXPECT_EQ(b, r.b);
        EXPECT_EQ(phyrf_bdf_xtal_prev_temp(), r.prev_after);
    }
    uint16_t a = 0, b = 0;
    // 40 is 70 degrees away from the remembered -30, so the small-change rule cannot be the reason
    // for the 0; the empty table is.
    EXPECT_EQ(phyrf_bdf_GetTargetXtalCalDeltaFromLUT(40, &a, &b, 0), 0u) << "no entries";
}

TEST_F(BdfRxNf, TheCrystalTrimsOfTheBoardAreProgrammedUnlessUnset)
{
    constexpr uint32_t k_cap_in = 26308, k_cap_out = 26310;
    // Programming is skipped when both trims are 0 or both are 0xFFFF. One such value beside a
    // real trim does not stop it.
    const struct {
        const char *what;
        uint16_t in, out;
        uint32_t programmed;
    } rows[] = {
        {"trims", 600, 200, 1},
        {"one trim 0", 0, 200, 1},
        {"one trim unset", 0xFFFF, 200, 1},
        {"both 0", 0, 0, 0},
        {"both unset", 0xFFFF, 0xFFFF, 0},
    };
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        bdf_builder b(k_2g | k_5g);
        b.common16(k_cap_in, r.in).common16(k_cap_out, r.out);
        use(b.build());
        wal_channel c{};
        c.mhz = 5180;
        // Marked before the call so that only this row's log records count: one skip message when
        // nothing is programmed, none otherwise.
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyrf_bdf_ProgramXtalCap(phy, &c), r.programmed);
        EXPECT_EQ(log_records::of(seq, "xTal : Skipped programming CapIn and capOut values").size(), 1u - r.programmed);
    }
}

TEST_F(BdfRxNf, TheRssiOffsetIsThatOfTheFirstPierAtOrAboveTheTemperature)
{
    constexpr uint32_t k_piers_5g = 1371, k_offsets_5g = 1376;
    // The 127 ends the list. At 80 degrees the search stops there and keeps the offset of the
    // 50-degree pier, 2, rather than taking 7 from the terminator or 9 from the pier behind it.
    const int8_t piers[5] = {-10, 20, 50, 127, 90};
    const int8_t offsets[5] = {-3, -1, 2, 7, 9};
    // Between piers the next one up decides, without interpolation: 21 degrees is past the pier at
    // 20 and takes the offset of 50. Unless flag bit 17 is set the result is 0 whatever the
    // temperature.
    const struct {
        const char *what;
        uint32_t flags;
        int8_t therm;
        int8_t want;
    } rows[] = {
        {"below the first", 1u << 17, -20, -3},
        {"at a pier", 1u << 17, 20, -1},
        {"between piers", 1u << 17, 21, 2},
        {"above the last before the end", 1u << 17, 80, 2},
        {"without the rate flag", 0x3, 21, 0},
        {"no flags", 0, 21, 0},
    };
    bdf_builder b(k_2g | k_5g);
    for (uint32_t i = 0; i < 5; i++)
        b.band8(bdf_band::b5g, k_piers_5g + i, (uint8_t)piers[i])
            .band8(bdf_band::b5g, k_offsets_5g + i, (uint8_t)offsets[i]);
    use(b.build());
    on_channel(5180);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    trx_temp::scope temp(0);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        trx_temp::reading(r.therm);
        EXPECT_EQ((int8_t)send(HCA_BDF_GET_RSSI_TEMP_OFFSET, {hcaPtrWord(phy), r.flags}), r.want);
    }
    trx_temp::none();
    bdf_builder e(k_2g | k_5g);
    // A terminator in the first slot means an empty list, so the 5 stored beside it must not be
    // returned.
    e.band8(bdf_band::b5g, k_piers_5g, 127).band8(bdf_band::b5g, k_offsets_5g, 5);
    use(e.build());
    EXPECT_EQ((int8_t)send(HCA_BDF_GET_RSSI_TEMP_OFFSET, {hcaPtrWord(phy), 1u << 17}), 0) << "no piers";
}

}  // namespace

namespace {

wal_channel chan_of(uint16_t mhz, uint16_t centre, uint8_t mode)
{
    // Zeroing matters here: the second centre and the flags both change how a channel is split, so
    // tests that need them set them afterwards.
    wal_channel c{};
    c.mhz = mhz;
    c.band_center_freq1 = centre;
    c.phy_mode = mode;
    return c;
}

/* Phy modes of each width (a 20, 40, 80, 160, 80+80 and 320 MHz mode). */
constexpr uint8_t k_m20 = 0, k_m40 = 6, k_m80 = 10, k_m160 = 15, k_m8080 = 14, k_m320 = 29;

TEST(BdfNfSegments, TheCcaOrderTakesThePrimaryThenTheOtherHalfOfEachLargerGroup)
{
    // Traced for primary 5 of 8: first 5 itself, then 4 to complete its pair, then 6 and 7 to
    // complete the group of four, then 0 to 3. Inside each added half the segments stay in
    // ascending order.
    const struct {
        uint32_t pri, n;
        std::vector<uint8_t> order;
    } rows[] = {
        {0, 1, {0}},
        {1, 2, {1, 0}},
        {0, 2, {0, 1}},
        {2, 4, {2, 3, 0, 1}},
        {1, 4, {1, 0, 2, 3}},
        {5, 8, {5, 4, 6, 7, 0, 1, 2, 3}},
        {9, 16, {9, 8, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &r : rows) {
        uint8_t order[PHYRF_BDF_NF_SEGMENTS];
        phyrf_bdf_GetCca2FreqOrderMap(r.pri, r.n, order);
        EXPECT_EQ(std::vector<uint8_t>(order, order + r.n), r.order) << r.pri << " of " << r.n;
        /* Every segment appears once. */
        std::vector<uint8_t> sorted(order, order + r.n);
        // Sorting must give back 0 to n - 1, which shows the order neither drops nor repeats a
        // segment.
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t i = 0; i < r.n; i++)
            EXPECT_EQ(sorted[i], i);
    }
}

TEST(BdfNfSegments, AChannelsSegmentsFollowItsWidth)
{
    // The lowest segment's centre is the channel centre less half the width plus 10, and the
    // primary index counts 20 MHz steps from there. For 320 MHz: 6105 - 160 + 10 = 5955 and (6115
    // - 5955) / 20 = 8. An 80+80 channel is one segment at its first centre.
    const struct {
        const char *what;
        wal_channel c;
        uint32_t n, code, lowest, pri;
    } rows[] = {
        {"20", chan_of(5180, 5180, k_m20), 1, 0, 5180, 0},
        {"40, primary above", chan_of(5200, 5190, k_m40), 2, 1, 5180, 1},
        {"80", chan_of(5520, 5530, k_m80), 4, 2, 5500, 1},
        {"160", chan_of(5180, 5250, k_m160), 8, 3, 5180, 0},
        {"80+80", chan_of(5180, 5210, k_m8080), 1, 6, 5210, 0},
        {"320", chan_of(6115, 6105, k_m320), 16, 5, 5955, 8},
    };
    for (const auto &r : rows) {
        const phyrf_bdf_nf_seg s = phyrf_bdf_NfSegments(&r.c);
        EXPECT_EQ(s.n, r.n) << r.what;
        EXPECT_EQ(s.code, r.code) << r.what;
        EXPECT_EQ(s.lowest, r.lowest) << r.what;
        EXPECT_EQ(s.pri, r.pri) << r.what;
    }
    /* A 160 MHz mode with a second centre is split like 80+80, and flag
     * bits 0-1 make any channel one segment. */
    wal_channel c = chan_of(5180, 5210, k_m160);
    c.band_center_freq2 = 5530;
    EXPECT_EQ(phyrf_bdf_NfSegments(&c).code, 6u);
    c = chan_of(5520, 5530, k_m80);
    c.flags = 1;
    EXPECT_EQ(phyrf_bdf_NfSegments(&c).n, 1u);
}

TEST_F(BdfRxNf, TheSegmentMaskMarksListedSegmentsOfTheChannelsCodeAtTheirCcaPlace)
{
    constexpr uint32_t k_table = 27992;
    bdf_builder b(k_2g | k_5g);
    // Listed frequencies are lower edges of segments. The channel starts at 5490, so 5510 gives
    // (5510 - 5490) / 20 = 1 and 5550 gives 3. 5489 falls just below the channel and 5600 above
    // it.
    const struct {
        uint32_t f;
        uint8_t code;
    } entries[] = {{5510, 2}, {5550, 2}, {5530, 0}, {5600, 2}, {5489, 2}};
    // Table entries are 10 bytes apart, with a 32-bit frequency followed by the width code at byte
    // 4.
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; i++) {
        b.common32(k_table + 10 * i, entries[i].f);
        b.common8(k_table + 10 * i + 4, entries[i].code);
    }
    use(b.build());
    const wal_channel c = chan_of(5520, 5530, k_m80); /* CCA order 1 0 2 3 */
    uint8_t mask[16];
    // Filled so that the zeros in the result have to come from the call.
    memset(mask, 0xEE, sizeof mask);
    phyrf_bdf_GetNfSegmentMask(phyrf_GetPhyCtx(0), &c, mask, sizeof mask);
    /* 5510 is segment 1 (CCA place 0), 5550 segment 3 (place 3); the
     * 20 MHz entry, and those outside 5490..5570, mark nothing. */
    const uint8_t want[16] = {1, 0, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 16), std::vector<uint8_t>(want, want + 16));
    /* Another size is only cleared. */
    memset(mask, 0xEE, sizeof mask);
    phyrf_bdf_GetNfSegmentMask(phyrf_GetPhyCtx(0), &c, mask, 8);
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(mask[8], 0xEE);
}

TEST_F(BdfRxNf, TheForcedNoiseFloorsOfAChannelReadBackWhatTheCalibrationMeasured)
{
    use(bdf_builder(k_2g | k_5g).build());
    /* The calibration of two 20 MHz entries and an 80 MHz one at 5530. */
    const uint16_t freqs[3] = {5500, 5540, 5530};
    const uint8_t kinds[3] = {0, 0, 2};
    const int32_t m[12] = {-180, -186, -170, -176, -160, -168, -158, -165, -162, -163, -150, -170};
    uint32_t values[12];
    for (int i = 0; i < 12; i++)
        values[i] = (uint32_t)m[i];
    (void)send(HCA_BDF_NF_CAL_FTM,
               {0, 0, 3, hcaPtrWord(freqs), hcaPtrWord(values), sizeof values, 3, 3, 0, hcaPtrWord(kinds)});

    /* The 80 MHz channel at 5530 with its primary at 5520: each chain's
     * four measured segments come back biased by 0x400, primary first. */
    const wal_channel c80 = chan_of(5520, 5530, k_m80);
    // The segment measured for each CCA place, for a primary that is the second lowest of four.
    const uint32_t cca[4] = {1, 0, 2, 3};
    // A row holds sixteen 16-bit values, 32 bytes in all; the 64-byte form has the same start with
    // padding behind it. Chain 1's row begins one row size further on.
    for (uint32_t bytes : {32u, 64u}) {
        std::vector<uint8_t> rows(2 * bytes, 0xEE);
        (void)send(HCA_BDF_GET_FORCED_NF_4CHAN,
                   {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c80), hcaPtrWord(rows.data()), bytes});
        for (uint32_t ch = 0; ch < 2; ch++)
            for (uint32_t pos = 0; pos < 16; pos++) {
                const uint32_t v = rows[ch * bytes + 2 * pos] | rows[ch * bytes + 2 * pos + 1] << 8;
                // The bias makes the negative floors positive. For chain 0 the places read -158,
                // -160, -162 and -150, stored as 866, 864, 862 and 874; places beyond the four
                // segments must be 0.
                const uint32_t want = pos < 4 ? (uint32_t)(m[4 + ch + 2 * cca[pos]] + 0x400) : 0u;
                EXPECT_EQ(v, want) << bytes << " chain " << ch << " place " << pos;
            }
        for (uint32_t i = 32; i < bytes; i++)
            EXPECT_EQ(rows[i], 0) << "the long row's rest is clear";
    }
    /* A 20 MHz channel at 5540 reads its own measured floor. */
    const wal_channel c20 = chan_of(5540, 5540, k_m20);
    uint8_t rows[64];
    (void)send(HCA_BDF_GET_FORCED_NF_4CHAN, {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c20), hcaPtrWord(rows), 32});
    // 5540 was the second calibrated entry, so chain 0 reads -170 + 1024 = 854 and chain 1, 32
    // bytes further on, -176 + 1024 = 848.
    EXPECT_EQ(rows[0] | rows[1] << 8, (uint32_t)(-170 + 0x400));
    EXPECT_EQ(rows[32] | rows[33] << 8, (uint32_t)(-176 + 0x400));
    /* A row size the operation does not lay writes nothing. */
    memset(rows, 0xEE, sizeof rows);
    (void)send(HCA_BDF_GET_FORCED_NF_4CHAN, {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c20), hcaPtrWord(rows), 16});
    EXPECT_EQ(rows[0], 0xEE);

    /* The per-chain 20 MHz values lose each segment's correction (the
     * 80 MHz adjustment and its roll-off): what the calibration measured
     * less its primary 20 MHz value at the lowest segment. */
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), 3, 3);
    uint32_t nf[2][16];
    // A starting value of 1000 lets a subtracted correction be read off directly and makes
    // untouched places easy to recognise.
    for (auto &row : nf)
        for (uint32_t &v : row)
            v = 1000;
    (void)send(HCA_BDF_GET_20MHZ_NF_PER_CHAIN, {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c80), hcaPtrWord(nf)});
    for (uint32_t ch = 0; ch < 2; ch++) {
        /* The lowest segment's 20 MHz floor as stored: measured at 5500. */
        const int32_t base20 = m[ch];
        for (uint32_t pos = 0; pos < 4; pos++) {
            // For chain 0 at place 0 the correction is -158 + 180 = 22, the adjustment of 20 plus
            // the roll-off of 2, so 1000 becomes 978. Chain 1 gets -165 + 186 = 21 and becomes
            // 979.
            const int32_t corr = m[4 + ch + 2 * cca[pos]] - base20;
            EXPECT_EQ((int32_t)nf[ch][pos], 1000 - corr) << "chain " << ch << " place " << pos;
        }
        EXPECT_EQ(nf[ch][4], 1000u) << "places past the channel's segments are left";
    }
    /* Only chains in the receive mask. */
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), 1, 1);
    for (auto &row : nf)
        for (uint32_t &v : row)
            v = 1000;
    (void)send(HCA_BDF_GET_20MHZ_NF_PER_CHAIN, {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c80), hcaPtrWord(nf)});
    EXPECT_NE(nf[0][0], 1000u);
    // Chain 1 is outside mask 1, so its row must keep the starting value.
    EXPECT_EQ(nf[1][0], 1000u);
}

TEST_F(BdfRxNf, ThePerChainValuesAddTwiceTheGainCalibrationsDbmOffset)
{
    /* A 20 MHz channel has no forced-record correction; the closest
     * gain-cal entry's chain 0 floors are -90 and -87 (offset 3). */
    bdf_builder b = rxgain_board({5180, 5200});
    // Bytes 0 and 2 of the entry are chain 0's dBm and dBr floors. The offset is their difference,
    // -87 + 90 = 3, and it is added twice: 900 + 6 = 906.
    b.band8(bdf_band::b5g, k_rxgain_5g + 20 + 0, (uint8_t)-90);
    b.band8(bdf_band::b5g, k_rxgain_5g + 20 + 2, (uint8_t)-87);
    use(b.build());
    phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), 1, 1);
    const wal_channel c = chan_of(5180, 5180, k_m20);
    uint32_t nf[2][16] = {};
    nf[0][0] = 900;
    (void)send(HCA_BDF_GET_20MHZ_NF_PER_CHAIN, {hcaPtrWord(phyrf_GetPhyCtx(0)), hcaPtrWord(&c), hcaPtrWord(nf)});
    EXPECT_EQ(nf[0][0], 906u);
}

}  // namespace

namespace {

constexpr uint32_t k_precal_5g = 12346;

// Adds a 5 GHz pre-calibration record to the receive fixture, so the same setup and mask handling
// apply.
class BdfPreCal : public BdfRxNf {
protected:
    /* A 5 GHz pre-calibration record: bytes 187 and 189, valid as
     * asked; the common board flags' bit 3 as asked. */
    void lay(bool valid, bool flag189)
    {
        // Byte 190 marks the record valid, and bit 3 of the common word at 25972 lets byte 189
        // through. The -3 at common byte 916 lies outside the record and is read by its own
        // operation.
        bdf_builder b(k_2g | k_5g);
        b.band8(bdf_band::b5g, k_precal_5g + 187, 7);
        b.band8(bdf_band::b5g, k_precal_5g + 189, 9);
        b.band8(bdf_band::b5g, k_precal_5g + 190, valid ? 1 : 0);
        b.common32(25972, flag189 ? 1u << 3 : 0u);
        b.common8(900 + 16, (uint8_t)-3);
        use(b.build());
    }
    // The block operations return an address inside the image rather than a copy, so the expected
    // word is computed from img_ and must be taken after lay().
    uint32_t rec_word(uint32_t at) { return hcaPtrWord(band(bdf_band::b5g) + k_precal_5g + at); }
};

TEST_F(BdfPreCal, TheBlocksAndBytesOfAValidRecord)
{
    lay(true, true);
    const uint32_t b5 = PHYRF_BDF_BAND_5G;
    EXPECT_EQ(send(HCA_BDF_PRECAL_BLOCK32, {0, b5}), rec_word(32));
    EXPECT_EQ(send(HCA_BDF_PRECAL_BLOCK128, {0, b5}), rec_word(128));
    EXPECT_EQ(send(HCA_BDF_PRECAL_BLOCK160, {0, b5}), rec_word(160));
    EXPECT_EQ(send(HCA_BDF_PRECAL_BYTE187_ID, {0, b5}), 7u);
    EXPECT_EQ(send(HCA_BDF_PRECAL_BYTE189_ID, {0, b5}), 9u);
    EXPECT_EQ((int32_t)send(HCA_BDF_GET_RF_CAP_BYTE16, {hcaPtrWord(phyrf_GetPhyCtx(0))}), -3);
    /* Byte 189 only while the board flags let it through. */
    lay(true, false);
    // Clearing the board flag hides byte 189 alone; byte 187 of the same valid record still reads
    // 7.
    EXPECT_EQ(send(HCA_BDF_PRECAL_BYTE189_ID, {0, b5}), 0u);
    EXPECT_EQ(send(HCA_BDF_PRECAL_BYTE187_ID, {0, b5}), 7u);
}

TEST_F(BdfPreCal, AnInvalidMissingOrUnknownRecordGivesTheDefaults)
{
    // Each row has a single cause: the last two use a valid record, so only the band can be the
    // reason for the zeros.
    const struct {
        const char *what;
        bool valid;
        uint32_t band;
    } rows[] = {
        {"not valid", false, PHYRF_BDF_BAND_5G},
        {"a band past the three", true, 3},
        {"a band the board lacks", true, PHYRF_BDF_BAND_6G},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The flag for byte 189 stays set, so its 0 cannot be put down to the board flag.
        lay(r.valid, true);
        for (uint32_t id : {HCA_BDF_PRECAL_BLOCK32,
                            HCA_BDF_PRECAL_BLOCK128,
                            HCA_BDF_PRECAL_BLOCK160,
                            HCA_BDF_PRECAL_BYTE187_ID,
                            HCA_BDF_PRECAL_BYTE189_ID})
            EXPECT_EQ(send(id, {0, r.band}), 0u) << std::hex << id;
    }
}

}  // namespace
