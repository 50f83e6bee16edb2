// The TLV2 response builder: golden bytes of a one-segment response and
// of the header of each segment of a large one, the widening of values,
// the checksum (the XOR of the halfwords with the checksum word cleared,
// XOR 0xFFFF), and the builder's results from their causes.
#include <gtest/gtest.h>

#include "tests/support/ftm_rig.h"

namespace {

using ftm_rig::bytes;
using wmi_capture::le_words;

uint32_t key(uint32_t id) { return ftm_vocab::parm_key(*ftm_vocab::parm_find(id)); }

bytes seg_bytes(const uint8_t *p, uint16_t len) { return bytes(p, p + len); }

uint32_t checksum_of(bytes seg)
{
    seg[16] = seg[17] = seg[18] = seg[19] = 0;
    uint32_t x = 0;
    for (size_t i = 0; i + 1 < seg.size(); i += 2)
        x ^= (uint32_t)(seg[i] | seg[i + 1] << 8);
    return x ^ 0xFFFFu;
}

class FtmRsp : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
    }
};

TEST_F(FtmRsp, AOneSegmentResponseHasItsGoldenBytes)
{
    const uint8_t *seg = ftm_SendRsp(57, 1, 2, (uintptr_t)52, (uintptr_t)7);
    ASSERT_NE(seg, nullptr);
    const bytes got = seg_bytes(seg, 52);
    const bytes payload = le_words({57, host::tlv2_host_sig(57), 1, 52, key(52), 7});
    bytes want = le_words({5, 2, 0, 24, checksum_of(bytes(52, 0)), 0, 0});
    want.insert(want.end(), payload.begin(), payload.end());
    want[16] = want[17] = want[18] = want[19] = 0;
    const uint32_t cs = checksum_of(want);
    for (int i = 0; i < 4; i++)
        want[16 + i] = (uint8_t)(cs >> (8 * i));
    EXPECT_EQ(got, want);
    EXPECT_EQ(ftm_rsp_testing_len(), 0u); /* closed after its one segment */
}

struct widen_case {
    const char *name;
    uint32_t id;
    bool array;
    bytes elems;
    uint32_t value;
    uint32_t word;
};

TEST_F(FtmRsp, ValuesAreSentAsWholeWordsWidenedByTheirType)
{
    const std::vector<widen_case> cases = {
        {"u8 scalar given 0x1234", 41, false, {}, 0x1234, 0x00001234},
        {"s8 element -1", 383, true, {0xFF}, 0, 0xFFFFFFFF},
        {"u8 element 255", 394, true, {0xFF}, 0, 0x000000FF},
        {"s16 element -2", 33, true, {0xFE, 0xFF}, 0, 0xFFFFFFFE},
        {"u16 element 0xFFFE", 495, true, {0xFE, 0xFF}, 0, 0x0000FFFE},
    };
    for (const widen_case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t *seg =
            c.array ? ftm_SendRsp(58, 1, 4, (uintptr_t)c.id, (uintptr_t)1, (uintptr_t)0, (uintptr_t)c.elems.data())
                    : ftm_SendRsp(58, 1, 2, (uintptr_t)c.id, (uintptr_t)c.value);
        ASSERT_NE(seg, nullptr);
        const uint32_t at = 28 + 12 + (c.array ? 16 : 8);
        EXPECT_EQ(wmi_capture::rd32(seg + at), c.word);
    }
}

