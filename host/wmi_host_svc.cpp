/*
 * The host peer's decoders of the service-ready events (see wmi_host.h).
 *
 * Each event is a fixed sequence of TLVs; a decoder walks them in that
 * order with a reader that checks every header and value against the
 * payload's end before it reads a byte, and gives up with the first thing
 * that is not where it belongs.  An array (tag 0x12) is walked the same
 * way inside its own length, every record checked for its tag and size.
 * The image's bytes are untrusted: nothing here asserts or reads past
 * them.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_tlv.h"

namespace host {
namespace {

using namespace wmi_decode;

// Turns the payloads of four service-ready events into structs and prints them as one line of
// text. wmi_event_detail picks a decoder by event id, then hands its result to the matching detail
// formatter, or prints the reason the decode failed. The decoders share one pattern: reset the
// output, step a tlv_reader through the payload, copy words out at the offsets it yields, and
// finish with rest_ok. The reader's position is their only shared state, so the order of the calls
// is the order of the wire. wmi_svc_ids_merge and wmi_svc_summary join the results of two separate
// events.
void words(const uint8_t *p, size_t off, uint32_t *out, size_t n)
{
    for (size_t i = 0; i < n; i++)
        out[i] = rd32(p + off + 4 * i);
}

/* The ids of the set bits: the first bits_per_word bits of each word name
 * base + word * bits_per_word + bit. */
void add_ids(std::vector<uint32_t> &out, const uint32_t *w, size_t nwords, uint32_t base, uint32_t bits_per_word)
{
    // Example: bit 5 of word 1 with base 256 and 32 bits per word gives id 256 + 32 + 5 = 293.
    // With 4 bits per word the upper 28 bits of a word are ignored. bits_per_word must not exceed
    // 32, or the shift is undefined.
    for (size_t i = 0; i < nwords; i++)
        for (uint32_t b = 0; b < bits_per_word; b++)
            if (w[i] >> b & 1)
                out.push_back(base + static_cast<uint32_t>(i) * bits_per_word + b);
}

// Ties an array's real length to the count sent elsewhere in the event; a mismatch either way
// fails the decode.
bool count_is(size_t have, uint32_t said, const char *what, std::string *why)
{
    if (have == said)
        return true;
    return fail(why, fmt("%s: %zu records where the count says %u", what, have, said));
}

// Shared by both extended events, which carry this array at different places: last in the first,
// right after the fixed parameters in the second. Records are appended, so the caller must have
// reset out.
bool dma_rings(tlv_reader &r, const uint8_t *p, std::vector<wmi_dma_ring_rec> &out, std::string *why)
{
    std::vector<size_t> v;
    if (!r.array(0x2BF, 20, v, "DMA ring capabilities", why))
        return false;
    for (size_t off : v)
        out.push_back({rd32(p + off), rd32(p + off + 4), rd32(p + off + 8), rd32(p + off + 12), rd32(p + off + 16)});
    return true;
}


}  // namespace

bool wmi_svc_available_decode(const uint8_t *p, size_t n, wmi_svc_available &out, std::string *why)
{
    // The reset comes first, so a reused struct keeps nothing from an earlier event. After a
    // failure the struct may be partly filled, and only the return value tells whether to use it.
    out = {};
    if (p == nullptr)
        n = 0;
    tlv_reader r(p, 0, n);
    tlv_at t;
    if (!r.need(0x22F, 20, t, "extended services 128-255", why))
        return false;
    out.first_id = rd32(p + t.val);
    // The ids below are computed from a constant base of 128, so an event that starts elsewhere
    // would have its services misnumbered; it is refused instead.
    if (out.first_id != WMI_HOST_SVC_LEGACY_IDS)
        return fail(why, fmt("extended services 128-255: first id %u where 128 belongs", out.first_id));
    words(p, t.val + 4, out.ext1, 4);
    if (!r.need(0x10, 32, t, "extended services 256-511", why))
        return false;
    // One 32-byte TLV holds both halves: the first four words cover ids 256-383, the next four
    // 384-511.
    words(p, t.val, out.ext2, 4);
    words(p, t.val + 16, out.ext3, 4);
    if (!r.rest_ok(why))
        return false;
    // Reached only once the whole event has checked out, so a failed decode leaves the service
    // list empty.
    add_ids(out.services, out.ext1, 4, 128, 32);
    add_ids(out.services, out.ext2, 4, 256, 32);
    add_ids(out.services, out.ext3, 4, 384, 32);
    return true;
}

