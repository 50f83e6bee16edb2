/*
 * Key entries (see wal_key_entry.h): the tables that name the key slots
 * of hardware peer records by bus address, filled by the key install and
 * read by the transmit path.
 *
 * The pairwise table is indexed by sw_peer_id (one row per hardware peer
 * record the soc can hold); the vdev table by MAC id and vdev id; the
 * multi-link records are a small pool matched by the multi-link peer's
 * identity word.
 */
#include "wal/wal_key_entry.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t kPdevs = 3;
constexpr uint32_t kMlRecs = 32;

struct vdev_keys {
    wal_key_entry_words id[WAL_KEY_SLOTS]; /* lo of each group key id */
    uint8_t default_id;
    uint8_t valid; /* bit per key id */
    uint8_t pad[2];
};

struct ml_rec_slot {
    const wal_ml_peer *ml;
    wal_key_rec rec;
};

wal_key_entry_words g_peer[WAL_PEER_MAX_SW_KEYS];
vdev_keys g_vdev[kPdevs][WAL_KEY_MAX_VDEVS];
ml_rec_slot g_ml[kMlRecs];

uint32_t rd32(const uint8_t *p, uint32_t off)
{
    uint32_t v;
    memcpy(&v, p + off, 4);
    return v;
}

void words_set(wal_key_entry_words *w, bool alt, uint64_t bus)
{
    const uint32_t shift = alt ? WAL_KEY_EW_ALT_HI_SHIFT : WAL_KEY_EW_HI_SHIFT;
    if (alt)
        w->alt_lo = (uint32_t)bus;
    else
        w->lo = (uint32_t)bus;
    w->hi = (w->hi & ~(0xFFu << shift)) | ((uint32_t)(bus >> 32) & 0xFFu) << shift;
}

bool inside(uint64_t addr, uint64_t base) { return addr != 0 && addr >= base && addr < base + WAL_SW_PEER_KEY_BYTES; }

void forget_in(wal_key_entry_words *w, uint64_t base)
{
    if (inside(wal_key_entry_words_addr(w, false), base))
        words_set(w, false, 0);
    if (inside(wal_key_entry_words_addr(w, true), base))
        words_set(w, true, 0);
}

vdev_keys *vdev_keys_of(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr || vdev->pdev->mac_id >= kPdevs || vdev->vdev_id >= WAL_KEY_MAX_VDEVS)
        return nullptr;
    return &g_vdev[vdev->pdev->mac_id][vdev->vdev_id];
}

void key_state_set(wal_peer *peer, uint32_t mcast, uint32_t key_type)
{
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || q->data == nullptr || peer->vdev == nullptr)
        return;
    const uint32_t now = wal_peer_key_state(q);
    uint32_t next = now;
    if (!mcast) {
        if (key_type == WAL_KEY_TYPE_NONE)
            next = WAL_PEER_KEY_STATE_NONE;
        else if (key_type >= WAL_KEY_TYPE_WEP104 && key_type <= WAL_KEY_TYPE_WEP40)
            next = WAL_PEER_KEY_STATE_PTK;
        else
            next = WAL_PEER_KEY_STATE_PTK_FW_PN;
    } else if (peer->vdev->vdev_type == WAL_VDEV_TYPE_STA && now == WAL_PEER_KEY_STATE_NONE &&
               key_type != WAL_KEY_TYPE_NONE) {
        /* A station's access point: the group key came before the pairwise one. */
        next = WAL_PEER_KEY_STATE_GTK_ONLY;
    }
    if (next == now)
        return;
    uint32_t w = rd32(q->data, WAL_PEER_DATA_SEC_FLAGS_OFF);
    w = (w & ~WAL_PEER_KEY_STATE_MASK) | (next << WAL_PEER_KEY_STATE_SHIFT);
    memcpy(q->data + WAL_PEER_DATA_SEC_FLAGS_OFF, &w, 4);
}

}  // namespace

uint64_t wal_key_entry_words_addr(const wal_key_entry_words *w, bool alt)
{
    if (w == nullptr)
        return 0;
    const uint32_t shift = alt ? WAL_KEY_EW_ALT_HI_SHIFT : WAL_KEY_EW_HI_SHIFT;
    return (uint64_t)((w->hi >> shift) & 0xFFu) << 32 | (alt ? w->alt_lo : w->lo);
}

uint32_t wal_peer_key_state(const qcache_peer *q)
{
    if (q == nullptr || q->data == nullptr)
        return WAL_PEER_KEY_STATE_NONE;
    return (rd32(q->data, WAL_PEER_DATA_SEC_FLAGS_OFF) & WAL_PEER_KEY_STATE_MASK) >> WAL_PEER_KEY_STATE_SHIFT;
}

