// The MCI link's power status and the link steps against the chip model:
// the in-progress bit and result per MAC, the bounded wait for readiness,
// the MAC busy bits, the two power-request pulses, a link-on that the
// block never readies, and what a link-off leaves in the per-MAC word and
// the MAC selection.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

// Fixture for the link steps. The retry delay is cut to 1 after the base SetUp has run, so the
// cases that stay in progress wait briefly. TearDown puts each MAC's power result and busy bit
// back to 0 before the base teardown, because those settings are made through hw_chip's free
// functions and not held in this object.
struct CoexLink : pcie_coex::Coex {
    void SetUp() override
    {
        Coex::SetUp();
        mci->retry_delay_us = 1;
    }
    void TearDown() override
    {
        for (uint32_t m : {0u, 1u}) {
            hw_chip::coex_power_result(m, 0);
            hw_chip::coex_power_busy(m, false);
        }
        Coex::TearDown();
    }
    /* The link up on MAC 0 through a power-up on band 0. */
    void power_up()
    {
        state->cur_band = 0;
        _whal_mci_powerup();
        // A fatal assertion in a helper returns from the helper alone, so a test that calls
        // power_up() carries on after a failure here.
        ASSERT_EQ(mci->seq_state, WHAL_MCI_SEQ_UP);
    }
    // Lists the recorded event values from slot 0 upwards. The index can run past the table, so
    // the loop is also bounded by the table size. A test that wants just its own events must zero
    // evt_index first.
    std::vector<uint32_t> event_values() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < hw->evt_index && i < WHAL_COEX_EVT_ENTRIES; i++)
            out.push_back(hw->evt[i].value);
        return out;
    }
};

// The value 8 means in progress and is logged as INIT_STATUS 1 with INIT_RESULT 0. The other
// values are finished results, logged as INIT_STATUS 0 with the result itself, so a result of 3 on
// MAC 0 logs (0, 3, 0) and 8 logs (1, 0, 0).
TEST_F(CoexLink, PowerStatusIsInProgressOrTheResultPerMac)
{
    struct kase {
        uint32_t mac, result, want;
        uint32_t status_arg; /* INIT_STATUS as logged */
    };
    const kase cases[] = {
        {0, 0, 0, 0}, {0, 3, 3, 0}, {0, 7, 7, 0}, {0, 8, 8, 1}, {1, 5, 5, 0}, {1, 8, 8, 1}, {1, 0, 0, 0}};
    for (const kase &c : cases) {
        SCOPED_TRACE(testing::Message() << "MAC " << c.mac << " result " << c.result);
        hw_chip::coex_power_result(c.mac, c.result);
        // The other MAC holds 6, a result that no case uses, so reading the wrong MAC's field
        // cannot match by chance.
        hw_chip::coex_power_result(1 - c.mac, 6);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(whal_mci_power_status(c.mac), c.want);
        auto l = pcie_log::find(mark, "COEX_POWER_CHANGE: INIT_STATUS(%d) INIT_RESULT(%d) wmac(%d)");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{c.status_arg, c.status_arg ? 0 : c.result, c.mac}));
    }
    // MAC numbers end at 1. A higher one gets its own status and its own log line instead of the
    // usual one.
    EXPECT_EQ(whal_mci_power_status(2), WHAL_MCI_STATUS_BAD_MAC);
    EXPECT_EQ(logs("COEX_POWER_CHANGE: WMAC is not right! wmac(%d)").size(), 1u);
}

// The first status read is not a retry, so a wait that stays in progress makes retry count + 1
// reads: 3 retries give 4 reads and 0 retries still give 1. Any other result ends the wait at
// once, whether it is success (0) or a failure (2).
TEST_F(CoexLink, WaitReadyPollsAtMostTheRetryCount)
{
    struct kase {
        const char *name;
        uint16_t retries;
        uint32_t result;
        uint32_t want, reads;
    };
    const kase cases[] = {{"ready at once", 3, 0, 0, 1},
                          {"a failed result is not polled", 3, 2, 2, 1},
                          {"in progress: every retry", 3, 8, 8, 4},
                          {"no retries", 0, 8, 8, 1}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        mci->retry_count = c.retries;
        hw_chip::coex_power_result(0, c.result);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(whal_mci_wait_ready(0), c.want);
        // Each status read logs one line, so the number of lines since the mark is the number of
        // reads.
        EXPECT_EQ(pcie_log::find(mark, "COEX_POWER_CHANGE: INIT_STATUS(%d) INIT_RESULT(%d) wmac(%d)").size(), c.reads);
    }
    /* A request the block leaves in progress; the next one completes. */
    hw_chip::coex_power_result(1, 0, 1);
    whal_mci_power_ctl(1);
    EXPECT_EQ(whal_mci_power_status(1), WHAL_MCI_STATUS_BUSY);
    whal_mci_power_ctl(1);
    EXPECT_EQ(whal_mci_power_status(1), 0u);
}

