/*
 * TQM statistics for the host.  The command dispatch (wal_tqm_cmn.cpp) and
 * the status processing (wal_tqm.cpp) count into the global block of the
 * TQM context and into the block of the MAC a record or a status names;
 * the host's statistics request of type 6 copies the blocks out, each in
 * its stored order, as TLVs 14, 43, 11, 12, 13 and 15.
 *
 * The producer runs on "WLAN_HIF" from the statistics dispatch with a
 * buffer open; counters are read without locks (a reply is a snapshot).
 * The only host input is parameter 0's thread selection, which selects
 * among the table's rows and never indexes anything.
 */
#include "wal/wal_tqm_stats.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "whal/whal_tsf.h"

namespace {

wal_tqm_pdev_stats g_pdev_stats[WAL_TQM_MACS_MAX];
wal_tqm_glb_stats g_no_ctxt_glb;

/* The WLAN thread table's rows (0 "WLAN_HIF" to 11 "WLAN_HI_PRI_TQM"). */
constexpr uint32_t kThreads = 12;
constexpr uint32_t kAllThreads = 0xFF;

/* Status kinds in the order of by_kind. */
constexpr uint16_t kKinds[WAL_TQM_ST_KINDS] = {
    WAL_TQM_ST_GEN_MPDU_LIST,
    WAL_TQM_ST_GEN_MPDUS,
    WAL_TQM_ST_GEN_MPDUS_B,
    WAL_TQM_ST_REMOVE_MPDU,
    WAL_TQM_ST_REMOVE_MPDU_B,
    WAL_TQM_ST_REMOVE_MSDU,
    WAL_TQM_ST_FLOW_NOT_EMPTY,
    WAL_TQM_ST_MPDU_STATS,
    WAL_TQM_ST_ACKED_MPDU,
    WAL_TQM_ST_ADD_MSDU,
    WAL_TQM_ST_FLOW_REFRESH,
    WAL_TQM_ST_GENERIC,
    WAL_TQM_ST_HEAD_UPDATE,
    WAL_TQM_ST_SYNC,
    WAL_TQM_ST_DESC_THRESHOLD,
    WAL_TQM_ST_UPDATE_FLOW,
    WAL_TQM_ST_UPDATE_MPDUQ,
};

inline void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

/* Tag 14's payload: the selection word, the queues summed, the sum of
 * their statistics rows, then the records they hold for a status, the
 * queues with a flush outstanding, the blocking queues and the queues on
 * command ring 1. */
constexpr uint32_t kCmnWords = 20;
void cmn_words(const wal_pdev *pdev, uint32_t thread_sel, uint32_t *w)
{
    memset(w, 0, kCmnWords * 4);
    const uint32_t thread = thread_sel < kThreads ? thread_sel : kAllThreads;
    w[0] = (wal_htt_stats_pdev_field(pdev) & 0xFFu) | thread << 8;
    constexpr uint32_t kRowWords = sizeof(wal_tqm_cmdq_stats) / 4;
    static_assert(2 + kRowWords + 4 == kCmnWords, "tag 14 holds the selection, the count, a row and four words");
    for (uint32_t g = 0; g < WAL_TQM_GROUPS; g++)
        for (uint32_t id = 0; id < (uint32_t)WAL_TQM_MAX_CMDQ_ID; id++) {
            const wal_tqm_cmdq_row &row = g_wal_tqm_cmdq_tbl[g][id];
            const wal_tqm_cmdq *q = row.cmdq;
            if (q == nullptr || q->mac != pdev->mac_id || (thread != kAllThreads && q->owner != thread))
                continue;
            w[1]++;
            if (q->stats != nullptr) {
                uint32_t s[kRowWords];
                memcpy(s, q->stats, sizeof(s));
                for (uint32_t k = 0; k < kRowWords; k++)
                    w[2 + k] += s[k];
            }
            w[16] += q->cmd_pending;
            w[17] += (q->flags & WAL_TQM_CMDQ_F_FLUSH) ? 1u : 0u;
            w[18] += row.blocking != 0 ? 1u : 0u;
            w[19] += q->ring == 1 ? 1u : 0u;
        }
}

}  // namespace

wal_tqm_pdev_stats *wal_tqm_pdev_stats_get(uint32_t mac)
{
    return mac < WAL_TQM_MACS_MAX ? &g_pdev_stats[mac] : nullptr;
}