bool wmi_svc_ready_decode(const uint8_t *p, size_t n, wmi_svc_ready &out, std::string *why)
{
    out = {};
    // A null payload is treated as an empty one, so it fails at the first required TLV and is
    // never read.
    if (p == nullptr)
        n = 0;
    tlv_reader r(p, 0, n);
    tlv_at t;
    // The 128 bytes asked for here cover the fixed reads below; the furthest word, at 0x78, ends
    // at 0x7C.
    if (!r.need(0x20, 128, t, "fixed parameters", why))
        return false;
    /* Offsets inside the fixed TLV's value, 4 bytes behind the event's. */
    const size_t v = t.val;
    out.fw_version = rd32(p + v);
    words(p, v + 0x04, out.fw_info, 2);
    out.fw_name = printable(p + v + 0x0C, 8);
    out.cap_byte = rd32(p + v + 0x1C);
    out.cap_word = rd32(p + v + 0x20);
    out.num_chains = rd32(p + v + 0x24);
    words(p, v + 0x28, out.combined_caps, 3);
    out.min_tx_power = rd32(p + v + 0x34);
    out.max_tx_power = rd32(p + v + 0x38);
    // Kept for the check against the capability-record array, which comes later in the event.
    out.cap_rec_count = rd32(p + v + 0x48);
    words(p, v + 0x54, out.bdf_ids, 5);
    out.default_hw_mode = rd32(p + v + 0x78);
    // The PHY parameters are stepped over to reach the bitmap. None of their content is read, so
    // no minimum length is asked.
    if (!r.need(0x21, 0, t, "PHY parameters", why) || !r.need(0x10, 128, t, "legacy service bitmap", why))
        return false;
    words(p, t.val, out.legacy, 32);
    std::vector<size_t> recs;
    if (!r.array(0x22, 16, recs, "capability records", why) ||
        !count_is(recs.size(), out.cap_rec_count, "capability records", why))
        return false;
    for (size_t off : recs) {
        std::vector<uint32_t> w(4);
        words(p, off, w.data(), 4);
        out.cap_recs.push_back(std::move(w));
    }
    // Legacy words carry four ids each, in their low bits: 32 words give ids 0-127, and bit 2 of
    // word 3 is id 14.
    add_ids(out.services, out.legacy, 32, 0, 4);
    return r.rest_ok(why);
}

bool wmi_svc_ready_ext_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext &out, std::string *why)
{
    out = {};
    if (p == nullptr)
        n = 0;
    tlv_reader r(p, 0, n);
    tlv_at t;
    if (!r.need(0x1AC, 76, t, "fixed parameters", why))
        return false;
    words(p, t.val, out.fixed, 19);
    // Takes bits 6-11 of word 15: 0x0A40 gives 0x29.
    out.bb_caps = out.fixed[15] >> 6 & 0x3F;
    if (!r.need(0x212, 8, t, "counts", why))
        return false;
    // Both counts arrive before the arrays they describe. The mode count is used at once, the
    // table count only after the PHY parameters.
    const uint32_t modes = rd32(p + t.val), tables = rd32(p + t.val + 4);
    std::vector<size_t> v;
    if (!r.array(0x211, 12, v, "hardware modes", why) || !count_is(v.size(), modes, "hardware modes", why))
        return false;
    for (size_t off : v)
        out.hw_modes.push_back({rd32(p + off), rd32(p + off + 4), rd32(p + off + 8)});
    if (!r.array(0x210, 236, v, "per-PHY capabilities", why))
        return false;
    // No count is compared with this array; its length is reported as found.
    out.phy_cap_recs = static_cast<uint32_t>(v.size());
    if (!r.need(0x214, 4, t, "PHY count", why))
        return false;
    out.num_phys = rd32(p + t.val);
    if (!r.array(0x213, 40, v, "PHY parameters", why) || !count_is(v.size(), out.num_phys, "PHY parameters", why))
        return false;
    for (size_t off : v)
        out.phy_ids.push_back(rd32(p + off));
    if (!r.array(0x276, 8, v, "chain-mask tables", why) || !count_is(v.size(), tables, "chain-mask tables", why))
        return false;
    // Summed in 64 bits because the counts come from the event: 0xFFFFFFFF and 2 would wrap to 1
    // in 32 bits and match a single record.
    uint64_t entries = 0;
    for (size_t off : v) {
        out.chainmask_tables.emplace_back(rd32(p + off), rd32(p + off + 4));
        entries += rd32(p + off + 4);
    }
    if (!r.array(0x277, 8, v, "chain-mask entries", why))
        return false;
    // The entries of all tables lie in one flat array, so its length must equal the sum: tables of
    // 2 and 3 entries need exactly 5 records.
    if (v.size() != entries)
        return fail(why, fmt("chain-mask entries: %zu records where the tables count %llu", v.size(),
                             static_cast<unsigned long long>(entries)));
    out.chainmask_entries = static_cast<uint32_t>(v.size());
    for (size_t off : v)
        out.chainmask_caps.emplace_back(rd32(p + off), rd32(p + off + 4));
    // The && chain runs left to right and stops at the first failure, which keeps the reader in
    // wire order and leaves why describing that failure.
    return r.need(0x2BC, 4, t, "reserved word", why) && dma_rings(r, p, out.dma_rings, why) && r.rest_ok(why);
}

