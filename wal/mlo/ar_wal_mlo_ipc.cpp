/*
 * Multi-link inter-chip messages (see ar_wal_mlo_ipc.h).
 *
 * Who drives it:
 *  - the soc attach ("WLAN BE") builds the producer channels of the
 *    image's pdev once its link's shared state is marked ready;
 *  - the multi-link manager runs the consumer set-up when the host
 *    configures multi-link, and enables reception (soc flag bit 12);
 *  - senders on any thread call wal_mlo_ipc_send with the producer
 *    channel of the destination link;
 *  - the consumer threads ("WLAN_SCHED0" kind 0, "WLAN RT0" kind 1, "WLAN
 *    BE" kind 2, "WLAN_TX_DE" kind 3) drain rings inside the chip on their
 *    wake-up signal, rings between chips on the multi-link doorbell
 *    interrupt of their doorbell group, and software channels as
 *    inter-thread messages 141 to 144.
 *
 * Channels between chips, their rings and the link states live in the
 * multi-link shared region, which every image of the group maps: the
 * partner reaches them through bus addresses.  What a partner wrote there
 * (descriptor addresses, ring records and indexes, message types, source
 * links, doorbell data) is checked before use: an address that does not
 * translate into the region is no channel, a message whose type or source
 * link is out of range is dropped and counted, and the ring's indexes are
 * reduced into the ring by the ring interface.  A ring record in the
 * region is read once into a copy of this image's, checked there and its
 * bus addresses translated; sends and drains work on the copy, so the
 * record's words are compared, not translated, on each use, and the copy
 * is made again only when they differ (the partner laid its rings again)
 * or the translations changed.  A record that fails its check refuses the
 * send or the drain and is counted in the pdev's bad_rings.
 *
 * Hardware-programmed channels (kinds 4 to 6, transport 3) are built
 * towards the links of the partner chips the soc's link entries list:
 * their descriptors and rings lie in the own link's area of the shared
 * region, published like the ring channels, and each end programs its
 * chip's multi-link ring of the kind on the side of the far chip (the
 * rank of the far chip's link entry: a chip has two sides per kind, one
 * per partner chip).  The hardware carries their
 * entries: committing one rings no doorbell and no consumer thread drains
 * them.  The TQM-path send delivers locally where the rules say so and
 * otherwise posts the message on the TQM command queue of the calling
 * thread for the destination chip.
 *
 * Concurrency: each consumer channel is drained by its one thread; each
 * producer channel has one producer thread at a time; the shared counters
 * are incremented atomically by the image that owns them.
 */
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/ar_wal_mlo_ipc_testing.h"

#include <cstring>

#include "core/err/err.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "wal/mlo_blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_enque.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

#define WAL_MLO_IPC_LOG_MODULE 5u
#define WAL_MLO_IPC_LOG_ERR 1u
#define WAL_MLO_IPC_LOG_INFO 2u
#define WAL_MLO_IPC_DESC_ARENA 13u
#define WAL_MLO_IPC_RING_ARENA 14u
#define WAL_MLO_IPC_DESC_FLAGS 0x40u
#define WAL_MLO_IPC_DESC_ALIGN 64u
#define WAL_MLO_IPC_RING_REC_BYTES 64u
#define WAL_MLO_IPC_LP_DRAIN 77u
#define WAL_MLO_IPC_LP_DISPATCH 79u
#define WAL_MLO_DB_VALID 0x8000001Fu
#define WAL_MLO_DB_VALID_FTM 0x8000031Fu
#define WAL_MLO_DB_BCAST_BIT 4u
#define WAL_MLO_FTM_REQ 0x101u
#define WAL_MLO_FTM_REPLY 0x201u
#define WAL_MLO_FW_MODE_FTM 1u
#define WAL_MLO_HW_THREAD 14u
#define WAL_MLO_TYPE_TQM_SYNC_RATIO 66u
#define WAL_MLO_TQM_MSG_BYTES 60u

namespace {

constexpr uint8_t k_slot[WAL_MLO_IPC_SW_KINDS] = {44, 68, 56, 48};
constexpr uint8_t k_sw_size[63] = {40, 32, 16, 16, 8,  28, 28, 24, 8, 8, 8, 4, 4,  4, 4,  8,  12, 8,  8,  16, 8,
                                   12, 4,  4,  4,  4,  12, 4,  4,  4, 4, 4, 4, 24, 4, 16, 8,  4,  24, 12, 12, 20,
                                   16, 8,  4,  12, 16, 4,  64, 4,  4, 4, 4, 4, 4,  4, 4,  24, 4,  4,  4,  4,  24};
constexpr uint8_t k_thread[WAL_MLO_IPC_SW_KINDS] = {
    WLAN_THREAD_ID_SCHED0, WLAN_THREAD_ID_RT0, WLAN_THREAD_ID_BE, WLAN_THREAD_ID_TX_DE};
constexpr uint8_t k_signal[WAL_MLO_IPC_SW_KINDS] = {16, 30, 17, 13};
constexpr uint8_t k_msg_id[WAL_MLO_IPC_SW_KINDS] = {
    WAL_MLO_IPC_MSG_SCHED, WAL_MLO_IPC_MSG_RT, WAL_MLO_IPC_MSG_BE, WAL_MLO_IPC_MSG_TXDE};
/* Doorbell bit g wakes doorbell group g: "WLAN RT0" 0, "WLAN_SCHED0" 1,
 * "WLAN_TX_DE" 2, "WLAN BE" 3. */
constexpr uint8_t k_db_bit[WAL_MLO_IPC_SW_KINDS] = {1, 0, 3, 2};
constexpr uint32_t k_group_kind[4] = {1, 0, 3, 2};
constexpr uint32_t k_group_mask[4] = {0x11, 0x2, 0x4, 0x8};
constexpr uint32_t k_group_mask_ftm0 = 0x311;

uint8_t g_own_link = 0xFF;
wal_mlo_doorbell_stats g_db_stats;
uint32_t g_db_groups;
wal_mlo_ipc_rx_rec g_rx[WAL_MLO_IPC_SW_KINDS];
/* The last dispatch, for crash dumps. */
const wal_mlo_ipc_desc *g_last_chan;
const uint8_t *g_last_msg;
void (*g_ftm_resp_cb)(uint32_t src_link);

/* ---- small helpers ------------------------------------------------------------------- */

void *va_of(uint64_t pa)
{
    const uint32_t v = pa != 0 ? platform_phys_to_virt(pa) : PLAT_PHYS_TO_VIRT_NONE;
    return v == PLAT_PHYS_TO_VIRT_NONE || v == 0 ? nullptr : (void *)(uintptr_t)v;
}

/* The bus address of n bytes at p, or 0 when they lie in no region. */
uint64_t pa_of(const void *p)
{
    uint64_t pa = 0;
    return platform_virt_to_phys_ok((uint32_t)(uintptr_t)p, &pa) ? pa : 0;
}

/* The n bytes at pa all translate, into one run of this image's memory. */
void *va_span(uint64_t pa, uint32_t n)
{
    void *v = va_of(pa);
    if (v == nullptr || n == 0)
        return v;
    void *end = va_of(pa + n - 1);
    return end == (uint8_t *)v + n - 1 ? v : nullptr;
}

/* A record of type T at pa: all its bytes translate and pa is aligned for
 * it. */
template <typename T>
T *va_rec(uint64_t pa)
{
    return pa % alignof(T) == 0 ? static_cast<T *>(va_span(pa, sizeof(T))) : nullptr;
}

/* The n bytes at v lie in the multi-link region (the named region every
 * image of the group maps, window 0), not merely in some mapped memory. */
bool in_region(const void *v, uint32_t n)
{
    const uint32_t base = platform_mlo_shmem_base(), size = platform_mlo_shmem_size();
    const uint32_t at = (uint32_t)(uintptr_t)v;
    return base != 0 && v != nullptr && at >= base && n <= size && at - base <= size - n;
}

/* A record of type T at pa in the multi-link region (see va_rec). */
template <typename T>
T *region_rec(uint64_t pa)
{
    T *v = va_rec<T>(pa);
    return v != nullptr && in_region(v, sizeof(T)) ? v : nullptr;
}

/* A ring record that keeps virtual addresses is a ring inside the chip,
 * which this image allocated from its arenas; a ring anywhere else (the
 * multi-link region a partner writes) must keep bus addresses. */
bool own_ring(const ring_if *r)
{
    const uint32_t at = (uint32_t)(uintptr_t)r;
    for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(id);
        if (a != nullptr && a->start != 0 && at >= a->start && at - a->start + sizeof(ring_if) <= a->size)
            return true;
    }
    return false;
}

uint32_t own_chip(const wal_soc *soc) { return (soc->mlo_flags & WAL_MLO_F_CHIP_IDX_MASK) >> WAL_MLO_F_CHIP_IDX_SHIFT; }

bool shmem_states(const wal_soc *soc) { return (soc->mlo_flags & WAL_MLO_F_SHMEM_AREAS) != 0; }

wal_mlo_link_state *state_of(uint32_t link)
{
    return link < WAL_MLO_IPC_LINKS ? wal_soc_get()->mlo_link_state[link] : nullptr;
}

bool link_ready(uint32_t link)
{
    const wal_mlo_link_state *s = state_of(link);
    return s != nullptr && (__atomic_load_n(&s->flags, __ATOMIC_ACQUIRE) & WAL_MLO_LINK_READY) != 0;
}

