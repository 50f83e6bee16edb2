// CFR capture: the enable record an RCC request builds and the PHY profile
// it selects, a repeated request that does nothing, the fixed chain, the
// MAC capture registers of the global configuration and of a filter
// group, the tone counts and the capture length.
#include <gtest/gtest.h>

#include <cstring>

#include "phy/phyrf_crash.h"
#include "phy/phyrf_rtt.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/phyrf_rtt_calls_double.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_cfir.h"

namespace {

using whal_mac_test::MacFixture;

constexpr const char *kConfigureLog =
    "whal_cfir_configure: rtt %d capture_cfr %d capture_cir %d capture_rcc %d capture_11bCir %d";

class Cfir : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        s = whal_cfir_state_get(0);
        ASSERT_NE(s, nullptr);
        *s = whal_cfir_state{};
    }
    whal_cfir_state *s = nullptr;
};

TEST_F(Cfir, RccRequestAloneEnablesCaptureAndSelectsProfile7)
{
    whal_cfir_configure(dev, 0x10);
    EXPECT_EQ(s->enable.capture_enables, 0x33u) << "bits 0, 1, 4 and 5";
    EXPECT_EQ(s->enable.flags, 0x2u);
    EXPECT_EQ(s->enable.enableRcc, 1u);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, 7u);
    EXPECT_EQ(field(0xC08C, 1, 1), 1u);
    EXPECT_EQ(memcmp(phyrf_rtt_calls_get()->cfr_record, &s->enable, sizeof s->enable), 0)
        << "the PHY layer gets the record as it is";
    /* A CIR request alone: profile 8, the receive bit still on. */
    whal_cfir_configure(dev, 0x04);
    EXPECT_EQ(s->enable.capture_enables, 0x1Cu);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, 8u);
    EXPECT_EQ(field(0xC08C, 1, 1), 1u);
    whal_cfir_configure(dev, 0x01);
    EXPECT_EQ(s->enable.flags, 0x7u);
    EXPECT_EQ(phyrf_crash_state_get()->last_profile, 7u);
    EXPECT_EQ(field(0xC08C, 1, 1), 0u);
}

TEST_F(Cfir, SecondIdenticalRequestMakesNoLogNoPhyCallNoRegisterWrite)
{
    whal_cfir_configure(dev, 0x12);
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t profiles = phyrf_crash_state_get()->profile_calls;
    const uint32_t enables = phyrf_rtt_calls_get()->cfr_enables;
    hw_model::write_log_clear();
    whal_cfir_configure(dev, 0x12);
    EXPECT_TRUE(logs(seq, kConfigureLog).empty());
    EXPECT_EQ(phyrf_crash_state_get()->profile_calls, profiles);
    EXPECT_EQ(phyrf_rtt_calls_get()->cfr_enables, enables);
    EXPECT_TRUE(writes().empty());
    /* A new fixed chain makes the same request a new record. */
    whal_cfir_set_fixed_chain(0, 2);
    whal_cfir_configure(dev, 0x12);
    EXPECT_EQ(logs(seq, kConfigureLog).size(), 1u);
    EXPECT_EQ(s->enable.enaFixedStrChain, 1u);
    EXPECT_EQ(s->enable.fixedStrChainIdx, 2u);
}

TEST_F(Cfir, FixedChainMinusOneStoresZeros)
{
    EXPECT_EQ(whal_cfir_set_fixed_chain(0, 3), 1u);
    EXPECT_EQ(whal_cfir_set_fixed_chain(0, -1), 0u);
    EXPECT_EQ(s->enaFixedStrChain, 0u);
    EXPECT_EQ(s->fixedStrChainIdx, 0u);
}

