// The coexistence source of the UMAC summary over the chip model: nothing
// without its summary bit, the sub-block handlers in their order with
// every coexistence interrupt disabled around them, the enables and the
// cellular-coex fields put back with the bits each keeps, the acknowledges,
// and the cellular-coex drain with its re-read and its pass limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chips/pcie/coex.h"
#include "hw/hw_chip_coex.h"
#include "pcie_radio/whal/coex/whal_coex_isr.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "tests/support/pcie_coex.h"

namespace {

struct CoexSourceIsr : pcie_coex::Coex {
    void SetUp() override
    {
        pcie_coex::Coex::SetUp();
        whal_umac_intr_forget();
        whal_intr_attach();
        for (uint32_t r : {MWS_STAT0, MWS_STAT1, MWS_STAT2, MWS_STAT3, MWS_CTL0, MWS_CTL1, MWS_CTL2, MWS_CTL3})
            set(r, 0);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_umac_intr_forget();
        pcie_coex::Coex::TearDown();
    }
    static void all_enables_on()
    {
        for (uint32_t r : {BMH_INT_EN, BMH_MSG_EN, BMH_INT1_EN, SMH_EN, PMH_EN, LMH_EN, MCIM_EN})
            set(r, 0xFFFFFFFFu);
    }
    /* Index of the first write to off in the chip log (or the log's
     * size). */
    static size_t first_write(uint32_t off)
    {
        const auto &log = hw_model::write_log();
        for (size_t i = 0; i < log.size(); i++)
            if (log[i].addr == plat_main_window + off)
                return i;
        return log.size();
    }
};

TEST_F(CoexSourceIsr, NothingHappensWithoutTheSourcesSummaryBit)
{
    all_enables_on();
    hw_chip::coex_raise(hw_chip::COEX_LMH, 0x1);
    set(UMAC_COEX_SUB_EN, 0); /* the sub-bit is not let through: no summary bit */
    hw_model::write_log_clear();
    whal_mws_wci2_isr();
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(CoexSourceIsr, SubHandlersRunInOrderWithEnablesOffAndTheEnablesComeBackWithTheirKeptBits)
{
    mci->act_lmh = 0x3FF;
    mci->act_pmh = 0xFFF;
    all_enables_on();
    hw_chip::coex_raise(hw_chip::COEX_PMH, 0x1);
    hw_chip::coex_raise(hw_chip::COEX_LMH, 0x2);
    set(UMAC_COEX_SUB_EN, 0x7F);
    hw_model::write_log_clear();
    whal_mws_wci2_isr();
    /* Each enable: the disable (0) first, the restore last. */
    struct row {
        uint32_t reg, restored;
    } const rows[] = {
        {BMH_INT_EN, 0xBFFFFBFFu},
        {BMH_INT1_EN, 0x7FFFFFFFu},
        {BMH_MSG_EN, 0xFFCu},
        {SMH_EN, 0x3FFu},
        {PMH_EN, 0xFFFu},
        {LMH_EN, 0x3FFu},
        {MCIM_EN, 0x7FFFFu},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.reg);
        const auto w = writes_to(r.reg);
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(w.front(), 0u);
        EXPECT_EQ(w.back(), r.restored);
    }
    const size_t lmh = first_write(LMH_CLR), pmh = first_write(PMH_CLR);
    EXPECT_LT(lmh, pmh) << "LMH (sub-bit 1) before PMH (sub-bit 2)";
    EXPECT_LT(first_write(LMH_EN), lmh) << "disabled before the handlers";
    EXPECT_EQ(reg(LMH_RAW) & 0x2u, 0u);
    EXPECT_EQ(reg(PMH_RAW) & 0x1u, 0u);
    EXPECT_EQ(writes_to(UMAC_COEX_SUB), (std::vector<uint32_t>{0x6u}));
    EXPECT_EQ(writes_to(UMAC_SUMMARY), (std::vector<uint32_t>{UMAC_SRC_COEX}));
    EXPECT_GT(first_write(UMAC_SUMMARY), pmh);
}

TEST_F(CoexSourceIsr, CellularMessagesAreDrainedAndTheirFieldsPutBack)
{
    mws_ctx *m = with_mws();
    m->mask_a = m->mask_b = m->mask_c = m->mask_d = 0xFFFFFFFFu;
    set(MWS_CTL0, 0x12345678u);
    set(MWS_CTL1, 0xFFFFu);
    set(MWS_CTL2, 0xFFFu);
    set(MWS_CTL3, 0xFFu);
    set(MWS_STAT0, 0x2);
    set(MWS_STAT1, 0x100);
    set(UMAC_COEX_SUB_EN, 0x7F);
    hw_model::write_log_clear();
    whal_mws_wci2_isr();
    EXPECT_EQ(writes_to(MWS_CLR0), std::vector<uint32_t>{0x2u});
    EXPECT_EQ(writes_to(MWS_CLR1), std::vector<uint32_t>{0x100u});
    EXPECT_EQ(reg(MWS_STAT0), 0u);
    EXPECT_TRUE(logs("COEX_MCI_ISR_IntRaw: LCMH ISR overflow").empty());
    EXPECT_EQ(writes_to(UMAC_COEX_SUB), std::vector<uint32_t>{0x40u});
    /* The fields back as saved: each to its width. */
    EXPECT_EQ(writes_to(MWS_CTL0).back(), 0x12345678u);
    EXPECT_EQ(writes_to(MWS_CTL1).back(), 0x1FFFu);
    EXPECT_EQ(writes_to(MWS_CTL2).back(), 0xFFu);
    EXPECT_EQ(writes_to(MWS_CTL3).back(), 0xFu);
}

TEST_F(CoexSourceIsr, TheDrainStopsAtItsPassLimitAndReReadsDropTheStatusBits)
{
    mws_ctx *m = with_mws();
    m->mask_a = m->mask_b = m->mask_c = m->mask_d = 0xFFFFFFFFu;
    set(UMAC_COEX_SUB_EN, 0x7F);
    hw_chip::coex_mws_storm(true);
    struct row {
        const char *name;
        uint32_t stat0, limit, passes, overflows;
    } const rows[] = {
        {"a storm", 0x2, 3, 5, 1},
        {"limit 0", 0x2, 0, 2, 1},
        {"only bits a re-read drops", 0x441, 3, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        set(MWS_STAT0, r.stat0);
        hw->wci2_drain_limit = static_cast<uint16_t>(r.limit);
        const uint32_t mark = pcie_log::mark();
        hw_model::write_log_clear();
        whal_mws_wci2_isr();
        EXPECT_EQ(writes_to(MWS_CLR0).size(), r.passes);
        EXPECT_EQ(pcie_log::find(mark, "COEX_MCI_ISR_IntRaw: LCMH ISR overflow").size(), r.overflows);
    }
    hw_chip::coex_mws_storm(false);
}

}  // namespace
