/*
 * Peer keys: _wal_peer_set_key and the completions that apply a key's
 * transmit half, plus the small per-peer security setters.
 *
 * Flow of one key (key manager on "WLAN BE"):
 *   1. check the peer and the host's fields; a refused key changes nothing;
 *   2. choose the receive entry (the peer's own sw_peer_key, or a separate
 *      multicast entry made on the first group key), write the key words,
 *      the slot valid bit, the default key id and the cipher code, and the
 *      cipher code of the address search entry, then commit it;
 *   3. record the slot as the peer's pairwise or the vdev's group key
 *      entry, with the peer's key state (wal_key_entry.h);
 *   4. apply the transmit half: block the TIDs and finish in the block's
 *      completion, or wait for message 4 of the handshake (peer event
 *      0x4000000 raised by wal_peer_pm4_sent_handler), or apply at once.
 * The completions run on the transmit threads and find the peer again by
 * sw_peer_id; a peer gone or being deleted makes them return unchanged.
 *
 * A link of a multi-link peer marks its hardware link in the station's
 * set_key_pending_bmap and hands its pairwise key to the master link
 * (wal_ml_peer_send_set_key): the master blocks the station's TIDs once
 * every link sent its key, and the security handshake of the multi-link
 * layer (wal_ml_peer_setup.h) applies every link's transmit half and lifts
 * the block.
 */
#include "wal/wal_peer_key.h"

#include "wal/wal_peer_key_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_ast.h"
#include "wal/wal_key_entry.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_vdev.h"

#define WAL_PEER_KEY_LOG_MODULE 5u
#define WAL_PEER_KEY_LOG_ERR 1u
#define WAL_PEER_KEY_LOG_INFO 3u
#define WAL_PEER_KEY_TRACE_CATEGORY 3u

/* Trace record kinds. */
#define KEY_TRACE_SET 5u
#define KEY_TRACE_UCAST_CB 6u
#define KEY_TRACE_MCAST_CB 7u
#define KEY_TRACE_FLUSH 8u
#define KEY_TRACE_UNBLOCK 10u
#define KEY_TRACE_PM4 13u

/* Flush reasons of the completions. */
#define KEY_FLUSH_REASON_UCAST 8u
#define KEY_FLUSH_REASON_MCAST 0x200u

/* The codes of the ciphers the MAC's crypto engine enciphers are the
 * chip's. */
const uint8_t wal_key_cipher_code[WAL_KEY_TYPES] = {7,
                                                    3,
                                                    1,
                                                    0,
                                                    4,
                                                    2,
                                                    PEER_REC_CODE_CCMP128,
                                                    5,
                                                    PEER_REC_CODE_CCMP256,
                                                    PEER_REC_CODE_GCMP128,
                                                    PEER_REC_CODE_GCMP256,
                                                    11};

namespace {

wal_peer_key_settings g_settings;

uint32_t rd32(const uint8_t *p, uint32_t off)
{
    uint32_t v;
    memcpy(&v, p + off, 4);
    return v;
}

void wr32(uint8_t *p, uint32_t off, uint32_t v) { memcpy(p + off, &v, 4); }

void flags_or(volatile uint32_t *w, uint32_t bits) { __atomic_fetch_or(w, bits, __ATOMIC_SEQ_CST); }

void flags_and(volatile uint32_t *w, uint32_t mask) { __atomic_fetch_and(w, mask, __ATOMIC_SEQ_CST); }

/* Little-endian word i of bytes[0 .. len), zero past len. */
uint32_t key_word(const uint8_t *bytes, uint32_t len, uint32_t i)
{
    uint32_t w = 0;
    for (uint32_t b = 0; b < 4; b++) {
        const uint32_t at = i * 4 + b;
        if (at < len)
            w |= (uint32_t)bytes[at] << (8 * b);
    }
    return w;
}

/* Writes (len + 3) / 4 words, at most max_words, of bytes at dst. */
void key_words_write(uint8_t *dst, const uint8_t *bytes, uint32_t len, uint32_t max_words)
{
    if (len > max_words * 4)
        len = max_words * 4;
    const uint32_t words = (len + 3) / 4;
    for (uint32_t i = 0; i < words; i++)
        wr32(dst, i * 4, key_word(bytes, len, i));
}

uint32_t mac_id_of(const wal_peer *peer) { return peer->pdev != nullptr ? peer->pdev->mac_id : 0u; }

void key_trace(const wal_peer *peer, const qcache_peer *q, uint32_t kind, uint32_t last)
{
    uint32_t rec[5] = {kind, peer->peer_flgs, q->qpeer_flags, peer->sw_peer_id, last};
    const uint32_t code =
        WAL_KEY_TRACE_CODE + ((cmnos_thread_get_current_id() & 0x1Fu) << 8) + ((mac_id_of(peer) & 3u) << 28);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, WAL_PEER_KEY_TRACE_CATEGORY, rec, sizeof(rec));
}

/* The key the peer transmits with takes effect (value its entry, 0 none).
 * A new temporal key's packet numbers start at 1, as 802.11 numbers them
 * (a receiver's replay counter starts at 0 and refuses 0): the peer's
 * software counter and each TID's go back to 1. */
void key_param_set(wal_peer *peer, uint32_t value)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_KEY, value);
    if (value == 0)
        return;
    static const uint32_t first[4] = {1, 0, 0, 0};
    pn_alloc_peer_ctr_set(peer->sw_peer_id, 1, 0);
    for (uint32_t t = 0; t < WAL_MAX_TIDS; t++)
        wal_peer_tid_set_pn(peer, first, t);
}

uint32_t key_ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

/* The cipher code into the transmit entry, with the key-active bit. */
void txe_cipher_write(uint8_t *txe, uint32_t code)
{
    uint32_t w = rd32(txe, WAL_TXE_CIPHER_OFF);
    w = (w & ~WAL_TXE_CIPHER_MASK) | ((code & 0xFu) << WAL_TXE_CIPHER_SHIFT);
    wr32(txe, WAL_TXE_CIPHER_OFF, w);
    if (code == WAL_CIPHER_CODE_NONE)
        txe[WAL_TXE_KEY_STATE_OFF + 1] &= (uint8_t)~WAL_TXE_KEY_ACTIVE;
    else
        txe[WAL_TXE_KEY_STATE_OFF + 1] |= WAL_TXE_KEY_ACTIVE;
}

/* TQM confirmations of a key update: the context is the sw_peer_id. */
void key_tqm_unblock_done(void *arg, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    wal_tqm_setkey_update_unblock_cb_func(arg, nullptr, (uint32_t)(uintptr_t)arg);
}

void key_tqm_sync_done(void *arg, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    wal_tqm_setkey_update_sync_cb_func(arg, nullptr, (uint32_t)(uintptr_t)arg);
}

/* The unblock step of one link of a multi-link peer. */
void key_link_unblock(wal_peer *link_peer, void *arg, uint32_t sw_peer_id, uint32_t data)
{
    (void)link_peer, (void)arg, (void)data;
    wal_tqm_setkey_update_unblock_cb_func(nullptr, nullptr, sw_peer_id);
}

/* Asks the TQM to take the new key for the peer on the calling thread's
 * command queue and runs done there (message 50) once the command's status
 * came back; without TQM key-update commands, without a command queue of
 * this thread, or when the command cannot be sent, done runs at once, so
 * the peer is never left blocked. */
void key_tqm_update(wal_peer *peer, wal_tqm_cb_t done, uint32_t cookie)
{
    void *arg = (void *)(uintptr_t)cookie;
    const uint32_t me = cmnos_thread_get_current_id();
    wal_tqm_cmdq *cmdq = g_settings.skip_tqm_key_update == 0 ? wal_tqm_cmdq_of_thread(me, 0) : nullptr;
    if (cmdq != nullptr &&
        wal_tqm_send_cmd(
            cmdq, WAL_TQM_CMD_KEY_UPDATE, peer->sw_peer_id, 0, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) == 0) {
        wal_tqm_flush_cmdq(cmdq);
        wal_tqm_flush_cmdq_cb_set(cmdq, done, arg, me);
        return;
    }
    done(arg, 0, 0, 0);
}

bool peer_gone(const qcache_peer *q)
{
    return q == nullptr || q->peer == nullptr || q->peer->vdev == nullptr || (q->qpeer_flags & QPEER_F_DELETING) ||
           (q->peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS);
}

uint8_t *ext_of(const wal_peer *peer) { return (uint8_t *)peer->ext; }

uint16_t ext16(const wal_peer *peer, uint32_t off)
{
    uint16_t v = WAL_AST_INDEX_NONE;
    if (peer->ext != nullptr)
        memcpy(&v, ext_of(peer) + off, 2);
    return v;
}

uint32_t ext_sec_state(const wal_peer *peer)
{
    return peer->ext != nullptr ? rd32(ext_of(peer), WAL_PEER_EXT_SEC_STATE_OFF) : 0u;
}

