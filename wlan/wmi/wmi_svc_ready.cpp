/*
 * The events that describe the target to the host after its WMI init: the
 * capability event, service ready and its two extensions.
 *
 * The WLAN layer calls the builders in that order on the thread of the WMI
 * init command's handler, once per host init.  Each reads the device
 * context (written once at start-up, read-only here) and the PHY's
 * answers, lays the TLVs out byte by byte and sends; when no event buffer
 * is free it records an error trace and sends nothing.
 *
 * The two extensions are larger than a general event buffer: each is built
 * in a DMA-able buffer of its own and sent on a class-0 descriptor; the
 * buffer is free again when the host has it.  An extension that would not
 * fit one HTC message is not sent.
 */
#include <cstring>

#include "hostif/wmi/wmi.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_caldb.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_phy.h"
#include "wlan/wlan_dev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define WMI_SVC_LOG_MODULE 7
#define WMI_SVC_LOG_INFO 1

#define WMI_TLV_ARRAY_STRUC 0x12u
#define WMI_SVC_READY_FIXED 328u
#define WMI_SVC_CAP_REC_BYTES 20u
#define WMI_SVC_EXT_BUF_BYTES (WMI_EVT_MAX_LEN + 12u)

/* What the host is told, also kept for the crash record. */
uint32_t g_wmi_svc_fw_version;
uint32_t g_wmi_svc_bb_caps;

/* ---- byte writer ----------------------------------------------------------------- */

struct tlv_w {
    uint8_t *p;
    uint32_t off;
};

static inline void tw_word(tlv_w *w, uint32_t v)
{
    uint8_t *q = w->p + w->off;
    q[0] = (uint8_t)v;
    q[1] = (uint8_t)(v >> 8);
    q[2] = (uint8_t)(v >> 16);
    q[3] = (uint8_t)(v >> 24);
    w->off += 4;
}

static inline void tw_hdr(tlv_w *w, uint32_t tag, uint32_t len)
{
    tw_word(w, tag << 16 | (len & 0xFFFFu));
}

static inline void tw_put_at(uint8_t *p, uint32_t off, uint32_t v)
{
    tlv_w w = {p, off};
    tw_word(&w, v);
}

/* ---- capability event ------------------------------------------------------------ */

