/*
 * The MAC's power-management block in the hardware model: a capability
 * word that says the block is there, a status word carrying the block's
 * two state bytes (bits 31-24 and 15-8) and eight activity words (one bit
 * per activity slot), at the offsets chips/int/mac.h names in each MAC's
 * register window.
 *
 * The real block fills the state bytes and the activity words from the
 * MAC's own counters; here a test or a scenario sets them, and the
 * firmware reads what was set.  The block's interrupt sources (0x100
 * while idle, 0x4000000 while active) are bits 3 and 4 of the per-MAC
 * RXPCU1 status and enable pair (hw_mac_intr.h), which the firmware
 * switches through the MAC's interrupt enables; the register write log
 * shows each switch.  Callers: the image's start (install) and tests,
 * from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

namespace hw_mac_pm {

constexpr uint32_t MACS = 2;

/* The per-MAC interrupt block (RXPCU1) and its status bits of the two
 * interrupt sources. */
constexpr uint32_t INTR_BLOCK = 6;
constexpr uint32_t INTR_IDLE_BIT = 1u << 3;
constexpr uint32_t INTR_ACTIVE_BIT = 1u << 4;

constexpr uint32_t reg(uint32_t mac, uint32_t off) { return PMAC0_BASE + mac * MAC_WINDOW_STEP + off; }

/* Marks the block present on every MAC, with both state bytes and every
 * activity word 0. */
void install();
/* Marks it absent (a MAC without the block). */
void uninstall();
/* Whether MAC mac has the block (false for a MAC outside the model). */
bool present(uint32_t mac);
/* The two state bytes as the status word carries them. */
void set_state(uint32_t mac, uint8_t first, uint8_t second);
/* Activity word idx (0-7); others ignored. */
void set_activity(uint32_t mac, uint32_t idx, uint32_t word);
/* Raises the block's interrupt sources of bits (INTR_IDLE_BIT: activity
 * began while idle; INTR_ACTIVE_BIT: a sampling period ended while
 * active), as the real block does on its own; only what the enable
 * register lets through reaches the MAC's line.  Other bits ignored. */
void raise(uint32_t mac, uint32_t bits);

}  // namespace hw_mac_pm
