// The hardware scheduler's command rings and FES status ring against the
// chip model: a ring of N takes N - 1 posts, the marker and sequence of each
// post, the schedule id's fields and check value, the head handed to the
// scheduler, the FES TLV walk with its errors and the stale shadow head,
// the time-out word, the hang check, and the stops on bad queues.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "pcie_radio/whal/whal_dbg_sel.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

// Fixture for the scheduler tests. SetUp gives each test a fresh MAC 0, reset scheduler state and
// zeroed head and tail registers. A test then lays its ring over mem_, which is a member so that
// the memory is still there when TearDown resets the scheduler.
struct WhalHwsch : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        whal_hwsch_reset();
        // One word per queue for 18 queues, 0 to 17: the heads start at 0x2F000 and the tails at
        // 0x2F050. They are zeroed so that a position left by an earlier test cannot make a new
        // ring look partly full.
        for (uint32_t q = 0; q < 18; q++) {
            hw_chip::reg_write(MAC_WINDOW + 0x2F000 + 4 * q, 0);
            hw_chip::reg_write(MAC_WINDOW + 0x2F050 + 4 * q, 0);
        }
        // Drops the writes made above, because the tests compare the whole list of writes to a
        // register and not just its last value.
        hw_model::write_log_clear();
    }
    void TearDown() override { whal_hwsch_reset(); }
    whal_dev *dev_ = nullptr;
    std::vector<uint8_t> mem_;
};

// Fills a ring of four on queue 3 while the model's scheduler is held, publishes the head with a
// kick, then releases the queue and kicks again to see the tail follow.
TEST_F(WhalHwsch, RingOfNTakesNMinusOnePostsAndTheSchedulerTakesThemAtTheHead)
{
    mem_.assign(4 * WHAL_HWSCH_CMD_BYTES, 0);
    whal_hwsch_ring_setup(3, mem_.data(), 4);
    // Without the hold, the first kick could move the tail too, and the check that a kick by
    // itself writes only the head would be lost.
    hw_chip::mac_sched_hold(3, true);
    for (uint32_t i = 0; i < 3; i++) {
        whal_hwsch_cmd c{};
        uint32_t id = whal_hwsch_make_sched_id(&c, dev_, 3, 0, 0, 0, false);
        EXPECT_EQ(id & 0xFF, i) << "sequence of kind 0";
        c.hw[1] = 0xC0DE0000u + i;
        whal_hwsch_post_cmd(dev_, 3, &c, 0);
        // The marker carries only the low 20 bits of command word 0: sequence, queue, kind, mode
        // and the lowest three bits of the six-bit value. For the third post the low 13 bits are
        // 0x302, sequence 2 on queue 3.
        EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0xA040), 1u << 30 | 4u << 20 | (c.hw[0] & 0xFFFFF));
        uint32_t w1;
        // Word 1 of slot i lies 4 bytes into the slot. Its value differs per post, so a command
        // copied into the wrong slot shows up here.
        memcpy(&w1, mem_.data() + i * WHAL_HWSCH_CMD_BYTES + 4, 4);
        EXPECT_EQ(w1, 0xC0DE0000u + i);
    }
    // Head 3 with tail 0 is as full as a ring of four gets: one more post would bring the head
    // round to 0, which could not be told from an empty ring.
    EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev_, 3), 3u);
    whal_hwsch_kick_cmd_ring(dev_, 3);
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0x2F00C), 3u);
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0x2F05C), 0u) << "held: the tail stays";
    hw_chip::mac_sched_hold(3, false);
    // The second kick lets the released scheduler read up to the published head, so the tail goes
    // from 0 to 3 and all slots but one are free again.
    whal_hwsch_kick_cmd_ring(dev_, 3);
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0x2F05C), 3u);
    /* With the tail moved, the ring takes posts again and its head wraps. */
    whal_hwsch_cmd c{};
    whal_hwsch_post_cmd(dev_, 3, &c, 0);
    EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev_, 3), 0u);
}

