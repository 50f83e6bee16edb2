/*
 * The resource manager core and its WMI commands: the configuration's
 * defaults and word layout, the lookups by MAC, the channel-request API's
 * refusals, the event-handler list, the minimum catch-up durations, the
 * quota-changed event byte for byte, and the three host commands with
 * every refusal of host input, directly and through the WMI dispatcher
 * and TLV parser.
 *
 * Home channels are real links on the virtual-channel manager; events are
 * caught where they leave for HTC.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/wmi_host.h"
#include "host/wmi_host_resmgr.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/wlan/resmgr_test_env.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/resmgr/resmgr_wmi_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_config_test.h"
#include "wlan/wlan_vdev_misc.h"

using namespace resmgr_test;

namespace {

// These formats are how log_args_of() and log_count() find a log line, so each must match the
// logged text exactly. Some tests expect a count of 0, which a misspelt format would also give;
// the tests that expect arguments for the same format guard against that.
const char kMinCatLog[] = "resmgr_ocm_update_ocs_min_cat_dur: ocs_ins = %d, min_cat_dur = %d";
const char kDeregOk[] = "RESMGR_DEREG_EVT_HDLR:  handler = 0x%x arg = 0x%x deregistered";
const char kDeregMiss[] = "RESMGR_DEREG_EVT_HDLR:  handler = 0x%x arg = 0x%x not found!!!";
const char kInvQuota[] = "RESMGR_OCS_INVALID_QUOTA Different MAC: chan0 = 0x%x chan1 = 0x%x";
const char kInvLatency[] = "RESMGR_OCS_INVALID_LATENCY Different MAC: chan0 = 0x%x chan1 = 0x%x";
const char kQuotaStats[] = "RESMGR_OCS_REQ_QUOTA_STATS  arg = 0x%x chan_mhz = 0x%x req_chan_time/latency = 0x%x";
const char kDynEnable[] = "RESMGR_DYN_SCH_ENABLE  enable = 0x%x fw_disable_bmap = 0x%x";

/* A command as the TLV parser leaves it: entry 0 the fixed part (header
 * included), entry 1 the array's first element with its element count. */
struct parsed_cmd {
    // ent holds raw pointers into fixed and arr. The object must therefore outlive the handler
    // call, and a copy's ent would still point into the vectors of the object it was copied from.
    bytes fixed;
    bytes arr;
    wmi_parsed_ent ent[2]{};
    // The header word carries the tag in its high half and the byte length of the words after it
    // in its low half, so tag 1042 with two words gives 1042 << 16 | 8. A short word list thus
    // makes a fixed part that is consistent in itself but too short for its command.
    parsed_cmd(uint16_t tag, std::initializer_list<uint32_t> words,
               std::initializer_list<std::pair<uint32_t, uint32_t>> entries = {}, int arr_count = -1)
    {
        bytes body = le_words(words);
        fixed = le_words({(uint32_t)tag << 16 | (uint32_t)body.size()});
        fixed.insert(fixed.end(), body.begin(), body.end());
        for (auto &e : entries) {
            // An entry's own header: tag 0x0414 (1044) in the high half and 8 in the low half, the
            // size of the two words that follow. One entry is 12 bytes with its header.
            bytes w = le_words({0x04140008u, e.first, e.second});
            arr.insert(arr.end(), w.begin(), w.end());
        }
        // The pointers are taken after the last insert, because growing either vector could move
        // its storage.
        ent[0] = {fixed.data(), 1, 0};
        // A negative arr_count means the true number of entries. Any other value makes the
        // parser's count disagree with the bytes present, which is how a test builds an array that
        // is shorter than the command claims.
        const uint32_t n = arr_count < 0 ? (uint32_t)entries.size() : (uint32_t)arr_count;
        ent[1] = {arr.empty() ? nullptr : arr.data(), n, 0};
    }
};

// Calls the handler directly, past the dispatcher and the TLV parser, so a test can present tables
// that the parser itself might not produce.
void run(uint32_t id, parsed_cmd &c) { resmgr_wmi_cmd_handler(nullptr, id, c.ent, 0); }

class Resmgr : public Env {
protected:
    /* Two home channels (2412 and 5180) with dynamic scheduling stopped by
     * the host, and the events of their set-up dropped. */
    void two_homes_host_mode()
    {
        // A failed ASSERT here returns from this helper only; the calling test runs on without its
        // two homes and will fail again further down.
        ASSERT_NE(add_home(2412), nullptr);
        ASSERT_NE(add_home(5180), nullptr);
        resmgr_dyn_sch_enable(dyn(), 0, 0, 0);
        ASSERT_FALSE(resmgr_dyn_sch_is_balancing(dyn()));
        complete_sent();
    }
    // count overrides the number in the command's fixed part, arr_count the number of elements the
    // parser reports; -1 leaves each at the number of entries in e.
    void quota_cmd(std::initializer_list<std::pair<uint32_t, uint32_t>> e, int count = -1, int arr_count = -1)
    {
        parsed_cmd c(1043, {count < 0 ? (uint32_t)e.size() : (uint32_t)count}, e, arr_count);
        run(WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, c);
    }
};

/* ---- configuration ---------------------------------------------------------------- */

TEST_F(Resmgr, CreationDefaultsAndConfigurationWords)
{
    ASSERT_NE(rm_, nullptr);
    EXPECT_EQ(resmgr_get(), rm_);
    EXPECT_EQ(rm_->state, 3u);
    EXPECT_EQ(rm_->dev, dev_);
    EXPECT_EQ(rm_->evt_head, nullptr);
    // The tail holds the address of the link where the next record goes. With an empty list that
    // is the head field itself, so adding the first record needs no special case.
    EXPECT_EQ(rm_->evt_tail, &rm_->evt_head);
    ASSERT_NE(rm_->ocm, nullptr);
    EXPECT_EQ(rm_->ocm->rm, rm_);
    EXPECT_EQ(rm_->ocm->one, 1u);
    EXPECT_EQ(rm_->ocm->paused, 0u);
    EXPECT_NE(rm_->ocm->ocs[0], nullptr);
    ASSERT_NE(dyn(), nullptr);
    EXPECT_EQ(dyn()->flags, RESMGR_DYN_SCH_F_ACTIVE | RESMGR_DYN_SCH_F_HOST_EN);
    EXPECT_EQ(dyn()->period_ms, 2048u);
    EXPECT_EQ(dyn()->fw_veto_bmap, 0u);
    EXPECT_NE(rm_->vcm, nullptr);

    /* The words other modules read by position. */
    uint32_t w[13];
    // The bytes are copied out as plain words, which checks where each field sits and not just its
    // value through the struct.
    memcpy(w, rm_->cfg, sizeof(w));
    // Each word is written as its fields shifted into place. In the first, four 7-bit fields start
    // at bits 0, 7, 14 and 21: 20 + 12800 + 1638400 + 104857600 = 0x06593214. Moving or widening a
    // field in the configuration changes a word here even when the named fields still read back
    // correctly.
    const uint32_t want[13] = {
        20u | 100u << 7 | 100u << 14 | 50u << 21,
        102400,
        25600,
        2000u | 4000u << 16,
        1u | 100u << 1 | 50u << 8 | 70u << 15 | 8u << 22,
        4u | 20u << 7 | 75u << 14 | 65u << 21,
        15u | 15u << 8 | 300u << 16,
        10240u | 10240u << 16,
        4096u | 10240u << 16,
        102400,
        102400,
        5000u | 30000u << 16,
        150,
    };
    for (int i = 0; i < 13; i++)
        EXPECT_EQ(w[i], want[i]) << "word " << i;
}

