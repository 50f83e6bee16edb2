/*
 * The host peer's coex configuration commands and the BT-profile report
 * (the byte layouts are in wmi_host_coex.h).
 */
#include "host/wmi_host_coex.h"

#include <string>

#include "host/wmi_host_tlv.h"

namespace host {

using wmi_decode::fmt;
using wmi_decode::head_fault;
using wmi_decode::rd32;

namespace {

constexpr uint16_t kArrayStruc = 18;

// The word goes out lowest byte first whatever the byte order of the machine, so 0x29003 is
// appended as 03 90 02 00.
void put32(std::vector<uint8_t> &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(w >> (8 * i)));
}

/* One 36-byte record, its own TLV header first. */
std::vector<uint8_t> rec_bytes(const wmi_coex_rec &r)
{
    std::vector<uint8_t> b;
    // The tag fills the upper half of the header word and the length the lower half. The length
    // leaves out the header itself: 36 - 4 = 32, which gives 0x01F80020.
    put32(b, (uint32_t)WMI_HOST_TAG_COEX_CONFIG << 16 | (uint32_t)(WMI_HOST_COEX_REC_BYTES - 4));
    put32(b, r.vdev_id);
    put32(b, r.type);
    // Six words go out for any input: missing ones as zero, extra ones dropped. This keeps the
    // record at 4 + 8 + 24 = 36 bytes, the size the multi-config array length is computed from.
    for (size_t i = 0; i < WMI_HOST_COEX_REC_WORDS; i++)
        put32(b, i < r.words.size() ? r.words[i] : 0u);
    return b;
}

std::string words_text(const wmi_coex_rec &r)
{
    std::string s;
    // The same limit as in rec_bytes, so the text shows no word that is not sent. The zero padding
    // is not shown.
    for (size_t i = 0; i < r.words.size() && i < WMI_HOST_COEX_REC_WORDS; i++)
        s += fmt(" %u", r.words[i]);
    return s.empty() ? std::string(" none") : s;
}

}  // namespace

std::vector<uint8_t> wmi_coex_config_tlvs(const wmi_coex_rec &r) { return rec_bytes(r); }

// The first number ends at ':' and later ones at ',', so "23:1,2" gives type 23 and words 1 and 2,
// while "23,1" is refused. On failure out is left alone; on success it is replaced whole, which
// sets its vdev_id to 0.
bool wmi_coex_rec_parse(const std::string &text, wmi_coex_rec &out)
{
    wmi_coex_rec r;
    std::vector<uint32_t> nums;
    size_t at = 0;
    // Equality is let in so that an empty text, or the nothing after a trailing separator as in
    // "23:", still yields an empty piece and is refused below.
    while (at <= text.size()) {
        const size_t sep = text.find(nums.empty() ? ':' : ',', at);
        const std::string one = text.substr(at, sep == std::string::npos ? std::string::npos : sep - at);
        // Ten characters are enough for 4294967295 and 0xFFFFFFFF.
        if (one.empty() || one.size() > 10)
            return false;
        size_t used = 0;
        unsigned long long v = 0;
        try {
            v = std::stoull(one, &used, 0);
        } catch (...) {
            return false;
        }
        // stoull stops quietly at the first character it cannot use, so "12x" is caught by the
        // used count. The range check keeps the cast below from dropping high bits.
        if (used != one.size() || v > 0xFFFFFFFFull)
            return false;
        nums.push_back((uint32_t)v);
        if (sep == std::string::npos)
            break;
        at = sep + 1;
    }
    if (nums.empty() || nums.size() > 1 + WMI_HOST_COEX_REC_WORDS)
        return false;
    r.type = nums[0];
    r.words.assign(nums.begin() + 1, nums.end());
    out = r;
    return true;
}

std::vector<uint8_t> wmi_coex_multi_config_tlvs(const std::vector<wmi_coex_rec> &recs, int64_t count)
{
    std::vector<uint8_t> b;
    put32(b, (uint32_t)WMI_HOST_TAG_COEX_MULTI_CONFIG << 16 | 4u);
    put32(b, count < 0 ? (uint32_t)recs.size() : (uint32_t)count);
    // The length comes from the records present, not from the count word, so a caller can send a
    // count that disagrees: two records with count 5 still give 72 here.
    put32(b, (uint32_t)kArrayStruc << 16 | (uint32_t)(recs.size() * WMI_HOST_COEX_REC_BYTES));
    for (const wmi_coex_rec &r : recs) {
        const std::vector<uint8_t> e = rec_bytes(r);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

std::string wmi_coex_config_line(const wmi_coex_rec &r)
{
    return fmt("coex config: vdev %u type %u words", r.vdev_id, r.type) + words_text(r);
}

std::string wmi_coex_multi_config_line(const std::vector<wmi_coex_rec> &recs)
{
    std::string s = fmt("coex multi-config: %u records:", (uint32_t)recs.size());
    for (size_t i = 0; i < recs.size(); i++)
        s += (i == 0 ? " " : "; ") + fmt("type %u words", recs[i].type) + words_text(recs[i]);
    return s;
}

bool wmi_coex_bt_info_decode(const uint8_t *p, size_t n, uint32_t &value, std::string *why)
{
    // The 4 is the size after the header, and the value is read only once this check has passed.
    // On failure value keeps what it held.
    if (const char *w = head_fault(p, n, WMI_HOST_TAG_COEX_BT_INFO, 4)) {
        if (why)
            *why = w;
        return false;
    }
    value = rd32(p + 4);
    return true;
}

std::string wmi_coex_bt_info_line(uint32_t value)
{
    const char *what = value == 7 ? "a BT profile is active" : value == 8 ? "no BT profile" : "unknown";
    return fmt("coex bt info: %u (%s)", value, what);
}

std::string wmi_coex_event_detail(const wmi_event &e)
{
    // An empty result means another event; a report that fails to decode still gives a line, with
    // the reason.
    if (e.id != WMI_HOST_EVT_COEX_BT_INFO)
        return "";
    uint32_t v = 0;
    std::string why;
    if (!wmi_coex_bt_info_decode(e.payload.data(), e.payload.size(), v, &why))
        return "coex bt info: malformed: " + why;
    return wmi_coex_bt_info_line(v);
}

}  // namespace host
