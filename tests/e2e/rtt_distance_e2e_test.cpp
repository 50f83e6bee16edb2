// The distance of a ranging instance, as the WAL computes it from the
// instance's RTT samples when a streamed report's instance ends, driven by
// wlanhost as a person drives it against stations of the air placed at a
// distance.  An access point's two-sided FTM session with an ASAP
// responder 30 m away keeps one sample per exchange whose four time
// stamps are known, each the flight there and back, and the distance log
// gives the samples' mean times 3/200 cm per ps; a station vdev's
// one-sided QoS Null burst measures the acknowledgement's air time and
// SIFS with the flight, so its distance less that of the same burst at
// 0 m is the 30 m of the flight.  As the responder to an air initiator
// 30 m away the access point's FTMs follow each other up by their dialog
// tokens.  tshark reads the image's frames from the capture of the air.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "hw/hw_air.h"
#include "tests/e2e/rtt_ap.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/test_support.h"

namespace rtt_distance_e2e {

const std::string kAp = "02:0a:f5:10:20:31";
const std::string kAir = "02:0a:f5:10:20:40";
const std::string kSta = "02:0a:f5:10:20:32";

const std::string kApUp = rtt_ap::up(kAp);

/* The binary log's flush after the instance, and its distance line. */
const std::string kDistanceLog = "log wait\nlog grep rtt_compute_distance\n";
/* The WAL's receive of each FTM: the token it expected, the FTM's dialog
 * token and its follow-up. */
const std::string kTokenLog = "log grep expect_token\n";

struct distance_line {
    int64_t num_meas = -1, mean = 0, median = 0, cm = 0;
};

/* The one distance line the log holds; num_meas -1 when there is none and
 * -2 when there are more. */
distance_line distance_of(const std::string &out)
{
    distance_line d;
    const std::regex re("rtt_compute_distance num_meas: (-?[0-9]+) mean_rtt: (-?[0-9]+) median_rtt: (-?[0-9]+) "
                        "distance_cm: (-?[0-9]+)");
    size_t n = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it, ++n) {
        d.num_meas = std::stoll((*it)[1].str());
        d.mean = std::stoll((*it)[2].str());
        d.median = std::stoll((*it)[3].str());
        d.cm = std::stoll((*it)[4].str());
    }
    if (n > 1)
        d.num_meas = -2;
    return d;
}

/* The frame records' round trips of the streamed report wlanhost printed. */
std::vector<int64_t> report_rtts(const std::string &out)
{
    std::vector<int64_t> v;
    const size_t at = out.find("   rtt: sub 4 req 1 status 19 last 1");
    if (at == std::string::npos)
        return v;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const std::regex rtt_re(" rtt (-?[0-9]+) ps");
    for (std::sregex_iterator k(line.begin(), line.end(), rtt_re), end; k != end; ++k)
        v.push_back(std::stoll((*k)[1].str()));
    return v;
}

/* 2 x metres / c, ps. */
double flight_ps(uint32_t metres) { return 2.0 * metres / 299792458.0 * 1e12; }

}  // namespace rtt_distance_e2e

using namespace rtt_distance_e2e;

