/*
 * The host peer's WMI (see wmi_host.h).
 *
 * The name tables hold the ids this host speaks or prints (commands also
 * by the command table of wmi_host_cmds.h); an id outside them prints as
 * UNKNOWN with its number, so a new event never stops the printer.
 */
#include "host/wmi_host.h"

#include <chrono>
#include <cstdio>

#include "host/wmi_host_cmds.h"

namespace host {
namespace {

// Builds, parses and prints WMI messages as plain bytes and carries them over one HTC endpoint. A
// command begins as TLVs appended by the builder; send_cmd puts the id word in front and hands the
// result to htc_. Events come the other way: next_event takes one message from htc_,
// wmi_event_parse splits the header from the payload, and wait_event repeats that until the wanted
// id arrives. The printers walk the raw TLVs, so they need no knowledge of a message's fields.
// Header words are little-endian in both directions and are put together byte by byte, so the
// host's own byte order does not matter.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The caller must have checked that four bytes are there. Only the top byte needs the cast:
// promoted to int, a value of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// One row of a name table. The names are string literals, so a pointer returned by lookup stays
// valid for the whole run.
struct id_name {
    uint32_t id;
    const char *name;
};

// The rows are not in id order, so lookup scans them all; a binary search would need them sorted
// first. A row here takes precedence over the command table that wmi_cmd_name asks next.
constexpr id_name kCmds[] = {
    {0x1, "INIT_CMDID"},
    {0x3001, "START_SCAN_CMDID"},
    {0x3002, "STOP_SCAN_CMDID"},
    {0x3003, "SCAN_CHAN_LIST_CMDID"},
    {0x3004, "SCAN_SCH_PRIO_TBL_CMDID"},
    {0x3006, "SCAN_PROB_REQ_OUI_CMDID"},
    {0x5001, "VDEV_CREATE_CMDID"},
    {0x5002, "VDEV_DELETE_CMDID"},
    {0x5003, "VDEV_START_REQUEST_CMDID"},
    {0x5004, "VDEV_RESTART_REQUEST_CMDID"},
    {0x5005, "VDEV_UP_CMDID"},
    {0x5006, "VDEV_STOP_CMDID"},
    {0x5007, "VDEV_DOWN_CMDID"},
    {0x5008, "VDEV_SET_PARAM_CMDID"},
    {0x5009, "VDEV_INSTALL_KEY_CMDID"},
    {0x500A, "VDEV_BCN_RESYNC_CMDID"},
    {0x500B, "VDEV_WMM_ADDTS_CMDID"},
    {0x500C, "VDEV_WMM_DELTS_CMDID"},
    {0x500D, "VDEV_SET_WMM_PARAMS_CMDID"},
    {0x5012, "VDEV_TSF_TSTAMP_ACTION_CMDID"},
    {0x5013, "VDEV_SET_IE_CMDID"},
    {0x501B, "VDEV_SET_MAC_ADDR_CMDID"},
    {0x501D, "VDEV_GET_ARP_STAT_CMDID"},
    {0x5035, "VDEV_PAUSE_CMDID"},
    {0x5037, "VDEV_SCHED_MODE_PROBE_REQ_CMDID"},
    {0x49001, "SAWF_SVC_CLASS_CFG_CMDID"},
    {0x49002, "SAWF_SVC_CLASS_DISABLE_CMDID"},
    {0x9001, "STA_POWERSAVE_MODE_CMDID"},
    {0x9002, "STA_POWERSAVE_PARAM_CMDID"},
    {0x1C004, "STA_UAPSD_AUTO_TRIG_CMDID"},
    {0xE001, "AP_PS_PEER_PARAM_CMDID"},
    {0x5015, "VDEV_ATF_REQUEST_CMDID"},
    {0x6011, "PEER_ATF_REQUEST_CMDID"},
    {0x6012, "PEER_BWF_REQUEST_CMDID"},
    {0x45001, "ATF_SSID_GROUPING_REQUEST_CMDID"},
    {0x45002, "ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID"},
    {0x45003, "PEER_ATF_EXT_REQUEST_CMDID"},
    {0x47001, "VDEV_LATENCY_CONFIG_CMDID"},
    {0x47002, "PEER_LATENCY_CONFIG_CMDID"},
    {0x22001, "STA_SMPS_FORCE_MODE_CMDID"},
    {0x22002, "STA_SMPS_PARAM_CMDID"},
    {0x700C, "BSS_COLOR_CHANGE_ENABLE_CMDID"},
    {0x2A001, "OBSS_SCAN_ENABLE_CMDID"},
    {0x2A002, "OBSS_SCAN_DISABLE_CMDID"},
    {0x2A003, "OBSS_COLOR_COLLISION_DET_CONFIG_CMDID"},
    {0x29003, "COEX_CONFIG_CMDID"},
    {0x2900B, "COEX_MULTIPLE_CONFIG_CMDID"},
    {0x1A001, "CSA_OFFLOAD_ENABLE_CMDID"},
    {0x5036, "CSA_EVENT_STATUS_INDICATION_CMDID"},
    {0x3E001, "TWT_ENABLE_CMDID"},
    {0x3E002, "TWT_DISABLE_CMDID"},
    {0x3E003, "TWT_ADD_DIALOG_CMDID"},
    {0x3E004, "TWT_DEL_DIALOG_CMDID"},
    {0x3E005, "TWT_PAUSE_DIALOG_CMDID"},
    {0x3E006, "TWT_RESUME_DIALOG_CMDID"},
    {0x3E007, "TWT_BTWT_INVITE_STA_CMDID"},
    {0x3E008, "TWT_BTWT_REMOVE_STA_CMDID"},
    {0x3E009, "TWT_NUDGE_DIALOG_CMDID"},
    {0x3E00C, "TWT_VDEV_CONFIG_CMDID"},
    {0x1F003, "UNIT_TEST_CMDID"},
    {0x8001, "ADDBA_CLEAR_RESP_CMDID"},
    {0x8002, "ADDBA_SEND_CMDID"},
    {0x8004, "DELBA_SEND_CMDID"},
    {0x8005, "ADDBA_SET_RESP_CMDID"},
    {0x8006, "SEND_SINGLEAMSDU_CMDID"},
    {0x1E003, "TXBF_CMDID"},
    {0xA001, "PDEV_DFS_ENABLE_CMDID"},
    {0xA002, "PDEV_DFS_DISABLE_CMDID"},
    {0xA003, "DFS_PHYERR_FILTER_ENA_CMDID"},
    {0xA004, "DFS_PHYERR_FILTER_DIS_CMDID"},
    {0xA005, "PDEV_DFS_PHYERR_OFFLOAD_ENABLE_CMDID"},
    {0xA006, "PDEV_DFS_PHYERR_OFFLOAD_DISABLE_CMDID"},
    {0xA007, "VDEV_ADFS_CH_CFG_CMDID"},
    {0xA008, "VDEV_ADFS_OCAC_ABORT_CMDID"},
    {0x3A001, "REG_CHAN_LIST_CC_CMDID"},
    {0x3A004, "SET_INIT_COUNTRY_CMDID"},
    {0x3A005, "AFC_CMDID"},
    {0x44001, "PEER_CFR_CAPTURE_FILTER_CMDID"},
    {0x6001, "PEER_CREATE_CMDID"},
    {0x6002, "PEER_DELETE_CMDID"},
    {0x6005, "PEER_ASSOC_CMDID"},
    {0x5024, "VDEV_DELETE_ALL_PEER_CMDID"},
    {0x5031, "VDEV_MULTIPLE_PEER_GROUP_CMDID"},
    {0x6003, "PEER_FLUSH_TIDS_CMDID"},
    {0x6004, "PEER_SET_PARAM_CMDID"},
    {0x6006, "PEER_ADD_WDS_ENTRY_CMDID"},
    {0x6007, "PEER_REMOVE_WDS_ENTRY_CMDID"},
    {0x6008, "PEER_MCAST_GROUP_CMDID"},
    {0x600A, "PEER_QUERY_CMDID"},
    {0x600C, "PEER_UPDATE_WDS_ENTRY_CMDID"},
    {0x600D, "PEER_SILENT_CREATE_CMDID"},
    {0x6013, "PEER_REORDER_QUEUE_SETUP_CMDID"},
    {0x6014, "PEER_REORDER_QUEUE_REMOVE_CMDID"},
    {0x6018, "PEER_QDEPTH_THRESH_UPDATE_CMDID"},
    {0x601B, "PEER_CHAN_WIDTH_SWITCH_CMDID"},
    {0x601C, "PEER_TX_PN_REQUEST_CMDID"},
    {0x601D, "PEER_UNMAP_RESPONSE_CMDID"},
    {0x6021, "PEER_RX_PN_REQUEST_CMDID"},
    {0x6023, "PEER_TWT_FLUSH_POLICY_CMDID"},
    {0x6025, "PEER_BULK_SET_CMDID"},
    {0x6026, "PEER_REORDER_QUEUE_LIST_SETUP_CMDID"},
    {0x7001, "BCN_TMPL_SEND_CMDID"},
    {0x7003, "BCN_TMPL_CMDID"},
    {0x7007, "PRB_TMPL_CMDID"},
    {0x700B, "BCN_OFFLOAD_CTRL_CMDID"},
    {0x700D, "VDEV_SET_QUIET_MODE_CMDID"},
    {0xD003, "FILS_DISCOVERY_TMPL_CMDID"},
    {0x7006, "MGMT_TX_CMDID"},
    {0x7008, "MGMT_TX_SEND_CMDID"},
    {0x7009, "OFFCHAN_DATA_TX_SEND_CMDID"},
    {0x700E, "FD_TMPL_CMDID"},
    {0x700F, "QOS_NULL_FRAME_TX_SEND_CMDID"},
    {0x10001, "LATENCY_PROFILE_START_CMDID"},
    {0x10002, "LATENCY_PROFILE_THRESH_CMDID"},
    {0x10003, "LATENCY_PROFILE_REPORT_CMDID"},
    {0x10004, "LATENCY_PROFILE_ENABLE_CMDID"},
    {0x1D001, "ECHO_CMDID"},
    {0x1D002, "PDEV_UTF_CMDID"},
    {0x1D003, "DBGLOG_CFG_CMDID"},
    {0x1D008, "RECOVERY_TEST_CMDID"},
    {0x1D017, "THERM_THROT_SET_CONF_CMDID"},
    {0x21001, "RESMGR_DYN_SCH_ENABLE_CMDID"},
    {0x21002, "RESMGR_SET_CHAN_TIME_QUOTA_CMDID"},
    {0x21003, "RESMGR_SET_CHAN_LATENCY_CMDID"},
    {0x27001, "RTT_MEASREQ_CMDID"},
    {0x27003, "RTT_MEASREQ_CLIENT1_CMDID"},
    {0x48001, "MLO_LINK_SET_ACTIVE_CMDID"},
    {0x48002, "MLO_SETUP_CMDID"},
    {0x48003, "MLO_READY_CMDID"},
    {0x48004, "MLO_TEARDOWN_CMDID"},
    {0x48005, "MLO_PEER_TID_TO_LINK_MAP_CMDID"},
    {0x48006, "MLO_VDEV_RECONFIG_CMDID"},
    {0x48007, "MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID"},
    {0x48009, "MLO_SET_BSS_PARAMS_CMDID"},
    {0x4800B, "MLO_PRIMARY_UMAC_MIGRATION_CMDID"},
};

// Kept apart from kCmds because the two number spaces overlap: 0x5002 is VDEV_DELETE_CMDID as a
// command and VDEV_STOPPED_EVENTID as an event. The table serves names only; an event's fields
// come from event_kinds(), so a new event kind may need a row in both.
constexpr id_name kEvents[] = {
    {0x1, "SERVICE_READY_EVENTID"},
    {0x2, "READY_EVENTID"},
    {0x3, "SERVICE_AVAILABLE_EVENTID"},
    {0x3001, "SCAN_EVENTID"},
    {0x3002, "SPECTRAL_CHAN_INFO_EVENTID"},
    {0x3004, "SPECTRAL_CAPABILITIES_EVENTID"},
    {0xA001, "DFS_RADAR_DETECTION_EVENTID"},
    {0xA002, "DFS_CAC_COMPLETE_EVENTID"},
    {0x3A001, "REG_CHAN_LIST_CC_EVENTID"},
    {0x3A003, "REG_CHAN_LIST_CC_EXT_EVENTID"},
    {0x3A004, "AFC_EVENTID"},
    {0x4009, "SERVICE_READY_EXT_EVENTID"},
    {0x401B, "PDEV_DMA_RING_CFG_RSP_EVENTID"},
    {0x401C, "PDEV_DMA_RING_BUF_RELEASE_EVENTID"},
    {0x4022, "SERVICE_READY_EXT2_EVENTID"},
    {0x5001, "VDEV_START_RESP_EVENTID"},
    {0x5002, "VDEV_STOPPED_EVENTID"},
    {0x5003, "VDEV_INSTALL_KEY_COMPLETE_EVENTID"},
    {0x5005, "VDEV_TSF_REPORT_EVENTID"},
    {0x5006, "VDEV_DELETE_RESP_EVENTID"},
    {0x5008, "VDEV_MAC_ADDR_RESP_EVENTID"},
    {0x5009, "VDEV_GET_ARP_STAT_EVENTID"},
    {0x501C, "VDEV_SCHED_MODE_PROBE_RESP_EVENTID"},
    {0x5018, "VDEV_FLAG_EVENTID"},
    {0x6017, "PEER_OPER_MODE_CHANGE_EVENTID"},
    {0x5012, "VDEV_DELETE_ALL_PEER_RESP_EVENTID"},
    {0x6001, "PEER_STA_KICKOUT_EVENTID"},
    {0x6004, "PEER_QUERY_RESP_EVENTID"},
    {0x6008, "PEER_RATECODE_LIST_EVENTID"},
    {0x6009, "PEER_WDS_ADDR_EVENTID"},
    {0x6018, "PEER_TX_PN_RESP_EVENTID"},
    {0x6019, "PEER_CFR_CAPTURE_EVENTID"},
    {0x601B, "PEER_RX_PN_RESP_EVENTID"},
    {0x6006, "PEER_ASSOC_CONF_EVENTID"},
    {0x6007, "PEER_DELETE_RESP_EVENTID"},
    {0x601A, "PEER_CREATE_RESP_EVENTID"},
    {0x7001, "MGMT_RX_EVENTID"},
    {0x27004, "RTT_MEASUREMENT_REPORT_EVENTID"},
    {0x14004, "RTT_11AZ_ISTA_REQ_PEER_SEC_PARAMS_EVENTID"},
    {0x14005, "RTT_PASN_PEER_DELETE_REQ_EVENTID"},
    {0x27007, "OEM_DATA_EVENTID"},
    {0x4A001, "QUIET_STA_EVENTID"},
    {0x2A001, "OBSS_COLOR_COLLISION_DETECTION_EVENTID"},
    {0x38008, "COEX_BT_INFO_EVENTID"},
    {0x1A001, "CSA_HANDLING_EVENTID"},
    {0x3E001, "TWT_ENABLE_COMPLETE_EVENTID"},
    {0x3E002, "TWT_DISABLE_COMPLETE_EVENTID"},
    {0x3E003, "TWT_ADD_DIALOG_COMPLETE_EVENTID"},
    {0x3E004, "TWT_DEL_DIALOG_COMPLETE_EVENTID"},
    {0x3E005, "TWT_PAUSE_DIALOG_COMPLETE_EVENTID"},
    {0x3E006, "TWT_RESUME_DIALOG_COMPLETE_EVENTID"},
    {0x3E007, "TWT_BTWT_INVITE_STA_COMPLETE_EVENTID"},
    {0x3E008, "TWT_BTWT_REMOVE_STA_COMPLETE_EVENTID"},
    {0x4D001, "MANUAL_UL_OFDMA_TRIG_FEEDBACK_EVENTID"},
    {0x1D01E, "MUEDCA_PARAMS_CONFIG_EVENTID"},
    {0x4D002, "MANUAL_UL_OFDMA_TRIG_RX_PEER_USERINFO_EVENTID"},
    {0x7002, "HOST_SWBA_EVENTID"},
    {0x7003, "TBTT_OFFSET_EXT_EVENTID"},
    {0x7004, "OFFLOAD_BCN_TX_STATUS_EVENTID"},
    {0x7005, "OFFLOAD_PROB_RESP_TX_STATUS_EVENTID"},
    {0x4016, "PDEV_CSA_SWITCH_COUNT_STATUS_EVENTID"},
    {0x48001, "MLO_LINK_SET_ACTIVE_RESP_EVENTID"},
    {0x48002, "MLO_SETUP_COMPLETE_EVENTID"},
    {0x48003, "MLO_TEARDOWN_COMPLETE_EVENTID"},
    {0x48004, "MLO_LINK_REMOVAL_EVENTID"},
    {0x48005, "MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID"},
    {0x48006, "MLO_VDEV_LINK_INFO_EVENTID"},
    {0x48009, "MLO_PRIMARY_UMAC_MIGRATION_EVENTID"},
    {0x7006, "MGMT_TX_COMPLETION_EVENTID"},
    {0x7007, "MGMT_TX_BUNDLE_COMPLETION_EVENTID"},
    {0x7009, "OFFCHAN_DATA_TX_COMPLETION_EVENTID"},
    {0x700C, "QOS_NULL_FRAME_TX_COMPLETION_EVENTID"},
    {0x700A, "FILS_DISCOVERY_ALERT_EVENTID"},
    {0x4001, "PDEV_TPC_CONFIG_EVENTID"},
    {0x4002, "CHAN_INFO_EVENTID"},
    {0x4008, "PDEV_TEMPERATURE_EVENTID"},
    {0x400A, "PDEV_FIPS_EVENTID"},
    {0x4010, "PDEV_SET_HW_MODE_RESP_EVENTID"},
    {0x4012, "PDEV_SET_MAC_CONFIG_RESP_EVENTID"},
    {0x4019, "PDEV_BSS_CHAN_INFO_EVENTID"},
    {0x4023, "PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID"},
    {0x4026, "PDEV_GET_HALPHY_CAL_STATUS_EVENTID"},
    {0x402a, "PDEV_PKTLOG_DECODE_INFO_EVENTID"},
    {0x11001, "PDEV_RESUME_EVENTID"},
    {0x1D01D, "PDEV_1D019_RESP_EVENTID"},
    {0x1D020, "PDEV_CHANNEL_ANI_EVENTID"},
    {0x1D006, "DCS_INTERFERENCE_EVENTID"},
    {0x1E006, "GPIO_STATE_RES_EVENTID"},
    {0x400C, "PDEV_ANI_CCK_LEVEL_EVENTID"},
    {0x400D, "PDEV_ANI_OFDM_LEVEL_EVENTID"},
    {0x4025, "PDEV_GET_DPD_STATUS_EVENTID"},
    {0x4024, "PDEV_TPC_STATS_EVENTID"},
    {0x1600F, "TPC_STATS_EXT_EVENTID"},
    {0x1D00F, "PDEV_COUNTERS_EVENTID"},
    {0x1D010, "VDEV_SUMMARY_EVENTID"},
    {0x1D001, "ECHO_EVENTID"},
    {0x1D002, "PDEV_UTF_EVENTID"},
    {0x1D008, "LATENCY_PROFILE_EVENTID"},
    {0x1D00B, "VDEV_GET_KEEPALIVE_EVENTID"},
    {0x1D01A, "THERM_THROT_STATS_EVENTID"},
    {0x1D011, "DBGLOG_EVENTID"},
    {0x16005, "EVT_TRACE_MEM_EVENTID"},
    {0x1D013, "DEBUG_MESG_FLUSH_COMPLETE_EVENTID"},
    {0x1D021, "SOC_ENTRY_EVENTID"},
    {0x1D022, "DEBUG_MESG_EVENTID"},
    {0x1D023, "STATE_SAMPLER_EVENTID"},
    {0x21001, "RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID"},
};

// Linear search; the first row with the id wins, and nullptr means there is none. N is deduced
// from the array, so a table can grow without a count to keep in step.
template <size_t N> const char *lookup(const id_name (&t)[N], uint32_t id)
{
    for (const id_name &e : t)
        if (e.id == id)
            return e.name;
    return nullptr;
}

using clock_type = std::chrono::steady_clock;

}  // namespace

// Appends one TLV: a header word with the tag in the high half and the length in the low half,
// then the value. The length counts the value alone, and nothing is padded, so a 6-byte value
// takes 10 bytes. p must not point into b_, which may move as it grows.
wmi_tlv_builder &wmi_tlv_builder::add(uint16_t tag, const uint8_t *p, size_t n)
{
    // The length field has 16 bits. A larger n would spill into the tag when the halves are
    // combined, so the value is cut at 65535 bytes, without any sign to the caller.
    if (n > 0xFFFF)
        n = 0xFFFF;
    put32(b_, static_cast<uint32_t>(tag) << 16 | static_cast<uint32_t>(n));
    // A null p with a nonzero n reserves n zero bytes, which keeps the value in step with the
    // length already written.
    if (n && p)
        b_.insert(b_.end(), p, p + n);
    else
        b_.insert(b_.end(), n, 0);
    return *this;
}

// The words become little-endian bytes first and then go through add, so the length is four times
// their number. Tag 0x96 with two words gives the header 0x00960008, sent as 08 00 96 00, and 8
// bytes of value. An empty list leaves a bare header.
wmi_tlv_builder &wmi_tlv_builder::add_u32(uint16_t tag, std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        put32(v, w);
    return add(tag, v.data(), v.size());
}

// Gives the TLVs only; the command id is added when they are sent. With a bitmap of two words the
// result is 24 bytes: 4 + 8 for the parameter pair and 4 + 8 for the bitmap.
std::vector<uint8_t> wmi_log_cfg(uint32_t param, uint32_t value, const std::vector<uint32_t> &bitmap)
{
    wmi_tlv_builder t;
    t.add_u32(0x96, {param, value});
    // Without a bitmap the second TLV is left out altogether, not sent with length 0.
    if (!bitmap.empty()) {
        std::vector<uint8_t> v;
        for (uint32_t w : bitmap)
            put32(v, w);
        t.add(0x10, v.data(), v.size());
    }
    return t.bytes();
}

// Shortcut for a command whose whole body is one TLV of words; longer bodies use the builder
// directly, where calls to add can be chained.
std::vector<uint8_t> wmi_tlv_u32(uint16_t tag, std::initializer_list<uint32_t> words)
{
    wmi_tlv_builder t;
    t.add_u32(tag, words);
    return t.bytes();
}

// Puts the header word in front of TLVs that are already encoded and copies them unchanged,
// without checking that they walk cleanly.
std::vector<uint8_t> wmi_cmd_build(uint32_t cmd_id, const std::vector<uint8_t> &tlvs)
{
    std::vector<uint8_t> m;
    // The id fills the low 24 bits and the top byte goes out as zero, so id 0x5009 is sent as 09
    // 50 00 00. Bits above the 24 are dropped.
    put32(m, cmd_id & 0xFFFFFF);
    m.insert(m.end(), tlvs.begin(), tlvs.end());
    return m;
}

// Splits a received message into its id and a copy of the bytes after the header, so the event
// does not depend on the receive buffer. A message of exactly the header's length is valid and has
// an empty payload. The TLVs are not checked here.
bool wmi_event_parse(const uint8_t *p, size_t n, wmi_event &out)
{
    // Cleared before the length check, so after a failure the caller finds an empty event and not
    // the previous one.
    out = {};
    if (p == nullptr || n < WMI_HOST_HDR_LEN)
        return false;
    // An event id is read as 26 bits, two more than a command's: the low two bits of the fourth
    // byte belong to it and the other six are ignored. Bytes 01 50 00 04 therefore give 0x5001.
    out.id = (p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3] & 3) << 24;
    out.payload.assign(p + WMI_HOST_HDR_LEN, p + n);
    return true;
}

