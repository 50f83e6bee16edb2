/*
 * Device framework, client side: the four attach operations and detach.
 *
 * Any thread attaches and detaches.  An attach first asks the local driver
 * lists, under the framework lock, and runs the device's Init when the
 * attach made it the device's first client; a local miss (-82) goes to the
 * root domain (dal_remote.cpp) outside the lock.  The versioned attaches
 * then check the driver's version against the client's: same major
 * version, minor version at least the client's.  Whatever fails, the
 * client's handle out ends cleared, except when only the Info call of a
 * versioned attach fails (-1 with the device still attached, as the
 * system does).
 *
 * Locking rule: the framework lock (dal_driver.cpp) is held from the local
 * lookup to the end of the first client's Init, and around a local
 * detach's DeInit and Detach; never around remote calls.
 */
#include "core/dal/dal_device.h"
#include "core/dal/dal_device_internal.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dalsys_log.h"

namespace {

/* The local step of the attaches by id. */
DALResult attach_local_by_id(DALDEVICEID dev_id, DalDeviceHandle **handle)
{
    *handle = nullptr;
    dal_fw_lock();
    DALResult r = DALSYSCMN_GetDeviceObject(dev_id, nullptr, handle, DAL_CLIENT_VERSION_NONE);
    if (r == DAL_SUCCESS && *handle == nullptr)
        r = DAL_ERROR;
    if (r == DAL_SUCCESS)
        r = dal_first_client_init(handle);
    dal_fw_unlock();
    return r;
}

/* The local step of the attaches by name. */
DALResult attach_local_by_name(const char *arg, const char *dev_name, DalDeviceHandle **handle)
{
    DALResult r = DALSYSCMN_GetStringDeviceObject(arg, dev_name, handle);
    if (r == DAL_SUCCESS && *handle == nullptr)
        r = DAL_ERROR;
    return r;
}

/* The version check of the versioned attaches, after a local success. */
DALResult check_version(uint32_t client_version, DalDeviceHandle **handle)
{
    DalDeviceInfo info = {};
    if (DalDevice_Info(*handle, &info, sizeof info) != DAL_SUCCESS)
        return DAL_ERROR;
    uint32_t driver_version = info.Version;
    if (client_version <= driver_version && (client_version ^ driver_version) <= 0xFFFFu)
        return DAL_SUCCESS;
    DAL_DeviceDetach(*handle);
    *handle = nullptr;
    return DAL_ERROR_VERSION_MISMATCH;
}

}  // namespace

DALResult DAL_DeviceAttach(DALDEVICEID dev_id, DalDeviceHandle **handle)
{
    if (handle == nullptr)
        return DAL_ERROR;
    DALResult r = attach_local_by_id(dev_id, handle);
    if (r == DAL_ERROR_DEVICE_NOT_FOUND)
        r = _DoRemoteDeviceAttach(dev_id, handle);
    if (r != DAL_SUCCESS)
        *handle = nullptr;
    return r;
}

DALResult DAL_DeviceAttachEx(const char *arg, DALDEVICEID dev_id, uint32_t client_version,
                             DalDeviceHandle **handle)
{
    if (handle == nullptr)
        return DAL_ERROR;
    DALResult r = attach_local_by_id(dev_id, handle);
    if (r == DAL_ERROR_DEVICE_NOT_FOUND) {
        r = _DoRemoteDeviceAttachEx(arg, dev_id, client_version, handle);
        if (r != DAL_SUCCESS) {
            *handle = nullptr;
            DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: device not found- DevId:0x%x",
                            "DAL_DeviceAttachEx", dev_id);
        }
        return r;
    }
    if (r != DAL_SUCCESS) {
        *handle = nullptr;
        return r;
    }
    return check_version(client_version, handle);
}

DALResult DAL_StringDeviceAttach(const char *dev_name, DalDeviceHandle **handle)
{
    if (handle == nullptr)
        return DAL_ERROR;
    DALResult r = attach_local_by_name(dev_name, dev_name, handle);
    if (r == DAL_ERROR_DEVICE_NOT_FOUND) {
        r = _DoRemoteStringDeviceAttach(dev_name, handle);
        if (r != DAL_SUCCESS)
            DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: device not found: pszDevName:%s",
                            "DAL_StringDeviceAttach", dev_name);
    }
    if (r != DAL_SUCCESS)
        *handle = nullptr;
    return r;
}

DALResult DAL_StringDeviceAttachEx(const char *arg, const char *dev_name, uint32_t client_version,
                                   DalDeviceHandle **handle)
{
    if (handle == nullptr)
        return DAL_ERROR;
    DALResult r = attach_local_by_name(arg, dev_name, handle);
    if (r == DAL_ERROR_DEVICE_NOT_FOUND) {
        r = _DoRemoteStringDeviceAttachEx(arg, dev_name, client_version, handle);
        if (r != DAL_SUCCESS) {
            DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR,
                            "%s: device not found remotely: pszDevName:%s",
                            "DAL_StringDeviceAttachEx", dev_name);
            *handle = nullptr;
        }
        return r;
    }
    if (r != DAL_SUCCESS) {
        *handle = nullptr;
        return r;
    }
    return check_version(client_version, handle);
}

DALResult DAL_DeviceDetach(DalDeviceHandle *handle)
{
    DalDeviceHandle *h = DalDevice_Handle(handle);
    if (h == nullptr) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: hDalDevice is NULL", "DAL_DeviceDetach");
        return DAL_ERROR;
    }
    if (DALISLOCALHANDLE(h)) {
        dal_fw_lock();
        if (dal_is_first_or_last_client(h))
            h->pVtbl->DeInit(DAL_CALLER_LOCAL, h);
        h->pVtbl->Detach(DAL_CALLER_LOCAL, h);
        dal_fw_unlock();
        return DAL_SUCCESS;
    }
    /* A proxy's owner releases it through the proxy's own table. */
    if (h->dwDalHandleId == DALDEVICE_PROXY_HANDLE_ID)
        return DAL_SUCCESS;
    _DoRemoteDeviceDetach(h);
    return DAL_SUCCESS;
}
