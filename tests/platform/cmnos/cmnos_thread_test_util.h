/*
 * Helpers of the cmnos thread tests: a fresh soc arena, the timer client
 * and a passing deinit filter; test threads built from a small description
 * (own rows first, then the framework's rows) that record what their
 * handlers ran; and a blocker row that holds a thread inside a handler so
 * a test can look at its FIFOs while nobody drains them.
 */
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

namespace thr_test {

constexpr uint32_t kMaxRows = 16;
constexpr uint32_t kBlockBit = 7;

struct thread_def {
    const char *name = "T";
    uint32_t id = 2;
    std::vector<cmnos_sig_row> own;     /* before the framework's rows */
    bool drain_row = true;
    uint32_t main_msgs = 8;
    uint32_t self_bytes = 64;
    uint32_t max_per_drain = 32;
    cmnos_thread_exit_hook_t exit_hook = nullptr;
    /* storage of the thread's table */
    cmnos_sig_row rows[kMaxRows];
    uint32_t order[kMaxRows];
    cmnos_sig_disp disp[4];
};

inline thread_def g_defs[CMNOS_THREAD_MAX_THREADS];
inline std::mutex g_seq_lock;
inline std::vector<std::string> g_seq;
inline kora_sem_t g_seq_sem;
inline kora_sem_t g_block_entered;
inline kora_sem_t g_block_release;
inline kora_mutex_t g_filter_lock;
alignas(64) inline uint8_t g_soc[4u << 20];

inline void note(const std::string &s)
{
    {
        std::lock_guard<std::mutex> g(g_seq_lock);
        g_seq.push_back(s);
    }
    kora_sem_up(&g_seq_sem);
}

/* Waits until n entries have been noted since the last reset. */
inline std::vector<std::string> wait_seq(size_t n)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_seq_lock);
            if (g_seq.size() >= n)
                return g_seq;
        }
        kora_sem_down(&g_seq_sem);
    }
}

inline uint32_t rec_handler(void *arg)
{
    note((const char *)arg);
    return 0;
}

inline uint32_t block_handler(void *)
{
    kora_sem_up(&g_block_entered);
    kora_sem_down(&g_block_release);
    return 0;
}

inline kora_mutex_t *filter_lock() { return &g_filter_lock; }
inline uint32_t filter_pass(uint32_t) { return 0; }

inline void thread_init(void *arg)
{
    cmnos_thread_blk *me = (cmnos_thread_blk *)arg;
    thread_def *d = &g_defs[me->thread_id];
    cmnos_sig_tbl *t = &cmnos_sig_tbls[me->thread_id];
    cmnos_sig_tbl_init(t, me, 100, d->rows, d->order, kMaxRows, d->disp, 4);
    for (const cmnos_sig_row &r : d->own)
        cmnos_sig_tbl_add(t, r.bit, r.handler, r.arg);
    cmnos_sig_tbl_add(t, kBlockBit, block_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_PARK, cmnos_thread_park_handler, nullptr);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_handler, (void *)d->exit_hook);
    if (d->drain_row)
        cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_MSG, cmnos_thread_msg_drain_handler, me);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_TIMER_A, cmnos_thread_timer_handler, me);
    cmnos_sig_tbl_add(t, CMNOS_THREAD_SIG_TIMER_B, cmnos_thread_timer_handler, me);
    cmnos_thread_setup_cfg cfg = {cmnos_comm_fn_tbl, CMNOS_THREAD_MSG_MAX_ID, d->main_msgs, d->self_bytes,
                                  d->max_per_drain};
    cmnos_thread_setup(&cfg);
    cmnos_thread_loop(t->rows, t->order, t->row_count, nullptr, nullptr);
}

/* Threads exist only between start() and stop(). */
class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        timer_client_user_init();
        kora_mutex_init(&g_filter_lock);
        cmnos_thread_deinit_filter_set(filter_lock, filter_pass);
        kora_sem_init(&g_seq_sem, 0);
        kora_sem_init(&g_block_entered, 0);
        kora_sem_init(&g_block_release, 0);
        g_seq.clear();
        for (auto &d : g_defs)
            d = thread_def{};
    }
    void TearDown() override
    {
        if (started_)
            cmnos_threads_delete();
        for (auto &e : cmnos_comm_fn_tbl)
            e = cmnos_comm_fn{};
    }

    thread_def &def(uint32_t id, const char *name)
    {
        g_defs[id].id = id;
        g_defs[id].name = name;
        ids_.push_back(id);
        return g_defs[id];
    }
    void start()
    {
        cmnos_threads_init((uint32_t)ids_.size());
        for (uint32_t id : ids_)
            cmnos_thread_create(g_defs[id].name, id, 100, 2048, thread_init, 0, 0);
        cmnos_threads_start_wait();
        started_ = true;
    }
    /* Holds the thread inside its blocker row until unblock(). */
    void block(cmnos_thread_blk *b)
    {
        cmnos_thread_signal_raise(b->sig, kBlockBit);
        kora_sem_down(&g_block_entered);
    }
    void unblock() { kora_sem_up(&g_block_release); }

    std::vector<uint32_t> ids_;
    bool started_ = false;
};

}  // namespace thr_test
