/*
 * The board data's transmit power calibration tables as the transceiver's
 * board-data class serves them to the factory calibration: each band
 * section holds a TPC calibration block (the calibration points, the
 * power estimates, the power-save and saturation settings, the green-TX
 * groups), the band's TPC pier list is the channel list, the one-point
 * data's channel lists are the one-point channels, and a channel's
 * calibration record is written back into the band's GLUT and CLPC
 * records of that pier.
 *
 * The image is read through the bounded view (phyrf_bdf_view.h): a table
 * the image does not hold answers empty, counts are cut at the tables'
 * capacities.  Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

/* Where a band section keeps its TPC calibration block (5, 2.4, 6 GHz). */
#define PHYRF_BDF_TPCCAL_AT_5G 22800u
#define PHYRF_BDF_TPCCAL_AT_2G 8000u
#define PHYRF_BDF_TPCCAL_AT_6G 29800u

/* The block's fields (byte offsets from its start; 16-bit values
 * little-endian). */
#define PHYRF_BDF_TPCCAL_NUM_PTS 0u     /* u8: Max_TX_CAL_Gain_ID, 0 none */
#define PHYRF_BDF_TPCCAL_PS_MODE 1u     /* u8 */
#define PHYRF_BDF_TPCCAL_PS_SWITCH 2u   /* u16 gainIdxSwitch */
#define PHYRF_BDF_TPCCAL_PS_SEL 4u      /* u16 gainIdxSel */
#define PHYRF_BDF_TPCCAL_PSAT_RELAX 6u  /* u8, eighth dB; 0xFF none */
#define PHYRF_BDF_TPCCAL_GREEN_TX 7u    /* u8 green-TX flag */
#define PHYRF_BDF_TPCCAL_GAIN_IDX 8u    /* u8 x 64 */
#define PHYRF_BDF_TPCCAL_DAC_GAIN 72u   /* i8 x 64 */
#define PHYRF_BDF_TPCCAL_PA_CFG 136u    /* u8 x 64 */
#define PHYRF_BDF_TPCCAL_GLUT_TGT 200u  /* i16 x 12 */
#define PHYRF_BDF_TPCCAL_PLUT_TGT 224u  /* u8 x 8 */
#define PHYRF_BDF_TPCCAL_NUM_EST 232u   /* u8 */
#define PHYRF_BDF_TPCCAL_EST 234u       /* i16 x 64 */
#define PHYRF_BDF_TPCCAL_GAIN_GRP 362u  /* 4 groups of two u32 halves (low, high) */
#define PHYRF_BDF_TPCCAL_GLUT_GRP 394u  /* u16 x 4 */
#define PHYRF_BDF_TPCCAL_GLUT_INFO 402u /* u8: GLUT entries of the green-TX variant */
#define PHYRF_BDF_TPCCAL_EXT_TGT 404u   /* i16 x 12 */
#define PHYRF_BDF_TPCCAL_BYTES 428u

/* The pier lists (u16 MHz, 255 empty) and their capacities. */
#define PHYRF_BDF_TPC_PIERS_AT_5G 1594u
#define PHYRF_BDF_TPC_PIERS_AT_2G 664u
#define PHYRF_BDF_TPC_PIERS_AT_6G 1518u
#define PHYRF_BDF_TPC_PIERS_5G 24u
#define PHYRF_BDF_TPC_PIERS_2G 14u
#define PHYRF_BDF_TPC_PIERS_6G 40u
/* The GLUT records (132 bytes per pier, a chain's 16 points of 4 bytes
 * from byte 64 x chain) and the CLPC records (80 bytes per pier, a
 * chain's 10 points of 4 bytes from byte 40 x chain). */
#define PHYRF_BDF_GLUT_REC_AT_5G 1642u
#define PHYRF_BDF_GLUT_REC_AT_2G 692u
#define PHYRF_BDF_GLUT_REC_AT_6G 1598u
#define PHYRF_BDF_CLPC_REC_AT_5G 4810u
#define PHYRF_BDF_CLPC_REC_AT_2G 2540u
#define PHYRF_BDF_CLPC_REC_AT_6G 6878u
#define PHYRF_BDF_GLUT_REC_BYTES 132u
#define PHYRF_BDF_GLUT_REC_CHAIN 64u
#define PHYRF_BDF_CLPC_REC_BYTES 80u
#define PHYRF_BDF_CLPC_REC_CHAIN 40u
/* The one-point channel lists (u16 MHz; 4 on 2.4 GHz, 12 on 5 and 6 GHz)
 * and the RF capability byte whose bits 0 (5/6 GHz) and 1 (2.4 GHz) say
 * the band is calibrated at one point. */
#define PHYRF_BDF_OPC_CHANS_AT_5G 6730u
#define PHYRF_BDF_OPC_CHANS_AT_2G 3660u
#define PHYRF_BDF_OPC_CHANS_AT_6G 10078u
#define PHYRF_BDF_OPC_CHANS_5G 12u
#define PHYRF_BDF_OPC_CHANS_2G 4u
#define PHYRF_BDF_RF_CAP_AT 900u

/* Answers the transmit power calibration's board-data command id with the
 * loaded arguments a; false for an id it does not serve. */
bool phyrf_bdf_TpcCalOp(uint32_t id, const uint32_t *a, uint32_t *result);
