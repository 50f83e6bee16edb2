/*
 * The WAL's unit-test commands: module 0x22 of the host's unit-test
 * command (0x1F003), run on "WLAN BE" with the host's arguments.
 *
 * args[0] is the test command, args[1] on its arguments.  Every value the
 * host sends is bounded before use: a command with an argument count it
 * does not take does nothing, a thread, signal, slot or pdev index out of
 * range does nothing, and a host address is used only when the memory
 * region table translates it with the whole length inside one row.
 */
#pragma once

#include <cstdint>

#define WAL_UNIT_TEST_MODULE 0x22u

/* The handler of module 0x22. */
void wal_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* The debug knobs the commands set and other layers read, stored as sent. */
struct wal_unit_test_knobs {
    uint32_t sched_tid_elig[2];   /* 12 */
    uint32_t tx_dbg_word;         /* 13, arg 2 */
    uint32_t wal_flags;           /* 20: bit 12 */
    uint16_t tx_mon_half;         /* 20, arg 2 */
    uint32_t carrier_tune[2];     /* 28 */
    uint32_t pcss_assert_word;    /* 36 */
    uint16_t halfword[2];         /* 37 */
    uint32_t ring_reader[2];      /* 40 */
    uint32_t dbg_word44;          /* 44 */
    uint32_t triple[3];           /* 58, arg 1 = 0 */
    uint32_t tx_ctrl_override[3]; /* 59 */
    uint32_t wlan_dbg_flags;      /* 64: bit 2 */
    uint32_t dbg_word247;         /* 247 */
    uint32_t ba_dbg_word;         /* 248 */
    uint32_t tx_pdev_dbg;         /* 13, arg 1 */
    uint32_t tx_send_word;        /* 13, arg 2 */
    uint32_t awgn_word;           /* 53, arg 2 */
    uint32_t time_offsets_us;     /* 60: the time-offset timer's one-shot timeout */
    uint32_t tx_seq_filter[3][2]; /* 65: per slot, the address words */
};
wal_unit_test_knobs *wal_unit_test_knobs_get(void);
/* Knobs back to their start values, the profiling slots forgotten. */
void wal_unit_test_reset(void);

/* The PHY co-processor ring feeder's counters that command 38 logs, summed
 * over the pdev's capture rings; false when the pdev has no feeder. */
struct wal_ut_feeder_counts {
    uint32_t interrupts, elem_zero, in_zero, out_zero, moved;
};
bool wal_ut_feeder_counts_get(struct wal_pdev *pdev, wal_ut_feeder_counts *out);

/* The platform's address table of command 61: 16 slots. */
/* The longest wait command 47 takes before its crash injection; a longer
 * one would hold the host command thread, and the command is ignored. */
#define WAL_UT_CRASH_WAIT_MAX_MS 1000u
#define WAL_UT_ADDR_SLOTS 16u
#define WAL_UT_ADDR_BIAS 0x1B000000u
struct wal_ut_addr_slot {
    uint32_t addr;
    uint32_t offset; /* addr - WAL_UT_ADDR_BIAS */
    uint32_t zero;
    uint32_t value;
    uint32_t active;
};
wal_ut_addr_slot *wal_ut_addr_table_get(void);

/* The monitor block's four 16-bit slots of command 249 (per pdev, by MAC
 * id). */
#define WAL_UT_MON_SLOTS 4u
uint16_t *wal_ut_mon_slots_get(uint32_t mac_id);
