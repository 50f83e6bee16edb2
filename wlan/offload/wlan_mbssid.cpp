/*
 * Multiple BSSID elements of received frames (see wlan_mbssid.h).
 *
 * Every receive-side operation walks the frame the same way: only Beacons
 * and Probe Responses, elements from byte 36 (24-byte header, 12 bytes of
 * fixed fields); inside each Multiple BSSID element its subelements, and
 * inside each Nontransmitted BSSID Profile its elements.  An element,
 * subelement or profile element whose length runs past what holds it ends
 * the walk, and the operation answers "no match".
 */
#include "wlan/offload/wlan_mbssid.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

#define MBSSID_LOG_MODULE 6u
#define MBSSID_LOG_INFO 3u
#define MBSSID_LOG_ERR 1u

namespace {

constexpr uint32_t kHdrLen = 24;
constexpr uint32_t kIeStart = 36;
constexpr uint8_t kFcBeacon = 0x80;
constexpr uint8_t kFcProbeResp = 0x50;
constexpr uint32_t kAddr2 = 10;
constexpr uint32_t kAddr3 = 16;
constexpr uint8_t kEidSsid = 0;
constexpr uint8_t kEidExt = 255;

bool walkable(const uint8_t *frame, uint32_t length)
{
    return frame != nullptr && length > kIeStart && (frame[0] == kFcBeacon || frame[0] == kFcProbeResp);
}

/* What a walk over the profiles' elements hands its visitor. */
struct profile_walk {
    uint32_t (*visit)(profile_walk *w, const uint8_t *ie);
    uint32_t max_ind;  /* of the Multiple BSSID element being walked */
    uint32_t elements; /* Multiple BSSID elements met so far */
};

/* Walks [p, end) as elements; each must lie inside.  Calls fn for each
 * and stops with what it returns when that is nonzero (1 stopped, 2 a
 * malformed walk inside).  0 walked to the end, 2 malformed. */
template <typename F>
uint32_t walk_elements(const uint8_t *p, const uint8_t *end, F fn)
{
    while (end - p >= 2) {
        const uint32_t n = p[1];
        if ((uint32_t)(end - p) - 2u < n)
            return 2;
        if (const uint32_t s = fn(p))
            return s;
        p += 2u + n;
    }
    return p == end ? 0u : 2u;
}

/* Walks every element of every Nontransmitted BSSID Profile of the frame's
 * Multiple BSSID elements; 0, 1 or 2 as walk_elements. */
uint32_t walk_profiles(const uint8_t *frame, uint32_t length, profile_walk *w)
{
    return walk_elements(frame + kIeStart, frame + length, [w](const uint8_t *ie) -> uint32_t {
        if (ie[0] != WLAN_MBSSID_EID || ie[1] < 1)
            return 0;
        w->max_ind = ie[2];
        w->elements++;
        return walk_elements(ie + 3, ie + 2 + ie[1], [w](const uint8_t *sub) -> uint32_t {
            if (sub[0] != WLAN_MBSSID_SUB_PROFILE)
                return 0;
            return walk_elements(sub + 2, sub + 2 + sub[1], [w](const uint8_t *e) { return w->visit(w, e); });
        });
    });
}

uint32_t ind_valid(uint32_t n) { return n >= 1 && n <= WLAN_MBSSID_MAX_IND; }

}  // namespace

uint32_t wlan_mbssid_get_bssid_idx(uint32_t max_indicator, const uint8_t *transmitted_bssid, const uint8_t *bssid)
{
    if (transmitted_bssid == nullptr || bssid == nullptr || !ind_valid(max_indicator))
        return 0;
    const uint32_t mask = (1u << max_indicator) - 1u;
    if (memcmp(transmitted_bssid, bssid, 5) != 0 || ((transmitted_bssid[5] ^ bssid[5]) & ~mask & 0xFFu) != 0)
        return 0;
    return ((uint32_t)bssid[5] - transmitted_bssid[5]) & mask;
}

uint32_t wlan_mbssid_get_max_indicator(const uint8_t *frame, uint32_t length)
{
    if (!walkable(frame, length))
        return 0;
    uint32_t n = 0;
    const uint32_t r = walk_elements(frame + kIeStart, frame + length, [&n](const uint8_t *ie) -> uint32_t {
        if (ie[0] != WLAN_MBSSID_EID || ie[1] < 1)
            return 0;
        n = ie[2];
        return 1;
    });
    if (r != 1)
        return 0;
    if (n > WLAN_MBSSID_MAX_IND_LOGGED)
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "WLAN_MBSSID_GET_MAX_INDICATOR Big max_bssid_ind = %d (max = %d)",
                 n,
                 WLAN_MBSSID_MAX_IND_LOGGED);
    return ind_valid(n) ? n : 0u;
}

