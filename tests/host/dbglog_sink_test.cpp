// The host's log collector: log event payloads built word by word and
// decoded through this test binary's own descriptor table, the lines it
// writes, what it refuses (and never prints as records), the flush-complete
// event's reason, and the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "platform/log/wlan_log.h"

namespace {

using bytes = std::vector<uint8_t>;

/* The two call sites whose descriptors the golden buffer names. */
constexpr uint32_t kGoldenLine = __LINE__ + 3;
void golden_sites(uint32_t a, uint32_t b)
{
    WLAN_LOG(9, 2, "sink golden %d 0x%x", a, b);
    WLAN_LOG(7, 6, "sink plain");
}
constexpr uint32_t kPlainLine = kGoldenLine + 1;

bytes le_words(const std::vector<uint32_t> &words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

uint32_t desc_of(const host::log_desc_table &t, const std::string &fmt)
{
    for (size_t i = 0; i < t.rows.size(); i++)
        if (t.rows[i].resolved && t.rows[i].fmt == fmt && t.rows[i].file == "dbglog_sink_test")
            return static_cast<uint32_t>(i);
    return 0xFFFFFFFFu;
}

constexpr uint32_t kTicksPerSec = 19200000;

/*
 * The payload of one log event (buffer words 3 onward): TLV header 0x11
 * with the bytes from word 4 to the end of the records, 3 dropped, meta
 * records 0 and 1 (base 2 s), then two records: thread 4, level 2, 1 ms
 * after the base, arguments -3 and 0xBEEF; thread 31, level 6, 500 ms.
 */
std::vector<uint32_t> golden_words(uint32_t d1, uint32_t d2)
{
    return {0x00110040, 3, 0, 4, 0x140C864B, 0, 0x00010008, 2 * kTicksPerSec, 0,
            0x07000000, kTicksPerSec / 1000, d1 << 16 | 4u << 11 | 2u << 8 | 8u, 0xFFFFFFFDu, 0xBEEF,
            0x07000000, kTicksPerSec / 2, d2 << 16 | 31u << 11 | 6u << 8 | 0u};
}

class DbglogSink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        golden_sites(0, 0);   /* the log is not running here: writes nothing */
        /* Read in one piece: the file is large, and slow to read byte by
         * byte under emulation; read once for the whole suite. */
        std::ifstream f("/proc/self/exe", std::ios::binary);
        std::vector<uint8_t> elf;
        char chunk[1 << 16];
        while (f.read(chunk, sizeof chunk) || f.gcount() > 0)
            elf.insert(elf.end(), chunk, chunk + f.gcount());
        std::string err;
        auto t = host::parse_log_desc_table(elf, &err);
        if (t)
            table_ = new host::log_desc_table(std::move(*t));
        else
            table_err_ = err;
    }
    static void TearDownTestSuite()
    {
        delete table_;
        table_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(table_, nullptr) << table_err_;
        d1 = desc_of(*table_, "sink golden %d 0x%x");
        d2 = desc_of(*table_, "sink plain");
        ASSERT_NE(d1, 0xFFFFFFFFu);
        ASSERT_NE(d2, 0xFFFFFFFFu);
        table_rows = table_->rows.size();
    }
    static host::dbglog_sink make_sink() { return host::dbglog_sink(*table_); }

    static inline host::log_desc_table *table_ = nullptr;
    static inline std::string table_err_;
    uint32_t d1 = 0, d2 = 0;
    size_t table_rows = 0;
};

TEST_F(DbglogSink, GoldenPayloadDecodesToTheseLines)
{
    host::dbglog_sink sink("/proc/self/exe");
    ASSERT_TRUE(sink.ok()) << sink.table_error();
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(golden_words(d1, d2))));
    std::vector<std::string> want = {
        "# buffer 1: 2 records, 3 dropped",
        "2.001000 T4 M9 dbglog_sink_test:" + std::to_string(kGoldenLine) + " L2 sink golden -3 0xbeef",
        "2.500000 T31 M7 dbglog_sink_test:" + std::to_string(kPlainLine) + " L6 sink plain",
    };
    EXPECT_EQ(sink.lines(), want);
    EXPECT_EQ(sink.buffers(), 1u);
    EXPECT_EQ(sink.records(), 2u);
    EXPECT_EQ(sink.refused(), 0u);
    EXPECT_EQ(sink.dropped(), 3u);
    ASSERT_EQ(sink.payloads().size(), 1u);
    EXPECT_EQ(sink.payloads()[0], le_words(golden_words(d1, d2)));
}

