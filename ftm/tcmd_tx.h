/*
 * The test transmit engine: a continuous-transmit request of a PHY becomes
 * a channel, a payload and a run of the WAL packet generator; completions
 * are counted and a counted run stops by itself.  A start while the
 * generator's run before it is still ending (a stop waits for the run's
 * frames in flight) starts at that run's end.
 *
 * Runs on the thread of the test commands, completions included: the
 * generator counts a run's completions on its completion path, and the
 * engine takes them from that count (tcmd_tx_sync) before each test
 * command, at the generator's end and before a stop or a request.
 */
#pragma once

#include <cstdint>

#include "ftm/tcmd.h"
#include "ftm/tcmd_chan.h"

#define TCMD_CONT_TX_OFF 0u
#define TCMD_PKT_SZ_DEFAULT 3000u
#define TCMD_PAYLOAD_BUF_BYTES 4096u
#define TCMD_PATTERN_BYTES 40u
#define TCMD_DUTY_MAX 95u
#define TCMD_DUTY_MIN 5u
#define TCMD_TX_COEX_RUN 2u
#define TCMD_TX_COEX_IDLE 3u

struct TCMD_CONT_TX {
    uint32_t mode;
    uint32_t freq;
    uint32_t dataRate;
    uint32_t txPwr;
    uint32_t option;
    uint32_t pktSz;
    uint32_t payloadType;
    uint32_t numPkt;
    uint32_t wlanMode;
    uint32_t chainMask;
    uint32_t miscFlags;
    uint8_t addr3[6];
    uint16_t bw;
    uint8_t bss_addr[6];
    uint8_t da_addr[6];
    uint32_t tpcm;
    uint32_t further;
    uint32_t patternLen;
    uint8_t pattern[TCMD_PATTERN_BYTES];
    uint8_t NSS;
    uint8_t pktType;
    uint8_t giLtf;
    uint8_t pad;
    uint16_t gainIdx;
    int8_t pwrOffset;
    uint8_t pad2;
    uint32_t dutyCycle;
    uint16_t dacGain;
    uint16_t paCfg; /* PA configuration of a forced-gain transmission */
    uint32_t freq2;
    uint8_t bandOption;
    int8_t rateOpt1;
    int8_t payloadOff;
    int8_t rateOpt2;
    uint8_t aifs;
    uint8_t pad4[3];
};

/* The engine's per-PHY state. */
struct tcmd_state_rec {
    uint32_t initialised;
    uint32_t freq, freq2, wlanMode, bw, chainMask;
    uint8_t tcmdTxGo;
    uint8_t tcmdRxGo;
    uint32_t numTxPkts; /* all ones: endless */
    uint32_t stopOnCount;
    uint8_t txAddr[3][6];
    tcmd_channel chan;
    /* The baseband option word of the running request (0x01010101 at
     * initialisation) and the last one a channel set-up saw. */
    uint32_t bbOption, lastBbOption;
    /* The last power-control mode a set-up saw. */
    uint32_t lastTpcm;
    /* Set: the next set-up while the baseband option word is 0 programs
     * the channel; cleared by it. */
    uint32_t forceOnce;
    /* The force flag of the last set-up. */
    uint8_t force;
    /* The power hook of the running request (TCMD_PWR_HOOK_*) and the
     * value handed to it. */
    uint8_t pwrHook;
    uint32_t pwrHookValue;
    /* A request with DPD training (misc-flags bit 2) runs; a stop with
     * bit 2 ends it in the transceiver. */
    uint8_t dpdRunning;
    /* The PPDU duration and maximum PPDU duration of the running request
     * (us; 0 outside modes 2 and 3). */
    uint32_t ppduDur, maxPpduDur;
    /* Set: the running request handed the baseband option word to the
     * baseband in place of deafening the receiver, and its stop hands it
     * again in place of the listen. */
    uint8_t rxDeafByBb;
    /* The transmit and receive chains of the running request's frames
     * (chain mask bits 0..3). */
    uint8_t txChains, rxChains;
    /* Set: the frame set-up of the last request refused its chain mask
     * and nothing transmits. */
    uint8_t chainRefused;
};
/* The most chains a test transmission's frames go out on. */
#define TCMD_TX_CHAINS_MAX 2u
/* 1 when the frame set-up of the last request of PHY phy refused its
 * chain mask: its chains 0..3 are fewer than the streams of its rate, or
 * more than TCMD_TX_CHAINS_MAX ("tcmd_tx_setup: chainMask 0x%x has %d
 * chains, rate 0x%x needs %d, at most %d... no Tx"); the refusal ends the
 * request as a stop does and leaves rate control's chain masks alone.  An
 * accepted mask becomes both of rate control's transmit chain masks
 * (wal_rc_set_tx_chainmask), which the frames go out on. */
