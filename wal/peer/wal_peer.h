/*
 * WAL peers: the peer handle (wal_peer), its queue-cache entry
 * (qcache_peer), the sw_peer_id slot table, the valid-id bitmaps of the
 * soc, pdevs and vdevs, the lookups by sw_peer_id, and the peer pools the
 * soc attach creates from the host's resource configuration.
 *
 * Invariant while a peer exists: slot(sw_peer_id).entry is its
 * qcache_peer, entry->peer is the handle, and entry->sw_peer_id,
 * slot->sw_peer_id and handle->sw_peer_id are all the same id.
 *
 * The lookups take no lock: slots and entries change only at creation and
 * at the final free, after every thread that could hold the id is done.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "types/wlan_res_cfg.h"
#include "wal/wal_connection_pause_rec.h"

struct wal_soc;
struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct wal_ml_peer;
struct pool_mgr_set;
struct pool_mgr_pool;

/* ---- ids ------------------------------------------------------------------------ */

typedef uint16_t sw_peer_id_t;
#define WAL_SW_PEER_ID_NONE 0xFFFFu   /* no peer, everywhere */
#define WAL_ML_PEER_ID_NONE 0xFFFu    /* no multi-link peer */

/* wal_peer_bitmap_next kinds. */
#define WAL_PEER_BITMAP_SW 0u
#define WAL_PEER_BITMAP_ML 1u

/* ---- records ---------------------------------------------------------------------- */

/* One entry of the sw_peer_id slot table; the id is the slot's index.
 * The slots are the elements of a pool, which keeps its free list in the
 * first word of each free element and zeroes an element when it is freed:
 * so the id comes first, and the entry of a free slot reads null. */
struct qcache_peer;
struct qcache_peer_slot {
    uint16_t sw_peer_id;      /* the slot's own index, written when taken */
    uint16_t pad;
    qcache_peer *entry;       /* null while the slot is free */
};
static_assert(sizeof(void *) != 4 || sizeof(qcache_peer_slot) == 8, "slot is 8 bytes");
static_assert(offsetof(qcache_peer_slot, entry) == 4, "the entry is past the pool's free-list word");

/* qpeer_flags bits. */
#define QPEER_F_DELETE_IN_PROGRESS (1u << 0)
#define QPEER_F_DELETE_CONFIRMED (1u << 9)
#define QPEER_F_DEL_STEP0 (1u << 10)
#define QPEER_F_DEL_STEP1 (1u << 11)
#define QPEER_F_DEL_STEP2 (1u << 15)
#define QPEER_F_DEL_STEP3 (1u << 18)
#define QPEER_F_DEL_STEP4 (1u << 30)
#define QPEER_F_ML_LINK (1u << 29)
#define QPEER_F_GOING_AWAY 0x203u         /* bits 0, 1 and 9: no trigger is taken */
/* The peer is being moved to another MAC: the scheduler consumes its
 * triggers without a round and local frames are refused.  Bit 26, which
 * the host's peer parameter 0x28 sets, is not a migration. */
#define QPEER_F_MIGRATING (1u << 4)
/* The access point's power save pauses the sleeping peer's service. */
#define QPEER_F_PS_PAUSED (1u << 2)
#define QPEER_F_SCHED_SUSPENDED (1u << 5) /* scheduling suspended for a migration */
/* The host authorised the peer (its peer parameter 3): the TID enqueue
 * admits its frames. */
#define QPEER_F_AUTHORIZED (1u << 13)
#define QPEER_F_ENQ_NOTIFIED (1u << 17) /* a frame asked for its peer to be marked */
/* Admission bits of the TID enqueue beside QPEER_F_AUTHORIZED: delete
 * steps done, so that the frames of a leaving peer reach its flush. */
#define QPEER_F_ENQ_ADMIT (QPEER_F_AUTHORIZED | (1u << 10) | (1u << 11) | (1u << 15) | (1u << 30))
#define QPEER_SCHED_TIDS_SHIFT 12
#define QPEER_SCHED_TIDS_MASK (0xFFu << QPEER_SCHED_TIDS_SHIFT)
/* A peer with either bit gets no events and no statistics. */
#define QPEER_F_DELETING (QPEER_F_DELETE_IN_PROGRESS | QPEER_F_DELETE_CONFIRMED)

/* location bits. */
#define QPEER_LOC_PDEV_MASK 0x3u
#define QPEER_LOC_VDEV_SHIFT 2
#define QPEER_LOC_VDEV_MASK (0x3Fu << QPEER_LOC_VDEV_SHIFT)

/* type_flags bits. */
#define QPEER_T_TDLS_ON_STA (1u << 8)
#define QPEER_T_TYPE1 (1u << 13)
#define QPEER_T_SELF (1u << 15)        /* peer type 0x81: the vdev's own address */
#define QPEER_T_TYPE80 (1u << 22)
#define QPEER_T_ML_LINK_IDX_SHIFT 28   /* bits 28-29 */
/* The HE and EHT flags keep bits of their own: bits 23 and 24 are peer
 * parameters 0x48 and 0x64, which the association sets from the peer's
 * PHY capabilities after its HE and EHT flags. */
#define QPEER_T_HE (1u << 21)          /* an HE peer */
#define QPEER_T_EHT (1u << 1)          /* an EHT peer */
#define QPEER_T_ML_MODE_SHIFT 25       /* bits 25-26: multi-link mode */

/* The queue-cache entry of a peer: what the transmit, receive and
 * scheduler paths find by sw_peer_id.  An element of the soc's 148-byte
 * queue-cache pool set; zeroed when taken. */
struct qcache_peer {
    wal_peer *peer;                      /* the owning handle */
    wal_ml_peer *ml_peer;                /* when QPEER_F_ML_LINK */
    qcache_peer_slot *slot;              /* back-pointer */
    volatile uint32_t qpeer_flags;       /* QPEER_F_*; atomic read-modify-write only */
    uint32_t all_ones;                   /* 0xFFFFFFFF when taken */
    uint32_t delete_requested_tidmask;   /* TIDs whose deletion was requested */
    uint32_t tid_created_tidmask;        /* TIDs created */
    void *stats;                         /* statistics block */
    uint8_t *data;                       /* the 4096-byte peer data block */
    void *list_head;
    void *list_tail;
    uint32_t location;                   /* QPEER_LOC_* */
    uint32_t type_flags;                 /* QPEER_T_*; changed through qpeer_type_update once published */
    uint32_t feature_word;               /* peer parameter bits */
    uint32_t event_mask;                 /* OR of registered event masks */
    void *dcache_peer;                   /* the transmit peer entry */
    uint32_t rate_opt;
    uint32_t opt;
    sw_peer_id_t sw_peer_id;
    uint16_t pad0;
    void *tid_info;                      /* the TID-info block, once the TIDs are set up */
    float rate_factor;                   /* own-address peers: 100.0 from creation */
    float rate_factor2;                  /* own-address peers: 1.0 from creation */
    uint16_t ast_index;                  /* the handle's address entry, stored last at creation */
    uint16_t pad1;
    uint32_t tx_attr[8];  /* the transmit path's soc peer attributes 0-7 */
    uint32_t tid_pause_bitmap; /* bit n: the scheduler takes no trigger of TID n */
    uint32_t sched_tid_word;   /* bits 12-19: TIDs registered with the scheduler */
    /* The transmit side of the delete: QPEER_TX_DEL_* (atomic). */
    uint32_t tx_del_state;
    /* TWT: bit 0 paused, bit 2 TWT enabled, bit 3 inside an SP, bits 8-11 the announced and uplink-frame
     * bits of the current and the next SP (the scheduler's TWT policy and
     * the receive path set them). */
    uint32_t twt_word;
    /* The TSF of the last uplink frame (low and high words; the receive
     * path writes it). */
    uint32_t twt_last_ul_tsf[2];
};
#define QPEER_TWT_PAUSED (1u << 0) /* wal_peer_twt_pause_set */
/* The peer is inside a TWT service period (wal_peer_twt_sp_set).  It is
 * kept here, not in qpeer_flags, whose bit 3 admits the peer's data. */
#define QPEER_TWT_IN_SP (1u << 3)
#define QPEER_TWT_ENABLED (1u << 2)
#define QPEER_TWT_ANNOUNCED (1u << 8)
#define QPEER_TWT_UL_RECEIVED (1u << 9)
#define QPEER_TWT_ANNOUNCED_SP1 (1u << 10)
#define QPEER_TWT_UL_RECEIVED_SP1 (1u << 11)

/* Clears the bits of clear and sets those of set in the entry's type word
 * as one atomic step: the WMI thread, the peer-parameter thread and the key
 * path change different bits of the same word. */
