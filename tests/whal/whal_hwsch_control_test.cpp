/*
 * Hardware scheduler control: the register controls (FES mask, slot
 * threshold, time-out, mode, scheduler commands), the report-ring set-up,
 * the settle of a pending event and its stops, and save and restore around
 * a MAC reset, with the scheduler model playing the hardware.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hw/hw_mac_xmit.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "whal/whal_xmit_control.h"

namespace {

using namespace whal_hwsch_test;

// Adds a look into the write log for the cases where a register's value alone cannot tell that
// nothing was written.
class HwschControl : public HwschFixture {
protected:
    bool written_to(uint32_t off)
    {
        // The log holds full addresses, so the offset is added to the device's register base
        // before comparing.
        for (const auto &w : hw_model::write_log())
            if (w.addr == (uint32_t)dev->regs + off)
                return true;
        return false;
    }
};

/* ---- registers ------------------------------------------------------------------------------- */

TEST_F(HwschControl, FesMaskLeavesTheChosenByteZero)
{
    struct row {
        uint32_t idx, mask, expect;
    };
    // The mask is copied into every byte but the one numbered idx: index 1 with 0x0F gives
    // 0x0F0F000F. Mask 0 gives a plain 0, so nothing of the earlier word survives.
    const row rows[] = {{1, 0x0F, 0x0F0F000Fu}, {0, 0xFF, 0xFFFFFF00u}, {3, 0x12, 0x00121212u}, {2, 0, 0}};
    for (const row &r : rows) {
        set_reg(WHAL_HWSCH_R_FES_MASK, 0xDEADBEEFu);
        whal_hwsch_set_fes_mask(dev, r.idx, r.mask);
        EXPECT_EQ(reg(WHAL_HWSCH_R_FES_MASK), r.expect) << r.idx;
    }
    hw_model::write_log_clear();
    // Index 4 is past the last byte of the word, and the call must then leave the register
    // unwritten.
    whal_hwsch_set_fes_mask(dev, 4, 0x0F);
    EXPECT_FALSE(written_to(WHAL_HWSCH_R_FES_MASK));
}

TEST_F(HwschControl, SlotThresholdFollowsTheSlotTiming)
{
    struct row {
        uint32_t t, q, expect;
    };
    // The values 7 and 9 in timing word 6 both give 62, while 20 and 60 give 79 and 119, in both
    // cases the value plus 59. The queue number chooses only where the result goes.
    const row rows[] = {{9, 0, 62}, {20, 0, 79}, {9, 5, 62}, {7, 20, 62}, {60, 3, 119}};
    for (const row &r : rows) {
        SCOPED_TRACE("t " + std::to_string(r.t) + " q " + std::to_string(r.q));
        whal_reset_timing_words(0)[6] = r.t;
        set_reg(WHAL_HWSCH_R_SLOT_TH(r.q), 0xA5A5A5A5u);
        whal_hwsch_set_queue_slot_threshold(dev, r.q);
        // Four queues share a register, one byte each: queue 3 uses shift 24, and queue 5 uses
        // shift 8 of the next register. The 0xA5 bytes of the neighbours must survive.
        const uint32_t shift = 8 * (r.q & 3);
        EXPECT_EQ(reg(WHAL_HWSCH_R_SLOT_TH(r.q)), (0xA5A5A5A5u & ~(0xFFu << shift)) | r.expect << shift);
        EXPECT_EQ(whal_xmit_state_get(0)->queue[r.q].slot_threshold, r.expect) << "kept in the queue record";
    }
    // There are 21 queues, so 21 is the first number that must stop.
    EXPECT_HWSCH_STOPS(
        whal_hwsch_set_queue_slot_threshold(dev, 21), "Assertion \\(queue_id < 21\\) failed", "whal_hwsch", "821");
}

TEST_F(HwschControl, TimeoutFillsAllFourHalves)
{
    set_reg(0x152D4, 0xFFFFFFFFu);
    set_reg(0x152D8, 0xFFFFFFFFu);
    set_reg(0x17534, 0);
    // With the last argument 0 the time-out given is ignored and both registers are zeroed, even
    // though 0xFFFF was passed.
    whal_hwsch_set_timeout(dev, 0xFFFF, 0);
    EXPECT_EQ(reg(0x152D4), 0u);
    EXPECT_EQ(reg(0x152D8), 0u);
    EXPECT_EQ(reg(0x17534), 0u);
    whal_hwsch_set_timeout(dev, 0x1234, 1);
    EXPECT_EQ(reg(0x152D4), 0x12341234u);
    EXPECT_EQ(reg(0x152D8), 0x12341234u);
    EXPECT_EQ(reg(0x17534), 15u);

    // The enable call takes no time-out of its own and puts 50000 in each half.
    whal_hwsch_timeout_enable(dev, 1);
    EXPECT_EQ(reg(0x152D4), 50000u | 50000u << 16);
    whal_hwsch_timeout_enable(dev, 0);
    EXPECT_EQ(reg(0x152D8), 0u);
}

