// The MAC debug capture at a crash against the chip model's debug buses:
// the thirteen stages in order with their stamps and the platform parts
// each one calls, once per boot; every group's rows as the buses answered
// them; the special registers around PHY group A and common group E; the
// stamp ring's wrap; the snapshot's masks; and the bounded wait for the
// platform's dump object.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/whal/whal_dbg_dump.h"
#include "pcie_radio/whal/whal_regdump.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

/* The platform parts as recorders of the stage they ran in. */
struct plat_rec {
    std::vector<std::pair<const char *, uint32_t>> calls;
    whal_dump_obj obj{};
    // Cleared by a test to make the platform's object look absent; obj_polls then counts how often
    // the code asked for it.
    bool obj_exists = true;
    uint32_t obj_polls = 0;
};
// The recorders capture nothing, so they find the running test's record through this pointer. It
// must be set whenever a platform part can be called.
plat_rec *g_rec;

// The stage is read at the moment of the call, which lets a test check in which stage a part ran
// as well as the order of the parts.
void note(const char *what) { g_rec->calls.emplace_back(what, whal_dump_progress_get()->stage); }

whal_dump_platform recorders()
{
    whal_dump_platform p{};
    p.dump_object = [] {
        g_rec->obj_polls++;
        return g_rec->obj_exists ? &g_rec->obj : nullptr;
    };
    p.beacon_ctrl = [](uint32_t op) { note(op == WHAL_BEACON_CTRL_STOP ? "beacon stop" : "beacon other"); };
    p.umac_table_dump = [] { note("umac table"); };
    p.radio_crash_dump = [] { note("radio dump"); };
    p.run_regdump = [] { note("regdump"); };
    p.save_tracer = [] { note("tracer"); };
    p.dump_hook = [] { note("dump hook"); };
    return p;
}

struct WhalDbgDump : ::testing::Test {
    void SetUp() override
    {
        pcie_mac::fresh_mac0();
        g_rec = &rec_;
        whal_dump_platform p = recorders();
        // The record pointer is set before the recorders are installed, and TearDown removes the
        // recorders before clearing it, so no recorder can follow a null pointer.
        whal_dump_init(&p);
    }
    void TearDown() override
    {
        whal_dump_init(nullptr);
        g_rec = nullptr;
    }
    static uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
    plat_rec rec_;
};

TEST_F(WhalDbgDump, CaptureRunsItsThirteenStagesOnce)
{
    whal_mac_debug_dump();
    // Only the stages that call a platform part appear here. The remaining stages leave no call
    // and are covered by the final stage number and the stamp count.
    const std::vector<std::pair<const char *, uint32_t>> expect = {
        {"beacon stop", 1},
        {"umac table", 3},
        {"radio dump", 5},
        {"regdump", 8},
        {"tracer", 10},
        {"dump hook", 12},
    };
    // This has to be an ASSERT: the loop below indexes calls by the expected size and would run
    // past a shorter list.
    ASSERT_EQ(rec_.calls.size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++) {
        EXPECT_STREQ(rec_.calls[i].first, expect[i].first);
        EXPECT_EQ(rec_.calls[i].second, expect[i].second) << expect[i].first;
    }
    const whal_dump_progress *p = whal_dump_progress_get();
    EXPECT_EQ(p->stage, 13u);
    EXPECT_EQ(p->index, 13u) << "one stamp per stage";
    // Neighbouring stamps may be equal, since two stages can finish within one tick of the clock;
    // they may only not go backwards.
    for (uint32_t i = 1; i < 13; i++)
        EXPECT_GE(p->stamp[i], p->stamp[i - 1]);
    EXPECT_EQ(rec_.obj.marker, 0xBABECAFEu);
    EXPECT_EQ(rec_.obj.flag, 1u);
    EXPECT_EQ(mac(0x64A0) & 1u, 1u);
    EXPECT_NE(hw_chip::reg_read(0xA34024) & 1u << 13, 0u);
    // The first capture's writes are dropped from the log, so any write found after the second
    // call would be its own.
    hw_model::write_log_clear();
    whal_mac_debug_dump();
    EXPECT_EQ(rec_.calls.size(), expect.size()) << "a second call does nothing";
    EXPECT_FALSE(pcie_mac::wrote_window());
}

