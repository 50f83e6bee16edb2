/*
 * Assertions, fatal messages, the error trace and the hook tables.
 *
 * The stops run in children that end for real; each child opens the error
 * driver first (errPdInit) so that its exit record carries the crash
 * record, and prints what only it can read (its hooks' view of the
 * records, the descriptor the crash record points at) to stderr, which the
 * death test matches.  The trace ring, the one-shot table and the frame
 * walk are tested in this process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "core/err/cmnos_callers.h"
#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

/* ---- assertion hooks and the assertion stop ------------------------------------ */

void hook1() { fprintf(stderr, "hook1;"); }
void hook2() { fprintf(stderr, "hook2;"); }
void hook3()
{
    const cmnos_assert_hook_tbl *t = cmnos_assert_hooks_get();
    fprintf(stderr, "hook3(count=%u,slot0=%s);", t->count, t->hook[0] == nullptr ? "empty" : "set");
}
void hook4() { fprintf(stderr, "hook4;"); }

__attribute__((noinline)) void assert_ready(int ready) { A_ASSERT(ready == 7); }
const int kAssertReadyLine = __LINE__ - 1;

TEST(CmnosAssert, HooksInSlotsOneToThreeRunThenTheImageStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cmnos_dbg_ring_push(hook1);
            cmnos_dbg_ring_push(hook2);
            cmnos_dbg_ring_push(hook3);
            cmnos_dbg_ring_push(hook4);
            assert_ready(6);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^hook1;hook2;hook3\\(count=4,slot0=empty\\);desc line=" + std::to_string(kAssertReadyLine) +
            " msg=<Assertion ready == 7 failed> file=<cmnos_assert_test>\n");
    expect_fatal_record(read_record(rec));
}

TEST(CmnosAssert, WithoutHooksTheDescriptorGoesStraightToTheFatalPath)
{
    std::string rec = arm_exit_record();
    const int line = __LINE__ + 5;
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cmnos_assert_fail("Assertion pBuffer failed", "cmnos_thread", (uint32_t)line);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^desc line=" + std::to_string(line) + " msg=<Assertion pBuffer failed> file=<cmnos_thread>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- fatal messages ------------------------------------------------------------- */

void print_fatal_state()
{
    const cmnos_fatal_msg_rec *r = cmnos_fatal_msg_get();
    fprintf(stderr, "count=%u text=<%s>", r->count, r->text);
    for (int i = 0; i < CMNOS_FATAL_MSG_SLOTS; i++) {
        const cmnos_fatal_msg_slot *s = &r->slot[i];
        bool mine = s->rtos_tid == (uint32_t)kora_thread_get_id() && s->tick != 0;
        fprintf(stderr, " slot%d=<%s>%s", i, s->text, mine ? "" : "(foreign)");
    }
    fprintf(stderr, ";");
}

TEST(CmnosFatalMsg, TextIsCutTo31CharactersInBufferAndSlot)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cmnos_dbg_ring_push(print_fatal_state);
            cmnos_fatal_msg("0123456789abcdefghijklmnopqrstuvwxyzABCD");
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^count=1 text=<0123456789abcdefghijklmnopqrstu> slot0=<0123456789abcdefghijklmnopqrstu> "
        "slot1=<>\\(foreign\\) slot2=<>\\(foreign\\) slot3=<>\\(foreign\\);"
        "desc line=246 msg=<0123456789abcdefghijklmnopqrstu> file=<cmnos_assert>\n");
    expect_fatal_record(read_record(rec));
}

/* Each hook run while the stop is still in progress enters another fatal
 * message, as four more failing threads would; the fifth sees the state. */
const char *const kCallerTexts[] = {"first", "second", "third", "fourth", "fifth"};
int g_fatal_depth;

void fatal_again()
{
    int depth = ++g_fatal_depth;
    if (depth < 5) {
        cmnos_fatal_msg(kCallerTexts[depth]);
        return;
    }
    print_fatal_state();
}

TEST(CmnosFatalMsg, FifthCallerIsCountedWithoutSlotAndTheFirstTextIsRecorded)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cmnos_dbg_ring_push(fatal_again);
            cmnos_fatal_msg(kCallerTexts[0]);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^count=5 text=<first> slot0=<first> slot1=<second> slot2=<third> slot3=<fourth>;"
        "desc line=246 msg=<first> file=<cmnos_assert>\n");
    expect_fatal_record(read_record(rec));
}