whal_dev *whal_of(uint32_t mac)
{
    wal_pdev *p = wal_soc_get_pdev(mac);
    if (p != nullptr && p->whal != nullptr)
        return p->whal;
    return mac < WHAL_MAX_MACS ? &whal_get_soc_ctx()[mac] : nullptr;
}

wal_pdev *pdev_of_link(uint32_t link) { return wal_mlo_pdev_of_link(link); }

[[noreturn]] void not_mac0(uint32_t mac) { ERR_FATAL("MLO : multi-link IPC on MAC %d, not MAC 0", mac, 0, 0); }

uint32_t group_of_thread(uint32_t tid)
{
    switch (tid) {
    case WLAN_THREAD_ID_BE: return 3;
    case WLAN_THREAD_ID_TX_DE: return 2;
    case WLAN_THREAD_ID_SCHED0: return 1;
    default: return 0;
    }
}

void count_drop(uint32_t (*tbl)[WAL_MLO_ALL_KINDS], uint32_t mac, uint32_t kind)
{
    if (mac < WAL_MLO_MACS && kind < WAL_MLO_ALL_KINDS)
        __atomic_fetch_add(&tbl[mac][kind], 1u, __ATOMIC_RELAXED);
}

wal_mlo_ipc_stats *stats_of(uint32_t mac)
{
    wal_pdev *p = wal_soc_get_pdev(mac);
    return p != nullptr ? &p->mlo_ipc_stats : nullptr;
}

/* Recovery of the multi-link device: every send in state 2, the sends to
 * a crashed chip in state 3, while a partner is down or a recovery runs. */
bool recovery_drop(uint32_t dest_chip)
{
    const wal_soc *soc = wal_soc_get();
    if (soc->mlo_partner_down == 0 && soc->mlo_recovery_in_progress != 1)
        return false;
    if (soc->mlo_recovery_mode == WAL_MLO_RECOVERY_CRASH_ALL)
        return dest_chip < 32 && (soc->mlo_crashed_chips >> dest_chip) & 1u;
    return soc->mlo_recovery_mode == WAL_MLO_RECOVERY_MODE2;
}

/* ---- the ring of a channel ------------------------------------------------------------ */

/* The words a ring's use rests on: the descriptor's that pick its record,
 * the record's that place and size the ring, and the translations' state
 * its addresses were translated in.  The record's indexes live in records
 * of their own; its statistics and lowest free count change with every
 * use and are not among these. */
struct ring_key {
    uint64_t ring_pa;
    uint32_t kind;
    uint32_t transport;
    uint32_t map_gen;
    uint32_t entry_size;
    uint32_t slots;
    uint32_t modes; /* notify mode, cache mode */
    uint32_t shared;
    uint32_t pad;
    uint64_t base_pa;
    uint64_t prod_attr_pa;
    uint64_t cons_attr_pa;
    uint64_t head_pa;
    uint64_t tail_pa;
};
static_assert(sizeof(ring_key) == 80, "no padding: keys compare as bytes");

/* Each word read once. */
void desc_key(const wal_mlo_ipc_desc *c, ring_key *k)
{
    k->ring_pa = c->ring_pa;
    k->kind = c->kind;
    k->transport = c->transport;
    k->map_gen = platform_mem_map_gen();
}

void rec_key(const ring_if *r, ring_key *k)
{
    k->entry_size = r->entry_size;
    k->slots = r->slots;
    k->modes = (uint32_t)r->notify_mode | (uint32_t)r->cache_mode << 8;
    k->shared = r->shared;
    k->pad = 0;
    k->base_pa = r->base_pa;
    k->prod_attr_pa = r->prod_attr_pa;
    k->cons_attr_pa = r->cons_attr_pa;
    k->head_pa = r->head_pa;
    k->tail_pa = r->tail_pa;
}

bool own_ring_ok(const ring_if *r, uint32_t kind)
{
    return r->entry_size == wal_mlo_ipc_slot_bytes(kind) && r->slots >= 2 && own_ring(r);
}

/* A shared ring record's copy: its slots must be the kind's and every
 * address it keeps must translate, aligned, into one run of the
 * multi-link region as long as what lies there; the copy then keeps the
 * translations and works as a ring of this image's own. */
bool shared_copy_translate(ring_if *r, uint32_t kind)
{
    if (r->entry_size != wal_mlo_ipc_slot_bytes(kind) || r->slots < 2)
        return false;
    const uint32_t bytes = (uint32_t)r->slots * r->entry_size;
    void *base = va_span(r->base_pa, bytes);
    void *pa = region_rec<ring_if_attr>(r->prod_attr_pa);
    void *ca = region_rec<ring_if_attr>(r->cons_attr_pa);
    void *hd = region_rec<ring_if_head>(r->head_pa);
    void *tl = region_rec<ring_if_tail>(r->tail_pa);
    if (!in_region(base, bytes) || pa == nullptr || ca == nullptr || hd == nullptr || tl == nullptr)
        return false;
    r->base = (uint32_t)(uintptr_t)base;
    r->prod_attr = (uint32_t)(uintptr_t)pa;
    r->cons_attr = (uint32_t)(uintptr_t)ca;
    r->head = (uint32_t)(uintptr_t)hd;
    r->tail = (uint32_t)(uintptr_t)tl;
    r->shared = 0;
    return true;
}

/* Reads the ring record of a descriptor once into *copy and checks what
 * was read: the descriptor's kind and transport must agree, the record
 * must translate, aligned; a record that keeps virtual addresses must be
 * one of this image's own rings with the kind's slots, a shared one must
 * pass shared_copy_translate.  Returns the ring to work on (the
 * translated copy of a shared record, the record itself of an own one),
 * with *rec the record and *key the words the check rested on; null when
 * the record fails. */
ring_if *ring_check(const wal_mlo_ipc_desc *c, ring_key *key, ring_if *copy, ring_if **rec)
{
    desc_key(c, key);
    if (key->kind >= WAL_MLO_IPC_KINDS || key->transport == WAL_MLO_IPC_XPORT_SW ||
        (key->transport == WAL_MLO_IPC_XPORT_HW) != (key->kind >= WAL_MLO_IPC_SW_KINDS))
        return nullptr;
    ring_if *r = va_rec<ring_if>(key->ring_pa);
    if (r == nullptr)
        return nullptr;
    memcpy(copy, r, sizeof(*copy));
    rec_key(copy, key);
    *rec = r;
    if (copy->shared == 0)
        return own_ring_ok(r, key->kind) ? r : nullptr;
    return in_region(r, sizeof(*r)) && shared_copy_translate(copy, key->kind) ? copy : nullptr;
}

/* What a use of a checked shared record takes from its copy: the
 * translated addresses and the sizes. */
struct ring_geom {
    uint32_t base;
    uint32_t entry_size;
    uint16_t slots;
    uint8_t notify_mode;
    uint8_t cache_mode;
    uint32_t prod_attr;
    uint32_t cons_attr;
    uint32_t head;
    uint32_t tail;
};

/* The checked copy of a ring record this image keeps for one side of a
 * channel: made at the side's set-up (or at its first use) and again
 * whenever the words it rests on change (a partner that lays its rings
 * again after its restart, another window), used as it is otherwise.  A
 * use reads it whole between two reads of its sequence word and takes it
 * only when the two agree, so a copy being made again on another thread
 * is never used half made. */
struct kept_ring {
    uint32_t tag; /* descriptor address | side << 1 | 1; 0: free */
    uint32_t seq; /* 0: no copy yet; odd: being made; even: whole */
    ring_key key;
    ring_if *rec;
    uint32_t own; /* the record is this image's own and used itself */
    ring_geom geom;
};
constexpr uint32_t k_kept = 128; /* room for both sides of an image's channels; past it, checked per use */
constexpr uint32_t k_kept_probe = 8;
kept_ring g_kept[k_kept];

/* The kept copy of (descriptor, side), claimed free when it has none;
 * null when its probe run is taken by others. */
