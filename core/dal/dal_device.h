/*
 * Device framework (DAL): attach, detach, driver lists and device handles.
 *
 * Every driver has the same shape.  A client attaches to a device by its
 * 32-bit id (DAL_DeviceAttach) or by its name (DAL_StringDeviceAttach),
 * receives a device handle, calls the driver through the handle's interface
 * table and detaches when done.  Drivers linked into this image ("local"
 * drivers) are found through the registered module driver lists; a device
 * no local driver serves is attached in the root domain through KVI and
 * handed back as a remote handle (dal_remote.h).  Reference counts per
 * driver, per device and per client make a device's Init run for its first
 * client and its DeInit after its last.
 *
 * Start: DALSYS_InitMod (dalsys_init.cpp) runs the DevCfg start-up, whose
 * hook DALSYSCMN_SetDevCfgTables gives the framework the string-device
 * table and this image's module driver list, then registers that list
 * (DALSYSCMN_RegisterModDriverList, which also opens the remote
 * dispatcher).  Any thread may then attach and detach.
 *
 * Locking rule: the framework lock (a sync object created by the first
 * registration) guards the registered lists, every local lookup with the
 * first client's Init, and every local detach with the last client's
 * DeInit.  Remote attaches run outside it.  Driver operations called under
 * it (attach, Init, DeInit, Detach) may attach other devices: the lock is
 * recursive.
 *
 * Results: 0 success, -82 device not found locally, -83 version mismatch,
 * -1 any other failure.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/dal/dalsys.h"

struct DALPROP_PropsInfo;

typedef uint32_t DALDEVICEID;

enum {
    DAL_ERROR_DEVICE_NOT_FOUND = -82, /* 0xFFFFFFAE: no local driver */
    DAL_ERROR_VERSION_MISMATCH = -83, /* 0xFFFFFFAD */
};

/* Handle ids.  A handle is local exactly when (id & DAL_REMOTE_HANDLE_ID)
 * == 0: the remote id is the complement of the local one. */
#define DALDEVICE_LOCAL_HANDLE_ID 0xDA1FDA1Fu
#define DALDEVICE_REMOTE_HANDLE_ID 0x25E025E0u
#define DALDEVICE_PROXY_HANDLE_ID 0xDA2FDA2Fu

/* The caller-domain word of a call from this image (the local client). */
#define DAL_CALLER_LOCAL 3u
/* A client version of -1: "no version"; a versioned driver then gets 3. */
#define DAL_CLIENT_VERSION_NONE 0xFFFFFFFFu
#define DAL_CLIENT_VERSION_DEFAULT 3u
/* Interface slots of the local drivers of this image. */
#define DAL_LOCAL_VTBL_LEN 30u
/* Registered module driver lists. */
#define DALSYSCMN_MAX_MOD_LISTS 32u
/* The DevCfg property that makes a driver's attach receive a version. */
#define DAL_VERSION_INFO_PROP "DalVersionInfo"

struct DalDevice;

/* The device handle {handle id, interface table, client context, number of
 * interface slots}.  The low bit of a handle value is masked off before
 * use. */
struct DalDeviceHandle {
    uint32_t dwDalHandleId;
    const DalDevice *pVtbl;
    void *pClientCtxt;
    uint32_t dwVtblLen;
};
static_assert(sizeof(DalDeviceHandle) == 16, "device handle layout");
static_assert(offsetof(DalDeviceHandle, pClientCtxt) == 8, "device handle layout");

/* The 40-byte record Info fills: the second word is the driver version,
 * major in the upper 16 bits, minor in the lower 16. */
struct DalDeviceInfo {
    uint32_t sizeOfInfo;
    uint32_t Version;
    char Name[32];
};
static_assert(sizeof(DalDeviceInfo) == 40, "device info record");