inline void qpeer_type_update(qcache_peer *q, uint32_t clear, uint32_t set)
{
    uint32_t old = __atomic_load_n(&q->type_flags, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(
        &q->type_flags, &old, (old & ~clear) | set, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
    }
}
#define QCACHE_PEER_ELEM_BYTES 148u
#define QPEER_TX_DEL_TCL_DONE (1u << 12) /* the TCL dummy frame came back */
#define QPEER_TX_DEL_TQM_DONE (1u << 13) /* the TQM dummy frame came back */
#define QPEER_TX_DEL_MARKED (1u << 17)   /* marked by its vdev's delete-all-peers */
static_assert(sizeof(void *) != 4 || sizeof(qcache_peer) == QCACHE_PEER_ELEM_BYTES,
              "qcache_peer fills its 148-byte pool element");

/* The TID's frame queue: the MSDU descriptors queued on the TID in
 * transmit order (sendn frames first), and the frames that arrived while
 * the TID held its queue, newest first. */
struct wal_tid_frame;
struct wal_tid_frq {
    wal_tid_frame *head;
    wal_tid_frame *tail;
    wal_tid_frame *last_desc; /* the descriptor the padding belongs to */
    int16_t num_mpdus;
    uint8_t per_frame; /* 1, or 1 + the links of a multi-link frame */
    uint8_t pad_last;  /* bytes the last frame is padded by to 4 */
    wal_tid_frame *held_head;
    wal_tid_frame *held_tail;
    uint16_t held_cnt;
    uint16_t last_seq; /* the queue's last MPDU sequence number (12 bits) */
    uint32_t bytes;    /* bytes of the queued frames */
};

/* A TID's transmit block-ack window: the start sequence number and the
 * 64-bit bitmap of the MPDUs sent from it. */
struct wal_tid_ba_win {
    uint16_t start_sn;
    uint16_t pad;
    uint64_t bitmap;
};

/* A TID object as the peer lookup sees it; the TID code grows it.  TID
 * objects are linked through next; the TID number is bits 5-9 of the
 * second halfword. */
struct wal_tid_tx;
struct wal_tid {
    uint16_t tid_flags;                  /* software halfword: WAL_TID_SWF_* */
    uint16_t tid_info;                   /* bits 0-4: thread, bits 5-9: TID number */
    wal_tid *next;
    /* ---- grown by the TID allocation (wal_peer_tid.cpp) ---- */
    /* TID flags word, WAL_TID_F_*; changed by atomic OR/AND only.
     * Bits 8 and 9 mirror peer events 0x4 and 0x8. */
    volatile uint32_t flags;
    uint32_t flags2;                     /* second flags word: bits 22, 23 no pending count */
    uint32_t type_word;                  /* kind bits 1-5, access category bits 22-25 */
    uint8_t byte_flags;                  /* bit 7: enabled (WAL_TID_BF_ENABLED) */
    uint8_t flag_byte5;
    uint8_t flag_byte6;                  /* bit 0: frames queued in the TQM */
    uint8_t flag_byte7;                  /* bit 0: the transmit state owns a TQM queue descriptor */
    qcache_peer *owner;                  /* the entry that owns the TID */
    wal_tid_tx *tx;                      /* transmit state (pool slot 7) */
    void *rx;                            /* receive reorder record (pool slot 31), or none */
    kora_mutex_t mutex;                  /* the TID's own: guards its frame list */
    uint16_t hdr_len;                    /* MPDU header length (wal_tid_hdr_len) */
    uint16_t ul_timeout_ms;              /* uplink TIDs 25-28 */
    float rate_factor;
    uint32_t create_time_ms;
    uint32_t sw_count;                   /* frames the firmware queues itself */
    /* ---- counts (wal_tid.cpp) ---- */
    uint32_t hw_count;                   /* frames in the hardware queues */
    uint32_t pending_count;              /* frames marked pending by completions */
    uint32_t host_count;                 /* frames the host still holds for the TID */
    /* ---- the frame queue (wal_tx_enque.cpp); the TID's mutex guards it ---- */
    wal_tid_frq frq;
    uint16_t num_mpdus_pending; /* TID_NUM_MPDUS_PENDING */
    uint16_t sendn_frms_allowed;
    uint8_t hold_cnt;     /* non-zero: new frames go to the held list */
    uint8_t pause_cnt;    /* non-zero: enqueues wake no scheduler */
    uint8_t sched_byte;   /* bit 5: enqueues wake no scheduler */
    uint8_t stats_frozen; /* non-zero: the statistics below stand still */
    uint16_t seq_base;    /* the TID's 16-bit sequence base */
    uint8_t sched_cmds;   /* schedule commands in flight for the TID (the scheduler's) */
    uint8_t flushing_cnt; /* MSDU queues of the TID being flushed (the scheduler's) */
    uint32_t stat_msdus;
    uint32_t stat_bytes;
    uint32_t stat_drops;       /* frames discarded at the enqueue */
    uint32_t last_activity_us; /* pdev TSF of the last enqueue */
    /* ---- the scheduler's view (sched_algo.cpp, sched_algo_trigger.cpp);
     * changed by atomic read-modify-write only ---- */
    volatile uint32_t sched_state;  /* WAL_TID_SS_* */
    volatile uint32_t sched_state2; /* WAL_TID_SS2_* */
    volatile uint32_t trig_word;    /* WAL_TID_TRIG_QUEUED */
    volatile uint32_t sched_word;   /* bits 1-5 txq_id, WAL_TID_SW_* */
    volatile uint32_t tqm_qword;    /* bit 15 + n: MSDU queue n announced */
    uint32_t msduq_bmap;            /* bits 0-4 active MSDU queues, 5-9 being flushed */
    volatile uint16_t q_state;      /* WAL_TID_Q_SCHEDULED, WAL_TID_Q_CLAIM_MASK */
    uint8_t sched_flags;            /* WAL_TID_SF_* */
    uint8_t sweep_defer;            /* non-zero: the idle sweep only marks the TID */
    wal_tid *sched_next;            /* next TID of its transmit queue's list */
    wal_tid *peer_sched_next;       /* next TID of its peer's list of TIDs with work */
};
#define WAL_TID_NO(t) ((uint32_t)(((t)->tid_info >> 5) & 0x1Fu))
#define WAL_TID_THREAD(t) ((uint32_t)((t)->tid_info & 0x1Fu))
#define WAL_TID_KIND(t) ((uint32_t)(((t)->type_word >> 1) & 0x1Fu))
#define WAL_TID_AC(t) ((uint32_t)(((t)->type_word >> 22) & 0xFu))
#define TID_NUM_MPDUS_PENDING(t) ((t)->num_mpdus_pending)
/* sched_state. */
#define WAL_TID_SS_REGISTERED (1u << 0)
#define WAL_TID_SS_PAUSED (1u << 1)
#define WAL_TID_SS_DRAINED (1u << 7)    /* a sequence found nothing left queued */
#define WAL_TID_SS_SN_SYNCED (1u << 16) /* the TQM's sequence number was restored */
#define WAL_TID_SS_PAUSE_KIND (1u << 20)
#define WAL_TID_SS_SN_SYNC_PENDING (1u << 21) /* a sequence-number restore runs */
#define WAL_TID_SS_DELETE (1u << 23)
/* TID-to-link mapping: the scheduler must not schedule the TID on this
 * link (set and cleared atomically by the selection's handshake). */
#define WAL_TID_SS_TLT_BLOCK (1u << 31)
/* The block's confirmation waits for the TID's commands to drain. */
#define WAL_TID_SS_TLT_CONF_OWED (1u << 30)
/* sched_state2. */
#define WAL_TID_SS2_PAUSE_INIT (1u << 0)
#define WAL_TID_SS2_GRADE_MASK (3u << 1)
#define WAL_TID_SS2_SWEPT_DEFERRED (1u << 5)
#define WAL_TID_SS2_TQM_FLUSH (1u << 8)
#define WAL_TID_SS2_RECHECK (1u << 11) /* skipped until no command is pending */
/* Linked to its transmit queue (the queue init sets it): several commands
 * may be pending for the TID. */
#define WAL_TID_SS2_LINKED (1u << 16)
#define WAL_TID_SS2_TRIGGER_OWED (1u << 18)
/* The release of a flushed TID, which waits for its last schedule command
 * to complete: the flush that frees it has ended; its memory release is
 * on its completion ring. */
#define WAL_TID_SS2_RELEASE_WANTED (1u << 24)
#define WAL_TID_SS2_RELEASE_QUEUED (1u << 25)
/* A ranging peer's management TID offered to a TWT queue's uplink sort. */
#define WAL_TID_SS2_RANGING (1u << 27)
#define WAL_TID_SS2_FORCED (1u << 31)      /* eligible whatever its state */
#define WAL_TID_SS2_PEER_LISTED (1u << 30) /* on its peer's list of TIDs with work */
/* trig_word. */
#define WAL_TID_TRIG_QUEUED (1u << 21)
/* sched_word. */
#define WAL_TID_SW_TXQ_SHIFT 1 /* bits 1-5 */
#define WAL_TID_SW_TXQ_MASK (0x1Fu << WAL_TID_SW_TXQ_SHIFT)
#define WAL_TID_SW_REREGISTER (1u << 19)
#define WAL_TID_SW_WAS_PAUSED (1u << 20)
/* The TID's traffic is charged to an admitted WMM stream. */
#define WAL_TID_SW_WMMAC_ACM (1u << 21)
#define WAL_TID_TXQ(t) ((uint32_t)(((t)->sched_word & WAL_TID_SW_TXQ_MASK) >> WAL_TID_SW_TXQ_SHIFT))
/* q_state (atomic read-modify-write only). */
#define WAL_TID_Q_SCHEDULED 0x8000u
/* Bits 0-14: the TID's queued frames that schedule commands posted for it
 * and not yet filled will take (sched_algo_dispatch.cpp), at most 0x7FFF:
 * the scheduler does not count them as still queued. */
#define WAL_TID_Q_CLAIM_MASK 0x7FFFu
/* sched_flags. */
#define WAL_TID_SF_TQM_MSDUQ (1u << 0) /* the TQM manages the TID's MSDU queues */
#define WAL_TID_SF_HELD (1u << 5)      /* triggers are owed, not sent */
#define WAL_TID_SF_NO_SWEEP (3u << 6)
#define WAL_TID_ELEM_BYTES 176u
static_assert(sizeof(void *) != 4 || sizeof(wal_tid) <= WAL_TID_ELEM_BYTES, "wal_tid fits its pool element");

/* Change stamps of the words the scheduler keeps a TID's verdict on:
 * its state words (sched_state, sched_state2, sched_word), its commands
 * in flight, its type word, its owner and queue records, and its queue's
 * flush reasons and completion word; and, apart, of the words it keeps
 * the TID's queued-data count on: its frame queue's MPDU count and its
 * scheduler flags byte.  Every write that changes one of them raises the
 * TID's stamp of its kind afterwards, so a stamp read before a check and
 * read the same later proves that none of those words changed in
 * between.  The TID records fill their pool elements, so the stamps live
 * in tables of slots by the record's address; a slot only ever counts up
 * (a record taken again at the same address goes on from its count), and
 * TIDs sharing a slot raise each other's stamp, which only makes a kept
 * verdict or count read again. */
#define WAL_TID_CHG_SLOTS 4096u
extern volatile uint32_t g_wal_tid_chg[WAL_TID_CHG_SLOTS];
extern volatile uint32_t g_wal_tid_count_chg[WAL_TID_CHG_SLOTS];
inline uint32_t wal_tid_chg_slot(const void *t) { return (uint32_t)(((uintptr_t)t >> 4) % WAL_TID_CHG_SLOTS); }
/* The TID's stamps now: of its verdict's words, and of its count's. */
inline uint32_t wal_tid_chg(const wal_tid *t)
{
    return __atomic_load_n(&g_wal_tid_chg[wal_tid_chg_slot(t)], __ATOMIC_SEQ_CST);
}
inline uint32_t wal_tid_count_chg(const wal_tid *t)
{
    return __atomic_load_n(&g_wal_tid_count_chg[wal_tid_chg_slot(t)], __ATOMIC_SEQ_CST);
}
/* Raises t's stamp after a change of one of its verdict's words (none
 * for no TID). */
inline void wal_tid_changed(const wal_tid *t)
{
    if (t != nullptr)
        (void)__atomic_add_fetch(&g_wal_tid_chg[wal_tid_chg_slot(t)], 1u, __ATOMIC_SEQ_CST);
}
/* Raises t's count stamp after a change of its frame queue's MPDU count
 * or its scheduler flags byte. */
inline void wal_tid_count_changed(const wal_tid *t)
{
    if (t != nullptr)
        (void)__atomic_add_fetch(&g_wal_tid_count_chg[wal_tid_chg_slot(t)], 1u, __ATOMIC_SEQ_CST);
}
/* Atomic OR and AND of one of t's kept words (w), stamping t when the
 * word changed: the word before. */
inline uint32_t wal_tid_word_or(const wal_tid *t, volatile uint32_t *w, uint32_t bits)
{
    const uint32_t old = __atomic_fetch_or(w, bits, __ATOMIC_SEQ_CST);
    if ((old | bits) != old)
        wal_tid_changed(t);
    return old;
}
inline uint32_t wal_tid_word_and(const wal_tid *t, volatile uint32_t *w, uint32_t mask)
{
    const uint32_t old = __atomic_fetch_and(w, mask, __ATOMIC_SEQ_CST);
    if ((old & mask) != old)
        wal_tid_changed(t);
    return old;
}
/* A plain store of one of t's kept words, stamping t when it changed. */
inline void wal_tid_word_set(const wal_tid *t, uint32_t *w, uint32_t v)
{
    if (*w == v)
        return;
    *w = v;
    wal_tid_changed(t);
}

/* TID numbers: 0-15 QoS data, the others the firmware's own queues. */
#define WAL_MAX_TIDS 32u
#define WAL_NON_QOS_TID 16u
#define WAL_MGMT_TID 17u
#define WAL_TID_UL_FIRST 25u                  /* uplink TIDs 25-28 */
#define WAL_TID_UL_LAST 28u
#define WAL_TID_KIND_MANUAL_UL 8u /* the kind of an uplink TID a manual trigger serves */
/* The TIDs a peer without QoS may have (tidno below 32: callers check). */
#define WAL_NON_QOS_TID_MASK 0xFF7F0000u
#define WAL_IS_TID_QOS_DATA(tidno) (((WAL_NON_QOS_TID_MASK >> (tidno)) & 1u) == 0)

/* TID flags (flags word). */
#define WAL_TID_IN_SCHEDQ (1u << 0)
/* A TID of a peer registered for TWT.  Bit 1 of the word is the transmit
 * path's send-N mode (and its completion's excess-retry mark): the TWT
 * mark keeps a bit of its own, so a TWT peer's frames still wake the
 * scheduler. */
#define WAL_TID_F_TWT (1u << 28)
#define WAL_TID_F_BIT2 (1u << 2)
#define WAL_TID_F_QOS_NULL_EXTRA (1u << 4)    /* 0x10: four more header bytes below TID 16 */
#define WAL_TID_F_NO_HDR (1u << 5)            /* 0x20: header length 0 */
#define WAL_TID_F_OWN_ADDR (1u << 6)          /* 0x40 */
#define WAL_TID_F_EVT_SHIFT 6                 /* peer event 0x4 -> bit 8, 0x8 -> bit 9 */
#define WAL_TID_F_EVT4 (1u << 8)
#define WAL_TID_F_EVT8 (1u << 9)
#define WAL_TID_F_REPORT_QEMPTY (1u << 11)
#define WAL_TID_F_QUEUE_INIT (1u << 14) /* the transmit path set the TID's queue up */
#define WAL_TID_F_UPLINK (1u << 15)
#define WAL_TID_F_TQM_FLUSH (1u << 16)
#define WAL_TID_F_SEQ_RESTORE (1u << 21) /* the sequence number is restored once the TID drains */
#define WAL_TID_F_TLT (1u << 24)
#define WAL_TID_F_EOSP (1u << 27) /* the end of the TWT SP may be signalled */
/* Held by the primary UMAC migration of its multi-link peer: the
 * scheduler takes nothing of it until the migration ends. */
#define WAL_TID_F_PRI_MIG_PAUSE (1u << 30)
#define WAL_TID_F_ML_LINK_WAIT (1u << 31)

/* Software halfword (tid_flags). */
#define WAL_TID_SWF_SW_QUEUE 0x1u             /* the firmware queues this TID's frames itself */
#define WAL_TID_SWF_DE_HELD 0x8000u           /* the transmit data engine holds the TID */
/* byte_flags. */
#define WAL_TID_BF_ENABLED 0x80u

/* The TID's queue state (tidq, pool slot 6, 76 bytes). */
struct wal_tidq {
    void *pn;                            /* 16-byte packet-number record (pool slot 10) */
    void *tqm_desc;                      /* TQM queue descriptor (pool slot 11), or none */
    uint32_t queue_word;                 /* the transmit path's queue word */
    /* ---- the TID's flush (wal_tx_flush.cpp); atomic read-modify-write ---- */
    volatile uint32_t flush_reasons;   /* one bit per flush reason under way */
    uint32_t flush_time_ms;            /* the last flush request */
    volatile uint32_t flush_flags;     /* WAL_TID_FL_* */
    volatile uint32_t flush_state;     /* WAL_TID_FS_* */
    uint8_t flush_opt;                 /* WAL_TID_FO_* */
    uint8_t flush_wait;                /* bits 6-7: the TQM wait is skipped */
    uint16_t reclaim_pending;          /* reclaim commands of the TID without status */
    volatile uint32_t reclaim_reasons; /* reasons whose flush ends with the reclaim */
    uint32_t reclaim_mask;             /* reclaim commands sent (wal_tqm.cpp): bits 0-4 MSDU queues, 5 the MPDU queue */
    void *thread_rec;                    /* twelfth word: record of the peer thread (slot 26) */
    void *sched_rec;                     /* scheduler record of TIDs 18 and 21 (slot 26) */
    /* ---- the TID queue record (wal_tx_control.cpp) ---- */
    uint64_t *qbuf; /* queue buffer (transmit context pool), or none */
    uint32_t *swq;  /* software queue record of a TID without descriptor */
    uint16_t queue_limit;
    uint16_t win2; /* second window value */
    uint16_t win_size;
    uint8_t rec_byte;
    uint8_t q_flags;    /* WAL_TIDQ_F_* */
    uint16_t flag_half; /* bits 11-15 set by the queue init */
    uint16_t queue_id;  /* 9 bits */
    void *partner_qdesc; /* queue descriptor a partner link named (wal_ml_peer_fast.cpp) */
    uint32_t sched_compl_word; /* the scheduler's completion state of the TID (SCHED_TCW_*, sched_algo_compl.h) */
};
/* q_flags: the TID's preset, own-buffer and limit flags. */
#define WAL_TIDQ_F_PRESET (1u << 0)
#define WAL_TIDQ_F_OWN_BUF (1u << 1)
#define WAL_TIDQ_F_LIMIT (1u << 2)
static_assert(sizeof(void *) != 4 || sizeof(wal_tidq) <= 76, "tidq fits its pool element");

/* The TID's transmit state (pool slot 7, 92 bytes). */
struct wal_tid_tx {
    uint32_t tx_flags;                   /* bit 16: TID-to-link notified; bit 31: waits for link activation */
    wal_tidq *tidq;                      /* second word */
    void *ul_desc;                       /* third word: uplink descriptor of TIDs 25-28 */
    uint16_t win[2];                     /* 0x100 each at allocation */
    uint32_t *msdu_desc;                 /* MSDU queue descriptor (pool slot 16), or none */
    wal_tid_pause pause;                 /* the connection pause's state of the TID */
    /* Software MSDU queues (wal_peer_fast.cpp): per queue type the queue
     * and its hardware queue, the presence mask (atomic) and the count;
     * the TID's default flow.  A hardware queue is kept as its MSDU-queue
     * information index plus one, 0 for none. */
    struct sw_msduq *msduq[5];
    uint16_t msduq_hwq[5];
    volatile uint8_t msduq_mask;
    uint8_t msduq_count;
    uint16_t default_flow_hwq;
    /* The transmit completion's flags (wal_tx_compl_status.cpp), WAL_TIDQ_CF_*; atomic. */
    volatile uint16_t tidq_flags;
};
#define WAL_TIDQ_CF_MLO_UR (1u << 6)   /* completions are checked against the recovery session */
#define WAL_TIDQ_CF_DRAINED (1u << 14) /* no MPDU pending; the enqueue clears it */
/* The completion flags of a TID's transmit state, or null without one. */
volatile uint16_t *wal_tid_tidq_flags(wal_tid *tid);
static_assert(sizeof(void *) != 4 || sizeof(wal_tid_tx) <= 92, "transmit state fits its pool element");
#define WAL_TID_TX_F_TLT_NOTIFIED (1u << 16)
#define WAL_TID_TX_F_LINK_WAIT (1u << 31)

/* TQM queue descriptor (pool slot 11, 80 bytes): the hardware TID queue
 * descriptor (17 words; the transmit path writes its fields, and word 0
 * bits 26-28 hold the valid links of a multi-link peer), then the
 * firmware's own two words. */
#define WAL_TQM_QUEUE_DESC_WORDS 17u
#define WAL_TQM_QUEUE_DESC_ELEM_BYTES 80u
struct wal_tqm_queue_desc {
    uint32_t w[WAL_TQM_QUEUE_DESC_WORDS];
    uint32_t ready;                      /* 1 once the MSDU queue descriptor is recorded */
    uint32_t *msdu_desc;
    struct wal_tid_ba_win *ba_win; /* the queue's block-ack window, none without a session */
};
static_assert(sizeof(void *) != 4 || sizeof(wal_tqm_queue_desc) <= WAL_TQM_QUEUE_DESC_ELEM_BYTES,
              "TQM descriptor fits its pool element");

/* OMI capability bits of a peer (omi_caps). */
#define WAL_PEER_OMI_CAP (1u << 0)
#define WAL_PEER_OMI_CAP_HE (1u << 19)

/* peer_flgs bits. */
#define WAL_PEER_FLGS_PTK_M4_SENT (1u << 2)
#define WAL_PEER_FLGS_TQM_FLUSH_BYPASS (1u << 28)
#define WAL_PEER_FLGS_DEL_PARAM30 (1u << 29) /* four-address headers on (parameter 0x30) */

/* flags bits. */
#define WAL_PEER_F_DELETE_IN_PROGRESS 0x1u
/* The peer's TIDs keep the TQM's sequence numbers through a restore. */
#define WAL_PEER_F_SN_KEEP 0x2u
/* Aggregation flags (bits 4-7): any set, the peer takes A-MPDUs and
 * block-ack sessions. */
#define WAL_PEER_F_AGGR_MASK 0xF0u
#define WAL_PEER_F_AGGR 0x10u

#define WAL_PEER_DEL_TIMES 7u

/* The peer handle every layer holds: an element of the pdev's 800-byte
 * peer-handle pool. */
/* The peer's beamforming capabilities as the association gives them, its
 * roles, and its sounding records (the scheduler's, sched_txbf.cpp):
 * - vht_caps[0] bit 25 SU beamformee, bit 26 SU beamformer; vht_caps[1]
 *   bit 1 MU beamformee, bit 0 MU beamformer;
 * - he_word bit 1 SU beamformee, 0 SU beamformer, 31 MU beamformee, 30 MU
 *   beamformer; eht_word bit 1, 0, 29, 28 the same;
 * - state: bit 16 Txbfer, bit 17 Txbfee, bits 12-13 sounding
 *   capabilities, bit 14 SU sounding pending, bit 15 MU sounding pending;
 * - bf_word: the grouping of the last stored report, bits 21-22 SU and
 *   19-20 MU;
 * - stream_caps: the peer's stream field, bits 3-5 up to 80 MHz and 9-11
 *   above. */
#define WAL_PEER_TXBF_VHT0_SU_BFEE (1u << 25)
#define WAL_PEER_TXBF_VHT0_SU_BFER (1u << 26)
#define WAL_PEER_TXBF_VHT1_MU_BFEE (1u << 1)
#define WAL_PEER_TXBF_VHT1_MU_BFER (1u << 0)
#define WAL_PEER_TXBF_HE_SU_BFEE (1u << 1)
#define WAL_PEER_TXBF_HE_SU_BFER (1u << 0)
#define WAL_PEER_TXBF_HE_MU_BFEE (1u << 31)
#define WAL_PEER_TXBF_HE_MU_BFER (1u << 30)
#define WAL_PEER_TXBF_EHT_SU_BFEE (1u << 1)
#define WAL_PEER_TXBF_EHT_SU_BFER (1u << 0)
#define WAL_PEER_TXBF_EHT_MU_BFEE (1u << 29)
#define WAL_PEER_TXBF_EHT_MU_BFER (1u << 28)
#define WAL_PEER_TXBF_ST_SND_CAPS (3u << 12)
#define WAL_PEER_TXBF_ST_SU_PENDING (1u << 14)
#define WAL_PEER_TXBF_ST_MU_PENDING (1u << 15)
#define WAL_PEER_TXBF_ST_BFER (1u << 16)
#define WAL_PEER_TXBF_ST_BFEE (1u << 17)
#define WAL_PEER_TXBF_SLOTS 3u
struct sched_txbf_rec;
struct wal_peer_txbf {
    uint32_t vht_caps[2];
    uint32_t he_word;
    uint32_t eht_word;
    uint32_t state;
    uint32_t rc_word;
    uint32_t bf_word;
    uint32_t stream_caps;
    uint8_t ctx_ready; /* the sounding context exists (set at peer creation) */
    uint8_t sounding_byte;
    uint8_t cap_byte; /* bit 3: VHT response rates allowed for the CBF */
    uint8_t pad_txbf[3];
    uint16_t su_cv_lifetime_ms;
    uint16_t mu_cv_lifetime_ms;
    uint16_t expired_cnt;
    sched_txbf_rec *slot[WAL_PEER_TXBF_SLOTS];
    sched_txbf_rec *cv_holder; /* the record still filling */
    uint32_t reports[2];       /* reports stored, by feedback type */
    uint32_t sounded_ms;       /* when the scheduler last sounded the peer */
};

#define WAL_MAX_TIDS_PEER 32u
struct wal_peer {
    void *ext;                           /* extension record */
    wal_vdev *vdev;
    wal_peer *next;                      /* next peer of the vdev's list */
    wal_peer *delete_next;               /* pdev's deferred-deletion queue */
    uint32_t deleted_tidmask;
    uint32_t delete_pending;             /* counted by the vdev's delete bookkeeping */
    wal_tid *tid_head;
    wal_tid *tid_tail;
    kora_rmutex_t lock;                  /* guards the TID list */
    volatile uint32_t peer_flgs;         /* WAL_PEER_FLGS_*; atomic OR/AND only */
    void *sw_peer_key;                   /* hardware peer record */
    uint16_t ast_index;                  /* 0xFFFF: none */
    sw_peer_id_t sw_peer_id;
    uint8_t flags;                       /* WAL_PEER_F_* */
    uint8_t twt_flags;                   /* WAL_PEER_TWT_*, on "WLAN_SCHED0" */
    /* ---- moves between pdevs (wal_peer_migrate.cpp): +1 per move
     * (wrapping), and the station slot on its pdev ---- */
    uint8_t mig_count;
    uint8_t pdev_sta_slot;               /* WAL_PEER_STA_SLOT_NONE: none */
    void *owner;                         /* the creator's own peer object */
    wal_pdev *pdev;
    uint32_t delete_time_ms[WAL_PEER_DEL_TIMES];
    uint32_t life_flags;
    int8_t not_counted;
    /* Set while a watched event (g_wal_peer_watched_event) for the peer
     * is posted and not yet handled; the list mutex of its vdev guards it. */
    uint8_t presend_ps_pending;
    /* Trigger Frame MAC Padding Duration code (0-3) of the station's HE
     * MAC capabilities: the padding its Triggers carry. */
    uint8_t trig_mac_pad;
    uint8_t pad1[1];
    kora_rmutex_t locks[4]; /* locks[WAL_PEER_NOTIFY_LOCK] guards notify_byte and the notify registers */
    uint32_t hw_slot;       /* hardware peer slot 1-12, 0: none */
    /* The connection pause's state of the peer (wal_connection_pause.cpp). */
    wal_peer_pause pause;
    /* The hardware MSDU queues of the four per-class flows (wal_peer_fast.cpp),
     * as MSDU-queue information index plus one; 0 for none. */
    uint16_t msduq_flow[4];
    /* ---- TIDs and transmit flows (wal_peer_tid.cpp) ---- */
    wal_tid *tid_slot[8];                /* TIDs 0-7 once created */
    wal_tid *tid31_slot;                 /* TID 31 once created */
    struct wal_tcl_flow *classify_flow[4];   /* the four classify-flow slots */
    uint8_t tid_queue_byte[8];           /* per-TID queue byte of TIDs 0-7 */
    uint8_t hol_flow_slot[12];           /* head-of-line special-rate flow slot */
    struct wal_tcl_flow *hol_flow;       /* the peer's head-of-line flow */
    /* ---- TID release (wal_tid.cpp) ---- */
    uint32_t tid_freed_time_ms;          /* when the last TID was freed */
    /* ---- creation (wal_peer_create.cpp) ---- */
    uint64_t all_ones64;                 /* all ones from creation */
    int32_t start_word; /* -1 from creation */ /* ---- peer parameters (wal_peer_param.cpp) ---- */
    uint32_t sec_word;                         /* WAL_PEER_SEC_*: blocking reasons 0-6, state bits */
    uint32_t param_0d;
    uint32_t param_61;
    uint32_t param_73; /* 1 for a non-zero value */
    uint32_t param_74;
    uint32_t param_75;
    uint32_t param_76;
    uint64_t param_7a;
    uint16_t param_7d;
    uint8_t param_flag_byte; /* bit 0: vdev QoS byte saved (0x30); bit 3: parameter 0x72 */
    uint8_t saved_vdev_qos;  /* the vdev's QoS byte while four-address headers are on */
    /* ---- transmit data engine (wal_tx_de_classify.cpp) ---- */
    uint8_t de_key_state; /* last EAPOL-Key message code sent (3 bits) */
    uint8_t de_key_xchg;  /* bit 0: the 4-way handshake started (M1 sent) */
    /* ---- local frames (wal_tx_send.cpp, wal_local_frames.cpp) ---- */
    uint16_t local_seq;       /* the peer's local sequence counter */
    int32_t lframe_out;       /* local frame descriptors in flight (atomic) */
    int32_t lframe_out_tid31; /* of them on TID 31 (atomic) */
    /* ---- the TID enqueue (wal_tx_enque.cpp) ---- */
    uint32_t tx_enq_ac[5]; /* frames queued per access category (4: TIDs above 16) */

    /* ---- transmit sequences (wal_tx_seq_build.cpp) ---- */
    uint8_t tx_seq_cap; /* bit 1 every user in one trigger sequence, bit 2 a further sounding step */
    /* The primary UMAC migration's context (wal_ml_peer_umac_mig.cpp):
     * its table slot + 1, taken when the peer's first run starts; 0 none. */
    uint8_t pri_mig_slot;
    /* The BSS-side notify value of the peer, WAL_PEER_NOTIFY_HALF_NONE none. */
    uint16_t notify_half;

    uint8_t local_tid;       /* its TID 31 frames are not counted against the TID */
    uint8_t null_frame_flag; /* a null frame is due (cleared by the first one sent) */
    /* ---- transmit queues (wal_tx_control.cpp): capabilities and the
     * peer state block ---- */
    uint8_t tx_caps;            /* WAL_PEER_TXC_* */
    const uint64_t *base_value; /* two 64-bit words: a shared queue buffer, or none */
    uint16_t ps_half;           /* cleared by the queue init */
    uint8_t ps_byte;            /* 3 under the aggregation override */
    uint16_t ps_default;        /* 3200 when 0 */
    uint16_t resp_time_us;      /* the peer's response time; 0: 500 */
    uint32_t omi_caps;          /* WAL_PEER_OMI_CAP* */
    /* ---- preferred link of a multi-link link peer: the flag (0 the own
     * link is preferred, 15 not), the second flag, the next preferred
     * hw_link_id (15 none) and the preferred transmit link bitmap (by
     * link index) ---- */
    uint8_t pref_flag;
    uint8_t pref_flag2;
    uint8_t pref_next_hw_link;
    uint8_t ml_tx_link_bitmap;
    /* ---- activity (wal_peer.cpp): MAC global TSF (µs, low 32 bits) of
     * the peer's last frame each way; 0 until one passes ---- */
    uint32_t last_tx_tsf;   /* the last frame it acknowledged */
    uint32_t last_rx_tsf;   /* the last frame received from it */
    uint32_t last_data_tsf; /* the last data frame either way */
    uint32_t last_mgmt_tsf; /* the last management or control frame either way */
    /* ---- the scheduler (sched_algo_ops.cpp, sched_algo_dispatch.cpp) ---- */
    wal_tid *sched_tid_head;  /* TIDs with work, linked through peer_sched_next */
    wal_tid **sched_tid_tail; /* null while the list was never used */
    uint8_t before_allow_cnt; /* data commands dispatched before data was allowed */
    /* ---- TID flushes (wal_tx_flush.cpp) ---- */
    uint8_t tx_opt;                  /* WAL_PEER_TXO_* */
    uint8_t flush_opt;               /* bit 5: TIDs with an unconditional option skip the reason mark */
    volatile uint32_t flush_tidmask; /* TIDs moved to another link: not flushed here (atomic OR) */
    uint8_t partner_state;           /* the byte a partner link sent (type 15) */
    /* ---- the multi-link association's security unblock
     * (wal_ml_peer_control.cpp): bits 0-6 requests sent, bit 7 the
     * context's unblock request A was pending, bit 8 request B ---- */
    uint16_t ml_sec_unblock;
    /* ---- the link of a multi-link peer (wal_ml_peer_control.cpp): the
     * station's and the vdev's MLD addresses as the receive and TID
     * contexts take them, and which of the two is marked multi-link
     * (WAL_PEER_ML_ADDR_*) ---- */
    uint8_t ml_addr_flags;
    uint8_t ml_peer_mld[6];
    uint8_t ml_own_mld[6];
    /* ---- the excessive-retry kickout (wal_tx_compl_svc.cpp), on "WLAN TAC0" ---- */
    uint16_t consec_fail;      /* consecutive failed PPDUs */
    uint16_t fake_sleep_steps; /* failures counted towards the fake-sleep event */
    uint32_t first_fail_us;    /* time of the first of them; 0: none */
    volatile uint32_t last_fake_sleep_ms;
    uint8_t fake_sleep_cnt;                    /* bits 0-3 entries, bits 4-7 invocations */
    uint8_t retry_thresh5;                     /* per-peer TID retry threshold, 31: none */
    uint8_t tid_retry_fail[WAL_MAX_TIDS_PEER]; /* per TID number: its retry failures */
    uint32_t fake_sleep_total;
    /* The host's drop threshold of each TQM TID (0-7) and queue type (0-4),
     * from the queue-depth threshold command (wal_peer_control.cpp). */
    uint32_t host_drop_th[8][5];
    /* PDG transmit notify: bit 0 acceleration enabled, bits 1-3 the
     * notify register index (0-7). */
    uint8_t notify_byte;
    /* The scheduler's completion state of the peer ("WLAN_SCHED0",
     * sched_algo_compl.cpp): per data TID the multi-link kick-out word
     * (bits 0-19 failure time in us, bits 20-23 threshold crossings), the
     * PPDU history words of transmit queues 8-11, per AC the airtime
     * estimate (upper 16 bits: 100-us units), the categories whose
     * buffer status the station reported since the last count (a bit per
     * AC, set by the receive path) and the polls that missed some, and
     * the airtime charged. */
    uint8_t sched_bsr_ac_bmap;
    uint8_t sched_bsr_miss;
    uint32_t sched_stako_word[17];
    uint32_t sched_hist_word[4];
    uint32_t sched_pmlo_est[4];
    uint32_t sched_airtime_us;
    /* The receive duplicate and replay check's state of the peer
     * (data_rx_reorder.h), or none: its frames count as frames of an
     * unknown transmitter. */
    struct data_rx_peer_state *rx_dup_state;
    /* The receive flags word (WAL_PEER_RX_F_*, wal_peer_ml_ops.h); atomic
     * OR/AND only. */
    volatile uint32_t rx_flags;
};
#define WAL_PEER_TWT_REGISTERED (1u << 1)
#define WAL_PEER_TWT_WMM_UL_TRIG_OFF (1u << 2) /* is_wmm_txq_ul_trig_disabled */
#define WAL_PEER_TWT_TBR_REGISTERED (1u << 3)  /* a trigger-based ranging peer of the scheduler */
#define WAL_PEER_PDG_NONE 0xFFu
#define WAL_PEER_NOTIFY_ACC_EN 0x1u
#define WAL_PEER_STA_SLOT_NONE 0xFFu
#define WAL_PEER_NOTIFY_LOCK 1u
#define WAL_PEER_NOTIFY_HALF_NONE 0xFFu
#define WAL_PEER_NOTIFY_REG_SHIFT 1
#define WAL_PEER_ML_ADDR_RX (1u << 0)
#define WAL_PEER_ML_ADDR_TID (1u << 1)
#define WAL_PEER_RETRY_THRESH_NONE 31u
#define WAL_PEER_TXC_LARGE_COUNT (1u << 0)
#define WAL_PEER_TXC_SHARED_BASE (1u << 1)
#define WAL_PEER_TXC_BASE_OFFSET (1u << 2)
#define WAL_PEER_ELEM_BYTES 800u
/* The peer's PDG notification slot (wal_peer_pdg.cpp): chosen or shared
 * with the peers of the same value among the pdev's eight, released when
 * the peer leaves it; nothing while the PDG feature is off. */
void wal_peer_pdg_notify_set(wal_peer *peer);
/* The host's PDG notification value of a peer (WAL_PEER_PDG_NONE, the
 * value of every peer at start: none), kept by sw_peer_id; an id beyond
 * the table keeps none. */
#define WAL_PEER_PDG_IDS 4096u
void wal_peer_pdg_value_set(const wal_peer *peer, uint32_t value);
uint32_t wal_peer_pdg_value(const wal_peer *peer);
void wal_peer_notify_reg_release(wal_peer *peer);
/* Register index of table as a peer gives it back: bit 0 of *notify_byte
 * cleared, the register's peer count down by one and the register free
 * (WAL_TX_PDG_SLOT_FREE) at 0.  A count already 0 is an error trace and
 * changes nothing; an index past the table changes only the byte. */
struct wal_tx_pdg_slot;
void wal_peer_notify_reg_release(wal_peer *peer, uint8_t *notify_byte, wal_tx_pdg_slot *table, uint32_t index);
void wal_peer_pdg_feature_set(uint32_t on);
/* The multi-link mode value range that gives a multi-link peer marked
 * for it the shared value 0x500. */
#define WAL_PEER_PDG_ML_MODE_MIN 24u
#define WAL_PEER_PDG_ML_MODE_MAX 32u
#define WAL_PEER_PDG_ML_VALUE 0x500u
static_assert(sizeof(wal_peer) <= WAL_PEER_ELEM_BYTES, "wal_peer fits its pool element");

/* ---- peer pools -------------------------------------------------------------------- */

/* The soc's 33 peer pool slots.  Most hold a pool_mgr_set; slots 20 and
 * 22 a single pool_mgr_pool; slot 30 the number 192; slot 29 a plain
 * memory block; slots 18, 23 and 28 stay empty, and so do slots 2 and 3
 * when the host wants no multi-link peers. */
#define WAL_PEER_POOL_SLOTS 33u
struct wal_peer_pool_ctx {
    void *slot[WAL_PEER_POOL_SLOTS];
};

/* Slots by record kind. */
#define WAL_PEER_POOL_HANDLE 0u       /* wal_peer */
#define WAL_PEER_POOL_EXT 1u
#define WAL_PEER_POOL_ML_PEER 2u
#define WAL_PEER_POOL_TID 5u
#define WAL_PEER_POOL_TIDQ 6u
#define WAL_PEER_POOL_TID_TX 7u
#define WAL_PEER_POOL_QCACHE 19u      /* qcache_peer */
#define WAL_PEER_POOL_SLOT_TABLE 20u  /* qcache_peer_slot, one pool */
#define WAL_PEER_POOL_DATA 21u        /* 4096-byte data blocks */
#define WAL_PEER_POOL_VDEV_BITMAP 22u /* one pool */
#define WAL_PEER_POOL_SW_KEY 24u
#define WAL_PEER_POOL_FILTER 29u      /* block of 120 bytes per sw_peer_id */
#define WAL_PEER_POOL_NUM192 30u

/* The slots a pdev takes, in this order (the last only when the pdev has
 * per-peer filter records), and those its transmit context takes. */
#define WAL_PDEV_PEER_POOLS 9u
#define WAL_PDEV_TX_PEER_POOLS 8u
extern const uint8_t wal_pdev_peer_pool_slots[WAL_PDEV_PEER_POOLS];
extern const uint8_t wal_pdev_tx_peer_pool_slots[WAL_PDEV_TX_PEER_POOLS];

/* Pdevs a soc can have (as the soc's pdev table). */
#define WAL_PEER_MAX_PDEVS 3u

/* Peer state of one pdev. */
struct wal_pdev_peer_state {
    wal_pdev *pdev;                              /* null until attached */
    void *pools[WAL_PDEV_PEER_POOLS];            /* as wal_pdev_peer_pool_slots */
    void *tx_pools[WAL_PDEV_TX_PEER_POOLS];      /* as wal_pdev_tx_peer_pool_slots */
    uint64_t *pdev_peer_bitmap;
    /* The three words the last bitmap clear left (vdev, pdev, soc). */
    uint64_t clr_dbg[3];
    /* Per-peer filter records (wal_peer_services.cpp): the feature byte,
     * and the byte that selects short (IPv4-sized) address copies. */
    uint8_t filter_en;
    uint8_t filter_short;
};

/* Peer state of the soc (one per image). */
struct wal_soc_peer_state {
    wal_peer_pool_ctx *pools;                    /* the soc's peer_pool_ctx */
    qcache_peer_slot *slots;                     /* max_sw_peer_id slots */
    uint16_t max_sw_peer_id;                     /* ids are 1 .. max - 1 */
    uint16_t peer_bitmap_bytes;                  /* B */
    uint16_t max_ml_peer_id;                     /* M + 1 (0 without M): ids are 1 .. M */
    uint16_t ml_peer_bitmap_bytes;
    uint32_t max_ml_peers;                       /* M */
    uint64_t *soc_peer_bitmap;
    uint64_t *soc_ml_peer_bitmap;
    uint16_t *ml_peer_id_table;                  /* max_ml_peer_id entries: bit 10 valid, 0-9 pool index */
    kora_mutex_t ml_peer_lock;                   /* serialises multi-link peer init and detach */
    uint32_t ml_peer_count;                      /* multi-link peer records in use */
    uint32_t remote_sw_key_in_local;             /* remote hardware peer records held locally */
    /* L: first-pool count of the hardware peer records (remote records
     * held in local memory); 0 until the WAL control block sets it. */
    uint32_t max_remote_peer_sw_key_in_local_mem;
    wal_pdev_peer_state pdev[WAL_PEER_MAX_PDEVS];
    /* Last peer whose address the scheduler thread read, and its vdev's
     * first word. */
    wal_peer *rt_dbg_peer;
    uint32_t rt_dbg_vdev_word;
};

/* The image's soc peer state. */
wal_soc_peer_state *wal_soc_peer_state_get(void);
/* Peer state of a pdev (by MAC id); null for an id out of range. */
wal_pdev_peer_state *wal_pdev_peer_state_get(uint32_t mac_id);

/* Status codes of the pool creation. */
#define WAL_PEER_POOLS_OK 0u
#define WAL_PEER_POOLS_NO_RESOURCE 2u     /* the pools would not fit the arenas */
#define WAL_PEER_POOLS_BAD_CFG 3u         /* configuration missing, short or out of range */

/* Limits the configuration is checked against before any pool is made. */
#define WAL_PEER_MAX_VDEVS 64u
#define WAL_PEER_MAX_PEERS 4096u
#define WAL_PEER_MAX_SW_PEER_ID 4096u     /* N: must lie in 2 .. this */
#define WAL_PEER_MAX_ML_PEERS 1024u
#define WAL_PEER_MAX_TIDS 65536u
#define WAL_PEER_MAX_SW_KEYS 8192u
#define WAL_PEER_MAX_TQM_QUEUES 65536u

/* Byte offsets of the words the pools read in the WLAN layer's resource
 * record (wlan_res_cfg, as the WMI init processing fills it from the
 * host's configuration). */
#define WAL_RES_OFF_VDEVS ((uint32_t)offsetof(wlan_res_cfg, num_vdevs)) /* V */
#define WAL_RES_OFF_PEERS ((uint32_t)offsetof(wlan_res_cfg, num_peers)) /* P */
#define WAL_RES_OFF_SW_KEYS ((uint32_t)offsetof(wlan_res_cfg, num_keys)) /* W8: hardware peer records */
#define WAL_RES_OFF_TQM_QUEUES ((uint32_t)offsetof(wlan_res_cfg, w10))
#define WAL_RES_OFF_TIDQ_EXT ((uint32_t)offsetof(wlan_res_cfg, ast_table_size))
#define WAL_RES_OFF_TIDS ((uint32_t)offsetof(wlan_res_cfg, num_tids)) /* T */
#define WAL_RES_OFF_W32 ((uint32_t)offsetof(wlan_res_cfg, w1c))
#define WAL_RES_OFF_MAX_SW_PEER_ID ((uint32_t)offsetof(wlan_res_cfg, we8)) /* N */
#define WAL_RES_OFF_ML_PEERS ((uint32_t)offsetof(wlan_res_cfg, w13c))      /* the host's multi-link peers */
#define WAL_RES_MIN_BYTES ((uint32_t)sizeof(wlan_res_cfg))

/* Creates the soc's peer pools from the host's resource configuration
 * (res_cfg_bytes bytes at res_cfg, read by byte offset), records the id
 * limits and allocates the soc's bitmaps.  Every count is checked before
 * anything is made: WAL_PEER_POOLS_BAD_CFG for a missing or short block or
 * a count out of range, WAL_PEER_POOLS_NO_RESOURCE when the pools would not
 * fit the memory left in their arenas or a pool cannot be made;
 * WAL_PEER_POOLS_OK otherwise.  The block stays the WLAN layer's: it is
 * only read.  soc may be null: the peer state lives in this module
 * (wal_soc_peer_state_get) and the soc keeps only ctx. */
uint32_t wal_soc_peer_pools_create(wal_soc *soc, wal_peer_pool_ctx *ctx, const void *res_cfg,
                                   uint32_t res_cfg_bytes);

/* Gives the pdev its peer pools and transmit-context pools from the soc's
 * pool context, allocates its zeroed sw_peer_id bitmap and registers the
 * peer command table (the dispatcher keeps a table once).  filter_records: the pdev keeps per-peer
 * filter records (slot 29).  0, or WAL_PEER_POOLS_BAD_CFG when the soc
 * pools were not created or the pdev's MAC id is out of range. */
uint32_t wal_pdev_peer_pools_attach(wal_pdev *pdev, bool filter_records);

/* The peer command table {ids 0 to 0xFFFF, four entries, execution mode 1}:
 * 0x6013, 0x6014 and 0x6026 to wal_peer_reorder_queue_cmd_handler, 0x6018
 * to qdepth_thresh_update_cmd_handler. */
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;
const wmi_dispatch_tbl *wal_peer_cmd_tbl_get(void);
void wal_peer_reorder_queue_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void qdepth_thresh_update_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* The reorder commands take TIDs 0 to 16; a list set-up entry is 28 bytes
 * {TID, queue address low, high, queue number, window size, window size
 * valid, 0}; a threshold entry 16 {TLV header, TID, queue-type mask,
 * threshold}.  The peer's host_drop_th row of a TQM TID (0-7) holds the
 * host drop threshold of queue types 0-4; other TIDs take none. */
#define WAL_REO_MAX_TID 16u
#define WAL_REO_LIST_ENTRY_BYTES 28u
#define WAL_QDEPTH_ENTRY_BYTES 16u
#define WAL_TIDQ_QTYPES 5u
#define WAL_PEER_DROP_TH_TIDS 8u
/* A station vdev's saved reorder queue descriptor of a TID, kept for the
 * hardware error injection. */
#define WAL_REO_ERR_INJ_VDEVS 128u
#define WAL_REO_ERR_INJ_TIDS (WAL_REO_MAX_TID + 1u)
struct wal_reo_err_inj_desc {
    uint32_t valid;
    uint32_t queue_no;
    uint32_t addr_lo;
    uint32_t addr_hi;
    uint32_t ba_win;
    uint32_t ba_win_valid;
    uint8_t mac[6];
    uint16_t pad;
};
/* The record of vdev_id's TID, or none out of range. */
const wal_reo_err_inj_desc *wal_reo_err_inj_desc_get(uint32_t vdev_id, uint32_t tid);

/* Security header bytes, and header plus trailer bytes, of the peer's
 * transmit cipher (by the key kind of the transmit entry's cipher code);
 * 0 for an unknown peer, no key or a code no key kind has. */
uint32_t wal_peer_sec_hdr_len(uint32_t sw_peer_id);
uint32_t wal_peer_sec_overhead_len(uint32_t sw_peer_id);
/* The key type (WAL_KEY_TYPE_*) of the peer's transmit cipher; none for
 * an unknown peer, no key or a code no key kind has. */
uint32_t wal_peer_tx_key_type(uint32_t sw_peer_id);
/* 1 when the queue-cache peer's location word has bit 9, 10 or 25, or its
 * type_flags bit 1. */
#define WAL_PEER_SPECIAL_LOC_MASK ((1u << 9) | (1u << 10) | (1u << 25))
#define WAL_PEER_SPECIAL_TYPE_MASK (1u << 1)
uint32_t wal_peer_is_special(uint32_t sw_peer_id);

/* ---- lookups --------------------------------------------------------------------------- */

/* The entry of a live peer, or none (0, 0xFFFF and ids >= max_sw_peer_id
 * silently; a free or stale slot with a log naming the callers). */
qcache_peer *_wal_get_qcache_peer(sw_peer_id_t sw_peer_id);
/* As above; stops the image when there is none. */
qcache_peer *wal_get_qcache_peer(sw_peer_id_t sw_peer_id);
/* None for 0; otherwise wal_get_peer_entry_assert. */
wal_peer *wal_get_peer_entry(sw_peer_id_t sw_peer_id);
/* The handle of the slot's entry; stops the image for 0xFFFF or an id at
 * or above max_sw_peer_id; none for an empty slot. */
wal_peer *wal_get_peer_entry_assert(sw_peer_id_t sw_peer_id);
wal_peer *wal_peer_handle_by_sw_id(sw_peer_id_t sw_peer_id);
void *wal_peer_get_owner_by_sw_id(sw_peer_id_t sw_peer_id);
wal_tid *wal_peer_get_tid(wal_peer *peer, uint32_t tidno);
/* The uplink TID (25-28) of an access category (values above 3 read as 3). */
uint32_t wal_peer_ul_tid_of_ac(uint32_t ac);
/* Marks an uplink TID as served by a manual trigger (kind 8) or gives it
 * back its own uplink kind; other TIDs are left as they are. */
void wal_tid_ul_manual_mark(wal_tid *tid, uint32_t on);
uint32_t wal_peer_get_mac_addr_dbg(wal_peer *peer, uint8_t mac_out[6]);
wal_peer *wal_peer_find_by_mac(wal_peer *first, const uint8_t mac[6]);

/* ---- activity ------------------------------------------------------------------------- */

/* Directions of wal_peer_get_tsf_delta. */
#define WAL_PEER_ACT_TX 0u
#define WAL_PEER_ACT_RX 1u
#define WAL_PEER_ACT_ANY 2u
/* Stamps the peer's activity at MAC global TSF tsf: a frame it
 * acknowledged (WAL_PEER_ACT_TX) or one received from it (RX); is_data
 * tells data from management and control.  Runs on the pdev's thread. */
void wal_peer_activity_note(wal_peer *peer, uint32_t dir, uint32_t is_data, uint32_t tsf);
/* The time stamp (MAC global TSF, µs) of the peer's last activity in
 * direction dir (ANY: the later of the two, by signed difference); 0 when
 * nothing passed that way.  ml_peer and mode are kept for the multi-link
 * form: a multi-link peer answers with this link's own stamps. */
uint32_t wal_peer_get_tsf_delta(const wal_peer *peer, const void *ml_peer, uint32_t dir, uint32_t mode);
/* The last data activity (low word) and the last management or control
 * activity (high word) of the peer, both MAC global TSF. */
uint64_t wal_peer_last_mgmt_ctrl_activity(const wal_peer *peer, const void *ml_peer, uint32_t arg, uint32_t mode);
/* MPDUs queued for the peer in the firmware and the hardware: over every
 * TID, or (all_tids 0) over every TID but the management TIDs (16 and
 * above).  Takes the peer's TID-list lock. */
uint32_t wal_peer_buffered_mpdus(wal_peer *peer, uint32_t all_tids);

/* The next set id at or after start; kind WAL_PEER_BITMAP_ML walks
 * ml_peer_ids (sentinel 0xFFF), any other kind sw_peer_ids (0xFFFF). */
uint32_t wal_peer_bitmap_next(const uint64_t *bitmap, uint32_t start, uint32_t kind);
void wal_peer_set_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id);
void wal_peer_clear_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id);

