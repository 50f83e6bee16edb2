/*
 * The register base of the attached radio under the names its modules use:
 * one storage (target_reg_base, platform/platform_reg_base.h), set once by
 * the platform thread's first step from the MHI device's resources.
 *
 * wlsx_reg(ofs) is the address of the register at offset ofs of the
 * attached chip's space; an access through a base that is not yet set
 * stops the image through the assertion path instead of reaching an
 * address nobody mapped.
 */
#pragma once

#include <cstdint>

#include "platform/platform_reg_base.h"

inline uint32_t &wlsx_base = target_reg_base.wlsx_base;
inline uint32_t &wlsx_base_coex = target_reg_base.wlsx_base_coex;
inline uint64_t &wlsx_base_pa = target_reg_base.wlsx_base_pa;
inline uint32_t &wlsx_base_hi = target_reg_base.wlsx_base_hi;
/* The second names of the same words. */
inline uint32_t &wlan_reg_base = target_reg_base.wlsx_base;
inline uint32_t &wlan_reg_base_coex = target_reg_base.wlsx_base_coex;
inline uint64_t &wlan_reg_base_pa = target_reg_base.wlsx_base_pa;

/* The address of offset ofs; asserts the base is set. */
uint32_t wlsx_reg(uint32_t ofs);
