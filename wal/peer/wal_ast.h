/*
 * The address search table (AST): the hash table of 64-byte entries in
 * which the MAC hardware looks up a frame's address to find its peer.
 *
 * The soc attach creates the primary table (shared by all pdevs) and, with
 * the soc's on-chip option, a second on-chip table; every pdev attach
 * programs its MAC's search registers and takes its per-pdev bitmaps.  Peer
 * creation places entries, peer deletion frees them, and the transmit and
 * receive paths look addresses and receive-status indexes up.
 *
 * The firmware computes the same hash as the hardware, places an entry by
 * linear probing within the search depth, and enables an entry (word 1
 * bit 21) only after every other field is written and a barrier issued, so
 * the hardware never reads a half-written enabled entry.
 *
 * Locking: each handle's mutex guards its bitmaps, counts and entries;
 * searches take it as well.  Indexes are u16; 0xFFFF means none.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"
#include "chips/int/reo.h"
#include "kora/kora.h"

struct wal_soc;
struct wal_pdev;
struct wal_peer;
struct wal_vdev;
struct wal_tid;
struct wal_ast_attach_cfg;
struct cmnos_timer;

/* ---- entries -------------------------------------------------------------------- */

#define WAL_AST_INDEX_NONE 0xFFFFu
#define WAL_AST_MAX_ENTRIES 4096u
#define WAL_AST_ENTRY_WORDS 16u

/* One entry: sixteen little-endian words that the hardware reads. */
struct wal_ast_entry {
    volatile uint32_t w[WAL_AST_ENTRY_WORDS];
};
static_assert(sizeof(wal_ast_entry) == 64, "an AST entry is 64 bytes");

/* Word 1. */
#define WAL_AST_W1_MAC45_MASK 0xFFFFu
#define WAL_AST_W1_MCAST (1u << 16)
#define WAL_AST_W1_MEC (1u << 17)
#define WAL_AST_W1_FLAG3 (1u << 18)
#define WAL_AST_W1_SCOPE_SHIFT 19
#define WAL_AST_W1_SCOPE_MASK (3u << WAL_AST_W1_SCOPE_SHIFT)
#define WAL_AST_W1_ENABLED (1u << 21)
#define WAL_AST_W1_WDS (1u << 22)
#define WAL_AST_W1_FLAG2 (1u << 23)
#define WAL_AST_W1_CIPHER_SHIFT 25
#define WAL_AST_W1_CIPHER_MASK (0xFu << WAL_AST_W1_CIPHER_SHIFT)
#define WAL_AST_CIPHER_NONE 7u
#define WAL_AST_W1_BF_SHIFT 29
#define WAL_AST_W1_BF_MASK (7u << WAL_AST_W1_BF_SHIFT)
/* Word 2. */
#define WAL_AST_W2_RX_ATTR_MASK 0x1FFFFu
#define WAL_AST_W2_PLACED (1u << 27)
#define WAL_AST_W2_FLAG5 (1u << 28)
#define WAL_AST_W2_ALLOC (1u << 31)
/* Word 4: bits 32-39 of the sw_peer_key address. */
#define WAL_AST_W4_ADDR_HI_MASK 0xFFu
/* Word 6: vdev id. */
#define WAL_AST_W6_VDEV_MASK 0xFFu
/* Word 8. */
#define WAL_AST_W8_PEER_ID_MASK 0x1FFFu
#define WAL_AST_W8_ML_ID (1u << 13)
#define WAL_AST_W8_FLAG12 (1u << 16)
#define WAL_AST_W8_FLAG11 (1u << 17)
#define WAL_AST_W8_CHIP_SHIFT 18
#define WAL_AST_W8_FLAG10 (1u << 20)
#define WAL_AST_W8_PDEV0 (1u << 21)
/* Word 10, 11, 13. */
#define WAL_AST_W10_MON_DIRECT (1u << 25)
#define WAL_AST_W11_FLAG13 (1u << 12)
#define WAL_AST_W11_RECOVERY (1u << 22)
#define WAL_AST_W13_FLAG8 (1u << 29)

/* A dummy entry: scope 3, word-1 bit 23 and cipher 7; word 2 bit 27 only. */
#define WAL_AST_DUMMY_W1 0x0E980000u
#define WAL_AST_DUMMY_W2 0x08000000u

/* Search scope: 3 matches a search from any pdev. */
#define WAL_AST_SCOPE_ANY 3u
#define WAL_AST_SCOPE_NONE 0xFFu

