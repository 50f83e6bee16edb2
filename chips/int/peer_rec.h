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

/* The cipher codes of word 0 the crypto engine enciphers. */
constexpr uint32_t PEER_REC_CODE_CCMP128 = 6, PEER_REC_CODE_CCMP256 = 8, PEER_REC_CODE_GCMP128 = 9,
                   PEER_REC_CODE_GCMP256 = 10;
