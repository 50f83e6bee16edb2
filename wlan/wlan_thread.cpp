/*
 * The WLAN control layer's handlers on the "WLAN BE" thread: what the
 * thread table binds to its own signal bits and message ids.
 *
 * The "WLAN BE" init asks for them during start-up on its own thread; they
 * run there from its loop and return the loop's result codes.  A lookup
 * never returns null.
 *
 * This first form answers every bit and id with a handler that has no work
 * yet; the control layer and the offloads complete this module.
 */
#include "wlan/wlan_thread.h"

namespace {

uint32_t wlan_thread_sig_idle(void *arg)
{
    (void)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

void wlan_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

cmnos_sig_handler_t wlan_thread_sig_handler_get(uint32_t bit)
{
    (void)bit;
    return wlan_thread_sig_idle;
}

cmnos_msg_call_fn_t wlan_thread_msg_handler_get(uint32_t msg_id)
{
    (void)msg_id;
    return wlan_thread_msg_idle;
}
