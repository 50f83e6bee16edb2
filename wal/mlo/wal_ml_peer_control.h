/*
 * Multi-link peers: one station associated over up to four links.  Each
 * link is an ordinary WAL peer; the multi-link peer record (wal_ml_peer)
 * ties the links together, says which chip and hardware link each sits
 * on and which role each plays, and points at the per-station multi-link
 * context (wal_ml_peer_mlo).
 *
 * Records come from the soc's multi-link peer pool (peer pool slot 2),
 * contexts from slot 3, both at priority 9; the soc's id table maps an
 * ml_peer_id to its record and the soc's multi-link bitmap says which ids
 * are in use.  wal_peer_init_ml_peer attaches a link (from the WMI
 * association or from a partner's association message) and
 * wal_ml_peer_detach_link, from a link peer's final free, removes it;
 * both run under the soc's multi-link peer lock on the thread of the
 * host's peer commands.  The queries read the record without a lock.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_connection_pause_rec.h"

struct wal_peer;
struct qcache_peer;

/* ---- the link record ------------------------------------------------------------------------ */

/* Link word bits. */
#define WAL_ML_LINK_VALID (1u << 0)
#define WAL_ML_LINK_ACTIVE (1u << 1)
#define WAL_ML_LINK_PRIMARY (1u << 2)
#define WAL_ML_LINK_ASSOC (1u << 3)
#define WAL_ML_LINK_CHIP_SHIFT 4 /* bits 4-6 */
#define WAL_ML_LINK_CFG_SHIFT 7  /* bits 7-14, copied unchanged */
#define WAL_ML_LINK_HW_SHIFT 15  /* bits 15-17 */
#define WAL_ML_LINK_IDX_SHIFT 18 /* bits 18-19 */
#define WAL_ML_LINK_MASTER (1u << 20)
#define WAL_ML_LINK_ANCHOR (1u << 21)
#define WAL_ML_LINK_CONFIGURED (1u << 22)
#define WAL_ML_LINK_DISABLED (1u << 24)
#define WAL_ML_LINK_LOST (1u << 25)
#define WAL_ML_LINK_MCAST (1u << 26)
#define WAL_ML_LINK_EMLSR_SUB_MASK (7u << 27)
#define WAL_ML_LINK_EMLSR_SUB_PRIMARY (1u << 27)
#define WAL_ML_LINK_EMLSR_SUB_OTHER (1u << 28)
#define WAL_ML_LINK_EMLSR (1u << 31)

/* Link state word of a filled link. */
#define WAL_ML_LINK_STATE_PRIMARY 0x9E01FFFFu
#define WAL_ML_LINK_STATE_OTHER 0x1E000000u

struct wal_ml_link {
    uint32_t link_word;  /* WAL_ML_LINK_* */
    uint32_t peer_word;  /* bits 0-15 sw_peer_id (0xFFFF none), 16-23 vdev id */
    uint32_t link_state; /* bits 0-16 TIDs owned, 25-28 and 31 status */
};
static_assert(sizeof(wal_ml_link) == 12, "link record is three words");

#define WAL_ML_MAX_LINKS 4u
/* Hardware link ids a link record can name. */
#define WAL_ML_HW_LINK_MAX 6u
#define WAL_ML_LINK_IDX_NONE 255u
#define WAL_ML_HW_LINK_NONE 255u

/* ---- the per-station multi-link context ------------------------------------------------------ */

/* Receive block-ack parameters of one TID that wait for the station's
 * links: a receive set-up made before every link existed (mlo_blockack.h)
 * stays here, not yet applied, until a partner link reports its
 * parameters or creates the TID. */
struct wal_ml_partner_ba {
    uint32_t seq_st;
    uint32_t win_sz;
    uint8_t tid;
    uint8_t applied; /* 0xFF not yet applied, 1 applied */
    uint8_t state;   /* bit 0 used */
    uint8_t pad;
};
static_assert(sizeof(wal_ml_partner_ba) == 12, "partner block-ack slot is 12 bytes");
#define WAL_ML_PARTNER_BA_PENDING 0xFFu
#define WAL_ML_PARTNER_BA_APPLIED 1u

