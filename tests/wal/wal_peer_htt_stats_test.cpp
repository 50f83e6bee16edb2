// A peer's HTT statistics on a peer laid by hand, with the confirmations
// the image sends decoded by the host peer: the details TLV's words
// (golden) for the peer kinds and the multi-link word, the tag-60 rate
// window on the virtual clock, a deleting peer, and the reset by mask.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/htt_link.h"
#include "tests/support/log_records.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_htt_stats.h"
#include "wal/wal_peer_ops.h"
#include "wal/wal_peer_services.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

using namespace wal_test;

namespace {

constexpr uint16_t kId = 7;             /* the hand-laid peer's id */
// Kept per ten microseconds because one microsecond is 19.2 ticks, which an integer can't hold.
constexpr uint64_t kTicksPer10Us = 192; /* the 19.2 MHz system counter */

// Puts the hand-laid peer of the base fixture together with a host that decodes what is sent up. A
// test sets fields on the peer, calls ask() or request(), and compares the decoded confirmations.
// request() builds the request, runs the handler and commits it if it is not yet done. ask() wraps
// it for tests that need just the TLVs. The counters of kId live outside the fixture, so both
// SetUp and TearDown zero them.
class PeerHttStats : public WalHandPeerTest, protected htt_link::rig {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before building on a half-made peer.
        if (HasFatalFailure())
            return;
        start();
        connect();
        wal_htt_stats_reset_state();
        wal_htt_stats_handlers_init();
        *wal_peer_htt_counters_get(kId) = wal_peer_htt_counters{};
        threads_.install({WLAN_THREAD_ID_TAC0, "WLAN TAC0"});
    }
    void TearDown() override
    {
        threads_.restore();
        // One test points this at an array on its own stack, so it is dropped before the base
        // class takes the peer down.
        peer_.sw_peer_key = nullptr;
        *wal_peer_htt_counters_get(kId) = wal_peer_htt_counters{};
        wal_htt_stats_reset_state();
        stop();
        WalHandPeerTest::TearDown();
    }
    /* One request for the peer's mask; the TLVs of its confirmations. */
    std::vector<host::htt_stats_tlv> ask(uint32_t mask, uint32_t id = kId)
    {
        // The id sits from bit 1 up in the first parameter, so peer 7 goes out as 14. TLVs of
        // several confirmations are joined in order, which lets a test index them without caring
        // how they were split.
        std::vector<host::htt_stats_tlv> out;
        for (const auto &c : request(id << 1, mask, true))
            out.insert(out.end(), c.tlvs.begin(), c.tlvs.end());
        return out;
    }
    /* One request as the dispatch makes it, the confirmations it caused. */
    std::vector<host::htt_stats_conf> request(uint32_t param0, uint32_t mask, bool open)
    {
        settle();
        wal_htt_stats_req req{};
        req.type = WAL_HTT_STATS_TYPE_PEER;
        req.param[0] = param0;
        req.param[1] = mask;
        // The two halves differ, so a confirmation that swapped them would not read
        // 0x1122334455667788.
        req.cookie_lo = 0x55667788u;
        req.cookie_hi = 0x11223344u;
        req.pending = 1;
        // Statistics requests need a buffer for their TLVs; the reset requests pass false and go
        // without one. EXPECT is used because the gtest ASSERT macros can't return from a function
        // that has a result.
        if (open)
            EXPECT_TRUE(wal_htt_stats_buf_open(&req, 4096));
        wal_htt_peer_stats(&req);
        // A handler that has already finished the request sets done, and committing is then left
        // out.
        if (!req.done)
            wal_htt_stats_commit_if_ready(&req);
        return confs();
    }
    /* The confirmations sent since the last call. */
    std::vector<host::htt_stats_conf> confs()
    {
        std::vector<host::htt_stats_conf> out;
        for (const auto &m : t2h()) {
            host::htt_stats_conf c;
            EXPECT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), c));
            out.push_back(c);
        }
        settle();
        return out;
    }
    std::vector<msg> take_peer_thread() { return threads_.take(WLAN_THREAD_ID_TAC0); }
    stand_in_threads threads_;
    // Index 0 here is the TLV's word 1, so a word numbered n in the comments is found at n - 1.
    // The copy avoids reading bytes through a misaligned pointer, and a tail shorter than four
    // bytes is dropped.
    static std::vector<uint32_t> words(const host::htt_stats_tlv &t)
    {
        std::vector<uint32_t> w(t.value.size() / 4);
        memcpy(w.data(), t.value.data(), w.size() * 4);
        return w;
    }
};

