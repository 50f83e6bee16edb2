/*
 * HTT ring channels over the real HTT framework, HTC and a fake HIF: the
 * full flag and its recovery, the HIF signal handler with and without
 * pipe room, messages that are sent (byte for byte) and messages that are
 * freed unsent, release and reap in ring order, and the handler wiring.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htt/htt_chan.h"
#include "hostif/htt/htt_chan_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/pktlog/pktlog.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/util/ring_if.h"
#include "tests/support/htc_fake_hif.h"
#include "tests/support/htt_link.h"

namespace {

using htc_fake::st;

using namespace htt_link;
constexpr uint8_t kType = 29;          /* a statistics indication */

uint32_t g_room;
uint32_t fake_src_free(uint32_t) { return g_room; }

std::vector<hif_nbuf *> g_done;
/* The completion a channel message type gets: the entry goes back to its
 * channel, the message stays with the producer until it reaps. */
void chan_done(hif_nbuf *b)
{
    g_done.push_back(b);
    htt_tgt_chan_release((b->tag >> 1) & 0x7Fu);
}

class HttChan : public ::testing::Test, protected htt_link::rig {
protected:
    htt_tgt_ctx *ctx = nullptr;

    void SetUp() override
    {
        g_room = 0;
        g_done.clear();
        start(false);
        g_hif_ops.src_free = fake_src_free;
        ctx = htt_tgt_ctx_get();
        connect();
        ctx->t2h_done[kType] = chan_done;
        htt_tgt_chan_reset();
        htt_tgt_chan_init();
    }
    void TearDown() override
    {
        htt_tgt_chan_reset();
        stop();
    }

    /* A producer's message on channel ch (msg_ch: the channel its buffer
     * was taken for), handed over in one entry. */
    hif_nbuf *produce(uint32_t ch, uint8_t seq, uint32_t flags = 0, int msg_ch = -1)
    {
        uint32_t from = msg_ch < 0 ? ch : (uint32_t)msg_ch;
        hif_nbuf *b = htt_tgt_chan_msg_alloc(8, from);
        EXPECT_NE(b, nullptr);
        if (b == nullptr)
            return nullptr;
        uint8_t *m = htt_tgt_msg_of(b);
        const uint8_t msg[8] = {kType, 0x00, 0x04, 0x00, seq, 0xA5, 0x5A, (uint8_t)ch};
        memcpy(m, msg, sizeof(msg));
        htt_chan_entry *e = htt_tgt_chan_entry_reserve(ch);
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return b;
        e->flags = flags;
        e->buf = b;
        e->len = (uint16_t)(HTT_BUF_PREFIX + sizeof(msg));
        htt_tgt_chan_entry_commit(ch);
        return b;
    }
    /* Runs the HIF handler of ch until it says "done"; returns its runs
     * that asked to be run again. */
    uint32_t drain(uint32_t ch)
    {
        uint32_t again = 0;
        for (int i = 0; i < 64 && htt_tgt_chan_hif_signal((void *)(uintptr_t)ch) == HTT_CHAN_SIG_AGAIN; i++)
            again++;
        return again;
    }
    cmnos_ring_buf *ring_of(uint32_t ch) { return htt_tgt_class_ring(htt_tgt_chan_get(ch)->cls); }
};

/* ---- the full flag ---------------------------------------------------------------- */

TEST_F(HttChan, LastFreeEntrySetsFullOnceOnEveryChannel)
{
    for (uint32_t ch = 0; ch < HTT_CHAN_COUNT; ch++) {
        SCOPED_TRACE(ch);
        htt_chan *c = htt_tgt_chan_get(ch);
        for (uint32_t i = 0; i < HTT_CHAN_ENTRIES; i++) {
            EXPECT_EQ(c->full, 0u) << "entry " << i;
            htt_chan_entry *e = htt_tgt_chan_entry_reserve(ch);
            ASSERT_NE(e, nullptr) << "entry " << i;
            const uint8_t zero[HTT_CHAN_ENTRY_BYTES] = {};
            EXPECT_EQ(memcmp(e, zero, sizeof(zero)), 0) << "handed out clean";
            e->flags = HTT_CHAN_ENTRY_PKTLOG;
        }
        EXPECT_EQ(c->full, 1u);
        EXPECT_EQ(c->full_cnt, 1u);
        EXPECT_EQ(htt_tgt_chan_entry_reserve(ch), nullptr);
        EXPECT_EQ(c->full_cnt, 1u) << "a refused reservation does not count again";
    }
}