namespace {

struct bssid_match_walk : profile_walk {
    uint32_t idx;
    uint32_t profiles;
    uint32_t found;
};

uint32_t bssid_match_visit(profile_walk *pw, const uint8_t *ie)
{
    bssid_match_walk *w = static_cast<bssid_match_walk *>(pw);
    if (ie[0] == WLAN_MBSSID_NONTX_CAP_EID)
        w->profiles++;
    else if (ie[0] == WLAN_MBSSID_INDEX_EID && ie[1] >= 1 && ie[2] == w->idx && w->profiles > 0) {
        w->found = 1;
        return 1;
    }
    return 0;
}

}  // namespace

uint32_t wlan_mbssid_is_bssid_matched(const uint8_t *frame, uint32_t length, const uint8_t *bssid,
                                      uint32_t *profile_out)
{
    if (frame == nullptr || bssid == nullptr || length < kHdrLen)
        return 0;
    if (memcmp(frame + kAddr3, bssid, 6) == 0) {
        if (profile_out != nullptr)
            *profile_out = 0;
        return 1;
    }
    if (!walkable(frame, length))
        return 0;
    const uint32_t n = wlan_mbssid_get_max_indicator(frame, length);
    bssid_match_walk w{};
    w.visit = bssid_match_visit;
    w.idx = wlan_mbssid_get_bssid_idx(n, frame + kAddr2, bssid);
    if (w.idx == 0) {
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "MBSSID_IS_BSSID_MATCHED fail, len:%d err_code:%d (5:invalid_idx, 6:invalid_prof_id)",
                 length,
                 WLAN_MBSSID_ERR_INVALID_IDX);
        return 0;
    }
    (void)walk_profiles(frame, length, &w);
    if (!w.found) {
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "MBSSID_IS_BSSID_MATCHED fail, len:%d err_code:%d (5:invalid_idx, 6:invalid_prof_id)",
                 length,
                 WLAN_MBSSID_ERR_INVALID_PROF_ID);
        return 0;
    }
    if (profile_out != nullptr)
        *profile_out = w.profiles;
    return 1;
}

namespace {

struct ssid_match_walk : profile_walk {
    const uint8_t *ssid;
    uint32_t ssid_len;
    uint32_t profiles;
    uint32_t found;
};

bool ssid_equal(const uint8_t *ie, const uint8_t *ssid, uint32_t ssid_len)
{
    return ie[0] == kEidSsid && ie[1] == ssid_len && (ssid_len == 0 || memcmp(ie + 2, ssid, ssid_len) == 0);
}

uint32_t ssid_match_visit(profile_walk *pw, const uint8_t *ie)
{
    ssid_match_walk *w = static_cast<ssid_match_walk *>(pw);
    if (ie[0] == WLAN_MBSSID_NONTX_CAP_EID)
        w->profiles++;
    else if (w->profiles > 0 && ssid_equal(ie, w->ssid, w->ssid_len)) {
        w->found = 1;
        return 1;
    }
    return 0;
}

}  // namespace

uint32_t wlan_mbssid_is_ssid_matched(const uint8_t *frame, uint32_t length, const uint8_t *ssid, uint32_t ssid_length,
                                     uint32_t *profile_out)
{
    if (!walkable(frame, length) || (ssid == nullptr && ssid_length != 0) || ssid_length > 32)
        return 0;
    uint32_t own = 0;
    const uint32_t r = walk_elements(frame + kIeStart, frame + length, [&](const uint8_t *ie) -> uint32_t {
        if (ie[0] != kEidSsid)
            return 0;
        own = ssid_equal(ie, ssid, ssid_length) ? 1u : 0u;
        return 1;
    });
    if (r == 2)
        return 0;
    if (own) {
        WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_INFO, "MBSSID_IS_SSID_MATCHED legacy case");
        if (profile_out != nullptr)
            *profile_out = 0;
        return 1;
    }
    ssid_match_walk w{};
    w.visit = ssid_match_visit;
    w.ssid = ssid;
    w.ssid_len = ssid_length;
    (void)walk_profiles(frame, length, &w);
    if (!w.found)
        return 0;
    WLAN_LOG(MBSSID_LOG_MODULE,
             MBSSID_LOG_INFO,
             "MBSSID_IS_SSID_MATCHED profile_id = %d ssid_len = %d",
             w.profiles,
             ssid_length);
    if (profile_out != nullptr)
        *profile_out = w.profiles;
    return 1;
}