/* A station keeps its last two group key ids, newest first. */
void mcast_key_id_update(wal_peer *peer, uint32_t key_id)
{
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "_wal_peer_mcast_key_id_update: peer :%0x key_id:%d",
             key_ptr_word(peer),
             key_id);
    uint8_t *h = ext_of(peer);
    if (h == nullptr)
        return;
    h += WAL_PEER_EXT_MCAST_KEY_HIST_OFF;
    const uint8_t now = (uint8_t)(WAL_KEY_HIST_VALID | (key_id & 3u));
    if (h[0] == now)
        return;
    h[1] = h[0];
    h[0] = now;
}

/* The receive entry of the key: *key and *ast_index, or a status. */
uint32_t key_entry_choose(wal_peer *peer, qcache_peer *q, uint32_t mcast, void **key, uint16_t *ast_index)
{
    wal_vdev *vdev = peer->vdev;
    wal_pdev *pdev = peer->pdev;
    uint8_t mac[6];
    wal_peer_copy_mac_addr(pdev, peer->ast_index, mac);
    if (mcast && (vdev->flags & WAL_VDEV_FLAG_PROXY_STA)) {
        if (peer->sw_peer_key == nullptr)
            return WAL_KEY_ENOENT;
        memcpy(mac, q->data + WAL_PEER_DATA_MAC_OFF, 6);
    }
    if (!mcast || (q->type_flags & QPEER_T_MCAST_ENTRY)) {
        *key = wal_ast_find_peer_key(pdev, mac, mcast, ast_index, 0);
        return *key != nullptr ? WAL_KEY_OK : WAL_KEY_ENOENT;
    }
    /* The first group key of the peer gets a multicast entry of its own,
     * made from the peer's entry.  The template is checked before anything
     * is taken, so a missing one leaves no entry behind. */
    const void *tmpl = peer->sw_peer_key;
    if (wal_soc_get()->ast_onchip != nullptr && (vdev->flags & (WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT25)))
        tmpl = wal_ast_entry_peer_key(ext16(peer, WAL_PEER_EXT_MCAST_AST_OFF));
    if (tmpl == nullptr) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_ERR,
                 "security: no template entry for the multicast key of peer_id:%d",
                 peer->sw_peer_id);
        return WAL_KEY_ENOENT;
    }
    void *key2 = ar_wal_sw_peer_key_alloc(vdev, peer, 8);
    if (key2 == nullptr)
        return WAL_KEY_ENOMEM;
    uint16_t idx = WAL_AST_INDEX_NONE;
    const uint32_t flags = (mcast ? WAL_AST_FLAG_MCAST : 0u) | ((vdev->flags & WAL_VDEV_FLAG_PROXY_STA) ? 8u : 0u);
    const uint32_t st = wal_ast_alloc_peer(pdev, mac, key2, &idx, peer->sw_peer_id, flags);
    if (st != WAL_AST_OK) {
        ar_wal_sw_peer_key_free(key2, pdev);
        return st;
    }
    memcpy(key2, tmpl, WAL_SW_PEER_KEY_COPY_BYTES);
    qpeer_type_update(q, 0, QPEER_T_MCAST_ENTRY);
    if (peer->ext != nullptr) {
        memcpy(ext_of(peer) + WAL_PEER_EXT_MCAST_AST_OFF, &idx, 2);
        memcpy(ext_of(peer) + WAL_PEER_EXT_KEY2_OFF, &key2, sizeof(key2));
    }
    *key = key2;
    *ast_index = idx;
    return WAL_KEY_OK;
}

/* The WAPI packet number and the alternate QoS mute mask. */
void key_wapi(wal_peer *peer, qcache_peer *q, const key_info *ki, uint32_t mcast)
{
    wal_vdev *vdev = peer->vdev;
    uint8_t *txe = q->data;
    uint8_t *pn = txe + WAL_TXE_WAPI_PN_OFF;
    wr32(txe, WAL_TXE_WAPI_PN_PTR_OFF, key_ptr_word(pn));
    if (!mcast)
        memset(pn, 0, 8);
    flags_or(&peer->peer_flgs, WAL_PEER_FLGS_WAPI_KEY);
    bool seed = true;
    if (vdev->vdev_type == WAL_VDEV_TYPE_STA) {
        if (peer->peer_flgs & WAL_PEER_FLGS_UCAST_KEY)
            flags_or(&peer->peer_flgs, WAL_PEER_FLGS_PTK_M4_SENT);
        seed = !mcast;
    }
    if (seed) {
        for (uint32_t k = 0; k < 16; k++)
            pn[k] = ki->tx_counter[15 - k];
        uint32_t words[4];
        memcpy(words, pn, 16);
        if (vdev->vdev_type == WAL_VDEV_TYPE_AP && !(vdev->flags & WAL_VDEV_FLAG_BIT18)) {
            vdev->flags |= WAL_VDEV_FLAG_BIT18;
            const uint32_t mac = mac_id_of(peer) < WAL_VDEV_MAX_PDEVS ? mac_id_of(peer) : 0u;
            wal_vdev_write_bssid_associd(peer->pdev, vdev->bss_id[mac], vdev->bssid, vdev->assoc_id);
            if (mcast && (q->type_flags & QPEER_T_BSS)) {
                for (uint32_t t = 0; t < WAL_MAX_TIDS; t++) {
                    wal_tid *tid = wal_peer_get_tid(peer, t);
                    if (tid != nullptr && (tid->byte_flags & 0x40u)) {
                        wal_peer_tid_set_pn(peer, words, t);
                        break;
                    }
                }
            }
        }
        if (!(peer->peer_flgs & WAL_PEER_FLGS_NO_WAPI_SEED)) {
            for (uint32_t t = 0; t <= 23; t++) {
                if ((t <= WAL_NON_QOS_TID || t == 23) && wal_peer_get_tid(peer, t) != nullptr)
                    wal_peer_tid_set_pn(peer, words, t);
            }
        }
    }
    uint8_t *own = (uint8_t *)peer->sw_peer_key;
    if (own == nullptr) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_ERR,
                 "WAPI_DBG sw peer key is NULL for sw_peer_id :%u",
                 peer->sw_peer_id);
        return;
    }
    const bool ml = (q->qpeer_flags & QPEER_F_ML_LINK) != 0;
    if (!ml && (q->feature_word & QPEER_FEAT_NO_WAPI_ALT_MUTE))
        return;
    wr32(txe, WAL_TXE_ALT_MUTE_OFF, rd32(txe, WAL_TXE_ALT_MUTE_OFF) | WAL_TXE_ALT_MUTE_BIT);
    wr32(own, WAL_SPK_W276, rd32(own, WAL_SPK_W276) | WAL_SPK_W276_ALT_MUTE);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "WAPI_DBG sw_peer_id :%u dcache_peer->peer_entry_tx.use_qos_alt_mute_mask : %x, "
             "sw_peer_key->peer_entry_rx.use_qos_alt_mute_mask: %x",
             peer->sw_peer_id,
             1u,
             1u);
}

/* The cipher code of the on-chip copy, then the commit. */
uint32_t key_onchip(wal_peer *peer, const uint8_t *mac, uint32_t mcast, uint32_t code, uint16_t ast_index)
{
    wal_soc *soc = wal_soc_get();
    if (soc->ast_onchip != nullptr) {
        const bool mc_idx = mcast && (peer->vdev->flags & (WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT25));
        const uint16_t idx = mc_idx ? ext16(peer, WAL_PEER_EXT_MCAST_ONCHIP_AST_OFF) : wal_ast_peer_onchip_index(peer);
        wal_ast_entry *rec = wal_ast_get_entry(1, idx);
        if (rec == nullptr)
            return WAL_KEY_ENOCHIP;
        uint16_t found = WAL_AST_INDEX_NONE;
        wal_ast_find_peer_key(peer->pdev, mac, mcast, &found, 1);
        const uint32_t ra0 = key_ptr_word(__builtin_return_address(0));
        if (!mcast)
            WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                     WAL_PEER_KEY_LOG_INFO,
                     "unicast :  onchip_ast_index %d onchip ast entries %d ret1 = %x ret2 = %x",
                     found,
                     soc->ast_onchip->num_ast_entries,
                     ra0,
                     0u);
        else
            WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                     WAL_PEER_KEY_LOG_INFO,
                     "multicast :  onchip_ast_index %d onchip ast entries %d, ret1 = %x ret2 = %x ast_entry %p "
                     "onchip_ast_idx %d",
                     found,
                     soc->ast_onchip->num_ast_entries,
                     ra0,
                     0u,
                     key_ptr_word(rec),
                     idx);
        wal_ast_entry *hit = found != WAL_AST_INDEX_NONE ? wal_ast_get_entry(1, found) : nullptr;
        if (hit != nullptr) {
            hit->w[1] = (hit->w[1] & ~WAL_AST_W1_CIPHER_MASK) | (code << WAL_AST_W1_CIPHER_SHIFT);
            wal_ast_entry_sync(peer, found, WAL_AST_SYNC_COMMIT);
        }
    }
    wal_ast_entry_sync(peer, ast_index, WAL_AST_SYNC_COMMIT);
    return WAL_KEY_OK;
}

