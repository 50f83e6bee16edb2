/*
 * Multi-link peer set-up steps, called by wal_peer_init_ml_peer on the
 * thread of the host's peer commands, and the security handshake of a
 * station's keys across its links (see the header).
 *
 * The handshake's handlers run on "WLAN RT0" and take partner messages:
 * every field is checked against this image's record of the station
 * before anything changes, and a message that fails is dropped with an
 * error trace.
 */
#include "wal/wal_ml_peer_setup.h"

#include <cstring>

#include "hostif/hif/wal_hif_prio_mgr.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define WAL_ML_SEC_LOG_MODULE 5u
#define WAL_ML_SEC_LOG_ERR 1u
#define WAL_ML_SEC_LOG_INFO 3u
#define WAL_ML_SEC_KIND 1u
/* Modules whose blocks the reports lift. */
#define WAL_ML_SEC_MOD_ASPECTS 79u
#define WAL_ML_SEC_MOD_KIND1 23u
#define WAL_ML_SEC_TIDS 0x1FFFFu
#define WAL_ML_SEC_TIDS_BE 0x101FFFFu
#define WAL_ML_SEC_FLUSH_REASON 512u
/* assoc_ipc bit 6, toggled once a key installation completed. */
#define WAL_ML_IPC_KEY_DONE (1u << 6)
/* qcache flags the completion sets and clears. */
#define WAL_ML_QF_KEY_UPD2 (1u << 2)
#define WAL_ML_QF_KEY_UPD3 (1u << 3)
#define WAL_ML_QF_KEY_PENDING (1u << 16)
#define WAL_ML_QT_AUTH (1u << 4)

namespace {

uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t rd32(const uint8_t *p) { return rd16(p) | rd16(p + 2) << 16; }
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void wr32(uint8_t *p, uint32_t v)
{
    wr16(p, v);
    wr16(p + 2, v >> 16);
}

uint32_t sec_link_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }

/* The entry of link idx of ml when it is a link of this chip whose peer
 * lives and points at ml; none otherwise. */
qcache_peer *sec_local_entry(const wal_ml_peer *ml, uint32_t idx)
{
    if (idx >= WAL_ML_MAX_LINKS)
        return nullptr;
    const wal_ml_link &l = ml->links[idx];
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    if (!(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != platform_mlo_this_chip_id() ||
        id >= WAL_SW_PEER_ID_NONE)
        return nullptr;
    qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
    if (e == nullptr || e->peer == nullptr || e->ml_peer != ml || !(e->qpeer_flags & QPEER_F_ML_LINK) ||
        (e->qpeer_flags & QPEER_F_DELETING) || sec_link_idx(e) != idx)
        return nullptr;
    return e;
}

/* The index of the master link, or WAL_ML_LINK_IDX_NONE. */
uint32_t sec_master_idx(const wal_ml_peer *ml)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if ((ml->links[i].link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER)) ==
            (WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER))
            return i;
    return WAL_ML_LINK_IDX_NONE;
}

/* A partner's message is dropped: the reason logged, an error trace. */
#define sec_drop(fmt, a, b)                                                                                            \
    do {                                                                                                               \
        WLAN_LOG(WAL_ML_SEC_LOG_MODULE, WAL_ML_SEC_LOG_ERR, fmt, (a), (b));                                            \
        cmnos_error_trace_record();                                                                                    \
    } while (0)

/* One kind-1 message of type to hardware link dest from the own link's
 * pdev; false when it could not go. */
bool sec_send(wal_pdev *pdev, uint32_t dest_hw, uint32_t src_hw, wal_mlo_ipc_msg *m)
{
    if (pdev == nullptr || dest_hw >= WAL_MLO_IPC_LINKS)
        return false;
    m->hdr.dest_bmap = (uint8_t)(1u << dest_hw);
    m->hdr.src = (uint8_t)(src_hw & 7u);
    return wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, WAL_ML_SEC_KIND, dest_hw), m) == WAL_MLO_IPC_OK;
}

uint32_t popcount8(uint32_t v) { return (uint32_t)__builtin_popcount(v & 0xFFu); }

/* The master's step of a multi-link key: src_hw's bit goes into the
 * pending bitmap; once every link has sent its key the master link's peer
 * blocks for the key's completion, once per installation.  The pairwise
 * key's flush takes the frames the master link had queued at its own
 * installation: a partner's key may come after the master link's host
 * had its answer and sent frames for the new key. */
