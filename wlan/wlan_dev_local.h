/*
 * What the device context's files share among themselves.
 */
#pragma once

#include <cstdint>

#define WLAN_DEV_LOG_MODULE 20u
#define WLAN_DEV_LOG_INFO 1u
#define WLAN_DEV_LOG_ERR 5u

/* The general event class whose payload comes cleared. */
#define WLAN_DEV_EVT_CLASS 4u

/* Writes a TLV header word (tag in bits 16-31, length in 0-15). */
inline void wlan_dev_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

inline uint32_t wlan_dev_tlv_hdr(uint32_t tag, uint32_t len)
{
    return tag << 16 | (len & 0xFFFFu);
}
