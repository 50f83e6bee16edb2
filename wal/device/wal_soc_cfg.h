/*
 * What the WLAN layer's resource init hands to the WAL soc attach: the
 * attach configuration (sizes from the host's WMI init, already checked by
 * the WLAN layer) and the device's attach parameters (its MAC address and
 * start channel).
 *
 * The soc keeps a private copy of the configuration; the parameter block
 * is read during attach only.
 */
#pragma once

#include <cstdint>

struct wal_channel;

struct wal_soc;

/* The address search table's attach configuration. */
struct wal_ast_attach_cfg {
    uint32_t table_size;     /* entries: a power of two, at most 8192 */
    uint32_t hash_size;      /* buckets: a power of two, at most 2048 */
    uint32_t key[3];         /* hash key words; the soc attach writes them */
    uint32_t depth;          /* search depth */
    uint8_t hw_byte;         /* written next to the search depth */
    uint8_t hw_extra[3];     /* carried in the register image, not programmed */
};

/* The soc multi-link queue table's sizes. */
struct wal_ml_queue_cfg {
    uint32_t entries;
    uint32_t list_len;
    uint8_t opt;
    uint8_t pad[3];
};

#define WAL_SOC_CFG_FLAG_DFS_OPT (1u << 14)       /* copied into the DFS context */
#define WAL_SOC_CFG_FLAG_AST_ONCHIP (1u << 8)     /* bit 0 of the second flag byte */

struct wal_soc_attach_cfg {
    uint32_t max_vdevs;      /* every vdev pool's count; the vdev tables' size */
    uint32_t max_peers;      /* peers the host configured */
    uint32_t num_tids;       /* TIDs of peers and vdevs together */
    uint32_t pdev_cmd_count; /* the pdev's 20-byte command pool */
    uint32_t soc_cmd_count;  /* the soc's 20-byte command pool */
    wal_ast_attach_cfg ast_cfg;
    wal_ml_queue_cfg ml_queue_cfg;
    uint32_t flags;          /* WAL_SOC_CFG_FLAG_* */
    uint8_t num_hist;        /* history records less one */
    uint8_t svc_class_ext;   /* non-zero: service-class ids up to 0xFF */
    uint8_t opt_bytes[2];    /* two option bytes the soc keeps */
    /* Passed on unchanged to the sub-attaches. */
    uint32_t num_keys;
    uint32_t tid_budget;     /* TIDs the transmit queues need */
    uint32_t num_peers_ext;
    uint32_t reserved_peers;
    uint32_t num_total_vdevs;
    uint32_t hw_mode;        /* the host's hardware mode, as the soc records it */
    /* The WLAN layer's resource record (wlan_res_cfg): the peer pools read
     * their counts from it by byte offset.  Never null once the host's
     * WMI init has been accepted. */
    const void *res_cfg;
    uint32_t res_cfg_bytes;
    /* The transmit queues' TID budget in parts: TQM TIDs (9 per peer) and
     * bypass TIDs (peers, 5 per vdev, one per vdev of the device). */
    uint32_t tqm_tids;
    uint32_t bypass_tids;
    /* Multi-link peers the device serves and the link entries they need
     * (ml_queue_cfg carries the same pair to the queue table). */
    uint32_t ml_peer_count;
    uint32_t ml_link_entries;
    uint32_t num_macs;
    /* The soc's option bits the host chose (bits 0-2 of its resource word
     * at 0x110); the attach keeps WAL_SOC_OPT_NO_CREATE_TIDS. */
    uint32_t soc_opt;
    /* The multi-link option bytes (configuration bytes 224-228): multi-
     * link supported, role, this chip's index, the group's chip count and
     * the shared-region areas in use.  All zero: the soc takes them from
     * the platform's multi-link configuration. */
    uint8_t mlo_opt[5];
};

/* The start channel the device attach begins on. */
struct wal_start_channel {
    uint32_t mhz;
    uint32_t band_center_freq1;
    uint32_t band_center_freq2;
    uint32_t phy_mode;
    uint32_t band;           /* 1: a 2.4 GHz start channel, 0 otherwise */
};

/* The WLAN device's attach parameters. */
struct wal_soc_host_params {
    const uint8_t *mac_addr; /* 6 bytes */
    wal_start_channel start_chan;
};

/* Builds the soc and its pdev; 0, or 2 when the configuration cannot be
 * built: a soc or pdev command pool above 4096 records, more than 255
 * vdevs, or a resource block the peer pools refuse.  The soc is then
 * marked failed and has no pdev (wal_soc_get_pdev answers null), and the
 * WLAN layer refuses the WMI init.  *out_soc holds the soc on success. */
uint32_t wal_soc_attach(wal_soc **out_soc, const wal_soc_host_params *host_params,
                        const wal_soc_attach_cfg *cfg);

/* Soc hardware modes of wal_soc_switch_mode: 0 to 7.  The WLAN layer's
 * mapping of the host's modes gives WAL_SOC_MODE_MAX for one it does not
 * know; the switch refuses that and every mode above 7. */
#define WAL_SOC_HW_MODES 8u
#define WAL_SOC_MODE_MAX 10u

/* One MAC's part of a hardware-mode switch: the channel it starts on and
 * its chain masks (0: keep the PHY's). */
struct wal_soc_mode_req {
    wal_channel *chan;
    uint8_t tx_chainmask;
    uint8_t rx_chainmask;
};

/* Results of wal_soc_switch_mode. */
#define WAL_SOC_SWITCH_OK 0u
#define WAL_SOC_SWITCH_EINVAL 1u /* a mode above 7: nothing changed */

/* Switches the soc to a hardware mode (the MACs it runs and their bands).
 * reqs holds one record per MAC (num_reqs of them, reqs may be null);
 * MAC 0 is activated on its request's channel after a switch to a mode
 * whose MACs carry band requests.  Runs on "WLAN BE" or the WMI init's
 * thread, with the pdevs' owners idle. */
uint32_t wal_soc_switch_mode(uint32_t soc_mode, const wal_soc_mode_req *reqs, uint32_t num_reqs);
/* The soc's hardware mode (its hw_mode). */
uint32_t wal_soc_current_mode(void);

