/*
 * Ranging through the chip layer's API: the RTT INI of the per-burst and
 * per-frame captures and its restore, the per-peer vregs, the 802.11az
 * thresholds, the delay-calibration module states, and the delays summed
 * from board data into the delay registers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/phydev_chip.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"

namespace {

// Requests go through phyDevApiCall under numeric ids, and the results are read back from a
// register model, a write log, log records or a returned buffer. A test first pokes the registers
// the call depends on and, for delays, fills a board image and attaches it with on(); only then
// does it issue the call. The model and the log are shared by everything in a test, so loops and
// later phases clear them or take a fresh mark to see only their own effects.
constexpr uint32_t B = PHY0_BASE;
constexpr uint32_t kApiIni = 343, kApiThr = 341, kApiDelays = 43, kApiModule = 40;
constexpr uint32_t kDbgRtt = 1u << 19;

/* The delay registers in the order t 1 / t 0 of NTB non-secure, NTB
 * secure, TB non-secure and TB secure. */
constexpr uint32_t kDelayRegs[8] = {0x1260u, 0x1268u, 0x12A8u, 0x12B0u, 0x1CB8u, 0x1CC0u, 0x1CC8u, 0x1CD0u};

struct board {
    std::vector<uint8_t> band = std::vector<uint8_t>(8192, 0);
    // Stores the value low byte first, so v(7180, 200) puts 0xC8 at 7180 and 0 at 7181. There is
    // no range check: off + 1 must stay below 8192. Returning the board lets entries be chained.
    board &v(uint32_t off, int16_t value)
    {
        band[off] = (uint8_t)value;
        band[off + 1] = (uint8_t)((uint16_t)value >> 8);
        return *this;
    }
};

// The low half is pbw20 and the high half pbw40. Casting through uint16_t keeps a negative pbw20
// from sign-extending into the upper half: word(-1, 2) is 0x0002FFFF.
uint32_t word(int32_t pbw20, int32_t pbw40) { return (uint32_t)(uint16_t)pbw20 | (uint32_t)(uint16_t)pbw40 << 16; }

class PhyRtt : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        uint8_t wlan[4];
        phyWr32(wlan, PHY0_BASE - 0x300000u);
        ASSERT_EQ(phyDevApiCall(nullptr, (void *)1, wlan, 365), 1u);
        // Drops the writes made during setup, so the log starts empty for the test body.
        hw_model::write_log_clear();
    }
    uint32_t call(uint32_t id, void *a1, void *a2 = nullptr) { return phyDevApiCall(in_.p(), a1, a2, id); }
    static uint32_t peek(uint32_t off) { return hw_model::peek(B + off); }
    static void poke(uint32_t off, uint32_t v) { hw_model::poke(B + off, v); }
    // Only the address of the board's bytes is stored, in 32 bits, so the board must outlive the
    // calls that follow. Entries changed later through v() need no second on(), since the vector
    // is never resized.
    void on(board &b, uint32_t mhz, uint8_t bwCode, uint8_t home)
    {
        phyWr32(in_.in.bandBdf, (uint32_t)(uintptr_t)b.band.data());
        in_.freq1(mhz);
        in_.in.bwCode = bwCode;
        in_.in.bhomechan = home;
    }
    phydev_rig::input in_;
};

TEST_F(PhyRtt, VregsTakeIndicesZeroToFifteen)
{
    const struct {
        uint8_t index;
        uint32_t answer;
    } rows[] = {{0, 1}, {15, 1}, {16, 0}, {255, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        uint8_t cfg[PHY_RTT_CFG_BYTES] = {};
        cfg[8] = 1;
        cfg[9] = 1;                     /* lmrEnc */
        cfg[10] = 0x34, cfg[11] = 0x02; /* peer 0x234 */
        cfg[12] = 0x05;                 /* aid 5 */
        cfg[14] = r.index;
        cfg[15] = 1; /* associated */
        // Both the write log and the log mark are renewed for each row; otherwise the writes of an
        // accepted index would count against a refused one.
        hw_model::write_log_clear();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(call(kApiIni, cfg), r.answer);
        const auto refused = log_records::of(seq, "phyRttSetVreg: illegal vregindex %d, should be in range 0..%d");
        if (r.answer == 1) {
            // Each index owns one 32-bit register, so index 15 lands at 0x15FC. The expected value
            // is 0x00530234: peer in the low bits, the two flags at 16 and 17, the aid from bit
            // 20.
            EXPECT_EQ(peek(0x15C0u + 4u * r.index), 0x234u | 1u << 16 | 1u << 17 | 5u << 20);
            EXPECT_TRUE(refused.empty());
        } else {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0], (std::vector<uint32_t>{r.index, 16}));
            // The empty log requires the index to be checked before any register is touched.
            EXPECT_TRUE(hw_model::write_log().empty()) << "a refused index writes nothing";
        }
    }
}

