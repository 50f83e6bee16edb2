/*
 * Interrupt controller: the local device-framework driver (device
 * 0x02000004, version 0x00010002) that serves this image's hardware
 * interrupts.
 *
 * Clients attach the device and register an ISR per interrupt number.  The
 * ISR runs in an interrupt service thread (IST): common IST k ("IST%d")
 * serves interrupts 30k..30k+29 on signal bits 0-29, or a handle's private
 * IST serves the interrupts registered through that handle.  Kora delivers
 * an interrupt as its bit on the IST's signal object; the IST acknowledges
 * it before the ISR (edge), after it (level), or leaves that to the client
 * (InterruptDone, registration flag 0x10000).
 *
 * Kora binds an interrupt to the thread that registers it, so every Kora
 * registration and deregistration happens in the IST: the client thread
 * stores the request, sets the interrupt's bit on the IST's signal and
 * waits on one of eight handshake records until the IST has done its part.
 * Bad interrupt numbers from clients are warnings with -1; resource
 * exhaustion and broken configuration stop the image (err_fatal), since the
 * image cannot serve its hardware without them.
 *
 * Locking rule: the device mutex (a recursive DALSYS sync object of the
 * device context) guards the controller state, the interrupt table, the IST
 * records and the handshake records.  ISRs run without it; client threads
 * never wait on a handshake while holding it.
 */
#include <cstdio>
#include <cstring>

#include "core/dal/dal_interrupt.h"
#include "core/dal/dal_timetick.h"
#include "core/dal/dalprop.h"
#include "core/dal/dalsys.h"
#include "core/dal/dalsys_log.h"
#include "core/err/err.h"
#include "kora/kora.h"

