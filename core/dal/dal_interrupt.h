/*
 * Client calls of the interrupt controller (device 0x02000004), the local
 * device-framework driver that serves this image's hardware interrupts.
 *
 * A client attaches the device (DAL_DeviceAttach or DAL_DeviceAttachEx
 * with DALINTRCTRL_VERSION), then registers an interrupt service routine
 * per interrupt number.  The ISR runs in an interrupt service thread (IST):
 * one of the 13 common ISTs "IST%d" (IST k serves interrupts 30k..30k+29),
 * or the private IST of the handle it was registered through.  Callers run
 * on any thread except where noted; registration and deregistration block
 * until the IST has done its part with the kernel.
 *
 * These wrappers call through the handle's interface slots; every
 * operation gets the caller domain DAL_CALLER_LOCAL.  Results: 0, or -1
 * (with a warning in the DALSYS log for a bad interrupt number).
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"

#define DALINTRCTRL_DEVICE_ID 0x02000004u
#define DALINTRCTRL_VERSION 0x00010002u
/* The interrupt numbers the controller serves at most (13 common ISTs of
 * 30 bits less the last ten), and the common IST count. */
#define DALINTRCTRL_MAX_INTERRUPTS 380u
#define DALINTRCTRL_NUM_COMMON_IST 13u
#define DALINTRCTRL_IST_BITS 30u
/* "No interrupt": also the end mark of the configured name list. */
#define DALINTRCTRL_INVALID_INTERRUPT 0x7FFFFFFFu

typedef uint32_t DALInterruptID;
typedef void *DALISRCtx;
/* An ISR: runs on its IST thread, without the controller's lock. */
typedef void *(*DALISR)(DALISRCtx ctx);

/* Trigger codes (flags bits 0-2, and the set/get trigger value). */
enum {
    DALINTRCTRL_TRIGGER_HIGH = 2,    /* level, active high */
    DALINTRCTRL_TRIGGER_LOW = 3,     /* level, active low */
    DALINTRCTRL_TRIGGER_RISING = 4,  /* edge */
    DALINTRCTRL_TRIGGER_FALLING = 5, /* edge */
};

/* Registration flags. */
#define DALINTRCTRL_FLAG_TRIGGER_MASK 0x7u
#define DALINTRCTRL_FLAG_STACK_KB_MASK 0xF0u    /* private IST stack in KiB (0: 2048 bytes) */
#define DALINTRCTRL_FLAG_MICRO 0x100u           /* serve through the micro controller */
#define DALINTRCTRL_FLAG_CLIENT_DONE 0x10000u   /* client acknowledges via InterruptDone */
#define DALINTRCTRL_FLAG_PRIVATE_IST 0x20000u   /* set by the private-IST registration */
#define DALINTRCTRL_FLAG_PRIO_SHIFT 24u         /* n = 1..7: private IST Kora priority 8 - n */

/* The device's interface table: the nine standard slots, then slots 9-29.
 * Slots marked unsupported return -1, no-operation slots 0. */
