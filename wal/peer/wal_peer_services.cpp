/*
 * Peer services: last-activity stamps, per-peer filter records, the
 * masked option setters, the statistics-block rate words, the HE
 * A-Control handling of a received frame and the matching of a pdev's
 * single-peer statistics request.
 *
 * The stamps live in the peer's transmit entry (the data block of its
 * queue-cache entry), one record per activity index; the receive and
 * transmit paths write them, the getters here read them without a lock on
 * the peer's owning threads.  A vdev-wide read walks the vdev's peer list
 * and keeps, per kind, the stamp closest to the current global TSF.
 *
 * The A-Control handling runs on the receive thread (subsystem 9) and is
 * the only writer of the feature-word bits 18 and 19, which it changes
 * with plain stores.  The word comes from the air: only an HE variant
 * word (bits 0-1 both set) is read, subfield by subfield, and the walk
 * never reads past the 30 bits it has.  It does not refresh the peer's
 * event registration of the vdev that an operating-mode change of a peer
 * in state 2 would call for.
 */
#include "wal/wal_peer_services.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_run.h"
#include "types/le_bytes.h"
#include "wal/wal_ba.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define WAL_PSVC_LOG_MODULE 5u
#define WAL_PSVC_LOG_INFO 3u

/* The first activity record in the transmit entry. */
static_assert(WAL_PEER_DATA_ACT_OFF + WAL_PEER_ACT_INDEXES * WAL_PEER_ACT_REC_BYTES <= WAL_PEER_DATA_BYTES,
              "activity records fit the data block");
static_assert(WAL_PEER_ACT_AC_OFF + 2 * WAL_PEER_ACT_ACS * 8 <= WAL_PEER_ACT_REC_BYTES, "an activity record");
/* Filter slot of the pdev's pools (soc pool slot 29). */
#define WAL_PEER_FILTER_POOL_IDX 8u
static_assert(WAL_PDEV_PEER_POOLS > WAL_PEER_FILTER_POOL_IDX, "filter slot among the pdev's pools");

namespace {

const qcache_peer *entry_of(const wal_peer *peer)
{
    return peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
}

const uint8_t *act_rec(const wal_peer *peer, uint32_t index)
{
    const qcache_peer *q = entry_of(peer);
    if (q == nullptr || q->data == nullptr || index >= WAL_PEER_ACT_INDEXES)
        return nullptr;
    return q->data + WAL_PEER_DATA_ACT_OFF + index * WAL_PEER_ACT_REC_BYTES;
}

using le::rd32;
using le::rd64;

/* The current global TSF of the peer's (or vdev's) pdev. */
uint64_t now64(wal_pdev *pdev) { return pdev != nullptr ? wal_pdev_get_global_tsf64(pdev) : 0; }

/* b is at least as recent as a (ties go to b). */
bool recent64(uint64_t now, uint64_t a, uint64_t b) { return now - b <= now - a; }
bool recent32(uint32_t now, uint32_t a, uint32_t b) { return now - b <= now - a; }

uint64_t pick64(uint64_t now, uint64_t s0, uint64_t s1, uint32_t kind)
{
    switch (kind) {
    case 0: return s0;
    case 1: return s1;
    case 2: return recent64(now, s0, s1) ? s1 : s0;
    default: return 0;
    }
}

/* Per kind 0 and 1, the stamp of the peer or the most recent over the
 * vdev's peers; false when there is nothing to read. */
template <typename T, typename R>
bool over_peers(wal_peer *peer, wal_vdev *vdev, uint32_t index, T now, R read, T out[2])
{
    if (peer != nullptr) {
        const uint8_t *r = act_rec(peer, index);
        if (r == nullptr)
            return false;
        read(r, out);
        return true;
    }
    if (vdev == nullptr)
        return false;
    bool any = false;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        const uint8_t *r = act_rec(p, index);
        if (r == nullptr)
            continue;
        T s[2];
        read(r, s);
        for (int k = 0; k < 2; k++)
            if (!any || now - s[k] < now - out[k])
                out[k] = s[k];
        any = true;
    }
    return any;
}

