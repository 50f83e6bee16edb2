/*
 * The transceiver chip's board-data class (hca_HwComponentTrx_bdf.h): the
 * operations the chip answers beside the version-2 layout's, the GLUT's
 * largest stepped index and the RTT delays of the band sections.
 */
#include <cstring>

#include "kora/kora.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_bdf_tpccal.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "platform/service/plat_tsens.h"

#define BDF_CHIP_LOG_MODULE 3u
#define BDF_CHIP_LOG_LEVEL 3u

phyrf_bdf_chip_version g_phyrf_bdf_chip_version = {{-1, -1, -1, -1}};
phyrf_bdf_temp_ring g_phyrf_bdf_temp_ring;

namespace {

constexpr uint32_t k_dev_chip_version = 264;
constexpr uint32_t k_glut_ext_at = 26642;
constexpr uint32_t k_glut_index = 7, k_glut_index_ext = 11;
constexpr uint32_t k_5g_above = 4800;

constexpr uint32_t k_rtt_at[PHYRF_BDF_BANDS] = {17746, 7108, 24718};
constexpr uint32_t k_rtt_bytes[PHYRF_BDF_BANDS] = {132, 24, 132};

}  // namespace

uint32_t HcaHwComponentTrxKeld_Pellor_bdf::bdfOp(uint32_t id, const uint32_t *a, bool *handled)
{
    if (id == 0x117AB) {
        *handled = true;
        return GetMaxGlutIndex(a[0]);
    }
    if (id == PHYRF_TPC_CMD_RATE_POWER_FILL) {
        *handled = true;
        return FillRatePowerTables(hcaWordPtr<const wal_channel>(a[0]), a[1], a[2]);
    }
    if (id == 0x11606) {
        *handled = true;
        return GetCurrentTempInDegC(a[0], hcaWordPtr<uint16_t>(a[1]), a[2]);
    }
    uint32_t r = 0;
    if (phyrf_bdf_TpcCalOp(id, a, &r)) {
        *handled = true;
        return r;
    }
    return HcaHwComponentRf_bdf_v2::bdfOp(id, a, handled);
}

uint32_t HcaHwComponentTrxKeld_Pellor_bdf::GetMaxGlutIndex(uint32_t handle_word)
{
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t mhz = cs != nullptr ? cs->cur_chan.mhz : 0u;
    if (mhz <= k_5g_above || phyrf_bdf_rd8(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_glut_ext_at) == 0)
        return k_glut_index;
    if (phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(handle_word))
        hwsBind(h, 1);
    phyrf_bdf_chip_version &v = g_phyrf_bdf_chip_version;
    if (v.w[0] == -1) {
        (void)phyDevCallG(k_dev_chip_version, nullptr, v.w);
        WLAN_LOG(BDF_CHIP_LOG_MODULE,
                 BDF_CHIP_LOG_LEVEL,
                 "GetMaxGlutIndex - majorVersion=%d, minorVersion=%d",
                 (uint32_t)v.w[2],
                 (uint32_t)v.w[3]);
    }
    const uint32_t r = v.w[3] == 1 ? k_glut_index_ext : k_glut_index;
    WLAN_LOG(BDF_CHIP_LOG_MODULE, BDF_CHIP_LOG_LEVEL, "GetMaxGlutIndex - MaxGlutIndex %d", r);
    return r;
}

