/*
 * DALSYS: the system services of the device framework.
 *
 * Drivers and core services take their blocking objects from here: events
 * (a thread waits, any thread triggers) and sync objects (recursive locks).
 * The init events wait on DALSYS events and lock each event object with a
 * sync object; the timer client triggers DALSYS events on expiry.
 *
 * Objects share one header: a flags word (bits 0-3 the object type, bits
 * 4-19 the attributes, bit 30 a copy, bit 31 allocated by DALSYS) and a
 * pointer to the object itself.  A handle is the object's address; its low
 * bit is masked off before use, so handles 0 and 1 are null.
 *
 * Errors are recorded in the DALSYS log (dalsys_log.h) and returned as -1;
 * impossible states (a null sync handle on enter or leave, an unexpected
 * signal in a multiple wait) stop the image through that log.
 *
 * Priorities: DAL priorities run opposite to kora priorities, kora
 * priority = 255 - DAL priority.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

typedef int32_t DALResult;
enum { DAL_SUCCESS = 0, DAL_ERROR = -1 };

typedef void *DALSYSObjHandle;
typedef void *DALSYSEventHandle;
typedef void *DALSYSSyncHandle;
typedef void *DALSYSWorkLoopHandle;

/* ---- object header -------------------------------------------------------- */

#define DALSYS_OBJ_TYPE_MASK 0xFu
#define DALSYS_OBJ_ATTR_MASK 0xFFFF0u
#define DALSYS_OBJ_COPY 0x40000000u
#define DALSYS_OBJ_ALLOCATED 0x80000000u
#define DALSYS_OBJ_DESTROYED 0xDEAD0000u /* a caller-provided object after destroy */

enum {
    DALSYS_OBJ_TYPE_EVENT = 1,
    DALSYS_OBJ_TYPE_SYNC = 2,
    DALSYS_OBJ_TYPE_MEM = 3,
    DALSYS_OBJ_TYPE_WORKLOOP = 4,
};

/* ---- events --------------------------------------------------------------- */

/* Attributes given to DALSYS_EventCreate; they become the flag bits. */
#define DALSYS_EVENT_ATTR_NORMAL 0x0u
#define DALSYS_EVENT_ATTR_WORKLOOP 0x10u
#define DALSYS_EVENT_ATTR_CALLBACK 0x20u
#define DALSYS_EVENT_ATTR_TIMEOUT 0x40u
#define DALSYS_EVENT_ATTR_TIMER 0x80u
#define DALSYS_EVENT_ATTR_OWNER_FOLLOWS 0x100u  /* every waiter becomes the owner */
#define DALSYS_EVENT_ATTR_NON_DEFERRABLE 0x200u /* its timer is non-deferrable */

/* Commands of DALSYS_EventCtrlEx. */
#define DALSYS_EVENT_CTRL_TRIGGER 0x100u
#define DALSYS_EVENT_CTRL_RESET 0x200u
#define DALSYS_EVENT_CTRL_REOWN 0x400u

/* Bits of a plain event's signal object. */
#define DALSYS_EVENT_SIG_TRIGGERED 0x1u
#define DALSYS_EVENT_SIG_GROUP 0x2u /* an event of its multiple wait triggered */

/* Results of DALSYS_EventMultipleWait besides 0 and -1. */
#define DALSYS_EVENT_TIMEOUT_INFINITE 0xFFFFFFFFu
#define DALSYS_EVENT_WAIT_TIMEOUT (-2)
/* Results of the event timer. */
#define DALSYS_EVENT_TIMER_ERROR (-3)
#define DALSYS_EVENT_TIMER_NULL_EVENT (-20)

typedef void (*DALSYSCallbackFunc)(void *ctx, uint32_t param, void *payload, uint32_t payload_size);
/* A workloop handler: 1 makes its workloop thread exit, anything else
 * continues. */
typedef DALResult (*DALSYSWorkLoopExecute)(DALSYSEventHandle event, void *ctx);

struct DALSYSWorkLoopItem {
    void *workloop;
    DALSYSWorkLoopExecute handler;
    void *handler_ctx;
    DALSYSSyncHandle sync;
    uint32_t queued;
    DALSYSWorkLoopItem *next;
};

struct DALSYSEventObj {
    uint32_t flags;
    DALSYSEventObj *self;
    uint32_t owner; /* the kora thread allowed to wait; 0 none */
    void *timer;    /* timer storage of timeout and timer events */
    union {
        kora_signal_t signal; /* plain and timeout events */
        struct {
            DALSYSCallbackFunc func;
            void *ctx;
        } cb;
        DALSYSWorkLoopItem wl;
    } u;
    kora_mutex_t lock;            /* orders a trigger against the group link */
    kora_signal_t *group_signal;  /* collector of a multiple wait, 0 otherwise */
};
static_assert(sizeof(DALSYSEventObj) == 60, "event object layout");

