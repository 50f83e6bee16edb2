/*
 * Ranging (RTT): the 802.11az elements (see wlan_rtt_11az_api.h).
 */
#include "wlan/rtt/wlan_rtt_11az_api.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_11az.h"
#include "wlan/offldmgr.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_init.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

// The same three messages exist twice: as public action frames (category 4, actions 32, 33 and 47)
// and as protected dual frames (category 34, actions 1, 2 and 3). Code that classifies a frame has
// to look at category and action together.
#define RTT_CAT_PUBLIC 4u
#define RTT_CAT_PROT_DUAL 34u
#define RTT_ACT_FTMR 32u
#define RTT_ACT_FTM 33u
#define RTT_ACT_LMR 47u
#define RTT_PACT_FTMR 1u
#define RTT_PACT_FTM 2u
#define RTT_PACT_LMR 3u
#define RTT_LMR_TOA_ERR_INVALID 0x40u

// Picks between the two 160 MHz codes in wlan_rtt_get_11az_ftm_chnl_code; a count above 1 selects
// the two-LO code.
static uint32_t g_rf_lo_count = 1;
static uint32_t g_invalid_lmrs;

// Cuts a pointer down to 32 bits for the log's word arguments. The result is for printing and must
// not be turned back into a pointer.
static inline uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

/* ---- finding and checking ------------------------------------------------------------------- */

const uint8_t *wlan_rtt_get_ranging_params_ie(const uint8_t *body, uint32_t len)
{
    if (body == nullptr || len <= 2)
        return nullptr;
    const uint32_t cat = body[0], act = body[1];
    // Zero doubles as "this frame type has no ranging parameters": an LMR, for example, keeps 0
    // and leaves at the length test below without a search.
    uint32_t fixed = 0;
    if ((cat == RTT_CAT_PUBLIC && act == RTT_ACT_FTMR) || (cat == RTT_CAT_PROT_DUAL && act == RTT_PACT_FTMR))
        fixed = RTT_FTMR_FIXED_BYTES;
    else if ((cat == RTT_CAT_PUBLIC && act == RTT_ACT_FTM) || (cat == RTT_CAT_PROT_DUAL && act == RTT_PACT_FTM))
        fixed = RTT_FTM_FIXED_BYTES;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_get_ranging_params_ie: cat:%d, act:%d fixed header len:%d",
             cat,
             act,
             fixed);
    if (fixed == 0 || len <= fixed)
        return nullptr;
    const uint8_t *p = body + fixed;
    const uint8_t *end = body + len;
    // Walks the elements behind the fixed part. An element takes its length plus two header bytes,
    // so a length of 5 moves p by 7, and even an empty element moves it by 2, which lets the loop
    // end. An element that claims more bytes than are left ends the search with null.
    while (end - p >= 2) {
        const uint32_t elen = p[1];
        if ((uint32_t)(end - p) < elen + 2u)
            return nullptr;
        // The extension id is the first payload byte, so an element of length 0 has to be ruled
        // out before p[2] is read. The pointer returned leads to an element that lies wholly
        // inside the frame.
        if (p[0] == RTT_EID_EXT && elen >= 1 && p[2] == RTT_EXT_RANGING_PARAMS)
            return p;
        p += elen + 2u;
    }
    return nullptr;
}

// Searches by the element's own length and knows nothing of the frame's end, so elem must already
// be known to fit, as a result of wlan_rtt_get_ranging_params_ie is. The returned pointer is the
// subelement's header, with the payload two bytes on. out_len is written on a match alone, so it
// keeps its old value when null comes back.
const uint8_t *wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(const uint8_t *elem, uint32_t id,
                                                                      uint32_t *out_len)
{
    if (elem == nullptr || elem[1] + 2u < RTT_RP_FIXED_BYTES)
        return nullptr;
    const uint8_t *p = elem + RTT_RP_FIXED_BYTES;
    const uint8_t *end = elem + 2 + elem[1];
    while (end - p >= 2) {
        const uint32_t slen = p[1];
        if ((uint32_t)(end - p) < slen + 2u) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem: ERR: invalid sub_elem_len=%u for "
                     "ptr=%p, end_ptr=%p",
                     slen,
                     ptr_word(p),
                     ptr_word(end));
            return nullptr;
        }
        if (p[0] == id) {
            if (out_len != nullptr)
                *out_len = slen;
            return p;
        }
        p += slen + 2u;
    }
    return nullptr;
}

// Checks the element nested in a TB subelement. That element starts at sub[6] behind four leading
// bytes, so its length sub[7] plus 6 has to equal the subelement's length: 12 outside needs 6
// inside. Callers may then trust the window count, since it has been matched against the bytes
// present.
uint32_t wlan_rtt_11az_check_tb_sub_elem(const uint8_t *sub)
{
    if (sub == nullptr)
        return 0;
    const uint32_t slen = sub[1];
    if (slen <= 6 || (uint32_t)sub[7] + 6u != slen)
        return 0;
    const uint32_t wlen = sub[7];
    switch (sub[8]) {
    case RTT_EXT_RSTA_AWE: {
        if (wlen <= 2)
            return 0;
        // The low seven bits count the windows and the top bit makes an entry five bytes long
        // instead of four. A value of 0x82 means two five-byte windows, so the nested length must
        // be 2 + 10 = 12.
        const uint32_t count = sub[9] & 0x7Fu;
        const uint32_t each = (sub[9] & 0x80u) ? 5u : 4u;
        return wlen == 2u + count * each ? 1u : 0u;
    }
    case RTT_EXT_ISTA_AWE: {
        if (wlen <= 3)
            return 0;
        // The count has nine bits and is followed by one bitmap bit per window, rounded up to
        // whole bytes. Ten windows need two bytes, so the nested length must be 5.
        const uint32_t count = sub[9] | (uint32_t)(sub[10] & 1u) << 8;
        return wlen == 3u + (count + 7u) / 8u ? 1u : 0u;
    }
    // Other extension ids pass on the length match alone, so a reader must still compare the id
    // before taking the bytes for a window list.
    default: return 1;
    }
}

// Returns 1 when the subelements fill the ranging parameters element exactly, with no bytes left
// over. An element that ends at its fixed part returns 0 here, although the sub-element search
// accepts it and simply finds nothing.
uint32_t wlan_rtt_11az_check_ranging_param_sub_ie_len(const uint8_t *elem)
{
    if (elem == nullptr || elem[1] + 2u <= RTT_RP_FIXED_BYTES)
        return 0;
    // The element's length byte leaves out the two header bytes while RTT_RP_FIXED_BYTES counts
    // them, hence the correction by 2. From here left and p have to move by the same amount.
    uint32_t left = elem[1] - (RTT_RP_FIXED_BYTES - 2u);
    const uint8_t *p = elem + RTT_RP_FIXED_BYTES;
    while (left != 0) {
        // The test for two bytes comes first because the second half reads the length byte. It
        // also keeps the unsigned left from wrapping in the subtraction below.
        if (left < 2 || left < p[1] + 2u)
            return 0;
        if (p[0] == RTT_SUB_TB && !wlan_rtt_11az_check_tb_sub_elem(p)) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "wlan_rtt_11az_check_ranging_param_sub_ie_len: ERR: TB subelem has invalid format");
            return 0;
        }
        left -= p[1] + 2u;
        p += p[1] + 2u;
    }
    return 1;
}

/* ---- the format-and-bandwidth code ------------------------------------------------------------ */

void wlan_rtt_11az_rf_lo_count_set(uint32_t n) { g_rf_lo_count = n; }
uint32_t wlan_rtt_11az_rf_lo_count_get(void) { return g_rf_lo_count; }