wal_pdev *pdev_of(const wal_peer *peer, const wal_vdev *vdev)
{
    if (peer != nullptr)
        return peer->pdev;
    return vdev != nullptr ? vdev->pdev : nullptr;
}

}  // namespace

/* ---- the vdev's peer list ---------------------------------------------------------------- */

void wal_vdev_peer_list_init(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    vdev->peer_head = vdev->peer_tail = nullptr;
    kora_mutex_init(&vdev->peer_list_lock);
}

void wal_vdev_peer_list_flush(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    kora_mutex_lock(&vdev->peer_list_lock);
    wal_peer *head = vdev->peer_head;
    vdev->peer_head = vdev->peer_tail = nullptr;
    if (head != nullptr)
        wal_peer_list_drain(vdev, head);
    kora_mutex_unlock(&vdev->peer_list_lock);
}

uint64_t wal_peer_last_activity_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind)
{
    const uint64_t now = now64(pdev_of(peer, vdev));
    uint64_t s[2] = {0, 0};
    auto read = [](const uint8_t *r, uint64_t *o) {
        o[0] = rd64(r + WAL_PEER_ACT_TSF64_OFF);
        o[1] = rd64(r + WAL_PEER_ACT_TSF64_OFF + 8);
    };
    if (!over_peers<uint64_t>(peer, vdev, index, now, read, s))
        return 0;
    return pick64(now, s[0], s[1], kind);
}

uint32_t wal_peer_last_activity_tsf32(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind)
{
    const uint32_t now = (uint32_t)now64(pdev_of(peer, vdev));
    uint32_t s[2] = {0, 0};
    auto read = [](const uint8_t *r, uint32_t *o) {
        o[0] = rd32(r + WAL_PEER_ACT_TSF32_OFF);
        o[1] = rd32(r + WAL_PEER_ACT_TSF32_OFF + 4);
    };
    if (!over_peers<uint32_t>(peer, vdev, index, now, read, s))
        return 0;
    switch (kind) {
    case 0: return s[0];
    case 1: return s[1];
    case 2: return recent32(now, s[0], s[1]) ? s[1] : s[0];
    default: return 0;
    }
}

uint32_t wal_peer_last_activity_tsf(wal_peer *peer, uint32_t index, uint32_t kind)
{
    const uint32_t a = (uint32_t)wal_peer_last_activity_tsf64(peer, nullptr, index, kind);
    const uint32_t b = wal_peer_last_activity_tsf32(peer, nullptr, index, kind);
    const uint32_t now = peer != nullptr ? (uint32_t)now64(peer->pdev) : 0;
    return recent32(now, a, b) ? b : a;
}

uint64_t wal_peer_last_activity_ac_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind,
                                         uint32_t ac_mask)
{
    const uint64_t now = now64(pdev_of(peer, vdev));
    uint64_t s[2] = {0, 0};
    /* Per kind, the most recent of the classes the mask selects. */
    auto read = [ac_mask, now](const uint8_t *r, uint64_t *o) {
        for (uint32_t k = 0; k < 2; k++) {
            bool any = false;
            o[k] = 0;
            for (uint32_t ac = 0; ac < WAL_PEER_ACT_ACS; ac++) {
                if (!((ac_mask >> ac) & 1u))
                    continue;
                const uint64_t v = rd64(r + WAL_PEER_ACT_AC_OFF + (k * WAL_PEER_ACT_ACS + ac) * 8);
                if (!any || now - v < now - o[k])
                    o[k] = v;
                any = true;
            }
        }
    };
    if ((ac_mask & 0xFu) == 0 || !over_peers<uint64_t>(peer, vdev, index, now, read, s))
        return 0;
    if (kind == 2 || kind == 3)
        return recent64(now, s[0], s[1]) ? s[1] : s[0];
    return kind < 2 ? s[kind] : 0;
}

