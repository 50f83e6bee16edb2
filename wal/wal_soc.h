/*
 * The WAL device core's soc-wide operations that the platform calls.
 */
#pragma once

#include <cstdint>

#include "wal/wal_soc_cfg.h"

struct cmnos_thread_blk;

/* The last step of platform_deinit: multi-link shutdown work when the
 * soc's flags ask for it; 0 when there is nothing to do. */
uint32_t wal_shutdown_hook(void);

/* ---- packet-information records for the host's packet log ---------------- */

/* Reserves room for one record of type and length: 1 with *data pointing at
 * it, 0 with *data = 0 when no room could be had.  Until the packet log
 * registers its buffer provider there is never room. */
uint32_t wal_soc_pkt_info_post(void **data, uint32_t type, uint32_t length);

/* Completes a record with its subtype and MAC id and hands it on towards
 * the host.  reserved is 0 in every call. */
void wal_soc_pkt_info_post_ext(void **data, uint32_t type, uint32_t length, uint32_t reserved,
                               uint32_t subtype, uint32_t mac_id);

/* What the last wal_soc_pkt_info_post_ext call was given, and how many
 * calls there have been: the only trace of a record while no packet log
 * consumes them. */
struct wal_soc_pkt_info_post_rec {
    uint32_t count;
    const void *data;    /* *data as passed */
    uint32_t type;
    uint32_t length;
    uint32_t reserved;
    uint32_t subtype;
    uint32_t mac_id;
};
const wal_soc_pkt_info_post_rec *wal_soc_pkt_info_post_ext_last(void);

/* ---- the soc record ---------------------------------------------------------- */

/* Multi-link recovery modes (mlo_recovery_mode). */
#define WAL_MLO_RECOVERY_NONE 0u
#define WAL_MLO_RECOVERY_MODE1 1u
#define WAL_MLO_RECOVERY_MODE2 2u
#define WAL_MLO_RECOVERY_CRASH_ALL 3u

/* ---- pdevs and their owner threads ---------------------------------------- */

#define WAL_SOC_MAX_PDEVS 3u
#define WAL_SOC_RX_RINGS 3u
#define WAL_SOC_RX_RING_REC_BYTES 176u

/* One radio (pdev) of the soc.  Its rings, filters and flow-search table
 * are changed only by its owner thread: other threads post it requests. */
struct wal_pdev {
    uint32_t mac_id;
    cmnos_thread_blk *owner;          /* the WLAN thread that owns the pdev */
    /* Flow-search operations posted to the owner and not yet applied:
     * "WLAN_HIF" increments, the owner decrements (both atomically). */
    uint32_t fse_inflight;
};

/* The soc's receive-ring context: the owner thread marks a receive ring
 * ready in bit 0 of its record's first byte; option bits come from the
 * host's receive ring selection. */
struct wal_soc_rx_ring_ctx {
    uint8_t ring[WAL_SOC_RX_RINGS][WAL_SOC_RX_RING_REC_BYTES];
    uint32_t opt_bits;                /* bits 0-4 */
};

/* State shared by every WAL device of the image. */
struct wal_soc {
    uint32_t mlo_recovery_mode;   /* what a partner chip's failure does to this one */
    /* HTT peer indication formats the host asked for: unmap format in
     * bits 0-3, map format in bits 4-7. */
    uint32_t htt_peer_fmt_ver;
    /* Non-zero while the host is in wake-on-wireless suspend: HTT
     * indications then go on the WoW class. */
    uint32_t wow_active;
    /* The pdev table, filled by the WAL device attach (0 pdevs until then). */
    uint32_t num_pdevs;
    wal_pdev *pdevs[WAL_SOC_MAX_PDEVS];
    wal_soc_rx_ring_ctx rx_ring_ctx;
};

/* The image's one soc record. */
wal_soc *wal_soc_get(void);
/* The pdev of index idx (0 = the first), or null when there is none. */
wal_pdev *wal_soc_get_pdev(uint32_t idx);
/* Pdevs in the table (0 before the device attach). */
uint32_t wal_soc_pdev_count(void);

/* ---- HTT -------------------------------------------------------------------- */

/* Writes the 20-byte body of the mask-count indication that follows the
 * HTT version confirmation. */
void htt_tgt_fill_mask_counts(uint8_t *msg);

/* ---- start-up records ----------------------------------------------------------- */

/* Memory for the WAL's start-up records: soc arena (arena 3).  Never null:
 * the arena stops the image when it runs out. */
void *wal_alloc_mem(uint32_t bytes);

/* The hardware channel-change context: what a channel change in progress
 * keeps between its hardware steps. */
struct wal_chan_change_hw_ctx {
    uint32_t in_progress;   /* a hardware channel change has started */
    uint32_t changes;       /* channel changes completed */
    uint32_t last_freq;     /* MHz; 0 before the first change */
};

/* Creates the context once (soc arena) with its defaults; a later call
 * keeps the first.  Returns it. */
wal_chan_change_hw_ctx *wal_channel_change_hw_init(void);
/* The context, null before wal_channel_change_hw_init. */
wal_chan_change_hw_ctx *wal_channel_change_hw_ctx_get(void);