/* The host's fields, checked before anything changes: 0, or the status. */
uint32_t key_input_check(const key_info *ki, uint32_t key_id)
{
    if (ki->key_type >= WAL_KEY_TYPES || ki->key_len > WAL_KEY_MAX_BYTES) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_ERR,
                 "_wal_peer_set_key: bad key key_type:%d key_len:%d",
                 ki->key_type,
                 ki->key_len);
        return WAL_KEY_EINVAL;
    }
    if (key_id >= WAL_KEY_SLOTS)
        return WAL_KEY_ENOENT;
    return WAL_KEY_OK;
}

}  // namespace

uint32_t wal_key_type_of_cipher_code(uint32_t code)
{
    for (uint32_t t = 0; t < WAL_KEY_TYPES; t++)
        if (wal_key_cipher_code[t] == code)
            return t;
    return WAL_KEY_TYPE_NONE;
}

/* ---- installation ---------------------------------------------------------------------- */

namespace {

/* One key installation: what its steps share. */
struct set_key_run {
    wal_peer *peer;
    key_info *ki;
    uint32_t key_id;
    uint32_t mcast;
    uint32_t key_cipher;
    uint32_t key_flags;
    qcache_peer *q;
    wal_vdev *vdev;
    uint32_t key_type;
    uint32_t code;
    uint8_t *txe;
    bool is_ap, is_sta, is_bss, is_wep, tx_key, was_pending;
    void *key;          /* the key entry chosen */
    uint16_t ast_index; /* its address-table entry */
    bool sep_mcast;     /* a group key in an entry of its own */
    bool tx_copy;       /* the key goes to the transmit entry too */
    wal_ast_entry *ast;
};

/* The peer, its vdev and the host's fields: 0, or the status refusing the
 * key before anything changes. */
uint32_t set_key_admit(set_key_run &r)
{
    r.q = _wal_get_qcache_peer(r.peer->sw_peer_id);
    r.vdev = r.peer->vdev;
    if (r.q == nullptr || r.q->data == nullptr || r.vdev == nullptr || r.peer->pdev == nullptr)
        return WAL_KEY_EINVAL;
    if ((r.q->type_flags & QPEER_T_DELETING) ||
        (r.vdev->vdev_type == WAL_VDEV_TYPE_STA && (r.q->type_flags & QPEER_T_SELF)))
        return WAL_KEY_EINVAL;
    if (r.key_id >= 4 && r.key_id <= 7 && (r.key_flags & WAL_KEY_FLAG_GROUP) && r.key_cipher <= 15 &&
        ((WAL_KEY_CIPHER_MGMT_MASK >> r.key_cipher) & 1u)) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE, WAL_PEER_KEY_LOG_INFO, "_wal_peer_set_key: key_id:%d ignored, PMF", r.key_id);
        return WAL_KEY_EINVAL;
    }
    const uint32_t bad = key_input_check(r.ki, r.key_id);
    if (bad != WAL_KEY_OK)
        return bad;
    r.key_type = r.ki->key_type;
    r.code = wal_key_cipher_code[r.key_type];
    r.txe = r.q->data;
    r.is_ap = r.vdev->vdev_type == WAL_VDEV_TYPE_AP;
    r.is_sta = r.vdev->vdev_type == WAL_VDEV_TYPE_STA;
    r.is_bss = (r.q->type_flags & QPEER_T_BSS) != 0;
    r.is_wep = r.key_cipher == WAL_KEY_CIPHER_WEP;
    r.tx_key = (r.key_flags & WAL_KEY_FLAG_TX) != 0;
    r.was_pending = (r.q->qpeer_flags & QPEER_F_SET_KEY_PENDING) != 0;
    return WAL_KEY_OK;
}

/* Traces the installation and chooses the key entry and its address-table
 * entry: 0, or the status. */
uint32_t set_key_choose_entry(set_key_run &r)
{
    uint16_t state_half;
    memcpy(&state_half, r.txe + WAL_TXE_KEY_STATE_OFF, 2);
    key_trace(r.peer,
              r.q,
              KEY_TRACE_SET,
              r.mcast + r.key_type * 256u + 16u * ((state_half & WAL_TXE_KEY_STATE_TRACE) ? 1u : 0u));
    if (r.is_ap && !(r.q->type_flags & (QPEER_T_BSS | QPEER_T_SELF)))
        flags_and(&r.peer->peer_flgs, ~WAL_PEER_FLGS_B13);
    r.ast_index = WAL_AST_INDEX_NONE;
    const bool had_mcast_entry = (r.q->type_flags & QPEER_T_MCAST_ENTRY) != 0;
    const uint32_t st = key_entry_choose(r.peer, r.q, r.mcast, &r.key, &r.ast_index);
    if (st != WAL_KEY_OK)
        return st;
    r.sep_mcast = r.mcast && (had_mcast_entry || (r.q->type_flags & QPEER_T_MCAST_ENTRY));
    if (r.key_type == WAL_KEY_TYPE_NONE && (r.txe[WAL_TXE_KEY_STATE_OFF + 1] & WAL_TXE_KEY_ACTIVE))
        wal_peer_clear_key_param(r.peer);
    r.ast = wal_ast_get_entry(0, r.ast_index);
    return r.ast == nullptr ? WAL_KEY_EINVAL : WAL_KEY_OK;
}

/* The entry's cipher and slot, the key and MIC words into the slot and,
 * where the key transmits, into the transmit entry.  The host's MIC lengths
 * are capped at the two words each has. */
void set_key_write_slot(set_key_run &r)
{
    auto *spk = (uint8_t *)r.key;
    uint32_t w0 = rd32(spk, WAL_SPK_W0);
    if (g_settings.vdev_multi_key[r.vdev->vdev_id % WAL_KEY_MAX_VDEVS] == 0 && r.key_type != WAL_KEY_TYPE_NONE)
        w0 &= ~WAL_SPK_W0_SLOT_VALID_MASK;
    w0 = (w0 & ~WAL_SPK_W0_CIPHER_MASK) | r.code;
    if (r.is_wep && r.code >= 1 && r.code <= 3) {
        const uint32_t sel = r.code == 3 ? 0u : r.code == 2 ? 1u : 2u;
        w0 = (w0 & ~WAL_SPK_W0_WEP_SIZE_MASK) | (sel << WAL_SPK_W0_WEP_SIZE_SHIFT);
    }
    w0 |= 1u << (WAL_SPK_W0_SLOT_VALID_SHIFT + r.key_id);
    wr32(spk, WAL_SPK_W0, w0);

    r.tx_copy = !r.mcast || !r.is_sta;
    if (r.mcast && r.tx_copy && (r.vdev->flags & WAL_VDEV_FLAG_BIT25))
        r.tx_copy = (r.q->type_flags & (QPEER_T_BSS | QPEER_T_SELF)) != 0;
    if (r.is_wep && !r.tx_key)
        r.tx_copy = false;
    if (r.was_pending)
        WLAN_LOG(
            WAL_PEER_KEY_LOG_MODULE, WAL_PEER_KEY_LOG_INFO, "_wal_peer_set_key: is_already_set_key_pending:%d", 1u);

    const key_info *ki = r.ki;
    uint8_t *slot = spk + WAL_SPK_SLOT0 + r.key_id * WAL_SPK_SLOT_BYTES;
    key_words_write(slot, ki->key, ki->key_len, 8);
    key_words_write(slot + 16, ki->tx_mic_key, ki->tx_mic_len, 2);
    key_words_write(slot + 24, ki->rx_mic_key, ki->rx_mic_len, 2);
    if (r.tx_copy) {
        key_words_write(r.txe + WAL_TXE_KEY_OFF, ki->key, ki->key_len, 8);
        key_words_write(r.txe + WAL_TXE_KEY_OFF + 16, ki->tx_mic_key, ki->tx_mic_len, 2);
        key_words_write(r.txe + WAL_TXE_KEY_OFF + 24, ki->rx_mic_key, ki->rx_mic_len, 2);
    }
}

/* The key-set log line, the peer-map event of a separate group entry, WAPI
 * and a station's group key id, and the peer's key-set event (whose key
 * bytes are wiped once delivered). */
