/*
 * Peer keys: installing and clearing a peer's encryption keys, and the
 * per-peer security settings kept in its hardware entries (packet numbers,
 * management-frame protection, key options, VLAN tags, PPE routing).
 *
 * The key manager of the offload layer turns the host's key command into a
 * key_info record and calls _wal_peer_set_key on "WLAN BE".  A key goes in
 * in two halves.  The receive half (key words in the peer's sw_peer_key,
 * the cipher code in the address search entry) is written at once.  The
 * transmit half (cipher code and key copy in the transmit peer entry, peer
 * parameters 21 and 14) must not change while frames are queued with the
 * old key: it is applied once the peer's TIDs are blocked (a connection
 * pause with completion), or when message 4 of the 4-way handshake has
 * gone out (peer event 0x4000000), and the TIDs are unblocked afterwards.
 *
 * Input from the host is untrusted: the key kind, the lengths and the key
 * id are checked before any entry changes, so a refused key leaves the
 * installed one as it was.  Peer and queue-cache flag words change by
 * atomic read-modify-write only: the completions run on the transmit
 * threads.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/peer_rec.h"

struct wal_peer;
struct wal_vdev;
struct wal_peer_event;
struct wal_tx_block_cb_data;
struct wal_tx_pause_rsp;

/* ---- the caller's key record ----------------------------------------------------------- */

/* Filled by the key manager, zeroed before it is filled (100 bytes). */
struct key_info {
    uint8_t key[32];          /* key material, first key_len bytes used */
    uint32_t key_type;        /* WAL_KEY_TYPE_* */
    uint32_t key_len;         /* 5, 13, 16 or 32 */
    uint32_t group_word;      /* 2 for group keys; not read here */
    uint8_t rx_mic_key[8];
    uint8_t tx_mic_key[8];
    uint32_t rx_mic_len;
    uint32_t tx_mic_len;
    uint8_t rx_counter[16];   /* not read here */
    uint8_t tx_counter[16];   /* transmit PN; all 16 bytes for WAPI */
};
static_assert(sizeof(key_info) == 100, "key_info is 100 bytes");
static_assert(offsetof(key_info, key_type) == 32 && offsetof(key_info, rx_mic_key) == 44 &&
                  offsetof(key_info, rx_mic_len) == 60 && offsetof(key_info, tx_counter) == 84,
              "key_info layout");

/* Key kinds. */
#define WAL_KEY_TYPE_NONE 0u
#define WAL_KEY_TYPE_WEP104 1u     /* 16-byte WEP */
#define WAL_KEY_TYPE_WEP128 2u     /* 13-byte WEP */
#define WAL_KEY_TYPE_WEP40 3u      /* 5-byte WEP */
#define WAL_KEY_TYPE_TKIP 4u
#define WAL_KEY_TYPE_TKIP_NOMIC 5u
#define WAL_KEY_TYPE_AES_CCM 6u
#define WAL_KEY_TYPE_WAPI 7u
#define WAL_KEY_TYPE_AES_CCM256 8u
#define WAL_KEY_TYPE_AES_GCM 9u
#define WAL_KEY_TYPE_AES_GCM256 10u
#define WAL_KEY_TYPE_WAPI2 11u
#define WAL_KEY_TYPES 12u
/* Hardware cipher code of each key kind. */
extern const uint8_t wal_key_cipher_code[WAL_KEY_TYPES];
#define WAL_CIPHER_CODE_NONE 7u
/* The key kind whose cipher code is code (0 for an unknown code). */
uint32_t wal_key_type_of_cipher_code(uint32_t code);

/* The host's cipher numbers this module looks at. */
#define WAL_KEY_CIPHER_WEP 1u
#define WAL_KEY_CIPHER_MGMT_MASK 0xF480u   /* 7, 10, 12-15: management-frame integrity */
/* key_flags. */
#define WAL_KEY_FLAG_GROUP 0x1u
#define WAL_KEY_FLAG_TX 0x2u

/* Limits of the host's input. */
#define WAL_KEY_MAX_BYTES 32u
#define WAL_KEY_MIC_MAX_BYTES 8u
#define WAL_KEY_SLOTS 4u

/* ---- the receive peer entry (sw_peer_key) --------------------------------------------- */

