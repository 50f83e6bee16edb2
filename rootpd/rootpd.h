/*
 * Registry of the root domain's drivers, as KVI reaches them.
 *
 * On the target the root protection domain owns these drivers and the kernel
 * carries each invocation across the domain boundary.  Here each driver is a
 * table of three functions in this process; kora_kvi_open finds it by name.
 * A driver keeps the method numbers and results that its client relies on.
 */
#pragma once

#include <cstdint>

#define ROOTPD_OPEN_HANDLE_ZERO 1

struct rootpd_driver {
    const char *name;
    /* Opens the device; *ctx is handed back to invoke and close.  Returns 0
     * or a negative error, which kora_kvi_open passes on, or
     * ROOTPD_OPEN_HANDLE_ZERO: the device answers the open with handle 0
     * (kora_kvi_open returns 0 and keeps no handle). */
    int (*open)(void **ctx, const uint32_t *args, uint32_t nargs);
    int (*invoke)(void *ctx, uint32_t method, const uint32_t *args, uint32_t nargs);
    void (*close)(void *ctx);
    /* True for a method that blocks only in the stand-in's own waits, or
     * not at all: its caller stays the image's running thread through it
     * and counts as blocked only in those waits.  False: the caller counts
     * as blocked for the whole method, which may block where the virtual
     * clock's settle cannot see. */
    bool runs_inside;
};

/* The driver named name, or nullptr. */
const rootpd_driver *rootpd_find(const char *name);
