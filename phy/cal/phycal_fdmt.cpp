/*
 * The combined FDMT calibration of transmit IQ, receive IQ and carrier
 * leak: the command handlers over the correction tables and the run that
 * plays the class's multi-tone waveform in loopback, measures it through
 * the FDMT block and writes the correction rows per gain.
 */
#include <cstring>

#include "chips/int/phy.h"
#include "phy/phycal.h"
#include "phy/phycal_fdmt_est.h"
#include "phy/phycal_fdmt_wave.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

// Gated by the PHYCAL_DBG_FDMT bit of the debug flags. The ALWAYS form below skips that test and
// serves failures and the result line of each command.
#define FDMT_LOG(fmt, ...) PHYDEV_LOG_IF(PHYCAL_DBG_FDMT, fmt __VA_OPT__(, ) __VA_ARGS__)
#define FDMT_LOG_ALWAYS(fmt, ...) WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

// Offsets from the PHY base. TXIQ, RXIQ, TXCL and RXMAP repeat per chain every 0x10000 bytes,
// TXDCOC every 0x8000. The fast-switch copy lies 0x100 further on in TXIQ, 0x20 in TXCL and 0x80
// in TXDCOC. In RXIQ it follows the normal rows, and in RXMAP it shares the entry's word with the
// normal fields.
constexpr uint32_t TXIQ = 0x2A6D28u, RXIQ = 0x2A73F0u, TXCL = 0x2A6C28u, TXDCOC = 0x2E5800u, RXMAP = 0x2A8470u;
constexpr uint32_t IMP_CTRL = 0x2901A0u, RXIQ_CTRL = 0x2901B0u, GAIN_MODES = 0x2901E0u;
// Bits of the type byte fi[1]. The handlers test each one separately, so one command may name
// several tables.
constexpr uint32_t COMB_CAL_TYPE_TXIQ = 1u, COMB_CAL_TYPE_RXIQ = 2u, COMB_CAL_TYPE_CL = 4u;
constexpr uint32_t RX_ROWS = 20u, TX_ROWS = 16u, MAP_ENTRIES = 256u;
constexpr uint32_t SEM_API = 198u;
// Receive gains of 4 to 23 are accepted by the gain search; outside that range it moves the
// transmit step or the DAC scale, the latter held to -12..0.
constexpr int32_t RX_GAIN_HI = 23, RX_GAIN_LO = 4, DAC_MIN = -12, DAC_MAX = 0;

// The gain setting of one engine in one transmit slot. set_gain writes the first three fields to
// the chain's gain register, and retrieve_saved_rx_gain corrects them from what the hardware
// reports there. glut picks the TXIQ row and the TXCL word that receive the result.
struct gainRec {
    int32_t rxGain, dacScale, txStep;
    uint32_t glut, calRTxGc;
};

// State of one engine beside its estimation data: eng[e] here and est.eng[e] describe the same
// engine. The index e counts the chains being calibrated and is not the chain number, which is
// est.eng[e].chain.
struct fdmtEngCtx {
    uint32_t numNormRxGains, calRxGainOft, numCalRxGains;
    uint32_t numGlut;
    uint32_t glut[16][2]; /* {tgi, GLUT index} sorted by tgi */
    // Up to 16 transmit gains plus one more slot, at index numTxGains, for the pass that fills
    // receive rows the transmit loop did not reach.
    gainRec gain[17];
    // Copy of the row numbers written to the hardware map, so a gain is turned into its row
    // without reading the registers back.
    uint8_t rxMap[MAP_ENTRIES];
    // 0: no normal receive gain maps to the row; 1: a normal gain needs it and it is not written
    // yet; 2: update_iq_correctors has written it.
    uint8_t rowMark[RX_ROWS];
    uint32_t rxCorrIdx;
    uint32_t savedRf, saved2a0000;
};

struct fdmtIqData {
    fdmtEst est;
    fdmtEngCtx eng[FDMT_MAX_ENGINES];
    uint32_t numTxGains, txSlot, iterations, retries;
    uint32_t fcs, dftLen;
    uint32_t saved158, saved250, savedDbg[3], savedXfem[2], dacRate;
    uint32_t playback;
};

// The single context that each run clears and fills again. Runs share it, so two of them must not
// overlap.
fdmtIqData g_ctx[1];

inline uint32_t in32(const uint8_t *p, uint32_t off) { return phyRd32(p + off); }
inline void out32(uint8_t *p, uint32_t off, uint32_t v) { phyWr32(p + off, v); }
// The records carry buffer addresses as 32-bit words. A zero word becomes a null pointer, which
// the save and restore handlers take as "no buffer for this table" and skip.
inline uint32_t *ptr_at(const uint8_t *p, uint32_t off) { return (uint32_t *)(uintptr_t)phyRd32(p + off); }

}  // namespace

/* The fast-channel-switch flag: PHY input byte 22. */
static inline bool fast_switch(const phyInput *in) { return ((const uint8_t *)in)[22] != 0; }

uint32_t fdmtPackIqWord(const int32_t v[4])
{
    // Four signed values in fields of 5, 5, 7 and 9 bits at bits 0, 5, 10 and 17. Masking keeps
    // the two's complement low bits and does not saturate, so values must already fit. Example:
    // {1, -1, 2, -3} gives 0x1 | 0x3E0 | 0x800 | 0x3FA0000 = 0x3FA0BE1.
    return ((uint32_t)v[0] & 0x1Fu) | (((uint32_t)v[1] & 0x1Fu) << 5) | (((uint32_t)v[2] & 0x7Fu) << 10) |
           (((uint32_t)v[3] & 0x1FFu) << 17);
}

uint32_t fdmtPackCl(int32_t amp, int32_t phase)
{
    // Clamped to the signed 11-bit range before masking, because a larger value would change sign:
    // 1500 is 0x5DC, which reads back as -548 in 11 bits. With the clamp, amp -1 and phase 1500
    // pack to 0x03FF07FF.
    auto clamp = [](int32_t v) { return v < -1024 ? -1024 : v > 1023 ? 1023 : v; };
    return ((uint32_t)clamp(amp) & 0x7FFu) | (((uint32_t)clamp(phase) & 0x7FFu) << 16);
}

/* One IQ correction row from 8 real and 8 imaginary values (taps 0-6, x7). */
void fdmtPackRow(const int32_t re[8], const int32_t im[8], uint32_t w[4])
{
    // The taps are ordered so that the outer ones land in the narrow 5-bit fields and the centre
    // tap 3 in the 9-bit one. Words 0 and 1 hold taps 6 to 3, words 2 and 3 taps 0 to 2, real
    // before imaginary.
    const int32_t a[4] = {re[6], re[5], re[4], re[3]};
    const int32_t b[4] = {im[6], im[5], im[4], im[3]};
    const int32_t c[4] = {re[0], re[1], re[2], re[7]};
    // The x7 value exists for the real side alone: im[7] is not read, and the mask on w[3] keeps
    // just the 17 bits of the three taps.
    const int32_t d[4] = {im[0], im[1], im[2], 0};
    w[0] = fdmtPackIqWord(a);
    w[1] = fdmtPackIqWord(b);
    w[2] = fdmtPackIqWord(c);
    w[3] = fdmtPackIqWord(d) & 0x1FFFFu;
}

