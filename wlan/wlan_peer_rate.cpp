/*
 * Peer rate and bandwidth updates.
 *
 * After association a peer's width, streams, phymode, MIMO power save,
 * start rate or CCK rates change at the host's or the firmware's request.
 * The requester (WMI handlers and the vdev manager on "WLAN RT0") keeps the
 * wlan_peer's own flags current and posts a rate-control message; the
 * pdev's owning thread receives it through rate control's message handler
 * and runs wlan_peer_rate_update_dispatch, which rewrites a copy of the
 * node's parameter block and hands it to rate control through the one gate
 * rc_node_update.  So a node changes only on its pdev's thread.
 *
 * rc_node_update refuses (-1) peers that are going away: the message may
 * have waited in the queue while the delete started.
 */
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_rate_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx.h"
#include "wlan/wlan_txbf.h"
#include "wlan/wlan_vdev.h"

#define WLAN_PEER_RATE_LOG_MODULE 23u
#define WLAN_PEER_RATE_LOG_INFO 2u
#define WLAN_PEER_RATE_LOG_ERR 4u

/* "WLAN RT0": the WMI commands' thread, and the owner of a pdev that has
 * no owning thread of its own. */
#define WLAN_PEER_RATE_THREAD_RT 1u
#define WLAN_PEER_RATE_MOVE_MODULE 7u
#define WLAN_PEER_RATE_PKTLOG_EVT 1024u
#define WLAN_PEER_RATE_MAX_MACS 3u

/* ---- neighbours -------------------------------------------------------------------- */

static void wlan_peer_rate_wal_set_bw_default(wal_peer *peer, uint32_t cls)
{
    (void)peer, (void)cls; /* the WAL peer keeps no width of its own */
}

static uint32_t wlan_peer_rate_assoc_conf_post_default(const uint8_t *copy, uint32_t len)
{
    (void)len;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_PEER_RATE_THREAD_RT);
    if (t == nullptr)
        return 0;
    void *buf = cmnos_thread_msg_reserve(t, WLAN_PEER_ASSOC_CONF_MSG, WLAN_PEER_ASSOC_CONF_COPY_BYTES);
    if (buf == nullptr)
        return 0;
    memcpy(buf, copy, WLAN_PEER_ASSOC_CONF_COPY_BYTES);
    cmnos_thread_msg_post(t);
    return 1;
}

static void wlan_peer_rate_nop_peer(wal_peer *peer)
{
    (void)peer;
}

static void wlan_peer_rate_txbf_default(wal_peer *peer)
{
    txbf_peer_setup(peer);
}

static void wlan_peer_rate_nop_pause(uint32_t mac_id, uint32_t module)
{
    (void)mac_id, (void)module;
}

static void wlan_peer_rate_nop_vote(uint32_t awake)
{
    (void)awake;
}

static uint32_t wlan_peer_rate_move_default(wal_peer *peer, uint32_t mac_id)
{
    (void)peer, (void)mac_id;
    return 0;
}

static wlan_peer *wlan_peer_rate_by_sw_id_default(uint16_t sw_peer_id)
{
    return (wlan_peer *)wal_peer_get_owner_by_sw_id(sw_peer_id);
}

/* The packet log has no per-event switches: every event is off. */
static uint32_t wlan_peer_rate_pktlog_off(uint32_t event)
{
    (void)event;
    return 0;
}

static const wlan_peer_rate_ops wlan_peer_rate_default_ops = {
    rc_node_update_post,
    rc_node_init,
    _wal_get_qcache_peer,
    wal_peer_set_param_active,
    wlan_peer_rate_wal_set_bw_default,
    wlan_peer_rate_assoc_conf_post_default,
    wlan_peer_rate_nop_peer,
    wlan_peer_rate_txbf_default,
    wlan_peer_rate_nop_pause,
    wlan_peer_rate_nop_pause,
    wlan_peer_rate_nop_vote,
    wlan_peer_rate_move_default,
    wlan_peer_rate_by_sw_id_default,
    wlan_peer_rate_pktlog_off,
};
static const wlan_peer_rate_ops *wlan_peer_rate_cur_ops = &wlan_peer_rate_default_ops;

void wlan_peer_rate_ops_set(const wlan_peer_rate_ops *ops)
{
    wlan_peer_rate_cur_ops = ops != nullptr ? ops : &wlan_peer_rate_default_ops;
}

