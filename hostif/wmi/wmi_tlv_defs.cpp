/*
 * WMI TLV definition tables and the shared parsed-command table.
 *
 * The command table holds every command that a registered dispatch table
 * serves, the event table every event the image sends: a command without
 * a definition is refused by the parser before its handler runs, and an
 * event without one fails the sender's check.  Each record lists the TLVs
 * in the order the host sends them: each fixed part sized to the words its
 * handler reads (a host's longer fixed part is taken as it is, a shorter
 * one is padded with zeros), then the arrays that follow.  A command whose
 * handler reads no more than the vdev id has that one word.  The structure
 * tags from 0x35 to 0x93 are this image's own numbering (wmi_tlv_defs.h).
 *
 * The definitions are constant and read without a lock from any thread.
 * The parsed-command table is set up once by the WMI set-up and then
 * written only by the command parser on "WLAN RT0".
 */
#include "hostif/wmi/wmi_tlv_defs.h"

#define F WMI_TLV_DEF_FIELD
#define ANY WMI_TLV_ANY_COUNT

static constexpr uint32_t wmi_tlv_cmd_defs[] = {
    /* ---- the device table and the multiple-parameter command: the fixed
     * part is {pdev id} unless said otherwise; 0x4007, 0x4008 and 0x4014
     * are read by nothing and have no TLVs (any payload parses) ---- */
    /* regulatory CTL: pdev id, regulatory word, words 3-12. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_CTL_PARAMS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_CTL_PARAMS_CMDID), 52, 1, 0),
    /* channel set: frequency, centres, mode word and two words. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_CHANNEL_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_CHANNEL_CMDID), 28, 1, 0),
    /* set parameter {pdev id, parameter id, value}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_PARAM_CMDID), 16, 1, 0),
    /* statistics request {bitmap, vdev id, peer address (two words), pdev
     * id, report period (ms), RSSI refresh retry limit}. */
    WMI_TLV_DEF_REC(WMI_REQUEST_STATS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_REQUEST_STATS_CMDID), 32, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_QUIET_MODE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_QUIET_MODE_CMDID), 8, 1, 0),
    /* packet-log enable {pdev id, event list, enable}, disable {pdev id}. */
    WMI_TLV_DEF_REC(WMI_PDEV_PKTLOG_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PKTLOG_ENABLE_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PKTLOG_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PKTLOG_DISABLE_CMDID), 8, 1, 0),
    /* packet-log filter {pdev id, enable, filter type, MAC count}, then
     * the addresses' bytes. */
    WMI_TLV_DEF_REC(WMI_PDEV_PKTLOG_FILTER_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PKTLOG_FILTER_CMDID), 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_WMM_PARAMS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_WMM_PARAMS_CMDID), 8, 1, 0),
    /* DSCP-to-TID map {pdev id, the TID of each of the 64 DSCP values}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_DSCP_TID_MAP_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_DSCP_TID_MAP_CMDID), 264, 1, 0),
    /* GreenAP {pdev id, enable}. */
    WMI_TLV_DEF_REC(WMI_PDEV_GREEN_AP_PS_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GREEN_AP_PS_ENABLE_CMDID), 12, 1, 0),
    /* suspend {pdev id, option}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SUSPEND_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SUSPEND_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_RESUME_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_RESUME_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_INFO_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_INFO_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(0x4007, 0),
    WMI_TLV_DEF_REC(0x4008, 0),
    /* base MAC {pdev id, address as two words}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_BASE_MACADDR_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_BASE_MACADDR_CMDID), 16, 1, 0),
    /* device timer {period in s}. */
    WMI_TLV_DEF_REC(WMI_PDEV_DEV_TIMER_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_DEV_TIMER_CMDID), 8, 1, 0),
    /* link statistics {request id, type bitmap, vdev id}. */
    WMI_TLV_DEF_REC(WMI_REQUEST_LINK_STATS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_REQUEST_LINK_STATS_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(0x16005, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x16005u), 8, 1, 0),
    WMI_TLV_DEF_REC(0x16006, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x16006u), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_TEMPERATURE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_TEMPERATURE_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(0x1d00d, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x1d00du), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_LRO_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_LRO_CONFIG_CMDID), 8, 1, 0),
    /* preferred channel list: pdev id, then one weight per channel. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_PCL_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_PCL_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* hardware mode {pdev id, mode index}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_HW_MODE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_HW_MODE_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_MAC_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_MAC_CONFIG_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(0x4020, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x4020u), 8, 1, 0),
    WMI_TLV_DEF_REC(0x4014, 0),
    /* CTL table, then the blob. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_CTL_TABLE_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_CTL_TABLE_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_RESET_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_RESET_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_CHAIN_REPORT_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_CHAIN_REPORT_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_TPC_RANGE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_TPC_RANGE_CMDID), 8, 1, 0),
    /* FIPS test {pdev id, operation, engine, key length, key (32 bytes),
     * data length}, then the data. */
    WMI_TLV_DEF_REC(WMI_PDEV_FIPS_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_FIPS_CMDID), 56, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* the extended FIPS test: pdev id, then the data. */
    WMI_TLV_DEF_REC(WMI_PDEV_FIPS_EXTEND_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_FIPS_EXTEND_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_FEATURE_START_STOP_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_FEATURE_START_STOP_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SMART_ANT_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SMART_ANT_ENABLE_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SMART_ANT_SET_RX_ANTENNA_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SMART_ANT_SET_RX_ANTENNA_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_DEBUG_LOG_FLUSH_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_DEBUG_LOG_FLUSH_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(0x4026, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x4026u), 8, 1, 0),
    WMI_TLV_DEF_REC(0x5022, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x5022u), 8, 1, 0),
    WMI_TLV_DEF_REC(0x402a, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x402au), 8, 1, 0),
    /* DCS: three words. */
    WMI_TLV_DEF_REC(WMI_PDEV_DCS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_DCS_CMDID), 16, 1, 0),
    /* multiple vdev restart. */
    /* {pdev id, requestor, flag, 0, count, flags, value}, vdev ids,
     * the channel, phy modes, transmit and receive streams, DFS
     * channels (28 bytes) and puncturing records {header, bitmap}. */
    WMI_TLV_DEF_REC(WMI_PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID, 8),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_MULTIPLE_VDEV_RESTART_REQUEST_CMDID), 32, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_CHANNEL, 28, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    /* host ring reader {pdev id, base (two words), element count, tail
     * address, head address (two words each), module id, buffers per
     * event, event time-out}. */
    WMI_TLV_DEF_REC(WMI_PDEV_HOST_RING_READER_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_HOST_RING_READER_CMDID), 48, 1, 0),
    /* request {word}. */
    WMI_TLV_DEF_REC(WMI_PDEV_WORD_QUERY_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_WORD_QUERY_CMDID), 8, 1, 0),
    /* action frame {pdev id, length}, then its bytes. */
    WMI_TLV_DEF_REC(WMI_PDEV_SEND_ACTION_FRAME_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SEND_ACTION_FRAME_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(0x1600e, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x1600eu), 8, 1, 0),
    WMI_TLV_DEF_REC(0x1d01a, 1),
    F(WMI_TLV_TAG_PDEV_CMD(0x1d01au), 8, 1, 0),
    /* BSSID disallow list {pdev id, entry count}, then the entries (96
     * bytes each). */
    WMI_TLV_DEF_REC(WMI_PDEV_BSSID_DISALLOW_LIST_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_BSSID_DISALLOW_LIST_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 96, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_BSS_CHAN_INFO_REQUEST_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_BSS_CHAN_INFO_REQUEST_CMDID), 8, 1, 0),
    /* channel ANI {pdev id}, then the frequencies. */
    WMI_TLV_DEF_REC(WMI_PDEV_GET_CHANNEL_ANI_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_CHANNEL_ANI_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_ANI_CCK_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_ANI_CCK_CONFIG_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_ANI_OFDM_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_ANI_OFDM_CONFIG_CMDID), 8, 1, 0),
    /* mode {mode, two parameters}. */
    WMI_TLV_DEF_REC(WMI_PDEV_MODE_PARAMS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_MODE_PARAMS_CMDID), 16, 1, 0),
    /* periodic vdev request {vdev id, start, mode, period in ms}. */
    WMI_TLV_DEF_REC(WMI_PDEV_PERIODIC_VDEV_REQ_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PERIODIC_VDEV_REQ_CMDID), 20, 1, 0),
    /* schedule table {pdev id, kind}, then 32-byte entries. */
    WMI_TLV_DEF_REC(WMI_PDEV_SCHED_TABLE_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SCHED_TABLE_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    /* pair setters {pdev id, two values}. */
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_FIRST_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_FIRST_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_FIRST_CMDID + 1, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_FIRST_CMDID + 1u), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_FIRST_CMDID + 2, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_FIRST_CMDID + 2u), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_FIRST_CMDID + 3, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_FIRST_CMDID + 3u), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_FIRST_CMDID + 4, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_FIRST_CMDID + 4u), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_PAIR_SET_LAST_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_PAIR_SET_LAST_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_TPC_STATS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_TPC_STATS_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_UPDATE_PKT_ROUTING_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_UPDATE_PKT_ROUTING_CMDID), 28, 1, 0),
    /* control-path statistics {bitmap, request id, action, period}, then
     * pdev ids, vdev ids and peer addresses (two words each). */
    WMI_TLV_DEF_REC(WMI_REQUEST_CTRL_PATH_STATS_CMDID, 4),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_REQUEST_CTRL_PATH_STATS_CMDID), 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* {pdev id, value}. */
    WMI_TLV_DEF_REC(WMI_PDEV_SET_DEV_PARAM_121_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_DEV_PARAM_121_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_DPD_STATUS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_DPD_STATUS_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_GET_HALPHY_CAL_STATUS_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_HALPHY_CAL_STATUS_CMDID), 8, 1, 0),
    /* vdev parameter lists {pdev id, parameter, value}, then vdev ids. */
    WMI_TLV_DEF_REC(WMI_PDEV_VDEV_LIST_PARAM_EXT_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_VDEV_LIST_PARAM_EXT_CMDID), 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_VDEV_LIST_PARAM_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_VDEV_LIST_PARAM_CMDID), 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* access-category limits, then 12-byte entries. */
    WMI_TLV_DEF_REC(WMI_PDEV_AC_LIMITS_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_AC_LIMITS_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* supported feature set {pdev id}, then the feature bitmap words. */
    WMI_TLV_DEF_REC(WMI_PDEV_GET_SUPPORTED_FEATURE_SET_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_GET_SUPPORTED_FEATURE_SET_CMDID), 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* PHY statistics {bitmap, request id, action}, then pdev ids. */
    WMI_TLV_DEF_REC(WMI_REQUEST_PHY_STATS_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_REQUEST_PHY_STATS_CMDID), 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* the thermal table's two commands without work: {pdev id}. */
    WMI_TLV_DEF_REC(WMI_THERM_NOP_1D00A_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_THERM_NOP_1D00A_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_THERM_NOP_16011_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_THERM_NOP_16011_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_TGT_RATE2POWER_TABLE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_SET_TGT_RATE2POWER_TABLE_CMDID), 8, 1, 0),
    /* GPIO state {GPIO number}. */
    WMI_TLV_DEF_REC(WMI_GPIO_STATE_REQ_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_GPIO_STATE_REQ_CMDID), 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_MLO_LINK_LOAD_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_MLO_LINK_LOAD_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_WIFI_RADAR_CAPTURE_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_PDEV_WIFI_RADAR_CAPTURE_CMDID), 8, 1, 0),
    /* classification {bitmap}. */
    WMI_TLV_DEF_REC(WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID, 1),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_SOC_TX_PACKET_CUSTOM_CLASSIFY_CMDID), 8, 1, 0),
    /* multiple parameters {kind, pdev or vdev id}, then {header, parameter, value}. */
    WMI_TLV_DEF_REC(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, 2),
    F(WMI_TLV_TAG_PDEV_CMD(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* vdev create: the fixed part, then the multi-link records {header, MLD
     * address (two words)}, the first of which create reads. */
    WMI_TLV_DEF_REC(WMI_VDEV_CREATE_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_CREATE_CMD, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* vdev delete: the vdev id. */
    WMI_TLV_DEF_REC(WMI_VDEV_DELETE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_DELETE_CMD, 8, 1, 0),
    /* vdev set parameter: the vdev id, the parameter id and its value. */
    WMI_TLV_DEF_REC(WMI_VDEV_SET_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SET_PARAM_CMD, 16, 1, 0),
    /* vdev up: the vdev id, association id, BSSID and transmitting BSSID
     * (two words each), profile index and count, a flags word. */
    WMI_TLV_DEF_REC(WMI_VDEV_UP_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_UP_CMD, 40, 1, 0),
    /* vdev stop: the vdev id, then optional multi-link records {header,
     * flags}.  vdev down: the vdev id. */
    WMI_TLV_DEF_REC(WMI_VDEV_STOP_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_STOP_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_DOWN_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_DOWN_CMD, 8, 1, 0),
    /* latency profiling: start or stop {enable}; threshold {id, threshold};
     * report (no TLVs); enable {id, enable}. */
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_START_CMDID, 1),
    F(WMI_TLV_TAG_LATENCY_PROFILE_START_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_THRESH_CMDID, 1),
    F(WMI_TLV_TAG_LATENCY_PROFILE_THRESH_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_REPORT_CMDID, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_LATENCY_PROFILE_ENABLE_CMD, 12, 1, 0),
    /* vdev start: fixed part, channel, NoA descriptors, IEs, and the
     * per-link records as fixed structures without headers. */
    WMI_TLV_DEF_REC(WMI_VDEV_START_REQUEST_CMDID, 7),
    F(WMI_TLV_TAG_VDEV_START_CMD, 32, 1, 0),
    F(WMI_TLV_TAG_CHANNEL, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    /* ... then the multi-link parameters {header, link flags} and the
     * partner links {header, vdev id, link id, address, flags}. */
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* vdev restart: the same TLVs as start. */
    WMI_TLV_DEF_REC(WMI_VDEV_RESTART_REQUEST_CMDID, 7),
    F(WMI_TLV_TAG_VDEV_START_CMD, 32, 1, 0),
    F(WMI_TLV_TAG_CHANNEL, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* vdev WMM parameters: {vdev id, type}, then exactly four access-category
     * records {header, cw_min, cw_max, aifs, txop_limit, acm, no-ack} and a
     * fixed array of four words. */
    WMI_TLV_DEF_REC(WMI_VDEV_SET_WMM_PARAMS_CMDID, 3),
    F(WMI_TLV_TAG_VDEV_SET_WMM_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, 4, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 4, 0),
    /* peer create: one fixed structure {vdev id, MAC, peer type}. */
    WMI_TLV_DEF_REC(WMI_PEER_CREATE_CMDID, 1),
    F(WMI_TLV_TAG_PEER_CREATE_CMD, 20, 1, 0),
    /* peer delete: {vdev id, MAC}, then optional multi-link records
     * {header, debug word, flags}. */
    WMI_TLV_DEF_REC(WMI_PEER_DELETE_CMDID, 2),
    F(WMI_TLV_TAG_PEER_DELETE_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* WMI init: fixed part, resource configuration, host memory records,
     * hardware mode, band-to-MAC records and MSDU-queue mapping records. */
    WMI_TLV_DEF_REC(WMI_INIT_CMDID, 6),
    F(WMI_TLV_TAG_INIT_CMD, 32, 1, 0),
    F(WMI_TLV_TAG_RESOURCE_CONFIG, 336, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    F(WMI_TLV_TAG_PDEV_SET_HW_MODE, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    /* peer association: fixed part, legacy rate bytes, HT MCS index bytes,
     * the VHT rate set, HE and EHT MCS-NSS records {header, bandwidth,
     * receive map, transmit map}, the multi-link parameters and the
     * partner links {header, vdev id, link id, MHz, IEEE link id}. */
    WMI_TLV_DEF_REC(WMI_PEER_ASSOC_CMDID, 8),
    F(WMI_TLV_TAG_PEER_ASSOC_CMD, 204, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_VHT_RATE_SET, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    /* ---- the rest of the vdev table ---- */
    /* install key: the 104-byte fixed part (vdev id, peer MAC, key index,
     * key flags, cipher, key length, receive counter, PMF group-key words),
     * then the key bytes. */
    WMI_TLV_DEF_REC(WMI_VDEV_INSTALL_KEY_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_INSTALL_KEY_CMD, 104, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* beacon resync, GTX parameters, ARP statistics request, big-data
     * statistics and the commands accepted without action: the vdev id. */
    WMI_TLV_DEF_REC(WMI_VDEV_BCN_RESYNC_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_BCN_RESYNC_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SET_GTX_PARAMS_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SET_GTX_PARAMS_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_GET_ARP_STAT_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_GET_ARP_STAT_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_BIGDATA_STATS_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_BIGDATA_STATS_CMD, 8, 1, 0),
    /* transmit power control {vdev id, power levels, PSD levels, EIRP
     * levels}, then the three level lists {header, frequency, quarter-dB
     * power}. */
    WMI_TLV_DEF_REC(WMI_VDEV_TPC_CMDID, 4),
    F(WMI_TLV_TAG_VDEV_TPC_CMD, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* UL-OFDMA triggers {vdev id, AC, count, bandwidth, RU start, RU size},
     * then the peers' MACs {bits 31-0, bits 47-32}. */
    WMI_TLV_DEF_REC(WMI_VDEV_SET_ULOFDMA_MANUAL_SU_TRIG_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_ULOFDMA_SU_TRIG_CMD, 28, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_SET_ULOFDMA_MANUAL_MU_TRIG_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_ULOFDMA_MU_TRIG_CMD, 28, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_NOP_501A_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_NOP_501A_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_NOP_5028_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_NOP_5028_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_NOP_5029_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_NOP_5029_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_NOP_5038_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_NOP_5038_CMD, 8, 1, 0),
    /* WFA test configuration {vdev id}, then the optional settings, each
     * an array of at most one {header, value}: RSNXE override, ignore CSA,
     * deauthentication on SA-query timeout; and the OCI override {header,
     * frame types, channel}. */
    WMI_TLV_DEF_REC(WMI_VDEV_WFA_CONFIG_CMDID, 5),
    F(WMI_TLV_TAG_VDEV_WFA_CONFIG_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* AFC power update {vdev id, seven words of the power record}. */
    WMI_TLV_DEF_REC(WMI_VDEV_AFC_POWER_UPDATE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_AFC_POWER_UPDATE_CMD, 36, 1, 0),
    /* the DSCP-to-TID map: the vdev id and the map, handed on whole. */
    WMI_TLV_DEF_REC(WMI_VDEV_DSCP_TID_MAP_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_DSCP_TID_MAP_CMD, 8, 1, 0),
    /* traffic stream add and delete: {vdev id, access category, medium
     * time, downgrade type}. */
    WMI_TLV_DEF_REC(WMI_VDEV_WMM_ADDTS_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_WMM_ADDTS_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_WMM_DELTS_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_WMM_DELTS_CMD, 20, 1, 0),
    /* TSF timestamp action {vdev id, action}; scan-scheduler option {vdev
     * id, enable}; peer-group flag {vdev id, value}; vdev word {vdev id,
     * word}; keep-alive interval {vdev id, interval}. */
    WMI_TLV_DEF_REC(WMI_VDEV_TSF_TSTAMP_ACTION_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_TSF_TSTAMP_ACTION_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SCAN_SCH_OPTION_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SCAN_SCH_OPTION_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_PEER_GROUP_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_PEER_GROUP_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_WORD_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_WORD_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SET_KEEPALIVE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SET_KEEPALIVE_CMD, 12, 1, 0),
    /* keep-alive report request: the vdev id. */
    WMI_TLV_DEF_REC(WMI_VDEV_GET_KEEPALIVE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_GET_KEEPALIVE_CMD, 8, 1, 0),
    /* keep-alive configuration {vdev id, a word, method, interval}, then
     * the ARP template {header, two address words, MAC as two words}. */
    WMI_TLV_DEF_REC(WMI_VDEV_KEEPALIVE_CFG_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_KEEPALIVE_CFG_CMD, 20, 1, 0),
    F(WMI_TLV_TAG_VDEV_KEEPALIVE_ARP_TMPL, 20, 1, 0),
    /* set IE {vdev id, element id, length, source, band}, then the
     * element bytes. */
    WMI_TLV_DEF_REC(WMI_VDEV_SET_IE_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_SET_IE_CMD, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* rate-control scheduling parameters: the vdev id and five words. */
    WMI_TLV_DEF_REC(WMI_VDEV_RC_SCHED_PARAMS_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_RC_SCHED_PARAMS_CMD, 28, 1, 0),
    /* neighbour receive processing {vdev id, MAC as two words, index,
     * type, action}. */
    WMI_TLV_DEF_REC(WMI_VDEV_NRP_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_NRP_CMD, 28, 1, 0),
    /* STA quiet period {vdev id, four words}. */
    WMI_TLV_DEF_REC(WMI_VDEV_STA_QUIET_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_STA_QUIET_CMD, 24, 1, 0),
    /* aggregation size {vdev id, sizes and the enable bitmap}; software
     * retry {vdev id, access category, type, threshold}; off-channel limit
     * {vdev id, flags, maximum off-channel time, rest time}; ARP
     * statistics {vdev id, enable, packet types, gateway address,
     * connectivity-check address}. */
    WMI_TLV_DEF_REC(WMI_VDEV_AGGR_SIZE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_AGGR_SIZE_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SW_RETRY_TH_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SW_RETRY_TH_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_OFFCHAN_LIMIT_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_OFFCHAN_LIMIT_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SET_ARP_STAT_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SET_ARP_STAT_CMD, 24, 1, 0),
    /* set or restore the MAC address {vdev id, MAC as two words, set flag,
     * frequency}. */
    WMI_TLV_DEF_REC(WMI_VDEV_SET_MAC_ADDR_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SET_MAC_ADDR_CMD, 24, 1, 0),
    /* FILS discovery period {vdev id, period, option}. */
    WMI_TLV_DEF_REC(WMI_VDEV_FILS_PERIOD_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_FILS_PERIOD_CMD, 16, 1, 0),
    /* delete all peers {vdev id, the first two words of the peer-type
     * bitmap}; a longer bitmap is taken as sent. */
    WMI_TLV_DEF_REC(WMI_VDEV_DELETE_ALL_PEER_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_DELETE_ALL_PEER_CMD, 16, 1, 0),
    /* multiple peer group {vdev id, pdev id, group id}, then the peers'
     * MACs {bits 31-0, bits 47-32}; LTF key seed {vdev
     * id, peer MAC}; spatial-reuse prohibit {vdev id, TID mask, value}. */
    WMI_TLV_DEF_REC(WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_MULTIPLE_PEER_GROUP_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_LTF_KEYSEED_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_LTF_KEYSEED_CMD, 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_SR_PROHIBIT_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SR_PROHIBIT_CMD, 16, 1, 0),
    /* scheduling-mode probe: words 1 to 8 (vdev id, mode, cookie, ..., on
     * and off durations). */
    WMI_TLV_DEF_REC(WMI_VDEV_SCHED_MODE_PROBE_REQ_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SCHED_MODE_PROBE_REQ_CMD, 36, 1, 0),
    /* spectral scan {vdev id, three words}. */
    WMI_TLV_DEF_REC(WMI_VDEV_SPECTRAL_SCAN_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_SPECTRAL_SCAN_CMD, 20, 1, 0),
    /* multi-link link information {MLD address as two words, a word}. */
    WMI_TLV_DEF_REC(WMI_MLO_VDEV_GET_LINK_INFO_CMDID, 1),
    F(WMI_TLV_TAG_MLO_VDEV_GET_LINK_INFO_CMD, 16, 1, 0),
    /* ---- the MLO manager's table ---- */
    /* link set active {force mode, reason, control flags, MLD address as
     * two words}, then the vdev bitmap, the link-number records {header,
     * wanted number}, the second vdev bitmap, the IEEE link-id bitmap and
     * the second IEEE bitmap. */
    WMI_TLV_DEF_REC(WMI_MLO_LINK_SET_ACTIVE_CMDID, 6),
    F(WMI_TLV_TAG_MLO_LINK_SET_ACTIVE_CMD, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* set-up {pdev id, maximum ML peers}; ready {pdev id}; teardown {pdev
     * id, reason, trigger UMAC reset, standby mode}. */
    WMI_TLV_DEF_REC(WMI_MLO_SETUP_CMDID, 1),
    F(WMI_TLV_TAG_MLO_SETUP_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_MLO_READY_CMDID, 1),
    F(WMI_TLV_TAG_MLO_READY_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_MLO_TEARDOWN_CMDID, 1),
    F(WMI_TLV_TAG_MLO_TEARDOWN_CMD, 20, 1, 0),
    /* peer TID-to-link map {peer MAC as two words, flags}, then the
     * entries (one word each) and the link-priority record {header,
     * sw_peer_id, link count, three hardware link ids, flags}. */
    WMI_TLV_DEF_REC(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, 3),
    F(WMI_TLV_TAG_MLO_PEER_T2LM_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    /* link removal {vdev id}, then the reconfiguration element's bytes. */
    WMI_TLV_DEF_REC(WMI_MLO_VDEV_RECONFIG_CMDID, 2),
    F(WMI_TLV_TAG_MLO_RECONFIG_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* broadcast TID-to-link map {vdev id, disabled-link bitmap}, then the
     * map elements {header, control, switch time, duration, 8 + 8 u16
     * maps, map size}. */
    WMI_TLV_DEF_REC(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID, 2),
    F(WMI_TLV_TAG_MLO_AP_T2LM_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 52, ANY, 1),
    /* BSS parameters {MLD address as two words}, then the link records
     * {header, IEEE link id, MHz, cfreq1, cfreq2, PHY mode}. */
    WMI_TLV_DEF_REC(WMI_MLO_SET_BSS_PARAMS_CMDID, 2),
    F(WMI_TLV_TAG_MLO_BSS_PARAMS_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* primary UMAC migration {vdev id}, then 8-byte entries without
     * headers. */
    WMI_TLV_DEF_REC(WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID, 2),
    F(WMI_TLV_TAG_MLO_UMAC_MIG_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    /* ---- the rest of the peer table ---- */
    /* flush TIDs {vdev id, MAC, TID bitmap}; set parameter {vdev id, MAC,
     * parameter id, value}. */
    WMI_TLV_DEF_REC(WMI_PEER_FLUSH_TIDS_CMDID, 1),
    F(WMI_TLV_TAG_PEER_FLUSH_TIDS_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_SET_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_PEER_SET_PARAM_CMD, 24, 1, 0),
    /* add and update a WDS entry {WDS address, peer MAC, flags, vdev id};
     * remove one {address, vdev id}. */
    WMI_TLV_DEF_REC(WMI_PEER_ADD_WDS_ENTRY_CMDID, 1),
    F(WMI_TLV_TAG_PEER_ADD_WDS_ENTRY_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_UPDATE_WDS_ENTRY_CMDID, 1),
    F(WMI_TLV_TAG_PEER_UPDATE_WDS_ENTRY_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_REMOVE_WDS_ENTRY_CMDID, 1),
    F(WMI_TLV_TAG_PEER_REMOVE_WDS_ENTRY_CMD, 16, 1, 0),
    /* multicast group membership {flags, member MAC, 16-byte group
     * address}. */
    WMI_TLV_DEF_REC(WMI_PEER_MCAST_GROUP_CMDID, 1),
    F(WMI_TLV_TAG_PEER_MCAST_GROUP_CMD, 32, 1, 0),
    /* 0x6009 and 0x600b: no field is read; one word. */
    WMI_TLV_DEF_REC(WMI_PEER_6009_CMDID, 1),
    F(WMI_TLV_TAG_PEER_6009_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_600B_CMDID, 1),
    F(WMI_TLV_TAG_PEER_600B_CMD, 8, 1, 0),
    /* query {MAC, vdev given, vdev id}; silent create {vdev id, MAC, peer
     * type}; WAL peer value {MAC, vdev id, value}. */
    WMI_TLV_DEF_REC(WMI_PEER_QUERY_CMDID, 1),
    F(WMI_TLV_TAG_PEER_QUERY_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_SILENT_CREATE_CMDID, 1),
    F(WMI_TLV_TAG_PEER_SILENT_CREATE_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_WAL_VALUE_CMDID, 1),
    F(WMI_TLV_TAG_PEER_WAL_VALUE_CMD, 20, 1, 0),
    /* smart antenna: transmit antennas and training {vdev id, MAC}, then a
     * word array; peer configuration {vdev id, MAC, value}, then a word
     * array. */
    WMI_TLV_DEF_REC(WMI_PEER_SA_TX_ANTENNA_CMDID, 2),
    F(WMI_TLV_TAG_PEER_SA_TX_ANTENNA_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PEER_SA_TRAINING_CMDID, 2),
    F(WMI_TLV_TAG_PEER_SA_TRAINING_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PEER_SA_CONFIG_CMDID, 2),
    F(WMI_TLV_TAG_PEER_SA_CONFIG_CMD, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* TID debug: {vdev id, MAC, tid, ack, aggr, rate, rcode, sw_retry,
     * bitmap, rts_cts, ampdu, amsdu}. */
    WMI_TLV_DEF_REC(WMI_PEER_TID_DEBUG_CMDID, 1),
    F(WMI_TLV_TAG_PEER_TID_DEBUG_CMD, 56, 1, 0),
    /* CFR capture parameters {vdev id, MAC, request, periodicity, method,
     * bandwidth}. */
    WMI_TLV_DEF_REC(WMI_PEER_CFR_CAPTURE_CMDID, 1),
    F(WMI_TLV_TAG_PEER_CFR_CAPTURE_CMD, 32, 1, 0),
    /* channel-width switch {entries, vdev id}, then 20-byte entries {MAC,
     * width, ...}; bulk set {vdev id, two words, entries}, then 20-byte
     * entries {MAC, parameter id, value, ...}. */
    WMI_TLV_DEF_REC(WMI_PEER_CHAN_WIDTH_SWITCH_CMDID, 2),
    F(WMI_TLV_TAG_PEER_CHAN_WIDTH_SWITCH_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 20, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PEER_BULK_SET_CMDID, 2),
    F(WMI_TLV_TAG_PEER_BULK_SET_CMD, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 20, ANY, 1),
    /* transmit and receive PN requests {vdev id, MAC, key type, key
     * index}. */
    WMI_TLV_DEF_REC(WMI_PEER_TX_PN_REQUEST_CMDID, 1),
    F(WMI_TLV_TAG_PEER_TX_PN_REQUEST_CMD, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_RX_PN_REQUEST_CMDID, 1),
    F(WMI_TLV_TAG_PEER_RX_PN_REQUEST_CMD, 24, 1, 0),
    /* unmap response {count}, then the peer ids. */
    WMI_TLV_DEF_REC(WMI_PEER_UNMAP_RESPONSE_CMDID, 2),
    F(WMI_TLV_TAG_PEER_UNMAP_RESPONSE_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* WAL peer setting {four words, vdev id}; PPE-DS {MAC, four words,
     * vdev id}. */
    WMI_TLV_DEF_REC(WMI_PEER_WAL_SETTING_CMDID, 1),
    F(WMI_TLV_TAG_PEER_WAL_SETTING_CMD, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_PPE_DS_CMDID, 1),
    F(WMI_TLV_TAG_PEER_PPE_DS_CMD, 32, 1, 0),
    /* TWT flush policy {vdev id, MAC, TID map, mode, service periods}. */
    WMI_TLV_DEF_REC(WMI_PEER_TWT_FLUSH_POLICY_CMDID, 1),
    F(WMI_TLV_TAG_PEER_TWT_FLUSH_POLICY_CMD, 28, 1, 0),
    /* scheduling-mode disable {pdev id, records}, then {header, MAC,
     * disabled-modes bitmap} per peer. */
    WMI_TLV_DEF_REC(WMI_PEER_SCHED_MODE_DISABLE_CMDID, 2),
    F(WMI_TLV_TAG_PEER_SCHED_MODE_DISABLE_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* ---- the WAL's peer table ---- */
    /* reorder queue set-up {vdev id, MAC, TID, queue address low and high,
     * queue number, window size, window size valid}; removal {vdev id, MAC,
     * TID mask}; list set-up {vdev id, MAC, length}, then 28-byte entries
     * {TID, queue address low and high, queue number, window size, window
     * size valid}. */
    WMI_TLV_DEF_REC(WMI_PEER_REORDER_QUEUE_SETUP_CMDID, 1),
    F(WMI_TLV_TAG_PEER_REORDER_QUEUE_SETUP_CMD, 40, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_REORDER_QUEUE_REMOVE_CMDID, 1),
    F(WMI_TLV_TAG_PEER_REORDER_QUEUE_REMOVE_CMD, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_REORDER_QUEUE_LIST_SETUP_CMDID, 2),
    F(WMI_TLV_TAG_PEER_REORDER_QUEUE_LIST_SETUP_CMD, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 28, ANY, 1),
    /* per-TID host drop thresholds {vdev id, MAC}, then {header, TID,
     * queue-type mask, threshold} per entry. */
    WMI_TLV_DEF_REC(WMI_PEER_QDEPTH_THRESH_CMDID, 2),
    F(WMI_TLV_TAG_PEER_QDEPTH_THRESH_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* value echo: one word. */
    WMI_TLV_DEF_REC(WMI_ECHO_CMDID, 1),
    F(WMI_TLV_TAG_ECHO, 8, 1, 0),
    /* log configuration: fixed part, then the module bitmap. */
    WMI_TLV_DEF_REC(WMI_DBGLOG_CFG_CMDID, 2),
    F(WMI_TLV_TAG_DBGLOG_CFG_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* recovery test: type and value. */
    WMI_TLV_DEF_REC(WMI_RECOVERY_TEST_CMDID, 1),
    F(WMI_TLV_TAG_RECOVERY_TEST_CMD, 12, 1, 0),
    /* resource manager: dynamic scheduling {enable, pdev id}; quotas and
     * latencies {count}, then {header, MHz, value} per channel. */
    /* ---- management frames ---- */
    /* host beacon: {vdev id, frame length}, then the frame's bytes. */
    WMI_TLV_DEF_REC(WMI_MGMT_BCN_TMPL_SEND_CMDID, 2),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_BCN_TMPL_SEND_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* vdev frame-send parameters: {vdev id, three words} and {vdev id, two
     * words}; the command 0x7004: the vdev id. */
    WMI_TLV_DEF_REC(WMI_MGMT_VDEV_FRAME_A_CMDID, 1),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_VDEV_FRAME_A_CMDID), 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_MGMT_VDEV_FRAME_B_CMDID, 1),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_VDEV_FRAME_B_CMDID), 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_MGMT_NOP_7004_CMDID, 1),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_NOP_7004_CMDID), 8, 1, 0),
    /* older management transmit: {vdev id, peer MAC words, descriptor id,
     * frame length}, then the frame's bytes. */
    WMI_TLV_DEF_REC(WMI_MGMT_TX_LEGACY_CMDID, 2),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_TX_LEGACY_CMDID), 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* management, off-channel data and QoS-null transmit: {vdev id,
     * descriptor id, MHz, frame length, buffer length, transmit parameters
     * valid, transmit flags, TID}, the frame's bytes, then the transmit
     * parameters {header, rate word, power word}. */
    WMI_TLV_DEF_REC(WMI_MGMT_TX_SEND_CMDID, 3),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_TX_SEND_CMDID), 36, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_MGMT_OFFCHAN_TX_CMDID, 3),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_OFFCHAN_TX_CMDID), 36, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_MGMT_QOS_NULL_TX_CMDID, 3),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_QOS_NULL_TX_CMDID), 36, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* FILS discovery template: {vdev id, template length}, then its bytes. */
    WMI_TLV_DEF_REC(WMI_MGMT_FD_TMPL_CMDID, 2),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_FD_TMPL_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* per-MAC setting: {pdev id, two values}. */
    WMI_TLV_DEF_REC(WMI_MGMT_PDEV_SETTING_CMDID, 1),
    F(WMI_TLV_TAG_MGMT_CMD(WMI_MGMT_PDEV_SETTING_CMDID), 16, 1, 0),
    /* ---- scans ---- */
    /* start: the 172-byte fixed part, then the channel words, the SSIDs
     * {length, 32 bytes}, the BSSIDs (two-word form), the extra IE bytes,
     * the vendor OUIs {header, OUI}, the wide-band bytes, the short-SSID
     * hints {word0, short SSID} and the BSSID hints {word0, two words}. */
    WMI_TLV_DEF_REC(WMI_SCAN_START_CMDID, 9),
    F(WMI_TLV_TAG_SCAN_CMD(WMI_SCAN_START_CMDID), WMI_SCAN_START_FIXED_LEN, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 36, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 12, ANY, 1),
    /* stop: {requestor, scan id, request type, vdev id}. */
    WMI_TLV_DEF_REC(WMI_SCAN_STOP_CMDID, 1),
    F(WMI_TLV_TAG_SCAN_CMD(WMI_SCAN_STOP_CMDID), 20, 1, 0),
    /* channel list: {count, flags}, then {header, MHz, centre 1, centre 2,
     * info, regulatory 1, regulatory 2} per channel. */
    WMI_TLV_DEF_REC(WMI_SCAN_CHAN_LIST_CMDID, 2),
    F(WMI_TLV_TAG_SCAN_CMD(WMI_SCAN_CHAN_LIST_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    /* priority table: {vdev type, row count}, then rows of five words. */
    WMI_TLV_DEF_REC(WMI_SCAN_PRIO_TABLE_CMDID, 2),
    F(WMI_TLV_TAG_SCAN_CMD(WMI_SCAN_PRIO_TABLE_CMDID), 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 20, ANY, 1),
    /* probe-request configuration: {flags, vdev id, a word, 32 bytes,
     * entry count}, then 8-byte entries. */
    WMI_TLV_DEF_REC(WMI_SCAN_PROBE_REQ_CFG_CMDID, 2),
    F(WMI_TLV_TAG_SCAN_CMD(WMI_SCAN_PROBE_REQ_CFG_CMDID), 52, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RESMGR_DYN_SCH_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_RESMGR_DYN_SCH_ENABLE_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, 2),
    F(WMI_TLV_TAG_RESMGR_CHAN_TIME_QUOTA_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RESMGR_SET_CHAN_LATENCY_CMDID, 2),
    F(WMI_TLV_TAG_RESMGR_CHAN_LATENCY_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* thermal throttling configuration: {pdev_id, enable, dc, dc_per_event,
     * levels}, then per level {header, lw, hw, dcoffpercent, prio,
     * put_red_25db}. */
    WMI_TLV_DEF_REC(WMI_THERM_THROT_SET_CONF_CMDID, 2),
    F(WMI_TLV_TAG_THERM_THROT_CONF, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* ---- station power save ---- */
    /* mode {vdev id, mode}; parameter {vdev id, param, value}; U-APSD
     * auto trigger {vdev id, number of ACs}, then per AC {header, AC, user
     * priority, service, suspend and delay interval}; vdev pause {vdev id,
     * type, duration (ms)}. */
    WMI_TLV_DEF_REC(WMI_STA_POWERSAVE_MODE_CMDID, 1),
    F(WMI_TLV_TAG_STA_POWERSAVE_MODE_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_STA_POWERSAVE_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_STA_POWERSAVE_PARAM_CMD, 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_STA_UAPSD_AUTO_TRIG_CMDID, 2),
    F(WMI_TLV_TAG_STA_UAPSD_AUTO_TRIG_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_PAUSE_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_PAUSE_CMD, 16, 1, 0),
    /* ---- access-point power save ---- */
    /* peer parameter {vdev id, peer MAC (two words), parameter id, value}. */
    WMI_TLV_DEF_REC(WMI_AP_PS_PEER_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_AP_PS_PEER_CMD, 24, 1, 0),
    /* ---- SMPS ---- */
    /* force mode {vdev id, forced mode}; parameter {vdev id, param, value}. */
    WMI_TLV_DEF_REC(WMI_STA_SMPS_FORCE_MODE_CMDID, 1),
    F(WMI_TLV_TAG_STA_SMPS_FORCE_MODE_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_STA_SMPS_PARAM_CMDID, 1),
    F(WMI_TLV_TAG_STA_SMPS_PARAM_CMD, 16, 1, 0),
    /* ---- PMF offload ---- */
    /* SA Query {vdev id, retry interval (ms), maximum retries}. */
    WMI_TLV_DEF_REC(WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID, 1),
    F(WMI_TLV_TAG_PMF_SA_QUERY_CMD, 16, 1, 0),
    /* ---- station channel switch ---- */
    /* offload {vdev id, enable}; channel list {vdev id}, then channel
     * records; the host's answer {vdev id, status}. */
    WMI_TLV_DEF_REC(0x1A001, 1),
    F(WMI_TLV_TAG_CSA_OFFLOAD_ENABLE_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(0x1A002, 2),
    F(WMI_TLV_TAG_CSA_OFFLOAD_CHANLIST_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(0x5036, 1),
    F(WMI_TLV_TAG_CSA_EVENT_STATUS_CMD, 12, 1, 0),
    /* ---- BSS colour ---- */
    /* offload {vdev id, enable}; collision detection {vdev id, word, event
     * type, word, detection period, scan period, expiry (ms)}. */
    WMI_TLV_DEF_REC(WMI_BSS_COLOR_CHANGE_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_BSS_COLOR_CHANGE_ENABLE_CMD, 12, 1, 0),
    /* OBSS scan enable {vdev id, a word, eight scan words, intolerant
     * flag, operating class, channel count}, the channel numbers, the
     * channel frequencies; disable {vdev id}. */
    WMI_TLV_DEF_REC(WMI_OBSS_SCAN_ENABLE_CMDID, 3),
    F(WMI_TLV_TAG_OBSS_SCAN_ENABLE_CMD, 56, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    WMI_TLV_DEF_REC(WMI_OBSS_SCAN_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_OBSS_SCAN_DISABLE_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_OBSS_COLOR_COLLISION_DET_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_OBSS_COLOR_COLLISION_CFG_CMD, 32, 1, 0),
    /* ---- coex ---- */
    /* one configuration record {vdev id, type, six argument words}; the
     * multiple form {count}, then the 36-byte records. */
    WMI_TLV_DEF_REC(WMI_COEX_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_COEX_CONFIG_CMD, 36, 1, 0),
    WMI_TLV_DEF_REC(WMI_COEX_MULTIPLE_CONFIG_CMDID, 2),
    F(WMI_TLV_TAG_COEX_MULTIPLE_CONFIG_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    /* ---- TWT on the access point ---- */
    /* enable {pdev id, station congestion timer, 16 words, flags}. */
    WMI_TLV_DEF_REC(WMI_TWT_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_TWT_ENABLE_CMD, 80, 1, 0),
    /* disable {pdev id, flags, reason code}. */
    WMI_TLV_DEF_REC(WMI_TWT_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_TWT_DISABLE_CMD, 16, 1, 0),
    /* add {vdev id, peer MAC (two words), dialog id, wake interval,
     * mantissa, wake duration, SP offset, flags, persistence,
     * recommendation, five words, link bitmap, six words, restricted DL
     * and UL TIDs}. */
    WMI_TLV_DEF_REC(WMI_TWT_ADD_DIALOG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_ADD_DIALOG_CMD, 92, 1, 0),
    /* delete {vdev id, peer MAC, dialog id, persistence}. */
    WMI_TLV_DEF_REC(WMI_TWT_DEL_DIALOG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_DEL_DIALOG_CMD, 24, 1, 0),
    /* pause {vdev id, peer MAC, dialog id}. */
    WMI_TLV_DEF_REC(WMI_TWT_PAUSE_DIALOG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_PAUSE_DIALOG_CMD, 20, 1, 0),
    /* resume {vdev id, peer MAC, dialog id, SP offset, next-TWT size}. */
    WMI_TLV_DEF_REC(WMI_TWT_RESUME_DIALOG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_RESUME_DIALOG_CMD, 28, 1, 0),
    /* broadcast invite and remove {vdev id, peer MAC, broadcast id,
     * restricted DL and UL TIDs (bytes)}. */
    WMI_TLV_DEF_REC(WMI_TWT_BTWT_INVITE_STA_CMDID, 1),
    F(WMI_TLV_TAG_TWT_BTWT_INVITE_CMD, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_BTWT_REMOVE_STA_CMDID, 1),
    F(WMI_TLV_TAG_TWT_BTWT_REMOVE_CMD, 24, 1, 0),
    /* nudge {vdev id, peer MAC, dialog id, suspend duration, next-TWT
     * size}. */
    WMI_TLV_DEF_REC(WMI_TWT_NUDGE_DIALOG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_NUDGE_DIALOG_CMD, 28, 1, 0),
    /* vdev configuration {pdev id, vdev id, TWT support}. */
    WMI_TLV_DEF_REC(WMI_TWT_VDEV_CONFIG_CMDID, 1),
    F(WMI_TLV_TAG_TWT_VDEV_CONFIG_CMD, 16, 1, 0),
    /* ---- airtime fairness ---- */
    /* vdev request {vdev id}: obsolete, logged. */
    WMI_TLV_DEF_REC(WMI_VDEV_ATF_REQUEST_CMDID, 1),
    F(WMI_TLV_TAG_VDEV_ATF_REQUEST_CMD, 8, 1, 0),
    /* peer request {number of peers or entries, pdev id, flags}, the plain
     * peer records {header, MAC (two words), units, three words, pdev id}
     * and the extended records {header, MAC (two words), packed units,
     * group and explicit bit}. */
    WMI_TLV_DEF_REC(WMI_PEER_ATF_REQUEST_CMDID, 3),
    F(WMI_TLV_TAG_PEER_ATF_REQUEST_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* bandwidth fairness {number of peers}, records {header, MAC (two
     * words), throughput, two values, two words}. */
    WMI_TLV_DEF_REC(WMI_PEER_BWF_REQUEST_CMDID, 2),
    F(WMI_TLV_TAG_PEER_BWF_REQUEST_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    /* SSID groups {pdev id}, the plain records {header, group id, units,
     * flags} and the versioned ones {..., packed V1/V2, V3}. */
    WMI_TLV_DEF_REC(WMI_ATF_SSID_GROUPING_REQUEST_CMDID, 3),
    F(WMI_TLV_TAG_ATF_SSID_GROUP_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* group per-AC split {pdev id}, records {header, group id, BE, BK, VI,
     * VO units}. */
    WMI_TLV_DEF_REC(WMI_ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID, 2),
    F(WMI_TLV_TAG_ATF_GROUP_WMM_AC_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* peer-to-group {pdev id}, records {header, MAC (two words), group id,
     * flags}. */
    WMI_TLV_DEF_REC(WMI_PEER_ATF_EXT_REQUEST_CMDID, 2),
    F(WMI_TLV_TAG_PEER_ATF_EXT_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    /* ---- latency and service classes ---- */
    /* vdev {two words, vdev id}, records {header, service interval, burst
     * size, three words, flags}. */
    WMI_TLV_DEF_REC(WMI_VDEV_LATENCY_CONFIG_CMDID, 2),
    F(WMI_TLV_TAG_VDEV_LATENCY_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    /* peer {pdev id}, records {header, MAC (two words), service interval,
     * burst-size change, delay bound, a word, minimum throughput, flags}. */
    WMI_TLV_DEF_REC(WMI_PEER_LATENCY_CONFIG_CMDID, 2),
    F(WMI_TLV_TAG_PEER_LATENCY_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    /* service class configure {class id, throughput, burst, interval,
     * delay, time to live, priority, TID, loss rate, scheduler modes,
     * CoDel words} and disable {class id}. */
    WMI_TLV_DEF_REC(WMI_SAWF_SVC_CLASS_CFG_CMDID, 1),
    F(WMI_TLV_TAG_SAWF_SVC_CLASS_CFG_CMD, 60, 1, 0),
    WMI_TLV_DEF_REC(WMI_SAWF_SVC_CLASS_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_SAWF_SVC_CLASS_DISABLE_CMD, 8, 1, 0),
    /* ---- factory test: the segment's bytes {segment header, data}, then
     * the optional {pdev id} ---- */
    WMI_TLV_DEF_REC(WMI_PDEV_UTF_CMDID, 2),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_PDEV_UTF_FIXED, 8, 1, 0),
    /* ---- unit test ---- */
    WMI_TLV_DEF_REC(WMI_UNIT_TEST_CMDID, 2),
    F(WMI_TLV_TAG_UNIT_TEST_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* ---- beacon offload templates and control ---- */
    /* beacon template {vdev id, TIM offset, length, switch-count offset,
     * extended switch-count offset, switch-count event bitmap, word 7,
     * third offset, words 9-11, feature flags, EMA word}; the
     * probe-response information (ignored); the template's bytes; 36-byte
     * records (ignored); 24-byte map records. */
    WMI_TLV_DEF_REC(WMI_BCN_TMPL_CMDID, 5),
    F(WMI_TLV_TAG_BCN_TMPL_CMD, 56, 1, 0),
    F(WMI_TLV_TAG_BCN_PRB_INFO, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* probe-response template {vdev id, length, one word}; the
     * information; the bytes; 24-byte map records. */
    WMI_TLV_DEF_REC(WMI_PRB_TMPL_CMDID, 4),
    F(WMI_TLV_TAG_PRB_TMPL_CMD, 16, 1, 0),
    F(WMI_TLV_TAG_BCN_PRB_INFO, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* FILS discovery template {vdev id, length}, then the bytes. */
    WMI_TLV_DEF_REC(WMI_FILS_DISCOVERY_TMPL_CMDID, 2),
    F(WMI_TLV_TAG_FILS_TMPL_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* beacon offload control {vdev id, value}. */
    WMI_TLV_DEF_REC(WMI_BCN_OFFLOAD_CTRL_CMDID, 1),
    F(WMI_TLV_TAG_BCN_OFFLOAD_CTRL_CMD, 12, 1, 0),
    /* access-point quiet setting {vdev id, period, duration, offset,
     * flags}, then 32-byte records (ignored). */
    WMI_TLV_DEF_REC(WMI_VDEV_QUIET_AP_CMDID, 2),
    F(WMI_TLV_TAG_QUIET_AP_CMD, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    /* ranging: one ranging message in a byte array, from client 0 and
     * client 1; the PASN authentication status (24-byte entries: header,
     * peer address, status, self address) and deauthentication (peer
     * address in words 4 and 5 after the header). */
    WMI_TLV_DEF_REC(WMI_RTT_MEASREQ_CMDID, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RTT_MEASREQ_CLIENT1_CMDID, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RTT_PASN_AUTH_STATUS_CMDID, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RTT_PASN_DEAUTH_CMDID, 1),
    F(WMI_TLV_TAG_RTT_PASN_DEAUTH_CMD, 24, 1, 0),
    /* TDMA schedule {pdev id, schedule word, id, start offset (s), repeat
     * count, duration, interval, four bytes, four and four half-words}. */
    WMI_TLV_DEF_REC(WMI_TDMA_SCHEDULE_REQUEST_CMDID, 1),
    F(WMI_TLV_TAG_TDMA_SCHEDULE_CMD, 52, 1, 0),
    /* DFS: the receive and PHY-error filter switches {pdev id, read by
     * nothing}; the PHY-error offload enable and disable {pdev id}. */
    WMI_TLV_DEF_REC(WMI_PDEV_DFS_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_DFS_FILTER_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_DFS_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_DFS_FILTER_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_DFS_PHYERR_FILTER_ENA_CMDID, 1),
    F(WMI_TLV_TAG_DFS_FILTER_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_DFS_PHYERR_FILTER_DIS_CMDID, 1),
    F(WMI_TLV_TAG_DFS_FILTER_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID, 1),
    F(WMI_TLV_TAG_DFS_PHYERR_OFFLOAD_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID, 1),
    F(WMI_TLV_TAG_DFS_PHYERR_OFFLOAD_CMD, 8, 1, 0),
    /* the active-DFS channel configuration and abort, and the host's
     * channel list, are read by nothing. */
    WMI_TLV_DEF_REC(WMI_VDEV_ADFS_CH_CFG_CMDID, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_ADFS_OCAC_ABORT_CMDID, 0),
    WMI_TLV_DEF_REC(WMI_REG_CHAN_LIST_CC_CMDID, 0),
    /* block-ack negotiation {vdev id, peer MAC (two words), tid, two
     * values}. */
    WMI_TLV_DEF_REC(WMI_ADDBA_CLEAR_RESP_CMDID, 1),
    F(WMI_TLV_TAG_BA_NEG_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_ADDBA_SEND_CMDID, 1),
    F(WMI_TLV_TAG_BA_NEG_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_DELBA_SEND_CMDID, 1),
    F(WMI_TLV_TAG_BA_NEG_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_ADDBA_SET_RESP_CMDID, 1),
    F(WMI_TLV_TAG_BA_NEG_CMD, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_SEND_SINGLEAMSDU_CMDID, 1),
    F(WMI_TLV_TAG_BA_NEG_CMD, 28, 1, 0),
    /* beamformee configuration {parameter id, value}. */
    WMI_TLV_DEF_REC(WMI_TXBF_CMDID, 1),
    F(WMI_TLV_TAG_TXBF_CMD, 12, 1, 0),
    /* set init country {pdev id, selector type, value}. */
    WMI_TLV_DEF_REC(WMI_SET_INIT_COUNTRY_CMDID, 1),
    F(WMI_TLV_TAG_SET_INIT_COUNTRY_CMD, 16, 1, 0),
    /* AFC host command {pdev id, command type}. */
    WMI_TLV_DEF_REC(WMI_AFC_CMDID, 1),
    F(WMI_TLV_TAG_AFC_HOST_CMD, 12, 1, 0),
    /* CFR filter {pdev id, filter type, interval, duration, two words, two
     * field words, group bitmap}, then 60-byte groups in the same TLV. */
    WMI_TLV_DEF_REC(WMI_PEER_CFR_CAPTURE_FILTER_CMDID, 1),
    F(WMI_TLV_TAG_CFR_FILTER_CMD, 44, 1, 0),
};

static constexpr uint32_t wmi_tlv_evt_defs[] = {
    /* ---- set-up: service ready and its extensions, WMI init's answers ---- */
    /* service available: {first id, four words}, then the eight words of
     * the second and third areas. */
    WMI_TLV_DEF_REC(WMI_SERVICE_AVAILABLE_EVENTID, 2),
    F(0x22F, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 8, 0),
    /* service ready: the fixed parameters, PHY 0's parameters, the legacy
     * service bitmap (32 words) and the capability records. */
    WMI_TLV_DEF_REC(WMI_SERVICE_READY_EVENTID, 4),
    F(0x20, 132, 1, 0),
    F(0x21, 60, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 32, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    /* extended service ready: fixed parameters, the counts, hardware modes,
     * per-PHY capabilities, the PHY count and records, chain-mask tables
     * and entries, a word, DMA rings and two empty arrays. */
    WMI_TLV_DEF_REC(WMI_SERVICE_READY_EXT_EVENTID, 12),
    F(0x1AC, 80, 1, 0),
    F(0x212, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 240, ANY, 1),
    F(0x214, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 44, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(0x2BC, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    /* second extension: fixed parameters, DMA rings, per-PHY records and
     * frequency ranges, a two-word record, eight per-index records, three
     * fixed records, the versions, the signed power range (two words under
     * tag 0x15), two board-data records and up to three band records.  A
     * PHY with a scan radio adds a record after the two-word one, which
     * this definition does not describe: no PHY of this image has one. */
    WMI_TLV_DEF_REC(WMI_SERVICE_READY_EXT2_EVENTID, 16),
    F(0x334, 80, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 192, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    F(0x387, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, 8, 0),
    F(0x3FA, 12, 1, 0),
    F(0x400, 12, 1, 0),
    F(0x402, 12, 1, 0),
    F(0x412, 16, 1, 0),
    F(0x15, 4, 2, 0),
    F(0x47B, 12, 1, 0),
    F(0x4B2, 12, 1, 0),
    F(0x4B3, 24, 1, 0),
    F(0x4B3, 24, 1, 0),
    F(0x4B3, 24, 1, 0),
    /* ready: the fixed part, then the extra MAC addresses (8 bytes each,
     * no headers). */
    WMI_TLV_DEF_REC(WMI_READY_EVENTID, 2),
    F(0x23, 80, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    /* soc entries: a word, then exactly 24 slots of 8 bytes (a free slot
     * is all zero, so the slots are not checked one by one). */
    WMI_TLV_DEF_REC(WMI_SOC_ENTRY_EVENTID, 2),
    F(0x433, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, 24, 0),
    /* direct-DMA ring configuration answer {pdev id, module id, status}. */
    WMI_TLV_DEF_REC(WMI_PDEV_DMA_RING_CFG_RSP_EVENTID, 1),
    F(WMI_TLV_TAG_DMA_RING_CFG_RSP, 16, 1, 0),
    /* direct-DMA buffer release {pdev id + 1, module id, count, count}, the
     * buffer addresses {low, high}, then the per-buffer metadata arrays of
     * the module. */
    WMI_TLV_DEF_REC(WMI_PDEV_DMA_RING_BUF_RELEASE_EVENTID, 2),
    F(WMI_TLV_TAG_DMA_BUF_RELEASE, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1) | WMI_TLV_DEF_REST_ARRAYS,
    /* spectral scan channel information {pdev id + 1, scan mode}, the
     * puncture records, the channel {primary, cfreq1, cfreq2, width,
     * puncture bitmap, twice}, the detectors {index, start, end}. */
    WMI_TLV_DEF_REC(WMI_SPECTRAL_CHAN_INFO_EVENTID, 4),
    F(WMI_TLV_TAG_SSCAN_CHAN_INFO, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_SSCAN_CHAN_FREQS, 40, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* spectral capabilities: the PHY count, then {header, PHY, low, high}. */
    WMI_TLV_DEF_REC(WMI_SPECTRAL_CAPABILITIES_EVENTID, 2),
    F(0x3F0, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* ready indication {1}. */
    WMI_TLV_DEF_REC(WMI_READY_IND_EVENTID, 1),
    F(0x112, 8, 1, 0),
    /* value echo: one word. */
    WMI_TLV_DEF_REC(WMI_ECHO_EVENTID, 1),
    F(WMI_TLV_TAG_ECHO, 8, 1, 0),
    /* ---- vdevs ---- */
    /* stopped {vdev id}; install-key completion {vdev id, MAC, key index,
     * key flags, status}; TSF report (14 words); delete response {vdev
     * id}; DFS CAC complete {vdev id}. */
    WMI_TLV_DEF_REC(WMI_VDEV_STOPPED_EVENTID, 1),
    F(0x29, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_INSTALL_KEY_COMPLETE_EVENTID, 1),
    F(0x2A, 28, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_TSF_REPORT_EVENTID, 1),
    F(0x18B, 60, 1, 0),
    /* MAC address set response {vdev id, status}; ARP statistics (nine
     * words, then the connectivity counters {header, two counters} as an
     * array); vdev flag event {vdev id, 1}. */
    WMI_TLV_DEF_REC(WMI_VDEV_MAC_ADDR_RESP_EVENTID, 1),
    F(0x26A, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_ARP_STATS_EVENTID, 2),
    F(0x27A, 40, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_FLAG_EVENTID, 1),
    F(0x395, 12, 1, 0),
    /* scheduling-mode probe result {vdev id, cookie, throughput on and
     * off (Mbps)}. */
    WMI_TLV_DEF_REC(WMI_VDEV_SCHED_MODE_PROBE_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_VDEV_SCHED_MODE_PROBE_RESP_EVT, 20, 1, 0),
    /* multi-link link information {status, MLD address, a word, 0}, then
     * the link records {header, word, link value} as an array. */
    WMI_TLV_DEF_REC(WMI_MLO_VDEV_LINK_INFO_EVENTID, 2),
    F(0x48A, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* link set active response {status, IEEE-form flag, MLD address as
     * two words}, then six one-word arrays. */
    WMI_TLV_DEF_REC(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID, 7),
    F(WMI_TLV_TAG_MLO_LINK_SET_ACTIVE_RESP, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, 1, 0),
    /* set-up complete {pdev id, status, ML peers of the group}; teardown
     * complete {pdev id, status}; broadcast map {vdev id, status, switch
     * time}. */
    WMI_TLV_DEF_REC(WMI_MLO_SETUP_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_MLO_SETUP_COMPLETE, 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_MLO_TEARDOWN_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_MLO_TEARDOWN_COMPLETE, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID, 1),
    F(WMI_TLV_TAG_MLO_AP_T2LM_EVT, 16, 1, 0),
    /* primary UMAC migration {vdev id}, then an array of 8-byte entries,
     * each a TLV {ML peer id (bits 0-15) and status (bits 16-23)}. */
    WMI_TLV_DEF_REC(WMI_MLO_PRIMARY_UMAC_MIGRATION_EVENTID, 2),
    F(WMI_TLV_TAG_MLO_UMAC_MIG_EVT, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_DELETE_RESP_EVENTID, 1),
    F(450, 8, 1, 0),
    /* keep-alive report {vdev id, interval, 0}. */
    WMI_TLV_DEF_REC(WMI_VDEV_GET_KEEPALIVE_EVENTID, 1),
    F(56, 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_DFS_CAC_COMPLETE_EVENTID, 1),
    F(0x256, 8, 1, 0),
    /* radar detection {pdev id, mode, frequency, width, detector id,
     * segment, timestamp, a word, frequency offset, a word}, then an
     * empty array. */
    /* peer CFR capture {method, vdev id, MAC, channel, bandwidth class,
     * the record's fields}. */
    WMI_TLV_DEF_REC(WMI_PEER_CFR_CAPTURE_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_CFR_CAPTURE_EVT, 112, 1, 0),
    WMI_TLV_DEF_REC(WMI_DFS_RADAR_DETECTION_EVENTID, 2),
    F(WMI_TLV_TAG_DFS_RADAR_DETECTION, 44, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 4, ANY, 1),
    /* a country's rules {pdev id, 0, alpha2, status, country id, domain
     * code, DFS region, PHY bitmap, four bandwidths, two rule counts},
     * then 16-byte rule TLVs {frequencies, bandwidth and power, flags}. */
    WMI_TLV_DEF_REC(WMI_REG_CHAN_LIST_CC_EVENTID, 2),
    F(WMI_TLV_TAG_REG_CHAN_LIST_CC, 60, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* the extended channel list: the fixed part, the 2.4/5 GHz rules and
     * the 6 GHz rules. */
    WMI_TLV_DEF_REC(WMI_REG_CHAN_LIST_CC_EXT_EVENTID, 3),
    F(0x3AA, 316, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    /* AFC event {pdev id, type}, {request id, subtype, 1}, the power
     * information (six words), then the frequency rules, the channel
     * classes and the channels. */
    WMI_TLV_DEF_REC(WMI_AFC_EVENTID, 6),
    F(WMI_TLV_TAG_AFC_EVENT, 12, 1, 0),
    F(WMI_TLV_TAG_AFC_EXPIRY_INFO, 16, 1, 0),
    F(WMI_TLV_TAG_AFC_POWER_INFO, 28, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* multiple vdev restart {pdev id, requester, status}, then the bitmap
     * as a one-word array. */
    WMI_TLV_DEF_REC(WMI_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID, 2),
    F(869, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* ---- peers ---- */
    /* kickout {MAC, reason, RSSI}; peer information {MAC, state, 3, 1,
     * time}. */
    WMI_TLV_DEF_REC(WMI_PEER_STA_KICKOUT_EVENTID, 1),
    F(0x2B, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_INFO_EVENTID, 1),
    F(0x1D8, 32, 1, 0),
    /* a peer's rate report {MAC, sw_peer_id, MAC id, phymode word}, the
     * per-index summary, an empty 0x1e9, the per-index rate lists and the
     * current rates. */
    WMI_TLV_DEF_REC(WMI_PEER_RATECODE_LIST_EVENTID, 5),
    F(0x1DA, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 48, 1, 0),
    F(0x1E9, 4, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 72, 16, 0),
    F(0x1EA, 20, 1, 0),
    /* manual uplink trigger feedback {answered, status, four words} with
     * the triggered peers' addresses; the users that answered it {vdev,
     * RSSI, 2, bandwidth} with one {MAC, rate word, four chain RSSI}
     * record per peer. */
    /* MU EDCA parameters {pdev id + 1, AIFSN, ECWmin, ECWmax and MU EDCA
     * timer of each AC}. */
    WMI_TLV_DEF_REC(0x1D01E, 1),
    F(0x32A, 68, 1, 0),
    WMI_TLV_DEF_REC(WMI_MANUAL_UL_OFDMA_TRIG_FEEDBACK_EVENTID, 2),
    F(0x48E, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_FIXED_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_MANUAL_UL_OFDMA_TRIG_RX_PEER_USERINFO_EVENTID, 2),
    F(0x496, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 48, ANY, 1),
    /* WDS address added at the host's request {1, next-hop MAC (two words),
     * station MAC (two words), four zero words}. */
    WMI_TLV_DEF_REC(WMI_PEER_WDS_ADDR_EVENTID, 1),
    F(0x1D9, 40, 1, 0),
    /* operating-mode indication {peer id, MAC, 2, NSS, width, two words}. */
    WMI_TLV_DEF_REC(WMI_PEER_OMI_EVENTID, 1),
    F(0x26E, 32, 1, 0),
    /* ---- device ---- */
    /* pdev response (25 words); channel information, an empty array and
     * {header, word} pairs; index and value; RSSI conversion {pdev id}, an
     * empty array and {header, offset}. */
    WMI_TLV_DEF_REC(WMI_PDEV_RESP_EVENTID, 1),
    F(0x25, 104, 1, 0),
    /* device command answers: temperature {temperature, pdev id}; hardware
     * mode {0, status, index, count}, then the vdev-to-MAC entries; MAC
     * configuration {0, 0}; calibration status {pdev id, bitmap, status};
     * resume {pdev id}; 0x1d019's answer {request, 0}; channel ANI {pdev
     * id}, then {header, MHz, level}; GPIO state {number, state}. */
    WMI_TLV_DEF_REC(WMI_PDEV_TEMPERATURE_EVENTID, 1),
    F(0x157, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_HW_MODE_RESP_EVENTID, 2),
    F(0x206, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_SET_MAC_CONFIG_RESP_EVENTID, 1),
    F(0x209, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_CAL_STATUS_EVENTID, 1),
    F(0x3DB, 16, 1, 0),
    /* BSS channel information {MHz, noise floor, busy, cycles, transmit,
     * receive, own-BSS receive (64 bits each, low word first), pdev id}. */
    WMI_TLV_DEF_REC(WMI_PDEV_BSS_CHAN_INFO_EVENTID, 1),
    F(0x4D0, 56, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_RESUME_EVENTID, 1),
    F(0x167, 8, 1, 0),
    /* packet-log decode information {pdev id, version, chip, 32}. */
    WMI_TLV_DEF_REC(WMI_PDEV_PKTLOG_DECODE_INFO_EVENTID, 1),
    F(0x3A1, 92, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_WORD_QUERY_RESP_EVENTID, 1),
    F(0x2E6, 12, 1, 0),
    /* DCS interference {type, pdev id, reserved}, then the CW records
     * {header, frequency}, the WLAN statistics, the AWGN and the OBSS
     * records {header, width, frequency, two centre frequencies, bitmap}. */
    WMI_TLV_DEF_REC(WMI_DCS_INTERFERENCE_EVENTID, 5),
    F(0x3D, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 64, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PDEV_CHAN_ANI_EVENTID, 2),
    F(0x34E, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_GPIO_STATE_RES_EVENTID, 1),
    F(0x49C, 12, 1, 0),
    /* ANI levels: CCK and OFDM {level, pdev id | valid}. */
    WMI_TLV_DEF_REC(WMI_PDEV_ANI_CCK_LEVEL_EVENTID, 1),
    F(0x1DE, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PDEV_ANI_OFDM_LEVEL_EVENTID, 1),
    F(0x1DD, 12, 1, 0),
    /* factory-test response segment: its bytes {segment header, data}
     * (not padded to a word), then, when the command named its pdev, that
     * pdev {PHY id + 1}. */
    WMI_TLV_DEF_REC(WMI_PDEV_UTF_EVENTID, 2),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(WMI_TLV_TAG_PDEV_UTF_FIXED, 8, 1, 0),
    /* FIPS test result {pdev id, status, data length}, then the data. */
    WMI_TLV_DEF_REC(WMI_PDEV_FIPS_EVENTID, 2),
    F(0x1E0, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* DPD status {pdev id, status}. */
    WMI_TLV_DEF_REC(WMI_PDEV_DPD_STATUS_EVENTID, 1),
    F(0x3C3, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_CHAN_INFO_EVENTID, 3),
    F(0x26, 92, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    WMI_TLV_DEF_REC(WMI_INDEX_VALUE_EVENTID, 1),
    F(0x2F0, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_RSSI_DBM_CONV_EVENTID, 3),
    F(0x427, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 8, ANY, 1),
    /* ---- beacons ---- */
    /* beacon request {bitmap word, count}, the beacon records and the
     * extra descriptors; vdev list {count}, then the records; three words. */
    WMI_TLV_DEF_REC(WMI_HOST_SWBA_EVENTID, 3),
    F(0x43, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 44, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
    WMI_TLV_DEF_REC(WMI_VDEV_LIST_EVENTID, 2),
    F(0x24D, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    WMI_TLV_DEF_REC(WMI_THREE_WORD_EVENTID, 1),
    F(0x2B3, 16, 1, 0),
    /* TBTT offsets {pdev id}, then 20-byte records {vdev id, offset, two
     * reserved words}. */
    WMI_TLV_DEF_REC(WMI_TBTT_OFFSET_EVENTID, 2),
    F(WMI_TLV_TAG_TBTT_OFFSET_FIXED, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    /* ---- platform and debug ---- */
    /* latency report {elapsed time, five counters, profile count}, then
     * the 40-byte profile records; the sampler's snapshot buffer {address,
     * 0, period}; debug message {0, value}; flush complete {reason}, then
     * the stall record and the calibration record. */
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_EVENTID, 2),
    F(64, 32, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 40, ANY, 1),
    WMI_TLV_DEF_REC(WMI_PLAT_SAMPLER_EVENTID, 1),
    F(0x452, 16, 1, 0),
    WMI_TLV_DEF_REC(WMI_DEBUG_MESG_EVENTID, 1),
    F(0x435, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_DEBUG_MESG_FLUSH_COMPLETE_EVENTID, 3),
    F(0x190, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),

    /* peer create and delete responses: {vdev id, MAC, status}. */
    WMI_TLV_DEF_REC(WMI_PEER_CREATE_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_CREATE_RESP_EVT, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_DELETE_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_DELETE_RESP_EVT, 20, 1, 0),
    /* peer association confirmation: {vdev id, MAC, status}. */
    WMI_TLV_DEF_REC(WMI_PEER_ASSOC_CONF_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_ASSOC_CONF_EVT, 20, 1, 0),
    /* peer query answer {MAC, 0xFFFFFFFF, found, vdev id}; transmit PN
     * {vdev id, MAC, key type, key index, 16 PN bytes}; receive PN {vdev
     * id, MAC, key type, key index, 8 PN bytes}; delete-all response {vdev
     * id, status, 0}. */
    WMI_TLV_DEF_REC(WMI_PEER_QUERY_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_QUERY_RESP_EVT, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_TX_PN_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_TX_PN_RESP_EVT, 40, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_RX_PN_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_RX_PN_RESP_EVT, 32, 1, 0),
    WMI_TLV_DEF_REC(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_VDEV_DELETE_ALL_PEER_RESP_EVT, 16, 1, 0),
    /* vdev start response: one 60-byte structure. */
    WMI_TLV_DEF_REC(WMI_VDEV_START_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_VDEV_START_RESP_EVT, 60, 1, 0),
    /* log buffers: the records as one byte array. */
    WMI_TLV_DEF_REC(WMI_DBGLOG_EVENTID, 1),
    F(WMI_TLV_TAG_DBGLOG_ARRAY, 1, ANY, 1),
    /* management receive: the 68-byte receive header, then the frame's
     * bytes padded to 4. */
    WMI_TLV_DEF_REC(WMI_MGMT_RX_EVENTID, 2),
    F(WMI_TLV_TAG_MGMT_RX_HDR, 72, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* management completion {descriptor id, status, pdev id, PPDU id, ACK
     * RSSI, transmit time (two words), four words 0}. */
    WMI_TLV_DEF_REC(WMI_MGMT_TX_COMPL_EVENTID, 1),
    F(WMI_TLV_TAG_MGMT_TX_COMPL, 48, 1, 0),
    /* completion bundle {n}, four word arrays of n (descriptor ids,
     * statuses, PPDU ids, ACK RSSIs), then the extended records. */
    WMI_TLV_DEF_REC(WMI_MGMT_TX_BUNDLE_COMPL_EVENTID, 6),
    F(WMI_TLV_TAG_MGMT_TX_BUNDLE, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 64, ANY, 1),
    /* off-channel data completion {descriptor id, status, pdev id, 0}; QoS
     * null completion {descriptor id, status, pdev id, PPDU id, ACK RSSI}. */
    WMI_TLV_DEF_REC(WMI_OFFCHAN_DATA_TX_COMPL_EVENTID, 1),
    F(WMI_TLV_TAG_OFFCHAN_TX_COMPL, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_QOS_NULL_TX_COMPL_EVENTID, 1),
    F(WMI_TLV_TAG_QOS_NULL_TX_COMPL, 24, 1, 0),
    /* scan event {type, reason, MHz, requestor, scan id, vdev id, a word}. */
    WMI_TLV_DEF_REC(WMI_SCAN_EVENTID, 1),
    F(WMI_TLV_TAG_SCAN_EVENT, 36, 1, 0),
    /* resource manager's quota change: {mode}, then {header, MHz, quota}
     * per channel. */
    WMI_TLV_DEF_REC(WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID, 2),
    F(WMI_TLV_TAG_RESMGR_QUOTA_CHANGED_EVT, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* thermal statistics: {pdev, level, temperature, levels}, then per
     * level {header, entered, stayed}. */
    WMI_TLV_DEF_REC(WMI_THERM_THROT_STATS_EVENTID, 2),
    F(WMI_TLV_TAG_THERM_THROT_STATS, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    /* ---- statistics ---- */
    /* report: fixed part, the byte array of device, vdev, short vdev and
     * peer records, the per-chain count and records, an empty array, the
     * extended peer records, the bit-15 and bit-16 records, an empty array
     * and the bit-18 records; a device's report may end with its per-AC
     * air-time estimate (112 bytes). */
    WMI_TLV_DEF_REC(0x1d004, 11),
    F(0x46, 64, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    F(0x220, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 80, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 44, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 32, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    F(0x4C1, 116, 1, 0),
    /* five counters of the first device (parameter 58). */
    WMI_TLV_DEF_REC(0x1d00f, 1),
    F(0x113, 24, 1, 0),
    /* channel congestion: {count}, then one record per vdev. */
    WMI_TLV_DEF_REC(0x1d010, 2),
    F(0x153, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* big-data summary: {vdev id, TSF out-of-sync count, ANI level}, an
     * empty array, then one record {header, data, DSSS and OFDM transmit
     * power, a counter, kbit/s}. */
    WMI_TLV_DEF_REC(0x5016, 3),
    F(0x374, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* peer RSSI {RSSI, address (two words), vdev id}. */
    WMI_TLV_DEF_REC(0x16007, 1),
    F(0x1d6, 20, 1, 0),
    /* link statistics: radio, interface, peers. */
    WMI_TLV_DEF_REC(0x16004, 3),
    F(0x120, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 312, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, 1, 0),
    WMI_TLV_DEF_REC(0x16002, 5),
    F(0x11f, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 116, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 68, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 20, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(0x16003, 3),
    F(0x121, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    /* control-path statistics: {request id, status, more data}, then one
     * array per statistics id (its records' sizes differ by id). */
    WMI_TLV_DEF_REC(0x1600e, 1),
    F(0x388, 16, 1, 0) | WMI_TLV_DEF_REST_ARRAYS,
    /* the TPC statistics of a pdev, four events built alike: the head
     * ({pdev id, 0, event index}, or with the extended report 0x1600f's
     * {request id, pdev id, event index, 0}), then the configuration
     * records (0x38d), the regulatory power descriptions (0x38e) and their
     * 16-bit values, the rate array descriptions (0x38f) and their 16-bit
     * values, the CTL descriptions (0x390) and the CTL values.  Each event
     * fills its own arrays and leaves the others empty; a 16-bit array's
     * length counts its padding to a word. */
    WMI_TLV_DEF_REC(WMI_TPC_STATS_EXT_EVENTID, 8),
    F(0x443, 20, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 56, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    WMI_TLV_DEF_REC(WMI_TPC_STATS_EVENTID, 8),
    F(0x38c, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 56, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_STRUC, 36, ANY, 1),
    F(WMI_TLV_TAG_ARRAY_FIXED_UINT32, 2, ANY, 1),
    /* vendor data: {data length, a word}, then the data bytes, then any
     * further byte arrays.  The scheduled power-management completion
     * sends {16, 2} and 16 bytes {u16 1, 4, 32 (command), 0, 63
     * (variable), 4 (value length), u32 status}; the supported feature set
     * {71, 0}, 72 bytes (the vendor tag and the records) and 8 bytes (the
     * data's name). */
    WMI_TLV_DEF_REC(WMI_OEM_DATA_EVENTID, 2),
    F(WMI_TLV_TAG_STA_SCHED_PM_EVT, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1) | WMI_TLV_DEF_REST_ARRAYS,
    /* station quiet report: {vdev id, enabled, next start, period,
     * duration, count, flags}. */
    WMI_TLV_DEF_REC(WMI_QUIET_STA_EVENTID, 1),
    F(WMI_TLV_TAG_QUIET_STA_EVT, 32, 1, 0),
    /* colour collision report {vdev id, event type, colours 0-31, colours
     * 32-63}. */
    /* station channel switch: the record (26 words), then the wrapper
     * element's bytes. */
    WMI_TLV_DEF_REC(0x1A001, 2),
    F(WMI_TLV_TAG_CSA_EVT, 108, 1, 0),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    WMI_TLV_DEF_REC(WMI_OBSS_COLOR_COLLISION_DETECTION_EVENTID, 1),
    F(WMI_TLV_TAG_OBSS_COLOR_COLLISION_EVT, 20, 1, 0),
    /* the BT-profile report {value: 7 a profile active, 8 none}. */
    WMI_TLV_DEF_REC(WMI_COEX_BT_INFO_EVENTID, 1),
    F(WMI_TLV_TAG_COEX_REPORT_EVT, 8, 1, 0),
    /* TWT completions: enable and disable {pdev id, status}; the dialog
     * ones {vdev id, peer MAC (two words), dialog id, status}; an
     * accepted add then one parameter structure {flags, five words}. */
    WMI_TLV_DEF_REC(WMI_TWT_ENABLE_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_ENABLE_COMPLETE_EVT, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_DISABLE_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_DISABLE_COMPLETE_EVT, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_ADD_DIALOG_COMPLETE_EVENTID, 2),
    F(WMI_TLV_TAG_TWT_ADD_DIALOG_COMPLETE_EVT, 24, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 28, ANY, 1),
    WMI_TLV_DEF_REC(WMI_TWT_DEL_DIALOG_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_DEL_DIALOG_COMPLETE_EVT, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_PAUSE_DIALOG_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_PAUSE_DIALOG_COMPLETE_EVT, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_RESUME_DIALOG_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_RESUME_DIALOG_COMPLETE_EVT, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_BTWT_INVITE_STA_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_BTWT_INVITE_COMPLETE_EVT, 24, 1, 0),
    WMI_TLV_DEF_REC(WMI_TWT_BTWT_REMOVE_STA_COMPLETE_EVENTID, 1),
    F(WMI_TLV_TAG_TWT_BTWT_REMOVE_COMPLETE_EVT, 24, 1, 0),
    /* channel-switch count status {pdev id, switch count, number of
     * vdevs}, then the vdev ids. */
    WMI_TLV_DEF_REC(WMI_CSA_SWITCH_COUNT_EVENTID, 2),
    F(WMI_TLV_TAG_CSA_SWITCH_COUNT_EVT, 16, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* beacon and probe-response transmit status {vdev id, status}. */
    WMI_TLV_DEF_REC(WMI_BCN_TX_STATUS_EVENTID, 1),
    F(WMI_TLV_TAG_BCN_TX_STATUS_EVT, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_PRB_TX_STATUS_EVENTID, 1),
    F(WMI_TLV_TAG_PRB_TX_STATUS_EVT, 12, 1, 0),
    /* link removal {vdev id}, then {TBTT count, local µs, TSF}. */
    WMI_TLV_DEF_REC(WMI_LINK_REMOVAL_EVENTID, 2),
    F(WMI_TLV_TAG_LINK_REMOVAL_EVT, 8, 1, 0),
    F(WMI_TLV_TAG_LINK_REMOVAL_TBTT, 24, 1, 0),
    /* ranging: the firmware's ranging message in a byte array (client
     * 1's id carries bit 24). */
    WMI_TLV_DEF_REC(WMI_RTT_MEASUREMENT_REPORT_EVENTID, 1),
    F(WMI_TLV_TAG_ARRAY_BYTE, 1, ANY, 1),
    /* the initiator's request for peer security parameters {vdev id},
     * then 20-byte structures {self address, peer address, flags}. */
    WMI_TLV_DEF_REC(WMI_RTT_ISTA_REQ_PEER_SEC_PARAMS_EVENTID, 2),
    F(WMI_TLV_TAG_RTT_ISTA_SEC_VDEV, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 24, ANY, 1),
    /* the PASN peer-delete request {vdev id}, then one 16-byte structure
     * {peer address, control flags}. */
    WMI_TLV_DEF_REC(WMI_RTT_PASN_PEER_DELETE_REQ_EVENTID, 2),
    F(WMI_TLV_TAG_RTT_PASN_DEL_VDEV, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 16, ANY, 1),
};

#undef F
#undef ANY

/*
 * Each table's records by id, made at compile time: the id's position in
 * the table, in order of id, so that a lookup never walks over the
 * records before it (the hash tables below are made from it).  The walk
 * that fills the index is the one a search would make (each header says
 * how many field words follow), and an id that appears twice keeps its
 * first record, as that search finds.
 */
template <size_t N>
struct wmi_tlv_index {
    uint32_t count = 0;
    uint32_t id[N] = {};
    uint32_t pos[N] = {};
};

template <size_t N>
static constexpr wmi_tlv_index<N> wmi_tlv_index_make(const uint32_t (&words)[N])
{
    wmi_tlv_index<N> x;
    for (uint32_t pos = 0; pos < N; pos += (words[pos] >> 24) + 1) {
        const uint32_t id = words[pos] & 0xFFFFFFu;
        /* Insert in order of id; an equal id already there stays first. */
        uint32_t at = x.count;
        while (at > 0 && x.id[at - 1] > id)
            at--;
        if (at > 0 && x.id[at - 1] == id)
            continue;
        for (uint32_t k = x.count; k > at; k--) {
            x.id[k] = x.id[k - 1];
            x.pos[k] = x.pos[k - 1];
        }
        x.id[at] = id;
        x.pos[at] = pos;
        x.count++;
    }
    return x;
}

static constexpr auto wmi_tlv_cmd_index = wmi_tlv_index_make(wmi_tlv_cmd_defs);
static constexpr auto wmi_tlv_evt_index = wmi_tlv_index_make(wmi_tlv_evt_defs);

/*
 * The lookup: each index as an open-addressing hash table, made at compile
 * time, with at least twice as many slots as ids (a power of two).  An id
 * hashes by a multiply to its home slot and the search walks on from there
 * to its slot or to an empty one (id WMI_TLV_HASH_EMPTY: ids are 24 bits).
 */
#define WMI_TLV_HASH_EMPTY 0xFFFFFFFFu

static constexpr uint32_t wmi_tlv_hash_bits(uint32_t count)
{
    uint32_t bits = 1;
    while ((1u << bits) < 2 * count)
        bits++;
    return bits;
}

static constexpr uint32_t wmi_tlv_hash_home(uint32_t id, uint32_t bits) { return (id * 0x9E3779B1u) >> (32 - bits); }

template <uint32_t BITS>
struct wmi_tlv_hash {
    uint32_t id[1u << BITS] = {};
    uint32_t pos[1u << BITS] = {};
};

template <uint32_t BITS, size_t N>
static constexpr wmi_tlv_hash<BITS> wmi_tlv_hash_make(const wmi_tlv_index<N> &x)
{
    wmi_tlv_hash<BITS> h;
    for (uint32_t i = 0; i < (1u << BITS); i++)
        h.id[i] = WMI_TLV_HASH_EMPTY;
    for (uint32_t k = 0; k < x.count; k++) {
        uint32_t at = wmi_tlv_hash_home(x.id[k], BITS);
        while (h.id[at] != WMI_TLV_HASH_EMPTY)
            at = (at + 1) & ((1u << BITS) - 1);
        h.id[at] = x.id[k];
        h.pos[at] = x.pos[k];
    }
    return h;
}

static constexpr auto wmi_tlv_cmd_hash =
    wmi_tlv_hash_make<wmi_tlv_hash_bits(wmi_tlv_cmd_index.count)>(wmi_tlv_cmd_index);
static constexpr auto wmi_tlv_evt_hash =
    wmi_tlv_hash_make<wmi_tlv_hash_bits(wmi_tlv_evt_index.count)>(wmi_tlv_evt_index);

template <uint32_t BITS>
static int32_t wmi_tlv_hash_find(const wmi_tlv_hash<BITS> &h, uint32_t id)
{
    id &= 0xFFFFFFu;
    for (uint32_t at = wmi_tlv_hash_home(id, BITS);; at = (at + 1) & ((1u << BITS) - 1)) {
        if (h.id[at] == id)
            return (int32_t)h.pos[at];
        if (h.id[at] == WMI_TLV_HASH_EMPTY)
            return -1;
    }
}

int32_t wmi_tlv_defs_rec_pos(uint32_t table, uint32_t id)
{
    if (table == WMI_TLV_DEFS_CMDS)
        return wmi_tlv_hash_find(wmi_tlv_cmd_hash, id);
    if (table == WMI_TLV_DEFS_EVENTS)
        return wmi_tlv_hash_find(wmi_tlv_evt_hash, id);
    return -1;
}

/* Commands that create an object from their fixed part: the fields that
 * name it must be there.  vdev create: vdev id, type and subtype; peer
 * create: vdev id and the peer's MAC address. */
static constexpr struct {
    uint32_t cmd_id;
    uint32_t min_bytes;
} wmi_tlv_cmd_floors[] = {
    {WMI_VDEV_CREATE_CMDID, 16},
    {WMI_PEER_CREATE_CMDID, 16},
};

uint32_t wmi_tlv_cmd_min_fixed(uint32_t cmd_id)
{
    for (const auto &f : wmi_tlv_cmd_floors)
        if (f.cmd_id == (cmd_id & 0xFFFFFFu))
            return f.min_bytes;
    return 0;
}

static wmi_parsed_ent wmi_tlv_parsed_storage[WMI_TLV_PARSED_CAPACITY];
static wmi_parsed_ent *wmi_tlv_parsed;
static uint32_t wmi_tlv_parsed_cap;

const uint32_t *wmi_tlv_defs_get(uint32_t table, uint32_t *words)
{
    if (table == WMI_TLV_DEFS_CMDS) {
        *words = sizeof(wmi_tlv_cmd_defs) / sizeof(wmi_tlv_cmd_defs[0]);
        return wmi_tlv_cmd_defs;
    }
    if (table == WMI_TLV_DEFS_EVENTS) {
        *words = sizeof(wmi_tlv_evt_defs) / sizeof(wmi_tlv_evt_defs[0]);
        return wmi_tlv_evt_defs;
    }
    *words = 0;
    return nullptr;
}

wmi_parsed_ent *wmi_tlv_parsed_tbl_get(uint32_t *capacity)
{
    *capacity = wmi_tlv_parsed_cap;
    return wmi_tlv_parsed;
}

void wmi_tlv_parsed_tbl_setup(void) { wmi_tlv_parsed_tbl_set(wmi_tlv_parsed_storage, WMI_TLV_PARSED_CAPACITY); }

void wmi_tlv_parsed_tbl_set(wmi_parsed_ent *tbl, uint32_t capacity)
{
    wmi_tlv_parsed = tbl;
    wmi_tlv_parsed_cap = tbl ? capacity : 0;
}
