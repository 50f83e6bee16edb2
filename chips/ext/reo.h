/*
 * The attached chip's REO control registers: offsets of the attached
 * chip's space.  The REO status the flush waits on sits 8 bytes above
 * the integrated chip's.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_REO_CMD_WORD = 0xA3808Cu;
constexpr uint32_t EXT_REO_CMD_WORD_GO = 0x40u; /* the second write adds it */
constexpr uint32_t EXT_REO_STATUS = 0xA3A0ACu;  /* bit 2: busy */
