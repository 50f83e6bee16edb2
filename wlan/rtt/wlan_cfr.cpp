/*
 * The CFR filter command, the CFR client of the power-management
 * arbiter, and the per-peer captures: their requests, the periodic timer,
 * the QoS Null that elicits the peer's frame and the capture event (see
 * wlan_cfr.h).
 *
 * Every field comes from the host: the pdev id names a MAC only when the
 * soc has it, groups are read only while they lie wholly inside the TLV
 * the parser delivered, and a TLV shorter than the fixed part holds no
 * group.
 */
#include "wlan/rtt/wlan_cfr.h"

#include "chips/int/phy.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_evt_senders.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "types/wmi_ids.h"
#include "wal/wal_cfir.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_cfir.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WLAN_CFR_LOG_MODULE 5u
#define WLAN_CFR_LOG_INFO 3u
#define WLAN_CFR_LOG_ERR 5u
#define WLAN_CFR_PM_MODULE 0x2Du

namespace {

struct cfr_mac {
    wal_cfir_req req;
    wlan_cfr_slot slots[WLAN_CFR_PEER_SLOTS + 1]; /* the last one: single shot */
    uint8_t periodic;
    uint8_t cur; /* slot index + 1 of the capture in progress, 0 none */
    uint32_t done_ok, done_fail;
    uint32_t seq; /* completed captures with a record */
    wlan_pm_arb_client *pm_client;
    wlan_pm_arbiter *pm_arb;
    uint32_t pm_state;
    uint32_t flags;          /* WLAN_CFR_CTX_* */
    uint32_t periodicity_ms; /* the periodic timer's */
    cmnos_timer timer;
    cmnos_thread_blk *timer_home; /* the thread whose list holds the timer */
    wlan_mgmt_local_tx_params tx_cmpl;
    uint32_t started, start_failed;
};

cfr_mac g_mac[WLAN_NUM_MACS];
wlan_ctx *g_dev;

const wmi_dispatch_entry k_entries[] = {
    {wlan_peer_cfr_capture_cmd_handler, WMI_PEER_CFR_CAPTURE_FILTER_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

/* The one MAC with an up vdev; -1 when none or several are. */
int32_t single_active_mac(void)
{
    int32_t found = -1;
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        const wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || v->is_up == 0)
            continue;
        if (found >= 0 && (uint32_t)found != v->mac_id)
            return -1;
        found = (int32_t)v->mac_id;
    }
    return found;
}

uint32_t group_word(const wmi_tlv_view &v, uint32_t group, uint32_t word)
{
    return wmi_tlv_view_word(v, 4u + WLAN_CFR_FILTER_FIXED_BYTES + group * WLAN_CFR_FILTER_GROUP_BYTES + 4u * word);
}

/* The group record of the fields whose valid-mask bits are set. */
whal_cfir_group group_of(const wmi_tlv_view &v, uint32_t g)
{
    whal_cfir_group r = {};
    const uint32_t mask = group_word(v, g, 1) & 0x1FFu;
    r.valid_mask = (uint16_t)mask;
    if (mask & 0x001u)
        r.ta_lo = group_word(v, g, 2), r.ta_hi = group_word(v, g, 3) & 0xFFFFu;
    if (mask & 0x002u)
        r.ta_mask_lo = group_word(v, g, 4), r.ta_mask_hi = group_word(v, g, 5) & 0xFFFFu;
    if (mask & 0x004u)
        r.ra_lo = group_word(v, g, 6), r.ra_hi = group_word(v, g, 7) & 0xFFFFu;
    if (mask & 0x008u)
        r.ra_mask_lo = group_word(v, g, 8), r.ra_mask_hi = group_word(v, g, 9) & 0xFFFFu;
    if (mask & 0x010u)
        r.bw_filter = group_word(v, g, 10) & 0x3Fu;
    if (mask & 0x020u)
        r.nss_filter = (group_word(v, g, 10) >> 16) & 0xFFu;
    if (mask & 0x040u)
        r.mgmt_subtype_filter = group_word(v, g, 11);
    if (mask & 0x080u)
        r.ctrl_subtype_filter = group_word(v, g, 12);
    if (mask & 0x100u)
        r.data_subtype_filter = group_word(v, g, 13);
    return r;
}

/* The MAC of the peer the single group's TA names; -1 when the command
 * does not name exactly one such peer. */
int32_t mac_of_named_peer(const wmi_tlv_view &v, uint32_t groups)
{
    if (groups != 1 || (group_word(v, 0, 1) & 1u) == 0)
        return -1;
    const uint32_t w[2] = {group_word(v, 0, 2), group_word(v, 0, 3)};
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(w, mac);
    const wlan_peer *peer = g_dev != nullptr ? wlan_peer_find_by_macaddr_all(g_dev, mac) : nullptr;
    if (peer == nullptr || peer->vdev == nullptr)
        return -1;
    return (int32_t)peer->vdev->mac_id;
}

}  // namespace

