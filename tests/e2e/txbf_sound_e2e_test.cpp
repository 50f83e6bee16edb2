// The access point sounds its beamformee stations by itself: an HE SU/MU
// beamformer vdev (vdev parameter 0x2D 12) in QoS passes, a one-stream HE
// beamformee station placed on the air and associated (peer assoc he=1
// nss=1), and host frames for it.  The scheduler finds no sounding record
// for the station and sounds it: tshark reads, in air order, the image's
// HE NDP Announcement naming the station's AID11, the NDP a SIFS after it,
// and the station's HE compressed beamforming report; the image's log
// shows the CBF drain storing the report.  Frames sent while the record
// lives go beamformed (radiotap HE beamformed bit) without a new
// announcement; once the record's lifetime has passed, the next frame is
// preceded by a new sounding.  With the record-expiry switch off (the
// scheduler's beamforming debug module 0x69 through the host's unit-test
// command) the one record steers every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "sched/sched_algo_unit_test.h"
#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:64";
const char *const kSta = "02:0a:f5:10:23:01";
constexpr unsigned kAid = 11;

std::string frame_to_sta(unsigned target)
{
    return std::string("data arp 0 ") + kAp + " " + kSta + " expect=queued target=" + std::to_string(target) + "\n";
}

std::string scenario(const std::string &after_assoc = "", bool qos = true)
{
    std::string s = std::string("wlan up\n"
                                "wmi init vdevs=16 peers=512\n") +
                    (qos ? "pdev sched-policy qos\n" : "") + "vdev create 0 ap mac=" + kAp +
                    "\n"
                    "vdev start 0 freq=5180 centre=5210 width=80 streams=2\n"
                    "phydbg 45 0 1 3 3\n"
                    "vdev param 0 0x2d 12\n"
                    "vdev up 0 bssid=" +
                    kAp + "\npeer create 0 " + kAp + "\nair place " + kSta +
                    " bfee=mu nss=1 aid=" + std::to_string(kAid) + "\npeer create 0 " + kSta + "\npeer assoc 0 " +
                    kSta + " he=1 qos=1 nss=1 aid=" + std::to_string(kAid) + "\npeer set 0 " + kSta + " 3 1\n" +
                    after_assoc + "wmi echo\n";
    /* The first frame finds no record and sounds the station; the next
     * ones, 20 ms apart, go inside the record's 100 ms lifetime; after
     * 300 ms the record is gone and the last frame sounds again. */
    s += frame_to_sta(1) + "air wait " + kSta + "\nsleep 20ms\n";
    for (unsigned i = 2; i <= 4; i++)
        s += frame_to_sta(i) + "air wait " + kSta + " count=" + std::to_string(i) + "\nsleep 20ms\n";
    s += "sleep 300ms\n" + frame_to_sta(5) + "air wait " + kSta + " count=5\nsleep 50ms\nwmi echo\n";
    s += std::string("peer delete 0 ") + kSta + "\npeer delete 0 " + kAp +
         "\nvdev stop 0\nvdev down 0\nlog wait\nlog grep cbf_mimo_ctrl\n";
    if (!after_assoc.empty())
        s += "log grep sched_txbf_dbg_cmd\n";
    return s;
}

std::vector<std::string> split(const std::string &line, char sep = ',')
{
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, sep);)
        v.push_back(x);
    return v;
}

/* The air's frames in order (A announcement, N NDP, R report, D plain
 * frame to the station, B beamformed frame to it), with their TSF times. */
struct air_station {
    std::string mac;
    unsigned aid;
};

std::string air_sequence(const std::string &pcap, std::vector<uint64_t> *times,
                         const std::vector<air_station> &stations = {{kSta, kAid}}, std::vector<int> *who = nullptr)
{
    /* Each frame of the air in order: what it is, and when (TSF, µs). */
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator=, -e radiotap.mactime -e frame.len -e radiotap.length -e wlan.fc.type_subtype"
        " -e wlan.he_ndp.sta_info.aid11 -e wlan.he.mimo.feedback_type -e arp -e wlan.ra -e radiotap.he.txbf"
        " -e radiotap.he.data_2.txbf_known -e radiotap.he.data_3.data_mcs -e radiotap.he.data_6.nsts 2>/dev/null");
    std::string seq; /* A announcement, N NDP, R report, D plain frame, B beamformed frame */
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) {
        auto v = split(line);
        if (v.size() < 3 || v[0].empty())
            continue;
        v.resize(12);
        char what = 0;
        int station = -1;
        for (size_t k = 0; k < stations.size(); k++)
            if (v[3] == "0x0015" ? !v[4].empty() && std::stoul(v[4], nullptr, 0) == stations[k].aid
                                 : v[7] == stations[k].mac)
                station = (int)k;
        if (v[1] == v[2]) {
            what = 'N';
        } else if (v[3] == "0x0015") {
            EXPECT_GE(station, 0) << "the announcement names a station's AID11: " << line;
            what = 'A';
        } else if (!v[5].empty()) {
            what = 'R';
        } else if (!v[6].empty() && station >= 0) {
            const bool bf = !v[8].empty() && std::stoul(v[8], nullptr, 0) == 1 && v[9] == "1";
            what = bf ? 'B' : 'D';
            /* Rate control's HE rate for the one-stream station, steered
             * or not: its MCS and one stream. */
            EXPECT_FALSE(v[10].empty()) << line;
            EXPECT_EQ(v[11].empty() ? 0u : std::stoul(v[11], nullptr, 0), 1u) << "one stream: " << line;
        }
        if (what != 0) {
            seq += what;
            times->push_back(std::stoull(v[0]));
            if (who != nullptr)
                who->push_back(station);
        }
    }
    return seq;
}

/* In QoS passes and in round-robin rounds alike. */
class TxbfSoundPolicy : public ::testing::TestWithParam<bool> {};

