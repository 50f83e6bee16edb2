// WLAN start-up seen from the host, two processes: the host brings WLAN up
// through the firmware service (the mode request starts the WLAN layer),
// opens its half of every pipe, connects the WMI services and completes
// HTC set-up.  The image then describes itself in four events, each exactly
// once and in this order: service available (0x3), service ready (0x1),
// extended service ready (0x4009) and its second extension (0x4022).  The
// host decodes them and checks the layout of the first and the services
// that the start-up and the device attach announce.  A second set-up
// complete from the host is ignored: no second set of events follows.
//
// Then the host sends WMI init with its resource configuration.  The image
// answers with the ready event (0x2: status 0 and the sizes it settled on
// for what the host asked), the soc-entry event (0x1d021) and the spectral
// capabilities (0x3004), in this order and once: a second WMI init brings
// none of them again.  A WMI init that asks for more vdevs than the image
// has slots for gets a ready event with a non-zero status, and the image
// goes on answering.  WMI init also starts the state sampler, whose first
// snapshot announces the snapshot buffer to the host 5 s later.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

using namespace std::chrono_literals;

namespace {

constexpr int kStepMs = 60000;
/* How long the host waits for the four events; they come at once when the
 * image sends them all. */
constexpr int kEventsMs = 20000;
/* After the echo that follows the second set-up complete, how long the host
 * goes on listening for events that must not come. */
constexpr int kQuietMs = 2000;

constexpr uint32_t kReadyIds[] = {host::WMI_HOST_EVT_SERVICE_AVAILABLE, host::WMI_HOST_EVT_SERVICE_READY,
                                  host::WMI_HOST_EVT_SERVICE_READY_EXT, host::WMI_HOST_EVT_SERVICE_READY_EXT2};

bool is_ready_event(uint32_t id) { return std::find(std::begin(kReadyIds), std::end(kReadyIds), id) != std::end(kReadyIds); }

/* What the host saw, for the assertions made once the image has stopped. */
struct seen {
    std::string failure;  /* the first step that went wrong */
    host::htc_host::connect_result wmi;
    int setup_rc = -1, again_rc = -1;
    bool echo1 = false, echo2 = false;
    std::vector<host::wmi_event> first;   /* events after the first set-up complete */
    std::vector<host::wmi_event> second;  /* events after the second */
    bool down = false;
};

/* The events that answer WMI init, in the order they come. */
constexpr uint32_t kInitIds[] = {host::WMI_HOST_EVT_READY, host::WMI_HOST_EVT_SOC_ENTRIES,
                                 host::WMI_HOST_EVT_SPECTRAL_CAPS};

bool is_init_event(uint32_t id) { return std::find(std::begin(kInitIds), std::end(kInitIds), id) != std::end(kInitIds); }

/* What the host saw around its WMI init commands. */
struct init_seen {
    std::string failure;
    host::wmi_init_params params;           /* of the first WMI init */
    int init_rc = -1, again_rc = -1;
    bool echo1 = false, echo2 = false;
    std::vector<host::wmi_event> first;     /* events after the first WMI init */
    std::vector<host::wmi_event> second;    /* events after the second */
    bool down = false;
};

bool has_all_ready_events(const std::vector<host::wmi_event> &evts)
{
    for (uint32_t id : kReadyIds)
        if (std::none_of(evts.begin(), evts.end(), [id](const host::wmi_event &e) { return e.id == id; }))
            return false;
    return true;
}

/* Events until all four service-ready events are in or the time is up. */
void collect_ready(host::wmi_host &wmi, std::vector<host::wmi_event> &out)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    while (!has_all_ready_events(out) && std::chrono::steady_clock::now() < end) {
        host::wmi_event e;
        if (wmi.next_event(e, 200))
            out.push_back(std::move(e));
    }
}

/* Events until those with the ids are all in or the time is up. */
void collect_ids(host::wmi_host &wmi, std::vector<host::wmi_event> &out, std::vector<uint32_t> ids)
{
    auto missing = [&] {
        return std::any_of(ids.begin(), ids.end(), [&](uint32_t id) {
            return std::none_of(out.begin(), out.end(), [id](const host::wmi_event &e) { return e.id == id; });
        });
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    while (missing() && std::chrono::steady_clock::now() < end) {
        host::wmi_event e;
        if (wmi.next_event(e, 200))
            out.push_back(std::move(e));
    }
}

/* A value echo there and back; what comes before its answer is kept. */
bool echo(host::wmi_host &wmi, uint32_t value, std::vector<host::wmi_event> &out)
{
    host::wmi_tlv_builder t;
    t.add_u32(host::WMI_HOST_TAG_ECHO, {value});
    if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
        return false;
    host::wmi_event e;
    return wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [&out](const host::wmi_event &x) { out.push_back(x); });
}

