// The WAL's RTT context on an attached soc: the double-buffered report
// area and the streamed report built in it, the samples and the distance
// they give, the RSSI packing, the saved bursts, the debug command, and
// the receive indications handed to "WLAN RT0" as message 38.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/ddma_host_ring.h"
#include "tests/support/rtt_report.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"

using namespace wal_test;
using ddma_test::logged;
using rtt_report::recorder;
using rtt_report::word;

namespace {

constexpr uint32_t kRt0 = WLAN_THREAD_ID_RT0;
constexpr uint8_t kPeer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t kSelf[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};

class WalRttCtxt : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        c = wal_rtt_ctxt_get(pdev);
        ASSERT_NE(c, nullptr) << "the soc attach makes the context and the pdev attach links it";
        _wal_rtt_init(pdev, recorder::on_ind, recorder::on_report, &rec, &rec.desc, nullptr);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 2, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
    }
    /* A streamed report of one peer with n frame records, closed and
     * handed over. */
    void stream(uint32_t n)
    {
        _wal_report_type2_buffer_init(pdev, 0, 36, 2);
        wal_report_type2_per_peer_report_buff_init(pdev, kPeer, 3, 0, 0);
        wal_rtt_open_frame_list(c);
        for (uint32_t i = 0; i < n; i++)
            ASSERT_NE(wal_rtt_frame_record(c), nullptr);
        wal_report_type2_buffer_update_loop_info(pdev);
        _wal_report_type2_buffer_done(pdev);
    }
    rtt_ctxt *c = nullptr;
    recorder rec;
};

/* ---- the report stream ------------------------------------------------------------------- */

TEST_F(WalRttCtxt, OneHalfReportHasTheStreamLayout)
{
    stream(2);
    ASSERT_EQ(rec.halves.size(), 1u);
    const auto &h = rec.halves[0];
    EXPECT_EQ(h.more, 0u);
    /* golden words: fixed TLV, caller value, report TLV, channel, list
     * start; the per-peer header; the element marker and list start; two
     * frame records; the end marker */
    const std::vector<std::pair<uint32_t, uint32_t>> golden = {
        {0x10, 0x00210018},
        {0x14, 4},
        {0x18, 0x00130000},
        {0x28, 0x00290014},
        {0x2c, 0x00100002},
        {0x38, 36},
        {0x3c, 0x00100004},
        {0x40, 0x002a002c},
        {0x44, 0x33221102},
        {0x48, 0x5544},
        {0x4c, 0x00000302},
        {0x6c, 0x00120004},
        {0x70, 0x00100004},
        {0x74, 0x002b0040},
        {0xb4, 0x002b0040},
        {0xf4, 0x00110004},
    };
    for (const auto &[ofs, w] : golden)
        EXPECT_EQ(word(h.bytes, ofs), w) << "offset 0x" << std::hex << ofs;
    EXPECT_EQ(h.len, 0xf8u - 12u) << "the length counts from offset 12 to the write pointer";
}

TEST_F(WalRttCtxt, ReportLargerThanOneHalfArrivesInSeveralCallbacks)
{
    const uint32_t frames = 70; /* about 4.5 KiB of records */
    stream(frames);
    ASSERT_GE(rec.halves.size(), 3u);
    uint32_t records = 0;
    for (size_t i = 0; i < rec.halves.size(); i++) {
        SCOPED_TRACE(i);
        const auto &h = rec.halves[i];
        EXPECT_EQ(h.more, i + 1 < rec.halves.size() ? 1u : 0u);
        EXPECT_EQ(h.addr, rec.halves[i % 2].addr) << "the halves alternate";
        EXPECT_NE(h.addr, rec.halves[(i + 1) % 2].addr);
        EXPECT_LE(12u + h.len, 2048u) << "nothing is written past a half";
        const uint32_t first = i == 0 ? 0x40u : 40u;
        if (i > 0)
            EXPECT_EQ(word(h.bytes, 40) >> 16, 0x2bu) << "a continuation half's records start at offset 40";
        const auto tl = rtt_report::walk(h.bytes, first);
        ASSERT_FALSE(tl.empty());
        EXPECT_EQ(tl.back().ofs + tl.back().len, 12u + h.len) << "the TLVs fill the report exactly";
        records += rtt_report::count_tag(tl, 0x2b);
    }
    EXPECT_EQ(records, frames);
    EXPECT_EQ(word(rec.halves.back().bytes, 12 + rec.halves.back().len - 4), 0x00110004u);
    EXPECT_EQ(rec.desc, rec.halves.size() % 2 ? rec.halves[1].addr : rec.halves[0].addr)
        << "the descriptor names the half now current";
}

