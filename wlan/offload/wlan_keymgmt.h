/*
 * Key management of the offloads: the keys the host installs on a vdev's
 * peers, and the deferred records of pairwise keys that wait for the
 * fourth EAPOL message.
 *
 * The vdev command table's install-key handler calls these on "WLAN RT0".
 * wlan_keymgmt_install_key turns the host's command into the WAL's key
 * record and installs it through _wal_peer_set_key (wal_peer_key.h); it
 * keeps one entry per peer and key index so that the same key installed
 * twice answers 11.  The offload's rekey, replay and GTK-offload state is
 * not kept.  The deferred records come from a pool of WLAN_KEYMGMT_DEFER_RECS
 * records and hang on their peer.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;

/* The install-key command as the vdev command table hands it on: the
 * fixed part (104 bytes, TLV header included) and the key bytes. */
#define WLAN_INSTALL_KEY_FIXED_BYTES 104u
/* The largest key the command carries: a 32-byte key and two 8-byte MIC
 * keys. */
#define WLAN_INSTALL_KEY_MAX_BYTES 48u
struct wlan_install_key_cmd {
    uint32_t vdev_id;
    uint8_t mac[6];
    uint8_t pad[2];
    uint32_t key_ix;
    uint32_t key_flags;
    uint32_t cipher;
    uint32_t key_len;
    uint32_t key_txmic_len;
    uint32_t key_rxmic_len;
    uint8_t key_rsc[16];
    uint32_t is_group_key_valid;
    uint32_t group_key_ix;
    uint8_t key[WLAN_INSTALL_KEY_MAX_BYTES];
};
/* Host ciphers. */
#define WLAN_CIPHER_NONE 0u
#define WLAN_CIPHER_WEP 1u
#define WLAN_CIPHER_TKIP 2u
#define WLAN_CIPHER_AES_CCM 4u
#define WLAN_CIPHER_WAPI 5u
#define WLAN_CIPHER_AES_GCM 9u
/* key_flags bit 0: a group key. */
#define WLAN_KEY_FLAG_GROUP 0x1u

/* Status codes. */
#define WLAN_KEYMGMT_OK 0u
#define WLAN_KEYMGMT_EINVAL 3u
#define WLAN_KEYMGMT_ALREADY 11u

/* Records the key (the key-management table of vdevs whose parameter 0x77
 * is above 1). */
void wlan_keymgmt_add_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd);
/* Installs the key: 0, 11 when the peer already holds this key at this
 * index, 3 for a cipher or length the WAL cannot take, or the WAL's
 * refusal. */
uint32_t wlan_keymgmt_install_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd);
/* Forgets the vdev's keys (delete). */
void wlan_keymgmt_vdev_remove(wlan_vdev *vdev);
/* Forgets the keys and the deferred record of the vdev's peer of this MAC
 * (the peer goes away). */
void wlan_key_mgmt_peer_list_remove(wlan_vdev *vdev, const uint8_t mac[6]);

/* ---- deferred pairwise keys ------------------------------------------------------------ */

#define WLAN_KEYMGMT_DEFER_RECS 8u
struct wlan_keymgmt_defer {
    uint8_t valid;
    uint8_t resp_wanted;
    uint8_t pad[2];
    wlan_peer *peer;
    wlan_install_key_cmd cmd;
};
/* A free record hung on peer, or null when the pool is empty. */
wlan_keymgmt_defer *wlan_keymgmt_defer_alloc(wlan_peer *peer);
/* The peer's deferred record (valid or not), or null. */
wlan_keymgmt_defer *wlan_keymgmt_defer_of(const wlan_peer *peer);
/* The first valid deferred record of the vdev's peers, or null. */
wlan_keymgmt_defer *wlan_keymgmt_defer_of_vdev(const wlan_vdev *vdev);
/* Gives the record back to the pool. */
void wlan_keymgmt_defer_free(wlan_keymgmt_defer *d);

/* What the table holds (tests, dumps). */
struct wlan_keymgmt_rec {
    uint32_t add_calls;
    uint32_t install_calls;
    uint32_t installed; /* keys the WAL took */
    uint32_t last_status;
};
const wlan_keymgmt_rec *wlan_keymgmt_rec_get(void);
