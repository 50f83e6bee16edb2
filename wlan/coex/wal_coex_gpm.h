/*
 * MCI GPM messages between WLAN and the Bluetooth radio: the 16-byte layout,
 * every message WLAN sends, the pending-message bitmap that replays what
 * the MAC coex layer refused, the handshake and recovery, the capability
 * exchange (wal_coex_gpm.cpp), and the receive side that checks and
 * dispatches what Bluetooth sends (wal_coex_gpm_rx.cpp).
 *
 * Every sender and the receive entry run on the coex owner thread.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

/* ---- layout ------------------------------------------------------------------------------ */

#define MCI_GPM_TYPE_OFF 4u
#define MCI_GPM_OPCODE_OFF 5u
#define MCI_GPM_PAYLOAD_OFF 6u
#define MCI_GPM_TYPE_COEX 0x0Cu
#define MCI_GPM_TYPE_CAL_REQ 3u
#define MCI_GPM_TYPE_CAL_GRANT 4u
#define MCI_GPM_TYPE_CAL_DONE 5u
/* The WLAN channel record's BT channel map: 80 bits from byte 6, a set
 * bit a channel free for BT. */
#define WAL_MCI_CHAN_MAP_OFF 6u
#define WAL_MCI_CHAN_MAP_BYTES 10u

struct mci_gpm_msg {
    uint8_t b[16];
};

/* Outgoing coex opcodes. */
#define MCI_GPM_VERSION_QUERY 0x00u
#define MCI_GPM_VERSION_RESP 0x01u
#define MCI_GPM_STATUS_QUERY 0x02u
#define MCI_GPM_HALT_BT 0x03u
#define MCI_GPM_WLAN_CHANNELS 0x04u
#define MCI_GPM_BT_UPDATE_FLAGS 0x07u
#define MCI_GPM_PRIO_CONFIG 0x09u
#define MCI_GPM_RXSS_THRESH 0x10u
#define MCI_GPM_RXSS_QUERY 0x11u
#define MCI_GPM_CONN_STATUS 0x26u
#define MCI_GPM_LE_DATA_LEN 0x27u
#define MCI_GPM_MAX_TX_POWER 0x37u
#define MCI_GPM_RSSI_REPORT 0x38u
#define MCI_GPM_WLAN_CAPS 0x3Cu
#define MCI_GPM_GROUP_PRIO 0x3Du
#define MCI_GPM_THREE_WAY 0x3Fu
#define MCI_GPM_ASD_STATUS 0x42u
#define MCI_GPM_BT_GAIN 0x45u
#define MCI_GPM_POLICY_IND 0x4Fu
#define MCI_GPM_DBAM 0x54u

/* Pending and acknowledge bits. */
#define WAL_MCI_PEND_CHANNELS 0x01u
#define WAL_MCI_PEND_HALT 0x02u
#define WAL_MCI_PEND_STATUS_QUERY 0x04u
#define WAL_MCI_PEND_UPDATE_FLAGS 0x08u
#define WAL_MCI_PEND_VERSION_QUERY 0x10u
#define WAL_MCI_PEND_VERSION_RESP 0x20u
#define WAL_MCI_PEND_X40 0x40u
#define WAL_MCI_PEND_X80 0x80u
#define WAL_MCI_PEND_RXSS_THRESH 0x100u
#define WAL_MCI_PEND_RXSS_QUERY 0x200u
#define WAL_MCI_PEND_CONN_STATUS 0x2000u
#define WAL_MCI_PEND_MAX_TX_POWER 0x20000u
#define WAL_MCI_PEND_RSSI_REPORT 0x40000u
#define WAL_MCI_PEND_THREE_WAY 0x80000u
#define WAL_MCI_PEND_ASD 0x100000u
#define WAL_MCI_PEND_PRIO 0x200000u
#define WAL_MCI_PEND_GAIN 0x400000u
#define WAL_MCI_PEND_DBAM 0x800000u
#define WAL_MCI_IFACE_MODE_MASK 0x70u

/* Capabilities WLAN names. */
#define WAL_MCI_CAP_LE 0u
#define WAL_MCI_CAP_QUERY_REPLAY 5u
#define WAL_MCI_CAP_BLOCK_BYTES 9u

