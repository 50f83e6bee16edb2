// The packet generator end to end, two processes: wlanhost brings WLAN up
// in firmware mode 1 (or 0) and starts an access point's vdev; the image's
// driver (tests/e2e/partner/pktgen_driver.cpp) plays the factory test's
// transmit command on pdev 0 once the pdev is on the vdev's channel.  The
// frames go from the generator's ring through the MAC model onto the air
// and into wlanhost's capture, which tshark reads; the driver's lines say
// what the generator left (counts, pool, cookies, the stop's delta).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/image_proc.h"
#include "hostlink/air_radiotap.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace pktgen_test {

constexpr const char *kDa = "02:0a:f5:10:20:50";
constexpr const char *kSa = "02:0a:f5:10:20:30";
constexpr const char *kBssid = "02:0a:f5:10:20:31";
constexpr const char *kMarker = "02:0a:f5:10:20:5f";

struct pg_run {
    wlanhost_lines::run_result r;
    std::string pcap;
};

/* wlanhost on the virtual clock with the driver's image: WLAN up in mode,
 * the access point's vdev on 5180 MHz, then the marker frame awaited (or,
 * without a marker, the vdev up and two echoes, well after the driver's
 * refused start). */
pg_run run_pktgen(const std::string &name, uint32_t mode, const std::string &args, bool marker = true,
                  const std::string &rx_pcap = "", const std::string &before_wait = "", const std::string &after = "")
{
    pg_run out;
    const std::string script = test_support::run_path(name + ".wlh");
    out.pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << "wlan up" << (mode != 0 ? " mode=" + std::to_string(mode) : std::string()) << "\n"
                          << "wmi init vdevs=16 peers=512\n"
                          << "vdev create 0 ap mac=" << kBssid << "\n"
                          << "vdev start 0 freq=5180 width=20 streams=2\n"
                          << before_wait
                          << (marker
                                  ? std::string("air wait ") + kMarker + "\n"
                                  : std::string("vdev beacon 0\nvdev up 0 bssid=") + kBssid + "\nwmi echo\nwmi echo\n")
                          << (rx_pcap.empty() ? "" : "air rx-pcap\nwmi echo\nwmi echo\n") << after;
    std::vector<std::string> opts = {"--virtual-clock",
                                     "--script",
                                     script,
                                     "--pcap",
                                     out.pcap,
                                     "--timeout",
                                     "60",
                                     "--log",
                                     test_support::run_path(name + ".log")};
    if (!rx_pcap.empty())
        opts.insert(opts.end(), {"--rx-pcap", rx_pcap});
    opts.push_back(WLANFW_INT_MLO_PATH);
    auto p = wlanhost_run::start(opts, {{"PKTGEN_DRIVER", "1"}, {"PKTGEN_ARGS", args}});
    if (!p)
        return out;
    out.r.code = p->wait_exit(std::chrono::seconds(180)).value_or(-1);
    out.r.out = p->out();
    out.r.err = p->err();
    return out;
}

/* The driver's last line starting with prefix. */
std::string drv_line(const std::string &out, const std::string &prefix)
{
    std::string found;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        const size_t at = l.find("image: " + prefix);
        if (at != std::string::npos)
            found = l.substr(at + 7);
    }
    return found;
}

