// The MAC's air time counters seen from the host, on the virtual clock:
// an access point sends an associated station ARP requests and UDP
// datagrams (A-MPDUs through the hardware path), and the pdev's statistics
// of type 38 then give the vdev's two airtime totals (TLV 126, which
// wlanhost prints as "vdev=0 airtime36=T airtime28=T"): both the same, at
// least the air time tshark reckons for every frame the access point sent
// (an A-MPDU under one preamble) and not twice that, and no more than the
// time the capture spans.  The WLAN-interference period of DCS (200 ms)
// meanwhile reports the MAC's channel counters: each period's cycle count
// is the virtual time the period took, its busy time the transmit and
// receive time together, and the transmit time at least the vdev's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *kAp = "02:0a:f5:10:20:31";
constexpr const char *kSta = "02:0a:f5:10:20:40";

/* A WLAN-interference event's differences of the MAC's counters and of
 * its TSF. */
struct period {
    unsigned cycle = 0, busy = 0, tx = 0, rx = 0, tsf_us = 0;
};

std::vector<period> periods(const std::string &out)
{
    std::vector<period> r;
    const std::string key = "interference: WLAN on pdev 1, 5180 MHz: ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        period p;
        unsigned for_us = 0, tsf = 0;
        if (sscanf(out.c_str() + at + key.size(),
                   "cycle %u busy %u tx %u rx %u rx-for-us %u, tsf 0x%x (+%u us)",
                   &p.cycle,
                   &p.busy,
                   &p.tx,
                   &p.rx,
                   &for_us,
                   &tsf,
                   &p.tsf_us) == 7)
            r.push_back(p);
    }
    return r;
}

TEST(VdevAirtimeE2e, TheVdevsAirtimeAndTheMacsChannelCountersCountItsFramesOnTheAir)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string ap = kAp, sta = kSta;
    const std::string script = "wlan up\n"
                               "wmi init vdevs=16 peers=512\n"
                               "vdev create 0 ap mac=" +
                               ap + "\nvdev start 0 freq=5180 width=80\nvdev up 0 bssid=" + ap + "\npeer create 0 " +
                               ap + "\nair place " + sta + "\npeer create 0 " + sta + "\npeer assoc 0 " + sta +
                               " aid=1 qos=1\npeer set 0 " + sta +
                               " 3 1\nwmi echo\n"
                               "pdev dcs 1 200\n"
                               "expect event 0x1D006 timeout=5s\n"
                               "htt stats 38 status=0\n"
                               "data arp 0 " +
                               ap + " " + sta + " expect=completed count=20\ndata udp 0 " + ap + " " + sta +
                               " count=200\nexpect event 0x1D006 timeout=5s\nexpect event 0x1D006 timeout=5s\n"
                               "pdev dcs 0 0\nhtt stats 38 status=0\npeer delete 0 " +
                               sta + "\npeer delete 0 " + ap + "\nvdev down 0\nvdev stop 0\nvdev delete 0\nwlan down\n";
    wlanhost_run::options o;
    o.pcap = true;
    o.before = {"--virtual-clock"};
    const wlanhost_run::result run = wlanhost_run::run("vdev_airtime", script, o);
    ASSERT_EQ(run.code, 0) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0) << run.err;
    const std::vector<wlanhost_lines::vdev_airtime> t = wlanhost_lines::vdev0_airtimes(run.out);
    ASSERT_EQ(t.size(), 2u) << run.out;
    EXPECT_EQ(t[1].a36, t[1].a28) << "both counters count the same air time";
    EXPECT_GT(t[1].a36, t[0].a36) << "the traffic between the requests counted";

    /* tshark's air time of each frame the access point sent and the time
     * of every frame of the capture. */
    std::istringstream rows(
        wlanhost_run::tshark_fields(run.pcap, "-e wlan.ta -e wlan_radio.duration -e frame.time_epoch"));
    unsigned long long own_us = 0, own_frames = 0;
    double first = -1, last = 0;
    for (std::string line; std::getline(rows, line);) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');)
            f.push_back(x);
        ASSERT_EQ(f.size(), 3u) << line;
        const double at = std::stod(f[2]);
        first = first < 0 ? at : first;
        last = at;
        if (f[0] == ap && !f[1].empty()) {
            own_us += std::stoull(f[1]);
            own_frames++;
        }
    }
    ASSERT_GE(own_frames, 220u) << "the datagrams and requests on the air";
    EXPECT_GE(t[1].a36, own_us);
    EXPECT_LE(t[1].a36, 2 * own_us) << "an A-MPDU counts one preamble";
    EXPECT_LE(t[1].a36, (unsigned long long)((last - first) * 1e6) + 1000u) << "no more than the time on the air";

    /* The periods after the first (which has nothing before it). */
    const std::vector<period> p = periods(run.out);
    ASSERT_GE(p.size(), 3u) << run.out;
    unsigned long long tx = 0, rx = 0;
    for (size_t i = 1; i < p.size(); i++) {
        SCOPED_TRACE("period " + std::to_string(i));
        EXPECT_NEAR(p[i].cycle, 200000.0, 2000.0);
        EXPECT_NEAR(p[i].cycle, p[i].tsf_us, 100.0) << "the cycles count the MAC's time";
        EXPECT_EQ(p[i].busy, p[i].tx + p[i].rx) << "the channel was busy with the frames alone";
        tx += p[i].tx;
        rx += p[i].rx;
    }
    EXPECT_GE(tx, t[1].a36 - t[0].a36) << "the vdev's PPDUs are among the MAC's";
    EXPECT_GT(rx, 0u) << "the station's block acks";
}

}  // namespace
