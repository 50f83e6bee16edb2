/*
 * PAPRD hardware tables of a chain's block: the valid gain, small-signal
 * gain, type and valid bits of a table, the memoryless table memory, the
 * memory-DPD look-up tables, standalone coefficients, delays and tap
 * selections, the block-wide disable and reset, and temperature scaling.
 */
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_regs.h"

namespace {

// Moves a finished training into the table registers and memories of its chain, and disables,
// clears or scales that hardware. phy_paprd_device_PopulatePaprdTables takes chain, table and type
// from the shared state and turns the table number into field positions and addresses. For types
// other than 0 the contents come from g_out, which must be filled through phy_paprd_memdpd_out()
// beforehand. Without the training-done flag it writes nothing.
constexpr uint32_t TABLE_TYPE_LO = 0x2A00A8u, TABLE_TYPE_HI = 0x2A00B0u;
constexpr uint32_t VALID_GAIN_LO = 0x2A00B8u, VALID_GAIN_HI = 0x2A00C8u;
constexpr uint32_t SM_GAIN[4] = {0x2A00D0u, 0x2A00D4u, 0x2A00E0u, 0x2A00E4u};
constexpr uint32_t TABLE_MEM = 0x2A01C8u;
constexpr uint32_t MEMLUT = 0x2A1AA8u;
constexpr uint32_t STANDALONE = 0x2A6AA8u;
constexpr uint32_t DELAY_RATE_MASK = 0x290168u;
constexpr uint32_t DELAY_DDR1 = 0x2A004Cu, DELAY_DDR2 = 0x2A0050u;
constexpr uint32_t TAP_SEL = 0x2A0038u;
constexpr uint32_t TAP_FLAGS = 0x2A00A0u;
// Ordered by table group for bank_word, not by address: tables 4-7 use 0x2A0068 and tables 8-11
// use 0x2A0064.
constexpr uint32_t SHIFT_WORD[4] = {0x2A0060u, 0x2A0068u, 0x2A0064u, 0x2A006Cu};
constexpr uint32_t BINSEL_WORD[4] = {0x2A0070u, 0x2A0078u, 0x2A0074u, 0x2A007Cu};
constexpr uint32_t CHAIN_STEP = 0x10000u;

/* The tap-selection fields: word index, bit, width, in the order of the
 * memory outputs' 18 tap selections. */
struct tapField {
    uint8_t word, bit, width;
};
const tapField kTaps[18] = {{0, 0, 4},
                            {0, 8, 4},
                            {0, 16, 4},
                            {0, 24, 4},
                            {1, 0, 3},
                            {1, 8, 3},
                            {1, 16, 3},
                            {1, 24, 3},
                            {2, 0, 4},
                            {2, 8, 4},
                            {2, 16, 4},
                            {2, 24, 4},
                            {3, 0, 4},
                            {3, 8, 3},
                            {3, 16, 3},
                            {3, 24, 4},
                            {4, 0, 3},
                            {4, 8, 3}};

paprdMemDpdOut g_out;

/* The bank word of table t in a four-word group ordered 0-3, 4-7, 8-11, 12-15. */
uint32_t bank_word(const uint32_t (&w)[4], uint32_t t) { return w[(t & 4u ? 1u : 0u) + (t >> 3) * 2u]; }

}  // namespace

// Hands out the one static object, so its contents last only until the next writer and belong to
// no particular chain or table.
paprdMemDpdOut *phy_paprd_memdpd_out(void) { return &g_out; }

// Byte offset of a 256-byte table. The groups lie in the order 0-3, 8-11, 4-7, 12-15, starting at
// 0, 1024, 2048 and 3072: table 5 is at 1280 + 1024 = 2304 and table 9 at 256 + 1024 = 1280.
uint32_t paprd_table_mem_offset(uint32_t t) { return 256u * (t & 7u) + 1024u * ((t & 7u) >> 2) + 1024u * (t >> 3); }
// Tables 4-7 and 12-15 start 0x2800 higher, just past the ten LUTs of 0x400 bytes for the other
// tables. LUT 2 of table 13 is at 0x2A1AA8 + 0x800 + 128 + 512 + 0x2800 = 0x2A4D28.
uint32_t paprd_memlut_addr(uint32_t lut, uint32_t t)
{
    return MEMLUT + 0x400u * lut + 128u * (t & 3u) + 512u * (t >> 3) + ((t & 7u) >= 4 ? 0x2800u : 0u);
}
// Six words for each table, with the groups in the same order as in the table memory: table 8 is
// at offset 96 and table 4 at 192.
uint32_t paprd_standalone_addr(uint32_t t)
{
    return STANDALONE + 24u * (t & 7u) + 96u * ((t & 7u) >> 2) + 96u * (t >> 3);
}

