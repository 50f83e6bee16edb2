// Transmit control: bandwidth classes and the primary channel, the
// transmit queues and their EDCA registers, queue exhaustion, the small
// register operations, descriptor completion (checked by the MAC model's
// descriptor reader), the flushes against the MAC model's answers, and the
// transmit reset.
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_ppdu_desc.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/whal/whal_xmit_ctl_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_wbm.h"

namespace whal_xmit_test {
namespace {

using wlan_test::logs_since;

class XmitControl : public XmitCtl {};

/* ---- bandwidth classes and the primary channel -------------------------------------- */

TEST_F(XmitControl, ModeClassesAndPrimaryIndex)
{
    struct mode_case {
        uint32_t mode, cls;
    };
    for (const mode_case &c : {mode_case{5, 0}, {33, 0}, {29, 4}, {6, 1}, {10, 2}, {14, 3}, {24, 0}, {32, 1}})
        EXPECT_EQ(whal_xmit_mode_table_lookup(c.mode), c.cls) << "mode " << c.mode;

    struct pri_case {
        const char *name;
        wal_channel ch;
        int32_t want;
    };
    const pri_case cases[] = {
        {"80 MHz at 5210, primary 5180", chan(5180, 5210, 0, 10), 0},
        {"80 MHz at 5210, primary 5240", chan(5240, 5210, 0, 10), 3},
        {"20 MHz", chan(5180, 5180, 0, 8), 0},
        {"160 MHz (second centre 5250), primary 5320", chan(5320, 5210, 5250, 15), 7},
        {"160 MHz without a second centre", chan(5200, 5250, 0, 15), 1},
        {"80+80 primary in the upper segment", chan(5795, 5210, 5775, 14), 6},
        {"80+80 primary in the lower segment", chan(5220, 5775, 5210, 14), 2},
        {"320 MHz, primary 6135 in a channel at 6105", chan(6135, 6025, 6105, 29), 9},
    };
    for (const pri_case &c : cases)
        EXPECT_EQ(whal_xmit_primary20_index(&c.ch), c.want) << c.name;

    const wal_channel seg = chan(5775, 5210, 5775, 19);
    const uint32_t traces = wlan_test::trace_idx();
    EXPECT_EQ(whal_xmit_center_freq(&seg), 0u);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    const wal_channel c160 = chan(5200, 5250, 5210, 15), c160b = chan(5200, 5250, 0, 15);
    EXPECT_EQ(whal_xmit_center_freq(&c160), 5210u);
    EXPECT_EQ(whal_xmit_center_freq(&c160b), 5250u);
}

TEST_F(XmitControl, ResetWritesTheSubchannelOrderWords)
{
    struct order_case {
        const char *name;
        wal_channel ch;
        uint32_t a, b;
    };
    const order_case cases[] = {
        {"20 MHz", chan(5180, 5180, 0, 8), 0x76543210, 0xFEDCBA98},
        {"40 MHz", chan(5200, 5190, 0, 9), 0x76543210, 0xFEDCBA98},
        {"80 MHz, p = 1", chan(5200, 5210, 0, 10), 0x76543201, 0xFEDCBA98},
        {"80 MHz, p = 3", chan(5240, 5210, 0, 10), 0x76541023, 0xFEDCBA98},
        {"160 MHz, p = 7", chan(5320, 5250, 0, 15), 0x32105467, 0xFEDCBA98},
        {"320 MHz, p = 5", chan(6055, 6105, 0, 29), 0x32107645, 0xFEDCBA98},
        {"320 MHz, p = 9", chan(6135, 6105, 0, 29), 0xFEDCBA89, 0x76543210},
    };
    for (const order_case &c : cases) {
        whalXmitReset(&dev, 0, &c.ch, 0);
        EXPECT_EQ(reg(0x5C), c.a) << c.name;
        EXPECT_EQ(reg(0x60), c.b) << c.name;
        EXPECT_EQ(st->bw_class, whal_xmit_mode_table_lookup(c.ch.phy_mode)) << c.name;
    }
}

/* ---- queues ---------------------------------------------------------------------------- */

TEST_F(XmitControl, QueuesAreAllocatedByTypeAndProgrammedWithClampedEdca)
{
    set_timing(16, 9);
    set_reg(0x1502C, 9); /* slot time 9 */

    /* Type 1 takes queue 3, then 4; a fixed type takes its base again. */
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 1), 3u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 1), 4u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 3), 1u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 3), 1u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 8), 14u);
    EXPECT_EQ(st->alloc_mask, 1u << 1 | 1u << 3 | 1u << 4 | 1u << 14);
    /* Type 8 is allocated but never enabled. */
    EXPECT_EQ(writes_to(0x17AAC).back(), ~(1u << 1 | 1u << 3 | 1u << 4));

    whal_xmit_queue_params p{};
    p.aifs = 0xFFFF;
    p.cwmin = 511;
    p.cwmax = 5000;
    p.limit0 = 0;
    p.limit1 = 99;
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 3, &p, 0), 0u);
    const whal_xmit_queue &q3 = st->queue[3];
    EXPECT_EQ(q3.aifs, 2u);
    EXPECT_EQ(q3.cwmin, 511u);
    EXPECT_EQ(q3.cwmax, 1023u);
    EXPECT_EQ(q3.limit0, 10u);
    EXPECT_EQ(q3.limit1, 15u);
    EXPECT_EQ(writes_to(0x150EC + 4 * 3), std::vector<uint32_t>{0x00FF00FFu}); /* 511 and 1023 as 255 */
    EXPECT_EQ(q3.enable_a | q3.enable_b, 14u);
    EXPECT_EQ(reg(0x17738 + 4 * 3), 14u);

    /* CWmin -1 gives 15; AIFS above 255 gives 255. */
    p = whal_xmit_queue_params{};
    p.aifs = 300;
    p.cwmin = -1;
    p.cwmax = 0xFFFF;
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 4, &p, 0), 0u);
    EXPECT_EQ(st->queue[4].aifs, 255u);
    EXPECT_EQ(st->queue[4].cwmin, 15u);
    EXPECT_EQ(st->queue[4].cwmax, 1023u);

    /* Queue 5: the odd half of 0x15008 and byte lane 1 of 0x154FC. */
    set_reg(0x154FC, 0xAABBCCDD);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 1), 5u);
    p = whal_xmit_queue_params{};
    p.aifs = 2;
    p.cwmin = 3;
    p.cwmax = 7;
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 5, &p, 0), 0u);
    const uint32_t ifs4 = st->queue[4].ifs;
    EXPECT_EQ(ifs4, 16u + 255u * 9u);
    EXPECT_EQ(reg(0x15008), (16u + 2u * 9u) << 16 | (ifs4 & 0x3FFu));
    EXPECT_EQ(reg(0x154FC), 0xAABB0FDDu);
    EXPECT_EQ(reg(0x150EC + 4 * 5), 0x00070003u);

    /* Queue 17 (the third type-10 queue): priority nibble in bits 4-7 of 0x15294. */
    set_reg(0x15294, 0xFFFFFF0Fu);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 10), 15u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 10), 16u);
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 10), 17u);
    p = whal_xmit_queue_params{};
    p.flags = WHAL_XMIT_QF_BIT0; /* priority 8 */
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 17, &p, 0), 0u);
    EXPECT_EQ(reg(0x15294), 0xFFFFFF8Fu);
    EXPECT_EQ(reg(0x152A4) & (1u << 17), 1u << 17);
}