uint64_t wal_peer_last_activity_other_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind)
{
    if (kind == 1 || kind > 3)
        return 0;
    const uint64_t now = now64(pdev_of(peer, vdev));
    uint64_t s[2] = {0, 0};
    auto read = [](const uint8_t *r, uint64_t *o) { o[0] = o[1] = rd64(r + WAL_PEER_ACT_OTHER_OFF); };
    if (!over_peers<uint64_t>(peer, vdev, index, now, read, s))
        return 0;
    return s[0];
}

void wal_peer_last_activity_init(uint8_t *txe, uint64_t tsf)
{
    if (txe == nullptr)
        return;
    for (uint32_t i = 0; i < WAL_PEER_ACT_INDEXES; i++) {
        uint8_t *r = txe + WAL_PEER_DATA_ACT_OFF + i * WAL_PEER_ACT_REC_BYTES;
        const uint32_t lo = (uint32_t)tsf;
        for (uint32_t k = 0; k < 2; k++) {
            memcpy(r + WAL_PEER_ACT_TSF64_OFF + 8 * k, &tsf, 8);
            memcpy(r + WAL_PEER_ACT_TSF32_OFF + 4 * k, &lo, 4);
        }
        memcpy(r + WAL_PEER_ACT_OTHER_OFF, &tsf, 8);
        for (uint32_t j = 0; j < 2 * WAL_PEER_ACT_ACS; j++)
            memcpy(r + WAL_PEER_ACT_AC_OFF + 8 * j, &tsf, 8);
    }
}

/* ---- filter records ------------------------------------------------------------------------ */

namespace {

wal_pdev_peer_state *filter_state(const wal_peer *peer)
{
    if (peer == nullptr || peer->pdev == nullptr)
        return nullptr;
    wal_pdev_peer_state *ps = wal_pdev_peer_state_get(peer->pdev->mac_id);
    return ps != nullptr && ps->filter_en != 0 && ps->pools[WAL_PEER_FILTER_POOL_IDX] != nullptr ? ps : nullptr;
}

}  // namespace

void wal_pdev_peer_filter_cfg(wal_pdev *pdev, uint8_t enabled, uint8_t short_addr)
{
    wal_pdev_peer_state *ps = pdev != nullptr ? wal_pdev_peer_state_get(pdev->mac_id) : nullptr;
    if (ps == nullptr)
        return;
    ps->filter_en = enabled;
    ps->filter_short = short_addr;
}

uint8_t *wal_peer_filter_rec(const wal_peer *peer)
{
    wal_pdev_peer_state *ps = filter_state(peer);
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (ps == nullptr || peer->sw_peer_id >= s->max_sw_peer_id)
        return nullptr;
    return (uint8_t *)ps->pools[WAL_PEER_FILTER_POOL_IDX] + (uint32_t)peer->sw_peer_id * WAL_PEER_FILTER_BYTES;
}

