/*
 * The host peer's vdev commands and the delete response: builders and the
 * decoder (the byte layouts are in wmi_host_vdev.h).
 */
#include "host/wmi_host_vdev.h"

#include <cstdio>

namespace host {

namespace {

uint32_t get32(const uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/* The address as the image keeps it: bytes 0-3, then 4-5 in the low half. */
void mac_words(const uint8_t mac[6], uint32_t w[2])
{
    w[0] = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<uint32_t>(mac[3]) << 24;
    w[1] = mac[4] | mac[5] << 8;
}

const char *type_name(uint32_t t)
{
    switch (t) {
    case WMI_HOST_VDEV_TYPE_AP:
        return "AP";
    case WMI_HOST_VDEV_TYPE_STA:
        return "STA";
    case WMI_HOST_VDEV_TYPE_IBSS:
        return "IBSS";
    case WMI_HOST_VDEV_TYPE_MONITOR:
        return "monitor";
    default:
        return "unknown";
    }
}

}  // namespace

std::vector<uint8_t> wmi_vdev_create_tlvs(const wmi_vdev_create_params &p)
{
    uint32_t mac[2];
    mac_words(p.mac, mac);
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_VDEV_CREATE, {p.vdev_id, p.type, p.subtype, mac[0], mac[1], p.streams, p.pdev_id, p.flags,
                                         p.vdevid_trans, 0, p.last});
    if (p.mlo) {
        uint32_t mld[2];
        mac_words(p.mld, mld);
        const uint32_t rec[3] = {static_cast<uint32_t>(WMI_HOST_TAG_VDEV_MLO) << 16 | 8, mld[0], mld[1]};
        uint8_t b[12];
        for (int i = 0; i < 12; i++)
            b[i] = static_cast<uint8_t>(rec[i / 4] >> (8 * (i % 4)));
        t.add(WMI_HOST_TAG_ARRAY_STRUC, b, sizeof b);
    }
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_delete_tlvs(uint32_t vdev_id)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_VDEV_DELETE, {vdev_id});
    return t.bytes();
}

std::vector<uint8_t> wmi_vdev_set_param_tlvs(uint32_t vdev_id, uint32_t param_id, uint32_t value)
{
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_VDEV_SET_PARAM, {vdev_id, param_id, value});
    return t.bytes();
}

bool wmi_vdev_delete_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_resp &out, std::string *why)
{
    auto fail = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    if (p == nullptr || n < 4)
        return fail("no TLV header");
    const uint32_t h = get32(p);
    if ((h >> 16) != WMI_HOST_TAG_VDEV_DELETE_RESP)
        return fail("wrong tag");
    const uint32_t len = h & 0xFFFF;
    if (len < 4)
        return fail("TLV shorter than the vdev id");
    if (len > n - 4)
        return fail("TLV runs past the event");
    out.vdev_id = get32(p + 4);
    return true;
}

std::string wmi_vdev_create_line(const wmi_vdev_create_params &p)
{
    char b[160];
    snprintf(b, sizeof b, "vdev create: vdev %u type %u (%s) sub-type %u MAC %s pdev %u flags 0x%x", p.vdev_id, p.type,
             type_name(p.type), p.subtype, wmi_mac_text(p.mac).c_str(), p.pdev_id, p.flags);
    return b;
}

std::string wmi_vdev_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_VDEV_DELETE_RESP)
        return "";
    wmi_vdev_delete_resp r;
    std::string why;
    if (!wmi_vdev_delete_resp_decode(e.payload.data(), e.payload.size(), r, &why))
        return "vdev delete response: malformed: " + why;
    return "vdev delete response: vdev " + std::to_string(r.vdev_id);
}

}  // namespace host
