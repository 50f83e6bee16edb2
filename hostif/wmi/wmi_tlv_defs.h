/*
 * The WMI side of TLV validation: the constant definition tables (which
 * command or event id carries which TLVs, in order) and the shared
 * parsed-command table that the command parser fills on "WLAN RT0".
 *
 * Definition record, 32-bit words: (field count << 24) | 24-bit id, then
 * one word per TLV: bits 0-11 tag, 12-20 element size in bytes (a
 * structure's full size, header included), 21-29 element count (510 = any
 * number), bit 30 variable length.  Bit 31 on an event's last field
 * (WMI_TLV_DEF_REST_ARRAYS): after the TLVs the record lists, any number
 * of arrays of any array tag may follow, each a whole number of words.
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

#define WMI_TLV_DEF_REST_ARRAYS (1u << 31)

/* Array tags: the value follows the header and the length counts it alone. */
#define WMI_TLV_TAG_ARRAY_UINT32 16u
#define WMI_TLV_TAG_ARRAY_BYTE 17u
#define WMI_TLV_TAG_ARRAY_STRUC 18u
#define WMI_TLV_TAG_ARRAY_FIXED_STRUC 19u
#define WMI_TLV_TAG_ARRAY_FIXED_UINT32 20u

/* Structure tags of the first command definitions (0x35-0x47: this
 * image's own numbering) and of the events. */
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

/* Command ids. */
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
#define WMI_VDEV_SET_WMM_PARAMS_CMDID 0x500Du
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

/* The other commands of the vdev, peer and WAL peer tables. */
#define WMI_VDEV_INSTALL_KEY_CMDID 0x5009u
#define WMI_VDEV_BCN_RESYNC_CMDID 0x500Au
#define WMI_VDEV_WMM_ADDTS_CMDID 0x500Bu
#define WMI_VDEV_WMM_DELTS_CMDID 0x500Cu
#define WMI_VDEV_SET_GTX_PARAMS_CMDID 0x500Eu
#define WMI_VDEV_TSF_TSTAMP_ACTION_CMDID 0x5012u
#define WMI_VDEV_SET_IE_CMDID 0x5013u
#define WMI_VDEV_RC_SCHED_PARAMS_CMDID 0x5014u
#define WMI_VDEV_DSCP_TID_MAP_CMDID 0x5016u
#define WMI_VDEV_NRP_CMDID 0x5017u
#define WMI_VDEV_STA_QUIET_CMDID 0x5018u
#define WMI_VDEV_AGGR_SIZE_CMDID 0x5019u
#define WMI_VDEV_NOP_501A_CMDID 0x501Au
#define WMI_VDEV_SET_MAC_ADDR_CMDID 0x501Bu
#define WMI_VDEV_SET_ARP_STAT_CMDID 0x501Cu
#define WMI_VDEV_GET_ARP_STAT_CMDID 0x501Du
#define WMI_VDEV_OFFCHAN_LIMIT_CMDID 0x501Fu
#define WMI_VDEV_SW_RETRY_TH_CMDID 0x5020u
#define WMI_VDEV_DELETE_ALL_PEER_CMDID 0x5024u
#define WMI_VDEV_NOP_5028_CMDID 0x5028u
#define WMI_VDEV_NOP_5029_CMDID 0x5029u
#define WMI_VDEV_BIGDATA_STATS_CMDID 0x502Au
#define WMI_VDEV_TPC_CMDID 0x502Bu
#define WMI_VDEV_PEER_GROUP_CMDID 0x502Du
#define WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID 0x5031u
#define WMI_VDEV_LTF_KEYSEED_CMDID 0x5032u
#define WMI_VDEV_WORD_CMDID 0x5033u
#define WMI_VDEV_SR_PROHIBIT_CMDID 0x5034u
#define WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID 0x5037u
#define WMI_VDEV_NOP_5038_CMDID 0x5038u
#define WMI_VDEV_FILS_PERIOD_CMDID 0xB011u
#define WMI_VDEV_AFC_POWER_UPDATE_CMDID 0x15001u
#define WMI_VDEV_SPECTRAL_SCAN_CMDID 0x15002u
#define WMI_VDEV_KEEPALIVE_CFG_CMDID 0x1C005u
#define WMI_VDEV_SET_KEEPALIVE_CMDID 0x1D006u
#define WMI_VDEV_GET_KEEPALIVE_CMDID 0x1D007u
#define WMI_VDEV_SCAN_SCH_OPTION_CMDID 0x1D013u
#define WMI_VDEV_WFA_CONFIG_CMDID 0x1F007u
#define WMI_MLO_VDEV_GET_LINK_INFO_CMDID 0x48008u
#define WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID 0x4D001u
#define WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID 0x4D002u

