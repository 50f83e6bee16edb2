/*
 * The pdev's reports beyond its TPC statistics: the angle-of-arrival
 * event, the uplink traffic load, the MLO mesh node table and the DFS
 * programming of a channel (see wal_pdev_reports.h).
 */
#include "wal/wal_pdev_reports.h"

#include <cstring>

#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_dfs.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

// Four jobs are done here: building an angle-of-arrival event in a caller's buffer, measuring
// uplink load, keeping a small table of mesh vdevs and passing a channel to the PHY. The load part
// works in windows: wal_pdev_ul_traffic_peer_activity adds PPDUs to the open window, and
// wal_pdev_ul_traffic_load_update closes it into the last_ fields and sets the threshold the next
// window's users are measured by. Load records and mesh slots live in static arrays indexed by
// mac_id, while the load tuning is one record for all pdevs. wal_pdev_ul_traffic_init has to run
// before the first PPDU for the default threshold to apply.
#define WAL_PDEV_RPT_LOG_MODULE 5u
#define WAL_PDEV_RPT_LOG_INFO 3u

/* ---- angle-of-arrival event ----------------------------------------------------------------- */

namespace {

// The limit is itself a multiple of 4, so padding cannot raise it, and two parts add up to at most
// 0xFFF0. That keeps the sum inside the low 16 bits of the array header, below its tag.
constexpr uint32_t k_aoa_max_bytes = 0x7FF8u; /* each part fits the TLVs' size fields */

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t pad4(uint32_t n) { return (n + 3u) & ~3u; }

// Copying the bytes allows any alignment of the caller's buffer; they go out in the CPU's own byte
// order.
void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

void put16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }

}  // namespace

// All checks come before the first write, so a return of 0 leaves buf untouched. The phase data
// follows the header, padded to 4 bytes, and the gain data follows it, padded likewise: 30 phase
// and 16 gain bytes need 24 + 32 + 16 = 72 bytes.
uint32_t wal_pdev_fill_aoa_event(uint32_t phy_idx, uint8_t *buf, uint32_t buf_len, const wal_pdev_aoa_sizes *sz)
{
    if (buf == nullptr || sz == nullptr || sz->phase_bytes > k_aoa_max_bytes || sz->gain_bytes > k_aoa_max_bytes)
        return 0;
    const phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_idx);
    const uint16_t *phase = nullptr, *gain = nullptr;
    uint32_t count = 0;
    // Both series share one count of 16-bit values, so the event needs both; a missing one ends it
    // like a PHY without data.
    if (phy == nullptr || phyrf_bdf_DisplayAoaEvt(phy, 0, &phase, &count, &gain) == 0 || phase == nullptr ||
        gain == nullptr) {
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE, WAL_PDEV_RPT_LOG_INFO, "DISPLAY_AOA_EVT: returned null");
        return 0;
    }
    const uint32_t phase_pad = pad4(sz->phase_bytes), gain_pad = pad4(sz->gain_bytes);
    const uint32_t data = phase_pad + gain_pad;
    const uint32_t total = WAL_PDEV_AOA_HDR_BYTES + data;
    if (buf_len < total)
        return 0;
    put16(buf, 16);
    put16(buf + 2, 18);
    const uint32_t parts[2] = {phase_pad, gain_pad};
    for (uint32_t i = 0; i < 2; i++) {
        uint8_t *t = buf + 4 + 8 * i;
        put32(t, WAL_PDEV_AOA_TLV_TAG << 16 | 4u);
        // Packs the part's index, its padded size in units of 8 bytes and the count. For the phase
        // part, 64 bytes and a count of 32 give 0 | 8 << 8 | 32 << 16 = 0x00200800.
        put32(t + 4, i | (parts[i] / 8u & 0xFFu) << 8 | (count & 0xFFFFu) << 16);
    }
    put32(buf + 20, WAL_PDEV_AOA_ARRAY_TAG << 16 | data);
    uint8_t *d = buf + WAL_PDEV_AOA_HDR_BYTES;
    // The copies below may be shorter than their parts; what they do not reach, padding included,
    // reads as 0xFF.
    memset(d, 0xFF, data);
    // Each value takes 2 bytes, and the copy ends with the series or the requested size, whichever
    // is shorter. A count of 10 with 32 phase bytes copies 20 and leaves 12 at 0xFF.
    const uint32_t phase_n = count * 2 < sz->phase_bytes ? count * 2 : sz->phase_bytes;
    const uint32_t gain_n = count * 2 < sz->gain_bytes ? count * 2 : sz->gain_bytes;
    memcpy(d, phase, phase_n);
    memcpy(d + phase_pad, gain, gain_n);
    return total;
}