void sec_set_key_master(wal_ml_peer *ml, uint32_t src_hw, const wal_ml_set_key_fields &k)
{
    const uint8_t bit = (uint8_t)(1u << src_hw);
    const uint8_t before = __atomic_fetch_or(&ml->mlo->set_key_pending_bmap, bit, __ATOMIC_SEQ_CST);
    const uint8_t bmap = (uint8_t)(before | bit);
    const uint32_t master = sec_master_idx(ml);
    qcache_peer *e = master != WAL_ML_LINK_IDX_NONE ? sec_local_entry(ml, master) : nullptr;
    /* The mark is taken when the master's own key is first recorded (its
     * key path marks when it sets the bit itself): the same key handed on
     * again later leaves the frames its host queued since alone. */
    if (e != nullptr && k.set_key_type == WAL_ML_SET_KEY_UCAST && src_hw == wal_ml_link_hw(&ml->links[master]) &&
        !(before & bit))
        wal_peer_flush_tids_mark(e->peer, WAL_KEY_UCAST_TID_MASK);
    WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
             WAL_ML_SEC_LOG_INFO,
             "security: wal_ml_set_key_ipc_handler mlo->set_key_pending_bmap %d peer_id:%d hw_link_id: %d "
             "ml_peer_flag: 0x%08x\n ",
             bmap,
             e != nullptr ? e->sw_peer_id : WAL_SW_PEER_ID_NONE,
             src_hw,
             ml->flags);
    if (popcount8(bmap) != wal_ml_peer_num_links(ml))
        return;
    if (e == nullptr) {
        /* Every link sent its key, but the master link is not one of this
         * chip's: the message went to the wrong link. */
        sec_drop("security: set key for ml_peer_id %d on a link that is not the master, hw_link_id %d",
                 wal_ml_peer_id_of(ml),
                 src_hw);
        return;
    }
    wal_peer *peer = e->peer;
    const wal_vdev *vdev = peer->vdev;
    if (vdev == nullptr)
        return;
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA) {
        if (!(ml->flags & WAL_ML_F_M4_SENT) || (ml->id_word & WAL_ML_ID_KEY))
            return;
    } else if (vdev->vdev_type == WAL_VDEV_TYPE_AP) {
        if ((peer->peer_flgs & WAL_PEER_FLGS_WAIT_M4) && !(ml->flags & WAL_ML_F_M4_SENT))
            return;
    }
    if (k.set_key_type != WAL_ML_SET_KEY_UCAST && k.set_key_type != WAL_ML_SET_KEY_MCAST)
        return;
    const wal_tx_block_cb_data cb = {k.key_type | (k.key_id & 3u) << 8 | (k.key_id_flag ? 1u : 0u) << 10,
                                     peer->sw_peer_id};
    if (k.set_key_type == WAL_ML_SET_KEY_MCAST) {
        wal_peer_flush_tids_mark(peer, WAL_KEY_MCAST_TID_MASK);
        (void)wal_peer_tx_block_with_cb(
            peer, WAL_KEY_PAUSE_MCAST, WAL_KEY_MCAST_TID_MASK, 1, ar_wal_peer_set_mcast_key_block_cb, &cb);
        return;
    }
    if (__atomic_fetch_or(&ml->mlo->security, WAL_ML_SEC_KEY_BLOCKED, __ATOMIC_SEQ_CST) & WAL_ML_SEC_KEY_BLOCKED)
        return; /* this installation's block was asked for already */
    __atomic_fetch_or(&ml->id_word, WAL_ML_ID_KEY, __ATOMIC_SEQ_CST);
    wal_tx_block_cb_data ucb = cb;
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA && k.peer_key)
        ucb.cookie |= WAL_KEY_COOKIE_VALID;
    (void)wal_peer_tx_block_with_cb(
        peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, 1, ar_wal_peer_set_key_block_cb, &ucb);
}

/* Type 42 for the key of hardware link src_hw, relayed over the channel
 * of this chip's link from_idx to the master link master_idx, its
 * receiver unnamed: a receiver that is not the master there drops it
 * rather than relaying it on. */
bool sec_relay_key(const wal_ml_peer *ml, uint32_t from_idx, uint32_t master_idx, uint32_t src_hw,
                   const wal_ml_set_key_fields &k)
{
    const qcache_peer *from = sec_local_entry(ml, from_idx);
    if (from == nullptr || master_idx >= WAL_ML_MAX_LINKS || !(ml->links[master_idx].link_word & WAL_ML_LINK_VALID))
        return false;
    wal_mlo_ipc_msg m;
    memset(&m, 0, sizeof(m));
    m.hdr.type = WAL_ML_SET_KEY_IPC_TYPE;
    wal_ml_set_key_msg_fill(&m, ml, WAL_SW_PEER_ID_NONE, &k);
    return sec_send(from->peer->pdev, wal_ml_link_hw(&ml->links[master_idx]), src_hw, &m);
}

/* The index of this chip's link of ml whose sw_peer_id is id, or
 * WAL_ML_LINK_IDX_NONE. */
uint32_t sec_local_idx_of(const wal_ml_peer *ml, uint32_t id)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const qcache_peer *e = sec_local_entry(ml, i);
        if (e != nullptr && e->sw_peer_id == id)
            return i;
    }
    return WAL_ML_LINK_IDX_NONE;
}

}  // namespace

#define WAL_ML_TID_CREATE_TYPE 23u
#define WAL_ML_TID_CREATE_BYTES 60u
#define WAL_ML_TID_F_QDESC (1u << 4)
#define WAL_ML_SETUP_LOG_MODULE 5u
#define WAL_ML_SETUP_LOG_INFO 3u

