/*
 * Thermal throttling on an attached soc: the host's configuration with
 * its refusals and clamps, the hand-over messages, level hysteresis, the
 * duty-cycle phases and their suspend and resume messages, the chain-mask
 * mode, the pdev events, the chain temperature and the statistics event.
 * "WLAN RT0" (the thermal thread) and "WLAN_SCHED0" are stand-ins whose
 * messages the tests read; handlers that act only on the thermal thread
 * run on a task playing it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/wmi_host_thermal.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "phy/phyrf_ctx.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_trigger.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/cur_chan_masks.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_chain_mgmt.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_thermal.h"

namespace {

using namespace wal_test;
using wmi_capture::bytes;
using wmi_capture::g_sent;
using wmi_capture::le_words;

constexpr uint32_t kRt0 = 1;
constexpr uint32_t kSched = 8;
// The tests pick log records by these format strings, so the double spaces, the trailing space and
// the spelling are part of the key and have to stay equal to the logged text.
const char *const kCmdLog = "TT_DBG WMI command pdev_id = %d enable = %d tt_level = %d dc_per_event = %d  dc = %d \n";
const char *const kLevelLog = "TT_DBG WMI command throt_levels = %d lw = %d  hw = %d dcoffpercent = %d prio = %d\n";
const char *const kRedLog = "TT_DBG WMI command throt_levels = %d  put_red_25db = %d\n";
const char *const kNewLevelLog = "WAL_THERMAL_NEW_LAVEL req_level = %d, next_level %d";
const char *const kSuspendLog = "WAL_TT_SCHED_SUSPEND_DISPATCH thrd_id = %d pdev_id = %d";

struct level {
    int32_t lw, hw;
    uint32_t off, prio, red;
};

/* The command as the parser hands it: the fixed part from its TLV header,
 * the level array from its first record, with the record count. */
struct thermal_cmd {
    // The entries in tlvs point into these two buffers. The object has to outlive run(), and a
    // copy would still point at the buffers of the object it was copied from.
    bytes fixed, arr;
    wmi_parsed_ent tlvs[2];
    // nlevels is the count the command claims and levels is what it really carries. They are
    // separate so that a test can make them disagree.
    thermal_cmd(uint32_t pdev_id, uint32_t enable, uint32_t dc, int32_t per_event, uint32_t nlevels,
                const std::vector<level> &levels)
    {
        // A TLV header has the tag in its upper 16 bits and the length of what follows in its
        // lower 16. The 20 bytes here are the five words after the header.
        fixed =
            le_words({(WMI_TLV_TAG_THERM_THROT_CONF << 16) | 20u, pdev_id, enable, dc, (uint32_t)per_event, nlevels});
        // Each record takes 24 bytes, a 4-byte header and five words, so four levels give an array
        // length of 96.
        arr = le_words({(WMI_TLV_TAG_ARRAY_STRUC << 16) | (uint32_t)(24 * levels.size())});
        for (const level &l : levels) {
            const bytes e = le_words(
                {(WMI_TLV_TAG_THERM_THROT_LEVEL << 16) | 20u, (uint32_t)l.lw, (uint32_t)l.hw, l.off, l.prio, l.red});
            arr.insert(arr.end(), e.begin(), e.end());
        }
        tlvs[0] = {fixed.data(), 1, 0};
        // Adding 4 skips the array's own header, so the entry starts at the first record's header.
        // Without levels the pointer is null and the count 0.
        tlvs[1] = {levels.empty() ? nullptr : arr.data() + 4, (uint32_t)levels.size(), 0};
    }
    uint32_t run() { return wal_thermal_cmd(tlvs, 2); }
};

// Neighbouring bands overlap, which gives the hysteresis: 48 is not above level 0's hw of 50 and
// not below level 1's lw of 45, so either level keeps it.
const std::vector<level> kFour = {{-100, 50, 0, 1, 0}, {45, 70, 33, 2, 0}, {65, 90, 66, 3, 0}, {85, 200, 100, 4, 0}};

