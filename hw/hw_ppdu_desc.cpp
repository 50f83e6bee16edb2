/*
 * PPDU descriptor reader.  The MAC fetches a descriptor by DMA and parses
 * its TLVs as it executes them; here one call copies nothing and walks the
 * chain in the image's memory, bounds-checked at every header.
 */
#include "hw/hw_ppdu_desc.h"

#include <cstring>

#include "hw/hw_model.h"

namespace hw_ppdu_desc {

namespace {

constexpr uint16_t k_size[TYPES] = {3776, 2824, 328,  2400, 3096, 2344, 4056, 3032, 2568, 2264, 2264, 2840, 3496,
                                    2200, 1944, 2376, 2248, 3016, 2984, 3728, 3968, 3352, 5168, 2800, 4040, 6512};
// Offsets count from the start of the TLV area, not of the block: type 0's records begin at block
// byte 128 + 3600 = 3728, 48 bytes before its k_size of 3776. Both tables share the type index and
// must change together, since read_block maps k_size bytes and walks k_records of them after the
// header.
constexpr uint16_t k_records[TYPES] = {3600, 2648, 152,  2224, 2872, 2168, 3880, 2808, 2344, 2088, 2088, 2616, 3320,
                                       2024, 1768, 2200, 2072, 2792, 2760, 3416, 3656, 3128, 4856, 2624, 3816, 6200};

uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    // Payload lengths need not be multiples of four, so a header can start at an unaligned
    // address; memcpy reads it there without an alignment fault.
    memcpy(&v, p, sizeof(v));
    return v;
}

// width must stay below 32, or the shift is undefined. field(0x27E, 1, 9) gives 0x13F, the end
// tag.
uint32_t field(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }

/* Walks area[0, limit); past_limit is the status of a TLV that reaches
 * beyond it. */
chain walk(const uint8_t *area, uint32_t limit, status past_limit)
{
    chain c;
    uint32_t off = 0;
    for (;;) {
        if (off + TX_PPDU_TLV_HDR_BYTES > limit) {
            // Stopping exactly on the limit means that only the end TLV is lacking; a remainder
            // too short for a header counts as a TLV cut off by the limit.
            c.st = off == limit ? status::no_end : past_limit;
            c.end_off = off;
            return c;
        }
        const uint32_t w = rd32(area + off);
        // Both words must be zero: a zero first word with a non-zero second is still recorded, as
        // a TLV with tag 0 and length 0.
        if (w == 0 && rd32(area + off + 4) == 0) {
            off += TX_PPDU_TLV_HDR_BYTES;
            continue;
        }
        tlv t;
        t.off = off;
        t.tag = field(w, TX_PPDU_TLV_TAG_SHIFT, TX_PPDU_TLV_TAG_WIDTH);
        t.flag = field(w, TX_PPDU_TLV_FLAG_SHIFT, 1) != 0;
        // A flagged header's length is three bits narrower; read at full width, a value of 1 in
        // bits 19-21 would add 512 bytes.
        t.len = field(w, TX_PPDU_TLV_LEN_SHIFT, t.flag ? TX_PPDU_TLV_LEN_FLAGGED_WIDTH : TX_PPDU_TLV_LEN_WIDTH);
        t.value = t.flag ? field(w, TX_PPDU_TLV_VALUE_SHIFT, TX_PPDU_TLV_VALUE_WIDTH) : 0u;
        t.link = field(w, TX_PPDU_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH);
        t.user = field(w, TX_PPDU_TLV_USER_SHIFT, TX_PPDU_TLV_USER_WIDTH);
        // The header check above keeps this subtraction from wrapping. With limit 64 and off 48, a
        // length of 8 fits and 9 does not.
        if (t.len > limit - off - TX_PPDU_TLV_HDR_BYTES) {
            c.st = past_limit;
            c.end_off = off;
            return c;
        }
        t.payload.assign(area + off + TX_PPDU_TLV_HDR_BYTES, area + off + TX_PPDU_TLV_HDR_BYTES + t.len);
        const bool end = t.tag == TAG_END;
        c.tlvs.push_back(std::move(t));
        if (end) {
            c.st = status::ok;
            c.end_off = off;
            return c;
        }
        // The next header follows the payload directly, with no rounding up.
        off += TX_PPDU_TLV_HDR_BYTES + c.tlvs.back().len;
    }
}

}  // namespace

uint32_t block_size(uint32_t type) { return type < TYPES ? k_size[type] : 0u; }
uint32_t records_off(uint32_t type) { return type < TYPES ? k_records[type] : 0u; }

chain read_block(uint64_t bus)
{
    // The header is mapped alone first, because its type byte decides how many bytes the whole
    // block needs.
    const uint8_t *hdr = hw_model::region_mem(bus, HDR_LEN);
    if (hdr == nullptr)
        return chain{};
    const uint32_t type = hdr[TYPE_OFF];
    if (type >= TYPES) {
        chain c;
        c.st = status::bad_type;
        c.type = type;
        return c;
    }
    const uint8_t *blk = hw_model::region_mem(bus, k_size[type]);
    if (blk == nullptr)
        return chain{};
    chain c = walk(blk + HDR_LEN, k_records[type], status::into_user_records);
    c.type = type;
    return c;
}

chain read_area(uint64_t bus, uint32_t len)
{
    const uint8_t *area = hw_model::region_mem(bus, len);
    if (area == nullptr || len == 0)
        return chain{};
    return walk(area, len, status::leaves_block);
}

chain read_from_header(uint64_t bus)
{
    const uint8_t *hdr = hw_model::region_mem(bus, HDR_LEN);
    if (hdr == nullptr)
        return chain{};
    const uint32_t hi = rd32(hdr + AREA_HI_OFF);
    const uint64_t area = rd32(hdr + AREA_LO_OFF) |
                          static_cast<uint64_t>(field(hi, TX_PPDU_DESC_AREA_HI_SHIFT, TX_PPDU_DESC_AREA_HI_WIDTH))
                              << 32;
    // The upper word holds both the high address bits and the area's length in units. The type is
    // copied unchecked, even when the area could not be reached.
    chain c = read_area(
        area, field(hi, TX_PPDU_DESC_AREA_UNITS_SHIFT, TX_PPDU_DESC_AREA_UNITS_WIDTH) * TX_PPDU_DESC_AREA_UNIT_BYTES);
    c.type = hdr[TYPE_OFF];
    return c;
}

}  // namespace hw_ppdu_desc