namespace {

uint32_t rx_mode_offset(uint32_t base, bool fcs)
{
    // Receive rows of both modes share one table, the fast-switch rows behind the normal ones.
    // Bits 0-4 of GAIN_MODES hold the normal row count less one: a field of 19 makes the
    // fast-switch rows start at row 20, which is 320 bytes into the table.
    const uint32_t g = cal_rd(base + GAIN_MODES);
    return fcs ? cal_bits(g, 0, 5) + 1u : 0u;
}

void program_row(uint32_t addr, const uint32_t w[4], bool tx)
{
    // A row is four consecutive words. The tx flag changes the log text and nothing else; the
    // caller picks the table through addr.
    for (uint32_t i = 0; i < 4; i++) {
        cal_wr(addr + 4u * i, w[i]);
        if (tx)
            FDMT_LOG("FDMT ::: TXIQ ::: addr = %08x || value = %8x", addr + 4u * i, w[i]);
        else
            FDMT_LOG("FDMT ::: RXIQ ::: addr = %08x || value = %8x", addr + 4u * i, w[i]);
    }
}

void copy_words(uint32_t *dst, uint32_t src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        dst[i] = cal_rd(src + 4u * i);
}
void write_words(uint32_t dst, const uint32_t *src, uint32_t n)
{
    // A null source writes zeros, which is how the disable, reset and set-up code clears tables.
    for (uint32_t i = 0; i < n; i++)
        cal_wr(dst + 4u * i, src != nullptr ? src[i] : 0u);
}

uint32_t pack_map(uint32_t base, uint32_t chain, bool fcs, uint32_t i)
{
    // Four map entries go into one 28-bit word: the 5-bit rows at bits 0-19, the 2-bit lna values
    // at bits 20-27. Example: entry k = 1 with row 3 and lna 1 adds 0x60 | 0x400000. All 256
    // entries thus fit in 64 words, and unpack_map must use the same layout.
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t e = cal_rd(base + RXMAP + chain * 0x10000u + 8u * (4u * i + k));
        const uint32_t row = fcs ? cal_bits(e, 5, 5) : cal_bits(e, 0, 5);
        const uint32_t lna = fcs ? cal_bits(e, 22, 2) : cal_bits(e, 20, 2);
        w |= (row << (5u * k)) | (lna << (20u + 2u * k));
    }
    return w;
}

void write_map_entry(uint32_t base, uint32_t chain, bool fcs, uint32_t g, uint32_t row, uint32_t lna)
{
    // Both modes keep their fields in the same word, so the entry is read, changed and written
    // back; a plain write would wipe the mapping of the other mode.
    const uint32_t a = base + RXMAP + chain * 0x10000u + 8u * g;
    uint32_t e = cal_rd(a);
    if (fcs)
        e = (e & ~((0x1Fu << 5) | (3u << 22))) | ((row & 0x1Fu) << 5) | ((lna & 3u) << 22);
    else
        e = (e & ~(0x1Fu | (3u << 20))) | (row & 0x1Fu) | ((lna & 3u) << 20);
    cal_wr(a, e);
}

void unpack_map(uint32_t base, uint32_t chain, bool fcs, const uint32_t *words)
{
    // Inverse of pack_map: word i supplies entries 4i to 4i + 3.
    for (uint32_t i = 0; i < 64; i++)
        for (uint32_t k = 0; k < 4; k++)
            write_map_entry(
                base, chain, fcs, 4u * i + k, cal_bits(words[i], 5u * k, 5), cal_bits(words[i], 20u + 2u * k, 2));
}

/* ---- commands ---------------------------------------------------------------- */

uint32_t fdmt_cal_save(phyInput *in, const uint8_t *fi, uint8_t *save)
{
    const uint32_t base = phyInBase(in), type = fi[1], c = fi[2];
    const bool fcs = fast_switch(in);
    // A chain other than 0 or 1, or a missing save record, is skipped and still answered with 1.
    // The restore, enable and disable handlers treat a bad chain the same way.
    if (c > 1 || save == nullptr)
        return 1;
    const uint32_t cb = c * 0x10000u;
    if (type & COMB_CAL_TYPE_TXIQ) {
        // Each 16-byte row is split in two: words 0 and 1 go to the lo buffer, words 2 and 3 to
        // the hi buffer. TXIQ needs 16 words in each. RXIQ uses the same two pointers, so one save
        // record holds the rows of one of these types at a time.
        uint32_t *lo = ptr_at(save, 16), *hi = ptr_at(save, 20);
        if (lo != nullptr && hi != nullptr)
            for (uint32_t r = 0; r < 8; r++) {
                const uint32_t a = base + TXIQ + cb + (fcs ? 0x100u : 0u) + 16u * r;
                copy_words(lo + 2u * r, a, 2);
                copy_words(hi + 2u * r, a + 8u, 2);
            }
    }
    if (type & COMB_CAL_TYPE_RXIQ) {
        uint32_t *lo = ptr_at(save, 16), *hi = ptr_at(save, 20), *map = ptr_at(save, 4);
        const uint32_t first = rx_mode_offset(base, fcs);
        if (lo != nullptr && hi != nullptr)
            for (uint32_t r = 0; r <= 32; r++) {
                const uint32_t a = base + RXIQ + cb + 16u * (first + r);
                copy_words(lo + 2u * r, a, 2);
                copy_words(hi + 2u * r, a + 8u, 2);
                // The low word of the last row gives way to GAIN_MODES, which ends up in lo[64].
                // The restore handler reads the register value from that index, so the two must
                // change together.
                if (r == 32)
                    lo[2u * r] = cal_rd(base + GAIN_MODES);
            }
        if (map != nullptr)
            for (uint32_t i = 0; i < 64; i++)
                map[i] = pack_map(base, c, fcs, i);
    }
    if (type & COMB_CAL_TYPE_CL) {
        uint32_t *cl = ptr_at(save, 8), *dc = ptr_at(save, 0);
        if (cl != nullptr)
            copy_words(cl, base + TXCL + cb + (fcs ? 0x20u : 0u), 8);
        if (dc != nullptr) {
            // The DCOC table lies in GC RAM: ownership goes to software (0) for the copy and back
            // to the hardware (1) right after. Restore, disable and the run's set-up bracket their
            // accesses in the same way.
            cal_set_gc_ram_control(base, c, 0);
            copy_words(dc, base + TXDCOC + c * 0x8000u + (fcs ? 0x80u : 0u), 32);
            cal_gc_ram_to_hw(base, c);
        }
    }
    return 1;
}

