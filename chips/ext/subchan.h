/*
 * The attached chip's subchannel bitmap registers of the MAC window: the
 * occupied 20 MHz subchannels of a punctured channel, as the MAC's PPDU
 * set-up reads them.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

/* Enables: bits 0-3 the four slots of the slot registers, bits 8 and 9
 * the two halves of the channel bitmap register. */
constexpr uint32_t EXT_MAC_SUBCHAN_ENABLE = 0xCC74u;
constexpr uint32_t EXT_SUBCHAN_EN_LO_BIT = 8u;
constexpr uint32_t EXT_SUBCHAN_EN_HI_BIT = 9u;
/* Two 16-bit bitmap slots each: slots 0 and 1, slots 2 and 3. */
constexpr uint32_t EXT_MAC_SUBCHAN_SLOTS01 = 0xCC78u;
constexpr uint32_t EXT_MAC_SUBCHAN_SLOTS23 = 0xCC7Cu;
/* Two copies of the channel's bitmap, in bits 0-15 and 16-31. */
constexpr uint32_t EXT_MAC_SUBCHAN_BITMAP = 0xCC88u;
