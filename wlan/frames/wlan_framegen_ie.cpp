/*
 * Elements of received frames: the finders, the element-order table of a
 * beacon body, the Reduced Neighbor Report parser, the body of a received
 * (possibly protected) management frame and the PASN authentication test.
 *
 * Callers: every receive and beacon path, on its own thread; nothing here
 * keeps state.  The bytes come from the air: every walk stays within the
 * length it is given, an element whose length runs past it ends the walk
 * with nothing found, and no input stops the image.
 */
#include <cstring>

#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/frames/wlan_framegen_internal.h"
#include "wlan/wlan_vdev.h"

namespace {

/* What a walk looks for: a plain element, an extension element, or a
 * vendor element of an OUI and type. */
struct ie_match {
    uint32_t kind; /* 0 plain, 1 extension, 2 vendor */
    uint32_t id;
};

bool matches(const uint8_t *e, const ie_match &m)
{
    switch (m.kind) {
    case 0: return e[0] == m.id;
    case 1: return e[0] == WLAN_EID_EXT && e[1] >= 1 && e[2] == m.id;
    default: return e[0] == 221 && e[1] >= 4 && (e[2] | e[3] << 8 | e[4] << 16 | (uint32_t)e[5] << 24) == m.id;
    }
}

/* The first element that matches, entering Channel Switch Wrappers. */
const uint8_t *walk(const uint8_t *p, uint32_t len, const ie_match &m)
{
    if (p == nullptr)
        return nullptr;
    for (uint32_t off = 0; off + 2 <= len;) {
        const uint8_t *e = p + off;
        if (e[1] > len - off - 2)
            return nullptr;
        if (matches(e, m))
            return e;
        off += e[0] == WLAN_EID_CHAN_SWITCH_WRAPPER ? 2u : 2u + e[1];
    }
    return nullptr;
}

/* The fixed fields of a management subtype in front of its elements, or
 * -1 for a subtype without elements here. */
int32_t fixed_len(uint32_t fc0)
{
    switch ((fc0 >> 4) & 0xFu) {
    case 0: return 4;  /* Association Request */
    case 1:            /* Association Response */
    case 3: return 6;  /* Reassociation Response */
    case 2: return 10; /* Reassociation Request */
    case 4: return 0;  /* Probe Request */
    case 5:            /* Probe Response */
    case 8: return 12; /* Beacon */
    default: return -1;
    }
}

constexpr uint32_t SUBTYPE_ACTION = 13;

/* The elements of a management frame, or false. */
bool frame_ies(const uint8_t *frame, uint32_t fc0, uint32_t length, const uint8_t **ies, uint32_t *n)
{
    const int32_t fixed = fixed_len(fc0);
    if (frame == nullptr || fixed < 0 || length <= WLAN_FRMGEN_HDR_LEN + (uint32_t)fixed)
        return false;
    const uint32_t off = WLAN_FRMGEN_HDR_LEN + (uint32_t)fixed;
    *ies = frame + off;
    *n = length - off;
    return true;
}

}  // namespace

const uint8_t *wlan_find_ie(const uint8_t *elements, uint32_t length, uint32_t id)
{
    return walk(elements, length, ie_match{0, id});
}

const uint8_t *wlan_find_ext_ie(const uint8_t *elements, uint32_t length, uint32_t ext_id)
{
    return walk(elements, length, ie_match{1, ext_id});
}

const uint8_t *wlan_frm_find_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t id)
{
    if (((fc0 >> 4) & 0xFu) == SUBTYPE_ACTION)
        return walk(frame, length, ie_match{0, id});
    const uint8_t *ies = nullptr;
    uint32_t n = 0;
    return frame_ies(frame, fc0, length, &ies, &n) ? walk(ies, n, ie_match{0, id}) : nullptr;
}