#define WMI_PEER_FLUSH_TIDS_CMDID 0x6003u
#define WMI_PEER_SET_PARAM_CMDID 0x6004u
#define WMI_PEER_ADD_WDS_ENTRY_CMDID 0x6006u
#define WMI_PEER_REMOVE_WDS_ENTRY_CMDID 0x6007u
#define WMI_PEER_MCAST_GROUP_CMDID 0x6008u
#define WMI_PEER_6009_CMDID 0x6009u
#define WMI_PEER_QUERY_CMDID 0x600Au
#define WMI_PEER_600B_CMDID 0x600Bu
#define WMI_PEER_UPDATE_WDS_ENTRY_CMDID 0x600Cu
#define WMI_PEER_SILENT_CREATE_CMDID 0x600Du
#define WMI_PEER_SA_TX_ANTENNA_CMDID 0x600Eu
#define WMI_PEER_SA_TRAINING_CMDID 0x600Fu
#define WMI_PEER_SA_CONFIG_CMDID 0x6010u
#define WMI_PEER_REORDER_QUEUE_SETUP_CMDID 0x6013u
#define WMI_PEER_REORDER_QUEUE_REMOVE_CMDID 0x6014u
#define WMI_PEER_QDEPTH_THRESH_CMDID 0x6018u
#define WMI_PEER_TID_DEBUG_CMDID 0x6019u
#define WMI_PEER_CFR_CAPTURE_CMDID 0x601Au
#define WMI_PEER_CHAN_WIDTH_SWITCH_CMDID 0x601Bu
#define WMI_PEER_TX_PN_REQUEST_CMDID 0x601Cu
#define WMI_PEER_UNMAP_RESPONSE_CMDID 0x601Du
#define WMI_PEER_WAL_SETTING_CMDID 0x601Eu
#define WMI_PEER_PPE_DS_CMDID 0x601Fu
#define WMI_PEER_WAL_VALUE_CMDID 0x6020u
#define WMI_PEER_RX_PN_REQUEST_CMDID 0x6021u
#define WMI_PEER_TWT_FLUSH_POLICY_CMDID 0x6023u
#define WMI_PEER_SCHED_MODE_DISABLE_CMDID 0x6024u
#define WMI_PEER_BULK_SET_CMDID 0x6025u
#define WMI_PEER_REORDER_QUEUE_LIST_SETUP_CMDID 0x6026u
/* Peer queries, packet-number answers and the delete-all response. */
#define WMI_PEER_QUERY_RESP_EVENTID 0x6004u
#define WMI_PEER_TX_PN_RESP_EVENTID 0x6018u
#define WMI_PEER_RX_PN_RESP_EVENTID 0x601Bu
#define WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID 0x5012u
#define WMI_TLV_TAG_PEER_QUERY_RESP_EVT 0x107u
#define WMI_TLV_TAG_PEER_TX_PN_RESP_EVT 0x307u
#define WMI_TLV_TAG_PEER_RX_PN_RESP_EVT 0x42Du
#define WMI_TLV_TAG_VDEV_DELETE_ALL_PEER_RESP_EVT 0x33u

/*
 * Structure tags of those commands: this image's own numbering, handed
 * out in order after the ones above (0x35-0x47), past the tags the WMI
 * init command's TLVs carry (74, 75 and the memory records' 0x4C).  The
 * host peer builds its commands with the same numbers.
 */
