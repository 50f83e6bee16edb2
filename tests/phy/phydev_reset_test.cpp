// The chip layer's recipes and register programming, read from the
// hardware model's write log: the INI commit engine, the reset, channel
// switch and INI programming step orders, the INI steps, the register
// operations and the chain mask, crossbar and primary channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chips/int/phy.h"
#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hwio.h"
#include "phy/phydev.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_ini.h"
#include "phy/phydev_testing.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

using hw_model::hw_write;
using phydev_rig::input;

namespace {

// Runs chip-layer steps against the modelled PHY window and compares three traces: the ordered
// write log, the final register contents and the log records. Writes and records pile up within a
// test, so a case clears the first or takes a fresh mark for the second before the call it judges.
// Where whole runs of a step are compared, the model is reset before each run, since masked writes
// depend on what a register held. Addresses inside records and table rows are 32-bit words, and
// the buffers behind them belong to the test.
constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t EXT = PHY0_BASE + 0x100000u; /* a second window for the mirror */
// Keeps the low 32 bits of the address, the width that records and table rows store. A buffer
// passed this way must lie below 4 GiB and outlive the call that follows the address.
uint32_t A(const void *p) { return (uint32_t)(uintptr_t)p; }

class PhyDevIni : public phydev_rig::fixture {};

TEST_F(PhyDevIni, CommitPicksColumnsMasksAndMirrors)
{
    const uint32_t offs[] = {0x1000, 0x1004};
    const uint32_t vals[] = {10, 11, 12, 20, 21, 22};
    const uint32_t ents[] = {0x2000, 0x0000FF00, 0x1100, 0x2200};
    // The first row pairs an address list with a value matrix. The second holds its entries
    // inline, here address, mask and two columns of values. The empty row ends the table; no row
    // count is passed, so the commit relies on it to stop.
    const phyIniRow t[] = {{A(offs), A(vals), 2, 3, {}, 0, 0, 0}, {A(ents), 0, 1, 4, {}, 0, 1, 0}, {}};
    hw_model::poke(B + 0x2000, 0xAB0000CD);
    input in;
    /* Column 1; column 5 is beyond both rows and takes their first value column. */
    struct colcase {
        uint32_t col;
        std::vector<hw_write> want;
    };
    // The column 5 case starts from the 0xAB0022CD that column 1 left behind. Its result
    // 0xAB0011CD shows that the field is cleared before the new value goes in; a plain OR would
    // give 0xAB0033CD.
    for (const colcase &c : {colcase{1, {{B + 0x1000, 11}, {B + 0x1004, 21}, {B + 0x2000, 0xAB0022CD}}},
                             colcase{5, {{B + 0x1000, 10}, {B + 0x1004, 20}, {B + 0x2000, 0xAB0011CD}}}}) {
        hw_model::write_log_clear();
        phyIniAgCommitTable(in.p(), t, c.col, 1, 0, 0, PHY_INI_INDEX_BASE_RESET);
        EXPECT_EQ(hw_model::write_log(), c.want) << c.col;
    }
    EXPECT_EQ(phydev_last_write(0), B + 0x2000);
    /* A second window with both chain masks at most 3 mirrors nothing;
     * rxChMask 7 repeats every write there. */
    in.ext(EXT);
    hw_model::write_log_clear();
    phyIniAgCommitTable(in.p(), t, 0, 1, 0, 0, 0);
    EXPECT_FALSE(hw_write_log::wrote_in(EXT, EXT + 0x100000));
    in.in.rxChMask = 7;
    hw_model::write_log_clear();
    phyIniAgCommitTable(in.p(), t, 0, 1, 0, 0, 0);
    const auto log = hw_model::write_log();
    // Three entries, written once in the first window and once in the second. The pairs alternate,
    // so the mirror write follows at once and not after the whole table.
    ASSERT_EQ(log.size(), 6u);
    for (uint32_t i = 0; i < 6; i += 2)
        EXPECT_EQ(log[i + 1].addr, log[i].addr - B + EXT) << i;
    /* Indexed: entries at phyBase + base + 4 x index, address lists skipped. */
    in.in.rxChMask = 1;
    const uint32_t idx_ents[] = {3, 0x77, 9, 0x99};
    const phyIniRow ti[] = {{A(offs), A(vals), 2, 3, {}, 0, 0, 0}, {A(idx_ents), 0, 2, 2, {}, 0, 0, 0}, {}};
    hw_model::write_log_clear();
    phyIniAgCommitTable(in.p(), ti, 0, 0, 0, 1, PHY_INI_INDEX_BASE_RFA);
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_write>{{B + 0x2C0000 + 12, 0x77}, {B + 0x2C0000 + 36, 0x99}}));
    /* A null table writes nothing and says so with the band log switch. */
    phyCalDbgFlags = PHY_DBG_BAND;
    hw_model::write_log_clear();
    const uint32_t seq = log_records::mark();
    phyIniAgCommitTable(in.p(), nullptr, 0, 1, 0, 0, 0);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(log_records::of(seq, "Error: cannot commit NULL table!").size(), 1u);
}

class PhyDevReset : public phydev_rig::fixture {};

