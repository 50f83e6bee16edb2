/*
 * The RxDCO calibration: the hardware sequence measures the receive
 * DC-offset codes of each chain at the calibration gains over up to four
 * ODAC ranges, validates them and fills the chain's 256-entry DC-offset
 * table; save, restore, enable and disable move the table between the
 * hardware and the caller's storage.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"

namespace {

// The arguments are evaluated only when the debug flag is set, so a register read inside a log
// call does not happen otherwise; do not put needed side effects there. The do-while makes it one
// statement, usable in an unbraced else.
#define DCO_LOG(fmt, ...)                                                                                              \
    do {                                                                                                               \
        if (phyCalDbgFlags & PHYCAL_DBG_RXDCO)                                                                         \
            WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__);                             \
    } while (0)

// Software sets the DO_CALIBRATE bit to start the sequence and polls until it reads zero.
constexpr uint32_t CAL_CTRL = 0x291900u, DO_CALIBRATE = 1u << 6;
// GAINS must not exceed MAX_GAINS, the size of the result rows. ENTRIES words of four bytes make
// the 0x400 step between tables in tbl_addr.
constexpr uint32_t GAINS = 6u, MAX_GAINS = 16u, ENTRIES = 256u;
constexpr uint32_t OVR_ENABLES = 0x3C00000u;
constexpr uint32_t kGainList[GAINS] = {64, 63, 62, 61, 60, 59};
// Indexed by attempt, like kIntfThr. The last two attempts share range 2 and the same threshold;
// they differ when forceTrsw is 1, because the fourth then also drives the switch outputs.
constexpr uint32_t kRangeStart[4] = {0, 1, 2, 2};
constexpr uint32_t kIntfThr[4] = {32000, 48000, 64000, 64000};

struct dcoResult {
    uint32_t ok;
    int32_t odacRe, odacIm, resRe, resIm;
    uint32_t extra0, extra1;
    bool valid;
};

// State of one run: the mode and options taken from the command, the decoded results, and fallback
// storage for a caller that supplies none. lut has 1026 halfwords, enough for the range at byte
// 2048. raw has 15 words per chain.
struct rxdcoCtx {
    uint32_t runMode, forceTrsw, range;
    bool xfem;
    dcoResult res[2][MAX_GAINS];
    bool chainOk[2];
    uint16_t lut[1025 + 1];
    uint32_t raw[2 * 15];
};
// There is one instance whatever the PHY, so calibrations must not overlap. Addresses of lut and
// raw can be handed to the caller, and their contents last until a later run writes them again.
rxdcoCtx g_dco;

/* The first word of a table starts at the offset in bits 24-31 of
 * +0x2E0080 (a hardware field); *n gets the entries that stay inside the
 * table's 256 words from there, so that an offset never spills a table
 * into the next one or into the gain LUT after the fourth. */
inline uint32_t tbl_addr(uint32_t base, uint32_t p, uint32_t table, uint32_t *n)
{
    // With an offset of 16 the address moves on by 64 bytes and 240 entries remain. The offset is
    // at most 255, so at least one entry is left.
    const uint32_t first = cal_bits(cal_rd(base + 0x2E0080u + p * 0x8000u), 24, 8);
    *n = ENTRIES - first;
    return base + 0x2E4000u + table * 0x400u + p * 0x8000u + 4u * first;
}
inline uint32_t ovr_addr(uint32_t base, uint32_t p) { return base + 0x2E0094u + p * 0x8000u; }
inline uint32_t gc_addr(uint32_t base, uint32_t p) { return base + 0x2E0088u + p * 0x8000u; }
// When set, it selects the odd table of a pair: 1 instead of 0, or 3 instead of 2.
inline bool fast_switch(const phyInput *in) { return ((const uint8_t *)in)[22] != 0; }

/* which 0: bit 15 := value, bit 14 kept; which 1: bit 14 := value, bit 15 kept. */
void set_gc_ram_control(uint32_t base, uint32_t p, uint32_t value, uint32_t which)
{
    // Apart from the changed bit and its kept neighbour, the rest of the register is written as
    // zero. The table code clears bit 15 before it touches the memory and sets it again
    // afterwards.
    const uint32_t a = gc_addr(base, p), v = cal_rd(a);
    if (which == 0)
        cal_wr(a, (v & (1u << 14)) | ((value & 1u) << 15));
    else
        cal_wr(a, (v & (1u << 15)) | ((value & 1u) << 14));
}

