// The host's service-aware uplink latency through wlanhost and the air, on
// the virtual clock: an access point on 80 MHz with one HE station (HE
// stations take uplink Triggers).  "peer latency 0 STA 0 interval=N ul=1"
// gives the station's best-effort uplink a service interval; the station
// queues 4000 bytes, which a BSRP finds and a Basic Trigger fetches, and
// from that answer on the scheduler sends the station a Basic Trigger at
// every service interval, though the station has nothing left and
// answers each with a QoS Null.  tshark reads the Basic Triggers from the
// capture with their TSFT: after the data, one every N ms.  Without the
// command the scheduler sends none once the data is fetched (its BSRP
// polls go on), an uplink element with all four values 0 stops them at
// its receipt (the image's log stamps it), and a station that falls
// silent still gets one every N ms.  The script waits for the data on the
// air ("air ul-wait") before it times the removal or the silence, since
// the BSRP that finds the data comes when the scheduler's backed-off polls
// come.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const char *const kSta = "02:0a:f5:10:20:40";

struct deter_case {
    const char *name;
    const char *latency;   /* the station's uplink latency words ("" no command) */
    uint32_t interval_us;  /* the Basic Triggers' cadence after the data (0: none) */
    bool removed = false;  /* the host clears the parameters half way */
    bool silenced = false; /* the station stops answering after its data */
};
void PrintTo(const deter_case &c, std::ostream *os) { *os << c.name; }

/* An access point on 80 MHz with QoS queues and the HE station placed
 * and associated. */
std::string station_up()
{
    return std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") + kAp +
           "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + kAp + "\npeer create 0 " + kAp + "\nair place " +
           kSta + " aid=1\npeer create 0 " + kSta + "\npeer assoc 0 " + kSta + " aid=1 qos=1 he=1\nwmi echo\n";
}

std::string scenario(const deter_case &c)
{
    std::string s = station_up();
    if (*c.latency != '\0')
        s += std::string("peer latency 0 ") + kSta + " 0 " + c.latency + "\nwmi echo\n";
    /* The data leaves the station when the scheduler's next BSRP finds it,
     * which may be a backed-off 160 ms later: the host's removal and the
     * station's silence count from the data's fetch, not from the
     * queueing. */
    s += std::string("air ul-queue ") + kSta + " 0 4000\nair ul-wait " + kSta + "\n";
    if (c.removed)
        s += std::string("sleep 150ms\nwmi echo\npeer latency 0 ") + kSta + " 0 ul=1\nwmi echo\n";
    if (c.silenced)
        s += std::string("sleep 100ms\nwmi echo\nair silence ") + kSta + "\n";
    /* 600 ms: the BSRP polls of a station without deterministic Triggers
     * back off to 160 ms apart, and a silenced station's unanswered
     * Triggers take a while to fill the transmit path's records. */
    s += "sleep 300ms\nwmi echo\nsleep 300ms\nwmi echo\n";
    return s + "peer delete 0 " + kSta + "\npeer delete 0 " + kAp +
           "\nvdev stop 0\nvdev down 0\nlog wait\nvdev delete 0\nwlan down\n";
}

