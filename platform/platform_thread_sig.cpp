/*
 * The platform thread's signal object, and how other threads reach it.
 *
 * cmnos_thread_signal_raise32 raises a bit of "wlan_platform" (the park
 * rendezvous raises 14 and 15 through it).  Raisers before the thread made
 * its object do nothing.  Kept apart from the thread's creation so that code
 * which only raises does not pull the platform thread's start-up in with it.
 * This first form raises the bit; the platform layer's own work completes it.
 */
#include "platform/platform_thread.h"

#include "kora/kora.h"

namespace {
kora_signal_t plat_thread_signal;
/* Set once the object is initialised; raisers before that do nothing. */
volatile uint32_t plat_thread_signal_ready;
}

void plat_thread_signal_init(void)
{
    kora_signal_init(&plat_thread_signal);
    __atomic_store_n(&plat_thread_signal_ready, 1u, __ATOMIC_RELEASE);
}

kora_signal_t *plat_thread_signal_obj(void)
{
    if (!__atomic_load_n(&plat_thread_signal_ready, __ATOMIC_ACQUIRE))
        return nullptr;
    return &plat_thread_signal;
}

void cmnos_thread_signal_raise32(uint32_t bit)
{
    kora_signal_t *sig = plat_thread_signal_obj();
    if (sig == nullptr || bit > 31)
        return;
    kora_signal_set(sig, 1u << bit);
}