#define WMI_TLV_TAG_VDEV_INSTALL_KEY_CMD 0x48u
#define WMI_TLV_TAG_VDEV_BCN_RESYNC_CMD 0x49u
#define WMI_TLV_TAG_VDEV_WMM_ADDTS_CMD 0x4Du
#define WMI_TLV_TAG_VDEV_WMM_DELTS_CMD 0x4Eu
#define WMI_TLV_TAG_VDEV_SET_GTX_PARAMS_CMD 0x4Fu
#define WMI_TLV_TAG_VDEV_TSF_TSTAMP_ACTION_CMD 0x50u
#define WMI_TLV_TAG_VDEV_SET_IE_CMD 0x51u
#define WMI_TLV_TAG_VDEV_RC_SCHED_PARAMS_CMD 0x52u
#define WMI_TLV_TAG_VDEV_DSCP_TID_MAP_CMD 0x53u
#define WMI_TLV_TAG_VDEV_NRP_CMD 0x54u
#define WMI_TLV_TAG_VDEV_STA_QUIET_CMD 0x55u
#define WMI_TLV_TAG_VDEV_AGGR_SIZE_CMD 0x56u
#define WMI_TLV_TAG_VDEV_NOP_501A_CMD 0x57u
#define WMI_TLV_TAG_VDEV_SET_MAC_ADDR_CMD 0x58u
#define WMI_TLV_TAG_VDEV_SET_ARP_STAT_CMD 0x59u
#define WMI_TLV_TAG_VDEV_GET_ARP_STAT_CMD 0x5Au
#define WMI_TLV_TAG_VDEV_OFFCHAN_LIMIT_CMD 0x5Bu
#define WMI_TLV_TAG_VDEV_SW_RETRY_TH_CMD 0x5Cu
#define WMI_TLV_TAG_VDEV_DELETE_ALL_PEER_CMD 0x5Du
#define WMI_TLV_TAG_VDEV_NOP_5028_CMD 0x5Eu
#define WMI_TLV_TAG_VDEV_NOP_5029_CMD 0x5Fu
#define WMI_TLV_TAG_VDEV_BIGDATA_STATS_CMD 0x60u
#define WMI_TLV_TAG_VDEV_TPC_CMD 0x61u
#define WMI_TLV_TAG_VDEV_PEER_GROUP_CMD 0x62u
#define WMI_TLV_TAG_VDEV_MULTIPLE_PEER_GROUP_CMD 0x63u
#define WMI_TLV_TAG_VDEV_LTF_KEYSEED_CMD 0x64u
#define WMI_TLV_TAG_VDEV_WORD_CMD 0x65u
#define WMI_TLV_TAG_VDEV_SR_PROHIBIT_CMD 0x66u
#define WMI_TLV_TAG_VDEV_SCHED_MODE_PROBE_REQ_CMD 0x67u
#define WMI_TLV_TAG_VDEV_NOP_5038_CMD 0x68u
#define WMI_TLV_TAG_VDEV_FILS_PERIOD_CMD 0x69u
#define WMI_TLV_TAG_VDEV_AFC_POWER_UPDATE_CMD 0x6Au
#define WMI_TLV_TAG_VDEV_SPECTRAL_SCAN_CMD 0x6Bu
#define WMI_TLV_TAG_VDEV_KEEPALIVE_CFG_CMD 0x6Cu
#define WMI_TLV_TAG_VDEV_KEEPALIVE_ARP_TMPL 0x6Du
#define WMI_TLV_TAG_VDEV_SET_KEEPALIVE_CMD 0x6Eu
#define WMI_TLV_TAG_VDEV_GET_KEEPALIVE_CMD 0x6Fu
#define WMI_TLV_TAG_VDEV_SCAN_SCH_OPTION_CMD 0x70u
#define WMI_TLV_TAG_VDEV_WFA_CONFIG_CMD 0x71u
#define WMI_TLV_TAG_MLO_VDEV_GET_LINK_INFO_CMD 0x72u
#define WMI_TLV_TAG_VDEV_ULOFDMA_SU_TRIG_CMD 0x73u
#define WMI_TLV_TAG_VDEV_ULOFDMA_MU_TRIG_CMD 0x74u
#define WMI_TLV_TAG_PEER_FLUSH_TIDS_CMD 0x75u
#define WMI_TLV_TAG_PEER_SET_PARAM_CMD 0x76u
#define WMI_TLV_TAG_PEER_ADD_WDS_ENTRY_CMD 0x77u
#define WMI_TLV_TAG_PEER_REMOVE_WDS_ENTRY_CMD 0x78u
#define WMI_TLV_TAG_PEER_MCAST_GROUP_CMD 0x79u
#define WMI_TLV_TAG_PEER_6009_CMD 0x7Au
#define WMI_TLV_TAG_PEER_QUERY_CMD 0x7Bu
#define WMI_TLV_TAG_PEER_600B_CMD 0x7Cu
#define WMI_TLV_TAG_PEER_UPDATE_WDS_ENTRY_CMD 0x7Du
#define WMI_TLV_TAG_PEER_SILENT_CREATE_CMD 0x7Eu
#define WMI_TLV_TAG_PEER_SA_TX_ANTENNA_CMD 0x7Fu
#define WMI_TLV_TAG_PEER_SA_TRAINING_CMD 0x80u
#define WMI_TLV_TAG_PEER_SA_CONFIG_CMD 0x81u
#define WMI_TLV_TAG_PEER_REORDER_QUEUE_SETUP_CMD 0x82u
#define WMI_TLV_TAG_PEER_REORDER_QUEUE_REMOVE_CMD 0x83u
#define WMI_TLV_TAG_PEER_QDEPTH_THRESH_CMD 0x84u
#define WMI_TLV_TAG_PEER_QDEPTH_THRESH_ENTRY 0x85u
#define WMI_TLV_TAG_PEER_TID_DEBUG_CMD 0x86u
#define WMI_TLV_TAG_PEER_CFR_CAPTURE_CMD 0x87u
#define WMI_TLV_TAG_PEER_CHAN_WIDTH_SWITCH_CMD 0x88u
#define WMI_TLV_TAG_PEER_TX_PN_REQUEST_CMD 0x89u
#define WMI_TLV_TAG_PEER_UNMAP_RESPONSE_CMD 0x8Au
#define WMI_TLV_TAG_PEER_WAL_SETTING_CMD 0x8Bu
#define WMI_TLV_TAG_PEER_PPE_DS_CMD 0x8Cu
#define WMI_TLV_TAG_PEER_WAL_VALUE_CMD 0x8Du
#define WMI_TLV_TAG_PEER_RX_PN_REQUEST_CMD 0x8Eu
#define WMI_TLV_TAG_PEER_TWT_FLUSH_POLICY_CMD 0x8Fu
#define WMI_TLV_TAG_PEER_SCHED_MODE_DISABLE_CMD 0x90u
#define WMI_TLV_TAG_PEER_SCHED_MODE_DISABLE_REC 0x91u
#define WMI_TLV_TAG_PEER_BULK_SET_CMD 0x92u
#define WMI_TLV_TAG_PEER_REORDER_QUEUE_LIST_SETUP_CMD 0x93u

