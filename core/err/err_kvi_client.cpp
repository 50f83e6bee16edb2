/*
 * Error protection-domain client: this domain's side of the root domain's
 * error driver "/dev/err_kvi_pd".
 *
 * Flow.  main calls errPdInit on the main thread before the init groups: it
 * prepares the coredump and opens the driver with the addresses of the
 * coredump, of coredump.err and of a 2048-byte buffer.  Later, code of any
 * thread registers error callbacks by type (0..4).  Each successful
 * registration tells the driver where that type's runner is (method 0x103);
 * types 1..4 are also registered with the RTOS, and the first type-0
 * registration starts the error thread "err_ex_pd_<pid>".  That thread waits
 * for the RTOS to report an exception of this domain, reports it to the
 * driver (0x104), runs the type-0 callbacks and ends the domain.
 *
 * Locking rule: registration and deregistration hold the callback-table
 * lock.  The runners never take it: they run only while the domain is
 * failing, possibly on a thread that was stopped inside a registration.
 * Each callback runs at most once: its row's start tick, set before the
 * call, marks it as run whichever runner gets there first.
 *
 * An open failure is fatal; a failed launch of the error thread is fatal
 * through the task launcher.  Registration errors are returned, not logged.
 */
#include "core/err/err_kvi_client.h"

#include <cstring>

#include "core/err/err.h"
#include "core/memheap/malloc.h"
#include "core/tms/tms_utils.h"
#include "kora/kora.h"

#define ERR_EX_PD_NAME_SIZE 12
#define ERR_EX_PD_STACK 2048
#define ERR_EX_PD_PRIO 1
#define ERR_DRV_BUF1_SIZE 1024
#define ERR_DRV_BUF2_SIZE 1024

int32_t err_kvi_handle = -1;

static uint8_t err_drv_buf1[ERR_DRV_BUF1_SIZE];
static uint8_t err_drv_buf2[ERR_DRV_BUF2_SIZE];

static kora_mutex_t err_cb_lock;
static uint32_t err_cb_lock_ready;
static uint32_t err_ex_pd_started;

/* The RTOS keeps the address of the {runner, 0} record it is given, so each
 * type has its own record for the life of the image. */
static uint32_t err_rtos_runner_rec[ERR_CB_TYPE_MAX + 1][2];

static const err_cb_runner_fn err_cb_runners[ERR_CB_TYPE_MAX + 1] = {
    err_cb_run_type0, err_cb_run_type1, err_cb_run_type2, err_cb_run_type3, err_cb_run_type4,
};

void errPdInit(void)
{
    err_coredump_init();
    /* Without the buffer the driver still gets the record; it is told 0. */
    void *buf = fw_calloc(1, ERR_KVI_DRV_BUF_SIZE);
    coredump.drv_buf1 = err_drv_buf1;
    coredump.drv_buf2 = err_drv_buf2;

    const uint32_t args[4] = {(uint32_t)(uintptr_t)&coredump, (uint32_t)(uintptr_t)&coredump.err,
                              (uint32_t)(uintptr_t)buf, ERR_KVI_DRV_BUF_SIZE};
    int h = kora_kvi_open(ERR_KVI_DEV_NAME, args, 4);
    if (h < 0)
        ERR_FATAL_AT(80, "err_kvi_client_init :kvi_open failed\n", 0, 0, 0);
    err_kvi_handle = h;
}

/* ---- callback table ------------------------------------------------------ */

static void err_cb_table_lock(void)
{
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&err_cb_lock_ready, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        kora_mutex_init(&err_cb_lock);
    kora_mutex_lock(&err_cb_lock);
}

static void err_cb_table_unlock(void)
{
    kora_mutex_unlock(&err_cb_lock);
}

/* Caller holds the callback-table lock. */
static int err_cb_table_insert(const err_cb_reg *reg)
{
    if (reg->type == ERR_CB_TYPE_MAX) {
        for (int i = 0; i < ERR_CB_TABLE_SIZE; i++) {
            const err_cb_entry *e = &coredump.cb_table[i];
            if (e->cb != nullptr && e->type == ERR_CB_TYPE_MAX)
                return ERR_CB_E_INVALID;
        }
    }
    for (int i = 0; i < ERR_CB_TABLE_SIZE; i++) {
        err_cb_entry *e = &coredump.cb_table[i];
        if (e->cb != nullptr)
            continue;
        e->caller_flag = reg->caller_flag;
        e->cb = reg->cb;
        e->type = reg->type;
        e->version = reg->version;
        return ERR_CB_OK;
    }
    return ERR_CB_E_FULL;
}

/* Caller holds the callback-table lock. */
static int err_cb_table_remove(err_cb_fn cb)
{
    for (int i = 0; i < ERR_CB_TABLE_SIZE; i++) {
        err_cb_entry *e = &coredump.cb_table[i];
        if (e->cb != cb)
            continue;
        e->caller_flag = 0;
        e->cb = nullptr;
        e->type = 0;
        e->version = 0;
        return ERR_CB_OK;
    }
    return ERR_CB_E_NOT_FOUND;
}

static uint8_t err_kvi_runner_notify(uint32_t type, err_cb_runner_fn runner)
{
    const uint32_t args[2] = {type, (uint32_t)(uintptr_t)runner};
    return (uint8_t)kora_kvi_handle_invoke(err_kvi_handle, ERR_KVI_CB_RUNNER, args, 2);
}

static void err_rtos_runner_register(uint32_t type, err_cb_runner_fn runner)
{
    err_rtos_runner_rec[type][0] = (uint32_t)(uintptr_t)runner;
    err_rtos_runner_rec[type][1] = 0;
    const uint32_t args[4] = {(uint32_t)(uintptr_t)err_rtos_runner_rec[type], 1, 1, type};
    kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, KORA_KVI_ERR_RUNNER_REGISTER, args, 4);
}

