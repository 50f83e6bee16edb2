/*
 * Rate control's legacy-rate rules: the legacy mask of a peer's rate set,
 * the pdev's legacy-rate restrictions by module (Bluetooth coexistence,
 * LTE coexistence, HE association), the coexistence request that applies
 * them to HT-and-later peers, the peer's rate class and the HE NSS check.
 *
 * Who drives it: rc_validate_rateset (inside rc_node_init, on the pdev's
 * owning thread) computes the legacy mask and the class; the coexistence
 * and association code calls RATE_EnableCCKRatesInHTMode on any thread,
 * which posts node update 11 to the pdev's thread, where
 * rc_pdev_update_legacy_rate_allowed changes the pdev record.  The valid
 * mask lookup of the rate find reads the restrictions through
 * rc_pdev_legacy_filter on the same thread.
 *
 * What must never fail: an empty legacy result falls back step by step and
 * the peer is never left without a legacy rate; a module id above 2 is
 * traced and ignored.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u
#define RC_LOG_ERR 1u

#define RC_LEGACY_OFDM_6 0x080u  /* rix 7: 6 Mbit/s */
#define RC_LEGACY_DEFAULT 0x0E8u /* 1, 6, 12 and 24 Mbit/s */
#define RC_LEGACY_NO_CCK 0x0FF0u
#define RC_CHAN_5G_MHZ 3000u
#define RC_PHYMODE_CCK_ONLY 2u
#define RC_NODE_F_LEG_EMPTY 0x40u

static uint32_t rc_cck_in_ht_calls;
static uint32_t rc_cck_in_ht_mac;

static uint32_t legacy_kbps(uint32_t rix) { return wal_rate_table.rows[rix].kbps[WAL_RATE_GI_0_8]; }

static int32_t slowest_legacy(uint32_t mask)
{
    int32_t best = -1;
    for (uint32_t rix = 0; rix < RC_LEGACY_RATES; rix++)
        if ((mask >> rix & 1u) && (best < 0 || legacy_kbps(rix) < legacy_kbps((uint32_t)best)))
            best = (int32_t)rix;
    return best;
}

uint32_t rc_legacy_mask_of(const rc_peer_params *pp, uint32_t vdev_mask, uint32_t vdev_override)
{
    const uint32_t ni = pp->legacy_rate_set;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "rc_validate_rateset/NON_HT:  Before mask update ni_legacy_rate_set 0x%x validTxRateMask 0x%x",
             ni,
             vdev_mask);
    uint32_t mask = vdev_mask & ni;
    if (vdev_override == 0 && mask == 0)
        mask = ni != 0 ? ni : RC_LEGACY_DEFAULT;
    if (pp->phymode != RC_PHYMODE_CCK_ONLY && ni <= 0xFu)
        mask |= RC_LEGACY_OFDM_6;
    mask &= RC_LEGACY_ALL;
    if ((pp->chan_mhz & ~7u) >= RC_CHAN_5G_MHZ)
        mask &= RC_LEGACY_NO_CCK;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "rc_validate_rateset/NON_HT:  After mask update ni_legacy_rate_set 0x%x validTxRateMask 0x%x",
             ni,
             mask);
    return mask;
}

uint32_t rc_peer_rate_class(const rc_peer_params *pp)
{
    const uint32_t mode = pp->phymode;
    if (mode >= 33)
        return 33;
    const bool g6 = pp->chan_mhz >= 5925 && pp->chan_mhz <= 7125;
    const uint32_t f = pp->ni_flags;
    if (mode >= 16 && mode <= 23) {
        if (g6)
            return 23;
        if (f & (1u << 30))
            return 22;
        if (f & (1u << 26))
            return 21;
        if (f & (1u << 13))
            return pp->chan_mhz < RC_CHAN_5G_MHZ ? 20u : 18u;
        return 17;
    }
    if (mode >= 24) {
        if (g6 || (f & 0x44000000u) != 0)
            return 30;
        return (f & (1u << 26)) ? 28u : 25u;
    }
    return mode;
}

