/*
 * DALSYS sync objects (try-enter, priority boost, fatal misuse) and the
 * thread helpers (DAL priority = 255 - kora priority, busy wait).
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "kora/kora_sim.h"
#include "tests/core/dal/dalsys_test_threads.h"
#include "tests/core/err_test_util.h"

using namespace dalsys_test;

namespace {

struct try_seen {
    DALSYSSyncHandle s;
    DALResult r;
    int prio_while_held;
};
try_seen ts;

}  // namespace

TEST(DalsysSyncTry, BusyForOthersRecursiveForTheHolder)
{
    DALSYSSyncObj obj;
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE_INTR, &s, &obj), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_SyncTryEnter(s), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_SyncTryEnter(s), DAL_SUCCESS) << "the holder enters again";
    ts = {s, 0, 0};
    static thread_slot th;
    run(&th, 100, [](void *) { ts.r = DALSYS_SyncTryEnter(ts.s); }, nullptr);
    EXPECT_EQ(ts.r, DALSYS_SYNC_BUSY);
    DALSYS_SyncLeave(s);
    DALSYS_SyncLeave(s);
    run(&th, 100, [](void *) {
        ts.r = DALSYS_SyncTryEnter(ts.s);
        if (ts.r == DAL_SUCCESS)
            DALSYS_SyncLeave(ts.s);
    }, nullptr);
    EXPECT_EQ(ts.r, DAL_SUCCESS) << "free after the last leave";
    EXPECT_EQ(DALSYS_SyncTryEnter(nullptr), DAL_ERROR);
    uint32_t flags = obj.flags;
    obj.flags = DALSYS_OBJ_TYPE_SYNC | 0x100u;
    EXPECT_EQ(DALSYS_SyncTryEnter(s), DAL_ERROR) << "invalid attribute";
    obj.flags = flags;
    DALSYS_DestroyObject(s);
}

TEST(DalsysSyncTry, TryEnterBoostsLikeEnter)
{
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_BOOST_INTR, &s, nullptr), DAL_SUCCESS);
    ts = {s, -9, 0};
    static thread_slot th;
    static int after;
    run(&th, 200, [](void *) {
        kora_thread_t me = kora_thread_get_id();
        ts.r = DALSYS_SyncTryEnter(ts.s);
        DALSYS_SyncEnter(ts.s);
        ts.prio_while_held = kora_thread_get_priority(me);
        DALSYS_SyncLeave(ts.s);
        int mid = kora_thread_get_priority(me);
        DALSYS_SyncLeave(ts.s);
        after = kora_thread_get_priority(me) * 1000 + mid;
    }, nullptr);
    EXPECT_EQ(ts.r, DAL_SUCCESS);
    EXPECT_EQ(ts.prio_while_held, DALSYS_SYNC_BOOST_PRIORITY);
    EXPECT_EQ(after, 200 * 1000 + DALSYS_SYNC_BOOST_PRIORITY) << "restored at the second leave only";
    DALSYS_DestroyObject(s);
}

TEST(DalsysSyncDestroy, RefusesOtherObjectsAndMarksCallerMemory)
{
    DALSYSSyncObj obj;
    DALSYSSyncHandle s;
    ASSERT_EQ(DALSYS_SyncCreate(DALSYS_SYNC_ATTR_BOOST, &s, &obj), DAL_SUCCESS);
    EXPECT_EQ(obj.flags, (uint32_t)(DALSYS_OBJ_TYPE_SYNC | DALSYS_SYNC_ATTR_BOOST));
    EXPECT_EQ(obj.self, &obj);
    DALSYSEventObj ev;
    DALSYSEventHandle h;
    ASSERT_EQ(DALSYS_EventCreate(0, &h, &ev), DAL_SUCCESS);
    EXPECT_EQ(DALSYS_DestroySyncObject((DALSYSSyncObj *)&ev), DAL_ERROR);
    EXPECT_EQ(DALSYS_DestroySyncObject(nullptr), DAL_ERROR);
    EXPECT_EQ(DALSYS_DestroySyncObject(&obj), DAL_SUCCESS);
    EXPECT_EQ(obj.flags, DALSYS_OBJ_DESTROYED);
    DALSYS_DestroyObject(h);
}

struct prio_case {
    int32_t kora_before;
    uint32_t dal_asked;
    uint32_t expect_return;
    int32_t kora_after;
};

class DalsysThreadPriority : public ::testing::TestWithParam<prio_case> {};

TEST_P(DalsysThreadPriority, KoraIs255MinusDal)
{
    static prio_case c;
    static uint32_t ret;
    static int32_t after;
    c = GetParam();
    static thread_slot th;
    run(&th, c.kora_before, [](void *) {
        ret = DALSYS_SetThreadPriority(c.dal_asked);
        after = kora_thread_get_priority(kora_thread_get_id());
    }, nullptr);
    EXPECT_EQ(ret, c.expect_return);
    EXPECT_EQ(after, c.kora_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, DalsysThreadPriority,
                         ::testing::Values(prio_case{100, 91, 155, 164},
                                           prio_case{100, 2, 155, 253},
                                           prio_case{100, 255, 155, 0},
                                           prio_case{100, 1, 155, 100}, /* changes nothing */
                                           prio_case{100, 0, 155, 100},
                                           prio_case{100, 256, 155, 100},
                                           prio_case{0, 100, 255, 155}));

TEST(DalsysBusyWait, CountsTwentyFourTicksPerMicrosecond)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            uint64_t t0 = kora_timer_get_ticks();
            DALSYS_BusyWait(100);
            uint64_t spent = kora_timer_get_ticks() - t0;
            fprintf(stderr, "enough=%d not_much_more=%d\n", spent >= 2400, spent < 2400 + 100);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "enough=1 not_much_more=1");
}

struct fatal_case {
    const char *name;
    bool enter;      /* enter, else leave */
    bool null_handle; /* else an invalid attribute */
};

class DalsysSyncFatal : public ::testing::TestWithParam<fatal_case> {};

TEST_P(DalsysSyncFatal, MisuseStopsTheImage)
{
    const fatal_case &c = GetParam();
    std::string p = err_test::arm_exit_record();
    EXPECT_EXIT(
        {
            static DALSYSSyncObj obj;
            DALSYSSyncHandle s = nullptr;
            if (!c.null_handle) {
                DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &s, &obj);
                obj.flags = DALSYS_OBJ_TYPE_SYNC | 0x400u;
            }
            if (c.enter)
                DALSYS_SyncEnter(s);
            else
                DALSYS_SyncLeave(s);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = err_test::read_record(p);
    EXPECT_EQ(r.kind, err_test::EXIT_PROCESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, DalsysSyncFatal,
                         ::testing::Values(fatal_case{"EnterNull", true, true},
                                           fatal_case{"LeaveNull", false, true},
                                           fatal_case{"EnterBadAttribute", true, false},
                                           fatal_case{"LeaveBadAttribute", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });
