/*
 * WMI command and event ids: the one definition of each id that the
 * command dispatch tables, the TLV definition tables, the event senders and
 * the handlers use.  Commands and events are numbered apart (command 0x5001
 * creates a vdev, event 0x5001 answers a start); the upper bits of an id
 * name its group, the low twelve its index in the group.
 *
 * Constants only: no code and no firmware include.
 */
#pragma once

#include <cstdint>

/* ---- Command ids, by group. ---- */

inline constexpr uint32_t WMI_INIT_CMDID = 0x1u;

inline constexpr uint32_t WMI_SCAN_START_CMDID = 0x3001u;
inline constexpr uint32_t WMI_SCAN_STOP_CMDID = 0x3002u;
inline constexpr uint32_t WMI_SCAN_CHAN_LIST_CMDID = 0x3003u;
inline constexpr uint32_t WMI_SCAN_PRIO_TABLE_CMDID = 0x3004u;
inline constexpr uint32_t WMI_SCAN_PROBE_REQ_CFG_CMDID = 0x3006u;

inline constexpr uint32_t WMI_PDEV_SET_CTL_PARAMS_CMDID = 0x4001u;
inline constexpr uint32_t WMI_PDEV_SET_CHANNEL_CMDID = 0x4002u;
inline constexpr uint32_t WMI_PDEV_SET_PARAM_CMDID = 0x4003u;
inline constexpr uint32_t WMI_PDEV_PKTLOG_ENABLE_CMDID = 0x4004u;
inline constexpr uint32_t WMI_PDEV_PKTLOG_DISABLE_CMDID = 0x4005u;
inline constexpr uint32_t WMI_PDEV_SET_WMM_PARAMS_CMDID = 0x4006u;
inline constexpr uint32_t WMI_PDEV_SET_DSCP_TID_MAP_CMDID = 0x4009u;
inline constexpr uint32_t WMI_PDEV_SET_QUIET_MODE_CMDID = 0x400Au;
inline constexpr uint32_t WMI_PDEV_GREEN_AP_PS_ENABLE_CMDID = 0x400Bu;
inline constexpr uint32_t WMI_PDEV_GET_INFO_CMDID = 0x400Cu;
inline constexpr uint32_t WMI_PDEV_SET_BASE_MACADDR_CMDID = 0x400Du;
inline constexpr uint32_t WMI_PDEV_GET_TEMPERATURE_CMDID = 0x4010u;
inline constexpr uint32_t WMI_PDEV_SMART_ANT_ENABLE_CMDID = 0x4012u;
inline constexpr uint32_t WMI_PDEV_SMART_ANT_SET_RX_ANTENNA_CMDID = 0x4013u;
inline constexpr uint32_t WMI_PDEV_SET_CTL_TABLE_CMDID = 0x4015u;
inline constexpr uint32_t WMI_PDEV_RESET_CMDID = 0x4016u;
inline constexpr uint32_t WMI_PDEV_FIPS_CMDID = 0x4017u;
inline constexpr uint32_t WMI_PDEV_GET_ANI_OFDM_CONFIG_CMDID = 0x4018u;
inline constexpr uint32_t WMI_PDEV_GET_ANI_CCK_CONFIG_CMDID = 0x4019u;
inline constexpr uint32_t WMI_PDEV_GET_CHAIN_REPORT_CMDID = 0x401Au;
inline constexpr uint32_t WMI_PDEV_GET_TPC_RANGE_CMDID = 0x401Bu;
inline constexpr uint32_t WMI_PDEV_SET_PCL_CMDID = 0x401Du;
inline constexpr uint32_t WMI_PDEV_SET_HW_MODE_CMDID = 0x401Eu;
inline constexpr uint32_t WMI_PDEV_SET_MAC_CONFIG_CMDID = 0x401Fu;
inline constexpr uint32_t WMI_PDEV_DCS_CMDID = 0x4021u;
inline constexpr uint32_t WMI_PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID = 0x4028u;
inline constexpr uint32_t WMI_PDEV_UPDATE_PKT_ROUTING_CMDID = 0x4029u;
inline constexpr uint32_t WMI_PDEV_BSS_CHAN_INFO_REQUEST_CMDID = 0x402Du;
inline constexpr uint32_t WMI_PDEV_HOST_RING_READER_CMDID = 0x4034u;
inline constexpr uint32_t WMI_PDEV_SEND_ACTION_FRAME_CMDID = 0x4035u;
inline constexpr uint32_t WMI_PDEV_PKTLOG_FILTER_CMDID = 0x4036u;
inline constexpr uint32_t WMI_PDEV_BSSID_DISALLOW_LIST_CMDID = 0x4038u;
inline constexpr uint32_t WMI_PDEV_PERIODIC_VDEV_REQ_CMDID = 0x4039u;
inline constexpr uint32_t WMI_PDEV_SCHED_TABLE_CMDID = 0x403Au;
inline constexpr uint32_t WMI_PDEV_PAIR_SET_FIRST_CMDID = 0x403Bu;
inline constexpr uint32_t WMI_PDEV_PAIR_SET_LAST_CMDID = 0x4040u;
inline constexpr uint32_t WMI_PDEV_GET_TPC_STATS_CMDID = 0x4041u;
inline constexpr uint32_t WMI_PDEV_SET_DEV_PARAM_121_CMDID = 0x4042u;
inline constexpr uint32_t WMI_PDEV_GET_DPD_STATUS_CMDID = 0x4043u;
inline constexpr uint32_t WMI_PDEV_GET_HALPHY_CAL_STATUS_CMDID = 0x4046u;
inline constexpr uint32_t WMI_PDEV_VDEV_LIST_PARAM_CMDID = 0x4048u;
inline constexpr uint32_t WMI_PDEV_VDEV_LIST_PARAM_EXT_CMDID = 0x4049u;
inline constexpr uint32_t WMI_PDEV_FIPS_EXTEND_CMDID = 0x404Bu;
inline constexpr uint32_t WMI_PDEV_FEATURE_START_STOP_CMDID = 0x404Cu;
inline constexpr uint32_t WMI_PDEV_GET_SUPPORTED_FEATURE_SET_CMDID = 0x404Du;
inline constexpr uint32_t WMI_PDEV_SET_TGT_RATE2POWER_TABLE_CMDID = 0x404Fu;
inline constexpr uint32_t WMI_PDEV_MLO_LINK_LOAD_CMDID = 0x4051u;
inline constexpr uint32_t WMI_PDEV_WIFI_RADAR_CAPTURE_CMDID = 0x4053u;

