/*
 * Multi-link peer records: allocation by ml_peer_id, the attachment of a
 * link from an association (the WMI path) or from a partner link's
 * association parameters (the partner path), the detachment of a link at
 * its peer's final free, and the queries the TID, flow, deletion and
 * offload code run on a record.
 *
 * Initialisation and detach run on the thread of the host's peer commands
 * under the soc's multi-link peer lock; the partner path's TID walk also
 * holds the link peer's lock.  The in-use bitmap, the record's flags word
 * and the queue-cache flags change by atomic read-modify-write because the
 * queries read them without a lock.
 *
 * Everything of a configuration block is host input: an ml_peer_id at or
 * above the soc's maximum is refused with a status, a link whose chip id
 * or hw_link_id cannot be recorded is skipped with an error trace, and an
 * empty pool fails the initialisation with a status and leaves nothing
 * half attached.  A record counts the queue-cache entries that point at it
 * and is freed only when none is left, whatever the link-info words said.
 *
 * What the initialisation hands on and does not do itself: a TID's
 * creation towards the partners, the MLD-address entry and the host's peer
 * map notification (wal_ml_peer_setup.h, which record their requests).  A
 * receive block-ack set-up stored before every link existed is applied to
 * the TID's window code and reorder queue (wal_peer_rx_ba_set_partner_params,
 * blockack.h) when a partner reports.  A link that is not the primary link announces the station's
 * MLD-address entry to the partner links again when they had it.  It does
 * not add MLO mesh nodes, nor refresh the link peer's receive-path
 * registration after the address steps.
 */
#include "wal/wal_ml_peer_control.h"

#include <algorithm>
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_ps.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define WAL_ML_LOG_MODULE 5u
#define WAL_ML_LOG_ERR 1u
#define WAL_ML_LOG_INFO 3u

/* Id table entry. */
#define WAL_ML_TBL_VALID (1u << 10)
#define WAL_ML_TBL_IDX_MASK 0x3FFu
/* Pool priority of records and contexts. */
#define WAL_ML_POOL_PRIO 9u
#define WAL_ML_POOL_MLO 3u
/* Caps of wal_ml_peer_max_count. */
#define WAL_ML_MAX_COUNT 288u
#define WAL_ML_MAX_COUNT_FTM 100u
/* Message that starts a TID's TID-to-link set-up on the scheduler thread. */
#define WAL_ML_MSG_TLT_TID_INIT 167u
/* The TID a station's association traffic uses. */
#define WAL_ML_ASSOC_TID 17u
/* Vdev flag: every link runs the MLD-address step. */
#define WAL_ML_VDEV_FLAG_MLD_AST (1u << 20)
#define WAL_ML_PEER_MAP_KIND 2u

/* ---- pools, id table and in-use bitmap ------------------------------------------------------- */

static wal_soc_peer_state *wal_ml_state(void) { return wal_soc_peer_state_get(); }

static pool_mgr_set *wal_ml_pool(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_ml_state();
    return s->pools != nullptr ? (pool_mgr_set *)s->pools->slot[slot] : nullptr;
}

static bool wal_ml_id_ok(uint32_t id)
{
    const wal_soc_peer_state *s = wal_ml_state();
    return s->ml_peer_id_table != nullptr && s->soc_ml_peer_bitmap != nullptr && id < s->max_ml_peer_id;
}

/* The in-use bitmap is 64-bit words; the atomics work on its 32-bit halves
 * (little-endian: bit id of the map is bit id % 32 of half id / 32), which
 * this 32-bit machine changes in one operation. */
static volatile uint32_t *wal_ml_in_use_word(uint32_t id)
{
    return (volatile uint32_t *)wal_ml_state()->soc_ml_peer_bitmap + id / 32;
}

static bool wal_ml_in_use(uint32_t id)
{
    return (__atomic_load_n(wal_ml_in_use_word(id), __ATOMIC_SEQ_CST) >> (id % 32)) & 1u;
}

static void wal_ml_in_use_set(uint32_t id)
{
    __atomic_fetch_or(wal_ml_in_use_word(id), 1u << (id % 32), __ATOMIC_SEQ_CST);
}

