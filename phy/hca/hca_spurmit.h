/*
 * The spur-mitigation sub-component's board tables and answers.
 *
 * The board spur tables are the transceiver's board-data fields of these
 * selector kinds (arg 0, or the band code for the new format's tables):
 * kind 5 the format (non-zero: the new format), kind 14 the board's spur
 * disable flag, the validation switch (1: the offset and distance limits
 * apply), and the addresses of the entry and configuration tables.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

#define HCA_SPUR_KIND_FORMAT 5u
#define HCA_SPUR_KIND_DISABLE 14u
#define HCA_SPUR_KIND_VALIDATE 40u
#define HCA_SPUR_KIND_OLD_ENTRIES 41u
#define HCA_SPUR_KIND_OLD_CFG 42u
#define HCA_SPUR_KIND_NEW_ENTRIES 43u
#define HCA_SPUR_KIND_NEW_CFG 44u

/* 1 while a board spur entry is applied. */
extern uint8_t hcaSpurMitActive;
/* The spur record last handed to the chip layer. */
const uint8_t *hcaSpurRecord(void);
/* 1 when a board spur of the record's channel (phyInput layout) lies within
 * 10 MHz of a segment centre of the current channel. */
uint32_t hcaSpurNearChannel(const phyInput *rec);