class WalThermal : public WalSocTest {
protected:
    wlan_ctx dev_{};
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kRt0, "WLAN RT0"}, {kSched, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so it has to be
        // checked here before pdev is used.
        if (HasFatalFailure())
            return;
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        t = pdev->thermal_ctx;
        ASSERT_NE(t, nullptr);
        wal_thermal_opt = 1;
        phyrf_bdf_reset();
        // Throws away what set-up posted to the thermal thread, so that a test's first
        // posted(kRt0) holds only its own messages.
        msgs(kRt0);
    }
    void TearDown() override
    {
        wmi_capture::complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
        // The option is a global that the chain-mask test sets to 5, so it is put back to 1 for
        // the tests that follow.
        wal_thermal_opt = 1;
        WalSocTest::TearDown();
    }
    std::vector<test_support::call_msg> msgs(uint32_t tid) { return test_support::take_call_msgs(threads.blk(tid)); }
    /* {id, first word} of each message, checking that each carries the pdev. */
    std::vector<std::pair<uint32_t, uint32_t>> posted(uint32_t tid)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto &m : msgs(tid)) {
            // Messages carry the pdev as a 32-bit word, so the pointer is cut to its low 32 bits
            // before the comparison.
            EXPECT_EQ(m.p2, (uint32_t)(uintptr_t)pdev);
            out.push_back({m.id, (uint32_t)m.p1});
        }
        return out;
    }
    // Sends an accepted command for pdev id 1 that claims exactly the levels it carries, then
    // drops the resume and enable messages it posted. The enable is therefore not handled, and the
    // timer is not armed by it.
    void configure(const std::vector<level> &levels, uint32_t dc = 100)
    {
        thermal_cmd c(1, 1, dc, 20, (uint32_t)levels.size(), levels);
        ASSERT_EQ(c.run(), 0u);
        msgs(kRt0);
    }
    /* One expiry of the duty-cycle timer. */
    void expire()
    {
        // The handler ignores an expiry while timer_armed is 0, and nothing in these tests arms
        // the timer for real, so the flag is set before the handler is called directly. No time
        // passes: the length of a phase is read from armed_ms.
        t->timer_armed = 1;
        wal_thermal_temp_change(nullptr, pdev->mac_id);
    }
    wal_thermal_ctx *t = nullptr;
};

TEST_F(WalThermal, CommandLogsEachLevelAndHandsOverResumeThenEnable)
{
    thermal_cmd c(1, 1, 100, 5, 4, kFour);
    // The log position is taken before the command runs, so that records from set-up are not
    // counted.
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(c.run(), 0u);
    const auto cmd = logs_since(seq, kCmdLog);
    ASSERT_EQ(cmd.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(cmd[0].args, cmd[0].args + 5), (std::vector<uint32_t>{1, 1, 4, 5, 100}));
    const auto lv = logs_since(seq, kLevelLog);
    ASSERT_EQ(lv.size(), 4u);
    // The first argument is the level's index, so record 1 shows the second entry of kFour with
    // its watermarks, off percentage and priority.
    EXPECT_EQ(std::vector<uint32_t>(lv[1].args, lv[1].args + 5), (std::vector<uint32_t>{1, 45, 70, 33, 2}));
    EXPECT_EQ(log_count(seq, kRedLog), 0u) << "four levels carry no power reduction";
    // Kind 3 resumes transmit and kind 1 enables. The resume has to come first, so that a command
    // arriving in an off phase starts its duty cycle with transmit on.
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{82, 3}, {82, 1}}));
    EXPECT_EQ(t->cfg.dc_per_event, 20) << "raised to 20";
    EXPECT_EQ(t->five_levels, 0u);
    EXPECT_EQ(t->cur_level, 0u);

    /* Disabled: resume first, then kind 2. */
    thermal_cmd off(1, 0, 100, 20, 4, kFour);
    ASSERT_EQ(off.run(), 0u);
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{82, 3}, {82, 2}}));
}

TEST_F(WalThermal, FifthLevelNeedsBothWatermarks)
{
    std::vector<level> five = kFour;
    // lw is 190 but hw is 0, so of the five levels claimed and sent only four are stored, and slot
    // 4 reads 255 instead of 190.
    five.push_back({190, 0, 100, 5, 8});
    thermal_cmd dropped(1, 1, 100, 20, 5, five);
    ASSERT_EQ(dropped.run(), 0u);
    EXPECT_EQ(t->cfg.num_levels, 4u);
    EXPECT_EQ(t->five_levels, 0u);
    EXPECT_EQ(t->levels[4].lw, 255);

    five[4].hw = 250;
    thermal_cmd kept(1, 1, 100, 20, 5, five);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(kept.run(), 0u);
    EXPECT_EQ(t->cfg.num_levels, 5u);
    EXPECT_EQ(t->five_levels, 1u);
    // Once the fifth level is accepted, the power reduction is logged for all five levels, not
    // just for the last one.
    EXPECT_EQ(log_count(seq, kRedLog), 5u);
}