TEST_F(PhyDevReset, NullInputOrHeldTestFieldSkipsTheReset)
{
    input in;
    uint32_t seq = log_records::mark();
    EXPECT_EQ(phyDevReset(in.p(), nullptr), 0u);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(log_records::of(seq, "Error: Skipping phyReset since reset_input is NULL!! ").size(), 1u);
    // The field in bits 16 to 23 starts at 0x12 and is made to stay there, so the 0x34 of the
    // access test does not read back and the reset stops.
    hw_model::poke(hw_phy_regs::TEST_FIELD, 0x00120000u);
    hw_phy_regs::hold_test_field(0x12);
    // A valid reset input, so that this return of 0 comes from the access test and not from the
    // null check.
    uint8_t rst[24] = {};
    spy();
    seq = log_records::mark();
    EXPECT_EQ(phyDevReset(in.p(), rst), 0u);
    EXPECT_EQ(log_records::of(seq, "Error: phyRegAccess Failed").size(), 1u);
    EXPECT_EQ(log_records::of(seq, "Skipping phyReset for [phyBase = 0x%0.08X]"),
              (std::vector<std::vector<uint32_t>>{{B}}));
    /* The test wrote 0x34, then wrote the first value back. */
    const auto tf = hw_write_log::writes_to(hw_phy_regs::TEST_FIELD);
    ASSERT_EQ(tf.size(), 2u);
    EXPECT_EQ((tf[0] >> 16) & 0xFF, 0x34u);
    EXPECT_EQ((tf[1] >> 16) & 0xFF, 0x12u);
    // The access test comes after steps 227 and 225 and before 254, the next step of a full reset.
    EXPECT_EQ(phydev_rig::ids_seen(), (std::vector<uint32_t>{0, 227, 225}));
    /* After the M3 steps the skipped reset wrote the test field and nothing else. */
    const auto log = hw_model::write_log();
    // Skips the writes of the earlier steps. If the test field was not written at all, the index
    // ends at the log size and the count of 2 fails.
    size_t first = 0;
    while (first < log.size() && log[first].addr != hw_phy_regs::TEST_FIELD)
        first++;
    ASSERT_EQ(log.size() - first, 2u);
    EXPECT_EQ(log.back().addr, hw_phy_regs::TEST_FIELD);
    EXPECT_EQ((hw_model::peek(hw_phy_regs::TEST_FIELD) >> 16) & 0xFF, 0x12u);
}

TEST_F(PhyDevReset, RecipesIssueTheirStepsInOrder)
{
    input in;
    uint8_t rst[24] = {};
    // The reset saves the word at byte 16 of its input. The check comes after the channel switch
    // and INI recipes too, so they must leave the saved word alone.
    phyWr32(rst + 16, 0xC0DE);
    const std::vector<uint32_t> reset = {0,   227, 225, 254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242,
                                         240, 238, 237, 236, 234, 233, 371, 229, 375, 372, 94,  93,  228};
    struct recipe {
        uint32_t id;
        uint8_t byte54;
        std::vector<uint32_t> want;
    };
    std::vector<uint32_t> reset_skip = reset;
    // Takes out 93, the last step but one, and keeps the closing 228.
    reset_skip.erase(reset_skip.end() - 2);
    // Starts with 366 and 241 in place of 0, 227 and 225, leaves out 240 and otherwise keeps the
    // reset's order. The ids do not fall steadily (249 comes before 250, 245 before 247), so
    // sorting them would break the recipe.
    const std::vector<uint32_t> cs = {366, 241, 254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242,
                                      238, 237, 236, 234, 233, 371, 229, 375, 372, 94,  93,  228};
    // Mode byte value 4 drops both 94 and 93. Cutting three steps takes 228 as well, which is then
    // put back.
    const std::vector<uint32_t> cs_skip(cs.begin(), cs.end() - 3);
    std::vector<uint32_t> cs_skip_full = cs_skip;
    cs_skip_full.push_back(228);
    // The INI recipe goes from 242 straight to 229, without the seven steps from 240 to 371 that
    // the reset runs there.
    const std::vector<uint32_t> ini = {
        331, 241, 254, 253, 252, 251, 249, 250, 248, 245, 247, 244, 242, 229, 375, 372, 94, 93, 228};
    for (const recipe &r : {recipe{0, 0, reset},
                            recipe{0, 2, reset_skip},
                            recipe{366, 0, cs},
                            recipe{366, 4, cs_skip_full},
                            recipe{331, 0, ini}}) {
        SCOPED_TRACE(testing::Message() << r.id << "/" << (int)r.byte54);
        in.in.modeBytes[3] = r.byte54;
        spy();
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(phyDevApiCall(in.p(), r.id == 0 ? rst : nullptr, nullptr, r.id), 1u);
        EXPECT_EQ(phydev_rig::ids_seen(), r.want);
        const auto fmts = log_records::formats(seq);
        ASSERT_FALSE(fmts.empty());
        EXPECT_EQ(fmts.back(), "Recipe Complete");
        /* No PCSS release without the reset input's flag. */
        EXPECT_TRUE(hw_write_log::writes_to(hw_phy_regs::PCSS_REQ).empty());
    }
    EXPECT_EQ(phydev_saved_reset_ctrl(), 0xC0DEu);
}

