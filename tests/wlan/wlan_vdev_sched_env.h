/*
 * What the schedule and start-completion tests share: the WLAN device of
 * wlan_dev_env.h with one MAC over a zeroed WAL pdev, a vdev table whose
 * records are made "created" by hand over zeroed WAL vdevs, the resource
 * manager built as module init builds it (so channel requests are real OCS
 * records whose parameters the tests read), a settable clock, time to next
 * TBTT and page-fault counter behind the schedule's neighbour table, and
 * the WMI events caught where they leave for HTC.
 *
 * The test plays "WLAN RT0".
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"

namespace sched_test {

using wmi_capture::bytes;
using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::le_words;
using wmi_capture::sent_evt;

/* The schedule's neighbours. */
inline uint32_t &now_us()
{
    static uint32_t t;
    return t;
}
inline uint32_t &ttnt_us()
{
    static uint32_t t;
    return t;
}
inline uint32_t &page_faults()
{
    static uint32_t n;
    return n;
}
inline uint32_t fake_now() { return now_us(); }
inline uint32_t fake_ttnt(wlan_vdev *) { return ttnt_us(); }
inline uint32_t fake_pf() { return page_faults(); }
inline uint32_t cac_due(wlan_vdev *) { return 1; }
inline std::vector<uint32_t> &tbtt_passes()
{
    static std::vector<uint32_t> v;
    return v;
}
inline void fake_tbtt_pass(wlan_vdev *v) { tbtt_passes().push_back(v->vdev_id); }

/* Log records with format fmt since seq, their arguments. */
inline std::vector<std::vector<uint32_t>> logs(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

class Env : public wlan_test::WlanDevTest<8> {
protected:
    wal_pdev wal_{};
    resmgr *rm_ = nullptr;
    uint32_t log_seq_ = 0;

    static uint32_t quiet_msg_send(uint32_t, uint32_t, uint32_t) { return 1; }

    void prepare() override
    {
        /* The module-id map lives in the soc arena just set. */
        plat_module_idx_reset();
        plat_module_idx_init();
        resmgr_reset();
        wlan_vdev_start_reset();
        wlan_vdev_sched_reset();
        static const wlan_vdev_ops quiet = {quiet_msg_send, nullptr, nullptr, nullptr};
        wlan_vdev_ops_set(&quiet);
        now_us() = 1000000;
        ttnt_us() = 30000;
        page_faults() = 0;
        tbtt_passes().clear();
        static const wlan_vdev_sched_ops ops = {fake_now, fake_ttnt, cac_due, fake_pf, fake_tbtt_pass};
        wlan_vdev_sched_ops_set(&ops);
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        wal_.mac_id = 0;
        pdev_->wal_dev = &wal_;
        pdev_->band_cap = 0x3;
        bind_wal_vdevs();
        for (uint32_t i = 0; i < kVdevs; i++)
            wal_vdevs_[i].tsf_id = 255;
        rm_ = resmgr_create(dev_, kVdevs);
        ASSERT_NE(rm_, nullptr);
        resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm_, &wal_);
        if (ds != nullptr)
            resmgr_dyn_sch_enable(ds, 0, 0, RESMGR_DYN_SCH_HOST_MODULE_ID);
        log_seq_ = wlan_log_mem_written();
    }
    void restore() override
    {
        wlan_vdev_pause_ops_set(nullptr);
        wlan_vdev_sched_reset();
        wlan_vdev_start_reset();
        resmgr_reset();
        wlan_vdev_ops_set(nullptr);
    }
    void complete_sent() { complete_all(); }
    /* A created vdev started on mhz: its start record holds the channel. */
    wlan_vdev *started(uint32_t id, uint8_t opmode, uint32_t mhz = 5180, uint8_t sub = 0)
    {
        wlan_vdev *v = vdev(id);
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->ic_opmode = opmode;
        v->sub_opmode = sub;
        wlan_vdev_pause_init(v);
        wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
        info->chan.hdr[0] |= 1u;
        info->chan.chan.chan_mhz = (uint16_t)mhz;
        info->chan.chan.band_center_freq1 = (uint16_t)mhz;
        return v;
    }
};

}  // namespace sched_test