static void wal_ml_in_use_clear(uint32_t id)
{
    volatile uint32_t *w = wal_ml_in_use_word(id);
    uint32_t old = __atomic_load_n(w, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(w, &old, old & ~(1u << (id % 32)), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}

uint32_t wal_ml_peer_count(void) { return wal_ml_state()->ml_peer_count; }

/* ---- the per-link count in the shared multi-link state ------------------------------------------------ */

uint32_t wal_pdev_ml_peer_count(uint32_t hw_link_id)
{
    const wal_mlo_link_state *st = wal_mlo_link_state_get(hw_link_id);
    if (st == nullptr || (__atomic_load_n(&st->flags, __ATOMIC_ACQUIRE) & WAL_MLO_LINK_READY) == 0)
        return 0;
    return __atomic_load_n(&st->ml_peer_count, __ATOMIC_ACQUIRE);
}

static void wal_ml_link_peer_count_up(uint32_t hw_link_id)
{
    if (wal_mlo_link_state *st = wal_mlo_link_state_get(hw_link_id))
        __atomic_fetch_add(&st->ml_peer_count, 1u, __ATOMIC_SEQ_CST);
}

/* Never below 0: a state the other image reset is not wrapped round. */
static void wal_ml_link_peer_count_down(uint32_t hw_link_id)
{
    wal_mlo_link_state *st = wal_mlo_link_state_get(hw_link_id);
    if (st == nullptr)
        return;
    uint32_t old = __atomic_load_n(&st->ml_peer_count, __ATOMIC_SEQ_CST);
    while (old != 0 && !__atomic_compare_exchange_n(
                           &st->ml_peer_count, &old, old - 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}

uint32_t wal_ml_peer_max_count(void)
{
    const uint32_t cap = platform_get_fw_mode() == PLAT_FW_MODE_FTM ? WAL_ML_MAX_COUNT_FTM : WAL_ML_MAX_COUNT;
    const uint32_t n = wal_ml_state()->max_ml_peers;
    return n < cap ? n : cap;
}

static void wal_ml_mlo_init(wal_ml_peer_mlo *mlo)
{
    memset(mlo, 0, sizeof(*mlo));
    memset(mlo->tid_link_mask, 0x0F, sizeof(mlo->tid_link_mask));
    mlo->mld_ast_index = 0xFFFF;
}

void wal_ml_peer_reset(wal_ml_peer *ml, uint32_t ml_peer_id)
{
    wal_ml_peer_mlo *mlo = ml->mlo;
    const uint8_t attached = ml->attached;
    memset(ml, 0, sizeof(*ml));
    ml->mlo = mlo;
    ml->attached = attached;
    if (mlo != nullptr)
        wal_ml_mlo_init(mlo);
    if (wal_ml_id_ok(ml_peer_id))
        wal_ml_in_use_set(ml_peer_id);
    wal_ml_peer_id_set(ml, ml_peer_id);
    for (wal_ml_link &l : ml->links)
        l.peer_word = WAL_SW_PEER_ID_NONE;
}

wal_ml_peer *wal_ml_peer_alloc(const wal_ml_peer_cfg *cfg, uint32_t *status)
{
    wal_soc_peer_state *s = wal_ml_state();
    uint32_t id = cfg != nullptr ? (cfg->w0 >> WAL_ML_CFG_ID_SHIFT) & 0xFFFu : WAL_ML_PEER_ID_NONE;
    if (id != WAL_ML_PEER_ID_NONE && !wal_ml_id_ok(id)) {
        WLAN_LOG(WAL_ML_LOG_MODULE,
                 WAL_ML_LOG_ERR,
                 "wal_ml_peer_alloc: ml_peer_id %d refused, max %d",
                 id,
                 s->max_ml_peer_id);
        cmnos_error_trace_record();
        *status = WAL_ML_E_BAD_ID;
        return nullptr;
    }
    pool_mgr_set *set = wal_ml_pool(WAL_PEER_POOL_ML_PEER);
    auto *ml =
        set != nullptr && wal_ml_id_ok(0) ? (wal_ml_peer *)pool_mgr_alloc_by_prio(set, WAL_ML_POOL_PRIO) : nullptr;
    if (ml == nullptr) {
        WLAN_LOG(WAL_ML_LOG_MODULE, WAL_ML_LOG_ERR, "wal_ml_peer_alloc: no ML peer left, count %d", s->ml_peer_count);
        cmnos_error_trace_record();
        *status = WAL_ML_E_NO_MEM;
        return nullptr;
    }
    const uint32_t idx = pool_mgr_buf_to_index(set, ml);
    if (id == WAL_ML_PEER_ID_NONE)
        id = idx;
    /* The pool index may be an id the host gave another station. */
    if (!wal_ml_id_ok(id) || (s->ml_peer_id_table[id] & WAL_ML_TBL_VALID) != 0) {
        WLAN_LOG(WAL_ML_LOG_MODULE, WAL_ML_LOG_ERR, "wal_ml_peer_alloc: ml_peer_id %d taken", id);
        cmnos_error_trace_record();
        pool_mgr_free(set, ml);
        *status = WAL_ML_E_BAD_ID;
        return nullptr;
    }
    s->ml_peer_id_table[id] = (uint16_t)(WAL_ML_TBL_VALID | (idx & WAL_ML_TBL_IDX_MASK));
    s->ml_peer_count++;
    ml->mlo = nullptr;
    wal_ml_peer_reset(ml, id);
    *status = WAL_ML_OK;
    return ml;
}

wal_ml_peer *wal_get_ml_peer_noassert(uint32_t ml_peer_id)
{
    /* The id is compared as the signed 16 bits the table is sized by. */
    if (ml_peer_id == WAL_SW_PEER_ID_NONE || (int16_t)ml_peer_id < 0 || !wal_ml_id_ok(ml_peer_id))
        return nullptr;
    const uint16_t ent = wal_ml_state()->ml_peer_id_table[ml_peer_id];
    pool_mgr_set *set = wal_ml_pool(WAL_PEER_POOL_ML_PEER);
    if (!(ent & WAL_ML_TBL_VALID) || set == nullptr)
        return nullptr;
    return (wal_ml_peer *)pool_mgr_find_pool_for_size(set, ent & WAL_ML_TBL_IDX_MASK);
}

wal_ml_peer *wal_get_ml_peer(uint32_t ml_peer_id)
{
    /* A caller inside the image never names an id the table cannot hold:
     * one that does is traced. */
    if (ml_peer_id == WAL_SW_PEER_ID_NONE || (int16_t)ml_peer_id < 0 || !wal_ml_id_ok(ml_peer_id)) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return wal_get_ml_peer_noassert(ml_peer_id);
}

/* Returns the record and its context and forgets the id. */
static void wal_ml_peer_free(wal_ml_peer *ml)
{
    wal_soc_peer_state *s = wal_ml_state();
    const uint32_t id = wal_ml_peer_id_of(ml);
    if (wal_get_ml_peer_noassert(id) != ml) {
        /* Not the record the id table names: not ours to give back. */
        WLAN_LOG(WAL_ML_LOG_MODULE, WAL_ML_LOG_ERR, "wal_ml_peer_free: ml_peer_id %d names another record", id);
        cmnos_error_trace_record();
        return;
    }
    __atomic_fetch_or(&ml->flags, WAL_ML_F_FREEING, __ATOMIC_SEQ_CST);
    ml->id_word &= ~WAL_ML_ID_IN_USE;
    if (wal_ml_id_ok(id))
        s->ml_peer_id_table[id] &= (uint16_t)~WAL_ML_TBL_VALID;
    if (ml->mlo != nullptr)
        pool_mgr_free(wal_ml_pool(WAL_ML_POOL_MLO), ml->mlo);
    ml->mlo = nullptr;
    if (ml->flags & WAL_ML_F_MUTEX_INIT)
        kora_mutex_destroy(&ml->mutex);
    pool_mgr_free(wal_ml_pool(WAL_PEER_POOL_ML_PEER), ml);
    if (wal_ml_id_ok(id))
        wal_ml_in_use_clear(id);
    if (s->ml_peer_count > 0)
        s->ml_peer_count--;
}

/* ---- small readers ---------------------------------------------------------------------------- */

uint32_t wal_ml_peer_valid_links(const wal_ml_peer *ml)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if (ml->links[i].link_word & WAL_ML_LINK_VALID)
            m |= 1u << i;
    return m;
}

uint32_t wal_ml_peer_is_primary_link(const wal_ml_peer *ml, uint32_t link_idx)
{
    return ml != nullptr && wal_ml_peer_primary_idx(ml) == link_idx ? 1u : 0u;
}

uint32_t wal_ml_peer_get_ml_id(const wal_ml_peer *ml)
{
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return WAL_ML_PEER_ID_NONE;
    }
    return wal_ml_peer_id_of(ml);
}

/* The link index of a multi-link entry (type_flags bits 28-29). */
static uint32_t wal_ml_entry_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u; }

static wal_ml_peer *wal_ml_of_entry(const qcache_peer *e)
{
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}

static const qcache_peer *wal_ml_entry_of_peer(const wal_peer *peer)
{
    return peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
}

bool wal_ml_peer_link_valid(uint32_t id_word)
{
    const uint32_t chip = (id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
    return (id_word & WAL_ML_ID_NUM_LINKS_MASK) > platform_mlo_chip_local_links(chip);
}

uint32_t wal_ml_peer_partner_assoc_done(wal_peer *peer, const wal_ml_peer *ml)
{
    const qcache_peer *e = wal_ml_entry_of_peer(peer);
    if (e == nullptr || ml == nullptr || ml->mlo == nullptr)
        return 0;
    const uint32_t own = wal_ml_entry_idx(e);
    const uint32_t rcvd = ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if (i != own && (ml->links[i].link_word & WAL_ML_LINK_VALID) && !((rcvd >> i) & 1u))
            return 0;
    return 1;
}

uint32_t wal_ml_peer_get_anchor_sw_peer_id(const wal_ml_peer *ml)
{
    for (const wal_ml_link &l : ml->links)
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ANCHOR)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_ANCHOR))
            return wal_ml_link_sw_peer_id(&l);
    return WAL_SW_PEER_ID_NONE;
}

