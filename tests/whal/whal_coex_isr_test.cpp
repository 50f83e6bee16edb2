// The coexistence interrupt services against the model: what each group's
// bits do, the loop limit, the scheduling entries (the buffer's 16 and the
// excess), the PTA statistics, and the coexistence summary's dispatch.
#include <gtest/gtest.h>

#include "kora/kora.h"
#include "tests/support/whal_coex_fixture.h"
#include "whal/whal_intr.h"

namespace {

using namespace whal_coex_test;

// The set-up leaves the link up and the three BMH masks wide open, so a test that raises a BMH bit
// gets it looked at without further preparation. The tests raise status bits in the model, call a
// service directly as a plain function, and then read the counters in st, the layer calls recorded
// in calls(), the log and the registers. A test that needs a narrower mask sets it itself.
class CoexIsr : public CoexFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first: link_up() and the masks below build on the state it
        // prepares.
        CoexFixture::SetUp();
        link_up();
        for (uint32_t i = 0; i < 3; i++)
            cfg->bmh_mask[i] = 0xFFFFFFFFu;
    }
};

// The ring index starts at 38 and four messages follow, so with 40 entries they lie at 38, 39, 0
// and 1: the overflow path has to read across the wrap. Sending a GPM already sets its status bit,
// and the raise() below adds the overflow bit, so both are pending when the service takes its
// first look.
TEST_F(CoexIsr, SmhOverflowAndGpmBitsInOnePassRunOnlyTheOverflowPath)
{
    hwio_write_masked(WHAL_MCI_RING_HW_IDX, 0xFFu, 38);
    hwio_write(WHAL_MCI_RING_SW_IDX, 38);
    for (uint8_t k = 0; k < 4; k++)
        ASSERT_TRUE(hw_coex::peer_send_gpm(msg(k)));
    hw_coex::raise(hw_coex::SMH_STATUS, hw_coex::SMH_OVERFLOW);
    whal_coex_smh_isr();
    /* The overflow path took the four entries and re-armed the ring; a GPM
     * pass as well would have found 40 empty entries. */
    EXPECT_EQ(calls().gpm.size(), 4u);
    // The overflow path reports one finished batch after its messages. The plain GPM path in the
    // next test leaves this count at 0, which is how the two paths can be told apart.
    EXPECT_EQ(calls().batch_done, 1u);
    EXPECT_EQ(st->empty_slots, 0u);
    // Both indexes are back at 0. Software and hardware must restart from the same entry, or the
    // next read would begin at a place the hardware has not filled.
    EXPECT_EQ(hwio_read(WHAL_MCI_RING_SW_IDX), 0u);
    EXPECT_EQ(hwio_read(WHAL_MCI_RING_HW_IDX) & 0xFFu, 0u);
    EXPECT_EQ(st->smh_b2, 1u);
    EXPECT_EQ(hw_model::peek(hw_coex::SMH_STATUS), 0u) << "acknowledged";
}

TEST_F(CoexIsr, SmhGpmAndSystemMessageBits)
{
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(5)));
    // The system message travels as a value, and the service acknowledges it by giving the same
    // value back. An odd one such as 0xC0FFEE shows that the acknowledgement echoes what was
    // received and is not a constant.
    hw_coex::sys_msg(0xC0FFEEu);
    whal_coex_smh_isr();
    EXPECT_EQ(calls().gpm.size(), 1u);
    EXPECT_EQ(calls().batch_done, 0u);
    EXPECT_EQ(hw_coex::sys_msg_acks(), (std::vector<uint32_t>{0xC0FFEEu}));
    EXPECT_EQ(st->smh_b0, 1u);
    /* Masked bits are not looked at. */
    st->smh_mask = 0;
    hw_coex::sys_msg(1);
    whal_coex_smh_isr();
    // The list still holds the first acknowledgement, so a size of 1 means that the second message
    // got none.
    EXPECT_EQ(hw_coex::sys_msg_acks().size(), 1u);
}

