/*
 * The MLO manager: multi-link BSS records, the multi-link peer
 * pool and the teardown of a multi-link peer as its link peers go.
 *
 * The peer manager asks it, on "WLAN RT0", whether an ML peer is left
 * before it creates a multi-link peer on an access point, and hands it
 * each link peer it frees.  A link peer's departure tells every partner
 * chip that serves another link of the same ML peer (ML_PEER_DELETE over
 * the multi-link IPC, once per chip), records the departure in the MAC's
 * history, and frees the ML peer with its last link.  The ML peer lists
 * are guarded by the peer mutex, since partner messages may reach them
 * from the IPC receive hook.
 */
#include "wlan/resmgr/resmgr_mlo_mgr.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wlan_vdev.h"

#define MLOMGR_LOG_MODULE 6u
#define MLOMGR_LOG_INFO 3u
#define MLOMGR_LOG_ERR 5u

#define MLOMGR_IPC_SENT_MAX 32u

static mlomgr_ml_bss mlomgr_bss_tbl[MLOMGR_MAX_ML_BSS];
static mlomgr_ml_peer mlomgr_peer_pool[MLOMGR_ML_PEER_POOL_MAX];
static uint32_t mlomgr_peer_pool_size;
static uint32_t mlomgr_peer_pool_ready;
static kora_mutex_t mlomgr_peer_mutex;
static uint32_t mlomgr_mutex_ready;
static uint32_t mlomgr_chip_id;
static uint8_t mlomgr_hw_link[MLOMGR_NUM_MACS];
static uint8_t mlomgr_hw_link_set[MLOMGR_NUM_MACS];
static mlomgr_ml_hist_rec mlomgr_hist[MLOMGR_NUM_MACS][MLOMGR_ML_HIST_RECS];
static uint32_t mlomgr_hist_idx[MLOMGR_NUM_MACS];
static mlomgr_ipc_sent mlomgr_sent[MLOMGR_IPC_SENT_MAX];
static uint32_t mlomgr_sent_cnt;

static void mlomgr_lock(void)
{
    if (!mlomgr_mutex_ready) {
        kora_mutex_init(&mlomgr_peer_mutex);
        mlomgr_mutex_ready = 1;
    }
    kora_mutex_lock(&mlomgr_peer_mutex);
}

static void mlomgr_unlock(void)
{
    kora_mutex_unlock(&mlomgr_peer_mutex);
}