// Checks each field of the schedule id at its bit position, then the check value, then how the
// sequence advances and wraps.
TEST_F(WhalHwsch, SchedIdFieldsAndCheckValue)
{
    // With 300 slots the 256 posts below take the head only to 256, so the sequence wraps without
    // the ring wrapping. Queue 17 is the highest valid queue.
    mem_.assign(300 * WHAL_HWSCH_CMD_BYTES, 0);
    whal_hwsch_ring_setup(17, mem_.data(), 300);
    dev_->mode = 2;
    struct kase {
        uint32_t kind, value6, add;
        bool use_add;
        uint32_t seq;
    };
    // 0x3F fills all six bits of its field, so a spill would show in bits 23 to 25. The last row
    // adds 7 to kind 0's sequence and still expects 7, because making an id does not advance the
    // sequence; posting does.
    const kase cases[] = {{0, 0x3F, 0, false, 0}, {1, 5, 0, false, 0}, {2, 1, 0, false, 0}, {0, 0, 7, true, 7}};
    for (const kase &c : cases) {
        whal_hwsch_cmd cmd{};
        // First row traced: 0x3F << 17 is 0x7E0000, mode 2 << 15 is 0x10000 and queue 17 << 8 is
        // 0x1100, which gives id 0x7F1100 with kind and sequence 0.
        uint32_t id = whal_hwsch_make_sched_id(&cmd, dev_, 17, c.kind, c.value6, c.add, c.use_add);
        EXPECT_EQ(id & 0xFF, c.seq);
        EXPECT_EQ((id >> 8) & 0x1F, 17u);
        EXPECT_EQ((id >> 13) & 3, c.kind);
        EXPECT_EQ((id >> 15) & 3, 2u);
        EXPECT_EQ((id >> 17) & 0x3F, c.value6);
        EXPECT_EQ((id >> 23) & 7, 0u);
        // The returned id comes without the check value, while the command word has it in the top
        // six bits. A caller that compares the two must allow for that.
        EXPECT_EQ(cmd.hw[0], id | whal_hwsch_sched_id_check(id) << 26);
        // The check value is a remainder modulo 63, so it runs from 0 to 62 and six bits hold it.
        EXPECT_LT(cmd.hw[0] >> 26, 63u);
    }
    /* The check value by its own steps, for one id. */
    uint32_t k = 0x1234567u;
    // In 32-bit unsigned arithmetic adding ~(k << 3) is the same as subtracting (k << 3) + 1; the
    // wrap-around is intended and well defined.
    k = k + ~(k << 3);
    k ^= k >> 13;
    k *= 0x4001u;
    k ^= k >> 7;
    k = k + ~(k << 10);
    k ^= k >> 10;
    // The argument has bits 26 to 31 set and the expected value was worked out without them, so
    // the function must ignore a check value already present in the word.
    EXPECT_EQ(whal_hwsch_sched_id_check(0xFC000000u | 0x1234567u), k % 63);
    /* The sequence of kind 0 wraps 255 -> 0. */
    for (uint32_t i = 0; i < 256; i++) {
        whal_hwsch_cmd cmd{};
        whal_hwsch_post_cmd(dev_, 17, &cmd, 0);
        // Plays the hardware reading the command just posted, so the ring is empty again before
        // the next post.
        hw_chip::reg_write(MAC_WINDOW + 0x2F050 + 4 * 17, whal_hwsch_get_cmd_ring_head(dev_, 17));
    }
    EXPECT_EQ(whal_hwsch_ring(17)->seq[0], 0u);
    whal_hwsch_cmd cmd{};
    EXPECT_EQ(whal_hwsch_make_sched_id(&cmd, dev_, 17, 3, 0, 0, false) & 0xFF, 0u) << "kind 3 takes kind 0's";
}

