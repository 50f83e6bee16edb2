/*
 * Device framework, driver side: the registered module driver lists, the
 * framework lock, the local lookups by id and by name, and the reference
 * counting helpers that every local driver's attach and Detach use.
 *
 * Registration runs once in the framework start (DALSYS_InitMod) on the
 * starting thread; lookups run inside the attach operations of
 * dal_device.cpp on any client thread.  A lookup miss (-82) is not an
 * error for the client: it sends the attach to the root domain, so the
 * miss is logged here and only a remote failure is reported to the client.
 *
 * Locking rule: g_fw_lock guards DALSYSCMN_ModDriverLists and every
 * driver, device and client context count.  The lookups and the DALFW
 * helpers run with it held (the attach and detach operations take it);
 * registration takes it itself.  Before the first registration the lock
 * does not exist and no list is registered, so there is nothing to guard.
 */
#include <cstring>

#include "core/dal/dal_device.h"
#include "core/dal/dal_device_internal.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dalprop.h"
#include "core/dal/dalsys_log.h"

const DALREG_DriverInfoList *DALSYSCMN_ModDriverLists[DALSYSCMN_MAX_MOD_LISTS];

namespace {

DALSYSSyncObj g_fw_lock_obj;
DALSYSSyncHandle g_fw_lock;

/* Handed over by the DevCfg hook at framework start. */
const DALPROP_PropsInfo *g_string_devices;
const DALREG_DriverInfoList *g_image_list;

const DALREG_DriverInfo *find_driver(DALDEVICEID dev_id)
{
    for (const DALREG_DriverInfoList *list : DALSYSCMN_ModDriverLists) {
        if (list == nullptr)
            continue;
        for (uint32_t i = 0; i < list->dwLen; i++) {
            const DALREG_DriverInfo *drv = list->pDriverInfoArr[i];
            if (drv == nullptr)
                continue;
            for (uint32_t j = 0; j < drv->dwNumDevices; j++)
                if (drv->pDeviceId[j] == dev_id)
                    return drv;
        }
    }
    return nullptr;
}

/* The device's "DalVersionInfo", or 0 when it has none. */
uint32_t dal_version_info(DALDEVICEID dev_id)
{
    dalprop_handle ph = {};
    dalprop_var var = {};
    if (dalprop_get_handle(dev_id, &ph) != 0)
        return 0;
    if (dalprop_get_value(&ph, DAL_VERSION_INFO_PROP, 0, &var) != 0)
        return 0;
    return var.Val.dwVal;
}

}  // namespace

/* ---- the framework lock -------------------------------------------------- */

void dal_fw_lock(void)
{
    if (g_fw_lock != nullptr)
        DALSYS_SyncEnter(g_fw_lock);
}

void dal_fw_unlock(void)
{
    if (g_fw_lock != nullptr)
        DALSYS_SyncLeave(g_fw_lock);
}

/* ---- registration ----------------------------------------------------------- */

void DALSYSCMN_SetDevCfgTables(const DALPROP_PropsInfo *string_devices,
                               const DALREG_DriverInfoList *mod_list)
{
    g_string_devices = string_devices;
    g_image_list = mod_list;
}

DALResult DALSYSCMN_RegisterModDriverList(void)
{
    /* The creation result is not checked: the start has no error path. */
    if (g_fw_lock == nullptr)
        DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &g_fw_lock, &g_fw_lock_obj);
    dal_fw_lock();
    uint32_t slot = 0;
    while (slot < DALSYSCMN_MAX_MOD_LISTS && DALSYSCMN_ModDriverLists[slot] != nullptr)
        slot++;
    if (slot < DALSYSCMN_MAX_MOD_LISTS)
        DALSYSCMN_ModDriverLists[slot] = g_image_list;
    dal_fw_unlock();
    if (slot == DALSYSCMN_MAX_MOD_LISTS)
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Failed- pModDriverList:0x%x",
                        "DALSYSCMN_RegisterModDriverList", (uint32_t)(uintptr_t)g_image_list);
    /* Without a free slot the remote interface still starts. */
    return DALRemoteInit();
}

DALResult DALSYSCMN_AddDriverList(const DALREG_DriverInfoList *list)
{
    if (list == nullptr)
        return DAL_ERROR;
    if (g_fw_lock == nullptr)
        DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &g_fw_lock, &g_fw_lock_obj);
    dal_fw_lock();
    uint32_t slot = 0;
    while (slot < DALSYSCMN_MAX_MOD_LISTS && DALSYSCMN_ModDriverLists[slot] != nullptr &&
           DALSYSCMN_ModDriverLists[slot] != list)
        slot++;
    if (slot < DALSYSCMN_MAX_MOD_LISTS)
        DALSYSCMN_ModDriverLists[slot] = list;
    dal_fw_unlock();
    return slot < DALSYSCMN_MAX_MOD_LISTS ? DAL_SUCCESS : DAL_ERROR;
}