/* ast_flags of an allocation. */
#define WAL_AST_FLAG_MCAST 0x0001u
#define WAL_AST_FLAG_WDS 0x0002u
#define WAL_AST_FLAG_B2 0x0004u
#define WAL_AST_FLAG_B3 0x0008u
#define WAL_AST_FLAG_B5 0x0020u
#define WAL_AST_FLAG_MON_DIRECT 0x0040u
#define WAL_AST_FLAG_DUMMY 0x0080u
#define WAL_AST_FLAG_LINK_PEER 0x0100u
#define WAL_AST_FLAG_MEC 0x0200u
#define WAL_AST_FLAG_B10 0x0400u
#define WAL_AST_FLAG_B11 0x0800u
#define WAL_AST_FLAG_B12 0x1000u
#define WAL_AST_FLAG_RANGING 0x2000u
#define WAL_AST_FLAG_VDEV_SELF 0x4000u

/* Entry-state bytes of the primary table. */
#define WAL_AST_STATE_LINKS_MASK 0x07u
#define WAL_AST_STATE_ANNOUNCED 0x10u
#define WAL_AST_STATE_PARTNER 0x20u

/* Status codes. */
#define WAL_AST_OK 0u
#define WAL_AST_EINVAL 3u
#define WAL_AST_EEXIST 7u
#define WAL_AST_ENOSPC 8u

/* ---- the hardware peer record an entry points at ------------------------------ */

/* Byte offsets in a sw_peer_key record (768 bytes). */
#define WAL_SW_PEER_KEY_BYTES 768u
#define WAL_SW_PEER_KEY_ID_WORD 4u        /* (vdev id << 16) | sw_peer_id */
#define WAL_SW_PEER_KEY_REO_PAIRS 12u     /* 17 pairs of words, TIDs 0 to 16 */
#define WAL_SW_PEER_KEY_REO_NUM REO_QREF_TIDS
#define WAL_SW_PEER_KEY_QBLOCKS 304u      /* four 108-byte queue blocks */
#define WAL_SW_PEER_KEY_OWNER 736u        /* pointer to the owning wal_peer */
/* The owning wal_peer of a sw_peer_key record (null when none). */
wal_peer *wal_sw_peer_key_owner(const void *sw_peer_key);
void wal_sw_peer_key_owner_set(void *sw_peer_key, wal_peer *peer);

/* ---- table handle ---------------------------------------------------------------- */

struct wal_ast_handle {
    uint16_t num_ast_entries;            /* a power of two, 1 to 4096 */
    uint16_t dummy_count;                /* entries placed by the dummy allocation */
    uint32_t hash_mask;                  /* num_ast_entries - 1 */
    uint16_t search_depth;               /* most slots a search or allocation probes */
    int16_t longest_probe;               /* among valid entries, home slot counting 1 */
    uint32_t hash_key[3];                /* bits 0-31, 32-63, bit 64 in bit 0 */
    uint32_t wds_count;
    uint32_t mec_count;
    wal_ast_entry *entries;              /* DMA-visible */
    uint32_t bitmap_bytes;               /* (num_ast_entries + 7) / 8 */
    uint8_t *ast_entry_valid_bmap;
    uint8_t *mec_bmap;                   /* primary only */
    uint8_t *mec_active_bmap;            /* primary only */
    uint8_t hw_byte;
    uint8_t search_depth_byte;
    uint8_t onchip;                      /* 1 for the on-chip table */
    uint8_t pad0;
    uint8_t *probe_len;                  /* per entry */
    kora_mutex_t lock;
    uint8_t *copy_buf;                   /* 8 DMA-visible bytes */
    uint8_t *entry_state;                /* primary only, DMA-visible */
};
typedef wal_ast_handle ast_handle;

/* Per-pdev bitmaps (same size as the table's bitmaps). */
struct wal_ast_pdev_bmaps {
    uint8_t *wds;
    uint8_t *hit;
    uint8_t *no_age;
};

/* ---- attach and hardware set-up ------------------------------------------------- */

/* Creates the soc's primary table and, with the soc's on-chip option, the
 * on-chip table.  A bad configuration creates nothing: 3; else 0. */
uint32_t wal_ast_attach(wal_soc *soc, const wal_ast_attach_cfg *cfg);
/* Programs the address-search registers and the MAC window's search
 * registers for the pdev's table. */
void wal_ast_hw_config(wal_pdev *pdev);
/* Allocates and zeroes the pdev's three bitmaps. */
void wal_ast_pdev_attach(wal_pdev *pdev);
/* The pdev's bitmaps (null before its attach). */
wal_ast_pdev_bmaps *wal_ast_pdev_bmaps_get(const wal_pdev *pdev);
/* The pdev's search scope: pdev 0 its MAC's hardware id (two bits), any
 * other pdev 0xFF. */
