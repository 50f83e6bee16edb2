/*
 * HTT statistics producers: for each per-pdev statistics type this image
 * answers, the TLVs that go into the request's confirmation buffers, how
 * the request's parameters select them (queue masks, vdev selectors,
 * sub-record choices), and what a reset request clears.
 *
 * Called by the request dispatch (wal_htt_stats.cpp) on "WLAN_HIF" as
 * producer(pdev, request), with a buffer already open.  A producer
 * reserves each TLV at its full size (the bytes it does not write are 0),
 * copies counters from the pdev's statistics sources (wal_htt_stats_src.h)
 * and ends the reply with status 0, or 1 when a TLV did not fit or a
 * parameter was out of range.  A reset request clears the type's counters
 * and sends nothing.  Counters are read without locks: a reply is a
 * snapshot.
 *
 * Host input: queue masks, vdev selectors and parameters come from the
 * host; a queue beyond the last, a vdev index beyond the pdev's vdev table
 * or an unknown sub-record choice ends the reply as described, never an
 * access outside a record.
 *
 * Types 6 (the TQM), 8 (the transmit data engine) and 12 (self-generated
 * frames) go to the transmit path's producers, types 37 (PHY counters and
 * PHY reset statistics) and 38 (the pdev's and its vdevs' counters) to the
 * WAL's pdev producers, type 41 (the multi-link peers) to the WAL's
 * multi-link producer.  Types 18, 20, 28, 34, 39, 47, 54, 65 and 66
 * are produced by the WAL, transmit and receive layers; this module has no
 * producer for them, so they are answered as a type without a producer.
 * Type 55 copies the UMAC recovery's statistics record as the recovery
 * layer keeps it.  Signal values of types 9, 10 and 30 are copied as the
 * WAL keeps them; the receive rate TLVs of types 10 and 30 (35 and 103)
 * carry the soc's PHY histograms (wal_htt_rx_phy_stats.cpp).
 */
#include <cstring>
#include <initializer_list>

#include "hostif/htt/htt_stats_build.h"
#include "hostif/htt/wal_htt_stats.h"
#include "phy/dbg/phyrf_debug_stats.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/umac_recovery.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_ml_peer_stats.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_stats_tlv.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tqm_stats.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_send_selfgen.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_tsf.h"

#define PROD_LOG_MODULE 9
#define PROD_LOG_INFO 1