TEST_F(PhyRtt, PerBurstAndPerFrameCapturesProgramAndRestore)
{
    // The top byte is preloaded to show that the three record bytes are merged into the register,
    // while bit 7 and a clear bit 1 in 0x1288 show both directions of change there.
    poke(0x1258u, 0xAB000000u);
    poke(0x1288u, 0x80u | 0x01u);
    uint8_t cfg[PHY_RTT_CFG_BYTES] = {0x11, 0x22, 0x33, 1, 1};
    EXPECT_EQ(call(kApiIni, cfg), 1u);
    EXPECT_EQ(peek(0x200C38u), 0x9140001u);
    EXPECT_EQ(peek(0x200C3Cu), 0x10009u);
    EXPECT_EQ(peek(0x200C40u), 0x10119u);
    EXPECT_EQ(peek(0x1258u), 0xAB332211u) << "byte 3 is kept";
    EXPECT_EQ(peek(0x1288u), 0x03u) << "capture bits 0 and 1 on, bit 7 dropped";

    uint8_t off[PHY_RTT_CFG_BYTES] = {};
    EXPECT_EQ(call(kApiIni, off), 1u);
    // Here 0x1258 must be zero as a whole: the 0xAB byte that survived the capture setup does not
    // survive the restore.
    for (uint32_t r : {0x200C38u, 0x200C3Cu, 0x200C40u, 0x1258u})
        EXPECT_EQ(peek(r), 0u) << std::hex << r;
    EXPECT_EQ(peek(0x1288u) & 1u, 0u) << "the per-frame capture is off";
    EXPECT_EQ(call(kApiIni, nullptr), 0u) << "no record, nothing programmed";
}

TEST_F(PhyRtt, IntegrityThresholdsFillTheirHalvesAndBytes)
{
    uint8_t thr[PHY_RTT_THR_BYTES] = {};
    // Every byte differs, so a swapped byte or half would show. Bytes 20 to 23 and 28 to 31 form
    // little-endian words; 36 and 37 replace only the low half of 0x12C8.
    thr[20] = 0x01, thr[21] = 0x02, thr[22] = 0x03, thr[23] = 0x04;
    thr[28] = 0x05, thr[29] = 0x06, thr[30] = 0x07, thr[31] = 0x08;
    thr[36] = 0x09, thr[37] = 0x0A;
    poke(0x12C8u, 0xFFFF0000u);
    EXPECT_EQ(call(kApiThr, thr), 1u);
    EXPECT_EQ(peek(0x12B8u), 0x04030201u);
    EXPECT_EQ(peek(0x12C0u), 0x08070605u);
    EXPECT_EQ(peek(0x12C8u), 0xFFFF0A09u);
}

