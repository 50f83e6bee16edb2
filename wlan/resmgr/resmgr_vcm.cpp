/*
 * The virtual-channel manager: per-MAC lists of virtual channels, their
 * pools, the lookups the resource manager and the off-channel scheduler
 * use, and the bookkeeping of home channels.
 *
 * resmgr_create builds the VCM once during module init on "WLAN RT0";
 * links come and go afterwards (virtual_channel.cpp).  When a MAC's count
 * of home channels changes, every virtual channel of the MAC gets its
 * channel-time percentage again, the dynamic scheduler restarts, and a
 * drop to one home channel tells the host that channel now has all the
 * time.  "WLAN RT0" only; no lock.
 */
#include "wlan/resmgr/resmgr_vcm.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/virtual_channel_arbiter.h"

#define VCM_LOG_MODULE 6u
#define VCM_LOG_INFO 3u

/* Sub-records of a virtual channel whose fields this layer does not read. */
#define RESMGR_VC_SUB_REC_BYTES 16u
#define RESMGR_VC_PS_REC_BYTES 16u

resmgr_vcm *resmgr_vcm_create(resmgr *rm, wlan_ctx *dev, uint32_t max_vdevs)
{
    auto *vcm = static_cast<resmgr_vcm *>(resmgr_alloc(sizeof(resmgr_vcm)));
    memset(vcm, 0, sizeof(*vcm));
    vcm->rm = rm;
    vcm->dev = dev;
    // A null dev or a dev_count of 0 still yields one MAC, and larger counts are capped at
    // WLAN_NUM_MACS, so lists has at least one entry.
    const uint32_t macs = dev != nullptr ? dev->dev_count : 1u;
    vcm->num_macs = macs == 0 ? 1u : macs < WLAN_NUM_MACS ? macs : WLAN_NUM_MACS;
    vcm->lists = static_cast<resmgr_vc_list *>(resmgr_alloc(sizeof(resmgr_vc_list) * vcm->num_macs));
    // The zeroed records are valid empty lists: head is null, so every walk ends at once, and
    // home_chan_count is 0.
    memset(vcm->lists, 0, sizeof(resmgr_vc_list) * vcm->num_macs);

    vcm->link_entries = max_vdevs + 10u;
    // Links scale with vdevs, virtual channels with the smaller of vdevs and three per MAC. With 2
    // MACs and 16 vdevs there are 26 link entries and min(6, 16) + 3 = 9 virtual channels; with 4
    // vdevs, 14 and 7.
    const uint32_t three_macs = 3u * vcm->num_macs;
    vcm->vc_entries = (three_macs < max_vdevs ? three_macs : max_vdevs) + 3u;
    vcm->link_pool = resmgr_pool_create(sizeof(resmgr_vc_link), vcm->link_entries);
    vcm->link_param_pool = resmgr_pool_create(sizeof(resmgr_vc_link_param), vcm->link_entries);
    vcm->link_chain_pool = resmgr_pool_create(4u, vcm->link_entries);
    vcm->link_chan_pool = resmgr_pool_create(sizeof(resmgr_vc_chan_param), vcm->link_entries);
    vcm->vc_pool = resmgr_pool_create(sizeof(virtual_chan), vcm->vc_entries);
    vcm->chan_param_pool = resmgr_pool_create(sizeof(resmgr_vc_chan_param), vcm->vc_entries);
    vcm->sub_rec_pool = resmgr_pool_create(RESMGR_VC_SUB_REC_BYTES, vcm->vc_entries);
    vcm->ps_rec_pool = resmgr_pool_create(RESMGR_VC_PS_REC_BYTES, vcm->vc_entries);

    for (uint32_t i = 0; i < vcm->num_macs; i++) {
        resmgr_vc_list *l = &vcm->lists[i];
        l->vcm = vcm;
        // The pools are fields of the VCM record itself, so this untyped pointer equals vcm.
        l->pools = vcm;
        l->mac_id = i;
        l->pdev = resmgr_mac_pdev(rm, i);
        l->cur_chain_count = 255;
    }
    return vcm;
}

resmgr_vcm *resmgr_vcm_get(resmgr *rm)
{
    return rm != nullptr ? rm->vcm : nullptr;
}

resmgr_vc_list *resmgr_vcm_list_of(resmgr_vcm *vcm, wal_pdev *pdev)
{
    if (vcm == nullptr || vcm->lists == nullptr)
        return nullptr;
    resmgr *rm = vcm->rm;
    int32_t mac;
    // With one scheduler every pdev, null included, resolves to list 0; the pdev argument is then
    // not looked at.
    if (resmgr_single_sched(rm))
        mac = 0;
    else
        mac = resmgr_pdev_to_mac(rm, pdev);
    // The sign is tested before the cast, so a pdev that maps to no MAC yields null instead of an
    // index outside lists.
    if (mac < 0 || (uint32_t)mac >= vcm->num_macs)
        return nullptr;
    resmgr_vc_list *l = &vcm->lists[mac];
    /* The WAL pdev of a MAC can attach after the VCM was built. */
    if (l->pdev == nullptr)
        l->pdev = resmgr_mac_pdev(rm, (uint32_t)mac);
    return l;
}

