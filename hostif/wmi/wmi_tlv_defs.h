/*
 * The WMI side of TLV validation: the constant definition tables (which
 * command or event id carries which TLVs, in order) and the shared
 * parsed-command table that the command parser fills on "WLAN RT0".
 *
 * Definition record, 32-bit words: (field count << 24) | 24-bit id, then
 * one word per TLV: bits 0-11 tag, 12-20 element size in bytes (a
 * structure's full size, header included), 21-29 element count (510 = any
 * number), bit 30 variable length.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi.h"

#define WMI_TLV_DEFS_EVENTS 0u
#define WMI_TLV_DEFS_CMDS 1u

#define WMI_TLV_ANY_COUNT 510u
#define WMI_TLV_DEF_REC(id, fields) (((uint32_t)(fields) << 24) | ((uint32_t)(id) & 0xFFFFFFu))
#define WMI_TLV_DEF_FIELD(tag, elem_size, count, variable)                                  \
    (((uint32_t)(tag) & 0xFFFu) | (((uint32_t)(elem_size) & 0x1FFu) << 12) |               \
     (((uint32_t)(count) & 0x1FFu) << 21) | ((uint32_t)((variable) ? 1u : 0u) << 30))

/* Array tags: the value follows the header and the length counts it alone. */
#define WMI_TLV_TAG_ARRAY_UINT32 16u
#define WMI_TLV_TAG_ARRAY_BYTE 17u
#define WMI_TLV_TAG_ARRAY_STRUC 18u
#define WMI_TLV_TAG_ARRAY_FIXED_STRUC 19u
#define WMI_TLV_TAG_ARRAY_FIXED_UINT32 20u

/* Structure tags of the definitions held so far. */
#define WMI_TLV_TAG_DBGLOG_CFG_CMD 0x96u
#define WMI_TLV_TAG_VDEV_CREATE_CMD 0x35u
#define WMI_TLV_TAG_VDEV_TXRX_STREAMS 0x36u
#define WMI_TLV_TAG_VDEV_START_CMD 0x37u
#define WMI_TLV_TAG_CHANNEL 0x38u
#define WMI_TLV_TAG_P2P_NOA_DESC 0x39u
#define WMI_TLV_TAG_PEER_CREATE_CMD 0x3Au
#define WMI_TLV_TAG_PEER_DELETE_CMD 0x3Fu
#define WMI_TLV_TAG_PEER_CREATE_RESP_EVT 0x364u
#define WMI_TLV_TAG_PEER_DELETE_RESP_EVT 0x1C3u
#define WMI_TLV_TAG_VDEV_SET_WMM_CMD 0x3Bu
#define WMI_TLV_TAG_VDEV_START_RESP_EVT 40u
/* The echo carries one word each way under the same tag. */
#define WMI_TLV_TAG_ECHO 0x36u
#define WMI_TLV_TAG_RECOVERY_TEST_CMD 0x3Cu
#define WMI_TLV_TAG_VDEV_DELETE_CMD 0x3Eu
#define WMI_TLV_TAG_VDEV_SET_PARAM_CMD 0x40u
#define WMI_TLV_TAG_VDEV_UP_CMD 0x3Du
#define WMI_TLV_TAG_VDEV_STOP_CMD 0x44u
#define WMI_TLV_TAG_VDEV_DOWN_CMD 0x45u
#define WMI_TLV_TAG_LATENCY_PROFILE_START_CMD 0x41u
#define WMI_TLV_TAG_LATENCY_PROFILE_THRESH_CMD 0x42u
#define WMI_TLV_TAG_LATENCY_PROFILE_ENABLE_CMD 0x43u
#define WMI_TLV_TAG_RESMGR_QUOTA_CHANGED_EVT 1040u
#define WMI_TLV_TAG_RESMGR_QUOTA_ENTRY 1041u
#define WMI_TLV_TAG_RESMGR_DYN_SCH_ENABLE_CMD 1042u
#define WMI_TLV_TAG_RESMGR_CHAN_TIME_QUOTA_CMD 1043u
#define WMI_TLV_TAG_RESMGR_CHAN_TIME_QUOTA 1044u
#define WMI_TLV_TAG_RESMGR_CHAN_LATENCY_CMD 1045u
#define WMI_TLV_TAG_RESMGR_CHAN_LATENCY 1046u

