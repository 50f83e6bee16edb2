/*
 * Peak-detector calibration (calibration kind 12): the hardware's per-chain
 * DC-offset measurement in calibration mode, the detector threshold made
 * from its DCOC resolution, the detector's AGC fields for the channel, and
 * the save and restore of the result in the caller's calibration data.
 *
 * The board's detector flag is the band record's external front-end module
 * selector naming the QXM module (bit 19 of its word at 7740): such a board
 * measures with the next higher resolution mode, keeps its calibration path
 * switches, and runs with the channel's own mode afterwards.  The detector's
 * AGC fields come from a row chosen by the flag, by one or both receive
 * chains, by the channel's group and, when the transceiver gives a reading,
 * by the temperature's band (below 4, below 9, below 24, then warmer).
 */
#include <cstdint>

#include "phy/phycal.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/platform_init.h"

namespace {

// win() adds these to the PHY base, so chain 0's calibration window starts at base + 0x2E1000 and
// chain 1's at base + 0x2E9000.
constexpr uint32_t RXFE = 0x2E1000u;
constexpr uint32_t CHAIN_STEP = 0x8000u;
constexpr uint32_t CAL_RESULT = 0xE4u, DET_CTRL = 0xE8u, PARAMS = 0xECu, RO_AGC_CAL = 0xF0u;
constexpr uint32_t PATH_SW = 0x2E001Cu;
constexpr uint32_t OVR = 0x20C008u, OVR_STEP = 0x1000u;
constexpr uint32_t SAVE_REG = 0x2D42C0u;
// Value of bits 7-8 of RO_AGC_CAL that takes a chain out of the retry loop; any other value counts
// as not finished.
constexpr uint32_t STATUS_DONE = 2u;
constexpr uint32_t THRESH_NOT_DONE = 53u;
constexpr uint32_t ATTEMPTS = 3u;
// A record is three 32-bit words per chain. The SBS records follow the two ordinary ones, so a
// buffer that serves both cases needs 48 bytes.
constexpr uint32_t REC_BYTES = 12u, SBS_BYTES = 24u;
constexpr uint32_t CMD_RESTORE = 2u, CMD_SAVE = 16u;
constexpr uint32_t FEM_WORD = 7740u, FEM_QXM = 1u << 19;
// Bits 25-26 of PARAMS, the same field that program_chain fills with m.
constexpr uint32_t DCOC_MODE_LO = 25u, DCOC_MODE_W = 2u;
/* The transceiver's answer for a chain without a temperature. */
constexpr int32_t NO_TEMP = 255;

/* The detector's AGC fields of one row: bits 0-5 of 0x2002F8, the top byte
 * of 0x200140 and the low byte of 0x200144. */
struct agc_row {
    uint8_t gain_step, det_hi, det_lo;
};
// The order is that of the columns in kAgc; moving a name here means moving its column in all four
// rows.
enum { GRP_2412, GRP_MID, GRP_2447, GRP_2472, GRP_OTHER, GROUPS };
/* [flag][both chains][group]; the chip's tuning. */
constexpr agc_row kAgc[2][2][GROUPS] = {
    {{{45, 0xDF, 223}, {42, 0xDC, 220}, {40, 0xDA, 216}, {43, 0xDD, 221}, {44, 0xDE, 222}},
     {{47, 0xE1, 225}, {44, 0xDE, 222}, {42, 0xDC, 218}, {45, 0xDF, 223}, {46, 0xE0, 224}}},
    {{{39, 0xD7, 213}, {36, 0xD4, 210}, {34, 0xD2, 206}, {37, 0xD5, 211}, {38, 0xD6, 212}},
     {{41, 0xD9, 215}, {38, 0xD6, 212}, {36, 0xD4, 208}, {39, 0xD7, 213}, {40, 0xD8, 214}}},
};
/* The low detector byte's step by temperature band: below 4, below 9,
 * below 24, then warmer; without a reading the third band's. */
constexpr int32_t kTempStep[4] = {-6, -3, 0, 4};
// Must stay in ascending order, because temp_band stops at the first limit that is above the
// temperature.
constexpr int32_t kTempBand[3] = {4, 9, 24};

inline uint32_t win(uint32_t base, uint32_t c) { return base + RXFE + CHAIN_STEP * c; }

// Exact frequencies, not ranges. 2452 is absent here although channel_group puts it together with
// 2437 and 2462.
bool m2_channel(uint32_t f) { return f == 2412 || f == 2437 || f == 2462 || f == 2472; }

// The result runs from 1 to 3 and so fits the two-bit field. For example, firmware mode 1 without
// SBS on 2437 gives 2, and a flagged board then measures with 3.
uint32_t dcoc_mode(const phyInput *in, bool flag)
{
    uint32_t m = 1;
    if (platform_get_fw_mode() == 1 && in->isSBS == 0 && m2_channel(phyInFreq1(in)))
        m = 2;
    return flag ? m + 1 : m;
}

// Without a band record the board counts as unflagged, so the path switches and the mode take the
// ordinary route.
bool qxm_board(const phyInput *in)
{
    const uint8_t *band = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    return band != nullptr && (phyRd32(band + FEM_WORD) & FEM_QXM) != 0;
}

// Bits 16-19 of the word; the highest of them is the bit that FEM_QXM tests. The value goes into a
// log line and steers nothing.
uint32_t fem_selector(const phyInput *in)
{
    const uint8_t *band = (const uint8_t *)(uintptr_t)phyRd32(in->bandBdf);
    return band != nullptr ? (phyRd32(band + FEM_WORD) >> 16) & 0xFu : 0u;
}

// Frequencies are matched exactly, so 2417 or a 5 GHz channel lands in GRP_OTHER. The result
// indexes kAgc directly and must stay below GROUPS.
uint32_t channel_group(uint32_t f)
{
    if (f == 2412)
        return GRP_2412;
    if (f == 2437 || f == 2452 || f == 2462)
        return GRP_MID;
    if (f == 2447)
        return GRP_2447;
    if (f == 2472)
        return GRP_2472;
    return GRP_OTHER;
}

// A temperature equal to a limit belongs to the warmer band: 3 gives 0, 4 gives 1, 9 gives 2 and
// 24 gives 3. The test on b keeps the read inside kTempBand.
uint32_t temp_band(int32_t t)
{
    uint32_t b = 0;
    while (b < 3 && t >= kTempBand[b])
        b++;
    return b;
}

// Chain 1 of an SBS run is at 24 + 12 = 36 bytes. The callers check that the chain is 0 or 1
// first.
uint8_t *record_of(uint8_t *buf, const phyInput *in, uint32_t chain)
{
    return buf + (in->isSBS ? SBS_BYTES : 0u) + REC_BYTES * chain;
}

// Takes the buffer address from the command itself (cmd + 8), whereas pkdet_save takes it from
// data + 4. Returns 1 once the registers are written.
uint32_t pkdet_restore(phyInput *in, const uint8_t *cmd)
{
    const uint32_t c = cmd[1];
    uint8_t *buf = (uint8_t *)(uintptr_t)phyRd32(cmd + 8);
    /* The calibration data is the caller's: none, nothing to restore. */
    if (c > 1 || buf == nullptr)
        return 0;
    const uint8_t *r = record_of(buf, in, c);
    const uint32_t w = win(phyInBase(in), c);
    const uint32_t res = phyRd32(r), p0 = phyRd32(r + 4), p1 = phyRd32(r + 8);
    cal_wr(w + CAL_RESULT, res);
    cal_wr(w + PARAMS, p0);
    PHYDEV_LOG("pkdet_restore :: regCalResult = 0x%x regParameters[0] = 0x%x regParameters[1] = 0x%x chain = %d "
               "is_sbs=%d",
               res,
               p0,
               p1,
               c,
               in->isSBS);
    return 1;
}

uint32_t pkdet_save(phyInput *in, const uint8_t *cmd, uint8_t *data)
{
    const uint32_t c = cmd[1];
    uint8_t *buf = data != nullptr ? (uint8_t *)(uintptr_t)phyRd32(data + 4) : nullptr;
    if (c > 1 || buf == nullptr)
        return 0;
    const uint32_t w = win(phyInBase(in), c);
    // The low four bits of CAL_RESULT and the low six of PARAMS are stored as zero, so a later
    // restore writes zeros there; program_chain clears the same bits before a measurement.
    const uint32_t res = cal_rd(w + CAL_RESULT) & ~0xFu;
    const uint32_t p = cal_rd(w + PARAMS) & ~0x3Fu;
    uint8_t *r = record_of(buf, in, c);
    phyWr32(r, res);
    phyWr32(r + 4, p);
    // The parameter word is stored twice. The restore writes the first copy to PARAMS and logs the
    // second.
    phyWr32(r + 8, p);
    PHYDEV_LOG("pkdet_save :: regCalResult = 0x%x regParameters[0] = 0x%x regParameters[1] = 0x%x chain = %d "
               "is_sbs=%d",
               res,
               p,
               p,
               c,
               in->isSBS);
    return 1;
}

// Prepares one chain for a measurement. pkdet_docal calls it again for a chain that has not
// finished, so it rebuilds its fields from the current register values on every attempt.
void program_chain(uint32_t base, uint32_t c, uint32_t m, bool flag)
{
    const uint32_t w = win(base, c), path = base + PATH_SW + CHAIN_STEP * c;
    // Sets bits 18-19 of the path register; pkdet_docal clears these two after the measurement.
    cal_wr(path, (cal_rd(path) & 0xFED00000u) | 0xC0000u);
    if (!flag) {
        // The mask keeps bits 18-19, so the switch setting just made survives while bit 31 is
        // added.
        cal_wr(path, (cal_rd(path) & 0x02DC0000u) | 0x80000000u);
        cal_wr(path, (cal_rd(path) & 0x02DC0000u) | 0x80000000u);
        cal_wr(w + PARAMS, (cal_rd(w + PARAMS) & ~(0x7u << 14) & ~0x3Fu) | (7u << 14));
    }
    uint32_t p = cal_rd(w + PARAMS);
    // Bits 14-17 are left out of the mask, which preserves the 7 that an unflagged board has just
    // put in bits 14-16. Bits 0-13 go to zero, so a threshold and its bit 13 from an earlier run
    // are not in force while measuring.
    p = (p & ~(0x7u << 29) & ~0x3FFFu & ~(0x3u << 25) & ~(0x3u << 27) & ~(0x7Fu << 18)) | (7u << 29) |
        ((m & 3u) << 25) | (3u << 27);
    cal_wr(w + PARAMS, p);
    cal_wr(w + DET_CTRL, cal_rd(w + DET_CTRL) & 0xFFFCCC00u);
    cal_wr(w + CAL_RESULT, (cal_rd(w + CAL_RESULT) | (1u << 31)) & ~((1u << 30) | 0xFu));
    // Set by a write of its own, after the mode, the control word and the result register are in
    // place. The caller waits before it reads RO_AGC_CAL.
    cal_set(w + PARAMS, 1u << 17);
}

}  // namespace

