// The MAC's debug markers and trace selections as the chip sees them: the
// marker word, trace start and stop, the selection table's rules (first
// masks kept, 29 usable rows, all-zero requests ignored), and each block's
// select registers, mux field and capture-enable bit after programming.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/phyrf/phyrf_debug.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

struct WhalDbgSel : ::testing::Test {
    void SetUp() override
    {
        pcie_mac::fresh_mac0();
        whal_dbg_sel_init();
        // Setting up the chip and the table may write registers; clearing the log leaves only the
        // test's own writes to count.
        hw_model::write_log_clear();
    }
    static uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
    // Common registers are read by chip offset, while mac() adds MAC 0's window.
    static uint32_t common(uint32_t off) { return hw_chip::reg_read(off); }
};

TEST_F(WhalDbgSel, MarkerWordCarriesCodeValueAndTheFixedBit)
{
    struct kase {
        uint32_t code, value, word;
    };
    // The value fills bits 0-19, the code bits 20-25, and bit 30 is fixed: code 4 with 0x12345
    // gives 0x40412345. Anything wider is cut, so it cannot spill into the neighbouring field.
    const kase cases[] = {
        {4, 0x12345, 1u << 30 | 4u << 20 | 0x12345},
        {4, 0xFFF12345, 1u << 30 | 4u << 20 | 0x12345}, /* the value's top bits dropped */
        {23, 0, 1u << 30 | 23u << 20},
        {0x7F, 1, 1u << 30 | 0x3Fu << 20 | 1}, /* six bits of code */
    };
    for (const kase &c : cases) {
        whal_debug_marker_write(nullptr, c.code, c.value);
        EXPECT_EQ(mac(0xA040), c.word) << "no handle: MAC 0's marker";
        whal_debug_marker_write(whal_default_dev(), c.code, c.value);
        EXPECT_EQ(mac(0xA040), c.word);
    }
}

TEST_F(WhalDbgSel, TraceStartsOnceAndStopsWithItsCode)
{
    whal_dbg_trace_start();
    whal_dbg_trace_start();
    EXPECT_EQ(pcie_mac::writes_to(0xA038).size(), 1u) << "a second start programs nothing";
    // Bit 0 tells running from stopped: 0x1003 after a start, 0x1002 after a stop.
    EXPECT_EQ(common(0xA30000), 0x1003u);
    // Starting leaves marker code 3 and stopping code 2, both with value 0.
    EXPECT_EQ(pcie_mac::writes_to(0xA040), (words{1u << 30 | 3u << 20}));
    hw_model::write_log_clear();
    whal_dbg_trace_stop();
    whal_dbg_trace_stop();
    EXPECT_EQ(pcie_mac::writes_to(0xA040), (words{1u << 30 | 2u << 20})) << "a second stop writes nothing";
    EXPECT_EQ(common(0xA30000), 0x1002u);
    hw_model::write_log_clear();
    whal_dbg_trace_start();
    EXPECT_EQ(pcie_mac::writes_to(0xA038).size(), 1u) << "after a stop tracing starts again";
}

TEST_F(WhalDbgSel, TableKeepsFirstMasksAndTwentyNineRows)
{
    whal_dbg_sel_table *t = whal_dbg_sel_table_get();
    // Row 0 is taken as soon as the table is initialised, so selections begin at row 1 and the 30
    // rows leave 29 for callers.
    EXPECT_EQ(t->used, 1u);
    EXPECT_EQ(whal_dbg_sel_mirror()[0], 0x88u);
    whal_debug_set_trace_cfg(0, 2, 0x11, 0x22, 0, 0);
    // A second request for the same block and MAC must not widen the first one's masks, not even
    // the two that were 0.
    whal_debug_set_trace_cfg(0, 2, 0xFF, 0xFF, 0xFF, 0xFF);
    whal_debug_set_trace_cfg(0, 3, 0, 0, 0, 0);
    ASSERT_EQ(t->used, 2u) << "the repeat and the all-zero request add nothing";
    EXPECT_EQ(t->row[1].block_id, 2u);
    EXPECT_EQ(t->row[1].slot, 1u);
    EXPECT_EQ(t->row[1].mask[0], 0x11u);
    EXPECT_EQ(t->row[1].mask[2], 0u);
    EXPECT_EQ(t->row[2].block_id, (uint32_t)WHAL_DBG_SEL_FREE);
    /* The same block on another MAC is another selection. */
    whal_debug_set_trace_cfg(1, 2, 1, 0, 0, 0);
    EXPECT_EQ(t->used, 3u);
    // Three rows are in use here, so ids 1025 to 1051 fill rows 3 to 29. The loop ends only
    // because every new id takes a row.
    for (uint32_t id = 1025; t->used < 30; id++)
        whal_debug_set_trace_cfg(0, id, 1, 0, 0, 0);
    EXPECT_EQ(t->row[29].block_id, whal_dbg_sel_mirror()[29]);
    whal_debug_set_trace_cfg(0, 5, 1, 1, 1, 1);
    EXPECT_EQ(t->used, 30u) << "the 30th distinct selection is ignored";
    for (uint32_t i = 1; i < 30; i++)
        EXPECT_NE(t->row[i].block_id, 5u);
}

