/*
 * Management frames for the host.
 *
 * The WLAN start-up calls wlan_mgmt_txrx_register once on the platform
 * thread: it registers the two management command tables and announces
 * the services, each pair logged as the host's management transmit
 * commands are.  Service 299 needs both bytes of a firmware configuration
 * pair; the firmware configuration sets them before the start-up.
 *
 * Commands run on "WLAN RT0".  A host frame (0x7008, 0x7009, 0x700F) is
 * checked against the bytes the host sent and handed to the air port of
 * the vdev's MAC (wal_tx_air_send, which copies it); its completion comes
 * back on the pdev's thread and is reported to the host by descriptor id,
 * one event (0x7006, 0x7009, 0x700C) or, while further frames are
 * outstanding, gathered into a bundle (0x7007) that goes out when it holds
 * 15 reports or 1000 µs after the last one.  Every command that names a
 * frame gets exactly one completion: a command that cannot be sent is
 * completed at once with an error status.
 *
 * Received management frames that the offload manager did not give to an
 * offload arrive in wlan_mgmt_rx_frame_handler on "WLAN RT0"; after the
 * drop checks they go to the host as event 0x7001.
 */
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/blockack.h"
#include "wal/wal_beacon.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/offldmgr.h"
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_pause.h"

#define WLAN_MGMT_LOG_MODULE 6u
#define WLAN_MGMT_LOG_INFO 3u
#define WLAN_MGMT_LOG_ERR 1u

/* The WMI event class of the module's events. */
#define WLAN_MGMT_EVT_CLASS 3u
/* Event sizes. */
#define WLAN_MGMT_COMPL_EVT_LEN 48u
#define WLAN_MGMT_OFFCHAN_EVT_LEN 20u
#define WLAN_MGMT_QOS_NULL_EVT_LEN 24u
#define WLAN_MGMT_RX_HDR_LEN 72u
/* Shortest frame the host may hand over: an 802.11 management header. */
#define WLAN_MGMT_TX_MIN_LEN 24u
/* Shortest beacon: header, time stamp, interval and capabilities. */
#define WLAN_MGMT_BCN_IES_OFF 36u
#define WLAN_MGMT_BCN_TID 18u
#define WLAN_MGMT_TIM_EID 5u
/* Host frames in flight at once. */
#define WLAN_MGMT_TX_CTXS 64u

static uint8_t wlan_mgmt_cfg_pair[2];

void wlan_mgmt_txrx_cfg_pair_set(uint8_t first, uint8_t second)
{
    wlan_mgmt_cfg_pair[0] = first;
    wlan_mgmt_cfg_pair[1] = second;
}

/* ---- tables -------------------------------------------------------------------------- */

#define E(h, id)                                                                                                       \
    {                                                                                                                  \
        (h), (id), 0, 0                                                                                                \
    }
static const wmi_dispatch_entry wlan_mgmt_a_entries[] = {
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_BCN_TMPL_SEND_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_NOP_7004_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_TX_LEGACY_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_VDEV_FRAME_A_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_VDEV_FRAME_B_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_FD_TMPL_CMDID),
    E(wlan_mgmt_wmi_cmd_hdlr, WMI_MGMT_PDEV_SETTING_CMDID),
};
static const wmi_dispatch_entry wlan_mgmt_b_entries[] = {
    E(wlan_mgmt_tx_wmi_dispatch, WMI_MGMT_TX_SEND_CMDID),
    E(wlan_mgmt_tx_wmi_dispatch, WMI_MGMT_OFFCHAN_TX_CMDID),
    E(wlan_mgmt_tx_wmi_dispatch, WMI_MGMT_QOS_NULL_TX_CMDID),
};
#undef E

static wmi_dispatch_tbl wlan_mgmt_a_tbl = {
    nullptr,
    0,
    0xFFFF,
    sizeof wlan_mgmt_a_entries / sizeof wlan_mgmt_a_entries[0],
    wlan_mgmt_a_entries,
    WMI_EXEC_MODE_INLINE,
};
static wmi_dispatch_tbl wlan_mgmt_b_tbl = {
    nullptr,
    0,
    0xFFFF,
    sizeof wlan_mgmt_b_entries / sizeof wlan_mgmt_b_entries[0],
    wlan_mgmt_b_entries,
    WMI_EXEC_MODE_INLINE,
};

static void wlan_mgmt_hooks_install(void);

void wlan_mgmt_txrx_register(wlan_ctx *dev)
{
    wmi_register_dispatch_table(&wlan_mgmt_a_tbl);
    wmi_register_dispatch_table(&wlan_mgmt_b_tbl);
    wlan_mgmt_hooks_install();
    if (wlan_mgmt_cfg_pair[0] != 0 && wlan_mgmt_cfg_pair[1] != 0)
        wlan_wmi_service_set(dev, 299);
    /* {service, the command it announces} */
    static const uint32_t pairs[][2] = {
        {76, WMI_MGMT_TX_SEND_CMDID}, {123, WMI_MGMT_OFFCHAN_TX_CMDID}, {264, WMI_MGMT_QOS_NULL_TX_CMDID}};
    for (const auto &p : pairs) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_INFO, "MGMT_TX_WMI_FROM_HOST register %d %d", p[0], p[1]);
        wlan_wmi_service_set(dev, p[0]);
    }
}

/* The context: the device it serves. */
struct wlan_mgmt_txrx_ctx {
    wlan_ctx *dev;
};

void *wlan_mgmt_txrx_init(wlan_ctx *dev)
{
    static wlan_mgmt_txrx_ctx ctx;
    ctx.dev = dev;
    wlan_mgmt_hooks_install();
    wal_ba_sender_register(wlan_mgmt_send_ba_action_cb);
    wal_ba_bar_sender_register(wlan_mgmt_send_bar_cb);
    /* The scan radio's peer follows the scan's foreign channels. */
    if (wlan_scan_sch *sch = wlan_scan_sch_get_ctx())
        (void)wlan_scan_sch_register(sch, SCAN_RADIO_SCAN_REQUESTER, scan_radio_foreign_chan_hdlr, nullptr);
    return &ctx;
}

/* ---- shared helpers ------------------------------------------------------------------ */

namespace {

wlan_mgmt_tx_counts g_tx_counts;

wmi_evt_buf *evt_alloc(uint32_t len)
{
    return len <= WMI_EVT_PAYLOAD_MAX ? wmi_event_alloc(WLAN_MGMT_EVT_CLASS, len) : wmi_event_alloc_large(len);
}

/* Where an event of len bytes from evt_alloc is written: a general
 * buffer's payload, or the data of the descriptor that carries a large
 * event. */
uint8_t *evt_body(wmi_evt_buf *e, uint32_t len) { return len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data; }

void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }

/* A command's fixed part: its bytes after the header (0 past them). */
struct fixed_view {
    const uint8_t *p;
    uint32_t bytes;
    uint32_t word(uint32_t i) const { return 4 * i + 4 <= bytes ? wmi_le32_get(p + 4 + 4 * i) : 0; }
};

bool fixed_get(const wmi_parsed_ent *tlvs, fixed_view *v)
{
    if (tlvs == nullptr || tlvs[0].value == nullptr)
        return false;
    v->p = static_cast<const uint8_t *>(tlvs[0].value);
    v->bytes = wmi_le32_get(v->p) & 0xFFFFu;
    return true;
}

/* The frame TLV of a command: its bytes and how many the host sent. */
const uint8_t *frame_tlv(const wmi_parsed_ent *tlvs, uint32_t *sent)
{
    *sent = tlvs[1].value != nullptr ? tlvs[1].count : 0;
    return *sent != 0 ? static_cast<const uint8_t *>(tlvs[1].value) : nullptr;
}

wlan_vdev *live_vdev(uint32_t vdev_id)
{
    wlan_vdev *v = wlan_vdev_get(vdev_id);
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

wal_pdev *vdev_pdev(const wlan_vdev *v)
{
    return v != nullptr && v->wal_vdev_ptr != nullptr ? v->wal_vdev_ptr->pdev : nullptr;
}

bool is_bridge(const wlan_vdev *v)
{
    return v->ic_opmode == WLAN_IC_OPMODE_AP && v->sub_opmode == WLAN_VDEV_SUBOPMODE_BRIDGE;
}

uint32_t mac_w0(const uint8_t *m)
{
    return (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
}

}  // namespace

const wlan_mgmt_tx_counts *wlan_mgmt_tx_counts_get(void) { return &g_tx_counts; }

/* ---- rates ----------------------------------------------------------------------------- */

#define WLAN_MGMT_RATE_2G 0x0103u
#define WLAN_MGMT_RATE_5G 0x0003u
#define WLAN_MGMT_RATE_6G 0x0003u
#define WLAN_MGMT_RATE_NONE 255u

/* Each vdev's configured rate plus one; 0: none. */
static uint32_t g_vdev_mgmt_rate[WLAN_MAX_VDEVS];

void wlan_mgmt_vdev_mgmt_rate_set(uint32_t vdev_id, uint32_t rate)
{
    if (vdev_id < WLAN_MAX_VDEVS)
        g_vdev_mgmt_rate[vdev_id] = rate == WLAN_MGMT_RATE_NONE ? 0 : (rate & 0xFFFFu) + 1;
}

uint32_t wlan_mgmt_default_rate(const wlan_vdev *vdev, uint32_t mhz)
{
    if (vdev != nullptr && vdev->ic_opmode == WLAN_IC_OPMODE_AP && vdev->sub_opmode == 0 &&
        vdev->vdev_id < WLAN_MAX_VDEVS && g_vdev_mgmt_rate[vdev->vdev_id] != 0)
        return g_vdev_mgmt_rate[vdev->vdev_id] - 1u;
    if (mhz < 3000)
        return WLAN_MGMT_RATE_2G;
    if (mhz >= 5925 && mhz <= 7125)
        return WLAN_MGMT_RATE_6G;
    return WLAN_MGMT_RATE_5G;
}

int32_t wlan_mgmt_tx_params_to_rate(uint32_t rate_word, uint32_t power_word, uint32_t *dword0, uint32_t *dword1)
{
    const uint32_t mcs = rate_word & 0xFu, nss = (rate_word >> 4) & 0xFu, pre = (rate_word >> 8) & 0xFu;
    const uint32_t bw = (rate_word >> 12) & 0x7u, gi = (rate_word >> 15) & 0x3u, retry = (rate_word >> 17) & 0xFu;
    const uint32_t chains = (rate_word >> 21) & 0xFFu;
    if (mcs > 13 || nss == 0 || nss > 8 || pre > 5 || bw > 4 || (rate_word >> 29) != 0 || (power_word >> 8) != 0)
        return -1;
    *dword0 = bw << 24 | gi << 20 | pre << 8 | (nss - 1) << 5 | mcs;
    *dword1 = retry | chains << 8 | (power_word & 0xFFu) << 16;
    WLAN_LOG(WLAN_MGMT_LOG_MODULE,
             WLAN_MGMT_LOG_INFO,
             "MGMT_TX_WMI_FROM_HOST: dword0=0x%x dword1=0x%x, subtype:%x, ppdu_info:0x%x multiplier:0x%x",
             *dword0,
             *dword1,
             0u,
             0u,
             1u);
    return 0;
}

/* ---- completions ----------------------------------------------------------------------- */

namespace {

/* A host frame in flight. */
struct tx_ctx {
    uint8_t used;
    uint8_t kind;
    uint8_t fc0;
    uint8_t mac;
    uint32_t desc_id;
    uint32_t vdev_id;
};
tx_ctx g_tx_ctx[WLAN_MGMT_TX_CTXS];

/* The completion bundle of the vdev manager. */
struct bundle {
    uint32_t enabled;
    int32_t outstanding;
    uint32_t held;
    uint32_t desc[WLAN_MGMT_BUNDLE_MAX];
    uint32_t status[WLAN_MGMT_BUNDLE_MAX];
    uint32_t ppdu[WLAN_MGMT_BUNDLE_MAX];
    int32_t rssi[WLAN_MGMT_BUNDLE_MAX];
    cmnos_timer timer;
    uint8_t timer_ready;
};
bundle g_bundle = {1, 0, 0, {}, {}, {}, {}, {}, 0};

void bundle_timer_fn(cmnos_timer *, uint32_t) { wlan_mgmt_tx_comp_bundle_flush(); }

void bundle_timer_arm(void)
{
    if (!g_bundle.timer_ready) {
        plat_timer_init(&g_bundle.timer, bundle_timer_fn, 0);
        g_bundle.timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        g_bundle.timer_ready = 1;
    }
    cmnos_timer_arm(&g_bundle.timer, WLAN_MGMT_BUNDLE_WAIT_US, 0);
}

void bundle_timer_stop(void)
{
    if (g_bundle.timer_ready && cmnos_timer_is_armed(&g_bundle.timer))
        cmnos_timer_disarm(&g_bundle.timer);
}

void bundle_send(void)
{
    const uint32_t n = g_bundle.held;
    if (n == 0)
        return;
    const uint32_t len = 8 + 4 * (4 + 4 * n) + 4;
    wmi_evt_buf *e = len <= WMI_EVT_MAX_LEN ? evt_alloc(len) : nullptr;
    if (len > WMI_EVT_MAX_LEN)
        WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_ERR, "WMI TX comp send bundle: bundle_evt_size:0x%x", len);
    if (e == nullptr) {
        g_tx_counts.evt_fail++;
    } else {
        uint8_t *p = evt_body(e, len);
        put32(p, WMI_TLV_TAG_MGMT_TX_BUNDLE << 16 | 4u);
        put32(p + 4, n);
        uint32_t off = 8;
        const uint32_t *arrays[4] = {
            g_bundle.desc, g_bundle.status, g_bundle.ppdu, reinterpret_cast<const uint32_t *>(g_bundle.rssi)};
        for (const uint32_t *a : arrays) {
            put32(p + off, WMI_TLV_TAG_ARRAY_UINT32 << 16 | 4 * n);
            off += 4;
            for (uint32_t i = 0; i < n; i++, off += 4)
                put32(p + off, a[i]);
        }
        put32(p + off, WMI_TLV_TAG_ARRAY_STRUC << 16);
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "WMI TX comp send bundle, num:%d, desc id=%d comp=%d",
                 n,
                 g_bundle.desc[0],
                 g_bundle.status[0]);
        wmi_event_send(e, WMI_MGMT_TX_BUNDLE_COMPL_EVENTID, len);
    }
    g_bundle.held = 0;
}

