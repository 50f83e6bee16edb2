// The PCIe-radio image's binary log: records that pass the threshold go
// into the buffers in the format the host's decoder reads; a full buffer
// closes and the next takes over, with none free a record is dropped and
// counted; closed buffers go to the sender oldest first and come back at
// their completion; flush requests and the periodic check decide by the
// host's level byte and reason; a flush request's parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_log.h"

namespace {

constexpr uint32_t kBufs = 6;
constexpr uint32_t kFirst = 12; /* meta records 0 and 1 after the transfer headers */

struct handed {
    std::vector<uint8_t> payload;
    uint32_t *w;
};
std::vector<handed> g_handed;
bool g_accept = true;

bool take(uint8_t *data, uint32_t len, uint32_t *w)
{
    if (!g_accept)
        return false;
    g_handed.push_back({std::vector<uint8_t>(data, data + len), w});
    return true;
}

struct PcieDbglog : ::testing::Test {
    cmnos_dbglog_send_fn saved_send = nullptr;
    uint32_t saved_threshold = 0;
    void SetUp() override
    {
        saved_send = cmnos_dbglog.send;
        saved_threshold = cmnos_dbg_msg_threshold;
        ASSERT_EQ(pcie_log::open_binary(kBufs), kFirst);
        cmnos_dbglog_send_set(take);
        g_handed.clear();
        g_accept = true;
        cmnos_dbglog.host_level = 0;
        /* What the open copied in from earlier records goes first, until
         * the current buffer is empty. */
        htc_rig::thread_as hif(0);
        for (uint32_t i = 0; i <= kBufs; i++) {
            cmnos_dbglog_flush(0, 0);
            return_all();
        }
        ASSERT_EQ(cmnos_dbglog.full, 0u);
        ASSERT_EQ(cmnos_dbglog.bufs[cmnos_dbglog.current].fill, kFirst);
    }
    void TearDown() override
    {
        cmnos_dbglog_close();
        cmnos_dbglog_send_set(saved_send);
        cmnos_dbglog.host_level = 0;
        memset(cmnos_dbglog.params, 0, sizeof cmnos_dbglog.params);
        cmnos_dbg_msg_threshold = saved_threshold;
        g_handed.clear();
    }
    static void return_all()
    {
        for (const handed &h : g_handed)
            cmnos_dbglog_buf_done(h.w);
        g_handed.clear();
    }
    /* The records of fmt in everything handed over, decoded. */
    static std::vector<pcie_log::rec> handed_recs(const std::string &fmt)
    {
        std::vector<pcie_log::rec> out;
        for (const handed &h : g_handed) {
            const pcie_log::decoded d = pcie_log::decode(h.payload);
            EXPECT_TRUE(d.ok);
            for (const pcie_log::rec &r : d.recs)
                if (r.fmt == fmt)
                    out.push_back(r);
        }
        return out;
    }
};

TEST_F(PcieDbglog, RecordsThatPassTheThresholdReachTheHostInItsFormat)
{
    htc_rig::thread_as be(2);
    struct gcase {
        uint32_t threshold;
        bool level5;
    };
    const gcase cases[] = {{6, false}, {5, true}};
    for (const gcase &c : cases) {
        SCOPED_TRACE(c.threshold);
        cmnos_dbg_msg_threshold = c.threshold;
        PCIE_LOG(3, 5, "dbglog test level five %d %d", c.threshold, 7u);
        PCIE_LOG(3, 6, "dbglog test level six");
        PCIE_LOG(3, 6, "dbglog test nine %d %d %d %d %d %d %d %d %d", 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, c.threshold);
        {
            htc_rig::thread_as hif(0);
            cmnos_dbglog_flush(0, 0);
        }
        ASSERT_EQ(g_handed.size(), 1u);
        const std::vector<pcie_log::rec> five = handed_recs("dbglog test level five %d %d");
        ASSERT_EQ(five.size(), c.level5 ? 1u : 0u);
        if (c.level5) {
            EXPECT_EQ(five[0].args, (std::vector<uint32_t>{5, 7}));
            EXPECT_EQ(five[0].thread_id, 2u);
            EXPECT_EQ(five[0].level, 5u);
        }
        EXPECT_EQ(handed_recs("dbglog test level six").size(), 1u);
        const std::vector<pcie_log::rec> nine = handed_recs("dbglog test nine %d %d %d %d %d %d %d %d %d");
        ASSERT_EQ(nine.size(), 1u);
        EXPECT_EQ(nine[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, c.threshold}));
        return_all();
    }
    // An empty buffer is not handed over.
    htc_rig::thread_as hif(0);
    cmnos_dbglog_flush(0, 0);
    EXPECT_TRUE(g_handed.empty());
}

