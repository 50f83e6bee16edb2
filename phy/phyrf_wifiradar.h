/*
 * The WiFi-radar calibration of the PHY/RF layer: per channel it picks the
 * transmit gain of each transmit chain and the receive gain of each
 * receive chain used for WiFi-radar captures.  One transmit chain sends
 * training packets while the other chains capture them; the receive-gain
 * search bisects each chain's gain range to the pair around the target
 * variance, and the transmit-gain search does the same over the transmit
 * gain.  The state machine alternates between sending a training packet,
 * waiting for the transmit and capture completions and evaluating the
 * capture; the results of two calibrated channels are kept for
 * recalibrations.
 *
 * Runs on the thread that owns the PHY; nothing runs in firmware mode 1.
 * The transmit path hands the packets out and reports their completions
 * through the operations it registers (phyrf_wifiradar_SetOps).
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct phyrf_phy_ctx;

/* The receive-gain range of the search. */
#define PHYRF_WR_RX_GAIN_LOW 0u
#define PHYRF_WR_RX_GAIN_HIGH 31u
#define PHYRF_WR_RX_GAIN_MID 16u

/* One receive chain's search. */
struct phyrf_wr_rx_search {
    uint8_t low, high, mid;
    double lowVar, highVar, midVar;
    uint8_t gain;    /* the chosen gain once done */
    uint8_t done;    /* the chain's search ended */
    uint8_t calDone; /* it ended calibrated (its cal-done bit) */
    uint8_t txIter;  /* the signal is out of the receive range: search the transmit gain */
};

/* Starts a search over the whole range. */
void phyrf_wifiradar_RxSearchStart(phyrf_wr_rx_search *s);
/* The receive gain the capture of iteration uses. */
uint8_t phyrf_wifiradar_RxSearchGain(const phyrf_wr_rx_search *s, uint32_t iteration);
/* Takes the variance captured at iteration's gain; tx_chain and chain
 * name the chain in the logs. */
void phyrf_wifiradar_RxSearchStep(phyrf_wr_rx_search *s, uint32_t iteration, double variance, double target,
                                  uint32_t tx_chain, uint32_t chain);

/* ---- the calibration ------------------------------------------------------------------ */

#define PHYRF_WR_CHAINS 4u
#define PHYRF_WR_SEARCH_CHAINS 2u
#define PHYRF_WR_CHANNELS 2u
#define PHYRF_WR_CAL_DATA 16u
/* One capture area (bytes) and the most training packets of a run. */
#define PHYRF_WR_CAPTURE_BYTES 30744u
#define PHYRF_WR_MAX_PACKETS 100u
/* The receive gain of a transmit-gain calibration. */
#define PHYRF_WR_FIXED_RX_GAIN 16u
#define PHYRF_WR_TX_GAIN_STEP 4
#define PHYRF_WR_TX_GAIN_INVALID 0xFFu

/* State machine states. */
enum : uint32_t {
    SDBC_CAL_SM_IDLE = 0,
    SDBC_CAL_SM_SETUP_WIFIRADAR_CAL = 1,
    SDBC_CAL_SM_SETUP_WIFIRADAR_PKT = 2,
    SDBC_CAL_SM_WIFIRADAR_PKT_STS = 3,
    SDBC_CAL_SM_WIFIRADAR_CAP_POST_PROCESS = 4,
    SDBC_CAL_SM_WIFIRADAR_CAL_END = 5,
};
/* Calibration types. */
enum : uint32_t {
    PHYRF_WR_CAL_FULL = 0,
    PHYRF_WR_CAL_TX_GAIN = 1,
    PHYRF_WR_CAL_RECAL = 2,
    PHYRF_WR_CAL_BS_RECAL = 3,
};
/* Completion status of a run that did not end by itself. */
enum : uint8_t {
    PHYRF_WR_STATUS_INCOMPLETE = 2,
    PHYRF_WR_STATUS_EXIT = 3,
    PHYRF_WR_STATUS_ABORTED = 4,
};
/* Event kinds of phyrf_sdbc_WiFiRadarCalEvent. */
#define PHYRF_WR_EVENT_TX_COMPLETE 0u
#define PHYRF_WR_EVENT_CAPTURE_COMPLETE 1u

