/*
 * Little-endian field access for the diag packets and ULog requests: every
 * diag record, mask image and command is packed byte by byte, whatever the
 * host's or the target's own byte order.
 */
#pragma once

#include <cstdint>

inline void diag_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

inline void diag_put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

inline uint16_t diag_get_u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

inline uint32_t diag_get_u32(const uint8_t *p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
