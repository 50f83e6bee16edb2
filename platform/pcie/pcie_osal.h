/*
 * PCIe host windows onto the radio chip and the small operating-system
 * layer (OSAL) that the MHI client and the MHI bring-up are written on.
 *
 * pcie_osal_init (init group 0, step 2) maps this protection domain's two
 * PCIe windows and publishes the main window's base in pcie_axi_base: chip
 * register X is the word at pcie_axi_base + X, reached through hwio.  The
 * OSAL wraps the device framework (locks, events, work loops, heap, cache),
 * the timer client and ULog.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dal/dal_device.h"
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_mem.h"
#include "core/timer/timer_client.h"
#include "core/ulog/ulog_core.h"

/* The main window's base; 0 until pcie_osal_init mapped it, and in
 * protection domain 2.  pcie_win_base is its second name: the one-to-one
 * window onto the chip that the attached radio's steps reach its own blocks
 * through before the register base exists. */
extern uint32_t pcie_axi_base;
inline uint32_t &pcie_win_base = pcie_axi_base;

/* A root port's two windows: region 0 and region 2. */
struct pcie_axi_region {
    const char *name;
    uint32_t va;
    uint32_t bytes;
};
struct pcie_axi_window_row {
    pcie_axi_region region0;
    pcie_axi_region region2;
};
#define PCIE_AXI_INDEXES 3
extern const pcie_axi_window_row pcie_axi_window[PCIE_AXI_INDEXES];

#define PCIE_OSAL_LOG_SLOTS 8
struct pcie_osal_log_slot {
    ULogHandle handle;
    int8_t level;
    uint8_t created;
};
struct pcie_osal_ctx_t {
    pcie_osal_log_slot log[PCIE_OSAL_LOG_SLOTS];
    DalDeviceHandle *timetick;
    DalDeviceHandle *intc;
    uint8_t initialised;
};
extern pcie_osal_ctx_t pcie_osal_ctx;

void pcie_osal_init(void);

/* ---- locks and events ---- */
struct pcie_osal_sync {
    DALSYSSyncHandle handle;
    DALSYSSyncObj obj;
};
struct pcie_osal_event {
    DALSYSEventHandle handle;
    DALSYSEventObj obj;
};
#define PCIE_OSAL_SYNC_BOOST 0x1u
void pcie_osal_sync_init(pcie_osal_sync *sync, uint32_t flags);
void pcie_osal_sync_deinit(pcie_osal_sync *sync);
void pcie_osal_sync_enter(pcie_osal_sync *sync);
void pcie_osal_sync_leave(pcie_osal_sync *sync);
void pcie_osal_event_init(pcie_osal_event *event);
void pcie_osal_event_deinit(pcie_osal_event *event);
void pcie_osal_event_signal(pcie_osal_event *event);
void pcie_osal_event_reset(pcie_osal_event *event);
/* Makes the calling thread the event's owner, then waits for a trigger. */
void pcie_osal_event_wait(pcie_osal_event *event);

/* ---- time ---- */
void pcie_osal_sleep(uint32_t ms, uint32_t non_deferrable);
void pcie_osal_busywait(uint32_t us);
uint64_t pcie_osal_timetick_get(void);
/* Units of pcie_osal_timetick_diff. */
enum { PCIE_OSAL_UNIT_USEC = 0, PCIE_OSAL_UNIT_MSEC = 1, PCIE_OSAL_UNIT_SEC = 2 };
/* end - start ticks in the unit; any other unit is fatal. */
void pcie_osal_timetick_diff(uint64_t start, uint64_t end, uint32_t unit, uint64_t *result);

typedef void (*pcie_osal_timer_cb)(void *arg);
struct pcie_osal_timer {
    timer_type timer;
    pcie_osal_timer_cb cb;
    void *arg;
    uint32_t duration_ms;
    uint8_t periodic;
};
void pcie_osal_timer_init(pcie_osal_timer *t);
/* Calls cb(arg) after ms milliseconds, and every ms milliseconds after that
 * when periodic. */
void pcie_osal_timer_start(pcie_osal_timer *t, pcie_osal_timer_cb cb, void *arg, uint32_t ms, uint8_t periodic);
void pcie_osal_timer_stop(pcie_osal_timer *t);