TEST_F(PcieDbglog, FullBuffersCloseInTurnAndWithNoneFreeRecordsAreDropped)
{
    htc_rig::thread_as rt(1);
    cmnos_dbg_msg_threshold = 1;
    g_accept = false; /* nothing goes to the host: every buffer fills */
    const uint32_t per_buf = (CMNOS_DBGLOG_WORDS - kFirst) / 12;
    const uint32_t n = kBufs * per_buf + 5;
    for (uint32_t i = 0; i < n; i++)
        PCIE_LOG(3, 4, "dbglog fill %d %d %d %d %d %d %d %d %d", i, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    EXPECT_EQ(cmnos_dbglog.full, kBufs - 1);
    htc_rig::thread_as hif(0);
    g_accept = true;
    cmnos_dbglog_upload();
    ASSERT_EQ(g_handed.size(), kBufs - 1);
    // Oldest first, each buffer full, the sequence unbroken.
    uint32_t next = 0;
    for (const handed &h : g_handed) {
        const pcie_log::decoded d = pcie_log::decode(h.payload);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.recs.size(), per_buf);
        EXPECT_EQ(d.dropped, 0u);
        for (const pcie_log::rec &r : d.recs)
            EXPECT_EQ(r.args[0], next++);
    }
    // Buffers with the host come back when the link they went on goes
    // away.
    g_handed.clear();
    cmnos_dbglog_link_reset();
    EXPECT_EQ(cmnos_dbglog.full, 0u);
    // The last buffer holds the next records and counts the ones that
    // found no free buffer.
    cmnos_dbglog_flush(0, 0);
    ASSERT_EQ(g_handed.size(), 1u);
    const pcie_log::decoded last = pcie_log::decode(g_handed[0].payload);
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(last.recs.size(), per_buf);
    EXPECT_EQ(last.recs.front().args[0], next);
    EXPECT_EQ(last.dropped, n - next - per_buf);
    EXPECT_EQ(cmnos_dbglog.full, 1u);
    // and at its completion.
    return_all();
    EXPECT_EQ(cmnos_dbglog.full, 0u);
    for (uint32_t i = 0; i < kBufs; i++)
        EXPECT_EQ(cmnos_dbglog.bufs[i].closed, CMNOS_DBGLOG_OPEN) << i;
}

/* A buffer whose event ended without leaving (HIF refused the transfer)
 * is counted: every record in it, and those it counted dropped, reach the
 * host as the drop count of the next buffer; one that did go counts
 * nothing. */
TEST_F(PcieDbglog, ABufferThatNeverLeftIsCountedDroppedInTheNext)
{
    htc_rig::thread_as hif(0);
    cmnos_dbg_msg_threshold = 1;
    struct lcase {
        bool lost;
        uint32_t recs;
    };
    const lcase cases[] = {{true, 3}, {false, 4}, {true, 9}};
    for (const lcase &c : cases) {
        SCOPED_TRACE(c.recs);
        for (uint32_t i = 0; i < c.recs; i++)
            PCIE_LOG(3, 4, "dbglog lost %d %d", i, c.recs);
        cmnos_dbglog_flush(0, 0);
        ASSERT_EQ(g_handed.size(), 1u);
        const pcie_log::decoded sent = pcie_log::decode(g_handed[0].payload);
        ASSERT_TRUE(sent.ok);
        ASSERT_EQ(sent.recs.size(), c.recs);
        if (c.lost)
            cmnos_dbglog_buf_lost(g_handed[0].w);
        return_all();
        PCIE_LOG(3, 4, "dbglog after %d %d", c.recs, 0u);
        cmnos_dbglog_flush(0, 0);
        ASSERT_EQ(g_handed.size(), 1u);
        const pcie_log::decoded next = pcie_log::decode(g_handed[0].payload);
        ASSERT_TRUE(next.ok);
        EXPECT_EQ(next.dropped, c.lost ? c.recs : 0u);
        return_all();
    }
}

TEST_F(PcieDbglog, ABufferTheSenderCannotTakeWaitsForTheNextUpload)
{
    htc_rig::thread_as hif(0);
    PCIE_LOG(3, 4, "dbglog waits %d", 1u);
    g_accept = false;
    cmnos_dbglog_flush(0, 0);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(cmnos_dbglog.full, 1u);
    g_accept = true;
    cmnos_dbglog_upload();
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(handed_recs("dbglog waits %d").size(), 1u);
    return_all();
    EXPECT_EQ(cmnos_dbglog.full, 0u);
}

