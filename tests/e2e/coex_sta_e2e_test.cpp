// The coex scheduler beside a station end to end: wlanhost on the virtual
// clock switches the model's Bluetooth controller on and associates a
// station (its up with the BSS peer makes its coex record connected with
// one peer).  With an LE link the algorithm selection chooses the free
// run: BT and WLAN intervals alternate, each of the 30 ms base interval
// (the link leaves WLAN no share), in CXC 0x100 with weight reasons 3 and
// 4; the link's down leaves the policy.  AFH as Bluetooth prints it: the
// station's start takes the BT channels its channel covers, its stop gives
// them back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "chips/int/coex.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/hwio_trace.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;
using wlanhost_lines::read_text;

const char kCoexStaMac[] = "02:0a:f5:10:20:51";
const char kCoexApMac[] = "02:0a:f5:10:20:31";

std::string coex_sta_assoc_lines()
{
    return std::string("peer create 0 ") + kCoexApMac + "\n" + "vdev up 0 bssid=" + kCoexApMac + " aid=1\n" +
           "peer assoc 0 " + kCoexApMac + " aid=1\n";
}

std::string coex_sta_leave_lines() { return std::string("peer delete 0 ") + kCoexApMac + "\n" + "vdev down 0\n"; }

/* The log's time stamps (seconds with microseconds) of the lines holding
 * tag, in microseconds. */
std::vector<uint64_t> coex_sta_stamps_of(const std::string &log, const std::string &tag)
{
    std::vector<uint64_t> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(tag) == std::string::npos)
            continue;
        out.push_back((uint64_t)(std::strtod(line.c_str(), nullptr) * 1e6 + 0.5));
    }
    return out;
}

TEST(CoexStaE2e, AnLeLinkBesideAnAssociatedStationAlternatesBtAndWlanIntervalsAndItsDownLeavesThePolicy)
{
    const std::string script = std::string("wlan up\n"
                                           "bt on\n"
                                           "wmi init vdevs=16 peers=512\n"
                                           "vdev create 0 sta mac=") +
                               kCoexStaMac +
                               "\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n" +
                               coex_sta_assoc_lines() +
                               "bt link 1 profile=le interval=6\n"
                               "sleep 300ms\n"
                               "bt link 1 state=down\n"
                               "sleep 200ms\n" +
                               coex_sta_leave_lines() +
                               "log wait\n"
                               "vdev stop 0\n"
                               "vdev delete 0\n"
                               "wlan down\n";
    const std::string log = test_support::run_path("coex_sta.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_sta", script, {"--virtual-clock"}, false);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt on 9.1",
                          "<- bt gpm 0x0c/0x04 wlan channels: bt channels 25-44 taken",
                          "-> bt link 1 profile=16 state=2",
                          "-> bt link 1 profile=2 state=0",
                          "<- bt gpm 0x0c/0x04 wlan channels: no bt channel taken"}))
        << r.out;

    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l,
                         {"WAL_COEX_VDEV_STATE: Error(0x0) id(0) stimulus(8) vdev_state(0x3) strict_dur_scan(0) "
                          "num_peers(1) pdev(0) chan(2437)",
                          "WAL_COEX_ALGO: algo(0)",
                          "WAL_COEX_SCHED_INTERVAL: Error(0x",
                          "bt_grant(1)",
                          "COEX_BT_INTERVAL_START: Error(0x0) Warn(0x0) bt_intrvl_cnt(0) duration(30000) "
                          "enable_bt_bw_lim(0),mac_id 0",
                          "WAL_COEX_SCHED_INTERVAL: Error(0x0) Warn(0x0) bt_grant(0) bt_duration(30000)",
                          "COEX_WLAN_INTERVAL_START: Error(0x0) Warn(0x0) wlan_intrvl_cnt(0) duration(30000)",
                          "WAL_COEX_SCHED_INTERVAL: Error(0x0) Warn(0x0) bt_grant(1) bt_duration(30000)",
                          "COEX_BT_INTERVAL_START: Error(0x0) Warn(0x0) bt_intrvl_cnt(0) duration(30000)",
                          "WAL_COEX_ALGO: algo(255)"}))
        << l;

    /* On the virtual clock each interval starts 30 ms after the one before,
     * BT and WLAN in turn. */
    const size_t left = l.find("WAL_COEX_ALGO: algo(255)", l.find("COEX_BT_INTERVAL_START:"));
    ASSERT_NE(left, std::string::npos);
    const std::string run = l.substr(0, left);
    const std::vector<uint64_t> bt = coex_sta_stamps_of(run, "COEX_BT_INTERVAL_START:");
    const std::vector<uint64_t> wl = coex_sta_stamps_of(run, "COEX_WLAN_INTERVAL_START:");
    ASSERT_GE(bt.size(), 3u);
    ASSERT_GE(wl.size(), 3u);
    for (size_t i = 0; i < wl.size() && i + 1 < bt.size(); i++) {
        EXPECT_EQ(wl[i] - bt[i], 30000u) << i;
        EXPECT_EQ(bt[i + 1] - wl[i], 30000u) << i;
    }
    EXPECT_EQ(count_of(run, "reason(3) idle_o"), bt.size()) << "each BT interval's weight group";
    EXPECT_EQ(count_of(run, "reason(4) idle_o"), wl.size()) << "each WLAN interval's weight group";
    /* The policy is left: no interval after it, BTSMState 0. */
    EXPECT_EQ(l.find("INTERVAL_START:", left), std::string::npos);
    const size_t mngr = l.rfind("WAL_COEX_MNGR:");
    ASSERT_NE(mngr, std::string::npos);
    EXPECT_NE(l.substr(mngr, 200).find("BTSMState(0x0)"), std::string::npos) << l.substr(mngr, 200);

    /* CXC 0x100: a BT interval pulses bit 1 and then sets bit 0, a WLAN
     * interval clears bit 0; the WLAN share register stays 0. */
    const std::vector<hwio_trace::write> w = hwio_trace::writes(r.out);
    const std::vector<uint32_t> iv = hwio_trace::values_to(w, CXC_INTVL);
    size_t bt_starts = 0, wlan_starts = 0;
    for (size_t i = 0; i + 2 < iv.size(); i++) {
        bt_starts += (iv[i] & 3u) == 2u && (iv[i + 1] & 3u) == 0u && (iv[i + 2] & 3u) == 1u ? 1u : 0u;
        wlan_starts += (iv[i] & 3u) == 1u && (iv[i + 1] & 3u) == 0u && (iv[i + 2] & 3u) == 2u ? 1u : 0u;
    }
    EXPECT_GE(bt_starts, bt.size());
    EXPECT_GE(wlan_starts, wl.size());
    ASSERT_FALSE(iv.empty());
    EXPECT_EQ(iv.back() & 1u, 0u) << "bit 0 clear once the policy is left";
    for (uint32_t v : hwio_trace::values_to(w, CXC_WLAN_SHARE))
        EXPECT_EQ(v, 0u);
}