TEST_F(WalThermal, HostFieldsOutOfRangeAreRefusedOrClamped)
{
    struct row {
        const char *what;
        uint32_t pdev_id, dc, nlevels;
        std::vector<level> levels;
        // 0 means accepted and 1 refused. For an accepted row the stored count is the smaller of
        // what was claimed and what was sent: 9 claimed with 2 sent stores 2.
        uint32_t result;
        uint32_t stored_levels;
    };
    const row rows[] = {
        {"pdev id 0", 0, 100, 4, kFour, 1, 0},
        {"pdev id past the soc", 2, 100, 4, kFour, 1, 0},
        {"pdev id far past", 0xFFFFFFFFu, 100, 4, kFour, 1, 0},
        {"dc 0", 1, 0, 4, kFour, 1, 0},
        {"more levels claimed than sent", 1, 100, 9, {kFour[0], kFour[1]}, 0, 2},
        {"level count above five", 1, 100, 0x80000000u, kFour, 0, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each row, so that a refused command is seen to store nothing and an accepted
        // one cannot pass on the count left by the row before.
        t->cfg.num_levels = 0;
        thermal_cmd c(r.pdev_id, 1, r.dc, 20, r.nlevels, r.levels);
        EXPECT_EQ(c.run(), r.result);
        const auto m = msgs(kRt0);
        // An accepted command posts resume and enable; a refused one posts nothing at all.
        EXPECT_EQ(m.size(), r.result == 0 ? 2u : 0u);
        EXPECT_EQ(t->cfg.num_levels, r.stored_levels);
    }
    /* A percentage above 100 is held at 100. */
    thermal_cmd c(1, 1, 100, 20, 1, {{-100, 50, 250, 0, 0}});
    ASSERT_EQ(c.run(), 0u);
    EXPECT_EQ(t->levels[0].dcoffpercent, 100u);
    /* A fixed part too short for its fields is refused. */
    bytes shortf = le_words({(WMI_TLV_TAG_THERM_THROT_CONF << 16) | 8u, 1, 1});
    // The header's length of 8 covers only the pdev id and the enable word, so the duty cycle, the
    // count per event and the number of levels are absent.
    wmi_parsed_ent tl[1] = {{shortf.data(), 1, 0}};
    EXPECT_EQ(wal_thermal_cmd(tl, 1), 1u);
    EXPECT_EQ(wal_thermal_cmd(nullptr, 0), 1u);
}

TEST_F(WalThermal, OnAndOffTimesRoundTheOffTimeUpAndNeverWrap)
{
    struct row {
        uint32_t dc, pct, on, off;
    };
    // On and off time add up to dc in every row. In the last one 4000000000 * 99 is 396000000000,
    // far above 32 bits; divided by 100 it gives 3960000000 off, which leaves 40000000 on.
    const row rows[] = {
        {100, 33, 67, 33},
        {100, 1, 99, 1},
        {100, 0, 100, 0},
        {100, 100, 0, 100},
        {100, 250, 0, 100},                        /* held at 100 */
        {4000000000u, 99, 40000000u, 3960000000u}, /* the product needs 64 bits */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dc << " ms " << r.pct << "%");
        EXPECT_EQ(wal_thermal_on_ms(r.dc, r.pct), r.on);
        EXPECT_EQ(wal_thermal_off_ms(r.dc, r.pct), r.off);
    }
}

TEST_F(WalThermal, LevelsMoveOneStepPastAWatermarkAndStayOnIt)
{
    configure(kFour);
    struct row {
        int32_t temp;
        uint32_t from, to;
    };
    // Level 3 stays at 300, although that is above its hw of 200, because no higher level is
    // configured. At -50, level 2 goes only to level 1, although level 0 would fit.
    const row rows[] = {
        {50, 0, 0},  /* equal to hw: stays */
        {51, 0, 1},  /* above hw: up one */
        {45, 1, 1},  /* equal to lw: stays */
        {44, 1, 0},  /* below lw: down one */
        {71, 1, 2},  /* never two steps */
        {300, 3, 3}, /* the top level */
        {-50, 2, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.temp << " at level " << r.from);
        // The counters are cleared for each row, so that the 1 expected below can only come from
        // this call.
        memset(t->level_stats, 0, sizeof(t->level_stats));
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(wal_thermal_next_level(r.temp, r.from, pdev), r.to);
        const auto l = logs_since(seq, kNewLevelLog);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], r.from);
        EXPECT_EQ(l[0].args[1], r.to);
        // Column 0 counts moves into a level and column 1 the checks that stayed on it. 51 at
        // level 0 raises level_stats[1][0], while 50 at level 0 raises level_stats[0][1].
        EXPECT_EQ(t->level_stats[r.to][r.to != r.from ? 0 : 1], 1u);
    }
}