/* A driver's attach function.  The target calls it with three arguments,
 * or with a fourth (the client version) when the device's DevCfg property
 * "DalVersionInfo" is above 1; here it always has the fourth parameter,
 * and a three-argument call passes 0, which such drivers never read. */
typedef DALResult (*DALDevAttachFn)(const char *arg, DALDEVICEID dev_id, DalDeviceHandle **handle,
                                    uint32_t client_version);

/* The first nine slots of every interface table.  Every operation is
 * called as op(caller domain, handle, arguments...); this image passes
 * DAL_CALLER_LOCAL.  Slot 9 onwards are the device's own operations. */
struct DalDevice {
    DALDevAttachFn Attach;                                                   /* 0 */
    DALResult (*Detach)(uint32_t dom, DalDeviceHandle *h);                   /* 1 */
    DALResult (*Init)(uint32_t dom, DalDeviceHandle *h);                     /* 2 */
    DALResult (*DeInit)(uint32_t dom, DalDeviceHandle *h);                   /* 3 */
    DALResult (*Open)(uint32_t dom, DalDeviceHandle *h, uint32_t mode);      /* 4 */
    DALResult (*Close)(uint32_t dom, DalDeviceHandle *h);                    /* 5 */
    DALResult (*Info)(uint32_t dom, DalDeviceHandle *h, DalDeviceInfo *info, /* 6 */
                      uint32_t info_size);
    DALResult (*PowerEvent)(uint32_t dom, DalDeviceHandle *h, uint32_t cmd,  /* 7 */
                            uint32_t domain);
    DALResult (*SysRequest)(uint32_t dom, DalDeviceHandle *h, uint32_t req,  /* 8 */
                            const void *src, uint32_t src_len, void *dst, uint32_t dst_len,
                            uint32_t *dst_len_req);
};
static_assert(sizeof(DalDevice) == 9 * sizeof(void *), "standard interface slots");

enum {
    DAL_SLOT_ATTACH = 0,
    DAL_SLOT_DETACH = 1,
    DAL_SLOT_INIT = 2,
    DAL_SLOT_DEINIT = 3,
    DAL_SLOT_OPEN = 4,
    DAL_SLOT_CLOSE = 5,
    DAL_SLOT_INFO = 6,
    DAL_SLOT_POWER_EVENT = 7,
    DAL_SLOT_SYS_REQUEST = 8,
    DAL_SLOT_FIRST_DEVICE_OP = 9,
};

/* Any interface slot, before it is cast to the operation's own type. */
typedef void (*DalSlotFn)(void);

/* Slot k of the handle's interface table, as the operation type Fn.  An
 * interface table is a row of function pointers of one size; the slot is
 * copied out rather than read through a foreign type. */
template <typename Fn>
inline Fn *DalDevice_Slot(DalDeviceHandle *h, uint32_t k)
{
    DalSlotFn f;
    std::memcpy(&f, reinterpret_cast<const unsigned char *>(h->pVtbl) + k * sizeof(DalSlotFn),
                sizeof f);
    return reinterpret_cast<Fn *>(f);
}

/* The handle with its low bit masked off. */
inline DalDeviceHandle *DalDevice_Handle(DalDeviceHandle *h)
{
    return reinterpret_cast<DalDeviceHandle *>(reinterpret_cast<uintptr_t>(h) & ~(uintptr_t)1);
}

inline bool DALISLOCALHANDLE(const DalDeviceHandle *h)
{
    return (h->dwDalHandleId & DALDEVICE_REMOTE_HANDLE_ID) == 0;
}

