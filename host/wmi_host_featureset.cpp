/*
 * The host peer's supported-feature-set command and the decoder of its
 * answer (the byte layouts are in wmi_host_featureset.h).
 */
#include "host/wmi_host_featureset.h"

#include "host/wmi_host_pdev.h"
#include "host/wmi_host_tlv.h"

namespace host {

namespace {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

constexpr uint16_t kTagHead = 0x34F;
constexpr uint16_t kTagU32 = 0x10;
constexpr uint16_t kTagBytes = 0x11;
constexpr char kVendor[3] = {'W', 'J', 'X'};
/* Data bytes before the records: 0, the level and the vendor tag. */
constexpr size_t kRecsAt = 5;

// Returns false in every case, so a decoder can refuse and give its reason in one statement; a
// null why just drops the reason.
bool bad(std::string *why, const std::string &w)
{
    if (why)
        *why = w;
    return false;
}

}  // namespace

std::vector<uint8_t> wmi_feature_set_tlvs(uint32_t pdev_id, const std::vector<uint32_t> *bitmap)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_GET_FEATURE_SET), {pdev_id});
    // Null and empty differ: an empty bitmap still adds the TLV, with zero data bytes.
    if (bitmap != nullptr) {
        std::vector<uint8_t> b;
        for (uint32_t w : *bitmap)
            for (int i = 0; i < 4; i++)
                b.push_back(static_cast<uint8_t>(w >> (8 * i)));
        t.add(kTagU32, b.data(), b.size());
    }
    return t.bytes();
}

bool wmi_feature_set_decode(const uint8_t *p, size_t n, wmi_feature_set &out, std::string *why)
{
    if (const char *w = head_fault(p, n, kTagHead, 8))
        return bad(why, w);
    // head_fault has already bounded the first TLV, so second cannot pass n and n - second cannot
    // wrap. With an 8-byte head it is 12.
    const size_t second = 4 + (rd32(p) & 0xFFFF);
    if (n - second < 4)
        return bad(why, "no byte array");
    const uint32_t h = rd32(p + second);
    if ((h >> 16) != kTagBytes)
        return bad(why, "second TLV is not a byte array");
    const size_t alen = h & 0xFFFF;
    if (alen > n - second - 4)
        return bad(why, "byte array runs past the event");
    const uint8_t *a = p + second + 4;
    if (alen < kRecsAt || a[2] != kVendor[0] || a[3] != kVendor[1] || a[4] != kVendor[2])
        return bad(why, "no vendor tag WJX: not the feature set");
    // out stays as the caller left it until the vendor tag has matched; a refusal after this point
    // leaves it partly filled.
    out = wmi_feature_set{};
    out.data_len = rd32(p + 4);
    // The record checks below measure against data_len alone, so this test is what keeps them
    // inside the array. A length of 71 in 72 bytes passes and leaves the last byte unparsed.
    if (out.data_len > alen)
        return bad(why, fmt("data length %u past the %zu-byte array", out.data_len, alen));
    out.level = a[1];
    size_t at = kRecsAt;
    // The streams record has no length byte, so the loop below could not parse it; it is taken as
    // five fixed bytes, and data_len must be at least 10.
    if (out.data_len < at + 5 || a[at] != 4)
        return bad(why, "no streams record");
    out.streams = static_cast<uint16_t>(a[at + 1] | a[at + 2] << 8);
    out.pair[0] = a[at + 3];
    out.pair[1] = a[at + 4];
    at += 5;
    while (at < out.data_len) {
        if (out.data_len - at < 2)
            return bad(why, fmt("record header cut short at data byte %zu", at));
        wmi_feature_rec r;
        r.type = a[at];
        const size_t len = a[at + 1];
        // The header test above left at least two bytes, so the subtraction cannot wrap. A zero
        // length gives an empty value, and at still advances by two, so the loop ends.
        if (len > out.data_len - at - 2)
            return bad(why, fmt("record type %u runs past the data", r.type));
        r.value.assign(a + at + 2, a + at + 2 + len);
        out.recs.push_back(r);
        at += 2 + len;
    }
    // With second at 12 and a 72-byte array this is 88, which in a 100-byte event leaves a 4-byte
    // header and 8 bytes of text.
    const size_t third = second + 4 + alen;
    // The name is optional: fewer than 4 bytes left over is no error and leaves it empty.
    if (n - third >= 4) {
        const uint32_t h3 = rd32(p + third);
        const size_t l3 = h3 & 0xFFFF;
        if ((h3 >> 16) != kTagBytes || l3 > n - third - 4)
            return bad(why, "third TLV is not a whole byte array");
        out.name = wmi_decode::printable(p + third + 4, l3);
    }
    return true;
}

std::string wmi_feature_set_line(const wmi_feature_set &f)
{
    std::string s = fmt("supported feature set: level %u, streams 0x%04x,", f.level, f.streams);
    for (const wmi_feature_rec &r : f.recs) {
        s += fmt(" %u=", r.type);
        for (size_t i = 0; i < r.value.size(); i++)
            s += fmt(i == 0 ? "%02x" : ".%02x", r.value[i]);
    }
    if (!f.name.empty())
        s += " (" + f.name + ")";
    return s;
}

std::string wmi_featureset_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_OEM_DATA)
        return "";
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    /* Another report of the same id (no vendor tag where the feature set
     * has it) is the other decoders' to print. */
    if (head_fault(p, n, kTagHead, 8) != nullptr)
        return "";
    const size_t second = 4 + (rd32(p) & 0xFFFF);
    // Offset 6 skips the array header, the zero and the level. The array's tag is not tested here,
    // so vendor bytes under a wrong tag are reported as malformed instead of giving an empty line.
    if (n - second < 4 + kRecsAt || (rd32(p + second) & 0xFFFF) < kRecsAt ||
        std::string(reinterpret_cast<const char *>(p + second + 6), 3) != std::string(kVendor, 3))
        return "";
    wmi_feature_set f;
    std::string why;
    if (wmi_feature_set_decode(p, n, f, &why))
        return wmi_feature_set_line(f);
    return "supported feature set: malformed: " + why;
}

}  // namespace host