bool wmi_svc_ready_ext2_decode(const uint8_t *p, size_t n, wmi_svc_ready_ext2 &out, std::string *why)
{
    out = {};
    if (p == nullptr)
        n = 0;
    tlv_reader r(p, 0, n);
    tlv_at t;
    if (!r.need(0x334, 76, t, "fixed parameters", why))
        return false;
    words(p, t.val, out.fixed, 19);
    if (!dma_rings(r, p, out.dma_rings, why))
        return false;
    std::vector<size_t> v;
    if (!r.array(0x36F, 188, v, "per-PHY extended capabilities", why))
        return false;
    out.phy_cap2_recs = static_cast<uint32_t>(v.size());
    if (!r.array(0x370, 24, v, "frequency ranges", why))
        return false;
    for (size_t off : v)
        out.freq_ranges.push_back({rd32(p + off), rd32(p + off + 4), rd32(p + off + 8), rd32(p + off + 12),
                                   rd32(p + off + 16), rd32(p + off + 20)});
    if (!r.need(0x387, 8, t, "fixed pair", why))
        return false;
    // Scan radios are a run of separate TLVs without an array around them or a count. The loop
    // ends at the first other tag, and none at all is accepted. take_if is given no size, so the
    // length is checked here before the two words are read.
    while (r.take_if(0x39D, t)) {
        if (t.len < 8)
            return fail(why, fmt("scan radio %zu: %u bytes, 8 needed", out.scan_radios.size(), t.len));
        out.scan_radios.emplace_back(rd32(p + t.val), rd32(p + t.val + 4));
    }
    // Walked for its structure and to move the reader on; the records are not kept.
    if (!r.array(0x3ED, 8, v, "per-index capabilities", why))
        return false;
    // These three TLVs must be present in this order, though their words are not stored.
    for (uint16_t tag : {0x3FA, 0x400, 0x402})
        if (!r.need(tag, 8, t, "fixed words", why))
            return false;
    if (!r.need(0x412, 12, t, "board data and calibration versions", why))
        return false;
    out.bdf_version = rd32(p + t.val);
    out.cal_version = rd32(p + t.val + 4);
    out.cal_status = rd32(p + t.val + 8);
    if (!r.need(0x15, 8, t, "transmit power range", why))
        return false;
    // The range is signed, so 0xFFFFFFF6 becomes -10 and prints that way.
    out.tx_power_min = static_cast<int32_t>(rd32(p + t.val));
    out.tx_power_max = static_cast<int32_t>(rd32(p + t.val + 4));
    if (!r.need(0x47B, 8, t, "board-data array", why) || !r.need(0x4B2, 8, t, "board-data array", why))
        return false;
    // Bands repeat like the scan radios. A full 20 bytes are demanded although only the first word
    // is kept.
    while (r.take_if(0x4B3, t)) {
        if (t.len < 20)
            return fail(why, fmt("band %zu: %u bytes, 20 needed", out.bands.size(), t.len));
        out.bands.push_back(rd32(p + t.val));
    }
    return r.rest_ok(why);
}

