/*
 * The packet information's on/off algorithm and its record, through the
 * handler record with a packet-log stand-in as the sink: the trimmed mean
 * of the samples, the enable and disable thresholds and the state between
 * them, the cases that keep the packet log on, the 220-byte record of each
 * change (golden words), auto mode holding records back while the log is
 * off, and the one-call copy post.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/pktlog/pktlog_info.h"
#include "hostif/pktlog/pktlog_testing.h"
#include "tests/support/pktlog_info_sink.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

namespace sink = pktlog_info_sink;

// Installed alone, this class leaves out the algorithm's own records; SetUp adds
// WAL_SOC_PKT_INFO_ALGO_CLASS to get them.
constexpr uint32_t kOnClass = 1u << 29;
// Phy modes: samples with mode 10 take part in the averages, while a single one with mode 3 turns
// the log on.
constexpr uint32_t kMonitored = 10, kUnmonitored = 3;

// The arguments put transmit first because most cases vary only that; the sample itself starts
// with the receive counts, hence the changed order in the initializer.
wal_soc_pkt_info_sample s(uint32_t tx_msdu, uint32_t rx_msdu = 0, uint32_t tx_ppdu = 0, uint32_t rx_ppdu = 0,
                          uint32_t mode = kMonitored)
{
    return {rx_msdu, rx_ppdu, tx_msdu, tx_ppdu, mode, 0};
}

std::vector<wal_soc_pkt_info_sample> times(uint32_t n, const wal_soc_pkt_info_sample &x)
{
    return std::vector<wal_soc_pkt_info_sample>(n, x);
}

// The algorithm runs once for each sample, so the state can already change partway through the
// vector.
void feed(const std::vector<wal_soc_pkt_info_sample> &v)
{
    for (const auto &x : v)
        _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_STORE, &x);
}

uint32_t word(const std::vector<uint8_t> &b, uint32_t i)
{
    uint32_t w;
    memcpy(&w, &b[4 * i], 4);
    return w;
}

// Each test starts with the log on, no samples and a sink that accepts the algorithm's class. seq
// marks the end of the log at that point, so logs_since() finds only lines the test itself caused.
class PktInfoAlgo : public ::testing::Test {
protected:
    void SetUp() override
    {
        pktlog_reset();
        sink::install(kOnClass | WAL_SOC_PKT_INFO_ALGO_CLASS);
        seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        sink::remove();
        pktlog_reset();
    }
    /* Heavy traffic over a whole ring turns the log off; what it left is
     * forgotten. */
    void go_off()
    {
        // The ring is filled with 5000, far above the disable threshold of 700. To turn the log on
        // again by averages, a test has to replace these samples, which is why the cases that
        // start off feed six.
        feed(times(WAL_SOC_PKT_INFO_SAMPLES, s(5000)));
        ASSERT_EQ(wal_soc_pkt_info_state(), 0u);
        sink::g().records.clear();
        seq = wlan_log_mem_written();
    }
    uint32_t seq = 0;
};

