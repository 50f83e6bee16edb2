/*
 * Multi-link partner synchronisation of the address search table.
 *
 * A station address that one link of a multi-link group learns or is
 * given must be found by the tables of the chips that carry the peer's
 * other links.  The senders here announce entries (type 44), forward the
 * AST ring's source-address events and settle a WDS address's ageing
 * across the links (type 38), and carry MEC requests (type 62); each
 * message is unicast to one hardware link over the multi-link channel of
 * its kind (1 for types 38 and 44, 3 for type 62).  The receivers run on
 * "WLAN RT0" (types 38, 44) and "WLAN_TX_DE" (type 62) from the
 * multi-link dispatch.
 *
 * Every byte of a received message is a partner's and is checked before
 * it is used: the destination bitmap names the local pdev (a zero bitmap
 * or a link above 5 is dropped and counted), addresses are looked up
 * rather than trusted, indexes are bounded by the table and peer ids go
 * through the queue-cache lookup.  Entry changes are made under the
 * handle's lock; messages are sent after it is released.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ast_internal.h"
#include "wal/wal_ast_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"
#include "whal/whal_dev.h"

#define AST_ML_LOG_MODULE 5u
#define AST_ML_LOG_INFO 3u
/* Channel kinds of the types. */
#define AST_ML_KIND_RT 1u
#define AST_ML_KIND_TXDE 3u

namespace {

inline void barrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

using le::rd32;
using le::wr32;
inline uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

uint32_t default_send(wal_pdev *pdev, uint32_t kind, uint32_t link, const wal_mlo_ipc_msg *msg)
{
    return wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, kind, link), msg);
}

wal_ast_ml_ops g_ops = {default_send};

/* A message to one hardware link: header and the body from byte 4. */
void send(wal_pdev *pdev, uint32_t kind, uint32_t type, uint32_t link, wal_mlo_ipc_msg *m)
{
    if (link >= WAL_MLO_IPC_LINKS)
        return;
    m->hdr.type = (uint8_t)type;
    m->hdr.dest_bmap = (uint8_t)(1u << link);
    const uint32_t own = whal_get_chip_id(0) & 7u;
    m->bytes[2] = (uint8_t)own;
    m->bytes[3] = 0;
    wal_ast_wds_stats *st = wal_ast_wds_stats_get();
    if (g_ops.send(pdev, kind, link, m) == WAL_MLO_IPC_OK)
        st->ml_tx_sent++;
    else
        st->ml_tx_fail++;
}

uint32_t link_hw(const wal_ml_link &l) { return (l.link_word >> WAL_ML_LINK_HW_SHIFT) & 7u; }
uint32_t link_id(const wal_ml_link &l) { return l.peer_word & 0xFFFFu; }
bool link_usable(const wal_ml_link &l) { return (l.link_word & WAL_ML_LINK_VALID) && link_id(l) != 0xFFFFu; }
uint32_t ml_id_of(const wal_ml_peer *ml) { return (ml->id_word >> WAL_ML_ID_ID_SHIFT) & 0xFFFu; }

/* The MAC of a type-38 kind 3 or 4 body, from its bytes 12-19. */
void body_mac(const uint8_t *m, uint8_t mac[6])
{
    mac[0] = m[16];
    mac[1] = m[17];
    mac[2] = m[12];
    mac[3] = m[13];
    mac[4] = m[14];
    mac[5] = m[15];
}

/* Fills a type-38 kind 3 or 4 body from an entry. */
void body_of_entry(wal_mlo_ipc_msg *m, uint32_t kind, const wal_ast_entry *e, uint16_t index)
{
    wr32(m->bytes + 4, kind);
    wr32(m->bytes + 12, ((e->w[0] >> 16) & 0xFFFFu) | (e->w[1] & 0xFFFFu) << 16);
    wr32(m->bytes + 16, (e->w[0] & 0xFFFFu) | (uint32_t)index << 16);
}

