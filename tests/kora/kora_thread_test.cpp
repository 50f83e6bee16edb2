/*
 * Tests of the Kora stand-in's threads (K1) and thread-local keys (K2):
 * the thread table, names cut to 15 characters, stack checks, join status
 * and exit, lazily adopted host threads, the trace line; per-thread key
 * values and their destructors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/host_id_reuse.h"

namespace {

/* A kora thread running a closure, with a firmware stack block of its own. */
struct task {
    struct body {
        std::function<void()> fn;
        alignas(8) unsigned char stack[2048];
    };
    kora_thread_t tid = 0;
    std::unique_ptr<body> b;

    static void run(void *p) { static_cast<body *>(p)->fn(); }

    int start(std::function<void()> fn, const char *name = "test", int32_t prio = 100)
    {
        b = std::make_unique<body>();
        b->fn = std::move(fn);
        kora_thread_attr attr;
        kora_thread_attr_init(&attr);
        kora_thread_attr_set_name(&attr, name);
        kora_thread_attr_set_priority(&attr, prio);
        kora_thread_attr_set_stack(&attr, b->stack, sizeof(b->stack));
        return kora_thread_create(&tid, &attr, run, b.get());
    }
    int join()
    {
        int status = -12345;
        EXPECT_EQ(kora_thread_join(tid, &status), KORA_EOK);
        return status;
    }
};

const kora_sim::thread_info *find_thread(const std::vector<kora_sim::thread_info> &all,
                                         kora_thread_t id)
{
    for (const auto &t : all)
        if (t.id == id)
            return &t;
    return nullptr;
}

}  // namespace

/* ---- K1 threads ---------------------------------------------------------------- */

TEST(KoraThread, TableRecordsNamePriorityStack)
{
    std::atomic<kora_thread_t> seen_id{0};
    char seen_name[32] = {};
    int seen_prio = -1;
    task t;
    ASSERT_EQ(t.start(
                  [&] {
                      seen_id = kora_thread_get_id();
                      kora_thread_get_name(seen_name, sizeof(seen_name));
                      seen_prio = kora_thread_get_priority(kora_thread_get_id());
                  },
                  "a_very_long_thread_name", 77),
              KORA_EOK);
    EXPECT_GT(t.tid, 0);
    EXPECT_EQ(t.join(), 0);
    EXPECT_EQ(seen_id.load(), t.tid);
    EXPECT_STREQ(seen_name, "a_very_long_thr");  /* 15 characters */
    EXPECT_EQ(seen_prio, 77);

    auto all = kora_sim::threads();
    const auto *info = find_thread(all, t.tid);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "a_very_long_thr");
    EXPECT_EQ(info->priority, 77);
    EXPECT_EQ(info->stack_addr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t.b->stack)));
    EXPECT_EQ(info->stack_size, sizeof(t.b->stack));
    EXPECT_FALSE(info->live);
}

TEST(KoraThread, TableIsInCreationOrderAndShowsLiveThreads)
{
    kora_signal_t go;
    kora_signal_init(&go);
    task a, b;
    ASSERT_EQ(a.start([&] { kora_signal_wait(&go, 1); }, "first"), KORA_EOK);
    ASSERT_EQ(b.start([&] { kora_signal_wait(&go, 1); }, "second"), KORA_EOK);
    EXPECT_LT(a.tid, b.tid);

    auto all = kora_sim::threads();
    size_t ia = all.size(), ib = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].id == a.tid)
            ia = i;
        if (all[i].id == b.tid)
            ib = i;
    }
    ASSERT_LT(ia, all.size());
    ASSERT_LT(ib, all.size());
    EXPECT_LT(ia, ib);
    EXPECT_TRUE(all[ia].live);
    EXPECT_TRUE(all[ib].live);

    kora_signal_set(&go, 1);
    a.join();
    b.join();
    all = kora_sim::threads();
    EXPECT_FALSE(find_thread(all, a.tid)->live);
    EXPECT_FALSE(find_thread(all, b.tid)->live);
}

