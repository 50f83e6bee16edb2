/*
 * PAPRD post-processing of a training (command 17): the compression check
 * that lowers the training DAC gain and asks for another training, the
 * warm-up step of a warm packet, and the choice between the memory DPD
 * path and the memoryless curve fit in memory form.
 *
 * The bins are the hardware's: a bin whose X average is 0, or a base bin
 * whose Y average is not positive, has no compression and is skipped.
 */
#include <cmath>
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"

namespace {

/* About 160 log10(64 / r) in 1/8 dB for r = 32..64. */
const uint8_t kDacDecrease[33] = {48, 46, 44, 42, 40, 38, 36, 34, 33, 31, 29, 28, 26, 24, 23, 21, 20,
                                  19, 17, 16, 14, 13, 13, 11, 9,  8,  7,  6,  4,  3,  2,  1,  0};

// An n of 0 marks an empty bin, and then X and Y are 0 as well, so callers test n or X before
// using the averages.
struct binAvg {
    int32_t n, X, Y;
};
// Averages are rounded to nearest by adding n / 2 before the division. Y is accumulated relative
// to its bin, so 8 * b + 4 puts it back on the full scale: bin 10 adds 84.
binAvg avg_of(const uint32_t *raw, uint32_t b)
{
    const int32_t n = (int32_t)(raw[b] & 0xFFFu);
    if (n == 0)
        return {0, 0, 0};
    return {n,
            ((int32_t)(raw[192 + b] & 0xFFFFFFu) + n / 2) / n,
            ((int32_t)(raw[64 + b] & 0x7FFFu) + n / 2) / n + 8 * (int32_t)b + 4};
}

/* c(b) in 1/64 against the base bin; -1 when it cannot be formed. */
int32_t compression(const binAvg &base, const binAvg &v)
{
    // Both divisors are tested here. -1 is below every real result, so callers can tell it from a
    // low ratio.
    if (v.X == 0 || base.Y <= 0)
        return -1;
    // 64 means the bin has the same Y/X ratio as the base bin, and a lower value means more
    // compression. The product needs 64 bits because X can be up to 28 bits wide.
    return (int32_t)(((int64_t)64 * base.X * v.Y / v.X) / base.Y);
}

// Whole dB from the bin up to bin 45: bin 23 gives 6, bin 45 gives 0 and bin 62 gives -3. Bin 0
// would divide by zero, so it takes the value of bin 1.
int32_t rx_gain_offset(uint32_t bin)
{
    return bin == 0 ? 33 : (int32_t)std::lround(20.0 * std::log10(45.0 / (double)bin));
}

}  // namespace

