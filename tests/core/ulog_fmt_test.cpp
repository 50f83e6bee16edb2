/*
 * ULog formatter: printf records re-run against their raw words, the
 * fallback texts, the fixed dump layouts and the record-length limits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ulog/ulog_core.h"
#include "core/ulog/ulog_fmt.h"

namespace {

constexpr uint64_t kTs = 16;
// The timestamp 16 as 16 hexadecimal digits. The prefix is 20 characters long, which the tests
// with tight output sizes rely on.
const std::string kPrefix = "0x0000000000000010: ";

// Records hold addresses as 32-bit words, so these tests need objects whose addresses fit in 32
// bits.
uint32_t ptr(const void *p) { return (uint32_t)(uintptr_t)p; }

void put32(std::vector<uint8_t> &v, uint32_t w)
{
    // Low byte first, the order of the words in a record.
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(w >> (8 * i)));
}

/* A record: type, length, the timestamp for types 1 to 9, the body. */
std::vector<uint8_t> rec(uint16_t type, const std::vector<uint8_t> &body)
{
    bool ts = type >= 1 && type <= 9;
    // The length covers the header, the timestamp and the body but not the padding. A body of 5
    // bytes in a type with a timestamp gives 17, while the record takes up 20 bytes.
    uint32_t len = 4 + (ts ? 8 : 0) + (uint32_t)body.size();
    std::vector<uint8_t> r = {(uint8_t)type, (uint8_t)(type >> 8), (uint8_t)len, (uint8_t)(len >> 8)};
    if (ts) {
        put32(r, (uint32_t)kTs);
        put32(r, 0);
    }
    r.insert(r.end(), body.begin(), body.end());
    // Padding to a whole word puts the next record of a stream on a word boundary, where a reader
    // continues after rounding the length up.
    while (r.size() % 4)
        r.push_back(0);
    return r;
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> v;
    for (uint32_t x : w)
        put32(v, x);
    return v;
}

// The record stores the address of the format and not its text, so the format must outlive the
// record.
std::vector<uint8_t> printf_rec(const char *fmt, std::initializer_list<uint32_t> args)
{
    std::vector<uint8_t> b = words({ptr(fmt)});
    for (uint32_t a : args)
        put32(b, a);
    return rec(ULOG_REC_PRINTF, b);
}

std::string fmt(const std::vector<uint8_t> &r, uint32_t out_size = 2048)
{
    // The filler is not zero, so a missing terminator would show up as extra text.
    std::vector<char> out(out_size, 'Z');
    uint32_t used = 0;
    EXPECT_EQ(ulog_format_record(r.data(), out.data(), out_size, &used), 0);
    // The formatter reports the padded size, the distance to the next record: a length of 17 must
    // give 20.
    EXPECT_EQ(used, (uint32_t)((r[2] | r[3] << 8) + 3) & ~3u);
    return out.data();
}

// A float takes one argument word in a record, so its single-precision bits are passed without
// widening to double.
uint32_t fbits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

const char F_DD[] = "%d %d";
const char F_S[] = "%s";
const char F_S2[] = "%s|";
const char F_PCT[] = "%%";
const char F_PCT2[] = "100%% %d";
const char F_LLX[] = "%llx";
const char F_AMPLLX[] = "%&llx";
const char F_AMPD[] = "%&d";
const char F_LLD[] = "%lld";
const char F_WIDTH[] = "%5d|%-3x|%05u";
const char F_STAR[] = "%*d";
const char F_N[] = "%n%d";
const char F_Q[] = "%q";
const char F_F[] = "%.2f";
const char F_C[] = "%c%c";
const char F_M[] = "%m";
const char F_HH[] = "%hhd %lu %zx";
const char F_P[] = "%p";
const char F_MANY[] = "%d%d%d%d%d%d%d%d%d%d%d%d";
const char S_HI[] = "hi";
// V64 and V32 are the targets of the "%&" conversions, for which the record holds the address of
// the value and not the value.
const uint64_t V64 = 0x1122334455667788ull;
const uint32_t V32 = 77;

