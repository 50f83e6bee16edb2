/*
 * Beacon frame construction: at each software beacon alert the beacon of
 * an access-point vdev is built in place in the context's beacon buffer
 * from the template slot in use.
 *
 * The first beacon from a template copies it whole; the buffer keeps that
 * frame, and the context notes where its changing parts stand
 * (bcn_frame_rec).  The next beacon from the same template, with the same
 * Quiet, Operating Mode Notification and TWT elements, settings and room,
 * only rewrites what changes from beacon to beacon: the TIM (what follows
 * it moves when its length changes), the Timestamp as the template holds
 * it and the header; a switch count written into the template goes into
 * the frame at once (wlan_bcn_frame_mirror).  Anything else (a new
 * template, an RNR refresh, another slot, a rewrite that differs per
 * beacon, a cut frame) builds the beacon from the whole template again.
 *
 * The whole template is copied as the host wrote it, element by element in
 * the order of the element-order table (wlan_find_ordered_ie), and the
 * elements that change from beacon to beacon are rebuilt on the way: the
 * TIM (wlan_beacon_tx_offload_tim.cpp), the Quiet element of a scheduled
 * access-point quiet interval, the SMPS state's Operating Mode
 * Notification and the broadcast TWT element.  The built frame is then
 * edited: MU EDCA debug lines and packet-log record, the HE Operation
 * element's RTS threshold, the ESP element as one field, and the header
 * (frame control 0x80 0x00, duration 0, the vdev's BSSID as address 3,
 * the vdev's next management sequence number).
 *
 * A protected beacon ends with the Management MIC element that the PMF
 * offload writes over the finished frame (wlan_pmf_beacon_add_mmie).
 *
 * The beacon of a transmitting vdev of a multiple-BSSID set carries its
 * Multiple BSSID elements as wlan_mbssid_update_ie refreshes them (every
 * started non-transmitted vdev's DTIM count in its profile, profiles split
 * where an element would pass its room); such a beacon is built whole
 * every time.  The multi-link elements go out as the host wrote them.  The
 * Reduced Neighbor Report goes out as the template holds it, every field
 * copied: its TBTT offsets are kept current in the template itself
 * (wlan_beacon_rnr_refresh, before the beacon).
 *
 * Every write is bounded by what the beacon buffer holds, whatever the
 * template's length and the rewritten elements' sizes; a frame that does
 * not fit, or that is longer than the beacon limit (the host's maximum
 * beacon size, at least 1500 bytes), records an error trace and goes out
 * cut to the limit.  Runs on the thread of the beacon alert; nothing is
 * allocated.
 */
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"

#include <algorithm>
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/twt_ap.h"
#include "wal/wal_pdev_ac_stats.h"
#include "wal/wal_soc.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_bcast_t2lm.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_up.h"

#define BCN_LOG_MODULE 6u
#define BCN_LOG_INFO 3u
#define BCN_LOG_ERR 1u

/* The fixed fields' Timestamp ends here. */
#define BCN_TS_END 32u

#define BCN_ESP_ACS 4u
#define BCN_ESP_ACI_MASK 0x3u