inline constexpr uint32_t WMI_VDEV_CREATE_CMDID = 0x5001u;
inline constexpr uint32_t WMI_VDEV_DELETE_CMDID = 0x5002u;
inline constexpr uint32_t WMI_VDEV_START_REQUEST_CMDID = 0x5003u;
inline constexpr uint32_t WMI_VDEV_RESTART_REQUEST_CMDID = 0x5004u;
inline constexpr uint32_t WMI_VDEV_UP_CMDID = 0x5005u;
inline constexpr uint32_t WMI_VDEV_STOP_CMDID = 0x5006u;
inline constexpr uint32_t WMI_VDEV_DOWN_CMDID = 0x5007u;
inline constexpr uint32_t WMI_VDEV_SET_PARAM_CMDID = 0x5008u;
inline constexpr uint32_t WMI_VDEV_INSTALL_KEY_CMDID = 0x5009u;
inline constexpr uint32_t WMI_VDEV_BCN_RESYNC_CMDID = 0x500Au;
inline constexpr uint32_t WMI_VDEV_WMM_ADDTS_CMDID = 0x500Bu;
inline constexpr uint32_t WMI_VDEV_WMM_DELTS_CMDID = 0x500Cu;
inline constexpr uint32_t WMI_VDEV_SET_WMM_PARAMS_CMDID = 0x500Du;
inline constexpr uint32_t WMI_VDEV_SET_GTX_PARAMS_CMDID = 0x500Eu;
inline constexpr uint32_t WMI_VDEV_TSF_TSTAMP_ACTION_CMDID = 0x5012u;
inline constexpr uint32_t WMI_VDEV_SET_IE_CMDID = 0x5013u;
inline constexpr uint32_t WMI_VDEV_RC_SCHED_PARAMS_CMDID = 0x5014u;
inline constexpr uint32_t WMI_VDEV_ATF_REQUEST_CMDID = 0x5015u;
inline constexpr uint32_t WMI_VDEV_DSCP_TID_MAP_CMDID = 0x5016u;
inline constexpr uint32_t WMI_VDEV_NRP_CMDID = 0x5017u;
inline constexpr uint32_t WMI_VDEV_STA_QUIET_CMDID = 0x5018u;
inline constexpr uint32_t WMI_VDEV_AGGR_SIZE_CMDID = 0x5019u;
inline constexpr uint32_t WMI_VDEV_NOP_501A_CMDID = 0x501Au;
inline constexpr uint32_t WMI_VDEV_SET_MAC_ADDR_CMDID = 0x501Bu;
inline constexpr uint32_t WMI_VDEV_SET_ARP_STAT_CMDID = 0x501Cu;
inline constexpr uint32_t WMI_VDEV_GET_ARP_STAT_CMDID = 0x501Du;
inline constexpr uint32_t WMI_VDEV_OFFCHAN_LIMIT_CMDID = 0x501Fu;
inline constexpr uint32_t WMI_VDEV_SW_RETRY_TH_CMDID = 0x5020u;
inline constexpr uint32_t WMI_VDEV_DELETE_ALL_PEER_CMDID = 0x5024u;
inline constexpr uint32_t WMI_VDEV_NOP_5028_CMDID = 0x5028u;
inline constexpr uint32_t WMI_VDEV_NOP_5029_CMDID = 0x5029u;
inline constexpr uint32_t WMI_VDEV_BIGDATA_STATS_CMDID = 0x502Au;
inline constexpr uint32_t WMI_VDEV_TPC_CMDID = 0x502Bu;
inline constexpr uint32_t WMI_VDEV_PEER_GROUP_CMDID = 0x502Du;
inline constexpr uint32_t WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID = 0x5031u;
inline constexpr uint32_t WMI_VDEV_LTF_KEYSEED_CMDID = 0x5032u;
inline constexpr uint32_t WMI_VDEV_WORD_CMDID = 0x5033u;
inline constexpr uint32_t WMI_VDEV_SR_PROHIBIT_CMDID = 0x5034u;
inline constexpr uint32_t WMI_VDEV_PAUSE_CMDID = 0x5035u;
inline constexpr uint32_t WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID = 0x5037u;
inline constexpr uint32_t WMI_VDEV_NOP_5038_CMDID = 0x5038u;