TEST_F(PhyDevReset, PcssFlagReleasesThenHoldsAndReleaseGivesUp)
{
    input in;
    uint8_t rst[24] = {};
    // Byte 21 is the flag that asks for the release; the recipe test leaves it 0 and expects no
    // request.
    rst[21] = 1;
    EXPECT_EQ(phyDevReset(in.p(), rst), 1u);
    /* Release (request, hold bit 0, request), then wake-and-hold (hold bit 1, request). */
    const auto hold = hw_write_log::writes_to(hw_phy_regs::PCSS_HOLD);
    ASSERT_EQ(hold.size(), 2u);
    EXPECT_EQ(hold[0] & 1u, 1u);
    EXPECT_EQ(hold[1] & 2u, 2u);
    EXPECT_EQ(hw_write_log::writes_to(hw_phy_regs::PCSS_REQ).size(), 3u);
    EXPECT_EQ(hw_model::peek(hw_phy_regs::PCSS_HOLD) & 1u, 0u);
    struct rounds {
        uint32_t keep, hold_writes, req_writes;
    };
    /* Kept for N rounds: one retry round (four hold writes) per round kept,
     * at most three. */
    for (rounds r : {rounds{0, 1, 2}, rounds{1, 5, 3}, rounds{3, 13, 5}, rounds{hw_phy_regs::FOREVER, 13, 5}}) {
        hw_model::poke(hw_phy_regs::PCSS_HOLD, 0);
        hw_phy_regs::release_rounds(r.keep);
        hw_model::write_log_clear();
        phyPcssRelease(B);
        // With one round kept there are 1 + 4 = 5 hold writes and 2 + 1 = 3 requests. Three rounds
        // give 13 and 5, and a release that is kept forever gives the same counts, so the final
        // state of bit 0 is what tells success from giving up.
        EXPECT_EQ(hw_write_log::writes_to(hw_phy_regs::PCSS_HOLD).size(), r.hold_writes) << r.keep;
        EXPECT_EQ(hw_write_log::writes_to(hw_phy_regs::PCSS_REQ).size(), r.req_writes) << r.keep;
        EXPECT_EQ(hw_model::peek(hw_phy_regs::PCSS_HOLD) & 1u, r.keep == hw_phy_regs::FOREVER ? 1u : 0u);
    }
    hw_model::write_log_clear();
    phyPcssRelease(0);
    EXPECT_TRUE(hw_model::write_log().empty());
}

class PhyDevIniSteps : public phydev_rig::fixture {};

TEST_F(PhyDevIniSteps, EdgeChannelFilter)
{
    static const uint32_t kCoef[16] = {0x47FF3,
                                       0x36404E,
                                       0xD481D2,
                                       0x1FDC563,
                                       0x370CADB,
                                       0x482104B,
                                       0x47692A1,
                                       0x3120FAE,
                                       0xDA8806,
                                       0xECEFEFD,
                                       0xDBD387F,
                                       0xDCB3693,
                                       0xE847872,
                                       0xF4D3BBA,
                                       0xFCA7E5C,
                                       0xFF9FFA6};
    uint8_t bdf[128] = {};
    // Byte 83 of the board image stays 1 in all four cases, which leaves the frequency, the
    // bandwidth code and the a1 pointer to decide.
    bdf[83] = 1;
    uint8_t on[1] = {1};
    struct chan {
        uint32_t mhz, bw;
        uint8_t *a1;
        bool filter;
    };
    // At bandwidth code 0 the filter goes on at 2472 MHz but not at 2462 MHz, while code 1 already
    // takes it at 2462 MHz. A null pointer keeps it off even at 2472 MHz.
    for (chan c :
         {chan{2472, 0, on, true}, chan{2462, 1, on, true}, chan{2462, 0, on, false}, chan{2472, 0, nullptr, false}}) {
        SCOPED_TRACE(c.mhz);
        input in;
        in.freq1(c.mhz).in.bwCode = (uint8_t)c.bw;
        phyWr32(in.in.bdfImage, A(bdf));
        hw_model::write_log_clear();
        phyDevCallA1(251, in.p(), c.a1);
        EXPECT_EQ(hw_write_log::writes_to(B + 0x240260), (std::vector<uint32_t>{c.filter ? 0x372Eu : 0x7080u}));
        /* The sixteen taps land once each, in order, on consecutive registers. */
        std::vector<hw_write> taps;
        // Collecting from the log over the 64 bytes of tap registers keeps duplicates and wrong
        // order visible, which reading back the final values would hide.
        for (const hw_write &w : hw_model::write_log())
            if (w.addr >= B + 0x240338 && w.addr < B + 0x240338 + 64)
                taps.push_back(w);
        std::vector<hw_write> want_taps;
        // With the filter off the loop condition fails at once and the expected list stays empty,
        // so a stray tap write is an error too.
        for (uint32_t i = 0; c.filter && i < 16; i++)
            want_taps.push_back({B + 0x240338 + 4 * i, kCoef[i]});
        EXPECT_EQ(taps, want_taps);
        EXPECT_EQ((hw_model::peek(B + 0x1C3380) >> 16) & 1u, c.filter ? 1u : 0u);
    }
    /* Without a board image only the filter's enable is cleared. */
    input in;
    hw_model::write_log_clear();
    phyDevCallA1(251, in.p(), on);
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_write>{{B + 0x1C33C0, 0}}));
}

