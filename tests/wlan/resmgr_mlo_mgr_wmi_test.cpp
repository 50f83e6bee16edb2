/*
 * The MLO manager's host commands and partner messages, driven as the host
 * and a partner chip drive them: every command is the host peer's stream
 * through the image's WMI parser into the command table's handler, every
 * event is read back with the host peer's decoder, and the partner's
 * messages arrive through the receive hook the set-up installs.
 *
 * The device has a multi-link access point on vdev 0 (hardware link 0 of
 * chip 0, MAC 0) in a two-chip group whose chip 1 serves hardware link 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_mlo.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_mlo.h"
#include "platform/testing/platform_mlo_testing.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/mlo_partner_msgs.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_umac_mig.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_mlo_dev_testing.h"
#include "wal/wal_soc.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_ipc.h"
#include "wlan/resmgr/resmgr_mlo_mgr_sm.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;

// The addresses decide which object a message reaches. kMld names the ML BSS, so bss(), ap_up()
// and the partner messages must all use it; kLink0 is this chip's link address and kLink1 the
// partner's. kStaMld belongs to a station and must differ from kMld, because ML peers are looked
// up by MLD address together with their id.
const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x31};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
const uint8_t kLink1[6] = {0x02, 0x0A, 0xF5, 0x10, 0x21, 0x31};
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x05};

// Shared set-up for the command and message cases. SetUp() brings the manager and the two-chip
// mode up without any vdev. A test then calls ap_up(), setup() and partner_link1() in that order:
// the partner's message needs the receive hook that setup() installs, and it joins the ML BSS that
// ap_up() created.
class MloCmd : public WlanDevTest<8> {
protected:
    virtual_rt0::Thread rt0_;
    wlan_vdev *ap_ = nullptr;
    // The multi-link record of vdev 0, null until ap_up() allocates it. Handlers leave their
    // results here (update_flags, the stored maps, the partner entries), so most tests read it
    // directly instead of asking the manager.
    mlomgr_vdev_mlo_info *info_ = nullptr;

    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal assertion only returns from the function it stands in, so a failure inside the
        // base class's SetUp() would let this one carry on with a device that was not built. The
        // derived fixtures repeat the check for the same reason.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt0_.enter());
        /* The WAL's counts of the host's steps start from none. */
        wal_mlo_host_steps_reset();
        /* The soc outlives the test; no teardown of an earlier one runs. */
        wal_soc_get()->mlo_teardown_state = 0;
        (void)mlomgr_init(nullptr, dev_);
        group_mode3();
        mlomgr_hw_link_id_set(0, 0);
    }
    void TearDown() override
    {
        // The manager is reset first, while the test still plays the RT0 thread it was set up on;
        // the group mode goes next, then the thread is left, and the base class takes the device
        // down last. This is the reverse of SetUp().
        mlomgr_reset();
        platform_mlo_reset();
        rt0_.leave();
        WlanDevTest::TearDown();
    }
    static void group_mode3()
    {
        using namespace mlo_cap_test;
        // Two chips, chip 0 with hardware link 0 and chip 1 with hardware link 1. The parser must
        // arrive at mode 3, since the command handlers drop their commands in another mode; the
        // assertion catches a changed capability message here and not in some later test.
        const wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
        platform_mlo_host_cap_parse(&c);
        ASSERT_EQ(platform_mlo_get_mode(), 3);
    }
    /* The access point of vdev 0, up, with its local link of the ML BSS. */
    void ap_up()
    {
        // The vdev is marked up by hand because two rules look at that bit: a partner's
        // TID-to-link map is taken only by an up vdev, and only an up local link can become the
        // primary link.
        ap_ = created(0, WLAN_IC_OPMODE_AP);
        ap_->vdev_state |= WLAN_VDEV_STATE_UP;
        memcpy(ap_->mac_addr, kLink0, 6);
        info_ = mlomgr_alloc_vdev_mlo_info(0);
        ASSERT_NE(info_, nullptr);
        memcpy(info_->mld_addr, kMld, 6);
        // Without this flag the record does not count as multi-link: the migration command, for
        // one, then logs a missing record and stops before it reaches the WAL.
        info_->flags |= WLAN_VDEV_MLO_F_IS_MLO;
        ap_->mlo_ctx = info_;
        mlomgr_link_params p{};
        p.vdev_id = 0;
        p.opmode = WLAN_IC_OPMODE_AP;
        p.hw_link_id = 0;
        memcpy(p.mld_addr, kMld, 6);
        memcpy(p.link_addr, kLink0, 6);
        p.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_LOCAL;
        // Creating the link also creates the ML BSS under kMld, or finds it if it exists. An
        // access point's link starts inactive, so a test that needs it active either requests a
        // bitmap through the queue or writes the link's and the ML BSS's fields itself.
        mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
        ASSERT_NE(l, nullptr);
        // The record is tied to the link only after the link exists.
        // resmgr_mlomgr_link_delete_ipc() goes by the link pointer: with a partner's link or null
        // in it, nothing is sent.
        info_->link = l;
        info_->link_info = l;
        info_->ml_bss = l->ml_bss;
    }
    /* The setup that installs the hook. */
    void setup()
    {
        // Asks for 4 ML peers on pdev 0. The answer is completed at once, so that a test calling
        // this starts with no event of the set-up among its own.
        ASSERT_TRUE(cmd(WMI_MLO_SETUP_CMDID, host::wmi_mlo_setup_tlvs(0, 4)));
        complete_all();
    }
    static bool cmd(uint32_t id, const std::vector<uint8_t> &tlvs)
    {
        // True means that the stream was parsed and the handler ran, not that the command was
        // accepted. Refused and dropped commands return true as well, so each test judges the
        // outcome by events, logs, counters or the manager's state.
        return test_support::wmi_parse_and_run(id, tlvs, resmgr_mlomgr_wmi_cmd_handler);
    }
    /* A message from a partner through the soc's hook. */
    static void partner(const mlo_partner::msg &m)
    {
        // Passes the message with its full size. A case that needs a shorter length than the
        // buffer calls the hook itself. The hook is null until a set-up command has been accepted,
        // hence the assertion.
        wal_soc *soc = wal_soc_get();
        ASSERT_NE(soc->mlo_ipc_rx_hook, nullptr);
        soc->mlo_ipc_rx_hook(soc->mlo_ipc_rx_ctx, m.data(), (uint32_t)m.size());
    }
    /* Partner link 1 of the ML BSS as its vdev start makes it. */
    void partner_link1(uint16_t bcn_intval = 100)
    {
        // Vdev 3 is the partner's own vdev number, not a vdev of this device. The last two
        // arguments of the message builders are the sender's and the receiver's hardware link,
        // here 1 and 0. Calling this again after the link was deleted records it anew, which the
        // link-delete cases rely on.
        mlo_partner::vdev_start v;
        v.vdev_id = 3;
        v.hw_link_id = 1;
        memcpy(v.mld, kMld, 6);
        memcpy(v.link_addr, kLink1, 6);
        v.bcn_intval = bcn_intval;
        partner(mlo_partner::vdev_start_msg(v, 1, 0));
    }
    static uint32_t logged(uint32_t seq, const std::string &fmt)
    {
        // logs_since() also accepts part of a format, so its result may hold records of other
        // formats. Only records whose format equals the whole string are counted, which lets a
        // test demand exactly one.
        uint32_t n = 0;
        for (const log_rec &r : logs_since(seq, fmt))
            n += r.fmt == fmt ? 1u : 0u;
        return n;
    }
    // Looks the ML BSS up on each call, so a test sees the present one and never keeps a pointer
    // across a delete. The result is null when no ML BSS has this address.
    mlomgr_ml_bss *bss() const { return mlomgr_find_ml_bss_by_ml_bssid(kMld); }
};

std::vector<uint8_t> words(std::initializer_list<uint32_t> w) { return le_words(w); }

/* ---- set-up, ready, teardown -------------------------------------------------------------------- */

TEST_F(MloCmd, SetupAnswersThePeerTotalOfTheGroupAndInstallsTheHook)
{
    // The three seeds differ from what the set-up must leave, so that a value left alone shows.
    // With 6 still in the soc, the second case would answer 6 * 2 = 12 instead of 8; 9 in the
    // configuration would fail the product check; 0x55 in the recovery slot must become 0.
    wal_soc_get()->mlo_max_ml_peers = 6;
    wal_soc_get()->mlo_recovery_slot[1] = 0x55;
    dev_->res_cfg.w13c = 9;
    const struct {
        uint32_t pdev, max_peers, expect_total;
    } cases[] = {
        {1, 4, 8}, /* two chips */
        {0, 0, 8}, /* 0 takes the soc's value, which the first case set */
    };
    // The order of the cases matters: the first stores 4 peers per chip in the soc, and the second
    // passes 0 and takes that 4. Both therefore answer 4 * 2 chips = 8.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max_peers);
        g_sent.clear();
        ASSERT_TRUE(cmd(WMI_MLO_SETUP_CMDID, host::wmi_mlo_setup_tlvs(c.pdev, c.max_peers)));
        auto ev = events(WMI_MLO_SETUP_COMPLETE_EVENTID);
        ASSERT_EQ(ev.size(), 1u);
        // The first word is the TLV header, tag 970 above a length of 12 bytes, which covers the
        // three words behind it: pdev, status and the peer total. Comparing raw words as well as
        // the decoded struct keeps an error shared by encoder and decoder from passing unseen.
        EXPECT_EQ(ev[0].payload(), words({970u << 16 | 12u, c.pdev, 0, c.expect_total}));
        host::wmi_mlo_setup_complete d;
        const auto pl = ev[0].payload();
        ASSERT_TRUE(host::wmi_mlo_setup_complete_decode(pl.data(), pl.size(), d));
        EXPECT_EQ(d.max_ml_peers, c.expect_total);
        /* The device's configuration keeps the per-chip budget. */
        EXPECT_EQ(dev_->res_cfg.w13c * platform_mlo_num_chips(), c.expect_total);
        complete_all();
    }
    EXPECT_EQ(wal_soc_get()->mlo_recovery_slot[1], 0u);
    EXPECT_NE(wal_soc_get()->mlo_ipc_rx_hook, nullptr);
    // One count per accepted command. SetUp() resets the counts, because they live in the WAL and
    // would otherwise carry over from an earlier test.
    EXPECT_EQ(wal_mlo_host_steps_get()->setups, 2u);
}

TEST_F(MloCmd, SetupOfAPdevBeyondTheTwoIsRefusedAfterItsTrace)
{
    // The slot keeps its 0x55 and the hook stays null, so the pdev check must come before the
    // handler touches any state. Pdev 2 is the first id past the valid 0 and 1.
    wal_soc_get()->mlo_recovery_slot[1] = 0x55;
    ASSERT_TRUE(cmd(WMI_MLO_SETUP_CMDID, host::wmi_mlo_setup_tlvs(2, 4)));
    EXPECT_TRUE(events(WMI_MLO_SETUP_COMPLETE_EVENTID).empty());
    EXPECT_EQ(wal_soc_get()->mlo_ipc_rx_hook, nullptr);
    EXPECT_EQ(wal_soc_get()->mlo_recovery_slot[1], 0x55u);
}

/* Ready and teardown name pdev 0 or 1: another id (or a fixed part too
 * short for its fields) records an error trace and does nothing more: no
 * timer, no WAL step, no answer. */
TEST_F(MloCmd, ReadyAndTeardownOfAPdevBeyondTheTwoAreRefusedWithATrace)
{
    const struct {
        const char *what;
        uint32_t id;
        std::vector<uint8_t> tlvs;
    } cases[] = {
        {"ready of pdev 2", WMI_MLO_READY_CMDID, host::wmi_mlo_ready_tlvs(2)},
        {"ready of pdev 0xFFFFFFFF", WMI_MLO_READY_CMDID, host::wmi_mlo_ready_tlvs(0xFFFFFFFFu)},
        {"teardown of pdev 2", WMI_MLO_TEARDOWN_CMDID, host::wmi_mlo_teardown_tlvs(2, 1, 0, 0)},
        {"teardown of pdev 7 for standby", WMI_MLO_TEARDOWN_CMDID, host::wmi_mlo_teardown_tlvs(7, 2, 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only a change of the index matters, not its value, so the same narrow cast is applied on
        // both sides of the comparison.
        const int8_t trace = (int8_t)cmnos_error_trace_get()->index;
        ASSERT_TRUE(cmd(c.id, c.tlvs));
        EXPECT_NE((int8_t)cmnos_error_trace_get()->index, trace) << "no error trace";
        // Nothing is cleared between the rows, so these checks are cumulative: an event, a step or
        // a timer caused by an earlier row would still fail here.
        EXPECT_TRUE(g_sent.empty());
        EXPECT_EQ(wal_mlo_host_steps_get()->readies, 0u);
        EXPECT_EQ(wal_mlo_host_steps_get()->standbys, 0u);
        EXPECT_EQ(wal_mlo_recovery_count(), 0u);
        EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->timer_armed[0] + resmgr_mlomgr_wmi_state_get()->timer_armed[1], 0u);
    }
}

TEST_F(MloCmd, SetupFinishesAPendingRecovery)
{
    // A recovery left under way by a teardown ends with the next set-up: the flag is cleared, the
    // success counted once and logged once.
    wal_soc_get()->mlo_recovery_in_progress = 1;
    const uint32_t seq = wlan_log_mem_written();
    setup();
    EXPECT_EQ(wal_soc_get()->mlo_recovery_in_progress, 0u);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->recovery_success, 1u);
    EXPECT_EQ(logged(seq, "resmgr_mlomgr_wmi_mlo_setup_hdlr : MLO RECOVERY SUCCESS"), 1u);
}

