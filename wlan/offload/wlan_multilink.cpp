/*
 * Multi-Link elements of received frames (see wlan_multilink.h).
 *
 * A Multi-Link element is {255, length, 107, Multi-Link Control (16 bits),
 * common information (its first byte its own length), subelements}.  When
 * it passes 255 bytes its body continues in the Fragment elements that
 * follow it; ml_stream joins those bodies into one logical body read by
 * offset, so no element is copied.  Per-STA Profile subelements (id 0) of
 * 255 bytes continue in Fragment subelements (254) of the same stream and
 * are reassembled, at most WLAN_ML_PROFILE_MAX bytes, into the record's
 * buffer.
 */
#include "wlan/offload/wlan_multilink.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wlan/beacon/wlan_bcast_t2lm.h"
#include "wlan/offload/wlan_mbssid.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"

#define ML_LOG_MODULE 6u
#define ML_LOG_INFO 3u
#define ML_LOG_ERR 1u

struct wlan_ml_reasm {
    uint8_t used;
    uint8_t buf[WLAN_ML_PROFILE_MAX];
};

namespace {

constexpr uint8_t kEidExt = 255;
constexpr uint8_t kSubProfile = 0;
/* Common information without optional fields: its length byte and the MLD
 * MAC address. */
constexpr uint32_t kCiMin = 7;
/* Element bodies a logical stream joins: the element and its fragments. */
constexpr uint32_t kSegs = 8;
constexpr uint32_t kRecords = 4;

wlan_ml_sta_profile g_rec[kRecords];
uint8_t g_rec_used[kRecords];
wlan_ml_reasm g_reasm[kRecords];

uint32_t body_start(uint32_t fc0)
{
    switch (fc0) {
    case 0x10: /* association response */
    case 0x30: /* reassociation response */ return 30;
    case 0x50:
    case 0x80: return 36;
    default: return 0;
    }
}

/* Walks the frame's elements from start; fn returns nonzero to stop.
 * false when an element runs past the frame. */
template <typename F>
bool walk(const uint8_t *p, const uint8_t *end, F fn)
{
    while (end - p >= 2) {
        if ((uint32_t)(end - p) - 2u < p[1])
            return false;
        if (fn(p))
            return true;
        p += 2u + p[1];
    }
    return true;
}

/* The logical body of an element and the Fragment elements after it. */
struct ml_stream {
    const uint8_t *seg[kSegs];
    uint32_t seg_len[kSegs];
    uint32_t nseg;
    uint32_t len;
};

/* The stream of the element at ie (after its 2-byte header) inside
 * [ie, end); false when a fragment runs past the frame or there are more
 * fragments than the stream holds. */
bool stream_open(ml_stream &s, const uint8_t *ie, const uint8_t *end)
{
    s.nseg = 0;
    s.len = 0;
    const uint8_t *p = ie;
    for (;;) {
        if (end - p < 2 || (uint32_t)(end - p) - 2u < p[1] || s.nseg == kSegs)
            return false;
        s.seg[s.nseg] = p + 2;
        s.seg_len[s.nseg] = p[1];
        s.nseg++;
        s.len += p[1];
        const bool more = p[1] == 255;
        p += 2u + p[1];
        if (!more || end - p < 2 || p[0] != WLAN_ML_FRAG_EID)
            return true;
    }
}

/* Copies n bytes of the stream at off into out; false past its end. */
bool stream_read(const ml_stream &s, uint32_t off, uint8_t *out, uint32_t n)
{
    if (off > s.len || s.len - off < n)
        return false;
    for (uint32_t i = 0; i < s.nseg && n > 0; i++) {
        if (off >= s.seg_len[i]) {
            off -= s.seg_len[i];
            continue;
        }
        const uint32_t take = s.seg_len[i] - off < n ? s.seg_len[i] - off : n;
        memcpy(out, s.seg[i] + off, take);
        out += take;
        n -= take;
        off = 0;
    }
    return n == 0;
}

uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

bool is_ml(const uint8_t *ie) { return ie[0] == kEidExt && ie[1] >= 1 && ie[2] == WLAN_ML_EXT_ID; }

/* The length of the common information's fields that control says are
 * present, its length byte and MLD MAC address included. */
uint32_t ci_fields_len(uint32_t control)
{
    uint32_t n = kCiMin;
    n += (control & WLAN_ML_PRES_LINK_ID) ? 1u : 0u;
    n += (control & WLAN_ML_PRES_BSS_CHG) ? 1u : 0u;
    n += (control & WLAN_ML_PRES_MSD) ? 2u : 0u;
    n += (control & WLAN_ML_PRES_EML) ? 2u : 0u;
    n += (control & WLAN_ML_PRES_MLD_CAP) ? 2u : 0u;
    n += (control & WLAN_ML_PRES_AP_MLD_ID) ? 1u : 0u;
    n += (control & WLAN_ML_PRES_EXT_MLD_CAP) ? 2u : 0u;
    return n;
}

uint32_t basic_check(const uint8_t *ie)
{
    wlan_ml_common_info ci;
    return is_ml(ie) && wlan_ml_parse_common_info(ie, &ci) != nullptr ? 1u : 0u;
}

}  // namespace

