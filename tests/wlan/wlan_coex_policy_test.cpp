// The WLAN coex policy's core: the engine's slots filled at its attach,
// the sleep votes reaching the power-management arbiter, the coex state
// notification, the beacon flush watch, the host's configuration records
// applied by type (and the 0x29003/0x2900B handler's checks), and the
// WLAN-side CTS-to-self scheduling and completion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/coex.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "tests/support/log_records.h"
#include "tests/support/wlan_coex_policy_fixture.h"
#include "wal/wal_coex.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/coex/wlan_coex_ps.h"

namespace {

using wlan_coex_policy_rig::WlanCoexPolicyFixture;

class WlanCoexPolicy : public WlanCoexPolicyFixture {};

uint32_t g_psp_state;
uint32_t psp_state(void) { return g_psp_state; }

TEST_F(WlanCoexPolicy, TheAttachFillsTheSlotsAndTellsTheManagerOnce)
{
    const wal_coex_ops &o = dev->ops;
    EXPECT_NE(o.sleep_vote, nullptr);
    EXPECT_NE(o.cts2s_schedule, nullptr);
    EXPECT_NE(o.cts2s_event, nullptr);
    EXPECT_NE(o.cts2s_is_idle, nullptr);
    EXPECT_NE(o.bt_info_report, nullptr);
    EXPECT_NE(o.coex_state_notify, nullptr);
    ASSERT_NE(o.is_enabled, nullptr);
    EXPECT_EQ(o.is_enabled(), 1u);
    EXPECT_EQ(dev->coex_enabled, 1u);
    EXPECT_EQ(ctx->mngr_raised, 1u);
    /* The coex MAC's arbiter client: module 4, no vdev; a second init
     * keeps the context and its client. */
    wlan_pm_arb_client *c = wlan_coex_pm_client(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->module_id, 4u);
    EXPECT_EQ(c->vdev_id, 0xFFu);
    wlan_coex_module_init(&dev_);
    EXPECT_EQ(wlan_coex_ctx_get(), ctx);
    EXPECT_EQ(wlan_coex_pm_client(0), c);
    EXPECT_EQ(ctx->mngr_raised, 1u);
    for (uint32_t v = 0; v < WLAN_COEX_VDEVS; v++)
        ASSERT_EQ(ctx->vdev[v]->limit, 3u);
}

TEST_F(WlanCoexPolicy, SleepVotesMoveTheCoexClientUnlessPsPollProtectionRuns)
{
    struct row {
        uint32_t psp, enable, mac;
        int32_t ret;
        bool awake_after;
    };
    const row rows[] = {
        {0, 0, 0, 1, true},  /* stay awake */
        {0, 1, 0, 1, false}, /* allow sleep */
        {0, 0, 0, 1, true},
        {1, 1, 0, 0, true}, /* refused while protection runs: still awake */
        {1, 0, 0, 1, true},
        {0, 1, 5, 0, true}, /* a MAC past the count changes nothing */
        {0, 1, 0, 1, false},
    };
    dev->ops.psp_get_state = psp_state;
    for (const row &r : rows) {
        g_psp_state = r.psp;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(dev->ops.sleep_vote(r.enable, r.mac, 7), r.ret) << r.enable << " " << r.psp;
        EXPECT_EQ(coex_awake(), r.awake_after) << r.enable << " " << r.psp;
        const auto l = log_records::of(seq, "WLAN_COEX_SLEEP: status(%u) enable(%u) mac(%u) reason(%u)");
        if (r.mac < 2) {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0], (std::vector<uint32_t>{(uint32_t)r.ret, r.enable, r.mac, 7}));
        }
    }
    EXPECT_EQ(arb_.state, 0u) << "the arbiter resolved to sleep at the end";
}

TEST_F(WlanCoexPolicy, TheCoexStateReArmsTheNotificationOnlyWhenItChanges)
{
    const wlan_coex_ps_mode *m = wlan_coex_ps_mode_get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->cur_mode, 1u);
    wlan_coex_state_notify(1);
    EXPECT_EQ(m->cur_mode, 2u) << "coex active on MAC 0";
    EXPECT_EQ(ctx->bt_notify->coex_active, 1u);
    const uint32_t rearms = ctx->bt_notify->rearms;
    wlan_coex_state_notify(1);
    EXPECT_EQ(ctx->bt_notify->rearms, rearms) << "the value already held re-arms nothing";
    EXPECT_EQ(m->cur_mode, 2u);
    wlan_coex_state_notify(0);
    EXPECT_EQ(m->cur_mode, 1u);
    EXPECT_EQ(ctx->bt_notify->coex_active, 0u);
    EXPECT_EQ(ctx->bt_notify->rearms, rearms + 1);
}

