/*
 * Key management of the offloads (see wlan_keymgmt.h).  "WLAN RT0".
 *
 * The host's cipher and key length pick the WAL's key kind: WEP by length
 * (5, 13, 16), TKIP (16-byte key, then the transmit and receive MIC keys),
 * CCMP and GCMP by length (16, 32), WAPI (16-byte key, then its MIC key),
 * none.  Any other cipher or length is refused with 3 before the WAL sees
 * it.
 */
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"

#include <cstring>

#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wlan/wlan_vdev.h"

namespace {

/* One installed key per peer and key index (0-3). */
constexpr uint32_t kEntries = 64;
struct key_entry {
    const wlan_peer *peer;
    uint32_t key_ix;
    uint32_t cipher;
    uint32_t len;
    uint8_t key[WLAN_INSTALL_KEY_MAX_BYTES];
};
key_entry g_entries[kEntries];
wlan_keymgmt_defer g_defer[WLAN_KEYMGMT_DEFER_RECS];
uint8_t g_defer_used[WLAN_KEYMGMT_DEFER_RECS];
wlan_keymgmt_rec g_rec;

/* The WAL key kind of the host's cipher and key length, or WAL_KEY_TYPES. */
uint32_t key_type_of(uint32_t cipher, uint32_t len)
{
    switch (cipher) {
    case WLAN_CIPHER_NONE: return WAL_KEY_TYPE_NONE;
    case WLAN_CIPHER_WEP:
        return len == 5    ? WAL_KEY_TYPE_WEP40
               : len == 13 ? WAL_KEY_TYPE_WEP128
               : len == 16 ? WAL_KEY_TYPE_WEP104
                           : WAL_KEY_TYPES;
    case WLAN_CIPHER_TKIP: return len == 32 ? WAL_KEY_TYPE_TKIP : WAL_KEY_TYPES;
    case WLAN_CIPHER_AES_CCM:
        return len == 16 ? WAL_KEY_TYPE_AES_CCM : len == 32 ? WAL_KEY_TYPE_AES_CCM256 : WAL_KEY_TYPES;
    case WLAN_CIPHER_AES_GCM:
        return len == 16 ? WAL_KEY_TYPE_AES_GCM : len == 32 ? WAL_KEY_TYPE_AES_GCM256 : WAL_KEY_TYPES;
    case WLAN_CIPHER_WAPI: return len == 32 ? WAL_KEY_TYPE_WAPI : WAL_KEY_TYPES;
    default: return WAL_KEY_TYPES;
    }
}

key_entry *entry_of(const wlan_peer *peer, uint32_t key_ix, bool take)
{
    key_entry *free_e = nullptr;
    for (key_entry &e : g_entries) {
        if (e.peer == peer && e.key_ix == key_ix)
            return &e;
        if (e.peer == nullptr && free_e == nullptr)
            free_e = &e;
    }
    return take ? free_e : nullptr;
}

}  // namespace

void wlan_keymgmt_add_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd)
{
    (void)vdev, (void)peer, (void)cmd;
    g_rec.add_calls++;
}

uint32_t wlan_keymgmt_install_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd)
{
    g_rec.install_calls++;
    if (vdev == nullptr || peer == nullptr || cmd == nullptr || peer->wal_peer_ptr == nullptr ||
        cmd->key_len > WLAN_INSTALL_KEY_MAX_BYTES || cmd->key_ix >= WAL_KEY_SLOTS)
        return g_rec.last_status = WLAN_KEYMGMT_EINVAL;
    const uint32_t type = key_type_of(cmd->cipher, cmd->key_len);
    if (type >= WAL_KEY_TYPES)
        return g_rec.last_status = WLAN_KEYMGMT_EINVAL;
    key_entry *e = entry_of(peer, cmd->key_ix, false);
    if (e != nullptr && e->cipher == cmd->cipher && e->len == cmd->key_len &&
        memcmp(e->key, cmd->key, cmd->key_len) == 0)
        return g_rec.last_status = WLAN_KEYMGMT_ALREADY;

    key_info ki;
    memset(&ki, 0, sizeof ki);
    ki.key_type = type;
    const uint32_t base = (type == WAL_KEY_TYPE_TKIP || type == WAL_KEY_TYPE_WAPI) ? 16u : cmd->key_len;
    ki.key_len = base;
    memcpy(ki.key, cmd->key, base);
    if (type == WAL_KEY_TYPE_TKIP) {
        memcpy(ki.tx_mic_key, cmd->key + 16, 8);
        memcpy(ki.rx_mic_key, cmd->key + 24, 8);
        ki.tx_mic_len = ki.rx_mic_len = 8;
    } else if (type == WAL_KEY_TYPE_WAPI) {
        memcpy(ki.rx_mic_key, cmd->key + 16, 8);
        memcpy(ki.tx_mic_key, cmd->key + 24, 8);
        ki.tx_mic_len = ki.rx_mic_len = 8;
    }
    ki.group_word = (cmd->key_flags & WLAN_KEY_FLAG_GROUP) ? 2u : 0u;
    memcpy(ki.rx_counter, cmd->key_rsc, sizeof ki.rx_counter);
    const uint32_t st = _wal_peer_set_key(peer->wal_peer_ptr,
                                          &ki,
                                          cmd->key_ix,
                                          (cmd->key_flags & WLAN_KEY_FLAG_GROUP) ? 1u : 0u,
                                          cmd->cipher,
                                          cmd->key_flags);
    if (st != WAL_KEY_OK)
        return g_rec.last_status = st;
    e = entry_of(peer, cmd->key_ix, true);
    if (e != nullptr) {
        e->peer = peer;
        e->key_ix = cmd->key_ix;
        e->cipher = cmd->cipher;
        e->len = cmd->key_len;
        memcpy(e->key, cmd->key, cmd->key_len);
    }
    g_rec.installed++;
    return g_rec.last_status = WLAN_KEYMGMT_OK;
}

void wlan_keymgmt_vdev_remove(wlan_vdev *vdev)
{
    for (key_entry &e : g_entries)
        if (e.peer != nullptr && e.peer->vdev == vdev)
            memset(&e, 0, sizeof e);
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].peer != nullptr && g_defer[i].peer->vdev == vdev)
            wlan_keymgmt_defer_free(&g_defer[i]);
}

void wlan_key_mgmt_peer_list_remove(wlan_vdev *vdev, const uint8_t mac[6])
{
    if (mac == nullptr)
        return;
    for (key_entry &e : g_entries)
        if (e.peer != nullptr && e.peer->vdev == vdev && memcmp(e.peer->mac, mac, 6) == 0)
            memset(&e, 0, sizeof e);
    for (uint32_t i = 0; i < WLAN_KEYMGMT_DEFER_RECS; i++)
        if (g_defer_used[i] && g_defer[i].peer != nullptr && g_defer[i].peer->vdev == vdev &&
            memcmp(g_defer[i].peer->mac, mac, 6) == 0)
            wlan_keymgmt_defer_free(&g_defer[i]);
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

const wlan_keymgmt_rec *wlan_keymgmt_rec_get(void) { return &g_rec; }

void wlan_keymgmt_reset(void)
{
    memset(g_entries, 0, sizeof g_entries);
    memset(g_defer, 0, sizeof g_defer);
    memset(g_defer_used, 0, sizeof g_defer_used);
    memset(&g_rec, 0, sizeof g_rec);
}
