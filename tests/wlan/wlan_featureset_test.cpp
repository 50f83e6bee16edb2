/*
 * The supported feature set: the host peer's command 0x404d through the
 * image's WMI parser and the device table's dispatcher, the event 0x27007
 * it answers with (golden bytes, and the image's own event check), the
 * bitmaps a host may send (none, empty, one word, long), and the record
 * writers and the streams value one by one.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_featureset.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/feature_bits.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_featureset_support.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;
using test_support::feature_bits;

constexpr uint32_t kCmd = 0x404D;
constexpr uint32_t kEvt = 0x27007;
constexpr const char *kNoBitmap = "wlan_send_supported_feature_set_event: feature_set_bitmap TLV is not passed";
constexpr const char *kSending = "wlan_send_supported_feature_set_event:sending OEM data event";

/* Byte offsets of the event the cases read. */
constexpr size_t kLevel = 17, kStreamsLo = 22, kStreamsHi = 23, kType10 = 61, kType11 = 64, kType13Last = 76,
                 kType14 = 79, kType15 = 82;

class FeatureSet : public WlanDevTest<4> {
protected:
    wal_pdev wal_{};
    uint32_t seq_ = 0;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        dev_->default_wal_dev = &wal_;
        dev_->dev_count = 2;
        dev_->max_streams_band[0] = 2;
        dev_->max_streams_band[1] = 4;
        dev_->max_streams_band[2] = 0;
        dev_->dev_flags = 0;
        dev_->res_cfg.feature_flags = 1u << 4;
        wal_.chainmask_default[0] = 0x3;
        seq_ = wlan_log_mem_written();
    }
    /* The command as the host peer builds it, parsed and dispatched. */
    bool ask(const std::vector<uint32_t> *bitmap)
    {
        return test_support::wmi_parse_and_run(kCmd, host::wmi_feature_set_tlvs(1, bitmap), wlan_pdev_wmi_dispatch);
    }
    /* The one feature-set event sent since SetUp, or an empty payload. */
    bytes answer()
    {
        const auto ev = events(kEvt);
        EXPECT_EQ(ev.size(), 1u);
        return ev.empty() ? bytes{} : ev[0].payload();
    }
    size_t logged(const char *fmt) const { return logs_since(seq_, fmt).size(); }
};

