// The MAC's addresses, BSSID slots and controls: where a 6-byte address
// lands, the BSSID slots with their association ids and what the reset
// state keeps of them, the multiple-BSSID profile, the proxy-station bits,
// the timing-register fields, the NAV override, the single-bit controls,
// the multi-link table address, the PHY forwards, the CCA counters and the
// debug register cache.
#include <gtest/gtest.h>

#include "hw/hw_mac_cca.h"
#include "phy/phyrf_ctx.h"
#include "tests/support/phyrf_bb_cmd507_double.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_cca.h"
#include "whal/whal_debug.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_mac_ctrl.h"

namespace {

using hw_model::hw_write;
using whal_mac_test::MacFixture;

const uint8_t kA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kB[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
// Byte 0 sits in the lowest bits: 02 11 22 33 becomes 0x33221102, and bytes 4 and 5, 44 55, become
// 0x5544 in the lower half of the high register.
constexpr uint32_t kALo = 0x33221102u, kAHi = 0x5544u;
constexpr uint32_t kBLo = 0x0D0C0B0Au, kBHi = 0x0F0Eu;
// Log records are looked up by their format text, so this has to match the logged format character
// for character.
const char kBssidFmt[] = "whalWriteBssidAssocid, mac=%u,BSS_ID=%u,bssid=%02X:%02X:%02X:%02X:%02X:%02X,assoc_id=%u";

class MacAddr : public MacFixture {
protected:
    // The flag is a global that outlives the test. Left at 1, it would send slot 0's association
    // id through the PHY interface in later tests that expect the direct register write.
    void TearDown() override
    {
        g_whal_phy_if_flag = 0;
        MacFixture::TearDown();
    }
    bool kept(uint32_t slot, const uint8_t a[6]) const { return memcmp(st->bssid[slot], a, 6) == 0; }
};

/* ---- addresses ------------------------------------------------------------------- */

TEST_F(MacAddr, AnAddressGoesByteZeroFirstIntoTheLowRegisterAndBytesFourAndFiveIntoTheHigh)
{
    // The upper half is filled beforehand to show that the slot write changes only the lower 16
    // bits. The log is cleared afterwards so that this preparation does not count as a write.
    set_reg(WHAL_STA_ADDR_HI_OFS(2), 0xABCD0000u);
    hw_model::write_log_clear();
    whal_set_mac_addr(dev, kA);
    whal_set_addr_b(dev, kB);
    whal_set_addr_slot(dev, 2, kA);
    const std::vector<hw_write> want = {
        {win(0xC050), kALo},
        {win(0xC054), kAHi},
        {win(0xC3D4), kBLo},
        {win(0xC3D8), kBHi},
        {win(0xC040), kALo},
        {win(0xC044), 0xABCD0000u | kAHi},
    };
    // Comparing the complete log fixes the order as well, low register before high, and rules out
    // extra writes.
    EXPECT_EQ(writes(), want);
    EXPECT_EQ(memcmp(st->mac_addr, kA, 6), 0);
    EXPECT_EQ(memcmp(st->addr_b, kB, 6), 0);
    EXPECT_EQ(memcmp(st->addr_slot[2], kA, 6), 0);
}

/* ---- BSSID slots ----------------------------------------------------------------- */

TEST_F(MacAddr, EachSlotTakesItsPairWithTheAssociationIdInItsBits)
{
    struct row {
        uint32_t slot, lo, aid_shift;
    };
    // Slot 0 carries the id from bit 16, the others from bit 17. For slot 1 the id 0x1ABC shifted
    // by 17 is 0x35780000, which joined with 0x5544 gives 0x35785544; slot 0 gets 0x1ABC5544.
    const row rows[] = {{0, 0x9218, 16}, {1, 0xC000, 17}, {2, 0xC008, 17}, {3, 0xC010, 17}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.slot);
        hw_model::write_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        whalWriteBssidAssocid(dev, r.slot, kA, 0x1ABC);
        EXPECT_EQ(writes_to(win(r.lo)), std::vector<uint32_t>{kALo});
        EXPECT_EQ(writes_to(win(r.lo + 4)), std::vector<uint32_t>{kAHi | 0x1ABCu << r.aid_shift});
        EXPECT_EQ(field(0xC0BC, 27, 1), 1u) << "a non-zero id marks the ids valid";
        EXPECT_TRUE(kept(r.slot, kA));
        EXPECT_EQ(st->aid[r.slot], 0x1ABCu);
        const auto l = logs(seq, kBssidFmt);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], (std::vector<uint32_t>{0, r.slot, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x1ABC}));
    }
}