namespace {

using le::wr32;

/* A TLV of len payload bytes with its header written: the payload, or null
 * when the buffer has no room. */
uint8_t *tlv(wal_htt_stats_req *req, uint32_t tag, uint32_t len)
{
    uint8_t *p = wal_htt_stats_buf_reserve(req, len + 4);
    if (p == nullptr)
        return nullptr;
    wr32(p, wal_htt_stats_tlv_hdr(tag, len));
    return p + 4;
}

/* A TLV whose payload is the leading words, then as many source bytes as
 * fit; false when it did not fit. */
bool put(wal_htt_stats_req *req, uint32_t tag, uint32_t len, std::initializer_list<uint32_t> lead,
         const void *src = nullptr, size_t src_bytes = 0)
{
    uint8_t *p = tlv(req, tag, len);
    if (p == nullptr)
        return false;
    uint32_t at = 0;
    for (uint32_t w : lead) {
        if (at + 4 > len)
            break;
        wr32(p + at, w);
        at += 4;
    }
    if (src != nullptr && at < len)
        memcpy(p + at, src, src_bytes < len - at ? src_bytes : len - at);
    return true;
}

/* Bytes of a source from word w on, bounded by its end. */
template <size_t N>
const uint32_t *from(const uint32_t (&a)[N], size_t w, size_t *bytes)
{
    if (w > N)
        w = N;
    *bytes = (N - w) * 4;
    return a + w;
}

void finish(wal_htt_stats_req *req, bool ok)
{
    wal_htt_stats_buf_commit(req, ok ? WAL_HTT_STATS_COMPLETE : WAL_HTT_STATS_PARTIAL, 1);
}

uint64_t tsf1(wal_pdev *pdev) { return pdev->whal != nullptr ? whal_get_tsf64(pdev->whal, 1) : 0; }

template <typename T>
void zero(T &t)
{
    memset(&t, 0, sizeof(t));
}

/* Copies a TLV from a part at word w (the pdev field first when pf). */
bool part(wal_htt_stats_req *req, uint32_t tag, uint32_t len, const uint32_t (&a)[WAL_HTT_SRC_TX_WORDS], size_t w,
          int64_t pf = -1)
{
    size_t n;
    const uint32_t *s = from(a, w, &n);
    if (pf >= 0)
        return put(req, tag, len, {(uint32_t)pf}, s, n);
    return put(req, tag, len, {}, s, n);
}

/* ---- type 1: transmit ------------------------------------------------------------------ */

void prod_tx(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->tx);
        zero(s->mac_tx_rec);
        s->reset_cnt++;
        s->tx_err[0] = s->tx_err[1] = 0;
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    const uint64_t t = tsf1(pdev);
    s->tx[72] = (uint32_t)t;
    s->tx[73] = (uint32_t)(t >> 32);
    bool ok = part(req, 0, 300, s->tx, 0, pf) && part(req, 1, 12, s->tx, 80) && part(req, 2, 36, s->tx, 83) &&
              part(req, 3, 512, s->tx, 92) && part(req, 177, 100, s->tx, 220) && part(req, 178, 100, s->tx, 245) &&
              put(req, 102, 64, {}, s->mac_tx_rec, sizeof(s->mac_tx_rec)) && part(req, 4, 568, s->tx, 270) &&
              part(req, 67, 40, s->tx, 412);
    for (uint32_t i = 0; ok && i < 3; i++)
        ok = put(req, 129, 244, {i});
    /* The 4 x 7 and 4 x 8 matrices are kept row by row and sent column by
     * column. */
    if (ok) {
        uint8_t *p = tlv(req, 175, 112);
        ok = p != nullptr;
        for (uint32_t r = 0; ok && r < 4; r++)
            for (uint32_t c = 0; c < 7; c++)
                wr32(p + 4 * (c * 4 + r), s->tx[422 + r * 7 + c]);
    }
    if (ok) {
        uint8_t *p = tlv(req, 171, 128);
        ok = p != nullptr;
        for (uint32_t r = 0; ok && r < 4; r++)
            for (uint32_t c = 0; c < 8; c++)
                wr32(p + 4 * (c * 4 + r), s->tx[450 + r * 8 + c]);
    }
    ok = ok && part(req, 200, 640, s->tx, 482);
    finish(req, ok);
}

/* ---- type 5: errors and interrupt digests --------------------------------------------------- */

const char *const g_umac_src_names[WHAL_UMAC_INT_IDS] = {"APB",
                                                         "CXC_CE",
                                                         "MEM",
                                                         "WBM0",
                                                         "WBM1",
                                                         "WBM2",
                                                         "REO0",
                                                         "REO1",
                                                         "REO2",
                                                         "REO3",
                                                         "REO4",
                                                         "TCL0",
                                                         "TCL1",
                                                         "TQM0",
                                                         "TQM1",
                                                         "TQM2",
                                                         "GXI"};
const char *const g_mac_src_names[17] = {"CRYPTO",
                                         "TXDMA",
                                         "RXDMA",
                                         "TXPCU",
                                         "RXPCU0",
                                         "PDG",
                                         "HWSCH0",
                                         "HWSCH1",
                                         "HWSCH2",
                                         "MXI",
                                         "AMPI",
                                         "RRI",
                                         "APB0",
                                         "TXOLE",
                                         "RXOLE",
                                         "APB1",
                                         "RXPCU1"};
constexpr uint32_t kErrSources = 17;

/* One 54 TLV: the source's 8-character name, its error bits, its count. */
bool err_src_tlv(wal_htt_stats_req *req, const char *name, uint32_t bits, uint32_t count)
{
    uint8_t *p = tlv(req, 54, 16);
    if (p == nullptr)
        return false;
    strncpy(reinterpret_cast<char *>(p), name, 8);
    wr32(p + 8, bits);
    wr32(p + 12, count);
    return true;
}

