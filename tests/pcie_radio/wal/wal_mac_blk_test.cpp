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

struct WalMacBlk : pcie_mac_blk::Blocks {
    wal_mac_pdev pdev{};
    void SetUp() override
    {
        pcie_mac_blk::Blocks::SetUp();
        pdev = wal_mac_pdev{dev, 0};
    }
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
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 4u);
    uint32_t panic_blocks = 0, error_blocks = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "id " << r.id << (r.is_error ? " error" : " panic"));
        const uint32_t status = (r.is_error ? MAC_BLK_ERROR_STATUS : MAC_BLK_PANIC_STATUS) + 4 * r.id;
        EXPECT_EQ(mac_reg(status), 0u) << "acknowledged";
        if (r.word < 0) {
            EXPECT_EQ(st->count[r.id], 0u);
            continue;
        }
        EXPECT_EQ((r.is_error ? st->error_mask : st->panic_mask)[r.word], r.bits);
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
    EXPECT_EQ(st->count[21], 2u);
}

TEST_F(WalMacBlk, PanicsAreDispatchedLowestFirstAndResetWishesRequestAReset)
{
    struct row {
        const char *name;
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
        pdev.no_reset = r.no_reset;
        whal_panic_cfg.reset_on_panic = r.reset_on_panic;
        whal_panic_cfg.escalate_on_panic = 0;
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
        for (uint32_t w : {0u, 3u, 16u, 21u, 24u})
            EXPECT_EQ(st->panic_mask[w], 0u) << w;
        EXPECT_EQ(wal_mac_inplace_get()->crypto, 1u);
        EXPECT_EQ(wal_mac_inplace_get()->txole, 1u);
        EXPECT_EQ(wal_dev_reset_req()->requests, r.requests);
        if (r.requests != 0)
            EXPECT_EQ(wal_dev_reset_req()->last_reason, WAL_RESET_MAC_PANIC);
        EXPECT_EQ(wal_mac_panic_dispatch(&pdev), 0u) << "nothing left";
    }
}

TEST_F(WalMacBlk, ErrorsAreDispatchedToTheirHandlersWithoutAReset)
{
    for (uint32_t id : {2u, 5u, 11u, 12u, 16u, 17u})
        raise(id, 0x1u << id % 8, true);
    ASSERT_EQ(wal_mac_intr_collect(&pdev), 6u);
    const uint32_t m = pcie_log::mark();
    EXPECT_EQ(wal_mac_error_dispatch(&pdev), 0u);
    EXPECT_EQ(panic_lines(m), (std::vector<std::string>{"RXDMA", "RXPCU", "MXI", "AMPI", "TXOLE", "RXOLE"}));
    EXPECT_EQ(st->error_blocks, 0u);
    EXPECT_EQ(st->error_mask[11], 0u);
    EXPECT_EQ(st->error_mask[12], 0u);
    EXPECT_EQ(st->error_mask[16], 0u);
    EXPECT_EQ(st->error_mask[5], 0x20u) << "the RXPCU error stays until the next reset";
    EXPECT_EQ(wal_dev_reset_req()->requests, 0u);
    EXPECT_EQ(pcie_log::find(m, "RXPCU_FSM_STATUS 0/1/2: 0x%x, 0x%x, 0x%x, SFM_R0_AVAILABLE_BUFFERS : 0x%x ").size(),
              2u);
}

TEST_F(WalMacBlk, InjectedAndUnnamedBlocksNeverReachOutsideTheState)
{
    whal_panic_cfg.reset_on_panic = 0;
    st->panic_blocks = 0xFFFFFFFFu;
    st->error_blocks = 0xFFFFFFFFu;
    EXPECT_EQ(wal_mac_panic_dispatch(&pdev), 1u) << "of empty masks only the TXPCU's answer is never 0";
    EXPECT_EQ(wal_mac_error_dispatch(&pdev), 0u);
    EXPECT_EQ(st->panic_blocks, 0u);
    EXPECT_EQ(st->error_blocks, 0u);
    EXPECT_GT(wal_mac_inplace_get()->unhandled, 0u);
    /* Summary bits above the last block id name nothing to read. */
    mac_reg(MAC_BLK_PANIC_SUMMARY, 0xF8000000u);
    mac_reg(MAC_BLK_ERROR_SUMMARY, 0xFFFC0000u);
    hw_model::write_log_clear();
    EXPECT_EQ(wal_mac_intr_collect(&pdev), 0u);
    EXPECT_EQ(st->panic_blocks | st->error_blocks, 0u);
    wal_mac_pdev none{nullptr, 0};
    EXPECT_EQ(wal_mac_intr_collect(&none), 0u);
    EXPECT_EQ(wal_mac_panic_dispatch(nullptr), 0u);
}

}  // namespace
