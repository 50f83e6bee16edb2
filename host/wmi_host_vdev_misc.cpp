/*
 * The host peer's vdev WMM, key, element and setting commands and their
 * answers (the byte layouts are in wmi_host_vdev_misc.h).
 */
#include "host/wmi_host_vdev_misc.h"

#include <cstdio>

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::fail;
using wmi_decode::head_fault;
uint32_t get32(const uint8_t *p) { return wmi_decode::rd32(p); }

using wmi_encode::put32;

// The first four bytes go in with byte 0 lowest, so 01 02 03 04 05 06 gives 0x04030201 here and
// 0x0605 from mac_hi. The cast on m[3] keeps a top byte of 0x80 or more from being shifted into
// the sign bit of an int.
uint32_t mac_lo(const uint8_t *m) { return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24; }
uint32_t mac_hi(const uint8_t *m) { return m[4] | m[5] << 8; }

// The inverse of mac_lo and mac_hi, which the event decoders use. The upper 16 bits of hi are
// dropped, so whatever an event carries there does not reach the address.
void mac_of(uint32_t lo, uint32_t hi, uint8_t *m)
{
    for (int i = 0; i < 4; i++)
        m[i] = static_cast<uint8_t>(lo >> (8 * i));
    m[4] = static_cast<uint8_t>(hi);
    m[5] = static_cast<uint8_t>(hi >> 8);
}

/* An array (tag 0x12) of {header tag, words}. */
void add_struct_array(wmi_tlv_builder &t, uint16_t elem_tag, const std::vector<std::vector<uint32_t>> &elems)
{
    // Each element gets its own header word, whose low half counts the element's words but not the
    // header itself. A WMM record of six words under tag 0x94 starts with 0x00940018 and takes 28
    // bytes, so four of them make an array of 112 bytes. An empty list still adds the array, with
    // no bytes in it.
    std::vector<uint8_t> b;
    for (const auto &e : elems) {
        put32(b, static_cast<uint32_t>(elem_tag) << 16 | static_cast<uint32_t>(4 * e.size()));
        for (uint32_t w : e)
            put32(b, w);
    }
    t.add(0x12, b.data(), b.size());
}

}  // namespace

// Builds the fixed part by hand because it mixes words with the raw bytes of the receive counter,
// which a plain word list cannot hold.
std::vector<uint8_t> wmi_vdev_install_key_tlvs(const wmi_install_key &k)
{
    std::vector<uint8_t> f;
    put32(f, k.vdev_id);
    put32(f, mac_lo(k.mac));
    put32(f, mac_hi(k.mac));
    put32(f, k.key_ix);
    put32(f, k.key_flags);
    put32(f, k.cipher);
    // The stated length comes from key_len and not from key.size(), so a caller can announce a
    // length that differs from the key bytes sent. Whoever wants them to agree must set both.
    put32(f, k.key_len);
    put32(f, k.txmic_len);
    put32(f, k.rxmic_len);
    // The counter is copied byte for byte in the order it is stored. It starts at offset 36, after
    // nine words.
    f.insert(f.end(), k.rsc, k.rsc + 16);
    put32(f, k.is_group_key_valid);
    put32(f, k.group_key_ix);
    // The fields so far take 36 + 16 + 8 = 60 bytes, and ten zero words bring the part to 100. A
    // field added above eats into this padding and leaves the total unchanged.
    while (f.size() < 100)
        put32(f, 0);
    wmi_tlv_builder t;
    t.add(0x48, f.data(), f.size());
    t.add(0x11, k.key.data(), k.key.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_pmf_sa_query_tlvs(uint32_t vdev_id, uint32_t interval_ms, uint32_t retries)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_PMF_SA_QUERY, {vdev_id, interval_ms, retries});
    return t.bytes();
}

std::string wmi_pmf_sa_query_line(uint32_t vdev_id, uint32_t interval_ms, uint32_t retries)
{
    return "pmf sa query: vdev " + std::to_string(vdev_id) + ", a request every " + std::to_string(interval_ms) +
           " ms, " + std::to_string(retries) + " retries";
}

void wmi_wmm_defaults(wmi_wmm_ac ac[4])
{
    // The index is the access category as numbered on the air. The windows are plain slot counts,
    // not exponents (15 is 2^4 - 1), and txop is in units of 32 us: 94 is 3.008 ms and 47 is 1.504
    // ms.
    ac[0] = {15, 1023, 3, 0, 0, 0};
    ac[1] = {15, 1023, 7, 0, 0, 0};
    ac[2] = {7, 15, 2, 94, 0, 0};
    ac[3] = {3, 7, 2, 47, 0, 0};
}

