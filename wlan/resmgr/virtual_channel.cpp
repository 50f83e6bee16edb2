/*
 * Resource-manager links and the virtual channels they share.
 *
 * vdev start, scan and the offloads create a link with their channel
 * parameters (resmgr_vc_link_create); the link is registered on the
 * virtual channel of its channel on its MAC, created on first use.  A
 * non-ephemeral link makes the channel a home channel, which is programmed
 * into WAL unless the link asks otherwise.  Update and delete re-arbitrate
 * or move the link; the last link of a channel frees it, after the
 * off-channel scheduler has dropped its references.
 *
 * "WLAN RT0" only; no lock.  What must never fail: a refused or
 * unsatisfiable link leaves every list and counter as it was, and a
 * virtual channel that goes away first answers its pending completions
 * (with failure), so nobody waits for ever and no timer outlives it.
 */
#include "wlan/resmgr/virtual_channel.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_vcm.h"
#include "wlan/resmgr/virtual_channel_arbiter.h"
#include "wlan/wlan_dev.h"

#define VC_LOG_MODULE 6u
#define VC_LOG_INFO 3u
#define VC_LOG_ERR 1u

#define VC_TIMER_SLOT_INIT 8u
#define VC_CHAIN_WORD_INIT 0xFF00u
#define VC_CHAIN_NONE 255u

uint8_t g_resmgr_vc_scan_busy;

namespace {

struct vc_ps_rec {
    void *ctx;
    uint32_t rsvd[3];
};

bool vc_phymode_is_160(uint32_t m)
{
    return m == 14 || m == 15 || m == 19 || m == 20 || m == 27 || m == 28;
}

bool vc_chan_acceptable(const resmgr_vc_chan_param *c)
{
    return c != nullptr && c->chan_mhz != 0 && c->phy_mode <= RESMGR_VC_PHYMODE_MAX;
}

resmgr_chan vc_key_of(const resmgr_vc_chan_param *c)
{
    resmgr_chan k{};
    k.chan_mhz = c->chan_mhz;
    k.band_center_freq2 = c->band_center_freq2;
    k.flags = (c->chan_flags & RESMGR_VC_CHAN_F_DFS) ? RESMGR_CHAN_F_DFS : 0u;
    return k;
}

bool link_is_ephemeral(const resmgr_vc_link *l)
{
    return (l->link_flags & RESMGR_LINK_EPHEMERAL_MASK) != 0;
}

void vc_free_rec(pool_mgr_pool *pool, void *rec)
{
    if (pool != nullptr && rec != nullptr)
        pool_mgr_free_to_pool(pool, rec);
}

void vc_timer1_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *vc = reinterpret_cast<virtual_chan *>((uintptr_t)arg);
    resmgr_vc_op_cb cb = vc->cb1;
    void *cb_arg = vc->cb1_arg;
    vc->cb1 = nullptr;
    vc->cb1_arg = nullptr;
    if (cb != nullptr)
        cb(vc, cb_arg, vc->cb1_status);
}

void vc_timer2_fn(cmnos_timer *t, uint32_t arg)
{
    (void)t;
    auto *vc = reinterpret_cast<virtual_chan *>((uintptr_t)arg);
    resmgr_vc_op_cb cb = vc->cb2;
    void *cb_arg = vc->cb2_arg;
    vc->cb2 = nullptr;
    vc->cb2_arg = nullptr;
    if (cb != nullptr)
        cb(nullptr, cb_arg, vc->cb1_status);
}

/* The virtual channel is losing its home role or going away: whoever waits
 * on it hears failure now rather than from a timer that may outlive it. */
