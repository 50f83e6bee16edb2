/*
 * Process-information client against the "/dev/procinfo" stand-in.
 *
 * procinfo_init runs once per process (its start flag): the fixture runs
 * it first on a thread of its own name, so that name is "the start-up
 * thread's"; the open failure runs in a child.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/err/err_kvi_client.h"
#include "core/procinfo/procinfo.h"
#include "kora/kora_sim.h"
#include "rootpd/procinfo.h"
#include "tests/core/heap_test_util.h"
#include "tests/support/test_support.h"

namespace {

const char kBootName[] = "pi_boot";

class Procinfo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test_support::task t;
        t.start([] { procinfo_init(); }, kBootName);
        t.join();
    }
    void SetUp() override
    {
        rootpd_procinfo_reset();
        std::memset(procinfo_info.names[0], 0, PROCINFO_NAME_LEN);
        std::memset(procinfo_info.names[2], 0, PROCINFO_NAME_LEN);
    }
};

TEST_F(Procinfo, StartUpCachedTheProcessIdAndItsThreadName)
{
    EXPECT_GE(procinfo_handle, 0);
    EXPECT_EQ(procinfo_info.pid, (uint32_t)kora_process_get_id());
    char buf[64] = "junk";
    ASSERT_EQ(procinfo_get(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, kBootName);
    procinfo_init(); /* a second call changes nothing */
    EXPECT_EQ(rootpd_procinfo_state_get().opens, 0u);
    ASSERT_EQ(procinfo_get(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, kBootName);
}

TEST_F(Procinfo, UnsetNamesGiveMinusOne)
{
    char buf[16] = "keep";
    EXPECT_EQ(procinfo_get(0, buf, sizeof buf), -1);
    EXPECT_EQ(procinfo_get(2, buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "keep");
}

struct get_case {
    uint32_t type;
    bool null_buf;
    uint32_t length;
    int expected;
};
class ProcinfoGetArgs : public Procinfo, public ::testing::WithParamInterface<get_case> {};

TEST_P(ProcinfoGetArgs, Refused)
{
    char buf[8] = "keep";
    const auto &c = GetParam();
    EXPECT_EQ(procinfo_get(c.type, c.null_buf ? nullptr : buf, c.length), c.expected);
    EXPECT_STREQ(buf, "keep");
}

INSTANTIATE_TEST_SUITE_P(Table, ProcinfoGetArgs,
                         ::testing::Values(get_case{3, false, 8, -4}, get_case{4, false, 8, -2},
                                           get_case{0xFFFFFFFF, false, 8, -2},
                                           get_case{1, true, 8, -2}, get_case{1, false, 0, -2}));

TEST_F(Procinfo, SetOperationOneCachesTypeZero)
{
    ASSERT_EQ(procinfo_set(1, 0, "x", 1), 0);
    char buf[16];
    ASSERT_EQ(procinfo_get(0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "x");
    auto s = rootpd_procinfo_state_get();
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].op, 1u);
    EXPECT_EQ(s.calls[0].type, 0u);
    EXPECT_EQ(s.calls[0].length, 1u);
    EXPECT_EQ(s.names[0], "x");
}

TEST_F(Procinfo, SetCopiesNoMoreThanLengthNorSixtyThreeBytes)
{
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(procinfo_set(1, 2, unterminated, 3), 0);
    char buf[80];
    ASSERT_EQ(procinfo_get(2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    std::string big(100, 'z');
    ASSERT_EQ(procinfo_set(1, 0, big.c_str(), 100), 0);
    ASSERT_EQ(procinfo_get(0, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), std::string(63, 'z'));
}

TEST_F(Procinfo, SetOperationTwoRereadsTheDriversValue)
{
    rootpd_procinfo_set_name(2, "from_driver");
    ASSERT_EQ(procinfo_set(2, 2, "ignored", 7), 0);
    char buf[32];
    ASSERT_EQ(procinfo_get(2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "from_driver");
    auto s = rootpd_procinfo_state_get();
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[1].op, 0u);
    EXPECT_EQ(s.calls[1].type, 2u);
    EXPECT_EQ(s.calls[1].length, 64u);
}

TEST_F(Procinfo, TypeOneIsNeverCachedAndRefusedValuesAreNot)
{
    ASSERT_EQ(procinfo_set(1, 1, "other", 5), 0);
    char buf[32];
    ASSERT_EQ(procinfo_get(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, kBootName);
    rootpd_procinfo_set_result(-7);
    EXPECT_EQ(procinfo_set(1, 0, "no", 2), -7);
    EXPECT_EQ(procinfo_get(0, buf, sizeof buf), -1);
}

TEST_F(Procinfo, SetRefusesBadArgumentsWithoutACall)
{
    EXPECT_EQ(procinfo_set(3, 0, "x", 1), -2);
    EXPECT_EQ(procinfo_set(0, 3, "x", 1), -2);
    EXPECT_EQ(procinfo_set(1, 0, nullptr, 1), -2);
    EXPECT_TRUE(rootpd_procinfo_state_get().calls.empty());
}

TEST_F(Procinfo, OneByteBufferCopiesNothingAndFails)
{
    ASSERT_EQ(procinfo_set(1, 0, "name", 4), 0);
    char buf[1] = {'q'};
    EXPECT_EQ(procinfo_get(0, buf, 1), -1);
    EXPECT_EQ(buf[0], '\0');
}

TEST(ProcinfoDeath, FailedOpenAtStartUpIsFatal)
{
    std::string rec = test_support::arm_exit_record();
    std::string note = test_support::run_path("note");
    EXPECT_EXIT(
        {
            errPdInit();
            heap_test::note_child(note);
            rootpd_procinfo_set_open_result(KORA_ENOTFOUND);
            procinfo_init();
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    heap_test::fatal_stop s = heap_test::read_stop(rec, note);
    EXPECT_EQ(s.status, heap_test::fatal_status());
    EXPECT_EQ(s.flags, 0x0Bu);
    EXPECT_EQ(s.msg, "User procinfo_kvi_client_init failed");
    EXPECT_EQ(s.file, "procinfo_kvi_client_user");
}

}  // namespace