// After such a call the hardware and the record differ on purpose: the registers hold the new
// BSSID with the invalid id, the record still the last valid pair.
TEST_F(MacAddr, TheInvalidIdIsProgrammedButTheRecordKeepsThePreviousIdAndBssid)
{
    whalWriteBssidAssocid(dev, 1, kA, 7);
    hw_model::write_log_clear();
    whalWriteBssidAssocid(dev, 1, kB, WHAL_AID_INVALID);
    EXPECT_EQ(writes_to(win(0xC000)), std::vector<uint32_t>{kBLo});
    EXPECT_EQ(writes_to(win(0xC004)), std::vector<uint32_t>{kBHi | WHAL_AID_INVALID << 17});
    EXPECT_TRUE(kept(1, kA));
    EXPECT_EQ(st->aid[1], 7u);
}

// The address passed with BSS id 255 is ignored: slot 3 and its record become all ones, so the
// BSSID kept there before is lost.
TEST_F(MacAddr, BssId255OpensSlotThreeToEveryBssidAndOtherIdsWriteNoSlot)
{
    whalWriteBssidAssocid(dev, 3, kA, 9);
    hw_model::write_log_clear();
    whalWriteBssidAssocid(dev, 255, kB, 0);
    // Just the two slot registers are written. With id 0 the bit that marks the ids valid is not
    // touched.
    const std::vector<hw_write> want = {{win(0xC010), 0xFFFFFFFFu}, {win(0xC014), 0xFFFFu}};
    EXPECT_EQ(writes(), want);
    const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(kept(3, all));
    EXPECT_EQ(st->aid[3], 0u);

    hw_model::write_log_clear();
    // The whole record is copied, so a change to any field by an unhandled id shows. The id
    // 0x80000000 would be negative as a signed number and so slip past a signed check for less
    // than 4.
    const whal_reset_state before = *st;
    for (uint32_t id : {4u, 7u, 254u, 0x80000000u})
        whalWriteBssidAssocid(dev, id, kA, 0);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(memcmp(&before, st, sizeof before), 0);
}

// Only one of the two routes may carry the id: with the flag at 0 the register is written and no
// frame is sent, with the flag at 1 it is the other way round.
TEST_F(MacAddr, SlotZerosIdGoesToThePhyRegisterOrThroughThePhyInterface)
{
    whalWriteBssidAssocid(dev, 0, kA, 5);
    EXPECT_EQ(writes_to(0xE5300144u), std::vector<uint32_t>{5});
    EXPECT_TRUE(hca_rig::frames(HCA_COMP_BB, 0x907).empty());

    g_whal_phy_if_flag = 1;
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();
    whalWriteBssidAssocid(dev, 0, kA, 6);
    EXPECT_TRUE(writes_to(0xE5300144u).empty());
    // The frame carries the PHY context first and the association id second.
    EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0x907), (hca_rig::words{{hcaPtrWord(dev->phy_ctx), 6}}));
    EXPECT_EQ(logs(seq, "whalSetHalphyAssocid  p_whal_mac_struct->dev_id %d, assoc_id %d").size(), 1u);
}

// The call takes no address, so the slot has to have been programmed earlier: the BSSID comes from
// the record.
TEST_F(MacAddr, EmlsrBeaconProtectionRewritesTheSlotWithItsKeptBssid)
{
    whalWriteBssidAssocid(dev, 2, kA, 3);
    hw_model::write_log_clear();
    // Bits above the low 16 of the id are dropped, so 0x10033 is programmed and kept as 0x33.
    whal_emlsr_bcn_prot_aid(dev, 1, 2, 0x10033);
    EXPECT_EQ(writes_to(win(0xC008)), std::vector<uint32_t>{kALo});
    EXPECT_EQ(writes_to(win(0xC00C)), std::vector<uint32_t>{kAHi | 0x33u << 17});
    EXPECT_EQ(st->aid[2], 0x33u);
    hw_model::write_log_clear();
    // Switching the protection off programs the invalid id, but the record keeps 0x33 as the last
    // valid one.
    whal_emlsr_bcn_prot_aid(dev, 0, 2, 0x33);
    EXPECT_EQ(writes_to(win(0xC00C)), std::vector<uint32_t>{kAHi | WHAL_AID_INVALID << 17});
    EXPECT_EQ(st->aid[2], 0x33u) << "the invalid id is not kept";
}