uint32_t HcaHwComponentTrxKeld_Pellor_bdf::GetRttDelay(uint32_t b, uint32_t p, uint32_t d, uint32_t i, uint32_t h,
                                                       int16_t *out)
{
    if (out != nullptr)
        *out = 0;
    if ((h != 0 && h != 2) || d > 1 || out == nullptr)
        return 0;
    if (h == 2)
        i++;
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t band = phyrf_bdf_BandOfFreq(cs != nullptr ? cs->cur_chan.mhz : 0u);
    const uint32_t rec = k_rtt_at[band] + d * k_rtt_bytes[band];
    uint32_t at = 0;
    if (band == PHYRF_BDF_BAND_2G) {
        if (i > 3)
            return 0;
        if (p == 0 && b <= 1)
            at = rec + i * 4 + b * 2;
        else if (p == 1)
            at = rec + 16 + i * 2;
        else {
            if (p > 1)
                WLAN_LOG(BDF_CHIP_LOG_MODULE, BDF_CHIP_LOG_LEVEL, "RTT - Error: unsupported pktBw %d", p);
            return 0;
        }
    } else {
        if (i > 3 || b > 5)
            return 0;
        const uint32_t j = i == 0 ? 0 : i == 2 ? 1 : 2;
        switch (p) {
        case 0: at = rec + i * 12 + b * 2; break;
        case 1: at = b >= 1 ? rec + 46 + i * 10 + b * 2 : 0; break;
        case 2: at = b >= 2 && i != 1 ? rec + 84 + j * 8 + b * 2 : 0; break;
        case 3: at = b >= 3 && i != 1 ? rec + 106 + j * 6 + b * 2 : 0; break;
        default: return 0;
        }
        /* No entry for this class: 0, with success. */
        if (at == 0)
            return 1;
    }
    *out = (int16_t)phyrf_bdf_rd16(phyrf_bdf_view_current(), band, at);
    return 1;
}

uint32_t HcaHwComponentTrxKeld_Pellor_bdf::GetCurrentTempInDegC(uint32_t handle_word, uint16_t *out, uint32_t count)
{
    constexpr uint32_t k_no_temp = 255, k_radio_2g = 2, k_first = 11, k_hot_first = 13, k_last = 15;
    constexpr int32_t k_max_step = 30;
    if (out == nullptr)
        return 0;
    for (uint32_t i = 0; i < 2 && i < count; i++)
        out[i] = (uint16_t)k_no_temp;
    uint16_t tx = 3, rx = 3;
    /* A word that names no PHY keeps both masks at 3. */
    if (phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(handle_word); phy != nullptr && phy->phy_id == 0)
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    if (kora_thread_ucb()[KORA_UCB_BAND] != k_radio_2g)
        return 0;
    int32_t hottest = -1;
    bool any = false;
    for (uint32_t s = k_first; s <= k_last; s++) {
        int32_t t = (int32_t)k_no_temp;
        for (uint32_t r = 0; r < PLAT_TSENS_READINGS; r++) {
            const uint32_t w = plat_tsens_status(s, r);
            if ((w & PLAT_TSENS_VALID_BIT) != 0 || plat_tsens_global_valid() != 0) {
                t = (int32_t)((w & PLAT_TSENS_TEMP_MASK) ^ 0x800u) - 0x800;
                break;
            }
        }
        if (s >= k_hot_first && t != (int32_t)k_no_temp && (!any || t > hottest)) {
            hottest = t;
            any = true;
        }
    }
    if (!any)
        return 0;
    int32_t temp = hottest / 10;
    phyrf_bdf_temp_ring &ring = g_phyrf_bdf_temp_ring;
    if (ring.count != 0) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < ring.count; i++)
            sum += ring.t[i];
        const int32_t avg = sum / (int32_t)ring.count;
        if (temp - avg > k_max_step)
            temp = avg + k_max_step;
        else if (avg - temp > k_max_step)
            temp = avg - k_max_step;
    }
    ring.t[ring.next] = temp;
    ring.next = (ring.next + 1) % PHYRF_BDF_TEMP_RING;
    if (ring.count < PHYRF_BDF_TEMP_RING)
        ring.count++;
    int32_t sum = 0;
    for (uint32_t i = 0; i < ring.count; i++)
        sum += ring.t[i];
    int32_t result = sum / (int32_t)ring.count;
    /* The PHY debug command's temperature override stands in for the
     * average; the ring keeps the sensors' readings. */
    if (const phyrf_debug_config *d = phyrf_reset_GetDebugConfig(); (d->flags & PHYRF_DBG_TEMP_OVERRIDE) != 0)
        result = d->tempOverride;
    uint32_t n = 0;
    for (uint32_t c = 0; c < 16 && n < count; c++)
        if ((tx & (1u << c)) != 0)
            out[n++] = (uint16_t)result;
    return 0;
}