uint32_t tid_create_send(wal_peer *peer, wal_tid *tid)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || tid == nullptr || peer->pdev == nullptr)
        return 0;
    const uint32_t own = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    const uint32_t own_hw = wal_ml_link_hw(&ml->links[own]);
    uint64_t qdesc = 0;
    if (tid->rx == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)tid->rx, &qdesc)) {
        /* A partner refuses a descriptor no memory region holds. */
        cmnos_error_trace_record();
        return 0;
    }
    /* One message per partner chip, naming the links of that chip whose
     * association parameters arrived. */
    uint32_t sent = 0, done_chips = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const uint32_t chip = wal_ml_link_chip(&ml->links[i]);
        if ((done_chips >> chip) & 1u)
            continue;
        uint32_t idx_bmap = 0, dest = 0;
        for (uint32_t j = i; j < WAL_ML_MAX_LINKS; j++) {
            const wal_ml_link &l = ml->links[j];
            if (j == own || !(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != chip ||
                !((ml->mlo->assoc_ipc >> j) & 1u))
                continue;
            idx_bmap |= 1u << j;
            dest |= 1u << wal_ml_link_hw(&l);
        }
        if (idx_bmap == 0)
            continue;
        done_chips |= 1u << chip;
        const uint32_t tidno = WAL_TID_NO(tid);
        WLAN_LOG(WAL_ML_SETUP_LOG_MODULE,
                 WAL_ML_SETUP_LOG_INFO,
                 "tlt_dbg tid_create_send  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, status_proc_mask=0x%x, "
                 "dest_idx=%u, mlo_linkidx_bmap=0x%x",
                 wal_ml_peer_id_of(ml),
                 peer->sw_peer_id,
                 tidno,
                 tid->flags,
                 dest,
                 idx_bmap);
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_ML_TID_CREATE_TYPE;
        m.hdr.dest_bmap = (uint8_t)dest;
        m.hdr.src = (uint8_t)(own_hw & 7u);
        const uint32_t w1 = wal_ml_peer_id_of(ml) | (tidno & 0x1Fu) << 16 | idx_bmap << 24;
        const uint32_t w4 = (tid->flags & WAL_ML_TID_F_QDESC) ? 1u : 0u;
        for (uint32_t b = 0; b < 4; b++) {
            m.bytes[4 + b] = (uint8_t)(w1 >> (8 * b));
            m.bytes[8 + b] = (uint8_t)(qdesc >> (8 * b));
            m.bytes[12 + b] = (uint8_t)(qdesc >> (32 + 8 * b));
            m.bytes[16 + b] = (uint8_t)(w4 >> (8 * b));
        }
        if (wal_mlo_tqm_ipc_send(chip, &m, 0) == WAL_MLO_IPC_OK)
            sent++;
    }
    if (sent != 0)
        __atomic_fetch_or(&tid->flags, WAL_TID_F_ML_CREATED, __ATOMIC_SEQ_CST);
    return sent;
}

/* Flags of the MLD-address entry. */
#define WAL_ML_MLD_AST_F_NO_BSS 0x20u
#define WAL_ML_MLD_AST_F_VDEV20 0x100u
#define WAL_ML_VDEV_TYPE6 6u
#define WAL_ML_QT_BSS (1u << 13)
#define WAL_ML_VDEV_F_MLD_AST (1u << 20)
/* The MLD address's entry with the peer's second hardware peer record. */
#define WAL_ML_MLD_AST_F_SECOND 0x101u
/* The station-address slot of the MAC that takes the vdev's address. */
#define WAL_ML_MLD_STA_ADDR_SLOT 2u
/* Third word of the second hardware peer record on a link that is not
 * the anchor: bit 9 set, bits 11-13 3, bits 14-16 clear. */
#define WAL_ML_KEY2_W2 2u
#define WAL_ML_KEY2_W2_SET (1u << 9)
#define WAL_ML_KEY2_W2_MODE_SHIFT 11
#define WAL_ML_KEY2_W2_MODE 3u
#define WAL_ML_KEY2_W2_CLEAR (7u << 14)

namespace {

/* The second hardware peer record the peer's extension record holds, or
 * null. */
uint32_t *second_peer_record(const wal_peer *peer)
{
    if (peer->ext == nullptr)
        return nullptr;
    void *rec = nullptr;
    memcpy(&rec, static_cast<const uint8_t *>(peer->ext) + WAL_PEER_EXT_KEY2_OFF, sizeof(rec));
    return static_cast<uint32_t *>(rec);
}

/* A vdev of flag bit 20: the MLD address's second entry (with the pdev's
 * option) and the vdev's address in the MAC's station-address slot. */
void mld_ast_second_entry(wal_peer *peer, const qcache_peer *e, const wal_ml_peer *ml, const uint8_t mac[6])
{
    wal_pdev *pdev = peer->pdev;
    if (pdev->ml_second_entry_opt == 1) {
        uint32_t *rec = second_peer_record(peer);
        if (rec != nullptr) {
            uint16_t idx = WAL_AST_INDEX_NONE;
            (void)wal_ast_alloc_peer(pdev, mac, rec, &idx, peer->sw_peer_id, WAL_ML_MLD_AST_F_SECOND);
            const uint32_t own = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
            if (!(ml->links[own].link_word & WAL_ML_LINK_ANCHOR)) {
                uint32_t w = rec[WAL_ML_KEY2_W2];
                w = (w & ~(7u << WAL_ML_KEY2_W2_MODE_SHIFT | WAL_ML_KEY2_W2_CLEAR)) | WAL_ML_KEY2_W2_SET |
                    WAL_ML_KEY2_W2_MODE << WAL_ML_KEY2_W2_MODE_SHIFT;
                rec[WAL_ML_KEY2_W2] = w;
            }
        }
    }
    if (pdev->whal != nullptr && peer->vdev != nullptr)
        whal_sta_addr_set(pdev->whal, WAL_ML_MLD_STA_ADDR_SLOT, peer->vdev->mac_addr);
}

}  // namespace

