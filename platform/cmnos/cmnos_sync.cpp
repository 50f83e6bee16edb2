/*
 * Synchronising a WLAN thread on a mutex through a signal bit.
 *
 * A thread that holds a mutex raises the bit of another WLAN thread whose
 * row runs this handler ("WLAN RT0" binds it to its bit 3); that thread then
 * blocks in its loop until the holder lets go, which parks it at a known
 * point without a message.  Runs on the signalled thread; never fails.
 */
#include "platform/cmnos/cmnos_sync.h"

#include "kora/kora.h"

uint32_t cmnos_sync_signal_hdlr(void *mutex)
{
    kora_mutex_t *m = static_cast<kora_mutex_t *>(mutex);
    if (m == nullptr)
        return 0;
    kora_mutex_lock(m);
    kora_mutex_unlock(m);
    return 0;
}