/* The standard operations, called as this image calls them. */
inline DALResult DalDevice_Init(DalDeviceHandle *h)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->Init(DAL_CALLER_LOCAL, h);
}
inline DALResult DalDevice_DeInit(DalDeviceHandle *h)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->DeInit(DAL_CALLER_LOCAL, h);
}
inline DALResult DalDevice_Open(DalDeviceHandle *h, uint32_t mode)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->Open(DAL_CALLER_LOCAL, h, mode);
}
inline DALResult DalDevice_Close(DalDeviceHandle *h)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->Close(DAL_CALLER_LOCAL, h);
}
inline DALResult DalDevice_Info(DalDeviceHandle *h, DalDeviceInfo *info, uint32_t info_size)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->Info(DAL_CALLER_LOCAL, h, info, info_size);
}
inline DALResult DalDevice_PowerEvent(DalDeviceHandle *h, uint32_t cmd, uint32_t domain)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->PowerEvent(DAL_CALLER_LOCAL, h, cmd, domain);
}
inline DALResult DalDevice_SysRequest(DalDeviceHandle *h, uint32_t req, const void *src,
                                      uint32_t src_len, void *dst, uint32_t dst_len,
                                      uint32_t *dst_len_req)
{
    h = DalDevice_Handle(h);
    return h->pVtbl->SysRequest(DAL_CALLER_LOCAL, h, req, src, src_len, dst, dst_len, dst_len_req);
}

/* ---- driver lists ---------------------------------------------------------- */

/* Driver-info record: the attach function and the ids the driver serves. */
struct DALREG_DriverInfo {
    DALDevAttachFn pfnDALNewFunc;
    uint32_t dwNumDevices;
    const DALDEVICEID *pDeviceId;
};
static_assert(sizeof(DALREG_DriverInfo) == 12, "driver-info record");

/* Module driver list: the drivers one image links. */
struct DALREG_DriverInfoList {
    uint32_t dwLen;
    const DALREG_DriverInfo *const *pDriverInfoArr;
};
static_assert(sizeof(DALREG_DriverInfoList) == 8, "module driver list");

/* This image's module driver list (dal_mod_dir.cpp): clock proxy,
 * interrupt controller, TLMM, each added by its driver's work. */
extern const DALREG_DriverInfoList gDALModDriverInfoList;

/* The registered lists, searched in slot order (0 = free slot).  Written
 * under the framework lock; tests read it. */
extern const DALREG_DriverInfoList *DALSYSCMN_ModDriverLists[DALSYSCMN_MAX_MOD_LISTS];

/* ---- driver, device and client contexts ------------------------------------ */

struct DALDrvCtxt;

/* Device context: the generic head of a driver's per-device record.  The
 * hProp and Reserved words are the driver's own; a driver's record embeds
 * this head first and may add fields after it. */
struct DALDevCtxt {
    uint32_t dwRefs;
    DALDEVICEID DevId;        /* 0: the context is free */
    uint32_t dwDevCtxtRefIdx; /* index in the driver's array */
    DALDrvCtxt *pDALDrvCtxt;
    uint32_t hProp[2];        /* the driver's DevCfg property handle */
    uint32_t Reserved[16];
    const char *strDeviceName; /* named devices */
};
static_assert(sizeof(DALDevCtxt) == 92, "device context head");

/* Driver context: one static record per local driver.  Its dwNumDev device
 * contexts of dwSizeDevCtxt bytes each follow it directly in memory: a
 * driver declares { DALDrvCtxt head; its_dev_ctxt devs[n]; }. */
struct DALDrvCtxt {
    DALResult (*DriverInit)(DALDrvCtxt *drv);
    DALResult (*DriverDeInit)(DALDrvCtxt *drv, DalDeviceHandle *h);
    uint32_t dwNumDev;
    uint32_t dwSizeDevCtxt;
    uint32_t bInit;
    uint32_t dwRefs;
};
static_assert(sizeof(DALDrvCtxt) == 24, "driver context head");

/* Client context: one per attach, allocated or chosen by the driver; the
 * handle the client gets is the embedded one. */
struct DALClientCtxt {
    uint32_t dwRefs;
    uint32_t dwAccessMode; /* cleared on attach */
    void *pPortCtxt;
    DALDevCtxt *pDALDevCtxt;
    DalDeviceHandle DalDevHandle;
};
static_assert(sizeof(DALClientCtxt) == 32, "client context head");