#define WAL_SW_PEER_KEY_COPY_BYTES 304u     /* what a new multicast entry copies */
#define WAL_SPK_W0 PEER_REC_W0
#define WAL_SPK_W0_CIPHER_MASK PEER_REC_W0_CIPHER_MASK
#define WAL_SPK_W0_KEYID_SHIFT PEER_REC_W0_KEYID_SHIFT /* bits 4-5 */
#define WAL_SPK_W0_KEYID_MASK PEER_REC_W0_KEYID_MASK
#define WAL_SPK_W0_SLOT_VALID_SHIFT PEER_REC_W0_SLOT_VALID_SHIFT /* bits 9-12 */
#define WAL_SPK_W0_SLOT_VALID_MASK PEER_REC_W0_SLOT_VALID_MASK
#define WAL_SPK_W0_KEY_CFG (1u << 13)
#define WAL_SPK_W0_VLAN_SHIFT 18            /* bits 18-21 */
#define WAL_SPK_W0_VLAN_MASK (0xFu << 18)
#define WAL_SPK_W0_WEP_SIZE_SHIFT 26        /* bits 26-27 */
#define WAL_SPK_W0_WEP_SIZE_MASK (3u << 26)
#define WAL_SPK_W8 8u
#define WAL_SPK_W8_PPE_MASK (3u << 20)
#define WAL_SPK_SLOT0 PEER_REC_SLOT0 /* key slot k at 148 + 32k */
#define WAL_SPK_SLOT_BYTES PEER_REC_SLOT_BYTES
#define WAL_SPK_W276 276u
#define WAL_SPK_W276_ALT_MUTE 0x1u
#define WAL_SPK_W276_SVC_SHIFT 9            /* 9 bits */
#define WAL_SPK_W276_PRI_VALID (1u << 18)
#define WAL_SPK_W276_SRC_SHIFT 19           /* 12 bits */

/* ---- the transmit peer entry (the peer data block) ------------------------------------ */

/* The key fields of the transmit entry.  The data block's bytes 20-51 and
 * 248-319 already hold creation's flags, scheduler record, lock and the
 * receive TSF, so the key copy, its flag words and the WAPI packet number
 * live past the address records instead. */
#define WAL_TXE_CIPHER_OFF 16u              /* word: bits 4-7 cipher code */
#define WAL_TXE_CIPHER_SHIFT 4
#define WAL_TXE_CIPHER_MASK (0xFu << 4)
#define WAL_TXE_WAPI_PN_PTR_OFF 348u        /* word: address of the 16-byte WAPI PN */
#define WAL_TXE_TX_PN_OFF 352u              /* two words: transmit PN low, high */
#define WAL_TXE_PN_LO_CFG0 (1u << 28)
#define WAL_TXE_PN_LO_CFG1 (1u << 31)
#define WAL_TXE_KEY_OFF 368u                /* 32 bytes: key, tx MIC at +16, rx MIC at +24 */
#define WAL_TXE_ALT_MUTE_OFF 400u           /* word: bit 18 alternate QoS mute mask */
#define WAL_TXE_ALT_MUTE_BIT (1u << 18)
#define WAL_TXE_KEY_STATE_OFF 404u          /* halfword of key state bits */
#define WAL_TXE_KEY_STATE_TRACE (1u << 14)  /* copied into the set-key trace record */
#define WAL_TXE_KEY_ACTIVE 0x40u            /* its second byte, bit 6: a transmit key is active */
#define WAL_TXE_WAPI_PN_OFF 408u            /* the 16-byte WAPI PN record itself */
/* Receive PN: two words at 136 into the receive part that word 0 points at. */
#define WAL_RXE_PN_OFF 136u

/* ---- flag bits this module uses ------------------------------------------------------- */

