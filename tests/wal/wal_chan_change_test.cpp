// The channel change of a pdev on an attached soc: pause, retune (full
// reset, chain masks only, or the WHAL's fast switch with its PHY/RF
// half and its fallback), record, events, resume; GreenAP; the history;
// the coexistence band change and the calibration triggers.  The MAC's
// status and idle registers come from the hardware model; the transmit
// and receive pause, the PHY/RF engines and the MAC reset record what
// they are asked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hw/hw_mac_state.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca_testing.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_wifiradar.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/platform_init.h"
#include "tests/support/chan_switch_state.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/hca_rig.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_chan_change_followup.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_channel_change_testing.h"
#include "wal/wal_coex.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_chan_switch.h"
#include "whal/whal_coex_mci.h"
#include "whal/whal_coex_mci_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_pdev_ops.h"
#include "whal/whal_xmit_control.h"

using namespace wal_test;

namespace {

constexpr uint32_t kBe = WAL_PDEV_EVT_BE_THREAD_ID;
// The ids double as the registration mask, so the handler receives the change's two own events and
// the reset's, and event_ids() can be compared with a complete list.
constexpr uint32_t kEvents = WAL_PDEV_EVT_CHAN_CHANGE | WAL_CHAN_CHANGE_EVT_DONE | WAL_PDEV_EVT_RESET_DONE;

// The format text is the key by which logs_since() finds a line, so it must match the logged
// format character for character. Arguments count from 0 in format order: mhz is 0, phy_mode is 4
// and pf_cnt is 6.
constexpr char kLogFast[] =
    "WAL_DBGID_CHANNEL_CHANGE: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = %02d flags = 0x%04x "
    "pf_cnt = %02d ch_flags=0x%04x";
// The extra rx_stop|tx_stop argument sits at index 6 here and moves pf_cnt to index 7, one further
// than in the ordinary change line.
constexpr char kLogForced[] =
    "WAL_DBGID_CHANNEL_CHANGE_FORCE_RESET: mhz = %04d cfreq1 = %04d cfreq2 = %04d mac_id = %d phy_mode = %02d "
    "flags = 0x%04x rx_stop|tx_stop = 0x%x pf_cnt = %02d";
constexpr char kLogDur1[] =
    "wal_channel_change: DPD_AbortSpectral = %d tx_abort = %d rx_suspend = %d pm_pre = %d WhalChanSwitch = %d "
    "pm_post = %d rx_resume = %d tx_resume = %d DPD_ResumeSpectral = %d";
constexpr char kLogDur2[] = "wal_channel_change: COEX = %d wal_radar = %d POWER = %d MAC_CORE = %d PROTOCOL = %d";
constexpr char kLogDur3[] = "wal_channel_change: mac_ticks = %d halphy_ticks = %d";
// Argument 5 is the new frequency and argument 6 packs two bands, the new one in bits 8 to 15 and
// the old one below it.
constexpr char kLogCoex[] =
    "WAL_COEX_BAND_CHANGE: status(%u) band_changed(%u) single_mac(%u) mac(%u) 2x2(%u) new_freq(%u) "
    "New_cur_band(0x%04x) cxc(0x%x)";

// Builds a channel whose centre defaults to its primary frequency: chan(5180) gives mhz 5180 and
// centre 5180, while chan(5180, 14, 5210) gives centre 5210. A cf1 of 0 selects the default, so a
// zero centre comes out only together with a zero mhz.
wal_channel chan(uint16_t mhz, uint8_t mode = 0, uint16_t cf1 = 0, uint32_t flags = 0, uint16_t cf2 = 0)
{
    wal_channel c = {};
    c.mhz = mhz;
    c.band_center_freq1 = cf1 != 0 ? cf1 : mhz;
    c.band_center_freq2 = cf2;
    c.phy_mode = mode;
    c.flags = flags;
    return c;
}

// One delivered event, copied out of its message so that it outlives the message buffer. The
// channel pointers inside body are copied as pointers, so what they show is the channel's state
// when the test looks.
struct event {
    uint32_t id;
    wal_chan_change_evt body;
};

void event_cb(void *, void *evt, void *arg)
{
    // The signature is the one the pdev calls. The third argument is the pointer given at
    // registration, here the fixture's list of seen events.
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    event ev;
    ev.id = e->event_id;
    // The same number of bytes is copied for every event id. The tests read body only for the
    // change's two own events, and go by the id for the reset event.
    memcpy(&ev.body, e->payload, sizeof ev.body);
    static_cast<std::vector<event> *>(arg)->push_back(ev);
}

// Counts the logged PHY/RF calls of one kind since the log was last cleared. Matches are appended
// to out, which is not emptied first, so the caller passes a fresh vector when it wants to index
// from 0.
uint32_t count_calls(uint32_t kind, std::vector<phyrf_hds_call> *out = nullptr)
{
    const phyrf_hds_log *l = phyrf_hds_log_get();
    uint32_t n = 0;
    // The double bound keeps the loop inside the array if n runs past its capacity; calls beyond
    // the capacity are not counted.
    for (uint32_t i = 0; i < l->n && i < PHYRF_HDS_LOG_CALLS; i++) {
        if (l->calls[i].kind != kind)
            continue;
        n++;
        if (out != nullptr)
            out->push_back(l->calls[i]);
    }
    return n;
}

/* Trace records of event id (low 16 bits) written since from. */
std::vector<const uint8_t *> traces(uint32_t from, uint32_t id)
{
    std::vector<const uint8_t *> out;
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    // The records form a ring: write number n lives in slot n modulo the ring size. from must be a
    // wr_cnt taken fewer than one ring's length ago, since an older number shares its slot with a
    // newer record. The pointers returned lead into the ring itself and hold until the slot is
    // written again.
    for (uint32_t n = from; n < c->wr_cnt; n++) {
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        uint32_t w;
        memcpy(&w, r + 4, 4);
        // The mask compares bits 0 to 7 and 16 to 19 and ignores the rest. Words 0x10012 and
        // 0x1AB12 therefore count as the same event, while 0x20012 does not.
        if ((w & 0xF00FFu) == (id & 0xF00FFu))
            out.push_back(r);
    }
    return out;
}

// Fixture for a pdev whose pauses succeed and whose MAC reads as ready, so a plain change takes
// the fast switch unless a test alters a condition. Counters and channels persist between changes
// inside one test, which is why most checks compare with a value taken just before.
class WalChanChange : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kBe, "WLAN BE"}}; }
    void SetUp() override
    {
        // The base goes first because it provides the pdev that the remaining steps use.
        WalSocTest::SetUp();
        // A fatal assertion leaves only the function it is in. Without this return the set-up
        // would go on and use a pdev that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_mac_state::install());
        // Both registers start as ready; a test makes the fast switch fall back by holding one of
        // them not ready.
        hw_mac_state::hold_not_ready(hw_mac_state::R_STATUS, false);
        hw_mac_state::hold_not_ready(hw_mac_state::R_IDLE, false);
        // Cleared last, so that a test can compare the number of reads with an absolute count,
        // such as two for one fast switch.
        hw_mac_state::read_log_clear();
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        switch_state.lay();
        wlan_dbg_trace_init();
        ASSERT_NE(pdev->phy, nullptr);
        /* The MAC's registers in PMAC 0's window, where the model has them,
         * and its PHY. */
        saved_regs = pdev->whal->regs;
        // Saved before being replaced, because TearDown must hand the whal back with its own
        // window and PHY.
        saved_phy = pdev->whal->phy_ctx;
        // The register base is moved into the window the hardware model answers for; status and
        // idle reads then reach the model and appear in its read log.
        pdev->whal->regs = WHAL_PMAC0_REGS;
        pdev->whal->phy_ctx = pdev->phy;
        /* The PHY is up, so that a full reset writes its PHY reset line. */
        phy_up.emplace(pdev->phy);
        ASSERT_TRUE(phy_up->up());
        // Unregistering takes the same callback and the same &seen, so the handler's argument must
        // stay the address of this member for the life of the test.
        ASSERT_EQ(wal_pdev_register_event_handler(pdev, event_cb, &seen, WAL_PDEV_EVT_ON_BE | kEvents), 0u);
    }
    void TearDown() override
    {
        // The handler goes first, so no later step of the tear-down can append to seen. The whal
        // gets its own registers back before the model is removed, and the base comes last because
        // the steps before it still use pdev.
        wal_pdev_unregister_event_handler(pdev, event_cb, &seen);
        pdev->whal->regs = saved_regs;
        pdev->whal->phy_ctx = saved_phy;
        switch_state.clear();
        // Destroyed by hand while pdev->phy still exists; left to the fixture's destructor it
        // would go only after the base's TearDown had run.
        phy_up.reset();
        // A test that installs an observer does not remove it, so it is cleared here before
        // another test can reset the MAC with it in place.
        whal_reset_observer = nullptr;
        hw_mac_state::uninstall();
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        WalSocTest::TearDown();
    }
    /* One change of the pdev to c with flags; the events it published are
     * delivered into seen. */
    uint32_t change(wal_channel c, uint32_t flags = 0, wal_chan_change_req req = {})
    {
        // Overwrites whatever channel the caller put in the request. The pointer is to this
        // function's own copy, which ends on return; a channel pointer in an event that still
        // reads correctly afterwards therefore cannot be this one.
        req.chan = &c;
        // The result tells how the change was made: 1 for a full reset, including the fast
        // switch's fallback, and 0 when no reset was needed.
        const uint32_t r = wal_channel_change(pdev, &req, flags);
        // Events are only queued during the change. Delivering them here means the handler runs
        // after the change has finished.
        deliver();
        return r;
    }
    // Plays the BE thread: takes its queued messages and runs the event handler on those that
    // carry a pdev event, in queue order. Messages with another id are passed over. Tests that
    // start a change without change() must call this themselves.
    void deliver()
    {
        for (const msg &m : take(kBe))
            if (m.id == WAL_PDEV_EVT_MSG_ID)
                wal_pdev_event_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
    }
    // Keeps the order of delivery, so comparing with a list checks the order of the events as well
    // as their presence.
    std::vector<uint32_t> event_ids() const
    {
        std::vector<uint32_t> ids;
        for (const event &e : seen)
            ids.push_back(e.id);
        return ids;
    }
    // Grows over all changes of a test; a test that compares the whole list after a second change
    // clears it first.
    std::vector<event> seen;
    uintptr_t saved_regs = 0;
    phyrf_phy_ctx *saved_phy = nullptr;
    wal_test::chan_switch_state switch_state;
    // Optional because it is built from pdev->phy, which is known only once the base set-up has
    // run.
    std::optional<dev_reset_seen::phy_up> phy_up;
};

