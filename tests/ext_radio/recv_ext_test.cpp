// The attached chip's receive command against the chip's command block 16
// bytes above the integrated one (answered, never completing, PMAC busy),
// the receive rings and holds, the filter mode words, the 10-bit DMAC
// level test of a receive hang and the post-reset receive words.
#include <gtest/gtest.h>

#include <vector>

#include "chips/ext/recv.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_err_ext.h"
#include "ext_radio/whal/whal_recv_ext.h"
#include "hw/hw_model.h"
#include "tests/support/ext_chip_rig.h"
#include "whal/whal_dev.h"

namespace ext_recv {

namespace {

/* MAC 0's window, outside the PHY area the chip model keeps itself. */
constexpr uint32_t k_win_ofs = 0xA80000u;

// Registers are peeked and poked through the integrated model at WLSX_BASE_ADDR + offset, whereas
// the access log holds addresses based on ext_rig::k_v, so log searches add that base instead.
uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }
void poke(uint32_t ofs, uint32_t v) { hw_model::poke(WLSX_BASE_ADDR + ofs, v); }

// Counts logged reads of one register and skips writes to it. The count runs from the last
// log_clear(), so a test clears the log just before the call it measures.
uint32_t reads_of(uint32_t ofs)
{
    uint32_t n = 0;
    for (const hw_ext::access &a : hw_ext::log())
        n += !a.write && a.addr == ext_rig::k_v + ofs ? 1u : 0u;
    return n;
}

struct RecvExt : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        /* The integrated model's registers start afresh: the tests share
         * offsets (a timer enable is a receive ring's control word). */
        hw_model::reset();
        platform_target_reg_base_init();
        // A zeroed device has mac_id 0, so each test starts as MAC 0 unless it sets another.
        dev = whal_dev{};
        dev.regs = wlsx_reg(k_win_ofs);
        whal_opts = nullptr;
        g_whal_recv_filter[0] = g_whal_recv_filter[1] = {};
        hw_ext::serve_rx_cmd(true);
        // Cleared last, so that accesses made during setup do not count in a test.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // A test may point whal_opts at a record on its own stack; the pointer must not outlive
        // that test.
        whal_opts = nullptr;
        hw_ext::set_umac_fault(hw_ext::umac_fault::none);
        ext_rig::fixture::TearDown();
    }
    whal_dev dev{};
};

}  // namespace