/* ---- uplink traffic load -------------------------------------------------------------------- */

namespace {

/* The TIDs of each category, tried from the highest category down. */
constexpr uint32_t k_ac_tids[WAL_UL_LOAD_ACS] = {0x09u, 0x06u, 0x30u, 0xC0u};
/* The threshold steps of a busy window, by received PPDUs. */
constexpr uint32_t k_busy_ppdus = 2000u;
// Each bound reached moves one step further in k_steps, which therefore needs one entry more than
// this array.
constexpr uint32_t k_step_bounds[3] = {2500u, 3000u, 3500u};
constexpr uint32_t k_steps[4] = {10u, 15u, 20u, 25u};

wal_ul_ac_load g_ul[WAL_SOC_MAX_PDEVS][WAL_UL_LOAD_ACS];
// In field order: at least 500 PPDUs, override off, override threshold 0, a window of 1 second,
// debug logs off.
wal_ul_load_cfg g_ul_cfg = {500u, 0u, 0u, 1u, 0u};

// The one bounds check of the load code: a null pdev, a mac_id beyond the table or an unknown
// category gives null, and the callers then leave the records alone.
wal_ul_ac_load *ul_of(const wal_pdev *pdev, uint32_t ac)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || ac >= WAL_UL_LOAD_ACS)
        return nullptr;
    return &g_ul[pdev->mac_id][ac];
}

// Bit n of the mask stands for TID n. A mask of 0x41 holds TIDs 0 and 6 and gives category 3, as
// the search runs downward. Without a match the result is WAL_UL_LOAD_ACS, which ul_of turns into
// null.
uint32_t ac_of_tids(uint32_t tid_mask)
{
    for (uint32_t ac = WAL_UL_LOAD_ACS; ac-- > 0;)
        if ((tid_mask & k_ac_tids[ac]) != 0)
            return ac;
    return WAL_UL_LOAD_ACS;
}

// 2400 PPDUs give 10, 2500 give 15, and 3500 or more give 25.
uint32_t busy_step(uint32_t ppdus)
{
    uint32_t i = 0;
    while (i < 3 && ppdus >= k_step_bounds[i])
        i++;
    return k_steps[i];
}

}  // namespace

// This is the live record, not a copy: a change acts on the next PPDU or window close of every
// pdev.
wal_ul_load_cfg *wal_ul_load_cfg_get(void) { return &g_ul_cfg; }

void wal_pdev_ul_traffic_init(wal_pdev *pdev)
{
    for (uint32_t ac = 0; ac < WAL_UL_LOAD_ACS; ac++) {
        wal_ul_ac_load *l = ul_of(pdev, ac);
        // The category is in range here, so null comes from the pdev and the other categories
        // would fail as well.
        if (l == nullptr)
            return;
        *l = {};
        // The clear above zeroed the threshold. User counts start at 1 and would never equal 0, so
        // without this line no user could turn heavy before the first close.
        l->heavy_threshold = WAL_UL_LOAD_DEFAULT_THRESHOLD;
    }
}

