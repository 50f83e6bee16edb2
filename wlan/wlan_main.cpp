/*
 * The WLAN main init: brings up the WLAN threads from the thread table.
 *
 * mac_core_work_loop_init calls wlan_main_init once, on the platform
 * thread, after the soc arena is set up.  It counts the enabled rows,
 * prepares the framework for that many threads (start barrier, start token,
 * creation lock, event histories), creates the threads one at a time and
 * waits at the start barrier, so it returns only when every thread has set
 * up its FIFOs.  A row without an init function that is enabled, or a
 * failed creation, stops the image: the barrier would wait for ever.
 *
 * The buffer quota manager's init belongs here too; it joins when that
 * manager exists.
 */
#include "wlan/wlan_main.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread_tbl.h"

void wlan_main_init(void)
{
    uint32_t nthreads = wlan_thread_desc_enabled_count();
    cmnos_threads_init(nthreads);

    for (uint32_t i = 0; i < WLAN_THREAD_ROWS; i++) {
        const wlan_thread_desc *d = &wlan_thread_tbl[i];
        if (d->disabled != 0)
            continue;
        A_ASSERT(d->init != nullptr);
        cmnos_thread_create(d->name, d->thread_id, d->priority, d->stack_bytes, d->init, d->word6,
                            d->word7);
    }
    cmnos_threads_start_wait();
}

void wlan_thread_comm_func_register(uint32_t msg_id, cmnos_msg_call_fn_t handler)
{
    A_ASSERT(msg_id < CMNOS_THREAD_MSG_MAX_ID);
    cmnos_thread_msg_handler_set(msg_id, handler, nullptr);
}