const wlan_peer_rate_ops *wlan_peer_rate_ops_get(void)
{
    return wlan_peer_rate_cur_ops;
}

/* ---- module state ------------------------------------------------------------------- */

static wlan_peer_rc_ring_rec wlan_peer_rc_ring_recs[WLAN_PEER_RC_RING_ENTRIES];
static uint32_t wlan_peer_rc_ring_next;
static uint32_t wlan_peer_pktlog_fails[WLAN_PEER_RATE_MAX_MACS];
/* The debug switch's copy of a block (HE peers without byte-33 bit 5). */
static uint32_t wlan_peer_rc_dbg_on;
static uint32_t wlan_peer_rc_dbg_copies;
static rc_peer_params wlan_peer_rc_dbg_blk;

const wlan_peer_rc_ring_rec *wlan_peer_rc_ring(uint32_t *next)
{
    if (next != nullptr)
        *next = wlan_peer_rc_ring_next;
    return wlan_peer_rc_ring_recs;
}

uint32_t wlan_peer_rate_pktlog_fail(uint32_t mac_id)
{
    return mac_id < WLAN_PEER_RATE_MAX_MACS ? wlan_peer_pktlog_fails[mac_id] : 0;
}

void wlan_peer_rate_reset(void)
{
    memset(wlan_peer_rc_ring_recs, 0, sizeof(wlan_peer_rc_ring_recs));
    wlan_peer_rc_ring_next = 0;
    memset(wlan_peer_pktlog_fails, 0, sizeof(wlan_peer_pktlog_fails));
    wlan_peer_rc_dbg_on = 0;
    wlan_peer_rc_dbg_copies = 0;
    memset(&wlan_peer_rc_dbg_blk, 0, sizeof(wlan_peer_rc_dbg_blk));
}

/* A packet-log record for the peer's MAC: the packet log has no record
 * allocator, so every record counts as an allocation failure. */
static void wlan_peer_rate_pktlog(uint32_t mac_id)
{
    if (!wlan_peer_rate_cur_ops->pktlog_enabled(WLAN_PEER_RATE_PKTLOG_EVT))
        return;
    if (mac_id < WLAN_PEER_RATE_MAX_MACS)
        wlan_peer_pktlog_fails[mac_id]++;
}

/* ---- bandwidth classes and phymodes ---------------------------------------------- */

uint32_t wlan_peer_flags_to_phy_class(uint32_t flags, uint32_t ext_flags)
{
    if (ext_flags & WLAN_PEER_EXT_F_320MHZ)
        return WLAN_PEER_BW_320;
    if (flags & WLAN_PEER_F_160MHZ)
        return WLAN_PEER_BW_160;
    if (flags & WLAN_PEER_F_80MHZ)
        return WLAN_PEER_BW_80;
    if (flags & WLAN_PEER_F_40MHZ)
        return WLAN_PEER_BW_40;
    return WLAN_PEER_BW_20;
}

void wlan_peer_phy_class_to_flags(uint32_t cls, uint32_t *flags, uint32_t *ext_flags)
{
    uint32_t f = *flags & ~WLAN_PEER_F_BW_MASK;
    uint32_t e = *ext_flags & ~WLAN_PEER_EXT_F_320MHZ;
    if (cls >= WLAN_PEER_BW_40)
        f |= WLAN_PEER_F_40MHZ;
    if (cls >= WLAN_PEER_BW_80)
        f |= WLAN_PEER_F_80MHZ;
    if (cls >= WLAN_PEER_BW_160)
        f |= WLAN_PEER_F_160MHZ;
    if (cls >= WLAN_PEER_BW_320)
        e |= WLAN_PEER_EXT_F_320MHZ;
    *flags = f;
    *ext_flags = e;
}

struct wlan_peer_phymode_map {
    uint8_t from;
    uint8_t to;
};

