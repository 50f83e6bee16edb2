/*
 * The uplink power value and the pdevs' noise-floor words.  See
 * wal_rc_peer.h.
 */
#include "wal/wal_rc_peer.h"

#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

int16_t g_noise_floor[WAL_SOC_MAX_PDEVS];

int16_t *nf_slot(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_noise_floor[pdev->mac_id];
}

}  // namespace

int16_t wal_rc_pdev_noise_floor(const wal_pdev *pdev)
{
    const int16_t *nf = nf_slot(pdev);
    return nf != nullptr ? *nf : 0;
}

void wal_rc_pdev_noise_floor_set(const wal_pdev *pdev, int16_t nf)
{
    int16_t *s = nf_slot(pdev);
    if (s != nullptr)
        *s = nf;
}

int8_t wal_ul_power_calc(wal_pdev *pdev, int32_t value, uint32_t bw, int32_t offset, uint32_t chainmask,
                         uint32_t with_chains)
{
    static const int32_t k_bw_db[5] = {0, -3, -6, -9, -12};
    static const int32_t k_chain_gain[9] = {0, 0, 6, 10, 12, 14, 16, 17, 18};
    int32_t v = value + offset + (bw < 5 ? k_bw_db[bw] : 0) + wal_rc_pdev_noise_floor(pdev);
    if (with_chains != 0) {
        const uint32_t chains = (uint32_t)__builtin_popcount(chainmask);
        v += 27 + k_chain_gain[chains < 9 ? chains : 8] / 2;
    } else {
        v -= 6;
    }
    return (int8_t)(uint8_t)(uint32_t)v;
}
