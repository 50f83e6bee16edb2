/*
 * Init events: named callback, state and count events.
 *
 * Most tests share this process's framework and use names of their own.
 * Stops run in a child ("threadsafe" death tests re-run the test body), as
 * do the tests that move the virtual clock; the child writes what only it
 * can know (an address) to a note file that the parent compares with the
 * exit record.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "core/rcinit/rcevt.h"
#include "host/exit_record.h"
#include "kora/kora_sim.h"
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace {

/* ---- child processes and their records ------------------------------------------- */

using namespace crash_rec;
using test_support::arm_exit_record;
using test_support::run_path;

// The child calls this before the step that stops it, since nothing after the stop runs. If the
// file cannot be opened nothing is written, and read_note then gives 0.
void write_note(const std::string &path, uint32_t value)
{
    FILE *f = fopen(path.c_str(), "w");
    if (f != nullptr) {
        fprintf(f, "%u\n", value);
        fclose(f);
    }
}

// Gives 0 for a missing or unreadable note, so 0 must not be taken for a noted address.
uint32_t read_note(const std::string &path)
{
    unsigned v = 0;
    FILE *f = fopen(path.c_str(), "r");
    if (f != nullptr) {
        if (fscanf(f, "%u", &v) != 1)
            v = 0;
        fclose(f);
    }
    return v;
}

// Keeps the low 32 bits, the width of the exit record's fields, so noted and recorded addresses
// compare equal on a 64-bit host too.
uint32_t addr(const void *p) { return (uint32_t)(uintptr_t)p; }

// The low byte of the process id goes into bits 8 to 15: id 5 gives 0x20500. The parent computes
// this for a status left by the child, so both must get the same id.
uint32_t fatal_status() { return 0x20000u | ((uint32_t)(kora_process_get_id() & 0xFF) << 8); }

/* The child stopped through the error-fatal path with desc as the noted
 * descriptor. */
host::exit_record expect_fatal_record(const std::string &rec, const std::string &note)
{
    auto r = host::read_exit_record(rec);
    EXPECT_TRUE(r.has_value()) << "no exit record at " << rec;
    // The failure is already reported; the empty record lets the caller go on without reading a
    // missing one.
    if (!r)
        return {};
    EXPECT_EQ(r->status, fatal_status());
    EXPECT_EQ(r->u32(ERR_DESC), read_note(note));
    EXPECT_EQ(r->u32(ERR_FLAGS), 0x0Bu);
    return *r;
}

/* ---- threads --------------------------------------------------------------------------- */

struct waiter_thread {
    // The stack is part of the object, so the object must outlive the thread. The tests make it
    // static and join the thread before they end.
    kora_thread_t tid = 0;
    alignas(8) uint8_t stack[16384];
};

void start_thread(waiter_thread *t, const char *name, void (*entry)(void *), void *arg)
{
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, name);
    kora_thread_attr_set_stack(&a, t->stack, sizeof t->stack);
    // ASSERT_EQ returns from this helper only, which is why it is void; the calling test carries
    // on after a failure.
    ASSERT_EQ(kora_thread_create(&t->tid, &a, entry, arg), KORA_EOK);
}

/* Spins (yielding) until the event holds a registration. */
void await_registration(rcevt_handle *h)
{
    // Without this wait the signals could come before the waiter sleeps, and the waiter would
    // return at once instead of being woken. Yielding lets the waiter's thread run up to its
    // registration.
    while (__atomic_load_n(&h->reg_list, __ATOMIC_ACQUIRE) == nullptr)
        sched_yield();
}

uint64_t ms_ticks(uint64_t ms) { return kora_us_to_ticks(ms * 1000); }

/* Events live as long as the process: a test that runs again (repeat,
 * shuffle) takes names that no earlier run used. */
std::string fresh(const std::string &base)
{
    // One counter serves all base names, so no two calls give the same number: "cb.order#0", then
    // "cb.unreg#1".
    static unsigned n;
    return base + "#" + std::to_string(n++);
}

}  // namespace

/* ---- names and pools ------------------------------------------------------------------- */

TEST(RcevtName, HashIsTheElfHashOfTheUnsignedBytes)
{
    struct row { const char *name; uint32_t hash; uint32_t bucket; };
    // Both columns are fixed values. For "a" the hash is 0x61 = 97, and 97 % 31 is bucket 4. For
    // the bytes FF FE it is 0xFF * 16 + 0xFE = 0x10EE, which signed characters would not give.
    const row rows[] = {
        {"", 0x0, 0},
        {"a", 0x61, 4},
        {"abcdefgh", 0x089ABAA8, 15},       /* top nibble folded back twice */
        {"initgroups", 0x0AF06973, 14},
        {"ssr:shutdown", 0x0860D74E, 10},
        {"\xff\xfe", 0x10EE, 25},           /* bytes above 0x7F count unsigned */
        {"\x80\x81\x82\x83\x84\x85\x86\x87\x88", 0x0ABC5668, 26},
    };
    for (const row &r : rows) {
        EXPECT_EQ(rcevt_name_hash(r.name), r.hash) << r.name;
        EXPECT_EQ(rcevt_name_hash(r.name) % RCEVT_HASH_BUCKETS, r.bucket) << r.name;
    }
}

