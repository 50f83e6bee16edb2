/*
 * Watchdog heartbeat monitor (own client "doghb", thread "dog_hb").
 *
 * The protection domain proves to the root domain that its threads live.
 * Threads of any module register with dog_hb_register(); whole processes
 * with dog_hb_process_register().  The virtual dog's thread turns each
 * ping request of the watchdog driver into dog_hb_kick(), and the monitor
 * thread then runs one heartbeat pass: it pings every process client and
 * the clients of the group at the head of the 50-group queue, stops the
 * image when a client has left too many pings unanswered, rotates that
 * group to the tail and reports the pass to the driver.  So a thread
 * client is pinged once every 50 passes and stops the image at the 4th
 * unanswered ping; a process client at its 11th unanswered pass.
 *
 * Start-up calls dog_hb_init() in init group 0, after the virtual dog.
 * Registration (and a kick) may come earlier, from any thread: the locks,
 * the signal and the groups are made on first use.
 *
 * Locking rule: the client lock guards the group queue and the group
 * lists, the process lock the process list; nobody holds both at once.
 * Ping counters change with atomic operations only, so dog_hb_ack() takes
 * no lock.  Only the monitor thread runs passes.
 */
#include "core/dog/dog_hb.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/dog/dog_hb_internal.h"
#include "core/dog/dog_vir.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/queue/queue.h"
#include "core/rcinit/rcevt.h"
#include "core/startup/init_fns.h"
#include "core/tms/tms_utils.h"
#include "kora/kora.h"

#define DOG_HB_SIG_SHUTDOWN 0x1u
#define DOG_HB_SIG_OWN_PING 0x2u
#define DOG_HB_SIG_PASS 0x4u
#define DOG_HB_SIG_ALL (DOG_HB_SIG_SHUTDOWN | DOG_HB_SIG_OWN_PING | DOG_HB_SIG_PASS)

#define DOG_HB_STACK 4096u
#define DOG_HB_PRIO 121
#define DOG_HB_AUX_LEN 80
/* How far a refused name is measured, for the log only. */
#define DOG_HB_NAME_MEASURE 256u

volatile uint8_t dog_disable_state;
volatile uint8_t dog_hb_debug_off;

const err_fatal_desc dog_hb_task_starvation_fatal = {
    (uint16_t)__LINE__, "DOG_HB detects starvation of task, check coredump.err.aux_msg", FW_SRC_NAME};
const err_fatal_desc dog_hb_process_starvation_fatal = {
    (uint16_t)__LINE__,
    "DOG_HB detects starvation of Process (Virtual Dog), check coredump.err.aux_msg", FW_SRC_NAME};
const err_fatal_desc dog_hb_bad_type_fatal = {(uint16_t)__LINE__, "Incorrect DOG HB device type",
                                              FW_SRC_NAME};
const err_fatal_desc dog_hb_bad_process_fatal = {
    (uint16_t)__LINE__, "DOG_HB invalid process client", FW_SRC_NAME};

#define DOG_HB_MSG(level, text)                                                          \
    static const msg_const dog_msg_ = {(uint16_t)__LINE__, MSG_SSID_WLAN, (level),       \
                                       "dog_hb:" text}
#define DOG_MSG_ERROR 0x8u