// Walks two TLVs that together fill words 0 to 14 of a 16-word ring, then tries the tail at the
// end of the ring and a head outside it.
TEST_F(WhalHwsch, FesRingWalksTlvsAndRefusesBadHeadsAndLengths)
{
    std::vector<uint32_t> ring(16, 0);
    volatile uint32_t shadow = 0;
    whal_hwsch_fes_setup(ring.data(), 16, &shadow);
    // The tag starts at bit 26 and the length at bit 10. The length is in bytes and leaves out the
    // header word, so 8 bytes make 2 + 1 = 3 words and 44 bytes make 11 + 1 = 12.
    auto hdr = [](uint32_t tag, uint32_t len) { return tag << 26 | len << 10; };
    ring[0] = hdr(5, 8);  /* 3 words */
    ring[3] = hdr(6, 44); /* 12 words: to the end */
    uint32_t *tlv = nullptr;
    EXPECT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_EQ(tlv, nullptr) << "nothing available";
    // Two words are available but the TLV at the tail needs three. The refusal leaves the tail at
    // 0, since the next peek still finds ring[0].
    shadow = 2;
    EXPECT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), WHAL_HWSCH_ERR) << "a TLV longer than the words";
    shadow = 15;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    ASSERT_EQ(tlv, &ring[0]);
    EXPECT_EQ(whal_hwsch_fes_status_advance(0, tlv), 0u);
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    ASSERT_EQ(tlv, &ring[3]);
    EXPECT_EQ(whal_hwsch_fes_status_advance(0, tlv), 0u);
    EXPECT_EQ(whal_hwsch_fes()->tail, 15u);
    // From tail 15 a two-word TLV would end at 17, beyond the 16 words. The refused advance must
    // leave the tail at 15, or the exact fit below would not come out at 0.
    const uint32_t past = hdr(1, 4);
    EXPECT_EQ(whal_hwsch_fes_status_advance(0, &past), WHAL_HWSCH_ERR) << "past the end";
    const uint32_t exact = hdr(1, 0);
    EXPECT_EQ(whal_hwsch_fes_status_advance(0, &exact), 0u);
    EXPECT_EQ(whal_hwsch_fes()->tail, 0u) << "to exactly the size";
    shadow = 17;
    EXPECT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), WHAL_HWSCH_ERR) << "a head beyond the ring";
}

// A shadow head of 0x20DA is not refused like the 17 in the test above: peek answers 0 with no
// TLV, as for an empty ring, and only waiting_for_head tells the two apart.
TEST_F(WhalHwsch, StaleShadowHeadWaitsForTheHardwareHead)
{
    std::vector<uint32_t> ring(16, 0);
    ring[0] = 1u << 26;
    volatile uint32_t shadow = 0x20DA;
    whal_hwsch_fes_setup(ring.data(), 16, &shadow);
    hw_chip::reg_write(MAC_WINDOW + 0x2F0A0, 0);
    uint32_t *tlv = nullptr;
    EXPECT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_EQ(tlv, nullptr);
    EXPECT_EQ(whal_hwsch_fes()->waiting_for_head, 1u);
    // The wait ends once the hardware head and the shadow agree, here on 1. The same peek then
    // already delivers the one-word TLV at the tail.
    hw_chip::reg_write(MAC_WINDOW + 0x2F0A0, 1);
    shadow = 1;
    ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
    EXPECT_EQ(tlv, &ring[0]);
    EXPECT_EQ(whal_hwsch_fes()->waiting_for_head, 0u);
}

