/*
 * The model's multi-link block and WSI link: doorbells out recorded as the
 * partner receives them, doorbell data and interrupt status cleared by the
 * ones written back, the timestamp load, the freeze answer (at once, or
 * never), the store-and-forward clear, the WSI statuses that only a test
 * raises and the line they hold, and the WSIB status that reads 0 while
 * the bridge is paused and idle.
 */
#include <gtest/gtest.h>

#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mlo;

// The line the block is installed on. The WSI test asks hw_model about the same number, so both
// sides must go on using this one constant.
constexpr uint32_t kLine = 251;

// Gives each test a reset model with the block on kLine. If install fails, the fatal assertion
// keeps the test body from running, though TearDown still does.
class HwMlo : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(install(kLine));
    }
    void TearDown() override { uninstall(); }
    // Turns a block offset into a register address. The WSI and WSIB names are passed to hwio as
    // they are, without this window.
    static uint32_t w(uint32_t off) { return MAC_WINDOW + off; }
};

TEST_F(HwMlo, DoorbellsOutReachThePartnerOfTheirLink)
{
    // Each link has a 32-bit register, so link 5's lies 20 bytes past DB_OUT. The record follows
    // the order of the writes, not of the links: 5 comes before 0.
    hwio_write(w(DB_OUT + 4 * 5), 0x101);
    hwio_write(w(DB_OUT), 7);
    EXPECT_EQ(doorbells_out(), (std::vector<doorbell>{{5, 0x101}, {0, 7}}));
}

/* Both records of rung doorbells stay bounded however long an image runs,
 * and keep the latest in order. */
TEST_F(HwMlo, TheRecordsOfRungDoorbellsKeepTheLatestWithinTheirBound)
{
    struct record {
        const char *name;
        size_t kept;
        void (*ring_one)(uint32_t i);
        std::vector<uint32_t> (*values)();
    };
    // Each row rings with the loop's number as the value, so a kept entry tells which ring it came
    // from.
    const record records[] = {
        {"doorbells out",
         DOORBELLS_OUT_KEPT,
         [](uint32_t i) { hwio_write(w(DB_OUT + 4 * (i % DB_LINKS)), i); },
         [] {
             std::vector<uint32_t> v;
             for (const doorbell &d : doorbells_out())
                 v.push_back(d.value);
             return v;
         }},
        {"partner rings",
         PARTNER_RINGS_KEPT,
         [](uint32_t i) { ring_partner(1, 0, i); },
         [] {
             std::vector<uint32_t> v;
             for (const partner_ring_rec &r : partner_rings())
                 v.push_back(r.bits);
             return v;
         }},
    };
    for (const record &r : records) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(install(kLine));
        // Far more rings than fit: a bound of 16 would give 55.
        const uint32_t rung = (uint32_t)(3 * r.kept + 7);
        for (uint32_t i = 1; i <= rung; i++)
            r.ring_one(i);
        const std::vector<uint32_t> v = r.values();
        ASSERT_LE(v.size(), r.kept);
        // A record may drop many old entries at once, as long as half its bound remains. What is
        // left must run without a gap up to the last ring: with 16 kept of 55, v[0] is 40 and
        // v[15] is 55.
        ASSERT_GE(v.size(), r.kept / 2);
        for (size_t k = 0; k < v.size(); k++)
            ASSERT_EQ(v[k], rung - (uint32_t)(v.size() - 1 - k)) << "at " << k;
    }
}

TEST_F(HwMlo, DoorbellDataAndInterruptStatusClearByTheOnesWrittenBack)
{
    // Bits of several rings add up until cleared: 0x5 and 0x8 read as 0xD. DB_STATUS is never
    // written here; link 2's bit falls once its last data bit is cleared.
    ring(2, 0x5);
    ring(2, 0x8);
    ring(6, 0x1); /* no link 6 */
    EXPECT_EQ(hwio_read(w(DB_IN + 8)), 0xDu);
    EXPECT_EQ(hwio_read(w(DB_STATUS)), 1u << 2);
    hwio_write(w(DB_IN + 8), 0x4);
    EXPECT_EQ(hwio_read(w(DB_IN + 8)), 0x9u);
    hwio_write(w(DB_IN + 8), 0x9);
    EXPECT_EQ(hwio_read(w(DB_STATUS)), 0u);
    raise_intr(0x6);
    hwio_write(w(INTR_STATUS), 0x2);
    EXPECT_EQ(hwio_read(w(INTR_STATUS)), 0x4u);
}

