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
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define WAL_RC_LOG_MODULE 5u
#define WAL_RC_LOG_INFO 3u

namespace {

struct rc_pdev_masks {
    uint8_t tx_chain_mask[WAL_RC_TX_CHAIN_MASKS];
    uint8_t num_streams;
    uint8_t cck_override;
    uint8_t ofdm_override;
    uint8_t multi_bw;
    uint8_t radio_byte;    /* the MAC's per-radio byte (bit 3: multi-bandwidth) */
    uint32_t mac_ctrl;     /* the MAC's transmit-control word (0x12: multi-bandwidth) */
    uint32_t param_word8;  /* word 8 of the radio parameter block */
    uint32_t feature_word; /* bits 16 and 17: configuration 3 */
    uint32_t rate_cap;     /* bits 0-7 streams, 8-15 MCS */
    uint32_t aggr_tid_bitmap;
    uint8_t slot_switch;
    uint8_t type_table_on;
    uint32_t type_table[WAL_RC_PDEV_TYPE_WORDS];
    uint8_t prot_en;
    uint16_t prot_rc;
    uint8_t nd_chain_on;
    uint8_t nd_chain;
};

rc_pdev_masks g_rc[WAL_SOC_MAX_PDEVS];

constexpr wal_rc_phy_answers k_phy_default = {0, 126, 0, 0, 0, 60, {}};
struct phy_answers_table {
    wal_rc_phy_answers a[WAL_SOC_MAX_PDEVS];
};
constexpr phy_answers_table make_phy_answers()
{
    phy_answers_table t{};
    for (wal_rc_phy_answers &x : t.a)
        x = k_phy_default;
    return t;
}
phy_answers_table g_phy = make_phy_answers();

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
    g_phy = make_phy_answers();
}

uint8_t wal_pdev_get_tx_chainmask_for_nss(const wal_pdev *pdev, uint32_t rate_code)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr)
        return 0;
    const uint32_t pre = wal_rc_preamble(rate_code);
    if (pre == WAL_RATE_PREAMBLE_OFDM && rc->ofdm_override != 0)
        return rc->ofdm_override;
    if (pre == WAL_RATE_PREAMBLE_CCK && rc->cck_override != 0)
        return rc->cck_override;
    /* A pdev whose masks were never set counts one stream, so the entry
     * read stays inside the two masks. */
    const uint32_t streams = rc->num_streams != 0 ? rc->num_streams : 1u;
    uint32_t entry = wal_rc_nss(rate_code);
    if (entry > streams - 1)
        entry = streams - 1;
    if (entry >= WAL_RC_TX_CHAIN_MASKS)
        entry = WAL_RC_TX_CHAIN_MASKS - 1;
    return rc->tx_chain_mask[entry] != 0 ? rc->tx_chain_mask[entry] : rc->tx_chain_mask[0];
}

void wal_rc_set_legacy_chainmask_override(wal_pdev *pdev, uint8_t cck, uint8_t ofdm)
{
    rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr)
        return;
    rc->cck_override = cck;
    rc->ofdm_override = ofdm;
}

void wal_pdev_get_chainmask(wal_pdev *pdev, uint16_t *tx, uint16_t *rx)
{
    whal_get_chainmask(pdev != nullptr ? pdev->whal : nullptr, tx, rx);
}

uint32_t wal_pdev_get_num_chains(wal_pdev *pdev)
{
    uint16_t tx = 0, rx = 0;
    wal_pdev_get_chainmask(pdev, &tx, &rx);
    return (uint32_t)__builtin_popcount(tx);
}

void wal_pdev_update_chainmask(wal_pdev *pdev)
{
    if (rc_of(pdev) == nullptr)
        return;
    uint16_t tx = 0, rx = 0;
    wal_pdev_get_chainmask(pdev, &tx, &rx);
    const uint8_t masks[WAL_RC_TX_CHAIN_MASKS] = {(uint8_t)tx, (uint8_t)tx};
    wal_rc_set_tx_chainmask(pdev, 3, masks);
    rc_of(pdev)->num_streams = (uint8_t)__builtin_popcount((uint8_t)tx);
}

void wal_rc_set_ftm_fixed_rate(wal_pdev *pdev, uint32_t a, uint32_t b)
{
    if (pdev == nullptr)
        return;
    whal_reset_phy_cmd(pdev->whal, a, b);
    wal_pdev_update_chainmask(pdev);
    uint16_t tx = 0, rx = 0;
    wal_pdev_get_chainmask(pdev, &tx, &rx);
    wal_pdev_event evt;
    memset(&evt, 0, sizeof(evt));
    evt.payload[0] = (uint8_t)tx;
    evt.payload[2] = (uint8_t)rx;
    wal_pdev_notify_event(pdev, &evt, WAL_PDEV_EVT_CHAINMASK);
}

void wal_pdev_set_multi_bw(wal_pdev *pdev, uint32_t value)
{
    rc_pdev_masks *rc = rc_of(pdev);
    const uint8_t on = value != 0 ? 1u : 0u;
    if (rc == nullptr || rc->multi_bw == on)
        return;
    rc->multi_bw = on;
    if (on != 0) {
        rc->mac_ctrl |= 0x12u;
        rc->radio_byte = (uint8_t)(rc->radio_byte | 8u);
    } else {
        rc->mac_ctrl &= ~0x12u;
        rc->radio_byte = (uint8_t)(rc->radio_byte & ~8u);
    }
}

uint32_t wal_pdev_get_multi_bw(const wal_pdev *pdev)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr ? rc->multi_bw : 0u;
}

