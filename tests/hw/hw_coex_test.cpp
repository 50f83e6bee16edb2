/*
 * The model's coexistence blocks and its Bluetooth peer: GPMs written into
 * the firmware's ring at the write index and never outside it, GPMs taken
 * from the transmit words, the statuses cleared through their acknowledge
 * registers, the summary and the line it holds, and the link-sync, wake,
 * release and state answers the test scripts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_coex.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using namespace hw_coex;

// The interrupt line given to install. One test also watches it through hw_model, to check that
// the model's line follows the coexistence summary.
constexpr uint32_t kLine = 252;
// Forty entries of 16 bytes, one GPM each.
constexpr uint32_t kRingBytes = 40 * 16;
// The 64 bytes after the ring are a guard: SetUp fills everything with 0xEE, so a write past the
// last entry shows.
alignas(64) uint8_t g_mem[kRingBytes + 64];

class HwCoex : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0xEE, sizeof(g_mem));
        // Bus addresses equal the buffer's own addresses, so a test can program g_mem's address
        // into the ring registers directly. Anything outside this range counts as foreign memory.
        kora_bus_map_set(0, (uint32_t)(uintptr_t)g_mem, (uint32_t)(uintptr_t)g_mem, sizeof(g_mem));
        hw_model::reset();
        ASSERT_TRUE(install(kLine));
    }
    void TearDown() override
    {
        uninstall();
        kora_sim::bus_map_reset();
    }
    /* The ring as the firmware arms it: 40 entries at g_mem. */
    static void arm(uint32_t size = 40, uint32_t index = 0)
    {
        hwio_write(MCI_BASE + 0x00, (uint32_t)(uintptr_t)g_mem);
        hwio_write(MCI_BASE + 0x04, 0);
        hwio_write(MCI_BASE + 0x08, size);
        // Bit 8 enables the ring and the low byte is the write index. This word goes last, so base
        // and size are in place when the ring comes alive.
        hwio_write(MCI_BASE + 0x0C, (1u << 8) | index);
    }
    static gpm msg(uint8_t b)
    {
        gpm m;
        m.fill(b);
        return m;
    }
};

TEST_F(HwCoex, ThePeerWritesAtTheWriteIndexAndWrapsAtTheRingSize)
{
    // Index 39 is the last slot: the first message lands at byte 624, the second wraps to byte 0,
    // and the index then reads 1 with the enable bit kept.
    arm(40, 39);
    ASSERT_TRUE(peer_send_gpm(msg(0x11)));
    ASSERT_TRUE(peer_send_gpm(msg(0x22)));
    EXPECT_EQ(g_mem[39 * 16], 0x11u);
    EXPECT_EQ(g_mem[0], 0x22u);
    EXPECT_EQ(hwio_read(MCI_BASE + 0x0C), (1u << 8) | 1u);
    EXPECT_EQ(hwio_read(SMH_STATUS) & SMH_GPM, SMH_GPM);
    EXPECT_EQ(g_mem[kRingBytes], 0xEEu) << "nothing past the ring";
}

TEST_F(HwCoex, AnIndexAtOrBeyondTheSizeStartsAgainAt0)
{
    // Index 200 lies past the four entries, so the message goes to slot 0 and the index becomes 1.
    // The loop starts at byte 64, the end of this smaller ring, though the buffer itself goes on.
    arm(4, 200);
    ASSERT_TRUE(peer_send_gpm(msg(0x33)));
    EXPECT_EQ(g_mem[0], 0x33u);
    EXPECT_EQ(hwio_read(MCI_BASE + 0x0C) & 0xFFu, 1u);
    for (uint32_t i = 4 * 16; i < sizeof(g_mem); i++)
        ASSERT_EQ(g_mem[i], 0xEEu) << i;
}

TEST_F(HwCoex, AnUnarmedOrForeignRingTakesNothing)
{
    EXPECT_FALSE(peer_send_gpm(msg(1))) << "not enabled";
    arm(0);
    EXPECT_FALSE(peer_send_gpm(msg(1))) << "no size";
    arm(40);
    // 0x10 is outside the range SetUp mapped, so the peer refuses it although the ring is enabled
    // and has a size.
    hwio_write(MCI_BASE + 0x00, 0x10u);
    EXPECT_FALSE(peer_send_gpm(msg(1))) << "not the image's memory";
    EXPECT_EQ(hwio_read(SMH_STATUS), 0u);
}

