/*
 * What the calibrations share: the command convention, calibration mode,
 * the recipe trigger, the GC RAM owner bit, the chain map and the
 * calibration-table dump.
 */
#include <cstring>

#include "phy/phycal.h"
#include "phy/phydev_log.h"
#include "platform/cmnos/cmnos_delay.h"

calSavedParam calSavedParams[1];

namespace {

constexpr uint32_t kChainMap[1][2] = {{0, 1}};

constexpr uint32_t RX_CHAIN_REG = 0x2900A4u;
constexpr uint32_t CAL_MODE_REG = 0x2900C8u;
constexpr uint32_t TRIGGER_OFF = 0x1900u;
constexpr uint32_t TRIGGER_BIT = 1u << 6;
constexpr uint32_t TRIGGER_POLLS = 4000u;

}  // namespace

phyCalCmd phyCalCmdOf(uint32_t calCmdId)
{
    const uint32_t d = calCmdId - 2u;
    const uint32_t sel = (d >> 1) | (d << 31);
    switch (sel) {
    case 0: return PHYCAL_RESTORE;
    case 1: return PHYCAL_ENABLE;
    case 3: return PHYCAL_DISABLE;
    case 7: return PHYCAL_SAVE;
    default: return PHYCAL_DOCAL;
    }
}

uint32_t cal_bw_class(uint32_t bwCode)
{
    static const uint8_t kClass[10] = {0, 1, 2, 3, 3, 0, 0, 3, 4, 4};
    return bwCode < 10 ? kClass[bwCode] : 0u;
}

int32_t cal_bdf_byte(const phyInput *in, uint32_t off)
{
    const uint32_t a = phyRd32(in->bandBdf);
    if (a == 0)
        return -1;
    return ((const uint8_t *)(uintptr_t)a)[off];
}

uint32_t cal_chain_map(uint32_t phyId, uint32_t c) { return kChainMap[phyId < 1 ? phyId : 0][c & 1u]; }

void enter_cal_from_normal_tx_rx(phyInput *in)
{
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return;
    calSavedParams[0].rxChainMask = cal_bits(cal_rd(base + RX_CHAIN_REG), 16, 8);
    PHYDEV_LOG("calSavedParams[%d].rxChainMask = 0x%08x", 0, calSavedParams[0].rxChainMask);
    phyPcssWakeAndHold(base);
    cal_clr(base + 0x200040u, 1u);
    cal_set(base + 0x480A8u, 1u << 1);
    phyPcssWakeAndHold(base);
    cal_set(base + CAL_MODE_REG, 1u << 14);
    cal_clr(base + RX_CHAIN_REG, 0xFFu << 16);
}

void exit_cal_to_normal_tx_rx(uint32_t base)
{
    if (base == 0)
        return;
    cal_clr(base + CAL_MODE_REG, 1u << 14);
    busy_wait_us(1);
    if (cal_rd(base + 0x48000u) & (1u << 10)) {
        cal_set(base + CAL_MODE_REG, 1u);
        busy_wait_us(1);
    }
    cal_field(base + RX_CHAIN_REG, 16, 8, calSavedParams[0].rxChainMask);
    PHYDEV_LOG("calSavedParams[%d].rxChainMask = 0x%08x", 0, calSavedParams[0].rxChainMask);
    cal_clr(base + 0x291940u, 1u << 18);
}

uint32_t trigger_cal(uint32_t blockBase)
{
    const uint32_t a = blockBase + TRIGGER_OFF;
    cal_set(a, TRIGGER_BIT);
    uint16_t left = TRIGGER_POLLS;
    for (;;) {
        if (!(cal_rd(a) & TRIGGER_BIT))
            return 1;
        busy_wait_us(100);
        if (--left == 0)
            break;
    }
    if (phyDbgPrintHook != 0)
        phyDbgPrint("Recipe failure");
    WLAN_LOG(PHYDEV_LOG_MODULE, PHYDEV_LOG_LEVEL, "[trigger_cal Recipe failure=%x]", 1);
    return 0;
}

void cal_set_gc_ram_control(uint32_t base, uint32_t chain, uint32_t owner)
{
    const uint32_t a = base + 0x2E0088u + chain * 0x8000u;
    cal_wr(a, (cal_rd(a) & (1u << 14)) | ((owner & 1u) << 15));
}

void cal_set_chain_map(uint32_t phyId, uint32_t base)
{
    if (base == 0)
        return;
    cal_field(base + 0x2A9598u, 0, 16, 0x8002u + (cal_chain_map(phyId, 0) << 13));
    cal_field(base + 0x2B9598u, 0, 16, 0x8002u + (cal_chain_map(phyId, 1) << 13));
}

/* ---- the dump ---------------------------------------------------------------- */