/* One training packet as the transmit path sends it. */
struct phyrf_wr_training_pkt {
    uint32_t tx_chain_mask;
    int8_t tx_gain[PHYRF_WR_CHAINS]; /* per chain, chain 0 first */
    uint16_t n_rep;                  /* repetition count */
    uint8_t pkt_bw;                  /* packet bandwidth class */
    uint8_t extra;                   /* the byte the debug recalibration stores */
    uint32_t skip_ltf;               /* skipped LTF count */
};

/* The capture request of one training packet (and of a calibrated channel
 * for the WAL's captures). */
struct phyrf_wr_capture_req {
    uint32_t rx_chain_mask;
    uint8_t calGains[PHYRF_WR_CHAINS]; /* receive gain per chain */
    uint32_t capture_addr;
    uint8_t req[2]; /* 0 and 1 before each capture */
    int8_t tx_gain; /* of the training packet */
    uint32_t capture_bytes;
    uint32_t target_var, threshold_var; /* truncated */
};

/* A calibrated channel. */
struct phyrf_wr_chan_entry {
    uint16_t band_center_freq1;
    uint16_t freq;
    uint16_t tx_gain[PHYRF_WR_SEARCH_CHAINS];
    uint8_t cal_data[PHYRF_WR_CAL_DATA]; /* chosen receive gain [tx chain * 4 + rx chain] */
    uint8_t cal_done[PHYRF_WR_CHAINS];
    uint8_t mode_class;
    uint8_t valid;
};

/* Configuration and results record. */
struct phyrf_wr_cfg {
    uint8_t enabled;
    uint8_t cal_param; /* the second calibration flag */
    uint8_t ap_vap_exists;
    uint8_t in_progress;
    uint8_t abort_pending;
    uint8_t success;
    uint8_t failed;
    uint8_t status;
    uint16_t aborts;
    uint16_t cal_channel; /* band centre frequency 1 of the run */
    uint16_t last_channel, last_freq;
    uint8_t cal_done[PHYRF_WR_CHAINS]; /* per transmit chain, one bit per receive chain */
    uint8_t recal_mask;
    uint8_t max_tx_gain[PHYRF_WR_CHAINS];
    uint8_t tx_iter_active;
    uint8_t gain_clamped;
    uint8_t any_calibrated;
    phyrf_wr_chan_entry list[PHYRF_WR_CHANNELS];
    uint8_t next_free;
    phyrf_wr_chan_entry *cur;
};

/* Calibration state of a run. */
struct phyrf_wr_state {
    uint32_t sm;
    uint32_t type, prev_type;
    double target, threshold;
    uint64_t start_us, end_us, duration_us;
    uint8_t *buf;
    uint32_t capture_bytes;
    uint16_t transmitted_training_packets;
    uint8_t iter;
    uint8_t tx_chain, tx_chain_itr, last_chain, chains_done;
    uint8_t tx_complete, capture_complete;
    uint8_t num_chains;
    uint8_t rx_mask;
    uint8_t wr_first_tx;
    uint8_t cont;
    uint8_t sm_ended;
    uint8_t rx_done[PHYRF_WR_CHAINS];
    uint8_t no_tx;
    uint8_t mode_class;
    phyrf_wr_rx_search rx[PHYRF_WR_SEARCH_CHAINS][PHYRF_WR_SEARCH_CHAINS]; /* [tx chain][rx chain] */
    double chosen_var[PHYRF_WR_SEARCH_CHAINS][PHYRF_WR_SEARCH_CHAINS];
    double sum_var;
    uint8_t txg_min[PHYRF_WR_SEARCH_CHAINS], txg_max[PHYRF_WR_SEARCH_CHAINS], txg_mid[PHYRF_WR_SEARCH_CHAINS];
    /* Training-packet parameters. */
    uint16_t n_rep;
    uint8_t extra;
    uint32_t skip_ltf;
    uint8_t pkt_bw;
};

/* The per-PHY WiFi-radar context. */
struct phyrf_wr_ctx {
    phyrf_wr_state st;
    phyrf_wr_cfg cfg;
    phyrf_wr_capture_req cap;
    uint8_t rx_mask;
    int8_t tx_gain[PHYRF_WR_CHAINS];
    uint16_t init_tx_gain;
    uint8_t cal_data[PHYRF_WR_CAL_DATA];
};

/* The radio's WiFi-radar parameters for a band: decimal exponent, full
 * scale back-off and threshold margin (in 10^-exponent dB), ADC bit width,
 * initial transmit gain and the calibration data. */
