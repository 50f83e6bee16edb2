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

#include "types/wmi_ids.h"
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

/* The factory test's fixed-parameter structure {header, pdev id}. */
#define WMI_TLV_TAG_PDEV_UTF_FIXED 0x4BFu

/* WMI init: the command, its resource configuration and hardware mode. */
#define WMI_TLV_TAG_INIT_CMD 74u
#define WMI_TLV_TAG_RESOURCE_CONFIG 75u
#define WMI_TLV_TAG_PDEV_SET_HW_MODE 515u

/* Peer association: the command and its confirmation event. */
#define WMI_TLV_TAG_PEER_ASSOC_CMD 0x46u
#define WMI_TLV_TAG_VHT_RATE_SET 0x47u
#define WMI_TLV_TAG_PEER_ASSOC_CONF_EVT 0x1B2u

/* Peer queries, packet-number answers and the delete-all response. */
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
/* The MLO manager's commands and events. */
#define WMI_TLV_TAG_MLO_LINK_SET_ACTIVE_CMD 958u
#define WMI_TLV_TAG_MLO_LINK_SET_ACTIVE_RESP 959u
#define WMI_TLV_TAG_MLO_SETUP_CMD 968u
#define WMI_TLV_TAG_MLO_READY_CMD 969u
#define WMI_TLV_TAG_MLO_SETUP_COMPLETE 970u
#define WMI_TLV_TAG_MLO_TEARDOWN_CMD 971u
#define WMI_TLV_TAG_MLO_TEARDOWN_COMPLETE 973u
#define WMI_TLV_TAG_MLO_PEER_T2LM_CMD 1010u
#define WMI_TLV_TAG_MLO_RECONFIG_CMD 1011u
#define WMI_TLV_TAG_MLO_AP_T2LM_CMD 1012u
#define WMI_TLV_TAG_MLO_BSS_PARAMS_CMD 1013u
#define WMI_TLV_TAG_MLO_UMAC_MIG_CMD 1014u
#define WMI_TLV_TAG_MLO_AP_T2LM_EVT 1139u
#define WMI_TLV_TAG_MLO_UMAC_MIG_EVT 0x4A5u
#define WMI_TLV_TAG_MLO_UMAC_MIG_ENTRY 0x4A6u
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

/* Station power save: the mode, parameter, U-APSD auto-trigger (then its
 * per-AC records) and vdev pause commands, and the scheduled-PM event. */
#define WMI_TLV_TAG_STA_POWERSAVE_MODE_CMD 0x9Au
#define WMI_TLV_TAG_STA_POWERSAVE_PARAM_CMD 0x9Bu
#define WMI_TLV_TAG_STA_UAPSD_AUTO_TRIG_CMD 0x9Cu
#define WMI_TLV_TAG_STA_UAPSD_AUTO_TRIG_PARAM 0x9Du
#define WMI_TLV_TAG_VDEV_PAUSE_CMD 0x9Eu
#define WMI_TLV_TAG_STA_SCHED_PM_EVT 0x34Fu
/* Access-point power save: a peer's parameter {vdev id, peer MAC (two
 * words), parameter id, value}. */
#define WMI_TLV_TAG_AP_PS_PEER_CMD 0x9Fu
/* Beacon offload: the template and control commands, their fixed-part
 * tags, and the events. */
#define WMI_TLV_TAG_BCN_TMPL_CMD 0x67u
#define WMI_TLV_TAG_PRB_TMPL_CMD 0x68u
#define WMI_TLV_TAG_BCN_PRB_INFO 0x69u
#define WMI_TLV_TAG_FILS_TMPL_CMD 0x5Au
#define WMI_TLV_TAG_BCN_OFFLOAD_CTRL_CMD 0x2B4u
#define WMI_TLV_TAG_QUIET_AP_CMD 0x2FCu
#define WMI_TLV_TAG_CSA_SWITCH_COUNT_EVT 0x271u
#define WMI_TLV_TAG_BCN_TX_STATUS_EVT 0xDEu
#define WMI_TLV_TAG_PRB_TX_STATUS_EVT 0x10Fu
#define WMI_TLV_TAG_LINK_REMOVAL_EVT 0x463u
#define WMI_TLV_TAG_LINK_REMOVAL_TBTT 0x462u
/* SMPS: force mode {vdev id, forced mode} and parameter {vdev id,
 * parameter, value}; the unit test {vdev id, module id, number of
 * arguments}, then the 32-bit arguments; the station quiet report {vdev
 * id, enabled, next start, period, duration, count, flags} (28 bytes). */