void vc_fail_pending(virtual_chan *vc)
{
    cmnos_timer_disarm(&vc->timer1);
    cmnos_timer_disarm(&vc->timer2);
    resmgr_vc_op_cb cb1 = vc->cb1;
    void *a1 = vc->cb1_arg;
    resmgr_vc_op_cb cb2 = vc->cb2;
    void *a2 = vc->cb2_arg;
    vc->cb1 = nullptr;
    vc->cb1_arg = nullptr;
    vc->cb2 = nullptr;
    vc->cb2_arg = nullptr;
    vc->cb1_status = -1;
    if (cb1 != nullptr)
        cb1(vc, a1, -1);
    if (cb2 != nullptr)
        cb2(nullptr, a2, -1);
}

void vc_init_timers(virtual_chan *vc)
{
    cmnos_timer_init(&vc->timer1);
    cmnos_timer_setfn(&vc->timer1, vc_timer1_fn, (uint32_t)(uintptr_t)vc);
    cmnos_timer_init(&vc->timer2);
    cmnos_timer_setfn(&vc->timer2, vc_timer2_fn, (uint32_t)(uintptr_t)vc);
}

virtual_chan *vc_create(resmgr_vcm *vcm, const resmgr_vc_link *link)
{
    auto *vc = static_cast<virtual_chan *>(_pool_alloc(vcm->vc_pool));
    if (vc == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    memset(vc, 0, sizeof(*vc));
    vc->sub_rec = _pool_alloc(vcm->sub_rec_pool);
    vc->param2 = static_cast<resmgr_vc_chan_param *>(_pool_alloc(vcm->chan_param_pool));
    if (vc->sub_rec == nullptr || vc->param2 == nullptr)
        cmnos_error_trace_record();
    if (vc->sub_rec != nullptr)
        memset(vc->sub_rec, 0, 16);
    if (vc->param2 != nullptr)
        memset(vc->param2, 0, sizeof(*vc->param2));
    vc->chan = *link->chan;
    vc->home_chan = *link->chan;
    vc->max_phy_mode = link->chan->phy_mode;
    vc->max_bandwidth = link->chan->max_bandwidth;
    vc->chain_word = VC_CHAIN_WORD_INIT;
    vc->chain_count = VC_CHAIN_NONE;
    vc->timer1_slot = VC_TIMER_SLOT_INIT;
    vc->flags = VC_F_SWITCH_PENDING;
    if (link->chan->chan_flags & RESMGR_VC_CHAN_F_DFS)
        vc->flags |= VC_F_DFS;
    vc_init_timers(vc);
    return vc;
}

void vc_free(resmgr_vcm *vcm, virtual_chan *vc)
{
    cmnos_timer_disarm(&vc->timer1);
    cmnos_timer_disarm(&vc->timer2);
    vc_free_rec(vcm->sub_rec_pool, vc->sub_rec);
    vc_free_rec(vcm->chan_param_pool, vc->param2);
    vc_free_rec(vcm->ps_rec_pool, vc->ps_ctx);
    vc_free_rec(vcm->vc_pool, vc);
}

void vc_list_append(resmgr_vc_list *list, virtual_chan *vc)
{
    vc->next = nullptr;
    vc->list = list;
    if (list->tail != nullptr)
        list->tail->next = vc;
    else
        list->head = vc;
    list->tail = vc;
    list->vc_count++;
}

void vc_list_remove(resmgr_vc_list *list, virtual_chan *vc)
{
    virtual_chan *prev = nullptr;
    for (virtual_chan *p = list->head; p != nullptr; prev = p, p = p->next) {
        if (p != vc)
            continue;
        if (prev != nullptr)
            prev->next = p->next;
        else
            list->head = p->next;
        if (list->tail == p)
            list->tail = prev;
        list->vc_count--;
        vc->next = nullptr;
        return;
    }
}

/* RESMGR_VC_INIT_HOME_CHAN */
void vc_init_home(resmgr_vcm *vcm, virtual_chan *vc, const resmgr_vc_link *link)
{
    vc->flags |= VC_F_HOME;
    if (link->link_flags & RESMGR_LINK_F_NO_PROG) {
        vc->flags |= VC_F_HOME_NO_PROG;
    } else {
        vc->flags |= VC_F_SWITCH_PENDING;
        vc->home_chan = vc->chan;
        resmgr_vc_program_home(vc, 1);
    }
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO, "RESMGR_VC_INIT_HOME_CHAN: chan_mhz = %d", vc->chan.chan_mhz);
    vc_init_timers(vc);
    if (link->ps_ctx != nullptr && vc->ps_ctx == nullptr) {
        auto *ps = static_cast<vc_ps_rec *>(_pool_alloc(vcm->ps_rec_pool));
        if (ps == nullptr) {
            cmnos_error_trace_record();
        } else {
            memset(ps, 0, sizeof(*ps));
            ps->ctx = link->ps_ctx;
            vc->ps_ctx = ps;
        }
    }
}