TEST_F(Resmgr, OcmPoolsSizedByVdevs)
{
    const uint32_t seq = wlan_log_mem_written();
    // With 4 vdevs the scheduler allocation is 40 * 9 = 360 bytes, the request pool holds 15 + 3 *
    // 4 = 27 elements and the allocation pool 4 + 5 = 9. Creating a second manager also replaces
    // the one that resmgr_get() returns.
    resmgr *other = resmgr_create(dev_, 4);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(log_args_of(seq, "RESMGR_OCS_ALLOCRAM_SIZE  size_in_bytes = %d"), (std::vector<uint32_t>{40 * (4 + 5)}));
    EXPECT_EQ(other->ocm->chreq_pool->elem_count, 15u + 3u * 4u);
    EXPECT_EQ(other->ocm->alloc_pool->elem_count, 4u + 5u);
    EXPECT_EQ(other->ocm->dyn_sch[0]->pdev, &wal_);
    EXPECT_EQ(resmgr_get(), other);
    /* The fixture's own record stays what its tests use. */
    dyn()->timer_blk = blk_;
}

/* ---- lookups and the request API -------------------------------------------------- */

TEST_F(Resmgr, LookupsByMacAndSingleScheduler)
{
    // A MAC is matched by the address of its pdev, so this zeroed one, known to no scheduler,
    // finds nothing.
    wal_pdev other{};
    EXPECT_EQ(resmgr_ocs_get(rm_, &wal_), ocs());
    EXPECT_EQ(resmgr_dyn_sch_get(rm_, &wal_), dyn());
    EXPECT_EQ(resmgr_ocs_get(rm_, &other), nullptr);
    EXPECT_EQ(resmgr_dyn_sch_get(rm_, nullptr), nullptr);
    EXPECT_EQ(resmgr_get_first_pdev(rm_), &wal_);
    // With this flag the pdev is not compared at all: an unknown one and even a null one get the
    // one scheduler.
    dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_SINGLE_SCHED;
    EXPECT_EQ(resmgr_ocs_get(rm_, &other), ocs());
    EXPECT_EQ(resmgr_dyn_sch_get(rm_, nullptr), dyn());
    // The WMI set-up clears the single-scheduler flag, which brings the match by MAC back. Code
    // that wants the flag has to set it after this call.
    resmgr_wmi_init(dev_);
    EXPECT_EQ(dev_->resmgr_flags & WLAN_DEV_RESMGR_F_SINGLE_SCHED, 0u);
    EXPECT_EQ(resmgr_ocs_get(rm_, &other), nullptr);
}

TEST_F(Resmgr, RequestApiRefusesWhatIsMissing)
{
    wal_pdev other{};
    const resmgr_chan c = {5180, 0, 0};
    resmgr_chreq_params p{};
    p.duration_us = 10000;
    // Creation gives null both for a missing channel and for a pdev that has no scheduler; the
    // calls on a null request answer with their own codes, -1 for start and 14 for update.
    EXPECT_EQ(resmgr_chreq_create(rm_, &wal_, nullptr, &p, nullptr, nullptr), nullptr);
    EXPECT_EQ(resmgr_chreq_create(rm_, &other, &c, &p, nullptr, nullptr), nullptr);
    EXPECT_EQ(resmgr_chreq_start(rm_, nullptr), -1);
    EXPECT_EQ(resmgr_chreq_update(rm_, nullptr, &p), 14u);
    // Stopping a null request has no result to check. The two calls show that it returns without
    // touching the request, whichever last argument is given.
    resmgr_chreq_stop_delete(rm_, nullptr, 1);
    resmgr_chreq_stop_delete(rm_, nullptr, 0);
    EXPECT_EQ(resmgr_chreq_is_any_chan(rm_, nullptr), 0u);

    /* A request on the MAC goes to its scheduler, which traces the call. */
    const uint8_t idx = resmgr_ocs_trace_index(ocs());
    resmgr_chreq *r = resmgr_chreq_create(rm_, &wal_, &c, &p, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ocs, ocs());
    EXPECT_EQ(resmgr_ocs_trace_get(ocs(), idx)->type, RESMGR_OCS_TRACE_CREATE);
    EXPECT_EQ(resmgr_chreq_start(rm_, r), 0);
    // The trace is a ring, so the slots after idx are taken modulo its size; without that the test
    // would depend on where the set-up left the index. The exact offsets also show that create and
    // start write one record each.
    EXPECT_EQ(resmgr_ocs_trace_get(ocs(), (idx + 1) % RESMGR_OCS_TRACE_RECS)->type, RESMGR_OCS_TRACE_START);
    resmgr_chreq_stop_delete(rm_, r, 5);
    EXPECT_EQ(resmgr_ocs_trace_get(ocs(), (idx + 2) % RESMGR_OCS_TRACE_RECS)->type, RESMGR_OCS_TRACE_DELETE);
}

/* ---- event handlers ---------------------------------------------------------------- */

