// The host's CFR capture filter as wlanhost drives it (0x44001): the MAC
// the command names gets the filter and its groups, is kept awake while a
// filter is set and let go when type 0 withdraws it; the pdev id 0 takes
// the one active MAC or the MAC of the peer the group names; ids naming
// no MAC and group ids above the engine's last change nothing.  A
// periodic peer capture sends the peer a QoS Null at its period, each one
// answered by the peer and ended with a capture event, until it is stopped;
// with the host's capture ring each event carries the capture engine's
// record of the buffer the host is handed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace cfr_filter_e2e {

using wlanhost_lines::count_of;

using wlanhost_lines::run_script;

TEST(CfrFilterE2E, TheNamedMacTakesTheFilterAndItsGroupsAndIsLetGoByTypeZero)
{
    const auto r = run_script("cfr_filter",
                              "cfr filter type=0x10\n" /* no MAC active yet */
                              "vdev create 0 ap mac=02:0a:f5:10:20:71\n"
                              "vdev start 0 freq=5180 centre=5180 width=20 streams=2\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:71\n"
                              "peer create 0 02:0a:f5:00:00:09\n"
                              "cfr filter pdev=1 type=0x10 interval=100 duration=20 bitmap=8 group=3 mask=0x1 "
                              "ta=02:0a:f5:00:00:09\n"
                              "cfr filter pdev=1 type=0x10 group=16 mask=0x1 ta=02:0a:f5:00:00:09\n"
                              "cfr filter pdev=3 type=0x10 group=3 mask=0x1\n"
                              /* id 0 with a filter: the MAC of the peer the group's TA names */
                              "cfr filter type=0x10 group=4 mask=0x5 ta=02:0a:f5:00:00:09 ra=02:0a:f5:10:20:71\n"
                              "cfr filter type=0x10 group=4 mask=0x5 ta=02:0a:f5:77:77:77\n"
                              /* id 0 without one: the active MAC */
                              "cfr filter type=0\n"
                              "vdev down 0\n",
                              {"CFR", "cfr_capture_cmd_handler", "cfr_pm_arb_req"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "CFR filter: mac_id 0 filter_type 0x10 groups 1 of 1"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "CFR filter: mac_id 0 filter_type 0x10 groups 0 of 1"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "CFR filter: mac_id 0 filter_type 0x0 groups 0 of 0"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "mac_id 2 invalid or greater than or equal to WLAN_MAC_MAX"), 1u) << r.out;
    /* No active MAC at first; later a TA of no peer. */
    EXPECT_EQ(count_of(r.out, "wlan_peer_cfr_capture_cmd_handler: csi not runing"), 2u) << r.out;
    /* Awake while each of the four filters that name a MAC is programmed,
     * released after type 0's. */
    EXPECT_EQ(count_of(r.out, "wlan_cfr_pm_arb_req(): mac_id: 0 state: 3"), 4u) << r.out;
    EXPECT_EQ(count_of(r.out, "wlan_cfr_pm_arb_req(): mac_id: 0 state: 0"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "-> wmi cmd 0x44001"), 7u) << r.out;
}

/* The host's peer capture requests (0x601A): each is checked field by
 * field and answered in the log with its status; an accepted start takes
 * a slot that its stop frees again. */
