// The hardware scheduler's FES tail hold and back-pressure release, the
// lifetime-expiry bit of TXOP selection with its counts, marker and trace
// event, and the special queue mode's words, against the chip model.
#include <gtest/gtest.h>

#include <vector>

#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/whal/whal_txq.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

// The scheduler's state and the chip model's registers are not members of the fixture, so each
// test has to start by resetting them. The write log is emptied last, so nothing written during
// set-up is counted by a test that looks at the log.
struct WhalHwschModes : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_hwsch_reset();
        for (uint32_t r : {MAC_HWSCH_HYS, MAC_HWSCH_FES_TAIL, 0x2A2CCu, 0x2A2D0u, 0x2A2D4u, 0x2A2D8u, 0x2A2DCu})
            set(r, 0);
        hw_model::write_log_clear();
    }
    void TearDown() override { whal_hwsch_reset(); }
    static uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
    static void set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }
    whal_dev *dev_ = nullptr;
};

TEST_F(WhalHwschModes, FiveUnchangedChecksInsideAnEpisodeReleaseAHeldTailOnce)
{
    // Bit 0 holds the tail back: while it is set, the index 7 given below does not reach the
    // register. The release clears the bit, which is why the index 9 at the end goes straight
    // through.
    whal_hwsch_panic_trace_cfg = 1;
    whal_hwsch_fes_status_set_tail_idx(dev_, 7);
    EXPECT_EQ(mac(MAC_HWSCH_FES_TAIL), 0u) << "held";
    struct step {
        const char *what;
        uint32_t hys, tail;
        uint32_t count;
        bool released;
    };
    // The low byte of hys is the in count and the next byte the exit count, so 0x0201 is an open
    // episode and 0x0202 a finished one. The steps run in order on the state left by the one
    // before: a check counts only when the counters and the tail match the previous check, so
    // moving the tail from 3 to 4 starts again from 0 and five more unchanged checks are needed.
    const step steps[] = {
        {"first sight of the episode", 0x0201, 3, 0, false},
        {"unchanged 1", 0x0201, 3, 1, false},
        {"unchanged 2", 0x0201, 3, 2, false},
        {"the tail moves", 0x0201, 4, 0, false},
        {"unchanged 1", 0x0201, 4, 1, false},
        {"unchanged 2", 0x0201, 4, 2, false},
        {"unchanged 3", 0x0201, 4, 3, false},
        {"unchanged 4", 0x0201, 4, 4, false},
        {"unchanged 5: released", 0x0201, 4, 5, true},
        {"unchanged 6: nothing more", 0x0201, 4, 6, true},
        {"episode over (exit equals in)", 0x0202, 4, 0, true},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        set(MAC_HWSCH_HYS, s.hys);
        set(MAC_HWSCH_FES_TAIL, s.tail);
        // The step has just written the tail register itself, so the log is emptied here to leave
        // only what the check writes.
        hw_model::write_log_clear();
        EXPECT_EQ(whal_hwsch_detect_fes_back_pressure(dev_), s.count);
        const bool wrote = !pcie_mac::writes_to(MAC_HWSCH_FES_TAIL).empty();
        // At count 6 the row still says released but no write is expected, so the release happens
        // when the count reaches 5 and not on every check from there on.
        EXPECT_EQ(wrote, s.released && s.count == 5) << "the held tail is written once, at the threshold";
        EXPECT_EQ(whal_hwsch_panic_trace_cfg & 1u, s.released ? 0u : 1u);
    }
    /* Released: the tail reaches the register again. */
    whal_hwsch_fes_status_set_tail_idx(dev_, 9);
    EXPECT_EQ(mac(MAC_HWSCH_FES_TAIL), 9u);
}