TEST_F(PcieDbglog, FlushRequestsByReasonAndTheHostsLevel)
{
    htc_rig::thread_as hif(0);
    struct fcase {
        const char *what;
        uint32_t reason;
        uint8_t host_level;
        bool flushes;
    };
    const fcase cases[] = {
        {"reason 3, host level 11", 3, 11, false},
        {"reason 3, host level 12", 3, 12, true},
        {"reason 0, host level 11", 0, 11, true},
        {"reason 0, host level 12", 0, 12, true},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.what);
        cmnos_dbglog.host_level = c.host_level;
        PCIE_LOG(3, 4, "dbglog flush req %d", c.reason);
        const uint32_t flushes = cmnos_dbglog.flushes;
        dbglog_flush_req(c.reason, nullptr);
        EXPECT_EQ(cmnos_dbglog.flushes - flushes, c.flushes ? 1u : 0u);
        EXPECT_EQ(g_handed.size(), c.flushes ? 1u : 0u);
        if (c.flushes)
            EXPECT_EQ(cmnos_dbglog.last_reason, c.reason);
        return_all();
        cmnos_dbglog_flush(0, 0); /* what the case left */
        return_all();
    }
    // Message 35 {reason byte, argument} runs the flush it carries.
    PCIE_LOG(3, 4, "dbglog flush msg %d", 1u);
    uint8_t msg[8] = {9, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    cmnos_dbglog_flush_msg_hdlr(nullptr, msg, sizeof msg);
    EXPECT_EQ(cmnos_dbglog.last_reason, 9u);
    EXPECT_EQ(handed_recs("dbglog flush msg %d").size(), 1u);
    return_all();
    // Without a log nothing flushes; the request is noted instead.
    cmnos_dbglog_close();
    const uint32_t notes = cmnos_dbglog.no_log, flushes = cmnos_dbglog.flushes;
    dbglog_flush_req(0, nullptr);
    EXPECT_EQ(cmnos_dbglog.no_log, notes + 1);
    EXPECT_EQ(cmnos_dbglog.flushes, flushes);
}

TEST_F(PcieDbglog, AFlushRequestsParametersAreStoredByItsReason)
{
    htc_rig::thread_as hif(0);
    cmnos_dbglog.host_level = 12;
    const uint8_t two[8] = {0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78, 0x9A};
    const uint32_t five[6] = {11, 22, 33, 44, 55, 66};
    struct pcase {
        const char *what;
        uint32_t reason;
        const void *params;
        std::vector<uint32_t> area; /* the first word and the five */
    };
    const pcase cases[] = {
        {"reason 10: the record's two bytes", 10, two, {10, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF}},
        {"reason 6: five words", 6, five, {6, 11, 22, 33, 44, 55}},
        {"another reason: the first word cleared", 3, five, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const pcase &c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t &w : cmnos_dbglog.params)
            w = 0xFF;
        dbglog_flush_req(c.reason, c.params);
        EXPECT_EQ(std::vector<uint32_t>(cmnos_dbglog.params, cmnos_dbglog.params + 6), c.area);
    }
    // No record: the first word cleared.
    cmnos_dbglog.params[0] = 6;
    dbglog_flush_params_set(6, nullptr);
    EXPECT_EQ(cmnos_dbglog.params[0], 0u);
}

TEST_F(PcieDbglog, ThePeriodicCheckFlushesByTheHostsLevelOrManyFullBuffers)
{
    htc_rig::thread_as hif(0);
    struct ccase {
        const char *what;
        uint8_t host_level;
        uint32_t extra_full; /* full buffers beside the one the case makes */
        uint32_t pending;
        bool flushes;
        uint32_t reason;
    };
    const ccase cases[] = {
        {"host level 4: flush with it", 4, 0, 0, true, 4},
        {"host level 12, one full buffer", 12, 0, 0, false, 0},
        {"host level 12, 24 full buffers", 12, 23, 0, true, 5},
        {"host level 12, 23 full buffers", 12, 22, 0, false, 0},
        {"host level 255, 24 full buffers (unsigned)", 255, 23, 0, true, 5},
        {"a flush request pending", 4, 0, 1, false, 0},
    };
    for (const ccase &c : cases) {
        SCOPED_TRACE(c.what);
        g_accept = false;
        PCIE_LOG(3, 4, "dbglog check %d", c.host_level);
        cmnos_dbglog_flush(0, 0); /* one full buffer, kept */
        g_accept = true;
        cmnos_dbglog.host_level = c.host_level;
        cmnos_dbglog.full = cmnos_dbglog.full + c.extra_full;
        cmnos_dbglog.pending[0] = c.pending;
        const uint32_t flushes = cmnos_dbglog.flushes;
        dbglog_flush_check();
        EXPECT_EQ(cmnos_dbglog.flushes - flushes, c.flushes ? 1u : 0u);
        if (c.flushes)
            EXPECT_EQ(cmnos_dbglog.last_reason, c.reason);
        cmnos_dbglog.full = cmnos_dbglog.full - c.extra_full;
        cmnos_dbglog.pending[0] = 0;
        cmnos_dbglog_upload();
        return_all();
        EXPECT_EQ(cmnos_dbglog.full, 0u);
    }
}

