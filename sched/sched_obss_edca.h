/*
 * The scheduler's OBSS EDCA tuning inputs.
 *
 * The pdev's periodic monitor (wal_pdev_hw.cpp) writes one record per MAC
 * at the end of every channel-utilisation window on the pdev's WLAN
 * thread; the scheduler reads the record when it tunes its EDCA
 * parameters.  Every field is a share of the window's cycle count in
 * percent.
 */
#pragma once

#include <cstdint>

#define SCHED_OBSS_EDCA_MACS 3u

struct sched_obss_edca_inputs {
    uint32_t obss_rx_airtime; /* receive time not of the own BSS */
    uint32_t free_channel;    /* 100 - busy */
    uint32_t busy_not_tx;     /* busy share not spent transmitting */
    uint32_t in_bss_airtime;  /* my_rx_time + my_tx_time */
    uint32_t non_wifi_cu;     /* busy share neither transmit nor receive */
    uint32_t my_rx_time;
    uint32_t my_tx_time;
    uint32_t total_rx;
};

/* One record per MAC id, owned by the scheduler. */
extern sched_obss_edca_inputs g_sched_obss_edca[SCHED_OBSS_EDCA_MACS];
/* Bit 7: the monitor logs every record it stores. */
extern uint8_t g_sched_obss_edca_dbg;