// Indices 1 to 3 map to codes 0 to 2, and index 4 is decided by the PHY mode. The error flag
// covers a preamble other than HE or an index above 4. Index 0 and an unlisted PHY mode at index 4
// instead return RTT_11AZ_FMT_INVALID with the flag at 0, so a caller has to look at both results.
uint32_t wlan_rtt_get_11az_ftm_chnl_code(uint32_t bw_idx, uint32_t preamble, uint32_t phy_mode, uint32_t *is_err)
{
    uint32_t code = 0;
    uint32_t err = 0;
    if (preamble != RTT_PREAMBLE_HE || bw_idx > 4) {
        // The code stays 0 here, which is also the valid answer for index 1; the flag is what
        // tells the two apart.
        err = 1;
    } else if (bw_idx == 0) {
        code = RTT_11AZ_FMT_INVALID;
        cmnos_error_trace_record();
    } else if (bw_idx < 4) {
        code = bw_idx - 1u;
    } else if (phy_mode == 19) {
        code = RTT_11AZ_FMT_HE80P80;
    } else if (phy_mode == 20 || phy_mode == 28 || phy_mode == 30) {
        code = g_rf_lo_count > 1 ? RTT_11AZ_FMT_HE160_TWO_LO : RTT_11AZ_FMT_HE160_ONE_LO;
    } else {
        code = RTT_11AZ_FMT_INVALID;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_get_11az_ftm_chnl_code: returned chnl_format_bw: %d, preamble:%d, bw:%d, phy_mode:%d, is_err:%d",
             code,
             preamble,
             bw_idx,
             phy_mode,
             err);
    if (is_err != nullptr)
        *is_err = err;
    return code;
}

/* ---- builders --------------------------------------------------------------------------------- */

uint32_t wlan_rtt_11az_build_ntb_sub_elem(uint8_t *out, uint32_t min_100us, uint32_t max_10ms, uint32_t r2i_txp,
                                          uint32_t i2r_txp)
{
    // Packs the fields into 48 bits: bit 0 stays clear, the minimum time takes bits 1 to 23, the
    // maximum bits 24 to 43, and the two flags bits 44 and 45. The masks keep a large value out of
    // its neighbour. Minimum 1 and maximum 1 give the bytes 02 00 00 01 00 00. log_ranging_param
    // unpacks the same positions, so change both together.
    const uint64_t v = (uint64_t)(min_100us & 0x7FFFFFu) << 1 | (uint64_t)(max_10ms & 0xFFFFFu) << 24 |
                       (uint64_t)(r2i_txp & 1u) << 44 | (uint64_t)(i2r_txp & 1u) << 45;
    out[0] = RTT_SUB_NTB;
    out[1] = 6;
    for (uint32_t i = 0; i < 6; i++)
        out[2 + i] = (uint8_t)(v >> (8 * i));
    return RTT_NTB_SUB_BYTES;
}

// Writes the window list that wlan_rtt_11az_check_tb_sub_elem measures, with the same entry sizes
// and the same flag in the top bit of the count byte. The caller provides 4 + count * each bytes:
// two broadcast windows take 14, with a length byte of 12.
uint32_t wlan_rtt_11az_build_rsta_awe(uint8_t *out, const rtt_11az_rsta_window *w, uint32_t count, uint32_t broadcast)
{
    count &= 0x7Fu;
    const uint32_t each = broadcast ? 5u : 4u;
    out[0] = RTT_EID_EXT;
    out[1] = (uint8_t)(2u + count * each);
    out[2] = RTT_EXT_RSTA_AWE;
    out[3] = (uint8_t)(count | (broadcast ? 0x80u : 0u));
    uint8_t *p = out + 4;
    for (uint32_t i = 0; i < count; i++, p += each) {
        p[0] = (uint8_t)w[i].partial_tsf;
        p[1] = (uint8_t)(w[i].partial_tsf >> 8);
        p[2] = (uint8_t)(w[i].duration & 0x7Fu);
        p[3] = w[i].periodicity;
        if (broadcast)
            p[4] = w[i].passive_tb;
    }
    return 4u + count * each;
}

// Writes one bit per window and returns the bytes used. The caller provides room for 5 + n bytes
// and a bitmap of n bytes; with count 10, n is 2, the length byte is 5 and the return value is 7.
// The bitmap is not read when count is 0.
uint32_t wlan_rtt_11az_build_ista_awe(uint8_t *out, uint32_t count, const uint8_t *bitmap)
{
    count &= 0x1FFu;
    const uint32_t n = (count + 7u) / 8u;
    out[0] = RTT_EID_EXT;
    out[1] = (uint8_t)(3u + n);
    out[2] = RTT_EXT_ISTA_AWE;
    out[3] = (uint8_t)count;
    out[4] = (uint8_t)(count >> 8);
    if (n != 0) {
        memcpy(out + 5, bitmap, n);
        // Clears the bits past the last window: count 10 leaves the mask 0x03 on the second byte.
        // A multiple of 8 must skip this, as the mask would be 0 and wipe eight valid bits.
        if (count % 8u)
            out[5 + n - 1] &= (uint8_t)((1u << (count % 8u)) - 1u);
    }
    return 5u + n;
}

// The length byte of 5 covers the extension id and the four value bytes, which go out low byte
// first.
uint32_t wlan_rtt_11az_build_ftm_sync_ie(uint8_t *out, uint32_t tsf_sync)
{
    out[0] = RTT_EID_EXT;
    out[1] = 5;
    out[2] = RTT_EXT_FTM_SYNC;
    for (uint32_t i = 0; i < 4; i++)
        out[3 + i] = (uint8_t)(tsf_sync >> (8 * i));
    return RTT_FTM_SYNC_IE_BYTES;
}

/* ---- loggers ---------------------------------------------------------------------------------- */

void log_ranging_param(const uint8_t *elem, uint32_t role)
{
    // Nothing is logged for an element shorter than its fixed part, since the line below reads up
    // to elem[9]. As in the sub-element search, the caller vouches that the element lies inside
    // its buffer.
    if (elem == nullptr || elem[1] + 2u < RTT_RP_FIXED_BYTES)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "log_ranging_param: status:%u value:%u i2r_lmr_fb:%u fmt_bw:%u bss_color:%u",
             elem[3] & 3u,
             (elem[3] >> 2) & 0x1Fu,
             elem[3] >> 7,
             elem[5] & 0x3Fu,
             elem[9]);
    uint32_t len = 0;
    if (const uint8_t *ntb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(elem, RTT_SUB_NTB, &len))
        if (len >= 6) {
            uint64_t v = 0;
            for (uint32_t i = 0; i < 6; i++)
                v |= (uint64_t)ntb[2 + i] << (8 * i);
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "ntb_sub_elem: min_time_btw_meas:%u max_time_btw_meas:%u",
                     (uint32_t)(v >> 1) & 0x7FFFFFu,
                     (uint32_t)(v >> 24) & 0xFFFFFu);
        }
    const uint8_t *tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(elem, RTT_SUB_TB, &len);
    // The format check has to pass before the loops below use the window count, because they index
    // by that count with no bound of their own.
    if (tb != nullptr && wlan_rtt_11az_check_tb_sub_elem(tb)) {
        // Points at the nested element, six bytes into the subelement. Role 1 prints a bitmap of
        // iSTA windows and role 2 a list of rSTA windows; when role and extension id do not agree,
        // no windows are logged.
        const uint8_t *w = tb + 6;
        if (role == 1 && w[2] == RTT_EXT_ISTA_AWE) {
            const uint32_t count = w[3] | (uint32_t)(w[4] & 1u) << 8;
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "iSTA_avail_win_Elem: count:%u", count);
            for (uint32_t i = 0; i < (count + 7u) / 8u; i++)
                WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "iSTA_avail_win_Elem: bmap[%d]:0x%02x", i, w[5 + i]);
        } else if (role == 2 && w[2] == RTT_EXT_RSTA_AWE) {
            const uint32_t count = w[3] & 0x7Fu;
            const uint32_t each = (w[3] & 0x80u) ? 5u : 4u;
            for (uint32_t i = 0; i < count; i++) {
                const uint8_t *x = w + 4 + i * each;
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_INFO,
                         "rSTA_avail_win_Inf: partial_tsf:%u, duration:%u, reserved:%u, periodicity:%u, "
                         "passive_tb_range_params:0x%x",
                         (uint32_t)(x[0] | x[1] << 8),
                         x[2] & 0x7Fu,
                         x[2] >> 7,
                         x[3],
                         each == 5u ? x[4] : 0u);
            }
        }
    }
    if (const uint8_t *s = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(elem, RTT_SUB_SEC_LTF, &len))
        if (len >= 1)
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "sec_ltf_sub_elem: sec_ltf_req:%u r2i_tx_win:%u i2r_tx_win:%u",
                     (s[2] >> 3) & 1u,
                     (s[2] >> 4) & 1u,
                     (s[2] >> 5) & 1u);
}

