/*
 * The statistics types the PCIe-radio image assembles with the common
 * layer's TLV builders (see htt_stats_shared.h).
 */
#include "pcie_radio/platform/htt/htt_stats_shared.h"

#include <cstring>

#include "chips/pcie/mac_stats.h"
#include "hostif/htt/htt_stats_build.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/htt/htt_stats_tlv.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/wal/wal_htt_pdev.h"
#include "pcie_radio/wal/wal_htt_queue_src.h"
#include "pcie_radio/whal/whal_lock.h"

const uint8_t htt_stats_idx_kinds[HTT_STATS_IDX_KINDS] = {0, 1, 3};

namespace {

/* The upload buffer as the builders' sink: a TLV that does not fit a
 * buffer holding others sends it on (status 1, not done) and goes into
 * the next one. */
uint8_t *reserve_on(void *r, uint32_t n)
{
    auto *req = static_cast<htt_stats_req *>(r);
    uint8_t *p = wal_htt_stats_buf_reserve(req, n);
    if (p == nullptr && req->msg != nullptr && req->used != 0 && htt_stats_buf_next(req))
        p = wal_htt_stats_buf_reserve(req, n);
    return p;
}

htt_stats_sink sink_of(htt_stats_req *req) { return {reserve_on, req}; }

uint32_t mac_field(const htt_stats_req *req) { return wal_htt_pdev_mac_id(htt_stats_req_pdev(req)) & 0xFFu; }

void finish(htt_stats_req *req, bool ok) { wal_htt_stats_buf_commit(req, ok ? HTT_STATS_OK : HTT_STATS_MORE, 1); }

uint32_t mac_reg(uint32_t offset) { return hwio_read(plat_main_window + offset); }

void hwq_words(void *, uint32_t q, htt_stats_hwq_words *w)
{
    const wal_hwq_rec &r = wal_hwq_recs[q];
    *w = {r.cnt,
          WAL_HWQ_CNT_WORDS,
          {r.view0, r.view1, r.view2},
          {WAL_HWQ_VIEW0_WORDS, WAL_HWQ_VIEW1_WORDS, WAL_HWQ_VIEW2_WORDS}};
}
const uint8_t k_hwq_kinds[HTT_STATS_HWQ_VIEWS] = {0, 1, 2};

void put_words(uint8_t *p, const uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        p[4 * i] = static_cast<uint8_t>(w[i]);
        p[4 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
        p[4 * i + 2] = static_cast<uint8_t>(w[i] >> 16);
        p[4 * i + 3] = static_cast<uint8_t>(w[i] >> 24);
    }
}

/* The words of kind after the record TLV's first word. */
void idx_fill(uint8_t *p, uint32_t kind, const wal_idx_rec &r)
{
    if (kind < 2) {
        put_words(p + 4, &r.groups[kind][0][0], 20);
        put_words(p + 84, r.further[kind], 4);
        return;
    }
    put_words(p + 4, r.single, WAL_IDX_SINGLE);
    put_words(p + 4 + 4 * WAL_IDX_SINGLE, r.arr[0], 8);
    put_words(p + 36 + 4 * WAL_IDX_SINGLE, r.arr[1], 8);
}

void idx_clear(wal_idx_set &set) { memset(set.rec, 0, sizeof set.rec); }

}  // namespace

void htt_stats_type3(htt_stats_req *req)
{
    if (req->reset) {
        memset(wal_hwq_recs, 0, sizeof wal_hwq_recs);
        return;
    }
    const htt_stats_sink sink = sink_of(req);
    finish(req,
           htt_stats_hwq_walk(&sink,
                              mac_field(req),
                              req->param[0],
                              MAC_HWSCH_QUEUES,
                              hwq_words,
                              nullptr,
                              k_hwq_kinds,
                              HTT_STATS_HWQ_VIEWS));
}

void htt_stats_type8(htt_stats_req *req)
{
    wal_tx_de_htt_src &s = wal_tx_de_src0;
    if (req->reset) {
        memset(s.global, 0, sizeof s.global);
        memset(s.mac_a, 0, sizeof s.mac_a);
        memset(s.mac_b, 0, sizeof s.mac_b);
        return;
    }
    const htt_stats_sink sink = sink_of(req);
    const uint32_t mf = mac_field(req);
    static const uint32_t k_suspended[WAL_TX_DE_GLOBAL_WORDS] = {};
    const uint32_t *global = s.suspended ? k_suspended : s.global;
    finish(req,
           htt_stats_tlv_put(
               &sink, HTT_STATS_TAG_TX_DE_GLOBAL, HTT_STATS_LEN_TX_DE_GLOBAL, &mf, 1, global, sizeof s.global) &&
               htt_stats_tlv_put(
                   &sink, HTT_STATS_TAG_TX_DE_A, HTT_STATS_LEN_TX_DE_A, nullptr, 0, s.mac_a, sizeof s.mac_a) &&
               htt_stats_tlv_put(&sink, HTT_STATS_TAG_TX_DE_B, HTT_STATS_LEN_TX_DE_B, &mf, 1, s.mac_b, sizeof s.mac_b));
}

void htt_stats_type16(htt_stats_req *req)
{
    if (req->reset)
        return;
    const htt_stats_sink sink = sink_of(req);
    const uint32_t mac = wal_htt_pdev_mac_id(htt_stats_req_pdev(req));
    whal_lock(mac);
    const uint32_t counters[3] = {mac_reg(MAC_SFM_CNT0) & MAC_SFM_CNT0_BITS,
                                  mac_reg(MAC_SFM_CNT1) & MAC_SFM_CNT1_BITS,
                                  mac_reg(MAC_SFM_CNT2) & MAC_SFM_CNT2_BITS};
    const bool ok = htt_stats_sfm_client_tlvs(&sink, 0, wal_sfm_ring_words, nullptr, 0, false) &&
                    htt_stats_sfm_summary_tlv(&sink, mac_field(req), counters, HTT_STATS_SFM_SUMMARY_COUNT);
    whal_unlock(mac);
    finish(req, ok);
}

void htt_stats_type22(htt_stats_req *req)
{
    if (req->reset) {
        idx_clear(wal_idx_pdev);
        for (wal_idx_set &p : wal_idx_peer)
            idx_clear(p);
        return;
    }
    const htt_stats_index_sel sel = htt_stats_index_selector(req->param[0]);
    const wal_idx_set *set = &wal_idx_pdev;
    if (sel.one) {
        if (sel.idx >= WAL_IDX_PEERS || !wal_idx_peer[sel.idx].present) {
            wal_htt_stats_buf_commit(req, HTT_STATS_NOT_SUPPORTED, 1);
            return;
        }
        set = &wal_idx_peer[sel.idx];
    }
    const htt_stats_sink sink = sink_of(req);
    for (uint32_t i = 0; i < WAL_IDX_RECS; i++)
        for (uint8_t kind : htt_stats_idx_kinds) {
            uint8_t *p = htt_stats_index_rec_open(&sink, kind | i << 8);
            if (p == nullptr) {
                finish(req, false);
                return;
            }
            idx_fill(p, kind, set->rec[i]);
        }
    finish(req, true);
}