/* One report in its own event: 0x7006, 0x7009 or 0x700C by kind. */
void single_send(uint32_t kind, uint32_t desc_id, uint32_t status, uint32_t pdev_id, uint32_t ppdu_id, int32_t ack_rssi)
{
    uint32_t len = WLAN_MGMT_COMPL_EVT_LEN, tag = WMI_TLV_TAG_MGMT_TX_COMPL, id = WMI_MGMT_TX_COMPL_EVENTID;
    if (kind == WLAN_MGMT_TX_KIND_OFFCHAN)
        len = WLAN_MGMT_OFFCHAN_EVT_LEN, tag = WMI_TLV_TAG_OFFCHAN_TX_COMPL, id = WMI_OFFCHAN_DATA_TX_COMPL_EVENTID;
    else if (kind == WLAN_MGMT_TX_KIND_QOS_NULL)
        len = WLAN_MGMT_QOS_NULL_EVT_LEN, tag = WMI_TLV_TAG_QOS_NULL_TX_COMPL, id = WMI_QOS_NULL_TX_COMPL_EVENTID;
    wmi_evt_buf *e = evt_alloc(len);
    if (e == nullptr) {
        g_tx_counts.evt_fail++;
        if (kind == WLAN_MGMT_TX_KIND_OFFCHAN)
            WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_ERR, "OFFCHAN_DATA_TX_WMI_TXCOMP_SEND_EVT PKT NULL");
        else if (kind == WLAN_MGMT_TX_KIND_QOS_NULL)
            WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_ERR, " QOS_NULL_TX_WMI_FROM_HOST PKT NULL");
        else
            WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_ERR, "MGMT_TX_WMI_TXCOMP_SEND_EVT PKT NULL");
        return;
    }
    uint8_t *p = evt_body(e, len);
    put32(p, tag << 16 | (len - 4));
    put32(p + 4, desc_id);
    put32(p + 8, status);
    put32(p + 12, pdev_id);
    if (kind != WLAN_MGMT_TX_KIND_OFFCHAN) {
        put32(p + 16, ppdu_id);
        put32(p + 20, (uint32_t)ack_rssi);
    }
    if (kind == WLAN_MGMT_TX_KIND_MGMT) {
        const uint64_t now = plat_get_time_us();
        put32(p + 24, (uint32_t)now);
        put32(p + 28, (uint32_t)(now >> 32));
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "MGMT_TX_WMI_FROM_HOST_COMP desc_id=0x%x tx_status=0x%x ppdu_id:%d ack_rssi=%d",
                 desc_id,
                 status,
                 ppdu_id,
                 ack_rssi);
    }
    wmi_event_send(e, id, len);
}

}  // namespace

void wlan_mgmt_tx_comp_hdlr(uint32_t desc_id, uint32_t status, uint32_t pdev_index, uint32_t frame_type,
                            uint32_t ppdu_id, int32_t ack_rssi, uint32_t vdev_id)
{
    wlan_vdev *vdev = vdev_id < WLAN_MAX_VDEVS ? live_vdev(vdev_id) : nullptr;
    g_bundle.outstanding--;
    if (pdev_index < 4)
        g_tx_counts.comp_by_pdev[pdev_index]++;
    const uint32_t kind = (frame_type >> 8) & 0xFFu, pdev_id = pdev_index + 1;
    if (kind == WLAN_MGMT_TX_KIND_OFFCHAN || kind == WLAN_MGMT_TX_KIND_QOS_NULL) {
        single_send(kind, desc_id, status, pdev_id, ppdu_id, ack_rssi);
        return;
    }
    if ((frame_type & 0xFFu) == 0xB0u && vdev != nullptr && vdev->ic_opmode == WLAN_IC_OPMODE_AP) {
        wlan_vdev_event ev{};
        ev.code = WLAN_VDEV_EVT_AUTH_TX_DONE;
        const wal_pdev *pdev = vdev_pdev(vdev);
        ev.words[0] = pdev != nullptr ? pdev->cur_chan.mhz : 0;
        wlan_vdev_event_notify(vdev, &ev);
    }
    if (g_bundle.outstanding < 0) {
        cmnos_error_trace_record();
        g_bundle.outstanding = 0;
    }
    /* The bundle carries no pdev id: reports of other MACs go out alone,
     * with theirs. */
    if (pdev_index == 0 && g_bundle.enabled && (g_bundle.outstanding > 0 || g_bundle.held > 0)) {
        const uint32_t i = g_bundle.held++;
        g_bundle.desc[i] = desc_id;
        g_bundle.status[i] = status;
        g_bundle.ppdu[i] = ppdu_id;
        g_bundle.rssi[i] = ack_rssi;
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "WMI TX comp hold, idx:%d, desc id=%d, frame_type_subtype=0x%x, comp=%d",
                 i,
                 desc_id,
                 frame_type,
                 status);
        if (g_bundle.held < WLAN_MGMT_BUNDLE_MAX) {
            bundle_timer_arm();
        } else {
            bundle_timer_stop();
            bundle_send();
        }
        return;
    }
    single_send(WLAN_MGMT_TX_KIND_MGMT, desc_id, status, pdev_id, ppdu_id, ack_rssi);
}