struct kind_case {
    const char *what;
    uint32_t type_flags;
    uint32_t kind;
};

// An empty mask still brings the details TLV. The first case sets the type-1 and TDLS flags
// together and expects kind 1, so type 1 wins. Word 3 comes to 0x01FF0105: vdev 5 in the low byte,
// a 1 at bit 8 and the address index from bit 16. Word 8 is 0x7FFE for a peer without multi-link:
// bit 0 clear, with the id and link index fields all ones.
TEST_F(PeerHttStats, DetailsTlvCarriesThePeersWordsInItsLayout)
{
    q_.location = 1u | 5u << QPEER_LOC_VDEV_SHIFT;
    q_.ast_index = 0x1FF;
    q_.qpeer_flags = 0x1000;
    peer_.peer_flgs = 0xA5;
    const kind_case cases[] = {
        {"type-1 peer", QPEER_T_TYPE1 | QPEER_T_TDLS_ON_STA, 1},
        {"TDLS peer", QPEER_T_TDLS_ON_STA, 2},
        {"plain peer", QPEER_T_QOS, 0},
    };
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.what);
        q_.type_flags = c.type_flags;
        const auto t = ask(0);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].tag, 61u);
        /* Words 1-9; no address entry at 0x1FF, so the address words are 0. */
        EXPECT_EQ(words(t[0]),
                  (std::vector<uint32_t>{
                      c.kind, kId, 5u | 1u << 8 | 0x1FFu << 16, 0, 0, 0xA5, 0x1000, 0xFFFu << 1 | 3u << 13, 0}));
    }
}

TEST_F(PeerHttStats, MultiLinkLinkCarriesItsPeerIdAndLinkIndex)
{
    wal_ml_peer ml{};
    ml.id_word = 0x123u << WAL_ML_ID_ID_SHIFT;
    q_.ml_peer = &ml;
    q_.qpeer_flags = QPEER_F_ML_LINK;
    q_.type_flags = 2u << QPEER_T_ML_LINK_IDX_SHIFT;
    const auto t = ask(0);
    ASSERT_EQ(t.size(), 1u);
    // Bit 0 marks the link, the id starts at bit 1 and the link index at bit 13: 1 | 0x246 |
    // 0x4000 = 0x4247.
    EXPECT_EQ(words(t[0])[7], 1u | 0x123u << 1 | 2u << 13);
    q_.ml_peer = nullptr;
}

TEST_F(PeerHttStats, ADeletingOrUnknownPeerLogsAndAddsNothing)
{
    // Either flag alone is enough to hide the peer. Mask 0x39D asks for bits 0, 2, 3, 4, 7, 8 and
    // 9, and not even the details TLV may come back.
    for (uint32_t flags : {QPEER_F_DELETE_IN_PROGRESS, QPEER_F_DELETE_CONFIRMED}) {
        q_.qpeer_flags = flags;
        // Taken before the request, so that records left by an earlier round are not counted.
        const uint32_t seq = log_records::mark();
        EXPECT_TRUE(ask(0x39D).empty()) << flags;
        EXPECT_EQ(log_records::of(seq, "qpeer is NULL for sw_peer_id: %u"),
                  (std::vector<std::vector<uint32_t>>{{kId}}));
    }
    q_.qpeer_flags = 0;
    for (uint32_t id : {0u, 9u, 63u, 64u, 0xFFFFu}) {
        const uint32_t seq = log_records::mark();
        EXPECT_TRUE(ask(0x1, id).empty()) << id;
        EXPECT_EQ(log_records::of(seq, "qpeer is NULL for sw_peer_id: %u").size(), 1u) << id;
    }
}

