/*
 * Test seams of the hardware component stand-ins: the answers the
 * transceiver gives, the commands it was sent, and the baseband's block
 * allocation for the radar detector.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_hca.h"

/* Every command sent to the transceiver, in order: its id and its first
 * argument word (0 without arguments). */
#define PHYRF_HCA_LOG_CMDS 64u
struct phyrf_hca_trx_log {
    uint32_t n; /* commands sent; the first PHYRF_HCA_LOG_CMDS are kept */
    struct {
        uint32_t cmd, arg0;
    } c[PHYRF_HCA_LOG_CMDS];
};
const phyrf_hca_trx_log *phyrf_hca_trx_log_get(void);

/* The result command cmd answers from now on (every command answers 0
 * until set, but 0x11600, which answers 1). */
void phyrf_hca_trx_answer_set(uint32_t cmd, uint32_t result);
/* The address command 0x11600 writes (all zero until set). */
void phyrf_hca_trx_mac_set(const uint8_t mac[6]);
/* What command 0x1164A writes: the tables-loaded byte and its ten words. */
void phyrf_hca_trx_tables_set(uint8_t loaded, const uint32_t words[HCA_TRX_1164A_OUTS - 1]);

/* The baseband refuses a block of exactly size bytes from now on (0: none
 * refused); refused blocks are counted. */
void phyrf_hca_bb_refuse_size(uint32_t size);
uint32_t phyrf_hca_bb_refused(void);
/* Bytes the baseband has handed out. */
uint32_t phyrf_hca_bb_used(void);

/* Forgets the transceiver's script and log. */
void phyrf_hca_trx_script_reset(void);

/* Puts the component objects back as the PHY/RF attach leaves them: the
 * script and the radar blocks forgotten, the objects released and created
 * afresh by the creation walk. */
void phyrf_hca_reset(void);