// Gives a sorted list without duplicates. Sorting must come first, because std::unique drops only
// equal neighbours. Lists from the two decoders cannot overlap (0-127 and 128-511), but the merge
// does not depend on that.
std::vector<uint32_t> wmi_svc_ids_merge(const wmi_svc_ready &ready, const wmi_svc_available &avail)
{
    std::vector<uint32_t> ids = ready.services;
    ids.insert(ids.end(), avail.services.begin(), avail.services.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Ids 1, 5 and 130 give "1 5 130"; an empty list gives "none", so the callers' text does not end
// at a bare colon.
std::string wmi_svc_ids_text(const std::vector<uint32_t> &ids)
{
    if (ids.empty())
        return "none";
    std::string s;
    for (uint32_t id : ids)
        s += (s.empty() ? "" : " ") + std::to_string(id);
    return s;
}

std::string wmi_svc_summary(const wmi_svc_ready &ready, const wmi_svc_available &avail)
{
    std::vector<uint32_t> ids = wmi_svc_ids_merge(ready, avail);
    return fmt("service ready: fw version 0x%08x \"%s\", %zu services: ", ready.fw_version, ready.fw_name.c_str(),
               ids.size()) +
           wmi_svc_ids_text(ids);
}

namespace {

std::string available_detail(const wmi_svc_available &a)
{
    return fmt("service available: first id %u, %zu ext services: ", a.first_id, a.services.size()) +
           wmi_svc_ids_text(a.services);
}

std::string ready_detail(const wmi_svc_ready &r)
{
    return fmt("service ready: fw version 0x%08x \"%s\" chains %u tx power %u-%u bdf version 0x%x board data rev "
               "0x%x cap records %zu, %zu legacy services: ",
               r.fw_version, r.fw_name.c_str(), r.num_chains, r.min_tx_power, r.max_tx_power, r.bdf_ids[0],
               r.bdf_ids[4], r.cap_recs.size(), r.services.size()) +
           wmi_svc_ids_text(r.services);
}

std::string ext_detail(const wmi_svc_ready_ext &e)
{
    std::string modes;
    for (const wmi_hw_mode_rec &m : e.hw_modes)
        modes += fmt("%s%u:0x%x", modes.empty() ? "" : " ", m.mode_id, m.phy_bitmap);
    // The first mask brings the ": " that joins the list to the entry count, so no masks leaves
    // nothing behind it. The pair 0x3, 0x6000 prints as "0x3 tx rx".
    std::string masks;
    for (const auto &c : e.chainmask_caps)
        masks += fmt("%s0x%x%s%s",
                     masks.empty() ? ": " : ", ",
                     c.first,
                     c.second & 0x2000u ? " tx" : "",
                     c.second & 0x4000u ? " rx" : "");
    std::string rings;
    for (const wmi_dma_ring_rec &d : e.dma_rings)
        rings += fmt("%smodule %u pdev %u elems %u size %u align %u", rings.empty() ? "" : ", ", d.module_id,
                     d.pdev_id, d.min_elems, d.min_buf_size, d.min_buf_align);
    // The bracketed temporary string behind c_str() lives until the full expression ends, which is
    // after fmt returns. Moving that pointer into a variable first would leave it dangling.
    return fmt("service ready ext: hw modes %zu%s, phy caps %u, phys %u, bb caps 0x%x, chain-mask tables %zu "
               "(%u entries%s), dma rings %zu",
               e.hw_modes.size(),
               modes.empty() ? "" : (" [" + modes + "]").c_str(),
               e.phy_cap_recs,
               e.num_phys,
               e.bb_caps,
               e.chainmask_tables.size(),
               e.chainmask_entries,
               masks.c_str(),
               e.dma_rings.size()) +
           (rings.empty() ? "" : " [" + rings + "]");
}

std::string ext2_detail(const wmi_svc_ready_ext2 &e)
{
    std::string ranges;
    for (const wmi_freq_range_rec &f : e.freq_ranges)
        ranges += fmt("%sphy %u 2g %u-%u 5g %u-%u modes 0x%x", ranges.empty() ? "" : ", ", f.phy_id, f.low_2ghz,
                      f.high_2ghz, f.low_5ghz, f.high_5ghz, f.wireless_modes);
    return fmt("service ready ext2: phy caps %u, freq ranges %zu%s, scan radios %zu, bdf version %u cal version %u "
               "status %u, tx power %d..%d, bands %zu, dma rings %zu",
               e.phy_cap2_recs, e.freq_ranges.size(), ranges.empty() ? "" : (" [" + ranges + "]").c_str(),
               e.scan_radios.size(), e.bdf_version, e.cal_version, e.cal_status, e.tx_power_min, e.tx_power_max,
               e.bands.size(), e.dma_rings.size());
}

}  // namespace

// A malformed event still yields a line, with the decoder's reason; an empty string means that the
// id is not one of these four.
std::string wmi_event_detail(const wmi_event &e)
{
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_SERVICE_AVAILABLE: {
        wmi_svc_available a;
        return wmi_svc_available_decode(p, n, a, &why) ? available_detail(a) : "service available: malformed: " + why;
    }
    case WMI_HOST_EVT_SERVICE_READY: {
        wmi_svc_ready r;
        return wmi_svc_ready_decode(p, n, r, &why) ? ready_detail(r) : "service ready: malformed: " + why;
    }
    case WMI_HOST_EVT_SERVICE_READY_EXT: {
        wmi_svc_ready_ext x;
        return wmi_svc_ready_ext_decode(p, n, x, &why) ? ext_detail(x) : "service ready ext: malformed: " + why;
    }
    case WMI_HOST_EVT_SERVICE_READY_EXT2: {
        wmi_svc_ready_ext2 x;
        return wmi_svc_ready_ext2_decode(p, n, x, &why) ? ext2_detail(x) : "service ready ext2: malformed: " + why;
    }
    default:
        return "";
    }
}

}  // namespace host
