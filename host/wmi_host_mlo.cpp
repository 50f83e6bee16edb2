/*
 * The host peer's multi-link commands and events: builders, decoders and
 * the readable lines (the byte layouts are in wmi_host_mlo.h).
 */
#include "host/wmi_host_mlo.h"

#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev_misc.h"

namespace host {

namespace {

using wmi_decode::fmt;
using wmi_decode::rd32;

constexpr uint16_t kTagU32 = 0x10;
constexpr uint16_t kTagBytes = 0x11;
constexpr uint16_t kTagFixedStruc = 0x13;

using wmi_encode::put16;
using wmi_encode::put32;

uint32_t mac_w0(const uint8_t m[6]) { return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24; }
uint32_t mac_w1(const uint8_t m[6]) { return m[4] | m[5] << 8; }

void add_words(wmi_tlv_builder &t, const std::vector<uint32_t> &w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        put32(b, x);
    t.add(kTagU32, b.data(), b.size());
}

std::string mac_str(const uint8_t m[6])
{
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

/* The event's first TLV: tag and at least len bytes; the value's offset. */
bool fixed(const uint8_t *p, size_t n, uint16_t tag, uint16_t len, size_t &val, const char *what, std::string *why)
{
    wmi_decode::tlv_reader r(p, 0, n);
    wmi_decode::tlv_at t;
    if (!r.need(tag, len, t, what, why))
        return false;
    val = t.val;
    return r.rest_ok(why);
}

}  // namespace

std::vector<uint8_t> wmi_mlo_link_set_active_tlvs(const wmi_mlo_link_set_active &c)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_LINK_SET_ACTIVE, {c.force_mode, c.reason, c.ctrl_flags, mac_w0(c.mld), mac_w1(c.mld)});
    add_words(t, c.vdev_bitmap);
    std::vector<uint8_t> nums;
    for (uint32_t v : c.link_num) {
        put32(nums, static_cast<uint32_t>(WMI_HOST_TAG_MLO_LINK_NUM) << 16 | 4u);
        put32(nums, v);
    }
    t.add(wmi_decode::kTagArray, nums.data(), nums.size());
    add_words(t, c.vdev_bitmap2);
    add_words(t, c.ieee_bitmap);
    add_words(t, c.ieee_bitmap2);
    return t.bytes();
}

std::vector<uint8_t> wmi_mlo_setup_tlvs(uint32_t pdev_id, uint32_t max_ml_peers)
{
    return wmi_tlv_u32(WMI_HOST_TAG_MLO_SETUP, {pdev_id, max_ml_peers});
}

std::vector<uint8_t> wmi_mlo_ready_tlvs(uint32_t pdev_id) { return wmi_tlv_u32(WMI_HOST_TAG_MLO_READY, {pdev_id}); }

std::vector<uint8_t> wmi_mlo_teardown_tlvs(uint32_t pdev_id, uint32_t reason, uint32_t trigger_umac_reset,
                                           uint32_t standby)
{
    return wmi_tlv_u32(WMI_HOST_TAG_MLO_TEARDOWN, {pdev_id, reason, trigger_umac_reset, standby});
}

