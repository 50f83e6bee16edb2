/*
 * PAPRD training status: the wait for the training-done bit, the signal
 * quality of the capture, the bins read into the raw buffer, and the
 * commands that reset, stop and undo a training.
 *
 * The bins, dispersions and SQ index come from the hardware: each field
 * is masked to its width and every division guards its divisor.
 */
#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_regs.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

// Waits for a training to finish, judges its capture and releases the result for the table writer.
// phy_paprd_device_TrainingStatus drives this: it polls, keeps the last status word, has
// phy_paprd_device_DebugPrint decode that word into the shared state, and then asks for the signal
// quality. Only a capture that passes reaches the shared raw buffer and raises
// training_done_for_curr_table_idx. Reset and stop act on single bits of the registers.
constexpr uint32_t TRAIN_STATUS = 0x291A98u;
constexpr uint32_t SQ_IDX = 0x291A9Cu;
constexpr uint32_t DISP_MIN = 0x291AA4u;
constexpr uint32_t DC_EST = 0x2919A8u;
constexpr uint32_t BIN_MEM = 0x299800u;
constexpr uint32_t DISP_ACC = 0x29A800u;
// With 100 us before each read, the wait ends after about half a second at the latest.
constexpr uint32_t DONE_POLLS = 5000;
constexpr uint32_t POLL_US = 100;
// Entry k belongs to the dispersion accumulator at DISP_ACC + 16 * k, so the order matters.
const uint8_t kSqBins[4] = {11, 23, 35, 47};
/* The status word the last poll read: the debug print reports it without
 * reading the status again. */
uint32_t g_lastStatus;

}  // namespace

// Unpacks each bin's three words into four columns that start at raw[0], raw[64], raw[128] and
// raw[192]. The caller's buffer must reach index 192 + PAPRD_BINS - 1.
void phy_paprd_device_ReadTrainingData(uint32_t, uint32_t *raw, uint32_t base)
{
    for (uint32_t b = 0; b < PAPRD_BINS; b++) {
        const uint32_t a = base + BIN_MEM + 16u * b;
        const uint32_t w0 = cal_rd(a), w1 = cal_rd(a + 4u), w2 = cal_rd(a + 8u);
        raw[b] = w0 & 0xFFFu;
        raw[64 + b] = (w0 >> 12) & 0x7FFFu;
        // This 24-bit value spans three words: 5 bits from the top of w0, 16 from w1 and 3 from
        // w2. With w0 = 0xF8000000, w1 = 1 and w2 = 1 it is 31 + 32 + 2097152 = 2097215.
        const uint32_t lo21 = ((w0 >> 27) | (w1 << 5)) & 0x1FFFFFu;
        raw[128 + b] = lo21 | ((w2 & 7u) << 21);
        raw[192 + b] = (w2 >> 3) & 0xFFFFFFu;
    }
    if (phy_paprd_settings()->tablePrint & 2u) {
        PHYDEV_LOG("-Z9-PAPRD-:Read back DPD training data from memory:");
        for (uint32_t b = 0; b < PAPRD_BINS; b++)
            PHYDEV_LOG("-Z9-PAPRD-[%2u]:%8u\t %8u\t %8u\t %8u", b, raw[b], raw[64 + b], raw[128 + b], raw[192 + b]);
    }
}

