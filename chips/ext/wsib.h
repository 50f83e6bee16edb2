/*
 * The attached chip's multi-link bridge (WSIB) as its SSR steps reach it,
 * and the receive DMA's PPDU-recipe control of the CCE: offsets of the
 * attached chip's space.  The bridge's reset control sits one word above
 * the integrated chip's, and so does the recipe control.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_WSIB_CTRL = 0xB3C000u;        /* bit 7: pause */
constexpr uint32_t EXT_WSIB_MASTER_SYNC = 0xB3C004u; /* bit 0: master sync (whole-word writes) */
constexpr uint32_t EXT_WSIB_STATUS = 0xB3D01Cu;      /* read once per wait step */
constexpr uint32_t EXT_WSIB_RESET = 0xB60124u;       /* bit 2: reset pulse */
constexpr uint32_t EXT_WSIB_PAUSE_BIT = 7u;
constexpr uint32_t EXT_WSIB_RESET_BIT = 2u;
/* Bit 7 of the recorded WSIB state: the bridge is not idle. */
constexpr uint8_t EXT_WSIB_STATE_BUSY = 1u << 7;

/* The CCE's PPDU-recipe control: bits 0 and 3 start, 0xF stops. */
constexpr uint32_t EXT_CCE_RECIPE_CTRL = 0x91E020u;
