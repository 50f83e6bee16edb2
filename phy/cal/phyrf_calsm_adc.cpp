/*
 * The ADC and DAC calibration state machines (phyrf_calsm_adc.h).
 */
#include "phy/phyrf_calsm_adc.h"

#include <cstring>

#include "phy/phydev.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsm_rxdco.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define CALSM_LOG_MODULE 3
#define CALSM_LOG_LEVEL 4
#define CALSM_LOG(fmt, ...) WLAN_LOG(CALSM_LOG_MODULE, CALSM_LOG_LEVEL, fmt __VA_OPT__(, ) __VA_ARGS__)

phyrf_calsm_chan g_phyrf_calsm_chan;
uint8_t g_phyrf_cal_context;

namespace {
uint32_t g_timing[PHYRF_CALSM_TIMING_WORDS];
}  // namespace

const uint32_t *phyrf_calsm_Timing(void) { return g_timing; }

phyInput *phyrf_calsm_PhyInput(phyrf_phy_ctx *phy)
{
    phyInput *in = phyDevGetGlobalInput();
    if (phy == nullptr)
        return in;
    uint32_t base = 0, ext = 0;
    memcpy(&base, in->phyBase, 4);
    memcpy(&ext, in->phyBaseExt, 4);
    if (base != phy->regs || ext != phy->phyBaseExt)
        WLAN_LOG(CALSM_LOG_MODULE,
                 CALSM_LOG_LEVEL,
                 "pHandle: phyBase 0x%x, phyBaseExt 0x%x - phyInput: phyBase 0x%x, phyBaseExt 0x%x",
                 phy->regs,
                 phy->phyBaseExt,
                 base,
                 ext);
    return in;
}
uint32_t phyrf_calsm_Now(void) { return (uint32_t)cmnos_time_us(); }
void phyrf_calsm_TimingSet(uint32_t w, uint32_t t0)
{
    if (w < PHYRF_CALSM_TIMING_WORDS)
        g_timing[w] = phyrf_calsm_Now() - t0;
}

