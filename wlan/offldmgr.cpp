/*
 * Offload manager.
 *
 * The WMI service set-up installs the event hook once.  The module init
 * (on "WLAN RT0") installs the handlers of thread messages 1 (received
 * non-data frames) and 87 (synchronisation).  Offloads register their
 * non-data handlers on RT0; the receive dispatch runs there too, one frame
 * at a time, so the context needs no lock.  The WMI event filter and the
 * management receive hook list run on their caller's thread and only read
 * their slots.
 *
 * A received frame is written by the hardware: its class is taken only
 * after the header of that class fits in the buffer, and the elements of a
 * beacon are walked with every length checked against the end, so that no
 * BSSID, TIM or rates element is read past the frame.
 */
#include "wlan/offldmgr.h"
#include "wlan/offldmgr_testing.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_sch.h"

#include <cstring>

#include "ftm/ftm_rx.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_dup_chk.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_flush.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_main.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_vdev.h"

#define OFLD_LOG_MODULE 6u
#define OFLD_LOG_INFO 3u
#define OFLD_LOG_ERR 1u

#define OFLD_RT0_THREAD 1u
#define OFLD_WMI_NAME 3u
#define OFLD_SUMMARY_EVERY 5u

/* Filter statuses. */
#define OFLD_WMI_TAKEN 24u
#define OFLD_WMI_DROP 28u
#define OFLD_WMI_RET_TAKEN 4u
#define OFLD_WMI_RET_DROP 1u

/* Stops the management receive hook walk. */
#define OFLD_MGMT_RX_STOP 28u

namespace {

uint32_t g_wmi_hook_name;

struct ofld_wmi_slot {
    offldmgr_wmi_filter_t hook;
    void *arg;
    uint8_t spare;
    uint8_t refcnt;
};

struct ofld_ctx {
    offldmgr_nondata_entry nondata[OFLDMGR_NONDATA_IDS + 1];
    uint32_t dropped;
    offldmgr_vdev_evt_hook_t vdev_hooks[OFLDMGR_VDEV_EVT_HOOKS];
    offldmgr_wmi_filter_t wmi_filters[OFLDMGR_WMI_FILTERS];
    ofld_wmi_slot wmi_slot;
    offldmgr_mgmt_rx_hook_t mgmt_rx_hooks[OFLDMGR_MGMT_RX_HOOKS];
    uint32_t wmi_dropped;
    offldmgr_mgmt_hist_rec hist[OFLDMGR_MGMT_HIST];
    uint32_t hist_idx;
    offldmgr_nondata_stats stats;
    uint32_t host_fwd_bitmap;     /* vdev 0's management subtypes to forward */
    uint32_t sync_msgs;
    uint32_t fw_rx_drops; /* ring frames without a record or a message */
};

ofld_ctx g_ofld;
uint32_t g_offldmgr_init;

bool on_rt0(void)
{
    return cmnos_thread_get_current_id() == OFLD_RT0_THREAD;
}

uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

/* ---- WMI event hook ------------------------------------------------------------- */

int offldmgr_register_wmi_hook(uint32_t name, wmi_send_hook_fn hook)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr)
        return -1;
    c->send_hook = hook;
    c->send_hook_arg = nullptr;
    g_wmi_hook_name = hook != nullptr ? name : 0;
    return 0;
}

uint32_t offldmgr_wmi_hook_name(void)
{
    return g_wmi_hook_name;
}

/* ---- init and messages -------------------------------------------------------------- */

/* Message 1: p1 the peer, p2 the buffer; or, from the WAL receive path,
 * p1 its record, no buffer and p3 the record's length, which goes to the
 * factory test's receive handler. */
static void offldmgr_rx_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    if (p2 == 0 && (p3 == WAL_RX_FRAME_MSG_BYTES || p3 == WAL_RX_FRAME_MSG_RTT_BYTES)) {
        ftm_rx_frame_msg((wal_rx_frame_msg *)(uintptr_t)p1, p3);
        return;
    }
    offldmgr_rx_msg_hdlr((wlan_peer *)(uintptr_t)p1, (offldmgr_rxbuf *)(uintptr_t)p2);
}