namespace {

constexpr uint32_t INTC_COMMON_PRIORITY = 4;
constexpr uint32_t INTC_DEFAULT_STACK = 2048;
constexpr uint32_t INTC_PRIVATE_IST_INDEX = 0x7FFFFFFF;
constexpr uint16_t INTC_FREE_SLOT = 0x7FFF;
constexpr uint32_t INTC_MAX_SPAWN_INTERRUPT = 380; /* above it no IST is spawned */
constexpr uint32_t INTC_IST_WAIT_MASK = 0x7FFFFFFF; /* bits 0-30 */
constexpr uint32_t INTC_IST_INTR_MASK = 0x3FFFFFFF; /* bits 0-29 */

/* Interrupt entry state bits. */
enum : uint8_t {
    INTF_CLIENT_DONE = 0x04,
    INTF_REGISTERED = 0x08,
    INTF_ISR_RUNNING = 0x10,
    INTF_DEREG_WAITS_ISR = 0x20,
    INTF_DEREG_REQUESTED = 0x40,
    INTF_MICRO = 0x80,
};

/* Handshake record state bits and the signal bits the IST raises. */
enum : uint8_t { HS_FREE = 0x1, HS_IN_USE = 0x2, HS_SIGNALLED = 0x4, HS_WAITING = 0x8 };
enum : uint32_t { HS_SIG_REGISTERED = 0x1, HS_SIG_DEREGISTERED = 0x2, HS_SIG_ISR_DONE = 0x4 };
constexpr uint32_t INTC_NUM_HANDSHAKES = 8;

/* The DevCfg record "INTERRUPT_CONFIG_DATA" points at. */
struct InterruptConfigType {
    uint32_t nInterruptVector;
    const char *pInterruptName;
};
struct InterruptPlatformDataType {
    const InterruptConfigType *pIRQConfigs;
    uint32_t nMaxIRQ;
};
static_assert(sizeof(InterruptConfigType) == 8 && sizeof(InterruptPlatformDataType) == 8,
              "interrupt configuration records");

struct InterruptClientCtxt;

struct InterruptISTType {
    uint32_t nISTIndex;
    kora_thread_t nThreadID;
    uint8_t *pISTStack;
    char aISTName[KORA_THREAD_NAME_LEN];
    kora_signal_t ISTSignal;
    kora_thread_attr ThreadAttr;
    uint32_t nPriority;
    uint32_t nStackSize;
    uint32_t nNumIntsServed;
    uint16_t aIntrBits[DALINTRCTRL_IST_BITS];
    InterruptClientCtxt *pOwner; /* private ISTs: the handle that made it */
};

struct InterruptStateType {
    DALISR Isr;
    DALISRCtx nParam;
    uint8_t nTrigger;
    uint8_t nFlags;
    uint32_t nCount;
    uint64_t nLastFired;
    InterruptISTType *pIST;
    uint32_t nBit;
    const char *pInterruptName;
};

struct InterruptHandshakeType {
    uint8_t nState;
    uint16_t nInterrupt;
    kora_signal_t Signal;
};

struct InterruptDevCtxt;

struct InterruptDataType {
    DalDeviceHandle *hTimetick;
    InterruptDevCtxt *pDevCtxt;
    InterruptStateType *pInterruptState;
    InterruptISTType aCommonIST[DALINTRCTRL_NUM_COMMON_IST];
    const InterruptPlatformDataType *pPlatformConfig;
    const void *pUIntCtlData;
    uint32_t nInterrupts; /* the configured n */
};

struct InterruptDevCtxt {
    DALDevCtxt head;
    DALSYSSyncObj SyncObj;
    DALSYSSyncHandle hSync;
};

struct InterruptDrvCtxt {
    DALDrvCtxt head;
    InterruptDevCtxt devs[1];
};

struct InterruptClientCtxt {
    DALClientCtxt head;
    InterruptISTType *pPrivateIST;
};

extern const DalInterruptController g_intc_vtbl;

InterruptDrvCtxt g_drv = {{nullptr, nullptr, 1, sizeof(InterruptDevCtxt), 0, 0}, {}};
InterruptDataType *g_intc;
InterruptHandshakeType g_handshake[INTC_NUM_HANDSHAKES];

/* ---- helpers ----------------------------------------------------------------- */

void intc_lock() { DALSYS_SyncEnter(g_drv.devs[0].hSync); }
void intc_unlock() { DALSYS_SyncLeave(g_drv.devs[0].hSync); }

void intc_warn(const char *fmt, uint32_t a = 0, uint32_t b = 0)
{
    DALSYS_LogEvent(DALINTRCTRL_DEVICE_ID, DALSYS_LOGEVENT_WARNING, fmt, a, b);
}

bool intc_valid(uint32_t intr)
{
    return g_intc != nullptr && intr != DALINTRCTRL_INVALID_INTERRUPT && intr < g_intc->nInterrupts;
}

bool trigger_is_edge(uint8_t t) { return t == DALINTRCTRL_TRIGGER_RISING || t == DALINTRCTRL_TRIGGER_FALLING; }
bool trigger_is_level(uint8_t t) { return t == DALINTRCTRL_TRIGGER_HIGH || t == DALINTRCTRL_TRIGGER_LOW; }

/* The micro interrupt controller: this image has none that does work. */
DALResult uintc_init(const void *) { return DAL_SUCCESS; }
DALResult uintc_register(uint32_t, DALISR, DALISRCtx, uint32_t) { return DAL_SUCCESS; }
DALResult uintc_deregister(uint32_t) { return DAL_SUCCESS; }
DALResult uintc_status(uint32_t) { return DAL_SUCCESS; }
DALResult uintc_trigger(uint32_t) { return DAL_SUCCESS; }

/* Trigger code 2-5 to Kora's (sensitivity, polarity). */
DALResult intc_set_kora_trigger(uint32_t intr, uint32_t trigger)
{
    if (trigger < DALINTRCTRL_TRIGGER_HIGH || trigger > DALINTRCTRL_TRIGGER_FALLING)
        return DAL_ERROR;
    uint32_t code = trigger - DALINTRCTRL_TRIGGER_HIGH;
    if (kora_intr_set_trigger_config(intr, code >> 1, code & 1) != KORA_EOK) {
        intc_warn("Interrupt Controller: Kora Could not set the trigger for interrupt %d", intr);
        return DAL_ERROR;
    }
    return DAL_SUCCESS;
}

/* ---- handshake records (device mutex held) ------------------------------------ */

void handshake_init()
{
    for (InterruptHandshakeType &hs : g_handshake) {
        hs.nState = HS_FREE;
        hs.nInterrupt = INTC_FREE_SLOT;
        kora_signal_init(&hs.Signal);
    }
}

InterruptHandshakeType *handshake_reserve(uint32_t intr)
{
    for (InterruptHandshakeType &hs : g_handshake) {
        if (!(hs.nState & HS_FREE))
            continue;
        hs.nState = HS_IN_USE;
        hs.nInterrupt = (uint16_t)intr;
        kora_signal_clear(&hs.Signal, 0xFFFFFFFFu);
        return &hs;
    }
    ERR_FATAL_AT(200, "InterruptController Unhandled Event!!! Event: %d Function: %d Vector: %d", 0, 0, intr);
}

void handshake_signal(uint32_t intr, uint32_t sig)
{
    for (InterruptHandshakeType &hs : g_handshake) {
        if ((hs.nState & HS_IN_USE) && hs.nInterrupt == intr) {
            hs.nState |= HS_SIGNALLED;
            kora_signal_set(&hs.Signal, sig);
            return;
        }
    }
}

/* Called without the device mutex: the IST needs it to answer. */
void handshake_wait(InterruptHandshakeType *hs, uint32_t sig)
{
    intc_lock();
    hs->nState |= HS_WAITING;
    intc_unlock();
    kora_signal_wait(&hs->Signal, sig);
    kora_signal_clear(&hs->Signal, sig);
    intc_lock();
    hs->nState &= (uint8_t)~(HS_WAITING | HS_SIGNALLED);
    intc_unlock();
}

void handshake_release(InterruptHandshakeType *hs)
{
    intc_lock();
    hs->nState = HS_FREE;
    hs->nInterrupt = INTC_FREE_SLOT;
    intc_unlock();
}

/* ---- the IST ----------------------------------------------------------------------- */

uint64_t intc_now()
{
    DalTimetickTime64Type t = 0;
    if (g_intc->hTimetick != nullptr && DalTimetick_GetTimetick64(g_intc->hTimetick, &t) == DAL_SUCCESS)
        return t;
    return kora_timer_get_ticks();
}

/* Kora deregistration of a withdrawn interrupt.  Mutex held.  True when
 * the IST is a private one left without interrupts: its loop ends. */
bool ist_deregister(InterruptISTType *ist, uint32_t intr, uint32_t bit)
{
    if (kora_intr_deregister(intr) != KORA_EOK)
        ERR_FATAL_AT(277, "InterruptController failed to deregister interrupt %d", intr, 0, 0);
    bool last = ist->nISTIndex == INTC_PRIVATE_IST_INDEX && ist->nNumIntsServed == 1;
    handshake_signal(intr, HS_SIG_DEREGISTERED);
    kora_signal_clear(&ist->ISTSignal, 1u << bit);
    return last;
}

/* Kora registration of a newly stored interrupt.  Mutex held. */
void ist_register(InterruptISTType *ist, InterruptStateType *e, uint32_t intr, uint32_t bit)
{
    intc_ist_before_register(&ist->ISTSignal);
    if (kora_intr_register(intr, &ist->ISTSignal, 1u << bit) != KORA_EOK)
        ERR_FATAL_AT(322, "InterruptController failed to register interrupt %d", intr, 0, 0);
    handshake_signal(intr, HS_SIG_REGISTERED);
    kora_signal_clear(&ist->ISTSignal, 1u << bit);
    e->nFlags |= INTF_REGISTERED;
}

/* One delivery: acknowledge and run the ISR.  Entered with the mutex held,
 * returns with it held. */
void ist_serve(InterruptISTType *ist, InterruptStateType *e, uint32_t intr, uint32_t bit)
{
    if (e->nFlags & INTF_ISR_RUNNING)
        ERR_FATAL_AT(
            347, "Interrupt Controller: the interrupt is already being processed from the KORA Kernel", intr, 0, 0);
    kora_signal_clear(&ist->ISTSignal, 1u << bit);
    bool client_done = (e->nFlags & INTF_CLIENT_DONE) != 0;
    if (!client_done && trigger_is_edge(e->nTrigger) && kora_intr_ack(intr) != KORA_EOK)
        return;
    DALISR isr = e->Isr;
    DALISRCtx ctx = e->nParam;
    if (isr == nullptr)
        ERR_FATAL_AT(
            2204, "Interrupt Controller: Interrupt does not have a client registered for interrupt %d", intr, 0, 0);
    e->nFlags |= INTF_ISR_RUNNING;
    intc_unlock();
    isr(ctx);
    intc_lock();
    e->nFlags &= (uint8_t)~INTF_ISR_RUNNING;
    if (e->nFlags & INTF_DEREG_WAITS_ISR) {
        e->nFlags &= (uint8_t)~INTF_DEREG_WAITS_ISR;
        handshake_signal(intr, HS_SIG_ISR_DONE);
    }
    e->nCount++;
    e->nLastFired = intc_now();
    if (e->Isr == nullptr)
        intc_warn("Interrupt Controller: Interrupt does not have a client registered for %d", intr);
    if (!client_done && trigger_is_level(e->nTrigger))
        kora_intr_ack(intr);
}

void ist_main(void *arg)
{
    InterruptISTType *ist = static_cast<InterruptISTType *>(arg);
    if (ist == nullptr)
        ERR_FATAL_AT(241, "InterruptController failed in IST", 0, 0, 0);
    ist->nThreadID = kora_thread_get_id();
    for (;;) {
        uint32_t bits = kora_signal_wait(&ist->ISTSignal, INTC_IST_WAIT_MASK) & INTC_IST_INTR_MASK;
        if (bits == 0) {
            kora_signal_clear(&ist->ISTSignal, ~INTC_IST_INTR_MASK);
            continue;
        }
        uint32_t bit = (uint32_t)__builtin_ctz(bits);
        intc_lock();
        uint32_t intr = ist->aIntrBits[bit];
        if (intr == INTC_FREE_SLOT || intr >= g_intc->nInterrupts) {
            kora_signal_clear(&ist->ISTSignal, 1u << bit);
            intc_unlock();
            continue;
        }
        InterruptStateType *e = &g_intc->pInterruptState[intr];
        if (e->nFlags & INTF_DEREG_REQUESTED) {
            bool last = ist_deregister(ist, intr, bit);
            intc_unlock();
            if (last)
                return;
            continue;
        }
        if (!(e->nFlags & INTF_REGISTERED))
            ist_register(ist, e, intr, bit);
        else
            ist_serve(ist, e, intr, bit);
        intc_unlock();
    }
}

/* Stack, name, signal and thread of an IST that has none.  Mutex held. */
void ist_spawn(InterruptISTType *ist, const char *name, uint32_t intr)
{
    void *mem = nullptr;
    if (DALSYS_Malloc(ist->nStackSize, &mem) != DAL_SUCCESS || mem == nullptr) {
        intc_warn("InterruptController: Failed to allocated memory of size %d for IST stack", ist->nStackSize);
        ERR_FATAL_AT(572, "InterruptController Fatal error allocating stack", ist->nStackSize, 0, 0);
    }
    ist->pISTStack = static_cast<uint8_t *>(mem);
    if (name != nullptr)
        snprintf(ist->aISTName, sizeof ist->aISTName, "%s", name);
    else
        snprintf(ist->aISTName, sizeof ist->aISTName, "IST%d", (int)ist->nISTIndex);
    kora_signal_init(&ist->ISTSignal);
    uintptr_t start = ((uintptr_t)ist->pISTStack + 7u) & ~(uintptr_t)7u;
    uint32_t usable = (ist->nStackSize - (uint32_t)(start - (uintptr_t)ist->pISTStack)) & ~7u;
    kora_thread_attr_init(&ist->ThreadAttr);
    kora_thread_attr_set_name(&ist->ThreadAttr, ist->aISTName);
    kora_thread_attr_set_priority(&ist->ThreadAttr, (int32_t)ist->nPriority);
    kora_thread_attr_set_stack(&ist->ThreadAttr, (void *)start, usable);
    if (kora_thread_create(&ist->nThreadID, &ist->ThreadAttr, ist_main, ist) != KORA_EOK) {
        kora_signal_destroy(&ist->ISTSignal);
        DALSYS_Free(ist->pISTStack);
        ist->pISTStack = nullptr;
        ERR_FATAL_AT(
            1005,
            "Interrupt Controller: could not t spawn an IST thread for interrupt registration for interrupt %d",
            intr,
            0,
            0);
    }
}

/* The private IST of a handle, created on its first use.  Mutex held. */
InterruptISTType *private_ist(InterruptClientCtxt *client, uint32_t flags)
{
    if (client->pPrivateIST != nullptr)
        return client->pPrivateIST;
    void *mem = nullptr;
    if (DALSYS_Malloc(sizeof(InterruptISTType), &mem) != DAL_SUCCESS || mem == nullptr) {
        intc_warn("InterruptController: Failed to allocated memory of size %d for ISTData",
                  (uint32_t)sizeof(InterruptISTType));
        ERR_FATAL_AT(951, "InterruptController Fatal error allocating IST data", 0, 0, 0);
    }
    InterruptISTType *ist = static_cast<InterruptISTType *>(mem);
    memset(ist, 0, sizeof *ist);
    ist->nISTIndex = INTC_PRIVATE_IST_INDEX;
    for (uint16_t &slot : ist->aIntrBits)
        slot = INTC_FREE_SLOT;
    uint32_t n = flags >> DALINTRCTRL_FLAG_PRIO_SHIFT;
    ist->nPriority = (n >= 1 && n <= 7) ? 8 - n : INTC_COMMON_PRIORITY;
    uint32_t kb = (flags & DALINTRCTRL_FLAG_STACK_KB_MASK) >> 4;
    ist->nStackSize = kb != 0 ? kb * 1024 : INTC_DEFAULT_STACK;
    ist->pOwner = client;
    client->pPrivateIST = ist;
    return ist;
}

/* The IST and bit that serve intr.  Mutex held. */
InterruptISTType *choose_ist(InterruptClientCtxt *client, uint32_t intr, uint32_t flags, uint32_t *bit)
{
    if (!(flags & DALINTRCTRL_FLAG_PRIVATE_IST)) {
        InterruptISTType *ist = &g_intc->aCommonIST[intr / DALINTRCTRL_IST_BITS];
        *bit = intr % DALINTRCTRL_IST_BITS;
        if (ist->pISTStack == nullptr)
            ist->nISTIndex = intr / DALINTRCTRL_IST_BITS;
        return ist;
    }
    InterruptISTType *ist = private_ist(client, flags);
    for (uint32_t b = 0; b < DALINTRCTRL_IST_BITS; b++) {
        if (ist->aIntrBits[b] == INTC_FREE_SLOT) {
            *bit = b;
            return ist;
        }
    }
    ERR_FATAL("InterruptController_RegisterISR : Interrupt Vector %d could not be registered for private IST",
              intr, 0, 0);
}

DALResult InterruptController_RegisterISR(InterruptClientCtxt *client, uint32_t intr, DALISR isr,
                                          DALISRCtx ctx, uint32_t flags, const char *ist_name)
{
    if (!intc_valid(intr) || isr == nullptr) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not Register Interrupt");
        return DAL_ERROR;
    }
    intc_lock();
    InterruptStateType *e = &g_intc->pInterruptState[intr];
    if (e->Isr != nullptr) {
        DALSYS_LogEvent(DALINTRCTRL_DEVICE_ID, DALSYS_LOGEVENT_ERROR,
                        "InterruptController_RegisterISR : Interrupt vector %d already registered and active!",
                        intr);
        ERR_FATAL("InterruptController_RegisterISR : Interrupt vector %d already registered and active!",
                  intr, 0, 0);
    }
    /* Checked before a common IST is chosen by intr / 30: beyond 389 that
     * would index past the 13 common records. */
    if (intr > INTC_MAX_SPAWN_INTERRUPT)
        ERR_FATAL_AT(
            1005,
            "Interrupt Controller: could not t spawn an IST thread for interrupt registration for interrupt %d",
            intr,
            0,
            0);
    uint32_t trigger = flags & DALINTRCTRL_FLAG_TRIGGER_MASK;
    if (intc_set_kora_trigger(intr, trigger) != DAL_SUCCESS)
        intc_warn("InterruptController_RegisterISR : Could not set Interrupt trigger for interrupt %d", intr);
    if (flags & DALINTRCTRL_FLAG_CLIENT_DONE)
        e->nFlags |= INTF_CLIENT_DONE;
    if (g_intc->pUIntCtlData != nullptr && (flags & DALINTRCTRL_FLAG_MICRO)) {
        e->nFlags |= INTF_MICRO;
        DALResult r = uintc_register(intr, isr, ctx, flags);
        intc_unlock();
        return r;
    }
    e->Isr = isr;
    e->nParam = ctx;
    e->nTrigger = (uint8_t)trigger;
    uint32_t bit = 0;
    InterruptISTType *ist = choose_ist(client, intr, flags, &bit);
    ist->aIntrBits[bit] = (uint16_t)intr;
    ist->nNumIntsServed++;
    e->pIST = ist;
    e->nBit = bit;
    InterruptHandshakeType *hs = handshake_reserve(intr);
    if (ist->pISTStack == nullptr)
        ist_spawn(ist, ist_name, intr);
    kora_signal_set(&ist->ISTSignal, 1u << bit);
    intc_unlock();
    handshake_wait(hs, HS_SIG_REGISTERED);
    handshake_release(hs);
    return DAL_SUCCESS;
}

