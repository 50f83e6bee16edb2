/*
 * The host peer's reading of the multi-link peer statistics (type 41): a
 * station's details (TLV 159), its extra words (TLV 160) and each of its
 * links (TLV 161), printed as readable lines ("ml peer 1: mld ... links 2
 * ...", "ml peer ext: ...", "ml link: sw_peer_id 3 vdev 0 ...").
 *
 * Callers: tests and wlanhost.  Nothing here trusts the image: a TLV of
 * another length than its layout is not decoded.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/htt_host.h"

namespace host {

constexpr uint8_t HTT_HOST_STATS_ML_PEERS = 41;
constexpr uint16_t HTT_HOST_TAG_ML_PEER = 159;
constexpr uint16_t HTT_HOST_TAG_ML_PEER_EXT = 160;
constexpr uint16_t HTT_HOST_TAG_ML_LINK = 161;

struct htt_ml_peer_details {
    uint8_t mld[6] = {};
    uint32_t num_links = 0, ml_peer_id = 0, primary_idx = 0, primary_chip = 0, configured = 0;
    uint32_t local_links = 0;
    bool id_bit22 = false, id_bit23 = false, emlsr_on_link = false, in_use = false, emlsr = false;
    uint32_t chips = 0, flags = 0;
};
struct htt_ml_peer_ext {
    uint32_t assoc_rcvd = 0, prio = 0, mld_ast = 0;
};
struct htt_ml_link_info {
    uint32_t link_word = 0; /* bits 0-22 of the image's link word */
    bool valid = false, active = false, primary = false, assoc = false, master = false, anchor = false;
    uint32_t chip = 0, hw_link = 0, link_idx = 0;
    uint32_t sw_peer_id = 0, vdev_id = 0, state = 0;
};
/* False for another tag or length. */
bool htt_ml_peer_decode(const htt_stats_tlv &t, htt_ml_peer_details &out);
bool htt_ml_peer_ext_decode(const htt_stats_tlv &t, htt_ml_peer_ext &out);
bool htt_ml_link_decode(const htt_stats_tlv &t, htt_ml_link_info &out);

/* The readable line of a multi-link peer TLV; none for any other TLV. */
std::vector<std::string> htt_ml_peer_lines(const htt_stats_tlv &t);

}  // namespace host