kept_ring *kept_of(const wal_mlo_ipc_desc *c, uint32_t side)
{
    const uint32_t tag = (uint32_t)(uintptr_t)c | side << 1 | 1u;
    const uint32_t h = (tag * 0x9E3779B1u) >> 25;
    static_assert(k_kept == 1u << 7, "the hash gives seven bits");
    for (uint32_t i = 0; i < k_kept_probe; i++) {
        kept_ring *k = &g_kept[(h + i) & (k_kept - 1)];
        uint32_t t = __atomic_load_n(&k->tag, __ATOMIC_ACQUIRE);
        if (t == 0 && __atomic_compare_exchange_n(&k->tag, &t, tag, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return k;
        if (t == tag)
            return k;
    }
    return nullptr;
}

/* The descriptor and the record still carry the words a copy was checked
 * on. */
bool kept_holds(const wal_mlo_ipc_desc *c, const ring_if *rec, const ring_key &key)
{
    ring_key now;
    desc_key(c, &now);
    if (now.ring_pa != key.ring_pa || now.kind != key.kind || now.transport != key.transport ||
        now.map_gen != key.map_gen)
        return false;
    rec_key(rec, &now);
    return memcmp(&now, &key, sizeof(now)) == 0;
}

/* Keeps a checked ring (r: the translated copy, or rec itself), unless
 * another thread is making the copy at the same time. */
void kept_store(kept_ring *k, const ring_key &key, ring_if *rec, const ring_if *r)
{
    uint32_t s = __atomic_load_n(&k->seq, __ATOMIC_RELAXED);
    if ((s & 1u) != 0 || !__atomic_compare_exchange_n(&k->seq, &s, s + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    k->key = key;
    k->rec = rec;
    k->own = r == rec ? 1u : 0u;
    k->geom = ring_geom{
        r->base, r->entry_size, r->slots, r->notify_mode, r->cache_mode, r->prod_attr, r->cons_attr, r->head, r->tail};
    __atomic_store_n(&k->seq, s + 2, __ATOMIC_RELEASE);
}

/* A ring of this image's own in *out from a kept copy, with the record's
 * statistics and lowest free count. */
ring_if *ring_from(ring_if *out, const ring_geom &g, const ring_key &key, const ring_if *rec)
{
    out->base = g.base;
    out->entry_size = g.entry_size;
    out->slots = g.slots;
    out->low_free = rec->low_free;
    out->owner = nullptr;
    out->no_owner = 1;
    out->notify_mode = g.notify_mode;
    out->cache_mode = g.cache_mode;
    out->pad = 0;
    out->prod_attr = g.prod_attr;
    out->cons_attr = g.cons_attr;
    out->prod_stats = rec->prod_stats;
    out->cons_stats = rec->cons_stats;
    out->head = g.head;
    out->tail = g.tail;
    out->shared = 0;
    out->base_pa = key.base_pa;
    out->prod_attr_pa = key.prod_attr_pa;
    out->cons_attr_pa = key.cons_attr_pa;
    out->head_pa = key.head_pa;
    out->tail_pa = key.tail_pa;
    return out;
}

/* The ring a send (side RING_IF_PRODUCER) or a drain (RING_IF_CONSUMER)
 * works on, in *local for a shared record: from the side's kept copy
 * while it holds, else from the record checked again (and kept); *rec is
 * the record the side's own fields go back to.  What a partner writes
 * into its record after the check changes nothing that is used: a send or
 * a drain reads the ring's place and size from the copy only. */
ring_if *ring_use(const wal_mlo_ipc_desc *c, uint32_t side, ring_if *local, ring_if **rec)
{
    kept_ring *k = kept_of(c, side);
    if (k != nullptr) {
        const uint32_t s = __atomic_load_n(&k->seq, __ATOMIC_ACQUIRE);
        if (s != 0 && (s & 1u) == 0) {
            const ring_key key = k->key;
            ring_if *r = k->rec;
            const uint32_t own = k->own;
            const ring_geom g = k->geom;
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            if (__atomic_load_n(&k->seq, __ATOMIC_RELAXED) == s && kept_holds(c, r, key)) {
                *rec = r;
                return own ? r : ring_from(local, g, key, r);
            }
        }
    }
    ring_key key;
    ring_if *r = ring_check(c, &key, local, rec);
    if (r != nullptr && k != nullptr)
        kept_store(k, key, *rec, r);
    return r;
}

/* The ring of a side's set-up: the record checked, and kept for the
 * side's sends or drains from then on. */
ring_if *ring_set_up(const wal_mlo_ipc_desc *c, uint32_t side, ring_key *key, ring_if *local, ring_if **rec)
{
    ring_if *r = ring_check(c, key, local, rec);
    kept_ring *k = r != nullptr ? kept_of(c, side) : nullptr;
    if (k != nullptr)
        kept_store(k, *key, *rec, r);
    return r;
}

/* A checked ring of a descriptor for the set-up and recovery steps, in
 * the caller's *local; *rec as for ring_use. */
ring_if *ring_of(const wal_mlo_ipc_desc *c, ring_if *local, ring_if **rec)
{
    ring_key key;
    return c != nullptr ? ring_check(c, &key, local, rec) : nullptr;
}

/* The side (0 or 1) of this chip's hardware channel that a descriptor of
 * kinds 4-6 uses at one end: the rank, among the soc's link entries, of
 * the entry that records the far end's chip for the kind (the consumer's
 * chip at the producer, the producer's at the consumer).  2 or more: the
 * pair has no side and nothing is programmed. */
uint32_t hw_side(const wal_mlo_ipc_desc *c, bool producer)
{
    const wal_soc *soc = wal_soc_get();
    const uint32_t far = producer ? WAL_MLO_IPC_CHIP_DST(c->chips) : WAL_MLO_IPC_CHIP_SRC(c->chips);
    const uint32_t n = soc->num_link_entries < WAL_SOC_LINK_ENTRIES ? soc->num_link_entries : WAL_SOC_LINK_ENTRIES;
    if (c->kind < WAL_MLO_IPC_SW_KINDS || c->kind >= WAL_MLO_IPC_KINDS)
        return 0xFFu;
    for (uint32_t i = 0; i < n; i++)
        if (soc->link_entries[i][c->kind - WAL_MLO_IPC_SW_KINDS + 1] == far)
            return i;
    return 0xFFu;
}

/* The bus addresses the hardware needs of a checked ring whose record lies
 * in the shared region (r is its copy, rec the record). */
bool hw_ring_of(const ring_if *r, const ring_if *rec, whal_mlo_hw_ring *out)
{
    if (r == nullptr || r == rec || r->entry_size % 4 != 0)
        return false;
    out->base_pa = r->base_pa;
    out->entry_words = r->entry_size / 4;
    out->entries = r->slots;
    out->hp_pa = r->head_pa;
    out->tp_pa = r->tail_pa;
    return true;
}

/* ---- the shared region's channel areas ------------------------------------------------- */

/* A run of the own link's channel area, handed out front to back. */
struct area {
    uint32_t next;
    uint32_t end;
};
area g_area;

void *area_alloc(void *ctx, uint32_t bytes, uint32_t align)
{
    auto *a = static_cast<area *>(ctx);
    if (align == 0)
        align = 8;
    const uint32_t at = (a->next + align - 1) & ~(align - 1);
    if (at < a->next || at + bytes > a->end || at + bytes < at)
        return nullptr;
    a->next = at + bytes;
    return (void *)(uintptr_t)at;
}

/* The own link's area: its rank among the group's links picks it. */
bool area_open(uint32_t own)
{
    const uint32_t base = platform_mlo_shmem_base();
    const uint32_t mask = platform_mlo_link_mask();
    if (base == 0 || own >= WAL_MLO_IPC_LINKS || !(mask & (1u << own)))
        return false;
    const uint32_t rank = (uint32_t)__builtin_popcount(mask & ((1u << own) - 1u));
    const uint32_t start = WAL_MLO_CHAN_AREA_OFF + rank * WAL_MLO_CHAN_AREA_BYTES;
    if (start + WAL_MLO_CHAN_AREA_BYTES > platform_mlo_size_cached_regions())
        return false;
    g_area.next = base + start;
    g_area.end = base + start + WAL_MLO_CHAN_AREA_BYTES;
    return true;
}

/* One producer channel of the pdev towards link dest: kinds 0-3 on a
 * ring inside the chip or between chips, kinds 4-6 on a hardware ring
 * (always in the shared region). */
wal_mlo_ipc_desc *chan_build(wal_soc *soc, wal_pdev *pdev, uint32_t kind, uint32_t dest, bool remote)
{
    wal_mlo_ipc_desc *c;
    const bool hw = kind >= WAL_MLO_IPC_SW_KINDS;
    ring_if_params p = {};
    p.entry_size = wal_mlo_ipc_slot_bytes(kind);
    p.entries = (hw ? WAL_MLO_IPC_HW_RING_SLOTS : WAL_MLO_IPC_RING_SLOTS) - 1u;
    if (remote || hw) {
        c = static_cast<wal_mlo_ipc_desc *>(area_alloc(&g_area, sizeof(*c), WAL_MLO_IPC_DESC_ALIGN));
        if (c == nullptr)
            return nullptr;
        /* The other image's side is woken by the doorbell. */
        ring_if_doorbell_set(wal_mlo_doorbell_notify);
        p.arena = RING_IF_ARENA_CALLBACK_MIN;
        p.alloc = area_alloc;
        p.alloc_ctx = &g_area;
        p.options = RING_IF_OPT_REMOTE | RING_IF_OPT_SHARED | RING_IF_OPT_CACHE;
    } else {
        c = static_cast<wal_mlo_ipc_desc *>(cmnos_allocram(WAL_MLO_IPC_DESC_ARENA, sizeof(*c), WAL_MLO_IPC_DESC_FLAGS));
        p.arena = WAL_MLO_IPC_RING_ARENA;
    }
    memset(c, 0, sizeof(*c));
    c->kind = kind;
    c->transport = hw ? WAL_MLO_IPC_XPORT_HW : remote ? WAL_MLO_IPC_XPORT_REMOTE : WAL_MLO_IPC_XPORT_LOCAL;
    c->routing = WAL_MLO_IPC_ROUTING(pdev->mac_id, dest, hw ? 0u : k_db_bit[kind]);
    c->chips = WAL_MLO_IPC_CHIPS(soc->mlo_link_chip[g_own_link], soc->mlo_link_chip[dest]);
    ring_if *r = ring_if_init(&p);
    c->ring_pa = pa_of(r);
    c->ack_pa = pa_of(&c->ack);
    return c;
}

/* Publishes a channel of the own link towards dest in its shared state. */
void publish(wal_mlo_link_state *st, wal_mlo_ipc_desc *c, uint32_t kind, uint32_t dest)
{
    cmnos_cache_clean_range(c, sizeof(*c));
    __atomic_store_n(&st->desc_pa[kind + WAL_MLO_IPC_KINDS * dest], pa_of(c), __ATOMIC_RELEASE);
    cmnos_cache_clean_range(&st->desc_pa[kind + WAL_MLO_IPC_KINDS * dest], 8);
}

/* The hardware channels of kinds 4-6: for each link entry (a partner
 * chip of the group) and each link of the chip the entry records for the
 * kind, one channel in the open area, published and programmed. */
void hw_chans_build(wal_soc *soc, wal_pdev *pdev, wal_mlo_link_state *st)
{
    const uint32_t self = soc->mlo_link_chip[g_own_link];
    const uint32_t n = soc->num_link_entries < WAL_SOC_LINK_ENTRIES ? soc->num_link_entries : WAL_SOC_LINK_ENTRIES;
    for (uint32_t kind = WAL_MLO_IPC_SW_KINDS; kind < WAL_MLO_IPC_KINDS; kind++) {
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *e = soc->link_entries[i];
            const uint32_t far = e[kind - WAL_MLO_IPC_SW_KINDS + 1];
            if (e[0] == self || far == self || far == WAL_MLO_CHIP_NONE)
                continue;
            for (uint32_t dest = 0; dest < WAL_MLO_IPC_LINKS; dest++) {
                if (dest == g_own_link || soc->mlo_link_chip[dest] != far || state_of(dest) == nullptr)
                    continue;
                wal_mlo_ipc_desc *c = chan_build(soc, pdev, kind, dest, true);
                if (c == nullptr)
                    continue;
                wal_mlo_producer_ipc_init(c);
                publish(st, c, kind, dest);
            }
        }
    }
}

/* ---- receive records ------------------------------------------------------------------- */

void rx_note(uint32_t kind, const uint8_t *msg, uint32_t len)
{
    wal_mlo_ipc_rx_rec &r = g_rx[kind];
    const uint32_t n = len < WAL_MLO_IPC_MSG_MAX ? len : WAL_MLO_IPC_MSG_MAX;
    memcpy(r.last, msg, n);
    memset(r.last + n, 0, WAL_MLO_IPC_MSG_MAX - n);
    r.last_len = len;
    r.last_thread = cmnos_thread_get_current_id();
    __atomic_fetch_add(&r.count, 1u, __ATOMIC_RELEASE);
}

/* The partner's type byte indexes the handler tables and its source link
 * six-entry arrays: out of range is dropped, counted and traced. */
bool rx_ok(uint32_t kind, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < sizeof(wal_mlo_msg_hdr) || msg[0] >= WAL_MLO_MSG_TYPES ||
        WAL_MLO_MSG_SRC_LINK(msg[2]) >= WAL_MLO_IPC_LINKS) {
        __atomic_fetch_add(&g_rx[kind].bad, 1u, __ATOMIC_RELAXED);
        cmnos_error_trace_record();
        return false;
    }
    return true;
}

wal_pdev *arg_pdev(void *arg) { return arg != nullptr ? static_cast<wal_pdev *>(arg) : wal_soc_get_pdev(0); }

/* ---- handlers of the layer's own type ------------------------------------------------------- */

/* Type 21: word 1 bits 0-15 the receiver's sw_peer_id, byte 8 the new
 * transmit link bitmap of the peer's link on this image's own link. */
void tx_link_bitmap_update(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (len < 9)
        return;
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    const uint32_t id = (uint32_t)(msg[4] | msg[5] << 8);
    qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (peer == nullptr || ml == nullptr || peer->pdev != pdev ||
        wal_ml_peer_active_link_idx_by_hw_link(ml, g_own_link) >= WAL_ML_MAX_LINKS) {
        cmnos_error_trace_record();
        return;
    }
    peer->ml_tx_link_bitmap = msg[8];
    if (msg[8] != 0 && (ml->id_word & WAL_ML_ID_NUM_LINKS_MASK) == 3)
        peer->pref_flag = (uint8_t)wal_ml_peer_pref_link_check(peer, ml, g_own_link);
}

typedef void (*rx_fn)(wal_pdev *pdev, const uint8_t *msg, uint32_t len);

void ignore(wal_pdev *, const uint8_t *, uint32_t) {}

void enqueue_rx(wal_pdev *, const uint8_t *msg, uint32_t len) { ar_wal_tx_q_enque_ipc_msg_handler(msg, len); }

void lframe_cmpl_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)local_frame_completion_tqm_tx_de_ipc_msg_handler(pdev, msg, len);
}

