/*
 * The host diag tool's decoding of extended message records: golden bytes
 * of a record, records that are not messages, and the printed line with a
 * format's arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/diag_host.h"

namespace {

using bytes = std::vector<uint8_t>;

/* An extended message record: code, timestamp type, argument count, drops,
 * eight timestamp bytes, line, subsystem id, level mask, the arguments,
 * then the text and the file name, each with its zero. */
bytes ext_record(const std::vector<uint32_t> &args, const std::string &text, const std::string &file)
{
    bytes b = {0x79, 0, (uint8_t)args.size(), 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x2A, 0x01, 0x94, 0x11, 0x04, 0, 0, 0};
    for (uint32_t a : args)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(a >> (8 * i)));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    b.insert(b.end(), file.begin(), file.end());
    b.push_back(0);
    return b;
}

TEST(DiagHost, AnExtendedMessageRecordDecodesToItsFields)
{
    host::diag_ext_msg m;
    const bytes r = ext_record({7, 0xFFFFFFFF}, "n=%d v=%x", "x.cpp");
    ASSERT_TRUE(host::diag_ext_msg_decode(r.data(), r.size(), m));
    EXPECT_EQ(m.line, 0x12Au);
    EXPECT_EQ(m.ssid, 4500u);
    EXPECT_EQ(m.args, (std::vector<uint32_t>{7, 0xFFFFFFFF}));
    EXPECT_EQ(m.text, "n=%d v=%x");
    EXPECT_EQ(m.file, "x.cpp");
}

TEST(DiagHost, RecordsThatAreNotMessagesAreRefused)
{
    bytes wrong_code = ext_record({}, "t", "f");
    wrong_code[0] = 0x92;
    bytes too_many = ext_record({1}, "t", "f");
    too_many[2] = 200;
    bytes unterminated = ext_record({}, "text", "");
    unterminated.resize(unterminated.size() - 2);
    const bytes header_only(19, 0x79);
    struct row {
        const char *what;
        bytes rec;
    } rows[] = {
        {"another code", wrong_code},
        {"more arguments than bytes", too_many},
        {"text without its zero", unterminated},
        {"shorter than the header", header_only},
    };
    for (const row &r : rows) {
        host::diag_ext_msg m;
        EXPECT_FALSE(host::diag_ext_msg_decode(r.rec.data(), r.rec.size(), m)) << r.what;
    }
    host::diag_ext_msg m;
    EXPECT_FALSE(host::diag_ext_msg_decode(nullptr, 40, m));
}

TEST(DiagHost, ThePrintedLineAppliesTheIntegerConversionsToTheArguments)
{
    struct row {
        std::vector<uint32_t> args;
        const char *text;
        const char *line;
    } rows[] = {
        {{}, "PRDD - Top: 0x00000001 0x00000002", "diag: PRDD - Top: 0x00000001 0x00000002"},
        {{5, 0xFFFFFFFE}, "a=%d b=%d", "diag: a=5 b=-2"},
        {{0xAB, 3}, "x=0x%08lx u=%3u", "diag: x=0x000000ab u=  3"},
        {{1}, "%d and %d", "diag: 1 and %d"},
        {{9}, "100%% %s %d", "diag: 100% %s 9"},
        {{}, "ends in %", "diag: ends in %"},
        /* The image's widths are cut to a field of 32: a width of a
         * thousand million made a line of that many bytes. */
        {{7}, "w=%01000000000u.", "diag: w=00000000000000000000000000000007."},
        {{7}, "w=%-40d.", "diag: w=7                               ."},
    };
    for (const row &r : rows) {
        host::diag_ext_msg m;
        m.args = r.args;
        m.text = r.text;
        EXPECT_EQ(host::diag_ext_msg_line(m), r.line) << r.text;
    }
}

TEST(DiagHost, TheMaskImageStartsWithTheFirstRangeAndSetsOneIdsLevels)
{
    const bytes none = host::diag_msg_mask_image(0xFFFF, host::DIAG_LEVELS_ALL);
    ASSERT_GE(none.size(), 12u);
    EXPECT_EQ(bytes(none.begin(), none.begin() + 12), (bytes{0, 0, 130, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const bytes wlan = host::diag_msg_mask_image(host::DIAG_SSID_WLAN, 0x1F);
    ASSERT_EQ(wlan.size(), none.size());
    ASSERT_EQ(wlan.size() % 4, 0u);
    size_t set = 0, differ = 0;
    for (size_t i = 0; i < wlan.size(); i += 4) {
        set += wlan[i] == 0x1F && wlan[i + 1] == 0 && wlan[i + 2] == 0 && wlan[i + 3] == 0;
        differ += !std::equal(wlan.begin() + i, wlan.begin() + i + 4, none.begin() + i);
    }
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(differ, 1u);
}

}  // namespace
