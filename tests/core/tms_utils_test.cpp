/*
 * TMS utilities: the bounded formatter, the tick read and the task
 * launcher (its threads observed through the stand-in, its fatal failure
 * through a child's exit record).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "core/tms/tms_utils.h"
#include "kora/kora_sim.h"
#include "tests/core/err_test_util.h"

using namespace err_test;

/* ---- tms_utils_fmt ------------------------------------------------------------ */

TEST(TmsUtilsFmt, RefusesMissingBufferOrSize)
{
    char buf[8];
    // The fill makes any write by a refused call visible, including a lone terminator.
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(tms_utils_fmt(nullptr, 8, "%d", 12), 0);
    EXPECT_EQ(tms_utils_fmt(buf, 0, "%d", 12), 0);
    EXPECT_EQ(tms_utils_fmt(buf, -1, "%d", 12), 0);
    // The size is signed, so the smallest value checks that a negative size is refused and not
    // turned into a huge unsigned one.
    EXPECT_EQ(tms_utils_fmt(buf, INT32_MIN, "%d", 12), 0);
    for (char c : buf)
        EXPECT_EQ(c, 'x') << "a refused call wrote into the buffer";
}

struct FmtCase {
    int32_t size;
    int value;
    // The length of the whole text without its terminator, even when it was cut. A result equal to
    // or above size therefore means truncation.
    int result;
    const char *text;
};

class TmsUtilsFmtBound : public ::testing::TestWithParam<FmtCase> {};

TEST_P(TmsUtilsFmtBound, CutsAtSizeAndTerminates)
{
    char buf[32];
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(tms_utils_fmt(buf, GetParam().size, "err_ex_pd_%d", GetParam().value), GetParam().result);
    EXPECT_STREQ(buf, GetParam().text);
    // The check starts at size itself, so the terminator must lie within the bound; bytes between
    // the terminator and size are not looked at.
    for (size_t i = (size_t)GetParam().size; i < sizeof(buf); i++)
        ASSERT_EQ(buf[i], 'x') << "wrote past size at " << i;
}

// "err_ex_pd_2" has 11 characters and fills 12 bytes exactly with its terminator. The value 10
// makes 12 characters, so the last is cut while the result is still 12. With size 1 there is room
// for the terminator alone.
INSTANTIATE_TEST_SUITE_P(Sizes, TmsUtilsFmtBound,
                         ::testing::Values(FmtCase{12, 2, 11, "err_ex_pd_2"},
                                           FmtCase{12, 10, 12, "err_ex_pd_1"},
                                           FmtCase{12, 100000, 16, "err_ex_pd_1"},
                                           FmtCase{1, 2, 11, ""},
                                           FmtCase{20, -3, 12, "err_ex_pd_-3"}));

/* ---- tms_utils_get_ticks -------------------------------------------------------- */

TEST(TmsUtilsGetTicks, StoresTheSystemTickInTwoWords)
{
    // The third word is a guard behind the eight bytes the call may write.
    uint32_t rec[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0x5555AAAA};
    // The tick keeps running, so the stored value is checked against readings taken just before
    // and just after it.
    uint64_t before = kora_timer_get_ticks();
    tms_utils_get_ticks(reinterpret_cast<uint64_t *>(rec));
    uint64_t after = kora_timer_get_ticks();
    // The low word comes first, in the order in which a little-endian 64-bit store leaves it.
    uint64_t got = rec[0] | (uint64_t)rec[1] << 32;
    EXPECT_GE(got, before);
    EXPECT_LE(got, after);
    EXPECT_EQ(rec[2], 0x5555AAAAu) << "wrote past the two words";
    // A null destination must be accepted; the test passes here simply by returning.
    tms_utils_get_ticks(nullptr);
}

/* ---- tms_utils_task_launch ------------------------------------------------------- */

