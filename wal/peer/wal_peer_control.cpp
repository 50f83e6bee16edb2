/*
 * Peer control services: the peer pools of the soc and of each pdev, and
 * the peer command table of the WMI dispatcher.
 *
 * The soc attach on "WLAN BE" calls wal_soc_peer_pools_create once, with
 * the WLAN layer's resource record (the host's WMI init configuration):
 * it sizes 30 pools and blocks from words of that record read by byte
 * offset, records the sw_peer_id and ml_peer_id limits and allocates the
 * soc's valid-id bitmaps.  Each pdev attach then calls
 * wal_pdev_peer_pools_attach to take its share of the handles and its own
 * bitmap.  Nothing here runs concurrently.
 *
 * The counts come from the host, so they are checked before anything is
 * made: a count of 0 where every peer needs a pool, a count beyond the
 * limits, or a configuration whose pools would not fit the memory left in
 * their arenas is refused with a status the soc attach passes up.  The
 * allocators stop the image on exhaustion; host input never gets there.
 */
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_mlo.h"
#include "types/wmi_ids.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_CTL_LOG_MODULE 5u
#define WAL_PEER_CTL_LOG_ERR 1u
#define WAL_PEER_CTL_LOG_INFO 3u

/* Queue-cache entries the dedicated region holds; the rest go to the
 * default region. */
#define WAL_QCACHE_DEDICATED 562u
/* Multi-link peer records in the set's first pool. */
#define WAL_ML_PEER_FIRST 256u
/* Bytes of a per-peer filter record (slot 29 holds one per sw_peer_id). */
#define WAL_PEER_FILTER_REC_BYTES 120u

const uint8_t wal_pdev_peer_pool_slots[WAL_PDEV_PEER_POOLS] = {0, 2, 4, 27, 19, 20, 26, 25, 29};
const uint8_t wal_pdev_tx_peer_pool_slots[WAL_PDEV_TX_PEER_POOLS] = {5, 31, 32, 6, 7, 8, 9, 10};

/* ---- the host's configuration ----------------------------------------------------------- */

/* The words the pools read, taken from the record once. */
struct wal_peer_res {
    int32_t v, p, w8, w12, w16, w20, w32;
    uint32_t w192;
    uint32_t m; /* M: the host's multi-link peers, at most P */
};

static bool wal_peer_res_word(const void *cfg, uint32_t bytes, uint32_t off, int32_t *out)
{
    if (off > bytes || bytes - off < 4)
        return false;
    memcpy(out, (const uint8_t *)cfg + off, 4);
    return true;
}

static bool wal_peer_res_read(const void *cfg, uint32_t bytes, wal_peer_res *r)
{
    if (cfg == nullptr || bytes < WAL_RES_MIN_BYTES)
        return false;
    int32_t w192 = 0, ml = 0;
    bool ok = wal_peer_res_word(cfg, bytes, WAL_RES_OFF_VDEVS, &r->v) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_PEERS, &r->p) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_SW_KEYS, &r->w8) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_TQM_QUEUES, &r->w12) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_TIDQ_EXT, &r->w16) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_TIDS, &r->w20) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_W32, &r->w32) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_MAX_SW_PEER_ID, &w192) &&
              wal_peer_res_word(cfg, bytes, WAL_RES_OFF_ML_PEERS, &ml);
    r->w192 = (uint32_t)w192;
    /* A multi-link peer is also a peer: a host asking for more multi-link
     * peers than peers gets P. */
    r->m = ok && r->p > 0 && (uint32_t)ml > (uint32_t)r->p ? (uint32_t)r->p : (uint32_t)ml;
    return ok;
}

static bool wal_peer_in(int32_t v, int32_t lo, uint32_t hi) { return v >= lo && (uint32_t)v <= hi; }

/* The record holds no ml_peer_id limit: ids run 1 .. M, as sw_peer_ids
 * never take 0, so the bound is M + 1, and 0 without multi-link peers. */
static uint32_t wal_peer_max_ml_peer_id(const wal_peer_res *r) { return r->m == 0 ? 0 : r->m + 1; }

/* Every pool whose only count comes from the host must exist (V, P and
 * W12 at least 1, N at least 2: id 0 is never a peer's): a pool set that
 * was never made cannot even say that it is empty.  M may be 0: the host
 * then wants no multi-link peers, and slots 2 and 3 stay empty (the
 * multi-link code creates none while max_ml_peers is 0).  No count may
 * size a pool beyond the limits.  Counts the formulas clamp at 0 (W8,
 * W16, W32) may be negative. */