void wal_peer_filter_cfg_set(wal_peer *peer, const uint8_t *cfg, uint32_t enable)
{
    uint8_t *r = wal_peer_filter_rec(peer);
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (r == nullptr || q == nullptr || cfg == nullptr)
        return;
    if (enable != 0) {
        const bool shrt = wal_pdev_peer_state_get(peer->pdev->mac_id)->filter_short != 0;
        memcpy(r + WAL_PEER_FILTER_ADDR1_OFF, cfg + WAL_PEER_FILTER_ADDR1_OFF, shrt ? 4 : 16);
        memcpy(r + WAL_PEER_FILTER_ADDR2_OFF, cfg + WAL_PEER_FILTER_ADDR2_OFF, shrt ? 8 : 32);
        memcpy(r + WAL_PEER_FILTER_ADDR3_OFF, cfg + WAL_PEER_FILTER_ADDR3_OFF, shrt ? 8 : 32);
        r[WAL_PEER_FILTER_PROTO_OFF] = cfg[WAL_PEER_FILTER_PROTO_OFF];
        r[WAL_PEER_FILTER_PORT0_OFF] = cfg[WAL_PEER_FILTER_PORT0_OFF];
        r[WAL_PEER_FILTER_PORT1_OFF] = cfg[WAL_PEER_FILTER_PORT1_OFF];
        memset(r + WAL_PEER_FILTER_COUNT_OFF, 0, 4);
        uint16_t h48;
        memcpy(&h48, cfg + 48, 2);
        const uint32_t w20 = rd32(cfg + 20), w16 = rd32(cfg + 16);
        uint8_t cls = 0;
        if (h48 != 0)
            cls = 4;
        else if (w20 >= 65536)
            cls = 3;
        else if ((w20 & 0xFFFFu) != 0)
            cls = 2;
        else if ((w16 >> 16) != 0)
            cls = 1;
        r[WAL_PEER_FILTER_CLASS_OFF] = cls;
        qpeer_type_update(q, 0, QPEER_T_FILTER_EN);
    } else {
        r[WAL_PEER_FILTER_PROTO_OFF] = 0;
        qpeer_type_update(q, QPEER_T_FILTER_EN, 0);
    }
}

void wal_peer_filter_addr_set(wal_peer *peer, const uint8_t addr[16])
{
    uint8_t *r = wal_peer_filter_rec(peer);
    if (r != nullptr && addr != nullptr)
        memcpy(r, addr, 16);
}

void wal_peer_filter_clear(wal_peer *peer)
{
    uint8_t *r = wal_peer_filter_rec(peer);
    if (r != nullptr)
        memset(r, 0, WAL_PEER_FILTER_BYTES);
}

/* ---- masked option setters and rate words ------------------------------------------------ */

void wal_peer_apply_masked(wal_peer *peer, uint32_t value, uint32_t arg, uint32_t mask)
{
    if (peer == nullptr)
        return;
    if (value == 0 && peer->vdev != nullptr && (peer->vdev->peer_opt & mask) != 0)
        return;
    wal_peer_set_param_active(peer, arg, value);
}

void wal_vdev_peers_apply_masked(wal_vdev *vdev, uint32_t value, uint32_t arg, uint32_t mask)
{
    if (vdev == nullptr)
        return;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        const qcache_peer *q = entry_of(p);
        if (value != 0 || (q != nullptr && (q->opt & mask) == 0))
            wal_peer_set_param_active(p, arg, value);
    }
}

uint32_t wal_peer_rate_word_get(const wal_peer *peer, uint32_t which)
{
    const qcache_peer *q = entry_of(peer);
    if (q == nullptr || q->stats == nullptr || (q->rate_opt & QPEER_RATE_OPT_NO_STATS))
        return 0;
    return ((const uint32_t *)q->stats)[which == 1 ? WAL_PEER_STATS_RATE_WORD1 : 0];
}

uint32_t wal_peer_rate_word_get_0(const wal_peer *peer) { return wal_peer_rate_word_get(peer, 0); }
uint32_t wal_peer_rate_word_get_1(const wal_peer *peer) { return wal_peer_rate_word_get(peer, 1); }

void wal_peer_tqm_flow_query(uint32_t sw_peer_id)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    wal_tqm_peer_flow_query(wal_soc_get_pdev(0), wal_qcache_peer_sched_ctx(q), sw_peer_id);
}

/* ---- HE A-Control ---------------------------------------------------------------------------- */