TEST_F(WalThermal, DutyCyclePhasesSuspendAndResumeTheScheduler)
{
    configure({{-100, 50, 33, 0, 0}, {45, 200, 100, 0, 0}}, 100);
    t->opt_work = 1;
    // The second argument switches the host's override on and the third is the temperature it
    // reports, so the level does not depend on a chip reading.
    wal_thermal_test_temp_set(pdev->mac_id, 1, 30);
    /* Level 0, 33 % off: the on phase ends in an off phase of 33 ms. */
    const uint32_t seq = wlan_log_mem_written();
    expire();
    EXPECT_EQ(posted(kSched), (std::vector<std::pair<uint32_t, uint32_t>>{{83, 0}}));
    EXPECT_EQ(log_count(seq, kSuspendLog), 1u);
    EXPECT_EQ(t->tx_on, 0u);
    EXPECT_EQ(t->armed_ms, 33u);
    /* The off phase ends: resume, on for 67 ms. */
    expire();
    EXPECT_EQ(posted(kSched), (std::vector<std::pair<uint32_t, uint32_t>>{{84, 0}}));
    EXPECT_EQ(t->tx_on, 1u);
    EXPECT_EQ(t->armed_ms, 67u);

    /* Hot: level 1 is 100 % off, so transmit never resumes. */
    wal_thermal_test_temp_set(pdev->mac_id, 1, 120);
    // 120 is above level 0's hw of 50, so the first expiry moves to level 1 and suspends. Its on
    // time is 0 ms, so each later expiry goes straight into another off phase of the full 100 ms
    // and posts the suspend again, with no resume between.
    for (int i = 0; i < 3; i++) {
        expire();
        EXPECT_EQ(posted(kSched), (std::vector<std::pair<uint32_t, uint32_t>>{{83, 0}}));
        EXPECT_EQ(t->armed_ms, 100u);
    }
    EXPECT_EQ(t->cur_level, 1u);

    /* Scheduler side: the suspend runs on "WLAN_SCHED0" only. */
    sched_pdev_ctxt *sc = sched_pdev_ctxt_get(pdev);
    ASSERT_NE(sc, nullptr);
    // A copy, not a reference, because the handlers below change the live counters.
    const sched_compl_stats before = sc->compl_stats;
    thermal_suspend_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_EQ(sc->compl_stats.suspends, before.suspends);
    on_thread(kSched, [&] { thermal_suspend_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    EXPECT_EQ(sc->compl_stats.suspends, before.suspends + 1);
    /* Queues 0-3 and the TWT queues 13-15 are held, those active of them. */
    uint32_t active = 0;
    for (const sched_txq_ctxt &q : sc->txq)
        if (q.state != SCHED_TXQ_INACTIVE)
            active |= 1u << q.txq_id;
    // In 0xE00F the low digit F stands for queues 0 to 3 and the high digit E for queues 13 to 15.
    // Inactive queues drop out of the expected mask.
    EXPECT_EQ(sc->compl_stats.suspended_mask, active & 0xE00Fu);
    on_thread(kSched, [&] { thermal_resume_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    EXPECT_EQ(sc->compl_stats.resumes, before.resumes + 1);
    EXPECT_EQ(sc->compl_stats.suspended_mask, 0u);
}

TEST_F(WalThermal, ZeroOffLevelRechecksAfterASecondAndDisableStopsWithoutResuming)
{
    configure({{-100, 50, 0, 0, 0}, {45, 200, 50, 0, 0}}, 100);
    t->opt_work = 1;
    wal_thermal_test_temp_set(pdev->mac_id, 1, 30);
    // With 0 % off there is no off phase and nothing to tell the scheduler. The timer is armed for
    // 1000 ms instead of the 100 ms duty cycle, only to look at the temperature again.
    expire();
    EXPECT_TRUE(posted(kSched).empty());
    EXPECT_EQ(t->armed_ms, 1000u);

    /* Into level 1's off phase, then disabled on the thermal thread. */
    wal_thermal_test_temp_set(pdev->mac_id, 1, 60);
    // 60 is above 50, so the level goes to 1, and its 50 % off time begins with a suspend.
    expire();
    EXPECT_EQ(posted(kSched), (std::vector<std::pair<uint32_t, uint32_t>>{{83, 0}}));
    on_thread(kRt0, [&] { wal_thermal_msg_hdlr(nullptr, WAL_THERMAL_KIND_DISABLE, (uint32_t)(uintptr_t)pdev, 0); });
    EXPECT_EQ(t->timer_armed, 0u);
    // Transmit stays off here because kind 2 only stops the timer. When the host disables
    // throttling, its command posts kind 3 ahead of kind 2, and that is what resumes transmit.
    EXPECT_EQ(t->tx_on, 0u);
    EXPECT_TRUE(posted(kSched).empty()) << "no resume on disable";
    /* A stopped timer's late expiry does nothing. */
    wal_thermal_temp_change(nullptr, pdev->mac_id);
    EXPECT_TRUE(posted(kSched).empty());
    /* Off the thermal thread the message does nothing. */
    wal_thermal_msg_hdlr(nullptr, WAL_THERMAL_KIND_ENABLE, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_EQ(t->timer_armed, 0u);
    on_thread(kRt0, [&] { wal_thermal_msg_hdlr(nullptr, WAL_THERMAL_KIND_ENABLE, (uint32_t)(uintptr_t)pdev, 0); });
    EXPECT_EQ(t->timer_armed, 1u);
    // The first expiry after an enable comes after first_delay, not after an on or off time worked
    // out from a level.
    EXPECT_EQ(t->armed_ms, t->first_delay);
}

TEST_F(WalThermal, ChainMaskModeTurns15Into255AndBack)
{
    // Option 5 selects the chain-mask mode: suspend and resume post message 86 to the thermal
    // thread, with 0 or 1 as the first word, and the scheduler gets nothing.
    wal_thermal_opt = 5;
    on_thread(kRt0, [&] { wal_thermal_suspend_dispatch(pdev); });
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{86, 0}}));
    EXPECT_TRUE(posted(kSched).empty());
    on_thread(kRt0, [&] { wal_thermal_resume_dispatch(pdev); });
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{86, 1}}));

    uint32_t tx = 0, rx = 0;
    wal_set_hw_chainmask(pdev, 15, 15);
    // The word 1 is the resume, which widens a transmit mask of 15 to 255; the word 0 further down
    // is the suspend, which narrows 255 to 15. The receive mask stays as it was.
    on_thread(kRt0, [&] { wal_thermal_chain_msg_hdlr(nullptr, 1, (uint32_t)(uintptr_t)pdev, 0); });
    wal_get_hw_chainmask(pdev, &tx, &rx);
    // The expected mask goes through the same shift helper, as the hardware value need not equal
    // the plain 255.
    EXPECT_EQ(tx, wal_get_shifted_rf_chainmask(pdev, 255, 0));
    EXPECT_EQ(rx, 15u);
    wal_set_hw_chainmask(pdev, 255, 15);
    on_thread(kRt0, [&] { wal_thermal_chain_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    wal_get_hw_chainmask(pdev, &tx, &rx);
    EXPECT_EQ(tx, wal_get_shifted_rf_chainmask(pdev, 15, 0));
    /* Any other mask, or off the thermal thread, changes nothing. */
    wal_set_hw_chainmask(pdev, 7, 15);
    on_thread(kRt0, [&] { wal_thermal_chain_msg_hdlr(nullptr, 1, (uint32_t)(uintptr_t)pdev, 0); });
    wal_get_hw_chainmask(pdev, &tx, &rx);
    EXPECT_EQ(tx, 7u);
}

TEST_F(WalThermal, PowerEventsEnableAndDisable)
{
    auto event = [&](uint32_t id, uint32_t state) {
        wal_pdev_event e{};
        e.event_id = id;
        // The power state is the second word of the payload. It is copied in as bytes, so the
        // payload needs no particular alignment.
        memcpy(e.payload + 4, &state, 4);
        wal_thermal_pdev_evt_hdlr(pdev, &e, nullptr);
    };
    event(WAL_PDEV_EVT_POWER_UP, 2);
    event(WAL_PDEV_EVT_POWER_UP, 1);
    event(WAL_PDEV_EVT_POWER_DOWN, 1);
    event(WAL_PDEV_EVT_POWER_DOWN, 3);
    event(WAL_PDEV_EVT_POWER_DOWN, 2);
    // Five events leave three messages: one of the two power-up states enables and two of the
    // three power-down states disable. The state word decides as well as the event id.
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{82, 1}, {82, 2}, {82, 2}}));
}