DALResult DALSYSCMN_RemoveDriverList(const DALREG_DriverInfoList *list)
{
    if (list == nullptr || g_fw_lock == nullptr)
        return DAL_ERROR;
    dal_fw_lock();
    uint32_t slot = 0;
    while (slot < DALSYSCMN_MAX_MOD_LISTS && DALSYSCMN_ModDriverLists[slot] != list)
        slot++;
    if (slot < DALSYSCMN_MAX_MOD_LISTS)
        DALSYSCMN_ModDriverLists[slot] = nullptr;
    dal_fw_unlock();
    return slot < DALSYSCMN_MAX_MOD_LISTS ? DAL_SUCCESS : DAL_ERROR;
}

DALResult DALSYSCMN_DeRegisterModDriverList(void)
{
    DALRemoteDeInit();
    dal_fw_lock();
    uint32_t slot = 0;
    while (slot < DALSYSCMN_MAX_MOD_LISTS &&
           (g_image_list == nullptr || DALSYSCMN_ModDriverLists[slot] != g_image_list))
        slot++;
    if (slot < DALSYSCMN_MAX_MOD_LISTS)
        DALSYSCMN_ModDriverLists[slot] = nullptr;
    else
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Failed- pModDriverList:0x%x",
                        "DALSYSCMN_DeRegisterModDriverList", (uint32_t)(uintptr_t)g_image_list);
    dal_fw_unlock();
    if (g_fw_lock != nullptr) {
        DALSYS_DestroyObject(g_fw_lock);
        g_fw_lock = nullptr;
    }
    return DAL_SUCCESS;
}

/* ---- local lookups ------------------------------------------------------------ */

DALResult DALSYSCMN_GetDeviceObject(DALDEVICEID dev_id, const char *arg, DalDeviceHandle **handle,
                                    uint32_t client_version)
{
    const DALREG_DriverInfo *drv = find_driver(dev_id);
    if (drv == nullptr || drv->pfnDALNewFunc == nullptr) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: Device not found- pszArg:0x%x",
                        "DALSYSCMN_GetDeviceObject", (uint32_t)(uintptr_t)arg);
        return DAL_ERROR_DEVICE_NOT_FOUND;
    }
    if (dal_version_info(dev_id) > 1) {
        uint32_t v = client_version == DAL_CLIENT_VERSION_NONE ? DAL_CLIENT_VERSION_DEFAULT
                                                               : client_version;
        return drv->pfnDALNewFunc(arg, dev_id, handle, v);
    }
    return drv->pfnDALNewFunc(arg, dev_id, handle, 0);
}

DALResult DALSYSCMN_GetStringDeviceObject(const char *arg, const char *dev_name,
                                          DalDeviceHandle **handle)
{
    *handle = nullptr;
    dal_fw_lock();
    const DALProp_StringDevice *entry = nullptr;
    const DALREG_DriverInfo *drv = nullptr;
    if (dalprop_find_string_device(dev_name, &entry, g_string_devices) == 0 && entry != nullptr)
        drv = (const DALREG_DriverInfo *)(uintptr_t)entry->dwReserved;
    /* A named device without a local driver is served remotely. */
    if (drv == nullptr || drv->pfnDALNewFunc == nullptr) {
        dal_fw_unlock();
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: device not found- pszDevName:%s",
                        "DALSYSCMN_GetStringDeviceObject", dev_name);
        return DAL_ERROR_DEVICE_NOT_FOUND;
    }
    DALResult r = drv->pfnDALNewFunc(dev_name, 0, handle, 0);
    if (r == DAL_SUCCESS)
        r = dal_first_client_init(handle);
    dal_fw_unlock();
    return r;
}

/* ---- first client and last client ---------------------------------------------- */

bool dal_is_first_or_last_client(DalDeviceHandle *h)
{
    const DALClientCtxt *client = (const DALClientCtxt *)h->pClientCtxt;
    return client != nullptr && client->pDALDevCtxt != nullptr &&
           client->pDALDevCtxt->dwRefs == 1;
}

