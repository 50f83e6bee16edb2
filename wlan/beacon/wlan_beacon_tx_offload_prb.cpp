/*
 * Probe responses the firmware sends itself from the host's
 * probe-response template.
 *
 * Vdev up registers wlan_probe_req_offload with the offload manager as
 * the non-data handler of name id 7 for the access point's probe requests
 * (vdev down removes it); the offload manager calls it on "WLAN RT0" for
 * every received probe request, before the frame would go on to the host.
 * It walks the active access-point vdevs that hold a beacon context and
 * decides for each whether the firmware answers (wlan_wow_probe_resp_send),
 * leaves the request to the host (result 2: the offload manager forwards
 * it as event 0x7001) or stays silent.  The response is built in a
 * management buffer of its own from the template (header, the Timestamp
 * the MAC fills, the body, the real SSID of a hidden vdev, the running
 * switch counts) and handed to the MAC through the beacon path's send
 * (wlan_mgmt_local_send, kind 19); its completion
 * (wlan_wow_probe_resp_tx_comp) runs on the thread the transmit path
 * completes on, counts it, reports the template's first response to the
 * host (0x7005) and releases a context whose vdev went down while the
 * response was in flight.
 *
 * The request comes from the air and is never trusted: every element is
 * checked against the frame's length before it is read, an element that
 * runs past the frame makes the request malformed (left to the host), an
 * SSID longer than 32 bytes never matches and a Short SSID List is read
 * four whole bytes at a time.  Every copy into the response is bounded by
 * the buffer's capacity; a response longer than the beacon limit (the
 * host's maximum beacon size, at least 1500 bytes) or than the buffer is
 * refused with an error trace.
 *
 * What the response does not carry: partner-link profiles of a multi-link
 * vdev and a rebuilt Multiple BSSID element (the template's elements go
 * out as the host wrote them, but for the BSS parameters change count of a
 * multi-link vdev's Basic Multi-Link element, which is the vdev's own).
 */
#include "wlan/beacon/wlan_beacon_tx_offload.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_crc32.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"

#define PRB_LOG_MODULE 6u
#define PRB_LOG_INFO 3u
#define PRB_LOG_ERR 1u

/* The management buffer flags of a probe response. */
#define PRB_BUF_FLAGS 1u
#define PRB_DESC_TYPE_A 4u
#define PRB_DESC_TYPE_B 3u
#define PRB_FC0 0x50u
/* Timestamp, beacon interval, capability. */
#define PRB_FIXED_LEN 12u
#define PRB_EID_SSID 0u
#define PRB_EID_VENDOR 221u
#define PRB_EID_EXT 255u
#define PRB_EXT_SHORT_SSID 58u
#define PRB_SSID_MAX 32u
/* Vendor elements: OUI and type, as their bytes read little-endian. */
#define PRB_OUI_P2P 0x099A6F50u
#define PRB_OUI_WPS 0x04F25000u
#define PRB_SUBTYPE_P2P 3u
#define PRB_6G_LO 5925u
#define PRB_6G_HI 7125u
/* ctrl_flags bit 0: the vdev hides its SSID. */
#define PRB_CTRL_HIDDEN_SSID 0x1u
/* WAL vdev flags bit 21: beacon transmission is on. */
#define PRB_WAL_F_BCN_TX (1u << 21)

