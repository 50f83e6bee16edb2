// The baseband's M3 through the PHY device API: its status, the release
// from reset with the bounded wait for the boot byte (the model's M3 boots
// a chosen number of reads after the resets are released, or never), the
// configuration words by INI mode and the fixed table, the 40 MHz channel
// words and the OFDMA tone shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "hw/hw_phy_regs.h"
#include "hw/hwio.h"
#include "phy/phydev.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "platform/platform_init.h"
#include "rootpd/chipinfo.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/rfa_rig.h"
#include "tests/support/trx_temp.h"

namespace {

// The tests drive the chip layer by numeric API id and then check the register model, its write
// log or the text log. State that a call depends on is therefore poked or written first.
class PhyDevM3 : public phydev_rig::fixture {
protected:
    // The id comes first here but last in phyDevApiCall. a1 carries the request and a2 receives
    // the answer, so a pure read such as id 227 passes nullptr for a1.
    static uint32_t api(uint32_t id, phyInput *in, void *a1 = nullptr, void *a2 = nullptr)
    {
        return phyDevApiCall(in, a1, a2, id);
    }
    // Takes an offset from PHY0_BASE. Absolute addresses such as hw_phy_regs::M3_CTRL go to
    // hw_model::peek or poke directly.
    static uint32_t reg(uint32_t off) { return hw_model::peek(PHY0_BASE + off); }
};

TEST_F(PhyDevM3, StatusIsOneOnlyWithTheM3RunningAndItsBootByteSet)
{
    struct status_case {
        uint32_t ctrl, boot;
        uint8_t want;
    };
    // The first row meets both conditions. The others drop one thing at a time: the boot byte,
    // then control bit 1, then control bit 0. Either control bit alone must therefore read as not
    // running, even with 0x21 in the status register.
    for (const status_case c :
         {status_case{3, 0x21, 1}, status_case{3, 0, 0}, status_case{1, 0x21, 0}, status_case{2, 0x21, 0}}) {
        SCOPED_TRACE(c.ctrl);
        hw_model::poke(hw_phy_regs::M3_CTRL, c.ctrl);
        hw_model::poke(hw_phy_regs::M3_STATUS, c.boot);
        phydev_rig::input in;
        // 0xEE is neither of the expected values, so an answer that is not written fails in every
        // row.
        uint8_t out[4] = {0xEE};
        api(227, in.p(), nullptr, out);
        EXPECT_EQ(out[0], c.want);
    }
}

TEST_F(PhyDevM3, BootReleasesTheResetsInOrderAndWaitsBoundedForTheBootByte)
{
    phyCalDbgFlags = 1u << 16;
    struct boot_case {
        uint32_t after;
        uint32_t want;
        const char *text;
    };
    // A boot byte after 40 reads falls within the polling limit and returns 1. FOREVER runs the
    // limit out, and the call must come back with 0 instead of hanging.
    for (const boot_case c : {boot_case{40, 1, "M3 is idle"},
                              boot_case{hw_phy_regs::FOREVER, 0, "Error: Could not detect M3 Boot completion"}}) {
        SCOPED_TRACE(c.text);
        // Both registers go to zero first, so neither a running M3 nor a boot byte from the
        // previous round can end the wait early.
        hw_model::poke(hw_phy_regs::M3_CTRL, 0);
        hw_model::poke(hw_phy_regs::M3_STATUS, 0);
        hw_phy_regs::m3_boot_after(c.after);
        hw_model::write_log_clear();
        phydev_rig::input in;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(api(92, in.p()), c.want);
        std::vector<uint32_t> order;
        // Keeps the writes to two registers and tags those of the clock register with 0x100, so
        // one list shows the order across both. 0x101 is a 1 written to the clock, while 0x2, 0x6
        // and 0xE are M3_CTRL gaining bits 1, 2 and 3 one write at a time.
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == hw_phy_regs::M3_CTRL || w.addr == PHY0_BASE + 0x48230u)
                order.push_back((w.addr == hw_phy_regs::M3_CTRL ? 0u : 0x100u) | w.value);
        EXPECT_EQ(order, (std::vector<uint32_t>{0x2, 0x101, 0x6, 0xE})) << "bit 1, the clock, bit 2, bit 3";
        EXPECT_EQ(log_records::of(seq, "M3 Reset de-asserted [Running @640MHz]").size(), 1u);
        EXPECT_EQ(log_records::of(seq, c.text).size(), 1u);
        EXPECT_EQ(log_records::of(seq, "Warning: Max Poll Count Exceeded").size(), c.want == 1 ? 0u : 1u);
    }
}