namespace {

wlan_bcn_pdev_cfg g_pdev_cfg[WLAN_BCN_PDEV_CFGS];
wlan_bcn_build_words g_words;
uint8_t g_twt_buf[BCN_TWT_BUF_BYTES];

void put(bcn_out &o, const uint8_t *p, uint32_t n) { bcn_out_put(o, p, n); }

/* The rows of the element-order table the construction steps to. */
struct order_rows {
    uint32_t tim, quiet, mbssid, omn, twt;
};
const order_rows &rows()
{
    static const order_rows r = {wlan_ie_order_row_of(BCN_EID_TIM, 0),
                                 wlan_ie_order_row_of(BCN_EID_QUIET, 0),
                                 wlan_ie_order_row_of(WLAN_MBSSID_EID, 0),
                                 wlan_ie_order_row_of(BCN_EID_OMN, 0),
                                 wlan_ie_order_row_of(BCN_EID_TWT, 0)};
    return r;
}

/* The template being read: its next byte and the current row of the
 * element-order table. */
struct bcn_in {
    const uint8_t *t;
    uint32_t len;
    uint32_t pos;
    uint32_t row;
};

/* Copies the next n template bytes and notes where they went. */
void take(bcn_in &in, bcn_out &o, bcn_frame_rec &r, uint32_t n)
{
    const uint32_t at = o.pos;
    put(o, in.t + in.pos, n);
    if (o.pos != at && r.nseg < BCN_FRAME_SEGS)
        r.seg[r.nseg++] = {(uint16_t)in.pos, (uint16_t)at, (uint16_t)(o.pos - at)};
    in.pos += n;
}

/* Copies the template up to and including the last element found at the
 * rows from the current row to n - 1; the current row becomes n. */
void copy_to_row(bcn_in &in, bcn_out &o, bcn_frame_rec &r, uint32_t n)
{
    if (in.pos < in.len && in.row < n) {
        const uint8_t *from = in.t + in.pos;
        const uint8_t *last = wlan_find_ordered_ie(from, in.len - in.pos, in.row, n);
        if (last != nullptr)
            take(in, o, r, (uint32_t)(last - in.t) + 2u + last[1] - in.pos);
    }
    if (n > in.row)
        in.row = n;
}

/* Length of the template elements of id that stand at the input. */
uint32_t elems_at(const bcn_in &in, uint32_t id)
{
    uint32_t p = in.pos;
    while (p + 2u <= in.len && in.t[p] == id && in.t[p + 1] <= in.len - p - 2u)
        p += 2u + in.t[p + 1];
    return p - in.pos;
}

/* The element of a row the firmware writes (id, at the table's row): when
 * it writes one (n bytes of e, at *at in the frame), the template's own at
 * the input are left out; otherwise they are copied.  The current row
 * moves past the element's. */
void row_element(bcn_in &in, bcn_out &o, bcn_frame_rec &r, uint32_t id, uint32_t row, const uint8_t *e, uint32_t n,
                 uint16_t *at)
{
    const uint32_t own = elems_at(in, id);
    *at = (uint16_t)o.pos;
    if (n != 0) {
        put(o, e, n);
        in.pos += own;
    } else {
        take(in, o, r, own);
    }
    if (row + 1u > in.row)
        in.row = row + 1u;
}

/* Offset from the input of the template's first Multiple BSSID element,
 * or the input's length when it holds none (or a malformed element comes
 * first). */
uint32_t mbssid_at(const bcn_in &in)
{
    uint32_t p = in.pos;
    while (p + 2u <= in.len && in.t[p + 1] <= in.len - p - 2u) {
        if (in.t[p] == WLAN_MBSSID_EID)
            return p - in.pos;
        p += 2u + in.t[p + 1];
    }
    return in.len - in.pos;
}

/* The set's Multiple BSSID elements of a transmitting vdev's beacon: the
 * template up to its first one, then the refreshed elements in place of
 * the template's own. */
void mbssid_step(bcn_in &in, bcn_out &o, bcn_frame_rec &r, wlan_vdev *vdev, uint32_t row)
{
    const uint32_t before = mbssid_at(in);
    if (before == in.len - in.pos)
        return;
    take(in, o, r, before);
    wlan_mbssid_refresh_ctx c;
    wlan_mbssid_refresh_init(&c, o.base + o.pos, o.cap - o.pos, 1);
    uint32_t used = 0;
    const uint32_t n = wlan_mbssid_update_ie(in.t + in.pos, in.len - in.pos, &c, vdev->mac_id, vdev, &used);
    o.pos += n;
    if (c.cut)
        o.cut = 1;
    in.pos += used;
    if (row + 1u > in.row)
        in.row = row + 1u;
}

/* Offset from the input of the template's Basic Multi-Link element, or
 * the input's length when it holds none (or a malformed element comes
 * first). */
uint32_t ml_basic_at(const bcn_in &in)
{
    uint32_t p = in.pos;
    while (p + 2u <= in.len && in.t[p + 1] <= in.len - p - 2u) {
        if (in.t[p] == 255u && in.t[p + 1] >= 3u && in.t[p + 2] == WLAN_ML_EXT_ID &&
            (in.t[p + 3] & WLAN_ML_TYPE_MASK) == WLAN_ML_TYPE_BASIC)
            return p - in.pos;
        p += 2u + in.t[p + 1];
    }
    return in.len - in.pos;
}

/* A multi-link context whose beacon elements change at this beacon: a
 * pending change-count increment, or a link removal being announced. */
bool ml_changing(const mlomgr_vdev_mlo_info *m)
{
    if (m->update_flags & (WLAN_BCN_MLO_UPD_BPCC_INC | MLOMGR_UPD_REMOVAL_PENDING))
        return true;
    for (const mlomgr_vdev_partner &p : m->partner)
        if (p.cu_flags & MLOMGR_CU_F_LINK_REMOVAL)
            return true;
    return false;
}

/* The multi-link elements of a multi-link vdev's beacon: the template up
 * to its Basic Multi-Link element, which carries the vdev's BSS parameters
 * change count (a pending increment applied first), then the
 * reconfiguration element while links are being removed.  A vdev whose
 * link was removed leaves the Basic element out.  Returns the bytes of the
 * reconfiguration element written. */
uint32_t ml_step(bcn_in &in, bcn_out &o, bcn_frame_rec &r, wlan_vdev *vdev, const mlomgr_vdev_mlo_info *m)
{
    const uint32_t before = ml_basic_at(in);
    if (before == in.len - in.pos)
        return 0;
    take(in, o, r, before);
    const uint32_t elem = 2u + in.t[in.pos + 1];
    if (m->update_flags & MLOMGR_UPD_REMOVAL_DONE) {
        in.pos += elem;
        return 0;
    }
    wlan_beacon_apply_pending_bpcc(vdev);
    const uint32_t at = o.pos;
    take(in, o, r, elem);
    if (o.pos - at == elem)
        wlan_ml_set_bpcc(o.base + at, wlan_beacon_bpcc(vdev));
    const uint32_t n = o.pos < o.cap ? wlan_mlo_reconfig_ie_append(o.base + o.pos, o.cap - o.pos, vdev) : 0u;
    o.pos += n;
    return n;
}

/* Where the template's TIM element stands: its offset when that lies in
 * the elements, else behind the elements that precede the TIM's row. */
uint32_t tim_pos(const bcn_ctxt *c, const bcn_tmpl_slot *s)
{
    if (c->tim_offset >= BCN_IE_START && c->tim_offset <= s->len)
        return c->tim_offset;
    if (s->len <= BCN_IE_START)
        return s->len;
    const uint8_t *ies = s->buf + BCN_IE_START;
    const uint8_t *last = wlan_find_ordered_ie(ies, s->len - BCN_IE_START, 0, rows().tim);
    return last != nullptr ? (uint32_t)(last - s->buf) + 2u + last[1] : BCN_IE_START;
}

/* The built frame's extension element ext_id (null when none). */
uint8_t *frame_ext_ie(const bcn_out &o, uint32_t ext_id)
{
    if (o.pos <= BCN_IE_START)
        return nullptr;
    const uint8_t *e = wlan_find_ext_ie(o.base + BCN_IE_START, o.pos - BCN_IE_START, ext_id);
    return e != nullptr ? o.base + (e - o.base) : nullptr;
}

/* Replaces the old_n bytes at off with the new_n bytes of p, moving what
 * follows; what no longer fits the buffer is cut. */
void frame_replace(bcn_out &o, uint32_t off, uint32_t old_n, const uint8_t *p, uint32_t new_n)
{
    const uint32_t tail_from = off + old_n;
    uint32_t tail = o.pos - tail_from;
    const uint32_t new_end = off + new_n;
    if (new_end >= o.cap) {
        o.cut = 1;
        memcpy(o.base + off, p, o.cap - off);
        o.pos = o.cap;
        return;
    }
    if (tail > o.cap - new_end) {
        o.cut = 1;
        tail = o.cap - new_end;
    }
    memmove(o.base + new_end, o.base + tail_from, tail);
    memcpy(o.base + off, p, new_n);
    o.pos = new_end + tail;
}

/* The beacon-protection test element: with the element set and the
 * vdev's protected-frame test mode on, the template's element of that id
 * takes its data (the next beacon carries it; a switch announcement's
 * count steps down to 0), or the element is appended to this frame. */
bool test_ie_on(const wlan_vdev *vdev)
{
    const wlan_bcn_build_words &w = g_words;
    return w.test_ie_id != 0 && w.test_ie_len != 0 && vdev->vdev_id < 32u &&
           (w.test_mode_vdevs & (1u << vdev->vdev_id)) &&
           !(wlan_vdev_bits_get(&vdev->ctrl_flags) & WLAN_VDEV_CTRL_DEL_PENDING);
}
void test_ie_step(bcn_tmpl_slot *s, bcn_out &o)
{
    wlan_bcn_build_words &w = g_words;
    const uint32_t n = w.test_ie_len < sizeof(w.test_ie_data) ? w.test_ie_len : (uint32_t)sizeof(w.test_ie_data);
    const uint8_t *e =
        s->len > BCN_IE_START ? wlan_find_ie(s->buf + BCN_IE_START, s->len - BCN_IE_START, w.test_ie_id) : nullptr;
    if (e != nullptr) {
        uint8_t *te = s->buf + (e - s->buf);
        memcpy(te + 2, w.test_ie_data, te[1] < n ? te[1] : n);
        if (w.test_ie_id == 37u && n > 2 && w.test_ie_data[2] != 0)
            w.test_ie_data[2]--;
        return;
    }
    const uint8_t hdr[2] = {w.test_ie_id, (uint8_t)n};
    put(o, hdr, 2);
    put(o, w.test_ie_data, n);
}

/* The MU EDCA Parameter Set: debug lines and the packet-log record. */
void mu_edca_step(const bcn_out &o, uint32_t mac_id, const wlan_bcn_pdev_cfg *pc)
{
    const uint8_t *e = frame_ext_ie(o, BCN_EXT_MU_EDCA);
    /* Extension id, QoS Info and four 3-byte records. */
    if (e == nullptr || e[1] < 14)
        return;
    const uint32_t upd = e[3] & 0xFu;
    if (wlan_bcn_offld_switches_get()->mu_edca_dbg) {
        const uint32_t id = g_words.mu_edca_msg_id;
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "MU_EDCA_DEBUG: id: %d, update_cnt: %d", id, upd);
        for (uint32_t i = 0; i < 4; i++) {
            const uint8_t *r = e + 4 + 3 * i;
            const uint32_t cwmin = r[1] & 0xFu, cwmax = r[1] >> 4, aifsn = r[0] & 0xFu, timer = r[2];
            /* One log text per access category, by its ACI. */
#define MU_EDCA_AC_LOG(ac)                                                                                             \
    WLAN_LOG(BCN_LOG_MODULE,                                                                                           \
             BCN_LOG_INFO,                                                                                             \
             "MU_EDCA_DEBUG: id: %d, " ac ": cwmin: %d, cwmax: %d, aifsn: %d, edca_timer: %d",                         \
             id,                                                                                                       \
             cwmin,                                                                                                    \
             cwmax,                                                                                                    \
             aifsn,                                                                                                    \
             timer)
            switch ((r[0] >> 5) & 3u) {
            case 0: MU_EDCA_AC_LOG("BE"); break;
            case 1: MU_EDCA_AC_LOG("BK"); break;
            case 2: MU_EDCA_AC_LOG("VI"); break;
            default: MU_EDCA_AC_LOG("VO"); break;
            }
#undef MU_EDCA_AC_LOG
        }
        g_words.mu_edca_msg_id++;
    }
    if (pc == nullptr || !pc->mu_edca_report || !(g_words.report_flags & WLAN_BCN_REPORT_MU_EDCA))
        return;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, WLAN_BCN_PKTLOG_MU_EDCA, WLAN_BCN_PKTLOG_MU_EDCA_LEN) == 0 || data == nullptr)
        return;
    uint8_t *d = static_cast<uint8_t *>(data);
    memset(d, 0, WLAN_BCN_PKTLOG_MU_EDCA_LEN);
    d[0] = (uint8_t)upd;
    for (uint32_t i = 0; i < 4; i++) {
        const uint8_t *r = e + 4 + 3 * i;
        uint8_t *a = d + 4 + 5 * i;
        a[0] = (uint8_t)((r[0] >> 5) & 3u);
        a[1] = r[2];
        a[2] = (uint8_t)(r[0] & 0xFu);
        a[3] = (uint8_t)(r[1] & 0xFu);
        a[4] = (uint8_t)(r[1] >> 4);
    }
    wal_soc_pkt_info_post_ext(&data, WLAN_BCN_PKTLOG_MU_EDCA, WLAN_BCN_PKTLOG_MU_EDCA_LEN, 0, 0, mac_id);
}

