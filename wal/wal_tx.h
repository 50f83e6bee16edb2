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

/* The service-class address-search indication of a peer event (kind 4);
 * the record is the peer-event record posted to "WLAN_HIF". */
void sawf_htt_send_ast_ind(const uint8_t *record);
/* How many address-search indications were asked for. */
uint32_t sawf_htt_ast_ind_count(void);