uint16_t *lut_q(uint8_t *lut, uint32_t c) { return (uint16_t *)(lut + 512u * c); }
uint16_t *lut_i(uint8_t *lut, uint32_t c) { return (uint16_t *)(lut + 1024u + 512u * c); }
uint16_t *lut_range(uint8_t *lut) { return (uint16_t *)(lut + 2048u); }

// Copies either the override register (ci[3] equal to 4) or the DC table of one chain to the
// caller. It returns 1 even when there is no storage and nothing was copied.
uint32_t rxdco_save(phyInput *in, const uint8_t *ci, uint8_t *save)
{
    const uint32_t base = phyInBase(in), c = ci[2] & 1u, p = cal_chain_map(in->phyId, c);
    if (save == nullptr)
        return 1;
    uint8_t *lut = (uint8_t *)(uintptr_t)phyRd32(save);
    uint8_t *ovr = (uint8_t *)(uintptr_t)phyRd32(save + 4);
    // Only the storage for the chosen kind has to exist; the other pointer may be null.
    if ((ci[3] == 4 ? ovr : lut) == nullptr)
        return 1;
    set_gc_ram_control(base, p, 0, 0);
    busy_wait_us(1);
    if (ci[3] == 4) {
        const uint32_t r = cal_rd(ovr_addr(base, p));
        const uint32_t old = phyRd32(ovr);
        const uint32_t range = cal_bits(r, 18, 2);
        // Packs the register as two halves: the first code in bits 0-8, the second in bits 16-24,
        // and the range split over bits 9 and 25. Range 2 sets bit 25 and leaves bit 9 clear. Bits
        // 10-15 and 26-31 of the caller's word are kept.
        phyWr32(ovr,
                (old & ((0x3Fu << 10) | (0x3Fu << 26))) | cal_bits(r, 0, 9) | (cal_bits(r, 9, 9) << 16) |
                    ((range & 1u) << 9) | (((range >> 1) & 1u) << 25));
    } else {
        uint32_t n;
        const uint32_t t = tbl_addr(base, p, fast_switch(in) ? 1u : 0u, &n);
        // Entry 0 of the storage is the first word from the hardware's offset on, not word 0 of
        // the table. With an offset of 16, storage entries 240-255 are left as they were. The
        // range is rewritten each time, so the last entry's stays.
        for (uint32_t e = 0; e < n; e++) {
            const uint32_t v = cal_rd(t + 4u * e);
            lut_q(lut, c)[e] = (uint16_t)cal_bits(v, 0, 9);
            lut_i(lut, c)[e] = (uint16_t)cal_bits(v, 9, 9);
            *lut_range(lut) = (uint16_t)cal_bits(v, 18, 2);
        }
    }
    set_gc_ram_control(base, p, 1, 0);
    return 1;
}

// The reverse of rxdco_save, with the same selection and the same entry numbering. It also serves
// the enable command.
uint32_t rxdco_restore(phyInput *in, const uint8_t *ci, uint8_t *save)
{
    const uint32_t base = phyInBase(in), c = ci[2] & 1u, p = cal_chain_map(in->phyId, c);
    if (save == nullptr)
        return 1;
    const uint8_t *lut = (const uint8_t *)(uintptr_t)phyRd32(save);
    const uint8_t *ovr = (const uint8_t *)(uintptr_t)phyRd32(save + 4);
    if ((ci[3] == 4 ? ovr : lut) == nullptr)
        return 1;
    set_gc_ram_control(base, p, 0, 0);
    busy_wait_us(1);
    if (ci[3] == 4) {
        const uint32_t w = phyRd32(ovr);
        // Joins the split range again: bit 9 is its low bit and bit 25 its high bit.
        const uint32_t range = cal_bits(w, 9, 1) | (cal_bits(w, 25, 1) << 1);
        // The range is written to bits 18-19 and again to bits 20-21, and OVR_ENABLES turns on
        // bits 22-25.
        cal_wr(ovr_addr(base, p),
               cal_bits(w, 0, 9) | (cal_bits(w, 16, 9) << 9) | (range << 18) | (range << 20) | OVR_ENABLES);
    } else {
        uint32_t n;
        const uint32_t t = tbl_addr(base, p, fast_switch(in) ? 1u : 0u, &n);
        const uint32_t range = phyRd16(lut + 2048u) & 3u;
        uint32_t q = 0, i = 0;
        for (uint32_t e = 0; e < n; e++) {
            // Codes are cut to nine bits so that a stray high bit in the storage cannot run into
            // the neighbouring field.
            q = phyRd16(lut + 512u * c + 2u * e) & 0x1FFu;
            i = phyRd16(lut + 1024u + 512u * c + 2u * e) & 0x1FFu;
            cal_wr(t + 4u * e, q | (i << 9) | (range << 18));
        }
        // For kind 0 the override register receives the codes of the last entry written, with the
        // enable bits left at zero. The loop runs at least once, so q and i hold real values here.
        if (ci[3] == 0)
            cal_wr(ovr_addr(base, p), q | (i << 9) | (range << 18) | (range << 20));
    }
    set_gc_ram_control(base, p, 1, 0);
    return 1;
}

