/*
 * Key management of the offloads (see wlan_keymgmt.h).  "WLAN RT0".
 *
 * The host's cipher picks the WAL's key kind and the lengths it allows:
 * none (any length up to 32), WEP by length (5, 13, 16), TKIP and CKIP
 * (a 16-byte key, then the transmit and receive MIC keys), CCMP, OCB,
 * BIP-CMAC-128 and -256 by length (16, 32), WAPI (16-byte key, then its
 * MIC key), GCMP and BIP-GMAC by length (16, 32).  Any other cipher or
 * length is logged and refused with 3 before the WAL sees it; a key above
 * 32 bytes or shorter than its MIC keys is refused too, so that no length
 * wraps and no copy passes the key record.
 *
 * The key table is a list per vdev with a tail pointer; its entries and
 * the key-seed entries come from two pools of WLAN_KEYMGMT_POOL_ENTRIES
 * that every vdev shares.
 */
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wlan/wlan_vdev.h"

#define KEYMGMT_LOG_MODULE 6u
#define KEYMGMT_LOG_INFO 3u
#define KEYMGMT_LOG_ERR 1u

namespace {

constexpr uint32_t kVdevs = 32;
/* The TKIP and WAPI key record: the key, then two 8-byte MIC keys. */
constexpr uint32_t kMicKeyLen = 8;
constexpr uint32_t kMicCipherKeyLen = 16;
constexpr uint32_t kMicCipherTotal = kMicCipherKeyLen + 2 * kMicKeyLen;

struct vdev_lists {
    wlan_keymgmt_key_entry *head, *tail;
    wlan_keymgmt_keyseed *seed_head, *seed_tail;
};
vdev_lists g_lists[kVdevs];
wlan_keymgmt_key_entry g_key_pool[WLAN_KEYMGMT_POOL_ENTRIES];
uint8_t g_key_used[WLAN_KEYMGMT_POOL_ENTRIES];
wlan_keymgmt_keyseed g_seed_pool[WLAN_KEYMGMT_POOL_ENTRIES];
uint8_t g_seed_used[WLAN_KEYMGMT_POOL_ENTRIES];
wlan_keymgmt_defer g_defer[WLAN_KEYMGMT_DEFER_RECS];
uint8_t g_defer_used[WLAN_KEYMGMT_DEFER_RECS];

vdev_lists *lists_of(const wlan_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < kVdevs ? &g_lists[vdev->vdev_id] : nullptr;
}

wlan_keymgmt_key_entry *key_alloc()
{
    for (uint32_t i = 0; i < WLAN_KEYMGMT_POOL_ENTRIES; i++)
        if (!g_key_used[i]) {
            g_key_used[i] = 1;
            memset(&g_key_pool[i], 0, sizeof g_key_pool[i]);
            return &g_key_pool[i];
        }
    return nullptr;
}

void key_free(wlan_keymgmt_key_entry *e)
{
    const uint32_t i = (uint32_t)(e - g_key_pool);
    memset(e, 0, sizeof *e);
    g_key_used[i] = 0;
}

wlan_keymgmt_keyseed *seed_alloc()
{
    for (uint32_t i = 0; i < WLAN_KEYMGMT_POOL_ENTRIES; i++)
        if (!g_seed_used[i]) {
            g_seed_used[i] = 1;
            memset(&g_seed_pool[i], 0, sizeof g_seed_pool[i]);
            return &g_seed_pool[i];
        }
    return nullptr;
}

void seed_free(wlan_keymgmt_keyseed *e)
{
    const uint32_t i = (uint32_t)(e - g_seed_pool);
    memset(e, 0, sizeof *e);
    g_seed_used[i] = 0;
}

/* Frees the vdev's key entries that keep answers true. */
template <typename F>
void key_remove_if(vdev_lists *l, F drop)
{
    wlan_keymgmt_key_entry *prev = nullptr;
    for (wlan_keymgmt_key_entry *e = l->head; e != nullptr;) {
        wlan_keymgmt_key_entry *next = e->next;
        if (drop(e)) {
            if (prev == nullptr)
                l->head = next;
            else
                prev->next = next;
            if (l->tail == e)
                l->tail = prev;
            key_free(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

template <typename F>
void seed_remove_if(vdev_lists *l, F drop)
{
    wlan_keymgmt_keyseed *prev = nullptr;
    for (wlan_keymgmt_keyseed *e = l->seed_head; e != nullptr;) {
        wlan_keymgmt_keyseed *next = e->next;
        if (drop(e)) {
            if (prev == nullptr)
                l->seed_head = next;
            else
                prev->next = next;
            if (l->seed_tail == e)
                l->seed_tail = prev;
            seed_free(e);
        } else {
            prev = e;
        }
        e = next;
    }
}

/* The WAL key kind of the host's cipher and key length, or WAL_KEY_TYPES
 * (logged) when the key cannot be taken. */
uint32_t key_type_of(const wlan_install_key_cmd *cmd)
{
    const uint32_t cipher = cmd->cipher, len = cmd->key_len;
    switch (cipher) {
    case WLAN_CIPHER_NONE: return len <= WLAN_KEYMGMT_KEY_MAX ? WAL_KEY_TYPE_NONE : WAL_KEY_TYPES;
    case WLAN_CIPHER_WEP:
        if (len == 5)
            return WAL_KEY_TYPE_WEP40;
        if (len == 13)
            return WAL_KEY_TYPE_WEP128;
        if (len == 16)
            return WAL_KEY_TYPE_WEP104;
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY WEP ERROR key_len:%d", len);
        return WAL_KEY_TYPES;
    case WLAN_CIPHER_TKIP:
    case WLAN_CIPHER_CKIP:
    case WLAN_CIPHER_WAPI:
    case WLAN_CIPHER_WAPI_GCM4:
        /* The key less its MIC keys must leave the 16-byte key. */
        if (len != kMicCipherTotal || cmd->key_txmic_len > len || cmd->key_rxmic_len > len - cmd->key_txmic_len) {
            WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY ERROR key_ciper:%d", cipher);
            return WAL_KEY_TYPES;
        }
        return (cipher == WLAN_CIPHER_TKIP || cipher == WLAN_CIPHER_CKIP) ? WAL_KEY_TYPE_TKIP : WAL_KEY_TYPE_WAPI;
    case WLAN_CIPHER_AES_OCB:
    case WLAN_CIPHER_AES_CCM:
    case WLAN_CIPHER_AES_CMAC:
    case WLAN_CIPHER_BIP_CMAC_256:
        if (len == 16)
            return WAL_KEY_TYPE_AES_CCM;
        if (len == 32)
            return WAL_KEY_TYPE_AES_CCM256;
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY AES CCM ERROR key_len:%d", len);
        return WAL_KEY_TYPES;
    case WLAN_CIPHER_AES_GCM:
    case WLAN_CIPHER_AES_GMAC:
    case WLAN_CIPHER_BIP_GMAC_256:
        if (len == 16)
            return WAL_KEY_TYPE_AES_GCM;
        if (len == 32)
            return WAL_KEY_TYPE_AES_GCM256;
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY AES GCM ERROR key_len:%d", len);
        return WAL_KEY_TYPES;
    default:
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY ERROR key_ciper:%d", cipher);
        return WAL_KEY_TYPES;
    }
}

/* The table already holds this key for the peer, index and usage. */
bool reinstalled(const wlan_vdev *vdev, const wlan_peer *peer, const wlan_install_key_cmd *cmd)
{
    const vdev_lists *l = lists_of(vdev);
    if (l == nullptr)
        return false;
    const uint8_t usage = (uint8_t)cmd->key_flags;
    const uint8_t type = (cmd->key_flags & WLAN_KEY_FLAG_GROUP) ? 0u : WLAN_KEYMGMT_KEY_PAIRWISE;
    for (const wlan_keymgmt_key_entry *e = l->head; e != nullptr; e = e->next)
        if (e->key_ix == cmd->key_ix && e->key_type == type && (e->usage & usage) == usage &&
            memcmp(e->mac, peer->mac, 6) == 0 && e->key_len == cmd->key_len &&
            memcmp(e->key, cmd->key, cmd->key_len) == 0)
            return true;
    return false;
}

}  // namespace

void wlan_keymgmt_add_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd)
{
    (void)vdev, (void)peer, (void)cmd;
}

uint32_t KEYMGMT_ADD_PEER_ENTRY(wlan_peer *peer, wlan_vdev *vdev, const wlan_install_key_cmd *cmd)
{
    if (vdev == nullptr || cmd == nullptr)
        return WLAN_KEYMGMT_EINVAL;
    if (peer == nullptr || peer->wal_peer_ptr == nullptr) {
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_PEER_ENTRY ERROR! wal_peer is NULL");
        return WLAN_KEYMGMT_NO_PEER;
    }
    if (cmd->key_len > WLAN_INSTALL_KEY_MAX_BYTES || cmd->key_ix >= WAL_KEY_SLOTS)
        return WLAN_KEYMGMT_EINVAL;
    const bool group = (cmd->key_flags & WLAN_KEY_FLAG_GROUP) != 0;
    if (cmd->cipher == WLAN_CIPHER_NONE && vdev->ic_opmode != WLAN_IC_OPMODE_AP)
        WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_INFO, "KEYMGMT_ADD_PEER_ENTRY open key_ciper:%d", cmd->cipher);
    if (reinstalled(vdev, peer, cmd)) {
        WLAN_LOG(KEYMGMT_LOG_MODULE,
                 KEYMGMT_LOG_ERR,
                 "KEYMGMT_ADD_KEY_ENTRY_REINSTALLATION ERROR id=%d flags=0x%x len=%d",
                 vdev->vdev_id,
                 cmd->key_flags,
                 cmd->key_len);
        return WLAN_KEYMGMT_ALREADY;
    }
    const uint32_t type = key_type_of(cmd);
    if (type >= WAL_KEY_TYPES)
        return WLAN_KEYMGMT_EINVAL;

    key_info ki;
    memset(&ki, 0, sizeof ki);
    ki.key_type = type;
    const uint32_t base = (type == WAL_KEY_TYPE_TKIP || type == WAL_KEY_TYPE_WAPI) ? kMicCipherKeyLen : cmd->key_len;
    ki.key_len = base;
    memcpy(ki.key, cmd->key, base);
    if (type == WAL_KEY_TYPE_TKIP) {
        memcpy(ki.tx_mic_key, cmd->key + kMicCipherKeyLen, kMicKeyLen);
        memcpy(ki.rx_mic_key, cmd->key + kMicCipherKeyLen + kMicKeyLen, kMicKeyLen);
        ki.tx_mic_len = ki.rx_mic_len = kMicKeyLen;
    } else if (type == WAL_KEY_TYPE_WAPI) {
        memcpy(ki.rx_mic_key, cmd->key + kMicCipherKeyLen, kMicKeyLen);
        memcpy(ki.tx_mic_key, cmd->key + kMicCipherKeyLen + kMicKeyLen, kMicKeyLen);
        ki.tx_mic_len = ki.rx_mic_len = kMicKeyLen;
    }
    ki.group_word = group ? 2u : 0u;
    memcpy(ki.rx_counter, cmd->key_rsc, sizeof ki.rx_counter);
    WLAN_LOG(KEYMGMT_LOG_MODULE,
             KEYMGMT_LOG_INFO,
             "KEYMGMT_ADD_PEER_ENTRY  key_ciper:%d key_len:%d is_mcast:%d",
             cmd->cipher,
             cmd->key_len,
             group ? 1u : 0u);
    const uint32_t st =
        _wal_peer_set_key(peer->wal_peer_ptr, &ki, cmd->key_ix, group ? 1u : 0u, cmd->cipher, cmd->key_flags);
    if (st != WAL_KEY_OK) {
        WLAN_LOG(KEYMGMT_LOG_MODULE,
                 KEYMGMT_LOG_ERR,
                 "wal_peer_set_key type=%d, keyid=%d,pairwise=%d failed \n",
                 type,
                 cmd->key_ix,
                 group ? 0u : 1u);
        return st;
    }
    /* The WAL holds the key; a full table only loses the entry (logged). */
    wlan_keymgmt_key_entry e;
    memset(&e, 0, sizeof e);
    e.key_type = group ? 0u : WLAN_KEYMGMT_KEY_PAIRWISE;
    e.key_ix = (uint8_t)cmd->key_ix;
    e.usage = (uint8_t)cmd->key_flags;
    e.key_len = cmd->key_len <= WLAN_KEYMGMT_KEY_MAX ? cmd->key_len : WLAN_KEYMGMT_KEY_MAX;
    memcpy(e.key, cmd->key, e.key_len);
    memcpy(e.mac, peer->mac, 6);
    (void)wlan_keymgmt_add_key_entry(vdev, &e);
    return WLAN_KEYMGMT_OK;
}

uint32_t wlan_keymgmt_add_key_entry(wlan_vdev *vdev, const wlan_keymgmt_key_entry *entry)
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr || entry == nullptr || entry->key_len > WLAN_KEYMGMT_KEY_MAX)
        return WLAN_KEYMGMT_BAD_ARG;
    WLAN_LOG(KEYMGMT_LOG_MODULE,
             KEYMGMT_LOG_INFO,
             "KEYMGMT_ADD_KEY_ENTRY id=%d key_idx=%d flags=0x%x len=%d",
             vdev->vdev_id,
             entry->key_ix,
             entry->usage,
             entry->key_len);
    if (entry->key_type != WLAN_KEYMGMT_KEY_PAIRWISE && (entry->usage & WLAN_KEY_FLAG_GROUP) == 0)
        return WLAN_KEYMGMT_OK;
    for (wlan_keymgmt_key_entry *e = l->head; e != nullptr; e = e->next)
        if (e->key_ix == entry->key_ix && e->key_type == entry->key_type && memcmp(e->mac, entry->mac, 6) == 0) {
            WLAN_LOG(KEYMGMT_LOG_MODULE,
                     KEYMGMT_LOG_INFO,
                     "KEYMGMT_ADD_KEY_ENTRY_EXISTING key_idx=%d flags=0x%x len=%d",
                     entry->key_ix,
                     entry->usage,
                     entry->key_len);
            e->usage |= entry->usage;
            e->key_len = entry->key_len;
            memcpy(e->key, entry->key, sizeof e->key);
            return WLAN_KEYMGMT_OK;
        }
    wlan_keymgmt_key_entry *n = key_alloc();
    if (n == nullptr) {
        WLAN_LOG(KEYMGMT_LOG_MODULE,
                 KEYMGMT_LOG_ERR,
                 "KEYMGMT_ADD_KEY_ENTRY_NO_MEM id=%d key_idx=%d",
                 vdev->vdev_id,
                 entry->key_ix);
        return WLAN_KEYMGMT_NO_MEM;
    }
    *n = *entry;
    n->next = nullptr;
    if (l->tail == nullptr)
        l->head = n;
    else
        l->tail->next = n;
    l->tail = n;
    return WLAN_KEYMGMT_OK;
}