TEST_P(TxbfSoundPolicy, TheSchedulerSoundsAnHeBeamformeeAndSteersItsFramesUntilTheRecordExpires)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string name = GetParam() ? "txbf_sound" : "txbf_sound_rr";
    const std::string pcap = test_support::run_path(name + ".pcap");
    const auto run = wlanhost_traced::run(name, scenario("", GetParam()), {"--air-pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    /* The drain stored the station's one-column SU report. */
    EXPECT_NE(run.out.find("cbf_mimo_ctrl NR 3, NC 0, FB 0"), std::string::npos) << run.out;
    std::vector<uint64_t> at;
    const std::string seq = air_sequence(pcap, &at);
    /* Each sounding is the announcement, the NDP and the report, in that
     * order (a frame queued before the report may go between them). */
    std::string sounding;
    for (char c : seq)
        if (c == 'A' || c == 'N' || c == 'R')
            sounding += c;
    ASSERT_GE(sounding.size(), 6u) << "two soundings at least: " << seq;
    for (size_t i = 0; i < sounding.size(); i += 3)
        EXPECT_EQ(sounding.substr(i, 3), "ANR") << seq;
    /* A frame is steered only by a report stored less than its lifetime
     * (100 ms) before it; a new sounding comes only once the last report
     * is that old.  The drain stores a report shortly after the air
     * carried it, and a frame goes on the air shortly after its result:
     * 5 ms of slack either way. */
    constexpr uint64_t kLifeUs = 100000, kSlackUs = 5000;
    ASSERT_NE(seq.find('B'), std::string::npos) << "a beamformed frame: " << seq;
    uint64_t last_report = 0;
    bool reported = false;
    for (size_t i = 0; i < seq.size(); i++) {
        if (seq[i] == 'R') {
            last_report = at[i];
            reported = true;
        } else if (seq[i] == 'B') {
            ASSERT_TRUE(reported) << "steered only once a report is stored: " << seq;
            EXPECT_LT(at[i] - last_report, kLifeUs + kSlackUs) << "frame " << i << " of " << seq;
        } else if (seq[i] == 'A' && reported) {
            EXPECT_GE(at[i] - last_report, kLifeUs - kSlackUs) << "announcement " << i << " of " << seq;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Policy, TxbfSoundPolicy, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) { return std::string(i.param ? "qos" : "rr"); });

/* The host turns the record-expiry switch off (sub-command 3 of module
 * 0x69): the station's one record steers every frame, the last one 300 ms
 * past the lifetime too, and no second sounding comes.  A sub-command 2
 * naming a sixth parameter is refused, and the same words to module 0x68
 * do nothing (the switch stays off). */
TEST(TxbfSoundE2e, WithTheRecordExpirySwitchOffFromTheHostOneSoundingSteersEveryFrame)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("txbf_no_expiry.pcap");
    const auto run =
        wlanhost_traced::run("txbf_no_expiry",
                             scenario("unit-test 0x69 0 3 0\nunit-test 0x69 0 2 5 7\nunit-test 0x68 0 3 1\n"),
                             {"--air-pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    EXPECT_NE(run.out.find("sched_txbf_dbg_cmd: sub-command 3, 2 words, status 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sched_txbf_dbg_cmd: sub-command 2, 3 words, status 3"), std::string::npos) << run.out;
    std::vector<uint64_t> at;
    const std::string seq = air_sequence(pcap, &at);
    std::string sounding;
    for (char c : seq)
        if (c == 'A' || c == 'N' || c == 'R')
            sounding += c;
    EXPECT_EQ(sounding, "ANR") << "one sounding: " << seq;
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.back(), 'B') << "the last frame, 300 ms past the lifetime, is steered: " << seq;
    EXPECT_GE(std::count(seq.begin(), seq.end(), 'B'), 4) << seq;
}

/* Two HE MU beamformee stations (AIDs 11 and 12) on the SU/MU beamformer
 * access point, their frames sent one after the other, so each QoS pass
 * takes one station's frame alone (a DL SU result): each station is
 * sounded once, by an announcement naming its own AID11, the NDP and its
 * report, and its later frames go beamformed.  The records' expiry is
 * off (module 0x69), so how long the host takes between frames does not
 * matter. */
TEST(TxbfSoundE2e, TwoBeamformeeStationsAreEachSoundedAndSteered)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const char *const sta2 = "02:0a:f5:10:23:02";
    constexpr unsigned kAid2 = 12;
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") +
                    kAp +
                    "\nvdev start 0 freq=5180 centre=5210 width=80 streams=2\nphydbg 45 0 1 3 3\nvdev param 0 0x2d 12\n"
                    "vdev up 0 bssid=" +
                    kAp + "\npeer create 0 " + kAp + "\n";
    const air_station stas[2] = {{kSta, kAid}, {sta2, kAid2}};
    for (const air_station &a : stas)
        s += "air place " + a.mac + " bfee=mu nss=1 aid=" + std::to_string(a.aid) + "\npeer create 0 " + a.mac +
             "\npeer assoc 0 " + a.mac + " he=1 qos=1 nss=1 aid=" + std::to_string(a.aid) + "\npeer set 0 " + a.mac +
             " 3 1\n";
    s += "unit-test 0x69 0 3 0\nwmi echo\n";
    unsigned target = 1;
    for (unsigned round = 1; round <= 3; round++)
        for (const air_station &a : stas)
            s += "data arp 0 " + std::string(kAp) + " " + a.mac + " expect=queued target=" + std::to_string(target++) +
                 "\nair wait " + a.mac + " count=" + std::to_string(round) + "\n";
    s += "wmi echo\n";
    for (const air_station &a : stas)
        s += "peer delete 0 " + a.mac + "\n";
    s += "peer delete 0 " + std::string(kAp) + "\nvdev stop 0\nvdev down 0\n";
    const std::string pcap = test_support::run_path("txbf_two.pcap");
    const auto run = wlanhost_traced::run("txbf_two", s, {"--air-pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    std::vector<uint64_t> at;
    std::vector<int> who;
    const std::string seq = air_sequence(pcap, &at, {stas[0], stas[1]}, &who);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(stas[k].mac);
        size_t announced = 0, steered = 0, frames = 0;
        for (size_t i = 0; i < seq.size(); i++) {
            if (who[i] != k)
                continue;
            if (seq[i] == 'A')
                announced++;
            if (seq[i] == 'B' || seq[i] == 'D')
                frames++;
            if (seq[i] == 'B') {
                steered++;
                EXPECT_EQ(announced, 1u) << "steered only after its sounding: " << seq;
            }
        }
        EXPECT_EQ(announced, 1u) << "one sounding of the station: " << seq;
        EXPECT_EQ(frames, 3u) << seq;
        EXPECT_GE(steered, 2u) << "every frame after its report: " << seq;
    }
}

/* One frame of the air as the burst test reads it: what it is (A an HE
 * NDP Announcement, N the NDP, T a BFRP Trigger, R a compressed
 * beamforming report, D a plain and B a beamformed frame to a station),
 * when (TSF, µs), the AIDs an announcement or a Trigger names and the
 * station a frame goes to or a report comes from. */
struct air_frame {
    char what = 0;
    uint64_t tsf = 0;
    std::vector<unsigned> aids;
    std::string sta;
};

std::vector<air_frame> air_frames(const std::string &pcap)
{
    const std::string rows = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator='|' -E aggregator=';' -e radiotap.mactime -e frame.len -e radiotap.length"
        " -e wlan.fc.type_subtype -e wlan.he_ndp.sta_info.aid11 -e wlan.trigger.he.trigger_type"
        " -e wlan.trigger.he.user_info.aid12 -e wlan.he.mimo.feedback_type -e arp -e wlan.ra -e wlan.ta"
        " -e radiotap.he.txbf -e radiotap.he.data_2.txbf_known 2>/dev/null");
    std::vector<air_frame> out;
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);) {
        auto v = split(line, '|');
        if (v.size() < 3 || v[0].empty())
            continue;
        v.resize(13);
        air_frame f;
        f.tsf = std::stoull(v[0]);
        const std::string &aid_list = v[3] == "0x0015" ? v[4] : v[6];
        for (const std::string &a : split(aid_list, ';'))
            if (!a.empty())
                f.aids.push_back((unsigned)std::stoul(a, nullptr, 0));
        if (v[1] == v[2]) {
            f.what = 'N';
        } else if (v[3] == "0x0015") {
            f.what = 'A';
        } else if (v[3] == "0x0012" && !v[5].empty() && std::stoul(v[5], nullptr, 0) == 1) {
            f.what = 'T';
        } else if (!v[7].empty()) {
            f.what = 'R';
            f.sta = v[10];
        } else if (!v[8].empty()) {
            f.what = !v[11].empty() && std::stoul(v[11], nullptr, 0) == 1 && v[12] == "1" ? 'B' : 'D';
            f.sta = v[9];
        }
        if (f.what != 0)
            out.push_back(f);
    }
    return out;
}

