/*
 * Remote device calls: the image's side of the root domain's DAL
 * dispatcher.
 *
 * DALRemoteInit opens "kvi_dal_dispatcher" at the end of the framework's
 * registration (start-up thread).  After a local miss, the framework's
 * attaches (any client thread) send one of four attach methods to the
 * dispatcher; the result is the KVI handle of the device in the root
 * domain, which a heap object of the device-handle shape carries.  Its
 * interface table forwards slot k as KVI method 128 + k with the argument
 * words that follow the handle; nothing local is read or written, and no
 * Init is called from this side (the root domain counts its own clients).
 * Pointers among the words are addresses in this image, which the
 * root-domain driver reads and writes through KVI.
 *
 * Locking rule: none.  The dispatcher handle is written only at start and
 * stop, and each remote handle belongs to the client that attached it.
 */
#include "core/dal/dal_remote.h"

#include <cstring>
#include <utility>

#include "core/dal/dalsys_log.h"
#include "core/memheap/malloc.h"
#include "kora/kora.h"

int32_t gRemoteDALInitHandle;

namespace {

uint8_t g_remote_started;

uint32_t word(const void *p) { return (uint32_t)(uintptr_t)p; }

int32_t remote_kvi(DalDeviceHandle *h)
{
    h = DalDevice_Handle(h);
    return *(const int32_t *)h->pClientCtxt;
}

DALResult remote_invoke(DalDeviceHandle *h, uint32_t method, const uint32_t *words, uint32_t n)
{
    return kora_kvi_handle_invoke(remote_kvi(h), method, words, n);
}

/* ---- the remote interface table ---------------------------------------------- */

DALResult remote_attach(const char *, DALDEVICEID, DalDeviceHandle **, uint32_t) { return DAL_ERROR; }
/* Detach goes through DAL_DeviceDetach, never through the table. */
DALResult remote_detach(uint32_t, DalDeviceHandle *) { return DAL_ERROR; }

DALResult remote_init(uint32_t, DalDeviceHandle *h)
{
    return remote_invoke(h, DAL_REMOTE_M_INIT, nullptr, 0);
}

DALResult remote_deinit(uint32_t, DalDeviceHandle *h)
{
    return remote_invoke(h, DAL_REMOTE_M_DEINIT, nullptr, 0);
}

DALResult remote_open(uint32_t, DalDeviceHandle *h, uint32_t mode)
{
    const uint32_t w[] = {mode};
    return remote_invoke(h, DAL_REMOTE_M_OPEN, w, 1);
}

DALResult remote_close(uint32_t, DalDeviceHandle *h)
{
    return remote_invoke(h, DAL_REMOTE_M_CLOSE, nullptr, 0);
}

DALResult remote_info(uint32_t, DalDeviceHandle *h, DalDeviceInfo *info, uint32_t info_size)
{
    const uint32_t w[] = {word(info), info_size};
    return remote_invoke(h, DAL_REMOTE_M_INFO, w, 2);
}

DALResult remote_power_event(uint32_t, DalDeviceHandle *h, uint32_t cmd, uint32_t domain)
{
    const uint32_t w[] = {cmd, domain};
    return remote_invoke(h, DAL_REMOTE_M_POWER_EVENT, w, 2);
}

DALResult remote_sys_request(uint32_t, DalDeviceHandle *h, uint32_t req, const void *src,
                             uint32_t src_len, void *dst, uint32_t dst_len, uint32_t *dst_len_req)
{
    const uint32_t w[] = {req, word(src), src_len, word(dst), dst_len, word(dst_len_req)};
    return remote_invoke(h, DAL_REMOTE_M_SYS_REQUEST, w, 6);
}

/* Slot K of the device's own operations (K = 9..99). */
template <uint32_t K>
DALResult remote_op(uint32_t, DalDeviceHandle *h, uint32_t w0, uint32_t w1, uint32_t w2,
                    uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6, uint32_t w7, uint32_t w8,
                    uint32_t w9)
{
    const uint32_t w[DAL_REMOTE_MAX_WORDS] = {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9};
    return remote_invoke(h, DAL_REMOTE_METHOD_BASE + K, w, DAL_REMOTE_MAX_WORDS);
}

template <size_t... I>
constexpr DALRemoteVtbl make_vtbl(std::index_sequence<I...>)
{
    return DALRemoteVtbl{
        {remote_attach, remote_detach, remote_init, remote_deinit, remote_open, remote_close,
         remote_info, remote_power_event, remote_sys_request},
        {&remote_op<(uint32_t)DAL_SLOT_FIRST_DEVICE_OP + I>...}};
}

/* ---- attach ------------------------------------------------------------------------ */

/* Steps common to the four attaches: check the dispatcher, allocate the
 * handle object, invoke, fill. */
DALResult remote_attach_common(const char *fn, uint32_t method, const uint32_t *words, uint32_t n,
                               DalDeviceHandle **handle)
{
    if (gRemoteDALInitHandle < 1) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: remote DAL handle is NULL", fn);
        return DAL_ERROR;
    }
    DALRemoteHandle *obj = (DALRemoteHandle *)fw_malloc(sizeof(DALRemoteHandle));
    if (obj == nullptr) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: memory exhaustion", fn);
        return DAL_ERROR;
    }
    std::memset(obj, 0, sizeof *obj);
    int ret = kora_kvi_handle_invoke(gRemoteDALInitHandle, method, words, n);
    if (ret < 0) {
        DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: kora_kvi_handle_invoke failed remoteKviRet:0x%x",
                        fn, (uint32_t)ret);
        fw_free(obj);
        return ret;
    }
    obj->h.dwDalHandleId = DALDEVICE_REMOTE_HANDLE_ID;
    obj->h.pVtbl = &DALRemote_Vtbl.std;
    obj->h.pClientCtxt = &obj->kvi_handle;
    obj->h.dwVtblLen = 0;
    obj->kvi_handle = ret;
    *handle = &obj->h;
    return DAL_SUCCESS;
}

}  // namespace