void wal_key_entry_record(wal_peer *peer, const void *spk, uint32_t key_id, uint32_t mcast, uint32_t key_type)
{
    if (peer == nullptr || spk == nullptr || key_id >= WAL_KEY_SLOTS)
        return;
    uint64_t bus = 0;
    const auto *slot = (const uint8_t *)spk + WAL_SPK_SLOT0 + key_id * WAL_SPK_SLOT_BYTES;
    if (key_type != WAL_KEY_TYPE_NONE && !platform_virt_to_phys_ok((uint32_t)(uintptr_t)slot, &bus)) {
        cmnos_error_trace_record();
        return;
    }
    if (!mcast) {
        if (peer->sw_peer_id >= WAL_PEER_MAX_SW_KEYS) {
            cmnos_error_trace_record();
            return;
        }
        words_set(&g_peer[peer->sw_peer_id], key_id == 1, bus);
    } else {
        vdev_keys *v = vdev_keys_of(peer->vdev);
        if (v == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        words_set(&v->id[key_id], false, bus);
        if (bus != 0) {
            v->valid |= (uint8_t)(1u << key_id);
            v->default_id = (uint8_t)key_id;
        } else {
            v->valid &= (uint8_t) ~(1u << key_id);
        }
    }
    key_state_set(peer, mcast, key_type);
}

void wal_key_entries_forget(const void *spk)
{
    uint64_t base = 0;
    if (spk == nullptr || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)spk, &base))
        return;
    const uint32_t id = rd32((const uint8_t *)spk, WAL_SW_PEER_KEY_ID_WORD) & 0xFFFFu;
    if (id < WAL_PEER_MAX_SW_KEYS)
        forget_in(&g_peer[id], base);
    for (auto &pd : g_vdev)
        for (vdev_keys &v : pd)
            for (uint32_t k = 0; k < WAL_KEY_SLOTS; k++)
                if (inside(wal_key_entry_words_addr(&v.id[k], false), base)) {
                    words_set(&v.id[k], false, 0);
                    v.valid &= (uint8_t) ~(1u << k);
                }
    for (ml_rec_slot &m : g_ml)
        if (m.ml != nullptr)
            for (auto &blk : m.rec.blk)
                for (wal_key_entry_words &w : blk)
                    forget_in(&w, base);
}

const wal_key_entry_words *wal_peer_key_words(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_PEER_MAX_SW_KEYS ? &g_peer[sw_peer_id] : nullptr;
}

void *wal_vdev_default_key_entry(wal_soc *soc, const wal_peer *peer, uint32_t key_byte)
{
    (void)soc;
    const vdev_keys *v = peer != nullptr ? vdev_keys_of(peer->vdev) : nullptr;
    if (v == nullptr)
        return nullptr;
    const uint32_t id = key_byte < WAL_KEY_SLOTS && (v->valid & (1u << key_byte)) ? key_byte : v->default_id;
    if (!(v->valid & (1u << id)))
        return nullptr;
    const uint32_t va = platform_phys_to_virt(wal_key_entry_words_addr(&v->id[id], false));
    return va == PLAT_PHYS_TO_VIRT_NONE ? nullptr : (void *)(uintptr_t)va;
}

wal_key_rec *wal_ml_peer_key_rec(const wal_ml_peer *ml)
{
    if (ml == nullptr)
        return nullptr;
    ml_rec_slot *free_slot = nullptr;
    for (ml_rec_slot &m : g_ml) {
        if (m.ml == ml)
            return &m.rec;
        if (m.ml == nullptr && free_slot == nullptr)
            free_slot = &m;
    }
    if (free_slot == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    memset(free_slot, 0, sizeof *free_slot);
    free_slot->ml = ml;
    return &free_slot->rec;
}

uint32_t wal_key_rec_slot(uint32_t idx)
{
    if (idx == 16)
        return WAL_KEY_REC_SLOTS - 1;
    return idx <= 7 ? idx : WAL_KEY_REC_SLOTS;
}

uint32_t wal_peer_key_install(wal_pdev *pdev, wal_peer *peer, wal_key_rec *rec, uint32_t idx, uint32_t tx,
                              uint32_t bank_mask)
{
    const uint32_t slot = wal_key_rec_slot(idx);
    if (rec == nullptr || peer == nullptr || pdev == nullptr || slot >= WAL_KEY_REC_SLOTS)
        return WAL_KEY_EINVAL;
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    const wal_ml_peer *ml = q != nullptr ? q->ml_peer : nullptr;
    if (ml == nullptr)
        return 10u;
    /* A link of a partner chip names that chip's sw_peer_id, which here may
     * be another peer's, or this station's own link peer: only a link of
     * this chip is pdev's. */
    const uint32_t this_chip = platform_mlo_this_chip_id();
    for (uint32_t l = 0; l < WAL_ML_MAX_LINKS; l++) {
        const qcache_peer *lq = _wal_get_qcache_peer((sw_peer_id_t)(ml->links[l].peer_word & 0xFFFFu));
        if ((ml->links[l].peer_word & 0xFFFFu) == 0xFFFFu || wal_ml_link_chip(&ml->links[l]) != this_chip ||
            lq == nullptr || lq->peer == nullptr || lq->peer->pdev != pdev)
            continue;
        const wal_key_entry_words *pw = wal_peer_key_words(lq->peer->sw_peer_id);
        if (pw == nullptr)
            return 10u;
        /* The frame's key: key id 1 is the peer's second pairwise entry. */
        const bool alt = tx != 0 && idx == 1;
        wal_key_entry_words &w = rec->blk[l][slot];
        memset(&w, 0, sizeof w);
        words_set(&w, false, wal_key_entry_words_addr(pw, alt));
        w.hi |= bank_mask & WAL_KEY_EW_BANKS_MASK;
        return 0;
    }
    return 10u;
}

void wal_key_entries_reset(void)
{
    memset(g_peer, 0, sizeof g_peer);
    memset(g_vdev, 0, sizeof g_vdev);
    memset(g_ml, 0, sizeof g_ml);
}
