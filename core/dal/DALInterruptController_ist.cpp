/*
 * The interrupt service thread's step before a Kora registration in the
 * integrated-radio image: a protection domain whose process id has non-zero
 * low 16 bits announces the thread's signal object to Kora first.
 */
#include "core/dal/dal_interrupt.h"
#include "kora/kora.h"

void intc_ist_before_register(void *ist_signal)
{
    int pid = kora_process_get_id();
    if ((pid & 0xFFFF) != 0)
        kora_intr_signal_announce(static_cast<kora_signal_t *>(ist_signal), pid);
}
