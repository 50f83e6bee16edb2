/*
 * The platform thread "wlan_platform".
 *
 * The last init group calls platform_thread_start on the initial thread;
 * the thread it creates is the first WLAN-side thread and the only one
 * that exists before the host asks for a WLAN mode.  At its start it maps
 * the fixed hardware windows, prepares the platform context, the default
 * copy-engine configuration, the performance monitor, the hardware
 * register defaults and the park record, registers the firmware service
 * with the ZEPH framework and then serves its signal rows for the life of
 * the image: the service's messages (0), the board-data processing (1),
 * the M3 dump step (5), the park sequence (12-15) and the service stop
 * (20).  platform_init and platform_deinit run on it, called by the
 * service's mode request.
 *
 * What must never fail: the thread's block, its context and dispatcher
 * state, the thread creation, the fixed mappings and the service
 * registration; without any of them the image cannot serve the host, so
 * each failure stops it.  The thread word of the progress record follows
 * the start steps and the service handlers.
 */
#include "platform/platform_thread.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/chipinfo/ChipInfoKVIClient.h"
#include "core/dal/dal_device.h"
#include "core/dal/dalsys.h"
#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"
#include "core/zeph/zeph_csi.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/abt.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_hw_reg.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_init.h"
#include "platform/platform_iu.h"
#include "platform/platform_park.h"
#include "platform/platform_reg_base.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_platform.h"

#define PLAT_THREAD_LOG_MODULE 0u
#define PLAT_THREAD_LOG_LEVEL 4u

#define PLAT_CHIPINFO_DEVICE_ID 0x0200006Fu
#define PLAT_PMU_CYCLE_RATE 792000u

plat_thread_info *g_plat_thread_info;
plat_thread_ctx *g_plat_thread_context;

namespace {

/* The dispatcher's static tables. */
uint32_t plat_sig_order[PLAT_SIG_TBL_ROWS];
plat_sig_row plat_sig_rows[PLAT_SIG_TBL_ROWS];
plat_sig_handler_ent plat_sig_handlers[PLAT_SIG_TBL_ROWS];

void thread_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.thread_word, step);
}

struct plat_fixed_window {
    const char *name;
    uint32_t base;
    uint32_t size;
};

const plat_fixed_window k_fixed_windows[] = {
    {"WLSX_BASE_ADDR", WLSX_BASE_ADDR, WLSX_SIZE},
    {"GCC_CLK_CTL_REG_BASE_ADDR", GCC_CLK_CTL_REG_BASE_ADDR, GCC_CLK_CTL_REG_SIZE},
    {"EDPD_CAL_ACC_BASE_ADDR", EDPD_CAL_ACC_BASE_ADDR, EDPD_CAL_ACC_SIZE},
};

/* {row, controller line} the thread writes at its start. */
const uint16_t k_intr_lines[][2] = {{9, 53}, {11, 35}, {13, 34}, {15, 36}};

/* PMU configuration registers {number, value}. */
const uint32_t k_pmu_regs[][2] = {
    {4, 0x5300u}, {5, 0x77588C89u}, {10, 0x844D85D0u}, {11, 0x5300u}, {12, 0x5300u},
};

}  // namespace

/* The windows' failures are the platform's own records, not this file's. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "platform"

/* Each window is reserved 1:1 for the image before any thread starts; the
 * RTOS gives its address back, and any other address means a register
 * block would be reached somewhere else than the hardware is. */
static void plat_map_fixed_windows(void)
{
    for (const plat_fixed_window &w : k_fixed_windows) {
        uint32_t va = 0;
        uint32_t size = 0;
        int rc = kora_mem_named_region(w.name, &va, &size);
        if (rc != KORA_EOK || va != w.base || size < w.size)
            A_ASSERT(0);
    }
    /* The integrated image reaches its registers in the fixed window. */
    platform_target_reg_base_apply();
}

#undef FW_SRC_NAME
#define FW_SRC_NAME "platform_thread"

