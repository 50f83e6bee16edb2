/*
 * The TQM command path, the transmit-status handling and the scheduler
 * trigger of the PCIe-radio image's WAL (source wal_tqm_cmd): each
 * operation keeps what it was given (the last WAL_TQM_KEEP commands, the
 * MPDU queue heads written, the triggers and the monitor signal clears)
 * so the data engine's management runs against them; a queued command
 * completes when the owner calls wal_tqm_cmd_complete.  No command reaches
 * the MAC's TQM, and the trigger schedules nothing.
 */
#pragma once

#include <cstdint>

#define WAL_TQM_KEEP 16u

typedef void (*wal_tqm_done_fn)(void *ctx, uint32_t status, uint32_t id_word, void *arg);

struct wal_tqm_cmd_rec {
    uint32_t kind;
    wal_tqm_done_fn done;
    void *ctx;
    uint32_t id_word;
};
struct wal_tqm_state {
    uint32_t cmds; /* queued so far; the last WAL_TQM_KEEP stay */
    wal_tqm_cmd_rec cmd[WAL_TQM_KEEP];
    uint32_t heads;
    uint8_t head[16]; /* the last record written */
    uint32_t triggers;
    uint32_t trigger[3]; /* peer, TID, TID number of the last */
    uint32_t mon_clears;
    uint32_t mon_nonzero; /* the last clear's flag */
    uint32_t status_common;
    uint64_t status_value;
    uint32_t de_values;
};
extern wal_tqm_state wal_tqm;

void wal_tqm_update_mpdu_queue_head(void *tqm, const void *queue, const uint8_t rec[16]);
/* 0 queued. */
int wal_tqm_alloc_peer_cmd(void *tqm, uint32_t kind, wal_tqm_done_fn done, void *ctx, uint32_t id_word);
/* Runs the oldest queued command's completion with status. */
void wal_tqm_cmd_complete(uint32_t status);
void sched_algo_send_trigger(uint32_t peer, uint32_t tid, uint32_t tid_num);
uint32_t wal_monitor_signal_clear(const void *frame, uint32_t nonzero);
void wal_tx_status_common(const void *frame, uint32_t kind, uint64_t value);
void wal_tx_de_status_value(uint64_t value);
void wal_tqm_reset(void);