void vc_remove_home(resmgr_vcm *vcm, virtual_chan *vc)
{
    if (!(vc->flags & VC_F_HOME_NO_PROG)) {
        resmgr_vc_program_home(vc, 0);
        vc->flags &= (uint16_t)~(VC_F_HOME | VC_F_PROG_REFRESHED);
    } else {
        vc->flags &= (uint16_t)~(VC_F_HOME | VC_F_HOME_NO_PROG);
    }
    cmnos_timer_disarm(&vc->timer1);
    cmnos_timer_disarm(&vc->timer2);
    vc_free_rec(vcm->ps_rec_pool, vc->ps_ctx);
    vc->ps_ctx = nullptr;
    if (vc->smps != nullptr) {
        STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(vc->smps);
        vc->smps = nullptr;
    }
}

void vc_create_smps(virtual_chan *vc, const resmgr_vc_link *link)
{
    wlan_smps_vc_params p{};
    p.cfg = link->smps_cfg;
    p.state = 3;
    p.mask_word[0] = p.mask_word[1] = p.mask_word[2] = 0x00FF00FFu;
    p.timeout = 20;
    p.magic = WLAN_SMPS_VC_MAGIC;
    p.chain_word[0] = p.chain_word[1] = p.chain_word[2] = 0x0F0F;
    p.event_cb = wlan_smps_vdev_event;
    p.compl_cb = wlan_smps_vdev_event_compl;
    p.vc = vc;
    vc->smps = wlan_smps_virtual_chan_create(&p);
}

void vc_count_link(virtual_chan *vc, const resmgr_vc_link *l, int dir)
{
    vc->link_count = (uint8_t)(vc->link_count + dir);
    if (link_is_ephemeral(l))
        vc->ephemeral_link_count = (uint8_t)(vc->ephemeral_link_count + dir);
    if (l->link_flags & RESMGR_LINK_F_160)
        vc->link_160_cnt = (uint8_t)(vc->link_160_cnt + dir);
    else
        vc->no_160_link_cnt = (uint8_t)(vc->no_160_link_cnt + dir);
}

/* The representative 160 MHz link: kept whenever 160 MHz links exist. */
void vc_pick_160(virtual_chan *vc)
{
    vc->link_80M_80M_160M = nullptr;
    for (resmgr_vc_link *l = vc->link_head; l != nullptr; l = l->next)
        if (l->link_flags & RESMGR_LINK_F_160) {
            vc->link_80M_80M_160M = l;
            return;
        }
}

/* RESMGR_VC_REGISTER_LINK: false (nothing changed) when no virtual channel
 * is free for a new channel. */
