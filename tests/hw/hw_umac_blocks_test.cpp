/*
 * The TCL, TQM and WBM ends of the UMAC rings in the hardware model: TCL's
 * force acknowledgements and credit answers, each held back on request;
 * TQM's commands assembled from several ring entries and answered on the
 * status ring the command names; TQM's idle registers and internal-memory
 * reader; WBM's idle bits.  The model is driven through hwio and a ring in
 * DMA memory programmed into the groups as the firmware would.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

/* A command ring (16 entries of 2 words), a status ring (4 entries of
 * 20 words) and an entrance ring (4 entries of 8 words), each with its
 * block-side pointer word. */
struct dma_area {
    alignas(64) uint32_t cmd[32];
    alignas(64) uint32_t status[80];
    alignas(64) uint32_t ent[32];
    uint32_t cmd_tail;    /* TQM's tail of the command ring */
    uint32_t status_head; /* TQM's head of the status ring */
    uint32_t ent_tail;    /* TQM's tail of the entrance ring */
};
dma_area g_dma;

uint64_t bus(const void *p) { return (uint64_t)(uintptr_t)p; }

void program(uint32_t group, const void *base, uint32_t words, uint32_t entry, bool producer, const void *ptr)
{
    hwio_write(group + 0x00, (uint32_t)bus(base));
    hwio_write(group + 0x04, words << 8);
    hwio_write(group + 0x08, entry);
    hwio_write(group + 0x10, hw_srng::MISC_ENABLE);
    hwio_write(group + (producer ? 0x14 : 0x1C), (uint32_t)bus(ptr));
    hwio_write(group + (producer ? 0x18 : 0x20), 0);
}

class HwUmacBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&g_dma, 0, sizeof(g_dma));
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)&g_dma, (uint32_t)(uintptr_t)&g_dma, sizeof(g_dma)), KORA_EOK);
        hw_model::reset();
        hw_srng::install();
        hw_tcl::install();
        hw_tqm::install();
        hw_wbm::install();
    }
    void TearDown() override
    {
        hw_tcl::uninstall();
        hw_tqm::uninstall();
        hw_wbm::uninstall();
        kora_sim::bus_map_reset();
    }
};

TEST_F(HwUmacBlocks, TclAcknowledgesForceRequestsAndAnswersTheCredit)
{
    hwio_write(hw_tcl::CTRL, 1u << 3 | 1u << 9);
    EXPECT_EQ(hwio_read(hw_tcl::CTRL), 1u << 3 | 1u << 9 | 1u << 11 | 1u << 17);
    hw_tcl::hold(hw_tcl::answer::ack, true);
    EXPECT_EQ(hwio_read(hw_tcl::CTRL), 1u << 3 | 1u << 9);
    hw_tcl::set_idle_done(true);
    EXPECT_EQ(hwio_read(hw_tcl::CTRL) & (1u << 19), 1u << 19);

    EXPECT_EQ(hwio_read(hw_tcl::CREDIT_STAT_B), 0u); /* nothing asked yet */
    hw_tcl::hold(hw_tcl::answer::credit, true);
    hwio_write(hw_tcl::CREDIT, 3u << 26);
    EXPECT_EQ(hwio_read(hw_tcl::CREDIT_STAT_B), 0u);
    hw_tcl::hold(hw_tcl::answer::credit, false);
    EXPECT_EQ(hwio_read(hw_tcl::CREDIT_STAT_B), 8u);
    EXPECT_EQ(hwio_read(hw_tcl::CREDIT_STAT_A), 0x08080808u);
    EXPECT_EQ(hwio_read(hw_tcl::CREDIT), 3u << 26);
}

TEST_F(HwUmacBlocks, TqmAssemblesACommandOverEntriesAndAnswersOnTheNamedRing)
{
    program(hw_srng::TQM_CMD_GROUP3, g_dma.cmd, 32, 2, false, &g_dma.cmd_tail);
    program(hw_srng::TQM_STATUS_GROUP6, g_dma.status, 80, 20, true, &g_dma.status_head);
    /* Header (payload 16 bytes), two more header words, then the payload:
     * six words, three entries; status wanted on ring 6. */
    const uint32_t cmd[6] = {16u << 10, 0, 0x5150u, 1u | 1u << 12, 7, 8};
    memcpy(g_dma.cmd, cmd, sizeof cmd);
    hwio_write(TQM_HEAD_REG3, 2); /* the first entry only */
    EXPECT_TRUE(hw_tqm::commands().empty());
    EXPECT_EQ(g_dma.cmd_tail, 2u);
    hwio_write(TQM_HEAD_REG3, 6);
    ASSERT_EQ(hw_tqm::commands().size(), 1u);
    EXPECT_EQ(hw_tqm::commands()[0], std::vector<uint32_t>(cmd, cmd + 6));
    EXPECT_EQ(g_dma.cmd_tail, 6u);
    EXPECT_EQ(g_dma.status_head, 20u);
    EXPECT_EQ((g_dma.status[0] >> 10) & 0xFFFu, 72u);
    EXPECT_EQ(g_dma.status[2], 0x5150u);

    /* Statuses held: the command is taken, no status is written. */
    hw_tqm::hold_status(true);
    memcpy(g_dma.cmd + 6, cmd, sizeof cmd);
    hwio_write(TQM_HEAD_REG3, 12);
    EXPECT_EQ(hw_tqm::commands().size(), 2u);
    EXPECT_EQ(g_dma.status_head, 20u);
}