/* The BSS peer of the vdev in slot 0 of the pdev's vdev table, or null. */
wal_peer *slot0_bss_peer(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr || pdev->max_vdevs == 0)
        return nullptr;
    const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[0];
    return v != nullptr ? v->bss_peer : nullptr;
}

qcache_peer *qpeer_by_id(uint32_t id)
{
    return id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
}

wal_ml_peer *ml_of(const qcache_peer *q)
{
    return q != nullptr && (q->qpeer_flags & QPEER_F_ML_LINK) ? q->ml_peer : nullptr;
}

/* Installs a partner entry for a type-44 add of an address this table
 * does not hold; nothing when no slot within the search depth is free. */
void partner_install(wal_pdev *pdev, const uint8_t *m, const uint8_t mac[6])
{
    wal_ast_handle *h = pdev->ast;
    const uint32_t lo = wal_ast_mac_lo(mac), hi = wal_ast_mac_hi(mac);
    const uint32_t flags = rd32(m + 8), w8 = rd32(m + 12) >> 16, b24 = rd32(m + 24);
    const wal_peer_dbg_special *dbg = wal_peer_dbg_special_get();
    const uint64_t key = dbg != nullptr ? wal_ast_bus_addr(dbg) : 0;
    kora_mutex_lock(&h->lock);
    const uint16_t home = wal_ast_hash(hi, lo, 0, h->hash_mask, 0);
    uint32_t i = home;
    bool found = false;
    for (uint32_t n = 0; n < h->search_depth; n++, i++) {
        if (i >= h->num_ast_entries)
            i = 0;
        if (!wal_ast_bit_get(h->ast_entry_valid_bmap, i)) {
            found = true;
            break;
        }
    }
    if (!found) {
        kora_mutex_unlock(&h->lock);
        return;
    }
    wal_ast_entry *e = &h->entries[i];
    for (uint32_t w = 0; w < WAL_AST_ENTRY_WORDS; w++)
        e->w[w] = 0;
    const uint32_t scope = pdev->mac_id == 0 ? wal_ast_pdev_scope(pdev) : WAL_AST_SCOPE_ANY;
    e->w[0] = lo;
    e->w[1] = hi | ((flags >> 1) & 1u) << 22 | 7u << 25 | (scope & 3u) << WAL_AST_W1_SCOPE_SHIFT;
    e->w[2] = ((flags >> 5) & 1u) << 28;
    e->w[3] = (uint32_t)key;
    e->w[4] = (uint32_t)(key >> 32) & WAL_AST_W4_ADDR_HI_MASK;
    e->w[6] = b24 & WAL_AST_W6_VDEV_MASK;
    e->w[8] = (w8 & 0xFFFFu) | ((flags >> 12) & 1u) << 16 | ((b24 >> 8) & 3u) << WAL_AST_W8_CHIP_SHIFT |
              ((flags >> 10) & 1u) << 20 | ((b24 >> 10) & 1u) << 21;
    /* The probe length counts the home slot as 1, with the wrap. */
    const uint32_t len = (i >= home ? i - home : i + h->num_ast_entries - home) + 1;
    h->probe_len[i] = (uint8_t)len;
    if ((int16_t)len > h->longest_probe)
        h->longest_probe = (int16_t)len;
    wal_ast_bit_set(h->ast_entry_valid_bmap, i);
    if (h->entry_state != nullptr)
        h->entry_state[i] = WAL_AST_STATE_PARTNER;
    e->w[1] = e->w[1] | WAL_AST_W1_ENABLED;
    barrier();
    wal_ast_search_len_write_locked(h);
    wal_ast_hw_flush(pdev, (uint16_t)i);
    wal_ast_hw_commit(pdev);
    wal_ast_reo_cmd((uint16_t)i, WHAL_REO_AST_OP_ADDED);
    kora_mutex_unlock(&h->lock);
}

/* The local pdev of a received message of at least need bytes, or null
 * (a short message is counted here, a bad destination by the lookup). */
