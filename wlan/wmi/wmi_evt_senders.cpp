/*
 * Small WMI event builders and the MAC-address conversions.
 *
 * The WLAN control and offload layers call these on their own threads
 * (WLAN threads for command-driven events, the beacon and offload threads
 * for beacon events); the builders keep no state, so they take no lock.
 * The beacon alert clears a vdev's extra-descriptor flag, which belongs to
 * the vdev's beacon context and is only touched on the beacon path.
 *
 * What must never fail: a builder never writes past its event buffer.  The
 * general buffers hold WMI_EVT_PAYLOAD_MAX bytes, so every builder whose
 * size grows with a count refuses a count that does not fit, and reads
 * caller tables only within their bounds.  A missing buffer is logged (or
 * silently dropped where nobody needs to know) and never retried beyond
 * asking class 2 when class 3 is spent.
 */
#include "wlan/wmi/wlan_wmi_evt.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#define WMI_EVTS_LOG_MODULE 7
#define WMI_EVTS_LOG_INFO 1
#define WMI_EVTS_LOG_ERR 5

static void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* ---- allocation by class ------------------------------------------------------ */

/* The allocation by class (wlan_wmi_event_alloc_c0 ... _c4) is the WMI
 * layer's own, inline in its header: the scheduler's reports take their
 * buffers there too, and the builders here are the WLAN layer's, since they
 * read its beacon, vdev and peer records. */

/* Class 3 is the builders' own budget; class 2 is the shared reserve they
 * fall back on rather than lose an event the host waits for. */
static wmi_evt_buf *wmi_evts_alloc_with_reserve(uint32_t size, uint32_t flags)
{
    wmi_evt_buf *e = wmi_event_buf_alloc(3, size, flags);
    return e != nullptr ? e : wmi_event_buf_alloc(2, size, flags);
}

/* ---- conversions -------------------------------------------------------------- */

void wlan_wmi_mac_addr_to_wmi(const uint8_t mac[6], uint32_t wmi[2])
{
    wmi[0] = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    wmi[1] = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
}

void wlan_wmi_mac_addr_from_wmi(const uint32_t wmi[2], uint8_t mac[6])
{
    for (int i = 0; i < 4; i++)
        mac[i] = (uint8_t)(wmi[0] >> (8 * i));
    mac[4] = (uint8_t)wmi[1];
    mac[5] = (uint8_t)(wmi[1] >> 8);
}

uint32_t wlan_wmi_put_word_pairs(const uint32_t *values, uint32_t offset, uint32_t count, uint8_t *base,
                                 uint32_t header)
{
    uint8_t *p = base + (offset & 0xFFFFu);
    for (uint32_t i = 0; i < count; i++, p += 8) {
        put32(p, header);
        put32(p + 4, values[i]);
    }
    return offset + 8 * count;
}

/* Writes the WMI form of mac at p (8 bytes). */
static void put_mac(uint8_t *p, const uint8_t mac[6])
{
    uint32_t w[2];
    wlan_wmi_mac_addr_to_wmi(mac, w);
    put32(p, w[0]);
    put32(p + 4, w[1]);
}

/* ---- beacon alert ------------------------------------------------------------- */

#define WMI_SWBA_FIXED_TLV WMI_TLV_HDR(0x43, 8)
#define WMI_SWBA_INFO_TAG 0x44u
#define WMI_SWBA_INFO_BYTES 40u
#define WMI_SWBA_EXT_TAG 0x303u
#define WMI_SWBA_EXT_BYTES 12u

/* Bitmap words the beacon context covers: never more than its table. */
static uint32_t bcn_map_words(const wlan_pdev_bcn *bcn)
{
    return bcn->map_words < WLAN_BCN_MAP_WORDS_MAX ? bcn->map_words : WLAN_BCN_MAP_WORDS_MAX;
}

static uint32_t map_count(const uint32_t *map, uint32_t words)
{
    uint32_t n = 0;
    for (uint32_t w = 0; w < words; w++)
        n += (uint32_t)__builtin_popcount(map[w]);
    return n;
}

static const wlan_bcn_vdev_ctx *bcn_vdev(const wlan_pdev_bcn *bcn, uint32_t vdev_id)
{
    return vdev_id < WLAN_BCN_MAX_VDEVS ? bcn->vdev[vdev_id] : nullptr;
}