TEST_F(PktInfoAlgo, DecidesFromTheTrimmedMeanAgainstTheThresholdsOfItsState)
{
    // Between 600 and 700 the transmit msdu mean changes nothing: 650 keeps the log on when it is
    // on and off when it is off. The sum has its own limit: 500 and 450 are each below 700, but
    // together 950 exceeds 900.
    const struct {
        const char *what;
        bool start_off;
        std::vector<wal_soc_pkt_info_sample> samples;
        uint32_t state;
        uint32_t reason; /* 0: no change reported */
        // Compared only for reason 2. In the last case 0 and 10000 are dropped, leaving (600 + 600
        // + 800 + 816) / 4 = 704, just above 700; an untrimmed mean would be about 2136.
        uint32_t tx_msdu_avg;
    } cases[] = {
        {"three samples: the middle one is the mean", false, {s(100), s(9000), s(800)}, 0, 2, 800},
        {"on: tx_msdu 650 keeps it on", false, times(3, s(650)), 1, 0, 0},
        {"on: exactly the disable threshold keeps it on", false, times(3, s(700)), 1, 0, 0},
        {"on: one above the disable threshold turns it off", false, times(3, s(701)), 0, 2, 701},
        {"off: tx_msdu 650 keeps it off", true, times(6, s(650)), 0, 0, 0},
        {"off: exactly the enable threshold turns it on", true, times(6, s(600)), 1, 2, 600},
        {"on: two samples decide nothing", false, times(2, s(9000)), 1, 0, 0},
        {"off: a sample of an unmonitored phy mode turns it on", true, {s(9000, 0, 0, 0, kUnmonitored)}, 1, 1, 0},
        {"on: receive msdus above their threshold", false, times(3, s(0, 701)), 0, 2, 0},
        {"on: the msdu sum above its threshold", false, times(3, s(500, 450)), 0, 2, 500},
        {"on: transmit ppdus above their threshold", false, times(3, s(0, 0, 3201)), 0, 2, 0},
        {"on: six samples drop the largest and the smallest",
         false,
         {s(0), s(10000), s(600), s(600), s(800), s(816)},
         0,
         2,
         704},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Sleep turns the log on and clears the samples, whatever the case before left. It may
        // itself report a change, so the records are cleared and seq is moved only after it.
        _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_SLEEP, nullptr);
        sink::g().records.clear();
        seq = wlan_log_mem_written();
        if (c.start_off)
            go_off();
        // Read after go_off(), since it is the old state that the log lines must name.
        const uint32_t was = wal_soc_pkt_info_state();
        feed(c.samples);
        EXPECT_EQ(wal_soc_pkt_info_state(), c.state);
        const auto &recs = sink::g().records;
        const auto unmonitored =
            wlan_test::logs_since(seq, "_wal_soc_pkt_info_run_algo: No monitored phy mode or device in sleep mode");
        const auto moves = wlan_test::logs_since(seq, "pktlog from %d to %d:");
        if (c.reason == 0) {
            EXPECT_TRUE(recs.empty());
            EXPECT_TRUE(unmonitored.empty());
            EXPECT_TRUE(moves.empty());
            continue;
        }
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].bytes[0], c.state);
        EXPECT_EQ(recs[0].bytes[4], c.reason);
        // Reason 1 skips the averages, so there is no threshold line in the log and no mean to
        // compare.
        if (c.reason == 1) {
            EXPECT_EQ(unmonitored.size(), 1u);
            EXPECT_TRUE(moves.empty());
            continue;
        }
        EXPECT_TRUE(unmonitored.empty());
        EXPECT_EQ(word(recs[0].bytes, 2), c.tx_msdu_avg);
        ASSERT_EQ(moves.size(), 3u) << "transmit, receive and sums";
        for (const auto &m : moves)
            EXPECT_EQ(std::vector<uint32_t>(m.args.begin(), m.args.begin() + 2), (std::vector<uint32_t>{was, c.state}));
    }
}

TEST_F(PktInfoAlgo, EachChangeCommitsTheTwoHundredTwentyByteRecord)
{
    // The samples are ordered differently in each column, so the means must be taken per column:
    // transmit msdus give 900 from the second sample, receive msdus 20 from the third. The sums
    // add the means, 900 + 20 and 50 + 20.
    feed({s(800, 10, 40, 20), s(900, 30, 50, 10), s(1000, 20, 60, 30)});
    ASSERT_EQ(wal_soc_pkt_info_state(), 0u);
    ASSERT_EQ(sink::g().records.size(), 1u);
    const sink::record &r = sink::g().records[0];
    EXPECT_EQ(r.type, 10u);
    EXPECT_EQ(r.length, 220u);
    EXPECT_EQ(r.meta, 11u) << "subtype 11";
    EXPECT_EQ(r.mac_id, 0u);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->reserved, 0x800u) << "committed with class 0x800";
    // The thresholds are those of the state being left, not of the new one. The samples are in the
    // order of the ring, and the write index and count both stand at 3.
    const uint32_t want[55] = {0,   2,                           /* state off, reason: the averages */
                               900, 50,   20,   20,   920, 70,   /* tx msdu, tx ppdu, rx msdu, rx ppdu, sums */
                               700, 3200, 700,  3200, 900, 4000, /* the disable thresholds it was on with */
                               10,  20,   800,  40,   10,  0, /* sample 0: rx msdu, rx ppdu, tx msdu, tx ppdu, mode */
                               30,  10,   900,  50,   10,  0, /* sample 1 */
                               20,  30,   1000, 60,   10,  0, /* sample 2 */
                               0,   0,    0,    0,    0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, /* samples 3-5 */
                               3,   3, /* write index, count */
                               0,   0,    0};
    ASSERT_EQ(r.bytes.size(), sizeof(want));
    std::vector<uint8_t> golden(sizeof(want));
    // All fields are 32-bit words, 55 * 4 = 220 bytes, copied in the byte order of the machine
    // that runs the test.
    memcpy(golden.data(), want, sizeof(want));
    EXPECT_EQ(r.bytes, golden);
}

