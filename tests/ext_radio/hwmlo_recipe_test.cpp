// The attached image's hardware multi-link recovery as a whole: a
// fast-recovery request on this chip's WSI status runs the integrated
// recipe with the build's own waits, parking and restoring, and the
// tracer's step records come out in the recipe's order; a wait that runs
// out goes through the step failure and the recipe still closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "chips/ext/regs.h"
#include "ext_radio/whal/whal_hwmlo_ext.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/platform_mlo.h"
#include "platform/testing/platform_mlo_testing.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ext_hooks_rig.h"
#include "tests/support/hwmlo_park_pairs.h"
#include "tests/support/mlo_host_cap.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_sring.h"

namespace ext_hwmlo_recipe {

namespace {

constexpr uint32_t kBridgeStatus = 0xB3D01Cu;
constexpr uint32_t kWsiBusy = 0x24170u, kThirdBusy = 0x243A0u; /* MAC window */

struct record {
    uint32_t code, value;
    bool operator==(const record &o) const { return code == o.code && value == o.value; }
};

std::vector<record> records()
{
    std::vector<record> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == HW_TRACER_MAILBOX)
            out.push_back({(w.value >> 12) & 0xFFu, w.value & 0xFFFu});
    return out;
}

/* The codes of the recipe's own steps (the failure dumps' words and
 * register records left out). */
std::vector<uint32_t> step_codes()
{
    std::vector<uint32_t> out;
    for (const record &r : records())
        if (r.code != 0xF0u && r.code != 0xFFu && r.code != 0xAAu)
            out.push_back(r.code);
    return out;
}

constexpr const auto &kPairs = hwmlo_test::k_park_pairs;

bool is_pair_reg(uint32_t ofs)
{
    for (const auto &p : kPairs)
        if (ofs == p.lo || ofs == p.lo + 4)
            return true;
    return false;
}

/* Writes to the pairs' registers, as (offset, value), in order. */
std::vector<std::pair<uint32_t, uint32_t>> pair_writes()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write && is_pair_reg(a.addr - ext_rig::k_v))
            out.emplace_back(a.addr - ext_rig::k_v, a.value);
    return out;
}

struct HwmloRecipe : ext_rig::fixture {
    std::unique_ptr<ext_hooks_rig::installed> hooks;
    whal_hwmlo_state st{};
    whal_dev saved{};
    whal_sring recs[64] = {};
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        hooks = std::make_unique<ext_hooks_rig::installed>();
        whal_dev *d = &whal_get_soc_ctx()[0];
        saved = *d;
        d->regs = WHAL_PMAC0_REGS;
        d->hwmlo_state = &st;
        /* The multi-link block answers the freeze, clears the
         * store-and-forward requests and shows the bridge ready. */
        hw_mlo::install();
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < 64; id++) {
            whal_ring_table_set(id, nullptr);
            whal_ring2_table_set(id, nullptr);
        }
        hw_mlo::uninstall();
        *whal_get_soc_ctx() = saved;
        hooks.reset();
        ext_rig::fixture::TearDown();
    }
    static void win(uint32_t ofs, uint32_t v) { hw_model::poke(WHAL_PMAC0_REGS + ofs, v); }
    whal_sring *rec(uint32_t id, bool second_table)
    {
        whal_sring *r = &recs[id];
        r->mlo_flag = 1;
        r->ep[0].hw.fwd_addr = 0x1100000000ull + 0xA0000000u + id;
        r->ep[1].hw.fwd_addr = 0x2200000000ull + 0xB0000000u + id;
        if (second_table)
            whal_ring2_table_set(id, r);
        else
            whal_ring_table_set(id, r);
        return r;
    }
    void raise_fast_recovery()
    {
        hw_ext::wsi_raise(1u << 1, 0);
        hw_model::write_log_clear();
        hw_ext::log_clear();
        (void)whal_wsi_intr_handler();
    }
};

}  // namespace

TEST_F(HwmloRecipe, AFastRecoveryRequestRunsTheStepsInOrderWithTheChipsWaitsParkAndRestore)
{
    rec(38, false);
    rec(42, false);
    rec(3, true);
    rec(7, true);
    win(0x21308u, 0x155555u);
    hw_model::poke(WLSX_BASE_ADDR + 0xB3D010u, 0xFFFFu);
    raise_fast_recovery();
    /* The closing steps: the pause's link bits 5 and 12 and the freeze
     * requests cleared, the held bits of 0x21308 back, the WSIB's bits
     * 8-14 cleared. */
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x212B8u) & 0x1020u, 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x2131Cu) & 0x1FFFFu, 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x2101Cu) & 1u, 0u);
    EXPECT_EQ(hw_model::peek(WHAL_PMAC0_REGS + 0x21308u), 0x155555u);
    EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + 0xB3D010u), 0x80FFu);
    const std::vector<record> all = records();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].code, 128u);
    EXPECT_EQ(all[1].code, 129u);
    EXPECT_EQ(all[2].code, 130u);
    EXPECT_EQ(all[0].value, all[1].value) << "the same recovery count";
    std::vector<uint32_t> recipe;
    for (uint32_t c : step_codes())
        if (c < 0x80u)
            recipe.push_back(c);
    EXPECT_EQ(recipe,
              (std::vector<uint32_t>{1, 4, 7, 10, 14, 17, 20, 22, 23, 24, 25, 26, 29, 30, 31, 32, 33, 34, 0x23, 0x24}));
    /* Parked in the chip's order, then rings 38 (side 1) and IPC ring 3
     * (side 0) restored; 42 and IPC ring 7 have no pair. */
    const uint32_t park = (WHAL_PMAC0_REGS + 0x19114u) & 0xFFFFFFu;
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (const auto &p : kPairs) {
        want.emplace_back(p.lo, park);
        want.emplace_back(p.lo + 4, 16u);
    }
    want.emplace_back(0xA3C584u, static_cast<uint32_t>(recs[38].ep[1].hw.fwd_addr));
    want.emplace_back(0xA3C588u, static_cast<uint32_t>(recs[38].ep[1].hw.fwd_addr >> 32));
    want.emplace_back(0x942874u, static_cast<uint32_t>(recs[3].ep[0].hw.fwd_addr));
    want.emplace_back(0x942878u, static_cast<uint32_t>(recs[3].ep[0].hw.fwd_addr >> 32));
    EXPECT_EQ(pair_writes(), want);
    /* The bridge status is read once per poll of the chip's waits: the
     * first-poll ends of steps 11 and 18. */
    uint32_t bridge_reads = 0;
    for (const hw_ext::access &a : hw_ext::log())
        bridge_reads += !a.write && a.addr - ext_rig::k_v == kBridgeStatus ? 1u : 0u;
    EXPECT_EQ(bridge_reads, 2u);
}