namespace {

struct cal_io {
    uint8_t cmd;
    uint8_t pad[3];
    uint32_t data; /* the save buffer's address, 0 while measuring */
};
static_assert(sizeof(cal_io) == 8, "calibration input and output are 8 bytes");

uint8_t g_adc_save[PHYRF_ADC_SAVE_BYTES];
uint8_t g_dac_save[2 * PHYRF_DAC_CHAIN_BYTES];
struct {
    uint8_t done;
    uint8_t band;
} g_dac_latch;

constexpr uint16_t kNotValidFreqs[] = {2472, 5160, 5209, 5509, 5945, 6140};

bool in_5g6g(uint32_t mode) { return mode < 64 && ((PHYRF_CAL_MODES_5G6G >> mode) & 1u) != 0; }

uint8_t band_code(uint32_t f) { return f <= 4800 ? 1 : f <= 5920 ? 0 : 2; }

/* The final case of a measuring member. */
uint32_t final_case(phyrf_phy_ctx *phy, uint16_t rx, uint32_t calType)
{
    uint32_t fc = PHYRF_CAL_FC_NEED_CAL;
    if (masterCalDbExist()) {
        uint32_t r = 0;
        fc = phyrf_caldb_GetFinalCase(phy, rx, &r, calType);
    }
    if (g_phyrf_calsm_chan.force == 1 || g_phyrf_cal_context == PHYRF_CAL_CTX_FORCE_MEASURE)
        fc = PHYRF_CAL_FC_NEED_CAL;
    return fc;
}

bool measures(uint32_t fc)
{
    return fc != PHYRF_CAL_FC_RESTORE && fc != PHYRF_CAL_FC_RESTORE_HW && fc != PHYRF_CAL_FC_FORCE_DISABLE;
}

uint32_t run(phyInput *in, cal_io *io, uint32_t kind) { return phyPdlCalRun(in, io, io, kind); }

/* The common end: a fast-channel-switch restore (final case 3) is counted
 * for the calling context and type, a failed one also as failed; the PHY
 * input goes back, and after anything but a measurement with the cal DB
 * in use the chip layer's calibration hold is set and released. */
void finish(phyrf_phy_ctx *phy, phyInput *in, const phyInput &saved, uint32_t fc, uint32_t calType, uint32_t result)
{
    if (fc == PHYRF_CAL_FC_RESTORE_HW)
        phyrf_cal_stats_Count(phy->phy_id, g_phyrf_cal_context, calType, result != 1, true);
    *in = saved;
    if (fc != PHYRF_CAL_FC_NEED_CAL && masterCalDbExist()) {
        uint32_t flag = 1;
        (void)phyDevCallA1(PHYRF_CALSM_HOLD_ENTRY, in, &flag);
        flag = 0;
        (void)phyDevCallA1(PHYRF_CALSM_HOLD_ENTRY, in, &flag);
    }
}

void report_validity(phyrf_phy_ctx *phy, uint16_t rx, uint32_t result)
{
    uint8_t valid = result == 1 ? 1 : 0;
    if (masterCalDbExist() && g_phyrf_cal_context == PHYRF_CAL_CTX_HOME)
        for (uint16_t f : kNotValidFreqs)
            if (g_phyrf_calsm_chan.freq1 == f)
                valid = 0;
    if (masterCalDbExist())
        ValidateRxdcoCurChSwForFCS(phy, rx, valid);
}

/* The ADC save buffer's array a of chain c, register j. */
uint16_t *adc_slot(uint32_t a, uint32_t c, uint32_t j)
{
    return reinterpret_cast<uint16_t *>(g_adc_save + a * 16 + c * 8 + j * 2);
}

/* The prologue's PHY input: the chain masks and the channel. */
void fill_input(phyInput *in, phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx)
{
    in->phyId = phy->phy_id;
    in->bandCode = band_code(g_phyrf_calsm_chan.mhz);
    in->txChMask = (uint8_t)tx;
    in->rxChMask = (uint8_t)rx;
    memcpy(in->phyBase, &phy->regs, 4);
    memcpy(in->phyBaseExt, &phy->phyBaseExt, 4);
}

}  // namespace

uint8_t *phyrf_calsm_AdcSaveBuf(void) { return g_adc_save; }
uint8_t *phyrf_calsm_DacSaveBuf(void) { return g_dac_save; }

void phyrf_calsm_adc_reset(void)
{
    memset(g_adc_save, 0, sizeof(g_adc_save));
    memset(g_dac_save, 0, sizeof(g_dac_save));
    g_dac_latch = {};
    g_phyrf_calsm_chan = phyrf_calsm_chan{};
    g_phyrf_cal_context = 0;
    memset(g_timing, 0, sizeof g_timing);
}

