// The integrated-radio image started as its own process, as the root domain
// starts it: it enters main, runs its init groups to the end, starts
// "wlan_platform" last and waits; the root domain's stop ends it quietly and
// an injected fatal error ends it with the crash record filled.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "host/image_proc.h"
#include "tests/support/crash_record.h"

using namespace std::chrono_literals;

namespace {

using namespace crash_rec;

std::unique_ptr<host::image_proc> start_traced()
{
    auto p = host::image_proc::start(WLANFW_INT_PATH, {}, {{"KORA_TRACE", "1"}});
    EXPECT_TRUE(p);
    return p;
}

// Returns the names of the threads the stand-in reported, in order.
std::vector<std::string> created_threads(const host::image_proc &p)
{
    std::vector<std::string> names;
    for (auto &l : p.err_lines()) {
        auto a = l.find("kora: thread \"");
        if (a == std::string::npos || l.find("\" created") == std::string::npos)
            continue;
        a += 14;
        names.push_back(l.substr(a, l.find('"', a) - a));
    }
    return names;
}

}  // namespace

TEST(WlanfwInt, IsA32BitExecutable)
{
    std::ifstream f(WLANFW_INT_PATH, std::ios::binary);
    unsigned char h[20] = {};
    f.read((char *)h, sizeof h);
    ASSERT_EQ(std::string((char *)h + 1, 3), "ELF");
    EXPECT_EQ(h[4], 1) << "ELFCLASS32";
    EXPECT_EQ(h[18], 3) << "EM_386";
}

TEST(WlanfwInt, StartsRunsInitGroupsAndWaitsUntilStopped)
{
    auto p = start_traced();
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s));
    ASSERT_TRUE(p->wait_for_line(true, "kora: thread \"wlan_platform\" created", 60s)) << p->err();

    // Still up: nothing ends the image on its own.
    EXPECT_FALSE(p->wait_exit(300ms).has_value());
    auto names = created_threads(*p);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "main");
    // The platform thread is the last one start-up creates; the interrupt
    // service threads ("IST%d") it may start itself, for the interrupts it
    // registers (the bus time-out monitor's), come after it.
    std::vector<std::string> started;
    for (const auto &n : names)
        if (n.rfind("IST", 0) != 0)
            started.push_back(n);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), "wlan_platform") << "the platform thread is the last one start-up creates";

    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(p->record().has_value()) << "a stop by the root domain leaves no exit record";
}

TEST(WlanfwInt, InjectedFatalErrorEndsWithTheCrashRecord)
{
    auto p = start_traced();
    ASSERT_TRUE(p->wait_for_line(true, "kora: thread \"wlan_platform\" created", 60s)) << p->err();
    ASSERT_TRUE(p->kill(SIGUSR1));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3) << "exit code 3: the image stopped on a fatal error";

    auto rec = p->record();
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->status, 0x20000u | (2u << 8));
    EXPECT_EQ(rec->kind, 1u);
    ASSERT_EQ(rec->coredump.size(), 0xFA0u);
    // Header written by the crash-record set-up at start.
    EXPECT_EQ(rec->u32(0x000), 2u);
    EXPECT_EQ(rec->u8(0x004), 2u);
    EXPECT_EQ(rec->u32(0x008), 2u);
    EXPECT_EQ(rec->u8(0x108), 4u);
    EXPECT_EQ(rec->u32(0x10C), 1u);
    EXPECT_EQ(rec->u32(0x118), 7u);
    // The fatal call: no parameters, a descriptor, flags 0x0B, in progress.
    EXPECT_EQ(rec->u32(ERR_PARAM1), 0u);
    EXPECT_EQ(rec->u32(ERR_PARAM2), 0u);
    EXPECT_EQ(rec->u32(ERR_PARAM3), 0u);
    EXPECT_NE(rec->u32(ERR_DESC), 0u);
    EXPECT_EQ(rec->u32(ERR_FLAGS), 0x0Bu);
    EXPECT_EQ(rec->u32(ERR_LOCK_READY), 1u) << "error lock ready";
    EXPECT_EQ(rec->u8(ERR_IN_PROGRESS), 1u) << "fatal in progress";
    EXPECT_NE(rec->u32(ERR_REGS + 4 * 31), 0u) << "link register saved";
}