TEST_F(MloCmd, ReadyStartsThePdevTimerOnce)
{
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(cmd(WMI_MLO_READY_CMDID, host::wmi_mlo_ready_tlvs(0)));
    // The WAL is told of both commands, but the timer is armed for the first only. A second arming
    // would put another periodic timer of the same pdev on the list. Pdev 1 must stay untouched,
    // as the timers are kept per pdev.
    EXPECT_EQ(wal_mlo_host_steps_get()->readies, 2u);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->timer_armed[0], 1u);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->timer_armed[1], 0u);
    /* One periodic timer of the pdev runs. */
    EXPECT_NE(rt0_.next_expiry(), UINT64_MAX);
}

TEST_F(MloCmd, TeardownAnswersUnlessAUmacResetIsAskedFor)
{
    // The rows build on each other, because the soc's state and the WAL's counters are not reset
    // between them. The third row starts the recovery and takes the standby step; the counts of 1
    // in the last two rows are that same 1, showing that neither is repeated. A row moved or added
    // changes what the later ones must expect.
    const struct {
        uint32_t reason, trigger, standby;
        bool answered;
        uint32_t state, recoveries, standbys;
    } cases[] = {
        {1, 0, 0, true, 0, 0, 0},  /* powersave: nothing but the answer */
        {1, 1, 0, false, 0, 0, 0}, /* ... a UMAC reset asked for: no answer yet */
        {2, 0, 0, true, 1, 1, 1},  /* standby: recovery and the standby step */
        {2, 0, 1, true, 1, 1, 1},  /* ... without the step in standby mode (recovery runs once) */
        {0, 0, 0, true, 2, 1, 1},  /* partner failure, no chip crashed: the recovery (running already) */
    };
    for (const auto &c : cases) {
        // The three digits name the row: 201 is reason 2, no UMAC reset asked for, standby mode
        // on.
        SCOPED_TRACE(c.reason * 100 + c.trigger * 10 + c.standby);
        g_sent.clear();
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(cmd(WMI_MLO_TEARDOWN_CMDID, host::wmi_mlo_teardown_tlvs(1, c.reason, c.trigger, c.standby)));
        auto ev = events(WMI_MLO_TEARDOWN_COMPLETE_EVENTID);
        ASSERT_EQ(ev.size(), c.answered ? 1u : 0u);
        // Tag 973 with 8 bytes: the pdev and a status of 0. The reset row sends nothing here,
        // since the host is still owed the reset before the answer.
        if (c.answered)
            EXPECT_EQ(ev[0].payload(), words({973u << 16 | 8u, 1, 0}));
        EXPECT_EQ(logged(seq, " send resmgr_mlomgr_send_teardown_complete_evt  pdev_id: %d"), c.answered ? 1u : 0u);
        EXPECT_EQ(wal_soc_get()->mlo_teardown_state, c.state);
        EXPECT_EQ(wal_mlo_recovery_count(), c.recoveries);
        EXPECT_EQ(wal_mlo_host_steps_get()->standbys, c.standbys);
        complete_all();
    }
}

TEST_F(MloCmd, TheMapChangeEventCarriesTheVdevStatusAndSwitchTimeAndCountsKnownIds)
{
    // The counters form a table of 16 vdevs by 3 statuses. The rows take its corners and the first
    // values past each edge (vdev 16, status 3). The event goes out in every row with the values
    // unchanged; only the counting depends on the range.
    const struct {
        uint32_t vdev, status, swt;
        bool counted;
    } cases[] = {
        {0, 0, 0x12345678u, true},
        {15, 2, 0, true},
        {3, 1, 7, true},
        {16, 1, 7, false}, /* beyond the counted vdevs */
        {3, 3, 7, false},  /* beyond the counted statuses */
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vdev * 10 + c.status);
        g_sent.clear();
        // A copy by value, because resmgr_mlomgr_wmi_state_get() returns the live record.
        // Comparing through a second pointer would compare the record with itself.
        const mlomgr_wmi_state before = *resmgr_mlomgr_wmi_state_get();
        const uint32_t seq = wlan_log_mem_written();
        resmgr_mlomgr_send_t2lm_event(c.vdev, c.status, c.swt);
        auto ev = events(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].payload(), words({1139u << 16 | 12u, c.vdev, c.status, c.swt}));
        host::wmi_mlo_ap_t2lm_evt d;
        ASSERT_TRUE(host::wmi_mlo_ap_t2lm_evt_decode(ev[0].payload().data(), ev[0].payload().size(), d));
        EXPECT_EQ(d.vdev_id, c.vdev);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.switch_time, c.swt);
        const auto logs =
            logs_since(seq, "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID status = %d  vdev_id = %d");
        ASSERT_EQ(logs.size(), 1u);
        // The log puts the status before the vdev, whereas the event puts the vdev first. It also
        // carries the switch time as a third value.
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{c.status, c.vdev, c.swt}));
        const mlomgr_wmi_state &after = *resmgr_mlomgr_wmi_state_get();
        // All 48 counters are compared, not just the one addressed. An index past the table that
        // landed in another cell, or a row counted twice, would show up here.
        for (uint32_t v = 0; v < 16; v++)
            for (uint32_t s = 0; s < 3; s++)
                EXPECT_EQ(after.ap_t2lm_evts[v][s],
                          before.ap_t2lm_evts[v][s] + (c.counted && v == c.vdev && s == c.status ? 1u : 0u))
                    << v << " " << s;
    }
}

TEST_F(MloCmd, EveryCommandIsDroppedWithoutTheMultiLinkMode)
{
    // Undoes the group mode that SetUp() established. The access point is still built, so that a
    // command has a valid vdev and ML BSS to act on, and the missing mode remains the only reason
    // for dropping it.
    platform_mlo_reset();
    ASSERT_NE(platform_mlo_get_mode(), 3);
    ap_up();
    host::wmi_mlo_link_set_active a;
    a.force_mode = 1;
    memcpy(a.mld, kMld, 6);
    a.vdev_bitmap = {1};
    // Each command is well formed and would change something visible if it were handled: an
    // answer, the receive hook, the pdev timer, the update flags or the stored map count. The
    // checks after the loop look at exactly these.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cmds = {
        {WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)},
        {WMI_MLO_SETUP_CMDID, host::wmi_mlo_setup_tlvs(0, 4)},
        {WMI_MLO_READY_CMDID, host::wmi_mlo_ready_tlvs(0)},
        {WMI_MLO_TEARDOWN_CMDID, host::wmi_mlo_teardown_tlvs(0, 1, 0, 0)},
        {WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_ap_t2lm_tlvs(0, 0, {host::wmi_mlo_t2lm_elem{}})},
        {WMI_MLO_VDEV_RECONFIG_CMDID,
         host::wmi_mlo_reconfig_tlvs(0, host::wmi_mlo_reconfig_element(kMld, 0, kLink0, 5))},
    };
    for (const auto &c : cmds) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(cmd(c.first, c.second));
    }
    EXPECT_TRUE(g_sent.empty());
    // The set-up command is in the list, so a hook installed now would mean that it got past the
    // mode check.
    EXPECT_EQ(wal_soc_get()->mlo_ipc_rx_hook, nullptr);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->timer_armed[0], 0u);
    EXPECT_EQ(info_->update_flags, 0u);
    EXPECT_EQ(info_->t2lm_count, 0u);
}

/* ---- link set active ------------------------------------------------------------------------------- */

TEST_F(MloCmd, LinkSetActiveRefusesModesItDoesNotHandleAndMissingParameters)
{
    ap_up();
    // Modes 3 and 4 ask for a number of links and cannot work without the link-number array, which
    // this test leaves empty. Modes 0 and 7 lie on either side of the handled range 1 to 6. No row
    // may answer the host, and the log format tells which check stopped the command.
    const struct {
        uint32_t mode;
        const char *log;
    } cases[] = {
        {7, "mlomgr_wmi_link_set_active_hdlr force_mode = %d is not handled"},
        {0, "mlomgr_wmi_link_set_active_hdlr force_mode = %d is not handled"},
        /* the link-number modes without their array */
        {3, "mlomgr_wmi_link_set_active_hdlr: param_tlv: num_vdev_id_bitmap = %d, num_link_number_param = %d"},
        {4, "mlomgr_wmi_link_set_active_hdlr: param_tlv: num_vdev_id_bitmap = %d, num_link_number_param = %d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        host::wmi_mlo_link_set_active a;
        a.force_mode = c.mode;
        memcpy(a.mld, kMld, 6);
        a.vdev_bitmap = {1};
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
        EXPECT_EQ(logged(seq, c.log), 1u);
        EXPECT_TRUE(events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID).empty());
    }
    EXPECT_EQ(bss()->force_active_bitmap, 0u);
}

TEST_F(MloCmd, ForcingAnActiveLinkActiveAnswersAtOnce)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    /* The local link is active already. */
    b->links[0]->current = b->links[0]->target = 1;
    b->cur_active_bitmap = b->requested_bitmap = 1;
    host::wmi_mlo_link_set_active a;
    a.force_mode = 1;
    memcpy(a.mld, kMld, 6);
    a.vdev_bitmap = {1};
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    auto ev = events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    /* Vdev form: no MLD address; vdev 0's bit forced active; the current
     * IEEE bitmap from the link's hardware id (no properties yet). */
    const uint32_t arr = 16u << 16 | 4u;
    // The fixed part has 16 bytes, four words that are zero in this form. Six arrays follow, each
    // a header (tag 16, 4 bytes) and one word: the first is the forced-active vdev bitmap, the
    // fifth the current active one. In words that is 1 + 4 + 6 * 2 = 17, or 68 bytes.
    EXPECT_EQ(ev[0].payload(), words({959u << 16 | 16u, 0, 0, 0, 0, arr, 1, arr, 0, arr, 0, arr, 0, arr, 1, arr, 0}));
    host::wmi_mlo_link_set_active_resp r;
    const auto pl = ev[0].payload();
    ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(pl.data(), pl.size(), r));
    EXPECT_EQ(r.vdev_active, 1u);
    EXPECT_EQ(r.cur_active, 1u);
    EXPECT_EQ(ev[0].payload().size(), 68u);
    EXPECT_EQ(b->force_active_bitmap, 1u);
}

TEST_F(MloCmd, TheIeeeFormAnswersWithTheMldAddressAndIeeeBitmaps)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    mlomgr_link_prop e{};
    // IEEE id 3 is chosen to differ from logical id 0. A handler that mixed the two up would
    // answer with bit 0, while the right answer is bit 3 in both the forced and the current
    // bitmap.
    e.ieee_link_id = 3;
    ASSERT_EQ(mlomgr_set_link_props(b, 0, &e), 0);
    b->links[0]->current = b->links[0]->target = 1;
    b->cur_active_bitmap = b->requested_bitmap = 1;
    host::wmi_mlo_link_set_active a;
    a.force_mode = 1;
    memcpy(a.mld, kMld, 6);
    a.ieee_bitmap = {1u << 3};
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    auto ev = events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_mlo_link_set_active_resp r;
    const auto pl = ev[0].payload();
    ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(pl.data(), pl.size(), r));
    EXPECT_EQ(r.ieee_form, 1u);
    EXPECT_EQ(0, memcmp(r.mld, kMld, 6));
    // The answer follows the form of the request: a command that named its links by IEEE id gets
    // its forced links in the IEEE bitmap, and the vdev bitmap stays empty.
    EXPECT_EQ(r.vdev_active, 0u);
    EXPECT_EQ(r.ieee_active, 1u << 3);
    EXPECT_EQ(r.cur_active, 1u << 3);
    /* An address that names no ML BSS: nothing. */
    const uint8_t nobody[6] = {0x02, 1, 1, 1, 1, 1};
    memcpy(a.mld, nobody, 6);
    // Completing the first answer also takes it out of what events() returns. Otherwise the check
    // for no answer below would find the old one.
    complete_all();
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    EXPECT_TRUE(events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID).empty());
}

TEST_F(MloCmd, ModeFiveWithoutABitmapClearsEveryForce)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    // Both the accumulated and the effective bitmaps are seeded, together with both wanted
    // numbers. Clearing only the effective ones would let an old force come back with the next
    // command that adds to the accumulated state.
    b->acc_force_active = b->force_active_bitmap = 1;
    b->acc_force_inactive = b->force_inactive_bitmap = 2;
    b->wanted_active_num = 2;
    b->wanted_inactive_num = 1;
    host::wmi_mlo_link_set_active a;
    a.force_mode = 5;
    memcpy(a.mld, kMld, 6);
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    EXPECT_EQ(b->force_active_bitmap, 0u);
    EXPECT_EQ(b->force_inactive_bitmap, 0u);
    EXPECT_EQ(b->wanted_active_num, 0u);
    EXPECT_EQ(b->wanted_inactive_num, 0u);
    EXPECT_EQ(events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID).size(), 1u);
}