static uint32_t mac_lo(const uint8_t a[6])
{
    return (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
}

static uint32_t mac_hi(const uint8_t a[6])
{
    return (uint32_t)a[4] | (uint32_t)a[5] << 8;
}

void mlomgr_reset(void)
{
    memset(mlomgr_bss_tbl, 0, sizeof(mlomgr_bss_tbl));
    memset(mlomgr_peer_pool, 0, sizeof(mlomgr_peer_pool));
    mlomgr_peer_pool_size = 0;
    mlomgr_peer_pool_ready = 0;
    mlomgr_chip_id = 0;
    memset(mlomgr_hw_link, 0, sizeof(mlomgr_hw_link));
    memset(mlomgr_hw_link_set, 0, sizeof(mlomgr_hw_link_set));
    memset(mlomgr_hist, 0, sizeof(mlomgr_hist));
    memset(mlomgr_hist_idx, 0, sizeof(mlomgr_hist_idx));
    memset(mlomgr_sent, 0, sizeof(mlomgr_sent));
    mlomgr_sent_cnt = 0;
}

void mlomgr_ml_peer_pool_init(uint32_t ml_peer_count)
{
    /* One base entry and max(count, 1) - 1 extra. */
    uint32_t n = ml_peer_count > 0 ? ml_peer_count : 1u;
    mlomgr_peer_pool_size = n < MLOMGR_ML_PEER_POOL_MAX ? n : MLOMGR_ML_PEER_POOL_MAX;
    memset(mlomgr_peer_pool, 0, sizeof(mlomgr_peer_pool));
    mlomgr_peer_pool_ready = 1;
}

/* Sized from the resource configuration the first time it is needed. */
static void mlomgr_pool_ready(void)
{
    if (!mlomgr_peer_pool_ready)
        mlomgr_ml_peer_pool_init(wlan_resource_ml_peer_count());
}

/* ---- ML BSS ----------------------------------------------------------------------------- */

mlomgr_ml_bss *mlomgr_find_ml_bss_by_ml_bssid(const uint8_t mld_addr[6])
{
    for (mlomgr_ml_bss &b : mlomgr_bss_tbl)
        if (b.in_use && memcmp(b.mld_addr, mld_addr, 6) == 0)
            return &b;
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_find_ml_bss_by_ml_bssid not found");
    return nullptr;
}

mlomgr_ml_bss *mlomgr_ml_bss_alloc(uint32_t opmode, const uint8_t mld_addr[6])
{
    for (uint32_t i = 0; i < MLOMGR_MAX_ML_BSS; i++) {
        mlomgr_ml_bss *b = &mlomgr_bss_tbl[i];
        if (b->in_use)
            continue;
        memset(b, 0, sizeof(*b));
        b->in_use = 1;
        b->slot = (uint8_t)i;
        b->opmode = (uint8_t)opmode;
        memcpy(b->mld_addr, mld_addr, 6);
        WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO,
                 "mlomgr_ml_bss_alloc ml_bss = 0x%x opmode = %d, ml_bssid47_32 = 0x%04x, ml_bssid31_0 = 0x%08x",
                 (uint32_t)(uintptr_t)b, opmode, mac_hi(mld_addr), mac_lo(mld_addr));
        return b;
    }
    cmnos_error_trace_record();
    return nullptr;
}

/* ---- ML peers ----------------------------------------------------------------------------- */

uint32_t mlomgr_wlan_ml_peer_avail(void)
{
    mlomgr_pool_ready();
    uint32_t n = 0;
    for (uint32_t i = 0; i < mlomgr_peer_pool_size; i++)
        n += mlomgr_peer_pool[i].in_use ? 0u : 1u;
    return n;
}

mlomgr_ml_peer *mlomgr_wlan_ml_peer_alloc(mlomgr_ml_bss *ml_bss, const uint8_t mld_addr[6], uint32_t ml_peer_id)
{
    if (ml_bss == nullptr || mld_addr == nullptr ||
        (ml_bss->opmode != MLOMGR_OPMODE_AP && ml_bss->opmode != MLOMGR_OPMODE_STA))
        return nullptr;
    mlomgr_pool_ready();
    mlomgr_lock();
    for (mlomgr_ml_peer *p = ml_bss->peer_head; p != nullptr; p = p->next)
        if (memcmp(p->mld_addr, mld_addr, 6) == 0 && p->ml_peer_id == ml_peer_id) {
            mlomgr_unlock();
            return p;
        }
    mlomgr_ml_peer *p = nullptr;
    for (uint32_t i = 0; i < mlomgr_peer_pool_size && p == nullptr; i++)
        if (!mlomgr_peer_pool[i].in_use)
            p = &mlomgr_peer_pool[i];
    if (p == nullptr) {
        mlomgr_unlock();
        cmnos_error_trace_record();
        return nullptr;
    }
    memset(p, 0, sizeof(*p));
    p->in_use = 1;
    p->ml_bss = ml_bss;
    memcpy(p->mld_addr, mld_addr, 6);
    p->ml_peer_id = (uint16_t)(ml_peer_id == MLOMGR_ML_PEER_ID_NONE ? MLOMGR_ML_PEER_ID_NONE : ml_peer_id);
    for (uint32_t i = 0; i < MLOMGR_MAX_LINKS; i++)
        p->links[i].link_idx = (uint8_t)i;
    if (ml_bss->peer_tail != nullptr)
        ml_bss->peer_tail->next = p;
    else
        ml_bss->peer_head = p;
    ml_bss->peer_tail = p;
    mlomgr_unlock();
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO,
             "mlomgr_wlan_ml_peer_alloc ml_bss = 0x%x ml_peer = 0x%x, mld_addr47_32 = 0x%04x, mld_addr31_0 = 0x%08x",
             (uint32_t)(uintptr_t)ml_bss, (uint32_t)(uintptr_t)p, mac_hi(mld_addr), mac_lo(mld_addr));
    return p;
}