TEST_F(HwmloRecipe, AWaitThatRunsOutFailsItsStepAndTheRecipeStillCloses)
{
    struct row {
        const char *what;
        uint32_t wsi, third, bridge;
        uint32_t failed;
    };
    const row rows[] = {
        {"the WSI block stays busy", 0x1u, 0, 3, 13},
        {"the third block stays busy", 0, 0x7u, 3, 16},
        {"the bridge never gets ready", 0, 0, 1, 19},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        win(kWsiBusy, c.wsi);
        win(kThirdBusy, c.third);
        if (c.bridge != 3)
            hw_mlo::wsib_hold(c.bridge);
        raise_fast_recovery();
        hw_mlo::wsib_release();
        const std::vector<uint32_t> codes = step_codes();
        const auto f = std::find(codes.begin(), codes.end(), c.failed);
        ASSERT_NE(f, codes.end()) << "the failure's record";
        /* The failure's dump: 24 register records then the end record. */
        uint32_t dumped = 0;
        for (const record &r : records())
            dumped += r.code == 0xFFu ? 1u : 0u;
        EXPECT_EQ(dumped, 24u) << testing::PrintToString(codes);
        EXPECT_NE(std::find(f, codes.end(), 20u), codes.end()) << "step 20 follows";
        EXPECT_NE(std::find(f, codes.end(), 34u), codes.end()) << "the closing steps run";
        win(kWsiBusy, 0);
        win(kThirdBusy, 0);
    }
}

/* In a multi-link group the recipe's closing steps give each set-up,
 * forwarded multi-link ring its restart kicks at the chip's offsets after
 * the pairs are restored; the integrated chip's ring pulses (one word
 * below the chip's ring-34 and ring-35 registers) are never written. */
TEST_F(HwmloRecipe, TheClosingStepsKickTheSetUpRingsAtTheChipsOffsetsAfterTheRestore)
{
    using mlo_cap_test::chip;
    wlfw_host_cap_req_msg on =
        mlo_cap_test::cap_v2(1, 2, 0, {{chip(1, 1, 2, 1), {chip(2, 1, 4, 1)}}, {chip(2, 1, 4, 1), {chip(1, 1, 2, 1)}}});
    platform_mlo_host_cap_parse(&on);
    ASSERT_NE(platform_mlo_enabled(), 0);
    rec(34, false)->head_ptr = 0x1000u;
    rec(3, true)->head_ptr = 0x2000u;
    /* ring 35 is set up but not forwarded; ring 36 is not set up */
    whal_sring *r35 = rec(35, false);
    r35->head_ptr = 0x3000u;
    r35->no_fwd = 1;
    rec(36, false);
    raise_fast_recovery();
    platform_mlo_reset();
    /* The kicked registers, in order, each a set and a clear of bit 15. */
    const uint32_t kicked[] = {0xA3C69Cu, 0xA3C57Cu, 0xA38184u, 0x94286Cu};
    std::vector<std::pair<uint32_t, uint32_t>> got;
    size_t last_pair = 0;
    const std::vector<hw_ext::access> log = hw_ext::log();
    for (size_t i = 0; i < log.size(); i++) {
        const hw_ext::access &a = log[i];
        const uint32_t ofs = a.addr - ext_rig::k_v;
        if (a.write && is_pair_reg(ofs))
            last_pair = i;
        if (a.write && std::find(std::begin(kicked), std::end(kicked), ofs) != std::end(kicked)) {
            got.emplace_back(ofs, a.value & 0x8000u);
            EXPECT_GT(i, last_pair) << "a kick before the pairs were restored";
        }
        /* the integrated chip's pulse registers of rings 34 and 35 */
        for (uint32_t integrated : {0xA3C698u, 0xA3C578u, 0xA3C728u, 0xA3C608u})
            EXPECT_FALSE(a.write && ofs == integrated) << std::hex << ofs;
        for (uint32_t other : {0xA3C72Cu, 0xA3C60Cu, 0xA3535Cu, 0xA3523Cu})
            EXPECT_FALSE(a.write && ofs == other) << std::hex << ofs;
    }
    std::vector<std::pair<uint32_t, uint32_t>> want;
    for (uint32_t k : kicked) {
        want.emplace_back(k, 0x8000u);
        want.emplace_back(k, 0u);
    }
    EXPECT_EQ(got, want);
}

}  // namespace ext_hwmlo_recipe
