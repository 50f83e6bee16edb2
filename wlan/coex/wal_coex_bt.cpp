/*
 * BT link and profile state (see wal_coex_bt.h).
 *
 * A remote id from BT indexes the 72-byte remote-to-local map only after it
 * was checked against the map's size; a local id from the map indexes the
 * link and LE tables only while it is below the link capacity; a profile
 * type indexes the per-type counts only up to 18, and larger types are
 * refused.  A refused message leaves an Error bit and changes nothing.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_bt"

#include "wlan/coex/wal_coex_bt.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_soc.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"

#define WAL_COEX_BT_KIND_DEFAULT 2u
#define WAL_COEX_BT_PERIOD_US 100000u
#define WAL_COEX_BT_DEF_WORD0 5u
#define WAL_COEX_BT_DEF_WORD1 1500u
#define WAL_COEX_BT_IVL_THRESHOLD 20u
#define WAL_COEX_LINK_ACTIVE 2u
#define WAL_COEX_LINK_UP 0x10u
#define WAL_COEX_LINK_STATE_MASK 0x0Fu
#define WAL_COEX_LE_STATE_ACTIVE 2u
#define WAL_COEX_VOICE_LONG_IVL 1499u
#define WAL_COEX_KIND_LE 3u
#define WAL_COEX_BT_VERSION_CLASS_MAJOR 6u
#define WAL_COEX_LE_LONG_NUM 5u
#define WAL_COEX_LE_LONG_DEN 4u
#define WAL_COEX_BT_LINK_FLAG_RESET 6u
#define WAL_COEX_BT_VER_CLASS_RESET 2u

/* Stimulus and reason pairs this module raises. */
#define WAL_COEX_STIM_BT 1u
#define WAL_COEX_RSN_RESET 3u
#define WAL_COEX_RSN_LINK_UPDATE 4u
#define WAL_COEX_RSN_LINK_STATUS 5u
#define WAL_COEX_RSN_LINK_STATE 60u

namespace {

wal_coex_bt_dev *g_bt;

/* List index of each profile type 0 to 18: types 7 and 10 share one. */
const uint8_t k_prof_list[WAL_COEX_PROF_TYPES] = {
    WAL_COEX_PROF_NONE,
    0,
    2,
    3,
    1,
    4,
    6,
    9,
    10,
    5,
    9,
    WAL_COEX_PROF_NONE,
    WAL_COEX_PROF_NONE,
    WAL_COEX_PROF_NONE,
    WAL_COEX_PROF_NONE,
    WAL_COEX_PROF_NONE,
    7,
    WAL_COEX_PROF_NONE,
    8,
};

uint32_t mac_bit(void)
{
    const uint32_t m = wal_coex_mac();
    return m < 32 ? 1u << m : 0u;
}

bool keeps_high(uint32_t type) { return type >= 1 && type <= 4; }

uint32_t local_of(uint32_t remote)
{
    if (g_bt == nullptr || remote >= WAL_COEX_BT_REMOTE_IDS)
        return WAL_COEX_ID_NONE;
    const uint32_t l = g_bt->r2l[remote];
    return l < WAL_COEX_BT_LINKS ? l : WAL_COEX_ID_NONE;
}

bool short_ivl(const wal_coex_bt_link *l) { return l->interval <= g_bt->ivl_threshold; }

uint32_t ver_class_expected(void) { return wal_coex_bt_ver_class(); }

bool link_passes(const wal_coex_bt_link *l, const wal_coex_le_rec *le, uint32_t test, uint32_t arg)
{
    switch (test) {
    case 0: return (l->state & WAL_COEX_LINK_STATE_MASK) == WAL_COEX_LINK_ACTIVE;
    case 1: return l->role == 1 && short_ivl(l);
    case 2: return l->role == 0 && short_ivl(l);
    case 3: return l->interval <= (arg & 0xFFu);
    case 4: return l->interval >= (arg & 0xFFu);
    case 5: return l->ver_class == ver_class_expected() && short_ivl(l);
    case 6: return le->hold == 1 && short_ivl(l);
    case 7: return le->le_state == WAL_COEX_LE_STATE_ACTIVE;
    case 9: return (l->state & WAL_COEX_LINK_UP) != 0;
    case 10: return l->state != 0 && (l->state & WAL_COEX_LINK_UP) == 0;
    case 11: return l->direction == 0;
    case 12: return l->direction == 1;
    case 14: return l->role == 2 && short_ivl(l);
    case 15: return le->le_state == WAL_COEX_LE_STATE_ACTIVE && le->le_flag == 1;
    case 16: return l->link_type == g_bt->link_sel[0];
    case 17: return l->link_type == g_bt->link_sel[1];
    case 19: return l->link_flag == 1;
    default: return false;
    }
}

void link_free(uint32_t local)
{
    wal_coex_bt_link *l = &g_bt->link[local];
    const uint32_t remote = l->remote_id;
    wal_coex_le_entry_del(local);
    memset(l, 0, sizeof(*l));
    l->remote_id = WAL_COEX_ID_NONE;
    l->profile = 0;
    memset(&g_bt->le[local], 0, sizeof(g_bt->le[local]));
    if (remote < WAL_COEX_BT_REMOTE_IDS)
        WAL_COEX_BT_DEALLOC(remote);
}

void active_add(uint32_t remote)
{
    for (uint32_t i = 0; i < g_bt->active_count; i++)
        if (g_bt->active[i] == remote) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_ACTIVE_DUP);
            return;
        }
    if (g_bt->active_count >= WAL_COEX_BT_MAX_ACTIVE) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_ACTIVE_FULL);
        return;
    }
    g_bt->active[g_bt->active_count++] = (uint8_t)remote;
}

