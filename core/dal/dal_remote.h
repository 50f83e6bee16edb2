/*
 * Remote device calls: devices that no driver of this image serves are
 * attached in the root domain through its DAL dispatcher ("kvi_dal_dispatcher",
 * reached through KVI) and handed to the client as remote handles.
 *
 * The framework's attach operations (dal_device.cpp) call the four
 * _DoRemote* attaches after a local miss, and DAL_DeviceDetach calls the
 * remote detach for a remote handle.  DALRemoteInit runs at the end of the
 * module-list registration, DALRemoteDeInit at its removal.  A remote
 * handle's interface table turns slot k (k >= 2) into KVI method 128 + k
 * on the remote device's own KVI handle; slots 0 and 1 answer -1.
 *
 * Locking rule: none needed.  The dispatcher handle is written only at
 * start and stop; each remote handle belongs to its client; concurrent
 * calls on one remote handle are the root-domain driver's to order.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "core/dal/dal_remote_ops.h"

/* The dispatcher's KVI handle: -1 or 0 while it is not open. */
extern int32_t gRemoteDALInitHandle;

/* A remote handle: the device-handle shape, whose client-context word
 * points at the object's own KVI-handle word. */
struct DALRemoteHandle {
    DalDeviceHandle h; /* {0x25E025E0, remote table, &kvi_handle, 0} */
    int32_t kvi_handle;
};
static_assert(sizeof(DALRemoteHandle) == 20, "remote handle layout");

/* A forwarded slot: the caller domain, the handle and the ten words that
 * follow the handle on the caller's stack, whatever the operation's own
 * signature.  As on the target, the table's slots take the argument words
 * as the caller pushed them (i386: each on the stack, a 64-bit argument as
 * two words, low first); the words beyond the operation's own are whatever
 * the caller's frame holds and the root-domain driver never reads them. */
typedef DALResult (*DALRemoteSlotFn)(uint32_t dom, DalDeviceHandle *h, uint32_t w0, uint32_t w1,
                                     uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                     uint32_t w6, uint32_t w7, uint32_t w8, uint32_t w9);

/* The remote interface table: 100 slots. */
constexpr uint32_t DAL_REMOTE_DEVICE_OPS = (uint32_t)DAL_REMOTE_SLOTS - (uint32_t)DAL_SLOT_FIRST_DEVICE_OP;
struct DALRemoteVtbl {
    DalDevice std;                                                  /* slots 0-8 */
    DALRemoteSlotFn ops[DAL_REMOTE_DEVICE_OPS]; /* slots 9-99 */
};
static_assert(sizeof(DALRemoteVtbl) == DAL_REMOTE_SLOTS * sizeof(void *), "remote table");
extern const DALRemoteVtbl DALRemote_Vtbl;

/* Opens the dispatcher: 0 (also when already open) or -1. */
DALResult DALRemoteInit(void);
/* Closes it: 0 (also when not open) or -1 when the close fails (the
 * dispatcher then stays marked open). */
DALResult DALRemoteDeInit(void);

/* The remote attaches; 0 and the handle, or the error (-1, or the
 * dispatcher's negative result) with the handle untouched. */
DALResult _DoRemoteDeviceAttach(DALDEVICEID dev_id, DalDeviceHandle **handle);
DALResult _DoRemoteDeviceAttachEx(const char *arg, DALDEVICEID dev_id, uint32_t client_version,
                                  DalDeviceHandle **handle);
DALResult _DoRemoteStringDeviceAttach(const char *dev_name, DalDeviceHandle **handle);
DALResult _DoRemoteStringDeviceAttachEx(const char *arg, const char *dev_name,
                                        uint32_t client_version, DalDeviceHandle **handle);
/* Closes the remote device and frees the handle object; the close result,
 * or -1 for a negative KVI handle (the object is then kept). */
DALResult _DoRemoteDeviceDetach(DalDeviceHandle *handle);

/* Copies between this image and a caller of another domain through KVI
 * methods 82 and 83 on the caller-domain handle; the invocation's result. */
DALResult DALSYS_CopyFromCaller(uint32_t caller_domain, void *dst, const void *caller_src,
                                uint32_t bytes);
DALResult DALSYS_CopyToCaller(uint32_t caller_domain, void *caller_dst, const void *src,
                              uint32_t bytes);
