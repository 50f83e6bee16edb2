// TSF reads, offsets and their publication to the host, the TBTT, SWBA and
// auxiliary timers, the beacon RSSI monitor and the beacon context restore,
// against the model's TSF block.
#include <gtest/gtest.h>

#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_beacon.h"
#include "whal/whal_tsf.h"

namespace {

using whal_hwsch_test::HwschFixture;

constexpr uint32_t W = WHAL_PMAC0_REGS;

class WhalTsf : public HwschFixture {
protected:
    void SetUp() override
    {
        HwschFixture::SetUp();
        wal_scratch_reg_map_clear();
        /* The publication reads the soc's map through the lookup the WAL's
         * pdev attach registers. */
        wal_pdev_whal_hooks_register();
    }
    void TearDown() override
    {
        hw_mac_xmit::reset();
        hw_mac_tsf::uninstall();
        wal_scratch_reg_map_clear();
        HwschFixture::TearDown();
    }
    static std::vector<hw_model::hw_write> writes_to(uint32_t lo, uint32_t hi)
    {
        std::vector<hw_model::hw_write> out;
        for (const auto &w : hw_model::write_log())
            if (w.addr >= lo && w.addr < hi)
                out.push_back(w);
        return out;
    }
};

TEST_F(WhalTsf, ReadAcrossALowWordWrapReturnsTheValueAfterIt)
{
    ASSERT_TRUE(hw_mac_tsf::install());
    /* Half a second before the low word wraps; each register read moves the
     * MAC's time on by a second, so the wrap falls between the first high
     * read and the low read. */
    hw_mac_tsf::set_tsf(1, 0x4FFF80000ull);
    hw_mac_xmit::set_tsf_read_step(1000000);
    const uint64_t t = whal_get_tsf64(dev, 1);
    EXPECT_EQ(t >> 32, 5u);
    EXPECT_LT((uint32_t)t, 0x01000000u) << std::hex << t;

    hw_mac_xmit::set_global_tsf(0x7FFF80000ull);
    const uint64_t g = whal_get_global_tsf64(dev);
    EXPECT_EQ(g >> 32, 8u);
    EXPECT_LT((uint32_t)g, 0x01000000u) << std::hex << g;
}

TEST_F(WhalTsf, OffsetLoadMovesTheTsfAndShowsInForce)
{
    ASSERT_TRUE(hw_mac_tsf::install());
    hw_model::write_log_clear();
    whal_set_tsf_offset(dev, 1, 0x89ABCDEFu, 0x01234567u);
    const uint64_t off = 0x0123456789ABCDEFull;
    EXPECT_EQ(hw_mac_tsf::offset(1), off);
    EXPECT_EQ(hw_mac_tsf::offset(0), 0u);
    EXPECT_EQ(whal_get_tsf_offset64(dev, 1), off);
    EXPECT_EQ(dev->tsf2_offset, off);
    const std::vector<hw_model::hw_write> want = {
        {W + 0x1763C, 0x01234567u}, {W + 0x17638, 0x89ABCDEFu}, {W + 0x17640, 1u}};
    EXPECT_EQ(writes_to(W + 0x17630, W + 0x17644), want);
    const uint64_t g = hw_mac_xmit::global_tsf();
    const uint64_t t = whal_get_tsf64(dev, 1);
    EXPECT_GE(t, g + off);
    EXPECT_LE(t, hw_mac_xmit::global_tsf() + off);
    /* The deltas follow the new offset: the estimate is within the time the
     * reads took. */
    const uint64_t est = whal_estimate_tsf2(dev);
    EXPECT_LE(est - whal_get_tsf64(dev, 1) + 1000000u, 2000000u);
    /* A TSF id above 1 loads nothing. */
    whal_set_tsf_offset(dev, 2, 1, 1);
    EXPECT_EQ(hw_mac_tsf::offset(1), off);
}

TEST_F(WhalTsf, PublishWritesTheHostsScratchRegistersOrSaysWhy)
{
    /* Nothing allocated yet: the text names MAC 0's "tsf1" (TSF 0). */
    const uint32_t seq0 = wlan_log_mem_written();
    hw_model::write_log_clear();
    whal_publish_tsf_offset(0, 1, 0);
    EXPECT_EQ(logs(seq0, "scratch registers have not been allocated by host for mac0 tsf1 offset").size(), 1u);
    EXPECT_TRUE(writes_to(WAL_SCRATCH_REG_BASE, WAL_SCRATCH_REG_ADDR(24)).empty());

    ASSERT_EQ(wal_scratch_reg_alloc(7, WAL_SCRATCH_ID_TSF_LO(0, 0)), 0u);
    ASSERT_EQ(wal_scratch_reg_alloc(3, WAL_SCRATCH_ID_TSF_LO(0, 0) + 1), 0u);
    hw_model::write_log_clear();
    uint32_t seq = wlan_log_mem_written();
    whal_publish_tsf_offset(0, 0x1122334455667788ull, 0);
    const std::vector<hw_model::hw_write> want = {{WAL_SCRATCH_REG_ADDR(7), 0x55667788u},
                                                  {WAL_SCRATCH_REG_ADDR(3), 0x11223344u}};
    EXPECT_EQ(writes_to(WAL_SCRATCH_REG_BASE, WAL_SCRATCH_REG_ADDR(24)), want);
    EXPECT_EQ(wlan_log_mem_written(), seq);

    /* Only the low register of MAC 0's TSF 1 item pair is allocated. */
    ASSERT_EQ(wal_scratch_reg_alloc(9, WAL_SCRATCH_ID_TSF_LO(0, 1)), 0u);
    hw_model::write_log_clear();
    whal_publish_tsf_offset(0, 5, 1);
    EXPECT_TRUE(writes_to(WAL_SCRATCH_REG_BASE, WAL_SCRATCH_REG_ADDR(24)).empty());
    EXPECT_EQ(logs(seq, "scratch registers have not been allocated by host for mac0 tsf2 offset").size(), 1u);

    /* MAC id 2 or TSF id 2: nothing written, nothing logged. */
    seq = wlan_log_mem_written();
    whal_publish_tsf_offset(2, 5, 0);
    whal_publish_tsf_offset(0, 5, 2);
    EXPECT_TRUE(writes_to(WAL_SCRATCH_REG_BASE, WAL_SCRATCH_REG_ADDR(24)).empty());
    EXPECT_EQ(wlan_log_mem_written(), seq);
}

TEST_F(WhalTsf, StartingTbttOneKeepsTbttZeroAndMovesSwba)
{
    const uint32_t p0[6] = {100000, 0, 102400, 0, 5120, 2};
    whal_tbtt_start(dev, 0, p0);
    EXPECT_EQ(reg(0x1762C) & 0x13u, 0x3u);
    EXPECT_EQ(reg(0x17644) & 2u, 0u);
    const uint32_t p1[6] = {0x00001000u, 0x2u, 204800, 0, 5120, 0};
    whal_tbtt_start(dev, 1, p1);
    EXPECT_EQ(reg(0x1762C) & 0x13u, 0x13u) << "TBTT 0, SWBA and TBTT 1 on";
    EXPECT_EQ(reg(0x1762C) >> 12, 100u);
    EXPECT_EQ(reg(0x17644) & 2u, 2u) << "SWBA bound to TBTT 1";
    /* SWBA next = next TBTT - lead, with the borrow into the high word. */
    EXPECT_EQ(reg(0x175BC), 0x00001000u - 5120u);
    EXPECT_EQ(reg(0x175C0), 0x1u);
    EXPECT_EQ(reg(0x175C4), 204800u);
    EXPECT_EQ(reg(0x175EC), 0x1000u);
    EXPECT_EQ(reg(0x175F0), 2u);
    EXPECT_EQ(whal_tbtt_get_period(dev, 1), 204800u);
    /* Mode 0 sets TBTT 1's wake-timer bit. */
    EXPECT_EQ((reg(0x15278) >> 22) & 3u, 2u);

    whal_tbtt_stop(dev, 1);
    EXPECT_EQ(reg(0x1762C) & 0x13u, 0x1u);
    EXPECT_EQ(whal_tbtt_get_period(dev, 1), 0u);
    whal_tbtt_start(dev, 1, p1);
    whal_tbtt_stop_keep_swba(dev, 1);
    EXPECT_EQ(reg(0x1762C) & 0x13u, 0x3u);
}

TEST_F(WhalTsf, AuxTimerWithZeroPeriodStaysOffButRecordsItsStart)
{
    whal_aux_timer_set(dev, 1, 0x1234, 0x5, 0, 0);
    EXPECT_EQ(reg(0x1762C) & 4u, 0u);
    EXPECT_EQ(reg(0x175CC), 0u);
    const whal_beacon_ctx *c = whal_beacon_ctx_get(0);
    EXPECT_EQ(c->aux_start, 0x500001234ull);
    EXPECT_EQ(c->aux_period, 0u);
    whal_aux_timer_set(dev, 1, 0x1234, 0x5, 1000, 0);
    EXPECT_EQ(reg(0x1762C) & 4u, 4u);
    EXPECT_EQ(reg(0x17644) & 4u, 4u);
    EXPECT_EQ(reg(0x175D4), 1000u);
}

TEST_F(WhalTsf, NextTbttStepsByItsPeriodOnceTheTsfPassesIt)
{
    ASSERT_TRUE(hw_mac_tsf::install());
    hw_mac_tsf::set_tsf(0, 1000000);
    const uint32_t p[6] = {500000, 0, 100000, 0, 5120, 2};
    whal_tbtt_start(dev, 0, p);
    const uint64_t next = whal_tbtt_get_next(dev, 0);
    EXPECT_EQ((next - 500000) % 100000, 0u);
    EXPECT_GT(next, 1000000u);
    EXPECT_LE(next, whal_get_tsf64(dev, 0) + 100000);
    EXPECT_EQ(whal_beacon_ctx_get(0)->tbtt[0].next, next);
    /* A zero period never loops: the target stays in the past. */
    const uint32_t z[6] = {700, 0, 0, 0, 0, 2};
    whal_tbtt_start(dev, 1, z);
    EXPECT_EQ(whal_tbtt_get_next(dev, 1), 700u);
}

/* A next-TBTT high word that changes on every read. */
uint32_t g_flap_reads;
bool flap_read(uint32_t addr, uint32_t *value, void *)
{
    g_flap_reads++;
    *value = addr == W + 0x175F0u ? g_flap_reads : 0x1234u;
    return true;
}

TEST_F(WhalTsf, NextTbttReadOfAChangingCounterEndsAfterThreeRounds)
{
    ASSERT_TRUE(hw_model::add_block({"flap", W + 0x175EC, 8, flap_read, nullptr, nullptr}));
    g_flap_reads = 0;
    const uint64_t v = whal_tbtt_get_next(dev, 1);
    hw_model::remove_block(W + 0x175EC);
    EXPECT_EQ((uint32_t)v, 0x1234u);
    /* The first pair and three rounds of two reads. */
    EXPECT_EQ(g_flap_reads, 2u + 3u * 2u);
}

TEST_F(WhalTsf, BeaconRssiAverageAndThresholds)
{
    struct row {
        uint32_t slot, field;
        int8_t dbm;
    };
    const row rows[] = {{0, 2048, -128}, {1, 0, -96}, {0, 0x1F8, -64}, {1, 0x1F7, -65}, {2, 0, -96}, {3, 0, -96}};
    for (const row &r : rows) {
        if (r.slot <= 1)
            hwio_write_masked(W + 0xC080, 0xFFFu << (16 * r.slot), r.field << (16 * r.slot));
        EXPECT_EQ(whal_beacon_get_rssi_avg(dev, r.slot), r.dbm) << r.slot << " " << r.field;
    }
    EXPECT_EQ(whal_beacon_get_rssi_avg(dev, 4), 0);
    whal_beacon_set_rssi_avg(dev, 1, -128);
    EXPECT_EQ(reg(0xC080) >> 16, 2048u);

    set_reg(0xC078, 0x00AB00CDu);
    hw_model::write_log_clear();
    whal_beacon_set_rssi_thresholds(dev, 2, 9, -70, -50);
    const auto w = writes_to(W + 0xC000, W + 0xC200);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], (hw_model::hw_write{W + 0xC078, 0x09AB00CDu})) << "only the shared weight";
    EXPECT_EQ(whal_beacon_ctx_get(0)->slot[2].low, -70);

    whal_beacon_set_rssi_thresholds(dev, 1, 9, -70, -128);
    EXPECT_EQ(reg(0xC07C), 0x00800000u | 26u);
}

