/*
 * PAPRD static settings (command 5) and the training path set-up: the
 * settings' defaults, the state the frame selects, the front end of the
 * trained chain, the training registers and the undo of the temporary
 * settings after a training.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_glut.h"
#include "phy/phydev_log.h"
#include "phy/phypaprd.h"
#include "phy/phypaprd_regs.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/mem/platform_allocram.h"

namespace {

// Readies the hardware and the shared PAPRD state for a training, and puts back the registers the
// training changed. The static settings take chain, table and gain from the command frame, fill in
// defaults and keep the power-control force word. phyPaprdTrainProgram then writes the training
// registers and after them the front end, both reading the state that the static settings filled.
// The restore routines write the kept force word back as it stands, so the static settings must
// have run before them.
struct savedPreCal {
    uint32_t tpcForce;
    // Hold register contents only while restore_preconfig is 1; at 0 they are stale or zero and
    // are not written back.
    uint32_t cfrLut2, pefSelects;
    uint8_t restore_preconfig;
    uint32_t femCtrl[PAPRD_CHAINS];
    uint8_t femForced[PAPRD_CHAINS];
};
savedPreCal g_saved;
uint32_t g_trainPktWord;
// Zero until edpd_raw_data has accepted a buffer, and zero again after it refuses one.
uint32_t g_edpdRawBus;

// Zero counts as "not set", so a setting cannot be held at zero on purpose. Values that are
// already nonzero survive a repeated static set-up.
template <typename T>
void dflt(T &f, T v)
{
    if (f == 0)
        f = v;
}

}  // namespace

// Drops the kept words without writing them to the hardware. With restore_preconfig at 0, the next
// training set-up reads its two registers afresh.
void phy_paprd_static_forget(void)
{
    memset(&g_saved, 0, sizeof(g_saved));
    g_trainPktWord = 0;
    g_edpdRawBus = 0;
}

uint32_t phy_paprd_edpd_raw_bus(void) { return g_edpdRawBus; }

/* The training's DAC/ADC rates: configuration 0 runs the ADC one rate
 * step up with the transmit down-rate and the SQ filter, any other two
 * steps up without them. */
static void dac_adc_config(phyInput *in, const PaprdStruct *s, const PaprdCalSetting *cs)
{
    // The rate override written here is read back by training_agc_setup, so this has to run first.
    const uint32_t b = phyInBase(in);
    const uint32_t bw = phyBwCodeToIdx(in->bwCode);
    const uint32_t ratio = cs->edpdAdcToDacRatio[s->paprdType == 1 ? 1 : 0];
    // Each bandwidth index owns two bits of the ratio word, and an index of 5 or more uses those
    // of index 0. With a ratio of 0x24, index 0 gives 0, index 1 gives 1 and index 2 gives 2. A
    // word that is zero as a whole selects configuration 1, not 0.
    const uint32_t cfg = ratio == 0 ? 1u : (ratio >> (2u * (bw < 5 ? bw : 0))) & 3u;
    // Two bits, so the override becomes 1-4 in configuration 0 and 2-5 otherwise, which stays
    // within the codes 1-5 that the DC length table covers.
    const uint32_t rate = (cal_rd(b + PAPRD_DYN_BW) >> 8) & 3u;
    PHYDEV_LOG("dpdtrain_DAC_ADC_config = %d", cfg);
    if (cfg == 0) {
        cal_set(b + PAPRD_ADC_OVRD, 1u << 24);
        cal_field(b + PAPRD_ADC_OVRD, 25, 4, rate + 1u);
        cal_set(b + PAPRD_MEAS_L, (1u << 7) | (1u << 9));
        cal_clr(b + PAPRD_RX_DOWNRT, (1u << 31) | (1u << 30));
    } else {
        cal_clr(b + PAPRD_RX_DOWNRT, 0xFFFFu << 12);
        // Bit 17 lies inside the range 12-27 cleared just above, so it can be set only after that
        // clear.
        if (rate == 1)
            cal_set(b + PAPRD_RX_DOWNRT, 1u << 17);
        cal_set(b + PAPRD_ADC_OVRD, 1u << 24);
        cal_field(b + PAPRD_ADC_OVRD, 25, 4, rate + 2u);
        cal_clr(b + PAPRD_MEAS_L, (1u << 7) | (1u << 9));
        cal_clr(b + PAPRD_RX_DOWNRT, 1u << 31);
    }
    PHYDEV_LOG("ADC OVRD : %d", (cal_rd(b + PAPRD_ADC_OVRD) >> 24) & 1u);
    PHYDEV_LOG("ADC OVRD VAL : %d", (cal_rd(b + PAPRD_ADC_OVRD) >> 25) & 0xFu);
    PHYDEV_LOG("DPDTRAIN_TX_DOWNRT_SEL : %d", (cal_rd(b + PAPRD_MEAS_L) >> 7) & 1u);
    PHYDEV_LOG("DPDTRAIN_RX_SQFIR_EN : %d", (cal_rd(b + PAPRD_MEAS_L) >> 9) & 1u);
    PHYDEV_LOG("DPDTRAIN_RX_DOWNRT_SEL : %d", (cal_rd(b + PAPRD_RX_DOWNRT) >> 31) & 1u);
}