resmgr_vc_list *resmgr_vcm_find_vc(resmgr *rm, wal_pdev *pdev)
{
    return resmgr_vcm_list_of(resmgr_vcm_get(rm), pdev);
}

resmgr_chan virtual_chan_get_chan(const virtual_chan *vc)
{
    // A null vc returns the zeroed record, whose MHz is 0 and not RESMGR_CHAN_ANY.
    resmgr_chan c{};
    if (vc == nullptr)
        return c;
    // While the channel has 160 MHz links, the representative link's parameters describe it;
    // without such a link the virtual channel's own record is used.
    const resmgr_vc_chan_param &p = vc->link_160_cnt != 0 && vc->link_80M_80M_160M != nullptr
                                        ? *vc->link_80M_80M_160M->chan
                                        : vc->chan;
    c.chan_mhz = p.chan_mhz;
    c.band_center_freq2 = p.band_center_freq2;
    // The DFS bit comes from the virtual channel's flags, not from the parameter record chosen
    // above.
    c.flags = (vc->flags & VC_F_DFS) ? RESMGR_CHAN_F_DFS : 0u;
    return c;
}

virtual_chan *resmgr_vcm_find_vc_by_chan(resmgr_vc_list *list, const resmgr_chan *chan)
{
    if (list == nullptr || chan == nullptr || chan->chan_mhz == RESMGR_CHAN_ANY)
        return nullptr;
    for (virtual_chan *vc = list->head; vc != nullptr; vc = vc->next) {
        const resmgr_vc_chan_param *rep = &vc->chan;
        if (vc->link_160_cnt != 0) {
            /* Registration keeps the representative link of a channel with
             * 160 MHz links. */
            A_ASSERT(vc->link_80M_80M_160M != nullptr);
            rep = vc->link_80M_80M_160M->chan;
        }
        if (rep->chan_mhz != chan->chan_mhz)
            continue;
        // A zero second centre frequency on either side matches anything. A search for {5180, 0}
        // finds a stored {5180, 5775}, which resmgr_home_vc_of relies on when it knows only the
        // MHz. The PHY mode is read from the virtual channel's own record, even when rep is the
        // link's.
        if (chan->band_center_freq2 != 0 && rep->band_center_freq2 != 0 &&
            chan->band_center_freq2 != rep->band_center_freq2 && vc->chan.phy_mode != 30)
            continue;
        // dfs is 0 or 1 to compare directly with the masked bit 0. A caller that does not know the
        // mark has to search once with each value.
        const uint32_t dfs = (vc->flags & VC_F_DFS) ? 1u : 0u;
        if ((chan->flags & RESMGR_CHAN_F_DFS) != dfs)
            continue;
        // The first match in list order wins.
        return vc;
    }
    return nullptr;
}

uint32_t resmgr_vcm_get_home_vcs(resmgr_vc_list *list, virtual_chan **out, uint32_t max)
{
    uint32_t n = 0;
    if (list == nullptr)
        return 0;
    for (virtual_chan *vc = list->head; vc != nullptr; vc = vc->next) {
        if (!(vc->flags & VC_F_HOME))
            continue;
        // Counting goes on once out is full or when it is null, so a null out just counts; a
        // caller must limit its reads to the smaller of max and the result.
        if (out != nullptr && n < max)
            out[n] = vc;
        n++;
    }
    return n;
}

static uint32_t vc_list_link_info(const resmgr_vc_list *list, resmgr_chan *out, uint32_t max)
{
    uint32_t n = 0;
    for (const virtual_chan *vc = list->head; vc != nullptr; vc = vc->next) {
        if (!(vc->flags & VC_F_HOME))
            continue;
        if (out != nullptr && n < max) {
            // MHz and second frequency come from the virtual channel's own record, also when it
            // has 160 MHz links, unlike virtual_chan_get_chan.
            out[n].chan_mhz = vc->chan.chan_mhz;
            out[n].band_center_freq2 = vc->chan.band_center_freq2;
            out[n].flags = (vc->flags & VC_F_DFS) ? 1u : 0u;
        }
        n++;
    }
    return n;
}

uint32_t resmgr_vcm_get_link_info(resmgr *rm, wal_pdev *pdev, resmgr_chan *out, uint32_t max)
{
    resmgr_vc_list *list = resmgr_vcm_find_vc(rm, pdev);
    return list != nullptr ? vc_list_link_info(list, out, max) : 0u;
}

