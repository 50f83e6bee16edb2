/*
 * The WLAN device the WLAN vdev, peer and resource-manager tests start
 * from: the soc arena and arena 0 in test memory, the hardware model, the
 * WHAL and the device context fresh, a device with kVdevs vdev records,
 * and "WLAN RT0" played by the test.  With WMI (the default), HTC and
 * WMI's dispatcher and service are fresh too, the service knows the
 * device, and every event sent is caught in g_sent (wlan_evt_capture.h).
 *
 * A fixture derives from WlanDevTest<kVdevs>, resets and installs what it
 * needs of its own in prepare() (before the device is made) and puts it
 * back in restore() (after the events sent are completed, before the
 * device goes).  Its own SetUp calls WlanDevTest::SetUp() first and carries
 * on with the device made; it binds WAL records with bind_wal_vdevs().
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hw/hw_model.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/device/wlan_buf_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/beacon/bss_color_offload_int_testing.h"
#include "wlan/beacon/csa_offload_main_testing.h"
#include "wlan/frames/wlan_dsm_filter.h"
#include "wlan/offload/wlan_obss_scan_offload.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/powersave/wlan_pps_testing.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/testing/wlan_vdev_start_testing.h"
#include "wlan/wlan_beacon_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_vdev.h"

namespace wlan_test {

using namespace wmi_capture;

template <uint32_t Vdevs>
class WlanDevTest : public ::testing::Test {
public:
    static constexpr uint32_t kVdevs = Vdevs;
    wlan_ctx *dev_ = nullptr;
    wlan_pdev *pdev_ = nullptr;
    wal_vdev wal_vdevs_[Vdevs]{};

protected:
    /* The test's own resets and neighbour tables, before the device is made. */
    virtual void prepare() {}
    /* What prepare() installed, put back before the device goes. */
    virtual void restore() {}
    /* False: HTC and WMI are left as they are and no events are caught. */
    virtual bool with_wmi() const { return true; }

    void SetUp() override
    {
        alignas(64) static uint8_t soc_mem[2u << 20];
        alignas(64) static uint8_t arena0[1u << 20];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        /* The module index map lives in the soc arena just laid afresh. */
        plat_module_idx_reset();
        /* So are the scan modules' contexts. */
        wlan_scan_mgr_forget();
        wlan_scan_sch_forget();
        /* So is the management buffers' context, laid again on its first
         * use (an earlier test's, left in its arena, lent a stale lock
         * and stale buffers). */
        wlan_buf_forget();
        phyrf_pcss_ipc_reset();
        /* So is the CTL engine's push buffer. */
        phyrf_ctl_forget();
        /* So are rate control's descriptor and the vdev records it lent;
         * a test that needs rate control attaches it with
         * rate_control_attach(). */
        rc_forget();
        /* So are the per-vdev pools of the station channel switch, the BSS
         * colour and the packet power save, made again at the next init. */
        wlan_csa_offload_reset();
        bss_color_offload_reset();
        wlan_obss_scan_offload_reset();
        wlan_dsm_reset();
        wlan_pps_reset();
        /* The TWT command module's vdev records and the peers that joined
         * name vdevs and peers of the arenas that go. */
        wlan_twt_ap_forget();
        /* The access point's power-save contexts and their machine. */
        wal_ps_ap_reset();
        hw_model::reset();
        whal_detach();
        /* The vdevs' start records, kept by vdev id: a vdev an earlier
         * test started left its channel there. */
        wlan_vdev_start_reset();
        /* The beacon offload lists name vdevs by id. */
        wlan_beacon_offload_list_reset();
        wlan_dev_ctx_reset();
        mlomgr_reset();
        if (with_wmi()) {
            htc_reset();
            wmi_dispatch_reset();
            wmi_svc_reset();
            wmi_evt_ops_set(&k_evt_ops);
            g_sent.clear();
        }
        prepare();
        cmnos_thread_register_foreign(1, "WLAN RT0");
        dev_ = wlan_dev_ctx_create();
        ASSERT_NE(dev_, nullptr);
        if (with_wmi()) {
            wmi_svc_init(dev_);
            wmi_svc_ctx_get()->ep_ctrl = 1;
        }
        pdev_ = dev_->pdevs[0];
        dev_->res_cfg.num_vdevs = kVdevs;
        ASSERT_EQ(wlan_vdev_tbl_init(dev_, kVdevs), 0u);
    }
    void TearDown() override
    {
        if (with_wmi())
            complete_all();
        restore();
        if (with_wmi()) {
            wmi_evt_ops_set(nullptr);
            wmi_svc_reset();
        }
        wlan_beacon_offload_list_reset();
        /* The scan modules' contexts lie in this test's arena or records:
         * a later test of another rig reaches none of them. */
        wlan_scan_mgr_forget();
        wlan_scan_sch_forget();
        wlan_dev_ctx_reset();
        whal_detach();
        rc_forget();
    }

    /* Rate control attached on this test's arenas, with room for a
     * record for each of the device's vdevs; the soc's pdevs (none of them
     * this test's) are left out of it. */
    void rate_control_attach()
    {
        wal_soc *soc = wal_soc_get();
        wal_soc_attach_cfg *const cfg = soc->cfg;
        const uint32_t pdevs = soc->num_pdevs;
        wal_soc_attach_cfg rc_cfg{};
        rc_cfg.max_vdevs = Vdevs;
        soc->cfg = &rc_cfg;
        soc->num_pdevs = 0;
        const uint32_t st = rc_attach(dev_, 0);
        soc->cfg = cfg;
        soc->num_pdevs = pdevs;
        ASSERT_EQ(st, 0u);
    }