/* Writers on four threads while WLAN_HIF uploads and the host gives the
 * buffers back: every record arrives whole, once, in its writer's order,
 * or is counted as dropped in the buffer it did not fit. */
TEST_F(PcieDbglog, ConcurrentWritersLoseNothingUncounted)
{
    constexpr uint32_t kWriters = 4, kEach = 3000;
    std::atomic<uint32_t> done{0};
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; w++)
        writers.emplace_back([w, &done] {
            for (uint32_t i = 0; i < kEach; i++)
                PCIE_LOG(3, 4, "dbglog writer %d seq %d %d", w, i, 0xC0FFEEu);
            done.fetch_add(1);
        });
    htc_rig::thread_as hif(0);
    std::vector<handed> got;
    auto take_back = [&] {
        for (handed &h : g_handed) {
            got.push_back(h);
            cmnos_dbglog_buf_done(h.w);
        }
        g_handed.clear();
    };
    while (done.load() < kWriters) {
        cmnos_dbglog_upload();
        take_back();
    }
    for (std::thread &t : writers)
        t.join();
    for (uint32_t i = 0; i <= kBufs; i++) {
        cmnos_dbglog_flush(0, 0);
        take_back();
    }
    std::vector<uint32_t> next(kWriters, 0);
    uint32_t received = 0, dropped = 0;
    for (const handed &h : got) {
        const pcie_log::decoded d = pcie_log::decode(h.payload);
        ASSERT_TRUE(d.ok);
        dropped += d.dropped;
        for (const pcie_log::rec &r : d.recs) {
            if (r.fmt != "dbglog writer %d seq %d %d")
                continue;
            ASSERT_EQ(r.args.size(), 3u);
            ASSERT_LT(r.args[0], kWriters);
            EXPECT_EQ(r.args[2], 0xC0FFEEu);
            EXPECT_GE(r.args[1], next[r.args[0]]) << "a writer's records in its order, each once";
            next[r.args[0]] = r.args[1] + 1;
            received++;
        }
    }
    EXPECT_EQ(received + dropped, kWriters * kEach);
    EXPECT_GT(received, 0u);
}

/* The log opens while another thread writes: from the oldest record the
 * open copies in to the writer's last, each record reaches the host or is
 * counted as dropped; none written while the open copies goes missing. */
TEST_F(PcieDbglog, RecordsWrittenWhileTheLogOpensAreKept)
{
    cmnos_dbglog_close();
    constexpr uint32_t kN = 20000;
    std::atomic<uint32_t> written{0};
    std::atomic<bool> open{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < kN; i++) {
            PCIE_LOG(3, 4, "dbglog opening %d %d", i, 0xBEEFu);
            written.store(i + 1);
            if (i == kN / 2)
                while (!open.load())
                    std::this_thread::yield();
        }
    });
    while (written.load() < 600)
        std::this_thread::yield();
    ASSERT_EQ(pcie_log::open_binary(kBufs), kFirst);
    open.store(true);
    htc_rig::thread_as hif(0);
    std::vector<handed> got;
    auto take_back = [&] {
        for (handed &h : g_handed) {
            got.push_back(h);
            cmnos_dbglog_buf_done(h.w);
        }
        g_handed.clear();
    };
    while (written.load() < kN) {
        cmnos_dbglog_upload();
        take_back();
    }
    writer.join();
    for (uint32_t i = 0; i <= kBufs; i++) {
        cmnos_dbglog_flush(0, 0);
        take_back();
    }
    std::set<uint32_t> seen;
    uint32_t dropped = 0;
    for (const handed &h : got) {
        const pcie_log::decoded d = pcie_log::decode(h.payload);
        ASSERT_TRUE(d.ok);
        dropped += d.dropped;
        for (const pcie_log::rec &r : d.recs)
            if (r.fmt == "dbglog opening %d %d")
                seen.insert(r.args[0]);
    }
    ASSERT_FALSE(seen.empty());
    if (dropped == 0)
        EXPECT_EQ(*seen.rbegin(), kN - 1);
    EXPECT_GE(seen.size() + dropped, kN - *seen.begin()) << "from " << *seen.begin();
}

}  // namespace
