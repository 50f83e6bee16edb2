/*
 * Multi-link device services of the soc and pdev attach: the multi-link
 * soc init that decides the soc's multi-link flags, the soc's multi-link
 * queue table, a pdev's link registration and the soc's multi-link set-up.
 */
#pragma once

#include <cstdint>

struct wal_soc;
struct wal_pdev;

/* The soc multi-link queue table header. */
struct wal_ml_queue_table {
    uint32_t entries;
    uint32_t list_len;
    uint8_t opt;
    uint8_t pad[3];
    void *table;             /* entries x list_len words */
};

/* Decides soc->mlo_flags from the platform's multi-link configuration;
 * logs "MLO : wal_mlo_soc_init return. MLO not supported!!" without a
 * multi-link group. */
void wal_mlo_soc_init(wal_soc *soc);
/* Builds the soc multi-link queue table. */
wal_ml_queue_table *wal_mlo_queue_table_alloc(uint32_t entries, uint32_t list_len, uint8_t opt);
/* Registers the other present links with the MAC's multi-link block. */
void wal_mlo_pdev_link_setup(wal_pdev *pdev);
/* The soc's multi-link set-up after the pdev exists: runs only when the
 * soc supports multi-link and has a local role; logs and returns
 * otherwise. */
void wal_mlo_soc_setup(wal_soc *soc, wal_pdev *pdev);
/* Period word written into each found chip's area (microseconds). */
#define WAL_MLO_AREA_PERIOD_US 1000000u
/* Link descriptor kind word of this chip. */
#define WAL_MLO_LINK_DESC_KIND 0x2000Cu

/* 1 when a partner chip's state is not running (the soc's bitmap of such
 * chips is not empty). */
uint32_t wal_mlo_partner_chip_down(void);
/* Starts the multi-link recovery once: the soc's recovery word becomes 1
 * and the start is counted and logged; a second call while it runs does
 * nothing. */
void wal_mlo_recovery(void);
uint32_t wal_mlo_recovery_count(void);

/* The steps of the host's multi-link set-up (before the partner messages
 * are taken), of its ready and of its standby teardown.  Today they count
 * what they are asked for; the time-sync timers and the inter-chip ping
 * they start are the multi-link device's. */
void wal_mlo_setup(wal_pdev *pdev);
void wal_mlo_ready(wal_pdev *pdev);
void wal_mlo_standby(void);
struct wal_mlo_host_steps {
    uint32_t setups, readies, standbys;
    wal_pdev *last_setup_pdev;
    wal_pdev *last_ready_pdev;
};
const wal_mlo_host_steps *wal_mlo_host_steps_get(void);

/* The time-sync interrupt handler (pdev interrupt bit 16). */
void wal_mlo_handle_mlo_ts_sync_int(wal_pdev *pdev);
/* Inter-chip doorbell context of a pdev. */
struct wal_mlo_doorbell_ctx {
    wal_pdev *pdev;
    void *ring;              /* MAC 0 only */
};
#define WAL_MLO_TS_SYNC_INTR_BIT 16u
/* The completion thread's doorbell signal. */
#define WAL_MLO_DOORBELL_SIG 2u
