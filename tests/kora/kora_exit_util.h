/*
 * Helpers of the tests that end a child process through the stand-in's exit
 * path and read the exit record it leaves.
 *
 * Death tests run "threadsafe": the child re-runs the test body from the
 * start, so a record path must come out the same in parent and child; the
 * shared run folder of tests/support gives it.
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
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace kora_test {

using test_support::arm_exit_record;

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

/* The record of a stopped child (the test fails when there is none); later
 * children of the test leave no record unless armed again. */
inline host::exit_record take_record(const std::string &p)
{
    host::exit_record r = test_support::read_record(p);
    unsetenv("KORA_EXIT_RECORD");
    return r;
}

/* A crash record of the size the error driver names, filled with a pattern
 * that a copy cannot come out right by chance. */
inline std::vector<uint8_t> fake_coredump()
{
    std::vector<uint8_t> d(crash_rec::CD_SIZE);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return d;
}

}  // namespace kora_test
