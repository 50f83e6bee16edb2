// Status ring upload words and the receive monitor's enable and kick,
// against the model's registers: where the header word goes by mode, the
// ring length selector, the TLV selection words by code category, and the
// code fill helper; the upload configuration of each mode (register log),
// its per-mode filter translation with the subtype masks it leaves in the
// receive state, and the receive monitor's configuration.
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "tests/support/whal_recv_record.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_mon.h"

namespace {

// Each test starts from a reset register model with the device on PMAC 0's window and an installed
// receive state. TearDown forgets that state, so masks and filter bits left by one test don't
// reach the next. mac_id stays 0 unless a test sets it to 1, which moves the expected register
// addresses.
class WhalRecvMon : public ::testing::Test {
protected:
    whal_dev dev{};
    whal_recv_state *rec = nullptr;
    void SetUp() override
    {
        hw_model::reset();
        dev.regs = WHAL_PMAC0_REGS;
        rec = whal_recv_test::record_install();
    }
    void TearDown() override
    {
        whal_recv_state_forget();
        hw_model::reset();
    }
    static uint32_t reg(uint32_t a) { return hw_model::peek(a); }
    static bool written(uint32_t a) { return !writes_to(a).empty(); }
    // Returns the logged values for one address in write order, duplicates included. That lets a
    // test tell one write from two equal ones, which reading the register afterwards can't show.
    // The list covers what was logged since the last write_log_clear.
    static std::vector<uint32_t> writes_to(uint32_t a)
    {
        std::vector<uint32_t> out;
        for (const auto &w : hw_model::write_log())
            if (w.addr == a)
                out.push_back(w.value);
        return out;
    }
    static uint32_t win(uint32_t ofs) { return WHAL_PMAC0_REGS + ofs; }
    /* Field j (width bits, per_reg to a register) of the registers from a. */
    static uint32_t field(uint32_t a, uint32_t j, uint32_t width, uint32_t per_reg)
    {
        // The quotient picks the register and the remainder the position in it. With width 3 and
        // nine fields to a register, field 10 is in the register at a + 4, shifted by 3 and masked
        // with 7. The width must stay below 32, since the mask is built by a shift.
        return (reg(a + 4 * (j / per_reg)) >> (width * (j % per_reg))) & ((1u << width) - 1u);
    }
};

TEST(WhalRecvCodeFill, PutsTheCodeInEachSelectedGroup)
{
    // Mask bit i governs the three bits from 3 * i, and the second argument is the width in bits.
    // Thirty bits hold ten groups, each filled with binary 010, which gives 0x12492492.
    EXPECT_EQ(whal_recv_code_fill(0x3FF, 30, 2), 0x12492492u);
    EXPECT_EQ(whal_recv_code_fill(0x1FF, 27, 2), 0x02492492u);
    // The code is cut to three bits, so 0xF fills a group with 7. Mask 5 selects groups 0 and 2,
    // giving 111 000 111, which is 0x1C7.
    EXPECT_EQ(whal_recv_code_fill(0x5, 9, 0xF), 0x1C7u);
    // Mask bits beyond the width are ignored: six bits hold two groups, so the result is 001 001.
    EXPECT_EQ(whal_recv_code_fill(0xFFFFFFFF, 6, 1), 0x9u);
}

TEST_F(WhalRecvMon, HeaderWordGoesByModeAndCarriesTheDataGroups)
{
    whal_rxmon_upload_cfg c{};
    // Bits 18 to 26 of flags3 are the nine data code bits and land in bits 0 to 8 of the header
    // word, so all nine give 0x1FF before the extra bits are added.
    c.flags3 = 0x1FFu << 18;
    hw_model::write_log_clear();
    whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
    EXPECT_EQ(reg(0xE59210F0u), 0x13FFu); /* bit 24 of flags3 adds 0x1200 */
    EXPECT_FALSE(written(0xE5921130u));
    EXPECT_EQ(reg(0xE5921100u), c.flags3);
    EXPECT_EQ(reg(0xE592110Cu), 0x2000000u);
    EXPECT_EQ(reg(0xE5921108u), 16u);

    // The six flags4 bits follow the nine from flags3 in the header word: 0x1FF | 0x3F << 9 is
    // 0x7FFF. The check below leaves out bits 7, 8, 10, 11, 13 and 14, which make up 0x6D80.
    c.flags4 = 0x3F;
    hw_model::write_log_clear();
    whal_recv_rxpeer_upload_cfg(&dev, 7, &c);
    EXPECT_FALSE(written(0xE59210F0u));
    EXPECT_EQ(reg(0xE5921130u) & ~0x6D80u, 0x7FFFu & ~0x6D80u);

    // Bit 25 of flags3 becomes header bit 7 and is repeated at bits 10 and 13, the same place in
    // the next two groups of three, although flags4 is 0.
    c.flags3 = 1u << 25;
    c.flags4 = 0;
    whal_recv_rxpeer_upload_cfg(&dev, 2, &c);
    EXPECT_EQ(reg(0xE5921130u), (1u << 7 | 1u << 10 | 1u << 13) | 0x80u);

    // With mac_id 1 the header register is 0x3000 higher. In mode 0 the same flags3 bit gives 0x80
    // alone, without the repeats at bits 10 and 13 that mode 2 expects.
    dev.mac_id = 1;
    whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
    EXPECT_EQ(reg(0xE59240F0u), 0x80u);
}

TEST_F(WhalRecvMon, RingLengthSelectorAndUploadSwitches)
{
    const struct {
        uint16_t sel;
        uint32_t len;
    } cases[] = {{0, 128}, {1, 64}, {2, 128}, {3, 256}};
    for (const auto &k : cases) {
        whal_rxmon_upload_cfg c{};
        // The ring length selector sits in bits 11 and 12 of cfg. Selectors 0 and 2 both give 128,
        // so the length can't be turned back into its selector.
        c.cfg = static_cast<uint16_t>(k.sel << 11 | 1u << 5);
        // Bits 9 to 31 are preset to ones to show that the length replaces the low nine bits and
        // keeps the rest. Nine bits are needed because the largest length is 256.
        hw_model::poke(0xE5921000u, 0xFFFFFE00u);
        whal_recv_rxpeer_upload_cfg(&dev, 1, &c);
        EXPECT_EQ(reg(0xE5921000u), 0xFFFFFE00u | k.len) << k.sel;
        EXPECT_EQ(reg(0xE5921144u) & 3u, 1u);
    }
}

TEST_F(WhalRecvMon, TlvWordsFollowTheCodeCategories)
{
    // The low byte is the TLV selection that is copied once per category, at shifts 0, 11 and 22.
    // The four higher bits feed the second word, where each category owns two adjacent bits in the
    // field from bit 1 and two more in the field from bit 19.
    const uint32_t tlv = 0xABu | 1u << 8 | 1u << 9 | 1u << 12 | 1u << 13;
    struct Case {
        uint32_t flag0;
        uint32_t t, u;
    };
    // The low three bits of flag0 are the categories of one subtype. For flag0 3, categories 0 and
    // 1 are present, so the first word is 0xAB | 0xAB << 11, or 0x558AB, and the second has 15 at
    // bits 1 and 19. With no category, bit 0 remains of the table's second word.
    const Case cases[] = {
        {0, 0, 1u},
        {1, 0xABu, 1u | 3u << 1 | 3u << 19},
        {2, 0xABu << 11, 1u | 12u << 1 | 12u << 19},
        {3, 0xABu | 0xABu << 11, 1u | 15u << 1 | 15u << 19},
        {7, 0xABu | 0xABu << 11 | 0xABu << 22, 1u | 63u << 1 | 63u << 19},
        {4, 0xABu << 22, 1u | 48u << 1 | 48u << 19},
    };
    for (const Case &k : cases) {
        whal_rxmon_upload_cfg c{};
        c.flag0 = k.flag0;
        c.tlv_flags = tlv;
        whal_recv_rxpeer_upload_cfg(&dev, 1, &c);
        EXPECT_EQ(reg(0xE5921148u), k.t) << k.flag0;
        EXPECT_EQ(reg(0xE592114Cu), k.u | 1u << 25) << k.flag0;
        // Mode 0 writes the same two words to another register pair, with bit 4 added to the
        // first.
        whal_recv_rxpeer_upload_cfg(&dev, 0, &c);
        EXPECT_EQ(reg(0xE5921108u), k.t | 16u) << k.flag0;
        EXPECT_EQ(reg(0xE592110Cu), k.u | 0x2000000u) << k.flag0;
    }
}

TEST_F(WhalRecvMon, MonitorEnableAndKick)
{
    // Presetting all ones shows that enabling replaces just bits 14 to 21 with 16: the register
    // ends as 0xFFC43FFF.
    hw_model::poke(0xE5960010u, 0xFFFFFFFFu);
    whal_recv_rxmon_enable(&dev, 1);
    EXPECT_EQ(reg(0xE5962008u) & 1u, 1u);
    EXPECT_EQ(reg(0xE5960010u), (0xFFFFFFFFu & ~(0xFFu << 14)) | 16u << 14);
    EXPECT_EQ(reg(0xE5963580u), 0x13u);
    whal_recv_rxmon_enable(&dev, 0);
    EXPECT_EQ(reg(0xE5963580u), 0u);
    EXPECT_EQ(reg(0xE5962008u) & 1u, 0u);

    // The second MAC's registers don't share one offset: the enable word is 0x1B00 higher, while
    // the word holding the field at bit 14 is 0x78 higher.
    dev.mac_id = 1;
    whal_recv_rxmon_enable(&dev, 1);
    EXPECT_EQ(reg(0xE5965080u), 0x13u);
    EXPECT_EQ(reg(0xE5960088u), 16u << 14);
    whal_recv_rxmon_kick(&dev);
    EXPECT_EQ(reg(0xE5944078u), 1u);
    EXPECT_EQ(reg(0xE5946738u), 2u);
    EXPECT_EQ(reg(0xE5945538u), 0u);
}

/* ---- upload configuration by mode ------------------------------------------------------- */

TEST_F(WhalRecvMon, HeaderWordGoesToItsRegisterByMode)
{
    whal_rxmon_upload_cfg c{};
    c.flags3 = 0x1FFu << 18;
    hw_model::write_log_clear();
    whal_recv_prog_rx_status_cfg(&dev, 0, &c, 0);
    // Comparing the whole list also proves that the header word is written exactly once.
    EXPECT_EQ(writes_to(0xE59210F0u), std::vector<uint32_t>{0x1FFu | 0x1200u});
    EXPECT_FALSE(written(0xE5921130u));
    for (uint32_t mode : {7u}) {
        hw_model::write_log_clear();
        whal_rxmon_upload_cfg d{};
        d.flags3 = 0x7u << 18;
        whal_recv_prog_rx_status_cfg(&dev, mode, &d, 0);
        EXPECT_FALSE(written(0xE59210F0u));
        EXPECT_EQ(writes_to(0xE5921130u).front(), 0x7u);
    }
    /* flags3 bit 26 gives flags4 0x24, bit 24 gives 9. */
    whal_rxmon_upload_cfg e{};
    e.flags3 = 1u << 26;
    whal_recv_prog_rx_status_cfg(&dev, 3, &e, 0);
    EXPECT_EQ(e.flags4, 0x24u);
    // When both bits are set, bit 24 wins. The structure still holds 0x24 from the call before, so
    // a result of 9 also shows that flags4 is replaced and not merged.
    e.flags3 = 1u << 26 | 1u << 24;
    whal_recv_prog_rx_status_cfg(&dev, 3, &e, 0);
    EXPECT_EQ(e.flags4, 9u);
}

TEST_F(WhalRecvMon, NoCodesLeaveTheMonitorMasksOpenAndNoCategoryOneMask)
{
    whal_rxmon_upload_cfg c{};
    // A value that is neither zero nor all ones proves that the open mask below comes from a
    // write.
    hw_model::poke(win(0xC5BC), 0x1234u);
    hw_model::write_log_clear();
    whalProgRxMonCfg(&dev, &c);
    EXPECT_EQ(reg(win(0xC5BC)), 0xFFFFFFFFu);
    EXPECT_EQ(reg(win(0xC5C0)), 0xFFFFFFFFu);
    /* Only the status configuration's closing write: no subtype passes. */
    EXPECT_EQ(writes_to(win(0xC5B4)), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(writes_to(win(0xC5B8)), std::vector<uint32_t>{0xFFFFFFFFu});
    /* Ring length selector 0 programs 128. */
    EXPECT_EQ(reg(0xE5921000u) & 0x1FFu, 128u);

    /* A category-1 code applies the category-1 masks once more. */
    whal_rxmon_upload_cfg d{};
    d.flag0 = 2u << 3; /* management subtype 1: category 1 */
    hw_model::write_log_clear();
    whalProgRxMonCfg(&dev, &d);
    // Subtype 1 clears bit 1 of the inverted mask, giving 0xFFFFFFFD. The list must hold it twice,
    // once from the status configuration and once from the category-1 step after it.
    EXPECT_EQ(writes_to(win(0xC5B4)), (std::vector<uint32_t>{~2u, ~2u}));
    EXPECT_EQ(reg(win(0xC5BC)), 0xFFFFFFFFu);
}

TEST_F(WhalRecvMon, MonitorRegistersByCfgLen)
{
    struct Case {
        uint32_t len;
        uint32_t mgmt, data; /* bits 1-2 and 4-5 */
    };
    // Bits 1 and 2 take the length code and bits 4 and 5 are 1 except for length 7, which gives 2.
    // Lengths 0 and 3 differ by frame type: the management value is 3 << 1 | 1 << 4, or 0x16,
    // while the data value is 0x10.
    const Case cases[] = {
        {0, 3u << 1 | 1u << 4, 0u << 1 | 1u << 4},
        {1, 0u << 1 | 1u << 4, 0u << 1 | 1u << 4},
        {2, 1u << 1 | 1u << 4, 1u << 1 | 1u << 4},
        {3, 3u << 1 | 1u << 4, 0u << 1 | 1u << 4},
        {4, 2u << 1 | 1u << 4, 2u << 1 | 1u << 4},
        {7, 3u << 1 | 2u << 4, 3u << 1 | 2u << 4},
    };
    for (const Case &k : cases) {
        whal_rxmon_upload_cfg c{};
        // The three 3-bit length fields get the same value here, so each register's result depends
        // on its frame type alone.
        c.mon_len = k.len | k.len << 3 | k.len << 6;
        hw_model::poke(0xE5963514u, 0xFFFFFFC0u);
        whalProgRxMonCfg(&dev, &c);
        EXPECT_EQ(reg(0xE5963514u), 0xFFFFFFC0u | k.mgmt) << k.len;
        EXPECT_EQ(reg(0xE596350Cu), k.mgmt) << k.len;
        EXPECT_EQ(reg(0xE5963504u), k.data) << k.len;
    }
    /* pTEML bits 9-11 and dma_mpdu bits 12-14 go to bits 0 and 3 of their
     * type; the log shows all three pTEML bits. */
    whal_rxmon_upload_cfg c{};
    // Bit 10 is the middle pTEML bit and sets bit 0 of the second type's register, making 0x17.
    // Bit 14 is the last dma_mpdu bit and sets bit 3 of the data register, making 0x18. Bit 31
    // moves to bit 16 of the register that also holds mon_field << 3.
    c.mon_len = 1u << 10 | 1u << 14 | 1u << 31;
    c.mon_field = 0x1ABC;
    c.cfg = 1u << 13 | 3u << 11 | 3u;
    // The low 20 bits of win_a go to one register and the bits above them, 0xFE, to the next. The
    // top 12 bits of win_b don't appear in its register.
    c.win_a = 0x0FEDCBA9u;
    c.win_b = 0xFFF12345u;
    c.win_c = 0x00054321u;
    hw_model::poke(0xE5963514u, 0);
    const uint32_t seq = wlan_log_mem_written();
    whalProgRxMonCfg(&dev, &c);
    EXPECT_EQ(reg(0xE5963514u), 3u << 1 | 1u << 4);
    EXPECT_EQ(reg(0xE596350Cu), 1u | 3u << 1 | 1u << 4);
    EXPECT_EQ(reg(0xE5963504u), 1u << 3 | 1u << 4);
    const auto logs = wlan_test::logs_since(seq, "whalProgRxMonCfg - cfg_len_data:%x pTEML:%x dma_mpdu_data:%x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(reg(0xE5963598u), 1u << 16 | 0x1ABCu << 3);
    EXPECT_EQ(reg(0xE5921000u) & 0x1FFu, 256u);
    EXPECT_EQ(reg(0xE5962034u), 3u);
    EXPECT_EQ(reg(0xE5962004u), 3u << 6);
    EXPECT_EQ(reg(0xE5963570u), 0xDCBA9u);
    EXPECT_EQ(reg(0xE5963574u), 0xFEu);
    EXPECT_EQ(reg(0xE5963578u), 0x12345u);
    EXPECT_EQ(reg(0xE596356Cu), 0x54321u);
}

TEST_F(WhalRecvMon, ModeSevenFieldsAreTwoBitsFifteenToARegister)
{
    whal_rxmon_upload_cfg c{};
    // Thirty bits from flag0 and eighteen from flag1 make 48 code bits. At fifteen to a register
    // they fill three registers and leave three fields in the fourth. A field of 2 is binary 10,
    // so fifteen of them read 0x2AAAAAAA.
    c.flag0 = 0x3FFFFFFFu;
    c.flag1 = 0x3FFFFu; /* every management code bit */
    for (uint32_t i = 0; i < 4; ++i)
        hw_model::poke(0xE5921090u + 4 * i, 0xFFFFFFFFu);
    whal_recv_prog_rx_status_cfg(&dev, 7, &c, 0);
    EXPECT_EQ(reg(0xE5921090u), 0xE0000000u | 0x2AAAAAAAu) << "fifteen fields of 2, bits 30-31 kept";
    EXPECT_EQ(reg(0xE592109Cu), 0xFFFFFFC0u | 0x2Au) << "the last register: code bits 45-47";
    EXPECT_EQ(reg(0xE592109Cu + 0x160), 0x2Au);
}

TEST_F(WhalRecvMon, ModeOneRewritesTheOwnersFields)
{
    /* Management subtype 0 has code 1 (category 0 only). */
    whal_rxmon_upload_cfg c{};
    c.flag0 = 1u;
    /* A fields: subtype 0's three code bits hold 2, 1, 1; code bit 3 holds
     * 1; B fields all 7. */
    hw_model::poke(0xE592101Cu, 2u | 1u << 3 | 1u << 6 | 1u << 9);
    hw_model::poke(0xE592101Cu + 0x160, 0x7FFFFFFu);
    whal_recv_prog_rx_status_cfg(&dev, 1, &c, 0);
    EXPECT_EQ(field(0xE592101Cu, 0, 3, 9), 1u);
    EXPECT_EQ(field(0xE592101Cu + 0x160, 0, 3, 9), 1u);
    for (uint32_t j : {1u, 2u, 3u}) {
        EXPECT_EQ(field(0xE592101Cu, j, 3, 9), 3u) << j;
        EXPECT_EQ(field(0xE592101Cu + 0x160, j, 3, 9), 0u) << j;
    }
    EXPECT_EQ(field(0xE592101Cu, 4, 3, 9), 0u) << "not the owner's: stays";
    EXPECT_EQ(field(0xE592101Cu + 0x160, 4, 3, 9), 7u);

    /* The other MAC: owner 5, codes (5, 4), registers 0x3000 higher. */
    dev.mac_id = 1;
    hw_model::poke(0xE592401Cu, 5u << 3);
    whal_recv_prog_rx_status_cfg(&dev, 1, &c, 0);
    EXPECT_EQ(field(0xE592401Cu, 0, 3, 9), 5u);
    EXPECT_EQ(field(0xE592401Cu + 0x160, 0, 3, 9), 4u);
    EXPECT_EQ(field(0xE592401Cu, 1, 3, 9), 3u);
}

TEST_F(WhalRecvMon, ModeTwoWithoutCategoryTwoLeavesTheOwnersFields)
{
    whal_rxmon_upload_cfg c{};
    c.flag0 = 3u; /* subtype 0: categories 0 and 1 */
    // Field 0 carries the value mode 1 uses for its owner, field 1 is 0 and field 2 belongs to
    // neither. Code bits 0 and 1 are set and the others clear, so the four checks below cover the
    // different outcomes.
    hw_model::poke(0xE592101Cu, 1u | 0u << 3 | 2u << 6);
    hw_model::poke(0xE592101Cu + 0x160, 7u | 7u << 3);
    whal_recv_prog_rx_status_cfg(&dev, 2, &c, 0);
    EXPECT_EQ(field(0xE592101Cu, 0, 3, 9), 1u) << "holds the owner value";
    EXPECT_EQ(field(0xE592101Cu + 0x160, 0, 3, 9), 7u);
    EXPECT_EQ(field(0xE592101Cu, 1, 3, 9), 0u) << "set to (0, 3)";
    EXPECT_EQ(field(0xE592101Cu + 0x160, 1, 3, 9), 3u);
    EXPECT_EQ(field(0xE592101Cu, 2, 3, 9), 2u) << "clear code bit, not 0: stays";
    EXPECT_EQ(field(0xE592101Cu, 3, 3, 9), 3u) << "clear code bit holding 0 turns 3";

    /* With a category-2 code the owner's field is rewritten too, b = 2,
     * and the mode-2 registers for category 2 are set. */
    c.flag0 = 7u;
    whal_recv_prog_rx_status_cfg(&dev, 2, &c, 0x1234);
    EXPECT_EQ(field(0xE592101Cu, 0, 3, 9), 0u);
    EXPECT_EQ(field(0xE592101Cu + 0x160, 0, 3, 9), 2u);
    EXPECT_EQ(reg(0xE5944060u), whal_recv_code_fill(0x3FF, 30, 2));
    EXPECT_EQ(reg(0xE5944064u), whal_recv_code_fill(0x1FF, 27, 2));
    // The last argument of the call lands in the low 16 bits of this register.
    EXPECT_EQ(reg(0xE5944000u) & 0xFFFFu, 0x1234u);
}

TEST_F(WhalRecvMon, SubtypeMasksOfModeSevenReachTheReceiveFilter)
{
    whal_rxmon_upload_cfg c{};
    c.flag0 = 4u << 6 | 2u << 9;     /* management 2: category 2; 3: category 1 */
    c.flags2 = 4u;                   /* control 0: category 2 */
    c.flags3 = (4u | 2u << 6) << 18; /* data type 0: category 2; type 2: category 1 */
    c.flags4 = 2u;                   /* second group, type 0: category 1 */
    whal_recv_prog_rx_status_cfg(&dev, 7, &c, 0);
    // Management subtypes use the low half of the mask and control subtypes the high half, so
    // management 2 and control 0 give bits 2 and 16. A data type opens two bits eight apart: type
    // 0 gives 0x101 and type 2 gives 0x1010.
    EXPECT_EQ(rec->subtype_mask_a[2], 1u << 2 | 1u << 16);
    EXPECT_EQ(rec->subtype_mask_b[1], 1u << 3);
    EXPECT_EQ(rec->subtype_mask_a[3], 0x101u);
    EXPECT_EQ(rec->subtype_mask_b[3], 0x1010u | 0x101u);
    /* The upload words computed the first set from the codes. */
    EXPECT_EQ(rec->subtype_mask_a[0], 1u << 2 | 1u << 16);
    EXPECT_EQ(rec->subtype_mask_b[0], 1u << 3);
    EXPECT_EQ(rec->subtype_mask_a[1], 0x101u);
    EXPECT_EQ(rec->subtype_mask_b[2], 0x1010u | 0x101u);
    // The filter registers hold the masks inverted: a clear bit lets its subtype through. The data
    // mask 0x1111 is therefore written as 0xFFFFEEEE.
    EXPECT_EQ(reg(win(0xC5B4)), ~(1u << 3));
    EXPECT_EQ(reg(win(0xC5B8)), ~0x1111u);

    /* With the receive filter's monitor bit the filter is applied again
     * and the category-2 masks open their subtypes. */
    whal_recv_update_rx_filter(&dev, 1u << 19);
    hw_model::write_log_clear();
    whal_recv_prog_rx_status_cfg(&dev, 7, &c, 0);
    EXPECT_EQ(writes_to(win(0xC5BC)), std::vector<uint32_t>{~(1u << 2 | 1u << 16)});
    EXPECT_EQ(writes_to(win(0xC5C0)), std::vector<uint32_t>{~0x101u});
    /* Mode 2 clears the management and control halves. */
    whal_recv_prog_rx_status_cfg(&dev, 2, &c, 0);
    EXPECT_EQ(rec->subtype_mask_a[2], 0u);
    EXPECT_EQ(rec->subtype_mask_b[1], 0u);
    EXPECT_EQ(rec->subtype_mask_a[3], 0x101u);
    EXPECT_EQ(rec->subtype_mask_b[3], 0x1010u | 0x101u) << "mode 2's B code is 2 for every set code bit";
}

TEST_F(WhalRecvMon, LengthFieldsByMode)
{
    whal_rxmon_upload_cfg c{};
    c.cfg = 4u;
    // The low three bits are set in every length but 0x888 to show that they are dropped: 0x1FF
    // becomes 0x1F8 and 0x777 becomes 0x770. Two lengths share a register, the first in the upper
    // half.
    c.len[0] = 0x1FF;
    c.len[1] = 0x0FF;
    c.len[2] = 0x888;
    c.len[3] = 0x777;
    c.len[4] = 0xFFF;
    c.tlv_flags = 0xFF;
    whal_recv_prog_rx_status_cfg(&dev, 1, &c, 0);
    EXPECT_EQ(reg(0xE59210E4u), 0xFFu);
    EXPECT_EQ(reg(0xE5921008u), 0xFu << 6);
    EXPECT_EQ(reg(0xE5945508u), 0x01F800F8u);
    EXPECT_EQ(reg(0xE594550Cu), 0x08880770u);
    EXPECT_EQ(reg(0xE5945510u), 0xFF8u);
    whal_recv_prog_rx_status_cfg(&dev, 2, &c, 0);
    EXPECT_EQ(reg(0xE59210D8u), 0xFFu);
    EXPECT_EQ(reg(0xE5944008u), 0x1F8u << 16 | 0x0F8u);
    EXPECT_EQ(reg(0xE594400Cu), 0x888u << 16 | 0x770u);
    EXPECT_EQ(reg(0xE5944010u), 0xFF8u);
    whal_recv_prog_rx_status_cfg(&dev, 7, &c, 0);
    EXPECT_EQ(reg(0xE59210ECu), 4u);
    EXPECT_EQ(reg(0xE592100Cu), 0x3Fu);
}

}  // namespace
