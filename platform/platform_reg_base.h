/*
 * target_reg_base: where the image reaches its radio's register space.
 *
 * The integrated family's code addresses every register as the integrated
 * chip lays it out (chips/int/); these words say where that layout lies for
 * the running image.  The integrated image keeps the fixed window, so the
 * words hold the integrated chip's bases from the start.  The attached-radio
 * image, which runs the same program on a chip behind PCIe, writes them
 * once from the MHI device's resources as the first step of its platform
 * thread (wlsx_base and wlsx_base_coex the window's virtual address,
 * wlsx_base_pa its bus address, the others derived from wlsx_base) and then
 * calls platform_target_reg_base_apply, before any register access.
 *
 * Written on the platform thread at start only; read-only afterwards.
 */
#pragma once

#include <cstdint>

struct target_reg_base_t {
    uint32_t wlsx_base;      /* the WLSX window: every block of chips/int/ */
    uint32_t wlsx_base_coex; /* the coexistence blocks' window */
    uint64_t wlsx_base_pa;   /* the window's bus address */
    uint32_t wlsx_base_hi;   /* wlsx_base + 0x1E00000 */
    uint32_t tram_base;      /* wlsx_base + 0x117E00 */
    uint32_t phy_hw_base;    /* wlsx_base + 0x300000: the PHY's registers */
};

extern target_reg_base_t target_reg_base;

/* Hands wlsx_base to the register accessors: every access to the WLSX
 * window reaches the window at that base from now on. */
void platform_target_reg_base_apply(void);
