/*
 * The WLAN device over the two-pdev soc (wal_two_pdev.h): the soc's real
 * WAL pdevs and threads, and a WLAN device whose two MAC records stand on
 * them, so that the WLAN layer's calls into the WAL run the WAL's own code
 * and wait on its real threads.
 *
 * The device is laid by hand (the image's device creation attaches the
 * WHAL, which the two-pdev soc does not run): its record is the WLAN
 * layer's device, with kVdevs vdev records, MAC 0's record on pdev and
 * MAC 1's on pdev1, each with the vdev manager's arbiter and clients.
 * WMI is fresh and knows the device; every event sent is caught in g_sent.
 *
 * WLAN code runs on "WLAN RT0" (on_rt0()): bound() makes WLAN vdev id
 * over a real WAL vdev of pdev, migrate() asks the WLAN layer for a move
 * there.  Beacon and FILS timers armed on "WLAN RT0" are disarmed there
 * before the threads go.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/support/wal_two_pdev.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_fils_testing.h"
#include "whal/whal_dev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/testing/wlan_vdev_start_testing.h"
#include "wlan/wlan_beacon_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_migrate_testing.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace wlan_test {

class WlanTwoPdevTest : public wal_test::TwoPdevTest {
protected:
    /* The soc's vdev count. */
    static constexpr uint32_t kVdevs = 4;

    wlan_ctx *dev_ = nullptr;
    wlan_pdev *pdev_ = nullptr; /* MAC 0's record */
    wlan_pdev pdev1_{};         /* MAC 1's */

    void SetUp() override
    {
        /* The soc lays every arena: those the process had not set up are
         * taken down again at the end, each going on where it went. */
        unset_arenas_ = 0;
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++) {
            const cmnos_allocram_arena *a = cmnos_allocram_arena_get(id);
            if (a->start == 0)
                unset_arenas_ |= 1u << id;
            unset_fallback_[id] = a->fallback;
        }
        /* The soc is attached without the WHAL: a WHAL an earlier test
         * attached and left would have the soc's ring set-up run on its
         * records. */
        whal_detach();
        TwoPdevTest::SetUp();
        if (HasFatalFailure())
            return;
        wlan_vdev_start_reset();
        wlan_beacon_offload_list_reset();
        wlan_dev_ctx_reset();
        mlomgr_reset();
        wlan_vdev_migrate_reset();
        wlan_vdev_up_reset();
        wlan_swbmiss_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        wmi_capture::g_sent.clear();
        ctx_ = std::make_unique<wlan_ctx>();
        pdev0_ = std::make_unique<wlan_pdev>();
        dev_ = ctx_.get();
        g_pdev_p = dev_;
        pdev_ = pdev0_.get();
        for (uint32_t m = 0; m < 2; m++) {
            wlan_pdev *p = m == 0 ? pdev_ : &pdev1_;
            p->mac_id = (uint8_t)m;
            p->wal_dev = pdevs[m];
            dev_->pdevs[m] = p;
        }
        /* MAC 1 classifies with no context of its own until a test
         * gives it one. */
        pdev1->cce_ctx = nullptr;
        dev_->dev_count = 2;
        dev_->default_wal_dev = pdev;
        dev_->cur_wal_pdev = pdev;
        dev_->bcn_timer_period_us = WLAN_VDEV_BCN_TIMER_PERIOD_US;
        dev_->res_cfg.num_vdevs = kVdevs;
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        on_rt0([this] {
            for (uint32_t m = 0; m < 2; m++)
                plat_timer_init(&dev_->pdevs[m]->bcn_timer, wlan_vdev_bcn_timer_fn, m);
            ASSERT_EQ(wlan_vdev_tbl_init(dev_, kVdevs), 0u);
            wlan_vdev_mgr_mac_attach(dev_);
            wlan_swbmiss_init(dev_);
        });
    }
    void TearDown() override
    {
        if (dev_ != nullptr)
            on_rt0([this] {
                for (uint32_t id = 0; id < kVdevs; id++) {
                    wlan_vdev *v = dev_->vdev_tbl[id];
                    if (v != nullptr && v->swbmiss != nullptr) {
                        wlan_swbmiss_vdev_free(v->swbmiss);
                        v->swbmiss = nullptr;
                    }
                }
                for (uint32_t m = 0; m < 2; m++)
                    (void)cmnos_timer_disarm(&dev_->pdevs[m]->bcn_timer);
                /* So are the pdevs' FILS timers: a timer left on the list
                 * of a thread that ends cannot be armed again. */
                wal_fils_reset();
            });
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        wmi_evt_ops_set(nullptr);
        wmi_svc_reset();
        wlan_swbmiss_reset();
        wlan_vdev_up_reset();
        wlan_vdev_migrate_reset();
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        wlan_beacon_offload_list_reset();
        wlan_dev_ctx_reset();
        TwoPdevTest::TearDown();
        for (uint32_t id = 0; id < CMNOS_ALLOCRAM_ARENAS; id++)
            if (unset_arenas_ >> id & 1u)
                cmnos_allocram_arena_set(id, nullptr, 0, 8, unset_fallback_[id]);
    }

    /* WLAN vdev id, created in opmode, started, on MAC 0 and counted up
     * when up is set, over a new WAL vdev of type wal_type on pdev. */
    wlan_vdev *bound(uint32_t id, uint8_t opmode, uint32_t wal_type, bool up = true)
    {
        wal_vdev *wv = vdev(pdev, id, wal_type);
        EXPECT_NE(wv, nullptr);
        wlan_vdev *v = dev_->vdev_tbl[id];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = opmode;
        v->mac_id = 0;
        v->wal_vdev_ptr = wv;
        if (up)
            on_rt0([v] { wlan_vdev_up_count(v); });
        return v;
    }
    /* The WLAN layer's move of the vdevs of bitmap to MAC to, on "WLAN
     * RT0"; the error traces it wrote. */
    uint32_t migrate(uint32_t bitmap, uint32_t to)
    {
        const uint32_t mark = trace_idx();
        on_rt0([&] { wlan_vdev_migrate(&bitmap, dev_, to); });
        return traces_since(mark);
    }

private:
    uint32_t unset_arenas_ = 0;
    uint32_t unset_fallback_[CMNOS_ALLOCRAM_ARENAS] = {}; /* where an unset arena went on */
    std::unique_ptr<wlan_ctx> ctx_;
    std::unique_ptr<wlan_pdev> pdev0_;
};

}  // namespace wlan_test