// Null or a short element logs "none", so callers can pass a failed lookup straight in. The 48-bit
// counter is printed as its upper 16 bits from bytes 7 and 8, then its lower 32 bits from bytes 3
// to 6.
void log_sec_ltf_IE(const uint8_t *elem)
{
    if (elem == nullptr || elem[1] < RTT_SEC_LTF_IE_BYTES - 2u) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "log_sec_ltf_IE: none");
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "log_sec_ltf_IE: counter:0x%x%08x validation_sac:%u measurement_sac:%u mgmt_result_ltf_offset:%u",
             (uint32_t)(elem[7] | elem[8] << 8),
             (uint32_t)(elem[3] | elem[4] << 8 | elem[5] << 16 | (uint32_t)elem[6] << 24),
             (uint32_t)(elem[9] | elem[10] << 8),
             (uint32_t)(elem[11] | elem[12] << 8),
             elem[13]);
}

// Reads the LMR body directly behind the frame header, so no IV may stand between them. Returns -1
// for a null or short frame, and then neither logs nor counts it.
int32_t wlan_rtt_11az_log_lmr(const uint8_t *frame, uint32_t len)
{
    if (frame == nullptr || len < RTT_LMR_MIN_FRAME)
        return -1;
    const uint8_t *b = frame + RTT_FRAME_HDR_BYTES;
    // Counted ahead of the log line, so the printed total already includes this frame.
    if (b[16] & RTT_LMR_TOA_ERR_INVALID)
        g_invalid_lmrs++;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_log_lmr: token:%u tod_err:%u toa_err:0x%x r2i_tx_power:%d invalid:%u",
             b[2],
             b[15],
             b[16],
             (uint32_t)(int32_t)(int8_t)b[19],
             g_invalid_lmrs);
    // Stays null unless a complete secure LTF element directly follows the fixed part of the LMR.
    // It is not searched for further on, so an element in front of it makes the log say "none".
    const uint8_t *sec = nullptr;
    if (len >= RTT_LMR_SEC_MIN_FRAME) {
        const uint8_t *e = b + RTT_LMR_FIXED_BYTES;
        const uint32_t room = len - RTT_FRAME_HDR_BYTES - RTT_LMR_FIXED_BYTES;
        if (room >= RTT_SEC_LTF_IE_BYTES && e[0] == RTT_EID_EXT && e[1] == RTT_SEC_LTF_IE_BYTES - 2u &&
            e[2] == RTT_EXT_SEC_LTF)
            sec = e;
    }
    log_sec_ltf_IE(sec);
    return 0;
}

uint32_t wlan_rtt_11az_invalid_lmr_count(void) { return g_invalid_lmrs; }

// Puts the LO count back to 1 along with the statistic, so a radio with more LOs needs
// wlan_rtt_11az_rf_lo_count_set again afterwards.
void wlan_rtt_11az_stats_reset(void)
{
    g_invalid_lmrs = 0;
    g_rf_lo_count = 1;
}

/* ---- the ranging core ------------------------------------------------------------------------ */

