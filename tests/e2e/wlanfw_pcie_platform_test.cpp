// The PCIe-radio image's platform thread as the host and the chip model
// see it: the thread "wlan_platform" with its priority and stack, the
// chip's clock bring-up in the hardware model's trace in its order, and
// the firmware service published under instance 0x51, which a host finds
// and whose dispatcher serves the host's first requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "tests/e2e/pcie_up.h"
#include "tests/e2e/wlan_up.h"

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// The index of the first line at or after from that contains text, or -1.
int find(const std::vector<std::string> &lines, int from, const std::string &text)
{
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); i++)
        if (lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

struct talk_result {
    bool found = false;
    bool int_found = false;
    host::wlfw_reply reg;
    host::wlfw_reply cap;
};

}  // namespace

TEST(WlanfwPciePlatform, ThePlatformThreadBringsTheClocksUpAndPublishesTheServiceUnderInstance0x51)
{
    talk_result r;
    e2e::image_run run;
    e2e::run_image(WLANFW_PCIE_PATH,
                   [&](hostlink::peer &link) {
                       host::svc_link svc(link);
                       host::wlfw_host fw(svc, link.memory());
                       fw.set_timeout(20000);
                       r.found = pcie_up::find_pcie(fw);
                       if (!r.found)
                           return;
                       r.int_found = fw.find(host::WLFW_INSTANCE_INT, 300);
                       r.reg = fw.ind_register(0x1234);
                       r.cap = fw.host_cap(1);
                   },
                   run,
                   {{"KORA_TRACE", "1"}});
    ASSERT_TRUE(r.found) << run.log;
    EXPECT_FALSE(r.int_found) << "only the image's own instance is published";
    for (const host::wlfw_reply *rep : {&r.reg, &r.cap}) {
        ASSERT_TRUE(rep->answered) << run.log;
        ASSERT_TRUE(rep->has_result);
        EXPECT_EQ(rep->result, 0u);
        EXPECT_EQ(rep->error, 0u);
    }
    EXPECT_EQ(run.code, std::optional<int>(0)) << run.log;

    auto lines = lines_of(run.log);
    int thread = find(lines, 0, "kora: thread \"wlan_platform\" created: ");
    ASSERT_GE(thread, 0) << run.log;
    EXPECT_NE(lines[thread].find("priority 50, "), std::string::npos) << lines[thread];
    EXPECT_NE(lines[thread].find(", 7168 bytes"), std::string::npos) << lines[thread];

    // The bring-up's phases in order, through the main window at
    // 0x20000000: the power switch, the first write through the indirect
    // port, the switch's enable, the PLL, the first clock root, the first
    // branch clock, the window table (inverted), then the GPIO controller.
    const std::vector<std::string> order = {
        "kora: hwio write 0x20b701c4 = ",
        "kora: hwio write 0x20b700f8 = 0x0000520a",
        "kora: hwio write 0x20b700fc = 0xa8800080",
        "kora: hwio write 0x20b700e4 = 0x00000040",
        "kora: hwio write 0x20b700f8 = 0x00005046",
        "kora: hwio write 0x20b7008c = 0x00000690",
        "kora: hwio write 0x21e40000 = 0x00000001",
        "kora: hwio write 0x20cb0044 = 0x00000103",
        "kora: hwio write 0x20cb0060 = 0x00000001",
        "kora: hwio write 0x21e100c4 = 0xff033000",
        "kora: hwio write 0x21e10014 = 0xf00fffff",
        "kora: hwio write 0x21e10018 = 0xffffff0f",
        "kora: hwio write 0x21e1000c = 0xfffffffd",
        "kora: open \"/drv/gpio\"",
    };
    int at = thread;
    for (const std::string &t : order) {
        int i = find(lines, at, t);
        ASSERT_GE(i, 0) << "missing, or out of order: " << t << run.log;
        at = i + 1;
    }
}