// Clears the enable bits of both chains whatever the chain mask says; the tables keep their
// contents.
void phy_paprd_device_HwDisableAll(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    PHYDEV_LOG("PAPRD: HWDISABLE ALL");
    cal_clr(b + PAPRD_CTRL_L(0), 1u);
    cal_clr(b + PAPRD_CTRL_L(1), 1u);
    cal_clr(b + PAPRD_TRAIN_EN, 3u);
}

// Touches only chains in the transmit mask. Zeroing the control word drops the enable, the table
// valid bits and the training bit together; the table memories are not cleared.
uint32_t phy_dev_MmPaprdHwReset(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    PHYDEV_LOG("MM_PAPRD: HWReset ALL");
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        if (!(in->txChMask & (1u << c)))
            continue;
        const uint32_t cb = b + CHAIN_STEP * c;
        cal_wr(cb + 0x2A0000u, 0);
        for (const uint32_t r : {0x2A00B8u, 0x2A00BCu, 0x2A00C8u, 0x2A00CCu})
            cal_wr(cb + r, 0);
        for (uint32_t r = 0x2A00D0u; r <= 0x2A00ECu; r += 4u)
            cal_wr(cb + r, 0);
    }
    PHYDEV_LOG("MM_PAPRD: HWReset ALL done");
    return 1;
}

// Uses the chain mask kept by the static settings, so these must have run first; with an empty
// mask nothing is written.
void phy_paprd_ConfigTempScaling(phyInput *in, uint32_t factor)
{
    const uint32_t b = phyInBase(in);
    const uint32_t mask = phy_paprd_state()->validChainMask;
    PHYDEV_LOG("PAPRD: ConfigTempScaling() scaling factor %d", factor);
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        if (!(mask & (1u << c)))
            continue;
        cal_set(b + PAPRD_EDPD_CTRL_9_L(c), 0x01010101u);
        // Half the factor is copied into all four bytes: 256 gives 0x80808080. A factor of 512 or
        // more loses its upper bits.
        cal_wr(b + PAPRD_TEMP_SCALE(c), ((factor / 2u) & 0xFFu) * 0x01010101u);
        PHYDEV_LOG("PHYRF_EDPD_CTRL_9_L_B0 = 0x%x", cal_rd(b + PAPRD_EDPD_CTRL_9_L(c)));
        PHYDEV_LOG("PHYRF_EDPD_CTRL_10_L_B0 = 0x%x", cal_rd(b + PAPRD_TEMP_SCALE(c)));
    }
}