/* The HE Operation element's RTS threshold (bits 4 to 13 of its
 * parameters) under the pdev's load-based RTS. */
void he_rts_step(const bcn_out &o, const wlan_bcn_pdev_cfg *pc)
{
    if (pc == nullptr || !pc->he_rts_load_en)
        return;
    uint8_t *e = frame_ext_ie(o, BCN_EXT_HE_OP);
    if (e == nullptr || e[1] < 3)
        return;
    const uint32_t dbg = wlan_bcn_offld_switches_get()->he_rts_dbg;
    const uint32_t params = (uint32_t)e[3] | (uint32_t)e[4] << 8;
    uint32_t rts = (params >> 4) & 0x3FFu;
    if (dbg)
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "HE_RTS_THRESHOLD_DBG: enter: he_op_ie rts_thresh: %lu", rts);
    if (rts == 0x3FFu) {
        /* The WAL keeps no load metric of the pdev: it reads 0. */
        const uint32_t load = 0, users = 0, rx_pct = 0;
        if (dbg)
            WLAN_LOG(BCN_LOG_MODULE,
                     BCN_LOG_INFO,
                     "HE_RTS_THRESHOLD_DBG: middle: he_rts_load_enable_threshold: %d, load_metric: %d, "
                     "active_user_count: %d, rx_load_pct: %d",
                     pc->he_rts_en_thresh,
                     load,
                     users,
                     rx_pct);
        if (users * rx_pct >= pc->he_rts_en_thresh && pc->he_rts_allow) {
            const uint32_t v = pc->rts_duration / 32u;
            rts = v == 0 ? 1u : (v < 0x3FFu ? v : 0x3FFu);
        }
    } else if (rts == 0) {
        rts = 0x3FFu;
    }
    const uint32_t p = (params & ~(0x3FFu << 4)) | rts << 4;
    e[3] = (uint8_t)p;
    e[4] = (uint8_t)(p >> 8);
    if (dbg)
        WLAN_LOG(BCN_LOG_MODULE, BCN_LOG_INFO, "HE_RTS_THRESHOLD_DBG: exit: he_op_ie rts_thresh: %lu", rts);
}

