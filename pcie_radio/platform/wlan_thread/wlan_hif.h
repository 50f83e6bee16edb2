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

/* Registers WLAN_HIF's message handlers (20, 58, 98, 100, the binary
 * log's 34 and 35) and RT0's (59) in the message table. */
void wlan_hif_msgs_register(void);
/* HTC instance 0 and the WMI service on it, made by WLAN start before
 * the WLAN layer registers its WMI tables. */
void wlan_hif_htc_init(void);
/* HTT on WLAN_HIF after the set-up (HTC and WMI first when WLAN start
 * made none); the ready message unless the firmware mode is 5. */
void wlan_hif_host_if_start(void);
void wlan_hif_timer_start(void);
void wlan_hif_timer_expiry(cmnos_timer *timer, void *arg);