TEST_F(WhalHwsch, TimeoutWordAndHangCheck)
{
    struct kase {
        uint32_t value, word;
    };
    // A value goes into the low half of the register as it is, except 0xFFFF, which is written as
    // 0. The upper half must survive: 50000 is 0xC350, so the register reads 0xABCDC350.
    for (const kase &c : {kase{50000, 50000}, kase{0xFFFF, 0}, kase{7, 7}}) {
        hw_chip::reg_write(MAC_WINDOW + 0x2A1A0, 0xABCD0000u | 0x1234);
        whal_hwsch_set_timeout(dev_, c.value, false);
        EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0x2A1A0), 0xABCD0000u | c.word);
    }
    whal_hwsch_set_timeout(dev_, 1, true);
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + 0x2C2F0), 15u);
    struct hang {
        uint32_t a, b, state, stuck;
    };
    // The rows sit on the edges of the check: states 7 and 15 count as stuck and 16 does not, 0x7F
    // in the first register is too little, bit 8 of the second is ignored, and its bit 0 rules a
    // hang out.
    const hang cases[] = {{0x80, 0x1802, 7, 1},
                          {0x80, 0x1802 | 0x100, 15, 1},
                          {0x80, 0x1802, 16, 0},
                          {0x7F, 0x1802, 9, 0},
                          {0x80, 0x1803, 9, 0}};
    uint32_t hangs = 0;
    for (const hang &h : cases) {
        hw_chip::reg_write(MAC_WINDOW + 0x2C2E8, h.a);
        hw_chip::reg_write(MAC_WINDOW + 0x2B864, h.b);
        // The state words lie 0x20 bytes apart, one per queue. Only queue 11 gets the row's state,
        // so the check has to look beyond the first queue.
        for (uint32_t i = 0; i < 18; i++)
            hw_chip::reg_write(MAC_WINDOW + 0x2AE64 + 0x20 * i, i == 11 ? h.state : 0);
        EXPECT_EQ(whal_hwsch_hang_check(dev_->base), h.stuck);
        hangs += h.stuck;
        EXPECT_EQ(whal_hwsch_hang_count(), hangs);
    }
}

// Two commands are posted and the hardware has read one, so unpausing must drop the other by
// taking the head back from 2 to the hardware's tail, 1.
TEST_F(WhalHwsch, UnpauseEmptiesTheRingAndAcknowledgesThePendingBit)
{
    mem_.assign(8 * WHAL_HWSCH_CMD_BYTES, 0);
    whal_hwsch_ring_setup(4, mem_.data(), 8);
    hw_chip::mac_sched_hold(4, true);
    whal_hwsch_cmd c{};
    whal_hwsch_post_cmd(dev_, 4, &c, 0);
    whal_hwsch_post_cmd(dev_, 4, &c, 0);
    whal_hwsch_kick_cmd_ring(dev_, 4);
    hw_chip::reg_write(MAC_WINDOW + 0x2F050 + 16, 1); /* the hardware read one */
    hw_chip::reg_write(MAC_WINDOW + 0x2A2AC, 1u << 4);
    // Keeps the setup's writes out of the log; the lists below must hold exactly what the unpause
    // wrote.
    hw_model::write_log_clear();
    whal_hwsch_unpause_ring(dev_, 4, 0);
    EXPECT_EQ(whal_hwsch_get_cmd_ring_head(dev_, 4), 1u);
    EXPECT_EQ(whal_hwsch_ring(4)->hw_tail, 1u);
    EXPECT_EQ(whal_hwsch_ring(4)->triggered_head, 1u);
    // 0x2F010 is queue 4's head register. It is written once, with the position the ring was taken
    // back to.
    EXPECT_EQ(pcie_mac::writes_to(0x2F010), (words{1}));
    EXPECT_EQ(pcie_mac::writes_to(0x2A2AC), (words{1u << 4}));
    /* With flag bit 3 no pending bit is needed: the queue gets a requeue
     * pulse instead. */
    hw_chip::reg_write(MAC_WINDOW + 0x2A2AC, 0);
    hw_chip::reg_write(MAC_WINDOW + 0x2A17C, 0x3FFFFu);
    hw_model::write_log_clear();
    whal_hwsch_unpause_ring(dev_, 4, 8);
    // The pulse clears queue 4's bit and sets it again while the other 17 stay set: 0x3FFEF, then
    // 0x3FFFF.
    EXPECT_EQ(pcie_mac::writes_to(0x2A17C), (words{0x3FFFFu & ~(1u << 4), 0x3FFFFu}));
}

