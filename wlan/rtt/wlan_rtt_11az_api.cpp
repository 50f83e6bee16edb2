/*
 * Ranging (RTT): the 802.11az elements (see wlan_rtt_11az_api.h).
 */
#include "wlan/rtt/wlan_rtt_11az_api.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

#define RTT_CAT_PUBLIC 4u
#define RTT_CAT_PROT_DUAL 34u
#define RTT_ACT_FTMR 32u
#define RTT_ACT_FTM 33u
#define RTT_ACT_LMR 47u
#define RTT_PACT_FTMR 1u
#define RTT_PACT_FTM 2u
#define RTT_PACT_LMR 3u
#define RTT_LMR_TOA_ERR_INVALID 0x40u

static uint32_t g_rf_lo_count = 1;
static uint32_t g_invalid_lmrs;

static inline uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

/* ---- finding and checking ------------------------------------------------------------------- */

const uint8_t *wlan_rtt_get_ranging_params_ie(const uint8_t *body, uint32_t len)
{
    if (body == nullptr || len <= 2)
        return nullptr;
    const uint32_t cat = body[0], act = body[1];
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
    while (end - p >= 2) {
        const uint32_t elen = p[1];
        if ((uint32_t)(end - p) < elen + 2u)
            return nullptr;
        if (p[0] == RTT_EID_EXT && elen >= 1 && p[2] == RTT_EXT_RANGING_PARAMS)
            return p;
        p += elen + 2u;
    }
    return nullptr;
}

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
        const uint32_t count = sub[9] & 0x7Fu;
        const uint32_t each = (sub[9] & 0x80u) ? 5u : 4u;
        return wlen == 2u + count * each ? 1u : 0u;
    }
    case RTT_EXT_ISTA_AWE: {
        if (wlen <= 3)
            return 0;
        const uint32_t count = sub[9] | (uint32_t)(sub[10] & 1u) << 8;
        return wlen == 3u + (count + 7u) / 8u ? 1u : 0u;
    }
    default: return 1;
    }
}

uint32_t wlan_rtt_11az_check_ranging_param_sub_ie_len(const uint8_t *elem)
{
    if (elem == nullptr || elem[1] + 2u <= RTT_RP_FIXED_BYTES)
        return 0;
    uint32_t left = elem[1] - (RTT_RP_FIXED_BYTES - 2u);
    const uint8_t *p = elem + RTT_RP_FIXED_BYTES;
    while (left != 0) {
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

uint32_t wlan_rtt_get_11az_ftm_chnl_code(uint32_t bw_idx, uint32_t preamble, uint32_t phy_mode, uint32_t *is_err)
{
    uint32_t code = 0;
    uint32_t err = 0;
    if (preamble != RTT_PREAMBLE_HE || bw_idx > 4) {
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
    const uint64_t v = (uint64_t)(min_100us & 0x7FFFFFu) << 1 | (uint64_t)(max_10ms & 0xFFFFFu) << 24 |
                       (uint64_t)(r2i_txp & 1u) << 44 | (uint64_t)(i2r_txp & 1u) << 45;
    out[0] = RTT_SUB_NTB;
    out[1] = 6;
    for (uint32_t i = 0; i < 6; i++)
        out[2 + i] = (uint8_t)(v >> (8 * i));
    return RTT_NTB_SUB_BYTES;
}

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
        if (count % 8u)
            out[5 + n - 1] &= (uint8_t)((1u << (count % 8u)) - 1u);
    }
    return 5u + n;
}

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
    if (tb != nullptr && wlan_rtt_11az_check_tb_sub_elem(tb)) {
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

int32_t wlan_rtt_11az_log_lmr(const uint8_t *frame, uint32_t len)
{
    if (frame == nullptr || len < RTT_LMR_MIN_FRAME)
        return -1;
    const uint8_t *b = frame + RTT_FRAME_HDR_BYTES;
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

void wlan_rtt_11az_stats_reset(void)
{
    g_invalid_lmrs = 0;
    g_rf_lo_count = 1;
}