#define WMI_TLV_TAG_STA_SMPS_FORCE_MODE_CMD 0xA8u
#define WMI_TLV_TAG_STA_SMPS_PARAM_CMD 0xA9u
/* Airtime fairness, latency and service classes: the fixed parts. */
#define WMI_TLV_TAG_VDEV_ATF_REQUEST_CMD 0xB0u
#define WMI_TLV_TAG_PEER_ATF_REQUEST_CMD 0xB1u
#define WMI_TLV_TAG_PEER_BWF_REQUEST_CMD 0xB2u
#define WMI_TLV_TAG_ATF_SSID_GROUP_CMD 0xB3u
#define WMI_TLV_TAG_ATF_GROUP_WMM_AC_CMD 0xB4u
#define WMI_TLV_TAG_PEER_ATF_EXT_CMD 0xB5u
#define WMI_TLV_TAG_VDEV_LATENCY_CMD 0xB6u
#define WMI_TLV_TAG_PEER_LATENCY_CMD 0xB7u
#define WMI_TLV_TAG_SAWF_SVC_CLASS_CFG_CMD 0xC1u
#define WMI_TLV_TAG_SAWF_SVC_CLASS_DISABLE_CMD 0xC2u
#define WMI_TLV_TAG_VDEV_SCHED_MODE_PROBE_RESP_EVT 0x4BAu
#define WMI_TLV_TAG_UNIT_TEST_CMD 0xAFu
#define WMI_TLV_TAG_PMF_SA_QUERY_CMD 0x1B0u
/* BSS colour: the offload switch {vdev id, enable} and the collision
 * detection's configuration {vdev id, word, event type, word, detection
 * period, scan period, expiry}; the report {vdev id, event type, colours
 * 0-31, colours 32-63}. */
#define WMI_TLV_TAG_BSS_COLOR_CHANGE_ENABLE_CMD 0xA0u
#define WMI_TLV_TAG_OBSS_COLOR_COLLISION_CFG_CMD 0xA1u
#define WMI_TLV_TAG_OBSS_SCAN_ENABLE_CMD 0xA2u
#define WMI_TLV_TAG_OBSS_SCAN_DISABLE_CMD 0xA3u
#define WMI_TLV_TAG_OBSS_COLOR_COLLISION_EVT 0x2D3u
#define WMI_TLV_TAG_COEX_CONFIG_CMD 0x1F8u
#define WMI_TLV_TAG_COEX_MULTIPLE_CONFIG_CMD 0x230u
#define WMI_TLV_TAG_COEX_REPORT_EVT 0x27Fu
/* Station channel switch: the offload switch {vdev id, enable}, the
 * channel-list command {vdev id} with its channel records, the host's
 * answer {vdev id, status}; the event's record (26 words). */
#define WMI_TLV_TAG_CSA_OFFLOAD_ENABLE_CMD 0x92u
#define WMI_TLV_TAG_CSA_OFFLOAD_CHANLIST_CMD 0x93u
#define WMI_TLV_TAG_CSA_OFFLOAD_CHANLIST_ENT 0x50u
#define WMI_TLV_TAG_CSA_EVENT_STATUS_CMD 0x4B6u
#define WMI_TLV_TAG_CSA_EVT 0x3Au
#define WMI_TLV_TAG_QUIET_STA_EVT 0x40Eu
/* TWT on the access point: the commands {enable, disable, add, delete,
 * pause, resume, invite, remove, nudge, vdev configuration} and their
 * completions; an accepted add carries one parameter structure in an
 * array. */
#define WMI_TLV_TAG_TWT_ENABLE_CMD 0x2D5u
#define WMI_TLV_TAG_TWT_DISABLE_CMD 0x2D6u
#define WMI_TLV_TAG_TWT_ADD_DIALOG_CMD 0x2D7u
#define WMI_TLV_TAG_TWT_DEL_DIALOG_CMD 0x2D8u
#define WMI_TLV_TAG_TWT_PAUSE_DIALOG_CMD 0x2D9u
#define WMI_TLV_TAG_TWT_RESUME_DIALOG_CMD 0x2DAu
#define WMI_TLV_TAG_TWT_ENABLE_COMPLETE_EVT 0x2DBu
#define WMI_TLV_TAG_TWT_DISABLE_COMPLETE_EVT 0x2DCu
#define WMI_TLV_TAG_TWT_ADD_DIALOG_COMPLETE_EVT 0x2DDu
#define WMI_TLV_TAG_TWT_DEL_DIALOG_COMPLETE_EVT 0x2DEu
#define WMI_TLV_TAG_TWT_PAUSE_DIALOG_COMPLETE_EVT 0x2DFu
#define WMI_TLV_TAG_TWT_RESUME_DIALOG_COMPLETE_EVT 0x2E0u
#define WMI_TLV_TAG_TWT_BTWT_INVITE_CMD 0x32Bu
#define WMI_TLV_TAG_TWT_BTWT_REMOVE_CMD 0x32Cu
#define WMI_TLV_TAG_TWT_BTWT_INVITE_COMPLETE_EVT 0x32Du
#define WMI_TLV_TAG_TWT_BTWT_REMOVE_COMPLETE_EVT 0x32Eu
#define WMI_TLV_TAG_TWT_NUDGE_DIALOG_CMD 0x39Au
#define WMI_TLV_TAG_TWT_ADD_DIALOG_PARAMS 0x39Cu
#define WMI_TLV_TAG_TWT_VDEV_CONFIG_CMD 0x3B1u
/* TBTT offsets of the access-point vdevs: TLV 0x4F0 {pdev id}, then an
 * array of TLV 0x4F1 records {vdev id, TBTT offset, two reserved words}.
 * The host peer keeps the same three values (host/wmi_host_beacon.h). */
