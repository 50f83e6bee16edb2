/*
 * A vdev's rate settings and the adaptive non-data rate of an access
 * point.  See wal_rc_vdev.h for who drives it.
 *
 * The record lives in a table indexed by vdev id beside the vdev; the
 * setters run on "WLAN BE", the legacy-rate tracking on the scheduler's
 * thread: each field has one writer, and nothing is locked.
 */
#include "wal/wal_rc_vdev.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define WAL_RC_VDEV_LOG_MODULE 5u
#define WAL_RC_VDEV_LOG_INFO 3u

namespace {

constexpr uint32_t k_max_vdevs = 128;

struct vdev_rate_slot {
    const wal_vdev *owner;
    wal_vdev_rate rec;
};
vdev_rate_slot g_vdev_rate[k_max_vdevs];

/* The twelve legacy rix in ascending rate order: 1, 2, 5.5, 6, 9, 11,
 * 12, 18, 24, 36, 48, 54 Mbit/s. */
constexpr uint8_t k_legacy_ascending[WAL_VDEV_RATE_LEGACY] = {3, 2, 1, 7, 11, 0, 6, 10, 5, 9, 4, 8};

uint32_t chan_mhz(const wal_vdev *vdev) { return vdev->pdev != nullptr ? vdev->pdev->cur_chan.mhz : 0u; }

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* A code's NSS field is 0 or 1 (bits 6-7 clear) and its MCS at most 13,
 * the highest HE MCS. */
bool ul_code_ok(uint32_t v) { return (v & 0xC0u) == 0 && wal_rc_mcs(v) <= 13; }

}  // namespace

wal_vdev_rate *wal_vdev_rate_get(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->vdev_id >= k_max_vdevs)
        return nullptr;
    vdev_rate_slot &s = g_vdev_rate[vdev->vdev_id];
    if (s.owner != vdev)
        return nullptr;
    return &s.rec;
}

void wal_vdev_rate_init(wal_vdev *vdev, const void *params)
{
    (void)params;
    if (vdev == nullptr || vdev->vdev_id >= k_max_vdevs)
        return;
    vdev_rate_slot &s = g_vdev_rate[vdev->vdev_id];
    s.owner = vdev;
    wal_vdev_rate &r = s.rec;
    memset(&r, 0, sizeof(r));
    r.req_mode = 0xF0;
    r.word_100000 = 0x100000;
    r.data_rc = 0xFFFF;
    r.data_nss = 2;
    r.mode = 0x29;
    r.byte4 = 1;
    r.non_data_rc = 0x003;
    r.word_4000 = 4000;
    r.flagged_rc = 0x003;
    r.mgmt_rc = 0x003;
    r.word_f07 = 0xF07;
    r.ul_data_rc = 0xFFFF;
    r.he_gi_ltf = 0x198000;
    r.vdev_word60 = 60;
    r.basic_rate_bitmap = 0xFFF;
    r.band_default_rc = chan_mhz(vdev) < WAL_CHAN_5G_FIRST_MHZ ? 0x103u : 0x003u;
    r.non_data_rix = rt_code_to_index(r.mgmt_rc, 0);
    r.adaptive = vdev->vdev_type == WAL_VDEV_TYPE_AP ? 1u : 0u;
    /* A vdev that sets no aggregation limit sends one frame per PPDU slot,
     * as a peer outside the pdev's TID bitmap does. */
    memset(r.aggr_limit, 1, sizeof(r.aggr_limit));
    r.retry_series_en = WAL_VDEV_RETRY_SERIES_DATA | WAL_VDEV_RETRY_SERIES_OTHER;
}

void wal_vdev_set_fixed_rate_slot(wal_vdev *vdev, uint32_t idx, uint64_t word)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r != nullptr && idx < 2)
        r->fixed_slot[idx] = word;
}

void wal_vdev_set_fixed_rate_slot_en(wal_vdev *vdev, uint32_t on)
{
    if (wal_vdev_rate *r = wal_vdev_rate_get(vdev))
        r->slot_en = on != 0 ? 1u : 0u;
}

/* ---- setters -------------------------------------------------------------------------- */