static bool wal_peer_res_valid(const wal_peer_res *r)
{
    return wal_peer_in(r->v, 1, WAL_PEER_MAX_VDEVS) && wal_peer_in(r->p, 1, WAL_PEER_MAX_PEERS) && r->w192 >= 2 &&
           r->w192 <= WAL_PEER_MAX_SW_PEER_ID && r->m <= WAL_PEER_MAX_ML_PEERS &&
           r->w8 <= (int32_t)WAL_PEER_MAX_SW_KEYS && wal_peer_in(r->w12, 1, WAL_PEER_MAX_TQM_QUEUES) &&
           r->w16 <= (int32_t)WAL_PEER_MAX_TIDS && wal_peer_in(r->w20, 0, WAL_PEER_MAX_TIDS) &&
           r->w32 <= (int32_t)WAL_PEER_MAX_TQM_QUEUES;
}

/* ---- the pool plan -------------------------------------------------------------------------- */

enum wal_peer_row_kind : uint8_t {
    WAL_ROW_SET,        /* pool set of up to three pools */
    WAL_ROW_POOL,       /* one pool (pool_mgr_create) */
    WAL_ROW_NUMBER,     /* no pool: the slot holds a number */
    WAL_ROW_BLOCK,      /* no pool: a block from the soc arena, not zeroed */
    WAL_ROW_ML_TABLE,   /* the ml_peer_id table */
    WAL_ROW_BITMAPS,    /* the soc's two valid-id bitmaps */
};

struct wal_peer_row {
    wal_peer_row_kind kind;
    uint8_t slot;
    uint32_t elem;      /* element bytes (block: total bytes; number: the value) */
    uint32_t count[3];  /* a single pool's count is count[0] */
    uint32_t attr;
};

#define WAL_PEER_ROWS 33u

static uint32_t wal_peer_max0(int64_t v) { return v < 0 ? 0 : (uint32_t)v; }

/* Fills the plan in creation order; the counts of a checked configuration
 * stay far below 2^32. */