namespace {

/* What a probe request asks, its elements checked against the frame. */
struct prb_req {
    const uint8_t *ssid; /* SSID bytes, null without an SSID element */
    uint32_t ssid_len;
    const uint8_t *short_ssids; /* whole 4-byte entries of the Short SSID List */
    uint32_t n_short;
    uint8_t p2p;
    uint8_t wps;
    uint8_t malformed; /* an element runs past the frame */
};

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void prb_req_parse(const uint8_t *f, uint32_t len, prb_req *r)
{
    *r = prb_req{};
    uint32_t at = WLAN_FRMGEN_HDR_LEN;
    while (at < len) {
        if (len - at < 2 || f[at + 1] > len - at - 2) {
            r->malformed = 1;
            return;
        }
        const uint8_t id = f[at], n = f[at + 1];
        const uint8_t *b = f + at + 2;
        if (id == PRB_EID_SSID && r->ssid == nullptr) {
            r->ssid = b;
            r->ssid_len = n;
        } else if (id == PRB_EID_VENDOR && n >= 4) {
            r->p2p = r->p2p || le32(b) == PRB_OUI_P2P;
            r->wps = r->wps || le32(b) == PRB_OUI_WPS;
        } else if (id == PRB_EID_EXT && n >= 1 && b[0] == PRB_EXT_SHORT_SSID && r->short_ssids == nullptr) {
            r->short_ssids = b + 1;
            r->n_short = (n - 1u) / 4u;
        }
        at += 2u + n;
    }
}

bool is_bcast(const uint8_t *a) { return (a[0] & a[1] & a[2] & a[3] & a[4] & a[5]) == 0xFF; }

uint32_t vdev_mhz(const wlan_vdev *v) { return v->bss_info != nullptr ? v->bss_info->chan_mhz : 0; }

bool beacons_paused(const wlan_vdev *v)
{
    return v->wal_vdev_ptr == nullptr || !(v->wal_vdev_ptr->flags & PRB_WAL_F_BCN_TX);
}

bool hidden(const wlan_vdev *v) { return (wlan_vdev_bits_get(&v->ctrl_flags) & PRB_CTRL_HIDDEN_SSID) != 0; }

/* The vdev's SSID (length in *len, at most 32). */
const uint8_t *vdev_ssid(const wlan_vdev *v, uint32_t *len)
{
    wlan_vdev_start_info *si = wlan_vdev_start_info_get(v);
    if (si == nullptr) {
        *len = 0;
        return nullptr;
    }
    *len = si->ssid_len <= PRB_SSID_MAX ? si->ssid_len : PRB_SSID_MAX;
    return si->ssid;
}

bool short_ssid_match(const wlan_vdev *v, const prb_req &r)
{
    if (r.n_short == 0)
        return false;
    uint32_t n = 0;
    const uint8_t *s = vdev_ssid(v, &n);
    const uint32_t crc = wlan_crc32(s, n);
    for (uint32_t i = 0; i < r.n_short; i++)
        if (le32(r.short_ssids + 4 * i) == crc)
            return true;
    return false;
}

bool exact_ssid(const wlan_vdev *v, const prb_req &r)
{
    uint32_t n = 0;
    const uint8_t *s = vdev_ssid(v, &n);
    return r.ssid_len != 0 && r.ssid_len <= PRB_SSID_MAX && r.ssid_len == n && memcmp(r.ssid, s, n) == 0;
}

/* One vdev's decision: 1 nothing for the host (answered or silent), 2 the
 * host answers; *stop ends the walk. */
uint32_t vdev_decide(wlan_vdev *v, bcn_ctxt *c, const prb_req &r, const uint8_t *dest, bool *stop)
{
    if (!(c->prb_flags[1] & WLAN_PRB_F_OFFLOAD))
        return WLAN_PRB_REQ_TO_HOST;
    if (v->sub_opmode == PRB_SUBTYPE_P2P) {
        if (r.p2p || r.wps)
            return WLAN_PRB_REQ_TO_HOST;
        if (!beacons_paused(v))
            (void)wlan_wow_probe_resp_send(c, dest, 0);
        return WLAN_PRB_REQ_DONE;
    }
    bool match = !hidden(v) && short_ssid_match(v, r);
    if (!match && r.ssid == nullptr) {
        *stop = true;
        return WLAN_PRB_REQ_DONE;
    }
    if (!match)
        match = hidden(v) ? exact_ssid(v, r) : (r.ssid_len == 0 || exact_ssid(v, r));
    if (!match)
        return WLAN_PRB_REQ_DONE;
    if (r.wps && v->ic_opmode == WLAN_IC_OPMODE_AP)
        return WLAN_PRB_REQ_TO_HOST;
    if (beacons_paused(v) || (v->ic_opmode == WLAN_IC_OPMODE_IBSS && c->last_cmpl != WLAN_BCN_CMPL_OK))
        return WLAN_PRB_REQ_DONE;
    (void)wlan_wow_probe_resp_send(c, dest, 0);
    return WLAN_PRB_REQ_DONE;
}

wal_pdev *mac_pdev(const wlan_vdev *v)
{
    const wlan_ctx *dev = v->dev != nullptr ? v->dev : g_pdev_p;
    if (dev == nullptr || v->mac_id >= WLAN_NUM_MACS || dev->pdevs[v->mac_id] == nullptr)
        return nullptr;
    return dev->pdevs[v->mac_id]->wal_dev;
}

void put(bcn_out &o, const uint8_t *p, uint32_t n) { bcn_out_put(o, p, n); }

/* The running switch count into the template's CSA and ECSA count bytes. */
void csa_counts(bcn_ctxt *c)
{
    if (!(c->flags & BCN_CTXT_F_CSA))
        return;
    const uint8_t n = (uint8_t)(c->current_csa_count + ((c->flags & BCN_CTXT_F_CSA_STEPPED) ? 1u : 0u));
    if (c->prb_csa_off != 0 && c->prb_csa_off < c->prb_len)
        c->prb_buf[c->prb_csa_off] = n;
    if (c->prb_ecsa_off != 0 && c->prb_ecsa_off < c->prb_len)
        c->prb_buf[c->prb_ecsa_off] = n;
}

/* A multi-link vdev's response carries its BSS parameters change count in
 * its Basic Multi-Link element: the beacons' count, one more while a
 * change is pending (the count of the next beacon). */
void ml_change_count(const wlan_vdev *v, bcn_out &o)
{
    const mlomgr_vdev_mlo_info *m = wlan_vdev_is_mlo(v) ? wlan_vdev_mlo_ctx(v) : nullptr;
    if (m == nullptr)
        return;
    for (uint32_t p = BCN_IE_START; p + 2u <= o.pos && o.base[p + 1] <= o.pos - p - 2u; p += 2u + o.base[p + 1]) {
        uint8_t *e = o.base + p;
        if (e[0] == 255u && e[1] >= 3u && e[2] == WLAN_ML_EXT_ID && (e[3] & WLAN_ML_TYPE_MASK) == WLAN_ML_TYPE_BASIC) {
            const uint32_t pending = (m->update_flags & WLAN_BCN_MLO_UPD_BPCC_INC) ? 1u : 0u;
            wlan_ml_set_bpcc(e, (uint8_t)(wlan_beacon_bpcc(v) + pending));
            return;
        }
    }
}

/* The body: fixed fields, then for a hidden vdev its real SSID in place
 * of the template's SSID element, then the template's other elements. */
void body(const wlan_vdev *v, const bcn_ctxt *c, bcn_out &o)
{
    const uint8_t *t = c->prb_buf;
    const uint32_t len = c->prb_len;
    const uint32_t fixed_end = WLAN_FRMGEN_HDR_LEN + PRB_FIXED_LEN;
    if (!hidden(v) || len < fixed_end) {
        put(o, t + WLAN_FRMGEN_HDR_LEN, len - WLAN_FRMGEN_HDR_LEN);
        return;
    }
    put(o, t + WLAN_FRMGEN_HDR_LEN, PRB_FIXED_LEN);
    uint32_t n = 0;
    const uint8_t *s = vdev_ssid(v, &n);
    const uint8_t hdr[2] = {PRB_EID_SSID, (uint8_t)n};
    put(o, hdr, 2);
    put(o, s, n);
    uint32_t at = fixed_end;
    bool skipped = false;
    while (at < len) {
        const uint32_t rest = len - at;
        if (rest < 2 || t[at + 1] > rest - 2) {
            put(o, t + at, rest); /* a tail that is no whole element goes as it is */
            return;
        }
        const uint32_t e = 2u + t[at + 1];
        if (t[at] == PRB_EID_SSID && !skipped)
            skipped = true;
        else
            put(o, t + at, e);
        at += e;
    }
}

void count_nontx(wal_vdev *wv, uint32_t status) { wal_vdev_mgmt_tx_done_count(wv, status, 0); }

/* The completion as the local send delivers it (ctx: the vdev). */
void prb_sent_done(void *ctx, kbf *buf, uint32_t status, const void *)
{
    wlan_wow_probe_resp_tx_comp(static_cast<wlan_vdev *>(ctx), buf, status);
}

}  // namespace