namespace {

constexpr uint32_t k_hdr = RTT_FRAME_HDR_BYTES;
constexpr uint8_t k_fc1_protected = 0x40;
constexpr uint32_t k_cat_sa_query = 8;
constexpr uint32_t k_rtt_pdevs = RTT_NUM_MACS;

// These two split an address for the "%08x%04x" log format: 00:11:22:33:44:55 gives 0x00112233 and
// 0x4455.
uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

// Finds the local vdev a frame was addressed to. The MAC id must match as well as the address, and
// slots marked free are passed over because they may still hold an old address.
wlan_vdev *vdev_by_addr(wlan_rtt_ctxt *rtt, const uint8_t *a1, uint32_t mac_id)
{
    if (rtt == nullptr || rtt->dev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        wlan_vdev *v = rtt->dev->vdev_tbl[i];
        if (v != nullptr && v->vdev_state != WLAN_VDEV_STATE_FREE && v->mac_id == mac_id &&
            memcmp(v->mac_addr, a1, 6) == 0)
            return v;
    }
    return nullptr;
}

// Counts an armed watch down by one when a frame of the watched type arrives, and stops at 0 so
// that the unsigned count cannot wrap.
void watch_step(wlan_rtt_ctxt *rtt, uint32_t type)
{
    if (rtt->az.watch_active != 0 && rtt->az.watch_type == type && rtt->az.watch_left != 0)
        rtt->az.watch_left--;
}

void count_drop(wlan_rtt_ctxt *rtt) { rtt->az.rx_drop++; }

// Maps a MAC id to its WAL device, or null when a link of the chain is missing. The id counts from
// 0, unlike the host's pdev ids.
wal_pdev *wal_pdev_of(wlan_rtt_ctxt *rtt, uint32_t mac_id)
{
    if (rtt == nullptr || rtt->dev == nullptr || mac_id >= WLAN_NUM_MACS)
        return nullptr;
    const wlan_pdev *pd = rtt->dev->pdevs[mac_id];
    return pd != nullptr ? pd->wal_dev : nullptr;
}

/* NDP announcements and ranging triggers of a peer with a WAL record;
 * the length is checked before any field is read. */
uint32_t ctrl_rx(wlan_rtt_ctxt *rtt, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    const uint8_t *f = buf->frame;
    const uint32_t len = buf->len;
    // The upper half of the first frame control byte is the control subtype: 0x50 is an NDP
    // announcement and 0x20 a trigger.
    const uint32_t sub = f[0] & 0xF0u;
    if (sub == 0x50) {
        if (len < RTT_11AZ_NDPA_MIN) {
            count_drop(rtt);
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT: 11az: short NDPA dropped len:%d", len);
            return 0;
        }
        // Announcements that are not for ranging go back unconsumed and uncounted, so that other
        // receivers can still have them.
        if ((f[16] & 3u) != 1u)
            return 0;
        rtt->az.ctrl_rx++;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "11az_process_ranging_ndpa_rx: sta_info count:%d", (len - 21) / 4);
        // Bytes 10 to 15 hold the transmitter's address, which is the key for both roles. An
        // initiator context takes the announcement in a TB session and a responder context in an
        // NTB session; the two tests are independent, so a peer known in both roles is handled
        // twice.
        init_ctxt *ic = wlan_rtt_11az_find_init(rtt, f + 10);
        if (ic != nullptr && ic->az_subtype == RTT_11AZ_SUB_TB) {
            ic->az_ndpa_rx++;
            if (rtt_11az_vdev *v = wlan_rtt_11az_vdev_rec(rtt, ic->vdev))
                v->ista.ndpa_rx++;
            (void)wal_rtt_11az_process_ndpa_rx(peer->wal_peer_ptr, f, len);
        } else {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "11az_process_ranging_ndpa_rx_ista: init_ctxt:%p, wal_peer:%p, init_subtype:%d",
                     ptr_word(ic),
                     ptr_word(peer->wal_peer_ptr),
                     ic != nullptr ? ic->az_subtype : 0u);
        }
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, f + 10);
        if (rc != nullptr && rc->az_subtype == RTT_11AZ_SUB_NTB) {
            if (rtt_11az_vdev *v = wlan_rtt_11az_vdev_rec(rtt, rc->vdev))
                v->rsta.ndpa_rx++;
            (void)wal_rtt_11az_process_ndpa_rx(peer->wal_peer_ptr, f, len);
            // The peer's register index is stored plus one, with 0 for none. It therefore has to
            // be tested before 1 is taken off for the table access.
            const rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(peer->wal_peer_ptr);
            if (pc != nullptr && pc->vreg_index != 0)
                wal_rtt_11az_peer_tbl_clear_flag(
                    wal_pdev_of(rtt, peer->vdev != nullptr ? peer->vdev->mac_id : 0u), pc->vreg_index - 1u, 1);
        } else {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "11az_process_ranging_ndpa_rx_rsta: resp_ctxt:%p, wal_peer:%p, rsp_subtype:%d",
                     ptr_word(rc),
                     ptr_word(peer->wal_peer_ptr),
                     rc != nullptr ? rc->az_subtype : 0u);
        }
        // An announcement for ranging counts as consumed even when neither context wanted it.
        watch_step(rtt, RTT_11AZ_FT_NDPA_WATCH);
        return 1;
    }
    if (sub == 0x20) {
        if (len < RTT_11AZ_TRIG_MIN) {
            count_drop(rtt);
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTT: 11az: short trigger dropped len:%d", len);
            return 0;
        }
        if ((f[16] & 0xFu) != RTT_11AZ_TRIG_RANGING)
            return 0;
        rtt->az.ctrl_rx++;
        const uint32_t tsub = f[24] & 0xFu;
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "11az_process_ranging_trigger_rx: trigger subtype:%d", tsub);
        if (tsub == 2) {
            // The general trigger minimum does not cover the user field of this subtype, so a
            // second length test precedes the reads up to f[29].
            if (len < RTT_11AZ_TRIG_SEC_MIN) {
                count_drop(rtt);
                return 0;
            }
            // The id has 12 bits, spread over the first byte and the low half of the second, whose
            // high half is the repetition count. Bytes 0x34, 0x52 give id 0x234 and repetition 5.
            const uint8_t *u = f + 25;
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "11az_process_ranging_trigger_rx: aid_rsid:%d i2r_rep:%d ss_alloc:%d power:%d sac:0x%x",
                     (uint32_t)u[0] | (uint32_t)(u[1] & 0xFu) << 8,
                     u[1] >> 4,
                     u[2] & 0x3Fu,
                     u[3] & 0x7Fu,
                     u[4]);
        }
        if (init_ctxt *ic = wlan_rtt_11az_find_init(rtt, f + 10)) {
            ic->az_trig_rx++;
            if (rtt_11az_vdev *v = wlan_rtt_11az_vdev_rec(rtt, ic->vdev))
                v->ista.trigger_rx++;
            if (ic->az_subtype == RTT_11AZ_SUB_TB && ic->curr_state >= 18)
                watch_step(rtt, tsub);
        }
        return 1;
    }
    WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "RTT: 11az: Unknown control frame subtype:0x%x received", f[0]);
    return 0;
}

/* The TSF carried by a probe response, beacon or FILS discovery frame. */
void tsf_sync_rx(wlan_rtt_ctxt *rtt, offldmgr_rxbuf *buf)
{
    rtt_11az_tsf_sync &r = rtt_11az_tsf_sync_rec();
    // Frames count here while a source is registered and the transmitter matches it; otherwise
    // beacons pass through without effect.
    if (r.registered == 0 || buf->len < k_hdr || memcmp(buf->frame + 10, r.src, 6) != 0)
        return;
    const uint8_t *f = buf->frame;
    uint64_t tsf = 0;
    uint32_t off = 0;
    bool found = false;
    // A probe response or beacon starts its body with the timestamp. A FILS discovery frame,
    // public action 34, has four bytes in front of it. In both cases the frame must hold the eight
    // timestamp bytes before they are read.
    if (f[0] == 0x50 || f[0] == 0x80)
        off = k_hdr, found = buf->len >= k_hdr + 8;
    else if (f[0] == 0xD0 && buf->len >= k_hdr + 2 && f[k_hdr] == 4 && f[k_hdr + 1] == 34)
        off = k_hdr + 4, found = buf->len >= k_hdr + 12;
    // The timestamp is stored low byte first, so the loop runs from the last byte down.
    if (found)
        for (int i = 7; i >= 0; i--)
            tsf = tsf << 8 | f[off + i];
    init_ctxt *ic = r.owner;
    if (ic == nullptr)
        return;
    // The peer's time and the local time are taken together, as a pair that relates the two
    // clocks. They are written even when no timestamp was found, in which case the peer's time is
    // 0.
    ic->az_peer_tsf = tsf;
    ic->az_sync_local_us = cmnos_time_us();
    ic->az_probe_pending = 0;
    // A zero timestamp leaves the registration in place, so the next frame of the source gets
    // another try. Otherwise the registration ends before negotiation starts, and later beacons do
    // not start it again.
    if (tsf != 0) {
        r.registered = 0;
        (void)wlan_rtt_11az_negotiate_tb_ranging(ic);
    }
}

}  // namespace

// One record serves the whole module, so one initiator at a time can wait for a peer's TSF.
rtt_11az_tsf_sync &rtt_11az_tsf_sync_rec()
{
    static rtt_11az_tsf_sync rec;
    return rec;
}

// Null for a missing vdev and for an id past the table, so callers test the result before counting
// or reading settings.
rtt_11az_vdev *wlan_rtt_11az_vdev_rec(wlan_rtt_ctxt *rtt, const wlan_vdev *vdev)
{
    if (rtt == nullptr || vdev == nullptr || vdev->vdev_id >= RTT_11AZ_MAX_VDEVS)
        return nullptr;
    return &rtt->az.vdev[vdev->vdev_id];
}

// Slots without their usage flag are passed over, because a released slot may still hold the last
// peer's address. The first match wins.
init_ctxt *wlan_rtt_11az_find_init(wlan_rtt_ctxt *rtt, const uint8_t mac[6])
{
    if (rtt == nullptr || mac == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < RTT_MAX_INIT_CTXT; i++)
        if ((rtt->init_ctxt_usage_flags & (1u << i)) != 0 && memcmp(rtt->init[i].dest_mac, mac, 6) == 0)
            return &rtt->init[i];
    return nullptr;
}