uint32_t wal_ast_pdev_scope(const wal_pdev *pdev);

/* ---- hash ----------------------------------------------------------------------- */

/* The hardware's 16-bit hash of a MAC (hi: bytes 4-5 as bits 32-47, lo:
 * bytes 0-3), masked. */
uint16_t wal_ast_hash(uint32_t mac_hi, uint32_t mac_lo, uint32_t mcast, uint32_t mask, uint32_t mec);
/* The same hash computed bit by bit from a key (reference form). */
uint16_t wal_ast_hash_bitwise(const uint32_t key[3], uint32_t mac_hi, uint32_t mac_lo, uint32_t mcast,
                              uint32_t mec);
/* Rebuilds the hash tables from a key (the primary table's attach). */
void wal_ast_hash_tables_build(const uint32_t key[3]);

/* ---- entries and lookups -------------------------------------------------------- */

/* Entry index of table_sel (non-zero: the on-chip table when it exists);
 * null for an index at or beyond the table's size, 0xFFFF or no table. */
wal_ast_entry *wal_ast_get_entry(uint32_t table_sel, uint16_t index);
/* The handle of table_sel (as wal_ast_get_entry chooses it), or null. */
wal_ast_handle *wal_ast_get_handle(uint32_t table_sel);
/* The peer's entry in the primary table, or null. */
wal_ast_entry *wal_ast_peer_entry(const wal_peer *peer);
/* Entry when index < num_ast_entries and valid, else null. */
wal_ast_entry *wal_ast_get_valid_entry(wal_ast_handle *h, uint16_t index);
/* 7 when the entry is not valid, else its multicast bit. */
uint32_t wal_ast_entry_get_mcast(wal_ast_handle *h, uint16_t index);
/* Whether index's valid bit is set (false out of range). */
bool wal_ast_entry_valid(const wal_ast_handle *h, uint16_t index);
/* The home slot of an entry's MAC as the hardware hashes it. */
uint16_t wal_ast_entry_hash(const wal_ast_handle *h, uint16_t index);

/* Index of the unicast entry for mac visible to the pdev, or 0xFFFF. */
uint16_t wal_ast_find_index(wal_pdev *pdev, const uint8_t mac[6]);
/* The sw_peer_key of mac's entry with that multicast bit in table_sel, or
 * null; *out_index is set when found. */
void *wal_ast_find_peer_key(wal_pdev *pdev, const uint8_t mac[6], uint32_t mcast, uint16_t *out_index,
                            uint32_t table_sel);
void wal_ast_get_entry_info(wal_ast_handle *h, uint16_t index, wal_peer **out_peer, uint32_t *out_flags);
void wal_ast_lookup_mac(wal_pdev *pdev, const uint8_t mac[6], wal_peer **out_peer, uint32_t *out_flags);
wal_tid *wal_ast_lookup_peer(wal_pdev *pdev, const uint8_t mac[6], wal_peer **out_peer, uint32_t *inout_tid,
                             uint32_t *out_flags);
/* The sw_peer_key of a primary entry, or null. */
void *wal_ast_entry_peer_key(uint16_t index);

/* ---- allocation and free -------------------------------------------------------- */

uint32_t wal_ast_alloc_peer(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                            uint16_t sw_peer_id, uint32_t ast_flags);
uint32_t wal_ast_alloc_entry(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                             uint16_t sw_peer_id, uint32_t ast_flags);
uint32_t _wal_ast_alloc(wal_pdev *pdev, const uint8_t mac[6], wal_ast_handle *h, void *sw_peer_key,
                        uint16_t *out_index, uint16_t sw_peer_id, uint32_t ast_flags);
/* Places a dummy entry at a random free slot; 0, or 8 when no slot fits. */
uint32_t ar_wal_ast_dummy_alloc_peer(wal_ast_handle *h, void *sw_peer_key, uint16_t *out_index,
                                     uint16_t sw_peer_id);
/* The dummy allocation's soc-wide seed (tests, dumps). */
uint32_t wal_ast_dummy_seed(void);
void wal_ast_dummy_seed_set(uint32_t seed);
/* 0 freed, 3 index out of range. */
uint32_t wal_ast_free_entry(wal_ast_handle *h, uint16_t index);
void wal_ast_update_search_depth(wal_ast_handle *h);

