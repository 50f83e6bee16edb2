/*
 * The TQM command path, the transmit-status handling and the scheduler
 * trigger of the PCIe-radio image's WAL (source wal_tqm_cmd): each
 * operation keeps what it was given (the last WAL_TQM_KEEP commands, the
 * MPDU queue heads written, the triggers, the monitor signal clears, the
 * kind-5 completions and the buffers returned to their pool)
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
    uint32_t mon_done;          /* kind-5 completions run */
    const void *mon_done_frame; /* the last one's frame */
    uint32_t mon_done_status;
    uint32_t bufs_freed; /* buffers returned to their pool */
    const void *buf_freed;
};
extern wal_tqm_state wal_tqm;

void wal_tqm_update_mpdu_queue_head(void *tqm, const void *queue, const uint8_t rec[16]);
/* 0 queued. */
int wal_tqm_alloc_peer_cmd(void *tqm, uint32_t kind, wal_tqm_done_fn done, void *ctx, uint32_t id_word);
/* Runs the oldest queued command's completion with status. */
void wal_tqm_cmd_complete(uint32_t status);
void sched_algo_send_trigger(uint32_t peer, uint32_t tid, uint32_t tid_num);
uint32_t wal_monitor_signal_clear(const void *frame, uint32_t nonzero);
/* The transmit-status completion handling of a frame (kind, value). */
void tx_status_compl_frame(const void *frame, uint32_t kind, uint64_t value);
/* The transmit data engine's handling of a completion's value. */
void tx_de_handle_value(uint64_t value);
/* The completion of a kind-5 TQM command queued for a frame (ctx). */
void wal_tx_mon_tqm_cmd_done(void *frame, uint32_t status, uint32_t id_word, void *arg);
/* Returns a transmit buffer to its pool. */
void wal_tx_buf_pool_free(void *buf);
struct wal_tx_tid;
/* The TID's MSDU statistics updated; the number of MSDUs it has queued. */
void tx_send_update_msdu_stats(wal_tx_tid *tid);
uint32_t wal_tid_get_queued_msdu_count(const wal_tx_tid *tid, uint32_t zero);
void wal_tqm_reset(void);