void wal_vdev_set_fixed_rate(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    if (value == 255) {
        r->fixed_rate_en = 0;
        return;
    }
    r->fixed_rate = (uint16_t)value;
    r->fixed_rate_en = 1;
}

void wal_vdev_set_ul_data_rc(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    if (value == 0xFFFF || (value <= 0xFFFF && ul_code_ok(value))) {
        r->ul_data_rc = (uint16_t)value;
        return;
    }
    WLAN_LOG(WAL_RC_VDEV_LOG_MODULE,
             WAL_RC_VDEV_LOG_INFO,
             "RATECTRL_DBGID_WAL_SET_VDEV_UL_DATA_RC rc=0x%x data_rc=0x%x",
             value,
             r->ul_data_rc);
}

void wal_vdev_set_he_gi_ltf(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    const uint32_t ltf = wal_rc_flags_ltf(value);
    if ((ltf >= 1 && ltf <= 3) || (value & (1u << 16)) != 0)
        r->he_gi_ltf = value;
}

uint32_t wal_vdev_get_he_gi_ltf(const wal_vdev *vdev)
{
    const wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    return r != nullptr ? r->he_gi_ltf : 0u;
}

void wal_vdev_set_ul_nss(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr || value < 1 || value > 2)
        return;
    if (r->ul_data_rc != 0xFFFF && wal_rc_preamble(r->ul_data_rc) == WAL_RATE_PREAMBLE_HE)
        r->ul_data_rc =
            (uint16_t)((r->ul_data_rc & ~(WAL_RC_NSS_MASK << WAL_RC_NSS_SHIFT)) | (value - 1) << WAL_RC_NSS_SHIFT);
}

void wal_vdev_set_bw(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r != nullptr && value < BW_CNT)
        r->bw = value;
}

void wal_vdev_set_ul_bw(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r != nullptr && value < BW_CNT)
        r->ul_bw = value;
}

void wal_vdev_set_rate_flags(wal_vdev *vdev, uint32_t value)
{
    if (wal_vdev_rate *r = wal_vdev_rate_get(vdev))
        r->rate_flags = value;
}

uint32_t wal_vdev_get_rate_flags(const wal_vdev *vdev)
{
    const wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    return r != nullptr ? r->rate_flags : 0u;
}

void wal_vdev_set_flags2(wal_vdev *vdev, uint32_t value)
{
    if (wal_vdev_rate *r = wal_vdev_rate_get(vdev))
        r->flags2 = value;
}

uint32_t wal_vdev_get_flags2(const wal_vdev *vdev)
{
    const wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    return r != nullptr ? r->flags2 : 0u;
}

static void set_param_n(wal_vdev *vdev, uint32_t n, uint32_t value)
{
    if (wal_vdev_rate *r = wal_vdev_rate_get(vdev))
        r->param[n] = value;
}

void wal_vdev_set_param_a(wal_vdev *vdev, uint32_t value) { set_param_n(vdev, 0, value); }
void wal_vdev_set_param_b(wal_vdev *vdev, uint32_t value) { set_param_n(vdev, 1, value); }
void wal_vdev_set_param_c(wal_vdev *vdev, uint32_t value) { set_param_n(vdev, 2, value); }
void wal_vdev_set_param_d(wal_vdev *vdev, uint32_t value) { set_param_n(vdev, 3, value); }
void wal_vdev_set_param_e(wal_vdev *vdev, uint32_t value) { set_param_n(vdev, 4, value); }

void wal_vdev_set_data_nss(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr || value < 1 || value > 2)
        return;
    r->data_nss = (uint8_t)value;
    if (r->data_rc == 0xFFFF)
        return;
    const uint32_t pre = wal_rc_preamble(r->data_rc);
    if (pre != WAL_RATE_PREAMBLE_HT && pre != WAL_RATE_PREAMBLE_VHT && pre != WAL_RATE_PREAMBLE_HE)
        return;
    if (value <= wal_rc_nss(r->data_rc))
        r->data_rc =
            (uint16_t)((r->data_rc & ~(WAL_RC_NSS_MASK << WAL_RC_NSS_SHIFT)) | (value - 1) << WAL_RC_NSS_SHIFT);
}