// With a limit of 3 the service makes 5 passes and takes one GPM in each. The callback runs inside
// the pass and sends the next message before the service looks at the status again, so without the
// limit the call would not return.
TEST_F(CoexIsr, AStormEndsAfterTheLoopLimitWithTheOverflowMark)
{
    st->coex_active = 1;
    st->loop_limit = 3;
    /* Every GPM brings the next one: the status never stays clear. */
    calls().on_gpm = [](const uint8_t *) { hw_coex::peer_send_gpm(msg(9)); };
    // This message starts the chain. The five that are taken each send a successor, which makes
    // six in total: the sixth is what keeps the GPM bit set at the end of the test.
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(9)));
    whal_coex_smh_isr();
    EXPECT_EQ(calls().gpm.size(), 5u) << "passes up to the limit plus two";
    const auto l = logs("WHAL_COEX_SMH_ISR: Error");
    ASSERT_EQ(l.size(), 1u);
    // The mark in the error word is bit 4, so a loop that ran out can be told from other errors
    // logged on the same line.
    EXPECT_EQ(l[0].args[0], 16u);
    EXPECT_NE(hw_model::peek(hw_coex::SMH_STATUS) & hw_coex::SMH_GPM, 0u) << "left pending";
}

// Nothing is pushed here, so the interrupt arrives with no entry behind it. The register goes from
// 0x3F81 to 0x81: the field in bits 8 to 13 is cleared and the bits outside it must survive. The
// buffer still showing 0xFE, the fill it had before, proves that not a single byte was copied.
TEST_F(CoexIsr, SchedulingInformationWithCountZeroCopiesNothingButClearsBits8To13)
{
    hwio_write(WHAL_CXC(0x00u), 0x3F00u | 0x81u);
    hw_coex::raise(hw_coex::BMH_SEC, 1u << 5);
    whal_coex_bmh_isr();
    EXPECT_EQ(hwio_read(WHAL_CXC(0x00u)), 0x81u);
    for (uint32_t i = 0; i < WHAL_MCI_SCHED_BYTES; i++)
        ASSERT_EQ(st->sched_buf[i], 0xFEu);
    EXPECT_TRUE(calls().sched_link.empty());
    EXPECT_EQ(st->bmh_sec[0], 1u);
}

// The link is taken from the third word, shifted right by 3: 40 gives 5 and 72 gives 9. A zero
// there means "same link as before", so the third entry reuses 5. The first entry has a zero and
// no predecessor, so it gets no layer call, and four entries make three calls.
TEST_F(CoexIsr, SchedulingEntriesCarryTheLastLinkByteAndWaitForTheFirstOne)
{
    const uint32_t info_a = 5u << 3, info_b = 9u << 3;
    hw_coex::sched_push({{1, 2, 0, 4}, {10, 20, info_a, 40}, {11, 21, 0, 41}, {12, 22, info_b, 42}});
    whal_coex_bmh_isr();
    EXPECT_EQ(calls().sched_link, (std::vector<uint32_t>{5, 5, 9}));
    // An entry takes 16 bytes, four words in the order pushed. The second entry is at offset 16
    // and the fourth at 48, so the first one still occupies its place in the buffer although it
    // caused no call.
    EXPECT_EQ(rd32(st->sched_buf + 16 + 0), 10u);
    EXPECT_EQ(rd32(st->sched_buf + 16 + 4), 20u);
    EXPECT_EQ(rd32(st->sched_buf + 16 + 8), info_a);
    EXPECT_EQ(rd32(st->sched_buf + 16 + 12), 40u);
    EXPECT_EQ(rd32(st->sched_buf + 48 + 12), 42u);
}

TEST_F(CoexIsr, MoreSchedulingEntriesThanTheBufferHoldsAreCountedAndAcknowledged)
{
    std::vector<std::array<uint32_t, 4>> e;
    // Here the third word is (i + 1) << 3, which is never zero, so no entry borrows the link of
    // the one before. The last entry that fits is i = 15 with link 16, and 40 - 16 leaves the 24
    // counted as excess.
    for (uint32_t i = 0; i < 40; i++)
        e.push_back({i, i + 1, (i + 1) << 3, 0xAA000000u | i});
    hw_coex::sched_push(e);
    alignas(64) uint8_t after[64];
    // The 64 bytes behind the buffer are saved before the service runs and compared afterwards,
    // because an overrun would leave the calls and the counters looking right.
    memcpy(after, st->sched_buf + WHAL_MCI_SCHED_BYTES, sizeof(after));
    whal_coex_bmh_isr();
    EXPECT_EQ(calls().sched_link.size(), 16u);
    EXPECT_EQ(calls().sched_link.back(), 16u);
    EXPECT_EQ(st->sched_excess, 24u);
    EXPECT_EQ(memcmp(after, st->sched_buf + WHAL_MCI_SCHED_BYTES, sizeof(after)), 0) << "nothing past the buffer";
    /* All 40 were taken off the hardware's queue: a new interrupt starts
     * with the next entry pushed. */
    calls() = layer_calls{};
    hw_coex::sched_push({{0, 0, 77u << 3, 0}});
    whal_coex_bmh_isr();
    EXPECT_EQ(calls().sched_link, (std::vector<uint32_t>{77}));
}