TEST(RttDistanceE2E, AnFtmSessionAt30mGivesTheDistanceOfItsExchanges)
{
    // Eight FTMs of one ASAP burst: the first only starts the exchanges,
    // the seven after it each bring the time stamps of the one before; the
    // report holds a record per exchange and the instance's distance is
    // their mean over the 3/200 cm the formula gives a picosecond.
    wlanhost_run::result r =
        wlanhost_run::run_with_pcap("rtt_distance_ftm",
                                    kApUp + "air place " + kAir + " ftm=responder distance=30\nair join 0 " + kAir +
                                        " " + kAp + "\npeer create 0 " + kAir + "\nrtt request 0 " + kAir +
                                        " frame=ftm count=8 asap=1 report=2\n"
                                        "sleep 150ms\n"
                                        "vdev down 0\n" +
                                        kDistanceLog + kTokenLog);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<int64_t> rtts = report_rtts(r.out);
    ASSERT_EQ(rtts.size(), 7u) << r.out;
    for (int64_t v : rtts)
        EXPECT_NEAR((double)v, flight_ps(30), 2.0) << "whole picoseconds of the model";
    const distance_line d = distance_of(r.out);
    ASSERT_EQ(d.num_meas, 7) << r.out;
    EXPECT_NEAR((double)d.mean, flight_ps(30), 2.0);
    EXPECT_EQ(d.median, d.mean) << "equal samples: the median is their value";
    EXPECT_EQ(d.cm, d.mean * 3 / 200);
    EXPECT_NEAR((double)d.cm, 3000.0, 3.0) << "30 m within the formula's 3/200 cm per ps";
    /* Each FTM the WAL took follows up the one it expected, and its own
     * token is the next one expected. */
    const std::regex tok_re("expect_token=([0-9]+), dia_token=([0-9]+), follow_token=([0-9]+)");
    uint32_t expected = 0, taken = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), tok_re), end; it != end; ++it, ++taken) {
        SCOPED_TRACE((*it)[0].str());
        EXPECT_EQ(std::stoul((*it)[1].str()), expected);
        EXPECT_EQ(std::stoul((*it)[3].str()), expected) << "the follow-up names the FTM before";
        expected = (uint32_t)std::stoul((*it)[2].str());
    }
    EXPECT_GE(taken, 8u) << "every FTM of the burst reached the WAL's receive";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    /* The image's FTM request (ASAP, eight FTMs a burst) and no stop: the
     * responder's eighth FTM, of token 0, ended the session. */
    wlanhost_run::result t = wlanhost_run::tshark(r.pcap,
                                                  " -Y 'wlan.fixed.publicact == 32 || _ws.malformed' -T fields"
                                                  " -E separator=, -e wlan.ra -e wlan.fixed.trigger"
                                                  " -e wlan.fixed.ftm.param.asap -e wlan.fixed.ftm.param.ftm_per_burst"
                                                  " -e _ws.malformed 2>/dev/null");
    EXPECT_EQ(t.out, kAir + ",1,0x00000001,0x00000008,\n");
}

TEST(RttDistanceE2E, TheAccessPointsFtmsToAnInitiatorAt30mFollowEachOtherUp)
{
    // An air initiator 30 m away asks the access point for eight FTMs: the
    // image's FTMs carry dialog tokens rising from 1 and 0 for the last,
    // each following up the one before with that exchange's time stamps,
    // from which the station ranges 30 m.
    wlanhost_run::result r = wlanhost_run::run_with_pcap(
        "rtt_distance_resp",
        kApUp + "air place " + kAir + " ftm=initiator distance=30\nair join 0 " + kAir + " " + kAp +
            "\npeer create 0 " + kAir + "\nair ftm " + kAir + " " + kAp + " asap=1 ftms=8\nair ftm-wait " + kAp + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex("== air: ftm range to " + kAp + ": ([0-9]+) cm from ([0-9]+) FTMs")))
        << r.out;
    EXPECT_NEAR(std::stod(m[1].str()), 3000.0, 16.0) << "one PHY clock tick of round trip is 15.6 cm";
    EXPECT_EQ(m[2].str(), "7") << "an exchange per FTM after the first";
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    wlanhost_run::result t = wlanhost_run::tshark(r.pcap,
                                                  " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields"
                                                  " -E separator=, -e wlan.ta -e wlan.fixed.dialog_token"
                                                  " -e wlan.fixed.followup_dialog_token -e _ws.malformed"
                                                  " 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(t.out);
    ASSERT_EQ(rows.size(), 8u) << "the eight FTMs asked, the first with the answer: " << t.out;
    uint32_t prev = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i]);
        const auto f = test_support::split_fields(rows[i], ',');
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(f[0], kAp);
        const uint32_t token = (uint32_t)std::stoul(f[1], nullptr, 0);
        EXPECT_EQ(token, i + 1 == rows.size() ? 0u : (uint32_t)i + 1u) << "tokens rising, 0 for the last";
        EXPECT_EQ(std::stoul(f[2], nullptr, 0), prev) << "the follow-up names the FTM before";
        EXPECT_EQ(f[3], "") << "nothing malformed";
        prev = token;
    }
}

