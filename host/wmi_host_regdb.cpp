/*
 * The host peer's regulatory commands and events (the byte layouts are in
 * wmi_host_regdb.h).
 */
#include "host/wmi_host_regdb.h"

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

std::vector<uint8_t> wmi_set_init_country_tlvs(uint32_t pdev_id, uint32_t cc_type, uint32_t cc_value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_SET_INIT_COUNTRY, {pdev_id, cc_type, cc_value});
}

bool wmi_reg_chan_list_decode(const uint8_t *p, size_t n, wmi_reg_chan_list &out, std::string *why)
{
    auto fail = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_REG_CHAN_LIST, 56))
        return fail(w);
    out.pdev_id = rd32(p + 4);
    const uint32_t a = rd32(p + 12);
    out.alpha2[0] = (char)(a & 0xFF);
    out.alpha2[1] = (char)((a >> 8) & 0xFF);
    uint32_t *f[] = {&out.status,
                     &out.country_id,
                     &out.domain_code,
                     &out.dfs_region,
                     &out.phy_bitmap,
                     &out.min_bw_2g,
                     &out.max_bw_2g,
                     &out.min_bw_5g,
                     &out.max_bw_5g,
                     &out.n_2g,
                     &out.n_5g};
    for (size_t i = 0; i < sizeof f / sizeof f[0]; i++)
        *f[i] = rd32(p + 16 + 4 * i);
    size_t at = 4 + (rd32(p) & 0xFFFF);
    if (at + 4 > n)
        return fail("no rule array");
    const uint32_t ah = rd32(p + at);
    if ((ah >> 16) != 0x12)
        return fail("rule array has the wrong tag");
    const size_t alen = ah & 0xFFFF;
    at += 4;
    if (alen > n - at)
        return fail("rule array runs past the event");
    const size_t end = at + alen;
    while (at + 16 <= end) {
        const uint32_t h = rd32(p + at);
        if ((h >> 16) != WMI_HOST_TAG_REG_RULE || (h & 0xFFFF) < 12)
            return fail("a rule TLV has the wrong tag or length");
        wmi_reg_rule r;
        const uint32_t w1 = rd32(p + at + 4), w2 = rd32(p + at + 8), w3 = rd32(p + at + 12);
        r.start = (uint16_t)w1;
        r.end = (uint16_t)(w1 >> 16);
        r.max_bw = (uint16_t)w2;
        r.power = (uint8_t)(w2 >> 16);
        r.gain = (uint8_t)(w2 >> 24);
        r.flags = (uint16_t)w3;
        out.rules.push_back(r);
        at += 4 + (h & 0xFFFF);
    }
    return true;
}

std::string wmi_reg_chan_list_line(const wmi_reg_chan_list &r)
{
    std::string s = fmt("reg rules: pdev %u country \"%s\" (%u) domain 0x%x status %u DFS region %u phys 0x%x "
                        "2.4 GHz %u rules %u-%u MHz, 5 GHz %u rules %u-%u MHz:",
                        r.pdev_id,
                        r.alpha2,
                        r.country_id,
                        r.domain_code,
                        r.status,
                        r.dfs_region,
                        r.phy_bitmap,
                        r.n_2g,
                        r.min_bw_2g,
                        r.max_bw_2g,
                        r.n_5g,
                        r.min_bw_5g,
                        r.max_bw_5g);
    for (const wmi_reg_rule &x : r.rules)
        s += fmt(" %u-%u/%u@%u+%u:0x%x", x.start, x.end, x.max_bw, x.power, x.gain, x.flags);
    return s;
}