uint32_t rc_nss_mismatch_check(rc_node *node, uint32_t map160)
{
    rc_peer_params &pp = node->peer_params;
    const uint32_t map = pp.he_mcs_nss[map160 ? 1 : 0] & 0xFFFFu;
    uint32_t set = 0;
    for (uint32_t i = 0; i < 8; i++)
        if ((map >> (2 * i) & 3u) != 3u)
            set = i + 1;
    const uint32_t have = map160 ? pp.nss_160 : pp.peer_nss;
    if (set == 0 || set == have)
        return have;
    const uint32_t map80 = pp.he_mcs_nss[0] & 0xFFFFu;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "NSS Mismatch: 160nss %d, 160_mcs_nss_set %d, 160_mcs_nss_map %x, 80nss %d, 80_mcs_nss_set %d, "
             "80_mcs_nss_map %x",
             pp.nss_160,
             map160 ? set : 0u,
             pp.he_mcs_nss[1] & 0xFFFFu,
             pp.peer_nss,
             map160 ? 0u : set,
             map80);
    const uint32_t nss = set < have ? set : have;
    if (map160)
        pp.nss_160 = (uint8_t)nss;
    else
        pp.peer_nss = (uint8_t)nss;
    return nss;
}

uint32_t rc_pdev_legacy_filter(uint32_t vdev_mask, const rc_pdev *rcp, rc_node *node, int32_t *lowest)
{
    uint32_t modules = RC_LEGACY_ALL;
    if (rcp != nullptr)
        for (uint32_t i = 0; i < RC_LEG_MODULES; i++)
            modules &= rcp->rc_legacy_mask[i];
    uint32_t peer = RC_LEGACY_ALL;
    if (node != nullptr)
        peer = (uint32_t)(node->rs != nullptr ? node->rs->rate_mask[0] : node->peer_params.legacy_rate_set) &
               RC_LEGACY_ALL;
    uint32_t mask = modules & vdev_mask & peer;
    if (mask == 0) {
        if (node != nullptr)
            node->flag_word_hi |= RC_NODE_F_LEG_EMPTY;
        mask = modules & (rcp != nullptr ? rcp->rc_leg_rate_allowed : 0u) & peer;
        if (mask == 0)
            mask = peer;
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "\norg_rc_mask_null pdev_rc_mask[0]:%x pdev_rc_mask[1]:%x phymode:%d ni_legacy_rate_set:%x "
                 "rc_legacy_mask_final:%llx",
                 rcp != nullptr ? rcp->rc_legacy_mask[0] : 0u,
                 rcp != nullptr ? rcp->rc_legacy_mask[1] : 0u,
                 node != nullptr ? node->peer_params.phymode : 0u,
                 node != nullptr ? node->peer_params.legacy_rate_set : 0u,
                 mask,
                 0u);
    }
    if (lowest != nullptr)
        *lowest = slowest_legacy(mask);
    return mask;
}

void rc_pdev_update_legacy_rate_allowed(wal_pdev *pdev, uint32_t allowed, uint32_t legacy_mask, uint32_t module_id)
{
    rc_pdev *r = rc_pdev_get(pdev);
    if (module_id >= RC_LEG_MODULES || r == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t pdev_id = pdev->mac_id;
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "pdev_id:%d rc_leg_rate_allowed=0x%x rc_legacy_mask=0x%x temp_cck_rate_bitmap=0x%x module_id=0x%x",
             pdev_id,
             allowed,
             legacy_mask,
             legacy_mask & 0xFu,
             module_id);
    const uint8_t bit = (uint8_t)(1u << module_id);
    if (allowed == 0) {
        r->restrict_bits &= (uint8_t)~bit;
        r->rc_legacy_mask[module_id] = (uint16_t)(legacy_mask & RC_LEGACY_ALL);
        if (r->restrict_bits == 0)
            r->rc_leg_rate_allowed = 0;
    } else {
        const bool none_before = r->restrict_bits == 0;
        r->restrict_bits |= bit;
        /* While another module restricts, its mask stands. */
        if (none_before)
            r->rc_legacy_mask[module_id] = (uint16_t)(legacy_mask & RC_LEGACY_ALL);
        if (r->restrict_bits != 0)
            r->rc_leg_rate_allowed = allowed;
    }
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "FINAL: pdev_id:%d rc_leg_rate_allowed=0x%x rc_legacy_mask=0x%x  rc_pdev->rc_legacy_mask: BT=0x%x "
             "LTE_COEX=0x%x HE_ASSOC=0x%x\n",
             pdev_id,
             r->rc_leg_rate_allowed,
             legacy_mask,
             r->rc_legacy_mask[0],
             r->rc_legacy_mask[1],
             r->rc_legacy_mask[2]);
}