/* ---- the change as a whole -------------------------------------------------------------- */

TEST_F(WalChanChange, VdevStartChannelGoesByTheFastSwitchWithBothEventsAndTheLogs)
{
    // The reset and change counters may already be above zero, so their present values are taken
    // and only the difference is checked.
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t tr = wlan_dbg_trace_ctl_get()->wr_cnt;
    const wal_chan_change_hw_ctx *hw_ctx = wal_channel_change_hw_init();
    const uint32_t changes = hw_ctx->changes;
    // Starting on 2412 makes the change cross from 2.4 to 5 GHz, and the channel's flags are 0.
    // Crossing the band alone does not force a full reset.
    pdev->cur_chan = chan(2412);
    wal_chan_change_req req = {};
    req.chainmask_valid = 1;
    req.tx_chainmask = 3;
    req.rx_chainmask = 3;
    phyrf_reset_SetCurChanMasks(pdev->phy, 3, 3);
    EXPECT_EQ(change(chan(5180, 14, 5210), 0, req), 0u);

    // The message prints the last reset's cause, the register base and the pmac id, which tell a
    // fallback caused by the MAC window from one caused by the change itself.
    EXPECT_EQ(whal_reset_last()->count, resets) << "no MAC reset" << std::hex << whal_reset_last()->cause << " regs "
                                                << pdev->whal->regs << " pmac " << (int)pdev->whal->pmac_id;
    EXPECT_EQ(dev_reset_seen::since(seq), std::vector<dev_reset_seen::phy_reset>{}) << "no PHY reset";
    /* The MAC state check read both registers once, through the model. */
    const auto reads = hw_mac_state::read_log();
    // The sizes are asserted rather than expected, because the lines below index into the result.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].addr, hw_mac_state::MAC_WINDOW + hw_mac_state::R_STATUS);
    EXPECT_EQ(reads[1].addr, hw_mac_state::MAC_WINDOW + hw_mac_state::R_IDLE);
    /* One settings sequence, bandwidth code 6 for phy mode 14 at 5210 MHz. */
    std::vector<phyrf_hds_call> ctx;
    ASSERT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT, &ctx), 1u);
    EXPECT_EQ(ctx[0].arg[1], 6u);
    EXPECT_EQ(ctx[0].arg[2], 5210u);
    EXPECT_EQ(ctx[0].arg[3], 3u) << "the receive chain mask";
    EXPECT_EQ(count_calls(PHYRF_HDS_RUN_SEQUENCE), 1u);
    const whal_chan_switch_ctx *cs = whal_chan_switch_ctx_get(0);
    EXPECT_EQ(cs->switch_count, 1u);
    EXPECT_EQ(cs->fallback_count, 0u);
    // The MAC's band code is 2 for this 5 GHz channel; a change to 2412 gives 1.
    EXPECT_EQ(cs->mac_band, 2u);
    std::vector<phyrf_hds_call> prdd;
    ASSERT_EQ(count_calls(PHYRF_CS_PRDD_CHECK, &prdd), 1u);
    EXPECT_EQ(prdd[0].arg[0], 5210u);
    EXPECT_EQ(prdd[0].arg[2], 1u);
    EXPECT_EQ(prdd[0].arg[3], 1u);

    /* 0x100 then 0x80000, no 0x8000; their channel pointers stay valid
     * after the change (the requested one is not the caller's stack). */
    ASSERT_EQ(event_ids(), (std::vector<uint32_t>{WAL_PDEV_EVT_CHAN_CHANGE, WAL_CHAN_CHANGE_EVT_DONE}));
    for (const event &e : seen) {
        // The event points at the pdev's live channel, not at a snapshot, so after delivery both
        // events show the new channel there.
        EXPECT_EQ(e.body.cur_chan, &pdev->cur_chan);
        ASSERT_NE(e.body.req_chan, nullptr);
        EXPECT_EQ(e.body.req_chan->mhz, 5180u);
        EXPECT_EQ(e.body.req_chan->band_center_freq1, 5210u);
    }
    EXPECT_EQ(pdev->cur_chan.mhz, 5180u);
    EXPECT_EQ(hw_ctx->changes, changes + 1);
    EXPECT_EQ(hw_ctx->last_freq, 5180u);
    // The in-progress mark has to be down again once the change returns.
    EXPECT_EQ(hw_ctx->in_progress, 0u);

    /* The change log with the switch's profile word, and the three timing lines. */
    const auto fast = logs_since(seq, kLogFast);
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_EQ(fast[0].args[0], 5180u);
    EXPECT_EQ(fast[0].args[1], 5210u);
    EXPECT_EQ(fast[0].args[4], 14u);
    // On the fast path this argument carries the PHY's reset flags. A change that resets instead
    // logs WAL_CHAN_CHANGE_PF_NONE in the same field.
    EXPECT_EQ(fast[0].args[6], phyrf_reset_struct_get()->resetFlags) << "the reset flags of the channel record";
    EXPECT_TRUE(logs_since(seq, kLogForced).empty());
    for (const char *f : {kLogDur1, kLogDur2, kLogDur3})
        EXPECT_EQ(logs_since(seq, f).size(), 1u) << f;

    /* Start and end traces of the switch. */
    const auto start = traces(tr, WHAL_CS_TRACE_START);
    ASSERT_EQ(start.size(), 1u);
    /* Data: a zero word, mhz, phy mode, both centre frequencies (u16 each),
     * the home flag, eight reserved bytes. */
    const uint8_t golden[24] = {0, 0, 0, 0, 0x3C, 0x14, 14, 0, 0x5A, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The data starts 8 bytes into the record and is little-endian: 0x3C 0x14 is 0x143C, or 5180,
    // then mode 14, then 0x5A 0x14, which is 5210. A change to the field order or widths shows up
    // here.
    EXPECT_EQ(std::vector<uint8_t>(start[0] + 8, start[0] + 32), std::vector<uint8_t>(golden, golden + 24));
    const auto end = traces(tr, WHAL_CS_TRACE_END);
    ASSERT_EQ(end.size(), 1u);
    uint32_t origin;
    // The end record holds the origin word at offset 8 and a 64-bit time at offset 12. Offset 12
    // is not a multiple of 8, so the fields are copied out and not read through a cast pointer.
    memcpy(&origin, end[0] + 8, 4);
    EXPECT_EQ(origin, WHAL_CS_FALLBACK_ORIGIN_CHAN_CHANGE);
    uint64_t t0;
    memcpy(&t0, end[0] + 12, 8);
    // The time in the end trace is the first stamp of the timing record, which ties the trace to
    // this switch.
    EXPECT_EQ(t0, whal_chan_switch_timing_get()->t[0]);

    /* Paused and resumed with the change's module. */
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 1u);
    // The transmit side is told who asked for the pause. The single resume of each direction,
    // checked next, shows that the pause was undone exactly once.
    EXPECT_EQ(wal_tx_abort_script_get()->last_abort_module, 2u);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, 1u);
    EXPECT_EQ(wal_tx_abort_script_get()->resume_calls, 1u);
}

