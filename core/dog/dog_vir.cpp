/*
 * Virtual dog user: the protection domain's client of the root domain's
 * watchdog driver "/dev/dog".
 *
 * Start-up calls dog_vir_task_init() in init group 0 (after the timer
 * client, before dog_hb_init): it opens the driver with the domain's name,
 * takes the disable state the driver answers, arms the 40-second start-up
 * grace timer (unless the state says not to) and starts "dog_vir_task<pid>".
 * That thread registers, acknowledges that the domain is ready, then waits
 * in the driver for requests for the life of the image and turns each ping
 * into a heartbeat pass (dog_hb_kick); request bits other than the ping
 * carry nothing for this domain and are ignored.
 *
 * The grace timer is the guard of start-up itself: all init groups must
 * have finished ("initgroups") within 40 s of the open, or its expiry, on
 * the timer client's worker, stops the image.
 *
 * Nothing here may fail quietly: a driver or timer that refuses start-up
 * stops the image with its own message.  The handle and the timer word are
 * written only during init (and by the callbacks that end the timer).
 */
#include "core/dog/dog_vir.h"

#include "core/diag/diag_msg.h"
#include "core/dog/dog_hb.h"
#include "core/dog/dog_hb_internal.h"
#include "core/rcinit/rcevt.h"
#include "core/startup/init_fns.h"
#include "core/tms/tms_utils.h"
#include "kora/kora.h"

#define DOG_VIR_DEVICE "/dev/dog"
#define DOG_VIR_PD_NAME "tarn/modem/wlan_pd"
#define DOG_VIR_TASK_NAME "dog_vir_task"
#define DOG_VIR_TASK_NAME_LEN 20
#define DOG_VIR_STACK 2048u
#define DOG_VIR_PRIO 93

int32_t dog_virtual_handle = -1;
timer_type dog_vir_grace_timer;
volatile uint8_t dog_vir_debug_no_grace;

const err_fatal_desc dog_vir_open_fatal = {(uint16_t)__LINE__, "User-pd dog_kvi_init failed",
                                           FW_SRC_NAME};
const err_fatal_desc dog_vir_grace_def_fatal = {
    (uint16_t)__LINE__, "Dog vir_user startup_grace_timer def failed", FW_SRC_NAME};
const err_fatal_desc dog_vir_grace_set_fatal = {
    (uint16_t)__LINE__, "Dog vir_user startup_grace_timer set failed", FW_SRC_NAME};
const err_fatal_desc dog_vir_stalled_init_fatal = {
    (uint16_t)__LINE__, "USER-PD DOG detects stalled initialization, triage with IMAGE OWNER",
    FW_SRC_NAME};
const err_fatal_desc dog_vir_ready_fatal = {(uint16_t)__LINE__, "ERR Ready ack to APPS failed\n",
                                            FW_SRC_NAME};
const err_fatal_desc dog_vir_report_fatal = {
    (uint16_t)__LINE__, "DOG_VIRTUAL: User-pd dog report failed", FW_SRC_NAME};

namespace {

const msg_const dog_vir_state_msg = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                     "dog_virtual_user:WLAN:dog_disable_state from root: 0x%x"};

/* Any negative answer is a failure, not only -1: a refused call must never
 * read as success. */
int driver_call(uint32_t method, const uint32_t *args, uint32_t nargs)
{
    int rc = kora_kvi_handle_invoke(dog_virtual_handle, method, args, nargs);
    return rc < 0 ? -1 : 0;
}

void grace_end(void)
{
    timer_clr_64(&dog_vir_grace_timer, T_TICK);
    timer_undef(&dog_vir_grace_timer);
}

/* Runs on the start-up thread when the init groups are done. */
void dog_vir_initgroups_cb(void)
{
    grace_end();
    rcecb_unregister_cb0("initgroups", dog_vir_initgroups_cb);
}

/* Runs on the timer client's worker. */
void dog_vir_grace_expired(uint32_t)
{
    grace_end();
    err_fatal(&dog_vir_stalled_init_fatal);
}

void grace_start(void)
{
    rcecb_register_cb0("initgroups", dog_vir_initgroups_cb);
    if (timer_def(&dog_vir_grace_timer, nullptr, TIMER_FUNC1_CB_TYPE,
                  (void *)dog_vir_grace_expired, 0) != TE_SUCCESS)
        err_fatal(&dog_vir_grace_def_fatal);
    if (timer_set_64(&dog_vir_grace_timer, DOG_VIR_GRACE_SEC, 0, T_SEC) != TE_SUCCESS)
        err_fatal(&dog_vir_grace_set_fatal);
}

void dog_vir_task(void *)
{
    dog_virtual_register();
    uint32_t pid = (uint32_t)kora_process_get_id();
    if (kora_kvi_handle_invoke(dog_virtual_handle, DOG_VIR_METHOD_READY, &pid, 1) != 0)
        err_fatal(&dog_vir_ready_fatal);
    for (;;) {
        uint32_t word = 0;
        if (dog_virtual_wait(&word) != 0) {
            /* A refusing driver must not turn this loop into a spin. */
            kora_sleep_ticks(KORA_TICKS_PER_SEC / 1000);
            continue;
        }
        if (word & DOG_VIR_REQ_PING)
            dog_hb_kick();
    }
}

}  // namespace

void dog_vir_task_init(void)
{
    uint8_t state = dog_disable_state;
    const uint32_t args[3] = {(uint32_t)(uintptr_t)DOG_VIR_PD_NAME,
                              (uint32_t)sizeof(DOG_VIR_PD_NAME), (uint32_t)(uintptr_t)&state};
    int h = kora_kvi_open(DOG_VIR_DEVICE, args, 3);
    if (h < 0)
        err_fatal(&dog_vir_open_fatal);
    dog_virtual_handle = h;
    dog_disable_state = state;
    diag_msg_send_n(&dog_vir_state_msg, 1, (uint32_t)state);

    if (dog_vir_debug_no_grace)
        __atomic_or_fetch(&dog_disable_state, (uint8_t)DOG_STATE_NO_GRACE, __ATOMIC_SEQ_CST);
    if (!(dog_disable_state & DOG_STATE_NO_GRACE))
        grace_start();

    char name[DOG_VIR_TASK_NAME_LEN];
    tms_utils_fmt(name, sizeof name, "%s%d", DOG_VIR_TASK_NAME, kora_process_get_id());
    tms_utils_task_launch(name, DOG_VIR_STACK, DOG_VIR_PRIO, dog_vir_task, nullptr, 1);
}

int dog_virtual_register(void) { return driver_call(DOG_VIR_METHOD_REGISTER, nullptr, 0); }

int dog_virtual_wait(uint32_t *word)
{
    uint32_t addr = (uint32_t)(uintptr_t)word;
    return driver_call(DOG_VIR_METHOD_WAIT, &addr, 1);
}

int dog_virtual_report(void) { return driver_call(DOG_VIR_METHOD_REPORT, nullptr, 0); }

int dog_virtual_close(void) { return kora_kvi_close(dog_virtual_handle) < 0 ? -1 : 0; }

void dog_virtual_report_checked(void)
{
    if (dog_virtual_report() != 0)
        err_fatal(&dog_vir_report_fatal);
}
