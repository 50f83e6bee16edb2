/*
 * The scheduler's transmit-beamforming sounding records: per peer up to
 * three records describing the channel-vector (CV) reports held for it,
 * each with a lifetime, a busy count of queued PPDUs that use it and a
 * state; the pdev's pools of records, CV buffers and their tokens; the
 * drain of the CBF ring (cbf_mimo_ctrl, "WLAN_SCHED0" signal 10) that
 * turns the baseband's reports into records; their release at PPDU
 * completion, at peer cleanup and by the vdev's periodic expiry sweep;
 * and the beamforming debug command (module 0x69).
 *
 * Everything but the sweep runs on "WLAN_SCHED0"; the sweep runs on the
 * thread of the vdev's timer list.  The busy counts change under the
 * peer's beamforming lock.  Whatever the baseband writes (a ring entry's
 * address, a report header) is checked before use: an address that is
 * not one of the pool's CV buffers, an unknown peer, an unmarked buffer
 * or a report out of range is counted and dropped.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "sched/sched_cbf.h"

struct wal_pdev;
struct wal_peer;
struct wal_vdev;
struct pool_mgr_pool;

/* Record states. */
#define SCHED_TXBF_ST_FILLING 1u
#define SCHED_TXBF_ST_COMPLETE 2u
#define SCHED_TXBF_ST_STALE 3u
#define SCHED_TXBF_ST_ORPHANED 4u

/* Record flag word fields. */
#define SCHED_TXBF_F_UNSTORED (1u << 0)
#define SCHED_TXBF_F_FB_SHIFT 2
#define SCHED_TXBF_F_NC_SHIFT 4
#define SCHED_TXBF_F_NR_SHIFT 7
#define SCHED_TXBF_F_CB_SHIFT 10
#define SCHED_TXBF_F_NG_SHIFT 11
#define SCHED_TXBF_F_BUSY_SHIFT 13
#define SCHED_TXBF_F_BW_SHIFT 18
#define SCHED_TXBF_F_BW2_SHIFT 21
#define SCHED_TXBF_F_STATE_SHIFT 25
#define SCHED_TXBF_F_CV_SHIFT 28
#define SCHED_TXBF_BUSY_MAX 31u

/* CV buffers and their report header. */
#define SCHED_TXBF_CV_BUF_BYTES 2048u
#define SCHED_TXBF_CV_HDR_BYTES 24u
#define SCHED_TXBF_NO_PEER 0xFFFFu
#define SCHED_TXBF_SLOT_NONE 0xFFFFu

/* A sounding record (52 bytes). */
struct sched_txbf_rec {
    uint32_t first_word; /* the feedback word's high half, 0xFFFF above */
    uint32_t flags;      /* SCHED_TXBF_F_* */
    void *owner;         /* the peer */
    uint16_t su_expiry_ms;
    uint16_t mu_expiry_ms;
    uint8_t mark255;
    uint8_t phy_class; /* 3 VHT, 4 HE, 5 EHT */
    uint16_t pad;
    uint8_t *cv; /* the CV buffer: header, then the CV data */
    uint32_t asnr;
    uint32_t fb_word;
    uint32_t fb_word2;
    sched_txbf_rec *next;
    sched_txbf_rec *prev;
    uint32_t created_ms; /* low 32 bits of the time the report was stored */
    uint32_t spare;
};
static_assert(sizeof(void *) != 4 || sizeof(sched_txbf_rec) == 52, "a sounding record is 52 bytes");

inline uint32_t sched_txbf_field(uint32_t w, uint32_t shift, uint32_t width)
{
    return (w >> shift) & ((1u << width) - 1u);
}
inline uint32_t sched_txbf_state(const sched_txbf_rec *r)
{
    return sched_txbf_field(r->flags, SCHED_TXBF_F_STATE_SHIFT, 3);
}
inline uint32_t sched_txbf_busy(const sched_txbf_rec *r)
{
    return sched_txbf_field(r->flags, SCHED_TXBF_F_BUSY_SHIFT, 5);
}

