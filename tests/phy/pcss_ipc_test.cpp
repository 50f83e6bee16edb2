// PCSS 0's rings against the M3 model: the set-up's area and headers, the
// ring operations with the header words the M3 may have spoiled, the
// PHY-error command through the doorbell, and the ring interrupt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/phydev.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/pcss_ring_rig.h"

namespace {

using pcss_ring_rig::Rig;

class PcssRings : public Rig {};

struct setup_case {
    uint32_t band_mask;
    std::vector<uint32_t> rings; /* the rings created, with their configured counts */
    std::vector<uint32_t> counts;
};
const setup_case kSetups[] = {
    {0x1, {0, 5, 8, 9, 11, 12, 13, 14}, {1, 16, 16, 48, 8, 8, 8, 16}},
    {0x3, {0, 2, 5, 8, 9, 11, 12, 13, 14}, {1, 24, 16, 16, 48, 8, 8, 8, 16}},
};

TEST_F(PcssRings, SetUpClearsTheAreaAndCarvesTheRingsOfTheBandMask)
{
    for (const setup_case &c : kSetups) {
        SCOPED_TRACE("band mask " + std::to_string(c.band_mask));
        for (uint32_t off = 0; off < PHY_PCSS_RINGSET_BYTES; off += 4)
            hw_pcss_ipc::set_word(off, 0xA5A5A5A5u);
        phyrf_pcss_ipc_reset();
        ASSERT_EQ(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, c.band_mask), c.rings.size());
        EXPECT_EQ(hw_pcss_ipc::word(0), c.rings.size());
        for (uint32_t r = 0; r < 15; r++)
            EXPECT_EQ(hw_pcss_ipc::word(4 + 4 * r), 0u) << "flag of ring " << r;
        uint32_t cursor = 128; /* the headers follow the tables in ring order */
        for (size_t i = 0; i < c.rings.size(); i++) {
            const uint32_t r = c.rings[i];
            SCOPED_TRACE("ring " + std::to_string(r));
            ASSERT_EQ(hdr(r), cursor);
            const uint32_t at = PHY_PCSS_RINGSET_OFF + cursor;
            EXPECT_EQ(header(r),
                      (std::vector<uint32_t>{
                          at + 40, 8, c.counts[i] + 1, 0, 0, 0, 0, 0, PHY0_BASE, r == 0 || r == 2 ? 1u : 0u}))
                << "state 1 on the command ring and on a ring its buffers were written to";
            cursor += 40 + (c.counts[i] + 1) * 8;
        }
        EXPECT_LE(cursor, PHY_PCSS_RINGSET_BYTES);
        for (uint32_t r : {1u, 3u, 4u, 6u, 7u, 10u})
            EXPECT_EQ(hdr(r), 0u) << "ring " << r;
        if (c.band_mask & 2u)
            continue;
        EXPECT_EQ(hdr(2), 0u);
    }
}

TEST_F(PcssRings, RingZeroHeaderBytes)
{
    ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    /* At area byte 128: array at phyBase + 0x4D8, 8-byte elements, 2 of
     * them, indices 0, the base, state 1. */
    const uint8_t want[40] = {0xD8, 0x04, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0,
                              0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < 10; i++)
        for (uint32_t b = 0; b < 4; b++)
            got.push_back((uint8_t)(hw_pcss_ipc::word(128 + 4 * i) >> (8 * b)));
    std::vector<uint8_t> exp(want, want + 40);
    for (uint32_t b = 0; b < 4; b++)
        exp[32 + b] = (uint8_t)(PHY0_BASE >> (8 * b));
    exp[36] = 1;
    EXPECT_EQ(got, exp);
}