namespace {

struct get_ie_walk : profile_walk {
    uint32_t idx;
    uint32_t eid, ext;
    wlan_mbssid_ie_check_t check;
    uint32_t matched;
    const uint8_t *candidate;
};

uint32_t get_ie_visit(profile_walk *pw, const uint8_t *ie)
{
    get_ie_walk *w = static_cast<get_ie_walk *>(pw);
    if (ie[0] == WLAN_MBSSID_NONTX_CAP_EID) {
        /* A new profile: what the previous one offered is not this one's. */
        w->matched = 0;
        w->candidate = nullptr;
    } else if (ie[0] == WLAN_MBSSID_INDEX_EID) {
        if (ie[1] >= 1 && ie[2] == w->idx)
            w->matched = 1;
    }
    if (ie[0] == w->eid && (w->eid != kEidExt || (ie[1] >= 1 && ie[2] == w->ext)) &&
        (w->check == nullptr || w->check(ie) != 0))
        w->candidate = ie;
    return w->matched && w->candidate != nullptr ? 1u : 0u;
}

}  // namespace

const uint8_t *wlan_mbssid_get_ie(const uint8_t *frame, uint32_t length, uint32_t bssid_index, uint32_t element_id,
                                  uint32_t ext_id, wlan_mbssid_ie_check_t check)
{
    if (!walkable(frame, length) || element_id > 0xFFu)
        return nullptr;
    /* Every element of the set must speak of the same set. */
    uint32_t n = 0x100, same = 1;
    const uint32_t r = walk_elements(frame + kIeStart, frame + length, [&](const uint8_t *ie) -> uint32_t {
        if (ie[0] != WLAN_MBSSID_EID || ie[1] < 1)
            return 0;
        if (n != 0x100 && n != ie[2])
            same = 0;
        n = ie[2];
        return 0;
    });
    if (r != 0 || !same || !ind_valid(n))
        return nullptr;
    get_ie_walk w{};
    w.visit = get_ie_visit;
    w.idx = bssid_index;
    w.eid = element_id;
    w.ext = ext_id;
    w.check = check;
    if (walk_profiles(frame, length, &w) != 1)
        return nullptr;
    WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_INFO, "WLAN_MBSSID_GET_IE %d", element_id);
    return w.candidate;
}

namespace {

/* The started non-transmitted vdev of bssid on tx's MAC, or null. */
wlan_vdev *nontx_vdev_of(const wlan_vdev *tx, const uint8_t *bssid)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || v == tx || (v->vdev_state & WLAN_VDEV_STATE_FREE) ||
            !(v->vdev_flags & WLAN_VDEV_FLAG_MBSSID_NON_TX) || v->mac_id != tx->mac_id ||
            !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE) || v->bss_info == nullptr || v->bcn_core == nullptr)
            continue;
        if (memcmp(v->bss_info->bssid, bssid, 6) == 0)
            return v;
    }
    return nullptr;
}

struct index_walk : profile_walk {
    uint8_t *base;
    const uint8_t *cbase;
    const uint8_t *tx_bssid;
    wlan_mbssid_update_rec *rec;
    uint32_t type;
};