/* The training receiver's DC length by ADC rate code 1-5, without and with
 * the receive down-rate; another code leaves it. */
static void training_agc_setup(phyInput *in, const PaprdCalSetting *cs)
{
    // The column is the rate code less one: code 3 without the down-rate gives 7.
    static const uint8_t kDcLen[2][5] = {{8, 9, 7, 10, 11}, {8, 8, 9, 7, 10}};
    const uint32_t b = phyInBase(in);
    const uint32_t bw = phyBwCodeToIdx(in->bwCode);
    const int32_t agc2 = cs->agc2Power[phyInFreq1(in) >= 5945 ? 1 : 0][bw < 5 ? bw : 0];
    const uint32_t r = (cal_rd(b + PAPRD_ADC_OVRD) >> 25) & 0xFu;
    const uint32_t down = (cal_rd(b + PAPRD_RX_DOWNRT) >> 31) & 1u;
    PHYDEV_LOG("ADC OVRD_VAL : %d", r);
    PHYDEV_LOG("currDOWNRT_SEL : %d", down);
    // Keeps r - 1 inside the five columns; the field can hold 0-15.
    if (r < 1 || r > 5) {
        PHYDEV_LOG("no such ADC rate!!!!");
    } else {
        cal_field(b + PAPRD_MEAS_L, 0, 4, kDcLen[down][r - 1]);
        PHYDEV_LOG("currDCLEN : %d", kDcLen[down][r - 1]);
    }
    PHYDEV_LOG("bwCode %d agc2powr %d", in->bwCode, agc2);
}

/* The capture buffer of the memory training, 32-byte aligned, by its bus
 * address; a buffer the bus cannot reach fails the memory training instead
 * of reaching the translation's assertion. */
static void edpd_raw_data(PaprdStruct *s)
{
    const uint32_t raw = (uint32_t)(uintptr_t)phyrf_caldb_GetEdpdBuffer();
    PHYDEV_LOG("-edpdRawData DDR address before alignment = 0x%x", raw);
    // Rounds up to the next multiple of 32: 0x1004 becomes 0x1020, while 0x1020 stays. The start
    // can move by up to 31 bytes, so the buffer needs that much room to spare.
    const uint32_t aligned = (raw + 31u) & ~31u;
    PHYDEV_LOG("FTM -edpdRawData DDR address after  alignment = 0x%x", aligned);
    uint64_t bus = 0;
    // Both results are reset first, so neither an old failure nor an old address outlives this
    // call.
    s->edpdRawMissing = 0;
    g_edpdRawBus = 0;
    // A bus address above 32 bits is refused too, because g_edpdRawBus could not hold it. The flag
    // does not stop the set-up; phy_paprd_device_TrainingStatus later turns it into a failed
    // training for types other than 0.
    if (raw == 0 || !platform_virt_to_phys_ok(aligned, &bus) || (bus >> 32) != 0) {
        PHYDEV_LOG("PAPRD: edpdRawData has no bus address");
        s->edpdRawMissing = 1;
        return;
    }
    g_edpdRawBus = (uint32_t)bus;
    PHYDEV_LOG("PAPRD: edpdRawData DDR address = %x", g_edpdRawBus);
    PHYDEV_LOG("-edpdRawData.fw_ucode_chunks = %d", MEMDPD_SAMPLES / MEMDPD_CHUNK);
}