// Slots 0 to 3 and 4 to 7 keep their BSSIDs in different arrays but share the index and count
// entries, so programming either slot of a pair clears those values for both.
TEST_F(MacAddr, BssidSlotsZeroToSevenAndWhatTheirRecordsKeep)
{
    struct row {
        uint32_t slot, lo, aid_shift;
    };
    const row rows[] = {{0, 0x9218, 16}, {3, 0xC010, 17}, {4, 0xC018, 17}, {7, 0xC030, 17}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.slot);
        hw_model::write_log_clear();
        // Slots 0 and 4 map to entry 0, slots 3 and 7 to entry 3.
        const uint32_t e = r.slot & 3u;
        // Set to a non-zero value first, so that the zeros checked below prove the call cleared
        // them.
        st->ntx_index[e] = st->ntx_count[e] = 5;
        whal_set_bssid_slot(dev, r.slot, kB, 0x21);
        EXPECT_EQ(writes_to(win(r.lo)), std::vector<uint32_t>{kBLo});
        EXPECT_EQ(writes_to(win(r.lo + 4)), std::vector<uint32_t>{kBHi | 0x21u << r.aid_shift});
        EXPECT_EQ(st->ntx_index[e], 0u);
        EXPECT_EQ(st->ntx_count[e], 0u);
        if (r.slot < 4) {
            EXPECT_TRUE(kept(r.slot, kB));
        } else {
            // For the upper slots the slot number is kept too, since the entry index alone drops
            // the 4.
            EXPECT_EQ(memcmp(st->ntx_bssid[e], kB, 6), 0);
            EXPECT_EQ(st->ntx_slot[e], r.slot);
        }
    }
    hw_model::write_log_clear();
    // Slot 8 is the first one past the range and has to be refused without a write.
    whal_set_bssid_slot(dev, 8, kB, 1);
    EXPECT_TRUE(writes().empty());
}

/* ---- the multiple-BSSID profile -------------------------------------------------- */

TEST_F(MacAddr, MultipleBssidProfilesOfSlotZero)
{
    // The flag30 value is expected in slot 0's high register, next to the association id; ctrl and
    // mask are the words at 0xC678 and 0xC684.
    struct row {
        const char *name;
        uint32_t index, count, ntx_slot;
        const uint8_t *tx_addr; /* into slot 0 */
        uint32_t flag30;
        uint32_t ctrl, mask;
        bool enable_bit;
        const uint8_t *slot_addr; /* into slot ntx_slot (4-7), null: not written */
    };
    const uint8_t zero[6] = {};
    // The control word holds the index from bit 1 and the count from bit 12. The mask clears the
    // low bits that number the profiles: a count of 8 gives 0x3F8, 4 gives 0x3FC, and 0 leaves
    // 0x3FF. In the member row slot 0 takes the second address and the station's own moves to slot
    // 6, whose number goes in from bit 24. Slot 9 is outside 4 to 7, so no slot is written.
    const row rows[] = {
        {"transmitting, eight profiles", 0, 8, 5, kA, 0, 1u | 8u << 12 | 1u << 28, 0x3F8, true, zero},
        {"no profile", 0, 0, 9, kA, 0, 0, 0x3FF, false, nullptr},
        {"member 3 of 4", 3, 4, 6, kB, 1u << 30, 1u | 3u << 1 | 4u << 12 | 6u << 24 | 1u << 28, 0x3FC, true, kA},
        {"index without a count", 3, 0, 4, zero, 0, 3u << 1, 0x3FF, false, zero},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Bit 9 is cleared before each row, so one set by an earlier row cannot pass for this
        // row's result.
        set_reg(0xC9DC, 0);
        hw_model::write_log_clear();
        whal_set_mbssid(dev, 0, kA, 0x11, r.ntx_slot, kB, r.index, r.count);
        EXPECT_EQ(reg(0x9218),
                  (uint32_t)r.tx_addr[0] | (uint32_t)r.tx_addr[1] << 8 | (uint32_t)r.tx_addr[2] << 16 |
                      (uint32_t)r.tx_addr[3] << 24);
        EXPECT_EQ(reg(0x921C), ((uint32_t)r.tx_addr[4] | (uint32_t)r.tx_addr[5] << 8) | 0x11u << 16 | r.flag30);
        EXPECT_EQ(reg(0xC678), r.ctrl);
        EXPECT_EQ(reg(0xC684), r.mask);
        EXPECT_EQ(field(0xC9DC, 9, 1), r.enable_bit ? 1u : 0u);
        if (r.slot_addr == nullptr) {
            // The range covers slots 4 to 7, eight bytes each: 0xC018 up to 0xC038.
            EXPECT_FALSE(wrote_in(win(0xC018), win(0xC038)));
            continue;
        }
        // Slot 6 lies at 0xC018 + 8 * 2 = 0xC028.
        const uint32_t lo = win(0xC018 + 8 * (r.ntx_slot - 4));
        EXPECT_EQ(hwio_read(lo + 4) >> 17, 0x11u);
        uint8_t got[6];
        const uint32_t l = hwio_read(lo), h = hwio_read(lo + 4);
        // Takes the register pair apart in the reverse of the order used to write it, lowest byte
        // first.
        for (int i = 0; i < 4; i++)
            got[i] = (uint8_t)(l >> 8 * i);
        got[4] = (uint8_t)h;
        got[5] = (uint8_t)(h >> 8);
        EXPECT_EQ(memcmp(got, r.slot_addr, 6), 0);
        const uint32_t e = r.ntx_slot - 4;
        EXPECT_EQ(st->ntx_slot[e], r.ntx_slot);
        EXPECT_EQ(st->ntx_index[e], r.index);
        EXPECT_EQ(st->ntx_count[e], r.count);
        // The entry keeps the address that went into slot 0, not the one written to the upper
        // slot. whal_set_bssid_slot differs here: it keeps the upper slot's own address.
        EXPECT_EQ(memcmp(st->ntx_bssid[e], r.tx_addr, 6), 0);
    }
    hw_model::write_log_clear();
    // Both the address and the count are valid, so the slot number is the only reason for doing
    // nothing.
    whal_set_mbssid(dev, 1, kA, 1, 4, kB, 0, 8);
    EXPECT_TRUE(writes().empty()) << "only slot 0 has a profile";
}