TEST_F(FtmRsp, ALargeResponseLeavesInSegmentsTheHostFetches)
{
    std::vector<bytes> blocks(4, bytes(1024));
    for (size_t k = 0; k < 4; k++)
        for (size_t i = 0; i < 1024; i++)
            blocks[k][i] = (uint8_t)(k * 31 + i);
    ASSERT_EQ(ftm_SendLargeRsp(nullptr,
                               4220,
                               10004,
                               5,
                               10,
                               (uintptr_t)10005,
                               (uintptr_t)0xA5A5A5A5,
                               (uintptr_t)10014,
                               (uintptr_t)blocks[0].data(),
                               (uintptr_t)10015,
                               (uintptr_t)blocks[1].data(),
                               (uintptr_t)10016,
                               (uintptr_t)blocks[2].data(),
                               (uintptr_t)10017,
                               (uintptr_t)blocks[3].data()),
              FTM_RSP_OK);
    bytes joined;
    const uint32_t lens[] = {1536, 1536, 1080};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        if (i == 1) {
            /* Half fetched: a begin fails and leaves the rest fetchable. */
            EXPECT_EQ(ftm_RspBeginDefault(57), FTM_RSP_E_OPEN);
            EXPECT_EQ(ftm_SendRsp(57, 1, 2, (uintptr_t)52, (uintptr_t)1), nullptr);
        }
        uint16_t len = 0;
        const uint8_t *seg = ftm_RspNextSegment(&len);
        ASSERT_NE(seg, nullptr);
        ASSERT_EQ(len, lens[i] + 28);
        const bytes b = seg_bytes(seg, len);
        EXPECT_EQ(wmi_capture::rd32(seg + 8), 0x80000000u);
        EXPECT_EQ(wmi_capture::rd32(seg + 12), 4152u);
        EXPECT_EQ(wmi_capture::rd32(seg + 24), i | 3u << 4 | lens[i] << 16);
        EXPECT_EQ(wmi_capture::rd32(seg + 16), checksum_of(b));
        joined.insert(joined.end(), b.begin() + 28, b.end());
    }
    EXPECT_EQ(ftm_RspNextSegment(nullptr), nullptr);
    host::tlv2_msg m;
    std::string why;
    ASSERT_TRUE(host::tlv2_stream_decode(joined.data(), joined.size(), m, &why)) << why;
    EXPECT_EQ(m.code, 10004u);
    ASSERT_EQ(m.parms.size(), 5u);
    EXPECT_EQ(m.parms[0].values, std::vector<uint32_t>{0xA5A5A5A5});
    for (size_t k = 0; k < 4; k++)
        EXPECT_EQ(m.parms[1 + k].blob, blocks[k]);
    EXPECT_EQ(ftm_RspBeginDefault(57), FTM_RSP_OK);
}

TEST_F(FtmRsp, TheBuilderAnswersEachCauseWithItsResult)
{
    EXPECT_EQ(ftm_RspBegin(100, 254), FTM_RSP_E_CODE);
    EXPECT_EQ(ftm_RspBegin(100, 10009), FTM_RSP_E_CODE);
    /* An id outside the dictionaries. */
    ASSERT_EQ(ftm_RspBeginDefault(57), FTM_RSP_OK);
    EXPECT_EQ(ftm_RspAddParmsV(1, 2, (uintptr_t)735, (uintptr_t)1), FTM_RSP_E_PARM);
    /* An array that does not fit the static area. */
    static uint8_t elems[600];
    EXPECT_EQ(ftm_RspAddParmsV(1, 4, (uintptr_t)394, (uintptr_t)600, (uintptr_t)0, (uintptr_t)elems), FTM_RSP_E_FIT);
    EXPECT_EQ(ftm_RspBegin(100, 57), FTM_RSP_E_OPEN);
    ftm_RspFinish();
    /* The large buffer cannot be had. */
    EXPECT_EQ(ftm_RspBegin(4u << 20, 57), FTM_RSP_E_NO_BUF);
    EXPECT_EQ(ftm_RspBegin(100, 57), FTM_RSP_OK);
    ftm_RspFinish();
    /* Before the factory test is initialised. */
    ftm_rsp_testing_reset();
    EXPECT_EQ(ftm_RspBegin(100, 57), FTM_RSP_E_NOT_INIT);
    EXPECT_EQ(ftm_SendRsp(57, 0, 0), nullptr);
}

}  // namespace