/* A private IST whose loop has ended: join it and free it. */
void private_ist_free(InterruptISTType *ist)
{
    kora_thread_join(ist->nThreadID, nullptr);
    kora_signal_destroy(&ist->ISTSignal);
    DALSYS_Free(ist->pISTStack);
    DALSYS_Free(ist);
}

DALResult InterruptController_Unregister(uint32_t intr)
{
    if (!intc_valid(intr)) {
        intc_warn("Interrupt Controller: Invalid interrupt data. Could not Unregister Interrupt %d", intr);
        return DAL_ERROR;
    }
    intc_lock();
    InterruptStateType *e = &g_intc->pInterruptState[intr];
    if (e->nFlags & INTF_MICRO) {
        e->nFlags &= (uint8_t)~(INTF_MICRO | INTF_CLIENT_DONE);
        intc_unlock();
        return uintc_deregister(intr);
    }
    /* A second deregistration while one waits would wait on a handshake the
     * IST answers once. */
    if (!(e->nFlags & INTF_REGISTERED) || (e->nFlags & INTF_DEREG_REQUESTED)) {
        intc_warn("Interrupt Controller: Failed to unregister : Interrupt was not registered for %d", intr);
        if (!(e->nFlags & INTF_REGISTERED) && e->pIST == nullptr) {
            e->Isr = nullptr;
            e->nParam = nullptr;
            e->nTrigger = 0;
        }
        intc_unlock();
        return DAL_ERROR;
    }
    /* From its own ISR the wait for the ISR's end would never end. */
    if ((e->nFlags & INTF_ISR_RUNNING) && e->pIST->nThreadID == kora_thread_get_id()) {
        intc_warn("Interrupt Controller: Failed to unregister : Interrupt was not registered for %d", intr);
        intc_unlock();
        return DAL_ERROR;
    }
    InterruptHandshakeType *hs = handshake_reserve(intr);
    if (e->nFlags & INTF_ISR_RUNNING) {
        e->nFlags |= INTF_DEREG_WAITS_ISR;
        intc_unlock();
        handshake_wait(hs, HS_SIG_ISR_DONE);
        intc_lock();
    }
    InterruptISTType *ist = e->pIST;
    uint32_t bit = e->nBit;
    e->nFlags |= INTF_DEREG_REQUESTED;
    kora_signal_set(&ist->ISTSignal, 1u << bit);
    intc_unlock();
    handshake_wait(hs, HS_SIG_DEREGISTERED);
    handshake_release(hs);

    intc_lock();
    e->Isr = nullptr;
    e->nParam = nullptr;
    e->nTrigger = 0;
    ist->aIntrBits[bit] = INTC_FREE_SLOT;
    ist->nNumIntsServed--;
    bool free_ist = ist->nISTIndex == INTC_PRIVATE_IST_INDEX && ist->nNumIntsServed == 0;
    if (free_ist && ist->pOwner != nullptr)
        ist->pOwner->pPrivateIST = nullptr;
    e->nFlags &= (uint8_t)~(INTF_CLIENT_DONE | INTF_REGISTERED | INTF_DEREG_REQUESTED);
    e->pIST = nullptr;
    intc_unlock();
    if (free_ist)
        private_ist_free(ist);
    return DAL_SUCCESS;
}