void wlan_cfr_wmi_register(wlan_ctx *dev)
{
    /* A new start: the WAL's capture lists and the arbiters are new too. */
    for (uint32_t m = 0; m < WLAN_NUM_MACS; m++) {
        g_mac[m] = cfr_mac{};
        cmnos_timer_setfn(&g_mac[m].timer, wlan_periodic_cfr_capture_handler, m);
    }
    g_dev = dev;
    wmi_register_dispatch_table(&g_tbl);
}

void wlan_cfr_reset(void)
{
    for (uint32_t m = 0; m < WLAN_NUM_MACS; m++) {
        cfr_mac &c = g_mac[m];
        wlan_cfr_periodic_stop(m);
        if (c.req.mark != 0)
            wal_cfir_req_unregister(&c.req);
        if (c.pm_client != nullptr && c.pm_arb != nullptr)
            wlan_pm_arb_client_delete(c.pm_arb, c.pm_client);
        c = cfr_mac{};
        cmnos_timer_setfn(&c.timer, wlan_periodic_cfr_capture_handler, m);
    }
    g_dev = nullptr;
}

uint32_t wlan_cfr_filter_group_count(uint32_t tlv_len)
{
    return tlv_len > WLAN_CFR_FILTER_FIXED_BYTES ? (tlv_len - WLAN_CFR_FILTER_FIXED_BYTES) / WLAN_CFR_FILTER_GROUP_BYTES
                                                 : 0u;
}

const wmi_dispatch_tbl *wlan_cfr_wmi_tbl_get(void) { return &g_tbl; }

bool wlan_cfr_pm_arb_req(uint32_t mac_id, uint32_t state)
{
    WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_INFO, "wlan_cfr_pm_arb_req(): mac_id: %d state: %d ", mac_id, state);
    if (mac_id >= WLAN_NUM_MACS || mac_id >= wal_soc_pdev_count()) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "Assertion FALSE failed");
        cmnos_error_trace_record();
        return false;
    }
    cfr_mac &c = g_mac[mac_id];
    c.pm_state = state;
    wlan_pdev *pd = g_dev != nullptr ? g_dev->pdevs[mac_id] : nullptr;
    if (pd == nullptr || pd->pm_arb == nullptr)
        return true;
    if (c.pm_client == nullptr) {
        c.pm_arb = pd->pm_arb;
        c.pm_client = wlan_pm_arb_client_create(c.pm_arb, WLAN_CFR_PM_MODULE, WLAN_PM_ARB_NO_VDEV);
    }
    if (c.pm_client != nullptr)
        (void)wlan_pm_arb_vote(c.pm_arb, c.pm_client, state);
    return true;
}

bool wlan_cfr_capture_queued(uint32_t mac_id) { return mac_id < WLAN_NUM_MACS && g_mac[mac_id].req.mark != 0; }

uint32_t wlan_cfr_pm_state(uint32_t mac_id) { return mac_id < WLAN_NUM_MACS ? g_mac[mac_id].pm_state : 0u; }

