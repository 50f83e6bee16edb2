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
    uint32_t type_flags;                 /* QPEER_T_* */
    uint32_t feature_word;               /* peer parameter bits */
    uint32_t event_mask;                 /* OR of registered event masks */
    void *dcache_peer;                   /* the transmit peer entry */
    uint32_t rate_opt;
    uint32_t opt;
    sw_peer_id_t sw_peer_id;
    uint16_t pad0;
    uint32_t reserved[18];               /* transmit/receive/key fields of other layers */
};
#define QCACHE_PEER_ELEM_BYTES 148u
static_assert(sizeof(void *) != 4 || sizeof(qcache_peer) == QCACHE_PEER_ELEM_BYTES,
              "qcache_peer fills its 148-byte pool element");

/* A TID object as the peer lookup sees it; the TID code grows it.  TID
 * objects are linked through next; the TID number is bits 5-9 of the
 * second halfword. */
struct wal_tid {
    uint16_t tid_flags;
    uint16_t tid_info;                   /* bits 5-9: TID number */
    wal_tid *next;
};
#define WAL_TID_NO(t) ((uint32_t)(((t)->tid_info >> 5) & 0x1Fu))

/* peer_flgs bits. */
#define WAL_PEER_FLGS_PTK_M4_SENT (1u << 2)
#define WAL_PEER_FLGS_TQM_FLUSH_BYPASS (1u << 28)
#define WAL_PEER_FLGS_DEL_PARAM30 (1u << 29)

/* flags bits. */
#define WAL_PEER_F_DELETE_IN_PROGRESS 0x1u

#define WAL_PEER_DEL_TIMES 7u

/* The peer handle every layer holds: an element of the pdev's 800-byte
 * peer-handle pool. */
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
    uint8_t pad0[3];
    void *owner;                         /* the creator's own peer object */
    wal_pdev *pdev;
    uint32_t delete_time_ms[WAL_PEER_DEL_TIMES];
    uint32_t life_flags;
    int8_t not_counted;
    uint8_t pad1[3];
    kora_rmutex_t locks[4];
    uint32_t hw_slot;                    /* hardware peer slot 1-12, 0: none */
};
#define WAL_PEER_ELEM_BYTES 800u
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
};

/* Peer state of the soc (one per image). */
struct wal_soc_peer_state {
    wal_peer_pool_ctx *pools;                    /* the soc's peer_pool_ctx */
    qcache_peer_slot *slots;                     /* max_sw_peer_id slots */
    uint16_t max_sw_peer_id;                     /* ids are 1 .. max - 1 */
    uint16_t peer_bitmap_bytes;                  /* B */
    uint16_t max_ml_peer_id;
    uint16_t ml_peer_bitmap_bytes;
    uint32_t max_ml_peers;                       /* M */
    uint64_t *soc_peer_bitmap;
    uint64_t *soc_ml_peer_bitmap;
    uint16_t *ml_peer_id_table;                  /* max_ml_peer_id entries */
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
#define WAL_PEER_MAX_ML_PEER_ID 4095u     /* below the kind-1 sentinel */
#define WAL_PEER_MAX_TIDS 65536u
#define WAL_PEER_MAX_SW_KEYS 8192u
#define WAL_PEER_MAX_TQM_QUEUES 65536u

/* Byte offsets of the resource configuration words the pools read. */
#define WAL_RES_OFF_VDEVS 0u           /* V */
#define WAL_RES_OFF_PEERS 4u           /* P */
#define WAL_RES_OFF_SW_KEYS 8u
#define WAL_RES_OFF_TQM_QUEUES 12u
#define WAL_RES_OFF_TIDQ_EXT 16u
#define WAL_RES_OFF_TIDS 20u           /* T */
#define WAL_RES_OFF_W32 32u
#define WAL_RES_OFF_MAX_SW_PEER_ID 192u /* N */
#define WAL_RES_OFF_ML_PEERS 216u      /* M */
#define WAL_RES_OFF_MAX_ML_PEER_ID 220u
#define WAL_RES_OFF_W240 240u
#define WAL_RES_MIN_BYTES 244u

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

/* Forgets the soc and pdev peer state (the pools stay: they live as long
 * as the image).  Tests and WLAN off. */
void wal_peer_state_reset(void);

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
uint32_t wal_peer_get_mac_addr_dbg(wal_peer *peer, uint8_t mac_out[6]);
wal_peer *wal_peer_find_by_mac(wal_peer *first, const uint8_t mac[6]);

/* The next set id at or after start; kind WAL_PEER_BITMAP_ML walks
 * ml_peer_ids (sentinel 0xFFF), any other kind sw_peer_ids (0xFFFF). */
uint32_t wal_peer_bitmap_next(const uint64_t *bitmap, uint32_t start, uint32_t kind);
void wal_peer_set_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id);
void wal_peer_clear_valid_sw_peer_id_bitmap(wal_peer *peer, sw_peer_id_t sw_peer_id);

/* The peer's pdev bitmap (by its pdev's MAC id), null when unknown. */
uint64_t *wal_peer_pdev_bitmap(const wal_peer *peer);

/* ---- peer event registrations -------------------------------------------------------- */

typedef void (*wal_peer_evt_cb_t)(wal_peer *peer, uint32_t peer_event);

/* One registration for a peer's events. */
struct wal_peer_event_reg {
    wal_peer *peer;
    wal_vdev *vdev;
    wal_peer_evt_cb_t callback;
    uint32_t event_mask;
    uint16_t thread_id;
    uint16_t deleted;
};

/* 0 registered or updated, 2 no record left, 3 no peer and no vdev. */
uint32_t wal_peer_register_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback, uint32_t event_mask);
/* 0 removed, 3 not found or no vdev. */
uint32_t wal_peer_unregister_event(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback);
/* The registration of (callback, peer, vdev), or null. */
wal_peer_event_reg *wal_peer_event_find(wal_peer *peer, wal_vdev *vdev, wal_peer_evt_cb_t callback);
