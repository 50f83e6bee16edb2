/*
 * Test seams of the factory test: returning every module to its state at
 * start (the stream and response buffers live in the soc arena, which
 * tests lay afresh) and reading the state the tests check.
 */
#pragma once

#include <cstdint>

void ftm_tlv2_testing_reset(void);
/* Notes bytes of parameter id as the stream's, for a record handed to a
 * handler without the walk (bytes 0 forgets every parameter noted). */
void ftm_tlv2_testing_received(uint32_t id, uint32_t bytes);
uint32_t ftm_tlv2_testing_seg_counter(void);
uint32_t ftm_tlv2_testing_accum_len(void);
const uint8_t *ftm_tlv2_testing_parms(void);
uint32_t ftm_tlv2_testing_stream_capacity(void);

void ftm_rsp_testing_reset(void);
uint32_t ftm_rsp_testing_len(void);

void tcmd_testing_reset(void);
/* Replaces the processor of a test mode. */
void tcmd_testing_processor(uint32_t mode, uint32_t (*fn)(uint8_t *, uint32_t));
void ftm_frame_testing_reset(void);
struct ftm_phy_rec;
struct TCMD_CONT_TX;
/* Replaces the transmit engine the handler hands requests to (null: the
 * engine itself). */
void tcmd_tx_testing_engine(void (*fn)(ftm_phy_rec *, TCMD_CONT_TX *));
void ftm_tx_testing_reset(void);
/* Replaces the wait between two polls of a stopped generator (null: the
 * platform's delay). */
void ftm_tx_testing_flush_wait(void (*fn)(uint32_t us));
/* No request waits for the generator's end; the time-outs forgotten. */
void tcmd_tx_testing_wait_reset(void);
/* The LM list and state as at start, its timer forgotten. */
void ftm_lm_testing_reset(void);
/* The deferred transmit status as at start, its timer forgotten. */
void ftm_tx_status_testing_reset(void);
/* The waiting channel set-up as at start, its timer forgotten. */
void ftm_util_testing_reset(void);
struct TCMD_CONT_RX;
/* Replaces the receive engine the receive handlers hand requests to
 * (null: the engine itself). */
void ftm_rx_testing_engine(int32_t (*fn)(ftm_phy_rec *, TCMD_CONT_RX *));
/* The timer of a transmission waiting for a stopped reception (null
 * before the first). */
struct cmnos_timer;
cmnos_timer *tcmd_tx_testing_start_timer(void);

void wmi_ftm_testing_reset(void);
uint32_t wmi_ftm_testing_fill_offset(void);
uint32_t wmi_ftm_testing_segs_seen(void);
uint32_t wmi_ftm_testing_msg_ref(void);
/* The record pool, the statistics block and the receive selection,
 * capture and report; the receive-status flags and the sweep. */
void ftm_test_rec_testing_reset(void);
void ftm_rate_stats_testing_reset(void);
void ftm_rxgain_testing_reset(void);
void ftm_xtal_testing_reset(void);
/* The transmit power calibration's state as at start. */
void ftm_tpc_cal_testing_reset(void);
/* The transmit power calibration data generation's state. */
void tpcCal_genReset(void);
void tpcOnepointCal_reset(void);
void ftm_cal_testing_reset(void);
/* All of the above. */
inline void ftm_testing_reset_all(void)
{
    ftm_test_rec_testing_reset();
    ftm_rate_stats_testing_reset();
    ftm_rxgain_testing_reset();
    ftm_xtal_testing_reset();
    ftm_tpc_cal_testing_reset();
    tpcCal_genReset();
    tpcOnepointCal_reset();
    ftm_tlv2_testing_reset();
    ftm_rsp_testing_reset();
    tcmd_testing_reset();
    wmi_ftm_testing_reset();
    ftm_cal_testing_reset();
}
