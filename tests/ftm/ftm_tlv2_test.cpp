// The TLV2 processor and the command table: test messages built by the
// host's encoder run through ftmTlv2Process into recording handlers, which
// keep the packed structure they get.  Refusals send nothing and call no
// handler; the stream is never read past its end, and a segmented stream
// is gathered, acknowledged and executed in order.
#include <gtest/gtest.h>

#include "tests/support/ftm_rig.h"

namespace {

using ftm_rig::bytes;
using ftm_rig::cmd;
using ftm_rig::parm;
using ftm_rig::stream_of;
using wmi_capture::le_words;

class FtmTlv2 : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
        ftm_handlers.tpcCALScheme = ftm_rig::rec_area;
        ftm_handlers.ofdmaTonePlanHandler = ftm_rig::rec_area;
        ftm_handlers.ftmCmd10003Handler = ftm_rig::rec_area;
        ftm_handlers.ftmSelectorHandler = ftm_rig::rec_selector;
        ftm_handlers.ftmCmd100Handler = ftm_rig::rec_noarg;
        ftm_handlers.cust_cal_dbg_print = ftm_rig::rec_dbg_print;
    }
    uint32_t run(bytes msg, uint32_t code)
    {
        ftm_rig::g_rec = {};
        ftm_rig::g_rec_bytes = ftm_rig::layout_bytes(code);
        return ftmTlv2Process(msg.data(), (uint32_t)msg.size());
    }
    uint32_t run_cmd(const host::tlv2_msg &m) { return run(ftm_rig::message_of(stream_of(m)), m.code); }
};

/* The structure of command 1 after its defaults. */
const bytes kCmd1Defaults = {0, 0, 0, 0, 0xFF, 0, 0, 0, 0};

struct proc_case {
    const char *name;
    bytes msg;
    uint32_t result;
    bytes area; /* command 1's structure; empty: no handler call */
};

bytes with_words(bytes stream, std::initializer_list<uint32_t> words, uint32_t count_delta = 0)
{
    const bytes w = le_words(words);
    stream.insert(stream.end(), w.begin(), w.end());
    stream[8] += (uint8_t)count_delta;
    return stream;
}

uint32_t key(uint32_t id) { return ftm_vocab::parm_key(*ftm_vocab::parm_find(id)); }

TEST_F(FtmTlv2, TheWalkStoresWhatItKnowsAndRefusesWhatReachesPastTheStream)
{
    const bytes base = stream_of(cmd(1));
    bytes short_len = ftm_rig::message_of(stream_of(cmd(1, {parm(166, {2})})));
    short_len[12] -= 1;
    bytes area_166 = kCmd1Defaults;
    area_166[1] = 3;
    bytes area_384 = kCmd1Defaults;
    area_384[2] = 5;
    const std::vector<proc_case> cases = {
        {"payload length one short", short_len, 0, {}},
        {"garbage words between parameters",
         ftm_rig::message_of(with_words(base, {0xDEADBEEF, 5, 1000, 166, 0, 166, key(166), 3}, 1)),
         1,
         area_166},
        {"a parameter command 1 does not declare",
         ftm_rig::message_of(stream_of(cmd(1, {parm(52, {0x1234}), parm(384, {5})}))),
         1,
         area_384},
        {"absent parameters keep their defaults", ftm_rig::message_of(base), 1, kCmd1Defaults},
        {"a scalar whose value lies past the end", ftm_rig::message_of(with_words(base, {166, key(166)}, 1)), 0, {}},
        {"a key that is not the id's",
         ftm_rig::message_of(with_words(base, {166, key(166) ^ 1, 3}, 1)),
         1,
         kCmd1Defaults},
        {"an array whose count reaches past the end",
         ftm_rig::message_of(with_words(stream_of(cmd(2)), {495, key(495), 3, 0, 1, 2}, 1)),
         0,
         {}},
    };
    for (const proc_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.msg, 1), c.result);
        EXPECT_EQ(ftm_rig::g_rec.calls, c.area.empty() ? 0 : 1);
        if (!c.area.empty())
            EXPECT_EQ(ftm_rig::g_rec.area, c.area);
    }
    EXPECT_TRUE(utf_events().empty());
}