TEST_F(WhalHwschModes, LifetimeExpiryBitCountsMarksAndTraces)
{
    htc_rig::lay();
    ASSERT_EQ(evt_trace_init(0x20000000), 0);
    // Every module is enabled with its level at 0xFF so that filtering does not drop the event
    // that the cases count.
    evt_trace.ctrl->module_enable = ~0u;
    for (uint8_t &l : evt_trace.ctrl->module_level)
        l = 0xFF;
    struct kase {
        uint32_t queue, enable;
        uint32_t reg, word; /* the queue's register after */
        uint32_t enabled, disabled;
        bool traced;
    };
    // The rows share the register and the counts, so their order matters: queue 7 adds bit 26 to
    // queue 5's bit 10, and turning queue 5 off leaves bit 26 alone. The positions fit one byte
    // per queue, four queues to a register from 0x2A2CC, using bit 2 of the byte: queue 17 is in
    // the fifth register, 0x2A2DC, at bit 8 * 1 + 2 = 10.
    const kase cases[] = {
        {5, 1, 0x2A2D0, 1u << 10, 1, 0, true},
        {5, 1, 0x2A2D0, 1u << 10, 1, 0, false}, /* already so: checked only */
        {7, 1, 0x2A2D0, 1u << 10 | 1u << 26, 2, 0, true},
        {5, 0, 0x2A2D0, 1u << 26, 2, 1, true},
        {17, 1, 0x2A2D0 + 0xC, 1u << 10, 3, 1, true},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(testing::Message() << "queue " << c.queue << " enable " << c.enable);
        // The sequence number is taken before the call, so the difference afterwards counts the
        // events of this case alone. A request that changes nothing must add none, and must write
        // no marker either.
        const uint32_t seq = evt_trace.local->seq;
        hw_model::write_log_clear();
        whal_hwsch_config_lifetime_exp_in_txop_sel(dev_, c.queue, c.enable);
        EXPECT_EQ(mac(c.reg), c.word);
        EXPECT_EQ(whal_hwsch_lifetime_exp_in_txop_sel(dev_, c.queue), c.enable);
        EXPECT_EQ(whal_hwsch_lifetime_counts_get()->enabled, c.enabled);
        EXPECT_EQ(whal_hwsch_lifetime_counts_get()->disabled, c.disabled);
        EXPECT_EQ(evt_trace.local->seq - seq, c.traced ? 1u : 0u);
        const words marks = pcie_mac::writes_to(0xA040);
        if (c.traced) {
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_EQ(marks[0], 1u << 30 | 11u << 20 | 0x50u | (c.enable ? 0x1000u : 0u));
            uint32_t ev[5];
            // The newest entry is found from the sequence number as it stands after the call.
            // Masking with EVT_TRACE_LOCAL - 1 wraps it into the buffer, which works only for a
            // power of two. The first 8 bytes of the entry are passed over to reach the five
            // words.
            memcpy(ev,
                   evt_trace.local->buf + (evt_trace.local->seq & (EVT_TRACE_LOCAL - 1)) * EVT_TRACE_ENTRY + 8,
                   sizeof ev);
            EXPECT_EQ(ev[0] & 0x1Fu, c.queue);
            EXPECT_EQ(ev[0] >> 21 & 1u, c.enable);
            // The last word packs the register's low 28 bits with the enable at bit 28. For queue
            // 7 that is 0x04000400 | 1 << 28 = 0x14000400.
            EXPECT_EQ(ev[4], (c.word & 0x0FFFFFFFu) | c.enable << 28);
        } else {
            EXPECT_TRUE(marks.empty());
        }
        whal_hwsch_check_lifetime_exp_in_txop_sel(dev_, c.queue);
    }
    htc_rig::clear();
}

TEST_F(WhalHwschModes, SpecialQueueModeWritesItsWordsAndAnUpdateMovesThem)
{
    // Only a set-up queue gets its words written to the registers, so the queues whose words are
    // checked need the flag first.
    for (uint32_t q : {2u, 4u, 17u})
        whal_txq_table_get()->q[q].flags = WHAL_TXQ_FLAG_SET_UP;
    struct kase {
        uint32_t enable;
        words q_words, masks;
    };
    const kase cases[] = {
        {1, {0, 0xE0000}, {0xFFFFFEFF, 0xFFFFFFFE, 0xF0F0AAAA, 0xF0F0AAAA}},
        {0, {0x1000000, 0x60000}, {0xFF000000, 0, 0xF0008888, 0xF0000000}},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.enable);
        for (uint32_t q : {2u, 17u})
            set(0x2C508 + 8 * q, 0x5A5A5A5A);
        set(0x2C508 + 8 * 3, 0x5A5A5A5A);
        // Bit 20 names no queue, as the last one is 17. Queue 3 is left out of the mask and keeps
        // its pattern.
        whal_hwsch_set_queue_mode(dev_, c.enable, 1u << 2 | 1u << 17 | 1u << 20);
        for (uint32_t q : {2u, 17u})
            EXPECT_EQ((words{mac(0x2C508 + 8 * q), mac(0x2C50C + 8 * q)}), c.q_words) << q;
        EXPECT_EQ(mac(0x2C508 + 8 * 3), 0x5A5A5A5Au) << "a queue outside the mask";
        EXPECT_EQ((words{mac(0x2C5D0), mac(0x2C5D4), mac(0x2C6BC), mac(0x2C6C0)}), c.masks);
        EXPECT_EQ((words{mac(0x2C6C4), mac(0x2C6C8), mac(0x2C6CC), mac(0x2C6D0)}),
                  (words{c.masks[2], c.masks[3], c.masks[2], c.masks[3]}));
    }
    whal_hwsch_set_queue_mode(dev_, 1, 1u << 2);
    // The update replaces the mask instead of adding to it: queue 2 goes back to the words of the
    // disabled mode and queue 4 takes those of the enabled one.
    whal_hwsch_update_queue_mode(dev_, 1u << 4);
    EXPECT_EQ((words{mac(0x2C508 + 16), mac(0x2C50C + 16)}), (words{0x1000000, 0x60000})) << "queue 2 back";
    EXPECT_EQ((words{mac(0x2C508 + 32), mac(0x2C50C + 32)}), (words{0, 0xE0000})) << "queue 4 in the mode";
}

