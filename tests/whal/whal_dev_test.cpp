/*
 * The WHAL handle, the soc context and the per-MAC locks: what the attach
 * fills in with and without a multi-link group, the link-id translations
 * and their checks, the recursive locks seen from two threads, the
 * remembered reset flags, and the exact register writes of the reset
 * pulses (through the model's write log).
 *
 * The id checks stop the image: they run in children that end for real and
 * print the assertion's descriptor from their exit hook.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hw_tqm.h"
#include "hw/hwio.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/debug/platform_pd_exit.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/service/wlfw_service_v01.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/dump_layers.h"
#include "whal/whal_crash.h"
#include "whal/whal_dev.h"

using namespace plat_test;
using ::testing::ExitedWithCode;
using hw_model::hw_write;

namespace {

alignas(64) uint8_t g_arena[192 * 1024]; /* room for a few attaches in one test */
alignas(64) uint8_t g_arena0[4 * 1024]; /* the pointer-word pool's elements */

constexpr uint32_t kMacCtrl = WHAL_PMAC0_REGS + 0xF040;
constexpr uint32_t kPmac0Ctrl = 0xE5B68028;
constexpr uint32_t kPmac0Reset = 0xE5B60140;
constexpr uint32_t kPmac0Done = 0xE5B601E4;
constexpr uint32_t kSocCtrl = 0xE5B500CC;

/* A multi-link configuration in which this chip (id 0) has the given hardware
 * link ids on its local links 0 and 1 (a second chip makes it a group). */
wlfw_host_cap_req_msg mlo_group(std::vector<uint8_t> links)
{
    wlfw_host_cap_req_msg c = {};
    c.mlo_capable_valid = 1;
    c.mlo_capable = 1;
    c.mlo_chip_id_valid = 1;
    c.mlo_chip_id = 0;
    c.mlo_num_chips_valid = 1;
    c.mlo_num_chips = 2;
    c.mlo_chip_info_valid = 1;
    wlfw_host_mlo_chip_info_s &self = c.mlo_chip_info[0];
    self.chip_id = 0;
    self.num_local_links = (uint8_t)links.size();
    for (size_t k = 0; k < links.size() && k < WLFW_MAX_MLO_LINK; k++) {
        self.hw_link_id[k] = links[k];
        self.valid_mlo_link_id[k] = 1;
    }
    c.mlo_chip_info[1] = wlfw_host_mlo_chip_info_s{1, 1, {3, 0}, {1, 0}};
    return c;
}

class WhalDev : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_arena, 0xA5, sizeof(g_arena)); /* the arena must zero what it hands out */
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
    }
};

/* ---- attach and the link ids ----------------------------------------------------- */

struct attach_case {
    const char *name;
    uint8_t pmac;
    std::vector<uint8_t> group_links;  /* empty: no multi-link group */
    uint8_t want_link;
};

TEST_F(WhalDev, AttachFillsTheHandleAndTheLinkTable)
{
    const attach_case cases[] = {
        {"no group, PMAC 0", 0, {}, 0},
        {"no group, PMAC 1", 1, {}, 1},
        {"group gives PMAC 0 link 4", 0, {4}, 4},
        {"group gives PMAC 1 link 5", 1, {2, 5}, 5},
        {"group lists no link for PMAC 1", 1, {4}, 1},
    };
    for (const attach_case &c : cases) {
        SCOPED_TRACE(c.name);
        whal_detach();
        platform_mlo_reset();
        if (!c.group_links.empty()) {
            wlfw_host_cap_req_msg cap = mlo_group(c.group_links);
            platform_mlo_host_cap_parse(&cap);
        }
        platform_whal_cfg_pmac_set(c.pmac);
        whal_attach(nullptr, nullptr);

        const whal_dev *dev = whal_get_soc_ctx();
        EXPECT_EQ(dev->mac_id, 0u);
        EXPECT_EQ(dev->pmac_id, c.pmac);
        EXPECT_EQ(dev->hw_link_id, c.want_link);
        EXPECT_EQ(dev->regs, c.pmac == 0 ? WHAL_PMAC0_REGS : 0u);
        EXPECT_EQ(dev->regs_bus, c.pmac == 0 ? WHAL_PMAC0_REGS_BUS : 0u);
        EXPECT_EQ(dev->phy_ctx, phyrf_GetPhyCtx(0));
        EXPECT_EQ(whal_get_chip_id(0), c.want_link);
        for (uint32_t link = 0; link < WHAL_HW_LINKS; link++)
            EXPECT_EQ(whal_get_hw_link_id(link), link == c.want_link ? 0u : WHAL_HW_LINK_NONE)
                << "link " << link;
    }
}

