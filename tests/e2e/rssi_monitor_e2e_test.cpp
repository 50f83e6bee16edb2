// The RSSI monitor against the real image, from the air's beacons to the
// host.  Low side: a station vdev joins an access point the air plays at
// -40 dBm; the host arms a low threshold of -60 dBm (the recovery test's
// RSSI type, which registers the host's client on the station's monitor).
// The arbiter programs the MAC's threshold block and enables the slot's
// low crossing; the access point then fades to -80 dBm, the MAC's average
// of its beacons falls through the threshold, the block raises the
// crossing, the WAL hands event 0x1000 to the monitor, which calls the
// host's client back: one shot, the low side is disarmed and the MAC's low
// threshold switched off.  High side: the same from an access point at
// -80 dBm that comes back to -40 dBm through a high threshold of -50 dBm
// (event 0x2000).  The host watches the beacon SNR of the statistics
// report follow the air and reads the monitor's steps in the image's log
// (its debug-log events).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/air_client.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_stats.h"
#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr int kWaitS = 60;
constexpr uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};
constexpr uint32_t kRecoveryTest = 0x1D008;
constexpr uint32_t kRecoveryTestTag = 0x3C;
constexpr uint32_t kRssiLow = 100;
constexpr uint32_t kRssiHigh = 101;
constexpr uint32_t kLowByte = 36;  /* dB above the floor: -60 dBm */
constexpr uint32_t kHighByte = 46; /* -50 dBm */

/* One side's run: the access point's chains before and after the change,
 * the threshold the host arms, the SNR window (dB above the floor) the
 * reports settle in before the change and the level they pass after it. */
struct side {
    int8_t before[2], after[2];
    uint32_t type, byte;
    int32_t settle_lo, settle_hi;
    bool after_below; /* the change ends at or below after_db, else at or above */
    int32_t after_db;
};
const side kLow = {{-40, -42}, {-80, -83}, kRssiLow, kLowByte, 50, 60, true, 20};
const side kHigh = {{-80, -83}, {-40, -42}, kRssiHigh, kHighByte, 10, 22, false, 50};

struct seen {
    e2e::wmi_steps run;
    std::vector<std::string> log;
    std::vector<int32_t> snr; /* the station's beacon SNR, report by report */
};

void converse(hostlink::peer &link, const side &sd, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    e2e::step_log log(WLANFW_INT_PATH, s.run);
    if (!log.ok())
        return;
    using namespace host;
    air_station ap;
    memcpy(ap.addr, kBss, 6);
    ap.mhz = 5180;
    ap.ap = true;
    ap.ssid = "air-ap";
    ap.rssi[0] = sd.before[0];
    ap.rssi[1] = sd.before[1];
    const bytes place = air_place(ap);
    if (!link.send(hostlink::CH_AIR, place.data(), place.size())) {
        failure = "air ap";
        return;
    }
    wmi_vdev_create_params sta;
    sta.type = WMI_HOST_VDEV_TYPE_STA;
    sta.mac[5] = 0x32;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    up.aid = 1;
    memcpy(up.bssid, kBss, 6);
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"sta create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(sta), 0},
        {"sta start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"bss peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kBss, 1), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"sta up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"bss assoc",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kBss)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    /* The station's beacon SNR (dB above the floor) from a vdev report. */
    auto snr = [&](int32_t *out) {
        wmi_stats_req q;
        q.bitmap = 1u << 3;
        if (!s.run.run(wmi,
                       "stats",
                       WMI_HOST_CMD_REQUEST_STATS,
                       wmi_stats_req_tlvs(q),
                       WMI_HOST_EVT_STATS,
                       kStepMs,
                       kEventsMs))
            return false;
        wmi_stats_report r;
        const wmi_event &e = *s.run.steps.back().answer;
        if (!wmi_stats_report_decode(e.payload.data(), e.payload.size(), r) || r.vdevs.empty()) {
            failure = "stats: no vdev record";
            return false;
        }
        *out = r.vdevs[0].bcn_snr;
        s.snr.push_back(*out);
        return true;
    };
    /* Polls the reports until done says so, at most kWaitS seconds. */
    auto until = [&](auto done) {
        int32_t v = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitS);
        while (std::chrono::steady_clock::now() < end) {
            if (!snr(&v))
                return false;
            if (done(v))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        failure = "the beacon SNR stayed at " + std::to_string(v);
        return false;
    };
    /* Until the average settles at the access point's first level, then
     * the host's threshold, then the change until the average is well past
     * the threshold. */
    if (!until([&sd](int32_t v) { return v >= sd.settle_lo && v <= sd.settle_hi; }))
        return;
    if (!s.run.run(
            wmi, "threshold", kRecoveryTest, wmi_tlv_u32(kRecoveryTestTag, {sd.type, sd.byte}), 0, kStepMs, kEventsMs))
        return;
    ap.rssi[0] = sd.after[0];
    ap.rssi[1] = sd.after[1];
    const bytes change = air_place(ap);
    if (!link.send(hostlink::CH_AIR, change.data(), change.size())) {
        failure = "air change";
        return;
    }
    if (!until([&sd](int32_t v) { return sd.after_below ? v <= sd.after_db : v >= sd.after_db; }))
        return;
    if (!log.down_and_drain(wmi, h, 0, kStepMs, kEventsMs, &s.log))
        return;
    (void)h.fw.mode(4);
}

