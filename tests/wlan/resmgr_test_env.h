/*
 * What the resource-manager tests share: a device with one MAC whose WAL
 * pdev is a zeroed record, the resource manager built on it as module init
 * builds it, home channels made of real links on the virtual-channel
 * manager, a settable scheduler clock, and the WMI events caught where
 * they leave for HTC.
 *
 * The test plays "WLAN RT0".
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/plat_module_idx.h"
#include "platform/util/plat_module_idx_testing.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/device/wlan_buf_internal.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/resmgr_wmi.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"

namespace resmgr_test {

using wmi_capture::bytes;
using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::le_words;
using wmi_capture::sent_evt;

/* ---- clock ---- */

inline uint32_t &fake_now()
{
    static uint32_t t;
    return t;
}
inline uint32_t fake_time() { return fake_now(); }

/* A timer list for "WLAN RT0" whose clock stands still: an armed timer
 * stays armed until the test runs its work. */
inline uint64_t still_clock() { return 0; }
inline uint64_t us_ticks(uint64_t us) { return us; }
inline void no_wake(cmnos_thread_blk *, uint64_t) {}
inline void no_stop(cmnos_thread_blk *) {}

/* A new thread block for "WLAN RT0" on that timer list; the caller deletes it. */
inline cmnos_thread_blk *still_rt0_blk()
{
    auto *b = new cmnos_thread_blk{};
    b->thread_id = 1;
    b->name = "WLAN RT0";
    b->timers.head = nullptr;
    b->timers.wake_at = no_wake;
    b->timers.now = still_clock;
    b->timers.stop = no_stop;
    b->timers.us_to_ticks = us_ticks;
    return b;
}

/* ---- logs and error traces ---- */

inline std::vector<uint32_t> log_args_of(uint32_t seq, const char *fmt, int nth = 0)
{
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt && nth-- == 0)
            return std::vector<uint32_t>(r.args, r.args + r.nargs);
    }
    return {};
}

inline int log_count(uint32_t seq, const char *fmt)
{
    int n = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            n++;
    }
    return n;
}

inline int trace_index() { return cmnos_error_trace_get()->index; }
inline int traces_since(int idx)
{
    return (trace_index() - idx + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES;
}

/* ---- the fixture ---- */

class Env : public ::testing::Test {
protected:
    static constexpr uint32_t kVdevs = 8;
    wlan_ctx *dev_ = nullptr;
    wlan_pdev *pdev_ = nullptr;
    wal_pdev wal_{};
    resmgr *rm_ = nullptr;
    cmnos_thread_blk *blk_ = nullptr;
    resmgr_ocs_time_fn saved_time_ = nullptr;
    std::vector<resmgr_vc_chan_param> chans_;
    std::vector<resmgr_vc_link *> links_;

    static uint8_t *soc_mem()
    {
        alignas(64) static uint8_t m[4u << 20];
        return m;
    }
    static uint8_t *arena0()
    {
        alignas(64) static uint8_t m[1u << 20];
        return m;
    }

    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem(), 4u << 20, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0(), 1u << 20, 8, 0);
        cmnos_thread_register_foreign(1, "WLAN RT0");
        /* The module-id map lives in the soc arena just reset. */
        plat_module_idx_reset();
        plat_module_idx_init();
        /* So does the management buffers' context: it is laid again on its
         * first use. */
        wlan_buf_forget();
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        resmgr_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        saved_time_ = resmgr_ocs_time;
        fake_now() = 0x1000;
        resmgr_ocs_time = fake_time;
        dev_ = wlan_dev_ctx_create();
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        pdev_ = dev_->pdevs[0];
        wal_.mac_id = 0;
        pdev_->wal_dev = &wal_;
        pdev_->band_cap = 0x3;
        dev_->res_cfg.num_vdevs = kVdevs;
        chans_.reserve(16);
        blk_ = still_rt0_blk();
        rm_ = resmgr_create(dev_, kVdevs);
        dyn()->timer_blk = blk_;
        ocs()->timer_blk = blk_;
    }
    void TearDown() override
    {
        complete_sent();
        if (rm_ != nullptr) {
            cmnos_timer_disarm_on(blk_, &dyn()->timer);
            cmnos_timer_disarm_on(blk_, &ocs()->tsf_timer);
            cmnos_timer_disarm_on(blk_, &ocs()->defer_timer);
        }
        delete blk_;
        blk_ = nullptr;
        resmgr_ocs_time = saved_time_;
        resmgr_reset();
        /* The scan modules a test made lie in this rig's arena: a later
         * test of another rig reaches none of them. */
        wlan_scan_mgr_forget();
        wlan_scan_sch_forget();
        wmi_evt_ops_set(nullptr);
        wmi_dispatch_reset();
        wmi_svc_reset();
        wlan_dev_ctx_reset();
        whal_detach();
        plat_module_idx_reset();
    }
    void complete_sent()
    {
        for (auto &e : g_sent)
            if (e.buf) {
                e.buf->next = nullptr;
                wmi_evt_send_done(e.ep, e.buf);
                e.buf = nullptr;
            }
        g_sent.clear();
    }
    /* A vdev-like link on mhz: a home channel of MAC 0 (not programmed
     * into the WAL). */
    resmgr_vc_link *add_home(uint16_t mhz, uint32_t options = RESMGR_VC_ATTR_NO_PROG)
    {
        resmgr_vc_chan_param c{};
        c.chan_mhz = mhz;
        c.band_center_freq1 = mhz;
        c.max_bandwidth = 0;
        c.phy_mode = mhz < 3000 ? 3u : 0u;
        chans_.push_back(c);
        resmgr_vc_link_param p{&wal_, nullptr, nullptr, 0};
        resmgr_vc_link_attr a{};
        a.options = options;
        a.chan = &chans_.back();
        resmgr_vc_link *l = resmgr_vc_link_create(rm_->vcm, (uint32_t)links_.size() + 1, &p, nullptr, &a);
        links_.push_back(l);
        return l;
    }
    virtual_chan *vc_of(uint16_t mhz)
    {
        resmgr_vc_list *list = resmgr_vcm_find_vc(rm_, &wal_);
        const resmgr_chan c = {mhz, 0, 0};
        return list != nullptr ? resmgr_vcm_find_vc_by_chan(list, &c) : nullptr;
    }
    resmgr_dyn_sch_ctx *dyn() { return rm_->ocm->dyn_sch[0]; }
    resmgr_ocs *ocs() { return rm_->ocm->ocs[0]; }
    /* The quota-changed events sent since the list was last cleared. */
    std::vector<bytes> quota_events()
    {
        std::vector<bytes> out;
        for (auto &e : g_sent)
            if (e.id() == WMI_RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID)
                out.push_back(e.payload());
        return out;
    }
};

/* The golden payload of event 0x21001. */
inline bytes quota_event_bytes(uint32_t mode, std::initializer_list<std::pair<uint32_t, uint32_t>> ents)
{
    bytes b = le_words({0x04100004u, mode, 0x00120000u | (uint32_t)(12 * ents.size())});
    for (auto &e : ents) {
        bytes w = le_words({0x04110008u, e.first, e.second});
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

}  // namespace resmgr_test