uint32_t rxdco_disable(phyInput *in, const uint8_t *ci)
{
    const uint32_t base = phyInBase(in), p = cal_chain_map(in->phyId, ci[2] & 1u);
    DCO_LOG("rxdco_disable");
    set_gc_ram_control(base, p, 0, 0);
    busy_wait_us(1);
    // Puts the enable bits in with zero codes and a zero range. Clearing the enable bits
    // themselves is the work of rxdco_clear_override.
    cal_wr(ovr_addr(base, p), OVR_ENABLES);
    set_gc_ram_control(base, p, 1, 0);
    return 1;
}

// Packs five small values into one halfword: bits 1-5, 6-7, 8-10, 11-14 and bit 15. Bit 0 stays
// zero. The masks keep each value inside its own field if the tables are changed.
uint16_t gain_lut_entry(bool xfem)
{
    static const uint8_t kX[6] = {0, 5, 1, 6, 15, 1}, kI[6] = {0, 15, 2, 6, 7, 0};
    const uint8_t *e = xfem ? kX : kI;
    return (uint16_t)(((e[1] * 2u) & 0x3Eu) | ((e[2] & 3u) << 6) | ((e[3] & 7u) << 8) | ((e[4] & 0xFu) << 11) |
                      ((e[5] & 1u) << 15));
}

/* 16-bit entries in each half of the calibration gain LUT. */
constexpr uint32_t GAIN_LUT_ENTRIES = 256u;

void write_gain_lut(uint32_t base, uint32_t mask, uint32_t phyId)
{
    DCO_LOG("rxdco_write_gain_LUT");
    // One word serves all the calibration gains, so the six entries of both halves come out
    // identical.
    const uint16_t v = gain_lut_entry(g_dco.xfem);
    for (uint32_t c = 0; c < 2; c++) {
        if (!(mask & (1u << c)))
            continue;
        const uint32_t p = cal_chain_map(phyId, c);
        cal_wr(gc_addr(base, p), 0);
        const uint32_t start = cal_bits(cal_rd(base + 0x2E0084u + p * 0x8000u), 16, 8);
        // The halves are 512 bytes apart, which is 256 entries of two bytes.
        for (uint32_t half = 0; half < 2; half++)
            for (uint32_t k = 0; k < GAINS; k++) {
                // A start of 253 writes entries 253 to 255 and skips the remaining three.
                const uint32_t idx = start + k;
                /* A start index near the end of the half (read from the
                 * hardware) leaves the entries past it unwritten rather
                 * than spilling into the next half. */
                if (idx >= GAIN_LUT_ENTRIES) {
                    DCO_LOG("RxDCO Gain LUT index %d past the table, skipped", idx);
                    continue;
                }
                // Two entries share a 32-bit word: index 5 is the upper half of the word at offset
                // 8. Hence the read before the write, which preserves the other entry.
                const uint32_t a = base + 0x2E5000u + half * 512u + p * 0x8000u + 4u * (idx / 2u);
                const uint32_t sh = (idx & 1u) ? 16u : 0u;
                cal_wr(a, (cal_rd(a) & ~(0xFFFFu << sh)) | ((uint32_t)v << sh));
                DCO_LOG("RxDCO Gain LUT Write Address - 0x%x, Data - 0x%x\n", a, cal_rd(a));
            }
        set_gc_ram_control(base, p, 1, 0);
    }
}

