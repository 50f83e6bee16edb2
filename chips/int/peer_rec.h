/*
 * The integrated chip: the hardware peer record the MAC's crypto engine
 * reads, which an address-search entry names by its 40-bit bus address.
 * Word 0 holds the cipher code, the key id the peer transmits with and a
 * valid bit per key slot; key slot k (32 bytes) holds key id k's bytes.
 * The firmware writes the record (its sw_peer_key) and the hardware model
 * reads it, both with these names.  Constants only.
 */
#pragma once

#include <cstdint>

constexpr uint32_t PEER_REC_W0 = 0;
constexpr uint32_t PEER_REC_W0_CIPHER_MASK = 0xFu; /* bits 0-3: the cipher code */
constexpr uint32_t PEER_REC_W0_KEYID_SHIFT = 4;    /* bits 4-5: the transmit key id */
constexpr uint32_t PEER_REC_W0_KEYID_MASK = 3u << PEER_REC_W0_KEYID_SHIFT;
constexpr uint32_t PEER_REC_W0_SLOT_VALID_SHIFT = 9; /* bits 9-12: slot k holds a key */
constexpr uint32_t PEER_REC_W0_SLOT_VALID_MASK = 0xFu << PEER_REC_W0_SLOT_VALID_SHIFT;
constexpr uint32_t PEER_REC_SLOT0 = 148; /* key slot k at 148 + 32k */
constexpr uint32_t PEER_REC_SLOT_BYTES = 32;
constexpr uint32_t PEER_REC_SLOTS = 4;

/* The queue record: from byte 304, one block of nine 12-byte queue
 * entries per MSDU queue type (four types), entry 0 for the non-QoS TID
 * 16 and entries 1 to 8 for TIDs 0 to 7.  An entry holds two 40-bit bus
 * addresses of queue descriptors: the low words first, then a control
 * word with the high bytes in bits 16-23 and 24-31.  The hardware queues
 * a frame of TID t on the descriptor entry t + 1 names. */
constexpr uint32_t PEER_REC_QBLOCKS = 304;
constexpr uint32_t PEER_REC_QBLOCK_BYTES = 108;
constexpr uint32_t PEER_REC_QBLOCK_COUNT = 4;
constexpr uint32_t PEER_REC_QENTRY_BYTES = 12;
constexpr uint32_t PEER_REC_QENTRY_CTRL = 8;
constexpr uint32_t PEER_REC_QENTRY_HI0_SHIFT = 16;

/* The cipher codes of word 0 the crypto engine enciphers. */
constexpr uint32_t PEER_REC_CODE_CCMP128 = 6, PEER_REC_CODE_CCMP256 = 8, PEER_REC_CODE_GCMP128 = 9,
                   PEER_REC_CODE_GCMP256 = 10;