/* Message 87 brackets the pending receive message with the vdev manager's
 * synchronisation objects; the platform's message layer has none, so
 * the message is only counted. */
static void offldmgr_sync_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    g_ofld.sync_msgs++;
}

/* ---- frames of the firmware receive ring ------------------------------------------ */

/* A frame the WAL receive path hands over on "WLAN BE" travels to the
 * pdev's thread as message 1; its release gives the status buffers back
 * to "WLAN BE".  Each frame holds at least one of its pdev's status
 * buffers until that release, so with a record for every status buffer
 * of every pdev a burst that "WLAN RT0" has not caught up with never
 * finds the records gone; a frame whose message finds the thread's queue
 * full is given back and counted with the frames without a record. */
#define OFLDMGR_FW_RX_RECS (WAL_RX_STAT_BUFS * WAL_SOC_MAX_PDEVS)
struct offldmgr_fw_rx_rec {
    offldmgr_rxbuf buf; /* first: the release callback gets this record */
    wal_pdev *pdev;
    wal_rx_stat_node *chain;
    uint32_t used;
};
static offldmgr_fw_rx_rec g_fw_rx[OFLDMGR_FW_RX_RECS];

static void offldmgr_fw_rx_release(offldmgr_rxbuf *buf)
{
    offldmgr_fw_rx_rec *r = reinterpret_cast<offldmgr_fw_rx_rec *>(buf);
    if (r < g_fw_rx || r >= g_fw_rx + OFLDMGR_FW_RX_RECS || __atomic_load_n(&r->used, __ATOMIC_ACQUIRE) == 0)
        return;
    wal_pdev *pdev = r->pdev;
    wal_rx_stat_node *chain = r->chain;
    __atomic_store_n(&r->used, 0, __ATOMIC_RELEASE);
    wal_rx_fw_frame_release(pdev, chain);
}

static void offldmgr_fw_rx_frame(wal_pdev *pdev, wal_peer *peer, const wal_rx_fw_frame_info *fi, const uint8_t *rx_hdr)
{
    (void)peer;
    wal_rx_stat_node *chain = fi->msdu[0].node;
    offldmgr_fw_rx_rec *r = nullptr;
    for (offldmgr_fw_rx_rec &x : g_fw_rx)
        if (__atomic_exchange_n(&x.used, 1u, __ATOMIC_ACQ_REL) == 0) {
            r = &x;
            break;
        }
    if (r == nullptr || chain == nullptr) {
        g_ofld.fw_rx_drops++;
        wal_rx_fw_frame_release(pdev, chain);
        return;
    }
    chain->wnext = nullptr;
    for (uint32_t i = 1; i < fi->n_msdu; i++)
        if (fi->msdu[i].node != nullptr) {
            fi->msdu[i].node->wnext = chain->wnext;
            chain->wnext = fi->msdu[i].node;
        }
    r->pdev = pdev;
    r->chain = chain;
    offldmgr_rxbuf *b = &r->buf;
    memset(b, 0, sizeof(*b));
    b->frame = fi->frame;
    b->len = fi->len;
    b->buf_flags = (pdev->mac_id & 3u) << 14;
    /* The receive status the receive path wrote in the frame's header
     * (8 a decrypt or MIC failure, 16 or 64 another error the MAC found):
     * it selects the error classes and travels in the host's event, so a
     * frame that failed is never handed on as good. */
    b->desc_status = rx_hdr[WAL_RX_HDR_STATUS];
    for (uint32_t c = 0; c < OFLDMGR_RX_CHAINS; c++)
        b->rssi_chain[c] = (int8_t)rx_hdr[WAL_RX_HDR_CHAIN + 4 * c];
    /* The channel the MAC heard it on, else the one it is tuned to. */
    b->chan_mhz = (uint32_t)rx_hdr[WAL_RX_HDR_MHZ] | (uint32_t)rx_hdr[WAL_RX_HDR_MHZ + 1] << 8;
    if (b->chan_mhz == 0 && pdev->mac_id < WAL_SOC_MAX_PDEVS)
        b->chan_mhz = hwio_read(WAL_AIR_REG(pdev->mac_id, WAL_AIR_CHAN));
    b->tsf = (uint64_t)rx_hdr[WAL_RX_HDR_TSF] | (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 1] << 8 |
             (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 2] << 16 | (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 3] << 24 |
             (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 4] << 32 | (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 5] << 40 |
             (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 6] << 48 | (uint64_t)rx_hdr[WAL_RX_HDR_TSF + 7] << 56;
    b->release = offldmgr_fw_rx_release;
    b->owner = r;
    wal_tx_air_rx_note(pdev, fi->frame, fi->len);
    void *wp = wal_tx_air_rx_peer(pdev, fi->frame, fi->len);
    cmnos_thread_blk *t = pdev->owner != nullptr ? pdev->owner : cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    if (t == nullptr ||
        cmnos_thread_msg_send(t, OFLDMGR_RX_MSG, 0, (uint32_t)(uintptr_t)wp, (uint32_t)(uintptr_t)b, 0) == 0) {
        g_ofld.fw_rx_drops++;
        offldmgr_buf_release(b);
    }
}

