/*
 * Clock proxy (see ClockProxy.h).
 *
 * Clients attach device 0x02000145 from start-up code and from the
 * bus-error handlers' set-up; each operation runs on its caller's thread
 * and blocks in the root domain's clock driver for as long as it takes.
 *
 * Locking rule: none.  The proxy's creation and count are written by
 * attach and detach only, which run under the device framework's lock for
 * attaches and from the owner's start-up and teardown for detaches; the
 * clock driver orders concurrent operations itself.
 *
 * Failures are returned as translated codes; nothing here is fatal.
 */
#include "core/clock/ClockProxy.h"

#include <cstring>
#include <initializer_list>

#include "core/clock/ClockDriverKVIClient.h"
#include "core/memheap/malloc.h"

ClockProxyHandle *ClockProxy_Handle;

namespace {

/* The proxy's KVI handle, kept beside the proxy as the system keeps it. */
int32_t g_proxy_kvi;

/* Result of an operation the proxy refuses. */
constexpr int32_t k_unsupported = -42;
/* The driver's "unsupported" byte, which translation maps to -42. */
constexpr int8_t k_drv_unsupported = -7;
/* Translation of driver results -1..-10. */
constexpr DALResult k_translate[10] = {-1, -24, -60, -41, -3, -43, -42, -40, -100, -22};

ClockProxyHandle *proxy_of(DalDeviceHandle *h)
{
    return reinterpret_cast<ClockProxyHandle *>(DalDevice_Handle(h));
}

int32_t kvi_of(DalDeviceHandle *h) { return proxy_of(h)->kvi_handle; }

DALResult call(DalDeviceHandle *h, uint32_t n, std::initializer_list<uint32_t> w)
{
    return ClockProxy_TranslateError(ClockDriver_Call(kvi_of(h), n, w.begin(), (uint32_t)w.size()));
}

/* ---- standard operations ------------------------------------------------------ */

DALResult proxy_detach(uint32_t, DalDeviceHandle *h)
{
    ClockProxyHandle *p = ClockProxy_Handle;
    /* Only the live proxy is accepted: a stale handle is never read. */
    if (p == nullptr || proxy_of(h) != p || p->h.dwDalHandleId != DALDEVICE_PROXY_HANDLE_ID ||
        p->refs < 1)
        return DAL_ERROR;
    if (p->refs > 1)
        return (DALResult)--p->refs;
    if (ClockDriver_Close(p->kvi_handle) != 0)
        return (DALResult)p->refs;
    std::memset(p, 0, sizeof *p);
    fw_free(p);
    ClockProxy_Handle = nullptr;
    g_proxy_kvi = 0;
    return DAL_SUCCESS;
}

DALResult proxy_ok(uint32_t, DalDeviceHandle *) { return DAL_SUCCESS; }
DALResult proxy_open(uint32_t, DalDeviceHandle *, uint32_t) { return DAL_SUCCESS; }

DALResult proxy_info(uint32_t, DalDeviceHandle *, DalDeviceInfo *info, uint32_t)
{
    if (info != nullptr)
        info->Version = CLOCK_PROXY_VERSION;
    return DAL_SUCCESS;
}

DALResult proxy_power_event(uint32_t, DalDeviceHandle *, uint32_t, uint32_t) { return DAL_SUCCESS; }

DALResult proxy_sys_request(uint32_t, DalDeviceHandle *, uint32_t, const void *, uint32_t, void *,
                            uint32_t, uint32_t *)
{
    return DAL_SUCCESS;
}

/* ---- clock operations, by the driver call they forward to ------------------- */

#define OP(name) \
    DALResult name(uint32_t, DalDeviceHandle *h, uint32_t a1, uint32_t a2, uint32_t a3, \
                   uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9)
#define UNUSED_WORDS (void)a1, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9

OP(op_c0_a1_a3) { UNUSED_WORDS; return call(h, 0, {a1, a3}); }
OP(op_c1_a1) { UNUSED_WORDS; return call(h, 1, {a1, 0}); }
OP(op_c2_a1) { UNUSED_WORDS; return call(h, 2, {a1, 0}); }
OP(op_c3) { UNUSED_WORDS; return call(h, 3, {a1, a2}); }
OP(op_c4) { UNUSED_WORDS; return call(h, 4, {a1, a2}); }
OP(op_c5) { UNUSED_WORDS; return call(h, 5, {a1, a2, a3, a4, 0}); }
OP(op_c6) { UNUSED_WORDS; return call(h, 6, {a1, a2}); }
/* Slot 27 passes two words to the three-word call: the third is 0. */
OP(op_c7_a1_z) { UNUSED_WORDS; return call(h, 7, {a1, 0, 0}); }
OP(op_c7) { UNUSED_WORDS; return call(h, 7, {a1, a2, a3}); }
OP(op_c9) { UNUSED_WORDS; return call(h, 9, {a1, a2}); }
OP(op_c10) { UNUSED_WORDS; return call(h, 10, {a1, a2}); }
OP(op_c11) { return call(h, 11, {a1, a2, a3, a4, a5, a6, a7, a8, a9}); }
OP(op_c12) { UNUSED_WORDS; return call(h, 12, {a1, a2}); }
OP(op_c12_8) { UNUSED_WORDS; return call(h, 12, {a1, 8}); }
OP(op_c13) { UNUSED_WORDS; return call(h, 13, {a1, a2}); }
OP(op_c14_bool) { UNUSED_WORDS; return call(h, 14, {a1, a2 != 0 ? 1u : 0u}); }
OP(op_c15) { UNUSED_WORDS; return call(h, 15, {a1, a2}); }
OP(op_c16) { UNUSED_WORDS; return call(h, 16, {a1, a2}); }
OP(op_zero) { (void)h; UNUSED_WORDS; return DAL_SUCCESS; }
OP(op_unsupported) { (void)h; UNUSED_WORDS; return k_unsupported; }
OP(op_drv_unsupported) { (void)h; UNUSED_WORDS; return ClockProxy_TranslateError(k_drv_unsupported); }

/* Slot 44: the clock's state record; its byte 4 goes to the byte at a2. */
OP(op_c8_state)
{
    (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9;
    if (a2 == 0)
        return DAL_ERROR;
    uint8_t rec[CLOCK_STATE_RECORD_SIZE] = {};
    DALResult r = call(h, 8, {a1, 6, 0, (uint32_t)(uintptr_t)rec});
    if (r == DAL_SUCCESS)
        *reinterpret_cast<uint8_t *>((uintptr_t)a2) = rec[4];
    return r;
}

#undef OP
#undef UNUSED_WORDS

}  // namespace

DALResult ClockProxy_TranslateError(int32_t r)
{
    int8_t b = (int8_t)r;
    if (b == 0)
        return DAL_SUCCESS;
    if (b <= -1 && b >= -10)
        return k_translate[-b - 1];
    return DAL_ERROR;
}

const ClockProxyVtbl ClockProxy_Vtbl = {
    proxy_detach, proxy_ok, proxy_ok, proxy_open, proxy_ok, proxy_info, proxy_power_event,
    proxy_sys_request,
    {
        op_c0_a1_a3,        /* 8 */
        op_c1_a1,           /* 9 */
        op_c2_a1,           /* 10 */
        op_c5,              /* 11 */
        op_c13,             /* 12 */
        op_c14_bool,        /* 13 */
        op_c9,              /* 14 */
        op_unsupported,     /* 15 */
        op_c3,              /* 16 */
        op_c4,              /* 17 */
        op_c6,              /* 18 */
        op_c11,             /* 19 */
        op_c0_a1_a3,        /* 20 */
        op_c1_a1,           /* 21 */
        op_c2_a1,           /* 22 */
        op_zero,            /* 23 */
        op_zero,            /* 24 */
        op_c16,             /* 25 */
        op_c15,             /* 26 */
        op_c7_a1_z,         /* 27 */
        op_c0_a1_a3,        /* 28 */
        op_c7,              /* 29 */
        op_c12,             /* 30 */
        op_unsupported,     /* 31 */
        op_zero,            /* 32 */
        op_c0_a1_a3,        /* 33 */
        op_c1_a1,           /* 34 */
        op_c2_a1,           /* 35 */
        op_c5,              /* 36 */
        op_c6,              /* 37 */
        op_zero,            /* 38 */
        op_c10,             /* 39 */
        op_c0_a1_a3,        /* 40 */
        op_c13,             /* 41 */
        op_drv_unsupported, /* 42 */
        op_c12_8,           /* 43 */
        op_c8_state,        /* 44 */
        op_unsupported,     /* 45 */
    },
};

DALResult ClockProxy_Attach(const char *, DALDEVICEID, DalDeviceHandle **handle, uint32_t)
{
    if (handle == nullptr)
        return DAL_ERROR;
    if (ClockProxy_Handle != nullptr) {
        ClockProxy_Handle->refs++;
        *handle = &ClockProxy_Handle->h;
        return DAL_SUCCESS;
    }
    if (ClockDriver_Open(&g_proxy_kvi, CLOCK_PROXY_CLIENT_NAME) != 0)
        return DAL_ERROR;
    auto *p = (ClockProxyHandle *)fw_malloc(sizeof(ClockProxyHandle));
    if (p == nullptr) {
        /* Not left open: the next attach opens afresh. */
        ClockDriver_Close(g_proxy_kvi);
        g_proxy_kvi = 0;
        return DAL_ERROR;
    }
    p->h = {DALDEVICE_PROXY_HANDLE_ID, reinterpret_cast<const DalDevice *>(&ClockProxy_Vtbl), p, 0};
    p->kvi_handle = g_proxy_kvi;
    p->refs = 1;
    ClockProxy_Handle = p;
    *handle = &p->h;
    return DAL_SUCCESS;
}

namespace {
const DALDEVICEID k_proxy_ids[] = {CLOCK_PROXY_DEVICE_ID};
}  // namespace

const DALREG_DriverInfo ClockProxy_DriverInfo = {ClockProxy_Attach, 1, k_proxy_ids};
