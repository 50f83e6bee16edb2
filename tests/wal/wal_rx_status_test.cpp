// Receive status of a pdev through the hardware model's status writer: the
// reaping (budget, pending ring reaps, suspension), the walk of one PPDU
// over its buffers and its outcomes, the RSSI, the MPDU forwarding and the
// posting's sequence window.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/rx_capture.h"
#include "tests/support/rx_capture_tshark.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/wal_rx_user_entry_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_evm.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_user.h"
#include "wlan/wlan_module_init.h"
#include "wlan/wlan_thread.h"

namespace {

using namespace wal_test;
using wlan_test::trace_idx;
using wlan_test::traces_since;
using bytes = std::vector<uint8_t>;
using hw_rx_status::tlv;

void put32(bytes &b, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The data of the debug-trace records of code written since the ring's
 * write count since. */
std::vector<const uint8_t *> dbg_traces(uint32_t since, uint32_t code)
{
    const wlan_dbg_trace_ctl *t = wlan_dbg_trace_ctl_get();
    std::vector<const uint8_t *> out;
    for (uint32_t i = since; i < t->wr_cnt; i++) {
        const uint8_t *r = t->recs + (i % t->num_recs) * t->rec_size;
        if (get32(r + 4) == code)
            out.push_back(r + 8);
    }
    return out;
}
uint32_t dbg_mark()
{
    if (wlan_dbg_trace_ctl_get()->recs == nullptr)
        wlan_dbg_trace_init();
    return wlan_dbg_trace_ctl_get()->wr_cnt;
}

class WalRxStatus : public WalSocTest {
protected:
    /* The arenas lie in a region: the model reaches the rings and buffers
     * by bus address. */
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    void SetUp() override
    {
        ASSERT_TRUE(hw_rx_status::install());
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        c = wal_rx_status_ctx_of(pdev);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->ring.ep[0].hw.regs, WAL_RX_STATUS_GROUP) << "the status ring is the receive DMA's";
        posted0 = hw_rx_status::posted();
        ASSERT_EQ(posted0, 63u) << "the buffer ring posted its buffers to the receive DMA";
        user0 = wal_rx_user_asked_get();
        soc0 = *wal_rx_soc_status_stats_get();
    }
    void TearDown() override
    {
        WalSocTest::TearDown();
        hw_rx_status::uninstall();
        platform_mem_region_reset();
    }
    static uint32_t tail() { return hw_model::peek(WAL_RX_STATUS_TAIL_REG); }
    bool write(const std::vector<tlv> &t) { return hw_rx_status::write_ppdu(WAL_RX_STATUS_GROUP, t, tail()).bus != 0; }
    bool raw(const bytes &b) { return hw_rx_status::write_raw(WAL_RX_STATUS_GROUP, b, tail()).bus != 0; }
    /* A PPDU of the air's form. */
    std::vector<tlv> ppdu(uint16_t id, hw_rx_status::shape sh = {})
    {
        hw_rx_status::air_rx rx;
        rx.frame = bytes(40, 0);
        rx.frame[0] = 0x88;
        rx.tsf = 1000u * id;
        return hw_rx_status::air_tlvs(rx, id, sh);
    }
    /* A buffer of tlvs whose last one (a filler) ends at byte 2048. */
    static bytes continued(const std::vector<tlv> &t)
    {
        bytes b = hw_rx_status::layout(t);
        EXPECT_FALSE(b.empty());
        const uint32_t pos = (uint32_t)b.size() - 8; /* at the end header */
        const uint64_t h = hw_rx_status::header(hw_rx_status::TAG_FILLER, WAL_RX_STAT_BUF_LEN - pos - 8, 0);
        put32(b, pos, (uint32_t)h);
        return b;
    }
    uint32_t entries() { return whal_sring_data_avail(&c->ring, 0) / 8; }
    bool rec_clear()
    {
        static const wal_rx_ppdu_status zero{};
        return memcmp(&c->rec, &zero, sizeof(zero)) == 0;
    }

    wal_rx_status_ctx *c = nullptr;
    uint32_t posted0 = 0;
    wal_rx_user_asked user0{};
    wal_rx_soc_status_stats soc0{};
};

TEST_F(WalRxStatus, AnAirPpduIsReapedAndItsBufferPostedAgain)
{
    hw_rx_status::air_rx rx;
    rx.frame = {0x08, 0x01, 0, 0, 0x00, 0x03, 0x7F, 0x12, 0x34, 0x56, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0x10, 0};
    rx.rssi[0] = -57;
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    EXPECT_EQ(hw_rx_status::posted(), posted0 - 1);
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 1u);
    EXPECT_EQ(c->reaped_entries, 1u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(hw_rx_status::counters().reaped, 1u) << "the model saw the firmware's tail pass the entry";
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "the buffer went back to the receive DMA";
    EXPECT_EQ(c->pdev_rssi, -57);
    EXPECT_EQ(wal_rx_user_asked_get().user_updates, user0.user_updates + 1);
    EXPECT_EQ(c->last_ppdu_id, hw_rx_status::counters().last_ppdu_id);
    EXPECT_TRUE(rec_clear());
}

/* What the receive path hands the factory receive test's tap, one PPDU
 * after the other. */
std::vector<wal_rx_test_ppdu> &tapped()
{
    static std::vector<wal_rx_test_ppdu> v;
    return v;
}
void tap_record(const wal_rx_test_ppdu *p) { tapped().push_back(*p); }
/* The tap records while the scope lasts. */
struct tap_scope {
    tap_scope()
    {
        tapped().clear();
        wal_rx_test_tap_set(tap_record);
    }
    ~tap_scope()
    {
        wal_rx_test_tap_set(nullptr);
        tapped().clear();
    }
};

/* The factory receive test's tap sees each air PPDU with its rate: a
 * frame with a good FCS as one good MPDU, one whose FCS failed as one
 * failed MPDU and no good one. */
TEST_F(WalRxStatus, TheReceiveTestsTapCountsEachPpdusGoodAndFailedMpdus)
{
    const tap_scope tap;
    for (const bool bad : {false, true}) {
        hw_rx_status::air_rx rx;
        rx.frame = bytes(40, 0);
        rx.frame[0] = 0x88;
        rx.has_phy = true;
        rx.phy.preamble = 0;
        rx.phy.mcs = 3; /* OFDM 6 Mbit/s */
        rx.phy.bad_fcs = bad;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    }
    ASSERT_EQ(tapped().size(), 2u);
    const struct {
        const char *what;
        uint32_t mpdus, failed;
    } want[] = {{"a good FCS", 1, 0}, {"a failed FCS", 0, 1}};
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(want[i].what);
        EXPECT_EQ(tapped()[i].rate_code, wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 3));
        EXPECT_EQ(tapped()[i].mpdus, want[i].mpdus);
        EXPECT_EQ(tapped()[i].failed, want[i].failed);
    }
}

TEST_F(WalRxStatus, ABurstAboveTheBudgetIsFinishedByTheNextRun)
{
    c->budget = 3;
    for (uint16_t i = 1; i <= 5; i++)
        ASSERT_TRUE(write(ppdu(i)));
    EXPECT_EQ(wal_rx_status_dsr(pdev), WAL_RX_STATUS_DSR_MORE) << "work is left";
    EXPECT_EQ(c->reaped_entries, 3u);
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(c->reaped_entries, 5u);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 5u);

    c->budget = 0;
    ASSERT_TRUE(write(ppdu(6)));
    EXPECT_EQ(wal_rx_status_intr_process(pdev), WAL_RX_STATUS_MORE);
    EXPECT_EQ(c->reaped_entries, 5u) << "a budget of 0 processes nothing";
    EXPECT_EQ(entries(), 1u);
}

/* The receive DMA writes a PPDU's buffer before it produces the buffer's
 * ring entry.  A walk that takes the PPDU in between leaves its ring reap
 * pending; the status interrupt the entry raises finishes it, so the last
 * PPDU of a burst is reaped without waiting for another to arrive. */
TEST_F(WalRxStatus, APpduTakenBeforeItsEntryIsReapedByTheEntrysInterrupt)
{
    c->cfg |= WAL_RX_STAT_CFG_RECYCLE;
    hw_rx_status::posted_buf b{};
    ASSERT_TRUE(hw_rx_status::take_buffer(&b));
    const bytes stream = hw_rx_status::layout(ppdu(9));
    uint8_t *mem = hw_model::region_mem(b.bus, WAL_RX_STAT_BUF_LEN);
    ASSERT_NE(mem, nullptr);
    memcpy(mem, stream.data(), stream.size());
    (void)rx_process_recv_status(pdev); /* the buffer is written, its entry not yet */
    EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
    EXPECT_EQ(c->pending_reaps, 1u);
    EXPECT_EQ(c->reaped_entries, 0u);

    const uint32_t e[2] = {(uint32_t)b.bus, (uint32_t)((b.bus >> 32) & 0xFFu) | b.cookie << 8};
    ASSERT_EQ(hw_srng::produce(WAL_RX_STATUS_GROUP, e, 1, tail()), 1u);
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u); /* the status interrupt of the entry */
    EXPECT_EQ(c->pending_reaps, 0u);
    EXPECT_EQ(c->reaped_entries, 1u);
    EXPECT_EQ(entries(), 0u) << "the entry is consumed";
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 1u) << "the PPDU is taken once";
}