/* ---- controller initialisation ------------------------------------------------- */

void common_ist_init(InterruptISTType *ist)
{
    ist->nPriority = INTC_COMMON_PRIORITY;
    ist->nStackSize = INTC_DEFAULT_STACK;
    for (uint16_t &slot : ist->aIntrBits)
        slot = INTC_FREE_SLOT;
}

const InterruptPlatformDataType *read_config(DALDevCtxt *dev, const void **micro)
{
    dalprop_handle ph = {};
    dalprop_var var = {};
    *micro = nullptr;
    if (dalprop_get_handle(dev->DevId, &ph) != 0 ||
        dalprop_get_value(&ph, "INTERRUPT_CONFIG_DATA", 0, &var) != 0)
        ERR_FATAL_AT(1889, "Interrupt Controller: could not get configuration data for Device", dev->DevId, 0, 0);
    const InterruptPlatformDataType *cfg = static_cast<const InterruptPlatformDataType *>(var.Val.pStruct);
    dalprop_var uvar = {};
    if (dalprop_get_value(&ph, "UINTERRUPT_CONTROLLER", 0, &uvar) == 0)
        *micro = uvar.Val.pStruct != nullptr ? uvar.Val.pStruct : &g_drv;
    return cfg;
}

/* Names of the configured interrupts, in list order.  Numbers outside the
 * table are skipped: the list is build input, not trusted to match n. */
