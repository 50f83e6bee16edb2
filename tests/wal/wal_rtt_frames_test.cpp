// RTT measurement frames on an attached soc: the send's checks, the
// acknowledgement handlers and the one-sided records of NULL frames, the
// timing-measurement frames of a peer at 30 m with their four timestamps
// and the streamed records they give, the element walk over what the air
// sends, the location elements, the capture arbitration, and the
// Measurement Report elements as tshark reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phy/phyrf_rtt.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/ddma_host_ring.h"
#include "tests/support/pcap_file.h"
#include "tests/support/rtt_frames.h"
#include "tests/support/rtt_report.h"
#include "tests/support/shell.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"
#include "whal/whal_rtt.h"

using namespace wal_test;
using ddma_test::logged;
using rtt_frames::bytes;
using rtt_report::recorder;
using rtt_report::word;

namespace {

constexpr uint8_t kPeer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t kSelf[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
constexpr uint8_t kOther[6] = {0x02, 0x99, 0x99, 0x99, 0x99, 0x99};
constexpr uint8_t kMakerOui[3] = {0x00, 0x03, 0x7F};

struct ack_call {
    uint32_t status, len;
    uint64_t t1, t4;
};

class WalRttFrames : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_rtt_maker_oui_set(kMakerOui);
        c = wal_rtt_ctxt_get(pdev);
        ASSERT_NE(c, nullptr);
        _wal_rtt_init(pdev, recorder::on_ind, recorder::on_report, &rec, &rec.desc, nullptr);
        ack.cb = on_ack;
        ack.arg = this;
        ack.pdev = pdev;
        ack.last_queued = frame_a;
    }
    static void on_ack(void *arg, uint32_t status, uint32_t len, uint64_t t1, uint64_t t4)
    {
        static_cast<WalRttFrames *>(arg)->acks.push_back({status, len, t1, t4});
    }
    /* A NULL frame's status: the acknowledgement rtt_ps after departure. */
    static wal_rtt_tx_status null_status(uint32_t tod_clk, uint32_t rtt_ticks)
    {
        wal_rtt_tx_status st{};
        st.tod_clk = tod_clk;
        st.toa_clk = tod_clk + rtt_ticks;
        st.loc_info[0] = 1;
        return st;
    }
    /* The peer's frame k of a burst (dialog token k + 1, 0 for the last),
     * its offload buffer and then its acknowledgement's indication. */
    void peer_frame(const rtt_frames::distant_peer &p, uint32_t k, uint8_t dialog, uint8_t follow,
                    const bytes &elements = {})
    {
        rtt_frames::tm_frame f{kSelf, kPeer, dialog, follow};
        if (k > 0) {
            f.tod = p.t1(k - 1);
            f.toa = p.t4(k - 1);
        }
        f.elements = elements;
        rx_frame(rtt_frames::build(f), p.arrival_clk(k), (uint16_t)k);
        indication((uint16_t)k, p.ack_clk(k));
    }
    void rx_frame(const bytes &frame, uint32_t arrival_clk, uint16_t seq)
    {
        wal_rtt_rx_desc d{};
        d.pdev = pdev;
        d.valid = 1;
        d.toa_clk = arrival_clk;
        d.rssi[0] = -60;
        d.rssi[1] = d.rssi[2] = d.rssi[3] = -128;
        uint8_t *ofld = (uint8_t *)wal_rtt_rx_buf_alloc(pdev, 2);
        ASSERT_NE(ofld, nullptr);
        memcpy(ofld + WAL_RTT_OFLD_SEQ_OFS, &seq, 2);
        _wal_rtt_tm_rx_hdl(&d, frame.data(), (uint32_t)frame.size(), ofld);
    }
    void indication(uint16_t seq, uint32_t ack_clk)
    {
        wal_rtt_rx_ind_buf *ind = (wal_rtt_rx_ind_buf *)wal_rtt_rx_buf_alloc(pdev, 1);
        ASSERT_NE(ind, nullptr);
        ind->seq = seq;
        ind->tod_clk = ack_clk;
        wal_rtt_rx_ind_msg m{};
        m.id = 1;
        m.pdev = pdev;
        m.data = ind;
        _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
    }
    void stream_open(uint32_t type)
    {
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, type, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        _wal_report_type2_buffer_init(pdev, 0, 36, type);
        wal_report_type2_per_peer_report_buff_init(pdev, kPeer, 3, 0, 0);
    }
    void stream_close()
    {
        wal_report_type2_buffer_update_loop_info(pdev);
        _wal_report_type2_buffer_done(pdev);
    }
    /* The frame records of every half handed over. */
    std::vector<std::pair<const rtt_report::half *, uint32_t>> frame_records() const
    {
        std::vector<std::pair<const rtt_report::half *, uint32_t>> out;
        for (size_t i = 0; i < rec.halves.size(); i++)
            for (const auto &t : rtt_report::walk(rec.halves[i].bytes, i == 0 ? 0x40u : 40u))
                if (t.tag == 0x2b)
                    out.push_back({&rec.halves[i], t.ofs});
        return out;
    }
    /* A word of the current half of the report area. */
    uint32_t rd_report(uint32_t ofs) const
    {
        uint32_t v;
        memcpy(&v, c->cur_buf + ofs, 4);
        return v;
    }
    rtt_ctxt *c = nullptr;
    recorder rec;
    wal_rtt_ack_rec ack{};
    std::vector<ack_call> acks;
    kbf *frame_a = reinterpret_cast<kbf *>(0x1000);
    kbf *frame_b = reinterpret_cast<kbf *>(0x2000);
};