uint32_t wal_ml_peer_mld_ast_update(wal_peer *peer, const uint8_t peer_mld[6], const uint8_t own_mld[6])
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    const wal_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || pdev == nullptr || vdev == nullptr || peer_mld == nullptr ||
        own_mld == nullptr)
        return WAL_AST_EINVAL;
    ml->mlo->mld_ast_index = WAL_AST_INDEX_NONE;
    /* A station's entry is for its own MLD address, any other vdev's for
     * the peer's. */
    const bool sta = vdev->vdev_type == WAL_VDEV_TYPE_STA;
    const uint8_t *mac = sta ? own_mld : peer_mld;
    uint32_t flags = 0;
    if (!sta) {
        if ((vdev->vdev_type == WAL_VDEV_TYPE_AP || vdev->vdev_type == WAL_ML_VDEV_TYPE6) &&
            !(e->type_flags & WAL_ML_QT_BSS))
            flags |= WAL_ML_MLD_AST_F_NO_BSS;
        if (vdev->flags & WAL_ML_VDEV_F_MLD_AST)
            flags |= WAL_ML_MLD_AST_F_VDEV20;
    }
    /* An entry a partner link installed for the address makes room. */
    const wal_ast_handle *h = pdev->ast;
    const uint16_t old = wal_ast_find_index(pdev, mac);
    if (old != WAL_AST_INDEX_NONE && h != nullptr && h->entry_state != nullptr && old < h->num_ast_entries &&
        (h->entry_state[old] & WAL_AST_STATE_PARTNER))
        (void)wal_ast_ml_partner_entry_del(pdev, old);
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t st = wal_ast_alloc_peer(pdev, mac, peer->sw_peer_key, &idx, peer->sw_peer_id, flags);
    if (st != WAL_AST_OK && st != WAL_AST_EEXIST)
        return st;
    if (st == WAL_AST_EEXIST)
        idx = wal_ast_find_index(pdev, mac);
    ml->mlo->mld_ast_index = idx;
    if (!sta && (vdev->flags & WAL_ML_VDEV_F_MLD_AST))
        mld_ast_second_entry(peer, e, ml, mac);
    /* An access point's link affiliated with partner links announces the
     * entry to them. */
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && vdev->ml_partner_cnt != 0 && idx != WAL_AST_INDEX_NONE && h != nullptr &&
        h->entry_state != nullptr && idx < h->num_ast_entries) {
        h->entry_state[idx] |= WAL_AST_STATE_ANNOUNCED;
        wal_ast_ml_entry_announce(pdev, idx, WAL_AST_ML_OP_ADD, flags & WAL_ML_MLD_AST_F_NO_BSS);
    }
    return WAL_AST_OK;
}

#define WAL_ML_MAP_MSG_ID 63u
#define WAL_ML_MAP_BYTES 44u
#define WAL_ML_MAP_KIND_OFF 40u
#define WAL_ML_MAP_THREAD 0u /* "WLAN_HIF" */

uint32_t wal_ml_peer_map_notify(wal_peer *peer, uint32_t kind)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || (kind != WAL_ML_MAP_KIND_MAP && kind != WAL_ML_MAP_KIND_UNMAP))
        return 0;
    const uint16_t ast = ml->mlo->mld_ast_index;
    if (kind == WAL_ML_MAP_KIND_MAP && ast == WAL_AST_INDEX_NONE)
        return 0;
    if (wal_hif_prio_mgr_htt_admit(const_cast<uint8_t *>(ml->mlo->mld_mac)) != 0)
        return 0;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WAL_ML_MAP_THREAD);
    uint8_t *p = t != nullptr ? (uint8_t *)cmnos_thread_msg_reserve(t, WAL_ML_MAP_MSG_ID, WAL_ML_MAP_BYTES) : nullptr;
    if (p == nullptr) {
        cmnos_error_trace_record();
        return 0;
    }
    memset(p, 0, WAL_ML_MAP_BYTES);
    wr16(p, wal_ml_peer_id_of(ml));
    wr32(p + WAL_ML_MAP_KIND_OFF, kind);
    if (kind == WAL_ML_MAP_KIND_MAP) {
        const uint32_t chip = (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u;
        p[2] = (uint8_t)((wal_ml_peer_num_links(ml) & 3u) | chip << 3);
        memcpy(p + 3, ml->mlo->mld_mac, 6);
        wr16(p + 9, ast);
        p[11] = (uint8_t)(1u | chip << 1);
        const wal_ast_handle *h = peer->pdev != nullptr ? peer->pdev->ast : nullptr;
        const uint32_t hash =
            h != nullptr && h->entries != nullptr && ast < h->num_ast_entries ? wal_ast_entry_hash(h, ast) & 0xFu : 0u;
        wr32(p + 12, hash << 8);
        for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
            const wal_ml_link &l = ml->links[i];
            if (!(l.link_word & WAL_ML_LINK_VALID))
                continue;
            uint8_t *le = p + 22 + 4 * i;
            wr16(le, wal_ml_link_sw_peer_id(&l));
            le[2] = (uint8_t)(l.peer_word >> 16);
            le[3] = (uint8_t)wal_ml_link_chip(&l);
        }
    }
    cmnos_thread_msg_post(t);
    return 1;
}

void wal_ml_peer_sec_block_cb(const wal_tx_pause_rsp *rsp) { (void)rsp; }

void wal_ml_peer_set_key_header_update(qcache_peer *e, uint32_t cookie)
{
    (void)cookie;
    (void)wal_ml_peer_partner_keys_tell(e);
}

/* ---- the association's parameters to the partner links ------------------------------------ */

#define WAL_ML_ASSOC_IPC_TYPE 33u
#define WAL_ML_ASSOC_IPC_KIND 1u