void set_key_publish(set_key_run &r)
{
    wal_peer *peer = r.peer;
    if (!r.mcast) {
        flags_or(&peer->peer_flgs, WAL_PEER_FLGS_UCAST_KEY);
        /* the receive replay check compares this key's packet numbers */
        data_rx_peer_key_set(peer->rx_dup_state, r.key_type, r.key_id);
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_INFO,
                 "WAL_DBGID_SECURITY_UCAST_KEY_SET  0x%x MAC:%x",
                 r.key_id,
                 wal_peer_mac_short_dbg(peer));
    } else {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE, WAL_PEER_KEY_LOG_INFO, "WAL_DBGID_SECURITY_MCAST_KEY_SET  0x%x", r.key_id);
    }
    if (r.sep_mcast) {
        wal_pdev_event ev = {};
        const uint32_t handle = key_ptr_word(peer);
        memcpy(ev.payload, &r.ast_index, 2);
        memcpy(ev.payload + 4, &handle, 4);
        wal_pdev_notify_event(peer->pdev, &ev, WAL_PDEV_EVT_PEER_MAP);
    }
    if (r.key_type == WAL_KEY_TYPE_WAPI || r.key_type == WAL_KEY_TYPE_WAPI2)
        key_wapi(peer, r.q, r.ki, r.mcast);
    if (r.mcast && r.is_sta)
        mcast_key_id_update(peer, r.key_id);

    wal_peer_event ev = {};
    ev.event = WAL_PEER_EVT_KEY_SET;
    memcpy(ev.payload, r.ki, sizeof(*r.ki));
    const uint32_t tail[3] = {r.key_id, r.mcast, r.ast_index};
    memcpy(ev.payload + sizeof(*r.ki), tail, sizeof(tail));
    wal_peer_notify_event(peer, ev, WAL_PEER_EVT_KEY_SET);
    memset(&ev, 0, 8 + sizeof(r.ki->key));
}

/* The entry's key configuration, the address-table cipher and the on-chip
 * key: 0, or the status. */
uint32_t set_key_configure(set_key_run &r)
{
    auto *spk = (uint8_t *)r.key;
    uint32_t w0 = rd32(spk, WAL_SPK_W0) & ~(0x3Fu | WAL_SPK_W0_KEY_CFG);
    w0 |= r.code | ((r.key_id & 3u) << WAL_SPK_W0_KEYID_SHIFT) | WAL_SPK_W0_KEY_CFG;
    wr32(spk, WAL_SPK_W0, w0);
    r.ast->w[1] = (r.ast->w[1] & ~WAL_AST_W1_CIPHER_MASK) | (r.code << WAL_AST_W1_CIPHER_SHIFT);
    uint8_t mac[6];
    wal_peer_copy_mac_addr(r.peer->pdev, r.ast_index, mac);
    return key_onchip(r.peer, mac, r.mcast, r.code, r.ast_index);
}

/* The transmit half: a pairwise key of an access point's station blocks the
 * peer's transmit and completes in the block callback; otherwise the key
 * waits for message 4 of the handshake where it must, or takes effect now
 * (a group key of an access point's BSS through the group block). */
uint32_t set_key_transmit_half(set_key_run &r)
{
    wal_peer *peer = r.peer;
    qcache_peer *q = r.q;
    const bool held = r.is_ap && r.is_wep && !r.is_bss && (peer->peer_flgs & WAL_PEER_FLGS_HOLD_WEP);
    if (r.key_type >= WAL_KEY_TYPE_WEP104 && r.key_type <= WAL_KEY_TYPE_WEP40)
        flags_or(&q->qpeer_flags, QPEER_F_WEP_KEY);
    else if (r.key_type == WAL_KEY_TYPE_TKIP || r.key_type == WAL_KEY_TYPE_TKIP_NOMIC)
        flags_or(&q->qpeer_flags, QPEER_F_TKIP_KEY);

    wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    const bool own_active = ml != nullptr && (ml->links[own].link_word & WAL_ML_LINK_ACTIVE);
    const uint32_t tx_flag = (r.is_wep && !r.tx_key) ? 0u : 1u;
    if (ml != nullptr && !r.mcast && own_active && ml->mlo != nullptr) {
        const uint32_t hw = wal_ml_link_hw(&ml->links[own]);
        const uint8_t bmap = __atomic_or_fetch(&ml->mlo->set_key_pending_bmap, (uint8_t)(1u << hw), __ATOMIC_SEQ_CST);
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_INFO,
                 "security: mlo->set_key_pending_bmap %d peer_id:%d hw_link_id: %d\n ",
                 bmap,
                 peer->sw_peer_id,
                 hw);
        /* The key's flush takes what this link queued now, however late
         * the partners' keys, the block and (on a link that is not the
         * master) the master's word that its key is in effect come. */
        wal_peer_flush_tids_mark(peer, WAL_KEY_UCAST_TID_MASK);
    }
    if (!r.is_sta && r.tx_copy && !r.is_bss && r.key_type != WAL_KEY_TYPE_NONE && !held) {
        flags_or(&q->qpeer_flags, QPEER_F_SET_KEY_PENDING);
        if (ml != nullptr) {
            if (r.is_ap && wal_peer_link_state_get_3(peer) && (peer->peer_flgs & WAL_PEER_FLGS_WAIT_M4) &&
                !(ml->flags & WAL_ML_F_M4_SENT))
                wal_peer_register_event(peer, r.vdev, wal_peer_set_key_event_handler, WAL_PEER_EVT_PM4_SENT);
            if (!(r.mcast && (r.vdev->flags & (WAL_VDEV_FLAG_BIT25 | WAL_VDEV_FLAG_BIT20))))
                (void)wal_ml_peer_send_set_key(q, nullptr, r.key_id, tx_flag, r.key_type, r.mcast);
            return WAL_KEY_OK;
        }
        wal_tx_block_cb_data cb = {
            r.key_type + 256u * (r.key_id & 3u) + ((r.is_wep && !r.tx_key) ? 0u : WAL_KEY_COOKIE_TX), peer->sw_peer_id};
        /* The block's callback flushes what is queued now: the frames the
         * host sends once it has the installation's answer are the new
         * key's, even when the callback runs after them. */
        wal_peer_flush_tids_mark(peer, WAL_KEY_UCAST_TID_MASK);
        wal_peer_tx_block_with_cb(
            peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, 1, ar_wal_peer_set_key_block_cb, &cb);
        return WAL_KEY_OK;
    }
    if (!r.tx_copy && !r.is_wep)
        return WAL_KEY_OK;
    wal_peer_register_event(peer, r.vdev, wal_peer_set_key_event_handler, WAL_PEER_EVT_PM4_SENT);
    flags_or(&q->qpeer_flags, QPEER_F_SET_KEY_PENDING);
    bool postponed =
        !r.mcast && !(peer->peer_flgs & WAL_PEER_FLGS_PTK_M4_SENT) && !(q->type_flags & QPEER_T_NO_M4_WAIT);
    if (postponed)
        postponed = r.is_wep ? (held && (ext_sec_state(peer) & 0xFFFFFEu) == 0)
                             : (peer->peer_flgs & WAL_PEER_FLGS_WAIT_M4) != 0;
    if (postponed && !r.is_wep && ml != nullptr && !own_active) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_INFO,
                 "security: sending IPC to master link set key for peer_id:%d peer_flags:%02x",
                 peer->sw_peer_id,
                 peer->peer_flgs);
        (void)wal_ml_peer_send_set_key(q, r.key, r.key_id, 1, r.key_type, r.mcast);
        return WAL_KEY_OK;
    }
    if (postponed) {
        if (!r.is_wep)
            WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                     WAL_PEER_KEY_LOG_INFO,
                     "security: postponing set key for peer_id:%d peer_flags:%02x",
                     peer->sw_peer_id,
                     peer->peer_flgs);
        return WAL_KEY_OK;
    }
    if (r.mcast && r.is_bss && r.is_ap) {
        flags_and(&q->qpeer_flags, ~QPEER_F_KEY_UPD3);
        if (ml != nullptr) {
            (void)wal_ml_peer_send_set_key(q, nullptr, r.key_id, 0, r.key_type, r.mcast);
        } else {
            wal_tx_block_cb_data cb = {r.key_type + 256u * (r.key_id & 3u), peer->sw_peer_id};
            wal_peer_flush_tids_mark(peer, WAL_KEY_MCAST_TID_MASK);
            wal_peer_tx_block_with_cb(
                peer, WAL_KEY_PAUSE_MCAST, WAL_KEY_MCAST_TID_MASK, 1, ar_wal_peer_set_mcast_key_block_cb, &cb);
        }
    } else {
        txe_cipher_write(r.txe, r.code);
        if (r.key_type == WAL_KEY_TYPE_NONE) {
            wal_peer_clear_key_param(peer);
        } else if (ml != nullptr) {
            /* The links take the key together; the event handler stays. */
            (void)wal_ml_peer_send_set_key(q, r.key, r.key_id, 1, r.key_type, r.mcast);
            return WAL_KEY_OK;
        } else {
            key_param_set(peer, key_ptr_word(r.key));
            wal_peer_set_default_key_id(peer, r.key_id);
        }
    }
    wal_peer_unregister_set_key_event(peer, r.vdev);
    if (!r.was_pending)
        flags_and(&q->qpeer_flags, ~QPEER_F_SET_KEY_PENDING);
    return WAL_KEY_OK;
}

}  // namespace