inline constexpr uint32_t WMI_PEER_CREATE_CMDID = 0x6001u;
inline constexpr uint32_t WMI_PEER_DELETE_CMDID = 0x6002u;
inline constexpr uint32_t WMI_PEER_FLUSH_TIDS_CMDID = 0x6003u;
inline constexpr uint32_t WMI_PEER_SET_PARAM_CMDID = 0x6004u;
inline constexpr uint32_t WMI_PEER_ASSOC_CMDID = 0x6005u;
inline constexpr uint32_t WMI_PEER_ADD_WDS_ENTRY_CMDID = 0x6006u;
inline constexpr uint32_t WMI_PEER_REMOVE_WDS_ENTRY_CMDID = 0x6007u;
inline constexpr uint32_t WMI_PEER_MCAST_GROUP_CMDID = 0x6008u;
inline constexpr uint32_t WMI_PEER_6009_CMDID = 0x6009u;
inline constexpr uint32_t WMI_PEER_QUERY_CMDID = 0x600Au;
inline constexpr uint32_t WMI_PEER_600B_CMDID = 0x600Bu;
inline constexpr uint32_t WMI_PEER_UPDATE_WDS_ENTRY_CMDID = 0x600Cu;
inline constexpr uint32_t WMI_PEER_SILENT_CREATE_CMDID = 0x600Du;
inline constexpr uint32_t WMI_PEER_SA_TX_ANTENNA_CMDID = 0x600Eu;
inline constexpr uint32_t WMI_PEER_SA_TRAINING_CMDID = 0x600Fu;
inline constexpr uint32_t WMI_PEER_SA_CONFIG_CMDID = 0x6010u;
inline constexpr uint32_t WMI_PEER_ATF_REQUEST_CMDID = 0x6011u;
inline constexpr uint32_t WMI_PEER_BWF_REQUEST_CMDID = 0x6012u;
inline constexpr uint32_t WMI_PEER_REORDER_QUEUE_SETUP_CMDID = 0x6013u;
inline constexpr uint32_t WMI_PEER_REORDER_QUEUE_REMOVE_CMDID = 0x6014u;
inline constexpr uint32_t WMI_PEER_QDEPTH_THRESH_CMDID = 0x6018u;
inline constexpr uint32_t WMI_PEER_TID_DEBUG_CMDID = 0x6019u;
inline constexpr uint32_t WMI_PEER_CFR_CAPTURE_CMDID = 0x601Au;
inline constexpr uint32_t WMI_PEER_CFR_CAPTURE_FILTER_CMDID = 0x44001u;
inline constexpr uint32_t WMI_PEER_CFR_CAPTURE_EVENTID = 0x6019u;
inline constexpr uint32_t WMI_PEER_CHAN_WIDTH_SWITCH_CMDID = 0x601Bu;
inline constexpr uint32_t WMI_PEER_TX_PN_REQUEST_CMDID = 0x601Cu;
inline constexpr uint32_t WMI_PEER_UNMAP_RESPONSE_CMDID = 0x601Du;
inline constexpr uint32_t WMI_PEER_WAL_SETTING_CMDID = 0x601Eu;
inline constexpr uint32_t WMI_PEER_PPE_DS_CMDID = 0x601Fu;
inline constexpr uint32_t WMI_PEER_WAL_VALUE_CMDID = 0x6020u;
inline constexpr uint32_t WMI_PEER_RX_PN_REQUEST_CMDID = 0x6021u;
inline constexpr uint32_t WMI_PEER_TWT_FLUSH_POLICY_CMDID = 0x6023u;
inline constexpr uint32_t WMI_PEER_SCHED_MODE_DISABLE_CMDID = 0x6024u;
inline constexpr uint32_t WMI_PEER_BULK_SET_CMDID = 0x6025u;
inline constexpr uint32_t WMI_PEER_REORDER_QUEUE_LIST_SETUP_CMDID = 0x6026u;