namespace {

/* OM control information bits. */
#define OM_UL_MU_DIS (1u << 5)
#define OM_NSTS_SHIFT 6 /* bits 6-8 */
#define OM_UL_MU_DATA_DIS (1u << 11)
#define OM_INFO_MASK 0xFFFu
/* Transmit NSTS codes the soc serves (NSTS - 1): its eight streams. */
#define OM_SOC_MAX_NSTS 7u
/* type_flags bits 10-11 of a peer whose event registration follows its
 * operating mode. */
#define QPEER_T_STATE_SHIFT 10

/* Bits of each control subfield, id included, by control id 0-7. */
const uint8_t k_ctrl_bits[8] = {30, 16, 30, 30, 12, 14, 12, 10};

/* Where the frame's A-Control word lies: the HT Control field after the
 * header (management: 24 bytes; QoS data: 26, or 32 with four addresses),
 * present when the order bit is set. */
bool a_ctrl_word(const wal_rx_frame_info *fi, uint32_t *w)
{
    if (fi->type == WAL_RX_FI_ACTRL) {
        *w = fi->a_ctrl;
        return true;
    }
    uint32_t off;
    if (fi->type == WAL_RX_FI_MGMT)
        off = 24;
    else if (fi->type == WAL_RX_FI_DATA)
        off = (fi->flags & WAL_RX_FI_F_4ADDR) ? 32 : 26;
    else
        return false;
    if (fi->frame == nullptr || fi->len < off + 4 || !(fi->frame[1] & 0x80u))
        return false;
    *w = rd32(fi->frame + off);
    return true;
}

void om_subfield(wal_peer *peer, qcache_peer *q, uint32_t info)
{
    uint16_t om;
    memcpy(&om, q->data + WAL_PEER_DATA_POMI_OFF, 2);
    if ((q->feature_word & QPEER_FEAT_OMI) && (om & OM_INFO_MASK) == info)
        return;
    /* A peer in state 2 would refresh its event registration here. */
    const uint32_t changed = (om ^ info) & OM_INFO_MASK;
    if ((changed & OM_UL_MU_DIS) && ((info >> OM_NSTS_SHIFT) & 7u) <= OM_SOC_MAX_NSTS) {
        const uint32_t enabled = (info & OM_UL_MU_DIS) ? 0u : 1u;
        uint32_t w = rd32(q->data + WAL_TXE_TX_PN_OFF);
        w = enabled ? (w | WAL_TXE_UL_MU_BITS) : (w & ~WAL_TXE_UL_MU_BITS);
        memcpy(q->data + WAL_TXE_TX_PN_OFF, &w, 4);
        wal_peer_set_param_active(peer, WAL_PEER_PARAM_UL_MU, enabled);
        const uint16_t before = om;
        om = (uint16_t)((om & ~OM_UL_MU_DIS) | (info & OM_UL_MU_DIS));
        if (info & OM_UL_MU_DIS)
            q->feature_word |= QPEER_FEAT_OM_UL_MU_DIS;
        else
            q->feature_word &= ~QPEER_FEAT_OM_UL_MU_DIS;
        WLAN_LOG(WAL_PSVC_LOG_MODULE,
                 WAL_PSVC_LOG_INFO,
                 "OMI: Change a_ctrl from 0x%lx to 0x%lx, ULMU Disable is 0x%lx",
                 before,
                 info,
                 (info & OM_UL_MU_DIS) ? 1u : 0u);
    }
    if (changed & OM_UL_MU_DATA_DIS) {
        om = (uint16_t)((om & ~OM_UL_MU_DATA_DIS) | (info & OM_UL_MU_DATA_DIS));
        if (info & OM_UL_MU_DATA_DIS)
            q->feature_word |= QPEER_FEAT_OM_UL_MU_DATA_DIS;
        else
            q->feature_word &= ~QPEER_FEAT_OM_UL_MU_DATA_DIS;
    }
    memcpy(q->data + WAL_PEER_DATA_POMI_OFF, &om, 2);
}

}  // namespace