/* Counters of the pdev's drain (sched_txbf_cbf_stats). */
struct sched_txbf_stats {
    uint32_t reports;     /* every ring entry taken */
    uint32_t marked;      /* with the store mark */
    uint32_t unmarked;    /* without it */
    uint32_t no_peer;     /* sw_peer_id none, out of range or unknown */
    uint32_t marker_fail; /* the CV buffer lacked the marker */
    uint32_t nc_idx_drop; /* NC index not 0 */
    uint32_t not_bf_peer; /* no beamforming context, other pdev or not a Txbfer peer */
    uint32_t nc_mismatch;
    uint32_t wrong_cv_push;
    uint32_t expired;
    uint32_t bad_addr; /* a ring address that is not one of the pool's CV buffers */
    uint32_t pool_empty;
    uint32_t stored;
    uint32_t nsp_expired;    /* records the no-sounding pick passed over as expired */
    uint32_t nsp_none;       /* no-sounding picks that found nothing */
    uint32_t by_preamble[3]; /* VHT, HE, EHT */
    uint32_t by_bw[5];
    uint32_t by_kind[5]; /* SU stored, SU unstored with switch on / off, MU with switch on / off */
};

/* Users' beamforming records and sub-records the pdev keeps. */
#define SCHED_TXBF_USER_RECS 64u
#define SCHED_TXBF_USER_REC_BYTES 96u
#define SCHED_TXBF_SUB_RECS 320u
#define SCHED_TXBF_SUB_BYTES 64u

/* The debug history of the pdev's records: two rings of SCHED_TXBF_HIST
 * entries, the newest at (next - 1) modulo the size. */
#define SCHED_TXBF_HIST 34u
/* Events of the event ring. */
#define SCHED_TXBF_EV_REF 1u     /* a queued user referenced the record (v0: its busy count after) */
#define SCHED_TXBF_EV_UNREF 2u   /* a completed user gave it back (v0: its busy count after) */
#define SCHED_TXBF_EV_STORE 3u   /* a complete record took the peer's slot (index) */
#define SCHED_TXBF_EV_NO_SLOT 8u /* a complete record found no empty slot and was released */
/* A record as a report filled it. */
struct sched_txbf_hist_snap {
    uint32_t first_word, flags;
    uint16_t su_expiry_ms, mu_expiry_ms;
    uint32_t time_ms;
    uint32_t sw_peer_id; /* of the report */
    uint32_t fb_word;    /* the report's feedback word */
};
struct sched_txbf_hist_event {
    uint8_t index; /* the peer's slot, 0xFF for none */
    uint8_t event; /* SCHED_TXBF_EV_* */
    uint16_t sw_peer_id;
    const sched_txbf_rec *rec;
    uint32_t time_ms;
    uint32_t v0, v1;
};
struct sched_txbf_hist {
    sched_txbf_hist_snap snap[SCHED_TXBF_HIST];
    sched_txbf_hist_event event[SCHED_TXBF_HIST];
    uint32_t snap_next, event_next; /* entries written so far */
};

/* The pdev's beamforming context. */
struct sched_txbf_pdev {
    wal_pdev *pdev;
    pool_mgr_pool *rec_pool;
    pool_mgr_pool *token_pool;
    pool_mgr_pool *cv_pool;
    sched_txbf_rec *head;
    sched_txbf_rec *tail;
    uint32_t cfg_word; /* 100 (low half) and 40 (high half) */
    uint32_t peer_limit;
    pool_mgr_pool *user_pool;      /* users' beamforming records (sched_txbf_prep.cpp) */
    pool_mgr_pool *sub_pool;       /* their per-bandwidth sub-records */
    uint64_t lent[(73 + 63) / 64]; /* bit i: CV buffer i is lent to the ring */
    kora_mutex_t lock;             /* guards the busy counts and the list */
    sched_txbf_stats stats;
    sched_txbf_hist hist;
};

/* Adds an entry to the pdev's snapshot or event ring. */
void sched_txbf_hist_snap_add(sched_txbf_pdev *c, const sched_txbf_rec *r, uint32_t sw_peer_id);
void sched_txbf_hist_event_add(sched_txbf_pdev *c, uint32_t event, uint32_t index, const sched_txbf_rec *r,
                               uint32_t sw_peer_id, uint32_t v0, uint32_t v1);

/* The global switches and settings. */
struct sched_txbf_cfg {
    uint32_t su_sounding;             /* 1: SU reports are stored */
    uint32_t mu_sounding;             /* 1: MU reports are stored */
    uint32_t expiry_on;               /* record-expiry switch */
    uint32_t su_lifetime_override_ms; /* 0: the peer's */
    uint32_t mu_lifetime_override_ms;
    uint32_t params[5];     /* debug parameters 0-4 */
    uint32_t sched_options; /* the scheduler options word (bit 20 by sub-command 1) */
    uint32_t bf_switch;     /* the global beamforming switch: 0 off, 1 on (sounding flags + 4096) */
    uint32_t sounding_option; /* a result may be marked as needing a sounding */
    uint32_t cv_lead_ms;      /* a record expiring within it needs a fresh sounding */
};
extern sched_txbf_cfg g_sched_txbf_cfg;
/* The defaults of every switch and setting. */
void sched_txbf_cfg_reset(void);