// An idle MAC answers WHAL_MCI_STATUS_BAD_MAC, the same value the power status gives for MAC 2.
// From this call it therefore means "not busy" and does not show that the number was invalid. MAC
// 1's bit is raised first to prove that MAC 0's answer ignores it.
TEST_F(CoexLink, MacBusyReadsEachMacsBit)
{
    EXPECT_EQ(whal_mci_mac_busy(0), WHAL_MCI_STATUS_BAD_MAC);
    hw_chip::coex_power_busy(1, true);
    EXPECT_EQ(whal_mci_mac_busy(0), WHAL_MCI_STATUS_BAD_MAC) << "MAC 1's bit";
    EXPECT_EQ(whal_mci_mac_busy(1), WHAL_MCI_STATUS_BUSY);
    hw_chip::coex_power_busy(0, true);
    EXPECT_EQ(whal_mci_mac_busy(0), WHAL_MCI_STATUS_BUSY);
}

// Request A pulses bit 0 and is blocked by bit 31; request B pulses bit 1 and is blocked by bit
// 30. Each carries the other's request bit and the non-blocking top bit through both writes and
// drops bits 2 and 4-7 of the preset. For A, 0xF6 with bit 30 becomes bit 30 | 3, then bit 30 | 2.
TEST_F(CoexLink, PowerRequestsPulseTheirBitUnlessBlocked)
{
    struct kase {
        const char *name;
        void (*op)(void);
        uint32_t preset;
        // The values written, in order; empty when the request is blocked.
        std::vector<uint32_t> want;
    };
    const kase cases[] = {
        {"request A keeps bits 1, 30, 31", whal_mci_power_req, 0x000000F6u | 1u << 30, {1u << 30 | 3u, 1u << 30 | 2u}},
        {"request A blocked by bit 31", whal_mci_power_req, 1u << 31, {}},
        {"request B keeps bits 0, 30, 31",
         whal_mci_power_req_b,
         0x000000F5u | 1u << 31,
         {1u << 31 | 3u, 1u << 31 | 1u}},
        {"request B blocked by bit 30", whal_mci_power_req_b, 1u << 30, {}},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        set(MCI_PWR_REQ, c.preset);
        hw_model::write_log_clear();
        c.op();
        // The writes are compared and not the final register, because the pulsed bit is clear
        // again at the end and would leave no trace there.
        EXPECT_EQ(writes_to(MCI_PWR_REQ), c.want);
    }
}

// Link-on answers 1 when the block readies and 0 when it gives up. Both a request stuck in
// progress and a finished but failed result lead to a second try, and two unsuccessful tries lead
// to one power-down.
TEST_F(CoexLink, ALinkThatNeverReadiesIsTriedTwiceThenPowersDown)
{
    struct kase {
        const char *name;
        uint32_t result, busy_requests;
        uint32_t want;
    };
    /* The first request stays in progress; the second try's completes or
     * not. */
    const kase cases[] = {
        {"ready on the second try", 0, 1, 1}, {"in progress throughout", 8, 0, 0}, {"a failed result", 3, 0, 0}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        mci->retry_count = 1;
        // Restarting the index puts this case's records in slots 0 to 3, which the checks below
        // address directly.
        hw->evt_index = 0;
        hw_chip::coex_power_result(0, c.result, c.busy_requests);
        const uint32_t mark = pcie_log::mark();
        EXPECT_EQ(whal_mci_link_on(0, 1), c.want);
        /* A link-off with reason 4 between the tries; the power-down's own
         * link-off (reason 7) of the unpowered MAC is refused. */
        EXPECT_EQ(event_values(), c.want ? (std::vector<uint32_t>{0, 1}) : (std::vector<uint32_t>{0, 1, 0, 1}));
        EXPECT_EQ(hw->evt[0].arg, 4u);
        // Each link-off records value 0 on entry and value 1 at its end. Slots 2 and 3 are
        // therefore the power-down's pair and are filled in the failing cases alone, with the
        // refusal code in the first word of slot 3.
        if (!c.want) {
            EXPECT_EQ(hw->evt[2].arg, 7u);
            EXPECT_EQ(hw->evt[3].w[0], WHAL_MCI_ERR_UNPOWERED);
        }
        EXPECT_EQ(pcie_log::find(mark, "BTCOEX_DBG_MCI_2: Calling cxc power down\n").size(), c.want ? 0u : 1u);
        // Bit 3 of the MAC's word and the low byte of the selection must be set after success and
        // clear after failure, so that a link given up leaves no MAC selected.
        EXPECT_EQ(reg(COEX_MAC0_WORD) & (1u << 3), c.want ? 1u << 3 : 0u);
        EXPECT_EQ(reg(COEX_MAC_SEL) & 0xFFu, c.want ? 1u : 0u);
    }
}

