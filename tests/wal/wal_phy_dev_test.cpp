// The PHY device's records: the capability area built from the
// baseband's capability report (which report entries fill which mode
// record, the per-pdev conversion of an entry, the three buffer
// descriptors of each pdev of the soc), the transceiver's board set-up,
// the factory test's DPD request, the packet log's per-MAC word and the
// management path's receive-chain record.
#include <gtest/gtest.h>

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_trx.h"
#include "tests/support/hca_rig.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev.h"
#include "wal/wal_phy.h"
#include "wal/wal_phy_dev.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

using namespace wal_test;

namespace {

// The hardware mode table is a plain byte array, so words go in through memcpy, which needs no
// alignment and keeps the host's byte order.
void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
void put16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

// The mode table and the device record are globals shared with the other tests, so the fixture
// keeps copies of both. The tests attach into rec_, a zeroed record of their own, except the
// device attach test, which works on the global one.
class WalPhyDev : public WalSocTest {
protected:
    void SetUp() override
    {
        WalSocTest::SetUp();
        /* The baseband object as the PHY/RF attach leaves it. */
        hca_rig::components_lay();
        // The copy spans the whole table, not just its mode entries, because one test also writes
        // the byte that follows the last entry.
        memcpy(saved_, hcaBbHwModeTable, sizeof saved_);
        saved_rec_ = *wal_phy_dev_rec_get();
        /* Every entry marked absent by the board unless a test fills it. */
        for (uint32_t e = 0; e < HCA_HW_MODES; e++)
            put32(entry(e), 255);
    }
    void TearDown() override
    {
        memcpy(hcaBbHwModeTable, saved_, sizeof saved_);
        *wal_phy_dev_rec_get() = saved_rec_;
        // The selector test ends with the wide settings switched off. Setting 1 here lets a later
        // test count on them, as the expected setting of 5 for selector 6 does.
        wal_phy_caps_wide_setting_set(1);
        WalSocTest::TearDown();
    }
    // There is no range check: e has to stay below HCA_HW_MODES, or the pointer lands in the
    // trailer behind the entries or past the table.
    static uint8_t *entry(uint32_t e) { return hcaBbHwModeTable + e * HCA_HW_MODE_BYTES; }
    static uint8_t *pdev_part(uint32_t e) { return entry(e) + WAL_PHY_SRC_PDEV_AT; }
    uint8_t saved_[sizeof hcaBbHwModeTable];
    wal_phy_dev_rec saved_rec_;
    wal_phy_dev_rec rec_{};
};

TEST_F(WalPhyDev, AnEntryFillsTheRecordOfItsModeWithTheConvertedPdevPart)
{
    uint8_t *e = entry(3);
    put32(e, HCA_HW_MODE_ACTIVE);
    e[WAL_PHY_SRC_BYTE_A_AT] = 0x11;
    e[WAL_PHY_SRC_BYTE_B_AT] = 0x22;
    put16(e + WAL_PHY_SRC_HALF_AT, 0xBEEF);
    uint8_t *s = pdev_part(3);
    // Six bits are set across the two source words, but the result is expected to have four (0, 2,
    // 3 and 8), so the conversion is no plain copy of either word.
    put32(s + WAL_PHY_SRC_FLAGS_A, 0x2 | 0x8 | 0x1);
    put32(s + WAL_PHY_SRC_FLAGS_B, 0x40 | 0x2 | 0x80);
    const uint8_t bools[4] = {1, 2, 1, 0};
    memcpy(s + WAL_PHY_SRC_BOOLS, bools, 4);
    s[WAL_PHY_SRC_MAX3] = 3;
    s[WAL_PHY_SRC_MAX2] = 3;
    s[WAL_PHY_SRC_SEL7] = 6;
    put16(s + WAL_PHY_SRC_MASK_A, 0x0F0F);
    put16(s + WAL_PHY_SRC_MASK_B, 0);
    put32(s + WAL_PHY_SRC_CAP, 0x80000001u);
    put32(s + WAL_PHY_SRC_CAP + 4, 0xFFFFFF25u);
    put32(s + WAL_PHY_SRC_CAP + 8, 0x00000A00u);
    put32(s + WAL_PHY_SRC_CAP + 12, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 40; i++) {
        s[WAL_PHY_SRC_BLOCK_A + i] = (uint8_t)i;
        s[WAL_PHY_SRC_BLOCK_B + i] = (uint8_t)(0x80 + i);
    }
    uint8_t outside[40];
    memset(outside, 0x5A, sizeof outside);
    // Blocks A and B lie inside the entry, while C and D are reached through a 32-bit pointer
    // word. The buffer must therefore stay alive until the attach has followed that word.
    put32(s + WAL_PHY_SRC_PTR_C, hcaPtrWord(outside));
    put32(s + WAL_PHY_SRC_PTR_D, 0);

    ASSERT_EQ(wal_phy_dev_caps_attach(&rec_), 0u);
    const wal_phy_mode_rec &m = rec_.caps.mode[3];
    EXPECT_EQ(m.mode, 3u);
    EXPECT_EQ(m.byte_a, 0x11);
    EXPECT_EQ(m.byte_b, 0x22);
    EXPECT_EQ(m.half, 0xBEEF);
    EXPECT_EQ(m.pdevs, wal_soc_pdev_count());
    const wal_phy_caps_sub &d = m.sub;
    EXPECT_EQ(d.feature[0], 1u);
    EXPECT_EQ(d.feature[1], 0u) << "only a byte of 1 is a feature";
    EXPECT_EQ(d.feature[2], 1u);
    EXPECT_EQ(d.feature[3], 0u);
    EXPECT_EQ(d.max3, 3u);
    EXPECT_EQ(d.max2, 0u) << "3 is above the second value's limit";
    EXPECT_EQ(d.flags, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 8));
    // Selector 6 gives 5 only while the wide settings are allowed; with them off the same entry
    // would give 2.
    EXPECT_EQ(d.setting, 5u);
    // 0x0F0F has eight bits set and the expected count is 7, one less. The empty mask has to give
    // 0 and not wrap below zero.
    EXPECT_EQ(d.count_a, 7u);
    EXPECT_EQ(d.count_b, 0u);
    EXPECT_EQ(d.cap[0], 0x00000002u);
    // Just the low byte of 0xFFFFFF25 is kept and it moves up by eight bits, giving 0x2500; the
    // ones above it must not leak into the result.
    EXPECT_EQ(d.cap[1], 0x25u << 8);
    // Bits 9 and 11 of 0xA00 arrive as bits 0 and 2, which makes 5.
    EXPECT_EQ(d.cap[2], 0x5u);
    EXPECT_EQ(d.cap[3], 0xFFFFFFFFu);
    EXPECT_EQ(memcmp(d.block[0], s + WAL_PHY_SRC_BLOCK_A, 40), 0);
    EXPECT_EQ(memcmp(d.block[1], s + WAL_PHY_SRC_BLOCK_B, 40), 0);
    EXPECT_EQ(memcmp(d.block[2], outside, 40), 0);
    const uint8_t zero[40] = {};
    EXPECT_EQ(memcmp(d.block[3], zero, 40), 0) << "no pointer, no block";
    // Two 14-bit fields share this word, 183 in bits 0 to 13 and 55 from bit 14 up. The shift
    // binds tighter than the mask, so no parentheses are needed. The next word is split 15 and 13
    // bits instead.
    EXPECT_EQ(d.fixed0 & 0x3FFFu, 183u);
    EXPECT_EQ(d.fixed0 >> 14 & 0x3FFFu, 55u);
    EXPECT_EQ(d.fixed1 & 0x7FFFu, 0x406Bu);
    EXPECT_EQ(d.fixed1 >> 15 & 0x1FFFu, 68u);
    EXPECT_EQ(d.capw[0], 0x9A18010Du) << "bit 0 and 31 of the source are outside the kept bits";
    // The mask lets 0x0105F000 of the source through, and OR-ing that into the fixed bits gives
    // 0x9B1DF10D. For the first word the same mask leaves nothing of 0x80000001, so the fixed bits
    // stand alone.
    EXPECT_EQ(d.capw[1], 0x9A18010Du | (0xFFFFFF25u & 0x0105F002u));
    EXPECT_EQ(d.capw[2], (0x00000A00u & ~0x1047u) | 0x1040u);
    // Clearing 0x1847 and then setting 0x1840 forces bits 6, 11 and 12 on and bits 0 to 2 off, so
    // an all-ones source becomes 0xFFFFFFF8.
    EXPECT_EQ(d.capw[3], (0xFFFFFFFFu & ~0x1847u) | 0x1840u);
    for (uint32_t other = 0; other < WAL_PHY_CAPS_MODES; other++)
        if (other != 3)
            EXPECT_EQ(rec_.caps.mode[other].mode | rec_.caps.mode[other].pdevs, 0u) << "mode " << other;
}