TEST_F(WlanCoexPolicy, ThreeFlushedBeaconsAreToleratedTheFourthRaisesBeaconProtection)
{
    struct step {
        uint32_t vdev, type, status, ret;
        bool reason;
    };
    const step steps[] = {
        {1, 0x80, 3, 1, false},
        {1, 0x80, 3, 1, false},
        {1, 0x80, 3, 1, false},
        {1, 0x80, 3, 0, true},
        {2, 0x80, 3, 1, true},   /* another vdev's flush keeps the reason */
        {1, 0x80, 0, 0, true},   /* vdev 2 still counts one */
        {2, 0x80, 0, 0, false},  /* none left: cleared */
        {1, 0x08, 3, 0, false},  /* a data frame does not count */
        {40, 0x80, 3, 0, false}, /* a vdev past the table */
    };
    for (const step &s : steps) {
        EXPECT_EQ(WLAN_COEX_TXRX_CB(s.vdev, s.type, s.status), s.ret) << s.vdev << " " << s.status;
        EXPECT_EQ((dev->reason_bits & 2u) != 0, s.reason) << s.vdev << " " << s.status;
    }
}

/* A record with the given type and arguments. */
wlan_coex_cfg_rec rec(uint32_t type, std::vector<uint32_t> args)
{
    wlan_coex_cfg_rec r{};
    r.vdev_id = 0;
    r.type = type;
    for (uint32_t a : args)
        r.args[r.nargs++] = a;
    return r;
}

TEST_F(WlanCoexPolicy, ConfigurationRecordsMapOntoTheEngineByType)
{
    wal_coex_ctx *wc = wal_coex_ctx_get();
    wal_coex_policy_block *pb = wal_coex_policy_get();
    ASSERT_NE(wc, nullptr);
    ASSERT_NE(pb, nullptr);
    struct row {
        uint32_t type;
        std::vector<uint32_t> args;
        int32_t ret;
        uint32_t (*read)(wal_coex_dev *, wal_coex_ctx *, wal_coex_policy_block *);
        uint32_t want;
    };
    const row rows[] = {
        {5,
         {1, 7},
         0,
         [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return d->pta.dis_bttx_concurrency; },
         7},
        {14,
         {40000, 25000},
         0,
         [](wal_coex_dev *, wal_coex_ctx *, wal_coex_policy_block *p) { return p->forced_wlan_us; },
         25000},
        {15,
         {0x55},
         0,
         [](wal_coex_dev *, wal_coex_ctx *c, wal_coex_policy_block *) { return c->forced.cfg_value; },
         0x55},
        {16,
         {0x2, 0, 9, 4, 1},
         0,
         [](wal_coex_dev *, wal_coex_ctx *c, wal_coex_policy_block *) { return (uint32_t)c->forced.pair[1][0]; },
         9},
        {17,
         {1, 2, 3, 4, 0, 6},
         0,
         [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return d->pta.rec[1].pta_mode; },
         2},
        {23,
         {11, 12},
         0,
         [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return d->sched_w6[0] * 100 + d->sched_w6[1]; },
         1112},
        {48,
         {3},
         0,
         [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return (uint32_t)d->sched_b25; },
         3},
        {46, {9}, 0, [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return (uint32_t)d->cfg46; }, 1},
        {46, {0}, 0, [](wal_coex_dev *d, wal_coex_ctx *, wal_coex_policy_block *) { return (uint32_t)d->cfg46; }, 0},
        {51,
         {0x1A5},
         0,
         [](wal_coex_dev *, wal_coex_ctx *, wal_coex_policy_block *p) { return (uint32_t)p->cfg51; },
         0xA5},
        {13, {1, 2, 3}, -1, nullptr, 0},
        {99, {}, -1, nullptr, 0},
        {51, {}, -1, nullptr, 0}, /* no argument word */
    };
    for (const row &r : rows) {
        const wlan_coex_cfg_rec c = rec(r.type, r.args);
        EXPECT_EQ(wlan_coex_config_apply(&c), r.ret) << "type " << r.type;
        if (r.read != nullptr)
            EXPECT_EQ(r.read(dev, wc, pb), r.want) << "type " << r.type;
    }
    EXPECT_EQ(wlan_coex_config_apply(nullptr), -1);
}

