/*
 * The model's receive handshakes: each request bit gives its answer unless
 * held, and clearing the request clears it; the PMM acknowledges a rising
 * trigger of an acknowledged kind with its bit and its counts (8-bit
 * fields that wrap), late, without the bit, or not at all as a test asks.
 */
#include <gtest/gtest.h>

#include "hw/hw_mac_recv.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mac_recv;

class HwMacRecv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two different resets are at work: the qualified one acts on the whole register model,
        // while the plain reset() below is the receive block's own, which drops holds and PMM
        // settings. The block is installed on a freshly reset model.
        hw_model::reset();
        ASSERT_TRUE(install());
        reset();
    }
    void TearDown() override
    {
        uninstall();
        hw_model::reset();
    }
};

TEST_F(HwMacRecv, RequestsAreAnsweredUnlessHeld)
{
    const struct {
        answer a;
        // An answer may appear in the request's own word or in another register. One flush
        // request, bit 16, has two answers that are held separately: bit 17 of the same word and
        // bit 0 of the DMA drain word.
        uint32_t req_addr, req_bit, ans_addr, ans_bit;
    } cases[] = {
        {answer::pcu_cmd, PCU_CMD, 1u << 8, PCU_CMD_ACK, 1u << 1},
        {answer::flush_done, PCU_FLUSH, 1u << 16, PCU_FLUSH, 1u << 17},
        {answer::dma_drain, PCU_FLUSH, 1u << 16, DMA_DRAIN[0], 1u},
        {answer::kick_ack, DMA_KICK[0], 1u, DMA_KICK[0], 1u << 1},
        {answer::kick_ack, DMA_KICK[1], 1u, DMA_KICK[1], 1u << 1},
        {answer::rxmon_idle, RXMON_IDLE, 1u, RXMON_IDLE, 1u << 5},
        {answer::rxmon_idle, RXMON_IDLE, 2u, RXMON_IDLE, 1u << 6},
        {answer::fse_done, FSE_OP_CMD, 1u << 8, FSE_OP_STATUS, 1u},
    };
    for (const auto &c : cases) {
        for (bool held : {false, true}) {
            reset();
            // The unheld pass runs first and may leave its answer set, so the answer is zeroed and
            // the request lowered before the hold is chosen. Only then does the request bit go up,
            // and whatever is read comes from this pass.
            hw_model::poke(c.ans_addr, 0);
            hwio_write(c.req_addr, 0);
            hold(c.a, held);
            hwio_write(c.req_addr, c.req_bit);
            EXPECT_EQ((hwio_read(c.ans_addr) & c.ans_bit) != 0, !held) << c.req_addr << " " << held;
        }
        reset();
        hwio_write(c.req_addr, c.req_bit);
        // The DMA drain and PCU command answers are left out of the check that lowering the
        // request clears the answer; the FSE status is checked although it too is a separate
        // register.
        if (c.ans_addr != DMA_DRAIN[0] && c.ans_addr != PCU_CMD_ACK) {
            hwio_write(c.req_addr, 0);
            EXPECT_EQ(hwio_read(c.ans_addr) & c.ans_bit, 0u) << c.req_addr;
        }
    }
}

TEST_F(HwMacRecv, DrainBitsReadSetUnlessHeld)
{
    EXPECT_EQ(hwio_read(PCU_DRAIN) & (1u << 24), 1u << 24);
    EXPECT_EQ(hwio_read(PMAC_DRAIN[0]) & (1u << 24), 1u << 24);
    EXPECT_EQ(hwio_read(PMAC_DRAIN[1]) & (1u << 24), 1u << 24);
    // A hold on pmac_drain names no instance; one call covers the PMAC drain words together.
    hold(answer::pcu_drain, true);
    hold(answer::pmac_drain, true);
    EXPECT_EQ(hwio_read(PCU_DRAIN) & (1u << 24), 0u);
    EXPECT_EQ(hwio_read(PMAC_DRAIN[0]) & (1u << 24), 0u);
    hold(answer::pmac_drain, false);
    EXPECT_EQ(hwio_read(PMAC_DRAIN[1]) & (1u << 24), 1u << 24);
    /* The other bits of the PCU's status are what was stored. */
    hwio_write(PCU_DRAIN, 0x5u);
    // The PCU drain is still held here, so bit 24 stays out and the stored 0x5 reads back exactly;
    // unheld, the word would read 0x01000005.
    EXPECT_EQ(hwio_read(PCU_DRAIN), 0x5u);
}