TEST(KoraThread, NameFitsExactlyFifteen)
{
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "exactly15chars_");
    EXPECT_STREQ(attr.name, "exactly15chars_");
    kora_thread_attr_set_name(&attr, "exactly16chars__");
    EXPECT_STREQ(attr.name, "exactly16chars_");
    /* A name written straight into the field without a terminator. */
    std::memset(attr.name, 'x', sizeof(attr.name));
    alignas(8) static unsigned char stack[512];
    kora_thread_attr_set_stack(&attr, stack, sizeof(stack));
    kora_thread_t tid;
    ASSERT_EQ(kora_thread_create(&tid, &attr, [](void *) {}, nullptr), KORA_EOK);
    ASSERT_EQ(kora_thread_join(tid, nullptr), KORA_EOK);
    char name[32];
    ASSERT_EQ(kora_thread_name_by_id(tid, name, sizeof(name)), KORA_EOK);
    EXPECT_EQ(std::string(name), std::string(15, 'x'));
}

TEST(KoraThread, StackMustBeGivenAndAligned)
{
    alignas(8) static unsigned char stack[1024];
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, "bad");
    kora_thread_t tid = -1;
    auto entry = [](void *) {};
    size_t before = kora_sim::threads().size();

    kora_thread_attr_set_stack(&attr, nullptr, 1024);
    EXPECT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EINVAL);
    kora_thread_attr_set_stack(&attr, stack + 4, 1016);
    EXPECT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EINVAL);
    kora_thread_attr_set_stack(&attr, stack + 1, 1016);
    EXPECT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EINVAL);
    kora_thread_attr_set_stack(&attr, stack, 1024);
    kora_thread_attr_set_priority(&attr, 256);
    EXPECT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EINVAL);
    kora_thread_attr_set_priority(&attr, -1);
    EXPECT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EINVAL);
    EXPECT_EQ(tid, -1);
    EXPECT_EQ(kora_sim::threads().size(), before);

    kora_thread_attr_set_priority(&attr, 255);
    ASSERT_EQ(kora_thread_create(&tid, &attr, entry, nullptr), KORA_EOK);
    EXPECT_EQ(kora_thread_join(tid, nullptr), KORA_EOK);
}

TEST(KoraThread, HostStackIsLargerThanTheFirmwareBlock)
{
    /* The thread runs on a host stack of 64 KiB or more: 32 KiB of locals
     * on a 2 KiB firmware block must not fault. */
    task t;
    std::atomic<int> sum{0};
    ASSERT_EQ(t.start([&] {
        volatile unsigned char big[32 * 1024];
        for (size_t i = 0; i < sizeof(big); i += 512)
            big[i] = static_cast<unsigned char>(i / 512 + 1);
        int s = 0;
        for (size_t i = 0; i < sizeof(big); i += 512)
            s += big[i];
        sum = s;
    }),
              KORA_EOK);
    t.join();
    EXPECT_NE(sum.load(), 0);
}

/* Exits from a frame below the entry's. */
[[gnu::noinline]] static void exit_inner(int status) { kora_thread_exit(status); }
[[gnu::noinline]] static void exit_outer(int status)
{
    std::string keep = "a frame with a destructor";
    exit_inner(status);
}

TEST(KoraThread, ExitEndsTheThreadWithItsStatus)
{
    std::atomic<bool> after_exit{false};
    std::atomic<bool> unwound{false};
    struct guard {
        std::atomic<bool> *flag;
        ~guard() { *flag = true; }
    };
    task t;
    ASSERT_EQ(t.start([&] {
        guard g{&unwound};
        exit_outer(42);
        after_exit = true;
    }),
              KORA_EOK);
    EXPECT_EQ(t.join(), 42);
    EXPECT_FALSE(after_exit.load());
    EXPECT_TRUE(unwound.load());  /* the forced unwind ran the frame's destructor */
    EXPECT_FALSE(find_thread(kora_sim::threads(), t.tid)->live);
}

TEST(KoraThread, ReturnGivesStatusZeroAndJoinOnlyOnce)
{
    task t;
    ASSERT_EQ(t.start([] {}), KORA_EOK);
    EXPECT_EQ(t.join(), 0);
    EXPECT_EQ(kora_thread_join(t.tid, nullptr), KORA_EINVAL);
    EXPECT_EQ(kora_thread_join(100000, nullptr), KORA_ENOTFOUND);
}

TEST(KoraThread, HostThreadsGetIdsLazily)
{
    kora_thread_t main_id = kora_thread_get_id();
    EXPECT_GT(main_id, 0);
    EXPECT_EQ(kora_thread_get_id(), main_id);

    kora_thread_t other = 0;
    char name[16] = {};
    std::thread th([&] {
        other = kora_thread_get_id();
        kora_thread_get_name(name, sizeof(name));
    });
    th.join();
    EXPECT_GT(other, 0);
    EXPECT_NE(other, main_id);
    EXPECT_STREQ(name, "host");
    /* Only threads created through kora are listed. */
    EXPECT_EQ(find_thread(kora_sim::threads(), other), nullptr);
    /* A host thread cannot be joined through kora. */
    EXPECT_EQ(kora_thread_join(other, nullptr), KORA_EINVAL);
}

