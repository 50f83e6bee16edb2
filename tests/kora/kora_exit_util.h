/*
 * Helpers of the tests that end a child process through the stand-in's exit
 * path and read the exit record it leaves.
 *
 * Death tests run "threadsafe": the child re-runs the test body from the
 * start, so a record path must come out the same in parent and child.  The
 * first process makes one folder per run and names it in an environment
 * variable that its children inherit; each test's file is named after it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/exit_record.h"

namespace kora_test {

inline std::string record_path()
{
    const char *dir = std::getenv("KORA_TEST_RECORD_DIR");
    if (dir == nullptr) {
        static char tmpl[] = "/tmp/kora_exit_XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return "/tmp/kora_exit_record";
        setenv("KORA_TEST_RECORD_DIR", tmpl, 1);
        dir = tmpl;
    }
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return std::string(dir) + "/" + name + ".exit";
}

/* Names the exit record of the child to come (removing an old one) and
 * selects the threadsafe death-test style. */
inline std::string arm_exit_record()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string p = record_path();
    std::remove(p.c_str());
    setenv("KORA_EXIT_RECORD", p.c_str(), 1);
    return p;
}

inline std::vector<uint8_t> read_bytes(const std::string &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &p)
{
    std::ifstream f(p);
    return f.good();
}

/* The record of a stopped child; fails the test when there is none. */
inline host::exit_record take_record(const std::string &p)
{
    auto r = host::read_exit_record(p);
    EXPECT_TRUE(r.has_value()) << "no exit record at " << p;
    std::remove(p.c_str());
    unsetenv("KORA_EXIT_RECORD");
    return r.value_or(host::exit_record{});
}

/* A crash record of the size the error driver names, filled with a pattern
 * that a copy cannot come out right by chance. */
inline std::vector<uint8_t> fake_coredump()
{
    std::vector<uint8_t> d(0xFA0);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return d;
}

}  // namespace kora_test
