/*
 * The transceiver's crystal calibration sub-component
 * (hca_HwComponentTrxKeld_Pellor_xtalCal.h): trim read and write through
 * the chip layer's crystal entries, the calibration run and status, and
 * the offset correction of long frames.
 */
#include "phy/hca_HwComponentTrxKeld_Pellor_xtalCal.h"

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

// Moves the crystal's two trims, runs its calibration and corrects frequency offsets. op unpacks
// command words into the methods, which bind the PHY and exchange small byte records with the chip
// layer. AdjustXtalForLongPkt does not call the sibling methods directly but sends the read and
// write commands, with the per-PHY arrays hcaXtalCapIn and hcaXtalCapOut as buffers. The order
// there matters: board values and current trims are read first, then the new trims are written and
// given time to settle before they are stored. Configuration and update times are globals that
// hcaXtalReset fills at start-up.
#define XTAL_LOG_MODULE 3u
#define XTAL_LOG_LEVEL 3u

uint16_t hcaXtalCapIn[PHYRF_MAX_PHYS] = {HCA_XTAL_CAPIN_DEFAULT};
uint16_t hcaXtalCapOut[PHYRF_MAX_PHYS] = {HCA_XTAL_CAPOUT_DEFAULT};

namespace {

enum : uint32_t {
    // Each number is the low byte of the command id plus one: 0x10A03 arrives as OP_ADJUST, 4.
    OP_WRITE = 1,
    OP_READ = 2,
    OP_RUN = 3,
    OP_ADJUST = 4,
    OP_STATUS = 5,
};
/* The chip layer's crystal entries. */
constexpr uint32_t k_dev_run = 164, k_dev_status = 165, k_dev_read = 166, k_dev_write = 167;
constexpr uint32_t k_run_rec_bytes = 10, k_run_rec_mask = 5, k_run_rec_gain = 7;
constexpr uint32_t k_cmd_adjust = 0x10A03, k_cmd_status = 0x10A04;
constexpr uint32_t k_bdf_sel_xtal = 0;

/* Trim steps by offset magnitude in half-ppm units. */
constexpr uint16_t k_steps[] = {0, 3, 6, 9, 12, 15, 19, 22, 25, 28, 32, 35, 38, 41, 44, 47, 51, 54, 57, 61, 64};
constexpr uint32_t k_nsteps = sizeof k_steps / sizeof k_steps[0];
// The last entry, 64, is also the largest, so by default the step size never limits a correction.
constexpr uint32_t k_default_step_index = k_nsteps - 1u;
constexpr uint16_t k_default_max_correction = k_nsteps - 1u;

hcaXtalConfig g_cfg;
uint64_t g_last_update_us[PHYRF_MAX_PHYS];

/* 5/6 GHz phy modes (bit n: phy_mode n). */
constexpr uint32_t k_5g_6g_modes = 0x7F1FC751u;

phyrf_phy_ctx *handle(uint32_t w) { return hcaWordPtr<phyrf_phy_ctx>(w); }

// Falls back to 0 for a null handle or a PHY number out of range, so the result can index the
// per-PHY arrays.
uint32_t phy_index(const phyrf_phy_ctx *h) { return h != nullptr && h->phy_id < PHYRF_MAX_PHYS ? h->phy_id : 0u; }

// Stores the low byte first, whatever the alignment of p.
void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

struct trims {
    uint16_t in, out;
};

/* The trims one step of residue moves to, towards the sign of the
 * offset; they saturate instead of wrapping. */
trims step_trims(trims t, uint16_t residue, bool slower)
{
    if (slower) {
        // Both trims drop together while CAPOUT stays above 0: 639/255 with residue 12 becomes
        // 627/243.
        if (residue < t.out) {
            t.out = (uint16_t)(t.out - residue);
            /* CAPIN may be smaller than the residue: it stops at 0. */
            t.in = t.in > residue ? (uint16_t)(t.in - residue) : 0u;
        } else {
            t.out = 0;
            t.in = t.in > HCA_XTAL_CAPIN_FLOOR - residue ? (uint16_t)(t.in - residue) : HCA_XTAL_CAPIN_FLOOR;
        }
        return t;
    }
    // The start values (639 and 255) and the maxima (895 and 511) both lie 384 apart, which is the
    // knee. Moving both trims by the same residue keeps that distance, so the path upward ends at
    // this pair.
    const trims full = {HCA_XTAL_CAPIN_MAX, HCA_XTAL_CAPOUT_MAX};
    if (t.out == 0) {
        if (t.in < HCA_XTAL_CAPIN_KNEE) {
            // Below the knee only CAPIN rises, and it stops there: 380 with residue 12 gives 384,
            // not 392.
            t.in = (uint16_t)(t.in + residue < HCA_XTAL_CAPIN_KNEE ? t.in + residue : HCA_XTAL_CAPIN_KNEE);
            return t;
        }
        // From the knee on both trims move: residue 12 turns 384/0 into 396/12.
        if (t.in == HCA_XTAL_CAPIN_KNEE)
            return {(uint16_t)(HCA_XTAL_CAPIN_KNEE + residue), residue};
        return full;
    }
    if (t.out < HCA_XTAL_CAPOUT_MAX - residue) {
        t.in = (uint16_t)(t.in + residue);
        t.out = (uint16_t)(t.out + residue);
        return t.out > HCA_XTAL_CAPOUT_MAX - 1u ? full : t;
    }
    return full;
}

}  // namespace

