/*
 * The WAL transmit path as the WLAN threads call it.
 */
#pragma once

#include <cstdint>

/* The transmit interrupt handler; returns a thread-loop result code. */
uint32_t isr_hdlr(void *arg);
/* Transmit completion processing; non-zero while work is left. */
uint32_t tx_send_completion_dsr_hdlr(void *arg);
/* The TQM layer's transmit-abort step. */
int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out);
