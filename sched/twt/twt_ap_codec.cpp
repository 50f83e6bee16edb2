/*
 * TWT element and action-frame codecs of the access point: see
 * twt_ap_codec.h for who calls them.  The decoders read octets a station
 * sent: every read is checked against the octets left first, and every
 * value the record cannot hold (an interval of 2^32 µs or more, a zero
 * duration or interval) fails the decode.  The builders write the AP's own
 * records and never exceed the element's 255 octets.
 */
#include "sched/twt_ap_codec.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define TWT_LOG_MODULE 8u
#define TWT_LOG_ERR 1u
#define TWT_LOG_INFO 3u

/* Individual element sizes, header included, as the length log names them. */
#define TWT_I_IE_SIZE (TWT_IE_HDR_LEN + TWT_I_IE_BODY_LEN)
#define TWT_I_IE_SIZE_LINK (TWT_I_IE_SIZE + TWT_I_IE_LINK_BITMAP_LEN)
#define TWT_IE_MAX_BODY 255u

static uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint64_t rdn(const uint8_t *p, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}
static void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void wrn(uint8_t *p, uint64_t v, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t twt_power_2_mantissa(uint32_t mantissa, uint32_t exponent)
{
    const uint64_t v = exponent <= 31 ? (uint64_t)mantissa << exponent : ~0ull;
    if (v > 0xFFFFFFFFull) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_power_2_mantissa wrong parameters ");
        return 0;
    }
    return (uint32_t)v;
}

bool twt_intvl_2_exponent(uint32_t value, uint32_t mantissa, uint32_t *exp)
{
    if (value == 0 || mantissa == 0 || value < mantissa || value % mantissa != 0)
        return false;
    const uint32_t q = value / mantissa;
    if ((q & (q - 1)) != 0)
        return false;
    *exp = (uint32_t)__builtin_ctz(q);
    return true;
}

/* Request Type flags shared by both kinds of set. */
static uint8_t rt_flags(uint32_t rt, bool individual)
{
    uint8_t f = 0;
    if (rt & TWT_RT_REQUEST)
        f |= TWT_PS_F_REQUEST;
    if (rt & TWT_RT_TRIGGER)
        f |= TWT_PS_F_TRIGGER;
    if (rt & TWT_RT_IMPLICIT)
        f |= TWT_PS_F_IMPLICIT;
    if (rt & TWT_RT_FLOW_TYPE)
        f |= TWT_PS_F_UNANNOUNCED;
    if (individual && (rt & TWT_RT_PROTECTION))
        f |= TWT_PS_F_PROTECTION;
    return f;
}

uint32_t twt_i_ie_2_d_param_set(d_param_set *set, const uint8_t *ie, uint32_t avail)
{
    if (ie == nullptr || avail < TWT_IE_HDR_LEN + 1)
        return 1;
    const uint32_t len = ie[1];
    const uint8_t ctrl = ie[2];
    const bool link = (ctrl & TWT_CTRL_LINK_ID_PRESENT) != 0;
    const uint32_t want = link ? TWT_I_IE_SIZE_LINK : TWT_I_IE_SIZE;
    if (len != want - TWT_IE_HDR_LEN) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "twt_i_ie_2_d_param_set: twt_ie->len(%u) != GET_I_TWT_IE_SIZE(%u) - IEEE80211_IE_HDR_LEN(2)",
                 len,
                 want);
        return 1;
    }
    if (avail < want)
        return 1;
    const uint8_t *p = ie + 3;
    const uint32_t rt = rd16(p);
    const uint64_t twt = rdn(p + 2, 8);
    const uint32_t dur = p[10];
    const uint32_t mant = rd16(p + 11);
    memset(set, 0, sizeof(*set));
    set->flow_id = (uint8_t)((rt >> TWT_RT_FLOW_SHIFT) & TWT_RT_FLOW_MASK);
    set->setup_cmd = (rt >> TWT_RT_CMD_SHIFT) & TWT_RT_CMD_MASK;
    if (dur == 0)
        return 1;
    set->wake_dura_us = (uint16_t)(dur * TWT_WAKE_DUR_UNIT_US);
    set->wake_intvl_us = twt_power_2_mantissa(mant, (rt >> TWT_RT_EXP_SHIFT) & TWT_RT_EXP_MASK);
    if (set->wake_intvl_us == 0)
        return 1;
    set->mantissa = (uint16_t)mant;
    if (set->setup_cmd == TWT_CMD_REQUEST || twt == 0) {
        set->target_wake_time = TWT_TWT_NOT_GIVEN;
        set->twt_offset_us = TWT_OFFSET_AP_CHOICE;
    } else {
        set->target_wake_time = twt;
        set->twt_offset_us = TWT_OFFSET_TWT_GIVEN;
    }
    set->flags = rt_flags(rt, true);
    set->link_id_bitmap = link ? rd16(p + 14) : 0;
    return 0;
}