void offldmgr_init(wlan_ctx *dev)
{
    (void)dev;
    wal_rx_frame_handler_register(nullptr, offldmgr_fw_rx_frame);
    wlan_thread_comm_func_register(OFLDMGR_RX_MSG, cmnos_msg_fn_call(offldmgr_rx_msg));
    wlan_thread_comm_func_register(OFLDMGR_SYNC_MSG, cmnos_msg_fn_call(offldmgr_sync_msg_hdlr));
    g_offldmgr_init = 1;
}

uint32_t offldmgr_is_init(void)
{
    return g_offldmgr_init;
}

void offldmgr_reset(void)
{
    memset(&g_ofld, 0, sizeof(g_ofld));
}

void *offldmgr_get_ctx(void)
{
    if (!on_rt0()) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &g_ofld;
}

/* ---- non-data registration ------------------------------------------------------ */

int offldmgr_register_nondata(uint32_t name_id, offldmgr_nondata_hdlr_t handler, void *arg, uint32_t mask)
{
    if (offldmgr_get_ctx() == nullptr)
        return -1;
    if (name_id >= OFLDMGR_NONDATA_IDS + 1)
        return 3;
    offldmgr_nondata_entry *e = &g_ofld.nondata[name_id];
    WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "OFLD reg nondata name=0x%x, refcnt:0x%x", name_id, e->refcnt);
    if (e->refcnt != 0 && (e->handler != handler || e->arg != arg)) {
        cmnos_error_trace_record();
        return -1;
    }
    e->handler = handler;
    e->arg = arg;
    e->mask = mask;
    e->spare = 0;
    e->refcnt++;
    return 0;
}

int offldmgr_deregister_nondata(uint32_t name_id)
{
    if (offldmgr_get_ctx() == nullptr)
        return -1;
    if (name_id >= OFLDMGR_NONDATA_IDS + 1)
        return 3;
    offldmgr_nondata_entry *e = &g_ofld.nondata[name_id];
    WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "OFLD dereg nondata name=%d ref_cnt=%d", name_id, e->refcnt);
    if (e->refcnt > 1)
        e->refcnt--;
    else
        memset(e, 0, sizeof(*e));
    return 0;
}

const offldmgr_nondata_entry *offldmgr_nondata_entry_get(uint32_t name_id)
{
    return name_id <= OFLDMGR_NONDATA_DEFAULT ? &g_ofld.nondata[name_id] : nullptr;
}

const offldmgr_nondata_stats *offldmgr_nondata_stats_get(void)
{
    g_ofld.stats.dropped = g_ofld.dropped;
    return &g_ofld.stats;
}

/* ---- frame classification ------------------------------------------------------- */

#define OFLD_FC_TYPE_MGMT 0u
#define OFLD_FC_TYPE_CTRL 1u
#define OFLD_FC_TYPE_DATA 2u
#define OFLD_MGMT_HDR_LEN 24u
#define OFLD_DATA_HDR_LEN 24u
#define OFLD_CTRL_MIN_LEN 10u         /* frame control, duration, RA */
#define OFLD_BAR_LEN 20u              /* ... TA, BAR control, starting sequence */
#define OFLD_CTRL_SUBTYPE_BAR 8u