inline constexpr uint32_t WMI_MGMT_BCN_TMPL_SEND_CMDID = 0x7001u;
inline constexpr uint32_t WMI_MGMT_VDEV_FRAME_A_CMDID = 0x7002u;
inline constexpr uint32_t WMI_BCN_TMPL_CMDID = 0x7003u;
inline constexpr uint32_t WMI_MGMT_NOP_7004_CMDID = 0x7004u;
inline constexpr uint32_t WMI_MGMT_TX_LEGACY_CMDID = 0x7006u;
inline constexpr uint32_t WMI_PRB_TMPL_CMDID = 0x7007u;
inline constexpr uint32_t WMI_MGMT_TX_SEND_CMDID = 0x7008u;
inline constexpr uint32_t WMI_MGMT_OFFCHAN_TX_CMDID = 0x7009u;
inline constexpr uint32_t WMI_MGMT_VDEV_FRAME_B_CMDID = 0x700Au;
inline constexpr uint32_t WMI_BCN_OFFLOAD_CTRL_CMDID = 0x700Bu;
inline constexpr uint32_t WMI_VDEV_QUIET_AP_CMDID = 0x700Du;
inline constexpr uint32_t WMI_MGMT_FD_TMPL_CMDID = 0x700Eu;
inline constexpr uint32_t WMI_MGMT_QOS_NULL_TX_CMDID = 0x700Fu;
inline constexpr uint32_t WMI_MGMT_PDEV_SETTING_CMDID = 0x7010u;

inline constexpr uint32_t WMI_STA_POWERSAVE_MODE_CMDID = 0x9001u;
inline constexpr uint32_t WMI_STA_POWERSAVE_PARAM_CMDID = 0x9002u;

inline constexpr uint32_t WMI_VDEV_FILS_PERIOD_CMDID = 0xB011u;

inline constexpr uint32_t WMI_FILS_DISCOVERY_TMPL_CMDID = 0xD003u;

inline constexpr uint32_t WMI_AP_PS_PEER_PARAM_CMDID = 0xE001u;

inline constexpr uint32_t WMI_LATENCY_PROFILE_START_CMDID = 0x10001u;  /* {..., enable} */
inline constexpr uint32_t WMI_LATENCY_PROFILE_THRESH_CMDID = 0x10002u; /* {..., id, threshold} */
inline constexpr uint32_t WMI_LATENCY_PROFILE_REPORT_CMDID = 0x10003u;
inline constexpr uint32_t WMI_LATENCY_PROFILE_ENABLE_CMDID = 0x10004u; /* {..., id, enable} */

inline constexpr uint32_t WMI_PDEV_SUSPEND_CMDID = 0x11001u;
inline constexpr uint32_t WMI_PDEV_RESUME_CMDID = 0x11002u;

inline constexpr uint32_t WMI_VDEV_AFC_POWER_UPDATE_CMDID = 0x15001u;
inline constexpr uint32_t WMI_VDEV_SPECTRAL_SCAN_CMDID = 0x15002u;

inline constexpr uint32_t WMI_REQUEST_STATS_CMDID = 0x16001u;
inline constexpr uint32_t WMI_REQUEST_LINK_STATS_CMDID = 0x16004u;
inline constexpr uint32_t WMI_DEBUG_LOG_FLUSH_CMDID = 0x16008u;
inline constexpr uint32_t WMI_REQUEST_CTRL_PATH_STATS_CMDID = 0x1600Fu;
inline constexpr uint32_t WMI_THERM_NOP_16011_CMDID = 0x16011u;
inline constexpr uint32_t WMI_REQUEST_PHY_STATS_CMDID = 0x16012u;

inline constexpr uint32_t WMI_STA_UAPSD_AUTO_TRIG_CMDID = 0x1C004u;
inline constexpr uint32_t WMI_VDEV_KEEPALIVE_CFG_CMDID = 0x1C005u;

inline constexpr uint32_t WMI_ECHO_CMDID = 0x1D001u;
inline constexpr uint32_t WMI_PDEV_UTF_CMDID = 0x1D002u;
inline constexpr uint32_t WMI_DBGLOG_CFG_CMDID = 0x1D003u;
inline constexpr uint32_t WMI_VDEV_SET_KEEPALIVE_CMDID = 0x1D006u;
inline constexpr uint32_t WMI_VDEV_GET_KEEPALIVE_CMDID = 0x1D007u;
inline constexpr uint32_t WMI_RECOVERY_TEST_CMDID = 0x1D008u;
inline constexpr uint32_t WMI_THERM_NOP_1D00A_CMDID = 0x1D00Au;
inline constexpr uint32_t WMI_PDEV_DEV_TIMER_CMDID = 0x1D00Bu;
inline constexpr uint32_t WMI_LRO_CONFIG_CMDID = 0x1D010u;
inline constexpr uint32_t WMI_VDEV_SCAN_SCH_OPTION_CMDID = 0x1D013u;
inline constexpr uint32_t WMI_PDEV_MODE_PARAMS_CMDID = 0x1D014u;
inline constexpr uint32_t WMI_THERM_THROT_SET_CONF_CMDID = 0x1D017u;
inline constexpr uint32_t WMI_PDEV_WORD_QUERY_CMDID = 0x1D019u;
inline constexpr uint32_t WMI_PDEV_GET_CHANNEL_ANI_CMDID = 0x1D01Du;
inline constexpr uint32_t WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID = 0x1D01Fu;
inline constexpr uint32_t WMI_PDEV_AC_LIMITS_CMDID = 0x1D020u;

