/*
 * Log calls of the always-on firmware.  A call sends the address of its
 * format string and its arguments as 32-bit words; the format strings sit
 * in the section "DIAG_NON_LOAD.rodata", which the program does not load,
 * and the host decodes a record by looking the address up in the
 * unstripped program.  Pointer arguments are passed as AON_PTR(p); a %s
 * argument is the address of a text in the program's loaded data.
 */
#pragma once

#include <stdint.h>

#include "kora/aon/aonk.h"

/* The section's flags are given in full ("" : not allocated); the
 * compiler's own flags that follow are commented out. */
#define AON_DIAG __attribute__((section("DIAG_NON_LOAD.rodata,\"\",@progbits#")))
#define AON_PTR(p) static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))

template <typename... A>
inline void aon_log_emit(const char *fmt, A... a)
{
    const uint32_t w[] = {0u, static_cast<uint32_t>(a)...};
    aonk_log(fmt, sizeof...(A), w + 1);
}

#define AON_LOG(fmt, ...)                                                                                              \
    do {                                                                                                               \
        static const char aon_fmt_[] AON_DIAG = fmt;                                                                   \
        aon_log_emit(aon_fmt_ __VA_OPT__(, ) __VA_ARGS__);                                                             \
    } while (0)
