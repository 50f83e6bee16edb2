/*
 * The probe request: its elements in the order the flags name them, the
 * host's elements, the vdev's application elements, and the probe-request
 * Multi-Link element.
 *
 * The scan (on "WLAN RT0") calls wlan_frmgen_get_probe_req for each probe
 * it sends and hands the buffer to the local send.  The body is written
 * element by element, each tested against the limit before it is written:
 * WLAN_FRMGEN_PRQ_BODY_MAX bytes, or less when the buffer holds less; the
 * first element that would pass it ends the body, and the frame goes out
 * with what was written.  The host's elements come from the host and are
 * walked within their length: an element that runs past it ends them.
 *
 * Three tables live here, owned by the thread that owns the vdevs: the
 * capability elements of each band (this radio's unless the WLAN layer
 * replaced them), what each vdev keeps for its probes (Extended
 * Capabilities, HE 6 GHz Band Capabilities, short SSID), and the six rows
 * of probe-request application elements, whose bytes lie in a bitmap pool
 * made on first use.
 */
#include <cstring>

#include "platform/mem/plat_bitmap_pool.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/frames/wlan_framegen_internal.h"
#include "wlan/frames/wlan_framegen_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"

namespace {

const uint8_t k_bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t k_rates_11b[4] = {0x02, 0x04, 0x0B, 0x16};
const uint8_t k_rates_11ag[8] = {0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C};

/* Element ids. */
constexpr uint8_t EID_SSID = 0;
constexpr uint8_t EID_RATES = 1;
constexpr uint8_t EID_HT_CAP = 45;
constexpr uint8_t EID_EXT_RATES = 50;
constexpr uint8_t EID_EXT_CAP = 127;
constexpr uint8_t EID_VHT_CAP = 191;
constexpr uint8_t EID_VENDOR = 221;
constexpr uint8_t EID_EXT = WLAN_EID_EXT;
constexpr uint8_t EXT_FILS_REQ = 2;
constexpr uint8_t EXT_HE_CAP = 35;
constexpr uint8_t EXT_KNOWN_BSSID = 57;
constexpr uint8_t EXT_SHORT_SSID = 58;
constexpr uint8_t EXT_HE_6G_CAP = 59;
constexpr uint8_t EXT_ML = 107;
constexpr uint8_t EXT_EHT_CAP = 108;

constexpr uint32_t BANDS = 2;
constexpr uint32_t BAND_SPLIT_MHZ = 2999;
constexpr uint32_t VDEVS = 32;
constexpr uint16_t ROW_FREE = 255;
/* The whole headroom behind the control block. */
constexpr uint32_t PRQ_HDR_ROOM = KBF_HEADROOM - sizeof(kbf_cb);

/* ---- this radio's capability elements ---- */

/* HT Capabilities: LDPC, 40 MHz, SM power save off, short GI 20 and 40,
 * STBC; A-MPDU of 64 KB; MCS 0-15. */
const uint8_t k_ht_cap[] = {
    EID_HT_CAP, 26,   0xEF, 0x01,                                        /* HT Capabilities Information */
    0x03,                                                                /* A-MPDU Parameters */
    0xFF,       0xFF, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, /* Supported MCS Set: 0-15, Tx defined */
    0,          0,                                                       /* HT Extended Capabilities */
    0,          0,    0,    0,                                           /* Transmit Beamforming */
    0,                                                                   /* ASEL */
};
/* VHT Capabilities: LDPC, short GI 80, STBC, A-MPDU exponent 7; MCS 0-9
 * on two streams both ways. */
const uint8_t k_vht_cap[] = {EID_VHT_CAP, 12, 0xB0, 0x01, 0x80, 0x03, 0xFA, 0xFF, 0, 0, 0xFA, 0xFF, 0, 0};
/* HE Capabilities: MAC capabilities none, the PHY's channel widths of the
 * band (40 MHz at 2.4 GHz, 40 and 80 MHz above) and LDPC, HE-MCS 0-11 on
 * two streams both ways up to 80 MHz. */
#define HE_CAP(width)                                                                                                  \
    {                                                                                                                  \
        EID_EXT, 22, EXT_HE_CAP, 0, 0, 0, 0, 0, 0, (width), 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0xFF, 0xFA, 0xFF    \
    }
const uint8_t k_he_cap_2g[] = HE_CAP(0x02);
const uint8_t k_he_cap_5g[] = HE_CAP(0x04);
#undef HE_CAP
/* EHT Capabilities: EHT-MCS 0-11 on two streams both ways up to 80 MHz. */
const uint8_t k_eht_cap[] = {EID_EXT, 15, EXT_EHT_CAP, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22, 0x22, 0x00};
static_assert(sizeof(k_ht_cap) == 28 && sizeof(k_vht_cap) == 14 && sizeof(k_he_cap_5g) == 24 && sizeof(k_eht_cap) == 17,
              "each capability element is as long as its length byte says");

struct band_ie {
    uint8_t len; /* the whole element; 0: none */
    uint8_t bytes[WLAN_FRMGEN_BAND_IE_MAX];
};
band_ie g_band[BANDS][WLAN_FRMGEN_BAND_IE_KINDS];
bool g_band_ready;

void band_put(uint32_t band, uint32_t kind, const uint8_t *ie, uint32_t len)
{
    g_band[band][kind].len = (uint8_t)len;
    memcpy(g_band[band][kind].bytes, ie, len);
}

void band_defaults(void)
{
    memset(g_band, 0, sizeof(g_band));
    band_put(0, WLAN_FRMGEN_BAND_IE_HT, k_ht_cap, sizeof(k_ht_cap));
    band_put(0, WLAN_FRMGEN_BAND_IE_HE, k_he_cap_2g, sizeof(k_he_cap_2g));
    band_put(0, WLAN_FRMGEN_BAND_IE_EHT, k_eht_cap, sizeof(k_eht_cap));
    band_put(1, WLAN_FRMGEN_BAND_IE_HT, k_ht_cap, sizeof(k_ht_cap));
    band_put(1, WLAN_FRMGEN_BAND_IE_VHT, k_vht_cap, sizeof(k_vht_cap));
    band_put(1, WLAN_FRMGEN_BAND_IE_HE, k_he_cap_5g, sizeof(k_he_cap_5g));
    band_put(1, WLAN_FRMGEN_BAND_IE_EHT, k_eht_cap, sizeof(k_eht_cap));
    g_band_ready = true;
}

const band_ie &band_of(uint32_t mhz, uint32_t kind)
{
    if (!g_band_ready)
        band_defaults();
    return g_band[mhz <= BAND_SPLIT_MHZ ? 0 : 1][kind];
}

/* ---- what the vdevs keep ---- */

wlan_frmgen_vdev_ies g_vdev_ies[VDEVS];

/* ---- the application elements ---- */

struct app_row {
    uint16_t vdev_id; /* ROW_FREE: free */
    uint16_t kind;
    uint16_t len;
    uint32_t mask; /* its elements in the pool */
};
app_row g_app[WLAN_FRMGEN_APP_IE_ROWS] = {
    {ROW_FREE, 0, 0, 0},
    {ROW_FREE, 0, 0, 0},
    {ROW_FREE, 0, 0, 0},
    {ROW_FREE, 0, 0, 0},
    {ROW_FREE, 0, 0, 0},
    {ROW_FREE, 0, 0, 0},
};
plat_bitmap_pool *g_app_pool;

app_row *app_row_of(uint32_t vdev_id)
{
    for (app_row &r : g_app)
        if (r.vdev_id == vdev_id && r.kind == WLAN_FRMGEN_APP_IE_PROBE_REQ)
            return &r;
    return nullptr;
}

/* Copies the row's bytes out of the pool's elements, in element order. */
void app_copy(const app_row &r, uint8_t *dst)
{
    uint32_t left = r.len;
    for (uint32_t i = 0; i < g_app_pool->elem_count && left != 0; i++) {
        if (!(r.mask & (1u << i)))
            continue;
        const uint32_t n = left < g_app_pool->elem_size ? left : g_app_pool->elem_size;
        memcpy(dst, g_app_pool->storage + i * g_app_pool->elem_size, n);
        dst += n;
        left -= n;
    }
}

/* ---- the body writer ---- */

struct body_writer {
    uint8_t *p;
    uint32_t len;
    uint32_t limit;
    bool full; /* an element did not fit: nothing more is added */