TEST_F(HwschControl, ModeKeepsBit29WhenCleared)
{
    // Bits 0 and 8 lie outside the fields that the call changes and must come through.
    set_reg(WHAL_HWSCH_R_MODE, 0x00000101u);
    whal_hwsch_set_mode(dev, 1, 1);
    EXPECT_EQ(reg(WHAL_HWSCH_R_MODE), 0xE0000022u | 4u << 9 | 0x101u);
    EXPECT_EQ(ctx->mode_active, 1u);
    whal_hwsch_set_mode(dev, 0, 0);
    EXPECT_EQ(reg(WHAL_HWSCH_R_MODE) & (1u << 29), 1u << 29);
    EXPECT_EQ((reg(WHAL_HWSCH_R_MODE) >> 9) & 7u, 3u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_MODE) & (1u << 1 | 1u << 5 | 3u << 30), 0u);
    EXPECT_EQ(ctx->mode_active, 0u);

    // The last two calls tell the arguments apart. The first argument drives bits 30 and 1; the
    // second drives bits 31 and 5 and makes the field at bit 9 read 4 instead of 3. A 7 counts
    // just as a 1 does and does not spill into neighbouring bits. Of the four combinations tried,
    // only (7, 0) leaves bit 29 clear.
    whal_hwsch_set_mode(dev, 0, 7);
    EXPECT_EQ(reg(WHAL_HWSCH_R_MODE) & 0xE0000E22u, 0xA0000020u | 4u << 9);
    whal_hwsch_set_mode(dev, 7, 0);
    EXPECT_EQ(reg(WHAL_HWSCH_R_MODE) & 0xE0000E22u, 0x40000002u | 3u << 9);
}

TEST_F(HwschControl, SchedulerCommandsAnswerAsTheModelSays)
{
    const uint32_t args[2] = {0x11111111u, 0x22222222u};
    hw_hwsch::set_block_done(false);
    // The model's counter keeps running, so each case measures the difference from its own
    // starting point.
    const uint32_t before = hw_hwsch::block_reads();
    whal_hwsch_block_cmd(dev, args, 5);
    /* One read sets the command field; then three polls, each followed by
     * a 4-microsecond wait. */
    EXPECT_EQ(hw_hwsch::block_reads() - before, 1u + 3u);
    EXPECT_EQ(reg(0x179C8), args[0]);
    EXPECT_EQ(reg(0x179CC), args[1]);
    EXPECT_EQ(reg(WHAL_HWSCH_R_BLOCK_CMD) & 0xFu, 11u);

    hw_hwsch::set_block_done(true);
    const uint32_t before2 = hw_hwsch::block_reads();
    whal_hwsch_block_cmd(dev, args, 2);
    // The command is already done at the first poll, so only the read that sets the field and one
    // poll remain.
    EXPECT_EQ(hw_hwsch::block_reads() - before2, 1u + 1u);

    struct row {
        bool busy, err;
    };
    for (const row r : {row{true, false}, row{false, true}, row{false, false}}) {
        hw_hwsch::set_cmd_status(r.busy, r.err);
        // Both results start at 9, so a 0 seen afterwards must have been stored by the call.
        uint32_t busy = 9, err = 9;
        whal_hwsch_set_cmd_ring(dev, 0x00030004u, &busy, &err);
        EXPECT_EQ(busy, r.busy ? 1u : 0u);
        EXPECT_EQ(err, r.err ? 1u : 0u);
        EXPECT_EQ(reg(WHAL_HWSCH_R_CMD), 0x00030004u);
    }
    whal_hwsch_send_cmd(dev, 0x12345, 69);
    // Only the low sixteen bits of the first argument are kept, so 0x12345 becomes 0x2345 below
    // the command code 69.
    EXPECT_EQ(reg(WHAL_HWSCH_R_CMD), 69u << 16 | 0x2345u);
}

/* The MAC peer commands of TWT: the code in the high half of the command
 * word, the peer id in the low; a wider id does not reach the code.  The
 * hardware model takes them as the pause and the in-SP mark of the peer. */
TEST_F(HwschControl, MacPeerCommandWords)
{
    struct row {
        uint32_t peer, code, word;
        bool paused;
    };
    // The rows run in pairs on one peer, so their order matters: the pause marks the peer and the
    // in-SP command that follows must take the mark away again. Peer 0x1FFFF is cut to 0xFFFF and
    // so forms a pair with the last row.
    const row rows[] = {
        {2, WHAL_MAC_PEER_CMD_TWT_PAUSE, 0x00050002u, true},
        {2, WHAL_MAC_PEER_CMD_TWT_SP, 0x00030002u, false},
        {0x1FFFF, WHAL_MAC_PEER_CMD_TWT_PAUSE, 0x0005FFFFu, true},
        {0xFFFF, WHAL_MAC_PEER_CMD_TWT_SP, 0x0003FFFFu, false},
    };
    for (const row &r : rows) {
        whal_mac_peer_cmd(dev, r.peer, r.code);
        EXPECT_EQ(reg(WHAL_HWSCH_R_CMD), r.word) << r.peer;
        EXPECT_EQ(hw_hwsch::peer_paused(r.peer & 0xFFFFu), r.paused) << r.peer;
    }
    EXPECT_EQ(hw_hwsch::sched_cmds().back(), (hw_hwsch::sched_cmd{3, 0xFFFF}));
    // Peer 1 appears in no row, so it could be paused only if the call with a null device had
    // reached the model.
    whal_mac_peer_cmd(nullptr, 1, WHAL_MAC_PEER_CMD_TWT_PAUSE);
    EXPECT_FALSE(hw_hwsch::peer_paused(1));
}

