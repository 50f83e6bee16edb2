/*
 * The model's own threads.
 *
 * On the target the hardware runs beside the processor and takes none of
 * its signals.  Here a model block's thread is a host thread of the image's
 * process, and a signal sent to the process (the root domain's stop, a fatal
 * injection) may be delivered to any thread that does not block it: one
 * that took it would end the process through the signal's default action,
 * without the runtime's signal loop and without an exit record.  So every
 * model thread starts with all signals blocked, whichever thread starts it
 * and whenever (some start before the runtime blocks the host signals).
 *
 * A worker (start_worker) is a model thread that carries the image's work:
 * the air handing frames over, a timer of the model raising its line.  On
 * the virtual clock the clock's host steps only once the image has settled
 * (kora_sim::settle), and a worker counts there as the image's threads do:
 * running unless it waits in a signal wait of the stand-in's or on a
 * worker_cv, and a notify on its way to it counted until it runs.  A
 * thread that serves something outside the image (a socket to another
 * process) starts with start_thread and is not counted.
 */
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>
#include <utility>

#include "kora/kora_sim.h"

namespace hw_model {

template <class F>
std::thread start_thread(F &&fn)
{
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread t(std::forward<F>(fn));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

template <class F>
std::thread start_worker(F &&fn)
{
    kora_sim::sim_thread_counted();
    try {
        return start_thread([f = std::forward<F>(fn)]() mutable {
            kora_sim::sim_thread_begin();
            f();
            kora_sim::sim_thread_end();
        });
    } catch (...) {
        kora_sim::sim_thread_uncounted();
        throw;
    }
}

/* A worker's condition variable, used with a std::unique_lock as
 * std::condition_variable is: its waits are waits of the stand-in's and its
 * notifies count as wakes in flight (see above).  A notify with nobody
 * waiting makes no call. */
class worker_cv {
public:
    void notify_all()
    {
        __atomic_fetch_add(&seq_, 1, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&waiters_, __ATOMIC_SEQ_CST) != 0)
            (void)kora_sim::sim_wake(&seq_, INT_MAX);
    }
    template <class Lock>
    void wait(Lock &lk)
    {
        wait_ns(lk, -1);
    }
    template <class Lock, class Pred>
    void wait(Lock &lk, Pred done)
    {
        while (!done())
            wait_ns(lk, -1);
    }
    template <class Lock, class Rep, class Period>
    void wait_for(Lock &lk, std::chrono::duration<Rep, Period> d)
    {
        wait_ns(lk, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    }

private:
    /* The sequence is read under the caller's lock: a notify after the
     * unlock changes it, and the sleep then returns at once. */
    template <class Lock>
    void wait_ns(Lock &lk, int64_t ns)
    {
        const uint32_t seq = __atomic_load_n(&seq_, __ATOMIC_SEQ_CST);
        __atomic_fetch_add(&waiters_, 1, __ATOMIC_SEQ_CST);
        lk.unlock();
        (void)kora_sim::sim_wait(&seq_, seq, ns);
        __atomic_fetch_sub(&waiters_, 1, __ATOMIC_SEQ_CST);
        lk.lock();
    }

    uint32_t seq_ = 0;
    uint32_t waiters_ = 0;
};

}  // namespace hw_model