// Five ways into the full reset. Four come from a pause that did not complete and use reason 0x5F
// and the forced log. The fifth has a good pause but leaves a channel with a class-zero flag, and
// is an ordinary change with reason 0x55.
TEST_F(WalChanChange, APauseThatFailsOrALeavingClassZeroChannelTakesTheFullReset)
{
    struct row {
        const char *what;
        // Answers the doubles give. A transmit abort of 1 is a success and 0 a failure. Of the
        // receive answers, 2 appears in the row with a good pause, while 3 and 7 count as failed.
        uint32_t tx, rx, cur_flags;
        // Cause 0x12 stands for a failed pause and 0x10 for the class-zero channel. A receive
        // answer of 7 adds 0x800000, giving 0x800012, whether or not the transmit abort failed
        // too.
        uint32_t cause, reason;
        bool forced_log;
    } rows[] = {
        {"transmit abort failed", 0, 1, 0, 0x12, 0x5F, true},
        {"receive suspend 3", 1, 3, 0, 0x12, 0x5F, true},
        {"receive suspend 7", 1, 7, 0, 0x800012, 0x5F, true},
        {"transmit failed, receive 7", 0, 7, 0, 0x800012, 0x5F, true},
        {"good pause, leaves flags bits 0-1", 1, 2, 0x1, 0x10, 0x55, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        seen.clear();
        // Set again for each row, because the previous row's change left the pdev on 5200 with
        // that channel's flags.
        pdev->cur_chan = chan(5180, 0, 0, r.cur_flags);
        wal_tx_abort_script_get()->abort_result = r.tx;
        wal_rx_suspend_script_get()->suspend_result = r.rx;
        const uint32_t switches = whal_chan_switch_ctx_get(0)->switch_count;
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(change(chan(5200)), 1u);
        /* One reset of the MAC onto the new channel, and the PHY's with
         * the change's cause and reason. */
        EXPECT_EQ(whal_reset_last()->count, resets + 1);
        EXPECT_EQ(whal_reset_last()->whal, pdev->whal);
        EXPECT_EQ(whal_reset_last()->cause, r.cause);
        EXPECT_EQ(whal_reset_last()->mhz, 5200u);
        // The MAC's and the PHY's reset must carry the same cause; the reason is visible only in
        // the PHY's line.
        EXPECT_EQ(dev_reset_seen::since(seq), (std::vector<dev_reset_seen::phy_reset>{{r.cause, r.reason}}));
        EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, switches) << "no fast switch";
        // The reset event comes after the change's own two events, and is the one difference from
        // the fast path's list.
        EXPECT_EQ(event_ids(),
                  (std::vector<uint32_t>{WAL_PDEV_EVT_CHAN_CHANGE, WAL_CHAN_CHANGE_EVT_DONE, WAL_PDEV_EVT_RESET_DONE}));
        if (r.forced_log) {
            const auto l = logs_since(seq, kLogForced);
            ASSERT_EQ(l.size(), 1u);
            // Receive is in the high half and transmit in the low half: a good abort with receive
            // answer 7 gives 0x70001, and a failed one gives 0x70000.
            EXPECT_EQ(l[0].args[6], (r.rx << 16) | r.tx) << "rx_stop|tx_stop";
            EXPECT_EQ(l[0].args[7], WAL_CHAN_CHANGE_PF_NONE);
        } else {
            const auto l = logs_since(seq, kLogFast);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args[6], WAL_CHAN_CHANGE_PF_NONE);
        }
    }
}

// With the no-retune flag only the chain masks are applied. Neither reset nor switch nor sequence
// may run, yet listeners still get the same two events as for a real change.
TEST_F(WalChanChange, AChainMaskOnlyRequestRetunesNothingButPublishesBothEvents)
{
    pdev->cur_chan = chan(5180);
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    wal_chan_change_req req = {};
    // Without this mark the masks in the request do not count; the zero-initialised request of a
    // plain change leaves it at 0.
    req.chainmask_valid = 1;
    req.tx_chainmask = 1;
    req.rx_chainmask = 3;
    req.selfgen_chainmask = 1;
    req.selfgen_override_a = 3;
    EXPECT_EQ(change(pdev->cur_chan, WAL_CHAN_CHANGE_F_NO_RETUNE, req), 0u);
    EXPECT_EQ(whal_reset_last()->count, resets);
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 0u);
    EXPECT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT) + count_calls(PHYRF_HDS_RUN_SEQUENCE), 0u);
    std::vector<phyrf_hds_call> re;
    ASSERT_EQ(count_calls(PHYRF_CS_REAPPLY_CHAN, &re), 1u);
    // The PHY gets the masks by having its present channel applied again, with transmit in
    // argument 1 and receive in argument 2. The two differ here, so a swap would be noticed.
    EXPECT_EQ(re[0].arg[1], 1u);
    EXPECT_EQ(re[0].arg[2], 3u);
    uint16_t tx = 0, rx = 0;
    whal_get_chainmask(pdev->whal, &tx, &rx);
    EXPECT_EQ(tx, 1u);
    EXPECT_EQ(rx, 3u);
    EXPECT_EQ(event_ids(), (std::vector<uint32_t>{WAL_PDEV_EVT_CHAN_CHANGE, WAL_CHAN_CHANGE_EVT_DONE}));
}

// There is no short cut for a change to the channel already in use: the second request pauses,
// switches, runs the sequence and resumes again, so each counter reaches 2.
TEST_F(WalChanChange, TheCurrentChannelAgainRunsEveryStep)
{
    EXPECT_EQ(change(chan(5180)), 0u);
    seen.clear();
    EXPECT_EQ(change(chan(5180)), 0u);
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 2u);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 2u);
    EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, 2u);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, 2u);
    EXPECT_EQ(count_calls(PHYRF_HDS_RUN_SEQUENCE), 2u);
    EXPECT_EQ(event_ids(), (std::vector<uint32_t>{WAL_PDEV_EVT_CHAN_CHANGE, WAL_CHAN_CHANGE_EVT_DONE}));
}

// When GreenAP is enabled a home channel is cut down to 20 MHz: the centre moves onto the primary
// frequency, the second centre becomes 0 and the mode is replaced by a 20 MHz one. 5180 in mode 14
// centred on 5210 becomes 5180 in mode 0 centred on 5180.
TEST_F(WalChanChange, GreenApNarrowsAHomeChannelEverywhereItIsKept)
{
    struct row {
        uint16_t mhz, cf1;
        // The replacement mode depends on the frequency: 1 at 2999, 16 at 3000, 0 at 5180 and
        // 5920, and 16 again at 5955. The first two rows sit on either side of the 2.4 GHz limit.
        uint8_t mode, want_mode;
    } rows[] = {{2999, 3009, 6, 1}, {3000, 3010, 6, 16}, {5180, 5210, 14, 0}, {5920, 5930, 6, 0}, {5955, 5985, 14, 16}};
    pdev->greenap_word |= WAL_GREENAP_ENABLED;
    for (const row &r : rows) {
        SCOPED_TRACE(r.mhz);
        // The home mark is given twice, as a flag of the channel and as a flag of the change.
        EXPECT_EQ(change(chan(r.mhz, r.mode, r.cf1, WAL_CHAN_FLAG_HOME), WAL_CHAN_CHANGE_F_HOME), 0u);
        wal_channel whal_chan;
        memcpy(&whal_chan, whal_mac_cfg_get(0)->cur_chan, sizeof whal_chan);
        // Five places keep the channel: three in the pdev, one in the MAC configuration and one in
        // the PHY's switch state. If one kept the wide form, the layers would disagree about the
        // bandwidth.
        const wal_channel *kept[] = {
            &pdev->cur_chan, &pdev->home_chan, &pdev->greenap_chan, &whal_chan, &phyrf_cs_state_get()->cur_chan};
        for (const wal_channel *c : kept) {
            EXPECT_EQ(c->mhz, r.mhz);
            EXPECT_EQ(c->band_center_freq1, r.mhz);
            EXPECT_EQ(c->band_center_freq2, 0u);
            EXPECT_EQ(c->phy_mode, r.want_mode);
        }
    }
    /* Without the home bit nothing is narrowed. */
    EXPECT_EQ(change(chan(5180, 14, 5210)), 0u);
    // GreenAP is still enabled here, so it is the missing home flags that keep mode 14 and centre
    // 5210.
    EXPECT_EQ(pdev->cur_chan.phy_mode, 14u);
    EXPECT_EQ(pdev->cur_chan.band_center_freq1, 5210u);
}

