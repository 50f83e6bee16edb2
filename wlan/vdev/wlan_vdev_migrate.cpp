/*
 * vdev migration between MACs.
 *
 * wlan_vdev_migrate runs on "WLAN RT0", called by vdev down (and by
 * tests).  In order: every MAC votes awake; the common MAC of the selected
 * vdevs is found and the move checked (a refusal touches no vdev and takes
 * the votes back); event 18; software beacon miss is held on the old MAC's
 * vdevs; the WAL's pre-migration.  Then per vdev in id order: its arbiter
 * client word and its arbiter clients move, its MAC id changes, the WAL
 * vdev moves, a station's CCE super rules move to the new MAC, an up
 * vdev's up count moves, a started AP's TBTT placement is redone on both
 * MACs, its peers record the new MAC.  Last: the beacon timers of both MACs
 * are re-timed, the WAL's post-migration runs, beacon miss is released on
 * the vdevs that held it, the votes go back to 0 and event 19 ends it.
 *
 * A started station's host WMM parameters are programmed again on the new
 * MAC; a started access point's receive-filter type (user 2) and a 6 GHz
 * station's before it is up (user 1) move with it.
 *
 * A multi-link vdev's peers (but the AP's own entry and peers being
 * deleted) have the hardware link id of their link record changed to the
 * new MAC's before the WAL vdev moves.  An up station, once moved, sends
 * the host its TSF report (timestamp action 4); a started IBSS hands its
 * WAL vdev its TBTT block again.
 *
 * A vdev in a FILS discovery mode (ctrl_flags2 bits 14-15) switches the
 * WAL vdev's FILS period off before the move, and a started access point
 * gives the new pdev its period again; an up station that is its MAC's
 * AST vdev (WAL vdev parameter 27) gives the role back on the old pdev,
 * asks for it on the new one and keeps the flag as the WAL grants it.
 * A started station still detecting its transmitted BSS moves its
 * receive-filter contribution 0x200 and has both MACs' TBTT placement
 * redone.  Each super rule a station owns in the old pdev's
 * classification context moves to the new pdev's through the WAL's
 * super-rule module, which releases it on the old MAC and programs it on
 * the new one.
 */
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_migrate_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_fils.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_migrate.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_wmm.h"

#define MIGRATE_LOG_MODULE 21u
#define MIGRATE_LOG_INFO 1u

/* A peer whose flag byte has this bit (being deleted) keeps its MAC id. */
#define MIGRATE_PEER_SKIP 0x2u
/* The sub-mode whose up vdevs beacon like an AP. */
#define MIGRATE_BEACON_SUBMODE 6u
/* Receive-filter type users: a started access point, a 6 GHz station
 * before it is up, a station detecting its transmitted BSS. */
#define MIGRATE_RXF_AP 0x2u
#define MIGRATE_RXF_6G 0x1u
/* A station's non-transmitted BSS detection. */
#define MIGRATE_RXF_MBSSID WLAN_VDEV_RXF_MBSSID
#define MIGRATE_6G_LO 5925u
#define MIGRATE_6G_HI 7125u
/* The TSF timestamp action of an up station that moved: its TSF report
 * with the timers. */
#define MIGRATE_TSF_ACTION 4u

static const wlan_vdev_migrate_ops k_default_ops = {wal_vdev_pre_migrate, wal_vdev_migrate, wal_vdev_post_migrate};
static wlan_vdev_migrate_ops g_ops = k_default_ops;

void wlan_vdev_migrate_ops_set(const wlan_vdev_migrate_ops *ops) { g_ops = ops != nullptr ? *ops : k_default_ops; }

void wlan_vdev_migrate_reset(void) { g_ops = k_default_ops; }

/* ---- power-management votes, events, the beacon timer ----------------------------- */

static wlan_pm_arbiter g_arb[WLAN_NUM_MACS];

