/*
 * The reader of a "last N calls" record: a ring of N entries that a
 * recorder fills at ring[count % N] before it raises count.
 */
#pragma once

#include <cstdint>

/* Copies up to max of the last min(count, N) entries of ring to out, oldest
 * first, and returns how many it copied.  A null out copies nothing and
 * returns 0. */
template <typename T, uint32_t N>
uint32_t last_calls_copy(const T (&ring)[N], uint32_t count, T *out, uint32_t max)
{
    static_assert(N > 0, "a record keeps at least one call");
    if (out == nullptr)
        return 0;
    const uint32_t kept = count < N ? count : N;
    const uint32_t n = kept < max ? kept : max;
    const uint32_t first = count - kept;
    for (uint32_t i = 0; i < n; i++)
        out[i] = ring[(first + i) % N];
    return n;
}