static const wlan_peer_phymode_map wlan_peer_phymode_20[] = {
    {6, 4}, {7, 5}, {9, 8}, {10, 8}, {12, 11}, {13, 11}, {14, 8}, {15, 8}, {17, 16}, {18, 16},
    {19, 16}, {20, 16}, {22, 21}, {23, 21}, {25, 24}, {26, 24}, {27, 24}, {28, 24}, {30, 24}, {32, 31},
};
static const wlan_peer_phymode_map wlan_peer_phymode_40[] = {
    {4, 6}, {5, 7}, {8, 9}, {10, 9}, {11, 12}, {13, 12}, {14, 9}, {15, 9}, {16, 17}, {18, 17},
    {19, 17}, {20, 17}, {21, 22}, {23, 22}, {24, 25}, {26, 25}, {27, 25}, {28, 25}, {30, 25}, {31, 32},
};
static const wlan_peer_phymode_map wlan_peer_phymode_80[] = {
    {8, 10}, {9, 10}, {11, 13}, {12, 13}, {14, 10}, {15, 10}, {16, 18}, {17, 18}, {19, 18},
    {20, 18}, {21, 23}, {22, 23}, {24, 26}, {25, 26}, {27, 26}, {28, 26}, {30, 26},
};
static const wlan_peer_phymode_map wlan_peer_phymode_160[] = {
    {8, 15}, {9, 15}, {10, 15}, {14, 15}, {16, 20}, {17, 20}, {18, 20}, {19, 20}, {24, 28}, {25, 28}, {26, 28}, {30, 28},
};
static const wlan_peer_phymode_map wlan_peer_phymode_320[] = {
    {24, 30}, {25, 30}, {26, 30}, {28, 30},
};

struct wlan_peer_phymode_tbl {
    const wlan_peer_phymode_map *map;
    uint32_t n;
};
static const wlan_peer_phymode_tbl wlan_peer_phymode_by_class[] = {
    {wlan_peer_phymode_20, sizeof(wlan_peer_phymode_20) / sizeof(wlan_peer_phymode_20[0])},
    {wlan_peer_phymode_40, sizeof(wlan_peer_phymode_40) / sizeof(wlan_peer_phymode_40[0])},
    {wlan_peer_phymode_80, sizeof(wlan_peer_phymode_80) / sizeof(wlan_peer_phymode_80[0])},
    {wlan_peer_phymode_160, sizeof(wlan_peer_phymode_160) / sizeof(wlan_peer_phymode_160[0])},
    {wlan_peer_phymode_320, sizeof(wlan_peer_phymode_320) / sizeof(wlan_peer_phymode_320[0])},
};

uint32_t wlan_peer_phymode_for_class(uint32_t cls, uint32_t phymode)
{
    if (cls > WLAN_PEER_BW_320)
        return phymode;
    const wlan_peer_phymode_tbl &t = wlan_peer_phymode_by_class[cls];
    for (uint32_t i = 0; i < t.n; i++)
        if (t.map[i].from == phymode)
            return t.map[i].to;
    return phymode;
}

/* ---- the gate to rate control ----------------------------------------------------- */

static uint8_t wlan_peer_rc_bw_bits(uint32_t flags, uint32_t mac_id)
{
    uint8_t bits = 1u;
    if (flags & WLAN_PEER_F_40MHZ)
        bits |= 2u;
    if (flags & WLAN_PEER_F_80MHZ)
        bits |= 4u;
    if (flags & WLAN_PEER_F_160MHZ)
        bits |= 8u;
    if (mac_id != 0)
        bits |= 0x10u;
    return bits;
}

void wlan_peer_rate_dbg_set(uint32_t on)
{
    wlan_peer_rc_dbg_on = on;
}

const rc_peer_params *wlan_peer_rate_dbg_copy(uint32_t *copies)
{
    if (copies != nullptr)
        *copies = wlan_peer_rc_dbg_copies;
    return &wlan_peer_rc_dbg_blk;
}

/* Keeps the blocks of the peers the debug switch is after. */
static void wlan_peer_rc_dbg_keep(const rc_peer_params *block)
{
    uint8_t raw[RC_PEER_PARAMS_BYTES];
    memcpy(raw, block, sizeof(raw));
    if (!wlan_peer_rc_dbg_on || !(raw[1] & 0x04u) || (raw[33] & 0x20u))
        return;
    wlan_peer_rc_dbg_blk = *block;
    wlan_peer_rc_dbg_copies++;
}

