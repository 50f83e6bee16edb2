/*
 * The PHY/RF layer's operations that the factory transmit power
 * calibration reaches, each through a transceiver command frame: the
 * board data's TPC calibration tables of a band (channels, calibration
 * points, power estimates, power-save settings, green-TX groups, one-point
 * channels, the saturation relax value), the transmission's gain settings,
 * the PDADC and GLUT readings, the PDADC mode byte, the GLUT size, the
 * writing of one channel's calibration record into the board calibration
 * data, the finishing step, the board calibration version, the power at
 * the PDADC reference, the one-point target power, and whether the
 * calibration database is regenerated or cleared afterwards.  A command
 * the transceiver does not answer gives the empty answer or the defaults
 * named below.
 *
 * Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent_api.h"

struct phyrf_phy_ctx;

/* Command ids of the transceiver these operations use. */
#define PHYRF_TRX_CMD_TPC_CHANS 0x11682u     /* band: out list, count, isFbin, spare */
#define PHYRF_TRX_CMD_POWER_SAVE 0x11794u    /* out mode, gainIdxSwitch, gainIdxSel; band */
#define PHYRF_TRX_CMD_GTX_GAIN_GRP 0x11677u  /* band flag, half 1-8 */
#define PHYRF_TRX_CMD_GTX_GLUT_GRP 0x11676u  /* band flag, group 1-4 */
#define PHYRF_TRX_CMD_GTX_EXT_TGT 0x11678u   /* band flag: the 12 extension targets */
#define PHYRF_TRX_CMD_GTX_GLUT_INFO 0x11679u /* band flag: the variant's GLUT entries */
#define PHYRF_TRX_CMD_GREEN_TX 0x1167Au      /* band flag: the green-TX flag */
#define PHYRF_TRX_CMD_TPC_POINTS 0x116A2u    /* 0x116A3 kind 0: the calibration points */
#define PHYRF_TRX_CMD_TPC_PWR_EST 0x116A3u   /* kind 2: the power-estimate points */
#define PHYRF_TRX_CMD_PSAT_RELAX 0x117CAu    /* 0x1160E kind 1 */
#define PHYRF_TRX_CMD_TX_GAIN 0x10802u
#define PHYRF_TRX_CMD_READ_PDADC 0x10807u /* freq low byte, chain mask, out: per chain */
#define PHYRF_TPC_KIND_POINTS 0u
#define PHYRF_TPC_KIND_GAIN_OFS 1u
#define PHYRF_TPC_KIND_PWR_EST 2u
#define PHYRF_PSAT_KIND 1u
/* The saturation relax value of a band that has none. */
#define PHYRF_TPC_NO_RELAX 0xFFu

#define PHYRF_TPC_CAL_POINTS 64u
#define PHYRF_TPC_GLUT_TGTS 12u
#define PHYRF_TPC_PLUT_TGTS 8u

/* A band's calibration points as the board data holds them (kind 0 hands
 * out its address; num = Max_TX_CAL_Gain_ID, 0 when there is none). */
struct phyrf_tpc_points {
    uint8_t num;
    uint8_t gainIdx[PHYRF_TPC_CAL_POINTS];
    int8_t dacGain[PHYRF_TPC_CAL_POINTS];
    uint8_t paCfg[PHYRF_TPC_CAL_POINTS];
    int16_t glutTgtPwr[PHYRF_TPC_GLUT_TGTS];
    uint8_t plutPdadcTgt[PHYRF_TPC_PLUT_TGTS];
};
/* A band's power estimates (kind 2). */
struct phyrf_tpc_pwr_est {
    uint8_t num;
    int16_t pwr[PHYRF_TPC_CAL_POINTS];
};
/* The one-point channel lists (0xFF or 0xFFFF ends a list). */
#define PHYRF_OPC_CHANS_2G 4u
#define PHYRF_OPC_CHANS 24u
struct phyrf_opc_chans {
    uint16_t g2[PHYRF_OPC_CHANS_2G];
    uint16_t g5[PHYRF_OPC_CHANS];
    uint16_t g6[PHYRF_OPC_CHANS];
};

/* The band's TPC calibration channel list: its address (null when none),
 * its count and whether its entries are 8-bit frequency bins. */
const void *phyrf_tpc_GetCalChans(phyrf_phy_ctx *phy, uint32_t band, uint32_t *count, uint32_t *isFbin);
const phyrf_tpc_points *phyrf_tpc_GetCalPoints(phyrf_phy_ctx *phy, uint32_t band);
const phyrf_tpc_pwr_est *phyrf_tpc_GetPwrEst(phyrf_phy_ctx *phy, uint32_t band);
void phyrf_tpc_GetPowerSave(phyrf_phy_ctx *phy, uint32_t band, uint8_t *mode, uint16_t *sw, uint16_t *sel);
/* Green-TX: one 32-bit half (1-8) of a gain group mask, a GLUT power-map
 * group's entry mask, the extension targets (null when none). */
uint32_t phyrf_tpc_GtxGainGrpHalf(uint32_t bandFlag, uint32_t half);
uint16_t phyrf_tpc_GtxGlutGrp(uint32_t bandFlag, uint32_t grp);
const int16_t *phyrf_tpc_GtxExtTgt(uint32_t bandFlag);
uint32_t phyrf_bdf_GetGlutInfo(uint32_t bandFlag);
uint8_t phyrf_bdf_TrxCmd1160E_k1(phyrf_phy_ctx *phy, uint32_t band);
uint32_t phyrf_bdf_TrxCmd1167A_k2(phyrf_phy_ctx *phy, uint32_t bandFlag);
/* Applies gain settings to the running transmission. */
void phyrf_tpc_TxGain(phyrf_phy_ctx *phy, uint32_t is2g, uint32_t chainMask, uint32_t gainIdx, int32_t dacGain,
                      uint32_t paCfg);
/* The PDADC of each chain of the mask into out[0..1]. */
void phyrf_tpc_ReadPdadc(phyrf_phy_ctx *phy, uint32_t freqLow, uint16_t chainMask, uint8_t out[2]);

#define PHYRF_TRX_CMD_RF_SETTINGS_REC 0x11728u /* the RF settings record (byte 4: the PDADC mode) */
#define PHYRF_TRX_CMD_MAX_GLUT_INDEX 0x117ABu
#define PHYRF_TRX_CMD_WRITE_CHAN_CAL 0x1162Bu /* band, channel index, record */
#define PHYRF_TRX_CMD_FINISH_TPC_CAL 0x11645u /* no arguments */
#define PHYRF_TRX_CMD_CAL_VERSION 0x1162Fu
#define PHYRF_TRX_CMD_PWR_AT_PDADC 0x10811u /* chain index in, value out */
#define PHYRF_TRX_CMD_OPC_CHANS 0x11642u    /* out: 2.4, 5 and 6 GHz list pointers */
#define PHYRF_TRX_CMD_OPC_TARGET 0x11644u   /* out: the target power (half dB) */
#define PHYRF_TRX_CMD_GLUT_WORD 0x1080Cu    /* out: one 16-bit word per chain */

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