void prod_err(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    whal_mac_int_state *mi = whal_mac_int_state_get(pdev->mac_id);
    if (req->reset) {
        if (mi != nullptr)
            memset(mi, 0, sizeof(*mi));
        s->reset_cnt++;
        zero(s->err_cnt);
        zero(s->soc_err);
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    bool ok = put(req, 56, 196, {pf, s->err_cnt[0], s->err_cnt[1], s->err_cnt[2]}, s->tx_err, sizeof(s->tx_err));
    const whal_umac_int_state *ui = whal_umac_int_state_get();
    for (uint32_t i = 0; ok && ui != nullptr && i < kErrSources && i < WHAL_UMAC_INT_IDS; i++)
        if (ui->count[i] != 0)
            ok = err_src_tlv(req, g_umac_src_names[i], ui->err[i], ui->count[i]);
    for (uint32_t i = 0; ok && mi != nullptr && i < kErrSources && i < WHAL_MAC_INT_IDS; i++)
        if (mi->count[i] != 0)
            ok = err_src_tlv(req, g_mac_src_names[i], mi->err[i], mi->count[i]);
    uint32_t rec[10] = {};
    if (mi != nullptr)
        memcpy(rec, mi, sizeof(rec));
    ok = ok && put(req, 66, 48, {pf}, rec, sizeof(rec));
    ok = ok && put(req, 192, 24, {}, s->soc_err, sizeof(s->soc_err));
    if (ok) {
        /* The snapshot is refreshed from the interrupt record first. */
        if (mi != nullptr)
            memcpy(s->err_snapshot, mi, sizeof(*mi) < sizeof(s->err_snapshot) ? sizeof(*mi) : sizeof(s->err_snapshot));
        uint8_t *p = tlv(req, 89, 688);
        ok = p != nullptr;
        if (ok) {
            p[0] = (uint8_t)pf;
            memcpy(p + 4, s->err_snapshot, sizeof(s->err_snapshot));
        }
    }
    finish(req, ok);
}

/* ---- type 2: receive ------------------------------------------------------------------- */

void prod_rx(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->rx);
        s->reset_cnt++;
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    bool ok = part(req, 28, 320, s->rx, 0) && part(req, 29, 64, s->rx, 80) && part(req, 30, 64, s->rx, 96) &&
              part(req, 31, 44, s->rx, 112) && part(req, 32, 16, s->rx, 123) && part(req, 33, 16, s->rx, 127);
    if (ok) {
        uint8_t *p = tlv(req, 77, 64);
        ok = p != nullptr;
        if (ok)
            memcpy(p, s->rx + 131, 14 * 4);
    }
    ok = ok && part(req, 78, 64, s->rx, 145) && put(req, 68, 180, {pf, s->rx[161] & 0xFFFFu}, s->rx + 162, 43 * 4);
    finish(req, ok);
}

/* ---- queue masks (types 3 and 4) ---------------------------------------------------------- */

/* A hardware queue's record: 20 counters, then the words of view kinds 0
 * (13), 2 (5) and 1 (11), which this image sends in that order. */
void hwq_words(void *ctx, uint32_t q, htt_stats_hwq_words *w)
{
    const uint32_t *r = static_cast<const wal_pdev_htt_src *>(ctx)->hwq[q];
    *w = {r, 20, {r + 20, r + 38, r + 33}, {13, 11, 5}};
}
const uint8_t k_hwq_kinds[] = {0, 2, 1};

void prod_hwq(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->hwq);
        return;
    }
    const htt_stats_sink sink = wal_htt_stats_sink(req);
    finish(req,
           htt_stats_hwq_walk(&sink,
                              wal_htt_stats_pdev_field(pdev),
                              req->param[0],
                              WAL_HTT_SRC_HWQ,
                              hwq_words,
                              s,
                              k_hwq_kinds,
                              sizeof k_hwq_kinds));
}

void prod_schq(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->schq);
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    const uint32_t mask = htt_stats_queue_mask(req->param[0], WAL_HTT_SRC_SCHQ);
    for (uint32_t q = 0; q < 32; q++) {
        if ((mask >> q & 1u) == 0)
            continue;
        /* A queue beyond the last stops here; the dispatch ends the reply
         * with status 2, the TLVs already written included. */
        if (q >= WAL_HTT_SRC_SCHQ)
            return;
        const uint32_t *r = s->schq[q];
        if (!put(req, 37, 8, {pf, (uint32_t)cmnos_time_us()}) || !put(req, 36, 116, {pf | q << 8}, r, 28 * 4) ||
            !put(req, 39, 56, {}, r + 28, 14 * 4) || !put(req, 44, 56, {}, r + 42, 14 * 4) ||
            !put(req, 86, 80, {}, r + 56, 20 * 4) || !put(req, 87, 144, {}, r + 76, 36 * 4) ||
            !put(req, 100, 28, {}, r + 112, 7 * 4)) {
            finish(req, false);
            return;
        }
    }
    finish(req, true);
}

/* ---- types 9, 10, 26, 30, 57, 60: rate and receive copies ----------------------------------- */