TEST_F(RecvExt, ACommandCompletesWithItsResponseOrIsCountedAfterItsPollsWithTheWindowClosed)
{
    // want_done is the return value. A failed command raises exactly one of busy and timeouts,
    // though both failures take the same 601 status reads.
    struct row {
        const char *name;
        bool never;
        uint32_t mac;
        bool pmac_busy;
        uint32_t want_done, busy, timeouts, status_reads;
    };
    for (const row &r : {row{"answered", false, 0, false, 1, 0, 0, 1},
                         row{"never completes", true, 0, false, 0, 0, 1, 601},
                         row{"PMAC 1 busy", true, 1, true, 0, 1, 0, 601},
                         row{"busy status on MAC 2 is no PMAC", true, 2, true, 0, 0, 1, 601}}) {
        SCOPED_TRACE(r.name);
        hw_ext::set_umac_fault(r.never ? hw_ext::umac_fault::rx_cmd_never_done : hw_ext::umac_fault::none);
        // Both PMACs get the same status and the enable bit is set in every row, so in the two
        // busy rows only the MAC id decides between a busy failure (MAC 1) and a timeout (MAC 2).
        for (uint32_t m = 0; m < 2; m++) {
            poke(EXT_PMAC_BUSY_STATUS[m], r.pmac_busy ? EXT_PMAC_BUSY_BIT : 0u);
            poke(EXT_PMAC_BUSY_ENABLE[m], EXT_PMAC_BUSY_BIT);
        }
        // Bit 7 is clear in this starting value, so the opening write stands out and the restored
        // word can be compared exactly.
        poke(EXT_RX_CMD_WINDOW, 0x5u);
        hw_ext::log_clear();
        whal_recv_cmd_ctx c{};
        c.mac_id = r.mac;
        const whal_recv_cmd cmd{0x1234ABCDu, 0x77};
        EXPECT_EQ(whal_recv_cmd_issue(&c, &cmd), r.want_done);
        EXPECT_EQ(c.pmac_busy_fails, r.busy);
        EXPECT_EQ(c.timeouts, r.timeouts);
        /* the first read and one after each of the 600 delays */
        EXPECT_EQ(reads_of(EXT_RX_CMD_STATUS), r.status_reads);
        EXPECT_EQ(reg(EXT_RX_CMD_FIELDS), 3u << 16 | 0x77u);
        /* the window was open while the command ran and is closed again */
        bool opened = false;
        // The final register value cannot show that the window opened, because it is back at 0x5;
        // only a logged write with bit 7 set proves it.
        for (const hw_ext::access &a : hw_ext::log())
            opened |= a.write && a.addr == ext_rig::k_v + EXT_RX_CMD_WINDOW && (a.value & 0x80u) != 0;
        EXPECT_TRUE(opened);
        EXPECT_EQ(reg(EXT_RX_CMD_WINDOW), 0x5u);
        if (r.want_done) {
            // The model answers with the command word and its complement, here 0x1234ABCD and
            // 0xEDCB5432. Without an answer the context keeps its initial zero.
            EXPECT_EQ(c.resp[0], 0x1234ABCDu);
            EXPECT_EQ(c.resp[1], ~0x1234ABCDu);
        } else {
            EXPECT_EQ(c.resp[0], 0u);
        }
    }
}

TEST_F(RecvExt, TheRingsAnswerTheirCountAndIdleBitAndRingsAbove2MakeNoAccess)
{
    // Ring registers lie 120 bytes apart. The count is bits 8-23, so 0xFF12345F reads as 0x1234
    // and the outer bytes must be dropped.
    poke(EXT_RX_RING_COUNT + 120u, 0xFF12345Fu);
    // Bit 7 of the control word is the idle bit: ring 2 answers 1, while ring 1's untouched word
    // answers 0.
    poke(EXT_RX_RING_CTRL + 240u, 0x80u);
    EXPECT_EQ(whal_recv_ring_status(1, 1), 0x1234u);
    EXPECT_EQ(whal_recv_ring_pending(1), 0x1234u);
    EXPECT_EQ(whal_recv_ring_status(2, 0), 1u);
    EXPECT_EQ(whal_recv_ring_status(1, 0), 0u);
    whal_recv_ring_program(2, 1, 3);
    EXPECT_EQ(reg(EXT_RX_RING_VALUE + 240u), 3u);
    EXPECT_EQ(reg(EXT_RX_RING_CTRL + 240u), 0xC0u);
    // Each ring has two pointer words, so ring 2 starts at byte 16. Clearing takes the low 16 bits
    // and keeps the upper half, 0xABCD here.
    poke(EXT_RX_RING_PTRS + 16u, 0xABCD1234u);
    poke(EXT_RX_RING_PTRS + 20u, 0x0000FFFFu);
    whal_recv_ring_clear_ptrs(2);
    EXPECT_EQ(reg(EXT_RX_RING_PTRS + 16u), 0xABCD0000u);
    EXPECT_EQ(reg(EXT_RX_RING_PTRS + 20u), 0u);

    // The empty log shows that the ring number is checked before a register offset is used, even
    // for 0xFFFFFFFF.
    hw_ext::log_clear();
    EXPECT_EQ(whal_recv_ring_status(3, 1), 0u);
    EXPECT_EQ(whal_recv_ring_status(0xFFFFFFFFu, 0), 0u);
    whal_recv_ring_program(3, 1, 1);
    whal_recv_ring_clear_ptrs(3);
    whal_recv_ring_set_enable(7, 1);
    EXPECT_TRUE(hw_ext::log().empty());
}

