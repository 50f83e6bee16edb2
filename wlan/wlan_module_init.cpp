/*
 * The WLAN layer's module init.
 *
 * The WMI init processing calls wlan_module_init on "WLAN RT0" with the
 * device context, whose wlan_res_cfg it has just filled, and the host's
 * items of the command.  The modules attach in a fixed order, each sized
 * from wlan_res_cfg: the pool manager, the resources (peer pools, the WAL
 * soc and pdevs, the vdev records), the vdev contexts, rate control, the
 * WAL's module installer (the HTT handlers that serve the WAL), then every
 * further module.  A non-zero rate-control status ends the init at
 * once and is what the ready event reports.
 *
 * Nothing here is undone, and every record lives for the life of the
 * image, so the init runs once: a second WMI init command gets the first
 * run's result and allocates nothing.  WMI tables registered at start-up
 * for modules attached here may be reached after a failed init; they ask
 * wlan_module_init_done() before touching their module.
 *
 * The order below holds the modules this image has.
 */
#include "wlan/wlan_module_init.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/wlan_module_init_testing.h"
#include "wlan/wlan_twt.h"
#include "wlan/wlan_twt_ap.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/ratectrl.h"
#include "wal/wal_module_install.h"
#include "wal/wal_soc.h"
#include "wal/wal_swba.h"
#include "wlan/beacon/bss_color_offload_int.h"
#include "wlan/beacon/csa_offload_main.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/powersave/wlan_pps.h"
#include "wlan/resmgr/channel_mgr.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_resource.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_wmi_ctrl_path_stats.h"

#define WLAN_MODINIT_LOG_MODULE 6u
#define WLAN_MODINIT_LOG_INFO 3u

#define WLAN_MODINIT_POOL_FLAGS 0x11u
#define WLAN_MODINIT_POOL_ALIGN 256u
#define WLAN_MODINIT_VDEV_CTX_BYTES 64u
#define WLAN_MODINIT_HOST_PARAM_BYTES 20u
#define WLAN_MODINIT_INI_BUF_CLASS 2u

static_assert(WLAN_NUM_MACS <= sizeof(wlan_module_ctx::ini_buf) / sizeof(uint8_t *), "an INI buffer per MAC");

static wlan_module_ctx wlan_modinit;

const wlan_module_ctx *wlan_module_ctx_get(void)
{
    return &wlan_modinit;
}

bool wlan_module_init_done(void)
{
    return wlan_modinit.done != 0;
}

bool wlan_module_init_ran(void)
{
    return wlan_modinit.ran != 0;
}

void wlan_module_init_reset(void)
{
    memset(&wlan_modinit, 0, sizeof(wlan_modinit));
    wlan_resource_reset();
    wlan_swbmiss_reset();
}

/* TLV-3 elements whose second word is 1. */
static uint32_t wlan_modinit_host_rc_count(const uint8_t *params, uint32_t count)
{
    if (params == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *w = params + WLAN_MODINIT_HOST_PARAM_BYTES * i + 4;
        uint32_t v = (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 | (uint32_t)w[3] << 24;
        n += v == 1 ? 1u : 0u;
    }
    return n;
}

/* Each MAC's firmware INI file buffer.  No INI file reaches this image, so
 * the buffer stays empty and the log says so. */
static void wlan_modinit_ini_bufs(const wlan_ctx *dev)
{
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++) {
        uint8_t *buf = static_cast<uint8_t *>(cmnos_allocram_by_class(WLAN_MODINIT_INI_BUF_BYTES,
                                                                       WLAN_MODINIT_INI_BUF_CLASS));
        wlan_modinit.ini_buf[m] = buf;
        const uint32_t length = 0;
        if (buf == nullptr || length == 0)
            WLAN_LOG(WLAN_MODINIT_LOG_MODULE, WLAN_MODINIT_LOG_INFO,
                     "Valid INI file NOT found, ini_file_buf:%d, inifile_length:%d", (uint32_t)(uintptr_t)buf,
                     length);
    }
}

static uint32_t wlan_modinit_end(uint32_t status)
{
    wlan_modinit.status = status;
    return status;
}