void wal_vdev_set_mgmt_rate(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    if (r->req_mode == 0xF0)
        r->req_mode = (uint8_t)value;
    r->mode = (uint8_t)value;
    if (((value >> 4) & 0xFu) != 0x3)
        r->req_mode = (uint8_t)value;
}

void RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX(wal_vdev *vdev, uint32_t value)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    if (value == 0xFFFF) {
        r->data_rc = 0xFFFF;
    } else if (value <= 0xFFFF && !(wal_rc_preamble(value) == WAL_RATE_PREAMBLE_CCK && chan_mhz(vdev) > 2999) &&
               (value & 0xC0u) == 0 && (value & 0x10u) == 0) {
        r->data_rc = (uint16_t)value;
        wal_vdev_apply_data_rc(vdev, value);
    }
    WLAN_LOG(WAL_RC_VDEV_LOG_MODULE,
             WAL_RC_VDEV_LOG_INFO,
             "RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX: rc=0x%x data_rc=0x%x",
             value,
             r->data_rc);
}

/* ---- the host's vdev parameters ------------------------------------------------------------ */

namespace {

struct rate_param_row {
    uint16_t host_id;
    void (*set)(wal_vdev *vdev, uint32_t value);
};

/* The WMI vdev parameter ids of the rate setters. */
const rate_param_row k_rate_params[] = {
    {0x6, wal_vdev_set_fixed_rate},
    {0x15, RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX},
    {0x19, wal_vdev_set_non_data_rc_pdg_notify},
    {0x1B, wal_vdev_set_bw},
    {0x23, wal_vdev_set_ul_data_rc},
    {0x24, wal_vdev_set_he_gi_ltf},
    {0x56, wal_vdev_set_ul_nss},
    {0x5E, wal_vdev_set_ul_bw},
    {0x79, wal_vdev_set_flags2},
    {0x80, wal_vdev_set_param_a},
    {0x88, wal_vdev_set_param_b},
    {0x8B, wal_vdev_set_param_c},
    {0x8E, wal_vdev_set_param_d},
    {0xC7, wal_vdev_set_param_e},
};

}  // namespace

uint32_t wal_vdev_rate_param_set(wal_vdev *vdev, uint32_t host_id, uint32_t value)
{
    for (const rate_param_row &row : k_rate_params) {
        if (row.host_id == host_id) {
            row.set(vdev, value);
            return 1;
        }
    }
    return 0;
}

/* ---- data rate, basic rates and the adaptive non-data rate -------------------------------- */

void wal_vdev_apply_data_rc(wal_vdev *vdev, uint32_t code)
{
    if (code == 0xFFFF)
        return;
    rc_vdev *rc = rc_vdev_get(vdev);
    if (rc == nullptr)
        return;
    const uint32_t pre = wal_rc_preamble(code);
    /* Legacy data rates go out on one stream; any other fixed data rate
     * gives the vdev back the streams its rate-control mode set. */
    if (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK)
        rc->max_nss = 1;
    else
        rc->max_nss = rc->mode_nss;
}

uint32_t wal_vdev_basic_rate_ok(uint32_t chan_mhz_v, uint32_t bitmap, uint32_t rix)
{
    if (rix >= WAL_VDEV_RATE_LEGACY)
        return 0;
    if (chan_mhz_v > 2999 && (rix < 4 || rix > 11))
        return 0;
    return (bitmap >> rix) & 1u;
}

uint16_t wal_vdev_select_non_data_rix(wal_vdev *vdev)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return WAL_RATE_NONE;
    uint16_t cand = rt_code_to_index(r->mgmt_rc, 0);
    const uint32_t mhz = chan_mhz(vdev);
    for (uint8_t rix : k_legacy_ascending) {
        if (wal_vdev_basic_rate_ok(mhz, r->basic_rate_bitmap, rix) != 0)
            cand = rix;
        if (r->legacy_cnt[rix] != 0)
            break;
    }
    r->non_data_rix = cand;
    r->non_data_updates++;
    wal_vdev_non_data_rate_log(vdev);
    return cand;
}

