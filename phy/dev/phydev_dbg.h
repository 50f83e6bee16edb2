/*
 * The chip layer's PHY debug block (PHYDBG): mode, triggers, stop, the
 * per-module event masks and the register dump; the event and ADC capture
 * set-up; the memory dump of the four 1024 x 64-bit banks.
 *
 * The capture record (API 80 and 71) and the dump request (API 70) are
 * byte records of little-endian words, laid out below.  A record's
 * pointer is tested before use; a dump writes into its destination only
 * as many bytes as the request says the destination holds.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* Capture record (offsets). */
#define PHYDBG_CAP_MODULES 0u  /* bit n - 1: module n's event mask (1 to 15) */
#define PHYDBG_CAP_BANKS 4u    /* bits 0-3: banks cleared before the capture */
#define PHYDBG_CAP_MODE 8u     /* six mode words */
#define PHYDBG_CAP_TRIGGER 32u /* seven trigger words */
#define PHYDBG_CAP_VALUE 60u
#define PHYDBG_CAP_ENABLE 64u
#define PHYDBG_CAP_LENGTH 68u
#define PHYDBG_CAP_ADC_MODE 72u     /* 2 bits */
#define PHYDBG_CAP_ADC_FIELD3 76u   /* 3 bits */
#define PHYDBG_CAP_ADC_CHAIN 80u    /* 3 bits */
#define PHYDBG_CAP_ADC_FIELD4 84u   /* 4 bits */
#define PHYDBG_CAP_MODULE_WORDS 88u /* nine words per module, module 1 first */
#define PHYDBG_CAP_WORDS_PER_MODULE 9u
#define PHYDBG_CAP_BYTES (PHYDBG_CAP_MODULE_WORDS + 15u * PHYDBG_CAP_WORDS_PER_MODULE * 4u)

/* Dump request (offsets). */
#define PHYDBG_DUMP_TYPE 0u
#define PHYDBG_DUMP_BANK 4u
#define PHYDBG_DUMP_DEST 8u  /* destination address */
#define PHYDBG_DUMP_SIZE 12u /* destination bytes */
#define PHYDBG_DUMP_INDEX 16u
#define PHYDBG_DUMP_REQ_BYTES 20u

/* Playback record (offsets; API 121). */
#define PHYDBG_PB_EN 4104u
#define PHYDBG_PB_BANK 4108u
#define PHYDBG_PB_BOTH_SPLIT 4112u
#define PHYDBG_PB_FIFO_TH 4116u
#define PHYDBG_PB_LOOP 4120u
#define PHYDBG_PB_DEPTH 4124u
#define PHYDBG_PB_SYSSIM 4132u
#define PHYDBG_PB_LOADED 4136u
#define PHYDBG_PB_CHMASK 4140u
#define PHYDBG_PB_GAIN 4144u
#define PHYDBG_PB_COUNT 4148u    /* SysSim packets, at most PHYDBG_PB_PACKETS */
#define PHYDBG_PB_PREDELAY 4152u /* per packet, PHY/RF timer ticks */
#define PHYDBG_PB_DURATION 4192u /* per packet, PHY/RF timer ticks */
#define PHYDBG_PB_TONE_MHZ 4232u /* signed */
#define PHYDBG_PB_BYTES 4236u
#define PHYDBG_PB_PACKETS 10u

/* The PHY/RF timer's ticks per microsecond. */
#define PHYDBG_TIMER_PER_US 960u
/* Polls of the MPDU check count (1 us apart) before a SysSim packet plays
 * without its trigger. */
#define PHYDBG_MPDU_POLLS 100000u

#define PHYDBG_BANKS 4u
#define PHYDBG_BANK_ENTRIES 1024u
#define PHYDBG_BANK_BYTES (PHYDBG_BANK_ENTRIES * 8u)
#define PHYDBG_REGION_BYTES 294912u
#define PHYDBG_INVALID_FILL_ENTRIES 2560u

void AccquirePhydbgMutex(const phyInput *in, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                         uint32_t a6);
void ConfigurePhydbgTrigger(uint32_t phyBase, const uint32_t w[7]);
void StopCapture(uint32_t phyBase);
void DumpAllPHYDBGregisters(uint32_t phyBase);
/* Module n's event-mask member (1 to 15; numbers without one do nothing). */
void phyDbgModuleEventMask(uint32_t phyBase, uint32_t module, const uint32_t *c);
void ConfigureRXTDmoduleEventMask(uint32_t phyBase, uint32_t c);
void ClearPhydbgMemoryBank(uint32_t phyBase, uint32_t bank);
void config_phydbg_event_capture(phyInput *in, const uint8_t *rec);
void config_phydbg_adc_capture(phyInput *in, const uint8_t *rec);
/* The tone tables' entry k (0 to 959). */
int16_t phyDbgToneCos(uint32_t k);
int16_t phyDbgToneSin(uint32_t k);
void config_phydbg_dac_playback_entry(phyInput *in, const uint8_t *rec);
/* Waits ticks of the PHY/RF timer; false when the wait ran out first. */
bool Clk960SleepSysSimUsingPhyRFtimer(uint32_t phyBase, uint32_t ticks);
/* True when the MPDU check count moved past its first reading in time. */
bool PollForMPDU_CHK_COUNT(uint32_t phyBase);
/* Bytes written into the request's destination; 0 when nothing was. */
uint32_t phyDbgDump_ravelx(phyInput *in, const uint8_t *req);