/* Runs one side in a fresh image; the decoded log in s.log. */
void run_side(const side &sd, seen &s)
{
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s, &sd](hostlink::peer &link) { converse(link, sd, s); }, run);
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
}

std::string joined(const std::vector<std::string> &log)
{
    std::string all;
    for (const std::string &x : log)
        all += x + "\n";
    return all;
}

/* The monitor's steps in the log of one side's run: the arbiter arms the
 * host's threshold (armed, with client naming the host's client 1), the
 * MAC's crossing event reaches the monitor (event, at most three times:
 * after a crossing the monitor finds no client to call while its average
 * is not past the threshold yet, programs the threshold again and the MAC
 * raises the event at a later beacon), and the host's client, called
 * back, disarms that side (disarmed). */
void expect_steps(const seen &s, const char *armed, const char *client, const char *event, const char *disarmed)
{
    const std::string all = joined(s.log);
    const size_t at = e2e::find_line(s.log, 0, armed);
    ASSERT_NE(at, std::string::npos) << all;
    EXPECT_NE(all.find(client), std::string::npos) << all;
    const size_t crossed = e2e::find_line(s.log, at, event);
    ASSERT_NE(crossed, std::string::npos) << all;
    EXPECT_LE(e2e::count_lines(s.log, event), 3u) << all;
    EXPECT_NE(e2e::find_line(s.log, crossed, disarmed), std::string::npos) << all;
}

}  // namespace

TEST(RssiMonitorE2E, ABeaconFadeThroughTheHostsLowThresholdCrossesInTheMacAndCallsTheHostsClientOnce)
{
    seen s;
    run_side(kLow, s);
    ASSERT_FALSE(HasFatalFailure());
    /* -60 dBm on the low side; the fade's low event; the low side off. */
    expect_steps(s,
                 "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=0, configure_low_rssi_thresh=1, "
                 "final_low_rssi_thresh=-60, configure_high_rssi_thresh=0",
                 "low client:1",
                 "RSSI_MONITOR_HW_EVENT: vdevid=0, event_type=1000",
                 "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=0, configure_low_rssi_thresh=0");
    /* The reports followed the fade from about 56 dB to 20 or below. */
    ASSERT_GE(s.snr.size(), 2u);
    EXPECT_LE(s.snr.back(), 20);
}

TEST(RssiMonitorE2E, ABeaconRiseThroughTheHostsHighThresholdCrossesInTheMacAndCallsTheHostsClientOnce)
{
    seen s;
    run_side(kHigh, s);
    ASSERT_FALSE(HasFatalFailure());
    /* -50 dBm on the high side only; the rise's high event; the high side
     * off. */
    expect_steps(s,
                 "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=0, configure_low_rssi_thresh=0, "
                 "final_low_rssi_thresh=-128, configure_high_rssi_thresh=1, final_high_rssi_thresh=-50",
                 "high client:1",
                 "RSSI_MONITOR_HW_EVENT: vdevid=0, event_type=2000",
                 "RSSI_MONITOR_ARBITER_CONFIG_HW: vdevid=0, configure_low_rssi_thresh=0, "
                 "final_low_rssi_thresh=-128, configure_high_rssi_thresh=0");
    /* The low side was never enabled: no low crossing at all. */
    EXPECT_EQ(e2e::count_lines(s.log, "RSSI_MONITOR_HW_EVENT: vdevid=0, event_type=1000"), 0u) << joined(s.log);
    /* The reports followed the rise from about 16 dB to 50 or above. */
    ASSERT_GE(s.snr.size(), 2u);
    EXPECT_GE(s.snr.back(), 50);
}
