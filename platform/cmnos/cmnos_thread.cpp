/*
 * WLAN thread framework (cmnos threads).
 *
 * The WLAN threads are created from the thread table by the WLAN main init
 * and run the thread loop on their signal objects; each carries a cmnos id
 * in its thread block, found through a thread-local key.  No thread has
 * been given a block yet, so every caller is outside a cmnos thread and
 * reads the all-ones id.
 *
 * The park record lives here because the park rendezvous owns it; the
 * platform thread writes the mode byte and clears the called flag at the
 * start of each park sequence, the assertion path's one-shot hook reads
 * them.  Plain bytes: the park sequence orders its writers by signals.
 */
#include "platform/cmnos/cmnos_thread.h"

static cmnos_thread_park_rec cmnos_thread_park;

uint32_t cmnos_thread_get_current_id(void)
{
    return CMNOS_THREAD_ID_NONE;
}

cmnos_thread_park_rec *cmnos_thread_park_record(void)
{
    return &cmnos_thread_park;
}