void load_cal_indexes(uint32_t base, uint32_t attempt)
{
    cal_field(base + CAL_CTRL, 11, 5, GAINS);
    for (uint32_t i = 0; i < GAINS; i++) {
        if (i >= MAX_GAINS) {
            DCO_LOG("index out of range");
            break;
        }
        // The position goes to the low bits and the gain to bits 7-14: position 2 with gain 62
        // gives 0x1F02. The first attempt adds bit 31 and gives 0x80001F02.
        uint32_t w = i + ((kGainList[i] << 7) & 0x7F80u);
        if (kGainList[i] < 100 && attempt == 0)
            w |= 1u << 31;
        cal_wr(base + 0x291968u + 4u * i, w);
        DCO_LOG("CAL Saved Gains Write Address - 0x%x, Value - 0x%x\n", base + 0x291968u + 4u * i, w);
    }
}

// Programs the sequence before each attempt. The attempt number selects the interference threshold
// here, while the start range is set by the caller afterwards.
void setup_regs(phyInput *in, uint32_t base, uint32_t attempt)
{
    // The mapped chain number is added from bit 13 up, so a map of 1 turns 0x8025 into 0xA025.
    cal_field(base + 0x2A95A0u, 0, 16, 0x8025u + (cal_chain_map(in->phyId, 0) << 13));
    cal_field(base + 0x2B95A0u, 0, 16, 0x8025u + (cal_chain_map(in->phyId, 1) << 13));
    cal_set_chain_map(in->phyId, base);
    cal_clr(base + 0x2A9488u, 3u);
    cal_clr(base + 0x2B9488u, 3u);
    cal_field(base + CAL_CTRL, 11, 5, GAINS);
    cal_field(base + 0x291848u, 0, 10, 900);
    cal_field(base + 0x291848u, 10, 10, 30);
    cal_field(base + 0x291848u, 20, 10, 30);
    cal_field(base + 0x291850u, 0, 20, kIntfThr[attempt]);
    cal_field(base + 0x291850u, 20, 12, 5);
    cal_field(base + 0x291854u, 0, 16, 300);
    cal_field(base + 0x291854u, 20, 12, 400);
    cal_field(base + 0x291858u, 0, 12, 20);
    cal_field(base + 0x291858u, 12, 10, 20);
    cal_field(base + 0x291910u, 16, 8, 0xFF);
    cal_set(base + 0x291940u, 1u << 18);
    for (uint32_t c = 0; c < 2; c++) {
        if (!(in->rxChMask & (1u << c)))
            continue;
        const uint32_t p = cal_chain_map(in->phyId, c);
        // The second call keeps bit 15 from the first, so both bits end up set for the
        // measurement.
        set_gc_ram_control(base, p, 1, 0);
        set_gc_ram_control(base, p, 1, 1);
        // Switches off an override left by an earlier restore or disable, so that forced codes do
        // not stand in while the hardware measures.
        cal_field(ovr_addr(base, p), 22, 10, 0);
    }
    cal_clr(base + 0x2A9488u, 3u << 16);
    cal_field(base + 0x2B9488u, 16, 2, 1);
    cal_field(base + CAL_CTRL, 7, 4, 1);
    cal_clr(base + 0x291A88u, 0xFu << 4);
    cal_field(base + 0x291A90u, 8, 8, 0xE4);
    cal_field(base + 0x291A90u, 0, 4, in->rxChMask & 3u);
    cal_clr(base + 0x291A90u, 3u << 6);
}