uint32_t phyrf_calsm_AdcStandalone(phyrf_phy_ctx *phy, uint32_t calType)
{
    if (phy == nullptr || !in_5g6g(g_phyrf_calsm_chan.phy_mode) || phy->phy_id != 0)
        return 1;
    phyInput *in = phyrf_calsm_PhyInput(phy);
    const phyInput saved = *in;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    fill_input(in, phy, tx, rx);
    const uint32_t fc = final_case(phy, rx, calType);
    CALSM_LOG("FC_HANDLE  finalCase before switch statement=%d \n", fc);
    cal_io io{};
    uint32_t result = 1;
    if (measures(fc)) {
        io.cmd = 1;
        uint32_t t0 = phyrf_calsm_Now();
        result = run(in, &io, PHYRF_CAL_KIND_ADC);
        phyrf_calsm_TimingSet(PHYRF_CALSM_T_ADC_MEAS, t0);
        CALSM_LOG("calSmAdc: RECIPE : %d", result);
        if (result == 1 && masterCalDbExist()) {
            t0 = phyrf_calsm_Now();
            memset(g_adc_save, 0, sizeof(g_adc_save));
            for (uint32_t c = 0; c < 2; c++) {
                if (!(rx & (1u << c)))
                    continue;
                io = cal_io{};
                io.cmd = PHYRF_CAL_SAVE;
                io.data = (uint32_t)(uintptr_t)g_adc_save;
                in->rxChMask = (uint8_t)(1u << c);
                CALSM_LOG("calSmAdc: save invoked on chainIdx = %d pADCData:0x%x", c, io.data);
                if (run(in, &io, PHYRF_CAL_KIND_ADC) != 1) {
                    CALSM_LOG("ADC ::: CAL_SAVE failed\n");
                    continue;
                }
                uint16_t *e = getTablePtrAdc(phy, c);
                if (e == nullptr) {
                    CALSM_LOG("NEED_TO_DO_CAL:: cannot update ADC caldb for chainIdx = %d!", c);
                    result = 0;
                    continue;
                }
                for (uint32_t a = 0; a < 4; a++)
                    for (uint32_t j = 0; j < 4; j++)
                        memcpy(&e[a * 4 + j], adc_slot(a, c, j), 2);
            }
            phyrf_calsm_TimingSet(PHYRF_CALSM_T_ADC_SAVE, t0);
        }
        report_validity(phy, rx, result);
    } else if (fc != PHYRF_CAL_FC_FORCE_DISABLE) {
        if (masterCalDbExist())
            for (uint32_t c = 0; c < 2; c++) {
                if (!(rx & (1u << c)))
                    continue;
                const uint16_t *e = getTablePtrAdc(phy, c);
                if (e == nullptr) {
                    CALSM_LOG("NEED_TO_DO_CAL:: cannot update ADC caldb for chainIdx = %d!", c);
                    result = 0;
                } else {
                    for (uint32_t a = 0; a < 4; a++)
                        for (uint32_t j = 0; j < 4; j++)
                            memcpy(adc_slot(a, c, j), &e[a * 4 + j], 2);
                }
                io = cal_io{};
                io.cmd = PHYRF_CAL_RESTORE;
                io.data = (uint32_t)(uintptr_t)g_adc_save;
                in->rxChMask = (uint8_t)(1u << c);
                CALSM_LOG("calSmAdc: restore invoked cal on chainIdx = %d pADCData:0x%x", c, io.data);
                (void)run(in, &io, PHYRF_CAL_KIND_ADC);
            }
    } else {
        for (uint32_t c = 0; c < 2; c++)
            if (rx & (1u << c)) {
                io = cal_io{};
                io.cmd = PHYRF_CAL_DISABLE;
                in->rxChMask = (uint8_t)(1u << c);
                result = run(in, &io, PHYRF_CAL_KIND_ADC);
            }
    }
    CALSM_LOG("CalSM: ADC cal handleFinalCase end \t chan: %d ", g_phyrf_calsm_chan.mhz);
    CALSM_LOG("CalSM: ADC cal end new Standalone \tphyId=%d", phy->phy_id);
    finish(phy, in, saved, fc, calType, result);
    return result;
}

