/*
 * The host's airtime-fairness and bandwidth-fairness configuration: one
 * routine serves the six commands of the ATF table (0x5015 obsolete,
 * 0x6011 per-peer percentages in a plain or an extended form, 0x6012
 * per-peer BWF values, 0x45001 SSID groups, 0x45002 a group's per-AC
 * split, 0x45003 peer-to-group assignment).  Applying a peer's share
 * switches the ATF (or BWF) scheme on, so the next QoS pass chooses the
 * matching metric preset.
 *
 * Runs on the WMI command thread; writes peer and group fields that
 * "WLAN_SCHED0" re-reads each pass.  Everything in a command comes from
 * the host: the parser pads each TLV to the size its definition gives, so
 * no element field is read past its TLV; the element walk stops at the
 * smaller of the count the fixed part announces and the count the array
 * holds; pdev ids that name no pdev, group ids above 15 and units above
 * 100 % are refused and counted, and the rest of the command is applied.
 */
#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_atf.h"
#include "sched/sched_atf_cmd.h"
#include "types/wmi_ids.h"
#include "wal/wal_ast.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u
#define SCHED_LOG_ERR 1u

namespace {

sched_atf_dbg_grp g_dbg_grp;

/* Element sizes (header included) and field offsets. */
constexpr uint32_t k_peer_elem = 32, k_peer_ext_elem = 16, k_bwf_elem = 32;
constexpr uint32_t k_grp_elem = 16, k_grp_v2_elem = 24, k_wmm_elem = 24, k_ext_elem = 20;
constexpr uint32_t k_max_groups_per_cmd = 16;

struct atf_cmd {
    const wmi_parsed_ent *tlvs;
    wmi_tlv_view fixed;
};

const uint8_t *array_of(const wmi_parsed_ent *tlvs, uint32_t i, uint32_t *count)
{
    const wmi_parsed_ent &e = tlvs[i];
    *count = e.value != nullptr ? e.count : 0u;
    return *count != 0 ? static_cast<const uint8_t *>(e.value) : nullptr;
}

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

void mac_of(const uint8_t *elem, uint32_t off, uint8_t mac[6])
{
    const uint32_t lo = wmi_le32_get(elem + off), hi = wmi_le32_get(elem + off + 4);
    for (uint32_t i = 0; i < 4; i++)
        mac[i] = (uint8_t)(lo >> (8 * i));
    mac[4] = (uint8_t)hi;
    mac[5] = (uint8_t)(hi >> 8);
}

/* The pdev a 1-based host pdev id names, or null (counted). */
wal_pdev *pdev_of_id(uint32_t pdev_id, sched_atf_err *err)
{
    wal_pdev *pdev = pdev_id != 0 ? wal_soc_get_pdev(pdev_id - 1u) : nullptr;
    if (pdev == nullptr) {
        cmnos_error_trace_record();
        if (err != nullptr)
            err->invalid_pdev++;
    }
    return pdev;
}

/* The first pdev's error counters: commands that name no pdev count there. */
sched_atf_err *first_err(void)
{
    sched_atf_pdev *a = sched_atf_pdev_of(sched_pdev_ctxt_get(wal_soc_get_pdev(0)));
    return a != nullptr ? &a->err : nullptr;
}

struct peer_hit {
    wal_peer *peer;
    sched_pdev_ctxt *ctx;
    sched_qos_pdev *p;
    sched_atf_peer *pe;
};

/* Looks the element's peer up by MAC over every pdev; false when it is
 * unknown (counted), has no scheduler context or latency scheduling is
 * active on its pdev. */
bool peer_lookup(const uint8_t *elem, uint32_t off, peer_hit *h, bool latency_check)
{
    uint8_t mac[6];
    mac_of(elem, off, mac);
    h->peer = nullptr;
    for (uint32_t i = 0; h->peer == nullptr; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev == nullptr)
            break;
        uint32_t flags = 0;
        wal_ast_lookup_mac(pdev, mac, &h->peer, &flags);
    }
    if (h->peer == nullptr) {
        if (sched_atf_err *e = first_err())
            e->invalid_peer++;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_ERR,
                 "ATF_DBG: ATF WAL PEER MAC: 0x%08x 0x%08x NOT FOUND! \n",
                 wmi_le32_get(elem + off),
                 wmi_le32_get(elem + off + 4));
        return false;
    }
    h->ctx = sched_pdev_ctxt_get(h->peer->pdev);
    h->p = sched_algo_qos_pdev(h->ctx);
    h->pe = sched_atf_peer_of(h->ctx, h->peer->sw_peer_id);
    if (h->p == nullptr || h->pe == nullptr)
        return false;
    return !(latency_check && (h->p->scheme & SCHED_SCHEME_LATENCY));
}

