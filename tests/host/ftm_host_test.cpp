// The host peer's factory-test codec: golden bytes of a command cut into
// its test message and 0x1D002 segment, of a stream segmented over test
// messages (both segment-word forms), the script's parameter syntax, and
// the decoder's refusal of what does not hold together: a bad checksum,
// a key that is not the id's, a stream cut short, events out of order.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ftm/ftm_tlv2_vocab.h"
#include "host/ftm_host.h"
#include "host/host_script.h"
#include "host/wmi_host_tlv.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;
using e2e::le_words;

uint32_t key(uint32_t id) { return ftm_vocab::parm_key(*ftm_vocab::parm_find(id)); }

bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

host::tlv2_msg ack(uint32_t code)
{
    host::tlv2_msg m;
    m.code = 56;
    m.parms.push_back({52, 0, {code}, {}});
    return m;
}

TEST(FtmHost, ACommandIsCutIntoItsTestMessageAndSegmentsWithTheseBytes)
{
    bytes s;
    ASSERT_TRUE(host::tlv2_stream_encode(ack(7), s));
    const bytes stream = le_words({56, ftm_vocab::code_sig(56), 1, 52, key(52), 7});
    EXPECT_EQ(s, stream);
    const auto msgs = host::tcmd_host_messages(s);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], cat(le_words({5, 2, 0, 24, 0, 0, 0}), stream));
    const auto cmds = host::utf_host_cmds(msgs[0], 1u, 32);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0],
              cat(cat(le_words({0x00110030, 52, 0, 0x20, 0}), bytes(msgs[0].begin(), msgs[0].begin() + 32)),
                  le_words({0x04BF0004, 1})));
    EXPECT_EQ(cmds[1],
              cat(cat(le_words({0x00110024, 52, 0, 0x21, 0}), bytes(msgs[0].begin() + 32, msgs[0].end())),
                  le_words({0x04BF0004, 1})));
}

TEST(FtmHost, ASegmentedStreamNamesEachMessagesIndexCountAndLength)
{
    bytes s(100, 0xAB);
    const auto even = host::tcmd_host_messages(s, 40, 3);
    ASSERT_EQ(even.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t n = i < 2 ? 40 : 20;
        EXPECT_EQ(
            bytes(even[i].begin(), even[i].begin() + 28),
            cat(le_words({5, 2, 0x80000000u, 100, 0}), cat(bytes{3, 0, 0, 0}, le_words({i | 3u << 4 | n << 16}))));
    }
    /* An odd length sets bit 16, and with it the byte form of index and count. */
    const auto odd = host::tcmd_host_messages(bytes(81, 1), 27);
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(host::wmi_decode::rd32(odd[1].data() + 24), 1u | 3u << 8 | 27u << 16);
}

/* More than 15 messages need the byte form, so each carries an odd length:
 * the even remainder is split into its odd part and one byte.  The
 * messages carry the stream in order. */
TEST(FtmHost, AStreamOfMoreThanFifteenMessagesIsCutIntoOddLengths)
{
    struct row {
        size_t size, max;
        std::vector<size_t> lens;
    };
    const row rows[] = {
        {164, 10, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 1}},
        {160, 10, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 7}},
        {153, 9, std::vector<size_t>(17, 9)},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.size);
        bytes s(r.size);
        for (size_t i = 0; i < s.size(); i++)
            s[i] = (uint8_t)(i * 7 + 1);
        const auto msgs = host::tcmd_host_messages(s, r.max);
        ASSERT_EQ(msgs.size(), r.lens.size());
        bytes joined;
        for (size_t i = 0; i < msgs.size(); i++) {
            const uint32_t n = (uint32_t)r.lens[i];
            EXPECT_EQ(host::wmi_decode::rd32(msgs[i].data() + 24), (uint32_t)i | (uint32_t)msgs.size() << 8 | n << 16);
            EXPECT_EQ(msgs[i].size(), 28 + n);
            joined.insert(joined.end(), msgs[i].begin() + 28, msgs[i].end());
        }
        EXPECT_EQ(joined, s);
    }
    /* More than 255 cannot be named at all. */
    EXPECT_TRUE(host::tcmd_host_messages(bytes(600, 0), 2).empty());
}

struct parm_case {
    uint32_t id;
    const char *text;
    bool ok;
    std::vector<uint32_t> values;
};