/* The ESP element: once the scheduler has reported the MAC's estimated
 * air-time fractions, one ESP information field per access category
 * (ACI 0-3 in bits 0-1 of byte 0, the fraction in byte 1, in percent);
 * before that one field (length 4) from the pdev's settings.  Returns the
 * frame offset from which its rewrite moved the bytes, or the frame's
 * length when nothing moved. */
uint32_t esp_step(bcn_out &o, uint32_t mac_id, const wlan_bcn_pdev_cfg *pc)
{
    uint8_t *e = frame_ext_ie(o, BCN_EXT_ESP);
    if (e == nullptr)
        return o.pos;
    const wlan_bcn_pdev_cfg none{};
    const wlan_bcn_pdev_cfg &p = pc != nullptr ? *pc : none;
    const uint8_t b0 = (uint8_t)(p.esp_ba_win_code != 0 ? p.esp_ba_win_code * 32u + 25u : 0xB9u);
    const uint8_t dur = (uint8_t)(p.esp_ppdu_dur != 0 ? p.esp_ppdu_dur : 100u);
    const wal_pdev_esp_info *esp = wal_pdev_esp_info_get(mac_id);
    if (esp != nullptr && esp->reports != 0) {
        uint8_t f[3 + 3 * BCN_ESP_ACS] = {WLAN_EID_EXT, 1 + 3 * BCN_ESP_ACS, BCN_EXT_ESP};
        for (uint32_t ac = 0; ac < BCN_ESP_ACS; ac++) {
            const uint32_t v = (esp->packed >> (8 * ac)) & 0xFFu;
            f[3 + 3 * ac] = (uint8_t)((b0 & ~BCN_ESP_ACI_MASK) | ac);
            f[4 + 3 * ac] = (uint8_t)(v > 100 ? 100u : v);
            f[5 + 3 * ac] = dur;
        }
        const uint32_t at = (uint32_t)(e - o.base), old_n = 2u + e[1];
        frame_replace(o, at, old_n, f, sizeof f);
        return old_n != sizeof f ? at : o.pos;
    }
    /* The WAL keeps no channel load: the air-time fraction reads 0. */
    const uint32_t chan_load = 0;
    const uint8_t field[6] = {
        WLAN_EID_EXT,
        4,
        BCN_EXT_ESP,
        b0,
        (uint8_t)(p.esp_airtime_frac != 0 ? p.esp_airtime_frac : chan_load * 255u / 100u),
        dur,
    };
    const uint32_t at = (uint32_t)(e - o.base), old_n = 2u + e[1];
    frame_replace(o, at, old_n, field, sizeof field);
    return old_n != sizeof field ? at : o.pos;
}