/* ---- proxy station --------------------------------------------------------------- */

TEST_F(MacAddr, ProxyStationBitsOfTheHandledBssIdsAndTheKeptValues)
{
    // Each handled id owns two bits, one at its own number and one eight above: id 4 uses bits 4
    // and 12.
    struct row {
        uint32_t bss_id;
        uint32_t reg;
    };
    const row rows[] = {
        {0, 1u << 0 | 1u << 8}, {1, 1u << 1 | 1u << 9}, {4, 1u << 4 | 1u << 12}, {5, 1u << 5 | 1u << 13}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.bss_id);
        // Bit 31 belongs to neither group and has to survive each read and write back.
        set_reg(0xC0B4, 0x80000000u);
        whalConfigProxyStaParams(dev, r.bss_id, 1, 1);
        EXPECT_EQ(reg(0xC0B4), 0x80000000u | r.reg);
        whalConfigProxyStaParams(dev, r.bss_id, 0, 1);
        // With the first value 0 and the second 1, only the bit in the upper group remains: for id
        // 5 that is bit 13.
        EXPECT_EQ(reg(0xC0B4), 0x80000000u | (r.reg & 0xFF00u));
    }
    /* The last call of each kept id: enable 0, flag 1. */
    EXPECT_EQ(st->proxy_a[1], 0u);
    // The two values are kept separately, so an enable of 0 does not wipe the flag stored beside
    // it.
    EXPECT_EQ(st->proxy_b[1], 1u);
}

TEST_F(MacAddr, AnUnhandledBssIdIsLoggedLeavesTheRegisterAndIsStillKept)
{
    const char fmt[] = "whalConfigProxyStaParams Unhandled BSS_ID :%d ";
    for (uint32_t id : {2u, 3u, 6u, 255u}) {
        SCOPED_TRACE(id);
        hw_model::write_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        whalConfigProxyStaParams(dev, id, 1, 0);
        EXPECT_TRUE(writes().empty());
        const auto l = logs(seq, fmt);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][0], id);
    }
    // The values are recorded even though no register was written, so the record alone does not
    // prove that the hardware has them.
    EXPECT_EQ(st->proxy_a[2], 1u);
    EXPECT_EQ(st->proxy_a[3], 1u);
}

/* ---- the timing register's fields and the NAV override ------------------------ */