/* peer_flgs. */
#define WAL_PEER_FLGS_WAIT_M4 (1u << 0)
#define WAL_PEER_FLGS_UCAST_KEY (1u << 3)
#define WAL_PEER_FLGS_NO_WAPI_SEED (1u << 8)
#define WAL_PEER_FLGS_WAPI_KEY (1u << 9)
#define WAL_PEER_FLGS_B13 (1u << 13)
#define WAL_PEER_FLGS_HOLD_WEP (1u << 24)
/* qpeer_flags. */
#define QPEER_F_KEY_UPD2 (1u << 2)
#define QPEER_F_KEY_UPD3 (1u << 3)
#define QPEER_F_SET_KEY_PENDING (1u << 16)
#define QPEER_F_WEP_KEY (1u << 20)
#define QPEER_F_TKIP_KEY (1u << 22)
#define QPEER_F_B31 (1u << 31)
/* type_flags. */
#define QPEER_T_AUTH (1u << 4)
#define QPEER_T_NO_M4_WAIT (1u << 8)
#define QPEER_T_MFP (1u << 9)
/* Protected frames with the peer: the peer-assoc flag word's bit 27 (WAL
 * peer parameter 0x4C) and a ranging peer's key install set it. */
#define QPEER_T_PROT_FRAMES (1u << 20)
#define QPEER_T_BSS QPEER_T_TYPE1
#define QPEER_T_DELETING (1u << 14)
/* feature word. */
#define QPEER_FEAT_RX_PN (1u << 0)
#define QPEER_FEAT_NO_WAPI_ALT_MUTE (1u << 30)
/* location. */
#define QPEER_LOC_TX_PN (1u << 11)

/* Where the extension record keeps the peer's security state word (bits
 * 1-23: handshake state a held key waits for). */
#define WAL_PEER_EXT_SEC_STATE_OFF 12u
/* ... and a station's group key history: two bytes, newest first, bit 7
 * valid and bits 0-1 the key id. */
#define WAL_PEER_EXT_MCAST_KEY_HIST_OFF 16u
#define WAL_KEY_HIST_VALID 0x80u

/* Peer parameters this module sets. */
#define WAL_PEER_PARAM_KEY 21u
#define WAL_PEER_PARAM_DEF_KEYID 14u

/* Pause modules and TID masks of the transmit half. */
#define WAL_KEY_PAUSE_UCAST 19u
#define WAL_KEY_PAUSE_MCAST 20u
#define WAL_KEY_UCAST_TID_MASK 0x101FFFFu
#define WAL_KEY_MCAST_TID_MASK 0x1FFFFu
/* Block cookie: bits 0-7 key kind, 8-9 key id, bit 10 transmit key, bit 16 key valid. */
#define WAL_KEY_COOKIE_TX 0x400u
#define WAL_KEY_COOKIE_VALID 0x10000u

/* Peer events. */
#define WAL_PEER_EVT_KEY_SET 0x1000u
#define WAL_PEER_EVT_PM4_SENT 0x4000000u
#define WAL_PEER_EVT_FLUSH_DONE 0x8u

/* TQM command that makes the TQM take a peer's new key (argument: the
 * sw_peer_id); its confirmation runs the unblock step. */
#define WAL_TQM_CMD_KEY_UPDATE 14u

/* Trace code word of key records: 0x3000A, thread << 8, MAC << 28. */
#define WAL_KEY_TRACE_CODE 0x3000Au

/* ---- status codes of _wal_peer_set_key ------------------------------------------------ */

#define WAL_KEY_OK 0u
#define WAL_KEY_ENOENT 1u         /* no receive entry, or key id above 3 */
#define WAL_KEY_ENOMEM 2u         /* no multicast entry */
#define WAL_KEY_EINVAL 3u         /* refused: deleting, self peer, PMF key, bad input, no AST entry */
#define WAL_KEY_ENOCHIP 0xFFFFFFFFu

/* ---- operations ------------------------------------------------------------------------ */

uint32_t _wal_peer_set_key(wal_peer *peer, key_info *ki, uint32_t key_id, uint32_t is_mcast, uint32_t key_cipher,
                           uint32_t key_flags);
void ar_wal_peer_set_key_block_cb(const wal_tx_pause_rsp *rsp);
void ar_wal_peer_set_mcast_key_block_cb(const wal_tx_pause_rsp *rsp);
void wal_peer_set_key_event_handler(wal_peer *peer, wal_peer_event *evt);
uint32_t wal_peer_unregister_set_key_event(wal_peer *peer, wal_vdev *vdev);
void wal_tqm_setkey_update_unblock_cb_func(void *arg0, void *arg1, uint32_t cookie);
void wal_peer_tid_flush_handler(wal_peer *peer, wal_peer_event *evt);
/* evt: the transmit-completion record, first payload word the transmit status. */
void wal_peer_pm4_sent_handler(wal_peer *peer, const wal_peer_event *evt);
/* The TQM's confirmation of a key update (cookie: sw_peer_id in bits
 * 0-15, the header-update reasons it answers in bits 16-22): every TID's
 * header length is computed again; a key installation's key pause is
 * lifted, a header update's reasons are cleared and the last one releases
 * the peer's transmission. */