/* Event ids of the event definitions (the senders keep their own names). */
#define WMI_SERVICE_READY_EVENTID_DEF 0x1u
#define WMI_READY_EVENTID_DEF 0x2u
#define WMI_SERVICE_AVAILABLE_EVENTID_DEF 0x3u
#define WMI_SPECTRAL_CAPABILITIES_EVENTID_DEF 0x3004u
#define WMI_SOC_ENTRY_EVENTID_DEF 0x1D021u
#define WMI_PDEV_RESP_EVENTID_DEF 0x4001u
#define WMI_CHAN_INFO_EVENTID_DEF 0x4002u
#define WMI_SERVICE_READY_EXT_EVENTID_DEF 0x4009u
#define WMI_SERVICE_READY_EXT2_EVENTID_DEF 0x4022u
#define WMI_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID_DEF 0x4023u
#define WMI_RSSI_DBM_CONV_EVENTID_DEF 0x402Bu
#define WMI_INDEX_VALUE_EVENTID_DEF 0x41001u
#define WMI_VDEV_STOPPED_EVENTID_DEF 0x5002u
#define WMI_VDEV_INSTALL_KEY_COMPLETE_EVENTID_DEF 0x5003u
#define WMI_VDEV_TSF_REPORT_EVENTID_DEF 0x5005u
#define WMI_VDEV_DELETE_RESP_EVENTID_DEF 0x5006u
#define WMI_VDEV_MAC_ADDR_RESP_EVENTID_DEF 0x5008u
#define WMI_VDEV_ARP_STATS_EVENTID_DEF 0x5009u
#define WMI_VDEV_FLAG_EVENTID_DEF 0x5018u
#define WMI_PEER_OMI_EVENTID_DEF 0x6017u
#define WMI_MLO_VDEV_LINK_INFO_EVENTID_DEF 0x48006u
#define WMI_VDEV_GET_KEEPALIVE_EVENTID_DEF 0x1D00Bu
#define WMI_PEER_STA_KICKOUT_EVENTID_DEF 0x6001u
#define WMI_PEER_INFO_EVENTID_DEF 0x600Au
#define WMI_PEER_RATECODE_LIST_EVENTID_DEF 0x6008u
#define WMI_PEER_WDS_ADDR_EVENTID_DEF 0x6009u
#define WMI_HOST_SWBA_EVENTID_DEF 0x7002u
#define WMI_VDEV_LIST_EVENTID_DEF 0x7008u
#define WMI_THREE_WORD_EVENTID_DEF 0x700Au
/* TBTT offsets of the access-point vdevs: TLV 0x4F0 {pdev id}, then an
 * array of TLV 0x4F1 records {vdev id, TBTT offset, two reserved words}.
 * The host peer keeps the same three values (host/wmi_host_beacon.h). */