TEST_F(XmitControl, QueueTypesDriveModeFieldAndInterFrameSpace)
{
    set_timing(16, 40);
    set_reg(0x1502C, 9u | 100u << 8);
    whal_xmit_queue_params p{};
    p.aifs = 3;
    p.cwmin = 15;
    p.cwmax = 63;

    /* Type 9 (queue 8): mode 0x1F | 0x20 from the extra word, field bits 4-7. */
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 9), 8u);
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 8, &p, 0xA3), 0u);
    EXPECT_EQ(reg(0x154F8 + 8) & 0xFFu, 0x3Fu);
    EXPECT_EQ(reg(0x1550C + 8) & 0xFFu, 0x0Au);

    /* Type 2 (queue 0): mode cleared, space from the slot register less t1,
     * contention windows 0, slot values t1. */
    set_reg(0x154F8, 0x12345678);
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 2), 0u);
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 0, &p, 0), 0u);
    EXPECT_EQ(reg(0x154F8), 0x12345600u);
    EXPECT_EQ(reg(0x15000) & 0x3FFu, 60u);
    EXPECT_EQ(reg(0x150EC), 0u);
    EXPECT_EQ(st->slot_value[0], 40u);
    EXPECT_EQ(st->queue[0].ifs, 0u);

    /* Type 7 with AIFS 0 and flag bit 2 stays out of the active set. */
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 7), 10u);
    p.aifs = 0;
    p.flags = WHAL_XMIT_QF_BIT2;
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 10, &p, 0), 0u);
    EXPECT_EQ(reg(0x152A4) & (1u << 10), 0u);

    /* A fixed type whose queue is taken gets that queue back, its record kept. */
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 5), 0u);
    EXPECT_EQ(st->queue[0].type, 2u);
}

