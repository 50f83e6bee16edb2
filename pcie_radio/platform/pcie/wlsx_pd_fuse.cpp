/*
 * The fused 10-bit value of the radio chip (see wlsx_pd_fuse.h).
 *
 * The value is bits 25-34 of the fuse pair at FUSE_VALUE_LO (low word
 * first).  Either protect bit refuses both operations.  Programming puts
 * the block into its programming state (timer, mode word, supply), writes
 * the two fields keeping the words' other bits, and leaves the state
 * again; the word at FUSE_PROG_SAVED is cleared for the programming and
 * given back the timer's earlier value after it.  Callers serialise.
 */
#include "pcie_radio/platform/pcie/wlsx_pd_fuse.h"

#include "chips/pcie/tsens.h"
#include "core/prd/wlsx_pd_user.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/pcie/pcie_osal.h"

namespace {

uint32_t chip(uint32_t off) { return pcie_axi_base + off; }

bool is_protected()
{
    return ((hwio_read(chip(FUSE_PROTECT0)) | hwio_read(chip(FUSE_PROTECT1))) & FUSE_PROTECT_BIT) != 0;
}

int forward(uint32_t method, uint32_t arg)
{
    uint32_t args[2] = {arg, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&wlsx_pd_handle))};
    return kora_kvi_handle_invoke(wlsx_pd_handle, method, args, 2);
}

void mode_word(uint32_t a, uint32_t b)
{
    hwio_write_masked(chip(FUSE_PROG_MODE),
                      FUSE_PROG_MODE_A_MASK | FUSE_PROG_MODE_B_MASK | FUSE_PROG_MODE_C,
                      a << FUSE_PROG_MODE_A_SHIFT | b << FUSE_PROG_MODE_B_SHIFT | FUSE_PROG_MODE_C);
}

void leave_programming()
{
    hwio_write_masked(chip(FUSE_PROG_SUPPLY), FUSE_PROG_SUPPLY_EN, 0);
    hwio_write(chip(FUSE_PROG_TIMER), 0);
    mode_word(0, 0);
}

}  // namespace

int wlsx_pd_fuse_value_get(uint32_t *value)
{
    if (kora_process_get_id() == 2)
        return forward(WLSX_PD_KVI_FUSE_GET, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
    if (value == nullptr)
        return WLSX_PD_FUSE_BAD_ARG;
    if (is_protected())
        return WLSX_PD_FUSE_PROTECTED;
    uint64_t pair = static_cast<uint64_t>(hwio_read(chip(FUSE_VALUE_HI))) << 32 | hwio_read(chip(FUSE_VALUE_LO));
    *value = static_cast<uint32_t>(pair >> FUSE_VALUE_LO_SHIFT) & FUSE_VALUE_BITS;
    return 0;
}

int wlsx_pd_fuse_value_set(uint32_t value)
{
    if (kora_process_get_id() == 2)
        return forward(WLSX_PD_KVI_FUSE_SET, value);
    if (is_protected())
        return WLSX_PD_FUSE_PROTECTED;
    leave_programming();
    uint32_t saved = hwio_read(chip(FUSE_PROG_TIMER));
    hwio_write(chip(FUSE_PROG_SAVED), 0);
    hwio_write(chip(FUSE_PROG_TIMER), FUSE_PROG_TIMER_ON);
    mode_word(FUSE_PROG_MODE_A_ON, FUSE_PROG_MODE_B_ON);
    hwio_write_masked(chip(FUSE_PROG_SUPPLY), FUSE_PROG_SUPPLY_EN, FUSE_PROG_SUPPLY_EN);
    value &= FUSE_VALUE_BITS;
    hwio_write_masked(chip(FUSE_VALUE_LO), FUSE_VALUE_LO_MASK, value << FUSE_VALUE_LO_SHIFT);
    hwio_write_masked(chip(FUSE_VALUE_HI), FUSE_VALUE_HI_MASK, value >> (32u - FUSE_VALUE_LO_SHIFT));
    leave_programming();
    hwio_write(chip(FUSE_PROG_SAVED), saved);
    return 0;
}