void wlan_wmi_send_capability_event(const uint32_t *first, const uint32_t *second)
{
    wmi_evt_buf *evt = wmi_event_alloc(4, 60);
    if (evt == nullptr || first == nullptr || second == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    tlv_w w = {evt->payload, 0};
    tw_hdr(&w, 0x22F, 20);
    tw_word(&w, 0x80);
    for (uint32_t i = 0; i < 4; i++)
        tw_word(&w, first[i]);
    tw_hdr(&w, 0x10, 32);
    for (uint32_t i = 0; i < 8; i++)
        tw_word(&w, second[i]);
    wmi_event_send(evt, WMI_SERVICE_AVAILABLE_EVENTID, w.off);
}

/* ---- service ready ---------------------------------------------------------------- */

static uint32_t wmi_svc_cap_rec_count(const wlan_ctx *d)
{
    return d->cap_rec_count < WLAN_CAP_RECS_MAX ? d->cap_rec_count : WLAN_CAP_RECS_MAX;
}

void wlan_wmi_send_service_ready(const uint8_t *svc_bitmap)
{
    const wlan_ctx *d = g_pdev_p;
    if (d == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t n = wmi_svc_cap_rec_count(d);
    uint32_t len = WMI_SVC_READY_FIXED + WMI_SVC_CAP_REC_BYTES * n;
    wmi_evt_buf *evt = wmi_event_alloc(4, len);
    if (evt == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint8_t *p = evt->payload;
    memset(p, 0, len);
    g_wmi_svc_fw_version = WMI_SVC_FW_VERSION;
    tw_put_at(p, 0x00, 0x00200080u);
    tw_put_at(p, 0x04, WMI_SVC_FW_VERSION);
    tw_put_at(p, 0x08, 0x01000000u);
    tw_put_at(p, 0x0C, 0x000005F4u);
    memcpy(p + 0x10, "JDV_ML", 6);
    tw_put_at(p, 0x20, d->cap_byte);
    tw_put_at(p, 0x24, d->cap_word);
    tw_put_at(p, 0x28, d->chains[0] > d->chains[1] ? d->chains[0] : d->chains[1]);
    for (uint32_t i = 0; i < 3; i++)
        tw_put_at(p, 0x2C + 4 * i, d->combined_caps[i]);
    tw_put_at(p, 0x38, 0);
    tw_put_at(p, 0x3C, 69);
    tw_put_at(p, 0x40, 2);
    tw_put_at(p, 0x48, 3452);
    tw_put_at(p, 0x4C, n);
    tw_put_at(p, 0x50, 405);
    uint32_t ids[5];
    phyrf_bdf_GetBoardInfo(ids);
    for (uint32_t i = 0; i < 5; i++)
        tw_put_at(p, 0x58 + 4 * i, ids[i]);
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
             "bdf_version = %x ref_design_id=%x, customer_id=%x, project_id=%x, board_data_rev=%x", ids[0], ids[1],
             ids[2], ids[3], ids[4]);
    tw_put_at(p, 0x70, 0xBD);
    tw_put_at(p, 0x7C, d->default_hw_mode[0]);
    tw_put_at(p, 0x80, 256);
    tw_put_at(p, 0x84, 0x00210038u);
    uint32_t q[WAL_PHY_CTX_PARAM_WORDS] = {};
    wal_phy_get_ctx_param(0, q);
    for (uint32_t i = 1; i < WAL_PHY_CTX_PARAM_WORDS; i++)
        tw_put_at(p, 0x84 + 4 * i, q[i]);
    tw_put_at(p, 0xC0, 0x00100080u);
    if (svc_bitmap)
        memcpy(p + 0xC4, svc_bitmap, 128);
    tw_put_at(p, 0x144, (WMI_TLV_ARRAY_STRUC << 16) + WMI_SVC_CAP_REC_BYTES * n);
    for (uint32_t r = 0; r < n; r++) {
        uint32_t off = 0x148 + WMI_SVC_CAP_REC_BYTES * r;
        tw_put_at(p, off, 0x00220010u);
        for (uint32_t i = 1; i < WLAN_CAP_REC_WORDS; i++)
            tw_put_at(p, off + 4 * i, d->cap_recs[r][i]);
    }
    wmi_event_send(evt, WMI_SERVICE_READY_EVENTID, len);
}

/* ---- the large events' buffers ------------------------------------------------------ */

struct wmi_svc_large {
    uint8_t *buf;
    uint32_t busy;
};
static wmi_svc_large wmi_svc_large_bufs[2];

static void wmi_svc_large_done(void *arg, uint32_t status)
{
    (void)status;
    __atomic_store_n(&static_cast<wmi_svc_large *>(arg)->busy, 0, __ATOMIC_RELEASE);
}

/* The payload area of buffer idx (headroom for HTC and WMI before it), or
 * null while the host still has the previous event. */
static uint8_t *wmi_svc_large_get(uint32_t idx)
{
    wmi_svc_large *l = &wmi_svc_large_bufs[idx];
    if (__atomic_exchange_n(&l->busy, 1, __ATOMIC_ACQ_REL) != 0)
        return nullptr;
    if (l->buf == nullptr)
        l->buf = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WMI_SVC_EXT_BUF_BYTES, 64));
    memset(l->buf, 0, WMI_SVC_EXT_BUF_BYTES);
    return l->buf + 12;
}