void wal_vdev_non_data_rate_record(const wal_vdev *vdev, uint8_t out[WAL_VDEV_RATE_PKTLOG_BYTES])
{
    memset(out, 0, WAL_VDEV_RATE_PKTLOG_BYTES);
    const wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    put16(out, r->non_data_rix);
    put16(out + 2, r->forced_non_data_rix);
    put16(out + 4, r->underflow_cnt);
    out[6] = r->adaptive;
    for (uint32_t i = 0; i < WAL_VDEV_RATE_LEGACY; i++)
        put16(out + 8 + 2 * i, r->legacy_cnt[i]);
}

void wal_vdev_non_data_rate_log(wal_vdev *vdev)
{
    if (vdev == nullptr || !wal_soc_pktlog_event_enabled(RC_PKTLOG_EVT_UPDATE))
        return;
    void *data = nullptr;
    if (wal_soc_pkt_info_post(&data, WAL_VDEV_RATE_PKTLOG_TYPE, WAL_VDEV_RATE_PKTLOG_BYTES) == 0 || data == nullptr)
        return;
    wal_vdev_non_data_rate_record(vdev, static_cast<uint8_t *>(data));
    wal_soc_pkt_info_post_ext(&data,
                              WAL_VDEV_RATE_PKTLOG_TYPE,
                              WAL_VDEV_RATE_PKTLOG_BYTES,
                              0,
                              0,
                              vdev->pdev != nullptr ? vdev->pdev->mac_id : 0u);
}

void wal_vdev_legacy_rate_ref(wal_vdev *vdev, uint32_t rix, uint32_t up)
{
    wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    if (r == nullptr)
        return;
    if (rix >= WAL_VDEV_RATE_LEGACY) {
        r->oor_cnt++;
        return;
    }
    if (up != 0)
        r->legacy_cnt[rix]++;
    else if (r->legacy_cnt[rix] == 0)
        r->underflow_cnt++;
    else
        r->legacy_cnt[rix]--;
}

namespace {

/* The legacy rix a peer is counted at, per sw_peer_id (0xFF: none), and
 * when it was last refreshed. */
constexpr uint32_t k_tracked_peers = RC_NODE_POOL_SIZE;
struct peer_legacy {
    uint8_t rix;
    uint8_t counted;
    uint32_t time_ms;
};
peer_legacy g_peer_legacy[k_tracked_peers];

}  // namespace

void wal_vdev_track_peer_legacy_rate(wal_peer *peer, const rate_sched *rs, const wal_rate_tbl *table, uint32_t selector)
{
    if (peer == nullptr || rs == nullptr || peer->sw_peer_id >= k_tracked_peers)
        return;
    wal_vdev *vdev = peer->vdev;
    const wal_vdev_rate *r = wal_vdev_rate_get(vdev);
    const qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || r == nullptr || vdev->vdev_type != WAL_VDEV_TYPE_AP || r->adaptive == 0 || selector > 2 ||
        rs->override_rix != WAL_RATE_NONE)
        return;
    if (rs->widest_bw >= BW_CNT || rs->rix[rs->widest_bw] >= RATE_TABLE_SIZE)
        return;
    peer_legacy &pl = g_peer_legacy[peer->sw_peer_id];
    pl.time_ms = (uint32_t)cmnos_time_ms();
    const uint16_t best =
        wal_rate_get_legacy_rix_below(table != nullptr ? table : &wal_rate_table, rs->rix[rs->widest_bw]);
    if (pl.counted != 0 && best == pl.rix)
        return;
    wal_vdev_rate *w = wal_vdev_rate_get(vdev);
    w->legacy_changes++;
    if (pl.counted != 0)
        wal_vdev_legacy_rate_ref(vdev, pl.rix, 0);
    pl.counted = 1;
    pl.rix = (uint8_t)best;
    wal_vdev_legacy_rate_ref(vdev, best, 1);
    /* The slowest peer may have changed: the non-data rate follows. */
    if (w->forced_non_data_rix == 0)
        (void)wal_vdev_select_non_data_rix(vdev);
}