void wlan_keymgmt_clr_key_entries(wlan_vdev *vdev)
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr)
        return;
    WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_INFO, "KEYMGMT_CLR_KEY_ENTRY id=%d", vdev->vdev_id);
    key_remove_if(l, [](const wlan_keymgmt_key_entry *e) { return e->key_type != WLAN_KEYMGMT_KEY_PAIRWISE; });
}

void wlan_keymgmt_del_peer_keys(wlan_vdev *vdev, const uint8_t mac[6])
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr || mac == nullptr)
        return;
    key_remove_if(l, [mac](const wlan_keymgmt_key_entry *e) { return memcmp(e->mac, mac, 6) == 0; });
}

void wlan_keymgmt_del_peer_keyseed(wlan_vdev *vdev, const uint8_t mac[6])
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr || mac == nullptr)
        return;
    seed_remove_if(l, [mac](const wlan_keymgmt_keyseed *e) { return memcmp(e->mac, mac, 6) == 0; });
}

void wlan_keymgmt_free_all(wlan_vdev *vdev)
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr)
        return;
    key_remove_if(l, [](const wlan_keymgmt_key_entry *) { return true; });
    seed_remove_if(l, [](const wlan_keymgmt_keyseed *) { return true; });
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].peer != nullptr && g_defer[i].peer->vdev == vdev)
            wlan_keymgmt_defer_free(&g_defer[i]);
}