void copy_names(InterruptDataType *d)
{
    const InterruptConfigType *c = d->pPlatformConfig->pIRQConfigs;
    if (c == nullptr)
        return;
    for (; c->nInterruptVector != DALINTRCTRL_INVALID_INTERRUPT; c++)
        if (c->nInterruptVector < d->nInterrupts)
            d->pInterruptState[c->nInterruptVector].pInterruptName = c->pInterruptName;
}

DALResult InterruptController_DeviceInit(InterruptClientCtxt *client)
{
    InterruptDevCtxt *dev = reinterpret_cast<InterruptDevCtxt *>(client->head.pDALDevCtxt);
    if (dev->hSync == nullptr)
        DALSYS_SyncCreate(DALSYS_SYNC_ATTR_RESOURCE, &dev->hSync, &dev->SyncObj);
    intc_lock();
    /* The state lives for the image: a later first client finds it. */
    if (g_intc != nullptr) {
        intc_unlock();
        return DAL_SUCCESS;
    }
    const void *micro = nullptr;
    const InterruptPlatformDataType *cfg = read_config(&dev->head, &micro);
    void *mem = nullptr;
    if (DALSYS_Malloc(sizeof(InterruptDataType), &mem) != DAL_SUCCESS || mem == nullptr) {
        intc_warn("InterruptController: Failed to allocated memory of size %d for interrupt data structure",
                  (uint32_t)sizeof(InterruptDataType));
        ERR_FATAL_AT(1877, "Interrupt Controller: could not allocate data for InterruptController", 0, 0, 0);
    }
    InterruptDataType *d = static_cast<InterruptDataType *>(mem);
    memset(d, 0, sizeof *d);
    if (cfg == nullptr)
        ERR_FATAL_AT(1895, "Interrupt Controller: Target Config data is corrupt.", 0, 0, 0);
    if (cfg->nMaxIRQ == 0)
        ERR_FATAL_AT(1917, "Interrupt Controller: Max IRQ number is corrupt.", 0, 0, 0);
    uint32_t bytes = cfg->nMaxIRQ * (uint32_t)sizeof(InterruptStateType);
    if (cfg->nMaxIRQ > 0xFFFFFFFFu / sizeof(InterruptStateType) ||
        DALSYS_Malloc(bytes, &mem) != DAL_SUCCESS || mem == nullptr) {
        intc_warn("InterruptController: Failed to allocated memory of size %d for interrupt state table", bytes);
        ERR_FATAL_AT(1905, "Interrupt Controller: could not allocate state data for InterruptController", 0, 0, 0);
    }
    memset(mem, 0, bytes);
    d->pInterruptState = static_cast<InterruptStateType *>(mem);
    d->pDevCtxt = dev;
    d->pPlatformConfig = cfg;
    d->nInterrupts = cfg->nMaxIRQ;
    d->pUIntCtlData = micro;
    if (micro != nullptr)
        uintc_init(micro);
    for (InterruptISTType &ist : d->aCommonIST)
        common_ist_init(&ist);
    copy_names(d);
    handshake_init();
    g_intc = d;
    DALResult r = DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &d->hTimetick);
    intc_unlock();
    return r == DAL_SUCCESS ? DAL_SUCCESS : DAL_ERROR;
}