bool vc_register(resmgr_vcm *vcm, resmgr_vc_list *list, resmgr_vc_link *link)
{
    const resmgr_chan key = vc_key_of(link->chan);
    virtual_chan *vc = resmgr_vcm_find_vc_by_chan(list, &key);
    if (vc == nullptr) {
        vc = vc_create(vcm, link);
        if (vc == nullptr)
            return false;
        vc_list_append(list, vc);
    }
    link->vc = vc;
    if (!link_is_ephemeral(link) && !(vc->flags & VC_F_HOME)) {
        vc_init_home(vcm, vc, link);
        resmgr_vc_update_home_chan_info(list, 1);
    }
    if (link->ps_ctx != nullptr && vc->smps == nullptr)
        vc_create_smps(vc, link);
    link->next = nullptr;
    if (vc->link_tail != nullptr)
        vc->link_tail->next = link;
    else
        vc->link_head = link;
    vc->link_tail = link;
    vc_count_link(vc, link, 1);
    vc_pick_160(vc);
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_ADD_LINK ch_mhz = %d phy_mode = %d link_flags = 0x%x link_valid_attr = 0x%x no_160_link_cnt = %d "
             "160_link_cnt = %d vc = 0x%x link = 0x%x",
             link->chan->chan_mhz, link->chan->phy_mode, link->link_flags, link->link_valid_attr,
             vc->no_160_link_cnt, vc->link_160_cnt, vc, link);
    resmgr_vc_arbitrate(vcm->rm, vc, 0);
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_VC_REGISTER_LINK: chan_mhz = %d link_count = %d ephemeral_link_count = %d is_home_chan = %d "
             "link_flags = 0x%x link_valid_attr = 0x%x",
             vc->chan.chan_mhz, vc->link_count, vc->ephemeral_link_count, (vc->flags & VC_F_HOME) ? 1u : 0u,
             link->link_flags, link->link_valid_attr);
    return true;
}

/* RESMGR_VC_UNREGISTER_LINK */
void vc_unregister(resmgr_vcm *vcm, resmgr_vc_link *link)
{
    virtual_chan *vc = link->vc;
    if (vc == nullptr)
        return;
    resmgr_vc_list *list = vc->list;
    resmgr_vc_link *prev = nullptr;
    bool found = false;
    for (resmgr_vc_link *p = vc->link_head; p != nullptr; prev = p, p = p->next) {
        if (p != link)
            continue;
        if (prev != nullptr)
            prev->next = p->next;
        else
            vc->link_head = p->next;
        if (vc->link_tail == p)
            vc->link_tail = prev;
        found = true;
        break;
    }
    link->vc = nullptr;
    link->next = nullptr;
    if (!found) {
        cmnos_error_trace_record();
        return;
    }
    vc_count_link(vc, link, -1);
    if (vc->pending_link == link)
        vc->pending_link = nullptr;
    vc_pick_160(vc);
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_RMV_LINK ch_mhz = %d phy_mode = %d link_flags = 0x%x link_valid_attr = 0x%x no_160_link_cnt = %d "
             "160_link_cnt = %d",
             link->chan->chan_mhz, link->chan->phy_mode, link->link_flags, link->link_valid_attr,
             vc->no_160_link_cnt, vc->link_160_cnt);
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_VC_UNREGISTER_LINK: chan_mhz = %d link_count = %d ephemeral_link_count = %d is_home_chan = %d",
             vc->chan.chan_mhz, vc->link_count, vc->ephemeral_link_count, (vc->flags & VC_F_HOME) ? 1u : 0u);

    if (vc->link_count != 0) {
        if ((vc->flags & VC_F_HOME) && vc->link_count == vc->ephemeral_link_count) {
            vc_remove_home(vcm, vc);
            resmgr_vc_update_home_chan_info(list, 0);
            vc_fail_pending(vc);
        }
        resmgr_vc_arbitrate(vcm->rm, vc, 1);
        return;
    }

    vc_list_remove(list, vc);
    if (vc->flags & VC_F_HOME) {
        vc_remove_home(vcm, vc);
        resmgr_vc_update_home_chan_info(list, 0);
    } else if (vc->smps != nullptr) {
        STA_SMPS_DELETE_VIRTUAL_CHAN_INSTANCE(vc->smps);
        vc->smps = nullptr;
    }
    vc_fail_pending(vc);
    if (list->cur_vc == vc)
        list->cur_vc = nullptr;
    if (vc->link_count == 0 && vc->ephemeral_link_count == 0 && vc->link_160_cnt == 0 && vc->no_160_link_cnt == 0) {
        resmgr *rm = vcm->rm;
        if (rm != nullptr && rm->ocm != nullptr)
            for (uint32_t i = 0; i < WLAN_NUM_MACS; i++)
                if (rm->ocm->ocs[i] != nullptr)
                    resmgr_ocs_vc_freed(rm->ocm->ocs[i], vc);
        vc_free(vcm, vc);
    }
}