TEST_F(HwschControl, CommandPrioritiesLandInTheirFields)
{
    struct row {
        uint32_t cmd, off, shift;
    };
    const row rows[] = {{13, 0x1797C, 0}, {38, 0x17978, 14}, {95, 0x1797C, 22}, {72, 0x17978, 0}};
    for (const row &r : rows) {
        set_reg(r.off, 0xFFFFFFFFu);
        whal_hwsch_set_cmd_prio(dev, 1, r.cmd);
        // From all ones only the upper bit of a two-bit field is cleared, so the field reads 1.
        // Command 13 gives 0xFFFFFFFD.
        EXPECT_EQ(reg(r.off), ~(2u << r.shift)) << r.cmd;
    }
    hw_model::write_log_clear();
    // Command 12 has no priority field, so the call must write no register at all, which an empty
    // log proves.
    whal_hwsch_set_cmd_prio(dev, 1, 12);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(HwschControl, RingProgramAndSmallControls)
{
    /* Rings 1, 9 and 10 also set their bit of 0x17734. */
    for (uint32_t r : {0u, 1u, 9u, 10u, 20u}) {
        set_reg(WHAL_HWSCH_R_SIZE(r), 0xFFFFFFFFu);
        // A marker value in the other sub-ring's head shows whether programming sub-ring 0 touches
        // it.
        set_reg(WHAL_HWSCH_R_HEAD(r, 1), 7);
        ctx->ring_cfg[r]->sub_ring_info[0].base = dma(64);
        ctx->ring_cfg[r]->sub_ring_info[0].size = 0x140;
        whal_hwsch_ring_program(dev, r, 0);
        // From all ones, the low byte takes 0x40 from the size 0x140, the byte above keeps its
        // ones and the upper half is cleared.
        EXPECT_EQ(reg(WHAL_HWSCH_R_SIZE(r)), 0xFF40u) << r;
        EXPECT_EQ(reg(WHAL_HWSCH_R_BASE_LO(r)), (uint32_t)bus_of(ctx->ring_cfg[r]->sub_ring_info[0].base));
        EXPECT_EQ(reg(WHAL_HWSCH_R_HEAD(r, 1)), 7u) << "sub-ring 1 left alone";
    }
    // Read after the loop because the bits add up: 1, 9 and 10 together make 0x602, while rings 0
    // and 20 add none.
    EXPECT_EQ(reg(0x17734), 0x602u);

    set_reg(WHAL_HWSCH_R_RING_MASK, 0xFFFFFFFFu);
    set_reg(0x178E8, 0xFFFFFFFFu);
    whal_hwsch_set_ring_mask(dev, 0x00100005u);
    // The register holds the inverse of the argument: rings 0, 2 and 20 are chosen, so their bits
    // are 0 and the other ring bits 1. The eleven bits above the rings are kept, which gives
    // 0xFFEFFFFA.
    EXPECT_EQ(reg(WHAL_HWSCH_R_RING_MASK), 0xFFE00000u | (~0x00100005u & 0x1FFFFFu));
    EXPECT_EQ(reg(0x178E8), 0xFFFFFFFEu);

    whal_hwsch_enable(dev, 1);
    EXPECT_EQ(reg(0x17910), 0x10u);
    whal_hwsch_set_feature(dev, 2, 1);
    whal_hwsch_set_feature(dev, 3, 1);
    whal_hwsch_set_feature(dev, 4, 1);
    whal_hwsch_set_feature30(dev, 1);
    // The four feature calls are checked together; between them they leave three bits set, two in
    // this register and one in the next.
    EXPECT_EQ(reg(0x17908), 1u << 29 | 1u << 30);
    EXPECT_EQ(reg(0x1790C), 1u << 4);

    whal_hwsch_set_coex_byte(dev, 0x5A);
    // The byte lands in bits 8 to 15, and the context keeps the same byte at index 1.
    EXPECT_EQ(reg(WHAL_HWSCH_R_PRIO), 0x5A00u);
    EXPECT_EQ(ctx->prio_bytes[1], 0x5Au);

    set_reg(0xF030, 0xFFFFFFFFu);
    set_reg(0xF084, 0xFFFFFFFFu);
    whal_hwsch_init_regs(dev);
    EXPECT_EQ(reg(0xF030), 0xFFFFFFFFu & ~0x3E8E0u);
    EXPECT_EQ(reg(0xC2CC), 0x8u);
    EXPECT_EQ(reg(0xC5AC), 0x3FFFFu);
    EXPECT_EQ(reg(0xC5B0), 0x37FFFDu);
    EXPECT_EQ(reg(0xF084), 0x0100FFFFu);

    // Gating works in opposite directions in the two registers: turning it on sets the 0x3E800
    // bits of 0xF030 and clears the 0x80007 bits of 0xC5B0. The init call above left 0x37FFFD
    // there, so bits 0 and 2 really have to go. Turning it off sets all four, bits 1 and 19
    // included, which init had left clear.
    whal_hwsch_set_queue_gating(dev, 1);
    EXPECT_EQ(reg(0xF030) & 0x3E800u, 0x3E800u);
    EXPECT_EQ(reg(0xC5B0) & 0x80007u, 0u);
    whal_hwsch_set_queue_gating(dev, 0);
    EXPECT_EQ(reg(0xF030) & 0x3E800u, 0u);
    EXPECT_EQ(reg(0xC5B0) & 0x80007u, 0x80007u);
}

/* ---- transmit queues ------------------------------------------------------------------------ */

/* Queue records that keep or release their queue when it is unpaused. */
struct PauseRow {
    uint32_t q, type, aifs, flags;
    bool stays_paused;
};
// A queue stays paused only when all three conditions hold: type 7, aifs 0 and flag bit 2. Queues
// 12, 13 and 3 each break exactly one of them, and queue 11 shows that further flags make no
// difference. The queue numbers differ, so the whole table can be loaded at once.
const PauseRow kPauseRows[] = {
    {10, 7, 0, WHAL_XMIT_QF_BIT2, true},
    {11, 7, 0, WHAL_XMIT_QF_BIT2 | WHAL_XMIT_QF_BIT0 | WHAL_XMIT_QF_DEFAULTS, true},
    {12, 7, 1, WHAL_XMIT_QF_BIT2, false},
    {13, 7, 0, WHAL_XMIT_QF_BIT3, false},
    {3, 1, 0, WHAL_XMIT_QF_BIT2, false},
    {0, 0, 0, 0, false},
};

// Fills only the software record and writes no register; the unpause calls decide from this
// record, so it must be set before them.
void set_queue(uint32_t q, uint32_t type, uint32_t aifs, uint32_t flags)
{
    whal_xmit_queue &r = whal_xmit_state_get(0)->queue[q];
    r.type = type;
    r.aifs = aifs;
    r.flags = flags;
}

TEST_F(HwschControl, UnpauseKeepsAQueueOfTypeSevenWithAifsZeroAndFlagBit2Paused)
{
    for (const PauseRow &r : kPauseRows) {
        SCOPED_TRACE("queue " + std::to_string(r.q));
        set_queue(r.q, r.type, r.aifs, r.flags);
        // Starts with every queue enabled, so that the passing clear of the bit can be seen in the
        // log even for a queue that ends up enabled again.
        set_reg(WHAL_HWSCH_R_TXQ_EN, 0xFFFFFFFFu);
        hw_model::write_log_clear();
        whal_hwsch_unpause_queue(dev, r.q);
        const uint32_t bit = 1u << r.q;
        EXPECT_EQ(reg(WHAL_HWSCH_R_TXQ_EN), r.stays_paused ? ~bit : 0xFFFFFFFFu);
        /* The bit goes through cleared before it is set again. */
        std::vector<uint32_t> writes;
        for (const auto &w : hw_model::write_log())
            if (w.addr == (uint32_t)dev->regs + WHAL_HWSCH_R_TXQ_EN)
                writes.push_back(w.value);
        // front() on an empty vector is undefined, so the test must end here if nothing was
        // written.
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), ~bit);
    }
}