static uint32_t wal_peer_plan(const wal_peer_res *r, uint32_t l, uint32_t mlo_mode, wal_peer_row *rows)
{
    const uint32_t V = (uint32_t)r->v, P = (uint32_t)r->p, N = r->w192 & 0xFFFF, M = r->m;
    const uint32_t B = ((r->w192 + 63) >> 3) & 0xFFF8;
    const uint32_t ml_first = M < WAL_ML_PEER_FIRST ? M : WAL_ML_PEER_FIRST;
    const uint32_t q_second = N < WAL_QCACHE_DEDICATED ? N : WAL_QCACHE_DEDICATED;
    const uint32_t q_third = (N > WAL_QCACHE_DEDICATED ? N : WAL_QCACHE_DEDICATED) - WAL_QCACHE_DEDICATED;
    const uint32_t key_third = r->w8 < 0 ? 0 : (r->w8 <= 1 ? (uint32_t)r->w8 : (uint32_t)r->w8 - 2);
    const uint32_t T = (uint32_t)r->w20;
    uint32_t t2, t3;
    if (T > V + 512) {
        t2 = V + 512;
        t3 = T - V - 512;
    } else if (T > 5 * V) {
        t2 = T - 5 * V;
        t3 = 5 * V;
    } else {
        t2 = T;
        t3 = 5 * V;
    }
    const uint32_t E = wal_peer_max0((int64_t)r->w12 - 256);
    /* Rows 24 to 26: 512, then two per TQM queue beyond 256, at most
     * 65535 (the record carries no further count for them). */
    const uint32_t c24 = 2 * E > 65535 ? 65535 : 2 * E;
    const uint32_t a27 = mlo_mode == 3 ? 0xC000406u : 0x2000406u;

    const wal_peer_row plan[] = {
        {WAL_ROW_SET, 0, 800, {0, 0, P}, 1},
        {WAL_ROW_SET, 1, 412, {0, 0, P}, 1},
        {WAL_ROW_SET, 4, 1752, {V - 1, 20, P}, 1},
        {WAL_ROW_SET, 10, 16, {4 * V, 0, P}, 0x2000001},
        {WAL_ROW_SET, 27, 112, {0, 0, P}, 0x11},
        {WAL_ROW_SET, 19, QCACHE_PEER_ELEM_BYTES, {0, q_second, q_third}, 0},
        {WAL_ROW_POOL, 20, sizeof(qcache_peer_slot), {N, 0, 0}, 0x11},
        {WAL_ROW_SET, 2, 152, {ml_first, 0, (M - ml_first) & 0xFFFF}, 0},
        {WAL_ROW_SET, 3, 328, {0, 0, M}, 0x400},
        {WAL_ROW_ML_TABLE, 0, 2 * wal_peer_max_ml_peer_id(r), {0, 0, 0}, 0},
        {WAL_ROW_SET, 21, 4096, {0, 0, P}, 0x1000001},
        {WAL_ROW_SET, 14, 368, {0, 0, 32}, 0x1000001},
        {WAL_ROW_BITMAPS, 0, 0, {0, 0, 0}, 0},
        {WAL_ROW_POOL, 22, B, {V, 0, 0}, 0x10},
        {WAL_ROW_SET, 24, 768, {l, 2, key_third}, 0x2000005},
        {WAL_ROW_SET, 9, 200, {0, 32, wal_peer_max0((int64_t)P - 32)}, 1},
        {WAL_ROW_SET, 5, 176, {0, t2, t3}, 1},
        {WAL_ROW_SET, 31, 40, {0, t2, t3}, 1},
        {WAL_ROW_SET, 32, 144, {0, 0, t2 + t3}, 4},
        {WAL_ROW_NUMBER, 30, 192, {0, 0, 0}, 0},
        {WAL_ROW_SET, 6, 76, {0, 256, wal_peer_max0((int64_t)T - 256)}, 1},
        {WAL_ROW_SET, 7, 92, {0, 256, wal_peer_max0((int64_t)T - 256)}, 1},
        {WAL_ROW_SET, 8, 120, {0, 256, wal_peer_max0(4 * (int64_t)P - 256)}, 1},
        {WAL_ROW_SET, 26, 48, {0, V, wal_peer_max0((int64_t)r->w16 - V)}, 1},
        {WAL_ROW_SET, 11, WAL_TQM_QUEUE_DESC_ELEM_BYTES, {0, 256, E}, 1},
        {WAL_ROW_SET, 12, 72, {0, 512, c24}, 1},
        {WAL_ROW_SET, 13, 28, {0, 512, c24}, 1},
        {WAL_ROW_SET, 15, 12, {0, 512, c24}, 1},
        {WAL_ROW_SET, 16, 128, {0, 0, (uint32_t)r->w12}, a27},
        {WAL_ROW_SET, 17, 4, {0, 0, (uint32_t)r->w12}, 0},
        {WAL_ROW_SET, 25, 24, {0, 4, wal_peer_max0(2 * (int64_t)r->w32 - 8)}, 1},
        {WAL_ROW_BLOCK, 29, WAL_PEER_FILTER_REC_BYTES * N, {0, 0, 0}, 0},
    };
    static_assert(sizeof(plan) / sizeof(plan[0]) <= WAL_PEER_ROWS, "plan fits");
    memcpy(rows, plan, sizeof(plan));
    return sizeof(plan) / sizeof(plan[0]);
}

/* ---- will it fit? ----------------------------------------------------------------------------- */

/* What the arenas have left, walked as the arena allocator walks them:
 * an allocation goes to the first arena of its chain with room for it. */
struct wal_peer_room {
    uint64_t left[CMNOS_ALLOCRAM_ARENAS];
    bool ok;
};

static void wal_peer_room_init(wal_peer_room *m)
{
    m->ok = true;
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(i);
        m->left[i] = (a == nullptr || a->start == 0 || a->current == 0) ? 0 : a->remaining;
    }
}

static void wal_peer_room_take(wal_peer_room *m, uint32_t arena, uint64_t bytes, uint32_t align)
{
    for (uint32_t hops = 0; m->ok && hops <= CMNOS_ALLOCRAM_ARENAS; hops++) {
        if (arena >= CMNOS_ALLOCRAM_ARENAS)
            break;
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(arena);
        const uint64_t a_align = (a != nullptr && a->align > 1) ? a->align : 1;
        /* Padding to the request's and the arena's alignment, at worst. */
        const uint64_t need = (bytes + a_align - 1) / a_align * a_align + align + a_align;
        if (need <= m->left[arena]) {
            m->left[arena] -= need;
            return;
        }
        const uint32_t next = a == nullptr ? arena : a->fallback;
        if (next == arena)
            break;
        arena = next;
    }
    m->ok = false;
}

static uint32_t wal_peer_flags_arena(uint32_t flags)
{
    uint32_t v = flags & POOL_MGR_F_ARENA_MASK;
    return v == 0 ? CMNOS_ALLOCRAM_SOC_ARENA : v / 4 - 1;
}

/* Arena values (flags bits 2-7) of a set's third pool by arena class 2..13,
 * as the pool manager picks them. */