const uint8_t *wlan_ml_parse_common_info(const uint8_t *element, wlan_ml_common_info *out)
{
    if (element == nullptr || out == nullptr)
        return nullptr;
    memset(out, 0, sizeof *out);
    out->link_id = WLAN_ML_LINK_ANY;
    /* {255, len, 107, control (2), common info length}. */
    if (!is_ml(element) || element[1] < 4)
        return nullptr;
    const uint8_t *b = element + 3, *end = element + 2 + element[1];
    const uint16_t control = le16(b);
    if ((control & WLAN_ML_TYPE_MASK) != WLAN_ML_TYPE_BASIC)
        return nullptr;
    const uint8_t *ci = b + 2;
    const uint32_t ci_len = ci[0];
    if (ci_len < kCiMin || ci_len > (uint32_t)(end - ci) || ci_fields_len(control) > ci_len)
        return nullptr;
    out->control = control;
    memcpy(out->mld_mac, ci + 1, 6);
    const uint8_t *p = ci + kCiMin;
    if (control & WLAN_ML_PRES_LINK_ID)
        out->link_id = *p++ & WLAN_ML_STA_LINK_ID_MASK;
    if (control & WLAN_ML_PRES_BSS_CHG)
        out->bss_chg_cnt = *p++;
    if (control & WLAN_ML_PRES_MSD)
        out->msd = le16(p), p += 2;
    if (control & WLAN_ML_PRES_EML)
        out->eml_cap = le16(p), p += 2;
    if (control & WLAN_ML_PRES_MLD_CAP)
        out->mld_cap = le16(p), p += 2;
    if (control & WLAN_ML_PRES_AP_MLD_ID)
        out->ap_mld_id = *p++;
    if (control & WLAN_ML_PRES_EXT_MLD_CAP)
        out->ext_mld_cap = le16(p), p += 2;
    out->valid = 1;
    return ci + ci_len;
}

const uint8_t *wlan_ml_find_basic_ie(const uint8_t *frame, uint32_t length, uint32_t fc0, uint32_t ap_mld_id)
{
    const uint32_t start = body_start(fc0);
    if (frame == nullptr || start == 0 || length <= start || frame[0] != fc0)
        return nullptr;
    const uint8_t *found = nullptr;
    (void)walk(frame + start, frame + length, [&](const uint8_t *ie) {
        wlan_ml_common_info ci;
        if (!is_ml(ie) || wlan_ml_parse_common_info(ie, &ci) == nullptr)
            return false;
        const bool has_id = (ci.control & WLAN_ML_PRES_AP_MLD_ID) != 0;
        if (ap_mld_id == WLAN_ML_AP_MLD_ANY || (ap_mld_id == WLAN_ML_AP_MLD_NONE && !has_id) ||
            (ap_mld_id != WLAN_ML_AP_MLD_NONE && has_id && ci.ap_mld_id == ap_mld_id)) {
            found = ie;
            return true;
        }
        return false;
    });
    if (found != nullptr || ap_mld_id == WLAN_ML_AP_MLD_ANY || ap_mld_id == WLAN_ML_AP_MLD_NONE)
        return found;
    /* A non-transmitted BSSID's AP MLD ID is its BSSID index. */
    return wlan_mbssid_get_ie(frame, length, ap_mld_id, kEidExt, WLAN_ML_EXT_ID, basic_check);
}

