/*
 * The protection domain's side of the root domain's error service:
 * opening "/dev/err_kvi_pd", the error-callback table and its runners,
 * and the one-shot error thread.
 */
#pragma once

#include <cstdint>

#include "core/err/coredump.h"

#define ERR_CB_VERSION 2
#define ERR_CB_TYPE_PD_EXIT 0
#define ERR_CB_TYPE_MAX 4

/* Results of registration and deregistration. */
enum {
    ERR_CB_OK = 0,
    ERR_CB_E_NO_CB = -2,      /* callback address 0 */
    ERR_CB_E_INVALID = -3,    /* wrong version, or a second type-4 callback */
    ERR_CB_E_FULL = -4,       /* all 30 rows in use */
    ERR_CB_E_NOT_FOUND = -5,  /* no row holds that callback */
};

/* Methods of the error driver. */
enum {
    ERR_KVI_CB_RUNNER = 0x103,     /* type, runner address */
    ERR_KVI_EXCEPTION = 0x104,     /* result, exception words 1,2,3,4,6,7,5 */
    ERR_KVI_USER_PD_FATAL = 0x105, /* one byte */
};

#define ERR_KVI_DEV_NAME "/dev/err_kvi_pd"
#define ERR_KVI_DRV_BUF_SIZE 2048

/* What a caller hands to err_cb_register. */
struct err_cb_reg {
    uint8_t caller_flag;
    err_cb_fn cb;
    uint8_t type;
    uint8_t version;   /* must be ERR_CB_VERSION */
};

/* The runner the driver (type 0) or the RTOS (types 1..4) calls. */
typedef void (*err_cb_runner_fn)(void);

/* Main thread, before the init groups: prepares coredump and opens the
 * error driver.  A failed open stops the image. */
void errPdInit(void);

int err_cb_register(const err_cb_reg *reg);
int err_cb_deregister(const err_cb_reg *reg);

/* Shorthands: 1 on success, 0 on failure. */
int err_cb_register_pd_exit(err_cb_fn cb);
int err_cb_register_type1(err_cb_fn cb);
int err_cb_register_type2(err_cb_fn cb);
int err_cb_register_type3(err_cb_fn cb);
int err_cb_deregister_pd_exit(err_cb_fn cb);

/* Runs every not-yet-run callback of type with arg; sets progress_bit. */
void err_cb_run(uint32_t type, uint32_t arg, uint32_t progress_bit);
void err_cb_run_type0(void);
void err_cb_run_type1(void);
void err_cb_run_type2(void);
void err_cb_run_type3(void);
void err_cb_run_type4(void);

void err_user_pd_fatal_notify(uint8_t value);
/* Starts the error thread "err_ex_pd_<pid>" once. */
void err_ex_pd_start(void);

/* The error driver's handle: -1 until errPdInit opened it. */
extern int32_t err_kvi_handle;
