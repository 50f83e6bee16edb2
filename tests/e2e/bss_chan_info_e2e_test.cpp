// The MAC's channel counters seen from the host through the BSS channel
// information request (0x402d, wlanhost's "pdev chan-info"), on the
// virtual clock: an access point sends an associated station ARP requests
// and UDP datagrams between two requests.  The totals of the second
// answer (event 0x4019) hold the transmit time of every data frame
// tshark sees the access point send; between the answers the transmit
// time holds the vdev's air time (the pdev's statistics of type 38, taken
// inside the same span), the receive time the station's answers, the
// medium was busy with exactly these frames, and the cycles counted at
// least that much time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";

struct chan_info {
    int noise = 0;
    unsigned mhz = 0;
    unsigned long long cycle = 0, busy = 0, tx = 0, rx = 0, rx_bss = 0;
};

std::vector<chan_info> answers(const std::string &out)
{
    std::vector<chan_info> r;
    const std::string key = "bss chan info pdev 1: ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        chan_info c;
        if (sscanf(out.c_str() + at + key.size(),
                   "%u MHz noise %d dBm cycle %llu busy %llu tx %llu rx %llu rx-bss %llu",
                   &c.mhz,
                   &c.noise,
                   &c.cycle,
                   &c.busy,
                   &c.tx,
                   &c.rx,
                   &c.rx_bss) == 7)
            r.push_back(c);
    }
    return r;
}

/* An access point on 5180 MHz at 80 MHz with a QoS station, on the
 * virtual clock with the air's capture: the commands before, 20 ARPs and
 * 200 UDP datagrams to the station, the commands after, then the teardown. */
wlanhost_run::result traffic_run(const char *name, const std::string &before, const std::string &after)
{
    const std::string ap = kAp, sta = kSta;
    const std::string script = "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" + ap +
                               "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " + ap +
                               "\nair place " + sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
                               " aid=1 qos=1\npeer set 0 " + sta + " 3 1\n" + before + "data arp 0 " + ap + " " + sta +
                               " expect=completed count=20\ndata udp 0 " + ap + " " + sta + " count=200\n" + after +
                               "peer delete 0 " + sta + "\npeer delete 0 " + ap +
                               "\nvdev down 0\nvdev stop 0\nvdev delete 0\nwlan down\n";
    wlanhost_run::options o;
    o.pcap = true;
    o.before = {"--virtual-clock"};
    return wlanhost_run::run(name, script, o);
}

/* The data frames ta sent in the capture that tshark's display filter
 * takes (every frame with no filter), with their air time as tshark
 * reckons it. */
void filtered_airtime(const std::string &pcap, const std::string &filter, const std::string &ta, unsigned long long &us,
                      unsigned long long &frames)
{
    const std::string display = filter.empty() ? "" : "-Y " + filter + " ";
    std::istringstream rows(
        wlanhost_run::tshark_fields(pcap, display + "-e wlan.ta -e wlan.fc.type -e wlan_radio.duration"));
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            f.push_back(x);
        ASSERT_EQ(f.size(), 3u) << line;
        if (f[0] == ta && f[1] == "2" && !f[2].empty()) {
            us += std::stoull(f[2]);
            frames++;
        }
    }
}

/* The data frames ta sent in the capture and their air time. */
void data_airtime(const std::string &pcap, const std::string &ta, unsigned long long &us, unsigned long long &frames)
{
    filtered_airtime(pcap, "", ta, us, frames);
}

