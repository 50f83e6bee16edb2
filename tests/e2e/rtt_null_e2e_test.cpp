// One-sided ranging from a station vdev, driven by wlanhost as a person
// drives it: the station vdev sends QoS Null frames to a station of the
// air placed at a distance, the MAC stamps each frame's departure (t1)
// and its acknowledgement's arrival (t4), and the host is told the round
// trip of every frame.  The air's model acknowledges a frame one air time
// of the frame at the basic rate and a SIFS after it ends, and the
// distance adds its flight both ways; tshark reads the frames from the
// capture.  Per-frame reports with channel captures need the host's
// capture ring, and so does the host's direct-DMA report configuration;
// an aggregated report too long for one event comes in fragments that the
// host joins.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "hw/hw_air.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace rtt_null_e2e {

const std::string kAir = "02:0a:f5:10:20:40";
const std::string kSta = "02:0a:f5:10:20:32";

/* An access point on 5180 MHz and a station vdev (1) up with the air
 * station as its access point, which stands distance_m away. */
std::string station_up(uint32_t distance_m)
{
    return "wlan up\n"
           "wmi init vdevs=16 peers=512\n"
           "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
           "vdev start 0 freq=5180 width=80 streams=2\n"
           "vdev up 0 bssid=02:0a:f5:10:20:31\n"
           "peer create 0 02:0a:f5:10:20:31\n"
           "vdev create 1 sta mac=" +
           kSta +
           "\n"
           "vdev start 1 freq=5180 width=20 streams=2\n"
           "peer create 1 " +
           kAir + "\nvdev up 1 bssid=" + kAir + " aid=1\nair place " + kAir +
           " distance=" + std::to_string(distance_m) + "\n";
}

/* The round trip the air gives a 26-byte QoS Null at distance_cm, ps: the
 * frame's air time and a SIFS, and the flight both ways in PHY clock
 * ticks. */
int64_t model_rtt_ps(uint32_t distance_cm)
{
    const uint64_t ack_us = hw_air::basic_airtime_us(26) + hw_air::SIFS_5G_US;
    const uint64_t flight_ps = 2ull * hw_air::flight_ticks(distance_cm) * 1'000'000ull / hw_air::PHY_CLK_PER_US;
    return (int64_t)(ack_us * 1'000'000ull + flight_ps);
}

struct report {
    std::string head; /* "sub 4 req 1 status 19 last 0" */
    std::vector<int64_t> rtts;
};

/* The ranging events wlanhost printed, with their frames' round trips. */
std::vector<report> reports(const std::string &out)
{
    std::vector<report> r;
    const std::regex line_re("   rtt: (sub [0-9]+ req [0-9]+ status [0-9]+ last [0-9]+)[^\n]*");
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator it(out.begin(), out.end(), line_re), end; it != end; ++it) {
        report one;
        one.head = (*it)[1].str();
        const std::string l = (*it)[0].str();
        for (std::sregex_iterator k(l.begin(), l.end(), rtt_re); k != std::sregex_iterator(); ++k)
            one.rtts.push_back(std::stoll((*k)[1].str()));
        r.push_back(one);
    }
    return r;
}

std::vector<int64_t> rtts_of(const std::string &s)
{
    std::vector<int64_t> v;
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator k(s.begin(), s.end(), rtt_re); k != std::sregex_iterator(); ++k)
        v.push_back(std::stoll((*k)[1].str()));
    return v;
}

std::string qos_nulls_on_air(const std::string &pcap)
{
    wlanhost_run::result t = wlanhost_run::tshark(pcap,
                                                  " -Y 'wlan.fc.type_subtype == 0x002c || _ws.malformed' -T fields"
                                                  " -E separator=, -e wlan.ra -e wlan.ta -e _ws.malformed 2>/dev/null");
    return t.out;
}

}  // namespace rtt_null_e2e

using namespace rtt_null_e2e;