// Reads the bins into a local array, so a capture that fails leaves the shared raw buffer as it
// was. The result is a mean dispersion scaled by the largest averaged X; lower is better, but the
// caller takes 0 as a failure.
uint32_t phy_paprd_device_TrainingCheckSignalQuality(uint32_t, uint32_t base)
{
    if (phy_paprd_settings()->verbose) {
        PHYDEV_LOG("-Z9-PAPRD-:Dispersion value at SQ Stage2 (minimum index - 1) = %u",
                   cal_rd(base + DISP_MIN + 4u) & 0x7FFFFFu);
        PHYDEV_LOG("-Z9-PAPRD-:Dispersion value at SQ Stage2 (minimum index + 1) = %u",
                   cal_rd(base + DISP_MIN + 8u) & 0x7FFFFFu);
    }
    uint32_t raw[4 * PAPRD_BINS];
    phy_paprd_device_ReadTrainingData(0, raw, base);
    int32_t maxX = 0;
    for (uint32_t b = 0; b < PAPRD_BINS; b++) {
        const int32_t avg = phy_paprd_RoundDiv((int32_t)raw[192 + b], (int32_t)raw[b]);
        if (avg > maxX)
            maxX = avg;
    }
    PHYDEV_LOG("-Z9-PAPRD-:Max value of Averaged X = %d", maxX);
    uint32_t sq_cnt = 0;
    // Despite its name this ends as the position of the highest checked bin with more than 64
    // samples: 2 when bins 11, 23 and 35 are filled. It is also 0 when none is.
    for (uint32_t k = 0; k < 4; k++)
        if (raw[kSqBins[k]] > 64)
            sq_cnt = k;
    uint32_t sum = 0, counted = 0;
    for (uint32_t k = 0; k < 4; k++) {
        const int32_t n = (int32_t)raw[kSqBins[k]];
        PHYDEV_LOG("-Z9-PAPRD-:Bin %d n = %d, sq_cnt = %d", kSqBins[k], n, sq_cnt);
        if (n <= 64)
            continue;
        const int32_t acc = (int32_t)(cal_rd(base + DISP_ACC + 16u * k) & 0x1FFFFFFu);
        // Dispersion per sample, times 1024, relative to maxX: acc 6400, n 100 and maxX 2048 give
        // 64, 65536 and then 32. As n is above 64 and acc has 25 bits, the shifted value stays
        // within 31 bits.
        const int32_t diffn = phy_paprd_RoundDiv(phy_paprd_RoundDiv(acc, n) << 10, maxX);
        PHYDEV_LOG("-Z9-PAPRD-:Bin %d chk_acc = %d, cnt = %d, diffn = %d", kSqBins[k], acc, n, diffn);
        // The highest filled bin is left out of the mean unless it is the first one. With sq_cnt
        // 2, bins 11 and 23 count; values 100 and 120 give 110.
        if (k < sq_cnt || (sq_cnt == 0 && k == 0)) {
            sum = (sum + (uint32_t)diffn) & 0xFFFFu;
            counted = (counted + 1u) & 0xFFu;
        }
    }
    const uint32_t sq = (uint32_t)phy_paprd_RoundDiv((int32_t)sum, (int32_t)counted) & 0xFFFFu;
    PHYDEV_LOG("-Z9-PAPRD-: Averaged SQ value is %d", sq);
    phy_paprd_state()->SQ = sq;
    return sq;
}

// Returns 1 only if the done bit came, the quality lies from 1 to limit - 1 and, for types other
// than 0, the capture buffer had a bus address.
uint32_t phy_paprd_device_TrainingStatus(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t b = phyInBase(in);
    const uint32_t limit = s->paprdType == 0 ? cs->limitA : cs->limitB;
    PHYDEV_LOG("reset warm_hw_sq_idx %d warm_valid %d", 0, 0);
    uint32_t st = 0;
    for (uint32_t i = 0; i < DONE_POLLS && !(st & 1u); i++) {
        busy_wait_us(POLL_US);
        st = cal_rd(b + TRAIN_STATUS);
    }
    const bool done = (st & 1u) != 0;
    // Must be stored before phy_paprd_device_DebugPrint, which decodes this word and not the
    // register.
    g_lastStatus = st;
    s->sq_idx_hw = (cal_rd(b + SQ_IDX) >> 20) & 0x1Fu;
    PHYDEV_LOG("-Z9-PAPRD-: Getting Inside Device DebugPrint loop=%d", 0);
    phy_paprd_device_DebugPrint(in->phyId, b);
    // Dropped before the first failure exit, so a failed training cannot pass on the flag of an
    // earlier one to the table writer.
    s->training_done_for_curr_table_idx = 0;
    if (!done) {
        PHYDEV_LOG("-Z9-PAPRD-:DPD training Failed. Paprd Done bit is not set in HW!");
        return 0;
    }
    const uint32_t sq = phy_paprd_device_TrainingCheckSignalQuality(in->phyId, b);
    if (sq == 0 || sq >= limit) {
        PHYDEV_LOG("-Z9-PAPRDTUNING-:sq FAIL : warm_hw_sq_idx %d warm_valid %d", 0, 0);
        return 0;
    }
    phy_paprd_device_ReadTrainingData(in->phyId, phy_paprd_raw(), b);
    s->training_done_for_curr_table_idx = 1;
    if (cs->verbose)
        PHYDEV_LOG("-Z9-PAPRDTUNING-:sq PASS: sq_idx_sw %d sq_idx_hw %ld force_sq_idx %d",
                   s->sq_idx_sw,
                   s->sq_idx_hw,
                   s->forced_sq_idx);
    if (s->paprdType == 0)
        return 1;
    PHYDEV_LOG("bwCode: %d warmpacket_cnt %d max_warmpackets %d", in->bwCode, s->warmpacket_cnt, s->max_warmpackets);
    // Type 0 has already returned, as it does not depend on this buffer. The flag raised above is
    // taken back.
    if (s->edpdRawMissing) {
        PHYDEV_LOG("PAPRD: edpdRawData has no bus address");
        s->training_done_for_curr_table_idx = 0;
        return 0;
    }
    return 1;
}