DALResult dal_first_client_init(DalDeviceHandle **handle)
{
    DalDeviceHandle *h = DalDevice_Handle(*handle);
    if (h->dwDalHandleId == DALDEVICE_PROXY_HANDLE_ID || !dal_is_first_or_last_client(h))
        return DAL_SUCCESS;
    DALResult r = h->pVtbl->Init(DAL_CALLER_LOCAL, h);
    if (r != DAL_SUCCESS) {
        h->pVtbl->Detach(DAL_CALLER_LOCAL, h);
        *handle = nullptr;
    }
    return r;
}

/* ---- helpers for local drivers ---------------------------------------------- */

namespace {

/* In the driver-side attach: the device context that holds
 * the key, or the lowest free one, claimed for it; null when none is. */
template <typename Match, typename IsFree, typename Claim>
DALDevCtxt *claim_dev_ctxt(DALDrvCtxt *drv, Match match, IsFree is_free, Claim claim)
{
    if (!drv->bInit) {
        drv->bInit = 1;
        drv->dwRefs = 0;
        for (uint32_t i = 0; i < drv->dwNumDev; i++)
            DALFW_DevCtxt(drv, i)->DevId = 0;
        if (drv->DriverInit != nullptr)
            drv->DriverInit(drv);
    }
    if (drv->dwNumDev == 0)
        return nullptr;
    uint32_t free_idx = drv->dwNumDev;
    for (uint32_t i = drv->dwNumDev; i-- > 0;) {
        DALDevCtxt *dev = DALFW_DevCtxt(drv, i);
        if (match(dev))
            return dev;
        if (is_free(dev))
            free_idx = i; /* the scan runs downwards: the lowest index wins */
    }
    if (free_idx == drv->dwNumDev)
        return nullptr;
    DALDevCtxt *dev = DALFW_DevCtxt(drv, free_idx);
    dev->dwRefs = 0;
    dev->dwDevCtxtRefIdx = free_idx;
    dev->pDALDrvCtxt = drv;
    claim(dev);
    return dev;
}

DALResult bind_client(DALClientCtxt *client, DALDevCtxt *dev)
{
    if (dev == nullptr)
        return DAL_ERROR;
    if (client->pDALDevCtxt == nullptr) {
        client->dwRefs = 0;
        client->dwAccessMode = 0;
        client->pDALDevCtxt = dev;
    }
    return DAL_SUCCESS;
}

bool same_name(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && std::strlen(a) == std::strlen(b) &&
           std::strcmp(a, b) == 0;
}

}  // namespace

DALResult DALFW_AttachToDevice(DALDEVICEID dev_id, DALDrvCtxt *drv, DALClientCtxt *client)
{
    DALDevCtxt *dev = claim_dev_ctxt(
        drv, [dev_id](const DALDevCtxt *d) { return d->DevId == dev_id; },
        [](const DALDevCtxt *d) { return d->DevId == 0; },
        [dev_id](DALDevCtxt *d) { d->DevId = dev_id; });
    return bind_client(client, dev);
}

/* Named devices attach with id 0: a context is theirs by its name pointer,
 * and free while it has none. */
DALResult DALFW_AttachToStringDevice(const char *dev_name, DALDrvCtxt *drv, DALClientCtxt *client)
{
    DALDevCtxt *dev = claim_dev_ctxt(
        drv, [dev_name](const DALDevCtxt *d) { return same_name(d->strDeviceName, dev_name); },
        [](const DALDevCtxt *d) { return d->strDeviceName == nullptr; },
        [dev_name](DALDevCtxt *d) { d->strDeviceName = dev_name; });
    return bind_client(client, dev);
}

uint32_t DALFW_AddRef(DALClientCtxt *client)
{
    DALDevCtxt *dev = client->pDALDevCtxt;
    dev->dwRefs++;
    dev->pDALDrvCtxt->dwRefs++;
    return ++client->dwRefs;
}

uint32_t DALFW_Release(DALClientCtxt *client, DalDeviceHandle *h)
{
    if (client->dwRefs == 0)
        return 0;
    DALDevCtxt *dev = client->pDALDevCtxt;
    DALDrvCtxt *drv = dev->pDALDrvCtxt;
    if (drv->dwRefs > 0 && --drv->dwRefs == 0 && drv->bInit) {
        drv->bInit = 0;
        drv->dwRefs = 0;
        if (drv->DriverDeInit != nullptr)
            drv->DriverDeInit(drv, h);
    }
    if (dev->dwRefs > 0 && --dev->dwRefs == 0) {
        dev->DevId = 0;
        dev->dwDevCtxtRefIdx = 0;
        dev->pDALDrvCtxt = nullptr;
        dev->strDeviceName = nullptr;
    }
    if (--client->dwRefs == 0)
        client->pDALDevCtxt = nullptr;
    return client->dwRefs;
}
