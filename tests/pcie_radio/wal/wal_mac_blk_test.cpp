// The WAL's MAC block interrupts over the chip model: what the collector
// reads, acknowledges and gathers per block (and refuses for ids without a
// word), the panic and error dispatchers' order, the blocks handled in
// place, and the device reset requests a handler's reset wish becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pcie_log.h"
#include "tests/support/pcie_mac_blk.h"

namespace {

// Fixture over the shared block model. The tests follow one path: raise() sets a block's status
// bits in the modelled registers, wal_mac_intr_collect() moves them into the masks, block bitmaps
// and counts behind st, and the panic or error dispatcher runs the handlers for the flagged blocks
// and turns their reset wishes into device reset requests.
struct WalMacBlk : pcie_mac_blk::Blocks {
    wal_mac_pdev pdev{};
    void SetUp() override
    {
        // The base runs first because pdev is built from the dev it provides. The table tests call
        // SetUp() again for each row, so this also replaces the pdev that the previous row
        // changed.
        pcie_mac_blk::Blocks::SetUp();
        pdev = wal_mac_pdev{dev, 0};
    }
    // First words of the panic and WDOG error formats logged since the mark, in log order, which
    // makes the result the order of dispatch. A format starting "MCMN panic interrupt on PDEV"
    // yields "MCMN". Only the format is searched, not its arguments.
    static std::vector<std::string> panic_lines(uint32_t from)
    {
        std::vector<std::string> out;
        for (const pcie_log::rec &r : pcie_log::since(from))
            if (r.fmt.find(" panic interrupt on PDEV") != std::string::npos ||
                r.fmt.find(" WDOG error interrupt on PDEV") != std::string::npos)
                out.push_back(r.fmt.substr(0, r.fmt.find(' ')));
        return out;
    }
};

// Raises panics and errors together, collects once, then checks each id's registers and gathered
// state. Ids and words are not the same numbering: block 26 gathers into word 24, while ids 24 and
// 25 have no word of their own.
TEST_F(WalMacBlk, CollectorGathersEachFlaggedBlockAndAcknowledgesIt)
{
    struct row {
        uint32_t id, bits;
        bool is_error;
        int word; /* -1: no word, nothing gathered */
    } const rows[] = {
        {21, 0x30, false, 21},
        {26, 0x40, false, 24},
        {3, 0x8, false, 3},
        {4, 0x1, false, -1},
        {24, 0x1, false, -1},
        {25, 0x1, false, -1},
        {5, 0x6, true, 5},
        {18, 0x1, true, -1},
    };
    for (const row &r : rows)
        raise(r.id, r.bits, r.is_error);
    mac_reg(MAC_BLK_PANIC_STATUS + 4 * 7, 0x1); /* status without its summary bit */
    // Four blocks count: panics 21, 26 and 3, and error 5. The four rows without a word are left
    // out of the return value.
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 4u);
    // The block bitmaps are built by id, not by word, so block 26 is expected as bit 26 although
    // its bits sit in word 24.
    uint32_t panic_blocks = 0, error_blocks = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << (r.is_error ? " error" : " panic"));
        const uint32_t status = (r.is_error ? MAC_BLK_ERROR_STATUS : MAC_BLK_PANIC_STATUS) + 4 * r.id;
        // Checked before the rows without a word are skipped, since a refused id must have its
        // status acknowledged too.
        EXPECT_EQ(mac_reg(status), 0u) << "acknowledged";
        if (r.word < 0) {
            EXPECT_EQ(st->count[r.id], 0u);
            continue;
        }
        EXPECT_EQ((r.is_error ? st->error_mask : st->panic_mask)[r.word], r.bits);
        // seen_mask takes panic and error bits alike. Plain equality holds because no two gathered
        // rows share a word.
        EXPECT_EQ(st->seen_mask[r.word], r.bits);
        EXPECT_EQ(st->count[r.id], 1u);
        (r.is_error ? error_blocks : panic_blocks) |= 1u << r.id;
    }
    EXPECT_EQ(st->panic_blocks, panic_blocks);
    EXPECT_EQ(st->error_blocks, error_blocks);
    EXPECT_EQ(st->seen_blocks, panic_blocks | error_blocks);
    EXPECT_EQ(errors(), 4u) << "one error-path record per id without a word";
    EXPECT_EQ(mac_reg(MAC_BLK_PANIC_SUMMARY), 0u);
    EXPECT_EQ(mac_reg(MAC_BLK_ERROR_SUMMARY), 0u);
    EXPECT_EQ(st->panic_mask[7], 0u) << "a block not in the summary is not read";
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 0u) << "nothing new";

    raise(21, 0x100);
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 1u);
    EXPECT_EQ(st->panic_mask[21], 0x130u) << "bits accumulate until handled";
    // The count grows once per collection that finds the block flagged, not once per bit: 0x30
    // held two bits and counted 1, and 0x100 makes it 2.
    EXPECT_EQ(st->count[21], 2u);
}

