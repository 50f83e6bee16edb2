// BSS colour through the host, on the virtual clock: a station vdev joins
// the air's access point, whose beacons carry an HE Operation element of
// colour 12; a second access point on the same channel uses colour 12
// too.  The station writes its access point's colour to the MAC, and with
// collision detection configured (colour offload, colour detect) its
// passive listens of the channel hear the other BSS: at the end of the
// listen it sends the Event Report frame, which tshark reads from the
// capture as category 10 action 1 to the access point, with the colour
// collision event of colour 12 in its body.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

/* The 802.11 frame of a radiotap record. */
std::vector<uint8_t> dot11_of(const std::vector<uint8_t> &rec)
{
    if (rec.size() < 4)
        return {};
    const size_t rt = (size_t)rec[2] | (size_t)rec[3] << 8;
    return rt <= rec.size() ? std::vector<uint8_t>(rec.begin() + (long)rt, rec.end()) : std::vector<uint8_t>{};
}

TEST(BssColorE2e, AStationReportsAColourCollisionToItsAccessPoint)
{
    const std::string name = "bss_color_station";
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string pcap = test_support::run_path(name + ".pcap");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 color=12\n"
                             "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=obss-b color=12\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "colour offload 1 1\n"
                             "colour detect 1 type=1 period=600 scan=250\n"
                             "sleep 1200ms\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep color\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run(name, {"--virtual-clock", "--pcap", pcap, "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    /* The station writes its access point's colour to the MAC once it
     * hears a beacon, which may come before or after the host's colour
     * commands; the detection itself follows them in order. */
    EXPECT_NE(out.find("whalSetBssColor: parameters bsscolor|en|bss_id = 000c0000"), std::string::npos) << out;
    const char *in_order[] = {
        "colour offload: vdev 1 on",
        "colour detect: vdev 1 type 1 every 600 ms, listen 250 ms, expiry 0 ms",
        "bss color offload: vdev id:1, enable=1",
        "bss color vdev cfg: det_per=600 scan_per=250 expiry_per=0",
        "bss color: obss clr colli det timeout hdlr vdev_id=1",
        "bss color: collission detected for different color vdevId=1 cur color=12 last reported color=0",
        "bss color: check color collision detection vdev_id=1 vdev_mode=1 col_detect=1",
        "bss color: Send evt report vdevId=1, tx_status=0",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }

    const std::string ts = test_support::shell_output(
        "tshark -r " + pcap +
        " -Y 'wlan.fixed.category_code == 10' -T fields -E separator=, -e wlan.fc.type_subtype"
        " -e wlan.fixed.action_code -e wlan.ra -e wlan.ta -e wlan.bssid 2>/dev/null");
    /* Each listen that heard the collision reports it: one or more frames,
     * every one the station's to its access point. */
    size_t frames = 0;
    for (size_t at = 0; at < ts.size();) {
        const size_t end = ts.find('\n', at);
        const std::string line = ts.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_EQ(line, "0x000d,1,02:0a:f5:00:00:01,02:0a:f5:10:20:32,02:0a:f5:00:00:01");
        frames++;
        at = end == std::string::npos ? ts.size() : end + 1;
    }
    EXPECT_GE(frames, 1u) << ts;

    std::vector<uint8_t> body;
    for (const auto &rec : test_support::pcap_frames(pcap)) {
        const std::vector<uint8_t> f = dot11_of(rec);
        if (f.size() >= 48 && f[0] == 0xD0 && f[24] == 10) {
            body.assign(f.begin() + 24, f.begin() + 48);
            break;
        }
    }
    ASSERT_EQ(body.size(), 24u) << "no Event Report frame in the capture";
    const std::vector<uint8_t> head(body.begin(), body.begin() + 8);
    EXPECT_EQ(head, (std::vector<uint8_t>{10, 1, 0, 79, 19, 0, 4, 0}));
    const std::vector<uint8_t> bitmap(body.begin() + 16, body.end());
    EXPECT_EQ(bitmap, (std::vector<uint8_t>{0, 0x10, 0, 0, 0, 0, 0, 0})) << "colour 12 heard";
}