TEST_F(WhalDev, PmacZeroWindowAndPhyContext)
{
    whal_attach(nullptr, nullptr);
    const whal_dev *dev = whal_get_soc_ctx();
    EXPECT_EQ(dev->regs, 0xE5A80000u);
    EXPECT_EQ(dev->regs_bus, 0x1000A80000ull);
    ASSERT_NE(dev->phy_ctx, nullptr);
    EXPECT_EQ(dev->phy_ctx->phy_id, 0u);
    EXPECT_EQ(phyrf_GetPhyCtx(1), nullptr);
}

/* The attach registers the MAC's and (through the PHY's early attach) the
 * PHY's sections of the platform's crash dump: before it the dump finds
 * neither layer, after it the PHY's groups follow the PHY's dump word and
 * the register-index entry reads through the MAC. */
TEST_F(WhalDev, AttachRegistersTheMacAndPhySectionsOfTheCrashDump)
{
    const uint32_t saved_flag = phyrf_dump_enable[0];
    phyrf_dump_enable[0] = 1;
    test_support::dump_layers_forget();
    /* The TQM's internal memory as the chip model gives it through the
     * index/data pair; the dump's buffer starts with words no read gives. */
    std::vector<uint32_t> mem(WHAL_REG_INDEX_WORDS);
    for (size_t i = 0; i < mem.size(); i++)
        mem[i] = 0x5A000000u + (uint32_t)i;
    hw_tqm::install();
    hw_tqm::load_mem(mem);
    const std::vector<uint32_t> untouched(WHAL_REG_INDEX_WORDS, 0xFFFFFFFFu);
    std::vector<uint32_t> index_words = untouched;
    EXPECT_EQ(plat_dump_group_accessible(4), 1u) << "no PHY to dump";
    plat_dump_mac_ops_get()->reg_index_dump(index_words.data());
    EXPECT_EQ(index_words, untouched) << "no MAC to read";

    whal_attach(nullptr, nullptr);
    EXPECT_EQ(plat_dump_group_accessible(4), 2u);
    EXPECT_EQ(plat_dump_phy_ops_get()->cold_boot_cal_state(), phyrf_debug_GetColdBootCalState());
    plat_dump_mac_ops_get()->reg_index_dump(index_words.data());
    EXPECT_EQ(index_words, mem);
    hw_tqm::uninstall();
    phyrf_dump_enable[0] = 0;
    EXPECT_EQ(plat_dump_group_accessible(4), 1u);
    phyrf_dump_enable[0] = saved_flag;
}

TEST_F(WhalDev, BeforeAttachNoLinkIsOursAndNoResetState)
{
    for (uint32_t link = 0; link < WHAL_HW_LINKS; link++)
        EXPECT_EQ(whal_get_hw_link_id(link), WHAL_HW_LINK_NONE);
    EXPECT_EQ(whal_reset_state_get(0), nullptr);
}