TEST_F(WalRttCtxt, RecordLargerThanWhatAHalfCanHoldGetsNoBuffer)
{
    const struct {
        uint32_t n;
        bool given;
    } cases[] = {{2008, true}, {2009, false}, {4096, false}, {0xFFFFFFFFu, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.n);
        _wal_report_type2_buffer_init(pdev, 0, 36, 2);
        uint8_t *p = _wal_rtt_get_buffer_ptr(c, k.n);
        EXPECT_EQ(p != nullptr, k.given);
        if (p != nullptr) {
            EXPECT_LE(p + k.n, c->cur_buf + WAL_RTT_REPORT_HALF_BYTES);
            EXPECT_GE(p, c->alloc_buff);
        }
    }
}

TEST_F(WalRttCtxt, PeerCountAndLastMeasurementMarkTheHeaders)
{
    _wal_report_type2_buffer_init(pdev, 5, 36, 3);
    for (int i = 0; i < 3; i++) {
        wal_report_type2_per_peer_report_buff_init(pdev, kPeer, 1, 2, 3);
        wal_rtt_open_frame_list(c);
        ASSERT_NE(wal_rtt_frame_record(c), nullptr);
    }
    wal_rtt_update_last_meas(pdev, 1);
    wal_report_type2_buffer_update_loop_info(pdev);
    _wal_report_type2_buffer_done(pdev);
    ASSERT_EQ(rec.halves.size(), 1u);
    const auto &b = rec.halves[0].bytes;
    EXPECT_EQ(word(b, 0x18), 0x00130005u);
    EXPECT_EQ(word(b, 0x2c), 0x00300003u) << "three per-peer headers counted in bits 20-23";
    const auto tl = rtt_report::walk(b, 0x40);
    std::vector<uint32_t> peer_w3;
    for (const auto &t : tl)
        if (t.tag == 0x2a)
            peer_w3.push_back(word(b, t.ofs + 12));
    ASSERT_EQ(peer_w3.size(), 3u);
    EXPECT_EQ(peer_w3[0], 0x0000E101u) << "one frame, a=1, b=2, c=3";
    EXPECT_EQ(peer_w3[2], 0x0001E101u) << "the last header carries the last-measurement bit";
}

TEST_F(WalRttCtxt, CleanCompletesAnEmptyPerPeerHeader)
{
    _wal_report_type2_buffer_init(pdev, 0, 36, 2);
    wal_report_type2_per_peer_report_buff_init(pdev, kPeer, 3, 0, 0);
    wal_rtt_ctxt_clean(pdev);
    wal_report_type2_buffer_update_loop_info(pdev);
    _wal_report_type2_buffer_done(pdev);
    ASSERT_EQ(rec.halves.size(), 1u);
    const auto tl = rtt_report::walk(rec.halves[0].bytes, 0x40);
    EXPECT_EQ(rtt_report::count_tag(tl, 0x2b), 1u) << "one empty frame record";
    EXPECT_EQ(word(rec.halves[0].bytes, 0x4c) & 0xFFu, 1u);
}

/* ---- samples and distance ---------------------------------------------------------------- */