static void plat_chip_info_read(void)
{
    if (plat_ctx.chip_info != 0)
        return;
    DalDeviceHandle *h = nullptr;
    if (DAL_DeviceAttach(PLAT_CHIPINFO_DEVICE_ID, &h) != DAL_SUCCESS || h == nullptr)
        return;
    plat_ctx.chip_info = (uint32_t)ChipInfo_Invoke(CHIPINFO_KVI_CHIP_ID, 0, 0);
    DAL_DeviceDetach(h);
}

static void plat_pmu_init(void)
{
    WLAN_LOG(PLAT_THREAD_LOG_MODULE, PLAT_THREAD_LOG_LEVEL, "****PROGRAMMING TO INIT PMU****");
    kora_pmu_enable(1);
    for (const auto &r : k_pmu_regs)
        A_ASSERT(kora_pmu_cfg_write(r[0], r[1]) == KORA_EOK);
    plat_ctx.perf_cycle_rate = PLAT_PMU_CYCLE_RATE;
}

static void plat_blc_init(void)
{
    WLAN_LOG(PLAT_THREAD_LOG_MODULE, PLAT_THREAD_LOG_LEVEL, "****PROGRAMMING TO INIT BLC****");
    /* Every bus master is watched from the start. */
    static const kora_blc_cfg blc = {1, 0xFFFFFFFFu};
    A_ASSERT(kora_bus_latency_config(&blc) == KORA_EOK);
}

static void plat_thread_context_create(void)
{
    g_plat_thread_context = (plat_thread_ctx *)fw_calloc(1, sizeof(plat_thread_ctx));
    A_ASSERT(g_plat_thread_context);
    auto *disp = (plat_sig_disp_state *)fw_calloc(1, sizeof(plat_sig_disp_state));
    /* Without its state the thread has no signal object to wait on. */
    A_ASSERT(disp);
    plat_thread_ctx_init(g_plat_thread_context, plat_sig_order, plat_sig_rows, plat_sig_handlers,
                         disp, nullptr);
}

static void plat_service_register(void)
{
    memset(g_zeph_plat_svc.mac_addr, 0xFF, sizeof(g_zeph_plat_svc.mac_addr));
    thread_progress(7);
    thread_progress(8);
    uint32_t instance = plat_ctx.kind > PLAT_KIND_3 ? 7u : plat_ctx.kind;
    if (fw_image_slot_get().attached)
        instance = fw_image_slot_get().wlfw_instance;
    g_zeph_plat_svc.instance_id = instance;

    zeph_csi_options opts = {};
    opts.flags = ZEPH_CSI_OPT_INSTANCE_ID;
    opts.instance_id = instance;
    int rc = zeph_csi_register_with_options(wlfw_get_service_object_v01(), zeph_plat_connect_cb,
                                            zeph_plat_disconnect_cb, wlfw_process_req_cb,
                                            &g_zeph_plat_svc, &g_zeph_plat_svc.os_params, &opts,
                                            &g_zeph_plat_svc.handle);
    thread_progress(9);
    if (rc != 0) {
        thread_progress(10);
        A_ASSERT(0);
    }
}

static void plat_sig_rows_register(plat_thread_ctx *ctx)
{
    plat_thread_sig_register(ctx, PLAT_SIG_SVC_EVENT, plat_sig_svc_event_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_BDF_CAL_BIT, plat_sig_bdf_cal_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_M3_DUMP, plat_sig_m3_dump_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_PARK_START, plat_park_start_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_PARK_OTHERS, plat_park_others_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_PARK_ARRIVED, plat_park_arrived_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_PARK_DEPARTED, plat_park_departed_handler, nullptr);
    plat_thread_sig_register(ctx, PLAT_SIG_SVC_STOP, plat_sig_svc_stop_handler, nullptr);
}