/* The enable pulses leave off a type-8 queue with a zero parameter and the
 * no-pulse flag, and only that one. */
TEST_F(WhalHwschModes, EnablePulsesSkipOnlyTheExcludedTypeEightQueue)
{
    struct kase {
        const char *what;
        uint32_t type, param;
        uint8_t flags;
        bool pulsed;
    };
    // Each row after the first breaks one of the three conditions, which shows that all three must
    // hold before the pulse is left off.
    const kase cases[] = {
        {"type 8, parameter 0, no-pulse flag", 8, 0, WHAL_TXQ_FLAG_NO_PULSE, false},
        {"type 8 with a parameter", 8, 1, WHAL_TXQ_FLAG_NO_PULSE, true},
        {"type 8 without the flag", 8, 0, 0, true},
        {"type 1 with the flag", 1, 0, WHAL_TXQ_FLAG_NO_PULSE, true},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        whal_txq_reset();
        whal_txq_desc &d = whal_txq_table_get()->q[6];
        d.type = c.type;
        d.param = c.param;
        d.flags = c.flags;
        const uint32_t want = 1u << 5 | (c.pulsed ? 1u << 6 : 0u);
        set(MAC_HWSCH_ENABLE, 0x3FFFF);
        hw_model::write_log_clear();
        whal_hwsch_requeue(dev_, 1u << 5 | 1u << 6);
        const words w = pcie_mac::writes_to(MAC_HWSCH_ENABLE);
        // A requeue is two writes: both queues' bits go off, then the permitted ones come on. For
        // the excluded queue these are 0x3FF9F and 0x3FFBF, so bit 6 ends up off although it was
        // on before.
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0], 0x3FFFFu & ~(1u << 5 | 1u << 6));
        EXPECT_EQ(w[1], w[0] | want);
        set(MAC_HWSCH_ENABLE, 0xFFF00000u);
        whal_hwsch_enable_all_queues(dev_);
        // Enabling all queues touches only the low 18 bits. The bits set above them survive, so
        // the excluded case reads 0xFFF3FFBF.
        EXPECT_EQ(mac(MAC_HWSCH_ENABLE), 0xFFF00000u | (c.pulsed ? 0x3FFFFu : 0x3FFFFu & ~(1u << 6)));
    }
    /* Flush pulses through the same rule: the excluded queue stays off. */
    whal_txq_desc &d = whal_txq_table_get()->q[6];
    // Starting from an empty descriptor drops the last row's values and makes the parameter zero,
    // which the exclusion needs.
    d = whal_txq_desc{};
    d.type = 8;
    d.flags = WHAL_TXQ_FLAG_NO_PULSE;
    set(MAC_HWSCH_ENABLE, 0);
    whal_hwsch_flush_rings(dev_, 1u << 6, 0);
    EXPECT_EQ(mac(MAC_HWSCH_ENABLE) & 1u << 6, 0u);
}

/* The per-queue words reach the hardware only for a set-up queue; the keep
 * values keep the saved words and a frozen table writes the saved ones. */
TEST_F(WhalHwschModes, QueueWordsGoThroughTheDescriptor)
{
    whal_txq_reset();
    whal_txq_table *t = whal_txq_table_get();
    set(0x2C508 + 8 * 9, 0x77);
    whal_txq_write_regs(dev_, 9, 1, 2);
    EXPECT_EQ(mac(0x2C508 + 8 * 9), 0x77u) << "not set up: nothing";
    t->q[9].flags = WHAL_TXQ_FLAG_SET_UP;
    struct kase {
        uint32_t freeze, first, second;
        words want;
    };
    // Each row builds on the words saved by the one before: {1, 2}, then 3 replaces the second,
    // then 4 the first. The frozen row asks for 9 and 9 but must still write {4, 3}.
    const kase cases[] = {{0, 1, 2, {1, 2}},
                          {0, WHAL_TXQ_KEEP_FIRST, 3, {1, 3}},
                          {0, 4, WHAL_TXQ_KEEP_SECOND, {4, 3}},
                          {1, 9, 9, {4, 3}}};
    for (const kase &c : cases) {
        t->freeze = c.freeze;
        whal_txq_write_regs(dev_, 9, c.first, c.second);
        EXPECT_EQ((words{mac(0x2C508 + 8 * 9), mac(0x2C50C + 8 * 9)}), c.want);
    }
    whal_txq_write_regs(dev_, 18, 1, 1);
    whal_txq_reset();
}

}  // namespace