struct DalInterruptController {
    DalDevice DalDeviceOps; /* slots 0-8 */
    DALResult (*RegisterISR)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, /* 9 */
                             DALISR isr, DALISRCtx ctx, uint32_t flags);
    DALResult (*RegisterIST)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, /* 10 */
                             DALISR isr, DALISRCtx ctx, uint32_t flags, const char *ist_name);
    DALResult (*Unsupported11)(uint32_t dom, DalDeviceHandle *h);                   /* 11 */
    DALResult (*Unregister)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr); /* 12 */
    DALResult (*InterruptDone)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr); /* 13 */
    DALResult (*Unsupported14)(uint32_t dom, DalDeviceHandle *h);                      /* 14 */
    DALResult (*Nop15)(uint32_t dom, DalDeviceHandle *h);                              /* 15 */
    DALResult (*InterruptTrigger)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr); /* 16 */
    DALResult (*InterruptClear)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr);   /* 17 */
    DALResult (*InterruptStatus)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr);  /* 18 */
    DALResult (*Unsupported19)(uint32_t dom, DalDeviceHandle *h);                         /* 19 */
    DALResult (*SetTrigger)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr,        /* 20 */
                            uint32_t trigger);
    DALResult (*IsInterruptPending)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, /* 21 */
                                    uint32_t *state);
    DALResult (*IsInterruptEnabled)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, /* 22 */
                                    uint32_t *state);
    DALResult (*Nop23)(uint32_t dom, DalDeviceHandle *h);                                 /* 23 */
    DALResult (*IsAnyInterruptPending)(uint32_t dom, DalDeviceHandle *h, uint32_t *state); /* 24 */
    DALResult (*Nop25)(uint32_t dom, DalDeviceHandle *h);                                 /* 25 */
    DALResult (*Nop26)(uint32_t dom, DalDeviceHandle *h);                                 /* 26 */
    DALResult (*GetInterruptTrigger)(uint32_t dom, DalDeviceHandle *h, DALInterruptID intr, /* 27 */
                                     uint32_t *trigger);
    DALResult (*GetInterruptID)(uint32_t dom, DalDeviceHandle *h, const char *name,        /* 28 */
                                DALInterruptID *intr);
    DALResult (*Nop29)(uint32_t dom, DalDeviceHandle *h);                                 /* 29 */
};
static_assert(sizeof(DalInterruptController) == DAL_LOCAL_VTBL_LEN * sizeof(void *),
              "interrupt controller interface table");

enum {
    DALINTRCTRL_SLOT_REGISTER_ISR = 9,
    DALINTRCTRL_SLOT_REGISTER_IST = 10,
    DALINTRCTRL_SLOT_UNREGISTER = 12,
    DALINTRCTRL_SLOT_INTERRUPT_DONE = 13,
    DALINTRCTRL_SLOT_TRIGGER = 16,
    DALINTRCTRL_SLOT_CLEAR = 17,
    DALINTRCTRL_SLOT_STATUS = 18,
    DALINTRCTRL_SLOT_SET_TRIGGER = 20,
    DALINTRCTRL_SLOT_IS_PENDING = 21,
    DALINTRCTRL_SLOT_IS_ENABLED = 22,
    DALINTRCTRL_SLOT_IS_ANY_PENDING = 24,
    DALINTRCTRL_SLOT_GET_TRIGGER = 27,
    DALINTRCTRL_SLOT_GET_ID = 28,
};

/* The driver-info record of the module driver list (DALInterruptController.cpp). */
extern const DALREG_DriverInfo DALInterruptController_DriverInfo;

/* The "SystemTimer" handle the controller attached at its Init (the first
 * word of its state), or null before the first Init.  The time base takes
 * it from here. */
DalDeviceHandle *DALInterruptController_SystemTimerHandle(void);

/* ---- client calls ----------------------------------------------------------- */

/* Registers isr for intr in its common IST (slot 9). */
inline DALResult DalInterruptController_RegisterISR(DalDeviceHandle *h, DALInterruptID intr,
                                                    DALISR isr, DALISRCtx ctx, uint32_t flags)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, DALISR, DALISRCtx,
                                    uint32_t)>(h, DALINTRCTRL_SLOT_REGISTER_ISR)(
        DAL_CALLER_LOCAL, h, intr, isr, ctx, flags);
}

/* Registers isr for intr in the handle's private IST, created by the first
 * such call and named ist_name (null: "IST%d" with its index) (slot 10). */
inline DALResult DalInterruptController_RegisterIST(DalDeviceHandle *h, DALInterruptID intr,
                                                    DALISR isr, DALISRCtx ctx, uint32_t flags,
                                                    const char *ist_name)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, DALISR, DALISRCtx,
                                    uint32_t, const char *)>(h, DALINTRCTRL_SLOT_REGISTER_IST)(
        DAL_CALLER_LOCAL, h, intr, isr, ctx, flags, ist_name);
}

