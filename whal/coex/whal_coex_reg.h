/*
 * Read-modify-write helpers of the coexistence registers, shared by the
 * coexistence modules (whal_coex_*.cpp).  Each reads the register, changes
 * the named bits and writes it back; none is atomic against another writer
 * of the same register, which the coexistence modules' single-writer rule
 * (whal_coex.h) makes unnecessary.
 */
#pragma once

#include <cstdint>

#include "hw/hwio.h"

inline constexpr uint32_t whal_coex_bit(uint32_t n) { return 1u << n; }
inline void whal_coex_reg_set(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) | bits); }
inline void whal_coex_reg_clr(uint32_t addr, uint32_t bits) { hwio_write(addr, hwio_read(addr) & ~bits); }
/* Bit n of addr becomes on. */
inline void whal_coex_reg_put(uint32_t addr, uint32_t n, bool on)
{
    on ? whal_coex_reg_set(addr, whal_coex_bit(n)) : whal_coex_reg_clr(addr, whal_coex_bit(n));
}
/* Bits [lo, lo + width) of addr become v. */
inline void whal_coex_reg_field(uint32_t addr, uint32_t lo, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : (whal_coex_bit(width) - 1u)) << lo;
    hwio_write_masked(addr, m, v << lo);
}