// Looks the AID up among the users of the open window. A known user's count goes up and may cross
// to heavy; a new one takes the next entry and is classed by this PPDU's flags. The category's
// totals are raised before the lookup, so they include users that find no entry.
void wal_pdev_ul_traffic_peer_activity(wal_pdev *pdev, const qcache_peer *peer, uint32_t tid_mask, uint32_t ppdu_us,
                                       uint32_t aid, uint32_t flags)
{
    (void)peer;
    if (aid == 0 || aid > WAL_UL_LOAD_MAX_AID)
        return;
    const uint32_t ac = ac_of_tids(tid_mask);
    wal_ul_ac_load *l = ul_of(pdev, ac);
    if (l == nullptr)
        return;
    l->rx_ppdus++;
    l->active_us += ppdu_us;
    if ((flags & WAL_UL_ACT_BASIC_TRIG) != 0)
        l->basic_trig_resp++;
    const bool tcp = (flags & WAL_UL_ACT_TCP) != 0;
    for (uint32_t i = 0; i < l->num_users; i++) {
        wal_ul_load_user &u = l->users[i];
        if (u.aid != aid)
            continue;
        // Stopping at 0xFFFF prevents a wrap, after which the count could climb to the threshold a
        // second time.
        if (u.ppdus != 0xFFFFu)
            u.ppdus++;
        // The test is for equality so that a user crosses once: with a threshold of 100 its 100th
        // PPDU moves it from light to heavy, and the 101st changes nothing.
        if (u.ppdus == l->heavy_threshold) {
            l->win_heavy++;
            if (l->win_light != 0)
                l->win_light--;
            if (tcp) {
                l->win_heavy_tcp++;
                // The TCP counts follow single PPDUs: a user whose first PPDU was not TCP never
                // entered win_light_tcp, yet may cross on a TCP one. The check keeps the unsigned
                // count from wrapping then.
                if (l->win_light_tcp != 0)
                    l->win_light_tcp--;
            }
        }
        if (g_ul_cfg.debug != 0)
            WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                     WAL_PDEV_RPT_LOG_INFO,
                     "UL_TRAFFIC_LOAD_DBG - Subsequent peer activity in observation window - aid = %u, ac = %u and "
                     "count = %u and window_idx = %u",
                     aid,
                     ac,
                     (uint32_t)u.ppdus,
                     l->window_idx);
        return;
    }
    /* A user the window cannot track adds its PPDUs only. */
    if (l->num_users >= WAL_UL_LOAD_USERS)
        return;
    l->users[l->num_users++] = {(uint16_t)aid, 1};
    // Capabilities are counted at a user's first PPDU only, so users_trig plus users_non_trig
    // equals num_users.
    if ((flags & WAL_UL_ACT_TRIG) != 0) {
        l->users_trig++;
        if ((flags & WAL_UL_ACT_EHT) != 0)
            l->users_11be_trig++;
    } else {
        l->users_non_trig++;
        if ((flags & WAL_UL_ACT_NO_ULMU) != 0)
            l->users_non_ulmu++;
    }
    l->win_light++;
    if (tcp)
        l->win_light_tcp++;
    WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
             WAL_PDEV_RPT_LOG_INFO,
             "UL_TRAFFIC_LOAD_DBG - First time peer activity in observation window - aid = %u , ac = %u",
             aid,
             ac);
}