void active_del(uint32_t remote)
{
    for (uint32_t i = 0; i < g_bt->active_count; i++) {
        if (g_bt->active[i] != remote)
            continue;
        g_bt->active[i] = g_bt->active[--g_bt->active_count];
        g_bt->active[g_bt->active_count] = WAL_COEX_ID_NONE;
        return;
    }
}

/* The local id of the active link of a kind (0xFF when none). */
uint32_t active_of_kind(uint32_t kind)
{
    for (uint32_t i = 0; i < g_bt->active_count; i++) {
        const uint32_t l = local_of(g_bt->active[i]);
        if (l != WAL_COEX_ID_NONE && g_bt->link[l].kind == kind)
            return l;
    }
    return WAL_COEX_ID_NONE;
}

void act_set(uint32_t id, uint32_t flag, uint32_t value)
{
    for (uint32_t i = 0; i < g_bt->act_count; i++)
        if (g_bt->act[i].id == id) {
            g_bt->act[i].flag = (uint8_t)flag;
            g_bt->act[i].value = (uint8_t)value;
            return;
        }
    if (g_bt->act_count < WAL_COEX_BT_ACT_ENTRIES)
        g_bt->act[g_bt->act_count++] = {(uint8_t)id, (uint8_t)flag, (uint8_t)value};
}

void pause_set(uint32_t kind, uint32_t on)
{
    if (kind >= 16)
        return;
    const uint32_t b = (kind == 1 || kind == 2 || kind == 4 || kind == 5) ? 1u << (16 + kind) : 1u << kind;
    g_bt->pause_req = on ? g_bt->pause_req | b : g_bt->pause_req & ~b;
    if (g_bt->pause_req == g_bt->pause_sent)
        return;
    if (g_bt->pause_cb != nullptr)
        g_bt->pause_cb(g_bt->pause_arg, g_bt->pause_req);
    g_bt->pause_sent = g_bt->pause_req;
}