// Reads the 16-byte record of each gain and judges it. It overwrites the chain's previous results,
// so after several attempts the last one that finished is what remains.
void decode(uint32_t base, uint32_t c)
{
    const uint32_t mem = base + (c == 0 ? 0x293000u : 0x297000u);
    for (uint32_t g = 0; g < GAINS; g++) {
        uint32_t w[4];
        for (uint32_t i = 0; i < 4; i++)
            w[i] = cal_rd(mem + 16u * g + 4u * i);
        dcoResult &r = g_dco.res[c][g];
        r.ok = w[0] & 1u;
        r.odacRe = (int32_t)cal_bits(w[0], 1, 10);
        r.odacIm = (int32_t)cal_bits(w[0], 11, 10);
        // This residual straddles two words: eleven bits from the top of the first and its highest
        // bit from bit 0 of the second. It is then read as signed, so 0xFFF means -1.
        r.resRe = cal_sext((w[0] >> 21) | ((w[1] & 1u) << 11), 12);
        r.resIm = cal_sext(w[1] >> 1, 12);
        r.extra0 = cal_bits(w[1], 13, 3) | ((w[2] & 0x7FFFFFFu) << 3);
        r.extra1 = (w[2] >> 27) | ((w[3] & 0x7FFFu) << 5);
        // Both limits are inclusive and lie 20 away from the ends of 0 to 511. A code that passes
        // therefore fits nine bits, although the field read has ten, and the later nine-bit masks
        // lose nothing of it.
        const bool range = r.odacRe >= 20 && r.odacRe <= 491 && r.odacIm >= 20 && r.odacIm <= 491;
        const bool resid = r.resRe >= -50 && r.resRe <= 50 && r.resIm >= -50 && r.resIm <= 50;
        r.valid = r.ok && range && resid;
        DCO_LOG("Chain - %d, Cal_gain - %d, Success - %d, ODAC_Imag - %d, ODAC_Real - %d, Res_Imag - %d, Res_Real - "
                "%d, RangeOK - %d, ResidualOK - %d",
                c,
                g,
                r.valid,
                r.odacIm,
                r.odacRe,
                r.resIm,
                r.resRe,
                range,
                resid);
    }
}

/* The trimmed mean of gains 0-5: the six codes less the largest and the
 * smallest, over 4. */
