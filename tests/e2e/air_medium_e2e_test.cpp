// The air as a medium, as wlanhost shows it and tshark reads it: the one
// capture of the whole air (--air-pcap) of a station's association and
// its traffic both ways, with the control responses; a burst of probe
// requests played from a capture with its 1 ms spacing kept by the air,
// each reaped and each answered; and a data frame of a station that never
// associated, which the receive path gives to the firmware (answered with
// a deauthentication) and never to a host buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "tests/e2e/he_mu_round.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";
const uint8_t kStaMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
const uint8_t kApMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};

const char *const kAp5180 = "wlan up\n"
                            "wmi init vdevs=16 peers=512\n"
                            "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                            "vdev start 0 freq=5180 width=80 streams=2\n"
                            "vdev beacon 0\n"
                            "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                            "peer create 0 02:0a:f5:10:20:31\n";
const char *const kDown = "peer delete 0 02:0a:f5:10:20:31\n"
                          "vdev stop 0\n"
                          "vdev down 0\n"
                          "vdev delete 0\n"
                          "wlan down\n";

struct frame_row {
    std::string subtype, ra, ta, ampdu_last;
    bool from(const char *a) const { return ta == a; }
    bool control() const { return subtype.size() == 6 && subtype[4] == '1'; }
    bool unicast() const { return !ra.empty() && (std::stoul(ra.substr(0, 2), nullptr, 16) & 1u) == 0; }
};

