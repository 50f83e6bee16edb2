/*
 * The radio component's coexistence commands as the MAC layer reaches
 * them: the component lookup and its validity query, the numbered
 * coexistence commands and queries, the debug-trace word, the command-12
 * value and the baseband reset.  This image's PHY/RF layer has no radio
 * class behind them: each command is appended to the component's record
 * (at most PHYRF_COEX_RECS, later ones counted only), and the queries
 * answer from the component's fields, which the board data (or a test)
 * fills.
 */
#pragma once

#include <cstdint>

#define PHYRF_COEX_RECS 64u

struct phyrf_coex_rec {
    uint32_t id;
    uint32_t value;
};

struct hca_radio_component {
    uint8_t first_byte;
    uint8_t valid; /* the answer of query 0x1021A */
    uint8_t pad[2];
    uint32_t uart_clock; /* the answer of query 0x10213, Hz (0 unknown) */
    uint32_t query_10219;
    uint32_t bb_reset_answer; /* 1: the baseband reset succeeded */
    uint32_t bb_reset_param;  /* the 16-bit field of the last reset record */
    uint32_t count;
    phyrf_coex_rec rec[PHYRF_COEX_RECS];
};

/* The component the lookup answers (null: none). */
extern hca_radio_component *phyrf_coex_component;

/* The component of MAC mac (255: the coexistence MAC's), or null; *valid
 * gets the answer of query 0x1021A when given. */
hca_radio_component *hca_radio_component_get(uint32_t mac, uint32_t *valid);
void ftmIf_BtcoexCmd_10200(hca_radio_component *c, uint32_t value, uint32_t selector);
uint32_t ftmIf_BtcoexCmd_10208(hca_radio_component *c, uint32_t selector);
void ftmIf_BtcoexCmd_10204(hca_radio_component *c, uint32_t value);
void ftmIf_BtcoexCmd_10206(hca_radio_component *c, uint32_t value);
void ftmIf_ResetCmd_53A(hca_radio_component *c, uint32_t flag, uint32_t word);
/* Command 12 with value: 0. */
uint32_t hca_radio_coex_cmd(hca_radio_component *c, uint32_t value);
/* The baseband reset (mode 1) with its one variable field: the
 * component's answer (1 success). */
uint32_t hca_radio_bb_reset(hca_radio_component *c, uint32_t param16);
/* Sends command id with value (the ids of the selectors above). */
void phyrf_coex_cmd(hca_radio_component *c, uint32_t id, uint32_t value);