void profile_change(bool add, uint32_t remote, uint32_t type)
{
    if (add)
        g_bt->total_prof++;
    else if (g_bt->total_prof != 0)
        g_bt->total_prof--;
    if (k_prof_list[type] != WAL_COEX_PROF_NONE) {
        if (add)
            WAL_COEX_BTPROF_ADD(type, remote);
        else
            WAL_COEX_BTPROF_DEL(type, remote);
    }
    g_bt->t18_test3 = (uint8_t)wal_coex_bt_query(WAL_COEX_PROF_LE_AUDIO, 3, g_bt->rssi_thresh);
    g_bt->t18_test4 = (uint8_t)wal_coex_bt_query(WAL_COEX_PROF_LE_AUDIO, 4, g_bt->rssi_thresh);
}

/* Profile info of a link record; 0 or the error bits it set. */
uint32_t profile_info(const wal_coex_bt_link *r)
{
    const uint32_t remote = r->remote_id, type = r->profile, active = r->state;
    g_bt->recovery = 0;
    if (remote >= g_bt->remote_cap || remote >= WAL_COEX_BT_REMOTE_IDS) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_PROF_REMOTE);
        return WAL_COEX_ERR_PROF_REMOTE;
    }
    if (type >= WAL_COEX_PROF_TYPES) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_PROF_TYPE_RANGE);
        return WAL_COEX_ERR_PROF_TYPE_RANGE;
    }
    if (active == 0 && (type == 0 || local_of(remote) == WAL_COEX_ID_NONE || g_bt->link[local_of(remote)].state == 0 ||
                        !wal_coex_bt_any_active())) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_PROF_TYPE);
        return WAL_COEX_ERR_PROF_TYPE;
    }
    if (active != 0 && type == 0) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_PROF_TYPE);
        return WAL_COEX_ERR_PROF_TYPE;
    }
    uint32_t local = local_of(remote);
    if (local == WAL_COEX_ID_NONE) {
        if (WAL_COEX_BT_ALLOC(remote) == 0) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_PROF_REMOTE);
            return WAL_COEX_ERR_PROF_REMOTE;
        }
        local = local_of(remote);
    } else {
        const uint32_t le_local = active_of_kind(WAL_COEX_KIND_LE);
        if (le_local == local && g_bt->link[local].state == 0) {
            active_del(remote);
            link_free(local);
            if (WAL_COEX_BT_ALLOC(remote) == 0)
                return WAL_COEX_ERR_PROF_REMOTE;
            local = local_of(remote);
        }
    }
    wal_coex_bt_link *L = &g_bt->link[local];
    if (active == 0) {
        profile_change(false, remote, type);
        link_free(local);
    } else {
        if (L->profile != 0 && L->profile < WAL_COEX_PROF_TYPES)
            profile_change(false, remote, L->profile);
        const uint8_t listed = L->listed, kind = L->kind;
        memcpy(L, r, 12);
        L->listed = listed;
        L->kind = kind;
        profile_change(true, remote, type);
        if (type == WAL_COEX_PROF_LE)
            wal_coex_le_entry_add(local, remote);
    }
    if (g_bt->count[WAL_COEX_PROF_A2DP] != g_bt->high[WAL_COEX_PROF_A2DP])
        g_bt->recovery = 1;
    if (type == 7 || type == 10) {
        g_bt->voice.active = active != 0;
        g_bt->voice.word = r->link_flag;
        g_bt->voice.value = (uint8_t)r->interval;
        g_bt->voice.long_ivl = r->interval > WAL_COEX_VOICE_LONG_IVL;
    }
    return 0;
}

}  // namespace

wal_coex_bt_dev *wal_coex_bt_dev_get(void) { return g_bt; }
void wal_coex_bt_forget(void) { g_bt = nullptr; }

uint32_t wal_coex_prof_list_of(uint32_t type)
{
    return type < WAL_COEX_PROF_TYPES ? k_prof_list[type] : WAL_COEX_PROF_NONE;
}