TEST_F(PhyDevM3, ConfigurationWordsGoToTheM3WindowByModeAndInTableOrder)
{
    phydev_rig::input in;
    in.in.bandCode = 0;
    in.in.bwCode = 3; /* 160 MHz on 5 GHz */
    hw_model::write_log_clear();
    api(93, in.p());
    const std::vector<hw_model::hw_write> w = hw_model::write_log();
    // One word per table row for the chosen mode. The count catches a dropped or repeated row, and
    // the last address pins the end of the table.
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w.back().addr, PHY0_BASE + 0xC30u + 0x620u);
    // The log starts afresh, so the 66 fixed words are counted without the nine mode words.
    hw_model::write_log_clear();
    api(94, in.p());
    const std::vector<hw_model::hw_write> f = hw_model::write_log();
    ASSERT_EQ(f.size(), 66u);
    EXPECT_EQ(f.front().addr, PHY0_BASE + 0xC30u);
    EXPECT_EQ(f.front().value, 0x10083u);
    // Offset 0x50 is only the 21st word of the window although 66 words are written, so the table
    // is not a plain ascending run. Checking both ends makes a sorted or reversed table fail.
    EXPECT_EQ(f.back().addr, PHY0_BASE + 0xC30u + 0x50u);
    EXPECT_EQ(f.back().value, 0x8000100u);
}

TEST_F(PhyDevM3, FortyMegahertzWordsFollowTheCentreAndOtherChannelsClearThem)
{
    struct c40 {
        uint32_t bw, centre, word0;
    };
    // The same 40 MHz width gives a word for centre 2437 and zero for 2412, and the same centre
    // gives zero at 20 MHz. Both width and centre take part in the choice.
    for (const c40 c : {c40{1, 2437, 0x3F9403E0u}, c40{1, 2412, 0}, c40{0, 2437, 0}}) {
        SCOPED_TRACE(c.centre);
        // A nonzero start value proves that the zero in the last two rows was written and not just
        // left there.
        hw_model::poke(PHY0_BASE + 0x1D40u, 0xDEADu);
        phydev_rig::input in;
        in.in.bwCode = (uint8_t)c.bw;
        in.freq1(c.centre);
        api(228, in.p());
        EXPECT_EQ(reg(0x1D40), c.word0);
        // The centre lands in the low half in all three rows, also where the channel word is
        // cleared.
        EXPECT_EQ(reg(0x1154) & 0xFFFFu, c.centre);
    }
}

TEST_F(PhyDevM3, ToneShiftOfAWideBssFollowsThePrimaryOnA20MhzPhy)
{
    struct ts {
        uint32_t pri, bw_code, want;
    };
    // Primary 2432 gives 1 on a 20 MHz PHY and 0 when the bandwidth code is 1, and primary 2412
    // gives 0 at 20 MHz. A change that ignores either input breaks one of the rows.
    for (const ts c : {ts{2432, 0, 1}, ts{2412, 0, 0}, ts{2432, 1, 0}}) {
        SCOPED_TRACE(c.pri);
        phydev_rig::input in;
        in.in.bwCode = (uint8_t)c.bw_code;
        // Frequencies are stored low byte first: 2432 is 0x980, so byte 0 is 0x80 and byte 1 is
        // 0x09.
        in.in.pri20_freq[0] = (uint8_t)c.pri;
        in.in.pri20_freq[1] = (uint8_t)(c.pri >> 8);
        uint8_t a1[64] = {};
        a1[44] = (uint8_t)2442, a1[45] = (uint8_t)(2442 >> 8);
        a1[48] = 2;
        api(57, in.p(), a1);
        EXPECT_EQ(reg(0x10E0) >> 24, c.want);
        EXPECT_EQ(reg(0x1208) & 0xFFu, 0u);
    }
}