TEST_F(XmitControl, AQueueTypeWithNoFreeQueueGetsNoQueueAndChangesNothing)
{
    /* Type 9 searches 8 to 20: thirteen queues. */
    for (uint32_t q = 8; q <= 20; q++)
        ASSERT_EQ(whal_xmit_alloc_queue(&dev, 9), q);
    std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(st), reinterpret_cast<uint8_t *>(st) + sizeof(*st));
    hw_model::write_log_clear();

    for (uint32_t type : {9u, 7u, 10u, 0u}) {
        EXPECT_EQ(whal_xmit_alloc_queue(&dev, type), WHAL_XMIT_NO_QUEUE) << "type " << type;
        EXPECT_EQ(memcmp(before.data(), st, sizeof(*st)), 0) << "type " << type;
    }
    EXPECT_TRUE(hw_model::write_log().empty());

    /* Parameters for a queue number out of range or a free queue are refused. */
    whal_xmit_queue_params p{};
    EXPECT_EQ(whal_xmit_set_queue_params(&dev, 21, &p, 0), 1u);
    EXPECT_EQ(whal_xmit_set_queue_params(&dev, 2, &p, 0), 1u);
    EXPECT_EQ(memcmp(before.data(), st, sizeof(*st)), 0);
    /* A fixed type still gets its base queue. */
    EXPECT_EQ(whal_xmit_alloc_queue(&dev, 4), 2u);
}

TEST_F(XmitControl, QueueEnableWords)
{
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 3), 1u);
    whal_xmit_program_queue_locked(&dev, 1, 1);
    EXPECT_EQ(reg(0x17738 + 4), 14u);
    whal_xmit_program_queue_locked(&dev, 1, 0);
    EXPECT_EQ(reg(0x17738 + 4), 0u);
    whal_xmit_set_queue_enable_default(dev.mac_id, dev.regs, 1, 1);
    EXPECT_EQ(reg(0x17738 + 4), 6u);
    EXPECT_EQ(st->queue[1].enable_a, 0u);
    whal_xmit_set_queue_enable_default(dev.mac_id, dev.regs, 1, 0);
    EXPECT_EQ(reg(0x17738 + 4), 14u);
    EXPECT_EQ(st->queue[1].enable_a, 8u);
    hw_model::write_log_clear();
    whal_xmit_queue_enable_write(dev.mac_id, dev.regs, 21, 1, 2);
    EXPECT_TRUE(hw_model::write_log().empty());
}

/* ---- small register operations ----------------------------------------------------------- */

TEST_F(XmitControl, CounterBump)
{
    struct bump_case {
        uint32_t word, high, want;
    };
    for (const bump_case &c : {bump_case{0x25, 0, 0x23},
                               {0xF5, 0, 0x01},
                               {0x25, 1, 0x65},
                               {0x2F, 1, 0x10},
                               {0xFFFFFF25u, 0, 0x23},
                               {0x00, 0, 0x01}}) {
        set_reg(0x153D8 + 4 * 7, c.word);
        whal_xmit_counter_bump(&dev, 7, c.high);
        EXPECT_EQ(reg(0x153D8 + 4 * 7), c.want) << std::hex << c.word << " high " << c.high;
    }
}