TEST_F(PcssRings, BufferRingElementsNameConsecutiveBuffersWithTheMark)
{
    ASSERT_EQ(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x3), 9u);
    const uint32_t arr = header(2)[0] - PHY_PCSS_RINGSET_OFF;
    const uint64_t e0 = (uint64_t)hw_pcss_ipc::word(arr + 4) << 32 | hw_pcss_ipc::word(arr);
    EXPECT_EQ(e0 >> 37 & 1u, 1u);
    const uint64_t bus = e0 & ~(1ull << 37);
    EXPECT_GE(bus, pcss_ring_rig::kArenaBus);
    EXPECT_LT(bus, pcss_ring_rig::kArenaBus + pcss_ring_rig::kArenaBytes);
    for (uint32_t k = 0; k < 25; k++) {
        const uint64_t e = (uint64_t)hw_pcss_ipc::word(arr + 8 * k + 4) << 32 | hw_pcss_ipc::word(arr + 8 * k);
        EXPECT_EQ(e, e0 + k * 0x830ull) << "element " << k;
    }
    EXPECT_EQ(header(2)[3], 0u) << "the block write of every element wraps the produced index";
    EXPECT_EQ(header(2)[9], 1u) << "the block write sets the state";
    EXPECT_EQ(header(5)[0] - PHY_PCSS_RINGSET_OFF, hdr(5) + 40);
}

