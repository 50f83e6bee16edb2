/*
 * WiFi radar: the PHY's set-up for a receive capture into host-shared
 * memory, and the DC-free power (variance) of each chain's captured
 * samples after it.
 */
#include <cmath>
#include <cstdint>

#include "phy/phycal.h"
#include "phy/phydev_chip.h"
#include "phy/phydev_log.h"
#include "phy/phyhds_rfa.h"
#include "platform/cmnos/cmnos_timer.h"

namespace {

constexpr uint32_t ACCUM_REG = 0x291840u;
constexpr uint32_t ACCUM_AFTER_SETUP = 480u;
constexpr uint32_t SAMPLES_AT = 24u;

inline uint8_t b(const uint8_t *r, uint32_t i) { return r[i]; }
inline uint32_t now_us32(void) { return (uint32_t)cmnos_time_us(); }

/* A double as the binary log's word: through a clamped 64-bit integer, so
 * that a negative, huge or NaN value has a defined word. */
uint32_t log_word(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return (uint32_t)INT64_MAX;
    if (v <= -9.2e18)
        return (uint32_t)INT64_MIN;
    return (uint32_t)(int64_t)v;
}

void initWifiRadarParams(uint32_t base, const uint8_t *r)
{
    cal_field(base + ACCUM_REG, 0, 11, ACCUM_AFTER_SETUP);
    cal_field(base + 0x291A90u, 8, 8, 0xE4u);
    cal_field(base + 0x291A90u, 6, 2, 0);
    cal_field(base + 0x291A88u, 4, 4, 0);
    cal_field(base + 0x291A88u, 18, 4, 0);
    cal_field(base + 0x291940u, 18, 1, 1);
    cal_field(base + 0x291900u, 7, 4, 5);
    cal_field(base + 0x291908u, 21, 11, 0);
    cal_field(base + 0x291858u, 24, 1, 1);
    cal_field(base + 0x291920u, 0, 1, 0);
    cal_field(base + 0x291900u, 31, 1, 0);
    cal_field(base + ACCUM_REG, 15, 1, b(r, 25) & 1u);
    cal_field(base + 0x291AC0u, 0, 1, 0);
    cal_wr(base + 0x291968u, b(r, 20));
    cal_wr(base + 0x2919F0u, b(r, 21));
    cal_field(base + 0x2902C8u, 6, 1, b(r, 17) & 1u);
    cal_field(base + 0x2902C8u, 23, 4, b(r, 14));
    cal_field(base + 0x2902D4u, 0, 8, b(r, 16));
    cal_field(base + 0x2902D4u, 8, 6, b(r, 15));
    cal_field(base + 0x291A90u, 0, 6, 0);
    cal_field(base + 0x291944u, 18, 10, 0xB4u);
    cal_field(base + ACCUM_REG, 16, 1, 0);
    const uint32_t a = base + 0x1C8Cu;
    cal_wr(a, (cal_rd(a) & (1u << 8)) | b(r, 0) | ((uint32_t)b(r, 24) << 16) | ((uint32_t)b(r, 26) << 24));
    cal_field(base + 0x1C90u, 0, 16, b(r, 12) | ((uint32_t)b(r, 13) << 8));
    cal_field(base + 0xC90u, 16, 8, b(r, 19) & 1u);
    cal_wr(base + 0xC94u, phyRd32(r + 8));
    cal_wr(base + 0xC90u, (cal_rd(base + 0xC90u) & 0x1FFFFu) | (1u << 29));
}

}  // namespace

