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
 *
 * Both hand back a host_thread, joined or detached as a std::thread is.
 * Its host thread is created detached: the sanitizers' thread table keeps
 * a joined host thread listed as finished under its host thread id, and
 * once the host gives that id to a live thread the leak checker finds the
 * finished entry first and scans neither the live thread's stack nor its
 * thread-local storage.  join() returns once the function and its captures
 * ended; the rest of the host thread (its thread-locals, its stack) ends on
 * its own.
 */
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "kora/kora_sim.h"

namespace hw_model {

class host_thread {
public:
    host_thread() = default;
    template <class F>
    explicit host_thread(F &&fn)
    {
        auto *s = new shared;
        s->fn = std::function<void()>(std::forward<F>(fn));
        pthread_attr_t pa;
        pthread_attr_init(&pa);
        pthread_attr_setdetachstate(&pa, PTHREAD_CREATE_DETACHED);
        pthread_t th;
        const int rc = pthread_create(&th, &pa, run, s);
        pthread_attr_destroy(&pa);
        if (rc != 0) {
            delete s;
            throw std::system_error(rc, std::generic_category(), "host thread");
        }
        s_ = s;
    }
    host_thread(host_thread &&o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    host_thread &operator=(host_thread &&o) noexcept
    {
        if (joinable())
            std::terminate();
        s_ = std::exchange(o.s_, nullptr);
        return *this;
    }
    host_thread(const host_thread &) = delete;
    host_thread &operator=(const host_thread &) = delete;
    ~host_thread()
    {
        if (joinable())
            std::terminate();
    }

    bool joinable() const noexcept { return s_ != nullptr; }
    void join()
    {
        {
            std::unique_lock<std::mutex> lk(s_->m);
            s_->cv.wait(lk, [this] { return s_->done; });
        }
        release(std::exchange(s_, nullptr));
    }
    void detach() { release(std::exchange(s_, nullptr)); }

private:
    /* Shared by the handle and the thread; the last of the two frees it. */
    struct shared {
        std::function<void()> fn;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::atomic<int> refs{2};
    };
    static void release(shared *s)
    {
        if (s->refs.fetch_sub(1) == 1)
            delete s;
    }
    static void *run(void *p)
    {
        auto *s = static_cast<shared *>(p);
        s->fn();
        s->fn = nullptr; /* its captures end before a join returns */
        {
            std::lock_guard<std::mutex> g(s->m);
            s->done = true;
            s->cv.notify_all();
        }
        release(s);
        return nullptr;
    }
    shared *s_ = nullptr;
};

template <class F>
host_thread start_thread(F &&fn)
{
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        host_thread t(std::forward<F>(fn));
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return t;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
}

template <class F>
host_thread start_worker(F &&fn)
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
