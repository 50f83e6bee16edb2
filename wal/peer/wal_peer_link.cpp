/*
 * Per-frame peer lookups and handlers of the transmit path, the scheduler
 * and the multi-link layer: the thread and scheduler context of a link or
 * peer, the operating-mode bandwidth, the rate option, the AST attribute
 * update, the 20-byte trace record, the receive event of one kind of
 * action frame and the link update a departing link sends its partners.
 *
 * The getters read without locks on the peer's owning threads.  The link
 * update takes the multi-link peer's mutex around its counter and sends
 * after it; the received action frame comes from the air and is read only
 * as far as its length reaches.
 *
 * The PDG transmit-notify parameters of a peer's self-generated frames
 * are packed on the scheduler's thread into the MAC's notify tables at
 * the peer's notify register index.
 */
#include <cstring>

#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_coex.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "whal/whal_xmit_control.h"

/* Rate option parameters. */
#define WAL_PEER_PARAM_RATE_SHIFTED 101u
#define WAL_PEER_PARAM_RATE_VALUE 68u
/* The stored id-7 operating-mode field of a peer (feature word bit 0). */
#define WAL_PEER_DATA_POM7_OFF 0x834u
#define QPEER_FEAT_OM7 (1u << 0)
/* The action frame the receive event hands on: category 31, action 1. */
#define WAL_PEER_RX_MIG_CATEGORY 31u
#define WAL_PEER_RX_MIG_ACTION 1u
#define WAL_PEER_RX_FC_ACTION 0xD0u
#define WAL_PEER_RX_FC_PROTECTED 0x40u
#define WAL_PEER_RX_FC_ORDER 0x80u
#define QPEER_T_PROTECTED (1u << 20)
/* Trace module of the 20-byte records. */
#define WAL_PEER_TRACE20_MODULE 0xAu
#define WAL_PEER_LINK_LOG_MODULE 5u
#define WAL_PEER_LINK_LOG_INFO 3u

int32_t wal_get_thread_id(uint32_t link)
{
    const wal_soc *soc = wal_soc_get();
    if (link == WAL_LINK_THIS_CHIP)
        return soc != nullptr ? (int32_t)(int8_t)soc->chip_id : -1;
    if (soc == nullptr || link >= WAL_MLO_HW_LINKS)
        return -1;
    return (int32_t)(int8_t)soc->mlo_link_chip[link];
}

uint32_t wal_qcache_peer_sched_ctx(const qcache_peer *q)
{
    const wal_soc *soc = wal_soc_get();
    if (q == nullptr || q->ml_peer == nullptr)
        return soc != nullptr ? soc->chip_id : 0xFFFFFFFFu;
    return (q->ml_peer->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
}

uint32_t wal_ml_peer_word26_get(uint32_t ml_peer_id)
{
    const wal_ml_peer *ml = wal_get_ml_peer(ml_peer_id);
    if (ml == nullptr)
        return 0;
    static_assert(sizeof(wal_ml_peer) >= 27 * 4, "the record has a 27th word");
    uint32_t w;
    memcpy(&w, (const uint8_t *)ml + 26 * 4, 4);
    return w;
}

uint32_t wal_peer_om_bandwidth(const qcache_peer *q)
{
    if (q == nullptr || q->data == nullptr)
        return 0;
    uint16_t om;
    memcpy(&om, q->data + WAL_PEER_DATA_POMI_OFF, 2);
    uint32_t bw = (om >> 3) & 3u;
    if ((q->feature_word & QPEER_FEAT_OM7) && (q->data[WAL_PEER_DATA_POM7_OFF] & 2u))
        bw += 4;
    return bw;
}

void wal_peer_apply_rate_option(wal_peer *peer, uint32_t value, uint32_t shift)
{
    if (peer == nullptr)
        return;
    /* The shift is a signed 7-bit field. */
    int32_t s = (int32_t)(shift & 0x7Fu);
    if (s & 0x40)
        s -= 0x80;
    uint32_t shifted;
    if (s >= 32 || s <= -32)
        shifted = 0;
    else if (s >= 0)
        shifted = value >> s;
    else
        shifted = value << -s;
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_RATE_SHIFTED, 0);
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_RATE_VALUE, value);
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_RATE_SHIFTED, shifted);
}

void wal_peer_ast_update(wal_peer *peer, uint32_t value)
{
    if (peer != nullptr && peer->ast_index != WAL_AST_INDEX_NONE)
        wal_ast_peer_set_attr(peer, peer->ast_index, value);
}

void wal_peer_trace_record_20(uint32_t code, uint32_t time, const uint32_t rec[3])
{
    uint32_t r[5] = {code, time, 0, 0, 0};
    if (rec != nullptr)
        memcpy(r + 2, rec, 12);
    wlan_dbg_trace_record(WAL_PEER_TRACE20_MODULE, code, 1, r, sizeof(r));
}