/* ---- interface table ---------------------------------------------------------- */

InterruptClientCtxt *client_of(DalDeviceHandle *h)
{
    return static_cast<InterruptClientCtxt *>(DalDevice_Handle(h)->pClientCtxt);
}

bool dom_ok(uint32_t dom) { return dom == DAL_CALLER_LOCAL; }

DALResult intc_attach(const char *, DALDEVICEID id, DalDeviceHandle **out, uint32_t)
{
    if (out == nullptr)
        return DAL_ERROR;
    *out = nullptr;
    void *mem = nullptr;
    if (DALSYS_Malloc(sizeof(InterruptClientCtxt), &mem) != DAL_SUCCESS || mem == nullptr)
        return DAL_ERROR;
    InterruptClientCtxt *client = static_cast<InterruptClientCtxt *>(mem);
    memset(client, 0, sizeof *client);
    if (DALFW_AttachToDevice(id, &g_drv.head, &client->head) != DAL_SUCCESS) {
        DALSYS_Free(client);
        return DAL_ERROR;
    }
    client->head.DalDevHandle = {DALDEVICE_LOCAL_HANDLE_ID, &g_intc_vtbl.DalDeviceOps, client,
                                 DAL_LOCAL_VTBL_LEN};
    DALFW_AddRef(&client->head);
    *out = &client->head.DalDevHandle;
    return DAL_SUCCESS;
}

DALResult intc_detach(uint32_t dom, DalDeviceHandle *h)
{
    if (!dom_ok(dom))
        return 0;
    InterruptClientCtxt *client = client_of(h);
    uint32_t left = DALFW_Release(&client->head, DalDevice_Handle(h));
    /* A private IST still serving keeps its owner's context. */
    if (left == 0 && client->pPrivateIST == nullptr)
        DALSYS_Free(client);
    return (DALResult)left;
}

DALResult intc_init(uint32_t dom, DalDeviceHandle *h)
{
    return dom_ok(dom) ? InterruptController_DeviceInit(client_of(h)) : DAL_ERROR;
}