/* The home channel of the links as the state machine sees it: resumed at
 * once, suspended later (when the test says the vdev is suspended). */
std::vector<uint32_t> g_suspends;
// Zero tells the state machine that the step is done, so a link going active needs no event. Only
// the way to inactive is left open in these fixtures.
uint32_t resume_now(uint32_t) { return 0; }
// A result other than zero leaves the suspend under way: the link stays in its deactivating state
// until the test posts MLO_LINK_EV_SUSPENDED. The recorded vdev ids show which links were asked to
// leave, and in what order.
uint32_t suspend_later(uint32_t vdev_id)
{
    g_suspends.push_back(vdev_id);
    return 24;
}
const mlo_link_sm_ops k_sm_ops = {resume_now, suspend_later};

// Adds control over when a link of this chip settles. The table of steps is global to the state
// machine, so restore() has to take it out again, or later tests would run on these functions.
class MloForce : public MloCmd {
protected:
    void prepare() override
    {
        mlo_link_sm_ops_set(&k_sm_ops);
        g_suspends.clear();
    }
    void restore() override { mlo_link_sm_ops_set(nullptr); }
    void run_timers()
    {
        // Running a timer may queue the next step, so the loop goes on until the list is empty.
        // The limit of 8 rounds ends it when a periodic timer, such as the one a ready command
        // starts, keeps the list from ever running empty.
        for (int i = 0; i < 8 && rt0_.next_expiry() != UINT64_MAX; i++)
            rt0_.run();
    }
};

TEST_F(MloForce, ForcingTheOwnLinkInactiveAnswersOnceItsVdevIsSuspended)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    mlomgr_ml_link *own = b->links[0];
    // Brings the link to active through the queue and not by writing fields, because the forced
    // move that follows needs the state machine itself to be in the active state.
    ASSERT_EQ(mlomgr_request_link_bitmap(b, 8, 0x1u, 0, nullptr, nullptr), MLOMGR_OK);
    mlomgr_process_link_bitmap_requests(b);
    run_timers();
    ASSERT_EQ(b->cur_active_bitmap, 0x1u);
    complete_all();

    host::wmi_mlo_link_set_active a;
    a.force_mode = 2;
    memcpy(a.mld, kMld, 6);
    a.vdev_bitmap = {1};
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    run_timers();
    // The vdev has been asked to suspend, the force is already recorded, and yet no answer goes
    // out. The host may take the answer as proof that the link is idle, so it has to wait for the
    // suspend to finish.
    EXPECT_EQ(g_suspends, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID).empty()) << "answered before the link settled";
    EXPECT_EQ(b->force_inactive_bitmap, 0x1u);

    // Stands for the vdev reporting that its suspend is over. Only this event settles the link,
    // clears its bit from the active bitmap and lets the waiting answer go.
    mlo_link_sm_post(own, MLO_LINK_EV_SUSPENDED);
    run_timers();
    auto ev = events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_mlo_link_set_active_resp r;
    const auto pl = ev[0].payload();
    ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(pl.data(), pl.size(), r));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.vdev_inactive, 1u);
    EXPECT_EQ(r.cur_active, 0u);
    // The current inactive bitmap is made of valid links that are not active: valid 0x1 without
    // active 0x0 gives 0x1.
    EXPECT_EQ(r.cur_inactive, 1u);
    EXPECT_EQ(b->cur_active_bitmap, 0u);
}

/* The ML BSS with this chip's link 0 active and the partner's link 1 as
 * the row wants it, no force and no completion pending. */
class MloLinkNum : public MloForce {
protected:
    mlomgr_ml_bss *b_ = nullptr;
    void two_links()
    {
        // The receive hook has to be installed before the partner's vdev start can arrive, so the
        // order of these three calls is fixed. Afterwards bit 0 is this chip's link and bit 1 the
        // partner's, the values the tables below are written in.
        ap_up();
        setup();
        partner_link1();
        b_ = bss();
        ASSERT_EQ(b_->valid_link_bitmap, 0x3u);
        ASSERT_EQ(mlomgr_request_link_bitmap(b_, 8, 0x1u, 0, nullptr, nullptr), MLOMGR_OK);
        mlomgr_process_link_bitmap_requests(b_);
        run_timers();
        ASSERT_EQ(b_->cur_active_bitmap, 0x1u);
    }
    // Puts the ML BSS back to a known settled state between rows. The answer callback is taken off
    // first, so that a command of the previous row that was never answered cannot answer during
    // this one; its result is ignored because usually none is registered. Link 0 is not written:
    // both bitmaps, 0x1 and 0x3, assume that it is active.
    void start_from(bool partner_active)
    {
        (void)mlomgr_deregister_event_callback(b_, mlo_set_force_link_active_callback, nullptr);
        mlomgr_ml_link *l1 = b_->links[1];
        // Target and current are set alike, and so are the two bitmaps below. A difference between
        // them would mean a move under way, which the state machine would never finish because
        // none was started.
        l1->current = l1->target = partner_active ? 1u : 0u;
        b_->cur_active_bitmap = b_->requested_bitmap = partner_active ? 0x3u : 0x1u;
        b_->acc_force_active = b_->acc_force_inactive = 0;
        b_->force_active_bitmap = b_->force_inactive_bitmap = 0;
        b_->wanted_active_num = 0;
        b_->wanted_inactive_num = 0;
        b_->force_flags = 0;
        complete_all();
    }
};

TEST_F(MloLinkNum, TheWantedNumberOfLinksIsForcedAndAnsweredOnceItHolds)
{
    two_links();
    // Control bit 2 selects the dynamic form, in which the links active at the moment are kept
    // before others are chosen.
    const uint32_t dynamic = 1u << 2;
    // Bit 0 is this chip's link and bit 1 the partner's. Asking for one with both active keeps the
    // named link 0 (forced active 0x1) and forces the rest out (forced inactive 0x2). A number
    // beyond what exists is cut: 5 wanted of two valid links is stored as 2, and 3 inactive of the
    // one remaining link as 1.
    const struct {
        const char *what;
        uint32_t mode, ctrl;
        std::vector<uint32_t> num;
        bool partner_active;
        uint32_t fa, fi, cur, wanted;
    } cases[] = {
        /* active number: the host's link first, then the rest */
        {"two wanted, this chip's link named", 3, 0, {2}, false, 0x3, 0x0, 0x3, 2},
        {"one wanted, this chip's link named", 3, 0, {1}, true, 0x1, 0x2, 0x1, 1},
        {"more than the valid links: all of them", 3, 0, {5}, false, 0x3, 0x0, 0x3, 2},
        /* the dynamic form keeps the links that are active now */
        {"dynamic, one wanted, one active", 3, dynamic, {1}, false, 0x1, 0x2, 0x1, 1},
        {"dynamic, two wanted, one active", 3, dynamic, {2}, false, 0x3, 0x0, 0x3, 2},
        {"zero wanted clears the number and the forces", 3, 0, {0}, true, 0x0, 0x0, 0x3, 0},
        /* inactive number: link 0 alone stays active */
        {"inactive number, the partner active", 4, 0, {1}, true, 0x1, 0x2, 0x1, 1},
        {"inactive number beyond the other links", 4, 0, {3}, false, 0x1, 0x2, 0x1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start_from(c.partner_active);
        host::wmi_mlo_link_set_active a;
        a.force_mode = c.mode;
        a.ctrl_flags = c.ctrl;
        memcpy(a.mld, kMld, 6);
        a.vdev_bitmap = {1};
        a.link_num = c.num;
        ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
        run_timers();
        EXPECT_EQ(b_->force_active_bitmap, c.fa);
        EXPECT_EQ(b_->force_inactive_bitmap, c.fi);
        EXPECT_EQ(b_->cur_active_bitmap, c.cur);
        // Mode 3 keeps its number in the wanted-active field and mode 4 in the wanted-inactive
        // one, so the row's mode picks the field to compare.
        EXPECT_EQ(c.mode == 3 ? b_->wanted_active_num : b_->wanted_inactive_num, c.wanted);
        // A suspend of link 0 would stay under way and block the answer, because no event is
        // posted in this test. The rows can finish only because the moving link is the partner's,
        // which has no vdev here to suspend.
        EXPECT_TRUE(g_suspends.empty()) << "this chip's link stays active";
        auto ev = events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID);
        ASSERT_EQ(ev.size(), 1u) << "answered once the wanted links hold";
        host::wmi_mlo_link_set_active_resp r;
        const auto pl = ev[0].payload();
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(pl.data(), pl.size(), r));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.cur_active, c.cur);
        // Every valid link appears in one of the two bitmaps: with 0x1 active the answer must list
        // 0x2 as inactive, and with 0x3 active it must list none.
        EXPECT_EQ(r.cur_inactive, 0x3u & ~c.cur);
    }
}

TEST_F(MloLinkNum, ThePartnersLinkNamedAloneMovesThisChipsLinkInactiveFirst)
{
    two_links();
    start_from(false);
    // The IEEE ids equal the logical ids here, so the same bit names a link in the request, in the
    // manager's bitmaps and in the answer.
    mlomgr_link_prop e{};
    e.ieee_link_id = 0;
    ASSERT_EQ(mlomgr_set_link_props(b_, 0, &e), 0);
    e.ieee_link_id = 1;
    ASSERT_EQ(mlomgr_set_link_props(b_, 1, &e), 0);
    host::wmi_mlo_link_set_active a;
    a.force_mode = 3;
    memcpy(a.mld, kMld, 6);
    // Only the partner's link is named and only one is wanted, so link 1 is forced active (0x2)
    // and link 0 forced inactive (0x1). This is the opposite of the table above, where link 0 was
    // named and stayed.
    a.ieee_bitmap = {1u << 1};
    a.link_num = {1};
    ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
    run_timers();
    EXPECT_EQ(b_->force_active_bitmap, 0x2u);
    EXPECT_EQ(b_->force_inactive_bitmap, 0x1u);
    EXPECT_EQ(g_suspends, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID).empty()) << "answered with two links active";
    // Until this event the answer must wait, although the force bitmaps are final already: link 0
    // counts as active as long as its suspend runs, and the wanted number would not hold.
    mlo_link_sm_post(b_->links[0], MLO_LINK_EV_SUSPENDED);
    run_timers();
    auto ev = events(WMI_MLO_LINK_SET_ACTIVE_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_mlo_link_set_active_resp r;
    const auto pl = ev[0].payload();
    ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(pl.data(), pl.size(), r));
    EXPECT_EQ(r.ieee_form, 1u);
    EXPECT_EQ(r.ieee_active, 0x2u);
    EXPECT_EQ(r.ieee_inactive, 0x1u);
    EXPECT_EQ(r.cur_active, 0x2u);
    EXPECT_EQ(b_->cur_active_bitmap, 0x2u);
}

/* The force bitmaps each mode, control flag and reason leaves, from a
 * known accumulated state; the IEEE form names link 0 as IEEE link 4 and
 * the partner's link 1 as IEEE link 5.  Reason 3 suspends the links it
 * forces inactive at once: their properties are marked force-inactivated
 * and lose their valid bits, and this chip's vdev is suspended before any
 * state machine has run. */