// The array must hold four entries in the order wmi_wmm_defaults fills, because a record carries
// no category number and only its position tells which one it sets.
std::vector<uint8_t> wmi_vdev_set_wmm_tlvs(uint32_t vdev_id, uint32_t type, const wmi_wmm_ac ac[4])
{
    wmi_tlv_builder t;
    t.add_u32(0x3B, {vdev_id, type});
    std::vector<std::vector<uint32_t>> recs;
    for (int i = 0; i < 4; i++)
        recs.push_back({ac[i].cw_min, ac[i].cw_max, ac[i].aifs, ac[i].txop, ac[i].acm, ac[i].no_ack});
    add_struct_array(t, 0x94, recs);
    t.add_u32(0x10, {0, 0, 0, 0});
    return t.bytes();
}

// Add and delete carry the same four words and differ only in the tag, so the caller must pick the
// command id that goes with add.
std::vector<uint8_t> wmi_vdev_ts_tlvs(bool add, uint32_t vdev_id, uint32_t ac, uint32_t medium_us, uint32_t dg)
{
    return wmi_tlv_u32(add ? 0x4D : 0x4E, {vdev_id, ac, medium_us, dg});
}

std::vector<uint8_t> wmi_vdev_tsf_action_tlvs(uint32_t vdev_id, uint32_t action)
{
    return wmi_tlv_u32(0x50, {vdev_id, action});
}