uint32_t _wal_peer_set_key(wal_peer *peer, key_info *ki, uint32_t key_id, uint32_t is_mcast, uint32_t key_cipher,
                           uint32_t key_flags)
{
    if (peer == nullptr || ki == nullptr)
        return WAL_KEY_EINVAL;
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: wal_peer_set_key: peer:%d, key_info:%p, key_id:%d is_mcast:%d key_type:%d key_cipher:%d "
             "key_flags:%02x",
             peer->sw_peer_id,
             key_ptr_word(ki),
             key_id,
             is_mcast,
             ki->key_type,
             key_cipher,
             key_flags);
    set_key_run r{};
    r.peer = peer;
    r.ki = ki;
    r.key_id = key_id;
    r.mcast = is_mcast != 0 ? 1u : 0u;
    r.key_cipher = key_cipher;
    r.key_flags = key_flags;
    uint32_t st = set_key_admit(r);
    if (st == WAL_KEY_OK)
        st = set_key_choose_entry(r);
    if (st != WAL_KEY_OK)
        return st;
    set_key_write_slot(r);
    set_key_publish(r);
    st = set_key_configure(r);
    if (st != WAL_KEY_OK)
        return st;
    wal_key_entry_record(peer, r.key, r.key_id, r.mcast, r.key_type);
    return set_key_transmit_half(r);
}

/* ---- completions ------------------------------------------------------------------------ */

void ar_wal_peer_set_key_block_cb(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || wal_tx_pause_rsp_refused(rsp))
        return;
    const wal_tx_block_cb_data data = wal_tx_block_rsp_data(rsp);
    const wal_tx_block_cb_data *cb_data = &data;
    const uint32_t cookie = cb_data->cookie;
    const uint32_t kind = cookie & 0xFFu;
    const uint32_t key_id = (cookie >> 8) & 3u;
    const uint32_t tx_bit = (cookie & WAL_KEY_COOKIE_TX) ? 1u : 0u;
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: ar_wal_peer_set_key_block_cb sw_peer_id %d peer_key_valid %d key_type %d key_id %d "
             "set_key_id_flag %d\n",
             cb_data->sw_peer_id,
             (cookie & WAL_KEY_COOKIE_VALID) ? 1u : 0u,
             kind,
             key_id,
             tx_bit);
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)cb_data->sw_peer_id);
    if (peer_gone(q) || q->data == nullptr)
        return;
    wal_peer *peer = q->peer;
    wal_vdev *vdev = peer->vdev;
    txe_cipher_write(q->data, kind < WAL_KEY_TYPES ? wal_key_cipher_code[kind] : WAL_CIPHER_CODE_NONE);
    if (kind != WAL_KEY_TYPE_NONE)
        key_param_set(peer, key_ptr_word(peer->sw_peer_key));
    if (tx_bit)
        wal_peer_set_default_key_id(peer, key_id);

    static const uint8_t ac_tid[5] = {0, 1, 5, 6, 6};
    uint32_t tidno = WAL_NON_QOS_TID;
    if (q->type_flags & QPEER_T_QOS) {
        const uint32_t ac = g_settings.pdev_ac[mac_id_of(peer) % 3u];
        tidno = ac < 5 ? ac_tid[ac] : 0u;
    }
    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    const bool authorized = (q->type_flags & QPEER_T_AUTH) != 0;
    if (!authorized) {
        flags_and(&q->qpeer_flags, ~QPEER_F_SET_KEY_PENDING);
        /* A multi-link link's key stays pending until the partner links
         * applied theirs. */
        wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
        if (ml != nullptr)
            flags_or(&q->qpeer_flags, QPEER_F_SET_KEY_PENDING);
        if (ml != nullptr && g_settings.skip_tqm_key_update != 0)
            (void)wal_ml_peer_for_each_valid_link(peer, ml->links, key_link_unblock);
        else
            key_tqm_update(peer, key_tqm_unblock_done, peer->sw_peer_id);
    } else {
        wal_peer_flush_marked_tids(peer, WAL_KEY_UCAST_TID_MASK, KEY_FLUSH_REASON_UCAST, 0);
        key_tqm_update(peer, key_tqm_sync_done, peer->sw_peer_id);
    }
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: ar_wal_peer_set_key_block_cb: peer_id:%d  peer_flags:%02x authrized:%d qpeer_flags:%x",
             peer->sw_peer_id,
             peer->peer_flgs,
             authorized ? 1u : 0u,
             q->qpeer_flags);
    if (tid != nullptr && (tid->byte_flags & WAL_TID_BF_ENABLED))
        flags_and(&tid->flags, ~(1u << 23));
    key_trace(peer, q, KEY_TRACE_UCAST_CB, kind);
    (void)vdev;
}

void ar_wal_peer_set_mcast_key_block_cb(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || wal_tx_pause_rsp_refused(rsp))
        return;
    const wal_tx_block_cb_data data = wal_tx_block_rsp_data(rsp);
    const wal_tx_block_cb_data *cb_data = &data;
    const uint32_t kind = cb_data->cookie & 0xFFu;
    const uint32_t key_id = (cb_data->cookie >> 8) & 3u;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)cb_data->sw_peer_id);
    if (peer_gone(q) || q->data == nullptr)
        return;
    wal_peer *peer = q->peer;
    txe_cipher_write(q->data, kind < WAL_KEY_TYPES ? wal_key_cipher_code[kind] : WAL_CIPHER_CODE_NONE);
    wal_peer_register_event(peer, peer->vdev, wal_peer_tid_flush_handler, WAL_PEER_EVT_FLUSH_DONE);
    if (kind != WAL_KEY_TYPE_NONE) {
        key_param_set(peer, key_ptr_word(peer->sw_peer_key));
        wal_peer_set_default_key_id(peer, key_id);
    } else {
        wal_peer_clear_key_param(peer);
    }
    wal_peer_flush_marked_tids(peer, WAL_KEY_MCAST_TID_MASK, KEY_FLUSH_REASON_MCAST, 0);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: ar_wal_peer_set_mcast_key_block_cb: peer_id:%d  peer_flags:%02x authrized:%d",
             peer->sw_peer_id,
             peer->peer_flgs,
             (q->type_flags & QPEER_T_AUTH) ? 1u : 0u);
    key_trace(peer, q, KEY_TRACE_MCAST_CB, kind);
}

void wal_peer_tid_flush_handler(wal_peer *peer, wal_peer_event *evt)
{
    (void)evt;
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (peer_gone(q))
        return;
    flags_or(&q->qpeer_flags, QPEER_F_KEY_UPD3);
    flags_and(&q->qpeer_flags, ~QPEER_F_KEY_UPD2);
    wal_peer_tx_unblock_with_cb(peer, WAL_KEY_PAUSE_MCAST, WAL_KEY_MCAST_TID_MASK, nullptr, nullptr);
    wal_peer_unregister_event(peer, peer->vdev, wal_peer_tid_flush_handler);
    const uint32_t auth = (q->type_flags & QPEER_T_AUTH) ? 1u : 0u;
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: wal_peer_tid_flush_handler: peer_id:%d  peer_flags:%02x authrized:%d",
             peer->sw_peer_id,
             peer->peer_flgs,
             auth);
    key_trace(peer, q, KEY_TRACE_FLUSH, auth);
}

void wal_tqm_setkey_update_unblock_cb_func(void *arg0, void *arg1, uint32_t cookie)
{
    (void)arg0;
    (void)arg1;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)(cookie & 0xFFFFu));
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return;
    wal_peer *peer = q->peer;
    if (q->qpeer_flags & QPEER_F_ML_LINK) {
        WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
                 WAL_PEER_KEY_LOG_INFO,
                 "security: call wal_ml_peer_set_key_header_update from wal_tqm_setkey_update_unblock_cb_func\n");
        wal_ml_peer_set_key_header_update(q, cookie >> 16);
        /* The multi-link handshake lifts the block once every partner
         * link applied its key. */
        if (wal_ml_peer_key_handshake_open(q))
            return;
    }
    wal_peer_tx_unblock_with_cb(peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, nullptr, nullptr);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: wal_tqm_setkey_update_unblock_cb_func: peer:%p  peer_flags:%02x",
             key_ptr_word(peer),
             peer->peer_flgs);
    key_trace(peer, q, KEY_TRACE_UNBLOCK, 0);
}

/* The TQM took the peer's new key.  The cookie's low half is the
 * sw_peer_id; its bits 16-22 are the header-update reasons this
 * confirmation answers (none for a key installation).  Every TID's header
 * length is computed again and a multi-link link's key header update
 * follows.  A key installation then lifts its key pause; a header update
 * clears its reasons and, with the last one, releases the peer's
 * transmission and tells the partner links of a multi-link link. */