/* The multi-link manager's types go to its handler when it registered
 * one. */
void mlo_mgr_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    const wal_soc *soc = wal_soc_get();
    if (soc->mlo_ipc_rx_hook != nullptr) {
        soc->mlo_ipc_rx_hook(soc->mlo_ipc_rx_ctx, msg, len);
        return;
    }
    wal_mlo_ipc_msg_seen(pdev, msg, len);
}

/* Types 2 and 3 share one entry, which chooses by byte 0 again. */
void tid_flush_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg[0] == 2)
        wal_mlo_tid_flush_proc_request(pdev, msg, len);
    else
        wal_mlo_tid_flush_proc_response(pdev, msg, len);
}

/* The handlers of the other layers' kind-0 types that are named; the
 * rest record the message. */
rx_fn sched_handler(uint32_t type)
{
    switch (type) {
    case WAL_ML_PAUSE_IPC_REQ_TYPE: return wal_ml_connection_pause_ipc_req_hdlr;
    case WAL_ML_PAUSE_IPC_RSP_TYPE: return wal_ml_connection_pause_ipc_rsp_hdlr;
    case 2:
    case 3: return tid_flush_rx;
    case WAL_ML_LINK_UPDATE_TYPE: return wal_ml_peer_link_update_hdlr;
    case 10: return wal_mlo_stako_check_pending_cmds;
    case WAL_MLO_PING_REQ_TYPE: return wal_mlo_wsi_ping_req_rx;
    case WAL_MLO_PING_RESP_TYPE: return wal_mlo_wsi_ping_resp_rx;
    case 13: return wal_mlo_partner_tid_pause_hdlr;
    case 14: return wal_mlo_partner_tid_unpause_hdlr;
    case 15: return wal_mlo_peer_state_byte_hdlr;
    case 19: return wal_mlo_tid_limits_hdlr;
    case WAL_ML_TLT_PREF_LINK_TYPE: return tx_link_bitmap_update;
    case WAL_ML_TLT_STATUS_TYPE: return tlt_update_status;
    case WAL_ML_TLT_BLOCK_TYPE: return block_sched_ipc_hldr;
    case WAL_ML_TLT_BLOCK_CONF_TYPE: return block_sched_conf_ipc_hldr;
    case WAL_ML_TLT_TRIGGER_TYPE: return trigger_master_tlt_selection_hdlr;
    case ML_BA_TX_START_REQUEST:
    case ML_BA_TX_SM_EVENT:
    case ML_BA_TX_SEND_SETUP:
    case ML_BA_RX_SETUP:
    case ML_BA_TEARDOWN: return wal_ml_ba_ipc_recv_handler;
    default: return type <= 20 ? wal_mlo_ipc_msg_seen : nullptr;
    }
}

rx_fn rt_handler(uint32_t type)
{
    switch (type) {
    case 31:
    case 32:
    case 33:
    case 34:
    case 41:
    case 45:
    case 46:
    case 48: return mlo_mgr_rx;
    case 35:
    case 37: return ignore;
    /* The primary UMAC migration's steps, its abort (type 56) included:
     * every link of a migrating station takes it, or its TIDs stay held. */
    case WAL_PRI_MIG_T_PREPARE:
    case WAL_PRI_MIG_T_NEW_PRI:
    case WAL_PRI_MIG_T_PPE:
    case WAL_PRI_MIG_T_FLUSHED:
    case WAL_PRI_MIG_T_READY:
    case WAL_PRI_MIG_T_START:
    case WAL_PRI_MIG_T_START_ACK:
    case WAL_PRI_MIG_T_ABORT: return wal_ml_peer_pri_umac_mig_notify_partner_link_handler;
    /* The migration's TQM sync from a partner chip, which the TQM path
     * does not carry between chips. */
    case WAL_PRI_MIG_T_TQM_SYNC: return wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr;
    case WAL_AST_ML_TYPE_EVENT: return wal_ast_ml_event_rx;
    case WAL_AST_ML_TYPE_ENTRY: return wal_ast_ml_entry_rx;
    case WAL_ML_KEY_ASPECTS_TYPE: return wal_ml_peer_key_aspects_hdlr;
    case WAL_ML_KEY_REPORT_TYPE: return wal_ml_peer_key_report_hdlr;
    case WAL_ML_SET_KEY_IPC_TYPE: return wal_ml_set_key_ipc_handler;
    case WAL_ML_LINK_DELETE_TYPE: return link_delete_trigger;
    case 43: return wal_mlo_stako_ipc_hdlr;
    case WAL_MLO_TIMER_OFFSET_TYPE: return wal_mlo_timer_offset_rx;
    case ML_BA_RX_SETUP_RT: return wal_ml_ba_ipc_recv_handler;
    default: return type >= 31 && type <= 57 ? wal_mlo_ipc_msg_seen : nullptr;
    }
}

rx_fn txde_handler(uint32_t type)
{
    switch (type) {
    case WAL_ENQ_IPC_MSG_TYPE: return enqueue_rx;
    case WAL_LOCAL_IPC_CMPL_TYPE: return lframe_cmpl_rx;
    case WAL_AST_ML_TYPE_MEC: return wal_ast_mec_ipc_rx;
    case 63: return wal_mlo_ipc_msg_seen;
    default: return nullptr;
    }
}

/* The TQM-path types 23-29: 24 and 27 are ignored; 29 is the primary
 * UMAC migration's TQM sync. */
