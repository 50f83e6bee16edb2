/*
 * Quad-word arithmetic against native 64-bit arithmetic, at every byte
 * alignment, with the carries and borrows across the word boundary; the
 * stream copies and their bounds; the fatal stops of null pointers and a
 * zero divisor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/queue/io_copy.h"
#include "core/queue/qw.h"
#include "tests/core/queue_test_util.h"

namespace {

/* A quad word at a chosen byte offset inside a guarded buffer. */
struct slot {
    // The array is aligned to 8, so off alone decides the alignment of the quad word. With off = 3
    // it covers bytes 3 to 10, and bytes 0 to 2 and 11 to 15 are guards. An offset above 8 would
    // run past the end.
    alignas(8) uint8_t raw[16];
    unsigned off;
    explicit slot(unsigned o) : off(o) { memset(raw, 0xEE, sizeof raw); }
    // The result may be misaligned for uint32_t. It is meant for the qw calls; put and get go
    // through single bytes, so they depend neither on the code under test nor on the host's byte
    // order.
    uint32_t *p() { return reinterpret_cast<uint32_t *>(raw + off); }
    void put(uint64_t v)
    {
        // Lowest byte first: for 0x0102030405060708 raw[off] becomes 0x08 and raw[off + 7] becomes
        // 0x01.
        for (int i = 0; i < 8; i++)
            raw[off + i] = (uint8_t)(v >> (8 * i));
    }
    uint64_t get() const
    {
        uint64_t v = 0;
        // Starts at the highest byte, as each step shifts what is already gathered up by eight
        // bits; this undoes put.
        for (int i = 7; i >= 0; i--)
            v = v << 8 | raw[off + i];
        return v;
    }
    bool guards_intact() const
    {
        for (unsigned i = 0; i < sizeof raw; i++)
            if ((i < off || i >= off + 8) && raw[i] != 0xEE)
                return false;
        return true;
    }
};

// The parameter is the byte offset of a test's first operand. Further operands take (offset + k) %
// 8, so they sit at other alignments, and no offset exceeds 7.
class QwAlign : public ::testing::TestWithParam<unsigned> {};