wal_coex_bt_link *wal_coex_bt_link_of(uint32_t remote)
{
    const uint32_t l = local_of(remote);
    return l == WAL_COEX_ID_NONE ? nullptr : &g_bt->link[l];
}

wal_coex_le_rec *wal_coex_bt_le_of(uint32_t remote)
{
    const uint32_t l = local_of(remote);
    return l == WAL_COEX_ID_NONE ? nullptr : &g_bt->le[l];
}

bool wal_coex_bt_any_active(void)
{
    if (g_bt == nullptr)
        return false;
    for (const wal_coex_bt_link &l : g_bt->link)
        if (l.remote_id != WAL_COEX_ID_NONE && (l.state & WAL_COEX_LINK_STATE_MASK) == WAL_COEX_LINK_ACTIVE)
            return true;
    for (uint32_t i = 0; i < g_bt->act_count; i++)
        if (g_bt->act[i].flag != 0)
            return true;
    return false;
}

uint32_t wal_coex_bt_ver_class(void)
{
    return g_bt != nullptr && g_bt->bt_major > WAL_COEX_BT_VERSION_CLASS_MAJOR ? 1u : 0u;
}

uint32_t wal_coex_bt_le_index(uint32_t id)
{
    if (g_bt == nullptr)
        return WAL_COEX_ID_NONE;
    for (uint32_t i = 0; i < WAL_COEX_BT_LINKS; i++)
        if (g_bt->le_ids[i] == id && id != WAL_COEX_ID_NONE)
            return i;
    return WAL_COEX_ID_NONE;
}

void wal_coex_bt_attach(void)
{
    if (g_bt == nullptr)
        g_bt = (wal_coex_bt_dev *)cmnos_allocram_soc_arena(sizeof(wal_coex_bt_dev));
    memset(g_bt, 0, sizeof(*g_bt));
    g_bt->remote_cap = WAL_COEX_BT_REMOTE_IDS;
    g_bt->link_cap = WAL_COEX_BT_LINKS;
    g_bt->max_active = WAL_COEX_BT_MAX_ACTIVE;
    g_bt->link_sel[0] = g_bt->link_sel[1] = WAL_COEX_ID_NONE;
    g_bt->min_link = WAL_COEX_ID_NONE;
    for (wal_coex_bt_link &l : g_bt->link) {
        l.remote_id = WAL_COEX_ID_NONE;
        l.state = 0;
    }
    memset(g_bt->r2l, 0xFF, sizeof(g_bt->r2l));
    memset(g_bt->tbl12, 0xFF, sizeof(g_bt->tbl12));
    memset(g_bt->tbl4, 0xFF, sizeof(g_bt->tbl4));
    memset(g_bt->prof_list, 0xFF, sizeof(g_bt->prof_list));
    memset(g_bt->le_ids, 0xFF, sizeof(g_bt->le_ids));
    for (wal_coex_le_ivl &e : g_bt->le_ivl)
        e.le_id = e.remote_id = WAL_COEX_ID_NONE; /* no LE link yet */
    memset(g_bt->active, 0xFF, sizeof(g_bt->active));
    g_bt->sched_count = WAL_COEX_SCHED_SLOTS;
    for (uint32_t i = 0; i < WAL_COEX_SCHED_SLOTS; i++) {
        g_bt->sched[i] = {};
        g_bt->sched[i].link = WAL_COEX_ID_NONE;
        g_bt->sched[i].owner = WAL_COEX_ID_NONE;
    }
    g_bt->link_kind = WAL_COEX_BT_KIND_DEFAULT;
    g_bt->period_us = WAL_COEX_BT_PERIOD_US;
    g_bt->def_words[0] = WAL_COEX_BT_DEF_WORD0;
    g_bt->def_words[1] = WAL_COEX_BT_DEF_WORD1;
    g_bt->ivl_threshold = WAL_COEX_BT_IVL_THRESHOLD;
    g_bt->rssi_thresh = 0xFF;
    g_bt->min_free = 0;
    plat_timer_init(&g_bt->recovery_timer, COEX_MCI_TIMER_HANDLER, 0);
    plat_timer_init(&g_bt->lsto_timer, nullptr, 0);
    plat_timer_init(&g_bt->le_restart_timer, nullptr, 0);
}