void link_free(resmgr_vcm *vcm, resmgr_vc_link *link)
{
    vc_free_rec(vcm->link_chan_pool, link->chan);
    vc_free_rec(vcm->link_chain_pool, link->chain);
    vc_free_rec(vcm->link_param_pool, link->param);
    vc_free_rec(vcm->link_pool, link);
}

resmgr_vcm *link_vcm(resmgr *rm)
{
    return rm != nullptr ? rm->vcm : nullptr;
}

}  // namespace

bool resmgr_vc_link_is_160(const wlan_ctx *dev, wal_pdev *pdev, const resmgr_vc_chan_param *chan)
{
    if (chan == nullptr || !vc_phymode_is_160(chan->phy_mode))
        return false;
    const wlan_pdev *wp = dev != nullptr ? wlan_pdev_find_by_wal(dev, pdev) : nullptr;
    if (wp == nullptr)
        return true;
    const uint32_t mhz = chan->chan_mhz;
    const bool band1 = (mhz >= 4900 && mhz <= 5920) || (mhz >= 5925 && mhz <= 7125);
    const uint32_t band_bit = band1 ? 0x2u : 0x1u;
    return !((wp->band_cap & band_bit) && wp->native_160 > 2);
}

resmgr_vc_link *resmgr_vc_link_create(resmgr_vcm *vcm, uint32_t owner_id, const resmgr_vc_link_param *param,
                                      void *cb_arg, const resmgr_vc_link_attr *attr)
{
    if (vcm == nullptr || param == nullptr || attr == nullptr || attr->chan == nullptr || attr->chan->chan_mhz == 0)
        return nullptr;
    if (attr->chan->phy_mode > RESMGR_VC_PHYMODE_MAX) {
        WLAN_LOG(VC_LOG_MODULE, VC_LOG_ERR, "RESMGR_LINK_CREATE invalid phy_mode = %d ch_mhz = %d",
                 attr->chan->phy_mode, attr->chan->chan_mhz);
        return nullptr;
    }
    resmgr_vc_list *list = resmgr_vcm_list_of(vcm, param->pdev);
    if (list == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    auto *link = static_cast<resmgr_vc_link *>(_pool_alloc(vcm->link_pool));
    auto *lp = static_cast<resmgr_vc_link_param *>(_pool_alloc(vcm->link_param_pool));
    auto *chain = static_cast<uint8_t *>(_pool_alloc(vcm->link_chain_pool));
    auto *chan = static_cast<resmgr_vc_chan_param *>(_pool_alloc(vcm->link_chan_pool));
    if (link == nullptr || lp == nullptr || chain == nullptr || chan == nullptr) {
        cmnos_error_trace_record();
        vc_free_rec(vcm->link_pool, link);
        vc_free_rec(vcm->link_param_pool, lp);
        vc_free_rec(vcm->link_chain_pool, chain);
        vc_free_rec(vcm->link_chan_pool, chan);
        return nullptr;
    }
    memset(link, 0, sizeof(*link));
    *lp = *param;
    *chan = *attr->chan;
    *chain = attr->chain_count;
    link->param = lp;
    link->chan = chan;
    link->chain = chain;
    link->owner_id = owner_id;
    link->cb_arg = cb_arg;
    link->latency = attr->latency_us;
    link->switch_out_us = attr->switch_out_us;
    link->link_valid_attr = attr->valid_attr;
    link->ps_ctx = attr->ps_ctx;
    link->smps_cfg = attr->smps_cfg;

    const uint32_t o = attr->options;
    uint32_t f = 0;
    if (o & RESMGR_VC_ATTR_VALID)
        f |= RESMGR_LINK_F_VALID;
    if (o & RESMGR_VC_ATTR_LEAVE_EXTRA)
        f |= RESMGR_LINK_F_LEAVE_EXTRA;
    if (o & RESMGR_VC_ATTR_SCAN) {
        f |= RESMGR_LINK_F_SCAN;
        if (g_resmgr_vc_scan_busy)
            f |= RESMGR_LINK_F_BUSY;
    }
    if (o & RESMGR_VC_ATTR_DYN_SMPS)
        f |= RESMGR_LINK_F_DYN_SMPS;
    if (o & RESMGR_VC_ATTR_EPHEMERAL)
        f |= RESMGR_LINK_F_EPHEMERAL;
    if ((o & RESMGR_VC_ATTR_NO_PROG) && !(f & RESMGR_LINK_EPHEMERAL_MASK))
        f |= RESMGR_LINK_F_NO_PROG;
    if (resmgr_vc_link_is_160(vcm->dev, list->pdev, chan))
        f |= RESMGR_LINK_F_160;
    if (o & RESMGR_VC_ATTR_BUSY)
        f |= RESMGR_LINK_F_BUSY;
    link->link_flags = f;

    if (!vc_register(vcm, list, link)) {
        link_free(vcm, link);
        return nullptr;
    }
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO,
             "RESMGR_LINK_CREATE link_pointer = 0x%x link_flags = 0x%x ch_mhz = %d phy_mode = %d "
             "band_center_freq1 = %d band_center_freq2 = %d",
             link, link->link_flags, chan->chan_mhz, chan->phy_mode, chan->band_center_freq1,
             chan->band_center_freq2);
    return link;
}