DALResult intc_zero(uint32_t dom, DalDeviceHandle *) { return dom_ok(dom) ? DAL_SUCCESS : DAL_ERROR; }
DALResult intc_unsupported(uint32_t, DalDeviceHandle *) { return DAL_ERROR; }
DALResult intc_open(uint32_t dom, DalDeviceHandle *, uint32_t) { return dom_ok(dom) ? DAL_SUCCESS : DAL_ERROR; }

DALResult intc_info(uint32_t dom, DalDeviceHandle *, DalDeviceInfo *info, uint32_t)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (info != nullptr)
        info->Version = DALINTRCTRL_VERSION;
    return DAL_SUCCESS;
}

DALResult intc_power_event(uint32_t dom, DalDeviceHandle *, uint32_t, uint32_t)
{
    return dom_ok(dom) ? DAL_SUCCESS : DAL_ERROR;
}

DALResult intc_sys_request(uint32_t, DalDeviceHandle *, uint32_t, const void *, uint32_t, void *,
                           uint32_t, uint32_t *)
{
    return DAL_ERROR;
}

DALResult intc_register_isr(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, DALISR isr,
                            DALISRCtx ctx, uint32_t flags)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    return InterruptController_RegisterISR(client_of(h), intr, isr, ctx,
                                           flags & ~DALINTRCTRL_FLAG_PRIVATE_IST, nullptr);
}

DALResult intc_register_ist(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, DALISR isr,
                            DALISRCtx ctx, uint32_t flags, const char *name)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    return InterruptController_RegisterISR(client_of(h), intr, isr, ctx,
                                           flags | DALINTRCTRL_FLAG_PRIVATE_IST, name);
}

DALResult intc_unregister(uint32_t dom, DalDeviceHandle *, DALInterruptID intr)
{
    return dom_ok(dom) ? InterruptController_Unregister(intr) : DAL_ERROR;
}

DALResult intc_done(uint32_t dom, DalDeviceHandle *, DALInterruptID intr)
{
    if (!dom_ok(dom) || !intc_valid(intr))
        return DAL_ERROR;
    intc_lock();
    DALResult r = DAL_ERROR;
    if (g_intc->pInterruptState[intr].nFlags & INTF_CLIENT_DONE) {
        int rc = kora_intr_ack(intr);
        if (rc == KORA_EOK)
            r = DAL_SUCCESS;
        else
            intc_warn("InterruptDone: Kora failed to ACK the interrupt %d, with RC %d", intr, (uint32_t)rc);
    }
    intc_unlock();
    return r;
}

DALResult intc_trigger(uint32_t dom, DalDeviceHandle *, DALInterruptID intr)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (!intc_valid(intr)) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not Disable interrupt %d.", intr);
        return DAL_ERROR;
    }
    intc_lock();
    InterruptStateType *e = &g_intc->pInterruptState[intr];
    DALResult r = DAL_SUCCESS;
    if (e->nFlags & INTF_MICRO)
        r = uintc_trigger(intr);
    else if ((e->nFlags & INTF_REGISTERED) && trigger_is_level(e->nTrigger))
        kora_signal_set(&e->pIST->ISTSignal, 1u << e->nBit);
    else if (kora_intr_raise(intr) != KORA_EOK)
        r = DAL_ERROR;
    intc_unlock();
    return r;
}

DALResult intc_clear(uint32_t dom, DalDeviceHandle *, DALInterruptID intr)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (!intc_valid(intr)) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not clear %d", intr);
        return DAL_ERROR;
    }
    if (kora_intr_clear(intr) != KORA_EOK)
        intc_warn("Interrupt Controller: Could not clear interrupt %d in KORA", intr);
    return DAL_SUCCESS;
}

/* Kora's status of intr: 1 raised, 0 not, -1 the query failed. */
int kora_status(uint32_t intr)
{
    int st = 0;
    return kora_intr_status(intr, &st) == KORA_EOK ? (st == 1 ? 1 : 0) : -1;
}

DALResult intc_status(uint32_t dom, DalDeviceHandle *, DALInterruptID intr)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    int st = -1;
    if (intc_valid(intr)) {
        intc_lock();
        bool micro = (g_intc->pInterruptState[intr].nFlags & INTF_MICRO) != 0;
        intc_unlock();
        if (micro)
            return uintc_status(intr);
        st = kora_status(intr);
    }
    if (st < 0)
        intc_warn("Interrupt Controller: Invalid interrupt %d. Could not get its status.", intr);
    return st == 1 ? DAL_SUCCESS : DAL_ERROR;
}

/* From the interrupt's own IST: Kora takes a new trigger only on an
 * interrupt that is not registered, so re-register around it. */
void set_trigger_in_ist(InterruptStateType *e, uint32_t intr, uint32_t trigger)
{
    if (kora_intr_deregister(intr) != KORA_EOK)
        intc_warn("Interrupt Controller: Kora Could not set the trigger for interrupt %d", intr);
    if (intc_set_kora_trigger(intr, trigger) != DAL_SUCCESS)
        intc_warn("Interrupt Controller:Could not set the trigger using kora API for %d", intr);
    kora_intr_register(intr, &e->pIST->ISTSignal, 1u << e->nBit);
    e->nTrigger = (uint8_t)trigger;
}

