/*
 * Decoder of the DCS interference event (see wmi_host_dcs.h).
 */
#include "host/wmi_host_dcs.h"

#include <vector>

#include "host/wmi_host_tlv.h"

namespace host {

// Decodes an interference event into a wmi_dcs and words it as one line. A tlv_reader walks the
// payload in its fixed order: the head TLV, the CW array, the WLAN array, then the AWGN and OBSS
// arrays. Positions it hands out are offsets from p, and each array may hold one record at most.
// wmi_dcs_event_detail prints whichever parts the have_ flags mark as present. After a failure,
// out may hold the parts read so far, so the return value must be tested first.
bool wmi_dcs_decode(const uint8_t *p, size_t n, wmi_dcs &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_DCS, 12, f, "interference", why))
        return false;
    out.type = rd32(p + f.val);
    out.pdev_id = rd32(p + f.val + 4);
    std::vector<size_t> vals;
    if (!r.array(WMI_HOST_TAG_DCS_CW, 4, vals, "CW records", why))
        return false;
    if (vals.size() > 1)
        return fail(why, fmt("CW records: %zu records, one expected", vals.size()));
    if (!vals.empty()) {
        out.have_cw = true;
        out.cw_mhz = rd32(p + vals[0]);
    }
    if (!r.array(WMI_HOST_TAG_DCS_WLAN, 60, vals, "WLAN statistics", why))
        return false;
    if (vals.size() > 1)
        return fail(why, fmt("WLAN statistics: %zu records, one expected", vals.size()));
    if (!vals.empty()) {
        out.have_wlan = true;
        // The 60-byte record is 15 words, which is also the size of out.wlan.
        for (size_t i = 0; i < 15; i++)
            out.wlan[i] = rd32(p + vals[0] + 4 * i);
    }
    const struct {
        uint16_t tag;
        const char *what;
    } kinds[] = {{WMI_HOST_TAG_DCS_AWGN, "AWGN records"}, {WMI_HOST_TAG_DCS_OBSS, "OBSS records"}};
    // The CW and WLAN arrays must be there even when empty, but the event may end before either of
    // these two. An OBSS record is reached by way of an AWGN array, which is then empty.
    for (const auto &k : kinds) {
        if (r.at_end())
            break;
        if (!r.array(k.tag, 20, vals, k.what, why))
            return false;
        if (vals.size() > 1)
            return fail(why, fmt("%s: %zu records, one expected", k.what, vals.size()));
        if (vals.empty())
            continue;
        // Both kinds share out.chan, so a second record would overwrite the first.
        if (out.have_chan)
            return fail(why, "both an AWGN and an OBSS record");
        const size_t v = vals[0];
        // The record's word order matches the member order of wmi_dcs_chan; reordering the struct
        // would mix up the values.
        out.chan = {rd32(p + v), rd32(p + v + 4), rd32(p + v + 8), rd32(p + v + 12), rd32(p + v + 16)};
        out.have_chan = true;
    }
    return r.rest_ok(why);
}

std::string wmi_dcs_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_DCS)
        return "";
    wmi_dcs d;
    std::string why;
    if (!wmi_dcs_decode(e.payload.data(), e.payload.size(), d, &why))
        return "interference: malformed: " + why;
    // The kind comes from the type word alone, while the details below follow the records that
    // came, so type 4 without a record prints just "AWGN on pdev".
    const char *kind = d.type == 1 ? "CW" : d.type == 2 ? "WLAN" : d.type == 4 ? "AWGN" : d.type == 16 ? "OBSS" : "?";
    std::string line = wmi_decode::fmt("interference: %s on pdev %u", kind, d.pdev_id);
    if (d.have_chan)
        line += wmi_decode::fmt(", %u MHz width %u (centre %u/%u), segments 0x%x",
                                d.chan.mhz,
                                d.chan.width,
                                d.chan.cfreq0,
                                d.chan.cfreq1,
                                d.chan.bitmap);
    if (d.have_cw)
        line += wmi_decode::fmt(" at %u MHz", d.cw_mhz);
    if (d.have_wlan)
        line += wmi_decode::fmt(
            ", %u MHz: cycle %u busy %u tx %u rx %u rx-for-us %u, tsf 0x%x (+%u us), mpdu %u fcs-err %u",
            d.wlan[6],
            d.wlan[0],
            d.wlan[1],
            d.wlan[2],
            d.wlan[3],
            d.wlan[4],
            d.wlan[9],
            d.wlan[10],
            d.wlan[11],
            d.wlan[12]);
    return line;
}

}  // namespace host