TEST_F(WhalDbgDump, EveryGroupHoldsWhatItsBusAnsweredRowByRow)
{
    struct kase {
        // split is the first row read from word1 instead of word0. A group with a single data
        // register has split equal to rows, so word1 is never used.
        uint32_t group, rows, sel_reg, word0, word1, split;
        bool common;
    };
    const kase cases[] = {
        {WHAL_DUMP_BLOCK0, 64, 0x11024, 0x11028, 0, 64, false},
        {WHAL_DUMP_BLOCK1, 76, 0x4010, 0x4070, 0, 76, false},
        {WHAL_DUMP_BLOCK2, 42, 0x16004, 0x16008, 0, 42, false},
        {WHAL_DUMP_BLOCK3, 17, 0x1F000, 0x1F014, 0, 17, false},
        {WHAL_DUMP_BLOCK4, 23, 0x28004, 0x28008, 0, 23, false},
        {WHAL_DUMP_BLOCK5, 14, 0x1008, 0x100C, 0, 14, false},
        {WHAL_DUMP_BLOCK6, 61, 0xD0A8, 0xD0B0, 0, 61, false},
        {WHAL_DUMP_PHY_A, 32, 0x64E8, 0x7004, 0, 32, false},
        {WHAL_DUMP_PHY_B, 11, 0x24008, 0x2502C, 0, 11, false},
        {WHAL_DUMP_PHY_C, 17, 0x31000, 0x30044, 0, 17, false},
        {WHAL_DUMP_COMMON_D, 50, 0xA45010, 0xA45014, 0, 50, true},
        {WHAL_DUMP_COMMON_E, 45, 0xA3A058, 0xA38654, 0xA3A05C, 18, true},
        {WHAL_DUMP_COMMON_G, 81, 0xA36004, 0xA34094, 0xA36008, 18, true},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.group);
        // Common groups use chip addresses as they stand, while the others are offsets into MAC
        // 0's window.
        uint32_t chip = c.common ? 0 : MAC_WINDOW;
        /* Bits the select writes keep or clear. */
        hw_chip::reg_write(chip + c.sel_reg, 0xFFFFFFF0u);
        whal_mac_dbg_capture_group(c.group, false);
        const whal_dump_capture *cap = whal_dump_capture_get();
        ASSERT_EQ(cap->rows[c.group], c.rows);
        for (uint32_t i = 0; i < c.rows; i++) {
            const whal_dump_row &r = cap->row[c.group][i];
            // The model's answer depends on the data register and on the value in the select
            // register. The test therefore rebuilds that value from the row's recorded select and
            // asks the model for the same word.
            uint32_t s = r.select, v; /* the select register's value for the row */
            switch (c.group) {
            // Only the low four bits are replaced and the preset's upper 28 stay: select 5 gives
            // 0xFFFFFFF5.
            case WHAL_DUMP_PHY_B: v = 0xFFFFFFF0u | (s & 0xF); break;
            case WHAL_DUMP_COMMON_D:
                // Select bits 0-5 go to register bits 23-28 and bits 8-12 to 18-22, and the rest
                // of the preset stays. The last row's select, 49, gives 0xE003FFF0 | 0x18800000 =
                // 0xF883FFF0.
                v = (0xFFFFFFF0u & ~(0x3Fu << 23 | 0x1Fu << 18)) | (s & 0x3F) << 23 | ((s >> 8) & 0x1F) << 18;
                break;
            case WHAL_DUMP_COMMON_E: v = s & 0x7F; break;
            // The first 18 rows put five select bits at bits 8-12 beside a fixed 0x30, so select 5
            // becomes 0x530. Later rows write the select unchanged, and the data register changes
            // at the same row.
            case WHAL_DUMP_COMMON_G: v = i < 18 ? (0x30u | (s & 0x1F) << 8) : s; break;
            default: v = s;
            }
            uint32_t word = chip + (i >= c.split ? c.word1 : c.word0);
            ASSERT_EQ(r.mac[0].word, hw_chip::mac_dbg_bus_word(word, v)) << "row " << i;
            ASSERT_EQ(r.mac[0].byte, hw_chip::mac_dbg_bus_byte(v) & 0xFF) << "row " << i;
        }
        // The loop takes each select from the row itself, so it would also pass if every row had
        // used select 0. Tying the last select to the row count, 63 for the 64 rows of block 0,
        // rules that out.
        EXPECT_EQ(cap->row[c.group][c.rows - 1].select, c.rows - 1) << "each row its own select";
    }
}

