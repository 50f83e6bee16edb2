/*
 * Time-genoff client (time_genoff_client): change callbacks of the time
 * bases and the thread that runs them.
 *
 * time_genoff_client_init opens "/dev/time_genoff", starts
 * "TIME_CLIENT_<process id>" (priority 161) and the tick service; no init
 * group of this image calls it, so unless something does, attaching a
 * callback is refused (9).  Any thread attaches; the update thread walks
 * the lists.  tg_lock guards the lists and is not held while a callback
 * runs.  Handles of dynamic bases come from callers and are checked, never
 * trusted: a malformed handle gets an error or the fatal stop the system
 * defines for it, never a stray access.
 */
#include "core/timer/time_genoff_client.h"

#include <cstdio>

#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/timer/time_svc.h"
#include "core/timer/timetick_sclk64_user.h"
#include "kora/kora.h"

namespace {

constexpr uint32_t TG_PRIORITY = 161;
constexpr uint32_t TG_STACK = 4088;
constexpr uint32_t TG_STACK_BLOCK = 4096;
/* Combined with the index in the upper half of a dynamic handle. */
constexpr uint32_t TG_HANDLE_KEY = 0x5A3C;
constexpr uint32_t TG_WAIT_UPDATE = 256;

struct tg_cb_node {
    time_genoff_cb_type cb;
    void *data;
    tg_cb_node *next;
};

struct tg_base {
    uint8_t exists;
    uint32_t count;
    tg_cb_node *head;
};

int tg_handle = -1;
uint32_t tg_initialized;
kora_mutex_t tg_lock;
tg_base tg_static[TIME_GENOFF_STATIC_BASES];
tg_base tg_dynamic[TIME_GENOFF_DYNAMIC_BASES];
kora_thread_t tg_tid;

/* Caller holds tg_lock. */
tg_base *base_of(uint32_t base, int *rc)
{
    if (base < TIME_GENOFF_STATIC_BASES)
        return &tg_static[base];
    if (base <= 0x1000000)
        ERR_FATAL("base=%d is incorrect", base, 0, 0);
    uint32_t idx = base & 0xFF;
    if (((base >> 16) ^ TG_HANDLE_KEY) != idx || (base & 0xFF00) != 0) {
        *rc = TIME_GENOFF_BAD_HANDLE;
        return nullptr;
    }
    if (idx >= TIME_GENOFF_DYNAMIC_BASES) {
        *rc = TIME_GENOFF_BAD_INDEX;
        return nullptr;
    }
    if (!tg_dynamic[idx].exists)
        ERR_FATAL("Private base=%d is incorrect", base, 0, 0);
    return &tg_dynamic[idx];
}

void run_callbacks(uint32_t base, uint64_t offset)
{
    tg_cb_node *snap[TIME_GENOFF_MAX_CBS];
    uint32_t n = 0;
    kora_mutex_lock(&tg_lock);
    /* The driver names the base; a dynamic one is checked quietly here, as
     * a bad name from outside must not stop the domain. */
    uint32_t idx = base & 0xFF;
    tg_base *b = nullptr;
    if (base < TIME_GENOFF_STATIC_BASES)
        b = &tg_static[base];
    else if (base > 0x1000000 && (base & 0xFF00) == 0 && ((base >> 16) ^ TG_HANDLE_KEY) == idx &&
             idx < TIME_GENOFF_DYNAMIC_BASES && tg_dynamic[idx].exists)
        b = &tg_dynamic[idx];
    for (tg_cb_node *p = b ? b->head : nullptr; p != nullptr && n < TIME_GENOFF_MAX_CBS; p = p->next)
        snap[n++] = p;
    kora_mutex_unlock(&tg_lock);
    /* Nodes are never freed once listed, so the snapshot stays valid. */
    for (uint32_t i = 0; i < n; i++)
        snap[i]->cb(base, offset, snap[i]->data);
}

void tg_update_loop(void *)
{
    for (;;) {
        uint32_t base = 0;
        uint64_t offset = 0;
        uint32_t a[2] = {(uint32_t)(uintptr_t)&base, (uint32_t)(uintptr_t)&offset};
        if (kora_kvi_handle_invoke(tg_handle, TG_WAIT_UPDATE, a, 2) != 0)
            continue;
        time_genoff_store(base, offset);
        run_callbacks(base, offset);
    }
}

[[noreturn]] void thread_failed(void)
{
    kora_console_printf("time_genoff_client_init : TimeGenoffCreateThread failed\n");
    ERR_FATAL("time_genoff_client_init : TimeGenoffCreateThread failed\n", 0, 0, 0);
}

}  // namespace

void time_genoff_client_init(void)
{
    if (tg_initialized)
        return;
    kora_mutex_init(&tg_lock);
    tg_handle = kora_kvi_open("/dev/time_genoff", nullptr, 0);
    if (tg_handle < 0) {
        kora_console_printf("time_genoff_client_init: kvi_open failed\n");
        ERR_FATAL("time_genoff_client_init :kvi_open failed\n", 0, 0, 0);
    }
    void *block = fw_malloc(TG_STACK_BLOCK);
    if (block == nullptr)
        thread_failed();
    char name[20];
    snprintf(name, sizeof name, "TIME_CLIENT_%u", (unsigned)kora_process_get_id());
    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, name);
    kora_thread_attr_set_priority(&attr, TG_PRIORITY);
    kora_thread_attr_set_stack(&attr, (void *)(((uintptr_t)block + 7) & ~(uintptr_t)7), TG_STACK);
    if (kora_thread_create(&tg_tid, &attr, tg_update_loop, nullptr) != KORA_EOK)
        thread_failed();
    timetick_init();
    tg_initialized = 1;
}

uint32_t time_genoff_client_initialized(void)
{
    return tg_initialized;
}

uint32_t time_genoff_dynamic_base_make(uint32_t index)
{
    if (index >= TIME_GENOFF_DYNAMIC_BASES)
        return 0;
    kora_mutex_lock(&tg_lock);
    tg_dynamic[index].exists = 1;
    kora_mutex_unlock(&tg_lock);
    return (TG_HANDLE_KEY ^ index) << 16 | index;
}

int time_genoff_attach_cb(uint32_t base, time_genoff_cb_type cb, void *data)
{
    if (cb == nullptr)
        return TIME_GENOFF_NULL_CB;
    int rc = TIME_GENOFF_OK;
    kora_mutex_lock(&tg_lock);
    tg_base *b = base_of(base, &rc);
    kora_mutex_unlock(&tg_lock);
    if (b == nullptr)
        return rc;
    tg_cb_node *node = (tg_cb_node *)fw_malloc(sizeof(tg_cb_node));
    if (node == nullptr)
        return TIME_GENOFF_NO_MEM;
    node->cb = cb;
    node->data = data;
    node->next = nullptr;
    kora_mutex_lock(&tg_lock);
    if (!tg_initialized || b->count >= TIME_GENOFF_MAX_CBS) {
        kora_mutex_unlock(&tg_lock);
        fw_free(node);
        return TIME_GENOFF_REFUSED;
    }
    tg_cb_node **pp = &b->head;
    while (*pp != nullptr)
        pp = &(*pp)->next;
    *pp = node;
    b->count++;
    kora_mutex_unlock(&tg_lock);
    return TIME_GENOFF_OK;
}
