/*
 * Primary UMAC migration of multi-link peers: the host moves a station's
 * primary link (its receive delivery point, its TID ownership and its
 * MLD address entry) to another of its links.  Every link of the station
 * runs the same state machine (states 0-6) on its link peer, stepped by
 * the inter-chip messages of kind 1 (types 49-56), the TQM path's type 29,
 * the thread messages 183 ("WLAN_TX_DE"), 184 and 191 ("WLAN RT0"), 190
 * ("WLAN_SCHED0"), the host's HTT answer (message 186 on "WLAN RT0"), and
 * ends with WMI event 0x48009 to the old primary's host.
 *
 * Order of one run, primary P (the old one), partner N (the new one):
 *   P 0: 54 to the partners          N 0: 55 back
 *   P 1: TIDs paused, TCL command 6, 183 posted, 49 sent
 *                                    N 1+3: TIDs paused, 29 to P
 *   P 2 (183): TCL command 7, 190 posted
 *   P 3 (190): TIDs flushed; with every 29 in (else 184 later)
 *   P 4: 52 sent                     N 4: clean-up, 53 to P
 *   P 5 (all 53): clean-up, roles switched, 50 sent
 *                                    N 5 (50): roles switched, 185 to the host
 *                                    N 6 (186): receive point, 51 sent, finish
 *   P 6 (51): finish, WMI event status 0
 * Type 56 aborts every link; the old primary's host gets the abort status.
 * An abort never undoes a switch: the abort of a link whose roles already
 * switched names the new primary, and a link that stands ready for the
 * switch takes it before it stops, so every link ends naming one primary
 * and master.  The old primary's abort carries the record its notice (50)
 * would have: a new primary that takes the switch from it takes that
 * record, tells its host (185), puts the host's answer into its receive
 * point and sends it on (51).  A link that ends on the side of the switch
 * other than the new primary points its AST receive mode at the new
 * primary's chip and puts that 51 into its receive point as step 6
 * would, and an old master whose notice did not go hands its key
 * handshake to the new master behind that abort.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_pdev;

/* Context flags. */
#define WAL_PRI_MIG_F_START_NOTIFIED (1u << 0)
#define WAL_PRI_MIG_F_START_SENT (1u << 1)
#define WAL_PRI_MIG_F_TX_STOP_REQ (1u << 2)
#define WAL_PRI_MIG_F_TX_STOPPED (1u << 3)
#define WAL_PRI_MIG_F_PREPARE_SENT (1u << 6)
#define WAL_PRI_MIG_F_TIDS_FLUSHED (1u << 7)
#define WAL_PRI_MIG_F_TQM_WAIT (1u << 8)
#define WAL_PRI_MIG_F_TQM_SYNC_SENT (1u << 9)
#define WAL_PRI_MIG_F_TQM_SYNC_DONE (1u << 10)
#define WAL_PRI_MIG_F_FLUSH_DONE_SENT (1u << 11)
#define WAL_PRI_MIG_F_READY_SENT (1u << 12)
#define WAL_PRI_MIG_F_ALL_READY (1u << 13)
#define WAL_PRI_MIG_F_NEW_PRI_SENT (1u << 14)
#define WAL_PRI_MIG_F_HOST_NOTIFIED (1u << 15)
#define WAL_PRI_MIG_F_DONE (1u << 16)
/* Steps 3 and the last TQM sync meet: whichever comes second runs step 4. */
#define WAL_PRI_MIG_F_STEP4_CLAIMED (1u << 17)
/* A step that could not be sent has posted the run's abort (191). */
#define WAL_PRI_MIG_F_ABORT_POSTED (1u << 18)
/* Sync word. */
#define WAL_PRI_MIG_SYNC_TQM_MASK 0x3Fu
#define WAL_PRI_MIG_SYNC_READY_SHIFT 6
#define WAL_PRI_MIG_SYNC_HOST (1u << 12)
#define WAL_PRI_MIG_SYNC_ABORTED (1u << 13)
/* Handshake word. */
#define WAL_PRI_MIG_HS_ANSWER_MASK 0x3Fu
#define WAL_PRI_MIG_HS_NOPEER_SHIFT 6
#define WAL_PRI_MIG_HS_COUNT_SHIFT 12
/* The entry's migration mark. */
#define WAL_PRI_MIG_MARK (1u << 29)
/* Delete byte: a delete waits for the migration's end. */
#define WAL_PRI_MIG_DEL_DEFERRED (1u << 4)

