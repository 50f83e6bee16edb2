/*
 * The model's interrupt side: the WLSX routing registers as a block behind
 * hwio, and the radio lines reaching the kernel's interrupt delivery.
 */
#include <gtest/gtest.h>

#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"

namespace {

TEST(HwIntrRoute, RegistersKeepWhatHwioWroteAndTheWriteLogShowsIt)
{
    hw_model::intr_route_install();
    hw_model::intr_route_install(); /* a second install changes nothing */
    hw_model::write_log_clear();
    for (uint32_t g = 0; g < hw_model::INTR_ROUTE_GROUPS; g++)
        hwio_write(hw_model::INTR_ROUTE_BASE + 4 * g, 0x100u + g);
    hwio_write_masked(hw_model::INTR_ROUTE_BASE + 4 * 6, 1u << 21, 1u << 21);
    for (uint32_t g = 0; g < hw_model::INTR_ROUTE_GROUPS; g++) {
        uint32_t expect = 0x100u + g + (g == 6 ? 1u << 21 : 0);
        EXPECT_EQ(hwio_read(hw_model::INTR_ROUTE_BASE + 4 * g), expect) << g;
        EXPECT_EQ(hw_model::intr_route_get(g), expect) << g;
    }
    EXPECT_EQ(hw_model::intr_route_get(8), 0u);
    auto log = hw_model::write_log();
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], (hw_model::hw_write{0xE5BA0080u, 0x100u}));
    EXPECT_EQ(log[7], (hw_model::hw_write{0xE5BA009Cu, 0x107u}));
    EXPECT_EQ(log[8], (hw_model::hw_write{0xE5BA0098u, 0x106u | (1u << 21)}));
    /* The register after the block is plain storage again. */
    hwio_write(0xE5BA00A0u, 5);
    EXPECT_EQ(hw_model::peek(0xE5BA00A0u), 5u);
    for (uint32_t g = 0; g < hw_model::INTR_ROUTE_GROUPS; g++)
        hwio_write(hw_model::INTR_ROUTE_BASE + 4 * g, 0);
}

TEST(HwIntrLine, AssertReachesTheRegisteredSignalAndDeassertLowersIt)
{
    constexpr uint32_t kLine = 901;
    kora_signal_t sig;
    kora_signal_init(&sig);
    ASSERT_EQ(kora_intr_register(kLine, &sig, 0x4), KORA_EOK);
    EXPECT_FALSE(hw_model::line_asserted(kLine));
    ASSERT_TRUE(hw_model::assert_line(kLine));
    EXPECT_TRUE(hw_model::line_asserted(kLine));
    EXPECT_EQ(kora_signal_wait(&sig, 0x4), 0x4u);
    kora_signal_clear(&sig, 0x4);
    /* A level line still raised fires again after the acknowledge; once
     * lowered it does not. */
    ASSERT_TRUE(hw_model::deassert_line(kLine));
    EXPECT_FALSE(hw_model::line_asserted(kLine));
    kora_intr_ack(kLine);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    EXPECT_EQ(kora_intr_deregister(kLine), KORA_EOK);
    kora_signal_destroy(&sig);

    EXPECT_FALSE(hw_model::assert_line(1024));
    EXPECT_FALSE(hw_model::deassert_line(0xFFFFFFFFu));
    EXPECT_FALSE(hw_model::line_asserted(1024));
}

}  // namespace
