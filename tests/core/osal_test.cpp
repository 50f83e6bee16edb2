/*
 * OS abstraction of the diag services: thread table and stacks, signals,
 * critical sections and mutexes, timers, thread-local keys, the watchdog
 * registration and the atomic operations.  Tests that fill the thread
 * table or move the virtual clock run in a child and report on stderr;
 * the others delete every thread they enter, so the table stays free.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memheap/malloc.h"
#include "core/osal/osal.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"

namespace {

// Room offered to the layer as attr.stack_size. The buffer in the box is 8 bytes longer than this.
constexpr uint32_t STACK_BYTES = 4096;

// One thread under test with everything its entry touches: the record, the attributes, the stack
// and the slots where the entry leaves its findings. The box is the entry's argument, so it must
// outlive the thread, which is why the tests keep their boxes static. Tests read the slots after
// joining the thread.
struct thread_box {
    osal_tcb_t tcb;
    osal_thread_attr_t attr;
    alignas(8) uint8_t stack[STACK_BYTES + 8];
    kora_signal_t release;     /* the entry may end once bit 1 is set */
    // Starts at -1, so a test can tell an entry that stored a result from one that never got that
    // far.
    volatile int started_rc;
    // Null both before the entry has looked and when the look-up finds nothing, so it has to be
    // read together with started_rc.
    osal_tcb_t *volatile self;
    volatile osal_sigs_t woke_with;
    dog_hb_client *volatile dog1;
    dog_hb_client *volatile dog2;
};

// Makes a box ready for osal_create_thread. Everything from an earlier use is wiped, including the
// record, so a box may be set up again only when no thread is still running on it.
void box_init(thread_box *b, void (*entry)(void *), const char *name)
{
    memset(b, 0, sizeof *b);
    // Comes after the memset, which would otherwise wipe the initialised signal.
    kora_signal_init(&b->release);
    b->started_rc = -1;
    b->attr.stack_size = STACK_BYTES;
    b->attr.entry = entry;
    // The box passes itself, which is how an entry reaches its own record and release signal.
    b->attr.arg = b;
    b->attr.name = name;
    b->attr.priority = 120;
    b->attr.stack = b->stack;
}

// Ends at once without looking at the release bit, so finish() can join it whether or not the bit
// has been set yet.
void entry_returns(void *) {}

/* Waits until started, finds its own record, then waits for release. */
void entry_self(void *arg)
{
    thread_box *b = (thread_box *)arg;
    // Waits on the thread's own record and takes the started bit away once it has been seen.
    b->started_rc = osal_wait_started(&b->tcb);
    b->self = osal_thread_self();
    kora_signal_wait(&b->release, 1);
}

// Goes straight to its wait without taking the started bit first. Since osal_wait hands back all
// bits present, woke_with may hold more than 0x10 and has to be tested with a mask.
void entry_waits_for_0x10(void *arg)
{
    thread_box *b = (thread_box *)arg;
    b->woke_with = osal_wait(&b->tcb, 0x10);
}

void entry_exits(void *)
{
    osal_thread_exit();
}

// Registers the calling thread twice and keeps both results, so that the test can compare the two
// pointers after the join.
void entry_dog(void *arg)
{
    thread_box *b = (thread_box *)arg;
    osal_wait_started(&b->tcb);
    b->dog1 = osal_dog_register();
    b->dog2 = osal_dog_register();
}

// Returns the first entry with this id, or null if there is none. The pointer leads into the
// caller's vector, so the snapshot must stay alive as long as the result is used; passing a
// temporary would leave it dangling.
const kora_sim::thread_info *find_thread(const std::vector<kora_sim::thread_info> &all,
                                         kora_thread_t id)
{
    for (const auto &t : all) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

/* What a created record holds before its thread is started. */
void blank_tcb(osal_tcb_t *tcb)
{
    // Wipe first, then initialise, or the signal and the mutex would be zeroed again. No thread
    // stands behind such a record, so the test's own thread can set bits on it and wait for them.
    memset(tcb, 0, sizeof *tcb);
    kora_signal_init(&tcb->sig);
    kora_mutex_init(&tcb->lock);
}

// Takes a thread down in a fixed order: let the entry end, join it, then give its table slot back.
// Joining before the release would hang on an entry that waits for it. Entries that do not wait
// simply ignore the bit. It suits tracked threads only, as deleting an untracked one fails.
void finish(thread_box *b)
{
    kora_signal_set(&b->release, 1);
    EXPECT_EQ(osal_thread_join(&b->tcb, nullptr), KORA_EOK);
    EXPECT_EQ(osal_delete_thread(&b->tcb), OSAL_SUCCESS);
}

}  // namespace