int32_t trimmed(uint32_t c, bool imag)
{
    // For 250, 251, 252, 253, 254 and 300 the sum is 1560; less 250 and 300 it is 1010, and the
    // integer division gives 252. If the extreme value occurs twice, one copy is dropped. The
    // valid flags are not consulted.
    int32_t sum = 0, lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
    for (uint32_t g = 0; g < GAINS; g++) {
        const int32_t v = imag ? g_dco.res[c][g].odacIm : g_dco.res[c][g].odacRe;
        sum += v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    return (sum - lo - hi) / 4;
}

// Clears the hardware table, runs the sequence until every enabled chain passes or four attempts
// are used, then delivers the result. ci[6] equal to 1 stores the codes per gain, 0 builds and
// writes the DC table, and any other value does neither. Returns 1 for a pass.
uint32_t rxdco_docal(phyInput *in, const uint8_t *ci, uint8_t *save)
{
    const uint32_t base = phyInBase(in);
    DCO_LOG("Entering rxdco_docal");
    // Without this, results of an earlier run could be taken for new ones when an attempt times
    // out and decode is skipped.
    memset(g_dco.res, 0, sizeof(g_dco.res));
    const int32_t b678 = cal_bdf_byte(in, 678);
    // The result is 0 only when the byte was read and its bit 0 is set; a negative return, like a
    // clear bit, gives 1.
    const uint8_t fe = b678 < 0 || !(b678 & 1) ? 1u : 0u;
    ((uint8_t *)in)[24] = fe;
    ((uint8_t *)in)[25] = fe;
    const uint64_t t0 = cmnos_time_us();
    g_dco.forceTrsw = ci[7];
    g_dco.xfem = in->feType[0] == 1;
    enter_cal_from_normal_tx_rx(in);
    // The frequency chosen here affects nothing but the log lines below.
    const uint32_t freq = g_dco.runMode == 3 ? phyRd16(in->freq2) : phyInFreq1(in);
    if (freq <= 4900) {
        const bool wide = cal_bw_class(in->bwCode) == 1;
        if (g_dco.xfem && wide)
            PHYDEV_LOG_IF(PHYCAL_DBG_RXDCO, "2G xFEM 40MHz\n");
        else if (g_dco.xfem)
            PHYDEV_LOG_IF(PHYCAL_DBG_RXDCO, "2G xFEM 20MHz\n");
        else if (wide)
            PHYDEV_LOG_IF(PHYCAL_DBG_RXDCO, "2G iLNA 40MHz\n");
        else
            PHYDEV_LOG_IF(PHYCAL_DBG_RXDCO, "2G iLNA 20MHz\n");
    }
    // Run mode 1 works on tables 0 and 1, other modes on 2 and 3. Save and restore address tables
    // 0 and 1.
    const uint32_t table = (fast_switch(in) ? 1u : 0u) + (g_dco.runMode == 1 ? 0u : 2u);
    const uint32_t mask = in->rxChMask & 3u;
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c)) {
            const uint32_t p = cal_chain_map(in->phyId, c);
            // Bit 15 must be down while the table memory is written, and it goes up again after
            // the loop.
            cal_wr(gc_addr(base, p), 0);
            uint32_t n;
            const uint32_t t = tbl_addr(base, p, table, &n);
            for (uint32_t e = 0; e < n; e++)
                cal_wr(t + 4u * e, 0);
            set_gc_ram_control(base, p, 1, 0);
        }
    DCO_LOG("rxdco_run_rxdco_hw_cal");
    bool passed = false;
    for (uint32_t a = 0; a < 4 && !passed; a++) {
        // On the last attempt, and if the command asked for it, the switch outputs are forced.
        // With both chains the value is 0x41 for band code 1 and 0x208 otherwise. The three
        // registers are zeroed after the loop whatever the outcome.
        if (a == 3 && g_dco.forceTrsw == 1) {
            cal_wr(base + 0x2D4298u, 0xAAAAAAAAu);
            cal_wr(base + 0x2D429Cu, 0xAAAAu);
            uint32_t gpo = 0;
            for (uint32_t c = 0; c < 2; c++)
                if (mask & (1u << c))
                    gpo |= in->bandCode == 1 ? (c == 0 ? 0x1u : 0x40u) : (c == 0 ? 0x8u : 0x200u);
            cal_wr(base + 0x2D42A0u, gpo);
            DCO_LOG("xfem_gpo_cfg= 0x%x", gpo);
        }
        // Set up again for every attempt, because the gain words, the threshold and the start
        // range depend on the attempt number.
        write_gain_lut(base, mask, in->phyId);
        load_cal_indexes(base, a);
        setup_regs(in, base, a);
        phyPcssRelease(base);
        cal_field(base + 0x2A9488u, 2, 2, kRangeStart[a]);
        cal_field(base + 0x2B9488u, 2, 2, kRangeStart[a]);
        // Kept for later: the delivered results carry the start range of the last attempt made.
        g_dco.range = kRangeStart[a];
        phyPcssSetHoldBit(base, 1);
        cal_set(base + CAL_CTRL, DO_CALIBRATE);
        busy_wait_us(1);
        uint32_t reads = 0;
        bool busy = true;
        // At most 4000 polls with 50 microseconds between them, so one attempt waits about 200 ms
        // before it is given up.
        while (reads < 4000u) {
            busy = (cal_rd(base + CAL_CTRL) & DO_CALIBRATE) != 0;
            reads++;
            busy_wait_us(50);
            if (!busy)
                break;
        }
        phyPcssSetHoldBit(base, 0);
        // The start bit is taken back by hand so that the next attempt begins from an idle
        // sequence. The attempt is used up, and nothing is decoded from it.
        if (busy) {
            DCO_LOG("RXDCO: A_DELAY_USECS cal_done time out calDoneCount=%u, calStatus A0 - %d", reads, 1);
            DCO_LOG("RXDCO: cal_done failure and reset DO_CALIBRATE bit and CF_RESET_CORE !!!!!");
            cal_clr(base + CAL_CTRL, DO_CALIBRATE);
            busy_wait_us(1);
            DCO_LOG("RXDCO: Range Iteration - %d Status -  HW cal timeout", 4 - a);
            continue;
        }
        DCO_LOG("RXDCO: cal done successful, range_iter=%d", 4 - a);
        bool all = true;
        for (uint32_t c = 0; c < 2; c++) {
            if (!(mask & (1u << c)))
                continue;
            decode(base, c);
            // One gain decides for the chain: the last in the list, or the first when forceTrsw is
            // set.
            g_dco.chainOk[c] = g_dco.res[c][g_dco.forceTrsw ? 0 : 5].valid;
            DCO_LOG("Chain - %d RXDCO CAL is RC_CH - %d, cal_success_indicator - %d", c, g_dco.chainOk[c], 1);
            // One failing chain sends all enabled chains through another attempt. With no chain
            // enabled the flag stays true and the first completed sequence counts as a pass.
            all &= g_dco.chainOk[c];
        }
        if (all) {
            DCO_LOG("RxDCO : Range Iteration - %d Status - Cal Success - %d", 4 - a, 1);
            passed = true;
        } else {
            DCO_LOG("RxDCO : Range Iteration - %d Status - CAL Completed but not Converged", 4 - a);
        }
    }
    phyPcssWakeAndHold(base);
    cal_wr(base + 0x2D4298u, 0);
    cal_wr(base + 0x2D429Cu, 0);
    cal_wr(base + 0x2D42A0u, 0);
    if (!passed)
        DCO_LOG("RXDCO: Failed in all tries!");
    DCO_LOG("rxdco_docal, RxDCO HW CAL TIME : %d", (uint32_t)(cmnos_time_us() - t0));
    if (save != nullptr)
        save[12] = (uint8_t)g_dco.forceTrsw;
    if (ci[6] == 1) {
        uint8_t *raw = save != nullptr ? (uint8_t *)(uintptr_t)phyRd32(save + 8) : nullptr;
        if (raw == nullptr) {
            DCO_LOG("RXDCO: Allocating memory for CalResult");
            raw = (uint8_t *)g_dco.raw;
            // The caller gets the address of the shared storage, so it must use the data before
            // another run replaces it. Addresses are held in 32 bits.
            if (save != nullptr)
                phyWr32(save + 8, (uint32_t)(uintptr_t)raw);
        }
        for (uint32_t c = 0; c < 2; c++)
            if (mask & (1u << c))
                for (uint32_t g = 0; g < GAINS; g++) {
                    const dcoResult &r = g_dco.res[c][g];
                    // The first code goes to bits 0-8, the range to 9-10, the valid flag to bit 11
                    // and the second code to 16-24. Codes 250 and 260 with range 1 and a valid
                    // result give 0x01040AFA. Chains are 60 bytes apart, of which the first 24 are
                    // filled.
                    phyWr32(raw + 60u * c + 4u * g,
                            ((uint32_t)r.odacRe & 0x1FFu) | ((g_dco.range & 3u) << 9) | ((uint32_t)r.valid << 11) |
                                (((uint32_t)r.odacIm & 0x1FFu) << 16));
                }
    } else if (ci[6] == 0) {
        uint8_t *lut = (uint8_t *)(uintptr_t)phyRd32(ci + 8);
        if (lut == nullptr) {
            DCO_LOG("RXDCO: Allocating memory for DcoLut");
            lut = (uint8_t *)g_dco.lut;
            // Writes into the command structure, which is how the caller learns where the table
            // is.
            phyWr32((uint8_t *)ci + 8, (uint32_t)(uintptr_t)lut);
        }
        DCO_LOG("rxdco_run_dco_chains");
        *lut_range(lut) = (uint16_t)g_dco.range;
        for (uint32_t c = 0; c < 2; c++) {
            if (!(mask & (1u << c)))
                continue;
            int32_t I = 0, Q = 0;
            const bool g5 = g_dco.res[c][5].valid, g0 = g_dco.res[c][0].valid;
            // Normally the last gain supplies the codes; at bandwidth code 0 the trimmed mean of
            // the six gains does. If this choice is not open, the first gain decides, and if that
            // is invalid too the chain gets zero codes.
            if (g_dco.chainOk[c] && !g_dco.forceTrsw && (g5 || in->bwCode == 0)) {
                I = in->bwCode == 0 ? trimmed(c, false) : g_dco.res[c][5].odacRe;
                Q = in->bwCode == 0 ? trimmed(c, true) : g_dco.res[c][5].odacIm;
            } else if (g0) {
                I = in->bwCode == 0 ? trimmed(c, false) : g_dco.res[c][0].odacRe;
                Q = in->bwCode == 0 ? trimmed(c, true) : g_dco.res[c][0].odacIm;
                DCO_LOG("RXDCO: FORCETRSW happened !! Hence using the passing MIN GAIN index value for LUTS");
            } else {
                *lut_range(lut) = 0;
                DCO_LOG("RxDCO: Cal failed on chain%d! Writing zeros to DCO LUT...", c);
                // Chosen so that the offset of 256 below turns it into code 0.
                I = Q = -256;
            }
            // Shifts the code by half of the nine-bit scale and wraps it: 250 becomes 506 and 300
            // becomes 44. The per-gain results above are stored without this shift.
            const uint16_t si = (uint16_t)((I + 256) & 0x1FF), sq = (uint16_t)((Q + 256) & 0x1FF);
            // The whole table gets one pair of codes, so the result does not depend on the gain
            // index.
            for (uint32_t e = 0; e < ENTRIES; e++) {
                lut_i(lut, c)[e] = si;
                lut_q(lut, c)[e] = sq;
            }
            DCO_LOG("RXDCO: Using forced value:Ch[%d] (I,Q)=(%d, %d)", c, si, sq);
        }
        DCO_LOG("rxdco_write_dco_lut");
        for (uint32_t c = 0; c < 2; c++) {
            if (!(mask & (1u << c)))
                continue;
            const uint32_t p = cal_chain_map(in->phyId, c);
            // The same sequence as for clearing the table: bit 15 down, write the entries from the
            // hardware's offset on, bit 15 up.
            cal_wr(gc_addr(base, p), 0);
            uint32_t n;
            const uint32_t t = tbl_addr(base, p, table, &n);
            const uint32_t range = *lut_range(lut) & 3u;
            for (uint32_t e = 0; e < n; e++)
                cal_wr(t + 4u * e, (lut_q(lut, c)[e] & 0x1FFu) | ((lut_i(lut, c)[e] & 0x1FFu) << 9) | (range << 18));
            set_gc_ram_control(base, p, 1, 0);
        }
    }
    DCO_LOG("rxdco_cal_regs_restore");
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c)) {
            const uint32_t p = cal_chain_map(in->phyId, c);
            // Undoes the bit 14 that setup_regs raised and leaves bit 15 set. Unlike
            // set_gc_ram_control, this keeps the other bits of the register.
            cal_wr(gc_addr(base, p), (cal_rd(gc_addr(base, p)) | (1u << 15)) & ~(1u << 14));
        }
    exit_cal_to_normal_tx_rx(base);
    return passed ? 1u : 0u;
}

