/*
 * Client calls of the "SystemTimer" device: the 19.2 MHz system counter as
 * the device framework serves it.
 *
 * Users (the time base of the thread timers, the tick service, the
 * interrupt controller, the diag trace) attach the device by name
 * (DAL_StringDeviceAttach("SystemTimer", &h)) and call these on the handle,
 * from any thread.  In this image the device lives in the root domain, so
 * every call is a KVI invocation through the remote handle's table; the
 * calls do not know or care, they go through the interface slots.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "core/dal/dal_remote_ops.h"

typedef uint32_t DalTimetickTime32Type;
typedef uint64_t DalTimetickTime64Type;

inline DALResult DalTimetick_GetFreq(DalDeviceHandle *h, uint32_t *freq)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, uint32_t *)>(
        h, DAL_TIMETICK_SLOT_GET_FREQ)(DAL_CALLER_LOCAL, h, freq);
}

inline DALResult DalTimetick_Get(DalDeviceHandle *h, DalTimetickTime32Type *count)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime32Type *)>(
        h, DAL_TIMETICK_SLOT_GET)(DAL_CALLER_LOCAL, h, count);
}

inline DALResult DalTimetick_GetTimetick64(DalDeviceHandle *h, DalTimetickTime64Type *count)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime64Type *)>(
        h, DAL_TIMETICK_SLOT_GET_TIMETICK64)(DAL_CALLER_LOCAL, h, count);
}

inline DALResult DalTimetick_CvtToTimetick32(DalDeviceHandle *h, DalTimetickTime32Type time,
                                             uint32_t unit, DalTimetickTime32Type *ticks)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime32Type, uint32_t,
                                    DalTimetickTime32Type *)>(
        h, DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32)(DAL_CALLER_LOCAL, h, time, unit, ticks);
}

inline DALResult DalTimetick_CvtFromTimetick32(DalDeviceHandle *h, DalTimetickTime32Type ticks,
                                               uint32_t unit, DalTimetickTime32Type *time)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime32Type, uint32_t,
                                    DalTimetickTime32Type *)>(
        h, DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32)(DAL_CALLER_LOCAL, h, ticks, unit, time);
}

/* Microseconds to ticks is (h, us, DAL_TIMETICK_UNIT_USEC, &ticks). */
inline DALResult DalTimetick_CvtToTimetick64(DalDeviceHandle *h, DalTimetickTime64Type time,
                                             uint32_t unit, DalTimetickTime64Type *ticks)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime64Type, uint32_t,
                                    DalTimetickTime64Type *)>(
        h, DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64)(DAL_CALLER_LOCAL, h, time, unit, ticks);
}

inline DALResult DalTimetick_CvtFromTimetick64(DalDeviceHandle *h, DalTimetickTime64Type ticks,
                                               uint32_t unit, DalTimetickTime64Type *time)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DalTimetickTime64Type, uint32_t,
                                    DalTimetickTime64Type *)>(
        h, DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64)(DAL_CALLER_LOCAL, h, ticks, unit, time);
}