uint32_t wal_coex_bt_query(uint32_t type, uint32_t test, uint32_t arg)
{
    const uint32_t li = wal_coex_prof_list_of(type);
    if (g_bt == nullptr || li == WAL_COEX_PROF_NONE || test == 8 || test == 18)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < WAL_COEX_BT_LINKS; i++) {
        const uint32_t local = local_of(g_bt->prof_list[li][i]);
        if (local == WAL_COEX_ID_NONE)
            continue;
        const wal_coex_bt_link *l = &g_bt->link[local];
        if (test == 13) {
            if (g_bt->le[local].level > n)
                n = g_bt->le[local].level;
        } else if (link_passes(l, &g_bt->le[local], test, arg)) {
            n++;
        }
    }
    return n & 0xFFu;
}

uint32_t WAL_COEX_BT_ALLOC(uint32_t remote)
{
    if (g_bt == nullptr || remote >= WAL_COEX_BT_REMOTE_IDS)
        return 0;
    uint32_t ret = 0;
    const uint32_t local = g_bt->min_free;
    if (local < WAL_COEX_BT_LINKS) {
        g_bt->r2l[remote] = (uint8_t)local;
        g_bt->link[local].remote_id = (uint8_t)remote;
        uint32_t next = WAL_COEX_ID_NONE;
        for (uint32_t i = local + 1; i < WAL_COEX_BT_LINKS; i++)
            if (g_bt->link[i].remote_id == WAL_COEX_ID_NONE) {
                next = i;
                break;
            }
        g_bt->min_free = (uint8_t)next;
        ret = 1;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_BT_ALLOC: Ret(%u) LocalId(%u) Remote_Id(%u) MinFreeLinkId(%u)",
             ret,
             local,
             remote,
             (uint32_t)g_bt->min_free);
    return ret;
}

void WAL_COEX_BT_DEALLOC(uint32_t remote)
{
    if (g_bt == nullptr || remote >= WAL_COEX_BT_REMOTE_IDS)
        return;
    const uint32_t local = g_bt->r2l[remote];
    if (local < WAL_COEX_BT_LINKS && local < g_bt->min_free)
        g_bt->min_free = (uint8_t)local;
    if (local < WAL_COEX_BT_LINKS)
        g_bt->link[local].remote_id = WAL_COEX_ID_NONE;
    g_bt->r2l[remote] = WAL_COEX_ID_NONE;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_BT_DEALLOC: LocalId(%u) Remote_Id(%u) MinFreeLinkId(%u)",
             local,
             remote,
             (uint32_t)g_bt->min_free);
}

uint32_t WAL_COEX_BTPROF_ADD(uint32_t type, uint32_t remote)
{
    const uint32_t li = wal_coex_prof_list_of(type);
    if (g_bt == nullptr || li == WAL_COEX_PROF_NONE)
        return 0;
    uint32_t status = 0;
    if (g_bt->count[type] < g_bt->link_cap && g_bt->count[type] < WAL_COEX_BT_LINKS) {
        g_bt->prof_list[li][g_bt->count[type]++] = (uint8_t)remote;
        const wal_coex_bt_link *l = wal_coex_bt_link_of(remote);
        if (keeps_high(type) && l != nullptr && l->interval > g_bt->ivl_threshold)
            g_bt->high[type]++;
        status = 1;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_BTPROF_ADD: Status(%u) RemoteId(%u) ProfileType(%u)",
             status,
             remote,
             type);
    return status;
}