/*
 * WLAN up, the WMI services connected, HTC set-up completed and the
 * service-ready events in (into s.first, with the first echo); then talk
 * runs, and WLAN goes down (mode 4).  s.failure names the step that failed.
 */
void with_wmi(hostlink::peer &link, seen &s,
              const std::function<void(host::htc_host &, host::wmi_host &, host::wlfw_host &)> &talk)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    if (!h.open_pipes(s.failure))
        return;
    host::wlfw_host &fw = h.fw;
    host::htc_host &htc = *h.htc;
    s.wmi = htc.connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), kStepMs);
    if (!s.wmi.answered || s.wmi.resp.status != 0) {
        s.failure = "connect 0x100";
        return;
    }
    htc.connect_service(host::WMI_HOST_SVC_LOG, 0, kStepMs);
    htc.connect_service(host::WMI_HOST_SVC_AUX, 0, kStepMs);
    host::wmi_host wmi(htc, s.wmi.resp.ep);
    s.setup_rc = htc.setup_complete(0);
    collect_ready(wmi, s.first);
    s.echo1 = echo(wmi, 0x11111111, s.first);
    talk(htc, wmi, fw);
    s.down = fw.mode(4).ok();
}

/* The first hardware mode the image offers in its extended service ready
 * event, as a host driver picks one; 0 without it. */
uint32_t offered_hw_mode(const std::vector<host::wmi_event> &evts)
{
    for (const host::wmi_event &e : evts) {
        host::wmi_svc_ready_ext x;
        if (e.id == host::WMI_HOST_EVT_SERVICE_READY_EXT &&
            host::wmi_svc_ready_ext_decode(e.payload.data(), e.payload.size(), x) && !x.hw_modes.empty())
            return x.hw_modes[0].mode_id;
    }
    return 0;
}

/* WMI init with p, then the events with the ids (into out, with what comes
 * between) and an echo behind them. */
void wmi_init(host::wmi_host &wmi, const host::wmi_init_params &p, const std::vector<uint32_t> &ids, int &rc,
              bool &echoed, std::vector<host::wmi_event> &out)
{
    rc = wmi.send_cmd(host::WMI_HOST_CMD_INIT, host::wmi_init_tlvs(p), kStepMs);
    if (rc != 0)
        return;
    collect_ids(wmi, out, ids);
    echoed = echo(wmi, 0x33333333, out);
}

/* A second set-up complete, an echo behind it and a while of listening. */
void again(host::htc_host &htc, host::wmi_host &wmi, seen &s)
{
    // From set-up on, the control endpoint's credits come back in reports.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepMs);
    while (htc.credits(0) == 0 && std::chrono::steady_clock::now() < end)
        htc.poll(100);
    s.again_rc = htc.setup_complete(0);
    s.echo2 = echo(wmi, 0x22222222, s.second);
    auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietMs);
    while (std::chrono::steady_clock::now() < quiet) {
        host::wmi_event e;
        if (wmi.next_event(e, 100))
            s.second.push_back(std::move(e));
    }
}

void converse(hostlink::peer &link, seen &s)
{
    with_wmi(link, s, [&s](host::htc_host &htc, host::wmi_host &wmi, host::wlfw_host &) { again(htc, wmi, s); });
}

/* The first WMI init with this host's configuration, then a second one,
 * whose echo and a while of listening show what it brought. */
void init_twice(host::wmi_host &wmi, const seen &s, init_seen &i)
{
    i.params.hw_mode = offered_hw_mode(s.first);
    wmi_init(wmi, i.params, std::vector<uint32_t>(std::begin(kInitIds), std::end(kInitIds)), i.init_rc, i.echo1,
             i.first);
    if (i.init_rc != 0) {
        i.failure = "WMI init not sent";
        return;
    }
    i.again_rc = wmi.send_cmd(host::WMI_HOST_CMD_INIT, host::wmi_init_tlvs(i.params), kStepMs);
    i.echo2 = echo(wmi, 0x44444444, i.second);
    auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietMs);
    while (std::chrono::steady_clock::now() < quiet) {
        host::wmi_event e;
        if (wmi.next_event(e, 100))
            i.second.push_back(std::move(e));
    }
}