TEST_F(WhalDbgDump, BlockNumbersOutsideTheTableCaptureBlockZero)
{
    // 0 and 7 lie on either side of the usable numbers and 200 far outside them; all three must
    // give block 0's 64 rows. Block 6, checked after the loop, still gets its own 61.
    for (uint32_t block : {0u, 7u, 200u}) {
        whal_dump_init(nullptr);
        whal_mac_dbg_capture_block(whal_default_dev(), block);
        EXPECT_EQ(whal_dump_capture_get()->rows[WHAL_DUMP_BLOCK0], 64u) << block;
    }
    whal_mac_dbg_capture_block(whal_default_dev(), 6);
    EXPECT_EQ(whal_dump_capture_get()->rows[WHAL_DUMP_BLOCK6], 61u);
}

TEST_F(WhalDbgDump, GroupFHasFourOrFortyNineRows)
{
    // The second argument picks between two tables for this group: false gives the short one with
    // 4 rows, true the long one with 49.
    whal_mac_dbg_capture_group(WHAL_DUMP_COMMON_F, false);
    EXPECT_EQ(whal_dump_capture_get()->rows[WHAL_DUMP_COMMON_F], 4u);
    whal_mac_dbg_capture_group(WHAL_DUMP_COMMON_F, true);
    const whal_dump_capture *cap = whal_dump_capture_get();
    ASSERT_EQ(cap->rows[WHAL_DUMP_COMMON_F], 49u);
    EXPECT_NE(cap->row[WHAL_DUMP_COMMON_F][0].select, 0u) << "the long table is the second";
    // The data register is a plain chip address, without MAC_WINDOW, because group F is a common
    // group.
    EXPECT_EQ(cap->row[WHAL_DUMP_COMMON_F][48].mac[0].word,
              hw_chip::mac_dbg_bus_word(0xA3C4C4, cap->row[WHAL_DUMP_COMMON_F][48].select));
}

TEST_F(WhalDbgDump, PhyGroupAExtraSlotAndGroupELastRowSaveAndRestoreTheirControls)
{
    hw_chip::reg_write(MAC_WINDOW + 0x6160, 0xFFFFFFFFu);
    hw_chip::reg_write(0xA381FC, 0x00ABCDEFu);
    hw_model::write_log_clear();
    whal_mac_dbg_capture_group(WHAL_DUMP_PHY_A, false);
    const whal_dump_capture *cap = whal_dump_capture_get();
    // From all ones, both writes drop bits 22-31 and keep bits 0-13. The field in bits 14-21 is
    // first set to 2 for the extra read, giving 0xBFFF, then put back to 0xFF, giving 0x3FFFFF.
    EXPECT_EQ(pcie_mac::writes_to(0x6160), (words{0x3FFFu | 1u << 15, 0x3FFFu | 0xFFu << 14}));
    EXPECT_EQ(cap->phy_a_extra.mac[0].word, hw_chip::mac_dbg_bus_word(MAC_WINDOW + 0x7004, cap->phy_a_extra.select));
    // One select write for each of the 32 rows and one more for the extra slot.
    EXPECT_EQ(pcie_mac::writes_to(0x64E8).size(), 33u);
    whal_mac_dbg_capture_group(WHAL_DUMP_COMMON_E, false);
    const uint32_t field = 0x00ABCDEFu & (0xFFu << 14);
    // Here the bits outside the field survive. 0x00ABCDEF with the field set to 2 is 0x00808DEF,
    // and ORing back the saved field 0x002BC000 returns it to 0x00ABCDEF.
    EXPECT_EQ(hw_write_log::writes_to(plat_main_window + 0xA381FC),
              (words{(0x00ABCDEFu & ~(0xFFu << 14)) | 1u << 15, (0x00ABCDEFu & ~(0xFFu << 14)) | 1u << 15 | field}));
}