inline constexpr uint32_t WMI_GPIO_STATE_REQ_CMDID = 0x1E005u;

inline constexpr uint32_t WMI_UNIT_TEST_CMDID = 0x1F003u;
inline constexpr uint32_t WMI_VDEV_WFA_CONFIG_CMDID = 0x1F007u;

inline constexpr uint32_t WMI_RESMGR_DYN_SCH_ENABLE_CMDID = 0x21001u;
inline constexpr uint32_t WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID = 0x21002u;
inline constexpr uint32_t WMI_RESMGR_SET_CHAN_LATENCY_CMDID = 0x21003u;

inline constexpr uint32_t WMI_STA_SMPS_FORCE_MODE_CMDID = 0x22001u;
inline constexpr uint32_t WMI_STA_SMPS_PARAM_CMDID = 0x22002u;

inline constexpr uint32_t WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID = 0x32006u;

inline constexpr uint32_t WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID = 0x35001u;
inline constexpr uint32_t WMI_BSS_COLOR_CHANGE_ENABLE_CMDID = 0x700Cu;
inline constexpr uint32_t WMI_OBSS_SCAN_ENABLE_CMDID = 0x2A001u;
inline constexpr uint32_t WMI_OBSS_SCAN_DISABLE_CMDID = 0x2A002u;
inline constexpr uint32_t WMI_OBSS_COLOR_COLLISION_DET_CONFIG_CMDID = 0x2A003u;
/* coex configuration */
inline constexpr uint32_t WMI_COEX_CONFIG_CMDID = 0x29003u;
inline constexpr uint32_t WMI_COEX_MULTIPLE_CONFIG_CMDID = 0x2900Bu;
/* TWT on the access point */
inline constexpr uint32_t WMI_TWT_ENABLE_CMDID = 0x3E001u;
inline constexpr uint32_t WMI_TWT_DISABLE_CMDID = 0x3E002u;
inline constexpr uint32_t WMI_TWT_ADD_DIALOG_CMDID = 0x3E003u;
inline constexpr uint32_t WMI_TWT_DEL_DIALOG_CMDID = 0x3E004u;
inline constexpr uint32_t WMI_TWT_PAUSE_DIALOG_CMDID = 0x3E005u;
inline constexpr uint32_t WMI_TWT_RESUME_DIALOG_CMDID = 0x3E006u;
inline constexpr uint32_t WMI_TWT_BTWT_INVITE_STA_CMDID = 0x3E007u;
inline constexpr uint32_t WMI_TWT_BTWT_REMOVE_STA_CMDID = 0x3E008u;
inline constexpr uint32_t WMI_TWT_NUDGE_DIALOG_CMDID = 0x3E009u;
inline constexpr uint32_t WMI_TWT_VDEV_CONFIG_CMDID = 0x3E00Cu;

inline constexpr uint32_t WMI_MLO_LINK_SET_ACTIVE_CMDID = 0x48001u;
inline constexpr uint32_t WMI_MLO_SETUP_CMDID = 0x48002u;
inline constexpr uint32_t WMI_MLO_READY_CMDID = 0x48003u;
inline constexpr uint32_t WMI_MLO_TEARDOWN_CMDID = 0x48004u;
inline constexpr uint32_t WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID = 0x48005u;
inline constexpr uint32_t WMI_MLO_VDEV_RECONFIG_CMDID = 0x48006u;
inline constexpr uint32_t WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID = 0x48007u;
inline constexpr uint32_t WMI_MLO_VDEV_GET_LINK_INFO_CMDID = 0x48008u;
inline constexpr uint32_t WMI_MLO_SET_BSS_PARAMS_CMDID = 0x48009u;
inline constexpr uint32_t WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID = 0x4800Bu;

inline constexpr uint32_t WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID = 0x4D001u;
inline constexpr uint32_t WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID = 0x4D002u;

/* ---- Event ids, by group. ---- */

inline constexpr uint32_t WMI_SERVICE_READY_EVENTID = 0x1u;
inline constexpr uint32_t WMI_READY_EVENTID = 0x2u;
inline constexpr uint32_t WMI_SERVICE_AVAILABLE_EVENTID = 0x3u;