/* AFH as Bluetooth prints it, one station start and stop per channel:
 * 20 MHz at 2412 takes BT channels 0-19; 2401 MHz takes none but the
 * message is still sent; 40 MHz above at 2412 takes 0-39, 40 MHz below at
 * 2437 takes 5-44; 20 MHz at 2484 takes 72-79 only (the map's end). */
TEST(CoexStaE2e, EachStationStartTakesTheBtChannelsOfItsChannelAndItsStopGivesThemBack)
{
    struct coex_sta_chan {
        const char *start;
        const char *afh;
        const char *taken;
    };
    const coex_sta_chan chans[] = {
        {"freq=2412 width=20", "IsAdd(1) Freq(2412), 2G(1) BW(0), extend(0)", "bt channels 0-19 taken"},
        {"freq=2401 width=20", "IsAdd(1) Freq(2401), 2G(1) BW(0), extend(0)", "no bt channel taken"},
        {"freq=2412 width=40 centre=2422", "IsAdd(1) Freq(2412), 2G(1) BW(1), extend(0)", "bt channels 0-39 taken"},
        {"freq=2437 width=40 centre=2427", "IsAdd(1) Freq(2437), 2G(1) BW(1), extend(0)", "bt channels 5-44 taken"},
        {"freq=2484 width=20", "IsAdd(1) Freq(2484), 2G(1) BW(0), extend(0)", "bt channels 72-79 taken"},
    };
    std::string script = std::string("wlan up\n"
                                     "bt on\n"
                                     "wmi init vdevs=16 peers=512\n"
                                     "vdev create 0 sta mac=") +
                         kCoexStaMac + "\n";
    for (const coex_sta_chan &c : chans)
        script += std::string("vdev start 0 ") + c.start + " streams=2\nsleep 20ms\nvdev stop 0\nsleep 20ms\n";
    /* The log is flushed after an association on 5 GHz, which changes no
     * BT channel. */
    script += "vdev start 0 freq=5180 width=20 streams=2\n" + coex_sta_assoc_lines() + coex_sta_leave_lines() +
              "log wait\nvdev stop 0\nvdev delete 0\nwlan down\n";
    const std::string log = test_support::run_path("coex_sta_afh.log");
    unlink(log.c_str());
    const auto r = wlanhost_traced::run("coex_sta_afh", script, {"--virtual-clock"}, false);
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<std::string> host{"-> bt on 9.1"}, fw;
    for (const coex_sta_chan &c : chans) {
        host.push_back(std::string("<- bt gpm 0x0c/0x04 wlan channels: ") + c.taken);
        host.push_back("<- bt gpm 0x0c/0x04 wlan channels: no bt channel taken");
        fw.push_back(std::string("COEX_UPDATE_AFH: ") + c.afh);
        std::string removed = c.afh;
        removed.replace(removed.find("IsAdd(1)"), 8, "IsAdd(0)");
        fw.push_back("COEX_UPDATE_AFH: " + removed);
    }
    EXPECT_TRUE(in_order(r.out, host)) << r.out;
    const std::string l = read_text(log);
    EXPECT_TRUE(in_order(l, fw)) << l;
}

}  // namespace