TEST_F(RecvExt, TheFilterModeSetsOnlyItsBitsAndBit6ClearsOnTheMacsWord)
{
    struct row {
        uint32_t mac, mode, before, after;
    };
    // Bit 16 is set in every mode. Mode 1 adds bit 0, mode 2 adds bits 0 and 1, and modes 0 and 3
    // add neither. Bits already set stay: mode 1 on 0x2 gives 0x10003.
    for (const row &r : {row{0, 3, 0x2u, 0x10002u},
                         row{0, 2, 0u, 0x10003u},
                         row{0, 1, 0x2u, 0x10003u},
                         row{0, 0, 0u, 0x10000u},
                         row{1, 2, 0u, 0x10003u},
                         row{5, 1, 0u, 0x10001u}}) {
        SCOPED_TRACE(testing::Message() << "mac " << r.mac << " mode " << r.mode);
        dev.mac_id = (uint8_t)r.mac;
        // MAC 0 uses the first word and the other MACs tried here, 1 and 5, share the second. The
        // opposite word is checked too, to catch a write to the wrong one.
        const uint32_t m = r.mac == 0 ? 0 : 1;
        poke(EXT_RX_FILTER_MODE[m], r.before);
        poke(EXT_RX_FILTER_MODE[1 - m], 0);
        whal_recv_set_filter_mode(&dev, r.mode, 0x99);
        EXPECT_EQ(reg(EXT_RX_FILTER_MODE[m]), r.after);
        EXPECT_EQ(reg(EXT_RX_FILTER_MODE[1 - m]), 0u);
        EXPECT_NE(reg(EXT_RX_FILTER_CTRL[m]) & 4u, 0u);
        EXPECT_EQ(reg(EXT_RX_FILTER_BASE[m]), 0x232020u);
        EXPECT_EQ(g_whal_recv_filter[m].mode, r.mode);
        EXPECT_EQ(g_whal_recv_filter[m].value, 0x99u);
    }
    for (uint32_t mac : {0u, 1u, 5u}) {
        const uint32_t m = mac == 0 ? 0 : 1;
        poke(EXT_RX_FILTER_MODE[0], 0xFFu);
        poke(EXT_RX_FILTER_MODE[1], 0xFFu);
        whal_recv_mode_bit6_clear(mac);
        EXPECT_EQ(reg(EXT_RX_FILTER_MODE[m]), 0xBFu) << mac;
        EXPECT_EQ(reg(EXT_RX_FILTER_MODE[1 - m]), 0xFFu) << mac;
    }
}

TEST_F(RecvExt, ADmacLevelThatStaysTheSameAndNonZeroInItsTenBitsIsAHang)
{
    struct row {
        uint32_t mac, level, hung;
    };
    // Only the low ten bits count: 0xFC00 masks to 0 and is no hang, while 0xFFFFF401 masks to 1
    // and is one.
    for (const row &r : {row{0, 0x100, 1},
                         row{1, 0x3FF, 1},
                         row{0, 0x5, 1},
                         row{0, 0, 0},
                         row{0, 0xFC00, 0},
                         row{1, 0xFFFFF401, 1},
                         row{1, 0xFFFFFC00, 0}}) {
        SCOPED_TRACE(r.level);
        poke(EXT_DMAC_LEVEL[r.mac], r.level);
        hw_ext::log_clear();
        EXPECT_EQ(whal_recv_dmac_level_hung(r.mac), r.hung);
        // The level is read three times in every row, also when it is zero.
        EXPECT_EQ(reads_of(EXT_DMAC_LEVEL[r.mac]), 3u);
    }
    // MAC 2 has no level or status register, so both calls answer 0 without touching the chip.
    hw_ext::log_clear();
    EXPECT_EQ(whal_recv_dmac_level_hung(2), 0u);
    EXPECT_EQ(whal_pmac_status_read(2), 0u);
    EXPECT_TRUE(hw_ext::log().empty());
    poke(EXT_PMAC_STATUS[1], 0x1800000u);
    EXPECT_EQ(whal_pmac_status_read(1), 0x1800000u);
}

