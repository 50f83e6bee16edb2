// DPD training packets on the soc's pdev: the packet's MPDU and rate
// plan, the request's refusals and holds, the DPD start (message 121) and
// the completion (message 72) that reach "WLAN RT0", and the calibration
// frame's handler of message 72, which hands the PHY its next request.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "chips/int/tx_status_tlv.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_wal_cmd.h"
#include "phy/phyrf_wal_cmd_testing.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/hca_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_cal_frame.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_halphy.h"

using namespace wal_test;

namespace {

constexpr uint32_t kRt0 = WLAN_THREAD_ID_RT0, kTac0 = WLAN_THREAD_ID_TAC0;
// The log formats are looked up through logs_since with their conversion unexpanded, so kStart
// keeps its %d whatever latency was logged.
constexpr char kTbtt[] = " HALPHY_TX_TBTT_FLUSH : DPD packet is flushed out ";
constexpr char kAbort[] = " HALPHY_TX_ABORT : DPD packet is  aborted";
constexpr char kStart[] = "PAPRD dpd start tlv event : start evt latency %d";

/* A request as the PAPRD requester lays it out. */
struct request {
    // Zero fill gives each field a test leaves alone a defined value, among them pdev selector 0,
    // the one that the handler accepts here.
    uint8_t b[WAL_HALPHY_REQ_BYTES] = {};
    // Length and mode are stored low byte first: a length of 1501 (0x05DD) becomes the bytes DD
    // 05, and mode 1 becomes 01 00 00 00.
    request(uint16_t len, uint32_t mode = 1, uint8_t flags = 0)
    {
        b[WAL_HALPHY_REQ_LEN] = (uint8_t)len;
        b[WAL_HALPHY_REQ_LEN + 1] = (uint8_t)(len >> 8);
        for (int i = 0; i < 4; i++)
            b[WAL_HALPHY_REQ_MODE + i] = (uint8_t)(mode >> (8 * i));
        b[WAL_HALPHY_REQ_FLAGS] = flags;
    }
};

// Reads a little-endian word. The vector's index is not checked, so off + 3 must lie inside the
// message; several callers assert the message size first.
uint32_t word_at(const std::vector<uint8_t> &m, size_t off)
{
    return (uint32_t)m[off] | (uint32_t)m[off + 1] << 8 | (uint32_t)m[off + 2] << 16 | (uint32_t)m[off + 3] << 24;
}

// Fixture that runs the transmit path of a real pdev on the test's own thread. Tests call the
// handlers directly, then read the messages left for the two stood-in threads, the plan and
// counters in h, and the hold flags in c.
class WalHalphy : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kRt0, "WLAN RT0"}, {kTac0, "WLAN TAC0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a pdev that may not have been set up.
        if (HasFatalFailure())
            return;
        h = wal_tx_halphy_ctx_get(pdev);
        ASSERT_NE(h, nullptr) << "the pdev attach creates the context";
        // May be null here: TearDown checks for it, and the tests that change the flags assert it
        // first.
        c = tx_send_compl_ctx_get(pdev);
        // The soc hold is a global and outlives the fixture, so it is cleared on both sides of a
        // test; one left at 1 would make the handler refuse requests in later tests.
        g_wal_halphy_soc_hold = 0;
        phyrf_paprd_send_rec_reset();
    }
    void TearDown() override
    {
        g_wal_halphy_soc_hold = 0;
        // Drops any hold bit that a test left set when an assertion ended it early. The mask
        // leaves the other flags alone, and this happens before the base class takes the pdev
        // down.
        if (c != nullptr)
            __atomic_and_fetch(&c->flags, ~WAL_HALPHY_HOLD_FLAGS, __ATOMIC_SEQ_CST);
        WalSocTest::TearDown();
    }
    /* The 76-byte messages queued for "WLAN RT0": {id, bytes}. */
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> replies()
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        // Taking also empties the queue, so each call returns what has arrived since the previous
        // one. Tests rely on this to expect exactly one message per table row.
        for (const msg &m : take(kRt0))
            out.emplace_back(m.id, m.payload);
        return out;
    }
    void handle(const request &r)
    {
        // The handler gets a writable copy, so the caller's request stays as built and can be
        // compared with the bytes echoed in a reply.
        request copy = r;
        wal_tx_halphy_send_req_hdlr(nullptr, copy.b, sizeof(copy.b));
    }
    halphy_send_ctx *h = nullptr;
    tx_send_compl_ctx *c = nullptr;
};