TEST_F(WhalDbgSel, PerMacBlocksGetSelectsMuxFieldAndCaptureBit)
{
    struct kase {
        uint32_t block, sel0, sel1, mux, shift, cap;
    };
    // The capture bit has to be listed separately because it is not always the block number: block
    // 12 uses bit 13 and block 14 bit 18. A sel1 of 0 means the block has no second select
    // register.
    const kase cases[] = {
        {2, 0x1000, 0x1004, 0xA00C, 5, 2},
        {6, 0x16018, 0x1601C, 0xA00C, 25, 6},
        {9, 0xD168, 0xD16C, 0xA010, 10, 9},
        {10, 0x25014, 0, 0xA010, 15, 10},
        {12, 0x31004, 0x31008, 0xA014, 0, 13},
        {14, 0x34004, 0x34008, 0xA014, 25, 18},
        {17, 0x16020, 0x16024, 0xA014, 20, 17},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.block);
        pcie_mac::fresh_mac0();
        whal_dbg_sel_init();
        /* Bits the mux write clears, set beforehand. */
        for (uint32_t m : {0xA00Cu, 0xA010u, 0xA014u})
            hw_chip::reg_write(MAC_WINDOW + m, 0xC0000000u | 0x1Fu << 10);
        // Block 3 takes row 1 so that the block under test gets row 2. A mux field of 2 then
        // proves that the row's index was written and not a constant.
        whal_debug_set_trace_cfg(0, 3, 0x5, 0, 0, 0);           /* row 1 */
        whal_debug_set_trace_cfg(0, c.block, 0xA1, 0xB2, 0, 0); /* row 2 */
        ASSERT_EQ(whal_dbg_sel_program(whal_dbg_sel_table_get()), 0);
        EXPECT_EQ(mac(c.sel0), 0xA1u);
        if (c.sel1 != 0)
            EXPECT_EQ(mac(c.sel1), 0xB2u);
        // The field must be replaced, not ORed into. Block 9's field is the preset bits 10-14,
        // where 0x1F | 2 would stay 0x1F.
        EXPECT_EQ((mac(c.mux) >> c.shift) & 0x1F, 2u) << "the row's own index";
        if (c.mux != 0xA014)
            EXPECT_EQ(mac(c.mux) & 0xC0000000u, 0u);
        // 0xA014 differs from the other two mux registers: bit 31 ends up set, while bit 30 and
        // bits 10-14 are cleared.
        EXPECT_EQ(mac(0xA014) & (0x1Fu << 10 | 1u << 30), 0u);
        EXPECT_NE(mac(0xA014) & 1u << 31, 0u);
        // The word gathers a bit for each selected block beside the fixed bit 12. With blocks 3
        // and 2 it is 0x1000 | 8 | 4 = 0x100C.
        EXPECT_EQ(mac(0xA03C), 0x1000u | 1u << 3 | 1u << c.cap);
        EXPECT_EQ(mac(0xA038), 1u);
        EXPECT_EQ(mac(0xA060), 1u);
    }
}

