/*
 * The PHY device's capability block of the PCIe-radio image (source
 * wal_phy_dev): what the WLAN device init reads to describe the radio to
 * the host.  wal_phy_dev_attach_dbglog fills a caller's block from the
 * PHY device model wal_phy_dev_model: the MAC and PHY counts, the DFS
 * entry count, the nine hardware modes {id, MAC mask} and, per MAC, its
 * band flags, band group, chainmasks, capability words and frequency
 * limits.  The model starts as this board (a 2 GHz MAC and a 5/6 GHz MAC,
 * hardware modes 0, 1 and 7 in use); a test may set it before WLAN starts.
 */
#pragma once

#include <cstdint>

#define WAL_PHY_HW_MODES 9u
#define WAL_PHY_MAX_MACS 2u
#define WAL_PHY_PPET_BYTES 40u

/* Band flag bits. */
#define WAL_PHY_BAND_2G (1u << 0)
#define WAL_PHY_BAND_5G (1u << 1)
#define WAL_PHY_BAND_GROUP0 (1u << 3) /* the first band group's words are valid */
#define WAL_PHY_BAND_GROUP1 (1u << 4) /* the second group's words are valid */
#define WAL_PHY_BAND_HE (1u << 5)

struct wal_phy_band_caps {
    uint32_t max_bw;
    uint32_t cap[3];
    uint32_t tx_chainmask;
    uint32_t rx_chainmask;
    uint32_t he_phy;
    uint8_t ppet[WAL_PHY_PPET_BYTES];
};

struct wal_phy_mac_caps {
    uint32_t band_flags;
    uint32_t band_group; /* bits 0-3: reported in bits 28-31 of the supported bands */
    wal_phy_band_caps grp[2];
    uint32_t id_word;
    uint32_t low_mhz, high_mhz; /* frequency limits */
};

struct wal_phy_hw_mode {
    uint32_t id;
    uint32_t mac_mask; /* bit n: MAC n takes part; 0: mode unused */
};

struct wal_phy_cap_blk {
    uint32_t mac_count;
    uint32_t phy_count;
    uint32_t dfs_count;
    wal_phy_hw_mode hw_modes[WAL_PHY_HW_MODES];
    wal_phy_mac_caps mac[WAL_PHY_MAX_MACS];
    uint8_t identity[24];
    uint32_t ident[2];
    uint32_t feature_word; /* bits 0-1: offered features of the PHY */
};

extern wal_phy_cap_blk wal_phy_dev_model;
/* Puts the model back to this board's. */
void wal_phy_dev_model_reset(void);
/* Copies the model into *blk; counts above the block's room are cut. */
void wal_phy_dev_attach_dbglog(wal_phy_cap_blk *blk);