std::string field(const std::string &line, const std::string &key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

/* tshark's fields of each data frame to the generator's destination. */
std::vector<std::vector<std::string>> frames_of(const std::string &pcap, const std::string &fields)
{
    std::vector<std::vector<std::string>> v;
    const std::string out = test_support::shell_output("tshark -r " + pcap + " -Y 'wlan.fc.type==2 && wlan.da==" + kDa +
                                                       "' -T fields -E 'separator=|' " + fields + " 2>/dev/null");
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        v.push_back(test_support::split_fields(l, '|'));
    return v;
}

/* Expert and malformed marks tshark gives any frame of the capture. */
std::string tshark_warnings(const std::string &pcap)
{
    return test_support::shell_output("tshark -r " + pcap +
                                      " -Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number"
                                      " 2>/dev/null");
}

struct header_case {
    const char *name;
    const char *args;
    const char *fc;              /* wlan.fc as tshark prints it */
    std::vector<const char *> a; /* receiver, transmitter, destination, source as tshark names them */
    const char *qos;             /* wlan.qos, "" without QoS */
    const char *sec_field;       /* a tshark field the security header must give */
    const char *sec_value;
    const char *iv_field; /* its packet number, the frame's sequence number */
    int iv_digits;        /* hex digits tshark prints of it */
};

class PktgenHeaders : public ::testing::TestWithParam<header_case> {};

/* Each request's frames: 20 data frames (and the marker), none tshark
 * calls malformed or warns about, the frame control, the DS bits' address
 * order, QoS control and security header the request asks for, sequence
 * numbers rising by one from 1, 6 Mbit/s in radiotap; the run ends with
 * every packet back in the pool, every cookie clear, one message 81 and a
 * stop delta of 20 frames. */
TEST_P(PktgenHeaders, FramesOnTheAirAsTsharkReadsThem)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const header_case &c = GetParam();
    pg_run run = run_pktgen(std::string("pktgen_") + c.name, 1, std::string("count=20 len=1000 mode=2 ") + c.args);
    ASSERT_EQ(run.r.code, 0) << run.r.out << run.r.err;
    EXPECT_EQ(drv_line(run.r.out, "pg-drv thread="), "pg-drv thread=1");
    EXPECT_EQ(drv_line(run.r.out, "pg-drv start="), "pg-drv start=0");
    EXPECT_EQ(drv_line(run.r.out, "pg-drv rxf21="), "pg-drv rxf21=0") << "the start sets receive filter kind 1";
    const std::string done = drv_line(run.r.out, "pg-drv done");
    EXPECT_EQ(field(done, "completed"), "20") << done;
    EXPECT_EQ(field(done, "tx"), "20") << done;
    EXPECT_EQ(field(done, "inuse"), "0") << done;
    EXPECT_EQ(field(done, "msgs"), "1") << done;
    EXPECT_EQ(field(done, "bad"), "0") << done;
    EXPECT_NE(drv_line(run.r.out, "pg-drv end"), "");

    EXPECT_EQ(tshark_warnings(run.pcap), "");
    const auto f = frames_of(run.pcap,
                             std::string("-e wlan.fc -e wlan.seq -e radiotap.datarate -e wlan.ra -e wlan.ta -e "
                                         "wlan.da -e wlan.sa -e wlan.qos -e ") +
                                 c.sec_field + " -e " + c.iv_field);
    ASSERT_EQ(f.size(), 20u);
    for (size_t i = 0; i < f.size(); i++) {
        ASSERT_GE(f[i].size(), 10u);
        EXPECT_EQ(f[i][0], c.fc) << i;
        EXPECT_EQ(f[i][1], std::to_string(i + 1)) << i;
        EXPECT_EQ(f[i][2], "6") << i;
        EXPECT_EQ(std::vector<std::string>(f[i].begin() + 3, f[i].begin() + 7),
                  std::vector<std::string>(c.a.begin(), c.a.end()))
            << i;
        EXPECT_EQ(f[i][7], c.qos) << i;
        EXPECT_EQ(f[i][8], c.sec_value) << i;
        char iv[24] = "";
        if (c.iv_digits != 0)
            snprintf(iv, sizeof iv, c.iv_digits == 12 ? "0x%0*zX" : "0x%0*zx", c.iv_digits, i + 1);
        EXPECT_EQ(f[i][9], iv) << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Requests, PktgenHeaders,
    ::testing::Values(
        header_case{"ap", "", "0x0802", {kDa, kBssid, kDa, kSa}, "", "wlan.fc.protected", "0", "wlan.wep.iv", 0},
        header_case{"sta_qos", "role=1 qos=1", "0x8801", {kBssid, kSa, kDa, kSa}, "0x0000", "wlan.fc.protected", "0",
                    "wlan.wep.iv", 0},
        header_case{"wep_key2", "sec=1 key=2", "0x0842", {kDa, kBssid, kDa, kSa}, "", "wlan.wep.key", "2", "wlan.wep.iv",
                    6},
        header_case{"wds_ccmp", "role=2 sec=4 key=1", "0x0843", {kBssid, kSa, kDa, kSa}, "", "wlan.wep.key", "1",
                    "wlan.ccmp.extiv", 12},
        header_case{"gcmp", "sec=5", "0x0842", {kDa, kBssid, kDa, kSa}, "", "wlan.wep.key", "0", "wlan.ccmp.extiv", 12},
        header_case{"tkip", "sec=6 key=3", "0x0842", {kDa, kBssid, kDa, kSa}, "", "wlan.wep.key", "3", "wlan.tkip.extiv",
                    12}),
    [](const ::testing::TestParamInfo<header_case> &i) { return std::string(i.param.name); });
// clang-format on

/* A rolling fragment number: 0, 1, 2, ... on consecutive frames. */
TEST(PktgenE2e, FragmentNumberRollsWhenAsked)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    pg_run run = run_pktgen("pktgen_frag", 1, "count=20 len=200 mode=2 frag=1");
    ASSERT_EQ(run.r.code, 0) << run.r.out << run.r.err;
    const auto f = frames_of(run.pcap, "-e wlan.frag -e wlan.seq");
    ASSERT_EQ(f.size(), 20u);
    for (size_t i = 0; i < f.size(); i++)
        EXPECT_EQ(f[i][0], std::to_string(i % 16)) << i;
}