uint32_t wal_ml_peer_pref_link_check(const wal_peer *peer, const wal_ml_peer *ml, uint32_t own_hw_link_id)
{
    if (peer == nullptr || ml == nullptr || ml->mlo == nullptr)
        return 15;
    const uint32_t n = ml->mlo->host_prio_cnt < 4 ? ml->mlo->host_prio_cnt : 4u;
    bool above = false;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t hw = ml->mlo->host_prio[i];
        if (hw == own_hw_link_id)
            return above ? 15u : 0u;
        const uint32_t idx = wal_ml_peer_active_link_idx_by_hw_link(ml, hw);
        if (idx < WAL_ML_MAX_LINKS && (peer->ml_tx_link_bitmap & (1u << idx)))
            above = true;
    }
    return 15;
}

uint32_t wal_ml_peer_active_link_idx_by_hw_link(const wal_ml_peer *ml, uint32_t hw_link_id)
{
    if (ml == nullptr || hw_link_id > WAL_ML_HW_LINK_MAX)
        return WAL_ML_LINK_IDX_NONE;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE) &&
            wal_ml_link_hw(&l) == hw_link_id)
            return i;
    }
    return WAL_ML_LINK_IDX_NONE;
}

uint32_t wal_peer_is_primary_link(const wal_peer *peer)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return 1;
    return (ml->links[wal_ml_entry_idx(e)].link_word & WAL_ML_LINK_MASTER) ? 1u : 0u;
}

bool wal_peer_is_emlsr_link(uint32_t sw_peer_id)
{
    const qcache_peer *e = sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    const wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return false;
    const uint32_t own = wal_ml_entry_idx(e);
    const uint32_t need = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_EMLSR;
    for (const wal_ml_link &l : ml->links)
        if ((l.link_word & need) == need && ((l.link_word >> WAL_ML_LINK_IDX_SHIFT) & 3u) == own)
            return true;
    return false;
}

wal_peer *wal_ml_peer_get_partner_peer(wal_peer *peer)
{
    const qcache_peer *e = wal_ml_entry_of_peer(peer);
    const wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return nullptr;
    const uint32_t own = wal_ml_entry_idx(e);
    wal_peer *found = nullptr;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        const uint32_t id = wal_ml_link_sw_peer_id(&l);
        if (i == own || id == WAL_SW_PEER_ID_NONE || !(l.link_word & WAL_ML_LINK_VALID))
            continue;
        const qcache_peer *pe = _wal_get_qcache_peer((sw_peer_id_t)id);
        if (pe != nullptr && !(pe->qpeer_flags & QPEER_F_DELETING))
            found = pe->peer;
    }
    return found;
}

bool wal_ml_peer_own_link_disabled(wal_peer *peer)
{
    const qcache_peer *e = wal_ml_entry_of_peer(peer);
    const wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return false;
    const uint32_t w = ml->links[wal_ml_entry_idx(e)].link_word;
    return (w & (WAL_ML_LINK_VALID | WAL_ML_LINK_DISABLED)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_DISABLED);
}

uint32_t wal_ml_peer_get_mcast_hw_link(const wal_ml_peer *ml)
{
    for (const wal_ml_link &l : ml->links)
        if (l.link_word & WAL_ML_LINK_MCAST)
            return wal_ml_link_hw(&l);
    return WAL_ML_HW_LINK_NONE;
}

void wal_ml_peer_emlsr_enable(wal_ml_peer *ml, uint32_t enable)
{
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t old = ml->id_word;
    ml->id_word = enable != 0 ? old | WAL_ML_ID_EMLSR : old & ~WAL_ML_ID_EMLSR;
    WLAN_LOG(WAL_ML_LOG_MODULE,
             WAL_ML_LOG_INFO,
             "wal_ml_peer_emlsr_enable emlsr old state = 0x%x new state = %d\n",
             old,
             enable != 0 ? 1u : 0u);
}

uint32_t wal_ml_peer_get_link_pm_bitmap(const wal_ml_peer *ml, uint32_t *count)
{
    uint32_t bitmap = 0, n = 0;
    for (uint32_t i = 0; ml != nullptr && i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        const uint32_t id = wal_ml_link_sw_peer_id(&l);
        if (id == WAL_SW_PEER_ID_NONE)
            continue;
        uint32_t pm = 0;
        const uint32_t known = wal_ml_ps_link_state(ml, &l, &pm);
        WLAN_LOG(WAL_ML_LOG_MODULE,
                 WAL_ML_LOG_INFO,
                 "tlt_dbg_pm_bitmap: ml_peer_id:%d, hw_link_id=%u, sw_peer=%u, ret_val=%u, pm=%u",
                 wal_ml_peer_id_of(ml),
                 wal_ml_link_hw(&l),
                 id,
                 known,
                 pm);
        if (known != 0 && pm != WAL_PS_STATE_PS) {
            bitmap |= 1u << i;
            n++;
        }
    }
    if (count != nullptr)
        *count = n;
    return bitmap;
}