TEST_F(PhyRtt, ModuleStatesComeFromTheirRegisters)
{
    // The regs pairs are an offset from B and a value. Module 5 needs its first two registers at 1
    // to reach state 3; one further bit then turns that into 2 or 4, and bit 1 of 0x2A0000 forces
    // 0. Module 10 shifts its field down, so 0xC0 reads as 3.
    const struct {
        const char *what;
        std::vector<std::pair<uint32_t, uint32_t>> regs;
        uint8_t module;
        uint32_t answer, state;
    } rows[] = {
        {"module 0, bit 0", {{0x2901A0u, 1}}, 0, 1, 1},
        {"module 5, eDPD off", {}, 5, 1, 0},
        {"module 5, state 2", {{0x2A0000u, 1}, {0x2A0008u, 1}, {0x2A0020u, 1u << 24}}, 5, 1, 2},
        {"module 5, state 3", {{0x2A0000u, 1}, {0x2A0008u, 1}}, 5, 1, 3},
        {"module 5, state 4", {{0x2A0000u, 1}, {0x2A0008u, 1}, {0x2B0028u, 1u << 9}}, 5, 1, 4},
        {"module 5, blocked", {{0x2A0000u, 3}, {0x2A0008u, 1}}, 5, 1, 0},
        {"module 10, bits 6-7", {{0x2001E8u, 0xC0u}}, 10, 1, 3},
        {"module 14, masked by bit 8", {{0x2901B4u, 0x101u}}, 14, 1, 0},
        {"module 17, bits 0-1", {{0x20C014u, 2}}, 17, 1, 2},
        {"module 19 has no state", {{0x2901A0u, 1}}, 19, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The model is emptied and its registers installed again before the pokes, so bits from an
        // earlier row cannot influence this one.
        hw_model::reset();
        ASSERT_TRUE(hw_phy_regs::install());
        for (const auto &p : r.regs)
            poke(p.first, p.second);
        uint8_t req[8] = {};
        req[6] = r.module;
        // The 0xEE fill proves that all four bytes are written, even for module 19, where the
        // answer is 0 and the state must still read zero.
        uint8_t state[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(call(kApiModule, req, state), r.answer);
        EXPECT_EQ(state[0], r.state);
        EXPECT_EQ(state[1] | state[2] | state[3], 0);
    }
}

TEST_F(PhyRtt, DelaysAreSummedFromBoardDataIntoTheDelayRegisters)
{
    board b;
    /* Base entries (t, s, TB) at 7172 + 8t + 16s + 32TB. */
    b.v(7172, 100).v(7180, 200).v(7172 + 8 + 16 + 32, 300);
    b.v(6920, 7).v(6924, 9);   /* other chains of t 0 and 1 */
    b.v(6912, 1).v(6914, 2);   /* pri20 of t 0 */
    b.v(6916, 3).v(6918, 4);   /* pri20 of t 1 */
    b.v(7240, 50).v(7236, 20); /* off-channel bias, CBW offset (20 MHz) */
    b.v(7244, 11).v(7246, 13); /* 2412 MHz per-channel delays */
    b.v(7244 + 8, 17);         /* 2437 MHz, t 0 */
    b.v(7104, 1000);           /* PA droop (module 4, state 0) */
    on(b, 2412, 0, 1);
    // The checks below match RTT debug messages by their format text, so the debug bit is set
    // before the first call.
    phyCalDbgFlags = kDbgRtt;
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    /* t 0: +1000 +11 +1 (pbw20), +11 +2 (pbw40); t 1 at home: +13 +3 +20, +13 +4 +20. */
    EXPECT_EQ(peek(kDelayRegs[1]), word(100 + 1012, 13));
    EXPECT_EQ(peek(kDelayRegs[0]), word(200 + 36, 37));
    EXPECT_EQ(peek(kDelayRegs[7]), word(1012, 13)) << "TB secure of t 0 has no base";
    EXPECT_EQ(peek(kDelayRegs[6]), word(300 + 36, 37));
    EXPECT_EQ(peek(0x1278u) & 0xFFFFu, 7u);
    EXPECT_EQ(peek(0x1270u) & 0xFFFFu, 9u);
    EXPECT_EQ(log_records::of(seq, "RTT - CBW bhomechan=%d, rttoffchannelBias2G=%d").size(), 0u)
        << "no off-channel bias at home";
    EXPECT_EQ(log_records::of(seq, "RTT - PA Droop, delta=PBW[20 40]=[%d,%d]"),
              (std::vector<std::vector<uint32_t>>{{1000, 0}}));

    /* Off the home channel the bias joins the t 1 pairs only. */
    on(b, 2412, 0, 0);
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    // The t 0 pair equals the first result, which also shows that a call recomputes the registers
    // instead of adding to them. For t 1 the bias of 50 turns 236 into 286 and 37 into 87.
    EXPECT_EQ(peek(kDelayRegs[1]), word(1112, 13));
    EXPECT_EQ(peek(kDelayRegs[0]), word(286, 87));

    /* 2447 MHz is not in the 20 MHz list: index 0 (2412 MHz) is used. */
    const uint32_t s2 = log_records::mark();
    on(b, 2447, 0, 1);
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    // The lookup fails once for each txRxIdx, hence two messages, and each falls back to its own
    // index 0 delay, 11 and 13.
    EXPECT_EQ(log_records::of(s2, "RTT - Error: unmatched chanIndex and array of channel list").size(), 2u);
    const auto per_chan =
        log_records::of(s2, "RTT - dynamicBw: %d, center Freq: %d, index: %d, txRxIdx: %d delaydelta: %d\n");
    EXPECT_EQ(per_chan, (std::vector<std::vector<uint32_t>>{{0, 2447, 0, 0, 11}, {0, 2447, 0, 1, 13}}));
    on(b, 2437, 0, 1);
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    // Channel entries are 4 bytes apart, so index 2 reads 7244 + 8 = 7252, giving 1118 and 19.
    EXPECT_EQ(peek(kDelayRegs[1]), word(100 + 1000 + 17 + 1, 17 + 2)) << "2437 MHz is index 2";

    /* Above 4900 MHz only the pri20 pair is added. */
    on(b, 5180, 0, 0);
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    // The base, droop and channel values set above must not leak into this band, and neither must
    // the off-channel bias, although home is 0.
    EXPECT_EQ(peek(kDelayRegs[1]), word(1, 2));
    EXPECT_EQ(peek(kDelayRegs[0]), word(3, 4));
    EXPECT_EQ(peek(0x1278u) & 0xFFFFu, 0u);
}

TEST_F(PhyRtt, TheEdpdModuleAddsItsValueByBandwidth)
{
    board b;
    b.v(7112, 7).v(7114, 11);
    poke(0x2A0000u, 1);
    poke(0x2A0008u, 1); /* eDPD state 3 */
    const struct {
        uint32_t mhz;
        uint8_t bwCode;
        int32_t pbw20, pbw40;
    } rows[] = {{2412, 0, 7, 0}, {2422, 1, 11, 11}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.bwCode);
        on(b, r.mhz, r.bwCode, 1);
        EXPECT_EQ(call(kApiDelays, nullptr), 1u);
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(peek(kDelayRegs[i]), (i & 1u) != 0 ? word(r.pbw20, r.pbw40) : 0u) << i;
    }
}

TEST_F(PhyRtt, TheProgrammingRegisterReadsZeroWhileTheDelaysAreWritten)
{
    board b;
    b.v(7172, 5);
    on(b, 2412, 0, 1);
    poke(0x1280u, 1);
    hw_model::write_log_clear();
    EXPECT_EQ(call(kApiDelays, nullptr), 1u);
    // Starting at 1 makes a delay write that precedes the first write of 0 to 0x1280 fail the
    // check in the loop.
    uint32_t lock = 1, delay_writes = 0;
    bool first = true;
    for (const hw_model::hw_write &w : hw_model::write_log()) {
        if (w.addr == B + 0x1280u) {
            EXPECT_EQ(w.value, first ? 0u : 1u);
            first = false;
            lock = w.value;
            continue;
        }
        for (uint32_t r : kDelayRegs)
            if (w.addr == B + r) {
                delay_writes++;
                EXPECT_EQ(lock, 0u) << std::hex << r;
            }
    }
    EXPECT_EQ(delay_writes, 16u) << "each pair is written half by half";
    EXPECT_EQ(peek(0x1280u), 1u);
    // Exactly one 0 and one 1 means a single bracket spans all eight registers, not one per
    // register.
    EXPECT_EQ(hw_write_log::writes_to(B + 0x1280u), (std::vector<uint32_t>{0, 1}));
}

}  // namespace