TEST_F(HwCoex, ThePeerTakesTheTransmitWordsAndClearsTheStartUnlessHeld)
{
    // The word registers are not in message order: +0x28 holds bytes 0 to 3, then +0x34, +0x30 and
    // +0x2C hold the next three groups of four. Swapping two of them would scramble the byte check
    // below.
    hwio_write(MCI_BASE + 0x28, 0x03020100u);
    hwio_write(MCI_BASE + 0x34, 0x07060504u);
    hwio_write(MCI_BASE + 0x30, 0x0B0A0908u);
    hwio_write(MCI_BASE + 0x2C, 0x0F0E0D0Cu);
    // Bit 0 starts the send, so the four words must be written before it. The peer takes them
    // during this write.
    hwio_write(MCI_BASE + 0x38, 1);
    ASSERT_EQ(gpms_received().size(), 1u);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(gpms_received()[0][i], i);
    EXPECT_EQ(hwio_read(MCI_BASE + 0x38), 0u);
    // While held, the start bit stays set until tx_done(). The held message still counts as
    // received, which is why the total at the end is 2.
    tx_hold_busy(true);
    hwio_write(MCI_BASE + 0x38, 1);
    EXPECT_EQ(hwio_read(MCI_BASE + 0x38), 1u);
    tx_done();
    EXPECT_EQ(hwio_read(MCI_BASE + 0x38), 0u);
    hwio_write(MCI_BASE + 0x38, 2);
    EXPECT_EQ(gpms_received().size(), 2u) << "a write without bit 0 sends nothing";
}

TEST_F(HwCoex, StatusesClearThroughTheirAcknowledgeRegisters)
{
    // Four statuses clear through a separate acknowledge register; the last two are acknowledged
    // at their own address.
    const struct {
        uint32_t status, ack;
    } rows[] = {{SMH_STATUS, MCI_BASE + 0x508},
                {MCIM_STATUS, MCIM_BASE + 0x50C},
                {LMH_STATUS, LMH_BASE + 0x508},
                {PMH_STATUS, PMH_BASE + 0x508},
                {BMH_MAIN, BMH_MAIN},
                {PTA2_STATUS, PTA2_STATUS}};
    for (const auto &r : rows) {
        // Acknowledging clears just the bits written as 1: 0x6 with 0x2 acknowledged leaves 0x4.
        ASSERT_TRUE(raise(r.status, 0x6));
        hwio_write(r.ack, 0x2);
        EXPECT_EQ(hwio_read(r.status), 0x4u) << std::hex << r.status;
    }
    EXPECT_FALSE(raise(MCI_BASE + 0x10, 1));
}

TEST_F(HwCoex, TheSummaryHoldsTheLineWhileAnEnabledGroupIsPending)
{
    // An event has to pass three gates to reach the line: its group's own enable, SUM_ENABLE, then
    // SUM_TOP_ENABLE. The last two are opened here so that the group enable alone decides at
    // first.
    hwio_write(SUM_ENABLE, 127);
    hwio_write(SUM_TOP_ENABLE, 2);
    raise(PMH_STATUS, 1);
    EXPECT_EQ(hwio_read(SUM_STATUS), 0u) << "its enable is clear";
    EXPECT_FALSE(line_asserted());
    hwio_write(PMH_BASE + 0x504, 1);
    EXPECT_EQ(hwio_read(SUM_STATUS), 1u << 2);
    EXPECT_EQ(hwio_read(SUM_TOP), 2u);
    EXPECT_TRUE(line_asserted());
    EXPECT_TRUE(hw_model::line_asserted(kLine));
    hwio_write(SUM_STATUS, 0xFFFFFFFFu);
    EXPECT_TRUE(line_asserted()) << "writing the summary clears nothing";
    // The summary is worked out from the groups, so the line drops only when the group's status is
    // acknowledged or a gate closes.
    hwio_write(PMH_BASE + 0x508, 1);
    EXPECT_FALSE(line_asserted());
    EXPECT_FALSE(hw_model::line_asserted(kLine));
    raise(BMH_SEC, 1u << 5);
    // This is the enable for BMH_SEC, whose pending state shows as bit 0 of the summary.
    hwio_write(CXC_BASE + 0x518, 1u << 5);
    EXPECT_EQ(hwio_read(SUM_STATUS), 1u << 0);
    hwio_write(SUM_TOP_ENABLE, 0);
    EXPECT_FALSE(line_asserted());
}

TEST_F(HwCoex, LinkSyncIsAnsweredWhileRequestedAndAsScripted)
{
    // Bit 0 is the request and bit 1 the peer's answer: 3 means answered, and 1 means still
    // waiting.
    hwio_write(MCIM_BASE + 0x08, 1);
    EXPECT_EQ(hwio_read(MCIM_BASE + 0x08), 3u);
    hwio_write(MCIM_BASE + 0x08, 0);
    EXPECT_EQ(hwio_read(MCIM_BASE + 0x08), 0u);
    link_sync_answer(false);
    hwio_write(MCIM_BASE + 0x08, 1);
    EXPECT_EQ(hwio_read(MCIM_BASE + 0x08), 1u);
}

