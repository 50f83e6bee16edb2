/*
 * The MAC's beacon RSSI threshold block in the hardware model (MAC 0's
 * window at 0xE5A80000).
 *
 * Registers:
 *  - 0xC078, BSS slot 0: bits 0-7 the low threshold, bits 16-23 the high
 *    threshold, each a byte of dB above the -96 dBm floor (0x80: off),
 *    bits 8-15 a value field the block only stores, bits 24-28 the
 *    averaging weight (one for both slots), bit 29 a strobe that restarts
 *    slot 0's average;
 *  - 0xC07C, BSS slot 1: the same thresholds and strobe (its weight bits
 *    are only stored);
 *  - 0xC080, the averages: bits 0-11 slot 0, bits 16-27 slot 1, each in
 *    1/16 dB above the floor; 2048 means no average yet.  A field that
 *    holds 0 (a fresh block, or after the MAC reset cleared the window)
 *    reads as 2048 and averages as none.
 *
 * A beacon the air delivered to the MAC (heard) belongs to the BSS slot (0
 * or 1) whose BSSID register pair holds its BSSID (address 3): slot 0 at
 * 0x9218/0x921C, slot 1 at 0xC000/0xC004, the address's bytes 4 and 5 in
 * the low half of the second word.  Its RSSI is the strongest chain that
 * has a reading.  The slot's average takes it: the first beacon after a
 * restart sets the average to it; after that the average moves towards
 * the beacon by weight/128 of the difference (weight 0: the beacon
 * replaces the average).
 *
 * After each beacon the block compares the slot's average, rounded to
 * whole dB, with its thresholds: at or below the low threshold it raises
 * the slot's low-crossing status, at or above the high threshold its
 * high-crossing status, each in summary block 5 of the MAC's interrupt
 * family (hw_mac_intr.h): slot 0 low bit 4, high bit 2; slot 1 low bit 5,
 * high bit 3.  A status is raised only while block 5's enable register
 * lets that bit through, and once per programming: any write of the
 * slot's threshold register arms both comparisons again.  A threshold of
 * 0x80 never fires.
 *
 * install() claims 0xC078-0xC083 (idempotent); every other register it
 * reads stays plain storage.  Callers: image threads through hwio, the
 * air model's receive (heard), tests from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_mac_bcn_rssi {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t SLOT0_OFS = MAC_BCN_RSSI_SLOT0_OFF;
constexpr uint32_t SLOT1_OFS = MAC_BCN_RSSI_SLOT1_OFF;
constexpr uint32_t AVG_OFS = MAC_BCN_RSSI_AVG_OFF;
constexpr uint32_t BSSID0_OFS = MAC_BSSID0_LO_OFF;
constexpr uint32_t BSSID1_OFS = MAC_BSSID1_LO_OFF;
/* Summary block of the crossing statuses and their bits. */
constexpr uint32_t INTR_BLOCK = 5;
constexpr uint32_t LOW_BIT[2] = {1u << 4, 1u << 5};
constexpr uint32_t HIGH_BIT[2] = {1u << 2, 1u << 3};
constexpr uint32_t THRESH_OFF = 0x80u;
constexpr uint32_t AVG_NONE = 2048u;

bool install();
void uninstall();

/* A frame the air delivered to MAC mac (only MAC 0 has the block): a
 * beacon of a slot's BSSID moves that slot's average and may raise a
 * crossing status.  rssi: the four chains as signed dBm, -128 none. */
void heard(uint32_t mac, const uint8_t *frame, uint32_t len, const int8_t rssi[4]);

/* Slot 0 or 1's average in whole dBm (-128 when it has none). */
int32_t average_dbm(uint32_t slot);
/* Crossing statuses raised since the reset (low, high) per slot, for tests. */
uint32_t raised(uint32_t slot, bool high);

}  // namespace hw_mac_bcn_rssi
