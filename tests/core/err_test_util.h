/*
 * Helpers of the error-path tests: fresh child processes that stop on a
 * fatal error, and the exit records they leave.
 *
 * Death tests run "threadsafe": the child re-runs the test body from the
 * start, so every path must come out the same in parent and child.  Paths
 * live in one folder per test run, named by an environment variable that
 * the first process sets and its children inherit.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/exit_record.h"
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace err_test {

using namespace crash_rec;

constexpr uint32_t EXIT_PROCESS = 1;
constexpr uint32_t EXIT_FATAL_STOP = 2;

inline uint64_t u64(const host::exit_record &r, size_t off)
{
    return r.u32(off) | (uint64_t)r.u32(off + 4) << 32;
}

inline std::string path(const std::string &leaf) { return test_support::run_path(leaf); }
using test_support::arm_exit_record;
using test_support::read_record;

}  // namespace err_test
