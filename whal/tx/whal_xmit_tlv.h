/*
 * Word access to a PPDU descriptor for the fillers: header words, TLV
 * headers and payload words, little-endian as the MAC reads them, each
 * reached by copy so that no filler depends on the block's alignment.
 *
 * Header stamps follow the descriptor's rules: bit 0 and the upper word of a
 * TLV header are never touched.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "whal/whal_xmit_desc.h"

inline uint32_t whal_rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline void whal_wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, sizeof(v)); }
inline uint32_t whal_rd16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline void whal_wr16(uint8_t *p, uint32_t v)
{
    const uint16_t h = static_cast<uint16_t>(v);
    memcpy(p, &h, sizeof(h));
}
inline uint64_t whal_rd64(const uint8_t *p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

/* Bits [shift, shift + width) of w replaced by v. */
constexpr uint32_t whal_bits(uint32_t w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
    return (w & ~m) | ((v << shift) & m);
}
constexpr uint32_t whal_get(uint32_t w, uint32_t shift, uint32_t width)
{
    return (w >> shift) & (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u));
}

/* ---- words at a byte address -------------------------------------------------- */

inline void whal_w_set(uint8_t *p, uint32_t shift, uint32_t width, uint32_t v)
{
    whal_wr32(p, whal_bits(whal_rd32(p), shift, width, v));
}
inline void whal_w_or(uint8_t *p, uint32_t bits) { whal_wr32(p, whal_rd32(p) | bits); }
inline void whal_w_clr(uint8_t *p, uint32_t bits) { whal_wr32(p, whal_rd32(p) & ~bits); }

/* ---- the descriptor ------------------------------------------------------------ */

inline uint32_t whal_desc_type(const uint8_t *desc) { return desc[WHAL_PPDU_DESC_TYPE_OFF]; }
/* Header word n (byte 4n). */
inline uint8_t *whal_hw(uint8_t *desc, uint32_t n) { return desc + 4u * n; }
/* The descriptor id word (header word 6) and its link bits 21-23. */
inline uint32_t whal_desc_id(const uint8_t *desc) { return whal_rd32(desc + WHAL_PPDU_DESC_ID_OFF); }
inline uint32_t whal_desc_id_link(const uint8_t *desc)
{
    return whal_get(whal_desc_id(desc), TX_PPDU_DESC_ID_LINK_SHIFT, TX_PPDU_DESC_ID_LINK_WIDTH);
}

/* The TLV header at table[type] + add, or null when the type is above 25
 * or the table has no such TLV for it. */
inline uint8_t *whal_desc_tlv(uint8_t *desc, const uint16_t *table, uint32_t add)
{
    const uint32_t type = whal_desc_type(desc);
    if (type > WHAL_PPDU_DESC_MAX_TYPE || table[type] == 0)
        return nullptr;
    return desc + WHAL_PPDU_DESC_HDR_LEN + table[type] + add;
}

/* Payload word n of the TLV whose header is at tlv. */
inline uint8_t *whal_pl(uint8_t *tlv, uint32_t n) { return tlv + WHAL_TLV_HDR_LEN + 4u * n; }

/* TLV header writes (low word only). */
inline void whal_tlv_tag(uint8_t *tlv, uint32_t tag)
{
    whal_w_set(tlv, WHAL_TLV_TAG_SHIFT, TX_PPDU_TLV_TAG_WIDTH, tag);
}
/* Tag and length (bits 1-21); bits 0 and 22-31 kept. */
inline void whal_tlv_tag_len(uint8_t *tlv, uint32_t tag, uint32_t len)
{
    whal_w_set(tlv,
               TX_PPDU_TLV_TAG_SHIFT,
               TX_PPDU_TLV_TAG_LEN_WIDTH,
               (tag & WHAL_TLV_TAG_MASK) | (len & WHAL_TLV_LEN_MASK) << TX_PPDU_TLV_TAG_WIDTH);
}
inline uint32_t whal_tlv_tag_of(const uint8_t *tlv)
{
    return whal_get(whal_rd32(tlv), WHAL_TLV_TAG_SHIFT, TX_PPDU_TLV_TAG_WIDTH);
}
inline uint32_t whal_tlv_len_of(const uint8_t *tlv)
{
    return whal_get(whal_rd32(tlv), WHAL_TLV_LEN_SHIFT, TX_PPDU_TLV_LEN_WIDTH);
}
/* The flagged header's own value (bits 19-21), the link (bits 22-24) and
 * the user (bits 26-31) of the TLV header at tlv. */
inline void whal_tlv_value(uint8_t *tlv, uint32_t v)
{
    whal_w_set(tlv, TX_PPDU_TLV_VALUE_SHIFT, TX_PPDU_TLV_VALUE_WIDTH, v);
}
inline void whal_tlv_link(uint8_t *tlv, uint32_t link)
{
    whal_w_set(tlv, TX_PPDU_TLV_LINK_SHIFT, TX_PPDU_TLV_LINK_WIDTH, link);
}
inline void whal_tlv_user(uint8_t *tlv, uint32_t user)
{
    whal_w_set(tlv, TX_PPDU_TLV_USER_SHIFT, TX_PPDU_TLV_USER_WIDTH, user);
}