void wlan_mgmt_tx_comp_bundle_flush(void) { bundle_send(); }

wlan_mgmt_bundle_view wlan_mgmt_tx_bundle_view(void) { return {g_bundle.outstanding, g_bundle.held, g_bundle.enabled}; }

void wlan_mgmt_tx_bundle_enable(uint32_t on) { g_bundle.enabled = on != 0; }

void wlan_mgmt_tx_outstanding_add(int32_t n) { g_bundle.outstanding += n; }

/* ---- host transmit --------------------------------------------------------------------- */

namespace {

/* Completes a frame that was never sent: status at once, as the WAL would. */
void tx_fail(uint32_t desc_id, uint32_t kind, uint32_t fc0, const wlan_vdev *vdev, uint32_t vdev_id, uint32_t status)
{
    g_tx_counts.refused++;
    g_bundle.outstanding++;
    const uint32_t mac = vdev != nullptr ? vdev->mac_id : 0;
    wlan_mgmt_tx_comp_hdlr(desc_id, status, mac, kind << 8 | fc0, 0, 0, vdev_id);
}

void tx_done(void *arg, uint32_t status, uint32_t ppdu_id, int32_t ack_rssi)
{
    tx_ctx *c = static_cast<tx_ctx *>(arg);
    const tx_ctx v = *c;
    *c = tx_ctx{};
    /* The host is given the completion type of the transmit status. */
    wlan_mgmt_tx_comp_hdlr(
        v.desc_id, wal_mgmt_tx_compl_type(status), v.mac, (uint32_t)v.kind << 8 | v.fc0, ppdu_id, ack_rssi, v.vdev_id);
}

/* Hands frame to the air of vdev's MAC; true when taken. */
bool tx_to_air(wlan_vdev *vdev, const uint8_t *frame, uint32_t len, uint32_t tid, uint32_t dword0, uint32_t dword1,
               uint32_t kind, uint32_t desc_id)
{
    wal_pdev *pdev = vdev_pdev(vdev);
    tx_ctx *c = nullptr;
    for (tx_ctx &x : g_tx_ctx)
        if (!x.used) {
            c = &x;
            break;
        }
    if (pdev == nullptr || c == nullptr)
        return false;
    *c = tx_ctx{1, (uint8_t)kind, frame[0], (uint8_t)vdev->mac_id, desc_id, vdev->vdev_id};
    g_bundle.outstanding++;
    const uint64_t rate = (uint64_t)dword1 << 32 | dword0;
    if (wal_tx_air_send(pdev, frame, len, tid, rate, vdev->vdev_id, tx_done, c) != 0) {
        g_bundle.outstanding--;
        *c = tx_ctx{};
        return false;
    }
    g_tx_counts.sent++;
    return true;
}

/* The rate words of a command: the host's parameters when valid, else the
 * default management rate.  False for parameters out of range. */
bool tx_rate(const wmi_parsed_ent *tlvs, uint32_t valid, const wlan_vdev *vdev, uint32_t *d0, uint32_t *d1)
{
    const wal_pdev *pdev = vdev_pdev(vdev);
    *d0 = wlan_mgmt_default_rate(vdev, pdev != nullptr ? pdev->cur_chan.mhz : 0);
    *d1 = 0;
    if (!valid)
        return true;
    if (tlvs[2].value == nullptr || tlvs[2].count == 0)
        return false;
    const uint8_t *e = static_cast<const uint8_t *>(tlvs[2].value);
    return wlan_mgmt_tx_params_to_rate(wmi_le32_get(e + 4), wmi_le32_get(e + 8), d0, d1) == 0;
}

}  // namespace

void wlan_mgmt_tx_send_wmi_cmd_handler(wmi_parsed_ent *tlvs, uint32_t cmd_id)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const uint32_t vdev_id = fx.word(0), desc_id = fx.word(1), mhz = fx.word(2), frame_len = fx.word(3);
    const uint32_t valid = fx.word(5), tx_flags = fx.word(6), tid = fx.word(7);
    const uint32_t kind = cmd_id == WMI_MGMT_OFFCHAN_TX_CMDID ? WLAN_MGMT_TX_KIND_OFFCHAN : WLAN_MGMT_TX_KIND_MGMT;
    uint32_t sent = 0;
    const uint8_t *f = frame_tlv(tlvs, &sent);
    const uint32_t fc0 = f != nullptr ? f[0] : 0;
    wlan_vdev *vdev = live_vdev(vdev_id);
    if (vdev == nullptr) {
        /* No record may name a missing vdev: the host still learns the
         * descriptor's fate. */
        g_tx_counts.no_vdev++;
        tx_fail(desc_id, kind, fc0, nullptr, vdev_id, WLAN_MGMT_TX_ST_REFUSED);
        return;
    }
    if (is_bridge(vdev)) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_ERR,
                 "wlan_mgmt_tx_send_wmi_cmd_handler: no frames are expected for Bridge VAP vdev_id = %d Discard frame",
                 vdev_id);
        g_tx_counts.bridge++;
        tx_fail(desc_id, kind, fc0, vdev, vdev_id, WLAN_MGMT_TX_ST_REFUSED);
        return;
    }
    /* The frame must be whole: a header at least, and no byte past what
     * the host sent. */
    if (f == nullptr || frame_len < WLAN_MGMT_TX_MIN_LEN || frame_len > sent || tid > 31) {
        tx_fail(desc_id, kind, fc0, vdev, vdev_id, WLAN_MGMT_TX_ST_REFUSED);
        return;
    }
    g_tx_counts.by_subtype[(f[0] >> 2) & 3u][(f[0] >> 4) & 0xFu]++;
    const wal_pdev *pdev = vdev_pdev(vdev);
    const uint32_t cur = pdev != nullptr ? pdev->cur_chan.mhz : 0;
    WLAN_LOG(WLAN_MGMT_LOG_MODULE,
             WLAN_MGMT_LOG_INFO,
             "MGMT_TX_WMI_FROM_HOST is_home_8/is_curr_8=0x%x mode_8/submode_8=0x%x pmac->mac_id=%d e_mac_id=%d",
             (mhz == 0 || mhz == cur) ? 0x101u : 0x100u,
             (uint32_t)vdev->ic_opmode << 8 | vdev->sub_opmode,
             vdev->mac_id,
             vdev->mac_id);
    const wlan_peer *peer = wlan_find_peer(vdev, f + 4);
    WLAN_LOG(WLAN_MGMT_LOG_MODULE,
             WLAN_MGMT_LOG_INFO,
             "MGMT_TX_WMI_FROM_HOST subtype=0x%02x addr=0x%04x%08x chanfreq=%d peer_rssi=%d peer_type=%d",
             f[0],
             (uint32_t)f[8] | (uint32_t)f[9] << 8,
             mac_w0(f + 4),
             mhz,
             0u,
             peer != nullptr ? peer->peer_type : 0xFFu);
    WLAN_LOG(WLAN_MGMT_LOG_MODULE,
             WLAN_MGMT_LOG_INFO,
             "MGMT_TX_WMI_FROM_HOST check_tag=%d tx_param_valid=%d cmd_ch=0x%x frame_len=%d tx_flags=0x%x "
             "desc_id=0x%x tid_num=%d ppdu_info=0x%x",
             1u,
             valid,
             mhz,
             frame_len,
             tx_flags,
             desc_id,
             tid,
             0u);
    uint32_t d0 = 0, d1 = 0;
    if (!tx_rate(tlvs, valid, vdev, &d0, &d1) || !tx_to_air(vdev, f, frame_len, tid, d0, d1, kind, desc_id))
        tx_fail(desc_id, kind, fc0, vdev, vdev_id, WLAN_MGMT_TX_ST_REFUSED);
    else
        wlan_rtt_11az_host_auth_tx(vdev, f, frame_len, 1); /* ranging counts the PASN frames sent */
}