TEST_F(FtmTlv2, AnArrayWritesFromItsStartIndexAndCodesWithoutARowAreRefused)
{
    /* Command 2's u16 field 495 at offset 216: start 2, count 3. */
    ftm_handlers.tpcCALScheme = nullptr;
    ASSERT_EQ(run_cmd(cmd(2, {parm(495, {0x1111, 0x2222, 0x3333}, 2)})), 1u);
    const uint8_t *a = ftm_tlv2_testing_parms();
    EXPECT_EQ(bytes(a + 216, a + 226), (bytes{0, 0, 0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));
    /* An array that would end past the 40,004-byte area. */
    EXPECT_EQ(run_cmd(cmd(2, {parm(495, {1}, 20000)})), 0u);
    for (uint32_t code : {0u, 10000u, 10009u, 10010u, 254u, 4u})
        EXPECT_EQ(run_cmd(cmd(code)), 0u) << code;
    EXPECT_TRUE(utf_events().empty());
}

TEST_F(FtmTlv2, TheWalkNotesTheBytesEachParameterOfTheCommandCarried)
{
    /* An array up to its last element given, a scalar its width, a
     * variable blob its length; what the stream did not carry, nothing. */
    ASSERT_EQ(run_cmd(cmd(2, {parm(495, {0x1111, 0x2222, 0x3333}, 2)})), 1u);
    EXPECT_EQ(tlv2_parm_received(495), 10u);
    EXPECT_EQ(tlv2_parm_received(166), 0u);
    ASSERT_EQ(run_cmd(cmd(1, {parm(166, {3})})), 1u);
    EXPECT_EQ(tlv2_parm_received(166), 1u);
    EXPECT_EQ(tlv2_parm_received(495), 0u) << "the previous command's parameters are forgotten";
    ftm_handlers.bdWriteHandler = ftm_rig::rec_area;
    host::tlv2_msg m = cmd(169, {parm(332, {0}), parm(161, {12})});
    host::tlv2_parm data;
    data.id = 253;
    data.blob.assign(12, 0xA5);
    m.parms.push_back(data);
    ASSERT_EQ(run_cmd(m), 1u);
    EXPECT_EQ(tlv2_parm_received(253), 12u);
    EXPECT_EQ(tlv2_parm_received(161), 4u);
}

struct layout_case {
    const char *name;
    host::tlv2_msg m;
    uint32_t result;
    int calls;
    bool null_area;
    uint32_t selector;
};

TEST_F(FtmTlv2, EachRowReachesItsHandlerWithItsLayout)
{
    host::tlv2_msg c100_parms = cmd(100, {parm(166, {0})});
    const std::vector<layout_case> cases = {
        {"61 with parameters", cmd(61, {parm(166, {3})}), 1, 1, false, 0},
        {"65", cmd(65), 1, 1, false, 2},
        {"171", cmd(171), 1, 1, false, 1},
        {"100 without a structure", cmd(100), 1, 1, true, 0},
        {"100 declaring a parameter", c100_parms, 0, 0, false, 0},
        {"2 has no handler", cmd(2), 1, 0, false, 0},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_cmd(c.m), c.result);
        EXPECT_EQ(ftm_rig::g_rec.calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(ftm_rig::g_rec.null_area, c.null_area);
            EXPECT_EQ(ftm_rig::g_rec.selector, c.selector);
        }
    }
    for (uint32_t code : {203u, 205u}) {
        ASSERT_EQ(run_cmd(cmd(code, {parm(166, {0})})), 1u);
        EXPECT_EQ(ftm_rig::g_rec.first, code == 203 ? 1u : 0u);
    }
    EXPECT_TRUE(utf_events().empty());
}

TEST_F(FtmTlv2, CommandTwoLaysItsFieldsAtTheirOffsetsOverItsDefaults)
{
    ftm_handlers.tpcCALScheme = nullptr;
    /* Every default in place: scalars' low bytes, the arrays' default
     * elements, the rest zero. */
    ASSERT_EQ(run_cmd(cmd(2)), 1u);
    const uint8_t *a = ftm_tlv2_testing_parms();
    const tlv2ParmDesc &d2 = tlv2ParmDict[2];
    EXPECT_EQ(a[2], (uint8_t)d2.dflt);
    EXPECT_EQ(a[3], (uint8_t)tlv2ParmDict[3].elems[2 - 2]);
    EXPECT_EQ(a[5], (uint8_t)tlv2ParmDict[3].elems[2]);
    EXPECT_EQ(a[6], 0); /* the fourth element has no default */
    EXPECT_EQ(a[213], 128);
    EXPECT_EQ((int16_t)(a[56] | a[57] << 8), (int16_t)tlv2ParmDict[33].elems[0]);

    /* Each field's value at the offset its layout gives. */
    const std::vector<std::pair<uint32_t, uint32_t>> at = {
        {1, 0},    {172, 1},  {2, 2},    {3, 3},     {4, 17},    {5, 18},    {23, 50},  {6, 54},   {7, 55},
        {33, 56},  {16, 82},  {18, 95},  {20, 108},  {22, 121},  {24, 134},  {25, 135}, {34, 148}, {27, 174},
        {29, 187}, {31, 200}, {32, 213}, {166, 214}, {169, 215}, {495, 216}, {496, 244}};
    std::vector<host::tlv2_parm> ps;
    for (size_t i = 0; i < at.size(); i++)
        ps.push_back(parm(at[i].first, {(uint32_t)(0x40 + i)}));
    ASSERT_EQ(run_cmd(cmd(2, ps)), 1u);
    for (size_t i = 0; i < at.size(); i++)
        EXPECT_EQ(a[at[i].second], 0x40 + i) << "parameter " << at[i].first;
    EXPECT_EQ(ftm_rig::layout_bytes(2), 372u);
    EXPECT_TRUE(utf_events().empty());
}