uint32_t WAL_COEX_BTPROF_DEL(uint32_t type, uint32_t remote)
{
    const uint32_t li = wal_coex_prof_list_of(type);
    if (g_bt == nullptr || li == WAL_COEX_PROF_NONE)
        return 0;
    uint32_t status = 0;
    if (g_bt->count[type] != 0) {
        status = 1;
        uint8_t *list = g_bt->prof_list[li];
        for (uint32_t i = 0; i < g_bt->count[type]; i++) {
            if (list[i] != remote)
                continue;
            const wal_coex_bt_link *l = wal_coex_bt_link_of(remote);
            if (keeps_high(type) && l != nullptr && l->interval > g_bt->ivl_threshold && g_bt->high[type] != 0)
                g_bt->high[type]--;
            const uint32_t last = g_bt->count[type] - 1u;
            list[i] = list[last];
            list[last] = WAL_COEX_ID_NONE;
            g_bt->count[type]--;
            break;
        }
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_BTPROF_DEL: Status(%u) RemoteId(%u) ProfileType(%u)",
             status,
             remote,
             type);
    return status;
}

/* The host hears when BT's first profile starts and its last one ends. */
static void report_profiles(void)
{
    uint32_t n = 0;
    for (uint32_t t = 1; t < WAL_COEX_PROF_TYPES; t++)
        n += g_bt->count[t];
    const uint8_t any = n != 0 ? 1u : 0u;
    if (any == g_bt->info_reported)
        return;
    g_bt->info_reported = any;
    const wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr && d->ops.bt_info_report != nullptr)
        d->ops.bt_info_report(any);
}

uint32_t wal_coex_bt_link_update(const wal_coex_bt_link *r)
{
    if (g_bt == nullptr || r == nullptr)
        return 0;
    g_bt->last_link_state = r->state;
    const uint32_t err = profile_info(r);
    if (err != 0)
        return err;
    COEX_BT_PRIO_BUDGET();
    report_profiles();
    if (wal_coex_bt_query(5, 5, 0) != 0)
        wal_mci_send_prio_config(62, 1);
    g_bt->psp_enable = 1;
    WAL_COEX_MNGR(WAL_COEX_STIM_BT, WAL_COEX_RSN_LINK_UPDATE, mac_bit());
    return 0;
}

int32_t wal_coex_bt_link_status(uint32_t op, uint32_t remote, uint32_t state, uint32_t kind)
{
    if (g_bt == nullptr)
        return 0;
    if (remote >= g_bt->remote_cap || remote >= WAL_COEX_BT_REMOTE_IDS) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LINK_STATUS);
        return 14;
    }
    if (op == 1) {
        wal_coex_bt_link *l = wal_coex_bt_link_of(remote);
        if (l == nullptr) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LINK_MISSING);
            return 10;
        }
        l->state = (uint8_t)((l->state & WAL_COEX_LINK_UP) | (state != 0 ? 2u : 1u));
        WAL_COEX_MNGR(WAL_COEX_STIM_BT, WAL_COEX_RSN_LINK_STATE, mac_bit());
        return 0;
    }
    if (kind == WAL_COEX_KIND_LE && state != 0) {
        const uint32_t le_local = active_of_kind(WAL_COEX_KIND_LE);
        if (le_local != WAL_COEX_ID_NONE && g_bt->link[le_local].state == 0) {
            active_del(g_bt->link[le_local].remote_id);
            link_free(le_local);
        }
    }
    if (local_of(remote) == WAL_COEX_ID_NONE && WAL_COEX_BT_ALLOC(remote) == 0) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LINK_STATUS);
        return 10;
    }
    const uint32_t local = local_of(remote);
    wal_coex_bt_link *l = &g_bt->link[local];
    l->kind = (uint8_t)kind;
    act_set(remote, state, kind);
    pause_set(kind, state);
    if (state == 0) {
        if (l->listed)
            active_del(remote);
        link_free(local);
        return 0;
    }
    l->state = (uint8_t)((l->state & WAL_COEX_LINK_UP) | WAL_COEX_LINK_ACTIVE);
    l->remote_id = (uint8_t)remote;
    if (!l->listed)
        active_add(remote);
    l->listed = 1;
    if (state == 1) {
        g_bt->psp_enable = 2;
        WAL_COEX_MNGR(WAL_COEX_STIM_BT, WAL_COEX_RSN_LINK_STATUS, mac_bit());
    }
    return 0;
}