std::vector<uint8_t> wmi_mlo_reconfig_tlvs(uint32_t vdev_id, const std::vector<uint8_t> &element)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_RECONFIG, {vdev_id});
    std::vector<uint8_t> b = element;
    while (b.size() % 4 != 0)
        b.push_back(0);
    t.add(kTagBytes, b.data(), b.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mlo_reconfig_element(const uint8_t mld[6], uint32_t link_id, const uint8_t *link_addr,
                                              int32_t removal_tbtt)
{
    std::vector<uint8_t> e;
    /* Control: type 2, MLD address present (bit 4). */
    put16(e, 2u | 1u << 4);
    e.push_back(7); /* common info: its length and the MLD address */
    e.insert(e.end(), mld, mld + 6);
    std::vector<uint8_t> info;
    info.push_back(0); /* STA info length, set below */
    if (link_addr != nullptr)
        info.insert(info.end(), link_addr, link_addr + 6);
    if (removal_tbtt >= 0)
        put16(info, static_cast<uint32_t>(removal_tbtt));
    info[0] = static_cast<uint8_t>(info.size());
    const uint32_t sta_ctrl =
        (link_id & 0xFu) | (link_addr != nullptr ? 1u << 5 : 0u) | (removal_tbtt >= 0 ? 1u << 6 : 0u);
    e.push_back(0); /* per-STA profile subelement */
    e.push_back(static_cast<uint8_t>(2 + info.size()));
    put16(e, sta_ctrl);
    e.insert(e.end(), info.begin(), info.end());
    return e;
}

std::vector<uint8_t> wmi_mlo_ap_t2lm_tlvs(uint32_t vdev_id, uint32_t disabled_bmap,
                                          const std::vector<wmi_mlo_t2lm_elem> &elems)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_AP_T2LM, {vdev_id, disabled_bmap});
    std::vector<uint8_t> arr;
    for (const wmi_mlo_t2lm_elem &x : elems) {
        put32(arr, static_cast<uint32_t>(WMI_HOST_TAG_MLO_T2LM_ELEM) << 16 | 48u);
        put32(arr, x.control);
        put32(arr, x.switch_time);
        put32(arr, x.exp_dur);
        for (uint16_t m : x.ieee_map)
            put16(arr, m);
        for (uint16_t m : x.hw_map)
            put16(arr, m);
        put32(arr, x.map_size);
    }
    t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mlo_peer_t2lm_tlvs(const uint8_t mac[6], uint32_t flags, const std::vector<uint32_t> &entries,
                                            const wmi_mlo_link_prio *prio)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_PEER_T2LM, {mac_w0(mac), mac_w1(mac), flags});
    add_words(t, entries);
    if (prio != nullptr) {
        std::vector<uint8_t> r;
        put32(r, static_cast<uint32_t>(WMI_HOST_TAG_MLO_LINK_PRIO) << 16 | 24u);
        put32(r, prio->sw_peer_id);
        put32(r, prio->num_links);
        for (uint32_t h : prio->hw_link)
            put32(r, h);
        put32(r, prio->flags);
        t.add(wmi_decode::kTagArray, r.data(), r.size());
    }
    return t.bytes();
}

std::vector<uint8_t> wmi_mlo_bss_params_tlvs(const uint8_t mld[6], const std::vector<wmi_mlo_bss_entry> &e)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_BSS_PARAMS, {mac_w0(mld), mac_w1(mld)});
    std::vector<uint8_t> arr;
    for (const wmi_mlo_bss_entry &x : e) {
        put32(arr, static_cast<uint32_t>(WMI_HOST_TAG_MLO_BSS_ENTRY) << 16 | 20u);
        put32(arr, x.ieee_link_id);
        put32(arr, x.mhz);
        put32(arr, x.cfreq1);
        put32(arr, x.cfreq2);
        put32(arr, x.phymode);
    }
    t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mlo_umac_mig_tlvs(uint32_t vdev_id, const std::vector<wmi_mlo_mig_entry> &e)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_MLO_UMAC_MIG, {vdev_id});
    std::vector<uint8_t> arr;
    for (const wmi_mlo_mig_entry &x : e) {
        put16(arr, x.ml_peer_id);
        put16(arr, x.new_primary);
        put16(arr, 0);
        arr.push_back(static_cast<uint8_t>(x.new_primary));
        arr.push_back(0);
    }
    t.add(kTagFixedStruc, arr.data(), arr.size());
    return t.bytes();
}

/* ---- events ---------------------------------------------------------------------------------------- */

