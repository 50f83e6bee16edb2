// HTT against the real image: the host brings WLAN up through the firmware
// service, connects WMI (0x100) and HTT (0x300, asking no receive buffers
// since HTT posts its own), completes set-up and sends the version request
// with value 2; the image confirms it byte for byte and follows with the
// 20-byte mask-count message.  wlanhost prints the same exchange as lines.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/ce_host.h"
#include "host/htc_host.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "host/wmi_host.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr int kStepMs = 60000;
constexpr uint32_t kHttRxBufs = 8;

// The defaults mark steps that were not reached: a return code still at -1 fails the EXPECT_EQ
// with 0, so a skipped step cannot pass for a successful one.
struct seen {
    std::string failure;
    host::htc_host::connect_result wmi, htt;
    int setup_rc = -1, send_rc = -1;
    std::vector<std::vector<uint8_t>> msgs;  /* HTT messages, in arrival order */
    bool down = false;
};

// Only a failed bring-up or pipe opening returns early, with the reason in s.failure. Later
// failures just stay in the fields, so that mode(4) at the end still runs and the test body can
// judge them.
void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs))
        return;
    if (!h.open_pipes(s.failure))
        return;
    host::wlfw_host &fw = h.fw;
    host::htc_host &htc = *h.htc;
    s.wmi = htc.connect_service(host::WMI_HOST_SVC_CONTROL, host::htc_host_recv_alloc(31), kStepMs);
    // Without a WMI answer the HTT connect is skipped, which saves a second wait of up to 60 s;
    // s.htt then keeps its initial state.
    if (s.wmi.answered)
        s.htt = htc.connect_service(host::HTT_HOST_SVC, 0, kStepMs);
    // The connect above asked for 0 receive buffers, so the credits are granted here by hand, on
    // the endpoint named in the image's response and before set-up completes.
    if (s.htt.answered && s.htt.resp.status == 0)
        htc.grant_credits(s.htt.resp.ep, kHttRxBufs);
    s.setup_rc = htc.setup_complete(0);
    if (s.htt.answered && s.htt.resp.status == 0) {
        std::vector<uint8_t> req = host::htt_version_req_msg(2);
        s.send_rc = htc.send_wait(s.htt.resp.ep, req.data(), req.size(), kStepMs);
        host::htc_host::message m;
        // The order of the conditions matters: a failed send waits for nothing, and the size is
        // checked before wait_msg so that no third message is waited for. A timeout ends the loop
        // with fewer than two messages.
        while (s.send_rc == 0 && s.msgs.size() < 2 && htc.wait_msg(s.htt.resp.ep, m, kStepMs))
            s.msgs.push_back(m.payload);
    }
    s.down = fw.mode(4).ok();
}

}  // namespace

TEST(HttE2E, VersionRequestIsConfirmedThenFollowedByTheMaskCounts)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    // A fatal assertion inside a helper returns only from that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<int> &code = run.code;
    const std::string &log = run.log;

    ASSERT_TRUE(s.failure.empty()) << s.failure << log;
    ASSERT_TRUE(s.wmi.answered) << log;
    EXPECT_EQ(s.wmi.resp.status, 0);
    ASSERT_TRUE(s.htt.answered) << "no answer to connect 0x300" << log;
    EXPECT_EQ(s.htt.resp.svc_id, 0x300);
    EXPECT_EQ(s.htt.resp.status, 0);
    EXPECT_NE(s.htt.resp.ep, s.wmi.resp.ep);
    EXPECT_EQ(s.setup_rc, 0);
    EXPECT_EQ(s.send_rc, 0);
    // Fatal, because the lines below index msgs[0] and msgs[1].
    ASSERT_EQ(s.msgs.size(), 2u) << log;
    // Byte 0 is message type 0, 0x88 is minor 136, 0x03 is major 3, and the 0x02 at offset 6
    // echoes the requested value.
    EXPECT_EQ(s.msgs[0], (std::vector<uint8_t>{0x00, 0x88, 0x03, 0x00, 0x05, 0x04, 0x02, 0x00}));
    ASSERT_EQ(s.msgs[1].size(), 20u);
    EXPECT_EQ(s.msgs[1][0], 48);
    EXPECT_EQ(host::htt_t2h_line(s.msgs[0].data(), s.msgs[0].size()),
              "htt t2h 0 VERSION_CONF major 3 minor 136 value 2 len 8");
    EXPECT_TRUE(s.down);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << log;
}

TEST(HttE2E, WlanhostPrintsTheHandshakeAsLines)
{
    auto p = wlanhost_run::start(
        {"--seconds", "0", "--timeout", "60", "--log", test_support::run_path("wlanhost_htt.log"), WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(180s);
    ASSERT_TRUE(code.has_value());
    const std::string out = p->out();
    EXPECT_EQ(*code, 0) << out << p->err();
    // Each search starts one character past the start of the previous match, so the texts must
    // appear in this order but other output may lie between them. Entries without a newline match
    // only the start of a line whose tail varies.
    size_t at = 0;
    for (const char *line : {"-> htc connect service 0x300 flags 0x0\n",
                             "<- htc connect response service 0x300 status 0 (connected) ep ",
                             "-> htc setup complete\n",
                             "-> htt h2t 0 VERSION_REQ len 8 value 2\n",
                             "<- htt t2h 0 VERSION_CONF major 3 minor 136 value 2 len 8\n",
                             "<- htt t2h 48 MASK_COUNT counts 0x",
                             "== WLAN is down\n"}) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "in:\n" << out;
        at = found + 1;
    }
    // Searches the whole output from the start, not from the last match.
    EXPECT_EQ(out.find("== htt version"), std::string::npos) << out;
}