namespace {

struct dog_hb_group {
    q_link_type link; /* first: the queue hands back the group itself */
    uint32_t id;        /* 1..50 */
    uint32_t count;
    dog_hb_client *clients;
};

enum { LOCK_NONE = 0, LOCK_INITIALISING = 1, LOCK_READY = 2 };

struct dog_hb_ctx {
    kora_rmutex_t client_lock;
    volatile uint32_t client_lock_ready;
    q_type *groups;
    bool ready; /* signal and groups made (under the client lock) */
    dog_hb_client *own;
    kora_signal_t sig;
    kora_rmutex_t proc_lock;
    volatile uint32_t proc_lock_ready;
    dog_hb_client *procs;
};

dog_hb_ctx dog_hb;

void lock_once(kora_rmutex_t *m, volatile uint32_t *ready)
{
    uint32_t expected = LOCK_NONE;
    if (__atomic_compare_exchange_n(ready, &expected, (uint32_t)LOCK_INITIALISING, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_rmutex_init(m);
        __atomic_store_n(ready, (uint32_t)LOCK_READY, __ATOMIC_RELEASE);
        return;
    }
    /* Another thread is initialising it: that takes a few instructions.
     * (No sleep here: under the virtual clock a sleep would wait for a
     * test to move time.) */
    while (__atomic_load_n(ready, __ATOMIC_ACQUIRE) != LOCK_READY)
        __builtin_ia32_pause();
}

void client_lock(void)
{
    lock_once(&dog_hb.client_lock, &dog_hb.client_lock_ready);
    kora_rmutex_lock(&dog_hb.client_lock);
}

void client_unlock(void) { kora_rmutex_unlock(&dog_hb.client_lock); }

void proc_lock(void)
{
    lock_once(&dog_hb.proc_lock, &dog_hb.proc_lock_ready);
    kora_rmutex_lock(&dog_hb.proc_lock);
}

void proc_unlock(void) { kora_rmutex_unlock(&dog_hb.proc_lock); }

void queue_put(dog_hb_group *g)
{
    q_put(dog_hb.groups, q_link(g, &g->link));
}

dog_hb_group *queue_get(void)
{
    return static_cast<dog_hb_group *>(q_get(dog_hb.groups));
}

dog_hb_group *queue_head(void)
{
    return static_cast<dog_hb_group *>(q_check(dog_hb.groups));
}

/* Caller holds the client lock.  Makes the signal and the groups once; a
 * group whose node cannot be had is left out. */
void make_ready(void)
{
    if (dog_hb.ready)
        return;
    dog_hb.groups = (q_type *)fw_calloc(1, sizeof(q_type));
    if (dog_hb.groups == nullptr)
        return;
    q_init(dog_hb.groups);
    kora_signal_init(&dog_hb.sig);
    for (uint32_t id = 1; id <= DOG_HB_GROUPS; id++) {
        dog_hb_group *g = (dog_hb_group *)fw_calloc(1, sizeof(dog_hb_group));
        if (g == nullptr)
            continue;
        g->id = id;
        queue_put(g);
    }
    dog_hb.ready = true;
}

/* Caller holds the client lock.  Walks at most one lap of the queue. */
template <typename Fn>
dog_hb_group *find_group(Fn match)
{
    uint32_t n = 0;
    for (dog_hb_group *g = queue_head(); g != nullptr && n < DOG_HB_GROUPS;
         g = static_cast<dog_hb_group *>(q_next(dog_hb.groups, &g->link)), n++)
        if (match(g))
            return g;
    return nullptr;
}

/* Caller holds the client lock. */
dog_hb_client *find_by_name(const char *name, size_t len)
{
    dog_hb_client *found = nullptr;
    find_group([&](dog_hb_group *g) {
        for (dog_hb_client *c = g->clients; c != nullptr; c = c->next) {
            if (strnlen(c->name, DOG_HB_NAME_LEN) == len && memcmp(c->name, name, len) == 0) {
                found = c;
                return true;
            }
        }
        return false;
    });
    return found;
}

/* Caller holds the client lock.  Fewest clients wins; on a tie the group
 * nearer the head. */
dog_hb_group *emptiest_group(void)
{
    dog_hb_group *best = nullptr;
    find_group([&](dog_hb_group *g) {
        if (best == nullptr || g->count < best->count)
            best = g;
        return false;
    });
    return best;
}

/* Caller holds the client lock. */
dog_hb_group *group_holding(const dog_hb_client *client)
{
    return find_group([&](dog_hb_group *g) {
        for (dog_hb_client *c = g->clients; c != nullptr; c = c->next)
            if (c == client)
                return true;
        return false;
    });
}

bool name_valid(const char *name, size_t *len)
{
    *len = strnlen(name, DOG_HB_NAME_LEN);
    if (*len < DOG_HB_NAME_LEN)
        return true;
    DOG_HB_MSG(DOG_MSG_ERROR, "WLAN:Invalid task_name length: %d");
    diag_msg_send_n(&dog_msg_, 1, (uint32_t)strnlen(name, DOG_HB_NAME_MEASURE));
    return false;
}

void ping_client(dog_hb_client *c)
{
    switch (c->type) {
    case DOG_HB_TYPE_POLL:
        break;
    case DOG_HB_TYPE_SIGNAL:
        if (c->wide)
            kora_signal64_set((kora_signal64_t *)c->signal, c->mask);
        else
            kora_signal_set((kora_signal_t *)c->signal, (uint32_t)c->mask);
        break;
    default:
        err_fatal_record1(&dog_hb_bad_type_fatal, c->type);
    }
    __atomic_add_fetch(&c->pings, 1u, __ATOMIC_SEQ_CST);
}

[[noreturn]] void starvation_stop(const err_fatal_desc *desc, const char *fmt,
                                  const dog_hb_client *c, uint32_t pings)
{
    char name[DOG_HB_NAME_LEN];
    memcpy(name, c->name, sizeof name);
    name[DOG_HB_NAME_LEN - 1] = '\0';
    char text[DOG_HB_AUX_LEN];
    tms_utils_fmt(text, sizeof text, fmt, name, (int)pings, (uint32_t)(uintptr_t)c);
    err_fatal_aux_msg(desc, text, (uint32_t)strnlen(text, sizeof text));
}

void ping_processes(void)
{
    proc_lock();
    for (dog_hb_client *r = dog_hb.procs; r != nullptr; r = r->next) {
        kora_signal_set((kora_signal_t *)r->signal, (uint32_t)r->mask);
        __atomic_add_fetch(&r->pings, 1u, __ATOMIC_SEQ_CST);
    }
    proc_unlock();
}

void check_processes(void)
{
    proc_lock();
    for (dog_hb_client *r = dog_hb.procs; r != nullptr; r = r->next) {
        uint32_t pings = __atomic_load_n(&r->pings, __ATOMIC_SEQ_CST);
        if (pings > DOG_HB_MAX_PROCESS_PINGS)
            starvation_stop(&dog_hb_process_starvation_fatal,
                            "Process (Virtual Dog) starvation: %s, pings: %d", r, pings);
    }
    proc_unlock();
}

void heartbeat_pass(void)
{
    ping_processes();

    client_lock();
    dog_hb_group *g = dog_hb.groups != nullptr ? queue_head() : nullptr;
    for (dog_hb_client *c = g != nullptr ? g->clients : nullptr; c != nullptr; c = c->next)
        ping_client(c);
    client_unlock();

    check_processes();

    client_lock();
    g = dog_hb.groups != nullptr ? queue_get() : nullptr;
    for (dog_hb_client *c = g != nullptr ? g->clients : nullptr; c != nullptr; c = c->next) {
        uint32_t pings = __atomic_load_n(&c->pings, __ATOMIC_SEQ_CST);
        if (pings > DOG_HB_MAX_PINGS)
            starvation_stop(&dog_hb_task_starvation_fatal,
                            "Task starvation: %s, ping: %d, triage with owner(d.dump 0x%x)", c,
                            pings);
    }
    if (g != nullptr)
        queue_put(g);
    client_unlock();

    dog_virtual_report_checked();
}

void on_shutdown(void)
{
    DOG_HB_MSG(MSG_LEGACY_HIGH, "WLAN:System shutdown signal received");
    diag_msg_send_n(&dog_msg_, 0);
    rcevt_signal_name("ssr:ack");
    __atomic_or_fetch(&dog_disable_state, (uint8_t)DOG_STATE_HB_OFF, __ATOMIC_SEQ_CST);
}

void dog_hb_task(void *)
{
    if (dog_hb_debug_off)
        __atomic_or_fetch(&dog_disable_state, (uint8_t)DOG_STATE_HB_OFF, __ATOMIC_SEQ_CST);
    if (dog_disable_state & DOG_STATE_HB_OFF)
        return;
    rcevt_sigex_kora shutdown = {&dog_hb.sig, DOG_HB_SIG_SHUTDOWN};
    rcevt_register_name("ssr:shutdown", RCEVT_SIGEX_KORA, &shutdown);

    for (;;) {
        uint32_t bits = kora_signal_wait(&dog_hb.sig, DOG_HB_SIG_ALL);
        if (bits & DOG_HB_SIG_SHUTDOWN) {
            kora_signal_clear(&dog_hb.sig, DOG_HB_SIG_SHUTDOWN);
            on_shutdown();
        }
        if (bits & DOG_HB_SIG_OWN_PING) {
            dog_hb_ack(dog_hb.own);
            kora_signal_clear(&dog_hb.sig, DOG_HB_SIG_OWN_PING);
        }
        if (bits & DOG_HB_SIG_PASS) {
            kora_signal_clear(&dog_hb.sig, DOG_HB_SIG_PASS);
            heartbeat_pass();
        }
    }
}

}  // namespace

void dog_hb_init(void)
{
    lock_once(&dog_hb.client_lock, &dog_hb.client_lock_ready);
    lock_once(&dog_hb.proc_lock, &dog_hb.proc_lock_ready);
    client_lock();
    make_ready();
    client_unlock();

    dog_hb.own = dog_hb_register("doghb", DOG_HB_TYPE_SIGNAL, &dog_hb.sig, DOG_HB_SIG_OWN_PING,
                                 false);
    tms_utils_task_launch("dog_hb", DOG_HB_STACK, DOG_HB_PRIO, dog_hb_task, nullptr, 1);
}

dog_hb_client *dog_hb_register(const char *name, uint32_t type, void *signal, uint64_t mask,
                               bool wide)
{
    /* A type the pass cannot ping is refused here, where the caller can
     * still handle it, rather than stopping the image on the next pass. */
    if (name == nullptr || type == 0 || type > DOG_HB_TYPE_SIGNAL || signal == nullptr ||
        mask == 0) {
        DOG_HB_MSG(DOG_MSG_ERROR, "WLAN:Invalid inputs");
        diag_msg_send_n(&dog_msg_, 0);
        return nullptr;
    }
    size_t len;
    if (!name_valid(name, &len))
        return nullptr;

    client_lock();
    make_ready();
    dog_hb_group *g = dog_hb.ready ? emptiest_group() : nullptr;
    if (g == nullptr) {
        client_unlock();
        return nullptr;
    }
    dog_hb_client *c = find_by_name(name, len);
    if (c != nullptr) {
        DOG_HB_MSG(MSG_LEGACY_HIGH, "WLAN:DOG_HB detects same name of task: %s & device_p->name: %s");
        diag_msg_send_n(&dog_msg_, 2, (uint32_t)(uintptr_t)name, (uint32_t)(uintptr_t)c->name);
        client_unlock();
        return c;
    }
    c = (dog_hb_client *)fw_calloc(1, sizeof(*c));
    if (c == nullptr) {
        DOG_HB_MSG(DOG_MSG_ERROR, "WLAN:calloc failed");
        diag_msg_send_n(&dog_msg_, 0);
        client_unlock();
        return nullptr;
    }
    memcpy(c->name, name, len);
    c->type = type;
    c->signal = signal;
    c->mask = mask;
    c->wide = wide ? 1 : 0;
    c->next = g->clients;
    g->clients = c;
    g->count++;
    client_unlock();
    return c;
}

void dog_hb_ack(dog_hb_client *client)
{
    if (client == nullptr)
        return;
    __atomic_store_n(&client->pings, 0u, __ATOMIC_SEQ_CST);
}

void dog_hb_deregister(dog_hb_client *client)
{
    if (client == nullptr)
        return;
    client_lock();
    dog_hb_group *g = dog_hb.ready ? group_holding(client) : nullptr;
    if (g == nullptr) {
        client_unlock();
        return;
    }
    for (dog_hb_client **pp = &g->clients; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == client) {
            *pp = client->next;
            g->count--;
            break;
        }
    }
    client_unlock();
    fw_free(client);
}