namespace {

wlan_ml_sta_profile *rec_alloc()
{
    for (uint32_t i = 0; i < kRecords; i++)
        if (!g_rec_used[i] && !g_reasm[i].used) {
            g_rec_used[i] = 1;
            g_reasm[i].used = 1;
            memset(&g_rec[i], 0, sizeof g_rec[i]);
            g_rec[i].reasm = &g_reasm[i];
            return &g_rec[i];
        }
    return nullptr;
}

/* Forgets what a previous profile left in the record. */
void rec_clear(wlan_ml_sta_profile *r)
{
    wlan_ml_reasm *ra = r->reasm;
    memset(r, 0, sizeof *r);
    r->reasm = ra;
}

/* Reads the per-STA profile subelement at off (its header there) of
 * stream s into buf, with the Fragment subelements after a 255-byte one;
 * its length, and *next the offset after it; 0 when it cannot be read or
 * is longer than the buffer. */
uint32_t sub_read(const ml_stream &s, uint32_t off, uint8_t *buf, uint32_t *next)
{
    uint8_t h[2];
    if (!stream_read(s, off, h, 2) || !stream_read(s, off + 2, buf, h[1]))
        return 0;
    uint32_t total = h[1];
    off += 2u + h[1];
    bool more = h[1] == 255;
    while (more) {
        if (!stream_read(s, off, h, 2) || h[0] != WLAN_ML_FRAG_SUBEID)
            break;
        if (total + h[1] > WLAN_ML_PROFILE_MAX || !stream_read(s, off + 2, buf + total, h[1])) {
            WLAN_LOG(ML_LOG_MODULE, ML_LOG_ERR, "wlan_ml_defrag_sub_element %d", total + h[1]);
            return 0;
        }
        total += h[1];
        off += 2u + h[1];
        more = h[1] == 255;
    }
    *next = off;
    return total;
}

/* Fills r from the profile body b (total bytes): STA Control, STA Info and
 * the elements after it.  false when malformed. */
bool profile_parse(wlan_ml_sta_profile *r, const uint8_t *b, uint32_t total)
{
    if (total < 3)
        return false;
    const uint16_t ctl = le16(b);
    const uint32_t info_len = b[2];
    uint32_t need = 1;
    need += (ctl & WLAN_ML_STA_MAC) ? 6u : 0u;
    need += (ctl & WLAN_ML_STA_BCN_INT) ? 2u : 0u;
    need += (ctl & WLAN_ML_STA_TSF) ? 8u : 0u;
    need += (ctl & WLAN_ML_STA_DTIM) ? 2u : 0u;
    need += (ctl & WLAN_ML_STA_NSTR) ? ((ctl & WLAN_ML_STA_NSTR_2B) ? 2u : 1u) : 0u;
    need += (ctl & WLAN_ML_STA_BSS_CHG) ? 1u : 0u;
    if (info_len < need || 2u + info_len > total)
        return false;
    r->sta_control = ctl;
    const uint8_t *p = b + 3;
    if (ctl & WLAN_ML_STA_MAC)
        memcpy(r->mac, p, 6), p += 6;
    if (ctl & WLAN_ML_STA_BCN_INT)
        r->bcn_intval = le16(p), p += 2;
    if (ctl & WLAN_ML_STA_TSF) {
        uint64_t t = 0;
        for (uint32_t i = 0; i < 8; i++)
            t |= (uint64_t)p[i] << (8 * i);
        r->tsf_offset = t;
        p += 8;
    }
    if (ctl & WLAN_ML_STA_DTIM)
        r->dtim_count = p[0], r->dtim_period = p[1], p += 2;
    if (ctl & WLAN_ML_STA_NSTR) {
        r->nstr_bitmap = (ctl & WLAN_ML_STA_NSTR_2B) ? le16(p) : p[0];
        p += (ctl & WLAN_ML_STA_NSTR_2B) ? 2 : 1;
    }
    if (ctl & WLAN_ML_STA_BSS_CHG)
        r->bss_chg_cnt = *p++;
    r->elements = b + 2 + info_len;
    r->elements_len = total - 2u - info_len;
    return true;
}

}  // namespace

