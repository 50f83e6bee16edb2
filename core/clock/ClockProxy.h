/*
 * Clock proxy: the device-framework driver of device 0x02000145.  Clock
 * users attach the device and get the one shared proxy handle, whose
 * operations forward to the clock driver client and translate its results
 * into device-framework codes.
 *
 * The proxy table has no attach slot: its standard operations start at
 * slot 0 (Detach), and slots 8-45 are the clock operations.  The owner
 * detaches through slot 0 (DAL_DeviceDetach leaves proxy handles alone).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dal/dal_device.h"

#define CLOCK_PROXY_DEVICE_ID 0x02000145u
#define CLOCK_PROXY_VERSION 0x00010000u
#define CLOCK_PROXY_SLOTS 46u
#define CLOCK_PROXY_FIRST_OP 8u
#define CLOCK_PROXY_CLIENT_NAME "ClockDAL"

/* The proxy handle: the device-handle shape {0xDA2FDA2F, proxy table,
 * itself, 0}, then the KVI handle of "ClockDriver" and the count of
 * attaches not yet detached. */
struct ClockProxyHandle {
    DalDeviceHandle h;
    int32_t kvi_handle;
    uint32_t refs;
};
static_assert(sizeof(ClockProxyHandle) == 24, "proxy handle layout");
static_assert(offsetof(ClockProxyHandle, kvi_handle) == 16, "proxy handle layout");

/* A clock operation: the argument words after the handle. */
typedef DALResult (*ClockProxyOpFn)(uint32_t dom, DalDeviceHandle *h, uint32_t a1, uint32_t a2,
                                    uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6,
                                    uint32_t a7, uint32_t a8, uint32_t a9);

struct ClockProxyVtbl {
    DALResult (*Detach)(uint32_t dom, DalDeviceHandle *h);                       /* 0 */
    DALResult (*Init)(uint32_t dom, DalDeviceHandle *h);                         /* 1 */
    DALResult (*DeInit)(uint32_t dom, DalDeviceHandle *h);                       /* 2 */
    DALResult (*Open)(uint32_t dom, DalDeviceHandle *h, uint32_t mode);          /* 3 */
    DALResult (*Close)(uint32_t dom, DalDeviceHandle *h);                        /* 4 */
    DALResult (*Info)(uint32_t dom, DalDeviceHandle *h, DalDeviceInfo *info,     /* 5 */
                      uint32_t info_size);
    DALResult (*PowerEvent)(uint32_t dom, DalDeviceHandle *h, uint32_t cmd,      /* 6 */
                            uint32_t domain);
    DALResult (*SysRequest)(uint32_t dom, DalDeviceHandle *h, uint32_t req,      /* 7 */
                            const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                            uint32_t *dst_len_req);
    ClockProxyOpFn ops[CLOCK_PROXY_SLOTS - CLOCK_PROXY_FIRST_OP];               /* 8-45 */
};
static_assert(sizeof(ClockProxyVtbl) == CLOCK_PROXY_SLOTS * sizeof(void *), "proxy table");

extern const ClockProxyVtbl ClockProxy_Vtbl;
/* The driver-info record listed in this image's module driver list. */
extern const DALREG_DriverInfo ClockProxy_DriverInfo;

/* The attach function of device 0x02000145: 0 and the shared proxy
 * handle, or -1 (open or allocation failure). */
DALResult ClockProxy_Attach(const char *arg, DALDEVICEID dev_id, DalDeviceHandle **handle,
                            uint32_t client_version);

/* The clock driver's signed-byte result as a device-framework code. */
DALResult ClockProxy_TranslateError(int32_t r);

/* The proxy while it exists, else null. */
extern ClockProxyHandle *ClockProxy_Handle;

/* Calls clock operation slot (8..45) with up to nine words. */
inline DALResult ClockProxy_Call(DalDeviceHandle *h, uint32_t slot, uint32_t a1 = 0,
                                 uint32_t a2 = 0, uint32_t a3 = 0, uint32_t a4 = 0,
                                 uint32_t a5 = 0, uint32_t a6 = 0, uint32_t a7 = 0,
                                 uint32_t a8 = 0, uint32_t a9 = 0)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(
        h, slot)(DAL_CALLER_LOCAL, h, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
/* The owner's detach through slot 0: the count left, 0 when the proxy went,
 * -1 for a handle that is not the live proxy. */
inline DALResult ClockProxy_Detach(DalDeviceHandle *h)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *)>(h, 0)(DAL_CALLER_LOCAL, h);
}
