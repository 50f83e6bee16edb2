/*
 * Beamforming roles of vdevs and peers (see wlan_txbf.h).
 */
#include "wlan/wlan_txbf.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/sched_txbf.h"
#include "types/wmi_ids.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_soc.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/wlan_vdev.h"

#define WLAN_TXBF_LOG_MODULE 0x1Eu
#define WLAN_TXBF_LOG_INFO 2u

#define WLAN_TXBF_ROLE_SU_BFEE (1u << 0)
#define WLAN_TXBF_ROLE_MU_BFEE (1u << 1)
#define WLAN_TXBF_ROLE_SU_BFER (1u << 2)
#define WLAN_TXBF_ROLE_MU_BFER (1u << 3)
#define WLAN_TXBF_ROLES 0xFu
/* The highest channel PHY mode without beamforming. */
#define WLAN_TXBF_PHYMODE_NO_BF 7u

namespace {

uint32_t bit(uint32_t w, uint32_t n) { return (w >> n) & 1u; }
uint32_t phy_bit(const uint32_t he_phy[3], uint32_t n) { return bit(he_phy[n / 32u], n % 32u); }

/* The host configuration's id that sets the peers' beamforming word. */
constexpr uint32_t kCfgPeerBfWord = 19;
/* The id whose low byte goes to the first pdev's baseband (the reset
 * interface's selector 14). */
constexpr uint32_t kCfgBbValue = 21;
constexpr uint32_t kBbSelector = 14;

void first_pdev_bb_value(uint32_t value)
{
    wal_pdev *wp = wal_soc_pdev_count() != 0 ? wal_soc_get_pdev(0) : nullptr;
    if (wp != nullptr && wp->phy != nullptr)
        (void)hcaBbCmdSel_reset_501(hcaPtrWord(wp->phy), value & 0xFFu, kBbSelector);
}

/* The low three bits of value into the address entries of every peer with
 * a MAC address on a station vdev. */
void sta_peers_bf_word(uint32_t value)
{
    for (uint32_t i = 0; i < WLAN_VDEV_TBL_SLOTS; i++) {
        wlan_vdev *v = wlan_vdev_get(i);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->ic_opmode != WLAN_IC_OPMODE_STA)
            continue;
        uint32_t idx = 0;
        for (wlan_peer *p = wlan_vdev_peer_find(v, &idx); p != nullptr; idx++, p = wlan_vdev_peer_find(v, &idx)) {
            static const uint8_t zero[6] = {};
            if (p->wal_peer_ptr != nullptr && memcmp(p->mac, zero, sizeof zero) != 0)
                wal_peer_set_key_params(p->wal_peer_ptr, value);
        }
    }
}

/* The unit test's case that applies roles. */
constexpr uint32_t kUtRoles = 2;

void sched_txbf_unit_test(uint32_t num_args, uint32_t *args, uint32_t)
{
    const uint32_t st = sched_txbf_dbg_cmd(num_args, args);
    WLAN_LOG(WLAN_TXBF_LOG_MODULE,
             WLAN_TXBF_LOG_INFO,
             "sched_txbf_dbg_cmd: sub-command %u, %u words, status %u",
             num_args != 0 && args != nullptr ? args[0] : 0u,
             num_args,
             st);
}

void sched_txbf_unit_test_none(uint32_t, uint32_t *, uint32_t) {}

const wmi_dispatch_entry k_entries[] = {
    {wlan_txbf_host_config_cmd, WMI_TXBF_CMDID, 0, 0},
};
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};

}  // namespace

void wlan_txbf_vdev_caps_update(wlan_vdev *vdev, uint32_t roles)
{
    if (vdev == nullptr || vdev->wal_vdev_ptr == nullptr)
        return;
    const uint32_t phymode = vdev->bss_info != nullptr ? vdev->bss_info->phymode : 0u;
    WLAN_LOG(WLAN_TXBF_LOG_MODULE,
             WLAN_TXBF_LOG_INFO,
             "TXBF: SUBFee=0x%x MUBFee=0x%x SUBFer=0x%x MUBFer=0x%x chan->phy_mode=%d",
             bit(roles, 0),
             bit(roles, 1),
             bit(roles, 2),
             bit(roles, 3),
             phymode);
    if (vdev->bss_info != nullptr && phymode <= WLAN_TXBF_PHYMODE_NO_BF)
        roles = 0;
    wal_txbf_vdev_roles_set(vdev->wal_vdev_ptr, roles & WLAN_TXBF_ROLES);
}

