/*
 * Platform start and stop of WLAN in the PCIe-radio image: the host's WLAN
 * mode requests run them on the platform thread.
 */
#pragma once

#include <cstdint>

/* Creates the WLAN threads for the firmware mode (mac_core_work_loop_init)
 * and marks WLAN started. */
void platform_init(void);
/* Parks every interrupt id on the marker handler, handles the commands
 * the host queued before the stop, ends the WLAN threads, hands the log's
 * last records to the host, takes the pipes down and forgets the threads,
 * runs the registered stop routine and the baseband reset, releases the
 * GPIO controller. */
void platform_deinit(void);

/* The context-save routine a driver hands the platform (one slot; a later
 * registration replaces it), and its run: the routine, or nothing when
 * none is registered.  Registration takes effect at once; the run does
 * nothing else. */
typedef void (*plat_ctx_save_fn)(void);
void plat_ctx_save_register(plat_ctx_save_fn fn);
void plat_ctx_save_run(void);
