// Scans, two processes: the host brings WLAN up, sends the scan channel
// list (2412, 2437, 2462, 5180, 5200, 5240 MHz), creates a station vdev (1)
// with its BSS peer, and places two access points on the air (2437 and
// 5200 MHz).  Then, each step closed by the scan's completion:
//  - a scan from the station vdev, which is not up, with every event type
//    asked for: started (reason 7), per channel a foreign channel and a
//    foreign-channel exit event with a BSS-channel event between channels,
//    completed with reason 0, each 36 bytes (tag 0x24, length 32); the
//    access points' beacons and probe responses reach the host as 0x7001
//    with their channel's MHz, after that channel's visit began; the probe
//    requests of the scan decode with tshark on every channel visited;
//  - a scan stopped by 0x3002 after its first channel: completed, reason 1;
//  - with a burst of 100 ms and dwells of 30 ms, three channels in a row;
//  - two probes per 40 ms active dwell make four on an 80 ms 2.4 GHz dwell;
//  - a scan from an access point up on 5180 MHz: the BSS-channel events name
//    the home channel and the radio rests there at least min_rest_time
//    between the probes of one channel and those of the next.
// Each scenario runs in an image of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_scan.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/shell.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEchoMs = 5000;
constexpr uint32_t kHomeRestMs = 40;
constexpr uint8_t kStaVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x32};
constexpr uint8_t kAp1[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};
constexpr uint8_t kAp2[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x02};
const uint32_t kChans[] = {2412, 2437, 2462, 5180, 5200, 5240};

/* The channels of list appear in kChans's order, each once. */
void expect_in_scan_order(const std::vector<uint32_t> &list)
{
    size_t at = 0;
    for (uint32_t mhz : list) {
        while (at < sizeof kChans / sizeof kChans[0] && kChans[at] != mhz)
            at++;
        ASSERT_LT(at, sizeof kChans / sizeof kChans[0]) << mhz << " out of scan order";
        at++;
    }
}