namespace {

// Globals carry the result out of the new thread, because its single argument is itself what the
// test checks.
kora_sem_t g_started;
void *g_seen_arg;

void note_start(void *arg)
{
    // The argument is stored before the semaphore is raised, so the waiting test cannot read it
    // too early.
    g_seen_arg = arg;
    kora_sem_up(&g_started);
}

// The pointer returned points into the vector passed in, so the caller must keep that vector alive
// and unchanged while using it.
const kora_sim::thread_info *find_thread(const std::vector<kora_sim::thread_info> &all,
                                         const std::string &name)
{
    for (const auto &t : all)
        if (t.name == name)
            return &t;
    return nullptr;
}

}  // namespace

TEST(TmsUtilsTaskLaunch, StartsTheTaskWithItsAttributes)
{
    // The count starts at 0 before the launch, so the later down blocks until the new thread has
    // really run.
    kora_sem_init(&g_started, 0);
    int marker = 0;
    // The last argument 0 asks for an error return on failure; with 1 a failed launch stops the
    // image, as the fatal cases below show.
    ASSERT_EQ(tms_utils_task_launch("tms_launch_long_name", 4096, 77, note_start, &marker, 0), 0);
    kora_sem_down(&g_started);
    EXPECT_EQ(g_seen_arg, &marker);

    auto all = kora_sim::threads();
    const auto *t = find_thread(all, "tms_launch_long");  /* cut to 15 characters */
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->priority, 77);
    EXPECT_EQ(t->stack_size, 4096u);
    // The caller gave only a stack size, so the launcher has to provide the memory, and it must be
    // aligned to 8 bytes.
    EXPECT_NE(t->stack_addr, 0u);
    EXPECT_EQ(t->stack_addr % 8, 0u);
}

struct LaunchFailCase {
    const char *name;
    uint32_t stack;
    int32_t prio;
    // False passes a null entry function in place of note_start.
    bool entry;
};

class TmsUtilsTaskLaunchFail : public ::testing::TestWithParam<LaunchFailCase> {};

TEST_P(TmsUtilsTaskLaunchFail, ReturnsMinusOneAndStartsNothing)
{
    const auto &c = GetParam();
    /* The first call may give this thread its own record in the stand-in
     * (the heap takes its lock); count from the second. */
    EXPECT_EQ(tms_utils_task_launch(c.name, c.stack, c.prio, c.entry ? note_start : nullptr, nullptr, 0), -1);
    size_t before = kora_sim::threads().size();
    EXPECT_EQ(tms_utils_task_launch(c.name, c.stack, c.prio, c.entry ? note_start : nullptr, nullptr, 0), -1);
    // An unchanged number of threads shows that a refused launch does not leave a half-made thread
    // behind.
    EXPECT_EQ(kora_sim::threads().size(), before);
}