TEST_F(MloLinkNum, ForceBitmapsFollowTheModeTheControlFlagsAndTheReason)
{
    two_links();
    // Control bits 0 and 1 empty the accumulated active or inactive set before the command's own
    // links are applied. Without them a command adds to what earlier commands left.
    const uint32_t clear_fa = 1u << 0, clear_fi = 1u << 1;
    // A named link is put in one set and taken out of the other. First row: active 0x2 plus link 0
    // gives 0x3, inactive 0x3 less link 0 gives 0x2. In mode 6 the first bitmap goes active and
    // the second inactive: IEEE bit 5 is logical link 1, hence 0x2, and IEEE bit 4 is link 0,
    // hence 0x1.
    const struct {
        const char *what;
        uint32_t mode, reason, ctrl;
        std::vector<uint32_t> ieee, ieee2; /* empty: the vdev form naming vdev 0 */
        uint32_t fa0, fi0, fa, fi;
        bool suspended_now;
    } cases[] = {
        {"active adds to the forced active, leaves the inactive", 1, 0, 0, {}, {}, 0x2, 0x3, 0x3, 0x2, false},
        {"active, control bit 0 clears the active first", 1, 0, clear_fa, {}, {}, 0x2, 0x0, 0x1, 0x0, false},
        {"active, control bit 1 clears the inactive first", 1, 0, clear_fi, {}, {}, 0x0, 0x2, 0x1, 0x0, false},
        {"inactive takes from the active, adds to the inactive", 2, 0, 0, {}, {}, 0x3, 0x2, 0x2, 0x3, false},
        {"inactive, both control bits", 2, 0, clear_fa | clear_fi, {}, {}, 0x3, 0x2, 0x0, 0x1, false},
        {"inactive for reason 3 suspends at once", 2, 3, 0, {}, {}, 0x0, 0x0, 0x0, 0x1, true},
        {"active and inactive", 6, 0, 0, {1u << 5}, {1u << 4}, 0x0, 0x2, 0x2, 0x1, false},
        {"active and inactive, control bit 0", 6, 0, clear_fa, {1u << 5}, {1u << 4}, 0x1, 0x0, 0x2, 0x1, false},
        {"active and inactive for reason 3", 6, 3, 0, {1u << 5}, {1u << 4}, 0x0, 0x0, 0x2, 0x1, true},
        {"no force with a bitmap takes only its links", 5, 0, 0, {1u << 4}, {}, 0x3, 0x3, 0x2, 0x2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start_from(true);
        mlomgr_link_prop e{};
        for (uint32_t i = 0; i < 2; i++) {
            // Set again for every row, because a row with reason 3 takes the valid bits from link
            // 0's properties. Writing them anew restores the state in which the next row must
            // start.
            e.ieee_link_id = (uint8_t)(4 + i);
            ASSERT_EQ(mlomgr_set_link_props(b_, i, &e), 0);
        }
        /* This chip's link as it was: not suspended. */
        wlan_vdev_mlo_set_suspended(ap_, 0);
        // Seeds the accumulated sets after start_from() has cleared them; the other way round the
        // seeds would be lost. The handler works from these sets and derives the effective bitmaps
        // that are compared below.
        b_->acc_force_active = c.fa0;
        b_->acc_force_inactive = c.fi0;
        host::wmi_mlo_link_set_active a;
        a.force_mode = c.mode;
        a.reason = c.reason;
        a.ctrl_flags = c.ctrl;
        memcpy(a.mld, kMld, 6);
        // The vdev bitmap is filled only when the row gives no IEEE bitmap, since its presence
        // decides which form the handler reads. Vdev 0 is logical link 0, so both forms can name
        // the same link.
        if (c.ieee.empty())
            a.vdev_bitmap = {1};
        a.ieee_bitmap = c.ieee;
        a.ieee_bitmap2 = c.ieee2;
        ASSERT_TRUE(cmd(WMI_MLO_LINK_SET_ACTIVE_CMDID, host::wmi_mlo_link_set_active_tlvs(a)));
        EXPECT_EQ(b_->force_active_bitmap, c.fa);
        EXPECT_EQ(b_->force_inactive_bitmap, c.fi);
        // Read before any timer has run. For reason 3 the suspended mark must come from the
        // command handler itself; in the other rows it must still be clear, even where link 0 is
        // forced inactive.
        EXPECT_EQ(wlan_vdev_mlo_test_flag2(ap_), c.suspended_now ? 1u : 0u);
        const mlomgr_link_prop &own = b_->props.e[0];
        EXPECT_EQ((own.flags & MLOMGR_PROP_F_FORCE_INACTIVE) != 0, c.suspended_now);
        EXPECT_EQ((own.flags & MLOMGR_PROP_F_VALID) != 0, !c.suspended_now);
        EXPECT_EQ((b_->props.valid_logical & 1u) != 0, !c.suspended_now);
        // The same property is marked in two id spaces, bit 0 by logical id and bit 4 by IEEE id.
        // Both have to go together, or a lookup by one id would still find a link that the other
        // no longer has.
        EXPECT_EQ((b_->props.valid_ieee & 1u << 4) != 0, !c.suspended_now);
        /* The partner's link is never suspended from here. */
        EXPECT_NE(b_->props.e[1].flags & MLOMGR_PROP_F_VALID, 0u);
        // Lets the moves that this row started run before start_from() writes the link state for
        // the next one.
        run_timers();
    }
}

/* ---- broadcast map, link removal, BSS parameters ---------------------------------------------------- */

TEST_F(MloCmd, BroadcastMapStoresOneOrTwoElementsAndRefusesThree)
{
    ap_up();
    // The record holds two elements, so 1 and 2 are taken, while 3 and also 0 are refused with a
    // log. The counts are not in rising order at the end, so that 0 is tried after maps were
    // stored.
    for (uint32_t n : {1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(n);
        // Cleared in every round. Otherwise the result of the round with two elements would still
        // be there when the one with three is checked.
        info_->update_flags = 0;
        info_->t2lm_count = 0;
        std::vector<host::wmi_mlo_t2lm_elem> el(n);
        for (uint32_t i = 0; i < n; i++) {
            el[i].control = 0x10u | i;
            el[i].exp_dur = 100 + i;
            // Each element fills a different entry with a different mask: element 0 has 0x3 in
            // entry 0, element 1 has 0x6 in entry 1. Elements stored in the wrong order or over
            // one another would be noticed.
            el[i].ieee_map[i] = (uint16_t)(0x3u << i);
        }
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(cmd(WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_ap_t2lm_tlvs(0, 0, el)));
        const bool stored = n == 1 || n == 2;
        EXPECT_EQ(info_->t2lm_count, stored ? n : 0u);
        // A stored map has to reach the air, so the handler asks for a beacon refresh and for a
        // new multi-link element. A refused one must ask for neither.
        EXPECT_EQ(info_->update_flags, stored ? (MLOMGR_UPD_BCN_REFRESH | MLOMGR_UPD_ML_IE) : 0u);
        EXPECT_EQ(logged(seq, "T2LM_DBG: resmgr_mlomgr_wmi_mlo_ap_vdev_t2lm_hdlr num_tid_to_link_map_ie_info = %d"),
                  stored ? 0u : 1u);
        for (uint32_t i = 0; stored && i < n; i++) {
            EXPECT_EQ(info_->t2lm[i].exp_dur, 100 + i);
            EXPECT_EQ(info_->t2lm[i].ieee_map[i], 0x3u << i);
        }
    }
}

TEST_F(MloCmd, LinkRemovalOfTheVdevsOwnLinkSetsTheUpdateFlags)
{
    ap_up();
    const uint8_t other[6] = {0x02, 0, 0, 0, 0, 9};
    // The elements are raw bytes. The control field 0x12 has type 2, reconfiguration, in its low
    // three bits, and bit 4 says that the MLD address follows; 0x01 has another type and is
    // refused at once. The common part's length byte 0x07 counts itself and the 6 address bytes.
    // The last rows end before the bytes their lengths promise, so the parser must check each
    // length against what is left.
    const struct {
        const char *what;
        std::vector<uint8_t> element;
        bool applied;
        const char *log;
        uint16_t running = 0, timer = 0; /* the removal count running before, and after */
    } cases[] = {
        {"own link with timer", host::wmi_mlo_reconfig_element(kMld, 0, kLink0, 20), true, nullptr, 0, 20},
        {"a shorter removal already running",
         host::wmi_mlo_reconfig_element(kMld, 0, kLink0, 20),
         true,
         nullptr,
         10,
         10},
        {"a longer removal running", host::wmi_mlo_reconfig_element(kMld, 0, kLink0, 20), true, nullptr, 30, 20},
        {"another link address",
         host::wmi_mlo_reconfig_element(kMld, 0, other, 20),
         false,
         "DYN_LINK_REM : parse_sta_profile : In-correct Link MAC Addr"},
        {"basic element",
         {0x01, 0x00, 0x07, 0, 0, 0, 0, 0, 0},
         false,
         "DYN_LINK_REM : parse_cmn_info : Invalid ML-IE %d"},
        {"control field only", {0x12, 0x00}, false, "DYN_LINK_REM : parsed_cmn_info has incorrect values"},
        {"MLD address cut short",
         {0x12, 0x00, 0x04, 2, 0x4D, 0x4C},
         false,
         "DYN_LINK_REM : parsed_cmn_info has incorrect values"},
        {"profile cut short",
         {0x12, 0x00, 0x07, 2, 0x4D, 0x4C, 0x44, 0, 0x31, 0x00, 0x09},
         false,
         "DYN_LINK_REM : parsed_sta_profile has incorrect values"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The starting value lets the refused rows prove that nothing was written: they must end
        // with exactly this flag, while an accepted row must end with exactly the seven bits
        // listed below.
        info_->update_flags = MLOMGR_UPD_REMOVAL_DONE;
        info_->removal_tbtt = c.running;
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(cmd(WMI_MLO_VDEV_RECONFIG_CMDID, host::wmi_mlo_reconfig_tlvs(0, c.element)));
        if (c.applied) {
            EXPECT_EQ(info_->update_flags, 0x8u | 0x20u | 0x40u | 0x80u | 0x2000u | 0x40000u | 0x200000u);
            // The shorter of the running and the new count wins, and 0 means that none is running:
            // 0 and 20 give 20, 10 and 20 stay at 10, 30 and 20 become 20. A repeated command can
            // therefore bring a removal forward but not put it off.
            EXPECT_EQ(info_->removal_tbtt, c.timer);
        } else {
            EXPECT_EQ(info_->update_flags, MLOMGR_UPD_REMOVAL_DONE);
            EXPECT_EQ(logged(seq, c.log), 1u);
        }
    }
}

TEST_F(MloCmd, BssParametersUpdateTheLinksTheirIeeeIdsName)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    mlomgr_link_prop e{};
    // The entries are matched by IEEE id. Id 5 leads to logical link 0; id 9 matches no link and
    // is passed over without a log, so just one log is expected for the two entries.
    e.ieee_link_id = 5;
    ASSERT_EQ(mlomgr_set_link_props(b, 0, &e), 0);
    const std::vector<host::wmi_mlo_bss_entry> entries = {
        {5, 5180, 5190, 0, 0x4B}, /* link 0 (PHY mode kept to 6 bits) */
        {9, 2437, 2437, 0, 3},    /* names no link */
    };
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(cmd(WMI_MLO_SET_BSS_PARAMS_CMDID, host::wmi_mlo_bss_params_tlvs(kMld, entries)));
    EXPECT_EQ(b->props.e[0].chan_mhz, 5180u);
    EXPECT_EQ(b->props.e[0].cfreq1, 5190u);
    // The PHY mode is the low 6 bits of the entry: 0x4B & 0x3F = 0x0B. The bits above it must not
    // end up in the stored mode.
    EXPECT_EQ(b->props.e[0].phy_mode, 0x0Bu);
    EXPECT_EQ(logged(seq,
                     "mlomgr_wmi_set_bss_params: ml_link_id %d, ieee_link_id %d, mhz = %d, cfreq1 = %d, "
                     "cfreq2 = %d, phymode %d"),
              1u);
    const uint8_t nobody[6] = {0x02, 1, 2, 3, 4, 5};
    ASSERT_TRUE(cmd(WMI_MLO_SET_BSS_PARAMS_CMDID, host::wmi_mlo_bss_params_tlvs(nobody, entries)));
    EXPECT_EQ(logged(seq, "mlomgr_wmi_set_bss_params: ml_bss is NULL, ap_mld_mac 0x%x"), 1u);
}

/* ---- a peer's TID-to-link map --------------------------------------------------------------------- */

class MloPeerMap : public MloCmd {
protected:
    // The station whose maps the commands change. It is made on vdev 0 and bound to ML peer 5 with
    // link index 0, so bit 0 of a link mask means this chip's link in the tables below.
    wlan_peer *sta_ = nullptr;
    void prepare() override { peer_stand_in::install(); }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        MloCmd::SetUp();
        if (HasFatalFailure())
            return;
        ap_up();
        sta_ = peer_stand_in::create(ap_, kSta);
        ASSERT_NE(sta_, nullptr);
        /* The WAL's side is not in this test: what the map leaves open
         * and blocks is read from the manager's record. */
        sta_->wal_peer_ptr = nullptr;
        // The set-up as an association would bring it. is_assoc marks this link as the one the
        // station associated on. A peer without an ML peer would leave the map handlers nothing to
        // work on, hence the check of the result.
        mlomgr_peer_setup su{};
        memcpy(su.mld_addr, kStaMld, 6);
        su.is_assoc = 1;
        su.ml_peer_id = 5;
        su.link_idx = 0;
        ASSERT_NE(mlomgr_wlan_ml_peer_setup(sta_, &su), nullptr);
    }
    static constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x44};
};

