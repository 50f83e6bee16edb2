/*
 * Register access of the coexistence code: direct words of the common
 * register window, and sequenced writes, which go into one section of the
 * register command engine and reach the block in order when it closes.
 */
#pragma once

#include <cstdint>

#include "hw/hwio.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/rri_prefetch.h"

inline uint32_t coex_rd(uint32_t off) { return hwio_read(plat_main_window + off); }
inline void coex_wr(uint32_t off, uint32_t v) { hwio_write(plat_main_window + off, v); }
/* Clears the bits of clear, then sets those of set. */
inline void coex_rmw(uint32_t off, uint32_t clear, uint32_t set) { coex_wr(off, (coex_rd(off) & ~clear) | set); }
/* Bits lo..hi of off = v. */
inline void coex_field(uint32_t off, uint32_t lo, uint32_t hi, uint32_t v)
{
    const uint32_t m = (hi - lo == 31 ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1)) << lo;
    coex_rmw(off, m, (v << lo) & m);
}

inline void coex_seq_begin(void) { plat_reg_dump_begin(); }
inline void coex_seq_masked(uint32_t off, uint32_t value, uint32_t mask)
{
    plat_reg_dump_masked_write(off, value, mask);
}
inline void coex_seq_plain(uint32_t off, uint32_t value) { plat_reg_dump_write(off, value); }
inline void coex_seq_end(void)
{
    plat_reg_dump_end();
    plat_reg_dump_unlock();
}