TEST_F(PhyDevIniSteps, TimestampIncrementAndThresholds)
{
    struct ts {
        uint32_t sel, mode, inc;
    };
    // The 0 for selection 3 in mode 2 is a real result: the row before it leaves 16 in the field,
    // so the 0 must have been written. A refused selection is told by the empty write log further
    // down.
    for (ts t : {ts{2, 1, 2}, ts{0, 0, 16}, ts{3, 2, 0}, ts{1, 2, 2}}) {
        hw_model::poke(B + 0x48000, t.sel << 5);
        phyPhyrfCfgTsIncrement(B, t.mode);
        EXPECT_EQ((hw_model::peek(B + 0x290044) >> 16) & 0x3F, t.inc) << t.sel << "/" << t.mode;
    }
    /* A clock selection past the four frequencies writes nothing. */
    for (uint32_t sel : {4u, 5u, 7u}) {
        hw_model::poke(B + 0x48000, sel << 5);
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        phyPhyrfCfgTsIncrement(B, 0);
        EXPECT_TRUE(hw_model::write_log().empty()) << sel;
        EXPECT_EQ(log_records::of(seq, "phyPhyrfCfgTsIncrement: adc clock selection %d has no frequency"),
                  (std::vector<std::vector<uint32_t>>{{sel}}));
        EXPECT_TRUE(log_records::of(seq, "phy_mode = %d: adc_freq = %d, timestamp_inc = %d").empty());
    }
    struct thr {
        uint8_t mask;
        uint32_t a, b, c;
        bool warn;
    };
    // Thresholds follow the number of set bits: one, two and four chains have their own triples.
    // Six chains fall back on the triple for four and log the warning.
    for (thr t : {thr{0x1, 110, 75, 65, false},
                  thr{0x3, 100, 80, 55, false},
                  thr{0xF, 45, 90, 20, false},
                  thr{0x3F, 45, 90, 20, true}}) {
        input in;
        in.in.rxChMask = t.mask;
        const uint32_t seq = log_records::mark();
        /* The chain mask step forces an unsupported mask to 1 first, so six
         * chains reach the thresholds only on their own. */
        if (t.warn)
            phySetRx11bDetCorrThr(in.p());
        else
            phyDevCallA0(229, in.p());
        const uint32_t e8 = hw_model::peek(B + 0x2003E8);
        EXPECT_EQ((e8 >> 9) & 0xFF, t.a) << (int)t.mask;
        EXPECT_EQ((e8 >> 17) & 0xFF, t.b);
        EXPECT_EQ(hw_model::peek(B + 0x2003EC) & 0xFF, t.c);
        EXPECT_EQ(log_records::of(seq, "phySetRx11bDetCorrThr: Warning: numRxChain = %d was unexpected!").size(),
                  t.warn ? 1u : 0u);
    }
}

TEST_F(PhyDevIniSteps, WarmResetPulsesItsBit)
{
    input in;
    phyDevCallA0(369, in.p());
    // The register ends at 0 whether or not the pulse happened, so the logged order of writes is
    // what shows it.
    EXPECT_EQ(hw_write_log::writes_to(PHY_WARM_RESET_REG), (std::vector<uint32_t>{1, 0}));
}

class PhyDevRegOps : public phydev_rig::fixture {};

TEST_F(PhyDevRegOps, PollsGainEntryAndReadBacks)
{
    input in;
    uint8_t a1[160] = {}, a2[64] = {};
    struct poll {
        uint32_t clears_at, bit, count;
    };
    // The forever case gives up with a count of 401 and the busy bit still reported as 1. The
    // other two return the number of the read that found the bit clear, the first read counting as
    // 1.
    for (poll p : {poll{hw_phy_regs::FOREVER, 1, 401}, poll{1, 0, 1}, poll{37, 0, 37}}) {
        hw_model::poke(B + 0x291BCC, 0);
        hwio_write(B + 0x291BCC, 1u << 14);
        hw_phy_regs::cap_busy_until(p.clears_at);
        phyDevCall(138, in.p(), a1, a2);
        EXPECT_EQ(a2[0], p.bit) << p.clears_at;
        EXPECT_EQ(a2[1], 0);
        EXPECT_EQ(phyRd16(a2 + 2), p.count) << p.clears_at;
    }
    struct gain {
        int32_t index;
        uint32_t want;
    };
    // A word packs four byte values, the first in the low byte: 20, 10, 3 and 12 make 0x0C030A14.
    // Index -5 yields the word of index 0 and 1000 the word of 73, so indexes out of range are
    // clamped and not refused.
    for (gain g : {gain{0, 0x0C03140Au * 0 + (20u | (10u << 8) | (3u << 16) | (12u << 24))},
                   gain{9, (20u | (12u << 8) | (12u << 16)) | 0xF6000000u},
                   gain{73, (76u | (76u << 8) | (76u << 16)) | 0xF6000000u},
                   gain{1000, (76u | (76u << 8) | (76u << 16)) | 0xF6000000u},
                   gain{-5, 20u | (10u << 8) | (3u << 16) | (12u << 24)}}) {
        phyWr32(a1 + 8, (uint32_t)g.index);
        memset(a2, 0, sizeof(a2));
        phyDevCall(156, in.p(), a1, a2);
        EXPECT_EQ(hw_model::peek(B + 0x10D0), g.want) << g.index;
        EXPECT_EQ(phyRd32(a2), g.want) << g.index;
    }
    hw_model::poke(B + 0xC34, 0);
    phyDevCall(210, in.p(), a1, a2);
    EXPECT_EQ(phyRd32(a2), 0x430u);
    hw_model::poke(B + 0xC34, 0x1234);
    phyDevCall(210, in.p(), a1, a2);
    EXPECT_EQ(phyRd32(a2), 0x1234u);
    /* The register block copy refuses a missing buffer or one shorter than its eight words. */
    uint8_t buf[40];
    // The length counts bytes: eight words need 32, so 8 is refused and the 0xEE fill survives.
    for (uint32_t len : {8u, 32u}) {
        memset(buf, 0xEE, sizeof(buf));
        hw_model::poke(B + 0x1388, 0xA1);
        phyWr32(a1, len);
        phyWr32(a2 + 16, A(buf));
        phyDevCall(212, in.p(), a1, a2);
        EXPECT_EQ(buf[0], len == 32 ? 0xA1 : 0xEE) << len;
    }
    // The record still carries the sufficient length of 32 from the loop, so the null address
    // alone has to stop the copy.
    phyWr32(a2 + 16, 0);
    phyDevCall(212, in.p(), a1, a2);
}

