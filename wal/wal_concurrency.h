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

/* The soc's random-address table: valid bits and entries (tests). */
uint8_t wal_random_mac_valid(void);
const uint8_t *wal_random_mac_entry(uint32_t idx);
void wal_random_mac_reset(void);
/* Recomputes the address mask (station slot 3) of the pdev. */
void wal_sta_mask_recompute(wal_pdev *pdev);
/* Starting state of a pdev's slot maps: every slot free, the mask
 * accepting nothing extra (base zero, mask all ones).  The pdev attach
 * calls it. */
void wal_concurrency_pdev_init(wal_pdev *pdev);