TEST_F(WhalDev, SecondAttachChangesNothing)
{
    whal_attach(nullptr, nullptr);
    whal_reset_state *rs = whal_reset_state_get(0);
    ASSERT_NE(rs, nullptr);
    whal_set_reset_flag(0, 1);

    platform_whal_cfg_pmac_set(1);
    wlfw_host_cap_req_msg cap = mlo_group({4});
    platform_mlo_host_cap_parse(&cap);
    whal_attach(nullptr, nullptr);

    EXPECT_EQ(whal_get_soc_ctx()->pmac_id, 0u);
    EXPECT_EQ(whal_get_chip_id(0), 0u);
    EXPECT_EQ(whal_get_hw_link_id(4), WHAL_HW_LINK_NONE);
    EXPECT_EQ(whal_reset_state_get(0), rs);
    EXPECT_EQ(rs->flags, WHAL_RESET_FLAG_RESET);
}

TEST_F(WhalDev, AttachAllocatesAnInitialisedResetState)
{
    whal_attach(nullptr, nullptr);
    const whal_reset_state *rs = whal_reset_state_get(0);
    ASSERT_NE(rs, nullptr);
    EXPECT_GE((const uint8_t *)rs, g_arena);
    EXPECT_LT((const uint8_t *)rs, g_arena + sizeof(g_arena));
    EXPECT_EQ(rs->state, 1u);
    EXPECT_EQ(rs->state_byte, 1u);
    EXPECT_EQ(rs->flags, 0u);
    EXPECT_EQ(rs->count, 160u);
    EXPECT_EQ(whal_reset_state_get(1), nullptr);
}

/* ---- the id checks stop the image ----------------------------------------------- */

TEST_F(WhalDev, IdOutOfRangeStops)
{
    struct stop_case {
        const char *name;
        void (*call)();
        int line;
    };
    const stop_case cases[] = {
        {"chip id of MAC 1", [] { (void)whal_get_chip_id(1); }, 46},
        {"hardware link 6", [] { (void)whal_get_hw_link_id(6); }, 55},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rec = arm_exit_record();
        EXPECT_EXIT(
            {
                errPdInit();
                print_desc_on_exit();
                whal_attach(nullptr, nullptr);
                c.call();
            },
            ExitedWithCode(EXIT_CODE_FATAL),
            "desc line=" + std::to_string(c.line) + " msg=<Assertion 0 failed> file=<whal_main_mgmt>\n");
        expect_fatal_record(read_record(rec));
    }
}

/* ---- locks ------------------------------------------------------------------------ */

struct lock_case {
    const char *name;
    void (*lock)(uint32_t);
    void (*unlock)(uint32_t);
    kora_mutex_t *(*get)(uint32_t);
};

TEST_F(WhalDev, LocksAreRecursiveForTheHolderAndExcludeOthers)
{
    whal_attach(nullptr, nullptr);
    const lock_case cases[] = {
        {"register lock", whal_lock, whal_unlock, whal_reg_lock_get},
        {"MAC mutex", whal_mac_mutex_lock_by_id, whal_mac_mutex_unlock_by_id, whal_mac_mutex_get},
    };
    for (const lock_case &c : cases) {
        SCOPED_TRACE(c.name);
        auto other_try = [&] {
            int r = -1;
            std::thread t([&] {
                r = kora_rmutex_try_lock(c.get(0));
                if (r == KORA_EOK)
                    kora_rmutex_unlock(c.get(0));
            });
            t.join();
            return r;
        };

        c.lock(0);
        c.lock(0); /* the holder relocks without blocking */
        EXPECT_EQ(other_try(), KORA_EBUSY);
        c.unlock(0);
        EXPECT_EQ(other_try(), KORA_EBUSY) << "still held once";

        /* A thread that blocks on the lock gets it once the holder lets go. */
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            c.lock(0);
            got = true;
            c.unlock(0);
        });
        EXPECT_FALSE(got.load());
        c.unlock(0);
        waiter.join();
        EXPECT_TRUE(got.load());
        EXPECT_EQ(other_try(), KORA_EOK);
    }
}

/* ---- remembered flags ------------------------------------------------------------- */