TEST(RcevtName, OneEventBehindTheThreeFamilies)
{
    // The fixed name is no trouble when the test repeats, because creating an existing name
    // returns the event already there. The other families' create and lookup calls must give this
    // same handle.
    rcevt_handle *cb = rcecb_create_name("initgroups");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(rcevt_create_name("initgroups"), cb);
    EXPECT_EQ(rcesn_create_name("initgroups"), cb);
    EXPECT_EQ(rcecb_lookup_name("initgroups"), cb);
    EXPECT_EQ(rcesn_lookup_name("initgroups"), cb);
    EXPECT_EQ(rcevt_lookup_name("initgroups"), cb);
    EXPECT_EQ(cb->magic, RCEVT_HANDLE_MAGIC);
    EXPECT_STREQ(cb->name, "initgroups");
    /* Its own name pointer finds it too. */
    EXPECT_EQ(rcevt_lookup_name(cb->name), cb);
    EXPECT_NE(rcevt_create_name("initgroupz"), cb);
}

TEST(RcevtName, EventKeepsItsOwnCopyOfTheName)
{
    const std::string orig = fresh("copy.me");
    // A writable, terminated copy, so that the caller's buffer can be changed after the event
    // exists.
    std::vector<char> name(orig.begin(), orig.end());
    name.push_back('\0');
    rcevt_handle *h = rcevt_create_name(name.data());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->name, name.data());
    // Had the event kept the caller's pointer, the original name would now be lost and the changed
    // one would be found; the two lookups below rule out both.
    name[0] = 'X';
    EXPECT_EQ(rcevt_lookup_name(orig.c_str()), h);
    EXPECT_EQ(rcevt_lookup_name(name.data()), nullptr);
}

TEST(RcevtName, NullNamesAndUnknownNames)
{
    EXPECT_EQ(rcevt_create_name(nullptr), nullptr);
    EXPECT_EQ(rcecb_lookup_name(nullptr), nullptr);
    // The lookups before and after the signal frame it: the name was unknown, the signal returned
    // null, and the name is still unknown. No other test may create this name.
    EXPECT_EQ(rcevt_lookup_name("never.created"), nullptr);
    EXPECT_EQ(rcecb_signal_name("never.created"), nullptr);
    EXPECT_EQ(rcevt_lookup_name("never.created"), nullptr) << "a callback signal creates nothing";
}

TEST(RcevtPool, SeventeenthEventGrowsTheHandlePoolByAChunkOf16)
{
    rcevt_pool_stats s;
    rcevt_get_pool_stats(&s);
    ASSERT_GE(s.handle_chunks, 1u);
    EXPECT_EQ(s.handles_total, s.handle_chunks * 16);
    /* Use up what is free, however many earlier tests took. */
    while (s.handles_free > 0) {
        // While a handle is free, a new event takes exactly one and the pool must not grow. With
        // three free the loop sees 3, 2, 1 and 0.
        ASSERT_NE(rcevt_create_name(fresh("pool.fill").c_str()), nullptr);
        rcevt_pool_stats t;
        rcevt_get_pool_stats(&t);
        ASSERT_EQ(t.handles_free, s.handles_free - 1);
        ASSERT_EQ(t.handle_chunks, s.handle_chunks);
        // s carries the latest figures forward, so after the loop it describes a pool with nothing
        // free, the starting point for the growth check.
        s = t;
    }
    const std::string more = fresh("pool.one.more");
    // This creation finds no free handle, so a chunk of 16 is added and one of them used, which
    // leaves 15.
    ASSERT_NE(rcevt_create_name(more.c_str()), nullptr);
    rcevt_pool_stats g;
    rcevt_get_pool_stats(&g);
    EXPECT_EQ(g.handle_chunks, s.handle_chunks + 1);
    EXPECT_EQ(g.handles_total, s.handles_total + 16);
    EXPECT_EQ(g.handles_free, 15u);
    /* Finding it again takes nothing. */
    EXPECT_EQ(rcevt_create_name(more.c_str()), rcevt_lookup_name(more.c_str()));
    rcevt_get_pool_stats(&s);
    EXPECT_EQ(s.handles_free, 15u);
}

TEST(RcevtPool, RegistrationsGoBackToTheNodePool)
{
    rcevt_pool_stats before, during, after;
    rcevt_get_pool_stats(&before);
    // One lambda object is used for both loops. It converts to the same function pointer each
    // time, which unregistering needs to find the entries.
    auto cb = [](uint32_t) {};
    const std::string name = fresh("pool.nodes");
    // The payload i differs each time, so none of the 40 registrations is dropped as identical and
    // each takes a node.
    for (uint32_t i = 0; i < 40; i++)
        ASSERT_NE(rcecb_register_cb1(name.c_str(), cb, i), nullptr);
    rcevt_get_pool_stats(&during);
    // Compares nodes in use, total minus free, because the totals may have grown by whole chunks
    // in between. Free counts alone would shift with that growth.
    EXPECT_EQ(during.nodes_total - during.nodes_free, before.nodes_total - before.nodes_free + 40);
    EXPECT_EQ(during.nodes_total % 16, 0u);
    for (uint32_t i = 0; i < 40; i++)
        ASSERT_NE(rcecb_unregister_cb1(name.c_str(), cb, i), nullptr);
    rcevt_get_pool_stats(&after);
    EXPECT_EQ(after.nodes_total - after.nodes_free, before.nodes_total - before.nodes_free);
}

