/*
 * The pdev's PHY state (see wal_pdev_phy.h).
 */
#include "wal/wal_pdev_phy.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_stats.h"
#include "phy/phyrf_tpccal.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"

uint32_t wal_pdev_is_phy_active(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->phy != nullptr && pdev->mac_active != 0 ? 1u : 0u;
}

uint32_t wal_phy_get_nf(wal_pdev *pdev, uint32_t kind, uint32_t n, uint32_t *out)
{
    (void)kind;
    if (pdev == nullptr || pdev->phy == nullptr || out == nullptr)
        return 1;
    /* One raw reading serves both chains' words. */
    const uint32_t raw = (uint32_t)phyrf_reset_GetHwNf(pdev->phy, 0);
    for (uint32_t i = 0; i < n && i < 2; i++)
        out[i] = raw;
    return 0;
}

uint32_t wal_phy_get_therm(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->phy == nullptr)
        return 0;
    return phyrf_therm_by_chain(pdev->phy);
}

void wal_pdev_apply_chainmask(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->phy == nullptr)
        return;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(pdev->phy, &tx, &rx);
    wal_set_hw_chainmask(pdev, tx, rx, wal_hw_chainmask_last_phymode(pdev), wal_hw_chainmask_last_flags(pdev));
    wal_pdev_event evt;
    memset(&evt, 0, sizeof evt);
    evt.payload[0] = (uint8_t)tx;
    evt.payload[1] = (uint8_t)(tx >> 8);
    evt.payload[2] = (uint8_t)rx;
    evt.payload[3] = (uint8_t)(rx >> 8);
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_CHAINMASK);
}

void wal_phy_read_pdadc(wal_pdev *pdev, uint32_t freqLow, uint16_t chainMask, uint8_t out[2])
{
    if (out == nullptr)
        return;
    out[0] = out[1] = 0;
    if (pdev != nullptr && pdev->phy != nullptr)
        phyrf_tpc_ReadPdadc(pdev->phy, freqLow, chainMask, out);
}

void wal_phy_get_chain_therm(wal_pdev *pdev, uint8_t out[2])
{
    const uint32_t packed = wal_phy_get_therm(pdev);
    out[0] = (uint8_t)packed;
    out[1] = (uint8_t)(packed >> 8);
}

void wal_phy_opc_prepare(wal_pdev *pdev, uint32_t band)
{
    constexpr uint32_t k_opc_prepare_kind = 6;
    if (pdev == nullptr || pdev->phy == nullptr)
        return;
    (void)hcaTrxCmdSel_11602(hcaPtrWord(pdev->phy), band, k_opc_prepare_kind);
}

void wal_phy_get_glut_word(wal_pdev *pdev, uint16_t out[2])
{
    out[0] = out[1] = 0;
    if (pdev == nullptr || pdev->phy == nullptr)
        return;
    phyrf_tpc_GetGlutWord(pdev->phy, out);
}

uint32_t wal_pdev_phy_debug_cmd(wal_pdev *pdev, uint32_t kind, const uint32_t *words, uint32_t n)
{
    if (pdev == nullptr || pdev->phy == nullptr || kind > WAL_PHY_DEBUG_KIND_MAX)
        return 1;
    if (kind == WAL_PHY_DEBUG_KIND_TX_GAIN && (words == nullptr || n < WAL_PHY_DEBUG_TX_GAIN_WORDS))
        return 1;
    wal_pdev_phy_debug_req_hand(pdev, kind, words, n < WAL_PHY_DEBUG_WORDS ? n : WAL_PHY_DEBUG_WORDS);
    return 0;
}

uint32_t wal_pdev_phy_debug_write(wal_pdev *pdev, const uint8_t *data, uint32_t limit, uint32_t length)
{
    if (pdev == nullptr || pdev->phy == nullptr || data == nullptr || length > limit ||
        length > WAL_PHY_DEBUG_WRITE_MAX)
        return 1;
    wal_pdev_phy_debug_write_hand(pdev, data, limit, length);
    return 0;
}

uint32_t wal_pdev_cal_run(wal_pdev *pdev, uint32_t ctx)
{
    if (pdev == nullptr || pdev->phy == nullptr)
        return 1;
    phyrf_cal_RunCalSm(pdev->phy, ctx);
    return 0;
}
