/*
 * Assertions, fatal messages and the error trace of the WLAN code.
 *
 * A_ASSERT(expr) passes the literal "Assertion <expr> failed", the source
 * name and the line to cmnos_assert_fail, which runs the assertion hooks on
 * the failing thread and stops through the error-fatal path.  Only
 * impossible states assert; input from outside gets an error status.
 *
 * A crash-dump reader keys on the record's source name and line, so where
 * the system fixes them for an assertion the call site says so:
 * A_ASSERT_AT(expr, line) records that line, and A_ASSERT_SRC_AT(expr, src,
 * line) that line and the source name src.  A_ASSERT records this file's
 * name and its own __LINE__.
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

/* Each form stringifies its own argument, so the text keeps the expression
 * as written, macro names included. */
#define A_ASSERT_CHECK_(cond, text, src, line)                                                                         \
    do {                                                                                                               \
        static_assert((line) >= 0 && (line) <= 0xFFFF, "a record line is 16 bits");                                    \
        if (__builtin_expect(!(cond), 0))                                                                              \
            cmnos_assert_fail(text, src, (uint32_t)(line));                                                            \
    } while (0)

#define A_ASSERT(expr) A_ASSERT_CHECK_(expr, "Assertion " #expr " failed", FW_SRC_NAME, __LINE__)
#define A_ASSERT_AT(expr, line) A_ASSERT_CHECK_(expr, "Assertion " #expr " failed", FW_SRC_NAME, line)
#define A_ASSERT_SRC_AT(expr, src, line) A_ASSERT_CHECK_(expr, "Assertion " #expr " failed", src, line)
