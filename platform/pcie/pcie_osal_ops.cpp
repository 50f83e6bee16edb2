/*
 * The OSAL operations of the PCIe and MHI clients: locks, events, sleeps,
 * time, timers, heap blocks (aligned ones among them), cache maintenance,
 * word copies, atomic words and the ULog slots.
 *
 * Any thread calls them: the start-up thread during the MHI bring-up, the
 * root domain's callback threads from the MHI trampolines, the platform
 * thread later.  They are as thread-safe as the device-framework objects
 * they wrap; the atomic word operations are locked read-modify-writes.  A
 * failure of the framework below, or a request no caller may make (an
 * unknown cache operation or time unit, a corrupted pad), stops the
 * protection domain with the text the system gives it.
 *
 * The memory-region, work-loop and interrupt-controller wrappers complete
 * the layer; the interrupt operations answer -1 while the OSAL holds no
 * interrupt-controller handle.
 */
#include <cstdarg>
#include <cstring>

#include "core/dal/dal_interrupt.h"
#include "core/dal/dal_timetick.h"
#include "core/dal/dal_workloop.h"
#include "core/dal/dalsys_mem.h"
#include "core/err/err.h"
#include "kora/kora.h"
#include "platform/pcie/pcie_osal.h"

namespace {

/* The OSAL's timers share one group of the timer client. */
timer_group_type pcie_osal_timer_group;

constexpr uint32_t k_max_alignment = 128;

}  // namespace

/* ---- locks and events ---------------------------------------------------- */

void pcie_osal_sync_init(pcie_osal_sync *sync, uint32_t flags)
{
    uint32_t attr = (flags & PCIE_OSAL_SYNC_BOOST) ? DALSYS_SYNC_ATTR_BOOST : DALSYS_SYNC_ATTR_RESOURCE_INTR;
    DALResult r = DALSYS_SyncCreate(attr, &sync->handle, &sync->obj);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_SyncCreate failed with %d", r, 0, 0);
}

void pcie_osal_sync_deinit(pcie_osal_sync *sync)
{
    DALResult r = DALSYS_DestroyObject(sync->handle);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_DestroyObject failed with %d", r, 0, 0);
    sync->handle = nullptr;
}

void pcie_osal_sync_enter(pcie_osal_sync *sync) { DALSYS_SyncEnter(sync->handle); }

void pcie_osal_sync_leave(pcie_osal_sync *sync) { DALSYS_SyncLeave(sync->handle); }

void pcie_osal_event_init(pcie_osal_event *event)
{
    DALResult r = DALSYS_EventCreate(DALSYS_EVENT_ATTR_OWNER_FOLLOWS, &event->handle, &event->obj);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_EventCreate failed with %d", r, 0, 0);
}

void pcie_osal_event_deinit(pcie_osal_event *event)
{
    DALResult r = DALSYS_DestroyObject(event->handle);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_DestroyObject failed with %d", r, 0, 0);
    event->handle = nullptr;
}

void pcie_osal_event_signal(pcie_osal_event *event)
{
    DALSYS_EventCtrlEx(event->handle, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
}

void pcie_osal_event_reset(pcie_osal_event *event)
{
    DALSYS_EventCtrlEx(event->handle, DALSYS_EVENT_CTRL_RESET, 0, nullptr, 0);
}

void pcie_osal_event_wait(pcie_osal_event *event)
{
    DALSYS_EventCtrlEx(event->handle, DALSYS_EVENT_CTRL_REOWN, 0, nullptr, 0);
    DALSYS_EventWait(event->handle);
}

/* ---- time ------------------------------------------------------------------------ */

void pcie_osal_sleep(uint32_t ms, uint32_t non_deferrable) { timer_client_sleep(ms, T_MSEC, non_deferrable != 0); }

void pcie_osal_busywait(uint32_t us) { DALSYS_BusyWait(us); }

uint64_t pcie_osal_timetick_get(void) { return kora_timer_get_ticks(); }

void pcie_osal_timetick_diff(uint64_t start, uint64_t end, uint32_t unit, uint64_t *result)
{
    static const uint32_t k_dal_unit[] = {DAL_TIMETICK_UNIT_USEC, DAL_TIMETICK_UNIT_MSEC, DAL_TIMETICK_UNIT_SEC};
    if (unit > PCIE_OSAL_UNIT_SEC)
        ERR_FATAL("PCIe OSAL: unsupported unit", unit, 0, 0);
    DalTimetickTime64Type out = 0;
    if (pcie_osal_ctx.timetick == nullptr ||
        DalTimetick_CvtFromTimetick64(pcie_osal_ctx.timetick, end - start, k_dal_unit[unit], &out) != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DalTimetick_CvtFromTimetick64 failed", unit, 0, 0);
    *result = out;
}

namespace {

/* The timer client's callback: the record's own.  A periodic timer is
 * reloaded by the timer client with its duration. */
void pcie_osal_timer_tramp(uint32_t mask, uint32_t data)
{
    (void)mask;
    pcie_osal_timer *t = reinterpret_cast<pcie_osal_timer *>(static_cast<uintptr_t>(data));
    if (t->cb != nullptr)
        t->cb(t->arg);
}

}  // namespace

void pcie_osal_timer_init(pcie_osal_timer *t)
{
    memset(t, 0, sizeof(*t));
    timer_error_type r = timer_def2(&t->timer,
                                    &pcie_osal_timer_group,
                                    nullptr,
                                    0,
                                    pcie_osal_timer_tramp,
                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)),
                                    0);
    if (r != TE_SUCCESS)
        ERR_FATAL("PCIe OSAL: timer_def2 failed with %d", r, 0, 0);
}