uint32_t wlan_module_init(wlan_ctx *dev, const wlan_module_init_args *args)
{
    A_ASSERT(dev != nullptr);
    if (wlan_modinit.ran) {
        WLAN_LOG(WLAN_MODINIT_LOG_MODULE, WLAN_MODINIT_LOG_INFO, "wlan_module_init: already run, status %d",
                 wlan_modinit.status);
        return wlan_modinit.status;
    }
    wlan_modinit.ran = 1;
    static const wlan_module_init_args none{};
    if (args == nullptr)
        args = &none;
    const wlan_res_cfg *cfg = &dev->res_cfg;

    pool_mgr_init();
    wlan_modinit.last_step = WLAN_MODINIT_STEP_POOL_MGR;

    uint32_t st = wlan_resource_init(dev, args->hw_mode, args->band_to_mac, args->num_band_to_mac);
    if (st != 0)
        return wlan_modinit_end(st);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_RESOURCES;

    wlan_modinit.vdev_ctx_pool = pool_mgr_create(WLAN_MODINIT_VDEV_CTX_BYTES, cfg->num_vdevs,
                                                 WLAN_MODINIT_POOL_FLAGS, 0, WLAN_MODINIT_POOL_ALIGN);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_VDEV_CTX;

    wlan_modinit.num_host_rc = wlan_modinit_host_rc_count(args->host_params, args->num_host_params);
    st = rc_attach(dev, wlan_modinit.num_host_rc);
    if (st != 0)
        return wlan_modinit_end(st);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_RATE_CTRL;

    wal_module_install(dev);
    wal_htt_recovery_hooks_init();
    for (uint32_t i = 0; i < wal_soc_get()->num_pdevs; i++)
        wal_swba_intr_register(wal_soc_get_pdev(i));
    offldmgr_init(dev);
    wlan_twt_init();
    wlan_pmf_rx_register();
    wlan_twt_ap_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_OFFLDMGR;

    wlan_modinit.bcn_offld = wlan_beacon_offload_init(dev, cfg->num_vdevs);
    wlan_beacon_swba_attach(cfg->num_vdevs);
    wlan_dcs_attach();
    wlan_modinit.last_step = WLAN_MODINIT_STEP_BEACON;

    resmgr *rm = chan_mgr_init(dev, cfg->num_vdevs);
    wlan_modinit.resmgr = rm;
    /* Access points give up their pause delay while a schedule shares the
     * MAC, and get it back when the quotas are recalculated. */
    if (rm != nullptr)
        (void)resmgr_register_evt_hdlr(rm, resmgr_vdev_pause_delay_evt_hdlr, rm);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_RESMGR;

    wlan_modinit.rtt = wlan_rtt_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_RTT;

    wlan_modinit.scan_mgr = wlan_scan_mgr_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_SCAN;

    wlan_vdev_mac_tbl_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_VDEV_MAC_TBL;

    wlan_modinit.stats = wlan_stats_init(dev);
    wlan_cp_stats_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_STATS;

    /* The station vdevs' beacon-miss contexts and clients come from the
     * device's pools; no power-management arbiter is voted. */
    wlan_swbmiss_init(dev);
    /* The station vdevs' packet power-save records. */
    wlan_pps_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_SWBMISS;

    wlan_modinit_ini_bufs(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_INI_BUF;

    wlan_modinit.mgmt_txrx = wlan_mgmt_txrx_init(dev);
    /* The beacon templates' scan handler and WAL pdev event handler. */
    wlan_beacon_tx_offload_events_register(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_MGMT_TXRX;

    wlan_csa_offload_init(dev);
    /* The BSS colour contexts and their listen's scan registration. */
    bss_color_offload_init(dev);
    /* The OBSS scan's records and its re-scan timer. */
    wlan_obss_scan_offload_init(dev);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_CSA;

    wlan_modinit.vdev_misc = wlan_vdev_misc_init(dev, cfg->w118);
    wlan_modinit.last_step = WLAN_MODINIT_STEP_VDEV_MISC;

    wlan_modinit.last_step = WLAN_MODINIT_STEP_DONE;
    wlan_modinit.done = 1;
    return wlan_modinit_end(0);
}