/* ---- sending ---------------------------------------------------------------------------------- */

TEST_F(WalRttFrames, SendRefusesWhatIsNotAnRttFrameAndCapturesWithoutARing)
{
    const char *bad_type = "rtt_local_send() Not a valid rtt frame type, retrun error! txrx_cb_flags: 0x%x";
    const struct {
        const char *what;
        uint32_t flags, report_type;
        uint32_t result;
        bool logged_bad;
    } cases[] = {
        {"no RTT frame bit", 0x1, 1, WAL_RTT_SEND_BAD_TYPE, true},
        {"bits beside the RTT ones", 0x80000008u, 2, WAL_RTT_SEND_BAD_TYPE, true},
        {"report type 0 without the CFR ring", 0x4, 0, WAL_RTT_SEND_NO_CFR_RING, false},
        {"report type 4 without the CFR ring", 0x10, 4, WAL_RTT_SEND_NO_CFR_RING, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t seq = wlan_log_mem_written();
        wal_rtt_report_req req{1, k.report_type, 0, 0};
        EXPECT_EQ(_wal_rtt_local_frame_send_with_rate(pdev, nullptr, 16, nullptr, 0, k.flags, &req, &ack), k.result);
        const auto l = logged(seq, bad_type);
        EXPECT_EQ(l.size(), k.logged_bad ? 1u : 0u);
        if (!l.empty())
            EXPECT_EQ(l[0][0], k.flags);
        EXPECT_EQ(wal_rtt_pdev_ctxt_get(pdev)->req.cfg & 0xFFu, 0u) << "a refused frame prepares nothing";
    }
}

TEST_F(WalRttFrames, ARefusedRttFrameLeavesTheMacAsItWas)
{
    const whal_rtt_chain_cfg *mac = whal_rtt_chain_cfg_get(pdev->mac_id);
    ASSERT_NE(mac, nullptr);
    ASSERT_EQ(mac->prepared, 0u);
    const struct {
        uint32_t flags, report_type;
    } cases[] = {{0x4, 1}, {0x10, 2}, {0x40000, 3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.flags);
        wal_rtt_report_req req{1, k.report_type, 1, 1};
        /* no frame buffer and no peer: the management path refuses it */
        EXPECT_NE(_wal_rtt_local_frame_send_with_rate(pdev, nullptr, 16, nullptr, 0, k.flags, &req, &ack), 0u);
        EXPECT_EQ(mac->prepared, 0u) << "the MAC is not left prepared for a frame that never goes";
        EXPECT_EQ(wal_rtt_pdev_ctxt_get(pdev)->req.cfg & 0xFFu, 0u);
        EXPECT_EQ(ack.last_queued, nullptr) << "no acknowledgement is awaited";
        ack.last_queued = frame_a;
    }
}

/* ---- acknowledgements ------------------------------------------------------------------------- */

TEST_F(WalRttFrames, AcknowledgementHandlersReportFailuresAndIgnoreStaleFrames)
{
    const wal_rtt_tx_status good = null_status(3000, 192);
    wal_rtt_tx_status bad_loc = good;
    bad_loc.loc_info[0] = 0;
    const struct {
        const char *what;
        bool two_sided;
        kbf *frame;
        uint32_t status;
        const wal_rtt_tx_status *st;
        const char *log;
        std::vector<uint32_t> statuses;
    } cases[] = {
        {"no status copy", false, frame_a, 0, nullptr, "TX completion message was dropped. Report failure", {2}},
        {"no status copy, two-sided",
         true,
         frame_a,
         0,
         nullptr,
         "TX completion message was dropped. Report failure",
         {2}},
        {"stale NULL frame",
         false,
         frame_b,
         0,
         &good,
         "Ignore NULL ack for stale entry: brel_buf: %p: last queued NULL frame brel_buf: %p",
         {}},
        {"stale TM frame",
         true,
         frame_b,
         0,
         &good,
         "Ignore TM ack for stale entry: brel_buf: %p: last queued TM frame brel_buf: %p",
         {}},
        {"failure status", false, frame_a, 5, &good, nullptr, {5}},
        {"invalid location information",
         false,
         frame_a,
         0,
         &bad_loc,
         "wal_rtt_tx_ppdu_done(): rx_location_info is found to be invalid",
         {1}},
        {"good NULL frame", false, frame_a, 0, &good, nullptr, {0}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 1, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        acks.clear();
        const uint32_t seq = wlan_log_mem_written();
        wal_rtt_tx_status *copy = k.st != nullptr ? ar_wal_rtt_tx_status_capture(pdev, k.st, 2) : nullptr;
        if (k.st != nullptr)
            ASSERT_NE(copy, nullptr);
        (k.two_sided ? _wal_rtt_tm_ack_hdl : _wal_rtt_null_ack_hdl)(&ack, nullptr, k.frame, k.status, copy);
        std::vector<uint32_t> got;
        for (const auto &a : acks)
            got.push_back(a.status);
        EXPECT_EQ(got, k.statuses);
        if (k.log != nullptr)
            EXPECT_EQ(logged(seq, k.log).size(), 1u);
        if (k.frame == frame_b) {
            const auto l = logged(seq, k.log);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0][1], (uint32_t)(uintptr_t)frame_a) << "the last queued frame is named";
        }
    }
    wal_rtt_tx_status *a = ar_wal_rtt_tx_status_capture(pdev, &good, 2);
    wal_rtt_tx_status *b = ar_wal_rtt_tx_status_capture(pdev, &good, 2);
    EXPECT_TRUE(a != nullptr && b != nullptr) << "every status copy was given back";
    EXPECT_EQ(ar_wal_rtt_tx_status_capture(pdev, &good, 2), nullptr) << "two copies at most";
    EXPECT_EQ(ar_wal_rtt_tx_status_capture(pdev, &good, 1), nullptr) << "only RTT frames are copied";
    wal_rtt_tx_status_free(a);
    wal_rtt_tx_status_free(b);
    _wal_rtt_null_ack_hdl(nullptr, nullptr, frame_a, 0, nullptr);
}

