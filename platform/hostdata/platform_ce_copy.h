/*
 * The platform copy engine's memory-to-memory transfer.
 *
 * platform_ce_copy is a pointer the platform installs; callers (the
 * transmit monitor's pointer fetches on "WLAN RT0") hand it a destination
 * and a source bus address, a length, a mode and a completion record, and
 * it returns 0 when the transfer was queued; the record's callback then
 * runs with its argument.  A refused transfer (non-zero) never calls back.
 *
 * On the target the transfer goes through a copy-engine ring and the
 * completion comes from its interrupt.  The simulation's transfer copies
 * at once through the memory-region table (host memory is one of its
 * rows) and calls back before it returns, so a caller marks its transfer
 * in flight before it asks.
 */
#pragma once

#include <cstdint>

struct platform_ce_compl {
    void (*callback)(void *arg);
    void *arg;
};

typedef uint32_t (*platform_ce_copy_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode,
                                        const platform_ce_compl *compl_rec);

extern platform_ce_copy_fn platform_ce_copy;

/* The platform's transfer: 1 (refused) when a range lies in no memory
 * region or the length is 0 or above PLATFORM_CE_COPY_MAX. */
#define PLATFORM_CE_COPY_MAX 4096u
uint32_t platform_ce_copy_mem(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode,
                              const platform_ce_compl *compl_rec);