/* A type above 4 stays in the table, but no runner ever calls it. */
static void err_cb_activate(uint32_t type)
{
    if (type > ERR_CB_TYPE_MAX)
        return;
    err_kvi_runner_notify(type, err_cb_runners[type]);
    if (type == ERR_CB_TYPE_PD_EXIT) {
        err_ex_pd_start();
        return;
    }
    err_rtos_runner_register(type, err_cb_runners[type]);
}

int err_cb_register(const err_cb_reg *reg)
{
    if (reg == nullptr || reg->cb == nullptr)
        return ERR_CB_E_NO_CB;
    if (reg->version != ERR_CB_VERSION)
        return ERR_CB_E_INVALID;
    err_cb_table_lock();
    int rc = err_cb_table_insert(reg);
    err_cb_table_unlock();
    if (rc != ERR_CB_OK)
        return rc;
    err_cb_activate(reg->type);
    return ERR_CB_OK;
}

int err_cb_deregister(const err_cb_reg *reg)
{
    if (reg == nullptr || reg->cb == nullptr)
        return ERR_CB_E_NO_CB;
    err_cb_table_lock();
    int rc = err_cb_table_remove(reg->cb);
    err_cb_table_unlock();
    return rc;
}

static int err_cb_register_short(err_cb_fn cb, uint8_t type, uint8_t caller_flag)
{
    const err_cb_reg reg = {caller_flag, cb, type, ERR_CB_VERSION};
    return err_cb_register(&reg) == ERR_CB_OK ? 1 : 0;
}

int err_cb_register_pd_exit(err_cb_fn cb) { return err_cb_register_short(cb, 0, 1); }
int err_cb_register_type1(err_cb_fn cb) { return err_cb_register_short(cb, 1, 0); }
int err_cb_register_type2(err_cb_fn cb) { return err_cb_register_short(cb, 2, 0); }
int err_cb_register_type3(err_cb_fn cb) { return err_cb_register_short(cb, 3, 0); }

int err_cb_deregister_pd_exit(err_cb_fn cb)
{
    const err_cb_reg reg = {1, cb, 0, ERR_CB_VERSION};
    return err_cb_deregister(&reg) == ERR_CB_OK ? 1 : 0;
}

/* ---- runners ----------------------------------------------------------------- */

void err_cb_run(uint32_t type, uint32_t arg, uint32_t progress_bit)
{
    coredump.progress |= progress_bit;
    err_clean_line(&coredump.progress);
    for (int i = 0; i < ERR_CB_TABLE_SIZE; i++) {
        err_cb_entry *e = &coredump.cb_table[i];
        err_cb_fn cb = e->cb;
        if (cb == nullptr || e->type != type || e->start_tick != 0)
            continue;
        /* 0 means "not run": a counter that still reads 0 is stored as 1. */
        uint64_t now;
        tms_utils_get_ticks(&now);
        e->start_tick = now != 0 ? now : 1;
        err_clean_line(&e->start_tick);
        coredump.cb_running = cb;
        err_clean_line(&coredump.cb_running);
        cb(arg);
        if (type == ERR_CB_TYPE_MAX)
            break;
    }
    coredump.cb_running = nullptr;
    err_clean_line(&coredump.cb_running);
}

void err_cb_run_type0(void) { err_cb_run(0, 0, ERR_PROGRESS_TYPE0); }
void err_cb_run_type1(void) { err_cb_run(1, coredump.cb_arg, ERR_PROGRESS_TYPE1); }
void err_cb_run_type2(void) { err_cb_run(2, coredump.cb_arg, ERR_PROGRESS_TYPE2); }
void err_cb_run_type3(void) { err_cb_run(3, coredump.cb_arg, ERR_PROGRESS_TYPE3); }
void err_cb_run_type4(void) { err_cb_run(4, coredump.cb_arg, ERR_PROGRESS_TYPE4); }

void err_user_pd_fatal_notify(uint8_t value)
{
    const uint32_t args[1] = {value};
    kora_kvi_handle_invoke(err_kvi_handle, ERR_KVI_USER_PD_FATAL, args, 1);
}

/* ---- error thread --------------------------------------------------------------- */

static void err_ex_pd_main(void *)
{
    uint32_t words[KORA_EXCEPTION_WORDS] = {};
    int r = kora_exception_wait(words);

    /* Another thread may already hold the error lock inside the fatal path;
     * the outcome is ignored so that the report goes on regardless. */
    (void)kora_mutex_try_lock(&coredump.err.lock);
    tms_utils_get_ticks(&coredump.exception_time);

    const uint32_t args[8] = {(uint32_t)r, words[1], words[2], words[3],
                              words[4], words[6], words[7], words[5]};
    kora_kvi_handle_invoke(err_kvi_handle, ERR_KVI_EXCEPTION, args, 8);
    err_cb_run(0, (uint32_t)r, ERR_PROGRESS_TYPE0);
    kora_process_exit(1);
}

void err_ex_pd_start(void)
{
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&err_ex_pd_started, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE))
        return;
    char name[ERR_EX_PD_NAME_SIZE];
    int n = tms_utils_fmt(name, sizeof(name), "err_ex_pd_%d", kora_process_get_id());
    /* A name of 12 characters has no room left for its terminator. */
    if (n >= ERR_EX_PD_NAME_SIZE)
        err_nested_stop();
    tms_utils_task_launch(name, ERR_EX_PD_STACK, ERR_EX_PD_PRIO, err_ex_pd_main, nullptr, 1);
}