void prod_tx_rate(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->tx);
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    bool ok;
    if (req->param[0] == 0)
        ok = part(req, 34, 1908, s->tx, 0, pf) && part(req, 144, 484, s->tx, 480);
    else if (req->param[0] == 1)
        ok = part(req, 135, 524, s->tx, 0, pf);
    else {
        finish(req, false);
        return;
    }
    if (ok) {
        const uint64_t t = tsf1(pdev);
        s->tx[640] = (uint32_t)t;
        s->tx[641] = (uint32_t)(t >> 32);
        ok = part(req, 162, 152, s->tx, 608);
    }
    finish(req, ok);
}

void prod_rx_rate(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->rx);
        wal_htt_rx_phy_rate_reset();
        return;
    }
    uint8_t *p = tlv(req, 35, 1984);
    if (p != nullptr) {
        wr32(p, wal_htt_stats_pdev_field(pdev));
        wal_htt_rx_phy_rate_fill(p);
    }
    finish(req, p != nullptr && part(req, 163, 64, s->rx, 500));
}

void prod_trigger(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->rx);
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    if (req->param[0] == 0)
        finish(req, part(req, 94, 476, s->rx, 600, pf) && part(req, 95, 28, s->rx, 720));
    else if (req->param[0] == 1)
        finish(req, part(req, 143, 616, s->rx, 600) && part(req, 156, 28, s->rx, 760));
    else
        finish(req, false);
}

void prod_rx_rate_ext(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->rx);
        wal_htt_rx_phy_ext_reset();
        return;
    }
    uint8_t *p = tlv(req, 103, 1096);
    if (p != nullptr) {
        wr32(p, wal_htt_stats_pdev_field(pdev));
        wal_htt_rx_phy_ext_fill(p);
    }
    finish(req, p != nullptr);
}

void prod_ul_trigger(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->rx);
        return;
    }
    finish(req, part(req, 143, 616, s->rx, 600) && part(req, 156, 28, s->rx, 760));
}

void prod_tx_small(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->tx);
        return;
    }
    finish(req, put(req, 187, 28, {wal_htt_stats_pdev_field(pdev)}, s->tx + 700, 6 * 4));
}

/* ---- vdev selectors (types 17, 22, 59) ------------------------------------------------------- */

/* The vdevs a request names: one (selected), or every present one. */
struct vdev_sel {
    bool one;
    uint32_t idx;
};

vdev_sel vdev_selector(const wal_htt_stats_req *req)
{
    const htt_stats_index_sel sel = htt_stats_index_selector(req->param[0]);
    return {sel.one, sel.idx};
}

bool vdev_present(const wal_pdev *pdev, uint32_t idx)
{
    return pdev->vdev_table != nullptr && idx < pdev->max_vdevs && pdev->vdev_table[idx] != nullptr;
}

/* Runs fn for the selected vdev (the per-vdev records) or for every
 * present vdev (the pdev's records); ends the reply itself. */
template <typename F>
void for_vdevs(wal_pdev *pdev, wal_htt_stats_req *req, F fn)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    const vdev_sel sel = vdev_selector(req);
    if (sel.one) {
        if (!vdev_present(pdev, sel.idx) || sel.idx >= s->vdevs) {
            wal_htt_stats_end_tlv110(req);
            return;
        }
        finish(req, fn(s->vdev_a + sel.idx * WAL_HTT_SRC_VDEV_A, s->vdev_b + sel.idx * WAL_HTT_SRC_VDEV_B));
        return;
    }
    bool ok = true;
    for (uint32_t i = 0; ok && i < pdev->max_vdevs; i++)
        if (vdev_present(pdev, i))
            ok = fn(reinterpret_cast<const uint8_t *>(s->pdev_a), reinterpret_cast<const uint8_t *>(s->pdev_b));
    finish(req, ok);
}

void vdev_a_reset(wal_pdev *pdev)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    zero(s->pdev_a);
    zero(s->pdev_a2);
    if (s->vdev_a != nullptr)
        memset(s->vdev_a, 0, s->vdevs * WAL_HTT_SRC_VDEV_A);
}

/* Four 74 TLVs: user index, five counters and two more, the set in word 9. */
bool users_tlvs(wal_htt_stats_req *req, const uint8_t *rec, uint32_t set)
{
    for (uint32_t u = 0; u < 4; u++) {
        uint8_t *p = tlv(req, 74, 36);
        if (p == nullptr)
            return false;
        wr32(p, u);
        memcpy(p + 4, rec + 256 + u * 28, 28);
        wr32(p + 32, set);
    }
    return true;
}

