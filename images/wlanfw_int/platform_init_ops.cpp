/*
 * The platform's start and stop steps in the integrated-radio image: the
 * table platform_init and platform_deinit walk (plat_init_ops).  The image
 * composes it, since its rows reach the platform's own modules and the
 * layers above them alike (the MAC core work loop, the calibration data
 * base, the host interface's stop and its copy-engine start, the baseband reset,
 * the WAL's shutdown hook).  Tests replace rows through g_plat_init_ops and put the default
 * rows back from g_plat_init_ops_default.  The same holds for the board-
 * data and calibration transfer's table of the PHY/RF layer
 * (plat_caldb_ops), the sampler's report sender (plat_sampler_ops) and the
 * WMI calls of the debug log and the latency profile (plat_wmi_ops).
 */
#include "platform/platform_init.h"

#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/wmi/wmi.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_caldb.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/plat_sampler.h"
#include "platform/debug/platform_pd_exit.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_hw_reg.h"
#include "platform/platform_iu.h"
#include "platform/platform_wmi_ops.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"

const plat_init_ops g_plat_init_ops_default = {
    platform_hw_reg_init,
    cmnos_intr_module_init,
    cmnos_timer_module_init,
    platform_mem_regions_map,
    plat_sampler_setup,
    plat_pd_exit_ctx_create,
    plat_trace_snapshot_create,
    platform_iu_secboot,
    mac_core_work_loop_init,
    phyrf_caldb_GetCalDbSize,
    platform_do_cold_cal,
    cmnos_threads_delete,
    hif_stop,
    hcaBbCmd_reset_52E,
    cmnos_intr_enable_lock_destroy,
    hw_tracer_stop,
    wal_shutdown_hook,
    hif_ce_start_register,
};
plat_init_ops g_plat_init_ops = g_plat_init_ops_default;

/* The board-data and calibration transfer's view of the PHY/RF layer. */
const plat_caldb_ops g_plat_caldb_ops_default = {
    MergeBDF,
    phyrf_caldb_GetCalDbSize,
    phyrf_caldb_result_word,
    phyrf_caldb_CheckCalDbDownload,
    phyrf_ctl_OnBoardData,
    phyrf_caldb_GetUpdateMask,
};
plat_caldb_ops g_plat_caldb_ops = g_plat_caldb_ops_default;

/* The sampler's report goes to the host as a WMI event. */
const plat_sampler_ops g_plat_sampler_ops_default = {wmi_event_send_bytes};
plat_sampler_ops g_plat_sampler_ops = g_plat_sampler_ops_default;

/* The debug log's and the latency profile's commands and events are WMI's. */
const plat_wmi_ops g_plat_wmi_ops_default = {
    wmi_register_dispatch_table,
    wmi_event_buf_alloc,
    wmi_event_alloc_large,
    wmi_event_send,
    wmi_dbglog_event,
    wlan_debug_mesg_flush_complete,
};
plat_wmi_ops g_plat_wmi_ops = g_plat_wmi_ops_default;
