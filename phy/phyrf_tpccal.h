/*
 * The transceiver's board-data operations the factory test's transmit
 * power calibration uses: the PDADC mode byte, the GLUT size, the writing
 * of one channel's calibration record into the board calibration data,
 * the finishing step, the board calibration version, the power at the
 * PDADC reference, the one-point channel lists and target power, and
 * whether the calibration database is regenerated or cleared afterwards.
 *
 * Each goes through the transceiver's command path; a transceiver that
 * does not answer gives the defaults named below.  Runs on the factory
 * test's thread; no lock.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* The transceiver's commands of these operations. */
#define PHYRF_TRX_CMD_RF_SETTINGS_REC 0x11728u /* the RF settings record (byte 4: the PDADC mode) */
#define PHYRF_TRX_CMD_MAX_GLUT_INDEX 0x117ABu
#define PHYRF_TRX_CMD_WRITE_CHAN_CAL 0x1162Bu /* band, channel index, record */
#define PHYRF_TRX_CMD_FINISH_TPC_CAL 0x11645u
#define PHYRF_TRX_CMD_CAL_VERSION 0x1162Fu
#define PHYRF_TRX_CMD_PWR_AT_PDADC 0x10811u /* chain index in, value out */
#define PHYRF_TRX_CMD_OPC_CHANS 0x11642u    /* out: 2.4, 5 and 6 GHz list pointers */
#define PHYRF_TRX_CMD_OPC_TARGET 0x11644u   /* out: the target power (half dB) */
#define PHYRF_TRX_CMD_GLUT_WORD 0x10803u    /* out: one 16-bit word per chain */

/* The PDADC mode byte that means no PDADC reading is taken. */
#define PHYRF_PDADC_MODE_NONE 1u
/* Where the board calibration version lives in the board data. */
#define PHYRF_BDF_CAL_VERSION_AT 345u

/* The calibration kind of the full-point and one-point calibrations
 * (phyrf_bdf_SetCalDone). */
#define PHYRF_CAL_TPC_FULL 0u
#define PHYRF_CAL_TPC_ONE_POINT 1u

/* ---- the channel calibration record ---------------------------------------------------- */

/* GLUT entries, extension entries and PLUT positions per chain. */
#define PHYRF_CHAN_CAL_GLUT 12u
#define PHYRF_CHAN_CAL_GLUT_EXT 12u
#define PHYRF_CHAN_CAL_PLUT 10u
#define PHYRF_CHAN_CAL_CHAINS 2u
/* Bytes: a GLUT entry {power i16, gain index, DAC gain, PA configuration,
 * gain offset, tag, 0}, an extension entry {power i16, gain index, 0}, a
 * PLUT position {power i16, PDADC, 0}; a chain's block; the record: the
 * channel frequency (u16), the chain count, 0, then the chains' blocks. */
#define PHYRF_CHAN_CAL_GLUT_BYTES 8u
#define PHYRF_CHAN_CAL_EXT_BYTES 4u
#define PHYRF_CHAN_CAL_PLUT_BYTES 4u
#define PHYRF_CHAN_CAL_CHAIN_BYTES                                                                                     \
    (PHYRF_CHAN_CAL_GLUT * PHYRF_CHAN_CAL_GLUT_BYTES + PHYRF_CHAN_CAL_GLUT_EXT * PHYRF_CHAN_CAL_EXT_BYTES +            \
     PHYRF_CHAN_CAL_PLUT * PHYRF_CHAN_CAL_PLUT_BYTES)
#define PHYRF_CHAN_CAL_HEAD_BYTES 4u
#define PHYRF_CHAN_CAL_BYTES (PHYRF_CHAN_CAL_HEAD_BYTES + PHYRF_CHAN_CAL_CHAINS * PHYRF_CHAN_CAL_CHAIN_BYTES)

struct phyrf_chan_cal_glut {
    int16_t pwr;
    uint8_t gainIdx;
    int8_t dacGain;
    uint8_t paCfg;
    uint8_t gainOffset;
    uint8_t tag;
};
struct phyrf_chan_cal_ext {
    int16_t pwr;
    uint8_t gainIdx;
};
struct phyrf_chan_cal_plut {
    int16_t pwr;
    uint8_t pdadc;
};
struct phyrf_chan_cal_chain {
    phyrf_chan_cal_glut glut[PHYRF_CHAN_CAL_GLUT];
    phyrf_chan_cal_ext ext[PHYRF_CHAN_CAL_GLUT_EXT];
    phyrf_chan_cal_plut plut[PHYRF_CHAN_CAL_PLUT];
};
struct phyrf_chan_cal {
    uint16_t freq;
    uint8_t nChains;
    phyrf_chan_cal_chain chain[PHYRF_CHAN_CAL_CHAINS];
};

/* The record's bytes (little-endian, PHYRF_CHAN_CAL_BYTES). */
void phyrf_chan_cal_pack(const phyrf_chan_cal &rec, uint8_t out[PHYRF_CHAN_CAL_BYTES]);

/* ---- the operations -------------------------------------------------------------------- */

/* Byte 4 of the RF settings record; 0 without a record. */
uint8_t phyrf_bdf_GetTrxByte4(phyrf_phy_ctx *phy);
/* The maximum GLUT index (the GLUT has this + 1 entries). */
uint32_t phyrf_bdf_GetMaxGlutIdx(phyrf_phy_ctx *phy);
/* Writes the packed record of (band, channel index) into the board
 * calibration data. */
uint32_t phyrf_bdf_WriteChanCal(phyrf_phy_ctx *phy, uint32_t band, uint32_t chan, const uint8_t *rec);
/* Lets the transceiver finish the calibration data. */
void phyrf_bdf_TrxCmd116xx_k21(phyrf_phy_ctx *phy);
/* Writes the transceiver's calibration version into the board data (a
 * version of 0 writes nothing). */
void phyrf_bdf_SetBoardCalVersion(phyrf_phy_ctx *phy);
/* The base value K of the band's gain offset table (its first byte; 0
 * without a table). */
uint8_t phyrf_bdf_GetGainOffsetBase(phyrf_phy_ctx *phy, uint32_t band);
/* The power at the PDADC reference of a chain. */
int32_t phyrf_bdf_PwrAtPdadc(phyrf_phy_ctx *phy, uint32_t chain);
/* The board's one-point channel lists (4, 24 and 24 entries, 0xFF or
 * 0xFFFF ending a list); lists the transceiver gives none of are filled
 * with 0xFFFF. */
#define PHYRF_OPC_CHANS_2G 4u
#define PHYRF_OPC_CHANS 24u
void phyrf_bdf_GetOpcChans(phyrf_phy_ctx *phy, uint16_t g2[PHYRF_OPC_CHANS_2G], uint16_t g5[PHYRF_OPC_CHANS],
                           uint16_t g6[PHYRF_OPC_CHANS]);
/* The one-point target power (half dB). */
uint16_t phyrf_bdf_GetOpcTarget(phyrf_phy_ctx *phy);
/* The per-chain GLUT offset words (two) into out; 0 unanswered. */
void phyrf_tpc_GetGlutWord(phyrf_phy_ctx *phy, uint16_t out[2]);
/* Whether the calibration database is regenerated after a transmit power
 * calibration, whether the board keeps none, and its clearing. */
uint32_t phyrf_caldb_RegenWanted(phyrf_phy_ctx *phy);
uint32_t phyrf_bdf_SkipCalDb(phyrf_phy_ctx *phy);
void phyrf_caldb_Clear(phyrf_phy_ctx *phy);
