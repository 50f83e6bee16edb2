// The WAL tests' send-N of the scheduler: a double of sched_algo_tid_send_n
// (tests/wal/sched_algo_send_n_double.cpp, linked ahead of the scheduler's
// library) that keeps what it was asked, with the flags the scheduler does
// not read yet, and then does what the image's does, unless a test set a
// refusal.  Every test starts with the record cleared and no refusal.
#pragma once

#include <cstdint>

struct wal_tid;

struct sched_algo_send_n_rec {
    uint32_t count;
    /* the last call's */
    wal_tid *tid;
    uint32_t num_frames;
    uint32_t flags;
};
const sched_algo_send_n_rec *sched_algo_send_n_get(void);
/* Non-zero: the next requests are refused with this answer, without a
 * send; 0 puts the image's behaviour back. */
void sched_algo_send_n_refuse(uint32_t answer);
