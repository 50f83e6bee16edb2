/*
 * The multi-link peer statistics as the host reads them (see
 * htt_host_ml_peer.h).
 */
#include "host/htt_host_ml_peer.h"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

/* Payload word n (from 0). */
uint32_t word(const htt_stats_tlv &t, uint32_t n)
{
    // A word past the end of the value reads as 0. The decoders below ask only for words inside
    // the length they have already checked, so for them this is a second guard.
    uint32_t v = 0;
    // The whole word must fit: a value of 20 bytes gives words 0 to 4, and word 5 would need 24.
    if (4u * (n + 1) <= t.value.size())
        memcpy(&v, t.value.data() + 4 * n, 4);
    return v;
}

// The length must match exactly, so a longer TLV is refused as well as a shorter one.
bool is(const htt_stats_tlv &t, uint16_t tag, uint32_t len) { return t.tag == tag && t.value.size() == len; }

// The shift binds tighter than the mask; n must stay below 32.
bool bit(uint32_t w, uint32_t n) { return (w >> n & 1u) != 0; }

}  // namespace

bool htt_ml_peer_decode(const htt_stats_tlv &t, htt_ml_peer_details &out)
{
    // On false, out keeps what the caller had in it.
    if (!is(t, HTT_HOST_TAG_ML_PEER, 20))
        return false;
    out = htt_ml_peer_details{};
    memcpy(out.mld, t.value.data(), 6);
    // The address takes bytes 0 to 5; bytes 6 and 7 are skipped, and word 2 starts at byte 8.
    const uint32_t w = word(t, 2);
    // With w = 0x4006 this gives 2 links, and the next two lines give ml_peer_id 1 and primary_idx
    // 1.
    out.num_links = w & 3u;
    out.ml_peer_id = w >> 2 & 0xFFFu;
    out.primary_idx = w >> 14 & 7u;
    out.primary_chip = w >> 17 & 3u;
    out.configured = w >> 19 & 7u;
    out.id_bit22 = bit(w, 22);
    out.emlsr_on_link = bit(w, 23);
    out.id_bit23 = bit(w, 24);
    out.local_links = w >> 25 & 3u;
    out.in_use = bit(w, 27);
    out.emlsr = bit(w, 28);
    out.chips = word(t, 3);
    out.flags = word(t, 4);
    return true;
}

bool htt_ml_peer_ext_decode(const htt_stats_tlv &t, htt_ml_peer_ext &out)
{
    if (!is(t, HTT_HOST_TAG_ML_PEER_EXT, 4))
        return false;
    // Three fields lie side by side and bits 28 to 31 are dropped: 0x123045 gives assoc_rcvd 5,
    // prio 1 and mld_ast 0x123.
    const uint32_t w = word(t, 0);
    out.assoc_rcvd = w & 0x3Fu;
    out.prio = w >> 6 & 0x3Fu;
    out.mld_ast = w >> 12 & 0xFFFFu;
    return true;
}

bool htt_ml_link_decode(const htt_stats_tlv &t, htt_ml_link_info &out)
{
    if (!is(t, HTT_HOST_TAG_ML_LINK, 12))
        return false;
    const uint32_t w = word(t, 0);
    out = htt_ml_link_info{};
    // The word is kept whole because bits 7 to 14 have no field of their own below.
    out.link_word = w;
    out.valid = bit(w, 0);
    out.active = bit(w, 1);
    out.primary = bit(w, 2);
    out.assoc = bit(w, 3);
    out.chip = w >> 4 & 7u;
    out.hw_link = w >> 15 & 7u;
    out.link_idx = w >> 18 & 3u;
    out.master = bit(w, 20);
    out.anchor = bit(w, 21);
    // Word 1 is shared: 0x00050003 gives sw_peer_id 3 and vdev_id 5, and its top byte is dropped.
    out.sw_peer_id = word(t, 1) & 0xFFFFu;
    out.vdev_id = word(t, 1) >> 16 & 0xFFu;
    out.state = word(t, 2);
    return true;
}

std::vector<std::string> htt_ml_peer_lines(const htt_stats_tlv &t)
{
    char b[256];
    htt_ml_peer_details d;
    htt_ml_peer_ext e;
    htt_ml_link_info l;
    // The three tags differ, so at most one decoder succeeds, and each branch prints only the
    // struct its own decoder filled.
    if (htt_ml_peer_decode(t, d)) {
        snprintf(b,
                 sizeof b,
                 "ml peer %u: mld %02x:%02x:%02x:%02x:%02x:%02x links %u primary %u chip %u configured %u local %u "
                 "in_use %d emlsr_link %d emlsr %d chips 0x%x flags 0x%x",
                 d.ml_peer_id,
                 d.mld[0],
                 d.mld[1],
                 d.mld[2],
                 d.mld[3],
                 d.mld[4],
                 d.mld[5],
                 d.num_links,
                 d.primary_idx,
                 d.primary_chip,
                 d.configured,
                 d.local_links,
                 d.in_use,
                 d.emlsr_on_link,
                 d.emlsr,
                 d.chips,
                 d.flags);
    } else if (htt_ml_peer_ext_decode(t, e)) {
        snprintf(b, sizeof b, "ml peer ext: assoc_rcvd 0x%x prio 0x%x mld_ast 0x%x", e.assoc_rcvd, e.prio, e.mld_ast);
    } else if (htt_ml_link_decode(t, l)) {
        snprintf(b,
                 sizeof b,
                 "ml link %u: sw_peer_id %u vdev %u chip %u hw_link %u active %d primary %d assoc %d master %d "
                 "anchor %d state 0x%08x",
                 l.link_idx,
                 l.sw_peer_id,
                 l.vdev_id,
                 l.chip,
                 l.hw_link,
                 l.active,
                 l.primary,
                 l.assoc,
                 l.master,
                 l.anchor,
                 l.state);
    } else {
        // A known tag with the wrong length ends here too.
        return {};
    }
    return {b};
}

}  // namespace host