struct evt_seen {
    std::vector<std::pair<int, uint32_t>> calls; /* {handler arg, event id} */
};
// Points at a local of the running test. It must be set before an event is sent, as the handlers
// use it without a check.
evt_seen *g_evt_seen;
// evt_a records its argument as it is and evt_b adds 100, so one list shows both which handler ran
// and with which argument: evt_b with 1 appears as 101.
void evt_a(void *arg, const uint32_t *evt) { g_evt_seen->calls.push_back({*(int *)arg, evt[0]}); }
void evt_b(void *arg, const uint32_t *evt) { g_evt_seen->calls.push_back({100 + *(int *)arg, evt[0]}); }

TEST_F(Resmgr, EventHandlersInOrderOncePerPair)
{
    evt_seen seen;
    g_evt_seen = &seen;
    int one = 1, two = 2;
    // A record is identified by handler and argument together. The same handler with another
    // argument, or another handler with the same argument, is a new record; repeating an existing
    // pair returns 11 and adds nothing, as the three calls below show.
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &one), 0u);
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_b, &one), 0u);
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &two), 0u);
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &one), 11u);
    const uint32_t e1[2] = {RESMGR_EVT_SCHED_RECOMPUTED, 0};
    resmgr_notify_evt(rm_, e1);
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {101, 1}, {2, 1}}));

    /* The last record leaves: the tail follows, and a new one goes last. */
    const uint32_t seq = wlan_log_mem_written();
    // Removing the last record is the case that moves the tail. Were the tail left inside the
    // removed record, the next registration would be linked to that record and would not be
    // reached from the head.
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_a, &two), 0u);
    EXPECT_EQ(log_args_of(seq, kDeregOk),
              (std::vector<uint32_t>{(uint32_t)(uintptr_t)evt_a, (uint32_t)(uintptr_t)&two}));
    // Deregistering a pair that is no longer in the list returns 10 and logs the miss with the
    // same two addresses, cut to 32 bits.
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_a, &two), 10u);
    EXPECT_EQ(log_args_of(seq, kDeregMiss),
              (std::vector<uint32_t>{(uint32_t)(uintptr_t)evt_a, (uint32_t)(uintptr_t)&two}));
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_b, &two), 0u);
    seen.calls.clear();
    const uint32_t e2[2] = {RESMGR_EVT_QUOTAS_RECALCULATED, 0};
    resmgr_notify_evt(rm_, e2);
    // evt_b with two shows up as 102 at the end, so the new record was linked behind those that
    // stayed.
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, uint32_t>>{{1, 2}, {101, 2}, {102, 2}}));

    /* The first record leaves, then all of them. */
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_a, &one), 0u);
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_b, &one), 0u);
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_b, &two), 0u);
    EXPECT_EQ(rm_->evt_head, nullptr);
    // The emptied list is back in the state it had at creation, with the tail at the head field.
    EXPECT_EQ(rm_->evt_tail, &rm_->evt_head);
}

TEST_F(Resmgr, EventHandlerPoolHoldsTen)
{
    // The addresses differ, so no registration is refused as a duplicate; the extra element is for
    // the one that finds the pool full. Ten handlers are still registered when the test ends, and
    // static storage keeps their arguments valid past its return.
    static int args[RESMGR_EVT_HDLR_POOL_SIZE + 1];
    for (uint32_t i = 0; i < RESMGR_EVT_HDLR_POOL_SIZE; i++)
        ASSERT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &args[i]), 0u) << i;
    const int tr = trace_index();
    // A full pool returns 2 and leaves one trace, unlike the duplicate's 11.
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &args[RESMGR_EVT_HDLR_POOL_SIZE]), 2u);
    EXPECT_EQ(traces_since(tr), 1);
    // A record freed from the middle of the list goes back to the pool, so the pair refused just
    // before now fits.
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, evt_a, &args[3]), 0u);
    EXPECT_EQ(resmgr_register_evt_hdlr(rm_, evt_a, &args[RESMGR_EVT_HDLR_POOL_SIZE]), 0u);
}

/* ---- vdev pause delays ---------------------------------------------------------------- */

