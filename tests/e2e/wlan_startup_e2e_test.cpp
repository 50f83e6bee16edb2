// WLAN start-up seen from the host, two processes: the host brings WLAN up
// through the firmware service (the mode request starts the WLAN layer),
// opens its half of every pipe, connects the WMI services and completes
// HTC set-up.  The image then describes itself in four events, each exactly
// once and in this order: service available (0x3), service ready (0x1),
// extended service ready (0x4009) and its second extension (0x4022).  The
// host decodes them and checks the layout of the first and the services
// that the start-up and the device attach announce.  A second set-up
// complete from the host is ignored: no second set of events follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

void converse(hostlink::peer &link, seen &s)
{
    host::svc_link svc(link);
    host::wlfw_host fw(svc, link.memory());
    fw.set_timeout(kStepMs);
    std::string why;
    if (!e2e::wlan_up(fw, why, kStepMs)) {
        s.failure = "bring-up: " + why;
        return;
    }
    host::ce_host ce(link, fw.memory());
    static wlfw_wlan_cfg_req_msg cfg;
    cfg = {};
    host::wlfw_default_ce_cfg(cfg);
    host::htc_host htc(ce, cfg);
    if (!htc.open_pipes()) {
        s.failure = "open pipes";
        return;
    }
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
    s.down = fw.mode(4).ok();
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
