// The binary log ring's writer side, which both images' logs use: what a
// reservation does with the image's switch (room, a new buffer, none free,
// a closed current buffer), and the record header and buffer start words.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/log/binlog_ring.h"

namespace {

// An image's buffer record: the ring's part first, then its own words (so
// the stride is not the ring part's size).
struct test_buf : binlog_buf {
    uint32_t own[3];
};

constexpr uint32_t kBufs = 3;
constexpr uint32_t kFirst = 12;
test_buf g_bufs[kBufs];
uint32_t g_words[kBufs][WLAN_BINLOG_BUF_WORDS];
volatile uint32_t g_current;

// The switch of the test image: what it does is the case's.
enum class policy { next_free, refuse };
policy g_policy;
struct switch_call {
    uint32_t from, need;
    uint64_t now;
};
std::vector<switch_call> g_calls;

const binlog_ring &test_ring();

binlog_buf *test_next(binlog_buf *cur, uint32_t need, uint64_t now)
{
    const uint32_t from = (uint32_t)(static_cast<test_buf *>(cur) - g_bufs);
    g_calls.push_back({from, need, now});
    if (g_current != from)
        return &g_bufs[g_current];
    if (g_policy == policy::refuse)
        return cur;
    const uint32_t n = (from + 1) % kBufs;
    binlog_buf_start(&g_bufs[n], kFirst, now, 0);
    binlog_switch_to(&test_ring(), cur, n, 1);
    return &g_bufs[n];
}

const binlog_ring &test_ring()
{
    static const binlog_ring r = {g_bufs, sizeof(test_buf), &g_current, test_next};
    return r;
}

class BinlogRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_bufs, 0, sizeof g_bufs);
        memset(g_words, 0, sizeof g_words);
        for (uint32_t i = 0; i < kBufs; i++) {
            g_bufs[i].buf = g_words[i];
            binlog_buf_start(&g_bufs[i], kFirst, 1000, 0);
        }
        g_current = 0;
        g_calls.clear();
    }
};

TEST_F(BinlogRing, AReservationTakesRoomANewBufferOrIsDroppedAsTheSwitchSays)
{
    struct row {
        const char *name;
        uint32_t fill;  // of buffer 0 before
        bool closed;    // buffer 0 closed while still current
        policy p;
        uint32_t need;
        bool reserved;    // words handed out
        uint32_t in;      // buffer the words are in / the drop is counted in
        uint32_t at;      // word the record starts at
        size_t switches;  // calls of the switch
    };
    const row rows[] = {
        {"room in the current buffer", kFirst, false, policy::next_free, 12, true, 0, kFirst, 0},
        {"exactly the last words",
         WLAN_BINLOG_BUF_WORDS - 12,
         false,
         policy::next_free,
         12,
         true,
         0,
         WLAN_BINLOG_BUF_WORDS - 12,
         0},
        {"one word short: the next buffer",
         WLAN_BINLOG_BUF_WORDS - 11,
         false,
         policy::next_free,
         12,
         true,
         1,
         kFirst,
         1},
        {"one word short, none free: dropped", WLAN_BINLOG_BUF_WORDS - 11, false, policy::refuse, 12, false, 0, 0, 1},
        {"closed while current: the switch moves on", kFirst, true, policy::next_free, 3, true, 1, kFirst, 1},
    };
    for (const row &r : rows) {
        SetUp();
        g_policy = r.p;
        g_bufs[0].fill = r.fill;
        g_bufs[0].closed = r.closed ? 1u : 0u;
        const uint64_t now = 5000;
        binlog_buf *d = nullptr;
        uint32_t *w = binlog_reserve_fast(&test_ring(), r.need, &now, &d);
        EXPECT_EQ(w != nullptr, r.reserved) << r.name;
        EXPECT_EQ(g_calls.size(), r.switches) << r.name;
        for (const switch_call &c : g_calls) {
            EXPECT_EQ(c.need, r.need) << r.name;
            EXPECT_EQ(c.now, now) << r.name << ": a new buffer starts at the asking record's time";
        }
        if (r.reserved) {
            ASSERT_EQ(d, &g_bufs[r.in]) << r.name;
            EXPECT_EQ(w, &g_words[r.in][r.at]) << r.name;
            EXPECT_EQ(g_bufs[r.in].fill, r.at + r.need) << r.name;
            EXPECT_EQ(g_bufs[r.in].writers, 1u) << r.name << ": the writer is in until it leaves";
            binlog_writer_out(d);
            EXPECT_TRUE(binlog_buf_idle(d)) << r.name;
        } else {
            EXPECT_EQ(g_bufs[r.in].dropped, 1u) << r.name;
            EXPECT_EQ(g_bufs[r.in].fill, r.fill) << r.name;
        }
        for (const test_buf &b : g_bufs)
            EXPECT_TRUE(binlog_buf_idle(const_cast<test_buf *>(&b))) << r.name;
    }
}

