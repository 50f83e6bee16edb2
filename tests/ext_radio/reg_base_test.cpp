// The register base of the attached radio: the six words set from the MHI
// device before anything reaches a register, every integrated register and
// eFuse byte found at the base plus its offset, addresses that arrive as
// data classified by the space they lie in, the host's register-space
// accesses bounded, and an access through an unset base stopped.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/debug/livedump.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/ext_chip_rig.h"

namespace ext_reg_base {

using ext_rig::k_p;
using ext_rig::k_v;

struct RegBase : ext_rig::fixture {};

TEST_F(RegBase, TheDeviceGivesAllSixWordsAndTheAccessorsFollowThem)
{
    platform_target_reg_base_init();
    EXPECT_TRUE(target_reg_base_is_set());
    EXPECT_EQ(target_reg_base.wlsx_base, k_v);
    EXPECT_EQ(target_reg_base.wlsx_base_coex, k_v);
    EXPECT_EQ(target_reg_base.wlsx_base_pa, k_p);
    EXPECT_EQ(target_reg_base.wlsx_base_hi, k_v + 0x1E00000u);
    EXPECT_EQ(target_reg_base.tram_base, k_v + 0x117E00u);
    EXPECT_EQ(target_reg_base.phy_hw_base, k_v + 0x300000u);
    EXPECT_EQ(hwio_window(), k_v);
    /* The same names for the same storage. */
    EXPECT_EQ(&wlan_reg_base, &wlsx_base);
    // The registration was client 0x110C with this domain in the top bits.
    bool registered = false;
    for (const rootpd_pcie_call &c : rootpd_pcie_calls())
        registered |= c.dev == "mhi" && c.method == 256 && !c.args.empty() && c.args[0] == (0x110Cu | 4u << 28);
    EXPECT_TRUE(registered);

    // An integrated register reaches the chip at V + its offset, and the
    // model serves it as the integrated block.
    hw_ext::log_clear();
    hwio_write(0xE5B40060u, 0x5Au);
    ASSERT_EQ(hw_ext::log().size(), 1u);
    EXPECT_EQ(hw_ext::log()[0].addr, k_v + 0xB40060u);
    EXPECT_EQ(hw_model::peek(0xE5B40060u), 0x5Au);
    // eFuse byte y of the integrated build is at V + 0x1E20000 + y.
    hw_ext::space_poke(EXT_EFUSE_OFS + 4, 0x0000AB00u);
    EXPECT_EQ(hwio_read(wlsx_reg(EXT_EFUSE_OFS + 5)) & 0xFFu, 0xABu);
    EXPECT_EQ(hw_ext::violations(), 0u);
}

TEST_F(RegBase, ASecondDeviceAvailableEventIsRefusedAndTheWordsStay)
{
    platform_target_reg_base_init();
    const uint32_t handle = plat_reg_base_client.handle;
    ASSERT_TRUE(rootpd_mhi_notify_client(0, rootpd_mhi_note{3, 0, 0, 0, 0, 0}));
    rootpd_mhi_flush();
    EXPECT_EQ(plat_reg_base_client.extra_events, 1u);
    EXPECT_EQ(plat_reg_base_client.handle, handle);
    EXPECT_EQ(target_reg_base.wlsx_base, k_v);
}

size_t mhi_registrations()
{
    size_t n = 0;
    for (const rootpd_pcie_call &c : rootpd_pcie_calls())
        n += c.dev == "mhi" && c.method == 256;
    return n;
}

// The set-up waits for the device-available event alone: bit 0 of its
// signal and the driver's other notifications leave it waiting with the
// base unset; the event then sets the words.
TEST_F(RegBase, TheSetUpWaitsOnBit1AloneForTheDeviceAvailableEvent)
{
    rootpd_mhi_hold_device_ready(true);
    test_support::task t;
    ASSERT_EQ(t.start([] { platform_target_reg_base_init(); }, "reg_base"), KORA_EOK);
    ASSERT_TRUE(test_support::poll_until([] { return mhi_registrations() == 1; }));
    kora_signal_set(&plat_reg_base_client.sig, 1u << 0);
    const rootpd_mhi_note others[] = {{1, 0, 0, 0, 0, 0}, {3, 0, 0, 5, 0, 0}, {8, 2, 0, 0, 0x55, 1}};
    for (const rootpd_mhi_note &n : others) {
        ASSERT_TRUE(rootpd_mhi_notify_client(0, n));
        rootpd_mhi_flush();
    }
    test_support::real_sleep_ms(50);
    EXPECT_FALSE(target_reg_base_is_set());
    EXPECT_EQ(plat_reg_base_client.device_seen, 0u);
    ASSERT_TRUE(rootpd_mhi_notify_client(0, {3, 0, 0, 0, 0, 0}));
    t.join();
    rootpd_mhi_hold_device_ready(false);
    EXPECT_TRUE(target_reg_base_is_set());
    EXPECT_EQ(target_reg_base.wlsx_base, k_v);
    EXPECT_EQ(target_reg_base.wlsx_base_pa, k_p);
}

// The region table's rows of the chip's space follow the base (HWIO, CMEM,
// TRAM, PHY_HW at V plus their offsets, P plus the same offsets), and a
// live-dump segment in one of them is read through the register accessors,
// never as memory.
TEST_F(RegBase, TheRegisterRowsFollowTheBaseAndAreReadAsRegisters)
{
    platform_target_reg_base_init();
    mem_region saved[MEM_REGION_TBL_ROWS];
    memcpy(saved, mem_region_tbl, sizeof saved);
    struct row {
        uint32_t slot;
        const char *name;
        uint32_t ofs;
    };
    const row rows[] = {
        {MEM_REGION_HWIO, "HWIO", 0},
        {MEM_REGION_CMEM, "CMEM", EXT_CMEM_OFS},
        {MEM_REGION_TRAM, "TRAM", EXT_TRAM_OFS},
        {MEM_REGION_PHY_HW, "PHY_HW", EXT_PHY_HW_OFS},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        platform_mem_region_set(r.slot, 0, 0xA000);
        const mem_region &m = mem_region_tbl[r.slot];
        EXPECT_STREQ(m.name, r.name);
        EXPECT_EQ(m.vaddr, k_v + r.ofs);
        EXPECT_EQ(m.paddr, k_p + r.ofs);
        EXPECT_NE(m.size, 0u);
        EXPECT_LE(r.ofs + m.size, EXT_REG_SPACE_SIZE);
    }
    livedump_reset();
    const uint32_t cmd[] = {0, 2, k_v + EXT_CMEM_OFS, 16};
    livedump_cmd(0, 4, cmd);
    const livedump_list &segs = livedump_state_get()->segs;
    ASSERT_EQ(segs.n, 1u);
    EXPECT_EQ(segs.ent[0].via_hwio, 1u);
    livedump_reset();
    memcpy(mem_region_tbl, saved, sizeof saved);
}

TEST(RegBaseFatal, WhatTheDriverReportsWronglyStopsBeforeAnyAccess)
{
    struct row {
        const char *name;
        uint64_t p;
        uint32_t mapped;
        const char *msg;
    };
    const row rows[] = {
        {"bus address 0", 0, 0, "no register space"},
        {"a mapping smaller than the space", k_p, 0x1000, "smaller than the register space"},
        {"a mapping one page short", k_p, EXT_REG_SPACE_SIZE - 0x1000, "smaller than the register space"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const heap_test::fatal_stop s = ext_rig::fatal_child([&] {
            ext_rig::install();
            hw_ext::uninstall();
            hw_ext::slot_cfg c;
            c.v = k_v;
            c.p = r.p;
            c.map_size = r.mapped;
            c.window = ext_rig::k_slot_b.pcie_window;
            c.reserve = false;
            hw_ext::install(c, nullptr);
            platform_target_reg_base_init();
        });
        EXPECT_NE(s.msg.find(r.msg), std::string::npos) << s.msg;
    }
}

TEST(RegBaseFatal, AnAccessThroughAnUnsetBaseStopsThroughTheAssertionPath)
{
    /* The fatal stop, and nothing after it: the child prints nothing. */
    EXPECT_EXIT(
        {
            ext_rig::install();
            hw_ext::log_clear();
            const uint32_t a = wlsx_reg(0x40);
            /* Never reached: no access goes out through the unset base. */
            hwio_write(a, 1);
            fprintf(stderr, "accessed %zu\n", hw_ext::log().size());
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "^$");
}

TEST_F(RegBase, AddressesAsDataAreClassifiedByTheSpaceTheyLieIn)
{
    struct row {
        const char *name;
        uint32_t v;
        uint64_t p;
        uint32_t x;
        int rc;
        uint32_t want;
    };
    constexpr uint32_t k_hi_v = 0x50000000u;
    constexpr uint64_t k_hi_p = 0x70000000ull; /* the bus address above the mapping */
    const row rows[] = {
        {"bus address", k_v, k_p, uint32_t(k_p) + 0x40, 0, k_v + 0x40},
        {"offset", k_v, k_p, 0x40, 0, k_v + 0x40},
        {"mapped address", k_v, k_p, k_v + 0x1234, 0, k_v + 0x1234},
        {"last word of the space", k_v, k_p, k_v + EXT_REG_SPACE_SIZE - 4, 0, k_v + EXT_REG_SPACE_SIZE - 4},
        {"past the mapping", k_v, k_p, k_v + EXT_REG_SPACE_SIZE, -1, 0},
        {"past the bus window", k_v, k_p, uint32_t(k_p) + EXT_REG_SPACE_SIZE, -1, 0},
        {"the integrated fixed address", k_v, k_p, 0xE5000040u, -1, 0},
        {"256 MB past the base", k_v, k_p, k_v + 0x0FFFFFF0u, -1, 0},
        {"bus address above the mapping", k_hi_v, k_hi_p, uint32_t(k_hi_p) + 0x40, 0, k_hi_v + 0x40},
        {"past that bus window", k_hi_v, k_hi_p, uint32_t(k_hi_p) + EXT_REG_SPACE_SIZE, -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        target_reg_base.wlsx_base = target_reg_base.wlsx_base_coex = r.v;
        target_reg_base.wlsx_base_pa = r.p;
        uint32_t out = 0;
        EXPECT_EQ(plat_reg_addr_from_data(r.x, &out), r.rc);
        if (r.rc == 0)
            EXPECT_EQ(out, r.want);
    }
}

TEST_F(RegBase, TheHostsRegisterSpaceAccessIsBoundedAndRewritten)
{
    platform_target_reg_base_init();
    struct row {
        uint32_t addr, len;
        int rc;
        uint32_t want;
    };
    const row rows[] = {
        {0x40, 4, 0, k_v + 0x40},
        {0xE5000040u, 4, 0, k_v + 0x40},
        {0x40, PLAT_REG_SPACE_MAX_LEN, 0, k_v + 0x40},
        {0x40, PLAT_REG_SPACE_MAX_LEN + 4, -1, 0},
        {0x42, 4, -1, 0},
        {0x40, 6, -1, 0},
        {0x40, 0, -1, 0},
        {EXT_REG_SPACE_SIZE - 4, 8, -1, 0},
        {EXT_REG_SPACE_SIZE, 4, -1, 0},
        {0x10000000u, 4, -1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.addr);
        SCOPED_TRACE(r.len);
        uint32_t out = 0;
        EXPECT_EQ(plat_reg_space_addr(r.addr, r.len, &out), r.rc);
        if (r.rc == 0)
            EXPECT_EQ(out, r.want);
    }
}

}  // namespace ext_reg_base