dog_hb_client *dog_hb_process_register(const char *name, kora_signal_t *signal, uint32_t mask)
{
    size_t len;
    if (name == nullptr || signal == nullptr || mask == 0 || !name_valid(name, &len))
        err_fatal(&dog_hb_bad_process_fatal);
    dog_hb_client *r = (dog_hb_client *)fw_calloc(1, sizeof(*r));
    if (r == nullptr) {
        DOG_HB_MSG(DOG_MSG_ERROR, "WLAN:calloc failed");
        diag_msg_send_n(&dog_msg_, 0);
        return nullptr;
    }
    memcpy(r->name, name, len);
    r->type = DOG_HB_TYPE_SIGNAL;
    r->signal = signal;
    r->mask = mask;
    proc_lock();
    r->next = dog_hb.procs;
    dog_hb.procs = r;
    proc_unlock();
    return r;
}

void dog_hb_process_deregister(dog_hb_client *record)
{
    if (record == nullptr)
        return;
    bool found = false;
    proc_lock();
    for (dog_hb_client **pp = &dog_hb.procs; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp == record) {
            *pp = record->next;
            found = true;
            break;
        }
    }
    proc_unlock();
    if (found)
        fw_free(record);
}

void dog_hb_kick(void)
{
    client_lock();
    make_ready();
    bool ready = dog_hb.ready;
    client_unlock();
    if (ready)
        kora_signal_set(&dog_hb.sig, DOG_HB_SIG_PASS);
}

uint32_t dog_hb_group_of(const dog_hb_client *client)
{
    client_lock();
    dog_hb_group *g = dog_hb.ready && client != nullptr ? group_holding(client) : nullptr;
    uint32_t id = g != nullptr ? g->id : 0;
    client_unlock();
    return id;
}

uint32_t dog_hb_group_count(uint32_t id)
{
    client_lock();
    dog_hb_group *g =
        dog_hb.ready ? find_group([id](dog_hb_group *x) { return x->id == id; }) : nullptr;
    uint32_t n = g != nullptr ? g->count : 0;
    client_unlock();
    return n;
}

uint32_t dog_hb_head_group(void)
{
    client_lock();
    dog_hb_group *g = dog_hb.ready ? queue_head() : nullptr;
    uint32_t id = g != nullptr ? g->id : 0;
    client_unlock();
    return id;
}