// Chooses the run mode and calls rxdco_docal, which picks its table by that mode, so the mode must
// be stored first. If the condition on the input's bytes fails, a single run in mode 1 is made and
// ci[4] is not read.
uint32_t rxdco_run(phyInput *in, const uint8_t *ci, uint8_t *save)
{
    const uint8_t *b = (const uint8_t *)in;
    const bool lnaRuns = b[20] != 2 && b[20] != 3 && ((in->bandCode != 1 && (b[43] & 2u)) || (b[44] & 2u));
    if (!lnaRuns) {
        g_dco.runMode = 1;
        return rxdco_docal(in, ci, save);
    }
    const uint32_t a = phyInBase(in) + 0x291A88u;
    // The two-bit field is noted before a run changes it, to 3 for mode 3 or 0 for mode 1, and is
    // put back afterwards even if the run failed.
    const uint32_t noted = cal_bits(cal_rd(a), 10, 2);
    uint32_t rc = 1;
    // A value other than 1 or 3 starts no calibration, and the function then returns 1.
    g_dco.runMode = ci[4];
    if (ci[4] == 3) {
        cal_field(a, 10, 2, 3);
        rc = rxdco_docal(in, ci, save);
    }
    if (ci[4] == 1) {
        cal_field(a, 10, 2, 0);
        rc = rxdco_docal(in, ci, save);
    }
    cal_field(a, 10, 2, noted);
    return rc;
}

}  // namespace