rx_fn tqm_handler(uint32_t type)
{
    switch (type) {
    case 23: return tid_create_ipc_hldr;
    case 25: return wal_tqm_sync_seq_num_ipc_hdlr;
    case 26: return wal_mlo_stako_block_enable;
    case 28: return wal_mlo_peer_counter_hdlr;
    case WAL_PRI_MIG_T_TQM_SYNC: return wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr;
    case 24:
    case 27: return ignore;
    default: return wal_mlo_ipc_msg_seen;
    }
}

/* ---- draining -------------------------------------------------------------------------- */

/* Takes the readable slots one at a time and dispatches them, then
 * releases them at once.  At most one ring's worth per call: a partner
 * that keeps committing cannot hold the thread. */
void drain(const wal_mlo_ipc_desc *c, wal_pdev *pdev)
{
    ring_if local, *rec;
    ring_if *r = ring_use(c, RING_IF_CONSUMER, &local, &rec);
    if (r == nullptr) {
        if (pdev != nullptr)
            __atomic_fetch_add(&pdev->mlo_ipc_stats.bad_rings, 1u, __ATOMIC_RELAXED);
        return;
    }
    const bool lp = c->kind == 2;
    if (lp)
        latency_profile_enter(WAL_MLO_IPC_LP_DRAIN);
    uint32_t n = 0;
    const uint32_t most = r->slots - 1u;
    void *e;
    while (n < most && (e = ring_if_get_next(r)) != nullptr) {
        wal_mlo_ipc_dispatch(pdev, c, static_cast<const uint8_t *>(e), r->entry_size);
        n++;
    }
    if (n != 0)
        ring_if_advance(r, n, 0);
    if (r != rec)
        rec->cons_stats = r->cons_stats;
    if (lp)
        latency_profile_exit(WAL_MLO_IPC_LP_DRAIN);
}

/* src_link: the link the channel comes from. */
void consumer_setup(wal_mlo_ipc_desc *c, uint32_t src_link)
{
    auto *ack = va_rec<uint32_t>(c->ack_pa);
    if (ack != nullptr)
        __atomic_store_n(ack, 0xFFFFFFFFu, __ATOMIC_RELEASE);
    ring_key key;
    ring_if local, *rec;
    ring_if *r = ring_set_up(c, RING_IF_CONSUMER, &key, &local, &rec);
    if (r == nullptr)
        return;
    /* A producer on the other image is woken by the doorbell. */
    if (key.transport != WAL_MLO_IPC_XPORT_LOCAL)
        ring_if_doorbell_set(wal_mlo_doorbell_notify);
    switch (key.transport) {
    case WAL_MLO_IPC_XPORT_REMOTE:
        cmnos_cache_clean_range(rec, WAL_MLO_IPC_RING_REC_BYTES);
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, WAL_MLO_IPC_RT_DEST(c->routing), WAL_MLO_IPC_RT_BIT(c->routing));
        break;
    case WAL_MLO_IPC_XPORT_LOCAL:
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, k_thread[key.kind], k_signal[key.kind]);
        cmnos_thread_signal_handler_set(k_thread[key.kind], k_signal[key.kind], c);
        break;
    case WAL_MLO_IPC_XPORT_HW: {
        whal_mlo_hw_ring hr;
        if (hw_ring_of(r, rec, &hr))
            (void)whal_mlo_hw_ipc_cons_init(key.kind,
                                            &hr,
                                            WAL_MLO_IPC_RT_MAC(c->routing),
                                            WAL_MLO_IPC_RT_DEST(c->routing),
                                            hw_side(c, false),
                                            src_link);
        break;
    }
    default: break;
    }
}

}  // namespace

/* ---- tables ----------------------------------------------------------------------------- */

uint32_t wal_mlo_ipc_slot_bytes(uint32_t kind) { return kind < WAL_MLO_IPC_SW_KINDS ? k_slot[kind] : 44u; }

uint32_t wal_mlo_ipc_sw_size(uint32_t type) { return type < sizeof(k_sw_size) ? k_sw_size[type] : 4u; }

uint32_t wal_mlo_ipc_kind_thread(uint32_t kind)
{
    return kind < WAL_MLO_IPC_SW_KINDS ? k_thread[kind] : WAL_MLO_HW_THREAD;
}

uint32_t wal_mlo_ipc_kind_signal(uint32_t kind) { return kind < WAL_MLO_IPC_SW_KINDS ? k_signal[kind] : 0xFFu; }

uint32_t wal_mlo_ipc_kind_msg_id(uint32_t kind) { return kind < WAL_MLO_IPC_SW_KINDS ? k_msg_id[kind] : 0xFFu; }

uint32_t wal_mlo_ipc_kind_doorbell_bit(uint32_t kind) { return kind < WAL_MLO_IPC_SW_KINDS ? k_db_bit[kind] : 0xFFu; }

uint32_t wal_mlo_own_link(void) { return g_own_link; }

wal_mlo_link_state *wal_mlo_link_state_get(uint32_t hw_link_id) { return state_of(hw_link_id); }

uint32_t wal_mlo_link_state_byte(uint32_t hw_link_id)
{
    return hw_link_id < WAL_MLO_IPC_LINKS ? wal_soc_get()->mlo_link_chip[hw_link_id] : 0u;
}

/* ---- sending ------------------------------------------------------------------------------ */

wal_mlo_ipc_desc *wal_mlo_ipc_chan_get(wal_pdev *pdev, uint32_t kind, uint32_t dest_link)
{
    if (pdev == nullptr || kind >= WAL_MLO_IPC_KINDS || dest_link >= WAL_MLO_HW_LINKS)
        return nullptr;
    if (kind < WAL_MLO_MSG_KINDS)
        return pdev->ipc_prod[kind][dest_link];
    /* A hardware channel is the one the own link published. */
    const wal_mlo_link_state *st = state_of(g_own_link);
    const uint64_t pa =
        st != nullptr ? __atomic_load_n(&st->desc_pa[kind + WAL_MLO_IPC_KINDS * dest_link], __ATOMIC_ACQUIRE) : 0;
    auto *c = pa != 0 ? va_rec<wal_mlo_ipc_desc>(pa) : nullptr;
    return c != nullptr && c->kind == kind ? c : nullptr;
}

uint32_t wal_mlo_ipc_send(wal_mlo_ipc_desc *chan, const wal_mlo_ipc_msg *msg)
{
    if (chan == nullptr || msg == nullptr || chan->kind >= WAL_MLO_IPC_KINDS)
        return WAL_MLO_IPC_E_BAD;
    const uint32_t kind = chan->kind;
    if (!(chan->flags & WAL_MLO_IPC_F_CACHED)) {
        cmnos_cache_inval_range(chan, sizeof(*chan));
        if (chan->transport == WAL_MLO_IPC_XPORT_LOCAL) {
            void *rec = va_of(chan->ring_pa);
            if (rec != nullptr)
                cmnos_cache_inval_range(rec, WAL_MLO_IPC_RING_REC_BYTES);
        }
        chan->flags |= WAL_MLO_IPC_F_CACHED;
    }
    const uint32_t mac = WAL_MLO_IPC_RT_MAC(chan->routing);
    wal_mlo_ipc_stats *st = stats_of(mac);
    if (recovery_drop(WAL_MLO_IPC_CHIP_DST(chan->chips))) {
        if (st != nullptr)
            count_drop(st->recovery_drops, mac, kind);
        return WAL_MLO_IPC_E_DROPPED;
    }
    if (chan->transport == WAL_MLO_IPC_XPORT_SW) {
        const uint32_t size = wal_mlo_ipc_sw_size(msg->hdr.type);
        cmnos_thread_blk *t = cmnos_thread_get_by_id((uint32_t)chan->ring_pa);
        void *p = t != nullptr ? cmnos_thread_msg_reserve(t, (uint32_t)(chan->ring_pa >> 32), size) : nullptr;
        if (p == nullptr) {
            if (st != nullptr)
                count_drop(st->ring_full_drops, mac, kind);
            return WAL_MLO_IPC_E_FULL;
        }
        memcpy(p, msg->bytes, size);
        cmnos_thread_msg_post(t);
        return WAL_MLO_IPC_OK;
    }
    ring_if local, *rec;
    ring_if *r = ring_use(chan, RING_IF_PRODUCER, &local, &rec);
    if (r == nullptr) {
        if (st != nullptr)
            __atomic_fetch_add(&st->bad_rings, 1u, __ATOMIC_RELAXED);
        return WAL_MLO_IPC_E_BAD;
    }
    uint32_t n = 1;
    void *e = ring_if_reserve(r, &n);
    if (e == nullptr) {
        if (st != nullptr)
            count_drop(st->ring_full_drops, mac, kind);
        return WAL_MLO_IPC_E_FULL;
    }
    memcpy(e, msg->bytes, r->entry_size);
    ring_if_write(r, 1, 1);
    if (r != rec) {
        rec->low_free = r->low_free;
        rec->prod_stats = r->prod_stats;
    }
    return WAL_MLO_IPC_OK;
}

