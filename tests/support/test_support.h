// Helpers the test folders share: a per-run folder for files that a child
// process and its parent both name, the exit record of a child that stops
// on a fatal error, and a kora thread running a lambda.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "host/exit_record.h"
#include "kora/kora.h"

namespace test_support {

/* The run folder this process made (empty when it made none: a death-test
 * child uses its parent's). */
inline std::string &run_dir_made()
{
    static std::string dir;
    return dir;
}

/* Removes the run folder when the process that made it ends its tests. */
struct run_dir_cleanup : ::testing::Environment {
    void TearDown() override
    {
        if (run_dir_made().empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(run_dir_made(), ec);
    }
};
inline ::testing::Environment *const run_dir_env = ::testing::AddGlobalTestEnvironment(new run_dir_cleanup);

/* The lines of a text (without their line ends). */
inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        v.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return v;
}

/* A path in this test run's folder, the same in parent and child (the
 * folder is named in the environment, which the death-test child inherits). */
inline std::string run_path(const std::string &leaf)
{
    const char *dir = getenv("FW_TEST_DIR");
    if (dir == nullptr) {
        static char tmpl[] = "/tmp/fw_test_XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return "/tmp/fw_test_" + leaf;
        setenv("FW_TEST_DIR", tmpl, 1);
        run_dir_made() = tmpl;
        dir = tmpl;
    }
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return std::string(dir) + "/" + name + "." + leaf;
}

/* A folder of this test run, empty: a run folder kept from an earlier run
 * (FW_TEST_DIR) may hold another build's files there. */
inline std::string run_dir_fresh(const std::string &leaf)
{
    const std::string p = run_path(leaf);
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    std::filesystem::create_directories(p, ec);
    return p;
}

/* Names the exit record of the child to come and removes an old one. */
inline std::string arm_exit_record()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string p = run_path("exit");
    std::remove(p.c_str());
    setenv("KORA_EXIT_RECORD", p.c_str(), 1);
    return p;
}

/* The record of a stopped child; fails the test when there is none. */
inline host::exit_record read_record(const std::string &p)
{
    auto r = host::read_exit_record(p);
    EXPECT_TRUE(r.has_value()) << "no exit record at " << p;
    std::remove(p.c_str());
    return r.value_or(host::exit_record{});
}

/* A kora thread running fn on a small firmware stack of its own. */
struct task {
    struct body {
        std::function<void()> fn;
        alignas(8) unsigned char stack[4096];
    };
    kora_thread_t tid = 0;
    std::unique_ptr<body> b;

    static void run(void *p) { static_cast<body *>(p)->fn(); }

    /* The creation's result; a failure also fails the test. */
    int start(std::function<void()> fn, const char *name = "test_task")
    {
        b = std::make_unique<body>();
        b->fn = std::move(fn);
        kora_thread_attr attr;
        kora_thread_attr_init(&attr);
        kora_thread_attr_set_name(&attr, name);
        kora_thread_attr_set_stack(&attr, b->stack, sizeof(b->stack));
        int rc = kora_thread_create(&tid, &attr, run, b.get());
        EXPECT_EQ(rc, KORA_EOK) << "thread " << name;
        return rc;
    }
    void join() { EXPECT_EQ(kora_thread_join(tid, nullptr), KORA_EOK); }
};

inline void real_sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/* Polls f every real millisecond until it holds: true, or false after 20 s. */
template <typename F>
bool poll_until(F f)
{
    for (int i = 0; i < 20000; i++) {
        if (f())
            return true;
        real_sleep_ms(1);
    }
    return false;
}

/* The calling thread's kernel id, for thread_asleep. */
inline long kernel_tid() { return syscall(SYS_gettid); }

/* Whether the kernel thread tid of this process sleeps (state S), as a
 * thread blocked in a futex wait does. */
inline bool thread_asleep(long tid)
{
    std::FILE *f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), "r");
    if (f == nullptr)
        return false;
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    /* "pid (comm) S ...": the state follows the last ')'. */
    const std::string st(buf, n);
    const size_t close = st.rfind(')');
    return close != std::string::npos && close + 2 < st.size() && st[close + 2] == 'S';
}

/* Bytes from hex text ("00ff..."), and back (lower case). */
inline std::vector<uint8_t> unhex(const std::string &h)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back((uint8_t)std::stoul(h.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string hex(const uint8_t *p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += d[p[i] >> 4], s += d[p[i] & 15];
    return s;
}

}  // namespace test_support