uint32_t offldmgr_frame_class(const uint8_t *frame, uint32_t len)
{
    if (frame == nullptr || len < 2)
        return OFLD_FRM_NONE;
    /* A frame of a protocol version above 0 is discarded without
     * indication. */
    if ((frame[0] & 3u) != 0)
        return OFLD_FRM_NONE;
    const uint32_t type = (frame[0] >> 2) & 3u;
    const uint32_t subtype = (frame[0] >> 4) & 0xFu;
    switch (type) {
    case OFLD_FC_TYPE_MGMT: {
        if (len < OFLD_MGMT_HDR_LEN)
            return OFLD_FRM_NONE;
        static const uint32_t mgmt_cls[16] = {
            OFLD_FRM_MGMT,   OFLD_FRM_MGMT,        OFLD_FRM_MGMT,   OFLD_FRM_MGMT,
            OFLD_FRM_PROBE_REQ, OFLD_FRM_PROBE_RESP, OFLD_FRM_MGMT, OFLD_FRM_MGMT,
            OFLD_FRM_BEACON, OFLD_FRM_MGMT,        OFLD_FRM_DISASSOC, OFLD_FRM_AUTH,
            OFLD_FRM_DEAUTH, OFLD_FRM_ACTION,      OFLD_FRM_ACTION_NOACK, OFLD_FRM_MGMT,
        };
        return mgmt_cls[subtype];
    }
    case OFLD_FC_TYPE_CTRL:
        if (subtype == OFLD_CTRL_SUBTYPE_BAR)
            return len >= OFLD_BAR_LEN ? OFLD_FRM_BAR : OFLD_FRM_NONE;
        return len >= OFLD_CTRL_MIN_LEN ? OFLD_FRM_CTRL : OFLD_FRM_NONE;
    case OFLD_FC_TYPE_DATA:
        return len >= OFLD_DATA_HDR_LEN ? OFLD_FRM_DATA : OFLD_FRM_NONE;
    default:
        return OFLD_FRM_NONE;   /* extension frames */
    }
}

/* Beacon and probe response body: timestamp 8, interval 2, capability 2. */
#define OFLD_BCN_FIXED_LEN 12u
#define OFLD_EID_RATES 1u
#define OFLD_EID_TIM 5u
#define OFLD_TIM_MIN_LEN 4u

int offldmgr_bcn_ies_find(const uint8_t *frame, uint32_t len, offldmgr_bcn_ies *out)
{
    out->tim_ofs = 0;
    out->rates_ofs = 0;
    if (frame == nullptr || len < OFLD_MGMT_HDR_LEN + OFLD_BCN_FIXED_LEN)
        return -1;
    uint32_t pos = OFLD_MGMT_HDR_LEN + OFLD_BCN_FIXED_LEN;
    while (pos < len) {
        if (len - pos < 2)
            return -1;
        const uint32_t eid = frame[pos];
        const uint32_t elen = frame[pos + 1];
        if (elen > len - pos - 2)
            return -1;
        if (eid == OFLD_EID_TIM && out->tim_ofs == 0 && elen >= OFLD_TIM_MIN_LEN)
            out->tim_ofs = pos;
        if (eid == OFLD_EID_RATES && out->rates_ofs == 0 && elen >= 1)
            out->rates_ofs = pos;
        pos += 2 + elen;
    }
    return 0;
}

/* The BSS peer of an active plain station vdev whose BSSID is the
 * beacon's (address 3), or null. */
static wlan_peer *offldmgr_bcn_peer_match(const uint8_t *frame)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr)
        return nullptr;
    const uint8_t *bssid = frame + 16;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
            continue;
        if (v->ic_opmode != WLAN_IC_OPMODE_STA || (v->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0)
            continue;
        if (v->bss_peer != nullptr && memcmp(v->bss_peer->mac, bssid, 6) == 0)
            return v->bss_peer;
    }
    return nullptr;
}

/* ---- the non-data dispatch ------------------------------------------------------ */

void offldmgr_buf_release(offldmgr_rxbuf *buf)
{
    if (buf != nullptr && buf->release != nullptr)
        buf->release(buf);
}

static void offldmgr_count_drop(void)
{
    g_ofld.dropped++;
    g_ofld.stats.drop_cnt++;
}