TEST(CmnosFatalMsg, ConstantDescriptorNamesTheTextBuffer)
{
    /* Copied out: the descriptor is packed, its pointers unaligned. */
    const err_fatal_desc *d = cmnos_fatal_msg_desc_get();
    uint16_t line = d->line;
    const char *msg = d->msg;
    const char *file = d->file;
    EXPECT_EQ(line, 246);
    EXPECT_EQ(msg, cmnos_fatal_msg_get()->text);
    EXPECT_STREQ(file, "cmnos_assert");
}

/* ---- error trace ------------------------------------------------------------------ */

/* Each returns its own return address: the caller_ret its trace entry must hold. */
__attribute__((noinline)) uint32_t trace_first()
{
    cmnos_error_trace_record();
    uint32_t r = (uint32_t)(uintptr_t)__builtin_return_address(0);
    asm volatile("" ::: "memory");
    return r;
}

__attribute__((noinline)) uint32_t trace_mid()
{
    cmnos_error_trace_record();
    uint32_t r = (uint32_t)(uintptr_t)__builtin_return_address(0);
    asm volatile("" ::: "memory");
    return r;
}

__attribute__((noinline)) uint32_t trace_last()
{
    cmnos_error_trace_record();
    uint32_t r = (uint32_t)(uintptr_t)__builtin_return_address(0);
    asm volatile("" ::: "memory");
    return r;
}

bool inside(uint32_t addr, uint32_t (*fn)())
{
    uint32_t start = (uint32_t)(uintptr_t)fn;
    return addr > start && addr - start < 0x400;
}

TEST(CmnosErrorTrace, ElevenCallsKeepTheSecondToTheEleventh)
{
    cmnos_error_trace_ring *ring = cmnos_error_trace_get();
    ring->index = 0;
    uint64_t before = cmnos_time_ms();
    uint32_t first_ret = trace_first();
    uint32_t mid_ret = 0;
    for (int i = 0; i < 9; i++)
        mid_ret = trace_mid();
    uint32_t last_ret = trace_last();
    uint64_t after = cmnos_time_ms();

    EXPECT_EQ(ring->index, 1);
    const cmnos_error_trace_entry &newest = ring->entry[0];
    EXPECT_EQ(newest.caller_ret, last_ret);
    EXPECT_TRUE(inside(newest.ret_addr, trace_last)) << std::hex << newest.ret_addr;
    for (int i = 1; i < CMNOS_ERROR_TRACE_ENTRIES; i++) {
        const cmnos_error_trace_entry &e = ring->entry[i];
        EXPECT_EQ(e.caller_ret, mid_ret) << "entry " << i;
        EXPECT_NE(e.caller_ret, first_ret) << "entry " << i;
        EXPECT_TRUE(inside(e.ret_addr, trace_mid)) << "entry " << i;
    }
    for (const cmnos_error_trace_entry &e : ring->entry) {
        EXPECT_EQ(e.thread_id, CMNOS_THREAD_ID_NONE);
        EXPECT_GE(e.time_ms, (uint32_t)before);
        EXPECT_LE(e.time_ms, (uint32_t)after);
    }
}

struct IndexCase {
    int8_t start;
    int written;    /* entry written, -1 for none */
    int8_t after;
};

void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << "start " << int(c.start) << " writes " << c.written << " then " << int(c.after);
}

class CmnosErrorTraceIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(CmnosErrorTraceIndex, WritesOnlyInRangeAndWrapsToZero)
{
    const IndexCase &c = GetParam();
    cmnos_error_trace_ring *ring = cmnos_error_trace_get();
    for (cmnos_error_trace_entry &e : ring->entry)
        e = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    ring->index = c.start;
    trace_first();
    EXPECT_EQ(ring->index, c.after);
    for (int i = 0; i < CMNOS_ERROR_TRACE_ENTRIES; i++) {
        bool marked = ring->entry[i].ret_addr == 0xDEADBEEF;
        EXPECT_EQ(marked, i != c.written) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CmnosErrorTraceIndex,
                         ::testing::Values(IndexCase{0, 0, 1}, IndexCase{5, 5, 6}, IndexCase{9, 9, 0},
                                           IndexCase{10, -1, 0}, IndexCase{127, -1, 0},
                                           IndexCase{-1, -1, 0}, IndexCase{-128, -1, 0}));

/* ---- frame walk -------------------------------------------------------------------- */

TEST(CmnosCallers, FollowsTheChainAndStopsAtItsEnd)
{
    /* Three frames {saved frame pointer, return address}, the last one the
     * top of a stack (saved frame pointer 0). */
    uintptr_t f[12] = {};
    f[0] = (uintptr_t)&f[4];
    f[1] = 0x111;
    f[4] = (uintptr_t)&f[8];
    f[5] = 0x222;
    f[8] = 0;
    f[9] = 0x333;
    uint32_t out[5] = {9, 9, 9, 9, 9};
    cmnos_callers_get(f, out, 5);
    EXPECT_EQ(out[0], 0x111u);
    EXPECT_EQ(out[1], 0x222u);
    EXPECT_EQ(out[2], 0x333u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(out[4], 0u);
}

TEST(CmnosCallers, UntrustedLinksEndTheWalk)
{
    uintptr_t f[8] = {};
    uintptr_t self = (uintptr_t)&f[0];
    const uintptr_t bad_links[] = {self - 64, self, (uintptr_t)&f[4] + 1, self + 0x20000, 0};
    for (uintptr_t link : bad_links) {
        f[0] = link;
        f[1] = 0x111;
        uint32_t out[3] = {9, 9, 9};
        cmnos_callers_get(f, out, 3);
        EXPECT_EQ(out[0], 0x111u) << std::hex << link;
        EXPECT_EQ(out[1], 0u) << std::hex << link;
        EXPECT_EQ(out[2], 0u) << std::hex << link;
    }
    uint32_t out[2] = {9, 9};
    cmnos_callers_get(nullptr, out, 2);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
}

/* ---- one-shot hooks ------------------------------------------------------------------ */

int g_oneshot_slot = -1;
uint32_t g_oneshot_a, g_oneshot_b;

void oneshot0(uint32_t a, uint32_t b)
{
    g_oneshot_slot = 0;
    g_oneshot_a = a;
    g_oneshot_b = b;
}

void oneshot2(uint32_t a, uint32_t b)
{
    g_oneshot_slot = 2;
    g_oneshot_a = a;
    g_oneshot_b = b;
}

struct OneShotCase {
    uint8_t mode;
    uint8_t called_before;
    int ran;              /* slot whose hook ran, -1 for none */
    uint8_t called_after;
};

void PrintTo(const OneShotCase &c, std::ostream *os)
{
    *os << "mode " << int(c.mode) << " called " << int(c.called_before) << " runs " << c.ran;
}

class CmnosOneShot : public ::testing::TestWithParam<OneShotCase> {
protected:
    void SetUp() override
    {
        cmnos_assert_oneshot_set(0, oneshot0);
        cmnos_assert_oneshot_set(1, nullptr);
        cmnos_assert_oneshot_set(2, oneshot2);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < CMNOS_ASSERT_ONESHOT_HOOKS; i++)
            cmnos_assert_oneshot_set(i, nullptr);
        *cmnos_thread_park_record() = {};
    }
};

TEST_P(CmnosOneShot, SelectedByModeAndRunOncePerSequence)
{
    const OneShotCase &c = GetParam();
    cmnos_thread_park_rec *park = cmnos_thread_park_record();
    park->mode = c.mode;
    park->hook_called = c.called_before;
    g_oneshot_slot = -1;
    g_oneshot_a = g_oneshot_b = 0;
    cmnos_assert_hook_call(0x1234, 0xABCD);
    EXPECT_EQ(g_oneshot_slot, c.ran);
    EXPECT_EQ(park->hook_called, c.called_after);
    if (c.ran >= 0) {
        EXPECT_EQ(g_oneshot_a, 0x1234u);
        EXPECT_EQ(g_oneshot_b, 0xABCDu);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CmnosOneShot,
                         ::testing::Values(OneShotCase{0, 0, 0, 1}, OneShotCase{0, 1, -1, 1},
                                           OneShotCase{1, 0, -1, 0}, OneShotCase{2, 0, 2, 1},
                                           OneShotCase{2, 1, -1, 1}, OneShotCase{3, 0, -1, 0},
                                           OneShotCase{0xFF, 0, -1, 0}));

TEST(CmnosOneShot, SetterIgnoresSlotsPastTheTable)
{
    cmnos_assert_oneshot_set(3, oneshot0);
    EXPECT_EQ(cmnos_assert_oneshot_get(3), nullptr);
    cmnos_assert_oneshot_set(2, oneshot2);
    EXPECT_EQ(cmnos_assert_oneshot_get(2), oneshot2);
    cmnos_assert_oneshot_set(2, nullptr);
}

}  // namespace