/* Device context i of a driver. */
inline DALDevCtxt *DALFW_DevCtxt(DALDrvCtxt *drv, uint32_t i)
{
    return reinterpret_cast<DALDevCtxt *>(reinterpret_cast<unsigned char *>(drv + 1) +
                                          i * drv->dwSizeDevCtxt);
}

/* ---- attach and detach --------------------------------------------------- */

DALResult DAL_DeviceAttach(DALDEVICEID dev_id, DalDeviceHandle **handle);
DALResult DAL_DeviceAttachEx(const char *arg, DALDEVICEID dev_id, uint32_t client_version,
                             DalDeviceHandle **handle);
DALResult DAL_StringDeviceAttach(const char *dev_name, DalDeviceHandle **handle);
DALResult DAL_StringDeviceAttachEx(const char *arg, const char *dev_name, uint32_t client_version,
                                   DalDeviceHandle **handle);
/* 0 for any non-null handle, whatever the driver's DeInit and Detach say. */
DALResult DAL_DeviceDetach(DalDeviceHandle *handle);

/* The local lookups (framework lock held by the caller or taken inside as
 * the attach operations do). */
DALResult DALSYSCMN_GetDeviceObject(DALDEVICEID dev_id, const char *arg, DalDeviceHandle **handle,
                                    uint32_t client_version);
DALResult DALSYSCMN_GetStringDeviceObject(const char *arg, const char *dev_name,
                                          DalDeviceHandle **handle);

/* ---- registration and start ----------------------------------------------- */

/* The DevCfg hook (called by devcfg_register_image_props at framework
 * start): the property set whose string-device table names the devices
 * that attach by name, and this image's module driver list.  Each entry of
 * the string-device table carries, in its fourth word, a pointer to the
 * DALREG_DriverInfo of the local driver that serves it (0: none, the
 * device is remote). */
void DALSYSCMN_SetDevCfgTables(const DALPROP_PropsInfo *string_devices,
                               const DALREG_DriverInfoList *mod_list);

/* Adds this image's module driver list to the first free slot, then opens
 * the remote dispatcher; returns DALRemoteInit's result. */
DALResult DALSYSCMN_RegisterModDriverList(void);
/* Adds a further driver list of this image (drivers that only one image
 * links) to the first free slot; a list already registered stays where it
 * is.  0, or -1 without a free slot. */
DALResult DALSYSCMN_AddDriverList(const DALREG_DriverInfoList *list);
/* Takes such a list out again; -1 when it is not registered. */
DALResult DALSYSCMN_RemoveDriverList(const DALREG_DriverInfoList *list);
/* Closes the remote dispatcher, removes this image's list and destroys the
 * framework lock. */
DALResult DALSYSCMN_DeRegisterModDriverList(void);

/* Stops the framework: deregisters this image's list. */
void DALSYS_DeInitMod(void);

/* ---- helpers for local drivers ------------------------------------------ */

/* Binds the client context to the device context of dev_id (claiming a free
 * one for a new id); the driver's first attach runs its DriverInit.
 * 0, or -1 when the driver has no free device context. */
DALResult DALFW_AttachToDevice(DALDEVICEID dev_id, DALDrvCtxt *drv, DALClientCtxt *client);
/* As DALFW_AttachToDevice, keyed by the device name. */
DALResult DALFW_AttachToStringDevice(const char *dev_name, DALDrvCtxt *drv, DALClientCtxt *client);
/* Counts one more reference on the device, the driver and the client;
 * returns the client's count. */
uint32_t DALFW_AddRef(DALClientCtxt *client);
/* Drops one reference of each; the driver's last one runs DriverDeInit and
 * the device's last one frees its context.  Returns the client's count. */
uint32_t DALFW_Release(DALClientCtxt *client, DalDeviceHandle *h);
