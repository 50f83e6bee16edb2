/*
 * The assertion path of the PCIe-radio image (see cmnos_assert.h).
 *
 * Any thread may fail at any time, several at once.  The assertion record
 * is written by whoever asserts (the first stop wins the crash record: the
 * error-fatal path detects the nested ones).  The fatal-text count and its
 * first-call flag are atomic, so concurrent callers record up to four
 * texts and the first caller's text is the message.  The error-path ring
 * is written without a lock; its index is kept inside the ring.  Hook
 * registrations take their slot atomically.
 */
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_assert_testing.h"

#include <cstdio>

#include "core/err/cmnos_callers.h"
#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "pcie_radio/platform/platform_thread.h"

cmnos_assert_rec cmnos_assert_record;
cmnos_fatal_text_state cmnos_fatal_text_recs;
cmnos_error_trace_ring cmnos_error_trace;

namespace {

const err_fatal_desc k_assert_desc = {CMNOS_ASSERT_DESC_LINE, cmnos_assert_record.msg, "cmnos_assert"};
const err_fatal_desc k_fatal_text_desc = {CMNOS_FATAL_TEXT_DESC_LINE, cmnos_assert_record.msg, "cmnos_assert"};

cmnos_assert_hook_fn g_assert_hooks[CMNOS_ASSERT_HOOKS];
uint32_t g_assert_hook_count;
cmnos_err_hook_fn g_err_hooks[CMNOS_ERR_HOOK_SLOTS];
cmnos_pd_exit_hook_fn g_exit_hooks[CMNOS_PD_EXIT_HOOKS];
uint32_t g_exit_hook_count;
uint32_t g_exit_hook_calls;

}  // namespace

void cmnos_assert_fail(const char *file, const char *function, uint32_t line)
{
    uint32_t caller = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    cmnos_assert_record.line = line;
    cmnos_assert_record.function = function;
    cmnos_assert_record.caller = caller;
    snprintf(cmnos_assert_record.msg,
             sizeof cmnos_assert_record.msg,
             "Asserted in %s:%s:%d",
             file != nullptr ? file : "",
             function != nullptr ? function : "",
             static_cast<int>(line));
    cmnos_assert_hook_call();
    err_fatal_record(&k_assert_desc, caller, line, 0);
}

void cmnos_fatal_text(const char *text)
{
    cmnos_fatal_text_state &s = cmnos_fatal_text_recs;
    uint32_t n = __atomic_fetch_add(&s.count, 1, __ATOMIC_SEQ_CST);
    const char *t = text != nullptr ? text : "";
    if (__atomic_exchange_n(&s.first_taken, 1u, __ATOMIC_SEQ_CST) == 0)
        snprintf(cmnos_assert_record.msg, sizeof cmnos_assert_record.msg, "%s", t);
    if (n < CMNOS_FATAL_TEXT_RECS) {
        cmnos_fatal_text_rec &r = s.rec[n];
        r.ticks = kora_timer_get_ticks();
        r.rtos_clock = static_cast<uint32_t>(kora_timer_get_ticks());
        snprintf(r.text, sizeof r.text, "%s", t);
    }
    cmnos_assert_hook_call();
    err_fatal_record2(&k_fatal_text_desc, 0, 0);
}

/* Kept out of line: the two return addresses are read from its own frame. */
__attribute__((noinline)) void cmnos_error_trace_record(void)
{
    uint32_t i = __atomic_load_n(&cmnos_error_trace.index, __ATOMIC_RELAXED);
    if (i >= CMNOS_ERROR_TRACE_ENTRIES)
        i = 0;
    uint32_t callers[2];
    cmnos_callers_get(__builtin_frame_address(0), callers, 2);
    cmnos_error_trace_entry &e = cmnos_error_trace.entry[i];
    e.ret_addr = callers[0];
    e.caller_ret = callers[1];
    e.thread_id = static_cast<uint32_t>(kora_thread_get_id());
    e.time_ms = static_cast<uint32_t>(kora_ticks_to_us(kora_timer_get_ticks()) / 1000);
    __atomic_store_n(&cmnos_error_trace.index, (i + 1) % CMNOS_ERROR_TRACE_ENTRIES, __ATOMIC_RELAXED);
}