TEST(ULogFmt, PrintfRecordsAndTheirFallbackTexts)
{
    // F_MANY has twelve conversions and gets one argument, so eleven of them give the fallback
    // text.
    std::string many = "1";
    for (int i = 0; i < 11; i++)
        many += "<Format Specified Without Arg>";
    // A long long takes two words, low word first, so one word for "%lld" counts as no argument.
    // "%%" comes out as a space, "%n" uses up its word without printing, and "%*d" is refused as a
    // whole. "%hhd" does not narrow: 0x1FF prints as 511.
    struct Case {
        std::vector<uint8_t> r;
        std::string text;
    } cases[] = {
        {printf_rec(F_DD, {5}), "5 <Format Specified Without Arg>"},
        {printf_rec(F_S, {0}), "<NULL REFERENCE>"},
        {printf_rec(F_S2, {ptr(S_HI)}), "hi|"},
        {printf_rec(F_PCT, {}), " "},
        {printf_rec(F_PCT2, {7}), "100  7"},
        {printf_rec(F_LLX, {0x89abcdef, 0x1234567}), "123456789abcdef"},
        {printf_rec(F_AMPLLX, {ptr(&V64)}), "1122334455667788"},
        {printf_rec(F_AMPD, {0}), "<NULL pointer & reference>"},
        {printf_rec(F_AMPD, {ptr(&V32)}), "77"},
        {printf_rec(F_LLD, {1}), "<Format Specified Without Arg>"},
        {printf_rec(F_WIDTH, {42, 10, 7}), "   42|a  |00007"},
        {printf_rec(F_STAR, {1, 2}), "<bad printf format>"},
        {printf_rec(F_N, {0x1234, 9}), "9"},
        {printf_rec(F_Q, {1}), "<bad printf format>"},
        {printf_rec(F_F, {fbits(1.5f)}), "1.50"},
        {printf_rec(F_C, {'o', 'k'}), "ok"},
        {printf_rec(F_C, {'o', 0}), "o"},   /* a zero character ends nothing */
        {printf_rec(F_M, {}), "<Mutipart Err>"},
        {printf_rec(nullptr, {}), "<NULL REFERENCE FORMAT STRING>"},
        {printf_rec(F_HH, {0x1FF, 3, 0xab}), "511 3 ab"},
        {printf_rec(F_P, {0x1000}), "0x1000"},
        {printf_rec(F_MANY, {1}), many},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.r), kPrefix + c.text + "\n") << c.text;
}

/* A width or a precision far beyond the output's room costs no more than
 * the room, and the text kept is the one plain snprintf keeps: each case's
 * conversion is compared with snprintf of a reference conversion
 * whose width or precision is large but still cheap. */
const char S_HELLO[] = "hello";
// A pointer variable is needed here, since the "%&...s" case passes the address of the pointer and
// not that of the text.
const char *const S_HELLO_REF = S_HELLO;
const char S_LONG[] = "a string longer than the room left for it";

