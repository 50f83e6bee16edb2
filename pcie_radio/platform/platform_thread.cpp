/*
 * The platform thread "wlan_platform" of the PCIe-radio image.
 *
 * platform_thread_init, the last start-up step, allocates the thread's
 * block and creates the thread; the thread waits until its creator has
 * named it in the block, then brings the platform up in a fixed order:
 * the chip's register windows over MHI, the platform context, the chip
 * information, the system timer, the thermal defaults, the chip's clocks,
 * the GPIO controller, the copy-engine defaults and the error-service
 * registrations.  zeph_platform_task then registers the firmware service
 * "wlfw" (instance 0x51) and serves the thread's signal rows for the life
 * of the image: the service's events (0), a finished calibration (1), the
 * M3's restart (5, 14, 15), the WLAN threads' notifications (12, 13), the
 * temperature timer (17) and the service's stop (20).  platform_init and
 * platform_deinit run on it, called by the service's mode request.
 *
 * What must never fail: the block, the context, the thread's creation,
 * the GPIO controller's attach and the service registration; without any
 * of them the image cannot serve the host, and each failure stops it.  The
 * progress words follow the steps and the handlers for the inspection of a
 * stopped image.  Protection domain 2 has no radio chip behind PCIe and
 * starts no platform thread.
 *
 * plat_mhi_get_windows (the thread's first step) registers with the MHI
 * client, waits until the device is open and reads the chip's register
 * windows from its resources.  plat_mhi_status_cb runs on the root
 * domain's callback thread and only raises bits of the platform's MHI
 * signal object.  Every MHI failure here stops the domain.
 */
#include "pcie_radio/platform/platform_thread.h"

#include <cstring>

#include "core/chipinfo/ChipInfoKVIClient.h"
#include "core/dal/dal_device.h"
#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "core/memheap/malloc.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_clk.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_gpio.h"
#include "pcie_radio/platform/platform_m3.h"
#include "pcie_radio/platform/platform_tsens.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "platform/mhi/mhi_kvi_client.h"

plat_mhi_ctx_t plat_mhi_ctx;
plat_thread_blk *plat_thread_info;
cmnos_plat_thread_ctx *plat_thread_context;

namespace {

/* Raised once the creator has stored the thread's id in the block. */
kora_signal_t g_start;
constexpr uint32_t k_start_bit = 1;
/* The signal table when the context's own block could not be had. */
cmnos_sig_tbl g_static_tbl;
constexpr uint32_t k_err_hook_slot = 2;
constexpr uint32_t k_macs = 4;
/* The instance id of each device index; 7 for any other. */
constexpr uint8_t k_instance[] = {0, 1, 2, PLAT_WLFW_INSTANCE_PCIE};

[[noreturn]] void thread_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("platform_thread", function, line);
}

void progress(uint32_t v) { plat_progress_set(&plat_ctx.progress, v); }
void progress2(uint32_t v) { plat_progress_set(&plat_ctx.progress2, v); }

void chip_info_read(void)
{
    if (plat_ctx.soc_info != 0)
        return;
    DalDeviceHandle *h = nullptr;
    if (DAL_DeviceAttachEx(nullptr, PLAT_CHIPINFO_DEVICE_ID, PLAT_CHIPINFO_CLIENT_VERSION, &h) != DAL_SUCCESS ||
        h == nullptr)
        return;
    plat_ctx.soc_info = static_cast<uint32_t>(ChipInfo_Invoke(CHIPINFO_KVI_CHIP_ID, 0, 0));
    DAL_DeviceDetach(h);
}

void service_register(void)
{
    uint32_t idx = plat_ctx.device_index;
    uint32_t instance = idx < sizeof k_instance ? k_instance[idx] : 7u;
    progress(7);
    wlfw_state.instance_id = instance;
    zeph_csi_options opts = {};
    opts.flags = ZEPH_CSI_OPT_INSTANCE_ID;
    opts.instance_id = instance;
    progress(8);
    int rc = zeph_csi_register_with_options(wlfw_service_obj(),
                                            wlfw_client_connect_cb,
                                            wlfw_client_disconnect_cb,
                                            wlfw_process_req_cb,
                                            &wlfw_state,
                                            &wlfw_state.os_params,
                                            &opts,
                                            &wlfw_state.handle);
    progress(9);
    if (rc != 0) {
        progress(10);
        thread_assert("zeph_platform_task", 1162);
    }
    progress(12);
}