TEST_F(PktInfoAlgo, SleepTurnsTheLogOnAgainWithTheUnmonitoredRecord)
{
    go_off();
    _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_SLEEP, nullptr);
    EXPECT_EQ(wal_soc_pkt_info_state(), 1u);
    EXPECT_EQ(wlan_test::logs_since(seq,
                                    "_wal_soc_pkt_info_run_algo: No monitored phy mode or device in sleep mode, "
                                    "enabled pktlog.")
                  .size(),
              1u);
    ASSERT_EQ(sink::g().records.size(), 1u);
    // Only 14 words are given; the language sets the other 41 to 0, which here means an empty ring
    // with write index and count at 0.
    const uint32_t want[55] = {1, 1, 0, 0, 0, 0, 0, 0, 600, 2500, 600, 2000, 650, 3000};
    std::vector<uint8_t> golden(sizeof(want));
    memcpy(golden.data(), want, sizeof(want));
    EXPECT_EQ(sink::g().records[0].bytes, golden) << "cleared samples, the enable thresholds it was off with";
    // A wake-up also asks for the log to be on. As it is on already there is no change, and the
    // count stays at the one record of the sleep.
    _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_WAKE, nullptr);
    EXPECT_EQ(sink::g().records.size(), 1u) << "already on: nothing to report";
}

TEST_F(PktInfoAlgo, WithoutItsClassTheChangeIsLoggedButNotRecorded)
{
    // Replaces the classes from SetUp. The state still changes and the three threshold lines are
    // still written; only the record is held back.
    sink::install(kOnClass);
    feed(times(3, s(800)));
    EXPECT_EQ(wal_soc_pkt_info_state(), 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "pktlog from %d to %d:").size(), 3u);
    EXPECT_TRUE(sink::g().records.empty());
}

TEST_F(PktInfoAlgo, WithoutAnEnabledHandlerNothingIsDecided)
{
    // 9000 would turn the log off at the third sample if the algorithm ran, so state 1 shows that
    // the samples were ignored.
    _wal_soc_unregister_pkt_info_handler();
    feed(times(3, s(9000)));
    EXPECT_EQ(wal_soc_pkt_info_state(), 1u);
    EXPECT_TRUE(wlan_test::logs_since(seq, "pktlog from %d to %d:").empty());
}

TEST_F(PktInfoAlgo, AutoModeHoldsRecordsBackWhileTheLogIsOff)
{
    // 0 is auto mode and 1 is forced mode. With the log off, a post succeeds only in forced mode,
    // so the expected result equals enable.
    for (const uint32_t enable : {0u, 1u}) {
        SCOPED_TRACE(enable);
        sink::install(kOnClass, enable);
        void *d = nullptr;
        EXPECT_EQ(wal_soc_pkt_info_post(&d, 6, 16), 1u);
        go_off();
        // Counted from here because earlier posts reserved too. In auto mode the difference is 0:
        // the refusal comes before the provider is asked.
        const uint32_t asked = sink::g().reservations;
        EXPECT_EQ(wal_soc_pkt_info_post(&d, 6, 16), enable) << "forced mode takes records all the time";
        EXPECT_EQ(sink::g().reservations - asked, enable);
        // Waking turns the log on, after which both modes accept records again.
        _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_WAKE, nullptr);
        EXPECT_EQ(wal_soc_pkt_info_post(&d, 6, 16), 1u);
    }
}

TEST_F(PktInfoAlgo, CopyPostReservesCopiesAndCommitsInOneCall)
{
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    const struct {
        const char *what;
        const void *data;
        uint32_t length;
        bool room;
        uint32_t result;
    } cases[] = {
        {"a record", data, sizeof(data), true, 1},
        {"no data", nullptr, sizeof(data), true, 0},
        {"no length", data, 0, true, 0},
        {"no room", data, sizeof(data), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Installing the sink again also drops the records of the case before; the refused cases
        // would otherwise find the first one's record.
        sink::install(kOnClass);
        sink::g().room = c.room;
        EXPECT_EQ(wal_soc_pkt_info_copy_post(7, c.data, c.length, 9), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(sink::g().records.empty());
            continue;
        }
        ASSERT_EQ(sink::g().records.size(), 1u);
        EXPECT_EQ(sink::g().records[0].type, 7u);
        EXPECT_EQ(sink::g().records[0].meta, 9u);
        EXPECT_EQ(sink::g().records[0].bytes, std::vector<uint8_t>(data, data + sizeof(data)));
    }
}

}  // namespace