// Subtracts 5 from the resolution and holds it between the form's lower limit and 127, the largest
// value of the seven-bit field. With form 0, 60 gives 55 and 40 gives 50; with form 1, 40 gives
// 35. An input below 5 wraps in the byte, so 3 becomes 254 and ends at 127.
uint32_t pkdet_threshold(uint32_t form, uint32_t status, uint32_t dcocRes)
{
    if (status != STATUS_DONE)
        return THRESH_NOT_DONE;
    const uint32_t v = (dcocRes - 5u) & 0xFFu;
    const uint32_t lo = form == 0 ? 50u : 30u;
    const uint32_t t = v > lo ? v : lo;
    return t < 127u ? t : 127u;
}

// Leaves the register as it is unless the firmware runs in the given mode without SBS.
void pkdet_set_dcoc_mode(uint32_t mode, uint32_t sbs, uint32_t channel, uint32_t reg, uint32_t first, uint32_t second)
{
    if (platform_get_fw_mode() != mode || sbs != 0)
        return;
    cal_field(reg, DCOC_MODE_LO, DCOC_MODE_W, m2_channel(channel) ? first : second);
}

namespace {

/* The detector's AGC fields for the channel, the chains and the
 * temperature (has_temp: the transceiver gave a reading t). */
void program_agc(const phyInput *in, uint32_t base, uint32_t mask, bool flag, bool has_temp, int32_t t)
{
    // The second index is 1 when both chains are in use; a single chain, whichever it is, takes
    // the first set of rows.
    const agc_row &r = kAgc[flag ? 1 : 0][mask == 3 ? 1 : 0][channel_group(phyInFreq1(in))];
    // The unflagged single-chain row for 2412 has 223, so a reading of 2 gives 217 and one of 30
    // gives 227. With this table the sum stays between 200 and 229 and fits the byte.
    const int32_t lo = (int32_t)r.det_lo + kTempStep[has_temp ? temp_band(t) : 2u];
    cal_field(base + 0x2002F8u, 0, 6, r.gain_step);
    cal_field(base + 0x200140u, 24, 8, r.det_hi);
    cal_field(base + 0x200144u, 0, 8, (uint32_t)lo & 0xFFu);
}

// Measures the enabled chains with up to three attempts, programs gain and threshold for each,
// leaves calibration mode and then sets the AGC fields. A chain that does not report done makes
// the result 0, but the steps after the measurement still run for it.
uint32_t pkdet_docal(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    const uint32_t mask = in->rxChMask & 3u;
    const bool flag = qxm_board(in);
    PHYDEV_LOG("Enter Peak Detector CAL");
    PHYDEV_LOG("rxChMask=%x,counter:%x", mask, 0);
    const uint32_t m = dcoc_mode(in, flag);
    uint32_t saved_ovr[2] = {0, 0};
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c)) {
            // The low ten bits are zero for the length of the calibration and go back at the end,
            // so they must be read before the field is cleared.
            saved_ovr[c] = cal_rd(base + OVR + OVR_STEP * c) & 0x3FFu;
            cal_field(base + OVR + OVR_STEP * c, 0, 10, 0);
        }
    cal_field(base + 0x200128u, 28, 2, 2);
    cal_field(base + 0x200128u, 30, 2, 0);
    // Raised before calibration mode is entered and dropped after it is left; keep the two in this
    // nesting.
    cal_set(base + 0x2002F0u, 1u << 1);
    enter_cal_from_normal_tx_rx(in);
    // Read after entering calibration mode, so it holds whatever that step left. The last write of
    // this function puts it back with bits 1-19 at zero.
    const uint32_t saved = cal_rd(base + SAVE_REG);
    cal_wr(base + SAVE_REG, (saved & ~0xFFFFEu & ~(0xFu << 20)) | (3u << 20) | (3u << 22));

    uint32_t remaining = mask, status[2] = {0, 0}, dcoc[2] = {0, 0};
    bool failed = false;
    // Only unfinished chains are programmed again: if chain 0 finishes first, remaining goes from
    // 3 to 2 and chain 1 alone is retried.
    for (uint32_t attempt = 0; attempt < ATTEMPTS && remaining != 0; attempt++) {
        for (uint32_t c = 0; c < 2; c++)
            if (remaining & (1u << c))
                program_chain(base, c, m, flag);
        // One wait serves both chains, since both were started in the loop above.
        busy_wait_us(173);
        for (uint32_t c = 0; c < 2; c++) {
            if (!(remaining & (1u << c)))
                continue;
            const uint32_t ro = cal_rd(win(base, c) + RO_AGC_CAL) & 0xFFFFu;
            PHYDEV_LOG("PKdet cal check result, RO_AGC_CAL=%x , current chain=%x , remain chain=%x , counter=%x",
                       ro,
                       c,
                       remaining,
                       attempt);
            // A reading of 0x13C splits into resolution 0x3C = 60 and status 2, which is done.
            dcoc[c] = ro & 0x7Fu;
            status[c] = (ro >> 7) & 3u;
            if (status[c] == STATUS_DONE) {
                remaining &= ~(1u << c);
                PHYDEV_LOG("remainingChains = %x DCOC_RES_Chain%d= 'd%d ", remaining, c, dcoc[c]);
            } else {
                PHYDEV_LOG(
                    "calStatus check failed,  remainingChains = %x chain = %d calStatus=%d", remaining, c, status[c]);
                if (attempt + 1 == ATTEMPTS) {
                    if (c == 0)
                        PHYDEV_LOG(
                            "chain 0 = %x HW_PHY_BASE(phyInput) = %x PHYA0_RFA_RFA_WL_RXFE2_CH0_REG_BASE_OFFS=%x",
                            c,
                            base,
                            RXFE);
                    else
                        PHYDEV_LOG(
                            "chain 1 = %x HW_PHY_BASE(phyInput) = %x PHYA0_RFA_RFA_WL_RXFE2_CH1_REG_BASE_OFFS=%x",
                            c,
                            base,
                            RXFE + CHAIN_STEP);
                    failed = true;
                }
            }
        }
    }
    // Runs for chains that failed as well; pkdet_threshold then gives them the fixed 53.
    for (uint32_t c = 0; c < 2; c++) {
        if (!(mask & (1u << c)))
            continue;
        const uint32_t w = win(base, c);
        uint32_t t;
        if (in->bandCode == 0) {
            // The constant is the gain already in its place in the register, so it is shifted down
            // to a field value: 25 here, 15 in the other branch.
            cal_field(w + PARAMS, 19, 5, 0xC80000u >> 19);
            PHYDEV_LOG("D_AGC_PKDET_GAIN is set to %x", 0xC80000u);
            t = pkdet_threshold(0, status[c], dcoc[c]);
            PHYDEV_LOG("PKDET_DCOC_RES_OVD for chain %d  is = 'd%d is_sbs=%d PKDET_THRES_5G = %d", c, t, in->isSBS, t);
        } else {
            cal_field(w + PARAMS, 19, 5, 0x780000u >> 19);
            PHYDEV_LOG("D_AGC_PKDET_GAIN is set to %x", 0x780000u);
            t = pkdet_threshold(1, status[c], dcoc[c]);
            PHYDEV_LOG(
                "PKDET_DCOC_RES_OVD for chain %d  is = 'd%d is_sbs=%d PKDET_THRES_2G_SETTING = %d", c, t, in->isSBS, t);
        }
        // The threshold goes to bits 6-12 with bit 13 set beside it; 55 contributes 0xDC0 and the
        // two together 0x2DC0.
        cal_wr(w + PARAMS, (cal_rd(w + PARAMS) & ~(0x7Fu << 6)) | (t << 6) | (1u << 13));
        PHYDEV_LOG("resetting LNA_EN_OVS to 0x0");
        // Takes back bit 31, which program_chain had set for the measurement, and keeps bit 30 and
        // the low four bits at zero.
        cal_wr(w + CAL_RESULT, cal_rd(w + CAL_RESULT) & 0x3FFFFFF0u);
    }
    for (uint32_t c = 0; c < 2; c++) {
        if (!(mask & (1u << c)))
            continue;
        cal_field(base + PATH_SW + CHAIN_STEP * c, 18, 2, 0);
        cal_wr(win(base, c) + DET_CTRL, cal_rd(win(base, c) + DET_CTRL) & 0xFFFCCC00u);
    }
    if (!flag)
        cal_field(base + 0x200120u, 14, 8, 0x41u);
    exit_cal_to_normal_tx_rx(base);
    cal_clr(base + 0x2002F0u, 1u << 1);
    phyrf_phy_ctx *ctx = phyrf_GetPhyCtx(in->phyId);
    if (ctx == nullptr)
        return 0;
    // Filled in beforehand, so an entry that the read leaves untouched counts as no reading.
    uint32_t temps[2] = {(uint32_t)NO_TEMP, (uint32_t)NO_TEMP};
    (void)phyrf_bdf_ReadTrxArray(ctx, temps, 2);
    // The flagged board measured one mode higher; this puts 2 or 1 back, the values dcoc_mode
    // gives for an unflagged board.
    if (flag)
        for (uint32_t c = 0; c < 2; c++)
            if (mask & (1u << c))
                pkdet_set_dcoc_mode(1, in->isSBS, phyInFreq1(in), win(base, c) + PARAMS, 2, 1);
    if (flag)
        PHYDEV_LOG("QXM_SEL4 = %d\n", fem_selector(in));
    // The low half is taken as signed, so 0xFFFB is -5. A negative value is treated like a missing
    // one and gets the third band's step of 0. The entry of chain 0 decides for both chains.
    const int32_t t = (int16_t)(uint16_t)temps[0];
    const bool has_temp = t >= 0 && t != NO_TEMP;
    if (has_temp)
        PHYDEV_LOG(
            "calChainMask == %d pkdet_docal phyrf_bdf_Temperature_Reading >=0 GetCurrentTempInDegC = %d", mask, t);
    program_agc(in, base, mask, flag, has_temp, t);
    for (uint32_t c = 0; c < 2; c++)
        if (mask & (1u << c))
            cal_field(base + OVR + OVR_STEP * c, 0, 10, saved_ovr[c]);
    cal_wr(base + SAVE_REG, saved & ~0xFFFFEu);
    return failed ? 0u : 1u;
}

}  // namespace

// The command byte picks restore or save; every other value runs a calibration. A null input or
// command returns 0 without touching the hardware, and data is used by save alone.
uint32_t pkdet_cal_cmd_ravelx(phyInput *in, const uint8_t *cmd, uint8_t *data)
{
    if (in == nullptr || cmd == nullptr)
        return 0;
    switch (cmd[0]) {
    case CMD_RESTORE: return pkdet_restore(in, cmd);
    case CMD_SAVE: return pkdet_save(in, cmd, data);
    default: return pkdet_docal(in);
    }
}