TEST(BssChanInfoE2e, TheHostReadsTheMacsChannelCountersMoveWithItsFramesOnTheAir)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = kAp, sta = kSta;
    const wlanhost_run::result run = traffic_run("bss_chan_info",
                                                 "wmi echo\npdev chan-info\nhtt stats 38 status=0\n",
                                                 "wmi echo\nhtt stats 38 status=0\npdev chan-info\n");
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const std::vector<chan_info> c = answers(run.out);
    const std::vector<wlanhost_lines::vdev_airtime> vdev = wlanhost_lines::vdev0_airtimes(run.out);
    ASSERT_EQ(c.size(), 2u) << run.out;
    ASSERT_EQ(vdev.size(), 2u) << run.out;
    EXPECT_EQ(c[1].mhz, 5180u);

    /* Every data frame the access point sent, as tshark reckons its air
     * time, is in the transmit total. */
    unsigned long long data_us = 0, data_frames = 0;
    data_airtime(run.pcap, ap, data_us, data_frames);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(data_frames, 220u) << "the requests and datagrams on the air";
    EXPECT_GE(c[1].tx, data_us);

    /* Between the two answers. */
    const unsigned long long cycle = c[1].cycle - c[0].cycle, busy = c[1].busy - c[0].busy, tx = c[1].tx - c[0].tx,
                             rx = c[1].rx - c[0].rx, rx_bss = c[1].rx_bss - c[0].rx_bss;
    ASSERT_GE(c[1].cycle, c[0].cycle);
    ASSERT_GE(c[1].tx, c[0].tx);
    EXPECT_GE(tx, vdev[1].a36 - vdev[0].a36) << "the vdev's air time inside the span is among the MAC's";
    EXPECT_GT(vdev[1].a36, vdev[0].a36);
    EXPECT_GT(rx, 0u) << "the station's block acks";
    EXPECT_LE(rx_bss, rx) << "the frames from the own BSS are among those heard";
    EXPECT_EQ(busy, tx + rx) << "the medium was busy with the frames alone";
    EXPECT_GE(cycle, busy) << "the cycles count the time on the channel";
}

/* The device records of the statistics reports (0x16001, "wmi stats 4"):
 * CCA busy, transmit and own-BSS receive time in 1/320 µs, low 32 bits. */
struct dev_counters {
    unsigned busy = 0, tx = 0, rx_bss = 0;
};

std::vector<dev_counters> device_records(const std::string &out)
{
    std::vector<dev_counters> r;
    const std::string key = "; device cca busy ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        dev_counters d;
        if (sscanf(out.c_str() + at + key.size(), "%u tx %u rx-bss %u", &d.busy, &d.tx, &d.rx_bss) == 3)
            r.push_back(d);
    }
    return r;
}

/* The statistics report's device record moves with the same counters as
 * the BSS channel information: each report is read between two channel
 * information answers, so what the record gained from the first report to
 * the second, taken back to microseconds, lies between what the channel
 * information gained inside and around the two reports; and it holds the
 * air time of the data frames the access point sent in between. */
TEST(BssChanInfoE2e, TheStatisticsReportsDeviceCountersMoveWithTheChannelInformation)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = kAp, sta = kSta;
    const std::string around = "wmi echo\npdev chan-info\nwmi stats 4\npdev chan-info\n";
    const wlanhost_run::result run = traffic_run("bss_chan_info_dev", around, around);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const std::vector<chan_info> c = answers(run.out);
    const std::vector<dev_counters> d = device_records(run.out);
    ASSERT_EQ(c.size(), 4u) << run.out;
    ASSERT_EQ(d.size(), 2u) << run.out;

    const double scale = 320.0;
    struct counter {
        const char *name;
        unsigned d0, d1;
        unsigned long long chan_info::*field;
    };
    const counter counters[] = {
        {"busy", d[0].busy, d[1].busy, &chan_info::busy},
        {"tx", d[0].tx, d[1].tx, &chan_info::tx},
        {"rx-bss", d[0].rx_bss, d[1].rx_bss, &chan_info::rx_bss},
    };
    for (const counter &k : counters) {
        SCOPED_TRACE(k.name);
        const unsigned gained = k.d1 - k.d0; /* modulo 2^32, as the host reads the record */
        EXPECT_EQ(gained % 320u, 0u) << "whole microseconds";
        const double us = gained / scale;
        EXPECT_GE(us, (double)(c[2].*k.field - c[1].*k.field));
        EXPECT_LE(us, (double)(c[3].*k.field - c[0].*k.field));
    }

    /* The data frames the access point sent between the reports. */
    unsigned long long data_us = 0, data_frames = 0;
    data_airtime(run.pcap, ap, data_us, data_frames);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(data_frames, 220u) << "the requests and datagrams on the air";
    EXPECT_GE((d[1].tx - d[0].tx) / scale, (double)data_us);
    EXPECT_GT(d[1].rx_bss - d[0].rx_bss, 0u) << "the station's answers";
}