TEST(FtmHost, ScriptParametersAreCheckedAgainstTheirTypes)
{
    const std::vector<parm_case> cases = {
        {52, "7", true, {7}},
        {52, "0x10000", false, {}},
        {52, "1,2", false, {}},
        {383, "-1,2", true, {0xFFFFFFFF, 2}},
        {394, "9*3", true, {9, 9, 9}},
        {394, "-1", false, {}},
        {735, "1", false, {}},
        {166, "x", false, {}},
    };
    for (const parm_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "=" + c.text);
        host::tlv2_parm p;
        EXPECT_EQ(host::tlv2_parm_parse(c.id, c.text, p), c.ok);
        if (c.ok)
            EXPECT_EQ(p.values, c.values);
    }
    std::optional<host::script_cmd> cmd;
    std::string why;
    ASSERT_TRUE(host::script_parse_line("ftm raw 56 52=7 pdev=1", 1, cmd, why)) << why;
    EXPECT_EQ(cmd->op, host::script_op::FTM_RAW);
    EXPECT_EQ(cmd->word("52", ""), "7");
    EXPECT_FALSE(host::script_parse_line("ftm raw 56 52=70000", 1, cmd, why));
}

/* A response segment as the image builds it. */
bytes rsp_seg(const bytes &payload)
{
    bytes b = cat(le_words({5, 2, 0, (uint32_t)payload.size(), 0, 0, 0}), payload);
    uint32_t x = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        x ^= (uint32_t)(b[i] | b[i + 1] << 8);
    x ^= 0xFFFF;
    for (int i = 0; i < 4; i++)
        b[16 + i] = (uint8_t)(x >> (8 * i));
    return b;
}

TEST(FtmHost, TheDecoderRefusesWhatDoesNotHoldTogether)
{
    bytes payload;
    ASSERT_TRUE(host::tlv2_stream_encode(
        [] {
            host::tlv2_msg m = ack(7);
            m.code = 57;
            return m;
        }(),
        payload));
    const bytes good = rsp_seg(payload);
    host::tlv2_rsp_seg s;
    std::string why;
    ASSERT_TRUE(host::tlv2_rsp_seg_decode(good.data(), good.size(), s, &why)) << why;
    host::tlv2_msg m;
    ASSERT_TRUE(host::tlv2_stream_decode(s.payload.data(), s.payload.size(), m, &why)) << why;
    EXPECT_EQ(host::tlv2_describe(m), "57: 52=7");

    bytes bad_sum = good;
    bad_sum[40] ^= 1;
    EXPECT_FALSE(host::tlv2_rsp_seg_decode(bad_sum.data(), bad_sum.size(), s, &why));
    bytes bad_key = payload;
    bad_key[16] ^= 1;
    EXPECT_FALSE(host::tlv2_stream_decode(bad_key.data(), bad_key.size(), m, &why));
    EXPECT_FALSE(host::tlv2_stream_decode(payload.data(), payload.size() - 4, m, &why));

    host::utf_rsp_joiner j;
    host::utf_evt e0, e2;
    e0.seg_info = 0x30;
    e0.msg_ref = 4;
    e0.total = 10;
    e0.data = bytes(4);
    e2 = e0;
    e2.seg_info = 0x32;
    bytes out;
    EXPECT_FALSE(j.add_event(e0, out, &why));
    why.clear();
    EXPECT_FALSE(j.add_event(e2, out, &why));
    EXPECT_NE(why, "");
}

}  // namespace

namespace {

/* The scripted power meter: readings by gain index, each one's powers in
 * turn and its last one after that, -999 where it has none; malformed
 * readings are refused whole. */
TEST(TpcScriptedMeter, ReadingsFollowTheGainIndexInTurnAndTheLastRepeats)
{
    host::tpc_scripted_meter m;
    ASSERT_TRUE(m.parse("20:60,28:70/110/-401,0x20:-32768"));
    const struct {
        uint32_t gain;
        int16_t want;
    } reads[] = {{20, 60}, {28, 70}, {20, 60}, {28, 110}, {28, -401}, {28, -401}, {32, -32768}, {5, -999}};
    for (const auto &r : reads)
        EXPECT_EQ(m.read(r.gain), r.want) << "gain " << r.gain;
    EXPECT_EQ(m.reads(), 8u);
    const char *bad[] = {
        "", "20", "20:", ":60", "20:60,", "20:60,,24:1", "256:1", "20:32768", "20:1//2", "20:1,20:2", "20:6x", "-1:5"};
    for (const char *b : bad) {
        std::string why;
        EXPECT_FALSE(m.parse(b, &why)) << b;
        EXPECT_FALSE(why.empty()) << b;
        EXPECT_EQ(m.read(20), host::kTpcMeterNoSignal) << b << ": nothing kept";
    }
}

}  // namespace