TEST(ULogFmt, WidthsAndPrecisionsBeyondTheRoomKeepTheKeptText)
{
    using ref_fn = int (*)(char *, size_t);
    // Where a width and a precision are both huge, the reference keeps their difference, because
    // that decides the visible padding: 1000000010 less 999999999 is 11, and so is 100011 less
    // 100000.
    struct Case {
        const char *spec;
        std::vector<uint32_t> args;
        ref_fn ref;
    } cases[] = {
        {"%1111133332s", {ptr(S_HELLO)}, [](char *b, size_t n) { return snprintf(b, n, "%100000s", S_HELLO); }},
        {"%-1111133332s", {ptr(S_HELLO)}, [](char *b, size_t n) { return snprintf(b, n, "%-100000s", S_HELLO); }},
        {"%&1111133332s", {ptr(&S_HELLO_REF)}, [](char *b, size_t n) { return snprintf(b, n, "%100000s", S_HELLO); }},
        {"%1111133332.3s", {ptr(S_LONG)}, [](char *b, size_t n) { return snprintf(b, n, "%100000.3s", S_LONG); }},
        {"%45s", {ptr(S_LONG)}, [](char *b, size_t n) { return snprintf(b, n, "%45s", S_LONG); }},
        {"%99999999999999999999d", {(uint32_t)-5}, [](char *b, size_t n) { return snprintf(b, n, "%100000d", -5); }},
        {"%0999999999d", {(uint32_t)-5}, [](char *b, size_t n) { return snprintf(b, n, "%0100000d", -5); }},
        {"%-+999999999d", {5}, [](char *b, size_t n) { return snprintf(b, n, "%-+100000d", 5); }},
        {"%.999999999u", {123}, [](char *b, size_t n) { return snprintf(b, n, "%.100000u", 123u); }},
        {"%#.999999999x", {0xab}, [](char *b, size_t n) { return snprintf(b, n, "%#.100000x", 0xabu); }},
        {"%#999999999o", {8}, [](char *b, size_t n) { return snprintf(b, n, "%#100000o", 8u); }},
        {"%0999999999llx", {1, 2}, [](char *b, size_t n) { return snprintf(b, n, "%0100000llx", 0x200000001ull); }},
        {"%.999999999llX",
         {0xffffffff, 0xffffffff},
         [](char *b, size_t n) { return snprintf(b, n, "%.100000llX", ~0ull); }},
        {"%&.999999999d", {ptr(&V32)}, [](char *b, size_t n) { return snprintf(b, n, "%.100000d", (int)V32); }},
        {"%999999999c", {'z'}, [](char *b, size_t n) { return snprintf(b, n, "%100000c", 'z'); }},
        {"%-999999999c", {'z'}, [](char *b, size_t n) { return snprintf(b, n, "%-100000c", 'z'); }},
        {"%999999999p", {0x1000}, [](char *b, size_t n) { return snprintf(b, n, "%100000p", (void *)0x1000); }},
        {"%.999999999f", {fbits(1.5f)}, [](char *b, size_t n) { return snprintf(b, n, "%.100000f", 1.5); }},
        {"%.999999999f",
         {fbits(1.0e-45f)},
         [](char *b, size_t n) { return snprintf(b, n, "%.100000f", (double)1.0e-45f); }},
        {"%999999999.2f",
         {fbits(-3.4e38f)},
         [](char *b, size_t n) { return snprintf(b, n, "%100000.2f", (double)-3.4e38f); }},
        {"%-999999999f",
         {fbits(3.4e38f)},
         [](char *b, size_t n) { return snprintf(b, n, "%-100000f", (double)3.4e38f); }},
        {"%.999999999e", {fbits(0.1f)}, [](char *b, size_t n) { return snprintf(b, n, "%.100000e", (double)0.1f); }},
        {"%#.999999999G",
         {fbits(2.0f / 3.0f)},
         [](char *b, size_t n) { return snprintf(b, n, "%#.100000G", (double)(2.0f / 3.0f)); }},
        {"%1000000010.999999999u", {7}, [](char *b, size_t n) { return snprintf(b, n, "%100011.100000u", 7u); }},
        {"%1000000100.999999999d", {7}, [](char *b, size_t n) { return snprintf(b, n, "%100101.100000d", 7); }},
        {"%30.999999999g",
         {fbits(2.0f / 3.0f)},
         [](char *b, size_t n) { return snprintf(b, n, "%30.100000g", (double)(2.0f / 3.0f)); }},
        {"%1000000010.999999999g",
         {fbits(2.0f / 3.0f)},
         [](char *b, size_t n) { return snprintf(b, n, "%100010.100000g", (double)(2.0f / 3.0f)); }},
        {"%0999999999.999999999E",
         {fbits(-7.0f)},
         [](char *b, size_t n) { return snprintf(b, n, "%0100000.100000E", -7.0); }},
    };
    const uint32_t room = 40;
    char ref[room];
    for (const Case &c : cases) {
        std::vector<uint8_t> b = words({ptr(c.spec)});
        for (uint32_t a : c.args)
            put32(b, a);
        c.ref(ref, room);
        // The newline is added only if a byte remains for it. In a room of 40 a text of 38
        // characters still gets one; a text cut at 39 fills the room with its terminator and gets
        // none.
        std::string want = kPrefix + ref + (strlen(ref) + 1 < room ? "\n" : "");
        // The output size is the prefix plus the room, so the conversion has exactly the 40 bytes
        // that the reference had.
        EXPECT_EQ(fmt(rec(ULOG_REC_PRINTF, b), (uint32_t)kPrefix.size() + room), want) << c.spec;
    }
}