TEST_F(BinlogRing, AWriterThatFindsItsBufferNoLongerCurrentWritesInTheCurrentOne)
{
    // Buffer 0 went to the host and came back while a writer held it: open
    // and empty again, but buffer 2 is current.
    g_current = 2;
    g_bufs[2].fill = kFirst + 6;
    binlog_buf *d = nullptr;
    const uint64_t now = 2000;
    uint32_t *w = binlog_reserve(&test_ring(), 4, &now, &d);
    ASSERT_EQ(d, &g_bufs[2]);
    EXPECT_EQ(w, &g_words[2][kFirst + 6]);
    EXPECT_EQ(g_bufs[0].fill, kFirst);
    EXPECT_TRUE(g_calls.empty());
    binlog_writer_out(d);
}

TEST_F(BinlogRing, RecordHeaderBufferStartAndTransferHeaderWords)
{
    // A buffer started at 0x1'0000'0100 with three records lost.
    binlog_buf_start(&g_bufs[1], kFirst, 0x100000100ull, 3);
    EXPECT_EQ(g_words[1][kFirst - 2], 0x00000100u);
    EXPECT_EQ(g_words[1][kFirst - 1], 0x00000001u);
    EXPECT_EQ(g_bufs[1].fill, kFirst);
    EXPECT_EQ(g_bufs[1].dropped, 3u);

    struct row {
        uint64_t now;
        uint32_t w0, w1;
    };
    // Descriptor 0x1234, thread 3, level 13 (three bits kept), two words.
    const row rows[] = {
        {0x200000105ull, 0x07000001u, 0x00000005u},  // 0x1'0000'0005 after the base
        {0x100000100ull, 0x07000000u, 0x00000000u},  // at the base
        {0x0000000FFull, 0x07000000u, 0x00000000u},  // before the base: the base
    };
    for (const row &r : rows) {
        uint32_t w[3] = {};
        binlog_put_header(w, &g_bufs[1], r.now, 0x1234, 3, 13, 2);
        EXPECT_EQ(w[0], r.w0) << std::hex << r.now;
        EXPECT_EQ(w[1], r.w1) << std::hex << r.now;
        EXPECT_EQ(w[2], 0x12341D08u) << std::hex << r.now;
    }

    // The transfer headers before the meta records at word 5: the log TLV
    // (tag 0x11) over the records and the drop word, in whole words.
    struct seal {
        uint32_t bytes, dropped, w3;
    };
    const seal seals[] = {
        {20 * 4, 7, 0x00110040u},      // a buffer filled to word 20
        {20 * 4 + 2, 0, 0x00110044u},  // two bytes more: padded to the word
        {375 * 4, 1, 0x001105CCu},     // a full buffer
    };
    for (const seal &c : seals) {
        uint32_t w[6] = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu, 0, 0, 0xDDDDDDDDu};
        binlog_buf_seal(w, 5, c.bytes, c.dropped);
        EXPECT_EQ(w[3], c.w3) << c.bytes;
        EXPECT_EQ(w[4], c.dropped) << c.bytes;
        EXPECT_EQ(w[2], 0xCCCCCCCCu) << c.bytes << ": the words before stay the sender's";
        EXPECT_EQ(w[5], 0xDDDDDDDDu) << c.bytes << ": the meta records stay";
    }
}

}  // namespace
