// Status ring upload words and the receive monitor's enable and kick,
// against the model's registers: where the header word goes by mode, the
// ring length selector, the TLV selection words by code category, and the
// code fill helper.
#include <gtest/gtest.h>

#include "hw/hw_model.h"
#include "tests/support/whal_recv_record.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv_mon.h"

namespace {

class WhalRecvMon : public ::testing::Test {
protected:
    whal_dev dev{};
    whal_recv_state *rec = nullptr;
    void SetUp() override
    {
        hw_model::reset();
        dev.regs = WHAL_PMAC0_REGS;
        rec = whal_recv_test::record_install();
    }
    void TearDown() override
    {
        whal_recv_state_forget();
        hw_model::reset();
    }
    static uint32_t reg(uint32_t a) { return hw_model::peek(a); }
    static bool written(uint32_t a)
    {
        for (const auto &w : hw_model::write_log())
            if (w.addr == a)
                return true;
        return false;
    }
};

TEST(WhalRecvCodeFill, PutsTheCodeInEachSelectedGroup)
{
    EXPECT_EQ(whal_recv_code_fill(0x3FF, 30, 2), 0x12492492u);
    EXPECT_EQ(whal_recv_code_fill(0x1FF, 27, 2), 0x02492492u);
    EXPECT_EQ(whal_recv_code_fill(0x5, 9, 0xF), 0x1C7u);
    EXPECT_EQ(whal_recv_code_fill(0xFFFFFFFF, 6, 1), 0x9u);
}

TEST_F(WhalRecvMon, HeaderWordGoesByModeAndCarriesTheDataGroups)
{
    whal_rxmon_upload_cfg c{};
    c.flags3 = 0x1FFu << 18;
    hw_model::write_log_clear();
    whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
    EXPECT_EQ(reg(0xE59210F0u), 0x13FFu); /* bit 24 of flags3 adds 0x1200 */
    EXPECT_FALSE(written(0xE5921130u));
    EXPECT_EQ(reg(0xE5921100u), c.flags3);
    EXPECT_EQ(reg(0xE592110Cu), 0x2000000u);
    EXPECT_EQ(reg(0xE5921108u), 16u);

    c.flags4 = 0x3F;
    hw_model::write_log_clear();
    whal_recv_rxpeer_upload_cfg(&dev, 7, &c);
    EXPECT_FALSE(written(0xE59210F0u));
    EXPECT_EQ(reg(0xE5921130u) & ~0x6D80u, 0x7FFFu & ~0x6D80u);

    c.flags3 = 1u << 25;
    c.flags4 = 0;
    whal_recv_rxpeer_upload_cfg(&dev, 2, &c);
    EXPECT_EQ(reg(0xE5921130u), (1u << 7 | 1u << 10 | 1u << 13) | 0x80u);

    dev.mac_id = 1;
    whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
    EXPECT_EQ(reg(0xE59240F0u), 0x80u);
}

TEST_F(WhalRecvMon, RingLengthSelectorAndUploadSwitches)
{
    const struct {
        uint16_t sel;
        uint32_t len;
    } cases[] = {{0, 128}, {1, 64}, {2, 128}, {3, 256}};
    for (const auto &k : cases) {
        whal_rxmon_upload_cfg c{};
        c.cfg = static_cast<uint16_t>(k.sel << 11 | 1u << 5);
        hw_model::poke(0xE5921000u, 0xFFFFFE00u);
        whal_recv_rxpeer_upload_cfg(&dev, 1, &c);
        EXPECT_EQ(reg(0xE5921000u), 0xFFFFFE00u | k.len) << k.sel;
        EXPECT_EQ(reg(0xE5921144u) & 3u, 1u);
    }
}

TEST_F(WhalRecvMon, TlvWordsFollowTheCodeCategories)
{
    const uint32_t tlv = 0xABu | 1u << 8 | 1u << 9 | 1u << 12 | 1u << 13;
    struct Case {
        uint32_t flag0;
        uint32_t t, u;
    };
    const Case cases[] = {
        {0, 0, 1u},
        {1, 0xABu, 1u | 3u << 1 | 3u << 19},
        {2, 0xABu << 11, 1u | 12u << 1 | 12u << 19},
        {3, 0xABu | 0xABu << 11, 1u | 15u << 1 | 15u << 19},
        {7, 0xABu | 0xABu << 11 | 0xABu << 22, 1u | 63u << 1 | 63u << 19},
        {4, 0xABu << 22, 1u | 48u << 1 | 48u << 19},
    };
    for (const Case &k : cases) {
        whal_rxmon_upload_cfg c{};
        c.flag0 = k.flag0;
        c.tlv_flags = tlv;
        whal_recv_rxpeer_upload_cfg(&dev, 1, &c);
        EXPECT_EQ(reg(0xE5921148u), k.t) << k.flag0;
        EXPECT_EQ(reg(0xE592114Cu), k.u | 1u << 25) << k.flag0;
        whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
        EXPECT_EQ(reg(0xE5921108u), k.t | 16u) << k.flag0;
        EXPECT_EQ(reg(0xE592110Cu), k.u | 0x2000000u) << k.flag0;
    }
}

TEST_F(WhalRecvMon, MonitorEnableAndKick)
{
    hw_model::poke(0xE5960010u, 0xFFFFFFFFu);
    whal_recv_rxmon_enable(&dev, 1);
    EXPECT_EQ(reg(0xE5962008u) & 1u, 1u);
    EXPECT_EQ(reg(0xE5960010u), (0xFFFFFFFFu & ~(0xFFu << 14)) | 16u << 14);
    EXPECT_EQ(reg(0xE5963580u), 0x13u);
    whal_recv_rxmon_enable(&dev, 0);
    EXPECT_EQ(reg(0xE5963580u), 0u);
    EXPECT_EQ(reg(0xE5962008u) & 1u, 0u);

    dev.mac_id = 1;
    whal_recv_rxmon_enable(&dev, 1);
    EXPECT_EQ(reg(0xE5965080u), 0x13u);
    EXPECT_EQ(reg(0xE5960088u), 16u << 14);
    whal_recv_rxmon_kick(&dev);
    EXPECT_EQ(reg(0xE5944078u), 1u);
    EXPECT_EQ(reg(0xE5946738u), 2u);
    EXPECT_EQ(reg(0xE5945538u), 0u);
}

}  // namespace