void phy_paprd_device_PopulatePaprdTables(phyInput *in)
{
    const PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t ch = s->txChain & 1u, t = s->tableIndex, g = s->glutIndex & 7u;
    const uint32_t bw = phyBwCodeToIdx(in->bwCode);
    // Two bits for each glut index: index 3 reads bits 6-7, so a mask of 0x80 gives 2. A bandwidth
    // index of 5 or more uses row 0.
    const uint32_t k = (cs->memlessMask[bw < 5 ? bw : 0][ch] >> (2u * g)) & 3u;
    PHYDEV_LOG("(%d %d) Populate DPD LUT of Chain training_done_for_curr_table_idx %d",
               ch,
               t,
               s->training_done_for_curr_table_idx);
    if (!s->training_done_for_curr_table_idx)
        return;
    const uint32_t gsmall = (s->paprdType == 0 || k == 2) ? (s->smallSignalGain & 0xFFFFu) : s->memDpdScaling;
    PHYDEV_LOG(
        "Populate DPD LUT valid_gain_idx %d gsmall %d paprdType %d kernel=%d", s->tx_gain_idx, gsmall, s->paprdType, k);
    // The field positions below cover sixteen tables, so a higher number must not get as far as
    // the address arithmetic.
    if (t > 15) {
        PHYDEV_LOG("Invalid tableType");
        PHYDEV_LOG("Finished populating DPD LUT into memory!");
        return;
    }
    const uint32_t cb = phyInBase(in) + CHAIN_STEP * ch;
    const uint32_t t7 = t & 7u;
    // Four tables share a word, one byte each, and tables 8-15 use the next word. Table 13 goes to
    // 0x2A00CC, bits 8-13.
    const uint32_t vg = (t7 < 4 ? VALID_GAIN_LO : VALID_GAIN_HI) + ((t >> 3) ? 4u : 0u);
    cal_field(cb + vg, 8u * (t & 3u), 6, s->tx_gain_idx);
    // Two tables share a word here: table 13 takes SM_GAIN[2] + 8 = 0x2A00E8, bits 16-25.
    const uint32_t sg = SM_GAIN[t7 >> 1] + ((t >> 3) ? 8u : 0u);
    cal_field(cb + sg, (t & 1u) ? 16u : 0u, 10, gsmall);
    const uint32_t i = (t & 3u) + 4u * (t >> 3);
    const uint32_t tt = cb + (t7 < 4 ? TABLE_TYPE_LO : TABLE_TYPE_HI);
    if (s->paprdType == 1)
        cal_set(tt, 1u << i);
    else
        cal_wr(tt, cal_rd(tt) & 0xFFu & ~(1u << i));
    // Tables 0-3 and 8-11 own bits 7-14, the others bits 15-22: table 13 has i = 5 and so bit 20.
    // The chain offset is already in cb, hence PAPRD_CTRL_L(0).
    cal_set(cb + PAPRD_CTRL_L(0), 1u << ((t7 < 4 ? 7u : 15u) + i));
    const uint32_t mem = cb + TABLE_MEM + paprd_table_mem_offset(t);
    if (s->paprdType == 0) {
        for (uint32_t j = 0; j < PAPRD_BINS; j += 2) {
            cal_wr(mem + 4u * j, s->paprdTable[j]);
            cal_wr(mem + 4u * j + 4u, s->paprdTable[j + 1]);
        }
    } else {
        const paprdMemDpdOut *o = &g_out;
        PHYDEV_LOG("Start Populated MemoryDPD Table!");
        cal_wr(phyInBase(in) + DELAY_RATE_MASK, 0);
        if (k == 0) {
            uint32_t d1 = 0, d2 = 0;
            for (uint32_t d = 0; d < 3; d++) {
                // Three six-bit delays fill 18 bits: 1, 2 and 3 pack to 1 + 128 + 12288 = 12417.
                d1 |= (s->memDpdDelay[d] & 0x3Fu) << (6u * d);
                d2 |= (s->memDpdDelay[3 + d] & 0x3Fu) << (6u * d);
            }
            cal_field(cb + DELAY_DDR1, 0, 18, d1);
            cal_field(cb + DELAY_DDR2, 0, 18, d2);
            PHYDEV_LOG(" PAPRD: packed delay_ddr1: %d", d1);
            PHYDEV_LOG(" PAPRD: packed delay_ddr2: %d", d2);
            for (uint32_t f = 0; f < 18; f++)
                cal_field(cb + TAP_SEL + 4u * kTaps[f].word, kTaps[f].bit, kTaps[f].width, s->memDpdTapSel[f]);
            cal_clr(cb + TAP_FLAGS, 0x101u);
        }
        const uint32_t sa = cb + paprd_standalone_addr(t);
        for (uint32_t c = 0; c < 6; c++)
            cal_wr(sa + 4u * c, o->standalone[c] & 0x0FFF0FFFu);
        for (uint32_t j = 0; j < PAPRD_BINS; j += 2) {
            cal_wr(mem + 4u * j, paprd_pack(o->memlessI[j], o->memlessQ[j]));
            cal_wr(mem + 4u * j + 4u, paprd_pack(o->memlessI[j + 1], o->memlessQ[j + 1]));
        }
        for (uint32_t m = 0; m < 8; m++) {
            for (uint32_t l = 0; l < 10; l++) {
                // Each step takes every second LUT entry and fills 16 bytes, Q before I: m = 3
                // reads entry 6 and writes from byte 48.
                const uint32_t a = cb + paprd_memlut_addr(l, t) + 16u * m;
                const uint64_t q = o->lutQ[l][2 * m], iw = o->lutI[l][2 * m];
                cal_wr(a, (uint32_t)q & 0x3FFF03FFu);
                cal_wr(a + 4u, (uint32_t)(q >> 32) & 0x3FFu);
                cal_wr(a + 8u, (uint32_t)iw & 0x3FFF03FFu);
                cal_wr(a + 12u, (uint32_t)(iw >> 32) & 0x3FFu);
            }
        }
        if ((t >> 3) <= 1) {
            // One byte for each table in the word chosen by bank_word: table 13 uses
            // SHIFT_WORD[3], bits 8-11.
            cal_field(
                cb + bank_word(SHIFT_WORD, t), 8u * (t & 3u), 4, (uint32_t)(int32_t)s->memDpd_standalone_coefShift);
            cal_field(cb + bank_word(BINSEL_WORD, t), 8u * (t & 3u), 1, s->memDpd_bin_size_sel);
        }
    }
    PHYDEV_LOG("Finished populating DPD LUT into memory!");
}