// Maps a gain index to an attenuation of 0-15, which fits the four-bit force field, at one step
// for two indices. Index 11 gives 10 - 19 / 2 = 1, index 29 gives 10, index 32 gives 11, and from
// 40 on the result stays at 15.
uint32_t phy_paprd_AttnFromGainIdx(uint32_t g)
{
    if (g >= 30) {
        const uint32_t up = (g - 30) / 2;
        return 10 + (up < 5 ? up : 5);
    }
    // 9 is the lowest index the unsigned subtraction can take: 21 / 2 is 10 and leaves 0, whereas
    // index 8 would subtract 11 from 10 and wrap.
    if (g >= 9)
        return 10 - (30 - g) / 2;
    return 0;
}

// A refused frame returns 0 before state, settings or registers are touched. An accepted one ends
// by undoing what an earlier training may have left forced, and returns 1.
uint32_t phy_paprd_device_InitStaticSettings(phyInput *in, const uint8_t *cmd)
{
    PHYDEV_LOG("update_from_bdf");
    if (!phy_paprd_frame_ok(cmd, PAPRD_TABLES - 1)) {
        PHYDEV_LOG("PAPRD: frame refused, chain %d table %d glut %d",
                   cmd[PAPRD_FRM_CHAIN],
                   cmd[PAPRD_FRM_TABLE],
                   cmd[PAPRD_FRM_GLUT]);
        return 0;
    }
    PaprdStruct *s = phy_paprd_state();
    PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t b = phyInBase(in);
    s->phyId = in->phyId;
    s->validChainMask = in->txChMask;
    s->channel = (uint16_t)(phyInFreq1(in) != 0 ? phyInFreq1(in) : 5500u);
    // Read from the hardware on each run, over any earlier value. It decides which branch of
    // phy_paprd_device_Vell_programming is taken.
    cs->xpa = (uint8_t)(cal_rd(b + PAPRD_XPA_FLAG) >> 31);
    PHYDEV_LOG("-Z9-PAPRD-: xPA =%d", cs->xpa);

    s->forced_sq_idx = cmd[PAPRD_FRM_FORCED_SQ];
    s->traceLevel = cmd[PAPRD_FRM_TRACE];
    // A zero type byte becomes 1, so a frame cannot select type 0 through this command.
    s->paprdType = cmd[PAPRD_FRM_TYPE] != 0 ? cmd[PAPRD_FRM_TYPE] : 1;
    s->txChain = cmd[PAPRD_FRM_CHAIN];
    s->tableIndex = cmd[PAPRD_FRM_TABLE];
    s->glutIndex = cmd[PAPRD_FRM_GLUT];
    // Six bits, the same width as the valid gain field that phy_paprd_device_PopulatePaprdTables
    // fills.
    s->tx_gain_idx = cmd[PAPRD_FRM_TX_GAIN] & 0x3Fu;
    // Makes the front-end set-up choose attenuation or gain code from the gain index instead of
    // from the measured power.
    s->gainIdxMode = 1;

    dflt<uint8_t>(cs->dpdAdapDacPktCnt, 3);
    dflt<uint8_t>(cs->comprThrMemless, 64);
    dflt<uint8_t>(cs->comprThrMem, 48);
    dflt<uint8_t>(cs->dpdTgtPwrMax, 127);
    dflt<uint32_t>(cs->trainPwr, 0x7FFFFFFFu);
    dflt<int8_t>(cs->nmseLimit, -15);
    // Upper bounds for the averaged signal quality in phy_paprd_device_TrainingStatus: limitA for
    // type 0, limitB for the others. A value equal to the limit already fails.
    dflt<uint16_t>(cs->limitA, 150);
    dflt<uint16_t>(cs->limitB, 150);
    // One default for each bandwidth index, used for both band rows.
    static const int8_t agc2[5] = {-14, -12, -14, -18, -14};
    for (uint32_t h = 0; h < 2; h++) {
        for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
            dflt<uint8_t>(cs->amamPct[h][c], 15);
            dflt<uint8_t>(cs->ampmPct[h][c], 15);
            dflt<uint8_t>(cs->dpdPostScalingValue[h][c], 128);
        }
        for (uint32_t i = 0; i < 5; i++)
            dflt<int8_t>(cs->agc2Power[h][i], agc2[i]);
    }
    dflt<uint8_t>(cs->tpcGLUTIdxDpdRange, 41);
    dflt<uint8_t>(cs->DpdGlutEndIdx, 4);
    dflt<uint8_t>(cs->DpdExtGlutEndIdx, 7);
    dflt<uint8_t>(cs->minTxPwrOffset, 12);
    s->max_warmpackets = cs->max_warmpackets;
    s->tableUpdated = 1;
    cs->field100 = 100;
    PHYDEV_LOG("paprdAgc2Power = %d", cs->agc2Power[0][0]);

    const uint32_t pkt = phyRd32(cmd + PAPRD_FRM_TRAIN_PKT);
    // A zero word in the frame leaves the one from an earlier frame in place.
    if (pkt != 0) {
        PHYDEV_LOG("eDPD SendDpdTrainPkt: %d", pkt);
        g_trainPktWord = pkt;
    }
    if (s->enable || phyInFreq1(in) == 0)
        PHYDEV_LOG("-Z9-PAPRD-: phy_paprd_device_InitStaticSettings");
    // Taken anew on each run, so the register must still hold the value that the restore routines
    // are to bring back.
    g_saved.tpcForce = cal_rd(b + PAPRD_TPC_FORCE_CTRL_L);
    PHYDEV_LOG("savePreCalSettings[0]=0x%x", g_saved.tpcForce);
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        PHYDEV_LOG("bandCode[%d] dpdPostScalingValue[%d]: %d", in->bandCode, c, cs->dpdPostScalingValue[0][c]);
        PHYDEV_LOG(
            "bandCode[%d] paprdBand6G.dpdPostScalingValue[%d]: %d", in->bandCode, c, cs->dpdPostScalingValue[1][c]);
    }
    // No quality result of an earlier training may remain for a table that is not trained again.
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++)
        for (uint32_t t = 0; t < PAPRD_TABLES; t++)
            s->tableResult[c][t].SQ = 0;
    phy_paprd_device_post_config(in);
    return 1;
}