TEST_F(MloPeerMap, EntriesLeaveTheTidsOfThisLinkOpenAndBlockTheOthers)
{
    using host::wmi_mlo_t2l_entry;
    // Downlink uses the bit of the TID itself. Uplink uses one bit for each access category: TID 1
    // (background) 25, TID 3 (best effort) 26, TID 4 (video) 27, TID 6 (voice) 28. The direction
    // is 0 for downlink, 1 for uplink, 2 for both. A default mapping opens both, even though its
    // row gives direction 0. A mask without bit 0 blocks the TID on this link.
    const struct {
        const char *what;
        uint32_t entry;
        uint32_t mapped, unmapped;
    } cases[] = {
        {"downlink on this link", wmi_mlo_t2l_entry(0, 0, false, 0x1), 1u << 0, 0},
        {"uplink elsewhere: the category of TID 1", wmi_mlo_t2l_entry(1, 1, false, 0x2), 0, 1u << 25},
        {"both directions here", wmi_mlo_t2l_entry(4, 2, false, 0x3), 1u << 4 | 1u << 27, 0},
        {"default mapping", wmi_mlo_t2l_entry(6, 0, true, 0), 1u << 6 | 1u << 28, 0},
        {"both directions elsewhere", wmi_mlo_t2l_entry(3, 2, false, 0x4), 0, 1u << 3 | 1u << 26},
        {"TID 9 is ignored", wmi_mlo_t2l_entry(9, 2, false, 0x1), 0, 0},
        {"TID 31 is ignored", wmi_mlo_t2l_entry(31, 0, true, 0), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, {c.entry})));
        // The record describes the last command only: each row expects just its own bits although
        // earlier rows set others, so the handler has to start from empty masks.
        EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_mapped, c.mapped);
        EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_unmapped, c.unmapped);
        EXPECT_EQ(logged(seq, "T2L_DBG: tid_num %d, dir %d, link_map_mask %d, def_map %d "), 1u);
        // The TID is in the low five bits of the entry, so values up to 31 can arrive while only 0
        // to 7 exist. Such an entry is still logged like the others and then left out.
        EXPECT_EQ(logged(seq, "T2L_DBG: tid_num %d not mapped, entry ignored"), (c.entry & 0x1Fu) >= 8 ? 1u : 0u);
    }
    /* All of them at once: the union. */
    std::vector<uint32_t> all;
    uint32_t mapped = 0, unmapped = 0;
    for (const auto &c : cases) {
        // No TID is open in one row and blocked in another, so the order of the entries in the
        // combined command does not affect the expected unions.
        all.push_back(c.entry);
        mapped |= c.mapped;
        unmapped |= c.unmapped;
    }
    ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, all)));
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_mapped, mapped);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_unmapped, unmapped);
}

/* The WAL's per-TID link masks of the station's multi-link peer: each
 * entry's TID takes the entry's mask, a default mapping every link (15);
 * TIDs no entry names keep theirs, and a TID of 8 or more touches none. */
TEST_F(MloPeerMap, EntriesSetTheTidsLinkMasksOfTheWalsMultiLinkPeer)
{
    mlomgr_ml_peer *mp = static_cast<mlomgr_ml_peer *>(sta_->ml_peer);
    ASSERT_NE(mp, nullptr);
    // Static objects keep their contents between runs within one process, so both are cleared here
    // before they are filled. The pointer to them is taken out of the ML peer at the end, before
    // the manager is reset.
    static wal_ml_peer ml;
    static wal_ml_peer_mlo mlo;
    memset((void *)&ml, 0, sizeof(ml));
    memset((void *)&mlo, 0, sizeof(mlo));
    /* A mark no map gives, to tell the TIDs left alone. */
    memset(mlo.tid_link_mask, 0x5A, sizeof(mlo.tid_link_mask));
    ml.mlo = &mlo;
    ml.links[0].link_word = WAL_ML_LINK_VALID;
    wal_ml_peer *saved = mp->wal_ml;
    mp->wal_ml = &ml;
    using host::wmi_mlo_t2l_entry;
    ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID,
                    host::wmi_mlo_peer_t2lm_tlvs(kSta,
                                                 0,
                                                 {wmi_mlo_t2l_entry(0, 0, false, 0x1),
                                                  wmi_mlo_t2l_entry(2, 1, false, 0x6),
                                                  wmi_mlo_t2l_entry(5, 2, true, 0x2),
                                                  wmi_mlo_t2l_entry(7, 2, false, 0x0),
                                                  wmi_mlo_t2l_entry(8, 2, false, 0x3),
                                                  wmi_mlo_t2l_entry(12, 0, true, 0x0)})));
    // TID 2 takes 0x6 although its entry is for one direction only, since there is one mask per
    // TID. TID 5 gets 15 because the default mapping overrides its mask of 0x2, and TID 7 gets the
    // 0 it was given. 0x5A marks those that no entry names; the entries for 8 and 12 would lie
    // past the 8 masks.
    const uint8_t want[8] = {0x1, 0x5A, 0x6, 0x5A, 0x5A, 15, 0x5A, 0x0};
    for (uint32_t t = 0; t < 8; t++)
        EXPECT_EQ(mlo.tid_link_mask[t], want[t]) << "TID " << t;
    mp->wal_ml = saved;
}

TEST_F(MloPeerMap, ALinkPriorityRecordReachesTheWalAndAnUnknownPeerNothing)
{
    host::wmi_mlo_link_prio prio;
    // The links are listed in order of priority, hardware link 1 before 0. The command carries no
    // map entries, so the record alone must be enough to reach the WAL.
    prio.num_links = 2;
    prio.hw_link[0] = 1;
    prio.hw_link[1] = 0;
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, {}, &prio)));
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_prio_cfgs, 1u);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_tx_updates, 0u);
    // The first command leaves the flags at 0 and only configures the priority. With the two low
    // bits set the second one also updates the transmit side, so one counter reaches 2 and the
    // other 1.
    prio.flags = 1u | 1u << 1;
    ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_peer_t2lm_tlvs(kSta, 0, {}, &prio)));
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_prio_cfgs, 2u);
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_tx_updates, 1u);
    EXPECT_EQ(
        logged(seq, "tlt_dbg_host: wmi_hldr: sw_peer_id=%u, num_links=%u, link_priority=%u:%u:%u, tlt_bitmap=0x%x"),
        2u);
    const uint8_t nobody[6] = {0x02, 9, 9, 9, 9, 9};
    // The flags are still set, so only the unknown address can keep the counter at 2.
    ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID, host::wmi_mlo_peer_t2lm_tlvs(nobody, 0, {}, &prio)));
    EXPECT_EQ(resmgr_mlomgr_wmi_state_get()->t2l_prio_cfgs, 2u);
}

/* A station vdev's access point (a peer of kind 1), the link of ML peer
 * 6 on this chip's link 0, its partner's link 1 known to the ML peer and
 * link 2 not: a map whose links leave the primary link (link 0) moves the
 * multicast link to the highest link of the map the ML peer has; a map
 * keeping the primary, or naming every link, or naming only links the ML
 * peer does not have, leaves it.  An access point's station (kind 0)
 * never moves it. */
TEST_F(MloPeerMap, TheMulticastLinkMovesToTheHighestLinkOfTheMapThePeerHas)
{
    /* Room for both ML peers: the access point's station again, then the
     * station vdev's access point. */
    mlomgr_ml_peer_pool_init(4);
    mlomgr_peer_setup own{};
    memcpy(own.mld_addr, kStaMld, 6);
    own.is_assoc = 1;
    own.ml_peer_id = 5;
    ASSERT_NE(mlomgr_wlan_ml_peer_setup(sta_, &own), nullptr);
    // A second vdev in station mode, on the same hardware link 0 but with its own MLD address. It
    // gets an ML BSS of its own, apart from the access point's; the missing access-point flag in
    // the link's parameters makes it a station's.
    wlan_vdev *sv = created(2, WLAN_IC_OPMODE_STA);
    ASSERT_NE(sv, nullptr);
    mlomgr_vdev_mlo_info *si = mlomgr_alloc_vdev_mlo_info(2);
    ASSERT_NE(si, nullptr);
    const uint8_t sta_mld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x77};
    memcpy(si->mld_addr, sta_mld, 6);
    si->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    sv->mlo_ctx = si;
    mlomgr_link_params p{};
    p.vdev_id = 2;
    p.opmode = WLAN_IC_OPMODE_STA;
    p.hw_link_id = 0;
    memcpy(p.mld_addr, sta_mld, 6);
    const uint8_t sta_link[6] = {0x02, 0x0A, 0xF5, 0x10, 0x30, 0x02};
    memcpy(p.link_addr, sta_link, 6);
    p.flags = MLOMGR_CREATE_F_LOCAL;
    mlomgr_ml_link *l = mlomgr_create_link(&p, nullptr);
    ASSERT_NE(l, nullptr);
    si->link = l;
    si->link_info = l;
    si->ml_bss = l->ml_bss;
    const uint8_t ap_addr[6] = {0x02, 0x0A, 0xF5, 0x10, 0x40, 0x01};
    wlan_peer *bss_peer = peer_stand_in::create(sv, ap_addr);
    ASSERT_NE(bss_peer, nullptr);
    bss_peer->wal_peer_ptr = nullptr;
    mlomgr_peer_setup su{};
    const uint8_t ap_mld[6] = {0x02, 0x41, 0x50, 0x4D, 0x00, 0x06};
    memcpy(su.mld_addr, ap_mld, 6);
    su.is_assoc = 1;
    su.ml_peer_id = 6;
    // Link index 0 makes this chip's link the first of the ML peer. Together with the partner's
    // entry 1 filled below, the ML peer then has links 0 and 1, and link 2 stays unknown.
    su.link_idx = 0;
    mlomgr_ml_peer *mp = mlomgr_wlan_ml_peer_setup(bss_peer, &su);
    ASSERT_NE(mp, nullptr);
    /* The partner's link of the access point MLD, as its association told. */
    mp->links[1].flags = MLOMGR_PEER_LINK_F_VALID;
    mp->links[1].hw_link_id = 1;
    const char kMove[] = "mcast_link:link_map_mask:0x%x pri_link_id:%d mcast_link_id:%d new_mcast_link_id:%d "
                         "cur_link_id:%d";
    using host::wmi_mlo_t2l_entry;
    // The new link is the highest one found both in the mask and in the ML peer: mask 0x6 names 1
    // and 2, the peer has 0 and 1, so 1 is taken. Mask 0x4 leaves no link in common and mask 0x3
    // contains the primary link 0, so neither moves anything.
    const struct {
        const char *what;
        const uint8_t *mac;
        uint32_t flags, mask;
        int new_link; /* -1: no move */
    } cases[] = {
        {"the map leaves the primary for link 1", ap_addr, 0, 0x2, 1},
        {"links 1 and 2: the ML peer has only 1", ap_addr, 0, 0x6, 1},
        {"only link 2, which the ML peer lacks", ap_addr, 0, 0x4, -1},
        {"the map keeps the primary", ap_addr, 0, 0x3, -1},
        {"every link counts (flags bit 7)", ap_addr, 1u << 7, 0x2, -1},
        {"an access point's station", kSta, 0, 0x2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        // An entry for TID 0, uplink, without default mapping. Only the mask and the flags vary,
        // so they and the kind of peer are what decides.
        ASSERT_TRUE(cmd(WMI_MLO_PEER_TID_TO_LINK_MAP_CMDID,
                        host::wmi_mlo_peer_t2lm_tlvs(c.mac, c.flags, {wmi_mlo_t2l_entry(0, 1, false, c.mask)})));
        const std::vector<log_rec> moves = logs_since(seq, kMove);
        if (c.new_link < 0) {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        ASSERT_EQ(moves.size(), 1u);
        ASSERT_EQ(moves[0].args.size(), 5u);
        EXPECT_EQ(moves[0].args[0], c.mask);
        EXPECT_EQ(moves[0].args[1], 0u);                  /* the primary link */
        // The second moving row expects this value too, so the first row's request did not leave a
        // multicast link recorded in the ML peer.
        EXPECT_EQ(moves[0].args[2], MLOMGR_PRIMARY_NONE); /* no multicast link before */
        EXPECT_EQ(moves[0].args[3], (uint32_t)c.new_link);
        EXPECT_EQ(moves[0].args[4], 0u); /* this chip's link */
    }
    sv->mlo_ctx = nullptr;
}

TEST_F(MloCmd, MigrationEntriesReachTheWalWithTheMacsHardwareLink)
{
    ap_up();
    const char kNoPeer[] = "PRI_UMAC_MIG : WMI_CMD : There is no ml_peer with ml_peer_id %d";
    const uint32_t before = wlan_log_mem_written();
    /* No multi-link peer of these ids in this device: the WAL refuses each. */
    ASSERT_TRUE(cmd(WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID, host::wmi_mlo_umac_mig_tlvs(0, {{7, 1}, {8, 9}, {9, 0}})));
    EXPECT_EQ(logged(before, kNoPeer), 3u);
    /* A vdev without its multi-link record: nothing reaches the WAL. */
    info_->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
    // The log position is taken anew, so that the three refusals above do not count for the
    // command sent without the multi-link flag.
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(cmd(WMI_MLO_PRIMARY_UMAC_MIGRATION_CMDID, host::wmi_mlo_umac_mig_tlvs(0, {{7, 1}})));
    EXPECT_EQ(logged(seq, "PRI_UMAC_MIG : WMI_CMD : wlan_vdev/vdev_mlo_info NULL"), 1u);
    EXPECT_EQ(logged(seq, kNoPeer), 0u);
}

TEST_F(MloCmd, BssParametersTakeAtMostFourLinks)
{
    ap_up();
    mlomgr_ml_bss *b = bss();
    mlomgr_link_prop e{};
    e.ieee_link_id = 5;
    ASSERT_EQ(mlomgr_set_link_props(b, 0, &e), 0);
    // Four entries that name no link fill the limit, and the fifth alone would change link 0. The
    // channel staying 0 shows that the limit counts entries received, not entries matched.
    std::vector<host::wmi_mlo_bss_entry> entries(4, {9, 2412, 2412, 0, 3});
    entries.push_back({5, 5745, 5745, 0, 10}); /* the fifth names link 0 but is beyond the four */
    ASSERT_TRUE(cmd(WMI_MLO_SET_BSS_PARAMS_CMDID, host::wmi_mlo_bss_params_tlvs(kMld, entries)));
    EXPECT_EQ(b->props.e[0].chan_mhz, 0u);
}

/* ---- partner messages ---------------------------------------------------------------------------- */

TEST_F(MloCmd, PartnerVdevStartGrowsTheMlBssWithAnInactiveForeignLink)
{
    ap_up();
    setup();
    partner_link1();
    mlomgr_ml_bss *b = bss();
    EXPECT_EQ(b->valid_link_bitmap, 0x3u);
    // The link is found by its hardware id and holds the sender's vdev number 3. It must not carry
    // the local flag, because that number means nothing in this chip's vdev table.
    mlomgr_ml_link *l = mlomgr_find_link_by_hw_link_id(b, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->current, 0u);
    EXPECT_EQ(l->flags & MLOMGR_LINK_F_LOCAL, 0u);
    EXPECT_EQ(l->vdev_id, 3u);
    // The counters are indexed by message type; 31 is the vdev start.
    EXPECT_EQ(mlomgr_ipc_stats_get()->handled[31], 1u);
}

TEST_F(MloCmd, PartnerMessagesWithFieldsOutOfRangeAreDroppedAndCounted)
{
    ap_up();
    setup();
    using namespace mlo_partner;
    // The messages are copied from one another: the first has no link address, the second gets an
    // address but claims this chip's hardware link 0, and the third claims link 4, which no chip
    // of the group serves.
    vdev_start zero_addr;
    zero_addr.hw_link_id = 1;
    memcpy(zero_addr.mld, kMld, 6);
    vdev_start own_link = zero_addr;
    own_link.hw_link_id = 0;
    memcpy(own_link.link_addr, kLink1, 6);
    vdev_start outside = own_link;
    outside.hw_link_id = 4;
    // The length is given apart from the message, because the receiver must trust neither. 68
    // bytes is a whole message; 20 cuts a vdev start short and 3 does not even cover the header.
    // For the maps, the element index has to be below the count, and the count at most 2.
    const struct {
        const char *what;
        msg m;
        uint32_t len;
    } cases[] = {
        {"zero link address", vdev_start_msg(zero_addr, 1, 0), 68},
        {"this chip's link", vdev_start_msg(own_link, 0, 0), 68},
        {"a link outside the group", vdev_start_msg(outside, 4, 0), 68},
        {"short vdev start", vdev_start_msg(zero_addr, 1, 0), 20},
        {"peer delete of link index 4", peer_delete_msg(7, 4, 1, 0), 68},
        {"EMLSR of link index 5", emlsr_msg(7, 1, 5, 10, 20, 1, 0), 68},
        {"map element 2 of 2", t2lm_msg(0, 2, 2, 0, 0, 1, 0), 68},
        {"map of three elements", t2lm_msg(0, 0, 3, 0, 0, 1, 0), 68},
        {"association for no vdev", assoc_msg({{2, 3, 4, 5, 6, 7}, 3, 9, 1, 2, 30, false, 3}, 1, 0), 68},
        {"header only", header(33, 1, 0), 3},
    };
    uint32_t dropped = mlomgr_ipc_stats_get()->dropped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wal_soc *soc = wal_soc_get();
        soc->mlo_ipc_rx_hook(soc->mlo_ipc_rx_ctx, c.m.data(), c.len);
        // The expected number rises by one with every row, so a message that is counted twice or
        // not at all fails in its own row.
        EXPECT_EQ(mlomgr_ipc_stats_get()->dropped, ++dropped);
    }
    EXPECT_EQ(bss()->valid_link_bitmap, 0x1u);
    /* An unknown type is ignored, not dropped. */
    partner(header(40, 1, 0));
    // Two counters keep two cases apart: a known type with bad fields is dropped, while a type
    // this chip does not know, here 40, is ignored.
    EXPECT_EQ(mlomgr_ipc_stats_get()->ignored, 1u);
    EXPECT_EQ(mlomgr_ipc_stats_get()->dropped, dropped);
}