void wlan_peer_cfr_capture_cmd_handler(void *, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t)
{
    if (cmd_id != WMI_PEER_CFR_CAPTURE_FILTER_CMDID)
        return;
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    const uint32_t pdev_id = wmi_tlv_view_word(v, 4);
    const uint32_t filter_type = wmi_tlv_view_word(v, 8) & 0x7Fu;
    const uint32_t groups = wlan_cfr_filter_group_count(v.len - 4u);

    int32_t mac;
    if (pdev_id == 0) {
        mac = filter_type == 0 ? single_active_mac() : mac_of_named_peer(v, groups);
        if (mac < 0) {
            WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "wlan_peer_cfr_capture_cmd_handler: csi not runing");
            return;
        }
    } else {
        if (pdev_id > 2)
            cmnos_error_trace_record();
        mac = (int32_t)(pdev_id - 1u);
    }
    if ((uint32_t)mac >= WLAN_NUM_MACS || (uint32_t)mac >= wal_soc_pdev_count()) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE,
                 WLAN_CFR_LOG_ERR,
                 "wlan_peer_cfr_capture_cmd_handler: mac_id %d invalid or greater than or equal to WLAN_MAC_MAX",
                 mac);
        return;
    }
    wal_pdev *pdev = wal_soc_get_pdev((uint32_t)mac);
    if (pdev == nullptr || pdev->whal == nullptr)
        return;

    (void)wlan_cfr_pm_arb_req(0, WLAN_CFR_PM_AWAKE);
    whal_cfir_global_cfg cfg = {};
    cfg.filter_type = filter_type;
    cfg.capture_interval = wmi_tlv_view_word(v, 12) & 0xFFFFFFu;
    cfg.capture_duration = wmi_tlv_view_word(v, 16) & 0xFFFFFFu;
    /* The engine has a register for the first pass-through word only. */
    cfg.further[0] = wmi_tlv_view_word(v, 20);
    cfg.further[1] = wmi_tlv_view_word(v, 28) & 0x1Fu;
    const uint32_t w8 = wmi_tlv_view_word(v, 32);
    cfg.further[2] = (w8 & 1u) != 0 ? ((w8 >> 1) & 0xFFu) : 0u;
    cfg.filter_group_bitmap = wmi_tlv_view_word(v, 36) & 0x1FFFFu;
    cfg.further[3] = cfg.filter_group_bitmap;
    whal_cfir_capture_global_cfg(pdev->whal, &cfg);

    uint32_t programmed = 0;
    for (uint32_t g = 0; g < groups; g++) {
        const uint32_t id = group_word(v, g, 0);
        if (id > WLAN_CFR_FILTER_GROUP_MAX)
            continue;
        const whal_cfir_group rec = group_of(v, g);
        whal_cfir_capture_cfg(pdev->whal, &rec, id);
        programmed++;
    }
    WLAN_LOG(WLAN_CFR_LOG_MODULE,
             WLAN_CFR_LOG_INFO,
             "CFR filter: mac_id %d filter_type 0x%x groups %d of %d",
             mac,
             filter_type,
             programmed,
             groups);

    cfr_mac &c = g_mac[mac];
    if (filter_type == 0) {
        if (c.req.mark != 0)
            wal_cfir_req_unregister(&c.req);
        (void)wlan_cfr_pm_arb_req(0, WLAN_CFR_PM_RELEASE);
    } else if (c.req.mark == 0) {
        c.req.cfg = WAL_CFIR_CFR;
        c.req.notify = nullptr;
        wal_cfir_req_register(pdev, &c.req);
    }
}

/* ---- per-peer capture requests and the capture event ------------------------------ */

namespace {

bool cfr_timer_listed(const cfr_mac &c) { return c.timer_home != nullptr && c.timer.next != CMNOS_TIMER_NOT_LISTED; }

/* (Re)arms the periodic timer on the calling thread with the context's
 * periodicity; false when the thread keeps no timers or another thread's
 * list holds it. */
bool cfr_timer_arm(cfr_mac &c)
{
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    if (cur == nullptr || !cmnos_thread_has_timers(cur) || c.timer.handler == nullptr)
        return false;
    if (cfr_timer_listed(c)) {
        if (c.timer_home != cur)
            return false;
        (void)cmnos_timer_disarm_on(cur, &c.timer);
    }
    cmnos_timer_arm_on(cur, &c.timer, (uint64_t)c.periodicity_ms * 1000u, 0);
    c.timer_home = cur;
    return true;
}

bool method_supported(const wlan_peer *peer, uint32_t method)
{
    switch (method) {
    case 0: return true;
    case 1: return (peer->peer_flags & WLAN_CFR_PEER_F_METHOD1) != 0;
    case 2: return (peer->peer_flags & WLAN_CFR_PEER_F_METHOD2) != 0;
    case 3:
    case 4: return (peer->ext_flags & WLAN_CFR_PEER_EXTCAP_METHOD34) != 0;
    default: return false;
    }
}

}  // namespace

uint32_t wlan_cfr_peer_req_check(const wlan_cfr_peer_req *r, wlan_peer **peer_out)
{
    if (peer_out != nullptr)
        *peer_out = nullptr;
    if (r == nullptr)
        return WLAN_CFR_REQ_NO_VDEV;
    wlan_vdev *vdev = r->vdev_id < WLAN_VDEV_TBL_SLOTS ? wlan_vdev_get(r->vdev_id) : nullptr;
    if (vdev == nullptr || vdev->bss_info == nullptr || vdev->bss_info->chan_mhz == 0)
        return WLAN_CFR_REQ_NO_VDEV;
    if (vdev->ic_opmode != WLAN_IC_OPMODE_STA && vdev->ic_opmode != WLAN_IC_OPMODE_AP)
        return WLAN_CFR_REQ_BAD_OPMODE;
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(r->mac_w, mac);
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    if (peer == nullptr)
        return WLAN_CFR_REQ_NO_PEER;
    if (r->request > 1)
        return WLAN_CFR_REQ_BAD_REQUEST;
    if (r->periodicity_ms > WLAN_CFR_PERIOD_MAX_MS)
        return WLAN_CFR_REQ_BAD_PERIOD;
    if (r->bandwidth > 1)
        return WLAN_CFR_REQ_BAD_BW;
    if (r->method > 4 || !method_supported(peer, r->method))
        return WLAN_CFR_REQ_BAD_METHOD;
    if (peer_out != nullptr)
        *peer_out = peer;
    return WLAN_CFR_REQ_OK;
}

