/*
 * Rate control's per-pdev transmit chain masks.
 *
 * Entry 0 is the mask for one spatial stream, entry 1 for two; the stream
 * count is what the masks allow.  Set on the pdev's owning thread (attach,
 * chain-mask changes, coexistence); read by rate control on the same
 * thread, so nothing is locked.
 *
 * A peer's non-data rate parameters (the PDG transmit-notify words of its
 * self-generated frames) are read from the same masks on the scheduler's
 * thread.
 */
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_pdev_testing.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_RC_LOG_MODULE 5u
#define WAL_RC_LOG_INFO 3u

namespace {

struct rc_pdev_masks {
    uint8_t tx_chain_mask[WAL_RC_TX_CHAIN_MASKS];
    uint8_t num_streams;
};

rc_pdev_masks g_rc[WAL_SOC_MAX_PDEVS];

rc_pdev_masks *rc_of(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_rc[pdev->mac_id];
}

}  // namespace

void wal_rc_set_tx_chainmask(wal_pdev *pdev, uint32_t index_bits, const uint8_t masks[WAL_RC_TX_CHAIN_MASKS])
{
    rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr || masks == nullptr)
        return;
    for (uint32_t i = 0; i < WAL_RC_TX_CHAIN_MASKS; i++) {
        if ((index_bits & (1u << i)) == 0)
            continue;
        const uint8_t old = rc->tx_chain_mask[i];
        if (old != masks[i])
            WLAN_LOG(WAL_RC_LOG_MODULE, WAL_RC_LOG_INFO, "SET tx_chain_mask[%d]: new=%d old=%d, pdev=%u", i,
                     masks[i], old, pdev->mac_id);
        rc->tx_chain_mask[i] = masks[i];
        if (masks[i] == 0)
            continue;
        /* An entry asks for i + 1 streams; its mask may have fewer chains. */
        const uint32_t chains = (uint32_t)__builtin_popcount(masks[i]);
        rc->num_streams = (uint8_t)(i + 1 <= chains ? i + 1 : chains);
    }
}

uint8_t wal_rc_tx_chain_mask(const wal_pdev *pdev, uint32_t entry)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr && entry < WAL_RC_TX_CHAIN_MASKS ? rc->tx_chain_mask[entry] : 0;
}

uint8_t wal_rc_tx_num_streams(const wal_pdev *pdev)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr ? rc->num_streams : 0;
}

void wal_rc_pdev_reset(void)
{
    memset(g_rc, 0, sizeof(g_rc));
}

uint32_t wal_rc_peer_non_data_rate_code(const wal_peer *peer, const wal_vdev *vdev)
{
    const wal_pdev *pdev = peer != nullptr && peer->pdev != nullptr ? peer->pdev
                           : vdev != nullptr                        ? vdev->pdev
                                                                    : nullptr;
    if (pdev != nullptr && pdev->cur_chan.band == WAL_CHAN_BAND_2G)
        return wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 3);
    return wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, WIFIOFDM_6_MBPS_E);
}

void wal_rc_peer_non_data_rc_param_setup(const wal_peer *peer, const wal_vdev *vdev, wal_rc_nd_params *p)
{
    if (p == nullptr)
        return;
    const wal_pdev *pdev = peer != nullptr ? peer->pdev : nullptr;
    p->rate_code = wal_rc_peer_non_data_rate_code(peer, vdev);
    p->rc_flags = (uint32_t)wal_rc_tx_chain_mask(pdev, 0) | (uint32_t)WAL_RATE_BW_20 << WAL_RC_FLAG_BW_SHIFT;
    p->tries = 1;
    p->nss = 1;
}