wal_pdev *rx_pdev(const uint8_t *msg, uint32_t len, uint32_t need)
{
    if (msg == nullptr || len < need) {
        wal_ast_wds_stats_get()->ml_rx_short++;
        return nullptr;
    }
    return wal_ast_ml_rx_pdev(msg);
}

bool is_partner(const wal_ast_handle *h, uint16_t idx)
{
    return h->entry_state != nullptr && (h->entry_state[idx] & WAL_AST_STATE_PARTNER);
}

}  // namespace

/* ---- the send operation ----------------------------------------------------------- */

wal_ast_ml_ops *wal_ast_ml_ops_get(void) { return &g_ops; }

void wal_ast_ml_ops_reset(void) { g_ops.send = default_send; }

/* ---- the receiving pdev ------------------------------------------------------------- */

wal_pdev *wal_ast_ml_rx_pdev(const uint8_t *msg)
{
    const uint32_t bmap = msg != nullptr ? msg[1] : 0u;
    const uint32_t link = bmap != 0 ? (uint32_t)__builtin_ctz(bmap) : 0xFFu;
    if (link >= WHAL_HW_LINKS) {
        wal_ast_wds_stats_get()->ml_rx_bad_dest++;
        return nullptr;
    }
    const uint32_t mac = whal_get_hw_link_id(link);
    wal_pdev *p = mac != WHAL_HW_LINK_NONE ? wal_soc_get_pdev(mac) : nullptr;
    if (p == nullptr || p->ast == nullptr || p->ast->entries == nullptr) {
        wal_ast_wds_stats_get()->ml_rx_bad_dest++;
        return nullptr;
    }
    return p;
}

/* ---- senders ------------------------------------------------------------------------------ */

void wal_ast_ml_entry_announce(wal_pdev *pdev, uint16_t index, uint32_t op, uint32_t flags)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || (pdev->ml_opt_byte & WAL_AST_ML_OPT_NO_ANNOUNCE) || !wal_ast_entry_valid(h, index))
        return;
    const wal_ast_entry *e = &h->entries[index];
    wal_mlo_ipc_msg m;
    memset(&m, 0, sizeof(m));
    wr32(m.bytes + 4, op);
    wr32(m.bytes + 8, flags | ((e->w[8] >> 20) & 1u) << 10);
    wr32(m.bytes + 12, e->w[8] << 16);
    wr32(m.bytes + 16, e->w[0]);
    wr32(m.bytes + 20, (e->w[1] & 0xFFFFu) | (uint32_t)index << 16);
    const uint32_t own_vdev = e->w[6] & WAL_AST_W6_VDEV_MASK;
    const uint32_t b24_rest = ((e->w[8] >> WAL_AST_W8_CHIP_SHIFT) & 3u) << 8 | ((e->w[8] >> 21) & 1u) << 10;
    const wal_peer *owner = wal_sw_peer_key_owner(wal_ast_entry_key_of(e));
    const wal_vdev *v = owner != nullptr ? owner->vdev : nullptr;
    for (uint32_t s = 0; s < WAL_AST_ML_LINK_SLOTS; s++) {
        if (!(pdev->ml_link_present & (1u << s)))
            continue;
        const uint32_t link = pdev->ml_link_id[s];
        uint32_t vdev_id = own_vdev;
        for (uint32_t r = 0; v != nullptr && r < v->ml_partner_cnt && r < 4; r++)
            if (v->ml_partner_link[r] == link && v->ml_partner_vdev[r] != 0xFFu)
                vdev_id = v->ml_partner_vdev[r];
        wr32(m.bytes + 24, (vdev_id & 0xFFu) | b24_rest);
        send(pdev, AST_ML_KIND_RT, WAL_AST_ML_TYPE_ENTRY, link, &m);
    }
}

