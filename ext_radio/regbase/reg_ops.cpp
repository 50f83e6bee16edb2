/*
 * The register operations of the attached build (reg_ops.h) and the base's
 * address helper (wlsx_base.h).
 */
#include "ext_radio/regbase/reg_ops.h"

#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"

uint32_t wlsx_reg(uint32_t ofs)
{
    A_ASSERT(target_reg_base_is_set());
    return wlsx_base + ofs;
}

namespace {

uint32_t field_mask(uint32_t shift, uint32_t width)
{
    const uint32_t m = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    return m << shift;
}

void rmw(uint32_t addr, uint32_t mask, uint32_t bits)
{
    const uint32_t old = hwio_read(addr);
    hwio_write(addr, (old & ~mask) | (bits & mask));
}

}  // namespace

void reg_rmw_field(uint32_t ofs, uint32_t shift, uint32_t width, uint32_t value)
{
    rmw(wlsx_reg(ofs), field_mask(shift, width), value << shift);
}

void reg_pulse_bit(uint32_t ofs, uint32_t bit, bool rising)
{
    const uint32_t addr = wlsx_reg(ofs);
    const uint32_t m = 1u << bit;
    rmw(addr, m, rising ? 0 : m);
    rmw(addr, m, rising ? m : 0);
}

int reg_rmw_field_sel(const uint32_t *ofs_list, uint32_t n, uint32_t sel, uint32_t shift, uint32_t width,
                      uint32_t value)
{
    if (ofs_list == nullptr || sel >= n)
        return 0;
    reg_rmw_field(ofs_list[sel], shift, width, value);
    return 1;
}

int reg_rmw_field_idx(uint32_t first, uint32_t limit, uint32_t index, uint32_t shift, uint32_t width, uint32_t value)
{
    if (index > limit)
        return 0;
    reg_rmw_field(first + 4u * index, shift, width, value);
    return 1;
}

int reg_write_masked(uint32_t flags, uint32_t test_mask, uint32_t ofs, uint32_t keep_mask, uint32_t value)
{
    if ((flags & test_mask) == 0)
        return 0;
    const uint32_t addr = wlsx_reg(ofs);
    hwio_write(addr, (hwio_read(addr) & keep_mask) | value);
    return 1;
}

uint32_t reg_read_field(uint32_t ofs, uint32_t shift, uint32_t width)
{
    return (hwio_read(wlsx_reg(ofs)) & field_mask(shift, width)) >> shift;
}