TEST_F(MacAddr, ResetModeFieldsOfTheIfsRegisterAndAnUnknownSelector)
{
    struct row {
        uint32_t selector, value, want;
    };
    // The selectors do not follow the order of the fields: 1 lands at bit 16, 2 at bit 0, 3 at bit
    // 24 and 4 at bit 8. The rest of the word must stay as it was.
    const row rows[] = {
        {1, 0x1AB, 0x11AB3344u},
        {2, 0x7E, 0x1122337Eu},
        {3, 0x9C, 0x9C223344u},
        {4, 0x5D, 0x11225D44u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        set_reg(0xF000, 0x11223344u);
        whal_reset_set_mode(dev, r.selector, r.value);
        EXPECT_EQ(reg(0xF000), r.want);
        // The value is kept as passed, at the index one below the selector.
        EXPECT_EQ(st->mode_field[r.selector - 1], r.value);
    }
    set_reg(0xF000, 0x11223344u);
    const whal_reset_state before = *st;
    hw_model::write_log_clear();
    whal_reset_set_mode(dev, 5, 0xFF);
    // An unknown selector still costs a register write, with the value just read. The record does
    // not change.
    EXPECT_EQ(writes(), (std::vector<hw_write>{{win(0xF000), 0x11223344u}})) << "written back unchanged";
    EXPECT_EQ(memcmp(&before, st, sizeof before), 0);
}

TEST_F(MacAddr, IfsIncrementsAddAtMostSixtyThreeToBothFields)
{
    struct row {
        uint32_t n, before, after, kept;
    };
    // An increment of 70 is cut to 63, so 0x10 becomes 0x4F and 0x20 becomes 0x5F. In the second
    // row 0xFE + 5 is 0x103 and leaves 0x03 in both fields; adding to the word as a whole would
    // carry into the top field and make it 0x04.
    const row rows[] = {
        {70, 0x10203344u, 0x4F5F3344u, 63},
        {5, 0xFEFE0000u, 0x03030000u, 5}, /* the top field's carry is lost, the other wraps in itself */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.n);
        set_reg(0xF000, r.before);
        whal_reset_add_ifs(dev, r.n);
        EXPECT_EQ(reg(0xF000), r.after);
        EXPECT_EQ(st->ifs_add, r.kept);
    }
    hw_model::write_log_clear();
    // Zero is ignored altogether: no write, and the earlier increment of 5 stays in the record.
    whal_reset_add_ifs(dev, 0);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(st->ifs_add, 5u);
}

TEST_F(MacAddr, NavOverrideModeKeepsTheValueAndModeZeroClearsItsCompanion)
{
    const char fmt[] = "whalSetMACNAVOverrideCfg: 0x%x ";
    whalSetMACNAVOverrideCfg(dev, 2, 0x1234);
    // The value starts at bit 11, the mode takes bits 9 and 10, and bit 0 is set: 0x91A000 | 0x400
    // | 1 = 0x91A401.
    const uint32_t v = 0x1234u << 11 | 2u << 9 | 1u;
    EXPECT_EQ(reg(0x17698) & 0x7FFFFFFu, v);
    // The record keeps the register as written, so it has to follow every later mode change as
    // well.
    EXPECT_EQ(st->nav_override, reg(0x17698));
    set_reg(0x1503C, 0xFFu);
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();
    whal_set_nav_override_mode(dev, 1);
    // A mode change replaces bits 9 and 10 only; the override value and bit 0 remain.
    EXPECT_EQ(reg(0x17698), (v & ~(3u << 9)) | 1u << 9);
    EXPECT_TRUE(writes_to(win(0x1503C)).empty());
    whal_set_nav_override_mode(dev, 0);
    EXPECT_EQ(reg(0x17698), v & ~(3u << 9));
    // Only mode 0 clears the companion register. Mode 1 above left it alone.
    EXPECT_EQ(reg(0x1503C), 0u);
    EXPECT_EQ(st->nav_override, v & ~(3u << 9));
    EXPECT_EQ(logs(seq, fmt).size(), 2u);
}

/* ---- single-bit controls --------------------------------------------------------- */

TEST_F(MacAddr, MacModeTwoSetsTheModeBitAndEveryModeIsKept)
{
    // Other bits are preset to show that the mode adds bit 16 to them and takes away nothing else.
    set_reg(0x9210, 0x5544u);
    whal_set_mac_mode(dev, 2);
    EXPECT_EQ(reg(0x9210), 0x15544u);
    EXPECT_EQ(dev->mode, 2u);
    EXPECT_EQ(st->state, 2u);
    whal_set_mac_mode(dev, 3);
    // Any earlier mode 2 has to be undone: mode 3 clears bit 16 again.
    EXPECT_EQ(reg(0x9210), 0x5544u);
    EXPECT_EQ(st->state, 3u);
}

TEST_F(MacAddr, BssControlSwitchesItsSixBitsInOrderAndKeepsFlagBitZero)
{
    whal_set_bss_ctrl(dev, 1);
    // The register 0xC678 appears twice because its two bits, 0 and 27, are switched by separate
    // writes with 0xC04C in between.
    const std::vector<uint32_t> order = {win(0xC678), win(0xC04C), win(0xC678), win(0xC9E0), win(0xC9DC), win(0xC29C)};
    std::vector<uint32_t> got;
    for (const hw_write &w : writes())
        got.push_back(w.addr);
    EXPECT_EQ(got, order);
    EXPECT_EQ(reg(0xC678), 1u << 27 | 1u);
    EXPECT_EQ(reg(0xC04C), 1u << 31);
    EXPECT_EQ(reg(0xC9E0), 1u << 1);
    EXPECT_EQ(reg(0xC9DC), 1u << 9);
    EXPECT_EQ(reg(0xC29C), 1u << 31);
    EXPECT_EQ(st->flags & WHAL_RESET_FLAG_BSS_CTRL, WHAL_RESET_FLAG_BSS_CTRL);
    // Bit 0 of 0xC678 and bit 9 of 0xC9DC are also set by whal_set_mbssid, so switching this
    // control off also clears those bits of a profile.
    whal_set_bss_ctrl(dev, 0);
    for (uint32_t off : {0xC678u, 0xC04Cu, 0xC9E0u, 0xC9DCu, 0xC29Cu})
        EXPECT_EQ(reg(off), 0u) << std::hex << off;
    EXPECT_EQ(st->flags & WHAL_RESET_FLAG_BSS_CTRL, 0u);
}