TEST_F(HwschControl, UnpauseAllSetsEveryQueueButThoseThatStayPaused)
{
    uint32_t paused = 0;
    for (const PauseRow &r : kPauseRows) {
        set_queue(r.q, r.type, r.aifs, r.flags);
        if (r.stays_paused)
            paused |= 1u << r.q;
    }
    set_reg(WHAL_HWSCH_R_TXQ_EN, 0x80000000u);
    whal_hwsch_unpause_all_queues(dev);
    // Queues 10 and 11 stay off, so the low 21 bits become 0x1FF3FF. Bit 31 belongs to no queue
    // and must be left as it was.
    EXPECT_EQ(reg(WHAL_HWSCH_R_TXQ_EN), 0x80000000u | (0x1FFFFFu & ~paused));

    /* A bit already set stays set: the queues are only added. */
    set_reg(WHAL_HWSCH_R_TXQ_EN, paused);
    whal_hwsch_unpause_all_queues(dev);
    EXPECT_EQ(reg(WHAL_HWSCH_R_TXQ_EN), 0x1FFFFFu);
}

TEST_F(HwschControl, RingEnableAllWritesTheChosenRings)
{
    whal_xmit_state *st = whal_xmit_state_get(0);
    auto set = [&](uint32_t q, uint32_t type, uint32_t param0, uint32_t a, uint32_t b) {
        st->queue[q].type = type;
        st->queue[q].param0 = param0;
        st->queue[q].enable_a = a;
        st->queue[q].enable_b = b;
    };
    const uint32_t qen = 0x17738u;
    // Every register gets a different value, so a write to the wrong queue shows as well as a
    // write that should not happen.
    for (uint32_t q = 0; q < WHAL_NUM_TX_QUEUES; q++)
        set_reg(qen + 4 * q, 0xDEAD0000u + q);

    /* No type-1 queue with parameter word 1 and no override: nothing. */
    set(3, 1, 0, 8, 6);
    set(4, 2, 1, 8, 6);
    // Queue 3 has the right type but parameter word 0, and queue 4 the right parameter but type 2,
    // so each fails one half of the condition. The result 0 says that no ring was chosen.
    EXPECT_EQ(whal_hwsch_ring_enable_all(dev, 1), 0u);
    for (uint32_t q = 0; q < WHAL_NUM_TX_QUEUES; q++)
        EXPECT_EQ(reg(qen + 4 * q), 0xDEAD0000u + q) << q;

    set(5, 1, 1, 8, 6);
    set(20, 1, 1, 0x100, 0x30);
    // Bit 4 brings in queue 4, which its type alone had kept out a moment ago.
    g_whal_hwsch_ring_override_mask = 1u << 4;
    struct row {
        uint32_t on;
        uint32_t reg5, en5, reg20, en20, reg4, en4;
    };
    // The register gets enable_a or-ed with enable_b, whose bit 0 follows the argument: 8 | 6 | 1
    // is 15 when on and 8 | 6 is 14 when off. The changed enable_b is stored, so the second row
    // starts from 7 and must bring it back to 6.
    const row rows[] = {{1, 15, 7, 0x131, 0x31, 15, 7}, {0, 14, 6, 0x130, 0x30, 14, 6}};
    for (const row &r : rows) {
        SCOPED_TRACE("on " + std::to_string(r.on));
        // The result is a flag and not a count: three rings are written here and it is still 1.
        EXPECT_EQ(whal_hwsch_ring_enable_all(dev, r.on), 1u);
        EXPECT_EQ(reg(qen + 4 * 5), r.reg5);
        EXPECT_EQ(st->queue[5].enable_b, r.en5);
        EXPECT_EQ(reg(qen + 4 * 20), r.reg20);
        EXPECT_EQ(st->queue[20].enable_b, r.en20);
        EXPECT_EQ(st->queue[20].enable_a, 0x100u);
        EXPECT_EQ(reg(qen + 4 * 4), r.reg4) << "the override mask chooses ring 4";
        EXPECT_EQ(st->queue[4].enable_b, r.en4);
        EXPECT_EQ(reg(qen + 4 * 3), 0xDEAD0003u) << "parameter word 0: not chosen";
    }
    // The mask is a global and outlives this test body, so it is put back to 0.
    g_whal_hwsch_ring_override_mask = 0;
}