TEST_F(WhalDbgSel, BlockOneWritesItsSelectorBytesAndWordsBlockEightItsControl)
{
    // Bit 11 must go and bit 0 must stay when block 8 is programmed, which also sets bit 12: 0x801
    // becomes 0x1001.
    hw_chip::reg_write(MAC_WINDOW + 0xF048, 1u << 11 | 1u);
    whal_dbg_sel_set_slot_byte(0, 3, 77);
    whal_dbg_sel_set_slot_byte(0, 20, 99); /* no such byte */
    // The byte reaches its register at once, before any programming. Byte n has the register at
    // 0x2E098 + 4n, with n from 0 to 19.
    EXPECT_EQ(mac(0x2E098 + 12), 77u);
    whal_debug_set_trace_cfg(0, 1, 0, 0, 0, 9); /* active through mask[3] only */
    whal_debug_set_trace_cfg(0, 8, 0, 4, 0, 0);
    ASSERT_EQ(whal_dbg_sel_program(whal_dbg_sel_table_get()), 0);
    // Programming writes all twenty bytes and keeps the 77 set earlier in byte 3; the others hold
    // their defaults.
    const uint8_t expect[20] = {34,  33,  32,  77,  0,   255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    for (uint32_t i = 0; i < 20; i++)
        EXPECT_EQ(mac(0x2E098 + 4 * i), expect[i]) << i;
    EXPECT_EQ(mac(0x2E0EC), 0x80157BFFu);
    EXPECT_EQ(mac(0x2E0E8), 0x7FFE0003u);
    EXPECT_EQ(mac(0xF048), 1u << 12 | 1u);
    EXPECT_EQ(mac(0x11060), 4u);
    EXPECT_EQ(mac(0xA03C) & (1u << 1 | 1u << 8), 1u << 1 | 1u << 8);
    // The two words just programmed are defaults that a caller can replace directly afterwards.
    whal_dbg_sel_set_words(0, 0x1234, 0x5678);
    EXPECT_EQ(mac(0x2E0EC), 0x1234u);
    EXPECT_EQ(mac(0x2E0E8), 0x5678u);
}

TEST_F(WhalDbgSel, UmacBlocksGetSelectsMuxFieldAndCaptureBit)
{
    struct kase {
        uint32_t block;
        words sel; /* select registers, in the order of the masks they take */
        // Index of the mask that goes to the first select register. Block 1038 starts at 2, so its
        // two registers take 0x30 and 0x40, and masks 0 and 1 are not expected in them.
        uint32_t first_mask, mux, shift, cap;
    };
    const kase cases[] = {
        {1025, {0xA3C4CC, 0xA3C4D0}, 0, 0xA300AC, 16, 5},
        {1038, {0xA3C4D4, 0xA3C4D8}, 2, 0xA300B0, 12, 11},
        {1033, {}, 0, 0xA300AC, 4, 1},
        {1036, {0xA36018, 0xA3601C, 0xA36020, 0xA36024}, 0, 0xA300B0, 4, 12},
        {1037, {0xA386C0, 0xA386C4}, 2, 0xA300B0, 8, 10},
        {1029, {0xA4501C, 0xA45020}, 0, 0xA300AC, 24, 6},
        {1032, {0xA210C4, 0xA210C8, 0xA210CC, 0xA210D0}, 0, 0xA300AC, 8, 2},
    };
    const uint32_t masks[4] = {0x10, 0x20, 0x30, 0x40};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.block);
        pcie_mac::fresh_mac0();
        whal_dbg_sel_init();
        /* The chip's register file outlives a case. */
        hw_chip::reg_write(0xA300AC, 0);
        hw_chip::reg_write(0xB5800C, 0);
        // The top byte is set to show which mux register was rewritten: it is cleared only for
        // blocks whose field lies in 0xA300B0.
        hw_chip::reg_write(0xA300B0, 0xFF000000u);
        whal_debug_set_trace_cfg(0, c.block, masks[0], masks[1], masks[2], masks[3]);
        ASSERT_EQ(whal_dbg_sel_program(whal_dbg_sel_table_get()), 0);
        for (size_t i = 0; i < c.sel.size(); i++)
            EXPECT_EQ(common(c.sel[i]), masks[c.first_mask + i]) << std::hex << c.sel[i];
        EXPECT_EQ((common(c.mux) >> c.shift) & 0xF, 1u);
        EXPECT_EQ(common(0xA300AC) & 1u, 1u);
        EXPECT_EQ(common(0xA300B0) & 0xFF000000u, c.mux == 0xA300B0 ? 0u : 0xFF000000u);
        // Bit 24 is fixed and the block adds one capture bit, so block 1025 gives 0x01000020. The
        // exact match also rules out a bit left by another case.
        EXPECT_EQ(common(0xB5800C), 1u << 24 | 1u << c.cap);
    }
}

TEST_F(WhalDbgSel, Block1035IsProgrammedTwice)
{
    whal_debug_set_trace_cfg(0, 1035, 1, 2, 3, 4);
    ASSERT_EQ(whal_dbg_sel_program(whal_dbg_sel_table_get()), 0);
    // Both passes write the same values, so only the log can show that there were two.
    EXPECT_EQ(hw_write_log::writes_to(plat_main_window + 0xA45024), (words{3, 3}));
    EXPECT_EQ(hw_write_log::writes_to(plat_main_window + 0xA45028), (words{4, 4}));
    // The first mask's register is written once, although the block is programmed twice. Block
    // 1029 uses this same register for its first select.
    EXPECT_EQ(hw_write_log::writes_to(plat_main_window + 0xA4501C), (words{1}));
    EXPECT_EQ(hw_write_log::writes_to(plat_main_window + 0xA300B0).size(), 2u);
    EXPECT_EQ(common(0xA300B0) & 0xF, 1u);
}

TEST_F(WhalDbgSel, NullTableOrNoWindowProgramsNothing)
{
    EXPECT_EQ(whal_dbg_sel_program(static_cast<const whal_dbg_sel_table *>(nullptr)), -1);
    EXPECT_FALSE(pcie_mac::wrote_window());
}

