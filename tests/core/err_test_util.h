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
#include "tests/support/test_support.h"

namespace err_test {

/* Offsets of the crash record, as the root domain reads it. */
constexpr size_t CD_ERR = 0xC78;
constexpr size_t ERR_PARAM1 = CD_ERR + 0x000;
constexpr size_t ERR_PARAM2 = CD_ERR + 0x004;
constexpr size_t ERR_PARAM3 = CD_ERR + 0x008;
constexpr size_t ERR_DESC = CD_ERR + 0x00C;
constexpr size_t ERR_REGS = CD_ERR + 0x010;
constexpr size_t ERR_PC = CD_ERR + 0x090;
constexpr size_t ERR_FLAGS = CD_ERR + 0x10C;
constexpr size_t ERR_LOCK = CD_ERR + 0x110;
constexpr size_t ERR_AUX = CD_ERR + 0x120;
constexpr size_t ERR_LOCK_READY = CD_ERR + 0x320;
constexpr size_t ERR_IN_PROGRESS = CD_ERR + 0x324;
constexpr size_t CD_EXCEPTION_TIME = 0x128;
constexpr size_t CD_NESTED_TIME = 0x130;
constexpr size_t CD_NESTED_TEXT = 0x578;
constexpr size_t CD_CB_TABLE = 0x778;
constexpr size_t CD_CB_RUNNING = 0xA48;
constexpr size_t CD_PROGRESS = 0xA50;
constexpr size_t CD_SIZE = 0xFA0;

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