/* ---- the packet ----------------------------------------------------------------------------- */

TEST_F(WalHalphy, MpduCountsAndTheirEntries)
{
    struct row {
        uint16_t len;
        uint32_t n, size;
    };
    // The count is the length divided by 1500, rounded up, and a packet of several MPDUs uses full
    // ones: 1501 bytes give two of 1500, not 1500 and 1. 10500 is 7 times 1500, the largest length
    // accepted, and 600 stays a single short MPDU.
    const row rows[] = {{1500, 1, 1500}, {1501, 2, 1500}, {10500, 7, 1500}, {600, 1, 600}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        handle(request(r.len));
        const halphy_pkt_plan &p = h->plan;
        // Fatal because the loop below uses this count to index the plan's entries.
        ASSERT_EQ(p.n_mpdus, r.n);
        // Each MPDU counts 4 bytes beyond its buffer length, so a 1501-byte request totals 2 *
        // 1504 = 3008.
        EXPECT_EQ(p.total_bytes, r.n * (r.size + 4));
        for (uint32_t i = 0; i < r.n; i++) {
            // Every MPDU names the same buffer; a longer packet repeats it instead of reading past
            // its end.
            EXPECT_EQ(p.link[i][0], (uint32_t)h->buffer_bus);
            EXPECT_EQ((p.link[i][3] >> 3) & 0x3FFFu, r.size) << "bits 3-16";
            EXPECT_EQ(p.link[i][3] & 0x2u, 0x2u);
            EXPECT_EQ((p.details[i][2] >> 4) & 0x3FFFu, r.size + 4) << "bits 4-17";
            EXPECT_EQ(p.details[i][4], 0x10000u);
        }
    }
    EXPECT_TRUE(replies().empty()) << "accepted requests are not answered";
}

TEST_F(WalHalphy, GoldenEntriesOfA1501BytePacket)
{
    handle(request(1501));
    // Word 1 keeps 8 bits of the bus address above the low 32, so an entry holds a 40-bit address.
    // Word 3 works out as 1500 << 3 | 2 = 0x2EE2.
    const uint32_t link[4] = {(uint32_t)h->buffer_bus, (uint32_t)(h->buffer_bus >> 32) & 0xFFu, 0, 1500u << 3 | 0x2u};
    const uint32_t details[5] = {0, 0, 1504u << 4, 0, 0x10000u};
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(std::vector<uint32_t>(h->plan.link[i], h->plan.link[i] + 4), std::vector<uint32_t>(link, link + 4));
        EXPECT_EQ(std::vector<uint32_t>(h->plan.details[i], h->plan.details[i] + 5),
                  std::vector<uint32_t>(details, details + 5));
    }
}