// A responder slot has no usage flag; a non-zero ftm_state marks it as taken.
resp_ctxt *wlan_rtt_11az_find_resp(wlan_rtt_ctxt *rtt, const uint8_t mac[6])
{
    if (rtt == nullptr || mac == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
        if (rtt->resp[i].ftm_state != 0 && memcmp(rtt->resp[i].peer_mac, mac, 6) == 0)
            return &rtt->resp[i];
    return nullptr;
}

uint32_t wlan_rtt_nondata_rx_handler(wlan_peer *peer, uint32_t cls, offldmgr_rxbuf *buf)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || buf == nullptr || buf->frame == nullptr)
        return 0;
    const uint8_t *f = buf->frame;
    if (cls == OFLD_FRM_ACTION || cls == OFLD_FRM_ACTION_NOACK) {
        // A frame whose receiver and transmitter addresses are equal is ignored, as is one too
        // short for the fields read below.
        if (buf->len < RTT_11AZ_ACTION_MIN || memcmp(f + 4, f + 10, 6) == 0)
            return 0;
        // In a protected frame the IV stands between header and body, so category and action
        // cannot be found without its length. That length comes from the peer's key, so a
        // protected frame without a peer record or key is counted as dropped and returned as not
        // consumed.
        uint32_t iv = 0;
        if ((f[1] & k_fc1_protected) != 0) {
            if (peer == nullptr || peer->wal_peer_ptr == nullptr) {
                count_drop(rtt);
                return 0;
            }
            iv = wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id);
            if (iv == 0 || buf->len < k_hdr + iv + 2) {
                count_drop(rtt);
                return 0;
            }
        }
        const uint32_t cat = f[k_hdr + iv], act = f[k_hdr + iv + 1];
        if (cat == k_cat_sa_query)
            return wlan_rtt_sa_query_rx_handler(peer, iv, buf);
        if ((cat == RTT_CAT_PUBLIC && (act == RTT_ACT_FTMR || act == RTT_ACT_FTM || act == RTT_ACT_LMR)) ||
            (cat == RTT_CAT_PROT_DUAL && act >= RTT_PACT_FTMR && act <= RTT_PACT_LMR)) {
            /* The page log goes round the ranging frames' handling only:
             * every frame the radio takes in passes this handler first. */
            wlan_rtt_page_log(rtt, '>', RTT_PAGE_LOG_CALLER(wlan_rtt_action_frame_rx_handler));
            const uint32_t r = wlan_rtt_action_frame_rx_handler(peer, iv, buf);
            wlan_rtt_page_log(rtt, '<', RTT_PAGE_LOG_CALLER(wlan_rtt_action_frame_rx_handler));
            return r;
        }
        // Other public action frames may be FILS discovery frames, which can carry the awaited
        // TSF. They are looked at but not consumed.
        if (cat == RTT_CAT_PUBLIC)
            tsf_sync_rx(rtt, buf);
        return 0;
    }
    if (cls == OFLD_FRM_AUTH) {
        const uint32_t r = wlan_rtt_auth_frame_rx_handler(buf->frame, buf->len);
        // Authentication frames are withheld from other receivers for the drop verdict alone;
        // other verdicts let them through.
        return r == RTT_AUTH_DROP ? 1u : 0u;
    }
    if (cls == OFLD_FRM_DEAUTH)
        return wlan_rtt_deauth_frame_rx_handler(peer, buf);
    if (cls == OFLD_FRM_PROBE_RESP || cls == OFLD_FRM_BEACON) {
        if (cls == OFLD_FRM_BEACON)
            wlan_rtt_dfs_beacon_rx(rtt, buf);
        tsf_sync_rx(rtt, buf);
        return 0;
    }
    // ctrl_rx uses the peer's WAL record without testing it, so both pointers have to be checked
    // here.
    if (cls == OFLD_FRM_CTRL && peer != nullptr && peer->wal_peer_ptr != nullptr)
        return ctrl_rx(rtt, peer, buf);
    return 0;
}

// Decides between 802.11az and 802.11mc handling. A ranging parameters element, an LMR or a
// protected dual frame means 802.11az. iv_len must be the length found for this frame, since the
// body is located with it.
uint32_t wlan_rtt_action_frame_rx_handler(wlan_peer *peer, uint32_t iv_len, offldmgr_rxbuf *buf)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (rtt == nullptr || buf == nullptr || buf->frame == nullptr || buf->len < k_hdr + iv_len + 2)
        return 0;
    const uint8_t *body = buf->frame + k_hdr + iv_len;
    const uint32_t blen = buf->len - k_hdr - iv_len;
    const uint32_t cat = body[0], act = body[1];
    bool az = false;
    if (cat == RTT_CAT_PUBLIC && (act == RTT_ACT_FTMR || act == RTT_ACT_FTM)) {
        /* A stop request is the header, category, action and trigger. */
        if (buf->len >= k_hdr + iv_len + 3) {
            if (wlan_rtt_get_ranging_params_ie(body, blen) != nullptr) {
                az = true;
            } else if (body[2] == 0) {
                // A frame with trigger 0 may lack the element, so the running session decides. A
                // request is looked up among the responder contexts and an FTM among the initiator
                // contexts, as the sender holds the opposite role.
                if (act == RTT_ACT_FTMR) {
                    const resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, buf->frame + 10);
                    az = rc != nullptr && rc->az_subtype != RTT_11AZ_SUB_NONE;
                } else {
                    const init_ctxt *ic = wlan_rtt_11az_find_init(rtt, buf->frame + 10);
                    az = ic != nullptr && ic->az_subtype != RTT_11AZ_SUB_NONE;
                }
            }
        }
        if (!az)
            WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_action_frame_rx_handler: Ranging param IE not found");
    } else if ((cat == RTT_CAT_PUBLIC && act == RTT_ACT_LMR) || cat == RTT_CAT_PROT_DUAL) {
        az = true;
    } else {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_action_frame_rx_handler: ERR: invalid frame type");
        return 0;
    }
    // The 802.11az handler's verdict is ignored on purpose of ownership: a frame it drops still
    // counts as consumed and does not fall through to the 802.11mc path.
    if (az) {
        (void)wlan_rtt_11az_rx_handler(peer, rtt, buf);
        return 1;
    }
    /* 802.11mc: FTM requests are the responder's; FTMs reach the
     * initiator through the WAL. */
    if (act != RTT_ACT_FTMR || buf->len < RTT_RESP_MIN_FRAME)
        return 0;
    // Bits 14 and 15 of the buffer flags hold the MAC id, so flags of 0x4000 mean MAC 1. The
    // receive time travels with it.
    const rtt_ftmr_rx rx = {(buf->buf_flags >> 14) & 3u, buf->tsf};
    rtt_tmr_rx_hdl(&rx, buf->frame, buf->len);
    return 1;
}

