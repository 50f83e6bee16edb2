/*
 * The MAC crash hooks and the register-dump executor (see
 * whal_dbg_hooks.h).  The hooks run on the failing thread with the others
 * stopped; the fatal hook takes the debug-dump lock so that a second
 * failing thread waits for the first.
 */
#include "pcie_radio/whal/whal_dbg_hooks.h"

#include <mutex>

#include "kora/kora.h"
#include "pcie_radio/whal/whal_dbg_dump.h"

// Runs the crash hooks, which mark the dump object, capture, stop the beacon engine and may hold
// the processor, and the register-dump programs, which a settable engine executes. The hooks hand
// prev back unchanged. Run-once flags in whal_dbg_dump.cpp let them follow one another without
// repeating the full capture or the marking.
volatile uint32_t dbg_full_dump_on_fatal;
volatile uint32_t dbg_hold_on_fatal;
volatile uint32_t dbg_hold_on_dump;

namespace {

std::mutex g_dump_lock;
whal_dbg_hook_times g_times;
whal_regdump_prog *g_progs;
uint32_t g_nprogs;
whal_regdump_engine_fn g_engine;

constexpr uint32_t k_hold_poll_us = 1000u;

void hold_while(volatile uint32_t *setting)
{
    while (*setting != 0)
        kora_busywait_us(k_hold_poll_us);
}

}  // namespace

void whal_dbg_hold_fatal(void) { hold_while(&dbg_hold_on_fatal); }
void whal_dbg_hold_dump(void) { hold_while(&dbg_hold_on_dump); }

const whal_dbg_hook_times *whal_dbg_hook_times_get(void) { return &g_times; }

uint32_t whal_dbg_fatal_hook(uint32_t prev)
{
    // The lock stays held through whal_dbg_hold_fatal, so a second failing thread waits until the
    // first is let go.
    std::lock_guard<std::mutex> lock(g_dump_lock);
    g_times.fatal_cycles = kora_cycles_get();
    g_times.fatal_us = static_cast<uint32_t>(kora_ticks_to_us(kora_timer_get_ticks()));
    whal_dump_mark_once();
    if (dbg_full_dump_on_fatal != 0)
        whal_mac_debug_dump();
    // Needed here as well, because the full dump, which also stops the engine, is optional.
    whal_beacon_stop_for_dump();
    whal_dbg_hold_fatal();
    return prev;
}

uint32_t whal_dbg_dump_hook(uint32_t prev)
{
    g_times.dump_cycles = kora_cycles_get();
    g_times.dump_ms_start = static_cast<uint32_t>(kora_ticks_to_us(kora_timer_get_ticks()) / 1000);
    whal_mac_debug_dump();
    whal_dump_regs_snapshot();
    whal_dump_mark_once();
    g_times.dump_ms_end = static_cast<uint32_t>(kora_ticks_to_us(kora_timer_get_ticks()) / 1000);
    whal_dbg_hold_dump();
    return prev;
}

uint32_t whal_dbg_stamp_hook(uint32_t prev)
{
    whal_dump_mark_once();
    whal_dump_stamp();
    return prev;
}

void whal_regdump_set_programs(whal_regdump_prog *progs, uint32_t n, whal_regdump_engine_fn engine)
{
    g_progs = progs;
    // A null array forces a count of 0, so neither runner indexes it. The array is borrowed and
    // must outlive its use.
    g_nprogs = progs != nullptr ? n : 0;
    g_engine = engine;
}

namespace {

bool run_prog(whal_regdump_prog &p)
{
    if (g_engine == nullptr || !whal_regdump_runs(&p))
        return false;
    p.start = kora_cycles_get();
    p.result = g_engine(p.cmd, p.next, p.dump, p.dump_words);
    p.end = kora_cycles_get();
    // True means the program ran, not that it succeeded; the engine's answer is in result.
    return true;
}

}  // namespace

uint32_t whal_regdump_run_all(void)
{
    uint32_t ran = 0;
    for (uint32_t i = 0; i < g_nprogs; i++)
        ran += run_prog(g_progs[i]) ? 1u : 0u;
    return ran;
}

bool whal_regdump_run_one(uint32_t id) { return id < g_nprogs && run_prog(g_progs[id]); }
