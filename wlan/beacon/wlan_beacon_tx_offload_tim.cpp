/*
 * The beacon's TIM element: the device's 256-byte working bitmap filled
 * with the association-ID bits of the stations that sleep with frames
 * queued and, for the transmitting vdev of a multiple-BSSID set, the
 * group-traffic bits of the set's members by BSSID index.
 *
 * A station of the set whose AID falls between the reserved bytes and the
 * unicast start, and that does not read a multiple-BSSID bitmap (peer
 * flags 0x1001000 clear), has the whole bitmap go out from byte 0.
 *
 * wlan_beacon_build_frame calls bcn_tim_build at each beacon, on the
 * thread of the beacon alert; the bitmap is the device's one working
 * buffer, used and finished within the call.  The element written is what
 * IEEE 802.11 decoders accept whatever the bitmap holds: 1 to 251 bytes of
 * partial bitmap, its length byte never wrapping.
 */
#include <cstring>

#include "wal/wal_ps_ap.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

namespace {

uint8_t g_tim_bitmap[BCN_TIM_BITMAP_BYTES];

/* The DTIM count and period the vdev's beacon core keeps. */
void dtim_of(const wlan_vdev *v, uint32_t *count, uint32_t *period)
{
    const wlan_beacon_ctx *b = wlan_beacon_ctx_get(v);
    *count = b != nullptr ? b->dtim_count : 0u;
    *period = b != nullptr ? b->dtim_period : 0u;
}

/* Group-addressed traffic is due now: a DTIM beacon with a multicast
 * queue holding frames. */
bool group_due(const wlan_vdev *v)
{
    uint32_t count = 0, period = 0;
    dtim_of(v, &count, &period);
    if (count != 0 || v->wal_vdev_ptr == nullptr)
        return false;
    const wlan_ps_ap_ops *ops = wlan_ps_ap_ops_get();
    return ops->mcast_queued(v->wal_vdev_ptr, WAL_PS_AP_MCAST_TID_A) != 0 ||
           ops->mcast_queued(v->wal_vdev_ptr, WAL_PS_AP_MCAST_TID_B) != 0;
}

/* ORs the AID bits of the vdev's sleeping stations into the bitmap. */
void stations_add(const wlan_vdev *v, uint8_t *bm)
{
    if (v->wal_vdev_ptr == nullptr)
        return;
    const wlan_ps_ap_ops *ops = wlan_ps_ap_ops_get();
    (void)(ops->tim_update != nullptr ? ops->tim_update
                                      : wal_ps_ap_tim_update)(v->wal_vdev_ptr, bm, BCN_TIM_BITMAP_BYTES);
}

/* Peer flags of a station that reads a multiple-BSSID bitmap. */
constexpr uint32_t kPeerMbssidAware = 0x1001000u;

/* A station of the set (the transmitting vdev or a member) whose AID lies
 * between the reserved bytes and the unicast start and that does not read
 * a multiple-BSSID bitmap: it would take the offset for its own. */
bool legacy_in_gap(const wlan_vdev *tx, wlan_vdev *const *members, uint32_t n, uint32_t r, uint32_t s)
{
    if (s <= r)
        return false;
    for (uint32_t i = 0; i <= n; i++) {
        const wlan_vdev *v = i == n ? tx : members[i];
        uint32_t idx = 0;
        for (wlan_peer *p = wlan_vdev_peer_walk(v, &idx); p != nullptr; p = wlan_vdev_peer_walk(v, &++idx))
            if (p->aid >= r * 8u && p->aid < s * 8u && !(p->peer_flags & kPeerMbssidAware))
                return true;
    }
    return false;
}

/* Whether the 16 bytes at p are all zero. */
bool zero16(const uint8_t *p)
{
    uint32_t w[4];
    memcpy(w, p, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}

/* The first and last non-zero bytes of the bitmap, 16 bytes at a time
 * from either end; BCN_TIM_BITMAP_BYTES for both when there is none. */
void set_bounds(const uint8_t *bm, uint32_t *first, uint32_t *last)
{
    static_assert(BCN_TIM_BITMAP_BYTES % 16u == 0, "whole 16-byte blocks");
    uint32_t lo = 0;
    while (lo < BCN_TIM_BITMAP_BYTES && zero16(bm + lo))
        lo += 16u;
    if (lo == BCN_TIM_BITMAP_BYTES) {
        *first = *last = BCN_TIM_BITMAP_BYTES;
        return;
    }
    uint32_t hi = BCN_TIM_BITMAP_BYTES - 16u;
    while (zero16(bm + hi))
        hi -= 16u;
    while (bm[lo] == 0)
        lo++;
    hi += 15u;
    while (bm[hi] == 0)
        hi--;
    *first = lo;
    *last = hi;
}

/* wlan_bcn_tim_ie_write with the bitmap's last non-zero byte known (last,
 * BCN_TIM_BITMAP_BYTES when none). */
uint32_t tim_ie_put(uint8_t *out, uint32_t room, const uint8_t *bitmap, uint32_t r, uint32_t s, uint32_t last,
                    uint32_t dtim_count, uint32_t dtim_period, uint32_t group)
{
    if (out == nullptr || bitmap == nullptr || r > BCN_TIM_PVB_MAX || s >= BCN_TIM_BITMAP_BYTES || s < r)
        return 0;
    uint32_t unicast = last < BCN_TIM_BITMAP_BYTES && last >= s ? last - s + 1 : 0u;
    if (r + unicast > BCN_TIM_PVB_MAX)
        unicast = BCN_TIM_PVB_MAX - r;
    /* A partial bitmap is never empty: byte s (zero) stands alone. */
    if (r + unicast == 0)
        unicast = 1;
    const uint32_t total = 5u + r + unicast;
    if (total > room)
        return 0;
    out[0] = BCN_EID_TIM;
    out[1] = (uint8_t)(total - 2u);
    out[2] = (uint8_t)dtim_count;
    out[3] = (uint8_t)(dtim_period != 0 ? dtim_period : 2u);
    out[4] = (uint8_t)(((s - r) & 0xFEu) | (group != 0 ? 1u : 0u));
    memcpy(out + 5, bitmap, r);
    memcpy(out + 5 + r, bitmap + s, unicast);
    return total;
}

bool is_zero_mac(const uint8_t *m)
{
    static const uint8_t zero[6] = {};
    return memcmp(m, zero, 6) == 0;
}

}  // namespace

uint32_t bcn_mbssid_members(const wlan_vdev *tx, wlan_vdev **out, uint32_t max)
{
    if (tx == nullptr || !(tx->vdev_flags & WLAN_VDEV_FLAG_MBSSID_TX) || max == 0)
        return 0;
    const wlan_vdev_up_info *ti = wlan_vdev_up_info_get(tx);
    uint32_t n = 0;
    for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS && n < max; id++) {
        wlan_vdev *v = wlan_vdev_get(id);
        if (v == nullptr || v == tx || !(v->vdev_flags & WLAN_VDEV_FLAG_MBSSID_NON_TX) || v->mac_id != tx->mac_id ||
            !(v->vdev_state & WLAN_VDEV_STATE_ACTIVE))
            continue;
        const wlan_vdev_up_info *vi = wlan_vdev_up_info_get(v);
        if (ti == nullptr || vi == nullptr || is_zero_mac(ti->trans_bssid) ||
            memcmp(vi->trans_bssid, ti->trans_bssid, 6) != 0)
            continue;
        out[n++] = v;
    }
    return n;
}