// Bits 3 and 12 of the word, and bits 5 and 27-31 of the status register, are set beforehand so
// that their clearing shows.
TEST_F(CoexLink, LinkOffLeavesTheMacDeselectedAndItsWordBackAtRest)
{
    power_up();
    ASSERT_EQ(reg(COEX_MAC_SEL) & 0xFFu, 1u);
    set(COEX_MAC0_WORD, reg(COEX_MAC0_WORD) | 1u << 12 | 1u << 3);
    set(MCI_PWR_STATUS, 1u << 5 | 0x1Fu << 27);
    set(MCI_PWR_REQ, 0);
    hw_model::write_log_clear();
    // Reason 2 is refused for an unpowered MAC, so the 0 here also shows that the power-up left
    // MAC 0 powered.
    EXPECT_EQ(whal_mci_link_off(0, 2), 0u);
    EXPECT_EQ(state->power & 0x10u, 0u);
    EXPECT_EQ(reg(COEX_MAC0_WORD) & (1u | 1u << 3 | 1u << 12), 1u) << "bit 0 set, bits 3 and 12 cleared";
    EXPECT_EQ(reg(COEX_MAC_SEL) & 0xFFFFu, 0u);
    EXPECT_EQ(reg(MCI_PWR_STATUS), 1u << 26 | 1u) << "the coexistence MAC's release, then MAC 0's bit 0";
    EXPECT_EQ(writes_to(MCI_PWR_REQ), (std::vector<uint32_t>{2u, 0u})) << "the last MAC off: request B pulsed";
    // Stays set until a later power change clears it.
    EXPECT_EQ(mci->req_pending, 1u);
    EXPECT_EQ(reg(SMH_EN), 0u) << "interrupts masked";
    EXPECT_EQ(hwio_read(dev->base + MAC_COEX_2C5C8), 0u);
}

}  // namespace