int32_t rc_node_update(wlan_peer *peer, wlan_vdev *vdev, rc_peer_params *block, uint32_t msg_id)
{
    qcache_peer *qp = nullptr;
    if (peer != nullptr && peer->wal_peer_ptr != nullptr && !(peer->state & WLAN_PEER_ST_DEL_IN_PROG))
        qp = wlan_peer_rate_cur_ops->qcache_get(peer->sw_peer_id);
    if (qp == nullptr || (qp->qpeer_flags & QPEER_F_DELETING) || block == nullptr) {
        WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_ERR, "rc_node_update: ABORT");
        return -1;
    }
    wlan_peer_rate_pktlog(peer->mac_id);
    wlan_peer_rc_ring_rec &r = wlan_peer_rc_ring_recs[wlan_peer_rc_ring_next];
    r.sw_peer_id = (uint8_t)peer->sw_peer_id;
    r.msg_id = (uint8_t)msg_id;
    r.bw_bits = wlan_peer_rc_bw_bits(block->ni_flags, peer->mac_id);
    r.blk_byte = block->rc_flags;
    wlan_peer_rc_ring_next = (wlan_peer_rc_ring_next + 1) % WLAN_PEER_RC_RING_ENTRIES;
    wlan_peer_rc_dbg_keep(block);
    wlan_peer_rate_cur_ops->rc_apply(vdev, peer, block);
    return 0;
}

/* ---- posting ----------------------------------------------------------------------- */

uint32_t wlan_peer_rate_thread_of(const wlan_peer *peer)
{
    const wal_peer *wp = peer != nullptr ? peer->wal_peer_ptr : nullptr;
    const wal_pdev *pdev = wp != nullptr ? wp->pdev : nullptr;
    if (pdev == nullptr || pdev->owner == nullptr)
        return WLAN_PEER_RATE_THREAD_RT;
    return pdev->owner->thread_id;
}

uint32_t wlan_peer_rate_msg_post(wlan_peer *peer, uint32_t id, const void *payload, uint32_t len)
{
    rc_msg msg;
    memset(&msg, 0, sizeof(msg));
    msg.id = id;
    msg.peer = peer;
    if (payload != nullptr)
        memcpy(msg.u.bytes, payload, len < sizeof(msg.u.bytes) ? len : sizeof(msg.u.bytes));
    return wlan_peer_rate_cur_ops->rc_post(wlan_peer_rate_thread_of(peer), &msg);
}

/* ---- bandwidth change ----------------------------------------------------------------- */

static uint32_t wlan_peer_is_assoc(const wlan_peer *peer)
{
    return (peer->assoc_state & WLAN_PEER_ASSOC_STATE_MASK) == WLAN_PEER_ASSOC_STATE_ASSOC;
}

void wlan_vdev_dispatch_peer_change_bw(wlan_peer *peer, uint32_t cls, uint32_t unused, uint32_t mac_id)
{
    (void)unused;
    if (peer == nullptr || cls > WLAN_PEER_BW_320)
        return;
    rc_node *node = (rc_node *)peer->rc_node;
    if (!wlan_peer_is_assoc(peer) || node == nullptr || peer->wal_peer_ptr == nullptr)
        return;
    rc_peer_params *blk = &node->peer_params;
    uint32_t nf = blk->ni_flags, ne = blk->ni_ext_flags;
    wlan_peer_phy_class_to_flags(cls, &nf, &ne);
    if (nf == blk->ni_flags && ne == blk->ni_ext_flags)
        return;

    const uint32_t prev = peer->peer_flags;
    uint32_t f = peer->peer_flags & ~(WLAN_PEER_F_AUTH | WLAN_PEER_F_BW_MASK);
    uint32_t e = peer->ext_flags & ~WLAN_PEER_EXT_F_320MHZ;
    blk->vht_caps &= ~(WLAN_PEER_VHTCAP_SGI_80 | WLAN_PEER_VHTCAP_SGI_160);
    blk->ht_caps &= (uint16_t)~WLAN_PEER_HTCAP_SGI_40;
    const uint16_t sgi40 = (blk->ht_caps & WLAN_PEER_HTCAP_SGI_20) ? WLAN_PEER_HTCAP_SGI_40 : 0;
    if (cls >= WLAN_PEER_BW_40) {
        f |= WLAN_PEER_F_40MHZ;
        blk->ht_caps |= sgi40;
    }
    if (cls >= WLAN_PEER_BW_80) {
        f |= WLAN_PEER_F_80MHZ;
        blk->vht_caps |= WLAN_PEER_VHTCAP_SGI_80;
    }
    if (cls >= WLAN_PEER_BW_160) {
        f |= WLAN_PEER_F_160MHZ;
        blk->vht_caps |= WLAN_PEER_VHTCAP_SGI_160;
    }
    if (cls >= WLAN_PEER_BW_320)
        e |= WLAN_PEER_EXT_F_320MHZ;
    peer->peer_flags = f;
    peer->ext_flags = e;

    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "wlan_vdev_dispatch_peer_change_bw: peerid=%d prev_ni_flags=%x new_ni_flags=%x new_bw=%x ht_caps=%x vht_caps=%x",
             (uint32_t)peer->sw_peer_id, prev, f, cls, (uint32_t)blk->ht_caps, blk->vht_caps);
    const wlan_peer_rate_ops *ops = wlan_peer_rate_cur_ops;
    wal_peer *wp = peer->wal_peer_ptr;
    ops->wal_set_bw(wp, cls);
    ops->wal_set_param(wp, WAL_PEER_PARAM_CHWIDTH_40, (f & WLAN_PEER_F_40MHZ) ? 1u : 0u);
    ops->wal_set_param(wp, WAL_PEER_PARAM_CHWIDTH_80, (f & WLAN_PEER_F_80MHZ) ? 1u : 0u);
    ops->wal_set_param(wp, WAL_PEER_PARAM_CHWIDTH_160, (f & WLAN_PEER_F_160MHZ) ? 1u : 0u);
    ops->wal_set_param(wp, WAL_PEER_PARAM_CHWIDTH_320, (e & WLAN_PEER_EXT_F_320MHZ) ? 1u : 0u);

    const uint32_t word = cls;
    wlan_peer_rate_msg_post(peer, WLAN_PEER_CHANGE_BW, &word, sizeof(word));
    wlan_peer_rate_pktlog(mac_id);
}

