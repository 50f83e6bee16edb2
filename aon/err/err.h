/*
 * The always-on core's one error path and what watches the core: the
 * watchdog, the SOL line, the bus-timeout detector, NoC errors and crash
 * injection.  Every fatal condition of the program ends in err_fatal.
 */
#pragma once

#include <stdint.h>

/* A fatal error's constant descriptor. */
struct err_const_type {
    uint16_t line;
    const char *msg;
    const char *file;
};

/* The error record, as the dump collector reads it (little-endian,
 * packed, 196 bytes).  file and msg hold at most 49 and 79 characters and
 * a terminator. */
struct __attribute__((packed)) err_record {
    uint32_t magic; /* ERR_RECORD_MAGIC once initialised */
    uint16_t line;
    uint16_t flags; /* ERR_FLAG_* */
    uint32_t param[3];
    uint32_t start_lo, start_hi; /* time the error path began, µs */
    uint32_t end_lo, end_hi;     /* time it handed over to the kernel */
    uint32_t tid;
    uint32_t pc;
    char file[50];
    char msg[80];
    uint16_t callbacks_run;
    uint32_t callback_time[5]; /* low words of each callback's start */
};
static_assert(sizeof(err_record) == 196, "err_record layout");

constexpr uint32_t ERR_RECORD_MAGIC = 0x31525245u; /* "ERR1" */
constexpr uint16_t ERR_FLAG_RUNNING = 1u << 0;
constexpr uint16_t ERR_FLAG_RECURSION = 1u << 1;
constexpr uint16_t ERR_FLAG_EXCEPTION = 1u << 2;

constexpr int ERR_CB_MAX = 5;
constexpr int ERR_CB_NULL = -2;
constexpr int ERR_CB_FULL = -4;

/* Final wait results. */
constexpr uint32_t ERR_WAIT_SOL_FIRED = 1;
constexpr uint32_t ERR_WAIT_SOL_PENDING = 2;
constexpr uint32_t ERR_WAIT_DUMP_DONE = 3;
constexpr uint32_t ERR_WAIT_TIMEOUT = 4;

[[noreturn]] void err_fatal(const err_const_type *desc, uint32_t p1, uint32_t p2, uint32_t p3);

#define ERR_FATAL(msg, p1, p2, p3)                                                                                     \
    do {                                                                                                               \
        static const err_const_type err_desc_ = {__LINE__, msg, __FILE_NAME__};                                        \
        err_fatal(&err_desc_, static_cast<uint32_t>(p1), static_cast<uint32_t>(p2), static_cast<uint32_t>(p3));        \
    } while (0)

typedef void (*err_cb_fn)(void);
/* Registers a callback of the error path: 0, ERR_CB_NULL or ERR_CB_FULL. */
int err_crash_cb_register(err_cb_fn cb);

/* The fatal notification handler (registered by main): the final wait. */
uint32_t err_final_wait(void);
/* The exception handler (registered by main). */
void err_exception_handler(uint32_t tid, uint32_t pc);
/* Whether the error path has begun. */
int err_in_progress(void);

/* Watchdog. */
void dog_init(void);
void dog_kick(void);
/* Kick, set the final-stage control bit, kick; nothing while the
 * watchdog is disabled. */
void dog_final_stage(void);

/* SOL line ("err_sol"). */
void err_sol_init(void);
int err_sol_fired(void);

/* Bus-timeout detector and NoC errors. */
void ABT_Init(void);
void err_noc_init(void);

/* Crash injection: the task and its command decoder. */
void err_inject_init(void);
/* Hands one command word to the task. */
void err_inject_post(uint32_t word);
