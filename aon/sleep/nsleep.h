/*
 * The sleep manager ("nSleep") of the always-on core: the low-power modes,
 * the solver that picks one from the time left until the next hard
 * deadline, and the kernel's idle hooks that enter and leave it.
 */
#pragma once

#include <stdint.h>

/* Mode identifiers. */
constexpr uint32_t NSLEEP_MODE_LIGHT = 1, NSLEEP_MODE_DEEP = 2;

struct nsleep_mode {
    const char *name;
    uint32_t enter_latency, exit_latency; /* system-timer ticks */
    uint32_t status;                      /* bit 0: enabled */
    void (*enter)(uint64_t wakeup);
    void (*exit)(void);
    uint32_t id;
};

/* Start-up step (list 1). */
void nSleep_init(void);
/* Enables (enable 1) or disables low-power resource index's mode; only
 * index 0 ("Deep Sleep") exists, any other is fatal. */
void nSleepLPR_setModeStatus(uint32_t index, uint32_t enable);
void nSleepTarget_setRpmHandshake(uint32_t on);
/* The solver: the chosen mode (null: none) and its wake-up time. */
const nsleep_mode *nSleep_simple_solver(uint64_t deadline, uint64_t now, uint64_t *wakeup);
/* The idle hooks: enter returns the entered mode's identifier (0: none). */
uint32_t nSleep_idle_enter(uint64_t deadline);
void nSleep_idle_exit(uint32_t entered);
