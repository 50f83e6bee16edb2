// wlanhost, as a person runs it: it starts the image, reports the end of
// start-up, injects a fatal error and decodes the exit record it gets back.
#include <gtest/gtest.h>

#include "host/image_proc.h"

using namespace std::chrono_literals;

TEST(Wlanhost, InjectsAFatalErrorAndDecodesTheExitRecord)
{
    auto p = host::image_proc::start(WLANHOST_PATH, {"--inject-fatal", "--quiet", WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << p->err();
    const std::string out = p->out();
    for (const char *line : {"image entered main\n",
                             "start-up done: platform thread \"wlan_platform\" running\n",
                             // The image's router answers a lookup across the host link.
                             "service lookup: firmware service 0x45 not published yet\n",
                             "injecting a fatal error over the host link\n",
                             "image ended with exit code 3 (fatal stop)\n",
                             "exit record: status 0x00020200 (process exit), crash record 4000 bytes\n",
                             "params 0x0 0x0 0x0  flags 0xb\n"})
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line << "in:\n" << out;
}
