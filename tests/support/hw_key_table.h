// The keys the MAC model's crypto engine finds, as the firmware leaves
// them in DMA memory: an address-search table whose entries point at
// hardware peer records, and a record's cipher, transmit key id, valid
// slots and key bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "hw/hw_mac_crypto.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace test_support {

/* Entry i of the address-search table at table (64 bytes an entry): the
 * peer address mac, its multicast bit, valid in every scope, pointing at
 * the hardware peer record at bus address rec. */
inline void ast_key_entry(uint8_t *table, uint32_t i, const uint8_t mac[6], uint32_t mcast, uint64_t rec)
{
    const uint32_t w[5] = {(uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24,
                           (uint32_t)mac[4] | mac[5] << 8 | mcast << 16 | 1u << 21 | 3u << 19,
                           0,
                           (uint32_t)rec,
                           (uint32_t)(rec >> 32) & 0xFFu};
    memcpy(table + 64 * i, w, sizeof(w));
}

/* The search over the first n entries of the table at bus address table. */
inline void ast_key_table_on(uint64_t table, uint32_t n)
{
    hwio_write(hw_model::AST_TABLE_LO, (uint32_t)table);
    hwio_write(hw_model::AST_TABLE_HI, (uint32_t)(table >> 32));
    hwio_write(hw_model::AST_COUNT, n);
    hwio_write(hw_model::AST_SEARCH, n);
}

inline void ast_key_table_off() { hwio_write(hw_model::AST_COUNT, 0); }

/* A hardware peer record: cipher code, transmit key id, valid slots and
 * the 32 key bytes of slot key_id from first on. */
inline void key_record(uint8_t *rec, uint32_t code, uint32_t key_id, uint32_t valid, uint8_t first)
{
    const uint32_t w0 =
        code | key_id << hw_mac_crypto::REC_W0_KEYID_SHIFT | valid << hw_mac_crypto::REC_W0_SLOT_VALID_SHIFT;
    memcpy(rec, &w0, 4);
    for (uint32_t i = 0; i < 32; i++)
        rec[hw_mac_crypto::REC_SLOT0 + hw_mac_crypto::REC_SLOT_BYTES * key_id + i] = (uint8_t)(first + i);
}

}  // namespace test_support
