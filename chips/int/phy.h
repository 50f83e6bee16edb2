/*
 * The integrated chip: the PHY windows.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* PHY0: PHY 0 (the PHY_HW memory region, its M3 and PCSS). */
constexpr uint32_t PHY0_BASE = WLSX_BASE_ADDR + 0x0300000u;
constexpr uint32_t PHY0_PCSS_CRASH_REG = PHY0_BASE + 0x48020u;
/* PHY0_TD1: PHY 0's second time-domain block. */
constexpr uint32_t PHY0_TD1_BASE = PHY0_BASE + 0x20000u;
/* PHY0_RF: PHY 0's RF register file. */
constexpr uint32_t PHY0_RF_BASE = PHY0_BASE + 0x80000u;
/* PHY0_PCSS: PHY 0's PCSS control block (the crash register above). */
constexpr uint32_t PHY0_PCSS_BASE = PHY0_BASE + 0x48000u;

/* PHY1: PHY 1. */
constexpr uint32_t PHY1_BASE = WLSX_BASE_ADDR + 0x0600000u;

/* The PHY of each MAC: PHY 0's window first, PHY 1's one step above. */
constexpr uint32_t PHY_STEP = 0x300000u;
constexpr uint32_t PHY_BASE(uint32_t mac) { return PHY0_BASE + mac * PHY_STEP; }
constexpr uint32_t PHY_AID(uint32_t mac) { return PHY_BASE(mac) + 0x144u; }

/* The baseband's readings of a PHY, one signed dBm word per selector:
 * selector 0 the strongest narrow-band (CW) interferer on the channel,
 * selector 1 the noise floor. */
constexpr uint32_t PHY_BB_READING_OFF = 0x49000u;
constexpr uint32_t PHY_BB_READINGS = 2u;
constexpr uint32_t PHY_BB_READING(uint32_t mac, uint32_t sel) { return PHY_BASE(mac) + PHY_BB_READING_OFF + 4u * sel; }

/* The radar detector's report of a PHY: the records of the radars it
 * detected, oldest first.  COUNT reads the records waiting; the REC words
 * read the oldest (0 with none): word 0 the pdev index, word 1 the event
 * flags, word 2 the detector id (bits 0-7), segment id (bits 8-15),
 * sub-channel index (bits 16-23) and chirp (bits 24-31), word 3 the signed
 * frequency offset; a write to POP drops the oldest.  A new record raises
 * the detector's interrupt line. */
constexpr uint32_t PHY_RADAR_OFF = 0x4A000u;
constexpr uint32_t PHY_RADAR_COUNT_OFF = 0x00u;
constexpr uint32_t PHY_RADAR_REC_OFF = 0x04u;
constexpr uint32_t PHY_RADAR_REC_WORDS = 4u;
constexpr uint32_t PHY_RADAR_POP_OFF = 0x14u;
constexpr uint32_t PHY_RADAR_SIZE = 0x18u;
constexpr uint32_t PHY_RADAR_DET_SHIFT = 0, PHY_RADAR_SEG_SHIFT = 8, PHY_RADAR_SUBCHAN_SHIFT = 16,
                   PHY_RADAR_CHIRP_SHIFT = 24;
constexpr uint32_t PHY_RADAR_REG(uint32_t regs, uint32_t off) { return regs + PHY_RADAR_OFF + off; }
