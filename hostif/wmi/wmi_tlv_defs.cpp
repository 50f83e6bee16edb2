/*
 * WMI TLV definition tables and the shared parsed-command table: least
 * working form.
 *
 * The real tables list every command (1459 words) and event (1010 words)
 * of the interface; the WMI issues' own work fills them in here.  What
 * stands here are the definitions of a few commands and one event, chosen
 * so that every shape the parser knows is in use: fixed structures, fixed
 * and variable word arrays, byte arrays, arrays of structures with and
 * without per-element headers, and a command without TLVs.
 *
 * The definitions are constant and read without a lock from any thread.
 * The parsed-command table is set up once by the WMI set-up and then
 * written only by the command parser on "WLAN RT0".
 */
#include "hostif/wmi/wmi_tlv_defs.h"

#define F WMI_TLV_DEF_FIELD
#define ANY WMI_TLV_ANY_COUNT

static constexpr uint32_t wmi_tlv_cmd_defs[] = {
    /* pdev suspend: no TLVs. */
    WMI_TLV_DEF_REC(WMI_PDEV_SUSPEND_CMDID, 0),
    /* vdev create: the fixed part, then one tx/rx stream record per band. */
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
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_START_CMDID_DEF, 1),
    F(WMI_TLV_TAG_LATENCY_PROFILE_START_CMD, 8, 1, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_THRESH_CMDID_DEF, 1),
    F(WMI_TLV_TAG_LATENCY_PROFILE_THRESH_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_REPORT_CMDID_DEF, 0),
    WMI_TLV_DEF_REC(WMI_LATENCY_PROFILE_ENABLE_CMDID_DEF, 1),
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
    /* vdev WMM parameters: fixed part, then exactly four access-category
     * records and a fixed array of four words. */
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
    WMI_TLV_DEF_REC(WMI_INIT_CMDID_DEF, 6),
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
    /* value echo: one word. */
    WMI_TLV_DEF_REC(WMI_ECHO_CMDID_DEF, 1),
    F(WMI_TLV_TAG_ECHO, 4, 1, 0),
    /* log configuration: fixed part, then the module bitmap. */
    WMI_TLV_DEF_REC(WMI_DBGLOG_CFG_CMDID, 2),
    F(WMI_TLV_TAG_DBGLOG_CFG_CMD, 12, 1, 0),
    F(WMI_TLV_TAG_ARRAY_UINT32, 4, ANY, 1),
    /* recovery test: type and value. */
    WMI_TLV_DEF_REC(WMI_RECOVERY_TEST_CMDID_DEF, 1),
    F(WMI_TLV_TAG_RECOVERY_TEST_CMD, 8, 1, 0),
    /* resource manager: dynamic scheduling {enable, pdev id}; quotas and
     * latencies {count}, then {header, MHz, value} per channel. */
    WMI_TLV_DEF_REC(WMI_RESMGR_DYN_SCH_ENABLE_CMDID_DEF, 1),
    F(WMI_TLV_TAG_RESMGR_DYN_SCH_ENABLE_CMD, 12, 1, 0),
    WMI_TLV_DEF_REC(WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID_DEF, 2),
    F(WMI_TLV_TAG_RESMGR_CHAN_TIME_QUOTA_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
    WMI_TLV_DEF_REC(WMI_RESMGR_SET_CHAN_LATENCY_CMDID_DEF, 2),
    F(WMI_TLV_TAG_RESMGR_CHAN_LATENCY_CMD, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
};

static constexpr uint32_t wmi_tlv_evt_defs[] = {
    /* peer create and delete responses: {vdev id, MAC, status}. */
    WMI_TLV_DEF_REC(WMI_PEER_CREATE_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_CREATE_RESP_EVT, 20, 1, 0),
    WMI_TLV_DEF_REC(WMI_PEER_DELETE_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_DELETE_RESP_EVT, 20, 1, 0),
    /* peer association confirmation: {vdev id, MAC, status}. */
    WMI_TLV_DEF_REC(WMI_PEER_ASSOC_CONF_EVENTID, 1),
    F(WMI_TLV_TAG_PEER_ASSOC_CONF_EVT, 20, 1, 0),
    /* vdev start response: one 60-byte structure. */
    WMI_TLV_DEF_REC(WMI_VDEV_START_RESP_EVENTID, 1),
    F(WMI_TLV_TAG_VDEV_START_RESP_EVT, 60, 1, 0),
    /* log buffers: the records as one byte array. */
    WMI_TLV_DEF_REC(WMI_DBGLOG_EVENTID, 1),
    F(WMI_TLV_TAG_DBGLOG_ARRAY, 1, ANY, 1),
    /* resource manager's quota change: {mode}, then {header, MHz, quota}
     * per channel. */
    WMI_TLV_DEF_REC(WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID_DEF, 2),
    F(WMI_TLV_TAG_RESMGR_QUOTA_CHANGED_EVT, 8, 1, 0),
    F(WMI_TLV_TAG_ARRAY_STRUC, 12, ANY, 1),
};

#undef F
#undef ANY

/*
 * Each table's records by id, made at compile time: the id's position in
 * the table, found by bisection instead of a walk over every record before
 * it.  The walk that fills the index is the one a search would make (each
 * header says how many field words follow), and an id that appears twice
 * keeps its first record, as that search finds.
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

template <size_t N>
static int32_t wmi_tlv_index_find(const wmi_tlv_index<N> &x, uint32_t id)
{
    id &= 0xFFFFFFu;
    uint32_t lo = 0, hi = x.count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (x.id[mid] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < x.count && x.id[lo] == id ? (int32_t)x.pos[lo] : -1;
}

int32_t wmi_tlv_defs_rec_pos(uint32_t table, uint32_t id)
{
    if (table == WMI_TLV_DEFS_CMDS)
        return wmi_tlv_index_find(wmi_tlv_cmd_index, id);
    if (table == WMI_TLV_DEFS_EVENTS)
        return wmi_tlv_index_find(wmi_tlv_evt_index, id);
    return -1;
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

void wmi_tlv_parsed_tbl_setup(void)
{
    wmi_tlv_parsed_tbl_set(wmi_tlv_parsed_storage, WMI_TLV_PARSED_CAPACITY);
}

void wmi_tlv_parsed_tbl_set(wmi_parsed_ent *tbl, uint32_t capacity)
{
    wmi_tlv_parsed = tbl;
    wmi_tlv_parsed_cap = tbl ? capacity : 0;
}