TEST_F(HwMlo, TheLoadStrobeLoadsTheLinkTimestamp)
{
    // The load registers only hold the next value. TS_LO stays 2 until TS_LOAD is written with bit
    // 0 set, and only that write enters ts_loads.
    link_ts_set(0x100000002ull, 3);
    EXPECT_EQ(hwio_read(w(TS_HI)), 1u);
    hwio_write(w(TS_LOAD_LO), 0xA);
    hwio_write(w(TS_LOAD_HI), 0xB);
    hwio_write(w(TS_LOAD_EXT), 0xC);
    hwio_write(w(TS_LOAD), 0); /* no strobe */
    EXPECT_EQ(hwio_read(w(TS_LO)), 2u);
    hwio_write(w(TS_LOAD), 1);
    EXPECT_EQ(hwio_read(w(TS_LO)), 0xAu);
    EXPECT_EQ(hwio_read(w(TS_HI)), 0xBu);
    EXPECT_EQ(hwio_read(w(TS_EXT)), 0xCu);
    EXPECT_EQ(ts_loads(), (std::vector<ts_load>{{0xB0000000Aull, 0xC}}));
}

TEST_F(HwMlo, AFreezeIsAnsweredAtOnceOrNever)
{
    hwio_write(w(FREEZE_CTRL), 0x1F0u | FREEZE_ANSWER);
    EXPECT_EQ(hwio_read(w(FREEZE_CTRL)), 0x1F0u) << "status bits are not stored";
    // This request adds bits 9 to 11 to the one before, and only now does the answer appear.
    hwio_write(w(FREEZE_CTRL), 0xFF0u);
    EXPECT_EQ(hwio_read(w(FREEZE_CTRL)), 0xFF0u | FREEZE_ANSWER);
    freeze_answer(false);
    freeze_status_add(FREEZE_ST_26 | 0x7);
    EXPECT_EQ(hwio_read(w(FREEZE_CTRL)), 0xFF0u | FREEZE_ST_26) << "request bits of the addition are ignored";
    hwio_write(w(FREEZE_CTRL), 0);
    freeze_status_add(0);
    EXPECT_EQ(hwio_read(w(FREEZE_CTRL)), 0u);
}

TEST_F(HwMlo, TheStoreAndForwardClearEndsAtOnceUnlessHeld)
{
    hwio_write(w(SFM_CLR), 0xF);
    EXPECT_EQ(hwio_read(w(SFM_CLR)), 0u);
    // The hold must come before the write, because an unheld clear has already ended by the next
    // read.
    sfm_hold(true);
    hwio_write(w(SFM_CLR), 0x2);
    EXPECT_EQ(hwio_read(w(SFM_CLR)), 0x2u);
}

TEST_F(HwMlo, WsiStatusesHoldTheLineWhileEnabledAndClearByOnes)
{
    EXPECT_EQ(hwio_read(WSI_S1_STATUS), 0u) << "nothing sets a bit by itself";
    // The first argument lands in the S1 status, the second in the P status.
    wsi_raise(0x21, 0x2);
    EXPECT_FALSE(wsi_line_asserted()) << "nothing enabled";
    hwio_write(WSI_P_ENABLE, 0x2);
    EXPECT_TRUE(wsi_line_asserted());
    EXPECT_TRUE(hw_model::line_asserted(kLine));
    hwio_write(WSI_P_STATUS, 0x2);
    EXPECT_FALSE(wsi_line_asserted());
    // Bit 5 has been pending since the raise, so enabling it is enough to assert the line.
    // Clearing it drops the line although bit 0 is still pending, as that bit is not enabled.
    hwio_write(WSI_S1_ENABLE, 0x20);
    EXPECT_TRUE(wsi_line_asserted());
    hwio_write(WSI_S1_STATUS, 0x20);
    EXPECT_EQ(hwio_read(WSI_S1_STATUS), 0x1u);
    EXPECT_FALSE(hw_model::line_asserted(kLine));
}

TEST_F(HwMlo, TheWsibStatusReadsZeroWhilePausedAndIdle)
{
    EXPECT_EQ(hwio_read(WSIB_STATUS), WSIB_READY);
    hwio_write(WSIB_PAUSE, WSIB_PAUSE_BIT);
    EXPECT_EQ(hwio_read(WSIB_STATUS), WSIB_IDLE);
    // The held value replaces the idle one while the pause stays set, and the release brings idle
    // back without another write.
    wsib_hold(0x4);
    EXPECT_EQ(hwio_read(WSIB_STATUS), 0x4u);
    wsib_release();
    EXPECT_EQ(hwio_read(WSIB_STATUS), WSIB_IDLE);
}

}  // namespace
