/*
 * Return addresses of the calling chain.
 *
 * Called on any thread by the allocator and the error trace, both of which
 * run where a fault would lose the very record being written: the walk
 * must never fault.  The image is built with frame pointers, so every
 * frame of image code holds {saved frame pointer, return address} at its
 * frame pointer.  The chain ends at the top of a thread's stack (saved
 * frame pointer 0) or where it enters code built without frame pointers (C
 * library, test framework), where the saved word is any value.  A step is
 * taken only to a higher, aligned address no more than one frame's worth
 * away; anything else ends the walk and leaves the rest 0.
 *
 * The target stores return addresses XOR a per-process frame key; this
 * processor has no key, so the saved words are the plain addresses.
 */
#include "core/err/cmnos_callers.h"

#include <cstddef>

/* Larger than any frame of image code; the firmware's stacks are a few KiB. */
#define CMNOS_CALLERS_MAX_FRAME 0x10000u

static bool cmnos_callers_next_ok(uintptr_t cur, uintptr_t next)
{
    if (next <= cur || (next & 3) != 0)
        return false;
    return next - cur <= CMNOS_CALLERS_MAX_FRAME;
}

__attribute__((no_sanitize("address"))) void cmnos_callers_get(const void *fp, uint32_t *out,
                                                                uint32_t n)
{
    uintptr_t frame = (uintptr_t)fp;
    uint32_t i = 0;
    if (frame != 0 && (frame & 3) == 0) {
        while (i < n) {
            const uintptr_t *words = (const uintptr_t *)frame;
            out[i++] = (uint32_t)words[1];
            uintptr_t next = words[0];
            if (!cmnos_callers_next_ok(frame, next))
                break;
            frame = next;
        }
    }
    for (; i < n; i++)
        out[i] = 0;
}