TEST_F(WalChanChange, GreenApChannelCallWithoutAChangeBitLogsAndChangesNothing)
{
    pdev->cur_chan = chan(5180, 14, 5210);
    const wal_channel c = chan(5180, 14, 5210);
    // The trace counts entries into the channel change, which shows that the call with flag 0
    // stopped before it reached one.
    const uint32_t changes = wal_channel_change_trace()->count;
    const uint32_t seq = wlan_log_mem_written();
    wal_set_greenap_channel(pdev, 1, 1, 0, &c, 0);
    EXPECT_EQ(
        logs_since(seq, "GreenAP wal_set_greenap_channel error tx/rx chainmask: %d/%d, phy_mode: %d, flag: %d").size(),
        1u);
    EXPECT_EQ(wal_channel_change_trace()->count, changes);
    EXPECT_TRUE(seen.empty());

    /* Flag bit 3 alone: chain masks, no retune. */
    wal_set_greenap_channel(pdev, 1, 1, 0, &c, 0x8);
    // The GreenAP call starts the change itself and does not go through change(), so its events
    // are delivered by hand.
    deliver();
    uint16_t tx = 0, rx = 0;
    whal_get_chainmask(pdev->whal, &tx, &rx);
    EXPECT_EQ(tx, 1u);
    EXPECT_EQ(rx, 1u);
    // Bit 3 is translated into the no-retune flag. The channel therefore keeps mode 14, although
    // the call passed mode 0.
    EXPECT_EQ(wal_channel_change_trace()->last_flags, WAL_CHAN_CHANGE_F_NO_RETUNE);
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 0u);
    EXPECT_EQ(pdev->cur_chan.phy_mode, 14u);

    /* Bit 4 with bit 0: the 20 MHz form becomes the home channel. */
    wal_set_greenap_channel(pdev, 3, 3, 1, &c, 0x19);
    deliver();
    // 0x19 is bits 4, 3 and 0. With bit 4 set the channel is retuned in spite of bit 3, the mode
    // passed (1) is taken, and the centre drops from 5210 to 5180.
    EXPECT_NE(pdev->greenap_word & WAL_GREENAP_NARROWED, 0u);
    EXPECT_EQ(pdev->home_chan.band_center_freq1, 5180u);
    EXPECT_EQ(pdev->home_chan.phy_mode, 1u);
    // One switch so far: the masks-only call above added none.
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 1u);
    /* A phy mode above 32 is not taken. */
    wal_set_greenap_channel(pdev, 3, 3, 200, &c, 0x10);
    deliver();
    // With mode 200 turned down, the mode of the channel passed in, 14, stands and the pdev is
    // back on the wide channel.
    EXPECT_EQ(pdev->cur_chan.phy_mode, 14u);
}

// The index names the next slot and may rest one past the end. After ten changes it is 10, and
// only the next change wraps it, writing slot 0 and leaving the index at 1.
TEST_F(WalChanChange, TheHistoryIndexWrapsFromNineToZero)
{
    for (uint16_t i = 0; i < WAL_CHAN_HIST_ENTRIES; i++)
        change(chan((uint16_t)(5180 + 20 * i)));
    // The pointer leads to the live history, so the checks after the eleventh change read its new
    // contents through it.
    const wal_chan_hist *h = wal_chan_hist_get(0);
    EXPECT_EQ(h->idx, 10u);
    // The tenth change went to 5180 + 20 * 9 = 5360 and fills the last slot.
    EXPECT_EQ(h->ent[9].chan.mhz, 5360u);
    change(chan(2412));
    EXPECT_EQ(h->idx, 1u);
    EXPECT_EQ(h->ent[0].chan.mhz, 2412u);
    // Wrapping replaces only the oldest entry; slot 1 still holds the second change of the loop.
    EXPECT_EQ(h->ent[1].chan.mhz, 5200u);
}

/* A board of one band: a channel whose mode (as the change takes it) is
 * of the other band would stop the image (this process) in the PHY's
 * channel record, so the change refuses it before the PHY sees it. */
TEST_F(WalChanChange, AModeOfABandTheBoardLacksIsRefusedBeforeThePhy)
{
    // These capabilities are shared state, not a copy, so the board's bands are saved here and put
    // back at the end of the test.
    phyrf_dev_caps *caps = phyrf_reset_struct_get()->pDevCapsStruct;
    ASSERT_NE(caps, nullptr);
    const uint8_t saved = caps->boardOpFlags;
    constexpr uint8_t k5g = 1, k2g = 2, kBoth = 3;
    // The mode decides, not the frequency: 2437 in mode 0 is refused on a 2.4 GHz board because
    // mode 0 belongs to 5 GHz. Mode 200 is first replaced by mode 0 and then refused for the same
    // reason.
    const struct {
        const char *what;
        uint8_t board;
        wal_channel c;
        bool refused;
    } rows[] = {
        {"2.4 GHz board, 11g on 2437", k2g, chan(2437, 3), false},
        {"2.4 GHz board, a 5 GHz mode on 2437", k2g, chan(2437, 0), true},
        {"2.4 GHz board, a mode past the radio's, taken as 11a", k2g, chan(2437, 200), true},
        {"5 GHz board, 11a on 5180", k5g, chan(5180, 0), false},
        {"5 GHz board, a 2.4 GHz mode on 5180", k5g, chan(5180, 1), true},
        {"both bands, any mode", kBoth, chan(2412, 0), false},
        {"no band at all", 0, chan(2412, 1), true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        caps->boardOpFlags = r.board;
        // Starts on a channel of the board's own band that no row asks for, so an accepted change
        // is visible as a new frequency and a refused one as the old.
        pdev->cur_chan = chan(r.board == k5g ? 5200 : 2462, r.board == k5g ? 0 : 1);
        const uint16_t before = pdev->cur_chan.mhz;
        // Each row must start with an empty call log, since the check for refused rows expects a
        // total of zero.
        phyrf_hds_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        (void)change(r.c);
        EXPECT_EQ(pdev->cur_chan.mhz, r.refused ? before : r.c.mhz);
        EXPECT_EQ(
            logs_since(seq, "wal_channel_change: channel mhz %d freq1 %d outside the board's bands refused").size(),
            r.refused ? 1u : 0u);
        // The PHY calls are counted only for refused rows; an accepted change may well run a
        // sequence.
        if (r.refused)
            EXPECT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT) + count_calls(PHYRF_HDS_RUN_SEQUENCE), 0u);
    }
    // Reached on every run, because the checks in the loop are non-fatal and do not leave the test
    // early.
    caps->boardOpFlags = saved;
}

TEST_F(WalChanChange, ChannelsFromOutsideAreAdjustedOrRefusedNeverReadOutOfRange)
{
    // Out-of-range values fall in two groups. A frequency outside the bands (0, 65535 or 7200) is
    // refused and the pdev stays where it was. A mode past the list, an odd centre or stray flags
    // are tolerated, with the mode brought down to 32 or less.
    const struct {
        wal_channel c;
        bool refused;
    } rows[] = {
        {chan(0, 0), true},
        {chan(65535, 0), true},
        {chan(5180, 33, 5210), false},
        {chan(5180, 255, 5210), false},
        {chan(2412, 6, 2402), false},
        {chan(5180, 15, 0, 0xFFFFFFFFu, 65535), false},
        {chan(7200, 31, 7250, 0x104), true},
    };
    for (const auto &row : rows) {
        const wal_channel &c = row.c;
        SCOPED_TRACE(testing::Message() << c.mhz << " mode " << (uint32_t)c.phy_mode);
        const uint16_t before = pdev->cur_chan.mhz;
        const uint32_t seq = wlan_log_mem_written();
        const uint32_t r = change(c);
        // Either route is acceptable here: row 6 sets all flag bits, and flags can lead to the
        // full reset. The point is that the change returns with a sane channel.
        EXPECT_LE(r, 1u);
        EXPECT_LE(pdev->cur_chan.phy_mode, 32u) << "adjusted to the radio's modes";
        EXPECT_EQ(pdev->cur_chan.mhz, row.refused ? before : c.mhz);
        EXPECT_EQ(
            logs_since(seq, "wal_channel_change: channel mhz %d freq1 %d outside the board's bands refused").size(),
            row.refused ? 1u : 0u);
    }
    /* Chain masks with no chain in a direction are refused; the change
     * itself goes ahead on the masks the radio has. */
    whal_reset_phy_cmd(pdev->whal, 3, 3);
    // One empty direction is enough to refuse the pair. The read-back must still be 3 and 3, the
    // masks set just before the loop.
    for (const auto &m : {std::pair<uint16_t, uint16_t>{0, 3}, {3, 0}, {0, 0}}) {
        wal_chan_change_req req = {};
        req.chainmask_valid = 1;
        req.tx_chainmask = m.first;
        req.rx_chainmask = m.second;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_LE(change(chan(5180), 0, req), 1u);
        EXPECT_EQ(logs_since(seq, "wal_channel_change: chain masks tx 0x%x rx 0x%x refused").size(), 1u);
        uint16_t tx = 0, rx = 0;
        whal_get_chainmask(pdev->whal, &tx, &rx);
        EXPECT_EQ(tx, 3u);
        EXPECT_EQ(rx, 3u);
    }
    /* No request, or no channel: nothing happens. */
    const uint32_t n = wal_channel_change_trace()->count;
    // The request is zero-initialised, so its channel pointer is null. The change is called
    // directly because the helper would fill the pointer in.
    wal_chan_change_req req = {};
    EXPECT_EQ(wal_channel_change(pdev, &req, 0), 0u);
    EXPECT_EQ(wal_channel_change(pdev, nullptr, 0), 0u);
    EXPECT_EQ(wal_channel_change(nullptr, &req, 0), 0u);
    // A result of 0 is also what a successful fast switch returns, so the unchanged entry count is
    // what shows that nothing ran.
    EXPECT_EQ(wal_channel_change_trace()->count, n);
}