// A record is filled when bit 0 of the first word is set, the word is not 255 and the entry is not
// number 6. The 0x1FF row shows that the whole word is compared with 255: its low byte is 0xFF
// too, yet it counts as present.
TEST_F(WalPhyDev, OnlyEntriesOfPresentModesOtherThanSixFillTheirRecordAndTheAreaStartsClear)
{
    /* Entry n is mode n; its first word is the flags word of the shared
     * record layout, not a mode number. */
    const struct {
        const char *what;
        uint32_t entry, first;
        bool filled;
    } rows[] = {
        {"present", 0, HCA_HW_MODE_ACTIVE, true},
        {"first word 3 is mode 1's flags word, not mode 3", 1, 3, true},
        {"present bit clear", 2, 0x100, false},
        {"marked absent by the board, bit 0 set", 3, 255, false},
        {"other high bits with bit 0", 4, 0x1FF, true},
        {"mode 6 has no record", 6, HCA_HW_MODE_ACTIVE, false},
        {"mode 7", 7, HCA_HW_MODE_ACTIVE, true},
    };
    // The area is filled with junk first, so a zero in an unfilled record proves that the attach
    // cleared it.
    memset(&rec_.caps, 0xEE, sizeof rec_.caps);
    for (const auto &r : rows) {
        put32(entry(r.entry), r.first);
        // The byte carries the entry number, for example 0x41 for entry 1, so a record filled from
        // the wrong entry shows up.
        entry(r.entry)[WAL_PHY_SRC_BYTE_A_AT] = (uint8_t)(0x40 + r.entry);
    }
    hcaBbHwModeTable[HCA_HW_MODES * HCA_HW_MODE_BYTES] = 0xA5;
    ASSERT_EQ(wal_phy_dev_caps_attach(&rec_), 0u);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const wal_phy_mode_rec &m = rec_.caps.mode[r.entry];
        // For entry 0 the mode number is 0 whether or not the record was filled; the byte, the
        // pdev count and the fixed word below tell the two apart.
        EXPECT_EQ(m.mode, r.filled ? r.entry : 0u);
        EXPECT_EQ(m.byte_a, r.filled ? 0x40 + r.entry : 0u);
        EXPECT_EQ(m.pdevs, r.filled ? wal_soc_pdev_count() : 0u);
        EXPECT_EQ(m.sub.fixed0, r.filled ? 183u | 55u << 14 : 0u);
    }
    EXPECT_EQ(rec_.caps.mode[5].pdevs, 0u) << "left by the board's marker";
    EXPECT_EQ(rec_.caps.mode[3].mode | rec_.caps.mode[3].pdevs, 0u) << "the old reading filled mode 3 from entry 1";
    EXPECT_EQ(rec_.report_flags, 0xA5) << "the trailer's first byte";
    for (uint32_t p = wal_soc_pdev_count(); p < WAL_PHY_CAPS_MAX_PDEVS; p++)
        for (uint32_t k = 0; k < WAL_PHY_DESC_KINDS; k++)
            for (uint16_t f : rec_.caps.desc[p][k].f)
                EXPECT_EQ(f, 0u) << "pdev " << p << " has no descriptors";
}