/* Command ids of the definitions held so far. */
#define WMI_PDEV_SUSPEND_CMDID 0x4002u
#define WMI_VDEV_CREATE_CMDID 0x5001u
#define WMI_VDEV_START_REQUEST_CMDID 0x5003u
#define WMI_VDEV_RESTART_REQUEST_CMDID 0x5004u
#define WMI_VDEV_DELETE_CMDID 0x5002u
#define WMI_VDEV_SET_PARAM_CMDID 0x5008u
#define WMI_VDEV_UP_CMDID 0x5005u
#define WMI_VDEV_STOP_CMDID 0x5006u
#define WMI_VDEV_DOWN_CMDID 0x5007u
#define WMI_LATENCY_PROFILE_START_CMDID_DEF 0x10001u
#define WMI_LATENCY_PROFILE_THRESH_CMDID_DEF 0x10002u
#define WMI_LATENCY_PROFILE_REPORT_CMDID_DEF 0x10003u
#define WMI_LATENCY_PROFILE_ENABLE_CMDID_DEF 0x10004u
#define WMI_VDEV_SET_WMM_PARAMS_CMDID 0x501Bu
#define WMI_RESMGR_DYN_SCH_ENABLE_CMDID_DEF 0x21001u
#define WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID_DEF 0x21002u
#define WMI_RESMGR_SET_CHAN_LATENCY_CMDID_DEF 0x21003u
#define WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID_DEF 0x21001u
#define WMI_PEER_CREATE_CMDID 0x6001u
#define WMI_PEER_DELETE_CMDID 0x6002u
#define WMI_PEER_CREATE_RESP_EVENTID 0x601Au
#define WMI_PEER_DELETE_RESP_EVENTID 0x6007u
#define WMI_ECHO_CMDID_DEF 0x1D001u
#define WMI_INIT_CMDID_DEF 0x1u
#define WMI_TLV_TAG_INIT_CMD 74u
#define WMI_TLV_TAG_RESOURCE_CONFIG 75u
#define WMI_TLV_TAG_PDEV_SET_HW_MODE 515u
#define WMI_RECOVERY_TEST_CMDID_DEF 0x1D008u
#define WMI_VDEV_START_RESP_EVENTID 0x5001u

/* Peer association: the command and its confirmation event. */
#define WMI_PEER_ASSOC_CMDID 0x6005u
#define WMI_PEER_ASSOC_CONF_EVENTID 0x6006u
#define WMI_TLV_TAG_PEER_ASSOC_CMD 0x46u
#define WMI_TLV_TAG_VHT_RATE_SET 0x47u
#define WMI_TLV_TAG_PEER_ASSOC_CONF_EVT 0x1B2u

/* Capacity that the WMI set-up gives the parsed-command table. */
#define WMI_TLV_PARSED_CAPACITY 13u

/* The table's words (table 0 events, 1 commands) and its size in words;
 * null and 0 for any other table. */
const uint32_t *wmi_tlv_defs_get(uint32_t table, uint32_t *words);
/* Word position of the id's record header in the table (the first record
 * of that id; ids compare in their low 24 bits), or -1. */
int32_t wmi_tlv_defs_rec_pos(uint32_t table, uint32_t id);

/* The shared parsed-command table and its capacity in entries; null
 * before the WMI set-up. */
wmi_parsed_ent *wmi_tlv_parsed_tbl_get(uint32_t *capacity);
/* The WMI set-up's part: the table of WMI_TLV_PARSED_CAPACITY entries. */
void wmi_tlv_parsed_tbl_setup(void);
/* Puts another table in place (null: none), for the WMI restart and for
 * tests; the caller keeps the storage. */
void wmi_tlv_parsed_tbl_set(wmi_parsed_ent *tbl, uint32_t capacity);