TEST_F(PhyDevM3, ClockStartSelectsTheSubsystemClockThenReleasesTheM3Clock)
{
    phydev_rig::input in;
    // All ones show which bits a field write clears. Putting 2 into bits 22-25 clears bits 22, 24
    // and 25, giving 0xFCBFFFFF; putting 2 into bits 19-21 then clears bits 19 and 21, giving
    // 0xFC97FFFF.
    hwio_write(0xE5B6802Cu, 0xFFFFFFFFu);
    hwio_write(PHY0_BASE + 0x48018u, 0xFFFFFFFCu);
    hwio_write(PHY0_BASE + 0x48010u, 0);
    hw_model::write_log_clear();
    EXPECT_EQ(api(225, &in.in), 1u);
    /* Bits 22-25 := 2, then bits 19-21 := 2, the other bits kept; bits
     * 0-1 of the clock select := 1; bit 0 of the control register last. */
    const std::vector<hw_model::hw_write> want = {{0xE5B6802Cu, 0xFCBFFFFFu},
                                                  {0xE5B6802Cu, 0xFC97FFFFu},
                                                  {PHY0_BASE + 0x48018u, 0xFFFFFFFDu},
                                                  {PHY0_BASE + 0x48010u, 0x1u}};
    // Compares the whole log, so an extra write to another register fails as well as a wrong
    // order.
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(PhyDevM3, FortyMegahertzSettingFollowsTheInputBytesAndKeepsItsOtherBits)
{
    // Only byte 99 set with byte 101 clear gives 5 in the top byte; the other two 40 MHz rows give
    // 6. Bits 16-23 keep their 0xFF, and the low half becomes 0x0101.
    struct row {
        uint8_t bw, b99, b101;
        uint32_t want;
    } rows[] = {
        {1, 1, 0, 0x05FF0101u},
        {1, 1, 1, 0x06FF0101u},
        {1, 0, 0, 0x06FF0101u},
        {0, 1, 0, 0xFFFFFFFFu}, /* not a 40 MHz PHY: untouched */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.bw) + "/" + std::to_string(r.b99) + "/" + std::to_string(r.b101));
        phydev_rig::input in;
        in.in.bwCode = r.bw;
        // The two inputs are reached by raw offset into phyInput, so a layout change of that
        // structure would move them without a compile error here.
        reinterpret_cast<uint8_t *>(&in.in)[99] = r.b99;
        reinterpret_cast<uint8_t *>(&in.in)[101] = r.b101;
        // Refilled for each row, because the 40 MHz rows overwrite it and the 20 MHz row expects
        // it untouched.
        hwio_write(PHY0_BASE + 0x1140u, 0xFFFFFFFFu);
        (void)api(1, &in.in);
        EXPECT_EQ(reg(0x1140u), r.want);
    }
}