namespace {

/* ---- the buffer list of an attached consumer ------------------------------------------ */

class PktInfoBufs : public PktInfoAlgo {
protected:
    void SetUp() override
    {
        PktInfoAlgo::SetUp();
        // told counts the buffers queued for the consumer. The lambda captures nothing, as it has
        // to convert to a plain function pointer, and reaches the counter through the context
        // pointer.
        const wal_soc_pkt_info_consumer c = {[](void *ctx) { ++*static_cast<uint32_t *>(ctx); }, &told};
        wal_soc_pkt_info_consumer_set(&c);
    }
    void TearDown() override
    {
        // Detached first, because the consumer's context points into this fixture, which is
        // destroyed after the test.
        wal_soc_pkt_info_consumer_set(nullptr);
        PktInfoAlgo::TearDown();
    }
    /* Reserves and commits a record of type of length bytes, each byte
     * fill; 1 when it had room. */
    static uint32_t post(uint32_t type, uint32_t length, uint8_t fill = 0xA5)
    {
        void *d = nullptr;
        if (wal_soc_pkt_info_post(&d, type, length) == 0)
            return 0;
        // d may be written only once the reservation has succeeded, and for no more than length
        // bytes. The commit then gets the same type and length as the reservation.
        memset(d, fill, length);
        wal_soc_pkt_info_post_ext(&d, type, length, 0, 0, 0);
        return 1;
    }
    // Reads the raw memory from the start of the buffer header. n may go beyond the header into
    // the records, which lie directly behind it.
    static std::vector<uint8_t> bytes(const wal_soc_pkt_info_buf *b, uint32_t n)
    {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(b);
        return std::vector<uint8_t>(p, p + n);
    }
    uint32_t told = 0;
};

TEST_F(PktInfoBufs, RecordsArePaddedBehindTheirHeadersAndAFlushRecordSendsTheBuffer)
{
    // A record takes a 4-byte header plus its data rounded up to 4: five bytes need 4 + 8 = 12,
    // eight also 12, four need 8. Together that is the 32 in the used field.
    ASSERT_EQ(post(6, 5, 0x11), 1u);
    ASSERT_EQ(post(10, 8, 0x22), 1u);
    EXPECT_EQ(told, 0u);
    EXPECT_EQ(wal_soc_pkt_info_buf_take(), nullptr) << "the open buffer is not queued";
    ASSERT_EQ(post(26, 4, 0x33), 1u);
    EXPECT_EQ(told, 1u);
    const wal_soc_pkt_info_buf *b = wal_soc_pkt_info_buf_take();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(sink::g().records.empty()) << "nothing goes to the commit while a consumer takes the buffers";
    // The layout assumes 8-byte pointers and little-endian order. The size 840 is the 48-byte
    // header plus 792 bytes for records, and the zeros at the end show that nothing was written
    // past the 32 used bytes.
    const std::vector<uint8_t> want = {
        0,    0,    0, 0, 0,    0,    0,    0,                                                    /* next */
        0x48, 0x03, 0, 0,                                                                         /* size 840 */
        3,    0,    0, 0,                                                                         /* records */
        32,   0,    0, 0,                                                                         /* used */
        1,    0,    0, 0,                                                                         /* flush */
        0,    0,    0, 0,                                                                         /* lost */
        0,    0,    0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, /* to 48 */
        6,    0,    5, 0, 0x11, 0x11, 0x11, 0x11, 0x11, 0,    0,    0,    /* type 6, five bytes */
        10,   8,    8, 0, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, /* type 10: flag 8 */
        26,   0,    4, 0, 0x33, 0x33, 0x33, 0x33,                         /* type 26 */
        0,    0,    0, 0};
    EXPECT_EQ(bytes(b, (uint32_t)want.size()), want);
    wal_soc_pkt_info_buf_done(const_cast<wal_soc_pkt_info_buf *>(b));
}

TEST_F(PktInfoBufs, LengthsThatCannotFitABufferAreRefused)
{
    const struct {
        uint32_t length;
        // The limit follows from the 792 bytes for records: less the 4-byte record header, 788 is
        // the largest length that fits. 0x10000 has a zero lower half, so it would look like 0 if
        // it were cut to 16 bits before the check.
        uint32_t result;
    } cases[] = {{0, 0}, {789, 0}, {0x10000, 0}, {788, 1}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // Set to null each time, so the check below also shows that a refused post leaves no
        // pointer behind.
        void *d = nullptr;
        EXPECT_EQ(wal_soc_pkt_info_post(&d, 6, c.length), c.result);
        EXPECT_EQ(d != nullptr, c.result == 1);
    }
}

TEST_F(PktInfoBufs, AFullBufferIsQueuedAndWithoutRoomTheOldestIsTakenAgain)
{
    /* Three records of 200 bytes fill 612 of the 792; the fourth opens a
     * second buffer. */
    for (uint32_t i = 0; i < 4; i++)
        ASSERT_EQ(post(6, 200), 1u) << i;
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(sink::g().reservations, 2u) << "two buffers from the provider";
    // The second buffer now holds three records too, 612 bytes, but is not queued yet: it is
    // closed only when a further record does not fit.
    for (uint32_t i = 0; i < 2; i++)
        ASSERT_EQ(post(6, 200), 1u);
    EXPECT_EQ(told, 1u);
    sink::g().room = false;
    // The seventh record closes the second buffer, which raises told to 2. The provider then
    // refuses, so the first buffer, still waiting in the queue, is emptied and reused at the cost
    // of its three records.
    ASSERT_EQ(post(6, 200), 1u) << "the oldest queued buffer is filled again";
    EXPECT_EQ(told, 2u);
    const wal_soc_pkt_info_buf *second = wal_soc_pkt_info_buf_take();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->count, 3u);
    EXPECT_EQ(second->lost, 0u);
    EXPECT_EQ(wal_soc_pkt_info_buf_take(), nullptr) << "the first is open again";
    // Type 26 closes the reused buffer early, after the 200-byte record and this one, hence the
    // count of 2.
    ASSERT_EQ(post(26, 4), 1u);
    const wal_soc_pkt_info_buf *first = wal_soc_pkt_info_buf_take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 2u);
    EXPECT_EQ(first->lost, 3u) << "its three records were lost";
    EXPECT_EQ(post(6, 200), 0u) << "both buffers are with the consumer and the provider has no room";
    // Taking a buffer does not free it; it can be filled again only after this call. That is why
    // the post before it failed although both buffers had been read.
    wal_soc_pkt_info_buf_done(const_cast<wal_soc_pkt_info_buf *>(first));
    EXPECT_EQ(post(6, 200), 1u) << "a buffer given back is filled again";
    // Two requests were granted and two refused, at the seventh record and at the failed post. The
    // last post made none, because a returned buffer is used before the provider is asked.
    EXPECT_EQ(sink::g().reservations, 4u) << "the provider was asked twice without room";
}