/* Creates the pdev's pools and the CBF ring's first buffers (scheduler
 * attach); 0, or 2 when a pool cannot be made. */
uint32_t sched_txbf_pdev_attach(wal_pdev *pdev, uint32_t peer_limit);
/* The pdev's context, attached with its ring lent its first buffers when
 * it has none yet (the pdev's first beamformed peer): the pools take
 * their memory only on a pdev that beamforms.  None when a pool cannot be
 * made. */
sched_txbf_pdev *sched_txbf_pdev_ensure(wal_pdev *pdev);
/* Gives back the pools and every record (tests, detach). */
void sched_txbf_pdev_detach(wal_pdev *pdev);
/* The pdev's context; none before the attach. */
sched_txbf_pdev *sched_txbf_pdev_get(const wal_pdev *pdev);

/* Takes one report from the CV buffer buf (a buffer of the pdev's pool):
 * stores it as a record of its peer, or counts and drops it (the buffer
 * given back).  Called by the CBF ring's drain (cbf_mimo_ctrl). */
void sched_txbf_cbf_report(sched_txbf_pdev *ctx, uint8_t *buf);
/* The pool's CV buffer at bus address bus that is lent to the ring; none
 * for any other address. */
uint8_t *sched_txbf_cv_buf_of_bus(sched_txbf_pdev *ctx, uint64_t bus);
/* The bus address of a CV buffer. */
uint64_t sched_txbf_cv_buf_bus(const uint8_t *buf);
/* Lends the ring its first buffers (scheduler attach); the number lent. */
uint32_t sched_txbf_ring_prime(wal_pdev *pdev);
/* A fresh record of the pdev, linked on its list; none when the pool is
 * empty. */
sched_txbf_rec *sched_txbf_rec_take(sched_txbf_pdev *c);
/* Marks a buffer lent to the ring. */
void sched_txbf_cv_buf_lent(sched_txbf_pdev *ctx, const uint8_t *buf, uint32_t lent);

/* A CV buffer, or none; gives one back. */
uint8_t *sched_txbf_cbf_buf_alloc(wal_pdev *pdev);
void sched_txbf_token_release(wal_pdev *pdev, uint8_t *cv_buf);
/* Unlinks and gives back a record with its CV buffer. */
void sched_txbf_cbf_buf_free(wal_pdev *pdev, sched_txbf_rec *rec);

/* One queued user's reference to the peer's record in slot (0-2): taken
 * (busy count + 1; none when the slot is empty or the record at its
 * maximum) and given back at the PPDU's completion (*ref becomes none):
 * the record is released once idle when it is stale or orphaned, or past
 * its expiry with the expiry switch on.  A user holds the record itself,
 * not the slot: the record outlives its peer while a PPDU uses it. */
sched_txbf_rec *sched_txbf_sounding_ref(wal_peer *peer, uint32_t slot);
/* With the expiry switch on, whether the record's SU (mu 0) or MU expiry
 * time has passed. */
bool sched_txbf_rec_expired(const sched_txbf_rec *r, uint32_t mu);
void sched_txbf_sounding_release(wal_pdev *pdev, sched_txbf_rec **ref);
/* Frees the records of a peer that goes away; busy ones become orphaned. */
void sched_txbf_peer_cleanup(wal_peer *peer, wal_pdev *pdev);
/* The vdev's CV-expiry timer handler. */
void sched_txbf_cv_expiry_sweep(wal_vdev *vdev, wal_pdev *pdev);

/* The beamforming debug command (module 0x69) with its words; 0 done, 3
 * bad arguments.  Modules 0x68 and 0x6A-0x6F do nothing. */
#define SCHED_TXBF_DBG_MODULE 0x69u
#define SCHED_TXBF_DBG_MODULE_FIRST 0x68u
#define SCHED_TXBF_DBG_MODULE_LAST 0x6Fu
uint32_t sched_txbf_dbg_cmd(uint32_t argc, const uint32_t *argv);
uint32_t sched_txbf_dbg_cmd_module(uint32_t module, uint32_t argc, const uint32_t *argv);

/* The access point's default EDCA set for AC 0-3: CWmin, CWmax, AIFSN. */
struct sched_edca_ac {
    uint16_t cwmin;
    uint16_t cwmax;
    uint8_t aifsn;
    uint8_t pad[3];
};
/* 0, or 3 for an AC above 3 (the record unchanged). */
uint32_t sched_edca_ac_defaults(sched_edca_ac *rec, uint32_t ac);