TEST(KoraThread, IdsAreSmallPositiveAndDistinct)
{
    task a, b, c;
    ASSERT_EQ(a.start([] {}), KORA_EOK);
    ASSERT_EQ(b.start([] {}), KORA_EOK);
    ASSERT_EQ(c.start([] {}), KORA_EOK);
    a.join();
    b.join();
    c.join();
    EXPECT_GT(a.tid, 0);
    EXPECT_LT(a.tid, b.tid);
    EXPECT_LT(b.tid, c.tid);
    EXPECT_LT(c.tid, 10000);
}

TEST(KoraThread, PriorityAndNameById)
{
    kora_signal_t go;
    kora_signal_init(&go);
    task t;
    ASSERT_EQ(t.start([&] { kora_signal_wait(&go, 1); }, "prio_thread", 200), KORA_EOK);
    EXPECT_EQ(kora_thread_get_priority(t.tid), 200);
    EXPECT_EQ(kora_thread_set_priority(t.tid, 75), KORA_EOK);
    EXPECT_EQ(kora_thread_get_priority(t.tid), 75);
    EXPECT_EQ(kora_thread_set_priority(t.tid, 256), KORA_EINVAL);
    EXPECT_EQ(kora_thread_set_priority(t.tid, -1), KORA_EINVAL);
    EXPECT_EQ(kora_thread_get_priority(t.tid), 75);
    EXPECT_EQ(find_thread(kora_sim::threads(), t.tid)->priority, 75);
    EXPECT_EQ(kora_thread_set_priority(100000, 10), KORA_ENOTFOUND);
    EXPECT_LT(kora_thread_get_priority(100000), 0);

    char name[8];
    ASSERT_EQ(kora_thread_name_by_id(t.tid, name, sizeof(name)), KORA_EOK);
    EXPECT_STREQ(name, "prio_th");  /* bounded by the caller's buffer */
    EXPECT_EQ(kora_thread_name_by_id(100000, name, sizeof(name)), KORA_ENOTFOUND);
    kora_signal_set(&go, 1);
    t.join();
}

TEST(KoraThread, TraceLineOnCreate)
{
    /* The trace switch is read once per process: check it in a child, which
     * inherits the environment (the "threadsafe" style runs it afresh). */
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("KORA_TRACE", "1", 1);
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            alignas(8) static unsigned char stack[4096];
            kora_thread_attr attr;
            kora_thread_attr_init(&attr);
            kora_thread_attr_set_name(&attr, "tracer");
            kora_thread_attr_set_priority(&attr, 9);
            kora_thread_attr_set_stack(&attr, stack, sizeof(stack));
            kora_thread_t tid;
            if (kora_thread_create(&tid, &attr, [](void *) {}, nullptr) != KORA_EOK)
                std::exit(2);
            kora_thread_join(tid, nullptr);
            kora_sim::trace("plain %d", 7);
            std::string got = testing::internal::GetCapturedStderr();
            char want[200];
            std::snprintf(want,
                          sizeof(want),
                          "kora: thread \"tracer\" created: id %d, priority 9, stack 0x%08x, "
                          "4096 bytes\nkora: thread \"tracer\" joined: id %d, status 0\nkora: plain 7\n",
                          static_cast<int>(tid),
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(stack)),
                          static_cast<int>(tid));
            std::fprintf(stderr, "got [%s]\nwant [%s]\n", got.c_str(), want);
            std::exit(got == want && kora_sim::trace_on() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("KORA_TRACE");
}

/* ---- K2 thread-local keys ------------------------------------------------------------- */