TEST_F(PhyDevRegOps, CaptureMemoryRoundTrip)
{
    input in;
    uint8_t a1[160] = {};
    // Three half-words make one entry, so entry 1 is 4, 5, 6 and entry 3 is 10, 11, 12.
    uint16_t vals[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    a1[149] = 0x5; /* chains 0 and 2 */
    phyWr32(a1 + 150, A(vals));
    a1[154] = 4;
    phyDevCall(131, in.p(), a1, nullptr);
    uint32_t e[2];
    hw_phy_regs::cap_entry(2, 1, e);
    EXPECT_EQ(e[0], 4u | (5u << 16));
    EXPECT_EQ(e[1], 6u);
    hw_phy_regs::cap_entry(1, 0, e);
    EXPECT_EQ(e[0], 0u);
    // Call 134 reads the entries back into the capture words, which keep the packing of the
    // hardware entry: 10 | 11 << 16 in the first word, 12 in the second. It has to run before 130,
    // which clears the entries.
    phyDevCall(134, in.p(), a1, nullptr);
    EXPECT_EQ(phydev_capture_word(0, 3, 0), 10u | (11u << 16));
    EXPECT_EQ(phydev_capture_word(0, 3, 1), 12u);
    phyDevCall(130, in.p(), a1, nullptr);
    hw_phy_regs::cap_entry(2, 1, e);
    EXPECT_EQ(e[0], 0u);
}

class PhyDevChainMask : public phydev_rig::fixture {};

TEST_F(PhyDevChainMask, UnsupportedMasksAreForcedToOne)
{
    for (uint8_t mask : {(uint8_t)6, (uint8_t)0x13}) {
        input in;
        in.in.rxChMask = mask;
        uint8_t cfg[2] = {0, 0};
        const uint32_t seq = log_records::mark();
        phyDevCallA1(375, in.p(), cfg);
        // The step rewrites the mask in the input itself, so steps that run later on the same
        // input work with 1. The warning shows the mask as it came in.
        EXPECT_EQ(in.in.rxChMask, 1u);
        EXPECT_EQ(log_records::of(seq, "Warning: [PHYID=%d isSBS=%d RXCHMASK=0x%X] is not supported."),
                  (std::vector<std::vector<uint32_t>>{{0, 0, mask}}));
        EXPECT_EQ(log_records::of(seq, "         RXCHMASK will be forced to 0x1").size(), 1u);
        EXPECT_EQ((hw_model::peek(B + 0x2900A4) >> 16) & 0xFF, 1u);
        EXPECT_EQ(hw_model::peek(B + 0x2003B0), 1u);
    }
    struct mc {
        uint8_t mask, flag;
        uint32_t b0, b8, c0;
    };
    // The value at 0x2003B8 packs the chains from bit 0: masks 9 and 5 have two chains and give 3,
    // mask 15 gives 15. Of the three values compared, the flag byte changes 0x2003B0 alone, as the
    // two rows with mask 9 show.
    for (mc m : {mc{9, 1, 0x3020001, 3, 0}, mc{9, 0, 3, 3, 0}, mc{15, 1, 0x3080007, 15, 0}, mc{5, 0, 3, 3, 0}}) {
        input in;
        in.in.rxChMask = m.mask;
        uint8_t cfg[2] = {1, m.flag};
        phyDevCallA1(375, in.p(), cfg);
        EXPECT_EQ(in.in.rxChMask, m.mask);
        EXPECT_EQ(hw_model::peek(B + 0x2003B0), m.b0) << (int)m.mask;
        EXPECT_EQ(hw_model::peek(B + 0x2003B8), m.b8);
        EXPECT_EQ(hw_model::peek(B + 0x2003C0), m.c0);
        EXPECT_EQ(hw_model::peek(B + 0x200148) & 0x600u, 0x600u);
    }
}

TEST_F(PhyDevChainMask, CrossbarAndPrimaryChannel)
{
    input in;
    in.in.rxChMask = 0x19; /* mask 9 under bit 4 */
    // The high byte is filled beforehand to show that the crossbar write leaves it alone.
    hw_model::poke(B + 0x290210, 0xFF000000u);
    phyDevApiCall(in.p(), nullptr, nullptr, 372);
    EXPECT_EQ(hw_model::peek(B + 0x290210), 0xFF000000u | wlan_chainmask_tbl_lookup(9, 2));
    EXPECT_EQ(wlan_chainmask_tbl_lookup(9, 2), 0x458u);
    EXPECT_EQ(wlan_chainmask_tbl_lookup(6, 2), 0u);
    uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    phyDevApiCall(in.p(), nullptr, out, 372);
    EXPECT_EQ(phyRd32(out), 0x458u);
    struct dp {
        uint8_t bw, d;
        int32_t pri20;
        uint32_t idx, pcss;
    };
    // Position 9 at bwCode 3 gives the same result as position 1 at bwCode 2. At bwCode 0 there is
    // no offset to choose, so position 3 still yields 0.
    for (dp p : {dp{2, 3, -10, 7, 0xF}, dp{2, 1, 30, 1, 1}, dp{0, 3, 0, 0, 0}, dp{3, 9, 30, 1, 1}}) {
        input c;
        c.in.bwCode = p.bw;
        c.in.dynPriChn = p.d;
        const uint32_t seq = log_records::mark();
        phyDevDynPriChn(c.p());
        const auto rec = log_records::of(seq, "sbw=%dMHz pri20=%+dMHz");
        ASSERT_EQ(rec.size(), 1u);
        // Logged arguments are unsigned words, so -10 arrives as 0xFFFFFFF6 and is cast back
        // before the compare.
        EXPECT_EQ((int32_t)rec[0][1], p.pri20) << (int)p.bw << "/" << (int)p.d;
        EXPECT_EQ(hw_model::peek(B + 0x240960) & 7u, p.idx);
        EXPECT_EQ((hw_model::peek(B + 0x48000) >> 14) & 0xFu, p.pcss);
    }
}

}  // namespace

