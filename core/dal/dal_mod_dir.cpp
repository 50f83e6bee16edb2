/*
 * This image's module driver list: the local drivers of the device
 * framework, registered at framework start (DALSYS_InitMod hands it over
 * through the DevCfg hook, then DALSYSCMN_RegisterModDriverList).
 *
 * The system's list holds three drivers in this order: the clock proxy
 * (0x02000145), the interrupt controller (0x02000004) and TLMM
 * (0x02000020).  Each driver's own work adds its driver-info record here,
 * in that order; until then the list is empty and every attach of those ids
 * goes to the root domain.  Constant data: read under the framework lock.
 */
#include "core/dal/dal_device.h"
#include "core/clock/ClockProxy.h"
#include "core/dal/dal_interrupt.h"
#include "core/tlmm/DALTLMM.h"

namespace {

const DALREG_DriverInfo *const mod_drivers[] = {
    &ClockProxy_DriverInfo,
    &DALInterruptController_DriverInfo,
    &TLMM_DriverInfo,
};

}  // namespace

const DALREG_DriverInfoList gDALModDriverInfoList = {sizeof(mod_drivers) / sizeof(mod_drivers[0]),
                                                     mod_drivers};
