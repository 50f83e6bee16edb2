/*
 * The transmit power calibration's board-data operations (see
 * phyrf_tpccal.h).
 */
#include "phy/phyrf_tpccal.h"

#include <cstring>

#include "phy/hca_HwComponent.h"

namespace {

uint32_t trx(uint32_t id, const uint8_t *w, uint32_t n, const uint32_t *v)
{
    const uint32_t r = hcaCmdSend(HCA_COMP_TRX, id, w, n, v);
    return r == HCA_CMD_UNKNOWN ? 0u : r;
}

uint32_t phy_word(phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

/* A table address a command hands out in its out-word. */
template <typename T>
const T *table_of(uint32_t kind, phyrf_phy_ctx *phy, uint32_t band)
{
    uint32_t at = 0;
    (void)hcaTrxCmdSel_116A3(phy_word(phy), hcaPtrWord(&at), band, kind);
    return hcaWordPtr<const T>(at);
}

}  // namespace

const void *phyrf_tpc_GetCalChans(phyrf_phy_ctx *phy, uint32_t band, uint32_t *count, uint32_t *isFbin)
{
    uint32_t list = 0, n = 0, fbin = 0, spare = 0;
    (void)hcaTrxCmd_11682(
        phy_word(phy), band, hcaPtrWord(&list), hcaPtrWord(&n), hcaPtrWord(&fbin), hcaPtrWord(&spare));
    if (count != nullptr)
        *count = list != 0 ? n & 0xFFu : 0u;
    if (isFbin != nullptr)
        *isFbin = fbin;
    return hcaWordPtr<const void>(list);
}

const phyrf_tpc_points *phyrf_tpc_GetCalPoints(phyrf_phy_ctx *phy, uint32_t band)
{
    return table_of<phyrf_tpc_points>(PHYRF_TPC_KIND_POINTS, phy, band);
}

const phyrf_tpc_pwr_est *phyrf_tpc_GetPwrEst(phyrf_phy_ctx *phy, uint32_t band)
{
    return table_of<phyrf_tpc_pwr_est>(PHYRF_TPC_KIND_PWR_EST, phy, band);
}

void phyrf_tpc_GetPowerSave(phyrf_phy_ctx *phy, uint32_t band, uint8_t *mode, uint16_t *sw, uint16_t *sel)
{
    uint32_t m = 0, s = 0, g = 0;
    (void)hcaTrxCmd_11794(phy_word(phy), hcaPtrWord(&m), hcaPtrWord(&s), hcaPtrWord(&g), band);
    if (mode != nullptr)
        *mode = (uint8_t)m;
    if (sw != nullptr)
        *sw = (uint16_t)s;
    if (sel != nullptr)
        *sel = (uint16_t)g;
}

uint32_t phyrf_tpc_GtxGainGrpHalf(uint32_t bandFlag, uint32_t half)
{
    const uint32_t r = hcaTrxCmd_11677(bandFlag, half);
    return r == HCA_CMD_UNKNOWN ? 0u : r;
}

uint16_t phyrf_tpc_GtxGlutGrp(uint32_t bandFlag, uint32_t grp) { return hcaTrxCmd_11676(bandFlag, grp); }

const int16_t *phyrf_tpc_GtxExtTgt(uint32_t bandFlag)
{
    const uint32_t r = hcaTrxCmd_11678(bandFlag);
    return r == HCA_CMD_UNKNOWN ? nullptr : hcaWordPtr<const int16_t>(r);
}

uint32_t phyrf_bdf_GetGlutInfo(uint32_t bandFlag)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {bandFlag};
    return trx(PHYRF_TRX_CMD_GTX_GLUT_INFO, w, 1, v);
}

uint8_t phyrf_bdf_TrxCmd1160E_k1(phyrf_phy_ctx *phy, uint32_t band)
{
    return hcaTrxCmdSel_1160E(phy_word(phy), band, PHYRF_PSAT_KIND);
}

uint32_t phyrf_bdf_TrxCmd1167A_k2(phyrf_phy_ctx *phy, uint32_t bandFlag)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {phy_word(phy), bandFlag};
    return trx(PHYRF_TRX_CMD_GREEN_TX, w, 2, v) & 0xFFu;
}

void phyrf_bdf_GetOpcChans(phyrf_phy_ctx *phy, phyrf_opc_chans *out)
{
    if (out == nullptr)
        return;
    memset(out, 0xFF, sizeof *out);
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {phy_word(phy), hcaPtrWord(out->g2), hcaPtrWord(out->g5), hcaPtrWord(out->g6)};
    (void)trx(PHYRF_TRX_CMD_OPC_CHANS, w, 4, v);
}

uint8_t phyrf_bdf_GetTrxByte4(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {phy_word(phy)};
    return (uint8_t)trx(PHYRF_TRX_CMD_PDADC_MODE, w, 1, v);
}

void phyrf_tpc_TxGain(phyrf_phy_ctx *phy, uint32_t is2g, uint32_t chainMask, uint32_t gainIdx, int32_t dacGain,
                      uint32_t paCfg)
{
    (void)hcaTrxCmd_10802(phy_word(phy), is2g, chainMask, gainIdx, (uint32_t)dacGain, paCfg, 0);
}

void phyrf_tpc_ReadPdadc(phyrf_phy_ctx *phy, uint32_t freqLow, uint16_t chainMask, uint8_t out[2])
{
    if (out == nullptr)
        return;
    out[0] = out[1] = 0;
    static constexpr uint8_t w[] = {4, 4, 2, 4};
    const uint32_t v[] = {phy_word(phy), freqLow & 0xFFu, chainMask, hcaPtrWord(out)};
    (void)trx(PHYRF_TRX_CMD_READ_PDADC, w, 4, v);
}

void phyrf_tpc_ChainTherm(phyrf_phy_ctx *phy, uint8_t out[2])
{
    if (out == nullptr)
        return;
    out[0] = out[1] = 0;
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {phy_word(phy), hcaPtrWord(out)};
    (void)trx(PHYRF_TRX_CMD_CHAIN_THERM, w, 2, v);
}