TEST_F(WhalDev, MacCtrlPersistSetsTheRegisterBitsAndRemembersThem)
{
    struct persist_case {
        uint32_t on;
        uint32_t reg_before, reg_after;
        uint8_t flags_before, flags_after;
    };
    const persist_case cases[] = {
        {0, 0xFFFFFFFFu, 0xFFFFFFEDu, 0xFF, 0xF7},
        {0, 0x00000012u, 0x00000000u, 0x08, 0x00},
        {1, 0x00000000u, 0x00000012u, 0x00, 0x08},
        {7, 0x80000001u, 0x80000013u, 0x10, 0x18},
    };
    whal_attach(nullptr, nullptr);
    whal_reset_state *rs = whal_reset_state_get(0);
    ASSERT_NE(rs, nullptr);
    for (const persist_case &c : cases) {
        SCOPED_TRACE(c.on);
        hw_model::poke(kMacCtrl, c.reg_before);
        rs->flags = c.flags_before;
        whal_set_mac_ctrl_persist(0, whal_get_soc_ctx()->regs, c.on);
        EXPECT_EQ(hwio_read(kMacCtrl), c.reg_after) << std::hex << hwio_read(kMacCtrl);
        EXPECT_EQ(rs->flags, c.flags_after);
    }
}

TEST_F(WhalDev, ResetFlagIsBitFourOnly)
{
    whal_attach(nullptr, nullptr);
    whal_reset_state *rs = whal_reset_state_get(0);
    ASSERT_NE(rs, nullptr);
    hw_model::write_log_clear(); /* the attach programs the link registers */
    rs->flags = 0xEF;
    whal_set_reset_flag(0, 2);
    EXPECT_EQ(rs->flags, 0xFF);
    whal_set_reset_flag(0, 0);
    EXPECT_EQ(rs->flags, 0xEF);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WhalDev, ResetStateInitSetsItsFields)
{
    whal_reset_state s;
    memset(&s, 0xAB, sizeof(s));
    whal_reset_state_init(&s);
    EXPECT_EQ(s.state, 1u);
    EXPECT_EQ(s.state_byte, 1u);
    EXPECT_EQ(s.count, 160u);
    for (uint32_t w : s.words)
        EXPECT_EQ(w, 0u);
    for (const whal_reset_slot &slot : s.slots) {
        EXPECT_EQ(slot.a, 0u);
        EXPECT_EQ(slot.b, 0u);
        EXPECT_EQ(slot.c, 0u);
    }
}

/* ---- register pulses ------------------------------------------------------------- */

TEST_F(WhalDev, Pmac0ResetPulseWritesItsSequence)
{
    /* Other bits set in every register must survive each read-modify-write. */
    hw_model::poke(kPmac0Ctrl, 0x100);
    hw_model::poke(kPmac0Reset, 0x200);
    hw_model::poke(kPmac0Done, 0x300);
    hw_model::poke(kSocCtrl, 0x1400);
    hw_model::write_log_clear();

    whal_pmac0_reset_pulse(0);
    const std::vector<hw_write> want = {
        {kPmac0Ctrl, 0x102}, {kPmac0Reset, 0x204}, {kPmac0Done, 0x301},
        {kPmac0Reset, 0x200}, {kPmac0Ctrl, 0x100}, {kSocCtrl, 0x1000}, {kSocCtrl, 0x1400},
    };
    EXPECT_EQ(hw_model::write_log(), want);

    hw_model::write_log_clear();
    whal_pmac0_reset_pulse(1);
    EXPECT_TRUE(hw_model::write_log().empty()) << "PMAC 1 touches no register";
}

TEST_F(WhalDev, SocCtrlPulseClearsAndSetsBitsTenThenEleven)
{
    hw_model::poke(kSocCtrl, 0x0C01);
    hw_model::write_log_clear();
    whal_soc_ctrl_pulse();
    const std::vector<hw_write> want = {
        {kSocCtrl, 0x0801}, {kSocCtrl, 0x0C01}, {kSocCtrl, 0x0401}, {kSocCtrl, 0x0C01},
    };
    EXPECT_EQ(hw_model::write_log(), want);
}

}  // namespace
