// The combined FDMT calibration through phyPdlCalRun kind 14: the model's
// FDMT block measures the played waveform through an impaired loopback,
// and the run finds the delay and the image rejection from it; the
// semaphore, the chain mask, the class's programming, the correction
// words and the commands over the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hw/hw_phy_cal.h"
#include "hw/hw_phy_regs.h"
#include "phy/phycal.h"
#include "phy/phycal_fdmt_wave.h"
#include "tests/support/phycal_rig.h"

using phycal_rig::B;
using phycal_rig::cal_input;
using phycal_rig::reg;
using phycal_rig::set_reg;

namespace {

// The tests run the calibration against a register model and judge it by what it leaves behind:
// register values, the write log, the debug log records and the count of recipes started. A test
// first puts registers and the PHY input in place and describes the loopback by its delay and
// image level. It then takes a log mark and calls phyPdlCalRun, either through run() or with a
// record of its own. The mark has to come before the run, since the log queries take it as their
// starting point. Where writes are counted over a whole run, the write log is cleared after the
// presets for the same reason.
constexpr uint32_t TXIQ = 0x2A6D28u, RXIQ = 0x2A73F0u, TXCL = 0x2A6C28u;
constexpr const char *kRsb = "Z9_FDMT: eng%dRun%d: rsbEst10(db) = %ld,\tsigPwr=%ld,\timgPwr=%ld, isRxCoeffUsed=%d";

class Fdmt : public phycal_rig::fixture {
protected:
    // Tests change bandwidth, chain mask, mode or power mask here before they run. GoogleTest
    // builds a new fixture object for each test, so a change lasts through the loops of one test
    // but does not reach the next one.
    phydev_rig::input in;
    void SetUp() override
    {
        // The base set-up goes first so that it cannot undo the two register values written after
        // it.
        phycal_rig::fixture::SetUp();
        set_reg(0x48000u, 1u << 5);  /* ADC rate field 1: 192-point DFT */
        set_reg(0x290220u, 1u << 9); /* one transmit gain */
    }
    // Command 1 calibrates, and no save record is passed. Tests that need more bytes in the
    // request build their own cal_input and call phyPdlCalRun directly, with command 2 to restore,
    // 8 to disable and 16 to save.
    uint32_t run(uint8_t cmd = 1)
    {
        cal_input fi(cmd);
        return phyPdlCalRun(in.p(), fi.p(), nullptr, 14);
    }
};

// The expected rejection is 1/eps squared in tenths of a dB: eps 0.01 gives 10000, which is 40 dB
// or 400, and eps 0.003 gives about 111111, which is 504. An eps of 0.3 gives about 11, or 104,
// which is too low to pass, so that run returns 0.
TEST_F(Fdmt, LoopbackDelayAndImageRejectionComeFromTheModelsMeasurement)
{
    phyCalDbgFlags = PHYCAL_DBG_FDMT;
    struct loop_case {
        double delay, eps;
        uint32_t rc;
        int32_t db10;
        // This is -eps times 256, rounded: -0.01 gives -2.56 and so -3, -0.003 gives -0.77 and so
        // -1. The failing case holds 0 here, but its row is not checked.
        int32_t centre; /* the centre tap of the correction row, Q8 */
    };
    for (const loop_case &c :
         {loop_case{23, 0.01, 1, 400, -3}, loop_case{31, 0.003, 1, 504, -1}, loop_case{23, 0.3, 0, 104, 0}}) {
        SCOPED_TRACE(c.eps);
        hw_phy_cal::install();
        hw_phy_cal::fdmt_loopback(c.delay, c.eps, 0, 64);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(run(), c.rc);
        const auto rsb = log_records::of(seq, kRsb);
        ASSERT_FALSE(rsb.empty());
        // Index 2 is the third value of the format, rsbEst10. Records hold unsigned words, hence
        // the cast, and the tolerance of 10 is 1 dB.
        EXPECT_NEAR((int32_t)rsb[0][2], c.db10, 10);
        if (c.rc == 1) {
            const auto win = log_records::of(seq, "Z9_FDMT: max_index=%d, offset=%d");
            ASSERT_FALSE(win.empty());
            EXPECT_EQ((int32_t)win[0][0], (int32_t)c.delay);
            // The offset is counted from a base delay of 20 samples: a delay of 23 gives 3 and 31
            // gives 11.
            EXPECT_EQ((int32_t)win[0][1], (int32_t)c.delay - 20);
            /* The transmit row of the gain removes the measured image:
             * -eps in the centre tap, eps in the extra value. */
            const uint32_t w0 = reg(TXIQ), w2 = reg(TXIQ + 8u);
            // Bits 17-25 hold a signed nine-bit value, the centre tap in word 0 and the extra
            // value in word 2, so both need sign extension before they are compared.
            EXPECT_EQ(cal_sext(w0 >> 17, 9), c.centre);
            EXPECT_EQ(cal_sext(w2 >> 17, 9), -c.centre);
            EXPECT_EQ(cal_sext(reg(RXIQ) >> 17, 9), c.centre);
        } else {
            EXPECT_FALSE(log_records::of(seq, "Z9_FDMT: eng%dRun%d fail !!!\n").empty());
        }
        EXPECT_EQ(phycal_rig::pdl_records(seq, "phyCombinedCal"), (std::vector<std::vector<uint32_t>>{{0, 1, c.rc}}));
        /* The run leaves calibration mode and frees the semaphore. */
        EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
        EXPECT_EQ(phycal_rig::writes_to(0x291BF0u).back(), 0u);
    }
}

// A position p and its mirror N - p stand for opposite frequencies. N is odd, so the mirror of an
// even position is odd, and tones on even positions leave their images on positions that should be
// silent. Position 2, for example, is bin 4 and its mirror 23 is bin -4.
TEST_F(Fdmt, TheWaveformCarriesThePlayedTonesAndNoImages)
{
    /* The playback memory the model measures: power at the even positions
     * only. */
    hw_phy_cal::fdmt_loopback(0, 0, 0, 1);
    run();
    std::vector<double> re(192), im(192);
    for (uint32_t n = 0; n < 192; n++) {
        uint32_t e[2];
        hw_phy_regs::cap_entry(0, n, e);
        // A capture entry packs the real part in the low half and the imaginary part in the high
        // half. The int16_t cast restores the sign.
        re[n] = (int16_t)(e[0] & 0xFFFFu);
        im[n] = (int16_t)(e[0] >> 16);
    }
    // With 11 tones there are 25 positions. Positions 1 to 12 map to bins 2 to 24 and positions 13
    // to 24 to bins -24 to -2.
    const uint32_t T = 11, N = 2 * T + 3;
    for (uint32_t p = 1; p < N; p++) {
        const int32_t b = p <= T + 1 ? (int32_t)(2 * p) : -(int32_t)(2 * (N - p));
        double ar = 0, ai = 0;
        for (uint32_t n = 0; n < 192; n++) {
            const double th = -2 * M_PI * b * n / 192.0;
            ar += re[n] * std::cos(th) - im[n] * std::sin(th);
            ai += re[n] * std::sin(th) + im[n] * std::cos(th);
        }
        // Dividing by the 192 samples turns the sum into the tone's amplitude in sample units,
        // which is the scale of both limits below.
        const double mag = std::hypot(ar, ai) / 192.0;
        // Positions 2 to 22 are the 11 tones. Position 24 is even too but lies past the last tone,
        // so it has to be as quiet as the odd ones.
        if (p % 2 == 0 && p != N - 1)
            EXPECT_GT(mag, 1000.0) << p;
        else
            EXPECT_LT(mag, 20.0) << p;
    }
}

TEST_F(Fdmt, RefusedSemaphoreDisablesTheCalibration)
{
    hw_phy_cal::semaphore_grants(false);
    set_reg(TXIQ, 0x1234u);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(log_records::of(seq, "FDMT_HDL_DBG: Semaphore request failed!! Disabling FDMT cal!!").size(), 1u);
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    // The request is written first and the release follows although the grant was refused, so the
    // refused path must not skip the release.
    EXPECT_EQ(phycal_rig::writes_to(0x291BF0u), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
}

// An empty chain mask still counts as success: nothing is measured, yet the tables of both chains
// are written with identity rows, which are zero in the words checked here.
TEST_F(Fdmt, NoChainsMeansNoTriggerAndIdentityRows)
{
    in.in.rxChMask = 0;
    for (uint32_t c = 0; c < 2; c++) {
        // The presets sit in the last row of each table, row 15 for transmit and row 19 for
        // receive, so a loop that stops a row early leaves them behind.
        set_reg(TXIQ + c * 0x10000u + 16u * 15u, 0x77u);
        set_reg(RXIQ + c * 0x10000u + 16u * 19u + 12u, 0x88u);
    }
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    for (uint32_t c = 0; c < 2; c++) {
        EXPECT_EQ(reg(TXIQ + c * 0x10000u + 16u * 15u), 0u);
        EXPECT_EQ(reg(RXIQ + c * 0x10000u + 16u * 19u + 12u), 0u);
        // A row is four words, so 16 transmit rows take 64 writes and 20 receive rows take 80,
        // each word being written once.
        EXPECT_EQ(phycal_rig::writes_in(TXIQ + c * 0x10000u, 16 * 16), 64u);
        EXPECT_EQ(phycal_rig::writes_in(RXIQ + c * 0x10000u, 20 * 16), 80u);
    }
}

TEST_F(Fdmt, ThreeTwentyMegahertzProgramming)
{
    in.in.bwCode = 8;
    phyCalDbgFlags = PHYCAL_DBG_FDMT;
    const uint32_t seq = log_records::mark();
    run();
    EXPECT_EQ(reg(0x291AC4u) & 0xFFFu, 0x500u);
    // The result start address is stored halved in bits 12-21, while the tone start address in
    // bits 0-11 is stored as it is.
    EXPECT_EQ((reg(0x291AC4u) >> 12) & 0x3FFu, 0x560u / 2u);
    EXPECT_EQ(reg(0x291840u) & 0x7FFu, 1024u);
    EXPECT_EQ(reg(0x291BC0u) & 0xFFFFu, 3072u);
    EXPECT_EQ(phycal_rig::writes_to(0x291B24u).size(), 1536u);
    // Table entries are eight bytes apart. The second word of an entry is 1 for entries 11 to 21
    // and 0 for the rest of the 24.
    for (uint32_t n = 0; n < 24; n++)
        EXPECT_EQ(reg(0x293000u + 8u * (0x500u + n) + 4u), n >= 11 && n <= 21 ? 1u : 0u) << n;
    /* Tone word n: tone n in bits 0-23, the next tone less 2 on top. */
    EXPECT_EQ(reg(0x293000u + 8u * 0x500u), 1u << 24);
    // Entry 1 is tone 2 and entry 2 is tone 24, so the top byte of entry 1 is 24 - 2 = 22.
    EXPECT_EQ(reg(0x293000u + 8u * 0x501u), 2u | (22u << 24));
    EXPECT_EQ(reg(0x293000u + 8u * 0x502u), 24u | (46u << 24));
    EXPECT_EQ(reg(0x293000u + 8u * 0x516u), 504u);
    EXPECT_EQ(log_records::of(seq, "Calinfo setting for 1xOSR, TONE_IDX_START_ADDR = %d, DFT_RESULT_START_ADDR = %d"),
              (std::vector<std::vector<uint32_t>>{{0x500, 0x560}}));
}

TEST_F(Fdmt, RowAndCarrierLeakPacking)
{
    const int32_t re[8] = {1, -2, 3, -40, 50, -6, 7, -200}, im[8] = {-1, 2, -3, 40, -50, 6, -7, 0};
    uint32_t w[4];
    fdmtPackRow(re, im, w);
    // From bit 0 upwards, words 0 and 1 hold values 6, 5, 4 and 3 in fields of 5, 5, 7 and 9 bits,
    // real parts in word 0 and imaginary parts in word 1. In word 0 these are 7, -6, 50 and -40,
    // each in two's complement.
    EXPECT_EQ(w[0], 0x3B0CB47u);
    EXPECT_EQ(w[1], 0x5138D9u);
    // Words 2 and 3 use the same field widths for values 0, 1, 2 and 7. Word 2 thus holds 1, -2, 3
    // and, in bits 17-25, the extra value -200.
    EXPECT_EQ(w[2], 0x2700FC1u);
    EXPECT_EQ(w[3], 0x1F45Fu);
    struct cl_case {
        int32_t amp, phase;
        uint32_t word;
    };
    // Amplitude goes to bits 0-10 and phase to bits 16-26, each clamped to -1024..1023. So 2000
    // becomes 0x3FF and -2000 becomes 0x400, while -1 needs no clamping and fills its field as
    // 0x7FF.
    for (const cl_case &c : {cl_case{2000, -2000, 0x040003FFu},
                             cl_case{1023, -1024, 0x040003FFu},
                             cl_case{-1025, 1024, 0x03FF0400u},
                             cl_case{-1, 5, 0x000507FFu}})
        EXPECT_EQ(fdmtPackCl(c.amp, c.phase), c.word) << c.amp;
}

TEST_F(Fdmt, DisableByBitLeavesTablesOtherwiseZeroesThemAndKeepsEnables)
{
    for (uint8_t byBit : {1, 0}) {
        SCOPED_TRACE(byBit);
        // The presets are written again in each pass, because the pass before has cleared either
        // the enables or the tables.
        set_reg(0x2901A0u, 0xC1u);
        set_reg(0x2901B0u, 0x101u);
        set_reg(TXIQ, 0x1111u);
        set_reg(RXIQ, 0x2222u);
        set_reg(TXCL, 0x3333u);
        cal_input fi(8);
        // Byte 1 is a mask of tables, and 7 covers the transmit, receive and carrier leak tables
        // checked below. Byte 2 is the chain number, and byte 181 chooses between clearing enables
        // and zeroing tables.
        fi.byte(1, 7).byte(2, 0).byte(181, byBit);
        EXPECT_EQ(phyPdlCalRun(in.p(), fi.p(), nullptr, 14), 1u);
        EXPECT_EQ(reg(TXIQ), byBit ? 0x1111u : 0u);
        EXPECT_EQ(reg(RXIQ), byBit ? 0x2222u : 0u);
        EXPECT_EQ(reg(TXCL), byBit ? 0x3333u : 0u);
        EXPECT_EQ(reg(0x2901A0u), byBit ? 0u : 0xC1u);
        EXPECT_EQ(reg(0x2901B0u), byBit ? 0u : 0x101u);
    }
}

TEST_F(Fdmt, SaveAndRestoreThroughTheCallersStorageAndNullAddresses)
{
    // Each word encodes its own row and index, so a value that lands in the wrong place shows
    // where it came from.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t i = 0; i < 4; i++)
            set_reg(TXIQ + 16u * r + 4u * i, 0x100u * r + i);
    for (uint32_t i = 0; i < 8; i++)
        set_reg(TXCL + 4u * i, 0x50u + i);
    std::vector<uint32_t> lo(66), hi(66), cl(8), dc(32), map(64);
    uint8_t save[24] = {};
    // The record holds addresses as 32-bit words, so a buffer's address is narrowed when it is
    // stored. The word at offset 12 stays zero.
    phyWr32(save + 0, (uint32_t)(uintptr_t)dc.data());
    phyWr32(save + 4, (uint32_t)(uintptr_t)map.data());
    phyWr32(save + 8, (uint32_t)(uintptr_t)cl.data());
    phyWr32(save + 16, (uint32_t)(uintptr_t)lo.data());
    phyWr32(save + 20, (uint32_t)(uintptr_t)hi.data());
    cal_input sv(16);
    sv.byte(1, 1 | 4);
    EXPECT_EQ(phyPdlCalRun(in.p(), sv.p(), save, 14), 1u);
    // A row is split over two buffers: words 0 and 1 go to lo and words 2 and 3 to hi. Entry 7 of
    // each is therefore row 3, word 1 in lo and word 3 in hi.
    EXPECT_EQ(lo[2 * 3 + 1], 0x301u);
    EXPECT_EQ(hi[2 * 3 + 1], 0x303u);
    EXPECT_EQ(cl[7], 0x57u);
    /* A restore whose record carries no addresses writes nothing. */
    hw_model::write_log_clear();
    // All three tables are requested but their addresses are null. The call still returns 1, so a
    // caller cannot tell from the result that nothing was restored.
    cal_input none(2);
    none.byte(1, 7);
    EXPECT_EQ(phyPdlCalRun(in.p(), none.p(), nullptr, 14), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
    // Clearing the transmit rows makes sure that the values found after the restore came from the
    // buffers.
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t i = 0; i < 4; i++)
            set_reg(TXIQ + 16u * r + 4u * i, 0);
    cal_input rs(2);
    // A restore takes its addresses from the request itself, whereas the save took them from the
    // separate save record.
    rs.byte(1, 1 | 4).addr(140, lo.data()).addr(144, hi.data()).addr(116, cl.data()).addr(112, dc.data());
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), nullptr, 14), 1u);
    // Row 5, word 2 comes from hi[10], the first of that row's two words in the second buffer.
    EXPECT_EQ(reg(TXIQ + 16u * 5u + 8u), 0x502u);
    EXPECT_EQ(reg(TXCL + 4u * 3u), 0x53u);
    /* Another chain number writes nothing. */
    hw_model::write_log_clear();
    rs.byte(2, 2);
    EXPECT_EQ(phyPdlCalRun(in.p(), rs.p(), nullptr, 14), 1u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(Fdmt, FastSwitchClearsTheCarrierLeakTableWhereItIsProgrammed)
{
    uint8_t *raw = (uint8_t *)in.p();
    // The flag is set through its byte offset in the input structure, so this line depends on the
    // structure's layout.
    raw[22] = 1;
    for (uint32_t i = 0; i < 24; i++)
        set_reg(TXCL + 4u * i, 0xAAu);
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    run();
    // The 24 preset words form three blocks of eight. The middle one, from +0x20 to +0x3F, is
    // written, while the checked words of the first and last blocks keep their preset.
    EXPECT_EQ(reg(TXCL), 0xAAu);
    EXPECT_EQ(reg(TXCL + 0x40u), 0xAAu);
    EXPECT_EQ(reg(TXCL + 0x5Cu), 0xAAu);
    EXPECT_GE(phycal_rig::writes_in(TXCL + 0x20u, 0x20), 8u);
    EXPECT_EQ(phycal_rig::writes_in(TXCL + 0x40u, 0x20), 0u);
}

// With rate field 0 in this class and mode no DFT length can be derived. The run has to return
// before it starts a recipe, and with the calibration mode bit clear.
TEST_F(Fdmt, AnAdcRateFieldOfZeroFailsWithoutAShift)
{
    set_reg(0x48000u, 0);
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(log_records::of(seq, "FDMT: ADC rate %d gives no DFT length, cal failed").size(), 1u);
    EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
}

TEST_F(Fdmt, ReceivePassSkipsMapIndicesPastTheMap)
{
    set_reg(0x290220u, 2u << 9); /* two transmit gains: the receive pass runs */
    set_reg(0x2E0084u, 250u << 24);
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    phyCalDbgFlags = PHYCAL_DBG_FDMT;
    const uint32_t seq = log_records::mark();
    run();
    /* Every calibration gain maps past entry 255: no row is missed. */
    EXPECT_EQ(log_records::of(seq, "corrIdx[%3d] is NOT MissedIdx").size(), 20u);
}

}  // namespace

