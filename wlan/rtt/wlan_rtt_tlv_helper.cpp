/*
 * Ranging messages: the TLV attribute table, its lookups and the check
 * and padding of a received message (see wlan_rtt_tlv_helper.h).
 *
 * The table is one array of words: per sub-type a header word (bits 0-23
 * the sub-type, bits 24-31 the number of positions n) and n position
 * words (bits 0-11 tag, 12-20 length, 21-29 count, bit 30 loop marker,
 * bit 31 variable length).  Loop markers carry the loop's repetition
 * count at both ends.
 */
#include "wlan/rtt/wlan_rtt_tlv_helper.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

#define TW(tag, len, cnt, loop)                                                                                        \
    ((uint32_t)(tag) | ((uint32_t)(len) << 12) | ((uint32_t)(cnt) << 21) | ((uint32_t)(loop) << 30))
#define TO(tag, len) TW(tag, len, RTT_TLV_COUNT_ONE, 0)
#define TH(sub, n) ((uint32_t)(sub) | ((uint32_t)(n) << 24))
#define LOOP_START(len, cnt) TW(RTT_TLV_TAG_LOOP_START, len, cnt, 1)
#define LOOP_END(len, cnt) TW(RTT_TLV_TAG_LOOP_END, len, cnt, 1)
#define HEAD TO(RTT_TLV_TAG_REQ_HEAD, 16)

static const uint32_t rtt_wmi_tlv_attrs[] = {
    TH(RTT_SUB_CAP_REQ, 2),
    HEAD,
    TO(RTT_TLV_TAG_CAP_REQ, 12),
    TH(RTT_SUB_MEAS_REQ, 9),
    HEAD,
    TO(RTT_TLV_TAG_CHAN_CNT, 8),
    LOOP_START(96, 1),
    TO(RTT_TLV_TAG_CHAN, 28),
    TO(RTT_TLV_TAG_STA_CNT, 8),
    LOOP_START(8, 10),
    TO(RTT_TLV_TAG_PEER_REQ, 64),
    LOOP_END(8, 10),
    LOOP_END(96, 1),
    TH(RTT_SUB_RESP_QUERY, 2),
    HEAD,
    TO(RTT_TLV_TAG_RESP_QUERY, 12),
    TH(RTT_SUB_STA_RESP, 2),
    HEAD,
    TO(RTT_TLV_TAG_STA_RESP, 48),
    TH(RTT_SUB_CIVIC_CFG, 2),
    HEAD,
    TO(RTT_TLV_TAG_CIVIC, 264),
    TH(RTT_SUB_LCI_CFG, 2),
    HEAD,
    TO(RTT_TLV_TAG_LCI, 48),
    TH(RTT_SUB_CANCEL, 2),
    HEAD,
    TO(RTT_TLV_TAG_CANCEL, 8),
    TH(RTT_SUB_DDMA_CFG, 2),
    HEAD,
    TO(RTT_TLV_TAG_DDMA_CFG, 8),
    TH(RTT_SUB_CFG_PARAM, 2),
    HEAD,
    TO(RTT_TLV_TAG_CFG_PARAM, 20),
};
#define RTT_WMI_TLV_WORDS (sizeof rtt_wmi_tlv_attrs / sizeof rtt_wmi_tlv_attrs[0])
static_assert(RTT_WMI_TLV_WORDS == 34, "nine entries, 34 words");

#define TW_TAG(w) ((w)&0xFFFu)
#define TW_LEN(w) (((w) >> 12) & 0x1FFu)
#define TW_CNT(w) (((w) >> 21) & 0x1FFu)
#define TW_LOOP(w) (((w) >> 30) & 1u)
#define TW_VAR(w) ((w) >> 31)

const uint32_t *rtt_wmi_tlv_table(uint32_t *words)
{
    if (words != nullptr)
        *words = RTT_WMI_TLV_WORDS;
    return rtt_wmi_tlv_attrs;
}

/* The index of sub_type's header word, or -1. */
static int32_t rtt_wmi_tlv_entry(uint32_t sub_type)
{
    uint32_t i = 0;
    while (i < RTT_WMI_TLV_WORDS) {
        if ((rtt_wmi_tlv_attrs[i] & 0xFFFFFFu) == sub_type)
            return (int32_t)i;
        i += (rtt_wmi_tlv_attrs[i] >> 24) + 1;
    }
    return -1;
}