// Bit 11 is recorded in basic_sync_err and in its own counter, and one error line is logged. The
// link stays up because no link sync is written; compare the next test, where bit 2 does start
// one.
TEST_F(CoexIsr, AnMcimBasicSyncErrorAloneSetsTheFlagWithoutARecovery)
{
    hw_coex::raise(hw_coex::MCIM_STATUS, 1u << 11);
    whal_coex_mcim_isr();
    EXPECT_EQ(st->basic_sync_err, 1u);
    EXPECT_EQ(st->mcim_b11, 1u);
    EXPECT_TRUE(writes_to(WHAL_MCIM_LINK_SYNC).empty());
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_UP);
    const auto l = logs("COEX_MCIM_ISR: Error");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
}

TEST_F(CoexIsr, AnMcimLinkErrorRecoversTheLink)
{
    st->coex_active = 1;
    hw_coex::raise(hw_coex::MCIM_STATUS, 1u << 2);
    whal_coex_mcim_isr();
    // The recovery takes coexistence out of its active state. The model's peer answers the link
    // sync during the call, so init_complete is already 1 again when the service returns.
    EXPECT_EQ(st->coex_active, 0u);
    EXPECT_FALSE(writes_to(WHAL_MCIM_LINK_SYNC).empty());
    EXPECT_EQ(st->init_complete, 1u) << "the peer answered the link sync";
    EXPECT_EQ(logs("WHAL_COEX_MCIM_HNDLR: Error").size(), 1u);
}

TEST_F(CoexIsr, ABluetoothWakeWithCoexistenceInactiveSendsSystemMessages3And0)
{
    const struct {
        uint8_t active;
        std::vector<uint32_t> types;
    } rows[] = {{0, {3, 0}}, {1, {3}}};
    for (const auto &r : rows) {
        calls() = layer_calls{};
        // The service itself sets bt_awake, so the previous row leaves it at 1. It is cleared here
        // so that each row sees a change from asleep to awake.
        st->bt_awake = 0;
        st->coex_active = r.active;
        // PMH bit 0 says that the Bluetooth state changed, not which way. The service reads the
        // direction from the state set here: the same bit leads to messages when Bluetooth is
        // awake and to none further down, when it is asleep.
        hw_coex::bt_awake(true);
        hw_coex::raise(hw_coex::PMH_STATUS, 1u << 0);
        whal_coex_pmh_isr();
        EXPECT_EQ(sys_types(), r.types) << (int)r.active;
        EXPECT_EQ(calls().power_notice, (std::vector<uint32_t>{2}));
        EXPECT_EQ(st->bt_awake, 1u);
    }
    /* Bluetooth asleep: no message, no notice. */
    calls() = layer_calls{};
    hw_coex::bt_awake(false);
    hw_coex::raise(hw_coex::PMH_STATUS, 1u << 0);
    whal_coex_pmh_isr();
    EXPECT_TRUE(calls().sys_msg.empty());
    EXPECT_EQ(st->bt_awake, 0u);
}