/* assoc_ipc bits. */
#define WAL_ML_IPC_RCVD_MASK 0x3Fu /* peer_assoc_ipc_revd_bmap, bit per link index */
#define WAL_ML_IPC_DEL_ACK_SHIFT 7 /* bits 7-14: deleted links acknowledged, a bit each */
/* prio_word: bits 6-7 local links. */
#define WAL_ML_PRIO_LOCAL_SHIFT 6

struct wal_ml_peer_mlo {
    uint32_t assoc_ipc;     /* bits 0-5 peer_assoc_ipc_revd_bmap, 7-14 deleted links acked */
    uint32_t prio_word;     /* bits 6-7 local links; 8 priority valid; 9 bandwidth update */
    uint16_t mld_ast_index; /* 0xFFFF none */
    uint8_t mld_mac[6];     /* the station's MLD address */
    uint32_t security;      /* WAL_ML_SEC_*: key-aspect reports and unblock requests */
    uint8_t set_key_pending_bmap;
    uint8_t tid_link_mask[8]; /* TIDs 0-7: bit per link index, 0x0F at creation */
    /* Key reports of kinds 1-3 (entries 0-2): a bit per reporting link
     * index, so that a repeated report counts once. */
    uint8_t key_report_links[3];
    uint32_t tlt_state[9]; /* TIDs 0-7, then one shared by TIDs above 7 */
    uint8_t host_prio[4];  /* hw_link_ids in the host's priority order */
    uint8_t host_prio_valid;
    uint8_t host_prio_cnt;      /* links the host ranked (wal_ml_peer_link_prio_set) */
    uint8_t prio_ranked_above;  /* link indexes the host ranked above this link */
    uint16_t host_prio_vals[4]; /* the four values stored with the ranking */
    uint8_t prio_order[3]; /* computed priority order (link indexes) */
    uint32_t host_tx_link_bitmap;
    uint32_t tlt_active_tids;        /* TIDs activated for TID-to-link mapping, bit per TID number */
    volatile uint32_t deleted_links; /* link indexes a partner's link delete removed (atomic) */
    wal_ml_partner_ba partner_ba[8]; /* TIDs 0-7 */
    wal_ml_pause_state pause;        /* multi-link connection pause (wal_ml_connection_pause.cpp) */
    /* ---- multi-link transmit control (wal_mlo_tx.cpp) ---- */
    uint8_t stako_done; /* the kickout was reported to the WLAN layer */
    uint8_t pad_stako;
    uint16_t bar_retries;  /* management BARs of the kickout tried */
    uint16_t peer_counter; /* the partners' counter (type 28), under the record's mutex */
    uint16_t pad_counter;
    /* Consecutive failed PPDUs of the multi-link peer on its primary link,
     * under the record's mutex (the excessive-retry kickout). */
    uint32_t consec_ppdu_fail;
    /* ---- EMLSR beacon protection (wal_vdev_emlsr.cpp) ---- */
    /* The start timer (its expiry is the transmit and receive abort before
     * the anchor's beacon) and the defer timer (its expiry re-enables the
     * links' association ids), both with the ml_peer_id as argument. */
    cmnos_timer bcn_prot_timer;
    cmnos_timer bcn_prot_defer_timer;
    uint32_t bcn_prot_status; /* WAL_ML_BCN_PROT_* */
    uint32_t bcn_prot_ml_id;  /* the station's ml_peer_id, the timers' argument */
    /* ---- multi-link power save (wal_ps_ap.cpp) ---- */
    /* Bits 0-3: the station is in power save on that link index; bits
     * 8-11: that link's power state was recorded (atomic). */
    volatile uint32_t ps_link_pm;
};
#define WAL_ML_PS_LINK_PM_MASK 0xFu
#define WAL_ML_PS_LINK_KNOWN_SHIFT 8
/* The two timers are bound (a context cleared with its record has
 * neither bound nor listed timers: nothing is disarmed then). */