int cmnos_assert_hook_register(cmnos_assert_hook_fn fn)
{
    uint32_t n = __atomic_fetch_add(&g_assert_hook_count, 1, __ATOMIC_SEQ_CST);
    if (n >= CMNOS_ASSERT_HOOKS)
        return 0;
    __atomic_store_n(&g_assert_hooks[n], fn, __ATOMIC_RELEASE);
    return 1;
}

int cmnos_assert_hook_has(cmnos_assert_hook_fn fn)
{
    for (cmnos_assert_hook_fn &slot : g_assert_hooks) {
        if (fn != nullptr && __atomic_load_n(&slot, __ATOMIC_ACQUIRE) == fn)
            return 1;
    }
    return 0;
}

uint32_t cmnos_assert_hook_call(void)
{
    uint32_t prev = 0;
    for (cmnos_assert_hook_fn &slot : g_assert_hooks) {
        cmnos_assert_hook_fn fn = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        if (fn != nullptr)
            prev = fn(prev);
    }
    return prev;
}

int cmnos_err_hook_register(cmnos_err_hook_fn fn, uint32_t slot)
{
    if (slot >= CMNOS_ERR_HOOK_SLOTS || fn == nullptr)
        return 0;
    cmnos_err_hook_fn none = nullptr;
    return __atomic_compare_exchange_n(&g_err_hooks[slot], &none, fn, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) ? 1
                                                                                                                 : 0;
}

void cmnos_err_hook_call(uint32_t slot, uint32_t a, uint32_t b, uint32_t c)
{
    if (slot >= CMNOS_ERR_HOOK_SLOTS)
        return;
    cmnos_err_hook_fn fn = __atomic_load_n(&g_err_hooks[slot], __ATOMIC_ACQUIRE);
    if (fn != nullptr)
        fn(a, b, c);
}

int cmnos_pd_exit_hook_add(cmnos_pd_exit_hook_fn fn)
{
    uint32_t n = __atomic_fetch_add(&g_exit_hook_count, 1, __ATOMIC_SEQ_CST);
    if (n >= CMNOS_PD_EXIT_HOOKS)
        return 0;
    __atomic_store_n(&g_exit_hooks[n], fn, __ATOMIC_RELEASE);
    return 1;
}

uint32_t cmnos_pd_exit_hooks_run(uint32_t a, uint32_t b)
{
    for (cmnos_pd_exit_hook_fn &slot : g_exit_hooks) {
        cmnos_pd_exit_hook_fn fn = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
        if (fn == nullptr)
            continue;
        fn(a, b);
        __atomic_add_fetch(&g_exit_hook_calls, 1, __ATOMIC_SEQ_CST);
    }
    return __atomic_load_n(&g_exit_hook_calls, __ATOMIC_SEQ_CST);
}

int plat_err_cb_register(void)
{
    /* Flags 0x200: type byte 0, interface version 2. */
    const err_cb_reg reg = {0, plat_err_cb, ERR_CB_TYPE_PD_EXIT, ERR_CB_VERSION};
    return err_cb_register(&reg);
}

void cmnos_assert_reset(void)
{
    for (auto &h : g_assert_hooks)
        h = nullptr;
    for (auto &h : g_err_hooks)
        h = nullptr;
    for (auto &h : g_exit_hooks)
        h = nullptr;
    g_assert_hook_count = g_exit_hook_count = g_exit_hook_calls = 0;
    cmnos_fatal_text_recs = {};
    cmnos_assert_record = {};
    cmnos_error_trace = {};
}
