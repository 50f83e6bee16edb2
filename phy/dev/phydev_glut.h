/*
 * The chip layer's transmit gain tables: the GLUT entries and index
 * registers, the ALUT steps and the PLUT detector values per table and
 * chain, the RAM copy of each GLUT entry's power and gain index, and the
 * power questions answered from that copy.
 *
 * The lists are the PHY/RF layer's; counts and table bytes are bounded
 * before use and a PHY window base of 0 programs nothing.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

#define GLUT_LIST_NUM 80u
#define GLUT_LIST_CHAINS 81u
#define GLUT_LIST_TABLE 82u
#define GLUT_LIST_DAC_CAL 83u
#define GLUT_LIST_MODE 118u
#define GLUT_LIST_BYTES 142u
#define GLUT_ENTRIES 16u
#define ALUT_LIST_CHAINS 65u
#define ALUT_LIST_TABLE 66u
#define ALUT_LIST_BYTES 67u
#define PLUT_LIST_CHAINS 257u
#define PLUT_LIST_TYPE 258u
#define PLUT_LIST_BYTES 259u
/* The SoC variant whose chains change GLUT range at the same ALUT step. */
#define GLUT_ALUT_ALIGN_CHIP 256u

void phyGLUTReadWrite_ravelx(phyInput *in, const uint8_t *glutList);
/* ALUT (isPlut 0) or PLUT (isPlut 1) programming. */
void phyTpcLutProgram_ravelx(phyInput *in, uint8_t *list, uint32_t isPlut);
/* Powers of the first count entries of a chain's GLUT copy (at most the
 * copy's 16); null arrays are not written. */
void getGlutMinTxPower_ravelx(phyInput *in, uint32_t chain, uint32_t table, uint32_t count, int16_t *minPwr,
                              int16_t *nomPwr, int16_t *maxPwr, uint8_t *gainIdx);
int16_t phyGetGlutEntryPower_ravelx(phyInput *in, uint32_t entry, uint32_t chain);
/* The powers of perChain entries of each chain in the mask, one block
 * after the other within total entries, into the arrays whose addresses
 * the output record holds (gain index bytes, nominal, minimum, maximum);
 * the arrays are zeroed first.  The GLUT table is byte 22 of the input. */
void phyGetGlutTxPowerTable_ravelx(phyInput *in, uint32_t chainMask, uint32_t total, uint32_t perChain,
                                   const uint8_t *out);

/* Each chain's power detector: the PDADC reading of every chain of the
 * mask into out[chain] (chains outside the two, and out entries of
 * chains outside the mask, untouched); the number of chains read. */
uint32_t phyTpcReadPdadc_ravelx(phyInput *in, uint32_t chainMask, uint8_t out[2]);
/* A chain's GLUT offset word: the 10-bit two's-complement closed-loop
 * error in quarter dB, as the register holds it (0 for chains past 1). */
uint16_t phyTpcGlutWord_ravelx(phyInput *in, uint32_t chain);

/* The SoC's chip id (the RFA configuration's query); tests choose it. */
uint32_t phy_tpc_chip_id(void);
void phy_tpc_chip_id_set(uint32_t id);
/* Per chain the last ALUT step in the upper GLUT range, and forgets the
 * copies (tests). */
uint32_t phy_alut_switch_hi(uint32_t chain);
void phy_glut_forget(void);