/* ---- hardware notifications ---------------------------------------------------- */

#define WAL_AST_SYNC_COMMIT 0x1u
#define WAL_AST_SYNC_FLUSH 0x2u
#define WAL_AST_SYNC_REO 0x4u
void wal_ast_entry_sync(wal_peer *peer, uint16_t index, uint32_t ops);
void wal_ast_entry_sync_all(wal_peer *peer, uint16_t index);
void wal_ast_hw_commit(wal_pdev *pdev);
void wal_ast_hw_flush(wal_pdev *pdev, uint16_t index);
void wal_ast_reo_cmd(uint16_t index, uint32_t op);

/* ---- receive path ---------------------------------------------------------------- */

/* The peer handle for a receive status's AST index, or null: the index is
 * hardware-written and checked for range, validity and enable. */
wal_peer *wal_ast_rx_check_peer(wal_ast_handle *h, uint32_t index);
wal_peer *wal_ast_rx_peer_lookup(wal_ast_handle *h, uint32_t index);

/* Copies the MAC address of entry index into mac_out (6 bytes): 0, or -1
 * (and the zero address) for 0xFFFF, an index out of range or no table. */
int32_t wal_peer_copy_mac_addr(wal_pdev *pdev, uint16_t index, uint8_t *mac_out);

uint32_t wal_ast_vdev_down_hook(uint32_t arg);
uint32_t wal_ast_vdev_down_hook2(uint32_t arg);

/* ---- peer attributes, reorder queues and the host's peer map ------------------- */
/* (wal_ast_peer.cpp) */

/* Message 63 to "WLAN_HIF": the host's peer map or unmap is built from its
 * 44-byte payload; the word at byte 40 is 1 for an unmap. */
#define WAL_AST_PEER_MAP_MSG_ID 63u
#define WAL_AST_PEER_MAP_BYTES 44u
#define WAL_AST_PEER_MAP_KIND_OFF 40u
#define WAL_AST_PEER_MAP_KIND_UNMAP 1u
#define WAL_AST_PEER_MAP_THREAD_ID 0u     /* "WLAN_HIF" */

/* Reorder-queue pair of a TID in a sw_peer_key (chips/int/reo.h). */
#define WAL_REO_PAIR_HI_MASK REO_QREF_ADDR_HI_MASK
#define WAL_REO_PAIR_KEEP_MASK REO_QREF_KEEP_MASK
#define WAL_REO_PAIR_QUEUE_SHIFT REO_QREF_QUEUE_SHIFT
#define WAL_REO_TID_MASK_ALL REO_QREF_ALL_TIDS /* TIDs 0 to 16 */

/* Block-ack modes and windows of wal_ast_set_ba_window. */
#define WAL_AST_BA_MODE_WINDOW 1u         /* the negotiated window, per TID */
#define WAL_AST_BA_WIN_DEFAULT 64u
#define WAL_AST_BA_WIN_LARGE 256u
#define WAL_AST_BA_SLOTS 9u               /* TIDs 0-7 and slot 8 */
/* Word 2 bits the setters own. */
#define WAL_AST_W2_BA_WINDOW (1u << 6)
#define WAL_AST_W2_RX_MODE_ON (7u << 8)
#define WAL_AST_W2_RX_MODE_CODE_SHIFT 14
#define WAL_AST_W2_RX_MODE_CODE_MASK (7u << 14)
#define WAL_AST_W2_PEER_TOP (1u << 15)
/* Word 8 bit 20: the peer's TID queues flag. */
#define WAL_AST_W8_TIDQ WAL_AST_W8_FLAG10
/* peer_flgs bits read here. */
#define WAL_PEER_FLGS_REO_RESET (1u << 30)
#define WAL_PEER_FLGS_TOP (1u << 31)
/* qcache_peer type_flags bit 12: a separate multicast entry exists. */
#define WAL_AST_QPEER_T_MCAST_ENTRY (1u << 12)

/* Settings the host's configuration gives the code below (zero: none). */
#define WAL_AST_PEER_MAX_VDEVS 128u
#define WAL_AST_PEER_MAX_PDEVS 3u
struct wal_ast_peer_settings {
    /* The host programs the reorder-queue descriptors itself. */
    uint32_t host_reo_qdesc;
    /* Image-wide block-ack window for peers without a negotiated one. */
    uint32_t ba_win_override_en;
    uint32_t ba_win_override;
    /* By pdev MAC id: no peer maps for WDS entries. */
    uint8_t wds_report_suppress[WAL_AST_PEER_MAX_PDEVS];
    /* By vdev id: windows of 256 instead of 64; the link id and the two
     * link bytes of version-2 peer maps. */
    uint8_t vdev_ba_win_256[WAL_AST_PEER_MAX_VDEVS];
    uint8_t vdev_link_id[WAL_AST_PEER_MAX_VDEVS];
    uint8_t vdev_link_bytes[WAL_AST_PEER_MAX_VDEVS][2];
};
wal_ast_peer_settings *wal_ast_peer_settings_get(void);