// Returns nullptr when neither table knows the id, so callers must test the result before printing
// it.
const char *wmi_cmd_name(uint32_t id)
{
    if (const char *n = lookup(kCmds, id))
        return n;
    const wmi_cmd_desc *c = wmi_cmd_find(id);
    return c != nullptr ? c->name : nullptr;
}
// Also nullptr for an id without a row; there is no second table to ask as there is for commands.
const char *wmi_event_name(uint32_t id) { return lookup(kEvents, id); }

// Lists the top-level TLVs without looking inside their values. Entries are appended to out, which
// is not cleared first. On false, out still holds the TLVs that were complete before the break,
// and the summary prints those. With n of 0 it succeeds and never reads p.
bool wmi_tlv_walk(const uint8_t *p, size_t n, std::vector<wmi_tlv> &out)
{
    size_t at = 0;
    while (at < n) {
        // One to three bytes left over cannot hold a header, so they count as a truncated walk.
        if (n - at < 4)
            return false;
        uint32_t h = get32(p + at);
        // The second cast keeps the low 16 bits, which are the length: 0x00960008 gives tag 0x96
        // and length 8.
        wmi_tlv t{static_cast<uint16_t>(h >> 16), static_cast<uint16_t>(h)};
        at += 4;
        // Compared with the bytes that remain, so a false length cannot carry the walk past the
        // end. at never exceeds n, so the subtraction cannot wrap. A value that ends exactly at n
        // is accepted.
        if (t.len > n - at)
            return false;
        out.push_back(t);
        at += t.len;
    }
    return true;
}