TEST_F(WhalDbgSel, PhyCaptureAndRegisterSelectGoToTheMacsPhy)
{
    whal_dev *dev = whal_default_dev();
    // The PHY's debug record is global, so it is saved here, emptied for the counts below and put
    // back at the end.
    const phyrf_debug_state saved = phyrf_debug;
    phyrf_debug = phyrf_debug_state{};
    // Any object will do as a PHY handle: the test only checks that its address is passed on.
    int phy_record = 0;
    dev->phy = &phy_record;
    whal_phy_debug_capture(dev);
    EXPECT_EQ(phyrf_debug.captures, 1u);
    EXPECT_EQ(phyrf_debug.last_phy, &phy_record);
    struct kase {
        // The order matters. Any nonzero argument selects 0x501 and zero 0xE301, and the MAC 1
        // case expects the 0x501 left by the case before it, so its zero must have had no effect.
        uint32_t mac_id, on, want;
    } const cases[] = {{0, 1, 0x501}, {0, 0, 0xE301}, {0, 7, 0x501}, {1, 0, 0x501}};
    for (const kase &c : cases) {
        whal_phy_dbg_reg_select(c.mac_id, c.on);
        EXPECT_EQ(phyrf_debug.dbg_select, c.want) << c.mac_id << " " << c.on;
    }
    /* Without a PHY handle neither reaches the PHY. */
    dev->phy = nullptr;
    whal_phy_debug_capture(dev);
    whal_phy_dbg_reg_select(0, 0);
    EXPECT_EQ(phyrf_debug.captures, 1u);
    // A zero that reached the PHY would have left 0xE301, so the 0x501 still there shows the call
    // stopped at the null handle.
    EXPECT_EQ(phyrf_debug.dbg_select, 0x501u);
    whal_phy_debug_capture(nullptr);
    EXPECT_EQ(phyrf_debug.captures, 1u);
    phyrf_debug = saved;
}

TEST_F(WhalDbgSel, WlanStartAddsTheSettingsSelectionsLowestIdFirst)
{
    auto configure = [](uint32_t id, uint32_t m0, uint32_t m1) {
        // An id is marked by one bit in an array of 32-bit words: 1029 is bit 5 of word 32.
        whal_dbg_sel_cfg_ids[id / 32] |= 1u << (id % 32);
        whal_dbg_sel_id_masks[id][0] = m0;
        whal_dbg_sel_id_masks[id][1] = m1;
    };
    // The ids are set out of order on purpose, to show that the rows follow the id and not the
    // order of configuration.
    configure(1029, 0x55, 0);
    configure(3, 1, 2);
    configure(7, 0, 0); /* no masks: ignored */
    // Added by hand before the start, this selection must be gone afterwards.
    whal_debug_set_trace_cfg(0, 12, 9, 9, 9, 9);
    // The return value counts the selections added, while used also includes row 0, hence 2 here
    // and 3 below.
    EXPECT_EQ(whal_dbg_sel_wlan_start(), 2u);
    const whal_dbg_sel_table *t = whal_dbg_sel_table_get();
    EXPECT_EQ(t->used, 3u) << "the table began afresh";
    EXPECT_EQ(t->row[1].block_id, 3u);
    EXPECT_EQ((words{t->row[1].mask, t->row[1].mask + 4}), (words{1, 2, 0, 0}));
    EXPECT_EQ(t->row[2].block_id, 1029u);
    EXPECT_EQ(t->row[2].mac_id, 0u);
    EXPECT_EQ(t->row[3].block_id, WHAL_DBG_SEL_FREE);
    /* More configured ids than rows: the first 29 are kept. */
    for (uint32_t id = 100; id < 140; id++)
        configure(id, id, 0);
    // Id 7 still has no masks and takes no row. Id 3 and the 28 ids from 100 to 127 make up the
    // 29, so 1029, present in the first run, is now pushed out.
    EXPECT_EQ(whal_dbg_sel_wlan_start(), 29u);
    EXPECT_EQ(t->row[29].block_id, 127u) << "ids 3 and 100-127 fill the rows; 128 on and 1029 find none";
    for (uint32_t r = 1; r < WHAL_DBG_SEL_ROWS; r++)
        EXPECT_NE(t->row[r].block_id, 1029u) << r;
    // The settings are globals that the fixture does not reset, so they are cleared here to keep
    // them out of other tests.
    memset(whal_dbg_sel_cfg_ids, 0, sizeof whal_dbg_sel_cfg_ids);
    memset(whal_dbg_sel_id_masks, 0, sizeof whal_dbg_sel_id_masks);
    EXPECT_EQ(whal_dbg_sel_wlan_start(), 0u) << "no settings, no selections";
}

}  // namespace