// Each row spoils a single argument and keeps the others valid, so a failure points at one check.
INSTANTIATE_TEST_SUITE_P(
    Failures, TmsUtilsTaskLaunchFail,
    ::testing::Values(LaunchFailCase{"no_stack", 0, 10, true},
                      LaunchFailCase{"huge_stack", 0xFFFFFFF0u, 10, true},
                      LaunchFailCase{"bad_prio", 2048, 300, true},
                      LaunchFailCase{"no_entry", 2048, 10, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct LaunchFatalCase {
    const char *label;
    const char *name;
    uint32_t stack;
    int32_t prio;
    // The name as the error record is expected to keep it, which may be shorter than the one
    // passed in.
    const char *kept;
};

class TmsUtilsTaskLaunchFatal : public ::testing::TestWithParam<LaunchFatalCase> {};

TEST_P(TmsUtilsTaskLaunchFatal, StopsWithTheNameInAuxMsg)
{
    // The record is armed in the parent before the child starts: the child writes it while
    // stopping, and the parent reads it back through the same p.
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            tms_utils_task_launch(GetParam().name, GetParam().stack, GetParam().prio, note_start,
                                  nullptr, 1);
            _exit(0);  /* not reached when the launch stops the image */
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = read_record(p);
    // The size is asserted first because the reads below use fixed offsets into this data.
    ASSERT_EQ(r.coredump.size(), CD_SIZE);
    EXPECT_EQ(r.kind, EXIT_PROCESS);
    EXPECT_EQ(r.status, 0x20200u);
    // The record keeps 16 characters of the name, so the long one ends at "a_task_name_long". That
    // differs from the thread's own name, which is cut to 15.
    EXPECT_EQ(r.text(ERR_AUX, 512), GetParam().kept);
    EXPECT_EQ(r.u32(ERR_FLAGS), 0x0Fu);
    EXPECT_NE(r.u32(ERR_DESC), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TmsUtilsTaskLaunchFatal,
    ::testing::Values(LaunchFatalCase{"no_stack", "a_task_name_longer_than_16", 0, 10, "a_task_name_long"},
                      LaunchFatalCase{"bad_prio", "short_task", 2048, -1, "short_task"}),
    [](const auto &info) { return std::string(info.param.label); });

/* ---- tms_utils_msg_init ---------------------------------------------------------- */

TEST(TmsUtilsMsgInit, CreatesAUsableKey)
{
    // The key is kept in the global tms_utils_msg_key, so the test has to put that back itself
    // when it is done.
    tms_utils_msg_init();
    ASSERT_GE(tms_utils_msg_key, 0);
    int v = 0;
    EXPECT_EQ(kora_tls_set_specific(tms_utils_msg_key, &v), KORA_EOK);
    EXPECT_EQ(kora_tls_get_specific(tms_utils_msg_key), &v);
    kora_tls_set_specific(tms_utils_msg_key, nullptr);
    kora_tls_delete_key(tms_utils_msg_key);
    // Back to -1, so that the number of the deleted key is not taken for a usable one later in the
    // process.
    tms_utils_msg_key = -1;
}

namespace {
// Runs as the exit hook inside the stopping child. The record holds just the address of the
// descriptor, which means something in that process alone, so the message has to be printed there
// and not by the parent.
void print_fatal_msg(const uint8_t *rec, size_t len)
{
    // The descriptor's address is 4 bytes at ERR_DESC, behind 12 leading bytes; a shorter record
    // has no such field and is left alone.
    if (len < 12 + ERR_DESC + 4)
        return;
    uint32_t addr;
    // memcpy is used because nothing guarantees that this position in the byte record is aligned
    // for a word.
    memcpy(&addr, rec + 12 + ERR_DESC, sizeof(addr));
    const auto *d = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(addr));
    if (d != nullptr)
        fprintf(stderr, "fatal msg=<%s>\n", d->msg);
}
}  // namespace

TEST(TmsUtilsMsgInit, NoKeyLeftStopsTheImage)
{
    std::string p = arm_exit_record();
    // The child creates TLS keys until the system refuses, so that the next creation must fail.
    // The loop has an upper limit, so it ends even if keys never run out.
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_fatal_msg);
            kora_tls_key_t k;
            for (int i = 0; i < 100000 && kora_tls_create_key(&k, nullptr) == KORA_EOK; i++) {
            }
            tms_utils_msg_init();
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "fatal msg=<TMS ULOG TLS key create failed>");
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.status, 0x20200u);
}

TEST(TmsUtilsTaskLaunchFatalMsg, NamesTheAuxMsg)
{
    // The cause is a stack size of 0. Unlike the fatal cases above, this test looks at the fixed
    // message text, which the hook prints to stderr for the pattern to match.
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_fatal_msg);
            tms_utils_task_launch("t", 0, 10, note_start, nullptr, 1);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<Failed to Launch task, details in aux_msg>");
    read_record(p);
}

/* ---- tms_utils_strcmp_bounded ------------------------------------------------------ */

struct CmpCase {
    const char *label;
    const char *a;
    // An upper bound, not the exact length: a terminator before it ends the string as well.
    uint32_t a_len;
    const char *b;
    uint32_t b_len;
    int result;
};

class TmsUtilsStrcmpBounded : public ::testing::TestWithParam<CmpCase> {};

TEST_P(TmsUtilsStrcmpBounded, DifferenceOfTheFirstDifferingBytes)
{
    const auto &c = GetParam();
    EXPECT_EQ(tms_utils_strcmp_bounded(c.a, c.a_len, c.b, c.b_len), c.result);
}