uint32_t twt_b_param_set_2_d_param_set(d_param_set *sets, const uint8_t *p, uint32_t len, wal_vdev *vdev)
{
    uint32_t n = 0;
    for (;;) {
        if (len < TWT_B_PARAM_SET_LEN) {
            WLAN_LOG(TWT_LOG_MODULE,
                     TWT_LOG_ERR,
                     "twt_b_param_set_2_d_param_set: param_set_len(%u) < GET_B_TWT_PARAM_SET_SIZE(%u)",
                     len,
                     TWT_B_PARAM_SET_LEN);
            return 0;
        }
        if (n == TWT_MAX_PARAM_SETS)
            return 0;
        d_param_set *s = &sets[n];
        memset(s, 0, sizeof(*s));
        const uint32_t rt = rd16(p);
        const uint32_t twt16 = rd16(p + 2);
        const uint32_t dur = p[4];
        const uint32_t mant = rd16(p + 5);
        const uint32_t info = rd16(p + 7);
        s->flow_id = (uint8_t)((rt >> TWT_RT_FLOW_SHIFT) & TWT_RT_FLOW_MASK);
        s->btwt_id = (uint8_t)((info >> TWT_BI_ID_SHIFT) & TWT_BI_ID_MASK);
        s->setup_cmd = (rt >> TWT_RT_CMD_SHIFT) & TWT_RT_CMD_MASK;
        s->persistence = (uint8_t)(info >> TWT_BI_PERSIST_SHIFT);
        if (dur == 0)
            return 0;
        s->wake_dura_us = (uint16_t)(dur * TWT_WAKE_DUR_UNIT_US);
        s->wake_intvl_us = twt_power_2_mantissa(mant, (rt >> TWT_RT_EXP_SHIFT) & TWT_RT_EXP_MASK);
        if (s->wake_intvl_us == 0)
            return 0;
        s->mantissa = (uint16_t)mant;
        if (s->setup_cmd == TWT_CMD_REQUEST) {
            s->target_wake_time = TWT_TWT_NOT_GIVEN;
            s->twt_offset_us = TWT_OFFSET_AP_CHOICE;
        } else {
            const uint64_t tsf = twt_ap_vdev_tsf(vdev);
            const uint64_t field = TWT_B_TWT_MASK << TWT_B_TWT_SHIFT;
            s->target_wake_time =
                (tsf & ~field & ~((1ull << TWT_B_TWT_SHIFT) - 1)) | ((uint64_t)twt16 << TWT_B_TWT_SHIFT);
            s->twt_offset_us = TWT_OFFSET_TWT_GIVEN;
        }
        s->flags = rt_flags(rt, false);
        uint32_t size = TWT_B_PARAM_SET_LEN;
        if (info & TWT_BI_RTWT) {
            if (s->flow_id != TWT_B_RECOMMEND_RTWT) {
                WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_b_param_set_2_d_param_set: !is_restricted:%d", s->flow_id);
                return 0;
            }
            size += TWT_B_RTWT_INFO_LEN;
            if (len < size) {
                WLAN_LOG(TWT_LOG_MODULE,
                         TWT_LOG_ERR,
                         "twt_b_param_set_2_d_param_set: param_set_len(%u) < GET_B_TWT_PARAM_SET_SIZE(%u)",
                         len,
                         size);
                return 0;
            }
            const uint8_t tctl = p[9];
            if (tctl & TWT_RTWT_DL_VALID)
                s->rtwt_dl_tids = p[10];
            if (tctl & TWT_RTWT_UL_VALID)
                s->rtwt_ul_tids = p[11];
            s->rtwt_sched_info = (info >> TWT_BI_SCHED_SHIFT) & TWT_BI_SCHED_MASK;
        }
        n++;
        p += size;
        len -= size;
        if (rt & TWT_RT_IMPLICIT)
            break;
        if (len == 0)
            break;
    }
    if (len != 0) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_b_param_set_2_d_param_set: param_set_len(%u) != 0", len);
        return 0;
    }
    return n;
}