const uint8_t *wlan_frm_find_ext_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t ext_id)
{
    if (((fc0 >> 4) & 0xFu) == SUBTYPE_ACTION)
        return frame != nullptr && length > 4 ? walk(frame + 4, length - 4, ie_match{1, ext_id}) : nullptr;
    const uint8_t *ies = nullptr;
    uint32_t n = 0;
    return frame_ies(frame, fc0, length, &ies, &n) ? walk(ies, n, ie_match{1, ext_id}) : nullptr;
}

const uint8_t *wlan_frm_find_vendor_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t oui_and_type)
{
    if (((fc0 >> 4) & 0xFu) > 8)
        return nullptr;
    const uint8_t *ies = nullptr;
    uint32_t n = 0;
    return frame_ies(frame, fc0, length, &ies, &n) ? walk(ies, n, ie_match{2, oui_and_type}) : nullptr;
}

/* ---- the element order of a beacon body ------------------------------------------------- */

#define E(id)                                                                                                          \
    {                                                                                                                  \
        (id), 0                                                                                                        \
    }
#define X(id)                                                                                                          \
    {                                                                                                                  \
        (id), 1                                                                                                        \
    }
const wlan_ie_order_row wlan_ie_order_tbl[] = {
    E(255), E(255), E(255), E(255), E(0), /* SSID */
    E(1),                                 /* Supported Rates */
    E(3),                                 /* DS Parameter Set */
    E(4),                                 /* CF Parameter Set */
    E(6),                                 /* IBSS Parameter Set */
    E(5),                                 /* TIM */
    E(7),                                 /* Country */
    E(32),                                /* Power Constraint */
    E(37),                                /* Channel Switch Announcement */
    E(40),                                /* Quiet */
    E(41),                                /* IBSS DFS */
    E(35),                                /* TPC Report */
    E(42),                                /* ERP */
    E(50),                                /* Extended Supported Rates */
    E(48),                                /* RSN */
    E(11),                                /* BSS Load */
    E(12),                                /* EDCA Parameter Set */
    E(46),                                /* QoS Capability */
    E(51),                                /* AP Channel Report */
    E(63),                                /* BSS Average Access Delay */
    E(64),                                /* Antenna */
    E(67),                                /* BSS Available Admission Capacity */
    E(68),                                /* BSS AC Access Delay */
    E(66),                                /* Measurement Pilot Transmission */
    E(71),                                /* Multiple BSSID */
    E(70),                                /* RM Enabled Capabilities */
    E(54),                                /* Mobility Domain */
    E(58),                                /* DSE Registered Location */
    E(60),                                /* Extended Channel Switch Announcement */
    E(59),                                /* Supported Operating Classes */
    E(45),                                /* HT Capabilities */
    E(61),                                /* HT Operation */
    E(72),                                /* 20/40 BSS Coexistence */
    E(74),                                /* Overlapping BSS Scan Parameters */
    E(127),                               /* Extended Capabilities */
    E(86),                                /* FMS Descriptor */
    E(89),                                /* QoS Traffic Capability */
    E(69),                                /* Time Advertisement */
    E(107),                               /* Interworking */
    E(108),                               /* Advertisement Protocol */
    E(111),                               /* Roaming Consortium */
    E(112),                               /* Emergency Alert Identifier */
    E(114),                               /* Mesh ID */
    E(113),                               /* Mesh Configuration */
    E(119),                               /* Mesh Awake Window */
    E(120),                               /* Beacon Timing */
    E(158),                               /* Multi-band */
    E(191),                               /* VHT Capabilities */
    E(192),                               /* VHT Operation */
    E(195),                               /* Transmit Power Envelope */
    E(196),                               /* Channel Switch Wrapper */
    E(193),                               /* Extended BSS Load */
    E(198),                               /* Quiet Channel */
    E(199),                               /* Operating Mode Notification */
    E(201),                               /* Reduced Neighbor Report */
    E(240),                               /* FILS Indication */
    X(35),                                /* HE Capabilities */
    X(36),                                /* HE Operation */
    E(216),                               /* TWT */
    X(37),                                /* UORA Parameter Set */
    X(42),                                /* BSS Color Change Announcement */
    X(39),                                /* Spatial Reuse Parameter Set */
    X(38),                                /* MU EDCA Parameter Set */
    X(45),                                /* ESS Report */
    X(46),                                /* NDP Feedback Report Parameter Set */
    X(47),                                /* HE BSS Load */
    X(59),                                /* HE 6 GHz Band Capabilities */
    X(108),                               /* EHT Capabilities */
    X(106),                               /* EHT Operation */
    X(107),                               /* Multi-Link */
    X(109),                               /* TID-to-Link Mapping */
};
#undef E
#undef X
const uint32_t wlan_ie_order_rows = sizeof(wlan_ie_order_tbl) / sizeof(wlan_ie_order_tbl[0]);

