/*
 * Generic callback thread: posts run on "gen_cb_ctxt" in posting order,
 * including posts made while it drains and posts made by its callbacks.
 * The thread lives for the rest of this process once started, idle.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/gen_cb/gen_cb.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/test_support.h"

namespace {

std::mutex g_lock;
std::vector<uint32_t> g_ran;
std::vector<kora_thread_t> g_threads;
kora_signal_t g_done;
kora_signal_t g_gate;

void record(uint32_t arg)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_ran.push_back(arg);
    g_threads.push_back(kora_thread_get_id());
}

void signal_done(uint32_t) { kora_signal_set(&g_done, 1); }

/* Holds the thread in its drain until the test opens the gate. */
void gate(uint32_t arg)
{
    record(arg);
    kora_signal_wait(&g_gate, 1);
}

void posts_another(uint32_t arg)
{
    record(arg);
    gen_cb_post(record, arg + 1);
    gen_cb_post(signal_done, 0);
}

struct GenCb : ::testing::Test {
    void SetUp() override
    {
        gen_cb_init();
        kora_signal_init(&g_done);
        kora_signal_init(&g_gate);
        std::lock_guard<std::mutex> g(g_lock);
        g_ran.clear();
        g_threads.clear();
    }
    void wait_done() { kora_signal_wait(&g_done, 1); }
    std::vector<uint32_t> ran()
    {
        std::lock_guard<std::mutex> g(g_lock);
        return g_ran;
    }
};

kora_thread_t gen_cb_tid(void)
{
    kora_thread_t id = 0;
    int n = 0;
    for (const auto &t : kora_sim::threads()) {
        if (t.name == "gen_cb_ctxt") {
            id = t.id;
            n++;
        }
    }
    return n == 1 ? id : -1;
}

}  // namespace

TEST_F(GenCb, StartsOneThreadWithItsPriorityAndStack)
{
    gen_cb_init();
    ASSERT_GT(gen_cb_tid(), 0) << "exactly one gen_cb_ctxt";
    for (const auto &t : kora_sim::threads()) {
        if (t.name != "gen_cb_ctxt")
            continue;
        EXPECT_EQ(t.priority, 205);
        EXPECT_EQ(t.stack_size, 2048u);
        EXPECT_TRUE(t.live);
    }
}

/* Items posted while the thread is busy are taken in posting order, by the
 * drain that is running. */
TEST_F(GenCb, PostsRunInOrderOnTheThread)
{
    gen_cb_post(gate, 1);
    for (uint32_t i = 2; i <= 20; i++)
        gen_cb_post(record, i);
    gen_cb_post(signal_done, 0);
    kora_signal_set(&g_gate, 1);
    wait_done();
    std::vector<uint32_t> want;
    for (uint32_t i = 1; i <= 20; i++)
        want.push_back(i);
    EXPECT_EQ(ran(), want);
    kora_thread_t tid = gen_cb_tid();
    for (kora_thread_t t : g_threads)
        EXPECT_EQ(t, tid);
}

TEST_F(GenCb, TwoPostsRunInOrder)
{
    gen_cb_post(record, 7);
    gen_cb_post(record, 8);
    gen_cb_post(signal_done, 0);
    wait_done();
    EXPECT_EQ(ran(), (std::vector<uint32_t>{7, 8}));
}

/* A callback's own post runs after it, on the same thread. */
TEST_F(GenCb, PostFromACallbackRunsAfterIt)
{
    gen_cb_post(gate, 1); /* both posts below are queued before 40 runs */
    gen_cb_post(posts_another, 40);
    gen_cb_post(record, 50);
    kora_signal_set(&g_gate, 1);
    wait_done();
    EXPECT_EQ(ran(), (std::vector<uint32_t>{1, 40, 50, 41}));
    kora_thread_t tid = gen_cb_tid();
    for (kora_thread_t t : g_threads)
        EXPECT_EQ(t, tid);
}

/* Posts from several threads: none lost, each poster's order kept. */
TEST_F(GenCb, ConcurrentPostersLoseNothing)
{
    constexpr uint32_t kPerThread = 200;
    test_support::task a, b;
    a.start([] {
        for (uint32_t i = 0; i < kPerThread; i++)
            gen_cb_post(record, 0x10000 + i);
    });
    b.start([] {
        for (uint32_t i = 0; i < kPerThread; i++)
            gen_cb_post(record, 0x20000 + i);
    });
    a.join();
    b.join();
    gen_cb_post(signal_done, 0);
    wait_done();
    std::vector<uint32_t> got = ran();
    ASSERT_EQ(got.size(), 2 * kPerThread);
    uint32_t next[3] = {0, 0, 0};
    for (uint32_t v : got) {
        uint32_t who = v >> 16;
        ASSERT_TRUE(who == 1 || who == 2);
        EXPECT_EQ(v & 0xFFFF, next[who]++);
    }
}

TEST_F(GenCb, NullFunctionIsDropped)
{
    gen_cb_post(nullptr, 1);
    gen_cb_post(record, 2);
    gen_cb_post(signal_done, 0);
    wait_done();
    EXPECT_EQ(ran(), (std::vector<uint32_t>{2}));
}

/* ---- a thread that cannot start stops the image ------------------------------ */

#include <cstring>

#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "core/memheap/malloc.h"
#include "tests/core/err_test_util.h"

namespace {

/* Names the fatal descriptor's message as the child ends. */
void print_desc(const uint8_t *rec, size_t len)
{
    if (len < 12 + err_test::CD_SIZE)
        return;
    uint32_t d;
    memcpy(&d, rec + 12 + err_test::ERR_DESC, 4);
    const err_fatal_desc *desc = (const err_fatal_desc *)(uintptr_t)d;
    fprintf(stderr, "desc=[%s]\n", desc != nullptr ? desc->msg : "none");
}

[[noreturn]] void launch_without_memory(void)
{
    kora_sim::set_exit_hook(print_desc);
    errPdInit();
    /* Leave no block big enough for the thread's 2048-byte stack. */
    for (uint32_t size = 1u << 20; size >= 1024; size /= 2)
        while (fw_malloc(size) != nullptr) {
        }
    gen_cb_init();
    _exit(0);
}

}  // namespace

TEST(GenCbStart, LaunchFailureStopsWithTheTaskNameInAuxMsg)
{
    std::string p = err_test::arm_exit_record();
    EXPECT_EXIT(launch_without_memory(), ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
                "desc=\\[Failed to Launch task, details in aux_msg\\]");
    host::exit_record r = err_test::read_record(p);
    ASSERT_EQ(r.coredump.size(), err_test::CD_SIZE);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.u32(err_test::ERR_FLAGS), 0x0Fu);
    EXPECT_EQ(r.text(err_test::ERR_AUX, 512), "gen_cb_ctxt");
}