constexpr DALRemoteVtbl DALRemote_Vtbl =
    make_vtbl(std::make_index_sequence<DAL_REMOTE_DEVICE_OPS>{});

/* ---- the dispatcher connection ------------------------------------------------- */

DALResult DALRemoteInit(void)
{
    if (g_remote_started)
        return DAL_SUCCESS;
    gRemoteDALInitHandle = kora_kvi_open(DAL_REMOTE_DISPATCHER_NAME, nullptr, 0);
    if (gRemoteDALInitHandle > 0) {
        g_remote_started = 1;
        return DAL_SUCCESS;
    }
    DALSYS_LogEvent(0, DALSYS_LOGEVENT_ERROR, "%s: failed - gRemoteDALInitHandle=0x%x",
                    "DALRemoteInit", (uint32_t)gRemoteDALInitHandle);
    return DAL_ERROR;
}

DALResult DALRemoteDeInit(void)
{
    if (!g_remote_started)
        return DAL_SUCCESS;
    if (kora_kvi_close(gRemoteDALInitHandle) != KORA_EOK)
        return DAL_ERROR;
    gRemoteDALInitHandle = -1;
    g_remote_started = 0;
    return DAL_SUCCESS;
}

/* ---- the four attaches and the detach -------------------------------------------- */

DALResult _DoRemoteDeviceAttach(DALDEVICEID dev_id, DalDeviceHandle **handle)
{
    const uint32_t w[] = {dev_id};
    return remote_attach_common("_DoRemoteDeviceAttach", DAL_REMOTE_ATTACH, w, 1, handle);
}

DALResult _DoRemoteDeviceAttachEx(const char *arg, DALDEVICEID dev_id, uint32_t client_version,
                                  DalDeviceHandle **handle)
{
    const uint32_t w[] = {word(arg), dev_id, client_version};
    return remote_attach_common("_DoRemoteDeviceAttachEx", DAL_REMOTE_ATTACH_EX, w, 3, handle);
}

DALResult _DoRemoteStringDeviceAttach(const char *dev_name, DalDeviceHandle **handle)
{
    /* The length goes without the terminating zero. */
    const uint32_t w[] = {word(dev_name), dev_name != nullptr ? (uint32_t)std::strlen(dev_name) : 0};
    return remote_attach_common("_DoRemoteStringDeviceAttach", DAL_REMOTE_STRING_ATTACH, w, 2,
                                handle);
}

DALResult _DoRemoteStringDeviceAttachEx(const char *arg, const char *dev_name,
                                        uint32_t client_version, DalDeviceHandle **handle)
{
    const uint32_t w[] = {word(arg), word(dev_name), client_version};
    return remote_attach_common("_DoRemoteStringDeviceAttachEx", DAL_REMOTE_STRING_ATTACH_EX, w, 3,
                                handle);
}

DALResult _DoRemoteDeviceDetach(DalDeviceHandle *handle)
{
    DALRemoteHandle *obj = (DALRemoteHandle *)DalDevice_Handle(handle);
    if (obj->kvi_handle < 0)
        return DAL_ERROR;
    int r = kora_kvi_close(obj->kvi_handle);
    std::memset(obj, 0, sizeof *obj);
    fw_free(obj);
    return r;
}

/* ---- copies across the domain boundary ------------------------------------------- */

DALResult DALSYS_CopyFromCaller(uint32_t caller_domain, void *dst, const void *caller_src,
                                uint32_t bytes)
{
    const uint32_t w[] = {word(dst), word(caller_src), bytes};
    return kora_kvi_handle_invoke((int)caller_domain, KORA_KVI_COPY_FROM_CALLER, w, 3);
}

DALResult DALSYS_CopyToCaller(uint32_t caller_domain, void *caller_dst, const void *src,
                              uint32_t bytes)
{
    const uint32_t w[] = {word(caller_dst), word(src), bytes};
    return kora_kvi_handle_invoke((int)caller_domain, KORA_KVI_COPY_TO_CALLER, w, 3);
}