#define WMI_TBTT_OFFSET_EVENTID_DEF 0x7003u
/* Station power save: the mode, parameter, U-APSD auto-trigger (then its
 * per-AC records) and vdev pause commands, and the scheduled-PM event. */
#define WMI_STA_POWERSAVE_MODE_CMDID_DEF 0x9001u
#define WMI_STA_POWERSAVE_PARAM_CMDID_DEF 0x9002u
#define WMI_STA_UAPSD_AUTO_TRIG_CMDID_DEF 0x1C004u
#define WMI_VDEV_PAUSE_CMDID_DEF 0x5035u
#define WMI_STA_SCHED_PM_EVENTID_DEF 0x27007u
#define WMI_TLV_TAG_STA_POWERSAVE_MODE_CMD 0x9Au
#define WMI_TLV_TAG_STA_POWERSAVE_PARAM_CMD 0x9Bu
#define WMI_TLV_TAG_STA_UAPSD_AUTO_TRIG_CMD 0x9Cu
#define WMI_TLV_TAG_STA_UAPSD_AUTO_TRIG_PARAM 0x9Du
#define WMI_TLV_TAG_VDEV_PAUSE_CMD 0x9Eu
#define WMI_TLV_TAG_STA_SCHED_PM_EVT 0x34Fu
/* Access-point power save: a peer's parameter {vdev id, peer MAC (two
 * words), parameter id, value}. */
#define WMI_AP_PS_PEER_PARAM_CMDID_DEF 0xE001u
#define WMI_TLV_TAG_AP_PS_PEER_CMD 0x9Fu
/* SMPS: force mode {vdev id, forced mode} and parameter {vdev id,
 * parameter, value}; the station quiet report {vdev id, enabled, next
 * start, period, duration, count, flags} (28 bytes). */
#define WMI_STA_SMPS_FORCE_MODE_CMDID_DEF 0x22001u
#define WMI_STA_SMPS_PARAM_CMDID_DEF 0x22002u
#define WMI_QUIET_STA_EVENTID_DEF 0x4A001u
/* Unit test {vdev id, module id, number of arguments}, then the 32-bit
 * arguments. */
#define WMI_UNIT_TEST_CMDID_DEF 0x1F003u
/* Beacon offload: the template and control commands, their fixed-part
 * tags, and the events. */