void wal_ast_ml_event_forward(wal_pdev *pdev, wal_ml_peer *ml, uint32_t own_idx, const wal_ast_event *ev)
{
    if (pdev == nullptr || ml == nullptr || ev == nullptr || own_idx >= WAL_ML_MAX_LINKS)
        return;
    wal_mlo_ipc_msg m;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own_idx || !link_usable(l))
            continue;
        memset(&m, 0, sizeof(m));
        wr32(m.bytes + 4, ev->w[0]);
        wr32(m.bytes + 8, link_id(l) << 16 | ml_id_of(ml));
        wr32(m.bytes + 12, ev->w[2]);
        wr32(m.bytes + 16, ev->w[3]);
        wr32(m.bytes + 20, link_id(ml->links[own_idx]));
        send(pdev, AST_ML_KIND_RT, WAL_AST_ML_TYPE_EVENT, link_hw(l), &m);
    }
}

void wal_ast_ml_aged_notify(wal_pdev *pdev, qcache_peer *q, uint16_t index)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    const wal_ml_peer *ml = ml_of(q);
    if (h == nullptr || h->entries == nullptr || index >= h->num_ast_entries || ml == nullptr)
        return;
    for (const wal_ml_link &l : ml->links) {
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) != (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE))
            continue;
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        body_of_entry(&m, WAL_AST_EVT_AGED, &h->entries[index], index);
        wr32(m.bytes + 8, link_id(l) << 16 | ml_id_of(ml));
        wr32(m.bytes + 20, q->sw_peer_id);
        send(pdev, AST_ML_KIND_RT, WAL_AST_ML_TYPE_EVENT, link_hw(l), &m);
        return;
    }
}

void wal_ast_ml_del_send(wal_pdev *pdev, qcache_peer *q, uint16_t index)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    const wal_ml_peer *ml = ml_of(q);
    if (h == nullptr || h->entries == nullptr || index >= h->num_ast_entries || ml == nullptr)
        return;
    const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own || !link_usable(l))
            continue;
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        body_of_entry(&m, WAL_AST_EVT_DEL, &h->entries[index], index);
        wr32(m.bytes + 8, link_id(l) << 16);
        wr32(m.bytes + 20, q->sw_peer_id);
        send(pdev, AST_ML_KIND_RT, WAL_AST_ML_TYPE_EVENT, link_hw(l), &m);
    }
}

uint32_t wal_ast_ml_all_links_reported(wal_pdev *pdev, wal_ml_peer *ml, const uint8_t sta_mac[6], uint16_t index)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entry_state == nullptr || ml == nullptr || index >= h->num_ast_entries)
        return 0;
    const uint32_t marks = h->entry_state[index] & WAL_AST_STATE_LINKS_MASK;
    uint32_t n = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if ((ml->links[i].link_word & WAL_ML_LINK_VALID) && (marks & (1u << i)))
            n++;
    if (n != (ml->id_word & WAL_ML_ID_NUM_LINKS_MASK))
        return 0;
    wal_ast_free_wds_entry(pdev, sta_mac);
    return 1;
}

void wal_ast_mec_announce(wal_pdev *pdev, wal_ml_peer *ml, uint32_t own_idx, const wal_ast_mec_req *req)
{
    if (pdev == nullptr || ml == nullptr || req == nullptr || own_idx >= WAL_ML_MAX_LINKS)
        return;
    uint32_t links = 0;
    for (const wal_ml_link &l : ml->links)
        links += (l.link_word & WAL_ML_LINK_VALID) ? 1u : 0u;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (i == own_idx || !link_usable(l))
            continue;
        const uint32_t chip = (l.link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u;
        wal_pdev *lp = chip == pdev->chip_id ? wal_mlo_pdev_of_link(link_hw(l)) : nullptr;
        if (links <= 1 && lp != nullptr) {
            wal_ast_mec_req r = *req;
            r.by_mac = 1;
            r.ast_index = WAL_AST_INDEX_NONE;
            wal_peer *bss = slot0_bss_peer(lp);
            if (bss != nullptr)
                r.peer = bss;
            (void)wal_ast_mec_update(lp, &r);
            continue;
        }
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        wr32(m.bytes + 8, link_id(l) << 16 | ml_id_of(ml));
        wr32(m.bytes + 12, req->mac_lo);
        wr32(m.bytes + 16, (req->mac_hi & 0xFFFFu) | 0xFFFF0000u);
        wr32(m.bytes + 20, link_id(ml->links[own_idx]));
        send(pdev, AST_ML_KIND_TXDE, WAL_AST_ML_TYPE_MEC, link_hw(l), &m);
    }
}