TEST(RcevtPoolDeath, EmptyPoolThatMayNotGrowStopsTheImage)
{
    std::string rec = arm_exit_record();
    std::string note = run_path("note");
    // Growth is switched off in the child alone, so this process's pools stay usable for other
    // tests. Each loop turn takes a new name and with it a handle, until a creation finds the pool
    // empty. The descriptor's address is noted before that, and reaching _exit(0) instead fails
    // the exit code check.
    EXPECT_EXIT(
        {
            errPdInit();
            write_note(note, addr(&rcevt_pool_exhausted_fatal));
            rcevt_pool_may_grow = 0;
            for (int i = 0; i < 1000; i++)
                rcevt_create_name(("exhaust." + std::to_string(i)).c_str());
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    expect_fatal_record(rec, note);
    EXPECT_STREQ(rcevt_pool_exhausted_fatal.msg, "no resource, pool expansion exhausted");
}

/* ---- callback events ------------------------------------------------------------------- */

namespace {

// The callbacks write here in the order they run. It outlives each test, so a test clears it
// before it signals.
std::vector<std::string> g_calls;

void cb_a(void) { g_calls.push_back("a"); }
void cb_b(void) { g_calls.push_back("b"); }
// The payload goes into the text, so a test can tell two registrations of this function apart:
// "one:1" and "one:2".
void cb_one(uint32_t p1) { g_calls.push_back("one:" + std::to_string(p1)); }
void cb_two(uint32_t p1, uint32_t p2)
{
    g_calls.push_back("two:" + std::to_string(p1) + "," + std::to_string(p2));
}

}  // namespace

TEST(Rcecb, CallbacksRunNewestFirstAndIdenticalOnesOnce)
{
    const std::string nm = fresh("cb.order");
    g_calls.clear();
    // Registering by name creates the event if needed and returns its handle, so the later calls
    // must all return h.
    rcevt_handle *h = rcecb_register_cb1(nm.c_str(), cb_one, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rcecb_register_cb1(nm.c_str(), cb_one, 2), h);
    EXPECT_EQ(rcecb_register_cb0(nm.c_str(), cb_a), h);
    EXPECT_EQ(rcecb_register_cb2(nm.c_str(), cb_two, 3, 4), h);
    /* Identical in type and payload: kept once.  Same function, other
     * payload or type: a registration of its own. */
    EXPECT_EQ(rcecb_register_cb1(nm.c_str(), cb_one, 2), h);
    // A repeated registration succeeds without moving the first one. cb_a and the payload 2 entry
    // are registered again after cb_two, yet the run below is still two, a, one:2, one:1.
    EXPECT_EQ(rcecb_register_cb0(nm.c_str(), cb_a), h);
    EXPECT_EQ(rcecb_registered_count(h), 4);

    EXPECT_EQ(rcecb_signal_handle(h), h);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"two:3,4", "a", "one:2", "one:1"}));

    g_calls.clear();
    EXPECT_EQ(rcecb_signal_name(nm.c_str()), h);
    EXPECT_EQ(g_calls.size(), 4u) << "every signal runs them again";
}

TEST(Rcecb, UnregisterRemovesOnlyTheIdenticalRegistration)
{
    const std::string nm = fresh("cb.unreg");
    g_calls.clear();
    rcevt_handle *h = rcecb_register_cb1(nm.c_str(), cb_one, 1);
    rcecb_register_cb1(nm.c_str(), cb_one, 2);
    rcecb_register_cb0(nm.c_str(), cb_a);
    // A removal that matches nothing returns null and leaves the list alone. A different payload,
    // function or type is each enough to miss, and the count checked below is 2 after the one real
    // removal.
    EXPECT_EQ(rcecb_unregister_cb1(nm.c_str(), cb_one, 3), nullptr) << "payload differs";
    EXPECT_EQ(rcecb_unregister_cb0(nm.c_str(), cb_b), nullptr);
    EXPECT_EQ(rcecb_unregister_cb2(nm.c_str(), cb_two, 1, 0), nullptr);
    // Removing from an unknown name also returns null, and the registration query for it further
    // down gives false.
    EXPECT_EQ(rcecb_unregister_cb0("cb.nobody", cb_a), nullptr) << "unknown name";
    EXPECT_EQ(rcecb_unregister_cb1(nm.c_str(), cb_one, 1), h);
    EXPECT_EQ(rcecb_registered_count(h), 2);
    EXPECT_TRUE(rcecb_is_registered_cb0(nm.c_str(), cb_a));
    EXPECT_FALSE(rcecb_is_registered_cb0(nm.c_str(), cb_b));
    EXPECT_FALSE(rcecb_is_registered_cb0("cb.nobody", cb_a));

    // The variant without a wait runs the callbacks too, newest first, which leaves "a" before
    // "one:2".
    rcecb_signal_handle_nowait(h);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "one:2"}));
    EXPECT_EQ(rcecb_unregister_cb0(nm.c_str(), cb_a), h);
    EXPECT_FALSE(rcecb_is_registered_cb0(nm.c_str(), cb_a));
}