static const uint8_t wal_peer_set_class_arena[12] = {4, 4, 8, 8, 16, 4, 8, 4, 8, 0x38, 0x3C, 0x40};

static void wal_peer_room_pool(wal_peer_room *m, uint32_t elem, uint32_t count, uint32_t flags)
{
    const uint32_t elem_arena = wal_peer_flags_arena(flags);
    const uint32_t hdr_arena = (flags & POOL_MGR_F_HDR_IN_ELEM_ARENA) ? elem_arena : CMNOS_ALLOCRAM_SOC_ARENA;
    wal_peer_room_take(m, hdr_arena, sizeof(pool_mgr_pool) + ((count + 31) / 32 + 1) * 4, 0);
    const uint32_t align = (flags & POOL_MGR_F_PAGE_ALIGN) ? POOL_MGR_PAGE : 0;
    wal_peer_room_take(m, elem_arena, (uint64_t)elem * count + ((flags & POOL_MGR_F_ALIGN_TO_SIZE) ? elem : 0),
                       align);
}

static void wal_peer_room_set(wal_peer_room *m, const wal_peer_row *r)
{
    if (r->count[0] == 0 && r->count[1] == 0 && r->count[2] == 0)
        return;
    wal_peer_room_take(m, CMNOS_ALLOCRAM_SOC_ARENA, sizeof(pool_mgr_set), 0);
    uint32_t front = r->attr;
    if ((front & POOL_MGR_F_ARENA_MASK) == 0)
        front |= POOL_MGR_F_ARENA_SOC;
    const uint32_t cls = (r->attr & POOL_MGR_F_SET_CLASS_MASK) >> POOL_MGR_F_SET_CLASS_SHIFT;
    const uint32_t third_arena =
        (cls >= 2 && cls <= 13) ? wal_peer_set_class_arena[cls - 2] : POOL_MGR_F_ARENA_SOC;
    const uint32_t third = (r->attr & ~POOL_MGR_F_ARENA_MASK) | third_arena;
    for (uint32_t i = 0; i < 3; i++) {
        if (r->count[i] != 0)
            wal_peer_room_pool(m, r->elem, r->count[i], i == 2 ? third : front);
    }
}

static bool wal_peer_plan_fits(const wal_peer_row *rows, uint32_t n, uint32_t sw_bitmap_bytes,
                               uint32_t ml_bitmap_bytes)
{
    wal_peer_room m;
    wal_peer_room_init(&m);
    for (uint32_t i = 0; i < n && m.ok; i++) {
        const wal_peer_row *r = &rows[i];
        switch (r->kind) {
        case WAL_ROW_SET:
            wal_peer_room_set(&m, r);
            break;
        case WAL_ROW_POOL:
            wal_peer_room_pool(&m, r->elem, r->count[0], r->attr);
            break;
        case WAL_ROW_BLOCK:
        case WAL_ROW_ML_TABLE:
            if (r->elem != 0)
                wal_peer_room_take(&m, CMNOS_ALLOCRAM_SOC_ARENA, r->elem, 0);
            break;
        case WAL_ROW_BITMAPS:
            /* The soc's map, and room kept for each pdev's own. */
            for (uint32_t k = 0; k <= WAL_PEER_MAX_PDEVS; k++)
                wal_peer_room_take(&m, CMNOS_ALLOCRAM_SOC_ARENA, sw_bitmap_bytes, 8);
            if (ml_bitmap_bytes != 0)
                wal_peer_room_take(&m, CMNOS_ALLOCRAM_SOC_ARENA, ml_bitmap_bytes, 8);
            break;
        case WAL_ROW_NUMBER:
            break;
        }
    }
    return m.ok;
}

/* ---- creation ------------------------------------------------------------------------------------ */

static void *wal_peer_soc_alloc(uint32_t bytes, uint32_t flags, uint32_t align)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA | flags, bytes, align);
}

