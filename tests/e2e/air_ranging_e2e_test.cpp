// 802.11az responders placed from a host script: wlanhost's `air place ...
// ranging=11az distance=M` makes a station of the air answer a ranging NDP
// Announcement naming it with a Location Measurement Report whose time of
// arrival is the announcement's time plus the light's flight over its
// distance and whose time of departure is one SIFS later; tshark reads the
// announcements and the reports from the capture of the whole air.  A
// station without the role, a sounding announcement of another variant
// and a cut announcement get none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "hw/hw_air.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/rtt_frames.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace air_ranging_e2e {

using bytes = std::vector<uint8_t>;

const uint8_t kFar[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x50};   /* responder, 20 m */
const uint8_t kNear[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x51};  /* responder, 2 m */
const uint8_t kPlain[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x52}; /* no ranging role */
const uint8_t kInit[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x60};  /* the initiator on the air */
constexpr uint64_t kSifsPs = 16'000'000;

std::string mac_str(const uint8_t *m)
{
    char s[18];
    snprintf(s, sizeof(s), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return s;
}

bytes on_5180(const bytes &f)
{
    bytes r = hostlink::air_radiotap(0, 5180, nullptr, 0);
    r.insert(r.end(), f.begin(), f.end());
    return r;
}

TEST(AirRangingE2E, PlacedResponderAnswersARangingAnnouncementWithTheTimesOfItsDistance)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    bytes cut = rtt_frames::ranging_ndpa(kFar, kInit, 40);
    cut.resize(16);
    bytes vht = rtt_frames::ranging_ndpa(kFar, kInit, 41);
    vht[16] &= 0xFCu; /* a VHT sounding token, not the ranging variant */
    /* Answered: the two to responders; not: the one to a station without
     * the role, the VHT one and the cut one. */
    const std::vector<bytes> plays = {rtt_frames::ranging_ndpa(kFar, kInit, 27),
                                      rtt_frames::ranging_ndpa(kNear, kInit, 5),
                                      rtt_frames::ranging_ndpa(kPlain, kInit, 9),
                                      vht,
                                      cut};
    std::vector<bytes> records;
    for (const bytes &p : plays)
        records.push_back(on_5180(p));
    const std::string in = test_support::run_path("air_ranging_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes(records, 127, true)));
    const std::string script = test_support::run_path("air_ranging.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80 streams=2\n"
                             "air place "
                          << mac_str(kFar) << " ranging=11az distance=20\nair place " << mac_str(kNear)
                          << " ranging=11az distance=2\nair place " << mac_str(kPlain) << "\nair place "
                          << mac_str(kInit) << "\nair rx-pcap\nsleep 300ms\nvdev stop 0\nvdev delete 0\nwlan down\n";
    const std::string pcap = test_support::run_path("air_ranging.pcap");
    const auto r = wlanhost_lines::run("air_ranging", {"--air-pcap", pcap, "--rx-pcap", in, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    EXPECT_NE(r.out.find("-> air ranging " + mac_str(kFar) + " 11az responder at 20.00 m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-> air ranging " + mac_str(kNear) + " 11az responder at 2.00 m"), std::string::npos);
    EXPECT_EQ(r.out.find("-> air ranging " + mac_str(kPlain)), std::string::npos);

    /* tshark: the ranging announcements with their tokens, and one report
     * from each responder back to the initiator, category 34. */
    const std::vector<std::string> ndpa = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 0x0015 && wlan.vht_ndp.token.ranging == 1' -T fields -E separator='|'"
        " -e wlan.ra -e wlan.vht_ndp.token.number -e radiotap.mactime 2>/dev/null"));
    std::map<std::string, uint64_t> t1_us; /* responder -> its announcement's time */
    for (const std::string &l : ndpa) {
        const auto f = test_support::split_fields(l, '|');
        ASSERT_EQ(f.size(), 3u) << l;
        t1_us[f[0] + "|" + f[1]] = std::stoull(f[2]);
    }
    ASSERT_EQ(t1_us.size(), 3u) << "the three whole ranging announcements are on the air";
    const std::string lmr_rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 0x000d && wlan.fixed.category_code == 34' -T fields -E separator='|'"
        " -e wlan.ta -e wlan.ra 2>/dev/null");
    std::vector<std::string> rows = test_support::lines_of(lmr_rows);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows,
              (std::vector<std::string>{mac_str(kFar) + "|" + mac_str(kInit), mac_str(kNear) + "|" + mac_str(kInit)}));

    /* The reports' times: arrival = announcement + flight (20 m: 66713
     * ps; 2 m: 6671 ps), departure one SIFS later. */
    struct want {
        const uint8_t *sta;
        uint8_t token;
        uint64_t flight_ps;
    };
    const want wants[] = {{kFar, 27, 66'713}, {kNear, 5, 6'671}};
    size_t reports = 0;
    for (const bytes &f : test_support::pcap_frames(pcap)) {
        rtt_frames::lmr_fields m;
        if (!rtt_frames::lmr_read(f, &m))
            continue;
        reports++;
        const want *w = nullptr;
        for (const want &x : wants)
            if (memcmp(x.sta, m.ta, 6) == 0)
                w = &x;
        ASSERT_NE(w, nullptr) << "a report from " << mac_str(m.ta);
        EXPECT_EQ(memcmp(m.ra, kInit, 6), 0);
        EXPECT_EQ(m.token, w->token);
        EXPECT_EQ(m.tod_ps - m.toa_ps, kSifsPs);
        EXPECT_EQ((m.toa_ps - w->flight_ps) % 1'000'000u, 0u) << "arrival less flight is a whole µs: " << m.toa_ps;
        const uint64_t t1 = (m.toa_ps - w->flight_ps) / 1'000'000u;
        const uint64_t heard = t1_us.at(mac_str(w->sta) + "|" + std::to_string(w->token));
        /* The responder measures from the announcement's start on the air. */
        EXPECT_EQ(t1, heard) << mac_str(w->sta);
    }
    EXPECT_EQ(reports, 2u);
}

}  // namespace air_ranging_e2e