/* The peer's pdev bitmap (by its pdev's MAC id), null when unknown. */
uint64_t *wal_peer_pdev_bitmap(const wal_peer *peer);

/* ---- peer event registrations -------------------------------------------------------- */

/* Registrations live in a list of their vdev (wal_peer_evt.cpp); the
 * transmit path's wal_peer_notify_event posts each event as message 4 to
 * the registrant's thread, whose handler calls the callback there. */

/* The thread message that carries a peer event. */
#define WAL_PEER_EVT_MSG_ID 4u
/* Bytes of the longest event record (and of every event without a size of
 * its own): the 64-bit event value, then the payload. */
#define WAL_PEER_EVT_MAX_BYTES 120u
/* Message 4 after the event record: the callback pointer and sw_peer_id. */
#define WAL_PEER_EVT_MSG_TAIL 6u

/* Event bits the device core itself looks at. */
#define WAL_PEER_EVT_TX_PS 0x4u              /* mirrored in TID flag bit 8 */
#define WAL_PEER_EVT_TX_STATE 0x8u           /* mirrored in TID flag bit 9 */
#define WAL_PEER_EVT_TID_FLAG_SHIFT 6        /* event bit << 6 = TID flag */
#define WAL_PEER_EVT_TID_BITS (WAL_PEER_EVT_TX_PS | WAL_PEER_EVT_TX_STATE)
#define WAL_PEER_EVT_PRESEND_PS 0x20000000u  /* the watched event's default */

