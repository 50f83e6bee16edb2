/*
 * The host peer's WMI init: the command that hands the image the host's
 * resource configuration, and the decoders of the three events that answer
 * it (see wmi_host.h).
 *
 * The host sends WMI init once, after the service-ready events; the image
 * answers with the ready event, whose status is the result of its module
 * init, then the soc-entry event and the spectral capabilities.  A host
 * driver waits for the ready event before it sends anything else.
 *
 * The builder lays the command out word by word, little-endian.  The
 * decoders take an event's payload (after the WMI header) as untrusted
 * bytes: every TLV header and value is checked against the end before a
 * byte of it is read, and a short or malformed event is refused with the
 * reason.  This file stands alone (no other part of the host library), so
 * that a fuzz target can take it as it is.
 */
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_tlv.h"

namespace host {
namespace {

using namespace wmi_decode;

constexpr uint16_t kTagReadyFixed = 0x23;
constexpr uint16_t kTagFixedStrucArray = 0x13;
constexpr uint16_t kTagSocFixed = 0x433;
constexpr uint16_t kTagSocEntry = 0x434;
constexpr uint32_t kReadyFixedLen = 76;
constexpr uint32_t kMacRecLen = 8;
constexpr uint32_t kSocSlotLen = 8;

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint32_t tlv_hdr(uint16_t tag, size_t len) { return static_cast<uint32_t>(tag) << 16 | static_cast<uint32_t>(len & 0xFFFF); }

bool tlv_get(const uint8_t *p, size_t n, size_t at, tlv_at &t, std::string &why)
{
    return tlv_reader(p, at, n).peek(t, why);
}

/* The TLV at *at, which must carry tag and at least min_len bytes; *at
 * moves past it. */
bool tlv_need(const uint8_t *p, size_t n, size_t *at, uint16_t tag, uint16_t min_len, tlv_at &t, const char *what,
              std::string *why)
{
    if (!tlv_reader(p, *at, n).need(tag, min_len, t, what, why))
        return false;
    *at = t.val + t.len;
    return true;
}

/* What follows the TLVs a decoder knows: whole TLVs, or nothing. */
bool tlv_rest_ok(const uint8_t *p, size_t n, size_t at, std::string *why)
{
    return tlv_reader(p, at, n).rest_ok(why);
}

/* The 8-byte WMI address form: the first four bytes of the address in the
 * first word, the last two in the low half of the second. */
void mac_from_wmi(const uint8_t *p, uint8_t out[6])
{
    for (int i = 0; i < 6; i++)
        out[i] = p[i];
}

void add_array(std::vector<uint8_t> &b, const std::vector<uint8_t> &recs)
{
    put32(b, tlv_hdr(WMI_HOST_TAG_ARRAY_STRUC, recs.size()));
    b.insert(b.end(), recs.begin(), recs.end());
}

}  // namespace

wmi_res_cfg wmi_res_cfg_defaults()
{
    wmi_res_cfg c;
    const uint32_t vdevs = 16, peers = 512;
    c.set(WMI_RES_NUM_VDEVS, vdevs);
    c.set(WMI_RES_NUM_PEERS, peers);
    c.set(WMI_RES_REORDER_BUFS, 64);
    c.set(WMI_RES_KEYS_PER_PEER, 2);
    c.set(WMI_RES_MAX_PEER_ID, 1024);
    c.set(WMI_RES_NUM_TIDS, 2 * (peers + vdevs));
    c.set(WMI_RES_AST_SKID, 16);
    c.set(WMI_RES_TX_CHAIN_MASK, 0xF);
    c.set(WMI_RES_RX_CHAIN_MASK, 0xF);
    // Receive reorder time-outs in ms: best effort, background, video, voice.
    const uint32_t timeouts[4] = {0x10, 0x10, 0x10, 0x28};
    for (uint32_t i = 0; i < 4; i++)
        c.set(WMI_RES_RX_TIMEOUT + 4 * i, timeouts[i]);
    c.set(WMI_RES_RX_DECAP_MODE, 2);  /* native Wi-Fi */
    c.set(WMI_RES_SCAN_MAX_PENDING, 4);
    c.set(WMI_RES_MGMT_BUFS, vdevs);
    return c;
}

std::vector<uint8_t> wmi_init_tlvs(const wmi_init_params &p)
{
    std::vector<uint8_t> b;
    put32(b, tlv_hdr(WMI_HOST_TAG_INIT_FIXED, 4 * WMI_HOST_INIT_FIXED_WORDS));
    for (uint32_t w : p.fixed)
        put32(b, w);
    put32(b, tlv_hdr(WMI_HOST_TAG_RES_CFG, WMI_HOST_RES_CFG_BYTES - 4));
    for (uint32_t i = 1; i < WMI_HOST_RES_CFG_WORDS; i++)
        put32(b, p.res.w[i]);

    std::vector<uint8_t> recs;
    for (const wmi_init_mem_chunk &m : p.mem_chunks) {
        put32(recs, tlv_hdr(WMI_HOST_TAG_MEM_CHUNK, 16));
        for (uint32_t w : {m.req_id, m.addr, m.size, m.addr_hi})
            put32(recs, w);
    }
    add_array(b, recs);

    // Without the hardware-mode TLV the array of band-to-MAC entries
    // follows the memory chunks directly; the image then picks the mode.
    if (p.with_hw_mode) {
        put32(b, tlv_hdr(WMI_HOST_TAG_HW_MODE, 12));
        put32(b, p.hw_mode_pdev);
        put32(b, p.hw_mode);
        put32(b, static_cast<uint32_t>(p.band_to_mac.size()));
    }
    recs.clear();
    for (const wmi_init_band_to_mac &e : p.band_to_mac) {
        put32(recs, tlv_hdr(WMI_HOST_TAG_BAND_TO_MAC, 12));
        for (uint32_t w : {e.pdev_id, e.start_mhz, e.end_mhz})
            put32(recs, w);
    }
    add_array(b, recs);

    recs.clear();
    for (const wmi_init_msduq_map &e : p.msduq_map) {
        put32(recs, tlv_hdr(WMI_HOST_TAG_MSDUQ_MAP, 4));
        put32(recs, static_cast<uint32_t>(e.msduq) | static_cast<uint32_t>(e.flowq) << 8);
    }
    add_array(b, recs);
    return b;
}

bool wmi_ready_decode(const uint8_t *p, size_t n, wmi_ready &out, std::string *why)
{
    out = {};
    if (p == nullptr)
        n = 0;
    size_t at = 0;
    tlv_at t;
    if (!tlv_need(p, n, &at, kTagReadyFixed, kReadyFixedLen, t, "fixed parameters", why))
        return false;
    /* Offsets inside the fixed TLV's value, 4 bytes behind the event's. */
    const uint8_t *v = p + t.val;
    out.version[0] = rd32(v + 0x00);
    out.version[1] = rd32(v + 0x04);
    out.fw_name = printable(v + 0x08, 8);
    out.reserved[0] = rd32(v + 0x10);
    out.reserved[1] = rd32(v + 0x14);
    mac_from_wmi(v + 0x18, out.mac);
    out.status = rd32(v + 0x20);
    out.num_extra_macs = rd32(v + 0x28);
    out.peer_limit = rd32(v + 0x2C);
    out.vdev_plus16 = rd32(v + 0x30);
    out.ast_table = rd32(v + 0x34);
    out.build_id = rd32(v + 0x38);
    out.ast_hash = rd32(v + 0x3C);
    out.mlo_peers = rd32(v + 0x40);
    out.max_active_vdevs = rd32(v + 0x44);
    out.peer_limit_hw = rd32(v + 0x48);
    if (!tlv_need(p, n, &at, kTagFixedStrucArray, 0, t, "extra MAC addresses", why))
        return false;
    if (t.len % kMacRecLen != 0)
        return fail(why, fmt("extra MAC addresses: %u bytes, not whole 8-byte addresses", t.len));
    if (t.len / kMacRecLen != out.num_extra_macs)
        return fail(why, fmt("extra MAC addresses: %u addresses where the count says %u", t.len / kMacRecLen,
                             out.num_extra_macs));
    for (size_t off = t.val; off < t.val + t.len; off += kMacRecLen) {
        std::array<uint8_t, 6> m{};
        mac_from_wmi(p + off, m.data());
        out.extra_macs.push_back(m);
    }
    return tlv_rest_ok(p, n, at, why);
}

bool wmi_soc_entries_decode(const uint8_t *p, size_t n, wmi_soc_entries &out, std::string *why)
{
    out = {};
    if (p == nullptr)
        n = 0;
    size_t at = 0;
    tlv_at t;
    if (!tlv_need(p, n, &at, kTagSocFixed, 4, t, "fixed parameters", why))
        return false;
    out.fixed = rd32(p + t.val);
    if (!tlv_need(p, n, &at, WMI_HOST_TAG_ARRAY_STRUC, 0, t, "entries", why))
        return false;
    if (t.len % kSocSlotLen != 0)
        return fail(why, fmt("entries: %u bytes, not whole 8-byte slots", t.len));
    out.slots = t.len / kSocSlotLen;
    for (uint32_t i = 0; i < out.slots; i++) {
        const uint8_t *s = p + t.val + kSocSlotLen * i;
        uint32_t hdr = rd32(s), val = rd32(s + 4);
        if (hdr == 0 && val == 0)
            continue;
        if (hdr != tlv_hdr(kTagSocEntry, 4))
            return fail(why, fmt("entries: slot %u: header 0x%08x where tag 0x%x with 4 bytes belongs", i, hdr,
                                 kTagSocEntry));
        out.entries.emplace_back(i, val);
    }
    return tlv_rest_ok(p, n, at, why);
}

bool wmi_spectral_caps_decode(const uint8_t *p, size_t n, wmi_spectral_caps &out, std::string *why)
{
    out = {};
    if (p == nullptr)
        n = 0;
    size_t at = 0;
    tlv_at t;
    if (!tlv_need(p, n, &at, WMI_HOST_TAG_SPECTRAL_FIXED, 4, t, "fixed parameters", why))
        return false;
    out.num_phys = rd32(p + t.val);
    if (!tlv_need(p, n, &at, WMI_HOST_TAG_ARRAY_STRUC, 0, t, "PHY records", why))
        return false;
    const size_t end = t.val + t.len;
    for (size_t in = t.val; in < end;) {
        tlv_at r;
        std::string w;
        const size_t i = out.phys.size();
        if (!tlv_get(p, end, in, r, w))
            return fail(why, fmt("PHY records: record %zu: %s", i, w.c_str()));
        if (r.tag != WMI_HOST_TAG_SPECTRAL_PHY)
            return fail(why, fmt("PHY records: record %zu: tag 0x%x where 0x%x belongs", i, r.tag,
                                 WMI_HOST_TAG_SPECTRAL_PHY));
        if (r.len < 12)
            return fail(why, fmt("PHY records: record %zu: %u bytes, 12 needed", i, r.len));
        out.phys.push_back({rd32(p + r.val), rd32(p + r.val + 4), rd32(p + r.val + 8)});
        in = r.val + r.len;
    }
    if (out.phys.size() != out.num_phys)
        return fail(why, fmt("PHY records: %zu records where the count says %u", out.phys.size(), out.num_phys));
    return tlv_rest_ok(p, n, at, why);
}

std::string wmi_mac_text(const uint8_t mac[6])
{
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

std::string wmi_ready_summary(const wmi_ready &r)
{
    return fmt("WMI ready: status %u, MAC %s, peers %u, vdevs %u", r.status, wmi_mac_text(r.mac).c_str(),
               r.peer_limit, r.max_active_vdevs);
}

namespace {

std::string ready_detail(const wmi_ready &r)
{
    std::string extra;
    for (const std::array<uint8_t, 6> &m : r.extra_macs)
        extra += " " + wmi_mac_text(m.data());
    return fmt("ready: status %u, version 0x%08x 0x%x \"%s\", MAC %s, peers %u (hardware %u), vdevs %u, "
               "vdev peers %u, address table %u hash %u, multi-link peers %u, build 0x%08x, %zu extra MACs",
               r.status, r.version[0], r.version[1], r.fw_name.c_str(), wmi_mac_text(r.mac).c_str(), r.peer_limit,
               r.peer_limit_hw, r.max_active_vdevs, r.vdev_plus16, r.ast_table, r.ast_hash, r.mlo_peers, r.build_id,
               r.extra_macs.size()) +
           extra;
}

std::string soc_detail(const wmi_soc_entries &s)
{
    std::string list;
    for (const auto &e : s.entries)
        list += fmt(" %u:0x%x", e.first, e.second);
    return fmt("soc entries: %zu of %u slots in use%s", s.entries.size(), s.slots, list.empty() ? "" : ":") + list;
}

std::string spectral_detail(const wmi_spectral_caps &c)
{
    std::string list;
    for (const wmi_spectral_phy &x : c.phys)
        list += fmt("%sphy %u %u-%u", list.empty() ? "" : ", ", x.phy_id, x.low, x.high);
    return fmt("spectral capabilities: %u active PHYs%s", c.num_phys, list.empty() ? "" : ": ") + list;
}

}  // namespace

std::string wmi_init_event_detail(const wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_READY: {
        wmi_ready r;
        return wmi_ready_decode(p, n, r, &why) ? ready_detail(r) : "ready: malformed: " + why;
    }
    case WMI_HOST_EVT_SOC_ENTRIES: {
        wmi_soc_entries s;
        return wmi_soc_entries_decode(p, n, s, &why) ? soc_detail(s) : "soc entries: malformed: " + why;
    }
    case WMI_HOST_EVT_SPECTRAL_CAPS: {
        wmi_spectral_caps c;
        return wmi_spectral_caps_decode(p, n, c, &why) ? spectral_detail(c)
                                                        : "spectral capabilities: malformed: " + why;
    }
    default:
        return "";
    }
}

}  // namespace host
