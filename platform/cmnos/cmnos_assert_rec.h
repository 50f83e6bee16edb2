/*
 * The records of the assertion path, as the crash dump and the tests read
 * them, and the setter of the one-shot hook table that the WAL fills.
 */
#pragma once

#include <cstdint>

#include "core/err/err.h"

#define CMNOS_ERROR_TRACE_ENTRIES 10
#define CMNOS_FATAL_MSG_TEXT 32
#define CMNOS_FATAL_MSG_SLOTS 4
#define CMNOS_ASSERT_HOOKS 4
#define CMNOS_ASSERT_ONESHOT_HOOKS 3

/* One error-trace entry: who called the trace, from where, when. */
struct cmnos_error_trace_entry {
    uint32_t ret_addr;     /* return address into the caller of the trace call */
    uint32_t caller_ret;   /* the caller's own return address */
    uint32_t thread_id;    /* cmnos thread id, all-ones outside a cmnos thread */
    uint32_t time_ms;      /* low 32 bits of cmnos_time_ms() */
};

struct cmnos_error_trace_ring {
    cmnos_error_trace_entry entry[CMNOS_ERROR_TRACE_ENTRIES];
    int8_t index;          /* next entry to write, 0..9 */
};

struct cmnos_fatal_msg_slot {
    char text[CMNOS_FATAL_MSG_TEXT];
    alignas(8) uint64_t tick;   /* system tick of the call */
    uint32_t rtos_tid;          /* RTOS thread id of the caller */
};

struct cmnos_fatal_msg_rec {
    uint32_t count;             /* calls so far, atomic */
    uint32_t once;              /* 1 once the first caller took the text buffer */
    char text[CMNOS_FATAL_MSG_TEXT];   /* the first caller's text */
    cmnos_fatal_msg_slot slot[CMNOS_FATAL_MSG_SLOTS];  /* the first four callers */
};

typedef void (*cmnos_assert_hook_fn)(void);
typedef void (*cmnos_assert_oneshot_fn)(uint32_t a, uint32_t b);

struct cmnos_assert_hook_tbl {
    cmnos_assert_hook_fn hook[CMNOS_ASSERT_HOOKS];   /* slot 0 is never filled */
    uint32_t count;                                  /* registrations so far */
};

cmnos_error_trace_ring *cmnos_error_trace_get(void);
const cmnos_fatal_msg_rec *cmnos_fatal_msg_get(void);
/* The constant descriptor every fatal message stops with. */
const err_fatal_desc *cmnos_fatal_msg_desc_get(void);
const cmnos_assert_hook_tbl *cmnos_assert_hooks_get(void);

/* Fills (or, with nullptr, empties) one-shot slot 0..2; others are ignored. */
void cmnos_assert_oneshot_set(uint32_t slot, cmnos_assert_oneshot_fn hook);
cmnos_assert_oneshot_fn cmnos_assert_oneshot_get(uint32_t slot);