TEST_F(PktInfoBufs, DetachingGivesEveryBufferBackForTheNextConsumer)
{
    for (uint32_t i = 0; i < 4; i++)
        ASSERT_EQ(post(6, 200), 1u);
    ASSERT_EQ(sink::g().reservations, 2u);
    // At this point one buffer is queued and the other is open with a single record. Detaching
    // takes back both, so nothing is left to take.
    wal_soc_pkt_info_consumer_set(nullptr);
    EXPECT_EQ(wal_soc_pkt_info_buf_take(), nullptr);
    EXPECT_EQ(post(6, 16), 1u) << "without a consumer, straight to the provider";
    EXPECT_EQ(sink::g().reservations, 3u);
    // A consumer without a callback is accepted; buffers are filled for it without anyone being
    // told.
    const wal_soc_pkt_info_consumer c = {nullptr, nullptr};
    wal_soc_pkt_info_consumer_set(&c);
    // Six records of 204 bytes fill exactly two buffers with three each. The reservation count
    // stays at 3, so both came from the buffers that the detaching returned.
    for (uint32_t i = 0; i < 6; i++)
        ASSERT_EQ(post(6, 200), 1u) << i;
    EXPECT_EQ(sink::g().reservations, 3u) << "both buffers were given back and are filled again";
}

}  // namespace