void wal_peer_emlsr_mode_enable_diable(wal_ml_peer *ml, uint32_t enable, uint32_t hw_link_id, uint32_t padding,
                                       uint32_t transition)
{
    if (ml == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t idx = wal_ml_peer_link_idx_by_hw_link(ml, hw_link_id);
    ml->emlsr = (ml->emlsr & ~(WAL_ML_EMLSR_PAD_MASK << WAL_ML_EMLSR_PAD_SHIFT | WAL_ML_EMLSR_TRANS_MASK
                                                                                     << WAL_ML_EMLSR_TRANS_SHIFT)) |
                (padding & WAL_ML_EMLSR_PAD_MASK) << WAL_ML_EMLSR_PAD_SHIFT |
                (transition & WAL_ML_EMLSR_TRANS_MASK) << WAL_ML_EMLSR_TRANS_SHIFT;
    if (idx < WAL_ML_MAX_LINKS) {
        wal_ml_link &l = ml->links[idx];
        l.link_word = enable != 0 ? l.link_word | WAL_ML_LINK_EMLSR : l.link_word & ~WAL_ML_LINK_EMLSR;
    }
    WLAN_LOG(WAL_ML_LOG_MODULE,
             WAL_ML_LOG_INFO,
             "wal_peer_emlsr_mode_enable_diable  ml_peer = 0x%x en_dis = %d link_idx = %d padding_delay %d "
             "tranition_delay %d",
             (uint32_t)(uintptr_t)ml,
             enable,
             idx,
             padding,
             transition);
    if (idx >= WAL_ML_MAX_LINKS)
        return;
    wal_ml_peer_emlsr_link_state_update(ml);
    if (!platform_mlo_emlsr_hw_option())
        return;
    const uint32_t id = wal_ml_link_sw_peer_id(&ml->links[idx]);
    wal_peer *peer = id < WAL_SW_PEER_ID_NONE ? wal_peer_handle_by_sw_id((sw_peer_id_t)id) : nullptr;
    if (peer != nullptr)
        (void)wal_peer_ast_ml_bits_set(peer, enable != 0 ? 1u : 0u, wal_ml_peer_id_of(ml));
}

void wal_ml_peer_emlsr_link_state_update(wal_ml_peer *ml)
{
    for (wal_ml_link &l : ml->links) {
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        l.link_word &= ~WAL_ML_LINK_EMLSR_SUB_MASK;
        if (l.link_word & WAL_ML_LINK_EMLSR)
            l.link_word |=
                (l.link_word & WAL_ML_LINK_PRIMARY) ? WAL_ML_LINK_EMLSR_SUB_PRIMARY : WAL_ML_LINK_EMLSR_SUB_OTHER;
    }
}

bool wal_ml_peer_spans_chip_types(const wal_ml_peer *ml)
{
    bool a = false, b = false;
    for (const wal_ml_link &l : ml->links) {
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        const uint32_t t = platform_mlo_chip_type(wal_ml_link_chip(&l));
        a = a || t == WAL_ML_CHIP_TYPE_A;
        b = b || t == WAL_ML_CHIP_TYPE_B;
    }
    return a && b;
}

/* Soc peer attribute of the transmit path that says the link missed its
 * beacons. */
#define WAL_ML_ATTR_BMISS 6u

bool wal_ml_peer_all_links_bmiss(const wal_ml_peer *ml)
{
    uint32_t valid = 0, bmiss = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const uint32_t w = ml->links[i].link_word;
        if ((w & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_DISABLED)) !=
            (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE))
            continue;
        valid |= 1u << i;
        if (wal_tx_soc_peer_attr_get(wal_ml_link_sw_peer_id(&ml->links[i]), WAL_ML_ATTR_BMISS) != 0)
            bmiss |= 1u << i;
    }
    WLAN_LOG(WAL_ML_LOG_MODULE, WAL_ML_LOG_INFO, "SWBMISS - valid_bitmap %d, bmiss_bitmap %d", valid, bmiss);
    return valid == bmiss;
}

/* Soc peer attributes of the transmit path the keep-alive and RSSI
 * offloads keep per link. */
#define WAL_ML_ATTR_PARTNER 4u
#define WAL_ML_ATTR_NON_PRIMARY 5u

/* The peer's record and own link index; none for a peer that is not a
 * multi-link link. */
static wal_ml_peer *wal_ml_own(wal_peer *peer, uint32_t *own)
{
    const qcache_peer *e = wal_ml_entry_of_peer(peer);
    wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml != nullptr)
        *own = wal_ml_entry_idx(e);
    return ml;
}

uint32_t wal_ml_peer_min_partner_attr(wal_peer *peer)
{
    uint32_t own = 0;
    const wal_ml_peer *ml = wal_ml_own(peer, &own);
    if (ml == nullptr)
        return 0;
    uint32_t best = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own || !(l.link_word & WAL_ML_LINK_VALID))
            continue;
        const uint32_t v = wal_tx_soc_peer_attr_get(wal_ml_link_sw_peer_id(&l), WAL_ML_ATTR_PARTNER);
        if (v != 0 && (best == 0 || v < best))
            best = v;
    }
    return best;
}

bool wal_ml_peer_set_own_attr(wal_peer *peer, uint32_t attr, uint32_t value)
{
    uint32_t own = 0;
    const wal_ml_peer *ml = wal_ml_own(peer, &own);
    if (ml == nullptr || (attr != WAL_ML_ATTR_PARTNER && attr != WAL_ML_ATTR_NON_PRIMARY))
        return false;
    const wal_ml_link &l = ml->links[own];
    if (!(l.link_word & WAL_ML_LINK_VALID))
        return false;
    wal_tx_soc_peer_attr_set(wal_ml_link_sw_peer_id(&l), attr, value);
    return true;
}

uint32_t wal_ml_peer_max_non_primary_attr(const wal_ml_peer *ml)
{
    if (ml == nullptr)
        return 0;
    uint32_t best = 0;
    for (const wal_ml_link &l : ml->links) {
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY)) != WAL_ML_LINK_VALID)
            continue;
        best = std::max(best, wal_tx_soc_peer_attr_get(wal_ml_link_sw_peer_id(&l), WAL_ML_ATTR_NON_PRIMARY));
    }
    return best;
}

/* The peer's own link when it is valid and active, else none. */
static const wal_ml_link *wal_ml_own_active_link(wal_peer *peer)
{
    uint32_t own = 0;
    const wal_ml_peer *ml = wal_ml_own(peer, &own);
    if (ml == nullptr)
        return nullptr;
    const wal_ml_link *l = &ml->links[own];
    const uint32_t need = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE;
    return (l->link_word & need) == need ? l : nullptr;
}

bool wal_ml_peer_own_attr6(wal_peer *peer)
{
    const wal_ml_link *l = wal_ml_own_active_link(peer);
    return l != nullptr && wal_tx_soc_peer_attr_get(wal_ml_link_sw_peer_id(l), WAL_ML_ATTR_BMISS) != 0;
}

bool wal_ml_peer_own_attr6_set(wal_peer *peer, uint32_t value)
{
    const wal_ml_link *l = wal_ml_own_active_link(peer);
    if (l == nullptr)
        return false;
    wal_tx_soc_peer_attr_set(wal_ml_link_sw_peer_id(l), WAL_ML_ATTR_BMISS, value);
    return true;
}

void wal_ml_peer_local_link_release(wal_ml_peer *ml)
{
    if (ml == nullptr)
        return;
    const bool locked = (ml->flags & WAL_ML_F_MUTEX_INIT) != 0;
    if (locked)
        kora_mutex_lock(&ml->mutex);
    const uint32_t n = wal_ml_peer_local_links(ml);
    if (n > 0) {
        ml->id_word = (ml->id_word & ~(3u << WAL_ML_ID_LOCAL_SHIFT)) | ((n - 1) << WAL_ML_ID_LOCAL_SHIFT);
        if (n == 1)
            __atomic_fetch_or(&ml->flags, WAL_ML_F_NO_LOCAL, __ATOMIC_SEQ_CST);
    }
    if (locked)
        kora_mutex_unlock(&ml->mutex);
}