namespace {

// These callbacks take no argument, so they find the name of their event here. The test sets both
// names before it registers or signals.
std::string g_self_name;
std::string g_adder_name;

// Runs from inside the signal's walk and removes the entry being run as well as the one due next.
// The walk must therefore neither follow a removed node nor hold a lock that these calls would
// wait for.
void cb_removes_itself_and_next(void)
{
    g_calls.push_back("first");
    rcecb_unregister_cb0(g_self_name.c_str(), cb_removes_itself_and_next);
    rcecb_unregister_cb0(g_self_name.c_str(), cb_b);
}

// New registrations go to the front of the list, behind the point the walk has already reached.
void cb_adds_one(void)
{
    g_calls.push_back("adder");
    rcecb_register_cb0(g_adder_name.c_str(), cb_b);
}

}  // namespace

TEST(Rcecb, CallbackMayRemoveRegistrationsDuringTheSignal)
{
    g_calls.clear();
    g_self_name = fresh("cb.self");
    g_adder_name = fresh("cb.adder");
    // Registration order makes the list remover, cb_b, cb_a from newest to oldest. The remover
    // takes out itself and cb_b, so cb_a is the one still run and the one still counted.
    rcecb_register_cb0(g_self_name.c_str(), cb_a);
    rcecb_register_cb0(g_self_name.c_str(), cb_b);
    rcevt_handle *h = rcecb_register_cb0(g_self_name.c_str(), cb_removes_itself_and_next);
    rcecb_signal_handle(h);
    /* The walk goes past the removed ones and still reaches the oldest. */
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "a"}));
    EXPECT_EQ(rcecb_registered_count(h), 1);

    g_calls.clear();
    rcevt_handle *h2 = rcecb_register_cb0(g_adder_name.c_str(), cb_adds_one);
    rcecb_signal_handle(h2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"adder"})) << "added during the signal: next time";
    g_calls.clear();
    // The second signal meets cb_b first, then the adder. The adder registers cb_b once more, but
    // that is an identical registration and changes nothing.
    rcecb_signal_handle(h2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "adder"}));
}

TEST(Rcecb, NullArgumentsDoNothing)
{
    // A null callback, name or handle is answered with null or zero here. The state getters and
    // setters further down stop the image on a null handle instead.
    EXPECT_EQ(rcecb_register_cb0("cb.null", nullptr), nullptr);
    EXPECT_EQ(rcecb_register_cb1(nullptr, cb_one, 1), nullptr);
    EXPECT_EQ(rcecb_signal_handle(nullptr), nullptr);
    EXPECT_EQ(rcecb_signal_handle_nowait(nullptr), nullptr);
    EXPECT_EQ(rcecb_registered_count(nullptr), 0);
}

namespace {

// Moves the virtual clock instead of sleeping, so the callback seems to take 300 ms. The virtual
// clock must have been switched on first, which the child does.
void cb_takes_300_ms(void) { kora_sim::advance_ticks(ms_ticks(300)); }

// The loop does end, so if the guard did not fire, the child would reach _exit(0) and fail the
// test rather than hang it.
void cb_runs_for_ever(void)
{
    /* Ten thousand virtual seconds, in steps, so that the timer worker gets
     * to run between them. */
    for (int i = 0; i < 100000; i++) {
        kora_sim::advance_ticks(ms_ticks(100));
        sched_yield();
    }
}

}  // namespace

TEST(RcecbGuard, GuardReturnsTheTimeLeft)
{
    // In this style the child is a fresh run of the program up to this statement. A bare fork
    // would carry over only the calling thread and none of the others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The timeout goes in and out through one variable: 1000 ms allowed, 300 ms used by the
    // callback, 700 left. The child prints it to stderr, where the parent matches it.
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            rcevt_handle *h = rcecb_register_cb0("guard.left", cb_takes_300_ms);
            uint32_t timeout_ms = 1000;
            rcecb_signal_handle_timeout(h, &timeout_ms);
            fprintf(stderr, "left=%u\n", timeout_ms);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "left=700");
}

TEST(RcecbGuardDeath, CallbacksPastTheGuardStopTheImage)
{
    std::string rec = arm_exit_record();
    std::string note = run_path("note");
    // A second note carries the address of the registration list, which the stop reports as its
    // first parameter.
    std::string list = run_path("list");
    // The signal is given no timeout, so its own guard has to fire. The endless callback is the
    // newest and runs first. The list head is noted after both registrations, because each new one
    // replaces the head.
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_virtual_clock(true);
            rcecb_register_cb0("guard.overrun", cb_a);
            rcevt_handle *h = rcecb_register_cb0("guard.overrun", cb_runs_for_ever);
            write_note(note, addr(&rcecb_guard_fatal));
            write_note(list, addr(h->reg_list));
            rcecb_signal_handle(h);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    host::exit_record r = expect_fatal_record(rec, note);
    EXPECT_EQ(r.u32(ERR_PARAM1), read_note(list)) << "data: the registration list";
    // A missing note reads as 0, so the equality above could hold for two zeros; this excludes
    // that.
    EXPECT_NE(r.u32(ERR_PARAM1), 0u);
    EXPECT_EQ(r.u32(ERR_PARAM2), 0u);
    EXPECT_STREQ(rcecb_guard_fatal.msg, "RCECB client callback runtime exceeded, data = %d");
}

