// The host's decoder of the always-on core's log records against files
// and records from outside: formats with their arguments, texts by
// address in either section, and files or records that are cut short or
// point outside themselves.
#include <gtest/gtest.h>

#include "host/aon_log.h"
#include "tests/support/aon_elf.h"

using host::aon_log_decoder;

namespace {

// Formats at 0, 6 and 13 of the log strings' section; names at 0x404000.
const std::string k_diag =
    std::string("x=%d\0", 5) + std::string("\0", 1) + std::string("%s|%5x|\0", 8) + "%llx %c %% %08X %-3u| %q";
// SNOC is at 0x404000 and the second text at 0x404005, five bytes on. The length 5 is spelled out
// because a plain literal would end before its zero byte; the second text ends the section without
// one.
const std::string k_rodata = std::string("SNOC\0", 5) + "unterminated";

aon_log_decoder decoder()
{
    std::string why;
    // The zero byte added here terminates the last format, which k_diag leaves open.
    auto d = aon_log_decoder::parse(aon_test::aon_elf(k_diag + std::string(1, '\0'), 0x404000, k_rodata), &why);
    EXPECT_TRUE(d.has_value()) << why;
    return *d;
}

}  // namespace

TEST(AonLogDecoder, FormatsRecordsAsTheCoreWould)
{
    auto d = decoder();
    EXPECT_TRUE(d.diag_unloaded());
    struct row {
        uint32_t fmt;
        std::vector<uint32_t> args;
        const char *want;
    };
    // The third format starts at 14, after five bytes, one of padding and eight more. Its %llx
    // takes two words, low one first, so 0x89abcdef and 0x1234 print as 123489abcdef; a single
    // word is not enough and reads as missing. %q is not converted and stays as it is. 0x10 lies
    // within the formats' offsets, yet %s refuses it as an address.
    const row rows[] = {
        {0, {static_cast<uint32_t>(-5)}, "x=-5"},
        {0, {}, "x=(missing)"},
        {6, {0x404000, 0xab}, "SNOC|   ab|"},
        {6, {0x404005, 1}, "(bad address 0x404005)|    1|"},
        {6, {0x10, 1}, "(bad address 0x10)|    1|"},
        {14, {0x89abcdefu, 0x1234, 'A', 0xbeef, 7}, "123489abcdef A % 0000BEEF 7  | %q"},
        {14, {1}, "(missing) (missing) % (missing) (missing)| %q"},
    };
    for (const row &r : rows) {
        auto out = d.format(r.fmt, r.args);
        ASSERT_TRUE(out.has_value()) << r.want;
        EXPECT_EQ(*out, r.want);
    }
    EXPECT_FALSE(d.format(0x5000, {}).has_value()) << "no text there";
    EXPECT_EQ(d.text(0x404000), "SNOC");
    EXPECT_FALSE(d.text(0x404005).has_value()) << "a text without terminator";
}

TEST(AonLogDecoder, FilesCutShortOrPointingOutsideAreRefused)
{
    auto good = aon_test::aon_elf(k_diag, 0x404000, k_rodata);
    std::string why;
    ASSERT_TRUE(aon_log_decoder::parse(good, &why).has_value()) << why;
    // 4 leaves just the magic, 51 is one byte less than an ELF32 header, and 40 is the size of one
    // section header.
    for (size_t n : {size_t{0}, size_t{4}, size_t{51}, good.size() - 1, good.size() - 40})
        EXPECT_FALSE(
            aon_log_decoder::parse(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), &why)
                .has_value())
            << n;
    auto bad = good;
    bad[4] = 2;  // 64-bit
    EXPECT_FALSE(aon_log_decoder::parse(bad, &why).has_value());
    bad = good;
    // The log strings' section's size reaches past the file.
    size_t shoff = bad[32] | bad[33] << 8 | bad[34] << 16;
    // Section headers are 40 bytes with the size at offset 20, so this is entry 1. The two bytes
    // make its size at least 65535.
    bad[shoff + 40 + 20] = 0xFF;
    bad[shoff + 40 + 21] = 0xFF;
    EXPECT_FALSE(aon_log_decoder::parse(bad, &why).has_value());
}

TEST(AonLogDecoder, RecordFilesDecodeUpToTheirFirstBadSpot)
{
    const std::vector<host::aon_record> good = {{1500000, 0, {7}}, {2000001, 6, {0x404000, 0xab}}};
    auto bytes = host::aon_encode_records(good);
    // Golden bytes of the first record: time low and high, format, count, argument.
    const std::vector<uint8_t> head = {0x60, 0xE3, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), head);
    auto d = decoder();
    long stopped = 0;
    std::string why;
    auto back = host::aon_parse_records(bytes.data(), bytes.size(), &stopped, &why);
    // -1 stands for a file read to its end; otherwise the value is a word index.
    EXPECT_EQ(stopped, -1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(d.line(back[0]), "1.500000 x=7");
    EXPECT_EQ(d.line(back[1]), "2.000001 SNOC|   ab|");
    EXPECT_EQ(d.line({0, 0x5000, {}}), "0.000000 (no format at 0x5000)");

    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        size_t records;
        long stopped;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)); };
    auto many = bytes;
    // The second record starts at byte 20 and its count is the fourth word: byte 32, or word 8,
    // where the parser stops. The cut files stop at word 5, that record's first.
    many[20 + 12] = 9;  // the second record's count
    const row rows[] = {
        {"second record without its arguments", cut(20 + 16), 1, 5},
        {"second record's head cut", cut(20 + 8), 1, 5},
        {"a partial word", cut(21), 1, 5},
        {"more than eight arguments", many, 1, 8},
        {"empty", {}, 0, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // stopped still holds the previous row's 8 when the empty file comes, so its -1 has to be
        // written by this call.
        auto got = host::aon_parse_records(r.bytes.data(), r.bytes.size(), &stopped, &why);
        EXPECT_EQ(got.size(), r.records);
        EXPECT_EQ(stopped, r.stopped) << why;
    }
}