/* ATF on, and the command's running minimum of units with the window
 * scale it gives. */
void units_track(const peer_hit &h, int32_t units)
{
    (void)sched_algo_atf_scheme_update(h.peer->pdev, 1);
    sched_atf_pdev *a = &h.p->atf;
    if (units <= 0) {
        a->err.zero_units++;
        return;
    }
    if (a->min_units > (uint32_t)units) {
        a->min_units = (uint16_t)(units > 1 ? units : 1);
        a->win_scale = (uint16_t)(SCHED_ATF_UNITS_FULL / a->min_units);
    }
}

void peer_mark(sched_atf_peer *pe) { __atomic_fetch_or(&pe->flags, SCHED_ATF_PF_PEER, __ATOMIC_SEQ_CST); }

/* A non-positive group percentage is counted and becomes 1.0. */
void group_pct_fix(sched_atf_pdev *a, sched_atf_group *g)
{
    if (g->pct > 0.0f)
        return;
    a->err.invalid_grp++;
    g->pct = 1.0f;
}

void dbg_copy(uint32_t idx, uint32_t id, uint32_t units, uint32_t flags)
{
    if (idx >= SCHED_ATF_GROUPS)
        return;
    g_dbg_grp.grp[idx].id = id;
    g_dbg_grp.grp[idx].units = units;
    g_dbg_grp.grp[idx].flags = flags;
    g_dbg_grp.copies++;
    if (g_sched_atf_cfg.grp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "GRP_SSID_DBG: g_dbg_atf_grp_ctxt.atf_grp_config[idx].group_id %d, "
                 "g_dbg_atf_grp_ctxt.atf_grp_config[idx].group_units %d, "
                 "g_dbg_atf_grp_ctxt.atf_grp_config[idx].flags  %d g_dbg_atf_grp_ctxt.atf_total_peer_cnt %d "
                 "g_dbg_atf_grp_ctxt.atf_total_implicit_units %d",
                 id,
                 units,
                 flags,
                 g_dbg_grp.total_peers,
                 g_dbg_grp.implicit_units);
}

/* Airtime fairness goes off again once no peer of the pdev keeps a share. */
void atf_off_when_no_share(wal_pdev *pdev)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(sched_pdev_ctxt_get(pdev));
    if (p == nullptr || !(p->scheme & SCHED_SCHEME_ATF) || (p->scheme & SCHED_SCHEME_BWF) ||
        (p->atf.mode & SCHED_ATF_PM_GROUP))
        return;
    for (const sched_qos_peer &pp : p->peer)
        if (__atomic_load_n(&pp.atf.flags, __ATOMIC_SEQ_CST) & SCHED_ATF_PF_PEER)
            return;
    (void)sched_algo_atf_scheme_update(pdev, 0);
}

/* ---- 0x6011 ---------------------------------------------------------------------------------- */

void peer_atf_plain(const atf_cmd &c, const uint8_t *arr, uint32_t n)
{
    const uint32_t pdev_id = wmi_le32_get(arr + 28);
    wal_pdev *pdev = pdev_of_id(pdev_id, first_err());
    sched_atf_pdev *a = sched_atf_pdev_of(sched_pdev_ctxt_get(pdev));
    if (a == nullptr)
        return;
    a->min_units = SCHED_ATF_UNITS_FULL;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + i * k_peer_elem;
        const int32_t units = (int32_t)wmi_le32_get(e + 12);
        peer_hit h;
        if (!peer_lookup(e, 4, &h, true))
            continue;
        if (units > (int32_t)SCHED_ATF_UNITS_FULL) {
            h.p->atf.err.invalid_units++;
            continue;
        }
        units_track(h, units);
        h.pe->pct = units > 0 ? (float)units / 10.0f : 0.0f;
        h.pe->usage = 1.0f;
        h.pe->flags |= SCHED_ATF_PF_EXPLICIT;
        /* A peer given no share is no ATF peer any more. */
        if (units > 0)
            peer_mark(h.pe);
        else
            __atomic_fetch_and(&h.pe->flags, (uint8_t)~SCHED_ATF_PF_PEER, __ATOMIC_SEQ_CST);
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "ATF_DBG:WMI Entry: %d ATF-UNITS: %d\n", i + 1u, units);
    }
    (void)c;
    atf_off_when_no_share(pdev);
}

