/*
 * The factory line's calibration handlers: the noise-floor measurement
 * (102, answer 103) and its storage in the board data's forced
 * noise-floor record (127, answer 128), the calibration channels with
 * their power offsets (159, answer 160) and one calibration frequency at
 * an index (196, command status), and the cal DB regeneration with its
 * skip flag (225 answer 226, 227 answer 228).
 *
 * Statuses: 0 done, 73 PHY absent or inactive, 81 a write the board data
 * refused.  163 writes a band's calibration channel list (answer 164),
 * 179 answers 180 with fixed values; 32 answers 33 with the board's target
 * power of a rate (255 for a refused request).  159 writes each entry's
 * power offset after its frequency (81 for a refusal) and, with its write
 * flag, each band's counts; 111 handles three calibration bytes, 155 and
 * 167 pass forced powers and calibration parameters on, 30 answers a PHY
 * query, 38 sets the regulatory code and the CTL engine's 6 GHz power
 * mode, 186 measures one calibration point with reception stopped.  113
 * fixes the transmit gain: it hands chain mask, gain, DAC gain and the
 * force-calibration flag to the pdev's PHY debug request (kind 9) and
 * answers 114 {PHY, status 0 or 73}.  Runs on the thread of the test
 * commands; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_NF_CAL 102u
#define FTM_RSP_NF_CAL 103u
#define FTM_CMD_NF_CAL_SAVE 127u
#define FTM_RSP_NF_CAL_SAVE 128u
#define FTM_CMD_TPC_PWR_OFFSET 159u
#define FTM_RSP_TPC_PWR_OFFSET 160u
#define FTM_CMD_TPC_SET_CAL_FREQ 196u
#define FTM_CMD_TPC_CAL_CHAN 163u
#define FTM_RSP_TPC_CAL_CHAN 164u
#define FTM_CMD_DPD_LOOPBACK 149u
#define FTM_RSP_DPD_LOOPBACK 150u
#define FTM_CMD_TPC_TGT_PWR 165u
#define FTM_RSP_TPC_TGT_PWR 166u
#define FTM_CMD_OPC_STUB 179u
#define FTM_CMD_GET_TGT_PWR 32u
#define FTM_RSP_GET_TGT_PWR 33u
/* The target-power answer of a refused request. */
#define FTM_TGT_PWR_NONE 255u
#define FTM_RSP_OPC_STUB 180u
#define FTM_CMD_CAL_BYTES 111u
#define FTM_RSP_CAL_BYTES 112u
#define FTM_CMD_TX_GAIN_CTRL 113u
#define FTM_RSP_TX_GAIN_CTRL 114u
#define FTM_CMD_PER_CHAIN_PWR 155u
#define FTM_RSP_PER_CHAIN_PWR 156u
#define FTM_CMD_TPC_CAL_PARAM 167u
#define FTM_RSP_TPC_CAL_PARAM 168u
#define FTM_CMD_PHY_QUERY 30u
#define FTM_RSP_PHY_QUERY 31u
#define FTM_CMD_PHY_OPTION 38u
#define FTM_RSP_PHY_OPTION 39u
#define FTM_CMD_OPC_CAL_POINT 186u
#define FTM_RSP_OPC_CAL_POINT 187u
#define FTM_CMD_SKIP_CALDB_REGEN 225u
#define FTM_RSP_SKIP_CALDB_REGEN 226u
#define FTM_CMD_CALDB_REGEN 227u
#define FTM_RSP_CALDB_REGEN 228u

/* Entries of a noise-floor storage request. */
#define FTM_NF_SAVE_ENTRIES 48u
/* The bandwidth code of a rate code the storage does not know. */
#define FTM_NF_BW_NONE 15u

void nfCalHandler(void *area);
void nfCalSaveHandler(void *area);
void tpcPwrOffsetHandler(void *area);
void TpcSetCalFreqHandler(void *area);
void tpcCalChanHandler(void *area);
void txGainCtrlHandler(void *area);
/* The DPD loopback record of one chain as the transceiver fills it
 * (command 0x11249): the loopback gains and indices and the NMSE with and
 * without DPD, each named by the reply parameter that carries it. */