/* n bytes at a equal to those at b (none: equal). */
bool same_bytes(const uint8_t *a, const uint8_t *b, uint32_t n) { return n == 0 || memcmp(a, b, n) == 0; }

/* The settings kept with a frame equal to cfg. */
bool same_words(const uint32_t (&kept)[8], const wlan_bcn_pdev_cfg *cfg)
{
    uint32_t w[8];
    memcpy(w, cfg, sizeof w);
    uint32_t diff = 0;
    for (uint32_t i = 0; i < 8; i++)
        diff |= w[i] ^ kept[i];
    return diff == 0;
}

/* The beacon descriptor in front of the frame. */
void desc_set(kbf *b)
{
    kbf_cb *cb = kbf_cb_get(b);
    cb->cb_flags = BCN_DESC_TX_FLAGS;
    cb->st_a = BCN_DESC_TYPE;
    cb->st_b = BCN_DESC_TYPE;
    (void)kbf_len_set(b, 0);
}

}  // namespace

wlan_bcn_pdev_cfg *wlan_bcn_pdev_cfg_get(uint32_t mac_id)
{
    return mac_id < WLAN_BCN_PDEV_CFGS ? &g_pdev_cfg[mac_id] : nullptr;
}

wlan_bcn_build_words *wlan_bcn_build_words_get(void) { return &g_words; }