wlan_ml_sta_profile *wlan_ml_find_sta_profile(const uint8_t *frame, uint32_t length, uint32_t link_id,
                                              const uint8_t *mac)
{
    if (frame == nullptr || length < 1)
        return nullptr;
    const uint8_t *ie = wlan_ml_find_basic_ie(frame, length, frame[0], WLAN_ML_AP_MLD_NONE);
    wlan_ml_common_info ci;
    if (ie == nullptr)
        return nullptr;
    const uint8_t *after = wlan_ml_parse_common_info(ie, &ci);
    ml_stream s;
    if (after == nullptr || !stream_open(s, ie, frame + length))
        return nullptr;
    wlan_ml_sta_profile *r = rec_alloc();
    if (r == nullptr)
        return nullptr;
    /* Stream offsets: the ext id, then the control, then what follows. */
    uint32_t off = (uint32_t)(after - (ie + 2));
    uint8_t h[2];
    while (stream_read(s, off, h, 2)) {
        if (h[0] != kSubProfile) {
            off += 2u + h[1];
            continue;
        }
        uint32_t next = 0;
        const uint32_t total = sub_read(s, off, r->reasm->buf, &next);
        if (total == 0)
            break;
        off = next;
        const uint32_t lid = total >= 2 ? (r->reasm->buf[0] & WLAN_ML_STA_LINK_ID_MASK) : 0xFFu;
        if (link_id != WLAN_ML_LINK_ANY && lid != link_id)
            continue;
        rec_clear(r);
        if (!profile_parse(r, r->reasm->buf, total))
            continue;
        if (mac != nullptr && (r->sta_control & WLAN_ML_STA_MAC) && memcmp(r->mac, mac, 6) != 0)
            continue;
        return r;
    }
    wlan_ml_sta_profile_free(r);
    return nullptr;
}

namespace {

/* The element id of the elements [p, p + n), or null. */
const uint8_t *find_in(const uint8_t *p, uint32_t n, uint32_t element_id)
{
    const uint8_t *found = nullptr;
    if (!walk(p, p + n, [&](const uint8_t *ie) {
            if (ie[0] != element_id)
                return false;
            found = ie;
            return true;
        }))
        return nullptr;
    return found;
}

}  // namespace

const uint8_t *wlan_ml_profile_find_ie(const uint8_t *frame, uint32_t length, const wlan_ml_sta_profile *profile,
                                       uint32_t element_id)
{
    if (frame == nullptr || profile == nullptr || profile->elements == nullptr || element_id >= kEidExt || length < 1)
        return nullptr;
    const bool complete = (profile->sta_control & WLAN_ML_STA_COMPLETE) != 0;
    const uint8_t *p = profile->elements;
    uint32_t n = profile->elements_len;
    if (complete) {
        if (n < 2)
            return nullptr;
        p += 2, n -= 2;
    }
    if (const uint8_t *own = find_in(p, n, element_id))
        return own;
    if (!complete)
        return nullptr;
    const uint8_t *ni = nullptr;
    (void)walk(p, p + n, [&](const uint8_t *ie) {
        if (ie[0] != kEidExt || ie[1] < 1 || ie[2] != WLAN_ML_NON_INHERIT_EXT_ID)
            return false;
        ni = ie;
        return true;
    });
    if (ni != nullptr) {
        /* {255, len, 56, list length, element ids..., ext list length, ...} */
        const uint32_t body = ni[1];
        const uint32_t list = body >= 2 ? ni[3] : 0u;
        if (body < 2 || 2u + list > body)
            return nullptr; /* a malformed list inherits nothing */
        for (uint32_t i = 0; i < list; i++)
            if (ni[4 + i] == element_id)
                return nullptr;
    }
    const uint32_t start = body_start(frame[0]);
    if (start == 0 || length <= start)
        return nullptr;
    return find_in(frame + start, length - start, element_id);
}