void wlan_vdev_mgr_mac_attach(wlan_ctx *dev)
{
    wlan_pm_arb_pool_init(wlan_pm_arb_pool_count(WLAN_NUM_MACS, dev != nullptr ? dev->res_cfg.num_vdevs : 0u, 0u));
    for (uint32_t m = 0; dev != nullptr && m < WLAN_NUM_MACS; m++) {
        wlan_pdev *pd = wlan_get_pdev(dev, m);
        if (pd == nullptr)
            continue;
        wlan_pm_arb_init(&g_arb[m], m, pd);
        pd->pm_arb = &g_arb[m];
        for (uint32_t k = 0; k < 2; k++)
            pd->vdev_mgr_client[k] =
                wlan_pm_arb_client_create(pd->pm_arb, WLAN_VDEV_MGR_PM_KIND + k, WLAN_PM_ARB_NO_VDEV);
        pd->pwr_arb_client = wlan_pm_arb_client_create(pd->pm_arb, WLAN_PDEV_PWR_ARB_MODULE, WLAN_PM_ARB_NO_VDEV);
    }
    wlan_coex_pm_clients_attach(dev);
}

void wlan_vdev_pm_vote_all_macs(wlan_ctx *mgr, uint32_t state, const uint32_t *mac_count, uint32_t kind)
{
    if (mgr == nullptr || mac_count == nullptr)
        return;
    for (uint32_t m = 0; m < *mac_count && m < WLAN_NUM_MACS; m++) {
        wlan_pdev *pd = wlan_get_pdev(mgr, m);
        if (pd != nullptr && pd->pm_arb != nullptr)
            wlan_pm_arb_vote(pd->pm_arb, pd->vdev_mgr_client[kind == 1 ? 1 : 0], state);
    }
}

static wlan_vdev *selected(const wlan_ctx *mgr, const uint32_t *bitmap, uint32_t id)
{
    if (!(bitmap[id / 32] & (1u << (id % 32))))
        return nullptr;
    wlan_vdev *v = wlan_vdev_find_vdev(mgr, id);
    return v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? v : nullptr;
}

void wlan_vdev_migrate_notify(const uint32_t *vdev_bitmap, uint32_t vdev_count, uint32_t code, uint32_t old_mac,
                              uint32_t new_mac)
{
    if (vdev_bitmap == nullptr || g_pdev_p == nullptr)
        return;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = selected(g_pdev_p, vdev_bitmap, id);
        if (v == nullptr)
            continue;
        wlan_vdev_event e{};
        e.code = code;
        e.words[0] = old_mac;
        e.words[1] = new_mac;
        e.words[2] = vdev_count;
        wlan_vdev_event_notify(v, &e);
    }
}

void wlan_vdev_bcn_timer_fn(cmnos_timer *timer, uint32_t mac_id)
{
    (void)timer;
    (void)mac_id;
}

void wlan_vdev_bcn_timer_rearm(cmnos_timer *timer)
{
    if (timer == nullptr)
        return;
    const uint32_t period = g_pdev_p != nullptr && g_pdev_p->bcn_timer_period_us != 0 ? g_pdev_p->bcn_timer_period_us
                                                                                      : WLAN_VDEV_BCN_TIMER_PERIOD_US;
    cmnos_timer_arm(timer, period, 1);
}

/* ---- CCE super rules of a station ------------------------------------------------ */

/* Each super rule the station owns in the old pdev's classification
 * context moves to the new pdev's: the super-rule module shares the rules
 * the new MAC has already, takes free ones for the rest, releases the
 * super rule and the rules only it used on the old MAC and programs the
 * new MAC with it.  A super rule the new context has no room for stays on
 * the old MAC whole (error trace). */
static void cce_migrate(const wlan_vdev *v, wal_pdev *ow, wal_pdev *nw)
{
    if (ow == nullptr || nw == nullptr || ow == nw || v->wal_vdev_ptr == nullptr)
        return;
    for (uint32_t s = 0; s < WAL_CCE_SUPER_RULES; s++) {
        const wal_cce_super_rule *sr = wal_cce_super_rule_get(ow, s);
        if (sr == nullptr || sr->owner != v->wal_vdev_ptr->vdev_id)
            continue;
        if (wal_cce_super_rule_migrate(v->wal_vdev_ptr, ow, nw, s) < 0)
            cmnos_error_trace_record();
    }
}