/* ---- report rings ------------------------------------------------------------------------------ */

TEST_F(HwschControl, ReportRingSetUpProgramsTheScheduler)
{
    // Filled beforehand to show which bits the set-up owns: here the upper half is replaced by
    // 0x50 and the lower half 0xABCD is kept.
    set_reg(WHAL_HWSCH_R_CS_CFG, 0x1234ABCDu);
    set_reg(0x17908, 0xFFFFFFFFu);
    report_rings();
    const whal_hwsch_fes_ring *st = ctx->status_cfg;
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_SIZE), 8192u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_CFG), 0x00C30286u);
    EXPECT_EQ(reg(0x17A50), 1u << 31 | 662u << 15 | 646u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_BASE_LO), (uint32_t)bus_of(st->base));
    EXPECT_EQ(bus_of(st->base) % 64, 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_HP_LO), (uint32_t)bus_of((const void *)st->HP));
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_HP_HI), 0u);
    EXPECT_EQ(*st->HP, 0u);
    // No page has been taken and the head word is 0, so a reader starts from an empty ring.
    EXPECT_EQ(st->cur_page, WHAL_HWSCH_NO_PAGE);
    EXPECT_EQ(st->pages, 64u);
    // Starting from all ones, the set-up clears some bits and leaves the others alone, which gives
    // 0xFF1C7FFF.
    EXPECT_EQ(reg(0x17908), 0xFF1EFFFFu & ~(7u << 15));
    EXPECT_EQ(reg(0x17AA0), 0x70080u);

    const whal_sring *cs = ctx->cmd_status_ring;
    EXPECT_EQ(cs->num_entries, 128u);
    EXPECT_EQ(cs->entry_size, 20u);
    // 128 entries of 20 make 2560.
    EXPECT_EQ(cs->ring_sz, 2560u);
    EXPECT_EQ(cs->base % 64, 0u);
    // The tail pointer is the address of the hardware register itself, so moving the tail through
    // it reaches the scheduler directly.
    EXPECT_EQ(cs->tail_ptr, dev->regs + WHAL_HWSCH_R_CS_TAIL);
    EXPECT_EQ(reg(WHAL_HWSCH_R_CS_CFG), 0x0050ABCDu);
    /* The SRNG group carries the ring. */
    EXPECT_EQ(reg(WHAL_HWSCH_R_CS_GROUP + SRNG_R_BASE_LO), (uint32_t)cs->base);
    EXPECT_EQ(reg(WHAL_HWSCH_R_CS_GROUP + SRNG_R_ENTRY_SZ), 20u);
}