void resmgr_vc_link_delete(resmgr *rm, resmgr_vc_link *link)
{
    resmgr_vcm *vcm = link_vcm(rm);
    if (vcm == nullptr || link == nullptr)
        return;
    const uint32_t mac = link->vc != nullptr && link->vc->list != nullptr ? link->vc->list->mac_id : 0u;
    WLAN_LOG(VC_LOG_MODULE, VC_LOG_INFO, "RESMGR_LINK_DELETE  Link Pointer = 0x%x mac_id = 0x%x", link, mac);
    vc_unregister(vcm, link);
    link_free(vcm, link);
}

uint32_t resmgr_vc_link_update(resmgr *rm, resmgr_vc_link *link, const resmgr_vc_link_attr *attr)
{
    resmgr_vcm *vcm = link_vcm(rm);
    if (vcm == nullptr || link == nullptr || attr == nullptr)
        return 14;
    if (attr->chan != nullptr && !vc_chan_acceptable(attr->chan))
        return 14;
    const uint32_t mask = attr->update_mask;
    const uint32_t o = attr->options;
    virtual_chan *vc = link->vc;
    if (mask & RESMGR_VC_UPD_NO_PROG) {
        if (o & RESMGR_VC_ATTR_NO_PROG) {
            link->link_flags |= RESMGR_LINK_F_NO_PROG;
            return 0;
        }
        link->link_flags &= ~RESMGR_LINK_F_NO_PROG;
        if (vc != nullptr && (vc->flags & VC_F_HOME) && (vc->flags & VC_F_HOME_NO_PROG)) {
            vc->flags = (uint16_t)((vc->flags & ~VC_F_HOME_NO_PROG) | VC_F_SWITCH_PENDING);
            vc->home_chan = vc->chan;
            resmgr_vc_program_home(vc, 1);
        }
    }
    auto set_flag = [link](bool on, uint32_t flag) {
        if (on)
            link->link_flags |= flag;
        else
            link->link_flags &= ~flag;
    };
    if (mask & RESMGR_VC_UPD_LEAVE_EXTRA)
        set_flag(o & RESMGR_VC_ATTR_LEAVE_EXTRA, RESMGR_LINK_F_LEAVE_EXTRA);
    if (mask & RESMGR_VC_UPD_DYN_SMPS)
        set_flag(o & RESMGR_VC_ATTR_DYN_SMPS, RESMGR_LINK_F_DYN_SMPS);
    if (mask & RESMGR_VC_UPD_SWITCH_OUT)
        link->switch_out_us = attr->switch_out_us;
    if (mask & RESMGR_VC_UPD_LATENCY)
        link->latency = attr->latency_us;
    if (mask & RESMGR_VC_UPD_F10)
        set_flag(o & RESMGR_VC_ATTR_F10, RESMGR_LINK_F_F10);
    if (mask & RESMGR_VC_UPD_CHAIN)
        *link->chain = attr->chain_count;
    if (mask & RESMGR_VC_UPD_F200)
        link->link_flags |= RESMGR_LINK_F_F200;

    const uint16_t old_mhz = link->chan->chan_mhz;
    if (attr->chan != nullptr)
        *link->chan = *attr->chan;
    resmgr_vc_list *list = vc != nullptr ? vc->list : resmgr_vcm_list_of(vcm, link->param->pdev);
    const bool is_160 = resmgr_vc_link_is_160(vcm->dev, list != nullptr ? list->pdev : nullptr, link->chan);
    if (is_160 != ((link->link_flags & RESMGR_LINK_F_160) != 0)) {
        if (vc != nullptr)
            vc_count_link(vc, link, -1);
        set_flag(is_160, RESMGR_LINK_F_160);
        if (vc != nullptr) {
            vc_count_link(vc, link, 1);
            vc_pick_160(vc);
        }
    }
    if (vc != nullptr && link->chan->chan_mhz == old_mhz) {
        resmgr_vc_arbitrate(rm, vc, (mask & RESMGR_VC_UPD_DYN_SMPS) ? 1u : 0u);
        return 0;
    }
    vc_unregister(vcm, link);
    if (list == nullptr || !vc_register(vcm, list, link))
        return 2;
    return 0;
}