TEST_F(XmitControl, SmallRegisterOperations)
{
    set_reg(0xF08C, 0);
    set_reg(0xF090, 0);
    whal_xmit_set_tx_byte(&dev, 1, 0x1AB);
    whal_xmit_set_tx_byte(&dev, 6, 0x77);
    hw_model::write_log_clear();
    whal_xmit_set_tx_byte(&dev, 8, 0x55);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(reg(0xF08C), 0x0000AB00u);
    EXPECT_EQ(reg(0xF090), 0x00770000u);

    whal_xmit_set_pm_ctrl(&dev, 3, 2);
    EXPECT_EQ(hwio_read(0xE590F008) & (3u << 6), 2u << 6);
    EXPECT_STOPS_AT(
        whal_xmit_set_pm_ctrl(&dev, 0, 4), 3163, "Assertion pm_ctrl < WHAL_PMCTRL_MAX failed", "whal_xmit_control");

    whal_xmit_set_bw_cap(&dev, 2);
    EXPECT_EQ((reg(0xF040) >> 15) & 7u, 2u);
    EXPECT_EQ(reg(0x194) & 7u, 2u);
    st->bw_class = 3;
    EXPECT_EQ(whal_xmit_bw_limited(0), 1u);
    st->bw_class = 2;
    EXPECT_EQ(whal_xmit_bw_limited(0), 0u);
    whal_xmit_set_bw_limit(0, dev.regs, 1);
    EXPECT_EQ(reg(0xF030) & 0x10u, 0x10u);

    /* Halves 4-7 into words 1 and 2; bits 9, 7, 8 of half 31 into word 0. */
    uint16_t src[32] = {};
    src[4] = 0x1111;
    src[5] = 0x2222;
    src[6] = 0x3333;
    src[7] = 0x4444;
    src[31] = 1u << 9 | 1u << 8;
    uint32_t dst[3] = {0xFFFFFFF8u, 0, 0};
    whal_xmit_extract_fields(src, dst);
    EXPECT_EQ(dst[0], 0xFFFFFFF8u | 1u | 4u);
    EXPECT_EQ(dst[1], 0x22221111u);
    EXPECT_EQ(dst[2], 0x44443333u);
}

/* An independent CRC-8 (x^8 + x^2 + x + 1 reflected: 0xE0) by polynomial
 * division of the 41 data bits. */
uint32_t crc8_reflected(uint64_t data, uint32_t bits, uint32_t init)
{
    uint32_t r = init;
    for (uint32_t i = 0; i < bits; i++) {
        r ^= static_cast<uint32_t>((data >> i) & 1u);
        r = (r & 1u) ? (r >> 1) ^ 0xE0u : r >> 1;
    }
    return ~r & 0xFFu;
}

TEST_F(XmitControl, SignalCrcOver41Bits)
{
    const uint32_t lows[] = {0, 1, 0x3FFFFFF, 0x1234567, 0x2AAAAAA};
    const uint32_t highs[] = {0, 0xFFFF, 0x0ABC, 0x8001};
    for (uint32_t lo : lows)
        for (uint32_t hi : highs) {
            const uint64_t data = (lo & 0x3FFFFFFu) | static_cast<uint64_t>(hi) << 26;
            EXPECT_EQ(whal_xmit_sig_crc8(lo, hi), crc8_reflected(data, 41, (lo & 1u) ? 127u : 159u))
                << std::hex << lo << " " << hi;
        }
    /* Bits above bit 25 of low do not count. */
    EXPECT_EQ(whal_xmit_sig_crc8(0xFC000001u, 5), whal_xmit_sig_crc8(1, 5));
}

/* ---- descriptor completion ----------------------------------------------------------------- */

