/*
 * The host peer's command table (see wmi_host_cmds.h).
 */
#include "host/wmi_host_cmds.h"

#include <cstddef>

namespace host {
namespace {

constexpr uint16_t kU32 = 0x10, kBytes = 0x11, kStruc = 0x12, kFixed = 0x13;

/* A structure of the given full size. */
constexpr wmi_cmd_tlv_desc S(uint16_t tag, uint16_t bytes) { return {tag, bytes, 1, 0}; }
/* An array of n elements of the given size (elements of tag 18 carry elem_tag). */
constexpr wmi_cmd_tlv_desc A(uint16_t tag, uint16_t elem, uint16_t n, uint16_t elem_tag = 0)
{
    return {tag, elem, n, elem_tag};
}

const std::vector<wmi_cmd_desc> &table()
{
    static const std::vector<wmi_cmd_desc> t = {
        /* WMI init: fixed parameters, resource configuration, memory
         * chunks, hardware mode, band-to-MAC and MSDU-queue records. */
        {0x1,
         "INIT_CMDID",
         false,
         {S(74, 32), S(75, 336), A(kStruc, 20, 0, 0x4C), S(515, 16), A(kStruc, 16, 0, 0x204), A(kStruc, 8, 0, 0x3A8)}},
        /* ---- vdevs ---- */
        {0x5001, "VDEV_CREATE_CMDID", true, {S(0x35, 48), A(kStruc, 12, 0, 0x3F)}},
        {0x5002, "VDEV_DELETE_CMDID", true, {S(0x3E, 8)}},
        {0x5003,
         "VDEV_START_REQUEST_CMDID",
         true,
         {S(0x37, 124), S(0x38, 28), A(kStruc, 20, 0, 0x39), A(kBytes, 1, 0), A(kFixed, 8, 0)}},
        {0x5004,
         "VDEV_RESTART_REQUEST_CMDID",
         true,
         {S(0x37, 124), S(0x38, 28), A(kStruc, 20, 0, 0x39), A(kBytes, 1, 0), A(kFixed, 8, 0)}},
        {0x5005, "VDEV_UP_CMDID", true, {S(0x3D, 40)}},
        {0x5006, "VDEV_STOP_CMDID", true, {S(0x44, 8)}},
        {0x5007, "VDEV_DOWN_CMDID", true, {S(0x45, 8)}},
        {0x5008, "VDEV_SET_PARAM_CMDID", true, {S(0x40, 16)}},
        {0x5009, "VDEV_INSTALL_KEY_CMDID", true, {S(0x48, 104), A(kBytes, 1, 16)}},
        {0x500A, "VDEV_BCN_RESYNC_CMDID", true, {S(0x49, 8)}},
        {0x500B, "VDEV_WMM_ADDTS_CMDID", true, {S(0x4D, 20)}},
        {0x500C, "VDEV_WMM_DELTS_CMDID", true, {S(0x4E, 20)}},
        /* {vdev id, type}, four access-category records, four words. */
        {0x500D, "VDEV_SET_WMM_PARAMS_CMDID", true, {S(0x3B, 12), A(kStruc, 28, 4, 0x94), A(kU32, 4, 4)}},
        {0x500E, "VDEV_SET_GTX_PARAMS_CMDID", true, {S(0x4F, 8)}},
        {0x5012, "VDEV_TSF_TSTAMP_ACTION_CMDID", true, {S(0x50, 12)}},
        {0x5013, "VDEV_SET_IE_CMDID", true, {S(0x51, 24), A(kBytes, 1, 4)}},
        {0x5014, "VDEV_RC_SCHED_PARAMS_CMDID", true, {S(0x52, 28)}},
        {0x5016, "VDEV_DSCP_TID_MAP_CMDID", true, {S(0x53, 8)}},
        {0x5017, "VDEV_NRP_CMDID", true, {S(0x54, 28)}},
        {0x5018, "VDEV_STA_QUIET_CMDID", true, {S(0x55, 24)}},
        {0x5019, "VDEV_AGGR_SIZE_CMDID", true, {S(0x56, 20)}},
        {0x501A, "VDEV_501A_CMDID", true, {S(0x57, 8)}},
        {0x501B, "VDEV_SET_MAC_ADDR_CMDID", true, {S(0x58, 24)}},
        {0x501C, "VDEV_SET_ARP_STAT_CMDID", true, {S(0x59, 24)}},
        {0x501D, "VDEV_GET_ARP_STAT_CMDID", true, {S(0x5A, 8)}},
        {0x501F, "VDEV_OFFCHAN_LIMIT_CMDID", true, {S(0x5B, 20)}},
        {0x5020, "VDEV_SW_RETRY_TH_CMDID", true, {S(0x5C, 20)}},
        {0x5024, "VDEV_DELETE_ALL_PEER_CMDID", true, {S(0x5D, 16)}},
        {0x5028, "VDEV_5028_CMDID", true, {S(0x5E, 8)}},
        {0x5029, "VDEV_5029_CMDID", true, {S(0x5F, 8)}},
        {0x502A, "VDEV_BIGDATA_STATS_CMDID", true, {S(0x60, 8)}},
        {0x502B,
         "VDEV_TPC_CMDID",
         true,
         {S(0x61, 20), A(kStruc, 12, 1, 0x26F), A(kStruc, 12, 1, 0x26F), A(kStruc, 12, 1, 0x26F)}},
        {0x502D, "VDEV_PEER_GROUP_CMDID", true, {S(0x62, 12)}},
        {0x5031, "VDEV_MULTIPLE_PEER_GROUP_CMDID", true, {S(0x63, 16), A(kFixed, 8, 1)}},
        {0x5032, "VDEV_LTF_KEYSEED_CMDID", true, {S(0x64, 16)}},
        {0x5033, "VDEV_WORD_CMDID", true, {S(0x65, 12)}},
        {0x5034, "VDEV_SR_PROHIBIT_CMDID", true, {S(0x66, 16)}},
        {0x5037, "VDEV_SCHED_MODE_PROBE_REQ_CMDID", true, {S(0x67, 36)}},
        {0x5038, "VDEV_5038_CMDID", true, {S(0x68, 8)}},
        {0xB011, "VDEV_FILS_PERIOD_CMDID", true, {S(0x69, 16)}},
        {0x15001, "VDEV_AFC_POWER_UPDATE_CMDID", true, {S(0x6A, 36)}},
        {0x15002, "VDEV_SPECTRAL_SCAN_CMDID", true, {S(0x6B, 20)}},
        {0x1C005, "VDEV_KEEPALIVE_CFG_CMDID", true, {S(0x6C, 20), S(0x6D, 20)}},
        /* station power save */
        {0x9001, "STA_POWERSAVE_MODE_CMDID", true, {S(0x9A, 12)}},
        {0x9002, "STA_POWERSAVE_PARAM_CMDID", true, {S(0x9B, 16)}},
        {0x1C004, "STA_UAPSD_AUTO_TRIG_CMDID", true, {S(0x9C, 12), A(kStruc, 24, 0, 0x9D)}},
        {0x5035, "VDEV_PAUSE_CMDID", true, {S(0x9E, 16)}},
        /* access-point power save */
        {0xE001, "AP_PS_PEER_PARAM_CMDID", true, {S(0x9F, 24)}},
        /* airtime fairness, latency */
        {0x5015, "VDEV_ATF_REQUEST_CMDID", true, {S(0xB0, 8)}},
        {0x6011, "PEER_ATF_REQUEST_CMDID", true, {S(0xB1, 16), A(kStruc, 32, 0, 0xB8), A(kStruc, 16, 0, 0xB9)}},
        {0x6012, "PEER_BWF_REQUEST_CMDID", true, {S(0xB2, 8), A(kStruc, 32, 0, 0xBA)}},
        {0x45001,
         "ATF_SSID_GROUPING_REQUEST_CMDID",
         true,
         {S(0xB3, 8), A(kStruc, 16, 0, 0xBB), A(kStruc, 24, 0, 0xBC)}},
        {0x45002, "ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID", true, {S(0xB4, 8), A(kStruc, 24, 0, 0xBD)}},
        {0x45003, "PEER_ATF_EXT_REQUEST_CMDID", true, {S(0xB5, 8), A(kStruc, 20, 0, 0xBE)}},
        {0x47001, "VDEV_LATENCY_CONFIG_CMDID", true, {S(0xB6, 12), A(kStruc, 28, 0, 0xBF)}},
        {0x47002, "PEER_LATENCY_CONFIG_CMDID", true, {S(0xB7, 8), A(kStruc, 36, 0, 0xC0)}},
        /* service classes */
        {0x49001, "SAWF_SVC_CLASS_CFG_CMDID", false, {S(0xC1, 60)}},
        {0x49002, "SAWF_SVC_CLASS_DISABLE_CMDID", false, {S(0xC2, 8)}},
        /* SMPS */
        {0x22001, "STA_SMPS_FORCE_MODE_CMDID", true, {S(0xA8, 12)}},
        {0x22002, "STA_SMPS_PARAM_CMDID", true, {S(0xA9, 16)}},
        /* BSS colour and the station channel switch */
        {0x700C, "BSS_COLOR_CHANGE_ENABLE_CMDID", true, {S(0xA0, 12)}},
        {0x2A003, "OBSS_COLOR_COLLISION_DET_CONFIG_CMDID", true, {S(0xA1, 32)}},
        /* the 20/40 MHz overlapping-BSS scan */
        {0x2A001, "OBSS_SCAN_ENABLE_CMDID", true, {S(0xA2, 56), A(kBytes, 1, 0), A(kU32, 4, 0)}},
        {0x2A002, "OBSS_SCAN_DISABLE_CMDID", true, {S(0xA3, 8)}},
        /* coex configuration */
        {0x29003, "COEX_CONFIG_CMDID", true, {S(0x1F8, 36)}},
        {0x2900B, "COEX_MULTIPLE_CONFIG_CMDID", true, {S(0x230, 8), A(kStruc, 36, 0, 0x1F8)}},
        /* the factory test's segment {segment header, data} and its pdev id */
        {0x1D002, "PDEV_UTF_CMDID", false, {A(kBytes, 1, 0), S(0x4BF, 8)}},
        {0x1A001, "CSA_OFFLOAD_ENABLE_CMDID", true, {S(0x92, 12)}},
        {0x1A002, "CSA_OFFLOAD_CHANLIST_CMDID", true, {S(0x93, 8), A(kStruc, 8, 0)}},
        {0x5036, "CSA_EVENT_STATUS_INDICATION_CMDID", true, {S(0x4B6, 12)}},
        /* TWT on the access point */
        {0x3E001, "TWT_ENABLE_CMDID", true, {S(0x2D5, 80)}},
        {0x3E002, "TWT_DISABLE_CMDID", true, {S(0x2D6, 16)}},
        {0x3E003, "TWT_ADD_DIALOG_CMDID", true, {S(0x2D7, 92)}},
        {0x3E004, "TWT_DEL_DIALOG_CMDID", true, {S(0x2D8, 24)}},
        {0x3E005, "TWT_PAUSE_DIALOG_CMDID", true, {S(0x2D9, 20)}},
        {0x3E006, "TWT_RESUME_DIALOG_CMDID", true, {S(0x2DA, 28)}},
        {0x3E007, "TWT_BTWT_INVITE_STA_CMDID", true, {S(0x32B, 24)}},
        {0x3E008, "TWT_BTWT_REMOVE_STA_CMDID", true, {S(0x32C, 24)}},
        {0x3E009, "TWT_NUDGE_DIALOG_CMDID", true, {S(0x39A, 28)}},
        {0x3E00C, "TWT_VDEV_CONFIG_CMDID", true, {S(0x3B1, 16)}},
        /* unit test {vdev id, module id, number of arguments}, the arguments */
        {0x1F003, "UNIT_TEST_CMDID", true, {S(0xAF, 16), A(kU32, 4, 0)}},
        /* ---- block ack and beamforming ---- */
        {0x8001, "ADDBA_CLEAR_RESP_CMDID", true, {S(0x428, 28)}},
        {0x8002, "ADDBA_SEND_CMDID", true, {S(0x428, 28)}},
        {0x8004, "DELBA_SEND_CMDID", true, {S(0x428, 28)}},
        {0x8005, "ADDBA_SET_RESP_CMDID", true, {S(0x428, 28)}},
        {0x8006, "SEND_SINGLEAMSDU_CMDID", true, {S(0x428, 28)}},
        {0x1E003, "TXBF_CMDID", false, {S(0x429, 12)}},
        /* ---- DFS ---- */
        {0xA001, "PDEV_DFS_ENABLE_CMDID", false, {S(0x426, 8)}},
        {0xA002, "PDEV_DFS_DISABLE_CMDID", false, {S(0x426, 8)}},
        {0xA003, "DFS_PHYERR_FILTER_ENA_CMDID", false, {S(0x426, 8)}},
        {0xA004, "DFS_PHYERR_FILTER_DIS_CMDID", false, {S(0x426, 8)}},
        {0xA005, "PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID", false, {S(0x425, 8)}},
        {0xA006, "PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID", false, {S(0x425, 8)}},
        {0xA007, "VDEV_ADFS_CH_CFG_CMDID", false, {}},
        {0xA008, "VDEV_ADFS_OCAC_ABORT_CMDID", false, {}},
        {0x3A001, "REG_CHAN_LIST_CC_CMDID", false, {}},
        {0x3A004, "SET_INIT_COUNTRY_CMDID", false, {S(0x427, 16)}},
        {0x3A005, "AFC_CMDID", false, {S(0x3DE, 12)}},
        {0x44001, "PEER_CFR_CAPTURE_FILTER_CMDID", false, {S(0x4B0, 44)}},
        {0x1D006, "VDEV_SET_KEEPALIVE_CMDID", true, {S(0x6E, 12)}},
        {0x1D007, "VDEV_GET_KEEPALIVE_CMDID", true, {S(0x6F, 8)}},
        {0x1D013, "VDEV_SCAN_SCH_OPTION_CMDID", true, {S(0x70, 12)}},
        {0x1F007,
         "VDEV_WFA_CONFIG_CMDID",
         true,
         {S(0x71, 8), A(kStruc, 8, 1, 0x71), A(kStruc, 8, 1, 0x71), A(kStruc, 8, 1, 0x71), A(kStruc, 12, 1, 0x71)}},
        {0x48008, "MLO_VDEV_GET_LINK_INFO_CMDID", false, {S(0x72, 16)}},
        {0x4D001, "VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID", true, {S(0x73, 28), A(kFixed, 8, 1)}},
        {0x4D002, "VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID", true, {S(0x74, 28), A(kFixed, 8, 2)}},
        /* ---- peers ---- */
        {0x6001, "PEER_CREATE_CMDID", true, {S(0x3A, 20)}},
        {0x6002, "PEER_DELETE_CMDID", true, {S(0x3F, 16), A(kStruc, 12, 0, 0x3F)}},
        {0x6003, "PEER_FLUSH_TIDS_CMDID", true, {S(0x75, 20)}},
        {0x6004, "PEER_SET_PARAM_CMDID", true, {S(0x76, 24)}},
        {0x6005,
         "PEER_ASSOC_CMDID",
         false,
         {S(0x46, 204),
          A(kBytes, 1, 0),
          A(kBytes, 1, 0),
          S(0x47, 20),
          A(kStruc, 16, 0, kStruc),
          A(kStruc, 16, 0, kStruc),
          A(kStruc, 32, 0, kStruc),
          A(kStruc, 20, 0, kStruc)}},
        {0x6006, "PEER_ADD_WDS_ENTRY_CMDID", false, {S(0x77, 28)}},
        {0x6007, "PEER_REMOVE_WDS_ENTRY_CMDID", false, {S(0x78, 16)}},
        {0x6008, "PEER_MCAST_GROUP_CMDID", false, {S(0x79, 32)}},
        {0x6009, "PEER_6009_CMDID", false, {S(0x7A, 8)}},
        {0x600A, "PEER_QUERY_CMDID", false, {S(0x7B, 20)}},
        {0x600B, "PEER_600B_CMDID", false, {S(0x7C, 8)}},
        {0x600C, "PEER_UPDATE_WDS_ENTRY_CMDID", false, {S(0x7D, 28)}},
        {0x600D, "PEER_SILENT_CREATE_CMDID", true, {S(0x7E, 20)}},
        {0x600E, "PEER_SA_TX_ANTENNA_CMDID", true, {S(0x7F, 16), A(kU32, 4, 8)}},
        {0x600F, "PEER_SA_TRAINING_CMDID", true, {S(0x80, 16), A(kU32, 4, 4)}},
        {0x6010, "PEER_SA_CONFIG_CMDID", true, {S(0x81, 20), A(kU32, 4, 1)}},
        {0x6013, "PEER_REORDER_QUEUE_SETUP_CMDID", true, {S(0x82, 40)}},
        {0x6014, "PEER_REORDER_QUEUE_REMOVE_CMDID", true, {S(0x83, 20)}},
        {0x6018, "PEER_QDEPTH_THRESH_CMDID", true, {S(0x84, 16), A(kStruc, 16, 2, 0x85)}},
        {0x6019, "PEER_TID_DEBUG_CMDID", true, {S(0x86, 56)}},
        {0x601A, "PEER_CFR_CAPTURE_CMDID", true, {S(0x87, 32)}},
        {0x601B, "PEER_CHAN_WIDTH_SWITCH_CMDID", false, {S(0x88, 12), A(kFixed, 20, 2)}},
        {0x601C, "PEER_TX_PN_REQUEST_CMDID", true, {S(0x89, 24)}},
        {0x601D, "PEER_UNMAP_RESPONSE_CMDID", false, {S(0x8A, 8), A(kU32, 4, 2)}},
        {0x601E, "PEER_WAL_SETTING_CMDID", false, {S(0x8B, 24)}},
        {0x601F, "PEER_PPE_DS_CMDID", false, {S(0x8C, 32)}},
        {0x6020, "PEER_WAL_VALUE_CMDID", false, {S(0x8D, 20)}},
        {0x6021, "PEER_RX_PN_REQUEST_CMDID", true, {S(0x8E, 24)}},
        {0x6023, "PEER_TWT_FLUSH_POLICY_CMDID", true, {S(0x8F, 28)}},
        {0x6024, "PEER_SCHED_MODE_DISABLE_CMDID", false, {S(0x90, 12), A(kStruc, 16, 1, 0x91)}},
        {0x6025, "PEER_BULK_SET_CMDID", true, {S(0x92, 20), A(kFixed, 20, 2)}},
        {0x6026, "PEER_REORDER_QUEUE_LIST_SETUP_CMDID", true, {S(0x93, 20), A(kFixed, 28, 1)}},
        /* ---- the device table and the multiple-parameter command: the
         * fixed part's tag is a group base plus the id's low byte ---- */
        {0x4001, "PDEV_SET_REGDOMAIN_CMDID", false, {S(0x801, 52)}},
        {0x4002, "PDEV_SET_CHANNEL_CMDID", false, {S(0x802, 28)}},
        {0x4003, "PDEV_SET_PARAM_CMDID", false, {S(0x803, 16)}},
        {0x16001, "REQUEST_STATS_CMDID", false, {S(0x921, 8)}},
        {0x400A, "PDEV_SET_QUIET_MODE_CMDID", false, {S(0x80A, 8)}},
        {0x4004, "PDEV_PKTLOG_ENABLE_CMDID", false, {S(0x804, 16)}},
        {0x4005, "PDEV_PKTLOG_DISABLE_CMDID", false, {S(0x805, 8)}},
        {0x4036, "PDEV_PKTLOG_FILTER_CMDID", false, {S(0x836, 20), A(kBytes, 1, 0)}},
        {0x4006, "PDEV_SET_WMM_PARAMS_CMDID", false, {S(0x806, 8)}},
        {0x4009, "PDEV_SET_DSCP_TID_MAP_CMDID", false, {S(0x809, 264)}},
        {0x400B, "PDEV_GREEN_AP_PS_ENABLE_CMDID", false, {S(0x80B, 12)}},
        {0x11001, "PDEV_SUSPEND_CMDID", false, {S(0x901, 12)}},
        {0x11002, "PDEV_RESUME_CMDID", false, {S(0x902, 8)}},
        {0x400C, "PDEV_GET_TPC_CONFIG_CMDID", false, {S(0x80C, 8)}},
        {0x4007, "PDEV_4007_CMDID", false, {}},
        {0x4008, "PDEV_4008_CMDID", false, {}},
        {0x400D, "PDEV_SET_BASE_MACADDR_CMDID", false, {S(0x80D, 16)}},
        {0x1D00B, "PDEV_TIMER_CMDID", false, {S(0x94B, 8)}},
        {0x16004, "REQUEST_LINK_STATS_CMDID", false, {S(0x924, 8)}},
        {0x16005, "STATS_16005_CMDID", false, {S(0x925, 8)}},
        {0x16006, "STATS_16006_CMDID", false, {S(0x926, 8)}},
        {0x4010, "PDEV_GET_TEMPERATURE_CMDID", false, {S(0x810, 8)}},
        {0x1D00D, "PDEV_1D00D_CMDID", false, {S(0x94D, 8)}},
        {0x1D010, "LRO_CONFIG_CMDID", false, {S(0x950, 8)}},
        {0x401D, "PDEV_SET_PCL_CMDID", false, {S(0x81D, 8), A(kU32, 4, 0)}},
        {0x401E, "PDEV_SET_HW_MODE_CMDID", false, {S(0x81E, 12)}},
        {0x401F, "PDEV_SET_MAC_CONFIG_CMDID", false, {S(0x81F, 8)}},
        {0x4020, "PDEV_4020_CMDID", false, {S(0x820, 8)}},
        {0x4014, "PDEV_4014_CMDID", false, {}},
        {0x4015, "PDEV_SET_CTL_TABLE_CMDID", false, {S(0x815, 8), A(kBytes, 1, 0)}},
        {0x4016, "PDEV_RESET_CMDID", false, {S(0x816, 8)}},
        {0x401A, "PDEV_GET_CHAIN_REPORT_CMDID", false, {S(0x81A, 8)}},
        {0x401B, "PDEV_GET_TPC_RANGE_CMDID", false, {S(0x81B, 8)}},
        {0x4017, "PDEV_FIPS_CMDID", false, {S(0x817, 8), A(kBytes, 1, 0)}},
        {0x404B, "PDEV_FIPS_EXTEND_CMDID", false, {S(0x84B, 8), A(kBytes, 1, 0)}},
        {0x404C, "PDEV_FEATURE_CMDID", false, {S(0x84C, 12)}},
        {0x4012, "PDEV_SMART_ANT_ENABLE_CMDID", false, {S(0x812, 16)}},
        {0x4013, "PDEV_SMART_ANT_SET_RX_ANTENNA_CMDID", false, {S(0x813, 12)}},
        {0x16008, "DEBUG_LOG_FLUSH_CMDID", false, {S(0x928, 8)}},
        {0x4026, "PDEV_4026_CMDID", false, {S(0x826, 8)}},
        {0x5022, "VDEV_5022_CMDID", false, {S(0x9B2, 8)}},
        {0x402A, "PDEV_GET_NFCAL_POWER_CMDID", false, {S(0x82A, 8)}},
        {0x4021, "DCS_CMDID", false, {S(0x821, 16)}},
        {0x4028,
         "PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID",
         false,
         {S(0x828, 32),
          A(kU32, 4, 0),
          S(0x38, 28),
          A(kU32, 4, 0),
          A(kU32, 4, 0),
          A(kU32, 4, 0),
          A(kStruc, 28, 0, 0x38),
          A(kStruc, 8, 0, 0x38)}},
        {0x4034, "PDEV_HOST_RING_READER_CMDID", false, {S(0x834, 48)}},
        {0x1D019, "PDEV_1D019_CMDID", false, {S(0x959, 8)}},
        {0x4035, "PDEV_SEND_ACTION_FRAME_CMDID", false, {S(0x835, 12), A(kBytes, 1, 0)}},
        {0x1600E, "STATS_1600E_CMDID", false, {S(0x92E, 8)}},
        {0x1D01A, "PDEV_1D01A_CMDID", false, {S(0x95A, 8)}},
        {0x4038, "PDEV_BSSID_DISALLOW_LIST_CMDID", false, {S(0x838, 12), A(kStruc, 96, 0, 0x4F2)}},
        {0x402D, "PDEV_BSS_CHAN_INFO_REQUEST_CMDID", false, {S(0x82D, 8)}},
        {0x1D01D, "PDEV_GET_CHANNEL_ANI_CMDID", false, {S(0x95D, 8), A(kU32, 4, 0)}},
        {0x4019, "PDEV_GET_ANI_CCK_CONFIG_CMDID", false, {S(0x819, 8)}},
        {0x4018, "PDEV_GET_ANI_OFDM_CONFIG_CMDID", false, {S(0x818, 8)}},
        {0x1D014, "PDEV_1D014_CMDID", false, {S(0x954, 16)}},
        {0x4039, "PDEV_PERIODIC_VDEV_REQ_CMDID", false, {S(0x839, 20)}},
        {0x403A, "PDEV_SCHEDULE_TABLE_CMDID", false, {S(0x83A, 12), A(kStruc, 32, 0, 0x83A)}},
        {0x403B, "PDEV_PAIR_100_CMDID", false, {S(0x83B, 16)}},
        {0x403C, "PDEV_PAIR_102_CMDID", false, {S(0x83C, 16)}},
        {0x403D, "PDEV_PAIR_104_CMDID", false, {S(0x83D, 16)}},
        {0x403E, "PDEV_PAIR_106_CMDID", false, {S(0x83E, 16)}},
        {0x403F, "PDEV_PAIR_108_CMDID", false, {S(0x83F, 16)}},
        {0x4040, "PDEV_PAIR_110_CMDID", false, {S(0x840, 16)}},
        {0x4041, "PDEV_GET_TPC_STATS_CMDID", false, {S(0x841, 8)}},
        {0x4029, "PDEV_UPDATE_PKT_ROUTING_CMDID", false, {S(0x829, 28)}},
        {0x1600F, "REQUEST_CTRL_PATH_STATS_CMDID", false, {S(0x92F, 8)}},
        {0x4042, "PDEV_PARAM_121_CMDID", false, {S(0x842, 12)}},
        {0x4043, "PDEV_GET_DPD_STATUS_CMDID", false, {S(0x843, 8)}},
        {0x4046, "PDEV_GET_HALPHY_CAL_STATUS_CMDID", false, {S(0x846, 8)}},
        {0x4049, "PDEV_SET_VDEV_PARAM_LIST_CMDID", false, {S(0x849, 16), A(kU32, 4, 0)}},
        {0x4048, "PDEV_MULTIPLE_VDEV_SET_PARAM_CMDID", false, {S(0x848, 16), A(kU32, 4, 0)}},
        {0x1D020, "PDEV_AC_LIMITS_CMDID", false, {S(0x960, 8), A(kStruc, 12, 0, 0x960)}},
        {0x404D, "PDEV_GET_SUPPORTED_FEATURE_SET_CMDID", false, {S(0x84D, 8), A(kU32, 4, 0)}},
        {0x16012, "REQUEST_HALPHY_CTRL_PATH_STATS_CMDID", false, {S(0x932, 8)}},
        {0x404F, "PDEV_SET_TGTR2P_TABLE_CMDID", false, {S(0x84F, 8)}},
        {0x1E005, "GPIO_STATE_REQ_CMDID", false, {S(0x975, 8)}},
        {0x4051, "PDEV_MLO_LINK_LOAD_CMDID", false, {S(0x851, 16)}},
        {0x4053, "PDEV_WIFI_RADAR_CMDID", false, {S(0x853, 8)}},
        {0x32006, "SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID", false, {S(0x986, 8)}},
        {0x1D01F, "SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID", false, {S(0x95F, 12), A(kStruc, 12, 0, 0x95F)}},
        /* ---- debug and platform services ---- */
        {0x10001, "LATENCY_PROFILE_START_CMDID", false, {S(0x41, 8)}},
        {0x10002, "LATENCY_PROFILE_THRESH_CMDID", false, {S(0x42, 12)}},
        {0x10003, "LATENCY_PROFILE_REPORT_CMDID", false, {}},
        {0x10004, "LATENCY_PROFILE_ENABLE_CMDID", false, {S(0x43, 12)}},
        {0x1D001, "ECHO_CMDID", false, {S(0x36, 8)}},
        {0x1D003, "DBGLOG_CFG_CMDID", false, {S(0x96, 12), A(kU32, 4, 0)}},
        {0x1D008, "RECOVERY_TEST_CMDID", false, {S(0x3C, 12)}},
        /* ---- resource manager ---- */
        {0x21001, "RESMGR_DYN_SCH_ENABLE_CMDID", false, {S(1042, 12)}},
        {0x21002, "RESMGR_SET_CHAN_TIME_QUOTA_CMDID", false, {S(1043, 8), A(kStruc, 12, 0, 1044)}},
        {0x21003, "RESMGR_SET_CHAN_LATENCY_CMDID", false, {S(1045, 8), A(kStruc, 12, 0, 1046)}},
        /* ---- ranging: one ranging message each ---- */
        {0x27001, "RTT_MEASREQ_CMDID", false, {A(kBytes, 1, 0)}},
        {0x27003, "RTT_MEASREQ_CLIENT1_CMDID", false, {A(kBytes, 1, 0)}},
        {0x14003, "RTT_PASN_AUTH_STATUS_CMDID", false, {A(kStruc, 24, 0, 0x422)}},
        {0x14004, "RTT_PASN_DEAUTH_CMDID", true, {S(0x423, 24)}},
        {0x4C001, "TDMA_SCHEDULE_REQUEST_CMDID", false, {S(0x424, 52)}},
    };
    return t;
}

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool is_array(uint16_t tag) { return tag >= 16 && tag <= 31; }

/* One TLV, zero but the first value word when first is set. */
void put_tlv(std::vector<uint8_t> &b, const wmi_cmd_tlv_desc &s, const uint32_t *first)
{
    if (!is_array(s.tag)) {
        put32(b, static_cast<uint32_t>(s.tag) << 16 | static_cast<uint32_t>(s.bytes - 4));
        put32(b, first != nullptr ? *first : 0);
        b.insert(b.end(), s.bytes - 8u, 0);
        return;
    }
    const uint32_t raw = static_cast<uint32_t>(s.bytes) * s.count;
    const uint32_t len = s.tag == kBytes ? (raw + 3) & ~3u : raw;
    put32(b, static_cast<uint32_t>(s.tag) << 16 | len);
    for (uint32_t i = 0; i < s.count; i++) {
        if (s.tag == kStruc) {
            put32(b, static_cast<uint32_t>(s.elem_tag) << 16 | static_cast<uint32_t>(s.bytes - 4));
            b.insert(b.end(), s.bytes - 4u, 0);
        } else {
            b.insert(b.end(), s.bytes, 0);
        }
    }
    b.insert(b.end(), len - raw, 0);
}

}  // namespace

const std::vector<wmi_cmd_desc> &wmi_cmd_catalog() { return table(); }

const wmi_cmd_desc *wmi_cmd_find(uint32_t id)
{
    for (const wmi_cmd_desc &c : table())
        if (c.id == id)
            return &c;
    return nullptr;
}

std::vector<uint8_t> wmi_cmd_tlvs(const wmi_cmd_desc &c, uint32_t first_word)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i < c.tlvs.size(); i++)
        put_tlv(b, c.tlvs[i], i == 0 ? &first_word : nullptr);
    return b;
}

std::vector<uint8_t> wmi_cmd_tlvs_short(const wmi_cmd_desc &c, uint32_t first_word)
{
    std::vector<uint8_t> b;
    if (c.tlvs.empty())
        return b;
    put_tlv(b, c.tlvs[0], &first_word);
    /* The header's length grows by 4: the value runs past the stream. */
    const uint32_t hdr = (b[0] | b[1] << 8) + 4u;
    b[0] = static_cast<uint8_t>(hdr);
    b[1] = static_cast<uint8_t>(hdr >> 8);
    return b;
}

}  // namespace host