/* Returns after the IST has released the interrupt (and after a running
 * ISR has finished).  Never from the interrupt's own ISR. */
inline DALResult DalInterruptController_Unregister(DalDeviceHandle *h, DALInterruptID intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID)>(
        h, DALINTRCTRL_SLOT_UNREGISTER)(DAL_CALLER_LOCAL, h, intr);
}

/* Acknowledges an interrupt registered with DALINTRCTRL_FLAG_CLIENT_DONE. */
inline DALResult DalInterruptController_InterruptDone(DalDeviceHandle *h, DALInterruptID intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID)>(
        h, DALINTRCTRL_SLOT_INTERRUPT_DONE)(DAL_CALLER_LOCAL, h, intr);
}

inline DALResult DalInterruptController_InterruptTrigger(DalDeviceHandle *h, DALInterruptID intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID)>(
        h, DALINTRCTRL_SLOT_TRIGGER)(DAL_CALLER_LOCAL, h, intr);
}

inline DALResult DalInterruptController_InterruptClear(DalDeviceHandle *h, DALInterruptID intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID)>(
        h, DALINTRCTRL_SLOT_CLEAR)(DAL_CALLER_LOCAL, h, intr);
}

/* 0 when the kernel reports the interrupt raised, else -1. */
inline DALResult DalInterruptController_InterruptStatus(DalDeviceHandle *h, DALInterruptID intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID)>(
        h, DALINTRCTRL_SLOT_STATUS)(DAL_CALLER_LOCAL, h, intr);
}

inline DALResult DalInterruptController_SetTrigger(DalDeviceHandle *h, DALInterruptID intr,
                                                   uint32_t trigger)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, uint32_t)>(
        h, DALINTRCTRL_SLOT_SET_TRIGGER)(DAL_CALLER_LOCAL, h, intr, trigger);
}

inline DALResult DalInterruptController_IsInterruptPending(DalDeviceHandle *h, DALInterruptID intr,
                                                           uint32_t *state)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, uint32_t *)>(
        h, DALINTRCTRL_SLOT_IS_PENDING)(DAL_CALLER_LOCAL, h, intr, state);
}

inline DALResult DalInterruptController_IsInterruptEnabled(DalDeviceHandle *h, DALInterruptID intr,
                                                           uint32_t *state)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, uint32_t *)>(
        h, DALINTRCTRL_SLOT_IS_ENABLED)(DAL_CALLER_LOCAL, h, intr, state);
}

inline DALResult DalInterruptController_IsAnyInterruptPending(DalDeviceHandle *h, uint32_t *state)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, uint32_t *)>(
        h, DALINTRCTRL_SLOT_IS_ANY_PENDING)(DAL_CALLER_LOCAL, h, state);
}

inline DALResult DalInterruptController_GetInterruptTrigger(DalDeviceHandle *h,
                                                            DALInterruptID intr, uint32_t *trigger)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, DALInterruptID, uint32_t *)>(
        h, DALINTRCTRL_SLOT_GET_TRIGGER)(DAL_CALLER_LOCAL, h, intr, trigger);
}

/* The first interrupt configured under name; *intr is
 * DALINTRCTRL_INVALID_INTERRUPT and the result -1 when none is. */
inline DALResult DalInterruptController_GetInterruptID(DalDeviceHandle *h, const char *name,
                                                       DALInterruptID *intr)
{
    h = DalDevice_Handle(h);
    return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, const char *, DALInterruptID *)>(
        h, DALINTRCTRL_SLOT_GET_ID)(DAL_CALLER_LOCAL, h, name, intr);
}

/* An interrupt service thread's step just before it registers an
 * interrupt with Kora on its signal object (a kora_signal_t); each image
 * has its own. */
void intc_ist_before_register(void *ist_signal);
