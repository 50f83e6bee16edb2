/*
 * Platform init and deinit: the WLAN-mode side of the platform layer.
 *
 * The firmware service's mode request runs both on the platform thread:
 * platform_init once per accepted operating mode, platform_deinit for mode
 * 4 (off).  A second platform_init without a deinit between (mission mode
 * after a calibration, with or without the host's shutdown request after
 * it) ends the WLAN threads of the first and stops the host interface
 * before it starts them again.  platform_init brings up the platform's own modules, places the
 * deinit filter in the cmnos thread layer, starts the WLAN threads through
 * the MAC core work-loop init and, in firmware mode 5, runs the cold-boot
 * calibration.  platform_deinit first sets the state byte that makes the
 * filter swallow thread-timer expiries and interrupt arrivals, then
 * deletes the WLAN threads and stops the layers below them.  Each step
 * writes the init or deinit progress word, which a crash dump reads.
 *
 * The firmware mode and the platform kind are single bytes of the platform
 * context written on the platform thread; readers on other threads take
 * them without a lock.  The filter reads the state byte with the platform
 * mutex held by its caller (the cmnos thread layer).
 */
#include "platform/platform_init.h"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/plat_sampler.h"
#include "platform/debug/platform_pd_exit.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_hw_reg.h"
#include "platform/platform_iu.h"

#define PLAT_INIT_LOG_MODULE 0u
#define PLAT_INIT_LOG_LEVEL 4u

namespace {
void init_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.init_word, step);
}

void deinit_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.deinit_word, step);
}
}  // namespace

uint8_t platform_get_fw_mode(void)
{
    return __atomic_load_n(&plat_ctx.fw_mode, __ATOMIC_RELAXED);
}

void platform_set_fw_mode(uint8_t mode)
{
    __atomic_store_n(&plat_ctx.fw_mode, mode, __ATOMIC_RELAXED);
}

uint8_t platform_get_kind(void)
{
    return plat_ctx.kind;
}

uint32_t plat_deinit_filter(uint32_t value)
{
    (void)value;
    uint8_t st = __atomic_load_n(&plat_ctx.plat_state, __ATOMIC_ACQUIRE);
    return st == PLAT_STATE_DEINIT || st == PLAT_STATE_DEINIT_3 ? 1u : 0u;
}

kora_mutex_t *plat_deinit_filter_lock(void)
{
    return &plat_ctx.plat_mutex;
}

/* Kinds 0 and 3 bring the hardware and the interrupt and timer modules up
 * here; kind 2 leaves the module inits to the region set-up, which runs
 * them once the host has given its memory. */
static void plat_init_hw_and_modules(uint8_t enable_hw_debug)
{
    const plat_init_ops &ops = g_plat_init_ops;
    WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL, "WLAN Platform: hw init, enable_hw_debug %d",
             enable_hw_debug);
    if (platform_get_fw_mode() != PLAT_FW_MODE_COLD_CAL) {
        init_progress(3);
        if (plat_ctx.kind == PLAT_KIND_3)
            ops.mem_regions_map();
    }
    init_progress(4);
    ops.hw_reg_init();
    init_progress(5);
    WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL, "ZEPH Platform: Starting wlan tasks...");
    ops.intr_module_init();
    init_progress(6);
    if (plat_ctx.kind == PLAT_KIND_0)
        ops.mem_regions_map();
    ops.timer_module_init();
}

/* 1 once the platform thread started (the PHY/RF settings read it). */
uint8_t platformStarted;

int platform_init(uint8_t enable_hw_debug)
{
    const plat_init_ops &ops = g_plat_init_ops;
    init_progress(1);
    WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL, "WLAN Platform: Starting wlan tasks...");
    kora_console_printf("==> %s:%d \n", __func__, __LINE__);
    init_progress(2);
    /* A start that follows an earlier one without mode 4 (mission mode
     * after a calibration that ended at FW ready) finds that start's WLAN
     * threads and host interface running, whether the state byte still
     * says up or the host's shutdown request has since replaced it with 4:
     * the threads end and the host interface stops first, with the deinit
     * filter swallowing timers and interrupts meanwhile, so that the
     * work-loop init below starts the one set of threads the thread table
     * names and the host interface anew.  A shutdown request before any
     * start or after a deinit finds no threads and ends nothing. */
    const uint8_t before = __atomic_load_n(&plat_ctx.plat_state, __ATOMIC_ACQUIRE);
    if (before == PLAT_STATE_UP || (before == PLAT_STATE_SHUTDOWN && plat_ctx.wlan_threads_up)) {
        __atomic_store_n(&plat_ctx.plat_state, (uint8_t)PLAT_STATE_DEINIT, __ATOMIC_RELEASE);
        ops.threads_delete();
        plat_ctx.wlan_threads_up = 0;
        ops.hif_stop(0);
    }
    __atomic_store_n(&plat_ctx.plat_state, (uint8_t)PLAT_STATE_INIT, __ATOMIC_RELEASE);
    platformStarted = 1;
    plat_hif_mode = PLAT_HIF_MODE_CE;
    ops.hif_start_register();

    if (plat_ctx.kind == PLAT_KIND_0 || plat_ctx.kind == PLAT_KIND_3)
        plat_init_hw_and_modules(enable_hw_debug);

    ops.sampler_setup();
    ops.pd_exit_ctx_create();
    ops.trace_snapshot_create();
    init_progress(8);
    ops.iu_secboot();
    init_progress(9);
    init_progress(10);
    init_progress(11);

    init_progress(12);
    cmnos_thread_deinit_filter_set(plat_deinit_filter_lock, plat_deinit_filter);

    ops.work_loop_init();
    plat_ctx.wlan_threads_up = 1;
    init_progress(13);
    init_progress(14);

    plat_ctx.cal_db_size = ops.caldb_size();

    if (platform_get_fw_mode() == PLAT_FW_MODE_COLD_CAL) {
        init_progress(15);
        WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL,
                 "ZEPH Platform: Sending msg to RT thread to do cold cal init...");
        ops.do_cold_cal();
        init_progress(16);
    }

    __atomic_store_n(&plat_ctx.plat_state, (uint8_t)PLAT_STATE_UP, __ATOMIC_RELEASE);
    return 0;
}

void platform_deinit(void)
{
    const plat_init_ops &ops = g_plat_init_ops;
    deinit_progress(1);
    __atomic_store_n(&plat_ctx.plat_state, (uint8_t)PLAT_STATE_DEINIT, __ATOMIC_RELEASE);
    WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL, "ZEPH Platform: Deinit started...");

    deinit_progress(4);
    ops.threads_delete();
    plat_ctx.wlan_threads_up = 0;
    WLAN_LOG(PLAT_INIT_LOG_MODULE, PLAT_INIT_LOG_LEVEL, "ZEPH Platform: Threads killed...");
    deinit_progress(5);

    ops.hif_stop(0);
    ops.bb_reset();
    ops.intr_enable_lock_destroy();
    ops.tracer_stop(0, 0);
    ops.wal_shutdown_hook();
    deinit_progress(6);
    deinit_progress(7);
    deinit_progress(10);
}