TEST_F(WalPhyDev, EachPdevGetsItsThreeBufferDescriptors)
{
    // SetUp left each mode marked absent, so the descriptors must come from the soc's pdevs and
    // not from the reported modes.
    ASSERT_EQ(wal_phy_dev_caps_attach(&rec_), 0u);
    /* Kind 0: ids 5 (counted, 16 + 1 bytes) and 6 (its mask bit is set);
     * kind 1: id 9 (48 + 1); kind 3: id 14 (16 + 1). */
    const uint16_t want[WAL_PHY_DESC_KINDS][6] = {
        {256, 4096, 0, 8, 1, 1},
        {(2 * 49 + 7) & ~7, 88, 4096, 8, 1, 1},
        {(2 * 17 + 7) & ~7, 24, 15360, 8, 1, 257},
    };
    // With no pdev the loops below would check nothing and the test would pass.
    ASSERT_GE(wal_soc_pdev_count(), 1u);
    // The first field of the last two rows is twice the byte size rounded up to a multiple of 8:
    // 98 becomes 104 and 34 becomes 40. k counts rows, so row 2 is the descriptor of kind 3.
    for (uint32_t p = 0; p < wal_soc_pdev_count(); p++)
        for (uint32_t k = 0; k < WAL_PHY_DESC_KINDS; k++)
            for (uint32_t f = 0; f < 6; f++)
                EXPECT_EQ(rec_.caps.desc[p][k].f[f], want[k][f]) << "pdev " << p << " kind " << k << " field " << f + 1;
}