uint32_t wal_ml_peer_send_assoc_ipc(wal_peer *peer, const uint8_t mld[6])
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || mld == nullptr)
        return 0;
    const uint32_t own = (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u;
    const wal_ml_link &me = ml->links[own];
    const uint32_t vdev_id = (me.peer_word >> 16) & 0xFFu;
    uint32_t sent = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own || !(l.link_word & WAL_ML_LINK_VALID))
            continue;
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_ML_ASSOC_IPC_TYPE;
        const uint32_t dest = wal_ml_link_hw(&l);
        m.hdr.dest_bmap = (uint8_t)(1u << dest);
        m.hdr.src = (uint8_t)(wal_ml_link_hw(&me) & 7u);
        memcpy(&m.bytes[4], mld, 6);
        const uint32_t w3 = wal_ml_peer_id_of(ml) | (uint32_t)peer->sw_peer_id << 16;
        const uint32_t w4 = own | (wal_ml_peer_num_links(ml) & 3u) << 5 | ((l.peer_word >> 16) & 0xFFu) << 7 |
                            (uint32_t)(ml->flags_byte & WAL_ML_FB_PARTNER_CHIP) << 15;
        const uint32_t w5 = (me.link_word & 0x3FFFFu) | ((me.link_word & WAL_ML_LINK_MASTER) ? 1u << 18 : 0u) |
                            ((me.link_word & WAL_ML_LINK_ANCHOR) ? 1u << 19 : 0u) | vdev_id << 20;
        for (uint32_t b = 0; b < 4; b++) {
            m.bytes[12 + b] = (uint8_t)(w3 >> (8 * b));
            m.bytes[16 + b] = (uint8_t)(w4 >> (8 * b));
            m.bytes[20 + b] = (uint8_t)(w5 >> (8 * b));
        }
        if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(peer->pdev, WAL_ML_ASSOC_IPC_KIND, dest), &m) == WAL_MLO_IPC_OK)
            sent++;
    }
    return sent;
}

/* ---- the security handshake ------------------------------------------------------------------ */

void wal_ml_set_key_ipc_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_ML_SET_KEY_IPC_BYTES) {
        sec_drop("security: wal_ml_set_key_ipc_handler short message %d of %d", len, WAL_ML_SET_KEY_IPC_BYTES);
        return;
    }
    wal_ml_set_key_fields k;
    const uint32_t w1 = rd32(msg + 4);
    k.set_key_type = (w1 >> 16) & 7u;
    k.key_id = (w1 >> 19) & 0xFFu;
    k.key_id_flag = (w1 >> 27) & 1u;
    k.peer_key = rd32(msg + 8);
    k.key_type = rd16(msg + 12);
    const uint32_t rx_id = rd16(msg + 4), ml_peer_id = rd16(msg + 14), src_hw = WAL_MLO_MSG_SRC_LINK(msg[2]);
    WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
             WAL_ML_SEC_LOG_INFO,
             "security: wal_ml_set_key_ipc_handler peer_key %d key_type %d set_key_type %d key_id %d "
             "set_key_id_flag %d\n",
             k.peer_key,
             k.key_type,
             k.set_key_type,
             k.key_id,
             k.key_id_flag);
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (ml == nullptr || ml->mlo == nullptr) {
        sec_drop("security: wal_ml_set_key_ipc_handler no ml_peer %d, hw_link_id %d", ml_peer_id, src_hw);
        return;
    }
    if (k.key_id >= WAL_KEY_SLOTS || k.key_type >= WAL_KEY_TYPES || k.set_key_type > WAL_ML_SET_KEY_MCAST) {
        sec_drop("security: wal_ml_set_key_ipc_handler bad key, key_id %d key_type %d", k.key_id, k.key_type);
        return;
    }
    /* The sender must be one of the station's links. */
    const uint32_t src_idx = wal_ml_peer_link_idx_by_hw_link(ml, src_hw);
    if (src_idx == WAL_ML_LINK_IDX_NONE) {
        sec_drop("security: wal_ml_set_key_ipc_handler hw_link_id %d is no link of ml_peer %d", src_hw, ml_peer_id);
        return;
    }
    /* A receiver the sender names is the master link's peer here; none
     * (a sender that did not learn it yet) means the same peer. */
    const uint32_t master = sec_master_idx(ml);
    const qcache_peer *me = master != WAL_ML_LINK_IDX_NONE ? sec_local_entry(ml, master) : nullptr;
    const uint32_t named = rx_id != WAL_SW_PEER_ID_NONE ? sec_local_idx_of(ml, rx_id) : WAL_ML_LINK_IDX_NONE;
    if (named != WAL_ML_LINK_IDX_NONE && named != master && master != WAL_ML_LINK_IDX_NONE) {
        /* The sender named this chip's link, which was the master when it
         * sent: the primary link has moved since.  The key goes to the
         * master now, here or on its chip. */
        if (me != nullptr)
            sec_set_key_master(ml, src_hw, k);
        else if (!sec_relay_key(ml, named, master, src_hw, k))
            sec_drop(
                "security: set key of ml_peer %d from hw_link_id %d not relayed to the master", ml_peer_id, src_hw);
        return;
    }
    if (rx_id != WAL_SW_PEER_ID_NONE && (me == nullptr || me->sw_peer_id != rx_id)) {
        sec_drop("security: wal_ml_set_key_ipc_handler sw_peer_id %d is not the master link's, ml_peer %d",
                 rx_id,
                 ml_peer_id);
        return;
    }
    sec_set_key_master(ml, src_hw, k);
}

void wal_ml_peer_set_key_local(qcache_peer *e, const wal_ml_set_key_fields *k)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || k == nullptr)
        return;
    const uint32_t own = sec_link_idx(e);
    if (!(ml->links[own].link_word & WAL_ML_LINK_MASTER)) {
        sec_drop("security: set key of sw_peer_id %d on link %d that is not the master", e->sw_peer_id, own);
        return;
    }
    sec_set_key_master(ml, wal_ml_link_hw(&ml->links[own]), *k);
}