#define WAL_ML_BCN_PROT_BOUND (1u << 0)
#define WAL_ML_BCN_PROT_RUNNING (1u << 1)
#define WAL_ML_BCN_PROT_DEFER (1u << 16)
#define WAL_ML_MLO_ELEM_BYTES 328u
static_assert(sizeof(wal_ml_peer_mlo) <= WAL_ML_MLO_ELEM_BYTES, "context fits its pool element");

/* Security word: bits 0-5 the links expected to report their key
 * aspects, bits 6-11 those that did (kind 0 reports, a bit per link
 * index). */
#define WAL_ML_SEC_ASPECT_EXPECTED_MASK 0x3Fu
#define WAL_ML_SEC_ASPECT_REPORTED_SHIFT 6
/* The master asked for the unicast key's block, and told the partner
 * links that the key is in effect: once per key installation, until the
 * last partner's kind-2 report. */
#define WAL_ML_SEC_KEY_BLOCKED (1u << 23)
#define WAL_ML_SEC_KEY_TOLD (1u << 24)
/* Security word: the two unblock requests the association consumes. */
#define WAL_ML_SEC_UNBLOCK_A (1u << 21)
#define WAL_ML_SEC_UNBLOCK_B (1u << 22)
/* wal_peer.ml_sec_unblock */
#define WAL_ML_SEC_UNBLOCK_CNT_MASK 0x7Fu
#define WAL_ML_SEC_UNBLOCK_WAS_A (1u << 7)
#define WAL_ML_SEC_UNBLOCK_WAS_B (1u << 8)
/* The block of an association's security unblock: module 79, TIDs 0-16,
 * filter 1. */
#define WAL_ML_SEC_PAUSE_MODULE 79u
#define WAL_ML_SEC_PAUSE_TIDS 0x1FFFFu
#define WAL_ML_SEC_PAUSE_FILTER 1u

/* ---- the multi-link peer record --------------------------------------------------------------- */

/* Identity word. */
#define WAL_ML_ID_NUM_LINKS_MASK 0x3u
#define WAL_ML_ID_ID_SHIFT 2 /* bits 2-13 ml_peer_id */
#define WAL_ML_ID_ID_MASK (0xFFFu << WAL_ML_ID_ID_SHIFT)
#define WAL_ML_ID_PRIMARY_IDX_SHIFT 14  /* bits 14-16 */
#define WAL_ML_ID_PRIMARY_CHIP_SHIFT 17 /* bits 17-18 */
#define WAL_ML_ID_CFG_COUNT_SHIFT 19    /* bits 19-21 */
#define WAL_ML_ID_BIT22 (1u << 22)
#define WAL_ML_ID_LOCAL_SHIFT 24 /* bits 24-25 */
#define WAL_ML_ID_IN_USE (1u << 26)
#define WAL_ML_ID_EMLSR (1u << 27)
#define WAL_ML_ID_KEY (1u << 28)
#define WAL_ML_ID_ANCHOR_SHIFT 29 /* bits 29-30 */

/* flags word (atomic). */
#define WAL_ML_F_NO_LOCAL (1u << 0) /* the last local link is being deleted */
#define WAL_ML_F_MUTEX_INIT (1u << 1)
#define WAL_ML_F_FREEING (1u << 2)
#define WAL_ML_F_M4_SENT (1u << 3) /* message 4 of the handshake went out on a link */
#define WAL_ML_F_MIGRATING (1u << 4)
#define WAL_ML_F_RECOVERY (1u << 5) /* multi-link recovery: links of a crashed chip get blocked */

/* flags byte. */
#define WAL_ML_FB_PARTNER_CHIP (1u << 0)
#define WAL_ML_FB_TYPE_503 (7u << 1)
#define WAL_ML_FB_BOTH_TYPES (1u << 4)

