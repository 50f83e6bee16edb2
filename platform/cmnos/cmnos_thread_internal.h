/*
 * What the files of the cmnos thread framework share among themselves and
 * nobody else calls.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Log module of the thread framework and the messages. */
#define CMNOS_THREAD_LOG_MODULE 1

/* Trampoline step: defines timers A and B of the thread (expiries raise
 * 57 and 58 through the deinit filter). */
void cmnos_thread_timers_define(cmnos_thread_blk *blk);
/* cmnos_thread_setup's wait at the start barrier. */
void cmnos_thread_barrier_wait(void);
/* Allocates both FIFOs of the calling thread. */
void cmnos_thread_msg_fifos_alloc(cmnos_thread_blk *blk, const cmnos_thread_setup_cfg *cfg);
/* True when the platform's deinit filter swallows an interrupt arrival. */
bool cmnos_thread_intr_filtered(void);
