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

namespace {

/* A list may not be empty in C++: the row is never read (dwLen is 0). */
const DALREG_DriverInfo *const mod_drivers[] = {nullptr};

}  // namespace

const DALREG_DriverInfoList gDALModDriverInfoList = {0, mod_drivers};