TEST_F(WalRttFrames, TheLocalFrameRecordsTimeStampsCompleteARangingFrame)
{
    // The local-frame path hands its own record: its time stamps, when the
    // MAC gave them with the acknowledgement's arrival, are the frame's
    // t1 and t4; without them a good status is a dropped completion.
    const struct {
        const char *what;
        uint32_t status, ts_valid, toa;
        uint32_t want_status;
        uint64_t want_rtt;
    } cases[] = {
        {"stamped", 0, 1, 3000 + 192, 0, 200000},
        {"no stamps", 0, 0, 3000 + 192, WAL_RTT_ST_DROPPED, 0},
        {"no acknowledgement arrival", 0, 1, 0, WAL_RTT_ST_DROPPED, 0},
        {"not acknowledged", 1, 1, 0, 1, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 1, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        acks.clear();
        wal_local_tx_rec lr{};
        lr.ts_valid = k.ts_valid;
        lr.tod_clk = 3000;
        lr.toa_clk = k.toa;
        _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, k.status, &lr);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].status, k.want_status);
        EXPECT_EQ(acks[0].t4 - acks[0].t1, k.want_rtt);
    }
}

TEST_F(WalRttFrames, AnInitiatorsFtmRequestCompletesWithoutAReportOfItsOwn)
{
    // A two-sided completion of a responder's FTM hands a report of the
    // exchange over; the initiator's own FTM request only returns its
    // time stamps, and the session's report stays open.
    for (const uint8_t ftm_request : {0, 1}) {
        SCOPED_TRACE(ftm_request);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 2, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        rec.halves.clear();
        acks.clear();
        ack.ftm_request = ftm_request;
        wal_local_tx_rec lr{};
        lr.ts_valid = 1;
        lr.tod_clk = 6000;
        lr.toa_clk = 6000 + 96;
        _wal_rtt_tm_ack_hdl(&ack, nullptr, frame_a, 0, &lr);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].status, 0u);
        EXPECT_EQ(acks[0].t4 - acks[0].t1, 100000u);
        EXPECT_EQ(rec.halves.size(), ftm_request ? 0u : 1u);
        EXPECT_EQ(acks[0].len == 0, ftm_request == 1);
    }
    ack.ftm_request = 0;
}