std::vector<uint64_t> tsft_of(const std::string &pcap, const std::string &filter)
{
    std::vector<uint64_t> t;
    std::istringstream in(wlanhost_run::tshark_fields(pcap, "-e radiotap.mactime -Y '" + filter + "'"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            t.push_back(std::stoull(line));
    return t;
}

/* The image time (µs) of the last latency command the image received
 * (its log's "WMI_CMD_RX CmdId=0x47002" record), or -1. */
int64_t removal_us(const std::string &log)
{
    std::ifstream in(log);
    int64_t t = -1;
    for (std::string line; std::getline(in, line);) {
        const size_t dot = line.find('.');
        if (line.find("WMI_CMD_RX CmdId=0x47002 ") == std::string::npos || dot == std::string::npos || dot == 0)
            continue;
        t = std::stoll(line.substr(0, dot)) * 1000000 + std::stoll(line.substr(dot + 1, 6));
    }
    return t;
}

class UlDeterTrigE2E : public testing::TestWithParam<deter_case> {};

TEST_P(UlDeterTrigE2E, BasicTriggersFollowTheStationsUplinkServiceInterval)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const deter_case &c = GetParam();
    const std::string name = std::string("ul_deter_") + c.name;
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string air = test_support::run_path(name + "_air.pcap");
    wlanhost_run::options o;
    o.before = {"--virtual-clock", "--quiet"};
    o.extra = {"--pcap", pcap, "--air-pcap", air};
    const auto r = wlanhost_run::run(name, scenario(c), o);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);

    const std::vector<uint64_t> basic =
        tsft_of(pcap, "wlan.trigger.he.trigger_type == 0 && wlan.trigger.he.user_info.aid12 == 1");
    const std::vector<uint64_t> bsrp = tsft_of(pcap, "wlan.trigger.he.trigger_type == 4");
    ASSERT_FALSE(basic.empty()) << "the Basic Trigger that fetches the station's data";
    ASSERT_FALSE(bsrp.empty());
    /* The station's data goes in the answer to the first Basic Trigger. */
    const std::vector<uint64_t> data =
        tsft_of(air, "wlan.fc.type_subtype == 0x0028 && wlan.ta == " + std::string(kSta));
    ASSERT_EQ(data.size(), 1u) << "the station's 4000 bytes, in one answer";
    /* The Basic Triggers after the one the data answered, which come a
     * millisecond or more apart. */
    std::vector<uint64_t> later;
    for (uint64_t t : basic)
        if (t > data[0] && (later.empty() || t - later.back() >= 1000))
            later.push_back(t);
    const uint64_t end = bsrp.back() > basic.back() ? bsrp.back() : basic.back();
    if (c.interval_us == 0) {
        EXPECT_TRUE(later.empty()) << "a Basic Trigger " << later.front() - data[0] << " us after the data";
        EXPECT_GT(end, data[0] + 200000) << "the BSRP polls go on for the rest of the run";
        return;
    }
    ASSERT_GE(later.size(), c.removed || c.silenced ? 5u : 8u) << "Basic Triggers at the service interval";
    const std::vector<uint64_t> nulls =
        tsft_of(air, "wlan.fc.type_subtype == 0x002c && wlan.ta == " + std::string(kSta));
    auto answered = [&](uint64_t t) {
        for (uint64_t n : nulls)
            if (n > t && n - t < 200)
                return true;
        return false;
    };
    /* A silenced station's Triggers go unanswered and the scheduler
     * still sends one every interval to the end of the run, though each
     * unanswered one (and each unanswered BSRP poll) holds its trigger
     * record for the 50 ms its completion waits. */
    if (c.silenced) {
        size_t first = 0;
        while (first < later.size() && answered(later[first]))
            first++;
        ASSERT_GE(later.size(), first + 4) << "Basic Triggers after the station fell silent";
        for (size_t i = first; i < later.size(); i++)
            EXPECT_FALSE(answered(later[i])) << "the Basic Trigger at " << later[i];
        EXPECT_LT(end, later.back() + 2 * c.interval_us) << "Basic Triggers to the end of the run";
    }
    for (size_t i = 1; i < later.size(); i++) {
        const uint64_t gap = later[i] - later[i - 1];
        EXPECT_GE(gap + 1000, c.interval_us) << "Basic Trigger " << i;
        EXPECT_LE(gap, c.interval_us + 1000) << "Basic Trigger " << i;
    }
    /* Each went to the station and was answered: a QoS Null from it SIFS
     * after the Trigger, as the air carries it. */
    for (uint64_t t : later)
        if (!c.silenced)
            EXPECT_TRUE(answered(t)) << "the Basic Trigger at " << t;
    if (c.removed) {
        EXPECT_GT(end, later.back() + 5 * c.interval_us)
            << "the host's zero parameters end the Basic Triggers while the BSRP polls go on";
        /* The image's log stamps the removal's receipt on the clock the
         * capture's TSFT counts: the Basic Triggers go on up to it and
         * stop there. */
        const int64_t removal = removal_us(r.log);
        ASSERT_GE(removal, 0) << "the removal's receipt in the image's log";
        EXPECT_GE((int64_t)(later.back() + c.interval_us + 1000), removal)
            << "the last Basic Trigger at " << later.back();
        EXPECT_LE((int64_t)later.back(), removal + 1000) << "a Basic Trigger after the removal at " << removal;
    } else if (!c.silenced)
        EXPECT_LT(end, later.back() + 2 * c.interval_us) << "Basic Triggers to the end of the run";
}

// "air ul-wait" waits for the station's data, not for any frame of it: a
// station with nothing queued answers each BSRP with a QoS Null, and the
// wait for its data fails at the step time with those Nulls on the air.
TEST(UlWaitE2E, AStationsQosNullsAreNotTheDataTheWaitWaitsFor)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string air = test_support::run_path("ul_wait_nulls_air.pcap");
    wlanhost_run::options o;
    o.before = {"--virtual-clock", "--quiet"};
    o.extra = {"--air-pcap", air};
    o.timeout = "5";
    const std::string s = station_up() + "air ul-queue " + kSta + " 0 0\nsleep 200ms\nair ul-wait " + kSta + "\n";
    const auto r = wlanhost_run::run("ul_wait_nulls", s, o);
    const std::string out = r.out + r.err;
    EXPECT_NE(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_NE(out.find("air ul-wait: 1 data frame(s) from " + std::string(kSta) + " not on the air within 5 s"),
              std::string::npos)
        << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_FALSE(tsft_of(air, "wlan.fc.type_subtype == 0x002c && wlan.ta == " + std::string(kSta)).empty())
        << "the station's QoS Nulls to the BSRPs";
    EXPECT_TRUE(tsft_of(air, "wlan.fc.type_subtype == 0x0028 && wlan.ta == " + std::string(kSta)).empty());
}

INSTANTIATE_TEST_SUITE_P(Intervals, UlDeterTrigE2E,
                         testing::Values(deter_case{"none", "", 0},
                                         deter_case{"si25_min", "interval=25 min=500 ul=1", 25000},
                                         deter_case{"si30", "interval=30 ul=1", 30000},
                                         deter_case{"removed", "interval=20 min=500 ul=1", 20000, true},
                                         deter_case{"silenced", "interval=40 ul=1", 40000, false, true},
                                         deter_case{"silenced_si25", "interval=25 ul=1", 25000, false, true}),
                         [](const testing::TestParamInfo<deter_case> &i) { return std::string(i.param.name); });

}  // namespace