void wlan_mgmt_qos_null_tx_hdlr(wmi_parsed_ent *tlvs)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const uint32_t vdev_id = fx.word(0), desc_id = fx.word(1), mhz = fx.word(2), frame_len = fx.word(3);
    const uint32_t valid = fx.word(5), tid = fx.word(7);
    uint32_t sent = 0;
    const uint8_t *f = frame_tlv(tlvs, &sent);
    const bool whole = f != nullptr && frame_len >= WLAN_MGMT_TX_MIN_LEN && frame_len <= sent;
    wlan_vdev *vdev = live_vdev(vdev_id);
    wlan_peer *peer = nullptr;
    if (whole && !(((f[0] >> 2) & 3u) == 2 && ((f[0] >> 4) & 7u) == 4))
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_ERR,
                 "QOS_NULL_TX_WMI_FROM_HOST: Host is not expected to use this command other than QoS null, frame "
                 "subtype = 0x%X ",
                 f[0]);
    bool ok = whole && vdev != nullptr;
    if (ok && vdev->ic_opmode != WLAN_IC_OPMODE_AP) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_ERR,
                 "QOS_NULL_TX_WMI_FROM_HOST: Command is expected only for AP VDEV wlan_vdev->ic_opmode= 0x%X ",
                 vdev->ic_opmode);
        ok = false;
    }
    if (ok) {
        peer = wlan_find_peer(vdev, f + 4);
        if (peer == nullptr || peer->wal_peer_ptr == nullptr || (peer->state & WLAN_PEER_ST_DEL_IN_PROG) != 0) {
            WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                     WLAN_MGMT_LOG_ERR,
                     "QOS_NULL_TX_WMI_FROM_HOST: Expected wlan peer value = 0x%X ",
                     (uint32_t)(uintptr_t)peer);
            ok = false;
        }
    }
    uint32_t d0 = 0, d1 = 0;
    ok = ok && tid <= 31 && tx_rate(tlvs, valid, vdev, &d0, &d1);
    if (ok) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "QOS_NULL_TX_WMI_FROM_HOST subtype=0x%02x addr=0x%04x%08x chanfreq=%d ",
                 f[0],
                 (uint32_t)f[8] | (uint32_t)f[9] << 8,
                 mac_w0(f + 4),
                 mhz);
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "QOS_NULL_TX_WMI_FROM_HOST tx_param_valid=%d  frame_len=%d  desc_id=0x%x tid_num=%d ppdu_info=0x%x",
                 valid,
                 frame_len,
                 desc_id,
                 tid,
                 0u);
        ok = tx_to_air(vdev, f, frame_len, WLAN_MGMT_TID_DEFAULT, d0, d1, WLAN_MGMT_TX_KIND_QOS_NULL, desc_id);
    }
    if (!ok) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_ERR,
                 "QOS_NULL_TX_WMI_FROM_HOST FAIL invalid input param vdev_id=%d, vdev_opmode=%x, desc_id=%d peer "
                 "=0x%X  ",
                 vdev_id,
                 vdev != nullptr ? vdev->ic_opmode : 0xFFu,
                 desc_id,
                 (uint32_t)(uintptr_t)peer);
        tx_fail(
            desc_id, WLAN_MGMT_TX_KIND_QOS_NULL, f != nullptr ? f[0] : 0, vdev, vdev_id, WLAN_MGMT_TX_ST_QOS_NULL_FAIL);
    }
}

void wlan_mgmt_tx_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    if (cmd_id == WMI_MGMT_QOS_NULL_TX_CMDID)
        wlan_mgmt_qos_null_tx_hdlr(tlvs);
    else if (cmd_id == WMI_MGMT_TX_SEND_CMDID || cmd_id == WMI_MGMT_OFFCHAN_TX_CMDID)
        wlan_mgmt_tx_send_wmi_cmd_handler(tlvs, cmd_id);
}

/* ---- table A --------------------------------------------------------------------------- */

namespace {

/* A locally sent frame's buffer holding a copy of the host's bytes. */
kbf *copy_buf(const uint8_t *f, uint32_t len)
{
    kbf *b = wlan_mgmt_buf_alloc(KBF_CB_LOCAL_BUILT, 0);
    if (b == nullptr)
        return nullptr;
    if (!kbf_len_set(b, len)) {
        wlan_mgmt_buf_free(b);
        return nullptr;
    }
    memcpy(kbf_frame(b), f, len);
    return b;
}

/* The peer a vdev's beacons go through: its own-address peer on its MAC,
 * else its BSS peer, with the beacon TID created the first time (null
 * when it has neither). */
wal_peer *bcn_peer(wal_vdev *wv)
{
    if (wv->pdev == nullptr || wv->pdev->mac_id >= WAL_VDEV_MAX_PDEVS)
        return nullptr;
    wal_peer *p = wv->own_peer[wv->pdev->mac_id] != nullptr ? wv->own_peer[wv->pdev->mac_id] : wv->bss_peer;
    if (p != nullptr && wal_peer_get_tid(p, WLAN_MGMT_BCN_TID) == nullptr) {
        wal_tid *t = nullptr;
        (void)ar_wal_peer_alloc_tid_with_flags(p, WLAN_MGMT_BCN_TID, &t, 0);
    }
    return p;
}

void bcn_done(void *arg, wal_peer *, kbf *, uint32_t, const void *)
{
    wlan_vdev *v = live_vdev((uint32_t)(uintptr_t)arg);
    if (v == nullptr)
        return;
    if (wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v->wal_vdev_ptr))
        st->ready = 1;
}