TEST_F(PhyDevM3, TableEntriesAndTheEnableByteOfTheSecondGroup)
{
    phydev_rig::input in;
    hwio_write(PHY0_BASE + 0x1250u, 0xAA00AAAAu);
    // Byte 6 packs a group in bits 0-1 and an index above them. The value 1 picks the group whose
    // enable is bit 16 of 0x1250, and the 0xAA bytes around it must survive.
    uint8_t on[9] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
    (void)api(334, &in.in, on);
    EXPECT_EQ(reg(0x1250u), 0xAA01AAAAu);
    uint8_t off[9] = {0, 0, 0, 0, 0, 0, 4, 0, 0}; /* bits 0-1 of byte 6 are 0 */
    (void)api(334, &in.in, off);
    EXPECT_EQ(reg(0x1250u), 0xAA00AAAAu);
    /* Entry 9 (byte 6 = 38): {bytes 0-1, 2-3} and {bytes 4-5, 7, 8}. */
    uint8_t entry[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 38, 0x77, 0x88};
    // Each entry takes 8 bytes, so entry 9 starts at 9 * 8 = 72. The second word starts as all
    // ones to show that its four bytes are all replaced.
    hwio_write(PHY0_BASE + 0x1CDCu + 72, 0xFFFFFFFFu);
    (void)api(334, &in.in, entry);
    EXPECT_EQ(reg(0x1CD8u + 72), 0x44332211u);
    // Byte 6 is skipped when the word is put together: bytes 4 and 5 form the low half, bytes 7
    // and 8 the high half.
    EXPECT_EQ(reg(0x1CDCu + 72), 0x88776655u);
    /* Byte 6 = 42 lies past the table: nothing is written. */
    uint8_t past[9] = {1, 2, 3, 4, 5, 6, 42, 7, 8};
    // 42 is 0b101010, group 2 with index 10, one past the entry written above. The log is cleared
    // so that a stray write to any register shows up.
    hw_model::write_log_clear();
    (void)api(334, &in.in, past);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(PhyDevM3, FrequencyOffsetWordsGoToTheirRegistersInOrder)
{
    phydev_rig::input in;
    // Byte 2 of the request replaces only the top byte here, so the low 24 bits 0xABCDEF must come
    // through: 0x9CABCDEF.
    hwio_write(PHY0_BASE + 0x1208u, 0x00ABCDEFu);
    hw_model::write_log_clear();
    // Packed without padding: bytes 0-1 are 0x1234, byte 2 is 0x9C and bytes 3-6 are 0x12345678,
    // low byte first. The 4 written last does not come from the request.
    uint8_t a1[7] = {0x34, 0x12, 0x9C, 0x78, 0x56, 0x34, 0x12};
    (void)api(194, &in.in, a1);
    const std::vector<hw_model::hw_write> want = {{PHY0_BASE + 0x10ECu, 0x1234u},
                                                  {PHY0_BASE + 0x1208u, 0x9CABCDEFu},
                                                  {PHY0_BASE + 0x120Cu, 0x12345678u},
                                                  {PHY0_BASE + 0x123Cu, 4u}};
    EXPECT_EQ(hw_model::write_log(), want);
}

TEST_F(PhyDevM3, ABootByteThatOnlyTheLastReadBringsCountsAfterTheWarning)
{
    phyCalDbgFlags = 1u << 16;
    hw_model::poke(hw_phy_regs::M3_CTRL, 0);
    hw_model::poke(hw_phy_regs::M3_STATUS, 0);
    // The byte turns up so late that the polling has already given up and warned. The call still
    // returns 1, so the status must be looked at once more after the warning, and a late boot is
    // no error.
    hw_phy_regs::m3_boot_after(300001);
    phydev_rig::input in;
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(api(92, in.p()), 1u);
    EXPECT_EQ(log_records::of(seq, "Warning: Max Poll Count Exceeded").size(), 1u);
    EXPECT_EQ(log_records::of(seq, "M3 is idle").size(), 1u);
    EXPECT_TRUE(log_records::of(seq, "Error: Could not detect M3 Boot completion").empty());
    // Puts the model back to a quick boot, so the long delay does not outlast this test.
    hw_phy_regs::m3_boot_after(1);
}

TEST_F(PhyDevM3, TheLastModeTakesTheLastWordOfEveryRow)
{
    phydev_rig::input in;
    in.in.bandCode = 0;
    in.in.bwCode = 8; /* 320 MHz: INI mode index 6 */
    hw_model::write_log_clear();
    api(93, in.p());
    const std::vector<hw_model::hw_write> w = hw_model::write_log();
    ASSERT_EQ(w.size(), 9u);
    // The mode chooses a column and leaves the rows alone, so the count and the last address match
    // those of the 160 MHz test.
    EXPECT_EQ(w.back(), (hw_model::hw_write{PHY0_BASE + 0xC30u + 0x620u, 0x507u}));
    EXPECT_EQ(w.front(), (hw_model::hw_write{PHY0_BASE + 0xC30u + 0x4DCu, 0x1400000u}));
    // Index 5 used in place of 6 would give the same words in the other rows, so this is the check
    // that tells the two modes apart.
    EXPECT_EQ(reg(0xC30u + 0x4B0u), 0xF40000u) << "the one row whose last two modes differ";
}

TEST_F(PhyDevM3, AResetWithTheM3RunningSkipsTheClockStartAndTheFixedTable)
{
    // These two values make the status query, id 227, answer 1, which is what the reset bases its
    // choice on.
    hw_model::poke(hw_phy_regs::M3_CTRL, 3);
    hw_model::poke(hw_phy_regs::M3_STATUS, 0x21);
    phydev_rig::input in;
    uint8_t rst[24] = {};
    // Must come before the reset, since the ids of the nested API calls are recorded from here on.
    spy();
    (void)phyDevReset(in.p(), rst);
    const std::vector<uint32_t> ids = phydev_rig::ids_seen();
    // An assertion that stops the test, because ids[1] is read next.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[1], 227u);
    for (uint32_t skipped : {225u, 94u})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), skipped), 0) << skipped;
    // The M3 settings of id 228 are still applied, exactly once, even though the M3 is left
    // running.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 228u), 1);
}