TEST_F(Resmgr, PauseDelayHandlerLimitsSharedAccessPoints)
{
    ASSERT_EQ(wlan_vdev_tbl_init(dev_, 4), 0u);
    int link = 0;
    // Sets up a vdev in use on MAC 0 with a link, no pause limit (0xFFFFFFFF) and a current delay
    // of 6000. That delay lies above the limit the handler is expected to set, so both the new
    // limit and the lowering of the current value can be seen.
    auto make = [&](uint32_t id, uint8_t opmode, bool up) {
        wlan_vdev *v = dev_->vdev_tbl[id];
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = opmode;
        v->mac_id = 0;
        v->is_up = up ? 1 : 0;
        v->resmgr_link = &link;
        v->max_pause_delay_us = 0xFFFFFFFFu;
        v->pause_delay_us = 6000;
        return v;
    };
    wlan_vdev *ap = make(0, WLAN_IC_OPMODE_AP, true);
    wlan_vdev *sta = make(1, WLAN_IC_OPMODE_STA, false);
    wlan_vdev *ap_down = make(2, WLAN_IC_OPMODE_AP, false);
    ASSERT_EQ(resmgr_register_evt_hdlr(rm_, resmgr_vdev_pause_delay_evt_hdlr, rm_), 0u);
    const uint32_t recomputed[2] = {RESMGR_EVT_SCHED_RECOMPUTED, 0};
    const uint32_t recalculated[2] = {RESMGR_EVT_QUOTAS_RECALCULATED, 0};

    /* One up vdev: nothing to share. */
    resmgr_notify_evt(rm_, recomputed);
    // The access point is the only vdev that is up, so the event leaves its limit and its flag
    // alone.
    EXPECT_EQ(ap->max_pause_delay_us, 0xFFFFFFFFu);
    EXPECT_EQ(ap->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);

    // A second vdev that is up, here a station, is enough for the access point to be limited.
    sta->is_up = 1;
    const uint32_t seq = wlan_log_mem_written();
    resmgr_notify_evt(rm_, recomputed);
    EXPECT_EQ(ap->max_pause_delay_us, 4000u);
    // The current delay is pulled down with the limit, from 6000 to 4000. The log below still
    // shows 6000, the value from before the change.
    EXPECT_EQ(ap->pause_delay_us, 4000u);
    EXPECT_NE(ap->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
    EXPECT_EQ(log_args_of(seq, "wlan_vdev_set_max_pause_delay_us vdev_id=%d curr_pause_delay=0x%x "
                               "max_pause_delay_us = 0x%x"),
              (std::vector<uint32_t>{0, 6000, 4000}));
    EXPECT_EQ(sta->max_pause_delay_us, 0xFFFFFFFFu) << "stations keep theirs";
    EXPECT_EQ(ap_down->max_pause_delay_us, 0xFFFFFFFFu) << "an AP that is not up keeps its own";
    EXPECT_EQ(ap_down->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);

    resmgr_notify_evt(rm_, recalculated);
    // The other event ends the limit. The access point gets the default maximum, not the
    // 0xFFFFFFFF it had before, while the station, which was not limited, keeps its own value.
    EXPECT_EQ(ap->max_pause_delay_us, WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US);
    EXPECT_EQ(ap->offload_flags & WLAN_VDEV_OFFLD_PAUSE_DELAY_SET, 0u);
    EXPECT_EQ(sta->max_pause_delay_us, 0xFFFFFFFFu);
    EXPECT_EQ(resmgr_deregister_evt_hdlr(rm_, resmgr_vdev_pause_delay_evt_hdlr, rm_), 0u);
}

/* ---- minimum quota and catch-up durations ------------------------------------------- */

TEST_F(Resmgr, MinimumQuotaRestore)
{
    // Restoring works as a lower bound: a minimum of 10 is raised to 20, and one of 30 is left as
    // it is.
    rm_->cfg->min_quota = 10;
    resmgr_restore_min_quota(rm_);
    EXPECT_EQ(rm_->cfg->min_quota, 20u);
    rm_->cfg->min_quota = 30;
    resmgr_restore_min_quota(rm_);
    EXPECT_EQ(rm_->cfg->min_quota, 30u);
}

struct cat_case {
    const char *name;
    // Selects the band whose configured duration is written: 0 for band 0, 1 for band 1. It is
    // independent of band_cap, which says what the MAC serves: bit 0 for band 0, bit 1 for band 1.
    uint32_t half;
    uint32_t duration;
    uint32_t band_cap;
    uint32_t want_band0;
    uint32_t want_band1;
    uint32_t want_ocs;   /* 0: the instance keeps its value (no log) */
};

TEST_F(Resmgr, SetChanTimeBoundsAndBands)
{
    // Durations from 4800 to 20480 are kept, both ends included; others become 10240. The
    // scheduler then takes the smallest value among the bands its MAC serves. With half 1,
    // duration 6000 and band_cap 0x1, band 1 is set to 6000, but the scheduler takes band 0's
    // 10240.
    const cat_case cases[] = {
        {"4800 kept", 0, 4800, 0x1, 4800, 10240, 4800},
        {"20480 kept", 0, 20480, 0x1, 20480, 10240, 20480},
        {"4799 replaced", 0, 4799, 0x1, 10240, 10240, 10240},
        {"20481 replaced", 0, 20481, 0x1, 10240, 10240, 10240},
        {"0 replaced", 0, 0, 0x1, 10240, 10240, 10240},
        {"only the low 16 bits count", 0, 0x10000u + 5000, 0x1, 5000, 10240, 5000},
        {"half sets band 1", 1, 6000, 0x2, 10240, 6000, 6000},
        {"band-0 MAC keeps band 0", 1, 6000, 0x1, 10240, 6000, 10240},
        {"both bands: the smaller", 1, 6000, 0x3, 10240, 6000, 6000},
        {"both bands: the smaller, band 0", 0, 7000, 0x3, 7000, 10240, 7000},
        {"no band: instance unchanged", 0, 7000, 0x0, 7000, 10240, 0},
    };
    for (const cat_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A call writes one band only, so both are reset for each row; otherwise a value from the
        // row before would enter the minimum.
        rm_->cfg->min_cat_dur_band0 = 10240;
        rm_->cfg->min_cat_dur_band1 = 10240;
        // 1234 is below the accepted range and differs from the default, so it can only still be
        // here if the instance was not written.
        ocs()->min_cat_dur = 1234;
        pdev_->band_cap = c.band_cap;
        const uint32_t seq = wlan_log_mem_written();
        resmgr_ocm_set_chan_time(rm_, c.half, c.duration);
        EXPECT_EQ(rm_->cfg->min_cat_dur_band0, c.want_band0);
        EXPECT_EQ(rm_->cfg->min_cat_dur_band1, c.want_band1);
        if (c.want_ocs == 0) {
            EXPECT_EQ(ocs()->min_cat_dur, 1234u);
            EXPECT_EQ(log_count(seq, kMinCatLog), 0);
        } else {
            EXPECT_EQ(ocs()->min_cat_dur, c.want_ocs);
            EXPECT_EQ(log_args_of(seq, kMinCatLog), (std::vector<uint32_t>{0, c.want_ocs}));
        }
    }
}

/* ---- the quota-changed event --------------------------------------------------------- */

TEST_F(Resmgr, QuotaChangedEventGoldenBytes)
{
    const resmgr_ch_param e[2] = {{2412, 0, 60}, {5180, 0, 40}};
    resmgr_send_channel_quota_changed_event_to_host(e, 2, RESMGR_QUOTA_EVT_HOST);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), 0x21001u);
    // Little-endian words: fixed part 0x04100004 with mode 1, array header 0x00120018 for 24
    // bytes, then two entries under 0x04110008. The first holds 0x096C = 2412 and 0x3C = 60, the
    // second 0x143C = 5180 and 0x28 = 40.
    const bytes want = {0x04, 0x00, 0x10, 0x04, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x12, 0x00,
                        0x08, 0x00, 0x11, 0x04, 0x6C, 0x09, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00,
                        0x08, 0x00, 0x11, 0x04, 0x3C, 0x14, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00};
    EXPECT_EQ(g_sent[0].payload(), want);
    /* The host decodes what the image sends. */
    host::wmi_resmgr_quota_changed q;
    std::string why;
    ASSERT_TRUE(host::wmi_resmgr_quota_changed_decode(want.data(), want.size(), q, &why)) << why;
    EXPECT_EQ(q.mode, 1u);
    ASSERT_EQ(q.entries.size(), 2u);
    EXPECT_EQ(q.entries[1].chan_mhz, 5180u);
    EXPECT_EQ(q.entries[1].value, 40u);
    host::wmi_event ev{0x21001, want};
    EXPECT_EQ(host::wmi_resmgr_event_detail(ev), "resmgr quota changed: mode 1: 2412 MHz 60 %, 5180 MHz 40 %");

    complete_sent();
    const resmgr_ch_param one[1] = {{5180, 0, 100}};
    resmgr_send_channel_quota_changed_event_to_host(one, 1, RESMGR_QUOTA_EVT_SINGLE_HOME);
    // A single home channel is reported with mode 0, against mode 1 for the host's quotas above.
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].payload(), quota_event_bytes(0, {{5180, 100}}));
}

