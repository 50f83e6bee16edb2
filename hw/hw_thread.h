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
 */
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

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

}  // namespace hw_model