void wal_ml_set_key_msg_fill(wal_mlo_ipc_msg *m, const wal_ml_peer *ml, uint32_t rx_sw_peer_id,
                             const wal_ml_set_key_fields *k)
{
    wr32(&m->bytes[4],
         (rx_sw_peer_id & 0xFFFFu) | (k->set_key_type & 7u) << 16 | (k->key_id & 0xFFu) << 19 |
             (k->key_id_flag ? 1u : 0u) << 27);
    wr32(&m->bytes[8], k->peer_key);
    wr32(&m->bytes[12], (k->key_type & 0xFFFFu) | wal_ml_peer_id_of(ml) << 16);
}

void wal_ml_peer_key_handover(qcache_peer *e)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || e->peer == nullptr)
        return;
    const uint32_t own = sec_link_idx(e), master = sec_master_idx(ml);
    if ((ml->links[own].link_word & WAL_ML_LINK_MASTER) || master == WAL_ML_LINK_IDX_NONE)
        return;
    wal_ml_peer_mlo *mlo = ml->mlo;
    const uint8_t bmap = __atomic_exchange_n(&mlo->set_key_pending_bmap, (uint8_t)0, __ATOMIC_SEQ_CST);
    const uint32_t sec =
        __atomic_fetch_and(&mlo->security, ~(WAL_ML_SEC_KEY_BLOCKED | WAL_ML_SEC_KEY_TOLD), __ATOMIC_SEQ_CST);
    __atomic_store_n(&mlo->key_report_links[WAL_ML_KEY_REPORT_KIND_KEYS - 1], (uint8_t)0, __ATOMIC_SEQ_CST);
    if (bmap == 0 && !(sec & WAL_ML_SEC_KEY_TOLD))
        return;
    WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
             WAL_ML_SEC_LOG_INFO,
             "security: key handshake of ml_peer_id %d handed to the master link, set_key_pending_bmap %d",
             wal_ml_peer_id_of(ml),
             bmap);
    /* A block whose completion told the partners waits for their reports,
     * which now go to the new master: it is lifted here.  A completion
     * still to come lifts its block itself, this link being no master. */
    if (sec & WAL_ML_SEC_KEY_TOLD)
        (void)wal_peer_tx_unblock_with_cb(e->peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, nullptr, nullptr);
    /* The keys are the station's one pairwise key: with this link's own
     * among them, its entry gives the type and id of every link handed
     * on; without, the marks go on with no key, and the new master
     * completes on this link's key when it comes. */
    const uint32_t own_hw = wal_ml_link_hw(&ml->links[own]);
    const uint32_t flags = (bmap & (1u << own_hw)) ? wal_peer_key_flags_of(e->peer) : 0u;
    wal_ml_set_key_fields k = {};
    k.set_key_type = WAL_ML_SET_KEY_UCAST;
    k.key_type = (flags & WAL_KEY_COOKIE_VALID) ? (flags & 0xFFu) : WAL_KEY_TYPE_NONE;
    k.key_id = (flags & WAL_KEY_COOKIE_VALID) ? (flags >> 8) & 3u : 0u;
    k.key_id_flag = 1;
    for (uint32_t hw = 0; hw < 8; hw++) {
        if (!(bmap & (1u << hw)) || wal_ml_peer_link_idx_by_hw_link(ml, hw) == WAL_ML_LINK_IDX_NONE)
            continue;
        if (!sec_relay_key(ml, own, master, hw, k))
            cmnos_error_trace_record();
    }
}

bool wal_ml_peer_send_key_report(wal_ml_peer *ml, uint32_t own_idx, uint32_t target_idx, uint32_t kind)
{
    if (ml == nullptr || own_idx >= WAL_ML_MAX_LINKS || target_idx >= WAL_ML_MAX_LINKS)
        return false;
    const qcache_peer *e = sec_local_entry(ml, own_idx);
    const wal_ml_link &target = ml->links[target_idx];
    if (e == nullptr || !(target.link_word & WAL_ML_LINK_VALID))
        return false;
    wal_mlo_ipc_msg m;
    memset(&m, 0, sizeof(m));
    m.hdr.type = WAL_ML_KEY_REPORT_TYPE;
    wr32(&m.bytes[4], wal_ml_peer_id_of(ml) | own_idx << 16 | target_idx << 18);
    wr32(&m.bytes[8], kind);
    return sec_send(e->peer->pdev, wal_ml_link_hw(&target), wal_ml_link_hw(&ml->links[own_idx]), &m);
}