uint32_t phyrf_calsm_DacStandalone(phyrf_phy_ctx *phy, uint32_t calType)
{
    if (phy == nullptr || !in_5g6g(g_phyrf_calsm_chan.phy_mode) || phy->phy_id != 0)
        return 1;
    phyInput *in = phyrf_calsm_PhyInput(phy);
    const phyInput saved = *in;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    fill_input(in, phy, tx, rx);
    if (in->bwCode == 5 || in->bwCode == 6)
        in->bwCode = 0;
    if (g_dac_latch.done == 1 && g_dac_latch.band == in->bandCode) {
        *in = saved;
        return 1;
    }
    const uint32_t fc = final_case(phy, rx, calType);
    const uint32_t bandcode = g_phyrf_calsm_chan.cur_tbl_idx;
    cal_io io{};
    uint32_t result = 1;
    if (measures(fc)) {
        io.cmd = 1;
        uint32_t t0 = phyrf_calsm_Now();
        result = run(in, &io, PHYRF_CAL_KIND_DAC);
        phyrf_calsm_TimingSet(PHYRF_CALSM_T_DAC_MEAS, t0);
        CALSM_LOG("calSmDac: RECIPE : %d", result);
        if (result == 1 && masterCalDbExist()) {
            t0 = phyrf_calsm_Now();
            memset(g_dac_save, 0, sizeof(g_dac_save));
            for (uint32_t c = 0; c < 2; c++) {
                if (!(rx & (1u << c)))
                    continue;
                io = cal_io{};
                io.cmd = PHYRF_CAL_SAVE;
                io.data = (uint32_t)(uintptr_t)(g_dac_save + c * PHYRF_DAC_CHAIN_BYTES);
                in->rxChMask = (uint8_t)(1u << c);
                CALSM_LOG("calSmDac: save invoked on chainIdx = %d bandcode= %d pDACData:0x%x", c, bandcode, io.data);
                if (run(in, &io, PHYRF_CAL_KIND_DAC) != 1) {
                    CALSM_LOG("DAC ::: CAL_SAVE failed\n");
                    continue;
                }
                uint8_t *e = getTablePtrDac(phy, c);
                if (e == nullptr) {
                    CALSM_LOG("NEED_TO_DO_CAL:: cannot update DAC caldb for chainIdx = %d!", c);
                    result = 0;
                    continue;
                }
                memcpy(e, g_dac_save + c * PHYRF_DAC_CHAIN_BYTES, PHYRF_DAC_CHAIN_BYTES);
            }
            phyrf_calsm_TimingSet(PHYRF_CALSM_T_DAC_SAVE, t0);
        }
        report_validity(phy, rx, result);
    } else if (fc != PHYRF_CAL_FC_FORCE_DISABLE) {
        if (masterCalDbExist())
            for (uint32_t c = 0; c < 2; c++) {
                if (!(rx & (1u << c)))
                    continue;
                const uint8_t *e = getTablePtrDac(phy, c);
                if (e == nullptr) {
                    CALSM_LOG("NEED_TO_DO_CAL:: cannot update DAC caldb for chainIdx = %d!", c);
                    result = 0;
                } else {
                    memcpy(g_dac_save + c * PHYRF_DAC_CHAIN_BYTES, e, PHYRF_DAC_CHAIN_BYTES);
                }
                io = cal_io{};
                io.cmd = PHYRF_CAL_RESTORE;
                io.data = (uint32_t)(uintptr_t)(g_dac_save + c * PHYRF_DAC_CHAIN_BYTES);
                in->rxChMask = (uint8_t)(1u << c);
                CALSM_LOG(
                    "calSmDac: restore invoked cal on chainIdx = %d bandcode=%d pDACData:0x%x", c, bandcode, io.data);
                (void)run(in, &io, PHYRF_CAL_KIND_DAC);
            }
    } else {
        for (uint32_t c = 0; c < 2; c++)
            if (rx & (1u << c)) {
                io = cal_io{};
                io.cmd = PHYRF_CAL_DISABLE;
                in->rxChMask = (uint8_t)(1u << c);
                result = run(in, &io, PHYRF_CAL_KIND_DAC);
            }
    }
    CALSM_LOG("CalSM: DAC cal handleFinalCase end \t chan: %d bandcode:%d", g_phyrf_calsm_chan.mhz, bandcode);
    g_dac_latch.done = result == 1 ? 1 : 0;
    g_dac_latch.band = in->bandCode;
    CALSM_LOG("CalSM: DAC cal end new Standalone \tphyId=%d", phy->phy_id);
    finish(phy, in, saved, fc, calType, result);
    return result;
}