void prod_vdev_tx(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset) {
        vdev_a_reset(pdev);
        return;
    }
    const uint32_t choice = req->param[1];
    for_vdevs(pdev, req, [&](const uint8_t *a, const uint8_t *) {
        const uint32_t A = WAL_HTT_SRC_VDEV_A;
        bool ok = true;
        switch (choice) {
        case 0: ok = put(req, 25, 1732, {}, a, A) && put(req, 130, 592, {}, a, A); break;
        case 2: ok = put(req, 106, 296, {}, a, A) && put(req, 107, 1184, {}, a, A); break;
        case 5: ok = put(req, 106, 296, {}, a, A); break;
        case 6: ok = put(req, 107, 1184, {}, a, A); break;
        case 7: ok = put(req, 133, 296, {}, a, A) && put(req, 134, 1184, {}, a, A); break;
        case 8: ok = put(req, 133, 296, {}, a, A); break;
        case 9: ok = put(req, 134, 1184, {}, a, A); break;
        default: break;
        }
        if (ok && (choice == 0 || choice == 2 || choice == 5))
            ok = users_tlvs(req, a, 3);
        if (ok && (choice == 7 || choice == 8))
            ok = users_tlvs(req, a, 4);
        return ok;
    });
}

void prod_vdev_ul(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset) {
        vdev_a_reset(pdev);
        return;
    }
    for_vdevs(pdev, req, [&](const uint8_t *a, const uint8_t *) {
        return put(req, 133, 296, {}, a, WAL_HTT_SRC_VDEV_A) && put(req, 134, 1184, {}, a, WAL_HTT_SRC_VDEV_A) &&
               users_tlvs(req, a, 4);
    });
}

void prod_vdev_mu(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->pdev_b);
        if (s->vdev_b != nullptr)
            memset(s->vdev_b, 0, s->vdevs * WAL_HTT_SRC_VDEV_B);
        return;
    }
    const htt_stats_sink sink = wal_htt_stats_sink(req);
    for_vdevs(pdev, req, [&](const uint8_t *, const uint8_t *b) {
        for (uint32_t sel = 0; sel < 4; sel++)
            if (!htt_stats_tlv_put(&sink,
                                   HTT_STATS_TAG_INDEX_REC,
                                   HTT_STATS_LEN_INDEX_REC,
                                   &sel,
                                   1,
                                   b + sel * 132,
                                   WAL_HTT_SRC_VDEV_B - sel * 132))
                return false;
        return true;
    });
}

/* ---- type 19: periodic history ---------------------------------------------------------------- */

void prod_hist(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->hist_1000);
        zero(s->hist_100);
        zero(s->hist_cum);
        s->hist_entries = WAL_HTT_SRC_HIST;
        return;
    }
    const uint32_t pw = wal_htt_stats_pdev_field(pdev);
    uint32_t groups = req->param[0] & 7u;
    if (groups == 0)
        groups = 7;
    struct grp {
        uint32_t tag, records, interval;
        const wal_htt_hist_entry *e;
    };
    const grp g[3] = {{70, WAL_HTT_SRC_HIST, 1000, s->hist_1000},
                      {71, WAL_HTT_SRC_HIST, 100, s->hist_100},
                      {72, 1, 0xFFFFFFFFu, &s->hist_cum}};
    bool ok = true;
    for (uint32_t i = 0; ok && i < 3; i++) {
        if ((groups >> i & 1u) == 0)
            continue;
        ok = put(req, g[i].tag, 16, {pw, g[i].records, 0xFFu, g[i].interval});
        for (uint32_t r = 0; ok && r < g[i].records; r++)
            ok = put(req, 73, 36, {}, g[i].e[r].cnt, sizeof(g[i].e[r].cnt));
    }
    finish(req, ok);
}

/* ---- type 23: spatial reuse --------------------------------------------------------------- */

