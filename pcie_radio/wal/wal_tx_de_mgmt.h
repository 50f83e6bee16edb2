/*
 * Transmit data-engine management of the PCIe-radio image (source
 * wal_tx_de_mgmt): the TCL classification rules that steer EAPOL, ARP,
 * WAPI, TDLS and DHCP frames to the firmware's path, the restore of a
 * TID's sequence number in the TQM after a flush with its sync
 * completion, and the hook the transmit data engine and the completion
 * thread call for a frame's pending work.
 *
 * Who calls: the pdev's set-up writes the rules; the flush path restores
 * sequence numbers on the thread that owns the TQM command path (which
 * serialises the one command record); the hook runs on WLAN_TX_DE, WLAN
 * TAC0 or any other thread.
 *
 * Locking rule: the TID flag words change with atomic or/and; the MSDU
 * statistics and the queue checks run under the TID's lock.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define WAL_TX_DE_TIDS 8u
#define WAL_TX_DE_PEERS 8u
#define WAL_TX_DE_SN_MOD 4096u
#define WAL_TID_F1_SYNCED 0x10000u    /* first flag word bit 16 */
#define WAL_TID_F1_FLUSHING 0x200000u /* first flag word bit 21 */
#define WAL_TID_F2_TICKLE 0x40000u    /* second flag word bit 18 */
#define WAL_TQM_CMD_SSN 4u
#define WAL_TQM_CMD_MON 5u
#define WAL_THREAD_TX_DE 4u
#define WAL_THREAD_TAC0 6u

struct wal_tx_de_pdev {
    uint32_t special_rate; /* rules 1, 4 and 5 are not written */
    uint32_t mac_base;     /* the MAC register window */
};

/* The last MPDU the TID sent, with the block-ack state. */
struct wal_tx_last_mpdu {
    uint64_t ba_bitmap;
    uint32_t start_seq;
};

struct wal_tx_tid {
    uint32_t tid_num;
    uint32_t flags1;
    uint32_t flags2;
    kora_mutex_t lock;
    void *pending_buf; /* of the TID's transmit queue */
    const wal_tx_last_mpdu *last_mpdu;
    uint32_t mpdu_last_seq;
    uint32_t queued_msdus;
    uint32_t msdu_stats_updates;
};

struct wal_tx_peer {
    uint32_t sw_id;
    uint32_t in_use;
    uint32_t deleting;
    uint32_t pause_mask; /* bit n: TID n paused */
    wal_tx_tid *tid[WAL_TX_DE_TIDS];
};
extern wal_tx_peer wal_tx_peers[WAL_TX_DE_PEERS];

/* A frame the completion hooks see. */
struct wal_tx_frame {
    uint8_t peer;
    uint8_t queue;
};

/* The 16-byte TQM command record of a restore. */
extern uint8_t wal_tx_de_sn_cmd[16];

void _wal_tx_tcl_lce_config(const wal_tx_de_pdev *pdev);
/* queue: the TID's queue descriptor (null: nothing). */
void wal_tx_de_restore_sn(wal_tx_de_pdev *pdev, wal_tx_tid *tid, uint32_t peer_id, const void *queue);
void wal_tx_de_ssn_sync_cb(void *pdev, uint32_t status, uint32_t id_word, void *arg);
void wal_tx_de_thread_hook(void *arg, uint64_t value, wal_tx_frame *frame);

/* Back to no peers. */
void wal_tx_de_mgmt_reset(void);