// The soc is marked only when three conditions meet: firmware mode 1, hardware mode 8 or 9, and
// the pause flag in the change. Each of the last three rows breaks one of them.
TEST_F(WalChanChange, APartnerPauseInFactoryModeMarksTheSocAndSparesAPartnerThatIsThePdevItself)
{
    struct row {
        uint8_t fw_mode;
        uint32_t hw_mode, flags;
        bool marked;
    } rows[] = {{1, 8, WAL_CHAN_CHANGE_F_ML_PAUSE, true},
                {1, 9, WAL_CHAN_CHANGE_F_ML_PAUSE, true},
                {0, 8, WAL_CHAN_CHANGE_F_ML_PAUSE, false},
                {1, 7, WAL_CHAN_CHANGE_F_ML_PAUSE, false},
                {1, 8, 0, false}};
    wal_soc *soc = wal_soc_get();
    // Firmware and hardware mode are global to the image and are put back after the loop, so later
    // tests see the usual ones.
    const uint32_t hw_mode = soc->hw_mode;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "fw " << (uint32_t)r.fw_mode << " hw " << r.hw_mode);
        platform_set_fw_mode(r.fw_mode);
        soc->hw_mode = r.hw_mode;
        // Cleared before each row, so that bit 1 afterwards can come only from this row's change.
        soc->chan_change_flags = 0;
        const uint32_t aborts = wal_tx_abort_script_get()->abort_calls;
        change(chan(5180), r.flags);
        EXPECT_EQ((soc->chan_change_flags & 0x2u) != 0, r.marked);
        // The partner looked up here is the pdev itself. Pausing it as a partner as well would
        // show as a second abort.
        EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, aborts + 1) << "the pdev is its own first pdev";
    }
    soc->hw_mode = hw_mode;
    platform_set_fw_mode(0);
}

/* ---- the fast switch ------------------------------------------------------------------- */

TEST_F(WalChanChange, FastSwitchFallsBackByReasonAndEveryPathEndsWithItsTrace)
{
    // Each row gives the switch one set of conditions. Result 1 means that it ended in a reset
    // with the given cause; fallbacks is how many of these the switch counted as such, and a
    // disabled switch does not count.
    struct row {
        const char *what;
        // Only the low byte of the transceiver's answer matters and it must be 0xFF: 0x12FF passes
        // and 0x100 fails. When the transceiver and the MAC both fail, the transceiver's cause
        // 0x2000 is reported and not the MAC's 0x2.
        uint32_t enabled, trx;
        bool status_held, idle_held;
        uint32_t result, cause, fallbacks;
    } rows[] = {
        {"disabled", 0, 0xFF, false, false, 1, 0x1, 0},
        {"transceiver low byte 0xFF, MAC ready", 1, 0x12FF, false, false, 0, 0, 0},
        {"MAC status not ready", 1, 0xFF, true, false, 1, 0x2, 1},
        {"MAC idle not ready", 1, 0xFF, false, true, 1, 0x2, 1},
        {"both MAC checks and the transceiver", 1, 0x100, true, true, 1, 0x2000, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Starts the counters at zero for each row, which allows the absolute checks below. The
        // enable must be set after this call.
        whal_chan_switch_ctx_init(0);
        whal_chan_switch_ctx *cs = whal_chan_switch_ctx_get(0);
        cs->fast_switch_enabled = r.enabled;
        trx_rec_rig::answer_set(0x10005, r.trx);
        hw_mac_state::hold_not_ready(hw_mac_state::R_STATUS, r.status_held);
        hw_mac_state::hold_not_ready(hw_mac_state::R_IDLE, r.idle_held);
        hw_mac_state::read_log_clear();
        const uint32_t tr = wlan_dbg_trace_ctl_get()->wr_cnt;
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = dev_reset_seen::mark();
        EXPECT_EQ(change(chan(5500)), r.result);
        // The switch is counted even when it is disabled or falls back.
        EXPECT_EQ(cs->switch_count, 1u);
        EXPECT_EQ(cs->fallback_count, r.fallbacks);
        EXPECT_EQ(cs->fallback_pending, 0u);
        EXPECT_EQ(traces(tr, WHAL_CS_TRACE_START).size(), 1u);
        EXPECT_EQ(traces(tr, WHAL_CS_TRACE_END).size(), 1u);
        // Both registers are read even if the first already reports not ready; a disabled switch
        // reads neither.
        EXPECT_EQ(hw_mac_state::read_log().size(), r.enabled != 0 ? 2u : 0u);
        /* The fallback resets the MAC with the switch's origin as its
         * flags, and the PHY with the fallback's cause and reason. */
        if (r.result == 1) {
            EXPECT_EQ(whal_reset_last()->count, resets + 1);
            EXPECT_EQ(whal_reset_last()->cause, r.cause);
            EXPECT_EQ(whal_reset_last()->flags, WHAL_CS_FALLBACK_ORIGIN_CHAN_CHANGE);
            EXPECT_EQ(dev_reset_seen::since(seq),
                      (std::vector<dev_reset_seen::phy_reset>{{r.cause, WHAL_CS_FALLBACK_RESET_REASON}}));
        } else {
            EXPECT_EQ(whal_reset_last()->count, resets);
            EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
        }
        /* The MAC mutex is free again whatever the path. */
        bool free_after = false;
        // The mutex is recursive, so trying it on this thread would succeed even if this thread
        // still held it. A second thread gives a true answer.
        std::thread t([&] {
            kora_mutex_t *m = whal_mac_mutex_get(0);
            free_after = kora_rmutex_try_lock(m) == 0;
            if (free_after)
                kora_rmutex_unlock(m);
        });
        // Joining first makes the plain bool safe to read.
        t.join();
        EXPECT_TRUE(free_after);
    }
}

/* The MAC half reads the pdev's PHY and runs the full reset through the
 * operations the soc attach registered; without them it does nothing. */
TEST_F(WalChanChange, TheSwitchRunsOnTheOperationsThePdevAttachRegistered)
{
    const whal_pdev_ops *ops = whal_pdev_ops_get();
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->reset_hw, &wal_dev_reset_hw);
    // The switch knows the pdev only through these operations, so they must lead back to the
    // pdev's own PHY and whal.
    EXPECT_EQ(ops->pdev_phy(pdev), pdev->phy);
    EXPECT_EQ(whal_pdev_whal(pdev), pdev->whal);

    whal_pdev_ops_register(nullptr);
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    // Disabling the switch forces it to the reset, the step that needs the operations. Without
    // them even that does nothing, and the switch is not counted.
    whal_chan_switch_ctx_get(0)->fast_switch_enabled = 0;
    EXPECT_EQ(whal_channel_switch(pdev, pdev->whal, &pdev->cur_chan, 0), 0u);
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 0u);
    EXPECT_EQ(whal_reset_last()->count, resets);
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
    // Registered again before the second half, where the same call with the same arguments now
    // resets; the operations are the only difference.
    whal_pdev_ops_register(ops);
    EXPECT_EQ(whal_channel_switch(pdev, pdev->whal, &pdev->cur_chan, 0), 1u) << "disabled: the fallback reset";
    EXPECT_EQ(whal_chan_switch_ctx_get(0)->switch_count, 1u);
    EXPECT_EQ(whal_reset_last()->count, resets + 1);
    EXPECT_EQ(whal_reset_last()->whal, pdev->whal);
    EXPECT_EQ(dev_reset_seen::with_reason(seq, WHAL_CS_FALLBACK_RESET_REASON).size(), 1u);
    // Together with the check by reason this means one PHY reset in all, and that one from the
    // fallback.
    EXPECT_EQ(dev_reset_seen::count_since(seq), 1u);
}