// Settles the peer, the vdev and the frame type, applies the security rules and then hands the
// frame to the handler of its type. The order matters: the type handlers and the receive counters
// see frames that have passed the security check, and no handler runs without a vdev.
uint32_t wlan_rtt_11az_rx_handler(wlan_peer *peer, wlan_rtt_ctxt *rtt, offldmgr_rxbuf *buf)
{
    if (rtt == nullptr || buf == nullptr || buf->frame == nullptr || buf->len < k_hdr + 2)
        return RTT_11AZ_DROP;
    const uint8_t *f = buf->frame;
    if (peer == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "wlan_rtt_11az_rx_handler: NULL peer received, deriving peer");
        peer = rtt->dev != nullptr ? wlan_peer_find_by_macaddr_all(rtt->dev, f + 10) : nullptr;
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_INFO,
                 "wlan_rtt_11az_rx_handler: i_addr2:%08x%04x derived peer:%p",
                 mac_hi(f + 10),
                 mac_lo(f + 10),
                 ptr_word(peer));
    }
    const uint32_t mac_id = (buf->buf_flags >> 14) & 3u;
    wlan_vdev *vdev = vdev_by_addr(rtt, f + 4, mac_id);
    init_ctxt *ic = wlan_rtt_11az_find_init(rtt, f + 10);
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, f + 10);
    // When no local vdev has the receiver address, the session's own vdev is used, the initiator's
    // before the responder's. With no session either, the frame is dropped.
    if (vdev == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_rx_handler: Err: vdev for un-associated case is NULL");
        vdev = ic != nullptr ? ic->vdev : rc != nullptr ? rc->vdev : nullptr;
        if (vdev == nullptr) {
            count_drop(rtt);
            return RTT_11AZ_DROP;
        }
    }
    const uint32_t is_wep = (f[1] & k_fc1_protected) != 0 ? 1u : 0u;
    uint32_t iv = 0, dec_err = 0;
    if (is_wep != 0) {
        if (peer == nullptr || peer->wal_peer_ptr == nullptr) {
            WLAN_LOG(
                RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_rx_handler: received secured frame while peer is NULL");
            count_drop(rtt);
            return RTT_11AZ_DROP;
        }
        // The IV length stays 0 for an unprotected frame, and the decrypt error bit is taken into
        // account for protected ones alone.
        iv = wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id);
        dec_err = buf->desc_err & 1u;
    }
    // Repeats the length test now that the IV is known; the one at the top covered a body without
    // IV.
    if (buf->len < k_hdr + iv + 2) {
        count_drop(rtt);
        return RTT_11AZ_DROP;
    }
    const uint32_t cat = f[k_hdr + iv], act = f[k_hdr + iv + 1];
    // Brings both categories to one set of frame types. The protected action codes 1 to 3 are used
    // directly as the type, so the RTT_11AZ_FT values have to keep matching them.
    uint32_t ft = 0;
    if (cat == RTT_CAT_PUBLIC)
        ft = act == RTT_ACT_FTMR  ? RTT_11AZ_FT_FTMR
             : act == RTT_ACT_FTM ? RTT_11AZ_FT_FTM
             : act == RTT_ACT_LMR ? RTT_11AZ_FT_LMR
                                  : 0u;
    else if (cat == RTT_CAT_PROT_DUAL && act >= RTT_PACT_FTMR && act <= RTT_PACT_LMR)
        ft = act;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_rx_handler: action category:%d, rtt_frame_type:%d is_wep:%d, iv_len:%d",
             cat,
             ft,
             is_wep,
             iv);
    if (ft == 0) {
        count_drop(rtt);
        return RTT_11AZ_DROP;
    }
    const uint32_t is_prot_ftm = cat == RTT_CAT_PROT_DUAL ? 1u : 0u;
    // Category and encryption must agree: a protected dual frame sent in the clear is refused, and
    // so is a public one sent encrypted.
    if (is_prot_ftm != is_wep) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_rx_handler: ERR: incompatible request: is_wep:%d, is_protected_ftm: %d",
                 is_wep,
                 is_prot_ftm);
        count_drop(rtt);
        return RTT_11AZ_DROP;
    }
    if (wlan_rtt_11az_check_security_config(peer, is_wep, rtt, f, buf->len, ft, dec_err, vdev) != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_rx_handler: Err: security config validation failed");
        return RTT_11AZ_DROP;
    }
    rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, vdev);
    switch (ft) {
    case RTT_11AZ_FT_LMR:
        // An LMR can reach either role. It is counted for the initiator when a context for this
        // sender exists, and for the responder otherwise.
        if (vr != nullptr)
            (ic != nullptr ? vr->ista.lmr_rx : vr->rsta.lmr_rx)++;
        watch_step(rtt, RTT_11AZ_FT_LMR_WATCH);
        return wlan_rtt_11az_recv_lmr(rtt, peer, f, buf->len, iv);
    case RTT_11AZ_FT_FTM:
        if (vr != nullptr)
            vr->ista.ftm_rx++;
        return wlan_rtt_11az_recv_ftm(ic, peer, f, buf->len, is_wep, iv);
    // Type 0 was dropped above and the two other types have their cases, so what is left here is
    // an FTM request.
    default:
        if (vr != nullptr)
            vr->rsta.ftmr_rx++;
        return wlan_rtt_11az_recv_ftmr(rtt, peer, vdev, f, buf->len, is_wep, iv);
    }
}

// Returns 0 to accept the frame and RTT_11AZ_DROP to refuse it. The packet number test comes last
// because it stores the new number: a frame refused for another reason must not move it forward.
uint32_t wlan_rtt_11az_check_security_config(wlan_peer *peer, uint32_t is_protected, wlan_rtt_ctxt *rtt,
                                             const uint8_t *hdr, uint32_t len, uint32_t frame_type,
                                             uint32_t decrypt_err, wlan_vdev *vdev)
{
    rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(rtt, vdev);
    const uint32_t cfg = vr != nullptr ? vr->sec_cfg : 0u;
    auto drop = [&]() {
        if (vr != nullptr)
            vr->rsta.sec_drop++;
        return RTT_11AZ_DROP;
    };
    // An unknown sender is judged by the setting for unassociated peers alone.
    if (peer == nullptr)
        return (cfg & RTT_11AZ_SEC_URNM_MFPR) != 0 ? drop() : 0u;
    if (vr == nullptr || decrypt_err != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "wlan_rtt_11az_check_security_config: ERR: null wlan_peer or wlan_vdev");
        return drop();
    }
    // For an unprotected frame the association decides which setting applies: a peer with a
    // non-zero aid is held to MFPR, one without to URNM_MFPR. If that bit is set, the frame is
    // refused.
    if (is_protected == 0) {
        if (peer->aid != 0)
            return (cfg & RTT_11AZ_SEC_MFPR) != 0 ? drop() : 0u;
        return (cfg & RTT_11AZ_SEC_URNM_MFPR) != 0 ? drop() : 0u;
    }
    // An associated peer needs a key whose IV length is known. Flag 0x02 of the configuration
    // refuses protected frames from associated and unassociated peers alike.
    const uint32_t keyed = peer->wal_peer_ptr != nullptr && wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id) != 0;
    if ((peer->aid != 0 && !keyed) || (rtt->az.cfg_flags & 0x02u) != 0)
        return drop();
    if (wlan_rtt_11az_validate_pn(rtt, hdr, len, frame_type) != 0) {
        vr->rsta.pn_drop++;
        return RTT_11AZ_DROP;
    }
    return 0;
}

// Accepts a packet number when it is greater than the last one stored for the session, then stores
// it. A repeated number fails, so this must run once per frame: a second call for the same frame
// returns -1.
int32_t wlan_rtt_11az_validate_pn(wlan_rtt_ctxt *rtt, const uint8_t *hdr, uint32_t len, uint32_t frame_type)
{
    if (rtt == nullptr || hdr == nullptr || len < k_hdr + 8)
        return -1;
    const uint8_t *c = hdr + k_hdr;
    // The 48-bit number is split around bytes 2 and 3, which are not part of it. Bytes 05 00 in
    // front and 01 00 00 00 from offset 4 give 0x10005.
    const uint64_t pn = (uint64_t)c[0] | (uint64_t)c[1] << 8 | (uint64_t)c[4] << 16 | (uint64_t)c[5] << 24 |
                        (uint64_t)c[6] << 32 | (uint64_t)c[7] << 40;
    uint64_t *stored = nullptr;
    int32_t st = 0;
    init_ctxt *ic = wlan_rtt_11az_find_init(rtt, hdr + 10);
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, hdr + 10);
    if (frame_type == RTT_11AZ_FT_FTM)
        stored = ic != nullptr ? &ic->az_last_pn : nullptr;
    else if (frame_type == RTT_11AZ_FT_FTMR)
        stored = rc != nullptr ? &rc->az_last_pn : nullptr;
    else if (frame_type == RTT_11AZ_FT_LMR)
        stored = ic != nullptr ? &ic->az_last_pn : rc != nullptr ? &rc->az_last_pn : nullptr;
    else
        st = -1;
    const uint64_t old = stored != nullptr ? *stored : 0;
    if (st == 0) {
        // A request may arrive before its responder context exists, so it passes without a stored
        // number. An FTM or LMR without a context gets RTT_11AZ_NO_CTXT, which
        // wlan_rtt_11az_check_security_config refuses like a failure.
        if (stored == nullptr)
            st = frame_type == RTT_11AZ_FT_FTMR ? 0 : (int32_t)RTT_11AZ_NO_CTXT;
        else if (pn > *stored)
            *stored = pn;
        else
            st = -1;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_validate_pn: status:%d, new_pn:0x%x%08x, old_pn:0x%x%08x",
             (uint32_t)st,
             (uint32_t)(pn >> 32),
             (uint32_t)pn,
             (uint32_t)(old >> 32),
             (uint32_t)old);
    return st;
}