/* ---- send path (wal_coex_gpm.cpp) ----------------------------------------------------------- */

/* The context and the version block (at attach; reused when present). */
void wal_mci_gpm_ctx_alloc(void);
void wal_mci_gpm_ctx_forget(void);
/* Hands msg to the MAC coex layer; a refusal ORs retry_bit into the
 * pending bitmap (wal_mci_update_pending_flag).  Returns the layer's 1/0. */
uint32_t wal_mci_gpm_send(mci_gpm_msg *msg, uint32_t retry_bit);
void wal_mci_update_pending_flag(uint32_t flag);
/* The MCI coex interface mode bits of the MAC coex layer's configuration
 * (0: no MCI interface configured). */
uint32_t wal_mci_iface_mode(void);

uint32_t wal_mci_send_version_query(void);
uint32_t wal_mci_send_version_resp(uint32_t major, uint32_t minor);
uint32_t wal_mci_send_status_query(uint32_t query_type, uint32_t source);
uint32_t wal_mci_send_halt_bt_gpm(uint32_t state);
uint32_t wal_mci_send_wlan_channels(const uint8_t *record28);
uint32_t wal_mci_send_bt_update_flags(uint32_t op, uint32_t flags);
uint32_t wal_mci_send_prio_config(uint32_t id, uint32_t priority);
uint32_t wal_mci_send_group_prio_config(uint32_t count, const uint8_t *ids, const uint8_t *prios);
uint32_t wal_mci_send_bt_limit(uint32_t value, uint32_t kind);
uint32_t wal_mci_send_rxss_query(void);
uint32_t wal_mci_send_conn_status(const uint8_t *record12);
uint32_t wal_mci_send_le_data_len_req(uint32_t op, uint32_t id, uint32_t max_tx, uint32_t max_rx);
uint32_t wal_mci_send_wlan_capabilities(uint32_t block, const uint8_t *bits9, uint32_t more);
uint32_t wal_mci_send_asd_status(uint32_t grant, uint32_t reason);
/* Calibration request (type 3), grant (type 4, value in bytes 8-11) and
 * done (type 5); none is retried.  The send result. */
uint32_t wal_mci_send_cal_req(void);
uint32_t wal_mci_send_cal_grant(uint32_t value);
uint32_t wal_mci_send_cal_done(void);
uint32_t wal_mci_send_coex_policy_ind(uint32_t policy, uint32_t grant_bt, uint32_t wlan_dur, uint32_t bt_dur);

/* The MAC coex layer's handshake (codes 0 to 3) and replay callbacks. */
void wal_mci_handshake_cb(uint32_t code, uint32_t kind, const uint32_t *args, void *rec);
void wal_mci_send_bt_cfg(void);

/* MCI link recovery: stimulus 1 starts it, 2 or 3 (and the timer) end it. */
void COEX_MCI_RECOVER(uint32_t stimulus, uint32_t arg);
void COEX_MCI_TIMER_HANDLER(cmnos_timer *timer, uint32_t arg);

/* Capability exchange. */
void wal_mci_caps_init(void);
void wal_mci_caps_send(void);
/* 0 when the block was taken, -1 when it was ignored. */
int32_t wal_mci_caps_rx(const uint8_t *payload10);
bool wal_mci_cap_is_common(uint32_t n);
/* Stores the BT version of a version query or response. */
void wal_mci_version_store(uint32_t major, uint32_t minor);

/* Received GPMs into the packet log (counted when not logged). */
void wal_coex_gpm_pktlog_ctl(uint32_t set, uint32_t bits);
void wal_coex_gpm_pktlog(const uint8_t *msg);

/* ---- receive (wal_coex_gpm_rx.cpp) ------------------------------------------------------------ */

/* Every GPM the MAC coex layer receives. */
void WAL_COEX_PROC_GPM(const uint8_t *msg);
/* The MAC coex layer's GPM receive callback. */
void wal_coex_gpm_rx_cb(const uint8_t *entry);
void WAL_COEX_GPM_RECV(const uint8_t *msg, uint32_t zero);
/* Payload field n of opcode's row as an unsigned value of its width. */
uint32_t wal_coex_gpm_field_get(const uint8_t *msg, uint32_t opcode, uint32_t n);
