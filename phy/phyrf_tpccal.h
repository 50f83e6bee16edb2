/*
 * The PHY/RF layer's operations that the factory transmit power
 * calibration reaches: the board data's TPC calibration tables of a band
 * (channels, calibration points, power estimates, power-save settings,
 * green-TX groups, one-point channels, the saturation relax value) and the
 * transmission's gain settings, each through a transceiver command frame.
 * A command the transceiver does not answer gives the empty answer: no
 * list, no flag, no table.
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
#define PHYRF_TRX_CMD_OPC_CHANS 0x11645u     /* out: 2.4, 5, 6 GHz one-point lists */
#define PHYRF_TRX_CMD_PDADC_MODE 0x11604u    /* the PDADC mode byte */
#define PHYRF_TRX_CMD_TPC_POINTS 0x116A2u    /* 0x116A3 kind 0: the calibration points */
#define PHYRF_TRX_CMD_TPC_PWR_EST 0x116A3u   /* kind 2: the power-estimate points */
#define PHYRF_TRX_CMD_PSAT_RELAX 0x117CAu    /* 0x1160E kind 1 */
#define PHYRF_TRX_CMD_TX_GAIN 0x10802u
#define PHYRF_TRX_CMD_READ_PDADC 0x10807u  /* freq low byte, chain mask, out: per chain */
#define PHYRF_TRX_CMD_CHAIN_THERM 0x1080Eu /* out: per-chain thermal bytes */
#define PHYRF_TPC_KIND_POINTS 0u
#define PHYRF_TPC_KIND_GAIN_OFS 1u
#define PHYRF_TPC_KIND_PWR_EST 2u
#define PHYRF_PSAT_KIND 1u

#define PHYRF_TPC_CAL_POINTS 64u
#define PHYRF_TPC_GLUT_TGTS 12u
#define PHYRF_TPC_PLUT_TGTS 8u
#define PHYRF_OPC_CHANS_2G 4u
#define PHYRF_OPC_CHANS 24u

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
void phyrf_bdf_GetOpcChans(phyrf_phy_ctx *phy, phyrf_opc_chans *out);
uint8_t phyrf_bdf_GetTrxByte4(phyrf_phy_ctx *phy);
/* Applies gain settings to the running transmission. */
void phyrf_tpc_TxGain(phyrf_phy_ctx *phy, uint32_t is2g, uint32_t chainMask, uint32_t gainIdx, int32_t dacGain,
                      uint32_t paCfg);
/* The PDADC of each chain of the mask into out[0..1]; the current thermal
 * byte of each chain into out[0..1]. */
void phyrf_tpc_ReadPdadc(phyrf_phy_ctx *phy, uint32_t freqLow, uint16_t chainMask, uint8_t out[2]);
void phyrf_tpc_ChainTherm(phyrf_phy_ctx *phy, uint8_t out[2]);