/* ---- initialisation ----------------------------------------------------------------------------- */

/* The record for the configuration: the one holding its id (reset when
 * its in-use bit is clear) or a new one.  *fresh says it was allocated
 * here. */
static wal_ml_peer *wal_ml_peer_take(const wal_ml_peer_cfg *cfg, bool *fresh, uint32_t *status)
{
    const uint32_t id = (cfg->w0 >> WAL_ML_CFG_ID_SHIFT) & 0xFFFu;
    *fresh = false;
    if (id != WAL_ML_PEER_ID_NONE) {
        wal_ml_peer *ml = wal_get_ml_peer_noassert(id);
        if (ml != nullptr) {
            if (!wal_ml_in_use(id))
                wal_ml_peer_reset(ml, id);
            return ml;
        }
    }
    *fresh = true;
    return wal_ml_peer_alloc(cfg, status);
}

static void wal_ml_field_set(uint32_t *word, uint32_t shift, uint32_t bits, uint32_t value)
{
    const uint32_t mask = ((1u << bits) - 1u) << shift;
    *word = (*word & ~mask) | ((value << shift) & mask);
}

/* The log of step 8: the configuration, then one line per valid link. */
static void wal_ml_init_log(const wal_peer *peer, const wal_ml_peer *ml, const wal_ml_peer_cfg *cfg)
{
    const uint32_t ipc = (cfg->w0 & WAL_ML_CFG_IPC_INIT) ? 1u : 0u;
    WLAN_LOG(WAL_ML_LOG_MODULE,
             WAL_ML_LOG_INFO,
             "wal_peer_init_ml_peer peer = 0x%x cfg_ipc_init|cfg_num_links|cfg_ml_peer_id = 0x%08x, "
             "peer_assoc_ipc_revd_bmap=0x%x",
             (uint32_t)(uintptr_t)peer,
             ipc << 24 | (cfg->w0 & WAL_ML_CFG_NUM_LINKS_MASK) << 16 | wal_ml_peer_id_of(ml),
             ml->mlo != nullptr ? ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK : 0u);
    for (const wal_ml_link &l : ml->links) {
        const uint32_t w = l.link_word;
        if (!(w & WAL_ML_LINK_VALID))
            continue;
        const uint32_t a = 1u << 24 | ((w >> 1) & 1u) << 16 | ((w >> 2) & 1u) << 8 | ((l.peer_word >> 16) & 0xFFu);
        const uint32_t b = ((w >> 3) & 1u) << 24 | ((w >> 20) & 1u) << 16 | ((w >> 21) & 1u) << 8 | wal_ml_link_hw(&l);
        WLAN_LOG(WAL_ML_LOG_MODULE,
                 WAL_ML_LOG_INFO,
                 "wal_peer_init_ml_peer link_info valid|active|primary|vdev_id = 0x%08x, "
                 "assoc|master|anchor|hw_link_id = 0x%08x, sw_peer_id|ml_peer_id=0x%08x",
                 a,
                 b,
                 wal_ml_link_sw_peer_id(&l) << 16 | wal_ml_peer_id_of(ml));
    }
}

/* Fills the record from the link-info words (the WMI path); true when
 * the calling peer's own link is the primary link on this chip. */
static bool wal_ml_links_fill(wal_peer *peer, qcache_peer *e, wal_ml_peer *ml, const wal_ml_peer_cfg *cfg)
{
    const uint32_t own = (cfg->w0 >> WAL_ML_CFG_LINK_IDX_SHIFT) & 3u;
    const uint32_t this_chip = platform_mlo_this_chip_id();
    const bool sta = peer != nullptr && peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_STA;
    bool own_primary = false;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const uint32_t li = cfg->link_info[i];
        if (!(li & WAL_ML_LI_VALID))
            continue;
        const uint32_t chip = (li >> WAL_ML_LI_CHIP_SHIFT) & 7u;
        const uint32_t hw = (li >> WAL_ML_LI_HW_SHIFT) & 7u;
        /* The record keeps chips 0-3 (chip bitmap, primary chip) and
         * hw_link_ids up to 6. */
        if (chip > 3 || hw > WAL_ML_HW_LINK_MAX) {
            WLAN_LOG(WAL_ML_LOG_MODULE,
                     WAL_ML_LOG_ERR,
                     "wal_peer_init_ml_peer: link %d ignored, chip %d hw_link_id %d",
                     i,
                     chip,
                     hw);
            cmnos_error_trace_record();
            continue;
        }
        wal_ml_link &l = ml->links[i];
        const bool primary = (li & WAL_ML_LI_PRIMARY) != 0;
        if (i == own && peer != nullptr) {
            wal_ml_field_set(&l.peer_word, 0, 16, peer->sw_peer_id);
            qpeer_type_update(e, 3u << QPEER_T_ML_LINK_IDX_SHIFT, i << QPEER_T_ML_LINK_IDX_SHIFT);
            if (primary && chip == this_chip)
                own_primary = true;
        }
        if (l.link_word & WAL_ML_LINK_CONFIGURED)
            continue;
        uint32_t w = li & (WAL_ML_LI_VALID | WAL_ML_LI_ACTIVE | WAL_ML_LI_PRIMARY | WAL_ML_LI_ASSOC);
        w |= (li & WAL_ML_LI_MASTER) ? WAL_ML_LINK_MASTER : 0u;
        w |= (li & WAL_ML_LI_DISABLED) ? WAL_ML_LINK_DISABLED : 0u;
        w |= (li & WAL_ML_LI_ANCHOR) ? WAL_ML_LINK_ANCHOR : 0u;
        wal_ml_field_set(&l.peer_word, 16, 8, li >> WAL_ML_LI_VDEV_SHIFT);
        if (li & WAL_ML_LI_ANCHOR)
            wal_ml_field_set(&ml->id_word, WAL_ML_ID_ANCHOR_SHIFT, 2, i);
        w |= chip << WAL_ML_LINK_CHIP_SHIFT | hw << WAL_ML_LINK_HW_SHIFT;
        w |= ((li >> WAL_ML_LI_CFG_SHIFT) & 0xFFu) << WAL_ML_LINK_CFG_SHIFT;
        w |= i << WAL_ML_LINK_IDX_SHIFT | WAL_ML_LINK_CONFIGURED;
        if (primary && platform_mlo_chip_type(chip) == WAL_ML_CHIP_TYPE_A)
            ml->flags_byte |= WAL_ML_FB_TYPE_503;
        if (primary && sta)
            w |= WAL_ML_LINK_MCAST;
        l.link_word = w;
        if (chip == this_chip) {
            wal_ml_link_peer_count_up(hw);
            const uint32_t n = wal_ml_peer_local_links(ml);
            if (n < 3)
                wal_ml_field_set(&ml->id_word, WAL_ML_ID_LOCAL_SHIFT, 2, n + 1);
            const uint32_t m = (ml->mlo->prio_word >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u;
            if (m < 3)
                wal_ml_field_set(&ml->mlo->prio_word, WAL_ML_PRIO_LOCAL_SHIFT, 2, m + 1);
        }
        if (primary) {
            wal_ml_field_set(&ml->id_word, WAL_ML_ID_PRIMARY_IDX_SHIFT, 3, i);
            wal_ml_field_set(&ml->id_word, WAL_ML_ID_PRIMARY_CHIP_SHIFT, 2, chip);
            if (peer != nullptr && peer->pdev != nullptr)
                wal_ml_field_set(&ml->emlsr, 30, 2, peer->pdev->mac_id);
            ml->primary_hw_link[chip] = (uint8_t)hw;
            if (wal_ml_peer_link_valid(ml->id_word))
                ml->flags_byte |= WAL_ML_FB_PARTNER_CHIP;
        }
        const uint32_t cnt = (ml->id_word >> WAL_ML_ID_CFG_COUNT_SHIFT) & 7u;
        if (cnt < 7)
            wal_ml_field_set(&ml->id_word, WAL_ML_ID_CFG_COUNT_SHIFT, 3, cnt + 1);
        l.link_state = primary ? WAL_ML_LINK_STATE_PRIMARY : WAL_ML_LINK_STATE_OTHER;
        ml->chip_bitmap |= (uint8_t)(1u << chip);
    }
    if (wal_ml_peer_spans_chip_types(ml))
        ml->flags_byte |= WAL_ML_FB_BOTH_TYPES;
    wal_ml_peer_partner_chip_mask(ml);
    return own_primary;
}