/* Two HE MU beamformee stations (AIDs 11 and 12) and a third, busy HE
 * station on the SU/MU beamformer access point, in QoS passes with DL
 * OFDMA off (the host's scheduler setting), so that frames waiting for
 * both beamformees go in one DL SU burst.  Each station's first frame
 * sounds it alone; once those records have outlived their 100 ms, frames
 * to both wait while the hardware scheduler holds the busy station's
 * PPDU, and the burst that takes them sounds both at once: one HE NDP
 * Announcement naming both AID11s, the NDP, a BFRP Trigger naming both,
 * and both stations' reports.  With those reports living a second (the
 * host's lifetime override), the next frames to each station go
 * beamformed without a new announcement. */
TEST(TxbfSoundE2e, OneAnnouncementSoundsBothBeamformeesOfABurstAndBothAreSteered)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const char *const sta2 = "02:0a:f5:10:23:02";
    const char *const busy = "02:0a:f5:10:23:03";
    const air_station stas[2] = {{kSta, kAid}, {sta2, 12}};
    const uint32_t opt_case = sched_algo_ut_setter_case("g_sched_elig_cfg.tx_mode_opt");
    const uint32_t life_case = sched_algo_ut_setter_case("g_sched_txbf_cfg.su_lifetime_override_ms");
    ASSERT_NE(opt_case, 0u);
    ASSERT_NE(life_case, 0u);
    std::string s = std::string("wlan up\nwmi init vdevs=16 peers=512\npdev sched-policy qos\nvdev create 0 ap mac=") +
                    kAp +
                    "\nvdev start 0 freq=5180 centre=5210 width=80 streams=2\nphydbg 45 0 1 3 3\nvdev param 0 0x2d 12\n"
                    "vdev up 0 bssid=" +
                    kAp + "\npeer create 0 " + kAp + "\nut 0x47 " + std::to_string(opt_case) + " 0\n";
    for (const air_station &a : stas)
        s += "air place " + a.mac + " bfee=mu nss=1 aid=" + std::to_string(a.aid) + "\npeer create 0 " + a.mac +
             "\npeer assoc 0 " + a.mac + " he=1 qos=1 nss=1 aid=" + std::to_string(a.aid) + "\npeer set 0 " + a.mac +
             " 3 1\n";
    s += std::string("air place ") + busy + "\npeer create 0 " + busy + "\npeer assoc 0 " + busy +
         " he=1 qos=1 aid=13\npeer set 0 " + busy + " 3 1\nwmi echo\n";
    unsigned target = 1;
    auto frame = [&](const std::string &to) {
        return "data arp 0 " + std::string(kAp) + " " + to + " expect=queued target=" + std::to_string(target++) + "\n";
    };
    /* First frames, one station at a time. */
    for (const air_station &a : stas)
        s += frame(a.mac) + "air wait " + a.mac + "\n";
    s += frame(busy) + "air wait " + busy + "\n";
    /* The first records expire; the burst's reports live a second. */
    s += "sleep 300ms\nut 0x47 " + std::to_string(life_case) + " 1000\n";
    const std::string first = frame(busy), next = frame(busy);
    const std::vector<std::string> queued = {frame(stas[0].mac), frame(stas[1].mac)};
    unsigned taken = 0;
    s += he_mu_round::held_round({busy, 4, 0, 1, true}, first, next, queued, taken);
    for (const air_station &a : stas)
        s += "air wait " + a.mac + " count=2\n";
    for (unsigned round = 3; round <= 4; round++)
        for (const air_station &a : stas)
            s += frame(a.mac) + "air wait " + a.mac + " count=" + std::to_string(round) + "\n";
    s += "wmi echo\n";
    for (const air_station &a : stas)
        s += "peer delete 0 " + a.mac + "\n";
    s += std::string("peer delete 0 ") + busy + "\npeer delete 0 " + kAp + "\nvdev stop 0\nvdev down 0\n";
    const std::string pcap = test_support::run_path("txbf_burst.pcap");
    const auto run = wlanhost_traced::run("txbf_burst", s, {"--air-pcap", pcap});
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0);
    const std::vector<air_frame> air = air_frames(pcap);
    std::string seq;
    for (const air_frame &f : air)
        seq += f.what;
    /* The announcement naming both beamformees. */
    size_t both = air.size();
    for (size_t i = 0; i < air.size() && both == air.size(); i++)
        if (air[i].what == 'A' && air[i].aids.size() == 2 &&
            std::find(air[i].aids.begin(), air[i].aids.end(), stas[0].aid) != air[i].aids.end() &&
            std::find(air[i].aids.begin(), air[i].aids.end(), stas[1].aid) != air[i].aids.end())
            both = i;
    ASSERT_LT(both, air.size()) << "an announcement naming AIDs 11 and 12: " << seq;
    /* Before it, each station was sounded alone, and its record lived no
     * longer than the lifetime before the two-station sounding. */
    for (const air_station &a : stas) {
        SCOPED_TRACE(a.mac);
        size_t alone = both;
        for (size_t i = 0; i < both; i++)
            if (air[i].what == 'A' && air[i].aids == std::vector<unsigned>{a.aid})
                alone = i;
        ASSERT_LT(alone, both) << "its own first sounding: " << seq;
        uint64_t report = 0;
        for (size_t i = alone; i < both; i++)
            if (air[i].what == 'R' && air[i].sta == a.mac)
                report = air[i].tsf;
        ASSERT_NE(report, 0u) << "its first report: " << seq;
        EXPECT_GE(air[both].tsf - report, 100000u - 5000u) << seq;
    }
    /* Then the NDP, the BFRP Trigger naming both by AID12, and a report
     * of each. */
    ASSERT_LT(both + 2, air.size()) << seq;
    EXPECT_EQ(air[both + 1].what, 'N') << seq;
    size_t trig = both + 1;
    while (trig < air.size() && air[trig].what != 'T' && air[trig].what != 'A')
        trig++;
    ASSERT_LT(trig, air.size()) << "a BFRP Trigger after the NDP: " << seq;
    ASSERT_EQ(air[trig].what, 'T') << seq;
    std::vector<unsigned> polled = air[trig].aids;
    std::sort(polled.begin(), polled.end());
    EXPECT_EQ(polled, (std::vector<unsigned>{stas[0].aid, stas[1].aid})) << seq;
    for (const air_station &a : stas) {
        SCOPED_TRACE(a.mac);
        size_t report = air.size();
        for (size_t i = trig; i < air.size() && report == air.size(); i++)
            if (air[i].what == 'R' && air[i].sta == a.mac)
                report = i;
        ASSERT_LT(report, air.size()) << "its report to the Trigger: " << seq;
        /* Its frames after the report: no new announcement, and steered. */
        size_t steered = 0;
        for (size_t i = report + 1; i < air.size(); i++) {
            EXPECT_NE(air[i].what, 'A') << "no new sounding inside the lifetime: " << seq;
            if (air[i].what == 'B' && air[i].sta == a.mac)
                steered++;
        }
        EXPECT_GE(steered, 2u) << "its frames after the report go beamformed: " << seq;
    }
}

}  // namespace