namespace {

/* The registers the run overrides for the measurement: each is back to
 * its value after the run, and each chain's RF register (outside the PHY
 * window, one per 0x4000) carries bits 11-12 while the recipe runs. */
TEST_F(Fdmt, TheRunPutsBackEveryRegisterItOverridesPerChain)
{
    struct saved_reg {
        uint32_t addr, value;
    };
    // The RF registers must stay first and in chain order, because the loop over the chains uses
    // regs[c] as the entry of chain c. The values differ from one another, so a restore that mixes
    // up two registers is noticed.
    const saved_reg regs[] = {
        {PHY_RF_CAL_REG(0), 0x00A50005u},
        {PHY_RF_CAL_REG(1), 0x5A000003u},
        {B + 0x2A0000u, 0x00000F01u},
        {B + 0x2B0000u, 0x00000E01u},
        {B + 0x290158u, 0x00C0FFE3u},
        {B + 0x290250u, 0x00041234u},
        {B + 0x291BA0u, 0x00000077u},
        {B + 0x291BC8u, 0x12340000u},
        {B + 0x291BCCu, 0x00001238u},
        {B + 0x2D4298u, 0x11001100u},
        {B + 0x2D42A0u, 0x00000022u},
        {B + 0x291BE0u, 0x00ABCDEFu},
    };
    /* The DAC clock register of chain 1 shares the RF block: untouched. */
    hw_model::poke(PHY_DAC_CLK_REG(1), 0x00000100u);
    // These are full addresses, not offsets as set_reg takes, because the RF registers lie outside
    // the PHY window.
    for (const saved_reg &r : regs)
        hw_model::poke(r.addr, r.value);
    in.in.rxChMask = 3;
    hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
    hw_model::write_log_clear();
    EXPECT_EQ(run(), 1u);
    for (uint32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        std::vector<uint32_t> w;
        for (const hw_model::hw_write &x : hw_model::write_log())
            if (x.addr == PHY_RF_CAL_REG(c))
                w.push_back(x.value);
        // Exactly two writes are allowed, the preset with bits 11-12 added and then the preset.
        // For chain 0 that is 0x00A51805 followed by 0x00A50005.
        EXPECT_EQ(w, (std::vector<uint32_t>{regs[c].value | (3u << 11), regs[c].value}));
    }
    for (const saved_reg &r : regs)
        EXPECT_EQ(hw_model::peek(r.addr), r.value) << std::hex << r.addr;
    EXPECT_EQ(hw_model::peek(PHY_DAC_CLK_REG(1)), 0x00000100u);
    // The final value alone would not reveal a write that was later undone, so the log is searched
    // as well.
    for (const hw_model::hw_write &w : hw_model::write_log())
        EXPECT_NE(w.addr, PHY_DAC_CLK_REG(1));
}

}  // namespace