/* The security handshake asked (context bits 21 and 22) for the
 * connection to be blocked once every partner has reported: the first
 * time, on a pdev with transmit control, the requests are consumed and
 * noted in the peer, and module 79 blocks TIDs 0-16 of every link. */
static void wal_ml_sec_unblock(wal_peer *peer, wal_ml_peer *ml)
{
    const uint32_t req = ml->mlo->security & (WAL_ML_SEC_UNBLOCK_A | WAL_ML_SEC_UNBLOCK_B);
    if (req == 0 || (peer->ml_sec_unblock & WAL_ML_SEC_UNBLOCK_CNT_MASK) != 0 || peer->pdev == nullptr ||
        !wal_txctl_mask_bit_get(peer->pdev))
        return;
    ml->mlo->security &= ~req;
    peer->ml_sec_unblock = (uint16_t)(1u | ((req & WAL_ML_SEC_UNBLOCK_A) ? WAL_ML_SEC_UNBLOCK_WAS_A : 0u) |
                                      ((req & WAL_ML_SEC_UNBLOCK_B) ? WAL_ML_SEC_UNBLOCK_WAS_B : 0u));
    (void)wal_ml_peer_tx_block(peer,
                               WAL_ML_SEC_PAUSE_MODULE,
                               WAL_ML_SEC_PAUSE_TIDS,
                               WAL_ML_SEC_PAUSE_FILTER,
                               wal_ml_peer_sec_block_cb,
                               peer->sw_peer_id);
}

/* A partner's association parameters (the partner path) with a local peer:
 * its TIDs take the stored block-ack parameters and, on the master link
 * once every partner has reported, their TID-to-link set-up.  Under the
 * peer's lock. */
static void wal_ml_partner_tids(wal_peer *peer, qcache_peer *e, wal_ml_peer *ml, const wal_ml_peer_cfg *cfg,
                                uint32_t sender_bit)
{
    kora_rmutex_lock(&peer->lock);
    ml->mlo->assoc_ipc |= sender_bit;
    const uint32_t done = wal_ml_peer_partner_assoc_done(peer, ml);
    const uint32_t own = wal_ml_entry_idx(e);
    if (!(ml->links[own].link_word & WAL_ML_LINK_PRIMARY))
        ml->flags_byte = (uint8_t)((ml->flags_byte & ~WAL_ML_FB_PARTNER_CHIP) |
                                   ((cfg->emlsr & WAL_ML_EMLSR_PARTNER) ? WAL_ML_FB_PARTNER_CHIP : 0u));
    const bool master = (ml->links[own].link_word & WAL_ML_LINK_MASTER) != 0;
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tno = WAL_TID_NO(tid);
        const bool set_up = (tid->byte_flags & WAL_TID_BF_ENABLED) != 0;
        if (set_up)
            tid_create_send(peer, tid);
        if (tno < 8 && ml->mlo->partner_ba[tno].applied == WAL_ML_PARTNER_BA_PENDING) {
            wal_ml_partner_ba &ba = ml->mlo->partner_ba[tno];
            const uint32_t state = ba.state & 1u;
            wal_peer_rx_ba_set_partner_params(peer, tno, ba.seq_st, ba.win_sz, state);
            WLAN_LOG(WAL_ML_LOG_MODULE,
                     WAL_ML_LOG_INFO,
                     "Set RX BA params for partner links tid %d, seq_st %d, win_sz %d, state %d",
                     tno,
                     ba.seq_st,
                     ba.win_sz,
                     state);
            ba.applied = WAL_ML_PARTNER_BA_APPLIED;
        }
        if (set_up && wal_ml_peer_link_valid(ml->id_word) && master && done && tid->tx != nullptr &&
            !(tid->tx->tx_flags & WAL_TID_TX_F_TLT_NOTIFIED)) {
            tid->tx->tx_flags |= WAL_TID_TX_F_TLT_NOTIFIED;
            const uint32_t thread = wal_pdev_peer_thread_id(peer->pdev, 1);
            WLAN_LOG(WAL_ML_LOG_MODULE,
                     WAL_ML_LOG_INFO,
                     "tlt_dbg: init from peer_assoc_ipc path: notify to SA thread, ml_peer_id:%d, sw_peer_id=%u, "
                     "tid_num:%d, thread_id=%u",
                     wal_ml_peer_id_of(ml),
                     peer->sw_peer_id,
                     tno,
                     thread);
            cmnos_thread_blk *t = cmnos_thread_get_by_id(thread);
            if (t == nullptr || cmnos_thread_msg_send(
                                    t, WAL_ML_MSG_TLT_TID_INIT, 0, (uint64_t)(uintptr_t)tid, peer->sw_peer_id, 0) == 0)
                cmnos_error_trace_record();
        }
    }
    kora_rmutex_unlock(&peer->lock);
    if (!(ml->links[own].link_word & WAL_ML_LINK_ASSOC) || !done)
        return;
    wal_tid *t17 = wal_peer_get_tid(peer, WAL_ML_ASSOC_TID);
    if (t17 != nullptr)
        __atomic_fetch_and(&t17->flags, ~WAL_TID_F_ML_LINK_WAIT, __ATOMIC_SEQ_CST);
    wal_ml_sec_unblock(peer, ml);
}

