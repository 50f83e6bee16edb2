/*
 * The chip layer's TPC test and diagnostic operations: forced gain, the
 * detector read-back of a sent packet, the detector attenuation override,
 * the TPC table and register dumps and the per-packet TPC log chain.
 *
 * Every request pointer is tested before use; a PHY base of 0 touches no
 * register.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* Rounds of three readings the two-chain read-back takes before it reports
 * the chain as 0. */
#define PDET_TWO_CHAIN_ROUNDS 100u

void phyForcedGainMode_ravelx(phyInput *in, const uint8_t *req);
/* res bytes 4-7: the address of a byte per chain that receives pdadc. */
void phyGetPdetPdadcPacket_ravelx(phyInput *in, const uint8_t *req, const uint8_t *res);
void apiOverrideReleasePdetAttn(uint32_t phyBase, uint32_t mode, uint32_t a, uint32_t ovRel1);
void phyOverrideReleasePdetAttn_ravelx(phyInput *in, const uint8_t *req);
/* Kind 1 or bit 4: the GLUT; 2 the PLUT; 3 the ALUT; 4 the registers. */
void DumpTpcLuts(phyInput *in, const uint8_t *req);
/* 1, or 0 when the PHY base is 0. */
uint32_t phyTPCDumpRegisters(phyInput *in);
void phyTPCPktlogPerPktLogging_ravelx(phyInput *in, const uint8_t *sel);
/* The register dump's previous counters back to 0. */
void phy_tpcdbg_forget(void);