// More than a print: it also stores the receive gain, AGC2 power and DC estimates in the shared
// state, so leaving out the call would leave those fields old.
void phy_paprd_device_DebugPrint(uint32_t, uint32_t base)
{
    PaprdStruct *s = phy_paprd_state();
    const uint32_t st = g_lastStatus;
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD training SM %x", (st >> 23) & 0xFu);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD training TIMING SM %x", (st >> 19) & 0xFu);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD training AGC2 size %x", (st >> 18) & 1u);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD training AGC2 pwr 0x%8x", (st >> 10) & 0xFFu);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DPD training rx gain idx 0x%x", (st >> 3) & 0x7Fu);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:SQ index HW is %u", s->sq_idx_hw);
    PHYDEV_LOG("-Z9-PAPRD-:DPD training done %u", st & 1u);
    PHYDEV_LOG("-Z9-PAPRD-:DPD training active %u", (st >> 2) & 1u);
    PHYDEV_LOG("-Z9-PAPRD-:DPD training incomplete %u", (st >> 1) & 1u);
    const uint32_t dc = cal_rd(base + DC_EST);
    PHYDEV_LOG("-Z9-PAPRD-:HW calculated stage2 min dispersion = %u", cal_rd(base + DISP_MIN) & 0x7FFFFFu);
    s->trainingRxGain = (st >> 3) & 0x7Fu;
    // The eight bits are signed: 0xF2 becomes -14.
    s->agc2Power = (int8_t)((st >> 10) & 0xFFu);
    s->dcEstI = (int16_t)cal_sext(dc & 0x3FFu, 10);
    s->dcEstQ = (int16_t)cal_sext((dc >> 16) & 0x3FFu, 10);
}

void phy_paprd_device_LogTrainingIndex(uint32_t)
{
    const PaprdStruct *s = phy_paprd_state();
    PHYDEV_LOG("-Z9-PAPRD-:channel freq %d", s->channel);
    PHYDEV_LOG("-Z9-PAPRD-:txChain %d tableIndex %d", s->txChain, s->tableIndex);
    PHYDEV_LOG("-Z9-PAPRD-:forced_sq_idx %d", s->forced_sq_idx);
    PHYDEV_LOG("-Z9-PAPRD-:sq_idx_sw %d sq_idx_hw %d", s->sq_idx_sw, s->sq_idx_hw);
}

// Clears the done bit that the status wait polls; if it stayed set, the next wait would end at its
// first read.
void phy_paprd_device_ResetPaprdTraining(phyInput *in)
{
    PHYDEV_LOG("-Z9-PAPRD-: phy_paprd_device_ResetPaprdTraining");
    cal_clr(phyInBase(in) + TRAIN_STATUS, 1u);
}

// Takes the chain from the shared state, which must still name the chain that was started.
void phy_paprd_StopTraining(phyInput *in)
{
    const uint32_t ch = phy_paprd_state()->txChain & 1u;
    cal_clr(phyInBase(in) + PAPRD_CTRL_L(ch), 1u << 23);
    PHYDEV_LOG("-Z9-PAPRD : StopTraining for Chain = %d", ch);
}