TEST_F(WalRttCtxt, DistanceFromSamples)
{
    struct smp {
        int32_t ps;
        uint32_t tx_bw, rx_bw, tx_ch, rx_ch;
    };
    const struct {
        const char *what;
        uint32_t mode;
        std::vector<smp> s;
        int32_t ret, cm;
    } cases[] = {
        {"mode 2 drops the outlier", 2, {{1000, 0, 0, 0, 0}, {1100, 0, 0, 0, 0}, {200000, 0, 0, 0, 0}}, 0, 15},
        {"mode 0 averages all three", 0, {{1000, 0, 0, 0, 0}, {1100, 0, 0, 0, 0}, {200000, 0, 0, 0, 0}}, 0, 1010},
        {"mode 1 averages all three", 1, {{1000, 0, 0, 0, 0}, {1100, 0, 0, 0, 0}, {200000, 0, 0, 0, 0}}, 0, 1010},
        {"no sample", 2, {}, -1, 0},
        {"-150000 ps is dropped", 0, {{-150000, 0, 0, 0, 0}}, -1, 0},
        {"-149999 ps is kept", 0, {{-149999, 0, 0, 0, 0}}, 0, -2249},
        {"two samples in mode 2 are averaged", 2, {{1000, 0, 0, 0, 0}, {300000, 0, 0, 0, 0}}, 0, 2257},
        {"narrow window at bandwidth code 3",
         2,
         {{200000, 3, 3, 0, 0}, {201000, 3, 3, 0, 0}, {230000, 3, 3, 0, 0}},
         0,
         3007},
        {"smallest chain mean wins",
         2,
         {{200000, 0, 0, 0, 0}, {202000, 0, 0, 0, 0}, {196000, 0, 0, 1, 1}, {198000, 0, 0, 1, 1}},
         0,
         2955},
        {"30 m", 0, {{200000, 0, 0, 0, 0}}, 0, 3000},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 2, 5180, 0, 0, 8);
        for (const smp &s : k.s) {
            c->meas_count++;
            wal_rtt_add_sample(c, s.ps, s.tx_bw, s.rx_bw, s.tx_ch, s.rx_ch);
        }
        int32_t cm = 0;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(rtt_compute_distance(c, k.mode, &cm), k.ret);
        if (k.ret == 0) {
            EXPECT_EQ(cm, k.cm);
            const auto l = logged(seq, "rtt_compute_distance num_meas: %d mean_rtt: %d median_rtt: %d distance_cm: %d");
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ((int32_t)l[0][3], k.cm);
        }
    }
}

TEST_F(WalRttCtxt, ThirtySecondMeasurementAddsNoSample)
{
    for (uint32_t i = 1; i <= 32; i++) {
        c->meas_count = (uint8_t)i;
        wal_rtt_add_sample(c, 1000 + (int32_t)i, 0, 0, 0, 0);
    }
    EXPECT_EQ(c->sample_count, 31u);
    int32_t cm = 0;
    ASSERT_EQ(rtt_compute_distance(c, 0, &cm), 0);
    EXPECT_EQ(cm, 15) << "the mean of 1001 to 1031 ps";
}

