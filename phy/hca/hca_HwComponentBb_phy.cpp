/*
 * The baseband's phy sub-component (hca_HwComponentBb.h): the fixed-point
 * normalisation, the flag byte and the DSS work-around switch.  The ids
 * of this chip that drive no operation here answer the unknown-command
 * value, and their callers keep the values the PHY/RF layer holds.  Run
 * on the caller's thread; no lock.
 */
#include "phy/hca_HwComponentBb.h"

#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"

#define PHY_SUB_LOG_MODULE 3u
#define PHY_SUB_LOG_LEVEL 4u

namespace {

constexpr uint32_t k_mantissa_bit = 14, k_api_dss_war = 190;

uint32_t shifted(uint32_t v, int32_t left)
{
    if (left >= 32 || left <= -32)
        return 0;
    return left >= 0 ? v << left : v >> -left;
}

}  // namespace

void hcaBbNormalise(uint32_t value, int32_t topBits, uint32_t shift, uint32_t *mantissa, int32_t *exponent)
{
    const uint32_t b = value != 0 ? 31u - (uint32_t)__builtin_clz(value) : 0u;
    /* A shift past the word's width counts as the widest. */
    const int64_t t = (int64_t)b + (shift > 64u ? 64 : (int64_t)shift);
    if (mantissa != nullptr)
        *mantissa = shifted(value, (int32_t)((int64_t)k_mantissa_bit - t));
    if (exponent != nullptr)
        *exponent = (int32_t)((int64_t)topBits - t - 2);
}

uint32_t HcaHwComponentBbBase_phy::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    (void)nargs;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    switch (frame->cmdId) {
    case 0x902: {
        uint32_t *m = hcaWordPtr<uint32_t>(a[3]);
        int32_t *e = hcaWordPtr<int32_t>(a[4]);
        hcaBbNormalise(a[0], (int32_t)a[1], a[2], m, e);
        return 0;
    }
    case 0x903: WLAN_LOG(PHY_SUB_LOG_MODULE, PHY_SUB_LOG_LEVEL, "%s\n", "SetDeltaSlope"); return 0;
    case 0x90B: flag = (uint8_t)a[0]; return 0;
    case 0x90C: return flag;
    case 0x910: {
        uint32_t enable = a[1];
        const uint32_t r = phyDevApiCall(phyDevGetGlobalInput(), &enable, nullptr, k_api_dss_war);
        WLAN_LOG(PHY_SUB_LOG_MODULE, PHY_SUB_LOG_LEVEL, "EnableDssWarCFO: enable %d", enable);
        return r;
    }
    case 0x912:
    case 0x913: return 0;
    default: return HCA_CMD_UNKNOWN;
    }
}