void wlan_rtt_11az_set_security_config(wlan_vdev *vdev, uint32_t value)
{
    rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(wlan_rtt_ctxt_get(), vdev);
    if (vr == nullptr)
        return;
    // The top three bits survive and the rest is built anew, so a bit missing from value switches
    // its setting off. The value's bit order is not the stored one, hence the translation: 0x05
    // sets URNM_MFPR and MFPR.
    uint8_t b = (uint8_t)(vr->sec_cfg & 0xE0u);
    if (value & 0x01u)
        b |= RTT_11AZ_SEC_URNM_MFPR;
    if (value & 0x02u)
        b |= RTT_11AZ_SEC_MFPC;
    if (value & 0x04u)
        b |= RTT_11AZ_SEC_MFPR;
    if (value & 0x08u)
        b |= RTT_11AZ_SEC_URNM_MFPR_X20;
    if (value & 0x10u)
        b |= RTT_11AZ_SEC_I2R_LMR_FB;
    vr->sec_cfg = b;
}

void wlan_rtt_11az_wal_seq_status(void *arg, uint32_t kind, void *data)
{
    auto *rtt = static_cast<wlan_rtt_ctxt *>(arg);
    const auto *st = static_cast<const rtt_11az_seq_status *>(data);
    if (rtt == nullptr || st == nullptr || st->has_mac == 0)
        return;
    // The record lives on this stack frame and is gone after the call, so the processing must copy
    // what it wants to keep. Fields not filled here, such as frame_type, are 0.
    rtt_11az_seq_ind rec{};
    rec.sw_peer_id = st->sw_peer_id;
    rec.status = st->code;
    memcpy(rec.peer_mac, st->peer_mac, 6);
    rec.report = kind == RTT_11AZ_ST_RESULT ? st->data : nullptr;
    wlan_rtt_11az_process_sequence_status(kind, rtt, &rec);
}

void wlan_rtt_11az_process_sequence_status(uint32_t ind_type, wlan_rtt_ctxt *rtt, const rtt_11az_seq_ind *rec)
{
    if (rtt == nullptr || rec == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "rtt_11az_process_ntb_sequence_completion: NULL arg");
        return;
    }
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_process_sequence_status: type:%d sw_peer_id:%d frame_type:%d status:%d",
             ind_type,
             rec->sw_peer_id,
             rec->frame_type,
             rec->status);
    // Types 1 and 2 belong to the responder role. The context may be null, and the record is
    // passed on to the new-ranging step even then.
    if (ind_type == 1 || ind_type == 2) {
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt, rec->peer_mac);
        if (rc != nullptr) {
            /* The MAC's status of the NDP that answered the announcement
             * carries the sequence's times: the LMR reports them to the
             * initiator (with the session's end right behind it when that
             * was asked for), unless the initiator's LMR comes first. */
            if (rec->report != nullptr && rc->az_i2r_lmr_fb == 0 && rc->az_terminated == 0 && rc->peer != nullptr &&
                rc->peer->wal_peer_ptr != nullptr &&
                wal_rtt_11az_rsta_lmr_send(rc->peer->wal_peer_ptr, rec->peer_mac, wlan_rtt_11az_tid(rc->peer)) == 0)
                rtt->az.rsta_lmr_sent++;
            if (rc->az_terminated == 0)
                rtt->az.rsta_seq++;
        }
        (void)rtt_11az_rsta_process_new_ranging(rtt, rc, rec);
        return;
    }
    if (ind_type != RTT_11AZ_IND_ISTA)
        return;
    init_ctxt *ic = wlan_rtt_11az_find_init(rtt, rec->peer_mac);
    // Statuses 0 to 7 have a counter each and larger ones share the ninth: status 12 is counted in
    // slot 8.
    if (ic != nullptr)
        ic->az_seq_status[rec->status > 7 ? 8 : rec->status]++;
    // A session negotiated for late sounding takes its own path for success and failure alike, so
    // nothing below applies to it.
    if (ic != nullptr && ic->curr_state == RTT_AZ_ST_NEGOTIATED && (ic->az_req_flags & RTT_AZ_REQ_SOUND_LATE) != 0) {
        wlan_rtt_11az_ista_late_sounding(ic, rec->status);
        return;
    }
    if (rec->status == 0) {
        if (ic != nullptr && ic->curr_state == RTT_11AZ_ST_WAIT_SEQ) {
            ic->curr_state = RTT_11AZ_ST_WAIT_LMR;
            wlan_rtt_11az_start_timer(&ic->az_lmr_timer, RTT_11AZ_LMR_TIMER_MS);
            WLAN_LOG(
                RTT_LOG_MODULE, RTT_LOG_INFO, "rtt_11az_process_ntb_sequence_completion: SEQ SUCCESS, wait for LMR");
            // Comes after the state change and the timer start, so that an LMR held from before is
            // handled as one the session is waiting for.
            wlan_rtt_11az_take_held_lmr(rtt, ic);
        }
        return;
    }
    rtt->az.ntb_failed++;
    (void)wlan_rtt_11az_process_ntb_sequence_completion(rtt, 1);
    // The current initiator is read after the completion step, so the test sees what that step
    // left behind. The peer's two LTF words are then installed again with 0 as the first
    // parameter, for its next ranging.
    init_ctxt *cur = rtt->curr_init;
    if (cur != nullptr && cur->peer != nullptr && ic != nullptr && ic->peer != nullptr &&
        ic->peer->wal_peer_ptr != nullptr) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_INFO, "NTB sequence failed, programme NULL sac (0) for next ranging");
        rtt_11az_hw_info *hw = wal_rtt_11az_hw_info_of(ic->peer->wal_peer_ptr);
        if (hw != nullptr)
            (void)wal_rtt_11az_install_ltf_params(ic->peer->wal_peer_ptr, 0, hw->ltf1, hw->ltf2);
    }
    watch_step(rtt, rec->frame_type);
}

/* ---- pools, settings, timers -------------------------------------------------------------- */

uint32_t rtt_11az_alloc_vreg_index(wlan_rtt_ctxt *rtt, uint8_t *out)
{
    if (rtt == nullptr || out == nullptr)
        return RTT_11AZ_VREG_FULL;
    // Takes the lowest free bit: with a bitmap of 0x5 the caller gets index 1 and the bitmap
    // becomes 0x7. On failure out is left untouched.
    for (uint32_t i = 0; i < RTT_11AZ_VREGS; i++)
        if ((rtt->az.used_vreg_index_bmap & (1u << i)) == 0) {
            rtt->az.used_vreg_index_bmap = (uint16_t)(rtt->az.used_vreg_index_bmap | 1u << i);
            *out = (uint8_t)i;
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "rtt_11az_alloc_vreg_index: allocated vreg_index:%u, used_vreg_index_bmap:0x%x",
                     i,
                     rtt->az.used_vreg_index_bmap);
            return 0;
        }
    return RTT_11AZ_VREG_FULL;
}