TEST(RcecbGuardDeath, GuardOfZeroIsAnAssertion)
{
    std::string rec = arm_exit_record();
    std::string note = run_path("note");
    // The zero is refused as such: the stop comes although cb_a would return at once. The
    // descriptor differs from the one for an overrun guard.
    EXPECT_EXIT(
        {
            errPdInit();
            rcevt_handle *h = rcecb_register_cb0("guard.zero", cb_a);
            write_note(note, addr(&rcecb_zero_guard_fatal));
            uint32_t timeout_ms = 0;
            rcecb_signal_handle_timeout(h, &timeout_ms);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    expect_fatal_record(rec, note);
    EXPECT_STREQ(rcecb_zero_guard_fatal.msg, "Assertion 0 failed");
    EXPECT_STREQ(rcecb_zero_guard_fatal.file, "rcecb");
}

/* ---- counted events ------------------------------------------------------------------ */

TEST(RcevtCount, WaiterAfterTheSignalReturnsAtOnceWithoutRegistering)
{
    const std::string nm = fresh("count.after");
    rcevt_handle *h = rcevt_create_name(nm.c_str());
    // The count stays with the event after the signal, so a waiter that comes later still finds
    // its threshold met.
    ASSERT_EQ(rcevt_signal_handle(h), h);
    EXPECT_EQ(rcevt_getcount_handle(h), 1u);
    kora_signal_t sig;
    kora_signal_init(&sig);
    rcevt_sigex_kora sx = {&sig, 0x10};
    // The count is 1 and the threshold 1, so the call returns at once. It leaves no registration,
    // and the waiter's signal bits stay clear, because nothing had to wake it.
    EXPECT_EQ(rcevt_wait_count_handle(h, 1, RCEVT_SIGEX_KORA, &sx), h);
    EXPECT_EQ(h->reg_list, nullptr);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    // These two would block if the count were lost; returning h at once is the expected result.
    EXPECT_EQ(rcevt_wait_handle(h, 1), h);
    EXPECT_EQ(rcevt_wait_name(nm.c_str()), h);
    EXPECT_EQ(h->reg_list, nullptr);
}

namespace {

// Shared by the test and its thread. It lives on the test's stack, so the test must join the
// thread before it returns.
struct count_wait {
    rcevt_handle *h;
    uint32_t threshold;
    volatile uint32_t done;
    uint32_t count_seen;
};

void count_waiter(void *arg)
{
    count_wait *w = (count_wait *)arg;
    rcevt_wait_handle(w->h, w->threshold);
    w->count_seen = rcevt_getcount_handle(w->h);
    // The release store comes last, so a reader that sees done set with an acquire load also sees
    // count_seen.
    __atomic_store_n(&w->done, 1, __ATOMIC_RELEASE);
}

}  // namespace

TEST(RcevtCount, WaiterBeforeTheSignalWakesAtItsThreshold)
{
    const std::string nm = fresh("count.before");
    static waiter_thread t;
    count_wait w = {rcevt_create_name(nm.c_str()), 2, 0, 0};
    start_thread(&t, "count_waiter", count_waiter, &w);
    // Both signals must meet a registered waiter, so the test holds back until the thread has
    // entered itself.
    await_registration(w.h);
    // The one-shot wait brings its own waiter object, of the DALSYS kind, and carries the
    // threshold given to it.
    ASSERT_EQ(w.h->reg_list->type, RCEVT_SIGEX_DALSYS);
    EXPECT_EQ(w.h->reg_list->threshold, 2u);
    // The count becomes 1, below the threshold of 2, so the waiter sleeps on; the next signal
    // makes it 2 and wakes it.
    rcevt_signal_handle(w.h);
    EXPECT_EQ(__atomic_load_n(&w.done, __ATOMIC_ACQUIRE), 0u) << "woke below its threshold";
    rcevt_signal_handle(w.h);
    // After the join the thread has finished, so its fields can be read without atomics.
    kora_thread_join(t.tid, nullptr);
    EXPECT_EQ(w.done, 1u);
    EXPECT_EQ(w.count_seen, 2u);
    EXPECT_EQ(w.h->reg_list, nullptr) << "the one-shot wait unregisters its event";
}

TEST(RcevtCount, RegisteredWaitersGetTheirBitsOnEverySignal)
{
    const std::string nm = fresh("count.reg");
    rcevt_handle *h = rcevt_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    // Both waiters use one signal object but different masks, which makes them two registrations.
    // Registering the first one again adds nothing.
    rcevt_sigex_kora one = {&sig, 0x1};
    rcevt_sigex_kora four = {&sig, 0x4};
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_KORA, &one), h);
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_KORA, &one), h);
    EXPECT_EQ(rcevt_register_name(nm.c_str(), RCEVT_SIGEX_KORA, &four), h);
    ASSERT_NE(h->reg_list, nullptr);
    ASSERT_NE(h->reg_list->next, nullptr);
    EXPECT_EQ(h->reg_list->next->next, nullptr) << "the same waiter registered once";
    EXPECT_EQ(h->reg_list->threshold, 1u);

    // Each waiter sets its own mask, so one signal gives 0x1 | 0x4 = 0x5.
    rcevt_signal_handle(h);
    EXPECT_EQ(kora_signal_get(&sig), 0x5u);
    // Cleared so that the next reading can come only from the next signal. The same 0x5 then shows
    // that these registrations stay after being notified, unlike a one-shot wait.
    kora_signal_clear(&sig, ~0u);
    rcevt_signal_name(nm.c_str());
    EXPECT_EQ(kora_signal_get(&sig), 0x5u);
    EXPECT_EQ(rcevt_getcount_name(nm.c_str()), 2u);

    EXPECT_EQ(rcevt_unregister_handle(h, RCEVT_SIGEX_KORA, &one), h);
    // The entry is already gone, so the second removal returns null. The next signal then sets
    // only 0x4.
    EXPECT_EQ(rcevt_unregister_handle(h, RCEVT_SIGEX_KORA, &one), nullptr);
    kora_signal_clear(&sig, ~0u);
    rcevt_signal_handle(h);
    EXPECT_EQ(kora_signal_get(&sig), 0x4u);
    EXPECT_EQ(rcevt_unregister_name(nm.c_str(), RCEVT_SIGEX_KORA, &four), h);
    EXPECT_EQ(h->reg_list, nullptr);
}