TEST_F(Resmgr, HostDecoderRefusesMalformedEvents)
{
    // Each row breaks one rule of the layout. An array length of 8 is not a multiple of the
    // 12-byte entry, an entry header with length 4 does not cover its two words, and a length of
    // 0x18 claims 24 bytes where 12 follow. Besides refusing, the decoder must give a reason.
    struct bad {
        const char *name;
        bytes b;
    } cases[] = {
        {"empty", {}},
        {"wrong fixed tag", le_words({0x04110004u, 1, 0x00120000u})},
        {"no array", le_words({0x04100004u, 1})},
        {"array not whole entries", le_words({0x04100004u, 1, 0x00120008u, 0x04110008u, 2412})},
        {"entry header", le_words({0x04100004u, 1, 0x0012000Cu, 0x04110004u, 2412, 60})},
        {"array past the end", le_words({0x04100004u, 1, 0x00120018u, 0x04110008u, 2412, 60})},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.name);
        host::wmi_resmgr_quota_changed q;
        std::string why;
        EXPECT_FALSE(host::wmi_resmgr_quota_changed_decode(c.b.data(), c.b.size(), q, &why));
        EXPECT_FALSE(why.empty());
    }
}

/* ---- the command table ---------------------------------------------------------------- */

TEST_F(Resmgr, TableRegistration)
{
    resmgr_wmi_init(dev_);
    const wmi_dispatch_tbl *t = resmgr_wmi_tbl_get();
    ASSERT_EQ(t->count, 3u);
    EXPECT_EQ(t->exec_mode, (uint32_t)WMI_EXEC_MODE_INLINE);
    EXPECT_EQ(t->lowest_id, 0x21001u);
    EXPECT_EQ(t->highest_id, 0x21003u);
    // The three commands have consecutive ids and share one handler, which has to tell them apart
    // by the id it is passed.
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(t->entries[i].handler, &resmgr_wmi_cmd_handler);
        EXPECT_EQ(t->entries[i].cmd_id, 0x21001u + i);
    }
    EXPECT_TRUE(wlan_wmi_service_is_set(dev_, 39));
    EXPECT_STREQ(host::wmi_cmd_name(0x21002), "RESMGR_SET_CHAN_TIME_QUOTA_CMDID");
    EXPECT_STREQ(host::wmi_event_name(0x21001), "RESMGR_CHAN_TIME_QUOTA_CHANGED_EVENTID");
}

/* ---- quotas ------------------------------------------------------------------------------ */

struct quota_case {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> ents;
    // Goes into the command's fixed part, while arr_count goes into the parser's table. Setting
    // them apart is how a row makes the two disagree.
    int count;       /* -1: the number of entries */
    int arr_count;   /* -1: the number of entries */
    bool applied;
};

TEST_F(Resmgr, QuotaCommandAppliesOrRefusesWhole)
{
    // An applied quota adds up to 100, with no share under the minimum of 20; a count of 0 or 4 is
    // refused. The row with 0x10000 + 5180 would become the home channel 5180 if cut to 16 bits,
    // so it shows that the whole word is checked.
    const quota_case cases[] = {
        {"60/40 applied", {{2412, 60}, {5180, 40}}, -1, -1, true},
        {"40/60 applied", {{5180, 60}, {2412, 40}}, -1, -1, true},
        {"sum 90", {{2412, 60}, {5180, 30}}, -1, -1, false},
        {"10 below the minimum", {{2412, 10}, {5180, 90}}, -1, -1, false},
        {"above the total", {{2412, 101}}, -1, -1, false},
        {"single 100 applied", {{5180, 100}}, -1, -1, true},
        {"count 0", {{2412, 60}, {5180, 40}}, 0, -1, false},
        {"count 4", {{2412, 30}, {5180, 30}, {2412, 20}, {5180, 20}}, -1, -1, false},
        {"count beyond the array", {{2412, 60}, {5180, 40}}, 3, -1, false},
        {"array shorter than count", {{2412, 60}, {5180, 40}}, -1, 1, false},
        {"not a home channel", {{2412, 60}, {5745, 40}}, -1, -1, false},
        {"MHz past 16 bits", {{2412, 60}, {0x10000u + 5180, 40}}, -1, -1, false},
        {"MHz 0", {{0, 60}, {5180, 40}}, -1, -1, false},
    };
    two_homes_host_mode();
    for (const quota_case &c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is a marker that no applied row can leave, as a quota is stored as its percentage
        // times 1000. Setting it again for each row keeps an earlier success from hiding a wrong
        // write.
        virtual_chan_set_host_chan_time(vc_of(2412), 7);
        virtual_chan_set_host_chan_time(vc_of(5180), 7);
        complete_sent();
        // The constructor takes its entries as an initializer list, which a row's vector cannot
        // supply. The array is therefore filled here, and ent[1] is set after the inserts, when
        // the storage has stopped moving.
        parsed_cmd cmd(1043, {c.count < 0 ? (uint32_t)c.ents.size() : (uint32_t)c.count}, {}, -1);
        for (auto &e : c.ents) {
            bytes w = le_words({0x04140008u, e.first, e.second});
            cmd.arr.insert(cmd.arr.end(), w.begin(), w.end());
        }
        cmd.ent[1] = {cmd.arr.data(), c.arr_count < 0 ? (uint32_t)c.ents.size() : (uint32_t)c.arr_count, 0};
        run(WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, cmd);
        const auto ev = quota_events();
        if (!c.applied) {
            EXPECT_TRUE(ev.empty());
            // Both channels are checked because a refusal must come before the first write. With
            // {2412, 60} and {5745, 40} the first entry is good by itself, and 2412 must still
            // hold 7.
            EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), 7u);
            EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), 7u);
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        // The event repeats the command's entries in the command's order, under the event's entry
        // tag. Its array length is 12 bytes for each entry, so 24 for a pair.
        bytes want = le_words({0x04100004u, 1u, 0x00120000u | (uint32_t)(12 * c.ents.size())});
        for (auto &e : c.ents) {
            bytes w = le_words({0x04110008u, e.first, e.second});
            want.insert(want.end(), w.begin(), w.end());
            EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of((uint16_t)e.first)), e.second * 1000u);
        }
        EXPECT_EQ(ev[0], want);
    }
}