static void offldmgr_summary(uint32_t status)
{
    offldmgr_nondata_stats *s = &g_ofld.stats;
    s->since_summary++;
    if (s->since_summary < OFLD_SUMMARY_EVERY && s->drop_cnt == s->drop_at_summary)
        return;
    WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO,
             "_ofld_nondata_hdlr: status = 0x%x pkt_rcv_cnt = 0x%x, drop_cnt 0x%x, fwdcnt 0x%x", status,
             s->pkt_rcv_cnt, s->drop_cnt, s->fwdcnt);
    s->since_summary = 0;
    s->drop_at_summary = s->drop_cnt;
}

/* Offers the frame to every registered handler whose mask meets cls, then,
 * when the status is still 0, to the default entry.  The status with every
 * result OR-ed in. */
static uint32_t offldmgr_handler_walk(wlan_peer *peer, offldmgr_rxbuf *buf, uint32_t cls, uint32_t status)
{
    for (uint32_t id = 0; id <= OFLDMGR_NONDATA_DEFAULT; id++) {
        if (id == OFLDMGR_NONDATA_DEFAULT && status != 0)
            break;
        offldmgr_nondata_entry *e = &g_ofld.nondata[id];
        if (e->handler == nullptr || (e->mask & cls) == 0)
            continue;
        const uint32_t r = e->handler(e->arg, peer, buf);
        if (r == 0)
            continue;
        WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "_ofld_nondata_hdlr: status_h8/sub_sts_8/ofld_id_16:0x%x frmtyp = 0x%x",
                 (status << 24) | ((r & 0xFFu) << 16) | id, cls);
        if (r & OFLD_RES_FWD_HANDLED)
            e->cnt_res2++;
        if (r & OFLD_RES_CONSUMED)
            e->cnt_res1++;
        status |= r;
    }
    return status;
}

#define OFLD_SCAN_RADIO_SKIP (OFLD_FRM_DISASSOC | OFLD_FRM_AUTH | OFLD_FRM_DEAUTH | OFLD_FRM_ACTION)

/* Management frames other than disassociation, authentication,
 * deauthentication and action may release a scan-radio AP's start pause. */
static void offldmgr_scan_radio_check(wlan_peer *peer, uint32_t cls)
{
    if ((cls & OFLD_FRM_MGMT) == 0 || (cls & 0xE0000000u) != 0 || (cls & (OFLD_SCAN_RADIO_SKIP & ~OFLD_FRM_MGMT)) != 0)
        return;
    if (peer != nullptr) {
        if (peer->vdev != nullptr)
            scan_radio_allow_tx_on_dfs_ofld_nondata_hdlr(peer->vdev);
        return;
    }
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr)
        return;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0)
            scan_radio_allow_tx_on_dfs_ofld_nondata_hdlr(v);
    }
}

#define OFLD_DESC_FWD_FLAGS 0x118u
#define OFLD_DESC_FWD_ACTION 0x8u

/* 1 to forward the frame to the host, 0 to drop it; *status may become 2. */
static uint32_t offldmgr_fwd_decision(const offldmgr_rxbuf *buf, uint32_t cls, uint32_t *status)
{
    const uint32_t flags = buf->desc_flags & OFLD_DESC_FWD_FLAGS;
    const uint32_t bitmap = g_ofld.host_fwd_bitmap;
    const bool mgmt = (cls & OFLD_FRM_MGMT) != 0 && (cls & 0xE0000000u) == 0;
    if (mgmt && flags != 0 && bitmap != 0) {
        const uint32_t subtype = (buf->frame[0] >> 4) & 0xFu;
        if (bitmap & (1u << subtype)) {
            *status = OFLD_RES_FWD_HANDLED;
            return 1;
        }
    }
    if (bitmap == 0 && flags != 0 && (cls & 0x4000u) && (buf->desc_flags & OFLD_DESC_FWD_ACTION))
        return 1;
    if (*status & OFLD_RES_FWD)
        return 1;
    if (*status == 0 || (*status & OFLD_RES_FWD_HANDLED))
        return 1;
    return 0;
}