hcaXtalConfig *hcaXtalConfigGet(void) { return &g_cfg; }

uint64_t hcaXtalLastUpdateUs(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? g_last_update_us[phy_id] : 0u; }

// Also clears the update times, so the next correction measures its interval from 0.
void hcaXtalReset(void)
{
    g_cfg = hcaXtalConfig{};
    g_cfg.stepIndex = k_default_step_index;
    for (uint32_t p = 0; p < PHYRF_MAX_PHYS; p++) {
        g_cfg.maxCorrection[p] = k_default_max_correction;
        hcaXtalCapIn[p] = HCA_XTAL_CAPIN_DEFAULT;
        hcaXtalCapOut[p] = HCA_XTAL_CAPOUT_DEFAULT;
        g_last_update_us[p] = 0;
    }
}

namespace {
// The brace initialisers of the trim arrays set only element 0; this object's constructor runs the
// reset at static initialisation, so the remaining PHYs get their defaults too.
struct xtal_init {
    xtal_init() { hcaXtalReset(); }
} g_xtal_init;
}  // namespace

// The record is the mode, CAPIN and CAPOUT low byte first, then the transmit mask. The arrays are
// indexed by PHY, so they need an entry for h's own PHY and not just one value.
uint32_t HcaHwComponentTrxKeld_Pellor_xtalCal::WriteTrims(phyrf_phy_ctx *h, const uint16_t *cap_in,
                                                          const uint16_t *cap_out, uint8_t mode)
{
    if (h == nullptr || cap_in == nullptr || cap_out == nullptr)
        return 1;
    hwsBind(h, 1);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    const uint32_t p = phy_index(h);
    uint8_t rec[6] = {mode};
    put16(rec + 1, cap_in[p]);
    put16(rec + 3, cap_out[p]);
    rec[5] = (uint8_t)tx;
    /* The chip layer answers 1 when the crystal locked on the trims. */
    return phyDevCallG(k_dev_write, rec, nullptr) == 1 ? 0u : 1u;
}

// Returns CAPOUT; either array may be null if the caller wants only the other. A null handle
// returns 0 and leaves both arrays alone.
uint32_t HcaHwComponentTrxKeld_Pellor_xtalCal::ReadTrims(phyrf_phy_ctx *h, uint16_t *cap_in, uint16_t *cap_out)
{
    if (h == nullptr)
        return 0;
    hwsBind(h, 1);
    uint8_t out[4] = {};
    (void)phyDevCallG(k_dev_read, out, nullptr);
    const uint16_t in = (uint16_t)(out[0] | out[1] << 8), o = (uint16_t)(out[2] | out[3] << 8);
    const uint32_t p = phy_index(h);
    if (cap_in != nullptr)
        cap_in[p] = in;
    if (cap_out != nullptr)
        cap_out[p] = o;
    return o;
}

uint32_t HcaHwComponentTrxKeld_Pellor_xtalCal::RunXtalCal(phyrf_phy_ctx *h, uint8_t mode, uint16_t gain_idx)
{
    WLAN_LOG(XTAL_LOG_MODULE, XTAL_LOG_LEVEL, "XTAL CAL mode - 0x%x, gain index - %d", mode, gain_idx);
    if (h == nullptr)
        return 0;
    hwsBind(h, 1);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    // The configured index wins only in mode 0x81 and only when non-zero. The log line above still
    // shows the caller's index.
    if (mode == HCA_XTAL_MODE_CFG_GAIN && g_cfg.calGainIdx != 0)
        gain_idx = g_cfg.calGainIdx;
    /* The request of the receive front-end operation the run drives:
     * byte 0 the mode (bit 0 enable, bit 7 fixed gain), byte 5 the
     * receive chain mask, the gain index from byte 7 (the operation reads
     * its gain value there). */
    uint8_t rec[k_run_rec_bytes] = {mode};
    rec[k_run_rec_mask] = (uint8_t)rx;
    put16(rec + k_run_rec_gain, gain_idx);
    return phyDevCallG(k_dev_run, rec, nullptr);
}

