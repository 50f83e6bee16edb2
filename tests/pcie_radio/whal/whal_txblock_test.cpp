// Transmit blocking of the PCIe-radio MAC: what a block and an unblock
// request write to the block register pairs and the summary, and the
// acknowledge of the block status word.
#include <gtest/gtest.h>

#include "chips/pcie/mac_txblock.h"
#include "hw/hw_chip.h"
#include "pcie_radio/whal/whal_txblock.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_mac.h"

namespace {

struct TxBlock : pcie_test::fixture {
    whal_dev *dev = nullptr;
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        dev = pcie_mac::fresh_mac0();
        // The block flags and the summary are also kept in software and outlive a test, so they
        // are dropped together with the registers.
        whal_txblock_forget();
        // Value and mask registers both start at 0. The block code merges into old contents in
        // places, so leftovers would show up in the wanted values.
        for (uint32_t off = 0x9000; off < 0x9300; off += 4)
            hw_chip::reg_write(MAC_WINDOW + off, 0);
        hw_chip::reg_write(MAC_WINDOW + MAC_TXBLK_PCU_MASK, 0);
        // Cleared last, so that the zeroing above does not count as writes of the code under test.
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_txblock_forget();
        pcie_test::fixture::TearDown();
    }
    static uint32_t reg(uint32_t off) { return hw_chip::reg_read(MAC_WINDOW + off); }
    static void set(uint32_t off, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + off, v); }
    static std::vector<uint32_t> writes(uint32_t off) { return pcie_mac::writes_to(off); }
    static constexpr uint32_t bit(uint32_t b) { return 1u << b; }
};

TEST_F(TxBlock, AnEmptyRequestStillWritesTheQueueWordAndTheSummary)
{
    whal_mac_block_tx(dev, 0);
    // Bit 0 of the queue word is set even when no queue is asked for, in the value and in the mask
    // register. That is why blocking bits 8 and 26 below wants 0x19, which is bits 3 and 4 plus
    // this bit 0.
    EXPECT_EQ(writes(MAC_TXBLK_QUEUE), (std::vector<uint32_t>{1u}));
    EXPECT_EQ(writes(MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF), (std::vector<uint32_t>{1u}));
    EXPECT_EQ(writes(MAC_TXBLK_SUMMARY), (std::vector<uint32_t>{0u}));
    EXPECT_EQ(whal_txblock_state_get()->txblock_flags, 0u);
}