void wal_tqm_setkey_update_sync_cb_func(void *arg0, void *arg1, uint32_t cookie)
{
    (void)arg0;
    (void)arg1;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)(cookie & 0xFFFFu));
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return;
    wal_peer *peer = q->peer;
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: wal_tqm_setkey_update_sync_cb_func: sw_peer_id:%d peer_flags:0x%x, qpeer_flags=0x%x",
             q->sw_peer_id,
             peer->peer_flgs,
             q->qpeer_flags);
    wal_peer_tids_hdr_update(peer);
    if (q->qpeer_flags & QPEER_F_ML_LINK) {
        WLAN_LOG(
            WAL_PEER_KEY_LOG_MODULE,
            WAL_PEER_KEY_LOG_INFO,
            "security: call wal_ml_peer_set_key_header_update from wal_tqm_setkey_update_sync_cb_func peer_id %d\n",
            q->sw_peer_id);
        wal_ml_peer_set_key_header_update(q, cookie);
    }
    const uint32_t reasons = (cookie >> WAL_HDR_COOKIE_REASON_SHIFT) & WAL_PEER_SEC_HDR_REASONS;
    if (reasons == 0) {
        if (!((q->qpeer_flags & QPEER_F_ML_LINK) && wal_ml_peer_key_handshake_open(q)))
            wal_peer_tx_unblock_with_cb(peer, WAL_KEY_PAUSE_UCAST, WAL_KEY_UCAST_TID_MASK, nullptr, nullptr);
        return;
    }
    const uint32_t prev = __atomic_fetch_and(&peer->sec_word, ~reasons, __ATOMIC_SEQ_CST);
    /* A confirmation whose reasons were cleared already changes nothing. */
    if ((prev & reasons) == 0 || (prev & ~reasons & WAL_PEER_SEC_HDR_REASONS) != 0)
        return;
    wal_peer_tx_unblock_with_cb(peer, WAL_HDR_PAUSE_MODULE, WAL_HDR_TID_MASK, nullptr, nullptr);
    const uint32_t sec = peer->sec_word;
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security:pdev(%x)peer %x,flag %x, unblocked for tidLen update,refcnt=%x,htc=%x,remap=%x,security=%x",
             mac_id_of(peer),
             peer->sw_peer_id,
             peer->peer_flgs,
             (sec & WAL_PEER_SEC_HDR_REF) ? 1u : 0u,
             (sec & WAL_PEER_SEC_HDR_HTC) ? 1u : 0u,
             (sec & WAL_PEER_SEC_HDR_REMAP) ? 1u : 0u,
             sec);
    if (q->qpeer_flags & QPEER_F_ML_LINK)
        wal_ml_peer_hdr_update_partner_notify(peer);
}

namespace {

void hdr_tqm_done(void *arg, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data, (void)exec_status, (void)code;
    wal_tqm_setkey_update_sync_cb_func(arg, nullptr, (uint32_t)(uintptr_t)arg);
}

/* The header update's block is in place: the TQM is asked to take the
 * peer's key, and its confirmation finishes the update. */
void hdr_block_done(const wal_tx_pause_rsp *rsp)
{
    if (wal_tx_pause_rsp_refused(rsp))
        return;
    const wal_tx_block_cb_data d = wal_tx_block_rsp_data(rsp);
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)(d.sw_peer_id & 0xFFFFu));
    if (peer_gone(q))
        return;
    key_tqm_update(q->peer, hdr_tqm_done, q->sw_peer_id | (d.cookie << WAL_HDR_COOKIE_REASON_SHIFT));
}

}  // namespace

uint32_t wal_peer_tid_hdr_update(wal_peer *peer, uint32_t reason)
{
    if (peer == nullptr || reason >= WAL_PEER_HDR_REASONS)
        return WAL_KEY_EINVAL;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (peer_gone(q) || q->peer != peer)
        return WAL_KEY_EINVAL;
    const uint32_t bit = 1u << reason;
    if (__atomic_fetch_or(&peer->sec_word, bit, __ATOMIC_SEQ_CST) & bit)
        return WAL_KEY_OK; /* that reason's update is under way */
    const wal_tx_block_cb_data cb = {bit, peer->sw_peer_id};
    const uint32_t st = wal_peer_tx_block_with_cb(peer, WAL_HDR_PAUSE_MODULE, WAL_HDR_TID_MASK, 1, hdr_block_done, &cb);
    if (st == WAL_TX_BLOCK_POSTED)
        return WAL_KEY_OK;
    /* Nothing blocked (a link whose primary link blocks for it, or a
     * refused request): no confirmation follows, so the reason goes. */
    __atomic_fetch_and(&peer->sec_word, ~bit, __ATOMIC_SEQ_CST);
    return st == 0 ? WAL_KEY_OK : WAL_KEY_EINVAL;
}

namespace {

/* A multi-link link's message 4 went out: nothing until every link sent
 * its key (and, off an access point, while the station's key is marked
 * installed); then the master link takes its key's step, which blocks the
 * station once. */
void set_key_event_ml(wal_peer *peer, qcache_peer *q, wal_ml_peer *ml, uint32_t w0)
{
    if ((ml->id_word & WAL_ML_ID_KEY) || ml->mlo == nullptr ||
        (uint32_t)__builtin_popcount(ml->mlo->set_key_pending_bmap) != wal_ml_peer_num_links(ml))
        return;
    if (peer->vdev->vdev_type == WAL_VDEV_TYPE_AP)
        wal_peer_unregister_set_key_event(peer, peer->vdev);
    else
        __atomic_fetch_or(&ml->id_word, WAL_ML_ID_KEY, __ATOMIC_SEQ_CST);
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    if (!(ml->links[own].link_word & WAL_ML_LINK_MASTER))
        return;
    wal_ml_set_key_fields k = {};
    k.set_key_type = WAL_ML_SET_KEY_UCAST;
    k.key_type = wal_key_type_of_cipher_code(w0 & WAL_SPK_W0_CIPHER_MASK);
    k.key_id = (w0 & WAL_SPK_W0_KEYID_MASK) >> WAL_SPK_W0_KEYID_SHIFT;
    k.key_id_flag = 1;
    k.peer_key = 1;
    wal_ml_peer_set_key_local(q, &k);
}

}  // namespace

void wal_peer_set_key_event_handler(wal_peer *peer, wal_peer_event *evt)
{
    (void)evt;
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (peer_gone(q) || q->data == nullptr)
        return;
    const uint8_t *spk = (const uint8_t *)peer->sw_peer_key;
    if (spk == nullptr)
        return;
    const uint32_t w0 = rd32(spk, WAL_SPK_W0);
    txe_cipher_write(q->data, w0 & WAL_SPK_W0_CIPHER_MASK);
    wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml != nullptr) {
        set_key_event_ml(peer, q, ml, w0);
        return;
    }
    key_param_set(peer, key_ptr_word(spk));
    wal_peer_set_default_key_id(peer, (w0 & WAL_SPK_W0_KEYID_MASK) >> WAL_SPK_W0_KEYID_SHIFT);
    flags_and(&q->qpeer_flags, ~QPEER_F_SET_KEY_PENDING);
    if (q->type_flags & QPEER_T_AUTH)
        key_tqm_update(peer, key_tqm_sync_done, peer->sw_peer_id);
    wal_peer_unregister_set_key_event(peer, peer->vdev);
}

uint32_t wal_peer_unregister_set_key_event(wal_peer *peer, wal_vdev *vdev)
{
    return wal_peer_unregister_event(peer, vdev, wal_peer_set_key_event_handler);
}

void wal_peer_pm4_sent_handler(wal_peer *peer, const wal_peer_event *evt)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (peer_gone(q))
        return;
    wal_vdev *vdev = peer->vdev;
    const bool held = vdev->vdev_type == WAL_VDEV_TYPE_AP && !(q->type_flags & QPEER_T_BSS) &&
                      (peer->peer_flgs & WAL_PEER_FLGS_HOLD_WEP);
    uint32_t tx_status = 0;
    if (evt != nullptr)
        memcpy(&tx_status, evt->payload, 4);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: WAL_DBGID_SECURITY_PM4_SENT peer_id:%d, peer_flag:0x%x, qpeer_flag:0x%x tx_status:%d",
             peer->sw_peer_id,
             peer->peer_flgs,
             q->qpeer_flags,
             tx_status);
    key_trace(peer, q, KEY_TRACE_PM4, 0);
    if (peer->peer_flgs & WAL_PEER_FLGS_DEL_PARAM30)
        wal_peer_clear_key_param(peer);
    if (peer->peer_flgs & WAL_PEER_FLGS_WAIT_M4) {
        flags_or(&peer->peer_flgs, WAL_PEER_FLGS_PTK_M4_SENT);
        if ((q->qpeer_flags & QPEER_F_ML_LINK) && q->ml_peer != nullptr)
            __atomic_fetch_or(&q->ml_peer->flags, WAL_ML_F_M4_SENT, __ATOMIC_SEQ_CST);
    }
    if ((q->qpeer_flags & QPEER_F_B31) && q->data != nullptr && q->data[WAL_PEER_DATA_MODE_OFF] == 2)
        flags_and(&q->qpeer_flags, ~QPEER_F_B31);
    if (!(q->qpeer_flags & QPEER_F_SET_KEY_PENDING) && !(peer->peer_flgs & WAL_PEER_FLGS_B13))
        return;
    flags_and(&peer->peer_flgs, ~WAL_PEER_FLGS_B13);
    if (held && (ext_sec_state(peer) & 0xFFFFFEu) == 0 && !(peer->peer_flgs & WAL_PEER_FLGS_PTK_M4_SENT))
        return;
    if (cmnos_thread_get_current_id() == 3 && (q->qpeer_flags & QPEER_F_SET_KEY_PENDING))
        flags_or(&q->qpeer_flags, QPEER_F_KEY_UPD2);
    wal_peer_notify_event(peer, nullptr, WAL_PEER_EVT_PM4_SENT);
}