struct phyrf_wr_bdf_params {
    uint8_t exponent;
    uint16_t backoff;
    uint16_t margin;
    uint8_t adc_bits;
    uint16_t init_tx_gain;
    uint8_t cal_data[PHYRF_WR_CAL_DATA];
};
void phyrf_wifiradar_BdfParams(uint32_t freq, phyrf_wr_bdf_params *out);

/* What the transmit path serves: the training packet's transmission (its
 * transmit-complete and capture-complete come back to
 * phyrf_sdbc_WiFiRadarCalEvent), the end-of-calibration report and whether
 * the MAC's pdev is operational. */
struct phyrf_wifiradar_ops {
    void (*send_training_pkt)(uint32_t mac_id, const phyrf_wr_training_pkt *pkt);
    void (*cal_complete)(uint32_t mac_id, uint32_t result, uint32_t not_tx_gain);
    uint32_t (*pdev_active)(uint32_t mac_id);
};
void phyrf_wifiradar_SetOps(const phyrf_wifiradar_ops *ops);
const phyrf_wifiradar_ops *phyrf_wifiradar_GetOps(void);

/* The context of a PHY (null for a PHY the image does not have). */
phyrf_wr_ctx *phyrf_wifiradar_Ctx(uint32_t phy_id);

/* The start timer a channel change arms on a home channel of a PHY
 * without DPD: its period, the channel (band centre frequency 1) it is
 * armed for, and whether it is set up and armed.  Kept apart from the
 * calibration context, which the start-up lays afresh. */
struct phyrf_wr_start_timer {
    cmnos_timer timer;
    uint64_t timeout_us;
    uint16_t period_ms;
    uint16_t channel;
    uint8_t ready;
    uint8_t armed;
};
/* The start timer of a PHY (null for a PHY the image does not have). */
phyrf_wr_start_timer *phyrf_wifiradar_StartTimer(uint32_t phy_id);
/* Board enable (common byte 26648) into the PHY's record; not in firmware
 * mode 1.  Answers the board image or null. */
const uint8_t *phyrf_wifiradar_LoadEnable(void);
/* Clears the run word, the per-chain gains and the calibration data copy
 * of an enabled PHY. */
void phyrf_wifiradar_ResetCapture(phyrf_wr_ctx *ctx);
/* The second calibration flag of the PHY (0 in firmware mode 1). */
uint32_t phyrf_wifiradar_GetCalParam(uint32_t phy_id);

/* Runs the state machine until it suspends or ends. */
void phyrf_sdbc_WiFiRadarCalibrationSM(uint32_t phy_id);
/* The pre-calibration checks and the start of the run of ctx's type. */
void phyrf_sdbc_TriggerWiFiRadarCal(uint32_t phy_id);
/* A start request (vdev changes, the end of a DPD calibration, debug). */
void phyrf_sdbc_StartWiFiRadarCal(uint32_t phy_id);
/* A completion: kind 1 capture complete, any other transmit complete. */
void phyrf_sdbc_WiFiRadarCalEvent(uint32_t phy_id, uint32_t kind);
/* Ends a run in progress as aborted. */
void phyrf_sdbc_AbortWiFiRadarCal(uint32_t phy_id);
/* A vdev of the PHY came up (1) or went down (0). */
void phyrf_sdbc_WiFiRadarVdevNotify(uint32_t phy_id, uint32_t up);
/* Classifies the channel's phy mode for the run. */
void phyrf_wifiradar_prepareRecal(phyrf_wr_ctx *ctx);
/* Debug entries: a transmit-gain calibration, and a recalibration with the
 * training-packet parameters given. */
void phyrf_wifiradar_Dbg(phyrf_phy_ctx *phy);
void phyrf_wifiradar_DbgRecal(phyrf_phy_ctx *phy, const phyrf_wr_training_pkt *req);
/* The capture request of the calibrated channel freq (band centre
 * frequency 1); 0 when the channel has no valid entry. */
uint32_t phyrf_wifiradar_CalRequest(uint32_t phy_id, uint16_t band_center_freq1, phyrf_wr_capture_req *out);
/* Sends one training packet outside a run (debug). */
void phyrf_wifiradar_SendPkt(uint32_t phy_id, const phyrf_wr_training_pkt *pkt);