static void wmi_svc_large_send(uint32_t idx, uint32_t event_id, uint32_t len)
{
    wmi_svc_large *l = &wmi_svc_large_bufs[idx];
    wmi_evt_buf *evt = wmi_event_alloc(WMI_EVT_CLASS_RESERVE, len);
    if (evt == nullptr) {
        cmnos_error_trace_record();
        __atomic_store_n(&l->busy, 0, __ATOMIC_RELEASE);
        return;
    }
    evt->data = l->buf + 12;
    evt->comp_cb = wmi_svc_large_done;
    evt->comp_arg = l;
    wmi_event_send(evt, event_id, len);
}

/* ---- extended service ready ------------------------------------------------------------ */

static const uint32_t wmi_svc_hw_mode_cfg[9] = {0, 1, 2, 0, 4, 5, 0x7FFFFFFu, 7, 8};

static uint32_t wmi_svc_phy_mask(const wlan_hw_mode_slot *m)
{
    return m->phy_bitmap & ((1u << WLAN_MAX_PHYS) - 1);
}

static uint32_t wmi_svc_phy_count(const wlan_ctx *d)
{
    return d->phy_count < WLAN_MAX_PHYS ? d->phy_count : WLAN_MAX_PHYS;
}

static uint32_t wmi_svc_pdev_count(const wlan_ctx *d)
{
    return d->pdev_count < WLAN_MAX_PDEVS ? d->pdev_count : WLAN_MAX_PDEVS;
}

static uint32_t wmi_svc_dma_ring_count(const wlan_ctx *d)
{
    uint32_t r = 0;
    for (uint32_t pd = 0; pd < wmi_svc_pdev_count(d); pd++)
        for (uint32_t i = 0; i < WLAN_DMA_RING_MODULES; i++)
            if (wlan_dma_ring_module_ids[i] != 255 && d->dma_rings[pd][i].ring_elems_min != 0)
                r++;
    return r;
}

static void wmi_svc_put_dma_rings(tlv_w *w, const wlan_ctx *d, uint32_t r)
{
    tw_hdr(w, WMI_TLV_ARRAY_STRUC, 24 * r);
    for (uint32_t pd = 0; pd < wmi_svc_pdev_count(d); pd++) {
        for (uint32_t i = 0; i < WLAN_DMA_RING_MODULES; i++) {
            const wlan_dma_ring_cap *c = &d->dma_rings[pd][i];
            if (wlan_dma_ring_module_ids[i] == 255 || c->ring_elems_min == 0)
                continue;
            tw_hdr(w, 0x2BF, 20);
            tw_word(w, wlan_dma_ring_module_ids[i]);
            tw_word(w, pd);
            tw_word(w, c->ring_elems_min);
            tw_word(w, c->base_size + d->dma_ring_mult[pd] * c->size_step);
            tw_word(w, c->min_buf_align);
        }
    }
}