#define WMI_BCN_TMPL_CMDID_DEF 0x7003u
#define WMI_PRB_TMPL_CMDID_DEF 0x7007u
#define WMI_FILS_DISCOVERY_TMPL_CMDID_DEF 0xD003u
#define WMI_BCN_OFFLOAD_CTRL_CMDID_DEF 0x700Bu
#define WMI_VDEV_QUIET_AP_CMDID_DEF 0x700Du
#define WMI_TLV_TAG_BCN_TMPL_CMD 0x67u
#define WMI_TLV_TAG_PRB_TMPL_CMD 0x68u
#define WMI_TLV_TAG_BCN_PRB_INFO 0x69u
#define WMI_TLV_TAG_FILS_TMPL_CMD 0x5Au
#define WMI_TLV_TAG_BCN_OFFLOAD_CTRL_CMD 0x2B4u
#define WMI_TLV_TAG_QUIET_AP_CMD 0x2FCu
#define WMI_CSA_SWITCH_COUNT_EVENTID_DEF 0x4016u
#define WMI_BCN_TX_STATUS_EVENTID_DEF 0x7004u
#define WMI_PRB_TX_STATUS_EVENTID_DEF 0x7005u
#define WMI_LINK_REMOVAL_EVENTID_DEF 0x48004u
#define WMI_TLV_TAG_CSA_SWITCH_COUNT_EVT 0x271u
#define WMI_TLV_TAG_BCN_TX_STATUS_EVT 0xDEu
#define WMI_TLV_TAG_PRB_TX_STATUS_EVT 0x10Fu
#define WMI_TLV_TAG_LINK_REMOVAL_EVT 0x463u
#define WMI_TLV_TAG_LINK_REMOVAL_TBTT 0x462u
#define WMI_TLV_TAG_STA_SMPS_FORCE_MODE_CMD 0xA8u
#define WMI_TLV_TAG_STA_SMPS_PARAM_CMD 0xA9u
#define WMI_TLV_TAG_UNIT_TEST_CMD 0xAFu
#define WMI_TLV_TAG_QUIET_STA_EVT 0x40Eu
#define WMI_TLV_TAG_TBTT_OFFSET_FIXED 0x4F0u
#define WMI_TLV_TAG_TBTT_OFFSET_INFO 0x4F1u
#define WMI_DFS_CAC_COMPLETE_EVENTID_DEF 0xA002u
#define WMI_ECHO_EVENTID_DEF 0x1D001u
#define WMI_LATENCY_PROFILE_EVENTID_DEF 0x1D008u
#define WMI_READY_IND_EVENTID_DEF 0x1D00Eu
#define WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID_DEF 0x1D013u
#define WMI_DEBUG_MESG_EVENTID_DEF 0x1D022u
#define WMI_PLAT_SAMPLER_EVENTID_DEF 0x1D023u

/* Management frames: the host's commands and the completion and receive
 * events.  The commands' fixed-part tags are 0x700 plus the command id's low
 * byte; the host peer builds them with the same numbers. */
#define WMI_MGMT_BCN_TMPL_SEND_CMDID 0x7001u
#define WMI_MGMT_VDEV_FRAME_A_CMDID 0x7002u
#define WMI_MGMT_NOP_7004_CMDID 0x7004u
#define WMI_MGMT_TX_LEGACY_CMDID 0x7006u
#define WMI_MGMT_TX_SEND_CMDID 0x7008u
#define WMI_MGMT_OFFCHAN_TX_CMDID 0x7009u
#define WMI_MGMT_VDEV_FRAME_B_CMDID 0x700Au
#define WMI_MGMT_FD_TMPL_CMDID 0x700Eu
#define WMI_MGMT_QOS_NULL_TX_CMDID 0x700Fu
#define WMI_MGMT_PDEV_SETTING_CMDID 0x7010u
#define WMI_TLV_TAG_MGMT_CMD(id) (0x700u + ((id)&0xFFu))
#define WMI_TLV_TAG_MGMT_TX_PARAMS 0x711u
#define WMI_MGMT_RX_EVENTID 0x7001u
#define WMI_MGMT_TX_COMPL_EVENTID 0x7006u
#define WMI_MGMT_TX_BUNDLE_COMPL_EVENTID 0x7007u
#define WMI_OFFCHAN_DATA_TX_COMPL_EVENTID 0x7009u
#define WMI_QOS_NULL_TX_COMPL_EVENTID 0x700Cu
#define WMI_TLV_TAG_MGMT_RX_HDR 44u
#define WMI_TLV_TAG_MGMT_TX_COMPL 423u
#define WMI_TLV_TAG_MGMT_TX_BUNDLE 552u
#define WMI_TLV_TAG_OFFCHAN_TX_COMPL 642u
#define WMI_TLV_TAG_QOS_NULL_TX_COMPL 935u