struct recover_case {
    uint32_t taken;       /* entries "WLAN_HIF" took (and released unsent) */
    uint32_t full;
    uint32_t recovered;
};

TEST_F(HttChan, ChannelTwoClearsFullWithTwoFreeAndCountsARecovery)
{
    const recover_case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 1}, {5, 0, 1}};
    for (const recover_case &k : cases) {
        SCOPED_TRACE(k.taken);
        TearDown();
        SetUp();
        for (uint8_t i = 0; i < HTT_CHAN_ENTRIES; i++)
            produce(2, i);
        htt_chan *c = htt_tgt_chan_get(2);
        ASSERT_EQ(c->full, 1u);
        g_room = 1;
        for (uint32_t i = 0; i < k.taken; i++)
            EXPECT_EQ(htt_tgt_chan_hif_signal((void *)2), HTT_CHAN_SIG_AGAIN);
        EXPECT_EQ(htt_tgt_chan_is_full(2), k.full);
        EXPECT_EQ(c->full, k.full);
        EXPECT_EQ(c->recovered_cnt, k.recovered);
        EXPECT_EQ(c->full_cnt, 1u);
        /* A second test finds nothing more to recover. */
        htt_tgt_chan_is_full(2);
        EXPECT_EQ(c->recovered_cnt, k.recovered);
    }
}

TEST_F(HttChan, ChannelZeroFullTestReapsCompletedEntries)
{
    std::vector<hif_nbuf *> bufs;
    for (uint8_t i = 0; i < HTT_CHAN_ENTRIES; i++)
        bufs.push_back(produce(0, i));
    htt_chan *c = htt_tgt_chan_get(0);
    ASSERT_EQ(c->full, 1u);
    EXPECT_EQ(htt_tgt_chan_is_full(0), 1u) << "nothing completed yet";
    g_room = 1;
    EXPECT_EQ(htt_tgt_chan_hif_signal((void *)0), HTT_CHAN_SIG_AGAIN);
    EXPECT_EQ(htt_tgt_chan_hif_signal((void *)0), HTT_CHAN_SIG_AGAIN);
    htc_fake::complete_sends(inst);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(htt_tgt_chan_is_full(0), 0u);
    EXPECT_EQ(c->recovered_cnt, 1u);
    EXPECT_EQ(c->freed_cnt, 2u);
    uint32_t left = 0;
    EXPECT_EQ(cmnos_ring_buf_peek(ring_of(0), &left), (void *)bufs[2]) << "the two oldest went back";
    EXPECT_EQ(ctx->pending[HTT_CLASS_CHAN0 - 1], 0u);
}

/* ---- sending ------------------------------------------------------------------------ */

TEST_F(HttChan, EntryOnChannelZeroGoesOutByteForByte)
{
    produce(0, 7);
    g_room = 1;
    EXPECT_EQ(drain(0), 1u);
    auto out = t2h();
    ASSERT_EQ(out.size(), 1u);
    const std::vector<uint8_t> golden = {0x1D, 0x00, 0x04, 0x00, 0x07, 0xA5, 0x5A, 0x00};
    EXPECT_EQ(out[0], golden) << "entry length less the 28-byte prefix";
    EXPECT_EQ(ctx->pending[HTT_CLASS_CHAN0 - 1], 1u) << "sent on the channel's class";
    EXPECT_EQ(htt_tgt_chan_get(0)->sent_cnt, 1u);
}

struct unsent_case {
    uint32_t ch;
};

