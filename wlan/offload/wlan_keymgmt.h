/*
 * Key management of the offloads: the keys the host installs on a vdev's
 * peers, the vdev's key table and key-seed table, and the deferred records
 * of pairwise keys that wait for the fourth EAPOL message.
 *
 * The vdev command table's install-key handler calls these on "WLAN RT0".
 * KEYMGMT_ADD_PEER_ENTRY validates the host's key by its cipher, turns it
 * into the WAL's key record, installs it through _wal_peer_set_key
 * (wal_peer_key.h) and enters it in the vdev's key table; the same key
 * installed again on the same peer, index and usage answers 11 and is not
 * installed twice.  The key-seed table keeps the peers' ranging key seeds
 * for the ranging code.  Table and seed entries come from pools of
 * WLAN_KEYMGMT_POOL_ENTRIES shared by the vdevs; a full pool is logged and
 * the key stays installed without its entry.  Keys and seeds are never
 * logged.  The offload's rekey, replay and GTK-offload state is not kept.
 * The deferred records come from a pool of WLAN_KEYMGMT_DEFER_RECS records
 * and hang on their peer.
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
/* Host ciphers (the host's numbering). */
#define WLAN_CIPHER_NONE 0u
#define WLAN_CIPHER_WEP 1u
#define WLAN_CIPHER_TKIP 2u
#define WLAN_CIPHER_AES_OCB 3u
#define WLAN_CIPHER_AES_CCM 4u
#define WLAN_CIPHER_WAPI 5u
#define WLAN_CIPHER_CKIP 6u
#define WLAN_CIPHER_AES_CMAC 7u
#define WLAN_CIPHER_ANY 8u
#define WLAN_CIPHER_AES_GCM 9u
#define WLAN_CIPHER_AES_GMAC 10u
#define WLAN_CIPHER_WAPI_GCM4 11u
#define WLAN_CIPHER_BIP_CMAC_256 13u
#define WLAN_CIPHER_BIP_GMAC_256 15u
/* The largest key of the key record and the table. */
#define WLAN_KEYMGMT_KEY_MAX 32u
/* key_flags bit 0: a group key. */
#define WLAN_KEY_FLAG_GROUP 0x1u

/* Status codes. */
#define WLAN_KEYMGMT_OK 0u
#define WLAN_KEYMGMT_NO_MEM 2u
#define WLAN_KEYMGMT_EINVAL 3u
#define WLAN_KEYMGMT_ALREADY 11u
#define WLAN_KEYMGMT_BAD_ARG 14u
#define WLAN_KEYMGMT_NO_PEER 20u

/* Records the key (the key-management table of vdevs whose parameter 0x77
 * is above 1). */
void wlan_keymgmt_add_key(wlan_vdev *vdev, wlan_peer *peer, const wlan_install_key_cmd *cmd);
/* Validates and installs the key for the peer: 0, 11 when the vdev's table
 * already holds this key for the peer, index and usage, 20 without a WAL
 * peer, 3 for a cipher or length the key record cannot take (keys above 32
 * bytes, a key shorter than its MIC keys), or the WAL's refusal. */
uint32_t KEYMGMT_ADD_PEER_ENTRY(wlan_peer *peer, wlan_vdev *vdev, const wlan_install_key_cmd *cmd);

/* ---- the vdev's key table -------------------------------------------------------------- */

#define WLAN_KEYMGMT_POOL_ENTRIES 17u
#define WLAN_KEYMGMT_KEY_PAIRWISE 1u
struct wlan_keymgmt_key_entry {
    wlan_keymgmt_key_entry *next;
    uint8_t key_type; /* 1 pairwise, 0 group */
    uint8_t key_ix;
    uint8_t usage; /* the install command's key flags */
    uint8_t pad;
    uint32_t key_len;
    uint8_t key[WLAN_KEYMGMT_KEY_MAX];
    uint8_t mac[6];
    uint8_t pad2[2];
};
/* Enters entry (its fields, not its link) in the vdev's table: a pairwise
 * entry or one with usage bit 0; an entry of the same key index is
 * updated and takes the usage bits as well.  0, 14 for a bad entry, 2
 * when the pool is empty. */
uint32_t wlan_keymgmt_add_key_entry(wlan_vdev *vdev, const wlan_keymgmt_key_entry *entry);
/* Frees every entry of the vdev that is not pairwise (vdev down). */
void wlan_keymgmt_clr_key_entries(wlan_vdev *vdev);
/* Frees the entries of one peer (peer delete). */
void wlan_keymgmt_del_peer_keys(wlan_vdev *vdev, const uint8_t mac[6]);
void wlan_keymgmt_del_peer_keyseed(wlan_vdev *vdev, const uint8_t mac[6]);
/* Frees every key and key-seed entry of the vdev (vdev delete). */
void wlan_keymgmt_free_all(wlan_vdev *vdev);
/* The vdev's first entry of the peer and key index, or null. */
const wlan_keymgmt_key_entry *wlan_keymgmt_find_key(const wlan_vdev *vdev, const uint8_t mac[6], uint32_t key_ix);
/* Forgets the keys and the deferred record of the vdev's peer of this MAC
 * (the peer goes away). */
void wlan_key_mgmt_peer_list_remove(wlan_vdev *vdev, const uint8_t mac[6]);

/* ---- the vdev's key-seed table ---------------------------------------------------------- */

#define WLAN_KEYMGMT_SEED_LEN 32u
struct wlan_keymgmt_keyseed {
    wlan_keymgmt_keyseed *next;
    uint32_t seed_id;
    uint32_t seed_len;
    uint8_t seed[WLAN_KEYMGMT_SEED_LEN];
    uint8_t mac[6];
    uint8_t pad[2];
};
static_assert(sizeof(wlan_keymgmt_keyseed) == 52, "a key-seed entry is 52 bytes");
struct wlan_keymgmt_keyseed_req {
    uint8_t mac[6];
    uint8_t pad[2];
    uint32_t seed_id;
    uint32_t seed_len;
    const uint8_t *seed;
};
/* Keeps the peer's seed: 0; 14 without vdev, request or seed or for a seed
 * length other than 32; 2 when the pool is empty.  The peer's entry is
 * overwritten when it has one. */
uint32_t KEYMGMT_ADD_KEYSEED_ENTRY(wlan_vdev *vdev, const wlan_keymgmt_keyseed_req *req);
/* The peer's key-seed entry, or null. */
const wlan_keymgmt_keyseed *wlan_keymgmt_find_keyseed(const wlan_vdev *vdev, const uint8_t mac[6]);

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