TEST_F(Resmgr, QuotaLogsAndRecalculation)
{
    two_homes_host_mode();
    // Cleared first, so that finding the flag set afterwards proves the command asked for the
    // recalculation.
    ocs()->flags &= (uint16_t)~RESMGR_OCS_F_RECALC_QUOTA;
    const uint32_t seq = wlan_log_mem_written();
    quota_cmd({{2412, 60}, {5180, 40}});
    // Each entry is logged once, in the command's order, with 0xDEAD as its first argument. The
    // latency command uses the same format with 0xFF there, which tells the two apart.
    EXPECT_EQ(log_args_of(seq, kQuotaStats, 0), (std::vector<uint32_t>{0xDEAD, 2412, 60}));
    EXPECT_EQ(log_args_of(seq, kQuotaStats, 1), (std::vector<uint32_t>{0xDEAD, 5180, 40}));
    EXPECT_NE(ocs()->flags & RESMGR_OCS_F_RECALC_QUOTA, 0u);
}

TEST_F(Resmgr, QuotaEventModeFollowsDynamicScheduling)
{
    ASSERT_NE(add_home(2412), nullptr);
    ASSERT_NE(add_home(5180), nullptr);
    // Here the host has not stopped dynamic scheduling. The quotas are still applied and reported,
    // but with mode 2 where the stopped case gives mode 1.
    ASSERT_TRUE(resmgr_dyn_sch_is_balancing(dyn()));
    complete_sent();
    quota_cmd({{2412, 60}, {5180, 40}});
    auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], quota_event_bytes(2, {{2412, 60}, {5180, 40}}));
}

TEST_F(Resmgr, QuotaIgnoredWhenHostQuotaDisabled)
{
    two_homes_host_mode();
    // The command is well formed and is accepted once the flag is cleared, so the flag alone
    // accounts for the missing event.
    dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_HOST_QUOTA_DIS;
    quota_cmd({{2412, 60}, {5180, 40}});
    EXPECT_TRUE(quota_events().empty());
    dev_->resmgr_flags &= ~WLAN_DEV_RESMGR_F_HOST_QUOTA_DIS;
    quota_cmd({{2412, 60}, {5180, 40}});
    EXPECT_EQ(quota_events().size(), 1u);
}

/* The vdev manager's developer test 19 splits the whole quota between the
 * vdev's home channel and the one it names, as the host's command does:
 * the pair is applied and reported, or refused whole. */
TEST_F(Resmgr, DeveloperTestSplitsTheQuotaBetweenTheVdevsHomeAndAnother)
{
    two_homes_host_mode();
    wlan_vdev v{};
    wlan_bss_info bss{};
    wal_vdev wv{};
    v.ic_opmode = WLAN_IC_OPMODE_AP;
    bss.chan_mhz = 2412;
    v.bss_info = &bss;
    wv.pdev = &wal_;
    v.wal_vdev_ptr = &wv;
    // The table now points at a local of this test, so the entry is cleared again before the test
    // returns.
    dev_->vdev_tbl[0] = &v;
    const struct {
        const char *name;
        // After the test number 19 come the home channel's percentage and the other channel's MHz.
        // The other channel gets the rest: 60 on 2412 leaves 40 for 5180.
        std::vector<uint32_t> args;
        // 0 does not mean that the quotas were applied. A split that breaks a quota rule, such as
        // 10 under the minimum, is dropped with 0, while a percentage above 100 or an MHz value
        // past 16 bits returns 14.
        uint32_t ret;
        uint32_t q2412, q5180; /* 0: nothing applied */
    } cases[] = {
        {"60 here, 40 on 5180", {19, 60, 5180}, 0, 60, 40},
        {"30 here, 70 on 5180", {19, 30, 5180}, 0, 30, 70},
        {"10 below the minimum", {19, 10, 5180}, 0, 0, 0},
        {"60 alone does not add up", {19, 60}, 0, 0, 0},
        {"5745 is no home", {19, 60, 5745}, 0, 0, 0},
        {"above the whole", {19, 101, 5180}, 14, 0, 0},
        {"MHz past 16 bits", {19, 60, 0x10000u + 5180}, 14, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        virtual_chan_set_host_chan_time(vc_of(2412), 7);
        virtual_chan_set_host_chan_time(vc_of(5180), 7);
        complete_sent();
        EXPECT_EQ(wlan_vdev_config_test((uint32_t)c.args.size(), c.args.data(), 0), c.ret);
        const auto ev = quota_events();
        if (c.q2412 == 0) {
            EXPECT_TRUE(ev.empty());
            EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), 7u);
            EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), 7u);
            continue;
        }
        EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), c.q2412 * 1000u);
        EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), c.q5180 * 1000u);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0], quota_event_bytes(1, {{2412, c.q2412}, {5180, c.q5180}}));
    }
    // Without a WAL pdev the vdev belongs to no MAC, so even the split accepted in the first row
    // fails with 14 and sends no event.
    wv.pdev = nullptr;
    EXPECT_EQ(wlan_vdev_config_test(3, std::vector<uint32_t>{19, 60, 5180}.data(), 0), 14u) << "no WAL pdev";
    EXPECT_TRUE(quota_events().empty());
    dev_->vdev_tbl[0] = nullptr;
}

TEST_F(Resmgr, DifferentMacRefused)
{
    two_homes_host_mode();
    /* The MAC serves only 5 and 6 GHz: 2412 belongs to no MAC of it. */
    pdev_->band_cap = 0x2;
    uint32_t seq = wlan_log_mem_written();
    quota_cmd({{5180, 60}, {2412, 40}});
    EXPECT_TRUE(quota_events().empty());
    // The log names the first entry's channel and the one that does not match it.
    EXPECT_EQ(log_args_of(seq, kInvQuota), (std::vector<uint32_t>{5180, 2412}));
    // Two homes share the whole evenly, 50 percent each, stored as 50000. The 60 sent for 5180 was
    // not written, although that entry was good by itself.
    EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(5180)), 50000u) << "the even split stays";

    seq = wlan_log_mem_written();
    parsed_cmd lat(1045, {2}, {{5180, 3000}, {2412, 4000}});
    run(WMI_RESMGR_SET_CHAN_LATENCY_CMDID, lat);
    EXPECT_EQ(log_args_of(seq, kInvLatency), (std::vector<uint32_t>{5180, 2412}));
    EXPECT_NE(virtual_chan_get_req_chan_time(vc_of(5180)), 3000u);

    /* One scheduler for every MAC: no MAC check. */
    dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_SINGLE_SCHED;
    seq = wlan_log_mem_written();
    // The same command as before, with the band still excluding 2412, is now applied and reported.
    quota_cmd({{5180, 60}, {2412, 40}});
    EXPECT_EQ(log_count(seq, kInvQuota), 0);
    EXPECT_EQ(quota_events().size(), 1u);
}