namespace {

/* Single-field operations: the register each one programs from its record. */
TEST_F(PhyDevRegOps, FieldOperationsProgramTheirRegisters)
{
    struct op {
        uint32_t id;
        uint32_t a1_off;
        uint32_t a1_val;
        uint32_t reg, mask, want;
    };
    // Rows with the same id and two values check both directions. For 158 the sense is reversed: 0
    // sets the field to 0x88 and 1 leaves it at 0.
    const op ops[] = {
        {128, 8, 5, 0x48230, 1u, 1u},
        {128, 8, 0, 0x48230, 1u, 0u},
        {158, 4, 0, 0x200100, 0xFF0000u, 0x880000u},
        {158, 4, 1, 0x200100, 0xFF0000u, 0u},
        {203, 16, 0x100, 0x48000, 1u << 10, 1u << 10},
        {209, 12, 1, 0xC50, 1u << 6, 1u << 6},
        {213, 0, 0, 0x48030, 0xFu, 1u},
        {168, 0, 0, 0x200058, 0xFFu, 8u},
        {123, 0, 0, 0x291BA0, 0xFFFFFFFFu, 0x2000u},
    };
    for (const op &o : ops) {
        SCOPED_TRACE(o.id);
        // Starts the row on a fresh model, so a field set by one row cannot satisfy the next. The
        // register behaviour is installed again after the reset.
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        input in;
        uint8_t a1[160] = {}, a2[64] = {};
        phyWr32(a1 + o.a1_off, o.a1_val);
        EXPECT_EQ(phyDevCall(o.id, in.p(), a1, a2), 1u);
        EXPECT_EQ(hw_model::peek(B + o.reg) & o.mask, o.want);
    }
    /* Statistics counters by selector: cleared and read; 32, 33 and past 46 cleared by none. */
    input in;
    uint8_t a1[160] = {}, a2[64] = {};
    struct stat {
        uint32_t sel, reg;
    };
    for (stat s : {stat{0, 0xCA8}, stat{14, 0xCE4}, stat{21, 0xE20}, stat{36, 0x1024}, stat{46, 0xE88}}) {
        hw_model::poke(B + s.reg, 0x77);
        phyWr32(a1 + 12, s.sel);
        phyDevCall(148, in.p(), a1, a2);
        EXPECT_EQ(phyRd32(a2), 0x77u) << s.sel;
        phyDevCall(147, in.p(), a1, a2);
        EXPECT_EQ(hw_model::peek(B + s.reg), 0u) << s.sel;
    }
    for (uint32_t sel : {32u, 33u, 47u, 0xFFFFFFFFu}) {
        hw_model::write_log_clear();
        phyWr32(a1 + 12, sel);
        phyDevCall(147, in.p(), a1, a2);
        EXPECT_TRUE(hw_model::write_log().empty()) << sel;
    }
    /* A missing record programs nothing. */
    hw_model::write_log_clear();
    // These ids take or return data through their records, so the null pointers must be noticed
    // before the first register write.
    for (uint32_t id : {118u, 122u, 125u, 128u, 138u, 156u, 210u, 212u})
        phyDevCall(id, in.p(), nullptr, nullptr);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PhyDevIniSteps, ClockSetUpSpectralInitAndInputLog)
{
    input in;
    in.in.phy_mode = 2;
    phyDevCallA0(245, in.p());
    EXPECT_EQ(hw_model::peek(B + 0x48000) & 0x3F8u, (1u << 5) | (1u << 4));
    EXPECT_EQ(hw_model::peek(B + 0x290118) & 0xFFFu, 1440u);
    EXPECT_EQ(hw_model::peek(B + 0x290090), 4u | (0x24u << 16));
    EXPECT_EQ(hw_model::peek(B + 0x2001E8) & 0xC0u, 0xC0u);
    in.in.phy_mode = 0;
    hw_model::write_log_clear();
    phyDevCallA0(245, in.p());
    EXPECT_TRUE(hw_model::write_log().empty());
    in.in.optFlags[2] = 1;
    in.in.sscanOpt = 3;
    uint32_t seq = log_records::mark();
    phyDevCallA0(248, in.p());
    EXPECT_EQ(hw_model::peek(B + 0x200BB4 + 100), 0x50C00u);
    EXPECT_EQ((hw_model::peek(B + 0x200BB4 + 40) >> 23) & 3u, 3u);
    EXPECT_EQ(hw_model::peek(B + 0x200BB4) >> 28, 1u);
    EXPECT_EQ(log_records::of(seq, "Sscan INI programmed").size(), 1u);
    // sscanOpt is still 3 here. With the flag at 0 the two-bit field must be 0 all the same, so
    // the flag decides whether the option is used.
    in.in.optFlags[2] = 0;
    phyDevCallA0(248, in.p());
    EXPECT_EQ(hw_model::peek(B + 0x200BB4 + 100), 0x80C00u);
    EXPECT_EQ((hw_model::peek(B + 0x200BB4 + 40) >> 23) & 3u, 0u);
    for (uint32_t id : {366u, 331u}) {
        seq = log_records::mark();
        phyDevCallA0(id, in.p());
        const auto f = log_records::formats(seq);
        ASSERT_GE(f.size(), 9u);
        const std::vector<std::string> head(f.begin(), f.begin() + 9);
        EXPECT_EQ(head,
                  (std::vector<std::string>{"[phyId=%d]",
                                            "[phyBase=0x%0.08x]",
                                            "[bwCode=%d]",
                                            "[bandCode=%d]",
                                            "[rxChMask=0x%x]",
                                            "[dynPriChn=%d]",
                                            "[band_center_freq1=%dMHz]",
                                            "[band_center_freq2=%dMHz]",
                                            "[loadIniMask=0x%x]"}))
            << id;
        EXPECT_EQ(phyRd16(phydev_saved_input()->band_center_freq1), phyRd16(in.in.band_center_freq1));
    }
    /* The hardware tables of the static initialisation land through their ports. */
    phyDevCallA0(247, in.p());
    // Two words more than the table's 678 pairs are fetched, which lets the checks below look at
    // the word just behind the last one.
    const auto a = hw_phy_regs::table(0, 2 * 678 + 2);
    // Checks a remainder and not a fixed count: the table may be loaded more than once in the
    // step, but not in part.
    EXPECT_EQ(hw_write_log::writes_to(B + 0x1C3288).size() % (2 * 678), 0u);
    EXPECT_EQ(hw_write_log::writes_to(B + 0x1C3200).size() % 139, 0u);
    EXPECT_NE(a[2 * 678 - 1], 0u);
    EXPECT_EQ(a[2 * 678], 0u) << "no word past the table";
}

}  // namespace

