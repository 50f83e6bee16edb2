/*
 * The attached chip's PHY device API: one PHY request (receive deaf off,
 * request 260) through the dispatcher and the chip API switch beside a
 * direct call of the same library operation, in the same run; and the RU
 * allocation decoder for a 320 MHz request of 16 codes.  bench/icount.py
 * counts one call of each bench_op_ function; each benchmark checks that
 * it ran the path its name says (the request bound to its code, the
 * registers the operation sets, the RUs decoded).
 */
#include <benchmark/benchmark.h>

#include "bench/bench_util.h"
#include "chips/ext/regs.h"
#include "ext_radio/phydev/phydev_lumox.h"
#include "hw/hw_ext_chip.h"
#include "kora/kora_sim.h"
#include "phy/phydev_testing.h"
#include "tests/support/ru_alloc_req.h"

namespace {

constexpr uint32_t k_v = 0x68000000u;
constexpr uint32_t k_phy = k_v + EXT_PHY_HW_OFS;
constexpr uint32_t k_deaf_reg = 0x2A9670u;

uint8_t g_ctx[sizeof(phyDevContext)];
uint8_t g_off = 0;

phyDevContext *lay(void)
{
    hw_ext::uninstall();
    hw_ext::slot_cfg c;
    c.v = k_v;
    c.p = 0x48000000ull;
    c.window = 0x18000000u;
    c.reserve = false;
    hw_ext::install(c, nullptr);
    kora_sim::set_process_id(3);
    phyLibForget();
    phydev_ops_install(phyDevLumoxTable());
    phyDevContext *ctx = reinterpret_cast<phyDevContext *>(g_ctx);
    *ctx = phyDevContext{};
    lxWr32(ctx->phyBase, k_phy);
    return ctx;
}

void unlay(void)
{
    phydev_ops_install(nullptr);
    hw_ext::uninstall();
    kora_sim::set_process_id(2);
}

BENCH_OP uint32_t bench_op_ext_phy_request_260(phyDevContext *ctx) { return phyDevApiCall(ctx, &g_off, nullptr, 260); }

BENCH_OP uint32_t bench_op_ext_phy_direct_125(phyDevContext *ctx)
{
    return phyLibVariant_lumox(125, ctx, &g_off, nullptr) ? 1u : 0u;
}

void BM_ExtPhyRequestThroughSwitch(benchmark::State &state)
{
    phyDevContext *ctx = lay();
    if (phyDevChipApiEntryCode_lumox(phyDevLumoxTable()->op[260]) != 125)
        state.SkipWithError("request 260 is not bound to code 125");
    for (auto _ : state) {
        hw_ext::phy_poke(k_deaf_reg, 0);
        benchmark::DoNotOptimize(bench_op_ext_phy_request_260(ctx));
    }
    if ((hw_ext::phy_peek(k_deaf_reg) & 0x100u) == 0)
        state.SkipWithError("the request did not reach the receive-deaf operation");
    unlay();
}
BENCHMARK(BM_ExtPhyRequestThroughSwitch);

void BM_ExtPhyDirectCall(benchmark::State &state)
{
    phyDevContext *ctx = lay();
    for (auto _ : state) {
        hw_ext::phy_poke(k_deaf_reg, 0);
        benchmark::DoNotOptimize(bench_op_ext_phy_direct_125(ctx));
    }
    if ((hw_ext::phy_peek(k_deaf_reg) & 0x100u) == 0)
        state.SkipWithError("the direct call did not run the receive-deaf operation");
    unlay();
}
BENCHMARK(BM_ExtPhyDirectCall);
BENCH_RATIO("BM_ExtPhyRequestThroughSwitch", "BM_ExtPhyDirectCall",
            "PHY request through the dispatcher and chip API switch vs direct call");

BENCH_OP void bench_op_ext_ru_decode_320(ru_req::request *q, ru_req::response *r)
{
    phyRuAllocDecode_lumox(q->b, r->b);
}

void BM_ExtRuDecode320(benchmark::State &state)
{
    ru_req::request q(4, {});
    for (uint32_t i = 0; i < 16; i++)
        q.code(i, 192);
    ru_req::response r;
    for (auto _ : state)
        bench_op_ext_ru_decode_320(&q, &r);
    if (r.subchannels() != 16 || r.total() != 16 || r.entries().size() != 16)
        state.SkipWithError("the 320 MHz request did not decode into its 16 RUs");
}
BENCHMARK(BM_ExtRuDecode320);

}  // namespace
