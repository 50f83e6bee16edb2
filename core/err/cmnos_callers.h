/*
 * Return addresses of the calling chain, for the records that name who
 * called (allocation history, error trace).
 */
#pragma once

#include <cstdint>

/* Walks the saved frame pointers from fp, the frame of the function that
 * asks (its __builtin_frame_address(0)): out[0] is the return address into
 * that function's caller, out[1] the caller's own return address, and so
 * on for n slots.  Slots past the end of a frame chain that can be trusted
 * are 0; the walk never reads outside the chain it checked. */
void cmnos_callers_get(const void *fp, uint32_t *out, uint32_t n);