uint32_t tcmd_tx_chain_refused(uint32_t phy);
/* Bit 9 of the request's option word: set for power-control mode 4
 * outside mode 8, cleared otherwise, before the word turns the
 * transceiver's test option on (non-zero) or off. */
#define TCMD_OPTION_GAIN_POWER (1u << 9)
/* The continuous-wave tone of modes 1 and 7 on the transceiver trx: on
 * with the request's frequency word and gain index at the start, off
 * (0, 0, 0) at the stop; the PHY/RF layer's CW-tone operation takes
 * (trx, the frequency word's low byte, on, gain index).  In transmit
 * state 7 it logs "CW enable %d, gain idx %d". */
struct phyrf_phy_ctx;
void tcmd_cw_tone(phyrf_phy_ctx *trx, uint32_t freq, uint32_t on, uint32_t gainIdx);
/* The receiver-deaf value the transceiver options hand over, and the
 * highest frequency the options call 2.4 GHz (MHz). */
#define TCMD_RX_DEAF_OPTIONS 4u
/* The OBSS interference option a start sets: on for an OFDMA request
 * (misc-flags bit 8) while the PHY holds a tone plan (an HE/EHT flag or a
 * bandwidth), else off. */
#define TCMD_OBSS_OPTION 20u
#define TCMD_BAND_2G_MAX_MHZ 4799u
/* misc-flags bit 2: run DPD training with the transmission. */
#define TCMD_MISC_DPD 0x4u
#define TCMD_PWR_HOOK_NONE 0u
#define TCMD_PWR_HOOK_IDLE 1u /* installed, does nothing */
#define TCMD_PWR_HOOK_GAIN 4u /* gain index and power offset */
/* The transmit-power value that leaves the limit to the gain (no limit). */
#define TCMD_PWR_NO_LIMIT 126u
struct tcmd_tx_stat {
    uint32_t totalPkt;
    uint32_t pkts;
    uint32_t rsvd[3];
};
extern tcmd_state_rec tcmd_state[FTM_PHYS];
extern tcmd_tx_stat tcmdTxStat[FTM_PHYS];
extern TCMD_CONT_TX tcmdContTx[FTM_PHYS];
extern uint8_t tcmdTxCoexState;
extern uint32_t tcmdCoexActive;
extern uint16_t tcmdDefaultFreq;
/* The delay of a transmission that waits for a stopped reception (us). */
extern uint64_t tcmdStartDelayUs;
extern uint32_t tcmdCoexWeight;
/* WLAN coexistence hears of a test transmission starting (2) and ending
 * (3) on a frequency; WLAN start-up installs it. */
extern void (*tcmd_coex_state_hook)(uint32_t state, uint32_t mhz);

void tcmd_cont_tx_cmd(ftm_phy_rec *ctx, TCMD_CONT_TX *req);
/* The operation a calibration registers to run once its transmission has
 * stopped: a stop request runs it once and clears it (null: none). */
extern void (*tpcCal_afterTxStop)(void);
/* Stops the PHY's transmission (the packet generator's stop message) and
 * drops a request waiting for the generator's end. */
void utfTxStop(ftm_phy_rec *ctx);
/* How long a request that stopped a running transmission waits for the
 * generator's end before it runs anyway (ms). */