const wlan_keymgmt_key_entry *wlan_keymgmt_find_key(const wlan_vdev *vdev, const uint8_t mac[6], uint32_t key_ix)
{
    const vdev_lists *l = lists_of(vdev);
    if (l == nullptr || mac == nullptr)
        return nullptr;
    for (const wlan_keymgmt_key_entry *e = l->head; e != nullptr; e = e->next)
        if (e->key_ix == key_ix && memcmp(e->mac, mac, 6) == 0)
            return e;
    return nullptr;
}

void wlan_key_mgmt_peer_list_remove(wlan_vdev *vdev, const uint8_t mac[6])
{
    if (mac == nullptr)
        return;
    wlan_keymgmt_del_peer_keys(vdev, mac);
    wlan_keymgmt_del_peer_keyseed(vdev, mac);
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].peer != nullptr && g_defer[i].peer->vdev == vdev &&
            memcmp(g_defer[i].peer->mac, mac, 6) == 0)
            wlan_keymgmt_defer_free(&g_defer[i]);
}

uint32_t KEYMGMT_ADD_KEYSEED_ENTRY(wlan_vdev *vdev, const wlan_keymgmt_keyseed_req *req)
{
    vdev_lists *l = lists_of(vdev);
    if (l == nullptr || req == nullptr || req->seed == nullptr)
        return WLAN_KEYMGMT_BAD_ARG;
    WLAN_LOG(KEYMGMT_LOG_MODULE,
             KEYMGMT_LOG_INFO,
             "KEYMGMT_ADD_KEYSEED_ENTRY id=%d peer_mac 0x%x:0x%x seed_len=%d keyseed=%p",
             vdev->vdev_id,
             (uint32_t)req->mac[0] | req->mac[1] << 8 | req->mac[2] << 16 | (uint32_t)req->mac[3] << 24,
             (uint32_t)req->mac[4] | req->mac[5] << 8,
             req->seed_len,
             (uint32_t)(uintptr_t)req->seed);
    if (req->seed_len != WLAN_KEYMGMT_SEED_LEN)
        return WLAN_KEYMGMT_BAD_ARG;
    wlan_keymgmt_keyseed *e = nullptr;
    for (wlan_keymgmt_keyseed *s = l->seed_head; s != nullptr; s = s->next)
        if (memcmp(s->mac, req->mac, 6) == 0)
            e = s;
    if (e == nullptr) {
        e = seed_alloc();
        if (e == nullptr) {
            WLAN_LOG(KEYMGMT_LOG_MODULE, KEYMGMT_LOG_ERR, "KEYMGMT_ADD_KEYSEED_ENTRY_NO_MEM");
            return WLAN_KEYMGMT_NO_MEM;
        }
        memcpy(e->mac, req->mac, 6);
        if (l->seed_tail == nullptr)
            l->seed_head = e;
        else
            l->seed_tail->next = e;
        l->seed_tail = e;
    }
    e->seed_id = req->seed_id;
    e->seed_len = req->seed_len;
    memcpy(e->seed, req->seed, WLAN_KEYMGMT_SEED_LEN);
    return WLAN_KEYMGMT_OK;
}