TEST_F(WalHalphy, TheRequestsFlagsChooseRatePreambleAndBandwidth)
{
    struct row {
        const char *what;
        uint8_t flags, rate, bw, preamble;
        uint32_t code, bw_index;
    };
    // The expected code is the rate in the low byte and the preamble above it. Without flags it is
    // 5 | 3 << 8 = 0x305 and the bytes 9, 2 and 1 are ignored; each flag then replaces one part.
    // Rate byte 0x29 gives 9, so its upper digit does not reach the code, and preamble 6 falls
    // back to 3.
    const row rows[] = {
        {"flags 0 in mode 1", 0, 9, 2, 1, 5 | 3u << 8, 0},
        {"rate from byte 38", 0x02, 0x29, 0, 0, 9 | 3u << 8, 0},
        {"bandwidth from byte 39", 0x04, 0, 2, 0, 5 | 3u << 8, 2},
        {"preamble from byte 40", 0x08, 0, 0, 2, 5 | 2u << 8, 0},
        {"a preamble above 5 is not taken", 0x08, 0, 0, 6, 5 | 3u << 8, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        request q(1000, 1, r.flags);
        q.b[WAL_HALPHY_REQ_RATE] = r.rate;
        q.b[WAL_HALPHY_REQ_BW] = r.bw;
        q.b[WAL_HALPHY_REQ_PREAMBLE] = r.preamble;
        // Shift 2 gives the chain mask 1 << 2 = 4, and the chain byte 0x5A lands above it in the
        // chain word, 0x5A04. Both are the same in every row, so the flags do not touch them.
        q.b[WAL_HALPHY_REQ_CHAIN_SHIFT] = 2;
        q.b[WAL_HALPHY_REQ_CHAIN] = 0x5A;
        handle(q);
        EXPECT_EQ(h->plan.rate_code, r.code);
        EXPECT_EQ(h->plan.bw_index, r.bw_index);
        EXPECT_EQ(h->plan.chain_mask, 4u);
        EXPECT_EQ(h->plan.chain_word, 0x5A04u);
    }
}

TEST_F(WalHalphy, ThePacketNumberGoesIntoEachMpduOnlyWhenEnabled)
{
    const uint8_t pn[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // The number is in place before the first request, which shows that the enable, not a zero
    // number, keeps it out of the entries.
    memcpy(h->pn, pn, sizeof(pn));
    handle(request(3000));
    EXPECT_EQ(h->plan.details[1][3], 0u);
    EXPECT_EQ(h->plan.details[1][4], 0x10000u);
    h->pn_enable = 1;
    // A plan is rebuilt for each request, so the enable takes effect with the next one.
    handle(request(3000));
    for (uint32_t i = 0; i < 2; i++) {
        // The number is split high bytes first: bytes 2 to 5 form word 3, and bytes 0 and 1 fill
        // the low half of word 4 below bit 16, which is set with or without a number. Both MPDUs
        // carry the same number.
        EXPECT_EQ(h->plan.details[i][3], 0x03040506u);
        EXPECT_EQ(h->plan.details[i][4], 0x10000u | 0x0102u);
    }
}

TEST_F(WalHalphy, TheBuffersHeaderGivesFrameControlSequenceAndQos)
{
    ASSERT_NE(h->buffer, nullptr);
    struct row {
        const char *what;
        uint8_t fc0, fc1;
        uint16_t qos;
    };
    // Frame control is read low byte first, so 0x88 and 0x03 give 0x0388. In 802.11 both low bits
    // of the second byte mean four addresses, which moves the QoS field from offset 24 to 30;
    // plain data has no QoS field and must yield 0.
    const row rows[] = {
        {"data", 0x08, 0x01, 0}, {"QoS data", 0x88, 0x01, 0x0605}, {"QoS data, four addresses", 0x88, 0x03, 0x0A09}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        memset(h->buffer, 0, 32);
        h->buffer[0] = r.fc0;
        h->buffer[1] = r.fc1;
        // Bytes 0x50 and 0x34 read as 0x3450; dropping the four fragment bits leaves sequence
        // 0x345.
        h->buffer[22] = 0x50; /* sequence 0x345, fragment 0 */
        h->buffer[23] = 0x34;
        // Both possible QoS places are filled with different values in every row, so a read from
        // the wrong offset shows up as the other row's value.
        h->buffer[24] = 0x05;
        h->buffer[25] = 0x06;
        h->buffer[30] = 0x09;
        h->buffer[31] = 0x0A;
        handle(request(1500));
        EXPECT_EQ(h->plan.frame_control, (uint16_t)(r.fc0 | r.fc1 << 8));
        EXPECT_EQ(h->plan.seq_num, 0x345u);
        EXPECT_EQ(h->plan.qos_ctrl, r.qos);
    }
}

/* ---- refusals and holds ----------------------------------------------------------------------- */

TEST_F(WalHalphy, RefusalsAnswerWithStatusOneAndAreCountedByReason)
{
    struct row {
        const char *what;
        std::function<void()> set;
        request req;
        // A pointer to member lets one loop check a different refusal counter in each row.
        uint32_t halphy_send_ctx::*counter;
    };
    // 10501 is one byte over 7 * 1500 and would need an eighth MPDU. The first three rows use a
    // valid length, so the state that set() changes is the sole reason for the refusal.
    const row rows[] = {
        {"pdev status bit 0", [&] { h->status_word = 1; }, request(3000), &halphy_send_ctx::refusals_status},
        {"send enable 0", [&] { h->send_enable = 0; }, request(3000), &halphy_send_ctx::refusals_disabled},
        {"a soc hold", [] { g_wal_halphy_soc_hold = 1; }, request(3000), &halphy_send_ctx::refusals_soc_hold},
        {"more than 7 MPDUs", [] {}, request(10501), &halphy_send_ctx::refusals_length},
        {"length 0", [] {}, request(0), &halphy_send_ctx::refusals_length},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Everything goes back to the accepting state before set() runs. Otherwise the previous
        // row's cause would still hold and could be counted in place of this row's.
        h->status_word = 0;
        h->send_enable = 1;
        g_wal_halphy_soc_hold = 0;
        r.set();
        const uint32_t before = h->*r.counter, sends = h->sends;
        handle(r.req);
        EXPECT_EQ(h->*r.counter, before + 1);
        EXPECT_EQ(h->sends, sends);
        const auto m = replies();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].first, WAL_HALPHY_COMPL_MSG_ID);
        ASSERT_EQ(m[0].second.size(), WAL_HALPHY_MSG_BYTES);
        // The reply opens with the request's own bytes, unchanged, and the status follows at its
        // own offset.
        EXPECT_EQ(std::vector<uint8_t>(m[0].second.begin(), m[0].second.begin() + WAL_HALPHY_REQ_BYTES),
                  std::vector<uint8_t>(r.req.b, r.req.b + WAL_HALPHY_REQ_BYTES));
        EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_STATUS_OFF), WAL_HALPHY_ST_REFUSED);
    }
}