TEST_F(MloCmd, PartnerLinkDeleteRemovesThisChipsRecordOfTheSendersLink)
{
    const uint8_t other_mld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x99};
    /* The partner's own primary link is its local link 1, which is never
     * this chip's primary (link 0): the delete goes by the sender's link. */
    const struct {
        const char *what;
        mlo_partner::msg m;
        uint32_t valid_after;
        bool dropped;
    } cases[] = {
        {"the partner's delete of its own link", mlo_partner::link_delete_msg(1, 1, kMld, 1, 0), 0x1u, false},
        {"a primary field naming nothing", mlo_partner::link_delete_msg(1, 15, kMld, 1, 0), 0x1u, false},
        {"another chip's link than the sender's", mlo_partner::link_delete_msg(1, 1, kMld, 2, 0), 0x3u, true},
        {"this chip's own link", mlo_partner::link_delete_msg(0, 1, kMld, 0, 0), 0x3u, true},
        {"an ML BSS this chip does not have", mlo_partner::link_delete_msg(1, 1, other_mld, 1, 0), 0x3u, false},
    };
    ap_up();
    setup();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        /* Each case starts from the partner's link recorded again. */
        partner_link1();
        // The primary link is worked out on request and not by the partner's vdev start. Choosing
        // it here makes this chip's link 0 the primary, which differs from the primary field of 1
        // in the partner's messages.
        mlomgr_update_primary_link(bss());
        ASSERT_EQ(mlomgr_primary_hw_link_id(bss()), 0u);
        ASSERT_EQ(bss()->valid_link_bitmap, 0x3u);
        // The difference is compared because the counter runs on through the rows, two of which
        // are dropped.
        const uint32_t dropped = mlomgr_ipc_stats_get()->dropped;
        partner(c.m);
        EXPECT_EQ(bss()->valid_link_bitmap, c.valid_after);
        EXPECT_EQ(mlomgr_ipc_stats_get()->dropped - dropped, c.dropped ? 1u : 0u);
        EXPECT_NE(bss()->links[0], nullptr) << "the local link stays";
        if (c.valid_after == 0x1u)
            EXPECT_EQ(mlomgr_find_link_by_hw_link_id(bss(), 1), nullptr);
    }
}

TEST_F(MloCmd, TheLocalLinksDeleteGoesToEachPartnerLinkOnAnotherChip)
{
    // Room from which the message rings to the partner are taken, set up both as an arena and as a
    // memory region. It is static because of its size and because the rings refer to it until the
    // region is reset at the end.
    alignas(64) static uint8_t ring_mem[256u << 10];
    cmnos_allocram_arena_set(14, ring_mem, sizeof(ring_mem), 8, 14);
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)ring_mem, sizeof(ring_mem));
    ap_up();
    setup();
    partner_link1();
    mlomgr_update_primary_link(bss());
    /* The vdev's WAL pdev, whose producer table the far end fills. */
    static wal_pdev wp;
    memset(&wp, 0, sizeof(wp));
    wp.mac_id = ap_->mac_id;
    wal_soc *soc = wal_soc_get();
    // The soc outlives the test, so its number of pdevs and its whole table are saved before the
    // test's own pdev is put in, and put back at the end. The number must be at least the MAC's
    // index plus one for the lookup below to find it.
    const uint32_t saved_n = soc->num_pdevs;
    wal_pdev *saved[WAL_SOC_MAX_PDEVS];
    memcpy(saved, soc->pdevs, sizeof(saved));
    soc->num_pdevs = ap_->mac_id + 1;
    soc->pdevs[ap_->mac_id] = &wp;
    wal_pdev *pdev = wal_soc_get_pdev(ap_->mac_id);
    ASSERT_EQ(pdev, &wp);
    mlo_ipc_test::far_end far;
    // Has to be open before the delete is sent: the sender looks for the producer that the far end
    // enters in the pdev's table. It is closed again while that pdev is still in the soc's table.
    far.open(pdev, MLOMGR_IPC_KIND, 1);
    resmgr_mlomgr_link_delete_ipc(ap_);
    const auto got = far.take();
    ASSERT_EQ(got.size(), 1u) << "one message to the one partner link";
    /* To hardware link 1 from the WAL's own link: the link being deleted
     * (hardware link 0), the primary link, the MLD address. */
    const uint8_t src = (uint8_t)(wal_mlo_own_link() & 7u);
    // Byte 0 is the message type, 32. After the four bytes of the header come the deleted link and
    // the primary link, two zero bytes and the six bytes of the MLD address. Everything after them
    // must be zero, so that no old memory contents travel to the partner.
    const std::vector<uint8_t> golden = {
        32, 0x02, src, 0, 0, (uint8_t)mlomgr_primary_hw_link_id(bss()), 0, 0, 0x02, 0x4D, 0x4C, 0x44, 0x00, 0x31};
    ASSERT_GE(got[0].size(), golden.size());
    EXPECT_EQ(std::vector<uint8_t>(got[0].begin(), got[0].begin() + (long)golden.size()), golden);
    for (size_t i = golden.size(); i < got[0].size(); i++)
        EXPECT_EQ(got[0][i], 0u) << i;
    /* It is the message a partner's own delete builds. */
    EXPECT_EQ(got[0], mlo_partner::link_delete_msg(0, mlomgr_primary_hw_link_id(bss()), kMld, src, 1));
    /* A partner link sends nothing; neither does a vdev without a link. */
    info_->link = bss()->links[1];
    resmgr_mlomgr_link_delete_ipc(ap_);
    info_->link = nullptr;
    resmgr_mlomgr_link_delete_ipc(ap_);
    resmgr_mlomgr_link_delete_ipc(nullptr);
    EXPECT_TRUE(far.take().empty());
    far.close();
    soc->num_pdevs = saved_n;
    memcpy(soc->pdevs, saved, sizeof(saved));
    platform_mem_region_reset();
}

TEST_F(MloCmd, PartnerAssociationFillsTheLinkRecordAndItsDeleteMarksIt)
{
    ap_up();
    setup();
    partner_link1();
    // The sender's link index 1 picks the entry of the ML peer that is filled, and its hardware
    // link comes from the sender of the message. The destination vdev 0 leads to the ML BSS. The
    // ML peer is created by this message, as the station never associated on this chip.
    mlo_partner::assoc a;
    memcpy(a.mld, kStaMld, 6);
    a.ml_peer_id = 12;
    a.sender_sw_peer_id = 40;
    a.src_idx = 1;
    a.dest_vdev = 0;
    a.anchor = true;
    partner(mlo_partner::assoc_msg(a, 1, 0));
    mlomgr_ml_peer *mp = mlomgr_find_ml_peer_by_id(12, kStaMld);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->ml_bss, bss());
    // A reference into the ML peer, so the checks after each delete read the present state of the
    // entry.
    const mlomgr_ml_peer_link &l = mp->links[1];
    EXPECT_EQ(l.flags, MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_ANCHOR);
    EXPECT_EQ(l.hw_link_id, 1u);
    EXPECT_EQ(l.deleted, 0u);
    EXPECT_EQ(mp->link_cnt, 1u);
    /* A delete from another link than the record's does nothing. */
    partner(mlo_partner::peer_delete_msg(12, 1, 2, 0));
    EXPECT_EQ(l.deleted, 0u);
    partner(mlo_partner::peer_delete_msg(12, 1, 1, 0));
    EXPECT_EQ(l.deleted, 1u);
    EXPECT_EQ(mp->link_cnt, 0u);
}

/* A partner's EMLSR mode of an ML peer (type 46): the peer keeps the mode
 * and both delays, and the WAL's multi-link peer takes them: its EMLSR
 * word the mode and the delays, this chip's own link the EMLSR bit, the
 * partner's link left as it was.  Delays wider than their fields keep
 * their low bits; an ML peer id nobody has changes nothing. */