    bool room(uint32_t n)
    {
        if (!full && len + n > limit)
            full = true;
        return !full;
    }
    void raw(const uint8_t *d, uint32_t n)
    {
        if (n == 0 || !room(n))
            return;
        memcpy(p + len, d, n);
        len += n;
    }
    void elem(uint8_t id, const uint8_t *body, uint32_t n)
    {
        if (!room(2 + n))
            return;
        p[len] = id;
        p[len + 1] = (uint8_t)n;
        if (n != 0)
            memcpy(p + len + 2, body, n);
        len += 2 + n;
    }
    void ext(uint8_t ext_id, const uint8_t *body, uint32_t n)
    {
        if (!room(3 + n))
            return;
        p[len] = EID_EXT;
        p[len + 1] = (uint8_t)(n + 1);
        p[len + 2] = ext_id;
        if (n != 0)
            memcpy(p + len + 3, body, n);
        len += 3 + n;
    }
};

bool is_6g(uint32_t mhz) { return mhz >= 5925 && mhz <= 7125; }

/* The short SSID the Short SSID List element carries. */
uint32_t short_ssid_pick(const wlan_vdev *vdev, const uint8_t *host_ies, uint32_t host_len, uint32_t given)
{
    if (vdev->vdev_id < VDEVS && g_vdev_ies[vdev->vdev_id].short_ssid != 0)
        return g_vdev_ies[vdev->vdev_id].short_ssid;
    const uint8_t *e = host_ies != nullptr ? wlan_find_ext_ie(host_ies, host_len, EXT_SHORT_SSID) : nullptr;
    if (e != nullptr && e[1] >= 5)
        return e[3] | e[4] << 8 | e[5] << 16 | (uint32_t)e[6] << 24;
    return given;
}

/* Whether a host element stays in the probe: extension elements go (the
 * firmware writes its own), and in 6 GHz on a vdev whose sub-mode is
 * neither 1 nor 2 also the vendor elements of 50-6F-9A type 9 and of
 * 00-50-F2 type 4. */
bool host_ie_kept(const uint8_t *e, bool drop_vendor)
{
    if (e[0] == EID_EXT)
        return false;
    if (!drop_vendor || e[0] != EID_VENDOR || e[1] < 4)
        return true;
    const bool p2p = e[2] == 0x50 && e[3] == 0x6F && e[4] == 0x9A && e[5] == 9;
    const bool wps = e[2] == 0x00 && e[3] == 0x50 && e[4] == 0xF2 && e[5] == 4;
    return !p2p && !wps;
}

/* The host's elements, each whole; the channel time goes into the byte
 * of the copy that stands at time_off of the host's elements. */
void host_ies_put(body_writer &w, const wlan_vdev *vdev, const uint8_t *ies, uint32_t n, uint32_t flags, uint32_t mhz,
                  int32_t time_off, uint8_t time)
{
    const bool as_given = (flags & WLAN_FRMGEN_PRQ_FILS) && !is_6g(mhz);
    const bool drop_vendor = is_6g(mhz) && vdev->sub_opmode != 1 && vdev->sub_opmode != 2;
    for (uint32_t off = 0; off + 2 <= n && !w.full;) {
        const uint32_t el = 2u + ies[off + 1];
        if (el > n - off)
            break;
        if (as_given || host_ie_kept(ies + off, drop_vendor)) {
            const uint32_t at = w.len;
            w.raw(ies + off, el);
            if (!w.full && time_off >= 0 && (uint32_t)time_off >= off && (uint32_t)time_off < off + el)
                w.p[at + (uint32_t)time_off - off] = time;
        }
        off += el;
    }
}

void band_ie_put(body_writer &w, uint32_t mhz, uint32_t kind)
{
    const band_ie &b = band_of(mhz, kind);
    w.raw(b.bytes, b.len);
}

}  // namespace

