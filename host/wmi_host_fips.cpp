/*
 * The host peer's FIPS test and its answer (layouts in wmi_host_fips.h).
 */
#include "host/wmi_host_fips.h"

#include "host/wmi_host_pdev.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

constexpr uint16_t kTagBytes = 0x11, kTagFips = 0x1E0;
constexpr size_t kKeyField = 32;
constexpr size_t kFixed = 12; /* pdev id, status, data length */

using wmi_encode::put32;

}  // namespace

std::vector<uint8_t> wmi_pdev_fips_tlvs(const wmi_fips_req &r)
{
    std::vector<uint8_t> fixed;
    put32(fixed, r.pdev_id);
    put32(fixed, r.op);
    put32(fixed, r.engine);
    // UINT32_MAX asks for the real size; any other value goes out as given, so the length word can
    // differ from the bytes carried.
    put32(fixed, r.key_len == UINT32_MAX ? static_cast<uint32_t>(r.key.size()) : r.key_len);
    // The field is 32 bytes whatever the key's size, which keeps the data length word at offset 48
    // and the fixed part at 52 bytes.
    for (size_t i = 0; i < kKeyField; i++)
        fixed.push_back(i < r.key.size() ? r.key[i] : 0);
    put32(fixed, r.data_len == UINT32_MAX ? static_cast<uint32_t>(r.data.size()) : r.data_len);
    std::vector<uint8_t> data = r.data;
    // Rounds up to a word: 17 bytes become 20, 16 stay 16. The length word above came from r.data,
    // so it does not count the padding.
    data.resize((data.size() + 3) & ~size_t{3}, 0);
    wmi_tlv_builder t;
    t.add(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_FIPS), fixed.data(), fixed.size());
    t.add(kTagBytes, data.data(), data.size());
    return t.bytes();
}

bool wmi_fips_result_decode(const uint8_t *p, size_t n, wmi_fips_result &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at f, a;
    if (!r.need(kTagFips, kFixed, f, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + f.val);
    out.status = rd32(p + f.val + 4);
    const uint32_t len = rd32(p + f.val + 8);
    if (!r.need(kTagBytes, 0, a, "result", why))
        return false;
    // The named length may be smaller than the array, whose extra bytes are dropped, but not
    // larger, or the copy below would read past the TLV.
    if (len > a.len)
        return fail(why, fmt("result: %u bytes named, %u carried", len, a.len));
    // A nonzero status decodes only with an empty result.
    if (out.status != 0 && len != 0)
        return fail(why, fmt("result: %u bytes with status %u", len, out.status));
    out.data.assign(p + a.val, p + a.val + len);
    // out is already filled here, but it counts only if the bytes after the result pass too.
    return r.rest_ok(why);
}

std::string wmi_fips_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_PDEV_FIPS)
        return "";
    wmi_fips_result res;
    std::string why;
    if (!wmi_fips_result_decode(e.payload.data(), e.payload.size(), res, &why))
        return "fips: " + why;
    std::string s = wmi_decode::fmt("fips pdev %u status %u: %zu bytes", res.pdev_id, res.status, res.data.size());
    if (!res.data.empty())
        s += " ";
    for (uint8_t b : res.data)
        s += wmi_decode::fmt("%02x", b);
    return s;
}

}  // namespace host
