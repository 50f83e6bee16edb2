/*
 * CPU profile: the DSP's performance-monitor counters, the system tick and
 * the core cycle counter measured between start and stop, per slot.
 */
#pragma once

#include <cstdint>

#define CPU_PROF_SLOTS 32u
#define CPU_PROF_CFG_REG_A 5u
#define CPU_PROF_CFG_REG_B 10u

struct cpu_prof_slot {
    uint64_t ctr[8];
    uint64_t ticks;
    uint64_t cycles;
};
static_assert(sizeof(cpu_prof_slot) == 80, "CPU-profile slot is 80 bytes");

/* The WAL unit-test command's slot array (32 slots); null forgets it. */
void cpu_prof_register(cpu_prof_slot *slots);
void cpu_prof_start(uint32_t slot);
void cpu_prof_stop(void);
void cpu_prof_report(void);
/* The two event-selection words of a slot (0 for a slot above 31). */
uint32_t cpu_prof_evt_word(uint32_t slot, uint32_t which);