TEST_F(XmitControl, DescFinishNamesTheTlvAreaForTheMac)
{
    for (uint32_t type = 0; type < WHAL_PPDU_DESC_TYPES; type++) {
        SCOPED_TRACE(type);
        uint8_t *d = lay_out(type, 1);
        whal_xmit_desc_finish(d, 1, 1);
        const uint64_t area = bus_of(d + 128);
        const uint32_t len = whal_ppdu_desc_final_pad_offset[type] + whal_ppdu_desc_final_pad_size[type];
        EXPECT_EQ(hw(d, 12), static_cast<uint32_t>(area));
        EXPECT_EQ(bits(hw(d, 13), 0, 8), static_cast<uint32_t>(area >> 32));
        EXPECT_EQ(bits(hw(d, 13), 23, 9), len / 128);
        EXPECT_EQ(bits(hw(d, 7), 22, 2), type == 0 || type == 2 || type == 12 ? 0u : 1u);
        /* The model finds the chain from the header alone. */
        const hw_ppdu_desc::chain c = hw_ppdu_desc::read_from_header(bus_of(d));
        EXPECT_EQ(c.st, hw_ppdu_desc::status::ok);
        ASSERT_FALSE(c.tlvs.empty());
        EXPECT_EQ(c.tlvs.back().tag, hw_ppdu_desc::TAG_END);
        if (type == 2) {
            EXPECT_EQ(bits(hw(d, 7), 0, 4), 0u);
            continue;
        }
        EXPECT_EQ(bits(hw(d, 13), 14, 9), len / 128);
        uint8_t *tda = tlv(d, whal_ppdu_desc_tlv0da_offset);
        EXPECT_EQ(pw(tda, 0) & (1u << 6), 1u << 6);
        const bool has_091 = whal_ppdu_desc_tqm_cmd_part1_offset[type] != 0;
        EXPECT_EQ(bits(hw(d, 7), 18, 2), has_091 ? 1u : 0u);
    }

    /* Type 6: bit 18 of the 0x09D payload word 4; type 1: none (it skips the per-type step). */
    uint8_t *d = lay_out(6, 1);
    whal_xmit_desc_finish(d, 1, 1);
    EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tlv09d_offset), 4) & (1u << 18), 1u << 18);
    d = lay_out(1, 1);
    whal_xmit_desc_finish(d, 1, 1);
    EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tlv09d_offset), 4) & (1u << 18), 0u);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv09d_offset), 1), 23, 6), 1u);
    /* Type 8: the 0x09D TLV carries 2 users and the fixed fields; the type
     * lays out no second 0x09D TLV, so the 0x08A TLV 48 bytes on stays as
     * it was. */
    d = lay_out(8, 2);
    whal_xmit_desc_finish(d, 2, 1);
    uint8_t *t9d = tlv(d, whal_ppdu_desc_tlv09d_offset);
    EXPECT_EQ(bits(pw(t9d, 1), 23, 6), 2u);
    EXPECT_EQ(bits(pw(t9d, 1), 1, 4), 1u);
    EXPECT_EQ(bits(pw(t9d, 3), 11, 4), 1u);
    uint8_t *t8a = tlv(d, whal_ppdu_desc_tlv08a_offset);
    EXPECT_EQ(tag(t8a), 0x08Au);
    for (uint32_t w = 0; w < 5; w++)
        EXPECT_EQ(pw(t8a, w), 0u) << "0x08A payload word " << w;
    /* Type 17: bit 29 set and bit 28 cleared in payload word 3. */
    d = lay_out(17, 2);
    set_pw(tlv(d, whal_ppdu_desc_tlv09d_offset), 3, 1u << 28);
    whal_xmit_desc_finish(d, 2, 1);
    EXPECT_EQ(pw(tlv(d, whal_ppdu_desc_tlv09d_offset), 3), 1u << 29);
    /* Type 14: the second payload word of the 0x08A TLV gets the user count. */
    d = lay_out(14, 1);
    whal_xmit_desc_finish(d, 1, 1);
    EXPECT_EQ(bits(pw(tlv(d, whal_ppdu_desc_tlv08a_offset), 1), 23, 6), 1u);

    /* go 0 changes nothing; too many users stop. */
    d = lay_out(1, 1);
    std::vector<uint8_t> laid(d, d + 2824);
    whal_xmit_desc_finish(d, 1, 0);
    EXPECT_EQ(memcmp(laid.data(), d, laid.size()), 0);
    EXPECT_STOPS_AT(whal_xmit_desc_finish(lay_out(1, 1), 2, 1),
                    2015,
                    "Assertion n_users <= whalGetDescNumUser\\(desc_type\\) failed",
                    "whal_xmit_control");
}

/* ---- flushes through the MAC model ----------------------------------------------------------- */

TEST_F(XmitControl, HardwareCommandIsAcknowledgedOrTimesOut)
{
    EXPECT_EQ(whal_wbm_ctrl_write(&dev, 0x12), hw_mac_xmit::ACK_VALUE);
    EXPECT_EQ(writes_to(0x17A64), std::vector<uint32_t>{0x12u << 8 | 6u});
    EXPECT_EQ(writes_to(0x1544C), std::vector<uint32_t>{0x80000000u});

    hw_mac_xmit::hold(hw_mac_xmit::answer::cmd_ack, true);
    const uint64_t t0 = cmnos_time_us();
    EXPECT_EQ(whal_wbm_ctrl_write(&dev, 0x12), 0u);
    EXPECT_GE(cmnos_time_us() - t0, 5u * 20u); /* five polls of 20 microseconds */
    EXPECT_EQ(reg(0x15450), 0u);
}