// Ends the attenuation forcing and puts back the kept words. Each kept word is guarded by a flag
// that drops after the write, so a repeated call does not write old contents over newer ones.
void phy_paprd_device_post_config(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    // The force bit 8 goes first and the value in bits 4-7 second, so the value is not changed
    // while still forced. Both masks also clear bits 19-23 and 28-31.
    cal_wr(b + PAPRD_ATTN1, cal_rd(b + PAPRD_ATTN1) & 0x0F07FEFFu);
    cal_wr(b + PAPRD_ATTN1, cal_rd(b + PAPRD_ATTN1) & 0x0F07FF0Fu);
    cal_clr(b + PAPRD_ATTN0, (1u << 0) | (0xFu << 19) | (1u << 23));
    cal_clr(b + PAPRD_CAL_SPARE, 1u);
    PHYDEV_LOG("post_config restore_preconfig = %d", g_saved.restore_preconfig);
    if (g_saved.femForced[0]) {
        cal_wr(b + PAPRD_FEM_CTRL0, g_saved.femCtrl[0]);
        PHYDEV_LOG("revert the ch0 FemCtrlSetting to %x", g_saved.femCtrl[0]);
        g_saved.femForced[0] = 0;
    } else if (g_saved.femForced[1]) {
        cal_wr(b + PAPRD_FEM_CTRL1, g_saved.femCtrl[1]);
        PHYDEV_LOG("revert the ch1 FemCtrlSetting to %x", g_saved.femCtrl[1]);
        g_saved.femForced[1] = 0;
    }
    // Lowering the flag is what lets the next training set-up capture these two registers again.
    if (g_saved.restore_preconfig) {
        cal_wr(b + PAPRD_CFR_EN_LUT2_U, g_saved.cfrLut2);
        cal_wr(b + PAPRD_PEF_SELECTS_L, g_saved.pefSelects);
        PHYDEV_LOG("post_config WFAX_TXFD_CFR_EN_LUT2_U = %x", g_saved.cfrLut2);
        PHYDEV_LOG("post_config WFAX_TXFD_PEF_SELECTS_L = %x", g_saved.pefSelects);
        g_saved.restore_preconfig = 0;
    }
}