TEST_F(WhalDbgDump, ThirtyFirstStampOverwritesTheFirst)
{
    whal_dump_progress *p = whal_dump_progress_get();
    for (int i = 0; i < 30; i++)
        whal_dump_stamp();
    // After 30 stamps the ring is full and the index stands at 30. It wraps when the next stamp is
    // taken, so that stamp goes to slot 0 and leaves the index at 1.
    EXPECT_EQ(p->index, 30u);
    // A marker value makes the overwrite visible even if the clock has not moved since the first
    // stamp.
    p->stamp[0] = 0xFFFFFFFFu;
    whal_dump_stamp();
    EXPECT_EQ(p->index, 1u);
    EXPECT_NE(p->stamp[0], 0xFFFFFFFFu);
}

TEST_F(WhalDbgDump, SnapshotKeepsThreeMaskedRegisters)
{
    // With every bit preset, each kept value equals the mask itself: the low 30, 29 and 20 bits.
    for (uint32_t r : {0x11014u, 0x900Cu, 0xA034u})
        hw_chip::reg_write(MAC_WINDOW + r, 0xFFFFFFFFu);
    whal_dump_regs_snapshot();
    const whal_dump_snapshot *s = whal_dump_snapshot_get();
    EXPECT_EQ(s->r11014, 0x3FFFFFFFu);
    EXPECT_EQ(s->r900c, 0x1FFFFFFFu);
    EXPECT_EQ(s->ra034, 0xFFFFFu);
}

TEST_F(WhalDbgDump, MarkingWaitsABoundedTimeAndOnlyOnce)
{
    rec_.obj_exists = false;
    whal_dump_mark_once();
    EXPECT_EQ(rec_.obj_polls, (uint32_t)WHAL_DUMP_MARK_POLLS) << "gives up and goes on unmarked";
    // The object turns up too late: the attempt that ran out of polls has already used up the one
    // try. whal_dump_mark below has no such gate and marks at once.
    rec_.obj_exists = true;
    whal_dump_mark_once();
    EXPECT_EQ(rec_.obj.marker, 0u) << "once per boot";
    whal_dump_mark();
    EXPECT_EQ(rec_.obj.marker, 0xBABECAFEu);
    EXPECT_EQ(rec_.obj.flag, 1u);
}

/* The MAC program's results copied into the platform's dump buffer with
 * the end word after them and, for MAC 0, 40,960 bytes further; never
 * past the buffer given. */
TEST_F(WhalDbgDump, CopyProgramsCopiesTheMacResultsAndMarksTheirEndWithinTheBuffer)
{
    uint32_t results[8];
    for (uint32_t i = 0; i < 8; i++)
        results[i] = 0x5000 + i;
    // Programs left by earlier tests are forgotten first. The same call at the end drops the
    // pointers to this test's local arrays before they go out of scope.
    whal_regdump_forget();
    whal_regdump_prog &mp = whal_regdump_ctx_get()->prog[WHAL_REGDUMP_MAC];
    uint32_t cmd[4] = {};
    whal_regdump_prog_init(&mp, cmd, 4, results, 0, 8);
    // The offset is in bytes: 32 bytes of results, which the copy must turn into 8 words.
    mp.dump_next = sizeof results;

    // The far end word lies 40,960 bytes, or 10,240 words, after the near one.
    constexpr uint32_t far = 40960 / 4;
    struct kase {
        const char *what;
        uint32_t mac, buf_words;
        bool radio, with_buf;
        uint32_t copied;
        std::vector<uint32_t> end_at; /* where 0xCAFED00D stands */
        uint32_t radio_calls;
    };
    // With 8 results the near end word is at index 8 and the far one at 10,248, so a buffer of
    // 10,249 words just holds both and one of 10,248 only the near one. MAC 1 has no results, so
    // its end word stands at index 0.
    const kase cases[] = {
        {"MAC 0, room for both ends", 0, 8 + far + 1, true, true, 8, {8, 8 + far}, 1},
        {"MAC 0, room for the near end only", 0, 8 + far, true, true, 8, {8}, 1},
        {"MAC 0, a buffer the results fill", 0, 8, true, true, 8, {}, 1},
        {"MAC 0, a buffer shorter than the results", 0, 5, true, true, 5, {}, 1},
        {"MAC 1: nothing to copy, no far end", 1, 8 + far + 1, true, true, 0, {0}, 1},
        {"no buffer", 0, 0, true, false, 0, {}, 0},
        {"no radio component", 0, 8 + far + 1, false, true, 0, {}, 0},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        rec_.calls.clear();
        // The platform is built anew for each case, because one case takes the radio part away and
        // the next must not inherit that.
        whal_dump_platform p = recorders();
        if (!c.radio)
            p.radio_crash_dump = nullptr;
        whal_dump_init(&p);
        std::vector<uint32_t> buf(c.buf_words + 4, 0xEEEEEEEEu); /* four guard words past it */
        EXPECT_EQ(whal_dump_copy_programs(c.mac, c.with_buf ? buf.data() : nullptr, c.buf_words), c.copied);
        for (uint32_t i = 0; i < c.copied; i++)
            EXPECT_EQ(buf[i], 0x5000 + i);
        std::vector<uint32_t> ends;
        // The search covers the guard words too, so an end word written past the given size would
        // show up as an extra index.
        for (uint32_t i = 0; i < buf.size(); i++)
            if (buf[i] == 0xCAFED00Du)
                ends.push_back(i);
        EXPECT_EQ(ends, c.end_at);
        for (uint32_t i = c.buf_words; i < buf.size(); i++)
            EXPECT_EQ(buf[i], 0xEEEEEEEEu) << "guard " << i;
        EXPECT_EQ(rec_.calls.size(), c.radio_calls);
    }
    whal_regdump_forget();
}