void peer_atf_ext(const atf_cmd &c, const uint8_t *arr, uint32_t n)
{
    const uint32_t pdev_id = wmi_tlv_view_word(c.fixed, 8), flags = wmi_tlv_view_word(c.fixed, 12);
    wal_pdev *pdev = wal_soc_get_pdev(0);
    if (flags & (1u << 2)) {
        pdev = pdev_of_id(pdev_id, first_err());
        if (pdev == nullptr)
            return;
    }
    sched_atf_pdev *a = sched_atf_pdev_of(sched_pdev_ctxt_get(pdev));
    if (a == nullptr)
        return;
    if (flags & 1u)
        a->min_units = SCHED_ATF_UNITS_FULL;
    if (flags & 2u)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ATF_DBG : full_update: %d pending_cmds: %d \n",
                 flags & 1u,
                 (flags >> 1) & 1u);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = arr + i * k_peer_ext_elem;
        const uint32_t w = wmi_le32_get(e + 12);
        const uint32_t units = w & 0xFFFFu, grp = (w >> 16) & 0xFFu;
        peer_hit h;
        if (!peer_lookup(e, 4, &h, true))
            continue;
        sched_atf_pdev *pa = &h.p->atf;
        if (grp > SCHED_ATF_GROUP_ID_MAX) {
            pa->err.invalid_grp_id++;
            continue;
        }
        if (units > SCHED_ATF_UNITS_FULL) {
            pa->err.invalid_units++;
            continue;
        }
        units_track(h, (int32_t)units);
        h.pe->grp = (uint8_t)grp;
        sched_atf_group *g = &pa->grp[grp];
        group_pct_fix(pa, g);
        if (g->flags & SCHED_ATF_GF_AC_SHARES)
            pa->win_scale = SCHED_ATF_UNITS_FULL;
        h.pe->pct = (float)units / 10.0f;
        h.pe->usage = 1.0f;
        if (w & (1u << 24)) {
            pa->err.explicit_cnt++;
            h.pe->flags |= SCHED_ATF_PF_EXPLICIT;
            g->peer_pool = g->peer_pool > h.pe->pct ? g->peer_pool - h.pe->pct : 0.0f;
            g->explicit_peers++;
        } else {
            pa->err.implicit_cnt++;
            h.pe->flags &= (uint8_t)~SCHED_ATF_PF_EXPLICIT;
            h.pe->pct = g->peer_pool;
        }
        if (g_sched_atf_cfg.grp_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "GRP_SSID_DBG: peer id %d, ATF_PEER_PERCENT(qcache_peer) %d, atf_grp->group_id  %d",
                     h.peer->sw_peer_id,
                     (uint32_t)h.pe->pct,
                     grp);
        peer_mark(h.pe);
    }
    if (!(flags & 2u))
        sched_atf_group_finalise(pdev);
}

void peer_atf(const atf_cmd &c)
{
    uint32_t cnt = 0, ext_cnt = 0;
    const uint8_t *arr = array_of(c.tlvs, 1, &cnt);
    const uint8_t *ext = array_of(c.tlvs, 2, &ext_cnt);
    const uint32_t announced = wmi_tlv_view_word(c.fixed, 4);
    if (arr != nullptr && announced != 0) {
        peer_atf_plain(c, arr, min_u32(announced, cnt));
        return;
    }
    if (ext != nullptr)
        peer_atf_ext(c, ext, min_u32(announced, ext_cnt));
}

/* ---- 0x6012 ---------------------------------------------------------------------------------- */