TEST_F(FtmTlv2, CommandOneWithoutParametersAnd10003WithFourBlobs)
{
    ASSERT_EQ(run_cmd(cmd(1)), 1u);
    EXPECT_EQ(ftm_rig::g_rec.area, kCmd1Defaults);

    host::tlv2_msg m = cmd(10003);
    bytes want;
    for (uint32_t k = 0; k < 4; k++) {
        host::tlv2_parm p;
        p.id = 10014 + k;
        p.blob.resize(1024);
        for (size_t i = 0; i < p.blob.size(); i++)
            p.blob[i] = (uint8_t)(i * (k + 3));
        want.insert(want.end(), p.blob.begin(), p.blob.end());
        m.parms.push_back(p);
    }
    /* Longer than one test message: gathered from segments. */
    const auto msgs = host::tcmd_host_messages(stream_of(m));
    ASSERT_GT(msgs.size(), 1u);
    ftm_rig::g_rec = {};
    ftm_rig::g_rec_bytes = 4096;
    for (const bytes &msg : msgs) {
        bytes x = msg;
        EXPECT_EQ(ftmTlv2Process(x.data(), (uint32_t)x.size()), 1u);
    }
    EXPECT_EQ(ftm_rig::g_rec.calls, 1);
    EXPECT_EQ(ftm_rig::g_rec.area, want);
}

/* The PHY-id hook's argument. */
uint32_t g_hook = 0xFFFF;
void hook(uint32_t v) { g_hook = v; }

TEST_F(FtmTlv2, SegmentsAreAcknowledgedInOrderAndTheLastExecutes)
{
    std::vector<uint32_t> elems(2122);
    for (size_t i = 0; i < elems.size(); i++)
        elems[i] = (uint32_t)(i * 13) & 0xFF;
    const bytes s = stream_of(cmd(129, {parm(166, {5}), parm(394, elems)}));
    const auto msgs = host::tcmd_host_messages(s, (s.size() + 2) / 3 + 3);
    ASSERT_EQ(msgs.size(), 3u);
    g_hook = 0xFFFF;
    ftm_phy_id_hook = hook;
    auto go = [&](size_t i) {
        bytes x = msgs[i];
        return ftmTlv2Process(x.data(), (uint32_t)x.size());
    };
    ftm_rig::g_rec = {};
    ftm_rig::g_rec_bytes = 2123;
    EXPECT_EQ(go(0), 1u);
    EXPECT_EQ(g_hook, 5u); /* found ahead in the first segment */
    EXPECT_EQ(go(1), 1u);
    EXPECT_EQ(ftm_rig::g_rec.calls, 0);
    EXPECT_EQ(go(2), 1u);
    ASSERT_EQ(ftm_rig::g_rec.calls, 1);
    bytes want = {5};
    for (uint32_t e : elems)
        want.push_back((uint8_t)e);
    EXPECT_EQ(ftm_rig::g_rec.area, want);
    EXPECT_EQ(go(1), 0u); /* segment 1 again after the last */
    auto rsps = responses();
    ASSERT_EQ(rsps.size(), 2u);
    for (const auto &r : rsps)
        EXPECT_EQ(host::tlv2_describe(r.msg), "57: 52=129");

    /* A single command between two segments resets the counters. */
    EXPECT_EQ(go(0), 1u);
    EXPECT_EQ(run_cmd(cmd(1)), 1u);
    EXPECT_EQ(go(1), 0u);
    EXPECT_EQ(ftm_tlv2_testing_seg_counter(), 0u);

    /* A first segment whose signature is refused: the rest is refused too. */
    bytes bad0 = msgs[0];
    bad0[28 + 4] ^= 1;
    EXPECT_EQ(ftmTlv2Process(bad0.data(), (uint32_t)bad0.size()), 0u);
    EXPECT_EQ(go(1), 0u);
    EXPECT_EQ(go(2), 0u);

    /* A total above the longest stream of the table is refused before any
     * buffer is taken. */
    ftm_tlv2_testing_reset();
    ftm_RegisterHandlers();
    bytes huge = msgs[0];
    huge[12] = 0;
    huge[13] = 0;
    huge[14] = 1; /* 65,536 bytes */
    EXPECT_EQ(ftmTlv2Process(huge.data(), (uint32_t)huge.size()), 0u);
    EXPECT_EQ(ftm_tlv2_testing_stream_capacity(), 0u);
}

}  // namespace

