/*
 * The pdev monitor's per-peer report over HTT (a fake HIF): one message
 * per period with the MAC's type word and a 24-byte record per reported
 * peer, whose five counters the report clears; nothing while the host
 * ring has fewer than 32 bytes free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htt/htt_tgt.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "tests/support/htt_link.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"

namespace {

using htt_link::word;

class WalPeerReport : public ::testing::Test, protected htt_link::rig {
protected:
    void SetUp() override
    {
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        saved_soc_ = *wal_soc_get();
        wal_soc_peer_state *ps = wal_soc_peer_state_get();
        saved_slots_ = ps->slots;
        saved_max_ = ps->max_sw_peer_id;
        ps->slots = slots_;
        ps->max_sw_peer_id = 8;
        wal_pdev_peer_state *pp = wal_pdev_peer_state_get(1);
        saved_bitmap_ = pp->pdev_peer_bitmap;
        pp->pdev_peer_bitmap = bitmap_;
        pdev_.mac_id = 1;
        for (auto &p : wal_soc_get()->pdevs)
            p = nullptr;
        wal_soc_get()->pdevs[0] = &pdev_;
        saved_rpt_ = g_wal_peer_rpt;
        g_wal_peer_rpt.enable = 1;
        g_wal_peer_rpt.type_mask = 0x3; /* peer types 0 and 1 */
        g_wal_peer_rpt.period_ms = 1000;
        g_wal_peer_rpt.format = 2;
        g_wal_peer_rpt.last_ms = (uint32_t)cmnos_time_ms();
        /* Peers 2 and 5 of type 0, peer 3 excluded, peer 4 of type 2,
         * peer 6 without statistics. */
        place(2, 0, true);
        place(3, 0, true);
        q_[3].qpeer_flags = 0x10;
        place(4, 2u << 2, true);
        place(5, 1u << 2, true);
        place(6, 0, false);
        start();
        connect();
    }
    void TearDown() override
    {
        stop();
        kora_sim::set_virtual_clock(was_virtual_);
        g_wal_peer_rpt = saved_rpt_;
        wal_soc_peer_state_get()->slots = saved_slots_;
        wal_soc_peer_state_get()->max_sw_peer_id = saved_max_;
        wal_pdev_peer_state_get(1)->pdev_peer_bitmap = saved_bitmap_;
        *wal_soc_get() = saved_soc_;
    }
    void place(uint16_t id, uint32_t type_flags, bool stats)
    {
        q_[id].sw_peer_id = id;
        q_[id].type_flags = type_flags;
        q_[id].stats = stats ? &cnt_[id] : nullptr;
        slots_[id] = qcache_peer_slot{id, 0, &q_[id]};
        bitmap_[0] |= 1ull << id;
        for (uint16_t i = 0; i < 5; i++)
            cnt_[id].cnt[i] = (uint16_t)(id * 100 + i);
    }
    /* n calls 100.1 ms apart: the millisecond clock converts ticks by a
     * rounded-down factor, so exactly 1000 ms of ticks can read as 999
     * from some starting ticks; ten calls always make a period. */
    void periods(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            kora_sim::advance_ticks(19200ull * 100 + 1920);
            wal_pdev_peer_report(&pdev_);
        }
    }
    std::vector<std::vector<uint8_t>> sent() const { return t2h(); }

    wal_soc saved_soc_{};
    qcache_peer_slot *saved_slots_ = nullptr;
    uint16_t saved_max_ = 0;
    uint64_t *saved_bitmap_ = nullptr;
    wal_peer_rpt_cfg saved_rpt_{};
    qcache_peer_slot slots_[8] = {};
    qcache_peer q_[8] = {};
    wal_peer_rpt_counters cnt_[8] = {};
    uint64_t bitmap_[2] = {};
    wal_pdev pdev_{};
    bool was_virtual_ = false;
};

TEST_F(WalPeerReport, OneMessagePerPeriodWithARecordPerReportedPeer)
{
    periods(9);
    EXPECT_TRUE(sent().empty()) << "less than a period";
    periods(1);
    const auto msgs = sent();
    ASSERT_EQ(1u, msgs.size());
    const std::vector<uint8_t> &m = msgs[0];
    ASSERT_EQ(WAL_PEER_RPT_HDR_BYTES + 2 * WAL_PEER_RPT_REC_BYTES, m.size());
    EXPECT_EQ(0x3Au | 1u << 8 | 2u << 10 | 3u << 19, word(m, 0));
    const uint32_t want[2][6] = {{2, 200, 201, 202, 203, 204}, {5, 500, 501, 502, 503, 504}};
    for (uint32_t r = 0; r < 2; r++)
        for (uint32_t i = 0; i < 6; i++)
            EXPECT_EQ(want[r][i], word(m, 8 + 6 * r + i)) << "record " << r << " word " << i;
    for (uint16_t i = 0; i < 5; i++) {
        EXPECT_EQ(0u, cnt_[2].cnt[i]);
        EXPECT_EQ(0u, cnt_[5].cnt[i]);
        EXPECT_EQ(400u + i, cnt_[4].cnt[i]) << "type 2 is not in the mask";
        EXPECT_EQ(300u + i, cnt_[3].cnt[i]) << "excluded";
    }
    settle();
    periods(10);
    EXPECT_EQ(1u, sent().size()) << "the next period";
}

TEST_F(WalPeerReport, NothingWhileTheHostRingIsNearlyFull)
{
    cmnos_ring_buf *ring = htt_tgt_class_ring(HTT_CLASS_T2H);
    ASSERT_NE(nullptr, ring);
    const uint32_t overhead = htt_tgt_alloc_need(0);
    std::vector<hif_nbuf *> held;
    for (int i = 0; i < 1000; i++) {
        const uint32_t space = cmnos_ring_buf_space(ring);
        if (space < overhead + 32)
            break;
        const uint32_t len = space - overhead > 256 ? 256 : space - overhead - 31;
        hif_nbuf *b = htt_tgt_msg_alloc(len);
        if (b == nullptr)
            break;
        held.push_back(b);
    }
    ASSERT_LT(cmnos_ring_buf_space(ring), overhead + 32);
    periods(10);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(200u, cnt_[2].cnt[0]) << "nothing cleared";
    for (hif_nbuf *b : held)
        htt_tgt_msg_free(b);
    g_wal_peer_rpt.enable = 0;
    periods(10);
    EXPECT_TRUE(sent().empty()) << "the report is off";
}

}  // namespace