TEST_F(PeerHttStats, RateWindowClosesAfterSixtySecondsAndReopens)
{
    // The clock mode outlives the test, so the earlier mode is kept and put back at the end.
    const bool was = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(kId);
    // The first request with bit 0 opens the window as a side effect; a start of 0 stands for no
    // open window.
    ASSERT_EQ(ask(1).size(), 2u);
    const uint64_t opened = c->window_start_us;
    ASSERT_NE(opened, 0u);
    c->cur[0] = 10, c->cur[1] = 20, c->cur[2] = 30, c->cur[3] = 4;
    // Multiplied before the division so that the fraction of 19.2 ticks per microsecond is lost
    // once, at the end, and not per microsecond.
    kora_sim::advance_ticks((WAL_PSTAT_RATE_WINDOW_US - 1) * kTicksPer10Us / 10);
    auto t = ask(1);
    EXPECT_EQ(c->window_start_us, opened) << "one microsecond short of the window";
    EXPECT_EQ(c->cur[0], 10u);
    // 192 ticks are ten microseconds, enough to carry the clock from just short of the window's
    // end to past it.
    kora_sim::advance_ticks(kTicksPer10Us);
    // The request that finds the window over closes it: cur moves to last, cur restarts, and the
    // same answer already reports the moved figures. It opens no new window, which takes one more
    // request.
    t = ask(1);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(c->window_start_us, 0u) << "closed";
    EXPECT_EQ(std::vector<uint16_t>(c->last, c->last + 4), (std::vector<uint16_t>{10, 20, 30, 4}));
    EXPECT_EQ(std::vector<uint16_t>(c->cur, c->cur + 4), (std::vector<uint16_t>{0, 0, 0, 0xFFFF}));
    const auto w = words(t[1]);
    EXPECT_EQ(w[0], kId);
    // Two 16-bit figures share a word, the earlier one in the low half: 10 and 20 give 0x0014000A.
    EXPECT_EQ(w[3], 10u | 20u << 16) << "the last window's figures";
    EXPECT_EQ(w[4], 30u | 4u << 16);
    ask(1);
    EXPECT_NE(c->window_start_us, 0u) << "the next request opens a new window";
    kora_sim::set_virtual_clock(was);
}

/* Word 19 of tag 60 is the seconds since the more recent of the peer's two
 * activity stamps, on its pdev's global TSF. */