/* The legacy set a coexistence minimum allows. */
static uint32_t legacy_set_from_min(uint32_t min_rix)
{
    if (min_rix >= RC_LEGACY_RATES)
        return min_rix == RC_LEGACY_RATES ? RC_LEGACY_ALL : 0u;
    uint32_t set = 0;
    for (uint32_t rix = 0; rix < RC_LEGACY_RATES; rix++)
        if (legacy_kbps(rix) >= legacy_kbps(min_rix))
            set |= 1u << rix;
    return set;
}

uint32_t RATE_EnableCCKRatesInHTMode(wal_pdev *pdev, uint32_t module_id, uint32_t enable, uint32_t min_rix)
{
    rc_cck_in_ht_calls++;
    if (pdev == nullptr || pdev->vdev_list_head == nullptr) {
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_ERR,
                 "RATE_EnableCCKRatesInHTMode: No vdev's attached to pdev, rejecting WLAN_PDEV_ENABLE_CCK_RATE !\n");
        return 0;
    }
    rc_cck_in_ht_mac = pdev->mac_id;
    uint32_t seen = 0, slot = 0;
    for (wal_vdev *v = (wal_vdev *)pdev->vdev_list_head; v != nullptr; v = v->next, slot++) {
        seen++;
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
            const rc_node *n = rc_node_of_peer_id(p->sw_peer_id);
            if (n == nullptr || n->peer_params.phymode < 4)
                continue;
            const int32_t best = rc_node_cur_rix(n, 0);
            const uint32_t best_kbps = best >= 0 ? wal_rate_table.rows[best].kbps[WAL_RATE_GI_0_8] : 0u;
            const uint32_t min_kbps = min_rix < RATE_TABLE_SIZE ? wal_rate_table.rows[min_rix].kbps[0] : 0u;
            if (best_kbps < min_kbps || (!enable && best >= 0 && (uint32_t)best < RC_LEGACY_RATES))
                WLAN_LOG(RC_LOG_MODULE,
                         RC_LOG_INFO,
                         "Enabling coex restriction (pdev - 0x%x) enable %d min_rate:%d on wlan_peer:0x%x rc_mode:%d "
                         "rateMax:%d bestRate:%d",
                         (uint32_t)(uintptr_t)pdev,
                         enable,
                         min_rix,
                         (uint32_t)(uintptr_t)p,
                         0u,
                         best,
                         best);
        }
    }
    if (seen == 0) {
        WLAN_LOG(RC_LOG_MODULE, RC_LOG_ERR, "vdev[%d] is NULL, rejecting WLAN_PDEV_ENABLE_CCK_RATE !\n", slot);
        return 0;
    }
    rc_msg m;
    memset(&m, 0, sizeof(m));
    m.id = RC_NODE_UPDATE_LEGACY;
    m.u.words[0] = pdev->mac_id;
    m.u.words[1] = module_id;
    m.u.words[2] = enable;
    m.u.words[3] = legacy_set_from_min(min_rix);
    const uint32_t thread = pdev->owner != nullptr ? pdev->owner->thread_id : 1u;
    return rc_node_update_post(thread, &m);
}

uint32_t rc_cck_in_ht_count(void) { return rc_cck_in_ht_calls; }

uint32_t rc_cck_in_ht_last_mac(void) { return rc_cck_in_ht_mac; }