/* API id 228 on a 20 MHz PHY: the register words of the miscellaneous
 * settings, the board temperature's line and the DFS INI line last. */
class PhyDevM3Misc : public PhyDevM3 {
protected:
    // The firmware mode and the chip revision set by these tests are not members of the fixture.
    // They are put back before the base class tears down, so later tests do not inherit factory
    // mode or another chip.
    void TearDown() override
    {
        phyrf_bdf_reset();
        platform_set_fw_mode(0);
        rootpd_chipinfo_reset();
        PhyDevM3::TearDown();
    }
};

TEST_F(PhyDevM3Misc, TheBoardTemperatureDecidesTheLineAndTheDfsIniEndsTheStep)
{
    phyCalDbgFlags = 1u << 16;
    struct temp_case {
        int32_t temp;
        const char *line;
    };
    trx_temp::scope temp(0);
    // The limit lies between 9 and 10, with 10 already counted as room temperature. The -5 row
    // guards the sign: read as unsigned it would be a huge value and pass for room temperature.
    for (const temp_case c :
         {temp_case{9, "Low temperature"}, temp_case{10, "Room temperature"}, temp_case{-5, "Low temperature"}}) {
        SCOPED_TRACE(c.temp);
        trx_temp::reading(c.temp);
        phydev_rig::input in;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(api(228, in.p()), 1u);
        EXPECT_EQ(log_records::of(seq, c.line).size(), 1u);
        // Together with the check above, a sum of one means that the other line was not logged.
        EXPECT_EQ(log_records::of(seq, "Low temperature").size() + log_records::of(seq, "Room temperature").size(), 1u);
        const std::vector<std::string> all = log_records::formats(seq);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), "M3 DFS INI programmed");
    }
}