TEST_F(DbglogSink, BuffersAreKeptInArrivalOrder)
{
    host::dbglog_sink sink = make_sink();
    std::vector<uint32_t> second = golden_words(d2, d2);
    /* A buffer of one record: the plain one. */
    second.resize(12);
    second[0] = 0x0011002C;
    second[9] = 0x07000000;
    second[10] = 0;
    second[11] = d2 << 16 | 1u << 11 | 7u << 8;
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(golden_words(d1, d2)));
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(second));
    ASSERT_EQ(sink.lines().size(), 5u);
    EXPECT_EQ(sink.lines()[3], "# buffer 2: 1 records, 3 dropped");
    EXPECT_EQ(sink.lines()[4], "2.000000 T1 M7 dbglog_sink_test:" + std::to_string(kPlainLine) + " L7 sink plain");
    EXPECT_EQ(sink.records(), 3u);
    EXPECT_EQ(sink.dropped(), 6u);
}

TEST_F(DbglogSink, PayloadsThatDoNotParseAreRefusedNeverPrinted)
{
    struct refusal {
        const char *what;
        bytes payload;
        uint32_t word;
    };
    std::vector<refusal> cases;
    auto words = [&](auto edit) {
        std::vector<uint32_t> w = golden_words(d1, d2);
        edit(w);
        return le_words(w);
    };
    cases.push_back({"empty", {}, 7});
    bytes odd = le_words(golden_words(d1, d2));
    odd.pop_back();
    /* A buffer cut short is refused at the record the cut falls in. */
    cases.push_back({"not whole words", odd, 17});
    cases.push_back({"wrong TLV tag", words([](auto &w) { w[0] = 0x00120040; }), 3});
    cases.push_back({"no format identifier", words([](auto &w) { w[4] = 0x12345678; }), 7});
    cases.push_back({"cut short of its TLV length", words([](auto &w) { w.pop_back(); }), 17});
    cases.push_back({"descriptor not in the image",
                     words([&](auto &w) { w[11] = (uint32_t)table_rows << 16 | 4u << 11 | 2u << 8 | 8u; }), 12});
    cases.push_back({"argument count unlike the descriptor's",
                     words([&](auto &w) { w[11] = d1 << 16 | 4u << 11 | 2u << 8 | 12u; }), 12});
    cases.push_back({"unknown record type", words([](auto &w) { w[14] = 0x05000000; }), 17});
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        host::dbglog_sink sink = make_sink();
        /* A good buffer first: a refusal must not disturb it. */
        sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(golden_words(d1, d2)));
        EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_LOG, cases[i].payload));
        EXPECT_EQ(sink.refused(), 1u);
        EXPECT_EQ(sink.buffers(), 1u);
        EXPECT_EQ(sink.records(), 2u);
        ASSERT_EQ(sink.lines().size(), 4u);
        std::string head = "# buffer 2: refused at word " + std::to_string(cases[i].word) + ": ";
        EXPECT_EQ(sink.lines()[3].compare(0, head.size(), head), 0) << sink.lines()[3];
        EXPECT_EQ(sink.payloads().size(), 2u);
    }
}

TEST_F(DbglogSink, FlushCompleteReasonIsKeptAndOtherEventsAreIgnored)
{
    host::dbglog_sink sink = make_sink();
    bytes fc = le_words({0x01900004, 0x1004, 0x00120018, 0x02A90014});
    fc.resize(52, 0);
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, fc));
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, le_words({0x01900004, 0})));
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, bytes{1, 2, 3, 4}));
    EXPECT_FALSE(sink.on_event(0x5002, le_words({0x00290004, 0})));
    EXPECT_FALSE(sink.on_event(0x1D012, le_words(golden_words(d1, d2))));
    EXPECT_EQ(sink.flush_completes(), (std::vector<uint32_t>{0x1004, 0, 0xFFFFFFFFu}));
    EXPECT_EQ(sink.lines(), (std::vector<std::string>{"# flush complete, reason 0x1004", "# flush complete, reason 0x0",
                                                      "# flush complete, reason 0xffffffff"}));
    EXPECT_EQ(sink.buffers() + sink.refused(), 0u);
    EXPECT_TRUE(sink.payloads().empty());
}