TEST(CfrFilterE2E, PeerCaptureRequestsAreCheckedFieldByField)
{
    const auto r = run_script("cfr_peer",
                              "vdev create 0 ap mac=02:0a:f5:10:20:72\n"
                              "vdev start 0 freq=5180 centre=5180 width=20 streams=2\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:72\n"
                              "peer create 0 02:0a:f5:00:00:0a\n"
                              "peer cfr 0 02:0a:f5:00:00:0a on period=100 method=0\n"
                              "peer cfr 0 02:0a:f5:00:00:0a on period=600001\n"
                              "peer cfr 0 02:0a:f5:00:00:0a on period=200 bw=2\n"
                              "peer cfr 0 02:0a:f5:00:00:0a on period=300 method=5\n"
                              "peer cfr 0 02:0a:f5:00:00:0a on period=400 method=1\n" /* not the peer's */
                              "peer cfr 0 02:0a:f5:77:77:77 on period=500\n"
                              "peer cfr 9 02:0a:f5:00:00:0a on period=600\n"
                              "peer cfr 0 02:0a:f5:00:00:0a off\n"
                              "vdev down 0\n",
                              {"cfr_capture_cmd_handler"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const struct {
        const char *period;
        unsigned status;
    } want[] = {{"1 periodicity 100 ", 0},
                {"1 periodicity 600001 ", 3},
                {"1 periodicity 200 ", 4},
                {"1 periodicity 300 ", 6},
                {"1 periodicity 400 ", 6},
                {"1 periodicity 500 ", 2},
                {"1 periodicity 600 ", 1},
                {"0 periodicity 0 ", 0}};
    for (const auto &w : want) {
        const std::string head = std::string("wlan_peer_cfr_capture_cmd_handler: request ") + w.period;
        EXPECT_EQ(count_of(r.out, head), 1u) << head << r.out;
        const size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos);
        const size_t end = r.out.find('\n', at);
        EXPECT_NE(r.out.substr(at, end - at).find("status " + std::to_string(w.status)), std::string::npos)
            << r.out.substr(at, end - at);
    }
    EXPECT_EQ(count_of(r.out, "-> wmi cmd 0x601a"), 8u) << r.out;
}

/* An access point with the air's associated station: 1000 ms of capture
 * every 100 ms, 500 ms stopped, then 1000 ms every 200 ms.  The QoS Nulls
 * to the station come at the period asked (on the virtual clock), each is
 * acknowledged by the station and ends with one capture event; none comes
 * while the capture is off. */
/* An access point on 5180 MHz with the air's associated, authorised QoS
 * HT station sta. */
std::string ap_with_station(const std::string &ap, const std::string &sta)
{
    return "wlan up\nwmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=" +
           ap +
           "\nvdev start 0 freq=5180 width=80 streams=2\n"
           "vdev beacon 0\npeer create 0 " +
           ap + "\nvdev up 0 bssid=" + ap + "\nair place " + sta + "\nair join 0 " + sta + " " + ap +
           "\npeer create 0 " + sta + "\npeer assoc 0 " + sta + " aid=1 qos=1 ht=1\npeer set 0 " + sta + " 3 1\n";
}

TEST(CfrFilterE2E, APeriodicPeerCaptureSendsTheStationAQosNullEveryPeriodUntilItIsStopped)
{
    const std::string name = "cfr_peer_periodic";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    const std::string sta = "02:0a:f5:10:20:40", ap = "02:0a:f5:10:20:31";
    std::ofstream(script) << ap_with_station(ap, sta)
                          << "wmi echo\n"
                             "peer cfr 0 "
                          << sta
                          << " on period=100 method=0\nsleep 1000ms\n"
                             "peer cfr 0 "
                          << sta
                          << " off\nsleep 500ms\n"
                             "peer cfr 0 "
                          << sta
                          << " on period=200 method=0\nsleep 1000ms\n"
                             "peer cfr 0 "
                          << sta
                          << " off\nsleep 300ms\n"
                             "vdev down 0\nlog wait\nlog grep CFR\nwlan down\n";
    const auto r = wlanhost_lines::run(name, {"--virtual-clock", "--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* Time (us) of each QoS Null to the station and whether the station's
     * Ack follows it. */
    const auto rows =
        test_support::tshark_lines(pcap, "-T fields -e frame.time_epoch -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta");
    std::vector<long long> nulls;
    unsigned acked = 0;
    bool after_null = false;
    for (const std::string &row : rows) {
        const size_t t1 = row.find('\t');
        ASSERT_NE(t1, std::string::npos) << row;
        const long long us = std::llround(std::strtod(row.c_str(), nullptr) * 1e6);
        const std::string rest = row.substr(t1 + 1);
        if (rest.rfind("0x002c\t" + sta + "\t" + ap, 0) == 0) {
            nulls.push_back(us);
            after_null = true;
            continue;
        }
        if (after_null && rest.rfind("0x001d\t" + ap, 0) == 0 && us - nulls.back() < 1000)
            acked++;
        after_null = false;
    }
    ASSERT_GE(nulls.size(), 2u) << r.out;
    /* The two trains: the gap between them is the stopped time. */
    size_t split = 0;
    for (size_t i = 1; i < nulls.size(); i++)
        if (nulls[i] - nulls[i - 1] > 400000)
            split = i;
    ASSERT_NE(split, 0u) << "no stopped time between the two captures";
    const struct {
        size_t from, to;
        long long period_us;
    } trains[] = {{0, split, 100000}, {split, nulls.size(), 200000}};
    for (const auto &t : trains) {
        const long long want = 1000000 / t.period_us;
        EXPECT_GE((long long)(t.to - t.from), want - 1) << t.period_us;
        EXPECT_LE((long long)(t.to - t.from), want + 1) << t.period_us;
        for (size_t i = t.from + 1; i < t.to; i++) {
            EXPECT_GE(nulls[i] - nulls[i - 1], t.period_us - t.period_us / 20) << i;
            EXPECT_LE(nulls[i] - nulls[i - 1], t.period_us + t.period_us / 20) << i;
        }
    }
    EXPECT_GE(nulls[split] - nulls[split - 1], 500000);
    EXPECT_EQ(acked, nulls.size());
    EXPECT_EQ(count_of(r.out, "<- wmi event 0x6019"), nulls.size()) << r.out;
    EXPECT_EQ(count_of(r.out, "Packet framed for TX based CFR capture with preamble"), nulls.size()) << r.out;
}

/* One decoded capture event of the station, as wlanhost prints it. */
struct capture_line {
    bool record = false;
    std::string flags; /* without a record */
    unsigned status = 0, freq = 0, bw = 0, mode = 0, seq = 0, len = 0;
    std::string addr;
    long long ts = 0;
    std::string rssi;
};

std::vector<capture_line> capture_lines(const std::string &out, const std::string &sta)
{
    std::vector<capture_line> v;
    const std::regex rec_re("peer cfr capture: vdev 0 peer " + sta +
                            " method 0 status ([0-9]+) on ([0-9]+) MHz bw class ([0-9]+) mode ([0-9]+) cfreq1 "
                            "[0-9]+ cfreq2 [0-9]+ valid 1 capture (0x[0-9a-f]+) ppdu 0x[0-9a-f]+ ts ([0-9]+) seq "
                            "([0-9]+) len ([0-9]+) rssi ([-0-9 ]+) tones [0-9]+ chains 0x[0-9a-f]+ \\([0-9]+\\) "
                            "type 0");
    const std::regex none_re("peer cfr capture: vdev 0 peer " + sta + " method 0 no record flags (0x[0-9a-f]+)");
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        capture_line c;
        if (std::regex_search(l, m, rec_re)) {
            c.record = true;
            c.status = (unsigned)std::stoul(m[1]);
            c.freq = (unsigned)std::stoul(m[2]);
            c.bw = (unsigned)std::stoul(m[3]);
            c.mode = (unsigned)std::stoul(m[4]);
            c.addr = m[5];
            c.ts = std::stoll(m[6]);
            c.seq = (unsigned)std::stoul(m[7]);
            c.len = (unsigned)std::stoul(m[8]);
            c.rssi = m[9];
        } else if (std::regex_search(l, m, none_re)) {
            c.flags = m[1];
        } else if (l.find("peer cfr capture:") != std::string::npos) {
            ADD_FAILURE() << "a capture line that does not decode: " << l;
            continue;
        } else {
            continue;
        }
        v.push_back(c);
    }
    return v;
}

/* The buffers the host's releases of module 1 (0x401c) name, in order. */
std::vector<std::string> released_cfr_buffers(const std::string &out)
{
    std::vector<std::string> v;
    const std::regex rel_re("ddma release: pdev 0 module 1, [0-9]+ buffers \\([0-9]+ bytes\\):((?: 0x[0-9a-f]+)+)");
    const std::regex addr_re("0x[0-9a-f]+");
    for (std::sregex_iterator it(out.begin(), out.end(), rel_re), end; it != end; ++it) {
        const std::string l = (*it)[1].str();
        for (std::sregex_iterator k(l.begin(), l.end(), addr_re); k != std::sregex_iterator(); ++k)
            v.push_back((*k)[0].str());
    }
    return v;
}

/* With the host's capture ring laid out and its CFR filter on, the capture
 * engine captures the station's acknowledgement of each QoS Null of a
 * periodic peer capture: each capture event carries the engine's record
 * (status 0, the channel, the capture buffer's address, the start of the
 * captured PPDU on the PHY clock a period after the one before, the MAC's
 * rising capture count, the data's length and the two receive chains'
 * RSSI), and the host's releases hand over exactly the buffers the events
 * name, in order.  Without the ring the engine has nowhere to write: the
 * events come without a record (flag word 0). */
TEST(CfrFilterE2E, EachPeerCaptureEventCarriesTheEnginesRecordOfTheBufferTheHostIsHanded)
{
    const std::string sta = "02:0a:f5:10:20:41", ap = "02:0a:f5:10:20:32";
    const struct {
        const char *name;
        const char *before;
        bool record;
    } rows[] = {
        {"cfr_record_ring",
         "ddma ring 1 elems=64 per-event=1\nexpect event 0x401b module=1 status=0\ncfr filter pdev=1 type=0x10\n",
         true},
        {"cfr_record_none", "cfr filter pdev=1 type=0x10\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string script = test_support::run_path(std::string(row.name) + ".wlh");
        std::ofstream(script) << ap_with_station(ap, sta) << row.before
                              << "wmi echo\n"
                                 "peer cfr 0 "
                              << sta
                              << " on period=100 method=0\nsleep 550ms\n"
                                 "peer cfr 0 "
                              << sta << " off\nsleep 300ms\nvdev down 0\nwlan down\n";
        const auto r = wlanhost_lines::run(row.name, {"--virtual-clock", "--script", script});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::vector<capture_line> got = capture_lines(r.out, sta);
        ASSERT_GE(got.size(), 4u) << r.out;
        EXPECT_EQ(got.size(), count_of(r.out, "<- wmi event 0x6019 PEER_CFR_CAPTURE_EVENTID len 112")) << r.out;
        const std::vector<std::string> released = released_cfr_buffers(r.out);
        if (!row.record) {
            for (const capture_line &c : got) {
                EXPECT_FALSE(c.record);
                EXPECT_EQ(c.flags, "0x0");
            }
            EXPECT_TRUE(released.empty()) << r.out;
            continue;
        }
        std::vector<std::string> named;
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            const capture_line &c = got[i];
            ASSERT_TRUE(c.record);
            EXPECT_EQ(c.status, 0u);
            EXPECT_EQ(c.freq, 5180u);
            EXPECT_EQ(c.bw, 0u) << "the QoS Null and its acknowledgement go at 20 MHz";
            EXPECT_EQ(c.seq, i + 1) << "the MAC's count of captures";
            EXPECT_EQ(c.len, 256u);
            EXPECT_EQ(c.rssi, "-40 -42 -128 -128 -128 -128 -128 -128") << "two receive chains";
            if (i != 0) {
                EXPECT_NE(c.addr, got[i - 1].addr) << "a buffer per capture";
                /* 960 PHY clock ticks a microsecond, 100 ms apart. */
                EXPECT_NEAR(c.ts - got[i - 1].ts, 96000000ll, 4800000ll);
                EXPECT_EQ(c.mode, got[0].mode);
            }
            named.push_back(c.addr);
        }
        EXPECT_EQ(released, named) << "the host is handed the buffers the events name, in order\n" << r.out;
        /* Each released buffer holds the CFR ring's next capture. */
        std::vector<std::string> held;
        const std::regex held_re("ddma buffers of module 1: (capture [0-9]+:[0-9]+)\n");
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), held_re), end; it != end; ++it)
            held.push_back((*it)[1].str());
        ASSERT_EQ(held.size(), got.size()) << r.out;
        for (size_t i = 0; i < held.size(); i++)
            EXPECT_EQ(held[i], "capture 9:" + std::to_string(i));
    }
}

}  // namespace cfr_filter_e2e