#define OFLD_DATA_SUBTYPE_NULL 4u
/* The peer's one record serves every non-data kind: use index 0. */
#define OFLD_DUP_CHK_USE 0u
#define OFLD_DATA_SUBTYPE_QOS_NULL 12u

void _ofld_nondata_hdlr(wlan_peer *peer, wlan_pdev *mac, offldmgr_rxbuf *buf)
{
    if (!on_rt0() || mac == nullptr) {
        offldmgr_buf_release(buf);
        cmnos_error_trace_record();
        return;
    }
    g_ofld.stats.pkt_rcv_cnt++;
    if (buf == nullptr || buf->frame == nullptr) {
        WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_ERR,
                 "offldmgr_non_data_handler: Received rx buf as null for peer = 0x%x  mac_id =0x%X rxbuf =0x%X", peer,
                 mac, buf);
        offldmgr_buf_release(buf);
        cmnos_error_trace_record();
        return;
    }

    uint32_t cls;
    if (buf->desc_err & 0x2u)
        cls = OFLD_FRM_DESC_ERR1;
    else if (buf->desc_err & 0x1u)
        cls = OFLD_FRM_DESC_ERR0;
    else if (buf->desc_status & 0x20u)
        cls = OFLD_FRM_DESC_STATUS;
    else
        cls = offldmgr_frame_class(buf->frame, buf->len);

    /* A frame too short for its class's header, or an extension frame, is
     * not read any further. */
    if (cls == OFLD_FRM_NONE) {
        offldmgr_buf_release(buf);
        offldmgr_count_drop();
        offldmgr_summary(0);
        return;
    }

    const bool err_cls = (cls & 0xE0000000u) != 0;
    if (!err_cls && peer != nullptr && peer->wal_peer_ptr != nullptr &&
        wlan_rx_dup_chk_fail(peer->wal_peer_ptr, buf->frame, buf->len, &peer->rx_dup_rec, OFLD_DUP_CHK_USE) != 0) {
        offldmgr_buf_release(buf);
        offldmgr_count_drop();
        offldmgr_summary(0);
        return;
    }

    if (!err_cls) {
        if (cls == OFLD_FRM_DATA) {
            const uint32_t subtype = (buf->frame[0] >> 4) & 0xFu;
            if (subtype == OFLD_DATA_SUBTYPE_NULL || subtype == OFLD_DATA_SUBTYPE_QOS_NULL)
                WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "_ofld_non_data_hdlr: peer = 0x%x addr1 0x%x addr2 = 0x%x",
                         peer, le32(buf->frame + 4), le32(buf->frame + 10));
        } else if (cls == OFLD_FRM_BEACON || cls == OFLD_FRM_PROBE_RESP) {
            offldmgr_bcn_ies ies;
            if (offldmgr_bcn_ies_find(buf->frame, buf->len, &ies) != 0) {
                /* An element runs past the frame: nothing of it is used. */
                offldmgr_buf_release(buf);
                offldmgr_count_drop();
                offldmgr_summary(0);
                return;
            }
            if (cls == OFLD_FRM_BEACON && peer == nullptr)
                peer = offldmgr_bcn_peer_match(buf->frame);
            /* A scan in progress hears the access points around. */
            if (wlan_scan_mgr *sm = wlan_scan_mgr_get())
                (void)wlan_scan_mgr_bcn_recv(sm, buf->chan_mhz, buf->frame, buf->len);
        }
    }

    /* Ranging sees every frame first; there are no multi-link or
     * frame-protection consumers. */
    uint32_t status = 0;
    if (wlan_rtt_nondata_rx_handler(peer, cls, buf) == 1)
        status = OFLD_RES_CONSUMED;
    status = offldmgr_handler_walk(peer, buf, cls, status);
    offldmgr_scan_radio_check(peer, cls);

    if (offldmgr_fwd_decision(buf, cls, &status) != 0) {
        g_ofld.stats.fwdcnt++;
        wlan_mgmt_rx_frame_handler(peer, g_pdev_p, buf, mac->mac_id);
    } else {
        offldmgr_buf_release(buf);
        offldmgr_count_drop();
    }
    offldmgr_summary(status);
}

#define OFLD_BUF_MAC_SHIFT 14u
#define OFLD_MACS 3u