namespace {

/* The packed records of the calibration commands, byte for byte, as the
 * processor hands them to their handlers after the host encoded them. */
TEST_F(FtmTlv2, TheCalibrationCommandsRecordsAreLaidOutByteForByte)
{
    ftm_handlers.rxGainCal_chain = ftm_rig::rec_area;
    ftm_handlers.rxGainCal = ftm_rig::rec_area;
    ftm_handlers.rxGainCal_resultHandler = ftm_rig::rec_area;
    ftm_handlers.NEWXTALCALPROCHandler = ftm_rig::rec_area;
    struct row {
        host::tlv2_msg m;
        bytes golden;
    };
    const row rows[] = {
        /* phy, chain, band, 1, addr 90 (6), addr 123 (6), mode, freq (2) */
        {cmd(5, {parm(166, {0}), parm(47, {1}), parm(42, {2}), parm(112, {3}), parm(54, {0x1234})}),
         {0, 1, 2, 0, 0x01, 0x00, 0x00, 0xca, 0xff, 0xee, 0x01, 0x00, 0x00, 0xc0, 0xff, 0xee, 3, 0x34, 0x12}},
        /* phy, status, band, 1 */
        {cmd(7, {parm(41, {5}), parm(42, {1})}), {0, 5, 1, 0}},
        /* phy, band, freq (2), chain, 633 */
        {cmd(223, {parm(42, {1}), parm(54, {5180}), parm(47, {1})}), {0, 1, 0x3C, 0x14, 1, 0}},
        /* capIn (2), capOut (2), ctrl, phy, band, xtalSts, ppm (2), hsVal */
        {cmd(121,
             {parm(370, {0x2A5}),
              parm(371, {0x1FF}),
              parm(146, {3}),
              parm(42, {1}),
              parm(640, {1}),
              parm(451, {(uint32_t)-3}),
              parm(641, {1})}),
         {0xA5, 0x02, 0xFF, 0x01, 3, 0, 1, 1, 0xFD, 0xFF, 1}},
        /* phy, band, freq (2), chain, sub, dBr, dBm, minimum CCA */
        {cmd(205, {parm(54, {2412}), parm(596, {2}), parm(597, {(uint32_t)-90}), parm(599, {(uint32_t)-2})}),
         {0, 0, 0x6C, 0x09, 0, 2, 0xA6, 0, 0xFE}},
    };
    for (const row &r : rows) {
        ASSERT_EQ(ftm_rig::layout_bytes(r.m.code), r.golden.size()) << r.m.code;
        EXPECT_EQ(run_cmd(r.m), 1u) << r.m.code;
        ASSERT_EQ(ftm_rig::g_rec.calls, 1) << r.m.code;
        EXPECT_EQ(ftm_rig::g_rec.area, r.golden) << r.m.code;
    }
}

}  // namespace