/* ---- the dispatcher (pdev's thread) ------------------------------------------------- */

static void wlan_peer_rate_assoc_req(rc_msg *msg)
{
    wlan_peer *peer = msg->peer;
    rc_peer_params *b = &msg->u.block;
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "WLAN_PEER_ASSOC_REQ peer %d peer_assoc_evt %d, ni_flags 0x%x, valid_tx_chainmask 0x%x, peer_nss %d, phymode %d, ni_vht_mcs_set 0x%x, ni_legacy_rate_set 0x%x,",
             (uint32_t)peer->sw_peer_id, (uint32_t)((peer->state & WLAN_PEER_ST_ASSOC_DEFER) ? 1u : 0u), b->ni_flags,
             (uint32_t)b->valid_tx_chainmask, (uint32_t)b->peer_nss, (uint32_t)b->phymode, b->vht_rx_mcs_map,
             b->legacy_rate_set);
    const wlan_peer_rate_ops *ops = wlan_peer_rate_cur_ops;
    wal_peer *wp = peer->wal_peer_ptr;
    if (wp != nullptr) {
        ops->wal_set_param(wp, WAL_PEER_PARAM_RC_FLAGS, b->rc_flags);
        if (rc_node_update(peer, peer->vdev, b, WLAN_PEER_ASSOC_REQ) == 0) {
            ops->wal_post_assoc(wp);
            wlan_txbf_peer_roles_from_assoc(wp, b);
            ops->txbf_setup(wp);
        }
    } else {
        rc_node_update(peer, peer->vdev, b, WLAN_PEER_ASSOC_REQ);
    }
    if (peer->state & WLAN_PEER_ST_ASSOC_DEFER) {
        uint8_t copy[WLAN_PEER_ASSOC_CONF_COPY_BYTES] = {};
        memcpy(copy, peer, sizeof(*peer) < sizeof(copy) ? sizeof(*peer) : sizeof(copy));
        ops->assoc_conf_post(copy, sizeof(copy));
    }
}