TEST_F(WalThermal, ChainTemperatureIsTheHottestChainOfTheTransmitMask)
{
    ASSERT_NE(pdev->phy, nullptr);
    // Transmit mask 0x5 has bits 0 and 2 set, while receive mask 0xF also includes chain 1. A
    // reading of 90 on chain 1 would win if the wrong mask were used.
    const cur_chan_masks::scope masks(0x5, 0xF);
    struct row {
        uint32_t c0, c1, c2;
        int32_t want;
    };
    const row rows[] = {
        {40, 90, 30, 40},   /* chain 1 is not transmitting */
        {40, 90, 254, 254}, /* 254 counts */
        {40, 90, 255, 40},  /* above 254 is no reading */
        {300, 90, 255, WAL_THERMAL_NO_TEMP},
        {(uint32_t)-20, 90, (uint32_t)-25, -20}, /* below zero is a reading */
        {(uint32_t)-300, 90, 255, WAL_THERMAL_NO_TEMP},
    };
    /* The per-chain temperatures come from a recording transceiver. */
    trx_rec_rig::install();
    for (const row &r : rows) {
        trx_rec_rig::temps_set({(int16_t)r.c0, (int16_t)r.c1, (int16_t)r.c2});
        EXPECT_EQ(wal_thermal_get_chain_temp(pdev), r.want);
    }
    // The loop only uses EXPECT, so a failing row still gets here and the recording transceiver
    // does not stay installed for later tests.
    trx_rec_rig::uninstall();
    EXPECT_EQ(wal_thermal_get_chain_temp(nullptr), WAL_THERMAL_NO_PDEV);
}