// Entry point for all commands; those not named in the switch run the calibration. A null input or
// command returns 1. ci is not const because a calibration may store the table's address in it.
uint32_t phyRxDCOCal_ravelx(phyInput *in, uint8_t *ci, uint8_t *save)
{
    if (in == nullptr || ci == nullptr)
        return 1;
    DCO_LOG("phyRxDCOCal_ravelx");
    switch (phyCalCmdOf(ci[0])) {
    case PHYCAL_RESTORE: return rxdco_restore(in, ci, save);
    case PHYCAL_ENABLE: DCO_LOG("rxdco_enable"); return rxdco_restore(in, ci, save);
    case PHYCAL_DISABLE: return rxdco_disable(in, ci);
    case PHYCAL_SAVE: DCO_LOG("rxdco_save"); return rxdco_save(in, ci, save);
    default: return rxdco_run(in, ci, save);
    }
}

/* Clears the DC override of both chains. */
void rxdco_clear_override(uint32_t base)
{
    // Both register sets are covered, so no chain map is needed. The codes and range below bit 22
    // stay in place without their enable bits.
    for (uint32_t p = 0; p < 2; p++)
        cal_field(ovr_addr(base, p), 22, 10, 0);
}

// Resets the whole state, including the fallback storage, so table or result addresses handed out
// earlier then point to zeros.
void phycal_rxdco_forget(void) { g_dco = rxdcoCtx(); }