/* Walks the beacon's elements from offset 36, each bounded by the frame:
 * a TIM (at least DTIM count, period and bitmap control) with DTIM count 0
 * stores the next DTIM time and, with bitmap control bit 0, sets the
 * group-buffered flag. */
void bcn_tim_walk(wal_vdev *wv, wal_vdev_bcn_state *st, const uint8_t *f, uint32_t len)
{
    const uint32_t intval_tu = (uint32_t)f[32] | (uint32_t)f[33] << 8;
    for (uint32_t off = WLAN_MGMT_BCN_IES_OFF; off + 2 <= len;) {
        const uint32_t id = f[off], elen = f[off + 1];
        if (elen > len - off - 2)
            return;
        if (id == WLAN_MGMT_TIM_EID) {
            if (elen < 3)
                return;
            const uint32_t count = f[off + 2], period = f[off + 3], ctrl = f[off + 4];
            if (count == 0) {
                st->next_dtim = wal_vdev_get_bss_tsf64(wv) + (uint64_t)period * intval_tu * 1024u;
                if (ctrl & 1u)
                    st->bcn_flags |= WAL_BCN_F_MCAST_BUFFERED;
            }
            return;
        }
        off += 2 + elen;
    }
}

void bcn_tmpl_send(const wmi_parsed_ent *tlvs)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const uint32_t vdev_id = fx.word(0), frame_len = fx.word(1);
    uint32_t sent = 0;
    const uint8_t *f = frame_tlv(tlvs, &sent);
    wlan_vdev *vdev = live_vdev(vdev_id);
    wal_vdev *wv = vdev != nullptr ? vdev->wal_vdev_ptr : nullptr;
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(wv);
    if (st == nullptr || f == nullptr || frame_len < WLAN_MGMT_BCN_IES_OFF || frame_len > sent || !st->ready) {
        g_tx_counts.bcn_returned++;
        return;
    }
    kbf *b = copy_buf(f, frame_len);
    if (b == nullptr) {
        g_tx_counts.bcn_returned++;
        return;
    }
    kbf_cb_get(b)->cb_flags |= 3u << KBF_CB_KIND_SHIFT;
    st->ready = 0;
    st->bcn_flags &= (uint8_t)~WAL_BCN_F_MCAST_BUFFERED;
    const wal_local_cb cb = {reinterpret_cast<void *>((uintptr_t)vdev_id), bcn_done};
    if (wal_local_frame_send_with_rate(wv->pdev, bcn_peer(wv), WLAN_MGMT_BCN_TID, b, 0, &cb, WAL_RATE_DEFAULT, 0, 0) !=
        0) {
        wlan_mgmt_buf_free(b);
        st->ready = 1;
        g_tx_counts.bcn_returned++;
        return;
    }
    g_tx_counts.bcn_sent++;
    bcn_tim_walk(wv, st, f, frame_len);
}

void legacy_tx(const wmi_parsed_ent *tlvs)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const uint32_t vdev_id = fx.word(0), frame_len = fx.word(4);
    uint32_t sent = 0;
    const uint8_t *f = frame_tlv(tlvs, &sent);
    wlan_vdev *vdev = live_vdev(vdev_id);
    if (vdev == nullptr || f == nullptr || frame_len < WLAN_MGMT_TX_MIN_LEN || frame_len > sent) {
        g_tx_counts.legacy_returned++;
        return;
    }
    const uint32_t w0 = fx.word(1), w1 = fx.word(2);
    const uint8_t mac[6] = {
        (uint8_t)w0, (uint8_t)(w0 >> 8), (uint8_t)(w0 >> 16), (uint8_t)(w0 >> 24), (uint8_t)w1, (uint8_t)(w1 >> 8)};
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    if (peer == nullptr && vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        peer = wlan_find_peer(vdev, vdev->mac_addr);
    kbf *b = copy_buf(f, frame_len);
    if (b == nullptr || wlan_mgmt_local_send_tid17(vdev, peer, b, nullptr) != 0) {
        g_tx_counts.legacy_returned++;
        return;
    }
    g_tx_counts.legacy_sent++;
}

uint32_t g_mac_frame_word[WLAN_MAX_PDEVS];
uint32_t g_pdev_setting[WLAN_MAX_PDEVS][2];

/* 0x7002 and 0x700A: taken for an active vdev whose TID 18 is not kicked. */
void vdev_frame_params(uint32_t cmd_id, const wmi_parsed_ent *tlvs)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const wlan_vdev *vdev = live_vdev(fx.word(0));
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0 ||
        (vdev->pause_flags & WLAN_VDEV_PAUSE_F_TID18_KICK) != 0)
        return;
    if (cmd_id == WMI_MGMT_VDEV_FRAME_A_CMDID && vdev->mac_id < WLAN_MAX_PDEVS)
        g_mac_frame_word[vdev->mac_id] = fx.word(3);
    g_tx_counts.vdev_frame_cmds++;
}

/* 0x7010: pdev id 0 sets every MAC, 1 MAC 0; higher ids are recorded in
 * the error trace and set MAC id - 1 when that MAC exists. */
void pdev_setting(const wmi_parsed_ent *tlvs)
{
    fixed_view fx;
    if (!fixed_get(tlvs, &fx))
        return;
    const uint32_t pdev_id = fx.word(0), a = fx.word(1), b = fx.word(2);
    const uint32_t macs =
        g_pdev_p != nullptr && g_pdev_p->pdev_count < WLAN_MAX_PDEVS ? g_pdev_p->pdev_count : WLAN_MAX_PDEVS;
    if (pdev_id >= 2)
        cmnos_error_trace_record();
    for (uint32_t m = 0; m < macs; m++)
        if (pdev_id == 0 || m + 1 == pdev_id) {
            g_pdev_setting[m][0] = a;
            g_pdev_setting[m][1] = b;
        }
}

}  // namespace

void wlan_mgmt_wmi_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    switch (cmd_id) {
    case WMI_MGMT_BCN_TMPL_SEND_CMDID: bcn_tmpl_send(tlvs); return;
    case WMI_MGMT_TX_LEGACY_CMDID: legacy_tx(tlvs); return;
    case WMI_MGMT_VDEV_FRAME_A_CMDID:
    case WMI_MGMT_VDEV_FRAME_B_CMDID: vdev_frame_params(cmd_id, tlvs); return;
    case WMI_MGMT_FD_TMPL_CMDID: (void)wlan_vdev_fd_tmpl_cmd_hdlr(tlvs); return;
    case WMI_MGMT_PDEV_SETTING_CMDID: pdev_setting(tlvs); return;
    default: return;
    }
}

