/*
 * OS abstraction of the diag services: init, the thread table and threads.
 *
 * Start-up calls osal_init() in init group 0; osal_create_thread() runs it
 * too, so a creator that comes first still finds the table ready.  The diag
 * services create their threads through osal_create_thread(), which enters
 * each one in a table of OSAL_MAX_THREADS slots so that a thread can find
 * its own record (osal_thread_self) without being handed it.  A new thread
 * calls osal_wait_started() on its record before it relies on it; the
 * creator sets the started bit once the record is in the table.
 *
 * Nothing here may stop the image: a full table or a refused thread is a
 * failure result for the caller.
 *
 * Locking rule: osal_thread_mutex (recursive) is held for every change of
 * the table and across a tracked thread's creation, so the new thread is in
 * the table before anyone else can change it.  osal_thread_self() reads the
 * slots without the mutex (each word atomically) and takes the mutex only
 * when it misses, which also waits out a creation still in progress.
 */
#include "core/osal/osal.h"

#include "core/osal/osal_internal.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

namespace {

struct osal_thread_slot {
    kora_thread_t thread_id; /* 0 when the slot is free */
    osal_tcb_t *tcb;
};

osal_thread_slot osal_thread_list[OSAL_MAX_THREADS];
uint32_t osal_thread_count;
kora_rmutex_t osal_thread_mutex;

enum { OSAL_INIT_NOT = 0, OSAL_INIT_RUNNING = 1, OSAL_INIT_DONE = 2 };
volatile uint32_t osal_init_state;

/* Stack bytes the RTOS gives up so that the aligned stack stays inside the
 * caller's block: alignment moves the start up by at most 7. */
constexpr uint32_t OSAL_STACK_ALIGN = 8;

/* Caller holds osal_thread_mutex. */
int slot_of_thread(kora_thread_t tid)
{
    for (int i = 0; i < OSAL_MAX_THREADS; i++) {
        if (osal_thread_list[i].thread_id == tid)
            return i;
    }
    return -1;
}

osal_tcb_t *lookup_unlocked(kora_thread_t tid)
{
    for (int i = 0; i < OSAL_MAX_THREADS; i++) {
        if (__atomic_load_n(&osal_thread_list[i].thread_id, __ATOMIC_ACQUIRE) == tid)
            return __atomic_load_n(&osal_thread_list[i].tcb, __ATOMIC_ACQUIRE);
    }
    return nullptr;
}

/* Fills the RTOS attributes; false when the stack cannot hold the
 * alignment margin. */
bool rtos_attr_from(const osal_thread_attr_t *attr, kora_thread_attr *ka)
{
    if (attr->stack_size <= OSAL_STACK_ALIGN)
        return false;
    uintptr_t stack = ((uintptr_t)attr->stack + OSAL_STACK_ALIGN - 1) & ~(uintptr_t)(OSAL_STACK_ALIGN - 1);
    kora_thread_attr_init(ka);
    kora_thread_attr_set_name(ka, attr->name != nullptr ? attr->name : "");
    kora_thread_attr_set_priority(ka, attr->priority);
    kora_thread_attr_set_stack(ka, (void *)stack, attr->stack_size - OSAL_STACK_ALIGN);
    return true;
}

void tcb_prepare(osal_tcb_t *tcb)
{
    kora_signal_init(&tcb->sig);
    kora_mutex_init(&tcb->lock);
}

/* Caller holds osal_thread_mutex. */
void table_enter(kora_thread_t tid, osal_tcb_t *tcb)
{
    int i = slot_of_thread(0);
    __atomic_store_n(&osal_thread_list[i].tcb, tcb, __ATOMIC_RELEASE);
    __atomic_store_n(&osal_thread_list[i].thread_id, tid, __ATOMIC_RELEASE);
    osal_thread_count++;
}

}  // namespace

