/*
 * The platform thread "wlan_platform" and its signal dispatcher.
 *
 * The thread serves a small table of signal rows for the life of the image
 * (the firmware service, the board-data transfer, the park sequence, the
 * service stop).  Other threads reach it only by raising its signal bits
 * (cmnos_thread_signal_raise32).
 */
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

#define PLAT_THREAD_NAME "wlan_platform"
#define PLAT_THREAD_PRIORITY 50
#define PLAT_THREAD_STACK_SIZE 7168

/* Signal bits of the platform thread. */
#define PLAT_SIG_SVC_EVENT 0u
#define PLAT_SIG_BDF_CAL_BIT 1u
#define PLAT_SIG_M3_DUMP 5u
#define PLAT_SIG_PARK_START 12u
#define PLAT_SIG_PARK_OTHERS 13u
#define PLAT_SIG_PARK_ARRIVED 14u
#define PLAT_SIG_PARK_DEPARTED 15u
#define PLAT_SIG_SVC_STOP 20u

/* Room of each of the dispatcher's three tables. */
#define PLAT_SIG_TBL_ROWS 25u
#define PLAT_SIG_HISTORY_LEN 50u
/* The dispatcher state's "no row to resume from". */
#define PLAT_SIG_RESUME_NONE 0xFFu

/* Handler results the dispatcher acts on (low byte); others go on. */
#define PLAT_SIG_RES_CONTINUE 0u
#define PLAT_SIG_RES_END 1u     /* clear the bit, end the pass */
#define PLAT_SIG_RES_AGAIN 2u   /* keep the bit pending, go on */
#define PLAT_SIG_RES_END3 3u    /* as 1 */
#define PLAT_SIG_RES_HOLD 4u    /* keep the bit, end the pass */

/* The platform thread's block: allocated once from the heap, never freed. */
struct plat_thread_info {
    uint32_t thread_id;
    char name[16];
    uint32_t priority;
    alignas(8) uint8_t stack[PLAT_THREAD_STACK_SIZE];
};

extern plat_thread_info *g_plat_thread_info;

struct plat_thread_ctx;

typedef uint32_t (*plat_sig_handler_t)(void *arg);
/* A row's dispatcher: calls handler entry handler_idx of the context. */
typedef uint32_t (*plat_sig_row_fn)(plat_thread_ctx *ctx, uint32_t handler_idx);

struct plat_sig_row {
    uint32_t bit;
    plat_sig_row_fn dispatch;
    uint32_t handler_idx;
};
static_assert(sizeof(plat_sig_row) == 12, "signal row is three words");

struct plat_sig_handler_ent {
    plat_sig_handler_t handler;
    void *arg;
    uint32_t bit;
};
static_assert(sizeof(plat_sig_handler_ent) == 12, "handler entry is three words");

/* The dispatcher's state.  The signal object the thread waits on is the
 * platform context's; the state keeps a pointer to it. */
struct plat_sig_disp_state {
    uint32_t last_bits;      /* bits taken from the signal object last */
    uint32_t serving;        /* bits still pending in this pass */
    uint32_t prev_bits;      /* bits carried from the previous pass */
    uint32_t handled;        /* bits whose handler ran in this pass */
    uint32_t resume_row;     /* PLAT_SIG_RESUME_NONE */
    uint32_t mask;           /* OR of the rows' bits; bit 20 alone after an exception */
    uint64_t handler_start;
    uint32_t running_mask;   /* 1 << bit of the running handler, 0 between */
    kora_signal_t *sig;
    uint32_t exc_armed;      /* a pass is serving rows: exc may be jumped to */
    uint32_t exc_count;      /* handlers that left through exc */
    jmp_buf exc;             /* the handlers' exception return context */
};

struct plat_thread_ctx {
    uint32_t row_count;
    uint32_t *order;
    plat_sig_row *rows;
    uint32_t handler_count;
    plat_sig_handler_ent *handlers;
    plat_sig_disp_state *disp;
    uint32_t priority;
};
static_assert(offsetof(plat_thread_ctx, disp) == 20 && offsetof(plat_thread_ctx, priority) == 24,
              "context layout");

extern plat_thread_ctx *g_plat_thread_context;

/* One served handler: {bit, start, duration}, in micro-timer units (0 when
 * the platform has no "SystemTimer" handle). */
struct plat_sig_hist_ent {
    uint8_t bit;
    uint64_t start;
    uint64_t duration;
};
extern plat_sig_hist_ent plat_sig_history[PLAT_SIG_HISTORY_LEN];
extern uint16_t plat_sig_history_idx;

/* ---- thread --------------------------------------------------------------------- */

void platform_thread_start(void);

/* Raises bit (0..31) of the platform thread's signal object; nothing while
 * the object does not exist. */
void cmnos_thread_signal_raise32(uint32_t bit);
/* Initialises the platform thread's signal object and makes it reachable
 * to raisers (the dispatcher's set-up). */
void plat_thread_signal_init(void);
/* The platform thread's signal object, or null before it exists. */
kora_signal_t *plat_thread_signal_obj(void);

/* The handlers of signals 0, 1, 5 and 20 (argument unused; each returns 0). */
uint32_t plat_sig_svc_event_handler(void *arg);
uint32_t plat_sig_bdf_cal_handler(void *arg);
uint32_t plat_sig_m3_dump_handler(void *arg);
uint32_t plat_sig_svc_stop_handler(void *arg);

/* ---- dispatcher ------------------------------------------------------------------- */

/* Points ctx at the given tables (PLAT_SIG_TBL_ROWS entries each) and the
 * dispatcher state, both counts 0, priority 50; the state is cleared, its
 * resume row set to none and its signal pointer to sig. */
void plat_thread_ctx_init(plat_thread_ctx *ctx, uint32_t *order, plat_sig_row *rows,
                          plat_sig_handler_ent *handlers, plat_sig_disp_state *disp,
                          kora_signal_t *sig);
/* Appends a row and its handler.  A full table or a context without its
 * dispatcher state is an impossible state and asserts. */
void plat_thread_sig_register(plat_thread_ctx *ctx, uint32_t bit, plat_sig_handler_t handler,
                              void *arg);
/* Computes the wait mask from the rows; before the first pass. */
void plat_thread_sig_prepare(plat_thread_ctx *ctx);
/* One pass of the dispatcher: waits when nothing is carried, serves the
 * pending rows in order; returns the bits carried into the next pass. */
uint32_t plat_thread_sig_pass(plat_thread_ctx *ctx);
/* prepare, then passes for ever. */
[[noreturn]] void plat_thread_sig_loop(plat_thread_ctx *ctx);
/* Leaves the running handler of ctx through the exception return context:
 * the pass ends and from then on only bit 20 is served.  Only a handler
 * that ctx's dispatcher is running may call it; elsewhere it does nothing. */
void plat_thread_sig_exception_return(plat_thread_ctx *ctx);