// Closes the window whenever it is called, without looking at the time; window_s enters only the
// active percentage, so the calls have to come at that interval for it to hold. The steps depend
// on their order: the threshold is worked out from the last_ fields, and the open counters are
// cleared at the end.
void wal_pdev_ul_traffic_load_update(wal_pdev *wp, uint32_t ac)
{
    wal_ul_ac_load *l = ul_of(wp, ac);
    if (l == nullptr)
        return;
    /* 1: the window's counters become the last window's. */
    l->last_users_trig = l->users_trig;
    l->last_users_non_trig = l->users_non_trig;
    l->last_users_non_ulmu = l->users_non_ulmu;
    l->last_users_11be_trig = l->users_11be_trig;
    l->last_rx_ppdus = l->rx_ppdus;
    l->last_basic_trig_resp = l->basic_trig_resp;
    const uint64_t window_us = (uint64_t)g_ul_cfg.window_s * 1000000u;
    // 250000 us in a window of 1 second give 25. The 64-bit product is needed because active_us
    // times 100 exceeds 32 bits from about 43 seconds on.
    l->last_active_pct = window_us != 0 ? (uint32_t)((uint64_t)l->active_us * 100u / window_us) : 0u;
    l->heavy = l->win_heavy;
    l->light = l->win_light;
    l->heavy_tcp = l->win_heavy_tcp;
    l->light_tcp = l->win_light_tcp;
    /* 2: too few PPDUs to judge the users by. */
    if (l->last_rx_ppdus < g_ul_cfg.min_rx_ppdus)
        l->heavy = l->light = l->heavy_tcp = l->light_tcp = 0;
    /* 3: the threshold. */
    const uint32_t initial = l->heavy_threshold;
    // At most 8 users are tracked, while the PPDUs include those of untracked ones. 2600 PPDUs
    // over 8 users give a threshold of 325.
    const uint32_t users = (uint32_t)l->last_users_trig + l->last_users_non_trig;
    uint32_t t;
    if (g_ul_cfg.override != 0)
        t = g_ul_cfg.override_threshold;
    else if (users != 0)
        t = l->last_rx_ppdus / users;
    else
        t = WAL_UL_LOAD_DEFAULT_THRESHOLD;
    /* 4: a busy window lowers it by a step chosen by its PPDU count. */
    if (l->last_rx_ppdus > k_busy_ppdus) {
        // Continuing with 2600 PPDUs, the step is 15 and 325 becomes 310. An override is lowered
        // in the same way, and the comparison keeps the unsigned subtraction from wrapping.
        const uint32_t step = busy_step(l->last_rx_ppdus);
        t = t > step ? t - step : 1u;
    }
    // The closed window was judged by the old value; this one applies to the window that opens
    // below.
    l->heavy_threshold = t;
    /* 5. */
    if (g_ul_cfg.debug != 0) {
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                 WAL_PDEV_RPT_LOG_INFO,
                 "UL_TRAFFIC_LOAD_DBG - Initial ul_heavy_load_sta_rx_ppdu_threshold : ac = %u, "
                 "ul_heavy_load_sta_rx_ppdu_threshold = %u ",
                 ac,
                 initial);
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                 WAL_PDEV_RPT_LOG_INFO,
                 "UL_TRAFFIC_LOAD_DBG - Final ul_heavy_load_sta_rx_ppdu_threshold : ac = %u, "
                 "ul_heavy_load_sta_rx_ppdu_threshold = %u ",
                 ac,
                 t);
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                 WAL_PDEV_RPT_LOG_INFO,
                 "UL_TRAFFIC_LOAD_DBG - ac = %u heavy = %u light = %u basic_trig_resp = %u heavy_tcp = %u "
                 "light_tcp = %u 11be = %u",
                 ac,
                 (uint32_t)l->heavy,
                 (uint32_t)l->light,
                 l->last_basic_trig_resp,
                 (uint32_t)l->heavy_tcp,
                 (uint32_t)l->light_tcp,
                 (uint32_t)l->last_users_11be_trig);
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                 WAL_PDEV_RPT_LOG_INFO,
                 "UL_TRAFFIC_LOAD_DBG - window_idx = %u trig = %u non_trig = %u non_ulmu = %u rx_ppdu = %u "
                 "active_pct = %u",
                 l->window_idx,
                 (uint32_t)l->last_users_trig,
                 (uint32_t)l->last_users_non_trig,
                 (uint32_t)l->last_users_non_ulmu,
                 l->last_rx_ppdus,
                 l->last_active_pct);
    }
    /* 6: the next window. */
    l->window_idx++;
    l->users_trig = l->users_non_trig = l->users_non_ulmu = l->users_11be_trig = 0;
    l->win_heavy = l->win_light = l->win_heavy_tcp = l->win_light_tcp = 0;
    l->rx_ppdus = 0;
    l->active_us = 0;
    l->basic_trig_resp = 0;
    // With no entries in use, each AID counts as a new user again, and its capabilities are taken
    // afresh.
    l->num_users = 0;
    memset(l->users, 0, sizeof(l->users));
}

// The copy includes the counters of the still open window beside those of the last one.
uint32_t wal_pdev_ul_traffic_get(wal_pdev *pdev, uint32_t ac, wal_ul_ac_load *out)
{
    const wal_ul_ac_load *l = ul_of(pdev, ac);
    if (l == nullptr || out == nullptr)
        return 1;
    *out = *l;
    return 0;
}

