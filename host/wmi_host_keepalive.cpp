/*
 * The host peer's keep-alive commands, the keep-alive report and the
 * station kickout (the byte layouts are in wmi_host_keepalive.h).
 */
#include "host/wmi_host_keepalive.h"

#include <cstdio>

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::head_fault;
uint32_t get32(const uint8_t *p) { return wmi_decode::rd32(p); }

/* Null when the TLV at the head of the event has tag and at least len
 * bytes within the n given, else why not. */
const char *method_name(uint32_t m)
{
    // A number outside the list still gets a string, not null, because the configuration line
    // prints the result with %s.
    switch (m) {
    case WMI_HOST_KA_NULL: return "null data frame";
    case WMI_HOST_KA_ARP_REQ: return "ARP request";
    case WMI_HOST_KA_LOOPBACK: return "loopback frame";
    case WMI_HOST_KA_ARP_RESP: return "ARP response";
    case WMI_HOST_KA_VENDOR: return "vendor action frame";
    default: return "unknown";
    }
}

const char *reason_name(uint32_t r)
{
    // The kickout line joins this result to a std::string, which a null pointer would break, hence
    // the default.
    switch (r) {
    case 1: return "beacon miss";
    case 2: return "inactivity";
    case 3: return "IBSS";
    case 4: return "TDLS or other";
    default: return "unknown";
    }
}

}  // namespace

std::vector<uint8_t> wmi_vdev_keepalive_cfg_tlvs(const wmi_keepalive_cfg &c)
{
    // Packs the address low byte first: 02:0a:f5:10:20:40 gives 0x10f50a02 here and 0x4020 in
    // mac1. The fourth byte is cast before the shift because, as an int, a value of 0x80 or more
    // would reach the sign bit.
    const uint32_t mac0 =
        c.arp_mac[0] | c.arp_mac[1] << 8 | c.arp_mac[2] << 16 | static_cast<uint32_t>(c.arp_mac[3]) << 24;
    const uint32_t mac1 = c.arp_mac[4] | c.arp_mac[5] << 8;
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_VDEV_KEEPALIVE_CFG, {c.vdev_id, c.reserved, c.method, c.interval_s});
    // The template goes out for every method; with the default fields it is four zero words.
    t.add_u32(WMI_HOST_TAG_VDEV_KEEPALIVE_ARP, {c.arp_words[0], c.arp_words[1], mac0, mac1});
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_set_keepalive_tlvs(uint32_t vdev_id, uint32_t interval_s)
{
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_SET_KEEPALIVE, {vdev_id, interval_s});
}

std::vector<uint8_t> wmi_vdev_get_keepalive_tlvs(uint32_t vdev_id)
{
    return wmi_tlv_u32(WMI_HOST_TAG_VDEV_GET_KEEPALIVE, {vdev_id});
}

std::string wmi_keepalive_cfg_line(const wmi_keepalive_cfg &c)
{
    // The longest line, with ten-digit numbers and the vendor method, is 86 characters, so it
    // fits; longer names or more fields need a new count, since snprintf would cut the text.
    char b[128];
    // An interval of zero means off, so it is not worded as a period.
    if (c.interval_s == 0)
        snprintf(b, sizeof b, "keep-alive: vdev %u method %u (%s) off", c.vdev_id, c.method, method_name(c.method));
    else
        snprintf(b,
                 sizeof b,
                 "keep-alive: vdev %u method %u (%s) every %u s",
                 c.vdev_id,
                 c.method,
                 method_name(c.method),
                 c.interval_s);
    return b;
}

bool wmi_keepalive_report_decode(const uint8_t *p, size_t n, wmi_keepalive_report &out, std::string *why)
{
    // The 12 bytes asked for cover the three words read at offsets 4, 8 and 12. A refusal leaves
    // out untouched.
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_VDEV_KEEPALIVE, 12)) {
        if (why)
            *why = w;
        return false;
    }
    out.vdev_id = get32(p + 4);
    out.interval_s = get32(p + 8);
    out.third = get32(p + 12);
    return true;
}

bool wmi_sta_kickout_decode(const uint8_t *p, size_t n, wmi_sta_kickout &out, std::string *why)
{
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_PEER_STA_KICKOUT, 16)) {
        if (why)
            *why = w;
        return false;
    }
    // Reverses the packing used for the ARP template's address: four bytes from the first word,
    // lowest first, then two from the second, whose upper half is ignored.
    const uint32_t m0 = get32(p + 4), m1 = get32(p + 8);
    for (int i = 0; i < 4; i++)
        out.mac[i] = static_cast<uint8_t>(m0 >> (8 * i));
    out.mac[4] = static_cast<uint8_t>(m1);
    out.mac[5] = static_cast<uint8_t>(m1 >> 8);
    out.reason = get32(p + 12);
    // The word is signed: 0xffffff80 becomes -128, the value that the line shows as "none".
    out.rssi = static_cast<int32_t>(get32(p + 16));
    return true;
}

std::string wmi_sta_kickout_line(const wmi_sta_kickout &k)
{
    const std::string rssi = k.rssi == -128 ? std::string("none") : std::to_string(k.rssi);
    return "station kickout: " + wmi_mac_text(k.mac) + " reason " + std::to_string(k.reason) + " (" +
           reason_name(k.reason) + ") RSSI " + rssi;
}

std::string wmi_keepalive_event_detail(const wmi_event &e)
{
    // Each decoder must succeed before its fields are printed, so a refused event yields only the
    // reason stored here.
    std::string why;
    if (e.id == WMI_HOST_EVT_VDEV_KEEPALIVE) {
        wmi_keepalive_report r;
        if (!wmi_keepalive_report_decode(e.payload.data(), e.payload.size(), r, &why))
            return "keep-alive report: malformed: " + why;
        return "keep-alive report: vdev " + std::to_string(r.vdev_id) + " interval " + std::to_string(r.interval_s) +
               " s";
    }
    if (e.id == WMI_HOST_EVT_PEER_STA_KICKOUT) {
        wmi_sta_kickout k;
        if (!wmi_sta_kickout_decode(e.payload.data(), e.payload.size(), k, &why))
            return "station kickout: malformed: " + why;
        return wmi_sta_kickout_line(k);
    }
    return "";
}

}  // namespace host