/* ---- settle --------------------------------------------------------------------------------------- */

TEST_F(HwschControl, SettleStops)
{
    // 21 is the first ring index outside the table, and it must stop before any sub-ring is looked
    // at.
    EXPECT_HWSCH_STOPS(whal_hwsch_ack_event(dev, 21, 0, nullptr),
                       "Assertion \\(ring_idx < 21\\) failed",
                       "whal_hwsch_control",
                       "3194");
    whal_hwsch_req req{};
    // Bit 31 of word 13 is what makes the settle turn to sub-ring 1 instead of 0.
    req.w[13] = 1u << 31;
    /* Sub-ring 0 chosen (no request) and sub-ring 1 chosen (the abort's
     * request), neither with its pending bit. */
    EXPECT_HWSCH_STOPS(whal_hwsch_ack_event(dev, 4, 0, nullptr), "Assertion val failed", "whal_hwsch_control", "3224");
    // Ring 4's bit set here does not satisfy a request that chooses sub-ring 1, so the settle must
    // still stop.
    hw_model::poke(dev->regs + 0x15440, 1u << 4);
    EXPECT_HWSCH_STOPS(whal_hwsch_ack_event(dev, 4, 0, &req), "Assertion val failed", "whal_hwsch_control", "3224");
}

TEST_F(HwschControl, SettleOfARingTheSchedulerHasReached)
{
    report_rings();
    ring(4, 8, 8);
    // Commands now stay in the model until end_held() finishes them, so the test decides when the
    // pending bit appears.
    hw_hwsch::set_auto_complete(false);
    uint8_t *d = desc(1);
    for (uint32_t i = 0; i < 2; i++) {
        whal_hwsch_set_schedule_id(d, 0, 0, 4, 0, 0, 0, 0);
        _whal_hwsch_post_cmd(dev, 4, d, 0);
    }
    whal_hwsch_trig_cmd_ring(dev, 4, 0);
    // Both posted commands end together, and that raises the pending bit which the settle
    // requires.
    EXPECT_EQ(hw_hwsch::end_held(4, 0, {3, 7}), 2u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_PENDING(0)), 1u << 4);
    /* The other sub-ring's pending bit ends the drain wait. */
    hw_model::poke(dev->regs + WHAL_HWSCH_R_PENDING(1), 1u << 4);

    // Trace records are counted from here on, which leaves out whatever the set-up traced.
    const uint32_t t0 = trace_cnt();
    // The clock keeps running, so the time stored by the settle can only be held between a reading
    // before it and one after it.
    const uint32_t tsf_before = (uint32_t)hw_mac_xmit::global_tsf();
    whal_hwsch_ack_event(dev, 4, 0, nullptr);
    const uint32_t tsf_after = (uint32_t)hw_mac_xmit::global_tsf();
    // The trigger ran before the settle, so the head register already stood at 2 and there was
    // nothing to wait for.
    EXPECT_EQ(whal_hwsch_stats_get(0)->head_waits, 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_PENDING(0)), 0u) << "the pending bit is written back";
    EXPECT_EQ(ctx->ring_cfg[4]->sub_ring_info[0].head, 2u);
    EXPECT_EQ(ctx->ring_cfg[4]->sub_ring_info[0].tail, 2u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_HEAD(4, 0)), 2u);
    EXPECT_EQ(trace_count(t0, 0x2000Cu), 1u);
    {
        /* Its last word is the MAC's global TSF at the settle. */
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        // The count runs on past the number of records, so the remainder gives the slot. The code
        // is at byte 4 and the seven payload words start at byte 8, which puts the last one at 8 +
        // 24.
        const uint8_t *r = c->recs + (t0 % c->num_recs) * c->rec_size;
        // Checks that this is the settle's record before its time is read; with any other record
        // the two bounds below would mean nothing.
        ASSERT_EQ(rd32(r + 4), 0x2000Cu);
        EXPECT_GE(rd32(r + 8 + 24), tsf_before);
        EXPECT_LE(rd32(r + 8 + 24), tsf_after);
    }

    /* The abort's request settles sub-ring 1. */
    whal_hwsch_req req{};
    req.w[13] = 1u << 31;
    // Sub-ring 1's pending bit is still set from the poke above; without it this call would stop
    // on its assertion.
    whal_hwsch_ack_event(dev, 4, 0, &req);
    EXPECT_EQ(reg(WHAL_HWSCH_R_PENDING(1)), 0u);
    EXPECT_EQ(trace_count(t0, 0x2000Cu), 2u);
}

