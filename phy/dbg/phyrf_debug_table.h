/*
 * The PHY debug command table: one row per served sub-command of the
 * host's PHY debug command (unit-test module 67, and the factory test's
 * generic command).  Each handler gets the whole argument list, a[0] being
 * the sub-command, and checks the count itself.
 */
#pragma once

#include <cstdint>

typedef void (*phyrf_debug_cmd_fn)(uint32_t n, const uint32_t *a);

struct phyrf_debug_cmd_row {
    uint8_t sub;
    phyrf_debug_cmd_fn fn;
};

/* The highest sub-command the dispatcher knows. */
#define PHYRF_DEBUG_SUB_MAX 138u

/* The handler of a sub-command; null above PHYRF_DEBUG_SUB_MAX or when the
 * sub-command has none. */
phyrf_debug_cmd_fn phyrf_debug_cmd_handler(uint32_t sub);