uint32_t wlan_txbf_vht_roles(uint32_t vht_caps)
{
    return (bit(vht_caps, 12) ? WLAN_TXBF_ROLE_SU_BFEE : 0u) | (bit(vht_caps, 20) ? WLAN_TXBF_ROLE_MU_BFEE : 0u) |
           (bit(vht_caps, 11) ? WLAN_TXBF_ROLE_SU_BFER : 0u) | (bit(vht_caps, 19) ? WLAN_TXBF_ROLE_MU_BFER : 0u);
}

uint32_t wlan_txbf_he_roles(const uint32_t he_phy[3])
{
    const uint32_t su_bfee = phy_bit(he_phy, 32);
    return (su_bfee ? WLAN_TXBF_ROLE_SU_BFEE : 0u) | (su_bfee && phy_bit(he_phy, 54) ? WLAN_TXBF_ROLE_MU_BFEE : 0u) |
           (phy_bit(he_phy, 31) ? WLAN_TXBF_ROLE_SU_BFER : 0u) | (phy_bit(he_phy, 33) ? WLAN_TXBF_ROLE_MU_BFER : 0u);
}

void wlan_txbf_peer_roles_from_assoc(wal_peer *peer, const rc_peer_params *blk)
{
    if (peer == nullptr || blk == nullptr)
        return;
    wal_txbf_peer_roles_set(peer, wlan_txbf_vht_roles(blk->vht_caps), wlan_txbf_he_roles(blk->he_phy_cap));
}

void wlan_txbf_host_config_cmd(void *, uint32_t, wmi_parsed_ent *tlvs, uint32_t)
{
    const wmi_tlv_view v = wmi_tlv_view_of(tlvs);
    if (v.p == nullptr)
        return;
    WLAN_LOG(WLAN_TXBF_LOG_MODULE,
             WLAN_TXBF_LOG_INFO,
             "TXBFEE_DBGID_HOST_CONFIG_CMDID  ID=0x%x Value=0x%x",
             wmi_tlv_view_word(v, 4),
             wmi_tlv_view_word(v, 8));
    const uint32_t id = wmi_tlv_view_word(v, 4), value = wmi_tlv_view_word(v, 8);
    if (id == kCfgPeerBfWord)
        sta_peers_bf_word(value);
    else if (id == kCfgBbValue)
        first_pdev_bb_value(value);
}

void wlan_txbf_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    if (num_args < 2 || args == nullptr || args[0] != kUtRoles)
        return;
    WLAN_LOG(WLAN_TXBF_LOG_MODULE, WLAN_TXBF_LOG_INFO, "WLAN_TXBF_CONFIG param = 0x%x", args[1]);
    wlan_txbf_vdev_caps_update(wlan_vdev_get(vdev_id), args[1]);
}

void wlan_txbf_wmi_register(void)
{
    wmi_register_dispatch_table(&g_tbl);
    (void)wlan_unit_test_register(WLAN_UNIT_TEST_MODULE_TXBF, wlan_txbf_unit_test);
    /* The scheduler's beamforming debug module and its neighbours, which
     * take no command. */
    for (uint32_t m = SCHED_TXBF_DBG_MODULE_FIRST; m <= SCHED_TXBF_DBG_MODULE_LAST; m++)
        (void)wlan_unit_test_register(m, m == SCHED_TXBF_DBG_MODULE ? sched_txbf_unit_test : sched_txbf_unit_test_none);
}

const wmi_dispatch_tbl *wlan_txbf_wmi_tbl_get(void) { return &g_tbl; }