std::string lines(const std::vector<host::wmi_event> &evts)
{
    std::string s;
    for (const host::wmi_event &e : evts)
        s += "\n  " + host::wmi_event_line(e);
    return s.empty() ? " none" : s;
}

const host::wmi_event *find(const std::vector<host::wmi_event> &evts, uint32_t id)
{
    for (const host::wmi_event &e : evts)
        if (e.id == id)
            return &e;
    return nullptr;
}

/* The services that start-up registers and those the device attach
 * announces whatever the hardware. */
const std::vector<uint32_t> kExpectedServices = {
    // start-up: device commands, resource manager, vdevs, peers, service classes
    77, 120, 220, 235, 322, 330, 39, 99, 79, 92, 396, 251, 407, 411, 311,
    // device attach
    29, 30, 35, 89, 93, 103, 104, 105, 107, 137, 234, 236, 238, 240, 243, 245, 246, 249, 250, 253, 254, 258, 263,
    265, 277, 280, 291, 293, 297, 300, 301, 302, 306, 316, 317, 319, 320, 321, 324, 327, 329, 331, 334, 337, 339,
    340, 343, 344, 348, 353, 357, 358, 359, 362, 365, 368, 372, 374, 379, 381, 382, 384, 385, 386, 387, 388, 392,
    394, 395, 397, 400, 406, 410};

}  // namespace

TEST(WlanStartupE2E, SetupCompleteBringsTheServiceReadyEventsOnceInOrder)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    const std::string &log = run.log;
    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    EXPECT_EQ(s.setup_rc, 0);
    EXPECT_TRUE(s.echo1) << "no echo after set-up" << lines(s.first) << log;

    // The four events, each once, in order (others may come between).
    std::vector<uint32_t> order;
    for (const host::wmi_event &e : s.first)
        if (is_ready_event(e.id))
            order.push_back(e.id);
    EXPECT_EQ(order, std::vector<uint32_t>(std::begin(kReadyIds), std::end(kReadyIds)))
        << "events after set-up:" << lines(s.first);

    const host::wmi_event *avail = find(s.first, host::WMI_HOST_EVT_SERVICE_AVAILABLE);
    const host::wmi_event *ready = find(s.first, host::WMI_HOST_EVT_SERVICE_READY);
    ASSERT_NE(avail, nullptr) << lines(s.first) << log;
    ASSERT_NE(ready, nullptr) << lines(s.first) << log;
    // Service available: the first area behind its id 128, then areas 2 and 3 as one array.
    ASSERT_EQ(avail->payload.size(), 60u);
    const std::vector<uint8_t> &a = avail->payload;
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 8),
              (std::vector<uint8_t>{0x14, 0x00, 0x2F, 0x02, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 24, a.begin() + 28), (std::vector<uint8_t>{0x20, 0x00, 0x10, 0x00}));
    host::wmi_svc_available av;
    host::wmi_svc_ready rd;
    std::string why;
    ASSERT_TRUE(host::wmi_svc_available_decode(a.data(), a.size(), av, &why)) << why;
    ASSERT_TRUE(host::wmi_svc_ready_decode(ready->payload.data(), ready->payload.size(), rd, &why)) << why;
    EXPECT_EQ(rd.fw_version, 0x140C864Bu);
    EXPECT_EQ(rd.fw_name, "JDV_ML");
    EXPECT_EQ(ready->payload.size(), 328u + 20u * rd.cap_recs.size());

    std::vector<uint32_t> ids = host::wmi_svc_ids_merge(rd, av);
    std::vector<uint32_t> missing;
    for (uint32_t id : kExpectedServices)
        if (!std::binary_search(ids.begin(), ids.end(), id))
            missing.push_back(id);
    EXPECT_TRUE(missing.empty()) << "services not announced: " << host::wmi_svc_ids_text(missing) << "\n"
                                 << host::wmi_svc_summary(rd, av);

    // The extensions decode (they are sent as the device announces them).
    const host::wmi_event *ext = find(s.first, host::WMI_HOST_EVT_SERVICE_READY_EXT);
    const host::wmi_event *ext2 = find(s.first, host::WMI_HOST_EVT_SERVICE_READY_EXT2);
    EXPECT_NE(ext, nullptr) << "no extended service ready";
    EXPECT_NE(ext2, nullptr) << "no second extension";
    if (ext) {
        host::wmi_svc_ready_ext x;
        EXPECT_TRUE(host::wmi_svc_ready_ext_decode(ext->payload.data(), ext->payload.size(), x, &why)) << why;
    }
    if (ext2) {
        host::wmi_svc_ready_ext2 x;
        EXPECT_TRUE(host::wmi_svc_ready_ext2_decode(ext2->payload.data(), ext2->payload.size(), x, &why)) << why;
        EXPECT_EQ(x.tx_power_min, -14);
        EXPECT_EQ(x.tx_power_max, 69);
    }

    // A repeated set-up complete reaches the image and changes nothing.
    EXPECT_EQ(s.again_rc, 0);
    EXPECT_TRUE(s.echo2) << "no echo after the second set-up complete" << log;
    for (const host::wmi_event &e : s.second)
        EXPECT_FALSE(is_ready_event(e.id)) << "after the second set-up complete: " << host::wmi_event_line(e);

    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << log;
}

