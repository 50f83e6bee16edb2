/*
 * The PCIe-radio image's MAC crash hooks: the error-fatal hook marks the
 * dump object, captures when the full-dump setting asks for it and stops
 * the beacon engine; the dump hook runs the whole capture and keeps the
 * register snapshot; the stamp hook adds a time stamp.  Each can hold the
 * processor for a debugger while its hold setting is nonzero.  Also the
 * execution of the register-dump programs at crash-dump time.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_regdump.h"

/* The settings that steer the hooks (0 at start). */
extern volatile uint32_t dbg_full_dump_on_fatal;
extern volatile uint32_t dbg_hold_on_fatal;
extern volatile uint32_t dbg_hold_on_dump;

/* The hooks' own times in the progress record's neighbourhood. */
struct whal_dbg_hook_times {
    uint64_t fatal_cycles;
    uint32_t fatal_us;
    uint64_t dump_cycles;
    uint32_t dump_ms_start, dump_ms_end;
};
const whal_dbg_hook_times *whal_dbg_hook_times_get(void);

uint32_t whal_dbg_fatal_hook(uint32_t prev);
uint32_t whal_dbg_dump_hook(uint32_t prev);
uint32_t whal_dbg_stamp_hook(uint32_t prev);
/* Hold the processor (polling every millisecond) while dbg_hold_on_fatal
 * or dbg_hold_on_dump is nonzero; a debugger clears it to go on. */
void whal_dbg_hold_fatal(void);
void whal_dbg_hold_dump(void);

/* The register-dump engine: hands one program's commands and dump buffer
 * to the platform's register-dump service, returning its result. */
typedef int32_t (*whal_regdump_engine_fn)(const uint32_t *cmd, uint32_t cmd_words, uint32_t *dump, uint32_t dump_words);
/* The programs the executor runs, and the engine it hands them to. */
void whal_regdump_set_programs(whal_regdump_prog *progs, uint32_t n, whal_regdump_engine_fn engine);
/* Runs every program that runs (whal_regdump_runs), stamping its start and
 * end; the number run. */
uint32_t whal_regdump_run_all(void);
/* Runs program id alone as the executor would: false when there is no
 * such program, no engine, or the program does not run. */
bool whal_regdump_run_one(uint32_t id);