TEST(RcevtCount, BadWaitersAreRefused)
{
    const std::string nm = fresh("count.bad");
    rcevt_handle *h = rcevt_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    // Each waiter lacks one thing: a mask, a signal object or an event. A waiter of the state
    // family and a null pointer are refused as well, and nothing may be left in the list.
    rcevt_sigex_kora no_mask = {&sig, 0};
    rcevt_sigex_kora no_sig = {nullptr, 1};
    rcevt_sigex_dalsys no_event = {nullptr};
    rcesn_sigex_kora state = {&sig, 1, RCESN_COND_ZERO};
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_KORA, &no_mask), nullptr);
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_KORA, &no_sig), nullptr);
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_DALSYS, &no_event), nullptr);
    EXPECT_EQ(rcevt_register_handle(h, RCESN_SIGEX_KORA, &state), nullptr) << "a state waiter";
    EXPECT_EQ(rcevt_register_handle(h, RCEVT_SIGEX_KORA, nullptr), nullptr);
    // The count is 0, so a good waiter would have to register and sleep. The bad one must be
    // turned down with null before the call blocks.
    EXPECT_EQ(rcevt_wait_count_handle(h, 5, RCEVT_SIGEX_KORA, &no_mask), nullptr);
    EXPECT_EQ(h->reg_list, nullptr);
    EXPECT_EQ(rcevt_signal_handle(nullptr), nullptr);
    EXPECT_EQ(rcevt_getcount_handle(nullptr), 0u);
    EXPECT_EQ(rcevt_wait_handle(nullptr, 1), nullptr);
}

/* ---- state notifications ------------------------------------------------------------- */

TEST(Rcesn, SameStateAgainWakesEqualSavedNotDiffers)
{
    const std::string nm = fresh("state.same");
    rcevt_handle *h = rcesn_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    rcesn_sigex_kora equal = {&sig, 0x1, RCESN_COND_EQUAL_SAVED};
    rcesn_sigex_kora differs = {&sig, 0x2, RCESN_COND_DIFFERS_SAVED};
    // A new event has state 0 and saved state 0, so this condition already holds here. Registering
    // must not set the bit by itself: the reading after the first signal is exactly 0x2.
    ASSERT_EQ(rcesn_register_handle(h, RCESN_SIGEX_KORA, &equal), h);
    ASSERT_EQ(rcesn_register_handle(h, RCESN_SIGEX_KORA, &differs), h);

    // A signal moves the current state to the saved one and stores the new value. Here saved is 0
    // and current 5, so only the differs waiter is notified; the next signal gives 5 and 5, and
    // only the equal waiter is.
    rcesn_signal_handle(h, 5);
    EXPECT_EQ(kora_signal_get(&sig), 0x2u);
    kora_signal_clear(&sig, ~0u);
    rcesn_signal_handle(h, 5);
    EXPECT_EQ(kora_signal_get(&sig), 0x1u);
    EXPECT_EQ(rcesn_getstate(h), 5);
    EXPECT_EQ(rcesn_getstatesaved(h), 5);
}

// saved and current are the two states at the moment of the check, written as unsigned values and
// converted to rcesn_state by the test. holds tells whether the waiter is to be notified.
struct cond_case {
    rcesn_cond cond;
    uint32_t saved;
    uint32_t current;
    bool holds;
};

// GoogleTest finds this overload by its parameter type and uses it to name a failing row instead
// of printing raw bytes.
void PrintTo(const cond_case &c, std::ostream *os)
{
    *os << "cond " << c.cond << " saved " << c.saved << " current " << c.current;
}

class RcesnCond : public ::testing::TestWithParam<cond_case> {};

