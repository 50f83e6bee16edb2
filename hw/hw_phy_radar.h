/*
 * The radar detector of the PHYs in the hardware model: a radar the air
 * carries on a MAC's channel becomes a record in that PHY's radar report
 * (chips/int/phy.h) and a pulse of RADAR_LINE, the image's interrupt id 39,
 * which "WLAN RT0" takes as its signal bit 16.  Here a real detector
 * analyses pulses of the PHY-error rings; the model reports the radar it
 * is told, with the segment, offset and chirp given.  Callers: the air's
 * control messages and tests from any thread; the firmware reads and pops
 * the records through hwio.
 */
#pragma once

#include <cstdint>

namespace hw_phy_radar {

constexpr uint32_t RADAR_LINE = 82u; /* the image's interrupt id 39 */
constexpr uint32_t MAX_RECORDS = 8u; /* a record beyond them is dropped */

/* Claims the radar report of both PHYs (idempotent), with no record. */
bool install();
void uninstall();
/* A radar on channel mhz: the PHY of the MAC tuned to mhz reports it with
 * the offset, chirp and segment given, and the line pulses.  False when no
 * MAC is on mhz or its report is full (the radar is not reported). */
bool radar(uint32_t mhz, int32_t offset, uint8_t chirp, uint8_t segment);
/* Records waiting in mac's report. */
uint32_t waiting(uint32_t mac);

}  // namespace hw_phy_radar