/* A PPDU completion counts (wrapping after 30) and takes the chip's
 * reading (the hottest transmitting chain) as the MAC's sample; without a
 * reading the last temperature stays, and the host's override is no
 * sample. */
TEST_F(WalThermal, PpduCompletionsCountAndTakeTheChipsReading)
{
    ASSERT_NE(pdev->phy, nullptr);
    const cur_chan_masks::scope masks(0x3, 0x3);
    trx_rec_rig::install();
    t->temp = 33;
    t->ppdu_count = 0;
    // 255 on both chains is no reading: the completion is still counted, but the temperature stays
    // 33.
    trx_rec_rig::temps_set({255, 255});
    wal_thermal_ppdu_temp(pdev);
    EXPECT_EQ(t->temp, 33);
    EXPECT_EQ(t->ppdu_count, 1u);
    wal_thermal_test_temp_set(pdev->mac_id, 1, 20);
    trx_rec_rig::temps_set({60, 71});
    // One completion is already counted, so these 29 make 30 and the counter is back at 0. The
    // override of 20 set above does not show in the temperature, which becomes 71, the hotter
    // chain.
    for (int i = 0; i < 29; i++)
        wal_thermal_ppdu_temp(pdev);
    EXPECT_EQ(t->ppdu_count, 0u);
    EXPECT_EQ(t->temp, 71);
    EXPECT_EQ(wal_thermal_last_temp(pdev), 71);
    trx_rec_rig::temps_set({(int16_t)-12, 255});
    wal_thermal_ppdu_temp(pdev);
    EXPECT_EQ(t->temp, -12);
    // The override is held outside this fixture's context, so it is switched off here rather than
    // left for the next test.
    wal_thermal_test_temp_set(pdev->mac_id, 0, 0);
    trx_rec_rig::uninstall();
    wal_thermal_ppdu_temp(nullptr);
}

/* The end of each on phase takes the chip's reading into the last
 * temperature and selects the level by it: a hot chip moves the level up
 * and its first off phase suspends transmit, the changed temperature
 * reports its statistics, and a chip without a reading keeps the last
 * temperature.  The host's override, while set, decides the level
 * instead. */