static void ml_bss_unlink(mlomgr_ml_bss *b, mlomgr_ml_peer *p)
{
    mlomgr_ml_peer *prev = nullptr;
    for (mlomgr_ml_peer *q = b->peer_head; q != nullptr; prev = q, q = q->next) {
        if (q != p)
            continue;
        if (prev != nullptr)
            prev->next = q->next;
        else
            b->peer_head = q->next;
        if (b->peer_tail == q)
            b->peer_tail = prev;
        return;
    }
}

/* ---- chip and links --------------------------------------------------------------------- */

void mlomgr_chip_id_set(uint32_t chip_id)
{
    mlomgr_chip_id = chip_id;
}

uint32_t mlomgr_chip_id_get(void)
{
    return mlomgr_chip_id;
}

void mlomgr_hw_link_id_set(uint32_t mac_id, uint32_t hw_link_id)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return;
    mlomgr_hw_link[mac_id] = (uint8_t)hw_link_id;
    mlomgr_hw_link_set[mac_id] = 1;
}

uint32_t mlomgr_get_hw_link_id(uint32_t mac_id)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return 0xFFu;
    return mlomgr_hw_link_set[mac_id] ? mlomgr_hw_link[mac_id] : mac_id;
}

mlomgr_ml_peer_link *mlomgr_ml_peer_link_of(const wlan_peer *peer)
{
    if (peer == nullptr || peer->ml_peer == nullptr)
        return nullptr;
    mlomgr_ml_peer *mp = static_cast<mlomgr_ml_peer *>(peer->ml_peer);
    for (mlomgr_ml_peer_link &l : mp->links)
        if (l.peer == peer)
            return &l;
    return nullptr;
}

/* ---- teardown ----------------------------------------------------------------------------- */

void resmgr_mlomgr_peer_mlo_peer_delete_ipc(const mlomgr_ml_peer *ml_peer, uint32_t src_hw_link_id,
                                            uint32_t dest_hw_link_id, uint32_t link_idx_src)
{
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO,
             "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_delete_ipc send ML_PEER_DELETE  peer 0x%x src_hw_link_id %d "
             "dest_hw_link_id %d ml_peer_id %d link_idx_src %d",
             (uint32_t)(uintptr_t)ml_peer, src_hw_link_id, dest_hw_link_id, ml_peer->ml_peer_id, link_idx_src);
    if (mlomgr_sent_cnt < MLOMGR_IPC_SENT_MAX) {
        mlomgr_ipc_sent &s = mlomgr_sent[mlomgr_sent_cnt];
        s.dest_hw_link_id = (uint8_t)dest_hw_link_id;
        s.ml_peer_id = ml_peer->ml_peer_id;
        s.dest_chip = 0;
        for (const mlomgr_ml_peer_link &l : ml_peer->links)
            if ((l.flags & MLOMGR_PEER_LINK_F_VALID) && l.hw_link_id == dest_hw_link_id)
                s.dest_chip = l.chip_id;
    }
    mlomgr_sent_cnt++;
}

uint32_t mlomgr_ipc_sent_count(void)
{
    return mlomgr_sent_cnt;
}

const mlomgr_ipc_sent *mlomgr_ipc_sent_at(uint32_t i)
{
    return i < mlomgr_sent_cnt && i < MLOMGR_IPC_SENT_MAX ? &mlomgr_sent[i] : nullptr;
}

/* ML_PEER_DELETE to each partner chip serving another valid link,
 * reachable over the IPC; one message per chip, none to our own. */
