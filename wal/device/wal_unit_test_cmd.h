/*
 * The WAL's debug module of the host's unit-test command (0x1F003, module
 * 0x48), run on the thread that dispatches unit-test commands.
 *
 * Word 0 holds the command number in bits 0-7 and the module in bits 8 and
 * up (0 to 7); words 1 and following are the command's arguments.  The
 * command acts on the pdev of the vdev it names; a vdev id that names no
 * vdev, a count of 0, a module or command without a row and a count the
 * command does not take do nothing.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_UT_CMD_MODULE 0x48u

/* The handler of module 0x48 (vdev id: the low 8 bits are used). */
void unit_test_cmd(uint32_t num_args, uint32_t *args, uint32_t vdev_id);

/* The sub-commands of the hardware-scheduler debug command (module 3,
 * command 232): word 1 the sub-command, words 2 to 6 its values. */
void wal_hwsch_debug_cmd(wal_pdev *pdev, uint32_t num_args, const uint32_t *args);
/* The acked-MPDU test's step once the target TID is blocked for module
 * 19: logs the TID's block-ack bitmap, asks the TQM to take those MPDUs as
 * acknowledged and, on success, flushes the TID; on failure the block is
 * released at once. */
struct wal_tx_pause_rsp;
void wal_dbg_test_acked_mpdu_cmd(const wal_tx_pause_rsp *rsp);
/* The TSF test: word 2 the operation (0 get, 1 set), word 3 absolute,
 * word 4 the TSF id, words 5 and 6 the offset (low word first). */
void wal_dbg_tsf_cmd(wal_pdev *pdev, uint32_t num_args, const uint32_t *args);
/* The data-stall debug settings of pdev for sub-command cmd and value. */
void wal_dbg_data_stall_cmd(wal_pdev *pdev, uint32_t cmd, uint32_t value, uint32_t vdev_id);
/* Adds now - start to *total and counts it when now is after start and the
 * gap is at most limit; otherwise changes nothing. */
void wal_dbg_time_window_update(uint64_t *total, uint32_t *count, uint64_t now, uint64_t start, uint32_t limit);

/* The CCA of hardware queue hwq_id on (cca_enable non-zero) or off: 0, or
 * 3 for a queue above 20 or a pdev without hardware scheduler. */
#define WAL_UT_CCA_HWQ_MAX 20u
uint32_t wal_control_hwsch_cca(wal_pdev *pdev, uint32_t hwq_id, uint32_t cca_enable);

/* The per-peer counter snapshot, by sw_peer_id below WAL_DBG_SNAP_PEERS:
 * bits 0-1 of word0 count the sub-entries in use (at most three); a
 * sub-entry with bit 0 of flags set has its live counters copied to the
 * saved ones by every snapshot. */
#define WAL_DBG_SNAP_PEERS 256u
#define WAL_DBG_SNAP_SUBS 3u
#define WAL_DBG_SNAP_PERIOD_US 1000000u
struct wal_dbg_peer_snap_sub {
    uint32_t flags;
    uint16_t live16;
    uint32_t saved32;
    uint8_t live8;
    uint16_t saved16;
};
struct wal_dbg_peer_snap {
    uint32_t word0;
    wal_dbg_peer_snap_sub sub[WAL_DBG_SNAP_SUBS];
};
/* The entry of sw_peer_id, or null beyond the table. */
wal_dbg_peer_snap *wal_dbg_peer_snap_get(uint32_t sw_peer_id);
/* Copies the live counters of every allocated sw_peer_id (from the soc's
 * peer bitmap) into their saved copies, then re-arms the snapshot timer
 * for another WAL_DBG_SNAP_PERIOD_US on the calling thread. */
void wal_dbg_peer_counter_snapshot(void);
/* Arms the snapshot timer on the calling thread (nothing on a thread
 * without a timer list); the TQM command queues' set-up calls it. */
void wal_dbg_peer_counter_snapshot_arm(void);
/* On the owning thread (or with no owner): takes the timer off its list
 * and clears the table; from another thread it does nothing. */
void wal_dbg_peer_counter_snapshot_stop(void);
bool wal_dbg_peer_counter_snapshot_armed(void);

/* The data-stall threshold the debug command restores. */
#define WAL_UT_DSTALL_THRESH_DEFAULT 50000u
#define WAL_UT_DSTALL_CNT_STEP 15u
#define WAL_UT_DSTALL_SEQ_STEP 10u
#define WAL_UT_DSTALL_ACTIVE_MSDUQS 0x1Fu
#define WAL_UT_PDEVS 3u
/* TIDs the acked-MPDU test may name. */
#define WAL_UT_ACKED_TIDS 16u

/* The settings the commands store, by pdev where they are the pdev's. */
struct wal_ut_cmd_state {
    uint8_t dstall_dbg_en[WAL_UT_PDEVS]; /* 0/239 4 and 5: data-stall debugging allowed */
    uint8_t dstall_mode[WAL_UT_PDEVS];
    uint32_t dstall_cnt[WAL_UT_PDEVS];
    uint32_t dstall_thresh;
    uint32_t cca_off_mask[WAL_UT_PDEVS]; /* hardware queues whose CCA is off */
    uint32_t peer_dbg_en;                /* 1/2 */
    uint16_t peer_dbg_id;
    uint8_t tlt_discard_timeout; /* 4/9 */
    struct {
        uint16_t retry_cnt_thresh;
        uint8_t entry_thresh;
        uint8_t sleep_thresh;
        uint16_t spacing_delay;
    } fake_sleep[WAL_UT_PDEVS]; /* 4/12 to 4/15 */
    uint32_t reset_test_cfg[5]; /* 0/1 with argument 14 */
    uint32_t dbg_208[3];        /* 7/208 */
    uint16_t acked_peer;        /* 3/232 1 */
    uint8_t acked_tid;
    uint8_t tx_dbg_en; /* 3/232 6 */
    uint16_t tx_dbg_v1, tx_dbg_v2;
    uint32_t tx_dbg_word;
    uint32_t dbg_word; /* 3/232 7: bit 22 */
    uint8_t sifs_burst[WAL_UT_PDEVS];      /* 0/149 */
    uint16_t scrambler_seed[WAL_UT_PDEVS]; /* 2/11: 0 lets the hardware choose */
    uint8_t arp_assert;                    /* 1/135 */
    uint16_t msdu_drop_peer;               /* 2/9: the peer whose MSDUs are dropped */
    uint8_t msdu_drop_set;
    uint8_t mlo_tx_fail_thresh;   /* 2/100 */
    uint32_t rxpcu_wdog_war2_cnt; /* 2/205 */
    uint16_t fake_ps_peer;        /* 2/148 */
    uint16_t radar_peer;          /* 3/74 */
    uint32_t radar_arg;
};
wal_ut_cmd_state *wal_ut_cmd_state_get(void);
/* Every setting back to its start value. */
void wal_ut_cmd_state_reset(void);