/* ---- the WMI core's hooks for 0x7001 and 0x7006 ------------------------------------ */

/* Room a hooked command is parsed in: the largest frame a command carries,
 * its fixed part and the padding the parser may add. */
#define WLAN_MGMT_HOOK_SCRATCH 4608u

/* The WMI core hands 0x7001 and 0x7006 here with the buffer: the command
 * is parsed in a copy, run, and the buffer goes back to HTC in every case. */
static void wlan_mgmt_special(uint32_t cmd_id, uint32_t ep, hif_nbuf *buf)
{
    alignas(4) static uint8_t scratch[WLAN_MGMT_HOOK_SCRATCH];
    if (buf == nullptr)
        return;
    wmi_parsed_ent *out = nullptr;
    const uint32_t len = buf->data != nullptr ? buf->len : 0;
    if (len <= WLAN_MGMT_HOOK_SCRATCH - 512u) {
        memcpy(scratch, buf->data, len);
        if (wmi_tlv_parse_cmd(scratch, len, WLAN_MGMT_HOOK_SCRATCH, cmd_id, &out) != 0)
            out = nullptr;
    }
    if (out == nullptr) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_ERR, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x%x", cmd_id);
        if (cmd_id == WMI_MGMT_BCN_TMPL_SEND_CMDID)
            g_tx_counts.bcn_returned++;
        else
            g_tx_counts.legacy_returned++;
    } else {
        wlan_mgmt_wmi_cmd_hdlr(nullptr, cmd_id, out, len);
    }
    wmi_special_cmd_buf_return(ep, buf);
}

static void wlan_mgmt_bcn_hook(void *, uint32_t ep, hif_nbuf *buf)
{
    wlan_mgmt_special(WMI_MGMT_BCN_TMPL_SEND_CMDID, ep, buf);
}

static void wlan_mgmt_legacy_hook(void *, uint32_t ep, hif_nbuf *buf)
{
    wlan_mgmt_special(WMI_MGMT_TX_LEGACY_CMDID, ep, buf);
}

/* Installs both hooks once the WMI context exists (the start-up's
 * registration may come before it; the module init comes after). */
static void wlan_mgmt_hooks_install(void)
{
    if (wmi_svc_ctx *c = wmi_svc_ctx_get()) {
        c->special_7001 = wlan_mgmt_bcn_hook;
        c->special_7006 = wlan_mgmt_legacy_hook;
    }
}

uint32_t wlan_mgmt_mac_frame_word(uint32_t mac) { return mac < WLAN_MAX_PDEVS ? g_mac_frame_word[mac] : 0; }

uint32_t wlan_mgmt_pdev_setting(uint32_t mac, uint32_t i)
{
    return mac < WLAN_MAX_PDEVS && i < 2 ? g_pdev_setting[mac][i] : 0;
}

/* ---- management receive ------------------------------------------------------ */

static uint32_t wlan_mgmt_rx_frames;
static const offldmgr_rxbuf *wlan_mgmt_rx_last;
static wlan_mgmt_rx_drops wlan_mgmt_rx_drop_counts;

/* The vdev a frame is for: the one whose address is the receiver, else
 * the one whose address is the BSSID (address 3). */
static wlan_vdev *wlan_mgmt_rx_vdev(wlan_ctx *dev, const uint8_t *frame, uint32_t len)
{
    if (dev == nullptr || len < 24)
        return nullptr;
    for (uint32_t pass = 0; pass < 2; pass++)
        for (wlan_vdev *v : dev->vdev_tbl)
            if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 &&
                memcmp(v->mac_addr, frame + (pass == 0 ? 4 : 16), 6) == 0)
                return v;
    return nullptr;
}

/* A chain's RSSI word: 0x80 when the chain has no reading, else dBm + 96. */
static uint32_t rx_chain_word(int8_t rssi)
{
    const uint8_t raw = (uint8_t)rssi;
    return raw == 0x80u || raw == 0x20u ? 0x80u : (uint32_t)(rssi + 96);
}

uint32_t wlan_mgmt_rx_evt_build(uint8_t *out, uint32_t room, const offldmgr_rxbuf *buf, uint32_t mac)
{
    if (out == nullptr || buf == nullptr || buf->frame == nullptr || buf->len > WLAN_MGMT_RX_FRAME_MAX)
        return 0;
    const uint32_t padded = (buf->len + 3u) & ~3u;
    const uint32_t total = WLAN_MGMT_RX_HDR_LEN + 4 + padded;
    if (total > room)
        return 0;
    memset(out, 0, total);
    put32(out, WMI_TLV_TAG_MGMT_RX_HDR << 16 | (WLAN_MGMT_RX_HDR_LEN - 4));
    uint8_t *h = out + 4;
    const uint32_t mhz = buf->chan_mhz;
    const uint32_t chan = mhz >= 5955   ? (mhz - 5950) / 5
                          : mhz >= 5000 ? (mhz - 5000) / 5
                          : mhz == 2484 ? 14u
                          : mhz >= 2412 ? (mhz - 2407) / 5
                                        : 0u;
    uint32_t best = 0;
    for (uint32_t c = 0; c < 4; c++) {
        const uint32_t w = rx_chain_word(buf->rssi_chain[c]);
        put32(h + 24 + 4 * c, w);
        if (w != 0x80u && w > best)
            best = w;
    }
    put32(h + 0, chan);
    put32(h + 4, best);
    put32(h + 16, buf->len);
    put32(h + 20, buf->desc_status);
    put32(h + 40, (uint32_t)buf->tsf);
    put32(h + 44, (uint32_t)(buf->tsf >> 32));
    put32(h + 48, mhz);
    put32(h + 52, mac + 1);
    put32(out + WLAN_MGMT_RX_HDR_LEN, WMI_TLV_TAG_ARRAY_BYTE << 16 | padded);
    memcpy(out + WLAN_MGMT_RX_HDR_LEN + 4, buf->frame, buf->len);
    return total;
}