/* An endless request keeps the ring filled until the stop: more frames
 * than the pool holds go out, never more in flight than the pdev's
 * pending limit, refills come through signal 3 and a second start while
 * it runs is refused; the stop flushes the TIDs and the run ends with
 * everything back.  Then bad completions are dropped, not fatal. */
TEST(PktgenE2e, EndlessRunKeepsTheRingFilledUntilTheStop)
{
    pg_run run = run_pktgen("pktgen_endless",
                            1,
                            "count=endless len=300 mode=1 stop=600 bad=1 peer=1",
                            true,
                            "",
                            std::string("peer create 0 ") + kDa + "\n",
                            "vdev down 0\nlog wait\n");
    ASSERT_EQ(run.r.code, 0) << run.r.out << run.r.err;
    const std::string done = drv_line(run.r.out, "pg-drv done");
    ASSERT_NE(done, "") << run.r.out;
    const uint32_t completed = (uint32_t)std::stoul(field(done, "completed"));
    EXPECT_GE(completed, 600u);
    EXPECT_EQ(field(done, "posted"), field(done, "completed"));
    /* The stop's delta: what the MAC had sent when the stop came. */
    EXPECT_GE(std::stoul(field(done, "tx")), 600u);
    EXPECT_LE(std::stoul(field(done, "tx")), completed);
    EXPECT_LE(std::stoul(field(done, "peak")), std::stoul(field(done, "max")));
    EXPECT_NE(field(done, "refills"), "0");
    EXPECT_LT(std::stoul(field(done, "minrefill")), std::stoul(field(done, "max")));
    EXPECT_EQ(field(done, "inuse"), "0");
    EXPECT_EQ(field(done, "msgs"), "1");
    EXPECT_EQ(field(done, "again"), "2");
    /* The image's log: the second start only logged, the stop, its flush
     * of every TID of the destination's peer, and the end of the run. */
    const std::string log = wlanhost_lines::read_text(test_support::run_path("pktgen_endless.log"));
    EXPECT_NE(log.find("pktgen_data_tx_start_msg_send  dev->running=0x1"), std::string::npos) << log;
    EXPECT_NE(log.find("pktgen_data_tx_stop_msg_send"), std::string::npos) << log;
    const size_t flush = log.find("_wal_peer_flush_tids: send msg to SCHED_ALGO");
    ASSERT_NE(flush, std::string::npos) << log;
    const std::string flush_line = log.substr(flush, log.find('\n', flush) - flush);
    EXPECT_NE(flush_line.find("tid_bitmap=0x1ffff"), std::string::npos) << flush_line;
    EXPECT_NE(flush_line.find("reason=0x200 ctrl_flags=0x1"), std::string::npos) << flush_line;
    EXPECT_NE(log.find("Tx done MAC id 0"), std::string::npos) << log;
    /* Completions the MAC writes out of range are counted and dropped; the
     * image goes on (the marker run after them ends). */
    EXPECT_EQ(drv_line(run.r.out, "pg-drv bad="), "pg-drv bad=2 inuse=0");
    EXPECT_NE(drv_line(run.r.out, "pg-drv end"), "");
}