inline constexpr uint32_t WMI_SCAN_EVENTID = 0x3001u;
inline constexpr uint32_t WMI_SPECTRAL_CAPABILITIES_EVENTID = 0x3004u;
inline constexpr uint32_t WMI_SPECTRAL_CHAN_INFO_EVENTID = 0x3002u;

inline constexpr uint32_t WMI_PDEV_RESP_EVENTID = 0x4001u;
inline constexpr uint32_t WMI_CHAN_INFO_EVENTID = 0x4002u;
inline constexpr uint32_t WMI_PDEV_TEMPERATURE_EVENTID = 0x4008u;
inline constexpr uint32_t WMI_SERVICE_READY_EXT_EVENTID = 0x4009u;
inline constexpr uint32_t WMI_PDEV_FIPS_EVENTID = 0x400Au;
inline constexpr uint32_t WMI_PDEV_ANI_CCK_LEVEL_EVENTID = 0x400Cu;
inline constexpr uint32_t WMI_PDEV_ANI_OFDM_LEVEL_EVENTID = 0x400Du;
inline constexpr uint32_t WMI_PDEV_SET_HW_MODE_RESP_EVENTID = 0x4010u;
inline constexpr uint32_t WMI_PDEV_SET_MAC_CONFIG_RESP_EVENTID = 0x4012u;
inline constexpr uint32_t WMI_CSA_SWITCH_COUNT_EVENTID = 0x4016u;
inline constexpr uint32_t WMI_PDEV_BSS_CHAN_INFO_EVENTID = 0x4019u;
inline constexpr uint32_t WMI_PDEV_DMA_RING_CFG_RSP_EVENTID = 0x401Bu;
inline constexpr uint32_t WMI_PDEV_DMA_RING_BUF_RELEASE_EVENTID = 0x401Cu;
inline constexpr uint32_t WMI_SERVICE_READY_EXT2_EVENTID = 0x4022u;
inline constexpr uint32_t WMI_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID = 0x4023u;
inline constexpr uint32_t WMI_TPC_STATS_EVENTID = 0x4024u;
inline constexpr uint32_t WMI_PDEV_DPD_STATUS_EVENTID = 0x4025u;
inline constexpr uint32_t WMI_PDEV_CAL_STATUS_EVENTID = 0x4026u;
inline constexpr uint32_t WMI_PDEV_PKTLOG_DECODE_INFO_EVENTID = 0x402Au;
inline constexpr uint32_t WMI_RSSI_DBM_CONV_EVENTID = 0x402Bu;

inline constexpr uint32_t WMI_VDEV_START_RESP_EVENTID = 0x5001u;
inline constexpr uint32_t WMI_VDEV_STOPPED_EVENTID = 0x5002u;
inline constexpr uint32_t WMI_VDEV_INSTALL_KEY_COMPLETE_EVENTID = 0x5003u;
inline constexpr uint32_t WMI_VDEV_TSF_REPORT_EVENTID = 0x5005u;
inline constexpr uint32_t WMI_VDEV_DELETE_RESP_EVENTID = 0x5006u;
inline constexpr uint32_t WMI_VDEV_MAC_ADDR_RESP_EVENTID = 0x5008u;
inline constexpr uint32_t WMI_VDEV_SCHED_MODE_PROBE_RESP_EVENTID = 0x501Cu;
inline constexpr uint32_t WMI_VDEV_ARP_STATS_EVENTID = 0x5009u;
inline constexpr uint32_t WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID = 0x5012u;
inline constexpr uint32_t WMI_VDEV_FLAG_EVENTID = 0x5018u;

inline constexpr uint32_t WMI_PEER_STA_KICKOUT_EVENTID = 0x6001u;
inline constexpr uint32_t WMI_PEER_QUERY_RESP_EVENTID = 0x6004u;
inline constexpr uint32_t WMI_PEER_ASSOC_CONF_EVENTID = 0x6006u;
inline constexpr uint32_t WMI_PEER_DELETE_RESP_EVENTID = 0x6007u;
inline constexpr uint32_t WMI_PEER_RATECODE_LIST_EVENTID = 0x6008u;
inline constexpr uint32_t WMI_PEER_WDS_ADDR_EVENTID = 0x6009u;
inline constexpr uint32_t WMI_PEER_INFO_EVENTID = 0x600Au;
inline constexpr uint32_t WMI_PEER_OMI_EVENTID = 0x6017u;
inline constexpr uint32_t WMI_PEER_TX_PN_RESP_EVENTID = 0x6018u;
inline constexpr uint32_t WMI_PEER_CREATE_RESP_EVENTID = 0x601Au;
inline constexpr uint32_t WMI_PEER_RX_PN_RESP_EVENTID = 0x601Bu;

