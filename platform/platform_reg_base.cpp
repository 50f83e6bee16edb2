/*
 * target_reg_base and its hand-over to the register accessors
 * (platform_reg_base.h).  The accessors take one base word, read on every
 * access; the rest of the words serve the code that computes addresses
 * outside the chip headers' layout.
 */
#include "platform/platform_reg_base.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"

/* The integrated chip's bases: its fixed window, at bus address
 * 0x10_0000_0000 (the memory-region table's WLSX row). */
target_reg_base_t target_reg_base = {
    WLSX_BASE_ADDR,
    WLSX_BASE_ADDR,
    0x1000000000ULL,
    WLSX_BASE_ADDR + 0x1E00000u,
    WLSX_BASE_ADDR + 0x117E00u,
    PHY0_BASE,
};

void platform_target_reg_base_apply(void) { hwio_set_window(target_reg_base.wlsx_base); }