static void wlan_peer_rate_change_nss(wlan_peer *peer, rc_node *node, const rc_msg *msg)
{
    const uint32_t nss = msg->u.words[0], nss_160 = msg->u.words[1], ul_nss = msg->u.words[2];
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO, "WLAN_PEER_CHANGE_NSS peer %d  peer_nss %d ul_nss %d",
             (uint32_t)peer->sw_peer_id, nss, ul_nss);
    rc_peer_params b;
    rc_params_copy(&b, node);
    if (nss != 0) {
        wlan_peer_rate_pktlog(peer->mac_id);
        /* The chain mask is one byte: more than 8 streams cannot be named. */
        const uint32_t n = nss > 8 ? 8u : nss;
        b.peer_nss = (uint8_t)n;
        b.valid_tx_chainmask = (uint8_t)((1u << n) - 1u);
    }
    if (nss_160 != 0 && b.cap_160 != 0) {
        b.nss_160 = (uint8_t)(nss_160 < 2 ? nss_160 : 2u);
        if (b.phymode == 14 || b.phymode == 15 || b.phymode == 19 || b.phymode == 20)
            peer->assoc_state = (uint16_t)((peer->assoc_state & ~0x30u) | ((b.cap_160 & 3u) << 4));
    }
    if (ul_nss != 0)
        b.ul_nss = (uint8_t)ul_nss;
    rc_node_update(peer, peer->vdev, &b, WLAN_PEER_CHANGE_NSS);
}

static void wlan_peer_rate_mimo_ps(wlan_peer *peer, rc_node *node)
{
    rc_peer_params b;
    rc_params_copy(&b, node);
    const uint32_t chains = (peer->assoc_state >> 6) & 3u;
    const uint32_t nss = (uint32_t)__builtin_popcount(chains);
    b.valid_tx_chainmask = (uint8_t)chains;
    b.peer_nss = (uint8_t)nss;
    if (b.nss_160 > nss)
        b.nss_160 = (uint8_t)nss;
    if (b.phymode == 14 || b.phymode == 15)
        peer->assoc_state = (uint16_t)((peer->assoc_state & ~0x30u) | (((1u << b.nss_160) - 1u) << 4));
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "wlan_vdev_peer_mimo_ps_internal: valid_tx_chainmask 0x=%x", chains);
    rc_node_update(peer, peer->vdev, &b, WLAN_PEER_MIMO_PS);
}

static uint32_t wlan_peer_rate_chan_mhz(const wlan_peer *peer)
{
    const wlan_vdev *vdev = peer->vdev;
    if (vdev == nullptr || vdev->bss_info == nullptr)
        return 0;
    return vdev->bss_info->chan_mhz;
}

static void wlan_peer_rate_change_phymode(wlan_peer *peer, rc_node *node, uint32_t phymode)
{
    rc_peer_params b;
    rc_params_copy(&b, node);
    uint32_t f = b.ni_flags, e = b.ni_ext_flags;
    if (phymode <= 7) {
        e &= ~WLAN_PEER_EXT_F_EHT;
        f &= ~(WLAN_PEER_F_AUTH | WLAN_PEER_F_HE | WLAN_PEER_F_VHT);
    } else if (phymode <= 15) {
        f &= ~(WLAN_PEER_F_AUTH | WLAN_PEER_F_HE | WLAN_PEER_F_VHT);
        f |= WLAN_PEER_F_VHT;
        e &= ~WLAN_PEER_EXT_F_EHT;
    } else if (phymode <= 23) {
        f |= WLAN_PEER_F_HE;
        e &= ~WLAN_PEER_EXT_F_EHT;
    } else {
        f |= WLAN_PEER_F_HE;
        e |= WLAN_PEER_EXT_F_EHT;
    }
    b.ni_flags = f;
    b.ni_ext_flags = e;
    b.phymode = (uint8_t)phymode;
    b.chan_mhz = wlan_peer_rate_chan_mhz(peer);
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "wlan_vdev_peer_change_phymode_internal: peerid=%d phymode=%d mhz=%d", (uint32_t)peer->sw_peer_id,
             phymode, b.chan_mhz);
    rc_node_update(peer, peer->vdev, &b, WLAN_PEER_CHANGE_PHYMODE);
}

static void wlan_peer_rate_log_params(const wlan_peer *peer, const rc_peer_params *b)
{
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "WLAN_PEER_CHANGE_CHAN_WIDTH peer %d ni_flags 0x%x, valid_tx_chainmask 0x%x, peer_nss %d, phymode %d, ni_vht_mcs_set 0x%x, ni_legacy_rate_set 0x%x,",
             (uint32_t)peer->sw_peer_id, b->ni_flags, (uint32_t)b->valid_tx_chainmask, (uint32_t)b->peer_nss,
             (uint32_t)b->phymode, b->vht_rx_mcs_map, b->legacy_rate_set);
}

