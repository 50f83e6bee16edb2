/*
 * Platform init and deinit, the firmware mode and the platform kind.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

/* The internal firmware mode derived from the host's WLAN mode request
 * (5: cold-boot calibration; 1: packet-generator mode, which also starts the
 * "PKTGEN" WLAN thread). */
/* 1 once the platform thread started. */
extern uint8_t platformStarted;
uint8_t platform_get_fw_mode(void);
void platform_set_fw_mode(uint8_t mode);
/* The platform kind (2 in this image once the platform thread runs). */
uint8_t platform_get_kind(void);

/* Brings the WLAN layers up for an accepted mode request (platform
 * thread); returns 0. */
int platform_init(uint8_t enable_hw_debug);
/* Takes them down for mode 4 (off) (platform thread). */
void platform_deinit(void);

/* The deinit filter pair placed into the cmnos thread layer: 1 while the
 * platform state byte is 2 or 3 (argument ignored); the platform mutex. */
uint32_t plat_deinit_filter(uint32_t value);
kora_mutex_t *plat_deinit_filter_lock(void);

/* The neighbours platform_init and platform_deinit call, in one table so
 * that a test can stand in for them; the defaults are the modules' own,
 * and the image composes them (images/wlanfw_int/platform_init_ops.cpp). */
struct plat_init_ops {
    uint32_t (*hw_reg_init)(void);
    void (*intr_module_init)(void);
    void (*timer_module_init)(void);
    void (*mem_regions_map)(void);
    void (*sampler_setup)(void);
    void (*pd_exit_ctx_create)(void);
    void (*trace_snapshot_create)(void);
    void (*iu_secboot)(void);
    void (*work_loop_init)(void);
    uint32_t (*caldb_size)(void);
    void (*do_cold_cal)(void);
    void (*threads_delete)(void);
    void (*hif_stop)(uint32_t arg);
    void (*bb_reset)(void);
    void (*intr_enable_lock_destroy)(void);
    void (*tracer_stop)(uint32_t a, uint32_t b);
    uint32_t (*wal_shutdown_hook)(void);
    /* Registers the host interface's copy-engine start with the platform's
     * copy-engine layer (platform_init, after the mode word). */
    void (*hif_start_register)(void);
};
extern plat_init_ops g_plat_init_ops;
/* The defaults, for restoring the table. */
extern const plat_init_ops g_plat_init_ops_default;