void sig_rows_bind(cmnos_sig_tbl *t)
{
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_SVC_EVENT, wlfw_sig_svc_event, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_COLD_CAL_DONE, wlfw_sig_cold_cal_done, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_M3_READY, wlfw_sig_m3_ready, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_RT_NOTIFY, wlfw_sig_rt_notify, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_THREADS_NOTIFY, wlfw_sig_threads_notify, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_M3_SSR_START, plat_m3_ssr_start, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_M3_SSR_DONE, plat_m3_ssr_done, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_TSENS_TIMER, plat_tsens_timer_sig, nullptr);
    cmnos_thread_sig_tbl_add(t, PLAT_SIG_SVC_STOP, wlfw_sig_svc_stop, nullptr);
    /* The event tracer's ready half goes to the host as "evt_trace.bin". */
    cmnos_thread_sig_tbl_add(t, EVT_TRACE_PLAT_SIG_SAVE, evt_trace_save_ind, nullptr);
}

}  // namespace

void platform_thread_init(void)
{
    if (kora_process_get_id() == 2)
        return;
    auto *b = static_cast<plat_thread_blk *>(fw_malloc(sizeof(plat_thread_blk)));
    if (b == nullptr)
        thread_assert("platform_thread_init", 1803);
    memset(b->stack, PLAT_THREAD_STACK_FILL, sizeof b->stack);
    kora_signal_init(&g_start);
    memset(b->name, 0, sizeof b->name);
    memcpy(b->name, PLAT_THREAD_NAME, sizeof(PLAT_THREAD_NAME));
    b->priority = PLAT_THREAD_PRIORITY;
    plat_thread_info = b;

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, b->name);
    kora_thread_attr_set_priority(&attr, PLAT_THREAD_PRIORITY);
    kora_thread_attr_set_stack(&attr, b->stack, PLAT_THREAD_STACK_BYTES);
    kora_thread_t tid = 0;
    if (kora_thread_create(&tid, &attr, platform_thread_entry, b) != KORA_EOK)
        thread_assert("platform_thread_init", 1819);
    b->thread_id = static_cast<uint32_t>(tid);
    kora_signal_set(&g_start, k_start_bit);
}

void platform_thread_entry(void *blk)
{
    (void)blk;
    kora_signal_wait(&g_start, k_start_bit);
    plat_mhi_get_windows();
    plat_ctx.device_index = PLAT_DEVICE_INDEX_PCIE;
    kora_mutex_init(&plat_ctx.lock);
    chip_info_read();
    if (DAL_StringDeviceAttach("SystemTimer", &plat_ctx.system_timer) != DAL_SUCCESS)
        plat_ctx.system_timer = nullptr;
    kora_signal_init(&plat_ctx.sig);
    plat_tsens_set_default_thresholds();
    plat_clk_init();
    plat_ctx.ready = 1;
    plat_ctx.ready_words[0] = 0;
    plat_ctx.ready_words[1] = 0;
    platform_init_gpio_ctrl();
    /* The board's GPIO configuration: every entry starts unused. */
    for (plat_gpio_entry &e : plat_ctx.gpio)
        e.in_use = 0;
    plat_ctx.gpio_used = 0;
    plat_ce_defaults_load();
    err_cb_register_pd_exit(plat_pd_exit_err_handler);
    kora_mutex_init(&wlfw_state.lock);
    kora_mutex_init(&wlfw_state.send_lock);
    kora_signal_init(&wlfw_state.sig);
    wlfw_state.cfg_word = WLFW_CFG_WORD;
    if (plat_ctx.device_index == 0)
        plat_ctx.cold_cal_expected = 1;
    zeph_platform_task();
}

void platform_thread_init_context(void)
{
    auto *ctx = static_cast<cmnos_plat_thread_ctx *>(fw_calloc(1, sizeof(cmnos_plat_thread_ctx)));
    if (ctx == nullptr)
        thread_assert("platform_thread_init_context", 960);
    auto *tbl = static_cast<cmnos_sig_tbl *>(fw_calloc(1, sizeof(cmnos_sig_tbl)));
    if (tbl != nullptr)
        tbl->rows = tbl->area;
    ctx->sig_tbl = tbl;
    plat_thread_context = ctx;
}