TEST_F(HttChan, HttEntriesOnPacketLogChannelsAreFreedUnsent)
{
    const unsent_case cases[] = {{2}, {3}};
    for (const unsent_case &k : cases) {
        SCOPED_TRACE(k.ch);
        TearDown();
        SetUp();
        for (uint8_t i = 0; i < 3; i++)
            produce(k.ch, i);
        htt_chan *c = htt_tgt_chan_get(k.ch);
        g_room = 1;
        EXPECT_EQ(drain(k.ch), 3u);
        EXPECT_TRUE(t2h().empty()) << "never sent";
        EXPECT_EQ(c->unsent_cnt, 3u);
        EXPECT_EQ(c->sent_cnt, 0u);
        EXPECT_NE(cmnos_ring_buf_peek(ring_of(k.ch), nullptr), nullptr) << "the producer still owns them";
        htt_tgt_chan_reap(k.ch);
        EXPECT_EQ(c->freed_cnt, 3u);
        EXPECT_EQ(cmnos_ring_buf_peek(ring_of(k.ch), nullptr), nullptr) << "freed by the reap";
        EXPECT_EQ(ctx->pending[HTT_CLASS_PKTLOG - 1], 0u);
        EXPECT_EQ(ring_if_num_free(c->ring), HTT_CHAN_ENTRIES);
    }
}

struct room_case {
    uint32_t room;
    uint32_t entries;
    uint32_t expect;
};

TEST_F(HttChan, HifHandlerReturnsTwoWhileEntriesWaitWithoutRoom)
{
    const room_case cases[] = {
        {0, 0, HTT_CHAN_SIG_DONE},
        {0, 1, HTT_CHAN_SIG_AGAIN},
        {0, 3, HTT_CHAN_SIG_AGAIN},
        {1, 0, HTT_CHAN_SIG_DONE},
        {1, 1, HTT_CHAN_SIG_AGAIN},
    };
    for (const room_case &k : cases) {
        SCOPED_TRACE(testing::Message() << "room " << k.room << " entries " << k.entries);
        TearDown();
        SetUp();
        for (uint8_t i = 0; i < k.entries; i++)
            produce(1, i);
        g_room = k.room;
        EXPECT_EQ(htt_tgt_chan_hif_signal((void *)1), k.expect);
        if (k.room == 0) {
            EXPECT_TRUE(t2h().empty());
            EXPECT_EQ(htt_tgt_chan_hif_signal((void *)1), k.expect) << "still waiting";
        }
    }
    /* Room comes back: everything that waited goes out, then the handler
     * is done. */
    TearDown();
    SetUp();
    produce(1, 8);
    produce(1, 9);
    EXPECT_EQ(htt_tgt_chan_hif_signal((void *)1), HTT_CHAN_SIG_AGAIN);
    g_room = 1;
    EXPECT_EQ(drain(1), 2u);
    EXPECT_EQ(t2h().size(), 2u);
    EXPECT_EQ(htt_tgt_chan_hif_signal((void *)1), HTT_CHAN_SIG_DONE);
}

/* ---- release and reap ---------------------------------------------------------------- */

TEST_F(HttChan, UnsentEntryBehindAnInFlightOneWaitsForItsRelease)
{
    /* Channel 0: a good entry, then one whose message belongs to channel 1,
     * then another good one. */
    hif_nbuf *b0 = produce(0, 1);
    hif_nbuf *foreign = produce(0, 2, 0, 1);
    produce(0, 3);
    g_room = 1;
    EXPECT_EQ(drain(0), 3u);
    htt_chan *c = htt_tgt_chan_get(0);
    EXPECT_EQ(c->bad_entry_cnt, 1u);
    EXPECT_EQ(t2h().size(), 2u);
    ring_if_tail *t = reinterpret_cast<ring_if_tail *>((uintptr_t)c->ring->tail);
    EXPECT_EQ(t->release, 0u) << "the first entry is still in flight";

    /* The first completion releases it and the unsent one behind it. */
    hif_nbuf *first = nullptr;
    for (auto &s : st().sent)
        if (!s.done) {
            s.done = true;
            first = s.buf;
            htc_send_done(s.buf, inst);
            break;
        }
    ASSERT_EQ(first, b0);
    EXPECT_EQ(t->release, 2u);
    htt_tgt_chan_reap(0);
    EXPECT_EQ(c->freed_cnt, 1u) << "a message of another channel is not freed here";
    EXPECT_NE(cmnos_ring_buf_peek(htt_tgt_class_ring(HTT_CLASS_CHAN1), nullptr), nullptr);
    EXPECT_EQ(cmnos_ring_buf_peek(htt_tgt_class_ring(HTT_CLASS_CHAN1), nullptr), (void *)foreign);
}