// Five blocks panic but only three write a panic line and may wish a reset; blocks 0 and 16 are
// handled in place and show up in the crypto and txole counts instead.
TEST_F(WalMacBlk, PanicsAreDispatchedLowestFirstAndResetWishesRequestAReset)
{
    struct row {
        const char *name;
        // Holds back the requests only: the dispatcher still returns the 3 wishes, but none
        // becomes a request.
        uint32_t no_reset;
        uint32_t reset_on_panic;
        uint32_t wished, requests;
    } const rows[] = {
        {"reset on panic", 0, 1, 3, 3},
        {"held off by the pdev", 1, 1, 3, 0},
        {"only the TXPCU wishes", 0, 0, 1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        // Has to follow SetUp(), which rebuilds pdev and would drop the setting.
        pdev.no_reset = r.no_reset;
        whal_panic_cfg.reset_on_panic = r.reset_on_panic;
        whal_panic_cfg.escalate_on_panic = 0;
        // Raised out of id order, so the ascending order of the lines below comes from the
        // dispatcher.
        raise(26, 0x40);
        raise(21, 0x10);
        raise(3, 0x8);
        raise(0, 0x1);
        raise(16, 0x2);
        ASSERT_EQ(wal_mac_intr_collect(&pdev), 5u);
        const uint32_t m = pcie_log::mark();
        EXPECT_EQ(wal_mac_panic_dispatch(&pdev), r.wished);
        EXPECT_EQ(panic_lines(m), (std::vector<std::string>{"TXPCU0", "RXDMA_DST_RNG", "MCMN"}));
        EXPECT_EQ(st->panic_blocks, 0u);
        // Word 24 stands for block 26 here; the other words carry their block's own id.
        for (uint32_t w : {0u, 3u, 16u, 21u, 24u})
            EXPECT_EQ(st->panic_mask[w], 0u) << w;
        EXPECT_EQ(wal_mac_inplace_get()->crypto, 1u);
        EXPECT_EQ(wal_mac_inplace_get()->txole, 1u);
        EXPECT_EQ(wal_dev_reset_req()->requests, r.requests);
        if (r.requests != 0)
            EXPECT_EQ(wal_dev_reset_req()->last_reason, WAL_RESET_MAC_PANIC);
        // The TXPCU handler wishes a reset in each row, so a 0 here also shows that a block whose
        // flag is cleared is not dispatched again.
        EXPECT_EQ(wal_mac_panic_dispatch(&pdev), 0u) << "nothing left";
    }
}

TEST_F(WalMacBlk, ErrorsAreDispatchedToTheirHandlersWithoutAReset)
{
    // Each block gets a different bit, 1 shifted by id modulo 8: block 5 raises 0x20, block 11
    // raises 0x8 and block 16 raises 0x1.
    for (uint32_t id : {2u, 5u, 11u, 12u, 16u, 17u})
        raise(id, 0x1u << id % 8, true);
    ASSERT_EQ(wal_mac_intr_collect(&pdev), 6u);
    const uint32_t m = pcie_log::mark();
    EXPECT_EQ(wal_mac_error_dispatch(&pdev), 0u);
    EXPECT_EQ(panic_lines(m), (std::vector<std::string>{"RXDMA", "RXPCU", "MXI", "AMPI", "TXOLE", "RXOLE"}));
    // The block flags drop even though block 5's bits stay in error_mask; flag and mask are
    // cleared separately.
    EXPECT_EQ(st->error_blocks, 0u);
    EXPECT_EQ(st->error_mask[11], 0u);
    EXPECT_EQ(st->error_mask[12], 0u);
    EXPECT_EQ(st->error_mask[16], 0u);
    EXPECT_EQ(st->error_mask[5], 0x20u) << "the RXPCU error stays until the next reset";
    EXPECT_EQ(wal_dev_reset_req()->requests, 0u);
    // Written twice because both the RXPCU and the RXOLE error handlers dump these registers.
    EXPECT_EQ(pcie_log::find(m, "RXPCU_FSM_STATUS 0/1/2: 0x%x, 0x%x, 0x%x, SFM_R0_AVAILABLE_BUFFERS : 0x%x ").size(),
              2u);
}

TEST_F(WalMacBlk, EachBlockHandlerEntryDoesItsBlocksWorkThroughTheDispatcher)
{
    /* Trace mode 2 makes a fatal bit of the block's own mask a reset wish,
     * so an entry reading another block's word (an empty one) wishes none. */
    struct row {
        uint32_t id, bits;
        bool is_error;
        const char *name;                  /* first word of the block's line */
        uint32_t left;                     /* bits still in the block's word */
        uint32_t wished;                   /* reset wishes (and requests) */
        uint32_t whal_mac_stats::*counter; /* the one counter that grows, or none */
        const char *extra;                 /* a further line the handler writes */
    } const rows[] = {
        {1, 0x2, false, "TXDMA", 0, 1, &whal_mac_stats::txdma_panic_stuck, nullptr},
        {2, 0x200000, false, "RXDMA", 0, 1, nullptr, nullptr},
        {3, 0x8, false, "TXPCU0", 0, 1, nullptr, "TXPCU_R1_DEBUG registers"},
        {5, 0x1, false, "RXPCU0", 0, 0, nullptr, nullptr},
        {6, 0x3, false, "RXPCU1", 0x1, 0, &whal_mac_stats::rxpcu1_pmi_error, "RXPCU_R1_PMI_ERROR_STATUS"},
        {7, 0x4, false, "PDG", 0, 1, &whal_mac_stats::pdg_panic_bit2, nullptr},
        {10, 0x400, false, "HWSCH", 0, 1, &whal_mac_stats::hwsch_panic, nullptr},
        {11, 0x1, false, "MXI", 0, 1, &whal_mac_stats::mxi_panic, nullptr},
        {12, 0x4, false, "AMPI", 0, 1, nullptr, nullptr},
        {17, 0x802, false, "RXOLE", 0, 1, &whal_mac_stats::rxole_sm_error, "RXOLE_R1_SM_STATES"},
        {18, 0x1, false, "SFM", 0, 1, &whal_mac_stats::sfm_panic, nullptr},
        {19, 0x1, false, "RXDMA1", 0, 0, nullptr, nullptr},
        {20, 0x10000, false, "RXDMA_SRC_RNG", 0, 1, nullptr, nullptr},
        {21, 0x10, false, "RXDMA_DST_RNG", 0, 1, nullptr, nullptr},
        {22, 0x1, false, "RXDMA1_SRC_RNG", 0, 0, nullptr, nullptr},
        {23, 0x4, false, "RXDMA1_DST_RNG", 0, 1, nullptr, nullptr},
        {26, 0x40, false, "MCMN", 0, 0, &whal_mac_stats::mcmn_panic, nullptr},
        {2, 0x1, true, "RXDMA", 0x1, 0, nullptr, nullptr},
        {5, 0x1, true, "RXPCU", 0x1, 0, nullptr, "RXPCU_FSM_STATUS"},
        {12, 0x1, true, "AMPI", 0, 0, nullptr, nullptr},
        {16, 0x1, true, "TXOLE", 0, 0, nullptr, nullptr},
        {17, 0x1, true, "RXOLE", 0x1, 0, nullptr, "RXPCU_FSM_STATUS"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << (r.is_error ? " error" : " panic"));
        SetUp();
        ASSERT_NE(whal_block_hdlr_find(r.id, r.is_error ? 1 : 0), nullptr);
        // With the general reset on panic off, a wish has to come from the handler's own decision
        // about its bits.
        whal_panic_cfg.reset_on_panic = 0;
        whal_panic_cfg.escalate_on_panic = 0;
        whal_panic_cfg.reset_on_hang = 1;
        dev->panic_trace_mode = 2;
        raise(r.id, r.bits, r.is_error);
        ASSERT_EQ(wal_mac_intr_collect(&pdev), 1u);
        const uint32_t m = pcie_log::mark();
        EXPECT_EQ(r.is_error ? wal_mac_error_dispatch(&pdev) : wal_mac_panic_dispatch(&pdev), r.wished);
        EXPECT_EQ(wal_dev_reset_req()->requests, r.wished);
        std::vector<pcie_log::rec> lines;
        bool extra = false;
        for (const pcie_log::rec &l : pcie_log::since(m)) {
            if (l.fmt.find(r.is_error ? " WDOG error interrupt on PDEV" : " panic interrupt on PDEV") !=
                std::string::npos)
                lines.push_back(l);
            // rfind from position 0 matches only at the start of the format, so this is a prefix
            // test.
            if (r.extra != nullptr && l.fmt.rfind(r.extra, 0) == 0)
                extra = true;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].fmt.substr(0, lines[0].fmt.find(' ')), r.name);
        // Asserted rather than expected, because the next checks index args[1] and args[2].
        ASSERT_GE(lines[0].args.size(), 3u);
        EXPECT_EQ(lines[0].args[1], r.bits) << "the block's own word";
        EXPECT_EQ(lines[0].args[2], 1u) << "its total count";
        EXPECT_EQ(extra, r.extra != nullptr);
        // The slot helpers map the id to its word; indexing the mask by id would miss block 26,
        // which lives in word 24.
        const uint32_t *word = r.is_error ? whal_mac_error_slot(st, r.id) : whal_mac_panic_slot(st, r.id);
        // Not always 0: RXPCU1 raises 0x3 and its handler clears only 0x2, leaving 0x1.
        EXPECT_EQ(*word, r.left);
        EXPECT_EQ(r.is_error ? st->error_blocks : st->panic_blocks, 0u);
        EXPECT_EQ(counted(), r.counter != nullptr ? 1u : 0u);
        // A null member pointer means no counter is expected, and it must not be dereferenced.
        if (r.counter != nullptr)
            EXPECT_EQ(whal_mac_stats_get()->*r.counter, 1u);
        EXPECT_EQ(errors(), 0u);
    }
}