/* ---- latencies ----------------------------------------------------------------------------- */

TEST_F(Resmgr, LatencyCommand)
{
    two_homes_host_mode();
    const uint32_t seq = wlan_log_mem_written();
    // Latencies are stored as sent, without the factor of 1000 that quotas get, and they do not
    // have to add up to anything.
    parsed_cmd ok(1045, {2}, {{2412, 30000}, {5180, 20000}});
    run(WMI_RESMGR_SET_CHAN_LATENCY_CMDID, ok);
    EXPECT_EQ(virtual_chan_get_req_chan_time(vc_of(2412)), 30000u);
    EXPECT_EQ(virtual_chan_get_req_chan_time(vc_of(5180)), 20000u);
    EXPECT_EQ(log_args_of(seq, kQuotaStats, 0), (std::vector<uint32_t>{0xFF, 2412, 30000}));
    EXPECT_TRUE(quota_events().empty()) << "latencies are not announced";

    struct {
        const char *name;
        uint32_t count;
        std::initializer_list<std::pair<uint32_t, uint32_t>> ents;
    } refused[] = {
        {"count 0", 0, {{2412, 1}}},
        {"count 4", 4, {{2412, 1}, {5180, 1}, {2412, 1}, {5180, 1}}},
        {"count beyond the array", 2, {{2412, 1}}},
        {"not a home channel", 2, {{2412, 1}, {5500, 1}}},
    };
    // Each row carries 2412 with the value 1. The 30000 from the accepted command must survive,
    // which shows that a refused command does not write its leading good entries.
    for (auto &c : refused) {
        SCOPED_TRACE(c.name);
        parsed_cmd cmd(1045, {c.count}, c.ents);
        run(WMI_RESMGR_SET_CHAN_LATENCY_CMDID, cmd);
        EXPECT_EQ(virtual_chan_get_req_chan_time(vc_of(2412)), 30000u);
    }
}

/* ---- dynamic-scheduling enable ------------------------------------------------------------- */

struct enable_case {
    const char *name;
    // Chooses how the id is read. Counting from 0, id 0 is the first MAC; counting from 1, id 1 is
    // the first MAC and 0 addresses them all.
    bool one_based;
    uint32_t pdev_id;
    bool addressed;   /* MAC 0 gets the host's disable */
    int traces;
};

TEST_F(Resmgr, DynSchEnablePdevIds)
{
    const enable_case cases[] = {
        {"index 0", false, 0, true, 0},
        {"index 1 past the MACs", false, 1, false, 1},
        {"index 0xFFFFFFFF", false, 0xFFFFFFFFu, false, 1},
        {"1-based 0: every MAC", true, 0, true, 0},
        {"1-based 1: MAC 0", true, 1, true, 0},
        {"1-based 2 past the MACs", true, 2, false, 1},
        {"1-based 0x80000000", true, 0x80000000u, false, 1},
    };
    for (const enable_case &c : cases) {
        SCOPED_TRACE(c.name);
        // An addressed row clears both bits, so they are set again before each row.
        dyn()->flags |= RESMGR_DYN_SCH_F_HOST_EN | RESMGR_DYN_SCH_F_ACTIVE;
        if (c.one_based)
            dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
        else
            dev_->resmgr_flags &= ~WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
        const uint32_t seq = wlan_log_mem_written();
        const int tr = trace_index();
        parsed_cmd cmd(1042, {0, c.pdev_id});
        run(WMI_RESMGR_DYN_SCH_ENABLE_CMDID, cmd);
        // An id past the MACs leaves one trace and no enable log, and the scheduler's host bit
        // stays set.
        EXPECT_EQ(traces_since(tr), c.traces);
        if (c.addressed) {
            EXPECT_EQ(dyn()->flags & (RESMGR_DYN_SCH_F_HOST_EN | RESMGR_DYN_SCH_F_ACTIVE), 0u);
            EXPECT_EQ(log_args_of(seq, kDynEnable), (std::vector<uint32_t>{0x0, 0x0}));
        } else {
            EXPECT_EQ(dyn()->flags & RESMGR_DYN_SCH_F_HOST_EN, RESMGR_DYN_SCH_F_HOST_EN);
            EXPECT_EQ(log_count(seq, kDynEnable), 0);
        }
    }
    /* Any nonzero word enables. */
    parsed_cmd on(1042, {7, 0});
    // The last row left the 1-based flag set; it is cleared so that id 0 again means the first
    // MAC.
    dev_->resmgr_flags &= ~WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
    const uint32_t seq = wlan_log_mem_written();
    run(WMI_RESMGR_DYN_SCH_ENABLE_CMDID, on);
    // The log holds 0x101 and not the 7 that was sent, so the word counts as on or off and its
    // value is not passed through.
    EXPECT_EQ(log_args_of(seq, kDynEnable), (std::vector<uint32_t>{0x101, 0x0}));
}

TEST_F(Resmgr, MalformedCommandsAreIgnored)
{
    two_homes_host_mode();
    const uint8_t before = dyn()->flags;
    /* Fixed parts shorter than their words. */
    parsed_cmd short_en(1042, {1});
    run(WMI_RESMGR_DYN_SCH_ENABLE_CMDID, short_en);
    EXPECT_EQ(dyn()->flags, before);
    parsed_cmd short_q(1043, {});
    run(WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, short_q);
    /* No parsed table at all, or no fixed part. */
    resmgr_wmi_cmd_handler(nullptr, WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, nullptr, 0);
    resmgr_wmi_cmd_handler(nullptr, WMI_RESMGR_DYN_SCH_ENABLE_CMDID, nullptr, 0);
    // A table that exists but has a null fixed part and a count of 0.
    wmi_parsed_ent empty[2]{};
    resmgr_wmi_cmd_handler(nullptr, WMI_RESMGR_SET_CHAN_LATENCY_CMDID, empty, 0);
    /* Other ids, in and out of the range. */
    parsed_cmd q(1043, {2}, {{2412, 60}, {5180, 40}});
    resmgr_wmi_cmd_handler(nullptr, 0x21004, q.ent, 0);
    resmgr_wmi_cmd_handler(nullptr, 0x31002, q.ent, 0);
    EXPECT_TRUE(quota_events().empty());
    EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), 50000u) << "the even split stays";
    /* Before module init: nothing to act on. */
    resmgr_reset();
    const int tr = trace_index();
    resmgr_wmi_cmd_handler(nullptr, WMI_RESMGR_SET_CHAN_TIME_QUOTA_CMDID, q.ent, 0);
    // With the manager gone the handler leaves one trace and returns; the good command is not
    // applied later.
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_TRUE(quota_events().empty());
}

