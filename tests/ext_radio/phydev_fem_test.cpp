// The attached chip's front end and identity: the front-end module's
// detection over the command bus and its remembered result, the
// initialisation sequence's bus words each followed by its wait, the
// per-chain control words on each side of 4800 MHz, and the chip version
// for each environment.
#include <gtest/gtest.h>

#include <cstring>

#include "kora/kora.h"
#include "tests/support/ext_phy_rig.h"

namespace ext_phy_fem {

using ext_phy_rig::ctx;
using ext_phy_rig::k_phy;
using ext_phy_rig::phy_log;

struct PhyFem : ext_phy_rig::fixture {
    /* The bus accesses of the log: command, read-back and sequence ports. */
    static std::vector<ext_phy_rig::phy_access> bus()
    {
        std::vector<ext_phy_rig::phy_access> out;
        for (const auto &a : phy_log())
            if (a.ofs == 0x2D4380 || a.ofs == 0x2D4388 || a.ofs == 0x2D4340)
                out.push_back(a);
        return out;
    }
};

TEST_F(PhyFem, DetectionReadsTwoIdentifiersAndRemembersItsAnswer)
{
    struct row {
        uint8_t id1, id2;
        uint32_t found, type;
    };
    const row rows[] = {{8, 2, 1, 2}, {8, 3, 0, 1}, {7, 2, 0, 1}, {0, 0, 0, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << (int)r.id1 << "/" << (int)r.id2);
        phyFemForget();
        hw_ext::phy_fem_ids_set(r.id1, r.id2);
        ctx c;
        hw_ext::log_clear();
        EXPECT_EQ(phyFemDetect_lumox(c.p()), r.found);
        EXPECT_EQ(phyFemModuleType_lumox(0), r.type);
        const auto b = bus();
        ASSERT_EQ(b.size(), 4u);
        EXPECT_EQ(b[0], (ext_phy_rig::phy_access{0x2D4380, 0x8C000020, true}));
        EXPECT_EQ(b[1].ofs, 0x2D4388u);
        EXPECT_FALSE(b[1].write);
        EXPECT_EQ(b[1].value & 0xFu, r.id1);
        EXPECT_EQ(b[2], (ext_phy_rig::phy_access{0x2D4380, 0x8C000021, true}));
        EXPECT_EQ((b[3].value >> 4) & 0xFu, r.id2);
        /* The bus is enabled for the reads and disabled after. */
        EXPECT_EQ(hw_ext::phy_peek(0x2D430C) & (1u << 16), 0u);
        /* A second call answers from memory without the bus. */
        hw_ext::log_clear();
        EXPECT_EQ(phyFemDetect_lumox(c.p()), r.found);
        EXPECT_TRUE(phy_log().empty());
    }
}

TEST_F(PhyFem, InitialisationWritesEachSequenceWordThenWaits)
{
    const bool was_virtual = kora_sim::virtual_clock();
    kora_sim::set_virtual_clock(true);
    ctx c;
    c.p()->bandCode = 0;
    hw_ext::log_clear();
    const uint64_t t0 = kora_timer_get_ticks_slow();
    phyFemInitSeq_lumox(c.p());
    const uint64_t spent = kora_timer_get_ticks_slow() - t0;
    kora_sim::set_virtual_clock(was_virtual);
    std::vector<uint32_t> seq;
    for (const auto &a : bus())
        if (a.ofs == 0x2D4340) {
            EXPECT_TRUE(a.write);
            seq.push_back(a.value);
        }
    ASSERT_EQ(seq.size(), 21u);
    for (uint32_t w : seq)
        EXPECT_EQ(w & 0xFFFF0000u, 0x8C000000u);
    /* Four detection accesses and 21 sequence words, 5 us after each. */
    EXPECT_EQ(spent, 25u * kora_us_to_ticks(5));
    EXPECT_EQ(hw_ext::phy_peek(0x2D430C) & (1u << 16), 0u);
    /* Band code 1 sets the mode only: no sequence. */
    phyFemForget();
    ctx b1;
    b1.p()->bandCode = 1;
    hw_ext::log_clear();
    phyFemInitSeq_lumox(b1.p());
    for (const auto &a : bus())
        EXPECT_NE(a.ofs, 0x2D4340u);
    /* Without the supported module nothing goes on the bus after detection. */
    phyFemForget();
    hw_ext::phy_fem_ids_set(1, 1);
    ctx other;
    hw_ext::log_clear();
    phyFemInitSeq_lumox(other.p());
    EXPECT_EQ(bus().size(), 4u);
}

TEST(PhyFemWord, SequenceWordsSwapTheEntrysBytes)
{
    struct row {
        uint16_t v;
        uint32_t word;
    };
    const row rows[] = {{0x1234, 0x8C003412}, {0x00FF, 0x8C00FF00}, {0xAB00, 0x8C0000AB}, {0, 0x8C000000}};
    for (const row &r : rows)
        EXPECT_EQ(phyFemSeqWord_lumox(r.v), r.word) << r.v;
}

TEST_F(PhyFem, ControlWordsPickTheirPairByThePrimaryFrequency)
{
    const uint32_t *pair = phyChainPair_lumox(0);
    struct row {
        uint32_t f;
        uint8_t tx;
        uint32_t first;
    };
    const row rows[] = {{4800, 3, 0x04}, {4801, 3, 0x24}, {2412, 1, 0x04}, {5180, 2, 0x24}, {5180, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.f << " tx 0x" << std::hex << (int)r.tx);
        ctx c;
        c.freq(r.f);
        c.p()->txChMask = r.tx;
        uint8_t req[12];
        lxWr32(req, 0x11111111);
        lxWr32(req + 8, 0x22222222);
        hw_ext::log_clear();
        phyFemCtrlWords_lumox(c.p(), req);
        std::vector<ext_phy_rig::phy_access> want;
        for (uint32_t ch = 0; ch < 2; ch++)
            if (r.tx & (1u << ch)) {
                const uint32_t blk = 0x2D4240 + 8 * pair[ch];
                want.push_back({blk + r.first, 0x11111111, true});
                want.push_back({blk + r.first + 4, 0x22222222, true});
            }
        EXPECT_EQ(ext_phy_rig::phy_writes(), want);
    }
    /* No register base or no record: nothing. */
    ctx none(0);
    uint8_t req[12] = {};
    hw_ext::log_clear();
    phyFemCtrlWords_lumox(none.p(), req);
    ctx c;
    phyFemCtrlWords_lumox(c.p(), nullptr);
    EXPECT_TRUE(hw_ext::log().empty());
}

TEST_F(PhyFem, ChipVersionByEnvironment)
{
    struct row {
        uint32_t env;
        uint32_t rc;
        uint32_t f[4];
    };
    hw_ext::phy_chip_version_set(0x5ABC3D4Eu);
    const row rows[] = {
        {1, 0, {0, 0, 0, 0}},
        {2, 1, {4, 35, 1, 0}},
        {3, 1, {5, 0xABC, 0xD, 0x4}},
        {0, 1, {5, 0xABC, 0xD, 0x4}}, /* unknown is taken as silicon */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.env);
        uint8_t w[4];
        lxWr32(w, r.env);
        ASSERT_EQ(phySetParam_lumox(3, w), 1u);
        ctx c;
        alignas(4) uint8_t raw[17];
        uint8_t *out = raw + 1;
        memset(raw, 0xFF, sizeof raw);
        EXPECT_EQ(phyGetChipVersionApi_lumox(c.p(), out), r.rc);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(lxRd32(out + 4 * i), r.f[i]) << i;
    }
    ctx c;
    uint8_t out[16];
    EXPECT_EQ(phyGetChipVersionApi_lumox(nullptr, out), 0u);
    EXPECT_EQ(phyGetChipVersionApi_lumox(c.p(), nullptr), 0u);
}

TEST_F(PhyFem, BoardFlagsComeFromTheBoardBlock)
{
    static uint8_t block[0x300];
    block[0x2A6] = 0x5A;
    ctx c;
    EXPECT_EQ(phyBoardCfgFlags_lumox(c.p()), 0u);
    lxWr32(c.p()->boardCfg, (uint32_t)(uintptr_t)block);
    EXPECT_EQ(phyBoardCfgFlags_lumox(c.p()), 0x5Au);
    EXPECT_EQ(phyBoardCfgFlags_lumox(nullptr), 0u);
}

}  // namespace ext_phy_fem