uint32_t wlan_wmi_swba_event_size(uint32_t n, uint32_t p)
{
    return 24u + 44u * n + ((16u * p) & 0xFFFu);
}

void wlan_wmi_send_swba_event(const wlan_pdev_bcn *bcn, const uint32_t *swba_map)
{
    if (bcn == nullptr || swba_map == nullptr)
        return;
    uint32_t words = bcn_map_words(bcn);
    if (words == 0)
        return;
    uint32_t n = 0, p = 0;
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t b = 0; b < 32; b++) {
            if (!(swba_map[w] >> b & 1u))
                continue;
            n++;
            const wlan_bcn_vdev_ctx *v = bcn_vdev(bcn, 32 * w + b);
            if (v != nullptr && v->ext_desc_flag)
                p++;
        }
    if (n == 0)
        return;

    /* The records are written for every vdev named, so an alert that does
     * not fit one event buffer is refused whole rather than written past
     * it; the masked size would understate what the records need. */
    uint32_t size = wlan_wmi_swba_event_size(n, p);
    uint32_t need = 24u + 44u * n + 16u * p;
    wmi_evt_buf *e = nullptr;
    if (size == need && need <= WMI_EVT_PAYLOAD_MAX)
        e = wmi_evts_alloc_with_reserve(size, 0);
    if (e == nullptr) {
        WLAN_LOG(WMI_EVTS_LOG_MODULE, WMI_EVTS_LOG_ERR, "BEACON_EVENT_SWBA_SEND_FAILED");
        return;
    }

    uint8_t *d = e->payload;
    put32(d, WMI_SWBA_FIXED_TLV);
    put32(d + 4, swba_map[0]);
    put32(d + 8, n);
    put32(d + 12, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 44u * n));
    uint8_t *rec = d + 16;
    uint8_t *ext = rec + 44u * n;
    put32(ext, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 16u * p));
    ext += 4;
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t b = 0; b < 32; b++) {
            if (!(swba_map[w] >> b & 1u))
                continue;
            uint32_t vdev_id = 32 * w + b;
            const wlan_bcn_vdev_ctx *v = bcn_vdev(bcn, vdev_id);
            put32(rec, WMI_TLV_HDR(WMI_SWBA_INFO_TAG, WMI_SWBA_INFO_BYTES));
            if (v != nullptr && v->bcn_state != 0) {
                uint32_t info[WLAN_BCN_SWBA_INFO_WORDS] = {};
                wlan_beacon_swba_info_fill(bcn, vdev_id, info);
                for (uint32_t i = 0; i < WLAN_BCN_SWBA_INFO_WORDS; i++)
                    put32(rec + 4 + 4 * i, info[i]);
            }
            put32(rec + WMI_SWBA_INFO_BYTES, vdev_id);
            rec += 44;
            if (v == nullptr || !v->ext_desc_flag)
                continue;
            put32(ext, WMI_TLV_HDR(WMI_SWBA_EXT_TAG, WMI_SWBA_EXT_BYTES));
            put32(ext + 4, vdev_id);
            ext[8] = v->ext.b0;
            ext[9] = v->ext.b1;
            put16(ext + 10, v->ext.v0);
            put16(ext + 12, v->ext.v1);
            ext += 16;
            /* A schedule that only starts is reported once; the beacon path
             * owns the flag, and this runs on it. */
            if (v->ext.b1 == 0 && v->ext.b0 == 0 && v->ext.v0 != 0)
                const_cast<wlan_bcn_vdev_ctx *>(v)->ext_desc_flag = 0;
        }
    wmi_event_send(e, WMI_HOST_SWBA_EVENTID, size);
}

/* ---- vdev list ---------------------------------------------------------------- */

#define WMI_VDEV_LIST_FIXED_TLV WMI_TLV_HDR(0x24D, 4)
#define WMI_VDEV_LIST_REC_TLV WMI_TLV_HDR(0x24C, 16)