void wal_peer_rx_event_dispatch(wal_peer *peer, const wal_rx_frame_info *fi)
{
    if (peer == nullptr || fi == nullptr || fi->type != WAL_RX_FI_MGMT || fi->frame == nullptr || fi->len < 24)
        return;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr)
        return;
    const uint8_t fc = fi->frame[0], fl = fi->frame[1];
    if ((fc & 0xFCu) != WAL_PEER_RX_FC_ACTION)
        return;
    const bool prot = (fl & WAL_PEER_RX_FC_PROTECTED) != 0;
    if (prot != ((q->type_flags & QPEER_T_PROTECTED) != 0))
        return;
    uint32_t body = 24;
    if (prot)
        body += wal_peer_sec_hdr_len(peer->sw_peer_id);
    if (fl & WAL_PEER_RX_FC_ORDER)
        body += 4;
    /* Category, action and the byte after them. */
    if (fi->len < body + 3)
        return;
    const uint8_t *b = fi->frame + body;
    if (b[0] == WAL_PEER_RX_MIG_CATEGORY && b[1] == WAL_PEER_RX_MIG_ACTION && b[2] != 0)
        wal_tx_peer_migration_msg(peer->pdev, peer, b[2]);
}

void wal_ml_peer_broadcast_link_update(qcache_peer *q)
{
    wal_ml_peer *ml = q != nullptr ? q->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || q->peer == nullptr)
        return;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    uint32_t flag = 0;
    kora_mutex_lock(&ml->mutex);
    uint32_t *w = &ml->mlo->prio_word;
    const uint32_t cnt = (*w >> WAL_ML_PRIO_LOCAL_SHIFT) & 3u;
    if (cnt != 0) {
        *w = (*w & ~(3u << WAL_ML_PRIO_LOCAL_SHIFT)) | (cnt - 1) << WAL_ML_PRIO_LOCAL_SHIFT;
        if (cnt == 1)
            flag = WAL_ML_LINK_UPDATE_LAST;
    }
    const wal_ml_link own_link = ml->links[own];
    wal_ml_link links[WAL_ML_MAX_LINKS];
    memcpy(links, ml->links, sizeof(links));
    kora_mutex_unlock(&ml->mutex);
    const uint32_t id = wal_ml_peer_id_of(ml);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !(links[i].link_word & WAL_ML_LINK_VALID))
            continue;
        const uint32_t dest = wal_ml_link_hw(&links[i]);
        if (dest >= WAL_MLO_HW_LINKS)
            continue;
        wal_mlo_ipc_msg m = {};
        m.hdr = {WAL_ML_LINK_UPDATE_TYPE, (uint8_t)(1u << dest), (uint8_t)wal_ml_link_hw(&own_link), 0};
        const uint32_t word = id + (own << 18) + (i << 16) + flag;
        memcpy(m.bytes + 4, &word, 4);
        if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(q->peer->pdev, 0, dest), &m) != WAL_MLO_IPC_OK)
            cmnos_error_trace_record();
    }
}

/* ---- PDG transmit-notify parameters ------------------------------------------------------------ */

/* The descriptor word of a self-generated frame: type 2 in bits 19-20. */
#define WAL_PDG_SELFGEN_DESC_WORD (2u << 19)
#define WAL_PDG_SERIES_BYTES 268u
#define WAL_PDG_CTRL_BYTES 44u

