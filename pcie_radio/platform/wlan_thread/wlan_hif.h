/*
 * What WLAN_HIF's body sets up of the host interface (source wlan_hif):
 * the HTC instance with the WMI (0x100) and HTT (0x300) services, the
 * ready message unless the firmware mode is 5, and the HIF one-shot timer.
 * The HTT service gives each received buffer straight back to its pipe;
 * it handles no HTT message.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_timer.h"

#define WLAN_HIF_HTT_SVC 0x300u
#define WLAN_HIF_CREDITS 4u
#define WLAN_HIF_CREDIT_SIZE 2048u

/* The HIF timer: period (settable, microseconds), its flag (1 once it
 * expired) and the three counters its start clears. */
extern uint64_t wlan_hif_timer_period;
extern volatile uint8_t wlan_hif_timer_flag;
extern uint32_t wlan_hif_counters[3];
extern cmnos_timer wlan_hif_timer;
/* 0: WLAN_HIF leaves the pipes to another receiver (the pipe echo test
 * build's driver) and starts no HTC. */
extern uint32_t wlan_hif_htc_enabled;

/* WLAN_HIF's messages besides those of WMI, HTC, the binary log and the
 * copy service: the HTT target's 61 and 69, a receive event of the pdev
 * for HTT (62, its htt_rx_event record as the data), the WAL's beacon (101)
 * and TQM status (51) messages.  61, 69, 101 and 51 have the counting
 * handlers of wal_thread_sigs.h until their layers bring their own. */
#define WLAN_HIF_MSG_HTT_A 61u
#define WLAN_HIF_MSG_HTT_B 69u
#define WLAN_HIF_MSG_HTT_RX_EVENT 62u
#define WLAN_HIF_MSG_BEACON 101u
#define WLAN_HIF_MSG_TQM_STATUS 51u
/* WLAN_HIF's rows 15, 17, 13 and 14: the HTT target's message-ring checks,
 * the primary record first, then each per-user record; an entry taken or
 * waiting on any keeps the signal pending. */
#define WLAN_HIF_SIG_HTT_RINGS                                                                                         \
    {                                                                                                                  \
        15u, 17u, 13u, 14u                                                                                             \
    }
uint32_t wlan_hif_htt_ring_sig_hdlr(void *arg);
/* Message 62's handler: payload is one htt_rx_event record. */
void htt_tgt_rx_event_msg_hdlr(void *arg, void *payload, uint32_t bytes);
/* Registers WLAN_HIF's message handlers in the order its body sets them
 * (20, 58, 61, 69, 62, 34, 35, 101, 44, 51, 98, 100), the WLAN stop's step
 * every thread takes, and RT0's 57 and 59 in the message table. */
void wlan_hif_msgs_register(void);
/* HTC instance 0 and the WMI service on it, made by WLAN start before
 * the WLAN layer registers its WMI tables. */
void wlan_hif_htc_init(void);
/* HTT on WLAN_HIF after the set-up (HTC and WMI first when WLAN start
 * made none); the ready message unless the firmware mode is 5. */
void wlan_hif_host_if_start(void);
void wlan_hif_timer_start(void);
void wlan_hif_timer_expiry(cmnos_timer *timer, void *arg);
