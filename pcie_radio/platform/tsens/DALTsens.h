/*
 * The temperature-sensor driver "DALTsens": DAL device 0x020000AD,
 * interface version 0x00030001, of the PCIe-radio image.
 *
 * Clients (at most three at once) attach to the device, read temperatures
 * and arm one-shot threshold callbacks per sensor and type (0 lower, 1
 * upper, 2 critical).  The controllers' threshold interrupts arrive through
 * the interrupt engine "IE"; the thread "TSENS" runs the callbacks.
 * Temperatures are deci-degrees Celsius except the thresholds a client
 * sets, which are whole degrees.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"

#define TSENS_DAL_VERSION 0x00030001u
#define TSENS_THRESH_OFF 0x7FFFFFFF
#define TSENS_CLIENT_SLOTS 3u
#define TSENS_TYPES 3u
enum { TSENS_TYPE_LOWER = 0, TSENS_TYPE_UPPER = 1, TSENS_TYPE_CRITICAL = 2 };
/* Results of the sensor operations. */
enum { TSENS_OK = 0, TSENS_ERR_ARG = 3, TSENS_ERR_INDEX = 4, TSENS_ERR_DISABLED = 5 };

struct tsens_temp {
    int32_t degrees;
    int32_t deci_c;
};
struct tsens_temp_range {
    int32_t min_degrees;
    int32_t max_degrees;
    int32_t min_deci_c;
    int32_t max_deci_c;
};
/* What a callback receives. */
struct tsens_notify {
    int32_t degrees;
    int32_t deci_c;
    uint8_t type;
    uint32_t sensor;
};
typedef void (*tsens_cb_fn)(void *arg, const tsens_notify *n);

/* The interface table: the framework's nine slots, then the six sensor
 * operations (slots 9 to 14). */
struct DalTsens {
    DalDevice DalDeviceOps;
    DALResult (*GetTemp)(uint32_t dom, DalDeviceHandle *h, uint32_t sensor, tsens_temp *out);
    DALResult (*GetTempRange)(uint32_t dom, DalDeviceHandle *h, uint32_t sensor, tsens_temp_range *out);
    DALResult (*SetThreshold)(uint32_t dom, DalDeviceHandle *h, uint32_t sensor, uint32_t type, int32_t degrees,
                              tsens_cb_fn cb, void *arg);
    DALResult (*EnableThresholds)(uint32_t dom, DalDeviceHandle *h, uint32_t enable);
    DALResult (*GetNumSensors)(uint32_t dom, DalDeviceHandle *h, uint32_t *out);
    DALResult (*CheckSensor)(uint32_t dom, DalDeviceHandle *h, uint32_t sensor);
};

extern const DALREG_DriverInfo TSENS_DriverInfo;
/* Adds the driver to this image's device framework. */
int32_t tsens_dal_register(void);
/* Logs controller ci's debug bus, SROT and TM registers to the diag
 * message service; nothing before the driver's init or for a controller
 * the record does not have. */
void tsens_dump_regs(uint32_t ci);

inline const DalTsens *DalTsens_Vtbl(DalDeviceHandle *h)
{
    return reinterpret_cast<const DalTsens *>(DalDevice_Handle(h)->pVtbl);
}
inline DALResult DalTsens_GetTemp(DalDeviceHandle *h, uint32_t sensor, tsens_temp *out)
{
    return DalTsens_Vtbl(h)->GetTemp(DAL_CALLER_LOCAL, DalDevice_Handle(h), sensor, out);
}
inline DALResult DalTsens_GetTempRange(DalDeviceHandle *h, uint32_t sensor, tsens_temp_range *out)
{
    return DalTsens_Vtbl(h)->GetTempRange(DAL_CALLER_LOCAL, DalDevice_Handle(h), sensor, out);
}
inline DALResult DalTsens_SetThreshold(DalDeviceHandle *h, uint32_t sensor, uint32_t type, int32_t degrees,
                                       tsens_cb_fn cb, void *arg)
{
    return DalTsens_Vtbl(h)->SetThreshold(DAL_CALLER_LOCAL, DalDevice_Handle(h), sensor, type, degrees, cb, arg);
}
inline DALResult DalTsens_EnableThresholds(DalDeviceHandle *h, uint32_t enable)
{
    return DalTsens_Vtbl(h)->EnableThresholds(DAL_CALLER_LOCAL, DalDevice_Handle(h), enable);
}
inline DALResult DalTsens_GetNumSensors(DalDeviceHandle *h, uint32_t *out)
{
    return DalTsens_Vtbl(h)->GetNumSensors(DAL_CALLER_LOCAL, DalDevice_Handle(h), out);
}
inline DALResult DalTsens_CheckSensor(DalDeviceHandle *h, uint32_t sensor)
{
    return DalTsens_Vtbl(h)->CheckSensor(DAL_CALLER_LOCAL, DalDevice_Handle(h), sensor);
}