TEST_F(WalHalphy, BadRequestFieldsAreRefused)
{
    request shift(1000);
    // Bit positions in a 32-bit mask end at 31, so 32 is the first shift that names no chain bit.
    shift.b[WAL_HALPHY_REQ_CHAIN_SHIFT] = 32;
    // Flag 0x04 is needed here: without it the bandwidth byte is not used and the value 4 would
    // not matter.
    request bw(1000, 1, 0x04);
    bw.b[WAL_HALPHY_REQ_BW] = 4;
    for (const request *r : {&shift, &bw}) {
        handle(*r);
        const auto m = replies();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_STATUS_OFF), WAL_HALPHY_ST_REFUSED);
    }
    EXPECT_EQ(h->sends, 0u);
    /* short or missing payloads and another pdev selector are ignored */
    request other(1000);
    other.b[WAL_HALPHY_REQ_PDEV] = 1;
    wal_tx_halphy_send_req_hdlr(nullptr, other.b, sizeof(other.b));
    // One byte short. This request would be refused with a reply if it were read, so an empty
    // queue proves that it was dropped before its fields were looked at.
    wal_tx_halphy_send_req_hdlr(nullptr, shift.b, WAL_HALPHY_REQ_BYTES - 1);
    wal_tx_halphy_send_req_hdlr(nullptr, nullptr, WAL_HALPHY_REQ_BYTES);
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(h->sends, 0u);
}

