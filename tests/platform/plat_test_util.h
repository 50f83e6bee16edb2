/*
 * Helpers of the platform tests whose children stop through the error-fatal
 * path: exit-record paths, the record's offsets, and an exit hook that
 * prints the fatal descriptor while the child can still read it.
 *
 * Death tests run "threadsafe": the child re-runs the test body from the
 * start, so a path must come out the same in parent and child.  The first
 * process makes one folder per run and names it in an environment variable
 * that its children inherit; each test's file is named after the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/err/err.h"
#include "host/exit_record.h"
#include "kora/kora_sim.h"
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace plat_test {

using namespace crash_rec;

constexpr uint32_t FLAGS_RECORDED = 0x0B;
/* 0x20000 | (process id 2 << 8). */
constexpr uint32_t EXIT_STATUS = 0x20200;
constexpr int EXIT_CODE_FATAL = 3;

inline std::string path(const std::string &leaf) { return test_support::run_path(leaf); }
using test_support::arm_exit_record;
using test_support::read_record;

/* The stop every fatal path of these tests ends in. */
inline void expect_fatal_record(const host::exit_record &r)
{
    EXPECT_EQ(r.status, EXIT_STATUS);
    EXPECT_EQ(r.u32(ERR_FLAGS), FLAGS_RECORDED);
    EXPECT_EQ(r.u32(ERR_PARAM1), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM2), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM3), 0u);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
}

/* Child side: prints "desc line=<n> msg=<text> file=<name>" to stderr from
 * an exit record, read through the descriptor address the crash record
 * holds (the descriptor may live on the failing thread's stack, which is
 * still there while the exit hook runs). */
inline void print_desc(const uint8_t *rec, size_t len)
{
    if (len < EXIT_HEAD + ERR_DESC + 4)
        return;
    uint32_t addr;
    memcpy(&addr, rec + EXIT_HEAD + ERR_DESC, sizeof(addr));
    const auto *d = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(addr));
    if (d == nullptr)
        return;
    fprintf(stderr, "desc line=%u msg=<%s> file=<%s>\n", (unsigned)d->line, d->msg, d->file);
}

/* Child side: print_desc when the child stops. */
inline void print_desc_on_exit() { kora_sim::set_exit_hook(print_desc); }

/* Runs body in a child that must stop through the assertion path (after
 * errPdInit) with the descriptor print_desc writes matching expected (a
 * regular expression). */
#define PLAT_EXPECT_STOP(body, expected)                                                                               \
    do {                                                                                                               \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                                \
        EXPECT_EXIT(                                                                                                   \
            {                                                                                                          \
                errPdInit();                                                                                           \
                plat_test::print_desc_on_exit();                                                                       \
                body;                                                                                                  \
                fprintf(stderr, "still running\n");                                                                    \
                exit(0);                                                                                               \
            },                                                                                                         \
            testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),                                                       \
            expected);                                                                                                 \
    } while (0)

/* Removes this run's folder when the process that made it ends the run. */
class TempDirEnv : public ::testing::Environment {
public:
    void SetUp() override { owner_ = getenv("PLAT_TEST_DIR") == nullptr; }
    void TearDown() override
    {
        const char *dir = getenv("PLAT_TEST_DIR");
        if (owner_ && dir != nullptr) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

private:
    bool owner_ = false;
};
inline ::testing::Environment *const temp_dir_env = ::testing::AddGlobalTestEnvironment(new TempDirEnv);

}  // namespace plat_test