TEST(RttNullE2E, EachQosNullReportsTheRoundTripOfItsDistance)
{
    // Per-frame reports with channel captures (report type 0) from a
    // station vdev to an air station 30 m and 0 m away: the capture ring is
    // laid out first; five QoS Nulls go on the air, each followed by its
    // report (sub-type 4, success, the fifth marked last) whose t4 - t1 is
    // the model's acknowledgement delay and the flight both ways.
    struct row {
        uint32_t metres;
    };
    for (const row &r : {row{30}, row{0}}) {
        SCOPED_TRACE(r.metres);
        const std::string name = "rtt_null_" + std::to_string(r.metres);
        wlanhost_run::result run = wlanhost_run::run_with_pcap(name,
                                                               station_up(r.metres) +
                                                                   "ddma ring 1 elems=64 per-event=1\n"
                                                                   "expect event 0x401b module=1 status=0\n"
                                                                   "rtt request 1 " +
                                                                   kAir +
                                                                   " frame=qos-null count=5 report=0\n"
                                                                   "sleep 50ms\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 5u) << run.out;
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].head, std::string("sub 4 req 1 status 19 last ") + (i == 4 ? "1" : "0"));
            ASSERT_EQ(got[i].rtts.size(), 1u);
            EXPECT_EQ(got[i].rtts[0], model_rtt_ps(r.metres * 100));
        }
        if (r.metres == 30)
            EXPECT_EQ(model_rtt_ps(3000) - model_rtt_ps(0), 200'000) << "2 x 30 m / c";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        std::string five;
        for (int i = 0; i < 5; i++)
            five += kAir + "," + kSta + ",\n";
        EXPECT_EQ(qos_nulls_on_air(run.pcap), five) << "five QoS Nulls to the air station, nothing malformed";
    }
}

TEST(RttNullE2E, CaptureReportsWithoutTheHostsRingEndTheRequest)
{
    // Without the host's capture ring a request of report type 0 cannot be
    // served: nothing goes on the air and the host is told reason 13 for
    // the request, marked last; the next request (report type 1) runs.
    wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_null_noring",
                                                           station_up(30) + "rtt request 1 " + kAir +
                                                               " frame=qos-null count=3 report=0\n"
                                                               "rtt request 1 " +
                                                               kAir +
                                                               " frame=qos-null count=2 report=1 req=2\n"
                                                               "sleep 50ms\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<report> got = reports(run.out);
    ASSERT_EQ(got.size(), 3u) << run.out;
    EXPECT_EQ(got[0].head, "sub 5 req 1 status 13 last 1");
    EXPECT_EQ(got[1].head, "sub 4 req 2 status 19 last 0");
    EXPECT_EQ(got[2].head, "sub 4 req 2 status 19 last 1");
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(qos_nulls_on_air(run.pcap), kAir + "," + kSta + ",\n" + kAir + "," + kSta + ",\n")
        << "only the second request's frames";
}

TEST(RttNullE2E, AnAggregatedReportComesInFragmentsTheHostJoins)
{
    // Aggregated reports (type 2): five frames fit one event, which is the
    // request's last; forty do not, and come in two fragments with their
    // indexes and payload lengths and the request's token, the last marked
    // last; the host joins them and reads forty frame records from them,
    // each the round trip of the distance.
    struct row {
        uint32_t frames;
        uint32_t fragments;
    };
    for (const row &r : {row{5, 1}, row{40, 2}}) {
        SCOPED_TRACE(r.frames);
        wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_null_agg_" + std::to_string(r.frames),
                                                               station_up(30) + "rtt request 1 " + kAir +
                                                                   " frame=qos-null count=" + std::to_string(r.frames) +
                                                                   " report=2 timeout=250\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::regex frag_re("   rtt: sub 4 req 1 status 19 last ([01]) frag ([0-9]+) more ([01]) len ([0-9]+) "
                                 "token ([0-9]+)");
        std::vector<std::smatch> frags;
        for (std::sregex_iterator it(run.out.begin(), run.out.end(), frag_re), end; it != end; ++it)
            frags.push_back(*it);
        ASSERT_EQ(frags.size(), r.fragments) << run.out;
        uint32_t payload = 0;
        for (uint32_t i = 0; i < r.fragments; i++) {
            SCOPED_TRACE(i);
            const bool last = i + 1 == r.fragments;
            EXPECT_EQ(frags[i][1].str(), last ? "1" : "0");
            EXPECT_EQ(frags[i][2].str(), r.fragments == 1 ? "0" : std::to_string(i));
            EXPECT_EQ(frags[i][3].str(), last ? "0" : "1");
            EXPECT_EQ(frags[i][5].str(), "1") << "the first token of the image";
            payload += (uint32_t)std::stoul(frags[i][4].str());
        }
        auto line_at = [&run](size_t at) { return run.out.substr(at, run.out.find('\n', at) - at); };
        std::vector<int64_t> rtts;
        if (r.fragments == 1) {
            rtts = rtts_of(line_at((size_t)frags[0].position(0)));
        } else {
            EXPECT_NE(run.out.find("== rtt report: " + std::to_string(payload) + " bytes joined from 2 fragment(s)"),
                      std::string::npos)
                << run.out;
            const size_t at = run.out.find("== rtt report: req 1 token 1,");
            ASSERT_NE(at, std::string::npos) << run.out;
            rtts = rtts_of(line_at(at));
        }
        ASSERT_EQ(rtts.size(), r.frames);
        for (int64_t v : rtts)
            EXPECT_EQ(v, model_rtt_ps(3000));
    }
}