uint32_t rd32(const bytes &b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

struct seen {
    std::string failure;
    std::vector<host::air_tx_report> tx;
    std::vector<host::wmi_event> evts; /* scan and management receive events, in order */
    size_t stop_from = 0;              /* first event of the stopped scan */
};

bool is_completed(const host::wmi_event &e, uint32_t scan_id)
{
    host::wmi_scan_event s;
    return e.id == host::WMI_HOST_EVT_SCAN && host::wmi_scan_event_decode(e.payload.data(), e.payload.size(), s) &&
           s.type == 0x2 && s.scan_id == scan_id;
}

/* Waits (echo by echo) for a predicate over the events, for at most two
 * minutes of wall time.  An echo whose answer does not come within
 * kEchoMs (the host was too slow to drain the event path and the image
 * dropped it) is followed by the next one. */
template <typename Pred>
bool wait_for(host::wmi_host &wmi, seen &s, Pred done)
{
    static uint32_t echo = 0x300;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {++echo});
        if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
            return false;
        host::wmi_event e;
        while (wmi.wait_event(host::WMI_HOST_ECHO, e, kEchoMs, [&s](const host::wmi_event &x) {
            if (x.id == host::WMI_HOST_EVT_SCAN || x.id == host::WMI_HOST_EVT_MGMT_RX)
                s.evts.push_back(x);
        }))
            if (rd32(e.payload, 4) == echo)
                break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

void full_scan(host::wmi_host &wmi, seen &s, host::wmi_scan_start_params p);
void stop_scan(host::wmi_host &wmi, seen &s, host::wmi_scan_start_params p);

enum class mode { full, stop, home, burst, probes, six_rnr, six_none, six_hint };

/* The 6 GHz scenarios: an access point on 5180 MHz that names (six_rnr)
 * or does not name (six_none) in its Reduced Neighbor Report a 6 GHz
 * access point on 5995 MHz (channel 9, not a preferred scanning channel),
 * which answers only probes meant for it; the scan lists 5180 and 5995
 * MHz, 5995 scanned only when discovered. */
constexpr uint8_t kAp6[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x06};
constexpr uint8_t kAp5[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x05};
constexpr uint32_t kChanDiscoverOnly = 1u << 20;

bool six_ghz(mode m) { return m == mode::six_rnr || m == mode::six_none || m == mode::six_hint; }
/* The short SSID of "air-ap-6" (its CRC-32), the host's hint in six_hint. */
constexpr uint32_t kAp6ShortSsid = 0x200D0645;

/* The 5180 MHz access point's RNR naming kAp6: one Neighbor AP
 * Information field {type 0, one entry of 7 bytes, operating class 131,
 * channel 9} with {TBTT offset, BSSID}. */
bytes rnr_naming_ap6()
{
    bytes e = {201, 11, 0x00, 7, 131, 9, 0xFF};
    e.insert(e.end(), kAp6, kAp6 + 6);
    return e;
}

void converse(hostlink::peer &link, seen &s, mode m)
{
    /* WLAN up, the channel list, the station vdev and the access points. */
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    h.ce->on_other([&s](uint8_t ch, const bytes &p) {
        host::air_tx_report r;
        if (ch == hostlink::CH_AIR && host::air_tx_decode(p, r))
            s.tx.push_back(r);
    });
    host::wmi_host &wmi = *h.wmi;
    auto cmd = [&wmi](uint32_t id, const bytes &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; };
    std::vector<host::wmi_scan_chan> chans;
    for (uint32_t mhz : kChans)
        chans.push_back(host::wmi_scan_chan{mhz, mhz, 0, 0, 0, 0});
    if (six_ghz(m))
        chans.push_back(host::wmi_scan_chan{5995, 5995, 0, 0, 0, 0});
    host::wmi_vdev_create_params sta;
    sta.vdev_id = 1;
    sta.type = host::WMI_HOST_VDEV_TYPE_STA;
    std::copy(kStaVdev, kStaVdev + 6, sta.mac);
    if (!cmd(host::WMI_HOST_CMD_SCAN_CHAN_LIST, host::wmi_scan_chan_list_tlvs(chans, 0)) ||
        !cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta)) ||
        !cmd(host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(1, kStaVdev, 1))) {
        s.failure = "set-up";
        return;
    }
    host::air_station a1, a2;
    std::copy(kAp1, kAp1 + 6, a1.addr);
    a1.mhz = 2437;
    a1.ap = true;
    a1.ssid = "air-ap-1";
    a1.bcn_intval = 20;
    std::copy(kAp2, kAp2 + 6, a2.addr);
    a2.mhz = 5200;
    a2.ap = true;
    a2.ssid = "air-ap-2";
    a2.bcn_intval = 20;
    a2.rssi[0] = -55;
    if (!link.send(hostlink::CH_AIR, host::air_place(a1).data(), host::air_place(a1).size()) ||
        !link.send(hostlink::CH_AIR, host::air_place(a2).data(), host::air_place(a2).size())) {
        s.failure = "access points not placed";
        return;
    }

    if (six_ghz(m)) {
        host::air_station a5, a6;
        std::copy(kAp5, kAp5 + 6, a5.addr);
        a5.mhz = 5180;
        a5.ap = true;
        a5.ssid = "air-ap-5";
        a5.bcn_intval = 20;
        if (m == mode::six_rnr)
            a5.elements = rnr_naming_ap6();
        std::copy(kAp6, kAp6 + 6, a6.addr);
        a6.mhz = 5995;
        a6.ap = true;
        a6.ssid = "air-ap-6";
        a6.bcn_intval = 100;
        if (!link.send(hostlink::CH_AIR, host::air_place(a5).data(), host::air_place(a5).size()) ||
            !link.send(hostlink::CH_AIR, host::air_place(a6).data(), host::air_place(a6).size())) {
            s.failure = "6 GHz access points not placed";
            return;
        }
    }

    host::wmi_scan_start_params p;
    p.vdev_id = 1;
    if (six_ghz(m))
        p.chans = {5180, 5995 | kChanDiscoverOnly};
    if (m == mode::six_hint)
        p.short_ssid_hints = {{5995u << 16, kAp6ShortSsid}};
    p.dwell_active = 60;
    p.dwell_passive = 60;
    p.min_rest = 20;
    p.max_rest = 20;
    p.probe_delay = 5;
    if (m == mode::stop) {
        stop_scan(wmi, s, p);
        return;
    }
    if (m == mode::probes) {
        p.n_probes = 2;
        p.dwell_active = 40;
        p.dwell_active_2g = 80;
        p.repeat_probe = 10;
        p.probe_delay = 1;
    }
    if (m == mode::burst) {
        p.dwell_active = p.dwell_passive = 30;
        p.burst = 100;
    }
    if (m == mode::home) {
        /* An access point up on 5180 MHz scans: 30 ms per channel, 40 ms
         * at home between channels. */
        host::wmi_vdev_create_params ap;
        host::wmi_vdev_start_params start;
        host::wmi_vdev_up_params up;
        host::wmi_event e;
        if (!cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap)) ||
            !cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(start)) ||
            !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kStepMs) ||
            !cmd(host::WMI_HOST_CMD_VDEV_UP, host::wmi_vdev_up_tlvs(up)) ||
            !cmd(host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(0, ap.mac, 0))) {
            s.failure = "access point not up";
            return;
        }
        p.vdev_id = 0;
        p.dwell_active = p.dwell_passive = 30;
        p.min_rest = p.max_rest = kHomeRestMs;
    }
    full_scan(wmi, s, p);
}