TEST_F(CoexIsr, PmhAndLmhLinesAreLoggedWhateverTheActiveFlag)
{
    hwio_write(WHAL_PMH_LPM_STATUS, 0x5Au);
    hw_coex::raise(hw_coex::PMH_STATUS, (1u << 12) | (1u << 7));
    whal_coex_pmh_isr();
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_1: No CONT_INFO").size(), 1u);
    const auto lpm = logs("COEX_LPM_ERROR");
    ASSERT_EQ(lpm.size(), 1u);
    EXPECT_EQ(lpm[0].args[0], 0x5Au);
    EXPECT_EQ(st->pmh_b12, 1u);

    // The default LMH mask is 0x18000, bits 15 and 16. Bits 2 and 3, raised below, would be masked
    // out without this.
    st->lmh_mask = 0xFFFFFFFFu;
    hwio_write(WHAL_LMH(0x1Cu), 0xA3u);
    hwio_write(WHAL_LMH(0x18u), 0xB9E0u);
    hw_coex::raise(hw_coex::LMH_STATUS, (1u << 2) | (1u << 3));
    whal_coex_lmh_isr();
    const auto lna = logs("COEX_LNA_LOCK_INFO");
    ASSERT_EQ(lna.size(), 2u);
    // The arguments are fields of the two registers. 0xA3 splits into its upper nibble 0xA and its
    // two lowest bits, 1 and 1. In 0xB9E0 the nibbles at bits 8 and 12, 9 and 0xB, come out packed
    // as 0x90B, and the remaining bits fill the last two arguments.
    EXPECT_EQ(lna[0].args, (std::vector<uint32_t>{0xA, 1, 1}));
    EXPECT_EQ(lna[1].args, (std::vector<uint32_t>{0x90Bu, 0x101u, 1}));
}

TEST_F(CoexIsr, BmhInvalidHeaderNotifiesTheLayerOutsideARecovery)
{
    st->coex_active = 1;
    hw_coex::raise(hw_coex::BMH_MAIN, (1u << 3) | (1u << 31));
    whal_coex_bmh_isr();
    EXPECT_EQ(calls().power_notice, (std::vector<uint32_t>{1}));
    const auto l = logs("WHAL_COEX_BMH_ISR: Tx");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[5], 1u);
    EXPECT_EQ(l[0].args[6], 1u);
    // The error word has a numbering of its own: main status bits 3 and 31 appear in it as bits 2
    // and 5, that is 0x24.
    EXPECT_EQ(logs("WHAL_COEX_BMH_HNDLR: Error")[0].args[0], (1u << 2) | (1u << 5));
    /* While the link is not up, main bit 3 is not looked at. */
    calls() = layer_calls{};
    // Clearing init_complete is enough to switch the check off. link_state is not touched here, so
    // it is not what the service goes by.
    st->init_complete = 0;
    hw_coex::raise(hw_coex::BMH_MAIN, 1u << 3);
    whal_coex_bmh_isr();
    EXPECT_TRUE(calls().power_notice.empty());
}

TEST_F(CoexIsr, BmhReceivedMessagesReloadTheCountsAndCallTheLayerOnAChange)
{
    // The callback is a plain function pointer and its lambda can capture nothing, so the counter
    // is static. It is zeroed by hand because a static keeps its value when the test is repeated
    // in one process.
    static uint32_t rx_calls;
    rx_calls = 0;
    ctx->rx_msg_cb = [](whal_mci_state *) { rx_calls++; };
    hwio_write(WHAL_CXC(0x58Cu), 7);
    hwio_write(WHAL_CXC(0x590u), 3);
    hw_coex::raise(hw_coex::BMH_RXMSG, 1u << 1);
    whal_coex_bmh_isr();
    EXPECT_EQ(st->bmh_tx_cnt, 7u);
    EXPECT_EQ(st->bmh_rx_cnt, 3u);
    EXPECT_EQ(rx_calls, 1u);
    // Bit 1 is written and then taken back, a pulse that has to end with the register at 0. One
    // service makes exactly one pulse.
    EXPECT_EQ(writes_to(WHAL_CXC(0x100u)), (std::vector<uint32_t>{2, 0}));
    hw_coex::raise(hw_coex::BMH_RXMSG, 1u << 1);
    whal_coex_bmh_isr();
    EXPECT_EQ(rx_calls, 1u) << "same counts";
}

