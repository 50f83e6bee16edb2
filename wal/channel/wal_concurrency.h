/*
 * Concurrency bookkeeping of the soc: the TSF-id and station-id history
 * rings and the receive packet-number check contexts.
 */
#pragma once

#include <cstdint>

struct wal_soc;

/* A history ring of fixed-size entries. */
struct wal_hist_ring {
    uint32_t entries;
    uint32_t entry_bytes;
    uint32_t next;
    uint8_t *buf;
};

#define WAL_TSF_HIST_ENTRIES 128u
#define WAL_TSF_HIST_ENTRY_BYTES 40u
#define WAL_STAID_HIST_ENTRIES 128u
#define WAL_STAID_HIST_ENTRY_BYTES 32u

void wal_concurrency_tsf_hist_alloc(wal_soc *soc);
void wal_concurrency_staid_hist_alloc(wal_soc *soc);
wal_hist_ring *wal_concurrency_tsf_hist(void);
wal_hist_ring *wal_concurrency_staid_hist(void);

/* The receive packet-number check contexts of the soc. */
void wal_rx_pn_ctx_init(wal_soc *soc);
void *wal_rx_pn_ctx_get(void);

/*
 * TSF ids, BSS slots, station-address slots and the random-address table.
 * All run on "WLAN BE" (vdev commands); the maps are touched only there.
 */
struct wal_pdev;
struct wal_vdev;

#define WAL_TSF_ID_NONE 0xFFu      /* no TSF id, BSS slot, station slot */
#define WAL_STA_ID_MASK 3u         /* station "slot" 3: the address mask */
#define WAL_NUM_TSF 2u
#define WAL_NUM_BSS_SLOTS 4u
#define WAL_NUM_STA_SLOTS 3u
#define WAL_RANDOM_MAC_ENTRIES 5u

/* Link-time setup of a vdev's ids (all 255) and, unless a proxy station or
 * a deferred address registration, its station slot. */
void wal_concurrency_vdev_attach(wal_vdev *vdev, wal_pdev *pdev);

/* Station slot of the vdev's own address: first free of slots 0-2, else
 * the mask (3).  staid_free releases it (nothing when none is held). */
void staid_alloc(wal_pdev *pdev, wal_vdev *vdev);
void staid_free(wal_pdev *pdev, wal_vdev *vdev);

/* TSF id and BSS slot of a vdev. */
void tsf_alloc(wal_pdev *pdev, wal_vdev *vdev);
void tsf_free(wal_pdev *pdev, wal_vdev *vdev);
void tsf_realloc(wal_pdev *pdev, wal_vdev *vdev, uint32_t flag);
void wal_tsf_pairing_update(wal_pdev *pdev);
/* Owner types of TSF 0 and TSF 1 for the pairing: the holder's type when
 * its flags bit 21 is set, else 7. */
void wal_tsf_owner_types(wal_pdev *pdev, uint32_t types[2]);

/* Addresses. */
void wal_vdev_set_mac_addr(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *mac);
void wal_vdev_set_spoofed_mac_addr(wal_vdev *vdev, wal_pdev *pdev, const uint8_t *mac,
                                   uint32_t share_own_slot, uint32_t force_mask);
void wal_vdev_restore_mac(wal_vdev *vdev, wal_pdev *pdev);
/* 0 done, 2 no address, 3 not a usable station address (all-zero or
 * group), 7 not found on delete, 8 table full on add. */
uint32_t wal_vdev_update_random_mac_addr(const uint8_t *mac, wal_vdev *vdev, uint32_t del);

/* Receive-filter users of the pdev. */
void wal_vdev_rx_filter_update(wal_vdev *vdev, uint32_t on);
void wal_vdev_update_rx_filter(wal_pdev *pdev, uint32_t on, uint16_t user_bits);
void wal_pdev_rx_filter_group_a_update(wal_pdev *pdev, uint32_t on, uint16_t user_bits);
void wal_pdev_rx_filter_group_b_update(wal_pdev *pdev, uint32_t on, uint16_t user_bits);
void wal_vdev_set_rx_filter_type(wal_pdev *pdev, uint32_t on, uint16_t user_bits);

const uint8_t *wal_random_mac_entry(uint32_t idx);
/* Recomputes the address mask (station slot 3) of the pdev. */
void wal_sta_mask_recompute(wal_pdev *pdev);
/* Starting state of a pdev's slot maps: every slot free, the mask
 * accepting nothing extra (base zero, mask all ones).  The pdev attach
 * calls it. */
void wal_concurrency_pdev_init(wal_pdev *pdev);

/*
 * Concurrency event log of a pdev: a ring of 32-byte records for the
 * TSF-id and station-id allocators' steps, read after a failure.
 * Record, little-endian: sequence number (u32, per pdev), object (u32, the
 * vdev or other record concerned), kind (u16), sub-kind (u16), flags (u32),
 * time in ms (u32), the caller's return addresses (3 x u32; the innermost
 * one only, the others 0).
 */
#define WAL_CONC_EVT_LOG_ENTRIES 64u
#define WAL_CONC_EVT_REC_BYTES 32u

void wal_concurrency_event_log(wal_pdev *pdev, const void *object, uint32_t kind, uint32_t sub_kind,
                               uint32_t flags);
/* The same for a vdev, in its pdev's ring. */
void wal_concurrency_event_log_vdev(wal_vdev *vdev, uint32_t kind, uint32_t sub_kind, uint32_t flags);
/* Record idx (0 to WAL_CONC_EVT_LOG_ENTRIES - 1) of MAC mac_id's ring, the
 * next write index and the records written; null for a MAC without one. */
const uint8_t *wal_concurrency_event_log_rec(uint32_t mac_id, uint32_t idx);
uint32_t wal_concurrency_event_log_next(uint32_t mac_id);
uint32_t wal_concurrency_event_log_written(uint32_t mac_id);

/* Station slot of the vdev's alternate address (alt_mac_addr), taken while
 * the vdev moves between pdevs: the last free of slots 2 down to 0, else
 * the mask (3); flags bit 29 while held.  Free releases it (nothing when
 * none is held). */
void wal_vdev_alt_staid_alloc(wal_pdev *pdev, wal_vdev *vdev);
void wal_vdev_alt_staid_free(wal_pdev *pdev, wal_vdev *vdev);