uint32_t fdmt_cal_restore(phyInput *in, const uint8_t *fi)
{
    const uint32_t base = phyInBase(in), type = fi[1], c = fi[2];
    const bool fcs = fast_switch(in);
    if (c > 1)
        return 1;
    const uint32_t cb = c * 0x10000u;
    // Restore takes its buffer pointers from the command record itself, at other offsets than save
    // does: rows at 140 and 144, the map at 120, TXCL at 116, TXDCOC at 112.
    const uint32_t *lo = ptr_at(fi, 140), *hi = ptr_at(fi, 144);
    if ((type & COMB_CAL_TYPE_TXIQ) && lo != nullptr && hi != nullptr)
        for (uint32_t r = 0; r < 8; r++) {
            const uint32_t a = base + TXIQ + cb + (fcs ? 0x100u : 0u) + 16u * r;
            write_words(a, lo + 2u * r, 2);
            write_words(a + 8u, hi + 2u * r, 2);
        }
    if (type & COMB_CAL_TYPE_RXIQ) {
        if (lo != nullptr && hi != nullptr) {
            // Written before the rows, since the row count and the fast-switch start are both
            // derived from this register. With the old value still in place the rows could land at
            // the wrong index.
            cal_wr(base + GAIN_MODES, lo[64]);
            const uint32_t g = cal_rd(base + GAIN_MODES);
            /* As many rows as the mode's gain count says, never past the
             * 33 entries the save area holds. */
            uint32_t rows = (fcs ? cal_bits(g, 8, 5) : cal_bits(g, 0, 5)) + 1u;
            rows = rows > 32u ? 32u : rows;
            const uint32_t first = rx_mode_offset(base, fcs);
            for (uint32_t r = 0; r < rows; r++) {
                const uint32_t a = base + RXIQ + cb + 16u * (first + r);
                write_words(a, lo + 2u * r, 2);
                write_words(a + 8u, hi + 2u * r, 2);
            }
        }
        if (const uint32_t *map = ptr_at(fi, 120))
            unpack_map(base, c, fcs, map);
    }
    if (type & COMB_CAL_TYPE_CL) {
        if (const uint32_t *cl = ptr_at(fi, 116))
            write_words(base + TXCL + cb + (fcs ? 0x20u : 0u), cl, 8);
        if (const uint32_t *dc = ptr_at(fi, 112)) {
            cal_set_gc_ram_control(base, c, 0);
            write_words(base + TXDCOC + c * 0x8000u + (fcs ? 0x80u : 0u), dc, 32);
            cal_gc_ram_to_hw(base, c);
        }
    }
    return 1;
}

uint32_t fdmt_cal_enable(phyInput *in, const uint8_t *fi)
{
    const uint32_t base = phyInBase(in), type = fi[1], c = fi[2];
    if (c > 1)
        return 1;
    if (type & COMB_CAL_TYPE_TXIQ) {
        // Bit 7 of IMP_CTRL is set for transmit IQ and for receive IQ alike, while bit 0 belongs
        // to transmit IQ and bits 0 and 8 of RXIQ_CTRL to receive IQ. The clear-by-bit path of the
        // disable handler drops bit 7 for either type.
        cal_set(base + IMP_CTRL, 1u | (1u << 7));
        cal_field(base + IMP_CTRL, 8, 2, 2);
    }
    if (type & COMB_CAL_TYPE_RXIQ) {
        cal_set(base + RXIQ_CTRL, 1u | (1u << 8));
        cal_field(base + 0x2901B4u, 24, 3, 2);
        cal_field(base + 0x2901B4u, 16, 2, 2);
        cal_field(base + 0x2901B8u, 8, 4, 3);
        cal_set(base + IMP_CTRL, 1u << 7);
        cal_field(base + IMP_CTRL, 8, 2, 2);
    }
    if (type & COMB_CAL_TYPE_CL) {
        cal_set(base + IMP_CTRL, 1u << 6);
        // Zero goes with carrier-leak correction on; the disable handler puts 0xC0000 here when it
        // clears the enable bit.
        cal_wr(base + 0x2E00A0u + c * 0x8000u, 0);
    }
    return 1;
}

uint32_t fdmt_cal_disable(phyInput *in, const uint8_t *fi)
{
    const uint32_t base = phyInBase(in), type = fi[1], c = fi[2];
    const bool fcs = fast_switch(in);
    if (c > 1)
        return 1;
    const uint32_t cb = c * 0x10000u;
    const bool dis_by_bit = fi[181] == 1; /* clear the enables, keep the tables */
    if (dis_by_bit) {
        if (type & COMB_CAL_TYPE_TXIQ)
            cal_clr(base + IMP_CTRL, 1u | (1u << 7));
        if (type & COMB_CAL_TYPE_RXIQ) {
            cal_clr(base + RXIQ_CTRL, 1u | (1u << 8));
            cal_clr(base + IMP_CTRL, 1u << 7);
        }
        if (type & COMB_CAL_TYPE_CL) {
            cal_clr(base + IMP_CTRL, 1u << 6);
            cal_wr(base + 0x2E00A0u + c * 0x8000u, 0xC0000u);
        }
        return 1;
    }
    // Without the by-bit request the enable bits stay as they are and the table contents are
    // zeroed, for the current mode only.
    if (type & COMB_CAL_TYPE_TXIQ)
        write_words(base + TXIQ + cb + (fcs ? 0x100u : 0u), nullptr, 8u * 4u);
    if (type & COMB_CAL_TYPE_RXIQ) {
        write_words(base + RXIQ + cb + 16u * rx_mode_offset(base, fcs), nullptr, 16u * 4u);
        for (uint32_t g = 0; g < MAP_ENTRIES; g++)
            write_map_entry(base, c, fcs, g, 0, 0);
    }
    if (type & COMB_CAL_TYPE_CL) {
        write_words(base + TXCL + cb + (fcs ? 0x20u : 0u), nullptr, 8);
        cal_set_gc_ram_control(base, c, 0);
        write_words(base + TXDCOC + c * 0x8000u + (fcs ? 0x80u : 0u), nullptr, 32);
        cal_gc_ram_to_hw(base, c);
    }
    return 1;
}

/* ---- the run ------------------------------------------------------------------ */

uint32_t semaphore(phyInput *in, uint32_t request)
{
    // out starts as zeros, so a call that leaves it untouched reads as "not granted". Request 1
    // asks for the semaphore and request 0 gives it back.
    uint8_t req[4], out[4] = {};
    phyWr32(req, request);
    phyDevApiCall(in, req, out, SEM_API);
    return phyRd32(out);
}

void set_gain(uint32_t base, uint32_t chain, const gainRec &g)
{
    const uint32_t a = base + 0x291968u + chain * 0x88u;
    // Replaces three fields and keeps the rest: receive gain in bits 0-6, DAC scale in bits 16-21,
    // transmit step in bits 24-29. The DAC scale is stored as 6-bit two's complement, so -12 is
    // written as 52.
    uint32_t v = cal_rd(a) & ~(0x7Fu | (0x3Fu << 16) | (0x3Fu << 24));
    v |= ((uint32_t)g.rxGain & 0x7Fu) | (((uint32_t)g.dacScale & 0x3Fu) << 16) | (((uint32_t)g.txStep & 0x3Fu) << 24);
    cal_wr(a, v);
    FDMT_LOG("set_gain: txgain_idx =  0x%x dac_scale_db =  0x%x rxgain_idx =  0x%x", g.txStep, g.dacScale, g.rxGain);
}

void set_rtxgc(uint32_t base, uint32_t chain, uint32_t run, uint32_t gc)
{
    const uint32_t a = base + 0x2E14B0u + chain * 0x8000u;
    // Runs 0 to 3 use the value of the gain record, later ones the constant 1.
    const uint32_t v = run <= 3 ? gc : 1u;
    // Done in stages: the first write keeps bits 19-27, sets the value in bit 31 and clears the
    // rest, then bit 28 is set, then bits 29-30. The final wait gives the setting 2 us before the
    // caller goes on.
    cal_wr(a, (cal_rd(a) & (0x1FFu << 19)) | ((v & 1u) << 31));
    cal_set(a, 1u << 28);
    cal_field(a, 29, 2, 3);
    FDMT_LOG("run_num = %d, calRTxGcVal = %d", run, v);
    busy_wait_us(2);
}