void wlan_wmi_send_service_ready_ext(void)
{
    const wlan_ctx *d = g_pdev_p;
    if (d == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t m = 0, p = 0;
    for (uint32_t i = 0; i < WLAN_HW_MODES_REPORTED; i++) {
        if (d->hw_modes[i].phy_bitmap == 0)
            continue;
        m++;
        p += (uint32_t)__builtin_popcount(wmi_svc_phy_mask(&d->hw_modes[i]));
    }
    uint32_t r = wmi_svc_dma_ring_count(d);
    uint32_t q = wmi_svc_phy_count(d);
    uint32_t c = d->chainmask_tbl_count < WLAN_CHAINMASK_TBLS ? d->chainmask_tbl_count : WLAN_CHAINMASK_TBLS;
    uint32_t s = 0;
    for (uint32_t t = 0; t < c; t++)
        s += d->chainmask_tbls[t].count < WLAN_CHAINMASK_ENTRIES ? d->chainmask_tbls[t].count : WLAN_CHAINMASK_ENTRIES;
    uint32_t size = 0x90 + 16 * m + 240 * p + 24 * r + 44 * q + 12 * c + 12 * s;
    if (size > WMI_EVT_MAX_LEN) {
        cmnos_error_trace_record();
        return;
    }
    uint8_t *buf = wmi_svc_large_get(0);
    if (buf == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    tlv_w w = {buf, 0};
    /* 1: fixed parameters */
    g_wmi_svc_bb_caps = hca_bb_query_caps() & 0x3Fu;
    /* Word k of a fixed parameter lies 4k bytes into its TLV: fixed[k - 1]. */
    uint32_t fixed[19] = {};
    fixed[0] = d->default_hw_mode[3];
    fixed[1] = d->default_hw_mode[4];
    fixed[12] = d->ext_caps[0];
    fixed[15] = g_wmi_svc_bb_caps << 6 | 1u << 28;
    fixed[16] = 16;
    fixed[17] = 5;
    fixed[18] = d->ext_caps[1];
    tw_hdr(&w, 0x1AC, 76);
    for (uint32_t i = 0; i < 19; i++)
        tw_word(&w, fixed[i]);
    /* 2: counts */
    tw_hdr(&w, 0x212, 8);
    tw_word(&w, m);
    tw_word(&w, c);
    /* 3: hardware modes */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 16 * m);
    for (uint32_t i = 0; i < WLAN_HW_MODES_REPORTED; i++) {
        const wlan_hw_mode_slot *hm = &d->hw_modes[i];
        if (hm->phy_bitmap == 0)
            continue;
        uint32_t cfg = hm->mode_id < 9 ? wmi_svc_hw_mode_cfg[hm->mode_id] : 0x7FFFFFFu;
        tw_hdr(&w, 0x211, 12);
        tw_word(&w, hm->mode_id);
        tw_word(&w, hm->phy_bitmap);
        tw_word(&w, cfg | (uint32_t)hm->cfg_byte << 27);
    }
    /* 4: per-PHY capabilities of each mode */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 240 * p);
    for (uint32_t i = 0; i < WLAN_HW_MODES_REPORTED; i++) {
        const wlan_hw_mode_slot *hm = &d->hw_modes[i];
        if (hm->phy_bitmap == 0)
            continue;
        for (uint32_t phy = 0; phy < WLAN_MAX_PHYS; phy++) {
            if ((wmi_svc_phy_mask(hm) & (1u << phy)) == 0)
                continue;
            tw_hdr(&w, 0x210, 236);
            for (uint32_t k = 1; k < WLAN_PHY_CAP_WORDS; k++)
                tw_word(&w, hm->phy_cap[phy][k]);
        }
    }
    /* 5, 6: PHYs */
    tw_hdr(&w, 0x214, 4);
    tw_word(&w, q);
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 44 * q);
    for (uint32_t phy = 0; phy < q; phy++) {
        uint32_t a[WAL_PHY_CTX_PARAM_WORDS] = {};
        wal_phy_get_ctx_param(phy, a);
        tw_hdr(&w, 0x213, 40);
        tw_word(&w, phy);
        for (uint32_t k = 2; k <= 10; k++)
            tw_word(&w, a[k]);
    }
    /* 7, 8: chain-mask tables */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 12 * c);
    for (uint32_t t = 0; t < c; t++) {
        const wlan_chainmask_tbl *ct = &d->chainmask_tbls[t];
        tw_hdr(&w, 0x276, 8);
        tw_word(&w, ct->table_id);
        tw_word(&w, ct->count < WLAN_CHAINMASK_ENTRIES ? ct->count : WLAN_CHAINMASK_ENTRIES);
    }
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 12 * s);
    for (uint32_t t = 0; t < c; t++) {
        const wlan_chainmask_tbl *ct = &d->chainmask_tbls[t];
        uint32_t cnt = ct->count < WLAN_CHAINMASK_ENTRIES ? ct->count : WLAN_CHAINMASK_ENTRIES;
        for (uint32_t e = 0; e < cnt; e++) {
            tw_hdr(&w, 0x277, 8);
            tw_word(&w, ct->ent[e].chainmask);
            tw_word(&w, ct->ent[e].caps);
        }
    }
    /* 9, 10, 11 */
    tw_hdr(&w, 0x2BC, 4);
    tw_word(&w, 0);
    wmi_svc_put_dma_rings(&w, d, r);
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 0);
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 0);
    wmi_svc_large_send(0, WMI_SERVICE_READY_EXT_EVENTID, w.off);
    const uint32_t *b = d->wmi_ext_svc_bitmap;
    const uint32_t *b2 = d->wmi_ext2_svc_bitmap;
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
             "WMI Service Ready Ext: wmi_svc_bitmap(ext) = 0x%08x %08x %08x %08x (%08x %08x %08x %08x)", b[0], b[1],
             b[2], b[3], b2[0], b2[1], b2[2], b2[3]);
}

