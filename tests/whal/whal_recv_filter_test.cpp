// The receive filter and the filter type against the model's registers:
// the register images of filter words, the monitor masks, the packet
// generator mode's override of register 2, and the filter type fields;
// the BSS colour slots, spatial reuse and the receive parameters with the
// PHY commands they send (recorded by the baseband stand-in), the smart
// antenna and the REO ring enables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "phy/phyrf_bb_testing.h"
#include "platform/platform_init.h"
#include "tests/support/hca_rig.h"
#include "tests/support/whal_recv_record.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

namespace {

using wlan_test::logs_since;

// Register offsets in these tests are relative to this base; the addresses beginning with 0xE5 are
// absolute and are used without it.
constexpr uint32_t W = WHAL_PMAC0_REGS;

// The driver functions run here on a hand-filled whal_dev without an attach. Just the register
// base, MAC id and PHY context are set, and the receive state comes from record_install(), so a
// test can read and change that state through rec.
class WhalRecvFilter : public ::testing::Test {
protected:
    whal_dev dev{};
    uint8_t saved_mode = 0;

    void SetUp() override
    {
        hw_model::reset();
        // The firmware mode is global to the process and one test changes it, so it is saved here
        // and put back in TearDown.
        saved_mode = platform_get_fw_mode();
        platform_set_fw_mode(0);
        dev.regs = W;
        dev.mac_id = 0;
        rec = whal_recv_test::record_install();
        // The PHY context is the address of a plain word. It serves as a recognisable value that
        // the colour commands must carry, not as a real context.
        dev.phy_ctx = reinterpret_cast<phyrf_phy_ctx *>(&phy_);
        hca_rig::components_lay();
    }
    void TearDown() override
    {
        // The receive state outlives the whal_dev of a test, so it is dropped here and the next
        // SetUp installs a new one.
        whal_recv_state_forget();
        platform_set_fw_mode(saved_mode);
        hw_model::reset();
    }
    whal_recv_state *rec = nullptr;
    uint32_t phy_ = 0;

    /* The (on, OBSS threshold, colour) of each colour command sent. */
    std::vector<std::vector<uint32_t>> colour_cmds() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint32_t> &w : hca_rig::frames(HCA_COMP_BB, 0x51F)) {
            // A colour command has four words: the PHY context, which is checked here, and the
            // three values that are returned. The frames stay in sending order, so tests can
            // compare whole sequences.
            EXPECT_EQ(w.size(), 4u);
            EXPECT_EQ(w[0], hcaPtrWord(dev.phy_ctx));
            out.emplace_back(w.begin() + 1, w.end());
        }
        return out;
    }
    std::vector<uint32_t> flag_cmds() const
    {
        std::vector<uint32_t> out;
        /* The flag is kind 5 of the 0x501 selector, whose id is 0x545. */
        for (const std::vector<uint32_t> &w : hca_rig::frames(HCA_COMP_BB, 0x545)) {
            EXPECT_EQ(w.size(), 2u);
            out.push_back(w[1]);
        }
        return out;
    }
    static uint32_t reg(uint32_t ofs) { return hw_model::peek(W + ofs); }
    // Looking at the log instead of the register shows how often and in what order a register was
    // written, and also reveals a write that leaves the value unchanged.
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
    // All bits start as ones to show which survive: the type fields in bits 21-28 are kept, filter
    // bit 0 is set from the argument, and bit 13 is set although the filter did not ask for it.
    hw_model::poke(W + 0xC06C, 0xFFFFFFFFu);
    hw_model::poke(W + 0xC5BC, 0x12345678u);
    hw_model::write_log_clear();
    whal_recv_update_rx_filter(&dev, 1u);
    EXPECT_EQ(reg(0xC06C), 0x1FE00000u | 1u << 13 | 1u);
    EXPECT_EQ(writes_to(0xC5BC), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(writes_to(0xC5C0), std::vector<uint32_t>{0xFFFFFFFFu});
    // The driver returns the filter word it was given, without the added bit 13.
    EXPECT_EQ(whal_recv_get_rx_filter(&dev), 1u);
}