/* What the code below refused or could not do, for diagnosis. */
struct wal_ast_peer_stats {
    uint32_t map_sent;
    uint32_t map_skipped;             /* WDS suppressed, filtered or no table */
    uint32_t map_no_msg;              /* the message could not be reserved */
    uint32_t reo_key_not_found;       /* reorder update for an unknown MAC */
    uint32_t reo_dma_copies;
};
wal_ast_peer_stats *wal_ast_peer_stats_get(void);

/* The host's peer map for (peer, mac) at AST index ast_index (0xFFFF none),
 * wds non-zero for a WDS entry; the unmap carries extra (the number of
 * WDS entries removed).  Posted as message 63; never fails. */
void wal_ast_peer_map_send(wal_peer *peer, const uint8_t mac[6], uint32_t wds, uint16_t ast_index);
void wal_ast_peer_unmap_send(wal_peer *peer, const uint8_t mac[6], uint32_t wds, uint32_t extra);

/* Writes the reorder-queue address (hi: bits 32-39) and queue value of each
 * TID of tid_mask into the peer record of mac's entry, then applies the
 * block-ack window and commits.  0 done or MAC unknown; 3 no owning peer or
 * no table.  The values come from the host and are masked to their widths. */
uint32_t wal_ast_update_reo_queue(wal_pdev *pdev, const uint8_t mac[6], uint32_t tid_mask, uint32_t addr_lo,
                                  uint32_t addr_hi, uint32_t queue, uint32_t ba_mode, uint32_t ba_win);
/* The block-ack window and mode the last update gave TID tid (0-15) of
 * the peer's reorder queue, as the queue keeps them (both 0 before any). */
struct wal_ast_reo_win {
    uint16_t ba_win;
    uint16_t ba_mode;
};
wal_ast_reo_win wal_ast_reo_window(const wal_peer *peer, uint32_t tid);

/* Entry attribute setters: each ends with a barrier and a commit.
 * table_sel 0 the primary table, non-zero the on-chip table. */
void wal_ast_set_ba_window(wal_peer *peer, uint32_t table_sel, uint32_t tid_mask, uint32_t ba_mode,
                           uint32_t ba_win);
void wal_ast_set_rx_attr(wal_peer *peer, uint32_t a, uint32_t b, uint32_t c);
/* The receive mode of the peer's entry: kind is the chip its link sits
 * on (0-2), value the chip of the group its frames go to.  Of the group's
 * three chips in ring order, the next one gives code 5, the one before it
 * code 6; any other value (the chip itself) code 0, and a kind above 2
 * code 0. */
void wal_ast_set_rx_mode(wal_peer *peer, uint32_t kind, uint32_t value);
void wal_ast_clear_rx_mode(wal_peer *peer);
void wal_ast_peer_set_attr(wal_peer *peer, uint16_t index, uint32_t value);
void wal_ast_peer_set_tidq_flag(wal_peer *peer, uint32_t on);
void wal_ast_peer_reo_reset(wal_peer *peer);
/* The 5-bit TID-queue field of word 2 (bits 16-20) of the peer's primary
 * entry and of its on-chip partner entry: set to the low five bits of
 * value, or cleared.  Each entry present is then synchronised (committed
 * and its cached copy flushed). */
#define WAL_AST_W2_TIDQ_SHIFT 16
#define WAL_AST_W2_TIDQ_MASK (0x1Fu << WAL_AST_W2_TIDQ_SHIFT)
void wal_peer_ast_tidq_field_set(wal_peer *peer, uint32_t value);
void wal_peer_ast_tidq_field_clear(wal_peer *peer);
/* Synchronises the peer's entry index with the hardware: the commit, the
 * cache flush of its address and the reorder engine's notice.  Nothing for
 * an index the primary table does not hold as valid. */
void wal_peer_ast_sync(wal_peer *peer, uint16_t index);