TEST_F(RecvExt, TheHoldsAndTheOptionClearFollowTheirMac)
{
    whal_recv_hold_set(&dev);
    EXPECT_EQ(reg(EXT_RX_HOLD) & 1u, 1u);
    EXPECT_EQ(reg(EXT_RX_HOLD_MAC[0]) & 2u, 2u);
    EXPECT_EQ(reg(EXT_RX_HOLD_MAC[1]) & 2u, 0u);
    // MAC 3 maps to the second hold word, like the other non-zero MACs in the filter test.
    dev.mac_id = 3;
    whal_recv_hold_set(&dev);
    EXPECT_EQ(reg(EXT_RX_HOLD_MAC[1]) & 2u, 2u);
    // The clear takes no device: it releases the shared bit and both MACs' bits at once.
    whal_recv_hold_clear();
    EXPECT_EQ(reg(EXT_RX_HOLD) & 1u, 0u);
    EXPECT_EQ(reg(EXT_RX_HOLD_MAC[0]) & 2u, 0u);
    EXPECT_EQ(reg(EXT_RX_HOLD_MAC[1]) & 2u, 0u);
    // Only bit 0 of the value reaches the register, so 3 is stored as 1.
    whal_recv_hold_write(3);
    EXPECT_EQ(reg(EXT_RX_HOLD), 1u);

    poke(EXT_RX_OPT, 3);
    whal_recv_cfg_opt_clear(); /* no option record */
    whal_opts_rec opts{};
    whal_opts = &opts;
    whal_recv_cfg_opt_clear(); /* the option off */
    EXPECT_EQ(reg(EXT_RX_OPT), 3u);
    // With the option on, only bit 0 is cleared, taking 3 to 2.
    opts.rx_opt = 1;
    whal_recv_cfg_opt_clear();
    EXPECT_EQ(reg(EXT_RX_OPT), 2u);
}

TEST_F(RecvExt, ThePostResetConfigurationSetsBits25And27OfItsWindowWord)
{
    const uint32_t w = k_win_ofs;
    poke(w + EXT_WIN_RX_CFG_B, 0x1u);
    poke(w + EXT_WIN_RX_CFG_C, 0xFFFFFFFFu);
    poke(w + EXT_WIN_RX_CFG_D, 0x0000FF00u);
    // With a second argument of 0 the two timers are still written, but the bits in word B are
    // not.
    whal_recv_reset_config(&dev, 0);
    EXPECT_EQ(reg(w + EXT_WIN_RX_CFG_B), 0x1u);
    EXPECT_EQ(reg(w + EXT_WIN_RX_TIMER_A), 375u);
    EXPECT_EQ(reg(w + EXT_WIN_RX_TIMER_B), 375u);
    whal_recv_reset_config(&dev, 1);
    // The poked bit 0 must survive, which shows that bits 25 and 27 are added to the word: 0x1
    // becomes 0x0A000001.
    EXPECT_EQ(reg(w + EXT_WIN_RX_CFG_B), 0x1u | 1u << 25 | 1u << 27);
    // Bytes 1 and 3 are replaced and bytes 0 and 2 kept, so all ones become 0x04FF10FF.
    EXPECT_EQ(reg(w + EXT_WIN_RX_CFG_C), 0x04001000u | 0x00FF00FFu);
    EXPECT_EQ(reg(w + EXT_WIN_RX_CFG_D), 0xFF000000u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(reg(w + EXT_WIN_RX_ERR_MASK + 4 * i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(reg(EXT_RX_ERR_MASK), 0xFFFFFFFFu);
    hw_ext::log_clear();
    // A null device returns before any register access, including the words outside the window.
    whal_recv_reset_config(nullptr, 1);
    EXPECT_TRUE(hw_ext::log().empty());
}

}  // namespace ext_recv