TEST_F(PhyDevM3Misc, TheMiscellaneousWordsKeepTheBitsTheyDoNotOwn)
{
    struct misc_case {
        const char *what;
        uint8_t bw, mode20, rx;
        uint32_t fw, chip;
        bool board_flag;
        uint32_t r10d4, r1140, r110c, r122c, r1c90;
    };
    // Each row varies few inputs, so a failing column points to its cause. Mode bytes 0, 2 and 3
    // put 0, 2 and 1 into bits 8-9 of 0x10D4, chip 0x100 sets the top byte of 0x1C90 to 1, and
    // 0x122C changes only in factory mode with the board flag.
    const misc_case cases[] = {
        {"20 MHz, mode 0", 0, 0, 1, 0, 0x101, false, 0xAB, 0xFF0101, 0x0000AAAA, 0xFFFFFFFF, 0x00FFFFFF},
        {"mode byte 2", 0, 2, 1, 0, 0x101, false, 0x2AB, 0xFF0101, 0x0000AAAA, 0xFFFFFFFF, 0x00FFFFFF},
        {"mode byte 3", 0, 3, 1, 0, 0x100, false, 0x1AB, 0xFF0101, 0x0000AAAA, 0xFFFFFFFF, 0x01FFFFFF},
        {"40 MHz", 1, 0, 1, 0, 0x101, false, 0xAB, 0x06FF0101, 0x00000101, 0xFFFFFFFF, 0x00FFFFFF},
        {"factory mode, board flag, two chains",
         0,
         0,
         3,
         1,
         0x101,
         true,
         0xAB,
         0xFF0101,
         0xAAAA,
         0x01320000 | 0xFFFF,
         0x00FFFFFF},
        {"factory mode, board flag, one chain",
         0,
         0,
         1,
         1,
         0x101,
         true,
         0xAB,
         0xFF0101,
         0xAAAA,
         0x0100FFFF,
         0x00FFFFFF},
        {"factory mode without the flag", 0, 0, 3, 1, 0x101, false, 0xAB, 0xFF0101, 0xAAAA, 0xFFFFFFFF, 0x00FFFFFF},
    };
    for (const misc_case &c : cases) {
        SCOPED_TRACE(c.what);
        phyRfa_forget();
        rfa_rig::revision(c.chip);
        platform_set_fw_mode((uint8_t)c.fw);
        std::vector<uint8_t> image(1024, 0);
        // 2 has only bit 1 set and 0xFD has every bit but that one, so the flag has to be read as
        // bit 1 and not as a nonzero byte.
        image[678] = c.board_flag ? 2 : 0xFD;
        phydev_rig::input in;
        in.in.bwCode = c.bw;
        in.in.mode20 = c.mode20;
        in.in.rxChMask = c.rx;
        in.freq1(2442);
        // The image address is stored in 32 bits, so the test needs the buffer to lie in the low 4
        // GiB. The buffer must stay alive until the call has returned.
        phyWr32(in.in.bdfImage, (uint32_t)(uintptr_t)image.data());
        // Starting from all ones exposes the bits each setting clears. 0x10D4 is then given a
        // different low byte, and 0x110C is set to show its kept low half.
        for (uint32_t r : {0x10D4u, 0x1140u, 0x122Cu, 0x1C90u, 0x1138u, 0x1218u, 0x1240u, 0x1244u, 0x1150u})
            hwio_write(PHY0_BASE + r, 0xFFFFFFFFu);
        hwio_write(PHY0_BASE + 0x10D4u, 0xFFFFFFABu);
        hwio_write(PHY0_BASE + 0x110Cu, 0xFFFFAAAAu);
        EXPECT_EQ(api(228, in.p()), 1u);
        EXPECT_EQ(reg(0x10D4u), c.r10d4);
        EXPECT_EQ(reg(0x1140u), c.r1140);
        EXPECT_EQ(reg(0x110Cu), c.r110c);
        EXPECT_EQ(reg(0x122Cu), c.r122c);
        EXPECT_EQ(reg(0x1C90u), c.r1c90);
        EXPECT_EQ(reg(0x1138u), 0x01010101u);
        EXPECT_EQ(reg(0x1218u), 0x3C3C3C3Cu);
        EXPECT_EQ(reg(0x1240u), 0x1001Fu) << "the low byte kept, then the low half 31";
        // The top byte keeps its ones while the lower three become 01, 02 and 00.
        EXPECT_EQ(reg(0x1244u), 0xFF010200u);
        EXPECT_EQ(reg(0x1150u) >> 24, 1u);
        EXPECT_EQ(reg(0x12B8u), 270u << 16 | 270u);
        EXPECT_EQ(reg(0x12C4u), 74u << 16 | 74u);
        EXPECT_EQ(reg(0x12C8u), 0x10101010u);
        EXPECT_EQ(reg(0x1D40u), c.bw == 1 ? 0x3F3603E0u : 0u);
    }
}

TEST_F(PhyDevM3Misc, AnInvalidPhyWritesNoIndexIntoTheM3Field)
{
    struct idx_case {
        uint8_t phy;
        uint32_t field;
        bool fatal;
    };
    // PHY 1 maps to field value 2, not 1. For PHY 2 the field keeps the 0xFF it started with,
    // which shows that no index was written.
    for (const idx_case c : {idx_case{0, 0, false}, idx_case{1, 2, false}, idx_case{2, 0xFF, true}}) {
        SCOPED_TRACE(c.phy);
        phydev_rig::input in;
        in.in.phyId = c.phy;
        hwio_write(PHY0_BASE + 0x10B8u, 0xFFFFFFFFu);
        const uint32_t seq = log_records::mark();
        (void)api(228, in.p());
        // Bits 8-15 become 1 in the invalid case too, so the step carries on after the fatal
        // message and only the index is left out.
        EXPECT_EQ(reg(0x10B8u), c.field << 24 | 0x00FF01FFu);
        EXPECT_EQ(log_records::of(seq, "Fatal Error: Invalid PHYID[=%d]").size(), c.fatal ? 1u : 0u);
    }
}

}  // namespace
