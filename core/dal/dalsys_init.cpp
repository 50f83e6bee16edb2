/*
 * Start of the device framework.
 *
 * Start-up calls DALSYS_InitMod before the init events exist and again from
 * init group 0; drivers may call it too, from any thread.  The caller that
 * moves the start word from 0 to 1 runs the start steps and stores 2; every
 * other caller sleeps on the word until it reads 2, so nobody uses the
 * framework half-started.  The start must never fail: it has no error path.
 *
 * The start steps (the configuration properties, this image's driver list
 * and the workloops) join here as the device framework grows; so far the
 * framework's services need no start of their own.
 */
#include "core/dal/dalsys.h"

namespace {

enum { DALSYS_NOT_STARTED = 0, DALSYS_STARTING = 1, DALSYS_STARTED = 2 };

volatile uint32_t dalsys_start_state = DALSYS_NOT_STARTED;

void dalsys_start_steps(void) {}

}  // namespace

void DALSYS_InitMod(void)
{
    uint32_t expected = DALSYS_NOT_STARTED;
    if (__atomic_compare_exchange_n(&dalsys_start_state, &expected, DALSYS_STARTING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        dalsys_start_steps();
        __atomic_store_n(&dalsys_start_state, DALSYS_STARTED, __ATOMIC_RELEASE);
        kora_futex_wake(&dalsys_start_state, 0x7FFFFFFF);
        return;
    }
    while ((expected = __atomic_load_n(&dalsys_start_state, __ATOMIC_ACQUIRE)) != DALSYS_STARTED)
        kora_futex_wait(&dalsys_start_state, expected);
}