TEST(RttNullE2E, DirectDmaReportsAreConfiguredOnceTheCaptureRingIsReady)
{
    // The direct-DMA report configuration (sub-type 22) answers (sub-type
    // 23) only when its capture ring is ready: 20 before the host laid it
    // out, 20 for mode 3 at any time, 19 once the ring is there, and 19 for
    // the disable.
    const std::string script = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                               "vdev start 0 freq=5180 width=80 streams=2\n"
                               "rtt ddma 0 on\n"
                               "ddma ring 1 elems=64 per-event=1\n"
                               "expect event 0x401b module=1 status=0\n"
                               "rtt ddma 3 on\n"
                               "rtt ddma 0 on\n"
                               "rtt ddma 0 off\n";
    wlanhost_run::result run = wlanhost_run::run("rtt_ddma_cfg", script);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<report> got = reports(run.out);
    std::vector<std::string> heads;
    for (const report &r : got)
        heads.push_back(r.head);
    EXPECT_EQ(heads,
              (std::vector<std::string>{"sub 23 req 1 status 20 last 1",
                                        "sub 23 req 1 status 20 last 1",
                                        "sub 23 req 1 status 19 last 1",
                                        "sub 23 req 1 status 19 last 1"}))
        << run.out;
}

TEST(RttNullE2E, TheAggregatedReportOfARequestHoldsEveryPeerInTurn)
{
    // An access point ranges with two stations joined over the air, 10 m
    // and 30 m away, in one request of aggregated reports: the first
    // peer's part of the report waits for the second's, and the one report
    // (marked last) holds both peers in slot order, each with its three
    // frames and the round trips of its own distance.
    std::string script = "wlan up\n"
                         "wmi init vdevs=16 peers=512\n"
                         "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                         "vdev start 0 freq=5180 width=80 streams=2\n"
                         "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                         "peer create 0 02:0a:f5:10:20:31\n";
    const std::pair<std::string, uint32_t> stations[] = {{"02:0a:f5:10:20:41", 10}, {"02:0a:f5:10:20:42", 30}};
    for (const auto &[mac, metres] : stations)
        script += "air place " + mac + " distance=" + std::to_string(metres) + "\nair join 0 " + mac +
                  " 02:0a:f5:10:20:31\npeer create 0 " + mac + "\n";
    script += "rtt request 0 02:0a:f5:10:20:41,02:0a:f5:10:20:42 frame=qos-null count=3 report=2\n";
    wlanhost_run::result run = wlanhost_run::run("rtt_null_two_peers", script);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<report> got = reports(run.out);
    ASSERT_EQ(got.size(), 1u) << run.out;
    EXPECT_EQ(got[0].head, "sub 4 req 1 status 19 last 1");
    EXPECT_EQ(got[0].rtts,
              (std::vector<int64_t>{model_rtt_ps(1000),
                                    model_rtt_ps(1000),
                                    model_rtt_ps(1000),
                                    model_rtt_ps(3000),
                                    model_rtt_ps(3000),
                                    model_rtt_ps(3000)}));
    /* The peers' parts in slot order: address words 0x10f50a02 and 0x4120,
     * then 0x4220. */
    const size_t first = run.out.find("tlv 42: 0x10f50a02 0x4120 ");
    const size_t second = run.out.find("tlv 42: 0x10f50a02 0x4220 ");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
}

TEST(RttNullE2E, ARequestOnAnotherChannelIsServedWhereTheOffChannelSchedulerGrantsIt)
{
    // The station vdev stays on 5180 MHz; its ranging request names 5200
    // MHz, where the air station now stands: the initiator asks the
    // off-channel scheduler for 5200 MHz, and once it is granted (after
    // the station's own high-priority window) the five QoS Nulls go on
    // the air there, each reported with the round trip of 30 m.
    wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_null_offchan",
                                                           station_up(30) + "air place " + kAir +
                                                               " mhz=5200 distance=30\n" + "rtt request 1 " + kAir +
                                                               " frame=qos-null count=5 report=1 freq=5200\n"
                                                               "sleep 50ms\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("   rtt request: request 1, 1 peer(s) on 5200 MHz"), std::string::npos) << run.out;
    const std::vector<report> got = reports(run.out);
    ASSERT_EQ(got.size(), 5u) << run.out;
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].head, std::string("sub 4 req 1 status 19 last ") + (i == 4 ? "1" : "0"));
        EXPECT_EQ(got[i].rtts, std::vector<int64_t>{model_rtt_ps(3000)});
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    wlanhost_run::result t =
        wlanhost_run::tshark(run.pcap,
                             " -Y 'wlan.fc.type_subtype == 0x002c && wlan.fc.pwrmgt == 0 && radiotap.channel.freq == "
                             "5200' -T fields -e wlan.ra 2>/dev/null | wc -l");
    EXPECT_EQ(t.out, "5\n") << "the QoS Nulls on the granted channel";
}