/* ---- tables ------------------------------------------------------------------------------ */

uint32_t wlan_frmgen_band_ie_set(uint32_t band, uint32_t kind, const uint8_t *ie, uint32_t len)
{
    if (band >= BANDS || kind >= WLAN_FRMGEN_BAND_IE_KINDS || len > WLAN_FRMGEN_BAND_IE_MAX ||
        (len != 0 && (ie == nullptr || len < 2 || 2u + ie[1] != len)))
        return 14;
    if (!g_band_ready)
        band_defaults();
    band_put(band, kind, ie, len);
    return 0;
}

void wlan_frmgen_band_ie_reset(void) { band_defaults(); }

wlan_frmgen_vdev_ies *wlan_frmgen_vdev_ies_get(uint32_t vdev_id)
{
    return vdev_id < VDEVS ? &g_vdev_ies[vdev_id] : nullptr;
}

uint32_t wlan_frmgen_set_probe_req_app_ie(wlan_vdev *vdev, const uint8_t *data, uint32_t length)
{
    if (vdev == nullptr || data == nullptr)
        return 14;
    if (app_row *old = app_row_of(vdev->vdev_id)) {
        if (g_app_pool != nullptr)
            plat_bitmap_pool_free(g_app_pool, old->mask);
        *old = app_row{ROW_FREE, 0, 0, 0};
    }
    if (length == 0)
        return 0;
    app_row *row = nullptr;
    for (app_row &r : g_app)
        if (r.vdev_id == ROW_FREE) {
            row = &r;
            break;
        }
    if (row == nullptr || length > 0xFFFFu)
        return 2;
    if (g_app_pool == nullptr)
        g_app_pool = plat_bitmap_pool_init();
    const uint32_t mask = plat_bitmap_pool_alloc(g_app_pool, data, length);
    if (mask == 0)
        return 2;
    *row = app_row{vdev->vdev_id, WLAN_FRMGEN_APP_IE_PROBE_REQ, (uint16_t)length, mask};
    return 0;
}

