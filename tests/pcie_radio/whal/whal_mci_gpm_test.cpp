// The MCI link's GPM ring and transmit words against the chip model's
// Bluetooth peer: delivery across the ring's wrap, empty slots, the
// overflow path and its drain, recovery, an index the hardware reports
// above the ring, sends that go, are dropped or never complete, and the
// Bluetooth controller's answers coming back through the ring.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hw/hw_bt_peer.h"
#include "tests/support/pcie_coex.h"

namespace {

std::vector<hw_chip::coex_gpm> g_delivered;
uint32_t g_after_gpm;

void on_gpm(const uint32_t *m) { g_delivered.push_back({m[0], m[1], m[2], m[3]}); }
void on_after_gpm() { g_after_gpm++; }

struct CoexGpm : pcie_coex::Coex {
    void SetUp() override
    {
        Coex::SetUp();
        g_delivered.clear();
        g_after_gpm = 0;
        mci->gpm_rx = on_gpm;
        mci->after_gpm = on_after_gpm;
        mci->act_smh = 0x3FF;
        whal_mci_gpm_ring_arm();
    }
    static hw_chip::coex_gpm msg(uint32_t n) { return {0xA0000000u + n, 0xB0000000u + n, n, ~n}; }
    uint32_t slot_word1(uint32_t slot) const
    {
        uint32_t v;
        memcpy(&v, mci->ring + 16 * slot + 4, 4);
        return v;
    }
};

TEST_F(CoexGpm, ArmProgramsTheRingInOneSection)
{
    EXPECT_EQ(reg(GPM_LEN) & 0xFF, 40u);
    EXPECT_EQ(reg(GPM_HW_INDEX), GPM_RING_ENABLE);
    EXPECT_EQ(reg(GPM_SW_INDEX) & 0xFF, 0u);
    EXPECT_EQ(static_cast<uint64_t>(reg(GPM_ADDR_LO)),
              convert_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mci->ring))) & 0xFFFFFFFCu);
    EXPECT_EQ(hw_chip::rri_runs(), 1u);
}

TEST_F(CoexGpm, DeliveryAcrossTheWrapLeavesTheSoftwareIndexAtTheHardwares)
{
    hw_chip::coex_peer_hw_index(38);
    set(GPM_SW_INDEX, 38);
    for (uint32_t n = 0; n < 5; n++)
        ASSERT_TRUE(hw_chip::coex_peer_gpm(msg(n)));
    ASSERT_EQ(reg(GPM_HW_INDEX) & 0xFF, 3u);
    EXPECT_EQ(WHAL_COEX_SMH_ISR(), 0u);
    ASSERT_EQ(g_delivered.size(), 5u);
    for (uint32_t n = 0; n < 5; n++)
        EXPECT_EQ(g_delivered[n], msg(n)) << "slot order 38, 39, 0, 1, 2";
    EXPECT_EQ(reg(GPM_SW_INDEX) & 0xFF, 3u);
    for (uint32_t s : {38u, 39u, 0u, 1u, 2u})
        EXPECT_EQ(slot_word1(s), GPM_EMPTY_WORD) << "slot " << s << " refilled";
    EXPECT_EQ(reg(SMH_RAW), 0u) << "cleared";
    EXPECT_EQ(g_after_gpm, 0u) << "the receive path has no after-GPM hook";
}

TEST_F(CoexGpm, AnEmptySlotIsCountedNotDelivered)
{
    ASSERT_TRUE(hw_chip::coex_peer_gpm(msg(1)));
    ASSERT_TRUE(hw_chip::coex_peer_gpm({1, GPM_EMPTY_WORD, 2, 3}));
    ASSERT_TRUE(hw_chip::coex_peer_gpm(msg(3)));
    WHAL_COEX_SMH_ISR();
    EXPECT_EQ(g_delivered, (std::vector<hw_chip::coex_gpm>{msg(1), msg(3)}));
    EXPECT_EQ(mci->empty_gpm, 1u);
}

TEST_F(CoexGpm, StatusWithTheOverflowBitTakesTheOverflowPathOnly)
{
    ASSERT_TRUE(hw_chip::coex_peer_gpm(msg(7)));
    hw_chip::coex_raise(hw_chip::COEX_SMH, 1u << 3);
    const uint32_t runs = hw_chip::rri_runs();
    EXPECT_EQ(WHAL_COEX_SMH_ISR(), 1u);
    EXPECT_EQ(g_delivered, (std::vector<hw_chip::coex_gpm>{msg(7)}));
    EXPECT_EQ(g_after_gpm, 1u) << "the drain's hook, not the receive path";
    EXPECT_EQ(hw_chip::rri_runs(), runs + 1) << "re-armed";
    EXPECT_EQ(reg(GPM_HW_INDEX) & 0xFF, 0u);
    EXPECT_EQ(reg(GPM_SW_INDEX) & 0xFF, 0u);
    ASSERT_EQ(logs("WHAL_COEX_SMH_ISR: Error(0x%x)").size(), 1u);
    EXPECT_EQ(logs("WHAL_COEX_SMH_HNDLR: Error(0x%x)")[0].args[0], 0x20u);
}