void peer_bwf(const atf_cmd &c)
{
    uint32_t cnt = 0;
    const uint8_t *arr = array_of(c.tlvs, 1, &cnt);
    const uint32_t n = min_u32(wmi_tlv_view_word(c.fixed, 4), cnt);
    for (uint32_t i = 0; arr != nullptr && i < n; i++) {
        const uint8_t *e = arr + i * k_bwf_elem;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ATF_DBG:ATF PEER MAC: 0x%08x 0x%08x \n",
                 wmi_le32_get(e + 4),
                 wmi_le32_get(e + 8));
        peer_hit h;
        if (!peer_lookup(e, 4, &h, true))
            continue;
        sched_qos_pdev *p = h.p;
        if (!(__atomic_load_n(&p->scheme, __ATOMIC_SEQ_CST) & SCHED_SCHEME_BWF)) {
            __atomic_fetch_or(&p->scheme, SCHED_SCHEME_ATF | SCHED_SCHEME_BWF, __ATOMIC_SEQ_CST);
            const uint32_t n_cnt = __atomic_add_fetch(&p->scheme_cnt, 1u, __ATOMIC_SEQ_CST);
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "SCHED_DBG :BWF enable %d, sched_scheme_cnt %d", 1u, n_cnt);
        }
        const uint32_t kbps = wmi_le32_get(e + 12) / 1000u;
        h.pe->bwf_tput = (uint16_t)(kbps > 0xFFFFu ? 0xFFFFu : kbps);
        h.pe->bwf_v2 = (uint16_t)wmi_le32_get(e + 16);
        h.pe->bwf_v3 = (uint16_t)wmi_le32_get(e + 20);
        h.pe->bwf_bytes = 0;
    }
}

/* ---- 0x45001 --------------------------------------------------------------------------------- */

/* The pdev of a group command (pdev id in the fixed part), or null. */
sched_atf_pdev *group_cmd_pdev(const atf_cmd &c, wal_pdev **pdev_out)
{
    wal_pdev *pdev = pdev_of_id(wmi_tlv_view_word(c.fixed, 4), first_err());
    *pdev_out = pdev;
    return sched_atf_pdev_of(sched_pdev_ctxt_get(pdev));
}

void group_configure(sched_atf_pdev *a, const uint8_t *e, bool versioned)
{
    const uint32_t id = wmi_le32_get(e + 4) & 0xFFu, units = wmi_le32_get(e + 8), flags = wmi_le32_get(e + 12);
    if (units == 0 || units > SCHED_ATF_UNITS_FULL) {
        a->err.invalid_units++;
        return;
    }
    if (id > SCHED_ATF_GROUP_ID_MAX) {
        a->err.invalid_grp_id++;
        return;
    }
    sched_atf_group *g = &a->grp[id];
    memset(g, 0, sizeof(*g));
    g->id = (uint8_t)id;
    g->flags = (uint8_t)((flags & SCHED_ATF_GT_MASK) | SCHED_ATF_GF_CONFIGURED);
    g->pct = (float)units / 10.0f;
    g->usage = 1.0f;
    for (float &u : g->ac_usage)
        u = 1.0f;
    if (versioned) {
        const uint32_t w = wmi_le32_get(e + 16);
        g->v1 = (uint16_t)w;
        g->v2 = (uint16_t)(w >> 16);
        g->v3 = wmi_le32_get(e + 20);
        if (g->v2 != 0)
            g->peer_pool = ((float)g->v3 / (float)g->v2) / 10.0f;
    }
    if ((a->mode & SCHED_ATF_PM_VERSIONED) && !versioned) {
        a->err.invalid_cmd++;
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_ERR, "ATF_DBG : Invalid group command version \n");
    } else if (versioned) {
        a->mode |= SCHED_ATF_PM_VERSIONED;
    } else {
        a->mode &= (uint8_t)~SCHED_ATF_PM_VERSIONED;
    }
    if ((g->flags & SCHED_ATF_GT_MASK) == SCHED_ATF_GT_POOL && a->common_pct > g->pct)
        a->common_pct -= g->pct;
    if (g->pct > (float)g_sched_atf_cfg.pri_limit)
        a->pri_grp = (uint8_t)id;
    if (g_sched_atf_cfg.grp_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "GRP_PRI_DBG: group_atf_percent: %d, group_id: %d  ssid_pri_atf_grp_id: %d ",
                 (uint32_t)g->pct,
                 id,
                 a->pri_grp);
}

