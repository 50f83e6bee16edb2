/*
 * Key entries: where the transmit path finds the key a frame is enciphered
 * with.  A key entry is a key slot of a hardware peer record (32 bytes at
 * 148 + 32k of a sw_peer_key, wal_peer_key.h), which the MAC's crypto
 * engine reads by bus address.  Three tables name them:
 *  - each peer's pairwise entry words (12 bytes, by sw_peer_id): word 0 the
 *    low 32 bits of the entry of pairwise key id 0, word 4 those of key id
 *    1 (the second key of an extended-key-id rekey), word 8 bits 16-23 and
 *    24-31 the high bytes of the two 40-bit bus addresses;
 *  - each vdev's group entries (by pdev and vdev id): the entry of each
 *    group key id and the default id, the last group key installed;
 *  - each multi-link peer's key record: one 108-byte block per link, nine
 *    12-byte entry words each (key ids 0 to 7, then the entry of index 16),
 *    and the record's own classify bank mask.
 *
 * _wal_peer_set_key ("WLAN BE") fills the first two as it writes a key's
 * slot, and sets the peer's key state (bits 4-7 of the peer data block's
 * word 20); a multi-link block entry is installed by wal_peer_key_install
 * when the transmit path first asks for it.  Freeing a hardware peer
 * record forgets every entry inside it, so no table ever names memory
 * that went back to its pool.  The transmit path reads the tables without
 * a lock: an entry is one 40-bit address written before the key state
 * that sends frames to it.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_pdev;
struct wal_soc;
struct wal_vdev;
struct wal_ml_peer;
struct qcache_peer;

/* The 12-byte entry words of a pairwise key or a multi-link block slot. */
struct wal_key_entry_words {
    uint32_t lo;     /* entry of key id 0 (or the slot's entry): bus address bits 0-31 */
    uint32_t alt_lo; /* entry of key id 1: bits 0-31 */
    uint32_t hi;     /* bits 16-23: high byte of lo's address, 24-31 of alt_lo's; bits 0-3 classify banks */
};
static_assert(sizeof(wal_key_entry_words) == 12, "entry words are 12 bytes");
#define WAL_KEY_EW_HI_SHIFT 16
#define WAL_KEY_EW_ALT_HI_SHIFT 24
#define WAL_KEY_EW_BANKS_MASK 0xFu

/* The 40-bit bus address of words, the alternate one with alt. */
uint64_t wal_key_entry_words_addr(const wal_key_entry_words *w, bool alt);

/* ---- the peer's key state ---------------------------------------------------------------- */

/* Bits 4-7 of the peer data block's word 20. */
#define WAL_PEER_KEY_STATE_SHIFT 4
#define WAL_PEER_KEY_STATE_MASK (0xFu << 4)
#define WAL_PEER_KEY_STATE_NONE 0u
/* A pairwise key without packet numbers (WEP): the MAC enciphers. */
#define WAL_PEER_KEY_STATE_PTK 2u
/* A pairwise key whose frames carry packet numbers the firmware assigns
 * (state bit 2, word 20 bit 6). */
#define WAL_PEER_KEY_STATE_PTK_FW_PN 6u
/* A station's access point with its group key but no pairwise key yet:
 * frames that need packet numbers are numbered, then find no key. */
#define WAL_PEER_KEY_STATE_GTK_ONLY 7u
#define WAL_PEER_KEY_STATE_FW_PN_BIT 0x4u
/* The peer's key state (NONE for a peer without a data block). */
uint32_t wal_peer_key_state(const qcache_peer *q);

/* ---- filling (the key install, "WLAN BE") ------------------------------------------------ */

/* Records a key _wal_peer_set_key wrote into slot key_id of the hardware
 * record spk: a pairwise key into the peer's entry words (key id 1 as the
 * alternate entry, others as the first), a group key into the vdev's group
 * entries (and as its default); then the peer's key state.  A slot whose
 * memory the bus cannot reach, or a peer id beyond the table, records
 * nothing (an error trace).  A key of kind none forgets the entry. */
void wal_key_entry_record(wal_peer *peer, const void *spk, uint32_t key_id, uint32_t mcast, uint32_t key_type);
/* Forgets every entry inside the hardware record spk (its free). */
void wal_key_entries_forget(const void *spk);

/* ---- reading ----------------------------------------------------------------------------- */

/* The peer's pairwise entry words; null for an id beyond the table. */
const wal_key_entry_words *wal_peer_key_words(uint32_t sw_peer_id);
/* The vdev's group key entry of a peer (key byte: a group key id 0-3, any
 * other the vdev's default id): the entry's virtual address, or null. */
void *wal_vdev_default_key_entry(wal_soc *soc, const wal_peer *peer, uint32_t key_byte);

/* ---- multi-link key records ------------------------------------------------------------- */

#define WAL_KEY_REC_LINKS 4u
#define WAL_KEY_REC_SLOTS 9u /* key ids 0-7, then index 16 */
#define WAL_KEY_REC_BLOCK_BYTES 108u
struct wal_key_rec {
    wal_key_entry_words blk[WAL_KEY_REC_LINKS][WAL_KEY_REC_SLOTS];
    uint32_t bank_mask; /* the record's own classify bank mask, 0 none */
};
static_assert(sizeof(wal_key_entry_words[WAL_KEY_REC_SLOTS]) == WAL_KEY_REC_BLOCK_BYTES, "a link block is 108 bytes");
/* The key record of a multi-link peer, taken on first use; null when the
 * table is full (an error trace) or ml is null. */
wal_key_rec *wal_ml_peer_key_rec(const wal_ml_peer *ml);
/* The slot of key index idx (0-7 or 16), or WAL_KEY_REC_SLOTS for another. */
uint32_t wal_key_rec_slot(uint32_t idx);
/* Installs entry idx of the link block of pdev's link peer (the link of
 * this chip whose peer is on pdev) in rec: the
 * entry words of that peer's pairwise key (tx: the key the frame is sent
 * with; key id 1 names the alternate entry), with the classify banks
 * bank_mask.  0, or 10 when pdev has no link peer of peer's multi-link
 * peer, 3 for an index without a slot or a null record. */
uint32_t wal_peer_key_install(wal_pdev *pdev, wal_peer *peer, wal_key_rec *rec, uint32_t idx, uint32_t tx,
                              uint32_t bank_mask);