TEST_F(TxBlock, BlockAndUnblockCases)
{
    struct row {
        const char *what;
        // Request bits are not register bits. Request bit 4 ends up as 0x20000 in the link mask
        // and request bit 21 as 0x100000, so blocking 0 and 4 and then releasing 0 must leave
        // 0x20000 alone.
        uint32_t block, unblock;
        uint32_t reg, want_reg;
        // Release is not symmetrical for all groups. After bit 12, or bits 6 and 20, are released
        // the group mask is 0 but summary bit 5 stays set; after bit 29 is released summary bit 2
        // is clear while the mask register still holds 0x40.
        uint32_t summary_set, summary_clear; /* bits that must be set / clear after both */
    } const rows[] = {
        {"link 0+4, unblock 0", bit(0) | bit(4), bit(0), MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF, 0x20000u, bit(9), 0},
        {"link 0+4, unblock both", bit(0) | bit(4), bit(0) | bit(4), MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF, 0, 0, bit(9)},
        {"link 21", bit(21), 0, MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF, 0x100000u, bit(9), 0},
        {"bit 12 leaves bit 5", bit(12), bit(12), MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, 0, bit(5), 0},
        {"group leaves bit 5", bit(6) | bit(20), bit(6) | bit(20), MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, 0, bit(5), 0},
        {"group mapped", bit(6) | bit(17) | bit(18), 0, MAC_TXBLK_GRP, 0x200801u, bit(5), 0},
        {"bit 29 cleared by unblock", bit(29), bit(29), MAC_TXBLK_2 + MAC_TXBLK_MASK_OF, 0x40u, 0, bit(2)},
        {"bit 30 cleared by unblock", bit(30), bit(30), MAC_TXBLK_SCHED + MAC_TXBLK_MASK_OF, 0, 0, bit(13)},
        {"bit 30 blocked", bit(30), 0, MAC_TXBLK_SCHED + MAC_TXBLK_MASK_OF, 1u, bit(13), 0},
        {"queue 8 and 26", bit(8) | bit(26), 0, MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF, 0x19u, 0, 0},
        {"queue unblocked", bit(8) | bit(26), bit(8) | bit(26), MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF, 0, 0, 0},
        {"status enable", bit(2), 0, MAC_TXBLK_STATUS_EN, 0x424u, 0, 0},
        {"status enable released", bit(2), bit(2), MAC_TXBLK_STATUS_EN, 0, 0, 0},
        {"pause", bit(1), 0, MAC_TXBLK_PCU_MASK, 0xBFFFFF3Du, 0, 0},
        {"pause released", bit(1), bit(1), MAC_TXBLK_PAUSE, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Block flags add up over calls, so each row needs an empty state to start from.
        SetUp();
        whal_mac_block_tx(dev, r.block);
        EXPECT_EQ(whal_txblock_state_get()->txblock_flags, r.block);
        // An unblock word of 0 means that the row ends with the block, and no empty release is
        // sent.
        if (r.unblock != 0)
            whal_mac_unblock_tx(dev, r.unblock);
        EXPECT_EQ(reg(r.reg), r.want_reg);
        const uint32_t sum = reg(MAC_TXBLK_SUMMARY);
        // The summary register and its software copy must agree, whichever path wrote them last.
        EXPECT_EQ(sum, whal_txblock_state_get()->txblock_summary);
        EXPECT_EQ(sum & r.summary_set, r.summary_set);
        EXPECT_EQ(sum & r.summary_clear, 0u);
        // Releasing takes away only the named request bits: 0x11 with 0x1 released leaves 0x10.
        EXPECT_EQ(whal_txblock_state_get()->txblock_flags, r.block & ~r.unblock);
    }
}

TEST_F(TxBlock, BlockAllWritesItsElevenPairsMaskFirst)
{
    // Presetting all ones makes the kept bits visible: a bit that ends as 0 was masked out, and a
    // bit that ends as 1 was kept or set.
    for (uint32_t off = 0x9000; off < 0x9050; off += 4) {
        set(off, 0xFFFFFFFFu);
        set(off + MAC_TXBLK_MASK_OF, 0xFFFFFFFFu);
    }
    hw_model::write_log_clear();
    whal_mac_block_tx(dev, bit(31));
    std::vector<uint32_t> order;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        uint32_t off = w.addr - dev->base;
        // The queue pair is left out because any block request writes it, even an empty one; what
        // remains belongs to the block-all request.
        if (off >= 0x9000 && off < 0x9150 && off != MAC_TXBLK_QUEUE && off != MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF)
            order.push_back(off);
    }
    ASSERT_EQ(order.size(), 22u);
    for (size_t i = 0; i < order.size(); i += 2) {
        SCOPED_TRACE(order[i]);
        // In each pair the mask register comes directly before its value register, so the log
        // alternates between the two.
        EXPECT_EQ(order[i], order[i + 1] + MAC_TXBLK_MASK_OF);
    }
    // Old all ones: each kept mask OR its set value (both registers alike,
    // the request group's value register plainly written).
    EXPECT_EQ(reg(0x9100), 0x2FBF8u | 0x10407u);
    // The two halves of the expression are complementary, and the result is 0x3FFFF: old bits
    // above bit 17 are gone.
    EXPECT_EQ(reg(0x9000), 0x2FBF8u | 0x10407u);
    EXPECT_EQ(reg(0x910C), 0xFFFFF24u | 0x100000DBu);
    // The kept mask drops bits 12, 15 and 17 and the set value restores 15 and 17, so of the old
    // ones only bit 12 is lost.
    EXPECT_EQ(reg(MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF), ~0x29000u | 0x28000u);
    EXPECT_EQ(reg(MAC_TXBLK_GRP), 0x28000u);
    // The old ones above bit 3 are gone, so here nothing of the previous value survives.
    EXPECT_EQ(reg(0x902C), 0xFu);
    EXPECT_EQ(reg(MAC_TXBLK_SUMMARY) & 0x31CAFu, 0x31CAFu);
    // Unblocking all writes no pair.
    hw_model::write_log_clear();
    whal_mac_unblock_tx(dev, bit(31));
    EXPECT_TRUE(writes(0x9100).empty());
    // The summary bits also survive the release of everything, so a caller cannot take a clear
    // summary as its result.
    EXPECT_EQ(reg(MAC_TXBLK_SUMMARY) & 0x31CAFu, 0x31CAFu);
}

TEST_F(TxBlock, AcknowledgeWritesBackOnlyTheStatusBits)
{
    struct row {
        uint32_t status, want_write;
        // Kept apart from want_write, because no write at all and a write of 0 are different
        // results, and the log tells them apart.
        bool written;
    } const rows[] = {{0, 0, false}, {0xFFFFE000u, 0, false}, {0x1u, 0x1u, true}, {0xFFFFFFFFu, 0x1FFFu, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.status);
        set(MAC_TXBLK_STATUS, r.status);
        hw_model::write_log_clear();
        // Only the low 13 bits, 0x1FFF, are acknowledged. A status of 0xFFFFE000 has none of them
        // set and therefore causes no write.
        whal_mac_ack_block_status(dev->base);
        const auto w = writes(MAC_TXBLK_STATUS);
        EXPECT_EQ(w.empty(), !r.written);
        if (r.written)
            EXPECT_EQ(w, (std::vector<uint32_t>{r.want_write}));
    }
}

}  // namespace
