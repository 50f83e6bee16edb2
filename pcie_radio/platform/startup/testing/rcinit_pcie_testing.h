/*
 * Test seam of the PCIe-radio image's init-group runner.
 */
#pragma once

#include <cstdint>

/* Called before each step, after rcinit_current_step names it; the step
 * runs only when the hook returns true.  Null (the default): every step
 * runs. */
typedef bool (*rcinit_step_hook_fn)(uint32_t entry);
extern rcinit_step_hook_fn rcinit_step_hook;