void bcn_out_put(bcn_out &o, const uint8_t *p, uint32_t n)
{
    const uint32_t room = o.cap - o.pos;
    if (n > room) {
        o.cut = 1;
        n = room;
    }
    if (n != 0)
        memcpy(o.base + o.pos, p, n);
    o.pos += n;
}

int32_t wlan_beacon_build_frame(wlan_vdev *vdev, bcn_ctxt *c, uint32_t slot, bcn_build_result *out)
{
    if (out != nullptr)
        *out = {};
    if (vdev == nullptr || c == nullptr || c->slots == nullptr || slot >= c->slot_count)
        return -1;
    bcn_tmpl_slot *s = &c->slots[slot];
    if (c->bcn_buf == nullptr) {
        s->no_buf_cnt++;
        return -1;
    }
    kbf *b = c->bcn_buf;
    if (s->buf == nullptr || s->len < WLAN_FRMGEN_HDR_LEN || b->payload_len < BCN_IE_START)
        return -1;
    bcn_build_result res{};
    const bool typed = vdev->ic_opmode != WLAN_IC_OPMODE_IBSS;
    const wlan_bcn_pdev_cfg *pc = wlan_bcn_pdev_cfg_get(vdev->mac_id);
    const uint32_t m = wlan_vdev_up_cfg_get()->max_bcn_size;
    const uint32_t limit = m > BCN_FRAME_MAX_DEFAULT ? m : BCN_FRAME_MAX_DEFAULT;
    desc_set(b);

    /* The elements of this beacon the firmware writes: the TIM, the
     * Quiet element, the Operating Mode Notification from the SMPS state
     * and the broadcast TWT element. */
    uint8_t tim_ie[BCN_TIM_IE_MAX];
    uint32_t tim_n = 0;
    if (typed) {
        tim_n = bcn_tim_build(vdev, tim_ie, sizeof tim_ie, &res);
        res.has_tim = tim_n != 0 ? 1 : 0;
    }
    uint8_t quiet[WLAN_QUIET_IE_LEN];
    const uint32_t quiet_n = wlan_quiet_ie_ap_bcn_ie(vdev, quiet);
    uint8_t omn[4];
    wlan_smps_get_omn_ie(vdev, omn);
    const uint32_t omn_n = omn[0] <= 3u ? omn[0] : 0u;
    WLAN_LOG(BCN_LOG_MODULE,
             BCN_LOG_INFO,
             "SMPS get Operation mode notification IE length %d %p",
             omn_n,
             (uint32_t)(uintptr_t)omn);
    uint32_t twt_n = 0;
    if (typed) {
        memset(g_twt_buf, 0, sizeof g_twt_buf);
        twt_n = ap_btwt_update_ie(vdev->wal_vdev_ptr, g_twt_buf) != 0 ? 2u + g_twt_buf[1] : 0u;
    }

    uint8_t *frame = kbf_frame(b);
    const wlan_bcn_pdev_cfg none{};
    const wlan_bcn_pdev_cfg &cfg = pc != nullptr ? *pc : none;
    static_assert(sizeof(wlan_bcn_pdev_cfg) == sizeof(c->frame.pdev_cfg), "the record keeps the whole settings");
    /* Post-edits that differ from beacon to beacon (debug lines, the
     * packet-log record, the load-based RTS threshold) and the test element
     * need the whole build. */
    /* A transmitting vdev's profiles carry DTIM counts that change from
     * beacon to beacon. */
    const bool mbssid_tx = typed && (vdev->vdev_flags & WLAN_VDEV_FLAG_MBSSID_TX) && vdev->bss_info != nullptr;
    /* A broadcast TID-to-link map changes its elements beacon by beacon. */
    const wlan_bcast_t2lm_set *t2lm = wlan_bcast_t2lm_get(vdev);
    const bool t2lm_on = t2lm != nullptr && t2lm->count != 0;
    /* A multi-link vdev's change count and reconfiguration element. */
    const mlomgr_vdev_mlo_info *mlo = typed && wlan_vdev_is_mlo(vdev) ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    const bool ml_each = mlo != nullptr && ml_changing(mlo);
    const bool each = mbssid_tx || t2lm_on || ml_each || test_ie_on(vdev) || cfg.he_rts_load_en ||
                      wlan_bcn_offld_switches_get()->mu_edca_dbg ||
                      (cfg.mu_edca_report && (g_words.report_flags & WLAN_BCN_REPORT_MU_EDCA));
    bcn_frame_rec &fr = c->frame;
    const wal_pdev_esp_info *esp = wal_pdev_esp_info_get(vdev->mac_id);
    const uint32_t esp_reports = esp != nullptr ? esp->reports : 0u;
    uint32_t len;
    if (!each && fr.buf == b && fr.slot == slot && fr.typed == (typed ? 1u : 0u) && fr.cap == b->payload_len &&
        fr.limit == limit && fr.quiet_n == quiet_n && fr.omn_n == omn_n && fr.twt_n == twt_n &&
        same_words(fr.pdev_cfg, &cfg) && fr.esp_reports == esp_reports &&
        same_bytes(frame + fr.quiet_at, quiet, quiet_n) && same_bytes(frame + fr.omn_at, omn + 1, omn_n) &&
        same_bytes(frame + fr.twt_at, g_twt_buf, twt_n) && (len = fr.len - fr.tim_n + tim_n) <= fr.cap &&
        len <= limit) {
        /* The buffer holds this template's beacon (an MMIE after it is
         * written again below): the TIM is rewritten in
         * place, what follows it moving when its length changed. */
        if (tim_n != fr.tim_n) {
            const uint32_t tail = fr.tim_at + fr.tim_n;
            memmove(frame + fr.tim_at + tim_n, frame + tail, fr.len - tail);
            const uint16_t d = (uint16_t)(tim_n - fr.tim_n);
            for (uint32_t i = 0; i < fr.nseg; i++)
                if (fr.seg[i].at >= tail)
                    fr.seg[i].at = (uint16_t)(fr.seg[i].at + d);
            for (uint16_t *at : {&fr.quiet_at, &fr.omn_at, &fr.twt_at, &fr.moved_from})
                if (*at >= tail)
                    *at = (uint16_t)(*at + d);
            fr.tim_n = (uint16_t)tim_n;
            fr.len = (uint16_t)len;
        }
        memcpy(frame + fr.tim_at, tim_ie, tim_n);
        /* The Timestamp as the template holds it (the MAC writes its TSF
         * at transmission). */
        if (s->len >= BCN_TS_END && len >= BCN_TS_END)
            memcpy(frame + WLAN_FRMGEN_HDR_LEN, s->buf + WLAN_FRMGEN_HDR_LEN, BCN_TS_END - WLAN_FRMGEN_HDR_LEN);
    } else {
        /* The whole template, element by element. */
        bcn_frame_rec rec{};
        bcn_out o{frame, 0, b->payload_len, 0};
        bcn_in in{s->buf, s->len, 0, 0};
        const order_rows &r = rows();
        /* Frame start: the template up to its TIM, which gives way to the
         * one of this beacon. */
        take(in, o, rec, tim_pos(c, s));
        in.row = r.tim + 1u;
        in.pos += elems_at(in, BCN_EID_TIM);
        rec.tim_at = (uint16_t)o.pos;
        put(o, tim_ie, tim_n);
        rec.tim_n = (uint16_t)(o.pos - rec.tim_at);
        /* Country, Power Constraint, Channel Switch Announcement; Quiet. */
        copy_to_row(in, o, rec, r.quiet);
        row_element(in, o, rec, BCN_EID_QUIET, r.quiet, quiet, quiet_n, &rec.quiet_at);
        if (mbssid_tx)
            mbssid_step(in, o, rec, vdev, r.mbssid);
        copy_to_row(in, o, rec, r.omn);
        row_element(in, o, rec, BCN_EID_OMN, r.omn, omn + 1, omn_n, &rec.omn_at);
        if (typed) {
            copy_to_row(in, o, rec, r.twt);
            row_element(in, o, rec, BCN_EID_TWT, r.twt, g_twt_buf, twt_n, &rec.twt_at);
        }
        uint32_t reconf_n = 0;
        if (mlo != nullptr)
            reconf_n = ml_step(in, o, rec, vdev, mlo);
        /* The rest of the template, the map's elements, then the test
         * element. */
        take(in, o, rec, in.len - in.pos);
        uint32_t t2lm_n = 0;
        if (t2lm_on && o.pos < o.cap) {
            t2lm_n = create_t2lm_ie(vdev, o.base + o.pos, o.cap - o.pos);
            o.pos += t2lm_n;
        }
        const bool test = test_ie_on(vdev);
        if (test)
            test_ie_step(s, o);

        /* Post-edit of the built frame. */
        mu_edca_step(o, vdev->mac_id, pc);
        he_rts_step(o, pc);
        rec.moved_from = (uint16_t)(typed ? esp_step(o, vdev->mac_id, pc) : o.pos);
        len = o.pos;
        if (o.cut || len > limit) {
            cmnos_error_trace_record();
            WLAN_LOG(BCN_LOG_MODULE,
                     BCN_LOG_ERR,
                     "BEACON TX frame too long, vdev id:%d, len:%d, max:%d",
                     vdev->vdev_id,
                     len,
                     limit);
            if (len > limit)
                len = limit;
            res.cut = 1;
        }
        /* What the next beacon from this template may keep; nothing after
         * a cut frame, a template the test element rewrote or a frame with
         * the map's or the reconfiguration element (which change or go
         * beacon by beacon). */
        const uint32_t parts_end =
            std::max({rec.tim_at + tim_n, rec.quiet_at + quiet_n, rec.omn_at + omn_n, rec.twt_at + twt_n});
        if (!res.cut && !test && t2lm_n == 0 && reconf_n == 0 && parts_end <= rec.moved_from && parts_end <= len) {
            rec.buf = b;
            rec.slot = (uint8_t)slot;
            rec.typed = typed ? 1u : 0u;
            rec.cap = b->payload_len;
            rec.limit = (uint16_t)limit;
            rec.len = (uint16_t)len;
            rec.quiet_n = (uint16_t)quiet_n;
            rec.omn_n = (uint16_t)omn_n;
            rec.twt_n = (uint16_t)twt_n;
            memcpy(rec.pdev_cfg, &cfg, sizeof rec.pdev_cfg);
            rec.esp_reports = esp_reports;
        }
        fr = rec;
    }
    (void)kbf_len_set(b, len);

    frame[0] = 0x80;
    frame[1] = 0x00;
    frame[2] = 0;
    frame[3] = 0;
    if (vdev->bss_info != nullptr)
        memcpy(frame + 16, vdev->bss_info->bssid, 6);
    const uint16_t seq = wlan_frmgen_next_seq_ctrl(vdev, nullptr, nullptr);
    frame[22] = (uint8_t)seq;
    frame[23] = (uint8_t)(seq >> 8);
    /* A protected beacon ends with its MMIE, over the finished header; the
     * frame record keeps the length without it, so the next beacon writes
     * its own. */
    uint32_t mmie_n = 0;
    if (wlan_pmf_beacon_add_mmie(vdev->vdev_id, frame, len, b->payload_len - len, &mmie_n)) {
        len += mmie_n;
        (void)kbf_len_set(b, len);
    }
    res.len = len;
    if (out != nullptr)
        *out = res;
    return 0;
}

void wlan_bcn_frame_forget(bcn_ctxt *c)
{
    if (c != nullptr)
        c->frame.buf = nullptr;
}

void wlan_bcn_frame_mirror(bcn_ctxt *c, uint32_t slot, uint32_t off, uint8_t value)
{
    if (c == nullptr || c->frame.buf == nullptr || c->frame.slot != slot)
        return;
    bcn_frame_rec &fr = c->frame;
    /* A buffer with the MAC is not written: the next beacon is built
     * afresh. */
    if (fr.buf == c->bcn_buf && (c->flags & BCN_CTXT_F_BUF_FREE))
        for (uint32_t i = 0; i < fr.nseg; i++) {
            const bcn_frame_seg &g = fr.seg[i];
            if (off < g.from || off >= g.from + g.n)
                continue;
            const uint32_t p = g.at + (off - g.from);
            if (p >= fr.moved_from || p >= fr.len)
                break;
            kbf_frame(fr.buf)[p] = value;
            return;
        }
    fr.buf = nullptr;
}