/* Message 21 ("WLAN TAC0", the packet log's) reaps the channel it names:
 * the messages of its released entries go back to their class (channels 2
 * and 3 send no entry without the packet-log flag, so the HIF releases
 * them at once). */
TEST_F(HttChan, MessageTwentyOneReapsTheChannelItNames)
{
    for (uint32_t ch : {2u, 3u}) {
        SCOPED_TRACE(ch);
        htt_chan *c = htt_tgt_chan_get(ch);
        for (uint8_t i = 0; i < 3; i++)
            produce(ch, i);
        g_room = 1;
        (void)drain(ch);
        const uint32_t freed = c->freed_cnt;
        pktlog_ring_reap_msg_handler(nullptr, ch, 0, 0);
        EXPECT_EQ(c->freed_cnt, freed + 3u);
        EXPECT_EQ(cmnos_ring_buf_peek(ring_of(ch), nullptr), nullptr) << "class " << c->cls << " empty again";
        g_room = 0;
    }
}

TEST_F(HttChan, ReservationReapsWhenOnlyReleasedEntriesAreLeft)
{
    htt_chan *c = htt_tgt_chan_get(3);
    for (uint8_t i = 0; i < HTT_CHAN_ENTRIES; i++)
        produce(3, i);
    g_room = 1;
    EXPECT_EQ(drain(3), HTT_CHAN_ENTRIES);
    EXPECT_EQ(c->freed_cnt, 0u) << "channel 3 has no producer signal";
    htt_chan_entry *e = htt_tgt_chan_entry_reserve(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(c->freed_cnt, HTT_CHAN_ENTRIES) << "every message freed before a slot is reused";
    EXPECT_EQ(cmnos_ring_buf_peek(ring_of(3), nullptr), nullptr);
}

struct pktlog_case {
    uint32_t ch;
    uint32_t release_idx;    /* after "WLAN_HIF" took and released the entry */
};

TEST_F(HttChan, PacketLogEntryReleaseAdvancesChannelThreeDirectly)
{
    const pktlog_case cases[] = {{2, 0}, {3, 1}};
    for (const pktlog_case &k : cases) {
        SCOPED_TRACE(k.ch);
        TearDown();
        SetUp();
        uint32_t before = pktlog_ring_entries_dropped();
        htt_chan_entry *e = htt_tgt_chan_entry_reserve(k.ch);
        ASSERT_NE(e, nullptr);
        e->flags = HTT_CHAN_ENTRY_PKTLOG;
        htt_tgt_chan_entry_commit(k.ch);
        g_room = 1;
        EXPECT_EQ(drain(k.ch), 1u);
        EXPECT_EQ(pktlog_ring_entries_dropped(), before + 1);
        htt_chan *c = htt_tgt_chan_get(k.ch);
        EXPECT_EQ(c->release_idx, k.release_idx);
        htt_tgt_chan_reap(k.ch);
        EXPECT_EQ(c->release_idx, 1u);
        EXPECT_EQ(c->freed_cnt, 0u) << "packet-log entries are not freed by the channel";
    }
}

TEST_F(HttChan, ReleaseWithNothingTakenIsIgnored)
{
    produce(0, 1);
    htt_tgt_chan_release(0);
    htt_chan *c = htt_tgt_chan_get(0);
    EXPECT_EQ(c->bad_entry_cnt, 1u);
    EXPECT_EQ(ring_if_num_free(c->ring), HTT_CHAN_ENTRIES - 1);
    htt_tgt_chan_release(7);
}

TEST_F(HttChan, EntrySendRefusesEntriesWithoutAUsableMessage)
{
    hif_nbuf *b = htt_tgt_chan_msg_alloc(8, 0);
    ASSERT_NE(b, nullptr);
    htt_chan_entry e = {};
    EXPECT_EQ(htt_tgt_chan_entry_send(nullptr), -1);
    EXPECT_EQ(htt_tgt_chan_entry_send(&e), -1) << "no message";
    e.buf = b;
    e.len = HTT_BUF_PREFIX - 1;
    EXPECT_EQ(htt_tgt_chan_entry_send(&e), -1) << "shorter than its prefix";
    e.len = HTT_BUF_PREFIX + 8;
    b->tag = (9u << 1) | 1u;
    EXPECT_EQ(htt_tgt_chan_entry_send(&e), -1) << "queue of no channel";
    EXPECT_TRUE(t2h().empty());
}

/* ---- wiring ---------------------------------------------------------------------------- */

struct sig_case {
    uint32_t bit;
    uint32_t ch;
};

TEST_F(HttChan, HifSignalBitsMapToTheirChannels)
{
    const sig_case cases[] = {{16, 0}, {18, 1}, {14, 2}, {15, 3}};
    for (const sig_case &k : cases) {
        SCOPED_TRACE(k.bit);
        cmnos_sig_handler_t h = htt_tgt_chan_hif_sig_handler_get(k.bit);
        ASSERT_NE(h, nullptr);
        g_room = 0;
        EXPECT_EQ(h(nullptr), HTT_CHAN_SIG_DONE);
        produce(k.ch, 1);
        EXPECT_EQ(h(nullptr), HTT_CHAN_SIG_AGAIN);
        EXPECT_EQ(htt_tgt_chan_get(k.ch)->hif_sig, k.bit);
    }
    EXPECT_EQ(htt_tgt_chan_hif_sig_handler_get(17), nullptr);
    EXPECT_EQ(htt_tgt_chan_hif_signal((void *)4), HTT_CHAN_SIG_DONE);
}

struct reap_sig_case {
    uint32_t thread;
    uint32_t bit;
    int ch;              /* -1: no handler */
};

TEST_F(HttChan, ProducerSignalsMapToTheirChannels)
{
    const reap_sig_case cases[] = {{4, 5, 0}, {6, 22, 1}, {6, 21, 2}, {4, 22, -1}, {12, 255, -1}, {6, 5, -1}};
    for (const reap_sig_case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.thread << "/" << k.bit);
        cmnos_sig_handler_t h = htt_tgt_chan_reap_sig_handler_get(k.thread, k.bit);
        if (k.ch < 0) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        TearDown();
        SetUp();
        uint32_t ch = (uint32_t)k.ch;
        produce(ch, 1);
        g_room = 1;
        drain(ch);
        htc_fake::complete_sends(inst);
        EXPECT_EQ(h(nullptr), HTT_CHAN_SIG_DONE);
        EXPECT_EQ(htt_tgt_chan_get(ch)->freed_cnt, 1u);
        EXPECT_EQ(htt_tgt_chan_get(ch)->producer_sig, k.bit);
    }
}

