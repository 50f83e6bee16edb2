/*
 * The MAC's packet-generator path: its transmit ring, its completion ring
 * and the per-MAC counters (chips/int/tcl_pktgen.h).
 *
 * On each write of the firmware's head register the model takes every
 * descriptor from its tail up to that head, puts one MPDU per descriptor on
 * the air (the buffer's bytes, the descriptor's rate, bandwidth and power
 * in the PHY record, so in the capture's radiotap), counts it in the
 * MAC's transmit counters and writes a completion carrying the cookie into
 * the completion ring; then it raises interrupt id 24 (completions wait)
 * and id 26 (the ring has room again).  A completion that finds the ring
 * full waits until the firmware's tail gives room.  While the air holds
 * its frames (hw_air::hold) the completions wait too, and go when the
 * hold ends.  The three set-up words read back as written; the reset
 * register clears the rings' pointers and the counters.
 *
 * Frames the air delivers are counted per MAC on the receive side (FCS
 * good or failed, the RSSI sum of the good ones and, per chain 0 and 1,
 * the sum and count of the chain's readings, user 0 of the per-user
 * arrays, the good RTS and CTS frames) by hw_air, through rx_counted.
 *
 * A descriptor whose buffer lies in no bus range, or whose length is 0 or
 * above the packet size, is completed with status 1 and put on no air.
 *
 * Callers: image threads through hwio, hw_air, tests.  One lock; the air
 * and the interrupt lines are called without it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"
#include "chips/int/tcl_pktgen.h"

namespace hw_pktgen {

constexpr uint32_t COMPL_LINE = 120; /* interrupt id 24 */
constexpr uint32_t ROOM_LINE = 140;  /* interrupt id 26 */
constexpr uint32_t PKT_MAX = 1584;

void install();
void uninstall();
/* Descriptors taken since install (eight words each). */
std::vector<uint32_t> taken();
/* Most descriptors in flight (taken, not yet completed by the firmware's
 * tail) seen. */
uint32_t peak_in_flight();
/* Writes one completion entry as the MAC would (for tests of what the
 * firmware does with a bad one) and raises interrupt 24. */
bool complete_raw(uint32_t w0, uint32_t w1);
/* Completions waiting for room or for the air. */
uint32_t waiting();
/* Sends what waits for the air (hw_air calls it when it lets its frames
 * go). */
void air_released();
/* A frame the air delivered to MAC mac on its channel, with the RSSI of
 * each of its chains (-128: no reading) and the first byte of its frame
 * control (an RTS or a CTS counts as such too). */
void rx_counted(uint32_t mac, bool fcs_ok, const int8_t rssi[4], uint8_t fc0);

}  // namespace hw_pktgen