uint32_t rtt_wmi_tlv_attr_get(uint32_t sub_type, int32_t pos, rtt_tlv_attr *out)
{
    const int32_t e = rtt_wmi_tlv_entry(sub_type);
    if (e < 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "ERROR: Didn't found WMI TLV attribute definitions for is_req:%d rtt_cmd_event_id: %d",
                 1,
                 sub_type);
        return 1;
    }
    const uint32_t n = rtt_wmi_tlv_attrs[e] >> 24;
    if (out != nullptr) {
        memset(out, 0, sizeof *out);
        out->num_tlvs = n;
    }
    if (pos == -1)
        return 0;
    if (pos < 0 || (uint32_t)pos >= n) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "ERROR: TLV order %d greater than num_of_tlvs:%d for is_req:%d rtt_cmd_event_id: %d",
                 pos,
                 n,
                 1,
                 sub_type);
        return 1;
    }
    const uint32_t w = rtt_wmi_tlv_attrs[e + 1 + pos];
    if (out != nullptr) {
        out->pos = (uint32_t)pos;
        out->tag = TW_TAG(w);
        out->len = TW_LEN(w);
        out->loop = TW_LOOP(w);
        out->count = TW_CNT(w);
    }
    return 0;
}

/* The loop count from the position after the start at first; *end gets
 * the loop end's position, or n when the entry ends first. */
static uint32_t rtt_wmi_loop_walk(const uint32_t *pos_words, uint32_t n, uint32_t start, uint32_t *end)
{
    uint32_t total = 0;
    uint32_t p = start + 1;
    while (p < n) {
        const uint32_t w = pos_words[p];
        if (TW_LOOP(w) && TW_TAG(w) == RTT_TLV_TAG_LOOP_END) {
            if (TW_CNT(w) != TW_CNT(pos_words[start]))
                cmnos_error_trace_record();
            *end = p;
            return total;
        }
        if (TW_LOOP(w) && TW_TAG(w) == RTT_TLV_TAG_LOOP_START) {
            uint32_t inner_end = n;
            const uint32_t inner = rtt_wmi_loop_walk(pos_words, n, p, &inner_end);
            if (inner_end >= n)
                break;
            total += TW_CNT(w) * inner;
            p = inner_end + 1;
            continue;
        }
        total++;
        p++;
    }
    cmnos_error_trace_record();
    *end = n;
    return 0;
}

uint32_t rtt_wmi_loop_tlv_count(uint32_t sub_type, uint32_t pos)
{
    const int32_t e = rtt_wmi_tlv_entry(sub_type);
    if (e < 0) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t n = rtt_wmi_tlv_attrs[e] >> 24;
    const uint32_t *words = &rtt_wmi_tlv_attrs[e + 1];
    if (pos >= n || !TW_LOOP(words[pos]) || TW_TAG(words[pos]) != RTT_TLV_TAG_LOOP_START) {
        cmnos_error_trace_record();
        return 0;
    }
    uint32_t end = n;
    return rtt_wmi_loop_walk(words, n, pos, &end);
}

static inline uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

namespace {
struct rtt_loop_frame {
    uint32_t start;    /* the loop start's position */
    uint32_t first;    /* the loop's first position */
    uint32_t reps;     /* repetitions seen */
    uint32_t max_reps; /* the loop's count */
};
}  // namespace

