/*
 * The WLAN main init of the PCIe-radio image (see wlan_main.h).
 */
#include "pcie_radio/wlan/wlan_main.h"

#include "pcie_radio/phyrf/phyrf_ctx.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_dev_attach.h"
#include "pcie_radio/wal/wal_init_mem.h"
#include "pcie_radio/wal/wal_local_frames.h"
#include "pcie_radio/wal/wlan_buf.h"
#include "pcie_radio/whal/whal_attach.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "pcie_radio/wlan/wlan_dev.h"
#include "pcie_radio/wlan/wlan_dev_init_cmd.h"
#include "pcie_radio/wlan/wlan_log_init.h"
#include "pcie_radio/wlan/wlan_main_modules.h"
#include "pcie_radio/wlan/wlan_svc_events.h"
#include "pcie_radio/wlan/wlan_whal_crash.h"
#include "pcie_radio/wlan/wlan_wmi_attach.h"
#include "pcie_radio/wlan/wlan_wmi_module.h"
#include "platform/mem/plat_lm.h"

volatile uint32_t wlan_wmi_ready;

namespace {

/* The loop's image-wide hooks: events 2 and 3 of the running thread, for
 * the signal being handled. */
void pre_handler(uint32_t thread_id, uint32_t signal) { wlan_thread_notify_bit(thread_id, 2, signal); }
void post_handler(uint32_t thread_id, uint32_t signal) { wlan_thread_notify_bit(thread_id, 3, signal); }

/* The pdev commands: accepted and ignored until their handlers land. */
int pdev_cmd_accept(void *, uint32_t, const uint8_t *, uint32_t) { return 0; }

constexpr uint32_t k_pdev_ids[] = {
    0x4001,  0x4002,  0x4003,  0x16001, 0x400A,  0x4004, 0x4005,  0x4036,  0x4006,  0x4009,  0x400B,
    0x11001, 0x11002, 0x400C,  0x4007,  0x4008,  0x400D, 0x1D00B, 0x16004, 0x16005, 0x16006, 0x1600C,
    0x4010,  0x1D00D, 0x1D010, 0x401D,  0x401E,  0x401F, 0x4020,  0x4014,  0x4015,  0x4016,  0x401A,
    0x401B,  0x4017,  0x404B,  0x404C,  0x16008, 0x4026, 0x5022,  0x402A,  0x4028,  0x4034,  0x1D019,
    0x4035,  0x1600E, 0x1D01A, 0x4038,  0x1D01D, 0x4019, 0x4018,  0x1D014, 0x4039,  0x403A,  0x4041,
    0x4029,  0x1600F, 0x1E001, 0x1E002, 0x4043,  0x4048, 0x404D,  0x404F,  0x1E005, 0x4053,  0x32006};
constexpr uint32_t k_pdev_cmds = sizeof k_pdev_ids / sizeof k_pdev_ids[0];
wmi_pcie_entry g_pdev_entries[k_pdev_cmds];
wmi_pcie_dispatch_tbl g_pdev_tbl;
const wmi_pcie_entry k_multi_entries[] = {{0x1D01F, pdev_cmd_accept, 0}};
wmi_pcie_dispatch_tbl g_multi_tbl;

const wmi_pcie_entry k_init_entries[] = {{WMI_PCIE_CMD_INIT, wlan_init_cmd_handler, 0}};
wmi_pcie_dispatch_tbl g_init_tbl;

constexpr uint16_t k_pdev_svcs[] = {77, 120, 220, 235, 322, 330};
constexpr uint16_t k_last_svcs[] = {251, 116};

/* The interrupts the WLAN threads serve: {interrupt, thread id, signal bit}. */
struct route {
    uint32_t intr, thread, bit;
};
constexpr route k_routes[] = {{0, 1, 3}, {10, 3, 1}, {14, 2, 0}, {16, 1, 0}, {42, 2, 3}};

/* One thread per started row, in table order, each registered before the
 * next is created. */
void cmnos_thread_spawn(void)
{
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.not_started == 0)
            cmnos_thread_create(d.name, d.id, d.priority, d.stack_bytes, d.init, d.word_a, d.word_b);
    }
}