bool wmi_mlo_link_set_active_resp_decode(const uint8_t *p, size_t n, wmi_mlo_link_set_active_resp &out,
                                         std::string *why)
{
    wmi_decode::tlv_reader r(p, 0, n);
    wmi_decode::tlv_at t;
    if (!r.need(WMI_HOST_TAG_MLO_LINK_SET_ACTIVE_RESP, 16, t, "fixed part", why))
        return false;
    out = {};
    out.status = static_cast<int32_t>(rd32(p + t.val));
    out.ieee_form = rd32(p + t.val + 4);
    const uint32_t w0 = rd32(p + t.val + 8), w1 = rd32(p + t.val + 12);
    for (int i = 0; i < 4; i++)
        out.mld[i] = static_cast<uint8_t>(w0 >> (8 * i));
    out.mld[4] = static_cast<uint8_t>(w1);
    out.mld[5] = static_cast<uint8_t>(w1 >> 8);
    uint32_t *words[6] = {
        &out.vdev_active, &out.vdev_inactive, &out.ieee_active, &out.ieee_inactive, &out.cur_active, &out.cur_inactive};
    static const char *const names[6] = {"vdev force active",
                                         "vdev force inactive",
                                         "ieee force active",
                                         "ieee force inactive",
                                         "current active",
                                         "current inactive"};
    for (int i = 0; i < 6; i++) {
        if (!r.need(kTagU32, 4, t, names[i], why))
            return false;
        *words[i] = rd32(p + t.val);
    }
    return r.rest_ok(why);
}