TEST_F(Cfir, TonesAndCaptureLength)
{
    struct row {
        uint32_t type, bw, k;
        int32_t tones;
    };
    const row rows[] = {
        {4, 0, 3, -1},
        {2, 2, 2, -1},
        {4, 0, 4, 512},
        {4, 1, 2, 512},
        {2, 3, 1, 1024},
        {0, 2, 9, 512},
        {3, 3, 0, 1024},
        {1, 0, 1, -1},
        {5, 1, 1, -1},
        {0, 4, 1, -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(whal_cfir_num_tones(r.type, r.bw, r.k), r.tones) << r.type << " " << r.bw << " " << r.k;
    EXPECT_EQ(whal_cfir_capture_len(0, 0, 1, 1, 1), 832u);
    EXPECT_EQ(whal_cfir_capture_len(3, 1, 2, 1, 2), (512u * 2 + 2 * 256 * 4 + 71) & ~7u);
}

TEST_F(Cfir, GlobalConfigurationWritesTheCaptureRegisters)
{
    whal_cfir_global_cfg g{};
    g.filter_type = 0x7F;
    g.capture_interval = 0x1ABCDEF;
    g.capture_duration = 0x123456;
    g.filter_group_bitmap = 0x8001;
    g.further[0] = 0xCAFEF00D;
    g.further[1] = 0x3F;
    g.further[2] = 0x1A5;
    g.further[3] = 0x1BEEF;
    whal_cfir_capture_global_cfg(dev, &g);
    EXPECT_EQ(field(0xC704, 0, 24), 0xABCDEFu);
    EXPECT_EQ(reg(0xC708), 0xCAFEF00Du);
    EXPECT_EQ(field(0xC70C, 0, 5), 0x1Fu);
    EXPECT_EQ(field(0xC710, 0, 24), 0x123456u);
    EXPECT_EQ(reg(0xC714), 0xA501u);
    EXPECT_EQ(reg(0xC718), 0x1BEEFu);
    EXPECT_EQ(reg(0xC700), 0x81u | 0x3Fu | 1u << 9 | 1u << 12 | 0x8001u << 16);
    /* Bit 6 without bit 4 adds nothing. */
    g.filter_type = 0x40;
    whal_cfir_capture_global_cfg(dev, &g);
    EXPECT_EQ(reg(0xC700), 0x81u);
}

TEST_F(Cfir, FilterGroupKeepsAndWritesOnlyItsValidFields)
{
    set_reg(0xC91C + 8, 0xFFFFFFFFu);
    whal_cfir_group g{};
    g.valid_mask = 1u << 0 | 1u << 5 | 1u << 7;
    g.ta_lo = 0x44332211;
    g.ta_hi = 0x6655;
    g.nss_filter = 0x1A5;
    g.ctrl_subtype_filter = 0x1234;
    g.ra_lo = 0x99;
    whal_cfir_capture_cfg(dev, &g, 2);
    EXPECT_EQ(reg(0xC71C + 8), 0x44332211u);
    EXPECT_EQ(reg(0xC75C + 8), 0x6655u);
    EXPECT_EQ(reg(0xC91C + 8), 0x3Fu | 0xA5u << 6) << "bandwidth kept, bits 14-31 cleared";
    EXPECT_EQ(field(0xC95C + 8, 16, 16), 0x1234u);
    EXPECT_EQ(reg(0xC81C + 8), 0u) << "receiver address not valid: not written";
    EXPECT_EQ(s->groups[2].valid_mask, g.valid_mask);
    EXPECT_EQ(s->groups[2].ra_lo, 0u);
    whal_cfir_group h{};
    h.valid_mask = 1u << 8;
    h.data_subtype_filter = 0xF0F0;
    whal_cfir_capture_cfg(dev, &h, 2);
    EXPECT_EQ(s->groups[2].valid_mask, g.valid_mask | h.valid_mask) << "bits are never cleared";
    EXPECT_EQ(reg(0xC99C + 8), 0xF0F0u);
    hw_model::write_log_clear();
    whal_cfir_capture_cfg(dev, &h, 16);
    EXPECT_TRUE(writes().empty());
}

}  // namespace