// Each row runs its body in a child that has to stop at the assert named by function and line. A
// change that moves an assert's reported line needs the same change in the row.
TEST(WhalHwschStop, FullRingsAndBadQueuesStopTheImage)
{
    struct kase {
        const char *what, *function;
        uint32_t line;
        // A plain function pointer takes only lambdas without captures, which is why the device is
        // passed in and the ring memory below is static.
        void (*body)(whal_dev *);
    };
    static uint8_t mem[4 * WHAL_HWSCH_CMD_BYTES];
    const kase cases[] = {
        {"full ring",
         "whal_hwsch_post_cmd",
         506,
         [](whal_dev *d) {
             whal_hwsch_ring_setup(0, mem, 4);
             hw_chip::mac_sched_hold(0, true);
             whal_hwsch_cmd c{};
             // A ring of four takes three posts, so the stop belongs to the fourth.
             for (int i = 0; i < 4; i++)
                 whal_hwsch_post_cmd(d, 0, &c, 0);
         }},
        {"a reset took over a tail beyond the ring",
         "whal_hwsch_post_cmd",
         506,
         [](whal_dev *d) {
             whal_hwsch_ring_setup(0, mem, 4);
             /* The ring's own size as the tail: one past its last slot. */
             hw_chip::reg_write(MAC_WINDOW + 0x2F050, 4);
             whal_hwsch_flush_rings(d, 1, 0);
             // The register holds a valid index again, but the ring still keeps the 4 it took over
             // in the flush, so the post has to stop on the ring's own state.
             hw_chip::reg_write(MAC_WINDOW + 0x2F050, 3);
             whal_hwsch_cmd c{};
             whal_hwsch_post_cmd(d, 0, &c, 0);
         }},
        {"post queue 18",
         "whal_hwsch_post_cmd",
         493,
         [](whal_dev *d) {
             whal_hwsch_cmd c{};
             whal_hwsch_post_cmd(d, 18, &c, 0);
         }},
        {"TLV buffer outside memory",
         "whal_hwsch_post_cmd",
         541,
         [](whal_dev *d) {
             whal_hwsch_ring_setup(0, mem, 4);
             whal_hwsch_cmd c{};
             c.tlv_lo = 0x1000;
             whal_hwsch_post_cmd(d, 0, &c, 0);
         }},
        {"head queue 18",
         "whal_hwsch_get_cmd_ring_head",
         580,
         [](whal_dev *d) { whal_hwsch_get_cmd_ring_head(d, 18); }},
        {"trigger queue 40", "whal_hwsch_trig_cmd_ring", 634, [](whal_dev *d) { whal_hwsch_trig_cmd_ring(d, 40); }},
        {"unpause queue 18", "whal_hwsch_unpause_ring", 1709, [](whal_dev *d) { whal_hwsch_unpause_ring(d, 18, 0); }},
        {"unpause without the pending bit",
         "whal_hwsch_unpause_ring",
         1746,
         [](whal_dev *d) {
             hw_chip::reg_write(MAC_WINDOW + 0x2A2AC, 0);
             whal_hwsch_unpause_ring(d, 2, 0);
         }},
        {"head never reached",
         "whal_hwsch_unpause_ring",
         1766,
         [](whal_dev *d) {
             // Flag bit 3 gets past the need for a pending bit, so the unpause reaches its wait
             // for the head. Register 0 against a triggered head of 5 never matches.
             hw_chip::reg_write(MAC_WINDOW + 0x2F008, 0);
             whal_hwsch_ring(2)->triggered_head = 5;
             whal_hwsch_unpause_ring(d, 2, 8);
         }},
        {"FES tail 0xFFFF",
         "whal_hwsch_fes_status_set_tail_idx",
         2830,
         [](whal_dev *d) { whal_hwsch_fes_status_set_tail_idx(d, 0xFFFF); }},
        {"lifetime expiry queue 18",
         "whal_hwsch_config_lifetime_exp_in_txop_sel",
         5280,
         [](whal_dev *d) { whal_hwsch_config_lifetime_exp_in_txop_sel(d, 18, 1); }},
        {"lifetime expiry off while the bit is set",
         "whal_hwsch_config_lifetime_exp_in_txop_sel",
         5289,
         [](whal_dev *d) {
             hw_chip::reg_write(MAC_WINDOW + 0x2A2CC, 1u << 2);
             whal_hwsch_config_lifetime_exp_in_txop_sel(d, 0, 0);
         }},
        {"lifetime expiry on while the bit is clear",
         "whal_hwsch_config_lifetime_exp_in_txop_sel",
         5296,
         [](whal_dev *d) {
             // The first call turns the setting on and is accepted with the bit clear, as for
             // queue 6 below. Clearing the bit behind its back makes the second call stop.
             hw_chip::reg_write(MAC_WINDOW + 0x2A2CC, 0);
             whal_hwsch_config_lifetime_exp_in_txop_sel(d, 1, 1);
             hw_chip::reg_write(MAC_WINDOW + 0x2A2CC, 0);
             whal_hwsch_config_lifetime_exp_in_txop_sel(d, 1, 1);
         }},
        {"lifetime query queue 18",
         "whal_hwsch_lifetime_exp_in_txop_sel",
         5344,
         [](whal_dev *d) { whal_hwsch_lifetime_exp_in_txop_sel(d, 18); }},
        {"schedule id of queue 18",
         "whal_hwsch_get_schedule_id",
         1616,
         [](whal_dev *) { whal_hwsch_get_schedule_id(0, 18, 0); }},
        {"schedule id past the ring",
         "whal_hwsch_get_schedule_id",
         1616,
         [](whal_dev *) {
             whal_hwsch_ring_setup(2, mem, 4);
             whal_hwsch_get_schedule_id(0, 2, 4);
         }},
        {"schedule id naming another queue",
         "whal_hwsch_get_schedule_id",
         1616,
         [](whal_dev *d) {
             // The slot index is valid, but the command in it carries an id made for queue 4, so
             // the lookup on queue 2 must refuse it.
             whal_hwsch_ring_setup(2, mem, 4);
             whal_hwsch_cmd c{};
             (void)whal_hwsch_make_sched_id(&c, d, 4, 0, 0, 0, false);
             whal_hwsch_post_cmd(d, 2, &c, 0);
             whal_hwsch_get_schedule_id(0, 2, 0);
         }},
        {"lifetime check queue 18",
         "whal_hwsch_check_lifetime_exp_in_txop_sel",
         5358,
         [](whal_dev *d) { whal_hwsch_check_lifetime_exp_in_txop_sel(d, 18); }},
        {"lifetime check: flag set, bit clear",
         "whal_hwsch_check_lifetime_exp_in_txop_sel",
         5367,
         [](whal_dev *d) {
             hw_chip::reg_write(MAC_WINDOW + 0x2A2D0, 0);
             whal_hwsch_config_lifetime_exp_in_txop_sel(d, 6, 1);
             hw_chip::reg_write(MAC_WINDOW + 0x2A2D0, 0);
             whal_hwsch_check_lifetime_exp_in_txop_sel(d, 6);
         }},
        {"lifetime check: flag clear, bit set",
         "whal_hwsch_check_lifetime_exp_in_txop_sel",
         5370,
         [](whal_dev *d) {
             hw_chip::reg_write(MAC_WINDOW + 0x2A2D0, 1u << 26);
             whal_hwsch_check_lifetime_exp_in_txop_sel(d, 7);
         }},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        heap_test::fatal_stop s = pcie_test::fatal_child(
            [&] {
                // Sends standard output to standard error, so that what the assert prints reaches
                // the stream the expected text is matched against.
                dup2(STDERR_FILENO, STDOUT_FILENO);
                whal_dev *d = pcie_mac::fresh_mac0();
                whal_hwsch_reset();
                hw_chip::reg_write(MAC_WINDOW + 0x2F050, 0);
                pcie_assert::print_on_assert();
                c.body(d);
            },
            pcie_assert::asserted("whal_hwsch", c.function, (int)c.line));
        pcie_assert::expect_assert_stop(s, c.line);
    }
}

}  // namespace
