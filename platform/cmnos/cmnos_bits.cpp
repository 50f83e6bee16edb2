/*
 * Bit searches over 32- and 64-bit maps.
 *
 * Leaf helpers of the allocators and schedulers of every WLAN thread: pure
 * functions of their arguments, reentrant, never failing.  The n-th set bit
 * is found run by run rather than bit by bit, because the maps it serves
 * (queue and user bitmaps) are mostly long runs of ones.
 */
#include "platform/cmnos/cmnos_bits.h"

uint32_t cmnos_lowest_set_bit(uint32_t v)
{
    return v == 0 ? 32u : (uint32_t)__builtin_ctz(v);
}

uint32_t cmnos_lowest_set_bit64(uint64_t v)
{
    return v == 0 ? 64u : (uint32_t)__builtin_ctzll(v);
}

uint32_t cmnos_bitmap_nth_set_end(uint32_t lo, uint32_t hi, uint32_t n)
{
    uint64_t map = ((uint64_t)hi << 32) | lo;
    uint32_t pos = 0; /* bits of the map consumed so far */
    while (n != 0 && map != 0) {
        uint32_t skip = cmnos_lowest_set_bit64(map);
        map >>= skip;
        /* Length of the run of ones now at bit 0. */
        uint32_t run = map == ~0ull ? 64u : cmnos_lowest_set_bit64(~map);
        uint32_t take = run < n ? run : n;
        pos += skip + take;
        n -= take;
        if (n == 0)
            return pos;
        map = run >= 64 ? 0 : map >> run;
    }
    return 0;
}