void prod_sr(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->sr);
        zero(s->sr_b);
        return;
    }
    const wal_htt_sr_block &r = s->sr;
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " non_srg_opportunities  = %d ", r.non_srg_opportunities);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_non_srg_ppdu_tried = %d ", r.num_non_srg_ppdu_tried);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_non_srg_ppdu_success=%d ", r.num_non_srg_ppdu_success);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " srg_opportunities=%d ", r.srg_opportunities);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_srg_ppdu_tried=%d ", r.num_srg_ppdu_tried);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_srg_ppdu_success=%d ", r.num_srg_ppdu_success);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " psr_opportunities=%d ", r.psr_opportunities);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_psr_ppdu_tried=%d ", r.num_psr_ppdu_tried);
    WLAN_LOG(PROD_LOG_MODULE, PROD_LOG_INFO, " num_psr_ppdu_success=%d ", r.num_psr_ppdu_success);
    uint8_t *p = tlv(req, 88, 124);
    if (p == nullptr) {
        finish(req, false);
        return;
    }
    wr32(p, wal_htt_stats_pdev_field(pdev));
    wr32(p + 4, pdev->mac_id);
    wr32(p + 8, r.num_non_srg_ppdu_tried + r.num_srg_ppdu_tried + r.num_psr_ppdu_tried);
    wr32(p + 12, r.non_srg_opportunities + r.srg_opportunities + r.psr_opportunities);
    memcpy(p + 16, &r, 9 * 4);
    memcpy(p + 52, r.rest, sizeof(r.rest));
    memcpy(p + 80, s->sr_b, 11 * 4);
    finish(req, true);
}

/* ---- smaller records ------------------------------------------------------------------------ */

/* Statistics type 31 (TLV tag 108): three sets of 14 counters, 2 of 8
 * counters (the other 6 stay 0) and the record's further arrays. */
void prod_counter_sets(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->counter_sets);
        return;
    }
    uint8_t *p = tlv(req, 108, 508);
    if (p != nullptr) {
        memcpy(p, s->counter_sets, 42 * 4);           /* 14 + 14 + 14 counters */
        memcpy(p + 168, s->counter_sets + 42, 2 * 4); /* 2 of 8 counters; the other 6 stay 0 */
        memcpy(p + 200, s->counter_sets + 44, (69 - 44) * 4);
    }
    finish(req, p != nullptr);
}

/* Statistics type 35 (TLV tag 119): the soc's per-MAC and soc words. */
void prod_soc_mac_words(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->soc_mac_words);
        return;
    }
    finish(req, put(req, 119, 20, {}, s->soc_mac_words, sizeof(s->soc_mac_words)));
}

/* Statistics type 40 (TLV tag 128, five times): each selector's counter
 * arrays. */
void prod_selector_arrays(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->selector_arrays);
        return;
    }
    bool ok = true;
    for (uint32_t sel = 0; ok && sel < 5; sel++) {
        uint8_t *p = tlv(req, 128, 744);
        ok = p != nullptr;
        if (ok) {
            wr32(p, sel);
            memcpy(p + 4, s->selector_arrays + sel * 69, 69 * 4);
            wr32(p + 121 * 4, 2);
        }
    }
    finish(req, ok);
}

/* Types 45 (selector 0: the WHAL reset state) and 55 (selector 1: the
 * UMAC recovery statistics). */
void reset_state_stats(wal_pdev *pdev, wal_htt_stats_req *req, uint32_t selector)
{
    if (selector == 1) {
        umac_recovery_stats *us = umac_recovery_stats_get();
        if (req->reset) {
            zero(*us);
            return;
        }
        finish(req, put(req, 179, 92, {}, us, sizeof(*us)));
        return;
    }
    whal_reset_state *rs = whal_reset_state_get(pdev->mac_id);
    uint32_t w[11] = {};
    if (rs != nullptr)
        memcpy(w, rs, sizeof(w) < sizeof(*rs) ? sizeof(w) : sizeof(*rs));
    if (req->reset) {
        if (rs != nullptr)
            rs->state = 0;
        return;
    }
    finish(req, put(req, 155, 40, {w[0], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]}));
}

void prod_reset_state(wal_pdev *pdev, wal_htt_stats_req *req) { reset_state_stats(pdev, req, 0); }

void prod_umac_recovery(wal_pdev *pdev, wal_htt_stats_req *req) { reset_state_stats(pdev, req, 1); }

/* Statistics type 46 (TLV tag 158): the main counters block by selector. */
void prod_main_counters(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->tx);
        zero(s->rx);
        return;
    }
    const uint32_t pf = wal_htt_stats_pdev_field(pdev);
    const uint32_t p0 = req->param[0];
    static const uint32_t sels[5][3] = {{0, 0, 0}, {0, 4, 3}, {0, 5, 3}, {1, 4, 4}, {1, 5, 4}};
    bool ok = true;
    for (uint32_t i = 0; ok && i < 5; i++) {
        const bool first = i < 3;
        if (first ? !(p0 == 0 || p0 == 1) : !(p0 == 0 || p0 == 2))
            continue;
        ok = put(req,
                 158,
                 152,
                 {pf, sels[i][0], sels[i][1], sels[i][2], 16, s->tx[800 + i] & 0xFFFFu},
                 s->tx + 810 + 16 * i,
                 16 * 4);
    }
    finish(req, ok);
}