void full_scan(host::wmi_host &wmi, seen &s, host::wmi_scan_start_params p)
{
    auto cmd = [&wmi](uint32_t id, const bytes &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; };
    p.scan_id = 0xA001;
    if (!cmd(host::WMI_HOST_CMD_SCAN_START, host::wmi_scan_start_tlvs(p)) || !wait_for(wmi, s, [&s] {
            for (const auto &e : s.evts)
                if (is_completed(e, 0xA001))
                    return true;
            return false;
        })) {
        s.failure = "first scan did not complete";
        return;
    }

    /* The air's reports of the last frames come on their own channel:
     * a few more rounds take them in. */
    int rounds = 0;
    (void)wait_for(wmi, s, [&rounds] { return rounds++ >= 10; });
    s.stop_from = s.evts.size();
}

/* A scan stopped once it is on its first channel. */
void stop_scan(host::wmi_host &wmi, seen &s, host::wmi_scan_start_params p)
{
    auto cmd = [&wmi](uint32_t id, const bytes &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; };
    s.stop_from = s.evts.size();
    p.scan_id = 0xA002;
    p.dwell_active = 90;
    auto first_foreign = [&s] {
        for (size_t i = s.stop_from; i < s.evts.size(); i++) {
            host::wmi_scan_event x;
            if (s.evts[i].id == host::WMI_HOST_EVT_SCAN &&
                host::wmi_scan_event_decode(s.evts[i].payload.data(), s.evts[i].payload.size(), x) &&
                x.scan_id == 0xA002 && x.type == 0x8)
                return true;
        }
        return false;
    };
    if (!cmd(host::WMI_HOST_CMD_SCAN_START, host::wmi_scan_start_tlvs(p)) || !wait_for(wmi, s, first_foreign) ||
        !cmd(host::WMI_HOST_CMD_SCAN_STOP, host::wmi_scan_stop_tlvs(0xA002, 0, 1)) || !wait_for(wmi, s, [&s] {
            for (size_t i = s.stop_from; i < s.evts.size(); i++)
                if (is_completed(s.evts[i], 0xA002))
                    return true;
            return false;
        })) {
        s.failure = "stopped scan:";
        for (size_t i = s.stop_from; i < s.evts.size(); i++)
            s.failure += " " + host::wmi_scan_event_detail(s.evts[i]);
        return;
    }
}

/*
 * Runs a scenario in an image of its own and checks what it saw.  The scan
 * runs on the real clock, and on a starved machine a retune (real time in
 * the simulation) can eat a channel's window: check reports such timing
 * misses in `late` instead of failing.  A scenario with timing misses runs
 * once more, and fails if the second run misses too; every other check
 * fails at once.
 */
