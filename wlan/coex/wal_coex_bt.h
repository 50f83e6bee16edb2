/*
 * What WLAN knows of Bluetooth (wal_coex_bt.cpp): BT links by local id,
 * the profiles on each link sorted into per-type lists with counts, the
 * LE records, the active-link list, the activity table and pause bits,
 * the queries the other coex operations ask, switching coex on when BT
 * first speaks, and the reset when BT restarts.  The LE extras (data
 * length, ASHA offsets, advertising) are in wal_coex_le.cpp.
 *
 * Coex owner thread only.  Every failure is an Error bit of accumulator 2
 * that the caller's log reports; the offending message changes nothing.
 */
#pragma once

#include <cstdint>

#include "wlan/coex/wal_coex_dev.h"

/* The BT block, its sub-blocks and the policy, weight and interval blocks. */
void wal_coex_bt_attach(void);
void wal_coex_bt_forget(void);

/* Count of the type's links passing test k (0 for types without a list). */
uint32_t wal_coex_bt_query(uint32_t type, uint32_t test, uint32_t arg);

/* 1 when remote got a local id, 0 when none is free or remote is past the map. */
uint32_t WAL_COEX_BT_ALLOC(uint32_t remote);
void WAL_COEX_BT_DEALLOC(uint32_t remote);
/* The list index of a profile type (WAL_COEX_PROF_NONE: no list). */
uint32_t wal_coex_prof_list_of(uint32_t type);
uint32_t WAL_COEX_BTPROF_ADD(uint32_t type, uint32_t remote);
uint32_t WAL_COEX_BTPROF_DEL(uint32_t type, uint32_t remote);

/* A link record r (14 bytes) from opcodes 5 and 23 and LE operations;
 * returns 0 when applied, else the error bits it set. */
uint32_t wal_coex_bt_link_update(const wal_coex_bt_link *r);
/* Opcode 6: 0 or a status (14 remote id past the map, 10 no local link). */
int32_t wal_coex_bt_link_status(uint32_t op, uint32_t remote, uint32_t state, uint32_t kind);
/* Opcode 23: the link operation record (payload from byte 6). */
int32_t wal_coex_bt_le_link_op(const uint8_t *msg);

void wal_coex_bt_on(void);
void wal_coex_bt_state_reset(void);

/* The local link of remote (null when none or remote is past the map). */
wal_coex_bt_link *wal_coex_bt_link_of(uint32_t remote);
wal_coex_le_rec *wal_coex_bt_le_of(uint32_t remote);
/* True when a link is active (state nibble 2) or an activity entry is set. */
bool wal_coex_bt_any_active(void);
/* The BT-version class a link record matches: 1 when BT's major version
 * is above 6, else 0. */
uint32_t wal_coex_bt_ver_class(void);
/* The index of id in the LE id list (0xFF when absent). */
uint32_t wal_coex_bt_le_index(uint32_t id);