uint32_t wal_soc_peer_pools_create(wal_soc *soc, wal_peer_pool_ctx *ctx, const void *res_cfg,
                                   uint32_t res_cfg_bytes)
{
    (void)soc;
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    wal_peer_res r;
    if (ctx == nullptr || !wal_peer_res_read(res_cfg, res_cfg_bytes, &r) || !wal_peer_res_valid(&r)) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR,
                 "wal_soc_peer_pools_create: resource configuration refused (bytes %d)", res_cfg_bytes);
        return WAL_PEER_POOLS_BAD_CFG;
    }
    const uint16_t sw_bitmap_bytes = (uint16_t)(((r.w192 + 63) >> 3) & 0xFFF8);
    const uint16_t ml_bitmap_bytes = (uint16_t)(((wal_peer_max_ml_peer_id(&r) + 63) >> 3) & 0xFFF8);

    wal_peer_row rows[WAL_PEER_ROWS];
    const uint32_t n =
        wal_peer_plan(&r, s->max_remote_peer_sw_key_in_local_mem, (uint32_t)platform_mlo_get_mode(), rows);
    if (!wal_peer_plan_fits(rows, n, sw_bitmap_bytes, ml_bitmap_bytes)) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR,
                 "wal_soc_peer_pools_create: peers %d vdevs %d max_sw_peer_id %d do not fit", r.p, r.v, r.w192);
        return WAL_PEER_POOLS_NO_RESOURCE;
    }

    memset(ctx, 0, sizeof(*ctx));
    s->pools = ctx;
    s->max_sw_peer_id = (uint16_t)r.w192;
    for (uint32_t i = 0; i < n; i++) {
        const wal_peer_row *row = &rows[i];
        switch (row->kind) {
        case WAL_ROW_SET:
            ctx->slot[row->slot] =
                pool_mgr_pool_set_create(row->elem, row->count[0], row->count[1], row->count[2], row->attr);
            break;
        case WAL_ROW_POOL:
            ctx->slot[row->slot] = pool_mgr_create(row->elem, row->count[0], row->attr, 0, 0x100);
            break;
        case WAL_ROW_NUMBER:
            ctx->slot[row->slot] = (void *)(uintptr_t)row->elem;
            break;
        case WAL_ROW_BLOCK:
            ctx->slot[row->slot] = wal_peer_soc_alloc(row->elem, CMNOS_ALLOCRAM_NO_ZERO, 0);
            break;
        case WAL_ROW_ML_TABLE:
            s->ml_peer_id_table = row->elem ? (uint16_t *)wal_peer_soc_alloc(row->elem, 0, 0) : nullptr;
            break;
        case WAL_ROW_BITMAPS:
            s->peer_bitmap_bytes = sw_bitmap_bytes;
            s->max_ml_peers = r.m;
            s->max_ml_peer_id = (uint16_t)wal_peer_max_ml_peer_id(&r);
            s->ml_peer_bitmap_bytes = ml_bitmap_bytes;
            s->soc_peer_bitmap = (uint64_t *)wal_peer_soc_alloc(sw_bitmap_bytes, 0, 8);
            s->soc_ml_peer_bitmap =
                ml_bitmap_bytes ? (uint64_t *)wal_peer_soc_alloc(ml_bitmap_bytes, 0, 8) : nullptr;
            s->remote_sw_key_in_local = 0;
            break;
        }
    }
    /* The slot table is the slot pool's element array: a peer's id is its
     * slot's index in it. */
    auto *slot_pool = (pool_mgr_pool *)ctx->slot[WAL_PEER_POOL_SLOT_TABLE];
    s->slots = (qcache_peer_slot *)slot_pool->first;
    return WAL_PEER_POOLS_OK;
}

/* ---- pdev share and the peer command table ----------------------------------------------------------- */

/* ---- host commands on TID queues ------------------------------------------------------------ */

/* Every field below comes from the host: the fixed part is read only as
 * far as the host sent it (a word past it reads 0), an array only as far
 * as the parser found elements, and a TID never indexes a table or a
 * shift before it is checked. */

namespace {

wal_reo_err_inj_desc g_reo_err_inj[WAL_REO_ERR_INJ_VDEVS][WAL_REO_ERR_INJ_TIDS];

struct peer_cmd_view {
    const uint8_t *p;
    uint32_t bytes; /* the fixed part's length after its header */
};

bool peer_cmd_view_get(const wmi_parsed_ent *tlvs, peer_cmd_view *v)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    v->p = static_cast<const uint8_t *>(tlvs[0].value);
    v->bytes = (uint32_t)v->p[0] | (uint32_t)v->p[1] << 8;
    return true;
}

uint32_t peer_cmd_word(const peer_cmd_view *v, uint32_t off)
{
    return off + 4 <= v->bytes ? wmi_le32_get(v->p + 4 + off) : 0u;
}

void peer_cmd_mac(const peer_cmd_view *v, uint32_t off, uint8_t mac[6])
{
    const uint32_t lo = peer_cmd_word(v, off), hi = peer_cmd_word(v, off + 4);
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(lo >> (8 * i));
    mac[4] = (uint8_t)hi;
    mac[5] = (uint8_t)(hi >> 8);
}