void wal_peer_a_control_rx(wal_peer *peer, const wal_rx_frame_info *fi)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    uint32_t w = 0;
    if (q == nullptr || q->data == nullptr || fi == nullptr || !a_ctrl_word(fi, &w) || (w & 3u) != 3u)
        return;
    uint32_t bits = w >> 2, left = 30;
    while (left >= 4) {
        const uint32_t id = bits & 0xFu;
        if (id > 7)
            break;
        const uint32_t n = k_ctrl_bits[id];
        if (n > left)
            break;
        const uint32_t info = (bits >> 4) & ((1u << (n - 4)) - 1u);
        if (id == 1)
            om_subfield(peer, q, info);
        /* Id 7 changes nothing here: its only effect is the event
         * registration refresh of a peer in state 2. */
        bits = n < 32 ? bits >> n : 0;
        left -= n;
    }
}

void wal_peer_omi_event(wal_peer *peer, uint32_t a_ctrl)
{
    if (peer == nullptr)
        return;
    wal_rx_frame_info fi = {WAL_RX_FI_ACTRL, 0, nullptr, 0, a_ctrl};
    wal_peer_a_control_rx(peer, &fi);
    uint32_t evt[8] = {WAL_PEER_EVT_OMI, 0, a_ctrl, 0, 0, 0, 0, 0};
    wal_peer_notify_event(peer, evt, WAL_PEER_EVT_OMI);
}

/* ---- statistics request of a pdev's peers ------------------------------------------------- */

namespace {

/* Commits the reply's open part (a buffer is opened when none is). */
void stats_req_commit(wal_htt_stats_req *htt, uint32_t status, uint32_t close)
{
    if (htt->cur_buf == nullptr && !wal_htt_stats_buf_open(htt, 0))
        return;
    wal_htt_stats_buf_commit(htt, status, close);
}

}  // namespace

void wal_pdev_peer_stats_req_match(wal_pdev *pdev, wal_peer_stats_req *req)
{
    if (pdev == nullptr || req == nullptr || req->htt == nullptr || req->all_peers != 0)
        return;
    req->peer = nullptr;
    auto *v = (wal_vdev *)pdev->vdev_list_head;
    if (v == nullptr) {
        wal_htt_stats_commit_if_ready(req->htt);
        return;
    }
    for (; v != nullptr; v = v->next) {
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
            const qcache_peer *q = entry_of(p);
            if (q == nullptr || (q->type_flags & QPEER_T_SELF))
                continue;
            const bool match = req->by_mac != 0
                                   ? (q->data != nullptr && memcmp(q->data + WAL_PEER_DATA_MAC_OFF, req->mac, 6) == 0)
                                   : p->sw_peer_id == req->sw_peer_id;
            if (!match)
                continue;
            req->peer = p;
            stats_req_commit(req->htt, WAL_HTT_STATS_PARTIAL, 0);
            return;
        }
    }
    stats_req_commit(req->htt, WAL_HTT_STATS_COMPLETE, 1);
}

/* ---- the TQM statistics of a peer for a host request ---------------------------------------- */

namespace {

wal_htt_stats_ring g_sched_stats_ring[WAL_PEER_SCHED_CTXS];

/* The scheduler context of a TID's thread kind (tid_info bits 0-4): a
 * kind below the group's link count names that hardware link, any other
 * this chip; -1 for a link without context. */
int32_t tid_sched_ctx(const wal_tid *t)
{
    const uint32_t kind = t->tid_info & 0x1Fu;
    const int32_t ctx = wal_get_thread_id(kind < WAL_MLO_HW_LINKS ? kind : WAL_LINK_THIS_CHIP);
    return ctx >= 0 && ctx < (int32_t)WAL_PEER_SCHED_CTXS ? ctx : -1;
}

void peer_stats_tqm_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data;
    (void)exec_status;
    (void)code;
    stats_req_commit((wal_htt_stats_req *)ctxt, WAL_HTT_STATS_COMPLETE, 1);
}

}  // namespace