namespace air_ranging_e2e {

/* A distance without a ranging role places a plain station that far from
 * the radio (the air's time stamps see it); no station is made an 802.11az
 * responder. */
TEST(AirRangingE2E, ADistanceWithoutARangingRolePlacesThePlainStationThere)
{
    const std::string script = test_support::run_path("air_ranging_no_role.wlh");
    std::ofstream(script) << "wlan up\nair place " << mac_str(kFar) << " distance=20\nwlan down\n";
    const auto r = wlanhost_lines::run("air_ranging_no_role", {"--script", script});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("-> air range " + mac_str(kFar) + " no FTM role at 2000 cm"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-> air ranging"), std::string::npos) << "no 802.11az role was asked for";
}

}  // namespace air_ranging_e2e

namespace air_ranging_e2e {

/* An unassociated station of the air (a ranging peer of the host, no
 * association) asks the access point for 802.11az NTB ranging and, once
 * accepted, runs its sequences: a ranging NDP Announcement every
 * negotiated minimum time, each answered by the image's NDP and reported
 * by the image's LMR, which the image sends from the MAC's status of that
 * NDP (the sequence's result reaches the ranging offload once per
 * sequence).  The station measures its distance from the LMRs, then
 * stops. */
TEST(AirRangingE2E, AnUnassociatedAirInitiatorRangesToTheAccessPointBy11azNtbSequences)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = "02:0a:f5:10:20:31", sta = mac_str(kInit);
    const std::string script = test_support::run_path("air_az_init.wlh");
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac="
                          << ap << "\nvdev start 0 freq=5180 width=80 streams=2\nvdev up 0 bssid=" << ap
                          << "\nair place " << sta << " ftm=initiator distance=20\npeer create 0 " << sta
                          << " type=6\nair ftm " << sta << " " << ap << " az=1 format=2\nair ftm-wait " << ap
                          << "\nlog wait\nlog grep 11az_process_sequence_status: and=type: count="
                          << hw_air::AZ_INIT_SEQUENCES << "\nvdev stop 0\nvdev down 0\nwlan down\n";
    const std::string pcap = test_support::run_path("air_az_init.pcap");
    const auto r = wlanhost_lines::run("air_az_init", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.out, m, std::regex("== air: ftm range to " + ap + ": ([0-9]+) cm from ([0-9]+) FTMs")))
        << r.out;
    EXPECT_NEAR(std::stod(m[1].str()), 2000.0, 20.0) << "2 x 20 m / c, within a tick of the PHY clock";
    EXPECT_EQ(std::stoul(m[2].str()), hw_air::AZ_INIT_SEQUENCES) << "a round trip from each sequence's LMR";