TEST_F(MacAddr, TransmitPcuBitsValueAndWindow1b0)
{
    whal_set_txpcu_bit4(0, dev->regs, 1);
    EXPECT_EQ(reg(0xF030), 1u << 4);
    EXPECT_EQ(st->flags & WHAL_RESET_FLAG_TXPCU_BIT4, WHAL_RESET_FLAG_TXPCU_BIT4);

    hw_model::write_log_clear();
    whal_set_txpcu_value(dev, 0, 0xFFFFFF);
    EXPECT_TRUE(writes().empty()) << "a value up to 0xFFFFFF is only kept";
    EXPECT_EQ(st->txpcu_value, 0xFFFFFFu);
    set_reg(0xC0B8, 0xAB000000u);
    whal_set_txpcu_value(dev, 0, 0x12345678);
    // Only the low 24 bits, 0x345678, reach the two registers. At 0xC0B8 the top byte keeps its
    // 0xAB, while the record holds the full value.
    EXPECT_EQ(reg(0xF028), 0x83345678u);
    EXPECT_EQ(reg(0xC0B8), 0xAB345678u);
    EXPECT_EQ(st->txpcu_value, 0x12345678u);

    // Bits 11 to 15 start set, so the call has to clear as well as set: 0x45 leaves bits 11 and
    // 13, clears 12, 14 and 15, and sets bit 17.
    set_reg(0xF030, 0x1Fu << 11);
    hw_model::write_log_clear();
    whal_set_txpcu_bits(dev, 9, 0x45); /* bits 0-6: 1000101 */
    EXPECT_EQ(field(0xF030, 11, 7), 0x45u);
    EXPECT_EQ(writes().size(), 7u) << "one write per bit, from bit 17 down";
    // The same call also passes its first value, 9, on to the PHY, exactly once.
    EXPECT_EQ(phyrf_bb_cmd507_get()->calls, 1u);
    EXPECT_EQ(phyrf_bb_cmd507_get()->phy, dev->phy_ctx);
    EXPECT_EQ(phyrf_bb_cmd507_get()->value, 9u);
    EXPECT_EQ(phyrf_bb_cmd507_get()->kind, 1u);

    set_reg(0x1B0, 0xFFFFF000u);
    // The function takes the record as an argument, so a local one does and the shared reset state
    // stays out of it.
    whal_reset_state rec{};
    rec.win1b0_value = 0x3AB;
    whal_apply_win1b0_cfg(dev, &rec);
    EXPECT_EQ(reg(0x1B0), 0xFFFFF000u) << "not valid";
    rec.win1b0_valid = 1;
    whal_apply_win1b0_cfg(dev, &rec);
    // Nine bits are written, so 0x3AB arrives as 0x1AB, and the bits above the field keep their
    // value.
    EXPECT_EQ(reg(0x1B0), 0xFFFFF1ABu);
}

/* The table of a multi-link set-up may lie above 4 GiB: its bus address
 * bits 32-39 reach the register. */
TEST_F(MacAddr, MultiLinkTableAddressKeepsBitsThirtyTwoToThirtyNine)
{
    dev->mlo_hw = 0;
    whal_set_mlo_table_addr(dev, 0, 0x89ABCDE0u, 0x12);
    EXPECT_TRUE(writes().empty()) << "no multi-link hardware";
    dev->mlo_hw = 1;
    // Starts as all ones, so that the one cleared bit, 12, stands out.
    set_reg(0xCCBC, 0xFFFFFFFFu);
    set_reg(0xCE10, 0xFF000000u);
    whal_set_mlo_table_addr(dev, 0xDEAD, 0x89ABCDE0u, 0x12);
    EXPECT_EQ(reg(0xCE0C), 0x89ABCDE0u);
    // The address's upper byte 0x12 goes into bits 0 to 7, bit 16 is set as well, and the top byte
    // is preserved.
    EXPECT_EQ(reg(0xCE10), 0xFF010012u);
    EXPECT_EQ(reg(0xCCBC), ~(1u << 12));
    EXPECT_EQ(reg(0xCE04), 0x11111111u);
    EXPECT_EQ(reg(0xCE08), 0x11111111u);
}