bool wmi_reg_chan_list_ext_decode(const uint8_t *p, size_t n, wmi_reg_chan_list_ext &out, std::string *why)
{
    auto fail = [why](const char *w) {
        if (why)
            *why = w;
        return false;
    };
    if (const char *w = head_fault(p, n, 0x3AA, 312))
        return fail(w);
    wmi_reg_chan_list &b = out.base;
    b.pdev_id = rd32(p + 4);
    const uint32_t a = rd32(p + 12);
    b.alpha2[0] = (char)(a & 0xFF);
    b.alpha2[1] = (char)((a >> 8) & 0xFF);
    uint32_t *f[] = {&b.status,
                     &b.country_id,
                     &b.domain_code,
                     &b.dfs_region,
                     &b.phy_bitmap,
                     &b.min_bw_2g,
                     &b.max_bw_2g,
                     &b.min_bw_5g,
                     &b.max_bw_5g,
                     &b.n_2g,
                     &b.n_5g,
                     &out.superdomain};
    for (size_t i = 0; i < sizeof f / sizeof f[0]; i++)
        *f[i] = rd32(p + 16 + 4 * i);
    for (size_t k = 0; k < 9; k++)
        out.n_6g[k] = rd32(p + 4 + 4 * (15 + k));
    size_t at = 4 + (rd32(p) & 0xFFFF);
    for (int arr = 0; arr < 2; arr++) {
        if (at + 4 > n)
            return fail("a rule array is missing");
        const uint32_t ah = rd32(p + at);
        if ((ah >> 16) != 0x12)
            return fail("a rule array has the wrong tag");
        const size_t alen = ah & 0xFFFF;
        at += 4;
        if (alen > n - at)
            return fail("a rule array runs past the event");
        const size_t end = at + alen;
        for (; at + 16 <= end; at += 16) {
            const uint32_t h = rd32(p + at);
            if ((h >> 16) != (arr == 0 ? WMI_HOST_TAG_REG_RULE : 0x3ABu) || (h & 0xFFFF) != 12)
                return fail("a rule TLV has the wrong tag or length");
            const uint32_t w1 = rd32(p + at + 4), w2 = rd32(p + at + 8), w3 = rd32(p + at + 12);
            if (arr == 0) {
                wmi_reg_rule r;
                r.start = (uint16_t)w1, r.end = (uint16_t)(w1 >> 16), r.max_bw = (uint16_t)w2;
                r.power = (uint8_t)(w2 >> 16), r.gain = (uint8_t)(w2 >> 24), r.flags = (uint16_t)w3;
                b.rules.push_back(r);
            } else {
                wmi_reg_rule_6g r;
                r.start = (uint16_t)w1, r.end = (uint16_t)(w1 >> 16), r.max_bw = (uint16_t)w2;
                r.power = (uint8_t)(w2 >> 16), r.psd_flag = (uint8_t)(w3 >> 16), r.psd = (int8_t)(w3 >> 24);
                out.rules_6g.push_back(r);
            }
        }
        at = end;
    }
    return true;
}

std::string wmi_regdb_event_detail(const wmi_event &e)
{
    if (e.id == WMI_HOST_EVT_REG_CHAN_LIST_EXT) {
        wmi_reg_chan_list_ext x;
        std::string why;
        if (!wmi_reg_chan_list_ext_decode(e.payload.data(), e.payload.size(), x, &why))
            return "reg rules ext: malformed: " + why;
        std::string s = wmi_reg_chan_list_line(x.base);
        s += fmt(
            "; 6 GHz superdomain %u, AP LPI/SP/VLP %u/%u/%u rules:", x.superdomain, x.n_6g[0], x.n_6g[1], x.n_6g[2]);
        for (const wmi_reg_rule_6g &r : x.rules_6g)
            s += r.psd_flag ? fmt(" %u-%u/%u@%u psd %d", r.start, r.end, r.max_bw, r.power, r.psd)
                            : fmt(" %u-%u/%u@%u", r.start, r.end, r.max_bw, r.power);
        return s;
    }
    if (e.id != WMI_HOST_EVT_REG_CHAN_LIST)
        return "";
    wmi_reg_chan_list r;
    std::string why;
    if (!wmi_reg_chan_list_decode(e.payload.data(), e.payload.size(), r, &why))
        return "reg rules: malformed: " + why;
    return wmi_reg_chan_list_line(r);
}

}  // namespace host