TEST_F(WalChanChange, TheFallbackResetRunsWithTheMacMutexReleased)
{
    /* A reset path that waits for another thread which takes the MAC
     * mutex: it completes only when the switch no longer holds it. */
    static std::atomic<int> took;
    // -1 means that no reset has run, so a missing reset cannot pass for a held mutex (0) or a
    // free one (1). The variable is static because the lambdas capture nothing, and atomic because
    // another thread writes it.
    took = -1;
    whal_reset_observer = [](whal_dev *, uint32_t) {
        std::thread t([] {
            kora_mutex_t *m = whal_mac_mutex_get(0);
            // Trying instead of waiting turns a held mutex into a 0; a blocking lock would hang
            // the test, as the reset waits for this thread.
            took = kora_rmutex_try_lock(m) == 0 ? 1 : 0;
            if (took == 1)
                kora_rmutex_unlock(m);
        });
        // The join keeps the reset path open until the thread has its answer, so the lock is
        // tested during the reset and not after it.
        t.join();
    };
    trx_rec_rig::answer_set(0x10005, 0);
    EXPECT_EQ(change(chan(5500)), 1u);
    EXPECT_EQ(took.load(), 1) << "the reset ran with the MAC mutex still held";
    // The second half covers the other route to the reset, a disabled switch. The transceiver is
    // set back to ready so that it cannot be the cause.
    took = -1;
    trx_rec_rig::answer_set(0x10005, 0xFF);
    whal_chan_switch_ctx_get(0)->fast_switch_enabled = 0;
    EXPECT_EQ(change(chan(5520)), 1u);
    EXPECT_EQ(took.load(), 1);
}

TEST_F(WalChanChange, WithoutTheSequenceEngineTheMacIsReprogrammedAndNoSequenceRuns)
{
    phyrf_cs_state *ps = phyrf_cs_state_get();
    // With the sequence engine off the switch still succeeds: the MAC is programmed for the new
    // band and the PHY settings sequence is left out.
    ps->hds_enable = 0;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(change(chan(2412)), 0u);
    const whal_chan_switch_ctx *cs = whal_chan_switch_ctx_get(0);
    EXPECT_EQ(cs->mac_programs, 1u);
    EXPECT_EQ(cs->mac_band, 1u);
    EXPECT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT) + count_calls(PHYRF_HDS_RUN_SEQUENCE), 0u);
    const auto l = logs_since(seq, kLogFast);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[6], phyrf_reset_struct_get()->resetFlags) << "the reset flags of the home-channel parameters";
}

TEST_F(WalChanChange, BandwidthCodesFollowThePhyModeAndTheClassZeroFlags)
{
    // The code comes from the mode: 6 gives 1, 10 gives 2, 15 gives 3 with or without a second
    // centre, 29 gives 5 and 14 gives 6. Flag bit 0 or 1 forces 0 over any of these, so mode 14
    // with 0x2 gives 0. Modes 40 and 255 also give 0.
    struct row {
        uint8_t mode;
        uint16_t cf2;
        uint32_t flags, code;
    } rows[] = {{15, 5775, 0, 3},
                {15, 0, 0, 3},
                {14, 0, 0, 6},
                {29, 0, 0, 5},
                {10, 0, 0, 2},
                {6, 0, 0, 1},
                {6, 0, 0x1, 0},
                {14, 0, 0x2, 0},
                {40, 0, 0, 0},
                {255, 0, 0, 0}};
    for (const row &r : rows) {
        const wal_channel c = chan(5180, r.mode, 5210, r.flags, r.cf2);
        EXPECT_EQ(phyrf_chan_bw_code(&c), r.code) << "mode " << (uint32_t)r.mode << " flags " << r.flags;
    }
}

/* The settings sequence of profiles 7 and 0x25 answers a failed restore
 * of the retained registers, for the life of the object. */
class restore_fails {
public:
    restore_fails()
    {
        hold(PHYRF_CS_KIND_CAL, 0);
        hold(PHYRF_CS_KIND_NOMINAL, 1);
    }
    ~restore_fails()
    {
        // Puts back both the operation and its switch for each profile, since the tables are
        // global and would keep failing for later tests.
        for (uint32_t i = 0; i < 2; i++) {
            phyrf_hds_hdtOverrides[p_[i]] = op_[i];
            phyrf_hds_hdtProfiles[p_[i]].overrideOn = on_[i];
        }
    }
    // A copy would hold the same saved entries and its destructor would restore them while the
    // first object still needs its override.
    restore_fails(const restore_fails &) = delete;
    restore_fails &operator=(const restore_fails &) = delete;

private:
    // Static, so that its address fits the override table, whose entries take no object.
    static uint32_t failed(phyrf_phy_ctx *, phyInput *) { return PHYRF_CS_RRI_RESTORE_FAILED; }
    void hold(uint32_t p, uint32_t i)
    {
        // The old entry is saved under slot i before it is replaced. The two calls must name
        // different profiles, or the second would save this override as the original.
        p_[i] = p;
        op_[i] = phyrf_hds_hdtOverrides[p];
        on_[i] = phyrf_hds_hdtProfiles[p].overrideOn;
        phyrf_hds_hdtOverrides[p] = &failed;
        phyrf_hds_hdtProfiles[p].overrideOn = 1;
    }
    uint32_t p_[2] = {};
    hdsHdtOp op_[2] = {};
    uint8_t on_[2] = {};
};

TEST_F(WalChanChange, AFailedRetentionRestoreRunsTheSequenceOnceMoreWithTheNominalProfile)
{
    phyrf_cs_state *ps = phyrf_cs_state_get();
    const restore_fails fails;                      /* the nominal run fails too: not examined */
    phyrf_reset_state_get(pdev->phy)->cal_word = 1; /* a calibration is due: no fast variant */
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(change(chan(5180)), 0u);
    const auto l = logs_since(seq, "phyrf_reset_HdsChannelSwitch: RRI restore failed = %d, taking nominal profile");
    ASSERT_EQ(l.size(), 1u) << "a second failure is not examined";
    EXPECT_EQ(l[0].args[0], 1u);
    std::vector<phyrf_hds_call> ctx;
    // The calibration profile runs first and the nominal one second. Two contexts and no third
    // show that the retry happens once, although the override makes the nominal run fail as well.
    ASSERT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT, &ctx), 2u);
    EXPECT_EQ(ctx[0].arg[0], PHYRF_CS_KIND_CAL);
    EXPECT_EQ(ctx[1].arg[0], PHYRF_CS_KIND_NOMINAL);
    EXPECT_EQ(ps->cur_sw_profile, PHYRF_CS_KIND_NOMINAL);
    EXPECT_EQ(count_calls(PHYRF_HDS_RUN_SEQUENCE), 2u);
}

/* The baseband's answer to 0x564 decides whether the switch puts the
 * chain masks it read back afterwards: 0 (the baseband's own) leaves them
 * to the sequence, non-zero re-applies the pair once the sequence ran. */
TEST_F(WalChanChange, ANonZero564AnswerPutsTheChainMasksReadBeforeTheSwitchBack)
{
    for (const uint32_t answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        // A new scripted answer for each round, so the override of the second round is not in
        // force during the first.
        hca_rig::scripted_answer bb(HCA_COMP_BB);
        if (answer != 0)
            bb.override_answer(0x564, answer);
        // The two masks differ, so an exchange of transmit and receive would be seen.
        phyrf_reset_SetCurChanMasks(pdev->phy, 3, 1);
        phyrf_hds_log_clear();
        // Emptying the journal leaves just the frames of the coming change to be counted.
        hcaJournalGet(HCA_COMP_BB)->n = 0;
        EXPECT_EQ(change(chan(answer != 0 ? 5200u : 5220u)), 0u);
        const auto sent = hca_rig::frames(HCA_COMP_BB, 0x564);
        // The question is sent once whichever way it is answered; only what follows the sequence
        // differs.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][0], hcaPtrWord(pdev->phy));
        std::vector<phyrf_hds_call> re;
        const uint32_t n = count_calls(PHYRF_CS_REAPPLY_CHAN, &re);
        if (answer == 0) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        ASSERT_EQ(n, 1u);
        ASSERT_EQ(sent[0].size(), 2u) << "handle, then the two 16-bit masks";
        // Both masks travel in one word, transmit in the low half and receive in the high half: 3
        // and 1 would be 0x00010003.
        EXPECT_EQ(re[0].arg[1], sent[0][1] & 0xFFFFu) << "the transmit mask read before the switch";
        EXPECT_EQ(re[0].arg[2], sent[0][1] >> 16) << "the receive mask";
        // The saved pair is cleared once it has been applied, so a later switch does not apply it
        // again.
        EXPECT_EQ(phyrf_cs_state_get()->saved_word, 0u);
    }
}