/* Every event bit with a payload size of its own (wal_peer_event_size),
 * named by its publisher; a publisher's own header may name the same bit
 * for its use (the transmit completion's kick-out and the address move
 * share 0x10000, for instance).  The size comment counts the bytes before
 * the callback pointer: the 8-byte event value and the payload. */
#define WAL_PEER_EVT_SPARE_WORD 0x1u         /* 12: no publisher */
#define WAL_PEER_EVT_SENDN 0x10u             /* 12: a send-N ended */
#define WAL_PEER_EVT_MGMT_RX 0x40u           /* 76: a management frame received */
#define WAL_PEER_EVT_UL_TRIG 0x80u           /* 20: an uplink trigger's users */
#define WAL_PEER_EVT_SPARE_TRIPLE 0x100u     /* 20: no publisher */
#define WAL_PEER_EVT_BA 0x200u               /* 20: a block-ack session change */
#define WAL_PEER_EVT_CONN 0x800u             /* 16: the peer's connection changed */
#define WAL_PEER_EVT_SPARE_PAIR_A 0x2000u    /* 16: no publisher */
#define WAL_PEER_EVT_SPARE_PAIR_B 0x4000u    /* 16: no publisher */
#define WAL_PEER_EVT_KICKOUT 0x10000u        /* 16: kick-out; the address move */
#define WAL_PEER_EVT_TX_FRAME 0x20000u       /* 28: a frame completed; the TID idle */
#define WAL_PEER_EVT_SPARE_WORD_B 0x40000u   /* 12: no publisher */
#define WAL_PEER_EVT_SPARE_WORD_C 0x80000u   /* 12: no publisher */
#define WAL_PEER_EVT_SPARE_WORD_D 0x100000u  /* 12: no publisher */
#define WAL_PEER_EVT_FAKE_SLEEP 0x800000u    /* 12: fake sleep */
#define WAL_PEER_EVT_SPARE_PAIR_C 0x1000000u /* 16: no publisher */
#define WAL_PEER_EVT_SPARE_SIX 0x2000000u    /* 32: no publisher */
#define WAL_PEER_EVT_PM4 0x4000000u          /* 28: the fourth handshake message went out */
#define WAL_PEER_EVT_NO_RESP 0x8000000u      /* 12: no response; excess failures */
#define WAL_PEER_EVT_ENQ_FIRST 0x10000000u   /* 36: the first frame enqueued */
#define WAL_PEER_EVT_RX_DATA 0x40000000u     /* 32: received data; the OMI */