/* ---- threads ---------------------------------------------------------------------- */

struct stack_case {
    // The first pair is what the caller puts into the attributes, the second what the RTOS is
    // expected to receive.
    uintptr_t addr;
    uint32_t size;
    uint32_t rtos_addr;
    uint32_t rtos_size;
};

// The address is rounded up to a multiple of 8 and the size drops by 8 whatever the rounding used
// up. 0x1001 becomes 0x1008 and 8192 becomes 8184; 0x1008 stays as it is but still loses 8 bytes.
// Those 8 bytes cover the largest possible shift of 7, so the aligned stack never runs past the
// caller's block. A size of 9 is the smallest that leaves anything, namely 1 byte.
TEST(OsalThread, StackGoesToTheRtosAlignedUpAndEightBytesShorter)
{
    /* The stand-in keeps the firmware's block without touching it, so a
     * bare address shows the arithmetic as the RTOS receives it. */
    const stack_case cases[] = {
        {0x1001, 8192, 0x1008, 8184},
        {0x1008, 8192, 0x1008, 8184},
        {0x100F, 4096, 0x1010, 4088},
        {0x2000, 9, 0x2000, 1},
    };
    for (const stack_case &c : cases) {
        SCOPED_TRACE(c.addr);
        static thread_box b;
        // The one static box serves all cases. This works because finish() has joined and deleted
        // the previous thread before the box is wiped.
        box_init(&b, entry_returns, "osal_stack");
        b.attr.stack = (void *)c.addr;
        b.attr.stack_size = c.size;
        ASSERT_EQ(osal_create_thread(&b.tcb, &b.attr), OSAL_SUCCESS);
        auto all = kora_sim::threads();
        // The thread may have ended by now, but an ended thread is still listed, so the look-up
        // does not depend on timing.
        const kora_sim::thread_info *t = find_thread(all, b.tcb.thread_id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->stack_addr, c.rtos_addr);
        EXPECT_EQ(t->stack_size, c.rtos_size);
        finish(&b);
    }
}

TEST(OsalThread, NameIsCutTo15CharactersAndPriorityPassesThrough)
{
    static thread_box b;
    box_init(&b, entry_returns, "osal_name_longer_than_fifteen");
    // Differs from the 120 that box_init sets, so the check below sees this value and not the
    // default.
    b.attr.priority = 77;
    ASSERT_EQ(osal_create_thread(&b.tcb, &b.attr), OSAL_SUCCESS);
    auto all = kora_sim::threads();
    const kora_sim::thread_info *t = find_thread(all, b.tcb.thread_id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "osal_name_longe");
    EXPECT_EQ(t->priority, 77);
    finish(&b);
}

TEST(OsalThread, BadInputCreatesNothing)
{
    /* The layer's own start-up (its timer client's worker) is no thread
     * of a refused create. */
    osal_init();
    static thread_box b;
    struct bad_case {
        // The text names the case in a failure trace. The two null flags replace a whole argument,
        // while the other inputs overwrite single attributes of an otherwise valid box.
        const char *what;
        bool null_tcb, null_attr;
        uint32_t stack_size;
        bool null_stack;
        uint16_t priority;
        int want;
    } cases[] = {
        {"null record", true, false, STACK_BYTES, false, 120, OSAL_NULL_PTR_RECVD},
        {"null attributes", false, true, STACK_BYTES, false, 120, OSAL_NULL_PTR_RECVD},
        {"stack of 8 bytes", false, false, 8, false, 120, OSAL_NULL_PTR_RECVD},
        {"stack of 0 bytes", false, false, 0, false, 120, OSAL_NULL_PTR_RECVD},
        {"no stack block", false, false, STACK_BYTES, true, 120, OSAL_FAILURE},
        {"priority the RTOS refuses", false, false, STACK_BYTES, false, 300, OSAL_FAILURE},
    };
    // The tracked and the untracked creator have to refuse the same input with the same codes, so
    // each case runs through both. Stacks of 8 and 0 bytes are refused because nothing is left
    // once 8 bytes are taken off.
    int (*const creators[])(osal_tcb_t *, osal_thread_attr_t *) = {osal_create_thread,
                                                                    osal_create_thread_untracked};
    for (auto create : creators) {
        for (const bad_case &c : cases) {
            SCOPED_TRACE(c.what);
            box_init(&b, entry_returns, "osal_bad");
            b.attr.stack_size = c.stack_size;
            b.attr.priority = c.priority;
            if (c.null_stack)
                b.attr.stack = nullptr;
            // The list also keeps threads that have ended, so an equal count rules out even a
            // thread that was started and finished in between.
            size_t before = kora_sim::threads().size();
            EXPECT_EQ(create(c.null_tcb ? nullptr : &b.tcb, c.null_attr ? nullptr : &b.attr), c.want);
            EXPECT_EQ(kora_sim::threads().size(), before);
        }
    }
}