/* ---- small setters ---------------------------------------------------------------------- */

void wal_peer_clear_key_param(wal_peer *peer) { key_param_set(peer, 0); }

void wal_peer_set_key_params(wal_peer *peer, uint32_t value)
{
    wal_peer_set_key_params(peer);
    wal_ast_entry *e = wal_ast_peer_entry(peer);
    if (e == nullptr)
        return;
    e->w[1] = (e->w[1] & ~WAL_AST_W1_BF_MASK) | (value << WAL_AST_W1_BF_SHIFT & WAL_AST_W1_BF_MASK);
    wal_ast_entry_sync(peer, peer->ast_index, WAL_AST_SYNC_COMMIT);
}

void wal_peer_set_default_key_id(wal_peer *peer, uint32_t key_id)
{
    wal_peer_set_param_active(peer, WAL_PEER_PARAM_DEF_KEYID, key_id);
}

uint32_t wal_peer_mac_short_dbg(wal_peer *peer)
{
    uint8_t mac[6] = {};
    if (peer != nullptr && peer->pdev != nullptr)
        wal_peer_copy_mac_addr(peer->pdev, peer->ast_index, mac);
    return (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[4] << 16 | (uint32_t)mac[5] << 24;
}

uint32_t wal_peer_set_ppe_ds(void *sw_peer_key, const wal_peer_ppe_ds_cfg *cfg)
{
    if (sw_peer_key == nullptr || cfg == nullptr || cfg->routing_enable > 2)
        return WAL_KEY_EINVAL;
    auto *spk = (uint8_t *)sw_peer_key;
    uint32_t w8 = rd32(spk, WAL_SPK_W8) & ~WAL_SPK_W8_PPE_MASK;
    if (cfg->routing_enable == 2)
        w8 |= 1u << 21;
    else if (cfg->routing_enable == 1)
        w8 |= WAL_SPK_W8_PPE_MASK;
    wr32(spk, WAL_SPK_W8, w8);
    uint32_t w = rd32(spk, WAL_SPK_W276) &
                 ~((0x1FFu << WAL_SPK_W276_SVC_SHIFT) | WAL_SPK_W276_PRI_VALID | (0xFFFu << WAL_SPK_W276_SRC_SHIFT));
    w |= (cfg->svc_code & 0x1FFu) << WAL_SPK_W276_SVC_SHIFT;
    w |= (cfg->pri_valid & 1u) ? WAL_SPK_W276_PRI_VALID : 0u;
    w |= (cfg->src_info & 0xFFFu) << WAL_SPK_W276_SRC_SHIFT;
    wr32(spk, WAL_SPK_W276, w);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "PPE_DS : routing_enable %d, svc_code %d, pri_valid %d, src_info %d",
             cfg->routing_enable,
             cfg->svc_code,
             cfg->pri_valid,
             cfg->src_info);
    return WAL_KEY_OK;
}

void wal_peer_vlan_config(wal_peer *peer, const uint32_t cfg[4])
{
    if (peer == nullptr || cfg == nullptr || peer->vdev == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (q->type_flags & QPEER_T_DELETING))
        return;
    const uint32_t c = cfg[3];
    if ((c & 2u) && peer->sw_peer_key != nullptr) {
        auto *spk = (uint8_t *)peer->sw_peer_key;
        const uint32_t w0 =
            (rd32(spk, WAL_SPK_W0) & ~WAL_SPK_W0_VLAN_MASK) | (((c >> 5) & 0xFu) << WAL_SPK_W0_VLAN_SHIFT);
        wr32(spk, WAL_SPK_W0, w0);
    }
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "wal_peer_vlan_config peer=%x, rx_insert_vlan_c_tag_padding=%x, rx_insert_vlan_s_tag_padding=%x,"
             "strip_vlan_c_tag_decap=%x,strip_vlan_s_tag_decap=%x",
             key_ptr_word(peer),
             (c >> 7) & 1u,
             (c >> 8) & 1u,
             (c >> 5) & 1u,
             (c >> 6) & 1u);
}

void wal_peer_set_rx_pn(wal_peer *peer, const uint32_t pn[2])
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || q->data == nullptr || pn == nullptr)
        return;
    q->feature_word |= QPEER_FEAT_RX_PN;
    memcpy(q->data + WAL_PEER_DATA_W0_OFFSET + WAL_RXE_PN_OFF, pn, 8);
}

void wal_peer_get_rx_pn(uint32_t sw_peer_id, uint32_t out[2])
{
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->data == nullptr || out == nullptr)
        return;
    memcpy(out, q->data + WAL_PEER_DATA_W0_OFFSET + WAL_RXE_PN_OFF, 8);
}

void wal_peer_set_tx_pn(wal_peer *peer, const uint32_t pn[2], uint32_t flag)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || q->data == nullptr || pn == nullptr)
        return;
    if (flag)
        q->location |= QPEER_LOC_TX_PN;
    else
        q->location &= ~QPEER_LOC_TX_PN;
    memcpy(q->data + WAL_TXE_TX_PN_OFF, pn, 8);
}

void wal_peer_set_key_cfg(uint32_t sw_peer_id, uint32_t value, uint32_t which)
{
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->data == nullptr || which > 1)
        return;
    const uint32_t bit = which == 1 ? WAL_TXE_PN_LO_CFG1 : WAL_TXE_PN_LO_CFG0;
    uint32_t lo = rd32(q->data, WAL_TXE_TX_PN_OFF);
    lo = value == 1 ? (lo | bit) : (lo & ~bit);
    wr32(q->data, WAL_TXE_TX_PN_OFF, lo);
}

void wal_peer_set_key_cfg_0(wal_peer *peer, uint32_t value)
{
    if (peer != nullptr)
        wal_peer_set_key_cfg(peer->sw_peer_id, value, 0);
}

void wal_peer_set_key_cfg_1(wal_peer *peer, uint32_t value)
{
    if (peer != nullptr)
        wal_peer_set_key_cfg(peer->sw_peer_id, value, 1);
}

void wal_peer_set_flag_mfp(wal_peer *peer, uint32_t on)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr)
        return;
    if (on == 1)
        qpeer_type_update(q, 0, QPEER_T_MFP);
    else
        qpeer_type_update(q, QPEER_T_MFP, 0);
}

void wal_peer_ast_set_recovery_flag(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_ast_entry *e = wal_ast_get_entry(0, peer->ast_index);
    if (e == nullptr)
        return;
    e->w[11] = e->w[11] | WAL_AST_W11_RECOVERY;
    if (wal_soc_get()->ast_onchip != nullptr) {
        wal_ast_entry *oc = wal_ast_get_entry(1, wal_ast_peer_onchip_index(peer));
        if (oc != nullptr)
            oc->w[11] = oc->w[11] | WAL_AST_W11_RECOVERY;
    }
    wal_ast_entry_sync(peer, peer->ast_index, WAL_AST_SYNC_COMMIT);
}

wal_peer_mcast_key_hist wal_peer_mcast_key_hist_get(const wal_peer *peer)
{
    wal_peer_mcast_key_hist h = {};
    if (peer == nullptr || peer->ext == nullptr)
        return h;
    for (uint32_t i = 0; i < 2; i++) {
        const uint8_t b = ext_of(peer)[WAL_PEER_EXT_MCAST_KEY_HIST_OFF + i];
        h.valid[i] = (b & WAL_KEY_HIST_VALID) ? 1 : 0;
        h.key_id[i] = b & 3u;
    }
    return h;
}

wal_peer_key_settings *wal_peer_key_settings_get(void) { return &g_settings; }

void wal_peer_key_reset(void) { g_settings = wal_peer_key_settings{}; }

/* ---- the installed key as the frame builders read it ------------------------------------ */

namespace {

/* The hardware cipher code of the peer's own key entry (the pairwise
 * key's: group keys of a peer go to a separate entry), or none while no
 * pairwise key was installed. */
uint32_t ucast_cipher_code(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_key == nullptr || !(peer->peer_flgs & WAL_PEER_FLGS_UCAST_KEY))
        return WAL_CIPHER_CODE_NONE;
    return rd32((const uint8_t *)peer->sw_peer_key, WAL_SPK_W0) & WAL_SPK_W0_CIPHER_MASK;
}

/* Item 50: a code per hardware cipher code. */
const uint8_t k_tid_info_cipher[16] = {3, 2, 5, 1, 4, 7, 6, 0, 8, 9, 10, 11, 1, 2, 4, 32};

}  // namespace

uint32_t wal_peer_get_iv_len(uint32_t sw_peer_id)
{
    qcache_peer *q = sw_peer_id <= 0xFFFFu ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || q->peer == nullptr)
        return 0;
    switch (wal_key_type_of_cipher_code(ucast_cipher_code(q->peer))) {
    case WAL_KEY_TYPE_WEP104:
    case WAL_KEY_TYPE_WEP128:
    case WAL_KEY_TYPE_WEP40: return WAL_IV_LEN_WEP;
    case WAL_KEY_TYPE_TKIP:
    case WAL_KEY_TYPE_TKIP_NOMIC:
    case WAL_KEY_TYPE_AES_CCM:
    case WAL_KEY_TYPE_AES_CCM256:
    case WAL_KEY_TYPE_AES_GCM:
    case WAL_KEY_TYPE_AES_GCM256: return WAL_IV_LEN_EXT;
    case WAL_KEY_TYPE_WAPI:
    case WAL_KEY_TYPE_WAPI2: return WAL_IV_LEN_WAPI;
    default: return 0;
    }
}

namespace {
/* Query 22 per sw_peer_id. */
uint8_t g_ba_restrict[WAL_PEER_MAX_SW_PEER_ID];
}  // namespace

void wal_peer_ba_restrict_set(const wal_peer *peer, uint32_t value)
{
    if (peer != nullptr && peer->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID)
        g_ba_restrict[peer->sw_peer_id] = value != 0 ? 1u : 0u;
}

uint32_t wal_peer_lookup_tid_info(const wal_peer *peer, uint32_t item, uint32_t *out)
{
    if (peer == nullptr || out == nullptr)
        return WAL_KEY_EINVAL;
    switch (item) {
    case WAL_PEER_INFO_UCAST_KEY: *out = (peer->peer_flgs & WAL_PEER_FLGS_UCAST_KEY) ? 1u : 0u; return WAL_KEY_OK;
    case WAL_PEER_INFO_CIPHER: *out = k_tid_info_cipher[ucast_cipher_code(peer) & 0xFu]; return WAL_KEY_OK;
    case WAL_PEER_INFO_BA_RESTRICT:
        *out = peer->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID ? g_ba_restrict[peer->sw_peer_id] : 0u;
        return WAL_KEY_OK;
    case WAL_PEER_INFO_RX_STATE:
        if (peer->rx_dup_state == nullptr)
            return WAL_KEY_EINVAL;
        *out = (uint32_t)(uintptr_t)peer->rx_dup_state;
        return WAL_KEY_OK;
    default: return WAL_KEY_EINVAL;
    }
}

/* ---- multi-link keys ---------------------------------------------------------------------- */

#define WAL_ML_KEY_IPC_KIND 1u

uint32_t wal_peer_key_flags_of(const wal_peer *peer)
{
    const uint8_t *spk = peer != nullptr ? (const uint8_t *)peer->sw_peer_key : nullptr;
    if (spk == nullptr)
        return 0;
    const uint32_t w0 = rd32(spk, WAL_SPK_W0);
    const uint32_t kind = wal_key_type_of_cipher_code(w0 & WAL_SPK_W0_CIPHER_MASK);
    const uint32_t key_id = (w0 & WAL_SPK_W0_KEYID_MASK) >> WAL_SPK_W0_KEYID_SHIFT;
    return kind | key_id << 8 | WAL_KEY_COOKIE_TX | (kind != WAL_KEY_TYPE_NONE ? WAL_KEY_COOKIE_VALID : 0u);
}

void wal_peer_key_partner_apply(wal_peer *peer, uint32_t key_flags)
{
    qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const uint8_t *spk = peer != nullptr ? (const uint8_t *)peer->sw_peer_key : nullptr;
    if (peer_gone(q) || q->data == nullptr || spk == nullptr)
        return;
    /* The link's own key entry, which its own host command installed,
     * gives the cipher and key id; the master's flags say whether a key
     * transmits at all. */
    const uint32_t w0 = rd32(spk, WAL_SPK_W0);
    txe_cipher_write(q->data, w0 & WAL_SPK_W0_CIPHER_MASK);
    if ((key_flags & 0xFFu) == WAL_KEY_TYPE_NONE || (w0 & WAL_SPK_W0_CIPHER_MASK) == WAL_CIPHER_CODE_NONE) {
        wal_peer_clear_key_param(peer);
    } else {
        key_param_set(peer, key_ptr_word(spk));
        if (key_flags & WAL_KEY_COOKIE_TX)
            wal_peer_set_default_key_id(peer, (w0 & WAL_SPK_W0_KEYID_MASK) >> WAL_SPK_W0_KEYID_SHIFT);
    }
    wal_peer_unregister_set_key_event(peer, peer->vdev);
    /* An authorised station's frames that the link queued under the old
     * key, before its own installation, are flushed as the master's block
     * completion flushes its own; those the host sent since stay. */
    const wal_ml_peer *ml = (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    if ((q->type_flags & QPEER_T_AUTH) && peer->vdev->vdev_type != WAL_VDEV_TYPE_STA && ml != nullptr &&
        (ml->links[own].link_word & WAL_ML_LINK_ACTIVE))
        wal_peer_flush_marked_tids(peer, WAL_KEY_UCAST_TID_MASK, KEY_FLUSH_REASON_UCAST, 0);
    key_trace(peer, q, KEY_TRACE_UNBLOCK, 1);
}

uint32_t wal_ml_peer_send_set_key_ipc(wal_peer *peer, const wal_ml_peer *ml, uint32_t dest_idx,
                                      const wal_ml_set_key_fields *k)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || ml == nullptr || k == nullptr || dest_idx >= WAL_ML_MAX_LINKS || peer->pdev == nullptr)
        return WAL_MLO_IPC_E_BAD;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    const wal_ml_link &dest = ml->links[dest_idx];
    if (dest_idx == own || !(dest.link_word & WAL_ML_LINK_VALID))
        return WAL_MLO_IPC_E_BAD;
    const uint32_t dest_hw = wal_ml_link_hw(&dest), src_hw = wal_ml_link_hw(&ml->links[own]);
    const uint32_t ml_peer_id = wal_ml_peer_id_of(ml);
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_INFO,
             "security: Send IPC to master dest_hw_link_id = %d, src_hw_linkid=%d, sw_peer_id=%d, ml_peer_id=%d, "
             "set_key_type=%d,                peer_key=%d,key_id=%d,set_key_id_flag=%d,key_type=%d\n",
             dest_hw,
             src_hw,
             peer->sw_peer_id,
             ml_peer_id,
             k->set_key_type,
             k->peer_key,
             k->key_id,
             k->key_id_flag,
             k->key_type);
    wal_mlo_ipc_msg m;
    memset(&m, 0, sizeof(m));
    m.hdr.type = WAL_ML_SET_KEY_IPC_TYPE;
    m.hdr.dest_bmap = (uint8_t)(1u << dest_hw);
    m.hdr.src = (uint8_t)(src_hw & 7u);
    wal_ml_set_key_msg_fill(&m, ml, wal_ml_link_sw_peer_id(&dest), k);
    return wal_mlo_ipc_send(wal_mlo_ipc_chan_get(peer->pdev, WAL_ML_KEY_IPC_KIND, dest_hw), &m);
}

uint32_t wal_ml_peer_send_set_key(qcache_peer *q, void *entry, uint32_t key_id, uint32_t tx_flag, uint32_t key_type,
                                  uint32_t is_mcast)
{
    wal_ml_peer *ml = q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
    if (ml == nullptr || q->peer == nullptr)
        return 0;
    wal_ml_set_key_fields k = {};
    k.set_key_type = is_mcast ? WAL_ML_SET_KEY_MCAST : WAL_ML_SET_KEY_UCAST;
    k.key_id = key_id;
    k.key_id_flag = tx_flag ? 1u : 0u;
    k.peer_key = entry != nullptr ? 1u : 0u;
    k.key_type = key_type;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    if (ml->links[own].link_word & WAL_ML_LINK_MASTER) {
        wal_ml_peer_set_key_local(q, &k);
        return 1;
    }
    /* Only the master acts on a station's key: it is the one link told. */
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const uint32_t need = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_MASTER;
        if (i == own || (ml->links[i].link_word & need) != need)
            continue;
        if (wal_ml_peer_send_set_key_ipc(q->peer, ml, i, &k) == WAL_MLO_IPC_OK)
            return 1;
        cmnos_error_trace_record();
        return 0;
    }
    WLAN_LOG(WAL_PEER_KEY_LOG_MODULE,
             WAL_PEER_KEY_LOG_ERR,
             "security: no master link for the key of sw_peer_id %d, ml_peer_id %d",
             q->sw_peer_id,
             wal_ml_peer_id_of(ml));
    cmnos_error_trace_record();
    return 0;
}

wal_peer *wal_ml_peer_for_each_valid_link(wal_peer *peer, const wal_ml_link *links, wal_ml_link_fn fn)
{
    if (links == nullptr || fn == nullptr)
        return peer;
    wal_peer *last = peer;
    const uint32_t chip = platform_mlo_this_chip_id();
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = links[i];
        const uint32_t id = wal_ml_link_sw_peer_id(&l);
        /* A sw_peer_id of another chip names no peer of this one. */
        if (!(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != chip || id >= WAL_SW_PEER_ID_NONE)
            continue;
        const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
        if (q == nullptr || q->peer == nullptr)
            continue;
        fn(q->peer, nullptr, id, 0);
        last = q->peer;
    }
    return last;
}