/* The record a callback receives: the 64-bit event value (the event's bit
 * in the low word) and the event's payload.  wal_peer_event_size(bit)
 * bytes of it are the event's; the rest is zero. */
struct wal_peer_event {
    uint32_t event;
    uint32_t event_hi;
    uint8_t payload[WAL_PEER_EVT_MAX_BYTES - 8];
};
static_assert(sizeof(wal_peer_event) == WAL_PEER_EVT_MAX_BYTES, "event record is 120 bytes");
/* Event 0x40, a received management frame: the payload holds the first
 * MSDU's length (u32), 4 reserved bytes, the receive time and the PPDU's
 * duration (u32 each), then the frame's first bytes. */
#define WAL_PEER_EVT_MGMT_FRAME_OFF 16u
#define WAL_PEER_EVT_MGMT_FRAME 52u
#define WAL_PEER_EVT_MGMT_BYTES (8u + WAL_PEER_EVT_MGMT_FRAME_OFF + WAL_PEER_EVT_MGMT_FRAME)

typedef void (*wal_peer_evt_cb_t)(wal_peer *peer, wal_peer_event *evt);

/* One registration: an element of the pdev's 24-byte event-record pool. */
struct wal_peer_event_reg {
    wal_peer_event_reg *next;            /* the vdev's list */
    wal_peer_evt_cb_t callback;
    uint32_t event_mask;
    wal_peer *peer;                      /* none: every peer of the vdev */
    wal_vdev *vdev;
    uint16_t thread_id;                  /* thread the callback runs on */
    int16_t remove_pending;              /* unregistered during a delivery */
};
static_assert(sizeof(void *) != 4 || sizeof(wal_peer_event_reg) == 24, "registration fills its pool element");

/* 0 registered or updated, 2 no record left, 3 no peer and no vdev, or a
 * peer being deleted.  With a peer, vdev defaults to the peer's. */
