/*
 * Threads for the DALSYS tests: kora threads on static stack blocks, and a
 * spin that lets other threads run while a test waits for a state it can
 * observe (never for time).
 */
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "kora/kora.h"

namespace dalsys_test {

struct thread_slot {
    kora_thread_t tid = 0;
    alignas(8) uint8_t stack[16384];
};

inline kora_thread_t start(thread_slot *t, int32_t prio, void (*entry)(void *), void *arg,
                           const char *name = "dalsys_test")
{
    kora_thread_attr a;
    kora_thread_attr_init(&a);
    kora_thread_attr_set_name(&a, name);
    kora_thread_attr_set_priority(&a, prio);
    kora_thread_attr_set_stack(&a, t->stack, sizeof t->stack);
    EXPECT_EQ(kora_thread_create(&t->tid, &a, entry, arg), KORA_EOK);
    return t->tid;
}

inline void join(thread_slot *t) { kora_thread_join(t->tid, nullptr); }

inline void run(thread_slot *t, int32_t prio, void (*entry)(void *), void *arg)
{
    start(t, prio, entry, arg);
    join(t);
}

/* Spins until cond() holds, yielding to the other threads. */
template <typename F> void spin_until(F cond)
{
    while (!cond())
        std::this_thread::yield();
}

}  // namespace dalsys_test