uint32_t fdmt_run(phyInput *in, const uint8_t *fi, fdmtIqData &d, uint32_t run)
{
    const uint32_t base = phyInBase(in);
    // With an empty chain mask nothing is measured and the run counts as successful, which lets
    // the loops above it finish normally.
    if (in32(fi, 4) == 0)
        return 1;
    // Run 0 is the receive gain search, phase 0. Later runs cycle through phases 1, 2 and 3, so
    // run 4 would be phase 1 again.
    const uint32_t phase = run == 0 ? 0u : ((run - 1u) % 3u) + 1u;
    int32_t off = d.est.toneOffset;
    if (phase == 2)
        off = -off;
    cal_field(base + 0x291918u, 0, 3, phase);
    cal_field(base + 0x29191Cu, 0, 16, (uint32_t)off);
    for (uint32_t i = 0; i < d.est.numEngines; i++)
        set_rtxgc(base, d.est.eng[i].chain, run, d.eng[i].gain[d.txSlot].calRTxGc);
    // Released just before the trigger and taken again at the end, also when the recipe fails, so
    // each caller gets the block back in the held state.
    phyPcssRelease(base);
    const uint32_t ok = trigger_cal(base + 0x290000u);
    d.est.run = run;
    if (run == 0) {
        const uint32_t r = cal_rd(base + 0x291A98u);
        FDMT_LOG("Z9_FDMT: chain0_agcPwr = %ld", 256u - cal_bits(r, 10, 8));
        FDMT_LOG("Z9_FDMT: chain0_agcSized = %ld", cal_bits(r, 18, 1));
    } else if (ok) {
        // Results are read only after a finished recipe; run 0 leaves its outcome in the gain
        // registers instead, where retrieve_saved_rx_gain picks it up.
        fdmt_read_cal_info_mem(&d.est, phase, base);
    }
    FDMT_LOG("runNum = %d, CAL_NUM_GAINS = %d", run, cal_bits(cal_rd(base + 0x291900u), 11, 5));
    phyPcssWakeAndHold(base);
    return ok;
}

/* Reads the gains the receiver chose; 1 when an engine's gains changed. */
uint32_t retrieve_saved_rx_gain(phyInput *in, fdmtIqData &d)
{
    const uint32_t base = phyInBase(in);
    uint32_t changed = 0;
    for (uint32_t i = 0; i < d.est.numEngines; i++) {
        gainRec &g = d.eng[i].gain[d.txSlot];
        const uint32_t v = cal_rd(base + 0x291968u + d.est.eng[i].chain * 0x88u);
        const int32_t rx = (int32_t)cal_bits(v, 0, 7);
        int32_t dac = (int32_t)cal_bits(v, 16, 6);
        // Back from 6-bit two's complement: 52 becomes -12.
        dac = dac > 32 ? dac - 64 : dac;
        g.rxGain = rx;
        // After six corrections the reported gain is taken as it is. This bounds the search even
        // when two corrections keep undoing each other.
        if (d.retries >= 6)
            continue;
        // Receive gain too high: step the transmit gain down first, and once that is at 0 raise
        // the DAC scale by 5, up to 0. Example: rx 26, step 0, dac -12 gives dac -7.
        if (rx > RX_GAIN_HI) {
            if (g.txStep > 0) {
                g.txStep--;
                g.rxGain = rx - 1;
                changed = 1;
            } else if (dac < DAC_MAX) {
                g.dacScale = dac + 5 > DAC_MAX ? DAC_MAX : dac + 5;
                changed = 1;
            }
        } else if (rx < RX_GAIN_LO) {
            if (g.txStep == 0) {
                g.txStep = 1;
                g.rxGain = rx + 3;
                changed = 1;
            } else if (dac > DAC_MIN) {
                g.rxGain = RX_GAIN_LO;
                const int32_t nd = dac - (RX_GAIN_LO - rx);
                g.dacScale = nd < DAC_MIN ? DAC_MIN : nd;
                changed = 1;
            }
        }
    }
    // One corrected engine is enough to repeat the measurement for all of them, because they are
    // measured in the same run. The row lookup below waits until the gains have settled.
    if (changed)
        return 1;
    for (uint32_t i = 0; i < d.est.numEngines; i++) {
        const uint32_t rx = (uint32_t)d.eng[i].gain[d.txSlot].rxGain & 0xFFu;
        // Turns the settled gain into its correction row. A row already written during an earlier
        // transmit gain is flagged as used, so update_iq_correctors leaves it alone.
        d.eng[i].rxCorrIdx = d.eng[i].rxMap[rx];
        d.est.eng[i].rxCoeffUsed = d.eng[i].rxCorrIdx < RX_ROWS && d.eng[i].rowMark[d.eng[i].rxCorrIdx] == 2;
    }
    return 0;
}

uint32_t fdmt_rx_gain_search(phyInput *in, const uint8_t *fi, fdmtIqData &d)
{
    const uint32_t base = phyInBase(in);
    // At most seven runs: six that end in a correction and a seventh whose gains are accepted
    // whatever they are. A failed recipe ends the search at once.
    d.retries = 0;
    for (;;) {
        const uint32_t ok = fdmt_run(in, fi, d, 0);
        if (!ok)
            return 0;
        if (!retrieve_saved_rx_gain(in, d))
            return 1;
        d.retries++;
        for (uint32_t i = 0; i < d.est.numEngines; i++)
            set_gain(base, d.est.eng[i].chain, d.eng[i].gain[d.txSlot]);
    }
}

void update_iq_correctors(phyInput *in, fdmtIqData &d, uint32_t e, bool tx)
{
    const uint32_t base = phyInBase(in);
    const bool fcs = fast_switch(in);
    fdmtEngine &g = d.est.eng[e];
    const uint32_t cb = g.chain * 0x10000u;
    int32_t re[8] = {}, im[8] = {};
    uint32_t w[4];
    if (tx) {
        for (uint32_t t = 0; t < 7; t++) {
            re[t] = g.txTaps[t].re;
            im[t] = g.txTaps[t].im;
        }
        re[7] = g.txX7;
        fdmtPackRow(re, im, w);
        // The row follows the gain table index and not the slot number, since slots are processed
        // in order of tgi.
        const uint32_t row = d.eng[e].gain[d.txSlot].glut & 0xFu;
        program_row(base + TXIQ + cb + (fcs ? 0x100u : 0u) + 16u * row, w, true);
    }
    // rxCoeffUsed protects rows finished earlier, and the range test skips a gain whose map entry
    // names no valid row. Marking the row 2 afterwards is what keeps the pass for missed rows from
    // measuring it again.
    if (!g.rxCoeffUsed && d.eng[e].rxCorrIdx < RX_ROWS) {
        for (uint32_t t = 0; t < 7; t++) {
            re[t] = g.rxTaps[t].re;
            im[t] = g.rxTaps[t].im;
        }
        re[7] = g.rxX7;
        fdmtPackRow(re, im, w);
        const uint32_t r = d.eng[e].rxCorrIdx;
        program_row(base + RXIQ + cb + 16u * (rx_mode_offset(base, fcs) + r), w, false);
        d.eng[e].rowMark[r] = 2;
        FDMT_LOG("update_iq_correctors: Rx Corrextion corrIdx = %d", r);
    }
}