/* Platform chip-type codes. */
#define WAL_ML_CHIP_TYPE_A 0x503u
#define WAL_ML_CHIP_TYPE_B 0x505u

struct wal_ml_peer {
    uint32_t id_word;           /* WAL_ML_ID_* */
    uint8_t primary_hw_link[4]; /* by chip id: the primary link's hw_link_id */
    uint8_t chip_bitmap;        /* bits 0-3 chips with links, 4-7 partner chips */
    uint8_t flags_byte;         /* WAL_ML_FB_* */
    uint8_t attached;           /* queue-cache entries that point at the record */
    uint8_t pad;
    volatile uint32_t flags; /* WAL_ML_F_*; atomic read-modify-write only */
    wal_ml_link links[WAL_ML_MAX_LINKS];
    uint32_t owner;
    wal_ml_peer_mlo *mlo;
    uint32_t emlsr;              /* bit 0, 1-16 padding, 17-25 transition, 26-29, 30-31 MAC id */
    kora_mutex_t mutex;          /* TID-to-link state, role bits, statistics */
    uint8_t tlt_link_bitmap[32]; /* per TID: link indexes its transmission may use */
};
#define WAL_ML_PEER_ELEM_BYTES 152u
static_assert(sizeof(void *) != 4 || sizeof(wal_ml_peer) <= WAL_ML_PEER_ELEM_BYTES, "record fits its pool element");

/* ---- the configuration block of an association ------------------------------------------------ */

/* Word 0. */
#define WAL_ML_CFG_NUM_LINKS_MASK 0x3u
#define WAL_ML_CFG_ID_SHIFT 2        /* bits 2-13 ml_peer_id, 0xFFF allocate */
#define WAL_ML_CFG_LINK_IDX_SHIFT 14 /* bits 14-15 the calling peer's link index */
#define WAL_ML_CFG_IPC_INIT (1u << 16)
/* Word 1 (partner parameters). */
#define WAL_ML_CFG_SENDER_ID_SHIFT 3   /* bits 3-18 */
#define WAL_ML_CFG_SENDER_IDX_SHIFT 19 /* bits 19-20 */
/* Link-info words. */
#define WAL_ML_LI_VALID (1u << 0)
#define WAL_ML_LI_ACTIVE (1u << 1)
#define WAL_ML_LI_PRIMARY (1u << 2)
#define WAL_ML_LI_ASSOC (1u << 3)
#define WAL_ML_LI_CHIP_SHIFT 4 /* bits 4-6 */
#define WAL_ML_LI_CFG_SHIFT 7  /* bits 7-14 */
#define WAL_ML_LI_HW_SHIFT 15  /* bits 15-17 */
#define WAL_ML_LI_MASTER (1u << 18)
#define WAL_ML_LI_ANCHOR (1u << 19)
#define WAL_ML_LI_VDEV_SHIFT 20 /* bits 20-27 */
#define WAL_ML_LI_DISABLED (1u << 28)
/* EMLSR word: bit 30 is the flags byte's bit 0 for a non-primary link. */
#define WAL_ML_EMLSR_CFG_MASK 0x3FFFFFFFu
#define WAL_ML_EMLSR_PARTNER (1u << 30)

struct __attribute__((packed)) wal_ml_peer_cfg {
    uint32_t w0;
    uint32_t w1;
    uint32_t link_info[WAL_ML_MAX_LINKS];
    uint8_t peer_mld[6];
    uint8_t own_mld[6];
    uint32_t emlsr;
};
static_assert(sizeof(wal_ml_peer_cfg) == 40, "configuration block is 40 bytes");
static_assert(offsetof(wal_ml_peer_cfg, peer_mld) == 24 && offsetof(wal_ml_peer_cfg, emlsr) == 36,
              "configuration block layout");

/* ---- status codes ------------------------------------------------------------------------------- */