/* A settle that finds the head register behind the record's head waits
 * for the trigger and counts one head wait. */
TEST_F(HwschControl, SettleWaitsForTheHeadAndCountsIt)
{
    report_rings();
    ring(4, 8);
    hw_hwsch::set_auto_complete(false);
    // Turns the drain wait off, so that the head is the only thing this settle has to wait for.
    g_whal_hwsch_drain_wait_on = 0;
    uint8_t *d = desc(1);
    whal_hwsch_set_schedule_id(d, 0, 0, 4, 0, 0, 0, 0);
    // Posted but not triggered: the record's head is 1 while the head register is still 0.
    _whal_hwsch_post_cmd(dev, 4, d, 0);
    // Set by hand because nothing has run yet, and a settle without its pending bit stops.
    hw_model::poke(dev->regs + WHAL_HWSCH_R_PENDING(0), 1u << 4);
    // The settle blocks its caller, so the trigger has to come from a second thread. The delay of
    // 20 milliseconds gives the settle time to find the old head first; a trigger that came
    // earlier would leave nothing to count.
    std::thread trigger([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        whal_hwsch_trig_cmd_ring(dev, 4, 0);
    });
    whal_hwsch_ack_event(dev, 4, 0, nullptr);
    // The thread uses the fixture and must have ended before the checks; destroying a std::thread
    // that is still joinable ends the program.
    trigger.join();
    // The whole wait counts as one, however long it lasted.
    EXPECT_EQ(whal_hwsch_stats_get(0)->head_waits, 1u);
    EXPECT_EQ(ctx->ring_cfg[4]->sub_ring_info[0].head, 1u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_PENDING(0)), 0u);
}

/* ---- save and restore ------------------------------------------------------------------------------- */

TEST_F(HwschControl, SaveAndRestoreAroundAMacReset)
{
    report_rings();
    ring(2, 8);
    // The command posted below stays unfinished, so the save meets a ring that still has work in
    // it.
    hw_hwsch::set_auto_complete(false);
    uint8_t *d = desc(1);
    whal_hwsch_set_schedule_id(d, 0, 0, 2, 0, 0, 0, 0);
    _whal_hwsch_post_cmd(dev, 2, d, 0);
    whal_hwsch_trig_cmd_ring(dev, 2, 0);

    struct saved {
        uint32_t off, value;
    };
    const saved regs[] = {{0x1526C, 0x11},
                          {0x15274, 0x33},
                          {0x1782C, 0x44},
                          {0x17848, 0x55},
                          {0x17908, 0x0F0F0004u},
                          {0x1790C, 0x1F83u},
                          {0xF030, 0x3F800u},
                          {0xC5B0, 0x7u},
                          {WHAL_HWSCH_R_MODE, 0xE0000822u}};
    // Both passes use the same context, so the register values are loaded again each time; the
    // pass before may have left some of them at 0.
    for (uint32_t cause : {0u, 1u}) {
        SCOPED_TRACE("cause " + std::to_string(cause));
        for (const saved &s : regs)
            set_reg(s.off, s.value);
        whal_hwsch_save(dev);
        // The save holds the scheduler with bits 27 and 28 of the ring mask, and the restore must
        // release both again.
        EXPECT_EQ(reg(WHAL_HWSCH_R_RING_MASK) & (3u << 27), 3u << 27);
        /* The hardware reset. */
        for (const saved &s : regs)
            set_reg(s.off, 0);
        hw_hwsch::mac_reset();
        whal_hwsch_restore(dev, nullptr, cause);
        for (const saved &s : regs) {
            // These five are left out of the common check because the cause can decide what
            // becomes of them. The other four must come back for either cause.
            const bool kept_by_cause = s.off == 0x17908 || s.off == 0x1790C || s.off == 0xF030 || s.off == 0xC5B0 ||
                                       s.off == WHAL_HWSCH_R_MODE;
            if (!kept_by_cause) {
                EXPECT_EQ(reg(s.off), s.value) << std::hex << s.off;
            }
        }
        if (cause == 0) {
            EXPECT_EQ(reg(WHAL_HWSCH_R_MODE), 0xE0000822u);
            EXPECT_EQ(reg(0xC5B0), 0x7u);
            EXPECT_EQ(reg(0xF030), 0x3F800u);
        } else {
            // With cause 1 these two are not put back and stay at the 0 left by the reset.
            EXPECT_EQ(reg(0xC5B0), 0u);
            EXPECT_EQ(reg(0xF030), 0u);
        }
        for (uint32_t r = 0; r < WHAL_HWSCH_RINGS; r++) {
            uint32_t h = 9, t = 9;
            whal_hwsch_get_ring_state(dev, r, &h, &t);
            // The hardware indices and the software head must both be 0. If they differed, the
            // next command posted would go to a slot that the scheduler does not expect.
            EXPECT_EQ(h, 0u) << r;
            EXPECT_EQ(t, 0u) << r;
            EXPECT_EQ(ctx->ring_cfg[r]->sub_ring_info[0].head, 0u);
        }
        EXPECT_EQ(reg(WHAL_HWSCH_R_PRIO), 0x2001FF03u);
        EXPECT_EQ(reg(WHAL_HWSCH_R_RING_MASK) & (3u << 27), 0u);
    }
    EXPECT_EQ(whal_hwsch_stats_get(0)->restores, 2u);
}