TEST_P(QwAlign, SetStoresLittleEndianGoldenBytes)
{
    slot s(GetParam());
    // The arguments are high word then low word, while memory holds the low word first; the golden
    // bytes pin that order.
    qw_set(s.p(), 0x01020304u, 0x05060708u);
    const uint8_t golden[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(memcmp(s.raw + s.off, golden, 8), 0);
    EXPECT_TRUE(s.guards_intact());
    EXPECT_EQ(qw_hi(s.p()), 0x01020304u);
    EXPECT_EQ(qw_lo(s.p()), 0x05060708u);
}

TEST_P(QwAlign, EquCopiesBetweenAlignments)
{
    slot a(GetParam()), b((GetParam() + 1) % 8);
    a.put(0x8877665544332211ull);
    qw_equ(b.p(), a.p());
    EXPECT_EQ(b.get(), 0x8877665544332211ull);
    EXPECT_TRUE(b.guards_intact());
}

// Operands only. The expected sum, difference and order come from native uint64_t arithmetic,
// which wraps modulo 2^64.
struct BinCase {
    uint64_t a;
    uint64_t b;
};
const BinCase kBin[] = {
    {0, 0},
    {0x00000000FFFFFFFFull, 1},                    /* carry into the high word */
    {0x0000000100000000ull, 1},                    /* borrow from the high word */
    {0xFFFFFFFFFFFFFFFFull, 1},                    /* wraps at 2^64 */
    {0, 1},                                        /* borrow below zero */
    {0x80000000FFFFFFFFull, 0x80000000FFFFFFFFull},
    {0x123456789ABCDEF0ull, 0x0FEDCBA987654321ull},
    {0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull},
};

TEST_P(QwAlign, AddSubCmpMatchNativeArithmetic)
{
    for (const BinCase &c : kBin) {
        // The three offsets always differ: parameter 0 gives 0, 3 and 5, parameter 4 gives 4, 7
        // and 1.
        slot a(GetParam()), b((GetParam() + 3) % 8), r((GetParam() + 5) % 8);
        a.put(c.a);
        b.put(c.b);
        qw_add(r.p(), a.p(), b.p());
        EXPECT_EQ(r.get(), c.a + c.b) << std::hex << c.a << " + " << c.b;
        qw_sub(r.p(), a.p(), b.p());
        EXPECT_EQ(r.get(), c.a - c.b) << std::hex << c.a << " - " << c.b;
        // The comparison is unsigned and its result must be exactly 1, 0 or -1. For
        // 0xFFFFFFFFFFFFFFFF against 1 it is 1, where a signed comparison would give -1.
        int want = c.a > c.b ? 1 : (c.a < c.b ? -1 : 0);
        EXPECT_EQ(qw_cmp(a.p(), b.p()), want);
        EXPECT_EQ(qw_cmp(b.p(), a.p()), -want);
        EXPECT_TRUE(r.guards_intact());
    }
}

TEST_P(QwAlign, IncDecMulCarryAcrossWords)
{
    // Each pair goes through all three operations. For {0xFFFFFFFF, 1} the increment carries to
    // 0x100000000; for {0x100000000, 1} the decrement borrows down to 0xFFFFFFFF; for
    // {0x8000000000000000, 2} the product loses its top bit and becomes 0.
    const struct {
        uint64_t v;
        uint32_t n;
    } cases[] = {{0xFFFFFFFFull, 1},          {0x1FFFFFFFFull, 0xFFFFFFFFu}, {0xFFFFFFFFFFFFFFFFull, 2},
                 {0x100000000ull, 1},         {0, 1},                        {0x123456789ull, 0x10000u},
                 {0x8000000000000000ull, 2}, {0xDEADBEEFCAFEF00Dull, 0}};
    for (const auto &c : cases) {
        slot s(GetParam()), r((GetParam() + 2) % 8);
        s.put(c.v);
        qw_inc(s.p(), c.n);
        EXPECT_EQ(s.get(), c.v + c.n);
        // qw_inc and qw_dec change their operand in place, so the start value is stored again
        // before each operation.
        s.put(c.v);
        qw_dec(s.p(), c.n);
        EXPECT_EQ(s.get(), c.v - c.n);
        s.put(c.v);
        qw_mul(r.p(), s.p(), c.n);
        EXPECT_EQ(r.get(), c.v * c.n) << std::hex << c.v << " * " << c.n;
        EXPECT_TRUE(s.guards_intact());
        EXPECT_TRUE(r.guards_intact());
    }
}

// The quotient keeps all 64 bits, but qw_div returns just the low 16 bits of the remainder. A
// divisor above 0x10000 can therefore lose part of it, as two rows of the table show.
struct DivCase {
    uint64_t dividend;
    uint32_t divisor;
    uint64_t quotient;
    uint16_t rem;
};
const DivCase kDiv[] = {
    {0x100000005ull, 16, 0x10000000ull, 5},
    {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0x100000001ull, 0},
    {0xFFFFFFFFFFFFFFFFull, 10, 0x1999999999999999ull, 5},
    {0x0000000FFFFFFFFFull, 0x100000u, 0xFFFFull, 0xFFFF},      /* remainder 0xFFFFF cut to 16 bits */
    {0x12345ABCDEull, 0x100000u, 0x12345ull, 0xBCDE},           /* remainder 0xABCDE cut to 16 bits */
    {7, 9, 0, 7},
    {0, 3, 0, 0},
    {0x8000000000000000ull, 1, 0x8000000000000000ull, 0},
};

TEST_P(QwAlign, DivTable)
{
    for (const DivCase &c : kDiv) {
        slot d(GetParam()), q((GetParam() + 1) % 8);
        d.put(c.dividend);
        EXPECT_EQ(qw_div(q.p(), d.p(), c.divisor), c.rem) << std::hex << c.dividend << " / " << c.divisor;
        EXPECT_EQ(q.get(), c.quotient) << std::hex << c.dividend << " / " << c.divisor;
        // With a separate place for the quotient the dividend must stay as it was.
        EXPECT_EQ(d.get(), c.dividend);
        EXPECT_TRUE(q.guards_intact());
    }
    // The quotient may also replace the dividend. 0x100000005 / 16 is 0x10000000 with remainder 5,
    // and the high word goes from 1 to 0, so qw_div must not lose dividend bits it still needs
    // when it stores the result.
    slot inplace(GetParam());
    inplace.put(0x100000005ull);
    EXPECT_EQ(qw_div(inplace.p(), inplace.p(), 16), 5);
    EXPECT_EQ(inplace.get(), 0x10000000ull);
}

TEST_P(QwAlign, DivByPowerOfTwo)
{
    const uint64_t v = 0xFEDCBA9876543210ull;
    // The remainder is the low n bits of v, cut to 16: n = 12 leaves 0x210, and from n = 16 on it
    // stays 0x3210. The quotient for 64 is written out because a native shift by the full width is
    // undefined.
    const struct {
        unsigned short n;
        uint64_t quotient;
        uint16_t rem;
    } cases[] = {{0, v, 0},
                 {4, v >> 4, 0x0},
                 {12, v >> 12, 0x210},
                 {20, v >> 20, 0x3210},        /* 0x43210 cut to 16 bits */
                 {32, v >> 32, 0x3210},
                 {40, v >> 40, 0x3210},
                 {63, 1, 0x3210},
                 {64, 0, 0x3210}};
    for (const auto &c : cases) {
        slot d(GetParam()), q((GetParam() + 6) % 8);
        d.put(v);
        EXPECT_EQ(qw_div_by_power_of_2(q.p(), d.p(), c.n), c.rem) << c.n;
        EXPECT_EQ(q.get(), c.quotient) << c.n;
    }
}

TEST_P(QwAlign, ShiftIsLogicalBothWays)
{
    const uint64_t v = 0x8000000000000001ull;
    // A positive n shifts left, a negative one right. v has both end bits set, so each shift loses
    // one and moves the other: 4 gives 0x10, -4 gives 0x0800000000000000. Counts of 64 and more in
    // either direction must give 0, which a bare native shift does not promise.
    const struct {
        int32_t n;
        uint64_t want;
    } cases[] = {{0, v},           {-4, 0x0800000000000000ull}, {4, 0x10ull},   {-1, 0x4000000000000000ull},
                 {31, 0x80000000ull}, {32, 0x100000000ull},     {-32, 0x80000000ull}, {-63, 1},
                 {63, 0x8000000000000000ull}, {64, 0},          {-64, 0},       {1000, 0}};
    for (const auto &c : cases) {
        slot s(GetParam());
        s.put(v);
        qw_shift(s.p(), c.n);
        EXPECT_EQ(s.get(), c.want) << c.n;
        EXPECT_TRUE(s.guards_intact());
    }
    /* -4 halves four times without sign extension. */
    slot h(GetParam());
    h.put(0xF000000000000000ull);
    qw_shift(h.p(), -4);
    EXPECT_EQ(h.get(), 0x0F00000000000000ull);
}

// Offset 0 is fully aligned, 4 is aligned for a word but not for a quad word, and 1 to 3 are
// aligned for neither.
INSTANTIATE_TEST_SUITE_P(Offsets, QwAlign, ::testing::Values(0u, 1u, 2u, 3u, 4u));

TEST(Qw, CmpOfHighAgainstOne)
{
    qword a, b;
    qw_set(a, 0xFFFFFFFFu, 0);
    // a is 0xFFFFFFFF00000000 and b is 1. The low words alone would order them the other way
    // round, so the high words must decide first.
    qw_set(b, 0, 1);
    EXPECT_EQ(qw_cmp(a, b), 1);
    EXPECT_EQ(qw_cmp(b, a), -1);
    EXPECT_EQ(qw_cmp(a, a), 0);
}

/* ---- stream copies ---------------------------------------------------------------------- */

TEST(IoCopy, ReadsFillExactlyNElements)
{
    // Volatile variables play the ports. Reading one does not change it, so a read of n elements
    // must leave n copies of the same value in the buffer.
    volatile uint32_t port32 = 0xA1B2C3D4u;
    volatile uint16_t port16 = 0xBEEF;
    volatile uint8_t port8 = 0x5A;
    for (uint32_t n : {0u, 1u, 3u}) {
        // One guard byte in front and room for four words. The largest read, three words from byte
        // 1, ends at byte 12, so bytes 13 to 16 must keep 0xEE.
        std::vector<uint8_t> buf(4 * 4 + 1, 0xEE);
        io_read_words(&port32, buf.data() + 1, n); /* unaligned buffer */
        for (uint32_t i = 0; i < n; i++) {
            uint32_t w;
            memcpy(&w, buf.data() + 1 + 4 * i, 4);
            EXPECT_EQ(w, 0xA1B2C3D4u);
        }
        for (size_t i = 1 + 4 * n; i < buf.size(); i++)
            EXPECT_EQ(buf[i], 0xEE) << "word read past n=" << n;
        EXPECT_EQ(buf[0], 0xEE);

        std::fill(buf.begin(), buf.end(), 0xEE);
        // Here n counts halfwords, so 2 * n bytes change, each pair with the low byte first: 0xEF,
        // then 0xBE.
        io_read_halfwords(&port16, buf.data(), n);
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(buf[2 * i] | buf[2 * i + 1] << 8, 0xBEEF);
        for (size_t i = 2 * n; i < buf.size(); i++)
            EXPECT_EQ(buf[i], 0xEE) << "halfword read past n=" << n;

        std::fill(buf.begin(), buf.end(), 0xEE);
        io_read_bytes(&port8, buf.data(), n);
        for (size_t i = 0; i < buf.size(); i++)
            EXPECT_EQ(buf[i], i < n ? 0x5A : 0xEE);
    }
}

TEST(IoCopy, WritesLeaveTheLastElementAndNothingForZero)
{
    const uint8_t src[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    volatile uint32_t port32 = 0;
    volatile uint16_t port16 = 0;
    volatile uint8_t port8 = 0;
    // The port keeps just the last value written. From src + 1 the words are 0x55443322 and
    // 0x99887766, and the three halfwords below end with 0x7766; both runs start at an odd offset
    // of src.
    io_write_words(&port32, src + 1, 2);
    EXPECT_EQ(port32, 0x99887766u);
    io_write_halfwords(&port16, src + 1, 3);
    EXPECT_EQ(port16, 0x7766);
    io_write_bytes(&port8, src, 4);
    EXPECT_EQ(port8, 0x44);
    // A count of zero must not touch the port, so all three keep their earlier values.
    io_write_words(&port32, src, 0);
    io_write_halfwords(&port16, src, 0);
    io_write_bytes(&port8, src, 0);
    EXPECT_EQ(port32, 0x99887766u);
    EXPECT_EQ(port16, 0x7766);
    EXPECT_EQ(port8, 0x44);
}

TEST(IoCopy, HalfwordsToBytesTakeHighThenLow)
{
    volatile uint16_t port = 0xABCD;
    // n counts bytes, two from each halfword. For n = 5 the buffer gets AB CD AB CD AB: the last
    // halfword gives its high byte alone and nothing is stored past n.
    for (uint32_t n : {0u, 1u, 4u, 5u}) {
        uint8_t buf[8];
        memset(buf, 0xEE, sizeof buf);
        io_read_halfwords_to_bytes(&port, buf, n);
        for (uint32_t i = 0; i < sizeof buf; i++)
            EXPECT_EQ(buf[i], i >= n ? 0xEE : (i % 2 == 0 ? 0xAB : 0xCD)) << "n=" << n << " i=" << i;
    }
}

TEST(IoCopy, BytesToHalfwordsPairLowFirstAndOddLastAlone)
{
    const uint8_t src[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // The start value shows that n = 0 writes nothing. The pairing is the reverse of the read
    // above: 0x01, 0x02 go out as 0x0201, and an odd last byte goes out with a zero high byte,
    // 0x0005.
    volatile uint16_t port = 0xFFFF;
    io_write_bytes_to_halfwords(&port, src, 0);
    EXPECT_EQ(port, 0xFFFF);
    io_write_bytes_to_halfwords(&port, src, 2);
    EXPECT_EQ(port, 0x0201);
    io_write_bytes_to_halfwords(&port, src, 4);
    EXPECT_EQ(port, 0x0403);
    io_write_bytes_to_halfwords(&port, src, 5);
    EXPECT_EQ(port, 0x0005);
}

TEST(IoCopy, DivRemTable)
{
    const struct {
        uint32_t a, b, q;
        uint16_t r;
    } cases[] = {{100, 7, 14, 2},
                 {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0},
                 {0x12345678u, 0x100000u, 0x123, 0x5678}, /* 0x45678 cut to 16 bits */
                 {5, 10, 0, 5},
                 {19200000u, 32768u, 585, 30720}};
    for (const auto &c : cases) {
        // No row expects 0xEEEE, so a remainder that was not written shows up.
        uint16_t r = 0xEEEE;
        EXPECT_EQ(util_div_rem(c.a, c.b, &r), c.q) << c.a << "/" << c.b;
        EXPECT_EQ(r, c.r) << c.a << "/" << c.b;
    }
}

TEST(IoCopy, Copy8MovesExactlyEightBytes)
{
    // src has one extra byte on each side of the eight copied, 0x31 to 0x38, so a copy that is off
    // by one or too long shows in the bytes around them. Both pointers are odd offsets into their
    // arrays.
    uint8_t src[10], dst[11];
    for (int i = 0; i < 10; i++)
        src[i] = (uint8_t)(0x30 + i);
    memset(dst, 0xEE, sizeof dst);
    util_copy8(dst + 1, src + 1);
    EXPECT_EQ(dst[0], 0xEE);
    EXPECT_EQ(memcmp(dst + 1, src + 1, 8), 0);
    EXPECT_EQ(dst[9], 0xEE);
    EXPECT_EQ(dst[10], 0xEE);
}

/* ---- fatal stops ------------------------------------------------------------------------ */

struct QwFatalCase {
    // The label ends up in the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *label;
    // A plain function pointer: the lambdas in the table can capture nothing.
    void (*body)();
    const char *msg;
    const char *file;
};
class QwFatal : public ::testing::TestWithParam<QwFatalCase> {};

TEST_P(QwFatal, StopsWithTheDescriptor)
{
    // If the body returns, the child exits with 0 and the exit check inside stop_in_child fails.
    queue_test::fatal_stop s = queue_test::stop_in_child(GetParam().body);
    queue_test::expect_stop(s, GetParam().msg, GetParam().file);
}

// At namespace scope so that the lambdas below can use it without a capture.
qword g_qw;

// The expected message spells out the asserted expression, cast included, and the file name has no
// extension. Rewording an assertion in the qw or io_copy code changes these strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, QwFatal,
    ::testing::Values(QwFatalCase{"set_null", [] { qw_set(nullptr, 1, 2); }, "Assertion (uint32*)qw != NULL failed", "qw"},
                      QwFatalCase{"div_null_dividend", [] { qw_div(g_qw, nullptr, 3); },
                                  "Assertion (uint32*)dividend != NULL failed", "qw"},
                      QwFatalCase{"div_by_zero", [] { qw_div(g_qw, g_qw, 0); }, "Assertion divisor != 0 failed", "qw"},
                      QwFatalCase{"div_rem_by_zero",
                                  [] {
                                      uint16_t r;
                                      util_div_rem(1, 0, &r);
                                  },
                                  "Assertion divisor != 0 failed", "io_copy"}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace
