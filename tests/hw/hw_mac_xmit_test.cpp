/*
 * The MAC's transmit-side registers in the hardware model: the command
 * acknowledgement, the flush requests of the MAC and of the DMAC with
 * their counters and drain bits, each answer held off on request, the
 * global TSF against the Kora clock, and the status writer filling the
 * 0x08A TLV of a hand-built descriptor in DMA memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using hw_mac_xmit::answer;

class HwMacXmit : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_mac_xmit::reset();
        for (uint32_t a : {hw_mac_xmit::ACK_REG,
                           hw_mac_xmit::DRAIN_REG,
                           hw_mac_xmit::DMAC_FLUSH_REQ,
                           hw_mac_xmit::DMAC_FLUSH_CNT[0],
                           hw_mac_xmit::DMAC_FLUSH_CNT[1],
                           hw_mac_xmit::DMAC_STATUS[0],
                           hw_mac_xmit::DMAC_STATUS[1]})
            hw_model::poke(a, 0);
    }
    void TearDown() override { hw_mac_xmit::reset(); }
    static uint32_t rd(uint32_t a) { return hwio_read(a); }
};

TEST_F(HwMacXmit, CommandIsAcknowledgedUnlessHeld)
{
    ASSERT_TRUE(hw_mac_xmit::installed());
    hwio_write(hw_mac_xmit::CMD_REG, 0x80000000u);
    EXPECT_EQ(rd(hw_mac_xmit::ACK_REG), hw_mac_xmit::ACK_VALUE);
    /* A plain command is no flush. */
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[0]), 0u);
    EXPECT_EQ(rd(hw_mac_xmit::DRAIN_REG), 0u);

    hw_mac_xmit::hold(answer::cmd_ack, true);
    hwio_write(hw_mac_xmit::ACK_REG, 0);
    hwio_write(hw_mac_xmit::CMD_REG, 0x80000000u);
    EXPECT_EQ(rd(hw_mac_xmit::ACK_REG), 0u);
    hw_mac_xmit::hold(answer::cmd_ack, false);
    hwio_write(hw_mac_xmit::CMD_REG, 0x80000000u);
    EXPECT_EQ(rd(hw_mac_xmit::ACK_REG), hw_mac_xmit::ACK_VALUE);
}

TEST_F(HwMacXmit, FlushRequestMovesTheCounterAndDrains)
{
    hw_model::poke(hw_mac_xmit::DMAC_STATUS[0], 1u << 5); /* another status bit stays */
    hwio_write(hw_mac_xmit::CMD_REG, hw_mac_xmit::FLUSH_GO);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[0]), 1u);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[1]), 0u);
    EXPECT_EQ(rd(hw_mac_xmit::DRAIN_REG), hw_mac_xmit::DRAIN_BIT);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_STATUS[0]), hw_mac_xmit::DRAIN_BIT | 1u << 5);

    /* Held answers: the counter stays, the drain bits clear and stay clear. */
    hw_mac_xmit::hold(answer::flush_counter, true);
    hw_mac_xmit::hold(answer::mac_drain, true);
    hw_mac_xmit::hold(answer::dmac_drain, true);
    EXPECT_EQ(rd(hw_mac_xmit::DRAIN_REG), 0u);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_STATUS[0]), 1u << 5);
    hwio_write(hw_mac_xmit::CMD_REG, hw_mac_xmit::FLUSH_GO);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[0]), 1u);
    EXPECT_EQ(rd(hw_mac_xmit::DRAIN_REG), 0u);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_STATUS[0]), 1u << 5);
    EXPECT_EQ(rd(hw_mac_xmit::ACK_REG), hw_mac_xmit::ACK_VALUE);
}

TEST_F(HwMacXmit, DmacFlushRequestsAreAnsweredPerPmac)
{
    for (uint32_t pmac = 0; pmac < 2; pmac++) {
        SCOPED_TRACE(pmac);
        hwio_write(hw_mac_xmit::DMAC_FLUSH_REQ, 1u << pmac);
        EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_REQ), 1u << pmac | 1u << (pmac + 2));
        EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[pmac]), 1u);
        EXPECT_EQ(rd(hw_mac_xmit::DMAC_STATUS[pmac]) & hw_mac_xmit::DRAIN_BIT, hw_mac_xmit::DRAIN_BIT);
        /* Clearing the request clears its answer. */
        hwio_write_masked(hw_mac_xmit::DMAC_FLUSH_REQ, 3u, 0);
        EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_REQ), 0u);
    }
    /* The answer bits cannot be written; a held answer never comes. */
    hwio_write(hw_mac_xmit::DMAC_FLUSH_REQ, 0xCu);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_REQ), 0u);
    hw_mac_xmit::hold(answer::dmac_ack, true);
    hwio_write(hw_mac_xmit::DMAC_FLUSH_REQ, 1u);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_REQ), 1u);
    EXPECT_EQ(rd(hw_mac_xmit::DMAC_FLUSH_CNT[0]), 2u);
}