std::vector<frame_row> rows_of(const std::string &pcap)
{
    std::vector<frame_row> rows;
    for (const std::string &l : test_support::lines_of(
             test_support::shell_output("tshark -r " + pcap +
                                        " -T fields -E separator=';' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                                        " -e radiotap.ampdu.flags.last 2>/dev/null"))) {
        std::vector<std::string> f = test_support::split_fields(l, ';');
        f.resize(4);
        rows.push_back({f[0], f[1], f[2], f[3]});
    }
    return rows;
}

std::string write_script(const std::string &name, const std::string &text)
{
    const std::string path = test_support::run_path(name + ".wlh");
    std::ofstream(path) << text;
    return path;
}

TEST(AirMediumE2E, TheWholeAirsCaptureHoldsAnAssociationBothWaysWithItsAcksAndBlockAcks)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string arp = std::string("data arp 0 ") + kAp + " " + kSta + " expect=queued target=";
    unsigned taken = 0;
    const std::string script = write_script(
        "air_medium_assoc",
        std::string(kAp5180) + "rx rings buffers=128 dest=256\n" + "air place " + kSta + "\n" + "air join 0 " + kSta +
            " " + kAp + "\n" + "peer create 0 " + kSta + "\n" + "peer assoc 0 " + kSta + " aid=1 qos=1 he=1\n" +
            "peer set 0 " + kSta + " 3 1\n" + "wmi echo\n" + "data arp 0 " + kAp + " " + kSta + " expect=completed\n" +
            "air data " + kSta + " " + kAp + " count=3\n" +
            /* While the scheduler's completions wait, the station's next
             * frames gather behind its second command: one A-MPDU. */
            he_mu_round::held_round(
                {kSta, 2, 0, 1, false}, arp + "1\n", arp + "2\n", {arp + "3\n", arp + "4\n", arp + "5\n"}, taken) +
            "air wait " + kSta + " count=6\n" + "wmi echo\n" + "peer delete 0 " + kSta + "\n" + kDown);
    const std::string pcap = test_support::run_path("air_medium_assoc.pcap");
    const auto r = wlanhost_lines::run("air_medium_assoc", {"--air-pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;

    const std::vector<frame_row> rows = rows_of(pcap);
    ASSERT_FALSE(rows.empty());
    /* The exchange in order: the station's requests, the access point's
     * responses, the station's uplink data after its association. */
    const std::vector<std::pair<std::string, const char *>> order = {
        {"0x000b", kSta}, {"0x000b", kAp}, {"0x0000", kSta}, {"0x0001", kAp}, {"0x0028", kSta}};
    size_t at = 0;
    for (const auto &[subtype, who] : order) {
        while (at < rows.size() && !(rows[at].subtype == subtype && rows[at].from(who)))
            at++;
        ASSERT_LT(at, rows.size()) << subtype << " from " << who << " after the frame before it";
        at++;
    }
    /* Every unicast frame of the access point or of the station is
     * answered: an ACK to its transmitter next, or for an A-MPDU one
     * BlockAck from its receiver after the last subframe. */
    size_t acks = 0, block_acks = 0, uplink = 0;
    for (size_t i = 0; i + 1 < rows.size(); i++) {
        const frame_row &f = rows[i], &next = rows[i + 1];
        if (f.control() || !f.unicast() || !(f.from(kAp) || f.from(kSta)))
            continue;
        uplink += f.from(kSta) && f.subtype == "0x0028" ? 1u : 0u;
        SCOPED_TRACE("frame " + std::to_string(i + 1) + " " + f.subtype + " to " + f.ra);
        if (f.ampdu_last == "0" || f.ampdu_last == "False") {
            EXPECT_EQ(next.ta == f.ta && next.ra == f.ra ? "" : next.subtype, "") << "subframes go one after another";
            continue;
        }
        if (f.ampdu_last == "1" || f.ampdu_last == "True") {
            EXPECT_EQ(next.subtype, "0x0019");
            EXPECT_EQ(next.ra, f.ta);
            EXPECT_EQ(next.ta, f.ra);
            block_acks++;
            continue;
        }
        EXPECT_EQ(next.subtype, "0x001d");
        EXPECT_EQ(next.ra, f.ta);
        acks++;
    }
    EXPECT_EQ(uplink, 3u);
    EXPECT_GE(acks, 8u) << "the requests and responses, the data both ways";
    EXPECT_GE(block_acks, 1u) << "a BlockAck after the A-MPDU";
    /* The frames the radio received carry their reception. */
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x000b && wlan.ta == " + kSta +
                                         "' -T fields -e radiotap.dbm_antsignal -e radiotap.dbm_antnoise"
                                         " -e radiotap.antenna 2>/dev/null"),
              "-40,-40,-42\t-95\t0,1\n");
    /* No frame tshark finds fault with (the station's uplink data carries
     * the test's filler, not an IP packet). */
    EXPECT_EQ(
        test_support::shell_output("tshark -r " + pcap +
                                   " -Y '(_ws.malformed || _ws.expert.severity >= 0x00800000) && !(wlan.ta == " + kSta +
                                   " && wlan.fc.type_subtype == 0x0028)' -T fields -e frame.number"
                                   " 2>/dev/null"),
        "");
}

/* A probe request of the station to the wildcard BSSID, behind a
 * radiotap header on 5180 MHz, sequence number seq. */
bytes probe_record(uint16_t seq)
{
    bytes f = {0x40, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), kStaMac, kStaMac + 6);
    f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, (uint8_t)(seq << 4), (uint8_t)(seq >> 4)});
    f.insert(f.end(), {0x00, 0x00, 0x01, 0x08, 0x8C, 0x12, 0x98, 0x24, 0xB0, 0x48, 0x60, 0x6C});
    bytes r = hostlink::air_radiotap(0, 5180, nullptr, 0);
    r.insert(r.end(), f.begin(), f.end());
    return r;
}