TEST_F(WalThermal, OnPhaseEndsSelectTheLevelByTheChipsReading)
{
    ASSERT_NE(pdev->phy, nullptr);
    const cur_chan_masks::scope masks(0x1, 0x1);
    configure({{-100, 50, 0, 0, 0}, {45, 200, 50, 0, 0}}, 100);
    t->opt_work = 1;
    trx_rec_rig::install();
    struct row {
        const char *what;
        int16_t reading;
        bool override_on;
        int32_t override_temp;
        bool off_phase_first; /* the expiry ends an off phase first */
        uint32_t level;
        int32_t temp;
        std::vector<std::pair<uint32_t, uint32_t>> sched; /* posted to the scheduler */
        bool stats;
    };
    // The rows run in order and each starts in the phase the one before left. "hot" ends with
    // transmit off, so the next row needs one expiry to resume (84) and a second to end the on
    // phase, which suspends again (83). In the override row the stored temperature stays 80, but
    // 20 decides the level: it is below lw 45, so level 0 follows without an off phase, and
    // statistics are posted.
    const row rows[] = {
        {"cool", 30, false, 0, false, 0, 30, {}, true},
        {"hot", 80, false, 0, false, 1, 80, {{83, 0}}, true},
        {"no reading keeps 80", 255, false, 0, true, 1, 80, {{84, 0}, {83, 0}}, false},
        {"override cools it", 80, true, 20, true, 0, 80, {{84, 0}}, true},
        {"override off, cooler chip", 40, false, 0, false, 0, 40, {}, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        trx_rec_rig::temps_set({r.reading});
        wal_thermal_test_temp_set(pdev->mac_id, r.override_on ? 1 : 0, r.override_temp);
        if (r.off_phase_first)
            expire();
        expire();
        EXPECT_EQ(t->cur_level, r.level);
        EXPECT_EQ(t->temp, r.temp);
        // Holds the messages of both expiries when the row began in an off phase, in the order
        // they were posted.
        EXPECT_EQ(posted(kSched), r.sched);
        const auto stats = posted(kRt0);
        EXPECT_EQ(stats.size(), r.stats ? 1u : 0u);
        for (const auto &m : stats)
            EXPECT_EQ(m.first, WAL_THERMAL_STATS_MSG_ID);
    }
    wal_thermal_test_temp_set(pdev->mac_id, 0, 0);
    trx_rec_rig::uninstall();
}

TEST_F(WalThermal, StatisticsEventCarriesEachLevelsCounts)
{
    configure(kFour);
    t->cur_level = 2;
    t->temp = 77;
    t->level_stats[0][0] = 1;
    t->level_stats[2][1] = 9;
    wal_thermal_stats_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_TRUE(g_sent.empty()) << "only on the thermal thread";
    on_thread(kRt0, [&] { wal_thermal_stats_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), WAL_THERMAL_STATS_EVENTID);
    // The first header's length of 16 covers pdev id 1, level 2, temperature 77 and four levels.
    // The array header's 0x30 is 48 bytes, four records of 12. The pair set in level_stats[0][0]
    // shows as 1, 0 in the first record, and level_stats[2][1] as 0, 9 in the third.
    EXPECT_EQ(g_sent[0].payload(),
              le_words({0x028D0010,
                        1,
                        2,
                        77,
                        4,
                        0x00120030,
                        0x028E0008,
                        1,
                        0,
                        0x028E0008,
                        0,
                        0,
                        0x028E0008,
                        0,
                        9,
                        0x028E0008,
                        0,
                        0}));
}

TEST_F(WalThermal, HostPeersCommandConfiguresThePdevAndItsDecoderReadsTheStatistics)
{
    const std::vector<host::wmi_thermal_level> lv = {
        {-100, 50, 0, 1, 0}, {45, 70, 33, 2, 0}, {65, 90, 66, 3, 0}, {85, 200, 100, 4, 0}};
    std::vector<uint8_t> cmd = host::wmi_thermal_conf_tlvs(1, 1, 200, 40, 4, lv);
    const uint32_t len = (uint32_t)cmd.size();
    // len is taken before the buffer grows by 64 bytes, so the parser is told the true command
    // length and the larger buffer size separately.
    cmd.resize(len + 64);
    wmi_parsed_ent *tl = nullptr;
    // Starts at a value other than 0, so that a parse that never ran cannot pass for a successful
    // one.
    int rc = -2;
    on_thread(kRt0, [&] {
        rc = wmi_tlv_parse_cmd(cmd.data(), len, (uint32_t)cmd.size(), host::WMI_HOST_CMD_THERM_THROT_SET_CONF, &tl);
    });
    ASSERT_EQ(rc, 0);
    ASSERT_NE(tl, nullptr);
    ASSERT_EQ(wal_thermal_cmd(tl, 2), 0u);
    EXPECT_EQ(t->cfg.num_levels, 4u);
    EXPECT_EQ(t->cfg.dc, 200u);
    EXPECT_EQ(t->cfg.dc_per_event, 40);
    EXPECT_EQ(t->levels[2].lw, 65);
    EXPECT_EQ(t->levels[2].dcoffpercent, 66u);
    EXPECT_EQ(posted(kRt0), (std::vector<std::pair<uint32_t, uint32_t>>{{82, 3}, {82, 1}}));

    t->cur_level = 1;
    t->temp = -5;
    t->level_stats[1][0] = 3;
    on_thread(kRt0, [&] { wal_thermal_stats_msg_hdlr(nullptr, 0, (uint32_t)(uintptr_t)pdev, 0); });
    ASSERT_EQ(g_sent.size(), 1u);
    host::wmi_event e;
    e.id = g_sent[0].id();
    e.payload = g_sent[0].payload();
    // Each pair is moves into the level, then checks that stayed on it, so the 3 in
    // level_stats[1][0] reads as 3/0 in second place. The temperature of -5 has to keep its sign
    // on the way through an unsigned word.
    EXPECT_EQ(host::wmi_thermal_event_detail(e), "thermal stats: pdev 1, level 1, -5 C, 4 levels: 0/0 3/0 0/0 0/0");
    /* A record cut short does not decode. */
    e.payload.resize(e.payload.size() - 4);
    EXPECT_EQ(host::wmi_thermal_event_detail(e).rfind("thermal stats: malformed: ", 0), 0u);
}

/* ---- on the image's threads ------------------------------------------------------------ */

constexpr uint32_t kMarkMsg = 197;
// At file scope because mark_msg is registered without a context pointer and has to reach it.
kora_sem_t g_mark;
void mark_msg(void *, uint64_t, uint32_t, uint32_t) { kora_sem_up(&g_mark); }

/* The soc attached and real "WLAN RT0" (the thermal thread) and
 * "WLAN_SCHED0" running the thermal messages. */
class WalThermalThreads : public thr_test::Threads, protected soc_env {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        soc_prepare();
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        t = pdev->thermal_ctx;
        ASSERT_NE(t, nullptr);
        kora_sem_init(&g_mark, 0);
        // Handlers and queue sizes are set before start(), so the threads already have them when
        // they handle their first message.
        cmnos_thread_msg_data_handler_set(WAL_PDEV_EVT_MSG_ID, wal_pdev_event_msg_handler, nullptr);
        cmnos_thread_msg_handler_set(WAL_THERMAL_MSG_ID, wal_thermal_msg_hdlr, nullptr);
        cmnos_thread_msg_handler_set(WAL_THERMAL_SUSPEND_MSG_ID, thermal_suspend_msg_hdlr, nullptr);
        cmnos_thread_msg_handler_set(WAL_THERMAL_RESUME_MSG_ID, thermal_resume_msg_hdlr, nullptr);
        cmnos_thread_msg_handler_set(kMarkMsg, mark_msg, nullptr);
        def(kRt0, "WLAN RT0").main_msgs = 32;
        def(kSched, "WLAN_SCHED0").main_msgs = 32;
        start();
    }
    void TearDown() override
    {
        // The threads go down before the soc is restored, because their handlers work on its pdev.
        Threads::TearDown();
        soc_restore();
    }
    /* Waits until the thread has handled everything posted to it before. */
    void drain(uint32_t tid)
    {
        // Has to be an assertion: if the marker could not be posted, the wait below would never
        // end.
        ASSERT_EQ(cmnos_thread_msg_send(cmnos_thread_get_by_id(tid), kMarkMsg, 0, 0, 0, 0), 1u);
        kora_sem_down(&g_mark);
    }
    wal_thermal_ctx *t = nullptr;
};

