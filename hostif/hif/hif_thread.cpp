/*
 * The host interface's handlers on the "WLAN_HIF" thread: the signal rows
 * and message ids the thread table binds to HTC, HTT and WMI work.
 *
 * The "WLAN_HIF" init asks for them by bit and id during start-up, on its
 * own thread; they run on that thread from its loop and return the loop's
 * result codes.  A lookup never returns null.
 *
 * This first form answers every bit and id with a handler that has no work
 * yet and creates no buffer pool; the HTC, HTT and WMI layers complete this
 * module with their own handlers and the HTC buffer pool.
 */
#include "hostif/hif/hif_thread.h"

#include "hostif/htc/htc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/platform_ce.h"

#define HIF_POOL_CTX_BYTES 64u

namespace {

/* Lives as long as the image: the pool manager keeps its pools in it. */
void *g_hif_pool_ctx;

uint32_t hif_thread_sig_idle(void *arg)
{
    (void)arg;
    return CMNOS_SIG_RES_CONTINUE;
}

void hif_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

cmnos_sig_handler_t hif_thread_sig_handler_get(uint32_t bit)
{
    (void)bit;
    return hif_thread_sig_idle;
}

cmnos_msg_call_fn_t hif_thread_msg_handler_get(uint32_t msg_id)
{
    (void)msg_id;
    return hif_thread_msg_idle;
}

void hif_thread_start(void)
{
    g_hif_pool_ctx = cmnos_allocram_soc_arena(HIF_POOL_CTX_BYTES);
}