uint32_t RTTTLV_CHECK_AND_PAD_TLVS(uint8_t *buf, uint32_t *len, uint32_t cap, uint32_t sub_type, uint32_t pdev_id,
                                   rtt_tlv_list *list)
{
    rtt_tlv_attr a;
    if (buf == nullptr || len == nullptr || list == nullptr || *len > cap)
        return 1;
    if (rtt_wmi_tlv_attr_get(sub_type, -1, &a) != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Couldn't get expected number of TLVs for sub_type=%d\n",
                 sub_type);
        return 1;
    }
    if (pdev_id != 0) {
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "RTTTLV_CHECK_AND_PAD_TLVS_if: pdev_id %d num_mac:%d\n", pdev_id, 1);
        return 1;
    }
    const uint32_t n = a.num_tlvs;
    memset(list, 0, sizeof *list);
    rtt_loop_frame loops[RTT_TLV_MAX_LOOPS];
    uint32_t depth = 0;
    uint32_t pos = 0;
    uint32_t ofs = 0;
    uint32_t idx = 0;
    while (*len - ofs >= RTT_TLV_HDR_BYTES && pos < n) {
        const uint32_t hdr = rd32(buf + ofs);
        const uint32_t tlen = RTT_TLV_LEN(hdr);
        const uint32_t tag = RTT_TLV_TAG(hdr);
        /* A length below the header's own would never move the walk on. */
        if (tlen < RTT_TLV_HDR_BYTES || tlen > *len - ofs) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Invalid TLV length for sub_type=%d Tag_order=%d buf_idx=%d "
                     "Tag:%d Len:%d TotalLen:%d\n",
                     sub_type,
                     pos,
                     ofs,
                     tag,
                     tlen,
                     *len);
            return 1;
        }
        if (rtt_wmi_tlv_attr_get(sub_type, (int32_t)pos, &a) != 0) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: No TLV attributes found for sub_type=%d Tag_order=%d\n",
                     sub_type,
                     pos);
            return 1;
        }
        if (tag != a.tag) {
            if (depth == 0 || !a.loop || a.tag != RTT_TLV_TAG_LOOP_END) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: TLV has wrong tag in order for sub_type=%d. Given=%d, "
                         "Expected=%d.\n",
                         sub_type,
                         tag,
                         a.tag);
                return 1;
            }
            rtt_loop_frame &lf = loops[depth - 1];
            rtt_tlv_attr first;
            if (rtt_wmi_tlv_attr_get(sub_type, (int32_t)lf.first, &first) != 0) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Can't get  the first TLV Tag ID (tlv_index:%d) for last "
                         "entered loop start (cnt=%d) for sub_type=%d\n",
                         lf.first,
                         depth,
                         sub_type);
                return 1;
            }
            if (tag != first.tag) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_INFO,
                         "RTTTLV_CHECK_AND_PAD_TLVS: WARN: First TLV Tag ID (%d) for last entered loop start "
                         "(index=%d) doesn't match; skipping this tlv with tag:%d for sub_type=%d",
                         first.tag,
                         lf.start,
                         tag,
                         sub_type);
                ofs += tlen;
                continue;
            }
            if (++lf.reps > lf.max_reps) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Exceeded given max loop count %d, for sub_type:%d "
                         "tlv_index:%d",
                         lf.max_reps,
                         sub_type,
                         pos);
                return 1;
            }
            pos = lf.first;
            continue;
        }
        if (a.loop && tag == RTT_TLV_TAG_LOOP_START) {
            if (tlen != RTT_TLV_HDR_BYTES) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Wrong TLV length %d for loop start for sub_type:%d",
                         tlen,
                         sub_type);
                return 1;
            }
            if (depth >= RTT_TLV_MAX_LOOPS) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Maximum inner loops reached for sub_type:%d",
                         sub_type);
                return 1;
            }
            loops[depth++] = rtt_loop_frame{pos, pos + 1, 1, a.count};
            pos++;
            ofs += tlen;
            continue;
        }
        if (a.loop && tag == RTT_TLV_TAG_LOOP_END) {
            if (tlen != RTT_TLV_HDR_BYTES) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Wrong TLV length %d for loop end for sub_type:%d",
                         tlen,
                         sub_type);
                return 1;
            }
            if (depth == 0) {
                WLAN_LOG(RTT_LOG_MODULE,
                         RTT_LOG_ERR,
                         "RTTTLV_CHECK_AND_PAD_TLVS: ERROR: Loop start and End mismatch for sub_type:%d",
                         sub_type);
                return 1;
            }
            const rtt_loop_frame &lf = loops[--depth];
            /* Every repetition keeps its list position: the ones not sent
             * leave their entries empty. */
            idx += (lf.max_reps - lf.reps) * rtt_wmi_loop_tlv_count(sub_type, lf.start);
            pos++;
            ofs += tlen;
            continue;
        }
        if (TW_VAR(rtt_wmi_tlv_attrs[rtt_wmi_tlv_entry(sub_type) + 1 + pos])) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_ERR,
                     "RTTTLV_CHECK_AND_PAD_TLVS: WARN: ERROR Need to handle this tag ID %d for variable length\n",
                     tag);
            return 1;
        }
        const uint32_t count = a.count == RTT_TLV_COUNT_ONE ? 1u : a.count;
        const uint32_t expect = a.len * count;
        uint32_t pad = 0;
        if (tlen > expect) {
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "RTTTLV_CHECK_AND_PAD_TLVS: WARN: TLV truncated. tlv_size_diff=%d, curr_tlv_len=%d\n",
                     tlen - expect,
                     tlen);
        } else if (tlen < expect) {
            pad = expect - tlen;
            WLAN_LOG(RTT_LOG_MODULE,
                     RTT_LOG_INFO,
                     "RTTTLV_CHECK_AND_PAD_TLVS: WARN: TLV needs padding. tlv_size_diff=-%d\n",
                     pad);
            if (pad > cap - *len)
                return 1;
            const uint32_t tail = ofs + tlen;
            memmove(buf + tail + pad, buf + tail, *len - tail);
            memset(buf + tail, 0, pad);
            *len += pad;
        }
        if (idx >= RTT_TLV_LIST_ENTRIES)
            return 1;
        list->ent[idx].tlv = buf + ofs;
        list->ent[idx].count = count;
        idx++;
        pos++;
        ofs += tlen + pad;
    }
    if (depth != 0) {
        WLAN_LOG(RTT_LOG_MODULE,
                 RTT_LOG_ERR,
                 "RTTTLV_CHECK_AND_PAD_TLVS: Some loop(cnt = %d) didn't ended properly for sub_type:%d",
                 depth,
                 sub_type);
        return 1;
    }
    return 0;
}