// Prints tag and length of each TLV, such as "[0x96:8 0x10:8]"; a body that breaks off keeps its
// good part and gets " truncated" after the bracket.
std::string wmi_tlv_summary(const uint8_t *p, size_t n)
{
    std::vector<wmi_tlv> tlvs;
    // A null pointer is fine for an empty body, since an empty vector's data() may be null; with a
    // nonzero length it is reported as truncated without being read.
    bool ok = p != nullptr ? wmi_tlv_walk(p, n, tlvs) : n == 0;
    std::string s = "[";
    char b[32];
    for (size_t i = 0; i < tlvs.size(); i++) {
        snprintf(b, sizeof b, "%s0x%x:%u", i ? " " : "", tlvs[i].tag, tlvs[i].len);
        s += b;
    }
    s += "]";
    return ok ? s : s + " truncated";
}

// The length printed is that of the payload, without the message header but with each TLV's own
// 4-byte header.
std::string wmi_event_line(const wmi_event &e)
{
    const char *name = wmi_event_name(e.id);
    // Holds only the part before the TLV list. snprintf cuts a longer text to fit, and the list,
    // whose size has no bound here, is joined on as a string.
    char b[96];
    snprintf(b, sizeof b, "wmi event 0x%x %s len %zu tlvs ", e.id, name ? name : "UNKNOWN", e.payload.size());
    return b + wmi_tlv_summary(e.payload.data(), e.payload.size());
}

