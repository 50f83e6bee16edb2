/*
 * The chip layer's costs: one API call through the operations table (an
 * empty slot, a code operation through the band decision and the
 * operation switch) beside a direct call; a 262-register INI row committed
 * plain, mirrored and indexed beside a loop of hwio writes; and a chip-layer
 * message with the debug print off and on.  Each checks that it ran the
 * path its name says.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_util.h"
#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phydev.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_log.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace {

constexpr uint32_t kRegs = 262;
// Second register window, 1 MiB above the first. Only inputs built with `ext` set carry it.
constexpr uint32_t kExt = PHY0_BASE + 0x100000u;
uint32_t g_sink;

// Starts from a zeroed input and sets just the masks and the window bases. With `ext` false the
// second base is 0, so the input names one window.
phyInput make_input(uint8_t rx, bool ext)
{
    phyInput in{};
    in.rxChMask = rx;
    in.txChMask = 1;
    phyWr32(in.phyBase, PHY0_BASE);
    phyWr32(in.phyBaseExt, ext ? kExt : 0u);
    return in;
}

// `saved` is initialised before the constructor body runs, so it holds the band from before the
// switch to 2.4 GHz, and the destructor puts that one back on every way out of the benchmark.
struct band_scope {
    uint32_t saved = kora_thread_ucb()[KORA_UCB_BAND];
    band_scope() { kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G); }
    ~band_scope() { kora_ucb_set(KORA_UCB_BAND, saved); }
};

__attribute__((noinline)) uint32_t direct_target(void *a0, void *, void *) { return a0 != nullptr ? 1u : 0u; }
// The volatile pointer is loaded again for each call, so together with noinline the baseline stays
// a real indirect call and cannot be folded into the loop.
uint32_t (*volatile g_direct)(void *, void *, void *) = direct_target;

BENCH_OP uint32_t bench_op_phydev_api_empty(phyInput *in) { return phyDevApiCall(in, nullptr, nullptr, 241); }
/* API 87: a code operation whose case does nothing on this chip, so the
 * time is the dispatch's, the band decision's and the switch's alone. */
BENCH_OP uint32_t bench_op_phydev_api_code(phyInput *in) { return phyDevApiCall(in, nullptr, nullptr, 87); }
BENCH_OP uint32_t bench_op_phydev_direct_call(phyInput *in) { return g_direct(in, nullptr, nullptr); }

void BM_PhyDevApiEmpty(benchmark::State &state)
{
    band_scope b;
    phyInput in = make_input(1, false);
    for (auto _ : state)
        if (bench_op_phydev_api_empty(&in) != PHYDEV_ABSENT)
            state.SkipWithError("the empty slot answered");
}
BENCHMARK(BM_PhyDevApiEmpty);

void BM_PhyDevApiCode(benchmark::State &state)
{
    band_scope b;
    phyInput in = make_input(1, false);
    for (auto _ : state)
        if (bench_op_phydev_api_code(&in) != 1)
            state.SkipWithError("the code operation did not run");
}
BENCHMARK(BM_PhyDevApiCode);

// Needs no band_scope, since the target only tests its first argument against null. Adding the
// results to g_sink keeps them in use.
void BM_PhyDevDirectCall(benchmark::State &state)
{
    phyInput in = make_input(1, false);
    for (auto _ : state)
        g_sink += bench_op_phydev_direct_call(&in);
}
BENCHMARK(BM_PhyDevDirectCall);

/* One row of 262 registers, as an address list and as indexed entries. */
struct ini_row {
    // The rows below hold the addresses of these arrays as 32-bit values, so the object has to lie
    // in the low 4 GiB, and a copy's rows would still point at the arrays of the object it was
    // copied from.
    uint32_t offs[kRegs];
    uint32_t vals[kRegs];
    uint32_t ents[kRegs * 2];
    phyIniRow list[2];
    phyIniRow entries[2];
    ini_row()
    {
        for (uint32_t i = 0; i < kRegs; i++) {
            offs[i] = 0x100000u + 4 * i;
            vals[i] = i * 3;
            // Index and value alternate: register 2 puts 2 in ents[4] and 10 in ents[5]. That is
            // why the indexed row passes 0 as its second address.
            ents[2 * i] = i;
            ents[2 * i + 1] = i * 5;
        }
        list[0] = {(uint32_t)(uintptr_t)offs, (uint32_t)(uintptr_t)vals, kRegs, 1, {}, 0, 0, 0};
        list[1] = {};
        entries[0] = {(uint32_t)(uintptr_t)ents, 0, kRegs, 2, {}, 0, 0, 0};
        entries[1] = {};
    }
};