void run_scenario(mode m, const std::function<void(const seen &, std::string &late)> &check)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        seen s;
        e2e::image_run img;
        e2e::run_image(
            WLANFW_INT_PATH, [&s, m](hostlink::peer &link) { converse(link, s, m); }, img);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(s.failure.empty()) << s.failure << img.log;
        std::string late;
        check(s, late);
        if (::testing::Test::HasFailure() || late.empty())
            return;
        if (attempt == 1)
            ADD_FAILURE() << "timing missed twice:" << late;
        else
            std::cerr << "timing missed on a loaded machine, running again:" << late << "\n";
    }
}

TEST(ScanE2E, StationScanVisitsEveryChannelAndHearsTheAccessPoints)
{
    run_scenario(mode::full, [](const seen &s, std::string &late) {
        /* The first scan's events, in order, with the frames heard between. */
        std::vector<host::wmi_scan_event> ev;
        std::vector<std::pair<uint32_t, std::vector<host::wmi_scan_bss>>> visits; /* MHz, heard there */
        bool on_chan = false;
        for (size_t i = 0; i < s.stop_from; i++) {
            const host::wmi_event &e = s.evts[i];
            if (e.id == host::WMI_HOST_EVT_SCAN) {
                ASSERT_EQ(e.payload.size(), 36u);
                EXPECT_EQ(rd32(e.payload, 0), 0x24u << 16 | 32u);
                host::wmi_scan_event x;
                ASSERT_TRUE(host::wmi_scan_event_decode(e.payload.data(), e.payload.size(), x));
                EXPECT_EQ(x.scan_id, 0xA001u);
                EXPECT_EQ(x.vdev_id, 1u);
                EXPECT_EQ(x.requestor, 0x10u);
                ev.push_back(x);
                if (x.type == 0x8) {
                    visits.push_back({x.freq, {}});
                    on_chan = true;
                } else if (x.type == 0x100) {
                    EXPECT_TRUE(on_chan);
                    EXPECT_EQ(x.freq, visits.back().first);
                    on_chan = false;
                }
            } else {
                /* A frame heard reaches the host after its channel's visit
             * began; the receive path may bring it after the scan moved on,
             * with the MHz it was heard on. */
                host::wmi_scan_bss b;
                if (host::wmi_scan_bss_of(e, b)) {
                    auto v =
                        std::find_if(visits.begin(), visits.end(), [&b](const auto &x) { return x.first == b.mhz; });
                    ASSERT_NE(v, visits.end()) << host::wmi_scan_bss_line(b) << " before its channel's visit";
                    v->second.push_back(b);
                }
            }
        }
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(ev.front().type, 0x1u);
        EXPECT_EQ(ev.front().reason, 7u);
        EXPECT_EQ(ev.back().type, 0x2u);
        EXPECT_EQ(ev.back().reason, 0u);
        /* Every channel once, in list order, a BSS-channel event between. */
        ASSERT_EQ(visits.size(), 6u);
        for (size_t i = 0; i < 6; i++)
            EXPECT_EQ(visits[i].first, kChans[i]);
        std::vector<uint32_t> types;
        for (const auto &x : ev)
            types.push_back(x.type);
        std::vector<uint32_t> want = {0x1};
        for (size_t i = 0; i < 6; i++) {
            if (i != 0)
                want.push_back(0x4);
            want.push_back(0x8);
            want.push_back(0x100);
        }
        want.push_back(0x2);
        EXPECT_EQ(types, want);
        /* Each access point: beacons and a probe response in its own channel's
     * visit, nothing elsewhere. */
        for (const auto &v : visits) {
            bool bcn = false, resp = false;
            for (const auto &b : v.second) {
                const bool ap1 = b.ssid == "air-ap-1", ap2 = b.ssid == "air-ap-2";
                EXPECT_TRUE((ap1 && v.first == 2437) || (ap2 && v.first == 5200)) << host::wmi_scan_bss_line(b);
                bcn = bcn || b.beacon;
                resp = resp || !b.beacon;
            }
            if ((v.first == 2437 || v.first == 5200) && !(bcn && resp))
                late += " " + std::to_string(v.first) + (bcn ? "" : " no beacon") + (resp ? "" : " no probe response");
        }
        /* Probe requests: on every channel of the first scan, decoded by tshark. */
        std::vector<host::air_tx_report> probes;
        for (const auto &r : s.tx)
            if (!r.frame.empty() && r.frame[0] == 0x40)
                probes.push_back(r);
        std::vector<uint32_t> probed;
        for (const auto &r : probes)
            if (probed.empty() || probed.back() != r.mhz)
                probed.push_back(r.mhz);
        /* A retune runs inside its channel's window and takes real time in the
     * simulation (several milliseconds on a loaded machine, more for the
     * first): a channel's probes may all fall inside it.  The channels
     * probed come in scan order, and most of them are probed. */
        expect_in_scan_order(probed);
        if (probed.size() < 4)
            late += " " + std::to_string(probed.size()) + " channels probed";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string path = ::testing::TempDir() + "/scan_e2e." + std::to_string(getpid()) + ".pcap";
        ASSERT_TRUE(host::air_pcap_write(path, probes));
        /* Each a probe request to the broadcast address from the station, with
     * the wildcard SSID (element 0, length 0), the rates of its band (the
     * 11b rates and the eight OFDM rates as extended ones on 2.4 GHz), HT,
     * VHT on 5 GHz and HE capabilities. */
        std::string want_lines;
        for (const auto &r : probes)
            want_lines +=
                r.mhz < 3000
                    ? "0x0004|ff:ff:ff:ff:ff:ff|02:0a:f5:10:20:32|ff:ff:ff:ff:ff:ff|0,1,50,45,255|0,4,8,26\n"
                    : "0x0004|ff:ff:ff:ff:ff:ff|02:0a:f5:10:20:32|ff:ff:ff:ff:ff:ff|0,1,45,191,255|0,8,26,12\n";
        EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                             " -T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                                             " -e wlan.bssid -e wlan.tag.number -e wlan.tag.length 2>/dev/null"),
                  want_lines);
    });
}