TEST_F(WalRttFrames, OneSidedNullBurstGivesTheDistance)
{
    stream_open(2);
    ack.report_type = 2;
    wal_rtt_set_start_ts(c);
    for (uint32_t i = 0; i < 8; i++) {
        const wal_rtt_tx_status st = null_status(3000 * (i + 1), 192); /* 200000 ps */
        _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    }
    ASSERT_EQ(acks.size(), 8u);
    for (const auto &a : acks)
        EXPECT_EQ(a.t4 - a.t1, 200000u);
    stream_close();
    const auto recs = frame_records();
    ASSERT_EQ(recs.size(), 8u);
    for (const auto &[h, ofs] : recs)
        EXPECT_EQ(word(h->bytes, ofs + 28), 200000u) << "word 7 is the RTT of a one-sided record";
    int32_t cm = 0;
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(rtt_compute_distance(c, 2, &cm), 0);
    EXPECT_EQ(cm, 3000);
    const auto l = logged(seq, "rtt_compute_distance num_meas: %d mean_rtt: %d median_rtt: %d distance_cm: %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>({8, 200000, 200000, 3000}));
}

TEST_F(WalRttFrames, TimestampsCarryOverTheWrap)
{
    const uint64_t wrap = 16777216000000ull, t40 = 1ull << 40;
    const struct {
        uint64_t t1, t2, t3, t4;
        int64_t rtt;
    } cases[] = {
        {t40, 0, 0, t40 - 5, (int64_t)(wrap - 5)},
        {wrap - 100000, 0, 0, 100000, 200000},
        {1000, 0, 0, 201000, 200000},
        {wrap - 100000, 5000, 36250, 131250, 200000},
    };
    for (const auto &k : cases)
        EXPECT_EQ(wal_rtt_two_sided_ps(k.t1, k.t2, k.t3, k.t4), k.rtt) << k.t1 << " " << k.t4;
}

TEST_F(WalRttFrames, TwoSidedCompletionWithAResponderReport)
{
    const struct {
        const char *what;
        uint8_t kind;
        bool report;
        uint32_t w52;
    } cases[] = {
        {"no responder report", 0, false, 0},
        {"kind 3", 3, true, 3},
        {"kind 9 is sign-extended from 4 bits", 9, true, 0xFFFFFFF9u},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 1, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
        c->resp_kind = k.kind;
        c->resp_type = 5;
        rec.halves.clear();
        acks.clear();
        wal_rtt_tx_status st = null_status(6000, 192);
        for (uint32_t i = 0; i < sizeof(st.loc_info); i++)
            st.loc_info[i] = (uint8_t)(i | 1u);
        _wal_rtt_tm_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
        /* the streamed report of one peer and one frame */
        ASSERT_EQ(rec.halves.size(), 1u);
        const auto &h = rec.halves[0].bytes;
        EXPECT_EQ(word(h, 0x40), 0x002a002cu);
        EXPECT_EQ(word(h, 0x4c) & 0x7FFu, 0x301u) << "a = 3, one frame";
        const auto tl = rtt_report::walk(h, 0x40);
        ASSERT_EQ(rtt_report::count_tag(tl, 0x2b), 1u);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].t4 - acks[0].t1, 200000u);
        EXPECT_EQ(acks[0].len, rec.halves[0].len);
        uint32_t type = 0;
        EXPECT_EQ(wal_rtt_get_resp_report_type(c, &type), k.kind);
        EXPECT_EQ(type, k.kind != 0 ? 5u : 0u);
        if (!k.report) {
            EXPECT_EQ(ack.report_buf, nullptr);
            continue;
        }
        ASSERT_NE(ack.report_buf, nullptr);
        const bytes r(ack.report_buf, ack.report_buf + 252);
        const std::vector<std::pair<uint32_t, uint32_t>> golden = {
            {12, 0x001100ec},
            {16, 0x00210018},
            {20, 24},
            {28, 0x3500},
            {40, 0x00380014},
            {52, k.w52},
            {60, 0x00100004},
            {64, 0x002b0040},
            {92, 200000},
            {128, 0x00120078},
            {132, 0x00050004},
            {136, 0x03030101},
            {248, 0x00110004},
        };
        for (const auto &[ofs, w] : golden)
            EXPECT_EQ(word(r, ofs), w) << "offset " << ofs;
        EXPECT_NE(ack.report_buf, c->cur_buf) << "the streamed report did not overwrite it";
    }
}