// Despite its name this gives an index back to the pool by clearing its bit. An index outside the
// pool is ignored, and clearing a free one has no effect.
void wlan_rtt_11az_vreg_index(wlan_rtt_ctxt *rtt, uint32_t index)
{
    if (rtt != nullptr && index < RTT_11AZ_VREGS)
        rtt->az.used_vreg_index_bmap = (uint16_t)(rtt->az.used_vreg_index_bmap & ~(1u << index));
}

uint32_t rtt_11az_alloc_rsid(wlan_rtt_ctxt *rtt, uint16_t *out)
{
    if (rtt == nullptr || out == nullptr)
        return 1;
    // Bit positions count from the base of the configured range: base 100 with bits 0 and 1 taken
    // gives 102. Until wlan_rtt_11az_set_rsid_range has set a count, the loop does not run and the
    // call fails.
    for (uint32_t pos = 0; pos < rtt->az.rsid_count && pos < RTT_11AZ_RSID_MAX; pos++)
        if ((rtt->az.used_rsid_bmap & (1u << pos)) == 0) {
            rtt->az.used_rsid_bmap |= 1u << pos;
            *out = (uint16_t)(rtt->az.rsid_base + pos);
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "rtt_11az_alloc_rsid: pos:%u, allocated rsid:%u, used_rsid_bmap:0x%x",
                     pos,
                     *out,
                     rtt->az.used_rsid_bmap);
            return 0;
        }
    return 1;
}

void wlan_rtt_11az_free_rsid(wlan_rtt_ctxt *rtt, uint32_t rsid)
{
    if (rtt == nullptr || rsid < rtt->az.rsid_base || rsid >= (uint32_t)rtt->az.rsid_base + RTT_11AZ_RSID_MAX)
        return;
    // The range test above keeps the shift inside the bitmap; without it an id below the base
    // would wrap to a huge shift.
    rtt->az.used_rsid_bmap &= ~(1u << (rsid - rtt->az.rsid_base));
}

namespace {

/* A pdev id of the host names MAC id - 1; ids naming no MAC are refused
 * after the error trace. */
bool pdev_ok(wlan_rtt_ctxt *rtt, uint32_t pdev_id)
{
    if (pdev_id > 1)
        cmnos_error_trace_record();
    if (rtt == nullptr || pdev_id == 0 || pdev_id > k_rtt_pdevs) {
        if (pdev_id <= 1)
            cmnos_error_trace_record();
        return false;
    }
    return true;
}

}  // namespace

// The low half of value is the first id and the high half the number of ids, capped at
// RTT_11AZ_RSID_MAX because the bitmap has no room for more. A value of 0x00040064 means ids 100
// to 103. The bitmap starts empty, so set the range before ids are handed out.
uint32_t wlan_rtt_11az_set_rsid_range(uint32_t pdev_id, uint32_t value)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (!pdev_ok(rtt, pdev_id))
        return RTT_11AZ_BAD_PDEV;
    rtt->az.rsid_base = (uint16_t)value;
    const uint32_t n = value >> 16;
    rtt->az.rsid_count = (uint16_t)(n < RTT_11AZ_RSID_MAX ? n : RTT_11AZ_RSID_MAX);
    rtt->az.used_rsid_bmap = 0;
    return 0;
}

// Keeps the value in the context and passes it to the WAL device of MAC pdev_id - 1, so pdev 1
// reaches MAC 0. The context holds one value for the module, that of the last call.
uint32_t wlan_rtt_11az_set_ranging_setting(uint32_t pdev_id, uint32_t value, uint32_t one_shot)
{
    wlan_rtt_ctxt *rtt = wlan_rtt_ctxt_get();
    if (!pdev_ok(rtt, pdev_id))
        return RTT_11AZ_BAD_PDEV;
    rtt->az.pdev_setting = value;
    wal_rtt_11az_set_pdev_cfg(wal_pdev_of(rtt, pdev_id - 1), value, one_shot);
    return 0;
}

// Prepares a timer without arming it; wlan_rtt_11az_start_timer does that. A null timer or handler
// leaves everything unchanged.
void wlan_rtt_11az_init_timer(cmnos_timer *timer, void (*fn)(cmnos_timer *, uint32_t), uint32_t arg)
{
    if (timer == nullptr || fn == nullptr) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "wlan_rtt_11az_init_timer: ERR: Invalid timer:%p or handler:%p",
                 ptr_word(timer),
                 ptr_word(reinterpret_cast<const void *>(fn)));
        return;
    }
    cmnos_timer_init(timer);
    cmnos_timer_setfn(timer, fn, arg);
}

void wlan_rtt_11az_start_timer(cmnos_timer *timer, uint32_t ms)
{
    if (timer == nullptr)
        return;
    // A time of 0 runs the handler at once, inside this call. The caller therefore has to finish
    // its state changes before starting the timer, and must expect the handler's effects on
    // return.
    if (ms == 0) {
        cmnos_timer_disarm(timer);
        if (timer->handler != nullptr)
            timer->handler(timer, timer->arg);
        return;
    }
    cmnos_timer_disarm(timer);
    // The timer takes microseconds. The cast widens before the multiplication, as 5,000,000 ms
    // would already be more microseconds than 32 bits can hold.
    cmnos_timer_arm(timer, (uint64_t)ms * 1000u, 0);
}

// Indices 0 and 1 share node 0, and 2 to 4 give 1 to 3. An index above 4 also returns 0, after an
// error trace, so the result alone does not show the error.
uint32_t wlan_rtt_11az_bw_to_rate_node(uint32_t bw_idx)
{
    static const uint8_t map[5] = {0, 0, 1, 2, 3};
    if (bw_idx > 4) {
        cmnos_error_trace_record();
        return 0;
    }
    return map[bw_idx];
}

// Counts authentication frames the host sent, by sequence number. The mask drops the two version
// bits before the comparison with the authentication type, and frames not reported as done are
// left out.
void wlan_rtt_11az_host_auth_tx(wlan_vdev *vdev, const uint8_t *frame, uint32_t len, uint32_t done)
{
    rtt_11az_vdev *vr = wlan_rtt_11az_vdev_rec(wlan_rtt_ctxt_get(), vdev);
    if (vr == nullptr || frame == nullptr || done == 0 || len < k_hdr + 6 || (frame[0] & 0xFCu) != 0xB0)
        return;
    // The sequence number follows the two-byte algorithm field. Numbers 1 to 3 go to slots 0 to 2,
    // so the range test has to come before the index.
    const uint32_t seq = (uint32_t)frame[k_hdr + 2] | (uint32_t)frame[k_hdr + 3] << 8;
    if (seq < 1 || seq > 3)
        return;
    vr->rsta.auth_tx[seq - 1]++;
    wlan_rtt_11az_log_pasn_auth(vdev, vr);
}

void wlan_rtt_11az_log_pasn_auth(const wlan_vdev *vdev, const rtt_11az_vdev *vr)
{
    if (vdev == nullptr || vr == nullptr)
        return;
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "RTT: PASN auth vdev:%d rx:%d/%d/%d tx:%d/%d/%d",
             vdev->vdev_id,
             vr->rsta.auth_rx[0],
             vr->rsta.auth_rx[1],
             vr->rsta.auth_rx[2],
             vr->rsta.auth_tx[0],
             vr->rsta.auth_tx[1],
             vr->rsta.auth_tx[2]);
}

/* ---- the role handlers' entry points ------------------------------------------------------ */