// Takes the TLVs as they are before wmi_cmd_build, so n leaves out the id word and the length
// compares directly with an event line's.
std::string wmi_cmd_line(uint32_t cmd_id, const uint8_t *tlvs, size_t n)
{
    const char *name = wmi_cmd_name(cmd_id);
    char b[96];
    snprintf(b, sizeof b, "wmi cmd 0x%x %s len %zu tlvs ", cmd_id, name ? name : "UNKNOWN", n);
    return b + wmi_tlv_summary(tlvs, n);
}

// The return value is that of send_wait, passed on unchanged. The bytes live in a local vector
// that lasts until send_wait returns.
int wmi_host::send_cmd(uint32_t cmd_id, const std::vector<uint8_t> &tlvs, int timeout_ms)
{
    std::vector<uint8_t> m = wmi_cmd_build(cmd_id, tlvs);
    return htc_.send_wait(ep_, m.data(), m.size(), timeout_ms);
}

// False has two meanings: no message was obtained from the endpoint, or one came that was too
// short to parse. In the first case out is untouched, in the second it is empty. A caller that
// must go on waiting after a short message has to call again, as wait_event does.
bool wmi_host::next_event(wmi_event &out, int timeout_ms)
{
    htc_host::message m;
    if (!htc_.wait_msg(ep_, m, timeout_ms))
        return false;
    // A short message has been taken from the endpoint and is lost; short_ is the only trace of
    // it.
    if (!wmi_event_parse(m.payload.data(), m.payload.size(), out)) {
        short_++;
        return false;
    }
    return true;
}

// Events of other ids are handed to seen in the order they arrive and then dropped, not kept for a
// later wait. A caller that needs them must pass seen. out is written only when the wanted event
// comes.
bool wmi_host::wait_event(uint32_t id, wmi_event &out, int timeout_ms,
                          const std::function<void(const wmi_event &)> &seen)
{
    // One deadline for the whole call, so a stream of other events cannot prolong the wait. The
    // steady clock keeps it from shifting when the system time is set.
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Each round waits only for what is left: with 1000 ms allowed and another event after 300
        // ms, the next wait gets about 700. Time spent inside seen counts too.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_type::now()).count();
        // The cast rounds down, so less than a millisecond left ends the wait. A timeout of 0 or
        // less returns at once, without looking at messages that may already be there.
        if (left <= 0)
            return false;
        wmi_event e;
        if (!next_event(e, static_cast<int>(left))) {
            // Asked only after a failed read, so events that can still be read are handled first.
            // On a closed link the wait ends early; otherwise a short message or a time-out goes
            // back to the deadline check.
            if (htc_.link_closed())
                return false;
            continue;
        }
        if (e.id == id) {
            out = std::move(e);
            return true;
        }
        if (seen)
            seen(e);
    }
}

}  // namespace host