int wlan_wmi_send_vdev_list_event(const wlan_pdev_bcn *bcn, const uint32_t *vdev_map, const uint32_t *values)
{
    if (bcn == nullptr || vdev_map == nullptr || values == nullptr)
        return WMI_SEND_NO_BUF;
    uint32_t words = bcn_map_words(bcn);
    uint32_t n = map_count(vdev_map, words);
    uint32_t size = 12u + 20u * n;
    /* More vdevs than one event holds: the host gets none rather than a
     * truncated list it would take for the whole. */
    wmi_evt_buf *e = size <= WMI_EVT_PAYLOAD_MAX ? wlan_wmi_event_alloc_c3(size) : nullptr;
    if (e == nullptr)
        return WMI_SEND_NO_BUF;
    uint8_t *d = e->payload;
    put32(d, WMI_VDEV_LIST_FIXED_TLV);
    put32(d + 4, n);
    put32(d + 8, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 20u * n));
    uint8_t *rec = d + 12;
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t b = 0; b < 32; b++) {
            if (!(vdev_map[w] >> b & 1u))
                continue;
            uint32_t vdev_id = 32 * w + b;
            uint32_t vw[WLAN_BCN_VDEV_WORDS];
            wlan_bcn_vdev_words_get(bcn, vdev_id, vw);
            put32(rec, WMI_VDEV_LIST_REC_TLV);
            put32(rec + 4, vdev_id);
            put32(rec + 8, values[vdev_id]);
            put32(rec + 12, vw[0]);
            put32(rec + 16, vw[1]);
            rec += 20;
        }
    wmi_event_send(e, WMI_VDEV_LIST_EVENTID, size);
    return WMI_SEND_OK;
}

/* ---- fixed small events ------------------------------------------------------- */

void wlan_wmi_send_three_word_event(uint32_t a, uint32_t b, uint32_t c)
{
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(16);
    if (e == nullptr)
        return;
    put32(e->payload, WMI_TLV_HDR(0x2B3, 12));
    put32(e->payload + 4, a);
    put32(e->payload + 8, b);
    put32(e->payload + 12, c);
    wmi_event_send(e, WMI_THREE_WORD_EVENTID, 16);
}

int wlan_wmi_send_tbtt_offset_event(uint32_t pdev_id, const uint32_t *map, const uint32_t *offsets, uint32_t words)
{
    if (map == nullptr || offsets == nullptr)
        return WMI_SEND_NO_BUF;
    uint32_t n = 0;
    for (uint32_t w = 0; w < words; w++)
        n += (uint32_t)__builtin_popcount(map[w]);
    const uint32_t size = 12u + 20u * n;
    wmi_evt_buf *e = size <= WMI_EVT_PAYLOAD_MAX ? wlan_wmi_event_alloc_c3(size) : nullptr;
    if (e == nullptr)
        return WMI_SEND_NO_BUF;
    uint8_t *d = e->payload;
    put32(d, WMI_TLV_HDR(WMI_TLV_TAG_TBTT_OFFSET_FIXED, 4));
    put32(d + 4, pdev_id);
    put32(d + 8, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 20u * n));
    uint8_t *r = d + 12;
    for (uint32_t w = 0; w < words; w++)
        for (uint32_t b = 0; b < 32; b++) {
            if (!(map[w] >> b & 1u))
                continue;
            put32(r, WMI_TLV_HDR(WMI_TLV_TAG_TBTT_OFFSET_INFO, 16));
            put32(r + 4, 32 * w + b);
            put32(r + 8, offsets[32 * w + b]);
            put32(r + 12, 0);
            put32(r + 16, 0);
            r += 20;
        }
    wmi_event_send(e, WMI_TBTT_OFFSET_EVENTID, size);
    return 0;
}

void wlan_wmi_send_small_event(const wlan_vdev *vdev, uint32_t event_id, uint32_t tag)
{
    if (vdev == nullptr)
        return;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c3(8);
    if (e == nullptr)
        return;
    put32(e->payload, WMI_TLV_HDR(tag & 0xFFFFu, 4));
    put32(e->payload + 4, vdev->vdev_id);
    wmi_event_send(e, event_id, 8);
}