uint32_t fdmt_iq_iterate(phyInput *in, const uint8_t *fi, fdmtIqData &d, bool tx)
{
    const uint32_t base = phyInBase(in);
    const bool fcs = fast_switch(in);
    uint32_t ok = 1;
    // The carrier-leak terms start from zero for each gain slot and then build up over the
    // iterations.
    for (uint32_t i = 0; i < d.est.numEngines; i++) {
        d.est.eng[i].dcAmp = d.est.eng[i].dcPhase = 0;
    }
    for (uint32_t it = 0; it < d.iterations; it++) {
        d.est.iteration = it;
        // Run 2 serves the transmit side, so a receive-only pass measures runs 1 and 3. The first
        // failure stops the remaining runs.
        for (uint32_t run = 1; run <= 3 && ok; run++)
            if (run != 2 || tx)
                ok = fdmt_run(in, fi, d, run);
        if (!ok)
            return 0;
        if (in32(fi, 4) == 0)
            break;
        fdmt_rsb_estimate(&d.est);
        // With debugging on there are two iterations, and the second stops here: it measures the
        // effect of the corrections written by the first and changes nothing. With a single
        // iteration `it` is 0, so the corrections are applied.
        if (fdmt_all_done(&d.est) || (it + 1u == d.iterations && (phyCalDbgFlags & PHYCAL_DBG_FDMT) && it > 0))
            break;
        for (uint32_t e = 0; e < d.est.numEngines; e++) {
            fdmtEngine &g = d.est.eng[e];
            if (g.failed || g.done)
                continue;
            // Index b is the run number less one, so b = 1 is skipped for the same reason as run 2
            // above.
            for (uint32_t b = 0; b < 3; b++)
                if (b != 1 || tx)
                    fdmt_delay_search(&d.est, e, b, d.dftLen);
            fdmt_iq_estimate(&d.est, e, tx);
            // Estimates are added to the running totals of this gain before the taps are fitted,
            // so a later iteration refines the earlier correction and does not replace it.
            fdmt_iq_accumulate(&d.est, e, false, it);
            fdmt_iq_accumulate(&d.est, e, true, it);
            if (tx) {
                fdmt_tx_dc_accumulate(&d.est, e, it);
                fdmt_fit_taps(&d.est, e, 1);
                // The table has eight words per mode, so the gain index is reduced to its low
                // three bits: index 9 uses word 1.
                const uint32_t a =
                    base + TXCL + g.chain * 0x10000u + 4u * (d.eng[e].gain[d.txSlot].glut & 7u) + (fcs ? 0x20u : 0u);
                cal_wr(a, fdmtPackCl(g.dcAmp, g.dcPhase));
                FDMT_LOG("Z9_FDMT: chn%d_txCl(%d): coef=(%d, %d)", g.chain, d.txSlot, g.dcAmp, g.dcPhase);
            }
            fdmt_fit_taps(&d.est, e, 2);
            update_iq_correctors(in, d, e, tx);
        }
    }
    return ok;
}

void write_tone_table(uint32_t base, uint32_t chain, uint32_t cls)
{
    // Must match the start index that fdmt_config writes to +0x291AC4, or the DFT would read its
    // tones from elsewhere.
    const uint32_t start = cls == 4 ? 0x500u : 0x600u;
    uint32_t tones[24] = {};
    const uint32_t nt = fdmtClassTones(cls, tones);
    // All 24 entries are written, those past the tone count as zero, so nothing remains from a
    // class with more tones.
    for (uint32_t n = 0; n < 24; n++) {
        uint32_t lo;
        if (n == 0)
            lo = 1u << 24;
        else if (n < nt)
            lo = (tones[n] & 0xFFFFFFu) | (n + 1u < nt ? (((tones[n + 1u] - 2u) & 0xFFu) << 24) : 0u);
        else
            lo = 0;
        const uint32_t hi = cls == 4 && n >= 11 && n <= 21 ? 1u : 0u;
        const uint32_t a = base + 0x293000u + chain * 0x4000u + 8u * (start + n);
        cal_wr(a, lo);
        cal_wr(a + 4u, hi);
        if (hi)
            FDMT_LOG("program BW320 fdmtDftTonIdx: %d - CAL_INFO_MEM_0_U = 0x1", n);
    }
}

void load_playback(phyInput *in, fdmtIqData &d, uint32_t cls)
{
    const uint32_t base = phyInBase(in);
    // Overwrites +0x291BA0, +0x291BC8 and +0x291BCC, so fdmt_save_restore_regs must have saved
    // them before. dft_geometry has to come first as well, because the waveform depends on dftLen.
    cal_set(base + 0x291BA0u, 1u << 13);
    cal_field(base + 0x291BC4u, 0, 4, 8);
    cal_wr(base + 0x291BA0u, 0);
    cal_wr(base + 0x291BC8u, 0);
    cal_wr(base + 0x291BCCu, 0);
    cal_wr(base + 0x291B18u, 0);
    cal_set(base + 0x291BA0u, 1u << 13);
    cal_field(base + 0x291BA0u, 4, 4, 3);
    cal_field(base + 0x291BA0u, 14, 2, 1);
    const bool wide = in->phy_mode == 1 || in->phy_mode == 2;
    const uint32_t N = fdmtPlaybackLen(cls, wide);
    // Each step supplies one 32-bit and one 16-bit word, and N / 2 steps fill the waveform whose
    // length N is programmed afterwards.
    for (uint32_t i = 0; i < N / 2u; i++) {
        uint32_t w;
        uint16_t h;
        fdmtPlaybackStep(cls, wide, d.dftLen, i, &w, &h);
        cal_wr(base + 0x291B20u, w);
        cal_wr(base + 0x291B24u, h);
    }
    cal_field(base + 0x291BC0u, 0, 16, N);
    cal_set(base + 0x291BC4u, 1u << 4);
    d.playback = N;
}

void init_rxcorr_mapping_indices(phyInput *in, fdmtIqData &d, uint32_t e)
{
    const uint32_t base = phyInBase(in);
    const bool fcs = fast_switch(in);
    const uint32_t chain = d.est.eng[e].chain;
    // Selects one of four maps: bit 30 of the register gives 0 or 1, and bandwidth class 1 adds 2.
    const uint32_t sel = cal_bits(cal_rd(base + 0x2E0030u), 30, 1) + (d.est.bwClass == 1 ? 2u : 0u);
    const int32_t bdf11 = cal_bdf_byte(in, 11);
    // The sign test matters: without a board-data record the byte is -1, which has bit 2 set and
    // would pass the mask.
    const uint32_t xlna = bdf11 >= 0 && (bdf11 & 4) ? 1u : 0u;
    FDMT_LOG("rxIqMapLut_sel: %d, rxxLnaLut_sel: %d, bwCode: %d", sel, xlna, in->bwCode);
    for (uint32_t g = 0; g < MAP_ENTRIES; g++) {
        uint32_t row, lna;
        fdmtRxMapEntry(sel, xlna, g, &row, &lna);
        write_map_entry(base, chain, fcs, g, row, lna);
        // The hardware entry and its copy are written together; the row lookup and the search for
        // missed rows rely on them being equal.
        d.eng[e].rxMap[g] = (uint8_t)row;
    }
}

