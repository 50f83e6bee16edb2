// The WAL's unit-test commands 9 and 10 (module 0x22 of the host's
// unit-test command 0x1F003) against the real image: each sends one TQM
// command from the thread that runs the host's command, which the TQM
// model takes; command 9 without its
// sub-operation and command 15 (the beacon engine's control) send none.
// The host reads the model's count of commands taken before and after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_unit_test.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "hw/hw_tqm.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"

namespace {

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kWalModule = 0x22;
constexpr uint8_t kApVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x51};

struct seen {
    e2e::wmi_steps run;
    uint32_t before = 0, after_none = 0, after_sent = 0;
    bool off = false;
};

void converse(hostlink::peer &link, seen &s)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    if (!h.ready(failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    const e2e::ap_vdev ap(0, kApVdev);
    const auto ut = [](const std::vector<uint32_t> &args) { return wmi_unit_test_tlvs(0, kWalModule, args); };
    struct step {
        const char *what;
        uint32_t cmd;
        std::vector<uint8_t> tlvs;
        uint32_t answer;
    };
    const auto run = [&](const std::vector<step> &steps) {
        for (const auto &st : steps)
            if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
                return false;
        return true;
    };
    if (!run({{"ap create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap.create), 0},
              {"ap start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(ap.start), WMI_HOST_EVT_VDEV_START_RESP},
              {"ap up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(ap.up), 0}}))
        return;
    s.before = e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT);
    if (!run({{"9 without its sub-operation", WMI_HOST_CMD_UNIT_TEST, ut({9, 0}), 0},
              {"beacon engine start", WMI_HOST_CMD_UNIT_TEST, ut({15, 1}), 0},
              {"beacon engine stop", WMI_HOST_CMD_UNIT_TEST, ut({15, 5}), 0}}))
        return;
    s.after_none = e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT);
    if (!run({{"flow query", WMI_HOST_CMD_UNIT_TEST, ut({10}), 0},
              {"9 selector 0", WMI_HOST_CMD_UNIT_TEST, ut({9, 0, 6}), 0},
              {"9 selector 1", WMI_HOST_CMD_UNIT_TEST, ut({9, 1, 6}), 0}}))
        return;
    /* The echo after each command comes back once the command ran; the
     * TQM thread writes the TQM command to the ring a moment later. */
    if (!e2e::echo_until(
            wmi, [&] { return e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT) >= s.after_none + 3; }, 0x51, kStepMs))
        failure = "an echo was lost";
    s.after_sent = e2e::diag_read32(h.fw, hw_tqm::CTL_CMD_COUNT);
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(WalUtTqmE2E, CommandsNineAndTenEachSendOneTqmCommand)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
    for (const e2e::wmi_step &st : s.run.steps) {
        SCOPED_TRACE(st.what);
        EXPECT_TRUE(st.echoed);
    }
    EXPECT_EQ(s.after_none, s.before) << "9 without its sub-operation and 15 send no TQM command";
    EXPECT_EQ(s.after_sent, s.after_none + 3);
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