/* ---- the move ------------------------------------------------------------------------ */

static bool beacons(const wlan_vdev *v)
{
    return (v->vdev_state & WLAN_VDEV_STATE_UP) &&
           (v->ic_opmode == WLAN_IC_OPMODE_AP || v->ic_opmode == WLAN_IC_OPMODE_IBSS ||
            v->sub_opmode == MIGRATE_BEACON_SUBMODE);
}

static bool mac_beacons(const wlan_ctx *mgr, uint32_t mac)
{
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        const wlan_vdev *v = wlan_vdev_find_vdev(mgr, id);
        if (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE) && v->mac_id == mac && beacons(v))
            return true;
    }
    return false;
}

/* The vdev's peers that move with it: not the AP's own entry, none being
 * deleted. */
template <typename F>
static void for_moving_peers(const wlan_vdev *v, F fn)
{
    for (uint32_t idx = 0;; idx++) {
        wlan_peer *p = wlan_vdev_peer_walk(v, &idx);
        if (p == nullptr)
            return;
        if (p->peer_type != WLAN_PEER_TYPE_SELF_AP && !(p->state & MIGRATE_PEER_SKIP))
            fn(p);
    }
}

static void peers_to_mac(wlan_vdev *v, uint32_t mac)
{
    for_moving_peers(v, [mac](wlan_peer *p) { p->mac_id = (uint8_t)mac; });
}

/* A multi-link vdev's peers are served on the new MAC's hardware link. */
static void peers_to_hw_link(const wlan_vdev *v, uint32_t hw_link_id)
{
    if (!wlan_vdev_is_mlo(v))
        return;
    for_moving_peers(v, [hw_link_id](wlan_peer *p) {
        mlomgr_ml_peer_link *l = mlomgr_ml_peer_link_of(p);
        if (l != nullptr)
            l->hw_link_id = (uint8_t)hw_link_id;
    });
}

