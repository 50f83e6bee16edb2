/*
 * Sounding on the air: the frames of an HE sounding exchange as the air's
 * stations and MAC 0 read and write them.
 *
 * A station the air plays that is an HE beamformee (station::bfee) and
 * learned its association id from the Association Response the image sent
 * it takes part: named by AID11 in an HE NDP Announcement, it measures the
 * NDP that follows and answers with an HE compressed beamforming report
 * (an Action No Ack frame of the HE category) when a BFRP Trigger names it
 * by AID12, or at once when the announcement names it alone (SU).  Its Nc
 * index is the smaller of the announcement's Nc and its own streams less
 * one, its Nr index its beamformee STS capability less one; the bandwidth
 * follows the announced RU end index, the feedback type and grouping the
 * announcement's, and an MU announcement names only an MU beamformee.
 *
 * MAC 0 hands each report it receives to ring 8 of the PHY's PCSS engine
 * (hw_pcss::cbf_deliver): one CV buffer per column, each with a 24-byte
 * header (sw_peer_id of the transmitter's address-search entry, or 0xFFFF
 * when the search does not know it; HE preamble and the column's index;
 * the store mark; the feedback word: Nc, Nr, bandwidth, grouping,
 * codebook, feedback type and the sounding dialog token; the RU start and
 * end; the column's average SNR; the marker 0x000D0CBF at byte 20), then
 * the report's angle bytes, as many as the buffer holds.
 *
 * The parsers here take the air's bytes as they come: a frame too short
 * for its fields is no announcement, trigger or report.  Pure functions;
 * the air (hw_air.cpp) keeps the stations' state under its own lock.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "hostlink/air_radiotap.h"

namespace hw_air_sound {

/* One STA Info field of an HE NDP Announcement. */
struct ndpa_sta {
    uint16_t aid11 = 0;
    uint8_t ru_start = 0, ru_end = 0;
    uint8_t fb_ng = 0; /* feedback type and Ng: 0 SU Ng4, 1 SU Ng16, 2 MU Ng4, 3 MU Ng16 or CQI */
    uint8_t codebook = 0;
    uint8_t nc = 0;
};
struct ndpa {
    uint8_t ra[6] = {}, ta[6] = {};
    uint8_t token = 0; /* the sounding dialog token number (6 bits) */
    std::vector<ndpa_sta> sta;
};
/* An HE NDP Announcement (control subtype 5 with the HE bit of its
 * sounding dialog token); false for any other frame. */
bool ndpa_parse(const std::vector<uint8_t> &b, ndpa *out);
/* The frame of an HE NDP Announcement from ta to ra. */
std::vector<uint8_t> ndpa_frame(const ndpa &n);

/* The PHY of the NDP that follows an announcement: HE, one space-time
 * stream per transmit chain of the sounder (streams), on the bandwidth
 * the first STA Info's RU end index spans. */
hostlink::air_phy ndp_phy(const ndpa &n, uint32_t streams);

/* The AID12s a BFRP Trigger (trigger type 1) names; false for any other
 * frame. */
bool bfrp_parse(const std::vector<uint8_t> &b, std::vector<uint16_t> *aids);
/* A BFRP Trigger from ta to ra naming the AID12s. */
std::vector<uint8_t> bfrp_frame(const uint8_t ra[6], const uint8_t ta[6], const std::vector<uint16_t> &aids);

/* The HE MIMO Control of a report, with its average SNRs and angles. */
struct report {
    uint8_t ra[6] = {}, ta[6] = {}, bssid[6] = {};
    uint8_t nc = 0, nr = 0, bw = 0, grouping = 0, codebook = 0, fb_type = 0;
    uint8_t ru_start = 0, ru_end = 0, token = 0;
    std::vector<int8_t> snr; /* one per column (Nc + 1) */
    std::vector<uint8_t> angles;
};
/* The report a station answers an announcement's STA Info with. */
report answer(const ndpa &n, const ndpa_sta &s, const uint8_t sta_addr[6], uint32_t sta_nss, uint32_t sta_sts);
/* The Action No Ack frame of a report, and back; the parse is false for
 * any other frame or one too short for its SNRs. */
std::vector<uint8_t> report_frame(const report &r, uint16_t seq);
bool report_parse(const std::vector<uint8_t> &b, report *out);

/* The marker at byte 20 of every CV buffer MAC 0 writes. */
constexpr uint32_t CV_MARKER = 0x000D0CBFu;
constexpr uint32_t CV_HDR_BYTES = 24u;
/* The CV buffer of column col of a report from the peer of sw_peer_id. */
std::vector<uint8_t> cv_buffer(const report &r, uint16_t sw_peer_id, uint32_t col, uint32_t buf_bytes);

}  // namespace hw_air_sound