void wlan_frmgen_app_ie_reset(void)
{
    for (app_row &r : g_app)
        r = app_row{ROW_FREE, 0, 0, 0};
    g_app_pool = nullptr;
    memset(g_vdev_ies, 0, sizeof(g_vdev_ies));
}

/* ---- the Multi-Link element ---------------------------------------------------------------- */

uint32_t wlan_ml_probe_req_ie_add(uint8_t *pos, uint32_t link_bitmap, uint32_t mld_id)
{
    const bool has_id = mld_id < 255;
    pos[0] = EID_EXT;
    pos[2] = EXT_ML;
    pos[3] = (uint8_t)(1u | (has_id ? 0x10u : 0u)); /* type 1 (probe request), MLD ID present */
    pos[4] = 0;
    pos[5] = has_id ? 2 : 1; /* Common Info Length */
    uint32_t n = 6;
    if (has_id)
        pos[n++] = (uint8_t)mld_id;
    for (uint32_t link = 0; link < 15; link++) {
        if (!(link_bitmap & (1u << link)))
            continue;
        pos[n++] = 0; /* Per-STA Profile */
        pos[n++] = 2;
        pos[n++] = (uint8_t)(link | 0x10u); /* link id, Complete Profile */
        pos[n++] = 0;
    }
    pos[1] = (uint8_t)(n - 2);
    return n;
}

/* ---- the probe request ---------------------------------------------------------------------- */