TEST_F(WalHalphy, WhileCompletionsAreHeldARequestWaitsForTheNextCompletionMessage)
{
    ASSERT_NE(c, nullptr);
    // Each of the three bits holds requests by itself, so they are tried one at a time.
    for (uint32_t bit : {1u << 1, 1u << 4, 1u << 7}) {
        SCOPED_TRACE(bit);
        __atomic_or_fetch(&c->flags, bit, __ATOMIC_SEQ_CST);
        const uint32_t deferred = h->deferred_sends, sends = h->sends;
        request r(3000);
        // The return value tells the two outcomes apart: 1 means kept for later, 0 means passed on
        // to TAC0, as the end of this test shows.
        EXPECT_EQ(wal_tx_halphy_request(pdev, r.b), 1u);
        EXPECT_EQ(h->send_pending, 1u);
        EXPECT_TRUE(take(kTac0).empty()) << "nothing goes to TAC0 while held";
        /* the handler refuses a request that reaches it meanwhile */
        handle(r);
        // Counting the refusal also removes it from the queue, so it cannot be mistaken for the
        // answer to the held request later on. The refusal leaves the held request pending.
        EXPECT_EQ(replies().size(), 1u);
        // The hold must be lifted before the completion message is handled, since that message is
        // what sends the waiting request.
        __atomic_and_fetch(&c->flags, ~bit, __ATOMIC_SEQ_CST);
        // The message carries the pdev as a 32-bit value, so this works only with a pdev whose
        // address fits in 32 bits.
        tx_send_tac_compl_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0);
        EXPECT_EQ(h->deferred_sends, deferred + 1);
        EXPECT_EQ(h->sends, sends + 1);
        EXPECT_EQ(h->send_pending, 0u);
        // A second completion message finds send_pending already cleared and must not send the
        // request again.
        tx_send_tac_compl_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0);
        EXPECT_EQ(h->deferred_sends, deferred + 1) << "once";
    }
    /* a held request the handler would refuse is refused when it is due */
    __atomic_or_fetch(&c->flags, 1u << 1, __ATOMIC_SEQ_CST);
    // Holding does not look at the length: this request is taken with 1 like a good one, and the
    // refusal reaches RT0 when the request falls due.
    request bad(10501);
    EXPECT_EQ(wal_tx_halphy_request(pdev, bad.b), 1u);
    __atomic_and_fetch(&c->flags, ~(1u << 1), __ATOMIC_SEQ_CST);
    const uint32_t sends = h->sends;
    tx_send_tac_compl_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_EQ(h->sends, sends);
    const auto refused = replies();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(word_at(refused[0].second, WAL_HALPHY_MSG_STATUS_OFF), WAL_HALPHY_ST_REFUSED);
    /* not held: message 71 to TAC0 */
    request r(1500);
    EXPECT_EQ(wal_tx_halphy_request(pdev, r.b), 0u);
    const auto m = take(kTac0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_HALPHY_REQ_MSG_ID);
    EXPECT_EQ(m[0].payload, std::vector<uint8_t>(r.b, r.b + WAL_HALPHY_REQ_BYTES));
}

/* The PHY/RF layer's training frames reach the transmit path through the
 * taker the pdev attach registers; its refusals are the PAPRD statuses. */