TEST_F(DbglogSink, DataStallRecordIsAStallReportNotAFlushComplete)
{
    host::dbglog_sink sink = make_sink();
    /* the image's 36-byte data-stall event: stall record {bitmap, type,
     * reason codes} */
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE,
                              le_words({0x01900004, 0x1006, 0x00120018, 0x02A90014, 0x4, 3, 0, 6, 0})));
    /* the same header cut short, and another reason with a stall TLV */
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE,
                              le_words({0x01900004, 0x1006, 0x00120018, 0x02A90014, 0x4, 3, 0, 6})));
    EXPECT_TRUE(sink.on_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE,
                              le_words({0x01900004, 0x1004, 0x00120018, 0x02A90014, 0x4, 3, 0, 6, 0})));
    ASSERT_EQ(sink.stalls().size(), 1u);
    EXPECT_EQ(sink.stalls()[0].type, 3u);
    EXPECT_EQ(sink.stalls()[0].vdev_bitmap, 4u);
    EXPECT_EQ(sink.stalls()[0].reason2, 6u);
    EXPECT_EQ(sink.flush_completes(), (std::vector<uint32_t>{0x1006, 0x1004}));
    EXPECT_EQ(sink.lines(),
              (std::vector<std::string>{"# data stall: type 3, vdev bitmap 0x4, reason codes 0 6 0",
                                        "# flush complete, reason 0x1006",
                                        "# flush complete, reason 0x1004"}));
}

TEST_F(DbglogSink, WithoutTheImageRecordsKeepTheirDescriptorIndexes)
{
    host::dbglog_sink sink("/nonexistent/wlanfw_int");
    EXPECT_FALSE(sink.ok());
    EXPECT_EQ(sink.table_error(), "cannot open /nonexistent/wlanfw_int");
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(golden_words(d1, d2)));
    ASSERT_EQ(sink.lines().size(), 3u);
    EXPECT_EQ(sink.lines()[1], "2.001000 T4 ?:0 L2 <descriptor " + std::to_string(d1) + "> 0xfffffffd 0xbeef");
    EXPECT_EQ(sink.lines()[2], "2.500000 T31 ?:0 L6 <descriptor " + std::to_string(d2) + ">");
    /* A broken buffer is still refused. */
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, bytes{0, 0, 0, 0});
    EXPECT_EQ(sink.refused(), 1u);
}

TEST_F(DbglogSink, WriteReplacesTheFileWithTheLines)
{
    host::dbglog_sink sink = make_sink();
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, le_words(golden_words(d1, d2)));
    sink.on_event(host::DBGLOG_HOST_EVT_LOG, bytes{});
    std::string path = ::testing::TempDir() + "dbglog_sink_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream old(path);
        old << "old contents that must go\nand more\nand more\nand more\nand more\n";
    }
    ASSERT_TRUE(sink.write(path));
    std::ifstream f(path);
    std::stringstream got;
    got << f.rdbuf();
    std::string want;
    for (const std::string &l : sink.lines())
        want += l + "\n";
    EXPECT_EQ(got.str(), want);
    EXPECT_EQ(sink.lines().size(), 4u);
    std::remove(path.c_str());
    EXPECT_FALSE(sink.write("/nonexistent-dir/log.txt"));
}