void pcie_osal_timer_start(pcie_osal_timer *t, pcie_osal_timer_cb cb, void *arg, uint32_t ms, uint8_t periodic)
{
    t->cb = cb;
    t->arg = arg;
    t->duration_ms = ms;
    t->periodic = periodic;
    timer_set_64(&t->timer, ms, periodic ? ms : 0, T_MSEC);
}

void pcie_osal_timer_stop(pcie_osal_timer *t)
{
    t->periodic = 0;
    timer_clr_64(&t->timer, T_MSEC);
}

/* ---- memory ------------------------------------------------------------------------ */

void *pcie_osal_malloc(uint32_t bytes)
{
    void *p = nullptr;
    if (bytes == 0 || DALSYS_Malloc(bytes, &p) != DAL_SUCCESS)
        return nullptr;
    return p;
}

void pcie_osal_free(void *p)
{
    if (p != nullptr)
        DALSYS_Free(p);
}

void pcie_osal_memset(void *p, int value, uint32_t bytes) { memset(p, value, bytes); }

size_t pcie_osal_strlcpy(char *dst, const char *src, size_t size)
{
    size_t n = strlen(src);
    if (size != 0) {
        size_t k = n < size - 1 ? n : size - 1;
        memcpy(dst, src, k);
        dst[k] = '\0';
    }
    return n;
}

/* The pad length is one byte, so alignments above 128 (a pad of up to 256
 * bytes would store 0) and alignments that are no power of two are
 * refused, as is 0. */
void *pcie_osal_malloc_aligned(uint32_t bytes, uint32_t alignment)
{
    if (alignment == 0 || alignment > k_max_alignment || (alignment & (alignment - 1)) != 0 || bytes == 0 ||
        bytes > UINT32_MAX - alignment)
        return nullptr;
    uint8_t *block = static_cast<uint8_t *>(pcie_osal_malloc(bytes + alignment));
    if (block == nullptr)
        return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (start + alignment) & ~static_cast<uintptr_t>(alignment - 1);
    uint32_t pad = static_cast<uint32_t>(aligned - start);
    memset(block, static_cast<int>(pad), pad);
    return reinterpret_cast<void *>(aligned);
}

void pcie_osal_free_aligned(void *p)
{
    if (p == nullptr)
        return;
    uint8_t *user = static_cast<uint8_t *>(p);
    uint8_t pad = user[-1];
    if (pad == 0 || pad > k_max_alignment)
        ERR_FATAL("PCIe OSAL: pcie_osal_free_aligned - pad corrupted", pad, 0, 0);
    for (uint32_t i = 1; i <= pad; i++)
        if (user[-static_cast<int32_t>(i)] != pad)
            ERR_FATAL("PCIe OSAL: pcie_osal_free_aligned - pad corrupted", pad, i, 0);
    pcie_osal_free(user - pad);
}

uint64_t pcie_osal_va_to_pa(uint32_t va)
{
    uint32_t pa = 0, size = 0;
    if (kora_mem_mapping_query(va, &pa, &size) != KORA_EOK)
        return 0;
    return pa;
}