// Writes the loop-back words of both chains, then forces the attenuation (xpa 0) or the gain code
// (xpa 1) for the trained chain. phy_paprd_device_post_config releases the forced attenuation.
void phy_paprd_device_Vell_programming(phyInput *in)
{
    PaprdStruct *s = phy_paprd_state();
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t b = phyInBase(in);
    for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
        const uint32_t w = b + PAPRD_LOOPBACK(c);
        uint32_t v = cal_rd(w + 340u);
        // Bits 0-9 become 0, bits 10-13 become 10, and the two three-bit fields at 26 and 29
        // become 5. Bits 14-25 keep their contents; a word of 0 ends as 0xB4002800.
        v = (v & ~(0x3FFu | (7u << 29) | (7u << 26) | (0xFu << 10))) | (5u << 29) | (5u << 26) | (10u << 10);
        cal_wr(w + 340u, v);
        v = cal_rd(w + 344u);
        v = (v & ~(1u | (1u << 31) | (0x1FFu << 21))) | (1u << 30) | (24u << 21);
        cal_wr(w + 344u, v);
        v = cal_rd(w + 348u);
        v = (v & ~((0x7Fu << 25) | 1u | (0x1Fu << 8) | 0xF0u)) | (19u << 25) | (15u << 8) | (1u << 5);
        cal_wr(w + 348u, v);
    }
    const uint32_t ch = s->txChain & 1u;
    PHYDEV_LOG("-Z9-PAPRD-: Chain%d Cal Mode = %lu", ch, cal_rd(b + PAPRD_CAL_MODE(ch)));
    // The low byte of the gain register is signed: 0xFC lowers the power by 4 instead of adding
    // 252.
    int32_t powerMeasured =
        phyGetGlutEntryPower_ravelx(in, s->glutIndex & 7u, ch) + (int8_t)(cal_rd(b + PAPRD_TRAIN_GAIN) & 0xFFu);
    // Only a gain of -17 or less counts: -20 lowers the power by 20, while -16 changes nothing.
    if (s->dpdDynDacgain <= -17) {
        powerMeasured += s->dpdDynDacgain;
        PHYDEV_LOG("training dac gain %d", s->dpdDynDacgain);
    }
    const int32_t refpout = 2 * cs->refPout[ch];
    PHYDEV_LOG("powerMeasured = %d BDF refpout=%d", powerMeasured, refpout);
    const uint32_t g = s->tx_gain_idx;
    if (cs->xpa == 0) {
        PHYDEV_LOG("-Z9-PAPRD-: program iPA");
        // Bits 4-5 survive and the rest of the low byte becomes 4; the field write leaves the
        // higher bits alone.
        cal_field(b + PAPRD_PA_CFG(ch), 0, 8, (cal_rd(b + PAPRD_PA_CFG(ch)) & 0x30u) | 4u);
        uint32_t attn;
        if (s->gainIdxMode) {
            attn = phy_paprd_AttnFromGainIdx(g);
        } else {
            // A reference of 0 counts as missing and is replaced by 128, already on the doubled
            // scale.
            const int32_t ref = cs->refPout[ch] != 0 ? refpout : 128;
            // Steps of 8 from the reference, limited to -7..8 so that adding 7 gives 0-15. With
            // reference 128, a power of 150 gives 22 / 8 = 2 and an attenuation of 9.
            int32_t a = (powerMeasured - ref) / 8;
            a = a < -7 ? -7 : (a > 8 ? 8 : a);
            attn = (uint32_t)(a + 7);
        }
        PHYDEV_LOG("Force the ATTN Setting to %d for tx idx=%d", attn, g);
        if (ch == 0) {
            cal_set(b + PAPRD_ATTN0, 1u << 23);
            cal_field(b + PAPRD_ATTN0, 19, 4, attn);
        } else {
            cal_set(b + PAPRD_ATTN1, 1u << 8);
            cal_field(b + PAPRD_ATTN1, 4, 4, attn);
        }
    } else {
        uint32_t code;
        // By gain index, up to 21 gives code 0, 22-24 code 1, 25-26 code 2 and 27 or more code 3.
        // By power only 0 and 1 occur: with the substitute reference of 172, code 1 starts at 212.
        if (s->gainIdxMode)
            code = g >= 27 ? 3u : (g >= 25 ? 2u : (g <= 21 ? 0u : 1u));
        else {
            const int32_t ref = cs->refPout[ch] != 0 ? refpout : 172;
            code = powerMeasured >= ref + 40 ? 1u : 0u;
        }
        PHYDEV_LOG("Force the D_DPD_XPA_GC Setting to %d for tx idx=%d", code, g);
        for (uint32_t c = 0; c < PAPRD_CHAINS; c++)
            cal_field(b + PAPRD_PA_CFG(c), 0, 8, (cal_rd(b + PAPRD_PA_CFG(c)) & 0x30u) | 6u);
        const uint32_t r = b + (ch == 0 ? PAPRD_XPA_GC1 : PAPRD_XPA_GC0);
        // The mask keeps bits 8-12, 15 and 20-23. It empties bits 13-14, where the code, at most
        // 3, then fits.
        cal_wr(r, (cal_rd(r) & 0xF09F00u) | (code << 13));
    }
    PHYDEV_LOG("-Z9-PAPRD-: Chain%d Cal Sub Mode = %lu", ch, cal_rd(b + PAPRD_CAL_MODE(ch)));
}