const wlan_keymgmt_keyseed *wlan_keymgmt_find_keyseed(const wlan_vdev *vdev, const uint8_t mac[6])
{
    const vdev_lists *l = lists_of(vdev);
    if (l == nullptr || mac == nullptr)
        return nullptr;
    for (const wlan_keymgmt_keyseed *s = l->seed_head; s != nullptr; s = s->next)
        if (memcmp(s->mac, mac, 6) == 0)
            return s;
    return nullptr;
}

wlan_keymgmt_defer *wlan_keymgmt_defer_alloc(wlan_peer *peer)
{
    wlan_keymgmt_defer *d = wlan_keymgmt_defer_of(peer);
    if (d != nullptr)
        return d;
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (!g_defer_used[i]) {
            g_defer_used[i] = 1;
            memset(&g_defer[i], 0, sizeof g_defer[i]);
            g_defer[i].peer = peer;
            return &g_defer[i];
        }
    return nullptr;
}

wlan_keymgmt_defer *wlan_keymgmt_defer_of(const wlan_peer *peer)
{
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].peer == peer)
            return &g_defer[i];
    return nullptr;
}

wlan_keymgmt_defer *wlan_keymgmt_defer_of_vdev(const wlan_vdev *vdev)
{
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].valid && g_defer[i].peer != nullptr && g_defer[i].peer->vdev == vdev)
            return &g_defer[i];
    return nullptr;
}

void wlan_keymgmt_defer_free(wlan_keymgmt_defer *d)
{
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (&g_defer[i] == d) {
            memset(&g_defer[i], 0, sizeof g_defer[i]);
            g_defer_used[i] = 0;
        }
}

void wlan_keymgmt_reset(void)
{
    memset(g_lists, 0, sizeof g_lists);
    memset(g_key_pool, 0, sizeof g_key_pool);
    memset(g_key_used, 0, sizeof g_key_used);
    memset(g_seed_pool, 0, sizeof g_seed_pool);
    memset(g_seed_used, 0, sizeof g_seed_used);
    memset(g_defer, 0, sizeof g_defer);
    memset(g_defer_used, 0, sizeof g_defer_used);
}
