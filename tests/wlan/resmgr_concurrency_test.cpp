/*
 * The concurrency manager: the state word from modules 22, 38, 4 and 46,
 * the vdev and station counts of module 8 with the GTX rule, the listeners
 * with their scan-scheduler subscription, the scan events that become
 * module 9, and the vdev up and stop that tell it.
 *
 * The test plays "WLAN RT0" on a device whose resource manager is built as
 * module init builds it; the PHY's GTX state and the vdev parameter write
 * are stood in for through the manager's table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_concurrency_mgr.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/scan/wlan_scan_types.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace wlan_test;

uint32_t g_gtx;
struct param_rec {
    uint32_t vdev_id, param, value;
    bool operator==(const param_rec &o) const { return vdev_id == o.vdev_id && param == o.param && value == o.value; }
};
std::vector<param_rec> g_params;
uint32_t fake_gtx(uint32_t) { return g_gtx; }
void fake_set_param(uint32_t v, uint32_t p, uint32_t val) { g_params.push_back({v, p, val}); }
void no_fwd(uint32_t, uint32_t) {}
const resmgr_conc_ops k_ops = {fake_gtx, fake_set_param, no_fwd};

std::vector<uint32_t> g_codes;
void listener(void *, uint32_t code) { g_codes.push_back(code); }
void listener2(void *, uint32_t) {}

class Concurrency : public WlanDevTest<8> {
protected:
    resmgr *rm_ = nullptr;
    resmgr_conc_mgr *cm_ = nullptr;
    /* The scan scheduler stays the module's context after the test (later
     * tests may reach it through wlan_scan_sch_get_ctx), so it outlives the
     * fixture. */
    static inline wlan_scan_sch sch_{};

    void prepare() override
    {
        resmgr_concurrency_mgr_ops_set(&k_ops);
        g_gtx = 0;
        g_params.clear();
        g_codes.clear();
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        rm_ = resmgr_create(dev_, kVdevs);
        cm_ = resmgr_concurrency_mgr_create(rm_, dev_);
        rm_->conc_mgr = cm_;
        wlan_scan_sch_init(&sch_, nullptr, nullptr);
    }
    void restore() override
    {
        resmgr_concurrency_mgr_ops_set(nullptr);
        resmgr_reset();
    }
    void notify(uint32_t module, uint32_t arg, uint16_t mhz = 0)
    {
        const resmgr_conc_evt e = {module, arg, {mhz, 0, 0}};
        resmgr_concurrency_mgr_notify(rm_, &e);
    }
    /* The manager's subscription in the scan scheduler, or null. */
    const wlan_scan_requester *subscription() const
    {
        for (uint32_t i = 0; i < sch_.num_requesters; i++)
            if (sch_.requesters[i].id == RESMGR_CONC_SCAN_REQUESTER)
                return &sch_.requesters[i];
        return nullptr;
    }
};

TEST_F(Concurrency, ChannelUseOfModule22SetsTheBandBitsAndAClearRemovesBoth)
{
    resmgr_concurrency_mgr_register(rm_, listener, nullptr);
    notify(22, 1, 2412);
    EXPECT_EQ(cm_->state, RESMGR_CONC_MOD22_LOW);
    notify(22, 1, 5180);
    EXPECT_EQ(cm_->state, RESMGR_CONC_MOD22_LOW | RESMGR_CONC_MOD22_HIGH);
    notify(22, 0);
    EXPECT_EQ(cm_->state, 0u);
    notify(38, 3, 5180);
    EXPECT_EQ(cm_->mod38_state, RESMGR_CONC_M38_HIGH | RESMGR_CONC_M38_FLAG2);
    notify(4, 1);
    notify(46, 1);
    notify(77, 1);
    EXPECT_EQ(cm_->state, RESMGR_CONC_MOD4 | RESMGR_CONC_NAN_DISC);
    EXPECT_EQ(g_codes, (std::vector<uint32_t>{4, 4, 4, 5, 1, 3, 6}));
}

