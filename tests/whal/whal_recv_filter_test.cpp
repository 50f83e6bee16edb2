// The receive filter and the filter type against the model's registers:
// the register images of filter words, the monitor masks, the packet
// generator mode's override of register 2, and the filter type fields.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "platform/platform_init.h"
#include "tests/support/whal_recv_record.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

namespace {

using wlan_test::logs_since;

constexpr uint32_t W = WHAL_PMAC0_REGS;

class WhalRecvFilter : public ::testing::Test {
protected:
    whal_dev dev{};
    uint8_t saved_mode = 0;

    void SetUp() override
    {
        hw_model::reset();
        saved_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        dev.regs = W;
        dev.mac_id = 0;
        rec = whal_recv_test::record_install();
    }
    void TearDown() override
    {
        whal_recv_state_forget();
        platform_set_fw_mode(saved_mode);
        hw_model::reset();
    }
    whal_recv_state *rec = nullptr;
    static uint32_t reg(uint32_t ofs) { return hw_model::peek(W + ofs); }
    static std::vector<uint32_t> writes_to(uint32_t ofs)
    {
        std::vector<uint32_t> out;
        for (const auto &w : hw_model::write_log())
            if (w.addr == W + ofs)
                out.push_back(w.value);
        return out;
    }
};

TEST_F(WhalRecvFilter, UnicastOnlyKeepsTypeFieldsAndOpensMonitorMasks)
{
    hw_model::poke(W + 0xC06C, 0xFFFFFFFFu);
    hw_model::poke(W + 0xC5BC, 0x12345678u);
    hw_model::write_log_clear();
    whal_recv_update_rx_filter(&dev, 1u);
    EXPECT_EQ(reg(0xC06C), 0x1FE00000u | 1u << 13 | 1u);
    EXPECT_EQ(writes_to(0xC5BC), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(writes_to(0xC5C0), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(whal_recv_get_rx_filter(&dev), 1u);
}

TEST_F(WhalRecvFilter, FilterBitsMapOntoTheirRegisterBits)
{
    struct Case {
        uint32_t f;
        uint32_t r0, r1, r2; /* register images from all-zero registers */
    };
    const uint32_t b13 = 1u << 13;
    const Case cases[] = {
        {1u << 18, b13, 0, 0},
        {1u << 12, b13 | 1u << 30, 0, 0},
        {1u << 15, b13 | 1u << 30 | 0, 0, 1u << 2},
        {1u << 16, b13 | 1u << 30, 0, 1u << 26},
        {1u << 27, 0, 0, 0},
        {1u << 17 | 1u << 28 | 1u << 29, b13 | 1u << 5 | 1u << 6 | 1u << 16, 0, 0},
        {1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9,
         b13 | 1u << 7 | 1u << 9 | 1u << 10 | 1u << 14 | 1u << 15,
         0,
         0},
        {1u << 10 | 1u << 11 | 1u << 13 | 1u << 14, b13 | 1u << 20 | 1u << 29 | 1u << 31 | 1u << 17, 0, 0},
        {1u << 20 | 1u << 21 | 1u << 22 | 1u << 26, b13, 1u << 14 | 1u << 8 | 1u << 10 | 1u << 11, 0},
        {1u << 23 | 1u << 24, b13, 0, 1u << 22 | 1u << 30},
        {1u << 30 | 1u << 31, b13, 0, 0},
    };
    for (const Case &c : cases) {
        hw_model::reset();
        whal_recv_update_rx_filter(&dev, c.f);
        EXPECT_EQ(reg(0xC06C), c.r0) << std::hex << c.f;
        EXPECT_EQ(reg(0xC070), c.r1) << std::hex << c.f;
        EXPECT_EQ(reg(0xC2EC), c.r2) << std::hex << c.f;
        uint32_t regs[3];
        whal_recv_get_filter_regs(&dev, regs);
        EXPECT_EQ(regs[0], c.r0);
        EXPECT_EQ(regs[1], c.r1);
        EXPECT_EQ(regs[2], c.r2);
    }
    /* Bit 25 reaches window 0x928C bit 2 only, its other bits kept. */
    hw_model::reset();
    hw_model::poke(W + 0x928C, 0xF0u);
    whal_recv_update_rx_filter(&dev, 1u << 25);
    EXPECT_EQ(reg(0x928C), 0xF4u);
    whal_recv_update_rx_filter(&dev, 0);
    EXPECT_EQ(reg(0x928C), 0xF0u);
}

TEST_F(WhalRecvFilter, RegisterBitsOutsideTheFilterAreKept)
{
    hw_model::poke(W + 0xC070, 0xFFFFFFFFu);
    hw_model::poke(W + 0xC2EC, 0xFFFFFFFFu);
    whal_recv_update_rx_filter(&dev, 0);
    EXPECT_EQ(reg(0xC070), 0xFFF000FFu);
    EXPECT_EQ(reg(0xC2EC), 0xBBBFFFFBu);
}

TEST_F(WhalRecvFilter, MonitorBitAndPacketGeneratorMode)
{
    hw_model::poke(W + 0xC2A4, 0xFFFFFFFFu);
    whal_recv_update_rx_filter(&dev, 1u << 19);
    EXPECT_EQ(reg(0xC2A4), ~(1u << 27));
    EXPECT_EQ(reg(0xC5BC), 0xFFFFFFFFu); /* no subtype masks computed */

    platform_set_fw_mode(1);
    hw_model::write_log_clear();
    whal_recv_update_rx_filter(&dev, 1u << 15);
    EXPECT_EQ(reg(0xC2EC), 3u);
    EXPECT_EQ(writes_to(0xC2F0), std::vector<uint32_t>{0u});
    EXPECT_EQ(writes_to(0xC2F4), std::vector<uint32_t>{0u});
    uint32_t regs[3];
    whal_recv_get_filter_regs(&dev, regs);
    EXPECT_EQ(regs[2], 1u << 2);

    hw_model::write_log_clear();
    whal_recv_update_rx_filter(&dev, 1u << 19);
    EXPECT_EQ(writes_to(0xC3B8), std::vector<uint32_t>{0xFFFFFFFCu});
    EXPECT_EQ(writes_to(0xC3BC), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(writes_to(0xC3C0), std::vector<uint32_t>{0xFFFFFFFFu});
}

TEST_F(WhalRecvFilter, FilterTypeFieldsAndLog)
{
    hw_model::poke(W + 0xC06C, 0x80000001u);
    hw_model::poke(W + 0xC070, 0xFFFFFFFFu);
    const uint32_t seq = wlan_log_mem_written();
    whal_recv_set_filter_type(&dev, 1, 20);
    EXPECT_EQ(reg(0xC06C), 0x80000001u | 20u << 21 | 1u << 27);
    EXPECT_EQ(reg(0xC070), 0x000FFFFFu | 20u << 20 | 20u << 26);
    const auto logs = logs_since(seq, "mac=%d, filter_type=%x frame_type=%x rx_filter:0x%x,0x%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 1, 20, reg(0xC06C), reg(0xC070)}));
    uint32_t ft = 9, fr = 9;
    whal_recv_get_filter_type(&dev, &ft, &fr);
    EXPECT_EQ(ft, 1u);
    EXPECT_EQ(fr, 20u);

    /* A later filter keeps the type fields. */
    whal_recv_update_rx_filter(&dev, 1u);
    EXPECT_EQ(reg(0xC06C) & 0x1FE00000u, 20u << 21 | 1u << 27);
    whal_recv_set_filter_type(&dev, 0, 0);
    EXPECT_EQ(reg(0xC06C), 1u << 13 | 1u);
    EXPECT_EQ(reg(0xC070), 0x000FFFFFu & ~0x000FFF00u);
}

TEST_F(WhalRecvFilter, UlResponseSlots)
{
    struct Case {
        uint32_t enable, slot, before;
        uint32_t resp, after;
    };
    const Case cases[] = {
        {1, 5, 0x00003FC0u, 0x100, 0x00003FC0u},
        {1, 0, 0x00000080u, 0x100, 0x000000C0u},
        {1, 3, 0xF0000000u, 0x100, 0xF0000200u},
        {1, 4, 0x00000000u, 0x100, 0x00000000u},
        {1, 0xFF, 0xFFFFFFFFu, 0x100, 0xFFFFC03Fu},
        {0, 2, 0xFFFFFFFFu, 0x1FF, 0xFFFFC03Fu},
    };
    for (const Case &c : cases) {
        hw_model::poke(W + 0xCD94, c.before);
        hw_model::poke(W + 0xC618, 0);
        whal_recv_set_ul_resp(&dev, c.enable, c.slot);
        EXPECT_EQ(reg(0xC618), c.resp) << c.enable << " " << c.slot;
        EXPECT_EQ(reg(0xCD94), c.after) << c.enable << " " << c.slot;
    }
}

TEST_F(WhalRecvFilter, SingleRegisterSettings)
{
    whal_recv_set_mcast_filter(&dev, 0x11223344u, 0x55667788u);
    EXPECT_EQ(reg(0xC064), 0x11223344u);
    EXPECT_EQ(reg(0xC068), 0x55667788u);

    hw_model::poke(W + 0xC08C, 0xFFFFFFFFu);
    whal_recv_set_misc_cfg(W, 1, 1);
    EXPECT_EQ(reg(0xC08C), 0x04FF21FFu);
    hw_model::poke(W + 0xC08C, 0);
    whal_recv_set_misc_cfg(W, 1, 0);
    EXPECT_EQ(reg(0xC08C), 0x04002100u);

    const struct {
        uint32_t index, lo_ofs, hi_ofs, zero_ofs;
    } filters[] = {
        {0, 0xC2EC, 0xC2F0, 0}, {1, 0xC318, 0xC31C, 0xC314}, {2, 0xC328, 0xC32C, 0xC324}, {3, 0xC338, 0xC33C, 0xC334}};
    for (const auto &f : filters) {
        if (f.zero_ofs != 0)
            hw_model::poke(W + f.zero_ofs, 0xFFu);
        whal_recv_set_addr_filter(&dev, f.index, 0xA0 + f.index, 0xB0 + f.index);
        EXPECT_EQ(reg(f.lo_ofs), 0xA0 + f.index);
        EXPECT_EQ(reg(f.hi_ofs), 0xB0 + f.index);
        if (f.zero_ofs != 0) {
            EXPECT_EQ(reg(f.zero_ofs), 0u);
        }
    }
    hw_model::write_log_clear();
    whal_recv_set_addr_filter(&dev, 4, 1, 2);
    EXPECT_TRUE(hw_model::write_log().empty());

    hw_model::poke(W + 0xC05C, 0x80808080u);
    whal_set_bss_color_ext(W, 0x3F, 1, 4);
    whal_set_bss_color_ext(W, 0x15, 0, 6);
    whal_set_bss_color_ext(W, 0x7FF, 1, 7); /* colour kept to 6 bits */
    EXPECT_EQ(reg(0xC05C), 0xFF9580FFu);
    hw_model::write_log_clear();
    whal_set_bss_color_ext(W, 1, 1, 3);
    whal_set_bss_color_ext(W, 1, 1, 8);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WhalRecvFilter, SubtypeMasksReachTheirWindows)
{
    const uint32_t a[4] = {0x1, 0x2, 0x4, 0x8};
    const uint32_t b[4] = {0x10, 0x20, 0x100, 0x200};
    whal_recv_set_subtype_masks(&dev, a, b);
    whal_recv_update_rx_filter(&dev, 1u << 19);
    EXPECT_EQ(reg(0xC5BC), ~0x5u);
    EXPECT_EQ(reg(0xC5C0), ~0xAu);
    hw_model::poke(W + 0xC29C, 0xFFFFFFFFu);
    whal_recv_apply_subtype_masks(&dev);
    EXPECT_EQ(reg(0xC5B4), ~0x30u);
    EXPECT_EQ(reg(0xC5B8), ~0x300u);
    EXPECT_EQ(reg(0xC29C), ~(1u << 20));
    const uint32_t zero[4] = {};
    whal_recv_set_subtype_masks(&dev, zero, zero);
}

TEST_F(WhalRecvFilter, ReceiveDmaModeConfigAndInitialSettings)
{
    const struct {
        uint32_t mode, before, after;
    } modes[] = {{2, 0, 0x10003u}, {1, 0xFFFFFFFFu, 0xFFFFFFFDu}, {0, 0xFFFFFFFFu, 0xFFFFFFFCu}, {3, 0, 0x10000u}};
    for (const auto &m : modes) {
        hw_model::poke(0xE592123Cu, m.before);
        whal_recv_set_rxdma_mode(&dev, m.mode, 0);
        EXPECT_EQ(hw_model::peek(0xE592123Cu), m.after) << m.mode;
    }
    EXPECT_EQ(hw_model::peek(0xE5921240u), 4u);
    EXPECT_EQ(hw_model::peek(0xE5921000u), 0x232020u);

    hw_model::poke(0xE591E008u, 0xFFFFFFFFu);
    whal_recv_set_rx_cfg(0, 0, 0x1FF, 0);
    EXPECT_EQ(hw_model::peek(0xE591E008u), 0xFFC01FF8u);
    hw_model::poke(0xE591E008u, 0);
    whal_recv_set_rx_cfg(0, 1, 0x200, 0x1FF);
    EXPECT_EQ(hw_model::peek(0xE591E008u), 0x003FE003u);

    hw_model::poke(0xE5921244u, 0xFFFFFFFFu);
    whal_recv_init_rxdma_cfg(&dev);
    EXPECT_EQ(hw_model::peek(0xE5921244u), 0x0404200Fu);
    EXPECT_EQ(reg(0xC384), 0x3200u);
    EXPECT_EQ(reg(0xC38C), 0x200u);
    hw_model::poke(0xE5921244u, 0);
    whal_recv_init_rxdma_cfg(&dev);
    EXPECT_EQ(hw_model::peek(0xE5921244u), 0x04042007u);
    /* A MAC id the image does not drive writes nothing. */
    whal_dev other{};
    other.mac_id = WHAL_MAX_MACS;
    hw_model::write_log_clear();
    whal_recv_init_rxdma_cfg(&other);
    whal_recv_set_rxdma_mode(&other, 2, 0);
    whal_recv_set_rx_cfg(WHAL_MAX_MACS, 1, 1, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace
