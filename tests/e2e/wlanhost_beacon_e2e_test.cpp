// An access point beaconing on its own, seen as a person sees it with
// wlanhost on the virtual clock: interval 100 TU, DTIM period 3 (--dtim 3),
// the clock standing from before the vdev goes up and moved one beacon
// interval at a time ("air beacons"), each step bringing exactly one
// beacon.  The capture (--pcap) holds those beacons and nothing reads
// wrong in them for tshark: Address 3 the BSSID, the SSID, the interval,
// the template's Supported Rates and HT, VHT and HE Capabilities, a TIM of
// period 3 counting 0, 2, 1, 0, ... from the first beacon, sequence numbers
// one apart, and a TSFT that equals the Timestamp and moves by exactly one
// interval (102,400 µs) from beacon to beacon.  wlanhost prints the first
// beacons decoded and their count.  With the air holding the completions
// ("air hold") the beacon in flight is stuck: the clock's next intervals
// ("clock step") bring no beacon and take no sequence number, and the DTIM
// count still moves with every interval.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/image_proc.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t kSteps = 9;
constexpr uint64_t kIntervalUs = 100 * 1024;
const uint8_t kBssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

/* The access point with its own peer (the beacons' sender); the clock
 * stands from before the up to the down: every beacon of the run comes
 * from one step of "air beacons". */
const char *const kScript = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev beacon 0\n"
                            "peer create 0 02:0a:f5:10:20:31\n"
                            "clock stop\n"
                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "air beacons 0 count=9\n"
                            "vdev stop 0\n"
                            "vdev down 0\n"
                            "clock run\n"
                            "peer delete 0 02:0a:f5:10:20:31\n"
                            "vdev delete 0\n"
                            "wlan down\n";

struct run_result {
    int code = -1;
    std::string out;
};

/* The same access point, with the air holding the completions ("air
 * hold") for seven intervals of the clock, then letting them go: the
 * first beacon of those intervals stays in flight, and the alerts of the
 * other six find it so. */
const char *const kStuckScript = "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                 "vdev start 0 freq=5180 width=80 streams=2\n"
                                 "vdev beacon 0\n"
                                 "peer create 0 02:0a:f5:10:20:31\n"
                                 "clock stop\n"
                                 "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                 "air beacons 0 count=3\n"
                                 "air hold\n"
                                 "clock step 0 count=7\n"
                                 "air hold off\n"
                                 "air beacons 0 count=3\n"
                                 "vdev stop 0\n"
                                 "vdev down 0\n"
                                 "clock run\n"
                                 "peer delete 0 02:0a:f5:10:20:31\n"
                                 "vdev delete 0\n"
                                 "wlan down\n";

run_result run_wlanhost(const std::string &pcap, const char *text = kScript,
                        const std::string &name = "wlanhost_beacons")
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << text;
    auto p = wlanhost_run::start({"--virtual-clock",
                                  "--dtim",
                                  "3",
                                  "--timeout",
                                  "60",
                                  "--pcap",
                                  pcap,
                                  "--script",
                                  script,
                                  "--log",
                                  test_support::run_path(name + ".log"),
                                  WLANFW_INT_PATH});
    run_result r;
    if (!p)
        return r;
    r.code = p->wait_exit(std::chrono::seconds(300)).value_or(-1);
    r.out = p->out() + p->err();
    return r;
}

TEST(WlanhostBeaconE2E, EachIntervalOfTheClockPutsOneWellFormedBeaconIntoTheCapture)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("wlanhost_beacons.pcap");
    const run_result run = run_wlanhost(pcap);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("== air: 9 beacons of vdev 0 in 9 beacon intervals of the clock"), std::string::npos)
        << run.out;

    /* The beacons of the capture, as tshark reads them. */
    const std::string fields =
        test_support::shell_output("tshark -r " + pcap +
                                   " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';' -e wlan.bssid"
                                   " -e wlan.ssid -e wlan.fixed.beacon -e wlan.tim.dtim_period -e wlan.tim.dtim_count"
                                   " -e wlan.seq -e radiotap.mactime -e wlan.fixed.timestamp -e radiotap.datarate"
                                   " -e radiotap.present.ampdu 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(fields);
    ASSERT_GE(rows.size(), (size_t)kSteps) << fields << run.out;
    uint64_t first_seq = 0, first_tsf = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE("beacon " + std::to_string(i) + ": " + rows[i]);
        const std::vector<std::string> f = test_support::split_fields(rows[i], ';');
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(f[0], "02:0a:f5:10:20:31");
        EXPECT_EQ(f[1], "776c616e686f7374") << "SSID \"wlanhost\" (tshark prints its bytes)";
        EXPECT_EQ(f[2], "100");
        EXPECT_EQ(f[3], "3");
        EXPECT_EQ(f[4], std::to_string((3 - i % 3) % 3)) << "DTIM counts 0, 2, 1, 0, ... from the first beacon";
        const uint64_t seq = std::stoull(f[5]), tsft = std::stoull(f[6]);
        EXPECT_EQ(f[7], f[6]) << "the TSFT is the Timestamp";
        EXPECT_EQ(f[8], "6") << "the MAC's beacon rate at 5 GHz";
        EXPECT_EQ(f[9], "0") << "a beacon is no A-MPDU subframe";
        if (i == 0) {
            first_seq = seq;
            first_tsf = tsft;
            continue;
        }
        EXPECT_EQ(seq, (first_seq + i) % 4096) << "sequence numbers one apart";
        EXPECT_EQ(tsft, first_tsf + i * kIntervalUs) << "one beacon interval apart";
    }
    EXPECT_NE(run.out.find("== beacons on the air: vdev 0 " + std::to_string(rows.size())), std::string::npos)
        << run.out;

    /* wlanhost's lines of the first beacons. */
    for (size_t i = 0; i < 3 && i < rows.size(); i++) {
        const std::vector<std::string> f = test_support::split_fields(rows[i], ';');
        const std::string line = "<- beacon: vdev 0 02:0a:f5:10:20:31 seq " + f[5] + " dtim " + f[4] +
                                 "/3 tim aids none (#" + std::to_string(i + 1) + ")";
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }

    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");

    /* The template's Supported Rates and HT, VHT and HE Capabilities, byte
     * for byte, in every beacon. */
    host::wmi_bcn_frame_params p;
    memcpy(p.bssid.data(), kBssid, 6);
    p.dtim_period = 3;
    const std::map<uint32_t, bytes> tmpl = test_support::frame_elements(host::wmi_bcn_frame_build(p).bytes, 36);
    size_t beacons = 0;
    for (const bytes &b : test_support::pcap_frames(pcap)) {
        host::air_beacon d;
        if (!host::air_beacon_decode(b, d))
            continue;
        beacons++;
        const std::map<uint32_t, bytes> got = test_support::frame_elements(b, 36);
        for (uint32_t id : {1u, 45u, 191u, 255u << 8 | 35u}) {
            ASSERT_TRUE(tmpl.count(id)) << "the template has element " << id;
            ASSERT_TRUE(got.count(id)) << "beacon " << beacons << " has no element " << id;
            EXPECT_EQ(got.at(id), tmpl.at(id)) << "element " << id << " of beacon " << beacons;
        }
    }
    EXPECT_EQ(beacons, rows.size());
}