TEST_F(WalRttCtxt, RssiBytesAreReportedOffsetOrCapped)
{
    const struct {
        int8_t in[4];
        uint32_t out;
    } cases[] = {
        {{-128, 30, -60, 27}, 0x7F28'7F80u},
        {{-100, -1, 0, 28}, 0x7F64'6300u},
        {{-127, -128, 127, -99}, 0x017F'80E5u},
    };
    for (const auto &k : cases)
        EXPECT_EQ(wal_rtt_pack_rssi(k.in), k.out);
}

/* ---- saved bursts ------------------------------------------------------------------------ */

TEST_F(WalRttCtxt, TwoBurstsAreSavedAndAThirdFindsNoSlot)
{
    uint32_t s0 = 9, s1 = 9, s2 = 9;
    c->burst_idx = 4;
    c->expect_token = 7;
    c->t1 = 0x1234;
    EXPECT_EQ(wal_rtt_save_burst_params(pdev, &s0), 0u);
    c->burst_idx = 10;
    EXPECT_EQ(wal_rtt_save_burst_params(pdev, &s1), 0u);
    EXPECT_EQ(wal_rtt_save_burst_params(pdev, &s2), 1u);
    EXPECT_EQ(s0, 0u);
    EXPECT_EQ(s1, 1u);
    EXPECT_EQ(s2, 9u) << "no slot is given";
    c->burst_idx = 0;
    c->expect_token = 0;
    c->t1 = 0;
    wal_rtt_restore_burst_params(pdev, s0);
    EXPECT_EQ(c->burst_idx, 5u) << "the burst index goes on by one";
    EXPECT_EQ(c->expect_token, 7u);
    EXPECT_EQ(c->t1, 0x1234u);
    wal_rtt_restore_burst_params(pdev, 7); /* ignored */
    EXPECT_EQ(wal_rtt_save_burst_params(pdev, &s2), 0u);
    EXPECT_EQ(s2, 0u) << "the restored slot is free again";
    wal_rtt_free_burst_params(0);
    wal_rtt_free_burst_params(1);
}

/* ---- the debug command ------------------------------------------------------------------- */

TEST_F(WalRttCtxt, UnitTestCommand)
{
    c->debug_cnt[WAL_RTT_CNT_TM_RX_COMP] = 3;
    const struct {
        const char *what;
        std::vector<uint32_t> argv;
        uint32_t ret;
        uint32_t lines;
        uint32_t flag;
    } cases[] = {
        {"no arguments", {}, 17, 0, 0},
        {"command 1 without its value", {1}, 14, 0, 0},
        {"another command", {9}, 17, 0, 0},
        {"command 1 sets the flag", {1, 5}, 0, 0, 1},
        {"command 0 prints the counters", {0}, 0, 8, 1},
        {"command 1 clears the flag", {1, 0}, 0, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_rtt_unit_test(c, (uint32_t)k.argv.size(), k.argv.data()), k.ret);
        const auto l = logged(seq, "wal_rtt_unit_test: debug_cnt[%d] = %d");
        ASSERT_EQ(l.size(), k.lines);
        if (k.lines)
            EXPECT_EQ(l[WAL_RTT_CNT_TM_RX_COMP][1], 3u);
        EXPECT_EQ(c->debug_flags & 1u, k.flag);
    }
    const uint32_t clear[] = {0, 1};
    EXPECT_EQ(wal_rtt_unit_test(c, 2, clear), 0u);
    EXPECT_EQ(c->debug_cnt[WAL_RTT_CNT_TM_RX_COMP], 0u);
}

TEST_F(WalRttCtxt, TheCommandPrintsThePoolCounts)
{
    memset(c->debug_cnt, 0, sizeof(c->debug_cnt));
    std::vector<void *> taken;
    for (uint32_t i = 0; i < 3; i++)
        taken.push_back(wal_rtt_rx_buf_alloc(pdev, 1));
    taken.push_back(wal_rtt_rx_buf_alloc(pdev, 2));
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t show[] = {0};
    ASSERT_EQ(wal_rtt_unit_test(c, 1, show), 0u);
    const auto l = logged(seq, "wal_rtt_unit_test: debug_cnt[%d] = %d");
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[WAL_RTT_CNT_RXIND_ALLOC], std::vector<uint32_t>({WAL_RTT_CNT_RXIND_ALLOC, 3}));
    EXPECT_EQ(l[WAL_RTT_CNT_RXOFLD_ALLOC], std::vector<uint32_t>({WAL_RTT_CNT_RXOFLD_ALLOC, 1}));
    EXPECT_EQ(l[WAL_RTT_CNT_RXIND_UNDER][1], 0u);
    for (void *b : taken)
        wal_rtt_rx_buf_free(b);
}

/* ---- receive indications ----------------------------------------------------------------- */

TEST_F(WalRttCtxt, IndicationReachesRt0AsMessage38)
{
    void *buf = wal_rtt_rx_buf_alloc(pdev, 1);
    ASSERT_NE(buf, nullptr);
    wal_rtt_deliver_rx_ind(pdev, 1, 0x0012, 3, 4, buf);
    const auto msgs = take(kRt0);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WAL_RTT_IND_MSG_ID);
    ASSERT_GE(msgs[0].payload.size(), WAL_RTT_IND_MSG_BYTES);
    wal_rtt_rx_ind_msg m;
    memcpy(&m, msgs[0].payload.data(), sizeof(m));
    EXPECT_EQ(m.id, 1u);
    EXPECT_EQ(m.pdev, pdev);
    EXPECT_EQ(m.data, buf);
    EXPECT_EQ(m.sw_peer_id, 0x12u);
    EXPECT_EQ(m.a, 3u);
    EXPECT_EQ(m.b, 4u);
    wal_rtt_rx_buf_free(buf);
}

TEST_F(WalRttCtxt, FullQueueDropsTheIndicationAndCountsIt)
{
    uint32_t sent = 0;
    for (; sent < 1000 && c->debug_cnt[WAL_RTT_CNT_RXIND_DROP] == 0; sent++)
        wal_rtt_deliver_rx_ind(pdev, 1, 0, 0, 0, nullptr);
    EXPECT_EQ(c->debug_cnt[WAL_RTT_CNT_RXIND_DROP], 1u) << "the image goes on; the drop is counted";
    EXPECT_EQ(take(kRt0).size(), sent - 1);
}

TEST_F(WalRttCtxt, Message38PairsTheFrameWithItsIndication)
{
    const struct {
        const char *what;
        uint16_t frame_seq, ind_seq;
        uint32_t completions, frame_drops;
    } cases[] = {
        {"same sequence completes", 7, 7, 1, 0},
        {"another sequence drops the pending frame", 7, 8, 0, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        memset(c->debug_cnt, 0, sizeof(c->debug_cnt));
        const uint32_t used = wal_rtt_rx_bufs_used();
        uint8_t *frame = (uint8_t *)wal_rtt_rx_buf_alloc(pdev, 2);
        uint8_t *ind = (uint8_t *)wal_rtt_rx_buf_alloc(pdev, 1);
        ASSERT_TRUE(frame && ind);
        memcpy(frame + WAL_RTT_OFLD_SEQ_OFS, &k.frame_seq, 2);
        memcpy(ind, &k.ind_seq, 2);
        c->pending_frame = frame;
        wal_rtt_rx_ind_msg m{};
        m.id = 1;
        m.pdev = pdev;
        m.data = ind;
        _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
        EXPECT_EQ(c->debug_cnt[WAL_RTT_CNT_TM_RX_COMP], k.completions);
        EXPECT_EQ(c->debug_cnt[WAL_RTT_CNT_RXOFLD_DROP], k.frame_drops);
        EXPECT_EQ(c->pending_frame, nullptr);
        if (c->pending_ind != nullptr) {
            wal_rtt_rx_buf_free(c->pending_ind);
            c->pending_ind = nullptr;
        }
        EXPECT_EQ(wal_rtt_rx_bufs_used(), used) << "no buffer is lost";
    }
}

TEST_F(WalRttCtxt, BuffersWithoutTheirOtherHalfGoBackWhenTheMeasurementEnds)
{
    const uint32_t used = wal_rtt_rx_bufs_used();
    c->pending_frame = wal_rtt_rx_buf_alloc(pdev, 2);
    c->pending_ind = wal_rtt_rx_buf_alloc(pdev, 1);
    ASSERT_TRUE(c->pending_frame && c->pending_ind);
    wal_rtt_ctxt_clean(pdev);
    EXPECT_EQ(c->pending_frame, nullptr);
    EXPECT_EQ(c->pending_ind, nullptr);
    EXPECT_EQ(wal_rtt_rx_bufs_used(), used);
    /* a sequence status nobody registered for gives its buffer back */
    for (uint32_t id : {2u, 3u, 4u}) {
        wal_rtt_rx_ind_msg m{};
        m.id = id;
        m.pdev = pdev;
        m.data = wal_rtt_rx_buf_alloc(pdev, 1);
        _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
        EXPECT_EQ(wal_rtt_rx_bufs_used(), used) << id;
        EXPECT_EQ(c->pending_ind, nullptr) << "a sequence status is no indication of a frame";
    }
}

TEST_F(WalRttCtxt, Message38OfAnotherShapeIsIgnored)
{
    wal_rtt_rx_ind_msg m{};
    m.id = 1;
    m.pdev = pdev;
    _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES - 1);
    _wal_rtt_mt_cb(nullptr, nullptr, WAL_RTT_IND_MSG_BYTES);
    m.pdev = reinterpret_cast<wal_pdev *>(&m); /* no pdev of this soc */
    _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
    EXPECT_EQ(c->pending_ind, nullptr);
}

}  // namespace