uint32_t index_visit(profile_walk *pw, const uint8_t *ie)
{
    index_walk *w = static_cast<index_walk *>(pw);
    if (ie[0] != WLAN_MBSSID_INDEX_EID || ie[1] < 3 || !ind_valid(w->max_ind))
        return 0;
    /* The element lies in the caller's writable template. */
    uint8_t *e = w->base + (ie - w->cbase);
    const uint32_t idx = e[2], mask = (1u << w->max_ind) - 1u;
    uint8_t bssid[6];
    memcpy(bssid, w->tx_bssid, 6);
    bssid[5] = (uint8_t)((bssid[5] & ~mask) | ((bssid[5] + idx) & mask));
    wlan_vdev *v = nontx_vdev_of(w->rec->tx_vdev, bssid);
    if (v == nullptr) {
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "MBSS: Couldn't find (mbssid_ind %d) %x:%x:%x:%x:%x:%x,DC:%d",
                 idx,
                 bssid[0],
                 bssid[1],
                 bssid[2],
                 bssid[3],
                 bssid[4],
                 bssid[5],
                 e[4]);
        return 0;
    }
    wlan_beacon_ctx *core = v->bcn_core;
    const uint32_t tx_id = w->rec->tx_vdev->vdev_id;
    switch (w->type) {
    case WLAN_MBSSID_UPD_SET: {
        if (e[4] != WLAN_MBSSID_DTIM_UNSET)
            break;
        const uint32_t period = core->dtim_period != 0 ? core->dtim_period : 2u;
        const uint32_t was = core->dtim_count;
        core->dtim_count = (uint16_t)(w->rec->tx_dtim_count % period);
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "MBSS: SET: Transmit_id:%d tmpl_idx:%d mbssid_idx: %d, dtimperiod:%d, frm_dtimcnt:%d, vdev_dtim_cnt "
                 "%d, recvd_dtim:%d, settingdtm:%d",
                 tx_id,
                 0u,
                 idx,
                 core->dtim_period,
                 e[4],
                 was,
                 w->rec->tx_dtim_count,
                 core->dtim_count);
        break;
    }
    case WLAN_MBSSID_UPD_UPDATE:
        e[4] = (uint8_t)core->dtim_count;
        WLAN_LOG(MBSSID_LOG_MODULE,
                 MBSSID_LOG_INFO,
                 "MBSS: UPDATE: Transmit_id:%d tmpl_idx:%d mbssid_idx:%d, period:%d, *dtim_cnt:%d, vdev_dtim_intval:%d",
                 tx_id,
                 0u,
                 idx,
                 core->dtim_period,
                 e[4],
                 core->dtim_period);
        break;
    case WLAN_MBSSID_UPD_MARK_SET:
        if (e[4] != WLAN_MBSSID_DTIM_UNSET)
            w->rec->vdev_bitmap |= 1ull << v->vdev_id;
        break;
    case WLAN_MBSSID_UPD_MARK_ALL: w->rec->vdev_bitmap |= 1ull << v->vdev_id; break;
    default: break;
    }
    return 0;
}

}  // namespace

void wlan_mbssid_index_update(uint8_t *tmpl, uint32_t length, wlan_mbssid_update_rec *record, uint32_t update_type)
{
    if (update_type != WLAN_MBSSID_UPD_SET && update_type != WLAN_MBSSID_UPD_UPDATE &&
        update_type != WLAN_MBSSID_UPD_MARK_SET && update_type != WLAN_MBSSID_UPD_MARK_ALL) {
        WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_ERR, "MBSS: Unhandled wlan_mbss_index_update_type: %d", update_type);
        return;
    }
    if (record == nullptr || record->tx_vdev == nullptr || record->tx_vdev->bss_info == nullptr ||
        !walkable(tmpl, length))
        return;
    index_walk w{};
    w.visit = index_visit;
    w.base = tmpl;
    w.cbase = tmpl;
    w.tx_bssid = record->tx_vdev->bss_info->bssid;
    w.rec = record;
    w.type = update_type;
    (void)walk_profiles(tmpl, length, &w);
}

/* ---- the access point's refresh ------------------------------------------------------- */

namespace {

constexpr uint32_t kSubHdr = 2;
constexpr uint32_t kElemHdr = 3;

bool fits(const wlan_mbssid_refresh_ctx *c, uint32_t n) { return c->cap - c->pos >= n; }

/* Appends n bytes of p; nothing (and cut) when they do not fit. */
uint32_t put(wlan_mbssid_refresh_ctx *c, const uint8_t *p, uint32_t n)
{
    if (!fits(c, n)) {
        c->cut = 1;
        return 0;
    }
    memcpy(c->out + c->pos, p, n);
    c->pos += n;
    return n;
}

void close_sub(wlan_mbssid_refresh_ctx *c)
{
    if (c->sub_at != WLAN_MBSSID_NO_POS)
        c->out[c->sub_at + 1] = (uint8_t)(c->pos - c->sub_at - kSubHdr);
    c->sub_at = WLAN_MBSSID_NO_POS;
}

void close_elem(wlan_mbssid_refresh_ctx *c)
{
    close_sub(c);
    if (c->elem_at == WLAN_MBSSID_NO_POS)
        return;
    const uint32_t len = c->pos - c->elem_at - 2u;
    c->out[c->elem_at + 1] = (uint8_t)len;
    WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_INFO, "MBSS: ELEMENT ID: %d, IE length: %d", WLAN_MBSSID_EID, len);
    c->elem_at = WLAN_MBSSID_NO_POS;
    c->room = 0;
}