TEST(OsalThread, TheThirtyFirstThreadFailsAndAFreedSlotIsReused)
{
    // In this style gtest runs the test binary anew for the child, which therefore begins with an
    // empty thread table and none of the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child fills all 30 slots, and the next creation returns 1 and makes no thread. After box
    // 7 is released, joined and deleted, the same extra box gets in. gtest matches stderr only,
    // hence the redirected stdout, and the flush puts the failure message ahead of the summary
    // line. _exit leaves without joining the threads that are still parked.
    EXPECT_EXIT(
        {
            dup2(2, 1); /* the failure message goes to stdout */
            static thread_box boxes[OSAL_MAX_THREADS + 1];
            int created = 0;
            for (int i = 0; i < OSAL_MAX_THREADS; i++) {
                // entry_self parks until its release bit is set, so the threads stay alive while
                // the table fills up.
                box_init(&boxes[i], entry_self, "osal_fill");
                if (osal_create_thread(&boxes[i].tcb, &boxes[i].attr) == OSAL_SUCCESS)
                    created++;
            }
            size_t before = kora_sim::threads().size();
            thread_box *extra = &boxes[OSAL_MAX_THREADS];
            box_init(extra, entry_self, "osal_extra");
            int extra_rc = osal_create_thread(&extra->tcb, &extra->attr);
            fflush(stdout);
            size_t made = kora_sim::threads().size() - before;
            /* Freeing one slot lets the next creation in. */
            kora_signal_set(&boxes[7].release, 1);
            osal_thread_join(&boxes[7].tcb, nullptr);
            int del_rc = osal_delete_thread(&boxes[7].tcb);
            int again_rc = osal_create_thread(&extra->tcb, &extra->attr);
            fprintf(stderr, "created=%d extra=%d made=%u del=%d again=%d\n", created, extra_rc,
                    (unsigned)made, del_rc, again_rc);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        " osal_create_thread\\(\\) failed since we reached maximum thread count \n"
        "created=30 extra=1 made=0 del=0 again=0\n");
}

// Both threads run the same entry, so any difference in what they find comes from the way they
// were created. The tracked one gets its own record back, the untracked one gets null although it
// has a valid thread id.
TEST(OsalThread, EachThreadFindsItsOwnRecordAndOthersFindNone)
{
    static thread_box tracked, untracked;
    box_init(&tracked, entry_self, "osal_self");
    box_init(&untracked, entry_self, "osal_untracked");
    ASSERT_EQ(osal_create_thread(&tracked.tcb, &tracked.attr), OSAL_SUCCESS);
    ASSERT_EQ(osal_create_thread_untracked(&untracked.tcb, &untracked.attr), OSAL_SUCCESS);
    EXPECT_NE(untracked.tcb.thread_id, 0);
    EXPECT_EQ(osal_thread_self(), nullptr) << "the test's own thread";

    // Setting the bits early is harmless: a thread that has not reached its wait yet finds the bit
    // there and passes through.
    kora_signal_set(&tracked.release, 1);
    kora_signal_set(&untracked.release, 1);
    ASSERT_EQ(osal_thread_join(&tracked.tcb, nullptr), KORA_EOK);
    ASSERT_EQ(osal_thread_join(&untracked.tcb, nullptr), KORA_EOK);
    EXPECT_EQ(tracked.started_rc, OSAL_SUCCESS);
    EXPECT_EQ(tracked.self, &tracked.tcb);
    // Shows that the untracked entry really ran up to its look-up; without this, the null below
    // could just be what box_init left.
    EXPECT_EQ(untracked.started_rc, OSAL_SUCCESS);
    EXPECT_EQ(untracked.self, nullptr);
    /* The started bit is gone once seen. */
    EXPECT_EQ(kora_signal_get(&tracked.tcb.sig) & OSAL_THREAD_STARTED_SIG, 0u);

    // Delete reports whether the record was in the table. The untracked thread thus needs a join
    // but no delete.
    EXPECT_EQ(osal_delete_thread(&untracked.tcb), OSAL_FAILURE) << "never in the table";
    EXPECT_EQ(osal_delete_thread(&tracked.tcb), OSAL_SUCCESS);
    EXPECT_EQ(osal_delete_thread(&tracked.tcb), OSAL_FAILURE) << "already removed";
    EXPECT_EQ(osal_delete_thread(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_wait_started(nullptr), OSAL_NULL_PTR_RECVD);
}

TEST(OsalThread, ExitEndsTheThreadAndJoinReportsIt)
{
    static thread_box b;
    box_init(&b, entry_exits, "osal_exit");
    ASSERT_EQ(osal_create_thread(&b.tcb, &b.attr), OSAL_SUCCESS);
    // Not 0, so the check below proves that the join wrote the status.
    int status = -1;
    EXPECT_EQ(osal_thread_join(&b.tcb, &status), KORA_EOK);
    EXPECT_EQ(status, 0);
    auto all = kora_sim::threads();
    const kora_sim::thread_info *t = find_thread(all, b.tcb.thread_id);
    ASSERT_NE(t, nullptr);
    // Ending does not take the thread out of the list, it only clears its live flag.
    EXPECT_FALSE(t->live);
    // A thread that ended itself still has its table entry, and the delete succeeds just as after
    // a normal return.
    EXPECT_EQ(osal_delete_thread(&b.tcb), OSAL_SUCCESS);
    EXPECT_EQ(osal_thread_join(nullptr, &status), KORA_EINVAL);
}

// Works on the calling thread, here the test's own, which has no record in the table. The second
// set both checks that 100 is returned as the old value and restores the priority for the tests
// that follow.
TEST(OsalThread, SetPriorityReturnsTheOldOne)
{
    uint16_t orig = osal_get_priority();
    EXPECT_EQ(osal_set_priority(100), orig);
    EXPECT_EQ(osal_get_priority(), 100);
    EXPECT_EQ(osal_set_priority(orig), 100);
    EXPECT_EQ(osal_get_priority(), orig);
}

/* ---- signals ------------------------------------------------------------------------- */

TEST(OsalSignal, SetAndResetReportTheBitsBefore)
{
    osal_tcb_t tcb;
    blank_tcb(&tcb);
    // A value the signal never holds here, so reading 0 afterwards proves that the call stored the
    // earlier bits.
    osal_sigs_t prev = 0xFFFF, now = 0;
    EXPECT_EQ(osal_set_sigs(&tcb, 0x5, &prev), OSAL_SUCCESS);
    EXPECT_EQ(prev, 0u);
    // Bits are added, not replaced: 0x5 and 0x2 give 0x7, and resetting 0x1 later leaves 0x6.
    EXPECT_EQ(osal_set_sigs(&tcb, 0x2, &prev), OSAL_SUCCESS);
    EXPECT_EQ(prev, 0x5u);
    EXPECT_EQ(osal_get_sigs(&tcb, &now), OSAL_SUCCESS);
    EXPECT_EQ(now, 0x7u);
    EXPECT_EQ(osal_reset_sigs(&tcb, 0x1, &prev), OSAL_SUCCESS);
    EXPECT_EQ(prev, 0x7u);
    EXPECT_EQ(osal_get_sigs(&tcb, &now), OSAL_SUCCESS);
    EXPECT_EQ(now, 0x6u);
    EXPECT_EQ(osal_wait(&tcb, 0x4), 0x6u) << "bits already there: no block, all bits back";
}

TEST(OsalSignal, NullArgumentsAreRefused)
{
    osal_tcb_t tcb;
    blank_tcb(&tcb);
    osal_sigs_t v = 0;
    EXPECT_EQ(osal_set_sigs(nullptr, 1, &v), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_set_sigs(&tcb, 1, nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_reset_sigs(nullptr, 1, &v), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_reset_sigs(&tcb, 1, nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_get_sigs(nullptr, &v), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_get_sigs(&tcb, nullptr), OSAL_NULL_PTR_RECVD);
    // osal_wait returns bits and not a code, so a null record shows up as 0.
    EXPECT_EQ(osal_wait(nullptr, 1), 0u);
    EXPECT_EQ(kora_signal_get(&tcb.sig), 0u) << "a refused set changes nothing";
}

TEST(OsalSignal, SetFromAnotherThreadWakesTheWaiter)
{
    static thread_box b;
    box_init(&b, entry_waits_for_0x10, "osal_waiter");
    ASSERT_EQ(osal_create_thread(&b.tcb, &b.attr), OSAL_SUCCESS);
    osal_sigs_t prev = 0;
    // This may run before or after the thread reaches its wait. The bit stays set on the record,
    // so neither order loses the wake-up.
    ASSERT_EQ(osal_set_sigs(&b.tcb, 0x10, &prev), OSAL_SUCCESS);
    finish(&b);
    EXPECT_TRUE(b.woke_with & 0x10u);
}

/* ---- critical sections and mutexes ------------------------------------------------ */

TEST(OsalLock, NullPointersAreRefused)
{
    EXPECT_EQ(osal_init_crit_sect(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_delete_crit_sect(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_enter_crit_sect(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_exit_crit_sect(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_init_mutex(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_delete_mutex(nullptr), OSAL_NULL_PTR_RECVD);
    // These two return no code to check; the test only requires that they come back.
    osal_lock(nullptr);
    osal_unlock(nullptr);
}

/* Whether another thread could take the lock now. */
bool free_for_others(kora_mutex_t *m)
{
    bool taken = false;
    // The attempt has to come from another thread, because the lock is recursive and its holder
    // would succeed in taking it again. A lock that was obtained is released by that same thread,
    // so the probe leaves the state as it found it, and the join makes the result ready to read.
    std::thread other([&] {
        taken = kora_mutex_try_lock(m) == KORA_EOK;
        if (taken)
            kora_mutex_unlock(m);
    });
    other.join();
    return taken;
}

TEST(OsalLock, CriticalSectionIsRecursiveForItsHolderAndExcludesOthers)
{
    osal_crit_sect_t cs;
    memset(&cs, 0xA5, sizeof cs); /* init must not rely on a zeroed record */
    ASSERT_EQ(osal_init_crit_sect(&cs), OSAL_SUCCESS);
    EXPECT_TRUE(free_for_others(&cs));
    // Two enters need two exits: the section is still closed to others after the first exit and
    // opens with the second.
    ASSERT_EQ(osal_enter_crit_sect(&cs), OSAL_SUCCESS);
    ASSERT_EQ(osal_enter_crit_sect(&cs), OSAL_SUCCESS);
    EXPECT_FALSE(free_for_others(&cs));
    ASSERT_EQ(osal_exit_crit_sect(&cs), OSAL_SUCCESS);
    EXPECT_FALSE(free_for_others(&cs)) << "still held once";
    ASSERT_EQ(osal_exit_crit_sect(&cs), OSAL_SUCCESS);
    EXPECT_TRUE(free_for_others(&cs));
    EXPECT_EQ(osal_delete_crit_sect(&cs), OSAL_SUCCESS);
}

TEST(OsalLock, MutexLockExcludesOthersUntilUnlock)
{
    osal_mutex_t m;
    // Filled with a pattern for the same reason as the critical section above: init has to work on
    // memory that was never zeroed.
    memset(&m, 0xA5, sizeof m);
    ASSERT_EQ(osal_init_mutex(&m), OSAL_SUCCESS);
    osal_lock(&m);
    EXPECT_FALSE(free_for_others(&m));
    osal_unlock(&m);
    EXPECT_TRUE(free_for_others(&m));
    EXPECT_EQ(osal_delete_mutex(&m), OSAL_SUCCESS);
}

/* ---- timers ------------------------------------------------------------------------ */

namespace {

// Raised by the timer callback and awaited by the test. It must be initialised before a timer that
// uses it is set.
kora_signal_t cb_done;

// Uses its argument as the bits to set, so the bits that arrive show which argument the timer
// passed on.
void on_timer(osal_timer_param_type arg) { kora_signal_set(&cb_done, arg); }

}  // namespace

/* The first look-up of a thread starts the OS layer, and with it the
 * timer client, whose start allocates a stack from the heap.  A free of a
 * null pointer looks its thread up before it takes the heap's lock, so it
 * never holds the lock while it waits for a timer start another thread has
 * begun.  Each child starts the layer from scratch, on two threads at
 * once. */
[[noreturn]] static void child_free_null_beside_os_start()
{
    // The flags are static because the two task bodies capture nothing, and volatile because the
    // threads spin on them.
    static volatile int starting;
    static volatile int started;
    static volatile int freer_done;
    test_support::task freer, starter;
    freer.start(
        [] {
            // Holds the freer back until the starter is about to call osal_init, so that the frees
            // overlap with the start instead of running before it.
            while (!starting) {
            }
            while (!started)
                fw_free(nullptr);
            freer_done = 1;
        },
        "null_freer");
    starter.start(
        [] {
            starting = 1;
            osal_init();
            started = 1;
        },
        "os_starter");
    // If the two threads block each other, the poll gives up with false and the child exits with 1
    // instead of hanging. _exit does not join them, so a stuck thread cannot hold up the end.
    bool both = test_support::poll_until([] { return started && freer_done; });
    _exit(both ? 0 : 1);
}

TEST(OsalStart, AFreeOfNullAndATimerStartOnTwoThreadsBothEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Whether the two threads meet at the critical moment depends on timing, so up to eight fresh
    // processes try it. The loop stops at the first failure.
    for (int run = 0; run < 8 && !HasFailure(); run++)
        EXPECT_EXIT(child_free_null_beside_os_start(), ::testing::ExitedWithCode(0), "") << "run " << run;
}

TEST(OsalTimer, SignalTimersOfBothGroupsSetTheirBitsOnTheRecord)
{
    osal_init();
    osal_tcb_t tcb;
    blank_tcb(&tcb);
    int (*const creators[])(osal_timer_t *, osal_tcb_t *, osal_sigs_t) = {osal_create_timer,
                                                                         osal_create_timer_ex};
    for (auto create : creators) {
        osal_timer_t t = 0xDEAD; /* zeroed by the define */
        ASSERT_EQ(create(&t, &tcb, 0x20), OSAL_SUCCESS);
        ASSERT_EQ(osal_set_timer(&t, 1), OSAL_SUCCESS);
        // Blocks until the timer has set the bit; nothing else sets 0x20 on this record.
        EXPECT_TRUE(osal_wait(&tcb, 0x20) & 0x20u);
        osal_sigs_t prev = 0;
        // Without this the second pass would find the bit of the first timer and return before its
        // own had fired.
        osal_reset_sigs(&tcb, 0x20, &prev);
        EXPECT_EQ(osal_delete_timer(&t), OSAL_SUCCESS);
        // Delete zeroes the handle, which marks the timer as undefined for later calls.
        EXPECT_EQ(t, 0u);
    }
}

TEST(OsalTimer, CallbackTimersOfBothGroupsCallBackWithTheirArgument)
{
    osal_init();
    kora_signal_init(&cb_done);
    int (*const creators[])(osal_timer_t *, osal_timer_cb_type, osal_timer_param_type) = {
        osal_create_cb_timer, osal_create_cb_timer_ex};
    for (auto create : creators) {
        osal_timer_t t = 0;
        ASSERT_EQ(create(&t, on_timer, 0x300), OSAL_SUCCESS);
        ASSERT_EQ(osal_set_timer(&t, 1), OSAL_SUCCESS);
        // The argument has two bits and the callback sets them in one call, so both are present
        // when the wait returns.
        EXPECT_EQ(kora_signal_wait(&cb_done, 0x300), 0x300u);
        // Clears them for the second creator, whose wait would otherwise end at once.
        kora_signal_clear(&cb_done, 0x300);
        EXPECT_EQ(osal_delete_timer(&t), OSAL_SUCCESS);
    }
}

TEST(OsalTimer, TimedWaitReturnsTheTimersBit)
{
    osal_init();
    osal_tcb_t tcb;
    blank_tcb(&tcb);
    osal_timer_t t = 0;
    ASSERT_EQ(osal_create_timer(&t, &tcb, 0x40), OSAL_SUCCESS);
    // Waits for 0x40 or 0x1, but nothing sets 0x1 here, so the timer is what ends the wait.
    EXPECT_TRUE(osal_timed_wait(&tcb, 0x41, &t, 1) & 0x40u);
    EXPECT_EQ(osal_delete_timer(&t), OSAL_SUCCESS);
    osal_sleep(1);
}

TEST(OsalTimer, ResultsForStoppedUndefinedAndNullTimers)
{
    osal_init();
    osal_tcb_t tcb;
    blank_tcb(&tcb);
    osal_timer_t t = 0;
    ASSERT_EQ(osal_create_timer(&t, &tcb, 0x1), OSAL_SUCCESS);
    EXPECT_EQ(osal_reset_timer(&t), OSAL_SUCCESS) << "not running counts as stopped";
    EXPECT_EQ(osal_get_remaining(&t), 0u);
    EXPECT_EQ(osal_delete_timer(&t), OSAL_SUCCESS);
    // The first delete zeroed the handle. This call and the next three show how such an undefined
    // timer is treated.
    EXPECT_EQ(osal_delete_timer(&t), OSAL_FAILURE) << "already undefined";
    EXPECT_EQ(osal_reset_timer(&t), OSAL_FAILURE) << "never defined";
    EXPECT_EQ(osal_set_timer(&t, 5), OSAL_FAILURE);
    EXPECT_EQ(osal_timed_wait(&tcb, 0x1, &t, 5), 0u) << "a timer that cannot start does not block";

    // From here on each call has a null argument. Functions that return a code give
    // OSAL_NULL_PTR_RECVD, while those that return a count or bits give 0.
    EXPECT_EQ(osal_create_timer(nullptr, &tcb, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_create_timer(&t, nullptr, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_create_timer_ex(&t, nullptr, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_create_cb_timer(&t, nullptr, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_create_cb_timer_ex(nullptr, on_timer, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_set_timer(nullptr, 1), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_reset_timer(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_delete_timer(nullptr), OSAL_NULL_PTR_RECVD);
    EXPECT_EQ(osal_get_remaining(nullptr), 0u);
    EXPECT_EQ(osal_timed_wait(nullptr, 1, &t, 1), 0u);
    EXPECT_EQ(osal_timed_wait(&tcb, 1, nullptr, 1), 0u);
    EXPECT_EQ(osal_ticks_per_second(), 1000u);
}

TEST(OsalTimerClock, RemainingTimeAndAResetTimerNeverFires)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Time moves only by advance_ticks, which makes the figures exact. The timer is set to 50 ms,
    // and 20 ms later 30 are left. After the reset 0 is left, and a further 100 ms go well past
    // the old expiry. The second timer then fires, and the wait returns all bits present, so 0x2
    // alone means the stopped timer never set 0x1.
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            osal_init();
            static osal_tcb_t tcb;
            blank_tcb(&tcb);
            static osal_timer_t stopped;
            static osal_timer_t later;
            osal_create_timer(&stopped, &tcb, 0x1);
            osal_create_timer(&later, &tcb, 0x2);
            osal_set_timer(&stopped, 50);
            kora_sim::advance_ticks(kora_us_to_ticks(20000));
            osal_timer_cnt_t left = osal_get_remaining(&stopped);
            int reset_rc = osal_reset_timer(&stopped);
            osal_timer_cnt_t left_after = osal_get_remaining(&stopped);
            kora_sim::advance_ticks(kora_us_to_ticks(100000));
            /* A later timer that fires: the worker has passed any delivery
             * of the stopped one by the time it delivers this. */
            osal_set_timer(&later, 5);
            kora_sim::advance_ticks(kora_us_to_ticks(5000));
            osal_sigs_t got = osal_wait(&tcb, 0x2);
            fprintf(stderr, "left=%u reset=%d after=%u got=0x%x\n", left, reset_rc, left_after,
                    got);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "left=30 reset=0 after=0 got=0x2\n");
}

/* ---- thread-local storage ------------------------------------------------------------ */

TEST(OsalTls, ValuesArePerThreadAndGoWithTheKey)
{
    osal_tls_key_t key = -1;
    ASSERT_EQ(osal_tls_create_key(&key, nullptr), OSAL_SUCCESS);
    int mine = 0;
    EXPECT_EQ(osal_tls_set_specific(key, &mine), OSAL_SUCCESS);
    EXPECT_EQ(osal_tls_get_specific(key), &mine);
    // Starts out as the test's own value, so null afterwards proves that the other thread looked
    // and found nothing under the key.
    void *other_sees = &mine;
    std::thread([&] { other_sees = osal_tls_get_specific(key); }).join();
    EXPECT_EQ(other_sees, nullptr);
    EXPECT_EQ(osal_tls_delete_key(key), OSAL_SUCCESS);
    // Once deleted, the key is refused by set and by a second delete alike.
    EXPECT_EQ(osal_tls_set_specific(key, &mine), OSAL_FAILURE);
    EXPECT_EQ(osal_tls_delete_key(key), OSAL_FAILURE);
    EXPECT_EQ(osal_tls_create_key(nullptr, nullptr), OSAL_FAILURE);
}

/* ---- watchdog registration -------------------------------------------------------------- */

TEST(OsalDog, AThreadRegistersOnceUnderItsOwnName)
{
    static thread_box b;
    box_init(&b, entry_dog, "osal_dog_reg");
    ASSERT_EQ(osal_create_thread(&b.tcb, &b.attr), OSAL_SUCCESS);
    // The join inside makes dog1 and dog2 final. The client record is read after the thread has
    // ended and left the table.
    finish(&b);
    dog_hb_client *c = b.dog1;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(b.dog2, c) << "a second registration returns the first record";
    EXPECT_STREQ(c->name, "osal_dog_reg");
    EXPECT_EQ(c->type, (uint32_t)DOG_HB_TYPE_SIGNAL);
    // The client points at the signal inside the thread's record and does not use one of its own.
    // The box is static, so that address stays valid after the test returns.
    EXPECT_EQ(c->signal, (void *)&b.tcb.sig);
    EXPECT_EQ(c->mask, (uint64_t)OSAL_DOG_RPT_SIG);
    EXPECT_EQ(c->wide, 0);
    EXPECT_EQ(c->pings, 0u);

    EXPECT_EQ(osal_dog_register(), nullptr) << "the test's thread has no record to ping";
}

TEST(OsalDog, WatchdogRefusesIncompleteRegistrations)
{
    kora_signal_t sig;
    kora_signal_init(&sig);
    // Each refused call spoils one argument and keeps the others usable. For the name the limit
    // lies between the last two calls: 16 characters are refused, 15 are accepted.
    EXPECT_EQ(dog_hb_register(nullptr, 2, &sig, 1, false), nullptr);
    EXPECT_EQ(dog_hb_register("osal_dog_x", 0, &sig, 1, false), nullptr);
    EXPECT_EQ(dog_hb_register("osal_dog_x", 2, nullptr, 1, false), nullptr);
    EXPECT_EQ(dog_hb_register("osal_dog_x", 2, &sig, 0, false), nullptr);
    EXPECT_EQ(dog_hb_register("osal_dog_16chars", 2, &sig, 1, false), nullptr);
    EXPECT_NE(dog_hb_register("osal_dog_15char", 2, &sig, 1, false), nullptr);
}

/* ---- atomics ------------------------------------------------------------------------------ */

TEST(OsalAtomic, BitsLandInTheWordOfBitDiv32)
{
    // Bit n lands in word n / 32 at position n % 32. Bit 33 is therefore bit 1 of word 1 and bit
    // 63 its bit 31, together 0x80000002, and bit 64 opens word 2. Clearing 33 must leave 63 in
    // place.
    volatile osal_atomic_word_t words[3] = {0, 0, 0};
    osal_atomic_set_bit(words, 0);
    osal_atomic_set_bit(words, 33);
    osal_atomic_set_bit(words, 63);
    osal_atomic_set_bit(words, 64);
    EXPECT_EQ(words[0], 0x1u);
    EXPECT_EQ(words[1], 0x80000002u);
    EXPECT_EQ(words[2], 0x1u);
    osal_atomic_clear_bit(words, 33);
    osal_atomic_clear_bit(words, 0);
    EXPECT_EQ(words[0], 0x0u);
    EXPECT_EQ(words[1], 0x80000000u);
    EXPECT_EQ(words[2], 0x1u);
}

TEST(OsalAtomic, AddAndCompareAndSet)
{
    volatile osal_atomic_word_t w = 10;
    osal_atomic_add(&w, 5);
    osal_atomic_add(&w, -20);
    // 10 + 5 - 20 is -5, which the unsigned word holds as 0xFFFFFFFB: a negative add wraps around
    // and does not stop at 0.
    EXPECT_EQ(w, 0xFFFFFFFBu);
    EXPECT_EQ(osal_atomic_compare_and_set(&w, 0xFFFFFFFBu, 7), 1);
    EXPECT_EQ(w, 7u);
    // The word holds 7, not 8, so the call returns 0 and must not store the 9.
    EXPECT_EQ(osal_atomic_compare_and_set(&w, 8, 9), 0);
    EXPECT_EQ(w, 7u);
    osal_memory_barrier();
}

TEST(OsalAtomic, ConcurrentChangesOfOneWordAreNotLost)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    static volatile osal_atomic_word_t bits[2];
    static volatile osal_atomic_word_t sum;
    // Statics keep their values when the test is repeated in one process, so they are cleared here
    // before any thread starts.
    bits[0] = 0;
    bits[1] = 0;
    sum = 0;
    std::vector<std::thread> ts;
    for (int k = 0; k < THREADS; k++) {
        ts.emplace_back([k] {
            for (int r = 0; r < ROUNDS; r++) {
                // Thread k sets the bits that leave remainder k when divided by 4: thread 1 sets
                // 1, 5, 9 and so on up to 61, then starts over. The four sets are disjoint and
                // together fill all 64 bits, so every thread keeps changing both words beside the
                // others.
                uint32_t bit = (uint32_t)((r * THREADS + k) % 64);
                osal_atomic_set_bit(bits, bit);
                osal_atomic_add(&sum, 1);
            }
        });
    }
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(bits[0], 0xFFFFFFFFu);
    EXPECT_EQ(bits[1], 0xFFFFFFFFu);
    // Each round adds exactly 1, so a single lost addition would leave the sum below 80000.
    EXPECT_EQ(sum, (uint32_t)(THREADS * ROUNDS));
}