TEST_F(FeatureSet, EventCarriesTheVendorTagAndEveryRecordByteForByte)
{
    /* Word 0: bits 7, 9, 13 and 14 (types 1, 2, 3, 6); bit 26, the field
     * at 27 worth 2 and bit 31 (type 7 byte 0 = 7); bits 15-16 worth 3,
     * 17-20 worth 5 and bit 25 (type 7 byte 1 = 0xAE); the streams record's
     * fields at 0 and 4 zero.  Word 1: the field at 32 worth 3 (type 8
     * {3, 3}), bits 15, 16 and 18 (only 15 and 18 survive the 0xE80 mask
     * after the shift), the field at 52 worth 2 (type 9 {3, 2}), bit 28
     * (type 10) and bits 29-31 worth 5 (type 11).  Word 2: bits 9-10 worth 3
     * (type 13), 19-21 worth 6 (type 14), bit 25 (bit 89: the level is 8,
     * capped at 7).  Word 3: bit 16 (type 15), bits 6-9 worth 5 (the
     * stream count, limited by the device's 4). */
    const std::vector<uint32_t> bitmap = {0x960BE280u, 0xB0258003u, 0x02300600u, 0x00010140u};
    ASSERT_TRUE(ask(&bitmap));
    const bytes want = {
        0x08, 0x00, 0x4F, 0x03, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // head {71, 0}
        0x48, 0x00, 0x11, 0x00, 0x00, 0x07, 'W',  'J',  'X',                     // data array
        0x04, 0x20, 0x40,                                                        // streams 0x4020
        0x00, 0x7A,                                                              // 0, 122
        0x01, 0x01, 0x01,                                                        // type 1
        0x02, 0x02, 0x00, 0x01,                                                  // type 2
        0x03, 0x01, 0x01,                                                        // type 3
        0x04, 0x01, 0x00,                                                        // type 4
        0x05, 0x01, 0x00,                                                        // type 5
        0x06, 0x01, 0x01,                                                        // type 6
        0x07, 0x02, 0x07, 0xAE,                                                  // type 7
        0x08, 0x04, 0x03, 0x03, 0x80, 0x04,                                      // type 8
        0x09, 0x02, 0x03, 0x02,                                                  // type 9
        0x0A, 0x01, 0x01,                                                        // type 10
        0x0B, 0x01, 0x05,                                                        // type 11
        0x0C, 0x02, 0x00, 0x00,                                                  // type 12
        0x0D, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,                          // type 13
        0x0E, 0x01, 0x06,                                                        // type 14
        0x0F, 0x01, 0x01,                                                        // type 15
        0x10, 0x02, 0x00, 0x00,                                                  // type 16
        0x00,                                                                    // pad
        0x08, 0x00, 0x11, 0x00, 'f',  'e',  'a',  't',  'u',  'r',  'e',  0x00,  // name array
    };
    const bytes got = answer();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "byte " << i;
    EXPECT_EQ(wmi_tlv_check_event(got.data(), (uint32_t)got.size(), kEvt), 0) << "the image's own event check";
    EXPECT_EQ(logged(kSending), 1u);

    /* The host peer's decoder reads it back. */
    host::wmi_feature_set f;
    std::string why;
    ASSERT_TRUE(host::wmi_feature_set_decode(got.data(), got.size(), f, &why)) << why;
    EXPECT_EQ(f.level, 7u);
    EXPECT_EQ(f.streams, 0x4020u);
    ASSERT_EQ(f.recs.size(), 16u);
    for (size_t i = 0; i < f.recs.size(); i++)
        EXPECT_EQ(f.recs[i].type, i + 1);
    EXPECT_EQ(f.name, "feature");
}

TEST_F(FeatureSet, BitmapsOfAnyLengthReadAsFourWordsZeroPadded)
{
    const struct {
        const char *what;
        std::vector<uint32_t> bitmap;
        uint8_t level, type10, type11, type13_last, type14, type15, streams_lo, streams_hi;
    } cases[] = {
        {"all zero", {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0x00, 0x40},
        /* The words the records read past the host's one word are zero;
         * the streams value: two devices in bits 13-15, the default's one
         * chain and bandwidth bit 8 where the bitmap allows them. */
        {"one word", {0xFFFFFFFFu}, 0, 0, 0, 0, 0, 0, 0x01, 0x41},
        {"two words", {0, 0xFFFFFFFFu}, 0, 1, 7, 0, 0, 0, 0x00, 0x40},
        {"words past the fourth are not read", {0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, 0, 0, 0, 0, 0, 0x00, 0x40},
        {"level 12 is capped at 7", feature_bits().set(86, 16, 12).w, 7, 0, 0, 0, 0, 0, 0x00, 0x40},
        {"level 5", feature_bits().set(86, 16, 5).w, 5, 0, 0, 0, 0, 0, 0x00, 0x40},
        {"level in bit 101 alone", feature_bits().bit(101).w, 7, 0, 0, 0, 0, 0, 0x00, 0x40},
        {"bit 102 is the stream count's", feature_bits().bit(102).w, 0, 0, 0, 0, 0, 0, 0x08, 0x40},
        {"everything set", {~0u, ~0u, ~0u, ~0u}, 7, 1, 7, 3, 7, 1, 0x21, 0x41},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        complete_all();
        ASSERT_TRUE(ask(&c.bitmap));
        const bytes got = answer();
        ASSERT_EQ(got.size(), 100u);
        EXPECT_EQ(got[kLevel], c.level);
        EXPECT_EQ(got[kType10], c.type10);
        EXPECT_EQ(got[kType11], c.type11);
        EXPECT_EQ(got[kType13Last], c.type13_last);
        EXPECT_EQ(got[kType14], c.type14);
        EXPECT_EQ(got[kType15], c.type15);
        EXPECT_EQ(got[kStreamsLo], c.streams_lo);
        EXPECT_EQ(got[kStreamsHi], c.streams_hi);
        EXPECT_EQ(wmi_tlv_check_event(got.data(), (uint32_t)got.size(), kEvt), 0);
    }
}

TEST_F(FeatureSet, CommandWithoutBitmapIsLoggedAndAnsweredWithNothing)
{
    ASSERT_TRUE(ask(nullptr));
    EXPECT_TRUE(events(kEvt).empty());
    EXPECT_EQ(logged(kNoBitmap), 1u);
    const std::vector<uint32_t> empty;
    ASSERT_TRUE(ask(&empty));
    EXPECT_TRUE(events(kEvt).empty()) << "an empty array carries no bitmap";
    EXPECT_EQ(logged(kNoBitmap), 2u);
    EXPECT_EQ(logged(kSending), 0u);
}

TEST_F(FeatureSet, StreamsDefaultFollowsTheDevice)
{
    const struct {
        const char *what;
        uint32_t band0, band1, dev_flags, feat, chainmask;
        uint16_t want;
    } cases[] = {
        /* streams 4 in bits 3-5, two devices in 13-15, two chains: bit 0. */
        {"two chains, two devices", 2, 4, 0, 0, 0x3, 0x4021},
        {"three chains", 2, 4, 0, 0, 0x7, 0x4020},
        {"one chain", 4, 2, 0, 0, 0x1, 0x4020},
        {"one device flag: bit 13 alone, no chain bit", 2, 4, WLAN_DEV_F_FS_ONE_DEV, 0, 0x3, 0x2020},
        {"feature bit 4 sets bit 8", 2, 4, 0, 1u << 4, 0x3, 0x4121},
        {"feature bit 5 sets bits 8 and 9", 2, 4, 0, 1u << 5, 0x3, 0x4321},
        {"feature bit 6 keeps bits 12-15 and sets bit 10", 2, 4, 0, 1u << 6 | 1u << 5, 0x3, 0x4401},
        {"nine streams fill the three bits", 9, 1, 0, 0, 0x1, 0x4038},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dev_->max_streams_band[0] = c.band0;
        dev_->max_streams_band[1] = c.band1;
        dev_->dev_flags = c.dev_flags;
        dev_->res_cfg.feature_flags = c.feat;
        wal_.chainmask_default[0] = c.chainmask;
        EXPECT_EQ(wlan_dev_feature_set_streams_default(dev_), c.want);
    }
}

/* ---- the record writers ------------------------------------------------------------ */

using writer = uint8_t *(*)(const uint32_t *, uint8_t *);

uint8_t *tlv_fill_0(const uint32_t *b, uint8_t *p) { return wlan_feature_set_tlv_fill(b, p, 0); }
uint8_t *tlv_fill_1(const uint32_t *b, uint8_t *p) { return wlan_feature_set_tlv_fill(b, p, 1); }
uint8_t *tlv_fill_2(const uint32_t *b, uint8_t *p) { return wlan_feature_set_tlv_fill(b, p, 2); }
uint8_t *tlv_fill_3(const uint32_t *b, uint8_t *p) { return wlan_feature_set_tlv_fill(b, p, 3); }
uint8_t *streams(const uint32_t *b, uint8_t *p) { return wlan_feature_set_fill_streams(b, p, 0xFFFF, 8); }

/* What a writer appends for the bit array bits. */
bytes written(writer w, const feature_bits &bits)
{
    uint8_t buf[16];
    memset(buf, 0xEE, sizeof(buf));
    const uint8_t *end = w(bits.w.data(), buf);
    return bytes(buf, buf + (end - buf));
}

TEST(FeatureSetRecords, EachWriterAppendsItsRecord)
{
    const struct {
        const char *what;
        writer w;
        feature_bits bits;
        bytes want;
    } cases[] = {
        {"type 1: bit 7", tlv_fill_0, feature_bits().bit(7), {1, 1, 1}},
        {"type 1 reads no other bit", tlv_fill_0, feature_bits().set(0, 7, 0x7F).bit(13).bit(14), {1, 1, 0}},
        {"type 6: bit 14", tlv_fill_1, feature_bits().bit(14), {6, 1, 1}},
        {"type 3: bit 13", tlv_fill_2, feature_bits().bit(13), {3, 1, 1}},
        {"another selector writes nothing", tlv_fill_3, feature_bits().bit(7).bit(13).bit(14), {}},
        {"type 2: 0, bit 9", wlan_feature_set_fill_type2, feature_bits().bit(9), {2, 2, 0, 1}},
        {"type 2 without bit 9", wlan_feature_set_fill_type2, feature_bits().set(10, 6, 0x3F), {2, 2, 0, 0}},
        {"type 5 is 0", wlan_feature_set_fill_type5, feature_bits().set(0, 32, ~0u), {5, 1, 0}},
        {"type 7: bit 26", wlan_feature_set_fill_type7, feature_bits().bit(26), {7, 2, 1, 0}},
        {"type 7: field at 27 worth 1", wlan_feature_set_fill_type7, feature_bits().set(27, 4, 1), {7, 2, 0, 0}},
        {"type 7: field at 27 worth 2", wlan_feature_set_fill_type7, feature_bits().set(27, 4, 2), {7, 2, 2, 0}},
        {"type 7: field at 27 worth 15", wlan_feature_set_fill_type7, feature_bits().set(27, 4, 15), {7, 2, 2, 0}},
        {"type 7: bit 31", wlan_feature_set_fill_type7, feature_bits().bit(31), {7, 2, 4, 0}},
        {"type 7: bits 15-16", wlan_feature_set_fill_type7, feature_bits().set(15, 2, 2), {7, 2, 0, 4}},
        {"type 7: bits 17-20", wlan_feature_set_fill_type7, feature_bits().set(17, 4, 15), {7, 2, 0, 0x78}},
        {"type 7: bit 25", wlan_feature_set_fill_type7, feature_bits().bit(25), {7, 2, 0, 0x80}},
        {"type 8: field 0", wlan_feature_set_fill_type8, feature_bits(), {8, 4, 3, 0, 0, 0}},
        {"type 8: field 1", wlan_feature_set_fill_type8, feature_bits().set(32, 8, 1), {8, 4, 3, 0, 0, 0}},
        {"type 8: field 2", wlan_feature_set_fill_type8, feature_bits().set(32, 8, 2), {8, 4, 3, 2, 0, 0}},
        {"type 8: field 3", wlan_feature_set_fill_type8, feature_bits().set(32, 8, 3), {8, 4, 3, 3, 0, 0}},
        {"type 8: field 4", wlan_feature_set_fill_type8, feature_bits().set(32, 8, 4), {8, 4, 3, 4, 0, 0}},
        {"type 8: field 5", wlan_feature_set_fill_type8, feature_bits().set(32, 8, 5), {8, 4, 4, 0, 0, 0}},
        /* Field 200 with every other bit of word 1 set: (word 1 >> 8) & 0xE80. */
        {"type 8: field 200",
         wlan_feature_set_fill_type8,
         feature_bits().set(40, 24, 0xFFFFFF).set(32, 8, 200),
         {8, 4, 4, 0, 0x80, 0x0E}},
        {"type 9: field 0", wlan_feature_set_fill_type9, feature_bits(), {9, 2, 3, 0}},
        {"type 9: field 1", wlan_feature_set_fill_type9, feature_bits().set(52, 8, 1), {9, 2, 3, 0}},
        {"type 9: field 2", wlan_feature_set_fill_type9, feature_bits().set(52, 8, 2), {9, 2, 3, 2}},
        {"type 9: field 3", wlan_feature_set_fill_type9, feature_bits().set(52, 8, 3), {9, 2, 3, 5}},
        {"type 9: field 7", wlan_feature_set_fill_type9, feature_bits().set(52, 8, 7), {9, 2, 3, 5}},
        {"type 9: field 255", wlan_feature_set_fill_type9, feature_bits().set(52, 8, 255), {9, 2, 3, 5}},
        {"type 11: bits 61-63", wlan_feature_set_fill_type11, feature_bits().set(61, 3, 6), {11, 1, 6}},
        {"type 11 reads no lower bit", wlan_feature_set_fill_type11, feature_bits().set(32, 29, ~0u), {11, 1, 0}},
        {"type 13: bits 73-74", wlan_feature_set_fill_type13, feature_bits().set(73, 2, 2), {13, 6, 0, 0, 0, 0, 0, 2}},
        {"type 13 reads no other bit",
         wlan_feature_set_fill_type13,
         feature_bits().set(64, 9, 0x1FF).set(75, 21, 0x1FFFFF),
         {13, 6, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(written(c.w, c.bits), c.want);
    }
}

TEST(FeatureSetRecords, StreamsRecordIsLimitedByTheDefaultAndTheDevice)
{
    const struct {
        const char *what;
        uint16_t dflt;
        uint32_t max_streams;
        feature_bits bits;
        uint16_t want;
    } cases[] = {
        {"nothing asked keeps bits 6-7 and 12-15", 0xFFFF, 8, feature_bits(), 0xF0C0},
        {"chains: the smaller of the field and the default", 0x0003, 8, feature_bits().set(4, 3, 5), 0x0003},
        {"chains: the field when smaller", 0x0007, 8, feature_bits().set(4, 3, 2), 0x0002},
        {"streams: the field when smaller", 0x0000, 4, feature_bits().set(102, 4, 3), 3u << 3},
        {"streams: the device's count when smaller", 0x0000, 4, feature_bits().set(102, 4, 15), 4u << 3},
        {"streams: at most what three bits hold", 0x0000, 12, feature_bits().set(102, 4, 9), 7u << 3},
        {"bandwidth: the smaller of the field and the default", 0x0500, 8, feature_bits().set(0, 4, 9), 0x0500},
        {"bandwidth: the field when smaller", 0x0F00, 8, feature_bits().set(0, 4, 6), 0x0600},
        {"the default's bits 3-5 are not kept", 0x0038, 8, feature_bits(), 0x0000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const uint8_t *end = wlan_feature_set_fill_streams(c.bits.w.data(), buf, c.dflt, c.max_streams);
        ASSERT_EQ(end, buf + 3);
        EXPECT_EQ(buf[0], 4u);
        EXPECT_EQ(buf[1] | buf[2] << 8, c.want);
        EXPECT_EQ(buf[3], 0xEEu);
    }
}

TEST(FeatureSetRecords, MissingBitArrayOrPositionLeavesThePositionUnchanged)
{
    const writer all[] = {tlv_fill_0,
                          tlv_fill_1,
                          tlv_fill_2,
                          wlan_feature_set_fill_type2,
                          streams,
                          wlan_feature_set_fill_type5,
                          wlan_feature_set_fill_type7,
                          wlan_feature_set_fill_type8,
                          wlan_feature_set_fill_type9,
                          wlan_feature_set_fill_type11,
                          wlan_feature_set_fill_type13};
    const feature_bits bits = feature_bits().set(0, 32, ~0u);
    for (size_t i = 0; i < sizeof(all) / sizeof(all[0]); i++) {
        SCOPED_TRACE(i);
        uint8_t buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(all[i](nullptr, buf), buf);
        for (uint8_t b : buf)
            EXPECT_EQ(b, 0xEEu);
        EXPECT_EQ(all[i](bits.w.data(), nullptr), nullptr);
    }
}

}  // namespace