TEST_F(HwCoex, WakeAndSleepStrobesAreCountedAndMayMoveBluetooth)
{
    // Lets the strobes change the Bluetooth state, which is read in bit 0 of PMH_BASE + 0x04.
    strobes_set_awake(true, true);
    hwio_write(PMH_BASE + 0x18, 1);
    // Bit 0 strobes a wake and bit 1 a sleep; writing 0 in between adds to neither count.
    hwio_write(PMH_BASE + 0x18, 0);
    EXPECT_EQ(wake_strobes(), 1u);
    EXPECT_EQ(hwio_read(PMH_BASE + 0x04) & 1u, 1u);
    hwio_write(PMH_BASE + 0x18, 2);
    EXPECT_EQ(sleep_strobes(), 1u);
    EXPECT_EQ(hwio_read(PMH_BASE + 0x04) & 1u, 0u);
    strobe_busy(true, false);
    // The first argument shows in bit 31 and the second in bit 30, so true and false read as 2.
    EXPECT_EQ(hwio_read(PMH_BASE + 0x18) >> 30, 2u);
}

TEST_F(HwCoex, AMacWakeIsAcknowledgedWithItsStateAndGrant)
{
    // Each MAC has a four-bit field, MAC 0 from bit 24 and MAC 1 from bit 28, with busy lowest and
    // the state above it. That is why state 5 reads as 5 << 1 further down.
    mac_state(0, true, 0, 0);
    EXPECT_EQ(hwio_read(PMH_BASE) >> 24 & 0xFu, 1u) << "busy";
    hwio_write(PMH_BASE, 1);
    EXPECT_EQ(hwio_read(PMH_BASE) & (1u << 2), 1u << 2);
    EXPECT_EQ(hwio_read(PMH_BASE) >> 24 & 0xFu, 0u);
    EXPECT_EQ((hwio_read(PMH_BASE + 0x518) >> 4) & 3u, 3u);
    // With the answer off, MAC 1's request in bit 6 gets no acknowledge in bit 8, and its grant
    // stays at the 1 set by mac_state, where an answered wake gave MAC 0 a grant of 3.
    mac_wake_answer(1, false);
    mac_state(1, false, 5, 1);
    hwio_write(PMH_BASE, (1u << 6) | 1u);
    EXPECT_EQ(hwio_read(PMH_BASE) & (1u << 8), 0u);
    EXPECT_EQ(hwio_read(PMH_BASE) >> 28, 5u << 1);
    EXPECT_EQ((hwio_read(PMH_BASE + 0x518) >> 6) & 3u, 1u);
}

TEST_F(HwCoex, AReleaseStrobeClearsThePendingBitUnlessHeld)
{
    // Bit 26 is the pending bit. It is set alone first; the second write repeats it together with
    // a strobe, so a cleared bit can only be the strobe's doing.
    hwio_write(PMH_BASE + 0x0C, 1u << 26);
    hwio_write(PMH_BASE + 0x0C, (1u << 26) | 1u);
    EXPECT_EQ(hwio_read(PMH_BASE + 0x0C) & (1u << 26), 0u);
    release_hold(true);
    hwio_write(PMH_BASE + 0x0C, 1u << 26);
    hwio_write(PMH_BASE + 0x0C, (1u << 26) | 2u);
    EXPECT_NE(hwio_read(PMH_BASE + 0x0C) & (1u << 26), 0u);
    power_ack_busy(1, true);
    EXPECT_NE(hwio_read(PMH_BASE + 0x0C) & (1u << 21), 0u);
}

TEST_F(HwCoex, SchedulingEntriesAreShownOneByOne)
{
    // Offset +0x10 shows an entry's first word, +0x08 its third and +0x04 its fourth. Reading
    // +0x04 also moves on to the next entry, so it has to be read last; an empty queue reads 0.
    sched_push({{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ((hwio_read(CXC_BASE) >> 14) & 0x3Fu, 2u);
    EXPECT_EQ(hwio_read(BMH_SEC) & (1u << 5), 1u << 5);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x10), 1u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x04), 4u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x10), 5u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x08), 7u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x04), 8u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x10), 0u);
    // The count field is six bits wide. Seventy entries read as 63, not as 70 cut down to six
    // bits, which would be 6.
    std::vector<std::array<uint32_t, 4>> many(70, {9, 9, 9, 9});
    sched_push(many);
    EXPECT_EQ((hwio_read(CXC_BASE) >> 14) & 0x3Fu, 63u) << "the count field's width";
}