void wal_mlo_ipc_ring_doorbell(uint32_t mac, uint32_t dest, uint32_t bit)
{
    wal_mlo_link_state *own = state_of(g_own_link);
    const uint32_t value = bit <= WAL_MLO_DB_BCAST_BIT ? 1u << bit : 0u;
    whal_dev *dev = whal_of(mac);
    if (dest == WAL_MLO_IPC_ALL_LINKS) {
        for (uint32_t l = 0; l < WAL_MLO_IPC_LINKS; l++) {
            if (l == g_own_link || !link_ready(l))
                continue;
            if (own != nullptr && bit < WAL_MLO_DB_BITS)
                __atomic_fetch_add(&own->db_sent[l][bit], 1u, __ATOMIC_RELEASE);
            whal_mlo_ring_doorbell(dev, l, value);
        }
        return;
    }
    if (dest >= WAL_MLO_IPC_LINKS)
        return;
    if (own != nullptr && bit < WAL_MLO_DB_BITS)
        __atomic_fetch_add(&own->db_sent[dest][bit], 1u, __ATOMIC_RELEASE);
    whal_mlo_ring_doorbell(dev, dest, value);
}

void wal_mlo_doorbell_notify(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal)
{
    __atomic_store_n(&g_db_stats.last_producer, producer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&g_db_stats.last_consumer, consumer_tid, __ATOMIC_RELAXED);
    __atomic_store_n(&g_db_stats.last_signal, signal, __ATOMIC_RELAXED);
    if (signal == 7)
        __atomic_fetch_add(&g_db_stats.sig7_rings, 1u, __ATOMIC_RELAXED);
    /* Counted before the doorbell, so a reader that sees the count sees
     * the call. */
    __atomic_fetch_add(&g_db_stats.rings, 1u, __ATOMIC_RELEASE);
    wal_mlo_ipc_ring_doorbell(producer_tid, consumer_tid, signal);
}

void wal_mlo_doorbell_stats_get(wal_mlo_doorbell_stats *out)
{
    if (out == nullptr)
        return;
    out->rings = __atomic_load_n(&g_db_stats.rings, __ATOMIC_ACQUIRE);
    out->sig7_rings = __atomic_load_n(&g_db_stats.sig7_rings, __ATOMIC_RELAXED);
    out->last_producer = __atomic_load_n(&g_db_stats.last_producer, __ATOMIC_RELAXED);
    out->last_consumer = __atomic_load_n(&g_db_stats.last_consumer, __ATOMIC_RELAXED);
    out->last_signal = __atomic_load_n(&g_db_stats.last_signal, __ATOMIC_RELAXED);
}

uint32_t wal_mlo_tqm_ipc_send(uint32_t chip, const wal_mlo_ipc_msg *msg, uint32_t flag)
{
    if (msg == nullptr)
        return WAL_MLO_IPC_E_BAD;
    if (recovery_drop(chip))
        return WAL_MLO_IPC_E_DROPPED;
    const uint8_t *m = msg->bytes;
    /* A TQM-path message is a whole TQM command wherever it goes: a local
     * delivery hands its handler the command's bytes too. */
    const uint32_t len = WAL_MLO_TQM_MSG_BYTES;
    const wal_soc *soc = wal_soc_get();
    const uint32_t tid = cmnos_thread_get_current_id();
    if (tid == WLAN_THREAD_ID_RT0 && soc->mlo_tqm_local_delivery) {
        wal_mlo_tqm_ipc_dispatch(m, len);
        return WAL_MLO_IPC_OK;
    }
    if (tid == WLAN_THREAD_ID_TQM && chip == own_chip(soc) && chip < 32) {
        const int row = platform_mlo_chip_row_index(chip);
        const platform_mlo_chip_row *r = row >= 0 ? platform_mlo_chip_row_get((uint32_t)row) : nullptr;
        const bool single = r == nullptr || r->chip_count < 2;
        if (flag == (single ? 1u << chip : 1u)) {
            wal_mlo_tqm_ipc_dispatch(m, len);
            return WAL_MLO_IPC_OK;
        }
    }
    const uint32_t src = WAL_MLO_MSG_SRC_LINK(m[2]);
    wal_pdev *pdev = pdev_of_link(src);
    wal_mlo_ipc_stats *st = pdev != nullptr ? &pdev->mlo_ipc_stats : stats_of(0);
    wal_tqm_cmdq *q = pdev != nullptr ? wal_mlo_tqm_queue_for_chip(pdev, chip) : nullptr;
    if (q == nullptr || wal_mlo_tqm_cmd_send(q, m, pdev, chip, flag) != 0) {
        if (st != nullptr)
            __atomic_fetch_add(&st->tqm_unsent, 1u, __ATOMIC_RELAXED);
        return q == nullptr ? WAL_MLO_IPC_E_BAD : WAL_MLO_IPC_E_FULL;
    }
    __atomic_fetch_add(&st->tqm_sent, 1u, __ATOMIC_RELAXED);
    return WAL_MLO_IPC_OK;
}

wal_tqm_cmdq *wal_mlo_tqm_queue_for_chip(wal_pdev *pdev, uint32_t chip)
{
    if (pdev == nullptr)
        return nullptr;
    const uint32_t tid = cmnos_thread_get_current_id();
    const uint32_t owner = pdev->owner != nullptr ? pdev->owner->thread_id : 0xFFFFFFFFu;
    const uint32_t sched = pdev->hw_cfg != nullptr && pdev->hw_cfg->thread_pair[1] != 0 ? pdev->hw_cfg->thread_pair[1]
                                                                                        : WLAN_THREAD_ID_SCHED0;
    const uint32_t second = pdev->secondary_thread != nullptr ? pdev->secondary_thread->thread_id : 0xFFFFFFFFu;
    if (tid == WAL_TQM_THREAD || tid == owner)
        return wal_tqm_cmdq_of_thread(tid, 0);
    if (tid == sched) {
        const wal_pdev_monitor *mon = pdev->monitor;
        const auto *info = mon != nullptr && chip < WAL_MAX_CHIPS
                               ? static_cast<const sched_tqm_cmdq_info *>(mon->tqm_cmdq[chip])
                               : nullptr;
        return info != nullptr && info->cmdq != nullptr ? info->cmdq : sched_algo_tqm_cmdq(pdev);
    }
    if (tid == second || tid == WLAN_THREAD_ID_TX_DE)
        return wal_tqm_cmdq_of_thread(tid, 0);
    return nullptr;
}

/* ---- set-up -------------------------------------------------------------------------------- */

void wal_mlo_producer_ipc_init(wal_mlo_ipc_desc *chan)
{
    if (chan == nullptr)
        return;
    chan->flags |= WAL_MLO_IPC_F_PROD;
    ring_key key;
    ring_if local, *rec;
    ring_if *r = ring_set_up(chan, RING_IF_PRODUCER, &key, &local, &rec);
    if (r == nullptr)
        return;
    switch (key.transport) {
    case WAL_MLO_IPC_XPORT_LOCAL:
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, wal_mlo_ipc_kind_thread(key.kind), RING_IF_NO_SIG);
        break;
    case WAL_MLO_IPC_XPORT_REMOTE:
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, WAL_MLO_IPC_RT_MAC(chan->routing), WAL_MLO_IPC_RT_BIT(chan->routing));
        /* No doorbell rings until the consumer names its side. */
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, WAL_MLO_IPC_RT_DEST(chan->routing), RING_IF_NO_SIG);
        break;
    case WAL_MLO_IPC_XPORT_HW: {
        /* The hardware moves the entries: a commit raises nothing. */
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, WAL_MLO_HW_THREAD, RING_IF_NO_SIG);
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, WAL_MLO_IPC_RT_DEST(chan->routing), RING_IF_NO_SIG);
        whal_mlo_hw_ring hr;
        if (hw_ring_of(r, rec, &hr))
            (void)whal_mlo_hw_ipc_prod_init(key.kind,
                                            &hr,
                                            WAL_MLO_IPC_RT_MAC(chan->routing),
                                            WAL_MLO_IPC_RT_DEST(chan->routing),
                                            hw_side(chan, true));
        break;
    }
    default: break;
    }
}

void wal_mlo_ipc_sw_desc_init(wal_mlo_ipc_desc *chan, uint32_t kind, uint32_t thread, uint32_t msg_id)
{
    if (chan == nullptr)
        return;
    memset(chan, 0, sizeof(*chan));
    chan->kind = kind;
    chan->transport = WAL_MLO_IPC_XPORT_SW;
    chan->ring_pa = (uint64_t)msg_id << 32 | thread;
    wal_mlo_producer_ipc_init(chan);
}

void wal_mlo_producer_sw_ipc_init(wal_soc *soc, wal_pdev *pdev)
{
    if (soc == nullptr || pdev == nullptr || pdev->whal == nullptr)
        return;
    g_own_link = pdev->whal->hw_link_id;
    const uint32_t own = g_own_link;
    if (shmem_states(soc) && !link_ready(own)) {
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                 WAL_MLO_IPC_LOG_ERR,
                 "MLO : wal_mlo_producer_sw_ipc_init return. Src link %d not valid!!",
                 own);
        return;
    }
    const bool have_area = area_open(own);
    wal_mlo_link_state *st = state_of(own);
    for (uint32_t kind = 0; kind < WAL_MLO_IPC_SW_KINDS; kind++) {
        for (uint32_t dest = 0; dest < WAL_MLO_IPC_LINKS; dest++) {
            const uint32_t chip = soc->mlo_link_chip[dest];
            if (dest == own || chip == WAL_MLO_CHIP_NONE || (shmem_states(soc) && state_of(dest) == nullptr))
                continue;
            const bool remote = chip != soc->mlo_link_chip[own];
            if (remote && (!have_area || st == nullptr))
                continue;
            wal_mlo_ipc_desc *c = chan_build(soc, pdev, kind, dest, remote);
            if (c == nullptr)
                continue;
            wal_mlo_producer_ipc_init(c);
            pdev->ipc_prod[kind][dest] = c;
            if (remote)
                publish(st, c, kind, dest);
        }
    }
    if (have_area && st != nullptr)
        hw_chans_build(soc, pdev, st);
}

