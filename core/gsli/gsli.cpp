/*
 * GSLI interrupt-spec registry.
 *
 * Start-up runs gsli_init from init group 0.  Interrupt engines register
 * their spec from their own start-up thread; clients attach and detach from
 * theirs; the engine dispatches from its interrupt thread.  A threaded
 * interrupt's handler runs on its own thread "GSLI_P<pid>_I<n>" (kora
 * priority 4), made at the interrupt's first threaded attach and kept for
 * the life of the image.
 *
 * Locking rule: gsli_lock guards the list of records; a record's recursive
 * mutex guards its slots and serialises its spec operations.  Handlers run
 * under no GSLI lock, so they may attach, detach or dispatch themselves.
 *
 * Must never fail: starting an interrupt thread (the image stops if it
 * cannot).  Everything else reports its error to the caller.
 */
#include "core/gsli/gsli.h"

#include <cstdio>
#include <cstring>

#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"

namespace {

GSLIRecord *gsli_list;
kora_mutex_t gsli_lock;

bool bad(const GSLIRecord *rec, uint32_t intr)
{
    return rec == nullptr || intr >= rec->spec.num_interrupts;
}

void free_record(GSLIRecord *rec)
{
    kora_mutex_destroy(&rec->mutex);
    fw_free(rec->slots);
    fw_free(rec);
}

/* Caller holds gsli_lock. */
void unlink_record(GSLIRecord *rec)
{
    for (GSLIRecord **pp = &gsli_list; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == rec) {
            *pp = rec->next;
            return;
        }
    }
}

/* Caller holds gsli_lock. */
GSLIRecord *find_locked(const char *name)
{
    for (GSLIRecord *r = gsli_list; r != nullptr; r = r->next) {
        if (strncmp(r->name, name, GSLI_NAME_LEN) == 0)
            return r;
    }
    return nullptr;
}

/* Caller holds the record mutex. */
bool slot_has_handler(const GSLISlot *s)
{
    if (s->mode == GSLI_MODE_THREADED)
        return s->thread != nullptr && __atomic_load_n(&s->thread->handler, __ATOMIC_ACQUIRE) != nullptr;
    return s->handler != nullptr;
}

void interrupt_thread(void *arg)
{
    GSLIThreadRec *t = (GSLIThreadRec *)arg;
    for (;;) {
        kora_signal_wait(&t->signal, GSLI_THREAD_SIG_DISPATCH);
        kora_signal_clear(&t->signal, GSLI_THREAD_SIG_DISPATCH);
        uint32_t a = __atomic_load_n(&t->arg, __ATOMIC_ACQUIRE);
        GSLIHandler h = __atomic_load_n(&t->handler, __ATOMIC_ACQUIRE);
        if (h != nullptr)
            h(a, t->intr);
    }
}

/* Caller holds the record mutex.  The slot's thread, made once. */
int32_t thread_make(GSLISlot *s, uint32_t intr, uint32_t config)
{
    if (s->thread != nullptr)
        return GSLI_SUCCESS;
    uint32_t stack_bytes = GSLI_CFG_STACK(config);
    if (stack_bytes == 0)
        stack_bytes = GSLI_THREAD_DEFAULT_STACK;
    GSLIThreadRec *t = (GSLIThreadRec *)fw_malloc(sizeof *t);
    void *stack = fw_malloc(stack_bytes);
    if (t == nullptr || stack == nullptr) {
        fw_free(t);
        fw_free(stack);
        return GSLI_NO_MEMORY;
    }
    memset(t, 0, sizeof *t);
    t->intr = intr;
    t->stack = stack;
    kora_signal_init(&t->signal);

    int pid = kora_process_get_id();
    char name[KORA_THREAD_NAME_LEN];
    snprintf(name, sizeof name, "GSLI_P%d_I%d", pid, (int)intr);
    kora_thread_attr_init(&t->attr);
    kora_thread_attr_set_name(&t->attr, name);
    kora_thread_attr_set_priority(&t->attr, GSLI_THREAD_PRIORITY);
    kora_thread_attr_set_stack(&t->attr, stack, stack_bytes);
    int err = kora_thread_create(&t->tid, &t->attr, interrupt_thread, t);
    if (err != KORA_EOK)
        ERR_FATAL_AT(417, "GSLI_P%d_I%d failed to create, err%d", pid, intr, err);
    s->thread = t;
    return GSLI_SUCCESS;
}

