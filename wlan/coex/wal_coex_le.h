/*
 * BT Low Energy links in coex (wal_coex_le.cpp): LE data-length requests
 * and their long-range answers, the ASHA offset classes, and the LE
 * advertising duty of BT schedule entry 2.  Everything runs only while LE
 * handling is on (capability 0 common to WLAN and BT), on the coex owner
 * thread.
 */
#pragma once

#include <cstdint>

#include "wlan/coex/wal_coex_dev.h"

#define WAL_COEX_LE_RETRY_US 500000u
#define WAL_COEX_LE_SCHED_ADV 2u

bool wal_coex_le_handling_on(void);
/* Requests (start 1) or releases (0) a data-length limit for an entry. */
void wal_coex_le_ivl_request(uint32_t start, wal_coex_le_ivl *e, uint32_t a, uint32_t b);
void wal_coex_le_restart_due(void);
void wal_coex_le_restart_marked(void);
void wal_coex_le_stop_all(void);
void wal_coex_le_clear_all(void);
/* Opcode 40 payload; returns the status it logs (0 or -1). */
int32_t WAL_COEX_LE_LR(const uint8_t *msg);
int32_t WAL_COEX_LE_ASHA(uint32_t remote, uint32_t offset);
void WAL_COEX_LE_ADV_RX(cmnos_timer *timer, uint32_t arg);
/* length * 100 / period of schedule entry 2 when valid (0 for a period 0). */
uint32_t wal_coex_le_adv_duty(void);
bool wal_coex_le_activity_test(void);
/* 1 when BT reports LE-audio activity. */
uint32_t wal_coex_le_audio_active(void);
/* The LE entry of a link kept in the LE id list. */
void wal_coex_le_entry_add(uint32_t local_id, uint32_t remote);
void wal_coex_le_entry_del(uint32_t local_id);