bool wmi_mlo_setup_complete_decode(const uint8_t *p, size_t n, wmi_mlo_setup_complete &out, std::string *why)
{
    size_t v = 0;
    if (!fixed(p, n, WMI_HOST_TAG_MLO_SETUP_COMPLETE, 12, v, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + v);
    out.status = rd32(p + v + 4);
    out.max_ml_peers = rd32(p + v + 8);
    return true;
}

bool wmi_mlo_teardown_complete_decode(const uint8_t *p, size_t n, wmi_mlo_teardown_complete &out, std::string *why)
{
    size_t v = 0;
    if (!fixed(p, n, WMI_HOST_TAG_MLO_TEARDOWN_COMPLETE, 8, v, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + v);
    out.status = rd32(p + v + 4);
    return true;
}

bool wmi_mlo_ap_t2lm_evt_decode(const uint8_t *p, size_t n, wmi_mlo_ap_t2lm_evt &out, std::string *why)
{
    size_t v = 0;
    if (!fixed(p, n, WMI_HOST_TAG_MLO_AP_T2LM_EVT, 12, v, "fixed part", why))
        return false;
    out.vdev_id = rd32(p + v);
    out.status = rd32(p + v + 4);
    out.switch_time = rd32(p + v + 8);
    return true;
}

bool wmi_mlo_umac_mig_evt_decode(const uint8_t *p, size_t n, wmi_mlo_umac_mig_evt &out, std::string *why)
{
    wmi_decode::tlv_reader r(p, 0, n);
    wmi_decode::tlv_at t;
    if (!r.need(WMI_HOST_TAG_MLO_UMAC_MIG_EVT, 4, t, "fixed part", why))
        return false;
    out = {};
    out.vdev_id = rd32(p + t.val);
    std::vector<size_t> vals;
    if (!r.array(WMI_HOST_TAG_MLO_UMAC_MIG_ENTRY, 4, vals, "entries", why))
        return false;
    if (vals.empty())
        return wmi_decode::fail(why, "entries: none");
    for (size_t v : vals) {
        const uint32_t w = rd32(p + v);
        out.entries.push_back({w & 0xFFFFu, (w >> 16) & 0xFFu});
    }
    return r.rest_ok(why);
}

const char *wmi_mlo_umac_mig_status_text(uint32_t status)
{
    switch (status) {
    case 0: return "success";
    case 1: return "already migrating";
    case 2: return "aborted at start, new primary known";
    case 3: return "aborted at start";
    case 4: return "aborted while stopping";
    case 5: return "aborted while switching";
    case 255: return "refused";
    default: return "unknown status";
    }
}

std::string wmi_mlo_event_detail(const wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP: {
        wmi_mlo_link_set_active_resp r;
        if (!wmi_mlo_link_set_active_resp_decode(p, n, r, &why))
            return "mlo link set active response: malformed: " + why;
        std::string s = fmt("mlo link set active response: status %d", r.status);
        if (r.ieee_form)
            s += fmt(", ieee form, mld %s, force active 0x%x inactive 0x%x",
                     mac_str(r.mld).c_str(),
                     r.ieee_active,
                     r.ieee_inactive);
        else
            s += fmt(", vdev force active 0x%x inactive 0x%x", r.vdev_active, r.vdev_inactive);
        return s + fmt(", current active 0x%x inactive 0x%x", r.cur_active, r.cur_inactive);
    }
    case WMI_HOST_EVT_MLO_SETUP_COMPLETE: {
        wmi_mlo_setup_complete r;
        if (!wmi_mlo_setup_complete_decode(p, n, r, &why))
            return "mlo setup complete: malformed: " + why;
        return fmt("mlo setup complete: pdev %u status %u max ML peers %u", r.pdev_id, r.status, r.max_ml_peers);
    }
    case WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE: {
        wmi_mlo_teardown_complete r;
        if (!wmi_mlo_teardown_complete_decode(p, n, r, &why))
            return "mlo teardown complete: malformed: " + why;
        return fmt("mlo teardown complete: pdev %u status %u", r.pdev_id, r.status);
    }
    case WMI_HOST_EVT_MLO_AP_T2LM: {
        wmi_mlo_ap_t2lm_evt r;
        if (!wmi_mlo_ap_t2lm_evt_decode(p, n, r, &why))
            return "mlo ap tid-to-link map: malformed: " + why;
        return fmt("mlo ap tid-to-link map: vdev %u status %u switch time %u", r.vdev_id, r.status, r.switch_time);
    }
    case WMI_HOST_EVT_MLO_UMAC_MIG: {
        wmi_mlo_umac_mig_evt r;
        if (!wmi_mlo_umac_mig_evt_decode(p, n, r, &why))
            return "mlo primary umac migration: malformed: " + why;
        std::string s = fmt("mlo primary umac migration: vdev %u", r.vdev_id);
        for (const auto &x : r.entries)
            s += fmt(", ml_peer_id %u status %u (%s)", x.ml_peer_id, x.status, wmi_mlo_umac_mig_status_text(x.status));
        return s;
    }
    default: return "";
    }
}

std::string wmi_mlo_cmd_detail(uint32_t cmd_id, const uint8_t *tlvs, size_t n)
{
    wmi_decode::tlv_reader r(tlvs, 0, n);
    wmi_decode::tlv_at t;
    std::string why;
    if (!r.peek(t, why))
        return "";
    const uint8_t *v = tlvs + t.val;
    auto w = [&](size_t i) { return t.len >= 4 * (i + 1) ? rd32(v + 4 * i) : 0u; };
    switch (cmd_id) {
    case WMI_HOST_CMD_MLO_LINK_SET_ACTIVE:
        return fmt("mlo link set active: force mode %u reason %u control 0x%x", w(0), w(1), w(2));
    case WMI_HOST_CMD_MLO_SETUP: return fmt("mlo setup: pdev %u max ML peers %u", w(0), w(1));
    case WMI_HOST_CMD_MLO_READY: return fmt("mlo ready: pdev %u", w(0));
    case WMI_HOST_CMD_MLO_TEARDOWN:
        return fmt("mlo teardown: pdev %u reason %u trigger umac reset %u standby %u", w(0), w(1), w(2), w(3));
    case WMI_HOST_CMD_MLO_PEER_T2LM: return fmt("mlo peer tid-to-link map: flags 0x%x", w(2));
    case WMI_HOST_CMD_MLO_VDEV_RECONFIG: return fmt("mlo link removal: vdev %u", w(0));
    case WMI_HOST_CMD_MLO_AP_T2LM: return fmt("mlo ap tid-to-link map: vdev %u disabled links 0x%x", w(0), w(1));
    case WMI_HOST_CMD_MLO_SET_BSS_PARAMS: return "mlo bss params";
    case WMI_HOST_CMD_MLO_UMAC_MIGRATION: return fmt("mlo primary umac migration: vdev %u", w(0));
    case WMI_HOST_CMD_MLO_GET_LINK_INFO:
        return fmt("mlo link info request: MLD %02x:%02x:%02x:%02x:%02x:%02x word %u",
                   w(0) & 0xFFu,
                   w(0) >> 8 & 0xFFu,
                   w(0) >> 16 & 0xFFu,
                   w(0) >> 24,
                   w(1) & 0xFFu,
                   w(1) >> 8 & 0xFFu,
                   w(2));
    default: return "";
    }
}

}  // namespace host