/* A station's data frame to the access point on 5180 MHz at -45 dBm,
 * its FCS failed when bad. */
std::vector<uint8_t> rx_record(uint16_t seq, bool bad)
{
    std::vector<uint8_t> f = {0x08,
                              0x01,
                              0x00,
                              0x00,
                              0x02,
                              0x0A,
                              0xF5,
                              0x10,
                              0x20,
                              0x31,
                              0x02,
                              0x0A,
                              0xF5,
                              0x10,
                              0x20,
                              0x60,
                              0x02,
                              0x0A,
                              0xF5,
                              0x10,
                              0x20,
                              0x50,
                              (uint8_t)(seq << 4),
                              (uint8_t)(seq >> 4),
                              0xAA,
                              0xAA,
                              0x03,
                              0x00,
                              0x00,
                              0x00,
                              0x88,
                              0xB5};
    f.resize(100, 0x5A);
    hostlink::air_phy phy;
    phy.mcs = 3; /* OFDM 6 Mbit/s */
    hostlink::air_rx_report rep;
    rep.signal = rep.chain[0] = -45;
    rep.noise = -95;
    rep.bad_fcs = bad;
    std::vector<uint8_t> r = hostlink::air_radiotap(0, 5180, &phy, 0, &rep);
    r.insert(r.end(), f.begin(), f.end());
    return r;
}

/* The factory test's receive counters: none counted gives RSSI -128; then
 * 30 frames of which 5 fail their FCS give 25 and 5 against the base of
 * the start, with their RSSI; the per-user arrays only with the option. */
TEST(PktgenE2e, ReceiveCountersAgainstTheStart)
{
    std::vector<std::vector<uint8_t>> records;
    for (uint16_t i = 0; i < 30; i++)
        records.push_back(rx_record(i, i % 6 == 5));
    const std::string in = test_support::run_path("pktgen_rx_in.pcap");
    ASSERT_TRUE(test_support::pcap_write_bytes(in, test_support::pcap_bytes(records, 127, true)));
    pg_run run = run_pktgen("pktgen_rx", 1, "count=20 len=1000 mode=2 rx=30", true, in);
    ASSERT_EQ(run.r.code, 0) << run.r.out << run.r.err;
    EXPECT_EQ(drv_line(run.r.out, "pg-drv rx0"), "pg-drv rx0 ok=0 fail=0 rssi=-128");
    EXPECT_EQ(drv_line(run.r.out, "pg-drv rx "), "pg-drv rx ok=25 fail=5 rssi=-45 users=0/0 ofdma=25/5") << run.r.out;
}

/* In mode 0 there is no "PKTGEN" thread and the start is refused: no
 * generator frame goes on the air. */
TEST(PktgenE2e, MissionModeNeverServesTheStart)
{
    /* The start comes once the pdev is attached, five WMI exchanges before
     * the script ends. */
    pg_run run = run_pktgen("pktgen_mode0", 0, "count=20 len=1000 mode=2 mhz=0", false);
    ASSERT_EQ(run.r.code, 0) << run.r.out << run.r.err;
    EXPECT_EQ(drv_line(run.r.out, "pg-drv thread="), "pg-drv thread=0");
    EXPECT_EQ(drv_line(run.r.out, "pg-drv start="), "pg-drv start=1");
    EXPECT_EQ(drv_line(run.r.out, "pg-drv rxf21="), "pg-drv rxf21=1") << "a refused start leaves the filter";
    EXPECT_EQ(drv_line(run.r.out, "pg-drv done"), "");
    EXPECT_EQ(wlanhost_lines::count_of(run.r.out, std::string("ra ") + kDa), 0u);
}

}  // namespace pktgen_test