// Both PTA statuses are handled by the BMH service, so no further call is needed. A counter's slot
// is not always the bit's number: 0x40 in the second unit is bit 6, yet it is counted in slot 1.
TEST_F(CoexIsr, PtaStatisticsAreLoggedAndZeroedOnlyWhenAsked)
{
    whal_pta_stats *pta = whal_pta_stats_get();
    pta->pta[0].mask = pta->pta[1].mask = 0xFF;
    hw_coex::raise(hw_coex::PTA1_STATUS, 0x81u);
    hw_coex::raise(hw_coex::PTA2_STATUS, 0x40u);
    whal_coex_bmh_isr();
    EXPECT_EQ(pta->pta[0].cnt[0], 1u) << "BT stomped";
    EXPECT_EQ(pta->pta[0].cnt[7], 1u) << "BT active rising";
    EXPECT_EQ(pta->pta[1].cnt[1], 1u) << "WLAN stomped";

    whal_pta_dump_int_stats(0);
    auto l = logs("COEX_PTA_INT_STATS");
    ASSERT_EQ(l.size(), 4u);
    // A line carries four counters, so a unit takes two lines: slots 0 to 3, then 4 to 7. The 1 at
    // the end of the second line is therefore slot 7 of the first unit, and the third line begins
    // the second unit.
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, 0, 0, 0}));
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(l[2].args, (std::vector<uint32_t>{0, 1, 0, 0}));
    EXPECT_EQ(pta->pta[0].cnt[0], 1u);

    // Moving the start of the log search to the present end keeps the four lines of the first dump
    // out of the count below.
    log_seq = wlan_log_mem_written();
    whal_pta_dump_int_stats(1);
    EXPECT_EQ(logs("COEX_PTA_INT_STATS").size(), 4u);
    EXPECT_EQ(logs("COEX_PTA_INT_STATS")[0].args[0], 1u) << "logged before zeroing";
    for (const whal_pta_stats_half &h : pta->pta)
        for (uint32_t c : h.cnt)
            EXPECT_EQ(c, 0u);
}

TEST_F(CoexIsr, DisableRestoreAndClearTouchEveryGroup)
{
    whal_pta_stats_get()->pta[0].mask = 0xFF;
    whal_coex_int_restore();
    EXPECT_EQ(hwio_read(WHAL_SMH_EN), 0x38Fu);
    EXPECT_EQ(hwio_read(WHAL_PMH_EN), 0x1183u);
    EXPECT_EQ(hwio_read(WHAL_LMH_EN), 0x18000u);
    EXPECT_EQ(hwio_read(WHAL_MCIM_EN), 0x8FFu);
    // This value is the open mask from SetUp, and the PTA enable below comes from the mask in the
    // statistics. The other groups get their default masks, so a restore depends on several places
    // holding the right mask.
    EXPECT_EQ(hwio_read(WHAL_BMH_SEC_EN), 0xFFFFFFFFu);
    EXPECT_EQ(hwio_read(WHAL_PTA1_EN), 0xFFu);
    EXPECT_EQ(hwio_read(WHAL_MCI_INT_MASTER), 0xFFFFFFFFu);
    whal_coex_int_disable_all();
    for (uint32_t r : {WHAL_SMH_EN,
                       WHAL_PMH_EN,
                       WHAL_LMH_EN,
                       WHAL_MCIM_EN,
                       WHAL_BMH_MAIN_EN,
                       WHAL_BMH_SEC_EN,
                       WHAL_BMH_RXMSG_EN,
                       WHAL_PTA1_EN,
                       WHAL_PTA2_EN,
                       WHAL_MCI_INT_MASTER})
        EXPECT_EQ(hwio_read(r), 0u) << std::hex << r;
    const uint32_t statuses[] = {hw_coex::SMH_STATUS,
                                 hw_coex::PMH_STATUS,
                                 hw_coex::LMH_STATUS,
                                 hw_coex::MCIM_STATUS,
                                 hw_coex::BMH_MAIN,
                                 hw_coex::BMH_SEC,
                                 hw_coex::BMH_RXMSG,
                                 hw_coex::PTA1_STATUS,
                                 hw_coex::PTA2_STATUS};
    for (uint32_t s : statuses)
        hw_coex::raise(s, 0x5u);
    // The enables are zero at this point, so the clear has to work on the statuses whether or not
    // their interrupts are enabled.
    whal_coex_int_clear_all();
    for (uint32_t s : statuses)
        EXPECT_EQ(hw_model::peek(s), 0u) << std::hex << s;
}

