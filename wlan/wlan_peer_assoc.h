/*
 * Peer association: the host's association command for a peer it created,
 * the WAL peer parameters derived from it, the rate-control parameter block
 * and the association confirmation event.
 *
 * Runs on "WLAN RT0" (the peer command table); the deferred confirmation of
 * TDLS peers comes back through thread message 136.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/wmi/wmi_tlv_defs.h"
#include "sched/ratectrl.h"

struct wlan_vdev;
struct wlan_peer;
struct wal_peer;
struct wmi_parsed_ent;
struct wlan_ctx;
struct wlan_pdev;

/* ---- the command ------------------------------------------------------------------ */


/* Entries of the parsed command, in TLV order. */
#define WLAN_PEER_ASSOC_ENT_FIXED 0u     /* fixed structure (value: its header) */
#define WLAN_PEER_ASSOC_ENT_LEGACY 1u    /* legacy rate bytes (500 kb/s units) */
#define WLAN_PEER_ASSOC_ENT_HT 2u        /* HT MCS index bytes */
#define WLAN_PEER_ASSOC_ENT_VHT 3u       /* VHT rate-set record (value: its header) */
#define WLAN_PEER_ASSOC_ENT_HE 4u        /* HE MCS-NSS records */
#define WLAN_PEER_ASSOC_ENT_EHT 5u       /* EHT MCS-NSS records */
#define WLAN_PEER_ASSOC_ENT_ML 6u        /* multi-link parameters */
#define WLAN_PEER_ASSOC_ENT_PARTNER 7u   /* partner-link records */
#define WLAN_PEER_ASSOC_ENTS 8u

/* Byte offsets in the fixed structure (header included). */
#define PA_MAC_LO 4u
#define PA_MAC_HI 8u
#define PA_VDEV_ID 12u
#define PA_AID 20u
#define PA_FLAGS 24u
#define PA_CAPINFO 28u
#define PA_LISTEN_INTVAL 32u
#define PA_HT_CAPS 36u
#define PA_MAX_AMPDU 40u
#define PA_MPDU_DENSITY 44u
#define PA_NSS 52u
#define PA_VHT_CAPS 56u
#define PA_PHYMODE 60u
#define PA_NUM_LEGACY 72u
#define PA_NUM_HT 76u
#define PA_NSS_160 80u
#define PA_RATE_LIMITS 84u              /* 40 bytes */
#define PA_HE_MAC 124u
#define PA_HE_OPS 128u
#define PA_HE_PHY 132u                  /* three words */
#define PA_NUM_HE_MCS 144u
#define PA_HE_CAP_EXT 148u
#define PA_HE_WORD2 152u
#define PA_6G_CAPS 160u
#define PA_W164 164u
#define PA_W168 168u
#define PA_MODE 172u
#define PA_EXT_FLAGS 176u
#define PA_EHT_MAC 184u                 /* two words */
#define PA_EHT_PHY 192u                 /* three words */
#define WLAN_PEER_ASSOC_FIXED_LEN 204u
#define WLAN_PEER_ASSOC_RATE_LIMITS_LEN 40u

/* VHT rate-set record: header, receive max rate, receive MCS map, transmit
 * max rate, transmit MCS map. */
#define WLAN_PEER_ASSOC_VHT_REC_LEN 20u
/* HE and EHT MCS-NSS records: header, bandwidth class, receive map, transmit map. */
#define WLAN_PEER_ASSOC_MCS_REC_LEN 16u
/* Multi-link parameters: header, flags, ML peer id (also WAL parameter
 * 114), the peer's MLD address (two words), the logical link index, the
 * IEEE link id in bits 0-7 with the EMLSR bits above, the EMLSR
 * transition timeout. */
#define WLAN_PEER_ASSOC_ML_LEN 32u
#define PA_ML_FLAGS 4u
#define PA_ML_PEER_ID 8u
#define PA_ML_MLD 12u
#define PA_ML_LINK_IDX 20u
#define PA_ML_IEEE_EMLSR 24u
#define PA_ML_EMLSR_TO 28u
#define WLAN_PEER_ASSOC_ML_F_MLO 0x1u
#define WLAN_PEER_ASSOC_ML_F_ASSOC 0x2u
#define WLAN_PEER_ASSOC_ML_F_PRIMARY 0x4u
#define WLAN_PEER_ASSOC_ML_F_EMLSR 0x40u
#define WLAN_PEER_ASSOC_ML_F_BRIDGE 0x400u
/* Partner-link records: header, vdev_id, link id, frequency, IEEE link id. */
#define WLAN_PEER_ASSOC_PARTNER_LEN 20u

#define WLAN_PEER_ASSOC_MAX_LEGACY 12u
#define WLAN_PEER_ASSOC_MAX_HT 16u
#define WLAN_PEER_ASSOC_HT_MCS_BITS 80u
#define WLAN_PEER_ASSOC_MAX_HE 3u
#define WLAN_PEER_ASSOC_MAX_EHT 5u