    /* The image's offload took each sequence once, as its result (kind 1,
     * code 2). */
    const std::regex seq_re("wlan_rtt_11az_process_sequence_status: type:([0-9]+) sw_peer_id:[0-9]+ "
                            "frame_type:[0-9]+ status:([0-9]+)");
    size_t results = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), seq_re), end; it != end; ++it, results++) {
        EXPECT_EQ((*it)[1].str(), "1") << (*it)[0].str();
        EXPECT_EQ((*it)[2].str(), "2") << (*it)[0].str();
    }
    EXPECT_EQ(results, hw_air::AZ_INIT_SEQUENCES) << r.out;

    /* tshark on the air: the station's request, its announcements (tokens
     * from 0) each followed by the image's LMR of that token, whose
     * departure is the announcement's air time (21 bytes at 6 Mbit/s, 52
     * µs) and a SIFS after its arrival, then the station's stop; nothing
     * malformed. */
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y '(wlan.fc.type_subtype == 0x0015 && wlan.vht_ndp.token.ranging == 1) || wlan.fixed.category_code == 4"
        " || _ws.malformed' -T fields -E separator=, -e wlan.ta -e wlan.ra -e wlan.fixed.publicact"
        " -e wlan.fixed.trigger -e wlan.fixed.dialog_token -e wlan.vht_ndp.token.number -e wlan.fixed.ftm_tod"
        " -e wlan.fixed.ftm_toa -e _ws.malformed 2>/dev/null");
    const std::vector<std::string> lines = test_support::lines_of(rows);
    ASSERT_EQ(lines.size(), 2u + 2u * hw_air::AZ_INIT_SEQUENCES + 1u) << rows;
    EXPECT_EQ(lines[0], sta + "," + ap + ",0x20,1,,,,,") << "the request";
    EXPECT_EQ(lines[1], ap + "," + sta + ",0x21,,0x01,,0,0,") << "the answer";
    for (uint32_t k = 0; k < hw_air::AZ_INIT_SEQUENCES; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[2 + 2 * k], sta + "," + ap + ",,,," + std::to_string(k) + ",,,");
        const auto f = test_support::split_fields(lines[3 + 2 * k], ',');
        ASSERT_EQ(f.size(), 9u) << lines[3 + 2 * k];
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], ap + "," + sta + ",0x2f") << "the LMR to the station";
        EXPECT_EQ(std::stoul(f[4], nullptr, 0), k) << "of the sequence's token";
        EXPECT_EQ(std::stoull(f[6]) - std::stoull(f[7]), 68'000'000ull);
        EXPECT_EQ(f[8], "");
    }
    EXPECT_EQ(lines.back(), sta + "," + ap + ",0x20,0,,,,,") << "the station's stop last";
}

/* A station of the air asks the access point for 802.11az NTB ranging and
 * asks again (a new sequence number, as an initiator resends a request
 * whose answer is slow) after the responder's channel was granted: the
 * responder answers both, replaces its hold of the channel with a new one,
 * and the session lives on to that grant.  The end of the replaced hold,
 * which the scheduler reports on its next pass, ends nothing: the station
 * gets no FTM of token 0 and the context is not released. */
TEST(AirRangingE2E, AnAccessPointKeepsThe11azSessionOfAnInitiatorThatAsksAgain)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = "02:0a:f5:10:20:31", sta = mac_str(kInit);
    const std::string script = test_support::run_path("air_az_ask_again.wlh");
    const std::string ask = "air ftm " + sta + " " + ap + " az=1 format=2 seq=";
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac="
                          << ap << "\nvdev start 0 freq=5180 width=80 streams=2\nvdev up 0 bssid=" << ap
                          << "\nair place " << sta << " distance=20\npeer create 0 " << sta << " type=6\n"
                          << ask << "1\nlog grep Granted(Responder) count=1\n"
                          << ask << "2\nlog grep Granted(Responder) count=2\n"
                          << "log wait\nvdev stop 0\nvdev down 0\nwlan down\n";
    const std::string pcap = test_support::run_path("air_az_ask_again.pcap");
    const auto r = wlanhost_lines::run("air_az_ask_again", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    /* tshark on the air: each request answered with an accepting FTM of
     * token 1; no FTM of token 0 between or right behind them. */
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fixed.category_code == 4 || _ws.malformed' -T fields -E separator=, -e wlan.ta -e wlan.ra"
        " -e wlan.fixed.publicact -e wlan.fixed.trigger -e wlan.fixed.dialog_token -e _ws.malformed 2>/dev/null");
    const std::vector<std::string> lines = test_support::lines_of(rows);
    ASSERT_GE(lines.size(), 4u) << rows;
    const std::string req = sta + "," + ap + ",0x20,1,,", answer = ap + "," + sta + ",0x21,,0x01,";
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{req, answer, req, answer}))
        << rows;
}

}  // namespace air_ranging_e2e