/* Sends the frame to the host as 0x7001. */
static void rx_forward(const offldmgr_rxbuf *buf, const uint8_t *f, uint32_t mac)
{
    const uint32_t len = WLAN_MGMT_RX_HDR_LEN + 4 + ((buf->len + 3u) & ~3u);
    wmi_evt_buf *e = evt_alloc(len);
    if (e == nullptr) {
        wlan_mgmt_rx_drop_counts.evt_fail++;
        return;
    }
    uint8_t *body = evt_body(e, len);
    /* The handler has bounded the frame: the event always fits it. */
    const uint32_t built = wlan_mgmt_rx_evt_build(body, len, buf, mac);
    A_ASSERT(built == len);
    const uint32_t seq = ((uint32_t)f[22] | (uint32_t)f[23] << 8) >> 4;
    WLAN_LOG(WLAN_MGMT_LOG_MODULE,
             WLAN_MGMT_LOG_INFO,
             "FORWARD_TO_HOST: mgmt pkt, Ch_VdevActCnt_ToHost=0x%08x MacId_Type_Subtype=0x%06x Seq=%04d(0x%03x) "
             "Addr2=0x%04x 0x%08x RssiComb_Ch0_Ch1=0x%06x monMode_emaSupp_compList=0x%06x",
             buf->chan_mhz << 16 | 1u,
             mac << 16 | ((f[0] >> 2) & 3u) << 8 | ((f[0] >> 4) & 0xFu),
             seq,
             seq,
             (uint32_t)f[14] | (uint32_t)f[15] << 8,
             mac_w0(f + 10),
             wmi_le32_get(body + 8) << 16 | (wmi_le32_get(body + 28) & 0xFFu) << 8 | (wmi_le32_get(body + 32) & 0xFFu),
             0u);
    wmi_event_send(e, WMI_MGMT_RX_EVENTID, len);
}

void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac)
{
    if (buf == nullptr)
        return;
    const uint8_t *f = buf->frame;
    const uint32_t len = f != nullptr ? buf->len : 0;
    wlan_vdev *vdev = peer != nullptr ? peer->vdev : wlan_mgmt_rx_vdev(dev, f, len);
    if (vdev != nullptr && is_bridge(vdev)) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "wlan_mgmt_rx_frame_handler: received rx frame for Bridge VAP vdevid = %d ",
                 vdev->vdev_id);
        wlan_mgmt_rx_drop_counts.bridge++;
        offldmgr_buf_release(buf);
        return;
    }
    if (len <= WLAN_MGMT_RX_MIN_LEN || (buf->desc_status & 0x1u) != 0 ||
        wlan_mgmt_rx_drop_check(f, len, (uint16_t)buf->desc_err) != 0) {
        wlan_mgmt_rx_drop_counts.checks++;
        offldmgr_buf_release(buf);
        return;
    }
    const uint32_t type = (f[0] >> 2) & 3u, subtype = (f[0] >> 4) & 0xFu;
    const bool is_null = type == 2 && (subtype == 4 || subtype == 12);
    /* The receive path hands a frame from an unknown sender over with the
     * vdev's own peer: known is a peer of the transmitter's address. */
    const bool known = peer != nullptr && memcmp(peer->mac, f + 10, 6) == 0;
    if (is_null && !known) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "_wlan_mgmt_rx_frame_handler Droping frame from non associated Peer type=0x%x subtype=0x%x bNull=%d",
                 type,
                 subtype,
                 1u);
        wlan_mgmt_rx_drop_counts.unknown_null++;
        if (vdev != nullptr)
            (void)wlan_peer_deauth_unknown_sender(vdev, f + 10);
        offldmgr_buf_release(buf);
        return;
    }
    if (len > WLAN_MGMT_RX_FRAME_MAX || len < 24) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_ERR,
                 "Drop mgmt as size = %d limit = %d subtype = 0x%x seq no = %d",
                 len,
                 WLAN_MGMT_RX_FRAME_MAX,
                 subtype,
                 0u);
        wlan_mgmt_rx_drop_counts.too_long++;
        offldmgr_buf_release(buf);
        return;
    }
    if (vdev != nullptr && vdev->mac_id != mac)
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "mac id mismatch:rx:%x vdev:%x, frame: %x\n",
                 mac,
                 vdev->mac_id,
                 f[0]);
    if (type == 0 && subtype == 11)
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "CONN_DBG_RX: AUTH from MAC_addr %04x%08x seq_num=%d tx_status=%d",
                 (uint32_t)f[14] | (uint32_t)f[15] << 8,
                 mac_w0(f + 10),
                 ((uint32_t)f[22] | (uint32_t)f[23] << 8) >> 4,
                 0u);
    /* A known peer's EML notification is taken here (and still goes to
     * the host). */
    if (type == 0 && subtype == 13 && known && len > 24 && f[24] == WLAN_EML_OMN_CATEGORY)
        (void)wlan_emlsr_action_frame_handler(peer, f, len);
    wlan_mgmt_rx_frames++;
    wlan_mgmt_rx_last = buf;
    rx_forward(buf, f, mac);
    offldmgr_buf_release(buf);
}

const wlan_mgmt_rx_drops *wlan_mgmt_rx_drops_get(void) { return &wlan_mgmt_rx_drop_counts; }

uint32_t wlan_mgmt_rx_frame_count(void)
{
    return wlan_mgmt_rx_frames;
}

const offldmgr_rxbuf *wlan_mgmt_rx_last_frame(void)
{
    return wlan_mgmt_rx_last;
}

void wlan_mgmt_rx_frame_count_reset(void)
{
    wlan_mgmt_rx_frames = 0;
    wlan_mgmt_rx_last = nullptr;
    wlan_mgmt_rx_drop_counts = wlan_mgmt_rx_drops{};
}

void wlan_mgmt_txrx_reset(void)
{
    bundle_timer_stop();
    g_tx_counts = wlan_mgmt_tx_counts{};
    for (tx_ctx &c : g_tx_ctx)
        c = tx_ctx{};
    g_bundle.outstanding = 0;
    g_bundle.held = 0;
    g_bundle.enabled = 1;
    memset(g_mac_frame_word, 0, sizeof g_mac_frame_word);
    memset(g_pdev_setting, 0, sizeof g_pdev_setting);
    memset(g_vdev_mgmt_rate, 0, sizeof g_vdev_mgmt_rate);
    wlan_mgmt_rx_frame_count_reset();
}

void wlan_mgmt_buf_chain_free(kbf *chain)
{
    if (chain == nullptr)
        return;
    const uint8_t pool = chain->pool_tag;
    bool mixed = false;
    uint32_t n = 0;
    for (const kbf *b = chain; b != nullptr && n < KBF_LIST_MAX; b = b->chain_next, n++)
        if (b->pool_tag != pool && b->pool_tag != KBF_TAG_1992)
            mixed = true;
    if (mixed)
        cmnos_error_trace_record();
    wlan_mgmt_buf_free(chain);
}