uint32_t twt_parse_ie(twt_setup_details *det, const uint8_t *ie, uint32_t avail, uint32_t token_is_zero, wal_vdev *vdev)
{
    if (ie == nullptr || avail < TWT_IE_HDR_LEN + 1 || ie[0] != TWT_IE_ID)
        return 1;
    const uint32_t len = ie[1];
    if (len < 1 || len > avail - TWT_IE_HDR_LEN)
        return 1;
    const uint8_t ctrl = ie[2];
    const uint32_t nego = (ctrl >> TWT_CTRL_NEGO_SHIFT) & TWT_CTRL_NEGO_MASK;
    uint8_t f = 0;
    if (nego & 2u)
        f |= TWT_IE_F_BROADCAST;
    if (ctrl & TWT_CTRL_RESP_PM)
        f |= TWT_IE_F_RESP_PM;
    if (nego & 1u)
        f |= TWT_IE_F_NEGO_LOW;
    if (token_is_zero)
        f |= TWT_IE_F_UNSOLICITED;
    if (ctrl & TWT_CTRL_INFO_DIS)
        f |= TWT_IE_F_INFO_DIS;
    if (ctrl & TWT_CTRL_WAKE_DUR_UNIT)
        f |= TWT_IE_F_WAKE_DUR_UNIT;
    det->twt_ie.flags = f;
    uint32_t n;
    if (f & TWT_IE_F_BROADCAST)
        n = twt_b_param_set_2_d_param_set(det->sets, ie + 3, len - 1, vdev);
    else
        n = twt_i_ie_2_d_param_set(&det->sets[0], ie, TWT_IE_HDR_LEN + len) == 0 ? 1u : 0u;
    det->twt_ie.num_sets = (uint8_t)n;
    return n == 0 ? 1u : 0u;
}

uint32_t twt_parse_setup_frame(twt_setup_details *det, const uint8_t *body, uint32_t len, wal_vdev *vdev)
{
    if (body == nullptr || len < TWT_SETUP_HDR_LEN + TWT_IE_HDR_LEN)
        return 1;
    memset(det, 0, TWT_SETUP_DETAILS_BYTES(0));
    det->dialog_token = body[2];
    /* The element must end where the frame body ends. */
    if ((uint32_t)body[4] + TWT_IE_HDR_LEN != len - TWT_SETUP_HDR_LEN)
        return 1;
    return twt_parse_ie(det, body + TWT_SETUP_HDR_LEN, len - TWT_SETUP_HDR_LEN, det->dialog_token == 0, vdev);
}

uint32_t twt_parse_teardown_frame(twt_teardown *res, const uint8_t *body, uint32_t len)
{
    if (body == nullptr || len < 3)
        return 1;
    const uint8_t f = body[2];
    const uint32_t nego = (f >> TWT_TD_NEGO_SHIFT) & TWT_CTRL_NEGO_MASK;
    memset(res, 0, sizeof(*res));
    if (nego & 2u) {
        res->broadcast = 1;
        res->btwt_id = f & TWT_TD_BTWT_ID_MASK;
        if (nego == 2u)
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "twt_parse_teardown_frame(!wake_tbtt_nego): twt_flow=%u", f);
    } else {
        res->flow_id = f & TWT_TD_FLOW_MASK;
    }
    res->all = (f & TWT_TD_ALL) ? 1 : 0;
    return 0;
}

