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
#include <vector>

namespace hw_phy_radar {

constexpr uint32_t RADAR_LINE = 82u; /* the image's interrupt id 39 */
constexpr uint32_t MAX_RECORDS = 8u; /* a record beyond them is dropped */
constexpr uint32_t PHYERR_RING = 2u; /* the PCSS ring of the PHY-error buffers */
constexpr uint32_t PHYERR_BUF_BYTES = 2096u;

/* Claims the radar report of both PHYs (idempotent), with no record. */
bool install();
void uninstall();
/* A radar on channel mhz: the PHY of the MAC tuned to mhz reports it with
 * the offset, chirp and segment given, and the line pulses.  False when no
 * MAC is on mhz or its report is full (the radar is not reported). */
bool radar(uint32_t mhz, int32_t offset, uint8_t chirp, uint8_t segment);
/* Records waiting in mac's report. */
uint32_t waiting(uint32_t mac);

/* A pulse train on the air: count pulses of dur µs, pri µs apart, at the
 * RSSI, peak sub-carrier index and chirp flag given. */
struct pulse_train {
    uint32_t dur = 1;
    uint32_t pri = 1428;
    uint32_t count = 18;
    uint8_t rssi = 40;
    int16_t sidx = 0;
    bool chirp = false;
};
/* The PHY-error buffer the PCSS writes for one pulse of the train at
 * timestamp ts (µs of the PHY's pulse clock): the 24-byte radar summary
 * (tag 250, no further FFT reports) and the first 20-byte FFT report,
 * little-endian words, in a buffer of bytes bytes. */
std::vector<uint8_t> phyerr_buffer(uint32_t ts, const pulse_train &t, uint32_t bytes = PHYERR_BUF_BYTES);
/* Plays the train on channel mhz: the PHY of the MAC tuned to it writes
 * one PHY-error buffer per pulse into the buffers of PCSS ring 2
 * (hw_pcss_ipc; PHY 0 only), timestamps from the air's TSF on, and the ring
 * line pulses once.  Pulses beyond the lent buffers are not written.
 * Returns the pulses written (0: no MAC on mhz or no buffer lent). */
uint32_t pulses(uint32_t mhz, const pulse_train &t);

}  // namespace hw_phy_radar