/* The array of the command's second TLV: its elements as the parser
 * counted them. */
const uint8_t *peer_cmd_array(const wmi_parsed_ent *tlvs, uint32_t *count)
{
    *count = tlvs[1].value != nullptr ? tlvs[1].count : 0u;
    return static_cast<const uint8_t *>(tlvs[1].value);
}

wal_vdev *peer_cmd_vdev(uint32_t vdev_id)
{
    wal_soc *soc = wal_soc_get();
    if (soc == nullptr)
        return nullptr;
    for (wal_pdev *pdev : soc->pdevs) {
        wal_vdev *v = wal_vdev_get(pdev, vdev_id);
        if (v != nullptr)
            return v;
    }
    return nullptr;
}

/* One reorder queue {TID, address low, high, queue number, window size,
 * window size valid} set up on the vdev for mac. */
void reo_queue_setup(wal_vdev *vdev, const uint8_t mac[6], uint32_t tid, uint32_t lo, uint32_t hi, uint32_t qno,
                     uint32_t ws, uint32_t wsv)
{
    if (tid > WAL_REO_MAX_TID) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR, "WMI_PEER_REORDER_QUEUE_SETUP_CMDID bad tid:%d", tid);
        return;
    }
    (void)wal_ast_update_reo_queue(vdev->pdev, mac, 1u << tid, lo, hi, qno, wsv, ws);
    if (vdev->vdev_type != WAL_VDEV_TYPE_STA || vdev->vdev_id >= WAL_REO_ERR_INJ_VDEVS)
        return;
    wal_reo_err_inj_desc *d = &g_reo_err_inj[vdev->vdev_id][tid];
    d->valid = 1;
    d->queue_no = qno;
    d->addr_lo = lo;
    d->addr_hi = hi;
    d->ba_win = ws;
    d->ba_win_valid = wsv;
    memcpy(d->mac, mac, 6);
    WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
             WAL_PEER_CTL_LOG_INFO,
             "Hw error injection: Saving DESC for tid:%d Q:%d Lo:%x Hi:%x WS:%d WSV:%d",
             tid,
             qno,
             lo,
             hi,
             ws,
             wsv);
}

void reo_cmd_setup(const peer_cmd_view *c)
{
    wal_vdev *vdev = peer_cmd_vdev(peer_cmd_word(c, 0));
    if (vdev == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR, "WMI_PEER_REORDER_QUEUE_SETUP_CMDID vdev NULL ");
        return;
    }
    uint8_t mac[6];
    peer_cmd_mac(c, 4, mac);
    reo_queue_setup(vdev,
                    mac,
                    peer_cmd_word(c, 12),
                    peer_cmd_word(c, 16),
                    peer_cmd_word(c, 20),
                    peer_cmd_word(c, 24),
                    peer_cmd_word(c, 28),
                    peer_cmd_word(c, 32));
}

void reo_cmd_remove(const peer_cmd_view *c)
{
    wal_vdev *vdev = peer_cmd_vdev(peer_cmd_word(c, 0));
    if (vdev == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR, "WMI_PEER_REORDER_QUEUE_REMOVE_CMDID vdev NULL ");
        return;
    }
    const uint32_t mask = peer_cmd_word(c, 12);
    if (mask >> (WAL_REO_MAX_TID + 1) != 0) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "WMI_PEER_REORDER_QUEUE_REMOVE_CMDID bad tid mask:0x%x",
                 mask);
        return;
    }
    uint8_t mac[6];
    peer_cmd_mac(c, 4, mac);
    (void)wal_ast_update_reo_queue(vdev->pdev, mac, mask, 0, 0, 0, 1, 0);
}

void reo_cmd_list_setup(const peer_cmd_view *c, const wmi_parsed_ent *tlvs)
{
    wal_vdev *vdev = peer_cmd_vdev(peer_cmd_word(c, 0));
    if (vdev == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE, WAL_PEER_CTL_LOG_ERR, "WMI_PEER_REORDER_QUEUE_SETUP_CMDID vdev NULL ");
        return;
    }
    const uint32_t length = peer_cmd_word(c, 12);
    if (length < WAL_REO_LIST_ENTRY_BYTES)
        return;
    uint32_t have = 0;
    const uint8_t *arr = peer_cmd_array(tlvs, &have);
    /* The length field is the host's claim; the entries are what arrived. */
    uint32_t n = (length & 0xFFFCu) / WAL_REO_LIST_ENTRY_BYTES;
    if (n > have)
        n = have;
    uint8_t mac[6];
    peer_cmd_mac(c, 4, mac);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + WAL_REO_LIST_ENTRY_BYTES * i;
        reo_queue_setup(vdev,
                        mac,
                        wmi_le32_get(e),
                        wmi_le32_get(e + 4),
                        wmi_le32_get(e + 8),
                        wmi_le32_get(e + 12),
                        wmi_le32_get(e + 16),
                        wmi_le32_get(e + 20));
    }
}