TEST_F(HwMacXmit, GlobalTsfCountsMicrosecondsOfTheKoraClock)
{
    const uint64_t t0 = kora_timer_get_ticks();
    const uint32_t lo = rd(hw_mac_xmit::GTSF_LO_REG);
    const uint32_t hi = rd(hw_mac_xmit::GTSF_HI_REG);
    const uint64_t t1 = kora_timer_get_ticks();
    const uint64_t tsf = static_cast<uint64_t>(hi) << 32 | lo;
    EXPECT_GE(tsf, t0 * 1000000 / KORA_TICKS_PER_SEC);
    EXPECT_LE(tsf, t1 * 1000000 / KORA_TICKS_PER_SEC);
    kora_busywait_us(2000);
    EXPECT_GE(rd(hw_mac_xmit::GTSF_LO_REG) - lo, 2000u);
    /* Writes do not set the counter. */
    hwio_write(hw_mac_xmit::GTSF_LO_REG, 5);
    EXPECT_GT(rd(hw_mac_xmit::GTSF_LO_REG), 5u);
}

/* ---- the status writer ------------------------------------------------------------------- */

alignas(64) uint8_t g_mem[4096];

uint64_t bus(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t hdr(uint32_t tag, uint32_t len) { return tag << 1 | len << 10; }

class HwMacXmitStatus : public HwMacXmit {
protected:
    void SetUp() override
    {
        HwMacXmit::SetUp();
        memset(g_mem, 0, sizeof(g_mem));
        kora_bus_map_set(0, bus(g_mem), (uint32_t)(bus(g_mem)), sizeof(g_mem));
        /* A type-1 block (2824 bytes, records at TLV offset 2648): two
         * 0x08A TLVs, a padding TLV, the end TLV at 2640. */
        g_mem[8] = 1;
        put(0, hdr(0x08A, 576));
        put(584, hdr(0x08A, 576));
        put(1168, hdr(0x081, 2640 - 1176));
        put(2640, hdr(0x13F, 0));
    }
    void TearDown() override
    {
        kora_sim::bus_map_reset();
        HwMacXmit::TearDown();
    }
    static void put(uint32_t off, uint32_t w) { memcpy(g_mem + 128 + off, &w, 4); }
    static const uint8_t *payload(uint32_t tlv_off) { return g_mem + 128 + tlv_off + 8; }
};

TEST_F(HwMacXmitStatus, ScriptedRecordsLandInTheirTlvAndSlot)
{
    const uint32_t a[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const uint32_t b[4] = {0xA, 0xB, 0xC, 0xD};
    ASSERT_TRUE(hw_mac_xmit::script_resp_status(1, 0, a));
    ASSERT_TRUE(hw_mac_xmit::script_resp_status(1, 4, b));
    EXPECT_FALSE(hw_mac_xmit::script_resp_status(1, 5, b));
    EXPECT_EQ(hw_mac_xmit::ppdu_end(bus(g_mem)), 2u);
    EXPECT_EQ(memcmp(payload(584) + 232, a, 16), 0);
    EXPECT_EQ(memcmp(payload(584) + 312, b, 16), 0);
    /* PPDU index 0 and the other slots are untouched. */
    const uint8_t zero[576] = {};
    EXPECT_EQ(memcmp(payload(0), zero, sizeof(zero)), 0);
    EXPECT_EQ(memcmp(payload(584) + 248, zero, 312 - 248), 0);

    /* A chain the MAC cannot walk, or memory it cannot reach, gets nothing. */
    put(1168, hdr(0x081, 4000));
    EXPECT_EQ(hw_mac_xmit::ppdu_end(bus(g_mem)), 0u);
    EXPECT_EQ(hw_mac_xmit::ppdu_end(0x10), 0u);
}

}  // namespace