void wlan_peer_rate_update_dispatch(rc_msg *msg, uint32_t id)
{
    wlan_peer *peer = msg != nullptr ? msg->peer : nullptr;
    if (peer == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO, "rate_udate peer %d msg id %d",
             (uint32_t)peer->sw_peer_id, id);
    if (id == WLAN_PEER_ASSOC_REQ) {
        wlan_peer_rate_assoc_req(msg);
        return;
    }
    if (id == WLAN_PEER_RC_BLOCK || id == WLAN_PEER_RC_BLOCK2) {
        rc_node_update(peer, peer->vdev, &msg->u.block, id);
        return;
    }
    rc_node *node = (rc_node *)peer->rc_node;
    if (node == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    rc_peer_params b;
    switch (id) {
    case WLAN_PEER_CHANGE_BW: {
        const uint32_t cls = msg->u.words[0];
        rc_params_copy(&b, node);
        wlan_peer_phy_class_to_flags(cls, &b.ni_flags, &b.ni_ext_flags);
        WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO, "wlan_vdev_peer_change_bw_internal: new_bw = %x",
                 cls);
        rc_node_update(peer, peer->vdev, &b, id);
        break;
    }
    case WLAN_PEER_CHANGE_NSS:
        wlan_peer_rate_change_nss(peer, node, msg);
        break;
    case WLAN_PEER_MIMO_PS:
        wlan_peer_rate_mimo_ps(peer, node);
        break;
    case WLAN_PEER_AUTORATE_RESET:
        rc_params_copy(&b, node);
        b.user_start_rate = msg->u.bytes[0];
        b.user_start_rate_valid = 1;
        WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
                 "wlan_vdev_peer_autorate_reset: user_start_rate 0x=%x", (uint32_t)b.user_start_rate);
        rc_node_update(peer, peer->vdev, &b, id);
        break;
    case WLAN_PEER_CHANGE_PHYMODE:
        wlan_peer_rate_change_phymode(peer, node, msg->u.bytes[0]);
        break;
    case WLAN_PEER_CHANGE_CHAN_WIDTH:
        rc_params_copy(&b, node);
        wlan_peer_rate_log_params(peer, &b);
        rc_node_update(peer, peer->vdev, &b, id);
        break;
    case WLAN_PEER_MASK_CCK:
        wlan_peer_mask_cck_rates(peer, id);
        break;
    default:
        break;
    }
}

/* ---- rate control's batched width change ------------------------------------------ */

void wlan_peer_chan_width_update_list(const uint8_t *list, uint32_t len)
{
    if (list == nullptr || len < 4)
        return;
    const uint32_t count = (uint32_t)list[0] | (uint32_t)list[1] << 8 | (uint32_t)list[2] << 16 | (uint32_t)list[3] << 24;
    /* Only the entries the list really holds. */
    const uint32_t room = (len - 4) / 4;
    const uint32_t n = count < room ? count : room;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *ent = list + 4 + 4 * i;
        const uint16_t sw_peer_id = (uint16_t)(ent[0] | ent[1] << 8);
        const uint32_t cls = ent[2];
        wlan_peer *peer = wlan_peer_rate_cur_ops->peer_by_sw_id(sw_peer_id);
        if (peer == nullptr || peer->rc_node == nullptr || cls > WLAN_PEER_BW_320)
            continue;
        rc_peer_params b;
        rc_params_copy(&b, (rc_node *)peer->rc_node);
        wlan_peer_phy_class_to_flags(cls, &b.ni_flags, &b.ni_ext_flags);
        b.phymode = (uint8_t)wlan_peer_phymode_for_class(cls, b.phymode);
        wlan_peer_rate_log_params(peer, &b);
        rc_node_update(peer, peer->vdev, &b, WLAN_PEER_CHANGE_CHAN_WIDTH);
    }
}

/* ---- CCK masking --------------------------------------------------------------------- */