void wlan_wmi_send_index_value_event(uint32_t index, uint32_t value)
{
    wmi_evt_buf *e = wmi_evts_alloc_with_reserve(12, 0);
    if (e == nullptr)
        return;
    put32(e->payload, WMI_TLV_HDR(0x2F0, 8));
    put32(e->payload + 4, index + 1);
    put32(e->payload + 8, value);
    wmi_event_send(e, WMI_INDEX_VALUE_EVENTID, 12);
}

/* ---- channel information ------------------------------------------------------ */

void wlan_wmi_send_chan_info_event(const uint8_t *info, const wmi_chan_info_list *list)
{
    if (info == nullptr)
        return;
    uint32_t k = list != nullptr ? list->count : 0;
    uint32_t freq = get32(info + 4);
    /* The count byte could name more words than the list holds or the
     * event can carry: such a report is dropped, never read or written
     * beyond either. */
    if (k > WMI_CHAN_INFO_LIST_MAX) {
        WLAN_LOG(WMI_EVTS_LOG_MODULE, WMI_EVTS_LOG_ERR, "WMI_CHAN_INFO_EVENT list too long: count %d chan_freq = 0x%x",
                 k, freq);
        cmnos_error_trace_record();
        return;
    }
    uint32_t size = 100u + 8u * k;
    wmi_evt_buf *e = wlan_wmi_event_alloc_c2(size);
    if (e == nullptr) {
        wmi_svc_ctx *c = wmi_svc_ctx_get();
        WLAN_LOG(WMI_EVTS_LOG_MODULE,
                 WMI_EVTS_LOG_ERR,
                 "WMI_CHAN_INFO_EVENT_ALLOC_FAILURE  EventId = 0x%x chan_freq = 0x%x PendingEvents = %d",
                 WMI_CHAN_INFO_EVENTID,
                 freq,
                 c != nullptr ? c->in_flight : 0u);
        return;
    }
    uint8_t *d = e->payload;
    memcpy(d, info, WMI_CHAN_INFO_BLOCK_BYTES);
    put32(d, WMI_TLV_HDR(0x26, 88));
    put32(d + 92, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 0));
    put32(d + 96, WMI_TLV_HDR(WMI_TLV_TAG_ARRAY_STRUC, 8u * k));
    if (k != 0)
        wlan_wmi_put_word_pairs(list->words, 100, k, d, WMI_TLV_HDR(0x497, 4));
    wmi_event_send(e, WMI_CHAN_INFO_EVENTID, size);
}

/* ---- peers -------------------------------------------------------------------- */

static uint32_t kickout_reason(const wlan_vdev *vdev, const wlan_peer *peer)
{
    if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
        return 3;
    if (peer->peer_type == WLAN_PEER_TYPE_TDLS)
        return 4;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        return peer->kickout_reason != 0 ? peer->kickout_reason : 2;
    return 4;
}