void wal_tqm_setkey_update_sync_cb_func(void *arg0, void *arg1, uint32_t cookie);

/* Transmit-header update after a key change.  The handle's security word
 * holds the reasons an update is under way for (bits 0-6) and three state
 * bits the unblock reports (7 reference, 8 HTC, 9 remap). */
#define WAL_PEER_HDR_REASONS 7u
#define WAL_PEER_SEC_HDR_REASONS 0x7Fu
#define WAL_PEER_SEC_HDR_REF (1u << 7)
#define WAL_PEER_SEC_HDR_HTC (1u << 8)
#define WAL_PEER_SEC_HDR_REMAP (1u << 9)
#define WAL_HDR_COOKIE_REASON_SHIFT 16u
/* The reasons: the header's security state, a key pending on a QoS vdev
 * (peer parameter 0x19), the station's option word (0x41). */
#define WAL_HDR_REASON_SEC_STATE 0u
#define WAL_HDR_REASON_KEY_PENDING 1u
#define WAL_HDR_REASON_OPTION 2u
/* The pause module and TIDs (0-16 and 24) an update blocks. */
#define WAL_HDR_PAUSE_MODULE 0x17u
#define WAL_HDR_TID_MASK 0x101FFFFu
/* Raises reason (0-6) and blocks the peer's TIDs; once the block is in
 * place the TQM is asked to take the key and its confirmation
 * (wal_tqm_setkey_update_sync_cb_func) finishes.  A reason already raised
 * starts nothing.  WAL_KEY_OK, or WAL_KEY_EINVAL for a bad reason, a peer
 * without an entry or being deleted, or a refused block (reason cleared). */
uint32_t wal_peer_tid_hdr_update(wal_peer *peer, uint32_t reason);

void wal_peer_clear_key_param(wal_peer *peer);
/* A PHY parameter of the peer changed that its key parameters follow: the
 * key's cipher fields are not derived again; the entry sits in a file of
 * its own (wal_peer_key_params_call.cpp). */
void wal_peer_set_key_params(wal_peer *peer);
/* The same, with the beamforming word of the peer's address-search entry:
 * the low three bits of value go into bits 29-31 of the entry's word 1 and
 * the entry is committed to the hardware.  A peer without an entry keeps
 * its words. */
void wal_peer_set_key_params(wal_peer *peer, uint32_t value);

/* ---- multi-link keys ---- */
struct wal_ml_peer;
struct wal_ml_link;
struct wal_ml_set_key_fields;
struct qcache_peer;
/* The key flags of the peer's own key entry: kind (bits 0-7), key id
 * (8-9), transmit key (10), valid (16). */
uint32_t wal_peer_key_flags_of(const wal_peer *peer);
/* A partner link applies its own key's transmit half once the master's
 * key is in effect (key_flags: the master's, kind 0 clears the key). */
void wal_peer_key_partner_apply(wal_peer *peer, uint32_t key_flags);
/* Type 42 with the key's fields from the peer's link to link dest_idx of
 * ml, logged "security: Send IPC to master ..."; the send's status
 * (WAL_MLO_IPC_E_BAD for no such link or the own one). */
uint32_t wal_ml_peer_send_set_key_ipc(wal_peer *peer, const wal_ml_peer *ml, uint32_t dest_idx,
                                      const wal_ml_set_key_fields *k);
/* Hands a link's key to the station's master link: the master link takes
 * the step itself, another link sends type 42 to the master's hardware
 * link.  1 when handed on; 0 (an error trace) with no master to take it
 * or for an entry that is no multi-link link. */
uint32_t wal_ml_peer_send_set_key(qcache_peer *q, void *entry, uint32_t key_id, uint32_t tx_flag, uint32_t key_type,
                                  uint32_t is_mcast);
/* Calls fn (link peer, none, sw_peer_id, 0) for each valid link record of
 * this chip whose sw_peer_id names a peer; the last peer visited, or peer
 * when none. */