/* The receive reorder routing of the peer's entry index: word 8's chip id
 * (bits 18-19), TID-queue flag (bit 20) and MAC bit (bit 21) take the
 * request's values under the table's lock; the entry is then committed,
 * its cached copy flushed and the reorder engine told of the index.
 * WAL_AST_EINVAL, with nothing written, for no peer, an index the primary
 * table does not hold as valid, an entry that is not the peer's, or a
 * request with bits outside those four. */
#define WAL_AST_W8_REO_MASK (3u << WAL_AST_W8_CHIP_SHIFT | WAL_AST_W8_FLAG10 | WAL_AST_W8_PDEV0)
uint32_t wal_peer_ast_set_rx_reo(wal_peer *peer, uint16_t index, uint32_t reo_bits);

/* Where the entry allocation keeps a peer's on-chip AST indexes in its
 * extension record (u16 each; 0xFFFF none). */
#define WAL_PEER_EXT_ONCHIP_AST_OFF 0u
#define WAL_PEER_EXT_MCAST_ONCHIP_AST_OFF 2u
/* The peer's on-chip AST index, 0xFFFF without an extension record. */
uint16_t wal_ast_peer_onchip_index(const wal_peer *peer);

/* ---- WDS, MEC and monitor-direct entries (wal_ast_wds.cpp) -------------------- */

/* Status codes of the entry operations below beside those above. */
#define WAL_AST_ENOPEER 1u

/* Flags of a WDS allocation: WDS, word-2 bit 28 and the two fixed bits;
 * with the monitor-direct bit when it replaces a monitor-direct entry. */
#define WAL_AST_WDS_ALLOC_FLAGS 0x22u
#define WAL_AST_WDS_MON_ALLOC_FLAGS 0x62u
#define WAL_AST_WDS_FIXED_FLAGS 0x1800u
#define WAL_AST_WDS_4ADDR_SHIFT 10

/* The WMI event that tells the host a WDS entry was added at its request:
 * 40 bytes {TLV header 0x01D90024, 1, next-hop MAC low, high, station MAC
 * low, high, four zero words}. */
#define WAL_AST_WDS_ADDR_EVENTID 0x6009u
#define WAL_AST_WDS_ADDR_EVT_HDR 0x01D90024u
#define WAL_AST_WDS_ADDR_EVT_BYTES 40u

/* Peer event the current peer of a moving non-WDS address receives. */
#define WAL_AST_PEER_EVT_ADDR_MOVED 0x10000u
/* Peer parameter a next hop takes when it gains a WDS address. */
#define WAL_AST_PP_WDS_NEXT_HOP 25u
#define WAL_AST_PP_WDS_ADD_EXTRA 160u /* beside it on an access point's add */
/* qcache_peer type_flags bits 16 and 17: the next hop keeps its parameter. */
#define WAL_AST_QPEER_T_WDS_KEEP ((1u << 16) | (1u << 17))

/* The pdev's multi-link option byte (wal_pdev.ml_opt_byte). */
#define WAL_AST_ML_OPT_NO_WDS_AGE (1u << 4)
#define WAL_AST_ML_OPT_NO_ANNOUNCE (1u << 6)
/* Slots of the pdev's multi-link link table. */
#define WAL_AST_ML_LINK_SLOTS 5u

/* Image-wide settings of the code below. */
struct wal_ast_wds_settings {
    uint64_t wds_age_period_us; /* 200,000,000 */
    uint32_t mec_age_period_ms; /* set when "WLAN_TX_DE" starts: 5000 */
    uint8_t ml_sync_opt[2];     /* both non-zero: MEC requests follow a multi-link peer's links */
};
wal_ast_wds_settings *wal_ast_wds_settings_get(void);

/* What the code below dropped, for diagnosis. */
struct wal_ast_wds_stats {
    uint32_t evt_ignored;    /* ring or partner events for an unknown, leaving or absent peer */
    uint32_t evt_bad_kind;   /* events of a kind the ring does not carry */
    uint32_t wds_evt_no_buf; /* event 0x6009 without a buffer in either pool */
    uint32_t move_refused;   /* moves refused for an entry excluded from ageing */
    uint32_t mon_no_peer;    /* monitor-direct removals of an entry without a peer */
    uint32_t ml_rx_bad_dest; /* partner messages with no destination link or one above 5 */
    uint32_t ml_rx_short;    /* partner messages shorter than their body */
    uint32_t ml_tx_fail;     /* partner messages the channel refused */
    uint32_t ml_tx_sent;
    uint32_t mec_timer_starts;
    uint32_t mec_timer_stops;
};
wal_ast_wds_stats *wal_ast_wds_stats_get(void);