TEST_F(WalThermalThreads, CommandHandsResumeAndEnableToTheThermalThread)
{
    wal_thermal_init_request(pdev);
    drain(kRt0);
    EXPECT_EQ(t->init_done, 1u) << "kind 0 ran on the thermal thread";
    // Plays a pdev in its off phase, so that the resume becomes visible. It is written after
    // drain(), when the thermal thread has finished the initialisation.
    t->tx_on = 0;
    ASSERT_NE(sched_pdev_ctxt_get(pdev), nullptr);
    const uint32_t resumes = sched_pdev_ctxt_get(pdev)->compl_stats.resumes;
    const uint32_t seq = wlan_log_mem_written();
    thermal_cmd c(1, 1, 100, 20, 4, kFour);
    ASSERT_EQ(c.run(), 0u);
    // The order matters. Handling kind 3 on the thermal thread is what posts message 84, so the
    // scheduler's marker may only be queued after that thread is drained; the other way round it
    // could overtake the resume.
    drain(kRt0);
    drain(kSched);
    EXPECT_EQ(t->tx_on, 1u) << "kind 3 resumed transmit";
    EXPECT_EQ(t->timer_armed, 1u) << "kind 1 armed the duty-cycle timer";
    EXPECT_EQ(t->armed_ms, t->first_delay);
    const auto resume = logs_since(seq, "WAL_TT_SCHED_RESUME_DISPATCH thrd_id = %d pdev_id = %d");
    ASSERT_EQ(resume.size(), 1u);
    // The dispatch is logged by the thermal thread, while the counter checked next rises only when
    // the scheduler thread handles the message it sent.
    EXPECT_EQ(resume[0].thread_id, kRt0);
    EXPECT_EQ(sched_pdev_ctxt_get(pdev)->compl_stats.resumes, resumes + 1)
        << "message 84 resumed scheduling of the pdev on WLAN_SCHED0";
}

}  // namespace
