/*
 * Helpers of the queue, quad-word and core-mutex tests: a fatal stop in a
 * child, read back with its descriptor's text and file.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "tests/core/heap_test_util.h"

namespace queue_test {

using heap_test::fatal_stop;

/* Runs body in a child that stops through the error path; the stop it left. */
template <typename F>
fatal_stop stop_in_child(F body)
{
    std::string rec = err_test::arm_exit_record();
    std::string note = err_test::path("note");
    EXPECT_EXIT(
        {
            errPdInit();
            heap_test::note_child(note);
            body();
            _exit(0); /* not reached when body stops the image */
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    return heap_test::read_stop(rec, note);
}

inline void expect_stop(const fatal_stop &s, const std::string &msg, const std::string &file)
{
    EXPECT_EQ(s.status, heap_test::fatal_status());
    EXPECT_EQ(s.msg, msg);
    EXPECT_EQ(s.file, file);
    EXPECT_EQ(s.param1, 0u);
    EXPECT_EQ(s.param2, 0u);
}

}  // namespace queue_test