struct ftm_dpd_loopback_rec {
    uint8_t p452, p453, p454;
    int8_t p455;
    uint8_t p460, pad0;
    uint16_t p459;
    int16_t p457, p458, p456;
    uint16_t pad1;
    uint32_t nmse, nmse_nondpd;
};
static_assert(sizeof(ftm_dpd_loopback_rec) == 24, "DPD loopback record");
/* Command 149: the DPD loopback record of chain 0 (chain-mask bit 0) or
 * chain 1 (bit 1) at a GLUT index, answered in 150 with the read's
 * status; nothing for a mask with neither bit, 150 {41: 73} for a PHY the
 * engine does not have. */
void GetDpdLoopbackInfoHandler(void *area);
/* Command 165: a band's target-power channels (14 on 2.4 GHz, 32 on 5/6
 * GHz; 255 not given), then its target-power and gain indices (32 each;
 * 255 not given), each list in the order given and ended by the board
 * data's first refusal (status 81); the write flag stores the three
 * counts.  Answers 166 {41}, 73 for a PHY the engine does not have. */
void tpcTgtPwrHandler(void *area);
void opcStubHandler(void);
void ftmGetTgtPwrHandler(void *area);
/* The target-power class and phy_mode of a packet type and rate code at
 * a frequency (2.4 GHz at most 2499 MHz): false when refused. */
struct ftm_tgt_pwr_req {
    uint32_t cls, phyMode;
};
bool ftm_tgt_pwr_of(uint32_t pktType, uint32_t rate, uint32_t freq, uint32_t opt, ftm_tgt_pwr_req *out);
void skipCalDbRegenHandler(void *area);
/* The three calibration bytes (111, answer 112): mode 0 reads them from
 * the board data, 1 keeps them in a slot of the engine's table (81 for a
 * slot past it), 2 and 3 hand the option bytes to the board data. */
void calBytesHandler(void *area);
/* The per-chain forced powers (155, answer 156) and the four calibration
 * parameters (167, answer 168) handed to the board data: 0, or 73. */
void perChainForcedPwrHandler(void *area);
void tpcCalParamHandler(void *area);
#define FTM_PER_CHAIN_PWRS 8u
/* The PHY query (30, answer 31 with the transceiver's value). */
void ftmPhyQueryHandler(void *area);
/* The PHY option (38, answer 39 without parameters): the first word of
 * parameter 120 is the PHY/RF layer's regulatory code (0 clears it,
 * bit 15 a country code, else a domain code); option 1, 2 or 3
 * (parameter 587) makes the CTL engine take 6 GHz power type 2, 0 or 1
 * for its limits, any other value lets it take its own again. */
void ftmPhyOptionHandler(void *area);
/* The one-point calibration point (186, answer 187 {109: the
 * transceiver's result}): the PHY's channel at the frequency (WLAN mode
 * 5, packet type 4) on the board's chains, reception suspended (or,
 * when the suspend fails, the hardware reset onto the channel), the
 * transceiver's calibration command with the PHY's index, the three
 * parameter words, parameter 230 and the power offset, reception
 * resumed.  A PHY the engine does not have answers 73. */
void opcCalPointHandler(void *area);
#define FTM_OPC_RX_MODULE 2u
#define FTM_OPC_RESET_REASON 79u
/* The PHY/RF layer's option word whose bit 21 the PHY option sets. */
uint32_t *ftm_phyrf_option_word(void);
/* The engine's option byte the PHY option last set (0 at start). */
uint8_t ftm_phy_option_byte(void);
#define FTM_CAL_BYTE_SLOTS 2u
#define FTM_CAL_BYTES 3u
void calDbRegenHandler(void *area);

/* The bandwidth code (0 20 MHz .. 4 320 MHz, 15 none) of a rate code. */
uint32_t ftm_nf_rate_bw(uint32_t rate);
/* The WLAN mode and 20 MHz segments of a packet type. */
struct ftm_nf_mode {
    uint32_t wlanMode, segments, pktType;
};
ftm_nf_mode ftm_nf_mode_of(uint32_t pktType);

/* State the rest of the factory test reads: the noise-floor chain mask
 * the measurement keeps for the storage, and the regeneration's runs. */
struct ftm_cal_view {
    uint32_t nfChainMask;
    uint32_t regenRuns;
    uint8_t calBytes[FTM_CAL_BYTE_SLOTS][FTM_CAL_BYTES];
};
ftm_cal_view ftm_cal_state(void);
void ftm_cal_testing_reset(void);
