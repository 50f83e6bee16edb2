/*
 * Core mutexes: the null mutex, the recursive one against a second thread,
 * the locking switch, the global lock, and the stops of a table without the
 * slot an operation needs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "core/mutex/core_mutex.h"
#include "kora/kora.h"
#include "tests/core/queue_test_util.h"
#include "tests/support/test_support.h"

namespace {

/* try-lock from another kora thread; its result. */
int try_lock_elsewhere(CoreMutex *m, bool unlock_after = true)
{
    // 99 is neither of the results the tests expect (0 and -1), so a task that never reached the
    // try-lock cannot pass for either.
    int r = 99;
    test_support::task t;
    t.start([&] {
        r = CoreMutex_TryLock(m);
        // The release runs on the same thread that took the lock, and only after a 0: a refused
        // try leaves nothing to give back.
        if (r == 0 && unlock_after)
            CoreMutex_Unlock(m);
    });
    // The task writes r through a reference into this stack frame, so it must have ended before r
    // is read or the function returns.
    t.join();
    return r;
}

TEST(CoreMutex, RecordLayout)
{
    CoreMutex m{};
    m.attr = 0xA5;
    m.impl = reinterpret_cast<void *>(0x11223344u);
    m.ops = reinterpret_cast<const CoreMutexVtable *>(0x55667788u);
    // Little-endian bytes of each field: impl 0x11223344 gives 44 33 22 11 at offset 0, ops
    // follows at offset 4 and attr at offset 8. This layout needs 4-byte pointers. Only these 9
    // bytes are compared, so padding after attr does not matter.
    const uint8_t golden[9] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xA5};
    EXPECT_EQ(memcmp(&m, golden, sizeof golden), 0);
}

TEST(CoreMutex, NullMutexDoesNothingAndSurvivesDestroy)
{
    CoreMutex *m = CoreMutex_Create(CORE_MUTEX_TYPE_NULL, 7);
    ASSERT_EQ(m, &CoreMutex_Null);
    EXPECT_EQ(m->impl, nullptr);
    EXPECT_EQ(m->ops, &CoreMutex_NullVtable);
    EXPECT_EQ(CoreMutex_Lock(m), 0);
    EXPECT_EQ(try_lock_elsewhere(m), 0) << "the null mutex excludes nobody";
    EXPECT_EQ(CoreMutex_Unlock(m), 0);
    // The null mutex is one shared object, so Destroy must leave it usable. The checks below use
    // the same pointer again after two Destroy calls.
    CoreMutex_Destroy(m);
    CoreMutex_Destroy(nullptr);
    EXPECT_EQ(CoreMutex_Create(CORE_MUTEX_TYPE_NULL, 0), &CoreMutex_Null);
    EXPECT_EQ(CoreMutex_Null.ops, &CoreMutex_NullVtable);
    EXPECT_EQ(CoreMutex_TryLock(m), 0);
    EXPECT_EQ(CoreMutex_Unlock(m), 0);
}

// The parameter is the type value passed to CoreMutex_Create.
class CoreMutexReal : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CoreMutexReal, SecondThreadTryLockFailsAndHolderNests)
{
    CoreMutex *m = CoreMutex_Create(GetParam(), 0x5A);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m, &CoreMutex_Null);
    EXPECT_EQ(m->attr, 0x5A);
    EXPECT_EQ(m->ops, &CoreMutex_RecursiveVtable);
    ASSERT_NE(m->impl, nullptr);

    EXPECT_EQ(try_lock_elsewhere(m), 0) << "free: another thread takes it";
    EXPECT_EQ(CoreMutex_Lock(m), 0);
    EXPECT_EQ(try_lock_elsewhere(m), -1);
    EXPECT_EQ(CoreMutex_TryLock(m), 0) << "the holder nests";
    EXPECT_EQ(CoreMutex_Unlock(m), 0);
    // Two takes and one release leave a depth of 1, so the other thread is still refused. Only the
    // second release frees the mutex.
    EXPECT_EQ(try_lock_elsewhere(m), -1) << "still held once";
    EXPECT_EQ(CoreMutex_Unlock(m), 0);
    EXPECT_EQ(try_lock_elsewhere(m), 0);
    CoreMutex_Destroy(m);
}