uint32_t wlan_bcn_tim_ie_write(uint8_t *out, uint32_t room, const uint8_t bitmap[BCN_TIM_BITMAP_BYTES], uint32_t r,
                               uint32_t s, uint32_t dtim_count, uint32_t dtim_period, uint32_t group)
{
    if (bitmap == nullptr)
        return 0;
    uint32_t first = 0, last = 0;
    set_bounds(bitmap, &first, &last);
    return tim_ie_put(out, room, bitmap, r, s, last, dtim_count, dtim_period, group);
}

uint32_t bcn_tim_build(wlan_vdev *vdev, uint8_t *out, uint32_t room, bcn_build_result *res)
{
    uint8_t *bm = g_tim_bitmap;
    memset(bm, 0, BCN_TIM_BITMAP_BYTES);
    wlan_vdev *members[WLAN_VDEV_TBL_SLOTS];
    const uint32_t n = bcn_mbssid_members(vdev, members, WLAN_VDEV_TBL_SLOTS);
    const bool set = (vdev->vdev_flags & WLAN_VDEV_FLAG_MBSSID_TX) != 0;
    const uint32_t group = group_due(vdev) ? 1u : 0u;
    uint32_t r = 0, s = 0;
    stations_add(vdev, bm);
    if (set) {
        /* The transmitting vdev is BSSID index 0. */
        bm[0] = (uint8_t)(bm[0] | group);
        uint32_t count = 1;
        for (uint32_t i = 0; i < n; i++) {
            wlan_vdev *m = members[i];
            const wlan_vdev_up_info *mi = wlan_vdev_up_info_get(m);
            const uint32_t idx = mi != nullptr ? mi->profile_idx : 0u;
            if (mi != nullptr && mi->profile_num > count)
                count = mi->profile_num;
            if (group_due(m) && idx != 0 && idx < BCN_TIM_BITMAP_BYTES * 8u) {
                bm[idx / 8u] = (uint8_t)(bm[idx / 8u] | (1u << (idx % 8u)));
                res->nontx_group |= 1ull << (m->vdev_id & 63u);
                res->member_group = 1;
            }
            stations_add(m, bm);
        }
        r = count / 8u > 1u ? count / 8u : 1u;
        s = wlan_ps_ap_tim_offset(bm, r);
        /* The whole bitmap from byte 0 for a station that cannot skip the
         * reserved bytes. */
        if (legacy_in_gap(vdev, members, n, r, s))
            r = s = 0;
    }
    uint32_t first = 0, last = 0;
    set_bounds(bm, &first, &last);
    /* Alone, the unicast part starts at the first non-zero byte, rounded
     * down to an even offset (0 when there is none). */
    if (!set)
        s = first < BCN_TIM_BITMAP_BYTES ? first & ~1u : 0u;
    res->group = group;
    uint32_t dtim_count = 0, dtim_period = 0;
    dtim_of(vdev, &dtim_count, &dtim_period);
    const uint32_t w = tim_ie_put(out, room, bm, r, s, last, dtim_count, dtim_period, group);
    res->dtim_count = (uint8_t)dtim_count;
    wlan_beacon_dtim_update(vdev);
    for (uint32_t i = 0; i < n; i++)
        wlan_beacon_dtim_update(members[i]);
    return w;
}