/* The downloaded board data: the first slot that received any, or null. */
const uint8_t *board_data(void)
{
    for (const plat_bdf_slot &s : plat_bdf_slots)
        if (s.marker != 0xFF && s.received != 0 && s.buffer != nullptr)
            return s.buffer;
    return nullptr;
}

}  // namespace

void wlan_pdev_wmi_register(void)
{
    /* The tables' links stay as they are: they may be in the list already. */
    g_init_tbl.count = 1;
    g_init_tbl.entries = k_init_entries;
    wmi_register_dispatch_table(&g_init_tbl);
    g_multi_tbl.count = 1;
    g_multi_tbl.entries = k_multi_entries;
    wmi_register_dispatch_table(&g_multi_tbl);
    for (uint32_t i = 0; i < k_pdev_cmds; i++)
        g_pdev_entries[i] = {k_pdev_ids[i], pdev_cmd_accept, 0};
    g_pdev_tbl.count = k_pdev_cmds;
    g_pdev_tbl.entries = g_pdev_entries;
    wmi_register_dispatch_table(&g_pdev_tbl);
    for (uint16_t s : k_pdev_svcs)
        wlan_wmi_service_set(g_wlan_dev, s);
}

void wlan_intr_routes_init(void)
{
    cmnos_intr_routes_clear();
    for (const route &r : k_routes)
        cmnos_intr_route_tbl[r.intr] = r.thread << 16 | r.bit;
}

void wlan_main_init(void)
{
    wlan_wmi_ready = 0;
    wal_main_globals_init();
    (void)wal_channel_change_hw_init();
    wlan_dev_forget();
    wal_dev_forget();
    wlan_wmi_module_desc_fill(&wlan_wmi_ready);
    wlan_dev *dev = wlan_dev_init();
    platform_bdf_params_init();
    /* The management buffers' quota manager, empty. */
    plat_lm_init(static_cast<plat_lm_mgr *>(cmnos_allocram_soc_arena(sizeof(plat_lm_mgr))));
    wmi_module_desc.ops.init();
    if (hif_ce_ops.get_inst != nullptr && wlan_hif_htc_enabled)
        wlan_hif_htc_init();
    dev->ext_svc_buf = static_cast<uint8_t *>(cmnos_allocram_base_with_alignment_recurse(0, WLAN_DEV_EXT_BUF_BYTES, 8));
    wlan_wmi_ctx *wmi = wlan_wmi_attach(dev);
    wal_local_frames_init();
    dev->wmi_ctx = wmi;
    wlan_buf_init(dev->pdev_count);
    wlan_pdev_wmi_register();
    wlan_main_modules_register(dev);
    wlan_intr_routes_init();
    cmnos_thread_list_add(&cmnos_intr_start_obj, 2);
    wlan_whal_crash_init();
    whal_soc_attach(phyrf_GetPhyCtx(0), board_data());
    (void)whal_dbg_sel_wlan_start();

    uint32_t started = 0;
    for (const wlan_thread_desc_t &d : wlan_thread_desc) {
        if (d.not_started == 0)
            started++;
    }
    cmnos_thread_pre_hdlr_hook = pre_handler;
    cmnos_thread_post_hdlr_hook = post_handler;
    cmnos_threads_init(started);
    cmnos_thread_spawn();
    cmnos_thread_spawn_settle();
    for (cmnos_counted_start &o : cmnos_thread_start_objs)
        cmnos_thread_list_add(&o, 2);
    for (uint16_t s : k_last_svcs)
        wlan_wmi_service_set(dev, s);
}

void wlan_htc_setup_complete(wlan_dev *dev)
{
    if (dev == nullptr)
        return;
    (void)wlan_wmi_service_available_event(dev);
    (void)wlan_bdf_version_event(dev);
    if (wlan_wmi_service_is_set(dev, 77)) {
        if (dev->ext_svc_buf == nullptr) {
            cmnos_error_trace_record();
            return;
        }
        (void)wmi_service_ready_ext_event(dev);
    }
    if (wlan_wmi_service_is_set(dev, 220))
        (void)wmi_service_ready_ext2_event(dev);
    wlan_wmi_ready = 1;
}