/* The line of text holding at, from its start to its end. */
std::string line_at(const std::string &text, size_t at)
{
    const size_t from = text.rfind('\n', at);
    const size_t to = text.find('\n', at);
    return text.substr(from == std::string::npos ? 0 : from + 1,
                       to == std::string::npos ? std::string::npos : to - from - 1);
}

TEST(RttNullE2E, TheStationResponderHoldsItsChannelWhileEnabled)
{
    // The station responder enabled on the connected station asks the
    // off-channel scheduler for the station's channel, 5180 MHz, at
    // priority 4 in 30 ms windows repeated every 30 ms; the scheduler
    // grants it, and the disable stops and deletes the request.  Taking
    // the access point down flushes the image's log.
    wlanhost_run::result run = wlanhost_run::run("rtt_sta_resp_chan",
                                                 station_up(30) + "rtt responder 1 on seconds=30\n"
                                                                  "sleep 100ms\n"
                                                                  "rtt responder 1 off\n"
                                                                  "sleep 10ms\n"
                                                                  "vdev stop 0\n"
                                                                  "vdev down 0\n"
                                                                  "log wait\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::ifstream in(run.log);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t made = log.find("prioirty = 4");
    ASSERT_NE(made, std::string::npos) << "no request at priority 4";
    EXPECT_NE(line_at(log, made).find("chan_mhz = 5180,"), std::string::npos) << line_at(log, made);
    const std::regex addr_re("chan_req_addr = (0x[0-9a-f]+)");
    std::smatch m;
    const std::string made_line = line_at(log, made);
    ASSERT_TRUE(std::regex_search(made_line, m, addr_re)) << made_line;
    const std::string chreq = m[1].str();
    const size_t times = log.find("RESMGR_OCS_CHREQ_CREATE: start_tsf", made);
    ASSERT_NE(times, std::string::npos);
    EXPECT_NE(line_at(log, times).find("duration_usec = 30000 interval = 30000"), std::string::npos)
        << line_at(log, times);
    EXPECT_NE(log.find("CHREQ_START: chreq=" + chreq, made), std::string::npos);
    const size_t stop = log.find("CHREQ_STOP: chreq=" + chreq, made);
    ASSERT_NE(stop, std::string::npos) << "the disable stops the request";
    /* Granted window after window in the 100 ms it is enabled. */
    size_t grants = 0;
    const std::string grant = "chreq=" + chreq + "\n";
    for (size_t at = log.find(grant, made); at != std::string::npos && at < stop; at = log.find(grant, at + 1))
        grants += line_at(log, at).find("CHREQ_GRANT") != std::string::npos ? 1u : 0u;
    EXPECT_GE(grants, 3u);
    EXPECT_NE(log.find("CHREQ_DELETE: chreq=" + chreq, stop), std::string::npos);
}

TEST(RttNullE2E, OnADfsChannelTheInitiatorWaitsForABeaconFirst)
{
    // A request that marks its channel DFS dwells for a beacon before its
    // first frame: with an access point of the air beaconing on the channel
    // every 20 TU the dwell ends and the three QoS Nulls are measured;
    // with no beacon the dwell ends after 110 ms with reason 27 and nothing
    // is sent.
    struct row {
        bool beacons;
        std::vector<std::string> heads;
    };
    const row rows[] = {
        {true, {"sub 4 req 1 status 19 last 0", "sub 4 req 1 status 19 last 0", "sub 4 req 1 status 19 last 1"}},
        {false, {"sub 5 req 1 status 27 last 1"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.beacons);
        const std::string name = std::string("rtt_null_dfs_") + (r.beacons ? "beacon" : "quiet");
        wlanhost_run::result run = wlanhost_run::run_with_pcap(
            name,
            station_up(30) + (r.beacons ? "air ap 02:0a:f5:10:20:60 mhz=5180 interval=20\n" : "") + "rtt request 1 " +
                kAir +
                " frame=qos-null count=3 report=1 dfs=1\n"
                "sleep 50ms\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        std::vector<std::string> heads;
        for (const report &g : reports(run.out))
            heads.push_back(g.head);
        EXPECT_EQ(heads, r.heads) << run.out;
        if (!test_support::have_tshark())
            continue;
        std::string want;
        for (int i = 0; r.beacons && i < 3; i++)
            want += kAir + "," + kSta + ",\n";
        EXPECT_EQ(qos_nulls_on_air(run.pcap), want);
    }
}

namespace rtt_null_e2e {

/* The capture addresses the per-frame reports name (their CFR/CIR dump
 * TLV: tag word, pdev, address low word), in the order printed. */
std::vector<std::string> report_captures(const std::string &out)
{
    std::vector<std::string> v;
    const std::regex re("   rtt: sub 4 [^\n]* 0x2930010 0x1 (0x[0-9a-f]+) ");
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        v.push_back((*it)[1].str());
    return v;
}

/* The buffers the host's releases (0x401c) of module 1 name, in order,
 * and what each holds ("capture RING:SEQ"). */
struct released {
    std::vector<std::string> addrs, holds;
};
released module1_releases(const std::string &out)
{
    released r;
    const std::regex rel_re("ddma release: pdev 0 module 1, [0-9]+ buffers \\([0-9]+ bytes\\):((?: 0x[0-9a-f]+)+)");
    const std::regex held_re("ddma buffers of module 1:([^\n]*)");
    const std::regex addr_re("0x[0-9a-f]+");
    const std::regex cap_re("(capture [0-9]+:[0-9]+|[^ ]+ holds no report|[^ ]+ is not host memory)");
    for (std::sregex_iterator it(out.begin(), out.end(), rel_re), end; it != end; ++it) {
        const std::string l = (*it)[1].str();
        for (std::sregex_iterator k(l.begin(), l.end(), addr_re); k != std::sregex_iterator(); ++k)
            r.addrs.push_back((*k)[0].str());
    }
    for (std::sregex_iterator it(out.begin(), out.end(), held_re), end; it != end; ++it) {
        const std::string l = (*it)[1].str();
        for (std::sregex_iterator k(l.begin(), l.end(), cap_re); k != std::sregex_iterator(); ++k)
            r.holds.push_back((*k)[0].str());
    }
    return r;
}

}  // namespace rtt_null_e2e

TEST(RttNullE2E, EachFrameOfAPerFrameReportWithCapturesBringsItsCaptureToTheHostsRing)
{
    // Per-frame reports with channel captures (report types 0 and 4) from
    // a station vdev to an air station 30 m away, the host's capture ring
    // laid out: the MAC writes one capture per acknowledged frame into the
    // next buffer of the capture ring while the capture is on (report type
    // 0 asks for it with each frame, type 4 rides on the host's own CFR
    // capture), each frame's report names its capture and comes once the
    // capture is in the ring, and the host's releases (0x401c, module 1)
    // hand over exactly those buffers, in the frames' order, each holding
    // the ring's next capture.
    struct row {
        uint32_t report;
        const char *before; /* the host's own CFR capture, when the type needs it */
    };
    for (const row &r : {row{0, ""}, row{4, "cfr filter pdev=1 type=0x10\n"}}) {
        SCOPED_TRACE(r.report);
        const std::string name = "rtt_null_cap_" + std::to_string(r.report);
        wlanhost_run::result run = wlanhost_run::run_with_pcap(
            name,
            station_up(30) +
                "ddma ring 1 elems=64 per-event=1\n"
                "expect event 0x401b module=1 status=0\n" +
                r.before + "rtt request 1 " + kAir + " frame=qos-null count=5 report=" + std::to_string(r.report) +
                "\n"
                "sleep 300ms\n"
                "vdev down 1\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 5u) << run.out;
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].head, std::string("sub 4 req 1 status 19 last ") + (i == 4 ? "1" : "0"));
            ASSERT_EQ(got[i].rtts.size(), 1u);
            EXPECT_EQ(got[i].rtts[0], model_rtt_ps(3000));
        }
        const std::vector<std::string> caps = report_captures(run.out);
        ASSERT_EQ(caps.size(), 5u) << "every report names a capture\n" << run.out;
        for (size_t i = 1; i < caps.size(); i++)
            EXPECT_NE(caps[i], caps[i - 1]) << "a buffer per frame";
        const released rel = module1_releases(run.out);
        EXPECT_EQ(rel.addrs, caps) << "the host is handed the frames' captures, in order\n" << run.out;
        ASSERT_EQ(rel.holds.size(), 5u) << run.out;
        for (size_t i = 0; i < rel.holds.size(); i++)
            EXPECT_EQ(rel.holds[i], "capture 9:" + std::to_string(i)) << "ring 9's captures in the order written";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        std::string five;
        for (int i = 0; i < 5; i++)
            five += kAir + "," + kSta + ",\n";
        EXPECT_EQ(qos_nulls_on_air(run.pcap), five) << "five QoS Nulls to the air station, nothing malformed";
    }
}

TEST(RttNullE2E, TheHostsOwnCaptureReachesItsRingThroughTheFeederOfTheRealTimeThread)
{
    // With the host's own CFR capture on, per-frame reports without
    // captures (report type 1) go on without them, while the captures the
    // MAC writes of the acknowledged frames still reach the host's ring:
    // the CFR ring's capture interrupt runs its feeder on "WLAN RT0" and
    // the releases hand them over in order.  Without the host's capture
    // nothing is captured.
    struct row {
        const char *name;
        const char *before;
        size_t captures;
    };
    for (const row &r : {row{"cfr_on", "cfr filter pdev=1 type=0x10\n", 5}, row{"cfr_off", "", 0}}) {
        SCOPED_TRACE(r.name);
        wlanhost_run::result run = wlanhost_run::run(std::string("rtt_null_feed_") + r.name,
                                                     station_up(30) +
                                                         "ddma ring 1 elems=64 per-event=1\n"
                                                         "expect event 0x401b module=1 status=0\n" +
                                                         r.before + "rtt request 1 " + kAir +
                                                         " frame=qos-null count=5 report=1\n"
                                                         "sleep 300ms\n"
                                                         "vdev down 1\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 5u) << run.out;
        for (const report &g : got)
            ASSERT_EQ(g.rtts.size(), 1u);
        EXPECT_TRUE(report_captures(run.out).empty()) << "type 1 reports name no capture";
        const released rel = module1_releases(run.out);
        ASSERT_EQ(rel.holds.size(), r.captures) << run.out;
        EXPECT_EQ(rel.addrs.size(), r.captures);
        for (size_t i = 0; i < rel.holds.size(); i++)
            EXPECT_EQ(rel.holds[i], "capture 9:" + std::to_string(i));
    }
}

TEST(RttNullE2E, ASilentStationEndsTheRequestAtItsSixthUnacknowledgedFrame)
{
    // The air station falls silent: each QoS Null goes unacknowledged, and
    // the sixth failure ends the request with reason 6, marked last, before
    // any frame is measured; with its voice back the next request is
    // measured frame by frame, so the first one left nothing behind.
    wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_null_silent",
                                                           station_up(30) + "air silence " + kAir +
                                                               "\n"
                                                               "rtt request 1 " +
                                                               kAir +
                                                               " frame=qos-null count=5 report=1\n"
                                                               "air silence " +
                                                               kAir +
                                                               " off\n"
                                                               "rtt request 1 " +
                                                               kAir + " frame=qos-null count=2 report=1 req=2\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::vector<std::string> heads;
    for (const report &g : reports(run.out))
        heads.push_back(g.head);
    EXPECT_EQ(heads,
              (std::vector<std::string>{
                  "sub 5 req 1 status 6 last 1", "sub 4 req 2 status 19 last 0", "sub 4 req 2 status 19 last 1"}))
        << run.out;
    auto sent_with_status = [&run](int status) {
        const std::regex re("<- air tx mac 0 5180 MHz status " + std::to_string(status) + " fc 0xc801 ra " + kAir);
        return std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(sent_with_status(1), 6) << "six QoS Nulls unacknowledged\n" << run.out;
    EXPECT_EQ(sent_with_status(0), 2) << "the second request's two\n" << run.out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    std::string eight;
    for (int i = 0; i < 8; i++)
        eight += kAir + "," + kSta + ",\n";
    EXPECT_EQ(qos_nulls_on_air(run.pcap), eight) << "six unanswered, then two, nothing malformed";
}

TEST(RttNullE2E, ClientZeroTakesTheRadioFromClientOne)
{
    // Client 1 (0x27003) asks for ten peers on a DFS channel, where each
    // waits 110 ms for a beacon that never comes; client 0's request right
    // behind it cancels every one of client 1's contexts, each told to
    // client 1 with reason 4 on 0x01027004, which the image's WMI keeps
    // from HTC, and is served at once: the host sees only client 0's three
    // reports, and no frame goes to client 1's peers.
    std::string peers;
    for (int i = 1; i <= 10; i++)
        peers += std::string(i == 1 ? "" : ",") + "02:00:00:00:00:" + (i < 10 ? "0" : "") + std::to_string(i);
    wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_null_clients",
                                                           station_up(30) + "rtt request 1 " + peers +
                                                               " frame=qos-null count=3 report=1 dfs=1 client=1\n"
                                                               "rtt request 1 " +
                                                               kAir +
                                                               " frame=qos-null count=3 report=1 req=2\n"
                                                               "log wait\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::vector<std::string> heads;
    for (const report &g : reports(run.out))
        heads.push_back(g.head);
    EXPECT_EQ(heads,
              (std::vector<std::string>{
                  "sub 4 req 2 status 19 last 0", "sub 4 req 2 status 19 last 0", "sub 4 req 2 status 19 last 1"}))
        << run.out;
    std::ifstream in(run.log);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&log](const std::string &re_text) {
        const std::regex re(re_text);
        return std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ(count("RTT_ERROR_WMI_EVENT: ERROR: client_id: 1 req_id:1 reason:4 "), 10) << "one per context";
    EXPECT_EQ(count("RTT_ERROR_WMI_EVENT: ERROR: client_id: 1 "), 10) << "nothing else to client 1";
    EXPECT_EQ(count("WMI_EVT_SEND EvtId=0x1027004 "), 10) << "client 1's own event value";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(qos_nulls_on_air(run.pcap),
              kAir + "," + kSta + ",\n" + kAir + "," + kSta + ",\n" + kAir + "," + kSta + ",\n")
        << "client 0's three frames only";
}

namespace rtt_null_e2e {

/* The frames of subtype 0x00SS (0x24 Null, 0x2c QoS Null) from the station
 * vdev to the air station in the capture, and malformed ones. */
size_t frames_to_air(const std::string &pcap, const char *subtype)
{
    wlanhost_run::result t =
        wlanhost_run::tshark(pcap,
                             std::string(" -Y '(wlan.fc.type_subtype == ") + subtype + " && wlan.ra == " + kAir +
                                 " && wlan.ta == " + kSta + ") || _ws.malformed' -T fields -e wlan.ra 2>/dev/null");
    size_t n = 0;
    for (char ch : t.out)
        n += ch == '\n';
    return n;
}

}  // namespace rtt_null_e2e

TEST(RttNullE2E, TheUnitTestsControlFlagMasksChangeTheFramesOfTheNextRequests)
{
    // The ranging unit test's masks clear, then force, bits of every
    // request's control_flag: clearing the frame type turns a QoS Null
    // request into Null frames, forcing bit 0 turns a Null request into
    // QoS Nulls, and masks set back to 0 leave the request as asked.
    struct row {
        const char *name;
        const char *ut;
        const char *frame;
        size_t nulls, qos_nulls;
    };
    const row rows[] = {
        {"none", "", "qos-null", 0, 3},
        {"clear", "rtt ut 1 16 7 0\n", "qos-null", 3, 0},
        {"force", "rtt ut 1 16 0 1\n", "null", 0, 3},
        {"reset", "rtt ut 1 16 7 0\nrtt ut 1 16 0 0\n", "qos-null", 0, 3},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlanhost_run::result run = wlanhost_run::run_with_pcap(std::string("rtt_ut_mask_") + r.name,
                                                               station_up(30) + r.ut + "rtt request 1 " + kAir +
                                                                   " frame=" + r.frame + " count=3 report=1\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 3u) << run.out;
        EXPECT_EQ(got[2].head, "sub 4 req 1 status 19 last 1");
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        EXPECT_EQ(frames_to_air(run.pcap, "0x0024"), r.nulls);
        EXPECT_EQ(frames_to_air(run.pcap, "0x002c"), r.qos_nulls);
    }
}

TEST(RttNullE2E, TheUnitTestRangesTheStoredPeerOnTheStoredChannelAsClientZero)
{
    // The unit test stores a peer and a channel, then asks for four QoS
    // Nulls as request 7: the host gets client 0's four reports, each the
    // round trip of the air station's 30 m, and the frames are on the air;
    // a cancel of the finished request is answered "nothing cancelled".
    const std::string script = station_up(30) + "rtt ut 1 3 0x02 0x0a 0xf5 0x10 0x20 0x40\n"
                                                "rtt ut 1 1 5180 5180 0 0 0 0\n"
                                                "rtt ut 1 0 4 0 1 1 0 0 0 0 7\n"
                                                "rtt ut 1 8 7\n";
    wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_ut_req", script);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<report> got = reports(run.out);
    ASSERT_EQ(got.size(), 5u) << run.out;
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].head, std::string("sub 4 req 7 status 19 last ") + (i == 3 ? "1" : "0"));
        ASSERT_EQ(got[i].rtts.size(), 1u);
        EXPECT_EQ(got[i].rtts[0], model_rtt_ps(3000));
    }
    EXPECT_EQ(got[4].head, "sub 21 req 7 status 31 last 1") << "nothing cancelled";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(frames_to_air(run.pcap, "0x002c"), 4u);
}

TEST(RttNullE2E, TheUnitTestsAzRequestCarriesItsSettingsAndTheForcedWindowToTheAir)
{
    // The unit test's 802.11az request of the stored peer: the station's
    // FTM requests (three, as nobody answers them, then the stop) carry
    // the request's priority and times between measurements (NTB), or the
    // availability window of its TB period, or the window the unit test
    // forces on later TB requests (12 slots of 0x0a55) until it ends it;
    // the request ends with reason 7 for its peer.
    struct row {
        const char *name;
        const char *before; /* unit-test lines before the request */
        const char *request;
        const char *fields; /* priority, NTB minimum and maximum, window count and bits */
    };
    const row rows[] = {
        {"ntb", "", "20 1 3 3 2 0 7 9 0 2 10 20 5 4", "2,7,9,,"},
        {"tb", "", "20 2 3 3 2 0 0 0 0 1 10 5 5 4", "1,,,10,1111111111"},
        {"tb forced window", "rtt ut 1 18 12 0x0a55 0 0\n", "20 2 3 3 2 0 0 0 0 1 10 5 5 4", "1,,,12,101010100101"},
        {"forced window ended",
         "rtt ut 1 18 12 0x0a55 0 0\nrtt ut 1 18 0 0 0 0\n",
         "20 2 3 3 2 0 0 0 0 1 10 5 5 4",
         "1,,,10,1111111111"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlanhost_run::result run = wlanhost_run::run_with_pcap("rtt_ut_az_" + std::to_string(&r - rows),
                                                               station_up(30) +
                                                                   "rtt ut 1 3 0x02 0x0a 0xf5 0x10 0x20 0x40\n"
                                                                   "rtt ut 1 1 5180 5180 0 0 0 0\n" +
                                                                   r.before + "rtt ut 1 " + r.request + "\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 1u) << run.out;
        EXPECT_EQ(got[0].head, "sub 5 req 4 status 7 last 1");
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string want = kAir + "," + r.fields + ",\n";
        wlanhost_run::result t = wlanhost_run::tshark(
            run.pcap,
            " -Y '(wlan.fixed.publicact == 32 && wlan.ra == " + kAir + " && wlan.ta == " + kSta +
                ") || _ws.malformed' -T fields -E separator=, -e wlan.ra -e wlan.ranging.priority"
                " -e wlan.ranging.ntb.min_time -e wlan.ranging.ntb.max_time -e wlan.ranging.ista.availability_count"
                " -e wlan.ranging.ista.availability_bits -e _ws.malformed 2>/dev/null");
        EXPECT_EQ(t.out, want + want + want + kAir + ",,,,,,\n") << "three requests, then the stop";
    }
}

TEST(RttNullE2E, TheUnitTestsForcedPeerTakesASecureAzRequestPastPasnToProtectedRequests)
{
    // A secure 802.11az request to an air station the station vdev has no
    // peer of asks the host for its security parameters and, without
    // them, ends with reason 40 after the wait, nothing sent to it.  The
    // unit test's forced ranging peer of the station, protected with a
    // pairwise key, takes the same request straight to the station: its
    // three FTM requests and its stop go out protected, and unanswered the
    // request ends with reason 7.
    const std::string kFar = "02:0a:f5:10:20:41";
    struct row {
        const char *name;
        bool forced;
        const char *status;
        size_t protected_frames;
        bool asked_host;
    };
    const row rows[] = {{"no peer", false, "40", 0, true}, {"forced peer", true, "7", 4, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string force =
            r.forced ? "rtt ut 1 17 0x02 0x0a 0xf5 0x10 0x20 0x41 0x03020100 0x07060504 0x0b0a0908 0x0f0e0d0c\n" : "";
        wlanhost_run::result run =
            wlanhost_run::run_with_pcap(std::string("rtt_ut_az_peer_") + (r.forced ? "forced" : "none"),
                                        station_up(30) + "air place " + kFar + " distance=10\n" + force +
                                            "rtt ut 1 3 0x02 0x0a 0xf5 0x10 0x20 0x41\n"
                                            "rtt ut 1 1 5180 5180 0 0 0 0\n"
                                            "rtt ut 1 20 1 3 3 2 1 7 9 0 0 10 20 0 4\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        const std::vector<report> got = reports(run.out);
        ASSERT_EQ(got.size(), 1u) << run.out;
        EXPECT_EQ(got[0].head, std::string("sub 5 req 4 status ") + r.status + " last 1");
        EXPECT_EQ(run.out.find("<- wmi event 0x14004") != std::string::npos, r.asked_host) << run.out;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        wlanhost_run::result t = wlanhost_run::tshark(run.pcap,
                                                      " -Y '(wlan.ra == " + kFar + " && wlan.ta == " + kSta +
                                                          " && wlan.fc.type_subtype == 0x000d) || _ws.malformed'"
                                                          " -T fields -E separator=, -e wlan.fc.protected"
                                                          " -e _ws.malformed 2>/dev/null");
        std::string want;
        for (size_t i = 0; i < r.protected_frames; i++)
            want += "1,\n";
        EXPECT_EQ(t.out, want) << "the FTM requests and the stop to the station, each protected";
    }
}