inline constexpr uint32_t WMI_MGMT_RX_EVENTID = 0x7001u;
inline constexpr uint32_t WMI_HOST_SWBA_EVENTID = 0x7002u;
inline constexpr uint32_t WMI_TBTT_OFFSET_EVENTID = 0x7003u;
inline constexpr uint32_t WMI_BCN_TX_STATUS_EVENTID = 0x7004u;
inline constexpr uint32_t WMI_PRB_TX_STATUS_EVENTID = 0x7005u;
inline constexpr uint32_t WMI_MGMT_TX_COMPL_EVENTID = 0x7006u;
inline constexpr uint32_t WMI_MGMT_TX_BUNDLE_COMPL_EVENTID = 0x7007u;
inline constexpr uint32_t WMI_VDEV_LIST_EVENTID = 0x7008u;
inline constexpr uint32_t WMI_OFFCHAN_DATA_TX_COMPL_EVENTID = 0x7009u;
inline constexpr uint32_t WMI_THREE_WORD_EVENTID = 0x700Au;
inline constexpr uint32_t WMI_QOS_NULL_TX_COMPL_EVENTID = 0x700Cu;

inline constexpr uint32_t WMI_DFS_CAC_COMPLETE_EVENTID = 0xA002u;
/* The DFS commands and the radar-detection event. */
inline constexpr uint32_t WMI_PDEV_DFS_ENABLE_CMDID = 0xA001u;
inline constexpr uint32_t WMI_PDEV_DFS_DISABLE_CMDID = 0xA002u;
inline constexpr uint32_t WMI_DFS_PHYERR_FILTER_ENA_CMDID = 0xA003u;
inline constexpr uint32_t WMI_DFS_PHYERR_FILTER_DIS_CMDID = 0xA004u;
inline constexpr uint32_t WMI_PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID = 0xA005u;
inline constexpr uint32_t WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID = 0xA006u;
inline constexpr uint32_t WMI_VDEV_ADFS_CH_CFG_CMDID = 0xA007u;
inline constexpr uint32_t WMI_VDEV_ADFS_OCAC_ABORT_CMDID = 0xA008u;
inline constexpr uint32_t WMI_DFS_RADAR_DETECTION_EVENTID = 0xA001u;
inline constexpr uint32_t WMI_TXBF_CMDID = 0x1E003u;
/* The block-ack negotiation commands. */
inline constexpr uint32_t WMI_ADDBA_CLEAR_RESP_CMDID = 0x8001u;
inline constexpr uint32_t WMI_ADDBA_SEND_CMDID = 0x8002u;
inline constexpr uint32_t WMI_ADDBA_STATUS_CMDID = 0x8003u;
inline constexpr uint32_t WMI_DELBA_SEND_CMDID = 0x8004u;
inline constexpr uint32_t WMI_ADDBA_SET_RESP_CMDID = 0x8005u;
inline constexpr uint32_t WMI_SEND_SINGLEAMSDU_CMDID = 0x8006u;
/* The regulatory database commands and events. */
inline constexpr uint32_t WMI_REG_CHAN_LIST_CC_CMDID = 0x3A001u;
inline constexpr uint32_t WMI_SET_INIT_COUNTRY_CMDID = 0x3A004u;
inline constexpr uint32_t WMI_AFC_CMDID = 0x3A005u;
inline constexpr uint32_t WMI_REG_CHAN_LIST_CC_EVENTID = 0x3A001u;
inline constexpr uint32_t WMI_REG_CHAN_LIST_CC_EXT_EVENTID = 0x3A003u;
inline constexpr uint32_t WMI_AFC_EVENTID = 0x3A004u;

inline constexpr uint32_t WMI_PDEV_RESUME_EVENTID = 0x11001u;

inline constexpr uint32_t WMI_TPC_STATS_EXT_EVENTID = 0x1600Fu;

inline constexpr uint32_t WMI_ECHO_EVENTID = 0x1D001u;
inline constexpr uint32_t WMI_PDEV_UTF_EVENTID = 0x1D002u;
inline constexpr uint32_t WMI_DCS_INTERFERENCE_EVENTID = 0x1D006u;
inline constexpr uint32_t WMI_LATENCY_PROFILE_EVENTID = 0x1D008u;
inline constexpr uint32_t WMI_VDEV_GET_KEEPALIVE_EVENTID = 0x1D00Bu;
inline constexpr uint32_t WMI_READY_IND_EVENTID = 0x1D00Eu;
inline constexpr uint32_t WMI_DBGLOG_EVENTID = 0x1D011u;
inline constexpr uint32_t WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID = 0x1D013u;
inline constexpr uint32_t WMI_THERM_THROT_STATS_EVENTID = 0x1D01Au;
inline constexpr uint32_t WMI_PDEV_WORD_QUERY_RESP_EVENTID = 0x1D01Du;
inline constexpr uint32_t WMI_PDEV_CHAN_ANI_EVENTID = 0x1D020u;
inline constexpr uint32_t WMI_SOC_ENTRY_EVENTID = 0x1D021u;
inline constexpr uint32_t WMI_DEBUG_MESG_EVENTID = 0x1D022u;
inline constexpr uint32_t WMI_PLAT_SAMPLER_EVENTID = 0x1D023u;