/* The peer of mac's address entry on any pdev, with its key; none logged. */
wal_peer *qdepth_peer(const uint8_t mac[6])
{
    wal_soc *soc = wal_soc_get();
    void *key = nullptr;
    for (uint32_t i = 0; soc != nullptr && key == nullptr && i < WAL_SOC_MAX_PDEVS; i++) {
        uint16_t idx = WAL_AST_INDEX_NONE;
        if (soc->pdevs[i] != nullptr)
            key = wal_ast_find_peer_key(soc->pdevs[i], mac, 0, &idx, 0);
    }
    if (key == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                     Invalid sw_peer_key");
        return nullptr;
    }
    wal_peer *peer = wal_sw_peer_key_owner(key);
    if (peer == nullptr)
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                     Invalid peer");
    return peer;
}

void qdepth_entry(wal_peer *peer, uint32_t tidno, uint32_t qmask, uint32_t thresh)
{
    wal_tid *tid = tidno < WAL_MAX_TIDS ? wal_peer_get_tid(peer, tidno) : nullptr;
    if (tid == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                    not valid TID give tidno:%d",
                 tidno);
        return;
    }
    wal_tidq *q = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    if (q == nullptr || q->tqm_desc == nullptr || tidno >= WAL_PEER_DROP_TH_TIDS) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                   not valid tqm tid tidno:%d",
                 tidno);
        return;
    }
    for (uint32_t qt = 0; qt < WAL_TIDQ_QTYPES; qt++) {
        if (!((qmask >> qt) & 1u))
            continue;
        peer->host_drop_th[tidno][qt] = thresh;
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_INFO,
                 "qdepth_thresh_update_cmd_handler:                        qtype:%d host_drop_th:%d ",
                 qt,
                 thresh);
    }
}

}  // namespace

const wal_reo_err_inj_desc *wal_reo_err_inj_desc_get(uint32_t vdev_id, uint32_t tid)
{
    return vdev_id < WAL_REO_ERR_INJ_VDEVS && tid < WAL_REO_ERR_INJ_TIDS ? &g_reo_err_inj[vdev_id][tid] : nullptr;
}

void wal_reo_err_inj_reset(void) { memset(g_reo_err_inj, 0, sizeof(g_reo_err_inj)); }

void wal_peer_reorder_queue_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)len;
    peer_cmd_view c;
    if ((cmd_id & 0xFFFFFF00u) != (WMI_PEER_CREATE_CMDID & 0xFFFFFF00u) || !peer_cmd_view_get(tlvs, &c))
        return;
    switch (cmd_id) {
    case WMI_PEER_REORDER_QUEUE_SETUP_CMDID: reo_cmd_setup(&c); break;
    case WMI_PEER_REORDER_QUEUE_REMOVE_CMDID: reo_cmd_remove(&c); break;
    case WMI_PEER_REORDER_QUEUE_LIST_SETUP_CMDID: reo_cmd_list_setup(&c, tlvs); break;
    default: break;
    }
}

void qdepth_thresh_update_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx;
    (void)cmd_id;
    (void)len;
    peer_cmd_view c;
    if (!peer_cmd_view_get(tlvs, &c))
        return;
    uint8_t mac[6];
    peer_cmd_mac(&c, 4, mac);
    wal_peer *peer = qdepth_peer(mac);
    if (peer == nullptr)
        return;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                     Invalid peer");
        return;
    }
    const bool ap = peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_AP;
    if ((e->type_flags & QPEER_T_SELF) || (ap && (e->type_flags & QPEER_T_TYPE1))) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                    is_self_peer or bss_peer");
        return;
    }
    if (e->qpeer_flags & QPEER_F_DELETING) {
        WLAN_LOG(WAL_PEER_CTL_LOG_MODULE,
                 WAL_PEER_CTL_LOG_ERR,
                 "qdepth_thresh_update_cmd_handler:                    peer delete in progress");
        return;
    }
    uint32_t have = 0;
    const uint8_t *arr = peer_cmd_array(tlvs, &have);
    for (uint32_t i = 0; i < have; i++) {
        /* Each element keeps its own TLV header. */
        const uint8_t *r = arr + WAL_QDEPTH_ENTRY_BYTES * i;
        qdepth_entry(peer, wmi_le32_get(r + 4), wmi_le32_get(r + 8), wmi_le32_get(r + 12));
    }
}