uint32_t wal_peer_register_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback, uint32_t event_mask);
/* 0 removed (or marked while a delivery walks the list), 3 not found or no vdev. */
uint32_t wal_peer_unregister_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback);
/* The registration of (callback, peer, vdev), or null. */
wal_peer_event_reg *wal_peer_event_find(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback);
/* The event mask of the live registration of (callback, peer, vdev), 0
 * when there is none or it is being removed. */
uint32_t wal_peer_event_mask_of(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback);
/* Registers (or updates) and moves the callback to thread_id: 0, the
 * registration's status, or 3 when the record is gone afterwards. */
uint32_t wal_peer_update_event_registration(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback,
                                            uint32_t event_mask, uint32_t thread_id);
/* Removes every registration of the peer (peer deletion). */
void wal_peer_unregister_all_events(wal_peer *peer);
/* Returns every peer-event record left on the vdev's list (vdev detach). */
void wal_peer_vdev_events_release(wal_vdev *vdev);
/* Frees the records marked remove_pending: the notifier calls it with the
 * vdev's list mutex held once no delivery walks the list any more. */
void wal_peer_event_reap(wal_vdev *vdev);
/* Bytes of the event record of this event bit, 64-bit value included:
 * what message 4 carries before the callback pointer. */
uint32_t wal_peer_event_size(uint32_t event_bit);
/* Handler of message 4 (a data message) on the registrant's thread. */
void wal_peer_event_msg_hdlr(void *arg, void *payload, uint16_t length);
/* The event whose delivery is logged and throttled to one in flight per
 * peer (peer->presend_ps_pending). */
extern uint64_t g_wal_peer_watched_event;
/* Sets (set != 0) or clears the TID flags of the event
 * bits 0x4 and 0x8 in events, in tid, or in every TID of the peer when tid
 * is null; other bits have no TID flag.  Takes the peer's lock. */
void wal_peer_tids_set_event_flags(wal_peer *peer, wal_tid *tid, uint32_t events, uint32_t set);

/* ---- TID allocation and MSDU flows (wal_peer_tid.cpp) ---------------------------------- */

/* Pool slots the TID and flow records come from. */
#define WAL_PEER_POOL_TID_UL 8u           /* uplink descriptors */
#define WAL_PEER_POOL_TID_PN 10u          /* 16-byte packet-number records */
#define WAL_PEER_POOL_TQM_DESC 11u        /* TQM queue descriptors */
#define WAL_PEER_POOL_TCL_FLOW 12u        /* TCL flow queues */
#define WAL_PEER_POOL_TCL_FLOW_REC 13u    /* their records, same index */
#define WAL_PEER_POOL_MSDU_DESC 16u       /* MSDU queue descriptors */
#define WAL_PEER_POOL_MSDU_DESC_WORD 17u  /* companion word, same index */
#define WAL_PEER_POOL_TID_THREAD 26u      /* peer-thread and scheduler records of a TID */
#define WAL_PEER_POOL_TID_RX 31u          /* receive reorder records */

/* qcache_peer type_flags bits used by the TID code. */
#define QPEER_T_QOS (1u << 7)
#define QPEER_T_4ADDR_MASK 0x30000u       /* bits 16-17: four-address peer */
#define QPEER_T_HI_PRIO_MASK 0x40A100u    /* peers whose queues come first */
/* peer_flgs bits used by the TID code. */
#define WAL_PEER_FLGS_NO_TQM (1u << 17)

/* Fields of the peer's data block the TID code reads (byte offsets). */
#define WAL_PEER_DATA_OPT_OFF 16u         /* u32: bit 0 QoS-null header extra */
#define WAL_PEER_DATA_SEC_FLAGS_OFF 20u   /* u32: bit 6 security header in the TID's length */
#define WAL_PEER_DATA_CIPHER_OFF 24u      /* u8: cipher code */
#define WAL_PEER_DATA_MODE_OFF 25u        /* u8: bit 0 mode flag */

/* Status codes of the TID allocation. */
#define WAL_TID_ALLOC_OK 0u
#define WAL_TID_ALLOC_NO_PEER 1u
#define WAL_TID_ALLOC_NO_MEM 2u
#define WAL_TID_ALLOC_BAD_TID 3u          /* tidno above 31 */
#define WAL_TID_ALLOC_DELETING 5u
/* flags: create even while the peer is being deleted. */
#define WAL_TID_ALLOC_F_DELETING_OK 0x1u

/* Creates TID tidno of the peer (or finds the existing one, changing
 * nothing) and returns it in *out: 0; 1 no peer; 2 a pool ran empty
 * (everything given back, *out none); 3 tidno above 31; 5 the peer is
 * being deleted and flags bit 0 is clear.  A QoS data TID for a peer
 * without QoS stops the image. */
uint32_t ar_wal_peer_alloc_tid_with_flags(wal_peer *peer, uint32_t tidno, wal_tid **out, uint32_t flags);
/* Kind (4 or 16) of the special queues 17, 19, 23, 30 and 31. */
uint32_t wal_peer_tid_special_kind(wal_peer *peer);
/* Pool priority of a TID number: 1 for 0-16 and 25-28, 4 for the others. */
uint32_t wal_peer_tid_pool_prio(uint32_t tidno);
/* Access category of a TID number (0 where none applies). */
uint32_t wal_peer_tid_ac(uint32_t tidno);
/* A buffer of pool with priority 1. */
void *wal_peer_tid_alloc_prio1(pool_mgr_set *pool);
/* MPDU header length of TID tidno with TID flags tid_flags for the entry. */
uint32_t wal_tid_hdr_len(const qcache_peer *e, uint32_t tidno, uint32_t tid_flags);
/* Takes the TID's TQM queue and MSDU queue descriptors: 0, or -1 when a
 * pool is empty (nothing kept). */
int32_t wal_peer_tid_tqm_setup(wal_peer *peer, wal_tid *tid);
/* First word of an MSDU queue descriptor. */
uint32_t wal_peer_msdu_desc_word0(uint32_t pool_index);
uint32_t wal_peer_msdu_desc_word0_ml(uint32_t tidno, uint32_t ml_peer_id);
/* Writes the defaults of the entry's TID-info block (when it has one). */
void wal_peer_tid_info_defaults(sw_peer_id_t sw_peer_id);
/* Four-address headers of the TIDs 0-16: the header length computed with
 * the peer's four-address state and TID flag 0x20 set; the restore clears
 * the flag and computes the length as at the TID's creation.  Under the
 * peer's lock. */
void wal_peer_tids_hdr_4addr(wal_peer *peer);
void wal_peer_tids_hdr_restore(wal_peer *peer);
/* Every TID's header length computed again with the peer's present key
 * and QoS state, each change logged; the transmission of the TIDs that
 * carry a header (0 to 16 and 24) is blocked, and one of them with
 * schedule commands in flight stops the image.  The management and
 * uplink TIDs, whose header length is always 0, may carry a frame
 * meanwhile.  Under the peer's lock. */
void wal_peer_tids_hdr_update(wal_peer *peer);

/* A TCL flow queue (pool slot 12, 72 bytes): what the hardware reads. */
struct wal_tcl_flow {
    uint32_t words[18];
};
/* The flow's record (pool slot 13, same index): 20 bytes used. */
struct wal_tcl_flow_rec {
    uint16_t hw_flow_no;                 /* 0xFFFF until the hardware numbers it */
    uint16_t next_index;                 /* chain of the pdev's flow table */
    uint32_t peer_word;                  /* WAL_FLOW_PEER_* */
    uint32_t q_word;                     /* WAL_FLOW_Q_* */
    uint32_t overwritten;                /* the hardware held the number already */
    uint32_t rsv;
};
#define WAL_FLOW_PEER_ID_MASK 0x3FFFu        /* sw_peer_id, or ml_peer_id with bit 31 */
#define WAL_FLOW_PEER_F23 (1u << 23)
#define WAL_FLOW_PEER_DEFAULT 0x1FE00000u
#define WAL_FLOW_PEER_ML (1u << 31)
#define WAL_FLOW_Q_TID_SHIFT 14              /* bits 14-18 */
#define WAL_FLOW_Q_TYPE_SHIFT 19             /* bits 19-22 */
#define WAL_FLOW_Q_TID_VALID (1u << 29)
/* A flow slot (12 bytes): two 40-bit bus addresses, their high bytes in
 * bits 16-23 and 24-31 of the control word; bits 8-15 the owner's id. */
struct wal_flow_slot {
    uint32_t addr_lo[2];
    uint32_t ctrl;
};
static_assert(sizeof(wal_flow_slot) == 12, "flow slot is 12 bytes");
/* Flow slots of a hardware peer record: four groups of nine (TID 16, then
 * TIDs 0-7) from WAL_SW_PEER_KEY_QBLOCKS. */
#define WAL_FLOW_SLOT_GROUP_BYTES 108u
#define WAL_FLOW_SLOT_GROUPS 4u
#define WAL_SW_PEER_KEY_QBYTE 740u           /* queue-type mask of the record */
#define WAL_SW_PEER_KEY_ALLOC_FLAGS 741u     /* bit 0: flows set up */

/* Options of wal_peer_setup_msduqs (0: nothing to do). */
#define WAL_MSDUQ_OPT_OWNER_ONLY 0x1u        /* program the owner bits only */
#define WAL_MSDUQ_OPT_ALLOC 0x2u             /* allocate flows */
/* Flow-slot control word bits. */
#define WAL_FLOW_SLOT_ENABLE 0x3u
#define WAL_FLOW_SLOT_OWNER_SHIFT 8          /* bits 8-15 */
#define WAL_FLOW_SLOT_HI0_SHIFT 16
#define WAL_FLOW_SLOT_HI1_SHIFT 24
#define WAL_FLOW_SLOT_HOL_FLAG 0x5u

/* An MSDU flow queue for tidno of the peer (none: a vdev flow) with queue
 * type qtype, or none. */
wal_tcl_flow *wal_peer_alloc_msduq(wal_pdev *pdev, wal_peer *peer, uint32_t tidno, uint32_t qtype);
/* Allocates and programs the flow queues of one TID in a hardware peer record. */
void wal_peer_setup_msduqs(wal_pdev *pdev, wal_peer *peer, void *sw_peer_key, uint32_t tidno, uint32_t options,
                           uint32_t qtype_mask);
/* The flow queues of a new hardware peer record. */
void wal_peer_key_setup_msduqs(wal_vdev *vdev, wal_peer *peer, void *sw_peer_key, uint32_t alloc_flag);
/* The TID places of a hardware peer record by the peer's QoS mode.
 * Without QoS every place of TIDs 0-7 names the non-QoS TID's flows (the
 * TIDs' own flows go back to the pool first), so the hardware queues data
 * of any TID on the one queue; with QoS a place that names them gets
 * flows of its own again. */
void wal_peer_key_tid_slots_qos(wal_pdev *pdev, wal_peer *peer, void *sw_peer_key, uint32_t qos);
/* Whether place pos (1-8) of a queue block names the same flows as its
 * non-QoS place 0 (a place a peer without QoS shares). */
bool wal_flow_slot_shares_default(const wal_flow_slot *block, uint32_t pos);
/* The flow of classify slot idx (0-3), allocated on first use; none for idx > 3. */
wal_tcl_flow *wal_peer_alloc_classify_flow(wal_pdev *pdev, wal_peer *peer, uint32_t idx);
/* Frees one flow of the peer. */
void ar_wal_peer_clean_up_flow(wal_pdev *pdev, wal_tcl_flow *flow, wal_peer *peer);
/* Frees the flows a slot points at and clears the slot. */
void wal_tx_msdu_flowq_ptr_free(wal_pdev *pdev, wal_flow_slot *slot, wal_peer *peer);
/* The flow slots of a hardware peer record that point at no flow lose
 * their enable bits, so the hardware takes none of them for a queue. */
void wal_peer_key_empty_slots_unready(void *sw_peer_key);
/* Points the peer's head-of-line slot at its special-rate flow. */
void wal_tx_alloc_hol_flow_ptr(wal_peer *peer);
/* The flow record of a flow (same pool index), or none. */
wal_tcl_flow_rec *wal_tcl_flow_rec_get(wal_tcl_flow *flow);
/* The flow of a flow number (its pool index; 0 is no flow), or none. */
wal_tcl_flow *wal_tcl_flow_by_index(uint32_t idx);
/* The platform's hook run after a TID other than 17 is created (none: no hook). */
typedef void (*wal_tid_created_fn)(wal_peer *peer, wal_tid *tid);
void wal_peer_tid_created_hook_set(wal_tid_created_fn fn);

/* ---- peer creation (wal_peer_create.cpp) ---------------------------------------------- */

/* Peer types as the creators pass them; any other value is an ordinary
 * remote peer. */
#define WAL_PEER_TYPE_SELF 1u           /* the vdev's own (BSS) address */
#define WAL_PEER_TYPE_TDLS 2u
#define WAL_PEER_TYPE_6 6u
#define WAL_PEER_TYPE_OWN_80 0x80u      /* second own-address peer */
#define WAL_PEER_TYPE_SELF_81 0x81u     /* the vdev's own address, per pdev */

/* Creates a peer of type peer_type for mac (mld: the peer's multi-link
 * address, or none) on vdev of pdev; owner is kept in the handle.
 * *out is none first and stays none on every failure.  0 and *out the new
 * peer; 2 a pool is empty; 3 no peer data block, a bad argument (no vdev,
 * pdev or out pointer, a multicast or all-zero MAC, an MLD address that
 * is multicast); or the address search table's status (8: table full). */
uint32_t wal_peer_alloc(wal_vdev *vdev, wal_peer **out, const uint8_t mac[6], const uint8_t *mld, void *owner,
                        uint32_t peer_type, wal_pdev *pdev);
/* The drain of a vdev's peer list (its flush at vdev delete): frees every
 * peer of the chain from head, linked through next, at once and in order,
 * as a failed creation is undone: its TIDs, its address entries (the host
 * hears the unmap of each peer it was told of), its resources and its
 * records.  The chain is already off the vdev's list; no other thread
 * uses its peers any more. */