static void platform_thread_main(void *arg)
{
    (void)arg;
    /* The attached radio's register space is where its MHI device says;
     * the integrated one's is the fixed window. */
    if (fw_image_slot_get().attached)
        platform_target_reg_base_init();
    else
        plat_map_fixed_windows();
    platform_mem_region_sizes_init();
    platform_arenas_setup();

    kora_mutex_init(&plat_ctx.plat_mutex);
    plat_ctx.kind = PLAT_KIND_2;
    plat_chip_info_read();
    if (DAL_StringDeviceAttach("SystemTimer", &plat_ctx.system_timer) != DAL_SUCCESS)
        plat_ctx.system_timer = nullptr;
    /* The indication lock is the indication sender's own (set up on its
     * first send, from whichever thread). */

    plat_ctx.mac_hw_byte[0] = 1;
    plat_ctx.mac_hw_byte[1] = 0;
    for (const auto &l : k_intr_lines)
        cmnos_intr_line_set(l[0], l[1]);
    if (plat_ctx.kind != PLAT_KIND_3)
        platform_hw_reg_init();
    plat_ctx.host_access_via_thread1 = 1;
    plat_ctx.whitelist_enabled = 0;
    abt_init();
    plat_ce_defaults_set();
    plat_pmu_init();
    plat_blc_init();
    plat_park_init();

    plat_thread_context_create();
    thread_progress(1);
    thread_progress(2);
    platform_set_fw_mode(PLAT_FW_MODE_COLD_CAL);
    thread_progress(3);

    plat_thread_signal_init();
    g_plat_thread_context->disp->sig = plat_thread_signal_obj();
    g_zeph_plat_svc.os_params = zeph_csi_os_params{0, plat_thread_signal_obj(), 1u << PLAT_SIG_SVC_EVENT};
    thread_progress(4);

    plat_service_register();
    thread_progress(12);
    plat_sig_rows_register(g_plat_thread_context);
    plat_thread_sig_loop(g_plat_thread_context);
}

void platform_thread_start(void)
{
    g_plat_thread_info = (plat_thread_info *)fw_malloc(sizeof(plat_thread_info));
    A_ASSERT(g_plat_thread_info);

    memset(g_plat_thread_info->stack, 0x5A, sizeof(g_plat_thread_info->stack));
    cmnos_thread_activity *act = cmnos_thread_activity_get();
    act->tick = 0;
    act->state = 0;
    cmnos_thread_activity_config(0, 0xDEADBEEFu, 0xFFFFFFFFu);
    memset(g_plat_thread_info->name, 0, sizeof(g_plat_thread_info->name));
    memcpy(g_plat_thread_info->name, PLAT_THREAD_NAME, sizeof(PLAT_THREAD_NAME));
    g_plat_thread_info->priority = PLAT_THREAD_PRIORITY;

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, g_plat_thread_info->name);
    kora_thread_attr_set_stack(&attr, g_plat_thread_info->stack, PLAT_THREAD_STACK_SIZE);
    kora_thread_attr_set_priority(&attr, PLAT_THREAD_PRIORITY);

    kora_thread_t tid = 0;
    int status = kora_thread_create(&tid, &attr, platform_thread_main, g_plat_thread_info);
    A_ASSERT(KORA_EOK == status);
    g_plat_thread_info->thread_id = (uint32_t)tid;
}

/* ---- signal handlers of the service, the board data and the M3 dump ------------- */

uint32_t plat_sig_svc_event_handler(void *arg)
{
    (void)arg;
    thread_progress(20);
    if (g_zeph_plat_svc.handle != 0)
        zeph_csi_handle_event(g_zeph_plat_svc.handle, &g_zeph_plat_svc.os_params);
    return 0;
}

uint32_t plat_sig_bdf_cal_handler(void *arg)
{
    thread_progress(21);
    platform_bdf_cal_sig_handler(arg);
    thread_progress(22);
    return 0;
}

uint32_t plat_sig_m3_dump_handler(void *arg)
{
    (void)arg;
    thread_progress(25);
    platform_m3_dump_step(0);
    thread_progress(26);
    return 0;
}

uint32_t plat_sig_svc_stop_handler(void *arg)
{
    (void)arg;
    thread_progress(29);
    /* Raised before the service was registered (or twice): nothing to
     * unregister. */
    if (g_zeph_plat_svc.handle != 0) {
        zeph_csi_unregister(g_zeph_plat_svc.handle);
        g_zeph_plat_svc.handle = 0;
    }
    thread_progress(30);
    return 0;
}