namespace {

TEST_F(PhyDevRegOps, CaptureWaitIsBoundedAndNoChainsHaveNoThresholds)
{
    input in;
    uint8_t a1[160] = {};
    hw_phy_regs::cap_entry_set(1, 0, 0x99, 0x98);
    hwio_write(B + 0x291BCC, 1u << 14);
    hw_phy_regs::cap_busy_until(hw_phy_regs::FOREVER);
    hw_model::write_log_clear();
    phyDevCall(132, in.p(), a1, nullptr);
    // The range covers the one register at 0x291B18. With the busy bit stuck, the step has to give
    // up before it addresses the capture memory.
    EXPECT_FALSE(hw_write_log::wrote_in(B + 0x291B18, B + 0x291B1C)) << "a capture that never ends is not read";
    hw_phy_regs::cap_busy_until(3);
    hwio_write(B + 0x291BCC, 1u << 14);
    phyDevCall(132, in.p(), a1, nullptr);
    EXPECT_EQ(phydev_capture_word(1, 0, 0), 0x99u);
    in.in.rxChMask = 0;
    hw_model::write_log_clear();
    phySetRx11bDetCorrThr(in.p());
    EXPECT_TRUE(hw_model::write_log().empty());
}

}  // namespace

namespace {

/* The writes of one API step on a fresh window. */
std::vector<hw_write> step_writes(uint32_t id, phydev_rig::input &in)
{
    // A reset model makes runs with equal input comparable as whole logs, whatever ran before.
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a vector. The log is cleared after the set-up, so the copy handed back
    // holds the step's writes alone.
    hw_model::reset();
    EXPECT_TRUE(hw_phy_regs::install());
    hw_model::write_log_clear();
    phyDevCallA0(id, in.p());
    return hw_model::write_log();
}

/* The table steps: the column of the INI mode index, the wide-channel
 * table by primary position, the fixed-table step and its clock fallback,
 * and the static initialisation's repeat on the second window. */
TEST_F(PhyDevIniSteps, TableStepsCommitTheModeColumnAndRepeatOnTheSecondWindow)
{
    struct mi {
        uint32_t bw, band, idx;
    };
    for (mi m : {mi{0, 1, 0},
                 mi{5, 1, 0},
                 mi{1, 1, 1},
                 mi{8, 1, 1},
                 mi{0, 0, 2},
                 mi{2, 0, 4},
                 mi{4, 2, 5},
                 mi{9, 0, 6},
                 mi{10, 0, 2}})
        EXPECT_EQ(phyIniModeIndex(m.bw, m.band), m.idx) << m.bw << "/" << m.band;
    /* API 252: one column per mode index, the same registers for all. */
    auto at = [&](uint32_t bw, uint32_t band) {
        input in;
        in.in.bwCode = (uint8_t)bw;
        in.in.bandCode = (uint8_t)band;
        return step_writes(252, in);
    };
    const auto b1_20 = at(0, 1);
    ASSERT_FALSE(b1_20.empty());
    EXPECT_EQ(at(5, 1), b1_20) << "bandwidth class 0 on band 1";
    EXPECT_EQ(at(2, 1), at(1, 1)) << "any wider class on band 1";
    EXPECT_NE(at(1, 1), b1_20);
    EXPECT_EQ(at(3, 0), at(4, 0)) << "both class 3";
    EXPECT_NE(at(8, 0), at(3, 0));
    EXPECT_NE(at(0, 0), b1_20);
    // Columns may change values but not targets, so an address written here has to occur among
    // those of the first column too.
    for (const hw_write &w : at(8, 0))
        EXPECT_TRUE(std::any_of(b1_20.begin(), b1_20.end(), [&](const hw_write &x) { return x.addr == w.addr; }));

    /* API 251 at bwCode 7: the table of the primary position for phy modes
     * 0, 4, 8 and 16, none for 12; no board image, so the filter's enable
     * is cleared after it. */
    auto wide = [&](uint8_t mode, uint8_t dyn) {
        input in;
        in.in.bwCode = 7;
        in.in.phy_mode = mode;
        in.in.dynPriChn = dyn;
        return step_writes(251, in);
    };
    const std::vector<hw_write> clear_only = {{B + 0x1C33C0, 0}};
    EXPECT_EQ(wide(12, 5), clear_only);
    for (uint8_t mode : {0, 4, 8, 16}) {
        const auto hi = wide(mode, 4), lo = wide(mode, 3);
        ASSERT_EQ(hi.size(), lo.size()) << (int)mode;
        // More than the closing clear has to be there; otherwise the first write compared below
        // would be the clear itself.
        ASSERT_GT(hi.size(), 1u);
        EXPECT_EQ(hi.back(), clear_only[0]);
        EXPECT_EQ(hi[0].addr, lo[0].addr);
        EXPECT_NE(hi[0].value, lo[0].value) << "a position above 3 takes the other table";
    }

    /* API 246: phy mode 0 commits its table; another mode is the clock step. */
    input in;
    in.in.phy_mode = 2;
    EXPECT_EQ(step_writes(246, in), step_writes(245, in));
    in.in.phy_mode = 0;
    const auto fixed = step_writes(246, in);
    ASSERT_FALSE(fixed.empty());
    // Step 245 writes nothing in mode 0, so the writes of 246 come from its own table.
    EXPECT_TRUE(step_writes(245, in).empty());

    /* API 247 on a second window: four or more receive chains repeat the
     * static fields and the timestamp increment there; bwCode 9 outside
     * modes 2 and 3 reloads the hardware tables there too. */
    struct ext_case {
        uint8_t rx, bw, mode20;
        bool fields, tables;
    };
    for (ext_case e : {ext_case{7, 0, 0, true, false},
                       ext_case{3, 0, 0, false, false},
                       ext_case{7, 9, 0, true, true},
                       ext_case{7, 9, 2, true, false},
                       ext_case{3, 9, 3, false, false}}) {
        SCOPED_TRACE(testing::Message() << (int)e.rx << "/" << (int)e.bw << "/" << (int)e.mode20);
        input x;
        x.ext(EXT);
        x.in.rxChMask = e.rx;
        x.in.bwCode = e.bw;
        x.in.mode20 = e.mode20;
        /* What the second window adds: the addresses written beyond those
         * of the same step without it, as offsets from that window. */
        std::multiset<uint32_t> extra;
        // The addresses go into a multiset because a table is sent word by word to one port, and
        // the number of equal addresses matters.
        for (const hw_write &w : step_writes(247, x))
            extra.insert(w.addr);
        // A second base of 0 turns that window off while the rest of the input stays the same.
        phyWr32(x.in.phyBaseExt, 0);
        for (const hw_write &w : step_writes(247, x)) {
            // Finds one occurrence to erase by iterator. Erasing by value would drop all equal
            // addresses at once and hide repeats that the second run does not have.
            const auto it = extra.find(w.addr);
            if (it != extra.end())
                extra.erase(it);
        }
        std::multiset<uint32_t> offs;
        for (uint32_t a : extra) {
            // What remains must lie in the second window; an address below it would mean that the
            // extra window changed what is written to the first one.
            EXPECT_GE(a, EXT) << std::hex << a;
            offs.insert(a - EXT);
        }
        // 678 pairs make 1356 writes to one port. With seven as the chain mask and bwCode 9, the
        // tables are repeated at mode20 0 and left out at mode20 2, though the fields are repeated
        // in both.
        EXPECT_EQ(offs.count(0x1C3288u), e.tables ? 2u * 678u : 0u);
        EXPECT_EQ(offs.count(0x1C3200u), e.tables ? 139u : 0u);
        EXPECT_EQ(offs.count(0x290044u) > 0, e.fields) << "the timestamp increment";
        EXPECT_EQ(offs.count(0x100300u) > 0, e.fields) << "the chain-count fields";
        if (!e.fields && !e.tables)
            EXPECT_TRUE(offs.empty());
    }
}

}  // namespace
