/*
 * Assertions, fatal messages and the error trace of the WLAN code.
 *
 * A_ASSERT(expr) passes the literal "Assertion <expr> failed", the source
 * name and the line to cmnos_assert_fail, which runs the assertion hooks on
 * the failing thread and stops through the error-fatal path.  Only
 * impossible states assert; input from outside gets an error status.
 */
#pragma once

#include <cstdint>
#include "core/fw_src.h"

[[noreturn]] void cmnos_assert_fail(const char *expression_text, const char *file, uint32_t line);
[[noreturn]] void cmnos_fatal_msg(const char *text);
void cmnos_error_trace_record(void);
void cmnos_dbg_ring_push(void (*hook)(void));
void cmnos_assert_hook_run(void);
void cmnos_assert_hook_call(uint32_t a, uint32_t b);

#define A_ASSERT(expr)                                                         \
    do {                                                                       \
        if (__builtin_expect(!(expr), 0))                                      \
            cmnos_assert_fail("Assertion " #expr " failed", FW_SRC_NAME, __LINE__); \
    } while (0)