/* The TLV bytes of one record (36 bytes, header first). */
std::vector<uint8_t> rec_bytes(uint32_t tag, uint32_t vdev, uint32_t type, std::vector<uint32_t> args)
{
    std::vector<uint32_t> w = {tag << 16 | 32u, vdev, type};
    for (uint32_t a : args)
        w.push_back(a);
    w.resize(9, 0);
    std::vector<uint8_t> b(36);
    memcpy(b.data(), w.data(), 36);
    return b;
}

TEST_F(WlanCoexPolicy, TheSingleRecordNeedsA2gVdevTheMultipleFormIsBoundedByItsArray)
{
    /* No vdev 3 exists: logged, nothing applied. */
    dev->sched_b25 = 0;
    std::vector<uint8_t> one = rec_bytes(0x1F8, 3, 48, {7});
    wmi_parsed_ent e1[1] = {{one.data(), 1, 0}};
    const uint32_t seq = log_records::mark();
    wlan_coex_wmi_handler(nullptr, 0x29003, e1, (uint32_t)one.size());
    EXPECT_EQ(log_records::of(seq, "COEX_CONFIG_CMD: Either Invalid 2G vdev ID or 2G Mac is not Enabled").size(), 1u);
    EXPECT_EQ(dev->sched_b25, 0u);

    /* The same record in the multiple form is applied.  The host's count
     * of 5 is bounded by the two records the array holds. */
    std::vector<uint8_t> fixed(8);
    const uint32_t fw[2] = {0x230u << 16 | 4u, 5};
    memcpy(fixed.data(), fw, 8);
    std::vector<uint8_t> arr = rec_bytes(0x1F8, 3, 48, {7});
    const std::vector<uint8_t> second = rec_bytes(0x1F8, 9, 15, {0x66});
    arr.insert(arr.end(), second.begin(), second.end());
    wmi_parsed_ent e2[2] = {{fixed.data(), 1, 0}, {arr.data(), 2, 0}};
    wlan_coex_wmi_handler(nullptr, 0x2900B, e2, 0);
    EXPECT_EQ(dev->sched_b25, 7u);
    EXPECT_EQ(wal_coex_ctx_get()->forced.cfg_value, 0x66u);

    /* A count of 1 applies only the first; an absent array none. */
    dev->sched_b25 = 0;
    wal_coex_ctx_get()->forced.cfg_value = 0;
    const uint32_t fw1[2] = {0x230u << 16 | 4u, 1};
    memcpy(fixed.data(), fw1, 8);
    wlan_coex_wmi_handler(nullptr, 0x2900B, e2, 0);
    EXPECT_EQ(dev->sched_b25, 7u);
    EXPECT_EQ(wal_coex_ctx_get()->forced.cfg_value, 0u);
    dev->sched_b25 = 0;
    wmi_parsed_ent e3[2] = {{fixed.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_coex_wmi_handler(nullptr, 0x2900B, e3, 0);
    EXPECT_EQ(dev->sched_b25, 0u);
}

class WlanCoexCts : public WlanCoexPolicyFixture {
protected:
    /* The cases compare ends with the TSF read a moment before: on the
     * virtual clock the TSF moves only by reads, so a busy machine does
     * not push an end past its bound between the two. */
    void SetUp() override
    {
        was_virtual = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        WlanCoexPolicyFixture::SetUp();
        wlan_coex_cts2s_cb(1, 0);
        cts = wlan_coex_cts2s_get();
    }
    void TearDown() override
    {
        WlanCoexPolicyFixture::TearDown();
        kora_sim::set_virtual_clock(was_virtual);
    }
    uint32_t now() const { return hwio_read(CXC_TSF); }
    wlan_coex_cts2s_state *cts = nullptr;
    bool was_virtual = false;
};

TEST_F(WlanCoexCts, SchedulingLeavesTheLeadDefersBehindAFrameInFlightAndRefusesTooLate)
{
    EXPECT_EQ(wlan_coex_cts2s_is_idle(), 0u);
    /* An end 900 µs away is too late. */
    EXPECT_EQ(wlan_coex_cts2s_schedule(0, now() + 900, dev), 2u);
    EXPECT_EQ(cts->state & WLAN_COEX_CTS2S_F_TIMER, 0u);
    /* 5000 µs ahead: the timer fires the lead and guard (650 + 120) early. */
    EXPECT_EQ(wlan_coex_cts2s_schedule(5000, now() + 9000, dev), 0u);
    EXPECT_NE(cts->state & WLAN_COEX_CTS2S_F_TIMER, 0u);
    EXPECT_EQ(cts->timer_delay_us, 5000u - 770u);
    /* While the timer waits, a request near the pending end only moves it. */
    EXPECT_EQ(wlan_coex_cts2s_schedule(9000, now() + 12000, dev), 0u);
    EXPECT_EQ(cts->state & WLAN_COEX_CTS2S_F_DEFERRED, 0u);
    /* One well past it is deferred. */
    EXPECT_EQ(wlan_coex_cts2s_schedule(20000, now() + 30000, dev), 1u);
    EXPECT_NE(cts->state & WLAN_COEX_CTS2S_F_DEFERRED, 0u);
    /* A CTS in flight defers any request. */
    wlan_coex_cts2s_event(3);
    cts->state |= WLAN_COEX_CTS2S_F_IN_FLIGHT;
    EXPECT_EQ(wlan_coex_cts2s_schedule(5000, now() + 9000, dev), 1u);
    /* Its completion reaches the engine's result, and the deferred request
     * (still more than 651 µs away) is scheduled again. */
    const uint32_t seq = log_records::mark();
    wlan_coex_cts2s_done(nullptr, 0);
    EXPECT_EQ(cts->state & (WLAN_COEX_CTS2S_F_IN_FLIGHT | WLAN_COEX_CTS2S_F_DEFERRED), 0u);
    EXPECT_NE(cts->state & WLAN_COEX_CTS2S_F_TIMER, 0u);
    EXPECT_EQ(cts->end_us, cts->deferred_end_us);
    bool result = false;
    for (const std::string &f : log_records::formats(seq))
        result |= f.rfind("WAL_COEX_CTS2S_RESULT:", 0) == 0;
    EXPECT_TRUE(result);
    /* Disabling clears everything. */
    wlan_coex_cts2s_cb(0, 0);
    EXPECT_EQ(cts->state, 0u);
    EXPECT_EQ(cts->min_lead_us, 650u);
    EXPECT_EQ(cts->guard_us, 120u);
    EXPECT_EQ(wlan_coex_cts2s_is_idle(), 1u);
}

TEST_F(WlanCoexCts, ADeferredRequestTooCloseAfterTheCompletionIsDropped)
{
    cts->state |= WLAN_COEX_CTS2S_F_IN_FLIGHT;
    EXPECT_EQ(wlan_coex_cts2s_schedule(600, now() + 5000, dev), 1u);
    wlan_coex_cts2s_done(nullptr, 0);
    EXPECT_EQ(cts->state & (WLAN_COEX_CTS2S_F_TIMER | WLAN_COEX_CTS2S_F_DEFERRED), 0u);
}

TEST_F(WlanCoexCts, WithoutAVdevToProtectTheTimeoutSendsNothing)
{
    EXPECT_EQ(wlan_coex_cts2s_schedule(2000, now() + 6000, dev), 0u);
    WLAN_COEX_CTS2S_TIMEOUT(nullptr, 0);
    EXPECT_EQ(cts->state & (WLAN_COEX_CTS2S_F_TIMER | WLAN_COEX_CTS2S_F_IN_FLIGHT), 0u);
    EXPECT_EQ(cts->sent, 0u);
    EXPECT_LE(cts->guard_us, 300u);
}

namespace psp_tests {

class WlanCoexPsp : public WlanCoexPolicyFixture {
protected:
    void SetUp() override
    {
        WlanCoexPolicyFixture::SetUp();
        wlan_coex_psp_reset();
        p = wlan_coex_psp_get();
    }
    wlan_coex_psp_state *p = nullptr;
};

TEST_F(WlanCoexPsp, ParametersGiveTheSpeculativeIntervalAndTheResponseTimeout)
{
    struct row {
        uint32_t interval, mode, spec, timeout;
    };
    const row rows[] = {
        {5000, 0, 4000, 5000},
        {3000, 1, 3000, 18000}, /* 4000 - 1000, 20000 - 2000 */
        {7000, 1, 4000, 14000},
        {25000, 0, 4000, 20000},
        {25000, 1, 4000, 20000},
        {0, 1, 0, 0}, /* mode 1 needs an interval: the mode-0 values */
        {1500, 2, 1500, 1500},
    };
    for (const row &r : rows) {
        wlan_coex_psp_set_params(r.interval, 1234, r.mode);
        EXPECT_EQ(p->spec_intvl_us, r.spec) << r.interval << "/" << r.mode;
        EXPECT_EQ(p->resp_timeout_us, r.timeout) << r.interval << "/" << r.mode;
        EXPECT_EQ(p->idle_us, 1234u);
    }
}

TEST_F(WlanCoexPsp, TheAverageDropsTheLargestOfSixAndKeepsItsValueWithoutSamples)
{
    p->base_intvl_us = 100000;
    wlan_coex_psp_stats(0);
    EXPECT_EQ(p->avg_resp_us, 0u) << "an all-zero history divides by nothing";
    const uint32_t samples[] = {600, 100, 500, 200, 400, 300};
    const uint32_t want[] = {600, 350, 400, 350, 360, 300};
    for (size_t i = 0; i < 6; i++) {
        wlan_coex_psp_stats(samples[i]);
        EXPECT_EQ(p->avg_resp_us, want[i]) << i;
    }
    EXPECT_EQ(dev->psp_avg_us, 300u);
    /* A skipped sample changes nothing; a sample is capped at the interval. */
    p->skip_next = 1;
    wlan_coex_psp_stats(50);
    EXPECT_EQ(p->avg_resp_us, 300u);
    EXPECT_EQ(p->skip_next, 0u);
    wlan_coex_psp_reset();
    p->base_intvl_us = 250;
    wlan_coex_psp_stats(1000);
    EXPECT_EQ(p->avg_resp_us, 250u);
    /* Zero samples over a known average keep it. */
    for (int i = 0; i < 6; i++)
        wlan_coex_psp_stats(0);
    EXPECT_EQ(p->avg_resp_us, 250u);
}

TEST_F(WlanCoexPsp, StimuliFollowTheStateAndFramesRaiseThem)
{
    struct row {
        uint32_t stimulus;
        uint32_t state_before, state_after, err;
    };
    const row rows[] = {
        {9, 0, 0, 0},    /* ready processing while off: nothing */
        {2, 0, 0, 0x80}, /* error bit 7 */
        {4, 0, 0, 0},    /* off: ignored */
        {0, 0, 3, 0},    /* start on MAC 0: ready */
        {0, 3, 3, 0x40}, /* a second start */
        {3, 3, 1, 0},
        {2, 1, 3, 0},
        {7, 3, 5, 0},
        {11, 5, 3, 0},
        {14, 4, 3, 0},
        {12, 1, 3, 0},
    };
    for (const row &r : rows) {
        p->state = (uint8_t)r.state_before;
        (void)wlan_coex_psp_err_take();
        COEX_PSP_MGR(r.stimulus, 1);
        EXPECT_EQ(p->state, r.state_after) << "stimulus " << r.stimulus;
        EXPECT_EQ(wlan_coex_psp_err_take(), r.err) << "stimulus " << r.stimulus;
    }
    /* A PS-Poll completed 6000 µs after it was sent is late; 4000 is not. */
    p->state = WLAN_COEX_PSP_SENT;
    p->last_send_us = (uint32_t)plat_get_time_us() - 6000;
    wlan_coex_psp_tx_status(0x00A4, 0);
    EXPECT_EQ(p->late_resp, 1u);
    EXPECT_EQ(p->state, WLAN_COEX_PSP_WAIT);
    p->last_send_us = (uint32_t)plat_get_time_us() - 4000;
    wlan_coex_psp_tx_status(0x00A4, 0);
    EXPECT_EQ(p->late_resp, 1u);
    /* More-Data in a received data frame; control frames are ignored. */
    wlan_coex_psp_rx_data(0x2008);
    EXPECT_EQ(p->more_data, 1u);
    wlan_coex_psp_rx_data(0x0004);
    EXPECT_EQ(p->more_data, 1u);
    wlan_coex_psp_rx_data(0x0008);
    EXPECT_EQ(p->more_data, 0u);
}

TEST_F(WlanCoexPsp, ProtectionHoldsTheMacAwakeAndRefusesSleepUntilItStops)
{
    dev->ops.psp_vdev_enable(1, 1);
    EXPECT_EQ(wlan_coex_psp_get_state(), WLAN_COEX_PSP_READY);
    EXPECT_TRUE(coex_awake());
    const uint32_t resolutions = arb_.resolutions;
    EXPECT_EQ(dev->ops.sleep_vote(1, 0, 3), 0);
    EXPECT_EQ(arb_.resolutions, resolutions) << "the arbiter is not touched";
    EXPECT_TRUE(coex_awake());
    dev->ops.psp_vdev_enable(1, 0);
    EXPECT_EQ(wlan_coex_psp_get_state(), WLAN_COEX_PSP_OFF);
    EXPECT_FALSE(coex_awake());
    /* A vdev past the table changes nothing. */
    dev->ops.psp_vdev_enable(40, 1);
    EXPECT_EQ(wlan_coex_psp_get_state(), WLAN_COEX_PSP_OFF);
}

}  // namespace psp_tests

}  // namespace
