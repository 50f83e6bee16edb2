/*
 * Start and stop of the device framework.
 *
 * Start-up calls DALSYS_InitMod before the init events exist and again from
 * init group 0; drivers may call it too, from any thread.  The caller that
 * moves the start word from 0 to 1 by compare-and-swap runs the start
 * steps, in order:
 *   1. the DevCfg property start-up (devcfg_list_create),
 *   2. the DevCfg hook, which hands the framework its string-device table
 *      and this image's module driver list (devcfg_register_image_props),
 *   3. the registration of that list, which ends by opening the root
 *      domain's DAL dispatcher (DALSYSCMN_RegisterModDriverList),
 *   4. the workloop start (DALSYSWorkLoopInit),
 * then stores 2 and wakes every waiter.  Every other caller sleeps on the
 * word itself until it reads 2, so nobody uses the framework half-started.
 * The start must never fail: it has no error path.
 *
 * Locking rule: the start word changes only by compare-and-swap (0 to 1)
 * and by the starter's store of 2; waiters block on the word.
 */
#include "core/dal/dal_device.h"
#include "core/dal/dal_workloop.h"
#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"

namespace {

enum { DALSYS_NOT_STARTED = 0, DALSYS_STARTING = 1, DALSYS_STARTED = 2 };

volatile uint32_t dalsys_start_state = DALSYS_NOT_STARTED;

void dalsys_start_steps(void)
{
    devcfg_list_create();
    devcfg_register_image_props();
    DALSYSCMN_RegisterModDriverList();
    DALSYSWorkLoopInit();
}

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

void DALSYS_DeInitMod(void)
{
    DALSYSCMN_DeRegisterModDriverList();
}