TEST_F(CoexIsr, DebugFlagsSetTheMasksAndTheLogFlag)
{
    // SetUp's all-ones mask would hide the bits that the debug flags add. With 32 as the base, the
    // result is 0x3C while the flags are on and 32 again once they are off.
    cfg->bmh_mask[WHAL_COEX_BMH_SEC] = 32;
    EXPECT_EQ(whal_coex_set_debug_flags(0xFu), 1u);
    EXPECT_EQ(hwio_read(WHAL_BMH_SEC_EN), 32u | 0x1Cu);
    EXPECT_EQ(hwio_read(WHAL_LMH_EN), 0x18000u | 0xCu);
    EXPECT_EQ(st->sched_log, 1u);
    EXPECT_EQ(st->feature, 1u);
    EXPECT_EQ(whal_coex_set_debug_flags(0), 0u);
    EXPECT_EQ(hwio_read(WHAL_BMH_SEC_EN), 32u);
    EXPECT_EQ(hwio_read(WHAL_LMH_EN), 0x18000u);
}

/* ---- the coexistence summary -------------------------------------------------------------- */

TEST_F(CoexIsr, TheSummaryDispatchRunsTheGroupsInOrderAndRestoresTheEnables)
{
    whal_coex_int_restore();
    hwio_write(WHAL_COEX_SUM_ENABLE, 127);
    hwio_write(WHAL_COEX_SUM_TOP_ENABLE, 2);
    // The LMH status raised below is bit 0, which the default 0x18000 does not contain. Both the
    // mask the service uses and the hardware enable have to be opened, as they are separate
    // values.
    st->lmh_mask = 0xFFFFFFFFu;
    hwio_write(WHAL_LMH_EN, 0xFFFFFFFFu);
    hw_coex::raise(hw_coex::MCIM_STATUS, 1u << 11);
    hw_coex::raise(hw_coex::SMH_STATUS, 1u << 7);
    hw_coex::raise(hw_coex::PMH_STATUS, 1u << 8);
    hw_coex::raise(hw_coex::LMH_STATUS, 1u << 0);
    hw_coex::raise(hw_coex::BMH_SEC, 1u << 2);
    EXPECT_EQ(hwio_read(WHAL_COEX_SUM_STATUS), 0x1Fu);
    // Written straight to the register, with no mask changed to match. If the dispatch rebuilt the
    // enables from the masks instead of saving them, this value would be lost.
    hwio_write(WHAL_PTA2_EN, 0x42u);
    hw_model::write_log_clear();
    whal_coex_intr_dispatch();
    /* Each service acknowledges its group first. */
    std::vector<uint32_t> acks;
    // Repeated writes to one acknowledge register in a row are folded into one, leaving the order
    // of the groups. The statuses were raised in exactly the opposite order, so the sequence is
    // the dispatcher's own. BMH shows up through its main register although only a secondary bit
    // was pending.
    for (uint32_t a : write_addrs())
        if (a == WHAL_BMH_MAIN || a == WHAL_LMH_ACK || a == WHAL_PMH_ACK || a == WHAL_SMH_ACK || a == WHAL_MCIM_ACK)
            if (acks.empty() || acks.back() != a)
                acks.push_back(a);
    EXPECT_EQ(acks, (std::vector<uint32_t>{WHAL_BMH_MAIN, WHAL_LMH_ACK, WHAL_PMH_ACK, WHAL_SMH_ACK, WHAL_MCIM_ACK}));
    EXPECT_EQ(writes_to(WHAL_COEX_SUM_STATUS), (std::vector<uint32_t>{0x1Fu}));
    EXPECT_EQ(writes_to(WHAL_COEX_SUM_TOP), (std::vector<uint32_t>{2u}));
    EXPECT_EQ(hwio_read(WHAL_PTA2_EN), 0x42u) << "the saved enable, not the mask in force";
    EXPECT_EQ(hwio_read(WHAL_SMH_EN), 0x38Fu);
    EXPECT_EQ(writes_to(WHAL_MCI_INT_MASTER).back(), 0xFFFFFFFFu);
    // The first write to the enable is 0 and the last brings back 0x38F. In between, a status that
    // arrives cannot raise the line while the services run.
    EXPECT_EQ(writes_to(WHAL_SMH_EN).front(), 0u) << "silenced while the services ran";
    EXPECT_EQ(hwio_read(WHAL_COEX_SUM_STATUS), 0u);
    EXPECT_EQ(st->basic_sync_err, 1u);
}