uint32_t wlan_probe_req_offload(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)peer;
    wlan_ctx *dev = arg != nullptr ? static_cast<wlan_ctx *>(arg) : g_pdev_p;
    if (wlan_bcn_offld_switches_get()->prb_stop || buf == nullptr || buf->frame == nullptr ||
        buf->len < WLAN_FRMGEN_HDR_LEN || buf->frame[0] != WLAN_FC0_PROBE_REQ)
        return WLAN_PRB_REQ_NOT_PROBE;
    const uint8_t *f = buf->frame;
    prb_req r;
    prb_req_parse(f, buf->len, &r);
    if (r.malformed)
        return WLAN_PRB_REQ_TO_HOST;
    const bool p2p_or_wps = r.p2p || r.wps;
    const bool mode = dev != nullptr && dev->prb_resp_mode != 0;
    if (dev == nullptr)
        return mode && p2p_or_wps ? WLAN_PRB_REQ_TO_HOST : WLAN_PRB_REQ_DONE;
    static const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const bool to_bcast = is_bcast(f + 4);
    const bool to_wildcard = is_bcast(f + 16);
    bool examined = false, to_host = false, stop = false;
    uint32_t last = WLAN_PRB_REQ_DONE;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS && !stop; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(dev, id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) ||
            (v->ic_opmode != WLAN_IC_OPMODE_IBSS && v->ic_opmode != WLAN_IC_OPMODE_AP))
            continue;
        bcn_ctxt *c = wlan_bcn_ctxt(v);
        if (c == nullptr)
            continue;
        /* An access point answers only for the wildcard BSSID or its own. */
        if (!to_wildcard && (v->bss_info == nullptr || memcmp(f + 16, v->bss_info->bssid, 6) != 0))
            continue;
        examined = true;
        const uint32_t mhz = vdev_mhz(v);
        const uint8_t *dest = to_bcast && mhz >= PRB_6G_LO && mhz <= PRB_6G_HI ? kBcast : f + 10;
        last = vdev_decide(v, c, r, dest, &stop);
        to_host = to_host || last == WLAN_PRB_REQ_TO_HOST;
    }
    /* Without vdevs nothing was examined: only the probe-response mode
     * sends a P2P or WPS request on to the host. */
    if (to_host || (mode && p2p_or_wps))
        return WLAN_PRB_REQ_TO_HOST;
    return examined ? last : WLAN_PRB_REQ_DONE;
}

