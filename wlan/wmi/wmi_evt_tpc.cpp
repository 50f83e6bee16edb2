/*
 * The host's transmit-power-control (TPC) statistics report: four WMI
 * events in a row, built in the pdev's TPC statistics buffer and sent as
 * class-0 events that point into it.
 *
 * Called on "WLAN BE" by the pdev command handler.  The four events lie
 * one after another in the buffer, each behind room for its HTC and WMI
 * headers, so none overwrites another still on its way to the host; a new
 * report is refused while events of the last one are still out (their
 * completions, on any thread, count them back atomically).  An event that
 * is too large for the pipe or the buffer is skipped and the next is
 * still tried.
 */
#include "wlan/wmi/wlan_wmi_evt.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_tpc.h"
#include "wlan/wlan_dev.h"

#define WMI_TPC_LOG_MODULE 7
#define WMI_TPC_LOG_INFO 1
#define WMI_TPC_LOG_ERR 5

#define WMI_TPC_REG_MASK_EXT 0x1u
#define WMI_TPC_REG_MASK 0xFu
#define WMI_TPC_EMPTY_ARRAY_BYTES 4u

uint8_t g_wmi_tpc_ext_report;
uint32_t g_wmi_tpc_ext_id;

static uint8_t *put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
    return p + 4;
}

static uint32_t tpc_hdr_bytes(uint32_t ext) { return ext ? 20u : 16u; }

static uint8_t *put_empty(uint8_t *p, uint32_t tag) { return put32(p, WMI_TLV_HDR(tag, 0)); }

uint32_t wlan_wmi_tpc_event_size(uint32_t index, uint32_t ext)
{
    uint32_t h = tpc_hdr_bytes(ext);
    switch (index) {
    case 0:
        return h + WAL_TPC_CONFIG_BYTES + wal_tpc_reg_section_bytes(ext ? WMI_TPC_REG_MASK_EXT : WMI_TPC_REG_MASK) +
               4 * WMI_TPC_EMPTY_ARRAY_BYTES;
    case 1:
    case 2:
        return h + 3 * WMI_TPC_EMPTY_ARRAY_BYTES + wal_tpc_rates_section_bytes(index) + 2 * WMI_TPC_EMPTY_ARRAY_BYTES;
    default:
        return h + 5 * WMI_TPC_EMPTY_ARRAY_BYTES + WAL_TPC_CTL_SECTION_BYTES;
    }
}

void wmi_tpc_stats_event_complete(void *arg, uint32_t status)
{
    (void)status;
    WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_INFO, "DISPLAY_TPC_STATS: wmi_tpc_stats_event_complete");
    if (arg != nullptr)
        __atomic_fetch_sub(static_cast<uint32_t *>(arg), 1u, __ATOMIC_ACQ_REL);
}

/* Writes event index's payload at d (size bytes, already zeroed). */
static void tpc_fill(uint8_t *d, uint32_t index, uint32_t pdev, uint32_t idx, uint32_t ext)
{
    uint8_t *p = d;
    if (ext) {
        p = put32(p, WMI_TLV_HDR(0x443, 16));
        p = put32(p, g_wmi_tpc_ext_id);
        p = put32(p, pdev);
        p = put32(p, index);
        p = put32(p, 0);
    } else {
        p = put32(p, WMI_TLV_HDR(0x38C, 12));
        p = put32(p, pdev);
        p = put32(p, 0);
        p = put32(p, index);
    }
    switch (index) {
    case 0:
        p += wal_pdev_fill_tpc_config(p, idx);
        p += wal_pdev_get_reg_power_array(idx, p, ext ? WMI_TPC_REG_MASK_EXT : WMI_TPC_REG_MASK);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        break;
    case 1:
    case 2:
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        p += wal_pdev_get_tpc_rates_array(idx, p, index);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        break;
    default:
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_STRUC);
        p = put_empty(p, WMI_TLV_TAG_ARRAY_UINT16);
        wal_pdev_get_ctl_array(idx, p);
        break;
    }
}

static void tpc_log_sizes(uint32_t index, uint32_t size, const uint8_t *d, uint32_t ext)
{
    switch (index) {
    case 0: {
        uint32_t mask = ext ? WMI_TPC_REG_MASK_EXT : WMI_TPC_REG_MASK;
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR,
                 "DISPLAY_TPC_STATS: 1st event tpcEvSize is %lu wal_pdev_get_reg_array_len is %lu reg_mask is %u", size,
                 wal_pdev_reg_power_bitrev(0, mask), mask);
        break;
    }
    case 1:
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: event starting ptr is %lu tpcEvSize %u", d,
                 size);
        break;
    case 2:
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: event3 tpcEvSize %u", size);
        break;
    default:
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: event starting ptr is %lu", d);
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: event4 tpcEvSize %u", size);
        WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: wal_pdev_get_ctl_array_len is %lu",
                 wal_pdev_get_ctl_array_len(0, 1));
        break;
    }
}

static void tpc_alloc_failed(void)
{
    WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: WMI tpc stats evt, allocation failed!");
}

void wlan_wmi_send_tpc_stats(void *ignored, uint32_t pdev)
{
    (void)ignored;
    /* Only the device (0) and the first pdev (1) have a TPC record; any
     * other id would select a record that does not exist. */
    if (pdev > 1) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t idx = 0;
    uint8_t *buf = wlan_dev_tpc_stats_buf(idx);
    if (buf == nullptr) {
        tpc_alloc_failed();
        return;
    }
    uint32_t *inflight = &g_pdev_p->tpc_inflight[idx];
    /* The buffer still holds events the host has not taken. */
    if (__atomic_load_n(inflight, __ATOMIC_ACQUIRE) != 0) {
        tpc_alloc_failed();
        return;
    }
    uint32_t ext = g_wmi_tpc_ext_report != 0;
    uint32_t limit = wlan_wmi_svc_msg_size(pdev);
    if (limit > WMI_EVT_MAX_LEN)
        limit = WMI_EVT_MAX_LEN;
    uint32_t off = 0;
    for (uint32_t index = 0; index < 4; index++) {
        uint32_t size = (wlan_wmi_tpc_event_size(index, ext) + 3u) & ~3u;
        uint8_t *d = buf + off + WMI_TPC_EVT_HEADROOM;
        tpc_log_sizes(index, size, d, ext);
        if (size > limit) {
            WLAN_LOG(WMI_TPC_LOG_MODULE, WMI_TPC_LOG_ERR, "DISPLAY_TPC_STATS: Event size exceeds WMI_SVC_MSG_SIZE!!");
            continue;
        }
        if (off + WMI_TPC_EVT_HEADROOM + size > WLAN_TPC_STATS_BUF_BYTES) {
            tpc_alloc_failed();
            continue;
        }
        wmi_evt_buf *e = wlan_wmi_event_alloc_c0(size);
        if (e == nullptr) {
            tpc_alloc_failed();
            continue;
        }
        memset(d, 0, size);
        tpc_fill(d, index, pdev, idx, ext);
        e->data = d;
        e->comp_cb = wmi_tpc_stats_event_complete;
        e->comp_arg = inflight;
        __atomic_fetch_add(inflight, 1u, __ATOMIC_ACQ_REL);
        wmi_event_send(e, ext ? WMI_TPC_STATS_EXT_EVENTID : WMI_TPC_STATS_EVENTID, size);
        off += WMI_TPC_EVT_HEADROOM + size;
    }
}