// Returns 0 only when the DAC gain was cut by at least 8 (1 dB) and a new training is wanted.
// Every other outcome returns 1, including too little data to judge.
uint32_t phy_paprd_CompressionCheck(phyInput *in, const uint32_t *raw)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    s->DynDacRecalStatus = 0;
    uint32_t max_bin = 0;
    // The top bin is the highest one with more than 128 samples, so sparse outliers do not set it.
    // It stays 0 if no bin qualifies.
    for (int32_t b = 62; b >= 0; b--)
        if ((raw[b] & 0xFFFu) > 128) {
            max_bin = (uint32_t)b;
            break;
        }
    PHYDEV_LOG("-Z9-PAPRDTUNING-: max_bin  %d", max_bin);
    // 205 / 1024 is about one fifth: max_bin 60 gives base bin 12.
    const uint32_t base_bin = (max_bin * 205u) >> 10;
    PHYDEV_LOG("-Z9-PAPRDTUNING-: base_bin %d", base_bin);
    const binAvg base = avg_of(raw, base_bin), top = avg_of(raw, max_bin);
    const int32_t thr = s->paprdType == 1 ? cs->comprThrMem : cs->comprThrMemless;
    const int32_t maxDac = cs->max_dac_gain[in->bandCode == 1 ? 1 : 0][s->txChain & 1u][s->tableIndex & 7u];
    if (!s->warmpacketsupport) {
        if (max_bin < 21 || base.n == 0 || cs->edpdAdapDacGainEnable == 0)
            return 1;
        uint32_t hit = max_bin + 1;
        // Scans down from the top for the first bin that still meets the threshold.
        for (int32_t b = (int32_t)max_bin; b >= (int32_t)base_bin; b--) {
            const binAvg v = avg_of(raw, (uint32_t)b);
            if (v.n == 0)
                continue;
            const int32_t c = compression(base, v);
            if (c < 0)
                continue;
            PHYDEV_LOG("x_base_bin:%d y_base_bin:%d x_max_bin:%d y_max_bin:%d", base.X, base.Y, v.X, v.Y);
            PHYDEV_LOG("-Z9-PAPRDTUNING-: bin_idx %d compression %d/64, thr=%d", b, c, thr);
            if (c >= thr) {
                hit = (uint32_t)b;
                break;
            }
        }
        // Either no bin met the threshold or the top one already does; the gain stays as it is.
        if (hit > max_bin || hit == max_bin)
            return 1;
        // hit is below max_bin here, so r is at most 63 and the table index stays in range. With
        // hit 45 and max_bin 60, r is 48 and d is 20, a 2.5 dB cut. Ratios under one half are
        // capped at 48, or 6 dB.
        const uint32_t r = 64u * hit / max_bin;
        const int32_t d = r <= 31 ? 48 : kDacDecrease[r - 32];
        const int32_t before = s->dpdDynDacgain;
        s->dpdDynDacgain = (int8_t)(before - d);
        s->flags |= 4u;
        PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD FAIL. Improper compression. dacgain decrease %d to  %d", d, s->dpdDynDacgain);
        s->DynDacRecalStatus = d > 7 ? 1u : 0u;
        PHYDEV_LOG("-Z9-PAPRDTUNING-: WARMUP: dpdDynDacgain %d, DynDacRecalStatus %d ",
                   s->dpdDynDacgain,
                   s->DynDacRecalStatus);
        // A cut below 8 is kept in dpdDynDacgain, but the current training is still accepted.
        return d >= 8 ? 0u : 1u;
    }
    if (base.n == 0 || top.n == 0)
        return 1;
    const int32_t c = compression(base, top);
    // The less compression at the top bin, the larger the raise. A c of -1 falls through to step
    // 0.
    const int32_t step = c > 60 ? 48 : (c >= 59 ? 24 : (c >= 57 ? 16 : (c >= 50 ? 8 : 0)));
    PHYDEV_LOG("-Z9-PAPRDTUNING-: WARMUP: dpdDynDacgain %d, max_dac_gain %d ", s->dpdDynDacgain, maxDac);
    const int32_t g = rx_gain_offset(max_bin);
    int32_t rx;
    if (s->dpdDynDacgain >= maxDac || step == 0) {
        PHYDEV_LOG("-Z9-PAPRDTUNING-: WARMUP greater than max_dac_gain");
        rx = g + (int32_t)s->trainingRxGain;
    } else {
        s->dpdDynDacgain = (int8_t)(s->dpdDynDacgain + step);
        s->flags |= 4u;
        // The receive gain drops by the same dB as the DAC gain rises, step being in 1/8 dB. With
        // max_bin 23, trainingRxGain 5 and step 16, rx is 6 + 5 - 2 = 9.
        rx = g + (int32_t)s->trainingRxGain - step / 8;
        PHYDEV_LOG("-Z9-PAPRDTUNING-: WARMUP: compression %d/64, new upbound dacgain %d ", c, s->dpdDynDacgain);
    }
    const int32_t old = (int32_t)s->trainingRxGain;
    s->newRxGain = (uint8_t)(rx < 0 ? 0 : (rx > 15 ? 15 : rx));
    PHYDEV_LOG("-Z9-PAPRDTUNING-: WARMUP: old rxgain %d, new rxgain %d ", old, s->newRxGain);
    s->flags |= 2u;
    PHYDEV_LOG(
        "-Z9-PAPRDTUNING-: WARMUP: dpdDynDacgain %d, DynDacRecalStatus %d ", s->dpdDynDacgain, s->DynDacRecalStatus);
    return 1;
}

// Returns 0 with training_done_for_curr_table_idx cleared when the table must be trained again,
// and 1 when processing is complete.
uint32_t phyrf_paprd_post_processing(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    PHYDEV_LOG("training_done_for_curr_table_idx %d", s->training_done_for_curr_table_idx);
    PHYDEV_LOG("paprdType %d edpdAdapDacGainEnable %d dpdAdapDacPktCnt %d",
               s->paprdType,
               cs->edpdAdapDacGainEnable,
               cs->dpdAdapDacPktCnt);
    const uint32_t g = s->glutIndex & 7u, ch = s->txChain & 1u;
    if (s->paprdType && ((cs->edpdAdapDacGainEnable >> g) & 1u) && s->training_done_for_curr_table_idx) {
        if (!phy_paprd_CompressionCheck(in, phy_paprd_raw())) {
            s->adapDacPktCnt++;
            // Bounds the retries: with a limit of 3, two failed checks ask for retraining and the
            // third goes on with the data at hand.
            if (s->adapDacPktCnt < cs->dpdAdapDacPktCnt) {
                s->training_done_for_curr_table_idx = 0;
                return 0;
            }
            s->DynDacRecalStatus = 0;
        }
    }
    s->adapDacPktCnt = 0;
    PHYDEV_LOG("******bwCode = %d, tableindex = %d Glutindex=%d**********", in->bwCode, s->tableIndex, g);
    const uint32_t bw = phyBwCodeToIdx(in->bwCode);
    const uint32_t mask = cs->memlessMask[bw < 5 ? bw : 0][ch];
    // Each g owns two bits of the mask and the upper one selects the memoryless path, so g = 3
    // tests bit 7.
    if (((mask >> (2u * g)) & 2u) == 0) {
        PHYDEV_LOG("******Memory DPD");
        if (!phy_dev_MemDpdTrain(in)) {
            s->training_done_for_curr_table_idx = 0;
            return 0;
        }
        return 1;
    }
    PHYDEV_LOG("******Tables %d Use Memless DPD_curve fitting**********", s->tableIndex);
    phy_core_PaprdProcessTrainingDataWithCurveFit(in, phy_paprd_raw());
    phy_dev_MemDpdFromMemless(in);
    return 1;
}