/* ---- receivers ----------------------------------------------------------------------------- */

void wal_ast_ml_entry_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    wal_pdev *p = rx_pdev(msg, len, WAL_AST_ML_ENTRY_BYTES);
    if (p == nullptr)
        return;
    wal_ast_handle *h = p->ast;
    const uint8_t mac[6] = {msg[16], msg[17], msg[18], msg[19], msg[20], msg[21]};
    const uint32_t op = rd32(msg + 4);
    const uint16_t idx = wal_ast_find_index(p, mac);
    if (op == WAL_AST_ML_OP_ADD) {
        if (idx == WAL_AST_INDEX_NONE) {
            partner_install(p, msg, mac);
        } else if (h->entry_state != nullptr && (h->entry_state[idx] & WAL_AST_STATE_ANNOUNCED)) {
            const qcache_peer *q = qpeer_by_id(h->entries[idx].w[8] & 0xFFFFu);
            if (q != nullptr && q->peer != nullptr)
                wal_ast_wds_entry_ml_update(p, idx, q->peer);
        }
        return;
    }
    if (idx == WAL_AST_INDEX_NONE || !is_partner(h, idx))
        return;
    if (op == WAL_AST_ML_OP_UPDATE) {
        const uint32_t flags = rd32(msg + 8), w8 = rd32(msg + 12) >> 16, b24 = rd32(msg + 24);
        const uint32_t mask = 0xFFFFu | WAL_AST_W8_FLAG10 | 3u << WAL_AST_W8_CHIP_SHIFT | WAL_AST_W8_PDEV0;
        kora_mutex_lock(&h->lock);
        wal_ast_entry *e = &h->entries[idx];
        e->w[8] = (e->w[8] & ~mask) | (w8 & 0xFFFFu) | ((flags >> 10) & 1u) << 20 |
                  ((b24 >> 8) & 3u) << WAL_AST_W8_CHIP_SHIFT | ((b24 >> 10) & 1u) << 21;
        barrier();
        wal_ast_hw_commit(p);
        wal_ast_reo_cmd(idx, WHAL_REO_AST_OP_ADDED);
        wal_ast_hw_flush(p, idx);
        kora_mutex_unlock(&h->lock);
    } else if (op == WAL_AST_ML_OP_DEL) {
        (void)wal_ast_ml_partner_entry_del(p, idx);
    }
}

uint32_t wal_ast_ml_partner_entry_del(wal_pdev *pdev, uint16_t index)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr)
        return WAL_AST_EINVAL;
    kora_mutex_lock(&h->lock);
    if (index >= h->num_ast_entries || h->entries == nullptr) {
        kora_mutex_unlock(&h->lock);
        return WAL_AST_EINVAL;
    }
    wal_ast_entry *e = &h->entries[index];
    if (h->entry_state != nullptr)
        h->entry_state[index] &= (uint8_t)~WAL_AST_STATE_PARTNER;
    wal_ast_bit_clr(h->ast_entry_valid_bmap, index);
    e->w[3] = 0;
    e->w[2] = e->w[2] & ~WAL_AST_W2_FLAG5;
    e->w[4] = e->w[4] & ~WAL_AST_W4_ADDR_HI_MASK;
    e->w[6] = e->w[6] & ~WAL_AST_W6_VDEV_MASK;
    e->w[1] = e->w[1] & ~(WAL_AST_W1_ENABLED | WAL_AST_W1_WDS);
    e->w[8] = e->w[8] & ~(0xFu << 18);
    barrier();
    wal_ast_hw_flush(pdev, index);
    wal_ast_hw_commit(pdev);
    wal_ast_reo_cmd(index, WHAL_REO_AST_OP_ADDED);
    if (h->probe_len[index] == h->longest_probe)
        wal_ast_probe_recompute_locked(h);
    kora_mutex_unlock(&h->lock);
    return WAL_AST_OK;
}

