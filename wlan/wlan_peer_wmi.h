/*
 * The peer WMI commands past create, delete and association: flush, set
 * parameter, address-search (WDS) entries, multicast groups, the queries
 * and packet-number requests, the smart-antenna, debug, list and bulk
 * commands, and the peer snapshot of the control-path statistics.
 *
 * The handlers run on "WLAN RT0", called by wlan_peer_wmi_dispatch with
 * the parsed TLVs of one command.  Every field comes from the host: a
 * vdev id is range-checked before it indexes anything, entry counts are
 * bounded by the array the parser found, and a parameter id, TID, key
 * index or width outside its range is logged or ignored.  The WAL
 * operations they end in go through one table so that a test can record
 * them.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_tlv_defs.h"

struct wal_peer;
struct wal_vdev;
struct wlan_peer;
struct wlan_vdev;
struct wmi_parsed_ent;

/* ---- the WAL operations the commands end in ----------------------------------------- */

struct wlan_peer_wmi_ops {
    /* Flushes the TIDs of tid_mask for reason (default _wal_peer_flush_tids). */
    void (*flush_tids)(wal_peer *peer, uint32_t tid_mask, uint32_t reason);
    /* Address-search entry of addr behind peer: add (0, or 7 when it
     * exists), update (0 or a WAL status), remove over the vdev's pdevs
     * (0, or 3 when none was found). */
    uint32_t (*ast_add)(wal_peer *peer, const uint8_t addr[6], uint32_t flags);
    uint32_t (*ast_update)(wal_peer *peer, const uint8_t addr[6], uint32_t flags);
    uint32_t (*ast_remove)(wal_vdev *vdev, const uint8_t addr[6]);
    /* The address-search index of the peer's own entry (0xFFFF: none). */
    uint16_t (*ast_index)(wal_peer *peer);
    /* The transmit packet number of the peer's group key when group is
     * set (zeros otherwise), 16 bytes, byte 0 least significant; false
     * when the peer has no queue-cache key record. */
    bool (*tx_pn)(wal_peer *peer, uint32_t key_type, bool group, uint8_t out[16]);
    /* Receive packet number, 8 bytes; false without a queue-cache record. */
    bool (*rx_pn)(wal_peer *peer, uint8_t out[8]);
    /* Hands the WAL peer a value block of the command kind (0x600e
     * antennas, 0x600f training, 0x601e setting, 0x6020 value). */
    void (*peer_value)(wal_peer *peer, uint32_t kind, const uint32_t *words, uint32_t n);
    /* The PTK message-4-sent mark. */
    void (*ptk_m4_sent)(wal_peer *peer);
    /* A fixed rate with its bandwidth, chain mask and guard interval; rate
     * 0xFFFF hands rate control back the choice. */
    void (*fixed_rate)(wal_peer *peer, uint32_t rate, uint32_t bw, uint32_t chainmask, uint32_t sgi);
    /* Reports the AP vdev's resource-manager link as authorised. */
    void (*link_authorised)(wlan_vdev *vdev);
    /* Smart antenna enabled on MAC mac_id. */
    bool (*smart_antenna)(uint32_t mac_id);
};
/* null restores the defaults. */
void wlan_peer_wmi_ops_set(const wlan_peer_wmi_ops *ops);
const wlan_peer_wmi_ops *wlan_peer_wmi_ops_get(void);

/* Reason of the host's TID flush. */
#define WLAN_PEER_FLUSH_REASON_HOST 0x200u
/* Vdev events of the set-parameter command. */
#define WLAN_VDEV_EVT_PEER_PARAM 6u
#define WLAN_VDEV_EVT_PEER_EXT_BIT30 13u
/* Rate-control message of the batched width change. */
#define WLAN_PEER_CHAN_WIDTH_BATCH_MSG 0x9Cu
#define WLAN_PEER_CHAN_WIDTH_MAX_ENTRIES 30u

/* The batch switch of the width-change list (off at start). */
void wlan_peer_chan_width_batch_set(uint32_t on);
/* Counts of the width-change list: refused HE 160 MHz switches and
 * entries that changed nothing. */
struct wlan_peer_wmi_counters {
    uint32_t cw_he160_refused;
    uint32_t cw_no_change;
};
const wlan_peer_wmi_counters *wlan_peer_wmi_counters_get(void);
/* The class of channel width w (0-9; above 9: 5). */
uint32_t wlan_peer_chan_width_class(uint32_t w);

/* ---- handlers (called by wlan_peer_wmi_dispatch) ------------------------------------- */

void wlan_peer_flush_tids_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_set_param_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_wds_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id);
void wlan_peer_remove_wds_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_mcast_group_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_query_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_silent_create_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_sa_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id);
void wlan_peer_tid_debug_dump(wmi_parsed_ent *tlvs);
void wlan_peer_chan_width_switch_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_tx_pn_request_hdlr(wmi_parsed_ent *tlvs);
void wlan_peer_rx_pn_request_hdlr(wmi_parsed_ent *tlvs);
void wlan_peer_unmap_response_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_wal_cmd(wmi_parsed_ent *tlvs, uint32_t cmd_id);
void wlan_peer_twt_flush_policy_cmd(wmi_parsed_ent *tlvs);
void wlan_peer_sched_mode_disable_hdlr(wmi_parsed_ent *tlvs);
void wlan_peer_bulk_set_cmd(wmi_parsed_ent *tlvs);

/* The multiple-peer-group command's WDS removal: each MAC of the list
 * (count entries of {MAC bits 31-0, MAC bits 47-32}) loses its
 * address-search entry on vdev. */
void wlan_peer_group_remove_wds(wlan_vdev *vdev, const uint8_t *list, uint32_t count);

/* ---- events ---------------------------------------------------------------------------- */

#define WLAN_PEER_QUERY_RESP_LEN 24u
#define WLAN_PEER_TX_PN_RESP_LEN 40u
#define WLAN_PEER_RX_PN_RESP_LEN 32u

/* ---- statistics snapshot --------------------------------------------------------------- */

#define WLAN_PEER_STATS_TAG 0x499u
#define WLAN_PEER_STATS_BYTES 484u
/* Fills the 484-byte record rec (TLV header included) for the peer found
 * by mac over the device, or, with mac null, by sw_peer_id; 1 written, 0
 * when there is no such peer (rec untouched). */
uint32_t wlan_peer_fill_stats(const uint8_t *mac, uint32_t sw_peer_id, uint8_t *rec);