TEST_F(DbglogSink, ASpooledSinkKeepsABoundedTailYetReadsWritesAndScansEveryLine)
{
    /* The same long log into a sink that keeps everything and one that
     * spools from its eleventh event on, keeping 16 lines. */
    host::dbglog_sink all = make_sink();
    host::dbglog_sink bounded = make_sink();
    const bytes golden = le_words(golden_words(d1, d2));
    const bytes broken{0, 0, 0, 0};
    const bytes flush = le_words({0x00010004u, 0x1003u});
    size_t most_kept = 0;
    for (uint32_t i = 0; i < 6000; i++) {
        if (i == 10)
            ASSERT_TRUE(bounded.spool(16));
        const bool is_flush = i % 13 == 5;
        const bytes &p = is_flush ? flush : i % 97 == 3 ? broken : golden;
        const uint32_t id = is_flush ? host::DBGLOG_HOST_EVT_FLUSH_COMPLETE : host::DBGLOG_HOST_EVT_LOG;
        all.on_event(id, p);
        bounded.on_event(id, p);
        most_kept = std::max(most_kept, bounded.lines().size());
    }
    const std::vector<std::string> &every = all.lines();
    EXPECT_GT(every.size(), 15000u);
    EXPECT_LE(most_kept, 32u);
    EXPECT_TRUE(bounded.payloads().empty());
    ASSERT_EQ(bounded.line_count(), every.size());
    EXPECT_EQ(bounded.records(), all.records());
    EXPECT_EQ(bounded.refused(), all.refused());
    EXPECT_EQ(bounded.flush_completes(), all.flush_completes());
    /* The tail in memory is the last lines. */
    ASSERT_EQ(bounded.lines_base() + bounded.lines().size(), every.size());
    EXPECT_TRUE(std::equal(bounded.lines().begin(),
                           bounded.lines().end(),
                           every.begin() + static_cast<std::ptrdiff_t>(bounded.lines_base())));
    /* Scans from the start, from the spool's middle and from the kept tail
     * see the same lines as the full sink. */
    for (size_t from : {size_t{0}, every.size() / 2, bounded.lines_base() + 3, every.size()}) {
        std::vector<std::string> got;
        bounded.scan_lines(from, [&](const std::string &l) { got.push_back(l); });
        EXPECT_EQ(got, std::vector<std::string>(every.begin() + static_cast<std::ptrdiff_t>(from), every.end()))
            << from;
    }
    std::vector<bytes> payloads;
    bounded.scan_payloads(0, [&](const bytes &b) { payloads.push_back(b); });
    EXPECT_EQ(payloads, all.payloads());
    EXPECT_EQ(bounded.payload_count(), all.payloads().size());
    /* The files the two write are the same bytes. */
    const std::string base = ::testing::TempDir() + "dbglog_spool_" + std::to_string(getpid());
    ASSERT_TRUE(all.write(base + ".all"));
    ASSERT_TRUE(bounded.write(base + ".bounded"));
    auto slurp = [](const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream b;
        b << f.rdbuf();
        return b.str();
    };
    EXPECT_EQ(slurp(base + ".bounded"), slurp(base + ".all"));
    std::remove((base + ".all").c_str());
    std::remove((base + ".bounded").c_str());
}

// A grep's count of the lines holding its text (and its second text):
// each look reads only what came since the last, so looking after every
// buffer or once at the end counts each line once, whether the sink keeps
// its lines or spools all but the last few.
TEST_F(DbglogSink, ALineCountCountsEveryLineHoldingItsTextsOnceHoweverOftenItLooks)
{
    const struct {
        const char *text, *also;
        size_t per_buffer;
    } cases[] = {
        {"sink plain", "", 1},
        {"sink golden", "0xbeef", 1},
        {"sink golden", "0xdead", 0},
        {"sink", "", 2},
        {"# buffer", "2 records", 1},
        {"0xbeef", "sink plain", 0},
    };
    const bytes golden = le_words(golden_words(d1, d2));
    constexpr size_t kBuffers = 5;
    for (const bool spooled : {false, true}) {
        host::dbglog_sink sink = make_sink();
        if (spooled)
            ASSERT_TRUE(sink.spool(1));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.text) + " / " + c.also + (spooled ? " (spooled)" : ""));
            host::dbglog_line_count often(c.text, c.also), once(c.text, c.also);
            const size_t before = sink.line_count();
            /* The buffers of the cases before this one are counted too. */
            EXPECT_EQ(often.look(sink), before / 3 * c.per_buffer);
            for (size_t k = 1; k <= kBuffers; k++) {
                sink.on_event(host::DBGLOG_HOST_EVT_LOG, golden);
                EXPECT_EQ(often.look(sink), (k + before / 3) * c.per_buffer) << k;
                EXPECT_EQ(often.look(sink), often.count()) << "a look without new lines adds nothing";
            }
            EXPECT_EQ(once.look(sink), often.count());
        }
    }
}

}  // namespace