TEST_F(XmitControl, FlushReturnsOnceBothDrainBitsAreSet)
{
    whal_mac_err_stats *es = whal_mac_err_stats_get(0);
    const uint32_t fails = es->flush_fail;
    EXPECT_EQ(whal_xmit_flush(&dev, 36, 0, 100), 1u);
    EXPECT_EQ(writes_to(0x1544C), std::vector<uint32_t>{hw_mac_xmit::FLUSH_GO});
    EXPECT_EQ(reg(0xC2CC) & 8u, 0u);
    EXPECT_EQ(es->flush_fail, fails);

    /* Mode 1 with a time-out of at least one poll returns at once. */
    hw_model::write_log_clear();
    EXPECT_EQ(whal_xmit_flush(&dev, 36, 1, 10), 1u);
    EXPECT_TRUE(writes_to(0x1544C).empty());

    /* The default flush sets bit 28 of 0x1752C. */
    EXPECT_EQ(whal_xmit_flush_default(&dev), 1u);
    EXPECT_EQ(reg(0x1752C) & (1u << 28), 1u << 28);

    /* The MAC never drains: the DMAC flush answers, but the MAC's bit stays clear. */
    hw_mac_xmit::hold(hw_mac_xmit::answer::mac_drain, true);
    EXPECT_EQ(whal_xmit_flush(&dev, 36, 0, 50), 0u);
    EXPECT_EQ(es->flush_fail, fails + 1);

    /* The DMAC never drains: the DMAC flush itself rescues the flush. */
    hw_mac_xmit::hold(hw_mac_xmit::answer::mac_drain, false);
    hw_mac_xmit::hold(hw_mac_xmit::answer::dmac_drain, true);
    EXPECT_EQ(whal_xmit_flush(&dev, 36, 0, 50), 1u);
}

TEST_F(XmitControl, DmacFlushAnswersOrFailsByTheEnableBit)
{
    /* The counter moves with the MAC's flush: nothing more is asked. */
    hw_model::write_log_clear();
    EXPECT_EQ(whal_dmac_flush(&dev, 36, 5), 1u);
    for (const hw_model::hw_write &w : hw_model::write_log())
        EXPECT_NE(w.addr, hw_mac_xmit::DMAC_FLUSH_REQ);

    /* Counter held: the DMAC is asked directly when bit 10 of 0xA034 is set. */
    hw_mac_xmit::hold(hw_mac_xmit::answer::flush_counter, true);
    set_reg(0xA034, 1u << 10);
    uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_dmac_flush(&dev, 36, 5), 1u);
    EXPECT_EQ(logs_since(seq, " DMAC : FLUSH REQ ACK received for PMAC0").size(), 1u);
    EXPECT_EQ(hwio_read(hw_mac_xmit::DMAC_FLUSH_REQ) & 0xFu, 0u); /* both request bits cleared */

    /* No answer from the DMAC either. */
    hw_mac_xmit::hold(hw_mac_xmit::answer::dmac_ack, true);
    seq = wlan_log_mem_written();
    EXPECT_EQ(whal_dmac_flush(&dev, 36, 5), 0u);
    EXPECT_TRUE(logs_since(seq, " DMAC : FLUSH REQ").empty());

    /* Enable bit clear. */
    set_reg(0xA034, 0);
    seq = wlan_log_mem_written();
    EXPECT_EQ(whal_dmac_flush(&dev, 36, 5), 0u);
    EXPECT_EQ(logs_since(seq, " DMAC : FLUSH REQ Failed for PMAC0").size(), 1u);
}

/* ---- the transmit reset ---------------------------------------------------------------------- */

