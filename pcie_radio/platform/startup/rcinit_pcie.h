/*
 * Init-group runner of the PCIe-radio image.
 *
 * Start-up's main (core/startup/rcinit_lite.cpp) calls initGroupsRun once
 * on the initial thread; it runs groups 0, 1, 2 and the platform step in
 * this order.  Each step takes no arguments; the runner ignores what a step
 * returns.
 */
#pragma once

#include <cstdint>

#include "core/startup/rcinit_lite.h"

/* For inspection of a stopped image: the entry address of the step being
 * run (0 after the last), and how far start-up came (1, 2, 3 after groups
 * 0 to 2, 8 after the platform step, 9 when the runner has finished). */
extern volatile uint32_t rcinit_current_step;
extern volatile uint8_t rcinit_stage;

/* A step: exactly one of the two entries is set. */
struct rcinit_step {
    void (*fn)(void);
    int (*fn_int)(void);
};
#define RCINIT_GROUP_0_STEPS 16
#define RCINIT_GROUP_1_STEPS 5
#define RCINIT_GROUP_2_STEPS 4
#define RCINIT_GROUP_PLATFORM_STEPS 1
extern const rcinit_step rcinit_group_0_steps[RCINIT_GROUP_0_STEPS];
extern const rcinit_step rcinit_group_1_steps[RCINIT_GROUP_1_STEPS];
extern const rcinit_step rcinit_group_2_steps[RCINIT_GROUP_2_STEPS];
extern const rcinit_step rcinit_group_platform_steps[RCINIT_GROUP_PLATFORM_STEPS];

/* The entry address a step leaves in rcinit_current_step. */
uint32_t rcinit_step_entry(const rcinit_step &s);

void rcinit_group_0(void);
void rcinit_group_1(void);
void rcinit_group_2(void);
void rcinit_group_platform(void);
