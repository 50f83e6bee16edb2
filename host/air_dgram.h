/*
 * The live link's datagrams: what an outside program and wlanhost's air
 * socket (--air-socket) exchange, one 802.11 frame per datagram behind a
 * radiotap header (docs/air-socket.md).
 *
 * To the program, every frame the air carries:
 *   - a frame a MAC of the image sent: the header the capture (--pcap)
 *     gives it (TSFT, Flags, Rate or the PHY of a scheduler frame,
 *     Channel), then the frame without its FCS;
 *   - a frame the air sent to the radio (from the program, from a station
 *     or access point the air plays): Flags, Channel and dBm Antenna
 *     Signal (the strongest chain), no TSFT, then the frame.
 * From the program, a frame to put on the air: a radiotap header (version
 * 0, any fields; the Channel field gives the MHz, the antenna signals the
 * chains' RSSI, the Rate, MCS, VHT and HE fields the PHY), then the frame,
 * with its FCS when the Flags field says so.
 *
 * The program's datagrams are outside input: one that is too short, too
 * long, has a radiotap header that does not read, a frame the air cannot
 * carry or a frame the Flags field marks as failing its FCS is refused
 * with the reason's code; nothing here reads past the datagram.  Pure
 * functions, no state: the socket's owner sends and counts.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/air_client.h"
#include "hostlink/air_radiotap.h"

namespace host {

/* The shortest and longest frame the air carries (an ACK; the MAC's
 * largest MPDU), and the longest datagram read whole. */
constexpr size_t AIR_DGRAM_FRAME_MIN = 10;
constexpr size_t AIR_DGRAM_FRAME_MAX = 7991;
constexpr size_t AIR_DGRAM_MAX = 65536;

enum class air_dgram_refusal : uint8_t {
    none,
    short_datagram,   /* shorter than a radiotap header's 8 bytes */
    long_datagram,    /* longer than AIR_DGRAM_MAX */
    radiotap_version, /* not version 0 */
    radiotap_length,  /* its length is under 8 or past the datagram */
    frame_short,      /* under AIR_DGRAM_FRAME_MIN bytes behind the header (FCS dropped) */
    frame_long,       /* over AIR_DGRAM_FRAME_MAX */
    bad_fcs,          /* the Flags field says the FCS failed */
};
constexpr size_t AIR_DGRAM_REFUSALS = 8;
/* "radiotap header not version 0", ... ("" for none). */
const char *air_dgram_refusal_text(air_dgram_refusal r);

/* A frame from the program, read. */
struct air_dgram_in {
    std::vector<uint8_t> frame; /* without FCS */
    uint32_t mhz = 0;           /* the Channel field's; 0 without one */
    bool has_signal = false;    /* the header gave antenna signals */
    int8_t rssi[4] = {-128, -128, -128, -128};
    bool has_phy = false; /* the header has a Rate, MCS, VHT or HE field */
    hostlink::air_rx_phy phy;
    size_t radiotap_len = 0;
};
air_dgram_refusal air_dgram_parse(const uint8_t *p, size_t n, air_dgram_in *out);

/* The transmitter (address 2) of a frame whose type carries one and whose
 * address is an individual one; false for the others (ACK, CTS, a short
 * frame, a group address). */
bool air_frame_ta(const std::vector<uint8_t> &frame, uint8_t out[6]);

/* The CH_AIR payload that puts f on the air on mhz: AIR_SEND_PHY when
 * the header gave a PHY, AIR_SEND otherwise; chains without a signal of
 * their own take the placed default (-40, -42). */
std::vector<uint8_t> air_dgram_send(const air_dgram_in &f, uint32_t mhz);

/* The datagrams to the program: a frame a MAC of the image sent (its
 * AIR_TX report), and a frame the air sent to the radio. */
std::vector<uint8_t> air_dgram_tx(const air_tx_report &r);
std::vector<uint8_t> air_dgram_rx(uint32_t mhz, const int8_t rssi[4], const uint8_t *frame, size_t n);

}  // namespace host