TEST(ULogFmt, DumpLayoutsByType)
{
    // A line of a byte dump holds 24 bytes, so 25 of them force a second, indented line with a
    // single byte. Word dumps break after 8 words in the same way.
    std::vector<uint8_t> b25;
    for (int i = 1; i <= 25; i++)
        b25.push_back((uint8_t)i);
    std::vector<uint8_t> b5(b25.begin(), b25.begin() + 5);
    const char afmt[] = "%x;";
    // An array format must be one plain number conversion. "%s" would use an element as an
    // address, and text after the conversion is refused for "%d extra"; both give "<--->", as do a
    // null format and an element size of 3.
    const char abad1[] = "%s";
    const char abad2[] = "%d extra";
    // The word after the format packs the element size in its upper half and the count in its
    // lower half: here three elements of one byte.
    std::vector<uint8_t> arr = words({ptr(afmt), 1u << 16 | 3});
    arr.insert(arr.end(), {1, 0xa, 0xff});
    // Two elements of two bytes, low byte first, so 0x34, 0x12 prints as 1234.
    std::vector<uint8_t> arr2 = words({ptr(afmt), 2u << 16 | 2});
    arr2.insert(arr2.end(), {0x34, 0x12, 0xff, 0xff});
    struct Case {
        std::vector<uint8_t> r;
        std::string text;
    } cases[] = {
        {rec(ULOG_REC_RAW, {0xAA, 0xBB}), "AA, BB, \n"},
        {rec(ULOG_REC_DUMP8, {0x01}), "01, \n"},
        {rec(ULOG_REC_DUMP16, {0x02, 0x01, 0xFF, 0xFF}), "0102, FFFF, \n"},
        {rec(ULOG_REC_DUMP32, words({1, 0xABCDEF01})), "       1, ABCDEF01, \n"},
        {rec(ULOG_REC_BYTES, b5), kPrefix + "01 02 03 04  05 \n"},
        {rec(ULOG_REC_BYTES, b25),
         kPrefix + "01 02 03 04  05 06 07 08  09 0A 0B 0C  0D 0E 0F 10  11 12 13 14  15 16 17 18 \n"
                   "            19 \n"},
        {rec(ULOG_REC_STRING, {'h', 'e', 'y', 0}), kPrefix + "hey\n"},
        {rec(ULOG_REC_WORDS, words({1, 2, 3, 4, 5, 6, 7, 8, 9})),
         kPrefix + "0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 0x00000006 0x00000007 0x00000008 \n"
                   "            0x00000009 \n"},
        {rec(ULOG_REC_VECTOR, words({1, 2})), "16: 0x00000001 0x00000002 \n"},
        {rec(ULOG_REC_ARRAY, arr), kPrefix + "1;a;ff;\n"},
        {rec(ULOG_REC_ARRAY, arr2), kPrefix + "1234;ffff;\n"},
        {rec(ULOG_REC_ARRAY, words({ptr(abad1), 1u << 16 | 1, 0})), kPrefix + "<--->\n"},
        {rec(ULOG_REC_ARRAY, words({ptr(abad2), 1u << 16 | 1, 0})), kPrefix + "<--->\n"},
        {rec(ULOG_REC_ARRAY, words({0, 1u << 16 | 1, 0})), kPrefix + "<--->\n"},
        {rec(ULOG_REC_ARRAY, words({ptr(afmt), 3u << 16 | 1, 0})), kPrefix + "<--->\n"},
        /* An array count above what the record holds stops at its end. */
        {rec(ULOG_REC_ARRAY, words({ptr(afmt), 4u << 16 | 200, 0x10})), kPrefix + "10;\n"},
        {rec(8, {1, 2, 3, 4}), kPrefix + "\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.r), c.text);
}

TEST(ULogFmt, RecordLengthsOutsideFiveTo1023AreNotFormatted)
{
    // The values lie on both sides of the accepted range. 0xFFFF also claims far more than the
    // 1100 bytes present, so the refusal has to come from the length alone, before the body is
    // read.
    for (uint32_t len : {0u, 4u, 1024u, 0xFFFFu}) {
        std::vector<uint8_t> r(1100, 0x41);
        r[0] = ULOG_REC_BYTES;
        r[1] = 0;
        r[2] = (uint8_t)len;
        r[3] = (uint8_t)(len >> 8);
        // The old text must be gone after a refusal, so a caller that ignores the result prints an
        // empty string.
        char out[64] = "junk";
        uint32_t used = 99;
        EXPECT_EQ(ulog_format_record(r.data(), out, sizeof out, &used), -1) << len;
        EXPECT_STREQ(out, "") << len;
    }
    // The header and the timestamp take 12 bytes, so this body makes the length exactly 1023, the
    // largest that is formatted.
    std::vector<uint8_t> b(1023 - 12, 0x41);
    std::string t = fmt(rec(ULOG_REC_BYTES, b), 4096);
    EXPECT_EQ(t.substr(0, kPrefix.size() + 3), kPrefix + "41 ");
}

TEST(ULogFmt, AFullOutputEndsWithTheEllipsis)
{
    std::vector<uint8_t> r = rec(ULOG_REC_WORDS, words({1, 2, 3, 4, 5, 6}));
    std::string t = fmt(r, 50);
    // The prefix and two words of 11 characters make 42; a third would reach 53 and exceed the 50
    // bytes. The ellipsis brings the text to 47, which leaves room for the terminator.
    EXPECT_EQ(t, kPrefix + "0x00000001 0x00000002 <...>");
    // The prefix alone is 20 characters and would need a 21st byte for the terminator, so it is
    // dropped whole and not cut.
    EXPECT_EQ(fmt(r, 20), "<...>");   /* no room for the timestamp */
    EXPECT_EQ(fmt(printf_rec(F_LLX, {1, 2}), 40), kPrefix + "<...>");
    // One byte holds just the terminator, so even the ellipsis is left out.
    EXPECT_EQ(fmt(r, 1), "");
}

TEST(ULogFmt, MultipartPartsNeedPermissionAndStopNesting)
{
    /* Not allowed: "<mpm>". */
    std::vector<uint8_t> r = printf_rec(F_M, {});
    char out[128];
    // The context is built by hand because the way through ulog_format_record gives another text
    // for the same record: there a part is looked for, none is found, and the result is "<Mutipart
    // Err>".
    ulog_fmt_out o = {out, sizeof out, 0, 0, 0};
    ulog_fmt_ctx c = {r.data(), (uint32_t)r.size(), nullptr, 0, &o, 0, nullptr};
    out[0] = 0;
    EXPECT_EQ(ulog_format(&c, 0), 0);
    EXPECT_EQ(std::string(out), kPrefix + "<mpm>\n");
    /* A chain of parts each asking for the next one: formatting ends at
     * the nesting limit with the error text. */
    const char fpart[] = "[%m]";
    // A read buffer starts with one word ahead of its first record, and ulog_read_format skips it.
    std::vector<uint8_t> stream = words({0});
    for (int i = 0; i < 20; i++) {
        auto p = printf_rec(fpart, {});
        stream.insert(stream.end(), p.begin(), p.end());
    }
    char big[512];
    uint32_t n = ulog_read_format(stream.data(), (uint32_t)stream.size(), big, sizeof big);
    // The returned length marks the end of the text, so the string is built from it and does not
    // depend on a terminator.
    std::string t(big, n);
    /* Nine records per line (the top one and eight parts); the last line
     * runs out of records. */
    const std::string full = kPrefix + "[[[[[[[[[<Mutipart Err>]]]]]]]]]\n";
    // The twenty records split into 9, 9 and 2. The parts used within a line are consumed with it,
    // so the next line starts at the record after them and not at the second one.
    EXPECT_EQ(t, full + full + kPrefix + "[[<Mutipart Err>]]\n");
    /* A marker record whose part is cut short. */
    std::vector<uint8_t> mk = rec(ULOG_REC_MULTIPART, {0x01, 0x00, 0x40, 0x00});
    EXPECT_EQ(fmt(mk), kPrefix + "<Mutipart Err>\n");
}

TEST(ULogFmt, ReadFormatWalksAReadBuffer)
{
    const char f1[] = "a=%d";
    std::vector<uint8_t> buf = words({0});
    // Two records in one buffer show that the walk moves on by the padded size and that the
    // outputs are joined in order.
    for (uint32_t v : {1u, 2u}) {
        auto p = printf_rec(f1, {v});
        buf.insert(buf.end(), p.begin(), p.end());
    }
    buf.push_back(0x01);   /* a torn header at the end is left alone */
    char out[256];
    uint32_t n = ulog_read_format(buf.data(), (uint32_t)buf.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, n), kPrefix + "a=1\n" + kPrefix + "a=2\n");
    // Three bytes do not even hold the leading word, so nothing is read and the result is 0.
    EXPECT_EQ(ulog_read_format(buf.data(), 3, out, sizeof out), 0u);
    /* A record claiming more than the buffer holds is not formatted. */
    std::vector<uint8_t> cut = words({0});
    auto p = printf_rec(f1, {3});
    // The low byte of the length becomes 64, although the record has 20 bytes and the whole buffer
    // 24. Formatting it would read past the end.
    p[2] = 0x40;
    cut.insert(cut.end(), p.begin(), p.end());
    EXPECT_EQ(ulog_read_format(cut.data(), (uint32_t)cut.size(), out, sizeof out), 0u);
}

}  // namespace
