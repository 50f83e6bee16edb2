// The PCIe-radio image's assertion path as tests see it: a hook that
// prints the assertion message before the stop, so that a child's stderr
// carries it, and the descriptor every assertion stops with.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "tests/core/heap_test_util.h"

namespace pcie_assert {

inline uint32_t print_msg(uint32_t prev)
{
    fprintf(stderr, "assert message: %s\n", cmnos_assert_record.msg);
    fflush(stderr);
    return prev;
}

/* In the child, before the body: the message reaches stderr. */
inline void print_on_assert() { cmnos_assert_hook_register(print_msg); }

/* The regex of the message an assertion in file:function:line prints. */
inline std::string asserted(const std::string &file, const std::string &function, int line)
{
    return "assert message: Asserted in " + file + ":" + function + ":" + std::to_string(line);
}

/* Every assertion stops with the descriptor {405, "cmnos_assert"} and the
 * line as its second parameter. */
inline void expect_assert_stop(const heap_test::fatal_stop &s, uint32_t line)
{
    EXPECT_EQ(s.file, "cmnos_assert");
    EXPECT_EQ(s.line, CMNOS_ASSERT_DESC_LINE);
    EXPECT_EQ(s.param2, line);
}

}  // namespace pcie_assert