/* The MAC fills buffers in the order they were posted.  Buffers whose
 * repost was held back can go out in another order than the one in which
 * their PPDUs ended; the list follows the posting, so every later PPDU is
 * still found where the MAC wrote it. */
TEST_F(WalRxStatus, BuffersPostedOutOfTheirListOrderAreWalkedInPostingOrder)
{
    c->post_blocked = 1;
    ASSERT_TRUE(write(ppdu(1)));
    ASSERT_TRUE(write(ppdu(2)));
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    ASSERT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 2u);
    ASSERT_NE(c->wait_head, nullptr);
    ASSERT_NE(c->wait_head->wnext, nullptr) << "both buffers wait for their repost";
    /* The held reposts go out the other way round. */
    wal_rx_stat_node *rev = nullptr;
    c->wait_tail = c->wait_head;
    for (wal_rx_stat_node *n = c->wait_head; n != nullptr;) {
        wal_rx_stat_node *next = n->wnext;
        n->wnext = rev;
        rev = n;
        n = next;
    }
    c->wait_head = rev;
    c->post_blocked = 0;
    wal_rx_status_buf_post(c, nullptr);
    ASSERT_EQ(hw_rx_status::posted(), posted0);
    /* Every buffer goes round once more: each PPDU is found and reaped. */
    for (uint16_t i = 0; i < posted0 + 2u; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(write(ppdu((uint16_t)(10 + i))));
        (void)wal_rx_status_dsr(pdev);
        ASSERT_EQ(entries(), 0u) << "the PPDU's entry is reaped";
        ASSERT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 3u + i);
    }
}

/* The entry of a PPDU taken before its entry came says nothing of the
 * next buffer: the MAC has not written that one, which stays first, posted
 * once, and is taken as its PPDU once written. */
TEST_F(WalRxStatus, AnEntryWhoseReapIsPendingLeavesTheUnwrittenNextBufferWithTheMac)
{
    c->cfg |= WAL_RX_STAT_CFG_RECYCLE;
    hw_rx_status::posted_buf b{};
    ASSERT_TRUE(hw_rx_status::take_buffer(&b));
    const bytes stream = hw_rx_status::layout(ppdu(9));
    uint8_t *mem = hw_model::region_mem(b.bus, WAL_RX_STAT_BUF_LEN);
    ASSERT_NE(mem, nullptr);
    memcpy(mem, stream.data(), stream.size());
    (void)rx_process_recv_status(pdev);
    ASSERT_EQ(c->pending_reaps, 1u) << "taken before its entry";
    wal_rx_stat_node *const first = c->head;
    const uint32_t e[2] = {(uint32_t)b.bus, (uint32_t)((b.bus >> 32) & 0xFFu) | b.cookie << 8};
    ASSERT_EQ(hw_srng::produce(WAL_RX_STATUS_GROUP, e, 1, tail()), 1u);
    /* The reap loop, with that entry waiting and the next buffer unwritten. */
    wal_rx_status_reap(pdev);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_STALE].bufs, 0u) << "no buffer dropped as stale";
    EXPECT_EQ(c->head, first);
    EXPECT_EQ(c->pending_reaps, 0u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "every buffer posted once";
    ASSERT_TRUE(write(ppdu(10)));
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(c->last_ppdu_id, 10u);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 2u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(hw_rx_status::posted(), posted0);
}

TEST_F(WalRxStatus, PendingRingReapsWaitForTheirEntries)
{
    c->cfg |= WAL_RX_STAT_CFG_SUSPENDED; /* no PPDU is processed */
    ASSERT_TRUE(write(ppdu(1)));
    ASSERT_TRUE(write(ppdu(2)));
    c->pending_reaps = 3;
    wal_rx_status_reap(pdev);
    EXPECT_EQ(c->reaped_entries, 2u);
    EXPECT_EQ(c->reap_failures, 1u);
    EXPECT_EQ(c->pending_reaps, 1u);
    ASSERT_TRUE(write(ppdu(3)));
    wal_rx_status_reap(pdev);
    EXPECT_EQ(c->pending_reaps, 0u) << "the next entry finishes it";
    EXPECT_EQ(c->reap_failures, 1u);
}

TEST_F(WalRxStatus, APpduOverThreeBuffersResumesWhereTheMacHadNotWritten)
{
    std::vector<tlv> first = ppdu(7);
    const std::vector<tlv> head(first.begin(), first.begin() + 3); /* header, start, user */
    const std::vector<tlv> rest(first.begin() + 3, first.end());   /* container, end */
    wal_rx_stat_node *n0 = c->head, *n1 = n0->next, *n2 = n1->next, *n3 = n2->next;
    ASSERT_TRUE(raw(continued(head)));
    ASSERT_TRUE(raw(continued({first[0], tlv{310, 0, bytes(40, 0)}})));
    EXPECT_EQ(rx_process_recv_status(pdev), 0u);
    EXPECT_EQ(c->rec.num_bufs, 2u) << "the record is kept";
    EXPECT_EQ(c->rec.resume, n2);
    EXPECT_EQ(c->reaped_entries, 0u);

    std::vector<tlv> third = {first[0]};
    third.insert(third.end(), rest.begin(), rest.end());
    ASSERT_TRUE(write(third));
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 3u);
    EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
    EXPECT_EQ(c->reaped_entries, 3u);
    EXPECT_EQ(c->head, n3);
    /* The three buffers left the front; the list holds the posted buffers
     * in the order the MAC fills them, each of the three at the back once
     * it is posted again. */
    uint32_t last_seq = 0;
    bool at_head = true;
    for (wal_rx_stat_node *n = c->head; n != nullptr; n = n->next) {
        EXPECT_EQ(n->posted, 1u);
        if (!at_head)
            EXPECT_GT(n->seq, last_seq);
        last_seq = n->seq;
        at_head = false;
        if (n->next == nullptr)
            EXPECT_EQ(c->tail, n);
    }
    EXPECT_TRUE(rec_clear());
}

/* A PPDU whose status is longer than one buffer, as the air delivers it:
 * the receive DMA carries it on into the next buffer after a filler to
 * the first one's end, and the walk takes both as one PPDU. */
TEST_F(WalRxStatus, AStatusSplitOverTwoBuffersIsOnePpdu)
{
    hw_rx_status::air_rx rx;
    rx.frame = bytes(40, 0);
    rx.frame[0] = 0x88;
    rx.rssi[0] = -61;
    for (uint32_t i = 0; i < 3; i++)
        rx.extra.push_back(tlv{400, 0, bytes(600, (uint8_t)i)}); /* TLVs the walk passes over */
    const uint16_t id = hw_rx_status::next_ppdu_id();
    ASSERT_TRUE(hw_rx_status::layout(hw_rx_status::air_tlvs(rx, id, {})).empty()) << "longer than one buffer";
    const std::vector<bytes> bufs = hw_rx_status::split(hw_rx_status::air_tlvs(rx, id, {}));
    ASSERT_EQ(bufs.size(), 2u);
    /* The first ends in a filler that runs to byte 2048. */
    uint32_t pos = 0, last = 0;
    while (pos + 8 <= WAL_RX_STAT_BUF_LEN && get32(bufs[0].data() + pos) != 0) {
        last = pos;
        pos += 8 + ((((get32(bufs[0].data() + pos) >> 10) & 0xFFFu) + 7u) & ~7u);
    }
    EXPECT_EQ(pos, WAL_RX_STAT_BUF_LEN);
    EXPECT_EQ((get32(bufs[0].data() + last) >> 1) & 0x1FFu, hw_rx_status::TAG_FILLER);
    EXPECT_EQ((get32(bufs[1].data()) >> 1) & 0x1FFu, hw_rx_status::TAG_HDR) << "the next opens with a header";

    const uint32_t updates = wal_rx_user_asked_get().user_updates;
    ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    EXPECT_EQ(hw_rx_status::posted(), posted0 - 2) << "two buffers taken";
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 2u);
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_MALFORMED].bufs, 0u);
    EXPECT_EQ(c->reaped_entries, 2u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(c->last_ppdu_id, id);
    EXPECT_EQ(c->pdev_rssi, -61);
    EXPECT_EQ(wal_rx_user_asked_get().user_updates, updates + 1);
    EXPECT_EQ(hw_rx_status::counters().reaped, 1u) << "the model saw the PPDU's two entries reaped";
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "both buffers went back to the receive DMA";
    EXPECT_TRUE(rec_clear());
}

