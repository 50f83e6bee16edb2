/*
 * The small WLAN-side coex operations (see wal_coex_ops.h): the pause
 * check, DHCP protection, the data path's notification, the beacon
 * selfgen override, parameter access by id and the queries the other coex
 * operations ask.  Coex owner thread only.
 *
 * wal_coex_param never hands out an address past its field: an unknown id
 * or an index not below its table's count gets the spare word, whose
 * writes change no coex state.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_wlan_ops"

#include "platform/log/wlan_log.h"
#include "wal/wal_coex.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_txbf.h"
#include "wal/wal_vdev.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_ETH_IPV4 0x0800u
#define WAL_COEX_DHCP_NONE 0xFFu
#define WAL_COEX_REASON_DHCP 31u
#define WAL_COEX_REASON_BCN_SELFGEN 10u
#define WAL_COEX_OP_AP 0u
#define WAL_COEX_OP_STA 1u
#define WAL_COEX_SUBOP_GO 3u
#define WAL_COEX_OCS_TIMER_STIM 1u
#define WAL_COEX_OCS_TIMER_BT_KIND 4u

namespace {

wal_coex_dev *dev(void) { return wal_coex_dev_get(); }

uint32_t num_macs(void)
{
    const uint32_t n = wal_soc_get_num_macs();
    return n < WAL_COEX_NUM_MACS ? n : WAL_COEX_NUM_MACS;
}

}  // namespace

uint32_t wal_coex_pause_check(void)
{
    const wal_coex_dev *d = dev();
    if (d == nullptr || d->vdev_pause_feature == 0 || d->num_vdev_recs == 0)
        return 1;
    for (uint32_t i = 0; i < d->num_vdev_recs; i++) {
        const wal_coex_vdev_rec &r = d->vdev[i];
        if (!r.valid || r.vdev_state == WAL_COEX_VS_STOPPING || r.num_peers == 0)
            continue;
        const bool ap = r.opmode == WAL_COEX_OP_AP;
        const bool sta = r.opmode == WAL_COEX_OP_STA && (r.flags & WAL_COEX_VF_UP) != 0 && r.psp_eligible;
        if (!ap && !sta)
            continue;
        const uint32_t paused =
            d->ops.vdev_is_paused != nullptr ? d->ops.vdev_is_paused(r.vdev_byte) : (uint32_t)r.paused;
        if (whal_coex_log_enable_get() != 0)
            WLAN_LOG(WAL_COEX_LOG_MODULE,
                     WAL_COEX_LOG_INFO,
                     "COEX_GENERIC_ERROR: id(%u) isPaused(%u)",
                     (uint32_t)r.vdev_byte,
                     paused);
        if (!paused)
            return 0;
    }
    return 1;
}

void wal_coex_vdev_ps_cb(void *arg, wal_coex_vdev_rec *rec)
{
    (void)arg;
    if (rec == nullptr || wal_coex_mac() != 0 || (rec->dhcp & WAL_COEX_DHCP_FLAG) == 0)
        return;
    rec->dhcp &= (uint8_t)~WAL_COEX_DHCP_FLAG;
    wal_coex_reassess_wlanstate(0);
    WAL_COEX_MNGR(2, WAL_COEX_REASON_DHCP, 1);
}

void COEX_DHCP_TMR_EXPIRED(void)
{
    wal_coex_dev *d = dev();
    if (d == nullptr)
        return;
    const uint32_t idx = d->dhcp_vdev;
    if (idx >= WAL_COEX_VDEV_RECS) {
        wal_coex_reassess_wlanstate(wal_coex_mac());
        return;
    }
    wal_coex_vdev_rec &r = d->vdev[idx];
    if ((r.dhcp & WAL_COEX_DHCP_DETECTED) == 0) {
        r.dhcp &= (uint8_t)~WAL_COEX_DHCP_FLAG;
        wal_coex_reassess_wlanstate(r.mac_id < WAL_COEX_NUM_MACS ? r.mac_id : wal_coex_mac());
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_DHCP_TMR_EXPIRED: DHCP tmr expired: DHCP flag (%d), DHCP Detected (%d) vdev_id(%d)",
             (uint32_t)(r.dhcp & WAL_COEX_DHCP_FLAG),
             (r.dhcp & WAL_COEX_DHCP_DETECTED) != 0 ? 1u : 0u,
             (uint32_t)r.vdev_byte);
}

void wal_coex_data_notify(const wal_coex_data_note *n)
{
    wal_coex_dev *d = dev();
    if (d == nullptr || n == nullptr || n->ethertype != WAL_COEX_ETH_IPV4)
        return;
    const wal_coex_mac_state *ms = wal_coex_mac_state_get(n->mac);
    if (ms == nullptr || ms->mode == 0xFF)
        return;
    const wal_coex_ctx *wc = wal_coex_ctx_get();
    if (wc != nullptr && n->mac < WAL_COEX_MACS && wc->mac_suspend[n->mac] != 0)
        return;
    for (uint32_t l = 0; l < 2; l++) {
        const wal_coex_vdev_list &list = d->list[l == 0 ? WAL_COEX_LIST_STA : WAL_COEX_LIST_AP];
        for (uint32_t i = 0; i < list.count; i++) {
            const wal_coex_vdev_rec &r = d->vdev[list.idx[i]];
            if (r.bt_role[0] == n->bt_link && r.vdev_byte < 32 && (n->vdev_bm & (1u << r.vdev_byte)) != 0)
                wal_coex_bcn_selfgen(1);
        }
    }
}

void wal_coex_bcn_selfgen(uint32_t on)
{
    wal_coex_wght_block *wb = wal_coex_wght_get();
    if (wb == nullptr)
        return;
    wb->bcn_selfgen = on != 0 ? 1u : 0u;
    wal_coex_set_weights(wb->cur_group, WAL_COEX_REASON_BCN_SELFGEN);
}

void *wal_coex_param(uint32_t id, uint32_t index)
{
    wal_coex_dev *d = dev();
    if (d == nullptr)
        return nullptr;
    d->spare = 0;
    void *spare = &d->spare;
    const bool mac_ok = index < num_macs();
    const bool rec_ok = index < d->num_vdev_recs && index < WAL_COEX_VDEV_RECS;
    wal_coex_ctx *wc = wal_coex_ctx_get();
    wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    switch (id) {
    case 2: return rec_ok ? (void *)&d->vdev[index].start_complete : spare;
    case 3: return &d->vdev_pause_feature;
    case 4: return &d->slot_guard_en[0];
    case 5: return &d->slot_guard_en[1];
    case 7: return mac_ok ? (void *)&d->mac[index].wlan_state : spare;
    case 8: return wc != nullptr ? (void *)&wc->param8 : spare;
    case 9: return mac_ok ? (void *)&d->mac[index].byte4 : spare;
    case 10: return &d->param10;
    case 11: return wc != nullptr ? (void *)&wc->param11 : spare;
    case 12: return &d->param12;
    case 13: return &d->param13;
    case 14: return &d->le_audio_mode;
    case 16: return wc != nullptr ? (void *)&wc->param16 : spare;
    case 17: return &d->ocs_slot_active;
    case 18: return rec_ok ? (void *)&d->vdev[index].vdev_state : spare;
    case 19: return d->list[WAL_COEX_LIST_STA].idx;
    case 20: return d->list[WAL_COEX_LIST_AP].idx;
    case 21: {
        wal_pdev *p = mac_ok ? wal_soc_get_pdev(index) : nullptr;
        return p != nullptr ? (void *)&p->vdev_list_head : spare;
    }
    case 22: return &d->cfg_state.state;
    case 23: return &d->mode23;
    case 26: return &d->flag26;
    case 27: return mac_ok && wc != nullptr && index < WAL_COEX_MACS ? (void *)&wc->mac_suspend[index] : spare;
    case 175: return bt != nullptr ? (void *)&bt->soc_flags : spare;
    case 176: return bt != nullptr ? (void *)&bt->soc_z : spare;
    case 177: return &d->mode177;
    default: return spare;
    }
}

wal_pdev *wal_coex_mac_pdev(uint32_t mac)
{
    if (mac != 0 || wal_soc_get_num_macs() == 0)
        return nullptr;
    return wal_soc_get_pdev(0);
}

uint32_t wal_coex_forced_policy_kind(void)
{
    const wal_coex_policy_block *pb = wal_coex_policy_get();
    if (pb == nullptr || pb->forced_policy == WAL_COEX_POLICY_NONE)
        return 0;
    return pb->forced_policy == 0 ? 1u : 2u;
}

uint32_t wal_coex_all_macs_asleep(void)
{
    const wal_coex_dev *d = dev();
    for (uint32_t m = 0; d != nullptr && m < WAL_COEX_NUM_MACS; m++)
        if (d->mac[m].power_state == 2)
            return 0;
    return 1;
}

uint32_t wal_coex_any_mac_mode3(void)
{
    const wal_coex_dev *d = dev();
    for (uint32_t m = 0; d != nullptr && m < WAL_COEX_NUM_MACS; m++)
        if (d->mac[m].mode == 3)
            return 1;
    return 0;
}

uint32_t wal_coex_mac_active(void)
{
    const wal_coex_dev *d = dev();
    return d != nullptr && wal_coex_mac() == 0 && wal_soc_get_num_macs() >= 1 && d->mac[0].mode == 0 ? 1u : 0u;
}

uint32_t wal_coex_ocs_algo_ok(const wal_coex_mac_state *ms)
{
    const wal_coex_dev *d = dev();
    if (d == nullptr)
        return 0;
    if (d->coex_mode_byte == 3)
        return 1;
    const bool rec_le = ms != nullptr && (ms->req_flags & WAL_COEX_REQ_LE_AUDIO) != 0;
    return d->ocs_override != 0 && d->coex_policy_state != WAL_COEX_POLICY_CRIT_OCS &&
                   wal_coex_le_audio_active() == 0 && !rec_le
               ? 1u
               : 0u;
}

void wal_coex_dbg_byte_set(uint32_t v)
{
    wal_coex_policy_block *pb = wal_coex_policy_get();
    if (pb != nullptr)
        pb->dbg_byte = (uint8_t)v;
    (void)whal_coex_set_debug_flags(v);
}

void wal_coex_vdev_nop_all(void)
{
    wal_coex_dev *d = dev();
    if (d == nullptr)
        return;
    const wal_coex_vdev_list &sta = d->list[WAL_COEX_LIST_STA];
    for (uint32_t i = 0; i < sta.count && i < WAL_COEX_VDEV_RECS; i++) {
        const uint32_t idx = sta.idx[i];
        if (idx < WAL_COEX_VDEV_RECS && d->ops.coex_nop != nullptr)
            d->ops.coex_nop(d->vdev[idx].vdev_byte);
    }
    d->coex_flags |= WAL_COEX_CF_NOP;
}

void wal_coex_ocs_timer_init(void)
{
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl != nullptr)
        plat_timer_init(&ivl->coex_timer, wal_coex_ocs_timer_cb, 0);
}

void wal_coex_ocs_timer_start(void)
{
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl == nullptr)
        return;
    ivl->ocs_stim = WAL_COEX_OCS_TIMER_STIM;
    ivl->ocs_reason = WAL_COEX_OCS_TIMER_STIM;
    (void)wal_coex_timer_start(&ivl->coex_timer, 0, 0);
}

void wal_coex_ocs_timer_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_intvl_state *ivl = wal_coex_intvl_get();
    if (ivl == nullptr)
        return;
    ivl->bt_kind = WAL_COEX_OCS_TIMER_BT_KIND;
    const uint32_t m = wal_coex_mac();
    WAL_COEX_MNGR(ivl->ocs_stim, ivl->ocs_reason, m < 32 ? 1u << m : 0u);
}

uint32_t wal_coex_txbf_vdev_allowed(const wal_coex_vdev_rec *rec)
{
    const wal_coex_dev *d = dev();
    const wal_coex_bt_dev *bt = wal_coex_bt_dev_get();
    if (d == nullptr || rec == nullptr || !rec->valid || whal_coex_log_enable_get() == 0)
        return 0;
    if (rec->vdev_state != WAL_COEX_VS_UP && rec->vdev_state != WAL_COEX_VS_UP_PEERS)
        return 0;
    const uint32_t ps = d->coex_policy_state;
    const bool voice = bt != nullptr && bt->count[WAL_COEX_PROF_VOICE] != 0;
    const bool ocs_mode = ps == WAL_COEX_POLICY_OCS || ps == WAL_COEX_POLICY_CRIT_OCS || ps == WAL_COEX_POLICY_DYN_OCS;
    return d->txbf_always != 0 || !wal_coex_bt_active() || voice || ocs_mode ? 1u : 0u;
}

void wal_coex_txbf_update(void)
{
    const wal_coex_dev *d = dev();
    for (uint32_t i = 0; d != nullptr && i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++) {
        const wal_coex_vdev_rec &r = d->vdev[i];
        if (!r.valid || r.mac_id >= WAL_COEX_NUM_MACS)
            continue;
        wal_pdev *pdev = wal_soc_get_pdev(r.mac_id);
        wal_vdev *v = pdev != nullptr ? wal_vdev_get(pdev, r.vdev_byte) : nullptr;
        if (v != nullptr)
            wal_txbf_update_txbfee_filter(v, wal_coex_txbf_vdev_allowed(&r));
    }
}

uint32_t wal_coex_txbf_all_allowed(void)
{
    const wal_coex_dev *d = dev();
    for (uint32_t i = 0; d != nullptr && i < d->num_vdev_recs && i < WAL_COEX_VDEV_RECS; i++)
        if (d->vdev[i].valid && wal_coex_txbf_vdev_allowed(&d->vdev[i]) == 0)
            return 0;
    return 1;
}

void wal_coex_txbf_flags(uint32_t which, uint32_t value)
{
    wal_coex_dev *d = dev();
    if (d == nullptr || which > 1)
        return;
    uint8_t &b = which == 0 ? d->txbf_always : d->txbf2;
    const uint8_t v = (uint8_t)(value != 0 ? 1u : 0u);
    if (b == v)
        return;
    b = v;
    wal_coex_txbf_update();
}