/* Caller holds the record mutex. */
int32_t attach_locked(GSLIRecord *rec, uint32_t intr, GSLIHandler handler, uint32_t arg,
                      uint32_t *config)
{
    GSLISlot *s = &rec->slots[intr];
    if (slot_has_handler(s))
        return GSLI_BAD_ARG;
    if (rec->spec.Config != nullptr)
        rec->spec.Config(rec, intr, config);
    uint32_t mode = GSLI_CFG_MODE(*config);
    if (mode == GSLI_MODE_THREADED) {
        int32_t r = thread_make(s, intr, *config);
        if (r != GSLI_SUCCESS)
            return r;
        __atomic_store_n(&s->thread->arg, arg, __ATOMIC_RELEASE);
        __atomic_store_n(&s->thread->handler, handler, __ATOMIC_RELEASE);
    } else if (mode == GSLI_MODE_DIRECT) {
        s->handler = handler;
        s->arg = arg;
    } else {
        return GSLI_BAD_ARG; /* a mode no dispatch would ever serve */
    }
    s->mode = (uint8_t)mode;
    if (rec->spec.Enable != nullptr)
        rec->spec.Enable(rec, intr);
    return GSLI_SUCCESS;
}

typedef int32_t (*gsli_op)(GSLIRecord *rec, uint32_t intr);

int32_t call_op(GSLIRecord *rec, uint32_t intr, gsli_op GSLISpec::*op)
{
    if (bad(rec, intr))
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    if (rec->spec.*op != nullptr)
        (rec->spec.*op)(rec, intr);
    kora_rmutex_unlock(&rec->mutex);
    return GSLI_SUCCESS;
}

}  // namespace

void gsli_init(void)
{
    if (kora_process_get_id() == 2)
        return;
    gsli_list = nullptr;
    kora_mutex_init(&gsli_lock);
}

int32_t RegisterGSLISpec(const GSLISpec *spec, const char *name, GSLIRecord **out)
{
    if (spec == nullptr || name == nullptr || out == nullptr || spec->num_interrupts == 0 ||
        spec->InitTarget == nullptr || spec->Deinit == nullptr)
        return GSLI_BAD_ARG;
    GSLIRecord *rec = (GSLIRecord *)fw_malloc(sizeof *rec);
    if (rec == nullptr)
        return GSLI_NO_MEMORY;
    rec->slots = (GSLISlot *)fw_calloc(spec->num_interrupts, sizeof(GSLISlot));
    if (rec->slots == nullptr) {
        fw_free(rec);
        return GSLI_NO_MEMORY;
    }
    memset(rec->name, 0, sizeof rec->name);
    strncpy(rec->name, name, GSLI_NAME_LEN - 1);
    rec->spec = *spec;
    kora_rmutex_init(&rec->mutex);

    kora_mutex_lock(&gsli_lock);
    rec->next = gsli_list;
    gsli_list = rec;
    kora_mutex_unlock(&gsli_lock);

    int32_t r = rec->spec.InitTarget(rec);
    if (r != 0) {
        kora_mutex_lock(&gsli_lock);
        unlink_record(rec);
        kora_mutex_unlock(&gsli_lock);
        free_record(rec);
        return r;
    }
    *out = rec;
    return GSLI_SUCCESS;
}

int32_t GSLI_Find(const char *name, GSLIRecord **out)
{
    if (name == nullptr || out == nullptr)
        return GSLI_BAD_ARG;
    kora_mutex_lock(&gsli_lock);
    GSLIRecord *r = find_locked(name);
    kora_mutex_unlock(&gsli_lock);
    if (r == nullptr)
        return GSLI_NOT_FOUND;
    *out = r;
    return GSLI_SUCCESS;
}