void zeph_platform_task(void)
{
    platform_thread_init_context();
    cmnos_plat_thread_ctx *ctx = plat_thread_context;
    if (ctx->sig_tbl == nullptr) {
        g_static_tbl = cmnos_sig_tbl{};
        g_static_tbl.rows = g_static_tbl.area;
        ctx->sig_tbl = &g_static_tbl;
    }
    ctx->priority = PLAT_THREAD_PRIORITY;
    progress(1);
    plat_err_cb_register();
    progress(2);
    plat_ctx.fw_mode = 5;
    progress(3);
    wlfw_state.fw_status_extra = 0;
    cmnos_thread_plat_signal_init(ctx);
    wlfw_state.os_params = zeph_csi_os_params{0, &ctx->sig, 1u << PLAT_SIG_SVC_EVENT};
    progress(4);
    platform_bdf_slots_init();
    service_register();
    sig_rows_bind(ctx->sig_tbl);
    cmnos_thread_loop(ctx);
}

void plat_err_cb(uint32_t arg)
{
    (void)arg;
    for (uint32_t mac = 0; mac < k_macs; mac++)
        cmnos_err_hook_call(k_err_hook_slot, mac, 0, 0);
}

void plat_pd_exit_err_handler(uint32_t arg)
{
    plat_ctx.pd_exit = 1;
    cmnos_pd_exit_hooks_run(arg, 0);
}

/* ---- signal handlers ---------------------------------------------------------------- */

uint32_t wlfw_sig_svc_event(void *arg)
{
    (void)arg;
    progress(20);
    if (wlfw_state.handle != 0)
        zeph_csi_handle_event(wlfw_state.handle, &wlfw_state.os_params);
    return 0;
}

uint32_t wlfw_sig_cold_cal_done(void *arg)
{
    (void)arg;
    progress2(21);
    platform_handle_cold_cal_done();
    progress2(22);
    return 0;
}

uint32_t wlfw_sig_m3_ready(void *arg)
{
    (void)arg;
    progress(25);
    plat_m3_restart_reload();
    progress(26);
    return 0;
}

uint32_t wlfw_sig_rt_notify(void *arg)
{
    (void)arg;
    progress2(1);
    cmnos_error_trace.index = 0;
    cmnos_thread_sig_rt();
    progress2(2);
    return 0;
}

uint32_t wlfw_sig_threads_notify(void *arg)
{
    (void)arg;
    progress2(3);
    cmnos_thread_sig_others();
    progress2(4);
    return 0;
}

uint32_t wlfw_sig_svc_stop(void *arg)
{
    (void)arg;
    progress(29);
    /* Raised twice, or before the service exists: nothing to stop. */
    if (wlfw_state.handle != 0) {
        zeph_csi_unregister(wlfw_state.handle);
        wlfw_state.handle = 0;
    }
    progress(30);
    return 0;
}

void plat_mhi_status_cb(mhi_notification *n)
{
    if (n == nullptr)
        ERR_FATAL("Device CB payload NULL ERROR", 0, 0, 0);
    plat_mhi_ctx_t &c = plat_mhi_ctx;
    if (n->type == 1) {
        kora_signal_set(&c.signal, PLAT_MHI_SIG_CHANNEL);
        return;
    }
    if (n->type != 3)
        return;
    if (n->status != 0)
        ERR_FATAL("MHI failed!", 0, 0, 0);
    if (n->event == 1) {
        if (!c.state1_seen) {
            c.state1_seen = 1;
            kora_signal_set(&c.signal, PLAT_MHI_SIG_STATE1);
        }
        return;
    }
    if (n->event != 0)
        return;
    c.dev_id[0] = n->dev_id[0];
    c.dev_id[1] = n->dev_id[1];
    const mhi_cb_info info = {nullptr, plat_mhi_status_cb};
    uint8_t r = mhi_register_device(c.dev_id, &info, &c.handle);
    if (r != 0)
        ERR_FATAL("mhi_register_device failed with %d", r, 0, 0);
    kora_signal_set(&c.signal, PLAT_MHI_SIG_OPEN);
}

void plat_mhi_get_windows(void)
{
    plat_mhi_ctx_t &c = plat_mhi_ctx;
    kora_signal_init(&c.signal);
    const mhi_cb_info info = {nullptr, plat_mhi_status_cb};
    if (mhi_register(MHI_CLIENT_WLAN, &info) != 0)
        ERR_FATAL("mhi_register failed !", 0, 0, 0);
    kora_signal_wait(&c.signal, PLAT_MHI_SIG_OPEN);
    kora_signal_clear(&c.signal, PLAT_MHI_SIG_OPEN);
    if (mhi_get_resources(c.handle, &c.res) != 0)
        ERR_FATAL("mhi_get_resources failed!", 0, 0, 0);
    plat_second_window = c.res.second_window;
    plat_main_window = c.res.main_window;
}