/* ---- through the WMI dispatcher and the TLV parser ------------------------------------------ */

std::vector<std::pair<uint32_t, hif_nbuf *>> g_returned;
// Records the endpoint and the address of the buffer and frees nothing, since send() owns the
// storage. The address names a local of send(), so it must not be followed after that call.
void record_return(uint32_t ep, hif_nbuf *buf) { g_returned.push_back({ep, buf}); }

class ResmgrDispatch : public Resmgr {
protected:
    // The base set-up comes first because it provides dev_. The parser's tables and the command
    // table must both be in place before send() is used.
    void SetUp() override
    {
        Resmgr::SetUp();
        wmi_tlv_parsed_tbl_setup();
        wmi_dispatch_buf_return_set(record_return);
        g_returned.clear();
        resmgr_wmi_init(dev_);
    }
    void TearDown() override
    {
        // The hook is global, so it is removed before the fixture goes; otherwise a later test
        // would still call into this one's record.
        wmi_dispatch_buf_return_set(nullptr);
        Resmgr::TearDown();
    }
    /* Sends what the host peer builds as one HTC message on endpoint 1. */
    void send(uint32_t id, const bytes &tlvs)
    {
        const bytes msg = host::wmi_cmd_build(id, tlvs);
        const size_t room = 256;
        // The message starts 16 bytes into the storage and has 256 spare bytes behind it. len
        // covers the message alone and buf_end marks the end of the spare room, so the used length
        // and the capacity differ, as ParserChecksTheDefinitions also arranges.
        std::unique_ptr<uint8_t[]> store(new uint8_t[16 + msg.size() + room]);
        hif_nbuf nb{};
        nb.data = store.get() + 16;
        memcpy(nb.data, msg.data(), msg.size());
        nb.len = (uint16_t)msg.size();
        nb.buf_end = nb.data + msg.size() + room;
        EXPECT_EQ(wmi_dispatch_cmd(1, &nb), 1);
    }
};

TEST_F(ResmgrDispatch, HostCommandsReachTheHandler)
{
    two_homes_host_mode();
    send(0x21002, host::wmi_resmgr_chan_time_quota_tlvs({{2412, 70}, {5180, 30}}));
    auto ev = quota_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0], quota_event_bytes(1, {{2412, 70}, {5180, 30}}));
    EXPECT_EQ(virtual_chan_get_host_chan_time(vc_of(2412)), 70000u);

    send(0x21003, host::wmi_resmgr_chan_latency_tlvs({{5180, 25000}}));
    EXPECT_EQ(virtual_chan_get_req_chan_time(vc_of(5180)), 25000u);

    // two_homes_host_mode() had stopped balancing, so this shows that the stop can be undone by
    // command.
    send(0x21001, host::wmi_resmgr_dyn_sch_enable_tlvs(1, 0));
    EXPECT_TRUE(resmgr_dyn_sch_is_balancing(dyn())) << "the host's enable restarts balancing";

    /* A count the array does not hold is refused after parsing. */
    complete_sent();
    // The count of 3 is given apart from the two entries. The TLVs are well formed and dispatch as
    // usual; it is the handler that compares the count with the parsed elements.
    send(0x21002, host::wmi_resmgr_chan_time_quota_tlvs(3, {{2412, 60}, {5180, 40}}));
    EXPECT_TRUE(quota_events().empty());
    /* So is a quota command without its array. */
    host::wmi_tlv_builder t;
    // The fixed part alone, announcing two entries that do not follow.
    t.add_u32(host::WMI_HOST_TAG_RESMGR_CHAN_TIME_QUOTA_CMD, {2});
    send(0x21002, t.bytes());
    EXPECT_TRUE(quota_events().empty());
}

TEST_F(ResmgrDispatch, ParserChecksTheDefinitions)
{
    uint32_t cap = 0;
    // The fixture's set-up must have run wmi_tlv_parsed_tbl_setup() before this, or there may be
    // no table to parse into.
    ASSERT_NE(wmi_tlv_parsed_tbl_get(&cap), nullptr);
    struct {
        const char *name;
        uint32_t id;
        bytes tlvs;
        // 0 when the TLVs fit the command id, -1 when the fixed part's tag belongs to another
        // command, such as latency TLVs sent under the quota id 0x21002.
        int rc;
        uint32_t arr_count;
    } cases[] = {
        {"quota", 0x21002, host::wmi_resmgr_chan_time_quota_tlvs({{2412, 60}, {5180, 40}}), 0, 2},
        {"latency", 0x21003, host::wmi_resmgr_chan_latency_tlvs({{2412, 1}}), 0, 1},
        {"enable", 0x21001, host::wmi_resmgr_dyn_sch_enable_tlvs(1, 0), 0, 0},
        {"wrong fixed tag", 0x21002, host::wmi_resmgr_chan_latency_tlvs({{2412, 1}}), -1, 0},
        {"quota fixed part as enable", 0x21001, host::wmi_resmgr_chan_time_quota_tlvs({{2412, 1}}), -1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes s = c.tlvs;
        // Adds room behind the TLVs in a copy of the row. The call below passes the true length
        // and the enlarged size separately, so the added bytes are capacity and not part of the
        // message.
        s.resize(s.size() + 64);
        wmi_parsed_ent *out = nullptr;
        EXPECT_EQ(wmi_tlv_parse_cmd(s.data(), (uint32_t)c.tlvs.size(), (uint32_t)s.size(), c.id, &out), c.rc);
        // The enable command has no array, so its row gives 0 and out[1] is not looked at.
        if (c.rc == 0 && c.arr_count != 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out[1].count, c.arr_count);
        }
    }
}

}  // namespace