/* A beacon whose completion the air holds is stuck: the alerts of the
 * next six intervals build and send nothing (no beacon on the air, no
 * sequence number taken), yet each moves the DTIM count on, so that once
 * the completion came the beacons carry the count of their own interval. */
TEST(WlanhostBeaconE2E, WhileTheAirHoldsABeaconsCompletionNoBeaconIsBuiltAndTheDtimCountMovesOn)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string pcap = test_support::run_path("wlanhost_stuck.pcap");
    const run_result run = run_wlanhost(pcap, kStuckScript, "wlanhost_stuck");
    ASSERT_EQ(run.code, 0) << run.out;
    /* The air reports a beacon with its completion: none while it holds
     * them, the held one when it lets them go. */
    const size_t step_at =
        run.out.find("== clock: 7 beacon intervals of vdev 0 moved, 0 beacons of vdev 0 reported by the air");
    ASSERT_NE(step_at, std::string::npos) << run.out;

    const std::string fields = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fc.type_subtype == 8' -T fields -E separator=';' -e wlan.tim.dtim_count -e wlan.seq"
        " -e radiotap.mactime 2>/dev/null");
    const std::vector<std::string> rows = test_support::lines_of(fields);
    /* The MAC sends each beacon at its beacon time, and the clock stands
     * where the host stopped it: after a beacon time's alert and before
     * the beacon time itself, or not.  Standing between them, each step's
     * beacon was built in the step before it; the alert of the seventh
     * held interval then came before the completion was let go, so the
     * first beacon after it is eight intervals after the held one, and
     * the alert of the last step builds an eighth beacon, which goes out
     * once the clock runs.  Otherwise seven beacons, seven intervals. */
    ASSERT_TRUE(rows.size() == 7u || rows.size() == 8u) << fields << run.out;
    const bool stood_after_an_alert = rows.size() == 8u;
    EXPECT_TRUE(run.out.find("== beacons on the air: vdev 0 7", step_at) != std::string::npos ||
                (stood_after_an_alert && run.out.find("== beacons on the air: vdev 0 8", step_at) != std::string::npos))
        << run.out;
    std::vector<uint64_t> dtim, seq, tsft;
    for (const std::string &row : rows) {
        const std::vector<std::string> f = test_support::split_fields(row, ';');
        ASSERT_EQ(f.size(), 3u) << row;
        dtim.push_back(std::stoull(f[0]));
        seq.push_back(std::stoull(f[1]));
        tsft.push_back(std::stoull(f[2]));
    }
    /* Beacon 4 went out and stayed in flight; beacon 5 is the first after
     * its completion, seven intervals later (eight, as above). */
    EXPECT_EQ(tsft[4] - tsft[3], (stood_after_an_alert ? 8 : 7) * kIntervalUs) << fields << run.out;
    if (stood_after_an_alert)
        EXPECT_EQ(tsft[7] - tsft[6], kIntervalUs) << "the last step's beacon, one interval on" << fields;
    for (size_t i = 1; i < rows.size(); i++) {
        SCOPED_TRACE("beacon " + std::to_string(i) + ": " + rows[i]);
        EXPECT_EQ(seq[i], (seq[i - 1] + 1) % 4096) << "nothing was built in between";
        const uint64_t intervals = (tsft[i] - tsft[0]) / kIntervalUs;
        EXPECT_EQ(tsft[i] - tsft[0], intervals * kIntervalUs);
        EXPECT_EQ(dtim[i], (dtim[0] + 3 - intervals % 3) % 3) << "the DTIM count of its interval";
    }
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
}

}  // namespace