#define WMI_TLV_TAG_TBTT_OFFSET_FIXED 0x4F0u
#define WMI_TLV_TAG_TBTT_OFFSET_INFO 0x4F1u

/* Management frames: the host's commands and the completion and receive
 * events.  The commands' fixed-part tags are 0x700 plus the command id's low
 * byte; the host peer builds them with the same numbers. */
#define WMI_TLV_TAG_MGMT_CMD(id) (0x700u + ((id)&0xFFu))
#define WMI_TLV_TAG_MGMT_TX_PARAMS 0x711u
#define WMI_TLV_TAG_MGMT_RX_HDR 44u
#define WMI_TLV_TAG_MGMT_TX_COMPL 423u
#define WMI_TLV_TAG_MGMT_TX_BUNDLE 552u
#define WMI_TLV_TAG_OFFCHAN_TX_COMPL 642u
#define WMI_TLV_TAG_QOS_NULL_TX_COMPL 935u

/* Scans: the host's commands and the scan event.  The commands' fixed-part
 * tags are 0x300 plus the command id's low byte; the host peer builds them
 * with the same numbers. */
#define WMI_TLV_TAG_SCAN_CMD(id) (0x300u + ((id)&0xFFu))
#define WMI_SCAN_START_FIXED_LEN 172u
#define WMI_TLV_TAG_SCAN_EVENT 0x24u

/* Thermal throttling: the host's configuration and the statistics event. */
#define WMI_TLV_TAG_THERM_THROT_CONF 0x3C4u
#define WMI_TLV_TAG_THERM_THROT_LEVEL 0x3C5u
#define WMI_TLV_TAG_THERM_THROT_STATS 0x28Du
#define WMI_TLV_TAG_THERM_THROT_LEVEL_STATS 0x28Eu
/* Direct DMA with the host and spectral scan. */
#define WMI_TLV_TAG_DMA_BUF_RELEASE 0x2C2u
#define WMI_TLV_TAG_DMA_BUF_ADDR 0x2C3u
#define WMI_TLV_TAG_DMA_RING_CFG_RSP 0x2C4u
#define WMI_TLV_TAG_DMA_BUF_META 0x2E7u
#define WMI_TLV_TAG_SSCAN_CHAN_INFO 0x37Fu
#define WMI_TLV_TAG_SSCAN_PUNCTURE 0x380u
#define WMI_TLV_TAG_SSCAN_CHAN_FREQS 0x417u
#define WMI_TLV_TAG_SSCAN_DETECTOR 0x418u
#define WMI_TLV_TAG_RTT_ISTA_SEC_VDEV 0x41Cu
#define WMI_TLV_TAG_RTT_ISTA_SEC_PEER 0x41Du
#define WMI_TLV_TAG_RTT_PASN_DEL_VDEV 0x420u
#define WMI_TLV_TAG_RTT_PASN_DEL_PEER 0x421u
#define WMI_TLV_TAG_RTT_PASN_STATUS 0x422u
#define WMI_TLV_TAG_RTT_PASN_DEAUTH_CMD 0x423u
#define WMI_TLV_TAG_TDMA_SCHEDULE_CMD 0x424u
#define WMI_TLV_TAG_DFS_PHYERR_OFFLOAD_CMD 0x425u
#define WMI_TLV_TAG_DFS_FILTER_CMD 0x426u
#define WMI_TLV_TAG_DFS_RADAR_DETECTION 0x254u
#define WMI_TLV_TAG_SET_INIT_COUNTRY_CMD 0x427u
#define WMI_TLV_TAG_BA_NEG_CMD 0x428u
#define WMI_TLV_TAG_TXBF_CMD 0x429u
#define WMI_TLV_TAG_REG_CHAN_LIST_CC 0x261u
#define WMI_TLV_TAG_REG_RULE 0x260u
#define WMI_TLV_TAG_AFC_HOST_CMD 0x3DEu
#define WMI_TLV_TAG_AFC_EVENT 0x3DFu
#define WMI_TLV_TAG_AFC_EXPIRY_INFO 0x3E0u
#define WMI_TLV_TAG_AFC_POWER_INFO 0x3E1u
/* CFR filter: the fixed part and its filter groups in one TLV. */
#define WMI_TLV_TAG_CFR_FILTER_CMD 0x4B0u
#define WMI_TLV_TAG_PEER_CFR_CAPTURE_EVT 0x317u
#define WMI_TLV_TAG_DMA_RADAR_META 0x4CDu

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
