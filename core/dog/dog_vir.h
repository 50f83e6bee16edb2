/*
 * Virtual dog user: the image's client of the root domain's watchdog
 * driver "/dev/dog", and the thread "dog_vir_task<pid>" that turns the
 * driver's ping requests into heartbeat passes.
 */
#pragma once

#include <cstdint>

#include "core/err/err.h"
#include "core/timer/timer_client.h"

/* Methods of "/dev/dog". */
#define DOG_VIR_METHOD_REGISTER 0x100u
#define DOG_VIR_METHOD_WAIT 0x101u
#define DOG_VIR_METHOD_REPORT 0x102u
#define DOG_VIR_METHOD_READY 0x103u
/* Bit 0 of a request word from the driver: ping. */
#define DOG_VIR_REQ_PING 0x1u

#define DOG_VIR_GRACE_SEC 40u

/* The driver handle (negative before the open) and the start-up grace timer. */
extern int32_t dog_virtual_handle;
extern timer_type dog_vir_grace_timer;

/* Init group 0, before dog_hb_init. */
void dog_vir_task_init(void);

/* Driver wrappers: 0, or -1 when the driver fails the call. */
int dog_virtual_register(void);
/* Blocks until the driver has a request and stores it in *word. */
int dog_virtual_wait(uint32_t *word);
int dog_virtual_report(void);
int dog_virtual_close(void);
/* Reports a finished heartbeat pass; a failed report stops the image. */
void dog_virtual_report_checked(void);

/* Descriptors of this module's stops, for crash-record readers. */
extern const err_fatal_desc dog_vir_open_fatal;
extern const err_fatal_desc dog_vir_grace_def_fatal;
extern const err_fatal_desc dog_vir_grace_set_fatal;
extern const err_fatal_desc dog_vir_stalled_init_fatal;
extern const err_fatal_desc dog_vir_ready_fatal;
extern const err_fatal_desc dog_vir_report_fatal;