void wal_ml_peer_sec_progress(wal_ml_peer *ml, uint32_t kind)
{
    if (ml == nullptr || ml->mlo == nullptr || kind > WAL_ML_KEY_REPORT_KIND_FLUSH)
        return;
    const uint32_t master = sec_master_idx(ml);
    qcache_peer *e = master != WAL_ML_LINK_IDX_NONE ? sec_local_entry(ml, master) : nullptr;
    if (e == nullptr)
        return;
    wal_peer *peer = e->peer;
    wal_ml_peer_mlo *mlo = ml->mlo;
    if (kind == WAL_ML_KEY_REPORT_KIND_ASPECTS) {
        const uint32_t expected = mlo->security & WAL_ML_SEC_ASPECT_EXPECTED_MASK;
        const uint32_t reported = (mlo->security >> WAL_ML_SEC_ASPECT_REPORTED_SHIFT) & WAL_ML_SEC_ASPECT_EXPECTED_MASK;
        if (expected != reported)
            return;
        mlo->security &=
            ~(WAL_ML_SEC_ASPECT_EXPECTED_MASK | WAL_ML_SEC_ASPECT_EXPECTED_MASK << WAL_ML_SEC_ASPECT_REPORTED_SHIFT);
        (void)wal_peer_tx_unblock_with_cb(peer, WAL_ML_SEC_MOD_ASPECTS, WAL_ML_SEC_TIDS, nullptr, nullptr);
        return;
    }
    /* Kinds 1-3 complete once every partner link reported: one bit per
     * reporting link, so a repeated report is no second partner. */
    uint8_t &links = mlo->key_report_links[kind - 1];
    const uint32_t partners = wal_ml_peer_num_links(ml) > 0 ? wal_ml_peer_num_links(ml) - 1u : 0u;
    if (popcount8(links) != partners)
        return;
    if (kind == WAL_ML_KEY_REPORT_KIND_KEYS && !(mlo->security & WAL_ML_SEC_KEY_BLOCKED)) {
        /* No installation waits for these reports: a late or repeated
         * report lifts nothing. */
        links = 0;
        sec_drop("security: key report for ml_peer_id %d without a pending key, links 0x%x",
                 wal_ml_peer_id_of(ml),
                 partners);
        return;
    }
    links = 0;
    if (kind == WAL_ML_KEY_REPORT_KIND_PARTNER) {
        (void)wal_peer_tx_unblock_with_cb(peer, WAL_ML_SEC_MOD_KIND1, WAL_ML_SEC_TIDS_BE, nullptr, nullptr);
        return;
    }
    if (kind == WAL_ML_KEY_REPORT_KIND_FLUSH) {
        __atomic_fetch_and(&e->qpeer_flags, ~WAL_ML_QF_KEY_PENDING, __ATOMIC_SEQ_CST);
        WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
                 WAL_ML_SEC_LOG_INFO,
                 "security: run tid flush for master mcast_key_size_update %d ml_peer->num_links %d\n",
                 1u,
                 wal_ml_peer_num_links(ml));
        (void)_wal_peer_flush_tids(peer, WAL_ML_SEC_TIDS, WAL_ML_SEC_FLUSH_REASON, 0);
        return;
    }
    mlo->assoc_ipc ^= WAL_ML_IPC_KEY_DONE;
    __atomic_store_n(&mlo->set_key_pending_bmap, (uint8_t)0, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&mlo->security, ~(WAL_ML_SEC_KEY_BLOCKED | WAL_ML_SEC_KEY_TOLD), __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&e->qpeer_flags, ~WAL_ML_QF_KEY_PENDING, __ATOMIC_SEQ_CST);
    if (e->type_flags & WAL_ML_QT_AUTH)
        __atomic_fetch_or(&e->qpeer_flags, WAL_ML_QF_KEY_UPD3, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&e->qpeer_flags, ~WAL_ML_QF_KEY_UPD2, __ATOMIC_SEQ_CST);
    WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
             WAL_ML_SEC_LOG_INFO,
             "security: unblock connection through master link: peer:%p  peer_flags:%02x",
             (uint32_t)(uintptr_t)peer,
             peer->peer_flgs);
    (void)wal_peer_tx_unblock_with_cb(peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, nullptr, nullptr);
}

void wal_ml_peer_key_report_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_ML_KEY_REPORT_BYTES) {
        sec_drop("security: key report short message %d of %d", len, WAL_ML_KEY_REPORT_BYTES);
        return;
    }
    const uint32_t w1 = rd32(msg + 4), kind = rd32(msg + 8);
    const uint32_t ml_peer_id = w1 & 0xFFFu, sender = (w1 >> 16) & 3u, master = (w1 >> 18) & 3u;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (ml == nullptr || ml->mlo == nullptr || kind > WAL_ML_KEY_REPORT_KIND_FLUSH) {
        sec_drop("security: key report for ml_peer %d of kind %d dropped", ml_peer_id, kind);
        return;
    }
    /* Only the master link takes reports, and only from another valid
     * link of the station that the message's source link is. */
    const wal_ml_link &from = ml->links[sender];
    if (master != sec_master_idx(ml) || sec_local_entry(ml, master) == nullptr || sender == master ||
        !(from.link_word & WAL_ML_LINK_VALID) || wal_ml_link_hw(&from) != WAL_MLO_MSG_SRC_LINK(msg[2])) {
        sec_drop("security: key report for ml_peer %d from link %d dropped", ml_peer_id, sender);
        return;
    }
    if (kind == WAL_ML_KEY_REPORT_KIND_ASPECTS)
        __atomic_fetch_or(&ml->mlo->security, 1u << (WAL_ML_SEC_ASPECT_REPORTED_SHIFT + sender), __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_or(&ml->mlo->key_report_links[kind - 1], (uint8_t)(1u << sender), __ATOMIC_SEQ_CST);
    wal_ml_peer_sec_progress(ml, kind);
}

void wal_ml_peer_partner_keys_kind1(qcache_peer *e)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || e->peer == nullptr)
        return;
    const uint32_t own = sec_link_idx(e);
    if (ml->links[own].link_word & WAL_ML_LINK_MASTER) {
        wal_ml_peer_sec_progress(ml, WAL_ML_KEY_REPORT_KIND_PARTNER);
        return;
    }
    __atomic_fetch_or(&e->qpeer_flags, WAL_ML_QF_PARTNER_KEYS, __ATOMIC_SEQ_CST);
    const uint32_t master = sec_master_idx(ml);
    if (master == WAL_ML_LINK_IDX_NONE || !wal_ml_peer_send_key_report(ml, own, master, WAL_ML_KEY_REPORT_KIND_PARTNER))
        cmnos_error_trace_record();
}

