/*
 * The transceiver chip's coexistence sub-component
 * (hca_HwComponentTrxKeld_Pellor_subs.h): most operations forward one
 * value to a chip-layer coexistence operation chosen by a kind; the
 * override of the shared chain's front end runs only in factory-test mode
 * and only when the mode changes.
 */
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define TRX_COEX_LOG_MODULE 3u
#define TRX_COEX_LOG_LEVEL 3u

uint8_t hcaBtcoexLastOverride;
uint32_t hcaBtcoexWord;

namespace {

/* Chip-layer operation of each forwarding kind; kinds above 9 are kind 0. */
constexpr uint32_t k_kind_op[10] = {187, 174, 175, 176, 177, 178, 179, 180, 185, 186};
constexpr uint32_t k_dev_override = 172, k_dev_184 = 184, k_dev_183 = 183, k_dev_181 = 181, k_dev_173 = 173;
constexpr uint8_t k_fw_mode_ftm = 1;

bool select(uint32_t w)
{
    phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(w);
    if (h == nullptr)
        return false;
    hwsBind(h, 1);
    return true;
}

void forward(uint32_t handle_word, uint32_t kind, uint32_t value)
{
    if (!select(handle_word))
        return;
    uint32_t in[1] = {value};
    (void)phyDevCallG(k_kind_op[kind < 10 ? kind : 0], in, nullptr);
}

/* The forwarding operations by operation number: their kind. */
int kind_of(uint32_t n)
{
    switch (n) {
    case 1: return 0;
    case 2: return 9;
    case 3: return 8;
    case 8: return 7;
    case 9: return 6;
    case 10: return 5;
    case 11: return 4;
    case 12: return 3;
    case 14: return 2;
    case 15: return 1;
    default: return -1;
    }
}

}  // namespace

void HcaHwComponentTrxKeld_Pellor_btcoex::SetOverrideGainSetting(uint32_t handle_word, uint8_t mode)
{
    phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(handle_word);
    if (h == nullptr)
        return;
    if ((hcaChipSleepState & 0x81u) == HCA_SLEEP_HW_DTIM) {
        WLAN_LOG(TRX_COEX_LOG_MODULE,
                 TRX_COEX_LOG_LEVEL,
                 "TrxKeld_btcoex::SetOverrideGainSetting: Error Cannot Access Register in Sleep");
        return;
    }
    if (platform_get_fw_mode() != k_fw_mode_ftm)
        return;
    if (h->phy_id < 64 && ((hcaPhyInactiveMask >> h->phy_id) & 1u) != 0)
        return;
    hwsBind(h, 1);
    if (mode == hcaBtcoexLastOverride)
        return;
    uint8_t in[8] = {};
    uint8_t out[8] = {};
    in[5] = mode == 2 ? 2 : 0;
    (void)phyDevCallG(k_dev_override, in, out);
    WLAN_LOG(TRX_COEX_LOG_MODULE,
             TRX_COEX_LOG_LEVEL,
             "TrxKeld_btcoex::SetOverrideGainSetting: Read back value of PHYID = %d, ovsVal = 0x%02x "
             "WLAN_CONTROL_EN_CH0_OVS = %d, BT_CONTROL_SLNA_L_CH0_OVS = %d",
             0u,
             (uint32_t)mode,
             (uint32_t)out[6],
             (uint32_t)out[7]);
    hcaBtcoexLastOverride = mode;
}

uint32_t HcaHwComponentTrxKeld_Pellor_btcoex::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)nargs;
    (void)frame;
    const int kind = kind_of(n);
    if (kind >= 0) {
        forward(a[0], (uint32_t)kind, a[1]);
        return 0;
    }
    switch (n) {
    case 4:
        if (select(a[0]))
            (void)phyDevCallG(k_dev_184, nullptr, nullptr);
        return 0;
    case 5:
        if (select(a[0]))
            (void)phyDevCallG(k_dev_183, nullptr, nullptr);
        return 0;
    case 6: {
        uint32_t out[2] = {};
        if (select(a[0]))
            (void)phyDevCallG(k_dev_183, nullptr, out);
        return out[1];
    }
    case 7: {
        if (!select(a[0]))
            return 0;
        uint8_t in[8] = {};
        in[4] = (uint8_t)a[1];
        in[6] = (uint8_t)a[2];
        in[7] = (uint8_t)(a[2] >> 8);
        (void)phyDevCallG(k_dev_181, in, nullptr);
        return 0;
    }
    case 16: {
        uint32_t out = 0;
        if (select(a[0]))
            (void)phyDevCallG(k_dev_173, nullptr, &out);
        return out;
    }
    case 17: SetOverrideGainSetting(a[0], (uint8_t)a[1]); return 0;
    case 18: hcaBtcoexWord = 0; return 0;
    case 19: return 1;
    case 21: return 255;
    case 22: return 1;
    default: return 0;
    }
}