TEST_F(CoexGpm, OverflowDrainWithBothIndexesZeroWalksTheWholeRing)
{
    whal_mci_gpm_overflow();
    EXPECT_EQ(mci->empty_gpm, 40u);
    EXPECT_EQ(logs("ERROR_COEX_MCI_GPM: invalid GPM").size(), 40u);
    EXPECT_EQ(reg(GPM_SW_INDEX) & 0xFF, 39u);
    EXPECT_EQ(g_after_gpm, 1u);
}

TEST_F(CoexGpm, RecoveryDropsWithItsLog)
{
    ASSERT_TRUE(hw_chip::coex_peer_gpm(msg(1)));
    mci->recovery = 1;
    WHAL_COEX_SMH_ISR();
    EXPECT_TRUE(g_delivered.empty());
    auto l = logs("ERROR_COEX_MCI_GPM: Drop GPM, Recovery in progress: SWGpmIndex(%u) NumGPM(%u)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 1}));
    whal_mci_gpm_overflow();
    EXPECT_EQ(g_after_gpm, 0u) << "no hook during recovery";
}

TEST_F(CoexGpm, AnIndexAboveTheRingResynchronisesInsteadOfWalking)
{
    for (uint32_t bad : {41u, 200u, 255u}) {
        SCOPED_TRACE(bad);
        g_delivered.clear();
        hw_chip::coex_peer_hw_index(bad);
        hw_chip::coex_raise(hw_chip::COEX_SMH, 1u << 2);
        const uint32_t runs = hw_chip::rri_runs();
        WHAL_COEX_SMH_ISR();
        EXPECT_TRUE(g_delivered.empty());
        EXPECT_GT(hw_chip::rri_runs(), runs) << "the ring re-armed by the resynchronisation";
        EXPECT_EQ(reg(GPM_HW_INDEX) & 0xFF, 0u);
    }
    set(GPM_SW_INDEX, 99);
    hw_chip::coex_raise(hw_chip::COEX_SMH, 1u << 2);
    WHAL_COEX_SMH_ISR();
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_EQ(reg(GPM_SW_INDEX) & 0xFF, 0u);
}

struct CoexGpmSend : CoexGpm {
    void SetUp() override
    {
        CoexGpm::SetUp();
        state->power = 1u << 4;
        hw_chip::rri_reset();
    }
};

TEST_F(CoexGpmSend, ASendIsOneSectionOfTheFourWordsThenTheRequest)
{
    const uint32_t m[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    EXPECT_EQ(whal_coex_gpm_send(m), 1u);
    auto w = engine_writes_in(GPM_TX_W0, GPM_TX_CTRL + 4);
    using p = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(
        w,
        (std::vector<p>{{GPM_TX_W0, m[0]}, {GPM_TX_W3, m[3]}, {GPM_TX_W2, m[2]}, {GPM_TX_W1, m[1]}, {GPM_TX_CTRL, 1}}));
    EXPECT_EQ(hw_chip::rri_runs(), 1u);
    EXPECT_EQ(hw_chip::coex_peer_received(), (std::vector<hw_chip::coex_gpm>{{m[0], m[1], m[2], m[3]}}));
    EXPECT_EQ(mci->send_busy, 1u);
}

TEST_F(CoexGpmSend, DroppedWithoutAWriteWhenItCannotGo)
{
    struct kase {
        const char *name;
        uint8_t power;
        uint8_t pending;
        bool awake;
    };
    const kase cases[] = {{"Bluetooth asleep", 1u << 4, 0, false},
                          {"no MAC powered", 0, 0, true},
                          {"power request pending", 1u << 5, 1, true}};
    const uint32_t m[4] = {1, 2, 3, 4};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        state->power = c.power;
        mci->req_pending = c.pending;
        hw_chip::coex_peer_awake(c.awake);
        hw_model::write_log_clear();
        EXPECT_EQ(whal_coex_gpm_send(m), 0u);
        EXPECT_EQ(hw_chip::rri_runs(), 0u);
        EXPECT_TRUE(writes_to(GPM_TX_CTRL).empty());
        EXPECT_TRUE(hw_chip::coex_peer_received().empty());
    }
    EXPECT_EQ(logs("ERROR_COEX_MCI_GPM: ERROR - MCI Init is NOT complete ! Dropping GPM - 0x%x").size(), 3u);
}

TEST_F(CoexGpmSend, ASendNeverDoneTimesOutAndResynchronises)
{
    with_radio();
    hw_chip::coex_peer_send_done(false);
    hw_chip::coex_mcim_sync_answer(true);
    mci->retry_count = 3;
    mci->retry_delay_us = 1;
    const uint32_t m[4] = {5, 6, 7, 8};
    EXPECT_EQ(whal_coex_gpm_send(m), 1u);
    whal_mci_wait_send_done();
    auto l = logs("COEX_GENERIC_ERROR: MCIIntfTimeout(%u)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 3u);
    EXPECT_EQ(mci->send_busy, 0u);
    EXPECT_NE(writes_to(MCIM_SYNC).size(), 0u) << "resynchronisation requested";
    EXPECT_EQ(mci->init_done, 1u) << "the bus answered: the link is up again";
    hw_chip::coex_peer_send_done(true);
}

}  // namespace

namespace {

/* A coexistence GPM as words m0-m3: type 0x0C in byte 4, opcode in byte 5,
 * then the fields from byte 6. */
std::array<uint32_t, 4> coex_words(uint8_t op, uint8_t b6 = 0, uint8_t b7 = 0, uint8_t b8 = 0)
{
    hw_bt_peer::gpm m{};
    m[4] = hw_bt_peer::GPM_COEX;
    m[5] = op;
    m[6] = b6;
    m[7] = b7;
    m[8] = b8;
    return hw_bt_peer::to_words(m);
}

TEST_F(CoexGpmSend, TheBluetoothControllerAnswersThroughTheRing)
{
    hw_bt_peer::ctrl bt;
    bt.on = true;
    bt.major = 3;
    bt.minor = 1;
    bt.links = {{7, 2, 0x12, 1, 0x0320}, {9, 4, 0x02, 0, 0x0010}};
    hw_chip::coex_bt_controller(bt);
    struct kase {
        const char *name;
        std::array<uint32_t, 4> sent;
        std::vector<std::array<uint8_t, 3>> want; /* opcode, bytes 6 and 7 of each answer */
    };
    const kase cases[] = {
        {"version query", coex_words(hw_bt_peer::OP_VERSION_QUERY, 2, 0), {{hw_bt_peer::OP_VERSION_RESP, 3, 1}}},
        {"resume", coex_words(hw_bt_peer::OP_HALT, 0), {{hw_bt_peer::OP_VERSION_QUERY, 3, 1}}},
        {"status query",
         coex_words(hw_bt_peer::OP_STATUS_QUERY),
         {{hw_bt_peer::OP_LINK_UPDATE, 2, 7}, {hw_bt_peer::OP_LINK_UPDATE, 4, 9}}},
        {"another type", {0, 0x00000055u, 0, 0}, {}},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        g_delivered.clear();
        hw_chip::rri_reset();
        ASSERT_EQ(whal_coex_gpm_send(c.sent.data()), 1u);
        WHAL_COEX_SMH_ISR();
        ASSERT_EQ(g_delivered.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) {
            const hw_bt_peer::gpm m = hw_bt_peer::from_words(g_delivered[i]);
            EXPECT_EQ(m[4], hw_bt_peer::GPM_COEX);
            EXPECT_EQ((std::array<uint8_t, 3>{m[5], m[6], m[7]}), c.want[i]) << i;
        }
    }
    hw_chip::coex_bt_controller({});
    g_delivered.clear();
    const auto q = coex_words(hw_bt_peer::OP_VERSION_QUERY);
    ASSERT_EQ(whal_coex_gpm_send(q.data()), 1u);
    WHAL_COEX_SMH_ISR();
    EXPECT_TRUE(g_delivered.empty()) << "a controller that is off answers nothing";
}

}  // namespace

namespace {

TEST_F(CoexGpmSend, AfterInitialisationADropLogsTheLinkStateAndASendWaitsForTheLastOne)
{
    mci->init_done = 1;
    mci->log_enable = 0;
    hw_chip::coex_peer_awake(false);
    const uint32_t m[4] = {1, 2, 3, 4};
    EXPECT_EQ(whal_coex_gpm_send(m), 0u);
    auto l = logs("ERROR_COEX_MCI_GPM: AnyMacPowerUp (%u) IsMCIBusPaused (%u), whal_mci_get_sleep_state(%u), "
                  "SleepOverride(%u), IsMciHWBusy");
    ASSERT_EQ(l.size(), 1u) << "logged with logging off too";
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_TRUE(logs("ERROR_COEX_MCI_GPM: ERROR - MCI Init is NOT complete ! Dropping GPM - 0x%x").empty());

    /* The first send never completes: the second waits its retries out,
     * resynchronises, then goes. */
    hw_chip::coex_peer_awake(true);
    hw_chip::coex_peer_send_done(false);
    mci->retry_count = 2;
    mci->retry_delay_us = 1;
    EXPECT_EQ(whal_coex_gpm_send(m), 1u);
    const uint32_t m2[4] = {5, 6, 7, 8};
    EXPECT_EQ(whal_coex_gpm_send(m2), 1u);
    EXPECT_EQ(logs("COEX_GENERIC_ERROR: MCIIntfTimeout(%u)").size(), 1u);
    EXPECT_EQ(hw_chip::coex_peer_received(), (std::vector<hw_chip::coex_gpm>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    hw_chip::coex_peer_send_done(true);
}

}  // namespace