int32_t wal_coex_bt_le_link_op(const uint8_t *m)
{
    if (g_bt == nullptr || m == nullptr)
        return 0;
    const uint32_t op = m[6], remote = m[7], role = m[8];
    const uint32_t h1 = (uint32_t)m[10] | (uint32_t)m[11] << 8;
    const uint32_t h2 = (uint32_t)m[12] | (uint32_t)m[13] << 8;
    const uint32_t h3 = (uint32_t)m[14] | (uint32_t)m[15] << 8;
    const bool v7 = g_bt->bt_major > WAL_COEX_BT_VERSION_CLASS_MAJOR;
    if (op == 0 || op == 1) {
        wal_coex_bt_link r;
        memcpy(&r, m + 4, 12);
        r.listed = 0;
        r.kind = 0;
        return (int32_t)wal_coex_bt_link_update(&r);
    }
    if (remote >= g_bt->remote_cap || remote >= WAL_COEX_BT_REMOTE_IDS) {
        wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LE_LINK);
        return 14;
    }
    wal_coex_bt_link r{};
    if (op == 16 || op == 22) {
        if (local_of(remote) == WAL_COEX_ID_NONE && WAL_COEX_BT_ALLOC(remote) == 0) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LE_LINK);
            return 10;
        }
        wal_coex_le_rec *le = wal_coex_bt_le_of(remote);
        le->le_state = WAL_COEX_LE_STATE_ACTIVE;
        if (op == 22) {
            le->le_flag = 1;
            le->long_interval = (uint16_t)(h2 * WAL_COEX_LE_LONG_NUM / WAL_COEX_LE_LONG_DEN);
        }
        r.type = m[4];
        r.opcode = m[5];
        r.profile = WAL_COEX_PROF_LE;
        r.remote_id = (uint8_t)remote;
        r.state = WAL_COEX_LINK_ACTIVE;
        r.ver_class = (uint8_t)(v7 ? role & 0x0Fu : role);
        r.role = 0xFF;
        r.interval = (uint16_t)(h2 * 2u);
        r.direction = 1;
        le->role[0] = (uint8_t)(v7 ? (role >> 4) & 3u : 0u);
        le->role[1] = (uint8_t)(v7 ? (role >> 6) & 3u : 0u);
        le->op = (uint8_t)op;
        le->ivl[0] = (uint16_t)(m[9] * 2u);
        le->ivl[1] = (uint16_t)(h1 * 2u);
        le->ivl[2] = (uint16_t)h3;
    } else if (op == 17 || op == 23 || op == 18 || op == 24) {
        wal_coex_bt_link *l = wal_coex_bt_link_of(remote);
        if (l == nullptr) {
            wal_coex_err_set(WAL_COEX_ACC_BT, WAL_COEX_ERR_LE_LINK);
            return 10;
        }
        wal_coex_le_rec *le = wal_coex_bt_le_of(remote);
        r = *l;
        le->op = (uint8_t)op;
        if (op == 17 || op == 23) {
            r.state = (uint8_t)((l->state & WAL_COEX_LINK_UP) | 1u);
            le->ivl[1] = (uint16_t)(h1 * 2u);
            if (op == 23) {
                le->le_flag = 1;
                le->long_interval = (uint16_t)(h2 * WAL_COEX_LE_LONG_NUM / WAL_COEX_LE_LONG_DEN);
                WAL_COEX_LE_ASHA(remote, m[14]);
            }
        } else {
            if (op == 24) {
                le->le_flag = 0;
                le->long_interval = 0;
                WAL_COEX_LE_ASHA(remote, 0);
            }
            r.state = 0;
        }
    } else {
        return 0;
    }
    const uint32_t err = wal_coex_bt_link_update(&r);
    if (err == 0 && (op == 16 || op == 18) && wal_coex_le_handling_on()) {
        const uint32_t local = local_of(remote);
        const uint32_t idx = local != WAL_COEX_ID_NONE ? wal_coex_bt_le_index(local) : WAL_COEX_ID_NONE;
        if (idx != WAL_COEX_ID_NONE && (g_bt->le[local].role[0] == 2 || g_bt->le[local].role[1] == 2))
            g_bt->le_ivl[idx].state = WAL_COEX_LE_RESTART;
    }
    return (int32_t)err;
}