wal_tqm_glb_stats *wal_tqm_glb_stats_get(void)
{
    wal_tqm_ctxt *c = wal_tqm_ctxt_get();
    return c != nullptr ? &c->glb : &g_no_ctxt_glb;
}

wal_tqm_pdev_stats *wal_tqm_pdev_stats_of_status(const uint32_t *st)
{
    const uint32_t mac = (st[2] >> WAL_TQM_NUM_MAC_SHIFT) & 3u;
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(mac);
    if (ps == nullptr)
        wal_tqm_glb_stats_get()->mac_unknown++;
    return ps;
}

uint32_t wal_tqm_gen_hist_bucket(uint32_t mpdus)
{
    uint32_t b = 0;
    while (mpdus != 0 && b + 1 < WAL_TQM_GEN_HIST) {
        b++;
        mpdus >>= 1;
    }
    return b;
}

uint32_t wal_tqm_list_hist_bucket(uint32_t mpdus)
{
    if (mpdus < 2)
        return 0;
    if (mpdus < 8)
        return 1;
    if (mpdus < 32)
        return 2;
    return mpdus < 128 ? 3u : 4u;
}

uint32_t wal_tqm_st_kind_index(uint32_t tag)
{
    for (uint32_t i = 0; i < WAL_TQM_ST_KINDS; i++)
        if (kKinds[i] == tag)
            return i;
    return WAL_TQM_ST_KINDS;
}

uint32_t wal_tqm_stats_tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t payload, const uint32_t *words,
                           uint32_t n_words)
{
    uint8_t *p = wal_htt_stats_buf_reserve(req, payload + 4);
    if (p == nullptr)
        return 8;
    put32(p, wal_htt_stats_tlv_hdr(tag, payload));
    for (uint32_t i = 0; i < n_words && 4 * i + 4 <= payload; i++)
        put32(p + 4 + 4 * i, words[i]);
    return 0;
}

void wal_tqm_htt_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (pdev == nullptr || req == nullptr)
        return;
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(pdev->mac_id);
    wal_tqm_glb_stats *glb = wal_tqm_glb_stats_get();
    if (req->reset) {
        memset(glb, 0, sizeof(*glb));
        if (ps != nullptr)
            memset(ps, 0, sizeof(*ps));
        return;
    }
    wal_tqm_pdev_stats none;
    if (ps == nullptr) {
        memset(&none, 0, sizeof(none));
        ps = &none;
    }
    uint32_t cmn[kCmnWords];
    const uint32_t sel = req->param[0];
    cmn_words(pdev, (sel & WAL_TQM_STATS_THREAD_SEL) ? sel & 0xFFu : kAllThreads, cmn);
    uint32_t g[sizeof(wal_tqm_glb_stats) / 4], p[sizeof(wal_tqm_pdev_stats) / 4];
    memcpy(g, glb, sizeof(g));
    memcpy(p, ps, sizeof(p));
    struct part {
        uint32_t tag;
        uint32_t payload;
        const uint32_t *words;
    };
    const part parts[] = {
        {WAL_TQM_TLV_CMN, 80, cmn},
        {WAL_TQM_TLV_ERR, 80, g},
        {WAL_TQM_TLV_GEN_MPDU, 68, p},
        {WAL_TQM_TLV_LIST_MPDU, 52, p + offsetof(wal_tqm_pdev_stats, list_end) / 4},
        {WAL_TQM_TLV_LIST_CNT, 40, p + offsetof(wal_tqm_pdev_stats, list_status) / 4},
        {WAL_TQM_TLV_PDEV, 136, p + offsetof(wal_tqm_pdev_stats, cmd_by_type) / 4},
    };
    for (const part &t : parts)
        if (wal_tqm_stats_tlv(req, t.tag, t.payload, t.words, t.payload / 4) != 0) {
            wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
            return;
        }
    wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
}

/* ---- the packet-log capture of statuses ------------------------------------------------- */

wal_tqm_pktlog_cfg g_wal_tqm_pktlog_cfg = {1, 0, {}};