void wal_ast_ml_event_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    wal_pdev *p = rx_pdev(msg, len, WAL_AST_ML_EVENT_BYTES);
    if (p == nullptr)
        return;
    const uint32_t kind = rd32(msg + 4);
    switch (kind) {
    case WAL_AST_EVT_SRC:
    case WAL_AST_EVT_SRC_MOVED: {
        const wal_ast_event ev = {{kind, rd16(msg + 10), rd32(msg + 12), rd32(msg + 16)}};
        wal_ast_event_handle(p, &ev, true);
        return;
    }
    case WAL_AST_EVT_AGED: wal_ast_ml_aged_rx(p, msg + 4); return;
    case WAL_AST_EVT_DEL: wal_ast_ml_del_rx(p, msg + 4); return;
    default: return;
    }
}

/* body: the message from byte 4 (its offsets below are the message's
 * less four). */
void wal_ast_ml_aged_rx(wal_pdev *pdev, const uint8_t *body)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || body == nullptr)
        return;
    const uint8_t *m = body - 4;
    uint8_t mac[6];
    body_mac(m, mac);
    const uint16_t idx = wal_ast_find_index(pdev, mac);
    qcache_peer *q = qpeer_by_id(rd16(m + 10));
    wal_ml_peer *ml = ml_of(q);
    if (idx == WAL_AST_INDEX_NONE || q == nullptr) {
        wal_ast_wds_stats_get()->evt_ignored++;
        return;
    }
    const bool wds = wal_ast_wds_bit(pdev, idx);
    if (wds && ml != nullptr && h->entry_state != nullptr) {
        const uint32_t own = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
        const uint32_t sender = rd16(m + 20);
        kora_mutex_lock(&h->lock);
        for (uint32_t i = 0; i < 3; i++) {
            const wal_ml_link &l = ml->links[i];
            if (i != own && (l.link_word & WAL_ML_LINK_VALID) && link_id(l) == sender)
                h->entry_state[idx] |= (uint8_t)(1u << i);
        }
        kora_mutex_unlock(&h->lock);
    }
    if (wal_ast_hit_bit(pdev, idx))
        return;
    if (!wds || wal_ast_ml_all_links_reported(pdev, ml, mac, idx))
        wal_ast_ml_del_send(pdev, q, idx);
}

void wal_ast_ml_del_rx(wal_pdev *pdev, const uint8_t *body)
{
    wal_ast_handle *h = pdev != nullptr ? pdev->ast : nullptr;
    if (h == nullptr || h->entries == nullptr || body == nullptr)
        return;
    const uint8_t *m = body - 4;
    uint8_t mac[6];
    body_mac(m, mac);
    const uint16_t idx = wal_ast_find_index(pdev, mac);
    if (idx == WAL_AST_INDEX_NONE || !wal_ast_wds_bit(pdev, idx))
        return;
    if ((h->entries[idx].w[8] & 0xFFFFu) != rd16(m + 10))
        return;
    wal_ast_free_wds_entry(pdev, mac);
}

void wal_ast_mec_ipc_rx(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    wal_pdev *p = rx_pdev(msg, len, WAL_AST_ML_MEC_BYTES);
    if (p == nullptr || rd32(msg + 4) > 1)
        return;
    const wal_ast_mec_req r = {slot0_bss_peer(p), (uint16_t)rd16(msg + 18), rd32(msg + 12), rd16(msg + 16), 1};
    (void)wal_ast_mec_update(p, &r);
}
