/*
 * The WAL device core's handlers on the WLAN threads.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Handler of an own signal bit of a thread the WAL serves. */
cmnos_sig_handler_t wal_thread_sig_handler_get(uint32_t thread_id, uint32_t bit);
/* Handler of a message id the WAL serves (also the ids several threads
 * share, which must end with one handler whichever thread registers last). */
cmnos_msg_fn_t wal_thread_msg_handler_get(uint32_t msg_id);

/* The per-thread set-up callback that the bit-60 row of threads 0, 1, 3, 6
 * and 8 calls with the row's argument. */
void wal_thread_setup_cb(uint32_t thread_id, void *arg);

/* "WLAN RT0": MAC interrupt dispatch (bits 0 and 32, argument: the handler
 * stored for the interrupt).  Bit 31 runs wal_dmcmn_error_hdlr
 * (wal_mac_panic.h). */
uint32_t wal_mac_intr_dispatch(void *arg);
/* "WLAN RT0" park rendezvous (bit 59). */
uint32_t wal_rt0_park_handler(void *arg);
