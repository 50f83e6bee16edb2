/*
 * Read side of the in-memory log: the records wlan_log() has kept, for
 * tests and for anyone inspecting a running image before the binary log
 * buffers exist.
 */
#pragma once

#include <cstdint>

#include "platform/log/wlan_log.h"

#define WLAN_LOG_MEM_RECS 4096

struct wlan_log_mem_rec {
    uint32_t desc_index;   /* row of the descriptor table */
    uint32_t code;         /* packed code as passed */
    uint64_t ticks;        /* system tick when written */
    uint32_t thread_id;    /* cmnos thread id of the writer */
    uint32_t nargs;        /* argument words kept, at most 9 */
    uint32_t args[WLAN_LOG_MAX_ARGS];
};

/* The ring takes every record before wlan_log_init (the records of the
 * start-up, which the init replays into the binary log) and, once the
 * binary log is up, only while kept: tests ask for it at run time
 * (tests/support/log_mem_keep.cpp does for every test executable). */
void wlan_log_mem_keep(bool on);
bool wlan_log_mem_kept(void);
/* Records written since start; the ring holds the last WLAN_LOG_MEM_RECS. */
uint32_t wlan_log_mem_written(void);
/* Copies record number seq (0 = the first ever written); false when it is
 * not written yet, already overwritten, or being rewritten right now. */
bool wlan_log_mem_read(uint32_t seq, wlan_log_mem_rec *out);