TEST_F(HwschControl, RestoreThatResetsTheReportRingsHoldsTheScheduler)
{
    report_rings();
    ring(2, 8);
    uint8_t *d = desc(1);
    whal_hwsch_set_schedule_id(d, 0, 0, 2, 0, 0, 0, 0);
    _whal_hwsch_post_cmd(dev, 2, d, 0);
    whal_hwsch_trig_cmd_ring(dev, 2, 0); /* completes at once: reports written */
    uint32_t *e = nullptr;
    whal_hwsch_fes_status_read(dev, &e);
    // The head must have moved first; otherwise the checks for 0 after the restore would pass
    // without any reset.
    ASSERT_NE(*ctx->status_cfg->HP, 0u);
    // Moves every reader position away from 0 for the same reason, so that each one has something
    // to lose.
    ctx->status_cfg->read_off = 16;
    ctx->status_cfg->tail_idx = 8;
    ctx->status_cfg->sw_tail = 8;
    whal_sring *cs = ctx->cmd_status_ring;
    ASSERT_NE(*(volatile uint32_t *)(uintptr_t)cs->head_ptr, 0u);

    whal_hwsch_save(dev);
    hw_hwsch::mac_reset();
    // Asks the restore to start the report rings afresh. The restore clears the request itself, so
    // it applies once.
    ctx->status_reset = 1;
    whal_hwsch_restore(dev, nullptr, 0);
    const whal_hwsch_fes_ring *st = ctx->status_cfg;
    EXPECT_EQ(*st->HP, 0u);
    EXPECT_EQ(st->head, 0u);
    EXPECT_EQ(st->read_off, 0u);
    EXPECT_EQ(st->tail_idx, 0u);
    EXPECT_EQ(st->sw_tail, 0u);
    EXPECT_EQ(st->cur_page, WHAL_HWSCH_NO_PAGE);
    EXPECT_EQ(reg(WHAL_HWSCH_R_FES_TAIL), 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_CS_HEAD), 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_CS_TAIL), 0u);
    // The shared head word and the firmware's tail copy have to go to 0 together with the
    // registers, or the reader would take old entries for new ones.
    EXPECT_EQ(*(volatile uint32_t *)(uintptr_t)cs->head_ptr, 0u);
    EXPECT_EQ(cs->ep[SRING_ENDPOINT_FW].rw_state.tp, 0u);
    EXPECT_EQ(ctx->status_reset, 0u);
    // After a reset of the report rings the scheduler stays held: bit 27 remains set, and
    // reports_held records that.
    EXPECT_EQ(ctx->reports_held, 1u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_RING_MASK) & (1u << 27), 1u << 27);

    /* A second restore, with nothing to reset, lets the scheduler go. */
    whal_hwsch_save(dev);
    whal_hwsch_restore(dev, nullptr, 0);
    EXPECT_EQ(ctx->reports_held, 0u);
    EXPECT_EQ(reg(WHAL_HWSCH_R_RING_MASK) & (1u << 27), 0u);
}

/* The head read back after a reset is hardware input: one outside the
 * ring never becomes the read offset. */
TEST_F(HwschControl, RestoreIgnoresAHeadOutsideTheRing)
{
    report_rings();
    // The reader stands at word 64, which leaves room for a valid head behind it in the second
    // half of the test.
    ctx->status_cfg->read_off = 64;
    ctx->status_cfg->tail_idx = 8;
    whal_hwsch_save(dev);
    // A head 40 words past the end of the ring must change nothing: the offset stays 64 and no
    // overrun is counted.
    hw_hwsch::force_shadow(WHAL_HWSCH_FES_RING_WORDS + 40, 0);
    whal_hwsch_restore(dev, nullptr, 0);
    EXPECT_EQ(ctx->status_cfg->read_off, 64u);
    EXPECT_EQ(whal_hwsch_stats_get(0)->fes_overruns, 0u);

    /* A sound head behind the read offset is an overrun: the reader
     * resumes at the head. */
    hw_hwsch::force_shadow(32, 32);
    whal_hwsch_save(dev);
    whal_hwsch_restore(dev, nullptr, 0);
    EXPECT_EQ(ctx->status_cfg->read_off, 32u);
    EXPECT_EQ(whal_hwsch_stats_get(0)->fes_overruns, 1u);
}

}  // namespace
