// HTC and WMI against the real image: the host brings WLAN up through the
// firmware service, opens its half of every pipe, connects the WMI control
// service, completes set-up and sends a value echo; the image answers with
// the echo event byte for byte.  A service the image never registered is
// refused with status 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/image_proc.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

using namespace std::chrono_literals;

namespace {

constexpr int kStepMs = 60000;

/* What the host saw, for the assertions made once the image has stopped. */
struct seen {
    std::string failure;  /* the first step that went wrong */
    bool up = false;
    host::htc_host::connect_result wmi, unknown;
    int setup_rc = -1, echo_rc = -1;
    bool echo_answered = false;
    host::wmi_event echo;
    std::vector<std::string> events;
    bool down = false;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    s.up = true;
    if (!h.open_pipes(s.failure))
        return;
    host::wlfw_host &fw = h.fw;
    host::htc_host &htc = *h.htc;
    s.wmi = htc.connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), kStepMs);
    // An image that does not answer the first connect will not answer the rest.
    if (s.wmi.answered)
        s.unknown = htc.connect_service(0x9999, 0, kStepMs);
    s.setup_rc = htc.setup_complete(0);
    if (s.wmi.answered && s.wmi.resp.status == 0) {
        host::wmi_host wmi(htc, s.wmi.resp.ep);
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {0x12345678});
        s.echo_rc = wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs);
        s.echo_answered = wmi.wait_event(host::WMI_HOST_ECHO, s.echo, kStepMs, [&s](const host::wmi_event &e) {
            s.events.push_back(host::wmi_event_line(e));
        });
    }
    s.down = fw.mode(4).ok();
}

}  // namespace

TEST(HtcWmiE2E, ConnectsWmiCompletesSetupAndGetsTheEchoBack)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<int> &code = run.code;
    const std::string &log = run.log;

    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    ASSERT_TRUE(s.up);
    ASSERT_TRUE(s.wmi.answered) << "no answer to connect 0x100" << log;
    EXPECT_EQ(s.wmi.resp.svc_id, 0x100);
    EXPECT_EQ(s.wmi.resp.status, 0);
    EXPECT_GE(s.wmi.resp.ep, 1);
    EXPECT_LE(s.wmi.resp.ep, 4);
    EXPECT_EQ(s.wmi.resp.max_msg, 4088);
    ASSERT_TRUE(s.unknown.answered) << "no answer to connect 0x9999" << log;
    EXPECT_EQ(s.unknown.resp.svc_id, 0x9999);
    EXPECT_EQ(s.unknown.resp.status, 1);
    EXPECT_EQ(s.setup_rc, 0);
    EXPECT_EQ(s.echo_rc, 0);
    std::string others;
    for (const std::string &e : s.events)
        others += "\n  " + e;
    ASSERT_TRUE(s.echo_answered) << "no echo event; other events:" << others << log;
    EXPECT_EQ(s.echo.payload, (std::vector<uint8_t>{0x04, 0x00, 0x36, 0x00, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << log;
}