TEST_F(WalRxStatus, OutcomesOfCraftedStreams)
{
    /* A PPDU to leave its id as the last processed. */
    ASSERT_TRUE(write(ppdu(40)));
    (void)rx_process_recv_status(pdev);
    ASSERT_EQ(c->last_ppdu_id, 40u);

    std::vector<tlv> beef = ppdu(41);
    put32(beef[2].payload, 112, 0xDEADBEEFu); /* the user TLV's last value word */
    std::vector<tlv> past = ppdu(42);
    past[2].len_field = 4000;
    std::vector<tlv> tag0 = ppdu(43);
    tag0.resize(3); /* the end header follows the user TLV */
    bytes leftover_user(120, 0);
    leftover_user[2] = 40; /* ppdu_id 40 at TLV offset 10 */
    std::vector<tlv> phy = ppdu(44, {5, 1});
    std::vector<tlv> five = ppdu(45, {0xFF, 5});
    const struct {
        const char *what;
        bytes stream;
        uint32_t outcome;
        uint32_t users;
    } cases[] = {
        {"the last PPDU's user status",
         hw_rx_status::layout({beef[0], tlv{279, 0, leftover_user}}),
         WAL_RX_PPDU_LEFTOVER,
         0},
        {"unfinished TLV", hw_rx_status::layout(beef), WAL_RX_PPDU_MALFORMED, 0},
        {"walk past 2048 bytes", hw_rx_status::layout(past), WAL_RX_PPDU_MALFORMED, 0},
        {"tag 0 before the container", hw_rx_status::layout(tag0), WAL_RX_PPDU_MALFORMED, 0},
        {"header and filler only", continued({beef[0]}), WAL_RX_PPDU_SHORT, 0},
        {"a user status without PPDU start",
         hw_rx_status::layout({beef[0], tlv{279, 0, leftover_user}}),
         WAL_RX_PPDU_NO_START,
         0},
        {"PHY error", hw_rx_status::layout(phy), WAL_RX_PPDU_PHY_ERR, 0},
        {"five user TLVs", hw_rx_status::layout(five), WAL_RX_PPDU_OK, 4},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t updates = wal_rx_user_asked_get().user_updates;
        const uint32_t reaped = c->reaped_entries;
        ASSERT_TRUE(raw(k.stream));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, k.outcome);
        EXPECT_EQ(wal_rx_user_asked_get().user_updates - updates, k.users);
        EXPECT_EQ(c->reaped_entries, reaped + 1);
        EXPECT_EQ(hw_rx_status::posted(), posted0) << "the buffer is recycled";
        EXPECT_TRUE(rec_clear());
    }
    EXPECT_EQ(wal_rx_soc_status_stats_get()->phyerr_hist[5], soc0.phyerr_hist[5] + 1);
    EXPECT_EQ(wal_rx_soc_status_stats_get()->phyerr_total, soc0.phyerr_total + 1);
    EXPECT_EQ(c->malformed_users, 1u) << "user index 4 has no record";

    /* PHY error 200 is counted in the last row. */
    ASSERT_TRUE(write(ppdu(46, {200, 1})));
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(wal_rx_soc_status_stats_get()->phyerr_hist[WAL_RX_PHYERR_ROWS - 1],
              soc0.phyerr_hist[WAL_RX_PHYERR_ROWS - 1] + 1);
}

TEST_F(WalRxStatus, ShortTlvsEndThePpduMalformed)
{
    const struct {
        const char *what;
        uint32_t idx;    /* TLV of ppdu() (3 the container) */
        uint32_t nested; /* 0: the TLV itself; 1 RSSI, 2 end information */
        uint32_t cut;    /* payload bytes kept */
    } cases[] = {{"user TLV", 2, 0, 100}, {"RSSI TLV", 3, 1, 160}, {"end information", 3, 2, 40}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<tlv> t = ppdu(50);
        if (k.nested == 0) {
            t[k.idx].payload.resize(k.cut);
        } else {
            hw_rx_status::air_rx rx;
            std::vector<tlv> full = hw_rx_status::air_tlvs(rx, 50, {});
            bytes r(hw_rx_status::RSSI_LEN, 0x80), i(hw_rx_status::END_INFO_LEN, 0);
            (k.nested == 1 ? r : i).resize(k.cut);
            bytes nested = hw_rx_status::layout({{100, 0, r}, {313, 0, i}});
            bytes cont(8, 0);
            cont.insert(cont.end(), nested.begin(), nested.end());
            t[3].payload = cont;
        }
        ASSERT_TRUE(write(t));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_MALFORMED);
    }
}

/* The RSSI TLV of a PPDU: bandwidth code, chain mask and chain bytes. */
std::vector<tlv> rssi_ppdu(uint16_t id, uint32_t bw, uint32_t mask, uint8_t b161)
{
    hw_rx_status::air_rx rx;
    std::vector<tlv> t = hw_rx_status::air_tlvs(rx, id, {});
    bytes r(hw_rx_status::RSSI_LEN, 0);
    put32(r, 0, bw << 5 | mask << 8);
    put32(r, 24, 5); /* the offset word (TLV offset 32) */
    r[96] = 60;      /* chain 0, first sub-channel */
    r[112] = 60;     /* chain 1 */
    r[161] = b161;
    r[164] = 0x90; /* the MAC's combined byte (TLV offset 172) */
    bytes i(hw_rx_status::END_INFO_LEN, 0);
    bytes nested = hw_rx_status::layout({{100, 0, r}, {313, 0, i}});
    bytes cont(8, 0);
    cont.insert(cont.end(), nested.begin(), nested.end());
    t[3].payload = cont;
    return t;
}

TEST_F(WalRxStatus, RssiPowerSumAndTheRecordsRssi)
{
    /* The RSSI TLV's combined byte (its offset 172): header 16, start 32,
     * user 128, the container's header and first 8 bytes, then the TLV. */
    constexpr uint32_t kCombined = 16 + 32 + 128 + 16 + 172;
    /* Chains 0 and 1 each sum to 60 dB (the other sub-channels are more
     * than 10 dB below); together 63; plus the offset word 5. */
    ASSERT_TRUE(write(rssi_ppdu(60, 3, 3, 96 - 50)));
    wal_rx_stat_node *n = c->head;
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(n->buf[kCombined], 63u + 5u);
    EXPECT_EQ(c->pdev_rssi, -50) << "byte 161 - 96";

    ASSERT_TRUE(write(rssi_ppdu(61, 3, 5, 0x80)));
    n = c->head;
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(n->buf[kCombined], 0x90u) << "chain mask 5 keeps the MAC's byte";
    EXPECT_EQ(c->pdev_rssi, -128) << "0x80 is kept";
}

/* A user whose address-search result names no peer (here: a soc without
 * a table, whose index stands as the id) is a user without a peer: the
 * PPDU completes and the image goes on. */
TEST_F(WalRxStatus, AUserNamingNoPeerCompletesWithoutAPeer)
{
    wal_soc *soc = wal_soc_get();
    wal_ast_handle *const ast = soc->ast;
    soc->ast = nullptr;
    hw_rx_status::air_rx rx;
    rx.frame = bytes(40, 0);
    rx.frame[0] = 0x88;
    rx.ast_index = 77;
    const uint32_t updates = wal_rx_user_asked_get().user_updates;
    ASSERT_TRUE(write(hw_rx_status::air_tlvs(rx, 62, {})));
    (void)rx_process_recv_status(pdev);
    soc->ast = ast;
    EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
    EXPECT_EQ(wal_rx_user_asked_get().user_updates - updates, 1u);
    EXPECT_TRUE(rec_clear());
}

/* A tag-197 TLV (payload offsets = TLV offsets - 8). */
tlv mpdu(uint32_t flags, uint16_t f0, uint16_t f1, uint32_t w0, uint32_t w1)
{
    bytes p(48, 0);
    put32(p, 20, flags << 20);
    put32(p, 32, (uint32_t)f0 << 16);
    put32(p, 4, f1);
    put32(p, 36, w0);
    put32(p, 28, w1);
    return tlv{197, 0, p};
}

TEST_F(WalRxStatus, MpduRecordsAreForwardedAtTheirEnd)
{
    bytes end(16, 0);
    std::vector<tlv> t = ppdu(70);
    const std::vector<tlv> recs = {mpdu(1, 1, 2, 0x11, 0x100),
                                   mpdu(2, 1, 2, 0x22, 0x200),
                                   mpdu(4, 1, 2, 0x33, 0x300),
                                   mpdu(1, 0, 0, 0x44, 0),
                                   mpdu(1, 1, 2, 0x55, 0x1FFFF),
                                   tlv{195, 0, end}};
    t.insert(t.begin() + 2, recs.begin(), recs.end());
    ASSERT_TRUE(write(t));
    (void)rx_process_recv_status(pdev);
    ASSERT_EQ(c->mpdu_head - c->mpdu_tail, 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(c->mpdu_ring[k].kind, k);
        EXPECT_EQ(c->mpdu_ring[k].word, 0x11u * (k + 1));
    }
    EXPECT_EQ(c->mpdu_ring[0].key, 0x100u);

    for (uint32_t bit : {14u, 16u, 19u}) {
        std::vector<tlv> s = ppdu(71);
        bytes e(16, 0);
        put32(e, 4, 1u << bit);
        s.insert(s.begin() + 2, {mpdu(1, 1, 2, 0x66, 0x600), tlv{195, 0, e}});
        ASSERT_TRUE(write(s));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->mpdu_head - c->mpdu_tail, 3u) << bit;
    }

    c->mpdu_head = c->mpdu_tail + WAL_RX_MPDU_SLOTS;
    std::vector<tlv> f = ppdu(72);
    f.insert(f.begin() + 2, {mpdu(1, 1, 2, 0x77, 0x700), tlv{195, 0, end}});
    ASSERT_TRUE(write(f));
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(c->mpdu_overflow, 1u);
}