static void move_vdev(wlan_ctx *mgr, wlan_vdev *v, wlan_pdev *o, wlan_pdev *n)
{
    const uint32_t id = v->vdev_id, bit = 1u << (id % 32u);
    if (o->pm_client_bitmap & bit) {
        n->pm_client_words[id] = o->pm_client_words[id];
        n->pm_client_bitmap |= bit;
        o->pm_client_bitmap &= ~bit;
    }
    WLAN_LOG(MIGRATE_LOG_MODULE,
             MIGRATE_LOG_INFO,
             "wlan_vdev_migrate vdev_id[31-16]/from_mac[15-8]/to_mac[7-0] 0x%x, "
             "is_up[24]/is_active[16]/mode[15-8]/submode[7-0] 0x%x",
             id << 16 | (uint32_t)o->mac_id << 8 | n->mac_id,
             (v->vdev_state & WLAN_VDEV_STATE_UP ? 1u << 24 : 0u) |
                 (v->vdev_state & WLAN_VDEV_STATE_ACTIVE ? 1u << 16 : 0u) | (uint32_t)v->ic_opmode << 8 |
                 v->sub_opmode);
    /* The pdev keeps one FILS vdev and one AST vdev: the vdev gives both
     * up while its WAL vdev is still on the old pdev, and takes them on
     * the new one after the move. */
    const bool fils =
        (wlan_vdev_bits_get(&v->ctrl_flags2) & (WLAN_VDEV_CTRL2_FILS_FW | WLAN_VDEV_CTRL2_FILS_HOST)) != 0;
    if (fils && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_fils_period(v->wal_vdev_ptr, 0);
    const bool ast = (wlan_vdev_bits_get(&v->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV) != 0;
    wlan_vdev_release_bss_peer_ast(v);
    wlan_pm_arbiter_vdev_migration(id, o->pm_arb, n->pm_arb);
    v->mac_id = n->mac_id;
    peers_to_hw_link(v, n->hw_link_id);
    if (g_ops.vdev != nullptr)
        g_ops.vdev(v->wal_vdev_ptr, n->wal_dev);
    if (v->ic_opmode == WLAN_IC_OPMODE_STA)
        cce_migrate(v, o->wal_dev, n->wal_dev);
    if (v->vdev_state & WLAN_VDEV_STATE_UP) {
        if (ast && v->wal_vdev_ptr != nullptr)
            (void)wal_vdev_set_param(v->wal_vdev_ptr, WLAN_VDEV_WAL_PARAM_AST, 1);
        wlan_vdev_update_bss_peer_ast(v);
        wlan_vdev_up_count_move(v, o->mac_id, n->mac_id);
    }
    /* A started IBSS gives the WAL vdev, now on the new MAC, its TBTT
     * block again. */
    if ((v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && v->ic_opmode == WLAN_IC_OPMODE_IBSS)
        wlan_vdev_wal_tbtt_update(v, 0);
    if ((v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && v->ic_opmode == WLAN_IC_OPMODE_AP) {
        /* The access point's receive-filter contribution follows it. */
        wal_vdev_set_rx_filter_type(o->wal_dev, 0, MIGRATE_RXF_AP);
        wal_vdev_set_rx_filter_type(n->wal_dev, 1, MIGRATE_RXF_AP);
        wlan_vdev_ap_tbtt_config(o->mac_id);
        wlan_vdev_ap_tbtt_config(n->mac_id);
        if (fils)
            wlan_vdev_fils_set_period(v);
    }
    if ((v->vdev_state & WLAN_VDEV_STATE_ACTIVE) && v->ic_opmode == WLAN_IC_OPMODE_STA) {
        /* A station still looking for its transmitted BSS keeps the
         * filter that lets that BSS's beacons in (but a suspended link,
         * which receives nothing). */
        const wlan_vdev_up_info *info = wlan_vdev_up_info_get(v);
        if (info != nullptr && (info->mbssid_detect & WLAN_VDEV_MBSSID_DETECT_NON_TX) &&
            !(wlan_vdev_is_mlo(v) && wlan_vdev_mlo_test_flag2(v))) {
            wal_vdev_set_rx_filter_type(o->wal_dev, 0, MIGRATE_RXF_MBSSID);
            wal_vdev_set_rx_filter_type(n->wal_dev, 1, MIGRATE_RXF_MBSSID);
            wlan_vdev_ap_tbtt_config(o->mac_id);
            wlan_vdev_ap_tbtt_config(n->mac_id);
        }
        /* The host's WMM parameters are programmed on the new MAC. */
        if ((v->ctrl_flags & WLAN_VDEV_CTRL_WMM_SET) && v->wal_vdev_ptr != nullptr)
            for (uint32_t ac = 0; ac < WLAN_WMM_ACS; ac++) {
                const wal_wmm_params *p = wlan_vdev_wmm_entry(v, 0, ac);
                if (p != nullptr)
                    (void)wal_vdev_update_wmm_params(v->wal_vdev_ptr, ac, p);
            }
        /* A 6 GHz station not yet up keeps its receive-filter type. */
        const uint32_t mhz = v->bss_info != nullptr ? v->bss_info->chan_mhz : 0u;
        if (!(v->vdev_state & WLAN_VDEV_STATE_UP) && mhz >= MIGRATE_6G_LO && mhz <= MIGRATE_6G_HI) {
            wal_vdev_set_rx_filter_type(o->wal_dev, 0, MIGRATE_RXF_6G);
            wal_vdev_set_rx_filter_type(n->wal_dev, 1, MIGRATE_RXF_6G);
        }
    }
    peers_to_mac(v, n->mac_id);
    mgr->cur_wal_pdev = n->wal_dev;
    /* An up station tells the host its TSF as the new MAC keeps it. */
    if ((v->vdev_state & WLAN_VDEV_STATE_UP) && v->ic_opmode == WLAN_IC_OPMODE_STA)
        wlan_vdev_tsf_tstamp_action(v, MIGRATE_TSF_ACTION);
}

/* The selected vdevs' common MAC (the first one's); -1 when none is
 * selected.  A vdev on another MAC is traced. */
static int32_t common_mac(const wlan_ctx *mgr, const uint32_t *bitmap)
{
    int32_t mac = -1;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        const wlan_vdev *v = selected(mgr, bitmap, id);
        if (v == nullptr)
            continue;
        if (mac < 0)
            mac = v->mac_id;
        else if (v->mac_id != (uint32_t)mac)
            cmnos_error_trace_record();
    }
    return mac;
}

void wlan_vdev_migrate(const uint32_t *vdev_bitmap, wlan_ctx *mgr, uint32_t new_mac)
{
    if (vdev_bitmap == nullptr || mgr == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t macs = mgr->dev_count < WLAN_NUM_MACS ? mgr->dev_count : WLAN_NUM_MACS;
    if (macs != 0)
        wlan_vdev_pm_vote_all_macs(mgr, WLAN_PM_ARB_AWAKE, &macs, 0);
    const int32_t old = common_mac(mgr, vdev_bitmap);
    wlan_pdev *o = old >= 0 ? wlan_get_pdev(mgr, (uint32_t)old) : nullptr;
    wlan_pdev *n = wlan_get_pdev(mgr, new_mac);
    if (old < 0 || (uint32_t)old >= macs || new_mac >= macs || (uint32_t)old == new_mac || o == nullptr ||
        n == nullptr) {
        cmnos_error_trace_record();
        /* The awake votes of this call are taken back: a refused move must
         * not keep the MACs awake. */
        if (macs != 0)
            wlan_vdev_pm_vote_all_macs(mgr, 0, &macs, 0);
        return;
    }
    uint32_t count = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++)
        count += selected(mgr, vdev_bitmap, id) != nullptr;
    wlan_vdev_migrate_notify(vdev_bitmap, count, WLAN_VDEV_EVT_MIGRATE_START, (uint32_t)old, new_mac);

    /* Beacon miss is held on the old MAC's vdevs, and released on exactly
     * those: the moved ones are on the new MAC by then. */
    uint32_t held = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = wlan_vdev_find_vdev(mgr, id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->mac_id != (uint32_t)old ||
            v->swbmiss == nullptr)
            continue;
        wlan_swbmiss_disable(v->swbmiss, WLAN_VDEV_MIGRATE_SWBMISS_MODULE);
        held |= 1u << id;
    }
    if (g_ops.pre != nullptr)
        g_ops.pre(vdev_bitmap, o->wal_dev, n->wal_dev);

    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = selected(mgr, vdev_bitmap, id);
        if (v == nullptr)
            continue;
        move_vdev(mgr, v, o, n);
    }

    if (!mac_beacons(mgr, (uint32_t)old))
        (void)cmnos_timer_disarm(&o->bcn_timer);
    if (mac_beacons(mgr, new_mac)) {
        (void)cmnos_timer_disarm(&n->bcn_timer);
        wlan_vdev_bcn_timer_rearm(&n->bcn_timer);
    }
    if (g_ops.post != nullptr)
        g_ops.post(vdev_bitmap, o->wal_dev, n->wal_dev);
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
        wlan_vdev *v = (held >> id & 1u) ? wlan_vdev_find_vdev(mgr, id) : nullptr;
        if (v != nullptr && v->swbmiss != nullptr)
            wlan_swbmiss_enable(v->swbmiss, WLAN_VDEV_MIGRATE_SWBMISS_MODULE);
    }
    wlan_vdev_pm_vote_all_macs(mgr, 0, &macs, 0);
    wlan_vdev_migrate_notify(vdev_bitmap, count, WLAN_VDEV_EVT_MIGRATE_END, (uint32_t)old, new_mac);
}