void prod_pdev_tables(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    finish(req, part(req, 164, 1228, s->tx, 0, wal_htt_stats_pdev_field(pdev)));
}

void prod_hw_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        wal_pdev_stats_reset();
        zero(s->hw_stats);
        return;
    }
    finish(req, put(req, 165, 296, {}, s->hw_stats, sizeof(s->hw_stats)));
}

/* Statistics type 50 (TLV tags 166 and 129): tables reported empty. */
void prod_zero_tables(wal_pdev *, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    bool ok = put(req, 166, 384, {});
    for (uint32_t i = 0; ok && i < 3; i++)
        ok = put(req, 129, 244, {i});
    finish(req, ok);
}

/* Statistics type 51 (TLV tags 167 and 135): the transmit rate tables. */
void prod_tx_rate_tables(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    finish(req, part(req, 167, 448, s->tx, 0) && part(req, 135, 524, s->tx, 0, wal_htt_stats_pdev_field(pdev)));
}

/* The calibration timing report of the PHY debug module (word 0 the TLV
 * header); a pdev without a PHY handle gets the TLV zeroed and a partial
 * reply. */
void prod_cal(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    static uint32_t body[PHYRF_DBG_COLD_BOOT_CAL_WORDS];
    memset(body, 0, sizeof(body));
    phyrf_phy_ctx *phy = pdev != nullptr ? pdev->phy : nullptr;
    phyrf_debug_ColdBootCal(phy, body);
    const bool ok = put(req, 193, sizeof(body) - 4, {}, body + 1, sizeof(body) - 4);
    finish(req, ok && phy != nullptr);
}

/* Statistics type 63 (TLV tag 190): four counters of a small record. */
void prod_small_counters(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->small_counters);
        return;
    }
    finish(req, put(req, 190, 16, {}, s->small_counters, sizeof(s->small_counters)));
}

/* Statistics type 64 (TLV tag 191): six 28-byte entries. */
void prod_entry_table(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->entry_table);
        return;
    }
    finish(req, put(req, 191, 168, {}, s->entry_table, 168));
}

/* Statistics type 68 (TLV tag 199): one word and three interleaved arrays
 * of 16. */
void prod_interleaved_arrays(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->interleaved_arrays);
        return;
    }
    finish(req, put(req, 199, 196, {}, s->interleaved_arrays, sizeof(s->interleaved_arrays)));
}

}  // namespace

/* ---- type 29: control-path statistics -------------------------------------------------------- */

void ctrl_path_stats_dbg(wal_pdev *pdev, wal_htt_stats_req *req)
{
    wal_pdev_htt_src *s = wal_pdev_htt_src_get(pdev);
    if (req->reset) {
        zero(s->ctrl_path);
        zero(s->filter_addr);
        s->filter_en = 0;
        return;
    }
    if (req->param[0] & 1u) {
        uint32_t lo, hi = 0;
        memcpy(&lo, s->filter_addr, 4);
        memcpy(&hi, s->filter_addr + 4, 2);
        WLAN_LOG(PROD_LOG_MODULE,
                 PROD_LOG_INFO,
                 "ctrl_path_stats_dbg: mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x\n",
                 lo,
                 hi);
        uint8_t want[6];
        const uint32_t p1 = req->param[1], p2 = req->param[2];
        memcpy(want, &p1, 4);
        want[4] = (uint8_t)p2;
        want[5] = (uint8_t)(p2 >> 8);
        if (memcmp(want, s->filter_addr, 6) != 0) {
            zero(s->ctrl_path);
            memcpy(s->filter_addr, want, 6);
        }
        s->filter_en = 1;
    }
    uint8_t *p = tlv(req, 101, 136);
    if (p != nullptr) {
        memcpy(p, s->filter_addr, 6);
        memcpy(p + 8, s->ctrl_path, 128);
    }
    finish(req, p != nullptr);
}

void wal_htt_ul_user_hist_update(wal_htt_ul_user_hist *hist, uint32_t mask)
{
    const uint32_t n = (uint32_t)__builtin_popcount(mask);
    if (n >= 1 && n <= 16)
        hist->count[n - 1]++;
    hist->last_mask = (uint16_t)mask;
}