TEST_F(PeerHttStats, RateTlvCarriesTheSecondsSinceThePeersLastActivity)
{
    const bool was = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    whal_dev mac{};
    mac.regs = WHAL_PMAC0_REGS;
    pdev_.whal = &mac;
    // The cases count back from this reading, and the virtual clock keeps it from drifting before
    // the request. The second case depends on that: at 999999 us the answer is 0 seconds, and one
    // microsecond more would make it 1.
    const uint32_t now = wal_pdev_get_global_tsf32(&mac);
    uint8_t *act = data_ + WAL_PEER_DATA_ACT_OFF + WAL_PEER_ACT_TSF32_OFF;
    const struct {
        const char *what;
        // Stamps are 32-bit microseconds and the subtraction may wrap below zero, which is
        // harmless for ages under 2^32 us, about 71 minutes. The hour in the last case still fits.
        uint32_t stamp0, stamp1;
        uint32_t seconds;
    } cases[] = {
        {"the second stamp is the more recent", now - 30000000u, now - 7500000u, 7},
        {"the first stamp is the more recent", now - 999999u, now - 4000000u, 0},
        {"an hour ago", now - 3600000000u, now - 3600000000u, 3600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(act, &c.stamp0, 4);
        memcpy(act + 4, &c.stamp1, 4);
        const auto t = ask(1);
        EXPECT_EQ(t.size(), 2u);
        // Not an ASSERT, because leaving early would skip the cleanup below: pdev_.whal would keep
        // pointing at the local mac and the clock would stay virtual.
        if (t.size() == 2 && t[1].tag == WAL_PSTAT_TAG_RATE)
            EXPECT_EQ(words(t[1])[WAL_PSTAT_RATE_IDLE_WORD - 1], c.seconds);
        else
            ADD_FAILURE() << "no rate TLV";
    }
    memset(act, 0, 8);
    pdev_.whal = nullptr;
    kora_sim::set_virtual_clock(was);
}

// Each single-bit row shows that one mask bit clears its own block and no other; 0x38C sets bits
// 2, 3, 7, 8 and 9 together. For tx and rx the clear covers a fixed length, 576 and 664 bytes, and
// any byte beyond it must keep the 0xEE fill.
TEST_F(PeerHttStats, ResetClearsOnlyTheMaskedCounters)
{
    struct reset_case {
        uint32_t mask;
        size_t tx_cleared, rx_cleared;
        bool totals, ext, ids;
    } cases[] = {
        {1u << 2, 576, 0, false, false, false},
        {1u << 3, 0, 664, false, false, false},
        {1u << 7, 0, 0, true, false, false},
        {1u << 8, 0, 0, false, true, false},
        {1u << 9, 0, 0, false, false, true},
        {0x38C, 576, 664, true, true, true},
    };
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(kId);
    for (const reset_case &r : cases) {
        SCOPED_TRACE(r.mask);
        memset(c, 0xEE, sizeof(*c));
        wal_htt_stats_req req{};
        // The handler is called directly with the reset field set, so this checks the clearing
        // alone, without a cookie or confirmation.
        req.reset = 1;
        req.param[0] = kId << 1;
        req.param[1] = r.mask;
        wal_htt_peer_stats(&req);
        const uint8_t *tx = reinterpret_cast<const uint8_t *>(c->tx);
        const uint8_t *rx = reinterpret_cast<const uint8_t *>(c->rx);
        for (size_t i = 0; i < sizeof(c->tx); i++)
            ASSERT_EQ(tx[i], i < r.tx_cleared ? 0u : 0xEEu) << "tx byte " << i;
        for (size_t i = 0; i < sizeof(c->rx); i++)
            ASSERT_EQ(rx[i], i < r.rx_cleared ? 0u : 0xEEu) << "rx byte " << i;
        EXPECT_EQ(c->totals[7], r.totals ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(c->ext[22], r.ext ? 0u : 0xEEEEEEEEu) << "92 bytes: all 23 words";
        EXPECT_EQ(c->ids[1], r.ids ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(c->cur[0], 0xEEEEu) << "bit 0 not asked";
    }
    *c = wal_peer_htt_counters{};
}

TEST_F(PeerHttStats, TypeFlagThreeIsSetAndClearedOnLiveEntriesOnly)
{
    // Starting from another flag shows that set and clear leave the neighbouring bits as they
    // were.
    q_.type_flags = QPEER_T_QOS;
    wal_peer_type_flag3_set(kId);
    EXPECT_EQ(q_.type_flags, QPEER_T_QOS | WAL_PEER_TYPE_FLAG3);
    wal_peer_type_flag3_clear(kId);
    EXPECT_EQ(q_.type_flags, QPEER_T_QOS);
    // 0x10007 has 7 in its low 16 bits, so an id cut to 16 bits before the lookup would wrongly
    // hit the live peer.
    for (uint32_t id : {0u, 9u, 64u, 0xFFFFu, 0x10007u}) {
        wal_peer_type_flag3_set(id);
        EXPECT_EQ(q_.type_flags, QPEER_T_QOS) << id;
    }
}

/* Word 8 bit 21 mirrors bit 20 of the hardware peer record's third word. */
TEST_F(PeerHttStats, DetailsCarryTheHardwareRecordsBit)
{
    alignas(4) uint32_t rec[192] = {};
    peer_.sw_peer_key = rec;
    // No bits, bit 20 alone, then all bits but 20: the last shows that no other bit of the
    // record's word leaks through. With bit 20 set, word 8 is 0x207FFE.
    for (uint32_t w2 : {0u, 1u << 20, ~(1u << 20)}) {
        SCOPED_TRACE(w2);
        rec[2] = w2;
        const auto t = ask(0);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(words(t[0])[7], 0xFFFu << 1 | 3u << 13 | (w2 == 1u << 20 ? 1u << 21 : 0u));
    }
}

/* The host's reset request clears the named peer's masked counters and is
 * answered by one empty complete confirmation with its cookie; a peer the
 * soc lacks is answered the same and nothing is cleared. */
TEST_F(PeerHttStats, HostResetRequestClearsAndCompletes)
{
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(kId);
    struct host_reset_case {
        const char *what;
        uint32_t id;
        bool cleared;
    } cases[] = {{"the peer", kId, true}, {"an unknown id", 9, false}, {"an id past the table", 0xFFFF, false}};
    for (const host_reset_case &k : cases) {
        SCOPED_TRACE(k.what);
        memset(c, 0xEE, sizeof(*c));
        // Here the reset is asked for by a flag beside the id in the first parameter, as a host
        // sends it, and not through the reset field.
        const auto cs = request(k.id << 1 | WAL_PSTAT_REQ_RESET, 1u << 2 | 1u << 9, false);
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(cs[0].status, (int)WAL_HTT_STATS_COMPLETE);
        EXPECT_TRUE(cs[0].done);
        EXPECT_TRUE(cs[0].tlvs.empty());
        EXPECT_EQ(cs[0].cookie, 0x1122334455667788ull);
        EXPECT_EQ(c->tx[0], k.cleared ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(c->ids[1], k.cleared ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(c->rx[0], 0xEEEEEEEEu) << "bit 3 not asked";
        EXPECT_TRUE(take_peer_thread().empty()) << "no message without bit 18";
    }
    *c = wal_peer_htt_counters{};
}

/* With bit 18 the reset goes to the pdev's first peer thread ("WLAN TAC0"
 * here) as message 92; the request itself sends nothing, the message
 * clears and confirms. */
TEST_F(PeerHttStats, ResetOnThePeersThreadConfirmsFromThere)
{
    wal_peer_htt_counters *c = wal_peer_htt_counters_get(kId);
    memset(c, 0xEE, sizeof(*c));
    EXPECT_TRUE(request(kId << 1 | WAL_PSTAT_REQ_RESET | WAL_PSTAT_REQ_ON_PEER_THREAD, 1u << 3, false).empty());
    EXPECT_EQ(c->rx[0], 0xEEEEEEEEu) << "not yet cleared";
    const auto m = take_peer_thread();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_PEER_STATS_RESET_MSG_ID);
    // The message holds the 64-bit cookie, then the id and the mask. The id is stored plain, 7 and
    // not the shifted 14 of the request.
    ASSERT_EQ(m[0].payload.size(), 16u);
    uint64_t cookie;
    uint32_t id, mask;
    memcpy(&cookie, m[0].payload.data(), 8);
    memcpy(&id, m[0].payload.data() + 8, 4);
    memcpy(&mask, m[0].payload.data() + 12, 4);
    EXPECT_EQ(cookie, 0x1122334455667788ull);
    EXPECT_EQ(id, kId);
    EXPECT_EQ(mask, 1u << 3);
    // Run with the values read back from the payload, so a wrong layout would show in what is
    // cleared and confirmed.
    on_thread(WLAN_THREAD_ID_TAC0, [&] { wal_peer_stats_reset_msg_hdlr(nullptr, cookie, id, mask); });
    EXPECT_EQ(c->rx[0], 0u);
    EXPECT_EQ(c->tx[0], 0xEEEEEEEEu);
    const auto cs = confs();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].cookie, 0x1122334455667788ull);
    EXPECT_EQ(cs[0].status, (int)WAL_HTT_STATS_COMPLETE);
    EXPECT_TRUE(cs[0].done);
    /* A peer gone by the time the message runs: confirmed, nothing cleared. */
    memset(c, 0xEE, sizeof(*c));
    // The same message again, now finding the peer in deletion. The host still gets its answer, so
    // its cookie is not left waiting.
    q_.qpeer_flags = QPEER_F_DELETE_IN_PROGRESS;
    on_thread(WLAN_THREAD_ID_TAC0, [&] { wal_peer_stats_reset_msg_hdlr(nullptr, cookie, id, mask); });
    EXPECT_EQ(c->rx[0], 0xEEEEEEEEu);
    EXPECT_EQ(confs().size(), 1u);
    q_.qpeer_flags = 0;
    *c = wal_peer_htt_counters{};
}

}  // namespace

namespace {

/* A created TID laid on the peer with its transmit state, queue and TQM
 * descriptor: tag 69 carries its queue figures and tag 64 its queue state,
 * word 7 packing the queue word's bits 0-19, its bits 27-30 and the
 * descriptor ownership bit. */
TEST_F(PeerHttStats, TidTlvsCarryTheTidsFiguresAndQueueState)
{
    wal_tqm_queue_desc desc{};
    desc.w[0] = 0x1C000011u;
    desc.w[1] = 0x22u;
    wal_tidq q{};
    q.tqm_desc = &desc;
    // Bits 0-19 give 0xBCDEF and bits 27-30 give 0xF, while the 0xA in bits 20-23 is dropped. With
    // the ownership bit at 24, word 7 becomes 0x01FBCDEF.
    q.queue_word = 0xF8ABCDEFu; /* bits 27-31 set, bit 31 outside the field */
    wal_tid_tx tx{};
    tx.tidq = &q;
    tx.win[0] = 64;
    tx.win[1] = 256;
    wal_tid t{};
    // The TID number starts at bit 5 of this field, so TID 3 is stored as 0x60.
    t.tid_info = (uint16_t)(3u << 5);
    t.flags = 0x104;
    t.sched_state = 0x9;
    t.flag_byte7 = 1;
    t.tx = &tx;
    t.stat_msdus = 5;
    t.stat_bytes = 700;
    t.stat_drops = 1;
    t.sw_count = 2;
    t.hw_count = 3;
    t.pending_count = 4;
    t.host_count = 6;
    t.num_mpdus_pending = 7;
    t.frq.num_mpdus = 2;
    t.frq.held_cnt = 1;
    t.frq.bytes = 280;
    t.last_activity_us = 0xABCD;
    t.msduq_bmap = 0x21;
    t.sched_word = 0x30;
    t.tqm_qword = 1u << 15;
    peer_.tid_head = &t;
    // The created mask, and not the object list, decides which TIDs are reported: TID 9 has its
    // bit but no object. The answer is the details TLV plus a pair, tag 69 then tag 64, for each
    // of the two TIDs, five in all.
    q_.tid_created_tidmask = 1u << 3 | 1u << 9; /* TID 9 created, its object gone */
    const auto tl = ask(1u << 4);
    // Unhooked before the first ASSERT, since t is a local and an early return would leave the
    // peer pointing at it.
    peer_.tid_head = nullptr;
    q_.tid_created_tidmask = 0;
    ASSERT_EQ(tl.size(), 5u);
    EXPECT_EQ(tl[1].tag, 69u);
    EXPECT_EQ(tl[2].tag, 64u);
    // Tag 69 has 28 words; the first 14 are compared with the figures below and the rest must be
    // zero.
    std::vector<uint32_t> fig(28, 0);
    const uint32_t f[] = {3, kId, 5, 700, 1, 2, 3, 4, 6, 7, 2u | 1u << 16, 280, 0xABCD, 0};
    std::copy(std::begin(f), std::end(f), fig.begin());
    EXPECT_EQ(words(tl[1]), fig);
    EXPECT_EQ(words(tl[2]),
              (std::vector<uint32_t>{3,
                                     0x104,
                                     0x9,
                                     0x1C000011u,
                                     0x22u,
                                     kId,
                                     0xBCDEFu | 0xFu << 20 | 1u << 24,
                                     0x21,
                                     0x30,
                                     1u << 15,
                                     64u | 256u << 16}));
    /* TID 9 without its object: its number and the peer only. */
    std::vector<uint32_t> bare69(28, 0), bare64(11, 0);
    // The peer id stands at word 2 in tag 69 but at word 6 in tag 64, so the two bare TLVs are
    // filled differently.
    bare69[0] = 9;
    bare69[1] = kId;
    bare64[0] = 9;
    bare64[5] = kId;
    EXPECT_EQ(words(tl[3]), bare69);
    EXPECT_EQ(words(tl[4]), bare64);
}

}  // namespace