/* Octets of the next TWT by subfield size. */
static uint32_t next_twt_octets(uint32_t size)
{
    switch (size) {
    case 1: return 4;
    case 2: return 6;
    case 3: return 8;
    default: return 0;
    }
}

uint32_t twt_parse_info_field(twt_info *res, const uint8_t *field, uint32_t len)
{
    if (field == nullptr || len < 1)
        return 1;
    const uint8_t f = field[0];
    memset(res, 0, sizeof(*res));
    res->flow_id = f & TWT_INFO_FLOW_MASK;
    res->all = (f & TWT_INFO_ALL) ? 1 : 0;
    res->size = (f >> TWT_INFO_SIZE_SHIFT) & TWT_INFO_SIZE_MASK;
    const uint32_t n = next_twt_octets(res->size);
    if (len - 1 < n)
        return 1;
    res->next_twt = rdn(field + 1, n);
    return 0;
}

uint32_t twt_build_info_field(const twt_info *info, uint8_t *out)
{
    const uint32_t size = info->size & TWT_INFO_SIZE_MASK;
    out[0] = (uint8_t)((info->flow_id & TWT_INFO_FLOW_MASK) | (size << TWT_INFO_SIZE_SHIFT) |
                       (info->all ? TWT_INFO_ALL : 0u));
    const uint32_t n = next_twt_octets(size);
    wrn(out + 1, info->next_twt, n);
    return 1 + n;
}

/* The target wake time a built set carries. */
static uint64_t built_twt(const d_param_set *s, wal_vdev *vdev)
{
    if (s->setup_cmd == TWT_CMD_REQUEST)
        return 0;
    const uint64_t t = s->target_wake_time;
    if ((t & TWT_TWT_SYMBOLIC_MASK) != TWT_TWT_SYMBOLIC_MASK)
        return t;
    if ((t & 0xFFu) == TWT_TWT_SYM_OFFSET)
        return twt_ap_vdev_bcn_ref(vdev) + s->twt_offset_us;
    if ((t & 0xFFu) == TWT_TWT_SYM_AP_CHOICE)
        return twt_ap_vdev_bcn_ref(vdev) + TWT_OFFSET_AP_CHOICE;
    return t;
}

static uint32_t built_rt(const d_param_set *s, uint32_t flow, uint32_t exp, bool individual)
{
    uint32_t rt = ((s->setup_cmd & TWT_RT_CMD_MASK) << TWT_RT_CMD_SHIFT) |
                  ((flow & TWT_RT_FLOW_MASK) << TWT_RT_FLOW_SHIFT) | ((exp & TWT_RT_EXP_MASK) << TWT_RT_EXP_SHIFT);
    if (s->flags & TWT_PS_F_REQUEST)
        rt |= TWT_RT_REQUEST;
    if (s->flags & TWT_PS_F_TRIGGER)
        rt |= TWT_RT_TRIGGER;
    if (s->flags & TWT_PS_F_IMPLICIT)
        rt |= TWT_RT_IMPLICIT;
    if (s->flags & TWT_PS_F_UNANNOUNCED)
        rt |= TWT_RT_FLOW_TYPE;
    if (individual && (s->flags & TWT_PS_F_PROTECTION))
        rt |= TWT_RT_PROTECTION;
    return rt;
}

static uint32_t set_exponent(const d_param_set *s)
{
    uint32_t exp = 0;
    if (!twt_intvl_2_exponent(s->wake_intvl_us, s->mantissa, &exp)) {
        cmnos_error_trace_record();
        exp = 0;
    }
    return exp;
}