uint32_t resmgr_vcm_home_chan_count(resmgr *rm, wal_pdev *pdev)
{
    // This reads the counter kept by resmgr_vc_update_home_chan_info, whereas
    // resmgr_vcm_get_home_vcs counts the VC_F_HOME flags.
    resmgr_vc_list *list = resmgr_vcm_find_vc(rm, pdev);
    return list != nullptr ? list->home_chan_count : 0u;
}

void resmgr_vcm_set_current(resmgr_vc_list *list, virtual_chan *vc)
{
    if (list == nullptr)
        return;
    list->cur_vc = vc;
    // Only the arriving channel's flag is cleared; the one it replaces keeps its flags.
    if (vc != nullptr)
        vc->flags &= (uint16_t)~VC_F_SWITCH_PENDING;
}

void resmgr_vc_update_chan_time_pct(resmgr_vc_list *list)
{
    if (list == nullptr || list->vcm == nullptr)
        return;
    resmgr *rm = list->vcm->rm;
    if (rm == nullptr || rm->cfg == nullptr)
        return;
    const resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm, list->pdev);
    for (virtual_chan *vc = list->head; vc != nullptr; vc = vc->next) {
        uint32_t pct;
        // The case depends on the MAC's count, not on the channel: with one home channel, non-home
        // entries of the list get the single-home quota too. Any other count, 0 included, takes
        // the dual-home branch.
        if (list->home_chan_count == 1) {
            pct = rm->cfg->single_home_quota;
        } else {
            pct = rm->cfg->dual_home_quota;
            if (ds != nullptr) {
                const uint32_t dfs = (vc->flags & VC_F_DFS) ? 1u : 0u;
                for (uint32_t i = 0; i < 2; i++) {
                    // A scheduler quota of 0 means the slot has none. Otherwise MHz, second
                    // frequency and DFS mark must all be equal, with no zero wildcard. If slot 1
                    // holds quota 70 for this channel, pct becomes 70 in place of dual_home_quota.
                    if (ds->stats[i].quota != 0 && ds->chan[i].chan_mhz == vc->chan.chan_mhz &&
                        ds->chan[i].band_center_freq2 == vc->chan.band_center_freq2 && ds->chan[i].dfs == dfs) {
                        pct = ds->stats[i].quota;
                        break;
                    }
                }
            }
        }
        vc->req_chan_time = pct;
        WLAN_LOG(VCM_LOG_MODULE, VCM_LOG_INFO, "RESMGR_OCS_REQ_QUOTA_STATS chan_mhz = %d req_chan_time/latency = 0x%x",
                 vc->chan.chan_mhz, pct);
    }
    // Runs once after the loop, so the recalculation sees the new percentage of every channel.
    resmgr_chreq_recalc_quota(rm, list->pdev);
}

void resmgr_vc_update_home_chan_info(resmgr_vc_list *list, uint32_t up)
{
    if (list == nullptr || list->vcm == nullptr)
        return;
    resmgr *rm = list->vcm->rm;
    // Kept to recognise a decrement that changed nothing because the count was already 0.
    const uint32_t before = list->home_chan_count;
    if (up)
        list->home_chan_count++;
    else if (list->home_chan_count != 0)
        list->home_chan_count--;
    WLAN_LOG(VCM_LOG_MODULE, VCM_LOG_INFO,
             "RESMGR_VC_UPDATE_HOME_CHAN_INFO: mac_id = %d virtual_chan_count = 0x%x home_chan_count = 0x%x",
             list->mac_id, list->vc_count, list->home_chan_count);
    // Must follow the count change, since the percentages are chosen by home_chan_count.
    resmgr_vc_update_chan_time_pct(list);
    resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm, list->pdev);
    if (ds != nullptr)
        resmgr_dyn_sch_restart(ds);
    // Only a real drop to one goes on: 2 to 1 sends the event, while 0 to 1 (up), 1 to 0 and 0 to
    // 0 return here.
    if (up || before == list->home_chan_count || list->home_chan_count != 1)
        return;
    resmgr_chan home[2];
    // The walk goes by VC_F_HOME, so the channel going away must have lost that flag before this
    // call; otherwise it is counted and, if earlier in the list, reported as the remaining one.
    const uint32_t n = vc_list_link_info(list, home, 2);
    if (n != 1)
        WLAN_LOG(VCM_LOG_MODULE, VCM_LOG_INFO,
                 "RESMGR_VC_UPDATE_HOME_CHAN_INFO: mac_id = %d, here should be only 1 home channel.", list->mac_id);
    // With no flagged channel home[0] was never filled, so it must not be read. With more than
    // one, the first in list order is reported.
    if (n == 0)
        return;
    resmgr_ch_param e{home[0].chan_mhz, 0, rm->cfg != nullptr ? rm->cfg->single_home_quota : 100u};
    resmgr_send_channel_quota_changed_event_to_host(&e, 1, RESMGR_QUOTA_EVT_SINGLE_HOME);
}
