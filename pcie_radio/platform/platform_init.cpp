/*
 * Platform start and stop of WLAN in the PCIe-radio image (see
 * platform_init.h).
 *
 * platform_init records its steps in the init progress word; the first one
 * loads and starts the M3 co-processors (plat_m3_load) before any WLAN
 * thread runs; in firmware mode 5 it runs the cold-boot calibration once
 * the WLAN threads exist.  Each start runs the thermal client's start
 * (the first one attaches the temperature-sensor driver and starts the
 * periodic thermal work; later ones only note the repeat).
 * It does not build the MAC's register-dump programs nor push the hardware
 * tracer's stop routine.  platform_deinit stops every
 * interrupt id but 21 on the marker handler before the threads go, so that
 * no interrupt raises a signal of a thread that no longer waits, and id 21
 * after them.  Before the threads go, the commands the host queued on the
 * pipes before the stop are handled in order, and the threads have run
 * all the work those commands and earlier messages passed on between
 * them (plat_stop_cmds_run); once
 * they have ended, the log's buffers, the stop's own records up to "ZEPH
 * Platform: Threads killed..." in them, go to the host through WLAN_HIF's
 * pipes (plat_stop_log_last) before the pipes are taken down.  Each waits
 * at most k_stop_budget_us.
 */
#include "pcie_radio/platform/platform_init.h"

#include <cstdio>

#include "kora/kora.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_gpio.h"
#include "pcie_radio/platform/platform_m3.h"
#include "pcie_radio/platform/platform_stop.h"
#include "pcie_radio/platform/platform_tsens.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/wal/wal_work_loop.h"
#include "pcie_radio/whal/whal_regdump.h"
#include "platform/cmnos/cmnos_cache.h"

plat_ctx_t plat_ctx;

namespace {

constexpr uint32_t k_wlan_ctx_bytes = 2504;
constexpr uint32_t k_plat_word = 0x319650;
constexpr uint32_t k_marker_handler = 1;
/* The queued commands' rounds and the log's last buffers each take well
 * under a millisecond; this covers WLAN threads kept from running on a
 * loaded machine. */
constexpr uint64_t k_stop_budget_us = 2000000;
bool g_m3_load_done;

void progress(uint32_t v) { plat_progress_set(&plat_ctx.init_progress, v); }

plat_ctx_save_fn g_ctx_save;

/* The platform's error hook (slot 2): the crash context keeps its words. */
uint32_t g_err_words[3];
void plat_err_hook(uint32_t a, uint32_t b, uint32_t c)
{
    g_err_words[0] = a;
    g_err_words[1] = b;
    g_err_words[2] = c;
}

}  // namespace

uint8_t platform_get_fw_mode(void) { return plat_ctx.fw_mode; }

void plat_progress_set(volatile uint32_t *word, uint32_t value)
{
    *word = value;
    cmnos_cache_clean_range(const_cast<uint32_t *>(word), sizeof(*word));
}

void platform_init(void)
{
    progress(1);
    PCIE_LOG(0, 5, "WLAN Platform: Starting wlan tasks...");
    kora_console_printf("==> %s:%d \n", "platform_init", 79);
    progress(2);
    if (!g_m3_load_done) {
        g_m3_load_done = true;
        plat_m3_load();
    }
    plat_tsens_init();
    plat_ctx.wlan_started = 0;
    plat_ctx.err_hook_taken = cmnos_err_hook_register(plat_err_hook, 2) == 0 ? 1u : 0u;
    plat_ctx.wlan_ctx = cmnos_allocram_base_with_alignment_recurse(3, k_wlan_ctx_bytes, 4);
    (void)whal_regdump_build_all();
    /* A later WLAN start finds the tracer's stop in the ring already. */
    if (cmnos_assert_hook_has(hw_trc_crash_stop) == 0)
        (void)cmnos_dbg_ring_push(hw_trc_crash_stop);
    progress(8);
    for (uint32_t p = 9; p <= 12; p++)
        progress(p);
    if (plat_host_if_type == HIF_PLAT_TYPE_CE) {
        hif_module_install();
        pipecfg_module_install();
    }
    mac_core_work_loop_init();
    progress(13);
    progress(14);
    plat_ctx.plat_word = k_plat_word;
    if (plat_ctx.fw_mode == 5) {
        progress(15);
        PCIE_LOG(0, 5, "ZEPH Platform: Sending msg to RT thread to do cold cal init...");
        plat_ctx.wlan_started = 1;
        platform_do_cold_cal();
        progress(16);
    }
    plat_ctx.wlan_started = 1;
}

void platform_deinit(void)
{
    plat_ctx.deinit_running = 1;
    plat_ctx.state = 2;
    PCIE_LOG(0, 5, "ZEPH Platform: Deinit started...");
    progress(3);
    void *marker = reinterpret_cast<void *>(static_cast<uintptr_t>(k_marker_handler));
    for (uint32_t id = 0; id < CMNOS_INTR_MAP_ENTRIES; id++) {
        if (id != 21)
            cmnos_intr_attach(id, marker, nullptr);
    }
    progress(4);
    (void)plat_stop_cmds_run(kora_us_to_ticks(k_stop_budget_us));
    /* The threads end first: WLAN_HIF sets pipes up in its start, and a
     * pipe taken down meanwhile would have its record cleared under the
     * set-up.  The log's last buffers go next, through WLAN_HIF's pipes,
     * then the pipes, while the signal objects their interrupts raise
     * still exist, and the threads' blocks last. */
    cmnos_threads_stop();
    PCIE_LOG(0, 5, "ZEPH Platform: Threads killed...");
    (void)plat_stop_log_last(kora_us_to_ticks(k_stop_budget_us));
    if (hif_ce_ops.shutdown != nullptr && hif_ce_inst_find() != nullptr)
        hif_ce_ops.shutdown(hif_ce_inst_find());
    cmnos_threads_delete();
    progress(5);
    cmnos_intr_attach(21, marker, nullptr);
    if (plat_ctx.wlan_stop != nullptr)
        plat_ctx.wlan_stop(0);
    ftmIf_ResetCmd_53B();
    platform_deinit_gpio_ctrl();
    progress(6);
    progress(7);
    progress(10);
    plat_ctx.wlan_started = 0;
    plat_ctx.deinit_running = 0;
}

void plat_ctx_save_register(plat_ctx_save_fn fn) { __atomic_store_n(&g_ctx_save, fn, __ATOMIC_RELEASE); }

void plat_ctx_save_run(void)
{
    plat_ctx_save_fn fn = __atomic_load_n(&g_ctx_save, __ATOMIC_ACQUIRE);
    if (fn != nullptr)
        fn();
}