static void ml_peer_tell_partners(mlomgr_ml_peer *mp, uint32_t own_hw_link, uint32_t link_idx)
{
    uint32_t told_chips = 0;
    const mlomgr_ml_bss *b = mp->ml_bss;
    for (const mlomgr_ml_peer_link &l : mp->links) {
        if (!(l.flags & MLOMGR_PEER_LINK_F_VALID) || l.hw_link_id == own_hw_link)
            continue;
        if (b == nullptr || l.hw_link_id >= 32 || !(b->partner_ctx_bitmap & (1u << l.hw_link_id)))
            continue;
        if (l.chip_id == mlomgr_chip_id || l.chip_id >= 32 || (told_chips & (1u << l.chip_id)))
            continue;
        told_chips |= 1u << l.chip_id;
        resmgr_mlomgr_peer_mlo_peer_delete_ipc(mp, own_hw_link, l.hw_link_id, link_idx);
    }
}

static void ml_hist_add(uint32_t mac_id, const mlomgr_ml_peer *mp, uint32_t hw_link, uint32_t link_idx)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return;
    mlomgr_ml_hist_rec &r = mlomgr_hist[mac_id][mlomgr_hist_idx[mac_id]];
    r.time_us = cmnos_time_us();
    r.ml_peer = mp;
    r.ml_peer_id = mp->ml_peer_id;
    r.hw_link_id = (uint8_t)hw_link;
    r.link_idx = (uint8_t)link_idx;
    mlomgr_hist_idx[mac_id] = (mlomgr_hist_idx[mac_id] + 1) % MLOMGR_ML_HIST_RECS;
}

const mlomgr_ml_hist_rec *mlomgr_ml_hist_get(uint32_t mac_id, uint32_t *next_idx)
{
    if (mac_id >= MLOMGR_NUM_MACS)
        return nullptr;
    if (next_idx != nullptr)
        *next_idx = mlomgr_hist_idx[mac_id];
    return mlomgr_hist[mac_id];
}

static void ml_peer_free(mlomgr_ml_peer *mp)
{
    mlomgr_ml_bss *b = mp->ml_bss;
    WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_INFO, "mlomgr_wlan_ml_peer_free ml_peer = 0x%x, ml_bss = 0x%x",
             (uint32_t)(uintptr_t)mp, (uint32_t)(uintptr_t)b);
    if (b != nullptr) {
        ml_bss_unlink(b, mp);
        /* An access-point ML BSS without peers needs no partner links. */
        if (b->opmode == MLOMGR_OPMODE_AP && b->peer_head == nullptr)
            b->partner_ctx_bitmap = 0;
    }
    memset(mp, 0, sizeof(*mp));
}

void mlomgr_wlan_ml_peer_teardown(wlan_peer *peer)
{
    if (peer == nullptr || peer->ml_peer == nullptr)
        return;
    mlomgr_ml_peer *mp = static_cast<mlomgr_ml_peer *>(peer->ml_peer);
    const uint32_t own_hw_link = mlomgr_get_hw_link_id(peer->mac_id);
    mlomgr_ml_peer_link *link = mlomgr_ml_peer_link_of(peer);
    const uint32_t link_idx = link != nullptr ? link->link_idx : 0xFFu;

    mlomgr_lock();
    ml_peer_tell_partners(mp, own_hw_link, link_idx);
    mp->active_links = 0;
    ml_hist_add(peer->mac_id, mp, own_hw_link, link_idx);
    if (link == nullptr || link->deleted) {
        mlomgr_unlock();
        WLAN_LOG(MLOMGR_LOG_MODULE, MLOMGR_LOG_ERR, "mlomgr_wlan_ml_peer_teardown duplicate ml_peer = 0x%x, peer_info = 0x%x",
                 (uint32_t)(uintptr_t)mp, (uint32_t)(uintptr_t)link);
        peer->ml_peer = nullptr;
        return;
    }
    if (mp->link_cnt > 0)
        mp->link_cnt--;
    link->deleted = 1;
    link->peer = nullptr;
    if (mp->link_cnt == 0)
        ml_peer_free(mp);
    mlomgr_unlock();
    peer->ml_peer = nullptr;
}