TEST_F(MloCmd, PartnerEmlsrModeStoresTheDelaysAndAppliesTheModeToThisChipsLink)
{
    ap_up();
    setup();
    partner_link1();
    mlo_partner::assoc a;
    memcpy(a.mld, kStaMld, 6);
    a.ml_peer_id = 12;
    a.sender_sw_peer_id = 40;
    a.src_idx = 1;
    a.dest_vdev = 0;
    partner(mlo_partner::assoc_msg(a, 1, 0));
    mlomgr_ml_peer *mp = mlomgr_find_ml_peer_by_id(12, kStaMld);
    ASSERT_NE(mp, nullptr);
    static wal_ml_peer ml;
    memset((void *)&ml, 0, sizeof(ml));
    /* This chip's link of the ML BSS is hardware link 0, the partner's 1. */
    const uint32_t own = 0, other = 1;
    // The hardware link id in each word is how the manager tells its own link from the partner's,
    // so both entries need it along with the valid bit.
    ml.links[0].link_word = WAL_ML_LINK_VALID | own << WAL_ML_LINK_HW_SHIFT;
    ml.links[1].link_word = WAL_ML_LINK_VALID | other << WAL_ML_LINK_HW_SHIFT;
    wal_ml_peer *saved = mp->wal_ml;
    mp->wal_ml = &ml;
    // The mode and the delays carry over from row to row. The padding field has 16 bits and the
    // transition field 9, so 0x1FFFF becomes 0xFFFF and 0x3FF becomes 0x1FF. The last row names an
    // unknown ML peer and therefore expects the values of the row before it.
    const struct {
        const char *what;
        uint32_t id, mode, pad, trans;
        uint32_t want_mode, want_pad, want_trans;
    } cases[] = {
        {"on with both delays", 12, 1, 32, 64, 1, 32, 64},
        {"off keeps the delays it is told", 12, 0, 5, 7, 0, 5, 7},
        {"delays wider than their fields", 12, 1, 0x1FFFFu, 0x3FFu, 1, 0xFFFFu, 0x1FFu},
        {"an ML peer id nobody has", 13, 0, 1, 1, 1, 0xFFFFu, 0x1FFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        partner(mlo_partner::emlsr_msg(c.id, c.mode, 1, c.pad, c.trans, 1, 0));
        // Logged for the unknown id as well, so the log comes whether or not the ML peer was
        // found.
        EXPECT_EQ(logged(seq, "MLO_MGR_DBG resmgr_mlomgr_peer_emlsr_mode_hdlr ml_peer_id %d ml_peer 0x%x"), 1u);
        EXPECT_EQ(mp->emlsr_mode, c.want_mode);
        EXPECT_EQ(mp->emlsr_padding, c.want_pad);
        EXPECT_EQ(mp->emlsr_transition, c.want_trans);
        EXPECT_EQ(ml.emlsr & 1u, c.want_mode);
        EXPECT_EQ((ml.emlsr >> WAL_ML_EMLSR_PAD_SHIFT) & WAL_ML_EMLSR_PAD_MASK, c.want_pad);
        EXPECT_EQ((ml.emlsr >> WAL_ML_EMLSR_TRANS_SHIFT) & WAL_ML_EMLSR_TRANS_MASK, c.want_trans);
        EXPECT_EQ((ml.links[0].link_word & WAL_ML_LINK_EMLSR) != 0, c.want_mode != 0);
        // Checked in every row: the bit of the partner's link is never set from here, not even
        // while the mode is on.
        EXPECT_EQ(ml.links[1].link_word & WAL_ML_LINK_EMLSR, 0u);
    }
    // The ML peer must not keep a pointer to the test's own object when the manager is taken down.
    mp->wal_ml = saved;
}

TEST_F(MloCmd, PartnerCriticalUpdatesSetTheSendersEntry)
{
    ap_up();
    setup();
    partner_link1();
    // The partner entries are indexed by the logical id of the sender's link, not by its hardware
    // id, so the index is looked up.
    const uint32_t idx = mlomgr_find_link_by_hw_link_id(bss(), 1)->link_id;
    const struct {
        uint8_t flags;
        uint16_t expect_cu;
        const char *log;
    } cases[] = {
        {MLOMGR_CU_CSA, MLOMGR_CU_F_CSA, "MLO_CSA : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d"},
        {MLOMGR_CU_QUIET,
         MLOMGR_CU_F_QUIET,
         "MLO_QUIET : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d"},
        {MLOMGR_CU_LINK_REMOVAL,
         MLOMGR_CU_F_LINK_REMOVAL,
         "DYN_LINK_REM : resmgr_mlomgr_vdev_mlo_cu_sync_hdlr : elapsed TBTT Reset vdev-%d"},
        {MLOMGR_CU_COUNTDOWN, MLOMGR_CU_F_COUNTDOWN, nullptr},
        {MLOMGR_CU_BCN_UPDATE, 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        // Counters of 9 and no flags: a new announcement has to raise its own flag and no other.
        // The count-down flag raises its bit without a log, and a beacon update raises none and
        // asks for a refresh of this vdev's beacon instead.
        info_->partner[idx] = {0, 9, 9, 9};
        info_->update_flags = 0;
        mlo_partner::cu m;
        m.vdev_id = 3;
        m.flags = c.flags;
        const uint32_t seq = wlan_log_mem_written();
        partner(mlo_partner::cu_msg(m, 1, 0));
        EXPECT_EQ(info_->partner[idx].cu_flags, c.expect_cu);
        if (c.log != nullptr)
            EXPECT_EQ(logged(seq, c.log), 1u);
        EXPECT_EQ(info_->update_flags, c.flags == MLOMGR_CU_BCN_UPDATE ? MLOMGR_UPD_BCN_REFRESH : 0u);
    }
    /* Count-down over clears the running flag. */
    info_->partner[idx].cu_flags = MLOMGR_CU_F_COUNTDOWN | MLOMGR_CU_F_CSA;
    // The end of a count-down takes away only the count-down bit. The channel switch flagged
    // beside it has its own end and must go on.
    mlo_partner::cu over;
    over.vdev_id = 3;
    over.flags = MLOMGR_CU_COUNTDOWN_OVER;
    partner(mlo_partner::cu_msg(over, 1, 0));
    EXPECT_EQ(info_->partner[idx].cu_flags, MLOMGR_CU_F_CSA);
}

TEST_F(MloCmd, PartnerMapIsAppliedOnlyOnAnUpVdevWhoseMapIsNotApplied)
{
    ap_up();
    setup();
    const struct {
        bool up, applied;
        // The first row stores the map, the other two are refused for one reason each: the vdev is
        // down, or a map is already applied.
        uint32_t expect_count;
    } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.up * 2 + c.applied);
        info_->t2lm_count = 0;
        info_->map_present = c.applied ? MLOMGR_T2LM_F_APPLIED : 0u;
        if (c.up)
            ap_->vdev_state |= WLAN_VDEV_STATE_UP;
        else
            ap_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
        // Element 0 of 1, with control 0x10 and a duration of 77. The duration is checked after
        // the loop, where it is still the one the first row stored: the refused messages did not
        // clear the element.
        partner(mlo_partner::t2lm_msg(0, 0, 1, 0x10, 77, 1, 0));
        EXPECT_EQ(info_->t2lm_count, c.expect_count);
    }
    EXPECT_EQ(info_->t2lm[0].exp_dur, 77u);
}

/* ---- count-downs and beacon queries ------------------------------------------------------------------ */

TEST_F(MloCmd, CountDownEstimateScalesThePartnersCount)
{
    ap_up();
    setup();
    partner_link1();
    const uint32_t idx = mlomgr_find_link_by_hw_link_id(bss(), 1)->link_id;
    // The partner's intervals in the table are multiples of this one, so the rows hold for
    // whatever interval the vdev has by default.
    const uint32_t own_intval = wlan_vdev_get_beacon_interval(ap_);
    ASSERT_NE(own_intval, 0u);
    // The estimate is the count less the partner TBTTs that have passed, and never below 0. The
    // passed ones are counter * own interval / partner interval in whole numbers: with twice the
    // interval 3 * 1 / 2 = 1, so 10 - 1 = 9. A counter of 5 against a count of 2 gives 0 and does
    // not wrap round.
    const struct {
        uint32_t count, counter, partner_intval, expect;
    } cases[] = {
        {10, 3, own_intval, 7},
        {2, 5, own_intval, 0},
        {10, 3, own_intval * 2, 9}, /* 3 of this link's TBTTs are 1.5 of the partner's */
        {10, 3, 0, 0},              /* a partner without a beacon interval: no division by zero */
        {0, 0, own_intval, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count * 100 + c.counter);
        mlomgr_partner_bcn pb{};
        pb.bcn_intval = (uint16_t)c.partner_intval;
        pb.csa_count = (uint8_t)c.count;
        pb.quiet_count = (uint8_t)c.count;
        pb.removal_count = (uint16_t)c.count;
        mlomgr_partner_bcn_set(1, &pb);
        info_->partner[idx] = {0, (uint16_t)c.counter, (uint16_t)c.counter, (uint16_t)c.counter};
        // The three kinds use separate counts and counters, which are all set to the same values
        // here, so a single expected number serves them all. An unknown kind, 99, gives 0.
        for (uint32_t ie : {MLOMGR_IE_CSA, MLOMGR_IE_QUIET, MLOMGR_IE_LINK_REMOVAL})
            EXPECT_EQ(resgmr_mlomgr_get_partner_link_count_down_estimate(ap_, idx, ie, 0), c.expect) << ie;
        EXPECT_EQ(resgmr_mlomgr_get_partner_link_count_down_estimate(ap_, idx, 99, 0), 0u);
    }
}

/* The partner's announcements counted down beacon by beacon on the
 * primary link: the partner announced a channel switch in 2 TBTTs, a
 * quiet period in 3 and its link's removal in 4 (equal beacon intervals);
 * each TBTT counts every running announcement and each flag clears on the
 * TBTT its estimate reaches 0; the switch's end stamps the switch time. */
TEST_F(MloCmd, EachAnnouncementOfThePartnerClearsOnTheTbttItsCountReachesZero)
{
    ap_up();
    setup();
    partner_link1();
    // The count-down runs on the beacons of the primary link, so this chip's link has to be the
    // primary before the first TBTT.
    mlomgr_update_primary_link(bss());
    ASSERT_EQ(mlomgr_primary_hw_link_id(bss()), 0u);
    const uint32_t idx = mlomgr_find_link_by_hw_link_id(bss(), 1)->link_id;
    mlomgr_partner_bcn pb{};
    pb.bcn_intval = (uint16_t)wlan_vdev_get_beacon_interval(ap_);
    pb.csa_count = 2;
    pb.quiet_count = 3;
    pb.removal_count = 4;
    mlomgr_partner_bcn_set(1, &pb);
    const uint16_t all = MLOMGR_CU_F_CSA | MLOMGR_CU_F_QUIET | MLOMGR_CU_F_LINK_REMOVAL;
    info_->partner[idx] = {all, 0, 0, 0};
    // This value means that no switch time has been set. Any other one after a TBTT counts as
    // stamped, so the test does not depend on the clock.
    info_->switch_time_ms = 0xFFFFFFFFu;
    // The counts 2, 3 and 4 make the three ends fall on different TBTTs, so each row clears at
    // most one flag. The fifth row, after the last end, shows that nothing runs on or is stamped
    // away.
    const struct {
        uint16_t flags; /* after this TBTT */
        bool stamped;
    } tbtts[] = {
        {all, false},
        {MLOMGR_CU_F_QUIET | MLOMGR_CU_F_LINK_REMOVAL, true},
        {MLOMGR_CU_F_LINK_REMOVAL, true},
        {0, true},
        {0, true},
    };
    uint32_t n = 0;
    for (const auto &t : tbtts) {
        SCOPED_TRACE(++n);
        // One call stands for one TBTT of this vdev.
        resmgr_mlomgr_foreign_link_inactive(ap_);
        EXPECT_EQ(info_->partner[idx].cu_flags, t.flags);
        EXPECT_EQ(info_->switch_time_ms != 0xFFFFFFFFu, t.stamped);
        /* Each counter counts the TBTTs its announcement ran. */
        EXPECT_EQ(info_->partner[idx].csa_tbtt, std::min<uint32_t>(n, 2));
        EXPECT_EQ(info_->partner[idx].quiet_tbtt, std::min<uint32_t>(n, 3));
        EXPECT_EQ(info_->partner[idx].removal_tbtt, std::min<uint32_t>(n, 4));
    }
    EXPECT_NE(mlomgr_find_link_by_hw_link_id(bss(), 1)->flags & MLOMGR_LINK_F_FOREIGN_INACTIVE, 0u);
}

TEST_F(MloCmd, ALinkRemovalCountingDownOnThePrimaryMarksTheForeignLinkInactive)
{
    ap_up();
    setup();
    partner_link1();
    mlomgr_update_primary_link(bss());
    ASSERT_EQ(mlomgr_primary_hw_link_id(bss()), 0u);
    mlomgr_ml_link *l = mlomgr_find_link_by_hw_link_id(bss(), 1);
    mlomgr_partner_bcn pb{};
    pb.bcn_intval = (uint16_t)wlan_vdev_get_beacon_interval(ap_);
    // With a count of 2 and equal intervals the first TBTT leaves an estimate of 2 - 1 = 1 and the
    // link as it was; the second reaches 0, clears the flag and marks the link inactive.
    pb.removal_count = 2;
    mlomgr_partner_bcn_set(1, &pb);
    info_->partner[l->link_id].cu_flags = MLOMGR_CU_F_LINK_REMOVAL;
    const uint32_t seq = wlan_log_mem_written();
    resmgr_mlomgr_foreign_link_inactive(ap_);
    EXPECT_EQ(l->flags & MLOMGR_LINK_F_FOREIGN_INACTIVE, 0u);
    EXPECT_EQ(info_->partner[l->link_id].removal_tbtt, 1u);
    resmgr_mlomgr_foreign_link_inactive(ap_);
    EXPECT_EQ(info_->partner[l->link_id].cu_flags, 0u);
    EXPECT_NE(l->flags & MLOMGR_LINK_F_FOREIGN_INACTIVE, 0u);
    EXPECT_EQ(logged(seq, "DYN_LINK_REM : foreign link %d has become inactive"), 1u);
    // The beacon describes the partner's link too, so it has to be built again once that link is
    // gone.
    EXPECT_NE(info_->update_flags & MLOMGR_UPD_BCN_REFRESH, 0u);
    /* The partner's link is not this vdev's: its own link is still active. */
    EXPECT_EQ(wlan_vdev_mlo_link_bit9(ap_), 0u);
}