TEST(WlanStartupE2E, WmiInitBringsReadySocEntryAndSpectralCapabilitiesOnce)
{
    seen s;
    init_seen i;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&](hostlink::peer &link) {
            with_wmi(link, s, [&](host::htc_host &, host::wmi_host &wmi, host::wlfw_host &) { init_twice(wmi, s, i); });
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    const std::string &log = run.log;
    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    ASSERT_TRUE(has_all_ready_events(s.first)) << "before WMI init:" << lines(s.first) << log;
    ASSERT_TRUE(i.failure.empty()) << i.failure << log;
    EXPECT_TRUE(i.echo1) << "no echo after WMI init" << lines(i.first) << log;

    // The three events, each once, in order (others may come between).
    std::vector<uint32_t> order;
    for (const host::wmi_event &e : i.first)
        if (is_init_event(e.id))
            order.push_back(e.id);
    EXPECT_EQ(order, std::vector<uint32_t>(std::begin(kInitIds), std::end(kInitIds)))
        << "events after WMI init:" << lines(i.first) << log;

    const host::wmi_event *ready = find(i.first, host::WMI_HOST_EVT_READY);
    ASSERT_NE(ready, nullptr) << lines(i.first) << log;
    host::wmi_ready r;
    std::string why;
    ASSERT_TRUE(host::wmi_ready_decode(ready->payload.data(), ready->payload.size(), r, &why)) << why;
    EXPECT_EQ(ready->payload.size(), 84u + 8u * r.extra_macs.size());
    EXPECT_EQ(r.status, 0u) << host::wmi_init_event_detail(*ready) << log;
    EXPECT_EQ(r.version[0], 0x01000000u);
    EXPECT_EQ(r.version[1], 0x5F4u);
    EXPECT_EQ(r.fw_name, "JDV_ML");
    const std::string mac = host::wmi_mac_text(r.mac);
    EXPECT_NE(mac, "00:00:00:00:00:00");
    EXPECT_EQ(r.mac[0] & 1, 0) << "group address " << mac;
    // The host's board data is shorter than its band mask lays out, so none
    // is attached and the address the host gave is the device's.
    EXPECT_EQ(mac, host::wmi_mac_text(e2e::kHostMac)) << log;
    // What the host asked for as the image settles it: 16 vdevs on the
    // image's one MAC, and of the 512 peers the 288 the target serves.
    // With the 16 vdev peers that makes 304, so both address tables hold
    // 1024 (the first power of two above 2 x 304), reported with the host's
    // skid of 16, less one.
    EXPECT_EQ(r.peer_limit, 288u);
    EXPECT_EQ(r.vdev_plus16, 16u + 16u);
    EXPECT_EQ(r.max_active_vdevs, 16u);
    EXPECT_EQ(r.ast_table, 1024u + 16u - 1u);
    EXPECT_EQ(r.ast_hash, 1024u + 16u - 1u);
    EXPECT_LE(r.peer_limit_hw, r.peer_limit);

    const host::wmi_event *soc = find(i.first, host::WMI_HOST_EVT_SOC_ENTRIES);
    ASSERT_NE(soc, nullptr) << lines(i.first);
    EXPECT_EQ(soc->payload.size(), 204u);
    host::wmi_soc_entries se;
    EXPECT_TRUE(host::wmi_soc_entries_decode(soc->payload.data(), soc->payload.size(), se, &why)) << why;
    EXPECT_EQ(se.fixed, 0u);
    EXPECT_EQ(se.slots, 24u);

    const host::wmi_event *spectral = find(i.first, host::WMI_HOST_EVT_SPECTRAL_CAPS);
    ASSERT_NE(spectral, nullptr) << lines(i.first);
    host::wmi_spectral_caps sc;
    EXPECT_TRUE(host::wmi_spectral_caps_decode(spectral->payload.data(), spectral->payload.size(), sc, &why)) << why;

    // A second WMI init reaches the image and brings none of them again.
    EXPECT_EQ(i.again_rc, 0);
    EXPECT_TRUE(i.echo2) << "no echo after the second WMI init" << log;
    for (const host::wmi_event &e : i.second)
        EXPECT_FALSE(is_init_event(e.id)) << "after the second WMI init: " << host::wmi_event_line(e) << "\n  "
                                          << host::wmi_init_event_detail(e);

    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << log;
}