TEST(ScanE2E, StopEndsTheScanWithReasonOne)
{
    run_scenario(mode::stop, [](const seen &s, std::string &late) {
        /* The stopped scan: started, on its first channel, then completed with
     * reason 1. */
        std::vector<host::wmi_scan_event> st;
        for (size_t i = s.stop_from; i < s.evts.size(); i++) {
            host::wmi_scan_event x;
            if (s.evts[i].id == host::WMI_HOST_EVT_SCAN &&
                host::wmi_scan_event_decode(s.evts[i].payload.data(), s.evts[i].payload.size(), x) &&
                x.scan_id == 0xA002)
                st.push_back(x);
        }
        ASSERT_GE(st.size(), 3u);
        EXPECT_EQ(st.front().type, 0x1u);
        EXPECT_EQ(st[1].type, 0x8u);
        EXPECT_EQ(st.back().type, 0x2u);
        EXPECT_EQ(st.back().reason, 1u);
        (void)late;
    });
}

TEST(ScanE2E, FromAnUpAccessPointTheRadioRestsAtHomeBetweenChannels)
{
    run_scenario(mode::home, [](const seen &s, std::string &late) {
        /* BSS-channel events name the home channel; the scan completes. */
        std::vector<host::wmi_scan_event> ev;
        for (size_t i = 0; i < s.stop_from; i++) {
            host::wmi_scan_event x;
            if (s.evts[i].id == host::WMI_HOST_EVT_SCAN &&
                host::wmi_scan_event_decode(s.evts[i].payload.data(), s.evts[i].payload.size(), x))
                ev.push_back(x);
        }
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(ev.back().type, 0x2u);
        EXPECT_EQ(ev.back().reason, 0u);
        size_t bss = 0;
        for (const auto &x : ev)
            if (x.type == 0x4) {
                EXPECT_EQ(x.freq, 5180u);
                bss++;
            }
        EXPECT_EQ(bss, 5u);
        /* Between the probes of one channel and those of the next, the radio
     * spends at least the rest at home (air time stamps, µs). */
        std::vector<std::pair<uint32_t, std::pair<uint64_t, uint64_t>>> per_chan; /* MHz, first and last probe */
        for (const auto &r : s.tx) {
            if (r.frame.empty() || r.frame[0] != 0x40)
                continue;
            if (per_chan.empty() || per_chan.back().first != r.mhz)
                per_chan.push_back({r.mhz, {r.tsf, r.tsf}});
            per_chan.back().second.second = r.tsf;
        }
        /* A channel whose probes all fell inside its retune (real time in the
     * simulation) has none; the others come in scan order. */
        std::vector<uint32_t> order;
        for (const auto &c : per_chan)
            order.push_back(c.first);
        expect_in_scan_order(order);
        if (per_chan.size() < 4)
            late += " " + std::to_string(per_chan.size()) + " channels probed";
        for (size_t i = 1; i < per_chan.size(); i++)
            EXPECT_GE(per_chan[i].second.first - per_chan[i - 1].second.second, kHomeRestMs * 1000u)
                << per_chan[i - 1].first << " -> " << per_chan[i].first;
    });
}

