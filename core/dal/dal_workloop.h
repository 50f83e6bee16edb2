/*
 * DALSYS workloops: worker threads of the device framework.
 *
 * A driver registers a workloop (a thread with a FIFO of workloop events),
 * binds workloop events to it, and triggers them from any thread (an
 * interrupt thread, usually) with DALSYS_EventCtrlEx(0x100).  The workloop's
 * thread runs each queued event's handler in turn, inside the event's sync
 * object when it has one.  A trigger of an event already queued is folded
 * into the queued one.
 *
 * The framework start calls DALSYSWorkLoopInit once before any workloop is
 * registered.
 */
#pragma once

#include <cstdint>

#include "core/dal/dalsys.h"

#define DALSYS_WORKLOOP_DEFAULT_STACK 8192u
#define DALSYS_WORKLOOP_DEFAULT_PRIORITY 91u /* DAL priority for 0 or > 255 */
#define DALSYS_WORKLOOP_TRACK_SLOTS 32u

/* Bits of the workloop thread's signal object. */
#define DALSYS_WORKLOOP_SIG_WORK 0x1u
#define DALSYS_WORKLOOP_SIG_EXIT 0x2u

/* Handler result that makes the workloop thread exit. */
#define DALSYS_WORKLOOP_EXIT 1

struct DALSYSWorkLoopObj {
    uint32_t flags;          /* type 4, DAL priority in bits 4-19, bit 31 allocated */
    DALSYSWorkLoopObj *self;
    uint32_t creator;        /* kora thread that registered it */
    uint32_t caller_tag;     /* return address of the registering call */
    DALSYSSyncHandle lock;   /* queue lock */
    uint32_t reserved;
    kora_signal_t signal;
    kora_thread_t thread;    /* -1 once the thread has left its loop */
    void *stack;
    DALSYSWorkLoopItem *head;
    DALSYSWorkLoopItem *tail;
    kora_thread_t join_id;   /* the thread to reap at destroy (thread reads -1 by then) */
};

/* Creates the workloop-list lock.  Only the first call does anything. */
void DALSYSWorkLoopInit(void);

DALResult DALSYS_RegisterWorkLoopEx(const char *name, uint32_t stack_bytes, uint32_t dal_priority,
                                    uint32_t ignored, DALSYSWorkLoopHandle *handle,
                                    DALSYSWorkLoopObj *obj);
/* An unnamed workloop: "DAL_WL_<n>", 8192 stack bytes. */
DALResult DALSYS_RegisterWorkLoop(uint32_t dal_priority, uint32_t ignored,
                                  DALSYSWorkLoopHandle *handle, DALSYSWorkLoopObj *obj);
DALResult registerWorkLoop(const char *name, uint32_t stack_bytes, uint32_t dal_priority,
                           uint32_t caller_tag, DALSYSWorkLoopHandle *handle,
                           DALSYSWorkLoopObj *obj);

/* Binds a workloop event (attribute 0x10) to the workloop, its handler and
 * an optional sync object the handler runs in. */
DALResult DALSYS_AddEventToWorkLoop(DALSYSWorkLoopHandle workloop, DALSYSWorkLoopExecute handler,
                                    void *ctx, DALSYSEventHandle event, DALSYSSyncHandle sync);
/* Takes the event off the workloop's queue and unbinds it. */
DALResult DALSYS_DeleteEventFromWorkLoop(DALSYSWorkLoopHandle workloop, DALSYSEventHandle event);
/* The trigger of a workloop event: queue it (once) and wake the thread. */
DALResult DALSYS_EnqueueAndTrigger(DALSYSWorkLoopItem *item);
/* Stops the thread, unqueues every item and frees the workloop; reached
 * through DALSYS_DestroyObject. */
DALResult DALSYS_DestroyWorkLoopObject(DALSYSWorkLoopObj *workloop);