void wlan_peer_mask_cck_rates(wlan_peer *peer, uint32_t msg_id)
{
    rc_node *node = peer != nullptr ? (rc_node *)peer->rc_node : nullptr;
    const uint32_t mhz = peer != nullptr ? wlan_peer_rate_chan_mhz(peer) : 0;
    if (node == nullptr || mhz == 0) {
        cmnos_error_trace_record();
        return;
    }
    rc_peer_params b;
    rc_params_copy(&b, node);
    const uint32_t masked = (peer->state & WLAN_PEER_ST_CCK_MASKED) ? 1u : 0u;
    WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
             "MASK_CCK_RATES: wlan_peer=0x%x rc_node=0x%x legacy_rate=0x%x is_cck_rate_mask=0x%x msg_id=%d",
             (uint32_t)(uintptr_t)peer, (uint32_t)(uintptr_t)node, b.legacy_rate_set, masked, msg_id);
    if (masked) {
        /* A second mask finds the bits already cleared: keep what the
         * first one saved. */
        const uint32_t cck = b.legacy_rate_set & WLAN_PEER_CCK_RATES;
        if (cck != 0)
            peer->saved_cck_rates = (uint16_t)cck;
        b.legacy_rate_set &= ~WLAN_PEER_CCK_RATES;
    } else {
        b.legacy_rate_set |= peer->saved_cck_rates & WLAN_PEER_CCK_RATES;
        peer->saved_cck_rates = 0;
    }
    b.chan_mhz = mhz;
    rc_node_update(peer, peer->vdev, &b, msg_id);
}

/* ---- streams ------------------------------------------------------------------------- */

void wlan_peer_txbf_update_nss(wlan_peer *peer, uint32_t nss, uint32_t nss_160, uint32_t ul_nss)
{
    if (peer == nullptr || peer->rc_node == nullptr)
        return;
    const rc_peer_params *blk = &((rc_node *)peer->rc_node)->peer_params;
    const uint32_t nss_new = nss != 0 && nss != peer->nss;
    const uint32_t nss_160_new = nss_160 != 0 && nss_160 != blk->nss_160;
    if (!nss_new && !nss_160_new)
        return;
    if (nss_new && peer->wal_peer_ptr != nullptr) {
        wlan_peer_rate_cur_ops->wal_set_param(peer->wal_peer_ptr, WAL_PEER_PARAM_NSS, nss);
        wlan_peer_rate_cur_ops->wal_set_param(peer->wal_peer_ptr, WAL_PEER_PARAM_NSS_M1, nss - 1);
    }
    if (nss_new)
        peer->nss = (uint8_t)nss;
    const uint32_t words[3] = {nss, nss_160, ul_nss};
    wlan_peer_rate_msg_post(peer, WLAN_PEER_CHANGE_NSS, words, sizeof(words));
}

/* ---- vdev migration and MAC moves --------------------------------------------------- */

void wlan_vdev_migrate_rate_reset(wlan_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    uint32_t idx = 0;
    while (wlan_peer *peer = wlan_vdev_peer_walk(vdev, &idx)) {
        idx++;
        if (peer->rc_node == nullptr) {
            WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO,
                     "RATE_DBG wlan_vdev_migrate_rate_reset peer_params NULL: peer_id %d", (uint32_t)peer->sw_peer_id);
            continue;
        }
        WLAN_LOG(WLAN_PEER_RATE_LOG_MODULE, WLAN_PEER_RATE_LOG_INFO, "RATE_DBG wlan_vdev_migrate_rate_reset: peer_id %d",
                 (uint32_t)peer->sw_peer_id);
        rc_peer_params b;
        rc_params_copy(&b, (rc_node *)peer->rc_node);
        rc_node_update(peer, vdev, &b, WLAN_VDEV_MIGRATE_RATE_RESET);
    }
}

void wlan_peer_move_to_mac(wlan_peer *peer, uint32_t mac_id)
{
    if (peer == nullptr || peer->wal_peer_ptr == nullptr || peer->mac_id == mac_id ||
        (peer->state & WLAN_PEER_ST_MAC_MOVE))
        return;
    const wlan_peer_rate_ops *ops = wlan_peer_rate_cur_ops;
    const uint32_t old_mac = peer->mac_id;
    peer->state |= WLAN_PEER_ST_MAC_MOVE;
    ops->tx_pause(old_mac, WLAN_PEER_RATE_MOVE_MODULE);
    ops->pm_vote_all(1);
    if (ops->wal_peer_move(peer->wal_peer_ptr, mac_id) == 0)
        peer->mac_id = (uint8_t)mac_id;
    ops->pm_vote_all(0);
    ops->tx_unpause(old_mac, WLAN_PEER_RATE_MOVE_MODULE);
    peer->state &= (uint8_t)~WLAN_PEER_ST_MAC_MOVE;
}