namespace {

// One record per hook call: kind 1 is reconnect, 416 is hook416, 417 is state_hook416 and 2 is
// seq_hook. The defaulted comparison lets whole lists be checked, order included.
struct hook_call {
    uint32_t kind, a, b;
    bool operator==(const hook_call &) const = default;
};
// The hooks are plain function pointers and cannot capture the fixture, so they share this list.
// It keeps the order of calls across different hooks.
std::vector<hook_call> g_hooks;
void on_reconnect() { g_hooks.push_back({1, 0, 0}); }
void on_416(uint32_t v, uint32_t, uint32_t, void *) { g_hooks.push_back({416, v, 0}); }
// The first two arguments and pair[0] are the same on each call and are checked here; pair[1]
// varies and is recorded.
void on_state416(uint32_t a, uint32_t b, const uint32_t *pair)
{
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(pair[0], 1u);
    g_hooks.push_back({417, pair[1], 0});
}
void on_seq(uint32_t value, uint32_t, void *, uint32_t state) { g_hooks.push_back({2, value, state}); }

struct CoexLinkHooks : CoexLink {
    void SetUp() override
    {
        CoexLink::SetUp();
        g_hooks.clear();
        mci->reconnect = on_reconnect;
        mci->hook416 = on_416;
        mci->state_hook416 = on_state416;
        mci->seq_hook = on_seq;
    }
};

// Each case powers the link up, takes it off again and then times the hooks around a single power
// change. Reconnect, when flagged, must come before the other hooks, and the sequence hook comes
// last.
TEST_F(CoexLinkHooks, TheFirstMacPoweredAgainReconnectsAndTellsTheHooks)
{
    struct kase {
        const char *name;
        uint8_t reconnect_flag;
        uint8_t coex_mac;
        std::vector<hook_call> want;
        bool power_req;
    };
    const kase cases[] = {
        {"reconnect flag set", 1, 0, {{1, 0, 0}, {416, 3, 0}, {416, 0, 0}, {417, 9, 0}, {2, 0, 2}}, false},
        {"flag clear", 0, 0, {{416, 3, 0}, {416, 0, 0}, {417, 9, 0}, {2, 0, 2}}, false},
        {"not the coexistence MAC: a power request",
         0,
         WHAL_COEX_MAC_NONE,
         {{416, 3, 0}, {416, 0, 0}, {417, 9, 0}, {2, 0, 2}},
         true},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        power_up();
        // Reason 1 is accepted whether or not the MAC is powered, and this leaves power bits 4-6
        // clear, so the next power change is for the first MAC.
        ASSERT_EQ(whal_mci_link_off(0, 1), 0u);
        ASSERT_EQ(state->power & 0x70u, 0u);
        hw->reconnect_flag = c.reconnect_flag;
        state->coex_mac = c.coex_mac;
        set(MCI_PWR_REQ, 0);
        hwio_write(dev->base + MAC_COEX_2A030, 0);
        hw_model::write_log_clear();
        // Drops whatever the power-up and link-off recorded, so the list holds the power change's
        // calls alone.
        g_hooks.clear();
        EXPECT_EQ(whal_mci_power_change(0, 3), 0u);
        EXPECT_EQ(g_hooks, c.want);
        EXPECT_EQ(state->power & 0x10u, 0x10u);
        EXPECT_EQ(mci->req_pending, 0u);
        EXPECT_EQ(writes_to(MCI_PWR_REQ), c.power_req ? (std::vector<uint32_t>{1u, 0u}) : std::vector<uint32_t>{});
        const uint32_t w = hwio_read(dev->base + MAC_COEX_2A030);
        // Bits 3-6 and 8-13 are left out of the comparison. Of the rest, bit 7 alone may be set,
        // and just when MAC 0 is the coexistence MAC.
        EXPECT_EQ(w & ~0x3F78u, c.coex_mac == 0 ? 0x80u : 0u) << "0x2A030 for the coexistence MAC only";
    }
}

TEST_F(CoexLinkHooks, InitialisationDoneEnablesTheInterfaceAndTellsTheBandZeroHook)
{
    for (uint8_t band : {0, 1}) {
        SCOPED_TRACE(band);
        g_hooks.clear();
        state->wlan1_band = band;
        // The previous band's pass left this at 1, so it is reset to make the change visible
        // again.
        mci->init_done = 0;
        mci->bt_awake = 1;
        set(GPM_IF_EN, 0xFFu);
        set(COEX_CTRL3, 0x00F00FFFu);
        whal_mci_mark_init_done();
        EXPECT_EQ(reg(GPM_IF_EN), 3u) << "bit 1 kept, bit 0 set";
        EXPECT_EQ(reg(COEX_CTRL3), 20u);
        EXPECT_EQ(mci->bt_awake, 0u);
        EXPECT_EQ(mci->init_done, 1u);
        std::vector<hook_call> want{{416, 3, 0}, {416, 0, 0}};
        // Band 0 adds a state hook call with 7, where the power change above passes 9.
        if (band == 0)
            want.push_back({417, 7, 0});
        EXPECT_EQ(g_hooks, want);
    }
}

// Bits 1, 4 and 5 of the power control are set either way, giving 0x32; coexistence adds bits 2
// and 3, giving 0x3E. The preset bits 13-21 must be gone in both passes.
TEST_F(CoexLink, PowerSetupWithAndWithoutCoexistence)
{
    mws_ctx *mws = with_mws();
    for (uint32_t c : {0u, 1u}) {
        SCOPED_TRACE(c);
        state->coex_mac = WHAL_COEX_MAC_NONE;
        set(MCI_PWR_CTRL, 0x1FFu << 13);
        set(COEX_CTRL, 0xFFFFFFFFu);
        set(COEX_A20210, 0xFFFFFFFFu);
        set(COEX_MAC0_WORD, 0xFFFFFFFFu);
        // Taken before the call, which adds its restore entry at this index.
        const uint16_t at = mws->restore_index;
        whal_mci_power_setup(c);
        EXPECT_EQ(reg(MCI_PWR_CTRL) & 0xFFFFFFu, (c ? 3u << 2 : 0u) | 1u << 1 | 1u << 4 | 1u << 5);
        if (c) {
            // Bits 23-28 are one field, cleared and then given 36 (bits 25 and 28), so all ones
            // becomes 0x327FF2FF.
            EXPECT_EQ(reg(COEX_CTRL), ~(1u << 8 | 3u << 10 | 0x3Fu << 23 | 3u << 30) | 1u << 25 | 1u << 28);
            EXPECT_EQ(reg(COEX_A20210), 7u) << "bit 0 set, bits 1-2 kept";
            EXPECT_EQ(reg(COEX_MAC0_WORD), COEX_MAC_WORD_KEEP | 1u << 4);
            EXPECT_EQ(state->coex_mac, 0u);
        } else {
            EXPECT_EQ(reg(COEX_CTRL), 0xFFFFFFFFu);
            EXPECT_EQ(state->coex_mac, WHAL_COEX_MAC_NONE);
        }
        EXPECT_EQ(hw->power_setup_flag, 1u);
        EXPECT_EQ(mws->restore[at].event_id, 3u);
    }
}

}  // namespace