void fdmt_save_restore_regs(phyInput *in, fdmtIqData &d, bool save)
{
    const uint32_t base = phyInBase(in);
    for (uint32_t e = 0; e < d.est.numEngines; e++) {
        const uint32_t c = d.est.eng[e].chain, m = c * 0x8000u, t = c * 0x10000u;
        fdmtEngCtx &x = d.eng[e];
        if (save) {
            // Needs calRxGainOft and the engine list, so the caller fills both before it saves.
            // This field is not saved: the restore half sets it back to 0.
            cal_field(base + 0x2E0080u + m, 24, 8, x.calRxGainOft);
            x.savedRf = cal_rd(PHY_RF_CAL_REG(c));
            cal_set(PHY_RF_CAL_REG(c), 3u << 11);
            cal_field(base + 0x2A9478u + t, 0, 8, x.calRxGainOft);
            x.saved2a0000 = cal_rd(base + 0x2A0000u + t);
            cal_clr(base + 0x2A0000u + t, 1u);
            cal_set(base + 0x2E0A28u + m, (3u << 14) | (3u << 16) | (3u << 20) | (3u << 28));
            cal_set(base + 0x2E04FCu + m, 0x0FF003FCu);
        } else {
            cal_field(base + 0x2E0080u + m, 24, 8, 0);
            cal_wr(PHY_RF_CAL_REG(c), x.savedRf);
            cal_wr(base + 0x2A0000u + t, x.saved2a0000);
            cal_field(base + 0x2A9478u + t, 0, 8, 0);
            cal_clr(base + 0x2E0A28u + m, (3u << 14) | (3u << 16) | (3u << 20) | (3u << 28));
            cal_clr(base + 0x2E04FCu + m, 0x0FF003FCu);
        }
    }
    if (save) {
        d.saved158 = cal_rd(base + 0x290158u);
        cal_clr(base + 0x290158u, 3u);
        d.saved250 = cal_rd(base + 0x290250u);
        cal_clr(base + 0x290250u, 1u << 18);
        cal_clr(base + 0x291864u, 3u << 30);
        d.savedDbg[0] = cal_rd(base + 0x291BA0u);
        d.savedDbg[1] = cal_rd(base + 0x291BC8u);
        d.savedDbg[2] = cal_rd(base + 0x291BCCu);
        // The same band test guards the restore half, so bandCode has to stay unchanged between
        // the two calls.
        if (in->bandCode == 1) {
            d.savedXfem[0] = cal_rd(base + 0x2D4298u);
            d.savedXfem[1] = cal_rd(base + 0x2D42A0u);
            cal_field(base + 0x2D4298u, 0, 8, 0xAA);
            cal_field(base + 0x2D4298u, 16, 8, 0xAA);
            cal_wr(base + 0x2D42A0u, 0x505u);
        }
        return;
    }
    cal_clr(base + 0x291920u, 1u);
    // fdmt_config turned carrier-leak correction off for the measurement; here it goes on again,
    // so the new TXCL values take effect.
    cal_set(base + IMP_CTRL, 1u << 6);
    FDMT_LOG("PHYRF_IMP_CTRL_L(enable after cal) = 0x%x", cal_rd(base + IMP_CTRL));
    cal_wr(base + 0x290158u, d.saved158);
    cal_wr(base + 0x290250u, d.saved250);
    cal_clr(base + 0x291940u, 1u << 18);
    for (uint32_t c = 0; c < 2; c++)
        cal_wr(base + 0x2E0008u + c * 0x8000u, cal_rd(base + 0x2E0008u + c * 0x8000u) & (0x1Fu << 9));
    // Puts back the DAC rate field that run_fdmt_txiq_cal read before the first register change.
    cal_field(base + 0x48000u, 8, 2, d.dacRate);
    cal_wr(base + 0x291BA0u, d.savedDbg[0]);
    cal_wr(base + 0x291BC8u, d.savedDbg[1]);
    cal_wr(base + 0x291BCCu, d.savedDbg[2]);
    FDMT_LOG("Restore PHYRF_PHYDBG_MODE_L            0x%x", d.savedDbg[0]);
    if (in->bandCode == 1) {
        cal_wr(base + 0x2D4298u, d.savedXfem[0]);
        cal_wr(base + 0x2D42A0u, d.savedXfem[1]);
    }
    for (uint32_t e = 0; e < d.est.numEngines; e++) {
        const uint32_t m = d.est.eng[e].chain * 0x8000u;
        cal_field(base + 0x2E0098u + m, 6, 26, 0);
        cal_field(base + 0x2E009Cu + m, 22, 10, 0);
        if (in->bandCode != 1)
            cal_clr(base + 0x2E10DCu + m, 7u | (0x3Fu << 6) | (1u << 14));
    }
}

/* Widths of the DFT length field (+0x291840 bits 0-10) and of the rate
 * ratio field (+0x291AC0 bits 4-7). */
constexpr uint32_t DFT_LEN_MAX = 0x7FFu, RATE_RATIO_MAX = 0xFu;

/* The DFT length and rate ratio of the class; false when the ADC rate
 * field (bits 5-7 of +0x48000) is 0 and leaves no length, or when the
 * length or the ratio it gives does not fit its field (the hardware
 * would measure with another length than the estimation uses). */
bool dft_geometry(phyInput *in, fdmtIqData &d, uint32_t *ratio)
{
    const uint32_t base = phyInBase(in), cls = d.est.bwClass;
    const bool wide = in->phy_mode == 1 || in->phy_mode == 2;
    const uint32_t n = cal_bits(cal_rd(base + 0x48000u), 5, 3);
    if (n == 0 && !wide) {
        FDMT_LOG_ALWAYS("FDMT: ADC rate %d gives no DFT length, cal failed", n);
        return false;
    }
    // The order of the cases matters: a rate field of 0 gets this far only with `wide`, which
    // picks a constant length, so the shift by n - 1 is not evaluated with a wrapped count.
    const uint32_t len = cls == 4 ? 1024u : wide ? 384u : 192u << (n - 1u);
    uint32_t r;
    if (wide)
        r = 6;
    else if (n >= 1u + cls)
        r = 3u << (n - 1u - cls);
    else
        r = 3u >> (1u + cls - n);
    if (len > DFT_LEN_MAX || r > RATE_RATIO_MAX) {
        FDMT_LOG_ALWAYS(
            "FDMT: ADC rate %d gives DFT length %d and rate ratio %d past their fields, cal failed", n, len, r);
        return false;
    }
    d.dftLen = len;
    *ratio = r;
    return true;
}

/* FDMT block set-up. */
void fdmt_config(phyInput *in, const uint8_t *fi, fdmtIqData &d, uint32_t ratio)
{
    const uint32_t base = phyInBase(in), cls = d.est.bwClass;
    const uint32_t len = d.dftLen;
    cal_field(base + 0x291918u, 20, 1, in32(fi, 16) & 1u);
    cal_field(base + 0x291840u, 0, 11, len);
    cal_field(base + 0x291840u, 11, 4, in32(fi, 40));
    cal_field(base + 0x291840u, 15, 1, in32(fi, 20) & 1u);
    cal_field(base + 0x291840u, 16, 1, cls == 4);
    cal_field(base + 0x291858u, 25, 3, in32(fi, 36));
    cal_field(base + 0x291944u, 18, 10, in32(fi, 56));
    // Packs four thresholds of the command record, bytes from low to high: offsets 72, 68, 60, 64.
    // The narrow set {78, 64, 64, 64, 128, 64} stored from offset 56 gives 0x40404080.
    cal_wr(base + 0x29190Cu,
           (in32(fi, 72) & 0xFFu) | ((in32(fi, 68) & 0xFFu) << 8) | ((in32(fi, 60) & 0xFFu) << 16) |
               ((in32(fi, 64) & 0xFFu) << 24));
    cal_field(base + 0x291910u, 0, 8, in32(fi, 76));
    cal_field(base + 0x291A88u, 12, 2, 0);
    cal_field(base + 0x291940u, 19, 12, 0x406);
    cal_field(base + 0x291944u, 0, 18, 0x202FE);
    // Bits 6-12 take the receive gain count less one. The count of 32 gives 31 and the word
    // 0x1E1E47F8. A count of 0 would wrap and fill the field with 127.
    cal_field(base + 0x291948u, 0, 29, (0x1E1E4038u & ~(0x7Fu << 6)) | (((d.eng[0].numCalRxGains - 1u) & 0x7Fu) << 6));
    cal_field(base + 0x29194Cu, 0, 29, 0x18E3FCF0u);
    cal_field(base + 0x291950u, 0, 6, 0x31);
    const uint32_t ac0 = base + 0x291AC0u;
    cal_field(ac0, 0, 1, 1);
    cal_field(ac0, 1, 3, cls);
    cal_field(ac0, 4, 4, ratio);
    cal_field(ac0, 8, 4, cls <= 2 ? 4u : 5u);
    cal_field(ac0, 12, 6, d.est.T + 2u);
    // Start of the tone table and, in the second field, half the start index of the results: 0x2B0
    // stands for the 0x560 shown in the log.
    cal_field(base + 0x291AC4u, 0, 12, cls == 4 ? 0x500u : 0x600u);
    cal_field(base + 0x291AC4u, 12, 10, cls == 4 ? 0x2B0u : 0x330u);
    FDMT_LOG("DFT_NUM_TONES = 0x%x", d.est.T + 2u);
    FDMT_LOG("FDMT_DFT_CTRL_L = 0x%x", cal_rd(ac0));
    if (cls == 4)
        FDMT_LOG("Calinfo setting for 1xOSR, TONE_IDX_START_ADDR = %d, DFT_RESULT_START_ADDR = %d", 0x500, 0x560);
    for (uint32_t e = 0; e < d.est.numEngines; e++)
        write_tone_table(base, d.est.eng[e].chain, cls);
    // Carrier-leak correction is off while measuring, and both IQ correctors are on so that the
    // rows being written act on the next run.
    cal_clr(base + IMP_CTRL, 1u << 6);
    cal_set(base + IMP_CTRL, 1u | (1u << 7));
    cal_set(base + RXIQ_CTRL, 1u | (1u << 8));
    cal_field(base + 0x2901B8u, 8, 4, 3);
    cal_set(base + 0x2901B8u, 1u << 24);
    FDMT_LOG("center_tap = %d", 3);
    busy_wait_us(1);
}