uint32_t wlan_peer_cfr_capture_param_handler(const wlan_cfr_peer_req *r)
{
    wlan_peer *peer = nullptr;
    uint32_t status = wlan_cfr_peer_req_check(r, &peer);
    if (status == WLAN_CFR_REQ_OK) {
        const uint32_t mac_id = peer->vdev->mac_id;
        cfr_mac *c = mac_id < WLAN_NUM_MACS ? &g_mac[mac_id] : nullptr;
        if (c == nullptr) {
            status = WLAN_CFR_REQ_NO_VDEV;
        } else if (r->request == 1) {
            wlan_cfr_slot *slot = nullptr;
            if (r->periodicity_ms == 0) {
                slot = &c->slots[WLAN_CFR_PEER_SLOTS];
                if ((slot->req & WLAN_CFR_SLOT_USED) != 0)
                    slot = nullptr;
            } else {
                for (uint32_t i = 0; i < WLAN_CFR_PEER_SLOTS && slot == nullptr; i++)
                    if ((c->slots[i].req & WLAN_CFR_SLOT_USED) == 0)
                        slot = &c->slots[i];
            }
            if (slot == nullptr) {
                status = WLAN_CFR_REQ_NO_SLOT;
            } else {
                *slot = wlan_cfr_slot{};
                slot->mac_w[0] = r->mac_w[0];
                slot->mac_w[1] = r->mac_w[1] & 0xFFFFu;
                slot->periodicity_ms = r->periodicity_ms;
                slot->req = (r->vdev_id & WLAN_CFR_SLOT_VDEV_MASK) | WLAN_CFR_SLOT_USED |
                            (r->bandwidth & 7u) << WLAN_CFR_SLOT_BW_SHIFT |
                            (r->method & 0xFu) << WLAN_CFR_SLOT_METHOD_SHIFT;
                if (r->periodicity_ms != 0) {
                    c->periodic++;
                    c->flags |= WLAN_CFR_CTX_PERIODIC_REQS;
                    if (!cfr_timer_listed(*c)) {
                        c->periodicity_ms = r->periodicity_ms;
                        if (cfr_timer_arm(*c))
                            c->flags |= WLAN_CFR_CTX_PERIODIC_RUN;
                    }
                } else {
                    /* At once, or after the capture in progress. */
                    slot->req |= WLAN_CFR_SLOT_DUE;
                    wlan_next_cfr_capture_handler(mac_id);
                }
            }
        } else {
            const uint32_t hi = r->mac_w[1] & 0xFFFFu;
            for (wlan_cfr_slot &slot : c->slots) {
                if ((slot.req & WLAN_CFR_SLOT_USED) == 0 || slot.mac_w[0] != r->mac_w[0] || slot.mac_w[1] != hi)
                    continue;
                if (slot.periodicity_ms != 0 && c->periodic != 0)
                    c->periodic--;
                slot.req &= ~(WLAN_CFR_SLOT_USED | WLAN_CFR_SLOT_DUE);
                slot.last_ms = 0;
                slot.pending = 0;
            }
            if (c->periodic == 0) {
                c->flags &= ~WLAN_CFR_CTX_PERIODIC_REQS;
                if (c->cur == 0)
                    wlan_cfr_periodic_stop(mac_id);
            }
        }
    }
    WLAN_LOG(WLAN_CFR_LOG_MODULE,
             WLAN_CFR_LOG_INFO,
             "wlan_peer_cfr_capture_cmd_handler: request %d periodicity %d peer MAC 0x%08x%02x context 0x%08x "
             "status %d",
             r != nullptr ? r->request : 0u,
             r != nullptr ? r->periodicity_ms : 0u,
             r != nullptr ? r->mac_w[0] : 0u,
             r != nullptr ? r->mac_w[1] & 0xFFFFu : 0u,
             peer != nullptr ? peer->vdev->mac_id : 0u,
             status);
    return status;
}

const wlan_cfr_slot *wlan_cfr_slot_get(uint32_t mac_id, uint32_t i)
{
    return mac_id < WLAN_NUM_MACS && i <= WLAN_CFR_PEER_SLOTS ? &g_mac[mac_id].slots[i] : nullptr;
}

uint32_t wlan_cfr_periodic_count(uint32_t mac_id) { return mac_id < WLAN_NUM_MACS ? g_mac[mac_id].periodic : 0u; }