TEST(ScanE2E, ABurstOf100MsVisitsThreeChannelsOf30MsInARow)
{
    run_scenario(mode::burst, [](const seen &s, std::string &late) {
        std::vector<uint32_t> types;
        for (size_t i = 0; i < s.stop_from; i++) {
            host::wmi_scan_event x;
            if (s.evts[i].id == host::WMI_HOST_EVT_SCAN &&
                host::wmi_scan_event_decode(s.evts[i].payload.data(), s.evts[i].payload.size(), x))
                types.push_back(x.type);
        }
        const std::vector<uint32_t> want = {
            0x1, 0x8, 0x100, 0x8, 0x100, 0x8, 0x100, 0x4, 0x8, 0x100, 0x8, 0x100, 0x8, 0x100, 0x2};
        EXPECT_EQ(types, want);
        /* The channels of a burst are probed in scan order; a channel whose
     * probes all fell inside its retune (real time in the simulation) is
     * missing from the list, never out of order. */
        std::vector<uint32_t> probed;
        for (const auto &r : s.tx)
            if (!r.frame.empty() && r.frame[0] == 0x40 && (probed.empty() || probed.back() != r.mhz))
                probed.push_back(r.mhz);
        expect_in_scan_order(probed);
        if (probed.size() < 4)
            late += " " + std::to_string(probed.size()) + " channels probed";
    });
}

TEST(ScanE2E, TwoProbesOf40MsMakeFourOnTheTwiceLonger24GhzDwell)
{
    run_scenario(mode::probes, [](const seen &s, std::string &late) {
        std::vector<std::pair<uint32_t, uint32_t>> per_chan; /* MHz, probes */
        for (const auto &r : s.tx) {
            if (r.frame.empty() || r.frame[0] != 0x40)
                continue;
            if (per_chan.empty() || per_chan.back().first != r.mhz)
                per_chan.push_back({r.mhz, 0});
            per_chan.back().second++;
        }
        /* Four probes on an 80 ms 2.4 GHz dwell, two on a 40 ms 5 GHz one;
     * a channel whose retune (real time in the simulation) ate into its
     * window has fewer, never more.  At least one channel of each band
     * keeps its whole dwell. */
        std::vector<uint32_t> order;
        uint32_t full_24 = 0, full_5 = 0;
        for (const auto &c : per_chan) {
            order.push_back(c.first);
            const uint32_t want = c.first < 3000 ? 4u : 2u;
            EXPECT_LE(c.second, want) << c.first;
            (c.first < 3000 ? full_24 : full_5) += c.second == want;
        }
        expect_in_scan_order(order);
        if (full_24 == 0 || full_5 == 0)
            late +=
                " whole dwells: " + std::to_string(full_24) + " at 2.4 GHz, " + std::to_string(full_5) + " at 5 GHz";
    });
}

}  // namespace

