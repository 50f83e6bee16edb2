/*
 * A signal handler that makes a WLAN thread wait for a mutex's holder.
 */
#pragma once

#include <cstdint>

/* Signal-row handler: takes and releases the mutex (a kora_mutex_t) given as
 * the row's argument and returns 0.  A null argument does nothing. */
uint32_t cmnos_sync_signal_hdlr(void *mutex);