bool wlan_cfr_record_of(const uint32_t *w, wlan_cfr_capture_record *out)
{
    if (w == nullptr || out == nullptr)
        return false;
    auto word = [w](uint32_t hdr_word) { return w[hdr_word - PHY_CFR_REC_FIRST]; };
    const uint32_t flags = word(PHY_CFR_W_FLAGS);
    if ((flags & PHY_CFR_F_VALID) == 0)
        return false;
    wlan_cfr_capture_record r{};
    r.word0 = word(PHY_CFR_W_ADDR_LO);
    r.byte_a = (uint8_t)word(PHY_CFR_W_ADDR_HI);
    r.byte_b = (uint8_t)(word(PHY_CFR_W_ADDR_HI) >> 16);
    r.status = (uint8_t)(flags >> PHY_CFR_F_STATUS_SHIFT & PHY_CFR_F_STATUS_MASK);
    r.first = word(PHY_CFR_W_TS);
    for (uint32_t k = 0; k < 8; k++)
        r.chain[k] = (int8_t)(uint8_t)(word(PHY_CFR_W_RSSI + k / 4) >> (8 * (k % 4)));
    r.length = word(PHY_CFR_W_LEN) & 0xFFFFu;
    r.word1 = word(PHY_CFR_W_TONES);
    r.byte_c = (uint8_t)word(PHY_CFR_W_TYPE);
    r.byte_d = (uint8_t)(word(PHY_CFR_W_TYPE) >> 8);
    r.bw = flags >> PHY_CFR_F_BW_SHIFT & PHY_CFR_F_BW_MASK;
    *out = r;
    return true;
}

uint32_t wlan_cfr_bw_class(uint32_t bw, uint32_t chan_mode)
{
    if (bw <= 2)
        return bw;
    if (bw == 3)
        return chan_mode < 32 && ((0x84000u >> chan_mode) & 1u) != 0 ? 4u : 3u;
    return 5u;
}

void wlan_cfr_evt_fill(uint8_t *out, const wlan_cfr_slot *s, uint32_t vdev_id, uint32_t method, const uint32_t chan[4],
                       const wlan_cfr_capture_record *rec, uint32_t code, uint32_t seq)
{
    uint32_t w[WLAN_CFR_EVT_BYTES / 4] = {};
    w[0] = WMI_TLV_HDR(WLAN_CFR_EVT_TAG, WLAN_CFR_EVT_BYTES - 4u);
    w[1] = method;
    w[2] = vdev_id;
    w[3] = s != nullptr ? s->mac_w[0] : 0u;
    w[4] = s != nullptr ? s->mac_w[1] & 0xFFFFu : 0u;
    if (rec == nullptr) {
        w[13] = code == 13 ? WLAN_CFR_EVT_NO_RECORD_13 : 0u;
    } else {
        w[5] = chan[0];
        w[6] = wlan_cfr_bw_class(rec->bw, chan[1]);
        w[7] = chan[1];
        w[8] = chan[2];
        w[9] = chan[3];
        w[10] = 1;
        w[11] = rec->word0;
        w[12] = rec->byte_a | (uint32_t)rec->byte_b << 16;
        w[13] = 1u << 31 | (rec->status & 3u);
        w[14] = rec->first;
        w[15] = seq;
        for (uint32_t k = 0; k < 8; k++)
            w[16 + k] = (uint32_t)(int32_t)rec->chain[k];
        w[24] = rec->length < 65535u ? (1u | (rec->length & 0x3FFFu) << 1) : 0u;
        w[25] = rec->word1;
        w[26] = rec->byte_c | (uint32_t)rec->byte_d << 16;
    }
    for (uint32_t i = 0; i < WLAN_CFR_EVT_BYTES / 4; i++)
        le::wr32(out + 4u * i, w[i]);
}

bool wlan_cfr_report_failure(uint32_t mac_id, uint32_t i, uint32_t code)
{
    const wlan_cfr_slot *s = wlan_cfr_slot_get(mac_id, i);
    if (s == nullptr || s->pending != 0)
        return false;
    const uint32_t vdev_id = s->req & WLAN_CFR_SLOT_VDEV_MASK;
    if (wlan_vdev_get(vdev_id) == nullptr)
        return false;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(WLAN_CFR_EVT_BYTES);
    if (e == nullptr) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "WMI_PEER_CFR_CAPTURE_EVENTID evt alloc failed");
        return false;
    }
    const uint32_t chan[4] = {};
    wlan_cfr_evt_fill(e->payload, s, vdev_id, (s->req >> WLAN_CFR_SLOT_METHOD_SHIFT) & 0xFu, chan, nullptr, code, 0);
    wmi_event_send(e, WMI_PEER_CFR_CAPTURE_EVENTID, WLAN_CFR_EVT_BYTES);
    return true;
}