TEST_F(WalPhyDev, TheSevenWaySelectorGivesTheWideSettingsOnlyWhileThePlatformAllowsThem)
{
    struct row {
        uint8_t sel;
        uint32_t wide_on, wide_off;
    };
    // With the wide settings on, 3 and 4 give 4, 5 and 6 give 5, and the other listed selectors,
    // including the out-of-range 200, fall back to 2. With them off each row gives 2.
    const row rows[] = {{0, 2, 2}, {2, 2, 2}, {3, 4, 2}, {4, 4, 2}, {5, 5, 2}, {6, 5, 2}, {7, 2, 2}, {200, 2, 2}};
    put32(entry(1), HCA_HW_MODE_ACTIVE);
    for (const row &r : rows) {
        pdev_part(1)[WAL_PHY_SRC_SEL7] = r.sel;
        wal_phy_caps_wide_setting_set(1);
        ASSERT_EQ(wal_phy_dev_caps_attach(&rec_), 0u);
        EXPECT_EQ(rec_.caps.mode[1].sub.setting, r.wide_on) << "selector " << +r.sel;
        // The setting is worked out during the attach, so the switch shows in the record only
        // after another attach.
        wal_phy_caps_wide_setting_set(0);
        ASSERT_EQ(wal_phy_dev_caps_attach(&rec_), 0u);
        EXPECT_EQ(rec_.caps.mode[1].sub.setting, r.wide_off) << "selector " << +r.sel;
    }
}

TEST_F(WalPhyDev, TheDeviceAttachBuildsTheDeviceRecord)
{
    put32(entry(5), HCA_HW_MODE_ACTIVE);
    entry(5)[WAL_PHY_SRC_BYTE_B_AT] = 0x77;
    *wal_phy_dev_rec_get() = wal_phy_dev_rec{};
    // This fills the global record, which was cleared just before so that the values checked below
    // can come from this call alone.
    wal_phy_dev_attach_dbglog();
    const wal_phy_dev_rec *r = wal_phy_dev_rec_get();
    EXPECT_EQ(r->attached, 1);
    EXPECT_EQ(r->caps.mode[5].byte_b, 0x77);
    EXPECT_EQ(r->caps_ready, 1u);
    EXPECT_EQ(r->dbg_ready, 1u);
    EXPECT_EQ(r->dbg_level, 6u);
    EXPECT_EQ(wal_phy_dev_caps_attach(nullptr), 3u);
}