void wal_peer_list_drain(wal_vdev *vdev, wal_peer *head);

/* ---- what is done with a peer's TIDs (wal_tid.cpp) ------------------------------------------ */

/* A frame queued on a TID (an element of the TID's frame queue): the
 * frame's 16-byte MSDU descriptor and what its completion needs.  The
 * elements belong to the descriptor pools of the enqueue (wal_tx_enque.h). */
struct wal_tid_frame {
    wal_tid_frame *next;
    uint8_t flags0;                      /* bit 0: the element is taken */
    uint8_t flags1;                      /* bit 2: marked for purging */
    uint16_t bytes;
    uint16_t seqno; /* 12-bit sequence number */
    uint16_t pad;
    uint32_t desc[4];     /* the MSDU descriptor, WAL_MSDU_DESC_* */
    uint32_t buf_addr[2]; /* the host buffer (0: none) */
    uint8_t pool;         /* buffer pool id */
    uint8_t pdev_id;
    uint16_t index; /* index in its pool */
};
#define WAL_TID_FRAME_F0_TAKEN (1u << 0)
#define WAL_TID_FRAME_F1_PURGE (1u << 2)
#define WAL_TID_FRAME_F1_SN (1u << 3) /* seqno holds the frame's sequence number */
#define WAL_TID_FRAME_F1_FLUSH_DUE (1u << 4) /* queued before a marked flush was asked */
#define WAL_TID_SN_MASK 0xFFFu        /* 802.11 sequence numbers run modulo 4096 */

/* TID flags word bits named here. */
#define WAL_TID_F_BLOCK_CNT (WAL_TID_F_BIT2 | WAL_TID_F_TQM_FLUSH)   /* both: blocked for counting */
/* Second flags word: no pending count. */
#define WAL_TID_F2_NO_COUNT ((1u << 22) | (1u << 23))
/* qpeer_flags bit set when the peer's TIDs are released for a delete-all. */
#define QPEER_F_TIDS_RELEASED QPEER_F_DEL_STEP0
/* Peer flags bit cleared when the last TID is freed. */
#define WAL_PEER_F_TIDS_HELD 0x20u

/* Count kinds of the pending sums. */
#define WAL_TID_COUNT_ALL 1u                 /* every queued frame */
#define WAL_TID_COUNT_SW 0u                  /* the firmware's own count */
#define WAL_TID_MASK_ALL 0xFFFFFFFFu
#define WAL_TID_MASK_NO_UL_RESP 0xDFFFFFFFu  /* every TID but 29 */

/* Sets the report-queue-empty flag of every TID of the peer in tid_mask
 * (nothing for no peer or a peer being deleted). */
void wal_tid_state_update_locked(wal_peer *peer, uint32_t tid_mask);
/* The TID's current starting sequence number (its 12-bit sequence base;
 * 0 without the TID).  It asks the scheduler for nothing. */
uint32_t wal_peer_tid_sched_check(wal_peer *peer, uint32_t tidno);
/* The TID's block-ack check: 1 while frames of the TID are in the
 * hardware queues or schedule commands are in flight (a flush is needed
 * before its session changes), else 0 (also without the TID). */
uint32_t wal_peer_tid_ba_check(wal_peer *peer, uint32_t tidno);
/* Frames pending on the TIDs of tid_mask (kind WAL_TID_COUNT_*). */
uint32_t wal_peer_tids_pending_sum(wal_peer *peer, uint32_t tid_mask, uint32_t kind);
uint32_t wal_peer_sw_pending_frames(wal_peer *peer);
uint32_t wal_peer_pending_frames(wal_peer *peer);
uint32_t wal_peer_tid_pending_frames(wal_peer *peer, uint32_t tidno);
/* As above; dflt for a TID blocked for counting. */
uint32_t wal_peer_tid_pending_frames_or(wal_peer *peer, uint32_t tidno, uint32_t dflt);
/* The TIDs of tid_mask with frames pending. */
uint32_t wal_peer_tids_pending_bitmap(wal_peer *peer, uint32_t tid_mask, uint32_t kind);
/* Flags bit 2 of the TID, or 0. */
uint32_t wal_peer_tid_flag_get(wal_peer *peer, uint32_t tidno);
/* The TID's 16-byte packet number (nothing for a missing TID or pn). */
void wal_peer_tid_set_pn(wal_peer *peer, const uint32_t pn[4], uint32_t tidno);
void wal_peer_tid_get_pn(wal_peer *peer, uint32_t pn[4], uint32_t tidno);
/* The TID's current 16-bit sequence base (frames that keep their own
 * sequence fields take theirs from it); 0 for no TID. */
uint16_t wal_tid_seq_base(const wal_tid *tid);
/* Completes, with status 255, the marked frames of the TIDs of tid_mask
 * whose frames the firmware queues. */
void wal_peer_tids_purge_marked(wal_peer *peer, uint32_t tid_mask);
/* First TID set-up at association: the TID-info block and TID 28; nothing
 * for the BSS or self peer or when done already. */
void wal_peer_tid_setup(wal_peer *peer);
/* Frees a deleted TID's records (transmit thread). */
void wal_peer_tid_free_mem(wal_peer *peer, wal_tid *tid);
/* Asks the transmit completion thread to flush and free TID tidno: 0, or
 * -1 for no peer, no vdev or no such TID. */
int32_t _ar_wal_peer_free_tid(wal_peer *peer, uint32_t tidno);
#define WAL_TID_FREE_REASON 256u

/* TID-info block (pool slot 4): defaults at 0, the queue table of the
 * uplink TIDs' extra descriptors from WAL_TID_INFO_QTBL_OFF. */
#define WAL_PEER_POOL_TID_INFO 4u
#define WAL_TID_INFO_QTBL_OFF 16u
#define WAL_TID_INFO_QTBL_ENTRIES 27u

/* The dummy frame that drains the rings when all peers of a vdev go. */
#define WAL_TID_DUMMY_FRAME_LEN 92u
#define WAL_TID_DUMMY_BUF_IDS 16u
/* TCL ring entries tried before the dummy frame gives up. */
#define WAL_TID_TCL_RING_TRIES 64u
#define WAL_TID_DUMMY_OK 0u
#define WAL_TID_DUMMY_RING_FULL 8u           /* no ring entry after the tries */
#define WAL_TID_DUMMY_BAD_ARG 3u
/* Software cookie: vdev id bits 12-23 (chip id in 13-15), buffer id 28-31. */
uint32_t wal_tid_dummy_cookie(uint32_t vdev_id, uint32_t chip_id, uint32_t buffer_id);
/* 0, WAL_TID_DUMMY_RING_FULL when the ring stayed full (logged, nothing
 * registered) or WAL_TID_DUMMY_BAD_ARG. */
uint32_t wal_vdev_delete_all_peer_queue_dummy_frame_into_tcl(wal_vdev *vdev, uint32_t buffer_id);
/* Writes one dummy frame (the shared dummy buffer, returned to the
 * firmware by the WBM with cookie, a word-1 value with the buffer kind in
 * bits 28-31) into the TCL's data ring 0: 0, WAL_TID_DUMMY_RING_FULL (an
 * error trace) or WAL_TID_DUMMY_BAD_ARG. */
uint32_t wal_tid_dummy_frame_into_tcl(wal_pdev *pdev, uint32_t cookie);
/* The posting status (WAL_TID_DUMMY_BAD_ARG for bad arguments). */
uint32_t wal_vdev_delete_all_peer_queue_dummy_frame_into_tqm(wal_vdev *vdev, uint32_t buffer_id);

/* Sets one delete step bit of the peer (QPEER_F_DEL_STEP*) and posts the
 * delete confirmation, message 10, once all five are in. */
void wal_peer_del_step_done(wal_peer *peer, uint32_t bit);
/* Sets state bit bit (0-31) of a queue-cache peer atomically.  A delete
 * step bit goes through wal_peer_del_step_done, so the last step posts the
 * confirmation (message 10) once; no other bit posts anything. */
void wal_peer_state_bit_set(qcache_peer *qpeer, uint32_t bit);
#define WAL_PEER_DEL_STEPS_ALL 0x40048C00u
#define WAL_PEER_DEL_CONF_MSG 10u

/* ---- peer creation: helpers and records (wal_peer_create.cpp) ---------------------- */

/* type_flags bits creation sets beside QPEER_T_*. */
#define QPEER_T_MCAST_ENTRY (1u << 12)     /* a separate multicast entry exists */
#define QPEER_T_AST_RELEASED (1u << 14)
#define QPEER_T_BIT18 (1u << 18)
#define QPEER_T_TYPE6 (1u << 30)
/* Own-address, self and type-6 peers: no association block, not counted. */
#define QPEER_T_NOT_ORDINARY (QPEER_T_TYPE1 | QPEER_T_SELF | QPEER_T_TYPE80 | QPEER_T_TYPE6)
/* qpeer_flags bits creation sets. */
#define QPEER_F_OWN_ADDR (1u << 3)
/* The same bit read as "data allowed" by the transmit data engine: set at
 * creation for own-address peers, by the host's authorisation and by a
 * key's transmit half; cleared by a de-authorisation and while the
 * handshake's message 3 holds the peer's data. */
#define QPEER_F_DATA_ALLOWED (1u << 3)
#define QPEER_F_VDEV_FLOW (1u << 21)
/* location bit 12: the peer's queues are not blocked until association. */
#define QPEER_LOC_NO_ASSOC_BLOCK (1u << 12)
/* peer_flgs bits creation sets. */
#define WAL_PEER_FLGS_DBG (1u << 8)

/* Extension record (412 bytes): the on-chip AST indexes at 0 and 2
 * (wal_ast.h), then the second hardware peer record and the multicast
 * entry's index. */
#define WAL_PEER_EXT_BYTES 412u
#define WAL_PEER_EXT_KEY2_OFF 4u           /* void * */
#define WAL_PEER_EXT_MCAST_AST_OFF 8u      /* u16, 0xFFFF none */
/* The TIDs being reconstructed (u32, one bit per TID number, atomic) and
 * the fragmented-TID mask reconstruction logs (u32). */
#define WAL_PEER_EXT_RECON_MASK_OFF 20u
#define WAL_PEER_EXT_FRAG_TID_OFF 24u
/* The peer's transmit-notify word on its pdev (u32, wal_peer_migrate.h). */
#define WAL_PEER_EXT_NOTIFY_WORD_OFF 28u
/* The peer's beamforming record (wal_peer_txbf). */
#define WAL_PEER_EXT_TXBF_OFF 128u
static_assert(WAL_PEER_EXT_TXBF_OFF + sizeof(wal_peer_txbf) <= WAL_PEER_EXT_BYTES,
              "the beamforming record fits the extension record");
/* The peer's beamforming record in its extension record; none without one. */
inline wal_peer_txbf *wal_peer_txbf_of(const wal_peer *peer)
{
    return peer != nullptr && peer->ext != nullptr
               ? reinterpret_cast<wal_peer_txbf *>(static_cast<uint8_t *>(peer->ext) + WAL_PEER_EXT_TXBF_OFF)
               : nullptr;
}

/* Hardware peer record bytes creation fills beside wal_ast.h's. */
#define WAL_SW_PEER_KEY_LINK 742u          /* link byte */
#define WAL_SW_PEER_KEY_NEXT 744u          /* next record of the handle's chain */
#define WAL_SW_PEER_KEY_AF_REMOTE_LOCAL 0x2u   /* alloc flags: remote record held locally */
void *wal_sw_peer_key_next(const void *sw_peer_key);
void wal_sw_peer_key_next_set(void *sw_peer_key, void *next);

/* Peer data block (4096 bytes) fields, by byte offset. */
#define WAL_PEER_DATA_BYTES 4096u
#define WAL_PEER_DATA_W0_OFFSET 864u       /* word 0 points this far into the block */
#define WAL_PEER_DATA_MAC_OFF 4u
#define WAL_PEER_DATA_ID0_OFF 10u          /* u16 sw_peer_id */
#define WAL_PEER_DATA_ID1_OFF 12u          /* u16 sw_peer_id */
#define WAL_PEER_DATA_FLAGS_OFF 28u        /* u32: bits 0-8 set at creation */
#define WAL_PEER_DATA_FLAGS2_OFF 32u       /* u32: bits 0-9 cleared at creation */
#define WAL_PEER_DATA_SCHED_OFF 36u        /* void *: the scheduler record */
#define WAL_PEER_DATA_MUTEX_OFF 40u        /* kora_mutex_t */
#define WAL_PEER_DATA_MODE_WORD_OFF 56u    /* u16 peer mode: 8, bit 8 station, bit 9 AP */
#define WAL_PEER_DATA_MODE2_OFF 58u        /* u16: bit 8 on AP vdevs with flag bit 25 */
#define WAL_PEER_DATA_CREATE_FLAGS_OFF 60u /* u8 creation flags */
#define WAL_PEER_DATA_DEFAULT_OFF 62u      /* u16, 100 for own-address peers */
#define WAL_PEER_DATA_WINDOW_OFF 64u       /* u16, 0x200 */
#define WAL_PEER_DATA_AP_FLAGS_OFF 68u     /* u32: bit 0 a peer of an AP's BSS */
#define WAL_PEER_DATA_OWN_STATE_OFF 72u    /* void *: a station's own-address state */
#define WAL_PEER_DATA_COUNTERS_OFF 80u     /* 4 x u64 */
#define WAL_PEER_DATA_RX_TS_OFF 112u       /* 8 x {u8 flag, 7 pad, u64 time} */
#define WAL_PEER_DATA_RX_TS_ENTRIES 8u
#define WAL_PEER_DATA_RX_TSF_OFF 240u      /* 2 x u32, u64, 4 x 2 x u64 */
#define WAL_PEER_DATA_ADDR_A_OFF 320u      /* 3 x 6 bytes: address types A, B, C */
/* Statistics block: the two last-rate halfwords. */
#define WAL_PEER_STATS_LAST_RATE_OFF 0u
#define WAL_PEER_STATS_POOL 4u             /* soc pool slot of statistics blocks */
#define WAL_PEER_POOL_SCHED_REC 27u        /* soc pool slot of scheduler records */