// The home channel is looked at with its own alternatives (transceiver answer, fixed profile).
// Away from home the kind depends on the PHY/RF mode, the skip mark and the forced calibration,
// and the last row shows that a forced calibration wins over the skip mark that gives the nominal
// kind.
TEST_F(WalChanChange, TheSequenceKindFollowsHomeChannelAndForcedCalibration)
{
    struct row {
        const char *what;
        uint32_t home, force, trx195, fixed, mode;
        int8_t skip;
        uint32_t kind;
    } rows[] = {
        {"not home, 0x564 issued", 0, 0, 0, 0, 0, 0, PHYRF_CS_KIND_CAL},
        {"not home, no 0x564", 0, 0, 0, 0, 0, 1, PHYRF_CS_KIND_NOMINAL},
        {"not home, PHY/RF mode 4", 0, 0, 0, 0, 4, 0, PHYRF_CS_KIND_MODE_ALT},
        {"home", 1, 0, 0, 0, 0, 0, PHYRF_CS_KIND_HOME},
        {"home, transceiver 195xx", 1, 0, 1, 0, 0, 0, PHYRF_CS_KIND_HOME_ALT},
        {"home, fixed profile", 1, 0, 0, 1, 0, 0, PHYRF_CS_KIND_HOME_FIXED},
        {"not home, a forced calibration", 0, 1, 0, 0, 0, 1, PHYRF_CS_KIND_CAL},
    };
    /* The transceiver command the home-channel kind query sends. */
    const uint32_t sent = trx_rec_rig::g_script.n_sent;
    (void)phyrf_TrxCmd195xx_k(pdev->phy, nullptr, 17);
    ASSERT_EQ(trx_rec_rig::g_script.n_sent, sent + 1);
    // The log keeps a limited number of commands. The index is clamped to stay inside it, and the
    // assertion below fails the test if the clamp was needed.
    const uint32_t home_kind_query = trx_rec_rig::g_script.c[sent < trx_rec_rig::k_log_cmds ? sent : 0].cmd;
    ASSERT_LT(sent, trx_rec_rig::k_log_cmds);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // All three states are set afresh for each row, because the previous change left its own
        // channel, kind and home marks in them.
        phyrf_cs_state_init();
        phyrf_hds_log_clear();
        phyrf_reset_Init();
        phyrf_reset_state *rst = phyrf_reset_state_get(pdev->phy);
        rst->cal_word = 1; /* the full variant of each kind */
        rst->force_cal_req = (uint8_t)r.force;
        // A home row needs the mark in two places: the flag on the channel and the PHY's own home
        // channel, set just below.
        wal_channel c = chan(5180, 0, 0, r.home != 0 ? PHYRF_RESET_F_HOME : 0);
        if (r.home != 0)
            phyrf_reset_SetHomeChannel(pdev->phy, &c, 1);
        phyrf_cs_state *ps = phyrf_cs_state_get();
        trx_rec_rig::answer_set(home_kind_query, r.trx195);
        ps->fixed_home_profile = (uint8_t)r.fixed;
        ps->phyrf_mode = r.mode;
        ps->skip_reset = r.skip;
        EXPECT_EQ(change(c), 0u);
        // Taken back at once, so that a failed assertion below does not leave a calibration due
        // for the next test.
        rst->cal_word = 0;
        rst->force_cal_req = 0;
        std::vector<phyrf_hds_call> ctx;
        // More than one sequence is allowed here; the row fixes the kind of the first.
        ASSERT_GE(count_calls(PHYRF_HDS_SET_CONTEXT, &ctx), 1u);
        EXPECT_EQ(ctx[0].arg[0], r.kind);
    }
}

/* ---- coexistence ----------------------------------------------------------------------- */

class WalChanCoex : public WalChanChange {
protected:
    // The same fixture with the coexistence context attached. Tests on the plain fixture run
    // without that context, and one of them depends on it.
    void SetUp() override
    {
        WalChanChange::SetUp();
        wal_coex_attach();
    }
};

// The range is programmed into the slot of the bandwidth code and kept in the context. For centre
// 2447 in mode 6 (code 1) it runs from 2429 to 2469, 40 MHz wide; mode 1 gives 20 MHz and mode 10
// gives 80 MHz.
TEST_F(WalChanCoex, A24GhzChannelProgramsItsRangeByBandwidthCode)
{
    struct row {
        uint8_t mode;
        uint16_t cf1;
        uint32_t code, low, high;
    } rows[] = {
        {6, 2447, 1, 2429, 2469}, {6, 2427, 1, 2409, 2449}, {1, 2437, 0, 2429, 2449}, {10, 2447, 2, 2399, 2479}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.cf1);
        change(chan(2437, r.mode, r.cf1));
        const whal_coex_hw_rec *hw = whal_coex_hw_get();
        EXPECT_EQ(hw->range_low[r.code], r.low);
        EXPECT_EQ(hw->range_high[r.code], r.high);
        EXPECT_EQ(wal_coex_ctx_get()->range_low, r.low);
        EXPECT_EQ(wal_coex_ctx_get()->range_high, r.high);
        EXPECT_EQ(hw->slot_enable[1][1], 1u);
        EXPECT_EQ(hw->mci_prio[0], 0x0Au);
        EXPECT_EQ(hw->mci_prio[3], 0x05u);
    }
    /* A mode outside the three lists programs nothing and keeps 0 to 0. */
    const uint32_t writes = whal_coex_hw_get()->range_writes;
    change(chan(2437, 14, 2467));
    // The hardware keeps its old range, while the context drops to 0, so the two differ on purpose
    // after such a mode.
    EXPECT_EQ(whal_coex_hw_get()->range_writes, writes);
    EXPECT_EQ(wal_coex_ctx_get()->range_low, 0u);
    EXPECT_EQ(wal_coex_ctx_get()->range_high, 0u);
}

TEST_F(WalChanCoex, TheBandIsStoredOnTheFirstChangeAndBackTo24GhzButNotBetween5And6Ghz)
{
    // A pointer to the live record of MAC 0, read again after each change below.
    const wal_coex_band_rec *rec = &wal_coex_ctx_get()->band[0];
    uint32_t seq = wlan_log_mem_written();
    change(chan(5180));
    EXPECT_EQ(rec->band, WAL_COEX_BAND_5G);
    EXPECT_EQ(whal_coex_hw_get()->band, WAL_COEX_BAND_5G);
    const auto first = logs_since(seq, kLogCoex);
    ASSERT_EQ(first.size(), 1u);
    // The first change finds 0xFF, no band yet, as the old value; with the new band 1 above it the
    // word is 0x1FF.
    EXPECT_EQ(first[0].args[6], (1u << 8) | 0xFFu) << "new band over the old";
    EXPECT_EQ(first[0].args[5], 5180u);

    change(chan(2412));
    EXPECT_EQ(rec->band, WAL_COEX_BAND_2G);
    EXPECT_EQ(rec->cxc & WAL_COEX_CXC_2G, WAL_COEX_CXC_2G);

    change(chan(5180));
    // Taken after the return to 5 GHz, so that the step to 5955 is measured from a stored 5 GHz
    // band.
    const uint32_t calls = whal_coex_hw_get()->band_calls;
    const uint32_t cfgs = whal_coex_hw_get()->cfg_calls;
    seq = wlan_log_mem_written();
    change(chan(5955));
    EXPECT_EQ(rec->band, WAL_COEX_BAND_5G) << "no band stored";
    // The frequency is noted even though the band record, the hardware and the log stay untouched.
    EXPECT_EQ(rec->new_freq, 5955u);
    EXPECT_EQ(whal_coex_hw_get()->band_calls, calls);
    EXPECT_EQ(whal_coex_hw_get()->cfg_calls, cfgs);
    EXPECT_TRUE(logs_since(seq, kLogCoex).empty());
}

TEST_F(WalChanCoex, AnotherMacOnlyRefreshesItsTwoChainFlag)
{
    wal_channel c = chan(2412);
    wal_chan_change_req req = {};
    req.chan = &c;
    req.tx_chainmask = 3;
    // The pdev poses as MAC 1 for this single call and is put back at once. The band step is
    // called directly, so no other part of a change runs under the borrowed id.
    pdev->mac_id = 1;
    wal_chan_change_coex_band(pdev, &req);
    pdev->mac_id = 0;
    const wal_coex_ctx *ctx = wal_coex_ctx_get();
    // Transmit mask 3 has two chains, which sets the flag in MAC 1's record; neither record gets a
    // band and the hardware is not touched.
    EXPECT_EQ(ctx->band[1].two_chain, 1u);
    EXPECT_EQ(ctx->band[1].band, WAL_COEX_BAND_NONE);
    EXPECT_EQ(ctx->band[0].band, WAL_COEX_BAND_NONE);
    EXPECT_EQ(whal_coex_hw_get()->range_writes, 0u);
    EXPECT_EQ(whal_coex_hw_get()->band_calls, 0u);
}

