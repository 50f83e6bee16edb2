/*
 * HTT statistics TLV builders of the common layer (see htt_stats_build.h).
 * They run on the thread that serves a statistics request, in whichever
 * image links them, and reach the upload buffer only through the sink.
 */
#include "hostif/htt/htt_stats_build.h"

#include <cstring>

#include "types/le_bytes.h"

using le::wr32;

const htt_stats_view_shape htt_stats_hwq_view[HTT_STATS_HWQ_VIEWS] = {{8, 52}, {10, 40}, {9, 20}};

uint8_t *htt_stats_tlv_open(const htt_stats_sink *sink, uint32_t tag, uint32_t len)
{
    if (sink == nullptr || sink->reserve == nullptr)
        return nullptr;
    uint8_t *p = sink->reserve(sink->req, HTT_STATS_TLV_HDR_BYTES + len);
    if (p == nullptr)
        return nullptr;
    memset(p, 0, HTT_STATS_TLV_HDR_BYTES + len);
    wr32(p, htt_stats_tlv_word(tag, len));
    return p + HTT_STATS_TLV_HDR_BYTES;
}

bool htt_stats_tlv_put(const htt_stats_sink *sink, uint32_t tag, uint32_t len, const uint32_t *lead, uint32_t nlead,
                       const void *src, size_t src_bytes)
{
    uint8_t *p = htt_stats_tlv_open(sink, tag, len);
    if (p == nullptr)
        return false;
    uint32_t at = 0;
    for (uint32_t i = 0; i < nlead && at + 4 <= len; i++, at += 4)
        wr32(p + at, lead[i]);
    if (src != nullptr && at < len)
        memcpy(p + at, src, src_bytes < len - at ? src_bytes : len - at);
    return true;
}

uint32_t htt_stats_queue_mask(uint32_t mask, uint32_t queues)
{
    if (mask == 0 || (uint32_t)__builtin_popcount(mask) > queues)
        return (queues >= 32 ? 0u : 1u << queues) - 1u;
    return mask;
}

bool htt_stats_hwq_tlvs(const htt_stats_sink *sink, uint32_t pdev_field, uint32_t queue, const htt_stats_hwq_words &w,
                        const uint8_t *kinds, uint32_t n)
{
    const uint32_t first = pdev_field | queue << 8;
    if (!htt_stats_tlv_put(sink, HTT_STATS_TAG_HWQ_CNT, HTT_STATS_LEN_HWQ_CNT, &first, 1, w.cnt, 4u * w.cnt_words))
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t k = kinds[i];
        if (k >= HTT_STATS_HWQ_VIEWS)
            continue;
        const htt_stats_view_shape &v = htt_stats_hwq_view[k];
        if (!htt_stats_tlv_put(sink, v.tag, v.len, nullptr, 0, w.view[k], 4u * w.view_words[k]))
            return false;
    }
    return true;
}

bool htt_stats_hwq_walk(const htt_stats_sink *sink, uint32_t pdev_field, uint32_t mask, uint32_t queues,
                        htt_stats_hwq_src_fn src, void *ctx, const uint8_t *kinds, uint32_t n)
{
    const uint32_t m = htt_stats_queue_mask(mask, queues);
    for (uint32_t q = 0; q < 32; q++) {
        if ((m >> q & 1u) == 0)
            continue;
        if (q >= queues)
            return false;
        htt_stats_hwq_words w = {};
        src(ctx, q, &w);
        if (!htt_stats_hwq_tlvs(sink, pdev_field, q, w, kinds, n))
            return false;
    }
    return true;
}

uint8_t *htt_stats_index_rec_open(const htt_stats_sink *sink, uint32_t kind)
{
    uint8_t *p = htt_stats_tlv_open(sink, HTT_STATS_TAG_INDEX_REC, HTT_STATS_LEN_INDEX_REC);
    if (p != nullptr)
        wr32(p, kind);
    return p;
}

htt_stats_index_sel htt_stats_index_selector(uint32_t param0)
{
    const uint32_t idx = (param0 >> 1) & 0xFFu;
    return {(param0 & 1u) != 0 && idx < 255, idx};
}

bool htt_stats_sfm_summary_tlv(const htt_stats_sink *sink, uint32_t pdev_field, const uint32_t words[3],
                               uint32_t clients)
{
    const uint32_t w[5] = {pdev_field, words[0], words[1], words[2], clients};
    return htt_stats_tlv_put(sink, HTT_STATS_TAG_SFM_SUMMARY, HTT_STATS_LEN_SFM_SUMMARY, w, 5, nullptr, 0);
}

bool htt_stats_sfm_client_tlvs(const htt_stats_sink *sink, uint32_t index, const uint32_t words[5],
                               const uint32_t *users, uint32_t nusers, bool with_users)
{
    if (sink == nullptr || sink->reserve == nullptr || (with_users && nusers > 0x3FFu))
        return false;
    const uint32_t client = HTT_STATS_TLV_HDR_BYTES + HTT_STATS_LEN_SFM_CLIENT;
    const uint32_t ulen = with_users ? 4u * nusers : 0u;
    const uint32_t total = client + (with_users ? HTT_STATS_TLV_HDR_BYTES + ulen : 0u);
    uint8_t *p = sink->reserve(sink->req, total);
    if (p == nullptr)
        return false;
    memset(p, 0, total);
    wr32(p, htt_stats_tlv_word(HTT_STATS_TAG_SFM_CLIENT, HTT_STATS_LEN_SFM_CLIENT));
    wr32(p + 4, index);
    for (uint32_t k = 0; k < HTT_STATS_SFM_CLIENT_WORDS; k++)
        wr32(p + 8 + 4 * k, words[k]);
    wr32(p + 28, nusers);
    if (!with_users)
        return true;
    uint8_t *u = p + client;
    wr32(u, htt_stats_tlv_word(HTT_STATS_TAG_SFM_USERS, ulen));
    for (uint32_t k = 0; k < nusers; k++)
        wr32(u + 4 + 4 * k, users[k]);
    return true;
}

bool htt_stats_name_tlv(const htt_stats_sink *sink, const char *name, uint32_t len)
{
    const uint32_t padded = (len + 3u) & ~3u;
    uint8_t *p = htt_stats_tlv_open(sink, HTT_STATS_TAG_NAME, padded);
    if (p == nullptr)
        return false;
    if (name != nullptr)
        memcpy(p, name, len);
    return true;
}