// The end of a bound counts as a zero byte, and a null pointer as an empty string. With "abc"
// bounded to 2 against 3 the third step compares 0 with 'c', which gives -99. Bytes are taken as
// unsigned, so 0xff against 'a' gives 158 and not a negative number.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmsUtilsStrcmpBounded,
    ::testing::Values(CmpCase{"equal", "abc", 3, "abc", 3, 0},
                      CmpCase{"differ", "abd", 3, "abc", 3, 1},
                      CmpCase{"differ_negative", "abc", 3, "abz", 3, 'c' - 'z'},
                      CmpCase{"unsigned_bytes", "\xff", 1, "a", 1, 0xff - 'a'},
                      CmpCase{"equal_within_bounds", "abcX", 3, "abcY", 3, 0},
                      CmpCase{"shorter_bound", "abc", 2, "abc", 3, -'c'},
                      CmpCase{"terminator_first", "ab", 10, "ab", 10, 0},
                      CmpCase{"terminator_vs_byte", "ab", 10, "abc", 10, -'c'},
                      CmpCase{"null_a", nullptr, 5, "a", 1, -'a'},
                      CmpCase{"both_empty", nullptr, 0, nullptr, 0, 0}),
    [](const auto &info) { return std::string(info.param.label); });

/* No byte past either bound is read: the strings sit at the end of a
 * guarded stretch of their exact lengths, without terminators. */
TEST(TmsUtilsStrcmpBoundedReads, StayWithinTheBounds)
{
    std::vector<char> a = {'x', 'y'};
    std::vector<char> b = {'x', 'y', 'z'};
    // The first string is used up after two bytes, so the result is 0 - 'z'; reading a third byte
    // of it would leave the vector.
    EXPECT_EQ(tms_utils_strcmp_bounded(a.data(), 2, b.data(), 3), -'z');
    EXPECT_EQ(tms_utils_strcmp_bounded(a.data(), 2, b.data(), 2), 0);
}

/* ---- tms_diag -------------------------------------------------------------------------- */

struct ImageIdCase {
    int pid;
    uint8_t prefix;
    uint32_t value;   /* the id used: image_id 176, wlan_pd_1 196, wlan_pd_2 208 */
};

class TmsDiagImageId : public ::testing::TestWithParam<ImageIdCase> {
protected:
    void SetUp() override { DALSYS_InitMod(); }
    void TearDown() override { kora_sim::set_process_id(2); }
};

TEST_P(TmsDiagImageId, PacksThePrefixAndTheIdInBothHalves)
{
    const auto &c = GetParam();
    kora_sim::set_process_id(c.pid);
    diagpkt_user_table_entry_type e = {0, 0, nullptr};
    // The prefix takes the low 8 bits and the id the next 8. Prefix 3 with id 176 gives 0xB003,
    // and the same code in both halves gives 0xB003B003.
    uint32_t code = c.prefix | c.value << 8;
    EXPECT_EQ(tms_diag_get_image_id(c.prefix, &e), code | code << 16);
    EXPECT_EQ(e.cmd_code_lo, code);
    EXPECT_EQ(e.cmd_code_hi, code);
    EXPECT_EQ(e.func_ptr, nullptr);
    // This variant uses 177 whatever the process id is, and it accepts a missing table entry.
    // Prefix 3 gives 0xB103B103.
    uint32_t only = c.prefix | 177u << 8;
    EXPECT_EQ(tms_diag_get_image_id_only(c.prefix, nullptr), only | only << 16);
}

INSTANTIATE_TEST_SUITE_P(Pids, TmsDiagImageId,
                         ::testing::Values(ImageIdCase{2, 3, 176}, ImageIdCase{3, 3, 196},
                                           ImageIdCase{4, 7, 208}, ImageIdCase{5, 0, 176}));

TEST(TmsDiagRsp, AnswersReturnWhileDiagIsClosed)
{
    uint8_t req[6] = {0x4B, 37, 0x03, 0xB0, 0, 1};
    tms_diag_rsp_ack(req);
    tms_diag_rsp_ack(nullptr);
    tms_diag_rsp_error(req, sizeof(req));
    // Nothing is compared in this test: it passes if the three calls return, the one with a null
    // request among them.
    SUCCEED();
}
