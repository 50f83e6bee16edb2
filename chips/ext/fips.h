/*
 * The attached chip's FIPS engine: the integrated chip's block at the same
 * offsets (chips/int/fips.h, reached through the run-time base), and one
 * more register whose bit 0 the enable clears.
 */
#pragma once

#include <cstdint>

/* Offset from the WLSX base; bit 0 cleared as the enable's last step. */
constexpr uint32_t EXT_FIPS_ENABLE_HOLD = 0x94B0C8u;
constexpr uint32_t EXT_FIPS_ENABLE_HOLD_BIT = 1u << 0;