BENCH_OP void bench_op_ini_plain(const phyInput *in, const ini_row *r)
{
    phyIniAgCommitTable(in, r->list, 0, 1, 0, 0, 0);
}
// Same call as the plain commit. The difference is in the input: ini_bench gives kind 1 a receive
// mask of 7 and a nonzero second base. A function of its own lets its instructions be counted
// apart.
BENCH_OP void bench_op_ini_mirrored(const phyInput *in, const ini_row *r)
{
    phyIniAgCommitTable(in, r->list, 0, 1, 0, 0, 0);
}
BENCH_OP void bench_op_ini_indexed(const phyInput *in, const ini_row *r)
{
    phyIniAgCommitTable(in, r->entries, 0, 0, 0, 1, PHY_INI_INDEX_BASE_RFA);
}
BENCH_OP void bench_op_hwio_loop_262(const ini_row *r)
{
    for (uint32_t i = 0; i < kRegs; i++)
        hwio_write(PHY0_BASE + r->offs[i], r->vals[i]);
}

// `kind` picks the path: 0 plain, 1 mirrored, 2 indexed, anything else the bare hwio loop. The
// static row is built once and shared by all four, so no path may change it.
void ini_bench(benchmark::State &state, uint32_t kind)
{
    static ini_row row;
    hw_model::reset();
    const phyInput in = make_input(kind == 1 ? 7 : 1, kind == 1);
    // A mirrored commit writes each register in both windows, 524 writes instead of 262.
    const uint32_t per_op = kind == 1 ? 2 * kRegs : kRegs;
    uint64_t ops = 0;
    hw_model::write_log_clear();
    for (auto _ : state) {
        switch (kind) {
        case 0: bench_op_ini_plain(&in, &row); break;
        case 1: bench_op_ini_mirrored(&in, &row); break;
        case 2: bench_op_ini_indexed(&in, &row); break;
        default: bench_op_hwio_loop_262(&row); break;
        }
        ops++;
    }
    /* The last commit's writes are in the log: as many as the path makes. */
    const auto log = hw_model::write_log();
    // The size is a lower bound because the log may hold more than one commit. Testing it first
    // also makes sure the log is not empty before the later branches index its last element. For
    // the indexed path that element must be index 261, at 4 * 261 = 1044 bytes past the index
    // base.
    if (ops == 0 || log.size() < per_op)
        state.SkipWithError("the commit wrote fewer registers than its path");
    else if (kind == 1 && log[log.size() - 1].addr < kExt)
        state.SkipWithError("the mirrored commit did not reach the second window");
    else if (kind == 2 && log[log.size() - 1].addr != PHY0_BASE + PHY_INI_INDEX_BASE_RFA + 4 * (kRegs - 1))
        state.SkipWithError("the indexed commit did not write by index");
    // Items are registers of the row, not writes, so the mirrored path also counts 262 per commit.
    state.SetItemsProcessed((int64_t)ops * kRegs);
    hw_model::reset();
}
void BM_PhyIniCommitPlain(benchmark::State &state) { ini_bench(state, 0); }
void BM_PhyIniCommitMirrored(benchmark::State &state) { ini_bench(state, 1); }
void BM_PhyIniCommitIndexed(benchmark::State &state) { ini_bench(state, 2); }
void BM_PhyIniHwioLoop(benchmark::State &state) { ini_bench(state, 3); }
BENCHMARK(BM_PhyIniCommitPlain);
BENCHMARK(BM_PhyIniCommitMirrored);
BENCHMARK(BM_PhyIniCommitIndexed);
BENCHMARK(BM_PhyIniHwioLoop);