// Sets bit 23 of the chain's control word, which phy_paprd_StopTraining clears again. The rates
// come before the receiver set-up, which reads them back.
void phy_paprd_device_InitTrainingRegisters(phyInput *in)
{
    const PaprdStruct *s = phy_paprd_state();
    const uint32_t b = phyInBase(in);
    PHYDEV_LOG("-Z9-PAPRDTUNING-:DynBW = %d", cal_rd(b + PAPRD_DYN_BW) & 7u);
    cal_set(b + PAPRD_CTRL_L(s->txChain & 1u), 1u << 23);
    cal_wr(b + PAPRD_RFCAL_WR(0), 0x8002u);
    cal_wr(b + PAPRD_RFCAL_WR_RB(0), cal_rd(b + PAPRD_RFCAL_WR(0)));
    PHYDEV_LOG("-Z9-PAPRDTUNING-:rfcal_wr_addr_l_b0 = 0x%x", cal_rd(b + PAPRD_RFCAL_WR_RB(0)));
    cal_wr(b + PAPRD_RFCAL_WR(1), 0xA002u);
    cal_wr(b + PAPRD_RFCAL_WR_RB(1), cal_rd(b + PAPRD_RFCAL_WR(1)));
    const PaprdCalSetting *cs = phy_paprd_settings();
    const uint32_t bw = phyBwCodeToIdx(in->bwCode);
    const uint32_t tbl = phy_core_PaprdGetBandFromChan(phyInFreq1(in)) == 1 ? 0u : 1u; /* band 1 first */
    const uint32_t dly = cs->minLoopDly[tbl][s->txChain & 1u][bw < 5 ? bw : 0];
    PHYDEV_LOG("-Z9 - PAPRDTUNING - :min loopback delay = %d", dly != 0 ? dly : 40u);
    dac_adc_config(in, s, cs);
    // The fields of this word lie side by side: 8-9, 10-11, 12-16, 17-21 and 22-25. Bit 26 is set
    // after all of them are in place.
    cal_field(b + PAPRD_SQ_CTRL, 17, 5, 9);
    cal_field(b + PAPRD_SQ_CTRL, 12, 5, 5);
    PHYDEV_LOG("DPDTRAIN_SQ_MAX_RATIO=%d DPDTRAIN_SQ_MIN_RATIO=%d", 9, 5);
    cal_field(b + PAPRD_SQ_CTRL, 22, 4, 10);
    cal_field(b + PAPRD_SQ_CTRL, 8, 2, 1);
    cal_field(b + PAPRD_SQ_CTRL, 10, 2, 2);
    cal_field(b + PAPRD_GAIN_TARGET, 16, 8, 0xB1u);
    PHYDEV_LOG("pre_config restore_preconfig = %d", g_saved.restore_preconfig);
    // Without this check, a second set-up before a restore would keep the already masked words as
    // the originals, and the cleared bits would be lost for good.
    if (!g_saved.restore_preconfig) {
        g_saved.cfrLut2 = cal_rd(b + PAPRD_CFR_EN_LUT2_U);
        g_saved.pefSelects = cal_rd(b + PAPRD_PEF_SELECTS_L);
        cal_wr(b + PAPRD_CFR_EN_LUT2_U, g_saved.cfrLut2 & ~0xCu);
        cal_wr(b + PAPRD_PEF_SELECTS_L, g_saved.pefSelects & ~0x20u);
        PHYDEV_LOG("pre_config WFAX_TXFD_CFR_EN_LUT2_U = %x", cal_rd(b + PAPRD_CFR_EN_LUT2_U));
        PHYDEV_LOG("pre_config WFAX_TXFD_PEF_SELECTS_L = %x", cal_rd(b + PAPRD_PEF_SELECTS_L));
        g_saved.restore_preconfig = 1;
    }
    cal_field(b + PAPRD_MEMCAP, 0, 12, 3072);
    PHYDEV_LOG("DPDTRAIN_CALINFO_MEM_CAP_EN = 0x%x", (cal_rd(b + PAPRD_MEAS_L) >> 22) & 1u);
    if (s->forced_sq_idx)
        PHYDEV_LOG("force SQ sq_idx=%d", s->forced_sq_idx);
    else
        PHYDEV_LOG("NOT force SQ");
    cal_set(b + PAPRD_SQ_CTRL, 1u << 26);
    training_agc_setup(in, cs);
    edpd_raw_data(phy_paprd_state());
}