TEST(KoraTls, ValuesArePerThread)
{
    kora_tls_key_t key;
    ASSERT_EQ(kora_tls_create_key(&key, nullptr), KORA_EOK);
    int a = 1, b = 2;
    EXPECT_EQ(kora_tls_get_specific(key), nullptr);
    ASSERT_EQ(kora_tls_set_specific(key, &a), KORA_EOK);

    void *seen_before = &a, *seen_after = nullptr;
    task t;
    ASSERT_EQ(t.start([&] {
        seen_before = kora_tls_get_specific(key);
        kora_tls_set_specific(key, &b);
        seen_after = kora_tls_get_specific(key);
    }),
              KORA_EOK);
    t.join();
    EXPECT_EQ(seen_before, nullptr);
    EXPECT_EQ(seen_after, &b);
    EXPECT_EQ(kora_tls_get_specific(key), &a);
    EXPECT_EQ(kora_tls_delete_key(key), KORA_EOK);
}

static std::atomic<int> g_dtor_calls;
static std::atomic<void *> g_dtor_value;
static void count_dtor(void *v)
{
    g_dtor_calls++;
    g_dtor_value = v;
}

TEST(KoraTls, DestructorRunsAtThreadEnd)
{
    kora_tls_key_t key;
    ASSERT_EQ(kora_tls_create_key(&key, count_dtor), KORA_EOK);
    static int v1, v2;
    g_dtor_calls = 0;

    task ret;  /* ends by returning */
    ASSERT_EQ(ret.start([&] { kora_tls_set_specific(key, &v1); }), KORA_EOK);
    ret.join();
    EXPECT_EQ(g_dtor_calls.load(), 1);
    EXPECT_EQ(g_dtor_value.load(), &v1);

    task ex;  /* ends through kora_thread_exit */
    ASSERT_EQ(ex.start([&] {
        kora_tls_set_specific(key, &v2);
        kora_thread_exit(3);
    }),
              KORA_EOK);
    EXPECT_EQ(ex.join(), 3);
    EXPECT_EQ(g_dtor_calls.load(), 2);
    EXPECT_EQ(g_dtor_value.load(), &v2);

    task none;  /* a null value: no call */
    ASSERT_EQ(none.start([&] { kora_tls_set_specific(key, nullptr); }), KORA_EOK);
    none.join();
    EXPECT_EQ(g_dtor_calls.load(), 2);
    EXPECT_EQ(kora_tls_delete_key(key), KORA_EOK);
}

/* Spins until the thread's entry has ended (a state, not a time). */
static void wait_ended(kora_thread_t tid)
{
    for (;;) {
        const auto all = kora_sim::threads();
        const kora_sim::thread_info *t = find_thread(all, tid);
        if (t != nullptr && !t->live)
            return;
        std::this_thread::yield();
    }
}

TEST(KoraThread, AThreadThatEndedUnjoinedIsJoinedLaterWithItsStatusAndItsKeysEnded)
{
    /* The host thread is gone on its own; a join after the next create
     * still returns the thread's status, after its thread-local keys
     * ended. */
    struct row {
        const char *how;
        bool by_exit;
        int status;
    };
    const row rows[] = {{"returns", false, 0}, {"exits", true, 9}};
    kora_tls_key_t key;
    ASSERT_EQ(kora_tls_create_key(&key, count_dtor), KORA_EOK);
    static int v;
    for (const row &r : rows) {
        SCOPED_TRACE(r.how);
        g_dtor_calls = 0;
        task ended, next;
        ASSERT_EQ(ended.start([&] {
            kora_tls_set_specific(key, &v);
            if (r.by_exit)
                kora_thread_exit(r.status);
        }),
                  KORA_EOK);
        wait_ended(ended.tid);
        ASSERT_EQ(next.start([] {}), KORA_EOK);
        EXPECT_EQ(ended.join(), r.status);
        EXPECT_EQ(g_dtor_calls.load(), 1);
        EXPECT_EQ(kora_thread_join(ended.tid, nullptr), KORA_EINVAL);
        EXPECT_EQ(next.join(), 0);
    }
    EXPECT_EQ(kora_tls_delete_key(key), KORA_EOK);
}

TEST(KoraThread, ThreadsThatEndUnjoinedGiveTheirHostStacksBack)
{
    /* Each thread is created after the one before it ended, none joined:
     * a host stack given back is the next thread's, so the threads' locals
     * lie on a few stacks (threads of other tests may take one meanwhile);
     * kept, each thread has a stack of its own. */
    constexpr int kThreads = 32;
    std::vector<std::unique_ptr<task>> tasks;
    std::vector<uintptr_t> locals(kThreads);
    for (int i = 0; i < kThreads; i++) {
        tasks.push_back(std::make_unique<task>());
        uintptr_t *out = &locals[i];
        ASSERT_EQ(tasks.back()->start([out] {
            volatile int here = 0;
            *out = reinterpret_cast<uintptr_t>(&here);
        }),
                  KORA_EOK);
        wait_ended(tasks.back()->tid);
    }
    std::sort(locals.begin(), locals.end());
    const auto stacks = std::unique(locals.begin(), locals.end()) - locals.begin();
    EXPECT_LE(stacks, kThreads / 4) << "host stacks the " << kThreads << " threads ran on";
    for (auto &t : tasks)
        EXPECT_EQ(t->join(), 0);
}