TEST_P(RcesnCond, ConditionDecidesTheNotification)
{
    const cond_case &c = GetParam();
    std::string name = fresh("state.cond." + std::to_string(c.cond));
    rcevt_handle *h = rcesn_create_name(name.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    rcesn_sigex_kora sx = {&sig, 0x8, c.cond};
    ASSERT_EQ(rcesn_register_handle(h, RCESN_SIGEX_KORA, &sx), h);
    // The setter puts the saved value in as the current state without notifying; the signal then
    // moves it to saved. For below-saved with 5 and 4 the states become 5 and 4, the condition
    // holds and the bit is set.
    rcesn_setstate(h, (rcesn_state)c.saved);
    rcesn_signal_handle(h, (rcesn_state)c.current);
    EXPECT_EQ(rcesn_getstatesaved(h), (rcesn_state)c.saved);
    EXPECT_EQ(kora_signal_get(&sig), c.holds ? 0x8u : 0u);

    /* A wait finds the same answer at once when the condition holds. */
    if (c.holds) {
        // Checked only for rows that hold, since the wait would block on the others. It returns
        // without setting the waiter's bits, which is why they are cleared first.
        kora_signal_clear(&sig, ~0u);
        EXPECT_EQ(rcesn_wait_handle(h, RCESN_SIGEX_KORA, &sx), h);
        EXPECT_EQ(kora_signal_get(&sig), 0u);
    }
}

// The sign conditions read the state as signed: 0x80000000 is negative and not positive. The
// comparisons with the saved state are unsigned: with saved 1, 0xFFFFFFFF is not below it and
// 0x80000000 is above it. Most conditions have a row on each side of their limit.
INSTANTIATE_TEST_SUITE_P(
    Table, RcesnCond,
    ::testing::Values(cond_case{RCESN_COND_NEGATIVE, 0, 0x80000000u, true},
                      cond_case{RCESN_COND_NEGATIVE, 0, 0xFFFFFFFFu, true},
                      cond_case{RCESN_COND_NEGATIVE, 0, 0x7FFFFFFFu, false},
                      cond_case{RCESN_COND_ZERO, 1, 0, true},
                      cond_case{RCESN_COND_ZERO, 0, 1, false},
                      cond_case{RCESN_COND_NONZERO, 0, 0x80000000u, true},
                      cond_case{RCESN_COND_NONZERO, 1, 0, false},
                      cond_case{RCESN_COND_POSITIVE, 0, 1, true},
                      cond_case{RCESN_COND_POSITIVE, 1, 0, false},
                      cond_case{RCESN_COND_POSITIVE, 0, 0x80000000u, false},
                      cond_case{RCESN_COND_BELOW_SAVED, 5, 4, true},
                      cond_case{RCESN_COND_BELOW_SAVED, 5, 5, false},
                      cond_case{RCESN_COND_BELOW_SAVED, 1, 0xFFFFFFFFu, false},
                      cond_case{RCESN_COND_BELOW_SAVED, 0xFFFFFFFFu, 1, true},
                      cond_case{RCESN_COND_EQUAL_SAVED, 7, 7, true},
                      cond_case{RCESN_COND_EQUAL_SAVED, 7, 8, false},
                      cond_case{RCESN_COND_DIFFERS_SAVED, 7, 8, true},
                      cond_case{RCESN_COND_DIFFERS_SAVED, 7, 7, false},
                      cond_case{RCESN_COND_ABOVE_SAVED, 1, 0x80000000u, true},
                      cond_case{RCESN_COND_ABOVE_SAVED, 5, 5, false},
                      cond_case{RCESN_COND_ABOVE_SAVED, 5, 4, false},
                      cond_case{RCESN_COND_ODD, 0, 3, true},
                      cond_case{RCESN_COND_ODD, 0, 4, false},
                      cond_case{RCESN_COND_EVEN, 1, 0, true},
                      cond_case{RCESN_COND_EVEN, 0, 0xFFFFFFFFu, false}));

TEST(Rcesn, RegisteringTheSameObjectAgainChangesItsCondition)
{
    const std::string nm = fresh("state.recond");
    rcevt_handle *h = rcesn_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    // Signal object and mask are the same in both waiters and only the condition differs, so the
    // second registration updates the first entry instead of adding one.
    rcesn_sigex_kora zero = {&sig, 0x1, RCESN_COND_ZERO};
    rcesn_sigex_kora odd = {&sig, 0x1, RCESN_COND_ODD};
    rcesn_register_handle(h, RCESN_SIGEX_KORA, &zero);
    rcesn_register_name(nm.c_str(), RCESN_SIGEX_KORA, &odd);
    ASSERT_NE(h->reg_list, nullptr);
    EXPECT_EQ(h->reg_list->next, nullptr) << "one registration";
    // State 0 would satisfy the first condition. That no bit is set shows that the condition was
    // replaced, and the odd state 3 below then sets it.
    rcesn_signal_handle(h, 0);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    rcesn_signal_name(nm.c_str(), 3);
    EXPECT_EQ(kora_signal_get(&sig), 1u);
    EXPECT_EQ(rcesn_unregister_name(nm.c_str(), RCESN_SIGEX_KORA, &zero), h)
        << "found by its object, whatever the condition";
    EXPECT_EQ(h->reg_list, nullptr);
}

TEST(Rcesn, SettersNotifyNobodyAndReturnTheOldValue)
{
    const std::string nm = fresh("state.set");
    rcevt_handle *h = rcesn_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    // The states 9 and -2 would both satisfy this condition, so a setter that notified would show
    // up in the signal bits.
    rcesn_sigex_kora any = {&sig, 0x1, RCESN_COND_NONZERO};
    rcesn_register_handle(h, RCESN_SIGEX_KORA, &any);
    EXPECT_EQ(rcesn_setstate(h, 9), 0);
    EXPECT_EQ(rcesn_setstate_name(nm.c_str(), -2), 9);
    EXPECT_EQ(rcesn_getstate_name(nm.c_str()), -2);
    // Still 0 after two changes of the current state: the plain setter, unlike a signal, does not
    // carry the old state over to the saved one.
    EXPECT_EQ(rcesn_setstatesaved(h, 4), 0);
    EXPECT_EQ(rcesn_setstatesaved_name(nm.c_str(), 6), 4);
    EXPECT_EQ(rcesn_getstatesaved_name(nm.c_str()), 6);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
}

namespace {

// Like count_wait, this is on the test's stack and is valid only until the thread has been joined.
struct state_wait {
    rcevt_handle *h;
    volatile uint32_t done;
    rcesn_state seen;
};

void state_waiter(void *arg)
{
    state_wait *w = (state_wait *)arg;
    rcesn_wait_cond_handle(w->h, RCESN_COND_ODD);
    // Reads the state after waking, not the one that woke it. They agree in the test because no
    // signal follows the 7.
    w->seen = rcesn_getstate(w->h);
    __atomic_store_n(&w->done, 1, __ATOMIC_RELEASE);
}

}  // namespace

TEST(Rcesn, OneShotWaitWakesWhenItsConditionHolds)
{
    const std::string nm = fresh("state.wait");
    static waiter_thread t;
    state_wait w = {rcesn_create_name(nm.c_str()), 0, 0};
    start_thread(&t, "state_waiter", state_waiter, &w);
    // Ensures that the even state meets a sleeping waiter, so that the condition is judged at
    // signal time.
    await_registration(w.h);
    EXPECT_EQ(w.h->reg_list->type, RCESN_SIGEX_DALSYS);
    rcesn_signal_handle(w.h, 2);
    EXPECT_EQ(__atomic_load_n(&w.done, __ATOMIC_ACQUIRE), 0u) << "woke on an even state";
    // 2 is even and leaves the waiter asleep; 7 is odd and wakes it. The wait then takes its
    // registration out again, which the empty list at the end confirms.
    rcesn_signal_handle(w.h, 7);
    kora_thread_join(t.tid, nullptr);
    EXPECT_EQ(w.seen, 7);
    EXPECT_EQ(w.h->reg_list, nullptr);
}

TEST(Rcesn, BadWaitersAreRefusedAndNullHandlesIgnored)
{
    const std::string nm = fresh("state.bad");
    rcevt_handle *h = rcesn_create_name(nm.c_str());
    kora_signal_t sig;
    kora_signal_init(&sig);
    // RCESN_COND_COUNT is not a usable condition, and both the registration and the one-shot wait
    // must refuse it. The wait must do so without blocking.
    rcesn_sigex_kora bad_cond = {&sig, 1, RCESN_COND_COUNT};
    rcesn_sigex_kora no_mask = {&sig, 0, RCESN_COND_ZERO};
    rcevt_sigex_kora count = {&sig, 1};
    EXPECT_EQ(rcesn_register_handle(h, RCESN_SIGEX_KORA, &bad_cond), nullptr);
    EXPECT_EQ(rcesn_register_handle(h, RCESN_SIGEX_KORA, &no_mask), nullptr);
    // The mirror of the count tests: each family refuses the other's waiter types even though they
    // share one event.
    EXPECT_EQ(rcesn_register_handle(h, RCEVT_SIGEX_KORA, &count), nullptr) << "a count waiter";
    EXPECT_EQ(rcesn_wait_cond_handle(h, RCESN_COND_COUNT), nullptr);
    EXPECT_EQ(h->reg_list, nullptr);
    EXPECT_EQ(rcesn_signal_handle(nullptr, 1), nullptr);
    EXPECT_EQ(rcesn_register_handle(nullptr, RCESN_SIGEX_KORA, &no_mask), nullptr);
}

// what becomes part of the test's name, so it must be unique and alphanumeric; call is captureless
// because it is a plain function pointer.
struct null_case {
    const char *what;
    void (*call)(void);
};

void PrintTo(const null_case &c, std::ostream *os) { *os << c.what; }

class RcesnNullDeath : public ::testing::TestWithParam<null_case> {};

TEST_P(RcesnNullDeath, NullHandleStopsTheImage)
{
    std::string rec = arm_exit_record();
    std::string note = run_path("note");
    // The child notes the shared descriptor and then makes the call. A call that returned would
    // reach _exit(0) and fail the exit code check.
    EXPECT_EXIT(
        {
            errPdInit();
            write_note(note, addr(&rcesn_null_handle_fatal));
            GetParam().call();
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
    expect_fatal_record(rec, note);
    EXPECT_STREQ(rcesn_null_handle_fatal.msg, "Null RCESN handle.");
}

// Getters and setters hand back a state value rather than a handle, so null could not be reported
// through the result. All four calls stop with the same descriptor.
INSTANTIATE_TEST_SUITE_P(
    Getters, RcesnNullDeath,
    ::testing::Values(null_case{"getstate", [] { rcesn_getstate(nullptr); }},
                      null_case{"setstate", [] { rcesn_setstate(nullptr, 1); }},
                      null_case{"getstatesaved", [] { rcesn_getstatesaved(nullptr); }},
                      null_case{"setstatesaved", [] { rcesn_setstatesaved(nullptr, 1); }}),
    [](const ::testing::TestParamInfo<null_case> &i) { return std::string(i.param.what); });
