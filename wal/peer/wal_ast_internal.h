/*
 * What the address-entry files share beside wal_ast.h: the bitmap
 * helpers, the bus address of DMA memory, the sw_peer_key an entry points
 * at and the search-length upkeep.  Only wal_ast*.cpp include it; the
 * _locked helpers expect the handle's lock held.
 */
#pragma once

#include <cstdint>

#include "wal/wal_ast.h"

inline bool wal_ast_bit_get(const uint8_t *bm, uint32_t i)
{
    return bm != nullptr && ((bm[i >> 3] >> (i & 7)) & 1) != 0;
}
inline void wal_ast_bit_set(uint8_t *bm, uint32_t i)
{
    if (bm != nullptr)
        bm[i >> 3] |= (uint8_t)(1u << (i & 7));
}
inline void wal_ast_bit_clr(uint8_t *bm, uint32_t i)
{
    if (bm != nullptr)
        bm[i >> 3] &= (uint8_t) ~(1u << (i & 7));
}
inline uint32_t wal_ast_mac_lo(const uint8_t mac[6])
{
    return (uint32_t)mac[0] | ((uint32_t)mac[1] << 8) | ((uint32_t)mac[2] << 16) | ((uint32_t)mac[3] << 24);
}
inline uint32_t wal_ast_mac_hi(const uint8_t mac[6]) { return (uint32_t)mac[4] | ((uint32_t)mac[5] << 8); }
/* The MAC of an entry (words 0 and 1). */
inline void wal_ast_entry_mac(const wal_ast_entry *e, uint8_t mac[6])
{
    const uint32_t w0 = e->w[0], w1 = e->w[1];
    for (uint32_t i = 0; i < 4; i++)
        mac[i] = (uint8_t)(w0 >> (8 * i));
    mac[4] = (uint8_t)w1;
    mac[5] = (uint8_t)(w1 >> 8);
}

/* The bus address of memory in a region of the memory-region table, 0 else. */
uint64_t wal_ast_bus_addr(const void *p);
/* The sw_peer_key that words 3-4 point at, or null. */
void *wal_ast_entry_key_of(const wal_ast_entry *e);
/* Recomputes the longest probe and writes the search length. */
void wal_ast_probe_recompute_locked(wal_ast_handle *h);
void wal_ast_search_len_write_locked(const wal_ast_handle *h);