// The air's access point announces its change to colour 17 five beacon
// intervals ahead, counting down; the station applies colour 17 five beacon
// intervals after the TBTT of the first announcing beacon and writes it to
// the MAC.
TEST(BssColorE2e, AStationFollowsItsAccessPointsColourChange)
{
    const std::string name = "bss_color_change";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 color=12\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "colour offload 1 1\n"
                             "sleep 300ms\n"
                             "air color 02:0a:f5:00:00:01 new=17 count=5\n"
                             "sleep 1000ms\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep color\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const char *in_order[] = {
        "whalSetBssColor: parameters bsscolor|en|bss_id = 000c0000",
        "bss color chg ie: new_bss_color=17 countdown=5",
        "bss color: bss clr chg timeout hdlr vdev_id=1",
        "whalSetBssColor: parameters bsscolor|en|bss_id = 00110000",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    const int64_t heard = wlanhost_lines::log_time_us(out, "bss color chg ie: new_bss_color=17 countdown=5");
    const int64_t applied = wlanhost_lines::log_time_us(out, "bss color: bss clr chg timeout hdlr vdev_id=1");
    ASSERT_GE(heard, 0) << out;
    /* The beacon comes at its TBTT, a little later on the air. */
    EXPECT_LE(applied - heard, 5 * 102400);
    EXPECT_GT(applied - heard, 5 * 102400 - 20000);
    /* Later beacons count down the same change and do not move it. */
    EXPECT_EQ(out.find("bss clr chg timeout hdlr"), out.rfind("bss clr chg timeout hdlr")) << out;
}

// The access point disables its colour (its HE Operation's colour-disabled
// bit): the station stops its collision detection until the access point
// enables the colour again, when detection restarts.
TEST(BssColorE2e, AStationStopsDetectionWhileItsAccessPointDisablesTheColour)
{
    const std::string name = "bss_color_off";
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 color=12\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "vdev start 1 freq=5180 width=80\n"
                             "peer create 1 02:0a:f5:00:00:01 type=1\n"
                             "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                             "peer assoc 1 02:0a:f5:00:00:01 aid=1\n"
                             "colour offload 1 1\n"
                             "colour detect 1 type=1 period=600 scan=250\n"
                             "sleep 300ms\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 color=12 color-off=1\n"
                             "sleep 1500ms\n"
                             "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100 color=12\n"
                             "sleep 1000ms\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "log grep color\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const char *in_order[] = {
        "whalSetBssColor: parameters bsscolor|en|bss_id = 000c0000",
        "whalSetBssColor: parameters bsscolor|en|bss_id = 000c0100",
        "bss color: stop color collision detection vdev_id=1",
        "whalSetBssColor: parameters bsscolor|en|bss_id = 000c0000",
        "bss color: restart color collision detection vdev_id=1",
        "bss color: obss clr colli det timeout hdlr vdev_id=1",
    };
    size_t at = 0;
    for (const char *line : in_order) {
        const size_t next = out.find(line, at);
        ASSERT_NE(next, std::string::npos) << line << "\n" << out;
        at = next + 1;
    }
    /* No listen starts while the colour is disabled. */
    const int64_t off = wlanhost_lines::log_time_us(out, "bss_id = 000c0100");
    const size_t on_at = out.find("bss_id = 000c0000", out.find("bss_id = 000c0100"));
    const int64_t on = wlanhost_lines::log_time_us(out.substr(on_at - 200), "bss_id = 000c0000");
    ASSERT_GT(on, off) << out;
    size_t periods = 0;
    const std::string tick = "obss clr colli det timeout hdlr vdev_id=1";
    for (size_t p = out.find(tick); p != std::string::npos; p = out.find(tick, p + 1)) {
        const int64_t t = wlanhost_lines::log_time_us(out.substr(out.rfind('\n', p) + 1), tick);
        EXPECT_FALSE(t > off && t < on) << t << "\n" << out;
        periods += t > on ? 1u : 0u;
    }
    EXPECT_GE(periods, 1u) << "detection restarts with the colour";
}

/* The image times (µs) of every log line holding text. */
std::vector<int64_t> log_times(const std::string &out, const std::string &text)
{
    std::vector<int64_t> t;
    for (size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1))
        t.push_back(wlanhost_lines::log_time_us(out.substr(out.rfind('\n', p) + 1), text));
    return t;
}

/* An access point vdev of colour 9 (vdev parameter 0x8001 bits 24-29)
 * with its own peer, two air access points on its channel, and the
 * host's colour commands; detection runs its passive listens of 5180 MHz
 * for four seconds.  The beacons of the air sit on a 102.4 ms grid, so a
 * 50 ms listen every 200 ms hears them once the listens have drifted onto
 * a beacon time. */