void group_request(const atf_cmd &c)
{
    wal_pdev *pdev = nullptr;
    sched_atf_pdev *a = group_cmd_pdev(c, &pdev);
    if (a == nullptr)
        return;
    uint32_t n1 = 0, n2 = 0;
    const uint8_t *a1 = array_of(c.tlvs, 1, &n1);
    const uint8_t *a2 = array_of(c.tlvs, 2, &n2);
    if (n1 > k_max_groups_per_cmd || n2 > k_max_groups_per_cmd) {
        a->err.invalid_cmd++;
        return;
    }
    if (!sched_algo_atf_group_mode_enable(pdev))
        return;
    const bool versioned = a1 == nullptr;
    const uint8_t *arr = versioned ? a2 : a1;
    const uint32_t n = versioned ? n2 : n1, size = versioned ? k_grp_v2_elem : k_grp_elem;
    for (uint32_t i = 0; arr != nullptr && i < n; i++) {
        const uint8_t *e = arr + i * size;
        dbg_copy(i, wmi_le32_get(e + 4) & 0xFFu, wmi_le32_get(e + 8), wmi_le32_get(e + 12));
        group_configure(a, e, versioned);
    }
}

/* ---- 0x45002 --------------------------------------------------------------------------------- */

void group_wmm(const atf_cmd &c)
{
    wal_pdev *pdev = nullptr;
    sched_atf_pdev *a = group_cmd_pdev(c, &pdev);
    if (a == nullptr)
        return;
    uint32_t n = 0;
    const uint8_t *arr = array_of(c.tlvs, 1, &n);
    if (n > k_max_groups_per_cmd) {
        a->err.invalid_cmd++;
        return;
    }
    for (uint32_t i = 0; arr != nullptr && i < n; i++) {
        const uint8_t *e = arr + i * k_wmm_elem;
        const uint32_t id = wmi_le32_get(e + 4);
        uint32_t units[4];
        bool any = false, over = false;
        for (uint32_t ac = 0; ac < 4; ac++) {
            units[ac] = wmi_le32_get(e + 8 + 4 * ac);
            any = any || units[ac] != 0;
            over = over || units[ac] > SCHED_ATF_UNITS_FULL;
        }
        dbg_copy(i, id, units[0], 0);
        if (!any)
            continue;
        if (id > SCHED_ATF_GROUP_ID_MAX) {
            a->err.invalid_grp_id++;
            continue;
        }
        sched_atf_group *g = &a->grp[id];
        if (!(g->flags & SCHED_ATF_GF_CONFIGURED)) {
            a->err.invalid_grp++;
            continue;
        }
        if (over) {
            a->err.invalid_units++;
            continue;
        }
        g->flags |= SCHED_ATF_GF_AC_SHARES;
        for (uint32_t ac = 0; ac < 4; ac++) {
            g->ac_pct[ac] = g_sched_atf_cfg.grp_pri_en ? g_sched_atf_cfg.grp_pri_ac_pct : (float)(units[ac] / 10u);
            if (g->ac_pct[ac] > 0.0f)
                g->ac_cfg[ac] = 1;
        }
        g->free_pct = g->pct;
    }
}

/* ---- 0x45003 --------------------------------------------------------------------------------- */

void peer_ext(const atf_cmd &c)
{
    wal_pdev *pdev = nullptr;
    sched_atf_pdev *a = group_cmd_pdev(c, &pdev);
    if (a == nullptr)
        return;
    if (a->mode & SCHED_ATF_PM_VERSIONED) {
        a->err.invalid_cmd++;
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_ERR,
                 "ATF_DBG : WMI_PEER_ATF_EXT_REQUEST_CMDID is not applicable for 512 peer mode \n");
        return;
    }
    uint32_t n = 0;
    const uint8_t *arr = array_of(c.tlvs, 1, &n);
    for (uint32_t i = 0; arr != nullptr && i < n; i++) {
        const uint8_t *e = arr + i * k_ext_elem;
        peer_hit h;
        if (!peer_lookup(e, 4, &h, true))
            continue;
        sched_atf_pdev *pa = &h.p->atf;
        const uint32_t grp = wmi_le32_get(e + 12);
        if (grp > SCHED_ATF_GROUP_ID_MAX) {
            pa->err.invalid_grp_id++;
            continue;
        }
        h.pe->grp = (uint8_t)grp;
        sched_atf_group *g = &pa->grp[grp];
        group_pct_fix(pa, g);
        if (g->flags & SCHED_ATF_GF_AC_SHARES)
            pa->win_scale = SCHED_ATF_UNITS_FULL;
        if (wmi_le32_get(e + 16) & 1u) {
            pa->err.explicit_cnt++;
            h.pe->flags |= SCHED_ATF_PF_EXPLICIT;
            g->peer_pool = g->peer_pool > h.pe->pct ? g->peer_pool - h.pe->pct : 0.0f;
            g->explicit_peers++;
        } else {
            pa->err.implicit_cnt++;
            h.pe->flags &= (uint8_t)~SCHED_ATF_PF_EXPLICIT;
            if (g->flags & SCHED_ATF_GF_AC_SHARES)
                h.pe->pct = 100.0f / (float)n;
        }
    }
    sched_atf_group_finalise(pdev);
}

}  // namespace