wal_mlo_ipc_desc *wal_mlo_ipc_channel_lookup(uint32_t kind, uint32_t link, uint32_t source)
{
    if (kind >= WAL_MLO_IPC_KINDS || link >= WAL_MLO_IPC_LINKS || source >= WAL_MLO_IPC_LINKS)
        return nullptr;
    const wal_soc *soc = wal_soc_get();
    const uint32_t own = g_own_link < WAL_MLO_IPC_LINKS ? soc->mlo_link_chip[g_own_link] : WAL_MLO_CHIP_NONE;
    if (soc->mlo_link_chip[link] != own) {
        const wal_mlo_link_state *st = shmem_states(soc) ? state_of(link) : nullptr;
        if (st == nullptr)
            return nullptr;
        const uint64_t pa = __atomic_load_n(&st->desc_pa[kind + WAL_MLO_IPC_KINDS * source], __ATOMIC_ACQUIRE);
        if (pa == 0)
            return nullptr;
        auto *c = va_rec<wal_mlo_ipc_desc>(pa);
        if (c == nullptr || c->kind != kind) {
            cmnos_error_trace_record();
            return nullptr;
        }
        return c;
    }
    wal_pdev *p = pdev_of_link(link);
    return p != nullptr && kind < WAL_MLO_MSG_KINDS ? p->ipc_prod[kind][source] : nullptr;
}

void wal_mlo_consumer_sw_ipc_init(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    const wal_soc *soc = wal_soc_get();
    if (!(soc->mlo_flags & WAL_MLO_F_SUPPORTED)) {
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                 WAL_MLO_IPC_LOG_INFO,
                 "MLO : wal_mlo_consumer_sw_ipc_init return. MLO not supported!!");
        return;
    }
    const uint32_t own = g_own_link;
    if (shmem_states(soc) && !link_ready(own)) {
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                 WAL_MLO_IPC_LOG_ERR,
                 "MLO : wal_mlo_consumer_sw_ipc_init return. Src link %d not valid!!",
                 own);
        return;
    }
    for (uint32_t kind = 0; kind < WAL_MLO_IPC_SW_KINDS; kind++) {
        for (uint32_t src = 0; src < WAL_MLO_IPC_LINKS; src++) {
            if (src == own || (shmem_states(soc) && !link_ready(src)))
                continue;
            /* A channel the lookup no longer finds is no longer drained. */
            wal_mlo_ipc_desc *c = wal_mlo_ipc_channel_lookup(kind, src, own);
            pdev->ipc_cons[kind][src] = c;
            if (c == nullptr)
                continue;
            c->flags |= WAL_MLO_IPC_F_CONS;
            consumer_setup(c, src);
            if (soc->mlo_flags & WAL_MLO_F_CHAN_FORM2)
                cmnos_cache_clean_range(c, sizeof(*c));
        }
    }
}

void wal_mlo_consumer_hw_ipc_init(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    wal_soc *soc = wal_soc_get();
    if (!(soc->mlo_flags & WAL_MLO_F_SUPPORTED)) {
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                 WAL_MLO_IPC_LOG_INFO,
                 "MLO : wal_mlo_consumer_hw_ipc_init return. MLO not supported!!");
        return;
    }
    if (soc->mlo_flags & WAL_MLO_F_HW_CHAN_INIT)
        return;
    const uint32_t self = own_chip(soc);
    const uint32_t n = soc->num_link_entries < WAL_SOC_LINK_ENTRIES ? soc->num_link_entries : WAL_SOC_LINK_ENTRIES;
    for (uint32_t kind = WAL_MLO_IPC_SW_KINDS; kind < WAL_MLO_IPC_KINDS; kind++) {
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *e = soc->link_entries[i];
            if (e[0] == self)
                A_ASSERT_AT(0, 1210);
            const int row = platform_mlo_chip_row_index(e[0]);
            const platform_mlo_chip_row *r = row >= 0 ? platform_mlo_chip_row_get((uint32_t)row) : nullptr;
            if (r == nullptr || (r->group_word & 0x70u) == 0)
                continue;
            for (uint32_t l = 0; l < WAL_MLO_IPC_LINKS; l++) {
                if (!link_ready(l) || soc->mlo_link_chip[l] != e[kind - WAL_MLO_IPC_SW_KINDS + 1])
                    continue;
                wal_mlo_ipc_desc *c = wal_mlo_ipc_channel_lookup(kind, l, g_own_link);
                if (c == nullptr)
                    continue;
                c->flags |= WAL_MLO_IPC_F_CONS;
                consumer_setup(c, l);
                soc->mlo_flags |= WAL_MLO_F_HW_CHAN_INIT;
            }
        }
    }
}

void wal_mlo_doorbell_enable(wal_pdev *pdev, uint32_t group)
{
    if (group >= 4)
        return;
    const uint32_t mask =
        group == 0 && platform_get_fw_mode() == WAL_MLO_FW_MODE_FTM ? k_group_mask_ftm0 : k_group_mask[group];
    if (pdev != nullptr)
        whal_mlo_set_doorbell_mask(pdev->whal, group, mask);
    g_db_groups |= 1u << group;
}

uint32_t wal_mlo_doorbell_enabled_mask(void) { return g_db_groups; }

/* ---- receiving ------------------------------------------------------------------------------ */

uint32_t wal_mlo_consumer_drain(void *chan)
{
    const auto *c = static_cast<const wal_mlo_ipc_desc *>(chan);
    if (c != nullptr)
        drain(c, arg_pdev(wal_soc_get_pdev(WAL_MLO_IPC_RT_MAC(c->routing))));
    return CMNOS_SIG_RES_CONTINUE;
}

void wal_mlo_doorbell_process(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    wal_mlo_ipc_stats *st = &pdev->mlo_ipc_stats;
    st->last_doorbell_us = cmnos_time_us();
    const wal_soc *soc = wal_soc_get();
    if (!(soc->mlo_flags & WAL_MLO_F_RX_READY)) {
        __atomic_fetch_add(&st->early_doorbells, 1u, __ATOMIC_RELAXED);
        return;
    }
    const uint32_t group = group_of_thread(cmnos_thread_get_current_id());
    whal_dev *dev = pdev->whal;
    whal_lock(pdev->mac_id);
    const uint32_t summary = whal_mlo_get_doorbell_summary(dev);
    const uint32_t links = whal_mlo_get_doorbell_status(dev);
    whal_unlock(pdev->mac_id);
    if ((summary & (1u << group)) == 0)
        return;
    st->doorbells++;
    const uint32_t own = g_own_link;
    wal_mlo_link_state *mine = state_of(own);
    for (uint32_t src = 0; src < WAL_MLO_IPC_LINKS; src++) {
        if (src == own || !(links & (1u << src)))
            continue;
        const uint32_t bits = whal_mlo_get_pending_doorbell_interrupts(dev, src, group, WAL_MLO_DB_VALID);
        if (pdev->mac_id != 0)
            not_mac0(pdev->mac_id);
        if (bits == 0)
            continue;
        const wal_mlo_link_state *theirs = state_of(src);
        for (uint32_t b = 0; b < WAL_MLO_DB_BITS; b++) {
            if (!(bits & (1u << b)) || mine == nullptr)
                continue;
            const uint32_t sent = theirs != nullptr && own < WAL_MLO_IPC_LINKS
                                      ? __atomic_load_n(&theirs->db_sent[own][b], __ATOMIC_ACQUIRE)
                                      : 0u;
            if (mine->db_recv[src][b] < sent)
                __atomic_fetch_add(&mine->db_recv[src][b], 1u, __ATOMIC_RELEASE);
        }
        if (bits & ~0x1Fu) {
            st->bad_doorbells++;
            cmnos_error_trace_record();
        }
        if (bits & 0xFu) {
            const wal_mlo_ipc_desc *c = pdev->ipc_cons[k_group_kind[group]][src];
            if (c != nullptr)
                drain(c, pdev);
        }
        if (bits & (1u << WAL_MLO_DB_BCAST_BIT)) {
            st->bcast_doorbells++;
            WLAN_LOG(WAL_MLO_IPC_LOG_MODULE, WAL_MLO_IPC_LOG_INFO, "MLO : wal_mlo_doorbell_process_bcast_msg %d", src);
            if (wal_mlo_partner_chip_down()) {
                wal_mlo_bcast_crash_rec &cr = pdev->mlo_bcast_crash;
                cr.time_us = cmnos_time_us();
                cr.src_link = src;
                cr.bits = bits;
                cr.count++;
                if (soc->mlo_recovery_mode <= WAL_MLO_RECOVERY_MODE1)
                    (void)platform_mlo_partner_crash_ind(soc->mlo_link_chip[src]);
                else
                    wal_mlo_recovery();
            }
        }
    }
}