void osal_init(void)
{
    uint32_t state = __atomic_load_n(&osal_init_state, __ATOMIC_ACQUIRE);
    if (state == OSAL_INIT_DONE)
        return;
    state = OSAL_INIT_NOT;
    if (__atomic_compare_exchange_n(&osal_init_state, &state, OSAL_INIT_RUNNING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_rmutex_init(&osal_thread_mutex);
        osal_timer_groups_init();
        __atomic_store_n(&osal_init_state, OSAL_INIT_DONE, __ATOMIC_RELEASE);
        kora_futex_wake(&osal_init_state, 0x7FFFFFFF);
        return;
    }
    while ((state = __atomic_load_n(&osal_init_state, __ATOMIC_ACQUIRE)) != OSAL_INIT_DONE)
        kora_futex_wait(&osal_init_state, state);
}

int osal_create_thread(osal_tcb_t *tcb, osal_thread_attr_t *attr)
{
    if (tcb == nullptr || attr == nullptr)
        return OSAL_NULL_PTR_RECVD;
    osal_init();
    kora_thread_attr ka;
    if (!rtos_attr_from(attr, &ka))
        return OSAL_NULL_PTR_RECVD;

    kora_rmutex_lock(&osal_thread_mutex);
    if (osal_thread_count >= OSAL_MAX_THREADS) {
        kora_rmutex_unlock(&osal_thread_mutex);
        kora_console_printf(" osal_create_thread() failed since we reached maximum thread count \n");
        return OSAL_FAILURE;
    }
    tcb_prepare(tcb);
    kora_thread_t tid = 0;
    if (kora_thread_create(&tid, &ka, attr->entry, attr->arg) != KORA_EOK) {
        kora_rmutex_unlock(&osal_thread_mutex);
        return OSAL_FAILURE;
    }
    tcb->thread_id = tid;
    table_enter(tid, tcb);
    kora_rmutex_unlock(&osal_thread_mutex);
    kora_signal_set(&tcb->sig, OSAL_THREAD_STARTED_SIG);
    return OSAL_SUCCESS;
}

int osal_create_thread_untracked(osal_tcb_t *tcb, osal_thread_attr_t *attr)
{
    if (tcb == nullptr || attr == nullptr)
        return OSAL_NULL_PTR_RECVD;
    osal_init();
    kora_thread_attr ka;
    if (!rtos_attr_from(attr, &ka))
        return OSAL_NULL_PTR_RECVD;
    tcb_prepare(tcb);
    kora_thread_t tid = 0;
    if (kora_thread_create(&tid, &ka, attr->entry, attr->arg) != KORA_EOK)
        return OSAL_FAILURE;
    __atomic_store_n(&tcb->thread_id, tid, __ATOMIC_RELEASE);
    kora_signal_set(&tcb->sig, OSAL_THREAD_STARTED_SIG);
    return OSAL_SUCCESS;
}

int osal_delete_thread(osal_tcb_t *tcb)
{
    if (tcb == nullptr)
        return OSAL_NULL_PTR_RECVD;
    osal_init();
    kora_rmutex_lock(&osal_thread_mutex);
    int i = tcb->thread_id != 0 ? slot_of_thread(tcb->thread_id) : -1;
    if (i < 0) {
        kora_rmutex_unlock(&osal_thread_mutex);
        return OSAL_FAILURE;
    }
    kora_signal_destroy(&tcb->sig);
    kora_mutex_destroy(&tcb->lock);
    __atomic_store_n(&osal_thread_list[i].thread_id, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&osal_thread_list[i].tcb, (osal_tcb_t *)nullptr, __ATOMIC_RELEASE);
    osal_thread_count--;
    kora_rmutex_unlock(&osal_thread_mutex);
    return OSAL_SUCCESS;
}

osal_tcb_t *osal_thread_self(void)
{
    kora_thread_t self = kora_thread_get_id();
    osal_tcb_t *tcb = lookup_unlocked(self);
    if (tcb != nullptr)
        return tcb;
    /* A thread whose creator has not entered it yet finds itself once the
     * creator lets go of the mutex. */
    osal_init();
    kora_rmutex_lock(&osal_thread_mutex);
    tcb = lookup_unlocked(self);
    kora_rmutex_unlock(&osal_thread_mutex);
    return tcb;
}

int osal_thread_join(osal_tcb_t *tcb, int *status)
{
    if (tcb == nullptr)
        return KORA_EINVAL;
    return kora_thread_join(__atomic_load_n(&tcb->thread_id, __ATOMIC_ACQUIRE), status);
}

void osal_thread_exit(void) { kora_thread_exit(0); }

uint16_t osal_get_priority(void)
{
    return (uint16_t)kora_thread_get_priority(kora_thread_get_id());
}

uint16_t osal_set_priority(uint16_t prio)
{
    kora_thread_t self = kora_thread_get_id();
    uint16_t old = (uint16_t)kora_thread_get_priority(self);
    kora_thread_set_priority(self, prio);
    return old;
}

int osal_wait_started(osal_tcb_t *tcb)
{
    if (tcb == nullptr)
        return OSAL_NULL_PTR_RECVD;
    uint32_t bits = kora_signal_wait(&tcb->sig, OSAL_THREAD_STARTED_SIG);
    if ((bits & OSAL_THREAD_STARTED_SIG) == 0)
        return OSAL_NULL_PTR_RECVD;
    kora_signal_clear(&tcb->sig, OSAL_THREAD_STARTED_SIG);
    return OSAL_SUCCESS;
}

dog_hb_client *osal_dog_register(void)
{
    char name[OSAL_DOG_NAME_LEN];
    if (kora_thread_get_name(name, sizeof name) != KORA_EOK)
        name[0] = '\0';
    name[sizeof name - 1] = '\0';
    osal_tcb_t *self = osal_thread_self();
    /* A thread without a record passes no signal: the watchdog refuses it. */
    return dog_hb_register(name, DOG_HB_TYPE_SIGNAL, self != nullptr ? &self->sig : nullptr,
                           OSAL_DOG_RPT_SIG, false);
}