DALResult intc_set_trigger(uint32_t dom, DalDeviceHandle *, DALInterruptID intr, uint32_t trigger)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (!intc_valid(intr)) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not set the trigger for %d", intr);
        return DAL_ERROR;
    }
    intc_lock();
    InterruptStateType *e = &g_intc->pInterruptState[intr];
    if (e->nFlags & INTF_REGISTERED) {
        if (e->pIST->nThreadID == kora_thread_get_id())
            set_trigger_in_ist(e, intr, trigger);
        else
            e->nTrigger = (uint8_t)trigger;
    } else if (intc_set_kora_trigger(intr, trigger) == DAL_SUCCESS) {
        e->nTrigger = (uint8_t)trigger;
    }
    intc_unlock();
    return DAL_SUCCESS;
}

DALResult intc_is_pending(uint32_t dom, DalDeviceHandle *, DALInterruptID intr, uint32_t *state)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (!intc_valid(intr) || state == nullptr) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not get its pending status for %d.", intr);
        return DAL_ERROR;
    }
    intc_lock();
    bool registered = (g_intc->pInterruptState[intr].nFlags & INTF_REGISTERED) != 0;
    *state = registered && kora_status(intr) == 1 ? 1 : 0;
    intc_unlock();
    return DAL_SUCCESS;
}

DALResult intc_is_enabled(uint32_t dom, DalDeviceHandle *, DALInterruptID intr, uint32_t *state)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    if (!intc_valid(intr) || state == nullptr) {
        intc_warn("Interrupt Controller: Invalid interrupt. Could not get enabled status for %d.", intr);
        return DAL_ERROR;
    }
    intc_lock();
    *state = (g_intc->pInterruptState[intr].nFlags & INTF_REGISTERED) ? 1 : 0;
    intc_unlock();
    return DAL_SUCCESS;
}

/* Bounded by the table as well as by the controller's span: a
 * configuration with fewer interrupts has no entries beyond its n. */
DALResult intc_is_any_pending(uint32_t dom, DalDeviceHandle *, uint32_t *state)
{
    if (!dom_ok(dom) || state == nullptr || g_intc == nullptr)
        return DAL_ERROR;
    *state = 0;
    intc_lock();
    uint32_t end = g_intc->nInterrupts < DALINTRCTRL_MAX_INTERRUPTS ? g_intc->nInterrupts
                                                                      : DALINTRCTRL_MAX_INTERRUPTS;
    DALResult r = DAL_SUCCESS;
    for (uint32_t i = 0; i < end; i++) {
        if (!(g_intc->pInterruptState[i].nFlags & INTF_REGISTERED))
            continue;
        int st = kora_status(i);
        if (st < 0) {
            intc_warn("Interrupt Controller: Invalid interrupt. Could not get pending status for %d.", i);
            r = DAL_ERROR;
            break;
        }
        if (st == 1) {
            *state = 1;
            break;
        }
    }
    intc_unlock();
    return r;
}

DALResult intc_get_trigger(uint32_t dom, DalDeviceHandle *, DALInterruptID intr, uint32_t *trigger)
{
    if (!dom_ok(dom))
        return DAL_ERROR;
    uint32_t sens = 0, pol = 0;
    if (!intc_valid(intr) || trigger == nullptr || kora_intr_get_trigger_config(intr, &sens, &pol) != KORA_EOK) {
        intc_warn("Interrupt Controller: Invalid interrupt data Could not get the trigger for %d", intr);
        return DAL_ERROR;
    }
    *trigger = DALINTRCTRL_TRIGGER_HIGH + (sens << 1) + pol;
    return DAL_SUCCESS;
}

DALResult intc_get_id(uint32_t dom, DalDeviceHandle *, const char *name, DALInterruptID *intr)
{
    if (!dom_ok(dom) || intr == nullptr)
        return DAL_ERROR;
    *intr = DALINTRCTRL_INVALID_INTERRUPT;
    if (name == nullptr || g_intc == nullptr)
        return DAL_ERROR;
    for (uint32_t i = 0; i < g_intc->nInterrupts; i++) {
        const char *n = g_intc->pInterruptState[i].pInterruptName;
        if (n != nullptr && strcmp(n, name) == 0) {
            *intr = i;
            return DAL_SUCCESS;
        }
    }
    return DAL_ERROR;
}

const DALDEVICEID g_intc_ids[] = {DALINTRCTRL_DEVICE_ID};

const DalInterruptController g_intc_vtbl = {
    {intc_attach, intc_detach, intc_init, intc_zero, intc_open, intc_zero, intc_info,
     intc_power_event, intc_sys_request},
    intc_register_isr,
    intc_register_ist,
    intc_unsupported,
    intc_unregister,
    intc_done,
    intc_unsupported,
    intc_zero,
    intc_trigger,
    intc_clear,
    intc_status,
    intc_unsupported,
    intc_set_trigger,
    intc_is_pending,
    intc_is_enabled,
    intc_zero,
    intc_is_any_pending,
    intc_zero,
    intc_zero,
    intc_get_trigger,
    intc_get_id,
    intc_zero,
};

}  // namespace

const DALREG_DriverInfo DALInterruptController_DriverInfo = {intc_attach, 1, g_intc_ids};

DalDeviceHandle *DALInterruptController_SystemTimerHandle(void)
{
    return g_intc != nullptr ? g_intc->hTimetick : nullptr;
}