/* The controller takes the summary as an edge.  A status that comes in
 * while another group holds the line high raises no edge of its own, and
 * a plain service that clears only its own group leaves the line high, so
 * the newcomer would wait for ever; a re-armed service drops the line and
 * raises it again for what is still pending. */
TEST_F(CoexIsr, ARearmedServiceRaisesTheSummaryAgainForAStatusThatCameWhileTheLineWasHigh)
{
    constexpr uint32_t kLine = 611;
    hw_coex::install(kLine);
    kora_signal_t sig;
    kora_signal_init(&sig);
    ASSERT_EQ(kora_intr_set_trigger(kLine, KORA_INTR_EDGE), KORA_EOK);
    ASSERT_EQ(kora_intr_register(kLine, &sig, 1u), KORA_EOK);
    // Asking also consumes: the signal is cleared and the interrupt acknowledged, so an answer
    // covers just the time since the previous call. Leaving a call out would credit an old edge to
    // a later step.
    const auto delivered = [&] {
        const uint32_t bits = kora_signal_get(&sig);
        kora_signal_clear(&sig, bits);
        if (bits != 0)
            kora_intr_ack(kLine);
        return bits != 0;
    };
    // SetUp's link_up() ran before install(), so the link and the enables are set up again on the
    // model as it is now.
    link_up();
    whal_coex_int_restore();
    hwio_write(WHAL_COEX_SUM_ENABLE, 127);
    hwio_write(WHAL_COEX_SUM_TOP_ENABLE, 2);
    const uint32_t smh_en = hwio_read(WHAL_SMH_EN);

    hw_coex::raise(hw_coex::PMH_STATUS, 1u << 8);
    EXPECT_TRUE(delivered()) << "the line's rise";
    hw_coex::raise(hw_coex::SMH_STATUS, 1u << 7);
    EXPECT_FALSE(delivered()) << "the line was already high";
    whal_coex_pmh_isr();
    EXPECT_TRUE(hw_coex::line_asserted());
    EXPECT_FALSE(delivered()) << "a plain service leaves the newcomer without an edge";

    // The LMH service has nothing pending and does not touch SMH. The new edge therefore comes
    // from the wrapper alone, which takes the enables away and puts them back while the SMH status
    // is still set.
    whal_coex_service_rearmed(whal_coex_lmh_isr);
    EXPECT_TRUE(delivered()) << "the line fell and rose again for the SMH status";
    EXPECT_EQ(hwio_read(WHAL_SMH_EN), smh_en) << "the enables it found are back";
    whal_coex_service_rearmed(whal_coex_smh_isr);
    EXPECT_FALSE(hw_coex::line_asserted());
    EXPECT_FALSE(delivered()) << "nothing left pending, no edge";

    // The signal lives on this test's stack, so the line must be deregistered before the signal is
    // destroyed. The trigger goes back to level so that later users of the line do not inherit the
    // edge setting.
    kora_intr_deregister(kLine);
    kora_intr_clear(kLine);
    kora_intr_set_trigger(kLine, KORA_INTR_LEVEL);
    kora_signal_destroy(&sig);
}

TEST_F(CoexIsr, WithoutSummaryBit1TheDispatchTouchesNothing)
{
    hwio_write(WHAL_COEX_SUM_ENABLE, 127);
    // The top summary enable is not written in this test, in contrast to the dispatch test, so the
    // pending SMH status does not show up as bit 1 there and the dispatch leaves before its first
    // write.
    hw_coex::raise(hw_coex::SMH_STATUS, 1u << 7);
    hw_model::write_log_clear();
    whal_coex_intr_dispatch();
    EXPECT_TRUE(write_addrs().empty());
    hwio_write(WHAL_SMH_EN, 0x38Fu);
    hwio_write(WHAL_COEX_SUM_ENABLE, 0);
    hw_model::write_log_clear();
    whal_coex_intr_dispatch();
    EXPECT_TRUE(write_addrs().empty()) << "pending but not enabled in the summary";
}

}  // namespace