wlanhost_lines::run_result ap_colour_run(const std::string &name, int color_a, int color_b, const std::string &detect,
                                         bool listens = true)
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist\n"
                             "air ap 02:0a:f5:00:00:07 mhz=5180 ssid=obss-a color="
                          << color_a
                          << "\n"
                             "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=obss-b color="
                          << color_b
                          << "\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=80\n"
                             "vdev param 0 0x8001 0x09000000\n"
                             "vdev beacon 0\n"
                             "peer create 0 02:0a:f5:10:20:31\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "colour offload 0 1\n"
                          << detect
                          << "sleep 4000ms\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep color\n"
                          << (listens ? "log grep SCAN_SCH_START\n" : "");
    return wlanhost_lines::run(name, {"--virtual-clock", "--script", script});
}

TEST(BssColorE2e, AnAccessPointListensForOtherBssColoursAndReportsByItsEventType)
{
    const struct {
        const char *what;
        int a, b;
        const char *detect;
        const char *report; /* the decoded event, or null for none */
    } cases[] = {
        {"type 1, a BSS of the own colour",
         5,
         9,
         "colour detect 0 type=1 period=200 scan=50\n",
         "colour report: vdev 0 type 1 colours 5 9"},
        {"type 1, every colour another", 5, 7, "colour detect 0 type=1 period=200 scan=50\n", nullptr},
        /* Type 2 reports what its first listen heard, whatever it is. */
        {"type 2, the colours heard",
         5,
         7,
         "colour detect 0 type=2 period=200 scan=50 expiry=1000\n",
         "colour report: vdev 0 type 2 colours "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("bss_color_ap_") + std::to_string(&c - cases);
        const wlanhost_lines::run_result r = ap_colour_run(name, c.a, c.b, c.detect);
        const std::string out = r.out + r.err;
        if (r.code != 0) {
            ADD_FAILURE() << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
            continue;
        }
        EXPECT_NE(out.find("bss color offload: vdev id:0, enable=1"), std::string::npos) << out;
        /* Each period listens passively on the vdev's channel for the
         * colour scan's requester. */
        const std::vector<int64_t> ticks = log_times(out, "obss clr colli det timeout hdlr vdev_id=0");
        if (ticks.empty()) {
            ADD_FAILURE() << "no listen\n" << out;
            continue;
        }
        for (size_t i = 1; i < ticks.size(); i++)
            EXPECT_EQ(ticks[i] - ticks[i - 1], 200000) << i;
        EXPECT_GE(wlanhost_lines::count_of(out, "requestor_id = 0x1e"), ticks.size()) << out;
        EXPECT_EQ(wlanhost_lines::count_of(out, "<- wmi event 0x2a001"), c.report != nullptr ? 1u : 0u) << out;
        if (c.report == nullptr) {
            /* Nothing to report: the listens go on to the vdev's down. */
            EXPECT_GE(ticks.size(), 15u) << out;
            continue;
        }
        const size_t rep = out.find(c.report);
        if (rep == std::string::npos) {
            ADD_FAILURE() << c.report << "\n" << out;
            continue;
        }
        const std::string colours = out.substr(rep + strlen(c.report), out.find('\n', rep) - rep - strlen(c.report));
        if (c.b != 9)
            EXPECT_TRUE(colours == "none" || colours == "5 7") << colours;
        else
            EXPECT_EQ(colours, "") << "the line names every colour";
        if (c.b != 9)
            EXPECT_EQ(ticks.size(), 1u) << "the first listen reports";
        /* The report ends detection: no period after it. */
        const int64_t stop = wlanhost_lines::log_time_us(
            out.substr(out.find("stop color collision detection vdev_id=0", out.find("check color collision"))),
            "stop color collision detection vdev_id=0");
        for (int64_t t : ticks)
            EXPECT_LT(t, stop);
        EXPECT_LT(ticks.size(), 15u) << out;
    }
}

TEST(BssColorE2e, TypeZeroStopsAnAccessPointsDetectionAndKeepsItsPeriods)
{
    const wlanhost_lines::run_result r = ap_colour_run("bss_color_ap_off",
                                                       5,
                                                       9,
                                                       "colour detect 0 type=1 period=200 scan=50\n"
                                                       "colour detect 0 type=0 period=0 scan=0\n",
                                                       false);
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    EXPECT_TRUE(wlanhost_lines::in_order(out,
                                         {"bss color vdev cfg: det_per=200 scan_per=50 expiry_per=0",
                                          "bss color offload: collision det cmd: vdev id:0, evt_type=0",
                                          "bss color vdev cfg: det_per=200 scan_per=50 expiry_per=0"}));
    EXPECT_EQ(wlanhost_lines::count_of(out, "obss clr colli det timeout hdlr vdev_id=0"), 0u) << out;
    EXPECT_EQ(wlanhost_lines::count_of(out, "<- wmi event 0x2a001"), 0u) << out;
}

/* An access point vdev of colour 9 among 64 air access points on its
 * channel, of colours 0 to 63, beaconing on one grid; each listen of
 * 110 ms holds a beacon time, so every listen hears all 64 colours, and
 * each ends within its 300 ms period. */
wlanhost_lines::run_result all_colours_run(const std::string &name, const std::string &detect)
{
    const std::string script = test_support::run_path(name + ".wlh");
    std::ofstream f(script);
    f << "wlan up\n"
         "wmi init vdevs=16 peers=512\n"
         "scan chanlist\n";
    for (int c = 0; c < 64; c++) {
        char line[96];
        snprintf(line, sizeof line, "air ap 02:0a:f5:00:01:%02x mhz=5180 ssid=obss-%d color=%d\n", c, c, c);
        f << line;
    }
    f << "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
         "vdev start 0 freq=5180 width=80\n"
         "vdev param 0 0x8001 0x09000000\n"
         "vdev beacon 0\n"
         "peer create 0 02:0a:f5:10:20:31\n"
         "vdev up 0 bssid=02:0a:f5:10:20:31\n"
         "colour offload 0 1\n"
      << detect
      << "sleep 2000ms\n"
         "vdev down 0\n"
         "log wait\n"
         "log grep color\n";
    f.close();
    return wlanhost_lines::run(name, {"--seed", "7", "--virtual-clock", "--script", script});
}

// With every colour heard, type 2 holds its report while its expiry is at
// least the detection period (the expiry drops by a period each period)
// and then reports an all-ones bitmap; an expiry already below the period
// reports at the first listen's end, and so does type 1, whose own colour
// is among those heard.  One report, then detection stops.
TEST(BssColorE2e, WithAllSixtyFourColoursHeardTypeTwoReportsOnceItsExpiryFellBelowThePeriod)
{
    const struct {
        const char *what;
        const char *detect;
        size_t periods; /* detection periods up to the report */
        const char *report;
    } cases[] = {
        {"type 2, expiry of three periods",
         "colour detect 0 type=2 period=300 scan=110 expiry=900\n",
         3,
         "colour report: vdev 0 type 2 colours all 64"},
        {"type 2, expiry below a period",
         "colour detect 0 type=2 period=300 scan=110 expiry=100\n",
         1,
         "colour report: vdev 0 type 2 colours all 64"},
        {"type 1", "colour detect 0 type=1 period=300 scan=110\n", 1, "colour report: vdev 0 type 1 colours all 64"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("bss_color_all_") + std::to_string(&c - cases);
        const wlanhost_lines::run_result r = all_colours_run(name, c.detect);
        const std::string out = r.out + r.err;
        if (r.code != 0) {
            ADD_FAILURE() << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
            continue;
        }
        EXPECT_EQ(wlanhost_lines::count_of(out, "<- wmi event 0x2a001"), 1u) << out;
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
        const std::string logged = "color bitmap:32to63 0xffffffff 0to31 0xffffffff";
        const int64_t reported = wlanhost_lines::log_time_us(out, logged);
        if (reported < 0) {
            ADD_FAILURE() << "no all-ones report logged\n" << out;
            continue;
        }
        /* The periods before the report, and none after it: the report
         * ends detection. */
        size_t before = 0, after = 0;
        for (int64_t t : log_times(out, "obss clr colli det timeout hdlr vdev_id=0"))
            (t < reported ? before : after)++;
        EXPECT_EQ(before, c.periods) << out;
        EXPECT_EQ(after, 0u) << out;
        /* Every listen before the report's ended without one. */
        size_t held = 0;
        for (int64_t t : log_times(out, "check color collision detection vdev_id=0"))
            held += t < reported ? 1u : 0u;
        EXPECT_EQ(held, c.periods - 1) << out;
    }
}

}  // namespace