namespace {

/* The DFT length and the rate ratio follow the ADC rate field n (bits
 * 5-7 of +0x48000), the class and the PHY mode; a ratio shift below zero
 * shifts right, and a rate whose length or ratio the fields cannot hold
 * fails the run before any recipe. */
TEST_F(Fdmt, DftLengthAndRateRatioFollowTheAdcRateAndFitTheirFields)
{
    struct geo_case {
        uint32_t n;
        uint8_t bwCode, phyMode;
        uint32_t len, ratio; /* 0, 0: the run fails */
    };
    // In mode 0 and class 0 the length is 192 and the ratio 3 at n = 1, and both double with each
    // step. Codes 1, 2, 3 and 8 shift the ratio right by 1, 2, 3 and 4, and code 8 keeps the
    // length at 1024. So n = 5 with code 8 gives 48 >> 4 = 3. The rows for modes 1 and 2 give 384
    // and 6 with n at 0 and at 7.
    const geo_case cases[] = {
        {1, 0, 0, 192, 3},
        {2, 0, 0, 384, 6},
        {3, 0, 0, 768, 12},
        {4, 0, 0, 0, 0},
        {1, 1, 0, 192, 1},
        {3, 1, 0, 768, 6},
        {1, 2, 0, 192, 0},
        {2, 2, 0, 384, 1},
        {4, 3, 0, 1536, 3},
        {1, 8, 0, 1024, 0},
        {5, 8, 0, 1024, 3},
        {7, 8, 0, 1024, 12},
        {5, 3, 0, 0, 0},
        {0, 0, 1, 384, 6},
        {7, 0, 2, 384, 6},
        {0, 1, 0, 0, 0},
    };
    for (const geo_case &c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " bw " + std::to_string(c.bwCode) + " mode " +
                     std::to_string(c.phyMode));
        hw_phy_cal::install();
        set_reg(0x48000u, c.n << 5);
        // Both fields are cleared so that a value from the case before cannot pass for a new one,
        // and so that a refused run can be shown to have left the length unwritten.
        set_reg(0x291840u, 0);
        set_reg(0x291AC0u, 0);
        in.in.bwCode = c.bwCode;
        in.in.phy_mode = c.phyMode;
        const uint32_t seq = log_records::mark();
        const uint32_t rc = run();
        // A refusal logs one of two messages, depending on whether no length exists or a value is
        // too large. The sum has to be exactly one on failure and zero on success.
        const size_t refused =
            log_records::of(seq,
                            "FDMT: ADC rate %d gives DFT length %d and rate ratio %d past their fields, cal failed")
                .size() +
            log_records::of(seq, "FDMT: ADC rate %d gives no DFT length, cal failed").size();
        if (c.len == 0) {
            EXPECT_EQ(rc, 0u);
            EXPECT_EQ(refused, 1u);
            EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
            EXPECT_EQ(reg(0x291840u), 0u);
            EXPECT_EQ(reg(0x2900C8u) & (1u << 14), 0u);
            continue;
        }
        EXPECT_EQ(refused, 0u);
        EXPECT_EQ(reg(0x291840u) & 0x7FFu, c.len);
        EXPECT_EQ((reg(0x291AC0u) >> 4) & 0xFu, c.ratio);
        EXPECT_GT(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    }
    in.in.phy_mode = 0;
}

}  // namespace