int32_t GSLI_Deregister(const char *name)
{
    if (name == nullptr)
        return GSLI_NOT_FOUND;
    kora_mutex_lock(&gsli_lock);
    GSLIRecord *r = find_locked(name);
    if (r != nullptr)
        unlink_record(r);
    kora_mutex_unlock(&gsli_lock);
    if (r == nullptr)
        return GSLI_NOT_FOUND;
    free_record(r);
    return GSLI_SUCCESS;
}

int32_t GSLI_Attach(GSLIRecord *rec, uint32_t intr, GSLIHandler handler, uint32_t arg,
                    uint32_t *config)
{
    if (bad(rec, intr) || handler == nullptr || config == nullptr)
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    int32_t r = attach_locked(rec, intr, handler, arg, config);
    kora_rmutex_unlock(&rec->mutex);
    return r;
}

int32_t GSLI_Detach(GSLIRecord *rec, uint32_t intr)
{
    if (bad(rec, intr))
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    GSLISlot *s = &rec->slots[intr];
    if (rec->spec.Disable != nullptr)
        rec->spec.Disable(rec, intr);
    if (s->mode == GSLI_MODE_DIRECT) {
        s->handler = nullptr;
        s->arg = 0;
    } else if (s->mode == GSLI_MODE_THREADED && s->thread != nullptr) {
        __atomic_store_n(&s->thread->handler, (GSLIHandler) nullptr, __ATOMIC_RELEASE);
        __atomic_store_n(&s->thread->arg, 0u, __ATOMIC_RELEASE);
    }
    kora_rmutex_unlock(&rec->mutex);
    return GSLI_SUCCESS;
}

int32_t GSLI_IsAttached(GSLIRecord *rec, uint32_t intr)
{
    if (bad(rec, intr))
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    bool has = slot_has_handler(&rec->slots[intr]);
    kora_rmutex_unlock(&rec->mutex);
    return has ? GSLI_SUCCESS : GSLI_NOT_FOUND;
}

int32_t GSLI_Dispatch(GSLIRecord *rec, uint32_t intr)
{
    if (bad(rec, intr))
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    GSLISlot *s = &rec->slots[intr];
    if (s->mode == GSLI_MODE_THREADED) {
        if (s->thread != nullptr)
            kora_signal_set(&s->thread->signal, GSLI_THREAD_SIG_DISPATCH);
        kora_rmutex_unlock(&rec->mutex);
        return GSLI_SUCCESS;
    }
    GSLIHandler h = s->handler;
    uint32_t arg = s->arg;
    if (h != nullptr && rec->spec.ClearPending != nullptr)
        rec->spec.ClearPending(rec, intr, s);
    kora_rmutex_unlock(&rec->mutex);
    if (h != nullptr)
        h(arg, intr);
    return GSLI_SUCCESS;
}

int32_t GSLI_Enable(GSLIRecord *rec, uint32_t intr) { return call_op(rec, intr, &GSLISpec::Enable); }
int32_t GSLI_Disable(GSLIRecord *rec, uint32_t intr) { return call_op(rec, intr, &GSLISpec::Disable); }
int32_t GSLI_Trigger(GSLIRecord *rec, uint32_t intr) { return call_op(rec, intr, &GSLISpec::Trigger); }
int32_t GSLI_Acknowledge(GSLIRecord *rec, uint32_t intr)
{
    return call_op(rec, intr, &GSLISpec::Acknowledge);
}

int32_t GSLI_GetConfig(GSLIRecord *rec, uint32_t intr, uint32_t word, uint32_t *out)
{
    if (bad(rec, intr) || out == nullptr)
        return GSLI_BAD_ARG;
    kora_rmutex_lock(&rec->mutex);
    int32_t r = rec->spec.GetConfig != nullptr ? rec->spec.GetConfig(rec, intr, word, out) : 0;
    kora_rmutex_unlock(&rec->mutex);
    return (r & 1) ? GSLI_SUCCESS : GSLI_CONFIG_FAILED;
}