namespace {

/* A segmented command whose last segment is refused ends its reception:
 * the host's next segmented command is gathered from its first segment
 * on, and a first segment always starts a new reception. */
TEST_F(FtmTlv2, ARefusedOrAbandonedSegmentedCommandLeavesTheNextOneToRun)
{
    auto halves = [](const host::tlv2_msg &m) {
        const bytes s = stream_of(m);
        return host::tcmd_host_messages(s, s.size() / 2 + 4);
    };
    auto go = [](bytes x) { return ftmTlv2Process(x.data(), (uint32_t)x.size()); };
    /* Command 1 in two messages; its handler records the structure. */
    const auto good = halves(cmd(1, {parm(166, {0}), parm(384, {5}), parm(385, {6}), parm(42, {7})}));
    ASSERT_EQ(good.size(), 2u);
    bytes want = kCmd1Defaults;
    want[2] = 5;
    want[3] = 6;
    want[8] = 7;

    /* The last segment's array reaches past the 40,004-byte area. */
    auto walk_refused = halves(cmd(2, {parm(166, {0}), parm(495, {1}, 20000)}));
    /* The first segment's total is 4 more than the segments carry. */
    auto short_total = good;
    short_total[0][12] += 4;
    /* The first segment of a command that never ends. */
    const auto abandoned = halves(cmd(2, {parm(166, {0}), parm(495, {1, 2, 3})}));
    struct row {
        const char *name;
        std::vector<bytes> before;
        std::vector<uint32_t> results;
    };
    const row rows[] = {
        {"the walk refuses the last segment", walk_refused, {1, 0}},
        {"the gathered length differs from the total", short_total, {1, 0}},
        {"a command abandoned after its first segment", {abandoned[0]}, {1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (size_t i = 0; i < r.before.size(); i++)
            EXPECT_EQ(go(r.before[i]), r.results[i]) << "segment " << i;
        ftm_rig::g_rec = {};
        ftm_rig::g_rec_bytes = 9;
        EXPECT_EQ(go(good[0]), 1u);
        EXPECT_EQ(go(good[1]), 1u);
        ASSERT_EQ(ftm_rig::g_rec.calls, 1);
        EXPECT_EQ(ftm_rig::g_rec.area, want);
        EXPECT_EQ(ftm_tlv2_testing_seg_counter(), 0u);
    }
    /* The refused last segment, sent again, finds no reception open. */
    EXPECT_EQ(go(walk_refused[0]), 1u);
    EXPECT_EQ(go(walk_refused[1]), 0u);
    EXPECT_EQ(go(walk_refused[1]), 0u);
    EXPECT_EQ(ftm_tlv2_testing_seg_counter(), 0u);
    EXPECT_EQ(ftm_tlv2_testing_accum_len(), 0u);
}

}  // namespace

namespace {

/* The look-ahead of a segmented command 129 hands its PHY id to the
 * registered hook, which makes PHY 0 the current PHY and leaves the
 * current PHY alone for any other id. */
TEST_F(FtmTlv2, TheLookAheadOfCommand129SelectsPhyZeroOnly)
{
    /* Two elements short of the field, so that the words ahead of 166 keep
     * the stream within the longest the table allows. */
    const std::vector<uint32_t> elems(2120, 0x5A);
    struct row {
        const char *name;
        std::initializer_list<uint32_t> before; /* words ahead of 166 */
        uint32_t phy;
        bool declared;
        bool selects;
    };
    const row rows[] = {
        {"PHY 0", {}, 0, true, true},
        {"PHY 3", {}, 3, true, false},
        {"a pair that is no known id ahead of it", {5000, 1}, 0, true, true},
        {"a header that declares no parameters", {}, 0, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        bytes s = stream_of(cmd(129));
        const bytes head = le_words(r.before);
        s.insert(s.end(), head.begin(), head.end());
        const bytes rest = stream_of(cmd(129, {parm(166, {r.phy}), parm(394, elems)}));
        s.insert(s.end(), rest.begin() + 12, rest.end());
        /* The header counts the two parameters: the look-ahead takes an
         * unknown pair in one step, or it would not reach 166. */
        s[8] = r.declared ? 2 : 0;
        const auto msgs = host::tcmd_host_messages(s);
        ASSERT_GT(msgs.size(), 1u);
        tcmdCtx.cur_phy = nullptr;
        bytes first = msgs[0];
        EXPECT_EQ(ftmTlv2Process(first.data(), (uint32_t)first.size()), 1u);
        EXPECT_EQ(tcmdCtx.cur_phy, r.selects ? &tcmdCtx.phys[0] : nullptr);
        ftm_rig::g_rec = {};
        ftm_rig::g_rec_bytes = 2123;
        for (size_t i = 1; i < msgs.size(); i++) {
            bytes x = msgs[i];
            EXPECT_EQ(ftmTlv2Process(x.data(), (uint32_t)x.size()), 1u) << "segment " << i;
        }
        /* The handler gets the whole structure either way. */
        ASSERT_EQ(ftm_rig::g_rec.calls, 1);
        EXPECT_EQ(ftm_rig::g_rec.area[0], r.phy);
        EXPECT_EQ(ftm_rig::g_rec.area[2120], 0x5A);
        EXPECT_EQ(ftm_rig::g_rec.area[2122], 0);
    }
}

/* Extended command 10001's 25 bytes: four u8, two u32, five u8, two u32,
 * packed without alignment; each scalar keeps its type's low bytes. */
TEST_F(FtmTlv2, Command10001PacksItsScalarsWithoutAlignment)
{
    std::vector<host::tlv2_parm> ps;
    const uint32_t values[] = {
        0x101, 2, 3, 4, 0x05060708, 0x090A0B0C, 0x11, 0x12, 0x13, 0x14, 0x15, 0x21222324, 0x31323334};
    for (uint32_t k = 0; k < 13; k++)
        ps.push_back(parm(10001 + k, {values[k]}));
    ASSERT_EQ(run_cmd(cmd(10001, ps)), 1u);
    const uint8_t *a = ftm_tlv2_testing_parms();
    const bytes want = {0x01, 0x02, 0x03, 0x04, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x11,
                        0x12, 0x13, 0x14, 0x15, 0x24, 0x23, 0x22, 0x21, 0x34, 0x33, 0x32, 0x31, 0x00};
    EXPECT_EQ(bytes(a, a + 26), want);
    EXPECT_EQ(ftm_rig::layout_bytes(10001), 25u);
    /* A regular id is no parameter of an extended command: stepped over. */
    ASSERT_EQ(run(ftm_rig::message_of(with_words(stream_of(cmd(10001)), {166, key(166), 9}, 1)), 10001), 1u);
    EXPECT_EQ(bytes(a, a + 26), bytes(26, 0));
    EXPECT_TRUE(utf_events().empty());
}

}  // namespace

namespace {

/* The low four bits of header byte 20 are the command's PHY selector as
 * its handler sees it, in a single message and in every segment. */
TEST_F(FtmTlv2, TheHeadersPhySelectorReachesTheHandler)
{
    for (uint8_t sel : {0x00, 0x03, 0xA5, 0xFF}) {
        SCOPED_TRACE((int)sel);
        const bytes s = stream_of(cmd(1, {parm(166, {0})}));
        const auto single = host::tcmd_host_messages(s, 1u << 20);
        const auto halves = host::tcmd_host_messages(s, s.size() / 2 + 4);
        ASSERT_EQ(halves.size(), 2u);
        for (const auto *msgs : {&single, &halves}) {
            ftm_rig::g_rec = {};
            ftm_rig::g_rec_bytes = 9;
            for (bytes x : *msgs) {
                x[20] = sel; /* bits 4-7 too, which the host peer leaves clear */
                EXPECT_EQ(ftmTlv2Process(x.data(), (uint32_t)x.size()), 1u);
            }
            ASSERT_EQ(ftm_rig::g_rec.calls, 1);
            EXPECT_EQ(ftm_rig::g_rec.phy_sel, sel & 0xF);
        }
    }
}

}  // namespace

namespace {

/* Command 129 in test messages of 97 bytes: more than 15, so each names
 * its index and count in the byte form; every message but the last is
 * acknowledged and the handler gets the whole structure. */
TEST_F(FtmTlv2, ACommandOfMoreThanFifteenMessagesIsGatheredByTheByteForm)
{
    std::vector<uint32_t> elems(2122);
    for (size_t i = 0; i < elems.size(); i++)
        elems[i] = (uint32_t)(i * 5 + 1) & 0xFF;
    const auto msgs = host::tcmd_host_messages(stream_of(cmd(129, {parm(166, {0}), parm(394, elems)})), 97);
    ASSERT_GT(msgs.size(), 15u);
    ftm_rig::g_rec = {};
    ftm_rig::g_rec_bytes = 2123;
    for (size_t i = 0; i < msgs.size(); i++) {
        bytes x = msgs[i];
        ASSERT_EQ(ftmTlv2Process(x.data(), (uint32_t)x.size()), 1u) << "message " << i;
    }
    ASSERT_EQ(ftm_rig::g_rec.calls, 1);
    bytes want = {0};
    for (uint32_t e : elems)
        want.push_back((uint8_t)e);
    EXPECT_EQ(ftm_rig::g_rec.area, want);
    const auto acks = responses();
    ASSERT_EQ(acks.size(), msgs.size() - 1);
    for (const auto &a : acks)
        EXPECT_EQ(host::tlv2_describe(a.msg), "57: 52=129");
}

}  // namespace
