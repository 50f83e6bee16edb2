/*
 * The soc's multicast group table: groups named by a 16-byte address, each
 * with a list of member address-search indexes (u16).  The lists share one
 * slot array: a slot holds an index and the next slot, 0xFFFF ends a list,
 * and free slots are linked on a free list that removals and flushes give
 * back to.
 *
 * The peer WMI commands change it on "WLAN RT0"; readers on other threads
 * take a copy of a list with wal_mcast_group_members.
 */
#pragma once

#include <cstdint>

#define WAL_MCAST_GROUPS 16u
#define WAL_MCAST_SLOTS 256u
#define WAL_MCAST_LIST_END 0xFFFFu
#define WAL_MCAST_ADDR_BYTES 16u

/* Status codes. */
#define WAL_MCAST_OK 0u
#define WAL_MCAST_EINVAL 3u /* no such group, or the index is not a member */
#define WAL_MCAST_EEXIST 7u /* already a member */
#define WAL_MCAST_ENOSPC 8u /* no group or slot left */

struct wal_mcast_slot {
    uint16_t index; /* the member's address-search index */
    uint16_t next;  /* next slot, WAL_MCAST_LIST_END at the end */
};
struct wal_mcast_group {
    uint8_t addr[WAL_MCAST_ADDR_BYTES];
    uint16_t head; /* first slot, WAL_MCAST_LIST_END when empty */
    uint8_t used;
    uint8_t pad;
};
struct wal_mcast_tbl {
    wal_mcast_group groups[WAL_MCAST_GROUPS];
    wal_mcast_slot slots[WAL_MCAST_SLOTS];
    uint16_t free_head;
    uint16_t pad;
};

/* Empties every group and links every slot on the free list. */
void wal_mcast_group_reset(void);
/* The group with that address, or -1. */
int32_t wal_mcast_group_find(const uint8_t addr[WAL_MCAST_ADDR_BYTES]);
/* The group with that address, made when missing; -1 when the table is full. */
int32_t wal_mcast_group_get_or_add(const uint8_t addr[WAL_MCAST_ADDR_BYTES]);
/* Adds index to group g's list (at its head). */
uint32_t wal_mcast_group_member_add(uint32_t g, uint16_t index);
/* Removes index from group g's list; its slot goes to the free list. */
uint32_t wal_mcast_group_member_remove(uint32_t g, uint16_t index);
/* Gives every slot of group g's list back; the group stays. */
uint32_t wal_mcast_group_flush(uint32_t g);
/* Copies up to max members of group g in list order; the number copied. */
uint32_t wal_mcast_group_members(uint32_t g, uint16_t *out, uint32_t max);
/* The table (tests, dumps). */
const wal_mcast_tbl *wal_mcast_tbl_get(void);