TEST_F(HwMacRecv, ThePmmAnswersTriggersOfAcknowledgedKinds)
{
    // The shifts pick one 8-bit count inside a shared word. Kinds 1 and 5 use the same acknowledge
    // bit and the same counts.
    const struct {
        uint32_t kind, ack_bit, tlv_addr, tlv_shift, ack_addr, ack_shift;
    } kinds[] = {
        {1, 1u << 18, PMM_TLV_CNT, 16, PMM_ACK_CNT_B, 0},
        {2, 1u << 21, PMM_TLV_CNT, 8, PMM_ACK_CNT_A, 16},
        {3, 1u << 19, PMM_TLV_CNT, 0, PMM_ACK_CNT_A, 8},
        {5, 1u << 18, PMM_TLV_CNT, 16, PMM_ACK_CNT_B, 0},
    };
    for (const auto &k : kinds) {
        for (pmm_mode m : {pmm_mode::ack, pmm_mode::no_ack, pmm_mode::no_ack_no_count}) {
            reset();
            pmm_answer(k.kind, m);
            // The count starts at 0xFF, so one more wraps it to 0: reading 0 means the trigger was
            // counted, 0xFF that it was not.
            hw_model::poke(PMM_TLV_CNT, 0xFFu << k.tlv_shift);
            hw_model::poke(PMM_ACK_CNT_A, 0);
            hw_model::poke(PMM_ACK_CNT_B, 0);
            // Bits 16 to 23 are preset as stale acknowledgements, covering 18, 19 and 21. A new
            // trigger has to clear them even in the modes that give no acknowledgement.
            hw_model::poke(PMM_STATUS, 0x00FF0000u);
            hwio_write(PMM_REQ, k.kind << 4);
            // The kind sits from bit 4 up and bit 3 is the trigger, so kind 3 is written as 0x30
            // and then 0x38. The first write keeps the trigger low so that the second one is a
            // rising edge.
            hwio_write(PMM_REQ, k.kind << 4 | 8u);
            /* Earlier acknowledgement bits are gone; only this kind's shows. */
            const uint32_t st = hwio_read(PMM_STATUS);
            EXPECT_EQ(st & (1u << 18 | 1u << 19 | 1u << 21), m == pmm_mode::ack ? k.ack_bit : 0u) << k.kind;
            // With no_ack the TLV count still moves and only the acknowledge count stays at 0;
            // no_ack_no_count leaves both alone.
            EXPECT_EQ(hw_model::peek(k.tlv_addr) >> k.tlv_shift & 0xFFu, m == pmm_mode::no_ack_no_count ? 0xFFu : 0u);
            EXPECT_EQ(hw_model::peek(k.ack_addr) >> k.ack_shift & 0xFFu, m == pmm_mode::ack ? 1u : 0u);
            /* A trigger held set is no new request. */
            hwio_write(PMM_REQ, k.kind << 4 | 8u);
            EXPECT_EQ(pmm_requests(), std::vector<uint32_t>{k.kind});
        }
    }
    reset();
    hw_model::poke(PMM_TLV_CNT, 0);
    hwio_write(PMM_REQ, 0);
    // Kind 6 is not an acknowledged kind: its trigger is logged as a request but moves no TLV
    // count.
    hwio_write(PMM_REQ, 6u << 4 | 8u);
    EXPECT_EQ(pmm_requests(), std::vector<uint32_t>{6});
    EXPECT_EQ(hw_model::peek(PMM_TLV_CNT), 0u);
}

TEST_F(HwMacRecv, ALateAcknowledgementShowsOnItsRead)
{
    // Each read of the status word counts towards the delay, so the bit is missing on reads one
    // and two and shows on the third. An extra read among these lines would shift the result.
    pmm_ack_after_reads(3);
    hwio_write(PMM_REQ, 3u << 4 | 8u);
    EXPECT_EQ(hwio_read(PMM_STATUS) & (1u << 19), 0u);
    EXPECT_EQ(hwio_read(PMM_STATUS) & (1u << 19), 0u);
    EXPECT_EQ(hwio_read(PMM_STATUS) & (1u << 19), 1u << 19);
    EXPECT_EQ(pmm_status_reads(), 3u);
}

}  // namespace
