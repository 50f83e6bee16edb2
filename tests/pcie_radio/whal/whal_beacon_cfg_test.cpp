// The MAC's second beacon timer and its BSS, STA beacon-timer, TSF option,
// slot and measurement setters against the chip model: each register's
// word after the setter from a known word (fields written, bits kept and
// cleared), the ids that reach the hardware and those only cached or
// ignored, the pulse's two writes, and the measurement results.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

// Gives each test a fresh MAC 0 and empty cached beacon state. The state is allocated again on
// teardown so that cached values do not reach later tests. The two register helpers add the MAC
// window, so the tests name registers by their offset within it.
struct WhalBeaconCfg : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_beacon_state_alloc();
    }
    void TearDown() override { whal_beacon_state_alloc(); }
    static uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
    static void set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }
    whal_dev *dev_ = nullptr;
};

TEST_F(WhalBeaconCfg, EachSetterWritesItsFieldsKeepingAndClearingTheRest)
{
    struct kase {
        const char *what;
        // Starting from all ones shows which bits a setter clears, and starting from zero shows
        // exactly which bits it sets.
        uint32_t reg, before;
        // Takes the device as an argument, so the table can be built without capturing the
        // fixture.
        std::function<void(whal_dev *)> op;
        uint32_t after;
    };
    // For the STA timer, 0x15 << 3 is 0xA8 and 0x1A5 << 11 is 0xD2800, which together make 0xD28A8
    // with all other bits cleared. In beacon mode 1, 0xFFFF is cut to 14 bits and bit 31 is set.
    // Slots are one word apart: slot 7 is at 0xC180 + 4 * 7 = 0xC19C, and a ninth would fall on
    // 0xC1A0, which belongs to the measurement block.
    const kase cases[] = {
        {"STA beacon timer a, b",
         0xC114,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_sta_beacon_timer_cfg(d, 0x15, 0x1A5); },
         0x000D28A8},
        {"BSS 0 beacon mode 1",
         0xC118,
         0x12345678,
         [](whal_dev *d) { whal_set_bss_beacon_cfg(d, 0, 0xFFFF, 1); },
         0x80003FFF},
        {"BSS 0 beacon other mode: 0xC118 keeps bits 0-13",
         0xC118,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_bss_beacon_cfg(d, 0, 0xAB, 0); },
         0x00003FFF},
        {"BSS 0 beacon other mode: 0xC078 bits 8-15",
         0xC078,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_bss_beacon_cfg(d, 0, 0xAB, 0); },
         0x3FFFABFF},
        {"BSS 1 beacon: cached only",
         0xC118,
         0x12345678,
         [](whal_dev *d) { whal_set_bss_beacon_cfg(d, 1, 0xAB, 1); },
         0x12345678},
        {"BSS 0 TSF fields and shared",
         0xC078,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_bss_tsf_cfg(d, 0, 0x0A, 0x12, 0x34); },
         0x2A34FF12},
        {"BSS 1 TSF fields keep bit 29 alone",
         0xC07C,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_bss_tsf_cfg(d, 1, 0x0A, 0x12, 0x34); },
         0x20340012},
        {"BSS 2 TSF: the shared field only",
         0xC078,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_bss_tsf_cfg(d, 2, 0x03, 0x12, 0x34); },
         0x23FFFFFF},
        {"TSF field", 0xC078, 0x00000000, [](whal_dev *d) { whal_set_bss_tsf_field(d, 1, 0x1F); }, 0x1F000000},
        {"TSF field 0 ignored", 0xC078, 0x11111111, [](whal_dev *d) { whal_set_bss_tsf_field(d, 0, 0); }, 0x11111111},
        {"TSF field id 2 ignored",
         0xC078,
         0x11111111,
         [](whal_dev *d) { whal_set_bss_tsf_field(d, 2, 5); },
         0x11111111},
        {"TSF option 1", 0x2C3F0, 0xFFFFFFFF, [](whal_dev *d) { whal_tsf_config_op(d, 1, 0); }, 0x000001FD},
        {"TSF option 2", 0x2C3F0, 0x00000000, [](whal_dev *d) { whal_tsf_config_op(d, 2, 3); }, 0x00000018},
        {"TSF option 3", 0x2C3F0, 0x00000000, [](whal_dev *d) { whal_tsf_config_op(d, 3, 2); }, 0x00000040},
        {"TSF option 4", 0x2A150, 0xFFFFFFFF, [](whal_dev *d) { whal_tsf_config_op(d, 4, 0); }, 0x0F83FFFF},
        {"TSF option 5", 0x2A154, 0xFFFFFFFF, [](whal_dev *d) { whal_tsf_config_op(d, 5, 0x5); }, 0x65FFFFFF},
        {"TSF option 6 ignored", 0x2C3F0, 0xFFFFFFFF, [](whal_dev *d) { whal_tsf_config_op(d, 6, 1); }, 0xFFFFFFFF},
        {"slot 0 keeps bits 30-31",
         0xC180,
         0xFFFFFFFF,
         [](whal_dev *d) { whal_set_slot_cfg(d, 0, 0x1234, 0x56); },
         0xC0561234},
        {"slot 7", 0xC19C, 0xFFFFFFFF, [](whal_dev *d) { whal_set_slot_cfg(d, 7, 0xBEEF, 0x12); }, 0x0012BEEF},
        {"slot 8: cached only, slot 0 untouched", 0xC180, 0x0, [](whal_dev *d) { whal_set_slot_cfg(d, 8, 1, 1); }, 0x0},
        {"slot control", 0xC180, 0xFFFFFFFF, [](whal_dev *d) { whal_clear_slot_ctrl(d, 9); }, 0x00FFFFFF},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with empty cached state, so the slot control value checked after the
        // loop survives only because its case comes last in the table.
        whal_beacon_state_alloc();
        set(c.reg, c.before);
        c.op(dev_);
        EXPECT_EQ(mac(c.reg), c.after) << std::hex << mac(c.reg);
    }
    const whal_beacon_state *s = whal_beacon_state_get();
    EXPECT_EQ(s->slot_ctrl, 9u);
    // Ids beyond the hardware's range must still be remembered in the cached state, even though no
    // register takes them.
    whal_set_slot_cfg(dev_, 8, 0x77, 0x66);
    EXPECT_EQ(s->slot_a[8], 0x77u);
    EXPECT_EQ(s->slot_b[8], 0x66u);
    whal_set_bss_beacon_cfg(dev_, 3, 0x99, 2);
    EXPECT_EQ(s->bss_value[3], 0x99u);
    EXPECT_EQ(s->bss_mode[3], 2u);
}