/* The model's interrupts arrive on the controller lines of the WLAN
 * interrupts 20 (status ring 0) and 27 (room on command ring 0); its
 * control window holds and releases statuses and reads back the entrance
 * descriptors, as a host reaches it through register access. */
TEST_F(HwUmacBlocks, TqmInterruptLinesAndControlWindow)
{
    kora_signal_t sig;
    ASSERT_EQ(kora_signal_init(&sig), KORA_EOK);
    ASSERT_EQ(kora_intr_register(hw_tqm::LINE_STATUS0, &sig, 1u), KORA_EOK);
    ASSERT_EQ(kora_intr_register(hw_tqm::LINE_ROOM0, &sig, 2u), KORA_EOK);
    ASSERT_EQ(kora_intr_register(hw_tqm::LINE_STATUS1, &sig, 4u), KORA_EOK);
    kora_signal_clear(&sig, 7u); /* what earlier tests left pending */
    for (uint32_t line : {hw_tqm::LINE_STATUS0, hw_tqm::LINE_ROOM0, hw_tqm::LINE_STATUS1})
        kora_intr_ack(line);
    program(hw_srng::TQM_CMD_GROUP3, g_dma.cmd, 32, 2, false, &g_dma.cmd_tail);
    program(hw_srng::TQM_STATUS_GROUP7, g_dma.status, 80, 20, true, &g_dma.status_head);
    const uint32_t cmd[6] = {16u << 10, 0, 0x5150u, 1u, 7, 8};
    memcpy(g_dma.cmd, cmd, sizeof cmd);

    hwio_write(hw_tqm::CTL_HOLD, 1);
    hwio_write(TQM_HEAD_REG3, 6);
    EXPECT_EQ(hwio_read(hw_tqm::CTL_CMD_COUNT), 1u);
    EXPECT_EQ(hwio_read(hw_tqm::CTL_HOLD), 1u);
    EXPECT_EQ(g_dma.status_head, 0u);
    EXPECT_EQ(kora_signal_get(&sig), 2u); /* room, no status yet */
    kora_signal_clear(&sig, 7u);
    kora_intr_ack(hw_tqm::LINE_ROOM0);
    hwio_write(hw_tqm::CTL_HOLD, 0);
    EXPECT_EQ(hwio_read(hw_tqm::CTL_HOLD), 0u);
    EXPECT_EQ(g_dma.status_head, 20u);
    EXPECT_EQ(g_dma.status[2], 0x5150u);
    EXPECT_EQ(kora_signal_get(&sig), 1u);

    program(hw_srng::TQM_CMD_GROUP5, g_dma.ent, 32, 8, false, &g_dma.ent_tail);
    for (uint32_t i = 0; i < 8; i++)
        g_dma.ent[i] = 0x100u + i;
    hwio_write(TQM_HEAD_REG5, 8);
    EXPECT_EQ(hwio_read(hw_tqm::CTL_ENT_COUNT), 1u);
    hwio_write(hw_tqm::CTL_ENT_INDEX, 5);
    EXPECT_EQ(hwio_read(hw_tqm::CTL_ENT_DATA), 0x105u);
    hwio_write(hw_tqm::CTL_ENT_INDEX, 8); /* beyond the descriptors */
    EXPECT_EQ(hwio_read(hw_tqm::CTL_ENT_DATA), 0u);
    for (uint32_t line : {hw_tqm::LINE_STATUS0, hw_tqm::LINE_ROOM0, hw_tqm::LINE_STATUS1})
        kora_intr_deregister(line);
}

TEST_F(HwUmacBlocks, TqmIdleRegistersAndInternalMemory)
{
    EXPECT_EQ(hwio_read(0xE5A3C460u), 0u);
    hw_tqm::hold_busy(true);
    EXPECT_EQ(hwio_read(0xE5A3C460u) & 0xFFFFFu, 0xFFFFFu);
    EXPECT_NE((hwio_read(0xE5A3C078u) >> 16) & 0xFFu, 0u);
    hw_tqm::load_mem({11, 22, 33});
    hwio_write(hw_tqm::MEM_INDEX, 2);
    EXPECT_EQ(hwio_read(hw_tqm::MEM_DATA), 33u);
    hwio_write(hw_tqm::MEM_INDEX, 3);
    EXPECT_EQ(hwio_read(hw_tqm::MEM_DATA), 0u);
}

TEST_F(HwUmacBlocks, WbmIdleBitsReadIdleUnlessHeld)
{
    const struct {
        hw_wbm::idle which;
        uint32_t reg, busy_mask, busy_value;
    } rows[] = {{hw_wbm::idle::release, hw_wbm::REL_IDLE, 1u << 5, 1u << 5},
                {hw_wbm::idle::release2, hw_wbm::REL2_IDLE, 1u << 4, 1u << 4},
                {hw_wbm::idle::tx_mon, hw_wbm::TX_MON_STATUS, 0x70u, 0u}};
    for (const auto &r : rows) {
        EXPECT_NE(hwio_read(r.reg) & r.busy_mask, r.busy_value);
        hw_wbm::hold_busy(r.which, true);
        EXPECT_EQ(hwio_read(r.reg) & r.busy_mask, r.busy_value);
        hw_wbm::hold_busy(r.which, false);
    }
}

}  // namespace