wal_htt_stats_ring *wal_peer_sched_stats_ring(uint32_t ctx)
{
    return ctx < WAL_PEER_SCHED_CTXS ? &g_sched_stats_ring[ctx] : nullptr;
}

void wal_peer_htt_stats_req_handler(wal_pdev *pdev, wal_htt_stats_req *req, qcache_peer *q)
{
    if (req == nullptr)
        return;
    const uint32_t kind = (req->param[0] >> WAL_PEER_HTT_STATS_KIND_SHIFT) & 0xFFu;
    if (kind != WAL_PEER_HTT_STATS_KIND_TQM && kind != WAL_PEER_HTT_STATS_KIND_TQM_FLOWS)
        return;
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (peer == nullptr || (q->qpeer_flags & (QPEER_F_DELETE_IN_PROGRESS | QPEER_F_DELETE_CONFIRMED))) {
        stats_req_commit(req, WAL_HTT_STATS_COMPLETE, 1);
        return;
    }
    if (kind == WAL_PEER_HTT_STATS_KIND_TQM_FLOWS)
        wal_peer_tqm_flow_query(q->sw_peer_id);
    uint32_t total[WAL_PEER_SCHED_CTXS] = {};
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if ((t->flags2 & WAL_TID_F2_NO_COUNT) || t->tx == nullptr || t->tx->tidq == nullptr ||
            t->tx->tidq->tqm_desc == nullptr)
            continue;
        const uint32_t flushed = sched_algo_tqm_flush_peer(pdev, t, 0, 0);
        const int32_t ctx = tid_sched_ctx(t);
        if (ctx >= 0)
            total[ctx] += flushed;
        wal_tid_tqm_stats st{};
        wal_tid_tqm_stats_update(t, flushed, &st);
        (void)wal_tid_tqm_stats_write(req, &st);
    }
    kora_rmutex_unlock(&peer->lock);
    for (uint32_t c = 0; c < WAL_PEER_SCHED_CTXS; c++)
        if (total[c] != 0)
            wal_htt_stats_ring_write(&g_sched_stats_ring[c], total[c]);
    if (wal_tqm_peer_stats_cmd(pdev, q->sw_peer_id, peer_stats_tqm_done, req) != 0)
        stats_req_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}

/* ---- scheduler synchronisation ---------------------------------------------------------------- */

namespace {

void sync_trace(wal_peer *peer, uint32_t step)
{
    const qcache_peer *q = entry_of(peer);
    const uint32_t rec[6] = {step,
                             peer->life_flags,
                             peer->sw_peer_id,
                             q != nullptr ? q->qpeer_flags : 0,
                             (uint32_t)cmnos_time_ms(),
                             cmnos_thread_get_current_id()};
    wal_peer_trace(peer, WAL_PEER_TRACE_LIFE, rec, sizeof(rec));
}

void sync_done(void *ctx) { kora_sem_up((kora_sem_t *)ctx); }

}  // namespace

uint32_t wal_peer_sched_sync(wal_pdev *pdev, wal_peer *peer, uint32_t mode)
{
    auto *tx = pdev != nullptr ? (wal_tx_pdev_ctx *)pdev->tx_ctx : nullptr;
    if (tx == nullptr || peer == nullptr)
        return 3;
    kora_sem_t *sem = &tx->sem[WAL_TX_SEM_DRAIN];
    sync_trace(peer, WAL_PEER_TRACE_STEP_SCHED_SYNC);
    sched_algo_peer_sync(wal_pdev_peer_thread_id(pdev, 1), peer, sync_done, sem, 0);
    if (mode == WAL_PEER_SCHED_SYNC_BA)
        (void)wal_pdev_register_event_handler(pdev, wal_ba_peer_event_hdlr, nullptr, WAL_BA_PEER_EVENTS);
    kora_sem_down(sem);
    sync_trace(peer, WAL_PEER_TRACE_STEP_SCHED_SYNCED);
    return 0;
}