TEST_F(WhalBeaconCfg, ThePulseSetsBit29ThenWritesTheKeptBitsAlone)
{
    struct kase {
        uint32_t id, reg, kept;
    };
    // BSS 0 keeps bits 0 to 28, while BSS 1 keeps only bits 0 to 7 and 16 to 23. From all ones,
    // BSS 1 writes 0x20FF00FF and then 0x00FF00FF.
    for (const kase &c : {kase{0, 0xC078, 0x1FFFFFFF}, kase{1, 0xC07C, 0x00FF00FF}}) {
        SCOPED_TRACE(c.id);
        set(c.reg, 0xFFFFFFFF);
        // Cleared after the register is seeded, so that the list holds the pulse's two writes
        // alone.
        hw_model::write_log_clear();
        whal_bss_tsf_pulse(dev_, c.id);
        EXPECT_EQ(pcie_mac::writes_to(c.reg), (words{c.kept | 1u << 29, c.kept}));
    }
}

TEST_F(WhalBeaconCfg, TheSecondTimerStartsOnlyWithAPeriod)
{
    set(0x2C3D4, 0x00000FFF);
    set(0x2C3EC, 0);
    whal_beacon_set_timer2(dev_, 1, 0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ((words{mac(0x2C374), mac(0x2C378), mac(0x2C37C), mac(0x2C380)}), (words{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(mac(0x2C3EC) & 4u, 4u) << "timer 1 owns the second timer";
    // Both bits were set beforehand. Starting the timer must leave bit 2 on and turn bit 11 off,
    // and the call without a period below must clear both.
    EXPECT_EQ(mac(0x2C3D4) & (1u << 2 | 1u << 11), 1u << 2);

    set(0x2C374, 0);
    // The first timer word was zeroed just before, so a write of 0x55 would show. The value may
    // appear only in the cached state.
    whal_beacon_set_timer2(dev_, 0, 0x55, 0, 0, 0);
    EXPECT_EQ(mac(0x2C374), 0u) << "no period: the words stay";
    EXPECT_EQ(mac(0x2C3D4) & (1u << 2 | 1u << 11), 0u) << "and the timer is off";
    EXPECT_EQ(whal_beacon_state_get()->timer2[0], 0x55u) << "cached either way";

    set(0x2C374, 0);
    whal_beacon_set_timer2(dev_, 2, 1, 1, 1, 1);
    EXPECT_EQ(mac(0x2C374), 0u) << "id 2 ignored";
}

TEST_F(WhalBeaconCfg, TheMeasurementBlockConfiguresAndReadsOnlyWhenEnabled)
{
    whal_pm_stats s{};
    whal_pm_stats_enable(0);
    set(0xC1A0, 0);
    whal_pm_stats_config(dev_, 1, 2);
    EXPECT_EQ(mac(0xC1A0), 0u) << "not enabled: cached only";
    // While the block is disabled a read returns 3; once it is enabled, the same read returns 0
    // for success.
    EXPECT_EQ(whal_read_pm_stats(dev_, &s), 3u);

    whal_pm_stats_enable(1);
    struct kase {
        uint32_t a, b, cfg_low, cfg_bit, ctrl_low;
    };
    // For arguments 1 and 2 the fields are 128 >> 3 = 0x10 and bit 22, so the configuration word
    // becomes 0xFF40FF10 and the control word 0x8 | 4 | 1 = 0xD.
    const kase cases[] = {{0, 0, 32 >> 4, 1u << 21, 0}, {1, 2, 128 >> 3, 1u << 22, 1}, {3, 3, 256 >> 1, 0, 3}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.a);
        set(0xC1A0, 0xFF00FF00);
        set(0xC1A4, 0x8);
        whal_pm_stats_config(dev_, c.a, c.b);
        // The seed is zero in bits 0 to 7 and 16 to 23, where the new fields land, so both the
        // kept bits and the added ones can be seen.
        EXPECT_EQ(mac(0xC1A0), 0xFF00FF00u | c.cfg_low | c.cfg_bit);
        EXPECT_EQ(mac(0xC1A4), 0x8u | 4u | c.ctrl_low);
    }
    /* Values above 3 are not taken. */
    whal_pm_stats_config(dev_, 7, 9);
    // The last case left both values at 3, and the refused 7 and 9 must not replace them.
    EXPECT_EQ(whal_beacon_state_get()->pm_a, 3u);
    EXPECT_EQ(whal_beacon_state_get()->pm_b, 3u);

    set(0xC1A0, 0xAB00CD00);
    for (uint32_t i = 0; i < 8; i++)
        set(0xC1A8 + 4 * i, 0x100 + i);
    ASSERT_EQ(whal_read_pm_stats(dev_, &s), 0u);
    // The two byte results come from the configuration register's bits 24 to 31 and 8 to 15, and
    // the eight words from consecutive registers starting at 0xC1A8.
    EXPECT_EQ(s.b0, 0xABu);
    EXPECT_EQ(s.b1, 0xCDu);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(s.word[i], 0x100 + i);
    // Switched off again so that the enable does not carry over into later tests.
    whal_pm_stats_enable(0);
}

/* The handle keeps the ztimer's distance to each counter; timer 1's TSF
 * from the ztimer then runs on with the ztimer from the value read. */
TEST_F(WhalBeaconCfg, TheZtimerSyncKeepsEachCountersDistance)
{
    // The two counters differ in both halves, so a distance taken from the wrong counter, or from
    // a mixed pair of halves, falls outside the bounds.
    const uint64_t tsf1 = 0x0000000500000100ull, global = 0x0000000700000200ull;
    set(MAC_TSF_BSS1, static_cast<uint32_t>(tsf1));
    set(MAC_TSF_BSS1 + 4, static_cast<uint32_t>(tsf1 >> 32));
    set(MAC_TSF_GLOBAL, static_cast<uint32_t>(global));
    set(MAC_TSF_GLOBAL + 4, static_cast<uint32_t>(global >> 32));
    const uint64_t before = cmnos_time_us();
    whal_ztimer_tsf_sync(dev_);
    const uint64_t after = cmnos_time_us();
    struct kase {
        const char *what;
        uint64_t diff, counter;
    };
    const kase cases[] = {{"timer 1", dev_->ztimer_minus_tsf1, tsf1},
                          {"global", dev_->ztimer_minus_global, global},
                          {"32-bit (timer 1's low word)", dev_->ztimer_minus_tsf32, tsf1 & 0xFFFFFFFFu}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each distance is the ztimer at the sync minus the counter, so adding the counter back
        // gives the sync time, which must lie between the two readings around it. This holds even
        // if the subtraction wrapped, because unsigned arithmetic is modulo 2^64.
        EXPECT_GE(c.diff + c.counter, before);
        EXPECT_LE(c.diff + c.counter, after);
    }
    const uint64_t from = whal_get_tsf1_from_ztimer(dev_);
    const uint64_t now = cmnos_time_us();
    EXPECT_GE(from, tsf1);
    // The result is the TSF from the sync plus the time passed since. That time cannot exceed now
    // - before, because the interval from before to now encloses both the sync and this call.
    EXPECT_LE(from, tsf1 + (now - before));
}

}  // namespace