namespace {

/* The head rows of 255 match no element. */
bool row_matches(const wlan_ie_order_row &r, const uint8_t *e)
{
    if (r.ext)
        return e[0] == WLAN_EID_EXT && e[1] >= 1 && e[2] == r.id;
    return r.id != WLAN_EID_EXT && e[0] == r.id;
}

}  // namespace

uint32_t wlan_ie_order_row_of(uint32_t id, uint32_t ext)
{
    for (uint32_t r = 0; r < wlan_ie_order_rows; r++)
        if (wlan_ie_order_tbl[r].id == id && wlan_ie_order_tbl[r].ext == (ext != 0 ? 1u : 0u) &&
            (ext != 0 || id != WLAN_EID_EXT))
            return r;
    return wlan_ie_order_rows;
}

const uint8_t *wlan_find_ordered_ie(const uint8_t *elements, uint32_t length, uint32_t first_row, uint32_t end_row)
{
    if (elements == nullptr)
        return nullptr;
    const uint32_t end = end_row < wlan_ie_order_rows ? end_row : wlan_ie_order_rows;
    uint32_t cur = first_row;
    const uint8_t *last = nullptr;
    for (uint32_t off = 0; off + 2 <= length;) {
        const uint8_t *e = elements + off;
        if (e[1] > length - off - 2)
            break;
        uint32_t r = cur;
        while (r < end && !row_matches(wlan_ie_order_tbl[r], e))
            r++;
        if (r >= end)
            break;
        last = e;
        cur = r + 1;
        off += 2u + e[1];
    }
    return last;
}

/* ---- the body of a received frame ---------------------------------------------------------- */

uint32_t wlan_frmgen_get_rx_body(const wlan_peer *peer, const uint8_t *frame, uint32_t length, const uint8_t **body_out,
                                 uint32_t *body_length_out)
{
    if (frame == nullptr || body_out == nullptr || body_length_out == nullptr || length <= WLAN_FRMGEN_HDR_LEN)
        return 0;
    uint32_t off = (frame[1] & WLAN_FC1_ORDER) ? 28u : WLAN_FRMGEN_HDR_LEN;
    uint32_t tail = 0;
    if ((frame[1] & WLAN_FC1_PROTECTED) && wlan_frmgen_peer_pmf(peer)) {
        off += wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id);
        tail = wlan_frmgen_get_peer_param_50(peer);
    }
    if (length <= off || length - off <= tail)
        return 0;
    *body_out = frame + off;
    *body_length_out = length - off - tail;
    return 1;
}

bool wlan_frm_is_pasn_auth(const uint8_t *body, uint32_t length, uint16_t *transaction_out)
{
    if (body == nullptr || length <= 5 || (body[0] | body[1] << 8) != 7)
        return false;
    if (transaction_out != nullptr)
        *transaction_out = (uint16_t)(body[2] | body[3] << 8);
    return true;
}

/* ---- Reduced Neighbor Report ------------------------------------------------------------------ */

