/*
 * Transmit-power-control (TPC) statistics of a pdev: the record the MAC
 * abstraction keeps per MAC, and the fillers that write its parts as WMI
 * TLVs for the host's TPC report.
 *
 * The fillers run on "WLAN BE" while the report is built; the record is
 * written by the MAC abstraction on the same thread, so no lock is taken.
 * A filler writes exactly the byte count its length query returned.
 */
#pragma once

#include <cstdint>

#define WAL_TPC_PDEVS 2u
#define WAL_TPC_REG_VALUES 5u          /* type 0: two, types 1-3: one each */
#define WAL_TPC_RATES0 252u            /* 504 bytes */
#define WAL_TPC_RATES1 229u            /* 458 bytes */
#define WAL_TPC_CTL_BYTES 224u

struct wal_tpc_rec {
    uint16_t chan_freq;
    uint16_t phy_mode;
    int16_t max_antenna_gain;
    int16_t twice_max_rd_power;
    int16_t user_antenna_gain;
    int16_t power_limit;
    uint8_t num_tx_chain;
    uint8_t cfgctl;
    uint8_t flags;                     /* bits 0-2 reported */
    uint8_t pad;
    int16_t reg_power[WAL_TPC_REG_VALUES];
    int16_t rates0[WAL_TPC_RATES0];
    int16_t rates1[WAL_TPC_RATES1];
    uint8_t ctl[WAL_TPC_CTL_BYTES];
};

/* The record of pdev index idx as the MAC abstraction gives it (null above
 * WAL_TPC_PDEVS).  Its entry (wal/device/wal_pdev_tpc_stats_call.cpp)
 * gives the rate powers of the PHY/RF layer's rate power table (rates0
 * rate indexes 0-251, rates1 252-480, each entry's two 8-bit powers as
 * they are); its other fields read 0. */
const wal_tpc_rec *wal_pdev_tpc_stats(uint32_t idx);

/* Byte length of the regulatory power values of the types in mask (bit 0:
 * 4 bytes, bits 1-3: 2 bytes each). */
uint32_t wal_pdev_reg_power_bitrev(uint32_t pdev, uint32_t mask);
/* Rate power bytes: 504 for bit 0 plus 458 for bit 1. */
uint32_t wal_pdev_get_wmi_tpc_stats_tgt_arr_len(uint32_t pdev, uint32_t mask);
/* CTL bytes: 224 when bit 0 is set. */
uint32_t wal_pdev_get_ctl_array_len(uint32_t pdev, uint32_t mask);

/* Fillers: write at out and return the bytes written (each section's
 * values array is padded to a multiple of 4).  The sizes are
 * WAL_TPC_CONFIG_BYTES, wal_tpc_reg_section_bytes(mask),
 * wal_tpc_rates_section_bytes(mask) and WAL_TPC_CTL_SECTION_BYTES. */
#define WAL_TPC_CONFIG_BYTES 60u       /* array header and the 52-byte TLV */
#define WAL_TPC_CTL_SECTION_BYTES (4u + 36u + 4u + WAL_TPC_CTL_BYTES)
uint32_t wal_tpc_reg_section_bytes(uint32_t mask);
uint32_t wal_tpc_rates_section_bytes(uint32_t mask);
uint32_t wal_pdev_fill_tpc_config(uint8_t *out, uint32_t pdev_idx);
uint32_t wal_pdev_get_reg_power_array(uint32_t pdev_idx, uint8_t *out, uint32_t mask);
uint32_t wal_pdev_get_tpc_rates_array(uint32_t pdev_idx, uint8_t *out, uint32_t mask);
uint32_t wal_pdev_get_ctl_array(uint32_t pdev_idx, uint8_t *out);

/* ---- the pdev's rate power table ---------------------------------------------- */

/* Per rate-table index, the power (0.5 dB units) of its 20 MHz and its
 * 40 MHz transmission.  The transmit power control fills it; the vdevs'
 * management-rate powers keep a reference to it.  It starts zeroed. */
#define WAL_PDEV_RATE_PWR_ROWS 412u
#define WAL_PDEV_RATE_PWR_20 0u
#define WAL_PDEV_RATE_PWR_40 1u
struct wal_pdev_rate_pwr {
    int16_t pwr[WAL_PDEV_RATE_PWR_ROWS][2];
};
/* The table of pdev index idx (null above WAL_TPC_PDEVS). */
wal_pdev_rate_pwr *wal_pdev_rate_pwr_get(uint32_t idx);

/* ---- per-pdev transmit configuration words ------------------------------------ */

/* One of the pdev's three transmit configuration words: selector 1 and 2
 * their own word, any other selector word 0.  0 when the firmware is not
 * in mode 1 (factory test) or no pdev carries mac_id.  The descriptor
 * fillers read it on the transmit threads. */
uint32_t wlan_pdev_get_txpower_cfg(uint32_t mac_id, uint32_t sel);
/* Stores a word (the factory-test commands); a MAC id above the pdevs kept
 * is ignored. */
void wlan_pdev_set_txpower_cfg(uint32_t mac_id, uint32_t sel, uint32_t value);