/* ---- PHY forwards ------------------------------------------------------------------ */

TEST_F(MacAddr, ChainMasksGoToThePhyAndComeBackFromIt)
{
    ASSERT_NE(dev->phy_ctx, nullptr);
    uint16_t tx0 = 0, rx0 = 0;
    // The masks in force are saved here and put back by the last line, because the PHY context
    // keeps whatever this test sets.
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &tx0, &rx0);
    const uint32_t n = whal_reset_phy_cmd_count(dev);
    whal_reset_phy_cmd(dev, 0x10F, 0x3);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(dev->phy_ctx, &tx, &rx);
    EXPECT_EQ(tx, 0x10Fu);
    EXPECT_EQ(rx, 0x3u);
    tx = rx = 0;
    whal_get_chainmask(dev, &tx, &rx);
    EXPECT_EQ(tx, 0x10Fu);
    EXPECT_EQ(rx, 0x3u);
    // Counts the one command that set the masks; reading them back must not add another.
    EXPECT_EQ(whal_reset_phy_cmd_count(dev), n + 1);
    // Without a device the outputs are zeroed and not left as they were, so the caller does not
    // take stale masks for real ones.
    whal_get_chainmask(nullptr, &tx, &rx);
    EXPECT_EQ(tx, 0u);
    whal_phy_cmd_90a(dev);
    EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0x90A), (hca_rig::words{{hcaPtrWord(dev->phy_ctx), 0, 0, 64}}));
    phyrf_reset_chan_cmd(dev->phy_ctx, tx0, rx0);
}

/* ---- CCA counters ---------------------------------------------------------------- */

class MacCca : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        // A different value per counter makes a swapped or repeated counter show up in the
        // comparisons.
        for (uint32_t i = 0; i < hw_mac_cca::CCA_COUNT; i++)
            hw_mac_cca::set_cca((uint32_t)dev->regs, i, 0x100u + i);
    }
    void TearDown() override
    {
        // The retry test switches this check on, so it is put back before the fixture is torn
        // down.
        dev->cca_check = 0;
        MacFixture::TearDown();
    }
    static constexpr const char *kItrFmt = " whalGetCCACounters Counter are 0xFFFFFFFF, itr=%d";
};

TEST_F(MacCca, FifteenCountersInRecordOrderWithTheCountersFrozenAroundTheRead)
{
    uint32_t out[WHAL_CCA_COUNTERS] = {};
    ASSERT_EQ(whalGetCCACounters_itr(dev, out), 0u);
    for (uint32_t i = 0; i < WHAL_CCA_COUNTERS; i++)
        EXPECT_EQ(out[i], 0x100u + i) << i;
    // The write of 2 holds the counters still and the write of 0 lets them go on. Without that
    // pair the fifteen values could come from different moments.
    EXPECT_EQ(writes_to(win(0x178F0)), (std::vector<uint32_t>{2, 0}));
    uint32_t five[WHAL_CCA5_COUNTERS] = {};
    hw_model::write_log_clear();
    ASSERT_EQ(whalGetCCACounters(dev, five), 0u);
    // The five values are not the first five of the record: the fourth is counter 8, and counter 3
    // comes last.
    EXPECT_EQ((std::vector<uint32_t>(five, five + 5)), (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x108, 0x103}));
    EXPECT_TRUE(writes().empty()) << "the five-counter read does not freeze";
}