/* Creates an event in obj (caller's memory) or, for a null obj, in memory
 * that DALSYS allocates.  The caller becomes the owner. */
DALResult DALSYS_EventCreate(uint32_t attr, DALSYSEventHandle *event, DALSYSEventObj *obj);
/* Makes the caller the owner; a plain or timeout event also loses its
 * pending trigger and its group link. */
DALResult DALSYS_EventInit(DALSYSEventHandle event);
/* Trigger (0x100), reset (0x200) or re-own (0x400) an event. */
DALResult DALSYS_EventCtrlEx(DALSYSEventHandle event, uint32_t ctrl, uint32_t param,
                             void *payload, uint32_t payload_size);
/* The owner waits for a trigger and consumes it. */
DALResult DALSYS_EventWait(DALSYSEventHandle event);
/* The owner waits for any of count events; *index gets the one consumed.
 * A timeout event among them bounds the wait by timeout microseconds
 * (DALSYS_EVENT_TIMEOUT_INFINITE: no bound, it is a plain event then) and
 * the wait returns -2 when the time runs out; timeout 0 returns -2 at once.
 * A failure to start the timer returns the timer's error. */
DALResult DALSYS_EventMultipleWait(DALSYSEventHandle *events, int32_t count, uint32_t timeout,
                                   uint32_t *index);
/* Binds the function and context a callback event's trigger calls. */
DALResult DALSYS_SetupCallbackEvent(DALSYSEventHandle event, DALSYSCallbackFunc func, void *ctx);

/* ---- sync objects --------------------------------------------------------- */

#define DALSYS_SYNC_ATTR_RESOURCE 0x10u       /* plain recursive lock */
#define DALSYS_SYNC_ATTR_RESOURCE_INTR 0x20u  /* plain recursive lock */
#define DALSYS_SYNC_ATTR_BOOST 0x40u          /* holder raised to kora priority 75 */
#define DALSYS_SYNC_ATTR_BOOST_INTR 0x80u     /* holder raised to kora priority 75 */
#define DALSYS_SYNC_BOOST_PRIORITY 75

struct DALSYSSyncObj {
    uint32_t flags;
    DALSYSSyncObj *self;
    uint32_t boost; /* bits 0-15 the holder's saved priority, 16-31 nesting */
    uint32_t reserved;
    kora_rmutex_t mutex;
};
static_assert(sizeof(DALSYSSyncObj) == 32, "sync object layout");

/* Results of DALSYS_SyncTryEnter. */
#define DALSYS_SYNC_BUSY 3

DALResult DALSYS_SyncCreate(uint32_t attr, DALSYSSyncHandle *sync, DALSYSSyncObj *obj);
void DALSYS_SyncEnter(DALSYSSyncHandle sync);
/* 0 when taken, 3 when another thread holds it, -1 for a bad handle. */
DALResult DALSYS_SyncTryEnter(DALSYSSyncHandle sync);
void DALSYS_SyncLeave(DALSYSSyncHandle sync);
DALResult DALSYS_DestroySyncObject(DALSYSSyncObj *obj);

/* ---- thread helpers ------------------------------------------------------- */

/* Sets the caller's DAL priority (2..255; other values change nothing) and
 * returns the DAL priority it had, masked to 8 bits. */
uint32_t DALSYS_SetThreadPriority(uint32_t dal_priority);
/* Spins for us microseconds of the system counter (24 ticks each). */
void DALSYS_BusyWait(uint32_t us);

/* ---- objects and heap ----------------------------------------------------- */

/* Destroys an event or a sync object; a null handle is fine. */
DALResult DALSYS_DestroyObject(DALSYSObjHandle obj);
/* The event part of DALSYS_DestroyObject (DALSYS itself calls it). */
DALResult DALSYS_DestroyEventObject(DALSYSEventObj *obj);
/* Never fails for the caller: a zero size or an empty heap is fatal. */
DALResult DALSYS_Malloc(uint32_t size, void **mem);
DALResult DALSYS_Free(void *mem);

/* ---- framework start ------------------------------------------------------ */

/* Starts the device framework once; any number of calls from any thread,
 * each returns after the start has finished. */
void DALSYS_InitMod(void);

/* Workloops, whose events are DALSYS events. */
#include "core/dal/dal_workloop.h"