/* The command id of a kept frame. */
uint32_t frame_id(const hca_rig::frame_keeper::kept &k)
{
    uint32_t id;
    memcpy(&id, k.frame.data(), 4);
    return id;
}
// Bytes beyond the last full word are dropped: ten argument bytes give two words.
std::vector<uint32_t> frame_words(const hca_rig::frame_keeper::kept &k)
{
    std::vector<uint32_t> w(k.args.size() / 4);
    memcpy(w.data(), k.args.data(), w.size() * 4);
    return w;
}

TEST_F(WalPhyDev, TheTransceiverIsSetUpOnlyWhenItsBoardImageAsksForIt)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    struct row {
        const char *what;
        bool image;
        uint8_t byte;
        bool with_phy;
        uint32_t flag;
    };
    const row rows[] = {
        {"asked", true, 7, true, 1},
        {"not asked", true, 0, true, 0},
        {"no board image", false, 7, true, 0},
        {"no PHY", true, 7, false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> board(512, 0);
        board[WAL_TRX_INIT_BOARD_AT] = r.byte;
        // A non-zero neighbour makes a read one byte too low visible: the row whose own byte is 0
        // would then ask for the set-up.
        board[WAL_TRX_INIT_BOARD_AT - 1] = 0xEE;
        hca_rig::frame_keeper trx;
        trx.answer = r.image ? hcaPtrWord(board.data()) : 0u;
        // The swap points at trx and is declared after it, so it is destroyed first and the keeper
        // outlives its use.
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        // Starting from neither 0 nor 1 shows that the flag is written on the refusing paths too.
        uint32_t flag = 0x55;
        wal_pdev_trx_init(&flag, r.with_phy ? phy : nullptr);
        EXPECT_EQ(flag, r.flag);
        std::vector<std::vector<uint32_t>> setups;
        for (const auto &k : trx.frames)
            if (frame_id(k) == HCA_TRX_CMD_BOARD_SETUP)
                setups.push_back(frame_words(k));
        if (r.flag == 0) {
            EXPECT_TRUE(setups.empty());
            continue;
        }
        ASSERT_EQ(setups.size(), 1u);
        // The command carries the board's byte as it is, 7 here, while the flag is reduced to 1.
        EXPECT_EQ(setups[0], (std::vector<uint32_t>{hcaPtrWord(phy), r.byte}));
    }
    wal_pdev_trx_init(nullptr, nullptr);
}