#define WAL_ML_OK 0u
#define WAL_ML_E_NO_MEM 2u  /* no record or context left */
#define WAL_ML_E_BAD_ID 3u  /* id at or above the soc's maximum, or taken */
#define WAL_ML_E_BAD_CFG 4u /* no configuration, or none of the host's links usable */

/* ---- field readers ------------------------------------------------------------------------------ */

inline uint32_t wal_ml_peer_id_of(const wal_ml_peer *ml) { return (ml->id_word >> WAL_ML_ID_ID_SHIFT) & 0xFFFu; }
inline uint32_t wal_ml_peer_num_links(const wal_ml_peer *ml) { return ml->id_word & WAL_ML_ID_NUM_LINKS_MASK; }
inline uint32_t wal_ml_peer_local_links(const wal_ml_peer *ml) { return (ml->id_word >> WAL_ML_ID_LOCAL_SHIFT) & 3u; }
inline uint32_t wal_ml_peer_primary_idx(const wal_ml_peer *ml)
{
    return (ml->id_word >> WAL_ML_ID_PRIMARY_IDX_SHIFT) & 7u;
}
inline uint32_t wal_ml_link_sw_peer_id(const wal_ml_link *l) { return l->peer_word & 0xFFFFu; }
inline uint32_t wal_ml_link_chip(const wal_ml_link *l) { return (l->link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u; }
inline uint32_t wal_ml_link_hw(const wal_ml_link *l) { return (l->link_word >> WAL_ML_LINK_HW_SHIFT) & 7u; }
/* Bit per link index whose record is valid. */
uint32_t wal_ml_peer_valid_links(const wal_ml_peer *ml);
/* Sets ml_peer_id in the identity word (a record built by hand, tests). */
inline void wal_ml_peer_id_set(wal_ml_peer *ml, uint32_t id)
{
    ml->id_word = (ml->id_word & ~WAL_ML_ID_ID_MASK) | ((id & 0xFFFu) << WAL_ML_ID_ID_SHIFT);
}

/* ---- operations ---------------------------------------------------------------------------------- */

/* 1 when the link index is the multi-link peer's primary link. */
uint32_t wal_ml_peer_is_primary_link(const wal_ml_peer *ml, uint32_t link_idx);

/* The host's multi-link peer count capped at 288, or at 100 in the
 * factory-test mode. */
uint32_t wal_ml_peer_max_count(void);
/* A record from the pool for cfg's ml_peer_id (0xFFF: the pool index is
 * the id); the id table entry is written and the record reset.  None with
 * *status WAL_ML_E_BAD_ID for an id at or above the soc's maximum or one
 * whose table entry is taken, WAL_ML_E_NO_MEM on an empty pool (an error
 * trace either way). */
wal_ml_peer *wal_ml_peer_alloc(const wal_ml_peer_cfg *cfg, uint32_t *status);
/* Clears the record (its context, when it has one, is kept and cleared),
 * sets the id's in-use bit, stores the id and sets every link's
 * sw_peer_id to 0xFFFF. */
void wal_ml_peer_reset(wal_ml_peer *ml, uint32_t ml_peer_id);
/* The record of ml_peer_id, or none (0xFFFF, an id at or above the soc's
 * maximum, or an entry without the valid bit); 0xFFFF and an id out of
 * range also record an error trace. */
wal_ml_peer *wal_get_ml_peer(uint32_t ml_peer_id);
/* The same lookup without the trace, for ids that come from outside (a
 * partner's message): none for any id that names no record. */
wal_ml_peer *wal_get_ml_peer_noassert(uint32_t ml_peer_id);
/* 1 for a peer that is not a link of a multi-link peer, else the master
 * bit of the peer's own link record. */
uint32_t wal_peer_is_primary_link(const wal_peer *peer);
/* Attaches a link (peer may be none for partner parameters that arrive
 * before a local link exists).  WAL_ML_OK, or a status and nothing attached
 * when no record could be had or the configuration is refused. */
uint32_t wal_peer_init_ml_peer(wal_peer *peer, const wal_ml_peer_cfg *cfg, uint32_t owner);
/* Removes the entry's link; frees the record when no local link remains
 * and no other entry points at it. */
void wal_ml_peer_detach_link(qcache_peer *e);
/* Returns the station's MSDU-queue records (the TQM's peer-TID table
 * under its ml_peer_id) to the TQM's pool, keeping those whose queue still
 * holds MSDUs; only on the primary chip or for the primary link. */
void wal_ml_peer_release_queue_entries(qcache_peer *e);
/* The 12-bit id; 0xFFF with an error trace for no record. */
uint32_t wal_ml_peer_get_ml_id(const wal_ml_peer *ml);
/* True when the station has links on a partner chip. */
bool wal_ml_peer_link_valid(uint32_t id_word);
/* 1 when every valid link other than the peer's own has reported its
 * association parameters; 0 for no peer. */
uint32_t wal_ml_peer_partner_assoc_done(wal_peer *peer, const wal_ml_peer *ml);
uint32_t wal_ml_peer_get_anchor_sw_peer_id(const wal_ml_peer *ml);
uint32_t wal_ml_peer_active_link_idx_by_hw_link(const wal_ml_peer *ml, uint32_t hw_link_id);
/* The preferred flag of a link peer: walking the host_prio_cnt entries
 * of the host's priority list, 0
 * when the own link comes before any listed link of the peer's preferred
 * transmit bitmap, 15 when one comes first or the own link is not
 * listed. */
uint32_t wal_ml_peer_pref_link_check(const wal_peer *peer, const wal_ml_peer *ml, uint32_t own_hw_link_id);
bool wal_peer_is_emlsr_link(uint32_t sw_peer_id);
wal_peer *wal_ml_peer_get_partner_peer(wal_peer *peer);
bool wal_ml_peer_own_link_disabled(wal_peer *peer);
uint32_t wal_ml_peer_get_mcast_hw_link(const wal_ml_peer *ml);
/* The address steps of a link's WMI initialisation (ml the link's record,
 * cfg its block): the station's and the vdev's MLD addresses go to the
 * peer's receive and TID contexts, marked multi-link; the link address
 * (the peer's primary address entry) gets an entry, and on a station vdev,
 * when the peer's link is not the multicast link, that entry's multi-link
 * forwarding bits (word 2: bits 9 and 11-16 cleared, then 9, 11 and 12
 * set); a station whose primary link sits on another chip gets the
 * entry's receive mode of its own link's chip. */
void wal_ml_peer_link_addr_setup(wal_peer *peer, const wal_ml_peer *ml, const wal_ml_peer_cfg *cfg);
/* A link that is not the station's primary link finds the station's MLD
 * address in its pdev's address table: an entry announced to the partner
 * links is moved to this link's multi-link peer (its chip and MAC bits)
 * and announced to them again as an update. */
void wal_ml_peer_mld_ast_reannounce(wal_peer *peer, const uint8_t peer_mld[6]);
#define WAL_AST_W2_ML_FWD_CLEAR ((1u << 9) | (0x3Fu << 11))
#define WAL_AST_W2_ML_FWD_SET ((1u << 9) | (1u << 11) | (1u << 12))

/* Writes the record's EMLSR bit (identity bit 27) from enable != 0 and
 * logs the old identity word and the new state. */
void wal_ml_peer_emlsr_enable(wal_ml_peer *ml, uint32_t enable);
/* The links that can take frames for power save's sake: over the records
 * with a sw_peer_id, each whose power-save state is known and is not
 * power save sets its link-index bit and counts (*count, when given); each
 * link is logged. */
uint32_t wal_ml_peer_get_link_pm_bitmap(const wal_ml_peer *ml, uint32_t *count);
/* The EMLSR mode of the link on hw_link_id (the MLO manager's, and a
 * partner's type 46): the padding (16 bits) and transition (9 bits) delays
 * go into the EMLSR word in any case; a link of the station gets its
 * EMLSR bit (31) set or cleared, its sub-states recomputed and, with the
 * platform's EMLSR hardware option, its peer's address entries the enable
 * and the ml_peer_id.  An unknown hw_link_id changes no link. */
#define WAL_ML_EMLSR_PAD_SHIFT 1
#define WAL_ML_EMLSR_PAD_MASK 0xFFFFu
#define WAL_ML_EMLSR_TRANS_SHIFT 17
#define WAL_ML_EMLSR_TRANS_MASK 0x1FFu
void wal_peer_emlsr_mode_enable_diable(wal_ml_peer *ml, uint32_t enable, uint32_t hw_link_id, uint32_t padding,
                                       uint32_t transition);
/* Sub-state bits of every valid link from its EMLSR bit. */
void wal_ml_peer_emlsr_link_state_update(wal_ml_peer *ml);
/* Whether the valid links sit on chips of both chip-type codes. */
bool wal_ml_peer_spans_chip_types(const wal_ml_peer *ml);
/* True when every valid, active, enabled link has beacon miss (the link
 * peer's soc attribute 6 non-zero); logs both bitmaps. */
bool wal_ml_peer_all_links_bmiss(const wal_ml_peer *ml);
/* Link-attribute aggregates over the soc peer attributes of the transmit
 * path (4: partner keep-alive, 5: non-primary RSSI, 6: beacon miss).  The
 * forms taking a link peer do nothing and give 0 or false for a peer that
 * is not a multi-link link. */
/* Smallest non-zero attribute 4 over the valid links other than the
 * peer's own; 0 when none. */
uint32_t wal_ml_peer_min_partner_attr(wal_peer *peer);
/* Sets attribute 4 or 5 on the peer's own link when that link is valid;
 * false (nothing set) otherwise or for another attribute. */
bool wal_ml_peer_set_own_attr(wal_peer *peer, uint32_t attr, uint32_t value);
/* Largest non-zero attribute 5 over the valid links that are not primary;
 * 0 when none. */
uint32_t wal_ml_peer_max_non_primary_attr(const wal_ml_peer *ml);
/* Whether attribute 6 of the peer's own link is non-zero, the link being
 * valid and active. */
bool wal_ml_peer_own_attr6(wal_peer *peer);
/* Sets attribute 6 of the peer's own link when it is valid and active;
 * false (nothing set) otherwise. */
bool wal_ml_peer_own_attr6_set(wal_peer *peer, uint32_t value);

/* A link peer's deletion starts: decrements the local link count and,
 * when it reaches 0, sets WAL_ML_F_NO_LOCAL (under the record's mutex). */
void wal_ml_peer_local_link_release(wal_ml_peer *ml);

/* A partner told this chip that the link of record number `record` changed
 * (TID-to-link mapping): the image changes no mapping.  The entry sits in
 * wal_ml_link_removed_call.cpp, a file of its own. */
void wal_ml_peer_link_removed_hdlr(wal_ml_peer *ml, uint32_t record);

/* The soc's multi-link peer count. */
uint32_t wal_ml_peer_count(void);
/* Multi-link peers with a link on hardware link hw_link_id, as that link's
 * shared multi-link state counts them: 0 when the state is absent or not
 * ready.  This image counts a link of its own chip when the link is
 * configured and uncounts it when the link detaches. */
uint32_t wal_pdev_ml_peer_count(uint32_t hw_link_id);

struct wal_vdev;
/* The multi-link recovery: every valid link of the vdev's multi-link
 * peers that lies on a chip of crashed_chips is marked lost, and a peer
 * with such a link is marked in recovery; a primary migration that peer
 * runs with a lost partner is aborted. */
void wal_ml_peer_recovery_links_down(struct wal_vdev *vdev, uint32_t crashed_chips);