TEST_F(WalHalphy, TheAttachRegistersTheTrainingTakerWhichSendsHoldsOrRefuses)
{
    ASSERT_NE(c, nullptr);
    const phyrf_paprd_training_sender take_req = phyrf_mc_TrainingSender();
    ASSERT_NE(take_req, nullptr) << "the pdev attach registers the taker";
    struct row {
        const char *name;
        uint16_t len;
        uint8_t selector;
        uint32_t status_word, pending, hold;
        uint32_t answer;
        size_t to_tac0;
    };
    // The limit here is 9000 bytes, six MPDUs of 1500, which is tighter than the handler's 10500.
    // A held frame answers 0 just like a sent one; the missing TAC0 message and the copy in
    // held_request tell them apart.
    const row rows[] = {
        {"a training frame goes to TAC0", 9000, 0, 0, 0, 0, 0, 1},
        {"held while completions are held", 9000, 0, 0, 0, 1u << 4, 0, 0},
        {"a frame already waiting", 9000, 0, 0, 1, 0, PHYRF_PAPRD_TX_PENDING, 0},
        {"longer than a training frame", 9001, 0, 0, 0, 0, PHYRF_PAPRD_TX_TOO_LONG, 0},
        {"the pdev refuses HALPHY packets", 9000, 0, 1, 0, 0, PHYRF_PAPRD_TX_DISABLED, 0},
        {"no pdev for the selector", 9000, 1, 0, 0, 0, PHYRF_PAPRD_TX_NO_DEVICE, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        request q(r.len);
        q.b[WAL_HALPHY_REQ_PDEV] = r.selector;
        h->status_word = r.status_word;
        h->send_pending = r.pending;
        __atomic_or_fetch(&c->flags, r.hold, __ATOMIC_SEQ_CST);
        EXPECT_EQ(take_req(q.b), r.answer);
        const auto m = take(kTac0);
        ASSERT_EQ(m.size(), r.to_tac0);
        if (r.to_tac0 != 0) {
            EXPECT_EQ(m[0].id, WAL_HALPHY_REQ_MSG_ID);
            EXPECT_EQ(m[0].payload, std::vector<uint8_t>(q.b, q.b + WAL_HALPHY_REQ_BYTES));
        }
        if (r.hold != 0)
            EXPECT_EQ(memcmp(h->held_request, q.b, WAL_HALPHY_REQ_BYTES), 0);
        // The hold is added with an OR at the top of the loop, so it must be removed here or the
        // later rows would run with completions still held.
        __atomic_and_fetch(&c->flags, ~r.hold, __ATOMIC_SEQ_CST);
        h->status_word = 0;
        h->send_pending = 0;
    }
    EXPECT_EQ(take_req(nullptr), PHYRF_PAPRD_TX_NO_DEVICE);
}

/* ---- start and completion ------------------------------------------------------------------------ */

TEST_F(WalHalphy, TheDpdStartIsReportedOncePerSend)
{
    handle(request(3000));
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_halphy_dpd_start_evt(pdev, 0x1234);
    // A later start with another time is dropped; finding 0x1234 in the one message shows that the
    // first start was reported, not the last.
    wal_tx_halphy_dpd_start_evt(pdev, 0x1240);
    const auto m = replies();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, WAL_HALPHY_START_MSG_ID);
    ASSERT_EQ(m[0].second.size(), WAL_HALPHY_MSG_BYTES);
    EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_STATUS_OFF), WAL_HALPHY_ST_DPD_START);
    EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_TIME_OFF), 0x1234u);
    EXPECT_EQ(logs_since(seq, kStart).size(), 1u);
}

TEST_F(WalHalphy, TheHalphyQueuesBandwidthStatusIsTheDpdStart)
{
    handle(request(1500));
    pdev->cur_chan.mhz = 5955;
    tx_send_hwq q{};
    // The queue id marks the status as belonging to the DPD packet; the sequence of calls after it
    // needs none of the arguments passed as null.
    q.txqid = TX_HWQ_TXQID_PAPRD;
    // Two header words come first and the length of 16 covers the four payload words after them.
    // The first payload word, 0x777, is the time that must appear in the message.
    const uint32_t ed[6] = {
        TX_TLV_PPDU_TX_START << TX_TLV_HDR_TAG_SHIFT | 16u << TX_TLV_HDR_LEN_SHIFT, 0, 0x777, 0, 0, 0};
    EXPECT_EQ(tx_send_bw_status_handoff(pdev, &q, nullptr, ed, nullptr, nullptr), 0);
    const auto m = replies();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, WAL_HALPHY_START_MSG_ID);
    EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_TIME_OFF), 0x777u);
}

TEST_F(WalHalphy, CompletionResults)
{
    struct row {
        const char *what;
        bool with_fes;
        uint32_t compl_word;
        uint32_t result;
        const char *log;
    };
    // The completion word holds its code from bit 27 and the flush reason from bit 18: 7 << 27 | 5
    // << 18 is 0x38140000, a flush with reason 5. Code 7 leads to different results depending on
    // the reason, while code 3 gives the general result without one.
    const row rows[] = {
        {"a TBTT flush (reason 5)", true, 7u << 27 | 5u << 18, WAL_HALPHY_RES_TBTT_FLUSH, kTbtt},
        {"a TBTT flush (reason 7)", true, 7u << 27 | 7u << 18, WAL_HALPHY_RES_TBTT_FLUSH, kTbtt},
        {"an abort while pending", true, 7u << 27 | 6u << 18, WAL_HALPHY_RES_FLUSHED, kAbort},
        {"sent", true, 0, WAL_HALPHY_RES_OK, nullptr},
        {"a transmission error", true, 3u << 27, WAL_HALPHY_RES_OTHER, nullptr},
        {"a flush of another reason", true, 7u << 27 | 1u << 18, WAL_HALPHY_RES_OTHER, nullptr},
        {"a status without a PPDU", false, 0, WAL_HALPHY_RES_OK, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row needs its own send, because a completion uses up the pending packet. The log
        // mark is taken after it, so lines logged by the send are not counted.
        handle(request(1500));
        const uint32_t seq = wlan_log_mem_written();
        fes_status f{};
        f.compl_word = r.compl_word;
        isr_status e{};
        e.type = TX_ISR_PPDU_DONE;
        // Without a PPDU status there is no completion word to read, and the packet counts as
        // sent.
        e.fes = r.with_fes ? &f : nullptr;
        tx_halphy_dpd_compl(pdev, &e);
        const auto m = replies();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].first, WAL_HALPHY_COMPL_MSG_ID);
        EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_STATUS_OFF), r.result);
        if (r.log != nullptr)
            EXPECT_EQ(logs_since(seq, r.log).size(), 1u);
    }
    // One of the seven rows is an abort; the TBTT flushes and the other failures leave this
    // counter alone.
    EXPECT_EQ(h->aborted, 1u);
}

