/*
 * What a received 802.11 data frame carries, in words, for wlanhost's
 * lines of the frames the host receives: "ARP reply 192.168.1.20 is-at
 * 02:0a:f5:10:20:40 to 192.168.1.1", "ARP request who-has 192.168.1.20
 * tell 192.168.1.1", "IPv4 192.168.1.1 -> 192.168.1.20 protocol 17",
 * "EAPOL", "ethertype 0x86dd", "protected", "no data", "no LLC header".
 *
 * The frame is outside input: every field is read only where the frame
 * holds it; a frame too short for what its header announces says so
 * ("cut short").  Pure function.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

/* "" for a frame that is not a data frame. */
std::string rx_data_describe(const uint8_t *frame, size_t n);

}  // namespace host