#define TCMD_TX_WAIT_MS 3000u
/* Drops the request that waits for the generator's end, if any, and the
 * next transmit-list step due at that end: a stop or a channel set-up
 * ends the list there. */
void tcmd_tx_wait_cancel(ftm_phy_rec *ctx);
/* The packet generator of pdev pdev_id has ended (its done callback, on
 * the thread that started it): a waiting transmit status is answered, a
 * waiting channel set-up runs, and a request waiting for this end starts
 * (not while the generator runs again). */
void tcmd_tx_gen_done(uint32_t pdev_id);
/* The accounting of one completed frame: -1 no context or nothing runs,
 * 1 counted, 0 the run ended (a counted run stops on its last). */
int32_t tcmd_tx_complete_handler(ftm_phy_rec *ctx);
/* Takes each completion the generator has counted for PHY 0's run since
 * the last call, in order, on the caller's thread (the thread of the test
 * commands): while the run is live into tcmd_tx_complete_handler; once a
 * stop or a newer request ended it, into the run's own record (the
 * completions of its frames still in flight at the stop).  A run the
 * engine did not start, or one after a newer start, is not taken. */
void tcmd_tx_sync(void);
/* The registered stop callback: runs on the thread of the test commands
 * once the packet generator of a transmission that stopped on its count
 * has ended. */
extern void (*tcmd_stop_cb)(void);
/* Programs a test channel and its chains into the PHY's pdev; the next
 * request set-up then programs its channel whatever it asks. */
void tcmd_chan_program(ftm_phy_rec *ctx, const tcmd_channel &c, uint32_t chainMask);

/* The channel of a transmit or receive request. */
struct tcmd_chan_req {
    uint32_t freq, freq2, wlanMode, bw, chainMask, tpcm, miscFlags, pktType;
};
/* Power-control mode of a request that asks for none. */
#define TCMD_TPCM_NONE 255u
/* A positive count makes every set-up program its channel (debug). */
extern int32_t tcmdChanDbgForce;
/* The force flag of a set-up: the one-shot flag while the baseband option
 * word is 0 (then cleared), the debug count, a baseband option word or a
 * power-control mode (other than TCMD_TPCM_NONE) other than the last one
 * seen (each then kept).  Stored in the PHY's state. */
uint32_t tcmd_setup_channel_force(uint32_t phy, uint32_t tpcm);
/* Builds the request's channel (the packet-type builder with misc-flags
 * bit 6) into *out and programs it, unless force is 0 and the radio is on
 * the channel of the last set-up: the same frequency, WLAN mode,
 * bandwidth, chain mask and 165 MHz flags (misc-flags bits 14 and 16), and
 * for WLAN modes 12..14 the same second frequency, for the others the
 * same PHY-mode class.  0 programmed or unchanged, -1 unknown channel. */
int32_t tcmd_setup_channel_real(ftm_phy_rec *ctx, const tcmd_chan_req &q, uint32_t force, tcmd_channel *out);
/* tcmd_setup_channel_force, then tcmd_setup_channel_real. */
int32_t tcmd_setup_channel_req(ftm_phy_rec *ctx, const tcmd_chan_req &q, tcmd_channel *out);
/* The channel set-up of the test channel command: where the image sets
 * tcmd_static_punct_hook, the host's puncture pattern (set bit: a punctured
 * 20 MHz subchannel) on the channel's bandwidth code becomes the channel's
 * allowed-subchannel mask, and on MAC 0 the pdev's puncture flag (mask not
 * 0, wal_pdev_set_rx_chainmask); then the channel is programmed. */
void tcmd_setup_channel(ftm_phy_rec *ctx, tcmd_channel *c, uint32_t chainMask, uint16_t punct_pattern,
                        uint32_t bw_code);
/* The image's static puncture step: records the configuration of a pattern
 * on a bandwidth code and returns its allowed mask (null: no puncturing). */