public:
    /* Completes every event sent, as HTC would, and forgets them. */
    static void complete_all()
    {
        wmi_capture::complete_all();
        g_sent.clear();
    }
    /* The events sent with this id. */
    static std::vector<sent_evt> events(uint32_t id)
    {
        std::vector<sent_evt> out;
        for (const auto &e : g_sent)
            if (e.id() == id)
                out.push_back(e);
        return out;
    }
    wlan_vdev *vdev(uint32_t id) { return dev_->vdev_tbl[id]; }
    /* Vdev record i over WAL vdev i (vdev id i). */
    void bind_wal_vdevs()
    {
        for (uint32_t i = 0; i < kVdevs; i++) {
            wal_vdevs_[i].vdev_id = i;
            vdev(i)->wal_vdev_ptr = &wal_vdevs_[i];
        }
    }
    /* MAC 0's WAL pdev wp and arbiter arb, with a pool of 32 client
     * records; mac0_arb_off() gives the pool back its image size. */
    void mac0_arb_on(wal_pdev *wp, wlan_pm_arbiter *arb)
    {
        wp->mac_id = 0;
        pdev_->wal_dev = wp;
        wlan_pm_arb_pool_init(32);
        wlan_pm_arb_init(arb, 0, pdev_);
        pdev_->pm_arb = arb;
    }
    void mac0_arb_off()
    {
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        pdev_->pm_arb = nullptr;
        pdev_->wal_dev = nullptr;
    }
    /* Vdev id as a station that is up on MAC 0, over WAL vdev id of pdev
     * wp (a station vdev without TSF slot, its timer doing nothing). */
    wlan_vdev *up_station(uint32_t id, wal_pdev *wp)
    {
        wlan_vdev *v = vdev(id);
        v->ic_opmode = WLAN_IC_OPMODE_STA;
        v->mac_id = 0;
        v->dev = dev_;
        v->vdev_state = WLAN_VDEV_STATE_UP;
        wal_vdevs_[id].vdev_id = id;
        wal_vdevs_[id].pdev = wp;
        wal_vdevs_[id].vdev_type = WAL_VDEV_TYPE_STA;
        wal_vdevs_[id].tsf_id = WAL_VDEV_SLOT_NONE;
        cmnos_timer_init(&wal_vdevs_[id].vdev_timer);
        cmnos_timer_setfn(
            &wal_vdevs_[id].vdev_timer, [](cmnos_timer *, uint32_t) {}, 0);
        v->wal_vdev_ptr = &wal_vdevs_[id];
        return v;
    }
    /* Vdev id made "created" in opmode (and sub-mode). */
    wlan_vdev *created(uint32_t id, uint8_t opmode, uint8_t sub = 0)
    {
        wlan_vdev *v = vdev(id);
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = opmode;
        v->sub_opmode = sub;
        return v;
    }
};

}  // namespace wlan_test
