/*
 * The assertion path of the PCIe-radio image (source cmnos_assert): an
 * assertion names the source file, the function and the line ("Asserted in
 * %s:%s:%d"); a fatal text stops with a text of its own.  Both run the
 * assertion hooks on the failing thread, then stop the protection domain
 * through the error-fatal path; neither returns.  Each source file asserts
 * through a one-line wrapper that supplies its own file name.
 *
 * Also the error-path ring (cmnos_error_trace_record), which only records
 * and returns, and the error-hook slots and protection-domain-exit hooks.
 */
#pragma once

#include <cstdint>

#define CMNOS_ASSERT_MSG_BYTES 512u
#define CMNOS_FATAL_TEXT_RECS 4u
#define CMNOS_ASSERT_HOOKS 4u
#define CMNOS_ERR_HOOK_SLOTS 4u
#define CMNOS_PD_EXIT_HOOKS 8u
#define CMNOS_ERROR_TRACE_ENTRIES 10u
/* The fixed lines of the two stops' descriptors (source "cmnos_assert"). */
#define CMNOS_ASSERT_DESC_LINE 405u
#define CMNOS_FATAL_TEXT_DESC_LINE 246u

struct cmnos_assert_rec {
    uint32_t line;
    const char *function;
    uint32_t caller;
    char msg[CMNOS_ASSERT_MSG_BYTES];
};

struct cmnos_fatal_text_rec {
    alignas(8) uint64_t ticks;
    uint32_t rtos_clock;
    uint32_t reserved[5];
    char text[CMNOS_ASSERT_MSG_BYTES];
};
static_assert(sizeof(cmnos_fatal_text_rec) == 544, "fatal-text record of 544 bytes");

struct cmnos_fatal_text_state {
    uint32_t count;
    uint32_t first_taken;
    cmnos_fatal_text_rec rec[CMNOS_FATAL_TEXT_RECS];
};

struct cmnos_error_trace_entry {
    uint32_t ret_addr;
    uint32_t caller_ret;
    uint32_t thread_id; /* the RTOS thread id */
    uint32_t time_ms;
};
struct cmnos_error_trace_ring {
    cmnos_error_trace_entry entry[CMNOS_ERROR_TRACE_ENTRIES];
    uint32_t index;
};

extern cmnos_assert_rec cmnos_assert_record;
extern cmnos_fatal_text_state cmnos_fatal_text_recs;
extern cmnos_error_trace_ring cmnos_error_trace;

[[noreturn]] void cmnos_assert_fail(const char *file, const char *function, uint32_t line);
[[noreturn]] void cmnos_fatal_text(const char *text);
void cmnos_error_trace_record(void);

/* Assertion hooks: up to four, run in registration order, each given the
 * previous hook's result (the first 0).  Register returns 0 when all four
 * slots are taken. */
typedef uint32_t (*cmnos_assert_hook_fn)(uint32_t prev);
int cmnos_assert_hook_register(cmnos_assert_hook_fn fn);
/* 1 when fn is one of the registered hooks. */
int cmnos_assert_hook_has(cmnos_assert_hook_fn fn);
/* The debug ring of crash-time routines: the assertion hooks above. */
inline int cmnos_dbg_ring_push(cmnos_assert_hook_fn fn) { return cmnos_assert_hook_register(fn); }
uint32_t cmnos_assert_hook_call(void);

/* Error hooks: slot 0 to 3, each holding one function. */
typedef void (*cmnos_err_hook_fn)(uint32_t a, uint32_t b, uint32_t c);
int cmnos_err_hook_register(cmnos_err_hook_fn fn, uint32_t slot);
void cmnos_err_hook_call(uint32_t slot, uint32_t a, uint32_t b, uint32_t c);
/* Protection-domain-exit hooks, run in the order added; returns the calls
 * made since start. */
typedef void (*cmnos_pd_exit_hook_fn)(uint32_t a, uint32_t b);
int cmnos_pd_exit_hook_add(cmnos_pd_exit_hook_fn fn);
uint32_t cmnos_pd_exit_hooks_run(uint32_t a, uint32_t b);

/* Registers the platform's error callback plat_err_cb with the protection
 * domain's error service (run at the error-service type 0 with caller
 * flag 0); the service's result. */
int plat_err_cb_register(void);