TEST_F(HttChan, ChannelTableAndUseBeforeSetUp)
{
    htt_tgt_chan_reset();
    EXPECT_EQ(htt_tgt_chan_entry_reserve(0), nullptr);
    EXPECT_EQ(htt_tgt_chan_is_full(0), 1u) << "no ring: nothing can be written";
    EXPECT_EQ(htt_tgt_chan_hif_signal(nullptr), HTT_CHAN_SIG_DONE);
    htt_tgt_chan_init();
    const uint32_t ring_ids[] = {30, 31, 32, 33};
    const uint32_t tids[] = {4, 6, 6, 12};
    const uint32_t classes[] = {4, 5, 1, 1};
    const uint32_t pl_only[] = {0, 0, 1, 1};
    for (uint32_t ch = 0; ch < HTT_CHAN_COUNT; ch++) {
        htt_chan *c = htt_tgt_chan_get(ch);
        ASSERT_NE(c->ring, nullptr);
        EXPECT_EQ(c->ring_id, ring_ids[ch]);
        EXPECT_EQ(c->producer_tid, tids[ch]);
        EXPECT_EQ(c->cls, classes[ch]);
        EXPECT_EQ(c->pktlog_only, pl_only[ch]);
        EXPECT_EQ(c->ring->entry_size, HTT_CHAN_ENTRY_BYTES);
        EXPECT_EQ(ring_if_num_free(c->ring), HTT_CHAN_ENTRIES);
    }
    EXPECT_EQ(htt_tgt_chan_get(4), nullptr);
}

}  // namespace