/* Per-pdev WDS bitmaps: hit and no-ageing bits (tests, dumps). */
bool wal_ast_wds_bit(const wal_pdev *pdev, uint16_t index);
bool wal_ast_hit_bit(const wal_pdev *pdev, uint16_t index);
bool wal_ast_no_age_bit(const wal_pdev *pdev, uint16_t index);

uint32_t wal_ast_add_wds_entry(wal_pdev *pdev, const uint8_t peer_mac[6], const uint8_t sta_mac[6], uint32_t host_flag);
void wal_ast_update_wds_entry(wal_pdev *pdev, const uint8_t peer_mac[6], const uint8_t sta_mac[6], uint32_t flags);
void wal_ast_free_wds_entry(wal_pdev *pdev, const uint8_t sta_mac[6]);
void wal_ast_del_wds_entry(wal_pdev *pdev, uint16_t index);
uint32_t wal_ast_del_peer_wds_entries(wal_pdev *pdev, wal_peer *peer);
void wal_ast_wds_entry_ml_update(wal_pdev *pdev, uint16_t index, wal_peer *peer);

/* 0, 1 no BSS peer, 7 present, or the allocation's status. */
uint32_t wal_ast_add_monitor_direct_entry(wal_vdev *vdev, const uint8_t mac[6]);
/* 0 removed, 1 not found (or only its monitor-direct bit cleared). */
uint32_t wal_ast_del_monitor_direct_entry(wal_vdev *vdev, const uint8_t mac[6]);
void wal_ast_del_all_monitor_direct_entries(wal_vdev *vdev, uint16_t sw_peer_id, void *sw_peer_key);

/* A MEC request: the MAC as two words in network order (high: bytes 0-1,
 * byte 0 in bits 8-15; low: bytes 2-5, byte 2 in bits 24-31); AST index
 * 0xFFFF asks by MAC. */
struct wal_ast_mec_req {
    wal_peer *peer;
    uint16_t ast_index;
    uint32_t mac_lo;
    uint32_t mac_hi;
    uint32_t by_mac;
};
uint32_t wal_ast_mec_update(wal_pdev *pdev, const wal_ast_mec_req *req);
uint16_t wal_ast_find_mec(wal_pdev *pdev, const uint8_t mac[6]);
uint32_t wal_ast_add_mec_entry(wal_pdev *pdev, wal_peer *peer, uint32_t mac_lo, uint32_t mac_hi);
void wal_ast_del_mec_entry(wal_ast_handle *h, uint16_t index);
void wal_ast_del_peer_mec_entries(wal_pdev *pdev, wal_peer *peer);
/* The soc's MEC ageing timer: set up on "WLAN_TX_DE" (which also sets the
 * 5000 ms period), its expiry handler, and whether it runs. */
void wal_ast_mec_timer_setup(void);
void wal_ast_mec_timer_expiry(cmnos_timer *timer, uint32_t arg);
bool wal_ast_mec_timer_running(void);

/* The host's statistics of the table: one TLV of tag 132 per valid entry
 * {sw_peer_id, AST index, MAC bytes 0-3, MAC bytes 4-5, flags}, the
 * primary table's first, then the on-chip table's; the reply is ended
 * (partial when a TLV did not fit).  A reset pass sends nothing. */
struct wal_htt_stats_req;
#define WAL_AST_STATS_TAG 132u
#define WAL_AST_STATS_TLV_BYTES 28u
#define WAL_AST_STATS_FLAGS_INIT 0x7FFF03FFu
void wal_ast_stats_fill(wal_ast_handle *h, wal_htt_stats_req *req);

uint32_t wal_ast_rtt_del_entry(wal_pdev *pdev, const uint8_t mac[6]);

/* The AST event ring: 16-byte events {kind, sw_peer_id, MAC bytes 0-3
 * with byte 0 in bits 24-31, word 3: bits 0-15 MAC bytes 4-5 (byte 4 in
 * bits 8-15), bits 16-31 the AST index of a hit} that the MAC writes into
 * a ring of DMA memory; base, slot count, write index (the MAC's) and read
 * index (the firmware's) live in the address-search block. */