/* ---- two-sided measurement -------------------------------------------------------------------- */

TEST_F(WalRttFrames, TwoSidedBurstOfAPeerAt30m)
{
    stream_open(2);
    const uint32_t used = wal_rtt_rx_bufs_used();
    rtt_frames::distant_peer p; /* 100000 ps each way: 30 m */
    for (uint32_t k = 0; k < 9; k++)
        peer_frame(p, k, k < 8 ? (uint8_t)(k + 1) : 0, (uint8_t)k);
    stream_close();
    const auto recs = frame_records();
    ASSERT_EQ(recs.size(), 8u) << "the first frame only starts the burst";
    for (const auto &[h, ofs] : recs) {
        const int32_t rtt = (int32_t)(word(h->bytes, ofs + 28) - word(h->bytes, ofs + 24));
        EXPECT_NEAR(rtt, 200000, 1042) << "within one tick of the MAC's clock";
        EXPECT_EQ(word(h->bytes, ofs + 4) & 0xFFu, 40u) << "-60 dBm on chain 0";
    }
    EXPECT_EQ(c->debug_cnt[WAL_RTT_CNT_TM_RX_COMP], 9u);
    ASSERT_EQ(rec.inds.size(), 9u);
    for (uint32_t k = 0; k < 9; k++) {
        SCOPED_TRACE(k);
        EXPECT_NE(rec.inds[k].flags & WAL_RTT_RXS_STREAMED, 0u);
        EXPECT_EQ(rec.inds[k].flags & WAL_RTT_RXS_LAST, k == 8 ? 8u : 0u) << "dialog token 0 ends the burst";
        EXPECT_EQ(rec.inds[k].flags & WAL_RTT_RXS_FOLLOW_MISMATCH, 0u);
    }
    int32_t cm = 0;
    ASSERT_EQ(rtt_compute_distance(c, 2, &cm), 0);
    EXPECT_EQ(cm, 3000);
    EXPECT_EQ(wal_rtt_rx_bufs_used(), used) << "every receive buffer went back";
}

TEST_F(WalRttFrames, EachTwoSidedSampleIsOfTheChainItsExchangeRangedOn)
{
    // The chain the MAC ranges on moves between FTMs, as the initiator's
    // chain iteration moves it: each exchange's sample is kept under the
    // chain its FTM arrived and was acknowledged on, both ways, not the
    // chain in use when its follow-up brings its times; the distance is
    // the smaller of the two chains' means.
    stream_open(2);
    rtt_frames::distant_peer p; /* 100000 ps each way: 30 m */
    const uint32_t chain_of[9] = {0, 0, 1, 1, 0, 0, 1, 1, 0};
    for (uint32_t k = 0; k < 9; k++) {
        wal_rtt_set_chain(pdev, chain_of[k]);
        peer_frame(p, k, k < 8 ? (uint8_t)(k + 1) : 0, (uint8_t)k);
    }
    stream_close();
    ASSERT_EQ(c->sample_count, 8u);
    for (uint32_t j = 0; j < 8; j++) {
        SCOPED_TRACE(j);
        EXPECT_EQ(c->samples[j].tx_ch_idx, chain_of[j]);
        EXPECT_EQ(c->samples[j].rx_ch_idx, chain_of[j]);
    }
    int32_t cm = 0;
    ASSERT_EQ(rtt_compute_distance(c, 2, &cm), 0);
    EXPECT_EQ(cm, 3000);
    wal_rtt_set_chain(pdev, WAL_RTT_CHAIN_RESET);
    EXPECT_EQ(whal_rtt_chain_cfg_get(pdev->mac_id)->selfgen_mode, 0u) << "the MAC's own choice again";
}

TEST_F(WalRttFrames, FollowUpTokenThatDoesNotMatchClearsTheTimestamps)
{
    stream_open(2);
    rtt_frames::distant_peer p;
    peer_frame(p, 0, 1, 0);
    peer_frame(p, 1, 2, 1);
    peer_frame(p, 2, 3, 7); /* names no frame sent */
    EXPECT_EQ(c->t1 | c->t4, 0u);
    ASSERT_EQ(rec.inds.size(), 3u);
    EXPECT_NE(rec.inds[2].flags & WAL_RTT_RXS_FOLLOW_MISMATCH, 0u);
    peer_frame(p, 3, 4, 3);
    peer_frame(p, 4, 5, 4);
    stream_close();
    EXPECT_EQ(frame_records().size(), 3u) << "the mismatched frame gives no record; the ones after it do";
}