namespace {

/* A response opened with ftm_RspBegin itself after a large response was
 * fetched whole starts from its own first segment: the same bytes as the
 * one-call form gives. */
TEST_F(FtmRsp, APlainBeginAfterALargeResponseStartsFromItsFirstSegment)
{
    const uint8_t *one = ftm_SendRsp(57, 1, 2, (uintptr_t)52, (uintptr_t)7);
    ASSERT_NE(one, nullptr);
    const bytes want = seg_bytes(one, 52);
    static uint8_t block[1024];
    ASSERT_EQ(ftm_SendLargeRsp(nullptr,
                               4220,
                               10004,
                               5,
                               10,
                               (uintptr_t)10005,
                               (uintptr_t)1,
                               (uintptr_t)10014,
                               (uintptr_t)block,
                               (uintptr_t)10015,
                               (uintptr_t)block,
                               (uintptr_t)10016,
                               (uintptr_t)block,
                               (uintptr_t)10017,
                               (uintptr_t)block),
              FTM_RSP_OK);
    uint16_t len = 0;
    for (int i = 0; i < 3; i++)
        ASSERT_NE(ftm_RspNextSegment(&len), nullptr);
    for (uint32_t size : {100u, 4220u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(ftm_RspBegin(size, 57), FTM_RSP_OK);
        ASSERT_EQ(ftm_RspAddParmsV(1, 2, (uintptr_t)52, (uintptr_t)7), FTM_RSP_OK);
        const uint8_t *seg = ftm_RspNextSegment(&len);
        ASSERT_NE(seg, nullptr);
        ASSERT_EQ(len, 52u);
        EXPECT_EQ(seg_bytes(seg, len), want);
        EXPECT_EQ(ftm_rsp_testing_len(), 0u);
    }
}

}  // namespace

namespace {

/* A response of more than 15 segments names index and count in bytes 24
 * and 25 of each header; the host joins its 16 segments into the whole
 * array. */
TEST_F(FtmRsp, AResponseOfSixteenSegmentsNamesItsCountInAByte)
{
    static uint8_t elems[6000];
    for (size_t i = 0; i < sizeof elems; i++)
        elems[i] = (uint8_t)(i * 11 + 3);
    const uint32_t total = 12 + 16 + 4 * 6000;
    ASSERT_EQ(ftm_SendLargeRsp(
                  nullptr, total + 64, 130, 1, 4, (uintptr_t)394, (uintptr_t)6000, (uintptr_t)0, (uintptr_t)elems),
              FTM_RSP_OK);
    const uint32_t count = (total + 1535) / 1536;
    ASSERT_EQ(count, 16u);
    host::utf_rsp_joiner j;
    bytes joined;
    for (uint32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        uint16_t len = 0;
        const uint8_t *seg = ftm_RspNextSegment(&len);
        ASSERT_NE(seg, nullptr);
        const uint32_t n = i + 1 < count ? 1536 : total - 1536 * (count - 1);
        ASSERT_EQ(len, n + 28);
        EXPECT_EQ(wmi_capture::rd32(seg + 24), i | count << 8 | n << 16);
        host::tlv2_rsp_seg s;
        std::string why;
        ASSERT_TRUE(host::tlv2_rsp_seg_decode(seg, len, s, &why)) << why;
        EXPECT_EQ(s.index, i);
        EXPECT_EQ(s.count, count);
        const bool done = j.add_segment(s, joined, &why);
        EXPECT_EQ(why, "");
        EXPECT_EQ(done, i + 1 == count);
    }
    EXPECT_EQ(ftm_RspNextSegment(nullptr), nullptr);
    host::tlv2_msg m;
    std::string why;
    ASSERT_TRUE(host::tlv2_stream_decode(joined.data(), joined.size(), m, &why)) << why;
    ASSERT_EQ(m.parms.size(), 1u);
    ASSERT_EQ(m.parms[0].values.size(), 6000u);
    for (size_t i = 0; i < 6000; i++)
        ASSERT_EQ(m.parms[0].values[i], elems[i]) << i;
}

}  // namespace
