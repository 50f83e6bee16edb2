/*
 * Little-endian field access in byte buffers: ring entries, TLVs, host
 * messages and frames keep their words unaligned and little-endian.
 */
#pragma once

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the firmware runs on a little-endian core");

namespace le {

inline uint16_t rd16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint64_t rd64(const uint8_t *p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void wr16(uint8_t *p, uint16_t v) { memcpy(p, &v, sizeof(v)); }

inline void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof(v)); }

inline void wr64(uint8_t *p, uint64_t v) { memcpy(p, &v, sizeof(v)); }

}  // namespace le