TEST_F(WhalRecvFilter, FilterBitsMapOntoTheirRegisterBits)
{
    struct Case {
        uint32_t f;
        uint32_t r0, r1, r2; /* register images from all-zero registers */
    };
    // Bit 13 comes with each filter in the table except bit 27, whose image is zero. Filter bits
    // 12, 15 and 16 each set register bit 30 too, and bits 30 and 31 add nothing of their own.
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
        // The registers go back to zero for each case, so a bit left by the previous filter cannot
        // hide a missing one.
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
    // The second call, with an empty filter, must clear bit 2 again: 0xF0 becomes 0xF4 and then
    // 0xF0.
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
    // The filter owns bits 8-19 of 0xC070, which an empty filter clears as a whole.
    EXPECT_EQ(reg(0xC070), 0xFFF000FFu);
    // The four cleared bits are 2, 22, 26 and 30, the same ones that the mapping table sets in
    // this register.
    EXPECT_EQ(reg(0xC2EC), 0xBBBFFFFBu);
}

TEST_F(WhalRecvFilter, MonitorBitAndPacketGeneratorMode)
{
    hw_model::poke(W + 0xC2A4, 0xFFFFFFFFu);
    whal_recv_update_rx_filter(&dev, 1u << 19);
    // Filter bit 19 works in reverse here: setting it clears bit 27 and leaves the other bits
    // alone.
    EXPECT_EQ(reg(0xC2A4), ~(1u << 27));
    EXPECT_EQ(reg(0xC5BC), 0xFFFFFFFFu); /* no subtype masks computed */

    platform_set_fw_mode(1);
    hw_model::write_log_clear();
    whal_recv_update_rx_filter(&dev, 1u << 15);
    // In firmware mode 1 the register gets the fixed value 3, while whal_recv_get_filter_regs()
    // still reports the image computed from the filter, bit 2. The reported images therefore need
    // not match the hardware in this mode.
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
    // The frame type goes to bits 21-26 and the filter type starts at bit 27, so 20 and 1 add
    // 0x02800000 and 0x08000000. The bits outside these fields, here 31 and 0, stay.
    EXPECT_EQ(reg(0xC06C), 0x80000001u | 20u << 21 | 1u << 27);
    // The same frame type is stored twice, in bits 20-25 and in bits 26-31, which gives
    // 0x514FFFFF.
    EXPECT_EQ(reg(0xC070), 0x000FFFFFu | 20u << 20 | 20u << 26);
    const auto logs = logs_since(seq, "mac=%d, filter_type=%x frame_type=%x rx_filter:0x%x,0x%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 1, 20, reg(0xC06C), reg(0xC070)}));
    // Both outputs start at 9, a value that neither result has, so an output left unwritten would
    // fail the checks.
    uint32_t ft = 9, fr = 9;
    whal_recv_get_filter_type(&dev, &ft, &fr);
    EXPECT_EQ(ft, 1u);
    EXPECT_EQ(fr, 20u);

    /* A later filter keeps the type fields. */
    whal_recv_update_rx_filter(&dev, 1u);
    EXPECT_EQ(reg(0xC06C) & 0x1FE00000u, 20u << 21 | 1u << 27);
    whal_recv_set_filter_type(&dev, 0, 0);
    // Bit 31 from the start of the test is gone because the filter update in between rewrote
    // everything outside the type fields.
    EXPECT_EQ(reg(0xC06C), 1u << 13 | 1u);
    // What remains is 0xFF: the filter update cleared bits 8-19 and the zero frame type cleared
    // bits 20-31.
    EXPECT_EQ(reg(0xC070), 0x000FFFFFu & ~0x000FFF00u);
}

TEST_F(WhalRecvFilter, UlResponseSlots)
{
    struct Case {
        uint32_t enable, slot, before;
        uint32_t resp, after;
    };
    // With enable set, slot n sets bit 6 + n for slots 0 and 3, so 0x80 becomes 0xC0 for slot 0.
    // Slots 4 and 5 leave the register as it was. Slot 0xFF clears all of bits 6-13, and so does a
    // disable, which also writes 0x1FF instead of 0x100 to the response register.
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
    // The second byte becomes 0x21 and the top byte 0x04 in both calls. The other two bytes come
    // back as they were preset, ones here and zeros in the second call.
    whal_recv_set_misc_cfg(W, 1, 1);
    EXPECT_EQ(reg(0xC08C), 0x04FF21FFu);
    hw_model::poke(W + 0xC08C, 0);
    whal_recv_set_misc_cfg(W, 1, 0);
    EXPECT_EQ(reg(0xC08C), 0x04002100u);

    // Filters 1 to 3 have a third register just below their low word, which must be zeroed as
    // well; a zero_ofs of 0 marks filter 0, which has none.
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
    // Index 4 is the first one past the table and must not write anything.
    hw_model::write_log_clear();
    whal_recv_set_addr_filter(&dev, 4, 1, 2);
    EXPECT_TRUE(hw_model::write_log().empty());

    // Ids 4 to 7 take bytes 0 to 3: bits 0-5 hold the colour, bit 6 the enable, and bit 7 is kept.
    // Id 6 with colour 0x15 and no enable gives 0x95, and byte 1 stays at 0x80 because id 5 is not
    // set.
    hw_model::poke(W + 0xC05C, 0x80808080u);
    whal_set_bss_color_ext(W, 0x3F, 1, 4);
    whal_set_bss_color_ext(W, 0x15, 0, 6);
    whal_set_bss_color_ext(W, 0x7FF, 1, 7); /* colour kept to 6 bits */
    EXPECT_EQ(reg(0xC05C), 0xFF9580FFu);
    // Ids 3 and 8 lie just outside the range of this function on either side, and both are
    // ignored.
    hw_model::write_log_clear();
    whal_set_bss_color_ext(W, 1, 1, 3);
    whal_set_bss_color_ext(W, 1, 1, 8);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WhalRecvFilter, SubtypeMasksReachTheirWindows)
{
    // Every word has a bit of its own, so the results tell which words were combined.
    const uint32_t a[4] = {0x1, 0x2, 0x4, 0x8};
    const uint32_t b[4] = {0x10, 0x20, 0x100, 0x200};
    whal_recv_set_subtype_masks(&dev, a, b);
    whal_recv_update_rx_filter(&dev, 1u << 19);
    // The first set is joined by alternate words, 0 with 2 and 1 with 3, and written inverted: 0x1
    // and 0x4 give ~0x5.
    EXPECT_EQ(reg(0xC5BC), ~0x5u);
    EXPECT_EQ(reg(0xC5C0), ~0xAu);
    hw_model::poke(W + 0xC29C, 0xFFFFFFFFu);
    whal_recv_apply_subtype_masks(&dev);
    // The second set is joined by neighbouring words instead, 0 with 1 and 2 with 3. It reaches
    // its registers through whal_recv_apply_subtype_masks().
    EXPECT_EQ(reg(0xC5B4), ~0x30u);
    EXPECT_EQ(reg(0xC5B8), ~0x300u);
    EXPECT_EQ(reg(0xC29C), ~(1u << 20));
    // Tests that expect monitor masks of all ones depend on both sets being zero, so they are put
    // back here.
    const uint32_t zero[4] = {};
    whal_recv_set_subtype_masks(&dev, zero, zero);
}

TEST_F(WhalRecvFilter, ReceiveDmaModeConfigAndInitialSettings)
{
    // The low two bits do not simply hold the mode: mode 2 writes 3, mode 1 writes 1, and modes 0
    // and 3 write 0. Bit 16 is set in each case, and the other bits are kept.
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
    // The first call starts from all ones to show what is cleared, the second from zero to show
    // what is set. The last argument fills bits 13-21, as 0x1FF << 13 is 0x3FE000, and 0x200
    // leaves no trace because it does not fit in nine bits.
    whal_recv_set_rx_cfg(0, 0, 0x1FF, 0);
    EXPECT_EQ(hw_model::peek(0xE591E008u), 0xFFC01FF8u);
    hw_model::poke(0xE591E008u, 0);
    whal_recv_set_rx_cfg(0, 1, 0x200, 0x1FF);
    EXPECT_EQ(hw_model::peek(0xE591E008u), 0x003FE003u);

    // Starting once from ones and once from zeros gives results that differ in bit 3 alone, so
    // that is the one bit the set-up preserves.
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
    // WHAL_MAX_MACS is the first id past the valid ones, the value that an off-by-one range check
    // would let through.
    other.mac_id = WHAL_MAX_MACS;
    hw_model::write_log_clear();
    whal_recv_init_rxdma_cfg(&other);
    whal_recv_set_rxdma_mode(&other, 2, 0);
    whal_recv_set_rx_cfg(WHAL_MAX_MACS, 1, 1, 1);
    EXPECT_TRUE(hw_model::write_log().empty());
}

/* ---- BSS colour, spatial reuse and the receive parameters ---------------------------- */

TEST_F(WhalRecvFilter, BssColourSlotsAndTheColourThePhyHears)
{
    hw_model::poke(W + 0xC058, 0x80808080u);
    const uint32_t seq = wlan_log_mem_written();
    whalSetBssColor(&dev, 0x7F5, 1, 2); /* colour cut to 6 bits */
    // Slot 2 is byte 2: 0x7F5 is cut to 0x35, the enable adds 0x40 and the preset bit 7 stays,
    // which makes 0xF5.
    EXPECT_EQ(reg(0xC058), 0x80F58080u);
    const auto logs = logs_since(seq, "whalSetBssColor: parameters bsscolor|en|bss_id = %08x, caller = 0x%x:0x%x");
    ASSERT_EQ(logs.size(), 1u);
    // The log shows the colour as the caller passed it, before the cut to six bits.
    EXPECT_EQ(logs[0].args[0], 0x7F5u << 16 | 1u << 8 | 2u);
    EXPECT_NE(logs[0].args[1], 0u) << "the caller's return address";
    whalSetBssColor(&dev, 0x11, 1, 0);
    whalSetBssColor(&dev, 0x22, 0, 2);
    // Slot 0 reads 0xD1, enabled, and slot 2 reads 0xA2: a disabled slot still stores its new
    // colour.
    EXPECT_EQ(reg(0xC058), 0x80A280D1u);
    EXPECT_TRUE(colour_cmds().empty()) << "spatial reuse is off";

    /* bss_id 4 writes the register back unchanged. */
    hw_model::write_log_clear();
    whalSetBssColor(&dev, 0x3F, 1, 4);
    EXPECT_EQ(writes_to(0xC058), std::vector<uint32_t>{0x80A280D1u});

    /* With spatial reuse on, each change tells the PHY the colour of the
     * highest enabled slot. */
    whal_recv_set_param(&dev, 0x37, 0);
    // A single mode is enough to count as spatial reuse being on. This call sends the first
    // command, with colour 0x11, because slot 0 is the one enabled slot at that point.
    whal_recv_sr_config(&dev, 0, 0, 1);
    whalSetBssColor(&dev, 0x2A, 1, 3);
    // Disabling slot 3 makes the colour fall back to slot 0's 0x11; with slot 0 disabled as well,
    // the last command carries colour 0.
    whalSetBssColor(&dev, 0x2A, 0, 3);
    whalSetBssColor(&dev, 0x00, 0, 0);
    EXPECT_EQ(colour_cmds(),
              (std::vector<std::vector<uint32_t>>{{1, 0x37, 0x11}, {1, 0x37, 0x2A}, {1, 0x37, 0x11}, {1, 0x37, 0}}));
}

TEST_F(WhalRecvFilter, AllSpatialReuseOffRunsEverySwitchOff)
{
    // The registers are filled with ones so that every bit the switch-off clears becomes visible.
    for (uint32_t ofs : {0xC0C8u, 0xC0CCu, 0xC0D0u, 0xC150u, 0xC0BCu, 0xCCA0u, 0x17A40u})
        hw_model::poke(W + ofs, 0xFFFFFFFFu);
    for (uint32_t ofs = 0xC0D4u; ofs <= 0xC0F0u; ofs += 4)
        hw_model::poke(W + ofs, 0xFFFFFFFFu);
    for (uint32_t ofs = 0xCA08u; ofs <= 0xCA24u; ofs += 4)
        hw_model::poke(W + ofs, 0xFFFFFFFFu);
    rec->sr_phy_flag = 1;
    // In 0xC0C8 the two threshold bytes return to 0x80 and the enable bits 13, 27 and 28 are
    // cleared, which gives 0xE780DF80.
    whal_recv_sr_config(&dev, 0, 0, 0);
    /* non-SRG, SRG and PSR off, then the all-off block. */
    EXPECT_EQ(reg(0xC0C8), (0xFFFFFFFFu & ~(1u << 28 | 1u << 27 | 1u << 13 | 0xFF00FFu)) | 0x800080u);
    EXPECT_EQ(reg(0xC0CC), 0x3FFF8000u);
    EXPECT_EQ(reg(0xC0D0), 0xFFFC0000u);
    EXPECT_EQ(reg(0x17A40), ~(3u << 26));
    EXPECT_EQ(reg(0xC150), ~(7u << 12));
    EXPECT_EQ(reg(0xC0BC), ~(1u << 27 | 1u << 29));
    EXPECT_EQ(reg(0xCCA0), ~(1u << 16));
    for (uint32_t ofs : {0xC0D4u,
                         0xC0D8u,
                         0xC0DCu,
                         0xC0E0u,
                         0xC0E4u,
                         0xC0E8u,
                         0xC0ECu,
                         0xC0F0u,
                         0xCA08u,
                         0xCA0Cu,
                         0xCA10u,
                         0xCA14u,
                         0xCA18u,
                         0xCA1Cu,
                         0xCA20u,
                         0xCA24u})
        EXPECT_EQ(reg(ofs), 0u) << std::hex << ofs;
    EXPECT_EQ(colour_cmds(), (std::vector<std::vector<uint32_t>>{{0, 128, 0}}));
    // The PHY is told 0 although the record holds 1, since the flag has no effect while spatial
    // reuse is off.
    EXPECT_EQ(flag_cmds(), std::vector<uint32_t>{0});
    EXPECT_EQ(rec->sr_active, 0u);
}

TEST_F(WhalRecvFilter, SpatialReuseModesProgramTheirRegistersFromTheRecord)
{
    hw_model::poke(W + 0xC058, 0x00004000u | 0x15u << 8); /* slot 1 enabled, colour 0x15 */
    whal_recv_set_param(&dev, 0x44, 0);                   /* OBSS threshold */
    whal_recv_set_param(&dev, 0x55, 1);                   /* SRG threshold */
    // Each bitmap word carries its own parameter index, so a word that lands in the wrong register
    // can be told from the right one.
    for (uint32_t i = 2; i <= 13; ++i)
        whal_recv_set_param(&dev, 0x1000u + i, i);
    whal_recv_set_param(&dev, 0x1234, 14);
    whal_recv_set_param(&dev, 0x5678, 15);
    whal_recv_set_param(&dev, 0x66, 17);
    whal_recv_set_param(&dev, 1, 16);
    whal_recv_set_param(&dev, 0x77, 19);
    whal_recv_set_param(&dev, 1, 18);
    // Parameters set while their mode is off are only recorded. The poke above does not count, as
    // the model logs register writes made by the driver.
    EXPECT_TRUE(hw_model::write_log().empty()) << "nothing is on yet";
    whal_recv_set_sr_phy_flag(&dev, 1);
    // The flag is held back in the same way and is sent when sr_config turns spatial reuse on.
    EXPECT_TRUE(flag_cmds().empty());

    whal_recv_sr_config(&dev, 1, 1, 1);
    EXPECT_EQ(rec->sr_active, 1u);
    EXPECT_EQ(colour_cmds(), (std::vector<std::vector<uint32_t>>{{1, 0x44, 0x15}}));
    EXPECT_EQ(flag_cmds(), std::vector<uint32_t>{1});
    EXPECT_EQ(reg(0xC0C8), 1u << 30 | 1u << 28 | 1u << 27 | 1u << 13 | 0x55u << 16 | 0x44u);
    // Only the low bytes of 0x1234 and 0x5678 reach the register, as 0x34 and 0x78.
    EXPECT_EQ(reg(0xC0CC), 3u << 30 | 0x34u << 8 | 0x78u);
    EXPECT_EQ(reg(0xC0D0), 3u << 16 | 0x77u << 8 | 0x66u);
    EXPECT_EQ(reg(0x17A40), 3u << 26);
    /* Bitmaps 1-6 (parameters 2-13) in their register pairs. */
    const struct {
        uint32_t lo_ofs, param;
    } pairs[] = {{0xC0D4, 2}, {0xC0DC, 4}, {0xCA10, 6}, {0xCA20, 8}, {0xCA08, 10}, {0xCA18, 12}};
    for (const auto &p : pairs) {
        EXPECT_EQ(reg(p.lo_ofs), 0x1000u + p.param) << std::hex << p.lo_ofs;
        EXPECT_EQ(reg(p.lo_ofs + 4), 0x1001u + p.param) << std::hex << p.lo_ofs;
    }
    /* The PSR table, byte 0 low in 0xC0E4: 0, -81, -75, -69. */
    EXPECT_EQ(reg(0xC0E4), 0xBBB5AF00u);
    // The table goes on with -33, -30 and -27, and the unused top byte is 0.
    EXPECT_EQ(reg(0xC0F0), 0x00E5E2DFu);
    EXPECT_EQ(reg(0xC150), 7u << 12);
    EXPECT_EQ(reg(0xC0BC), 1u << 27 | 1u << 29);
    EXPECT_EQ(reg(0xCCA0), 1u << 16);

    /* With a mode on, its parameters reach the registers at once. */
    whal_recv_set_param(&dev, 0xAAAA, 10);
    // Parameter 10 is the low half of a 64-bit bitmap. It is written together with parameter 11,
    // so setting the low half alone has no effect on the hardware.
    EXPECT_EQ(reg(0xCA08), 0x100Au) << "the low word waits for the high one";
    whal_recv_set_param(&dev, 0xBBBB, 11);
    EXPECT_EQ(reg(0xCA08), 0xAAAAu);
    EXPECT_EQ(reg(0xCA0C), 0xBBBBu);
    whal_recv_set_param(&dev, 0, 16);
    // Clearing parameter 16 removes its enable in bit 16 and also the value 0x66 in the low byte,
    // while parameters 18 and 19 keep bit 17 and 0x77.
    EXPECT_EQ(reg(0xC0D0), 1u << 17 | 0x77u << 8);
    whal_recv_set_sr_phy_flag(&dev, 0);
    EXPECT_EQ(flag_cmds(), (std::vector<uint32_t>{1, 0}));

    /* SRG and PSR off, non-SRG stays: spatial reuse stays on. */
    *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
    whal_recv_sr_config(&dev, 1, 0, 0);
    EXPECT_EQ(rec->sr_active, 1u);
    EXPECT_EQ(rec->srg_en, 0u);
    // Turning SRG off clears its enable and puts its threshold back to 0x80 instead of leaving
    // 0x55.
    EXPECT_EQ(reg(0xC0C8) & (1u << 27 | 0xFF0000u), 0x80u << 16);
    EXPECT_EQ(reg(0xC0D4), 0u);
    EXPECT_EQ(reg(0xC0E4), 0u);
    EXPECT_EQ(colour_cmds(), (std::vector<std::vector<uint32_t>>{{1, 0x44, 0x15}}));
    /* SRG is off: its parameters are only stored. */
    hw_model::write_log_clear();
    whal_recv_set_param(&dev, 0x9999, 3);
    whal_recv_set_param(&dev, 0, 18);
    EXPECT_TRUE(hw_model::write_log().empty());
    // Bitmap parameters start at index 2, so parameter 3 is stored in word 1.
    EXPECT_EQ(rec->sr_bitmaps[1], 0x9999u);
}

TEST_F(WhalRecvFilter, ParameterIndexesAboveNineteenChangeNothing)
{
    // All modes are turned on first, because a parameter of a mode that is off would not write a
    // register anyway and the test would prove little.
    whal_recv_sr_config(&dev, 1, 1, 1);
    uint8_t before[WHAL_RECV_STATE_BYTES];
    memcpy(before, rec, sizeof(before));
    hw_model::write_log_clear();
    // 20 is the first index past the end; the largest 32-bit value would slip past a check made on
    // a signed number.
    for (uint32_t index : {20u, 21u, 0xFFFFFFFFu})
        whal_recv_set_param(&dev, 0x12345678u, index);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(memcmp(before, rec, sizeof(before)), 0);
}

TEST_F(WhalRecvFilter, SmartAntennaAndReoRingEnables)
{
    hw_model::poke(W + 0xF028, 0xFF000000u);
    hw_model::poke(W + 0xC0B8, 0xAB000000u);
    whal_recv_set_smart_antenna(&dev, 0x1ABCDEFu, 1);
    // The value is cut to 24 bits, so 0x1ABCDEF becomes 0xABCDEF, and the top byte of both
    // registers is kept.
    EXPECT_EQ(reg(0xF028), 0xFFABCDEFu);
    EXPECT_EQ(reg(0xC0B8), 0xABABCDEFu);
    EXPECT_EQ(rec->smart_ant_value, 0xABCDEFu);
    // The skip flag holds back the write to 0xF028 alone; 0xC0B8 still follows the new value.
    rec->smart_ant_skip = 1;
    whal_recv_set_smart_antenna(&dev, 0x123456u, 1);
    EXPECT_EQ(reg(0xF028), 0xFFABCDEFu);
    EXPECT_EQ(reg(0xC0B8), 0xAB123456u);
    hw_model::write_log_clear();
    // A disable stores the enable as 0 but ignores the value passed with it, so the record keeps
    // 0x123456.
    whal_recv_set_smart_antenna(&dev, 0x777777u, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(rec->smart_ant_enable, 0u);
    EXPECT_EQ(rec->smart_ant_value, 0x123456u);

    constexpr uint32_t R = 0xE5A38000u;
    hw_model::poke(R, 0x40u);
    hw_model::poke(R + 0x09C, 0x100u);      /* bit 9 */
    hw_model::poke(R + 0x39C, 0xFF0000FFu); /* size field (bits 8-23) 0: no bit */
    // This value lies wholly above bit 23, so it counts only if the wider size field is used for
    // this ring; with the 16-bit field the ring would look empty.
    hw_model::poke(R + 0x504, 0x0F000000u); /* bits 8-27: bit 13 */
    hw_model::poke(R + 0xAA4, 0x00800000u); /* bit 20 */
    whal_recv_set_ring_enables(&dev);
    // Bit 6 was set beforehand and is kept, and bit 0 is set along with the bits of the three
    // rings that have a size.
    EXPECT_EQ(hw_model::peek(R), 0x40u | 1u | 1u << 9 | 1u << 13 | 1u << 20);
}

}  // namespace
