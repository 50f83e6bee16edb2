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

/* The scheduler's pdev counters the pdev monitor samples every tenth
 * pass: 16 counters and, for the three counter groups (counters 0-3, 4-7
 * and 8-11), a generation word the scheduler bumps when it restarts the
 * group's counters.  Counters 12-15 never restart. */
#define SCHED_PDEV_COUNTERS 16u
#define SCHED_PDEV_COUNTER_GROUPS 3u
struct sched_pdev_counters {
    uint32_t cnt[SCHED_PDEV_COUNTERS];
    uint32_t gen[SCHED_PDEV_COUNTER_GROUPS];
};
extern sched_pdev_counters g_sched_pdev_counters[SCHED_OBSS_EDCA_MACS];
/* The group of counter i (SCHED_PDEV_COUNTER_GROUPS: none). */
inline uint32_t sched_pdev_counter_group(uint32_t i) { return i < 12 ? i / 4 : SCHED_PDEV_COUNTER_GROUPS; }