static const wmi_dispatch_entry wal_peer_cmd_entries[] = {
    {wal_peer_reorder_queue_cmd_handler, WMI_PEER_REORDER_QUEUE_SETUP_CMDID, 0, 0},
    {wal_peer_reorder_queue_cmd_handler, WMI_PEER_REORDER_QUEUE_REMOVE_CMDID, 0, 0},
    {wal_peer_reorder_queue_cmd_handler, WMI_PEER_REORDER_QUEUE_LIST_SETUP_CMDID, 0, 0},
    {qdepth_thresh_update_cmd_handler, WMI_PEER_QDEPTH_THRESH_CMDID, 0, 0},
};
static wmi_dispatch_tbl wal_peer_cmd_tbl = {nullptr, 0, 0xFFFF, 4, wal_peer_cmd_entries, 1};

const wmi_dispatch_tbl *wal_peer_cmd_tbl_get(void) { return &wal_peer_cmd_tbl; }

uint32_t wal_pdev_peer_pools_attach(wal_pdev *pdev, bool filter_records)
{
    wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (pdev == nullptr || s->pools == nullptr)
        return WAL_PEER_POOLS_BAD_CFG;
    wal_pdev_peer_state *ps = wal_pdev_peer_state_get(pdev->mac_id);
    if (ps == nullptr)
        return WAL_PEER_POOLS_BAD_CFG;
    for (uint32_t i = 0; i < WAL_PDEV_PEER_POOLS; i++) {
        const uint8_t slot = wal_pdev_peer_pool_slots[i];
        ps->pools[i] = (slot != WAL_PEER_POOL_FILTER || filter_records) ? s->pools->slot[slot] : nullptr;
    }
    for (uint32_t i = 0; i < WAL_PDEV_TX_PEER_POOLS; i++)
        ps->tx_pools[i] = s->pools->slot[wal_pdev_tx_peer_pool_slots[i]];
    pdev->peer_handle_pool = s->pools->slot[WAL_PEER_POOL_HANDLE];
    ps->pdev_peer_bitmap = (uint64_t *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, s->peer_bitmap_bytes, 8);
    ps->pdev = pdev;
    ps->filter_en = filter_records ? 1u : 0u;
    wmi_register_dispatch_table(&wal_peer_cmd_tbl);
    wal_peer_param_msg_register();
    return WAL_PEER_POOLS_OK;
}

/* ---- security lengths of a peer's transmit cipher ----------------------------------------------- */

namespace {

/* By key kind: the security header bytes, and header plus trailer. */
const uint8_t k_sec_hdr[WAL_KEY_TYPES] = {0, 4, 4, 4, 8, 8, 8, 18, 8, 8, 8, 18};
const uint8_t k_sec_overhead[WAL_KEY_TYPES] = {0, 8, 8, 8, 20, 12, 16, 34, 24, 24, 24, 34};

/* The key kind of the transmit entry's cipher code; a code no kind has
 * (12-15 of the four bits) gives kind 0. */
uint32_t peer_tx_key_kind(uint32_t sw_peer_id)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || q->data == nullptr)
        return WAL_KEY_TYPE_NONE;
    uint32_t w;
    memcpy(&w, q->data + WAL_TXE_CIPHER_OFF, 4);
    const uint32_t kind = wal_key_type_of_cipher_code((w & WAL_TXE_CIPHER_MASK) >> WAL_TXE_CIPHER_SHIFT);
    return kind < WAL_KEY_TYPES ? kind : WAL_KEY_TYPE_NONE;
}

}  // namespace

uint32_t wal_peer_sec_hdr_len(uint32_t sw_peer_id) { return k_sec_hdr[peer_tx_key_kind(sw_peer_id)]; }

uint32_t wal_peer_sec_overhead_len(uint32_t sw_peer_id) { return k_sec_overhead[peer_tx_key_kind(sw_peer_id)]; }

uint32_t wal_peer_tx_key_type(uint32_t sw_peer_id) { return peer_tx_key_kind(sw_peer_id); }

uint32_t wal_peer_is_special(uint32_t sw_peer_id)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr)
        return 0;
    return ((q->location & WAL_PEER_SPECIAL_LOC_MASK) || (q->type_flags & WAL_PEER_SPECIAL_TYPE_MASK)) ? 1u : 0u;
}