/* Confirmation statuses. */
#define WLAN_PEER_ASSOC_OK 0u
#define WLAN_PEER_ASSOC_FAIL 1u
#define WLAN_PEER_ASSOC_CONF_TAG 0x1B2u
#define WLAN_PEER_ASSOC_CONF_LEN 20u

/* ---- neighbours ------------------------------------------------------------------- */

/*
 * What association reaches outside this file, in one table so that a test
 * can stand in for it.  wlan_peer_assoc_ops_set(null) restores the defaults:
 * the vdev table, the peer walk of the vdev by address, the WAL parameter
 * call, the confirmation event (a WMI event buffer), the station kick-out
 * event, the rate-control message 0 to the peer's pdev thread, TID set-up
 * and the vdev event handlers.
 */
struct wlan_peer_assoc_ops {
    wlan_vdev *(*vdev_get)(uint32_t vdev_id);
    wlan_peer *(*peer_find)(wlan_vdev *vdev, const uint8_t mac[6]);
    void (*set_param)(wal_peer *peer, uint32_t id, uint32_t value);
    void (*event_send)(uint32_t event_id, const uint8_t *payload, uint32_t len);
    void (*kickout)(wlan_peer *peer);
    void (*rc_post)(wlan_peer *peer, const rc_peer_params *blk);
    void (*tid_setup)(wal_peer *peer);
    void (*vdev_notify)(wlan_vdev *vdev, wlan_peer *peer, uint32_t code);
    /* Members below may be left null in a stand-in table: the default is
     * used then.  The peer history, the beacon offload's listen interval,
     * the HE operation word of a station vdev, rate control's CCK rates in
     * HT mode, the vdev's device context, the GreenAP engine and the IBSS
     * summary. */
    void (*history_add)(uint32_t event, const uint8_t mac[6], uint32_t peer_type, wlan_vdev *vdev);
    void (*listen_interval)(wlan_vdev *vdev, uint32_t listen_interval);
    void (*vdev_he_ops)(wlan_vdev *vdev, uint32_t he_ops);
    uint32_t (*cck_in_ht)(wal_pdev *pdev, uint32_t module_id, uint32_t enable, uint32_t min_rix);
    wlan_ctx *(*dev_get)(const wlan_vdev *vdev);
    int (*greenap)(wlan_pdev *pdev, uint32_t state, uint32_t mode, uint32_t option);
    /* The IBSS BSS peer's summary flag. */
    void (*ibss_recompute)(wlan_vdev *vdev);
    /* Queues the confirmation of the peer behind the WAL parameters the
     * association posted to another thread, and returns true; false when
     * the confirmation is to be sent at once.  A stand-in table that leaves
     * it null has the confirmation sent at once. */
    bool (*conf_post)(wlan_peer *peer);
};
void wlan_peer_assoc_ops_set(const wlan_peer_assoc_ops *ops);
const wlan_peer_assoc_ops *wlan_peer_assoc_ops_get(void);

/* ---- entry points ------------------------------------------------------------------ */

/* Host command 0x6005: parsed TLVs (WLAN_PEER_ASSOC_ENTS entries; missing
 * ones have a null value).  No result: the host hears the confirmation. */
void wlan_peer_assoc(const wmi_parsed_ent *cmd, uint32_t len);

/* Sends the confirmation event for vdev_id and the peer's address. */
void wlan_peer_assoc_conf_send(uint32_t vdev_id, const uint8_t mac[6], uint32_t status);

/* Thread message 136: the deferred confirmation of a TDLS peer, posted once
 * rate control has taken the block.  Payload: WLAN_PEER_ASSOC_CONF_MSG_LEN
 * bytes whose start is a copy of the peer record. */
#define WLAN_PEER_ASSOC_CONF_MSG_ID 136u
#define WLAN_PEER_ASSOC_CONF_MSG_LEN 128u
void wlan_peer_assoc_conf_msg_hdlr(void *arg, void *payload, uint16_t length);
/* Fills buf (WLAN_PEER_ASSOC_CONF_MSG_LEN bytes) with the copy message 136 carries. */
void wlan_peer_assoc_conf_msg_fill(const wlan_peer *peer, uint8_t *buf);

/* GreenAP arguments for a MAC's first associated station. */
#define WLAN_PEER_ASSOC_GAP_STATE 2u
#define WLAN_PEER_ASSOC_GAP_MODE 0u
#define WLAN_PEER_ASSOC_GAP_OPTION 0u

/* Derived values (exposed for the table tests). */
uint32_t wlan_peer_assoc_partial_aid(uint32_t is_ap, uint32_t aid, const uint8_t vdev_mac[6],
                                     const uint8_t peer_mac[6]);
uint32_t wlan_peer_assoc_mpdu_density_code(uint32_t usec);
/* True when the address begins with one of the OUIs limited to 3200-byte
 * MPDUs for 3-stream VHT peers. */
bool wlan_peer_assoc_oui_limited(const uint8_t mac[6]);
/* Legacy rate bytes (500 kb/s units) to the rate-set bit mask. */
uint32_t wlan_peer_assoc_legacy_rate_set(const uint8_t *rates, uint32_t n);