void wal_coex_bt_on(void)
{
    whal_coex_set_log_enable(1);
    if (wal_coex_mac() == 0) {
        WAL_COEX_CONFIG_MGR(wal_soc_get_pdev(0), 0);
    }
    if (g_bt != nullptr)
        g_bt->psp_enable = 0;
    WAL_COEX_MNGR(1, 1, mac_bit());
    wal_coex_dev *d = wal_coex_dev_get();
    if (d != nullptr && d->ops.vdev_state_notify != nullptr)
        d->ops.vdev_state_notify(1, 0);
    wal_coex_txbf_update();
}

void wal_coex_bt_state_reset(void)
{
    if (g_bt == nullptr)
        return;
    for (uint32_t i = 0; i < g_bt->active_count; i++) {
        wal_coex_bt_link *l = wal_coex_bt_link_of(g_bt->active[i]);
        if (l != nullptr)
            l->listed = 0;
    }
    memset(g_bt->active, 0xFF, sizeof(g_bt->active));
    memset(g_bt->le_ids, 0xFF, sizeof(g_bt->le_ids));
    g_bt->active_count = 0;
    g_bt->act_count = 0;
    cmnos_timer_disarm(&g_bt->recovery_timer);
    cmnos_timer_disarm(&g_bt->lsto_timer);
    g_bt->lsto_state = 0;
    for (wal_coex_bt_link &l : g_bt->link) {
        l = wal_coex_bt_link{};
        l.remote_id = WAL_COEX_ID_NONE;
        l.ver_class = WAL_COEX_BT_VER_CLASS_RESET;
        l.role = 0xFF;
        l.link_flag = WAL_COEX_BT_LINK_FLAG_RESET;
    }
    memset(g_bt->le, 0, sizeof(g_bt->le));
    for (wal_coex_sched_entry &e : g_bt->sched) {
        e.valid = 0;
        e.link = WAL_COEX_ID_NONE;
        e.start = e.length = 0;
    }
    memset(g_bt->r2l, 0xFF, sizeof(g_bt->r2l));
    g_bt->recovery = 0;
    g_bt->bt_idle_us = g_bt->min_interval = 0;
    g_bt->total_prof = 0;
    memset(g_bt->count, 0, sizeof(g_bt->count));
    memset(g_bt->high, 0, sizeof(g_bt->high));
    g_bt->t18_test3 = g_bt->t18_test4 = 0;
    g_bt->act_bitmap = 0;
    g_bt->pause_req = g_bt->pause_sent = 0;
    g_bt->level_decision = g_bt->le_hold = 0;
    g_bt->rssi_thresh = 0xFF;
    g_bt->min_free = 0;
    wal_coex_wght_block *w = wal_coex_wght_get();
    if (w != nullptr) {
        w->bt_intvl = 0;
        w->req_hw = 0;
    }
    memset(g_bt->prof_list, 0xFF, sizeof(g_bt->prof_list));
    g_bt->psp_enable = 3;
    wal_coex_le_clear_all();
    g_bt->first_link_up = 1;
    WAL_COEX_MNGR(WAL_COEX_STIM_BT, WAL_COEX_RSN_RESET, mac_bit());
}