TEST_F(HwCoex, SystemMessagesAndTheirAcknowledges)
{
    sys_msg(0x1234);
    EXPECT_EQ(hwio_read(MCI_BASE + 0x14), 0x1234u);
    EXPECT_EQ(hwio_read(SMH_STATUS) & SMH_SYS_MSG, SMH_SYS_MSG);
    hwio_write(MCI_BASE + 0x1C, 0x1234);
    EXPECT_EQ(sys_msg_acks(), (std::vector<uint32_t>{0x1234}));
    EXPECT_NE(hwio_read(CXC_BASE + 0x508), hwio_read(CXC_BASE + 0x508)) << "the timestamp runs";
}

}  // namespace

namespace {

/* The counters count on the virtual clock at the rates a test sets: the
 * busy and OBSS words as a whole, each concurrency half on its own
 * wrapping at 16 bits; a set value is where counting goes on from, the
 * concurrency clear restarts them at 0, rate 0 stops a counter where it
 * is, and other addresses take no rate. */
class HwCoexCounters : public HwCoex {
protected:
    void SetUp() override
    {
        // The base fixture installs the model first and the virtual clock is switched on after it;
        // TearDown undoes the two in reverse.
        HwCoex::SetUp();
        kora_sim::set_virtual_clock(true);
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(false);
        HwCoex::TearDown();
    }
    static void pass_us(uint64_t us) { kora_sim::advance_ticks(kora_us_to_ticks(us)); }
};

TEST_F(HwCoexCounters, CountersCountOnTheVirtualClockAtTheirRates)
{
    struct row {
        uint32_t off, lo, hi;
        uint32_t start;
        uint32_t after_10ms;
    };
    // Rates are counts per millisecond, so 100 gives 1000 in 10 ms. 0xFFFFFF00 is 256 short of
    // wrapping, so 10000 counts end at 9744. In the last row 0xFFF0 + 10000 wraps to 0x2700, and
    // the 3 in the upper half takes no carry.
    const row rows[] = {
        {0x58C, 100, 0, 0, 1000},                    /* 10 % busy */
        {0x590, 1000, 0, 0xFFFFFF00u, 9744},         /* the word wraps */
        {0x574, 250, 0, 7, 2507},                    /* OBSS */
        {0x62C, 500, 2000, 0, 20000u << 16 | 5000u}, /* both halves */
        {0x6C4, 1000, 0, 0x0003FFF0u, 0x00032700u},  /* the low half wraps alone */
    };
    for (const row &r : rows) {
        reg_set(CXC_BASE + r.off, r.start);
        ASSERT_TRUE(counter_rate(CXC_BASE + r.off, r.lo, r.hi)) << std::hex << r.off;
    }
    pass_us(10000);
    for (const row &r : rows)
        EXPECT_EQ(hwio_read(CXC_BASE + r.off), r.after_10ms) << std::hex << r.off;

    /* A set value goes on counting; the clear restarts the concurrency
     * counters at 0 and they count on. */
    reg_set(CXC_BASE + 0x58C, 40);
    // The busy counter is not touched by this clear: 40 plus 2 ms at 100 is 240. The concurrency
    // counters start from 0, so the 3 in the upper half of 0x6C4 is gone as well.
    hwio_write(CXC_BASE + 0x1DC, 0xFFFFFFFFu);
    pass_us(2000);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x58C), 240u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x62C), 4000u << 16 | 1000u);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x6C4), 2000u);

    /* A value the firmware writes is where counting goes on from too. */
    hwio_write(CXC_BASE + 0x574, 100);
    pass_us(1000);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x574), 350u);

    /* Rate 0 stops a counter at its value. */
    ASSERT_TRUE(counter_rate(CXC_BASE + 0x58C, 0));
    pass_us(5000);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x58C), 340u);

    /* Not a counter: no rate, plain storage. */
    EXPECT_FALSE(counter_rate(CXC_BASE + 0x570, 100));
    EXPECT_FALSE(counter_rate(CXC_BASE + 0x100, 100));
    hwio_write(CXC_BASE + 0x570, 1);
    pass_us(5000);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x570), 1u);
}

TEST_F(HwCoexCounters, AReinstallStopsEveryCounter)
{
    // The rate is set on the first installation only. If it outlived uninstall, the 10 ms below
    // would leave 1000 in the register.
    ASSERT_TRUE(counter_rate(CXC_BASE + 0x58C, 100));
    uninstall();
    hw_model::reset();
    ASSERT_TRUE(install(kLine));
    pass_us(10000);
    EXPECT_EQ(hwio_read(CXC_BASE + 0x58C), 0u);
}

}  // namespace
