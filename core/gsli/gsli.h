/*
 * GSLI: the registry of secondary interrupt controllers, kept by name.
 *
 * An interrupt engine (one that presents, say, message-signalled interrupts
 * as numbered interrupts) registers a spec: its number of interrupts and
 * its operations.  Clients find the engine by name and attach a handler to
 * one of its interrupts; the engine's own interrupt code calls GSLI_Dispatch,
 * which runs the handler directly (mode 0) or wakes the interrupt's own
 * thread "GSLI_P<pid>_I<n>" (mode 2), as the engine's Config chose.
 *
 * Results: 0 success, -1 not found / not attached, -2 out of memory,
 * -3 bad argument, -5 GetConfig failed; a failing InitTarget's own result.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

enum {
    GSLI_SUCCESS = 0,
    GSLI_NOT_FOUND = -1,
    GSLI_NO_MEMORY = -2,
    GSLI_BAD_ARG = -3,
    GSLI_CONFIG_FAILED = -5,
};

#define GSLI_NAME_LEN 24
#define GSLI_MODE_DIRECT 0
#define GSLI_MODE_THREADED 2
#define GSLI_THREAD_PRIORITY 4
#define GSLI_THREAD_DEFAULT_STACK 4096u
#define GSLI_THREAD_SIG_DISPATCH 0x80000000u

/* Configuration word that the engine's Config fills. */
#define GSLI_CFG_MODE(w) (((w) >> 5) & 0x3u)
#define GSLI_CFG_STACK(w) (((w) >> 7) & 0xFFFFu)

struct GSLIRecord;
struct GSLISlot;

/* A client's handler: (argument given at attach, interrupt). */
typedef void (*GSLIHandler)(uint32_t arg, uint32_t intr);

struct GSLISpec {
    uint32_t num_interrupts;
    int32_t (*InitTarget)(GSLIRecord *rec);
    int32_t (*Deinit)(GSLIRecord *rec);
    int32_t (*GetStatus)(GSLIRecord *rec, uint32_t intr, uint32_t *status);
    int32_t (*ClearPending)(GSLIRecord *rec, uint32_t intr, GSLISlot *slot);
    int32_t (*Config)(GSLIRecord *rec, uint32_t intr, uint32_t *config);
    int32_t (*Enable)(GSLIRecord *rec, uint32_t intr);
    int32_t (*Disable)(GSLIRecord *rec, uint32_t intr);
    int32_t (*Trigger)(GSLIRecord *rec, uint32_t intr);
    int32_t (*Acknowledge)(GSLIRecord *rec, uint32_t intr);
    /* Bit 0 of the result set means success. */
    int32_t (*GetConfig)(GSLIRecord *rec, uint32_t intr, uint32_t word, uint32_t *out);
};

/* Per threaded interrupt; lives for the life of the image once made. */
struct GSLIThreadRec {
    GSLIHandler handler;
    uint32_t arg;
    uint32_t intr;
    kora_thread_t tid;
    kora_thread_attr attr;
    void *stack;
    kora_signal_t signal;
};

struct GSLISlot {
    uint8_t mode;            /* GSLI_MODE_DIRECT or GSLI_MODE_THREADED */
    GSLIHandler handler;     /* direct mode */
    GSLIThreadRec *thread;   /* threaded mode, made at the first attach */
    uint32_t arg;            /* direct mode */
};

struct GSLIRecord {
    char name[GSLI_NAME_LEN];
    GSLISpec spec;
    GSLISlot *slots;
    kora_rmutex_t mutex;     /* guards the slots, serialises the controller operations */
    GSLIRecord *next;
};

/* Init group 0: nothing in process 2; otherwise an empty registry. */
void gsli_init(void);

int32_t RegisterGSLISpec(const GSLISpec *spec, const char *name, GSLIRecord **out);
int32_t GSLI_Find(const char *name, GSLIRecord **out);
/* Forgets the record; its threads and its Deinit are left alone. */
int32_t GSLI_Deregister(const char *name);

int32_t GSLI_Attach(GSLIRecord *rec, uint32_t intr, GSLIHandler handler, uint32_t arg,
                    uint32_t *config);
int32_t GSLI_Detach(GSLIRecord *rec, uint32_t intr);
/* 0 attached, -1 not, -3 bad record or interrupt. */
int32_t GSLI_IsAttached(GSLIRecord *rec, uint32_t intr);
/* Called by the engine for an interrupt that fired. */
int32_t GSLI_Dispatch(GSLIRecord *rec, uint32_t intr);

int32_t GSLI_Enable(GSLIRecord *rec, uint32_t intr);
int32_t GSLI_Disable(GSLIRecord *rec, uint32_t intr);
int32_t GSLI_Trigger(GSLIRecord *rec, uint32_t intr);
int32_t GSLI_Acknowledge(GSLIRecord *rec, uint32_t intr);
int32_t GSLI_GetConfig(GSLIRecord *rec, uint32_t intr, uint32_t word, uint32_t *out);
