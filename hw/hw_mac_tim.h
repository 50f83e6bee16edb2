/*
 * The MAC's traffic-indication match in the hardware model (MAC 0).
 *
 * A beacon the air delivered to the MAC (heard) belongs to the BSS slot (0
 * or 1) whose BSSID register pair holds its BSSID (address 3): slot 0 at
 * 0x9218/0x921C with its association id in bits 16-28 of the second word,
 * slot 1 at 0xC000/0xC004 with it in bits 17-29.  When the beacon's TIM
 * element holds the bit of that association id (bitmap offset from the
 * bitmap control's bits 1-7, in pairs of octets), the MAC raises the
 * slot's TIM status in summary block 5 of its interrupt family
 * (hw_mac_intr.h): bit 8 for slot 0, bit 9 for slot 1, each only while
 * block 5's enable register lets it through.  Association id 0 (none), a
 * beacon without a TIM and a TIM element too short for its own header
 * raise nothing.
 *
 * Plain registers only (no range is claimed); callers: the air model's
 * receive, tests from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_mac_tim {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t INTR_BLOCK = 5;
constexpr uint32_t TIM_BIT[2] = {1u << 8, 1u << 9};

/* A frame the air delivered to MAC mac (only MAC 0 has the match). */
void heard(uint32_t mac, const uint8_t *frame, uint32_t len);
/* TIM statuses raised per slot since the start of the process, for tests. */
uint32_t raised(uint32_t slot);

}  // namespace hw_mac_tim
