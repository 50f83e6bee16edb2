// wlancrash on what the real image leaves when the root domain injects a
// fatal error: its exit record (decoded with the fatal text, file and line
// and the call stack) and its ramdump (the memory blocks), side by side
// with files it must refuse.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "host/image_proc.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

TEST(Wlancrash, DecodesTheRecordAndTheRamdumpOfAnInjectedFatalError)
{
    const std::string ramdump = test_support::run_path("ramdump");
    unlink(ramdump.c_str());
    auto img = host::image_proc::start(WLANFW_INT_PATH, {}, {{"KORA_RAMDUMP", ramdump}, {"KORA_TRACE", "1"}});
    ASSERT_TRUE(img);
    // Start-up is done once the platform thread runs.
    ASSERT_TRUE(img->wait_for_line(true, "thread \"wlan_platform\" created", 120s)) << img->err();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(img->kill(SIGUSR1));
    ASSERT_EQ(img->wait_exit(120s), 3) << img->err();

    // A record cut in its crash record, and a file that is none of the three.
    const std::string cut = test_support::run_path("cut.exit");
    const std::string junk = test_support::run_path("junk.bin");
    {
        std::ifstream in(img->record_path(), std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(b.size(), 100u);
        std::ofstream(cut, std::ios::binary).write(b.data(), 100);
        std::ofstream(junk) << "not a record";
    }
    auto p =
        host::image_proc::start(WLANCRASH_PATH, {"--image", WLANFW_INT_PATH, img->record_path(), ramdump, cut, junk});
    ASSERT_TRUE(p);
    auto code = p->wait_exit(120s);
    EXPECT_EQ(code, 1) << "two files it could not decode";
    const std::string out = p->out();
    for (const std::string &l :
         {img->record_path() + ": exit record\n",
          std::string("  stop: process exit, status 0x00020200 (the error path ended the domain)\n"),
          std::string("  fatal error: \"Fatal error injected by the root domain\" at main:"),
          std::string("::inject_fatal()") + (FW_DEBUG_INFO ? " at images/wlanfw_int/main.cpp:" : ""),
          std::string("  thread \"fatal_inject\""),
          ramdump + ": ramdump, ",
          std::string("  bus 0x")})
        EXPECT_NE(out.find(l), std::string::npos) << "missing: " << l << "\nin:\n" << out;
    const std::string err = p->err();
    EXPECT_NE(err.find("wlancrash: " + cut + ": neither an exit record, a crash dump nor a ramdump\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("wlancrash: " + junk + ": neither an exit record, a crash dump nor a ramdump\n"),
              std::string::npos)
        << err;
    unlink(ramdump.c_str());
    unlink(cut.c_str());
    unlink(junk.c_str());
}
