/*
 * Reading a command's structure TLV as the host sent it.  The dispatcher's
 * parsed list points at each TLV's header; the header's length says how
 * many bytes the host vouches for.  A field past them reads as 0, as one
 * an older host did not send, so a short TLV is never read beyond its end.
 * Words are little-endian on the wire whatever the host is.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"

static inline uint32_t wmi_le32_get(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void wmi_le32_put(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* A TLV's bytes from the header on, and how many of them count. */
struct wmi_tlv_view {
    const uint8_t *p;
    uint32_t len;                 /* header included */
};

static inline wmi_tlv_view wmi_tlv_view_of(const wmi_parsed_ent *e)
{
    wmi_tlv_view v = {nullptr, 0};
    if (e == nullptr || e->value == nullptr)
        return v;
    v.p = static_cast<const uint8_t *>(e->value);
    v.len = (wmi_le32_get(v.p) & 0xFFFFu) + 4u;
    return v;
}

/* The word at byte offset off of the TLV (header at 0), or 0 past its end. */
static inline uint32_t wmi_tlv_view_word(const wmi_tlv_view &v, uint32_t off)
{
    return (v.p != nullptr && off + 4u <= v.len) ? wmi_le32_get(v.p + off) : 0u;
}