// The plain 7 is run beside the two named types and must give the same recursive table.
INSTANTIATE_TEST_SUITE_P(Types, CoreMutexReal,
                         ::testing::Values((uint32_t)CORE_MUTEX_TYPE_MUTEX, (uint32_t)CORE_MUTEX_TYPE_INTLOCK, 7u));

TEST(CoreMutex, LockExcludesAnotherThread)
{
    CoreMutex *m = CoreMutex_Create(CORE_MUTEX_TYPE_MUTEX, 0);
    static int counter;
    counter = 0;
    constexpr int kRounds = 3000;
    auto body = [m] {
        for (int i = 0; i < kRounds; i++) {
            CoreMutex_Lock(m);
            // Read and write are split, with a call between them, to widen the window for a lost
            // update. Without exclusion both threads could read 5 and both store 6.
            int v = counter;
            kora_busywait_us(0);
            counter = v + 1;
            CoreMutex_Unlock(m);
        }
    };
    test_support::task a, b;
    a.start(body);
    b.start(body);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2 * kRounds);
    CoreMutex_Destroy(m);
}

TEST(CoreMutex, DisabledLockingMakesTryLockSucceedWithoutLocking)
{
    CoreMutex *m = CoreMutex_Create(CORE_MUTEX_TYPE_MUTEX, 0);
    CoreMutex_Lock(m);
    CoreMutex_DisableLocking();
    EXPECT_EQ(CoreMutex_LockingDisabled, 1u);
    // A 0 obtained while locking is off took no lock, so the helper is told not to unlock.
    int r = try_lock_elsewhere(m, false);
    CoreMutex_EnableLocking();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(CoreMutex_LockingDisabled, 0u);
    EXPECT_EQ(try_lock_elsewhere(m), -1) << "the switch took nothing";
    CoreMutex_Unlock(m);
    CoreMutex_Destroy(m);
}

TEST(CoreMutex, MallocAndFree)
{
    void *p = Core_Malloc(24);
    ASSERT_NE(p, nullptr);
    memset(p, 0x5A, 24);
    Core_Free(p);
    Core_Free(nullptr);
}

TEST(CoreGlobalLock, InitOnceNestsAndExcludes)
{
    core_global_lock_init();
    core_global_lock_init();
    // Two takes and one release: the main thread still holds one level when the task starts.
    core_global_lock();
    core_global_lock();
    core_global_unlock();
    std::atomic<int> stage{0};
    test_support::task t;
    t.start([&] {
        stage = 1;
        core_global_lock();
        stage = 2;
        core_global_unlock();
    });
    // The task sets stage 1 just before it asks for the lock and can set 2 only once it has it.
    while (stage.load() == 0)
        test_support::real_sleep_ms(1);
    EXPECT_EQ(stage.load(), 1) << "entered while the main thread holds the lock";
    // This must come before the join, because the task cannot finish while the lock is held here.
    core_global_unlock();
    t.join();
    EXPECT_EQ(stage.load(), 2);
}

/* ---- fatal stops -------------------------------------------------------------------------- */

int ok_op(void *) { return 0; }
// Each table leaves out one slot: the second is null here, the fourth in kNoDestroy.
const CoreMutexVtable kNoTryLock = {ok_op, nullptr, ok_op, ok_op};
const CoreMutexVtable kNoDestroy = {ok_op, ok_op, ok_op, nullptr};

TEST(CoreMutexFatal, TableWithoutTryLockStops)
{
    // The stop ends the process it happens in, so the call runs in a child and the parent checks
    // how that ended.
    queue_test::fatal_stop s = queue_test::stop_in_child([] {
        CoreMutex m = {nullptr, &kNoTryLock, 0};
        CoreMutex_TryLock(&m);
    });
    queue_test::expect_stop(s, "", "CoreMutex");
}

TEST(CoreMutexFatal, TableWithoutDestroyStops)
{
    queue_test::fatal_stop s = queue_test::stop_in_child([] {
        CoreMutex *m = static_cast<CoreMutex *>(Core_Malloc(sizeof(CoreMutex)));
        *m = {nullptr, &kNoDestroy, 0};
        CoreMutex_Destroy(m);
    });
    queue_test::expect_stop(s, "", "CoreMutex");
}

}  // namespace