/* ---- memory regions ------------------------------------------------------ */

int32_t pcie_osal_mem_region_alloc(uint64_t pa, uint32_t bytes, uint32_t mode, pcie_osal_mem_region *desc)
{
    if (desc == nullptr || bytes == 0 || mode > 1 || (mode == 1 && pa == 0) || pa > 0xFFFFFFFFull)
        return -1;
    uint32_t attr = mode == 0 ? PCIE_OSAL_REGION_ATTR_MODE0 : PCIE_OSAL_REGION_ATTR_MODE1;
    uint32_t want = pa != 0 ? static_cast<uint32_t>(pa) : DALSYS_MEM_ADDR_NOT_SPECIFIED;
    DALSYSMemHandle h = nullptr;
    if (DALSYS_MemRegionAlloc(attr, DALSYS_MEM_ADDR_NOT_SPECIFIED, want, bytes, &h, nullptr) != DAL_SUCCESS ||
        h == nullptr)
        return -1;
    DALSYSMemInfoEx info{};
    if (DALSYS_MemInfoEx(h, &info) != DAL_SUCCESS) {
        DALSYS_DestroyObject(h);
        return -1;
    }
    uint64_t at = pa != 0 ? pa : info.PhysicalAddr;
    if (at < info.PhysicalAddr || at + bytes > info.PhysicalAddr + info.dwLen) {
        DALSYS_DestroyObject(h);
        return -1;
    }
    desc->va = info.VirtualAddr + static_cast<uint32_t>(at - info.PhysicalAddr);
    desc->pa = at;
    desc->bytes = bytes;
    desc->handle = h;
    return 0;
}

int32_t pcie_osal_mem_region_free(pcie_osal_mem_region *desc)
{
    if (desc == nullptr || desc->handle == nullptr || DALSYS_DestroyObject(desc->handle) != DAL_SUCCESS)
        return -1;
    desc->handle = nullptr;
    return 0;
}

/* ---- work loops ------------------------------------------------------------ */

namespace {

DALResult workloop_tramp(DALSYSEventHandle, void *ctx)
{
    pcie_osal_workloop *wl = static_cast<pcie_osal_workloop *>(ctx);
    wl->cb(wl->arg, wl);
    return DAL_SUCCESS;
}

}  // namespace

void pcie_osal_workloop_init(pcie_osal_workloop *wl, const char *name, pcie_osal_work_cb cb, void *arg,
                             uint32_t priority)
{
    wl->cb = cb;
    wl->arg = arg;
    DALResult r = DALSYS_RegisterWorkLoopEx(name, 4096, priority, 1, &wl->loop, nullptr);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_RegisterWorkLoopEx failed with %d", r, 0, 0);
    r = DALSYS_EventCreate(DALSYS_EVENT_ATTR_WORKLOOP, &wl->event, &wl->event_obj);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_EventCreate failed with %d", r, 0, 0);
    r = DALSYS_AddEventToWorkLoop(wl->loop, workloop_tramp, wl, wl->event, nullptr);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_AddEventToWorkLoop failed with %d", r, 0, 0);
    r = DALSYS_EventCtrlEx(wl->event, DALSYS_EVENT_CTRL_TRIGGER, 0, nullptr, 0);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: DALSYS_EventCtrl failed with %d", r, 0, 0);
}

/* ---- interrupt controller -------------------------------------------------- */

int32_t pcie_osal_irq_register(uint32_t irq, pcie_osal_isr isr, void *ctx)
{
    DalDeviceHandle *h = pcie_osal_ctx.intc;
    if (h == nullptr || isr == nullptr)
        return -1;
    return DalInterruptController_RegisterISR(h, irq, isr, ctx, 1) == DAL_SUCCESS ? 0 : -1;
}

int32_t pcie_osal_irq_deregister(uint32_t irq)
{
    DalDeviceHandle *h = pcie_osal_ctx.intc;
    return h != nullptr && DalInterruptController_Unregister(h, irq) == DAL_SUCCESS ? 0 : -1;
}

int32_t pcie_osal_irq_enable(uint32_t irq)
{
    DalDeviceHandle *h = pcie_osal_ctx.intc;
    return h != nullptr && DalInterruptController_InterruptDone(h, irq) == DAL_SUCCESS ? 0 : -1;
}