void wal_mlo_ftm_ping_process(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    wal_mlo_ipc_stats *st = &pdev->mlo_ipc_stats;
    const uint32_t group = group_of_thread(cmnos_thread_get_current_id());
    whal_dev *dev = pdev->whal;
    const uint32_t links = whal_mlo_get_doorbell_status(dev);
    const uint32_t own = g_own_link;
    WLAN_LOG(WAL_MLO_IPC_LOG_MODULE, WAL_MLO_IPC_LOG_INFO, "FTM_MLO src_link_bmap=%d my_link_id=%d", links, own);
    for (uint32_t src = 0; src < WAL_MLO_IPC_LINKS; src++) {
        if (src == own || !(links & (1u << src)))
            continue;
        const uint32_t v = whal_mlo_get_pending_doorbell_interrupts(dev, src, group, WAL_MLO_DB_VALID_FTM);
        WLAN_LOG(WAL_MLO_IPC_LOG_MODULE, WAL_MLO_IPC_LOG_INFO, "FTM_MLO pending_intr=%d link_id=%d", v, src);
        if (v == WAL_MLO_FTM_REQ) {
            WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                     WAL_MLO_IPC_LOG_INFO,
                     "FTM_MLO this is a request - sending reply to src chip = %d",
                     src);
            whal_mlo_doorbell_send(dev, src, WAL_MLO_FTM_REPLY);
            st->ftm_requests[src]++;
            WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                     WAL_MLO_IPC_LOG_INFO,
                     "FTM_MLO g_wsi_ftm_ping_request_recv_count[%d]=%d",
                     src,
                     st->ftm_requests[src]);
        } else if (v == WAL_MLO_FTM_REPLY) {
            if (dev != nullptr && dev->ftm_pending) {
                WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                         WAL_MLO_IPC_LOG_INFO,
                         "FTM_MLO this is a reply - sending response to PRAXEL");
                if (g_ftm_resp_cb != nullptr)
                    g_ftm_resp_cb(src);
                dev->ftm_pending = 0;
                cmnos_timer_disarm(&dev->ftm_timer);
                st->ftm_responses[src]++;
                WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                         WAL_MLO_IPC_LOG_INFO,
                         "FTM_MLO g_wsi_ftm_ping_response_recv_count[%d]=%d",
                         src,
                         st->ftm_responses[src]);
            } else {
                WLAN_LOG(WAL_MLO_IPC_LOG_MODULE,
                         WAL_MLO_IPC_LOG_ERR,
                         "FTM_MLO Ping failure - reply has exceeded the time limit of 100 milli seconds");
            }
        }
    }
}

void wal_mlo_ftm_ping_resp_register(void (*cb)(uint32_t src_link)) { g_ftm_resp_cb = cb; }

uint32_t wal_mlo_doorbell_sig(void *arg)
{
    wal_mlo_doorbell_process(arg_pdev(arg));
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t wal_mlo_ftm_ping_sig(void *arg)
{
    wal_mlo_ftm_ping_process(arg_pdev(arg));
    return CMNOS_SIG_RES_CONTINUE;
}

void wal_mlo_ipc_dispatch(wal_pdev *pdev, const wal_mlo_ipc_desc *chan, const uint8_t *msg, uint32_t len)
{
    g_last_chan = chan;
    g_last_msg = msg;
    switch (chan != nullptr ? chan->kind : 0xFFu) {
    case 0: wal_mlo_ipc_dispatch_sched(pdev, const_cast<uint8_t *>(msg), (uint16_t)len); return;
    case 1: wal_mlo_ipc_dispatch_rt(pdev, const_cast<uint8_t *>(msg), (uint16_t)len); return;
    case 2: wal_mlo_ipc_dispatch_be(pdev, const_cast<uint8_t *>(msg), (uint16_t)len); return;
    case 3: wal_mlo_ipc_dispatch_txde(pdev, const_cast<uint8_t *>(msg), (uint16_t)len); return;
    default: cmnos_error_trace_record(); return;
    }
}

void wal_mlo_ipc_dispatch_sched(void *pdev, void *msg, uint16_t len)
{
    const auto *m = static_cast<const uint8_t *>(msg);
    if (!rx_ok(0, m, len))
        return;
    rx_note(0, m, len);
    rx_fn fn = sched_handler(m[0]);
    if (fn == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    fn(arg_pdev(pdev), m, len);
}

void wal_mlo_ipc_dispatch_rt(void *pdev, void *msg, uint16_t len)
{
    const auto *m = static_cast<const uint8_t *>(msg);
    if (!rx_ok(1, m, len))
        return;
    rx_note(1, m, len);
    rx_fn fn = rt_handler(m[0]);
    if (fn != nullptr)
        fn(arg_pdev(pdev), m, len);
}

void wal_mlo_ipc_dispatch_be(void *pdev, void *msg, uint16_t len)
{
    const auto *m = static_cast<const uint8_t *>(msg);
    if (!rx_ok(2, m, len))
        return;
    rx_note(2, m, len);
    if (m[0] != WAL_RX_UL_MLO_QDEPTH_MSG)
        return;
    latency_profile_enter(WAL_MLO_IPC_LP_DISPATCH);
    wal_mlo_ipc_msg_seen(arg_pdev(pdev), m, len);
    ul_mlo_proc_qdepth_params(arg_pdev(pdev), m, len);
    latency_profile_exit(WAL_MLO_IPC_LP_DISPATCH);
}

void wal_mlo_ipc_dispatch_txde(void *pdev, void *msg, uint16_t len)
{
    const auto *m = static_cast<const uint8_t *>(msg);
    if (!rx_ok(3, m, len))
        return;
    rx_note(3, m, len);
    rx_fn fn = txde_handler(m[0]);
    if (fn == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    fn(arg_pdev(pdev), m, len);
}

void wal_mlo_tqm_ipc_dispatch(const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < sizeof(wal_mlo_msg_hdr) || msg[0] >= WAL_MLO_MSG_TYPES) {
        cmnos_error_trace_record();
        return;
    }
    if (msg[0] == WAL_MLO_TYPE_TQM_SYNC_RATIO) {
        wal_mlo_ipc_msg_seen(wal_soc_get_pdev(0), msg, len);
        return;
    }
    if (msg[0] < 23 || msg[0] > 29) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t partners = platform_mlo_link_mask();
    for (uint32_t l = 0; l < 8; l++) {
        if (!(msg[1] & (1u << l)))
            continue;
        if (l >= WAL_MLO_IPC_LINKS)
            ERR_FATAL("MLO : TQM-path message to link %d", l, 0, 0);
        if (!(partners & (1u << l)))
            continue;
        wal_pdev *p = pdev_of_link(l);
        if (p == nullptr)
            continue;
        tqm_handler(msg[0])(p, msg, len);
    }
}

void wal_mlo_ipc_kick_rings(uint32_t mac_id)
{
    if (mac_id != 0)
        not_mac0(mac_id);
    const uint32_t own = g_own_link;
    if (!link_ready(own))
        return;
    for (uint32_t kind = 0; kind < WAL_MLO_IPC_SW_KINDS; kind++) {
        for (uint32_t l = 0; l < WAL_MLO_IPC_LINKS; l++) {
            if (l == own || !link_ready(l))
                continue;
            const wal_mlo_ipc_desc *c = wal_mlo_ipc_channel_lookup(kind, own, l);
            ring_if local, *rec;
            ring_if *r = c != nullptr && c->transport == WAL_MLO_IPC_XPORT_REMOTE ? ring_of(c, &local, &rec) : nullptr;
            if (r != nullptr && ring_if_has_pending(r))
                wal_mlo_ipc_ring_doorbell(
                    WAL_MLO_IPC_RT_MAC(c->routing), WAL_MLO_IPC_RT_DEST(c->routing), WAL_MLO_IPC_RT_BIT(c->routing));
        }
    }
}

void wal_mlo_bcast_doorbell_resend(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        not_mac0(pdev != nullptr ? pdev->mac_id : 0xFFu);
    const uint32_t own = g_own_link;
    const wal_mlo_link_state *mine = state_of(own);
    if (mine == nullptr || !link_ready(own))
        return;
    for (uint32_t l = 0; l < WAL_MLO_IPC_LINKS; l++) {
        const wal_mlo_link_state *theirs = state_of(l);
        if (l == own || theirs == nullptr || !link_ready(l))
            continue;
        if (__atomic_load_n(&theirs->db_recv[own][WAL_MLO_DB_BCAST_BIT], __ATOMIC_ACQUIRE) <
            __atomic_load_n(&mine->db_sent[l][WAL_MLO_DB_BCAST_BIT], __ATOMIC_ACQUIRE))
            whal_mlo_ring_doorbell(pdev->whal, l, 1u << WAL_MLO_DB_BCAST_BIT);
    }
}

/* ---- records --------------------------------------------------------------------------------- */

wal_pdev *wal_mlo_pdev_of_link(uint32_t link)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = soc->pdevs[i];
        if (p != nullptr && p->whal != nullptr && p->whal->hw_link_id == link)
            return p;
    }
    return nullptr;
}

const wal_mlo_ipc_rx_rec *wal_mlo_ipc_rx_get(uint32_t kind)
{
    return kind < WAL_MLO_IPC_SW_KINDS ? &g_rx[kind] : nullptr;
}

uint32_t wal_mlo_ipc_kept_count(void)
{
    uint32_t n = 0;
    for (const kept_ring &k : g_kept)
        n += __atomic_load_n(&k.seq, __ATOMIC_ACQUIRE) != 0 ? 1u : 0u;
    return n;
}

uint32_t wal_mlo_ipc_kept_room(void) { return k_kept; }

void wal_mlo_ipc_reset(void)
{
    memset(g_rx, 0, sizeof(g_rx));
    memset(&g_db_stats, 0, sizeof(g_db_stats));
    g_db_groups = 0;
    g_own_link = 0xFF;
    g_last_chan = nullptr;
    g_last_msg = nullptr;
    g_ftm_resp_cb = nullptr;
    g_area = area{};
    memset(g_kept, 0, sizeof(g_kept));
}
