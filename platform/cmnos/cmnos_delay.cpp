/*
 * Short delays and sleeps.
 *
 * Any WLAN thread calls these to wait a while in place.  A long wait gives
 * the processor away: it sleeps on a timer-client timer, so it needs the
 * timer client's thread and must not be used before that runs or with the
 * thread's own work pending.  A short wait costs less spinning than the
 * timer round trip, so it busy-waits with the RTOS delay, which works from
 * any context.  Neither fails.
 */
#include "platform/cmnos/cmnos_delay.h"

#include "core/timer/timer_client.h"
#include "kora/kora.h"

void cmnos_sleep_us(uint32_t us)
{
    timer_client_sleep(us, T_USEC, false);
}

void cmnos_delay_us(int32_t us)
{
    if (us > CMNOS_DELAY_BUSY_MAX_US) {
        cmnos_sleep_us((uint32_t)us);
        return;
    }
    /* A negative request is the caller's arithmetic gone below zero: it
     * busy-waits nothing rather than the huge unsigned reading of it. */
    kora_busywait_us(us > 0 ? (uint32_t)us : 0u);
}

void busy_wait_us(uint32_t us) { kora_busywait_us(us); }