TEST_F(WalHalphy, AFlushWithoutStatusCompletesOnlyAPendingPacket)
{
    tx_halphy_dpd_compl(pdev, nullptr);
    EXPECT_TRUE(replies().empty());
    // The call is counted even with nothing pending, whereas the flushed counter below moves only
    // when a packet was actually completed.
    EXPECT_EQ(h->flush_calls, 1u);
    handle(request(1500));
    tx_halphy_dpd_compl(pdev, nullptr);
    const auto m = replies();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(word_at(m[0].second, WAL_HALPHY_MSG_STATUS_OFF), WAL_HALPHY_RES_FLUSHED);
    EXPECT_EQ(h->flushed, 1u);
    tx_halphy_dpd_compl(pdev, nullptr);
    EXPECT_TRUE(replies().empty()) << "nothing pending any more";
    /* statuses of other kinds complete nothing */
    isr_status e{};
    e.type = TX_ISR_PAUSE;
    tx_halphy_dpd_compl(pdev, &e);
    EXPECT_TRUE(replies().empty());
}

/* ---- the calibration frame ------------------------------------------------------------------------ */

TEST_F(WalHalphy, TheCalibrationFrameCarriesThePdevsAddressAndHandsTheCompletionToThePhy)
{
    wal_cal_frame_ctx *cf = wal_cal_frame_ctx_of(pdev);
    ASSERT_NE(cf, nullptr);
    // Bytes 4 to 9 of an 802.11 header are its first address field.
    EXPECT_EQ(std::vector<uint8_t>(cf->frame + 4, cf->frame + 10),
              std::vector<uint8_t>(pdev->mac_addr, pdev->mac_addr + 6));
    EXPECT_EQ(cf->length, WAL_CAL_FRAME_LEN);
    EXPECT_EQ(h->buffer, cf->frame) << "the DPD packets point at the frame";
    EXPECT_EQ((uintptr_t)cf->desc % 128u, 0u);
    pdev->cur_chan.mhz = 5180;
    pdev->cur_chan.band_center_freq1 = 5210;
    pdev->cur_chan.flags = 0;
    ASSERT_NE(pdev->phy, nullptr) << "the handler takes the first pdev with a PHY";
    /* The hardware components take no command, whatever an earlier test
     * laid: a laid transceiver would run its calibration state machine,
     * whose timer needs a thread this test does not run on. */
    hca_rig::frame_keeper trx, bb;
    trx.answer = bb.answer = HCA_CMD_UNKNOWN;
    // The swaps are declared after the keepers they point to, so they are destroyed first, while
    // the keepers still exist.
    hca_rig::slot_swap trx_swap(HCA_COMP_TRX, &trx), bb_swap(HCA_COMP_BB, &bb);
    std::vector<uint8_t> msg72(WAL_HALPHY_MSG_BYTES, 0);
    // An arbitrary marker in the status word, used to follow the message through the handler into
    // the completion bytes of the PHY's next request.
    msg72[WAL_HALPHY_MSG_STATUS_OFF] = 9;
    wal_cal_frame_req_hdlr(nullptr, msg72.data(), (uint16_t)msg72.size());
    const phyrf_paprd_send_rec *s = phyrf_paprd_send_rec_get();
    ASSERT_EQ(s->calls, 1u);
    EXPECT_EQ(s->last.chan_words[0], 5180u);
    EXPECT_EQ(s->last.chan_words[1], 5210u);
    EXPECT_EQ(s->last.chan_flag, 1u);
    EXPECT_EQ(s->last.completion[WAL_HALPHY_MSG_STATUS_OFF], 9u);
    EXPECT_EQ(s->desc, cf->desc);
    /* a short message is not taken */
    wal_cal_frame_req_hdlr(nullptr, msg72.data(), WAL_HALPHY_MSG_BYTES - 1);
    EXPECT_EQ(phyrf_paprd_send_rec_get()->calls, 1u);
}