void offldmgr_rx_msg_hdlr(wlan_peer *peer, offldmgr_rxbuf *buf)
{
    if (peer != nullptr && (peer->wal_peer_ptr != nullptr || peer->vdev != nullptr)) {
        const uint32_t mac = peer->vdev != nullptr ? peer->vdev->mac_id : 0;
        _ofld_nondata_hdlr(peer, wlan_get_pdev(g_pdev_p, mac), buf);
        return;
    }
    const uint32_t mac = buf != nullptr ? (buf->buf_flags >> OFLD_BUF_MAC_SHIFT) & 3u : OFLD_MACS;
    const uint32_t macs = g_pdev_p != nullptr ? g_pdev_p->dev_count : 0;
    if (mac < macs && mac < OFLD_MACS)
        g_ofld.stats.no_peer[mac]++;
    offldmgr_buf_release(buf);
}

/* ---- scan radio ----------------------------------------------------------------- */

#define WLAN_VDEV_FLAG_SCAN_RADIO (1u << 4)

/* Runs the checks that need nothing of the vdev pause (not active, not a
 * scan-radio vdev, not on the home channel); the unpause itself is not
 * done. */
void scan_radio_allow_tx_on_dfs_ofld_nondata_hdlr(wlan_vdev *vdev)
{
    if ((vdev->vdev_state & WLAN_VDEV_STATE_ACTIVE) == 0) {
        WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO,
                 "scan_radio_allow_tx_on_dfs_ofld_nondata_hdlr Vdev is not Up/Active vdev_id = %d vdev_active = %d\n",
                 vdev->mac_id, 0u);
        return;
    }
    if ((vdev->vdev_flags & WLAN_VDEV_FLAG_SCAN_RADIO) == 0)
        return;
}

/* ---- the scan radio's peer around foreign channels ----------------------------- */

/* The TIDs of the scan radio's peer that follow its foreign channels, the
 * flush reason and the pause module of the transmit control. */
#define SCAN_RADIO_TID_MASK 0x40000000u
#define SCAN_RADIO_FLUSH_REASON 0x200u
#define SCAN_RADIO_TX_CTRL_REQ 13u
/* Scan flag bits 13 and 14 of the request, carried in the event. */
#define SCAN_RADIO_EVT_FLAGS (WLAN_SCAN_F_EVT_BIT13 | WLAN_SCAN_F_EVT_BIT14)

void scan_radio_foreign_chan_hdlr(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg)
{
    (void)sch;
    (void)arg;
    if (evt == nullptr || (evt->type != WLAN_SCAN_EVT_FOREIGN_CHAN && evt->type != WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT))
        return;
    wlan_vdev *vdev = wlan_vdev_get(evt->vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0)
        return;
    wlan_pdev *pmac = vdev->dev != nullptr ? wlan_get_pdev(vdev->dev, vdev->mac_id) : nullptr;
    if (pmac == nullptr) {
        WLAN_LOG(
            OFLD_LOG_MODULE, OFLD_LOG_INFO, "SCAN_RADIO_SUPPORT_DBUG WMI_SCAN_EVENT_FOREIGN_CHANNEL_ENTRY pmac NULL");
        return;
    }
    wlan_peer *peer = vdev->bss_peer;
    wal_peer *wp = peer != nullptr ? static_cast<wal_peer *>(peer->wal_peer_ptr) : nullptr;
    if (wp == nullptr || (evt->flags & SCAN_RADIO_EVT_FLAGS) == 0)
        return;
    if (evt->type == WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT) {
        (void)_wal_peer_flush_tids(wp, SCAN_RADIO_TID_MASK, SCAN_RADIO_FLUSH_REASON, 0);
        wal_peer_tx_ctrl_req(wp, SCAN_RADIO_TX_CTRL_REQ, SCAN_RADIO_TID_MASK);
        return;
    }
    if (vdev->vdev_flags & WLAN_VDEV_FLAG_SCAN_RADIO) {
        const uint32_t dfs = pmac->cur_chan.flags & 1u;
        WLAN_LOG(OFLD_LOG_MODULE,
                 OFLD_LOG_INFO,
                 "SCAN_RADIO_SUPPORT_DBUG WMI_SCAN_EVENT_FOREIGN_CHANNEL_ENTRY DFS_Flag = %d channel = %d",
                 dfs,
                 pmac->cur_chan.mhz);
        if (dfs)
            return;
    }
    (void)wal_peer_tx_ctrl_req_send(wp, SCAN_RADIO_TX_CTRL_REQ, SCAN_RADIO_TID_MASK, 0, nullptr, 0);
}