void wal_ml_peer_link_addr_setup(wal_peer *peer, const wal_ml_peer *ml, const wal_ml_peer_cfg *cfg)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr || ml == nullptr || cfg == nullptr)
        return;
    memcpy(peer->ml_peer_mld, cfg->peer_mld, sizeof(peer->ml_peer_mld));
    memcpy(peer->ml_own_mld, cfg->own_mld, sizeof(peer->ml_own_mld));
    peer->ml_addr_flags |= WAL_PEER_ML_ADDR_RX | WAL_PEER_ML_ADDR_TID;
    const wal_ast_entry *pe = wal_ast_peer_entry(peer);
    if (pe == nullptr || peer->pdev == nullptr)
        return;
    uint8_t link_mac[6];
    const uint32_t lo = pe->w[0], hi = pe->w[1] & WAL_AST_W1_MAC45_MASK;
    for (uint32_t i = 0; i < 4; i++)
        link_mac[i] = (uint8_t)(lo >> (8 * i));
    link_mac[4] = (uint8_t)hi;
    link_mac[5] = (uint8_t)(hi >> 8);
    uint16_t idx = wal_ast_find_index(peer->pdev, link_mac);
    if (idx == WAL_AST_INDEX_NONE &&
        wal_ast_alloc_peer(peer->pdev, link_mac, peer->sw_peer_key, &idx, peer->sw_peer_id, 0) != WAL_AST_OK)
        idx = WAL_AST_INDEX_NONE;
    const wal_ml_link &own = ml->links[wal_ml_entry_idx(e)];
    wal_ast_entry *le = idx != WAL_AST_INDEX_NONE ? wal_ast_get_entry(0, idx) : nullptr;
    const bool sta = peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_STA;
    if (le != nullptr && sta && !(own.link_word & WAL_ML_LINK_MCAST)) {
        le->w[2] = (le->w[2] & ~WAL_AST_W2_ML_FWD_CLEAR) | WAL_AST_W2_ML_FWD_SET;
        wal_ast_hw_commit(peer->pdev);
    }
    const uint32_t this_chip = platform_mlo_this_chip_id();
    const uint32_t chips = ml->chip_bitmap & 0xFu;
    const uint32_t primary_chip = (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
    /* The link's frames go to the primary's chip, as a migration's end
     * points them there. */
    if ((chips & (chips - 1u)) != 0 && primary_chip != this_chip)
        wal_ast_set_rx_mode(peer, wal_ml_link_chip(&own), primary_chip);
}

uint32_t wal_peer_init_ml_peer(wal_peer *peer, const wal_ml_peer_cfg *cfg, uint32_t owner)
{
    wal_soc_peer_state *s = wal_ml_state();
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (cfg == nullptr || (peer != nullptr && e == nullptr)) {
        WLAN_LOG(WAL_ML_LOG_MODULE, WAL_ML_LOG_ERR, "wal_peer_init_ml_peer: no configuration or no entry");
        cmnos_error_trace_record();
        return WAL_ML_E_BAD_CFG;
    }
    /* A link that joins another station leaves its old record first, so
     * that no record keeps a link whose entry points elsewhere. */
    const uint32_t cfg_id = (cfg->w0 >> WAL_ML_CFG_ID_SHIFT) & 0xFFFu;
    const wal_ml_peer *old = wal_ml_of_entry(e);
    if (old != nullptr && (cfg_id == WAL_ML_PEER_ID_NONE || wal_ml_peer_id_of(old) != cfg_id))
        wal_ml_peer_detach_link(e);
    kora_mutex_lock(&s->ml_peer_lock);
    bool fresh = false;
    uint32_t st = WAL_ML_OK;
    wal_ml_peer *ml = wal_ml_peer_take(cfg, &fresh, &st);
    if (ml == nullptr) {
        kora_mutex_unlock(&s->ml_peer_lock);
        return st;
    }
    ml->owner = owner;
    if (ml->mlo == nullptr) {
        pool_mgr_set *set = wal_ml_pool(WAL_ML_POOL_MLO);
        ml->mlo = set != nullptr ? (wal_ml_peer_mlo *)pool_mgr_alloc_by_prio(set, WAL_ML_POOL_PRIO) : nullptr;
        if (ml->mlo == nullptr) {
            WLAN_LOG(WAL_ML_LOG_MODULE,
                     WAL_ML_LOG_ERR,
                     "wal_peer_init_ml_peer: no ML context left, ml_peer_id %d",
                     wal_ml_peer_id_of(ml));
            cmnos_error_trace_record();
            if (fresh)
                wal_ml_peer_free(ml);
            kora_mutex_unlock(&s->ml_peer_lock);
            return WAL_ML_E_NO_MEM;
        }
        wal_ml_mlo_init(ml->mlo);
    }
    ml->id_word |= WAL_ML_ID_IN_USE;
    if (!(__atomic_load_n(&ml->flags, __ATOMIC_SEQ_CST) & WAL_ML_F_MUTEX_INIT)) {
        kora_mutex_init(&ml->mutex);
        __atomic_fetch_or(&ml->flags, WAL_ML_F_MUTEX_INIT, __ATOMIC_SEQ_CST);
    }
    if (e != nullptr) {
        if (wal_ml_of_entry(e) != ml)
            ml->attached++;
        e->ml_peer = ml;
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    }

    const bool ipc = (cfg->w0 & WAL_ML_CFG_IPC_INIT) != 0;
    if (ipc) {
        const uint32_t sidx = (cfg->w1 >> WAL_ML_CFG_SENDER_IDX_SHIFT) & 3u;
        wal_ml_field_set(&ml->links[sidx].peer_word, 0, 16, cfg->w1 >> WAL_ML_CFG_SENDER_ID_SHIFT);
        if (peer == nullptr)
            ml->mlo->assoc_ipc |= 1u << sidx;
        else
            wal_ml_partner_tids(peer, e, ml, cfg, 1u << sidx);
        wal_ml_init_log(peer, ml, cfg);
    } else {
        const uint32_t num = cfg->w0 & WAL_ML_CFG_NUM_LINKS_MASK;
        if (num == 0) {
            WLAN_LOG(WAL_ML_LOG_MODULE,
                     WAL_ML_LOG_ERR,
                     "wal_peer_init_ml_peer: num_links 0, ml_peer_id %d",
                     wal_ml_peer_id_of(ml));
            cmnos_error_trace_record();
        }
        ml->id_word = (ml->id_word & ~(WAL_ML_ID_NUM_LINKS_MASK | WAL_ML_ID_BIT22)) | num;
        ml->emlsr = (ml->emlsr & ~WAL_ML_EMLSR_CFG_MASK) | (cfg->emlsr & WAL_ML_EMLSR_CFG_MASK);
        memcpy(ml->mlo->mld_mac, cfg->peer_mld, sizeof(ml->mlo->mld_mac));
        const bool own_primary = wal_ml_links_fill(peer, e, ml, cfg);
        wal_ml_init_log(peer, ml, cfg);
        if (peer != nullptr &&
            (own_primary || (peer->vdev != nullptr && (peer->vdev->flags & WAL_ML_VDEV_FLAG_MLD_AST))))
            wal_ml_peer_mld_ast_update(peer, cfg->peer_mld, cfg->own_mld);
        if (peer != nullptr && !own_primary)
            wal_ml_peer_mld_ast_reannounce(peer, cfg->peer_mld);
    }
    kora_mutex_unlock(&s->ml_peer_lock);
    if (!ipc && peer != nullptr)
        wal_ml_peer_link_addr_setup(peer, ml, cfg);

    if (peer != nullptr && (ml->links[wal_ml_entry_idx(e)].link_word & WAL_ML_LINK_ASSOC) &&
        wal_ml_peer_partner_assoc_done(peer, ml))
        wal_ml_peer_map_notify(peer, WAL_ML_PEER_MAP_KIND);
    return WAL_ML_OK;
}