void wal_pdev_set_param_word8(wal_pdev *pdev, uint32_t value)
{
    if (rc_pdev_masks *rc = rc_of(pdev))
        rc->param_word8 = value;
}

uint32_t wal_pdev_get_param_word8(const wal_pdev *pdev)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr ? rc->param_word8 : 0u;
}

uint32_t wal_rate_chain_gain(uint32_t n)
{
    static const uint16_t k_gain[9] = {0, 0, 301, 477, 602, 699, 778, 845, 903};
    return n < 9 ? k_gain[n] : 0u;
}

uint32_t wal_pdev_is_cfg_3(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS && (g_rc[mac_id].feature_word & 0x30000u) == 0x30000u ? 1u : 0u;
}

void wal_pdev_feature_word_set(uint32_t mac_id, uint32_t word)
{
    if (mac_id < WAL_SOC_MAX_PDEVS)
        g_rc[mac_id].feature_word = word;
}

void wal_pdev_rate_cap_set(uint32_t mac_id, uint32_t word)
{
    if (mac_id < WAL_SOC_MAX_PDEVS)
        g_rc[mac_id].rate_cap = word;
}

uint32_t wal_pdev_rate_cap_get(uint32_t mac_id) { return mac_id < WAL_SOC_MAX_PDEVS ? g_rc[mac_id].rate_cap : 0u; }

void wal_pdev_set_aggr_tid_bitmap(wal_pdev *pdev, uint32_t bitmap)
{
    if (rc_pdev_masks *rc = rc_of(pdev))
        rc->aggr_tid_bitmap = bitmap;
}

uint32_t wal_pdev_get_aggr_tid_bitmap(const wal_pdev *pdev)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr ? rc->aggr_tid_bitmap : 0u;
}

void wal_pdev_set_rate_slot_switch(wal_pdev *pdev, uint32_t on)
{
    if (rc_pdev_masks *rc = rc_of(pdev))
        rc->slot_switch = on != 0 ? 1u : 0u;
}

uint32_t wal_pdev_get_rate_slot_switch(const wal_pdev *pdev)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    return rc != nullptr ? rc->slot_switch : 0u;
}

void wal_pdev_set_type_word(wal_pdev *pdev, uint32_t vdev_id, uint32_t word)
{
    rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr || vdev_id >= WAL_RC_PDEV_TYPE_WORDS)
        return;
    rc->type_table[vdev_id] = word;
    rc->type_table_on = 1;
}

uint32_t wal_pdev_get_type_word(const wal_pdev *pdev, uint32_t vdev_id, uint32_t *word)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr || rc->type_table_on == 0 || vdev_id >= WAL_RC_PDEV_TYPE_WORDS)
        return 0;
    if (word != nullptr)
        *word = rc->type_table[vdev_id];
    return 1;
}

void wal_pdev_set_nd_chain_override(wal_pdev *pdev, uint32_t on, uint8_t mask)
{
    rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr)
        return;
    rc->nd_chain_on = on != 0 ? 1u : 0u;
    rc->nd_chain = mask;
}

uint32_t wal_pdev_get_nd_chain_override(const wal_pdev *pdev, uint8_t *mask)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr || rc->nd_chain_on == 0)
        return 0;
    if (mask != nullptr)
        *mask = rc->nd_chain != 0 ? rc->nd_chain : 1u;
    return 1;
}

void wal_pdev_set_prot_rate(wal_pdev *pdev, uint32_t enable, uint32_t code)
{
    rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr)
        return;
    rc->prot_en = enable != 0 ? 1u : 0u;
    rc->prot_rc = (uint16_t)code;
}

uint32_t wal_pdev_get_prot_rate(const wal_pdev *pdev, uint32_t *code)
{
    const rc_pdev_masks *rc = rc_of(pdev);
    if (rc == nullptr || rc->prot_en == 0)
        return 0;
    if (code != nullptr)
        *code = rc->prot_rc;
    return 1;
}

/* ---- PHY/RF answers ---------------------------------------------------------------- */

wal_rc_phy_answers *wal_rc_phy_answers_get(uint32_t mac_id)
{
    return mac_id < WAL_SOC_MAX_PDEVS ? &g_phy.a[mac_id] : nullptr;
}

uint8_t wal_pdev_get_lpi_param(wal_pdev *pdev)
{
    const wal_rc_phy_answers *a = pdev != nullptr ? wal_rc_phy_answers_get(pdev->mac_id) : nullptr;
    return a != nullptr ? a->lpi_param : 0u;
}

int16_t wal_rate_get_tx_power(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t want_info)
{
    (void)a;
    (void)b;
    (void)c;
    int16_t res[2] = {126, 0};
    const wal_rc_phy_answers *ans = pdev != nullptr ? wal_rc_phy_answers_get(pdev->mac_id) : nullptr;
    if (ans != nullptr) {
        res[0] = ans->tx_power;
        if (want_info != 0)
            res[0] = ans->tx_power_info != 0 ? ans->tx_power_info : ans->tx_power;
    }
    return res[0];
}

uint32_t wal_rc_pdev_rix_valid(const wal_pdev *pdev, uint32_t rix)
{
    if (rix >= RATE_TABLE_SIZE)
        return 0;
    const wal_rc_phy_answers *a = pdev != nullptr ? wal_rc_phy_answers_get(pdev->mac_id) : nullptr;
    return a == nullptr || (a->invalid_rix_bits[rix / 32] & (1u << (rix % 32))) == 0 ? 1u : 0u;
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
