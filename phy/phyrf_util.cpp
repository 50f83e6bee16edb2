/*
 * The PHY/RF utility routines (phyrf_util.h).
 *
 * PHY-mode sets are masks indexed by the mode: a mode past the mask's
 * width belongs to no set, so no shift is ever wider than its mask.
 */
#include "phy/phyrf_util.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "platform/cmnos/cmnos_assert.h"
#include "types/wal_channel.h"

namespace {

constexpr uint64_t k_modes_80_and_wider = 0x7C9CE400ull;
constexpr uint64_t k_modes_160_primary80 = 0x1818C000ull;
constexpr uint64_t k_modes_320 = 0x60000000ull;
/* {6, 7, 9, 12, 17, 22, 25, 32} */
constexpr uint64_t k_modes_40 =
    (1ull << 6) | (1ull << 7) | (1ull << 9) | (1ull << 12) | (1ull << 17) | (1ull << 22) | (1ull << 25) | (1ull << 32);

bool in(uint64_t mask, uint32_t mode) { return mode < 64u && ((mask >> mode) & 1u) != 0; }

uint16_t toward(uint16_t base, bool up, uint16_t step) { return (uint16_t)(up ? base + step : base - step); }

}  // namespace

void phyrf_GetSubchanCenters(const wal_channel *chan, uint16_t out[7])
{
    if (chan == nullptr || out == nullptr)
        return;
    const uint16_t p = chan->mhz;
    const uint16_t c = chan->band_center_freq1;
    const uint32_t mode = chan->phy_mode;
    out[0] = c;
    out[1] = p;
    if (in(k_modes_80_and_wider, mode)) {
        const int32_t d = c > p ? (int32_t)c + 10 - (int32_t)p : (int32_t)p - (int32_t)c - 10;
        const int32_t n = d / 20;
        out[3] = toward(p, n % 2 == 0, 10);
        out[5] = in(k_modes_160_primary80, mode) ? toward(c, p > c, 40) : c;
        if (in(k_modes_320, mode)) {
            out[6] = toward(c, p > c, 80);
            out[5] = toward(out[6], p > out[6], 40);
        } else {
            out[6] = c;
        }
        out[4] = toward(c, c > p, 20);
        out[2] = toward(out[3], out[3] > p, 10);
        return;
    }
    if (in(k_modes_40, mode)) {
        out[3] = out[4] = c;
        out[2] = toward(c, c > p, 10);
        return;
    }
    out[2] = out[3] = out[4] = c;
}

namespace {

uint32_t rd32_le(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

bool phyrf_HwModeIsPresent(const uint8_t *rec)
{
    return rec != nullptr && (rec[0] & PHYRF_HWM_PRESENT_BIT) != 0 && rd32_le(rec) != PHYRF_HWM_ABSENT;
}

uint16_t phyrf_HwModeTxMask(const uint8_t *rec)
{
    if (rec == nullptr)
        return 0;
    const uint8_t *m = rec + ((rd32_le(rec + PHYRF_HWM_OPTION_AT) & PHYRF_HWM_OPTION_5G) != 0 ? PHYRF_HWM_MASKS_5G_AT
                                                                                              : PHYRF_HWM_MASKS_2G_AT);
    return (uint16_t)(m[0] | m[1] << 8);
}

uint16_t phyrf_HwModeWidthMhz(const uint8_t *rec)
{
    static constexpr uint16_t k_mhz[] = {20, 40, 80, 160};
    if (rec == nullptr)
        return 0;
    const uint32_t cls = rd32_le(rec + PHYRF_HWM_WIDTH_AT);
    return cls < sizeof k_mhz / sizeof k_mhz[0] ? k_mhz[cls] : uint16_t{320};
}

const uint8_t *phyrf_GetHwModeRecord(uint32_t mode)
{
    if (mode >= HCA_HW_MODES) {
        cmnos_error_trace_record();
        return nullptr;
    }
    const uint32_t table = hcaBbCmd_reset_500();
    if (table == 0 || table == HCA_CMD_UNKNOWN)
        return nullptr;
    return hcaWordPtr<const uint8_t>(table) + mode * HCA_HW_MODE_BYTES;
}