void rxGainCalGetVariance(phyInput *in, const uint8_t *req, double *variance)
{
    PHYDEV_LOG("wifiradar: DDR address before  A_DMA = 0x%x", phyRd32(req + 4));
    const uint32_t base = phyInBase(in);
    if (base == 0)
        return;
    const uint32_t n = cal_rd(base + ACCUM_REG) & 0x7FFu;
    /* No samples accumulated: nothing to average. */
    if (n == 0)
        return;
    const uint32_t mask = phyRd32(req);
    const uint8_t *buf = (const uint8_t *)(uintptr_t)phyRd32(req + 4) + SAMPLES_AT;
    for (uint32_t c = 0; c < 2; c++) {
        const uint8_t *blk = buf + c * 8u * n;
        if (!(mask & (1u << c)))
            continue;
        PHYDEV_LOG("wifiradar: per chain, starttime = %u", now_us32());
        PHYDEV_LOG("rx_gain_cal_get_variance, reading ddr memory for phyId %d, chainIdx %d, bufferAddress 0x%08x",
                   in->phyId,
                   c,
                   (uint32_t)(uintptr_t)blk);
        PHYDEV_LOG("rx_gain_cal_get_variance, blockSize %d", n);
        double sre = 0, sim = 0, sp = 0;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t w0 = phyRd32(blk + 8u * k), w1 = phyRd32(blk + 8u * k + 4u);
            const double re = (double)(int32_t)w0, im = (double)(int32_t)w1;
            sre += re;
            sim += im;
            sp += re * re + im * im;
            WLAN_LOG(PHYDEV_LOG_MODULE,
                     PHYDEV_LOG_LEVEL,
                     "rx_gain_cal_get_variance, (idx,ddrMemWord32[0],ddrMemWord32[1],rxReal,rxImag) = (%4d, 0x%08x, "
                     "0x%08x, %f, %f)",
                     k,
                     w0,
                     w1,
                     log_word(re),
                     log_word(im));
        }
        const double dcRe = sre / n, dcIm = sim / n;
        const double dcPwr = dcRe * dcRe + dcIm * dcIm, sampPwr = sp / n;
        const double var = sampPwr - dcPwr;
        if (variance != nullptr)
            variance[c] = var;
        PHYDEV_LOG("wifiradar: per chain, endtime = %u", now_us32());
        WLAN_LOG(PHYDEV_LOG_MODULE,
                 PHYDEV_LOG_LEVEL,
                 "rx_gain_cal_get_variance, rxSampDcReal = %f, rxSampDcImag = %f, rxSampDcPwr = %f, rxSampPwr = %f, "
                 "variance = %f",
                 log_word(dcRe),
                 log_word(dcIm),
                 log_word(dcPwr),
                 log_word(sampPwr),
                 log_word(var));
        if (phyDbgPrintHook != 0)
            phyDbgPrint("%s/%d: rx_gain_cal_get_variance, rxSampDcReal = %f, rxSampDcImag = %f, rxSampDcPwr = %f, "
                        "rxSampPwr = %f, variance = %f",
                        __func__,
                        __LINE__,
                        dcRe,
                        dcIm,
                        dcPwr,
                        sampPwr,
                        var);
    }
}

uint32_t phyRfaWiFiRadar_ravelx(phyInput *in, const uint8_t *req, double *variance)
{
    if (req == nullptr) {
        PHYDEV_LOG("wifiradar: wifiRadarInput is NULL");
        return 0;
    }
    const uint32_t base = phyInBase(in);
    uint32_t accum = ACCUM_AFTER_SETUP, gain = b(req, 15);
    if (b(req, 18) != 0) {
        PHYDEV_LOG("wifiradar: , starttime = %u", now_us32());
        rxGainCalGetVariance(in, req, variance);
        PHYDEV_LOG("wifiradar: , endtime = %u", now_us32());
        accum = 0;
        gain = 0;
    } else {
        PHYDEV_LOG("wifiradar: DDR address after  A_DMA = 0x%x", phyRd32(req + 8));
        if (base != 0)
            initWifiRadarParams(base, req);
        PHYDEV_LOG("RADAR_RX_CHAIN_MASK = 0x%x", phyRd32(req));
    }
    PHYDEV_LOG("phyRfaWiFiRadar_ravel Configured (bwCode:%d, accum:%d, TxG Idx:%d)", in->bwCode, accum, gain);
    return 1;
}