#define WAL_PRI_MIG_STATE_NONE 0xFFu
#define WAL_PRI_MIG_STATE_LAST 6u

/* Kind-1 message types and the TQM path's. */
#define WAL_PRI_MIG_KIND 1u
#define WAL_PRI_MIG_T_PREPARE 49u
#define WAL_PRI_MIG_T_NEW_PRI 50u
#define WAL_PRI_MIG_T_PPE 51u
#define WAL_PRI_MIG_T_FLUSHED 52u
#define WAL_PRI_MIG_T_READY 53u
#define WAL_PRI_MIG_T_START 54u
#define WAL_PRI_MIG_T_START_ACK 55u
#define WAL_PRI_MIG_T_ABORT 56u
#define WAL_PRI_MIG_T_TQM_SYNC 29u
/* Start acknowledgement word 2: no peer for the station here. */
#define WAL_PRI_MIG_ACK_NOPEER (1u << 16)
/* Abort word 2: the sender's roles already name the new primary of word 1
 * bits 24-27 (link index) and 28-31 (hw_link_id); the switch stands and
 * the receiver takes it before it stops its run. */
#define WAL_PRI_MIG_ABORT_SWITCHED (1u << 0)
/* Abort word 2: the old primary's record of the new-primary information
 * rides along, laid out as in type 50 (word 2 bits 17-22 and 23-28 the two
 * link bitmaps, words 3-6 the receive delivery point record); the new
 * primary takes it with the switch. */
#define WAL_PRI_MIG_ABORT_RECORD (1u << 1)

/* Thread messages. */
#define WAL_PRI_MIG_TXDE_MSG_ID 183u
#define WAL_PRI_MIG_RT_MSG_ID 184u
#define WAL_PRI_MIG_HOST_MSG_ID 185u
#define WAL_PRI_MIG_HOST_RESP_MSG_ID 186u
#define WAL_PRI_MIG_SCHED_MSG_ID 190u
#define WAL_PRI_MIG_ABORT_MSG_ID 191u
/* The host notification's type byte. */
#define WAL_PRI_MIG_HOST_IND_TYPE 0x37u

/* WMI event and its statuses. */
#define WAL_PRI_MIG_EVT_BYTES 20u
#define WAL_PRI_MIG_ST_OK 0u
#define WAL_PRI_MIG_ST_RUNNING 1u
#define WAL_PRI_MIG_ST_ABORT_START_NEW 2u
#define WAL_PRI_MIG_ST_ABORT_START 3u
#define WAL_PRI_MIG_ST_ABORT_MID 4u
#define WAL_PRI_MIG_ST_ABORT_LATE 5u
#define WAL_PRI_MIG_ST_REFUSED 255u
/* The event's TLV lengths: the fixed part, the array, its one entry. */
#define WAL_PRI_MIG_TLV_FIXED_LEN 4u
#define WAL_PRI_MIG_TLV_ARRAY_LEN 8u
#define WAL_PRI_MIG_TLV_ENTRY_LEN 4u

/* The migration context of a link peer, cleared when a run starts but for
 * rxpt, the peer's receive delivery point record {fp_uc_mc, source ring,
 * destination ring, REO destination}, which outlives the run: its first
 * word's bits 0-11 take the new primary's ppe_src_info, and the peer's
 * next run as the old primary sends it on.  Taken from a table of
 * WAL_PRI_MIG_CTX_MAX when the peer's first run starts, given back when
 * the peer is freed. */