void reset_tables(phyInput *in, fdmtIqData &d)
{
    const uint32_t base = phyInBase(in);
    const bool fcs = fast_switch(in);
    /* Without chains to calibrate both chains' rows still start from
     * identity. */
    const uint32_t n = d.est.numEngines != 0 ? d.est.numEngines : 2u;
    for (uint32_t e = 0; e < n; e++) {
        const uint32_t cb = (d.est.numEngines != 0 ? d.est.eng[e].chain : e) * 0x10000u;
        write_words(base + TXIQ + cb + (fcs ? 0x100u : 0u), nullptr, TX_ROWS * 4u);
        write_words(base + RXIQ + cb + 16u * rx_mode_offset(base, fcs), nullptr, RX_ROWS * 4u);
    }
}

uint32_t run_fdmt_txiq_cal(phyInput *in, uint8_t *fi, fdmtIqData &d)
{
    const uint32_t base = phyInBase(in);
    const bool fcs = fast_switch(in);
    // Without the semaphore the correction tables are cleared through the disable handler and the
    // run fails before any mode change, so there is nothing to restore.
    if (semaphore(in, 1) == 0) {
        FDMT_LOG_ALWAYS("FDMT_HDL_DBG: Semaphore request failed!! Disabling FDMT cal!!");
        fdmt_cal_disable(in, fi);
        semaphore(in, 0);
        return 0;
    }
    calSavedParams[0].reg291be0 = cal_rd(base + 0x291BE0u);
    cal_field(base + 0x291BE0u, 9, 4, (in->pwrMask & 0xCu) ? 7u : 9u);
    enter_cal_from_normal_tx_rx(in);
    const uint32_t mask = in32(fi, 4);
    d.est.numEngines = 0;
    // Packs the selected chains into consecutive engines: mask 2 gives one engine, engine 0, on
    // chain 1.
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c))
            d.est.eng[d.est.numEngines++].chain = c;
    for (uint32_t e = 0; e < d.est.numEngines; e++) {
        fdmtEngCtx &x = d.eng[e];
        const uint32_t c = d.est.eng[e].chain;
        x.numNormRxGains = cal_bits(cal_rd(base + 0x2E0084u + c * 0x8000u), 24, 8);
        const int32_t b678 = cal_bdf_byte(in, 678);
        // The calibration gains lie behind the normal ones, 16 or 22 entries further on. The
        // distance is 16 when the board byte is positive and has a bit other than bit 1 set: 3
        // gives 16, while 0, 2 and a missing record (-1) give 22.
        x.calRxGainOft = x.numNormRxGains + (b678 > 0 && (b678 & ~2) ? 16u : 22u);
        x.numCalRxGains = 32;
    }
    if (d.est.numEngines == 0)
        d.eng[0].numCalRxGains = 32;
    d.dacRate = cal_bits(cal_rd(base + 0x48000u), 8, 2);
    fdmt_save_restore_regs(in, d, true);
    d.est.bwClass = cal_bw_class(in->bwCode);
    d.est.T = fdmtNumTones(d.est.bwClass);
    d.est.N = 2u * d.est.T + 3u;
    const int32_t b679 = cal_bdf_byte(in, 679);
    d.est.baseDelay = b679 == 1 ? 180 : 20;
    d.est.toneOffset = (int32_t)in32(fi, 44);
    FDMT_LOG("DFT_NUM_TONES = 0x%x", d.est.T + 2u);
    d.numTxGains = cal_bits(cal_rd(base + 0x290220u), 9, 6);
    // Capped at 16 to fit glut[16] and to leave index 16 of gain[17] for the extra slot.
    d.numTxGains = d.numTxGains > 16u ? 16u : d.numTxGains;
    FDMT_LOG("fdmtIqData->numTxGains = 0x%x", d.numTxGains);
    for (uint32_t e = 0; e < d.est.numEngines; e++) {
        fdmtEngCtx &x = d.eng[e];
        x.numGlut = 0;
        if (in32(fi, 16) == 0)
            continue;
        for (uint32_t i = 0; i < d.numTxGains; i++) {
            const uint32_t w = cal_rd(base + 0x290640u + d.est.eng[e].chain * 0x80u + (i + (fcs ? 32u : 0u)) * 8u);
            const uint32_t tgi = cal_bits(w, 17, 6);
            // Insertion sort by tgi. Equal values keep their table order because the comparison is
            // strict: tgi 5, 2, 5 becomes {2, 1}, {5, 0}, {5, 2}.
            uint32_t pos = x.numGlut;
            while (pos > 0 && x.glut[pos - 1u][0] > tgi) {
                x.glut[pos][0] = x.glut[pos - 1u][0];
                x.glut[pos][1] = x.glut[pos - 1u][1];
                pos--;
            }
            x.glut[pos][0] = tgi;
            x.glut[pos][1] = i;
            x.numGlut++;
        }
    }
    uint32_t result = 1;
    uint32_t ratio = 0;
    // A bad geometry does not return here: the measuring steps are skipped, but control still
    // reaches the common end, where registers, normal mode and semaphore are put back.
    bool failed = mask != 0 && !dft_geometry(in, d, &ratio);
    if (!failed)
        load_playback(in, d, d.est.bwClass);
    if (in32(fi, 8) == 1) {
        cal_field(base + 0x291A90u, 0, 6, mask);
        cal_field(base + 0x291A90u, 6, 2, in32(fi, 12));
        cal_set(base + 0x291A90u, 1u << 10);
        cal_field(base + 0x291A88u, 4, 4, 1);
        cal_clr(base + 0x291A88u, 1u | (1u << 21));
        cal_field(base + 0x291A8Cu, 19, 2, fcs ? 1u : 0u);
    }
    if (mask != 0 && !failed)
        fdmt_config(in, fi, d, ratio);
    for (uint32_t e = 0; e < d.est.numEngines && !failed; e++) {
        fdmtEngCtx &x = d.eng[e];
        const uint32_t c = d.est.eng[e].chain;
        init_rxcorr_mapping_indices(in, d, e);
        memset(x.rowMark, 0, sizeof(x.rowMark));
        // Marks the rows that normal reception uses, so the later pass fills just those the
        // transmit loop did not write.
        for (uint32_t g = 0; g < x.numNormRxGains && g < MAP_ENTRIES; g++)
            if (x.rxMap[g] < RX_ROWS)
                x.rowMark[x.rxMap[g]] = 1;
        cal_set_gc_ram_control(base, c, 0);
        write_words(base + TXDCOC + c * 0x8000u + (fcs ? 0x80u : 0u), nullptr, 32);
        for (uint32_t i = 0; i < 64; i++)
            cal_wr(base + 0x2E00C0u + c * 0x8000u + 4u * i, 0x3C000000u);
        cal_wr(base + 0x2E00A0u + c * 0x8000u, 0);
        cal_gc_ram_to_hw(base, c);
        /* Cleared where the table is programmed, saved and restored. */
        write_words(base + TXCL + c * 0x10000u + (fcs ? 0x20u : 0u), nullptr, 8);
    }
    if (!failed) {
        reset_tables(in, d);
        FDMT_LOG("run_fdmt_txiq_cal 78");
        // The debug flag changes more than the log: it adds the second, measuring iteration.
        d.iterations = (phyCalDbgFlags & PHYCAL_DBG_FDMT) ? 2u : 1u;
        // A gain count of 0 still calibrates one slot.
        const uint32_t ntx = d.numTxGains == 0 ? 1u : d.numTxGains;
        for (uint32_t t = 0; t < ntx && result; t++) {
            d.txSlot = t;
            for (uint32_t e = 0; e < d.est.numEngines; e++) {
                fdmtEngine &g = d.est.eng[e];
                g.failed = 0;
                memset(g.accTx, 0, sizeof(g.accTx));
                memset(g.accRx, 0, sizeof(g.accRx));
                gainRec &r = d.eng[e].gain[t];
                // Slots run in ascending tgi; without a sorted table the slot number is the index.
                r.glut = e < FDMT_MAX_ENGINES && t < d.eng[e].numGlut ? d.eng[e].glut[t][1] : t;
                r.calRTxGc = 1;
                set_gain(base, g.chain, r);
            }
            result = fdmt_rx_gain_search(in, fi, d);
            if (result)
                result = fdmt_iq_iterate(in, fi, d, true);
        }
        if (result && d.numTxGains > 1) {
            // The extra slot behind the last transmit gain, so the records of the finished gains
            // stay intact.
            d.txSlot = d.numTxGains;
            for (uint32_t r = 0; r < RX_ROWS && result; r++) {
                bool need = false;
                for (uint32_t e = 0; e < d.est.numEngines; e++) {
                    fdmtEngCtx &x = d.eng[e];
                    for (uint32_t g = 0; g < x.numCalRxGains; g++) {
                        const uint32_t idx = x.calRxGainOft + g;
                        // A row is missed when the calibration gain range can reach it, normal
                        // gains need it and it still carries mark 1.
                        if (idx < MAP_ENTRIES && x.rxMap[idx] == r && x.rowMark[r] == 1)
                            need = true;
                    }
                }
                if (!need) {
                    FDMT_LOG("corrIdx[%3d] is NOT MissedIdx", r);
                    continue;
                }
                FDMT_LOG("corrIdx[%3d] is MissedIdx", r);
                for (uint32_t e = 0; e < d.est.numEngines; e++) {
                    d.est.eng[e].failed = 0;
                    // Reuses the settled gains of slot 0 with no new search. The target row is
                    // forced and its used flag cleared, so update_iq_correctors writes row r on
                    // each engine, even if one engine alone needed it.
                    d.eng[e].gain[d.txSlot] = d.eng[e].gain[0];
                    d.eng[e].rxCorrIdx = r;
                    d.est.eng[e].rxCoeffUsed = 0;
                    set_gain(base, d.est.eng[e].chain, d.eng[e].gain[d.txSlot]);
                }
                result = fdmt_iq_iterate(in, fi, d, false);
            }
        }
    }
    // Reached by successful and failed runs alike. The order mirrors the start: block registers,
    // normal mode, +0x291BE0, then the semaphore.
    fdmt_save_restore_regs(in, d, false);
    exit_cal_to_normal_tx_rx(base);
    cal_wr(base + 0x291BE0u, calSavedParams[0].reg291be0);
    semaphore(in, 0);
    if (failed || d.est.calFailed)
        return 0;
    return result;
}

}  // namespace