uint32_t HcaHwComponentTrxKeld_Pellor_xtalCal::XtalCalStatus(phyrf_phy_ctx *h)
{
    if (h == nullptr || h->phy_id != 0)
        return 0;
    hwsBind(h, 1);
    // Starts at 0, so a call that delivers no status reads as 0.
    uint8_t status = 0;
    (void)phyDevCallG(k_dev_status, nullptr, &status);
    return status;
}

// Makes one table step towards the offset x and returns the part of x it covered. With trims
// 639/255 and default settings, x = -4 looks up 12, writes 627/243 and returns -4. Other PHYs than
// 0, other bands and x = 0 return 0 without moving anything.
int32_t HcaHwComponentTrxKeld_Pellor_xtalCal::AdjustXtalForLongPkt(phyrf_phy_ctx *h, int32_t x)
{
    if (h == nullptr || h->phy_id != 0 || !hcaPhyModeIn(k_5g_6g_modes, phyrf_cs_state_get()->cur_chan.phy_mode))
        return 0;
    const bool slower = x < 0;
    // Negating in 64 bits keeps the magnitude right even for the smallest 32-bit value.
    const uint32_t m = slower ? (uint32_t)(-(int64_t)x) : (uint32_t)x;
    WLAN_LOG(XTAL_LOG_MODULE,
             XTAL_LOG_LEVEL,
             "XtalCal::sign_flag=%d,  ppm(0.5 unit) = %x value = %x \n",
             slower ? 1 : 0,
             m,
             (uint32_t)x);
    int32_t d = 0;
    if (x != 0) {
        const uint32_t w = hcaPtrWord(h);
        const uint16_t stepsize = k_steps[g_cfg.stepIndex % k_nsteps];
        uint16_t bdf_in = HCA_XTAL_CAPIN_DEFAULT, bdf_out = HCA_XTAL_CAPOUT_DEFAULT;
        int32_t offset_ppm = 0;
        (void)hcaTrxCmdSel_11639(
            w, 0, hcaPtrWord(&bdf_in), hcaPtrWord(&bdf_out), hcaPtrWord(&offset_ppm), k_bdf_sel_xtal);
        WLAN_LOG(XTAL_LOG_MODULE,
                 XTAL_LOG_LEVEL,
                 "PPM WAR: halphy_bdf_GetXtalCalValue: capin=%d, capout=%d offsetPPM = %d",
                 bdf_in,
                 bdf_out,
                 offset_ppm);
        (void)hcaTrxCmd_10A01(w, 0, hcaPtrWord(hcaXtalCapIn), hcaPtrWord(hcaXtalCapOut));
        const uint32_t p = phy_index(h);
        trims t = {hcaXtalCapIn[p], hcaXtalCapOut[p]};
        WLAN_LOG(XTAL_LOG_MODULE,
                 XTAL_LOG_LEVEL,
                 "PPM WAR:: Entering AdjustXtalForLongPkt: capin=%d, capout=%d",
                 t.in,
                 t.out);
        const uint16_t before = t.in;
        // Offsets beyond 20 half-ppm use the last entry: x = 30 moves by 64 and reports 20,
        // leaving 10 for the caller.
        const uint16_t delta = k_steps[m < k_nsteps ? m : k_nsteps - 1u];
        const uint16_t residue = stepsize < delta ? stepsize : delta;
        WLAN_LOG(XTAL_LOG_MODULE,
                 XTAL_LOG_LEVEL,
                 "PPM WAR:: delta = %d, loop %d,  residue=%d, STEPSIZE=%d",
                 delta,
                 0,
                 residue,
                 stepsize);
        // As x is not 0 here, delta is at least 3; the residue is 0 only when the configured step
        // index selects the table's first entry.
        if (residue != 0) {
            t = step_trims(t, residue, slower);
            hcaXtalCapIn[p] = t.in;
            hcaXtalCapOut[p] = t.out;
            WLAN_LOG(XTAL_LOG_MODULE, XTAL_LOG_LEVEL, "PPM WAR : CAPIN %d CAPOUT %d", t.in, t.out);
            (void)hcaTrxCmd_10A00(w, 0, hcaPtrWord(hcaXtalCapIn), hcaPtrWord(hcaXtalCapOut));
            // The crystal needs this pause after the write before the new trims are stored as
            // valid.
            busy_wait_us(HCA_XTAL_SETTLE_US);
            // The stored offset follows the requested magnitude, capped by the PHY's
            // maxCorrection, and not the trim steps made.
            const uint32_t step = m < g_cfg.maxCorrection[p] ? m : g_cfg.maxCorrection[p];
            offset_ppm = slower ? offset_ppm - (int32_t)step : offset_ppm + (int32_t)step;
            const uint64_t now = cmnos_time_us();
            const uint64_t since = now - g_last_update_us[p];
            g_last_update_us[p] = now;
            WLAN_LOG(XTAL_LOG_MODULE,
                     XTAL_LOG_LEVEL,
                     "PPM WAR:: AdjustXtalCAPValue -> bdf::: CAPIN %d CAPOUT %d, offsetPPM %d",
                     t.in,
                     t.out,
                     offset_ppm);
            (void)hcaTrxCmd_11638(w, 0, hcaPtrWord(&t.in), hcaPtrWord(&t.out), (uint32_t)offset_ppm);
            WLAN_LOG(XTAL_LOG_MODULE,
                     XTAL_LOG_LEVEL,
                     "PPM WAR:: AdjustXtalCAPValue::: deltaTime in MS = %d",
                     (uint32_t)(since / 1000u));
            const int32_t diff = (int32_t)t.in - (int32_t)before;
            // The extra 2 makes up for the division below: a CAPIN change of 3 gives 5 * 5 / 16 =
            // 1, where 3 * 5 / 16 would give 0. No change gives -2, which the division truncates
            // to 0.
            d = diff > 0 ? diff + 2 : diff - 2;
        }
        // Reached with a residue of 0 as well; then the trims and offset go back as they were
        // read.
        const uint64_t start = cmnos_time_us();
        (void)hcaTrxCmd_11638(w, 0, hcaPtrWord(&t.in), hcaPtrWord(&t.out), (uint32_t)offset_ppm);
        g_last_update_us[p] = cmnos_time_us();
        WLAN_LOG(XTAL_LOG_MODULE,
                 XTAL_LOG_LEVEL,
                 "PPM WAR :: %d us used for updating CAPIN %d CAPOUT %d\n",
                 (uint32_t)(g_last_update_us[p] - start),
                 t.in,
                 t.out);
    }
    const int32_t y = d * 5 / 16;
    WLAN_LOG(XTAL_LOG_MODULE,
             XTAL_LOG_LEVEL,
             "PPM WAR:: AdjustXtalCAPValue::: incoming adjusted ppm X = %d real adjusted ppm Y = %d, (X - Y) = %d",
             x,
             y,
             x - y);
    return y;
}