extern uint32_t (*tcmd_static_punct_hook)(uint16_t pattern, uint32_t bw_code);
/* The packet generator's end, on the thread that started it (the
 * transmit status's deferred reply). */
void tcmd_tx_comp_cb(uint32_t phyId);
/* Hands the current PHY's request to the engine. */
void ftm_tcmd_cont_tx(ftm_phy_rec *ctx);

/* Fills the first payload buffer for a request: the fixed byte of types
 * 0-2, whole periods of the PN sequences of orders 7, 9 and 15 for types
 * 3-5, the pattern (at most its 40 bytes) repeated for type 6; never more
 * than the 4096-byte buffer. */
void tcmd_payload_fill(const TCMD_CONT_TX &r);
/* The payload of the running request and its length. */
const uint8_t *tcmd_tx_payload(uint32_t *len);
/* The WAL rate code of a test rate code and its bandwidth class (0 20,
 * 1 40, 2 80, 3 160 MHz). */
uint16_t tcmd_rate_word(uint32_t c, uint32_t *bw_class);
/* The power step of a request on its programmed channel.  tpcm 5 uses
 * 126; tpcm 6 asks the transceiver for the gain index of the request's
 * GLUT index (gainIdx) on its first chain (chain mask bit 0: 0, else bit
 * 1: 1, else 2) and becomes tpcm 4 with that gain index; tpcm 4 uses gain
 * index x 256 + the power offset's byte; any other tpcm txPwr.  tpcm 1,
 * 2 and 5 install the idle power hook and tpcm 4 the gain hook, which
 * take the value while the pdev's transmit-power limit of the channel's
 * band (parameter 7 below 3000 MHz, else 8) gets 126; without a hook the
 * limit gets the value.  Returns the value. */
uint32_t tcmd_tx_power(ftm_phy_rec *ctx, TCMD_CONT_TX &r);
/* The rate class of a packet type (0 OFDM, 1 CCK, 2 HT, 3 VHT, 4 HE, 5
 * EHT) for a rate code, and its bandwidth class (0 20 to 4 320 MHz). */
uint32_t tcmd_pkt_class(uint32_t pktType, uint32_t rateCode);
uint32_t tcmd_pkt_bw_class(uint32_t pktType);
/* The WAL rate code of request r and its bandwidth class: with misc-flags
 * bit 6 the packet type, the rate code and NSS decide (OFDM indices for
 * codes 10..17 of type 1 and 50..53, CCK indices for codes 0..6 of types
 * 0 and 50 at most 2500 MHz, else MCS = code - 20, within the class's
 * MCS range and at most 8 streams: a code outside them logs and takes
 * MCS 0); without it the rate code alone (tcmd_rate_word). */
uint16_t tcmd_rate_word_req(const TCMD_CONT_TX &r, uint32_t *bw_class);
/* The packet size and PPDU duration of a mode-2 or mode-3 request from its
 * duration percentage p (at most 100): packet type 1 takes p x 3000 / 100
 * bytes (p x 1425 / 100 for rate code 10 above 98 % when larger than 1425)
 * and clears the further word outside the narrow widths 50 and 51; type 0
 * at rate code 0 takes at most 2170 bytes; the PPDU duration is p x 5484
 * / 100 us beside the maximum PPDU duration 5429.  Other modes are left as
 * they are. */
void tcmd_pkt_duration(uint32_t phy, TCMD_CONT_TX &r);
/* The engine's idle state at initialisation. */
void tcmd_tx_init(void);

/* The queue parameters of the four access categories: {cw_max, cw_min,
 * aifs, 0, 0, flag, skip}. */
struct tcmd_txq_params {
    uint32_t cw_max, cw_min, aifs, w3, w4, flag, skip;
};
extern tcmd_txq_params tcmdTxqParams[4];
/* The on and off times of a duty-cycle transmission (transmit parameter
 * mode 3), microseconds, and the duty cycle and frame length they hold. */
