// Multi-link register set-up and the small MAC controls: the link
// registers at attach with and without a multi-link group, the group
// registers by current group, the link-id update, the shared-ring pulse
// (only with multi-link present and enabled, only for shared rings), the
// chip capability query, the microsecond timer load, the transmit option
// bit and the EMLSR hook's log.
#include <gtest/gtest.h>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_mlo.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_mlo.h"
#include "whal/whal_sring.h"

namespace {

using hw_model::hw_write;
using whal_mac_test::MacFixture;

// The link registers are programmed during the attach, so a test that needs other register
// contents or a multi-link group prepares them first and then attaches again through reattach().
class MacMlo : public MacFixture {
protected:
    void TearDown() override
    {
        // The ring pulse test puts addresses of its own stack objects into these three entries.
        // They are taken out after each test, before the base class tears down, so that no later
        // code follows a pointer to an object that is gone.
        whal_ring_table_set(WHAL_MLO_RING_TBL_A_FIRST + 2, nullptr);
        whal_ring_table_set(WHAL_MLO_RING_TBL_A_FIRST + 3, nullptr);
        whal_ring2_table_set(WHAL_MLO_RING_TBL_B_FIRST + 0, nullptr);
        MacFixture::TearDown();
    }
    /* Detaches, lays the arenas again and attaches with the write log
     * cleared. */
    void reattach()
    {
        whal_detach();
        memset(whal_hwsch_test::g_mem, 0, kArena1);
        cmnos_allocram_arena_set(
            CMNOS_ALLOCRAM_SOC_ARENA, whal_hwsch_test::g_mem + kArena3, kArena3Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, whal_hwsch_test::g_mem + kArena0, kArena0Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        // Clearing the log just before the attach makes the attach's first register write the
        // first entry that writes_to() can return.
        hw_model::write_log_clear();
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
    }
    /* Attaches again under a multi-link group of three chips in which this
     * chip (0) carries hardware links 1 and 2, chip 1 link 3 and chip 2
     * links 4 and 5. */
    void attach_in_group()
    {
        using namespace mlo_cap_test;
        // After the chip id and the link count, each chip() lists pairs of hardware link id and
        // valid flag: chip 2 has link 4 valid and link 5 not valid.
        const wlfw_host_cap_req_msg cap =
            cap_v1(0, 3, 0, {chip(0, 2, 1, 1, 2, 1), chip(1, 1, 3, 1), chip(2, 2, 4, 1, 5, 0)});
        // The group must be parsed before reattach(), since the attach takes the links from it.
        platform_mlo_host_cap_parse(&cap);
        ASSERT_NE(platform_mlo_is_enabled(), 0);
        reattach();
    }
};

/* ---- link registers ----------------------------------------------------------------- */

TEST_F(MacMlo, WithoutMultiLinkTheOwnLinkIsMacZerosAndItsFlagIsSetAmongTheOthers)
{
    // The registers are preset so that kept bits show: 0x3E has every flag but the own one, and
    // 0x3FFFF fills all six 3-bit link ids. After the attach just slot 0 has changed, giving 0x3F
    // and 0x3FFF8.
    hwio_write(WHAL_LINK_FLAGS_REG, 0x3E);
    hwio_write(WHAL_LINK_IDS_REG, 0x3FFFF);
    hwio_write(WHAL_LINK_MAC_IDS_REG, 0);
    reattach();
    EXPECT_EQ(dev->hw_link_id, 0u);
    EXPECT_EQ(hwio_read(WHAL_LINK_IDS_REG), 0x3FFF8u);
    EXPECT_EQ(hwio_read(WHAL_LINK_OWN0_REG), 0u);
    EXPECT_EQ(hwio_read(WHAL_LINK_FLAGS_REG), 0x3Fu) << "the other flags as read";
    EXPECT_EQ(hwio_read(WHAL_LINK_GROUP_REG), 0u);
    EXPECT_EQ(hwio_read(WHAL_LINK_GROUP1_REG), 1u);
    EXPECT_EQ(reg(0x92C0), 1u);
    // Each 3-bit slot is first set to 7, then slot 0 takes the own link 0: 0 becomes 0x7, then
    // 0x3F, then 0x38.
    EXPECT_EQ(writes_to(WHAL_LINK_MAC_IDS_REG), (std::vector<uint32_t>{0x7, 0x3F, 0x38}));
    ASSERT_NE(whal_link_lock_get(0), nullptr);
}

TEST_F(MacMlo, InAGroupTheOwnAndPartnerLinksGetTheirSlotsAndFlags)
{
    attach_in_group();
    EXPECT_EQ(dev->hw_link_id, 1u);
    EXPECT_EQ(dev->mlo_hw, 1u);
    EXPECT_EQ(writes_to(WHAL_LINK_FLAGS_REG).front(), 0u) << "the flags are cleared first";
    // At attach, slot 0 holds the own link 1, and slots 1 and 2 hold the first link of each
    // partner chip, 3 and 4. The own second link 2 is not among them.
    EXPECT_EQ(hwio_read(WHAL_LINK_IDS_REG) & 0x1FFu, 1u | 3u << 3 | 4u << 6);
    EXPECT_EQ(hwio_read(WHAL_LINK_OWN0_REG), 1u);
    EXPECT_EQ(hwio_read(WHAL_LINK_OWN1_REG), 3u);
    EXPECT_EQ(hwio_read(WHAL_LINK_FLAGS_REG), 0x7u);
    EXPECT_EQ(hwio_read(WHAL_LINK_GROUP_REG), 0u) << "more than one chip";
    EXPECT_EQ(reg(0x92C0), 3u);
    // The own slot now holds link 1 while the second slot keeps 7, the same unused value as
    // without a group.
    EXPECT_EQ(hwio_read(WHAL_LINK_MAC_IDS_REG) & 0x3Fu, 0x38u | 1u);
}

TEST_F(MacMlo, TheLinkIdUpdateProgramsBothLinksOfEachGroup)
{
    attach_in_group();
    hw_model::write_log_clear();
    // The update lays the slots out in pairs, two for each chip: 1 and 2 for chip 0, 3 and none
    // for chip 1, 4 and none for chip 2. Link 3 therefore moves from slot 1, where the attach put
    // it, to slot 2.
    whal_link_ids_update(dev);
    /* Chip 1 has no second link and chip 2's second link is not valid:
     * their slots (bits 9-11, 15-17) take the records' "none" id and their
     * flags stay 0. */
    EXPECT_EQ(hwio_read(WHAL_LINK_IDS_REG), 1u | 2u << 3 | 3u << 6 | 7u << 9 | 4u << 12 | 7u << 15);
    // The second own-link register changes from 3, a partner's link after the attach, to 2, this
    // chip's second link.
    EXPECT_EQ(hwio_read(WHAL_LINK_OWN1_REG), 2u);
    // 0x17 is bits 0, 1, 2 and 4, the four slots that hold a valid link.
    EXPECT_EQ(hwio_read(WHAL_LINK_FLAGS_REG), 0x17u);
    EXPECT_EQ(hwio_read(WHAL_LINK_CLK_REG), 0u) << "a group of two links";
    EXPECT_EQ(reg(0x924C), 15u);
}

TEST_F(MacMlo, TheGroupRegistersFollowTheCurrentGroup)
{
    struct row {
        uint8_t group;
        uint32_t plus_one;
    };
    // Groups 0 to 2 give the group plus one, but group 3 gives 12, so the value cannot be computed
    // by adding one for every group.
    for (const row &r : {row{0, 1}, row{1, 2}, row{2, 3}, row{3, 12}}) {
        SCOPED_TRACE(r.group);
        g_platform_mlo_cfg_buf.cur_group = r.group;
        whal_link_ids_update(dev);
        EXPECT_EQ(hwio_read(WHAL_LINK_GROUP1_REG), r.plus_one);
        EXPECT_EQ(hwio_read(WHAL_LINK_GROUP_REG), r.group) << "no record of more than one chip";
    }
}

/* ---- shared-ring pulse ---------------------------------------------------------------- */

TEST_F(MacMlo, TheRingPulseNeedsMultiLinkPresentAndEnabledAndSharedRings)
{
    whal_mlo_lock_init();
    whal_sring own = {}, shared = {}, shared_b = {};
    shared.mlo_flag = 1;
    shared_b.mlo_flag = 1;
    whal_ring_table_set(WHAL_MLO_RING_TBL_A_FIRST + 2, &own);
    whal_ring_table_set(WHAL_MLO_RING_TBL_A_FIRST + 3, &shared);
    whal_ring2_table_set(WHAL_MLO_RING_TBL_B_FIRST + 0, &shared_b);
    // Bit 0 is set beforehand to show that the pulse changes bit 15 alone and leaves the rest of
    // the register as it was.
    hwio_write(0xE5A353ECu, 0x1);

    g_platform_mlo_cfg_buf.mlo_capable = 1; /* present, not enabled */
    g_platform_mlo_cfg_buf.group_tlv = 0;
    hw_model::write_log_clear();
    whal_mlo_ring_pulse();
    EXPECT_TRUE(writes().empty());

    g_platform_mlo_cfg_buf.group_tlv = 1;
    whal_mlo_ring_pulse();
    // For each shared ring bit 15 goes up and comes down again before the next ring is touched,
    // and the ring from table A comes before the one from table B.
    const std::vector<hw_write> want = {
        {0xE5A353ECu, 0x8001},
        {0xE5A353ECu, 0x1},
        {0xE594286Cu, 0x8000},
        {0xE594286Cu, 0},
    };
    EXPECT_EQ(writes(), want) << "entry A2's ring is not shared: 0xE5A3535C untouched";
}

/* ---- small controls ------------------------------------------------------------------ */

TEST_F(MacMlo, ChipCapabilitiesFromTheFuses)
{
    struct row {
        uint32_t sel, fuse_a, fuse_b;
        int32_t ret;
        uint32_t out;
    };
    // Selector 0 decodes the low two bits of fuse B and selector 1 bits 25-26 of fuse A; the value
    // 3 is refused in both. For selectors 3 to 6 a set fuse bit means 0, which is why selector 5
    // gives 1 with every bit but bit 11 set.
    const row rows[] = {
        {0, 0, 0, 0, 512},
        {0, 0, 1, 0, 256},
        {0, 0, 2, 0, 128},
        {0, 0, 3, -1, 0xAA},
        {1, 0, 0, 0, 37},
        {1, 1u << 25, 0, 0, 16},
        {1, 2u << 25, 0, 0, 8},
        {1, 3u << 25, 0, -1, 0xAA},
        {2, 0, 0, 0, 1},
        {3, 1u << 20, 0, 0, 0},
        {3, 0, 0, 0, 1},
        {4, 1u << 19, 0, 0, 0},
        {5, ~(1u << 11), 0, 0, 1},
        {6, 1u << 4, 0, 0, 0},
        {7, 0, 0, 0, 1},
        {8, 0, 0, -1, 0xAA},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "sel " << r.sel << " a 0x" << std::hex << r.fuse_a << " b " << r.fuse_b);
        hw_model::poke(WHAL_CHIP_CAP_A, r.fuse_a);
        hw_model::poke(WHAL_CHIP_CAP_B, 0xFFFFFFFCu | r.fuse_b);
        // 0xAA marks an output that was not written: a refused call returns -1 and must leave it
        // alone.
        uint32_t out = 0xAA;
        EXPECT_EQ(whal_get_chip_cap(r.sel, &out), r.ret);
        EXPECT_EQ(out, r.out);
    }
}

TEST_F(MacMlo, MicrosecondTimerTransmitOptionAndTheEmlsrLog)
{
    hwio_write(WHAL_USEC_TIMER_CTRL, 79);
    hw_model::write_log_clear();
    // The time is sampled before the call, so the loaded value may be equal or later but not
    // earlier.
    const uint32_t before = (uint32_t)cmnos_time_us();
    whal_sync_usec_timer();
    const std::vector<hw_write> w = writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].addr, WHAL_USEC_TIMER_LOAD);
    EXPECT_GE(w[0].value, before);
    // The load value is written first and bit 12 is set after it, with the 79 already in the
    // control register kept.
    EXPECT_EQ(w[1], (hw_write{WHAL_USEC_TIMER_CTRL, 79u | 1u << 12}));

    whal_xmit_opt_mode_set(dev, 1);
    EXPECT_EQ(dev->flags & WHAL_DEV_F_XMIT_OPT, WHAL_DEV_F_XMIT_OPT);
    EXPECT_EQ(field(0x9224, 1, 1), 1u);
    whal_xmit_opt_mode_set(dev, 0);
    EXPECT_EQ(dev->flags & WHAL_DEV_F_XMIT_OPT, 0u);
    EXPECT_EQ(field(0x9224, 1, 1), 0u);

    const uint32_t seq = wlan_log_mem_written();
    WhalEmlsrConfig(0x1203, 1);
    const auto l = logs(seq, "WhalEmlsrConfig: dev_id %d, enable %d");
    ASSERT_EQ(l.size(), 1u);
    // The logged device id is 3, so the 0x12 in the second byte of 0x1203 does not reach the log.
    EXPECT_EQ(l[0], (std::vector<uint32_t>{3, 1}));
}

}  // namespace