namespace {

/* A refused semaphore runs the disable with the caller's record: the
 * tables are zeroed, or only the enables cleared with dis_by_bit. */
TEST_F(Fdmt, ARefusedSemaphoreDisablesWithTheCallersRecord)
{
    hw_phy_cal::semaphore_grants(false);
    for (uint8_t byBit : {0, 1}) {
        SCOPED_TRACE(byBit);
        set_reg(0x2901A0u, 0xC1u);
        set_reg(TXIQ, 0x1111u);
        set_reg(RXIQ, 0x2222u);
        set_reg(TXCL, 0x3333u);
        // The request is command 1, a calibration, but it carries the same bytes as a disable
        // request. These decide what the fallback does, and the call returns 0 where an explicit
        // disable returns 1.
        cal_input fi(1);
        fi.byte(1, 7).byte(2, 0).byte(181, byBit);
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyPdlCalRun(in.p(), fi.p(), nullptr, 14), 0u);
        EXPECT_EQ(log_records::of(seq, "FDMT_HDL_DBG: Semaphore request failed!! Disabling FDMT cal!!").size(), 1u);
        EXPECT_EQ(reg(TXIQ), byBit ? 0x1111u : 0u);
        EXPECT_EQ(reg(RXIQ), byBit ? 0x2222u : 0u);
        EXPECT_EQ(reg(TXCL), byBit ? 0x3333u : 0u);
        EXPECT_EQ(reg(0x2901A0u), byBit ? 0u : 0xC1u);
        EXPECT_EQ(hw_phy_cal::recipes(hw_phy_cal::recipe::cal), 0u);
    }
}