sched_atf_dbg_grp *sched_atf_dbg_grp_get(void) { return &g_dbg_grp; }

void sched_atf_group_finalise(wal_pdev *pdev)
{
    sched_qos_pdev *p = sched_algo_qos_pdev(sched_pdev_ctxt_get(pdev));
    if (p == nullptr)
        return;
    sched_atf_pdev *a = &p->atf;
    if (p->atf_cfg && sched_algo_qos_atf_active(p) && a->mode2)
        return;
    for (sched_atf_group &g : a->grp) {
        if (!(g.flags & SCHED_ATF_GF_CONFIGURED) || !(g.flags & SCHED_ATF_GF_AC_SHARES) || g.peer_pool == 0.0f)
            continue;
        const float whole = (float)(int32_t)g.peer_pool;
        for (uint32_t ac = 0; ac < 4; ac++) {
            g.ac_pct[ac] = g.ac_pct[ac] * whole / 100.0f;
            if ((g.flags & SCHED_ATF_GT_MASK) == SCHED_ATF_GT_POOL)
                g.peer_pool = g.peer_pool > g.ac_pct[ac] ? g.peer_pool - g.ac_pct[ac] : 0.0f;
        }
        g.peer_pool_work = g.peer_pool;
    }
}

void sched_atf_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)len;
    if (tlvs == nullptr)
        return;
    const atf_cmd c = {tlvs, wmi_tlv_view_of(&tlvs[0])};
    switch (cmd_id) {
    case WMI_VDEV_ATF_REQUEST_CMDID:
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ATF_DBG:WMI_VDEV_ATF_REQUEST_CMDID is obsolete. Use WMI_PEER_ATF_REQUEST_CMDID instead");
        return;
    case WMI_PEER_ATF_REQUEST_CMDID: peer_atf(c); return;
    case WMI_PEER_BWF_REQUEST_CMDID: peer_bwf(c); return;
    case WMI_ATF_SSID_GROUPING_REQUEST_CMDID: group_request(c); return;
    case WMI_ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID: group_wmm(c); return;
    case WMI_PEER_ATF_EXT_REQUEST_CMDID: peer_ext(c); return;
    default:
        if (sched_atf_err *e = first_err())
            e->invalid_cmd++;
        WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_ERR, "ATF_DBG:Invalid WMI command\n");
        return;
    }
}

#define E(id)                                                                                                          \
    {                                                                                                                  \
        sched_atf_wmi_cmd_handler, (id), 0, 0                                                                          \
    }
static const wmi_dispatch_entry k_atf_entries[] = {
    E(WMI_VDEV_ATF_REQUEST_CMDID),
    E(WMI_PEER_ATF_REQUEST_CMDID),
    E(WMI_PEER_BWF_REQUEST_CMDID),
    E(WMI_ATF_SSID_GROUPING_REQUEST_CMDID),
    E(WMI_ATF_GROUP_WMM_AC_CONFIG_REQUEST_CMDID),
    E(WMI_PEER_ATF_EXT_REQUEST_CMDID),
};
#undef E

static wmi_dispatch_tbl g_atf_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_atf_entries / sizeof k_atf_entries[0],
    k_atf_entries,
    WMI_EXEC_MODE_INLINE,
};

void sched_atf_wmi_register(void) { wmi_register_dispatch_table(&g_atf_tbl); }

const wmi_dispatch_tbl *sched_atf_wmi_tbl_get(void) { return &g_atf_tbl; }
