/*
 * A vdev's group keys: the table of 128 group-key records the key manager
 * hands to wal_add_key_entry, one entry per key index.
 *
 * The key manager calls wal_add_key_entry on "WLAN BE" when the host
 * installs a group key on a vdev that caches them; the vdev attach gives
 * the vdev its table and the detach wipes it.  A table belongs to a (pdev,
 * vdev id) pair and is kept for the next vdev of that id, since the soc's
 * memory is never given back; it is allocated at the first key, so that
 * vdevs without group keys cost nothing.  The key index comes from the host: one outside the
 * table is refused with a log line, never written.
 */
#pragma once

#include <cstdint>

#include "wal/wal_peer_key.h"

struct wal_vdev;

#define WAL_VDEV_GROUP_KEYS 128u

/* One group-key record: bits 8-15 of key_word are its key index. */
struct wal_group_key {
    uint32_t key_word;
    key_info key;
};
static_assert(sizeof(wal_group_key) == 104, "a group-key record is 104 bytes");

/* Copies rec into entry (bits 8-15 of its first word) of the vdev's table:
 * 0, or 3 for a key index above 127 (logged), a null vdev or record, or no
 * memory for the table. */
uint32_t wal_add_key_entry(wal_vdev *vdev, const wal_group_key *rec);
/* The vdev's entry idx, or null (no table, or idx outside it).  An entry
 * never written reads as zeros. */
const wal_group_key *wal_vdev_group_key(const wal_vdev *vdev, uint32_t idx);
/* Gives a vdev being attached its table of earlier vdevs of the same pdev
 * and id, emptied, or none. */
void wal_vdev_group_keys_attach(wal_vdev *vdev);
/* Wipes the vdev's table (key material does not outlive its vdev) and
 * leaves the vdev without one. */
void wal_vdev_group_keys_detach(wal_vdev *vdev);
