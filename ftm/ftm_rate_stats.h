/*
 * The per-rate results of the transmit and receive tests, kept in the
 * records of ftm_test_rec.h: the transmit accounting of every completed
 * test frame, the finalisation of a transmit slot and of a receive slot
 * (averages, the per-chain and per-pilot EVM means taken in the power
 * domain, the copy into the test command buffer and the record's
 * return), and the power-domain mean of a list of dB values in tenths.
 *
 * Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

/* Transmit record positions. */
#define FTM_TXREC_COUNT_AT 0u
#define FTM_TXREC_COUNT2_AT 4u
#define FTM_TXREC_BYTES_AT 40u
#define FTM_TXREC_SUM_AT 48u
#define FTM_TXREC_CHAIN_SUMS_A_AT 52u
#define FTM_TXREC_CHAIN_SUMS_B_AT 116u
#define FTM_TXREC_COMPLETIONS_AT 180u
#define FTM_TXREC_STATE_AT 184u
#define FTM_TX_REPORT_BYTES 204u

/* Receive record positions.  The receive test counts a rate's good frames
 * into the first count and, with their RSSI, into the second count, the
 * RSSI sum at 236 and the chain pair at 240; the EVM fields come from the
 * receive path's EVM capture at finalisation. */
#define FTM_RXREC_SUM1_AT 40u
#define FTM_RXREC_CHAIN_SUMS1_A_AT 44u
#define FTM_RXREC_CHAIN_SUMS1_B_AT 108u
#define FTM_RXREC_EVM_CHAIN_AT 172u
#define FTM_RXREC_SUM2_AT 236u
#define FTM_RXREC_CHAIN_SUMS2_AT 240u /* three pairs, 64 bytes apart */
#define FTM_RXREC_COUNT1_AT 432u
#define FTM_RXREC_COUNT2_AT 436u
#define FTM_RXREC_EVM_PILOT_AT 504u
#define FTM_RXREC_CHAINMASK_AT 764u
#define FTM_RXREC_EVM_SCALE_AT 769u
#define FTM_EVM_SCALE_TENTHS 10u

/* The receive-status flags: the report runs, and the release option
 * (non-zero gives the records back). */
struct ftm_rx_status_flags {
    uint8_t reportRunning;
    uint8_t release;
};
extern ftm_rx_status_flags ftmRxStatusFlags;

/* The receive sweep: running flag, current step and one record copy per
 * step (steps past the history are not kept). */
#define FTM_SWEEP_STEPS 8u
struct ftm_rx_sweep {
    uint8_t running;
    uint32_t step;
    uint8_t hist[FTM_SWEEP_STEPS][1036];
};
extern ftm_rx_sweep ftmRxSweep;

void ftm_TxRecUpdate(uint32_t frame_size, uint32_t frame_count, uint32_t frame_count2);
/* The transmit slots' generation: each ftm_TxRecBegin starts a new one,
 * so a slot number of an earlier one names no record. */
uint32_t ftm_TxRecEpoch(void);
/* The accounting of one completed frame of the transmission that counts
 * into slot of generation epoch (with state, its transmit state byte),
 * whether or not that slot is still the current one: a stopped
 * transmission's last frames count into its own record.  Nothing happens
 * when the slot has no record or the generation has passed. */
void ftm_TxRecUpdateAt(uint32_t slot, uint32_t epoch, uint32_t frame_size, uint32_t frame_count, uint32_t frame_count2,
                       uint8_t state);
uint32_t ftm_TxRecFinish(uint32_t slot);
uint32_t ftm_RxRecFinish(uint32_t slot);
/* A new transmission's slots: the records of the earlier one go back,
 * and the frames count into slot 0 from the first completion on. */
void ftm_TxRecBegin(void);
/* The next transmit slot, for the rate the transmission sends next; its
 * record keeps the rate at bytes 20-23. */
void ftm_TxRecAdd(uint32_t rate);
/* A transmission of the planned frames ended: the frames count into the
 * next slot. */
void ftm_TxRecNext(void);
/* The transmission counting into slot of generation epoch ended before its
 * planned frames: when that slot is still the current one, the frames of
 * the next transmission count into the next slot. */
void ftm_TxRecEnd(uint32_t slot, uint32_t epoch);
/* Finalises the first transmit slot in use that has a record (its report
 * is then at the start of the test command buffer); 0 when none has. */
uint32_t ftm_TxRecReport(void);
/* Counts one PPDU of a running receive test into the record of its rate
 * (the receive slot whose test rate code gives the PPDU's rate-table code
 * and bandwidth): its MPDUs that failed their FCS into the slot's failed
 * counter; its good MPDUs into the first count and the slot's receive
 * counter, and with an RSSI reading also into the second count, the
 * combined RSSI into the sum at 236 and chain 0's and 1's into the pair
 * at 240 (a chain without a reading adds nothing).  A PPDU of a rate
 * without a record, or while no receive runs, counts nowhere.  The
 * receive path's tap (it runs on the receive path's thread). */
struct wal_rx_test_ppdu;
void ftm_RxRecFrame(const wal_rx_test_ppdu *ppdu);
/* The lock the receive path's tap and the receive test's record changes
 * take. */
void ftm_rx_rec_lock(void);
void ftm_rx_rec_unlock(void);
/* The receive status's finalisation: the first receive slot with a record,
 * kept on its slot when release is 0; 0 when no slot has one. */
uint32_t ftm_RxRecReport(uint32_t release);
/* The power-domain mean of n dB values in tenths of a dB (0 for an empty
 * list or a value 0); values above 50 are rewritten as 50. */
uint32_t ftm_DbMeanTenths(uint8_t *values, uint32_t n);