namespace {

/* A response that is not handed over leaves the count; the last frame of
 * a released context frees it and completes a delete that waited. */
int32_t prb_not_sent(wlan_vdev *v, bcn_ctxt *c, kbf *b)
{
    if (b != nullptr)
        wlan_mgmt_buf_free(b);
    if (wlan_bcn_ctxt_unhold(v, c) && v->del_resp_pending)
        wlan_vdev_delete_complete(v);
    return -1;
}

}  // namespace

int32_t wlan_wow_probe_resp_send(bcn_ctxt *c, const uint8_t dest[6], uint32_t is_discovery)
{
    if (c == nullptr || dest == nullptr || wlan_bcn_offld_switches_get()->prb_stop)
        return -1;
    wlan_vdev *v = wlan_vdev_get(c->vdev_id);
    /* Counted in flight before the response is built from the context:
     * a vdev down meanwhile on another thread leaves the freeing to the
     * last frame, and its completion may come on another thread before the
     * send returns. */
    if (v == nullptr || !wlan_bcn_ctxt_hold(v, c))
        return -1;
    wal_pdev *wp = mac_pdev(v);
    if (wp == nullptr || c->prb_buf == nullptr || c->prb_len < WLAN_FRMGEN_HDR_LEN || v->bss_info == nullptr)
        return prb_not_sent(v, c, nullptr);
    if (wp->cur_chan.mhz != vdev_mhz(v)) {
        WLAN_LOG(PRB_LOG_MODULE,
                 PRB_LOG_ERR,
                 "WOW_PROBE_RESP_TX: Err sending probe response not on home channel vdev home channel = %d, mac "
                 "cahnnel = %d",
                 vdev_mhz(v),
                 wp->cur_chan.mhz);
        return prb_not_sent(v, c, nullptr);
    }
    kbf *b = wlan_mgmt_buf_alloc(PRB_BUF_FLAGS, 0);
    if (b == nullptr)
        return prb_not_sent(v, c, nullptr);
    kbf_cb *cb = kbf_cb_get(b);
    cb->cb_flags = PRB_BUF_FLAGS;
    cb->st_a = PRB_DESC_TYPE_A;
    cb->st_b = PRB_DESC_TYPE_B;
    c->prb_flags[1] &= ~WLAN_PRB_F_PARTNER;
    csa_counts(c);

    bcn_out o{kbf_frame(b), WLAN_FRMGEN_HDR_LEN, b->payload_len, 0};
    if (o.cap < WLAN_FRMGEN_HDR_LEN)
        return prb_not_sent(v, c, b);
    body(v, c, o);
    ml_change_count(v, o);
    const uint32_t m = wlan_vdev_up_cfg_get()->max_bcn_size;
    const uint32_t limit = m > BCN_FRAME_MAX_DEFAULT ? m : BCN_FRAME_MAX_DEFAULT;
    if (o.cut || o.pos > limit) {
        cmnos_error_trace_record();
        WLAN_LOG(PRB_LOG_MODULE,
                 PRB_LOG_ERR,
                 "WOW_PROBE_RESP_TX: probe resp too long, vdev id:%d, len:%d, max:%d",
                 v->vdev_id,
                 o.pos,
                 limit);
        return prb_not_sent(v, c, b);
    }
    const uint16_t seq = wlan_frmgen_next_seq_ctrl(v, nullptr, nullptr);
    wlan_frmgen_build_hdr(o.base, seq, PRB_FC0, 0, dest, v->mac_addr, v->bss_info->bssid);
    (void)kbf_len_set(b, o.pos);
    int32_t rate = -1, rate_flags = -1;
    if (is_bcast(dest))
        (void)wlan_bcn_rate_6g(v, &rate, &rate_flags);
    WLAN_LOG(PRB_LOG_MODULE, PRB_LOG_INFO, "WOW_PROBE_RESP_TX: send probe resp");
    const wlan_mgmt_local_tx_params tx = {prb_sent_done, v};
    const uint32_t kind = is_discovery ? WLAN_MGMT_KIND_DISC : WLAN_MGMT_KIND_PRB;
    if (wlan_bcn_send_fn_get()(v, nullptr, kind, b, rate, rate_flags, &tx) != 0)
        return prb_not_sent(v, c, b);
    return 0;
}