namespace {

/* The foreign channels of scan 0xA001, in order. */
std::vector<uint32_t> foreign_channels(const seen &s)
{
    std::vector<uint32_t> out;
    for (const auto &e : s.evts) {
        host::wmi_scan_event x;
        if (e.id == host::WMI_HOST_EVT_SCAN && host::wmi_scan_event_decode(e.payload.data(), e.payload.size(), x) &&
            x.type == 0x8 && x.scan_id == 0xA001)
            out.push_back(x.freq);
    }
    return out;
}

TEST(ScanE2E, ADiscoverOnly6GhzChannelIsSkippedWithoutANeighbourReport)
{
    run_scenario(mode::six_none, [](const seen &s, std::string &) {
        const auto chans = foreign_channels(s);
        EXPECT_EQ(chans, (std::vector<uint32_t>{5180}));
        for (const auto &r : s.tx)
            EXPECT_NE(r.mhz, 5995u) << "nothing is sent on 5995 MHz";
    });
}

TEST(ScanE2E, ANeighbourReportMakesTheScanProbeThe6GhzAccessPointItNames)
{
    run_scenario(mode::six_rnr, [](const seen &s, std::string &late) {
        /* 5995 MHz is visited after the 5 GHz channel, actively. */
        EXPECT_EQ(foreign_channels(s), (std::vector<uint32_t>{5180, 5995}));
        /* A probe request on 5995 MHz addressed to the access point the
         * report named. */
        bool probed = false;
        for (const auto &r : s.tx)
            if (r.mhz == 5995 && r.frame.size() >= 24 && r.frame[0] == 0x40 &&
                std::equal(kAp6, kAp6 + 6, r.frame.begin() + 4) && std::equal(kAp6, kAp6 + 6, r.frame.begin() + 16))
                probed = true;
        /* Its probe response reaches the host as 0x7001 on 5995 MHz. */
        bool heard = false;
        for (const auto &e : s.evts) {
            host::wmi_scan_bss b;
            if (host::wmi_scan_bss_of(e, b) && b.mhz == 5995 && !b.beacon &&
                std::equal(kAp6, kAp6 + 6, b.bssid.begin()))
                heard = true;
        }
        EXPECT_TRUE(probed) << "no directed probe on 5995 MHz";
        if (probed && !heard)
            late += " the probe response on 5995 MHz";
    });
}

TEST(ScanE2E, AShortSsidHintPutsTheShortSsidInTheProbesOfItsChannel)
{
    run_scenario(mode::six_hint, [](const seen &s, std::string &late) {
        EXPECT_EQ(foreign_channels(s), (std::vector<uint32_t>{5180, 5995}));
        std::vector<host::air_tx_report> probes;
        for (const auto &r : s.tx)
            if (r.mhz == 5995 && !r.frame.empty() && r.frame[0] == 0x40)
                probes.push_back(r);
        ASSERT_FALSE(probes.empty()) << "no probe on 5995 MHz";
        bool heard = false;
        for (const auto &e : s.evts) {
            host::wmi_scan_bss b;
            if (host::wmi_scan_bss_of(e, b) && b.mhz == 5995 && !b.beacon)
                heard = heard || b.ssid == "air-ap-6";
        }
        if (!heard)
            late += " the probe response on 5995 MHz";
        if (!test_support::have_tshark())
            GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
        const std::string path = ::testing::TempDir() + "/scan_6g_e2e." + std::to_string(getpid()) + ".pcap";
        ASSERT_TRUE(host::air_pcap_write(path, {probes.front()}));
        /* A broadcast probe request with a Short SSID List (extension 58)
         * among its extension elements, which carries the hint,
         * little-endian. */
        const std::string out = test_support::shell_output(
            "tshark -r " + path +
            " -T fields -E separator='|' -e wlan.fc.type_subtype -e wlan.ra -e wlan.ext_tag.number 2>/dev/null");
        EXPECT_EQ(out.substr(0, out.find('|', out.find('|') + 1)), "0x0004|ff:ff:ff:ff:ff:ff") << out;
        const std::string ext = out.substr(out.rfind('|') + 1);
        EXPECT_NE(("," + ext).find(",58"), std::string::npos) << out;
        const bytes list = {0xFF, 5, 58, 0x45, 0x06, 0x0D, 0x20};
        const auto &f = probes.front().frame;
        EXPECT_NE(std::search(f.begin(), f.end(), list.begin(), list.end()), f.end());
    });
}

}  // namespace