struct wal_pri_umac_mig_ctx {
    wal_peer *owner;         /* none: free */
    volatile uint32_t flags; /* WAL_PRI_MIG_F_*, atomic OR */
    uint32_t tid_bitmap;     /* TIDs paused for the migration */
    uint8_t cur_state;
    uint8_t next_state; /* WAL_PRI_MIG_STATE_NONE: no migration */
    uint16_t sync_word; /* WAL_PRI_MIG_SYNC_* */
    uint8_t old_pri_idx;
    uint8_t old_pri_hw;
    uint8_t new_pri_idx;
    uint8_t new_pri_hw;
    uint32_t start_time; /* us at start; the duration once ended */
    uint16_t ppe_src_info;
    uint16_t handshake;     /* WAL_PRI_MIG_HS_* */
    volatile uint32_t mark; /* WAL_PRI_MIG_MARK while the peer migrates (atomic) */
    uint8_t del;            /* WAL_PRI_MIG_DEL_DEFERRED */
    /* The thread message a step hands the run on with, posted once the
     * step has ended (its thread, its id; 0 none). */
    uint8_t post_thread;
    uint8_t post_msg;
    /* 1: the step waits for the partners' TQM syncs, from the moment it
     * has ended (whichever of the two comes second runs step 4). */
    uint8_t tqm_wait_after;
    uint32_t rxpt[4];
};
#define WAL_PRI_MIG_CTX_MAX 32u
/* The peer's context, or none (no run started for it). */
wal_pri_umac_mig_ctx *wal_pri_umac_mig_ctx_get(const wal_peer *peer);
/* Gives the peer's context back (the peer's final free). */
void wal_pri_umac_mig_ctx_release(wal_peer *peer);

/* One 8-byte entry of the host's command {ML peer id (16 bits), new
 * primary hardware link (16 bits), the new primary again in byte 6},
 * taken on the MAC of hardware link hw_link_id.  0 when the run started;
 * otherwise the status the host was sent (WAL_PRI_MIG_ST_*), or 3 for a
 * command that names no multi-link peer or link here (nothing sent). */
uint32_t wal_ml_peer_pri_umac_mig_cmd(uint32_t hw_link_id, const uint8_t *entry);

/* Runs one step of the peer's migration. */
void wal_pri_umac_mig_sm(wal_peer *peer);
/* Aborts the peer's migration (every link runs it once). */
void wal_pri_umac_mig_abort_migration(wal_peer *peer);
/* Sends type to every other valid link that did not answer no-peer;
 * returns how many were sent. */
uint32_t wal_ml_peer_pri_umac_mig_notify_partner_links(wal_peer *peer, uint32_t type);
/* Types 49-56 of kind 1 ("WLAN RT0"). */
void wal_ml_peer_pri_umac_mig_notify_partner_link_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Type 29 of the TQM path, on the primary. */
void wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Message 186: the host's answer {sw_peer_id (16 bits) ..., word with
 * ppe_src_info in bits 8-23} (the HTT layer's 12-byte record). */
void wal_rx_primary_peer_migrate_msg_hdlr(void *arg, void *msg, uint16_t len);
/* Sends type 53 or 55 to the primary link (link_idx); false when not sent. */
bool wal_pri_umac_mig_send_to_primary(wal_peer *peer, uint32_t type, uint32_t link_idx, uint32_t word2);
/* Non-primary valid links that did not answer no-peer. */
uint32_t wal_pri_umac_mig_num_partners(const wal_peer *peer);
/* Sends WMI event 0x48009 with status for the peer's station. */
void wal_pri_umac_mig_wmi_event(wal_peer *peer, uint32_t status);
/* A peer delete asked for while the peer migrates waits (true) until the
 * end or the abort resumes it. */
bool wal_pri_umac_mig_defer_delete(wal_peer *peer);
/* The multi-link recovery marked links of the peer's station lost: a run
 * in progress with one of its partners among them ends as an abort (the
 * abort of message 191 on "WLAN RT0"), and nothing more of the run goes
 * to a lost link. */
void wal_pri_umac_mig_links_lost(wal_peer *peer);

/* The call messages 183, 184, 190 and 191 (p1: the peer, p2: its
 * sw_peer_id). */
void wal_pri_umac_mig_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
void wal_pri_umac_mig_abort_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