uint32_t wlan_peer_cfr_capture_cmd(wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return WLAN_CFR_REQ_NO_VDEV;
    wlan_cfr_peer_req r{};
    r.vdev_id = wmi_tlv_view_word(v, 4);
    r.mac_w[0] = wmi_tlv_view_word(v, 8);
    r.mac_w[1] = wmi_tlv_view_word(v, 12);
    r.request = wmi_tlv_view_word(v, 16);
    r.periodicity_ms = wmi_tlv_view_word(v, 20);
    r.method = wmi_tlv_view_word(v, 24);
    r.bandwidth = wmi_tlv_view_word(v, 28);
    return wlan_peer_cfr_capture_param_handler(&r);
}

bool wlan_cfr_capture_begin(uint32_t mac_id, uint32_t i)
{
    if (mac_id >= WLAN_NUM_MACS || i > WLAN_CFR_PEER_SLOTS)
        return false;
    cfr_mac &c = g_mac[mac_id];
    wlan_cfr_slot &s = c.slots[i];
    if ((s.req & WLAN_CFR_SLOT_USED) == 0 || c.cur != 0)
        return false;
    s.req &= ~WLAN_CFR_SLOT_DUE;
    s.pending = 1;
    c.cur = (uint8_t)(i + 1u);
    return true;
}

bool wlan_cfr_capture_comp_cb(uint32_t mac_id, const wlan_cfr_capture_record *rec, const uint32_t chan[4])
{
    if (mac_id >= WLAN_NUM_MACS || g_mac[mac_id].cur == 0)
        return false;
    cfr_mac &c = g_mac[mac_id];
    const uint32_t i = c.cur - 1u;
    const wlan_cfr_slot &s = c.slots[i];
    const uint32_t vdev_id = s.req & WLAN_CFR_SLOT_VDEV_MASK;
    if (rec != nullptr)
        c.seq++;
    if (wmi_evt_buf *e = wlan_wmi_event_alloc_c3(WLAN_CFR_EVT_BYTES)) {
        static const uint32_t no_chan[4] = {};
        wlan_cfr_evt_fill(e->payload,
                          &s,
                          vdev_id,
                          (s.req >> WLAN_CFR_SLOT_METHOD_SHIFT) & 0xFu,
                          chan != nullptr ? chan : no_chan,
                          rec,
                          0,
                          c.seq);
        wmi_event_send(e, WMI_PEER_CFR_CAPTURE_EVENTID, WLAN_CFR_EVT_BYTES);
    } else {
        WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "WMI_PEER_CFR_CAPTURE_EVENTID evt alloc failed");
    }
    wlan_peer_cfr_capture_done(mac_id, i, rec != nullptr ? 0u : 1u);
    return true;
}

void wlan_peer_cfr_capture_done(uint32_t mac_id, uint32_t i, uint32_t status)
{
    if (mac_id >= WLAN_NUM_MACS || i > WLAN_CFR_PEER_SLOTS)
        return;
    cfr_mac &c = g_mac[mac_id];
    wlan_cfr_slot &s = c.slots[i];
    WLAN_LOG(WLAN_CFR_LOG_MODULE,
             WLAN_CFR_LOG_INFO,
             "wlan_peer_cfr_capture_done: vdev %d peer MAC 0x%08x%02x status %d at %p",
             s.req & WLAN_CFR_SLOT_VDEV_MASK,
             s.mac_w[0],
             s.mac_w[1],
             status,
             (uint32_t)(uintptr_t)&s);
    s.pending = 0;
    if (c.cur == i + 1u)
        c.cur = 0;
    s.last_ms = (uint32_t)cmnos_time_ms();
    if (status == 0)
        c.done_ok++;
    else
        c.done_fail++;
    if (s.periodicity_ms == 0)
        s.req &= ~(WLAN_CFR_SLOT_USED | WLAN_CFR_SLOT_DUE);
}

uint32_t wlan_cfr_done_count(uint32_t mac_id, bool ok)
{
    return mac_id < WLAN_NUM_MACS ? (ok ? g_mac[mac_id].done_ok : g_mac[mac_id].done_fail) : 0u;
}

/* ---- the periodic timer and the capture start ------------------------------------- */

void wlan_cfr_periodic_stop(uint32_t mac_id)
{
    if (mac_id >= WLAN_NUM_MACS)
        return;
    cfr_mac &c = g_mac[mac_id];
    if (cfr_timer_listed(c) && c.timer_home == cmnos_thread_get_current())
        (void)cmnos_timer_disarm_on(c.timer_home, &c.timer);
    c.flags &= ~WLAN_CFR_CTX_PERIODIC_RUN;
}