/* The six UMAC status words kept as their low 16 bits. */
TEST_F(WhalDbgDump, UmacStatusKeepsSixHalfWords)
{
    // The upper halves are filled with 0xABCD so that a full-width copy would differ; the low
    // halves run from 0x1110 to 0x6660.
    for (uint32_t i = 0; i < 6; i++)
        hw_chip::reg_write(0xA3F010 + 4 * i, 0xABCD0000u | (0x1110 * (i + 1)));
    // A seventh word directly behind the six holds a value that none of them has, so reading one
    // register too far along would be noticed.
    hw_chip::reg_write(0xA3F010 + 24, 0x7777);
    whal_dump_umac_status();
    const uint16_t *s = whal_dump_umac_status_get();
    EXPECT_EQ(std::vector<uint16_t>(s, s + 6), (std::vector<uint16_t>{0x1110, 0x2220, 0x3330, 0x4440, 0x5550, 0x6660}));
}

TEST_F(WhalDbgDump, TheUmacTableDumpReadsEachEntryThroughItsSelect)
{
    const uint32_t sel = plat_main_window + UMAC_TBL_SEL;
    whal_umac_table_dump();
    EXPECT_TRUE(hw_write_log::writes_to(sel).empty()) << "without a buffer nothing is read";

    // One word more than the table needs, kept as a guard and checked at the end.
    std::vector<uint32_t> buf(UMAC_TBL_ENTRIES * UMAC_TBL_WORDS + 1, 0xA5A5A5A5u);
    whal_umac_table_dump_buffer_set(buf.data());
    whal_umac_table_dump();
    // The buffer is a local vector, so its address is withdrawn as soon as the dump is done.
    whal_umac_table_dump_buffer_set(nullptr);
    words selects;
    for (uint32_t e = 0; e < UMAC_TBL_ENTRIES; e++)
        selects.push_back(e);
    EXPECT_EQ(hw_write_log::writes_to(sel), selects);
    for (uint32_t e = 0; e < UMAC_TBL_ENTRIES; e++) {
        SCOPED_TRACE(e);
        const uint32_t *row = &buf[e * UMAC_TBL_WORDS];
        // The first word of an entry keeps only its low 23 bits. The following words are stored
        // whole, from registers four bytes apart.
        EXPECT_EQ(row[0], hw_chip::mac_dbg_bus_word(UMAC_TBL_DATA, e) & 0x7FFFFFu);
        for (uint32_t w = 1; w < UMAC_TBL_WORDS; w++)
            ASSERT_EQ(row[w], hw_chip::mac_dbg_bus_word(UMAC_TBL_DATA + 4 * w, e)) << w;
    }
    EXPECT_EQ(buf.back(), 0xA5A5A5A5u) << "nothing past the table";
}

}  // namespace