TEST_F(WalChanChange, WithoutTheCoexistenceContextTheBandChangeDoesNothing)
{
    // The same channel programs 2429 to 2469 when the context is attached, so the zero writes here
    // are due to its absence.
    change(chan(2437, 6, 2447));
    EXPECT_EQ(whal_coex_hw_get()->range_writes, 0u);
    EXPECT_EQ(whal_coex_hw_get()->band_calls, 0u);
}

/* ---- calibration triggers ----------------------------------------------------------------- */

/* The transceiver's DPD enable and temperature-recalibration queries the
 * trigger asks first. */
constexpr uint32_t k_dpd_enable_cmd = 0x1122D, k_temp_recal_cmd = 0x1122F;
/* The DPD state machines' runs (memoryless, memory DPD). */
constexpr uint32_t k_dpd_memless_cmd = 0x11011, k_dpd_mem_cmd = 0x11021;

TEST_F(WalChanChange, CalibrationTriggersFollowTheHomeChannelDpdAndMcc)
{
    struct row {
        const char *what;
        // homes is the number of home frequencies laid into the PHY state; the second one, 2437,
        // makes it a multi-channel case.
        uint32_t home, dpd, radar, homes;
        const char *log;
        uint32_t radar_armed, paprd, cmd_frames, sequences;
    } rows[] = {
        {"not home: stops after the DPD query", 0, 0, 1, 1, nullptr, 0, 0, 0, 0},
        {"home with DPD", 1, 1, 1, 1, "DpD is enabled hence skipping Wifi Radar Timer", 0, 2, 0, 1},
        {"home, radar on", 1, 0, 1, 1, nullptr, 1, 2, 0, 0},
        {"home, radar off", 1, 0, 0, 1, "wifiradar: disabled", 0, 2, 0, 0},
        {"two home channels without MCC DPD",
         1,
         1,
         1,
         2,
         "WAL_CHAN_CHANGE PAPRD : MCC-DPD disable. return",
         0,
         0,
         1,
         0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyrf_cal_trig_state_init();
        phyrf_hds_log_clear();
        *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
        phyrf_cs_state *ps = phyrf_cs_state_get();
        // The channel is laid straight into the PHY's state and the trigger is called alone, so
        // none of the counts include work of a channel change.
        ps->cur_chan = chan(5180, 14, 5210, r.home != 0 ? WAL_CHAN_FLAG_HOME : 0);
        trx_rec_rig::answer_set(k_dpd_enable_cmd, r.dpd);
        ps->home_freq[0] = 5210;
        ps->home_freq[1] = r.homes > 1 ? 2437 : 0;
        phyrf_wr_start_timer *radar = phyrf_wifiradar_StartTimer(0);
        // The timer and the radar's enable are global; both are saved here and put back within the
        // row.
        const phyrf_wr_start_timer radar_saved = *radar;
        radar->armed = 0;
        radar->channel = 0;
        phyrf_wr_cfg &wr = phyrf_wifiradar_Ctx(0)->cfg;
        const uint8_t wr_enabled = wr.enabled;
        wr.enabled = (uint8_t)r.radar;
        const uint32_t seq = wlan_log_mem_written();
        wal_chan_change_cal_trigger(pdev, pdev->phy);
        // The DPD question is asked in every row, even away from the home channel, where the
        // trigger then stops.
        EXPECT_EQ(count_calls(PHYRF_CS_DPD_QUERY), 1u);
        if (r.log != nullptr) {
            EXPECT_EQ(logs_since(seq, r.log).size(), 1u);
        }
        wr.enabled = wr_enabled;
        EXPECT_EQ(radar->armed, r.radar_armed);
        if (r.radar_armed != 0) {
            // The timer is armed for 300 ms and remembers the centre frequency 5210, not the
            // primary 5180. With DPD on it is not armed at all, as the row with DPD shows.
            EXPECT_EQ(radar->timeout_us, 300000u);
            EXPECT_EQ(radar->channel, 5210u);
        }
        EXPECT_EQ(phyrf_mc_PaprdCtx(0)->dpdEnabled, r.dpd) << "the DPD query's answer";
        *radar = radar_saved;
        EXPECT_EQ(count_calls(PHYRF_CS_PAPRD_PREPARE), r.paprd);
        /* The transceiver object itself receives the frame (beside the
         * board-record queries of the sequence's handle bind). */
        const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
        std::vector<uint32_t> cmd;
        // Collects the journal indexes of the trigger's own frames. Ids from 0x11700 to 0x117FF
        // and the four named commands belong to queries and calibration runs, and counting them
        // would make the totals depend on whether a sequence ran.
        for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++) {
            const uint32_t id = j->f[i].cmdId;
            /* The sequence's own DPD calibration runs are not the
             * trigger's frames. */
            if ((id & ~0xFFu) != 0x11700u && id != k_dpd_enable_cmd && id != k_temp_recal_cmd &&
                id != k_dpd_memless_cmd && id != k_dpd_mem_cmd)
                cmd.push_back(i);
        }
        EXPECT_EQ(cmd.size(), r.cmd_frames);
        if (!cmd.empty()) {
            EXPECT_EQ(j->f[cmd[0]].cmdId, PHYRF_CS_CMD_MCC_DPD_OFF);
            // Twelve bytes are three 32-bit words; the first is the PHY id and the second is 0.
            EXPECT_EQ(j->f[cmd[0]].argBytes, 12u);
            EXPECT_EQ(j->f[cmd[0]].w[0], pdev->phy->phy_id);
            EXPECT_EQ(j->f[cmd[0]].w[1], 0u);
        }
        std::vector<phyrf_hds_call> ctx;
        EXPECT_EQ(count_calls(PHYRF_HDS_SET_CONTEXT, &ctx), r.sequences);
        // The first sequence has the trigger's own kind, bandwidth code 6 for mode 14, and the
        // centre frequency.
        if (!ctx.empty()) {
            EXPECT_EQ(ctx[0].arg[0], PHYRF_CS_KIND_CAL_TRIGGER);
            EXPECT_EQ(ctx[0].arg[1], 6u);
            EXPECT_EQ(ctx[0].arg[2], 5210u);
        }
    }
}

TEST_F(WalChanChange, PaprdStatusForEveryNeededChainStartsTheTemperatureTimerInsteadOfTheSequence)
{
    phyrf_cs_state *ps = phyrf_cs_state_get();
    ps->cur_chan = chan(5180, 14, 5210, WAL_CHAN_FLAG_HOME);
    trx_rec_rig::answer_set(k_dpd_enable_cmd, 1);
    // Mask 3 in both directions makes chains 0 and 1 the ones that need a status.
    phyrf_reset_SetCurChanMasks(pdev->phy, 3, 3);
    phyrf_cal_trig_state *cs = phyrf_cal_trig_state_get();
    cs->band_state = 2;
    cs->chain_class = 1;
    // The entries are for centre 5210 and differ only in the last field, the status: chain 0 has
    // one and chain 1 does not. One missing chain is enough to run the sequence again.
    cs->paprd_status[1][0] = {5210, 2, 1, 1};
    cs->paprd_status[1][1] = {5210, 2, 1, 0};
    wal_chan_change_cal_trigger(pdev, pdev->phy);
    EXPECT_EQ(count_calls(PHYRF_CS_PAPRD_TEMP_TIMER), 0u) << "chain 1 has no status";
    EXPECT_EQ(count_calls(PHYRF_HDS_RUN_SEQUENCE), 1u);

    phyrf_hds_log_clear();
    // Once the second chain has its status as well, the same trigger starts the timer and leaves
    // the sequence out.
    cs->paprd_status[1][1].status = 1;
    wal_chan_change_cal_trigger(pdev, pdev->phy);
    EXPECT_EQ(count_calls(PHYRF_CS_PAPRD_TEMP_TIMER), 1u);
    EXPECT_EQ(count_calls(PHYRF_HDS_RUN_SEQUENCE), 0u);

    /* DPD calibration off: the calibration is deferred to this channel. */
    phyrf_hds_log_clear();
    // Both chains still have their status, yet the trigger does not even prepare: it notes the
    // centre frequency as pending.
    cs->dpd_cal_enable = 0;
    wal_chan_change_cal_trigger(pdev, pdev->phy);
    EXPECT_EQ(cs->deferred_pending, 1u);
    EXPECT_EQ(cs->deferred_channel, 5210u);
    EXPECT_EQ(count_calls(PHYRF_CS_PAPRD_PREPARE), 0u);
}

}  // namespace