namespace {

void dump_gc_words(uint32_t base, uint32_t chain, uint32_t first, uint32_t words, uint32_t idx, bool dcoc)
{
    cal_set_gc_ram_control(base, chain, 0);
    for (uint32_t i = 0; i < words; i++) {
        const uint32_t a = first + 4u * i;
        const uint32_t v = cal_rd(a);
        if (dcoc)
            PHYDEV_LOG("CAL_DUMP_TXDCOC: Addr 0x%08X | calTblIdx %3u | chIdx %3u | txdcoc[%02d] 0x%08X |",
                       a,
                       idx,
                       chain,
                       i,
                       v);
        else
            PHYDEV_LOG("CAL_DUMP_RXDCO: Addr 0x%08X | calTblIdx %3u | chIdx %3u | rxdco 0x%08X |", a, idx, chain, v);
    }
    cal_gc_ram_to_hw(base, chain);
}

void dump_iq_rows(uint32_t first, uint32_t rows, uint32_t idx, uint32_t chain, bool tx)
{
    for (uint32_t r = 0; r < rows; r++)
        for (uint32_t pr = 0; pr < 2; pr++) {
            const uint32_t a = first + 16u * r + 8u * pr;
            const uint32_t lo = cal_rd(a), hi = cal_rd(a + 4u);
            if (tx) {
                PHYDEV_LOG("CAL_DUMP_TXIQ: Addr 0x%08X | calTblIdx %3u | chIdx %3u | coeff_l[%d] 0x%08X |",
                           a,
                           idx,
                           chain,
                           pr,
                           lo);
                PHYDEV_LOG("CAL_DUMP_TXIQ: Addr 0x%08X | calTblIdx %3u | chIdx %3u | coeff_u[%d] 0x%08X |",
                           a + 4u,
                           idx,
                           chain,
                           pr,
                           hi);
            } else {
                PHYDEV_LOG("CAL_DUMP_RXIQ: Addr 0x%08X | calTblIdx %3u | chIdx %3u | coeff_l[%d] 0x%08X |",
                           a,
                           idx,
                           chain,
                           pr,
                           lo);
                PHYDEV_LOG("CAL_DUMP_RXIQ: Addr 0x%08X | calTblIdx %3u | chIdx %3u | coeff_u[%d] 0x%08X |",
                           a + 4u,
                           idx,
                           chain,
                           pr,
                           hi);
            }
        }
}

}  // namespace

void phyDumpCalLuts_ravelx(phyInput *in, const uint8_t *req)
{
    const uint32_t base = phyInBase(in);
    PHYDEV_LOG("CAL_DUMP: bwCode %d", in->bwCode);
    const uint32_t mask = req != nullptr ? req[0] : 0u;
    const uint32_t idx = req != nullptr ? req[1] : 0u;
    switch (mask) {
    case 1:
        if (idx > 3) {
            PHYDEV_LOG("CAL_DUMP_RXDCO: Invalid table Id for RXDCO");
            return;
        }
        for (uint32_t c = 0; c < 2; c++) {
            const uint32_t start = cal_bits(cal_rd(base + 0x2E0080u + c * 0x8000u), 24, 8);
            dump_gc_words(base, c, base + 0x2E4000u + idx * 0x400u + c * 0x8000u + 4u * start, 256, idx, false);
        }
        return;
    case 2:
        if (idx > 1) {
            PHYDEV_LOG("CAL_DUMP_TXIQ: Invalid table Id for TXIQ");
            return;
        }
        for (uint32_t c = 0; c < 2; c++)
            dump_iq_rows(base + 0x2A6D28u + idx * 0x100u + c * 0x10000u, 16, idx, c, true);
        return;
    case 3: {
        if (idx > 1) {
            PHYDEV_LOG("CAL_DUMP_RXIQ: Invalid table Id for RXIQ");
            return;
        }
        const uint32_t row = idx == 0 ? 0u : cal_bits(cal_rd(base + 0x2901E0u), 0, 5) + 1u;
        for (uint32_t c = 0; c < 2; c++)
            dump_iq_rows(base + 0x2A73F0u + 16u * row + c * 0x10000u, 20, idx, c, false);
        return;
    }
    case 4:
        if (idx > 3) {
            PHYDEV_LOG("CAL_DUMP_TXDCOC: Invalid table Id for TXDCOC");
            return;
        }
        for (uint32_t c = 0; c < 2; c++)
            dump_gc_words(base, c, base + 0x2E5800u + idx * 0x80u + c * 0x8000u, 32, idx, true);
        return;
    case 5:
        if (idx > 1) {
            PHYDEV_LOG("CAL_DUMP_TXCL: Invalid table Id for TXCL");
            return;
        }
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t i = 0; i < 16; i++) {
                const uint32_t a = base + 0x2A6C28u + idx * 32u + c * 0x10000u + 4u * i;
                PHYDEV_LOG(
                    "CAL_DUMP_TXCL: Addr 0x%08X | calTblIdx %3u | chIdx %3u | txcl 0x%08X |", a, idx, c, cal_rd(a));
            }
        return;
    case 6:
        for (uint32_t c = 0; c < 2; c++)
            for (uint32_t n = 0; n < 36; n++) {
                const uint32_t a = base + 0x2A8470u + c * 0x10000u + 8u * n;
                PHYDEV_LOG("CAL_DUMP_RXCORR: Addr[%d] 0x%08X | chIdx %3u | rxcorr[%d] 0x%08X |",
                           n % 4,
                           a,
                           c,
                           n % 4,
                           cal_rd(a));
            }
        return;
    case 7:
        for (uint32_t c = 0; c < 2; c++) {
            uint32_t a = base + 0x2A7B70u + c * 0x10000u;
            for (uint32_t n = 0; n < 16; n++) {
                a = base + 0x2A7B70u + c * 0x10000u + 4u * n;
                PHYDEV_LOG("CAL_DUMP_DPD_RXCORR: Addr 0x%08X | chIdx %3u | dpd_rxcorr 0x%08X |", a, c, cal_rd(a));
            }
            PHYDEV_LOG("CAL_DUMP_DPD_RXCORR: Addr 0x%08X | chIdx %3u | dpd_rxcorr 0x%08X |",
                       a,
                       c,
                       cal_bits(cal_rd(base + 0x291908u), 0, 9));
        }
        return;
    case 10: PHYDEV_LOG("CAL_DUMP_ADC: ADC CAL not supported in Keld"); return;
    case 11: PHYDEV_LOG("CAL_DUMP_DAC: DAC CAL not supported in Keld"); return;
    default: PHYDEV_LOG("CAL_DUMP: Invalid DumpMask = %d ", mask); return;
    }
}