TEST_F(WalPhyDev, ADpdRequestWithoutSettingsPreparesThePaprdLayerFirst)
{
    phyrf_paprd_ctx *ctx = phyrf_mc_PaprdCtx(0);
    const phyrf_paprd_ctx saved_ctx = *ctx;
    const uint8_t saved_done = *phyrf_mc_DpdDoneStatus(0);
    struct row {
        const char *what;
        bool settings;
        uint32_t enable;
        uint32_t want_enable, want_step;
        uint8_t want_option;
    };
    const row rows[] = {
        {"with settings", true, 0, 0, PHYRF_PAPRD_SM_STOP, 9},
        {"without", false, 0, 1, PHYRF_PAPRD_SM_IDLE, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The step and option are preset to values that preparation changes, so the row with
        // settings can show that the layer was left alone.
        ctx->step = PHYRF_PAPRD_SM_STOP;
        ctx->option[0] = 9;
        hca_rig::frame_keeper trx;
        trx.answer = 1;
        hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
        const uint32_t enable = r.enable;
        // The given setting is 0 because a request without settings is expected to send 1; equal
        // values could not tell the two paths apart.
        EXPECT_EQ(wal_pdev_phyrf_set_paprd(pdev, 5180, r.settings ? &enable : nullptr), 0u);
        ASSERT_FALSE(trx.frames.empty());
        EXPECT_EQ(frame_id(trx.frames[0]), 0x11228u);
        const std::vector<uint32_t> w = frame_words(trx.frames[0]);
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w[1], 5180u);
        EXPECT_EQ(w[2], r.want_enable);
        EXPECT_EQ(ctx->step, r.want_step);
        EXPECT_EQ(ctx->option[0], r.want_option);
    }
    *ctx = saved_ctx;
    *phyrf_mc_DpdDoneStatus(0) = saved_done;
    hca_rig::frame_keeper trx;
    hca_rig::slot_swap swap(HCA_COMP_TRX, &trx);
    wal_pdev pdev_without_phy{};
    EXPECT_EQ(wal_pdev_phyrf_set_paprd(&pdev_without_phy, 5180, nullptr), WAL_PHY_NO_PHY);
    EXPECT_EQ(wal_pdev_phyrf_set_paprd(nullptr, 5180, nullptr), WAL_PHY_NO_PHY);
    // A pdev without a PHY and a null pdev are both refused before a frame reaches the
    // transceiver.
    EXPECT_TRUE(trx.frames.empty());
}

TEST_F(WalPhyDev, ThePacketLogWordIsTheLowHalfOfTheMacsStateWord)
{
    whal_reset_state_alloc();
    // The destructor drops the state records even when an ASSERT leaves the test early.
    struct forget {
        ~forget() { whal_reset_state_forget(); }
    } forget_after;
    whal_reset_state *st = whal_reset_state_get(pdev->mac_id);
    ASSERT_NE(st, nullptr);
    const uint32_t saved = st->state;
    st->state = 0x12345678u;
    EXPECT_EQ(wal_pdev_get_pktlog_hdr_word(pdev), 0x5678u);
    st->state = 1;
    EXPECT_EQ(wal_pdev_get_pktlog_hdr_word(pdev), 1u);
    st->state = saved;
    EXPECT_EQ(wal_pdev_get_pktlog_hdr_word(nullptr), 0u);
    wal_pdev other{};
    other.mac_id = 200;
    EXPECT_EQ(wal_pdev_get_pktlog_hdr_word(&other), 0u) << "a MAC without a state record";
}

TEST_F(WalPhyDev, TheManagementRecordTakesThePhysChainMasksAndNoiseFloor)
{
    ASSERT_NE(pdev->phy, nullptr);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(pdev->phy, &tx, &rx);
    wal_mgmt_rx_chain_rec rec;
    // The filler exposes a field that the call leaves unwritten.
    memset(&rec, 0xA5, sizeof rec);
    ASSERT_EQ(wal_pdev_mgmt_rx_chain_config(pdev, &rec), 0u);
    EXPECT_EQ(rec.tx_chainmask, tx);
    EXPECT_EQ(rec.rx_chainmask, rx);
    EXPECT_EQ(rec.rx_chains, (uint32_t)__builtin_popcount(rx));
    EXPECT_EQ(rec.nf_dbm, phyrf_reset_GetHwNf(pdev->phy, 1));
    EXPECT_LT(rec.nf_dbm, 0) << "a noise floor in dBm";
    wal_mgmt_rx_chain_rec untouched;
    memset(&untouched, 0x3C, sizeof untouched);
    wal_pdev no_phy{};
    EXPECT_EQ(wal_pdev_mgmt_rx_chain_config(&no_phy, &untouched), 3u);
    EXPECT_EQ(wal_pdev_mgmt_rx_chain_config(pdev, nullptr), 3u);
    // Both bytes of the 16-bit mask still hold the filler, so the refused call wrote nothing
    // there.
    EXPECT_EQ(untouched.tx_chainmask, 0x3C3Cu);
}

}  // namespace