void wal_ml_peer_partner_keys_kind2(qcache_peer *e, uint32_t key_flags)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || e->peer == nullptr)
        return;
    const uint32_t own = sec_link_idx(e);
    if (ml->links[own].link_word & WAL_ML_LINK_MASTER) {
        wal_ml_peer_sec_progress(ml, WAL_ML_KEY_REPORT_KIND_KEYS);
        return;
    }
    wal_peer *peer = e->peer;
    if (peer->vdev == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    wal_peer_key_partner_apply(peer, key_flags);
    __atomic_fetch_and(&e->qpeer_flags, ~WAL_ML_QF_KEY_PENDING, __ATOMIC_SEQ_CST);
    __atomic_store_n(&ml->mlo->set_key_pending_bmap, (uint8_t)0, __ATOMIC_SEQ_CST);
    if (e->type_flags & WAL_ML_QT_AUTH)
        __atomic_fetch_or(&e->qpeer_flags, WAL_ML_QF_KEY_UPD3, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&e->qpeer_flags, ~WAL_ML_QF_KEY_UPD2, __ATOMIC_SEQ_CST);
    WLAN_LOG(WAL_ML_SEC_LOG_MODULE,
             WAL_ML_SEC_LOG_INFO,
             "security: setting partner link keys aspects peer:%p  peer_flags:%02x",
             (uint32_t)(uintptr_t)peer,
             peer->peer_flgs);
    const uint32_t master = sec_master_idx(ml);
    if (master != WAL_ML_LINK_IDX_NONE)
        (void)wal_ml_peer_send_key_report(ml, own, master, WAL_ML_KEY_REPORT_KIND_KEYS);
}

void wal_ml_peer_key_aspects_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_ML_KEY_ASPECTS_BYTES) {
        sec_drop("security: key aspects short message %d of %d", len, WAL_ML_KEY_ASPECTS_BYTES);
        return;
    }
    const uint32_t w1 = rd32(msg + 4), ml_peer_id = rd16(msg + 4);
    const uint32_t sender = (w1 >> 16) & 3u, receiver = (w1 >> 18) & 3u, flags = (w1 >> 20) & 7u;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (ml == nullptr || ml->mlo == nullptr || sender == receiver ||
        !(ml->links[sender].link_word & WAL_ML_LINK_VALID) ||
        wal_ml_link_hw(&ml->links[sender]) != WAL_MLO_MSG_SRC_LINK(msg[2])) {
        sec_drop("security: key aspects for ml_peer %d from link %d dropped", ml_peer_id, sender);
        return;
    }
    qcache_peer *e = sec_local_entry(ml, receiver);
    if (w1 & WAL_ML_KEY_ASPECTS_KEYS) {
        /* The master's key is in effect: this link applies its own. */
        if (e == nullptr || sender != sec_master_idx(ml)) {
            sec_drop("security: keys of ml_peer %d from link %d that is not the master", ml_peer_id, sender);
            return;
        }
        wal_ml_peer_partner_keys_kind2(e, rd32(msg + 8));
        return;
    }
    if (e != nullptr && e->peer->vdev != nullptr && !(e->peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS)) {
        wal_vdev *v = e->peer->vdev;
        v->sec_word = (v->sec_word & ~(7u << WAL_VDEV_SEC_ML_ASPECTS_SHIFT)) | flags << WAL_VDEV_SEC_ML_ASPECTS_SHIFT;
        wal_peer_set_key_params(e->peer);
    }
    /* The report goes from the receiver's link, which must be one of this
     * chip's to send it. */
    if (!wal_ml_peer_send_key_report(ml, receiver, sender, WAL_ML_KEY_REPORT_KIND_ASPECTS))
        cmnos_error_trace_record();
}

bool wal_ml_peer_partner_keys_tell(qcache_peer *e)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || e->peer == nullptr)
        return false;
    const uint32_t own = sec_link_idx(e);
    if (!(ml->links[own].link_word & WAL_ML_LINK_MASTER) || !(ml->mlo->security & WAL_ML_SEC_KEY_BLOCKED))
        return false;
    if (__atomic_fetch_or(&ml->mlo->security, WAL_ML_SEC_KEY_TOLD, __ATOMIC_SEQ_CST) & WAL_ML_SEC_KEY_TOLD)
        return true;
    const uint32_t key_flags = wal_peer_key_flags_of(e->peer);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own || !(l.link_word & WAL_ML_LINK_VALID))
            continue;
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_ML_KEY_ASPECTS_TYPE;
        wr32(&m.bytes[4], wal_ml_peer_id_of(ml) | own << 16 | i << 18 | WAL_ML_KEY_ASPECTS_KEYS);
        wr32(&m.bytes[8], key_flags);
        if (!sec_send(e->peer->pdev, wal_ml_link_hw(&l), wal_ml_link_hw(&ml->links[own]), &m))
            cmnos_error_trace_record();
    }
    /* A station with no partner link completes at once. */
    wal_ml_peer_sec_progress(ml, WAL_ML_KEY_REPORT_KIND_KEYS);
    return true;
}

bool wal_ml_peer_key_handshake_open(const qcache_peer *e)
{
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr || ml->mlo == nullptr || !(ml->links[sec_link_idx(e)].link_word & WAL_ML_LINK_MASTER))
        return false;
    return (__atomic_load_n(&ml->mlo->security, __ATOMIC_SEQ_CST) & WAL_ML_SEC_KEY_BLOCKED) != 0;
}