TEST_F(PcssRings, ReserveGrantsTheFreeElementsAndReadOfAnEmptyRingGivesNone)
{
    ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    uint32_t n = 4;
    const uint32_t e = phyrf_pcss_ipc_reserve(&phy_, 0, &n);
    EXPECT_EQ(n, 1u) << "two elements keep one free";
    EXPECT_EQ(e, PHY0_BASE + PHY_PCSS_RINGSET_OFF + 128 + 40);
    n = 4;
    EXPECT_EQ(phyrf_pcss_ipc_reserve(&phy_, 0, &n), 0u);
    EXPECT_EQ(n, 0u);
    n = 4;
    EXPECT_EQ(phyrf_pcss_ipc_read(&phy_, 8, &n), 0u);
    EXPECT_EQ(n, 0u);
    n = 4;
    EXPECT_EQ(phyrf_pcss_ipc_read(&phy_, 3, &n), 0u) << "ring 3 is never set up";
    EXPECT_EQ(n, 0u);
    /* A read takes what is produced, up to the ring's end. */
    const uint64_t els[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    phyrf_pcss_ipc_set_read(&phy_, 5, 14);
    hw_pcss_ipc::set_word(hdr(5) + 4 * 5, 14); /* consumed */
    hw_pcss_ipc::set_word(hdr(5) + 4 * 3, 14); /* produced */
    ASSERT_EQ(phyrf_pcss_ipc_write_block(&phy_, 5, els, 5), 1u);
    n = 8;
    const uint32_t r = phyrf_pcss_ipc_read(&phy_, 5, &n);
    EXPECT_EQ(n, 3u) << "elements 14-16, then the wrap";
    EXPECT_EQ(phyrf_pcss_ipc_elem_get(r), 1u);
    n = 8;
    EXPECT_NE(phyrf_pcss_ipc_read(&phy_, 5, &n), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(phyrf_pcss_ipc_write_block(&phy_, 5, els, 17), 1u);
    uint64_t big[18] = {};
    EXPECT_EQ(phyrf_pcss_ipc_write_block(&phy_, 5, big, 18), 0u) << "more than the ring holds";
}

/* Header words the M3 left spoiled: the ring is invalid and nothing moves. */
struct spoil_case {
    const char *what;
    uint32_t word; /* header word, or 10 for the table's header offset */
    uint32_t value;
};
const spoil_case kSpoils[] = {
    {"count 0", 2, 0},
    {"count past the area", 2, 0x10000},
    {"produced at the count", 3, 17},
    {"reserved past the count", 4, 0xFFFFFFFF},
    {"consumed past the count", 5, 40},
    {"read past the count", 6, 17},
    {"element size 4", 1, 4},
    {"array below the area", 0, 0},
    {"array past the area", 0, 0xC28},
    {"base elsewhere", 8, 0},
    {"header outside the area", 10, 0x2000},
    {"header at the area's last bytes", 10, PHY_PCSS_RINGSET_OFF + PHY_PCSS_RINGSET_BYTES - 8},
};

TEST_F(PcssRings, SpoiledHeadersMakeEveryOperationDoNothing)
{
    for (const spoil_case &c : kSpoils) {
        SCOPED_TRACE(c.what);
        phyrf_pcss_ipc_reset();
        ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
        if (c.word == 10)
            hw_pcss_ipc::set_word(PHY_PCSS_HDR_TABLE_OFF + 4 * 5, c.value);
        else
            hw_pcss_ipc::set_word(hdr(5) + 4 * c.word, c.value);
        const std::vector<uint32_t> before = area();
        uint32_t n = 4;
        EXPECT_EQ(phyrf_pcss_ipc_reserve(&phy_, 5, &n), 0u);
        EXPECT_EQ(n, 0u);
        n = 4;
        EXPECT_EQ(phyrf_pcss_ipc_read(&phy_, 5, &n), 0u);
        EXPECT_EQ(n, 0u);
        phyrf_pcss_ipc_commit(&phy_, 5, 1, 0);
        phyrf_pcss_ipc_release(&phy_, 5, 1);
        const uint64_t el[2] = {1, 2};
        EXPECT_EQ(phyrf_pcss_ipc_write_block(&phy_, 5, el, 2), 0u);
        uint64_t out[17];
        EXPECT_EQ(phyrf_pcss_ipc_drain(&phy_, 5, out, 17), 0u);
        EXPECT_EQ(phyrf_pcss_ipc_index(&phy_, 5, PHYRF_PCSS_IDX_COUNT), 0u);
        EXPECT_EQ(area(), before);
        EXPECT_EQ(phyrf_pcss_ipc_debug_get()->invalid, 7u) << "each of the seven operations refused";
    }
}

TEST_F(PcssRings, AnotherPcssOrNoSetUpReachesNothing)
{
    uint32_t n = 1;
    EXPECT_EQ(phyrf_pcss_ipc_reserve(&phy_, 0, &n), 0u) << "not set up";
    ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    phyrf_phy_ctx other = phy_;
    other.phy_id = 1;
    EXPECT_EQ(phyrf_pcss_ipc_setup(&other, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    n = 1;
    EXPECT_EQ(phyrf_pcss_ipc_reserve(&other, 0, &n), 0u);
    EXPECT_EQ(PhyErrorCommand(&other, 2, 1, 1), 0u);
    EXPECT_EQ(PhyErrorCommand(nullptr, 2, 1, 1), 0u);
    EXPECT_EQ(hw_pcss_ipc::doorbells(), 0u);
}

struct cmd_case {
    uint32_t type, param;
    uint64_t element;
};
const cmd_case kCmds[] = {
    {2, 0x1234, 0x0000FFFF00123402ull},
    {5, 0x1234, 0x0000000000000005ull},
    {0x102, 7, 0x0000FFFF00000702ull}, /* the type is its low byte */
};

TEST_F(PcssRings, PhyErrorCommandRingsTheDoorbellAndWaitsForTheM3)
{
    ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    std::vector<uint64_t> want;
    for (const cmd_case &c : kCmds) {
        EXPECT_EQ(PhyErrorCommand(&phy_, c.type, c.param, 1), 1u);
        want.push_back(c.element);
    }
    EXPECT_EQ(hw_pcss_ipc::commands(), want);
    EXPECT_EQ(hw_pcss_ipc::doorbells(), 3u);
    EXPECT_EQ(phyrf_pcss_ipc_debug_get()->ring_counter, 0u);
}

TEST_F(PcssRings, PhyErrorCommandGivesUpWhenTheM3NeverConsumes)
{
    ASSERT_NE(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x1), 0u);
    hw_pcss_ipc::hold_doorbell(true);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(PhyErrorCommand(&phy_, 2, 9, 1), 0u);
    EXPECT_EQ(log_records::of(seq, "PhyErrorCommand: Ucode hasn't consumed the events").size(), 1u);
    EXPECT_EQ(phyrf_pcss_ipc_debug_get()->ring_counter, 1u) << "the pending count";
    EXPECT_EQ(PhyErrorCommand(&phy_, 2, 9, 0), 0u) << "no free element while one is pending";
    EXPECT_EQ(hw_pcss_ipc::doorbells(), 1u);
    hw_pcss_ipc::hold_doorbell(false);
    EXPECT_EQ(hw_pcss_ipc::commands().size(), 0u);
}

struct ps_case {
    uint8_t state; /* the PHY's sleep state byte */
    bool signalled;
};
const ps_case kPsStates[] = {{0x00, true}, {0x80, false}, {0x81, true}, {0x01, true}};

TEST_F(PcssRings, RingInterruptRaisesTheConfiguredBitOfRingsWithElementsOutsidePowerSave)
{
    ASSERT_EQ(phyrf_pcss_ipc_setup(&phy_, PHY_PCSS_RINGSET_OFF, 0x3), 9u);
    static cmnos_thread_blk rt;
    rt.sig = &rt.sig_obj;
    phyrf_pcss_ipc_irq_cfg_set(&phy_, 2, &rt, 16);
    phyrf_pcss_ipc_irq_cfg_set(&phy_, 5, &rt, 17);
    cmnos_thread_blk *got = nullptr;
    uint32_t bit = 0;
    ASSERT_EQ(phyrf_pcss_ipc_irq_cfg_get(&phy_, 2, &got, &bit), 1u);
    EXPECT_EQ(got, &rt);
    EXPECT_EQ(bit, 16u);
    rt.sig_obj.bits = 0;
    EXPECT_EQ(PcssIpcRingIRQHandler(&phy_), 0u) << "no ring has elements";
    ASSERT_TRUE(hw_pcss_ipc::produce(2, std::vector<uint8_t>(44, 0), PHYRF_PCSS_IPC_BUF_BYTES));
    const uint8_t saved = hcaChipSleepState;
    for (const ps_case &c : kPsStates) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        hcaChipSleepState = c.state;
        rt.sig_obj.bits = 0;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(PcssIpcRingIRQHandler(&phy_), c.signalled ? 1u : 0u);
        EXPECT_EQ(rt.sig_obj.bits, c.signalled ? 1ull << 16 : 0u) << "ring 5 is empty";
        EXPECT_EQ(log_records::of(seq, "PcssIpcRingIRQHandler: PS Mode, ignoring IPC Ring IRQ! phyId:%d"),
                  c.signalled ? std::vector<std::vector<uint32_t>>{} : std::vector<std::vector<uint32_t>>{{0}});
    }
    hcaChipSleepState = saved;
}

TEST_F(PcssRings, TheIpcInterruptRaisesItsPcsssBitOnItsThreadOutsidePowerSave)
{
    static cmnos_thread_blk rt;
    rt.sig = &rt.sig_obj;
    rt.thread_id = CMNOS_THREAD_MAX_THREADS; /* no signal table of its own */
    phyrf_pcss_ipc_ipc_signal_set(0, &rt, 19);
    phyrf_pcss_ipc_ipc_signal_set(1, &rt, 20);
    struct ipc_case {
        const char *what;
        uint32_t irq;
        uint8_t sleep;
        uint64_t bits;
        bool ps_log;
    };
    const ipc_case cases[] = {
        {"PCSS 0", 38, 0x00, 1ull << 19, false},
        {"PCSS 1", 42, 0x00, 1ull << 20, false},
        {"the ring interrupt is not the IPC one", 39, 0x00, 0, false},
        {"power save", 38, 0x80, 0, true},
        {"awake with bit 0", 38, 0x81, 1ull << 19, false},
    };
    const uint8_t saved = hcaChipSleepState;
    for (const ipc_case &c : cases) {
        SCOPED_TRACE(c.what);
        hcaChipSleepState = c.sleep;
        rt.sig_obj.bits = 0;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(PcssIpcIRQHandler(c.irq), c.bits != 0 ? 1u : 0u);
        EXPECT_EQ(rt.sig_obj.bits, c.bits);
        EXPECT_EQ(log_records::of(seq, "PcssIpcIRQHandler: PS Mode, ignoring IPC IRQ! phyId:%d").size(),
                  c.ps_log ? 1u : 0u);
    }
    hcaChipSleepState = saved;
    /* A PCSS whose IPC bit is 255 raises nothing. */
    phyrf_pcss_ipc_ipc_signal_set(0, &rt, PHYRF_PCSS_IPC_NO_BIT);
    rt.sig_obj.bits = 0;
    EXPECT_EQ(PcssIpcIRQHandler(38), 0u);
    EXPECT_EQ(rt.sig_obj.bits, 0u);
    EXPECT_EQ(phyrf_pcss_ipc_irq_number(2), PHYRF_PCSS_IPC_IRQ_NONE);
}

/* The pcssIf commands through the baseband's routing. */
class PcssIfCmds : public Rig {
protected:
    void SetUp() override
    {
        Rig::SetUp();
        hca_rig::components_lay();
    }
    void TearDown() override
    {
        hca_rig::components_lay();
        Rig::TearDown();
    }
    static HcaHwComponentBbBase_pcssIf *pcssIf()
    {
        return static_cast<HcaHwComponentBbBase_pcssIf *>(
            static_cast<HcaHwComponentBbSarpa_Lumo *>(hcaComponentTable[HCA_COMP_BB])->pcssIf);
    }
};

TEST_F(PcssIfCmds, RingCommandsReachTheRingsAndEmptyOrUnknownOnesDoNothing)
{
    ASSERT_NE(pcssIf(), nullptr);
    uint32_t start[2] = {hcaPtrWord(&phy_), 0x3};
    EXPECT_EQ(hcaBbSend(0x1120, start, 2), 9u) << "the start-up sets the rings up";
    uint32_t cmd[4] = {hcaPtrWord(&phy_), 2, 0x55, 1};
    EXPECT_EQ(hcaBbSend(0x1123, cmd, 4), 1u);
    EXPECT_EQ(hw_pcss_ipc::commands(), (std::vector<uint64_t>{0x0000FFFF00005502ull}));
    uint32_t n = 4;
    uint32_t rsv[3] = {hcaPtrWord(&phy_), 5, hcaPtrWord(&n)};
    EXPECT_NE(hcaBbSend(0x1106, rsv, 3), 0u);
    EXPECT_EQ(n, 4u);
    uint32_t idx[2] = {hcaPtrWord(&phy_), 5};
    EXPECT_EQ(hcaBbSend(0x111A, idx, 2), 4u) << "the reserved index";
    const std::vector<uint32_t> before = area();
    struct row {
        uint32_t id;
        uint32_t answer;
    } rows[] = {{0x1121, 0}, {0x1103, 0}, {0x1102, 0}, {0x1127, HCA_CMD_UNKNOWN}, {0x1180, HCA_CMD_UNKNOWN}};
    for (const row &r : rows) {
        uint32_t a[4] = {hcaPtrWord(&phy_), 5, 1, 1};
        EXPECT_EQ(hcaBbSend(r.id, a, 4), r.answer) << std::hex << r.id;
    }
    EXPECT_EQ(area(), before);
}

TEST_F(PcssIfCmds, WithoutThePcssLinkEveryCommandAnswersZero)
{
    ASSERT_NE(pcssIf(), nullptr);
    HcaHwComponentBbBase_pcss *link = pcssIf()->pcss;
    pcssIf()->pcss = nullptr;
    for (uint32_t id : {0x1120u, 0x1123u, 0x1106u, 0x1114u, 0x1110u, 0x1115u, 0x1116u, 0x1122u, 0x1126u, 0x111Du}) {
        uint32_t n = 1;
        uint32_t a[4] = {hcaPtrWord(&phy_), 0x3, hcaPtrWord(&n), 0};
        EXPECT_EQ(hcaBbSend(id, a, 4), 0u) << std::hex << id;
    }
    pcssIf()->pcss = link;
    EXPECT_EQ(phyrf_pcss_ipc_area(&phy_), 0u) << "nothing was set up";
    EXPECT_EQ(hw_pcss_ipc::doorbells(), 0u);
}

/* The chip operations behind the M3 commands run on the 2.4 GHz band's
 * operation switch. */
class PcssIfM3 : public PcssIfCmds {
protected:
    void SetUp() override
    {
        PcssIfCmds::SetUp();
        saved_band_ = kora_thread_ucb()[KORA_UCB_BAND];
        kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
    }
    void TearDown() override
    {
        kora_ucb_set(KORA_UCB_BAND, saved_band_);
        PcssIfCmds::TearDown();
    }
    uint32_t saved_band_ = 0;
};

TEST_F(PcssIfM3, TheAssertReportLogsTheThirtyTwoBytesFourARecord)
{
    const char text[33] = "PCSS assert: m3_main.c line 42!!";
    for (uint32_t i = 0; i < 32; i += 4)
        hwio_write(PHY0_BASE + 0x1388 + i,
                   (uint32_t)(uint8_t)text[i] | (uint32_t)(uint8_t)text[i + 1] << 8 |
                       (uint32_t)(uint8_t)text[i + 2] << 16 | (uint32_t)(uint8_t)text[i + 3] << 24);
    const uint32_t seq = log_records::mark();
    uint32_t a[1] = {hcaPtrWord(&phy_)};
    EXPECT_EQ(hcaBbSend(0x1117, a, 1), 0u);
    EXPECT_EQ(log_records::of(seq, "PHY M3 Assert for PHY : %d\n"), (std::vector<std::vector<uint32_t>>{{0}}));
    std::vector<std::vector<uint32_t>> want;
    for (uint32_t i = 0; i < 32; i += 4)
        want.push_back({(uint32_t)(uint8_t)text[i],
                        (uint32_t)(uint8_t)text[i + 1],
                        (uint32_t)(uint8_t)text[i + 2],
                        (uint32_t)(uint8_t)text[i + 3]});
    EXPECT_EQ(log_records::of(seq, "%c%c%c%c"), want);
}

TEST_F(PcssIfM3, TheAssertReportPrintsTheTextOnTheConsoleUpToItsEndOrThirtyTwoBytes)
{
    struct print_case {
        const char *what;
        uint8_t text[32];
        const char *line;
    };
    const print_case cases[] = {
        {"terminated", "m3 wdog", "PHY M3 Assert for PHY: 0: error_message:m3 wdog\n"},
        {"no terminator",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
          'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v'},
         "PHY M3 Assert for PHY: 0: error_message:0123456789abcdefghijklmnopqrstuv\n"},
        {"empty", {}, "PHY M3 Assert for PHY: 0: error_message:\n"},
    };
    for (const print_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 32; i += 4)
            hwio_write(PHY0_BASE + 0x1388 + i,
                       (uint32_t)c.text[i] | (uint32_t)c.text[i + 1] << 8 | (uint32_t)c.text[i + 2] << 16 |
                           (uint32_t)c.text[i + 3] << 24);
        /* The word after the text is not part of it. */
        hwio_write(PHY0_BASE + 0x1388 + 32, 0x21212121u);
        uint32_t a[1] = {hcaPtrWord(&phy_)};
        testing::internal::CaptureStdout();
        const uint32_t rc = hcaBbSend(0x1117, a, 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(PcssIfM3, AWarmResetIsReadClearedCountedAndMarkedPending)
{
    hwio_write(PHY0_BASE + 0xC60, 1);
    const uint32_t seq = log_records::mark();
    uint32_t a[1] = {hcaPtrWord(&phy_)};
    EXPECT_EQ(hcaBbSend(0x110F, a, 1), 1u);
    EXPECT_EQ(hwio_read(PHY0_BASE + 0xC60), 0u) << "the status is cleared";
    EXPECT_EQ(hcaBbSend(0x110F, a, 1), 0u);
    const auto recs =
        log_records::of(seq, "Pcss M3 Warm Reset Reason: %d, Reset Counter: %d isReset: %d warmResetPending: %d");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0][2], 1u);
    EXPECT_EQ(recs[0][3], 1u);
    EXPECT_EQ(recs[1][1], recs[0][1] + 1) << "the reason's counter counts every read";
    EXPECT_EQ(recs[1][2], 0u);
    EXPECT_EQ(recs[1][3], 1u) << "the warm reset stays pending";
}

/* The registers a test of the chip operations writes, given back after it. */
class PcssIfChipOps : public PcssIfM3 {
protected:
    static constexpr uint32_t kRegs[] = {0x4F6E4u, 0x4F6F0u, 0x10DCu, 0x48010u, 0xC40u, 0x48018u, 0x48030u};
    void SetUp() override
    {
        PcssIfM3::SetUp();
        for (uint32_t r : kRegs)
            saved_.push_back(hwio_read(PHY0_BASE + r));
        saved_sleep_ = hcaChipSleepState;
    }
    void TearDown() override
    {
        hcaChipSleepState = saved_sleep_;
        for (size_t i = 0; i < saved_.size(); i++)
            hwio_write(PHY0_BASE + kRegs[i], saved_[i]);
        PcssIfM3::TearDown();
    }
    uint32_t send(uint32_t id, std::vector<uint32_t> args)
    {
        args.insert(args.begin(), hcaPtrWord(&phy_));
        return hcaBbSend(id, args.data(), (uint32_t)args.size());
    }
    std::vector<uint32_t> saved_;
    uint8_t saved_sleep_ = 0;
};

TEST_F(PcssIfChipOps, TheVersionIsLoggedAsBranchAndBuild)
{
    hwio_write(PHY0_BASE + 0x4F6E4u, 0x00070123u);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(send(0x1110, {}), 0u);
    EXPECT_EQ(log_records::of(seq, "PCSS Version : Branch = %d, Build ID = %d "),
              (std::vector<std::vector<uint32_t>>{{7, 0x123}}));
}

TEST_F(PcssIfChipOps, VregQueryAnswersForTheServedSetAndAWriteReachesTheEnableBit)
{
    struct vreg_case {
        const char *what;
        uint32_t id, set, value, status;
        uint32_t answer;
        uint32_t bit5; /* of 0x10DC after the command */
    };
    const vreg_case cases[] = {
        {"query, served", 0x1115, 0x40, 0, 1u << 5, 1, 0},
        {"query, not served", 0x1115, 0x40, 0, 0, 0, 0},
        {"query of another set", 0x1115, 4, 0, 1u << 5, 0, 0},
        {"write 1", 0x1116, 0x40, 1, 0, 1, 1},
        {"write 0", 0x1116, 0x40, 0, 0, 1, 0},
        {"write to another set", 0x1116, 0x20, 1, 0, 0, 0},
    };
    for (const vreg_case &c : cases) {
        SCOPED_TRACE(c.what);
        hwio_write(PHY0_BASE + 0x4F6F0u, c.status);
        hwio_write(PHY0_BASE + 0x10DCu, 0);
        EXPECT_EQ(send(c.id, {c.set, c.value}), c.answer);
        EXPECT_EQ(hwio_read(PHY0_BASE + 0x10DCu) >> 5 & 1u, c.bit5);
    }
    /* The PHY/RF layer's query goes through the same command. */
    hwio_write(PHY0_BASE + 0x4F6F0u, 1u << 5);
    EXPECT_EQ(phyrf_BbPcssIfCmd1115_k1(&phy_, 0x40), 1u);
    EXPECT_EQ(phyrf_BbPcssIfCmd1115_k1(&phy_, 4), 0u);
}

TEST_F(PcssIfChipOps, M3StartRunsTheClockStartOnlyWhenTheM3IsNotRunning)
{
    struct start_case {
        uint32_t ctrl, boot;
        bool started;
    };
    for (const start_case c : {start_case{3, 0x21, false}, start_case{0, 0, true}, start_case{3, 0, true}}) {
        SCOPED_TRACE(c.ctrl * 256 + c.boot);
        hwio_write(PHY0_BASE + 0x48010u, c.ctrl);
        hwio_write(PHY0_BASE + 0xC40u, c.boot);
        hwio_write(PHY0_BASE + 0x48018u, 0);
        EXPECT_EQ(send(0x1122, {0}), 1u);
        EXPECT_EQ(hwio_read(PHY0_BASE + 0x48018u) & 3u, c.started ? 1u : 0u) << "the clock select";
        EXPECT_EQ(hwio_read(PHY0_BASE + 0x48010u), c.started ? (c.ctrl | 1u) : c.ctrl);
    }
    /* The start-up starts the M3 before it sets the rings up. */
    hwio_write(PHY0_BASE + 0x48010u, 0);
    EXPECT_EQ(send(0x1120, {0x1}), 8u);
    EXPECT_EQ(hwio_read(PHY0_BASE + 0x48010u) & 1u, 1u);
}

TEST_F(PcssIfChipOps, TheDoorbellAndTheInterruptConfigurationReachTheirTargets)
{
    const uint32_t before = hw_pcss_ipc::doorbells();
    EXPECT_EQ(send(0x1126, {}), 0u);
    EXPECT_EQ(hw_pcss_ipc::doorbells(), before + 1);
    static cmnos_thread_blk thread_blk;
    cmnos_thread_blk *rt = &thread_blk;
    EXPECT_EQ(send(0x110D, {9, hcaPtrWord(rt), 19}), 0u);
    uint32_t thread = 0, bit = 0;
    EXPECT_EQ(send(0x110C, {9, hcaPtrWord(&thread), hcaPtrWord(&bit)}), 1u);
    EXPECT_EQ(thread, hcaPtrWord(rt));
    EXPECT_EQ(bit, 19u);
    EXPECT_EQ(send(0x110C, {PHYRF_PCSS_IPC_RINGS, hcaPtrWord(&thread), hcaPtrWord(&bit)}), 0u) << "no such ring";
    EXPECT_EQ(send(0x110D, {9, 0, 0}), 0u);
}

TEST_F(PcssIfChipOps, TheBeaconRssiIsRefusedWhileThePhySleeps)
{
    for (const uint8_t state : {(uint8_t)HCA_SLEEP_HW_DTIM, (uint8_t)0}) {
        SCOPED_TRACE(state);
        hcaChipSleepState = state;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(send(0x111F, {}), 0u);
        EXPECT_EQ(log_records::of(
                      seq, "Sarpa_pcss::WriteBeaconRssiValueToVreg: Error Cannot Access Register in Sleep, return")
                      .size(),
                  state == HCA_SLEEP_HW_DTIM ? 1u : 0u);
    }
}

TEST_F(PcssIfChipOps, TheAssertReportIntoABufferLogsOnlyTheBuffersBytes)
{
    struct buf_case {
        uint32_t size;
    };
    for (const buf_case c : {buf_case{32}, buf_case{6}}) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> buf(c.size);
        for (uint32_t i = 0; i < c.size; i++)
            buf[i] = (uint8_t)('a' + i % 26);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(send(0x111D, {hcaPtrWord(buf.data()), c.size}), 0u);
        EXPECT_EQ(log_records::of(seq, "PHY M3 Assert for PHY : %d\n").size(), 1u);
        const auto recs = log_records::of(seq, "%c%c%c%c");
        ASSERT_EQ(recs.size(), 8u);
        for (uint32_t i = 0; i < 32; i++)
            EXPECT_EQ(recs[i / 4][i % 4], i < c.size ? (uint32_t)buf[i] : 0u) << i;
    }
}

}  // namespace