/* While the run measures, bits 9-12 of +0x291BE0 hold 7 with bit 2 or 3
 * of the power mask, else 9; the word is back afterwards. */
TEST_F(Fdmt, ThePowerMaskChoosesTheRunsSettingOf291be0)
{
    for (uint8_t mask : {0x0, 0x4, 0x8, 0x3}) {
        SCOPED_TRACE(mask);
        hw_phy_cal::install();
        hw_phy_cal::fdmt_loopback(23, 0.01, 0, 64);
        // Each bit outside bits 9-12 is set and those four are clear, so the first write shows
        // both the new field and any neighbour it disturbed. A mask of 4 should give 0xFFFFEFFF
        // and a mask of 3 gives 0xFFFFF3FF.
        set_reg(0x291BE0u, 0xFFFFE1FFu);
        in.in.pwrMask = mask;
        hw_model::write_log_clear();
        run();
        const auto w = phycal_rig::writes_to(0x291BE0u);
        // There must be one write to set the field and one to put it back. The assertion also
        // protects front() from an empty list.
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ((w.front() >> 9) & 0xFu, (mask & 0xCu) ? 7u : 9u);
        EXPECT_EQ(w.front() & ~(0xFu << 9), 0xFFFFE1FFu);
        EXPECT_EQ(reg(0x291BE0u), 0xFFFFE1FFu);
    }
    in.in.pwrMask = 0;
}

}  // namespace