void wal_pdev_ul_traffic_summary(wal_pdev *pdev, uint32_t *max_users, uint32_t *total_users)
{
    uint32_t mx = 0, total = 0;
    for (uint32_t ac = 0; ac < WAL_UL_LOAD_ACS; ac++) {
        const wal_ul_ac_load *l = ul_of(pdev, ac);
        if (l == nullptr)
            break;
        // A peer active in two categories has an entry in each and counts twice in the total.
        // Categories with 3, 5, 0 and 2 users give a maximum of 5 and a total of 10.
        const uint32_t n = (uint32_t)l->last_users_trig + l->last_users_non_trig;
        mx = n > mx ? n : mx;
        total += n;
    }
    if (max_users != nullptr)
        *max_users = mx;
    if (total_users != nullptr)
        *total_users = total;
}

/* ---- MLO mesh nodes --------------------------------------------------------------------------- */

namespace {

/* Vdev id + 1 per slot (0: free), per MAC. */
uint32_t g_mesh[WAL_SOC_MAX_PDEVS][WAL_PDEV_MESH_NODES];

uint32_t *mesh_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? g_mesh[pdev->mac_id] : nullptr;
}

}  // namespace

// The search goes through the whole table before a free slot is used, since the vdev may sit
// behind a slot freed earlier. With slot 0 free and the vdev in slot 1, the result is 1 and no
// second entry appears.
uint32_t wal_pdev_mlo_mesh_add_node(const wal_vdev *vdev, wal_pdev *pdev)
{
    uint32_t *t = mesh_of(pdev);
    if (t == nullptr || vdev == nullptr)
        return WAL_PDEV_MESH_NONE;
    uint32_t free_slot = WAL_PDEV_MESH_NONE;
    for (uint32_t i = 0; i < WAL_PDEV_MESH_NODES; i++) {
        if (t[i] == vdev->vdev_id + 1u)
            return i;
        if (t[i] == 0 && free_slot == WAL_PDEV_MESH_NONE)
            free_slot = i;
    }
    if (free_slot == WAL_PDEV_MESH_NONE)
        return WAL_PDEV_MESH_NONE;
    t[free_slot] = vdev->vdev_id + 1u;
    WLAN_LOG(
        WAL_PDEV_RPT_LOG_MODULE, WAL_PDEV_RPT_LOG_INFO, "MLO_MESH add node idx:%u idx1:%u", free_slot, vdev->vdev_id);
    return free_slot;
}

// The slot belongs to the vdev, not to the peer, and adds are not counted: removal through one
// peer frees it for all peers of that vdev.
uint32_t wal_pdev_mlo_mesh_remove_node(const qcache_peer *entry, wal_pdev *pdev)
{
    uint32_t *t = mesh_of(pdev);
    if (t == nullptr || entry == nullptr || entry->peer == nullptr || entry->peer->vdev == nullptr)
        return WAL_PDEV_MESH_NONE;
    const uint32_t vdev_id = entry->peer->vdev->vdev_id;
    for (uint32_t i = 0; i < WAL_PDEV_MESH_NODES; i++) {
        if (t[i] != vdev_id + 1u)
            continue;
        t[i] = 0;
        WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE,
                 WAL_PDEV_RPT_LOG_INFO,
                 "MLO_MESH remove_node idx:%u idx1:%u idx2:%u",
                 i,
                 vdev_id,
                 (uint32_t)entry->sw_peer_id);
        return i;
    }
    return WAL_PDEV_MESH_NONE;
}

uint32_t wal_pdev_mlo_mesh_node(const wal_pdev *pdev, uint32_t slot)
{
    const uint32_t *t = const_cast<uint32_t *>(mesh_of(pdev));
    if (t == nullptr || slot >= WAL_PDEV_MESH_NODES || t[slot] == 0)
        return WAL_PDEV_MESH_NONE;
    // Undoes the offset of one that lets vdev 0 be told from a free slot.
    return t[slot] - 1u;
}

/* ---- DFS ------------------------------------------------------------------------------------------ */

void wal_pdev_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flags)
{
    if (pdev == nullptr || chan == nullptr)
        return;
    // The value logged as the operating width is the channel's phy_mode, the same one the PHY call
    // receives.
    WLAN_LOG(WAL_PDEV_RPT_LOG_MODULE, WAL_PDEV_RPT_LOG_INFO, "PROG_DFS: operating bw:%d", (uint32_t)chan->phy_mode);
    phyrf_dfs_prog(pdev->phy, chan->mhz, chan->band_center_freq1, chan->band_center_freq2, chan->phy_mode, flags);
}