void wal_ml_peer_mld_ast_reannounce(wal_peer *peer, const uint8_t peer_mld[6])
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    const wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entry_state == nullptr || peer_mld == nullptr)
        return;
    const uint16_t idx = wal_ast_find_index(pdev, peer_mld);
    if (idx == WAL_AST_INDEX_NONE || idx >= h->num_ast_entries || !(h->entry_state[idx] & WAL_AST_STATE_ANNOUNCED))
        return;
    wal_ast_wds_entry_ml_update(pdev, idx, peer);
    wal_ast_ml_entry_announce(pdev, idx, WAL_AST_ML_OP_UPDATE, 0);
}

/* ---- detach ---------------------------------------------------------------------------------- */

/* The station's MSDU-queue records sit in the TQM's peer-TID table under
 * its ml_peer_id: ten queue types for each of TIDs 0-7 and for TID 31.
 * Records whose queue still holds MSDUs stay in the table; the rest go
 * back to the TQM's pool and their entries become none.  Only the
 * primary chip, or the primary link on another chip, releases them, so
 * that two chips never return one record. */
void wal_ml_peer_release_queue_entries(qcache_peer *e)
{
    const wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return;
    const bool primary_link = wal_ml_peer_is_primary_link(ml, wal_ml_entry_idx(e)) != 0;
    const bool primary_chip = ((ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u) == platform_mlo_this_chip_id();
    if (!primary_chip && !primary_link)
        return;
    const uint32_t id = wal_ml_peer_id_of(ml);
    for (uint32_t row = 0; row <= 8; row++) {
        const uint32_t tid = row == 8 ? 31u : row;
        for (uint32_t qt = 0; qt < WAL_TQM_MSDUQ_TYPES; qt++) {
            const uint32_t q = wal_tqm_peer_msduq_idx(id, tid, qt);
            if (q == WAL_TQM_MSDUQ_INFO_NONE)
                continue;
            if (!wal_tqm_msduq_info_busy(wal_tqm_msduq_info_at(q)))
                wal_tqm_free_msduq_info(q);
        }
    }
}

void wal_ml_peer_detach_link(qcache_peer *e)
{
    wal_ml_peer *ml = wal_ml_of_entry(e);
    if (ml == nullptr)
        return;
    /* The association link's image told the host of the station: it
     * takes the station back when that link goes. */
    if (e->peer != nullptr && (ml->links[wal_ml_entry_idx(e)].link_word & WAL_ML_LINK_ASSOC))
        (void)wal_ml_peer_map_notify(e->peer, WAL_ML_MAP_KIND_UNMAP);
    wal_soc_peer_state *s = wal_ml_state();
    kora_mutex_lock(&s->ml_peer_lock);
    const uint32_t idx = wal_ml_entry_idx(e);
    const uint32_t this_chip = platform_mlo_this_chip_id();
    const wal_ml_link &own = ml->links[idx];
    if ((own.link_word & WAL_ML_LINK_CONFIGURED) && wal_ml_link_chip(&own) == this_chip)
        wal_ml_link_peer_count_down(wal_ml_link_hw(&own));
    ml->links[idx].link_word &= ~(WAL_ML_LINK_VALID | WAL_ML_LINK_CONFIGURED);
    if (ml->mlo != nullptr) {
        /* The pending bitmap has a bit per hardware link. */
        __atomic_fetch_and(
            &ml->mlo->set_key_pending_bmap, (uint8_t) ~(1u << wal_ml_link_hw(&ml->links[idx])), __ATOMIC_SEQ_CST);
        ml->mlo->assoc_ipc &= ~(1u << idx);
    }
    uint32_t local = 0;
    for (const wal_ml_link &l : ml->links)
        if ((l.link_word & WAL_ML_LINK_VALID) && wal_ml_link_chip(&l) == this_chip)
            local++;
    if (ml->attached > 0)
        ml->attached--;
    /* A link that joined under an index the configuration left empty, or
     * two links under one index, leave no valid local link behind while
     * another entry still points at the record: it stays until that one
     * detaches too. */
    if (local == 0 && ml->attached == 0) {
        wal_ml_peer_release_queue_entries(e);
        wal_ml_peer_free(ml);
    }
    e->ml_peer = nullptr;
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    kora_mutex_unlock(&s->ml_peer_lock);
}

void wal_ml_peer_recovery_links_down(wal_vdev *vdev, uint32_t crashed_chips)
{
    if (vdev == nullptr || crashed_chips == 0)
        return;
    /* The abort may run here (on "WLAN RT0") and resume the peer's
     * deferred delete: the next peer is taken first. */
    wal_peer *next = nullptr;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = next) {
        next = p->next;
        qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
        wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
        if (ml == nullptr)
            continue;
        bool lost = false;
        for (wal_ml_link &l : ml->links) {
            if (!(l.link_word & WAL_ML_LINK_VALID) || !((crashed_chips >> wal_ml_link_chip(&l)) & 1u))
                continue;
            l.link_word |= WAL_ML_LINK_LOST;
            lost = true;
        }
        if (!lost)
            continue;
        __atomic_fetch_or(&ml->flags, WAL_ML_F_RECOVERY, __ATOMIC_SEQ_CST);
        wal_pri_umac_mig_links_lost(p);
    }
}
