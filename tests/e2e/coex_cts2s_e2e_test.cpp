// CTS-to-self protection of BT's periods on the air, end to end: the
// shipped scenario coex_cts2s.wlh, on the virtual clock, switches the
// model's Bluetooth on and associates a
// station on 2437 MHz with the air's access point; a low-latency audio link
// with a high RSSI level makes the algorithm selection choose CTS-to-self
// protection, and BT's scheduled periods (bt sched) each get one CTS-to-self
// addressed to the station itself, sent ahead of the period by the minimum
// lead plus the guard, whose Duration covers the period from its scheduled
// time on.  tshark reads the frames from the capture; the binary log gives
// each period the coex scheduler planned and each CTS's transmit result.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* The shipped scenario's station. */
const char kCtsSta[] = "02:0a:f5:10:20:51";

/* A BT period the coex scheduler protected: its start and end on the TSF. */
struct bt_period {
    uint32_t start_us, end_us;
};

/* The periods of the log's "WAL_COEX_TRF_CTS2:" lines. */
std::vector<bt_period> planned_periods(const std::string &log)
{
    std::vector<bt_period> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("WAL_COEX_TRF_CTS2: ");
        unsigned t2 = 0, now = 0, end = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at,
                                                   "WAL_COEX_TRF_CTS2: T2NonWlan(%u) Now(%u) Now+NonWlanDuration(%u)",
                                                   &t2,
                                                   &now,
                                                   &end) == 3)
            out.push_back({now + t2, end});
    }
    return out;
}

/* The transmit-result TSFs of the log's "WAL_COEX_CTS2S_RESULT:" lines
 * (the result word without its valid bit; all ones for a failed one). */
std::vector<uint32_t> cts_results(const std::string &log)
{
    std::vector<uint32_t> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("WAL_COEX_CTS2S_RESULT: ");
        unsigned ext = 0, pdev = 0, ts = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "WAL_COEX_CTS2S_RESULT: result(%u) pdev(%u) ts(%u)", &ext, &pdev, &ts) == 3)
            out.push_back(ts);
    }
    return out;
}

TEST(CoexCts2sE2e, EachBtPeriodGetsACtsToSelfToTheStationAheadOfItCoveringThePeriod)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    wlanhost_run::options o;
    o.script = false;
    o.pcap = true;
    o.before = {"--virtual-clock"};
    o.extra = {"--script", std::string(WLANHOST_SCRIPT_DIR) + "/coex_cts2s.wlh"};
    const wlanhost_run::result r = wlanhost_run::run("coex_cts2s", "", o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log = wlanhost_lines::read_text(r.log);
    EXPECT_TRUE(
        wlanhost_lines::in_order(log, {"WAL_COEX_ALGO: algo(3)", "WAL_COEX_TRF_CTS2: ", "WAL_COEX_ALGO: algo(255)"}))
        << log;
    /* The algorithm's line names the one low-latency audio link. */
    const size_t algo = log.find("WAL_COEX_ALGO: algo(3)");
    ASSERT_NE(algo, std::string::npos);
    const std::string algo_line = log.substr(algo, log.find('\n', algo) - algo);
    EXPECT_NE(algo_line.find("[ftm|sep_ant|lte|nan|a2dp|hid|aptx_ll|voice](0x00000010)"), std::string::npos)
        << algo_line;

    /* bt sched's entries of the next 40 ms: three periods, each planned
     * once. */
    const std::vector<bt_period> periods = planned_periods(log);
    ASSERT_EQ(periods.size(), 3u) << log;
    const std::string fields = wlanhost_run::tshark_fields(
        r.pcap, "-Y 'wlan.fc.type_subtype == 0x001c' -e radiotap.mactime -e wlan.ra -e wlan.duration");
    std::vector<std::string> lines;
    std::istringstream in(fields);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), periods.size()) << fields;
    const std::vector<uint32_t> results = cts_results(log);
    ASSERT_EQ(results.size(), periods.size()) << "each CTS's completion reaches the coex engine";
    for (size_t i = 0; i < periods.size(); i++) {
        SCOPED_TRACE(i);
        const std::vector<std::string> f = test_support::split_fields(lines[i], ',');
        ASSERT_EQ(f.size(), 3u) << lines[i];
        const uint32_t at = (uint32_t)std::stoul(f[0]);
        const uint32_t dur = (uint32_t)std::stoul(f[2]);
        EXPECT_EQ(f[1], kCtsSta) << "addressed to the station itself";
        /* Scheduled 500 µs ahead of the period; the timer fires the minimum
         * lead (650 µs) plus the guard (0 to 300 µs) before that.  The TSF
         * moves on by a microsecond or two between the scheduler's reading
         * and the policy's. */
        const uint32_t sched = periods[i].start_us - 500u;
        EXPECT_LE(at, sched - 650u + 3u) << lines[i];
        EXPECT_GE(at, sched - 650u - 300u) << lines[i];
        EXPECT_LE(dur, periods[i].end_us - sched) << lines[i];
        EXPECT_GE(dur + 3u, periods[i].end_us - sched) << lines[i];
        /* The result is valid and comes with the frame's completion. */
        EXPECT_NE(results[i] & 0x80000000u, 0u);
        const uint32_t done = results[i] & 0x7FFFFFFFu;
        EXPECT_GE(done, at);
        EXPECT_LT(done, periods[i].start_us);
    }
    EXPECT_EQ(wlanhost_run::tshark_fields(r.pcap,
                                          "-Y '_ws.malformed || _ws.expert.severity >= 0x00800000' "
                                          "-e frame.number"),
              "");
}

}  // namespace