int wlan_wmi_send_sta_kickout_event(const wlan_peer *peer)
{
    if (peer == nullptr || peer->vdev == nullptr)
        return WMI_SEND_NO_PEER;
    const wlan_vdev *vdev = peer->vdev;
    uint32_t mac[2];
    wlan_wmi_mac_addr_to_wmi(peer->mac, mac);
    WLAN_LOG(WMI_EVTS_LOG_MODULE,
             WMI_EVTS_LOG_INFO,
             "STA_KICKOUT_EVENT_SEND vdevid:%d, opmode:%d, subopmode:%d, aid:%d, peer_type:%d, peer_mac: 0x%x 0x%x, "
             "peer->inactivity_generation:%d, peerKO_reason:%d",
             vdev->vdev_id,
             vdev->ic_opmode,
             vdev->sub_opmode,
             peer->aid,
             peer->peer_type,
             mac[0],
             mac[1],
             peer->inactivity_gen,
             peer->kickout_reason);
    /* An AP never kicks out its own entry, nor a station its BSS. */
    if ((vdev->ic_opmode == WLAN_IC_OPMODE_AP && peer->peer_type == WLAN_PEER_TYPE_SELF_AP) ||
        (vdev->ic_opmode == WLAN_IC_OPMODE_STA && peer == vdev->bss_peer))
        return WMI_SEND_NOT_FOR_HOST;
    if (vdev->offload_flags & WLAN_VDEV_OFFLD_KICKOUT)
        return WMI_SEND_OK;

    wmi_evt_buf *e = wmi_evts_alloc_with_reserve(20, WMI_EVT_ALLOC_SILENT);
    if (e == nullptr) {
        WLAN_LOG(WMI_EVTS_LOG_MODULE,
                 WMI_EVTS_LOG_ERR,
                 "WMI_EVENT_ALLOC_FAILURE vdev_id = %d EventId = 0x%x AssocId/VdevMap = 0x%x",
                 vdev->vdev_id,
                 WMI_PEER_STA_KICKOUT_EVENTID,
                 peer->aid);
        return WMI_SEND_NO_BUF;
    }
    uint32_t reason = kickout_reason(vdev, peer);
    WLAN_LOG(WMI_EVTS_LOG_MODULE,
             WMI_EVTS_LOG_INFO,
             "sending peer_sta_kickout event: reason=%d, opmode=%d,peer_type=%d,(%x)",
             reason,
             vdev->ic_opmode,
             peer->peer_type,
             __builtin_return_address(0));
    int32_t rssi = rssi_monitor_get_beacon_rssi_avg(vdev);
    if (rssi != WLAN_RSSI_NONE)
        rssi += 96;
    uint8_t *d = e->payload;
    put32(d, WMI_TLV_HDR(0x2B, 16));
    put_mac(d + 4, peer->mac);
    put32(d + 12, reason);
    put32(d + 16, (uint32_t)rssi);
    wmi_event_send(e, WMI_PEER_STA_KICKOUT_EVENTID, 20);
    return WMI_SEND_OK;
}

void wlan_wmi_send_peer_info_event(const wlan_peer *peer, uint32_t state, uint32_t with_time)
{
    if (peer == nullptr)
        return;
    wmi_evt_buf *e = wmi_evts_alloc_with_reserve(32, 0);
    if (e == nullptr) {
        WLAN_LOG(WMI_EVTS_LOG_MODULE,
                 WMI_EVTS_LOG_ERR,
                 "WMI_EVENT_ALLOC_FAILURE vdev_id = %d EventId = 0x%x AssocId/VdevMap = 0x%x",
                 peer->vdev != nullptr ? peer->vdev->vdev_id : 0u,
                 WMI_PEER_INFO_EVENTID,
                 peer->aid);
        return;
    }
    uint8_t *d = e->payload;
    put32(d, WMI_TLV_HDR(0x1D8, 28));
    put_mac(d + 4, peer->mac);
    put32(d + 12, state);
    if (with_time) {
        uint64_t ms = cmnos_time_ms();
        put32(d + 16, 3);
        put32(d + 20, 1);
        put32(d + 24, (uint32_t)ms);
        put32(d + 28, (uint32_t)(ms >> 32));
    }
    wmi_event_send(e, WMI_PEER_INFO_EVENTID, 32);
}

/* ---- pdev response ------------------------------------------------------------ */

void wlan_wmi_send_pdev_resp_event(const wlan_pdev_info_rec *pdev_table, uint32_t which)
{
    if (which > 1)
        cmnos_error_trace_record();
    /* The host chooses which; a pdev the table does not have gets no
     * response rather than one read from beyond the table. */
    const wlan_pdev_info_rec *src = nullptr;
    if (which == 0)
        src = g_pdev_p != nullptr ? &g_pdev_p->own_info : nullptr;
    else if (which <= WLAN_MAX_PDEVS && pdev_table != nullptr)
        src = &pdev_table[which - 1];
    if (src == nullptr || g_pdev_p == nullptr) {
        WLAN_LOG(WMI_EVTS_LOG_MODULE, WMI_EVTS_LOG_ERR, "wmi pdev resp: no pdev %d", which);
        return;
    }
    wmi_evt_buf *e = wlan_wmi_event_alloc_c4(104);
    if (e == nullptr)
        return;
    uint8_t *d = e->payload;
    put32(d, WMI_TLV_HDR(0x25, 100));
    put32(d + 4, g_pdev_p->pdev_resp_word);
    put32(d + 8, src->val);
    put32(d + 12, src->w8);
    put32(d + 100, which);
    wmi_event_send(e, WMI_PDEV_RESP_EVENTID, 104);
}