BENCH_OP void bench_op_phydev_log_off(uint32_t v) { PHYDEV_LOG("bench: value %d", v); }
// Same body as the off variant. Which path runs depends on the print state the benchmark set up
// beforehand.
BENCH_OP void bench_op_phydev_log_on(uint32_t v) { PHYDEV_LOG("bench: value %d", v); }

/* The print ring on an arena of its own, installed and enabled as the
 * host's debug command and set parameter 7 do. */
alignas(64) uint8_t g_print_arena[PHY_DBG_PRINT_BYTES + 256];

void BM_PhyDevLogPrintOff(benchmark::State &state)
{
    phydev_print_forget();
    for (auto _ : state)
        bench_op_phydev_log_off(7);
    // Tested after the loop, so a hook that appeared during the timed calls is caught too.
    if (phyDbgPrintHook != 0)
        state.SkipWithError("the print was on");
}
BENCHMARK(BM_PhyDevLogPrintOff);

void BM_PhyDevLogPrintOn(benchmark::State &state)
{
    band_scope b;
    // Both are copies, not pointers, because the two calls below overwrite the live entries and
    // the end of the function restores from these.
    const cmnos_allocram_arena saved_arena = *cmnos_allocram_arena_get(0);
    const mem_region saved_row = mem_region_tbl[MEM_REGION_SLOT8];
    cmnos_allocram_arena_set(0, g_print_arena, sizeof(g_print_arena), 8, 0);
    platform_mem_region_row_set(
        MEM_REGION_SLOT8,
        mem_region{.vaddr = (uint32_t)(uintptr_t)g_print_arena, .paddr = 0x40000000u, .size = sizeof(g_print_arena)});
    // The library may call this function several times while it settles the iteration count, so
    // each call drops earlier print state before installing again.
    phydev_print_forget();
    phydev_descriptor_reset();
    const uint32_t args[1] = {0};
    phyDbgCmdInput cmd{1, args};
    uint8_t ctrl[4];
    phyWr32(ctrl, 1u << PHY_DBG_PRINT_EN_SHIFT);
    // The second call is made only if the first returned 1. The 7 is the parameter number itself
    // carried in a pointer argument, not an address.
    if (phyDevApiCall(nullptr, &cmd, nullptr, 83) != 1 || phyDevApiCall(nullptr, (void *)7, ctrl, 365) != 1) {
        state.SkipWithError("the print did not install");
    } else {
        for (auto _ : state)
            bench_op_phydev_log_on(7);
        // Starts at zero, so a read-back that stores nothing is reported as an error as well.
        uint8_t now[4] = {};
        phyDevApiCall(nullptr, (void *)7, now, 364);
        if ((phyRd32(now) & PHY_DBG_PRINT_OFF_MASK) == 0)
            state.SkipWithError("nothing reached the ring");
    }
    // Reached whether or not the install succeeded. The print state is dropped while the
    // benchmark's own arena is still in place, then the saved row and arena return.
    phydev_print_forget();
    phydev_descriptor_reset();
    platform_mem_region_row_set(MEM_REGION_SLOT8, saved_row);
    cmnos_allocram_arena_set(
        0, (void *)(uintptr_t)saved_arena.start, saved_arena.size, saved_arena.align, saved_arena.fallback);
}
BENCHMARK(BM_PhyDevLogPrintOn);

}  // namespace

// The names are strings and must match the registered benchmarks, so a rename has to be repeated
// here.
BENCH_RATIO("BM_PhyDevApiEmpty", "BM_PhyDevDirectCall", "vs_direct");
BENCH_RATIO("BM_PhyDevApiCode", "BM_PhyDevDirectCall", "vs_direct");
BENCH_RATIO("BM_PhyIniCommitPlain", "BM_PhyIniHwioLoop", "vs_hwio_loop");
// The baseline loop makes 262 writes and the mirrored commit 524, so this ratio includes the
// doubled register traffic.
BENCH_RATIO("BM_PhyIniCommitMirrored", "BM_PhyIniHwioLoop", "vs_hwio_loop");
BENCH_RATIO("BM_PhyIniCommitIndexed", "BM_PhyIniHwioLoop", "vs_hwio_loop");
BENCH_RATIO("BM_PhyDevLogPrintOn", "BM_PhyDevLogPrintOff", "vs_print_off");