namespace {

uint32_t mac_timestamp(void)
{
    wal_pdev *pdev = wal_soc_get_pdev(0);
    return pdev != nullptr && pdev->whal != nullptr ? (uint32_t)whal_get_tsf64(pdev->whal, 0) : 0u;
}

struct pktlog_stage {
    uint32_t used;
    uint8_t buf[WAL_TQM_PKTLOG_STAGE_BYTES];
};
/* Status ring 0 ("WLAN_TQM") and ring 1 (its sync thread) stage into the
 * one buffer under its mutex. */
pktlog_stage g_stage;
kora_mutex_t g_stage_lock; /* zero-filled: a free mutex */
wal_tqm_pktlog_stats g_pktlog_stats;

/* The packet log takes kind-2 records from "WLAN_TQM" (and "WLAN TAC0")
 * only; what status ring 1 stages on its own thread waits for the next
 * hand-over there. */
bool may_hand_over(void) { return cmnos_thread_get_current_id() == WLAN_THREAD_ID_TQM; }

/* The record: the packet log's head room (it writes its headers there),
 * then {MAC timestamp, TLV bytes}, then the TLVs. */
void flush_locked(void)
{
    if (g_stage.used == 0)
        return;
    const uint32_t total = WAL_TQM_PKTLOG_HEADROOM + WAL_TQM_PKTLOG_HDR_BYTES + g_stage.used;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, WAL_TQM_PKTLOG_KIND, total) == 0 || data == nullptr) {
        g_pktlog_stats.dropped++;
        WLAN_LOG(7u, 1u, "Dropped tqm ppdu stats due to full QHEAP");
    } else {
        uint8_t *out = static_cast<uint8_t *>(data) + WAL_TQM_PKTLOG_HEADROOM;
        const uint32_t hdr[2] = {mac_timestamp(), g_stage.used};
        memcpy(out, hdr, sizeof(hdr));
        memcpy(out + sizeof(hdr), g_stage.buf, g_stage.used);
        wal_soc_pkt_info_post_ext(&data, WAL_TQM_PKTLOG_KIND, total, 0, 0, 0);
        g_pktlog_stats.records++;
    }
    g_stage.used = 0;
}

bool filtered(uint32_t tag)
{
    const wal_tqm_pktlog_cfg &c = g_wal_tqm_pktlog_cfg;
    for (uint32_t i = 0; i < WAL_TQM_PKTLOG_FILTER_TAGS; i++)
        if ((c.filter_mask >> i) & 1u && c.filter_tags[i] == tag)
            return true;
    return false;
}

}  // namespace

const wal_tqm_pktlog_stats *wal_tqm_pktlog_stats_get(void) { return &g_pktlog_stats; }

void wal_tqm_pktlog_capture(const uint32_t *tlv)
{
    if (tlv == nullptr || !g_wal_tqm_pktlog_cfg.capture || !wal_soc_pktlog_event_enabled(WAL_TQM_PKTLOG_CLASS))
        return;
    const uint32_t tag = (tlv[0] >> 1) & 0x1FFu;
    if (filtered(tag)) {
        g_pktlog_stats.filtered++;
        return;
    }
    /* The length field: 12 bits, or 9 in the routed form (bit 25). */
    const uint32_t len = ((tlv[0] >> 25) & 1u) ? (tlv[0] >> 10) & 0x1FFu : (tlv[0] >> 10) & 0xFFFu;
    const uint32_t bytes = len + 8u;
    if (bytes > WAL_TQM_PKTLOG_STAGE_BYTES)
        return;
    kora_mutex_lock(&g_stage_lock);
    if (g_stage.used + bytes > WAL_TQM_PKTLOG_STAGE_BYTES) {
        if (!may_hand_over()) {
            g_pktlog_stats.dropped++;
            kora_mutex_unlock(&g_stage_lock);
            WLAN_LOG(7u, 1u, "Dropped tqm ppdu stats due to ring full");
            return;
        }
        flush_locked();
    }
    memcpy(g_stage.buf + g_stage.used, tlv, bytes);
    g_stage.used += bytes;
    g_pktlog_stats.staged++;
    kora_mutex_unlock(&g_stage_lock);
}

void wal_tqm_stats_flush(void)
{
    if (__atomic_load_n(&g_stage.used, __ATOMIC_RELAXED) == 0 || !may_hand_over())
        return;
    kora_mutex_lock(&g_stage_lock);
    flush_locked();
    kora_mutex_unlock(&g_stage_lock);
}

void wal_tqm_pktlog_reset(void)
{
    kora_mutex_lock(&g_stage_lock);
    g_stage.used = 0;
    g_pktlog_stats = wal_tqm_pktlog_stats{};
    kora_mutex_unlock(&g_stage_lock);
}