kbf *wlan_frmgen_get_probe_req(wlan_vdev *vdev, const uint8_t *bssid, const uint8_t *host_ies, uint32_t host_ies_len,
                               const uint8_t *ssid, uint32_t ssid_len, uint32_t short_ssid, uint32_t flags,
                               const wlan_frmgen_probe_req_params *req)
{
    if (vdev == nullptr || req == nullptr)
        return nullptr;
    const app_row *app = app_row_of(vdev->vdev_id);
    const bool small = (flags & WLAN_FRMGEN_PRQ_SMALL_BUF) && (app == nullptr || (flags & WLAN_FRMGEN_PRQ_NO_APP_IES));
    /* The frame starts right behind the control block, so that a body of
     * WLAN_FRMGEN_PRQ_BODY_MAX bytes fits a normal buffer. */
    kbf *b = wlan_frmgen_frame_alloc(WLAN_FRMGEN_BUF_F_MGMT, PRQ_HDR_ROOM, WLAN_FRMGEN_PRQ_BODY_MAX, small ? 2u : 0u);
    if (b == nullptr)
        return nullptr;
    uint8_t *f = kbf_frame(b);
    body_writer w = {f + WLAN_FRMGEN_HDR_LEN, 0, b->payload_len - WLAN_FRMGEN_HDR_LEN, false};
    if (w.limit > WLAN_FRMGEN_PRQ_BODY_MAX)
        w.limit = WLAN_FRMGEN_PRQ_BODY_MAX;
    const uint32_t mhz = req->freq;
    const wlan_frmgen_vdev_ies *vi = wlan_frmgen_vdev_ies_get(vdev->vdev_id);

    if (flags & WLAN_FRMGEN_PRQ_SSID)
        w.elem(EID_SSID, ssid, ssid != nullptr ? (ssid_len > 32 ? 32u : ssid_len) : 0u);
    if ((flags & WLAN_FRMGEN_PRQ_RATES_11B) && (flags & WLAN_FRMGEN_PRQ_RATES_11AG)) {
        w.elem(EID_RATES, k_rates_11b, sizeof(k_rates_11b));
        w.elem(EID_EXT_RATES, k_rates_11ag, sizeof(k_rates_11ag));
    } else if (flags & WLAN_FRMGEN_PRQ_RATES_11B) {
        w.elem(EID_RATES, k_rates_11b, sizeof(k_rates_11b));
    } else if (flags & WLAN_FRMGEN_PRQ_RATES_11AG) {
        w.elem(EID_RATES, k_rates_11ag, sizeof(k_rates_11ag));
    }
    if ((flags & WLAN_FRMGEN_PRQ_CHAN_IES) && req->chan_ies != nullptr)
        w.raw(req->chan_ies, req->chan_ies_len);
    if (flags & WLAN_FRMGEN_PRQ_HT)
        band_ie_put(w, mhz, WLAN_FRMGEN_BAND_IE_HT);
    if ((flags & WLAN_FRMGEN_PRQ_EXT_CAP) && vi != nullptr && vi->ext_cap_len != 0)
        w.elem(EID_EXT_CAP,
               vi->ext_cap,
               vi->ext_cap_len > WLAN_FRMGEN_EXT_CAP_MAX ? WLAN_FRMGEN_EXT_CAP_MAX : vi->ext_cap_len);
    if (flags & WLAN_FRMGEN_PRQ_VHT)
        band_ie_put(w, mhz, WLAN_FRMGEN_BAND_IE_VHT);
    if ((flags & WLAN_FRMGEN_PRQ_WPS_VENDOR) && req->vendor_block != nullptr) {
        req->vendor_block[0] = req->vendor_seq;
        const uint8_t v[7] = {0x00, 0x50, 0xF2, 0x08, 0x00, req->vendor_block[0], req->vendor_block[1]};
        w.elem(EID_VENDOR, v, sizeof(v));
    }
    if (flags & WLAN_FRMGEN_PRQ_HE) {
        band_ie_put(w, mhz, WLAN_FRMGEN_BAND_IE_HE);
        if (is_6g(mhz) && vi != nullptr && vi->has_he_6g)
            w.ext(EXT_HE_6G_CAP, vi->he_6g_cap, 2);
    }
    if (flags & WLAN_FRMGEN_PRQ_FILS) {
        const uint8_t t = req->max_chan_time >= 1 && req->max_chan_time <= 254 ? (uint8_t)req->max_chan_time : 255;
        const uint8_t fils[2] = {0, t};
        w.ext(EXT_FILS_REQ, fils, sizeof(fils));
    }
    if (flags & WLAN_FRMGEN_PRQ_SHORT_SSID) {
        const uint32_t s = short_ssid_pick(vdev, host_ies, host_ies_len, short_ssid);
        const uint8_t v[4] = {(uint8_t)s, (uint8_t)(s >> 8), (uint8_t)(s >> 16), (uint8_t)(s >> 24)};
        w.ext(EXT_SHORT_SSID, v, sizeof(v));
    }
    if ((flags & WLAN_FRMGEN_PRQ_KNOWN_BSSID) && req->known_bssid != nullptr && req->known_bssid_len <= 254)
        w.ext(EXT_KNOWN_BSSID, req->known_bssid, req->known_bssid_len);
    if (flags & (WLAN_FRMGEN_PRQ_ML_NO_LINKS | WLAN_FRMGEN_PRQ_ML)) {
        uint8_t ml[WLAN_ML_PROBE_REQ_IE_MAX];
        const uint32_t links = (flags & WLAN_FRMGEN_PRQ_ML_NO_LINKS) ? 0u : req->link_bitmap;
        w.raw(ml, wlan_ml_probe_req_ie_add(ml, links, req->mld_id));
    }
    if (flags & WLAN_FRMGEN_PRQ_EHT)
        band_ie_put(w, mhz, WLAN_FRMGEN_BAND_IE_EHT);
    if (host_ies != nullptr && host_ies_len != 0)
        host_ies_put(w, vdev, host_ies, host_ies_len, flags, mhz, req->max_time_off, (uint8_t)req->max_chan_time);
    if (!(flags & WLAN_FRMGEN_PRQ_NO_APP_IES) && app != nullptr && g_app_pool != nullptr && w.room(app->len)) {
        app_copy(*app, w.p + w.len);
        w.len += app->len;
    }

    kbf_len_set(b, WLAN_FRMGEN_HDR_LEN + w.len);
    const bool directed = (flags & WLAN_FRMGEN_PRQ_DIRECTED) && bssid != nullptr;
    const uint8_t fc1 =
        directed && req->random_addr == nullptr && wlan_vdev_mlo_test_flag2(vdev) ? WLAN_FC1_PWR_MGT : 0u;
    uint16_t *counter = (flags & WLAN_FRMGEN_PRQ_SEQ) ? req->seq_counter : nullptr;
    const uint16_t sc = wlan_frmgen_next_seq_ctrl(vdev, counter, b);
    wlan_frmgen_build_hdr(f,
                          sc,
                          WLAN_FC0_PROBE_REQ,
                          fc1,
                          directed ? bssid : k_bcast,
                          req->random_addr != nullptr ? req->random_addr : vdev->mac_addr,
                          bssid);
    wlan_frmgen_buf_meta_set(b, 0, nullptr);
    return b;
}
