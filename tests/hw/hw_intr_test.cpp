/*
 * The model's interrupt side: the WLSX routing registers as a block behind
 * hwio, and the radio lines reaching the kernel's interrupt delivery.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

TEST(HwIntrRoute, RegistersKeepWhatHwioWroteAndTheWriteLogShowsIt)
{
    hw_model::intr_route_install();
    hw_model::intr_route_install(); /* a second install changes nothing */
    hw_model::write_log_clear();
    for (uint32_t g = 0; g < hw_model::INTR_ROUTE_GROUPS; g++)
        hwio_write(INTR_ROUTE_GROUP_BASE + 4 * g, 0x100u + g);
    hwio_write_masked(INTR_ROUTE_GROUP_BASE + 4 * 6, 1u << 21, 1u << 21);
    for (uint32_t g = 0; g < hw_model::INTR_ROUTE_GROUPS; g++) {
        uint32_t expect = 0x100u + g + (g == 6 ? 1u << 21 : 0);
        EXPECT_EQ(hwio_read(INTR_ROUTE_GROUP_BASE + 4 * g), expect) << g;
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
        hwio_write(INTR_ROUTE_GROUP_BASE + 4 * g, 0);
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

// The copy-engine model raises and lowers a line after letting go of its
// lock, so a raise on one thread (a host doorbell) and a lowering on
// another (the interrupt handler masking the engine) can meet.  Whatever
// the order, the model's line and the kernel's pending raise agree
// afterwards: a kernel left raised under a lowered line would deliver it
// for ever, as nothing lowers a line the model holds low.
TEST(HwIntrLine, RaiseAndLowerOnTwoThreadsAtOnceLeaveModelAndKernelAgreeing)
{
    constexpr uint32_t kLine = 902;
    constexpr uint32_t kSteps = 20000;
    std::atomic<uint32_t> go{0}, done{0};
    std::thread lower([&] {
        for (uint32_t i = 1; i <= kSteps; i++) {
            while (go.load() < i)
                std::this_thread::yield();
            hw_model::deassert_line(kLine);
            done.store(i);
        }
    });
    uint32_t disagreed = 0;
    for (uint32_t i = 1; i <= kSteps; i++) {
        go.store(i);
        hw_model::assert_line(kLine);
        while (done.load() < i)
            std::this_thread::yield();
        int pending = 0;
        ASSERT_EQ(kora_intr_status(kLine, &pending), KORA_EOK);
        if (hw_model::line_asserted(kLine) != (pending == 1)) {
            disagreed = i;
            go.store(kSteps);
            break;
        }
    }
    lower.join();
    EXPECT_EQ(disagreed, 0u) << "line and kernel disagree after step " << disagreed;
    hw_model::deassert_line(kLine);
}

// Waits up to 10 s for bits of sig; the bits that came.
uint32_t wait_bits(kora_signal_t *sig, uint32_t mask)
{
    for (int i = 0; i < 10000; i++) {
        uint32_t got = kora_signal_get(sig) & mask;
        if (got != 0)
            return got;
        usleep(1000);
    }
    return 0;
}

// The image's end of the link with the model's interrupt frames attached,
// a host connected to it and a level interrupt registered as an ISR would.
class HwIntrHostLine : public ::testing::Test {
protected:
    static constexpr uint32_t kLine = 6; /* the bus-timeout monitor's line */
    static constexpr uint32_t kBit = 0x8;
    void SetUp() override
    {
        name_ = "hw-intr-link-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        hw_model::intr_link_attach();
        ASSERT_TRUE(peer_.connect(name_, 10000));
        kora_signal_init(&sig_);
        ASSERT_EQ(kora_intr_set_trigger(kLine, KORA_INTR_LEVEL), KORA_EOK);
        ASSERT_EQ(kora_intr_register(kLine, &sig_, kBit), KORA_EOK);
    }
    void TearDown() override
    {
        peer_.disconnect();
        hostlink::image_stop();
        kora_intr_deregister(kLine);
        kora_intr_clear(kLine);
        kora_signal_destroy(&sig_);
    }
    // Returns once the link thread has served every frame sent before:
    // a clock step is answered in order.
    void sync()
    {
        uint8_t step[8] = {};
        ASSERT_TRUE(peer_.send(hostlink::CH_CLOCK, step, sizeof step));
        uint8_t ch = 0;
        std::vector<uint8_t> p;
        ASSERT_TRUE(peer_.recv(ch, p, 10000));
        ASSERT_EQ(ch, hostlink::CH_CLOCK);
    }
    bool send_line(uint32_t line)
    {
        const uint8_t b[4] = {(uint8_t)line, (uint8_t)(line >> 8), (uint8_t)(line >> 16), (uint8_t)(line >> 24)};
        return peer_.send(hostlink::CH_INTR, b, sizeof b);
    }
    // One run of the ISR: takes the bits and acknowledges; the ISR does
    // not lower the line, as it has no status to clear.
    void isr_run()
    {
        kora_signal_clear(&sig_, kBit);
        kora_intr_ack(kLine);
    }
    // True when the interrupt is neither delivered nor raised any more.
    bool quiet()
    {
        int status = -1;
        kora_intr_status(kLine, &status);
        return kora_signal_get(&sig_) == 0 && status == 0;
    }
    std::string name_;
    hostlink::peer peer_;
    kora_signal_t sig_;
};

TEST_F(HwIntrHostLine, OneFrameFromTheHostIsOneRunOfTheIsr)
{
    ASSERT_TRUE(send_line(kLine));
    ASSERT_EQ(wait_bits(&sig_, kBit), kBit);
    isr_run();
    EXPECT_TRUE(quiet()) << "the line stays raised after the acknowledgement";

    // Two frames while the ISR runs are remembered once: one more run.
    ASSERT_TRUE(send_line(kLine));
    ASSERT_EQ(wait_bits(&sig_, kBit), kBit);
    ASSERT_TRUE(send_line(kLine));
    ASSERT_TRUE(send_line(kLine));
    sync();
    isr_run();
    EXPECT_EQ(kora_signal_get(&sig_), kBit);
    isr_run();
    EXPECT_TRUE(quiet());
}

TEST_F(HwIntrHostLine, ALineItsBlockHoldsStaysRaisedUntilTheBlockLowersIt)
{
    ASSERT_TRUE(hw_model::assert_line(kLine));
    ASSERT_EQ(wait_bits(&sig_, kBit), kBit);
    ASSERT_TRUE(send_line(kLine));
    sync();
    isr_run();
    EXPECT_EQ(kora_signal_get(&sig_), kBit); /* the block's status is still set */
    ASSERT_TRUE(hw_model::deassert_line(kLine));
    isr_run();
    EXPECT_TRUE(quiet());
}

TEST_F(HwIntrHostLine, FramesOfAnotherSizeOrABadLineAreDroppedAndTheLinkStaysUsable)
{
    testing::internal::CaptureStderr();
    const uint8_t three[3] = {kLine, 0, 0};
    ASSERT_TRUE(peer_.send(hostlink::CH_INTR, three, sizeof three));
    ASSERT_TRUE(send_line(1024));
    ASSERT_TRUE(send_line(0xFFFFFFFFu));
    sync();
    EXPECT_EQ(kora_signal_get(&sig_), 0u);
    ASSERT_TRUE(send_line(kLine));
    ASSERT_EQ(wait_bits(&sig_, kBit), kBit);
    std::string err = testing::internal::GetCapturedStderr();
    isr_run();
    EXPECT_TRUE(quiet());
    EXPECT_NE(err.find("hw: interrupt frame of 3 bytes"), std::string::npos) << err;
    EXPECT_NE(err.find("(line 1024) from the host dropped"), std::string::npos) << err;
    EXPECT_NE(err.find("(line 4294967295) from the host dropped"), std::string::npos) << err;
}

TEST(HwIntrPulse, APulseIsDeliveredOnceWhateverTheTrigger)
{
    constexpr uint32_t kLine = 903;
    for (int trigger : {KORA_INTR_LEVEL, KORA_INTR_EDGE}) {
        kora_signal_t sig;
        kora_signal_init(&sig);
        ASSERT_EQ(kora_intr_set_trigger(kLine, trigger), KORA_EOK);
        // A pulse before registration waits for it.
        ASSERT_TRUE(hw_model::pulse_line(kLine));
        ASSERT_EQ(kora_intr_register(kLine, &sig, 0x2), KORA_EOK);
        EXPECT_EQ(kora_signal_get(&sig), 0x2u) << trigger;
        kora_signal_clear(&sig, 0x2);
        kora_intr_ack(kLine);
        EXPECT_EQ(kora_signal_get(&sig), 0u) << trigger;
        // Cleared before delivery, a pulse is gone.
        kora_intr_disable(kLine);
        ASSERT_TRUE(hw_model::pulse_line(kLine));
        kora_intr_clear(kLine);
        kora_intr_enable(kLine);
        EXPECT_EQ(kora_signal_get(&sig), 0u) << trigger;
        EXPECT_EQ(kora_intr_deregister(kLine), KORA_EOK);
        kora_signal_destroy(&sig);
    }
    kora_intr_set_trigger(kLine, KORA_INTR_LEVEL);
    EXPECT_FALSE(hw_model::pulse_line(1024));
}

}  // namespace