uint32_t open_elem(wlan_mbssid_refresh_ctx *c)
{
    close_elem(c);
    const uint8_t h[kElemHdr] = {(uint8_t)WLAN_MBSSID_EID, 0, c->n};
    const uint32_t at = c->pos;
    if (put(c, h, kElemHdr) == 0)
        return 0;
    c->elem_at = at;
    c->room = WLAN_MBSSID_ELEM_ROOM;
    c->elements++;
    return 1;
}

uint32_t open_sub(wlan_mbssid_refresh_ctx *c)
{
    close_sub(c);
    const uint8_t h[kSubHdr] = {(uint8_t)WLAN_MBSSID_SUB_PROFILE, 0};
    const uint32_t at = c->pos;
    if (c->room < kSubHdr || put(c, h, kSubHdr) == 0)
        return 0;
    c->sub_at = at;
    c->room -= kSubHdr;
    return 1;
}

/* Opens the next element when the open one has something in it and
 * fewer than need bytes of room. */
uint32_t make_room(wlan_mbssid_refresh_ctx *c, uint32_t need)
{
    if (need <= c->room || (c->elem_at != WLAN_MBSSID_NO_POS && c->room == WLAN_MBSSID_ELEM_ROOM))
        return 1;
    return open_elem(c);
}

/* Writes n bytes of e into the open element (the caller made room). */
void put_in(wlan_mbssid_refresh_ctx *c, const uint8_t *e, uint32_t n)
{
    if (put(c, e, n) != 0)
        c->room -= n;
}

/* The refreshed Multiple BSSID-Index of the profile: the vdev's DTIM count
 * when the vdev is one of tx's started set members. */
void index_refresh(wlan_mbssid_refresh_ctx *c, const uint8_t *ie, const wlan_vdev *tx)
{
    uint8_t e[2u + 255u];
    const uint32_t n = 2u + ie[1];
    memcpy(e, ie, n);
    c->vdev = nullptr;
    if (ie[1] >= 1 && ind_valid(c->n)) {
        const uint32_t idx = ie[2], mask = (1u << c->n) - 1u;
        uint8_t bssid[6];
        memcpy(bssid, tx->bss_info->bssid, 6);
        bssid[5] = (uint8_t)((bssid[5] & ~mask) | ((bssid[5] + idx) & mask));
        wlan_vdev *v = nontx_vdev_of(tx, bssid);
        if (v == nullptr) {
            WLAN_LOG(MBSSID_LOG_MODULE,
                     MBSSID_LOG_INFO,
                     "MBSS: Couldn't find (mbssid_ind %d) %x:%x:%x:%x:%x:%x,DC:%d",
                     idx,
                     bssid[0],
                     bssid[1],
                     bssid[2],
                     bssid[3],
                     bssid[4],
                     bssid[5],
                     ie[1] >= 3 ? ie[4] : 0u);
        } else {
            c->vdev = v;
            wlan_beacon_ctx *core = v->bcn_core;
            if (c->is_beacon && !core->mbssid_joined) {
                core->mbssid_joined = 1;
                core->dtim_count = 0;
            }
            if (c->is_beacon && ie[1] >= 3)
                e[4] = (uint8_t)core->dtim_count;
        }
    }
    put_in(c, e, n);
}

/* One element of a profile: estimated, a new element opened when it does
 * not fit, then written (refreshed or copied). */
void profile_ie(wlan_mbssid_refresh_ctx *c, const uint8_t *ie, const wlan_vdev *tx)
{
    uint32_t est = 0;
    (void)wlan_mbssid_ie_len_estimate(ie, ie[0] == kEidExt && ie[1] >= 1 ? ie[2] : ie[0], &est, c->vdev, 0);
    if (est > WLAN_MBSSID_ELEM_ROOM - kSubHdr) {
        /* No Multiple BSSID element can carry it. */
        WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_ERR, "MBSS: ELEMENT ID: %d, IE length: %d", ie[0], est);
        return;
    }
    if (est > c->room && wlan_mbssid_new_element(c) == 0)
        return;
    if (ie[0] == WLAN_MBSSID_NONTX_CAP_EID) {
        c->cap_at = c->pos;
        put_in(c, ie, est);
    } else if (ie[0] == WLAN_MBSSID_INDEX_EID && tx != nullptr) {
        index_refresh(c, ie, tx);
    } else {
        put_in(c, ie, est);
    }
}