typedef void (*wal_ml_link_fn)(wal_peer *link_peer, void *arg, uint32_t sw_peer_id, uint32_t data);
wal_peer *wal_ml_peer_for_each_valid_link(wal_peer *peer, const wal_ml_link *links, wal_ml_link_fn fn);
void wal_peer_set_default_key_id(wal_peer *peer, uint32_t key_id);
uint32_t wal_peer_mac_short_dbg(wal_peer *peer);

/* PPE direct-switch configuration: {reserved, routing_enable, svc_code,
 * pri_valid, src_info}.  0, or 3 for a routing mode above 2 (nothing
 * changed). */
struct wal_peer_ppe_ds_cfg {
    uint32_t reserved;
    uint32_t routing_enable;
    uint32_t svc_code;
    uint32_t pri_valid;
    uint32_t src_info;
};
uint32_t wal_peer_set_ppe_ds(void *sw_peer_key, const wal_peer_ppe_ds_cfg *cfg);
/* cfg word 3: bit 1 apply, bits 5-8 the four VLAN options. */
void wal_peer_vlan_config(wal_peer *peer, const uint32_t cfg[4]);
void wal_peer_set_rx_pn(wal_peer *peer, const uint32_t pn[2]);
void wal_peer_get_rx_pn(uint32_t sw_peer_id, uint32_t out[2]);
void wal_peer_set_tx_pn(wal_peer *peer, const uint32_t pn[2], uint32_t flag);
void wal_peer_set_key_cfg(uint32_t sw_peer_id, uint32_t value, uint32_t which);
void wal_peer_set_key_cfg_0(wal_peer *peer, uint32_t value);
void wal_peer_set_key_cfg_1(wal_peer *peer, uint32_t value);
void wal_peer_set_flag_mfp(wal_peer *peer, uint32_t on);
void wal_peer_ast_set_recovery_flag(wal_peer *peer);

/* The length of the security header (IV) of the peer's pairwise cipher:
 * 0 without a pairwise key, 4 WEP, 8 TKIP, CCMP and GCMP, 18 WAPI.  An id
 * that names no peer gives 0. */
#define WAL_IV_LEN_WEP 4u
#define WAL_IV_LEN_EXT 8u
#define WAL_IV_LEN_WAPI 18u
uint32_t wal_peer_get_iv_len(uint32_t sw_peer_id);
/* One item of the peer's key state into *out: item 21, 1 when a pairwise
 * key is installed, else 0; item 50, the code of the pairwise key's cipher
 * (hardware cipher codes 0 to 15 give 3, 2, 5, 1, 4, 7, 6, 0, 8, 9, 10, 11,
 * 1, 2, 4, 32; no key, code 7, gives 0).  0, or WAL_KEY_EINVAL for another
 * item or a missing peer or output (nothing written). */
#define WAL_PEER_INFO_UCAST_KEY 21u
#define WAL_PEER_INFO_CIPHER 50u
/* The peer's receive state of the duplicate check (a pointer); an error
 * without one. */
#define WAL_PEER_INFO_RX_STATE 13u
/* Block-ack restrictions: 0 none, else no A-MSDU and a 32-frame window. */
#define WAL_PEER_INFO_BA_RESTRICT 22u
/* Sets the block-ack restriction query 22 returns for the peer. */
void wal_peer_ba_restrict_set(const wal_peer *peer, uint32_t value);
uint32_t wal_peer_lookup_tid_info(const wal_peer *peer, uint32_t item, uint32_t *out);

/* A station's group key history: entry i {valid, key id}, newest first. */
struct wal_peer_mcast_key_hist {
    uint8_t valid[2];
    uint8_t key_id[2];
};
wal_peer_mcast_key_hist wal_peer_mcast_key_hist_get(const wal_peer *peer);

/* Settings of the soc, pdevs and vdevs this module reads (zero: none);
 * the layers that own them write them here. */
#define WAL_KEY_MAX_VDEVS 128u
struct wal_peer_key_settings {
    uint32_t skip_tqm_key_update;           /* the soc's flag: no TQM key-update commands */
    uint8_t vdev_multi_key[WAL_KEY_MAX_VDEVS];  /* by vdev id: several keys at once */
    uint8_t pdev_ac[3];                     /* by MAC id: the access class whose TID is refreshed */
};
wal_peer_key_settings *wal_peer_key_settings_get(void);