/* ---- WMI, vdev and management hooks ------------------------------------------- */

int offldmgr_register_wmi(void *arg)
{
    ofld_wmi_slot *s = &g_ofld.wmi_slot;
    WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "OFLD reg wmi name=0x%x, refcnt:0x%x", OFLD_WMI_NAME, s->refcnt);
    if (s->refcnt != 0 && s->arg != arg) {
        cmnos_error_trace_record();
        return -1;
    }
    s->hook = offldmgr_wmi_evt_filter;
    s->arg = arg;
    s->refcnt++;
    return 0;
}

void offldmgr_host_fwd_bitmap_set(uint32_t bitmap)
{
    g_ofld.host_fwd_bitmap = bitmap;
}

int offldmgr_wmi_filter_set(uint32_t idx, offldmgr_wmi_filter_t filter)
{
    if (idx >= OFLDMGR_WMI_FILTERS)
        return -1;
    g_ofld.wmi_filters[idx] = filter;
    return 0;
}

uint32_t offldmgr_wmi_evt_filter(void *ctx, uint32_t event_id, void *buf, uint32_t len)
{
    for (uint32_t i = 0; i < OFLDMGR_WMI_FILTERS; i++) {
        offldmgr_wmi_filter_t f = g_ofld.wmi_filters[i];
        if (f == nullptr)
            continue;
        const uint32_t st = f(ctx, event_id, buf, len);
        WLAN_LOG(OFLD_LOG_MODULE, OFLD_LOG_INFO, "OFLD drop wmi evt, id=%d, len:%d status:%d", event_id, len, st);
        if (st == OFLD_WMI_TAKEN)
            return OFLD_WMI_RET_TAKEN;
        if (st == OFLD_WMI_DROP) {
            g_ofld.wmi_dropped++;
            return OFLD_WMI_RET_DROP;
        }
    }
    return 0;
}

uint32_t offldmgr_wmi_evt_dropped(void)
{
    return g_ofld.wmi_dropped;
}

int offldmgr_vdev_evt_hook_set(uint32_t idx, offldmgr_vdev_evt_hook_t hook)
{
    if (idx >= OFLDMGR_VDEV_EVT_HOOKS)
        return -1;
    g_ofld.vdev_hooks[idx] = hook;
    return 0;
}

void offldmgr_vdev_evt_notify(wlan_vdev *vdev, uint32_t event)
{
    for (offldmgr_vdev_evt_hook_t h : g_ofld.vdev_hooks)
        if (h != nullptr)
            h(event, vdev);
}

int offldmgr_mgmt_rx_hook_set(uint32_t idx, offldmgr_mgmt_rx_hook_t hook)
{
    if (idx >= OFLDMGR_MGMT_RX_HOOKS)
        return -1;
    g_ofld.mgmt_rx_hooks[idx] = hook;
    return 0;
}

uint32_t wlan_mgmt_rx_frame_dispatch(uint32_t first, uint32_t second, uint32_t third)
{
    for (offldmgr_mgmt_rx_hook_t h : g_ofld.mgmt_rx_hooks) {
        if (h == nullptr)
            continue;
        const uint32_t r = h(first, second, third);
        offldmgr_mgmt_hist_rec *rec = &g_ofld.hist[g_ofld.hist_idx];
        rec->second = second;
        rec->third_low = third & 0xFFu;
        rec->result = r;
        g_ofld.hist_idx = g_ofld.hist_idx + 1 >= OFLDMGR_MGMT_HIST ? 0 : g_ofld.hist_idx + 1;
        if (r == OFLD_MGMT_RX_STOP)
            return r;
    }
    return 0;
}

const offldmgr_mgmt_hist_rec *offldmgr_mgmt_hist_get(uint32_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_ofld.hist_idx;
    return g_ofld.hist;
}