int32_t pcie_osal_irq_disable(uint32_t irq)
{
    DalDeviceHandle *h = pcie_osal_ctx.intc;
    return h != nullptr && DalInterruptController_InterruptClear(h, irq) == DAL_SUCCESS ? 0 : -1;
}

int32_t pcie_osal_irq_is_pending(uint32_t irq, uint32_t *pending)
{
    DalDeviceHandle *h = pcie_osal_ctx.intc;
    if (h == nullptr || pending == nullptr)
        return -1;
    return DalInterruptController_IsInterruptPending(h, irq, pending) == DAL_SUCCESS ? 0 : -1;
}

void pcie_osal_cache_ctrl(uint32_t op, uint32_t addr, uint32_t bytes)
{
    if (op > 2)
        ERR_FATAL("PCIe OSAL: pcie_osal_cache_ctrl - invalid cache op", op, 0, 0);
    DALResult r = DALSYS_CacheCommand(3 - op, addr, bytes);
    if (r != DAL_SUCCESS)
        ERR_FATAL("PCIe OSAL: pcie_osal_cache_ctrl - cache_op failed", op, addr, bytes);
}

void pcie_osal_memcpy_words(void *dst, const void *src, uint32_t bytes)
{
    uint32_t *d = static_cast<uint32_t *>(dst);
    const uint32_t *s = static_cast<const uint32_t *>(src);
    uint32_t words = bytes / 4;
    for (uint32_t i = 0; i < words; i++)
        __atomic_store_n(&d[i], __atomic_load_n(&s[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
    uint8_t *db = reinterpret_cast<uint8_t *>(d + words);
    const uint8_t *sb = reinterpret_cast<const uint8_t *>(s + words);
    for (uint32_t i = 0; i < bytes % 4; i++)
        db[i] = sb[i];
}

/* ---- atomic words ------------------------------------------------------------------ */

uint32_t pcie_osal_atomic_exchange(volatile uint32_t *word, uint32_t value)
{
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

uint32_t pcie_osal_atomic_read(volatile uint32_t *word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }

void pcie_osal_atomic_set_bit(volatile uint32_t *bitmap, uint32_t bit)
{
    __atomic_fetch_or(&bitmap[bit / 32], 1u << (bit % 32), __ATOMIC_SEQ_CST);
}

void pcie_osal_atomic_clear_bit(volatile uint32_t *bitmap, uint32_t bit)
{
    __atomic_fetch_and(&bitmap[bit / 32], ~(1u << (bit % 32)), __ATOMIC_SEQ_CST);
}

uint32_t pcie_osal_atomic_inc(volatile uint32_t *word) { return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST); }

uint32_t pcie_osal_atomic_dec(volatile uint32_t *word) { return __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST); }

/* ---- logging ---------------------------------------------------------------------- */

void pcie_osal_log_create(uint32_t slot, const char *name, uint32_t bytes, int8_t level)
{
    if (slot >= PCIE_OSAL_LOG_SLOTS || pcie_osal_ctx.log[slot].created)
        return;
    pcie_osal_log_slot &s = pcie_osal_ctx.log[slot];
    ULogResult r = ULogCore_LogCreate(&s.handle, name, bytes, ULOG_FLAG_NORMAL | ULOG_ALLOC_NOW, ULOG_LOCK_OS);
    if (r != 0)
        ERR_FATAL("PCIe OSAL: ULogCore_LogCreate failed with %d", r, 0, 0);
    s.level = level;
    s.created = 1;
}

void mhi_client_log(uint32_t slot, int8_t level, uint32_t nargs, const char *fmt, ...)
{
    if (slot >= PCIE_OSAL_LOG_SLOTS)
        return;
    const pcie_osal_log_slot &s = pcie_osal_ctx.log[slot];
    if (!s.created || s.level > level)
        return;
    uint32_t words[ULOG_MAX_PRINTF_ARGS] = {};
    if (nargs > ULOG_MAX_PRINTF_ARGS)
        nargs = ULOG_MAX_PRINTF_ARGS;
    va_list ap;
    va_start(ap, fmt);
    for (uint32_t i = 0; i < nargs; i++)
        words[i] = va_arg(ap, uint32_t);
    va_end(ap);
    ulog_printf_words(s.handle, fmt, words, nargs);
}