TEST_F(Concurrency, VdevsAndStationsAreCountedAndTheGtxRuleRuns)
{
    wlan_vdev *ap = created(0, WLAN_IC_OPMODE_AP);
    wlan_vdev *sta = created(1, WLAN_IC_OPMODE_STA);
    created(2, WLAN_IC_OPMODE_AP)->mac_id = 1; /* another MAC */
    vdev(2)->vdev_state |= WLAN_VDEV_STATE_UP;
    ap->vdev_state |= WLAN_VDEV_STATE_UP;
    sta->vdev_state |= WLAN_VDEV_STATE_UP;
    sta->flags |= WLAN_VDEV_F_HOST_GTX_DIS;
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_AP, 1, 0);
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_STA, 1, 0);
    EXPECT_EQ(cm_->active_vdevs, 2u);
    EXPECT_EQ(cm_->active_sta_vdevs, 1u);
    EXPECT_TRUE(g_params.empty()); /* PHY GTX state 0: no rule */

    g_gtx = 1;
    const uint32_t seq = wlan_log_mem_written();
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_STA, 0, 0);
    EXPECT_EQ(cm_->active_vdevs, 1u);
    EXPECT_EQ(cm_->active_sta_vdevs, 0u);
    EXPECT_EQ(g_params, (std::vector<param_rec>{{0, 48, 0}, {1, 48, 0}}));
    EXPECT_TRUE(ap->flags & WLAN_VDEV_F_FW_GTX_DIS);
    EXPECT_EQ(logs_since(seq, "resmgr_handle_vdev_concurrency:").size(), 2u);
    /* Another state: GTX back on where the host has not disabled it. */
    g_gtx = 2;
    g_params.clear();
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_AP, 0, 0);
    EXPECT_EQ(g_params, (std::vector<param_rec>{{0, 48, 1}}));
    /* Counts never go below zero. */
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_STA, 0, 0);
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_STA, 0, 0);
    EXPECT_EQ(cm_->active_vdevs, 0u);
    EXPECT_EQ(cm_->active_sta_vdevs, 0u);
}

TEST_F(Concurrency, ListenersAndTheScanSubscription)
{
    int arg = 0;
    resmgr_concurrency_mgr_register(rm_, listener, &arg);
    ASSERT_NE(subscription(), nullptr);
    resmgr_concurrency_mgr_register(rm_, listener, &arg);
    EXPECT_EQ(cm_->num_listeners, 1u);
    resmgr_concurrency_mgr_register(rm_, listener2, &arg);
    EXPECT_EQ(cm_->num_listeners, 2u);
    notify(4, 0);
    EXPECT_EQ(g_codes.size(), 1u); /* the pair registered twice is called once */

    /* Scan start and completion through the scheduler's subscription. */
    const wlan_scan_requester *q = subscription();
    wlan_scan_event e{};
    g_codes.clear();
    e.type = WLAN_SCAN_EVT_STARTED;
    q->cb(&sch_, &e, q->arg);
    EXPECT_EQ(cm_->state & RESMGR_CONC_SCAN, RESMGR_CONC_SCAN);
    e.type = WLAN_SCAN_EVT_BSS_CHAN; /* ignored */
    q->cb(&sch_, &e, q->arg);
    e.type = WLAN_SCAN_EVT_COMPLETED;
    q->cb(&sch_, &e, q->arg);
    EXPECT_EQ(cm_->state & RESMGR_CONC_SCAN, 0u);
    EXPECT_EQ(g_codes, (std::vector<uint32_t>{2, 2}));

    resmgr_concurrency_mgr_deregister(rm_, listener, &arg);
    EXPECT_NE(subscription(), nullptr);
    resmgr_concurrency_mgr_deregister(rm_, listener2, &arg);
    EXPECT_EQ(subscription(), nullptr);
    EXPECT_EQ(cm_->num_listeners, 0u);
}

TEST_F(Concurrency, ScanEventsOfEachKindSetOrClearTheScanBit)
{
    const struct {
        uint32_t type;
        int flag; /* -1 ignored */
    } cases[] = {
        {0x001, 1}, {0x080, 1}, {0x400, 1}, {0x002, 0}, {0x010, 0}, {0x040, 0}, {0x200, 0}, {0x004, -1}, {0x100, -1}};
    for (const auto &c : cases) {
        cm_->state = c.flag == 0 ? RESMGR_CONC_SCAN : 0u;
        const uint32_t before = cm_->state;
        wlan_scan_event e{};
        e.type = c.type;
        resmgr_concurrency_mgr_scan_evt(&sch_, &e, cm_);
        if (c.flag < 0)
            EXPECT_EQ(cm_->state, before) << c.type;
        else
            EXPECT_EQ(cm_->state & RESMGR_CONC_SCAN, (uint32_t)c.flag) << c.type;
    }
}

TEST_F(Concurrency, TheLowFrequencyCheckLogsUnlessALoneStationRunsNanDiscovery)
{
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(rm_), 0);
    EXPECT_EQ(logs_since(seq, "_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply").size(), 1u);
    resmgr_concurrency_mgr_vdev_notify(WLAN_IC_OPMODE_STA, 1, 0);
    notify(46, 1);
    seq = wlan_log_mem_written();
    EXPECT_EQ(_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply(rm_), 0);
    EXPECT_TRUE(logs_since(seq, "_resmgr_concurrency_mgr_is_low_freq_vdev_chreq_apply").empty());
}

}  // namespace