TEST(RttDistanceE2E, TheAccessPointsFirstFtmCarriesTheLocationTheHostGaveIt)
{
    // The host gives the access point its LCI and civic location (no
    // answer); an air initiator asking for them in its FTM request gets
    // them in the image's first FTM as Measurement Reports of the LCI type
    // (8) and the civic type (11, holding the host's text), the later FTMs
    // carry neither, and what it does not ask for is not sent.
    struct row {
        const char *asks;
        const char *types; /* report types of the first FTM, as tshark prints them */
    };
    const row rows[] = {{" lci=1 civic=1", "0x08+0x0b"}, {" lci=1", "0x08"}, {" civic=1", "0x0b"}, {"", ""}};
    const std::string civic = "Main-Street-1";
    std::string civic_hex;
    for (unsigned char ch : civic) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", ch);
        civic_hex += b;
    }
    for (const row &r : rows) {
        SCOPED_TRACE(r.asks);
        wlanhost_run::result run = wlanhost_run::run_with_pcap(
            "rtt_resp_location_" + std::to_string(&r - rows),
            kApUp + "rtt lci 0x12345678 0x23456789 100\nrtt civic " + civic + "\nair place " + kAir +
                " ftm=initiator distance=30\nair join 0 " + kAir + " " + kAp + "\npeer create 0 " + kAir +
                "\nair ftm " + kAir + " " + kAp + " asap=1 ftms=3" + r.asks + "\nair ftm-wait " + kAp + "\n");
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        wlanhost_run::result t = wlanhost_run::tshark(run.pcap,
                                                      " -Y 'wlan.fixed.publicact == 33 || _ws.malformed' -T fields"
                                                      " -E separator=, -E aggregator=+ -e wlan.ta"
                                                      " -e wlan.measure.rep.reptype -e wlan.measure.rep.unknown"
                                                      " -e _ws.malformed 2>/dev/null");
        const std::vector<std::string> rows_seen = test_support::lines_of(t.out);
        ASSERT_EQ(rows_seen.size(), 3u) << "the three FTMs asked: " << t.out;
        for (size_t i = 0; i < rows_seen.size(); i++) {
            SCOPED_TRACE(rows_seen[i]);
            const auto f = test_support::split_fields(rows_seen[i], ',');
            ASSERT_EQ(f.size(), 4u);
            EXPECT_EQ(f[0], kAp);
            EXPECT_EQ(f[1], i == 0 ? r.types : "") << "only the first FTM carries the location";
            EXPECT_EQ(f[3], "") << "nothing malformed";
        }
        const bool civic_asked = std::strstr(r.asks, "civic") != nullptr;
        EXPECT_EQ(rows_seen[0].find(civic_hex) != std::string::npos, civic_asked) << "the host's civic text";
    }
}

TEST(RttDistanceE2E, AOneSidedBurstMeasuresTheFlightBesideTheAcknowledgementsTurnaround)
{
    // Five QoS Nulls of a station vdev in one streamed report, to the air
    // station it is associated with at 30 m and at 0 m: each sample is
    // t4 - t1 (the frame's air time and a SIFS with the flight), the
    // one-sided distance has no median, and the two distances differ by
    // the 30 m of the flight.
    const std::vector<uint32_t> metres = {30, 0};
    std::vector<distance_line> got;
    for (uint32_t m : metres) {
        SCOPED_TRACE(m);
        wlanhost_run::result r = wlanhost_run::run_with_pcap(
            "rtt_distance_null_" + std::to_string(m),
            kApUp + "vdev create 1 sta mac=" + kSta + "\nvdev start 1 freq=5180 width=20 streams=2\npeer create 1 " +
                kAir + "\nvdev up 1 bssid=" + kAir + " aid=1\nair place " + kAir + " distance=" + std::to_string(m) +
                "\nrtt request 1 " + kAir +
                " frame=qos-null count=5 report=2\n"
                "sleep 100ms\n"
                "vdev down 1\n" +
                kDistanceLog);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::vector<int64_t> rtts = report_rtts(r.out);
        ASSERT_EQ(rtts.size(), 5u) << r.out;
        const distance_line d = distance_of(r.out);
        ASSERT_EQ(d.num_meas, 5) << r.out;
        for (int64_t v : rtts)
            EXPECT_EQ(v, d.mean) << "the mean of equal samples";
        EXPECT_EQ(d.median, 0) << "no median outside FTM";
        EXPECT_EQ(d.cm, d.mean * 3 / 200);
        got.push_back(d);
        if (!test_support::have_tshark())
            continue;
        const std::string nulls = wlanhost_run::tshark_fields(
            r.pcap, "-Y 'wlan.fc.type_subtype == 0x002c || _ws.malformed' -e wlan.ra -e wlan.ta -e _ws.malformed");
        std::string five;
        for (int i = 0; i < 5; i++)
            five += kAir + "," + kSta + ",\n";
        EXPECT_EQ(nulls, five) << "five QoS Nulls to the air station, nothing malformed";
    }
    ASSERT_EQ(got.size(), 2u);
    const uint64_t turnaround_us = hw_air::basic_airtime_us(26) + hw_air::SIFS_5G_US;
    EXPECT_EQ(got[1].mean, (int64_t)(turnaround_us * 1'000'000ull)) << "at 0 m only the turnaround";
    EXPECT_NEAR((double)(got[0].mean - got[1].mean), flight_ps(30), 1042.0) << "within one PHY clock tick";
    EXPECT_NEAR((double)(got[0].cm - got[1].cm), 3000.0, 16.0) << "the 30 m of the flight";
}