/* The primary link of an ML BSS with two local links (vdev 0 on hardware
 * link 0, vdev 1 on hardware link 2) and the partner's link 1: the up
 * local link whose vdev has the smallest beacon interval, the first on
 * ties; the partner's link never; none when no local link is up. */
TEST_F(MloCmd, ThePrimaryLinkIsTheUpLocalLinkWithTheSmallestBeaconInterval)
{
    ap_up();
    setup();
    // An interval of 25 is smaller than any in the table below. If the partner's link were
    // considered at all, it would win in every row.
    partner_link1(25);
    wlan_vdev *second = created(1, WLAN_IC_OPMODE_AP);
    ASSERT_NE(second, nullptr);
    mlomgr_vdev_mlo_info *info1 = mlomgr_alloc_vdev_mlo_info(1);
    ASSERT_NE(info1, nullptr);
    memcpy(info1->mld_addr, kMld, 6);
    info1->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    second->mlo_ctx = info1;
    mlomgr_link_params p{};
    p.vdev_id = 1;
    p.opmode = WLAN_IC_OPMODE_AP;
    // Hardware link 2 keeps the second local link apart from the partner's 1 in the result, which
    // is given as a hardware link id.
    p.hw_link_id = 2;
    memcpy(p.mld_addr, kMld, 6);
    const uint8_t addr[6] = {0x02, 0x0A, 0xF5, 0x10, 0x22, 0x31};
    memcpy(p.link_addr, addr, 6);
    p.flags = MLOMGR_CREATE_F_AP | MLOMGR_CREATE_F_LOCAL;
    ASSERT_NE(mlomgr_create_link(&p, nullptr), nullptr);
    /* Each vdev's beacon interval as its beacon context holds it. */
    static wlan_beacon_ctx bc[2];
    memset((void *)bc, 0, sizeof(bc));
    // The vdevs' own beacon contexts are put back at the end, before the device that owns them is
    // taken down.
    wlan_beacon_ctx *saved0 = ap_->bcn_core, *saved1 = second->bcn_core;
    ap_->bcn_core = &bc[0];
    second->bcn_core = &bc[1];
    wlan_beacon_ctx *c0 = wlan_beacon_ctx_get(ap_), *c1 = wlan_beacon_ctx_get(second);
    const struct {
        const char *what;
        uint16_t bi0, bi1;
        bool up0, up1;
        uint32_t primary;
    } cases[] = {
        {"equal intervals: the first", 100, 100, true, true, 0},
        {"the second's is smaller", 200, 50, true, true, 2},
        {"the first's is smaller", 50, 200, true, true, 0},
        {"the smaller one's vdev is down", 200, 50, true, false, 0},
        {"only the second is up", 50, 200, false, true, 2},
        {"no local link up", 50, 50, false, false, MLOMGR_PRIMARY_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c0->bcn_intval = c.bi0;
        c1->bcn_intval = c.bi1;
        // Only the up bit changes and the rest of the state word stays. The primary is then worked
        // out again, because the choice is not renewed by a change of a vdev's state alone.
        for (auto [v, up] : {std::pair<wlan_vdev *, bool>{ap_, c.up0}, {second, c.up1}})
            v->vdev_state =
                up ? (uint16_t)(v->vdev_state | WLAN_VDEV_STATE_UP) : (uint16_t)(v->vdev_state & ~WLAN_VDEV_STATE_UP);
        mlomgr_update_primary_link(bss());
        EXPECT_EQ(mlomgr_primary_hw_link_id(bss()), c.primary);
    }
    ap_->bcn_core = saved0;
    second->bcn_core = saved1;
    second->mlo_ctx = nullptr;
}

TEST_F(MloCmd, BeaconQueriesStopAtTheCallersCapacity)
{
    ap_up();
    setup();
    partner_link1();
    info_->removal_tbtt = 4;
    mlomgr_bcn_link_bmap bm[2] = {};
    // With no room the count is 0, although a partner link exists and the array pointer is valid:
    // the capacity alone limits what is written.
    EXPECT_EQ(resmgr_mlomgr_get_partner_link_bmaps(0, bm, 0), 0u);
    // The room is for two, but only partner links are listed and there is one. This chip's own
    // link is left out.
    ASSERT_EQ(resmgr_mlomgr_get_partner_link_bmaps(0, bm, 2), 1u);
    EXPECT_EQ(bm[0].hw_link_id, 1u);
    mlomgr_bcn_removal rm[1] = {};
    // A removal is listed while its count is not 0. The first argument is the MAC, and a MAC
    // without a vdev gives an empty list.
    ASSERT_EQ(resmgr_mlomgr_get_link_removal_list(0, rm, 1), 1u);
    EXPECT_EQ(rm[0].removal_tbtt, 4u);
    EXPECT_EQ(resmgr_mlomgr_get_link_removal_list(1, rm, 1), 0u); /* no vdev on MAC 1 */
    mlomgr_bcn_t2lm tl[1] = {};
    EXPECT_EQ(resmgr_mlomgr_get_t2lm_list(0, tl, 1), 0u);
}

/* ---- the host peer's decoders -------------------------------------------------------------------------- */

TEST(MloHostDecode, ShortOrMistaggedEventsSayWhy)
{
    const std::vector<uint8_t> good = le_words({970u << 16 | 12u, 1, 0, 8});
    host::wmi_mlo_setup_complete d;
    std::string why;
    EXPECT_TRUE(host::wmi_mlo_setup_complete_decode(good.data(), good.size(), d, &why)) << why;
    // Nothing at all, part of the header, a header with part of its fields, and one byte too few:
    // each cut ends in a different place, and each must give a reason as well as a refusal.
    for (size_t cut : {size_t(0), size_t(3), size_t(8), good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(host::wmi_mlo_setup_complete_decode(good.data(), cut, d, &why));
        EXPECT_FALSE(why.empty());
    }
    host::wmi_mlo_teardown_complete t;
    // The length is ample for a teardown answer, so only the tag (970 where 973 is due) can make
    // the decoder refuse.
    EXPECT_FALSE(host::wmi_mlo_teardown_complete_decode(good.data(), good.size(), t, &why));
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_MLO_SETUP_COMPLETE;
    e.payload = good;
    EXPECT_EQ(host::wmi_mlo_event_detail(e), "mlo setup complete: pdev 1 status 0 max ML peers 8");
    e.payload.resize(6);
    // rfind() from position 0 finds the text only at the very start, so this checks the prefix and
    // leaves the reason behind it open.
    EXPECT_EQ(host::wmi_mlo_event_detail(e).rfind("mlo setup complete: malformed: ", 0), 0u);
}

}  // namespace

/* ---- a station's links handed to the WAL ----------------------------------------------------------- */

namespace {

/* The configuration blocks the WAL's attach was given. */
std::vector<wal_ml_peer_cfg> g_attached;
// Takes the place of the WAL's attach. The block is copied, so that the test can read it after the
// call has returned, and 0 reports success to the manager.
uint32_t attach_rec(wal_peer *peer, const wal_ml_peer_cfg *cfg, uint32_t owner)
{
    (void)peer, (void)owner;
    g_attached.push_back(*cfg);
    return 0;
}

}  // namespace

// Set-up for looking at what the manager hands to the WAL for a station. The partner's link is not
// yet there, so that a test can compare a station joined before it with stations joined after it.
class MloPeerLinks : public MloCmd {
protected:
    void prepare() override { peer_stand_in::install(); }
    void restore() override
    {
        mlomgr_ops_set(nullptr);
        peer_stand_in::remove();
    }
    void SetUp() override
    {
        MloCmd::SetUp();
        if (HasFatalFailure())
            return;
        ap_up();
        setup();
        mlomgr_ml_peer_pool_init(4); /* room for the stations below */
        g_attached.clear();
        // Only the attach is replaced; the other entries are null. restore() sets the table back,
        // because it belongs to the manager and not to the fixture.
        mlomgr_ops ops{};
        ops.ml_peer_attach = attach_rec;
        mlomgr_ops_set(&ops);
    }
    /* A station link on vdev 0 (link index 0) of ML peer id; the WAL's
     * block it produced. */
    wal_ml_peer_cfg station(uint8_t last, uint32_t id, bool assoc)
    {
        const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, last};
        wlan_peer *sta = peer_stand_in::create(ap_, mac);
        // This function returns a value, and a fatal assertion works only in one that returns
        // nothing. The failure is therefore recorded and the null pointer handled by hand.
        EXPECT_NE(sta, nullptr);
        if (sta == nullptr)
            return {};
        // One object serves all stations, since attach_rec() does not look at it. It is static
        // because the peers keep pointing to it after this call.
        static wal_peer stand_in_wal_peer;
        sta->wal_peer_ptr = &stand_in_wal_peer;
        mlomgr_peer_setup su{};
        // The last byte goes into both the link address and the MLD address, so every call makes a
        // station and an ML peer of its own, provided that the id is new too.
        const uint8_t mld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, last};
        memcpy(su.mld_addr, mld, 6);
        su.is_assoc = assoc ? 1 : 0;
        su.is_primary = assoc ? 1 : 0;
        su.ml_peer_id = (uint16_t)id;
        su.link_idx = 0;
        g_attached.clear();
        EXPECT_NE(mlomgr_wlan_ml_peer_setup(sta, &su), nullptr);
        EXPECT_EQ(g_attached.size(), 1u);
        // An empty block is returned when nothing was attached, because back() of an empty vector
        // is undefined. The comparisons of the caller then fail in the ordinary way.
        return g_attached.empty() ? wal_ml_peer_cfg{} : g_attached.back();
    }
};

/* The partner link its vdev start announced joins the station's block:
 * valid and active, its chip, hardware link and vdev; when this link is
 * not the association link, the partner's is, and it is primary and
 * master.  The primary link is the master. */
TEST_F(MloPeerLinks, ThePartnerLinkOfTheBssJoinsTheStationsBlockWithItsRoles)
{
    // The four roles go together to one link of the block, so a row can expect the whole set on
    // one link and none on the other.
    const uint32_t roles = WAL_ML_LI_PRIMARY | WAL_ML_LI_ASSOC | WAL_ML_LI_MASTER | WAL_ML_LI_ANCHOR;
    const wal_ml_peer_cfg alone = station(0x50, 1, true);
    EXPECT_EQ(alone.w0 & WAL_ML_CFG_NUM_LINKS_MASK, 1u) << "no partner link yet";
    EXPECT_EQ(alone.link_info[0] & roles, roles);
    EXPECT_EQ(alone.link_info[1], 0u);
    partner_link1();
    struct row {
        const char *what;
        uint8_t last;
        uint32_t id;
        bool assoc;
        uint32_t own_roles, partner_roles;
    } rows[] = {
        {"this link is the association link", 0x51, 2, true, roles, 0},
        {"the partner's is", 0x52, 3, false, 0, roles},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Both stations join on this chip's link. With assoc false the association took place on
        // the partner's link, and all four roles go there.
        const wal_ml_peer_cfg c = station(r.last, r.id, r.assoc);
        EXPECT_EQ(c.w0 & WAL_ML_CFG_NUM_LINKS_MASK, 2u);
        EXPECT_EQ(c.link_info[0] & roles, r.own_roles);
        const uint32_t p = c.link_info[1];
        EXPECT_EQ(p & (WAL_ML_LI_VALID | WAL_ML_LI_ACTIVE), WAL_ML_LI_VALID | WAL_ML_LI_ACTIVE);
        EXPECT_EQ(p & roles, r.partner_roles);
        // The fields of the entry are 3 bits for the hardware link, 8 for the vdev and 3 for the
        // chip. Link 1 and vdev 3 are what the partner's vdev start announced; the chip is
        // compared with the WAL's own record of link 1.
        EXPECT_EQ((p >> WAL_ML_LI_HW_SHIFT) & 7u, 1u);
        EXPECT_EQ((p >> WAL_ML_LI_VDEV_SHIFT) & 0xFFu, 3u);
        EXPECT_EQ((p >> WAL_ML_LI_CHIP_SHIFT) & 7u, wal_mlo_link_state_byte(1) & 7u);
        // The block has room for four links. Entries past the number of links must be zero, or the
        // WAL could take them for valid ones.
        EXPECT_EQ(c.link_info[2] | c.link_info[3], 0u);
    }
}