TEST_F(WhalTsf, ContextRestoreWithDefaultsProgramsTheDefaultRegisters)
{
    set_reg(0xC078, 0);
    set_reg(0xC07C, 0);
    whal_beacon_ctx_get(0)->slot[0].weight = 3;
    whal_beacon_ctx_restore(dev, 1);
    EXPECT_EQ((reg(0xC078) >> 24) & 0x1Fu, 14u);
    EXPECT_EQ(reg(0xC078) & 0xFFu, 0x80u);
    EXPECT_EQ((reg(0xC078) >> 16) & 0xFFu, 0x7Fu);
    EXPECT_EQ(reg(0xC07C) & 0x00FF00FFu, 0x007F0080u);
    EXPECT_EQ(reg(0x1762C) >> 12, 100u);
    EXPECT_EQ(reg(0x17644), 0x30u);
    EXPECT_EQ((reg(0x17648) >> 3) & 3u, 1u);
    EXPECT_EQ((reg(0x17648) >> 5) & 3u, 1u);

    /* Save and restore carry the timers across a cleared register set. */
    const uint32_t p[6] = {0x11110000u, 0x3u, 102400, 0, 5120, 2};
    whal_tbtt_start(dev, 0, p);
    whal_beacon_timers_save(dev);
    for (uint32_t off = 0x175AC; off < 0x175FC; off += 4)
        set_reg(off, 0);
    whal_beacon_ctx_restore(dev, 0);
    EXPECT_EQ(reg(0x175AC), 0x11110000u);
    EXPECT_EQ(reg(0x175B0), 0x3u);
    EXPECT_EQ(reg(0x175C4), 102400u);
}

TEST(WhalBeaconDeathTest, WakeTimerArgumentsAssert)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            whal_dev d{};
            whal_beacon_set_wake_timer(&d, 2, 0);
            exit(0);
        },
        testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion \\(tbtt_id == 0 \\|\\| tbtt_id == 1\\) failed> file=<whal_beacon>");
}

}  // namespace
