/*
 * The radar detector's channel and domain set-up: the WAL's DFS domain
 * setter hands each DFS channel with its domain to phyrf_dfs_LogRegDomain,
 * which reconfigures the detector only when the PHY's channel frequency,
 * domain or width code changed.  The configuration builds the channel
 * record of each DFS instance the baseband names, selects the domain's
 * radar tables, builds the filters from them and enables radar detection
 * on a radar channel.
 *
 * Also here: the channel table and the 80 MHz group states the detector
 * and the factory test read, the pulse-matching routines of the detection
 * loop (bin check, PRI variance, load-scaled PRI margin, staggered and
 * multiple PRI tests) and the host's DFS dump and simulated-radar command.
 *
 * Everything runs on the channel-change, WMI and detection-loop threads
 * one at a time; no lock.  Every value from the host or the air is
 * checked before it indexes anything.
 */
#pragma once

#include <cstdint>

#include "phy/dfs/phyrf_dfs_radar.h"

struct phyrf_phy_ctx;

/* ---- the channel record of a DFS instance ------------------------------------------------ */

#define DFS_CHREC_F_5G 0x100u
#define DFS_CHREC_F_20 0x10000u
#define DFS_CHREC_F_40_ABOVE 0x20000u
#define DFS_CHREC_F_40_BELOW 0x40000u
#define DFS_CHREC_F_40_ABOVE_ALT 0x100000u
#define DFS_CHREC_F_40_BELOW_ALT 0x200000u
#define DFS_CHREC_F_40_OTHER_ALT 0x400000u
#define DFS_CHREC_F_80 0x800000u
#define DFS_CHREC_F_8080 0x1000000u
#define DFS_CHREC_F_160 0x2000000u
#define DFS_CHREC_STATUS_CONFIGURED 0x2u
/* The width code of an 80+80 MHz channel: low byte 65, upper bits 1. */
#define DFS_WIDTH_CODE_8080 ((1u << 8) | 65u)

struct phyrf_dfs_chan_rec {
    uint32_t freq;      /* channel frequency, MHz */
    uint32_t seg2_freq; /* second-segment centre (80+80 only) */
    uint32_t flags;     /* DFS_CHREC_F_* */
    uint8_t status;     /* DFS_CHREC_STATUS_CONFIGURED after each configuration */
    uint8_t ieee;
    uint8_t ieee_seg2;
    uint8_t spare0;
    uint32_t cf1;
    uint32_t cf2;
    int32_t freq_diff;  /* freq - cf1 */
    uint32_t avail8080; /* 1 when both 80 MHz groups are in DFS state 1 */
    uint32_t width_code;
    uint32_t spare[2];
};
static_assert(sizeof(phyrf_dfs_chan_rec) == 44, "channel record is 44 bytes");

/* The DFS instance (one, instance 0, in this image). */
#define DFS_INSTANCES 1u
struct phyrf_dfs_inst {
    phyrf_dfs_chan_rec *ic_curchan; /* set on the first configuration */
    uint32_t domain;
    uint32_t word4;     /* 4 after each configuration */
    uint32_t mode_word; /* 6 when the WAL's ninth word is 0 */
    uint8_t byte_field; /* the WAL's eighth word then */
    uint32_t radar_enabled;
    uint32_t enable_rec;  /* 80 when the enable answer was 0, else 72 */
    uint32_t chan_index;  /* of the primary's radar parameters */
    uint8_t prdd_test;    /* bits 3-5 domain, bit 6 set */
    uint32_t rows, chirp_rows; /* of the tables the filters came from */
    uint32_t configs;     /* configurations run */
};
phyrf_dfs_inst *phyrf_dfs_inst_get(uint32_t i);
/* Forgets the instances, the stored configuration and the debug flags. */
void phyrf_dfs_config_reset(void);

/* The bitmap of DFS instances the baseband names (command 0x1506): 1 at
 * start; tests may name others (which are then invalid here). */
void phyrf_dfs_instance_map_set(uint8_t map);
uint8_t phyrf_dfs_instance_map(void);

/* ---- configuration -------------------------------------------------------------------------- */

/* Logs the domain and reconfigures only when the PHY's stored (channel
 * frequency, domain, width code) differ; returns the stored result (0
 * success, 1 the configuration failed). */
uint32_t phyrf_dfs_LogRegDomain(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq, uint32_t width_code,
                                uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9, uint32_t domain);
uint32_t phyrf_dfs_configure_channel(phyrf_phy_ctx *phy, uint32_t cf1, uint32_t cf2, uint32_t freq,
                                     uint32_t width_code, uint32_t ref40, uint32_t flag_sel, uint32_t w8, uint32_t w9,
                                     uint32_t domain);
/* Selects the instance's domain tables, builds the filters and enables
 * detection on a radar channel; 0 success, 1 the filters failed. */
uint32_t phyrf_dfs_Configure(phyrf_phy_ctx *phy, phyrf_dfs_inst *inst);
uint32_t dfs_GetConfiguration(void);
/* 1 when a channel of freq MHz and width MHz falls under the 13-row ETSI
 * table (an edge in 5726..5864 MHz, or an upper edge at 5725 MHz). */
uint32_t phyrf_dfs_EtsiUpperBand(uint32_t freq, uint32_t width);

/* ---- channel numbers and group states ---------------------------------------------------------- */

#define DFS_CHAN_TABLE 54u
#define DFS_CHAN_INDEX_NONE 0xBADu
uint32_t dfs_FreqToIeee(uint32_t freq);
uint32_t phyrf_dfs_GetChanIndex(uint32_t ieee);
/* The channel-state record: per channel-table entry, the low four bits of
 * byte 0 are its DFS state, bit 3 of byte 1 makes its own state count 0. */
struct phyrf_dfs_state_rec {
    uint8_t ent[DFS_CHAN_TABLE][8];
};
phyrf_dfs_state_rec *phyrf_dfs_GetStateRecord(void);
uint32_t phyrf_dfs_GetGroupState(uint32_t ieee);