TEST_F(XmitControl, TransmitResetReprogramsQueuesChainsAndEntries)
{
    set_timing(16, 9);
    set_reg(0x1502C, 9);
    ASSERT_EQ(whal_xmit_alloc_queue(&dev, 1), 3u);
    whal_xmit_queue_params p{};
    p.aifs = 3;
    p.cwmin = 15;
    p.cwmax = 1023;
    ASSERT_EQ(whal_xmit_set_queue_params(&dev, 3, &p, 0), 0u);

    /* Response entries come from the window with mode bit 0. */
    for (uint32_t e = 0; e < WHAL_RESP_ENTRY_COUNT; e++)
        set_reg(WHAL_RESP_ENTRY_REG + 20 * e + 16, 7u << 13); /* bandwidth class 7: never programmed */
    set_reg(WHAL_RESP_ENTRY_REG + 20 * 42 + 4, 0xCAFE);
    phyrf_reset_SetCurChanMasks(dev.phy_ctx, 3, 3);

    const wal_channel c = chan(5180, 5210, 0, 10);
    hw_model::write_log_clear();
    whalXmitReset(&dev, 0, &c, 1u);
    EXPECT_EQ(st->resp[42].w[1], 0xCAFEu);
    EXPECT_EQ(st->resp_reserve[0][2].w[1], 0xCAFEu);
    EXPECT_EQ(st->reserve_count[0], 4u);
    /* Queue 3 re-programmed; chain mask 3 (two chains, scaling -12). */
    EXPECT_FALSE(writes_to(0x150EC + 4 * 3).empty());
    EXPECT_EQ(reg(0x174) & 0xFFu, 3u);
    EXPECT_EQ(reg(0x174) & (1u << 27), 1u << 27);
    EXPECT_EQ(reg(0x178) & 0xFFFFu, 0x0302u);
    EXPECT_EQ((reg(0x1B4) >> 8) & 0xFFFFu, 0xF4F4u);
    EXPECT_EQ(reg(0x18) & (1u << 21), 1u << 21);
    /* Class 2 in bits 15-17 of 0xF040 (mode bit 4: capability = class). */
    whalXmitReset(&dev, 0, &c, 1u << 4);
    EXPECT_EQ((reg(0xF040) >> 15) & 7u, 2u);
    EXPECT_EQ(st->bw_cap, 2u);
    /* Without the bits the capability stays the smaller of the two. */
    st->bw_cap = 1;
    whalXmitReset(&dev, 0, &c, 0);
    EXPECT_EQ((reg(0xF040) >> 15) & 7u, 1u);
    /* Modes 8 to 15 clear bit 14 of 0x18 and bit 5 of 0xF040. */
    EXPECT_EQ(reg(0x18) & (1u << 14), 0u);
    const wal_channel he = chan(5180, 5210, 0, 26);
    whalXmitReset(&dev, 0, &he, 0);
    EXPECT_EQ(reg(0x18) & (1u << 14), 1u << 14);
    EXPECT_EQ(reg(0xF040) & (1u << 5), 1u << 5);

    /* Flags bit 0 frees every queue. */
    whalXmitReset(&dev, 1, &c, 0);
    EXPECT_EQ(st->queue[3].type, 0u);

    /* The WAL's queue override, by channel flag bit 3. */
    whal_xmit_set_queue_override(0, 1, 1u << 6);
    whalXmitReset(&dev, 0, &c, 0);
    EXPECT_EQ(reg(0x17738 + 4 * 6), 6u);
    const wal_channel c3 = chan(5180, 5210, 0, 10, 1u << 3);
    whalXmitReset(&dev, 0, &c3, 0);
    EXPECT_EQ(reg(0x17738 + 4 * 6), 14u);
}

TEST_F(XmitControl, SixGhzPunctureAndResetLog)
{
    phyrf_cca_puncture cca{0x00FF, 0x0012, 0x5};
    phyrf_reset_cca_puncture_set(0, &cca);
    wal_xmit_reset_log_set(1);
    const uint32_t seq = wlan_log_mem_written();
    /* 160 MHz at 6 GHz with flag bit 3: allowed 0xFF less the energy-detect mask. */
    const wal_channel c = chan(6115, 6185, 0, 15, 1u << 3);
    whalXmitReset(&dev, 0, &c, 0);
    EXPECT_EQ(reg(0x17AF8) & 0xFFFFu, 0x00EDu);
    EXPECT_EQ(logs_since(seq, "AWGN_INT_DBG").size(), 1u);
    EXPECT_EQ(logs_since(seq, "whalXmitReset: HomeChan").size(), 1u);
    const auto total = logs_since(seq, "whalXmitReset: Mhz");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0].args[0], 6115u);
    EXPECT_EQ(total[0].args[1], 1u); /* home channel */

    /* At 5 GHz, or without flag bit 3, nothing is punctured. */
    const wal_channel c5 = chan(5250, 5250, 0, 15, 1u << 3);
    whalXmitReset(&dev, 0, &c5, 0);
    EXPECT_EQ(reg(0x17AF8) & 0xFFFFu, 0u);
    /* An excluded PHY mode is no home channel. */
    wal_chan_excluded_phymodes_set(1ull << 15);
    whalXmitReset(&dev, 0, &c5, 0);
    EXPECT_EQ(st->home_chan, 0u);
}

}  // namespace
}  // namespace whal_xmit_test