bool wlan_cfr_periodic_running(uint32_t mac_id)
{
    return mac_id < WLAN_NUM_MACS && (g_mac[mac_id].flags & WLAN_CFR_CTX_PERIODIC_RUN) != 0;
}

void wlan_periodic_cfr_capture_handler(cmnos_timer *, uint32_t mac_id)
{
    if (mac_id >= WLAN_NUM_MACS)
        return;
    cfr_mac &c = g_mac[mac_id];
    if ((c.flags & WLAN_CFR_CTX_PERIODIC_RUN) == 0 || (c.flags & WLAN_CFR_CTX_PERIODIC_REQS) == 0 || c.periodic == 0) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE,
                 WLAN_CFR_LOG_INFO,
                 "wlan_periodic_cfr_capture_handler: no capture requests in 0x%08x",
                 (uint32_t)(uintptr_t)&c);
        c.flags &= ~WLAN_CFR_CTX_PERIODIC_RUN;
        return;
    }
    const uint32_t now = (uint32_t)cmnos_time_ms();
    for (uint32_t i = 0; i < WLAN_CFR_PEER_SLOTS; i++) {
        wlan_cfr_slot &s = c.slots[i];
        if ((s.req & WLAN_CFR_SLOT_USED) == 0)
            continue;
        if (s.pending == 0 && now - s.last_ms >= s.periodicity_ms)
            s.req |= WLAN_CFR_SLOT_DUE;
        else
            s.req &= ~WLAN_CFR_SLOT_DUE;
    }
    wlan_next_cfr_capture_handler(mac_id);
}

namespace {

/* The QoS Null's completion: an acknowledged frame the capture engine
 * captured ends the capture with the engine's record, any other without
 * one; then the next due capture runs. */
void cfr_tx_done(void *ctx, kbf *, uint32_t status, const void *tx_status)
{
    const uint32_t mac_id = (uint32_t)(uintptr_t)ctx;
    WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_INFO, "CFR capture frame done: mac_id %d tx status %d", mac_id, status);
    const auto *tr = static_cast<const wal_local_tx_rec *>(tx_status);
    wlan_cfr_capture_record rec{};
    const bool have = status == 0 && tr != nullptr && tr->cfr_len != 0 && wlan_cfr_record_of(tr->cfr_rec, &rec);
    uint32_t chan[4] = {};
    if (const wal_pdev *pdev = wal_soc_get_pdev(mac_id)) {
        chan[0] = pdev->cur_chan.mhz;
        chan[1] = pdev->cur_chan.phy_mode;
        chan[2] = pdev->cur_chan.band_center_freq1;
        chan[3] = pdev->cur_chan.band_center_freq2;
    }
    if (wlan_cfr_capture_comp_cb(mac_id, have ? &rec : nullptr, chan))
        wlan_next_cfr_capture_handler(mac_id);
}

uint32_t peer_bw(const wlan_peer *peer)
{
    if (peer->peer_flags & WLAN_PEER_F_160MHZ)
        return WLAN_PEER_BW_160;
    if (peer->peer_flags & WLAN_PEER_F_80MHZ)
        return WLAN_PEER_BW_80;
    if (peer->peer_flags & WLAN_PEER_F_40MHZ)
        return WLAN_PEER_BW_40;
    return WLAN_PEER_BW_20;
}

uint32_t peer_preamble(const wlan_peer *peer)
{
    if (peer->peer_flags & WLAN_PEER_F_HE)
        return WLAN_CFR_PREAMBLE_HE;
    if (peer->peer_flags & WLAN_PEER_F_VHT)
        return WLAN_CFR_PREAMBLE_VHT;
    return (peer->peer_flags & WLAN_CFR_PEER_F_HT) != 0 ? WLAN_CFR_PREAMBLE_HT : WLAN_CFR_PREAMBLE_LEGACY;
}

}  // namespace

