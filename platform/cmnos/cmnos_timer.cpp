/*
 * Time base and thread timers of the WLAN threads.
 *
 * cmnos_time_ms is read from any thread, often on error paths (the error
 * trace stamps every entry with it), so it takes no lock and cannot fail.
 * It converts the 64-bit system counter with a 2^-31 fixed-point factor,
 * the same arithmetic the target uses, so results round the same way.
 *
 * The system-timer device that reports the tick rate is not attached yet;
 * until then the rate is the counter's nominal 19.2 MHz.
 */
#include "platform/cmnos/cmnos_timer.h"

#include "kora/kora.h"

/* floor(500 * 2^32 / rate): ticks to ms as t * F / 2^31. */
static uint64_t cmnos_time_factor_ms(uint64_t rate)
{
    if (rate == 0)
        return 0;
    return (500ULL << 32) / rate;
}

static uint64_t cmnos_time_convert(uint64_t ticks, uint64_t factor)
{
    /* Split so that no product overflows 64 bits: the high word counts
     * 2^32 ticks, i.e. 2 * F after the shift by 31. */
    return 2 * (ticks >> 32) * factor + (((ticks & 0xFFFFFFFFULL) * factor) >> 31);
}

uint64_t cmnos_time_ms(void)
{
    uint64_t factor = cmnos_time_factor_ms(KORA_TICKS_PER_SEC);
    return cmnos_time_convert(kora_timer_get_ticks(), factor);
}