/* ---- memory ---- */
void *pcie_osal_malloc(uint32_t bytes);
void pcie_osal_free(void *p);
void pcie_osal_memset(void *p, int value, uint32_t bytes);
size_t pcie_osal_strlcpy(char *dst, const char *src, size_t size);
/* A block of bytes at an alignment (a power of two from 1 to 128): at least
 * one pad byte lies before the pointer, every pad byte holding the pad's
 * length.  0 for another alignment or when the heap has no room. */
void *pcie_osal_malloc_aligned(uint32_t bytes, uint32_t alignment);
/* Frees a block of pcie_osal_malloc_aligned; a pad that does not hold its
 * length in every byte is fatal.  Null is ignored. */
void pcie_osal_free_aligned(void *p);
uint64_t pcie_osal_va_to_pa(uint32_t va);
/* Cache operation 0 clean-and-invalidate, 1 invalidate, 2 clean (device
 * framework command 3 minus op); any other is fatal. */
void pcie_osal_cache_ctrl(uint32_t op, uint32_t addr, uint32_t bytes);
/* Copies bytes from src to dst in 32-bit words; a tail of 1 to 3 bytes is
 * copied byte by byte, so nothing past dst + bytes is written. */
void pcie_osal_memcpy_words(void *dst, const void *src, uint32_t bytes);

/* ---- memory regions ---- */
#define PCIE_OSAL_REGION_ATTR_MODE0 0x280C40u
#define PCIE_OSAL_REGION_ATTR_MODE1 0x80C80u
struct pcie_osal_mem_region {
    uint32_t va;
    uint64_t pa;
    uint32_t bytes;
    DALSYSMemHandle handle;
};
/* A physically contiguous region of bytes: mode 0 at pa or anywhere (pa
 * 0), mode 1 at pa (required).  0, or -1 on failure, another mode, or a
 * region that does not hold [pa, pa + bytes). */
int32_t pcie_osal_mem_region_alloc(uint64_t pa, uint32_t bytes, uint32_t mode, pcie_osal_mem_region *desc);
int32_t pcie_osal_mem_region_free(pcie_osal_mem_region *desc);

/* ---- work loops ---- */
struct pcie_osal_workloop;
typedef void (*pcie_osal_work_cb)(void *arg, pcie_osal_workloop *wl);
struct pcie_osal_workloop {
    DALSYSWorkLoopHandle loop;
    DALSYSEventHandle event;
    DALSYSEventObj event_obj;
    pcie_osal_work_cb cb;
    void *arg;
};
/* A work-loop thread called name that runs cb(arg, wl) once now and at
 * every trigger of its event; a failure of the framework is fatal. */
void pcie_osal_workloop_init(pcie_osal_workloop *wl, const char *name, pcie_osal_work_cb cb, void *arg,
                             uint32_t priority);

/* ---- interrupt controller (the OSAL's DAL handle; -1 without it) ---- */
typedef void *(*pcie_osal_isr)(void *ctx);
int32_t pcie_osal_irq_register(uint32_t irq, pcie_osal_isr isr, void *ctx);
int32_t pcie_osal_irq_deregister(uint32_t irq);
int32_t pcie_osal_irq_enable(uint32_t irq);
int32_t pcie_osal_irq_disable(uint32_t irq);
/* 0 and *pending, or -1. */
int32_t pcie_osal_irq_is_pending(uint32_t irq, uint32_t *pending);

/* ---- atomic words ---- */
uint32_t pcie_osal_atomic_exchange(volatile uint32_t *word, uint32_t value);
uint32_t pcie_osal_atomic_read(volatile uint32_t *word);
void pcie_osal_atomic_set_bit(volatile uint32_t *bitmap, uint32_t bit);
void pcie_osal_atomic_clear_bit(volatile uint32_t *bitmap, uint32_t bit);
uint32_t pcie_osal_atomic_inc(volatile uint32_t *word);
uint32_t pcie_osal_atomic_dec(volatile uint32_t *word);

/* ---- logging ---- */
void pcie_osal_log_create(uint32_t slot, const char *name, uint32_t bytes, int8_t level);
/* Writes to the slot's ULog when the slot was created and its level is not
 * above the message's; nothing otherwise. */
void mhi_client_log(uint32_t slot, int8_t level, uint32_t nargs, const char *fmt, ...);
