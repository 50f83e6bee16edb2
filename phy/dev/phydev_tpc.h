/*
 * The chip layer's transmit power control set-up: the common TPC
 * registers, open or closed loop, the closed-loop detector modes with the
 * detector's ADC and front-end set-up, the hardware detector calibration
 * and the re-application of its stored results, the ALUT clear and the
 * open-loop temperature compensation.
 *
 * The input records are the PHY/RF layer's; their pointers are tested
 * before use and a PHY window base of 0 writes no register.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* The TPC input record's fields (byte offsets). */
#define TPC_IN_DO_SETUP 0u
#define TPC_IN_FORCE_MODE 1u
#define TPC_IN_CLPC_MODE 8u
#define TPC_IN_READ_STATUS 11u
#define TPC_IN_FORCED_GAIN 20u
#define TPC_IN_APPLY_PDET_CAL 24u
#define TPC_IN_DACBO_VALID 32u
#define TPC_IN_DACBO_CTRL0 33u
#define TPC_IN_DACBO_CTRL1 34u
#define TPC_IN_TGT_THR 35u
#define TPC_IN_DACBO_TABLE 40u
#define TPC_IN_PDET_RESULT 44u
#define TPC_IN_GAIN_OVR 60u
#define TPC_IN_BYTES 76u

#define TPC_CLPC_PDET 1u
#define TPC_CLPC_VDET 2u
#define TPC_CLPC_OLPC 3u
#define TPC_CLPC_ICOUPLER_PO 4u
#define TPC_CLPC_ICOUPLER_IS 5u

/* The board data image byte whose bit 1 turns interchain detection off. */
#define TPC_BDF_INTERCHAIN_AT 0x2a6u
/* Polls of the detector calibration before it counts as failed. */
#define TPC_PDET_POLLS 100u

/* 1, or 0 for an unknown closed-loop mode with the set-up asked for. */
uint32_t phySetTPC_ravelx(phyInput *in, const uint8_t *tpc);
void phyOLPCTempComp_ravelx(uint32_t phyBase, const uint8_t *slope, const uint8_t *offset, uint32_t shift);
/* Clears the ALUT words of both tables of each chain in the mask. */
void ClearAlut(uint32_t phyBase, uint32_t chainMask);
/* The periodic per-chain temperature update with the stuck-loop recovery
 * of interchain detection: the firmware mode, or 5 after a recovery. */
uint32_t phyTpcTempUpdate_ravelx(phyInput *in, const uint8_t *rec);
void phy_tpc_forget(void);
/* Whether each chain's detector measures the other chain (the last set-up's). */
uint32_t phy_tpc_interchain(void);