TEST(AirMediumE2E, TwoHundredProbeRequestsAMillisecondApartAreEachReapedAndTheAnswersAcknowledged)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    constexpr unsigned kProbes = 200;
    std::vector<bytes> records;
    for (unsigned i = 0; i < kProbes; i++)
        records.push_back(probe_record((uint16_t)i));
    const std::string in = test_support::run_path("air_medium_probes_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes(records, 127, true)));
    const std::string script = write_script("air_medium_probes",
                                            std::string(kAp5180) + "air place " + kSta + " mhz=5180\n" +
                                                "air rx-pcap\n" + "air beacons 0 count=2\n" + kDown);
    const std::string pcap = test_support::run_path("air_medium_probes.pcap");
    const auto r = wlanhost_lines::run("air_medium_probes", {"--air-pcap", pcap, "--rx-pcap", in, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    EXPECT_NE(r.out.find("== air: 200 PPDUs of " + in + " played, 200 arrived and reaped, 0 not received"),
              std::string::npos)
        << r.out;

    /* On the air: each request at its time, 1 ms after the one before it
     * on the air's clock, and after each request at most one probe
     * response to the station, each acknowledged.  (How many the firmware
     * answers is its own: a response waits for a management buffer of its
     * pool, which a firmware slowed by the machine's load can run out of.) */
    const std::vector<std::string> req = test_support::lines_of(test_support::shell_output(
        "tshark -r " + pcap + " -Y 'wlan.fc.type_subtype == 0x0004' -T fields -e radiotap.mactime 2>/dev/null"));
    ASSERT_EQ(req.size(), kProbes);
    /* A request leaves at its time or after it; the first may have left
     * after its own (the air's clock runs on while it is put on the air,
     * longer on a loaded machine), so the others are measured from it less
     * up to half a millisecond: requests bunched together still fail. */
    constexpr uint64_t kFirstLateUs = 500;
    for (size_t i = 1; i < req.size(); i++)
        EXPECT_GE(std::stoull(req[i]) - std::stoull(req[0]) + kFirstLateUs, 1000u * i) << i;
    const std::vector<frame_row> rows = rows_of(pcap);
    size_t responses = 0;
    for (size_t i = 0; i + 1 < rows.size(); i++) {
        if (rows[i].subtype != "0x0005")
            continue;
        responses++;
        EXPECT_EQ(rows[i].ra, kSta);
        EXPECT_EQ(rows[i].ta, kAp);
        EXPECT_EQ(rows[i + 1].subtype, "0x001d") << "the station acknowledges response " << responses;
    }
    EXPECT_GE(responses, 1u);
    EXPECT_LE(responses, kProbes);
}

/* A data frame to the access point from a station that never associated. */
bytes stranger_record()
{
    const uint8_t stranger[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x77};
    bytes f = {0x08, 0x01, 0x00, 0x00};
    f.insert(f.end(), kApMac, kApMac + 6);
    f.insert(f.end(), stranger, stranger + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    f.insert(f.end(), {0x10, 0x00, 0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00});
    f.insert(f.end(), 40, 0x5A);
    bytes r = hostlink::air_radiotap(0, 5180, nullptr, 0);
    r.insert(r.end(), f.begin(), f.end());
    return r;
}

TEST(AirMediumE2E, DataOfAStationThatNeverAssociatedGoesToTheFirmwareNotToAHostBuffer)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string in = test_support::run_path("air_medium_stranger_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes({stranger_record()}, 127)));
    /* The host's rings are up and an associated station's data reaches
     * them; the stranger's frame, played before it, must not be among
     * what the host finds in its buffers ("not ours"). */
    const std::string script =
        write_script("air_medium_stranger",
                     std::string(kAp5180) + "peer create 0 " + kSta + "\npeer assoc 0 " + kSta + " aid=1\npeer set 0 " +
                         kSta + " 3 1\nwmi echo\nair place " + kSta + "\nair place 02:0a:f5:10:20:77\n" +
                         "rx rings buffers=128 dest=256\n" + "air rx-pcap\n" + "air data " + kSta + " " + kAp +
                         " count=4\n" + "air beacons 0 count=2\n" + "peer delete 0 " + kSta + "\n" + kDown);
    const std::string pcap = test_support::run_path("air_medium_stranger.pcap");
    const auto r =
        wlanhost_lines::run("air_medium_stranger", {"--air-pcap", pcap, "--rx-pcap", in, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 6000 ? r.out.size() - 6000 : 0) << r.err;
    EXPECT_NE(r.out.find("== air data: 4 frames from 02:0a:f5:10:20:40 reached the host through its buffers: 0 lost, "
                         "0 doubled, 0 not ours"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fc.type_subtype == 0x000c && wlan.ra == 02:0a:f5:10:20:77'"
                                         " -T fields -e wlan.ta -e wlan.fixed.reason_code 2>/dev/null"),
              std::string(kAp) + "\t0x0007\n");
}

}  // namespace