std::vector<uint8_t> wmi_vdev_set_ie_tlvs(uint32_t vdev_id, uint32_t ie_id, uint32_t source, uint32_t band,
                                          const std::vector<uint8_t> &ies, uint32_t id_len)
{
    wmi_tlv_builder t;
    // The order on the wire is not the order of the parameters: id_len comes third, ahead of
    // source and band. It is sent as given and is not taken from ies.size().
    t.add_u32(0x51, {vdev_id, ie_id, id_len, source, band});
    t.add(0x11, ies.data(), ies.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_set_mac_addr_tlvs(uint32_t vdev_id, const uint8_t mac[6], uint32_t set, uint32_t freq)
{
    return wmi_tlv_u32(0x58, {vdev_id, mac_lo(mac), mac_hi(mac), set, freq});
}

std::vector<uint8_t> wmi_vdev_get_arp_stat_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(0x5A, {vdev_id}); }
std::vector<uint8_t> wmi_vdev_bcn_resync_tlvs(uint32_t vdev_id) { return wmi_tlv_u32(0x49, {vdev_id}); }

std::vector<uint8_t> wmi_vdev_offchan_limit_tlvs(uint32_t vdev_id, uint32_t flags, uint32_t max_us, uint32_t rest_us)
{
    return wmi_tlv_u32(0x5B, {vdev_id, flags, max_us, rest_us});
}

std::vector<uint8_t> wmi_vdev_aggr_size_tlvs(uint32_t vdev_id, uint32_t tx, uint32_t rx, uint32_t enable)
{
    return wmi_tlv_u32(0x56, {vdev_id, tx, rx, enable});
}

std::vector<uint8_t> wmi_vdev_sw_retry_tlvs(uint32_t vdev_id, uint32_t ac, uint32_t type, uint32_t th)
{
    return wmi_tlv_u32(0x5C, {vdev_id, ac, type, th});
}

std::vector<uint8_t> wmi_vdev_tpc_tlvs(uint32_t vdev_id, const std::vector<wmi_tpc_level> &chan,
                                       const std::vector<wmi_tpc_level> &psd, const std::vector<wmi_tpc_level> &eirp)
{
    wmi_tlv_builder t;
    // The three counts must stand in the same order as the arrays that follow, since all three
    // arrays use the same record tag and nothing else tells them apart.
    t.add_u32(0x61,
              {vdev_id,
               static_cast<uint32_t>(chan.size()),
               static_cast<uint32_t>(psd.size()),
               static_cast<uint32_t>(eirp.size())});
    // Every list yields an array, even an empty one. Leaving an empty one out would make the next
    // list take its place.
    for (const auto *list : {&chan, &psd, &eirp}) {
        std::vector<std::vector<uint32_t>> recs;
        // A negative level travels as its two's complement: -4 quarter-dB, which is -1 dB, becomes
        // 0xFFFFFFFC.
        for (const wmi_tpc_level &l : *list)
            recs.push_back({l.mhz, static_cast<uint32_t>(l.quarter_db)});
        add_struct_array(t, 0x26F, recs);
    }
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_scan_suppress_tlvs(uint32_t vdev_id, uint32_t enable)
{
    return wmi_tlv_u32(0x70, {vdev_id, enable});
}

bool wmi_install_key_complete_decode(const uint8_t *p, size_t n, wmi_install_key_complete &out, std::string *why)
{
    // Like the other decoders here, this checks the head before any field is read. The length
    // given, 24, leaves out the 4-byte header word, so the last field, at offset 24, ends the
    // 28-byte event.
    if (const char *w = head_fault(p, n, 0x2A, 24))
        return fail(why, w);
    out.vdev_id = get32(p + 4);
    mac_of(get32(p + 8), get32(p + 12), out.mac);
    out.key_ix = get32(p + 16);
    out.key_flags = get32(p + 20);
    out.status = get32(p + 24);
    return true;
}

bool wmi_tsf_report_decode(const uint8_t *p, size_t n, wmi_tsf_report &out, std::string *why)
{
    if (const char *w = head_fault(p, n, 0x18B, 56))
        return fail(why, w);
    out.vdev_id = get32(p + 4);
    // The low word comes first in the event. The cast widens the high word before the shift, as
    // shifting a 32-bit value by 32 is undefined. Low 0x10 with high 0x1 gives 0x100000010.
    out.tsf = static_cast<uint64_t>(get32(p + 12)) << 32 | get32(p + 8);
    out.timer = static_cast<uint64_t>(get32(p + 20)) << 32 | get32(p + 16);
    out.tsf_id = get32(p + 24);
    out.tsf_id_valid = get32(p + 28);
    out.mac_id = get32(p + 32);
    // The three words at offsets 36 to 44 are passed over, which is why the reads jump from 32 to
    // 48.
    out.tqm_low = get32(p + 48);
    out.tqm_high = get32(p + 52);
    out.wake = get32(p + 56);
    return true;
}

bool wmi_arp_stats_decode(const uint8_t *p, size_t n, wmi_arp_stats &out, std::string *why)
{
    if (const char *w = head_fault(p, n, 0x27A, 36))
        return fail(why, w);
    out.vdev_id = get32(p + 4);
    out.first = get32(p + 20);
    out.second = get32(p + 28);
    out.active = get32(p + 32);
    out.inactive = get32(p + 36);
    // Cleared on each decode so that a reused structure does not keep the flag of an earlier
    // event. The counters themselves are not cleared, so read conn_cnt only when conn is true.
    out.conn = false;
    // The connectivity part is optional and needs 16 more bytes: an array header, a record header
    // and two counters. An event of 40 to 55 bytes is accepted without it.
    if (n >= 56) {
        // Both headers must match exactly: an array of 12 bytes holding one record with 8 bytes of
        // body.
        if (get32(p + 40) != (0x12u << 16 | 12u) || get32(p + 44) != (0x2CBu << 16 | 8u))
            return fail(why, "connectivity record malformed");
        out.conn = true;
        out.conn_cnt[0] = get32(p + 48);
        out.conn_cnt[1] = get32(p + 52);
    }
    return true;
}

// The tag is a parameter because two events share this layout. The caller passes the one that
// belongs to the event id, and an event with the other tag is refused.
bool wmi_vdev_word_evt_decode(uint16_t tag, const uint8_t *p, size_t n, wmi_vdev_word_evt &out, std::string *why)
{
    if (const char *w = head_fault(p, n, tag, 8))
        return fail(why, w);
    out.vdev_id = get32(p + 4);
    out.value = get32(p + 8);
    return true;
}

bool wmi_omi_report_decode(const uint8_t *p, size_t n, wmi_omi_report &out, std::string *why)
{
    if (const char *w = head_fault(p, n, 0x26E, 28))
        return fail(why, w);
    out.peer_id = get32(p + 4);
    mac_of(get32(p + 8), get32(p + 12), out.mac);
    out.kind = get32(p + 16);
    out.nss = get32(p + 20);
    out.bw = get32(p + 24);
    return true;
}

std::vector<uint8_t> wmi_mlo_get_link_info_tlvs(const uint8_t mld[6], uint32_t word)
{
    return wmi_tlv_u32(0x72, {mac_lo(mld), mac_hi(mld), word});
}

bool wmi_mlo_link_info_decode(const uint8_t *p, size_t n, wmi_mlo_link_info &out, std::string *why)
{
    if (const char *w = head_fault(p, n, 0x48A, 20))
        return fail(why, w);
    // The fixed part ends at 24 and the array header takes 4 more bytes. This check also keeps n -
    // 28 below from wrapping round.
    if (n < 28)
        return fail(why, "no link array");
    out.status = get32(p + 4);
    mac_of(get32(p + 8), get32(p + 12), out.mld);
    out.word = get32(p + 16);
    const uint32_t arr = get32(p + 24);
    const uint32_t bytes = arr & 0xFFFFu;
    // Records are 12 bytes each, header included, so two links need a length of 24. The length
    // comes from the event and is held against the bytes really present before the loop trusts it.
    if (arr >> 16 != 0x12u || bytes % 12 != 0 || bytes > n - 28)
        return fail(why, "link array malformed");
    // Emptied first so that decoding twice into one structure does not pile up links. When a later
    // record is malformed, the links before it stay in out although the result is false.
    out.links.clear();
    for (uint32_t at = 28; at < 28 + bytes; at += 12) {
        if (get32(p + at) != (0x48Bu << 16 | 8u))
            return fail(why, "link record malformed");
        const uint32_t w = get32(p + at + 4);
        // The first word packs three fields: 0x00010203 is vdev 3, link 2, active. Only the low 16
        // bits of the second word are kept.
        out.links.push_back({w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 1u, get32(p + at + 8) & 0xFFFFu});
    }
    return true;
}

// Picks the decoder by event id and turns its fields, or its reason for refusing, into one line.
// Supporting another event here takes a case that decodes before it prints, because the fields are
// meaningful only after a true result.
std::string wmi_vdev_misc_event_detail(const wmi_event &e)
{
    std::string why;
    char b[256];
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    switch (e.id) {
    case WMI_HOST_EVT_VDEV_INSTALL_KEY_COMPLETE: {
        wmi_install_key_complete k;
        if (!wmi_install_key_complete_decode(p, n, k, &why))
            return "install key complete: malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "install key complete: vdev %u %s key %u flags 0x%x status %u",
                 k.vdev_id,
                 wmi_mac_text(k.mac).c_str(),
                 k.key_ix,
                 k.key_flags,
                 k.status);
        return b;
    }
    case WMI_HOST_EVT_VDEV_TSF_REPORT: {
        wmi_tsf_report r;
        if (!wmi_tsf_report_decode(p, n, r, &why))
            return "tsf report: malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "tsf report: vdev %u tsf 0x%llx timer 0x%llx tsf id %u%s mac %u tqm 0x%x %s",
                 r.vdev_id,
                 static_cast<unsigned long long>(r.tsf),
                 static_cast<unsigned long long>(r.timer),
                 r.tsf_id,
                 r.tsf_id_valid ? "" : " (invalid)",
                 r.mac_id,
                 r.tqm_low,
                 r.wake ? "awake" : "asleep");
        return b;
    }
    case WMI_HOST_EVT_VDEV_MAC_ADDR_RESP:
    case WMI_HOST_EVT_VDEV_FLAG: {
        // One flag chooses the tag, the title and the word's label, so the two events cannot get
        // their texts mixed up.
        const bool mac = e.id == WMI_HOST_EVT_VDEV_MAC_ADDR_RESP;
        wmi_vdev_word_evt w;
        if (!wmi_vdev_word_evt_decode(mac ? 0x26A : 0x395, p, n, w, &why))
            return std::string(mac ? "mac address response" : "vdev flag") + ": malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "%s: vdev %u %s %u",
                 mac ? "mac address response" : "vdev flag",
                 w.vdev_id,
                 mac ? "status" : "value",
                 w.value);
        return b;
    }
    // This event has the same number as the install-key command. Command and event ids are
    // separate ranges, so only the direction tells them apart.
    case WMI_HOST_EVT_VDEV_ARP_STATS: {
        wmi_arp_stats a;
        if (!wmi_arp_stats_decode(p, n, a, &why))
            return "arp stats: malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "arp stats: vdev %u counters %u %u %s",
                 a.vdev_id,
                 a.first,
                 a.second,
                 a.active ? "active" : "inactive");
        std::string s = b;
        if (a.conn)
            s += " connectivity " + std::to_string(a.conn_cnt[0]) + " " + std::to_string(a.conn_cnt[1]);
        return s;
    }
    case WMI_HOST_EVT_PEER_OMI: {
        wmi_omi_report o;
        if (!wmi_omi_report_decode(p, n, o, &why))
            return "operating mode: malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "operating mode: peer %u %s nss %u width %u",
                 o.peer_id,
                 wmi_mac_text(o.mac).c_str(),
                 o.nss,
                 o.bw);
        return b;
    }
    case WMI_HOST_EVT_MLO_LINK_INFO: {
        wmi_mlo_link_info l;
        if (!wmi_mlo_link_info_decode(p, n, l, &why))
            return "mlo link info: malformed: " + why;
        snprintf(b,
                 sizeof b,
                 "mlo link info: %s status %u links %zu",
                 wmi_mac_text(l.mld).c_str(),
                 l.status,
                 l.links.size());
        // The links are added to a string and not to the fixed buffer, since their number depends
        // on the event.
        std::string s = b;
        for (const wmi_mlo_link &k : l.links)
            s += " [vdev " + std::to_string(k.vdev_id) + " link " + std::to_string(k.link_id) +
                 (k.active ? " active]" : "]");
        return s;
    }
    default: return "";
    }
}

}  // namespace host