namespace {

// The presets hold the opposite of what is expected wherever a bit should change, so both setting
// and clearing show.
TEST_F(CoexLink, CoexInitTheFullFlagsStepsAndTheCommonOnes)
{
    struct kase {
        uint32_t full;
        uint16_t mci_opt;
    };
    for (const kase &c : {kase{1, 1}, kase{1, 0}, kase{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "full " << c.full << " option " << c.mci_opt);
        hw->mci_opt = c.mci_opt;
        set(COEX_SCHED_INFO_CTRL, 0xFFFFFF00u | 0x7Eu);
        set(COEX_A201F4, 0xFFu);
        set(COEX_SCHED_SEL, 0);
        set(COEX_CTRL, 0);
        set(COEX_CTRL3, 0xFF000000u);
        set(COEX_OPT_A2006C, 0x101u);
        set(COEX_CTRL2, 0xFFFFFFFEu);
        set(BMH_A21070, 0xFFFFFFFEu);
        memset(mci->sched_buf, 0, WHAL_MCI_SCHED_BYTES);
        whal_mci_coex_init(c.full);
        // 0xFFFFFF7E becomes 0x1F1FFFFF: bits 21-23 and 29-31 are cleared.
        EXPECT_EQ(reg(COEX_SCHED_INFO_CTRL), (0xFFFFFF00u & ~(7u << 21 | 7u << 29)) | 0xFFu) << "bits 0 and 7 set";
        EXPECT_EQ(reg(COEX_CTRL2), ~(0xFu << 5 | 1u << 31)) << "bit 0 set, bits 5-8 and 31 cleared";
        EXPECT_EQ(reg(BMH_A21070), 0x1FFu) << "bit 0 set, bits 1-8 kept";
        EXPECT_EQ(mci->sched_buf[0], 0xFEu);
        EXPECT_EQ(mci->sched_buf[WHAL_MCI_SCHED_BYTES - 1], 0xFEu);
        // Without the full flag these four registers must keep their presets; the checks above
        // apply to both kinds of call.
        if (!c.full) {
            EXPECT_EQ(reg(COEX_A201F4), 0xFFu);
            EXPECT_EQ(reg(COEX_CTRL), 0u);
            EXPECT_EQ(reg(COEX_CTRL3), 0xFF000000u);
            EXPECT_EQ(reg(COEX_OPT_A2006C), 0x101u);
            continue;
        }
        EXPECT_EQ(reg(COEX_A201F4), 0xFCu);
        EXPECT_EQ(reg(COEX_SCHED_SEL), 1u << 10);
        EXPECT_EQ(reg(COEX_CTRL), 1u << 7 | 1u << 2);
        // 0x80 in the field from bit 12 and 20 in the low bits give 0xFF080014, with the top byte
        // kept.
        EXPECT_EQ(reg(COEX_CTRL3), 0xFF000000u | 0x80u << 12 | 20u);
        EXPECT_EQ(reg(COEX_OPT_A2006C), c.mci_opt ? 0x101u : 0u) << "bits 0 and 8 follow the option word";
    }
}

}  // namespace