/* The first vdev up on the MAC takes the MAC's CCA snapshot: the device
 * record counts from that up.  A first access point carries 200 UDP
 * datagrams and goes away; the BSS channel information is read; a second
 * access point comes up on the same MAC and sends 20 ARP requests, and the
 * statistics report follows between two more channel information
 * answers.  Its counters hold the air time of every ARP frame the access
 * point sent, yet no more than the channel information gained from before
 * the second up to after the report: nothing of the first BSS's traffic. */
TEST(BssChanInfoE2e, TheDeviceRecordCountsFromTheFirstVdevUpOnTheMac)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = kAp, sta = kSta;
    const std::string bss = "vdev create 0 ap mac=" + ap + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap +
                            "\npeer create 0 " + ap + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
                            " aid=1 qos=1\npeer set 0 " + sta + " 3 1\n";
    const std::string down =
        "peer delete 0 " + sta + "\npeer delete 0 " + ap + "\nvdev down 0\nvdev stop 0\nvdev delete 0\n";
    const std::string script = "wlan up\nwmi init vdevs=16 peers=512\nair place " + sta + "\n" + bss + "data udp 0 " +
                               ap + " " + sta + " count=200\nwmi echo\nwmi stats 4\n" + down +
                               "wmi echo\npdev chan-info\n" + bss + "data arp 0 " + ap + " " + sta +
                               " expect=completed count=20\nwmi echo\npdev chan-info\nwmi stats 4\npdev chan-info\n" +
                               down + "wlan down\n";
    wlanhost_run::options o;
    o.pcap = true;
    o.before = {"--virtual-clock"};
    const wlanhost_run::result run = wlanhost_run::run("bss_chan_info_first_up", script, o);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const std::vector<chan_info> c = answers(run.out);
    const std::vector<dev_counters> d = device_records(run.out);
    ASSERT_EQ(c.size(), 3u) << run.out;
    ASSERT_EQ(d.size(), 2u) << run.out;

    unsigned long long arp_us = 0, arp_frames = 0, udp_us = 0, udp_frames = 0;
    filtered_airtime(run.pcap, "arp", ap, arp_us, arp_frames);
    filtered_airtime(run.pcap, "udp", ap, udp_us, udp_frames);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(arp_frames, 20u) << "the requests on the air";
    ASSERT_GE(udp_frames, 200u) << "the datagrams on the air";
    ASSERT_GT(udp_us, arp_us) << "the first BSS kept the medium busy longer than the second";

    const double scale = 320.0;
    struct counter {
        const char *name;
        unsigned rec;
        unsigned long long chan_info::*field;
        unsigned long long at_least;
    };
    const counter counters[] = {
        {"busy", d[1].busy, &chan_info::busy, arp_us},
        {"tx", d[1].tx, &chan_info::tx, arp_us},
        {"rx-bss", d[1].rx_bss, &chan_info::rx_bss, 1},
    };
    for (const counter &k : counters) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.rec % 320u, 0u) << "whole microseconds";
        const double us = k.rec / scale;
        EXPECT_GE(us, (double)k.at_least) << "the second BSS's frames";
        EXPECT_LE(us, (double)(c[2].*k.field - c[0].*k.field)) << "counted from the second up on";
    }
    EXPECT_GE(d[0].tx / scale, (double)udp_us) << "the first BSS's record held its own traffic";
}

}  // namespace