/* Message 72 reaches the PHY layer through its command entry, as command
 * 44 on the PHY of the first pdev with one, from the thread that runs the
 * handler; the calibration count goes with it while it is at most 7, and
 * a larger one goes as 0 and is cleared. */
TEST_F(WalHalphy, TheCalibrationFrameGoesToThePhysCommandEntryAsCommand44WithTheCount)
{
    wal_cal_frame_ctx *cf = wal_cal_frame_ctx_of(pdev);
    ASSERT_NE(cf, nullptr);
    ASSERT_NE(pdev->phy, nullptr);
    hca_rig::frame_keeper trx, bb;
    trx.answer = bb.answer = HCA_CMD_UNKNOWN;
    hca_rig::slot_swap trx_swap(HCA_COMP_TRX, &trx), bb_swap(HCA_COMP_BB, &bb);
    struct row {
        uint32_t count, sent, left;
    };
    // 7 and 8 sit on the two sides of the limit. An accepted count is still there after the send,
    // so the handler does not use it up.
    for (const row &r : {row{5, 5, 5}, row{7, 7, 7}, row{8, 0, 0}, row{0xFFFFFFFFu, 0, 0}}) {
        SCOPED_TRACE(r.count);
        // Both records accumulate calls, so they are cleared for each row; the checks below expect
        // exactly one command and one frame.
        phyrf_wal_cmd_rec_reset();
        phyrf_paprd_send_rec_reset();
        g_wal_cal_count = r.count;
        std::vector<uint8_t> msg72(WAL_HALPHY_MSG_BYTES, 0);
        wal_cal_frame_req_hdlr(nullptr, msg72.data(), (uint16_t)msg72.size());
        const phyrf_wal_cmd_rec *w = phyrf_wal_cmd_rec_get();
        ASSERT_EQ(w->calls, 1u);
        EXPECT_EQ(w->last[0].cmd, PHYRF_WAL_CMD_CAL_FRAME_SEND);
        EXPECT_EQ(w->last[0].phy_id, pdev->phy->phy_id);
        EXPECT_EQ(w->last[0].thread_id, cmnos_thread_get_current_id());
        const phyrf_paprd_send_rec *s = phyrf_paprd_send_rec_get();
        ASSERT_EQ(s->calls, 1u) << "command 44 sends the frame";
        EXPECT_EQ(s->count, r.sent);
        EXPECT_EQ(s->last.count, r.sent);
        EXPECT_EQ(s->desc, cf->desc);
        EXPECT_EQ(g_wal_cal_count, r.left);
    }
    // The count is a global that no fixture code here resets, so it is put back for the tests that
    // follow.
    g_wal_cal_count = 0;
    /* The entry takes a command 44 without arguments and sends nothing. */
    phyrf_paprd_send_rec_reset();
    // The return value is 0 although no frame goes out, so a caller cannot tell from it whether
    // anything was sent; the send record shows it.
    EXPECT_EQ(phyrf_wal_cmd(pdev->phy->phy_id, PHYRF_WAL_CMD_CAL_FRAME_SEND, nullptr), 0);
    EXPECT_EQ(phyrf_paprd_send_rec_get()->calls, 0u);
}

}  // namespace
