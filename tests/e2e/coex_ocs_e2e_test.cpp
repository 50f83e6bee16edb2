// Off-channel slots for Bluetooth beside a station, end to end on the
// virtual clock: a station associated on 2437 MHz and an A2DP link that
// Bluetooth reports active make the coex algorithm OCS (4); the WLAN coex
// policy asks the resource manager for BT's periodic slot with the shaped
// duration and interval, the resource manager grants the slots at that
// interval, and the station's vdev is paused for each slot and resumed at
// its end (the decoded log).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

namespace {

/* The log's lines holding tag: their stamps (µs) and their text from the
 * tag on. */
struct tagged {
    uint64_t at_us;
    std::string text;
};

std::vector<tagged> lines_with(const std::string &log, const std::string &tag)
{
    std::vector<tagged> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(tag);
        if (at != std::string::npos)
            out.push_back({(uint64_t)(std::strtod(line.c_str(), nullptr) * 1e6 + 0.5), line.substr(at)});
    }
    return out;
}

TEST(CoexOcsE2e, AnActiveA2dpLinkBesideAStationGetsPeriodicSlotsEachPausingTheStation)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "scan chanlist\n"
                               "air ap 02:0a:f5:00:00:01 mhz=2437 ssid=air-ap interval=100\n"
                               "vdev create 0 sta mac=02:0a:f5:10:20:51\n"
                               "vdev start 0 freq=2437 width=20 streams=2\n"
                               "peer create 0 02:0a:f5:00:00:01 type=1\n"
                               "vdev up 0 bssid=02:0a:f5:00:00:01 aid=1\n"
                               "peer assoc 0 02:0a:f5:00:00:01 aid=1\n"
                               "bt link 1 profile=a2dp interval=12\n"
                               "bt status 1 state=1 kind=2\n"
                               "sleep 450ms\n"
                               "bt status 1 state=0 kind=2\n"
                               "bt link 1 state=down\n"
                               "sleep 50ms\n"
                               "log wait\n"
                               "wlan down\n";
    wlanhost_run::options o;
    o.before = {"--virtual-clock"};
    const wlanhost_run::result r = wlanhost_run::run("coex_ocs", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log = wlanhost_lines::read_text(r.log);
    ASSERT_TRUE(wlanhost_lines::in_order(log, {"WAL_COEX_ALGO: algo(4)", "COEX_TRF_SHAPE_OCS: ", "WLAN_OCS_REQ: "}))
        << log;

    /* The shaped slot and the request the policy made for it. */
    unsigned intvl = 0, dur = 0, req = 0;
    const std::vector<tagged> shape = lines_with(log, "COEX_TRF_SHAPE_OCS: ");
    ASSERT_EQ(std::sscanf(shape.at(0).text.c_str(), "COEX_TRF_SHAPE_OCS: interval(%u) Dur(%u)", &intvl, &dur), 2);
    const std::vector<tagged> ocs = lines_with(log, "WLAN_OCS_REQ: ");
    const size_t b = ocs.at(0).text.find("bt_req(0x");
    ASSERT_NE(b, std::string::npos) << ocs[0].text;
    ASSERT_EQ(std::sscanf(ocs[0].text.c_str() + b, "bt_req(0x%x)", &req), 1);
    char addr[24];
    std::snprintf(addr, sizeof addr, "0x%x", req);
    /* The resource manager's start of it: its identity line, then its
     * times. */
    const size_t started = log.find(std::string("CHREQ_START: chreq=") + addr + " ");
    ASSERT_NE(started, std::string::npos) << addr;
    const size_t times = log.find("CHREQ_START: start_tsf=", started);
    ASSERT_NE(times, std::string::npos);
    char want[80];
    std::snprintf(want, sizeof want, "dur_usec=%u interval=%u ", dur, intvl);
    EXPECT_EQ(log.compare(log.find(" dur_usec=", times) + 1, std::strlen(want), want), 0) << log.substr(times, 160);

    /* Its slots: granted at the requested interval (the first one waits
     * for the station's own home-channel request), each completed within
     * the slot. */
    std::vector<uint64_t> grants, ends;
    for (const tagged &t : lines_with(log, "CHREQ_GRANT cur_time="))
        if (t.text.find(std::string("chreq=") + addr) != std::string::npos)
            grants.push_back(t.at_us);
    for (const tagged &t : lines_with(log, "RESMGR_OCS_CHREQ_COMPLETE "))
        if (t.text.find(std::string("ch_req_addr = ") + addr) != std::string::npos)
            ends.push_back(t.at_us);
    ASSERT_GE(grants.size(), 4u) << log;
    ASSERT_GE(ends.size(), grants.size() - 1);
    for (size_t i = 2; i < grants.size(); i++) {
        /* On the period's grid from the second slot on, give or take the
         * resource manager's timer step (100 µs), without drift. */
        const int64_t off = (int64_t)grants[i] - (int64_t)(grants[1] + (i - 1) * intvl);
        EXPECT_LE(off < 0 ? -off : off, 200) << i;
    }
    /* The station's vdev: paused as each slot begins, resumed at its end,
     * before the next. */
    const std::vector<tagged> pauses = lines_with(log, "wlan_vdev_pause for vdev_id 0 ");
    const std::vector<tagged> resumes = lines_with(log, "wlan_vdev_unpause for vdev_id 0 ");
    for (size_t i = 0; i < grants.size() && i < ends.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_LE(ends[i] - grants[i], dur);
        const uint64_t since = i == 0 ? grants[0] - intvl : ends[i - 1];
        bool paused = false, resumed = false;
        for (const tagged &p : pauses)
            paused |= p.at_us > since && p.at_us <= grants[i];
        for (const tagged &u : resumes)
            resumed |=
                u.at_us >= ends[i] && u.at_us - ends[i] <= 100 && (i + 1 >= grants.size() || u.at_us < grants[i + 1]);
        EXPECT_TRUE(paused) << grants[i];
        EXPECT_TRUE(resumed) << ends[i];
    }
}

}  // namespace