void wlan_ml_sta_profile_free(wlan_ml_sta_profile *profile)
{
    for (uint32_t i = 0; i < kRecords; i++)
        if (profile == &g_rec[i] && g_rec_used[i]) {
            g_rec_used[i] = 0;
            g_reasm[i].used = 0;
            memset(&g_rec[i], 0, sizeof g_rec[i]);
        }
}

uint32_t wlan_ml_sta_profiles_in_use(void)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < kRecords; i++)
        n += g_rec_used[i];
    return n;
}

uint32_t create_t2lm_ie(wlan_vdev *vdev, uint8_t *pos, uint32_t room)
{
    constexpr uint32_t kExtIdT2lm = 109;
    const wlan_bcast_t2lm_set *set = vdev != nullptr ? wlan_bcast_t2lm_get(vdev) : nullptr;
    if (set == nullptr || pos == nullptr || set->count == 0)
        return 0;
    const uint32_t n = set->count < WLAN_T2LM_MAX_RECS ? set->count : WLAN_T2LM_MAX_RECS;
    WLAN_LOG(ML_LOG_MODULE, ML_LOG_INFO, "T2LM_DBG: create_t2lm_ie num_t2lm:%d", n);
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) {
        const wlan_bcast_t2lm_rec &r = set->rec[i];
        uint8_t e[3 + 2 + 2 + 3 + 16];
        uint32_t k = 3;
        e[k++] = r.control;
        if (r.presence != 0)
            e[k++] = r.presence;
        const uint32_t mst = (uint32_t)(r.mst_us >> 10);
        if (r.control & WLAN_T2LM_CTRL_MST) {
            e[k++] = (uint8_t)mst;
            e[k++] = (uint8_t)(mst >> 8);
        }
        if (r.control & WLAN_T2LM_CTRL_EXP_DUR) {
            e[k++] = (uint8_t)r.exp_dur;
            e[k++] = (uint8_t)(r.exp_dur >> 8);
            e[k++] = (uint8_t)(r.exp_dur >> 16);
        }
        for (uint32_t t = 0; t < 8; t++) {
            if (!((r.presence >> t) & 1u))
                continue;
            e[k++] = (uint8_t)r.link_map[t];
            if (!(r.control & WLAN_T2LM_CTRL_SIZE1))
                e[k++] = (uint8_t)(r.link_map[t] >> 8);
        }
        e[0] = kEidExt;
        e[1] = (uint8_t)(k - 2);
        e[2] = kExtIdT2lm;
        if (k > room - used)
            break;
        memcpy(pos + used, e, k);
        used += k;
        WLAN_LOG(ML_LOG_MODULE,
                 ML_LOG_INFO,
                 "T2LM_DBG: create_t2lm_ie t2lm_index:%d tid_map_pres_ind:%d MST:%u ED=%u",
                 i,
                 r.presence,
                 (r.control & WLAN_T2LM_CTRL_MST) ? mst & 0xFFFFu : 0u,
                 (r.control & WLAN_T2LM_CTRL_EXP_DUR) ? r.exp_dur : 0u);
    }
    return used;
}