uint32_t wlan_cfr_capture_start(uint32_t mac_id, uint32_t i)
{
    if (mac_id >= WLAN_NUM_MACS || i > WLAN_CFR_PEER_SLOTS)
        return WLAN_CFR_START_NO_VDEV;
    cfr_mac &c = g_mac[mac_id];
    wlan_cfr_slot &s = c.slots[i];
    wlan_vdev *vdev = wlan_vdev_get(s.req & WLAN_CFR_SLOT_VDEV_MASK);
    wal_pdev *pdev = wal_soc_get_pdev(mac_id);
    if (vdev == nullptr || vdev->mac_id != mac_id || vdev->bss_info == nullptr || vdev->bss_info->chan_mhz == 0 ||
        pdev == nullptr || pdev->whal == nullptr)
        return WLAN_CFR_START_NO_ENGINE;
    const uint32_t method = (s.req >> WLAN_CFR_SLOT_METHOD_SHIFT) & 0xFu;
    if (method > 1) {
        WLAN_LOG(WLAN_CFR_LOG_MODULE, WLAN_CFR_LOG_ERR, "Invalid CFR capture method %x", method);
        return WLAN_CFR_START_BAD_METHOD;
    }
    uint8_t mac[6];
    wlan_wmi_mac_addr_from_wmi(s.mac_w, mac);
    wlan_peer *peer = wlan_find_peer(vdev, mac);
    if (peer == nullptr || peer->rc_node == nullptr)
        return WLAN_CFR_START_NO_PEER;
    const uint32_t want = (s.req >> WLAN_CFR_SLOT_BW_SHIFT) & 7u;
    const uint32_t bw = want < peer_bw(peer) ? want : peer_bw(peer);
    s.req = (s.req & ~(7u << WLAN_CFR_SLOT_CAPBW_SHIFT)) | bw << WLAN_CFR_SLOT_CAPBW_SHIFT;
    WLAN_LOG(WLAN_CFR_LOG_MODULE,
             WLAN_CFR_LOG_INFO,
             "Packet framed for TX based CFR capture with preamble : %d,  bandwidth : %d",
             peer_preamble(peer),
             bw);
    const uint8_t *a3 = vdev->ic_opmode == WLAN_IC_OPMODE_STA ? peer->mac : vdev->mac_addr;
    kbf *b =
        wlan_frmgen_build_null_frame(vdev, 0, WLAN_FRMGEN_NULL_F_QOS, peer, peer->mac, vdev->mac_addr, a3, 0, nullptr);
    if (b == nullptr)
        return WLAN_CFR_START_NO_BUF;
    if (!wlan_cfr_capture_begin(mac_id, i))
        return WLAN_CFR_START_NO_ENGINE;
    c.tx_cmpl.cmpl = cfr_tx_done;
    c.tx_cmpl.ctx = (void *)(uintptr_t)mac_id;
    /* A measured frame: through the MAC's hand-off port, whose completion
     * names the capture the engine took of the peer's answer. */
    if (wlan_mgmt_txrx_send_from_local_rec(vdev,
                                           peer,
                                           WLAN_CFR_TX_TID,
                                           b,
                                           WLAN_MGMT_RATE_DEFAULT,
                                           WLAN_MGMT_RATE_DEFAULT,
                                           WAL_LOCAL_REQ_RANGING,
                                           &c.tx_cmpl,
                                           nullptr) != 0) {
        /* Taken back: the slot's capture never started. */
        s.pending = 0;
        c.cur = 0;
        return WLAN_CFR_START_SEND_FAILED;
    }
    return WLAN_CFR_START_OK;
}

void wlan_next_cfr_capture_handler(uint32_t mac_id)
{
    if (mac_id >= WLAN_NUM_MACS)
        return;
    cfr_mac &c = g_mac[mac_id];
    bool any = false;
    for (uint32_t i = 0; i <= WLAN_CFR_PEER_SLOTS && c.cur == 0; i++) {
        wlan_cfr_slot &s = c.slots[i];
        if ((s.req & (WLAN_CFR_SLOT_USED | WLAN_CFR_SLOT_DUE)) != (WLAN_CFR_SLOT_USED | WLAN_CFR_SLOT_DUE))
            continue;
        any = true;
        s.req &= ~WLAN_CFR_SLOT_DUE;
        const uint32_t st = wlan_cfr_capture_start(mac_id, i);
        if (st == WLAN_CFR_START_OK) {
            c.started++;
            continue;
        }
        c.start_failed++;
        wlan_peer_cfr_capture_done(mac_id, i, st);
    }
    if ((c.flags & WLAN_CFR_CTX_PERIODIC_RUN) != 0 && c.periodic != 0) {
        (void)cfr_timer_arm(c);
    } else if ((c.flags & WLAN_CFR_CTX_PERIODIC_RUN) != 0) {
        wlan_cfr_periodic_stop(mac_id);
    }
    if (!any && c.cur == 0 && c.periodic == 0)
        WLAN_LOG(WLAN_CFR_LOG_MODULE,
                 WLAN_CFR_LOG_INFO,
                 "wlan_next_cfr_capture_handler: no capture requests in 0x%08x",
                 (uint32_t)(uintptr_t)&c);
}

uint32_t wlan_cfr_start_count(uint32_t mac_id, bool ok)
{
    return mac_id < WLAN_NUM_MACS ? (ok ? g_mac[mac_id].started : g_mac[mac_id].start_failed) : 0u;
}
