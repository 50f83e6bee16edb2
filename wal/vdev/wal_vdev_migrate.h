/*
 * The WAL's side of a vdev migration between pdevs: before the move
 * (wal_vdev_pre_migrate quiesces both pdevs and the threads that serve
 * them), per vdev (wal_vdev_migrate moves the record, its slots, peers and
 * queues; an up vdev is torn down and brought up again with a continuous
 * TSF) and after it (wal_vdev_post_migrate resumes both pdevs).  Caller:
 * the WLAN layer's migration, on the vdev command thread ("WLAN RT0").
 *
 * A vdev set is one word: bit id selects vdev id (ids 0-31).
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

/* Vdev events that frame the move for the vdevs' handlers. */
#define WAL_VDEV_EVT_MIGRATE_PRE 0x400000u
#define WAL_VDEV_EVT_MIGRATE_POST 0x800000u
/* The migration message to "WLAN_TX_DE" and "WLAN BE" (call form: p1 = old
 * MAC id | request number << 8, p2 = old pdev, p3 = new pdev), and the sync
 * message to the old pdev's two control threads (same form). */
#define WAL_VDEV_MIGRATE_MSG_ID 36u
#define WAL_VDEV_MIGRATE_SYNC_MSG_ID 39u
/* The quiesce's requester, its reset causes and reason. */
#define WAL_VDEV_MIGRATE_MODULE 4u
#define WAL_VDEV_MIGRATE_CAUSE_OLD 24u
#define WAL_VDEV_MIGRATE_CAUSE_NEW 10u
#define WAL_VDEV_MIGRATE_CAUSE_PHY 0x800000u
#define WAL_VDEV_MIGRATE_RESET_FLAGS 2u
#define WAL_VDEV_MIGRATE_RESET_REASON 79u
/* How long one thread's answer is waited for. */
#define WAL_VDEV_MIGRATE_WAIT_US 200000u

/* Returns WAL_PDEV_MIG_DONE (2).  No bitmap or no pdev: error trace,
 * nothing changed, 2 all the same. */
uint32_t wal_vdev_pre_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);
/* Moves vdev to new_pdev; 0.  Already there: error trace, the move runs.
 * No target pdev, or its table slot of the vdev's id taken: error trace
 * and the vdev stays where it is (its slots with it). */
uint32_t wal_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev);
void wal_vdev_post_migrate(const uint32_t *vdev_bitmap, wal_pdev *old_pdev, wal_pdev *new_pdev);

void _wal_vdev_migrate_tear_down(wal_vdev *vdev);
void _wal_vdev_migrate_bring_up(wal_vdev *vdev, wal_pdev *new_pdev, uint32_t was_started);

/* Message 36's handler ("WLAN_TX_DE", "WLAN BE") and the sync message's
 * (the control threads): the thread's answer to the migration that asked;
 * the sync handler first walks the set's peers for their block-ack state. */
void wal_vdev_migrate_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_vdev_migrate_sync_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* Partial block-ack of pdev's transmit path: on when an access point of
 * the pdev (not subtype 3) has an EHT BSS peer, else off. */
void wal_vdev_migrate_partial_ba_update(wal_pdev *pdev);
/* The feature that has the post-migration run it on both pdevs (off at start). */
void wal_vdev_migrate_partial_ba_feature_set(uint32_t on);

/* What the migrations did (tests, dumps). */
struct wal_vdev_migrate_stats {
    uint32_t idle_moves;    /* vdevs not up, moved by unlink and link */
    uint32_t started_moves; /* up and started vdevs torn down and brought up */
    uint32_t up_moves;      /* up vdevs not started */
    uint32_t refused;       /* moves refused: no target pdev, slot taken */
    uint32_t answers;       /* threads' answers to messages 36 and the sync message */
    uint32_t answered[8];   /* the threads that answered the last migration, in order */
    uint32_t answered_cnt;
};
const wal_vdev_migrate_stats *wal_vdev_migrate_stats_get(void);
