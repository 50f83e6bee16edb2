/*
 * The transceiver's test-interface and front-end control sub-components
 * (hca_HwComponentTrxKeld_Pellor_ftm.h).
 */
#include "phy/hca_HwComponentTrxKeld_Pellor_ftm.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"

namespace {

constexpr uint32_t k_dev_fem_state = 188, k_dev_fem_ctrl = 261;
constexpr uint32_t k_bdf_band_limits = 0x11649, k_band_limit_outs = 13;
constexpr char k_chip_name[] = "ravel";

void select(uint32_t w)
{
    if (phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(w))
        hwsBind(h, 1);
}

}  // namespace

uint32_t HcaHwComponentTrxKeld_Pellor_ftmIf::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    switch (n) {
    case 4: SetRxDeaf(a[0], a[1]); return 0;
    case 5: return GetChipName(hcaWordPtr<uint8_t>(a[0]), (int16_t)a[1]);
    case 6: SetRxDeaf(a[0], 0); return 0;
    case 7: {
        phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
        if (d != nullptr)
            d->flags = (d->flags & ~(1u << HCA_FTM_MCC_DISABLE_BIT)) | (a[1] & 1u) << HCA_FTM_MCC_DISABLE_BIT;
        return 0;
    }
    default: return 0;
    }
}

void HcaHwComponentTrxKeld_Pellor_ftmIf::SetRxDeaf(uint32_t handle_word, uint32_t value)
{
    select(handle_word);
    uint32_t in[1] = {value};
    (void)phyDevRxDeaf(in, nullptr);
}

uint32_t HcaHwComponentTrxKeld_Pellor_ftmIf::GetChipName(uint8_t *buf, int16_t len)
{
    if (buf == nullptr || len <= 0)
        return 0;
    memset(buf, 0, (size_t)len);
    if (len <= 7)
        return 0;
    memcpy(buf, k_chip_name, sizeof k_chip_name);
    return 1;
}

uint32_t HcaHwComponentTrxKeld_Pellor_femCtrl::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    switch (n) {
    case 1: return GetFemState(a[0]);
    case 2: (void)SetFemCtrl(a[0]); return 0;
    default: return 0;
    }
}

uint32_t HcaHwComponentTrxKeld_Pellor_femCtrl::GetFemState(uint32_t handle_word)
{
    select(handle_word);
    uint32_t out[1] = {0};
    (void)phyDevCallG(k_dev_fem_state, nullptr, out);
    return out[0];
}

uint32_t HcaHwComponentTrxKeld_Pellor_femCtrl::SetFemCtrl(uint32_t handle_word)
{
    select(handle_word);
    /* The board's FEM settings of the current band: the valid flag, the
     * two control words and the further settings. */
    uint32_t outs[k_band_limit_outs] = {};
    uint32_t q[1 + k_band_limit_outs];
    q[0] = handle_word;
    for (uint32_t i = 0; i < k_band_limit_outs; i++)
        q[1 + i] = hcaPtrWord(&outs[i]);
    const uint32_t rc = hcaTrxSend(k_bdf_band_limits, q, 1 + k_band_limit_outs);
    if (outs[0] != 1)
        return rc;
    uint32_t in[2] = {outs[1] != 0 ? outs[1] : HCA_FEM_CTRL_DEFAULT0, outs[2] != 0 ? outs[2] : HCA_FEM_CTRL_DEFAULT1};
    return phyDevCallG(k_dev_fem_ctrl, in, nullptr);
}