/* One subelement of a template element.  A profile that goes on from the
 * previous element gets a subelement of its own in the new element, as a
 * continued profile is carried. */
void refresh_sub(wlan_mbssid_refresh_ctx *c, const uint8_t *sub, const wlan_vdev *tx)
{
    const uint32_t total = kSubHdr + sub[1];
    if (sub[0] != WLAN_MBSSID_SUB_PROFILE) {
        /* Another subelement (vendor specific): copied whole. */
        if (total > WLAN_MBSSID_ELEM_ROOM || make_room(c, total) == 0)
            return;
        close_sub(c);
        put_in(c, sub, total);
        c->cont = 0;
        return;
    }
    if (make_room(c, total) == 0 || open_sub(c) == 0)
        return;
    if (sub[1] >= 1 && sub[2] == WLAN_MBSSID_NONTX_CAP_EID) {
        c->vdev = nullptr;
        c->cap_at = WLAN_MBSSID_NO_POS;
    }
    const uint8_t *p = sub + kSubHdr, *end = sub + total;
    while (end - p >= 2 && (uint32_t)(end - p) - 2u >= p[1] && !c->cut) {
        if (tx == nullptr) {
            if (2u + p[1] > c->room && wlan_mbssid_new_element(c) == 0)
                return;
            put_in(c, p, 2u + p[1]);
        } else {
            profile_ie(c, p, tx);
        }
        p += 2u + p[1];
    }
    c->cont = 1;
}

}  // namespace

void wlan_mbssid_refresh_init(wlan_mbssid_refresh_ctx *ctx, uint8_t *out, uint32_t cap, uint32_t is_beacon)
{
    if (ctx == nullptr)
        return;
    *ctx = {};
    ctx->out = out;
    ctx->cap = out != nullptr ? cap : 0u;
    ctx->elem_at = ctx->sub_at = ctx->cap_at = WLAN_MBSSID_NO_POS;
    ctx->is_beacon = is_beacon ? 1u : 0u;
}

uint32_t wlan_mbssid_new_element(wlan_mbssid_refresh_ctx *ctx)
{
    if (ctx == nullptr)
        return 0;
    if (!fits(ctx, kElemHdr + kSubHdr)) {
        close_elem(ctx);
        ctx->cut = 1;
        return 0;
    }
    return open_elem(ctx) != 0 && open_sub(ctx) != 0 ? 1u : 0u;
}

uint32_t wlan_mbssid_ie_len_estimate(const uint8_t *element, uint32_t kind, uint32_t *length_out, const wlan_vdev *vdev,
                                     uint32_t mode)
{
    (void)kind;
    (void)vdev;
    (void)mode;
    if (element == nullptr)
        return 0;
    const uint32_t n = 2u + element[1];
    if (length_out != nullptr)
        *length_out = n;
    return n;
}

uint32_t wlan_mbssid_update_ie(const uint8_t *tmpl_elem, uint32_t tmpl_len, wlan_mbssid_refresh_ctx *ctx,
                               uint32_t pdev_id, wlan_vdev *tx_vdev, uint32_t *consumed)
{
    (void)pdev_id;
    if (consumed != nullptr)
        *consumed = 0;
    if (tmpl_elem == nullptr || ctx == nullptr || ctx->out == nullptr)
        return 0;
    if (tx_vdev == nullptr || tx_vdev->bss_info == nullptr) {
        WLAN_LOG(MBSSID_LOG_MODULE, MBSSID_LOG_ERR, "tx_vdev is null");
        tx_vdev = nullptr;
    }
    const uint32_t start = ctx->pos;
    uint32_t at = 0;
    while (tmpl_len - at >= kElemHdr && tmpl_elem[at] == WLAN_MBSSID_EID && tmpl_elem[at + 1] >= 1 &&
           tmpl_elem[at + 1] <= tmpl_len - at - 2u && !ctx->cut) {
        const uint8_t *e = tmpl_elem + at;
        const uint8_t *p = e + kElemHdr, *end = e + 2u + e[1];
        ctx->n = e[2];
        if (open_elem(ctx) == 0)
            break;
        while (end - p >= 2 && (uint32_t)(end - p) - 2u >= p[1] && !ctx->cut) {
            refresh_sub(ctx, p, tx_vdev);
            p += 2u + p[1];
        }
        at += 2u + e[1];
    }
    close_elem(ctx);
    if (consumed != nullptr)
        *consumed = at;
    return ctx->pos - start;
}