uint32_t wal_htt_stats_pdev_field(const wal_pdev *pdev)
{
    if (pdev->mac_id != 0)
        return 0xFFu;
    const whal_dev *w = whal_get_soc_ctx();
    return w != nullptr ? w->pmac_id : 0u;
}

wal_htt_stats_producer_t wal_htt_stats_producer(uint32_t type)
{
    switch (type) {
    case WAL_HTT_STATS_TYPE_TX: return prod_tx;
    case WAL_HTT_STATS_TYPE_RX: return prod_rx;
    case WAL_HTT_STATS_TYPE_HWQ: return prod_hwq;
    case WAL_HTT_STATS_TYPE_SCHQ: return prod_schq;
    case WAL_HTT_STATS_TYPE_ERR: return prod_err;
    case WAL_TQM_HTT_STATS_TYPE: return wal_tqm_htt_stats;
    case WAL_TX_DE_HTT_STATS_TYPE: return wal_tx_de_htt_stats;
    case WAL_HTT_STATS_TYPE_TX_RATE: return prod_tx_rate;
    case WAL_HTT_STATS_TYPE_RX_RATE: return prod_rx_rate;
    case WAL_TX_SELFGEN_HTT_STATS_TYPE: return wal_tx_selfgen_stats_tlvs;
    case WAL_HTT_STATS_TYPE_SRING_INFO: return wal_htt_sring_info_stats;
    case WAL_HTT_STATS_TYPE_SFM_INFO: return wal_htt_sfm_info_stats;
    case WAL_HTT_STATS_TYPE_VDEV_TX: return prod_vdev_tx;
    case WAL_HTT_STATS_TYPE_HIST: return prod_hist;
    case WAL_HTT_STATS_TYPE_VDEV_MU: return prod_vdev_mu;
    case WAL_HTT_STATS_TYPE_SR: return prod_sr;
    case WAL_HTT_STATS_TYPE_TRIGGER: return prod_trigger;
    case WAL_HTT_STATS_TYPE_CTRL_PATH: return ctrl_path_stats_dbg;
    case WAL_HTT_STATS_TYPE_RX_RATE_EXT: return prod_rx_rate_ext;
    case WAL_HTT_STATS_TYPE_COUNTER_SETS: return prod_counter_sets;
    case WAL_HTT_STATS_TYPE_SOC_MAC_WORDS: return prod_soc_mac_words;
    case WAL_HTT_STATS_TYPE_PDEV_B: return wal_htt_stats_pdev_b;
    case WAL_HTT_STATS_TYPE_PDEV_C: return wal_htt_stats_pdev_c;
    case WAL_HTT_STATS_TYPE_PDEV_LIST: return wal_htt_stats_pdev_list;
    case WAL_HTT_STATS_TYPE_PHY: return wal_htt_stats_phy;
    case WAL_HTT_STATS_TYPE_PDEV_VDEVS: return wal_htt_stats_pdev_a;
    case WAL_HTT_STATS_TYPE_SELECTOR_ARRAYS: return prod_selector_arrays;
    case WAL_HTT_STATS_TYPE_ML_PEERS: return wal_ml_peer_stats_upload;
    case WAL_HTT_STATS_TYPE_RESET_STATE: return prod_reset_state;
    case WAL_HTT_STATS_TYPE_MAIN_COUNTERS: return prod_main_counters;
    case WAL_HTT_STATS_TYPE_PDEV_TABLES: return prod_pdev_tables;
    case WAL_HTT_STATS_TYPE_HW_STATS: return prod_hw_stats;
    case WAL_HTT_STATS_TYPE_ZERO_TABLES: return prod_zero_tables;
    case WAL_HTT_STATS_TYPE_TX_RATE_TABLES: return prod_tx_rate_tables;
    case WAL_HTT_STATS_TYPE_CAL: return prod_cal;
    case WAL_HTT_STATS_TYPE_UMAC_RECOVERY: return prod_umac_recovery;
    case WAL_HTT_STATS_TYPE_TX_SMALL: return prod_tx_small;
    case WAL_HTT_STATS_TYPE_VDEV_UL: return prod_vdev_ul;
    case WAL_HTT_STATS_TYPE_UL_TRIGGER: return prod_ul_trigger;
    case WAL_HTT_STATS_TYPE_SMALL_COUNTERS: return prod_small_counters;
    case WAL_HTT_STATS_TYPE_ENTRY_TABLE: return prod_entry_table;
    case WAL_HTT_STATS_TYPE_INTERLEAVED_ARRAYS: return prod_interleaved_arrays;
    default: return nullptr;
    }
}
