/*
 * The transmit status, command 15 (txStatusHandler): it ends any transmit
 * list, stops the transmission when asked (stopTx) and answers reply 16
 * {166, 41 = 0, 93 report present; with a report the record's fields in
 * their order: 97 frames sent, 98 the second frame count, 99-101, 229 the
 * rate word, 103-106, 107 the bytes sent, 108, 109 and the first two
 * values of 110 and 111, the averages; the record keeps no place for 94,
 * 95, 96, 74 and 75, so the report carries none of them}.  The report is
 * the finalised record of the first rate slot that holds one (each
 * transmission of a command counts into a slot of its own, so consecutive
 * statuses report the rates in sending order); without one it is the
 * engine's counts in the record's places.  While the packet
 * generator still runs after the stop, the reply waits for the
 * generator's end (tcmd_tx_comp_cb, on the thread of the test commands)
 * or for 3 s, after which it goes out anyway and
 * g_pktgen_done_assert_count counts the missing end.  needReport 0
 * answers at once without a report, then stops.
 *
 * Runs on the thread of the test commands; the time-out is a timer of
 * that thread.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_TX_STATUS 15u
#define FTM_RSP_TX_STATUS 16u
/* How long a status waits for the generator's end (ms). */
#define FTM_PKTGEN_DONE_WAIT_MS 3000u

struct ftm_tx_status_rec {
    uint32_t pendingMs; /* non-zero while a reply waits */
    uint32_t done;      /* the generator's end was seen */
    /* The counts the last reply reported. */
    uint32_t totalPkt, pkts, rate, bytes, completions;
};
extern ftm_tx_status_rec ftmTxStatus;
extern uint32_t g_pktgen_done_assert_count;

void txStatusHandler(void *area);
/* Reply 16 of PHY phyId, with the kept counts when reportPresent. */
void tlv2SendTxStatus(uint32_t phyId, uint32_t reportPresent);
/* The engine's callback when the packet generator has stopped. */
void tcmd_tx_comp_cb(uint32_t phyId);
/* The waiting status's time-out. */
void pktgen_complete_timer_handler(void);
void ftm_tx_status_init(void);