void wlan_wow_probe_resp_tx_comp(wlan_vdev *vdev, kbf *frame, uint32_t status)
{
    WLAN_LOG(PRB_LOG_MODULE, PRB_LOG_INFO, "WOW_PROBE_RESP_TX: tx done cb, compl status=%d", status);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev);
    if (frame != nullptr)
        wlan_mgmt_buf_free(frame);
    if (c == nullptr)
        return;
    c->prb_flags[0] = 1;
    if (vdev->wal_vdev_ptr != nullptr)
        wal_vdev_mgmt_tx_done_count(vdev->wal_vdev_ptr, status, 0);
    for (uint32_t s = 0; c->slots != nullptr && s < c->slot_count; s++)
        wlan_beacon_notify_nontx_vdevs(c->slots[s].nontx_map & ~(1ull << (vdev->vdev_id & 63u)), status, count_nontx);
    if (c->flags & BCN_CTXT_F_PRB_STATUS) {
        bcn_ctxt_flags_clear(c, BCN_CTXT_F_PRB_STATUS);
        const uint32_t code =
            status == 0 ? WLAN_BCN_CMPL_OK : (status == 3 ? WLAN_BCN_CMPL_STATUS3 : WLAN_BCN_CMPL_FAIL);
        (void)wlan_beacon_send_tx_status_event(vdev, code, 1);
    }
    /* The context is not touched after this: the last frame of a released
     * one frees it. */
    if (wlan_bcn_ctxt_unhold(vdev, c) && vdev->del_resp_pending)
        wlan_vdev_delete_complete(vdev);
}