TEST(KoraThread, ALiveThreadOnTheHostIdOfAJoinedOneHasItsThreadLocalsSeenAtExit)
{
    /* The leak checker finds a thread by its host id.  A thread that took
     * the id of one the stand-in joined must still be found, or the records
     * of its thread-locals' destructors (the stand-in's own among them, from
     * its signal wait) are reported as leaks and the process fails at
     * exit. */
    if (const std::string why = host_id_reuse::cannot_show(); !why.empty())
        GTEST_SKIP() << why;
    const long limit = host_id_reuse::host_id_limit();
    auto start = [](std::function<void()> body, std::function<void()> *join) {
        auto t = std::make_shared<task>();
        if (t->start(std::move(body)) != KORA_EOK)
            return false;
        *join = [t] { t->join(); };
        return true;
    };
    static kora_signal_t never;
    kora_signal_init(&never);
    EXPECT_EXIT(host_id_reuse::exit_with_a_thread_on_a_reused_id(limit, start, [] { kora_signal_wait(&never, 1); }),
                ::testing::ExitedWithCode(0),
                "");
}

TEST(KoraTls, DeletedKeyForgetsValues)
{
    kora_tls_key_t key;
    ASSERT_EQ(kora_tls_create_key(&key, count_dtor), KORA_EOK);
    int v = 5;
    ASSERT_EQ(kora_tls_set_specific(key, &v), KORA_EOK);
    ASSERT_EQ(kora_tls_delete_key(key), KORA_EOK);
    EXPECT_EQ(kora_tls_get_specific(key), nullptr);
    EXPECT_EQ(kora_tls_set_specific(key, &v), KORA_EINVAL);
    EXPECT_EQ(kora_tls_delete_key(key), KORA_EINVAL);

    /* The slot comes back for a new key without the old value. */
    kora_tls_key_t again;
    ASSERT_EQ(kora_tls_create_key(&again, nullptr), KORA_EOK);
    EXPECT_EQ(kora_tls_get_specific(again), nullptr);
    EXPECT_EQ(kora_tls_delete_key(again), KORA_EOK);
    EXPECT_EQ(kora_tls_get_specific(-1), nullptr);
    EXPECT_EQ(kora_tls_set_specific(100000, &v), KORA_EINVAL);
}

TEST(KoraTls, AtLeastSixtyFourKeys)
{
    std::vector<kora_tls_key_t> keys(64);
    std::vector<int> vals(64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(kora_tls_create_key(&keys[i], nullptr), KORA_EOK) << i;
        vals[i] = i;
        ASSERT_EQ(kora_tls_set_specific(keys[i], &vals[i]), KORA_EOK);
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(kora_tls_get_specific(keys[i]), &vals[i]);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(keys[i], keys[j]);
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(kora_tls_delete_key(keys[i]), KORA_EOK);
}

/* The image's control block: every thread sees the words the image set,
 * and a word past the block is ignored. */
TEST(KoraThread, EveryThreadSeesTheImagesControlBlock)
{
    const uint32_t saved = kora_thread_ucb()[KORA_UCB_BAND];
    kora_ucb_set(KORA_UCB_BAND, 7);
    kora_ucb_set(KORA_UCB_WORDS, 9);
    static uint32_t seen;
    seen = 0;
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    alignas(8) static unsigned char stack[1024];
    kora_thread_attr_set_stack(&attr, stack, sizeof(stack));
    kora_thread_t tid;
    ASSERT_EQ(kora_thread_create(
                  &tid, &attr, [](void *) { seen = kora_thread_ucb()[KORA_UCB_BAND]; }, nullptr),
              KORA_EOK);
    ASSERT_EQ(kora_thread_join(tid, nullptr), KORA_EOK);
    EXPECT_EQ(seen, 7u);
    EXPECT_EQ(kora_thread_ucb()[KORA_UCB_BAND], 7u);
    kora_ucb_set(KORA_UCB_BAND, saved);
}
