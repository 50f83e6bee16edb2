/*
 * TMS utilities: task launch, bounded formatting, system ticks.
 *
 * Callers are the error, watchdog, crash-injection and callback services,
 * at start-up (init group 0, main thread) and when they start their own
 * threads; the formatter, the bounded compare and the tick read are called
 * from any thread, the tick read also from the error-fatal path, so it must
 * never fail or take a lock.  The only state is the TLS key, created once
 * in init group 0 before any reader; nothing here takes a lock.
 *
 * tms_utils_task_launch owns the stack block it allocates: on success the
 * block belongs to the new thread for its life, on failure it is freed.
 */
#include "core/tms/tms_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"

/* The longest task name that goes into aux_msg when a launch fails. */
#define TMS_TASK_NAME_AUX_MAX 16

kora_tls_key_t tms_utils_msg_key = -1;

void tms_utils_msg_init(void)
{
    /* Without the key the TMS message routines would share one buffer
     * between threads; better to stop at start-up than garble crash text. */
    if (kora_tls_create_key(&tms_utils_msg_key, nullptr) != KORA_EOK)
        ERR_FATAL("TMS ULOG TLS key create failed", 0, 0, 0);
}

int tms_utils_strcmp_bounded(const char *a, uint32_t a_len, const char *b, uint32_t b_len)
{
    /* A string ends at its bound or its terminator, whichever comes first;
     * past that it reads as 0, so nothing beyond either bound is touched. */
    if (a == nullptr)
        a_len = 0;
    if (b == nullptr)
        b_len = 0;
    uint32_t n = a_len > b_len ? a_len : b_len;
    for (uint32_t i = 0; i < n; i++) {
        int ca = i < a_len ? (unsigned char)a[i] : 0;
        int cb = i < b_len ? (unsigned char)b[i] : 0;
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int tms_utils_fmt(char *buf, int32_t size, const char *fmt, ...)
{
    if (buf == nullptr || size <= 0)
        return 0;
    if (fmt == nullptr) {
        buf[0] = '\0';
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, (size_t)size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n;
}

void tms_utils_get_ticks(uint64_t *record)
{
    if (record == nullptr)
        return;
    *record = kora_timer_get_ticks();
}

static size_t bounded_len(const char *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n] != '\0')
        n++;
    return n;
}

[[noreturn]] static void task_launch_fatal(const char *name)
{
    static const err_fatal_desc desc = {(uint16_t)__LINE__,
                                        "Failed to Launch task, details in aux_msg", FW_SRC_NAME};
    err_fatal_aux_msg(&desc, name, (uint32_t)bounded_len(name, TMS_TASK_NAME_AUX_MAX));
}

static int task_start(const char *name, void *stack, uint32_t stack_bytes, int32_t priority,
                      void (*entry)(void *), void *arg)
{
    char short_name[KORA_THREAD_NAME_LEN];
    size_t n = bounded_len(name, KORA_THREAD_NAME_LEN - 1);
    memcpy(short_name, name, n);
    short_name[n] = '\0';

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, short_name);
    kora_thread_attr_set_priority(&attr, priority);
    kora_thread_attr_set_stack(&attr, stack, stack_bytes);
    kora_thread_t tid;
    return kora_thread_create(&tid, &attr, entry, arg);
}

int tms_utils_task_launch(const char *name, uint32_t stack_bytes, int32_t priority,
                          void (*entry)(void *), void *arg, int fatal_on_failure)
{
    if (name == nullptr)
        name = "";
    /* A zero-sized block cannot hold a stack, whatever the heap answers. */
    void *stack = stack_bytes != 0 ? fw_memalign(8, stack_bytes) : nullptr;
    if (stack != nullptr)
        memset(stack, 0, stack_bytes);
    if (stack != nullptr && entry != nullptr &&
        task_start(name, stack, stack_bytes, priority, entry, arg) == KORA_EOK) {
        static const msg_const started = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                          "tms_utils.c:WLAN:Task %s started: Prio: 0x%lx"};
        diag_msg_send_n(&started, 2, (uint32_t)(uintptr_t)name, (uint32_t)priority);
        return 0;
    }
    if (fatal_on_failure == 1)
        task_launch_fatal(name);
    fw_free(stack);
    return -1;
}