uint32_t whalUpdatePdgTxNotifyParams(wal_peer *peer)
{
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    if (pdev == nullptr)
        return 0;
    const uint32_t index = (peer->notify_byte >> WAL_PEER_NOTIFY_REG_SHIFT) & 7u;
    /* The three work areas: rate parameters, rate series and control;
     * the series and the control record are kept clear here. */
    wal_rc_nd_params rate;
    uint8_t series[WAL_PDG_SERIES_BYTES], ctrl[WAL_PDG_CTRL_BYTES];
    memset(&rate, 0, sizeof(rate));
    memset(series, 0, sizeof(series));
    memset(ctrl, 0, sizeof(ctrl));
    wal_rc_peer_non_data_rc_param_setup(peer, peer->vdev, &rate);
    const uint32_t def_tx_mask = rate.rc_flags & WAL_RC_FLAG_CHAINMASK_MASK;
    A_ASSERT((def_tx_mask));
    uint32_t prio = 0;
    if (const wal_coex_ctx *cx = wal_coex_ctx_get(); cx != nullptr && pdev->mac_id < WAL_COEX_MACS)
        prio = wal_coex_selfgen_prio(&cx->band[pdev->mac_id]);
    const uint32_t desc_type = whal_xmit_get_desc_type(WAL_PDG_SELFGEN_DESC_WORD, pdev->mac_id);
    uint16_t chan_tx = 0, chan_p2 = 0;
    if (pdev->phy != nullptr)
        phyrf_reset_GetCurChanParams(pdev->phy, &chan_tx, &chan_p2);
    uint32_t power = 0;
    const uint32_t chain_power = whal_xmit_notify_power(pdev->mac_id, rate.rate_code, def_tx_mask, &power);
    const uint32_t rate_word = whal_xmit_notify_rate_info(rate.rate_code, rate.rc_flags);
    const uint32_t control = (desc_type & 3u) | (rate.tries & 3u) << 2 | (prio & 0xFu) << 4 |
                             (uint32_t)(chan_tx & 0xFFu) << 8 | (uint32_t)(chan_p2 & 0xFFu) << 16;
    const uint32_t w[WHAL_XMIT_NOTIFY_TABLES] = {
        rate_word, rate.rc_flags, chain_power, control, WAL_PDG_NOTIFY_WORD4, power, control & 0xFu, 0};
    whal_xmit_notify_write(pdev->mac_id, index, w);
    WLAN_LOG(WAL_PEER_LINK_LOG_MODULE,
             WAL_PEER_LINK_LOG_INFO,
             "whalUpdatePdgTxNotifyParams pdev_id %d rate_code: %x index: %d, rc_flags: 0x%x",
             pdev->mac_id,
             rate.rate_code,
             index,
             rate.rc_flags);
    WLAN_LOG(WAL_PEER_LINK_LOG_MODULE,
             WAL_PEER_LINK_LOG_INFO,
             "whalUpdatePdgTxNotifyParams Notify rate params: %d %d %d %d %d %d %d %d",
             w[0],
             w[1],
             w[2],
             w[3],
             w[4],
             w[5],
             w[6],
             w[7]);
    return rate_word;
}

namespace {

/* TID flags of a TID that waits for the link set: bit 24 with bit 16 or 21. */
#define LU_TID_WAIT (1u << 24)
#define LU_TID_WAIT_ANY ((1u << 16) | (1u << 21))
/* Context words: the link map (bits 0-5) and the excluded links (bits 7-14). */
#define LU_MAP_MASK 0x3Fu
#define LU_EXCL_SHIFT 7
/* The soc's recovery words while a recovery of a crashed partner runs. */
#define LU_RECOVERY_RUNNING 1u
#define LU_RECOVERY_STATE 2u

uint32_t popcount8(uint32_t v) { return (uint32_t)__builtin_popcount(v & 0xFFu); }

void requeue_waiting_tids(wal_peer *peer)
{
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if ((t->flags & LU_TID_WAIT) && (t->flags & LU_TID_WAIT_ANY))
            wal_tx_tid_requeue(t, WAL_TX_REQUEUE_ML_LINK_UPDATE);
    kora_rmutex_unlock(&peer->lock);
}

}  // namespace

void wal_ml_peer_link_update_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_ML_LINK_UPDATE_MIN_BYTES)
        return;
    const uint32_t id = (uint32_t)msg[4] | (uint32_t)msg[5] << 8;
    const uint32_t record = msg[6] & 3u, link_idx = (msg[6] >> 2) & 3u;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(id);
    if (ml == nullptr || ml->mlo == nullptr)
        return;
    kora_mutex_lock(&ml->mutex);
    ml->mlo->assoc_ipc |= 1u << link_idx;
    const uint32_t map = ml->mlo->assoc_ipc & LU_MAP_MASK;
    const uint32_t excl = (ml->mlo->assoc_ipc >> LU_EXCL_SHIFT) & 0xFFu;
    const wal_ml_link rec = ml->links[record];
    kora_mutex_unlock(&ml->mutex);
    if (!(rec.link_word & WAL_ML_LINK_VALID))
        return;
    wal_ml_peer_link_removed_hdlr(ml, record);
    if (!(rec.link_word & WAL_ML_LINK_PRIMARY))
        return;
    const uint32_t links = wal_ml_peer_num_links(ml), excluded = popcount8(excl);
    const uint32_t expected = links > excluded ? links - excluded : 0;
    const wal_soc *soc = wal_soc_get();
    const bool recovering = soc != nullptr && soc->mlo_recovery_in_progress == LU_RECOVERY_RUNNING &&
                            soc->mlo_recovery_mode == LU_RECOVERY_STATE;
    if (expected != popcount8(map & ~excl) && !recovering)
        return;
    const uint32_t sw = wal_ml_link_sw_peer_id(&rec);
    const qcache_peer *q = sw < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw) : nullptr;
    if (q != nullptr && q->peer != nullptr && !(q->qpeer_flags & QPEER_F_DELETING))
        requeue_waiting_tids(q->peer);
}