/* Scans: the host's commands and the scan event.  The commands' fixed-part
 * tags are 0x300 plus the command id's low byte; the host peer builds them
 * with the same numbers. */
#define WMI_SCAN_START_CMDID 0x3001u
#define WMI_SCAN_STOP_CMDID 0x3002u
#define WMI_SCAN_CHAN_LIST_CMDID 0x3003u
#define WMI_SCAN_PRIO_TABLE_CMDID 0x3004u
#define WMI_SCAN_PROBE_REQ_CFG_CMDID 0x3006u
#define WMI_TLV_TAG_SCAN_CMD(id) (0x300u + ((id)&0xFFu))
#define WMI_SCAN_START_FIXED_LEN 172u
#define WMI_SCAN_EVENTID 0x3001u
#define WMI_TLV_TAG_SCAN_EVENT 0x24u

/* Thermal throttling: the host's configuration and the statistics event. */
#define WMI_THERM_THROT_SET_CONF_CMDID_DEF 0x1D017u
#define WMI_THERM_THROT_STATS_EVENTID_DEF 0x1D01Au
#define WMI_TLV_TAG_THERM_THROT_CONF 0x3C4u
#define WMI_TLV_TAG_THERM_THROT_LEVEL 0x3C5u
#define WMI_TLV_TAG_THERM_THROT_STATS 0x28Du
#define WMI_TLV_TAG_THERM_THROT_LEVEL_STATS 0x28Eu

/* The device table's commands (0x40xx, 0x110xx, 0x160xx, 0x1d0xx, 0x1e0xx,
 * 0x320xx, 0x5022) and the multiple-parameter command: the fixed part's
 * tag is a group base plus the id's low byte; the host peer builds them
 * with the same numbers. */
#define WMI_TLV_TAG_PDEV_CMD(id)                                                                                       \
    ((((id) >> 8) == 0x40u    ? 0x800u                                                                                 \
      : ((id) >> 8) == 0x110u ? 0x900u                                                                                 \
      : ((id) >> 8) == 0x160u ? 0x920u                                                                                 \
      : ((id) >> 8) == 0x1d0u ? 0x940u                                                                                 \
      : ((id) >> 8) == 0x1e0u ? 0x970u                                                                                 \
      : ((id) >> 8) == 0x320u ? 0x980u                                                                                 \
                              : 0x990u) +                                                                              \
     ((id)&0xFFu))

/* Capacity that the WMI set-up gives the parsed-command table. */
#define WMI_TLV_PARSED_CAPACITY 13u

/* The table's words (table 0 events, 1 commands) and its size in words;
 * null and 0 for any other table. */
const uint32_t *wmi_tlv_defs_get(uint32_t table, uint32_t *words);
/* Word position of the id's record header in the table (the first record
 * of that id; ids compare in their low 24 bits), or -1. */
int32_t wmi_tlv_defs_rec_pos(uint32_t table, uint32_t id);

/* The fewest bytes (header included) the first, fixed structure of a
 * command may arrive with: an older host's layout ends after these fields
 * at the earliest, so a shorter one is refused rather than padded.  0 for
 * commands with no such floor. */
uint32_t wmi_tlv_cmd_min_fixed(uint32_t cmd_id);

/* The shared parsed-command table and its capacity in entries; null
 * before the WMI set-up. */
wmi_parsed_ent *wmi_tlv_parsed_tbl_get(uint32_t *capacity);
/* The WMI set-up's part: the table of WMI_TLV_PARSED_CAPACITY entries. */
void wmi_tlv_parsed_tbl_setup(void);
/* Puts another table in place (null: none), for the WMI restart and for
 * tests; the caller keeps the storage. */
void wmi_tlv_parsed_tbl_set(wmi_parsed_ent *tbl, uint32_t capacity);