struct tcmd_duty_rec {
    uint32_t txTime, duty, offTime, pktLen;
};
extern tcmd_duty_rec tcmdTxDuty[FTM_PHYS];
#define TCMD_DUTY_TX_MIN_US 500u
#define TCMD_DUTY_TX_MAX_US 4343u
/* The kind of the transceiver query (0x1121A) that applies a start's
 * power. */
#define TCMD_TRX_APPLY_KIND 7u
/* The longest PPDU of a test transmission (us). */
#define TCMD_PPDU_MAX_US 5429u
/* The payload of a mode-2 request with a duration percentage: at least
 * the bytes its rate sends in 500 us and at most those it sends in
 * 5429 us (GI 0.8 us); other requests, and rates without a row in the
 * rate table, keep their size. */
void tcmd_pkt_airtime_clamp(TCMD_CONT_TX &r);
/* The duty-cycle times of request r: the on-air time of one frame of its
 * size at its rate, at least 500 us; above 4343 us it is lowered to that
 * time ("ftm_txoff_dur_calc: txtime = %d->%d") and the frame length to
 * what fits in it; the duty cycle clamped to 5..95 %; the off time the
 * on time x (100 - d) / d less dutyParam, not below 0. */
tcmd_duty_rec ftm_txoff_dur_calc(const TCMD_CONT_TX &r, uint32_t dutyParam);
/* The queue parameters of an OFDMA transmission's DPD training: aifs 3,
 * cw_min 15, cw_max 1023 on the four access categories. */
void ftm_txq_update_ofdma_dpd(uint32_t txParamsMode, uint32_t miscFlags);

/* The DPD interleave of a transmission with DPD training (misc-flags bit
 * 2): its start arms the DPD check on the thread of the test commands,
 * which comes back every tcmdDpdDelayUs while the PHY's DPD training has
 * not completed, at most TCMD_DPD_TX_MAX times; then a TX99 run (mode 3)
 * takes SIFS bursting, and the queue parameters saved at the start come
 * back where the run needs them ("Restoring back TX99 configuration after
 * DPD").  A stop disarms the check, so a stopped run's queue parameters
 * stay those of its stop. */
#define TCMD_DPD_TX_MAX 26u
extern uint64_t tcmdDpdDelayUs;
extern uint32_t dpd_tx_counter;
/* The queue parameters a DPD transmission saved at its start, and whether
 * the check's end programs them again (not for TX99 without OFDMA). */
struct tcmd_dpd_saved {
    uint32_t aifs, miscFlags, restore;
};
extern tcmd_dpd_saved tcmdDpdSaved;
/* The generator's burst settings of a PHY's transmit record: the burst
 * option and mode (1 and 1 while the DPD check runs; 10 and 2 for the
 * SIFS bursting that follows it in TX99) and the SIFS-bursting flag.  The
 * packet generator sends one MPDU per frame and reads none of them. */
struct tcmd_tx_burst {
    uint32_t opt, mode;
    uint8_t sifs;
};
extern tcmd_tx_burst tcmdTxBurst[FTM_PHYS];
/* Arms the DPD check of PHY phy (its counter cleared) on the calling
 * thread, when it keeps timers; TX99 first programs the saved queue
 * parameters (the OFDMA DPD ones with misc-flags bit 8). */
void tcmd_tx99_dpd_arm(uint32_t phy);
/* The DPD check's timer (arg: the PHY). */
struct cmnos_timer;
void tcmd_tx99_dpd(cmnos_timer *timer, uint32_t phy);
/* 1 while the DPD check of PHY phy is armed. */
uint32_t tcmd_tx99_dpd_armed(uint32_t phy);

/* The transmit parameter mode of a PHY (1 by default; 2 and 3 the
 * duty-cycle modes). */
extern uint32_t tcmdFtmTxParams[FTM_PHYS];
/* The queue parameters of a duty-cycle request (the pdev's transmit
 * parameter mode 2): aifs from the duty cycle, clamped to 100. */
void ftm_txq_update(uint32_t txParamsMode, uint32_t aifsValue, uint32_t dutyParam, uint32_t miscFlags);