namespace {

/* The subfields behind the TBTT offset of each TBTT Information length
 * (16 stands for every longer one); 0xFF: the length is skipped. */
uint8_t rnr_layout(uint32_t tlen)
{
    switch (tlen) {
    case 1: return 0;
    case 2: return WLAN_RNR_HAS_BSS_PARAMS;
    case 4: return WLAN_RNR_HAS_MLD_PARAMS;
    case 5: return WLAN_RNR_HAS_SHORT_SSID;
    case 6: return WLAN_RNR_HAS_SHORT_SSID | WLAN_RNR_HAS_BSS_PARAMS;
    case 7: return WLAN_RNR_HAS_BSSID;
    case 8: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_BSS_PARAMS;
    case 9: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_BSS_PARAMS | WLAN_RNR_HAS_PSD;
    case 10: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_MLD_PARAMS;
    case 11: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_SHORT_SSID;
    case 12: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_SHORT_SSID | WLAN_RNR_HAS_BSS_PARAMS;
    case 13: return WLAN_RNR_HAS_BSSID | WLAN_RNR_HAS_SHORT_SSID | WLAN_RNR_HAS_BSS_PARAMS | WLAN_RNR_HAS_PSD;
    case 16: return 0x1F;
    default: return 0xFF;
    }
}

/* The record of one TBTT Information field of the layout. */
void rnr_record(const uint8_t *t, uint8_t layout, uint16_t freq, wlan_rnr_record *r)
{
    *r = wlan_rnr_record{};
    r->freq = freq;
    r->tbtt_offset = t[0];
    uint32_t off = 1;
    r->present = layout;
    if (layout & WLAN_RNR_HAS_BSSID) {
        memcpy(r->bssid, t + off, 6);
        off += 6;
        static const uint8_t zero[6] = {};
        if (memcmp(r->bssid, zero, 6) == 0)
            r->present &= (uint8_t)~WLAN_RNR_HAS_BSSID;
    }
    if (layout & WLAN_RNR_HAS_SHORT_SSID) {
        memcpy(r->short_ssid, t + off, 4);
        off += 4;
    }
    if (layout & WLAN_RNR_HAS_BSS_PARAMS)
        r->bss_params = t[off++];
    if (layout & WLAN_RNR_HAS_PSD)
        r->psd = t[off++];
    if (layout & WLAN_RNR_HAS_MLD_PARAMS)
        memcpy(r->mld_params, t + off, 3);
}

/* One Neighbor AP Information field (whole within the element): false
 * when the callback asked to stop. */
bool rnr_field(const uint8_t *f, uint32_t count, uint32_t tlen, wlan_rnr_cb cb, void *ctx)
{
    const wlan_op_class *row = wlan_op_class_find(wlan_op_class_global, f[2]);
    bool in_row = false;
    for (uint32_t i = 0; row != nullptr && i < WLAN_OP_CLASS_CHANS && row->chans[i] != 0; i++)
        in_row = in_row || row->chans[i] == f[3];
    const uint8_t layout = rnr_layout(tlen > 16 ? 16u : tlen);
    if (!in_row || layout == 0xFF)
        return true;
    const uint16_t freq = (uint16_t)(row->start_mhz + 5u * f[3]);
    bool go = true;
    for (uint32_t i = 0; i < count; i++) {
        wlan_rnr_record r;
        rnr_record(f + 4 + i * tlen, layout, freq, &r);
        if (cb(ctx, f, i, &r) == 0)
            go = false;
    }
    return go;
}

}  // namespace

void wlan_rnr_parse(const uint8_t *element, wlan_rnr_cb callback, void *context)
{
    if (element == nullptr || callback == nullptr || element[1] <= 4)
        return;
    const uint8_t *p = element + 2;
    uint32_t left = element[1];
    while (left >= 4) {
        const uint32_t hdr = p[0] | p[1] << 8;
        const uint32_t count = ((hdr >> 4) & 0xFu) + 1u;
        const uint32_t tlen = hdr >> 8;
        const uint32_t field = 4u + count * tlen;
        if (field > left)
            return;
        const bool go = (hdr & 3u) != 0 || rnr_field(p, count, tlen, callback, context);
        p += field;
        left -= field;
        if (!go)
            return;
    }
}