// Resets the amplifier and mode words only in band 0 and for the active chains; the force word and
// the post-configuration follow in either case.
void phy_paprd_RestorePreCalSettings(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    if (phy_core_PaprdGetBandFromChan(phyInFreq1(in)) == 0) {
        for (uint32_t c = 0; c < PAPRD_CHAINS; c++) {
            if (!(in->txChMask & (1u << c)))
                continue;
            // Only bits 4-5 of the whole word survive, the same two that the front-end set-up
            // preserves.
            cal_wr(b + PAPRD_PA_CFG(c), cal_rd(b + PAPRD_PA_CFG(c)) & 0x30u);
            cal_wr(b + PAPRD_CAL_MODE(c), cal_rd(b + PAPRD_CAL_MODE(c)) & 0x3FF0u);
        }
    }
    PHYDEV_LOG("savePreCalSettings[0]=0x%x", g_saved.tpcForce);
    cal_wr(b + PAPRD_TPC_FORCE_CTRL_L, g_saved.tpcForce);
    phy_paprd_device_post_config(in);
}

// A smaller undo than phy_paprd_RestorePreCalSettings: the chain 1 attenuation word and the force
// word. Words kept under restore_preconfig stay pending for phy_paprd_device_post_config.
void phy_paprd_device_RestoreMeasRegs(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    cal_wr(b + PAPRD_ATTN1, cal_rd(b + PAPRD_ATTN1) & 0x0F07FEFFu);
    cal_wr(b + PAPRD_ATTN1, cal_rd(b + PAPRD_ATTN1) & 0x0F07FF0Fu);
    cal_wr(b + PAPRD_TPC_FORCE_CTRL_L, g_saved.tpcForce);
    PHYDEV_LOG("RestoreMeasRegs 0x2EA0A4 = 0x%x", cal_rd(b + PAPRD_ATTN1));
    PHYDEV_LOG("RestoreMeasRegs PHYRF_TPC_FORCE_CTRL_L = 0x%x", cal_rd(b + PAPRD_TPC_FORCE_CTRL_L));
}

// Reads and logs the capture registers; it writes none of them.
void phy_dev_phydbg_capture_stop(phyInput *in)
{
    const uint32_t b = phyInBase(in);
    PHYDEV_LOG("phy_dev_phydbg_capture_stop");
    PHYDEV_LOG("DPDTRAIN_CALINFO_MEM_CAP_EN = 0x%x", (cal_rd(b + PAPRD_MEAS_L) >> 22) & 1u);
    PHYDEV_LOG("DPDTRAIN_MEMCAP_CHUNK_SIZE = 0x%x", cal_rd(b + PAPRD_MEMCAP) & 0xFFFu);
    PHYDEV_LOG("WFAX_PHYRF_DPDTRAIN_MEAS_U = 0x%x", cal_rd(b + PAPRD_MEMCAP));
    PHYDEV_LOG("WFAX_PHYRF_DPDTRAIN_MEAS_L = 0x%x", cal_rd(b + PAPRD_MEAS_L));
}

// Returns 0 only for a null input. A capture buffer without a bus address still gives 1 here and
// shows up later in the training status.
uint32_t phyPaprdTrainProgram(phyInput *in, void *)
{
    if (in == nullptr)
        return 0;
    phy_paprd_device_InitTrainingRegisters(in);
    phy_paprd_device_Vell_programming(in);
    return 1;
}