TEST_F(MacCca, AllOnesBusyCountersAreRetriedOnlyWithTheCounterCheck)
{
    struct row {
        const char *name;
        uint8_t check;
        uint32_t invalid; /* all-ones reads of counter 2 */
        uint32_t busy_reads;
        uint32_t want_busy;
        size_t logs;
    };
    // The first read is not a retry. Three bad reads therefore take four reads in all, and a
    // counter that stays bad takes 1 + 5 = 6 before the driver gives up.
    const row rows[] = {
        {"no counter check: never retried", 0, 3, 1, 0xFFFFFFFFu, 0},
        {"retried until it comes good", 1, 3, 4, 0x102, 0},
        {"five failed retries are logged", 1, 100, 6, 0xFFFFFFFFu, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        dev->cca_check = r.check;
        // The model is set up again for each row, so the read count below covers this row alone.
        ASSERT_TRUE(hw_mac_cca::install());
        ASSERT_TRUE(hw_mac_cca::invalid_reads(2, r.invalid));
        const uint32_t seq = wlan_log_mem_written();
        uint32_t out[WHAL_CCA_COUNTERS] = {};
        ASSERT_EQ(whalGetCCACounters_itr(dev, out), 0u);
        EXPECT_EQ(hw_mac_cca::reads(2), r.busy_reads);
        // The call reports success even when all retries failed, so a caller has to recognise the
        // all-ones value itself.
        EXPECT_EQ(out[2], r.want_busy);
        const auto l = logs(seq, kItrFmt);
        ASSERT_EQ(l.size(), r.logs);
        if (r.logs != 0) {
            EXPECT_EQ(l[0][0], 5u);
        }
    }
}

/* ---- the debug register cache ------------------------------------------------------ */

TEST_F(MacAddr, DebugCacheReadsWritesAndFieldsAndWrapsOnTheSixthAccess)
{
    // Type 0 empties the cache, so the entries checked below are numbered from 0.
    whal_debug_cache_access(0, 0, 0, 0, 0, 0); /* clear */
    const uint32_t a = win(0x4000);
    set_reg(0x4000, 0xF0F0A5A5u);
    whal_debug_cache_access(3, 0, a, 0, 0, 0);
    // The field is masked first and then shifted down: 0xF0F0A5A5 & 0xFF00 is 0xA500, and shifted
    // right by 8 it is 0xA5.
    whal_debug_cache_access(5, 0, a, 0xFF00u, 8, 0);
    whal_debug_cache_access(5, 0, a, 0x0Fu, 0x7C, 0); /* -4: shifted left */
    whal_debug_cache_access(6, 0, a, 0x00FF0000u, 16, 0x3C);
    whal_debug_cache_access(4, 0, a, 0x12345678u, 0, 0);
    const whal_debug_cache *c = whal_debug_cache_get(0);
    ASSERT_NE(c, nullptr);
    // The index names the next entry to be filled, so after five accesses it is 5 and the cache is
    // full.
    EXPECT_EQ(c->index, 5u);
    EXPECT_EQ(c->entry[0].value, 0xF0F0A5A5u);
    EXPECT_EQ(c->entry[0].mask, 0u);
    EXPECT_EQ(c->entry[1].value, 0xA5u);
    EXPECT_EQ(c->entry[1].mask, 0xFF00u);
    EXPECT_EQ(c->entry[1].shift, 8u);
    // The shift is a seven-bit signed number: 0x7C is 124 - 128 = -4. The masked value 0x5
    // therefore moves up by four bits to 0x50.
    EXPECT_EQ(c->entry[2].value, 0x50u);
    // A field write records the value in its place in the register, 0x3C shifted up by 16, not the
    // bare 0x3C.
    EXPECT_EQ(c->entry[3].value, 0x003C0000u);
    EXPECT_EQ(c->entry[4].value, 0x12345678u);
    EXPECT_EQ(reg(0x4000), 0x12345678u);

    const uint32_t seq = wlan_log_mem_written();
    whal_debug_cache_access(3, 0, a, 0, 0, 0);
    // The sixth access starts over at entry 0 and overwrites the oldest one, which leaves the
    // index at 1.
    EXPECT_EQ(c->index, 1u);
    EXPECT_EQ(c->entry[0].args_type, 3u);
    EXPECT_EQ(logs(seq, "DEBUG_CACHE::Reseting the cache idx \n").size(), 1u);
    EXPECT_EQ(whal_debug_cache_get(1)->index, 0u) << "the other cache is untouched";
}

TEST_F(MacAddr, DebugCacheRefusesABadAccessAddressAndType)
{
    whal_debug_cache_access(0, 1, 0, 0, 0, 0);
    struct row {
        uint32_t type, access, address;
        const char *fmt;
    };
    // Each row has just one bad argument, so its message can only come from the check it names.
    // The second argument picks the cache, and 2 is one past the last.
    const row rows[] = {
        {3, 2, win(0x4000), "DEBUG_CACHE::Invalid Access type \n"},
        {3, 1, 0, "DEBUG_CACHE::Invalid address \n"},
        {7, 1, win(0x4000), "DEBUG_CACHE::Invalid num args type \n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.fmt);
        hw_model::write_log_clear();
        const uint32_t seq = wlan_log_mem_written();
        whal_debug_cache_access(r.type, r.access, r.address, 1, 0, 0);
        EXPECT_EQ(logs(seq, r.fmt).size(), 1u);
        EXPECT_TRUE(writes().empty());
        // A refused access must not use up an entry, or later reads of the cache would find one
        // that was never filled.
        EXPECT_EQ(whal_debug_cache_get(1)->index, 0u);
    }
}

}  // namespace