namespace {

/* One Per-STA Profile of the reconfiguration element: {0, 11, STA Control
 * (2), STA Info Length 9, MAC address, AP Removal Timer (2)}. */
constexpr uint32_t kReconfProfile = 2u + 2u + 9u;
constexpr uint32_t kStaCtrlMac = 0x20;
constexpr uint32_t kStaCtrlTimer = 0x40;

/* The link id a profile names: the link's IEEE link id, the one every
 * chip of the AP MLD gives it (each chip numbers its logical links in the
 * order it learnt of them); its logical id when it has none. */
uint32_t profile_link_id(const mlomgr_ml_bss *b, uint32_t logical)
{
    const uint32_t ieee = mlomgr_logical_to_ieee(b, logical);
    return ieee != MLOMGR_IEEE_NONE ? ieee : logical;
}

uint32_t reconf_profile(uint8_t *p, uint32_t link_id, const uint8_t *mac, uint32_t timer)
{
    const uint32_t ctrl = (link_id & 0xFu) | kStaCtrlMac | kStaCtrlTimer;
    p[0] = kSubProfile;
    p[1] = (uint8_t)(kReconfProfile - 2u);
    p[2] = (uint8_t)ctrl;
    p[3] = (uint8_t)(ctrl >> 8);
    p[4] = 9;
    memcpy(p + 5, mac, 6);
    p[11] = (uint8_t)timer;
    p[12] = (uint8_t)(timer >> 8);
    WLAN_LOG(ML_LOG_MODULE,
             ML_LOG_INFO,
             "DYN_LINK_REM : Re-Config IE Append : del_timer|link_mac_31_0 |link_mac_47_32|prof_len|link_id_info -> "
             "%d, %x, %x, %d, %x",
             timer,
             (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
             (uint32_t)mac[4] | (uint32_t)mac[5] << 8,
             kReconfProfile - 2u,
             ctrl);
    return kReconfProfile;
}

}  // namespace

uint32_t wlan_mlo_reconfig_ie_append(uint8_t *pos, uint32_t room, wlan_vdev *vdev)
{
    constexpr uint32_t kHead = 6; /* 255, length, 107, control (2), common info length */
    mlomgr_vdev_mlo_info *info = vdev != nullptr ? wlan_vdev_mlo_ctx(vdev) : nullptr;
    if (pos == nullptr || info == nullptr || !wlan_vdev_is_mlo(vdev) || vdev->ic_opmode != WLAN_IC_OPMODE_AP)
        return 0;
    uint8_t e[kHead + MLOMGR_MAX_LINKS * kReconfProfile];
    uint32_t n = kHead, profiles = 0;
    const mlomgr_ml_bss *b = info->ml_bss;
    if (info->update_flags & MLOMGR_UPD_REMOVAL_PENDING) {
        const int32_t l = mlomgr_vdev_logical_link_id(vdev);
        n += reconf_profile(e + n, profile_link_id(b, l >= 0 ? (uint32_t)l : 0u), vdev->mac_addr, info->removal_tbtt);
        profiles++;
    }
    const uint32_t own_hw = mlomgr_get_hw_link_id(vdev->mac_id);
    for (uint32_t i = 0; b != nullptr && i < MLOMGR_MAX_LINKS && profiles < MLOMGR_MAX_LINKS; i++) {
        const mlomgr_ml_link *pl = b->links[i];
        if (pl == nullptr || pl->hw_link_id == own_hw || !(info->partner[i].cu_flags & MLOMGR_CU_F_LINK_REMOVAL))
            continue;
        const uint32_t t = resgmr_mlomgr_get_partner_link_count_down_estimate(vdev, i, MLOMGR_IE_LINK_REMOVAL, 0);
        if (t == 0) {
            WLAN_LOG(ML_LOG_MODULE, ML_LOG_INFO, "DYN_LINK_REM : partner Re-Config IE Append : del_timer =  %d", t);
            continue;
        }
        n += reconf_profile(e + n, profile_link_id(b, pl->link_id), pl->link_addr, t);
        profiles++;
    }
    if (profiles == 0 || n > room)
        return 0;
    e[0] = kEidExt;
    e[1] = (uint8_t)(n - 2u);
    e[2] = WLAN_ML_EXT_ID;
    e[3] = WLAN_ML_TYPE_RECONFIG;
    e[4] = 0;
    e[5] = 1;
    memcpy(pos, e, n);
    return n;
}