uint32_t twt_build_ie(const twt_setup_details *det, wal_vdev *vdev, uint8_t *buf)
{
    const uint8_t f = det->twt_ie.flags;
    const bool bcast = (f & TWT_IE_F_BROADCAST) != 0;
    uint8_t ctrl = 0;
    if (f & TWT_IE_F_RESP_PM)
        ctrl |= TWT_CTRL_RESP_PM;
    ctrl |= (uint8_t)(((bcast ? 2u : 0u) | ((f & TWT_IE_F_NEGO_LOW) ? 1u : 0u)) << TWT_CTRL_NEGO_SHIFT);
    if (f & TWT_IE_F_INFO_DIS)
        ctrl |= TWT_CTRL_INFO_DIS;
    if (f & TWT_IE_F_WAKE_DUR_UNIT)
        ctrl |= TWT_CTRL_WAKE_DUR_UNIT;
    buf[0] = TWT_IE_ID;
    uint8_t *p = buf + 3;
    if (!bcast) {
        const d_param_set *s = &det->sets[0];
        wr16(p, built_rt(s, s->flow_id, set_exponent(s), true));
        wrn(p + 2, built_twt(s, vdev), 8);
        p[10] = (uint8_t)(s->wake_dura_us / TWT_WAKE_DUR_UNIT_US);
        wr16(p + 11, s->mantissa);
        p[13] = 0;
        uint32_t len = TWT_I_IE_BODY_LEN;
        if (s->link_id_bitmap != 0) {
            ctrl |= TWT_CTRL_LINK_ID_PRESENT;
            wr16(p + 14, s->link_id_bitmap);
            len += TWT_I_IE_LINK_BITMAP_LEN;
        }
        buf[1] = (uint8_t)len;
        buf[2] = ctrl;
        return 0;
    }
    uint32_t len = 1;
    uint32_t restricted = 0;
    const uint32_t n = det->twt_ie.num_sets <= TWT_MAX_PARAM_SETS ? det->twt_ie.num_sets : TWT_MAX_PARAM_SETS;
    for (uint32_t i = 0; i < n; i++) {
        const d_param_set *s = &det->sets[i];
        const bool rtwt = s->flow_id == TWT_B_RECOMMEND_RTWT;
        const uint32_t size = TWT_B_PARAM_SET_LEN + (rtwt ? TWT_B_RTWT_INFO_LEN : 0u);
        if (len + size > TWT_IE_MAX_BODY)
            break;
        d_param_set c = *s;
        const bool last = i + 1 == n || len + size + TWT_B_PARAM_SET_LEN > TWT_IE_MAX_BODY;
        c.flags = (uint8_t)((c.flags & ~TWT_PS_F_IMPLICIT) | (last ? TWT_PS_F_IMPLICIT : 0u));
        wr16(p, built_rt(&c, s->flow_id, set_exponent(s), false));
        uint64_t t = s->target_wake_time;
        if (s->setup_cmd == TWT_CMD_REQUEST)
            t = 0;
        else if (t == TWT_TWT_NOT_GIVEN)
            t = twt_ap_vdev_bcn_ref(vdev) + s->twt_offset_us;
        wr16(p + 2, (uint32_t)((t >> TWT_B_TWT_SHIFT) & TWT_B_TWT_MASK));
        p[4] = (uint8_t)(s->wake_dura_us / TWT_WAKE_DUR_UNIT_US);
        wr16(p + 5, s->mantissa);
        wr16(p + 7,
             (rtwt ? TWT_BI_RTWT : 0u) | ((s->rtwt_sched_info & TWT_BI_SCHED_MASK) << TWT_BI_SCHED_SHIFT) |
                 ((uint32_t)(s->btwt_id & TWT_BI_ID_MASK) << TWT_BI_ID_SHIFT) |
                 ((uint32_t)s->persistence << TWT_BI_PERSIST_SHIFT));
        if (rtwt) {
            p[9] = TWT_RTWT_DL_VALID | TWT_RTWT_UL_VALID;
            p[10] = s->rtwt_dl_tids;
            p[11] = s->rtwt_ul_tids;
            restricted++;
        }
        p += size;
        len += size;
        if (last)
            break;
    }
    buf[1] = (uint8_t)len;
    buf[2] = ctrl;
    return restricted;
}