/* Address kinds of wal_peer_set_addr_type. */
#define WAL_PEER_ADDR_TYPE_A 0u
#define WAL_PEER_ADDR_TYPE_B 1u
#define WAL_PEER_ADDR_TYPE_C 2u

/* Pdev events creation publishes: {handle} and {u16 index, u16 pad, handle}. */
#define WAL_PEER_CREATE_EVT_MAP_BYTES 8u

/* What creation reads of its soc and pdevs, and the counts it keeps. */
struct wal_peer_create_pdev {
    uint32_t peer_count;          /* ordinary peers of AP vdevs */
    uint32_t link_word;           /* 1: non-own peers of vdevs with flag 20 or 25 get AST flag 0x100 */
    uint8_t ast_cfg;              /* bit 0: AST flag 0x400 on APs; bit 4: no AST flag 0x1000 */
    uint8_t pad[3];
    uint32_t cfg_word;            /* bit 3: value of peer parameter 0x36 */
    uint32_t data_word;           /* bit 28: a WMM failure under the TQM-flush bypass */
};
struct wal_peer_create_state {
    uint32_t soc_opt;             /* bit 1: no creation-time TIDs, priority 1 on APs */
    uint32_t dbg_switch;          /* non-zero: peer_flgs bit 8 */
    uint64_t self_tid_mask;       /* TIDs every type-0x81 peer gets */
    uint16_t soc_peer_count;      /* ordinary peers of AP vdevs, all pdevs */
    uint16_t pad;
    wal_peer_create_pdev pdev[WAL_PEER_MAX_PDEVS];
};
wal_peer_create_state *wal_peer_create_state_get(void);

/* A queue-cache entry and a slot: the sw_peer_id, or 0xFFFF with nothing kept. */
uint16_t wal_qcache_peer_alloc(wal_pdev *pdev, uint32_t priority);
/* A hardware peer record for the peer (alloc_flag as the type table), or none. */
void *ar_wal_sw_peer_key_alloc(wal_vdev *vdev, wal_peer *peer, uint32_t alloc_flag);
void ar_wal_sw_peer_key_free(void *sw_peer_key, wal_pdev *pdev);
/* Creates the TIDs of mask (bit n: TID n), lowest first: 0 or the first failing status. */
uint32_t wal_peer_alloc_tids_by_mask(wal_peer *peer, uint64_t mask);
void wal_peer_set_addr_type(wal_peer *peer, uint32_t kind, const uint8_t mac[6]);
void wal_peer_init_rx_tsf(wal_peer *peer);
uint32_t wal_peer_needs_assoc_block(sw_peer_id_t sw_peer_id);

/* MAC addresses of a peer by kind: 0 and 1 the transmit peer entry's first
 * and second address, 2 the address the MAC matches (the on-chip AST
 * record's, or for a multi-link link on a vdev with WAL_VDEV_FLAGS2_MLD_TX
 * the transmit entry's MLD address), 3 the address of the peer's vdev
 * slot.  out is left alone when there is nothing to copy. */
#define WAL_PEER_MAC_TX0 0u
#define WAL_PEER_MAC_TX1 1u
#define WAL_PEER_MAC_AST 2u
#define WAL_PEER_MAC_VDEV 3u
#define WAL_VDEV_FLAGS2_MLD_TX (1u << 4)
void wal_peer_get_mac_addr_by_kind(wal_peer *peer, uint32_t kind, uint8_t out[6]);
/* The address frames to the peer are sent from. */
void wal_peer_get_tx_mac_addr(wal_peer *peer, uint8_t out[6]);
/* Bits 29-31 of word 1 of the peer's AST record, 0 without one. */
uint32_t wal_peer_ast_flags_get(wal_peer *peer);

/* ---- peer deletion (wal_peer_mgmt.cpp) ------------------------------------------------ */

/* The thread message that carries a deleting peer to each WLAN thread. */
#define WAL_PEER_DEL_MSG 9u
/* Deletions a pdev runs at once; the next waits for a confirmation. */
#define WAL_PEER_DELETES_MAX 10u
/* qpeer_flags: the confirmation (message 10) has been claimed for posting:
 * whoever sets it first posts, every later caller does nothing. */
#define QPEER_F_DEL_CONF_POSTED (1u << 31)
/* life_flags bits. */
#define WAL_PEER_LIFE_TCL_CMD (1u << 1)       /* command 6 posted at resume */
#define WAL_PEER_LIFE_TX_DE (1u << 2)         /* command 7 submitted on "WLAN_TX_DE" */
#define WAL_PEER_LIFE_TQM_FLUSH (1u << 5)     /* scheduler step ran, flush outstanding */
#define WAL_PEER_LIFE_SCHED (1u << 7)
#define WAL_PEER_LIFE_CONFIRMED (1u << 8)
#define WAL_PEER_LIFE_DEL_ALL (1u << 9) /* released by its vdev's delete-all */
/* A delete-all's peer left the transmit data engine, and the scheduler. */
#define WAL_PEER_LIFE_DEL_ALL_TX_DE (1u << 12)
#define WAL_PEER_LIFE_DEL_ALL_SCHED (1u << 13)
/* qpeer_flags of a delete-all's peer: out of the scheduler and the
 * transmit path (set by "WLAN_SCHED0"); its release is
 * QPEER_F_TIDS_RELEASED. */
#define QPEER_F_DEL_ALL_SCHED_DONE QPEER_F_DEL_STEP2
/* The deletion waits for the peer's local frames (set by the data engine's
 * step), and the wait ended (set once, by whichever side saw the last). */
#define WAL_PEER_LIFE_LFRAME_WAIT (1u << 10)
#define WAL_PEER_LIFE_LFRAME_DONE (1u << 11)
/* Indexes of the handle's delete timing words. */
#define WAL_PEER_DEL_T_START 0u               /* start; the duration after confirmation */
#define WAL_PEER_DEL_T_RESUME 1u
#define WAL_PEER_DEL_T_BE 2u
#define WAL_PEER_DEL_T_TX_DE 3u
#define WAL_PEER_DEL_T_TAC 4u
#define WAL_PEER_DEL_T_SCHED 5u
#define WAL_PEER_DEL_T_TQM 6u
/* Peer trace: record kind 1 (code 0x1000A with the thread and MAC id) and
 * the step codes of its first word. */
#define WAL_PEER_TRACE_LIFE 0x1000Au
#define WAL_PEER_TRACE_STEP_MSG 1u
#define WAL_PEER_TRACE_STEP_RESUME 6u
#define WAL_PEER_TRACE_STEP_TQM_DONE 8u
#define WAL_PEER_TRACE_STEP_CONF 9u
/* Transmit classifier peer commands. */
#define WAL_PEER_TCL_CMD_RESUME 6u
#define WAL_PEER_TCL_CMD_TX_DE 7u
#define WAL_PEER_TCL_CMD_ALL_PEERS 15u
/* TQM command that flushes a peer's queues. */
#define WAL_TQM_CMD_PEER_FLUSH 4u
/* Delete-all words of the vdev's peer bookkeeping that the deletion keeps. */
#define WAL_VDEV_DEL_ALL_W_PENDING 0u         /* peers whose release is outstanding */
#define WAL_VDEV_DEL_ALL_W_TID_RELEASE 1u     /* of them, peers with TIDs to release */
#define WAL_VDEV_DEL_ALL_W_COUNTED 2u         /* deleted peers with a counted word */
#define WAL_VDEV_DEL_ALL_W_STATE 3u           /* the transmit side's stages: */
#define WAL_VDEV_DEL_ALL_TCL_DONE (1u << 3)   /* the vdev's TCL dummy frame came back */
#define WAL_VDEV_DEL_ALL_TQM_DONE (1u << 4)   /* the vdev's TQM dummy frame came back */
/* wal_vdev_peer_bk.flags: a delete-all of the vdev runs. */
#define WAL_VDEV_DEL_ALL_IN_PROGRESS 0x1u
/* Thread message to the pdev's owner once every peer a delete-all queued
 * is released (p1: the WAL vdev). */
#define WAL_VDEV_DEL_ALL_PEER_CONF_MSG 125u
/* Longest delete list a walk follows. */
#define WAL_VDEV_DEL_ALL_MAX_PEERS 4096u
/* Trace record types of the exchange. */
#define WAL_VDEV_DEL_ALL_TRACE_TID_CONF 4u
#define WAL_VDEV_DEL_ALL_TRACE_RESUME 6u
#define WAL_VDEV_DEL_ALL_TRACE_SKIP 7u
#define WAL_VDEV_DEL_ALL_TRACE_RELEASED 8u
#define WAL_VDEV_DEL_ALL_TRACE_LAST 9u
#define WAL_VDEV_DEL_ALL_TRACE_MSG 11u
/* Starts the vdev's delete-all exchange (on "WLAN BE", after the WLAN
 * layer reset the state with start 1 and queued the peers): marks the
 * queued peers, queues the vdev's TCL dummy frame, confirms bit 6 when no
 * local frame is queued and posts message 124 to "WLAN BE" and
 * "WLAN_TX_DE".  A vdev without a delete-all in progress only logs. */
void wal_vdev_delete_all_peer_resume(wal_vdev *vdev);
/* Message 124 (p1: the WAL vdev) on "WLAN BE", "WLAN_TX_DE" and
 * "WLAN_SCHED0": each releases its part of the queued peers; other
 * threads only log. */
void wal_vdev_delete_all_peer_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Continues the vdev's peer-deletion sequence at stage (1: after the
 * receive side marked the peers): the sequence's stages are not run from
 * here.  The entry sits in wal_peer_del_calls.cpp, a file of its own. */
void wal_vdev_delete_peers_next(wal_vdev *vdev, uint32_t stage);
/* The peer's receive clean-up for a code (11: from the receive side): no
 * receive state is released here (wal_peer_del_calls.cpp). */
void wal_peer_rx_cleanup(wal_peer *peer, uint32_t code);

/* Starts the deletion of a live peer; a second call for the same peer
 * stops the image. */
void _wal_peer_free(wal_peer *peer);
/* Runs a deferred or immediate deletion: posts message 9 to the threads. */
void wal_peer_delete_resume(wal_peer *peer);
/* Handler of message 9 on "WLAN BE", "WLAN_TX_DE", "WLAN TAC0" and
 * "WLAN_SCHED0" (p1: the peer). */
void _wal_peer_del_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Completion of the TQM flush of a peer without TIDs. */
void wal_peer_tqm_flush_done(void *peer, uint32_t status);
/* The same as the TQM flush notification (message 50) calls it. */
void wal_peer_tqm_flush_cb(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code);
/* The confirmation: frees every record of the peer (on the pdev's peer
 * thread, called by the WLAN layer's handler of message 10). */
void wal_peer_delete_conf_msg_hdlr(wal_peer *peer);
/* Posts a peer command (peer none with command 15: every peer) to the
 * transmit classifier's command ring: 0, or WAL_PEER_TCL_CMD_RING_FULL
 * when no ring entry came free within WAL_PEER_TCL_CMD_TRIES tries. */
uint32_t wal_peer_tcl_cmd(wal_peer *peer, uint32_t cmd);
/* TWT: pause (resume 0) sets the peer's TWT pause bit, resume clears it;
 * the in-SP mark (out_of_sp 0) of its queue-cache entry.  The scheduler's
 * TWT policy reads both.  With the pdev's MAC option on, a pause also
 * sends the MAC peer command that holds the peer's PPDUs in the MAC, the
 * in-SP mark the one that serves them, and a resume of a paused peer the
 * same serving command (the MAC would hold it for good otherwise). */
void wal_peer_twt_pause_set(wal_peer *peer, uint32_t resume);
void wal_peer_twt_sp_set(wal_pdev *pdev, wal_peer *peer, uint32_t out_of_sp);
/* 1 while the MAC holds the peer's PPDUs for TWT (the pdev's MAC option
 * on and the peer paused), so that what is queued for it goes on the air
 * only at its next in-SP command; else 0. */
uint32_t wal_peer_twt_mac_holds(const wal_peer *peer);
/* Turns the MAC option of the TWT peer commands on or off (off at attach). */
void wal_pdev_twt_mac_option_set(wal_pdev *pdev, uint32_t on);
#define WAL_PEER_TCL_CMD_TRIES 8u
#define WAL_PEER_TCL_CMD_RETRY_US 10000u
#define WAL_PEER_TCL_CMD_RING_FULL 8u
/* The same command handed to the transmit path as a TQM descriptor:
 * 0 or the posting's status. */
uint32_t wal_peer_tcl_cmd_submit(wal_peer *peer, uint32_t cmd);
/* The pdev's peer-processing thread idx (0: "WLAN TAC0", 1: "WLAN_SCHED0"
 * in this image), as its thread record names them. */
uint32_t wal_pdev_peer_thread_id(const wal_pdev *pdev, uint32_t idx);
/* Appends a peer trace record: code | thread << 8 | MAC id << 28. */
void wal_peer_trace(const wal_peer *peer, uint32_t code, const uint32_t *rec, uint32_t bytes);
/* Claims the peer's confirmation and posts message 10 to the pdev's peer
 * thread: 1 posted, 0 when another caller claimed it first (or no entry).
 * Every poster of message 10 goes through here. */
uint32_t wal_peer_delete_conf_post(wal_peer *peer);
