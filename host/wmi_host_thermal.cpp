/*
 * The host peer's thermal throttling command and statistics event:
 * builder and decoder (the byte layouts are in wmi_host_thermal.h).
 */
#include "host/wmi_host_thermal.h"

#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_encode::put32;

}  // namespace

// Serialises the level records into a scratch buffer first, because the array's TLV is added with
// their total size. With no levels the array is still added, with length zero.
std::vector<uint8_t> wmi_thermal_conf_tlvs(uint32_t pdev_id, uint32_t enable, uint32_t dc, int32_t dc_per_event,
                                           uint32_t count, const std::vector<wmi_thermal_level> &levels)
{
    std::vector<uint8_t> arr;
    for (const wmi_thermal_level &l : levels) {
        // The length counts the five words after the header, 5 x 4 = 20, so it must change with
        // any field added to the record. The whole header word is 0x03C50014.
        put32(arr, static_cast<uint32_t>(WMI_HOST_TAG_THERM_THROT_LEVEL) << 16 | 20u);
        // The cast keeps the two's complement bits: -5 goes out as 0xFFFFFFFB, and the decoder's
        // cast of the temperature is the reverse step.
        put32(arr, static_cast<uint32_t>(l.lw));
        put32(arr, static_cast<uint32_t>(l.hw));
        put32(arr, l.dcoffpercent);
        put32(arr, l.prio);
        put32(arr, l.put_red_25db);
    }
    wmi_tlv_builder t;
    t.add_u32(WMI_HOST_TAG_THERM_THROT_CONF, {pdev_id, enable, dc, static_cast<uint32_t>(dc_per_event), count});
    t.add(wmi_decode::kTagArray, arr.data(), arr.size());
    return t.bytes();
}

// Takes the fixed part, the level array and the tail in that order, since each step starts where
// the reader stopped. A false return can leave out partly filled.
bool wmi_thermal_stats_decode(const uint8_t *p, size_t n, wmi_thermal_stats &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    if (p == nullptr)
        return fail(why, "no bytes");
    tlv_reader r(p, 0, n);
    tlv_at fixed, arr;
    if (!r.need(WMI_HOST_TAG_THERM_THROT_STATS, 16, fixed, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + fixed.val);
    out.level = rd32(p + fixed.val + 4);
    out.temp = static_cast<int32_t>(rd32(p + fixed.val + 8));
    out.num_levels = rd32(p + fixed.val + 12);
    if (!r.need(kTagArray, 0, arr, "level array", why))
        return false;
    // Whole records keep the loop's reads inside the array: each is a 4-byte header and two words,
    // so 48 bytes give 4 levels.
    if (arr.len % 12 != 0)
        return fail(why, fmt("level array of %u bytes is not whole 12-byte records", arr.len));
    for (size_t at = arr.val; at < arr.val + arr.len; at += 12) {
        const uint32_t h = rd32(p + at);
        if ((h >> 16) != WMI_HOST_TAG_THERM_THROT_LEVEL_STATS || (h & 0xFFFF) != 8)
            return fail(why, fmt("level record at byte %zu: header 0x%08x", at, h));
        out.levels.push_back({rd32(p + at + 4), rd32(p + at + 8)});
    }
    // The loop is bounded by the array's length, not by the count the event announces; the two are
    // only compared here.
    if (out.levels.size() != out.num_levels)
        return fail(why, fmt("%u levels announced, %zu sent", out.num_levels, out.levels.size()));
    return r.rest_ok(why);
}

std::string wmi_thermal_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_THERM_THROT_STATS)
        return "";
    wmi_thermal_stats s;
    std::string why;
    if (!wmi_thermal_stats_decode(e.payload.data(), e.payload.size(), s, &why))
        return "thermal stats: malformed: " + why;
    std::string out = "thermal stats: pdev " + std::to_string(s.pdev_id) + ", level " + std::to_string(s.level) + ", " +
                      std::to_string(s.temp) + " C, " + std::to_string(s.num_levels) + " levels:";
    for (const auto &l : s.levels)
        out += " " + std::to_string(l.first) + "/" + std::to_string(l.second);
    return out;
}

}  // namespace host