uint32_t phyCombinedCal_ravelx(phyInput *in, uint8_t *fi, uint8_t *save)
{
    if (in == nullptr || fi == nullptr)
        return 1;
    // The chain mask in the command record is replaced by the one of the PHY input for every
    // command; the run reads it from there.
    out32(fi, 4, in->rxChMask);
    FDMT_LOG("fdmtInput->cal_chain_mask:0x%x;  phyInput->rxChMask0x%x", in32(fi, 4), in->rxChMask);
    uint32_t rc;
    switch (phyCalCmdOf(fi[0])) {
    case PHYCAL_RESTORE: rc = fdmt_cal_restore(in, fi); break;
    case PHYCAL_ENABLE: rc = fdmt_cal_enable(in, fi); break;
    case PHYCAL_DISABLE: rc = fdmt_cal_disable(in, fi); break;
    case PHYCAL_SAVE: rc = fdmt_cal_save(in, fi, save); break;
    default: {
        fdmtIqData &d = g_ctx[0];
        // Cleared for each run: gain records, row marks, retry counts and failure flags all count
        // on starting from zero.
        memset(&d, 0, sizeof(d));
        static const uint32_t kNarrow[6] = {78, 64, 64, 64, 128, 64}, k160[6] = {90, 90, 90, 90, 150, 90},
                              k320[6] = {210, 120, 120, 120, 210, 120};
        const uint32_t cls = cal_bw_class(in->bwCode);
        const uint32_t *six = cls == 4 ? k320 : cls == 3 ? k160 : kNarrow;
        const uint32_t words[][2] = {{12, 0},
                                     {16, 1},
                                     {20, 1},
                                     {24, 384},
                                     {28, 384},
                                     {32, 768},
                                     {36, 4},
                                     {40, 6},
                                     {44, 96},
                                     {48, 192},
                                     {52, 384},
                                     {80, 0},
                                     {8, 1}};
        FDMT_LOG("FTM initialze setting");
        // These settings replace what the caller put at the same offsets. Offset 44 is the tone
        // offset (96), 16 enables the sorted gain table, and 8 selects the set-up at +0x291A90.
        for (const auto &w : words)
            out32(fi, w[0], w[1]);
        for (uint32_t i = 0; i < 6; i++)
            out32(fi, 56u + 4u * i, six[i]);
        FDMT_LOG_ALWAYS("run_fdmt_iq_cal");
        rc = run_fdmt_txiq_cal(in, fi, d);
        break;
    }
    }
    FDMT_LOG_ALWAYS("RDL_CAL_FUNC: func=phyCombinedCal_ravelx calCmdId=0x%x RC=0x%x\n", fi[0], rc);
    return rc;
}