TEST_F(WalMacBlk, InjectedAndUnnamedBlocksNeverReachOutsideTheState)
{
    // Keeps the handlers from wishing a reset for each flagged block, so the return value isolates
    // the TXPCU's own wish.
    whal_panic_cfg.reset_on_panic = 0;
    // Sets all 32 flags directly, bypassing the collector: the masks stay empty, and the flags
    // include ids 27 to 31, past the last block.
    st->panic_blocks = 0xFFFFFFFFu;
    st->error_blocks = 0xFFFFFFFFu;
    EXPECT_EQ(wal_mac_panic_dispatch(&pdev), 1u) << "of empty masks only the TXPCU's answer is never 0";
    EXPECT_EQ(wal_mac_error_dispatch(&pdev), 0u);
    EXPECT_EQ(st->panic_blocks, 0u);
    EXPECT_EQ(st->error_blocks, 0u);
    EXPECT_GT(wal_mac_inplace_get()->unhandled, 0u);
    /* Summary bits above the last block id name nothing to read. */
    mac_reg(MAC_BLK_PANIC_SUMMARY, 0xF8000000u);
    // Bits 18 to 31 on the error side, against bits 27 to 31 on the panic side above.
    mac_reg(MAC_BLK_ERROR_SUMMARY, 0xFFFC0000u);
    hw_model::write_log_clear();
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 0u);
    EXPECT_EQ(st->panic_blocks | st->error_blocks, 0u);
    // Two separate null cases: a pdev without a device for the collector, and no pdev at all for
    // the dispatcher. Both return 0.
    wal_mac_pdev none{nullptr, 0};
    EXPECT_EQ(wal_mac_intr_collect(&none), 0u);
    EXPECT_EQ(wal_mac_panic_dispatch(nullptr), 0u);
}

}  // namespace