#define WAL_AST_EVT_BYTES 16u
#define WAL_AST_EVT_SLOTS 64u
#define WAL_AST_EVT_PER_CALL 10u
#define WAL_AST_EVT_SRC 0u
#define WAL_AST_EVT_SRC_MOVED 1u
#define WAL_AST_EVT_HIT 2u
#define WAL_AST_EVT_AGED 3u
#define WAL_AST_EVT_DEL 4u
#define WAL_AST_REG_EVT_BASE_LO RXDMA_AST_REG_EVT_BASE_LO
#define WAL_AST_REG_EVT_BASE_HI RXDMA_AST_REG_EVT_BASE_HI
#define WAL_AST_REG_EVT_SLOTS RXDMA_AST_REG_EVT_SLOTS
#define WAL_AST_REG_EVT_HEAD RXDMA_AST_REG_EVT_HEAD /* written by the MAC */
#define WAL_AST_REG_EVT_TAIL RXDMA_AST_REG_EVT_TAIL /* written by the firmware */
#define WAL_AST_EVT_RING_DONE 0u
#define WAL_AST_EVT_RING_MORE 2u
struct wal_ast_event {
    uint32_t w[4];
};
/* The ring's interrupt (38) comes to "WLAN RT0" as this signal bit; the
 * handler drains pdev 0's ring and keeps the bit pending while more is. */
#define WAL_AST_EVT_SIG 22u
uint32_t wal_ast_event_ring_sig(void *arg);
/* Allocates the ring and programs it (the RT thread's pdev preparation). */
void wal_ast_event_ring_setup(wal_pdev *pdev);
uint32_t wal_ast_event_ring_process(wal_pdev *pdev);
/* Handles one event; from_partner: forwarded by a partner link, which is
 * handled but never forwarded again. */
void wal_ast_event_handle(wal_pdev *pdev, const wal_ast_event *ev, bool from_partner);

/* The pdev's WDS ageing timer: prepared and armed on "WLAN RT0" unless the
 * pdev's multi-link option byte has bit 4; one pass of the timer. */
void wal_ast_wds_age_setup(wal_pdev *pdev);
void wal_ast_wds_age(cmnos_timer *timer, uint32_t arg);

/* ---- multi-link partner synchronisation (wal_ast_mlo.cpp) -------------------- */

#define WAL_AST_ML_TYPE_EVENT 38u
#define WAL_AST_ML_TYPE_ENTRY 44u
#define WAL_AST_ML_TYPE_MEC 62u
#define WAL_AST_ML_OP_ADD 0u
#define WAL_AST_ML_OP_UPDATE 1u
#define WAL_AST_ML_OP_DEL 2u
/* Body bytes each type reads (the header included). */
#define WAL_AST_ML_ENTRY_BYTES 28u
#define WAL_AST_ML_EVENT_BYTES 24u
#define WAL_AST_ML_MEC_BYTES 24u

struct wal_ml_peer;
struct qcache_peer;
void wal_ast_ml_entry_announce(wal_pdev *pdev, uint16_t index, uint32_t op, uint32_t flags);
void wal_ast_ml_event_forward(wal_pdev *pdev, wal_ml_peer *ml, uint32_t own_idx, const wal_ast_event *ev);
void wal_ast_ml_aged_notify(wal_pdev *pdev, qcache_peer *q, uint16_t index);
void wal_ast_ml_del_send(wal_pdev *pdev, qcache_peer *q, uint16_t index);
uint32_t wal_ast_ml_all_links_reported(wal_pdev *pdev, wal_ml_peer *ml, const uint8_t sta_mac[6], uint16_t index);
void wal_ast_mec_announce(wal_pdev *pdev, wal_ml_peer *ml, uint32_t own_idx, const wal_ast_mec_req *req);
/* Receivers of types 44, 38 and 62 (the multi-link dispatch's handlers). */
void wal_ast_ml_entry_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_ast_ml_event_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_ast_ml_aged_rx(wal_pdev *pdev, const uint8_t *body);
void wal_ast_ml_del_rx(wal_pdev *pdev, const uint8_t *body);
void wal_ast_mec_ipc_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* 0, or 3 for an index out of range or no entries. */
uint32_t wal_ast_ml_partner_entry_del(wal_pdev *pdev, uint16_t index);
/* The local pdev a partner message's destination bitmap names (its lowest
 * set bit through the hardware link map), or null: a zero bitmap, a link
 * above 5 or a link without a pdev here is dropped and counted. */
wal_pdev *wal_ast_ml_rx_pdev(const uint8_t *msg);

/* How the senders above reach a partner link: one message of a channel
 * kind to a hardware link (the multi-link channels by default; tests put
 * their own). */
union wal_mlo_ipc_msg;
struct wal_ast_ml_ops {
    uint32_t (*send)(wal_pdev *pdev, uint32_t kind, uint32_t link, const wal_mlo_ipc_msg *msg);
};
wal_ast_ml_ops *wal_ast_ml_ops_get(void);