void resmgr_vc_link_set_valid(resmgr *rm, resmgr_vc_link *link)
{
    if (link == nullptr)
        return;
    link->link_flags |= RESMGR_LINK_F_VALID;
    resmgr_vc_arbitrate(rm, link->vc, 1);
}

void resmgr_vc_link_set_smps_valid(resmgr *rm, resmgr_vc_link *link)
{
    if (link == nullptr)
        return;
    link->link_valid_attr |= 0x1u;
    resmgr_vc_link_set_valid(rm, link);
}

void virtual_chan_set_op_cb(virtual_chan *vc, uint32_t which, resmgr_vc_op_cb cb, void *arg)
{
    if (vc == nullptr)
        return;
    if (which == 1) {
        vc->cb1 = cb;
        vc->cb1_arg = arg;
    } else if (which == 2) {
        vc->cb2 = cb;
        vc->cb2_arg = arg;
    }
}

void virtual_chan_complete_op1(virtual_chan *vc, resmgr_vc_list *list, int32_t status)
{
    if (vc == nullptr || list == nullptr || !(vc->flags & VC_F_HOME))
        return;
    bool listed = false;
    for (virtual_chan *p = list->head; p != nullptr; p = p->next)
        listed = listed || p == vc;
    if (!listed)
        return;
    cmnos_timer_disarm(&vc->timer1);
    vc->cb1_status = status != 0 ? -1 : 0;
    if (vc->cb1 != nullptr)
        cmnos_timer_arm(&vc->timer1, 0, 0);
}

void virtual_chan_complete_op2(virtual_chan *vc, int32_t status)
{
    if (vc == nullptr)
        return;
    cmnos_timer_disarm(&vc->timer2);
    resmgr_vc_op_cb cb = vc->cb2;
    void *arg = vc->cb2_arg;
    vc->cb2 = nullptr;
    vc->cb2_arg = nullptr;
    if (cb != nullptr)
        cb(nullptr, arg, status != 0 ? -1 : 0);
}