uint32_t HcaHwComponentTrxKeld_Pellor_xtalCal::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    switch (n) {
    case OP_WRITE:
        return WriteTrims(
            handle(a[0]), hcaWordPtr<const uint16_t>(a[2]), hcaWordPtr<const uint16_t>(a[3]), (uint8_t)a[1]);
    case OP_READ: return ReadTrims(handle(a[0]), hcaWordPtr<uint16_t>(a[2]), hcaWordPtr<uint16_t>(a[3]));
    // a[2] is not used by the run; the gain index is the fourth word.
    case OP_RUN: return RunXtalCal(handle(a[0]), (uint8_t)a[1], (uint16_t)a[3]);
    case OP_ADJUST: return (uint32_t)AdjustXtalForLongPkt(handle(a[0]), (int32_t)a[1]);
    case OP_STATUS: return XtalCalStatus(handle(a[0]));
    default: return 0;
    }
}

// The signed offset and result cross the command layer as unsigned words; the casts at both ends
// restore the sign.
int32_t xtalCal_AdjustXtalForLongPkt(phyrf_phy_ctx *h, int32_t offset_half_ppm)
{
    return (int32_t)hcaTrxCmdRaw(k_cmd_adjust, hcaPtrWord(h), (uint32_t)offset_half_ppm);
}

uint32_t xtalCal_Status(phyrf_phy_ctx *h) { return hcaTrxCmdRaw(k_cmd_status, hcaPtrWord(h), 0); }
