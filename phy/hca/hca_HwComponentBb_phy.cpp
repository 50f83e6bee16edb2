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

constexpr uint32_t k_mantissa_bit = 14, k_api_dss_war = 190, k_api_freq_offset = 194, k_api_assoc = 196,
                   k_api_353 = 353, k_api_199 = 199, k_api_354 = 354, k_api_191 = 191;

/* Binds the handle and runs PHY operation api; 0 without a PHY. */
uint32_t run(uint32_t handle, uint32_t api, void *rec, void *out)
{
    phyrf_phy_ctx *h = hcaBbPhyOfWord(handle);
    if (h == nullptr)
        return 0;
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), rec, out, api);
}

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
    case 0x905: {
        uint32_t w[4] = {a[1], a[2], a[3], a[4]};
        return run(a[0], k_api_353, w, nullptr);
    }
    case 0x906: {
        uint32_t w[2] = {a[1], a[2]};
        return run(a[0], k_api_199, w, nullptr);
    }
    case 0x907: {
        /* The write flag, then the 16-bit value low byte first. */
        uint8_t rec[4] = {1, (uint8_t)a[1], (uint8_t)(a[1] >> 8), 0};
        return run(a[0], k_api_assoc, rec, nullptr);
    }
    case 0x90A: {
        /* (handle, mode, value, word): the word's two bytes, the mode and
         * the 32-bit value low byte first. */
        uint8_t rec[8] = {(uint8_t)a[3],
                          (uint8_t)(a[3] >> 8),
                          (uint8_t)a[1],
                          (uint8_t)a[2],
                          (uint8_t)(a[2] >> 8),
                          (uint8_t)(a[2] >> 16),
                          (uint8_t)(a[2] >> 24),
                          0};
        return run(a[0], k_api_freq_offset, rec, nullptr);
    }
    case 0x90B: flag = (uint8_t)a[0]; return 0;
    case 0x90C: return flag;
    case 0x90E:
    case 0x90F: {
        uint32_t w = a[1];
        return run(a[0], frame->cmdId == 0x90E ? k_api_354 : k_api_191, &w, nullptr);
    }
    case 0x910: {
        uint32_t enable = a[1];
        const uint32_t r = run(a[0], k_api_dss_war, &enable, nullptr);
        WLAN_LOG(PHY_SUB_LOG_MODULE, PHY_SUB_LOG_LEVEL, "EnableDssWarCFO: enable %d", enable);
        return r;
    }
    case 0x912:
    case 0x913: return 0;
    default: return HCA_CMD_UNKNOWN;
    }
}