inline constexpr uint32_t WMI_GPIO_STATE_RES_EVENTID = 0x1E006u;

inline constexpr uint32_t WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID = 0x21001u;

inline constexpr uint32_t WMI_STA_SCHED_PM_EVENTID = 0x27007u;
/* Ranging: the host's messages of client 0 and client 1, the answers and
 * reports, and the 802.11az PASN commands. */
inline constexpr uint32_t WMI_RTT_MEASREQ_CMDID = 0x27001u;
inline constexpr uint32_t WMI_RTT_MEASREQ_CLIENT1_CMDID = 0x27003u;
inline constexpr uint32_t WMI_RTT_MEASUREMENT_REPORT_EVENTID = 0x27004u;
inline constexpr uint32_t WMI_RTT_PASN_AUTH_STATUS_CMDID = 0x14003u;
inline constexpr uint32_t WMI_RTT_PASN_DEAUTH_CMDID = 0x14004u;
inline constexpr uint32_t WMI_RTT_ISTA_REQ_PEER_SEC_PARAMS_EVENTID = 0x14004u;
inline constexpr uint32_t WMI_RTT_PASN_PEER_DELETE_REQ_EVENTID = 0x14005u;
inline constexpr uint32_t WMI_TDMA_SCHEDULE_REQUEST_CMDID = 0x4C001u;
/* The vendor data event: scheduled power management and the feature set. */
inline constexpr uint32_t WMI_OEM_DATA_EVENTID = 0x27007u;

inline constexpr uint32_t WMI_TWT_ENABLE_COMPLETE_EVENTID = 0x3E001u;
inline constexpr uint32_t WMI_TWT_DISABLE_COMPLETE_EVENTID = 0x3E002u;
inline constexpr uint32_t WMI_TWT_ADD_DIALOG_COMPLETE_EVENTID = 0x3E003u;
inline constexpr uint32_t WMI_TWT_DEL_DIALOG_COMPLETE_EVENTID = 0x3E004u;
inline constexpr uint32_t WMI_TWT_PAUSE_DIALOG_COMPLETE_EVENTID = 0x3E005u;
inline constexpr uint32_t WMI_TWT_RESUME_DIALOG_COMPLETE_EVENTID = 0x3E006u;
inline constexpr uint32_t WMI_TWT_BTWT_INVITE_STA_COMPLETE_EVENTID = 0x3E007u;
inline constexpr uint32_t WMI_TWT_BTWT_REMOVE_STA_COMPLETE_EVENTID = 0x3E008u;

inline constexpr uint32_t WMI_INDEX_VALUE_EVENTID = 0x41001u;

inline constexpr uint32_t WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID = 0x48001u;
inline constexpr uint32_t WMI_MLO_SETUP_COMPLETE_EVENTID = 0x48002u;
inline constexpr uint32_t WMI_MLO_TEARDOWN_COMPLETE_EVENTID = 0x48003u;
inline constexpr uint32_t WMI_LINK_REMOVAL_EVENTID = 0x48004u;
inline constexpr uint32_t WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID = 0x48005u;
inline constexpr uint32_t WMI_MLO_VDEV_LINK_INFO_EVENTID = 0x48006u;
inline constexpr uint32_t WMI_MLO_PRIMARY_UMAC_MIGRATION_EVENTID = 0x48009u;

inline constexpr uint32_t WMI_QUIET_STA_EVENTID = 0x4A001u;
inline constexpr uint32_t WMI_OBSS_COLOR_COLLISION_DETECTION_EVENTID = 0x2A001u;
inline constexpr uint32_t WMI_COEX_BT_INFO_EVENTID = 0x38008u;
inline constexpr uint32_t WMI_MANUAL_UL_OFDMA_TRIG_FEEDBACK_EVENTID = 0x4D001u;
inline constexpr uint32_t WMI_MANUAL_UL_OFDMA_TRIG_RX_PEER_USERINFO_EVENTID = 0x4D002u;

/* Airtime fairness groups, latency and service classes. */
inline constexpr uint32_t WMI_ATF_SSID_GROUPING_REQUEST_CMDID = 0x45001u;
inline constexpr uint32_t WMI_ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID = 0x45002u;
inline constexpr uint32_t WMI_PEER_ATF_EXT_REQUEST_CMDID = 0x45003u;
inline constexpr uint32_t WMI_VDEV_LATENCY_CONFIG_CMDID = 0x47001u;
inline constexpr uint32_t WMI_PEER_LATENCY_CONFIG_CMDID = 0x47002u;
inline constexpr uint32_t WMI_SAWF_SVC_CLASS_CFG_CMDID = 0x49001u;
inline constexpr uint32_t WMI_SAWF_SVC_CLASS_DISABLE_CMDID = 0x49002u;