TEST_F(WalRttFrames, ReceivedFramesThatFailTheChecksAreDroppedWithTheirBuffer)
{
    stream_open(2);
    rtt_frames::tm_frame good{kSelf, kPeer, 1, 0};
    rtt_frames::tm_frame other_to{kOther, kPeer, 1, 0};
    rtt_frames::tm_frame other_from{kSelf, kOther, 1, 0};
    bytes shortf = rtt_frames::build(good);
    shortf.resize(47); /* one byte short of a frame without elements */
    const struct {
        const char *what;
        bytes frame;
        const char *log;
    } cases[] = {
        {"47 bytes", shortf, nullptr},
        {"another receiver",
         rtt_frames::build(other_to),
         "_wal_rtt_tm_rx_hdl: TM frame not directed to me. Don't process"},
        {"another sender", rtt_frames::build(other_from), "_wal_rtt_tm_rx_hdl: Not a valid TM frame. Don't process"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t used = wal_rtt_rx_bufs_used();
        rx_frame(k.frame, 3000, 1);
        if (k.log != nullptr)
            EXPECT_EQ(logged(seq, k.log).size(), 1u);
        EXPECT_EQ(c->pending_frame, nullptr);
        EXPECT_EQ(wal_rtt_rx_bufs_used(), used) << "the frame's buffer went back";
        EXPECT_TRUE(rec.inds.empty());
    }
}

TEST_F(WalRttFrames, ElementWalkReadsOnlyWhatEachElementHolds)
{
    const uint8_t other_oui[3] = {0x00, 0x10, 0x18};
    const struct {
        const char *what;
        bytes elements;
        bool params, maker;
        uint32_t ext;
    } cases[] = {
        {"parameters", rtt_frames::ftm_params(5, 2, 8), true, false, 0},
        {"parameters cut to 3 bytes", rtt_frames::element(206, {3, 2, 0}), false, false, 0},
        {"extension element", rtt_frames::element(255, {0x44, 0x11, 0x22, 0x33, 0x44}), false, false, 0x44332211},
        {"extension element of 2 bytes", rtt_frames::element(255, {0x44, 0x11}), false, false, 0},
        {"maker vendor element", rtt_frames::vendor(kMakerOui, 2, 1, 1), false, true, 0},
        {"another version", rtt_frames::vendor(kMakerOui, 2, 1, 2), false, false, 0},
        {"another subtype", rtt_frames::vendor(kMakerOui, 2, 2, 1), false, false, 0},
        {"another maker", rtt_frames::vendor(other_oui, 2, 1, 1), false, false, 0},
        {"vendor element of 4 bytes", rtt_frames::element(221, {0x00, 0x03, 0x7F, 2}), false, false, 0},
        {"element longer than the frame", bytes{206, 40, 3, 0, 0}, false, false, 0},
        {"parameters after an empty element",
         rtt_frames::cat({rtt_frames::element(0, {}), rtt_frames::ftm_params(1, 1, 4)}),
         true,
         false,
         0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        rec.inds.clear();
        stream_open(2);
        c->ext_word = 0;
        rtt_frames::tm_frame f{kSelf, kPeer, 1, 0};
        f.elements = k.elements;
        rx_frame(rtt_frames::build(f), 3000, 1);
        indication(1, 3030);
        ASSERT_EQ(rec.inds.size(), 1u);
        EXPECT_EQ(rec.inds[0].has_params, k.params);
        EXPECT_EQ((rec.inds[0].flags & WAL_RTT_RXS_PARAMS) != 0, k.params);
        EXPECT_EQ((rec.inds[0].flags & WAL_RTT_RXS_MAKER) != 0, k.maker);
        EXPECT_EQ(rec.inds[0].ext, k.ext);
        EXPECT_EQ((c->flags & WAL_RTT_F_HT_VHT_ACK) != 0, k.maker) << "a maker device gets HT/VHT acknowledgements";
    }
}

TEST_F(WalRttFrames, ParametersElementSetsTheBurst)
{
    stream_open(2);
    rtt_frames::tm_frame f{kSelf, kPeer, 1, 0};
    f.elements = rtt_frames::ftm_params(5, 2, 12);
    rx_frame(rtt_frames::build(f), 3000, 1);
    indication(1, 3030);
    EXPECT_EQ(c->ftms_per_burst, 12u);
    EXPECT_EQ(c->num_bursts_exp, 2u);
    EXPECT_EQ(c->retry_after, 5u);
}

/* ---- location elements ------------------------------------------------------------------------ */

TEST_F(WalRttFrames, LocationElementsOfThePeerOpenItsFrameList)
{
    stream_open(2);
    wal_rtt_lci_rec lci{};
    lci.latitude = 0x0CD2A4F21ull;
    lci.longitude = 0x3A2F5E7B1ull;
    lci.altitude = 0x2A00;
    lci.lat_unc = lci.lon_unc = 18;
    lci.alt_type = 1;
    uint8_t lci_el[40] = {}, scratch[196];
    wal_rtt_build_lci_report(&lci, lci_el, scratch);
    wal_rtt_civic_rec civ{};
    civ.len = 4;
    memcpy(civ.data, "\x00\x02US", 4);
    uint8_t civ_el[300] = {};
    wal_rtt_build_civic_report(&civ, civ_el);
    const bytes els = rtt_frames::cat({bytes(lci_el, lci_el + 2 + lci_el[1]), bytes(civ_el, civ_el + 2 + civ_el[1])});
    rtt_frames::distant_peer p;
    peer_frame(p, 0, 1, 0, els);
    peer_frame(p, 1, 2, 1, els);
    stream_close();
    ASSERT_EQ(rec.halves.size(), 1u);
    const auto &b = rec.halves[0].bytes;
    const auto tl = rtt_report::walk(b, 0x40);
    ASSERT_GE(tl.size(), 4u);
    EXPECT_EQ(tl[0].tag, 0x2au);
    ASSERT_EQ(tl[1].tag, 0x12u) << "one location TLV before the list";
    const uint32_t want = (4u + (civ_el[1] + 2u) + (lci_el[1] + 2u) + 3u) & ~3u;
    EXPECT_EQ(tl[1].len, want);
    EXPECT_EQ(0, memcmp(b.data() + tl[1].ofs + 4, civ_el, civ_el[1] + 2u)) << "the civic element first";
    EXPECT_EQ(0, memcmp(b.data() + tl[1].ofs + 4 + civ_el[1] + 2, lci_el, lci_el[1] + 2u));
    EXPECT_EQ(word(b, tl[2].ofs), 0x00100004u) << "then the list starts, without the empty marker";
    EXPECT_EQ(rtt_report::count_tag(tl, 0x12), 1u) << "the second frame adds no second location TLV";
}

TEST_F(WalRttFrames, MeasurementReportElementsGoldenBytes)
{
    uint8_t out[300];
    uint8_t scratch[196];
    memset(scratch, 0xAA, sizeof(scratch));
    wal_rtt_lci_rec lci{};
    lci.latitude = 1;
    lci.longitude = 2;
    lci.altitude = 3;
    lci.lat_unc = 0x3F;
    lci.alt_type = 1;
    lci.floor = 2;
    lci.height_above_floor = 0x123456;
    lci.height_unc = 9;
    const struct {
        const char *what;
        bool with_rec;
        uint8_t flags;
        bytes golden;
    } cases[] = {
        {"no record", false, 0, {39, 5, 0, 0, 8, 0, 0}},
        {"record", true, 0, {39,   32,   0, 0, 8, 0,    16, 0x7F, 0, 0, 0,    0,    0x80, 0, 0, 0, 0,
                             0x01, 0x0C, 0, 0, 0, 0x41, 4,  6,    8, 0, 0x56, 0x34, 0x12, 9, 6, 1, 0}},
        {"record with retention", true, 2, {39,   34, 0, 0,    8,    0,    16,   0x7F, 0, 0, 0,    0,
                                            0x80, 0,  0, 0,    0,    0x01, 0x0C, 0,    0, 0, 0x41, 4,
                                            6,    8,  0, 0x56, 0x34, 0x12, 9,    6,    3, 2, 0x34, 0x12}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        memset(out, 0xEE, sizeof(out));
        lci.flags = k.flags;
        lci.retention_expires = 0x1234;
        EXPECT_EQ(wal_rtt_build_lci_report(k.with_rec ? &lci : nullptr, out, scratch), k.golden.size());
        EXPECT_EQ(bytes(out, out + k.golden.size()), k.golden);
        EXPECT_EQ(out[k.golden.size()], 0xEE) << "nothing past the element";
    }
    for (uint8_t s : scratch)
        ASSERT_EQ(s, 0u) << "the scratch buffer is cleared";
    wal_rtt_civic_rec civ{};
    EXPECT_EQ(wal_rtt_build_civic_report(nullptr, out), 8u);
    EXPECT_EQ(bytes(out, out + 8), bytes({39, 6, 0, 0, 11, 0, 0, 0}));
    civ.len = 3;
    memcpy(civ.data, "\x01\x02\x03", 3);
    EXPECT_EQ(wal_rtt_build_civic_report(&civ, out), 11u);
    EXPECT_EQ(bytes(out, out + 11), bytes({39, 9, 0, 0, 11, 0, 0, 3, 1, 2, 3}));
    civ.len = 255;
    EXPECT_EQ(wal_rtt_build_civic_report(&civ, out), 257u) << "the element length stays within a byte";
}

TEST_F(WalRttFrames, TsharkReadsTheLciAndCivicReports)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    wal_rtt_lci_rec lci{};
    lci.latitude = 0x0CD2A4F21ull;
    lci.longitude = 0x3A2F5E7B1ull;
    lci.lat_unc = 18;
    lci.alt_type = 1;
    uint8_t lci_el[40], civ_el[300], scratch[196];
    wal_rtt_build_lci_report(&lci, lci_el, scratch);
    wal_rtt_civic_rec civ{};
    civ.len = 6;
    memcpy(civ.data, "\x00\x02US\x01\x00", 6);
    wal_rtt_build_civic_report(&civ, civ_el);
    /* a radio measurement report action frame carrying both */
    bytes f = {0xD0, 0x00, 0x00, 0x00};
    f.insert(f.end(), kPeer, kPeer + 6);
    f.insert(f.end(), kSelf, kSelf + 6);
    f.insert(f.end(), kSelf, kSelf + 6);
    f.insert(f.end(), {0x20, 0x00, 5, 1, 7});
    f.insert(f.end(), lci_el, lci_el + 2 + lci_el[1]);
    f.insert(f.end(), civ_el, civ_el + 2 + civ_el[1]);
    const std::string path = ::testing::TempDir() + "rtt_meas_report.pcap";
    ASSERT_TRUE(test_support::pcap_write_80211(path, {f}));
    const std::string out = test_support::shell_output(
        "tshark -r " + path +
        " -T fields -E separator=: -E aggregator=, -e wlan.tag.number -e wlan.measure.rep.reptype -e wlan.tag.length "
        "2>/dev/null");
    EXPECT_EQ(out, "39,39:0x08,0x0b:32,12\n") << "two Measurement Report elements, LCI and civic, of the lengths built";
}

/* ---- capture arbitration ---------------------------------------------------------------------- */

TEST_F(WalRttFrames, CaptureArbitrationOfOneFrameReports)
{
    /* type 0 wants a capture the frame did not produce: reported as type 1 */
    _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 0, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
    ack.report_type = 0;
    uint32_t seq = wlan_log_mem_written();
    wal_rtt_tx_status st = null_status(3000, 192);
    _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    auto l = logged(seq, "no CFR/CIR pending for report type %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 0u);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].len, 256u) << "the one-frame report of one chain";
    EXPECT_EQ(rd_report(12), 0x00110000u | (256u - 4u));
    EXPECT_EQ(rd_report(72), 0x002b0040u) << "the frame record at offset 72";
    EXPECT_EQ(rd_report(136), 0x00120008u) << "the RSSI TLV of one chain";
    EXPECT_EQ(rd_report(144), 0x00120078u) << "the location information";
    EXPECT_EQ(rd_report(264), 0x00110004u);

    /* two captured frames before the first report was handed over */
    acks.clear();
    st.cfr_len = 512;
    st.cfr_addr = 0x1'2345'6000ull;
    seq = wlan_log_mem_written();
    _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    EXPECT_TRUE(acks.empty()) << "the report waits for its capture in the ring";
    EXPECT_EQ(c->cfr_pending, 1u);
    st.cfr_addr = 0x1'2345'7000ull;
    _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    l = logged(seq, "CFR/CIR report queue full; CFR/CIR data at 0x%04x%04x will be dropped");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>({1u, 0x23457000u}));
    EXPECT_TRUE(acks.empty()) << "the second frame's report stops";

    /* a capture for a report type that wants none goes on without it */
    _wal_rtt_ctxt_init(pdev, kPeer, kSelf, 1, 5180, 0, WAL_RTT_ACK_NORMAL, 8);
    c->cfr_pending = 0;
    ack.report_type = 1;
    seq = wlan_log_mem_written();
    _wal_rtt_null_ack_hdl(&ack, nullptr, frame_a, 0, ar_wal_rtt_tx_status_capture(pdev, &st, 2));
    EXPECT_EQ(logged(seq, "CFR/CIR pending for report type %d; CFR/CIR data at 0x%04x%04x will be dropped").size(), 1u);
    EXPECT_EQ(acks.size(), 1u);
}

}  // namespace
