// The PHY device library operations the attached chip builds its own way,
// each reached through its chip API code: register fields by selector, id
// and index, the parameter words with their shifts, the threshold and
// feature words, the receive-deaf save and restore, and records whose
// buffer pointers are null.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ext_radio/regbase/wlsx_base.h"
#include "tests/support/ext_phy_rig.h"

namespace ext_phy_lib {

using ext_phy_rig::ctx;
using ext_phy_rig::k_phy;

// Shared entry point for the tests below, which seed registers with phy_poke, fill a raw byte
// record, make the call and then check registers, the out record or the access log. The records
// are plain byte arrays, so the numeric offsets in each test are the record layout itself and must
// move together with it.
struct PhyLib : ext_phy_rig::fixture {
    // The default null out serves the codes that only write registers; a test that expects a
    // response must pass its own buffer.
    static uint32_t run(uint32_t code, ctx &c, uint8_t *args, uint8_t *out = nullptr)
    {
        return phyDevChipApi_lumox(c.p(), args, out, code);
    }
    // The field is moved down to bit 0 and then masked: shift 16 and width 11 give a mask of 0x7FF
    // over bits 16-26. The width must stay below 32, because shifting 1u by 32 is undefined.
    static uint32_t bits(uint32_t ofs, uint32_t shift, uint32_t width)
    {
        return (hw_ext::phy_peek(ofs) >> shift) & ((1u << width) - 1u);
    }
};

TEST_F(PhyLib, RegisterWritesOfTheSimpleOperations)
{
    struct reg {
        // A before value of all ones exposes the bits an operation clears, and a before value of 0
        // exposes those it sets.
        uint32_t ofs, before, after;
    };
    struct row {
        const char *name;
        uint32_t code;
        // Bytes that are not listed are zero, and an offset must stay below 256, the size of the
        // array built for each row.
        std::vector<std::pair<uint32_t, uint8_t>> args; /* byte offset, value */
        std::vector<reg> regs;
    };
    // Multi-byte arguments are little-endian and cut to their field. In the gain row bytes 44-46
    // read 0xF12345, of which 20 bits land at bit 8, so the top 0xF is dropped. In the enabled
    // threshold row 0x1FFF << 9 is 0x3FFE00, and the mask leaves 0x3FFC00, so bit 0 of the
    // argument has no effect. Disabling writes fixed values instead: 0xE00 at bit 10 of the first
    // word and 0x400 in the low 13 bits of the second.
    const row rows[] = {
        {"chain words 14D8", 28, {}, {{0x2E14D8, 0xFFFFFFFF, 0xFDF00000}, {0x2E94D8, 0, 0x300000}}},
        {"gain override fields",
         65,
         {{40, 1}, {44, 0x45}, {45, 0x23}, {46, 0xF1}, {48, 0x9A}},
         {{0x200120, 0, 0x20}, {0x200128, 0, 0x12345u << 8}, {0x200124, 0xFFFFFFFF, 0xFF9AFFFF}}},
        {"control halfword, kind 2", 92, {{4, 0x34}, {5, 0x12}, {8, 2}}, {{0x10C4, 0xFFFFFFFF, 0x03FF1234}}},
        {"control halfword, kind 1", 92, {{8, 1}}, {{0x10E0, 0x1, 0x3}}},
        {"control halfword, other kind", 92, {{8, 3}}, {{0x10C4, 0x5, 0x5}, {0x10E0, 0x1, 0x1}}},
        {"word triplet",
         104,
         {{4, 1}, {8, 2}, {12, 3}, {17, 4}, {18, 5}, {19, 6}},
         {{0x200158, 0, 1}, {0x200160, 0, 2}, {0x200168, 0, 3}, {0x20015C, 0, 4}, {0x200164, 0, 5}, {0x20016C, 0, 6}}},
        {"controls by kind 0",
         89,
         {{8, 0}, {19, 0xAB}, {20, 0xFF}, {12, 1}},
         {{0x10D8, 0xFFFF0000, 0xFFFF3FAB}, {0x10C0, 0xFFFFFFFF, 0x01010101}}},
        {"controls by kind 1", 89, {{8, 1}, {12, 3}}, {{0x1134, 0xFFFFFFFE, 0xFFFF0001}}},
        {"threshold pair enabled",
         161,
         {{4, 1}, {12, 0xFF}, {13, 0x1F}, {14, 0xFF}, {15, 0xFF}},
         {{0x200CB0, 0, (0x1FFFu << 9) & 0x3FFC00u}, {0x200CB4, 0xFFFFFFFF, 0xFFFFFFFF}}},
        {"threshold pair disabled", 161, {{4, 0}}, {{0x200CB0, 0, 0xE00u << 10}, {0x200CB4, 0xFFFFFFFF, 0xFFFFE400}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (const reg &g : r.regs)
            hw_ext::phy_poke(g.ofs, g.before);
        uint8_t args[256] = {};
        for (const auto &a : r.args)
            args[a.first] = a.second;
        ctx c;
        // The result is 1 even for kind 3 of code 92, which changes neither register, so only the
        // register checks tell the rows apart.
        EXPECT_EQ(run(r.code, c, args), 1u);
        for (const reg &g : r.regs)
            EXPECT_EQ(hw_ext::phy_peek(g.ofs), g.after) << std::hex << g.ofs;
    }
}

// With the context byte at 0 the third word takes just the halfword at 24 and the fourth becomes
// 0; with 1 both take full words, from 24 and 28.
TEST_F(PhyLib, ChainConfigurationBytesDependOnContextByte42)
{
    for (uint8_t ext : {0, 1}) {
        SCOPED_TRACE(ext);
        uint8_t args[32] = {};
        args[15] = 0x77;
        // Every byte differs, so a word taken from a wrong offset cannot match. Bytes 16-19 become
        // 0x20 to 0x23 and read as 0x23222120.
        for (uint32_t i = 16; i < 32; i++)
            args[i] = (uint8_t)(0x10 + i);
        ctx c;
        c.p()->chainCfgExt = ext;
        for (uint32_t ch = 0; ch < 2; ch++) {
            // The second chain repeats the same registers 0x10000 higher, at 0x2B7D40.
            const uint32_t b = 0x2A7D40 + 0x10000 * ch;
            // Starting from all ones shows that the zeros expected for context byte 0 are really
            // written, and that the word at +0x10 changes in its low byte only.
            hw_ext::phy_poke(b, 0xFFFFFFFF);
            hw_ext::phy_poke(b + 4, 0xFFFFFFFF);
            hw_ext::phy_poke(b + 8, 0xFFFFFFFF);
            hw_ext::phy_poke(b + 0x10, 0xFFFFFFFF);
        }
        EXPECT_EQ(run(168, c, args), 1u);
        for (uint32_t ch = 0; ch < 2; ch++) {
            const uint32_t b = 0x2A7D40 + 0x10000 * ch;
            EXPECT_EQ(hw_ext::phy_peek(b + 0x10), 0xFFFFFF77u);
            EXPECT_EQ(hw_ext::phy_peek(b), lxRd32(args + 16));
            // For context byte 0 the expected word is 0x00002928, for 1 it is 0x2B2A2928.
            EXPECT_EQ(hw_ext::phy_peek(b + 4), ext ? lxRd32(args + 24) : lxRd16(args + 24));
            EXPECT_EQ(hw_ext::phy_peek(b + 8), ext ? lxRd32(args + 28) : 0u);
        }
    }
}

// The enables are not counted: one disable ends the deaf state however many enables came before
// it. The steps share one context and depend on their order.
TEST_F(PhyLib, TwoDeafEnablesThenOneDisableRestoreWhatTheFirstSaved)
{
    ctx c;
    /* The second block in the chip's own storage, beyond the PHY area. */
    const uint32_t ext = 0xF00000;
    // The per-chain bit is switched in two register blocks, so the context needs the base of the
    // second one before the first call.
    lxWr32(c.p()->phyBaseExt, k_phy + ext);
    // Four different patterns show which saved word goes back where. The disable puts 0x11111111,
    // the content of 0x200100, into 0x10D0, and not the 0x44444444 seeded there.
    hw_ext::phy_poke(0x200100, 0x11111111);
    hw_ext::phy_poke(0x200340, 0x22222222);
    hw_ext::phy_poke(0x290098, 0x33333333);
    hw_ext::phy_poke(0x10D0, 0x44444444);
    // Two chains in each of two blocks make four registers. Bit 8 is the one that matters: an
    // enable clears it and a disable sets it.
    for (uint32_t r : {0x2A9670u, 0x2B9670u, ext + 0x2A9670u, ext + 0x2B9670u})
        hw_ext::phy_poke(r, 0xFFFFFFFF);
    uint8_t on = 1, off = 0;
    EXPECT_EQ(run(125, c, &on), 1u);
    EXPECT_EQ(hw_ext::phy_peek(0x10D0), 0x7F7F7F7Fu);
    EXPECT_EQ(bits(0x50030, 0, 4), 8u);
    // One register carries two 11-bit fields, at bits 0 and 16, and both get the same deaf value.
    EXPECT_EQ(bits(0x290098, 16, 11), 0x7FEu);
    EXPECT_EQ(bits(0x290098, 0, 11), 0x7FEu);
    EXPECT_EQ(bits(0x200340, 0, 8), 156u);
    for (uint32_t r : {0x2A9670u, 0x2B9670u, ext + 0x2A9670u, ext + 0x2B9670u})
        EXPECT_EQ(hw_ext::phy_peek(r) & 0x100u, 0u) << std::hex << r;
    /* A second enable saves nothing: the registers hold the deaf values. */
    hw_ext::phy_poke(0x200100, 0x55555555);
    // If this call saved again, the disable after it would put 0x55555555 into 0x10D0.
    EXPECT_EQ(run(125, c, &on), 1u);
    EXPECT_EQ(run(125, c, &off), 1u);
    EXPECT_EQ(hw_ext::phy_peek(0x10D0), 0x11111111u);
    EXPECT_EQ(hw_ext::phy_peek(0x200340), 0x22222222u);
    EXPECT_EQ(hw_ext::phy_peek(0x290098), 0x33333333u);
    for (uint32_t r : {0x2A9670u, 0x2B9670u, ext + 0x2A9670u, ext + 0x2B9670u})
        EXPECT_EQ(hw_ext::phy_peek(r) & 0x100u, 0x100u) << std::hex << r;
    /* A disable without a save restores nothing. */
    hw_ext::phy_poke(0x10D0, 0x66666666);
    // The previous disable used up the saved words, so this one must leave 0x66666666 in place.
    EXPECT_EQ(run(125, c, &off), 1u);
    EXPECT_EQ(hw_ext::phy_peek(0x10D0), 0x66666666u);
}

// Whether anything is written depends on the enable byte, the width and the mask together; a
// refused combination must not touch the PHY at all.
TEST_F(PhyLib, ThresholdsOf320MhzByWidthAndMask)
{
    struct row {
        uint8_t bwCode, enable;
        uint32_t mask;
        bool writes;
        uint32_t f10, f0;
    };
    /* Width code 3 is 160 MHz, 8 is 320 MHz. */
    ASSERT_EQ(phyBwCodeToWidthIdx_lumox(3), 3u);
    ASSERT_EQ(phyBwCodeToWidthIdx_lumox(8), 4u);
    // At 160 MHz only mask bit 8 has an effect, while at 320 MHz bit 0 and bit 8 each select their
    // own pair of values. Mask 0, or an enable byte of 0 even with both bits set, writes nothing.
    const row rows[] = {
        {3, 1, 0x0001, false, 0, 0},
        {3, 1, 0x0100, true, 0, 1024},
        {8, 1, 0x0001, true, 0xE00, 512},
        {8, 1, 0x0100, true, 0xF00, 1024},
        {8, 1, 0x0000, false, 0, 0},
        {8, 0, 0x0101, false, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.bwCode << " mask 0x" << std::hex << r.mask);
        hw_ext::phy_poke(0x200CB0, 0xFFFFFFFF);
        hw_ext::phy_poke(0x200CB4, 0xFFFFFFFF);
        ctx c;
        c.p()->bwCode = r.bwCode;
        uint8_t args[8] = {};
        lxWr32(args, r.mask);
        args[4] = r.enable;
        // The refused rows are judged by the log, because a register compare alone would miss a
        // write that puts back the same value.
        hw_ext::log_clear();
        EXPECT_EQ(run(162, c, args), 1u);
        if (!r.writes) {
            EXPECT_TRUE(ext_phy_rig::phy_writes().empty());
            continue;
        }
        EXPECT_EQ(bits(0x200CB0, 10, 12), r.f10);
        // The ten bits below the threshold field keep their seeded ones, so the word must be
        // updated by read-modify-write.
        EXPECT_EQ(bits(0x200CB0, 0, 10), 0x3FFu);
        EXPECT_EQ(bits(0x200CB4, 0, 13), r.f0);
    }
}

// One record serves both uses: byte 14 chooses between asking whether a feature is supported and
// switching it, and byte 13 names the feature.
TEST_F(PhyLib, FeatureControlQueriesAndSetsKnownFeaturesOnly)
{
    struct row {
        uint8_t feature, query, b4, b12;
        uint32_t supported, enabled_before;
        bool writes;
        uint32_t enabled_after, out;
    };
    // The feature number is not always its register bit: 64 is tested and switched through 0x20.
    // Unknown features such as 0, 3 and 5 answer 0 and write nothing. Setting feature 1 adds its
    // bit only when 0x420 reports it, so 0x10 becomes 0x11 or stays 0x10, whereas 2 and 4 are set
    // without that support bit. For 64 byte 12 decides: 1 turns 0x10 into 0x30 and 0 turns it
    // back.
    const row rows[] = {
        {3, 0, 1, 1, 0xFF, 0, false, 0, 0},
        {0, 0, 1, 1, 0xFF, 0, false, 0, 0},
        {64, 1, 0, 0, 0x20, 0, false, 0, 1},
        {64, 1, 0, 0, 0x1F, 0, false, 0, 0},
        {2, 1, 0, 0, 0x02, 0, false, 0, 1},
        {5, 1, 0, 0, 0xFF, 0, false, 0, 0},
        {1, 0, 1, 0, 0x01, 0x10, true, 0x11, 1},
        {1, 0, 1, 0, 0x00, 0x10, true, 0x10, 1},
        {2, 0, 0, 0, 0, 0x10, true, 0x12, 1},
        {4, 0, 0, 0, 0, 0x10, true, 0x14, 1},
        {64, 0, 0, 1, 0, 0x10, true, 0x30, 1},
        {64, 0, 0, 0, 0, 0x30, true, 0x10, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "feature " << (int)r.feature << " query " << (int)r.query);
        hw_ext::phy_poke(0x420, r.supported);
        hw_ext::phy_poke(0x10DC, r.enabled_before);
        uint8_t args[16] = {};
        args[4] = r.b4;
        args[12] = r.b12;
        args[13] = r.feature;
        args[14] = r.query;
        uint8_t out[4];
        // The filler separates an answer of 0 from an out record that was never written.
        memset(out, 0xEE, sizeof out);
        ctx c;
        hw_ext::log_clear();
        EXPECT_EQ(run(93, c, args, out), 1u);
        EXPECT_EQ(lxRd32(out), r.out);
        // The log is needed here because one row writes 0x10 over 0x10, which the register value
        // cannot show.
        EXPECT_EQ(ext_phy_rig::first_write(ext_phy_rig::phy_log(), 0x10DC) >= 0, r.writes);
        if (r.writes)
            EXPECT_EQ(hw_ext::phy_peek(0x10DC), r.enabled_after);
    }
}

// An update replaces the masked bits of one of nine 32-bit words in the library's own record. The
// halfword at byte 34 is stamped with 272 whether or not the update is accepted.
TEST_F(PhyLib, ParameterWordsTakeTheirShiftedValue)
{
    struct row {
        const char *name;
        uint32_t type;
        uint16_t idx;
        uint8_t b4;
        uint32_t mask;
        int8_t shift;
        int32_t value;
        bool changes;
        uint32_t shifted; /* the value after its shift */
    };
    // Shifts of 32 and more are undefined on a 32-bit value in C++, so these rows fix their
    // results: a left shift gives 0, and a right shift gives 0 for a positive value and all ones
    // for a negative one. Right shifts keep the sign, so -0x100 moved by 4 is 0xFFFFFFF0.
    const row rows[] = {
        {"type 5 only stamps", 5, 0, 0, 0xFFFFFFFF, 0, 7, false, 0},
        {"left shift", 6, 2, 0, 0x0000FF00, 8, 0xAB, true, 0xAB00},
        {"right shift", 6, 2, 0, 0xFFFFFFFF, -4, 0x1230, true, 0x123},
        {"negative right shift", 6, 3, 0, 0xFFFFFFFF, -4, -0x100, true, 0xFFFFFFF0},
        {"left shift of 32", 6, 4, 0, 0xFFFFFFFF, 32, 5, true, 0},
        {"left shift of 63", 6, 4, 0, 0xFFFFFFFF, 63, 5, true, 0},
        {"right shift of 32, negative", 6, 5, 0, 0xFFFFFFFF, -32, -1, true, 0xFFFFFFFF},
        {"right shift of 40, positive", 6, 5, 0, 0xFFFFFFFF, -40, 0x7FFFFFFF, true, 0},
        {"the mask keeps the rest", 6, 8, 0, 0x0F, 0, 0x5, true, 0x5},
        {"index 9 is refused", 6, 9, 0, 0xFFFFFFFF, 0, 1, false, 0},
        {"byte 4 refuses", 6, 1, 1, 0xFFFFFFFF, 0, 1, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        phyLibForget();
        // The pointer leads into the library's storage, so the pattern written through it is what
        // the call updates and what the checks read back.
        uint8_t *rec = phyLibParamRecord_lumox(0);
        ASSERT_NE(rec, nullptr);
        // Filling stops at 34 bytes to leave the stamp in bytes 34 and 35 alone, so the pattern
        // cannot hide a missing stamp.
        memset(rec, 0xA5, 34);
        uint8_t before[36];
        memcpy(before, rec, 36);
        uint8_t upd[24] = {};
        upd[4] = r.b4;
        lxWr16(upd + 8, r.idx);
        lxWr32(upd + 12, r.mask);
        // The shift travels as a 7-bit signed number with bit 7 clear: -4 is stored as 0x7C, and
        // the library has to extend the sign from bit 6.
        upd[16] = (uint8_t)(r.shift & 0x7F);
        lxWr32(upd + 20, (uint32_t)r.value);
        uint8_t args[188] = {};
        lxWr32(args + 180, r.type);
        // Records hold pointers as 32-bit words, so the buffers in these tests must have addresses
        // that fit in 32 bits.
        lxWr32(args + 184, (uint32_t)(uintptr_t)upd);
        ctx c;
        EXPECT_EQ(run(19, c, args), 1u);
        EXPECT_EQ(lxRd16(rec + 34), 272u);
        // Bits outside the mask keep the pattern. For the left shift row 0xAB00 goes under mask
        // 0xFF00, which makes 0xA5A5ABA5.
        const uint32_t word = (r.mask & r.shifted) | (0xA5A5A5A5u & ~r.mask);
        for (uint32_t w = 0; w < 9; w++) {
            const bool target = r.changes && w == r.idx;
            if (w == 8) {
                /* The last word holds the stamp in its upper half. */
                if (target)
                    EXPECT_EQ(lxRd16(rec + 32), word & 0xFFFFu);
                continue;
            }
            EXPECT_EQ(lxRd32(rec + 4 * w), target ? word : lxRd32(before + 4 * w)) << w;
        }
    }
    /* A null update record is skipped after the stamp. */
    uint8_t args[188] = {};
    // Type 6 would apply an update, but bytes 184-187 stay zero and so form the null pointer.
    lxWr32(args + 180, 6);
    ctx c;
    EXPECT_EQ(run(19, c, args), 1u);
    EXPECT_EQ(lxRd16(phyLibParamRecord_lumox(0) + 34), 272u);
}

// The two codes treat a missing entry differently: code 67 answers 0, while code 37 leaves out as
// it was.
TEST_F(PhyLib, ReadsByIdAndIndexLeaveEmptyEntriesAlone)
{
    hw_ext::phy_poke(0xCA8, 0xCAFE0CA8);
    hw_ext::phy_poke(0xCC4, 0xCAFE0CC4);
    hw_ext::phy_poke(0xECC, 0xCAFE0ECC);
    hw_ext::phy_poke(0x135C, 0x0000AB00);
    struct row {
        uint32_t code;
        uint32_t index; /* id (code 37) or index (code 67) */
        uint32_t out;
    };
    // Index and id reach the same registers under different numbers: 0xCC4 is index 7 (0xCA8 + 4 *
    // 7) but id 0. Id 91 returns only bits 8-15 of its register, so 0x0000AB00 reads as 0xAB.
    const row rows[] = {
        {67, 0, 0xCAFE0CA8},
        {67, 7, 0xCAFE0CC4},
        {67, 33, 0},
        {67, 42, 0},
        {67, 43, 0},
        {67, 0xFFFFFFFF, 0},
        {37, 0, 0xCAFE0CC4},
        {37, 28, 0xCAFE0CA8},
        {37, 88, 0xCAFE0ECC},
        {37, 91, 0xAB},
        {37, 92, 0xEEEEEEEE},
        {37, 80, 0xEEEEEEEE},
        {37, 90, 0xEEEEEEEE},
        {37, 255, 0xEEEEEEEE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "code " << r.code << " index " << r.index);
        uint8_t args[16] = {};
        // Code 67 takes a 32-bit index at byte 12; code 37 takes a single id byte at 9 and reads
        // here because byte 8 stays 0.
        if (r.code == 67)
            lxWr32(args + 12, r.index);
        else
            args[9] = (uint8_t)r.index;
        uint8_t out[4];
        memset(out, 0xEE, sizeof out);
        ctx c;
        EXPECT_EQ(run(r.code, c, args, out), 1u);
        EXPECT_EQ(lxRd32(out), r.out);
    }
    /* Writes by id. */
    struct wrow {
        uint8_t id;
        uint32_t ofs, before, after;
    };
    // Id 91 puts the low byte 0x78 into bits 8-15 and keeps the rest. Id 92 has no entry, so the
    // register of id 0 is watched to show that the write does not land there instead.
    const wrow writes[] = {{0, 0xCC4, 0, 0x12345678},
                           {88, 0xECC, 0, 0x12345678},
                           {91, 0x135C, 0xFFFFFFFF, 0xFFFF78FF},
                           {93, 0x1254, 0xFFFFFFFF, 0x000000FF},
                           {92, 0xCC4, 7, 7}};
    for (const wrow &w : writes) {
        SCOPED_TRACE(w.id);
        hw_ext::phy_poke(w.ofs, w.before);
        uint8_t args[16] = {};
        lxWr32(args + 4, 0x12345678);
        // Byte 8 turns the request into a write of the word at byte 4, and no out buffer is needed
        // for it.
        args[8] = 1;
        args[9] = w.id;
        ctx c;
        EXPECT_EQ(run(37, c, args), 1u);
        EXPECT_EQ(hw_ext::phy_peek(w.ofs), w.after);
    }
}

TEST_F(PhyLib, FieldsBySelectorReadAndWriteTheirBitsOnly)
{
    struct row {
        uint32_t sel, ofs, shift, width;
    };
    const row rows[] = {{1, 0x200C90, 10, 10}, {2, 0x200C94, 20, 7}, {3, 0x200CC0, 0, 8}, {4, 0x200CC4, 0, 10}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.sel);
        // Selector 2 has 7 bits at bit 20, which gives the mask 0x07F00000; the seeded word then
        // reads as 0x5A.
        const uint32_t m = ((1u << r.width) - 1u) << r.shift;
        hw_ext::phy_poke(r.ofs, 0xA5A5A5A5);
        uint8_t args[44] = {};
        lxWr32(args + 40, r.sel);
        uint8_t out[4];
        memset(out, 0xEE, sizeof out);
        ctx c;
        EXPECT_EQ(run(11, c, args, out), 1u);
        EXPECT_EQ(lxRd32(out), (0xA5A5A5A5u & m) >> r.shift);
        args[8] = 1;
        // The value is wider than any of the fields, so bits spilling into a neighbour would show.
        // For selector 2 the word must become exactly 0xA7F5A5A5.
        lxWr32(args + 4, 0xFFFFFFFF);
        EXPECT_EQ(run(11, c, args, out), 1u);
        EXPECT_EQ(hw_ext::phy_peek(r.ofs), 0xA5A5A5A5u | m);
    }
    /* Another selector: no access, out unchanged. */
    uint8_t args[44] = {};
    lxWr32(args + 40, 5);
    uint8_t out[4] = {1, 2, 3, 4};
    ctx c;
    hw_ext::log_clear();
    EXPECT_EQ(run(11, c, args, out), 1u);
    EXPECT_TRUE(ext_phy_rig::phy_log().empty());
    EXPECT_EQ(lxRd32(out), 0x04030201u);
}

TEST_F(PhyLib, BufferPointersOfTheRecordsAreFilledAndNullOnesSkipped)
{
    /* Code 59: chain status into thirteen buffers. */
    hw_ext::phy_poke(0x2A7D98, (0xAu << 26) | (0x5u << 22) | (0x2Au << 16) | (0x7Eu << 8) | 0x81u);
    hw_ext::phy_poke(0x2A7DA0, (0x155u << 19) | (0x2AAu << 9) | 0x1F0u);
    // The fifth word is not next to the other four: they sit at 0x290240 to 0x29024C and it sits
    // at 0x290258.
    for (uint32_t i = 0; i < 5; i++)
        hw_ext::phy_poke(0x290240 + (i == 4 ? 0x18 : 4 * i), 0x1000 + i);
    // The byte buffers have one element per chain, which lets the test see that the second element
    // stays untouched.
    uint8_t bytes[5][2] = {}, halves[3][4] = {}, words[5][4] = {};
    // Thirteen 32-bit pointers follow the first four bytes: five to bytes at 4, three to halfwords
    // at 24 and five to words at 36.
    uint8_t out[56] = {};
    for (uint32_t i = 0; i < 5; i++)
        lxWr32(out + 4 + 4 * i, (uint32_t)(uintptr_t)bytes[i]);
    for (uint32_t i = 0; i < 3; i++)
        lxWr32(out + 24 + 4 * i, (uint32_t)(uintptr_t)halves[i]);
    for (uint32_t i = 0; i < 5; i++)
        lxWr32(out + 36 + 4 * i, (uint32_t)(uintptr_t)words[i]);
    // This has to follow the loop that fills the pointers. It drops the buffer for the 0x5 field,
    // so bytes[1] must keep its zero while the later buffers are still filled.
    lxWr32(out + 8, 0); /* one null buffer */
    uint8_t args[2] = {1, 0};
    ctx c;
    EXPECT_EQ(run(59, c, args, out), 1u);
    EXPECT_EQ(bytes[0][0], 0xA);
    EXPECT_EQ(bytes[1][0], 0);
    EXPECT_EQ(bytes[2][0], 0x2A);
    EXPECT_EQ(bytes[3][0], 0x7E);
    EXPECT_EQ(bytes[4][0], 0x81);
    EXPECT_EQ(bytes[0][1], 0); /* chain 1 is not in the mask */
    EXPECT_EQ(lxRd16(halves[0]), 0x155u);
    EXPECT_EQ(lxRd16(halves[1]), 0x2AAu);
    EXPECT_EQ(lxRd16(halves[2]), 0x1F0u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(lxRd32(words[i]), 0x1000u + i);

    /* Code 160: the MAC word through the register base and a PHY word. */
    platform_target_reg_base_init();
    hw_ext::phy_poke(0x200C80, 0x0C80);
    uint32_t a = 0, b = 0;
    uint8_t pair[8];
    lxWr32(pair, (uint32_t)(uintptr_t)&a);
    lxWr32(pair + 4, (uint32_t)(uintptr_t)&b);
    EXPECT_EQ(run(160, c, pair), 1u);
    EXPECT_EQ(b, 0x0C80u);
    // No value is known for the first word, so its read is proved by an access logged under the
    // coex base.
    EXPECT_TRUE(ext_phy_rig::phy_log(wlsx_base_coex).size() > 0);
    lxWr32(pair, 0);
    lxWr32(pair + 4, 0);
    EXPECT_EQ(run(160, c, pair), 1u);
    /* Code 89 kind 2 copies between two buffers and two registers. */
    uint32_t w32 = 0x3232, w28 = 0x2828;
    uint8_t k2[40] = {};
    lxWr32(k2 + 8, 2);
    lxWr32(k2 + 32, (uint32_t)(uintptr_t)&w32);
    lxWr32(k2 + 28, (uint32_t)(uintptr_t)&w28);
    // Byte 36 sets the direction: 1 copies the buffers to the registers and 0 copies the registers
    // to the buffers.
    k2[36] = 1;
    EXPECT_EQ(run(89, c, k2), 1u);
    EXPECT_EQ(hw_ext::phy_peek(0xEA4), 0x3232u);
    EXPECT_EQ(hw_ext::phy_peek(0xEA8), 0x2828u);
    hw_ext::phy_poke(0xEA4, 0x44);
    hw_ext::phy_poke(0xEA8, 0x88);
    k2[36] = 0;
    EXPECT_EQ(run(89, c, k2), 1u);
    EXPECT_EQ(w32, 0x44u);
    EXPECT_EQ(w28, 0x88u);
    lxWr32(k2 + 32, 0);
    EXPECT_EQ(run(89, c, k2), 1u);
}

TEST_F(PhyLib, StatusHalfwordAndMemoryDump)
{
    hw_ext::phy_poke(0x414, 0xABCD1234);
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    ctx c;
    EXPECT_EQ(run(94, c, nullptr, out), 1u);
    EXPECT_EQ(lxRd16(out + 12), 0x1234u);
    // The status is stored as a zero-extended word, so the 0xABCD half of the register must not
    // appear here.
    EXPECT_EQ(lxRd16(out + 14), 0u);
    EXPECT_EQ(out[0], 0xEE);
    hw_ext::phy_poke(0x291B60, 0x60);
    hw_ext::phy_poke(0x291B64, 0x64);
    hw_ext::log_clear();
    EXPECT_EQ(run(58, c, nullptr), 1u);
    // The dump is read in four parts, each selected by writing its start to 0x291B58.
    EXPECT_EQ(ext_phy_rig::writes_to(0x291B58), (std::vector<uint32_t>{0, 0x1000, 0x2000, 0x3000}));
    const uint32_t *d = phyLibDumpBuffer_lumox();
    // Each pair is stored in the reverse of its reading order: the even word comes from 0x291B64
    // and the odd word from 0x291B60, up to the odd index 16383.
    EXPECT_EQ(d[0], 0x64u);
    EXPECT_EQ(d[1], 0x60u);
    EXPECT_EQ(d[16383], 0x60u);
    /* 0x291B60 is read before 0x291B64. */
    const auto log = ext_phy_rig::phy_log();
    EXPECT_EQ(log[1].ofs, 0x291B60u);
    EXPECT_EQ(log[2].ofs, 0x291B64u);
}

}  // namespace ext_phy_lib