TEST_F(WalRxStatus, TheSequenceWindow)
{
    wal_rx_status_window_set(c, 32, 100);
    for (uint32_t k = 0; k < 32; k++)
        c->slots[k] = &c->nodes[k];
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 131, &c->nodes[31], 0), 0u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 132, &c->nodes[0], 0), 1u);
    EXPECT_EQ(c->outside_returns, 1u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 101, &c->nodes[1], 0), 0u);
    EXPECT_EQ(c->bitmap & 0x3u, 0x2u);
    EXPECT_EQ(c->oldest, 100u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 100, &c->nodes[0], 0), 0u);
    EXPECT_EQ(c->oldest, 102u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 103, &c->nodes[2], 0), 1u) << "another buffer's slot";
    EXPECT_EQ(c->slot_mismatch, 1u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 103, &c->nodes[3], 0), 0u);
    EXPECT_EQ(wal_rx_status_buf_seq_check(c, 103, &c->nodes[3], 0), 1u);
    EXPECT_EQ(c->dup_returns, 1u);

    wal_rx_status_window_set(c, 200, 0);
    EXPECT_EQ(c->win_n, WAL_RX_SEQ_WIN_MAX) << "bounded by the bitmap";
}

TEST_F(WalRxStatus, PostingKeepsTheExcessWaiting)
{
    /* Window of 2 with two buffers outstanding: a return makes room for
     * one; the others wait until more come back. */
    wal_rx_status_window_set(c, 2, 10);
    c->next_seq = 12;
    c->slots[0] = &c->nodes[0];
    c->slots[1] = &c->nodes[1];
    c->wr_idx = 2;
    c->wait_head = c->wait_tail = nullptr;
    const uint32_t posts = c->posts;
    wal_rx_stat_node *list = &c->nodes[2];
    c->nodes[2].wnext = &c->nodes[3];
    c->nodes[3].wnext = &c->nodes[4];
    c->nodes[4].wnext = nullptr;
    for (uint32_t k = 2; k <= 4; k++)
        c->nodes[k].posted = c->nodes[k].waiting = 0;
    wal_rx_status_buf_post(c, list);
    EXPECT_EQ(c->posts, posts) << "the window is full";
    EXPECT_EQ(c->wait_head, &c->nodes[2]);
    ASSERT_EQ(wal_rx_status_buf_seq_check(c, 10, &c->nodes[0], 0), 0u);
    wal_rx_status_buf_post(c, nullptr);
    EXPECT_EQ(c->posts, posts + 1);
    EXPECT_EQ(c->nodes[2].seq, 12u);
    EXPECT_EQ(c->wait_head, &c->nodes[3]) << "the excess keeps waiting";
}

TEST_F(WalRxStatus, SuspendedProcessingCountsAndLeavesTheInterrupt)
{
    ASSERT_TRUE(write(ppdu(80)));
    hw_model::poke(WAL_RX_INTR_SNAP_MAC0, 0x40);
    c->cfg |= WAL_RX_STAT_CFG_SUSPENDED;
    hw_model::write_log_clear();
    EXPECT_EQ(wal_rx_status_intr_process(pdev), 0u);
    EXPECT_EQ(c->intr_susp_count, 1u);
    EXPECT_EQ(c->intr_count, 0u);
    EXPECT_TRUE(hw_write_log::writes_to(WAL_RX_INTR_SNAP_MAC0).empty()) << "no acknowledge";
    EXPECT_EQ(entries(), 1u) << "nothing processed";

    c->cfg &= (uint8_t)~WAL_RX_STAT_CFG_SUSPENDED;
    EXPECT_EQ(wal_rx_status_intr_process(pdev), 0u);
    EXPECT_EQ(c->intr_count, 1u);
    EXPECT_EQ(hw_write_log::writes_to(WAL_RX_INTR_SNAP_MAC0), std::vector<uint32_t>{0x40u});
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(c->intr_snap, 0u) << "the snapshot is cleared when the handler ends";
}

TEST_F(WalRxStatus, ReturnedBuffersOfMessageZeroArePosted)
{
    ASSERT_TRUE(write(ppdu(90)));
    wal_rx_stat_node *n = c->head;
    c->pending_reaps = 0;
    (void)rx_process_recv_status(pdev);
    ASSERT_EQ(hw_rx_status::posted(), posted0);
    /* A chain of this pdev's buffers comes back: counted and marked; a
     * node that is not one of the pdev's is refused. */
    wal_rx_stat_node foreign{};
    wal_rx_status_buf_return m{pdev, 1, &foreign};
    const uint32_t returned = wal_rx_soc_status_stats_get()->returned;
    wal_rx_status_buf_return_msg(nullptr, &m, sizeof(m));
    EXPECT_EQ(wal_rx_soc_status_stats_get()->returned, returned);
    m.chain = n;
    n->wnext = nullptr;
    wal_rx_status_buf_return_msg(nullptr, &m, sizeof(m));
    EXPECT_EQ(wal_rx_soc_status_stats_get()->returned, returned + 1);
    EXPECT_NE(n->state & (1u << 12), 0u);
    wal_rx_status_buf_return_msg(nullptr, &m, 4);
    EXPECT_EQ(wal_rx_soc_status_stats_get()->returned, returned + 1) << "a short message is dropped";
}

/* ---- the receive rings of the attach and of the WMI init ---------------------------------------- */

TEST_F(WalRxStatus, TheBufferRingCarriesItsBuffersToTheReceiveDma)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    const uint32_t *e = static_cast<const uint32_t *>(rx->src[0].ring_mem);
    for (uint32_t i : {0u, 1u, 62u}) {
        SCOPED_TRACE(i);
        uint64_t bus = 0;
        ASSERT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)(rx->buf_block + 2048u * i), &bus));
        EXPECT_EQ(e[2 * i], (uint32_t)bus);
        EXPECT_EQ(e[2 * i + 1] >> 12, i) << "the buffer index from bit 12 on";
    }
    EXPECT_EQ(rx->buf_posted, 63u);
    EXPECT_EQ(hw_model::peek(WAL_RX_STATBUF_HEAD_REG), 63u * 2u) << "the head the firmware published";
}

TEST_F(WalRxStatus, TheWmiInitSetsUpHostRingOneAndTheFrameHook)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    ASSERT_EQ(rx->frame_hook, nullptr);
    platform_set_fw_mode(0);
    wal_rx_state_init(rx);
    rx->run_state[0] &= (uint16_t)~1u; /* the buffer ring is set up */
    wlan_resource_rx_rings(1);
    EXPECT_EQ(rx->src[1].ring_sz, 128u) << "64 entries, rounded up";
    EXPECT_EQ(rx->host_ring_max[0], WAL_RX_HOST_RING1_INIT_ENTRIES);
    EXPECT_EQ(rx->desc_count, 64u);
    EXPECT_NE(rx->src[3].ring_mem, nullptr);
    EXPECT_EQ(rx->dst[0].ring_sz, 256u) << "twice the entries, rounded up";
    EXPECT_NE(rx->dst[0].ring_mem, nullptr);
    EXPECT_EQ(rx->run_state[0], WAL_RX_PENDING_SRC_RING2) << "only the host's ring is still pending";
    EXPECT_EQ(rx->run_state[1], 0u);
    EXPECT_EQ(rx->frame_hook, &data_rx_dup_check);
}

TEST_F(WalRxStatus, AHostRingTooLargeForItsMemoryIsSetUpWithout)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    const uint32_t t = trace_idx();
    ASSERT_NE(wal_rx_src_ring_setup(pdev, 5, 2048, 2, 0, nullptr, 40000), nullptr);
    EXPECT_EQ(rx->src[5].ring_mem, nullptr);
    EXPECT_NE(rx->src[5].state & WAL_RX_RING_F_SETUP, 0u);
    ASSERT_NE(wal_rx_src_ring_setup(pdev, 6, 2048, 2, 0, nullptr, 8191), nullptr);
    EXPECT_NE(rx->src[6].ring_mem, nullptr) << "64 KiB is the most a ring gets";
    EXPECT_EQ(traces_since(t), 1u);
}

/* ---- the receive frame hook -------------------------------------------------------------------- */

struct hooked {
    uint32_t calls = 0;
    data_rx_desc desc{};
    uint32_t tid = 0;
    uint16_t hdr_len = 0;
};
hooked g_hooked;

void record_hook(wal_pdev *, wal_vdev *, wal_peer *, data_rx_desc *d, uint32_t tid, data_rx_status *st)
{
    g_hooked.calls++;
    g_hooked.desc = *d;
    g_hooked.tid = tid;
    g_hooked.hdr_len = st->hdr_len;
}

TEST_F(WalRxStatus, DataFramesReachTheFrameHookWithSequencePnAndTid)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    rx->frame_hook = record_hook;
    auto frame = [](uint8_t fc0, uint8_t fc1, uint32_t extra) {
        bytes f(24 + extra, 0);
        f[0] = fc0;
        f[1] = fc1;
        f[22] = 0x30; /* sequence 0x123, fragment 0 */
        f[23] = 0x12;
        return f;
    };
    bytes qos = frame(0x88, 0x01, 2);
    qos[24] = 5;
    bytes four = frame(0x88, 0x03, 8);
    four[30] = 6;
    bytes ccmp = frame(0x08, 0x41, 8);
    const uint8_t ccmp_hdr[8] = {0x01, 0x02, 0, 0x20 | 0x40, 0x03, 0x04, 0x05, 0x06};
    memcpy(ccmp.data() + 24, ccmp_hdr, 8);
    bytes tkip = frame(0x08, 0x41, 8);
    const uint8_t tkip_hdr[8] = {0x02, (0x02 | 0x20) & 0x7F, 0x01, 0x20, 0x03, 0x04, 0x05, 0x06};
    memcpy(tkip.data() + 24, tkip_hdr, 8);
    /* The TKIP layout is the one of a peer whose pairwise key is TKIP; the
     * same bytes of any other transmitter are read as CCMP. */
    data_rx_peer_state tkip_st{};
    data_rx_peer_state_init(&tkip_st, 3, 0, 1);
    data_rx_peer_key_set(&tkip_st, WAL_KEY_TYPE_TKIP, 0);
    wal_peer tkip_peer{};
    tkip_peer.rx_dup_state = &tkip_st;
    const struct {
        const char *what;
        bytes f;
        wal_peer *peer;
        uint32_t calls, tid, hdr_len, key_id;
        uint8_t pn0, pn1, pn5;
    } cases[] = {
        {"QoS data", qos, nullptr, 1, 5, 26, DATA_RX_KEY_ID_NONE, 0, 0, 0},
        {"four addresses", four, nullptr, 1, 6, 32, DATA_RX_KEY_ID_NONE, 0, 0, 0},
        {"CCMP", ccmp, nullptr, 1, 0, 24, 1, 0x01, 0x02, 0x06},
        {"TKIP", tkip, &tkip_peer, 1, 0, 24, 0, 0x01, 0x02, 0x06},
        {"TKIP's bytes without a TKIP key", tkip, nullptr, 1, 0, 24, 0, 0x02, 0x22, 0x06},
        {"no ExtIV", frame(0x08, 0x41, 0), nullptr, 0, 0, 0, 0, 0, 0, 0},
        {"null data", frame(0x48, 0x01, 0), nullptr, 0, 0, 0, 0, 0, 0, 0},
        {"management", frame(0x40, 0x00, 0), nullptr, 0, 0, 0, 0, 0, 0, 0},
        {"short", bytes(23, 0x08), nullptr, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        g_hooked = hooked{};
        EXPECT_EQ(wal_rx_frame_hook_run(pdev, nullptr, k.peer, k.f.data(), (uint32_t)k.f.size()), k.calls);
        ASSERT_EQ(g_hooked.calls, k.calls);
        if (k.calls == 0)
            continue;
        EXPECT_EQ(g_hooked.desc.seq, 0x123u);
        EXPECT_EQ(g_hooked.tid, k.tid);
        EXPECT_EQ(g_hooked.hdr_len, k.hdr_len);
        EXPECT_EQ(g_hooked.desc.key_id, k.key_id);
        EXPECT_EQ(g_hooked.desc.pn[0], k.pn0);
        EXPECT_EQ(g_hooked.desc.pn[1], k.pn1);
        EXPECT_EQ(g_hooked.desc.pn[5], k.pn5);
    }
    rx->frame_hook = nullptr;
}

/* Repeats counted by the duplicate check on pdev index 0. */
static uint32_t repeats_counted()
{
    uint32_t n = 0;
    for (uint32_t i = 0;; i++) {
        const data_rx_stats *st = data_rx_stats_get(0, i);
        if (st == nullptr)
            return n;
        n += st->dup + st->stale;
    }
}

TEST_F(WalRxStatus, TheDuplicateChecksVerdictStopsARetransmittedDataFrame)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    static const uint16_t timeouts[4] = {100, 100, 100, 100};
    data_rx_reorder_attach(timeouts);
    rx->frame_hook = data_rx_dup_check;
    data_rx_peer_state st{};
    data_rx_peer_state_init(&st, 7, 0, 1);
    wal_peer peer{};
    peer.rx_dup_state = &st;
    /* A QoS data frame of TID 0 with sequence number seq; retry sets the
     * Retry bit, which the check does not read. */
    auto frame = [](uint32_t seq, bool retry) {
        bytes f(26 + 8, 0);
        f[0] = 0x88;
        f[1] = (uint8_t)(0x01 | (retry ? 0x08 : 0));
        f[22] = (uint8_t)(seq << 4);
        f[23] = (uint8_t)(seq >> 4);
        return f;
    };
    const struct {
        const char *what;
        uint16_t win;
        std::vector<std::pair<uint32_t, bool>> frames; /* {seq, retry} */
        std::vector<uint32_t> results;
    } cases[] = {
        {"no block ack: the retransmission is dropped once",
         1,
         {{10, false}, {10, true}, {11, false}},
         {1, WAL_RX_HOOK_REPEAT, 1}},
        {"window 64: the retransmission of the last released frame",
         64,
         {{20, false}, {20, true}, {21, false}},
         {1, WAL_RX_HOOK_REPEAT, 1}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        data_rx_peer_state_init(&st, 7, 0, 1);
        for (data_rx_tid_state &t : st.tid)
            t.win_sz = k.win;
        const uint32_t counted0 = repeats_counted();
        uint32_t repeats = 0;
        for (size_t i = 0; i < k.frames.size(); i++) {
            const bytes f = frame(k.frames[i].first, k.frames[i].second);
            const uint32_t r = wal_rx_frame_hook_run(pdev, nullptr, &peer, f.data(), (uint32_t)f.size());
            EXPECT_EQ(r, k.results[i]) << "frame " << i;
            repeats += r == WAL_RX_HOOK_REPEAT ? 1u : 0u;
        }
        EXPECT_EQ(repeats_counted() - counted0, repeats) << "each repeat is counted once";
        data_rx_reorder_flush_all();
    }
    rx->frame_hook = nullptr;
}

/* Protected QoS data frames of a peer with a pairwise key, each with a new
 * sequence number: the packet number comes from the CCMP/GCMP or the TKIP
 * header by the peer's cipher, and a frame whose PN is not above the last
 * one accepted, or whose key id is not the key's, is a repeat the caller
 * drops.  A new key starts its own PN space. */
TEST_F(WalRxStatus, ThePacketNumberCheckDropsReplayedProtectedFrames)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    static const uint16_t timeouts[4] = {100, 100, 100, 100};
    data_rx_reorder_attach(timeouts);
    rx->frame_hook = data_rx_dup_check;
    data_rx_peer_state st{};
    wal_peer peer{};
    peer.rx_dup_state = &st;
    /* QoS data, to-DS and Protected, TID 0, then the 8-byte security
     * header and a payload. */
    auto frame = [](uint32_t seq, const std::vector<uint8_t> &sec) {
        bytes f(26, 0);
        f[0] = 0x88;
        f[1] = 0x41;
        f[22] = (uint8_t)(seq << 4);
        f[23] = (uint8_t)(seq >> 4);
        f.insert(f.end(), sec.begin(), sec.end());
        f.resize(f.size() + 20, 0xAB);
        return f;
    };
    /* CCMP and GCMP: PN0 PN1 0 {ExtIV, key id} PN2 PN3 PN4 PN5. */
    auto ccmp = [](uint64_t pn, uint32_t key) {
        return std::vector<uint8_t>{(uint8_t)pn,
                                    (uint8_t)(pn >> 8),
                                    0,
                                    (uint8_t)(0x20u | key << 6),
                                    (uint8_t)(pn >> 16),
                                    (uint8_t)(pn >> 24),
                                    (uint8_t)(pn >> 32),
                                    (uint8_t)(pn >> 40)};
    };
    /* TKIP: TSC1, WEP seed (TSC1 | 0x20) & 0x7F, TSC0, {ExtIV, key id},
     * TSC2 TSC3 TSC4 TSC5. */
    auto tkip = [](uint64_t pn, uint32_t key) {
        const uint8_t tsc1 = (uint8_t)(pn >> 8);
        return std::vector<uint8_t>{tsc1,
                                    (uint8_t)((tsc1 | 0x20u) & 0x7Fu),
                                    (uint8_t)pn,
                                    (uint8_t)(0x20u | key << 6),
                                    (uint8_t)(pn >> 16),
                                    (uint8_t)(pn >> 24),
                                    (uint8_t)(pn >> 32),
                                    (uint8_t)(pn >> 40)};
    };
    struct step {
        uint64_t pn;
        uint32_t key;
        uint32_t result;
    };
    const uint32_t R = WAL_RX_HOOK_REPEAT;
    const struct {
        const char *what;
        uint32_t cipher;
        bool tkip_hdr;
        std::vector<step> steps;
        std::vector<uint8_t> last_pn; /* the TID's last PN after the steps */
    } cases[] = {
        {"CCMP: equal and lower PNs and another key id are replays",
         WAL_KEY_TYPE_AES_CCM,
         false,
         {{0x500, 0, 1}, {0x500, 0, R}, {0x4FF, 0, R}, {0x501, 0, 1}, {0x600, 1, R}, {0x0000BEEF00000600ull, 0, 1}},
         {0x00, 0x06, 0x00, 0x00, 0xEF, 0xBE}},
        {"CCMP: a PN1 that looks like the WEP seed of PN0 is still CCMP",
         WAL_KEY_TYPE_AES_CCM,
         false,
         {{0x500, 0, 1}, {0x2000, 0, 1}, {0x2000, 0, R}, {0x1FFF, 0, R}},
         {0x00, 0x20, 0, 0, 0, 0}},
        {"GCMP: the CCMP layout", WAL_KEY_TYPE_AES_GCM, false, {{7, 0, 1}, {7, 0, R}, {8, 0, 1}}, {8, 0, 0, 0, 0, 0}},
        {"TKIP: TSC0 is the third byte",
         WAL_KEY_TYPE_TKIP,
         true,
         {{0x0102, 0, 1}, {0x0102, 0, R}, {0x0103, 0, 1}, {0x0000000100000000ull, 0, 1}, {0x0103, 0, R}},
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        data_rx_peer_state_init(&st, 7, 0, 1);
        for (data_rx_tid_state &t : st.tid)
            t.win_sz = 1;
        data_rx_peer_key_set(&st, k.cipher, 0);
        uint32_t seq = 10;
        for (size_t i = 0; i < k.steps.size(); i++) {
            const step &s = k.steps[i];
            const bytes f = frame(seq++, k.tkip_hdr ? tkip(s.pn, s.key) : ccmp(s.pn, s.key));
            EXPECT_EQ(wal_rx_frame_hook_run(pdev, nullptr, &peer, f.data(), (uint32_t)f.size()), s.result)
                << "frame " << i;
        }
        EXPECT_EQ(std::vector<uint8_t>(st.tid[0].last_pn, st.tid[0].last_pn + 6), k.last_pn);

        /* A new key: the lowest PN is taken again. */
        data_rx_peer_key_set(&st, k.cipher, 0);
        const bytes f = frame(seq++, k.tkip_hdr ? tkip(1, 0) : ccmp(1, 0));
        EXPECT_EQ(wal_rx_frame_hook_run(pdev, nullptr, &peer, f.data(), (uint32_t)f.size()), 1u);
    }
    /* Without a pairwise key a protected frame is not accepted. */
    data_rx_peer_state_init(&st, 7, 0, 1);
    const bytes f = frame(50, ccmp(1, 0));
    EXPECT_EQ(wal_rx_frame_hook_run(pdev, nullptr, &peer, f.data(), (uint32_t)f.size()), WAL_RX_HOOK_REPEAT);
    data_rx_reorder_flush_all();
    rx->frame_hook = nullptr;
}

/* A capture of OFDM, HT, VHT and HE SU frames played into the air: the
 * soc's PHY histograms count per preamble, MCS, NSS, bandwidth and GI what
 * tshark decodes from the capture's radiotap fields. */
TEST_F(WalRxStatus, ThePhyHistogramsCountWhatTsharkDecodesFromACapture)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    static const uint8_t ta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    struct row {
        uint8_t pre, mcs, nss, bw, gi, ltf;
    };
    const row rows[] = {{0, 1, 1, 0, 0, 0},
                        {0, 4, 1, 0, 0, 0},
                        {0, 1, 1, 0, 0, 0},
                        {2, 3, 1, 0, 0, 0},
                        {2, 9, 2, 1, 1, 0},
                        {3, 5, 2, 2, 0, 0},
                        {3, 8, 1, 0, 1, 0},
                        {4, 7, 1, 0, 0, 1},
                        {4, 11, 2, 2, 3, 2},
                        {4, 2, 1, 1, 2, 1}};
    std::vector<test_support::rx_cap_frame> frames;
    for (const row &r : rows) {
        test_support::rx_cap_frame c;
        c.phy.preamble = r.pre, c.phy.mcs = r.mcs, c.phy.nss = r.nss, c.phy.bw = r.bw, c.phy.gi = r.gi;
        c.phy.he_ltf = r.ltf;
        c.frame = test_support::rx_cap_data_frame(ta, (uint16_t)frames.size());
        frames.push_back(c);
    }
    const std::string pcap = test_support::run_path("rx_phy_hist.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, frames));
    /* The air plays the capture as its radiotap fields read. */
    const bytes file = test_support::rx_cap_pcap(frames);
    const wal_rx_phy_stats before = wal_rx_soc_status_stats_get()->phy;
    size_t at = 24;
    for (size_t i = 0; i < frames.size(); i++) {
        const uint32_t caplen = (uint32_t)file[at + 8] | (uint32_t)file[at + 9] << 8;
        at += 16;
        hw_rx_status::air_rx rx;
        size_t rt = 0;
        uint32_t mhz = 0;
        ASSERT_TRUE(hostlink::air_radiotap_parse(file.data() + at, caplen, &rx.phy, &mhz, &rt));
        rx.has_phy = true;
        rx.frame.assign(file.begin() + (long)(at + rt), file.begin() + (long)(at + caplen));
        at += caplen;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    }
    const wal_rx_phy_stats &now = wal_rx_soc_status_stats_get()->phy;
    /* What tshark reads of each frame. */
    const test_support::tshark_phy_counts t = test_support::tshark_phy_counts_of(pcap);
    ASSERT_EQ(t.frames, frames.size());
    for (uint32_t k = 0; k < 8; k++)
        EXPECT_EQ(now.ofdm_rate[k] - before.ofdm_rate[k], t.ofdm[k]) << "OFDM rate position " << k;
    for (uint32_t kind = 0; kind < 5; kind++) {
        if (kind == 1)
            continue;
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        const uint32_t type = kind; /* entry preamble types 0-4 */
        EXPECT_EQ(now.preamble[type] - before.preamble[type], t.pre[kind]);
        if (kind == 0)
            continue;
        for (uint32_t m = 0; m < 16; m++)
            EXPECT_EQ(now.mcs[kind][m] - before.mcs[kind][m], t.mcs[kind][m]) << "MCS " << m;
        for (uint32_t n = 0; n < 2; n++)
            EXPECT_EQ(now.nss[kind][n] - before.nss[kind][n], t.nss[kind][n]) << "NSS field " << n;
        for (uint32_t b = 0; b < 5; b++)
            EXPECT_EQ(now.bw[kind][b] - before.bw[kind][b], t.bw[kind][b]) << "bandwidth " << b;
        for (uint32_t g = 0; g < 4; g++) {
            uint32_t got = 0;
            for (uint32_t m = 0; m < 16; m++)
                got += now.gi_mcs[kind][g][m] - before.gi_mcs[kind][g][m];
            EXPECT_EQ(got, t.gi[kind][g]) << "GI column " << g;
        }
    }
    EXPECT_EQ(now.invalid, before.invalid);
}

/* A trigger-based response of two of the air's stations: one
 * user-information entry per user, decoded as HE with each user's RU and
 * the OFDMA power report count, and no closing steps. */
TEST_F(WalRxStatus, ATriggerBasedResponseCarriesAnEntryPerUser)
{
    hw_rx_status::air_rx rx;
    rx.frame = bytes(40, 0);
    rx.frame[0] = 0x88;
    rx.has_phy = true;
    rx.phy.preamble = 4, rx.phy.he_format = 3, rx.phy.mcs = 5, rx.phy.bw = 1, rx.phy.gi = 2;
    hw_rx_status::shape sh;
    sh.users = 2;
    const std::vector<tlv> t = hw_rx_status::air_tlvs(rx, 7, sh);
    uint32_t entries = 0;
    for (const tlv &x : t)
        entries += x.tag == hw_rx_status::TAG_UL_USER ? 1u : 0u;
    EXPECT_EQ(entries, 2u);
    const wal_rx_phy_stats before = wal_rx_soc_status_stats_get()->phy;
    ASSERT_TRUE(write(t));
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    const wal_rx_phy_stats &now = wal_rx_soc_status_stats_get()->phy;
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, 1u);
    EXPECT_EQ(now.preamble[4] - before.preamble[4], 1u);
    EXPECT_EQ(now.fdrssi[1][0] - before.fdrssi[1][0], 1u) << "one OFDMA report of an HE PPDU";
    EXPECT_EQ(now.he_ltf[0] - before.he_ltf[0], 1u) << "TLV 126's LTF size";
    EXPECT_EQ(now.ul_user_bad, before.ul_user_bad);
    EXPECT_EQ(now.invalid, before.invalid);
    EXPECT_EQ(wal_rx_phy_snapshot_get()->format, 5);
}

/* ---- a first buffer without header ------------------------------------------------------------ */

TEST_F(WalRxStatus, AFirstBufferNotYetWrittenWaitsWithoutConsumingAnything)
{
    uint32_t mark = dbg_mark();
    const uint32_t ppdus = c->ppdus;
    EXPECT_EQ(rx_process_recv_status(pdev), 0u) << "nothing written, nothing waiting";
    EXPECT_EQ(dbg_traces(mark, WAL_RX_REASON_NOT_READY + 4).size(), 1u);
    /* The next buffer already holds a header while the status ring has no
     * entry at this buffer's position: the MAC is still writing it. */
    const bytes hdr = hw_rx_status::layout({tlv{hw_rx_status::TAG_HDR, 0, bytes(hw_rx_status::HDR_LEN, 0)}});
    memcpy(c->head->next->buf, hdr.data(), 16);
    mark = dbg_mark();
    EXPECT_EQ(rx_process_recv_status(pdev), 0u);
    EXPECT_EQ(dbg_traces(mark, WAL_RX_REASON_NOT_WRITTEN + 4).size(), 1u);
    memset(c->head->next->buf, 0, 16);
    EXPECT_EQ(c->ppdus, ppdus) << "no PPDU taken";
    EXPECT_EQ(c->reaped_entries, 0u);
    EXPECT_TRUE(rec_clear());
}

/* Two PPDUs whose first buffers lost their headers, the ring holding
 * their entries: each is stale and dropped with outcome 9, its entry
 * reaped.  With the debug keep option the dropped buffers stay aside as
 * the MAC left them until the next PPDU begins. */
TEST_F(WalRxStatus, StaleBuffersAreDroppedAndTheKeepOptionHoldsThemUntilTheNextPpdu)
{
    for (uint8_t keep : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "keep " << (int)keep);
        c->dbg_keep = keep;
        const uint32_t reaped = c->reaped_entries, stale = c->outcomes[WAL_RX_PPDU_STALE].bufs;
        wal_rx_stat_node *n0 = c->head, *n1 = n0->next;
        ASSERT_TRUE(write(ppdu(1)));
        ASSERT_TRUE(write(ppdu(2)));
        memset(n0->buf, 0, 8);
        memset(n1->buf, 0, 8);
        EXPECT_EQ(rx_process_recv_status(pdev), 1u) << "an entry still waits";
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_STALE);
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_STALE);
        EXPECT_EQ(c->outcomes[WAL_RX_PPDU_STALE].bufs, stale + 2);
        EXPECT_EQ(c->reaped_entries, reaped + 2);
        EXPECT_EQ(entries(), 0u);
        EXPECT_TRUE(rec_clear());
        if (keep == 0) {
            EXPECT_EQ(c->n_kept, 0u);
            EXPECT_EQ(hw_rx_status::posted(), posted0) << "recycled at once";
            continue;
        }
        ASSERT_EQ(c->n_kept, 2u);
        EXPECT_EQ(c->kept[0], n0);
        EXPECT_EQ(c->kept[1], n1);
        EXPECT_EQ(hw_rx_status::posted(), posted0 - 2) << "kept buffers are not posted";
        EXPECT_EQ((get32(n0->buf + 16) >> 1) & 0x1FFu, hw_rx_status::TAG_START) << "kept as the MAC left it";
        for (wal_rx_stat_node *x = c->head; x != nullptr; x = x->next)
            EXPECT_TRUE(x != n0 && x != n1) << "kept buffers are off the list";
        /* The next PPDU resets them, counts them and posts them again. */
        ASSERT_TRUE(write(ppdu(3)));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
        EXPECT_EQ(c->n_kept, 0u);
        EXPECT_EQ(c->stale_resets, 2u);
        EXPECT_EQ(get32(n0->buf + 16), 0u) << "reset";
        EXPECT_EQ(hw_rx_status::posted(), posted0);
        EXPECT_EQ(c->tail->next, nullptr);
    }
}

/* ---- the ranging lookup and the traces of a PPDU -------------------------------------------------- */

TEST_F(WalRxStatus, TheRangingNdpIndicationOfAMarkedPpduIsCounted)
{
    const struct {
        const char *what;
        uint8_t sig_byte7;
        uint32_t word;
        bool in_container;
        uint32_t counted;
    } cases[] = {
        {"marked, indication in the container", 0x40, 1u << 31, true, 1},
        {"not marked", 0x00, 1u << 31, true, 0},
        {"marked, no indication", 0x40, 0x7FFFFFFFu, true, 0},
        {"marked, TLV 101 outside the container", 0x40, 1u << 31, false, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        hw_rx_status::air_rx rx;
        rx.frame = bytes(40, 0);
        rx.frame[0] = 0x88;
        bytes sig(8, 0);
        sig[7] = k.sig_byte7;
        bytes t101(72, 0);
        put32(t101, 64, k.word);
        rx.extra.push_back(tlv{119, 0, sig});
        (k.in_container ? rx.in_container : rx.extra).push_back(tlv{101, 0, t101});
        const uint32_t before = c->ranging_ndps;
        ASSERT_TRUE(write(hw_rx_status::air_tlvs(rx, 90, {})));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
        EXPECT_EQ(c->ranging_ndps - before, k.counted);
        EXPECT_TRUE(rec_clear());
    }
}

TEST_F(WalRxStatus, EveryPpduLeavesItsTraceRecords)
{
    std::vector<tlv> beef = ppdu(41);
    put32(beef[2].payload, 112, 0xDEADBEEFu);
    bytes user(120, 0);
    user[2] = 7; /* not the last PPDU's id */
    const struct {
        const char *what;
        bytes stream;
        uint32_t outcome;
        uint32_t error_traces;
    } cases[] = {
        {"complete", hw_rx_status::layout(ppdu(40)), WAL_RX_PPDU_OK, 0},
        {"malformed", hw_rx_status::layout(beef), WAL_RX_PPDU_MALFORMED, 0},
        {"no PPDU start", hw_rx_status::layout({beef[0], tlv{279, 0, user}}), WAL_RX_PPDU_NO_START, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(raw(k.stream));
        const uint32_t mark = dbg_mark(), errs = trace_idx();
        const uint8_t *buf = c->head->buf;
        (void)rx_process_recv_status(pdev);
        ASSERT_EQ(c->last_outcome, k.outcome);
        const std::vector<const uint8_t *> ppdu_recs = dbg_traces(mark, WAL_RX_TRACE_PPDU);
        ASSERT_EQ(ppdu_recs.size(), 1u);
        EXPECT_EQ((uint16_t)get32(ppdu_recs[0] + 8),
                  k.outcome == WAL_RX_PPDU_OK          ? 40u
                  : k.outcome == WAL_RX_PPDU_MALFORMED ? 41u
                                                       : 0u)
            << "its ppdu_id";
        EXPECT_EQ((get32(ppdu_recs[0] + 24) >> 8) & 0xFFu, 1u) << "one buffer";
        const std::vector<const uint8_t *> out_recs = dbg_traces(mark, WAL_RX_TRACE_OUTCOME);
        ASSERT_EQ(out_recs.size(), k.outcome == WAL_RX_PPDU_OK ? 0u : 1u);
        if (!out_recs.empty()) {
            EXPECT_EQ(get32(out_recs[0]), k.outcome);
            EXPECT_EQ(get32(out_recs[0] + 12), (uint32_t)(uintptr_t)buf);
            EXPECT_EQ(get32(out_recs[0] + 16) >> 16, 1u) << "num_bufs in the upper half";
        }
        EXPECT_TRUE(dbg_traces(mark, WAL_RX_TRACE_RING_EMPTY).empty()) << "its entry waited";
        EXPECT_EQ(traces_since(errs), k.error_traces);
    }
    /* A status whose entry the MAC has not produced: the ring is empty
     * when the PPDU completes, and its reap stays pending. */
    const bytes early = hw_rx_status::layout(ppdu(42));
    memcpy(c->head->buf, early.data(), early.size());
    const uint32_t mark = dbg_mark();
    (void)rx_process_recv_status(pdev);
    EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
    EXPECT_EQ(dbg_traces(mark, WAL_RX_TRACE_RING_EMPTY).size(), 1u);
    EXPECT_EQ(c->pending_reaps, 1u);
}

/* ---- a capture played into the air, in one process ------------------------------------------------ */

TEST_F(WalRxStatus, ACapturePlayedIntoTheAirLeavesTheLastFramesSignalAndEveryBufferPosted)
{
    static const uint8_t ta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<std::vector<int8_t>> signals = {{-60, -66}, {-45, -50}, {-37, -52}};
    std::vector<test_support::rx_cap_frame> frames;
    for (size_t i = 0; i < signals.size(); i++) {
        test_support::rx_cap_frame f;
        f.frame = test_support::rx_cap_data_frame(ta, (uint16_t)(i + 1));
        f.antennas = signals[i];
        frames.push_back(f);
    }
    const std::string pcap = test_support::run_path("rx_status_signal.pcap");
    ASSERT_TRUE(test_support::rx_cap_write(pcap, frames));
    std::vector<host::air_rx_capture> caps;
    std::string why;
    ASSERT_TRUE(host::air_pcap_read(pcap, caps, &why)) << why;
    ASSERT_EQ(caps.size(), frames.size());
    const uint32_t reaped = hw_rx_status::counters().reaped;
    for (const host::air_rx_capture &cap : caps) {
        ASSERT_TRUE(cap.has_signals);
        hw_rx_status::air_rx rx;
        rx.frame = cap.frame;
        rx.has_phy = true;
        rx.phy = cap.phy;
        for (int k = 0; k < 4; k++)
            rx.rssi[k] = cap.signals.chain[k];
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
    }
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(hw_rx_status::counters().reaped - reaped, caps.size()) << "every PPDU reaped";
    EXPECT_EQ(c->outcomes[WAL_RX_PPDU_OK].bufs, caps.size());
    EXPECT_EQ(c->pdev_rssi, caps.back().signals.combined) << "the last frame's antenna signal";
    EXPECT_EQ(c->pdev_rssi, -37);
    EXPECT_EQ(hw_rx_status::posted(), posted0) << "as many buffers posted as before";
}

/* "WLAN BE" runs the status on signal 0 and posts returned buffers on
 * message 0; the signal's handler processes what waits. */
TEST_F(WalRxStatus, WlanBeBindsSignalZeroAndMessageZero)
{
    EXPECT_EQ(wlan_thread_sig_handler_get(WAL_RX_STATUS_SIG), &wal_rx_status_sig);
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_STATUS_BUF_RETURN_MSG),
              cmnos_msg_fn_data(wal_rx_status_buf_return_msg));
    ASSERT_TRUE(write(ppdu(95)));
    EXPECT_EQ(wal_rx_status_sig(pdev), CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(c->last_ppdu_id, 95u);
    EXPECT_EQ(entries(), 0u);
}

/* User-indexed TLVs whose 6-bit index names no record (4 to 63): each is
 * counted as malformed and skipped, the PPDU completes. */
TEST_F(WalRxStatus, UserIndexedTlvsBeyondTheFourRecordsAreCountedAndSkipped)
{
    bytes end(16, 0);
    bytes user(hw_rx_status::USER_LEN, 0);
    const struct {
        const char *what;
        std::vector<tlv> added;
    } cases[] = {
        {"MPDU record of user 4", {tlv{197, 4, bytes(48, 0)}}},
        {"MPDU end of user 63", {tlv{195, 63, end}}},
        {"user statistics of user 5", {tlv{279, 5, user}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<tlv> t = ppdu(96);
        t.insert(t.begin() + 3, k.added.begin(), k.added.end());
        const uint32_t malformed = c->malformed_users, slots = c->mpdu_head;
        const uint32_t updates = wal_rx_user_asked_get().user_updates;
        ASSERT_TRUE(write(t));
        (void)rx_process_recv_status(pdev);
        EXPECT_EQ(c->last_outcome, WAL_RX_PPDU_OK);
        EXPECT_EQ(c->malformed_users, malformed + 1);
        EXPECT_EQ(c->mpdu_head, slots);
        EXPECT_EQ(wal_rx_user_asked_get().user_updates - updates, 1u) << "only user 0";
        EXPECT_TRUE(rec_clear());
    }
}

/* Message 66 suspends the status processing (interrupts are only
 * counted) and resumes it. */
TEST_F(WalRxStatus, MessageSixtySixSuspendsTheStatusProcessingAndResumesIt)
{
    rx_suspend_resume_msg(nullptr, 1, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_NE(c->cfg & WAL_RX_STAT_CFG_SUSPENDED, 0u);
    ASSERT_TRUE(write(ppdu(97)));
    EXPECT_EQ(wal_rx_status_intr_process(pdev), 0u);
    EXPECT_EQ(c->intr_susp_count, 1u);
    EXPECT_EQ(entries(), 1u) << "nothing processed while suspended";
    rx_suspend_resume_msg(nullptr, 2, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_EQ(c->cfg & WAL_RX_STAT_CFG_SUSPENDED, 0u);
    EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(c->last_ppdu_id, 97u);
}

/* The air PPDUs the model saw the firmware reap, by id. */
std::vector<uint16_t> &reaped_ids()
{
    static std::vector<uint16_t> v;
    return v;
}
void reaped_record(uint16_t id) { reaped_ids().push_back(id); }

/* What arrives from the air while receive is suspended: n PPDUs, each
 * with its status interrupt run (only counted while suspended). */
struct suspended_air {
    wal_pdev *pdev = nullptr;
    uint32_t n = 0;
    bool ok = true;
};
suspended_air g_suspended_air;
void air_while_suspended()
{
    suspended_air &s = g_suspended_air;
    for (uint32_t i = 0; i < s.n; i++) {
        hw_rx_status::air_rx rx;
        rx.frame = bytes(40, 0);
        rx.frame[0] = 0x88;
        s.ok = hw_rx_status::air_ppdu(rx) && s.ok;
        s.ok = wal_rx_status_dsr(s.pdev) == 0u && s.ok;
    }
}

/* Receive is suspended while the MAC goes on receiving: a reset of mode 9
 * (the scheduler's reset request) has "WLAN BE" suspend the status
 * processing (message 66) before the MAC reset and resume it after; the
 * PPDUs that arrive
 * meanwhile raise interrupts that are only counted.  The resume reaps
 * them, in order and once each, without waiting for another interrupt:
 * when they took every posted buffer, the MAC has none left to write a
 * later PPDU into, so no later interrupt comes.  The next PPDU after the
 * resume is reaped by its own interrupt. */
TEST_F(WalRxStatus, PpdusReceivedWhileSuspendedAreReapedByTheResumeOnceEach)
{
    const auto by_message = [](wal_pdev *p) {
        rx_suspend_resume_msg(nullptr, 1, (uint32_t)(uintptr_t)p, 0);
        air_while_suspended();
        rx_suspend_resume_msg(nullptr, 0, (uint32_t)(uintptr_t)p, 0);
    };
    const struct {
        const char *what;
        void (*suspend_receive_resume)(wal_pdev *);
        uint32_t n;
    } cases[] = {
        {"message 66, fewer than the posted buffers", by_message, 10},
        {"message 66, every posted buffer and more waiting in the receive FIFO", by_message, 63 + 5},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const tap_scope tap;
        reaped_ids().clear();
        hw_rx_status::on_reaped(reaped_record);
        const hw_rx_status::air_counters a0 = hw_rx_status::counters();
        const uint16_t first = hw_rx_status::next_ppdu_id();
        const uint32_t susp0 = c->intr_susp_count;
        g_suspended_air = {pdev, k.n, true};
        k.suspend_receive_resume(pdev);
        EXPECT_TRUE(g_suspended_air.ok);
        EXPECT_EQ(c->intr_susp_count - susp0, k.n) << "the interrupts came while suspended";
        EXPECT_EQ(c->cfg & WAL_RX_STAT_CFG_SUSPENDED, 0u);
        std::vector<uint16_t> want;
        for (uint32_t i = 0; i < k.n; i++)
            want.push_back((uint16_t)(first + i));
        EXPECT_EQ(reaped_ids(), want) << "every PPDU is reaped once, in order, by the resume";
        EXPECT_EQ(tapped().size(), (size_t)k.n) << "the firmware took each PPDU once";
        EXPECT_EQ(hw_rx_status::counters().refused, a0.refused) << "none was lost to a full FIFO";
        EXPECT_EQ(hw_rx_status::counters().fifo, 0u);
        EXPECT_EQ(entries(), 0u);
        EXPECT_EQ(hw_rx_status::posted(), posted0) << "every buffer went back to the receive DMA";

        hw_rx_status::air_rx rx;
        rx.frame = bytes(40, 0);
        rx.frame[0] = 0x88;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        EXPECT_EQ(wal_rx_status_dsr(pdev), 0u);
        ASSERT_EQ(reaped_ids().size(), (size_t)k.n + 1);
        EXPECT_EQ(reaped_ids().back(), (uint16_t)(first + k.n)) << "a PPDU after the resume is reaped";
        EXPECT_EQ(tapped().size(), (size_t)k.n + 1);
        hw_rx_status::on_reaped(nullptr);
    }
}

}  // namespace