/* ---- second extension ------------------------------------------------------------------ */

#define WMI_SVC_EXT2_FEATURE_BIT (1u << 17)
#define WMI_SVC_EXT2_CAP_IDX 8u
#define WMI_SVC_BANDS 3u

void wlan_wmi_send_service_ready_ext2(void)
{
    const wlan_ctx *d = g_pdev_p;
    if (d == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t q = wmi_svc_phy_count(d);
    uint32_t r = wmi_svc_dma_ring_count(d);
    uint32_t scan = 0;
    for (uint32_t phy = 0; phy < q; phy++)
        if (d->scan_radio[phy] & WLAN_SCAN_RADIO_SUPPORTED)
            scan++;
    uint32_t bands = 0;
    for (uint32_t b = 0; b < WMI_SVC_BANDS; b++)
        if (d->bdf_band_byte & (1u << b))
            bands++;
    uint32_t size = 80 + 4 + 24 * r + 4 + 192 * q + 4 + 28 * q + 12 + 12 * scan + 4 + 12 * WMI_SVC_EXT2_CAP_IDX +
                    3 * 12 + 16 + 12 + 12 + 12 + 24 * bands;
    if (size > WMI_EVT_MAX_LEN) {
        cmnos_error_trace_record();
        return;
    }
    uint8_t *buf = wmi_svc_large_get(1);
    if (buf == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    tlv_w w = {buf, 0};
    uint32_t keep17 = d->bdf_feat_enable ? 0xFFFFFFFFu : ~WMI_SVC_EXT2_FEATURE_BIT;
    /* 1: fixed parameters */
    uint32_t fixed[19] = {};
    fixed[3] = d->ext2_caps[0];
    fixed[4] = d->ext2_caps[1];
    fixed[5] = 0x00040004u;
    fixed[6] = 0x00040004u;
    fixed[7] = 0x60D;
    fixed[8] = d->ext2_caps[2];
    fixed[9] = d->ext2_caps[3];
    fixed[10] = 0x6FF;
    fixed[11] = 4;
    fixed[12] = 2;
    fixed[13] = d->plat_byte;
    fixed[15] = 0x400;
    fixed[16] = 0x400;
    fixed[17] = 4;
    tw_hdr(&w, 0x334, 76);
    for (uint32_t i = 0; i < 19; i++)
        tw_word(&w, fixed[i]);
    /* 2: DMA rings */
    wmi_svc_put_dma_rings(&w, d, r);
    /* 3: per-PHY second-extension records */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 192 * q);
    for (uint32_t phy = 0; phy < q; phy++) {
        tw_hdr(&w, 0x36F, 188);
        for (uint32_t k = 1; k < WLAN_PHY_CAP2_WORDS; k++)
            tw_word(&w, k == 4 ? d->phy_cap2[phy][k] & keep17 : d->phy_cap2[phy][k]);
    }
    /* 4: per-PHY frequency ranges */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 28 * q);
    for (uint32_t phy = 0; phy < q; phy++) {
        wal_phy_ctx_param a = {};
        wal_phy_get_ctx_param(phy, &a.slot0);
        uint32_t wm = a.ext_wireless_modes & keep17;
        tw_hdr(&w, 0x370, 24);
        tw_word(&w, phy);
        tw_word(&w, a.low_2ghz_chan);
        tw_word(&w, a.high_2ghz_chan);
        tw_word(&w, a.low_5ghz_chan);
        tw_word(&w, a.high_5ghz_chan);
        tw_word(&w, wm);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
                 "2G_lo_ext=%d, 2G_hi_ext=%d, 5G_lo_ext=%d, 5G_hi_ext=%d, wireless_mode_ext=%d", a.low_2ghz_chan,
                 a.high_2ghz_chan, a.low_5ghz_chan, a.high_5ghz_chan, wm);
    }
    /* 5 */
    tw_hdr(&w, 0x387, 8);
    tw_word(&w, 2);
    tw_word(&w, 8);
    /* 6: scan radios */
    for (uint32_t phy = 0; phy < q; phy++) {
        if ((d->scan_radio[phy] & WLAN_SCAN_RADIO_SUPPORTED) == 0)
            continue;
        uint32_t flags = 1u | (d->scan_radio[phy] & WLAN_SCAN_RADIO_DFS);
        tw_hdr(&w, 0x39D, 8);
        tw_word(&w, phy);
        tw_word(&w, flags);
        WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
                 "SCAN_RADIO_SUPPORT_DBUG WMI_SERVICE_READY_EXT2 san_radio_flag = %d phy_id = %d\n", flags, phy);
    }
    /* 7: per-index capability records, then fixed words */
    tw_hdr(&w, WMI_TLV_ARRAY_STRUC, 12 * WMI_SVC_EXT2_CAP_IDX);
    for (uint32_t i = 0; i < WMI_SVC_EXT2_CAP_IDX; i++) {
        tw_hdr(&w, 0x3ED, 8);
        tw_word(&w, i);
        tw_word(&w, 0);
    }
    static const uint32_t fixed_tags[3] = {0x3FA, 0x400, 0x402};
    for (uint32_t t : fixed_tags) {
        tw_hdr(&w, t, 8);
        tw_word(&w, 0);
        tw_word(&w, 0);
    }
    /* 8: board data and calibration versions */
    uint32_t ids[5];
    phyrf_bdf_GetBoardInfo(ids);
    uint32_t cal_status = phyrf_caldb_result_word();
    tw_hdr(&w, 0x412, 12);
    tw_word(&w, ids[0]);
    tw_word(&w, 0);
    tw_word(&w, cal_status);
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO, "bdf_ver=%d, cal_ver=%d, status=%d", ids[0], 0, cal_status);
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO, "cust_bdf_ver_major =%d cust_bdf_ver_minor=%d", 0, 0);
    /* 9: signed transmit power range */
    tw_hdr(&w, 0x15, 8);
    tw_word(&w, (uint32_t)-14);
    tw_word(&w, 69);
    WLAN_LOG(WMI_SVC_LOG_MODULE, WMI_SVC_LOG_INFO,
             "hw_min_tx_power_unsigned %d hw_max_tx_power_unsigned %d hw_tx_power_signed[0] %d hw_tx_power_signed[1] "
             "%d",
             0, 69, -14, 69);
    /* 10: board-data arrays and the enabled bands */
    tw_hdr(&w, 0x47B, 8);
    tw_word(&w, 0);
    tw_word(&w, 0);
    tw_hdr(&w, 0x4B2, 8);
    tw_word(&w, 0);
    tw_word(&w, 0);
    for (uint32_t b = 0; b < WMI_SVC_BANDS; b++) {
        if ((d->bdf_band_byte & (1u << b)) == 0)
            continue;
        tw_hdr(&w, 0x4B3, 20);
        tw_word(&w, 1u << b);
        for (uint32_t k = 0; k < 4; k++)
            tw_word(&w, 0);
    }
    wmi_svc_large_send(1, WMI_SERVICE_READY_EXT2_EVENTID, w.off);
}
