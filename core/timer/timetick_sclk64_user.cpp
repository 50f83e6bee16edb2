/*
 * Tick service of this domain: the 64-bit system counter as the device
 * framework's "SystemTimer" serves it, and the sleep-clock conversions the
 * timer client's 32-bit forms use.
 *
 * timetick_init runs once at start-up (the time-genoff client's start);
 * timetick_get is read from any thread and never fails.  A missing
 * "SystemTimer" at init is fatal: every later time read would be wrong.
 */
#include "core/timer/timetick_sclk64_user.h"

#include "core/dal/dal_timetick.h"
#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "kora/kora.h"

static DalDeviceHandle *hTimetickSclk64Handle;
static uint64_t timetick_start;

uint64_t timetick_get(void)
{
    return kora_timer_get_ticks();
}

void timetick_init(void)
{
    if (hTimetickSclk64Handle == nullptr)
        DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &hTimetickSclk64Handle);
    if (hTimetickSclk64Handle == nullptr)
        ERR_FATAL("Assertion hTimetickSclk64Handle != NULL failed", 0, 0, 0);
    DalTimetickTime64Type now = 0;
    if (DalTimetick_GetTimetick64(hTimetickSclk64Handle, &now) != DAL_SUCCESS)
        now = timetick_get();
    timetick_start = now;
}

uint64_t timetick_get_start(void)
{
    return timetick_start;
}

uint64_t timetick_convert_now(uint64_t ticks)
{
    return ticks == ~0ULL ? timetick_get() : ticks;
}

uint64_t timetick_sclk_to_ticks(uint32_t sclk)
{
    return (uint64_t)sclk * TIMETICK_SCLK_TICKS;
}

uint32_t timetick_ticks_to_sclk(uint64_t ticks)
{
    return (uint32_t)(ticks / TIMETICK_SCLK_TICKS);
}