TEST(WlanStartupE2E, WmiInitWithMoreVdevsThanSlotsFailsInTheReadyEventAndTheImageRuns)
{
    seen s;
    init_seen i;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&](hostlink::peer &link) {
            with_wmi(link, s, [&](host::htc_host &, host::wmi_host &wmi, host::wlfw_host &) {
                i.params.res.set(host::WMI_RES_NUM_VDEVS, 33);
                i.params.hw_mode = offered_hw_mode(s.first);
                wmi_init(wmi, i.params, {host::WMI_HOST_EVT_READY}, i.init_rc, i.echo1, i.first);
            });
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    const std::string &log = run.log;
    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    EXPECT_EQ(i.init_rc, 0);
    const host::wmi_event *ready = find(i.first, host::WMI_HOST_EVT_READY);
    ASSERT_NE(ready, nullptr) << "events after WMI init:" << lines(i.first) << log;
    host::wmi_ready r;
    std::string why;
    ASSERT_TRUE(host::wmi_ready_decode(ready->payload.data(), ready->payload.size(), r, &why)) << why;
    EXPECT_NE(r.status, 0u) << host::wmi_init_event_detail(*ready);
    // The image goes on serving the host.
    EXPECT_TRUE(i.echo1) << "no echo after the refused WMI init" << log;
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << log;
}

// WMI init starts the state sampler (its timers are configured by the WMI
// init processing and the WAL registers its records when it starts): the
// first snapshot tells the host where the snapshot buffer is, in one event
// on the control endpoint: the TLV header (tag 0x452, 12 bytes), the
// buffer's bus address, 0 and the snapshot period of 5000 ms.
TEST(WlanStartupE2E, WmiInitStartsTheStateSamplerWhichAnnouncesItsSnapshots)
{
    constexpr int kSamplerMs = 30000; /* its first snapshot comes 5 s after WMI init */
    seen s;
    init_seen i;
    std::vector<host::wmi_event> got;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH,
        [&](hostlink::peer &link) {
            with_wmi(link, s, [&](host::htc_host &, host::wmi_host &wmi, host::wlfw_host &) {
                i.params.hw_mode = offered_hw_mode(s.first);
                wmi_init(wmi, i.params, {host::WMI_HOST_EVT_READY}, i.init_rc, i.echo1, i.first);
                host::wmi_event e;
                if (wmi.wait_event(e2e::kSamplerEvent, e, kSamplerMs))
                    got.push_back(e);
            });
        },
        run);
    ASSERT_FALSE(HasFatalFailure());
    const std::string &log = run.log;
    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    ASSERT_EQ(got.size(), 1u) << "no snapshot announcement after WMI init" << log;
    const std::vector<uint8_t> &p = got[0].payload;
    ASSERT_EQ(p.size(), 16u);
    auto word = [&p](size_t k) {
        return p[4 * k] | p[4 * k + 1] << 8 | p[4 * k + 2] << 16 | (uint32_t)p[4 * k + 3] << 24;
    };
    EXPECT_EQ(word(0), 0x0452000Cu);
    EXPECT_NE(word(1), 0u);
    EXPECT_EQ(word(2), 0u);
    EXPECT_EQ(word(3), 5000u);
    EXPECT_STREQ(host::wmi_event_name(got[0].id), "STATE_SAMPLER_EVENTID");
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << log;
}
