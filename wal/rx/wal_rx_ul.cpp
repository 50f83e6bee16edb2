/*
 * Uplink queue depths of the stations.  See wal_rx_ul.h.
 */
#include "wal/wal_rx_ul.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "whal/whal_dev.h"

#define UL_LOG_MODULE 0x49
#define UL_LOG_INFO 3

namespace {

struct ul_sta {
    wal_peer *owner; /* the WAL peer the records belong to; null: free */
    peer_ul_state st;
    ul_tid_state ac[WAL_RX_UL_ACS];
};

ul_sta g_sta[WAL_RX_UL_MAX_STA];
wal_rx_ul_stats g_stats;
int64_t g_group_tsf[4];

wal_rx_ul_cfg g_cfg = {1, 0, 0, 400000, 20, 2000, 8000, 110, 4800, 1, 1, 0, {1000, 0, 0, 0}, {1000, 0, 0, 0}};

/* TID number to AC, and the uplink TID and first TID of each AC. */
const uint8_t k_tid_ac[8] = {0, 1, 1, 0, 2, 2, 3, 3};
const uint8_t k_ul_tid[WAL_RX_UL_ACS] = {26, 25, 27, 28};
const uint8_t k_first_tid[WAL_RX_UL_ACS] = {0, 1, 5, 6};
const uint32_t k_unit[4] = {16, 256, 2048, 32768};
const uint32_t k_base[4] = {0, 1024, 17408, 148480};
constexpr uint32_t k_qsize_max = 2147328u;

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

uint32_t ac_qdepth(const ul_tid_state *r)
{
    const uint32_t tids = r->qdepth_bytes_tid1 + r->qdepth_bytes_tid2;
    return r->bytes_ac > tids ? r->bytes_ac : tids;
}

ul_sta *sta_of(wal_peer *peer)
{
    if (peer == nullptr)
        return nullptr;
    const uint16_t id = peer->sw_peer_id;
    if (id == 0 || id >= WAL_RX_UL_MAX_STA) {
        g_stats.no_record++;
        return nullptr;
    }
    ul_sta *s = &g_sta[id];
    if (s->owner != peer) {
        /* Records of another peer: off their trigger list before they
         * start again. */
        for (ul_tid_state &r : s->ac)
            wal_rx_ul_tid_list_unlink(&r);
        memset(s, 0, sizeof(*s));
        s->owner = peer;
    }
    return s;
}

/* The AC's record, created with the station's uplink TID when asked. */
ul_tid_state *ac_record(ul_sta *s, uint32_t ac, bool create)
{
    if (s->st.ac[ac] != nullptr || !create)
        return s->st.ac[ac];
    wal_tid *tid = nullptr;
    if (wal_rx_ul_tid_alloc(s->owner, k_ul_tid[ac], &tid) != 0 || tid == nullptr) {
        g_stats.tid_alloc_fail++;
        return nullptr;
    }
    ul_tid_state *r = &s->ac[ac];
    memset(r, 0, sizeof(*r));
    r->tid = tid;
    r->bsr_timeout = g_cfg.timeout_reset_ms;
    r->sw_peer_id = s->owner->sw_peer_id;
    r->ac = (uint8_t)ac;
    s->st.ac[ac] = r;
    return r;
}

void flag_clear(volatile uint32_t *w, uint32_t bit) { __atomic_fetch_and(w, ~bit, __ATOMIC_SEQ_CST); }

/* The implicit-uplink reset of a record whose implicit start is too old. */
bool implicit_reset(ul_tid_state *r, uint64_t now_tsf)
{
    if (!(r->flags & UL_TID_F_IMPLICIT))
        return false;
    if ((uint32_t)now_tsf - r->implicit_start <= g_cfg.implicit_life_us)
        return false;
    r->implicit_start = 0;
    r->implicit_pair = 0;
    flag_clear(&r->flags, UL_TID_F_IMPLICIT);
    return true;
}

/* The report timeout doubling of an AC whose reports stay at zero. */
void timeout_double(ul_tid_state *r, peer_ul_state *st, uint32_t ac, uint32_t prev, uint32_t cur, uint32_t elapsed)
{
    if (prev != 0 || cur != 0 || elapsed <= 1 || (r->flags & UL_TID_F_IMPLICIT))
        return;
    if (now_ms() - r->last_non_zero_qdepth_ts <= r->bsr_timeout)
        return;
    if (st->flags & (1u << (9 + ac)))
        return;
    const uint32_t d = 2u * r->bsr_timeout;
    r->bsr_timeout = (uint16_t)(d > g_cfg.timeout_ceiling_ms ? g_cfg.timeout_ceiling_ms : d);
    st->flags = (uint16_t)(st->flags | 1u << (9 + ac));
}

void stale_update(ul_tid_state *r, uint32_t prev, uint32_t cur, uint32_t psdu_bytes)
{
    if (cur == 0 || cur != prev || psdu_bytes > 272)
        r->stale_count = 0;
    else if (r->stale_count != 0xFF)
        r->stale_count++;
}

/* ---- the HT Control BSR ------------------------------------------------------------ */

void bsr_apply(ul_sta *s, const wal_rx_ppdu_user *u, uint64_t now_tsf)
{
    peer_ul_state *st = &s->st;
    const uint32_t w = (u->valid & WAL_RX_UV_HT_NULL) ? u->ht_control_null_field : u->ht_control_field;
    const uint32_t bitmap = (w >> 6) & 0xFu, delta = (w >> 10) & 3u, high = (w >> 12) & 3u, sf = (w >> 14) & 3u;
    const uint32_t qs_high = (w >> 16) & 0xFFu, qs_all = w >> 24;
    const uint32_t unit = k_unit[sf];
    uint32_t ntids = (uint32_t)__builtin_popcount(bitmap) + delta;
    if (bitmap == 0)
        ntids = delta == 3 ? 8u : 0u;
    uint32_t last_elapsed = 0;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        bool covered = true;
        uint32_t v = 0;
        if (ntids == 8)
            v = unit * qs_all / 4;
        else if (ac == high)
            v = unit * qs_high;
        else if ((bitmap & (1u << ac)) && ntids != 0)
            v = unit * qs_all / ntids;
        else
            covered = false;
        if (covered) {
            st->bsr_ctrl_qsize_valid_ac_bitmask = (uint8_t)(st->bsr_ctrl_qsize_valid_ac_bitmask | 1u << ac);
            st->bsr_reported_acs = (uint8_t)(st->bsr_reported_acs | 1u << ac);
        }
        ul_tid_state *r = ac_record(s, ac, covered && v != 0);
        if (r == nullptr)
            continue;
        const uint32_t prev = ac_qdepth(r);
        uint32_t elapsed;
        if (covered) {
            r->bytes_ac = v;
            r->qdepth_bytes_tid1 = r->qdepth_bytes_tid2 = 0;
            elapsed = now_ms() - r->last_report_ms;
            last_elapsed = elapsed;
        } else {
            r->bytes_ac = 0;
            elapsed = last_elapsed;
        }
        if (r->tid == nullptr)
            continue;
        if (implicit_reset(r, now_tsf))
            WLAN_LOG(UL_LOG_MODULE,
                     UL_LOG_INFO,
                     "UL_MUMIMO_DBG: update from_htctrl. aid %d,  queue size %u, ptid_tidno=%d reset UL implicit",
                     s->owner->sw_peer_id,
                     r->bytes_ac,
                     k_ul_tid[ac]);
        const uint32_t cur = ac_qdepth(r);
        timeout_double(r, st, ac, prev, cur, elapsed);
        if (cur == 0 || cur != prev)
            r->stale_count = 0;
    }
}

/* ---- the QoS Control Queue Size --------------------------------------------------- */

uint32_t qos_apply(ul_sta *s, const wal_rx_ppdu_user *u, uint32_t quant, uint64_t now_tsf)
{
    peer_ul_state *st = &s->st;
    const uint32_t tids = u->qos_data_tid_bitmap & u->qos_data_tid_eosp_bitmap & 0xFFu;
    uint32_t sum = 0;
    if (tids == 0)
        return 0;
    if (g_cfg.qos_ctrl_time && (u->valid & WAL_RX_UV_QOS))
        st->last_qos_ctrl_ms = now_ms();
    for (uint32_t tid = 0; tid < 8; tid++) {
        if (!(tids & (1u << tid)))
            continue;
        const uint32_t ac = k_tid_ac[tid];
        st->qos_ctrl_qsize_valid_ac_bitmask = (uint8_t)(st->qos_ctrl_qsize_valid_ac_bitmask | 1u << ac);
        if (st->ul_resp_type == UL_RESP_BSRP)
            st->bsr_reported_acs = (uint8_t)(st->bsr_reported_acs | 1u << ac);
        const uint8_t qs = u->qsize[tid];
        if (qs == 255)
            continue;
        uint32_t size = wal_rx_ul_qsize_decode(qs);
        if (g_cfg.floor_1000 && size <= 1000)
            size = 0;
        sum += size;
        ul_tid_state *r = ac_record(s, ac, size != 0);
        if (r == nullptr)
            continue;
        r->qsize_avg = (7u * r->qsize_avg + size) / 8u;
        uint32_t v;
        if (st->ul_resp_type == UL_RESP_BSRP || (g_cfg.keep_large && size >= g_cfg.keep_large_min) ||
            size == k_qsize_max)
            v = size;
        else
            v = quant < size ? size - quant : 0u;
        const uint32_t prev = ac_qdepth(r);
        if (tid == k_first_tid[ac])
            r->qdepth_bytes_tid1 = v;
        else
            r->qdepth_bytes_tid2 = v;
        r->bytes_ac = 0;
        const uint32_t cur = ac_qdepth(r);
        const uint32_t elapsed = now_ms() - r->last_report_ms;
        if (r->tid == nullptr)
            continue;
        if (st->ul_resp_type == UL_RESP_BASIC && quant != 0 && (u->valid & WAL_RX_UV_QOS))
            r->bsr_timeout = g_cfg.timeout_reset_ms;
        else
            timeout_double(r, st, ac, prev, cur, elapsed);
        (void)implicit_reset(r, now_tsf);
        stale_update(r, prev, cur, u->received_psdu_ok_bytes);
    }
    return sum;
}

/* ---- efficiency ---------------------------------------------------------------------- */

void efficiency(peer_ul_state *st, const wal_rx_ppdu_user *u, uint32_t qsum)
{
    const uint32_t count = wal_rx_user_mpdu_ok(u) + wal_rx_user_mpdu_fail(u);
    if (count == 0)
        return;
    const uint32_t bytes = u->rx_mpdu_bytes_count;
    st->average_mpdu_len = bytes / count;
    const uint32_t pad = u->null_delims * 4u;
    /* An average MPDU length of 0 (no bytes counted) has no padding share. */
    if (st->average_mpdu_len != 0)
        st->pad_acc += pad / st->average_mpdu_len;
    if (bytes > st->max_psdu_bytes)
        st->max_psdu_bytes = bytes;
    uint32_t &est = st->ul_ofdma_estimated_max_ppdu_bytes;
    if (bytes > est) {
        est = bytes;
        return;
    }
    if (bytes == est || st->average_mpdu_len == 0)
        return;
    if ((uint64_t)pad * 100u < (uint64_t)g_cfg.pad_pct * st->average_mpdu_len)
        return;
    if (qsum < bytes || qsum - bytes < st->average_mpdu_len)
        return;
    const uint32_t target = bytes > g_cfg.est_floor ? bytes : g_cfg.est_floor;
    est = est < target ? target : (target + 7u * est) / 8u;
}

/* ---- the A-Control list ------------------------------------------------------------- */

/* Payload bits of a control ID; 0 ends the walk. */
uint32_t actrl_bits(uint32_t id)
{
    switch (id) {
    case 0:
    case 3: return 26;
    case 1: return 12;
    case 4: return 8;
    case 5:
    case 8: return 10;
    case 6: return 8;
    case 7: return 6;
    case 10: return 20;
    default: return 0;
    }
}

}  // namespace

/* ---- the per-user trigger records ---------------------------------------------------- */

namespace {
struct trig_user_rec {
    uint16_t resp; /* bit 0 response received, bits 1-9 MPDUs received */
    uint16_t aid;  /* the AID the trigger named */
    uint32_t uph;  /* bit 9 UL power headroom valid, bits 10-17 its control */
    uint16_t fail; /* MPDUs received in error (9 bits) */
    uint8_t rssi_valid;
    uint8_t chains; /* chain RSSI values kept */
    int8_t chain_rssi[WAL_RX_UL_USER_CHAINS];
};
constexpr uint32_t k_trig_recs = 256;
trig_user_rec g_trig_user[k_trig_recs][4];

trig_user_rec *trig_user(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user)
{
    const uint32_t i = wal_tx_selfgen_desc_index(pdev, d);
    return i < k_trig_recs && user < 4 ? &g_trig_user[i][user] : nullptr;
}

/* The user's RSSI per chain: the uplink power report's per-stream values
 * where the PPDU carried one for this user, else the PPDU's RSSI on chain
 * 0; none without either. */
void user_rssi_keep(trig_user_rec *t, const wal_rx_ppdu_status *rec, uint32_t user)
{
    uint32_t n = 0;
    if (user < WAL_RX_PPDU_USERS)
        while (n < 4 && n < WAL_RX_UL_USER_CHAINS && rec->power.final_[user][n] != 0) {
            t->chain_rssi[n] = (int8_t)rec->power.final_[user][n];
            n++;
        }
    if (n == 0 && rec->rssi_seen) {
        t->chain_rssi[0] = rec->rssi;
        n = 1;
    }
    t->chains = (uint8_t)n;
    t->rssi_valid = n != 0 ? 1u : 0u;
}

/* The headroom goes into the descriptor's user the answer maps to (user),
 * not the PPDU's user index: the PPDU lists only the stations that
 * answered, in the MAC's order. */
void actrl_walk(wal_pdev *pdev, wal_tx_selfgen_desc *d, const wal_rx_ppdu_user *u, uint32_t user)
{
    trig_user_rec *t = trig_user(pdev, d, user);
    if (t == nullptr)
        return;
    const uint32_t w = u->ht_control_field;
    if ((u->valid & WAL_RX_UV_HT) && (w & 3u) == 3u) {
        uint32_t pos = 2, left = 30;
        while (left >= 4) {
            const uint32_t id = (w >> pos) & 0xFu;
            const uint32_t n = actrl_bits(id);
            if (n == 0 || n + 4 > left) {
                if (n != 0)
                    g_stats.acs_refused++;
                break;
            }
            if (id == 4) {
                t->uph = (t->uph & ~(0x1FFu << 9)) | 1u << 9 | ((w >> (pos + 4)) & 0xFFu) << 10;
                return;
            }
            pos += 4 + n;
            left -= 4 + n;
        }
    }
    t->uph &= ~(1u << 9);
}
}  // namespace

uint32_t wal_rx_ul_trig_user_resp(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user)
{
    const trig_user_rec *t = trig_user(pdev, d, user);
    return t != nullptr ? t->resp : 0u;
}
uint32_t wal_rx_ul_trig_user_uph(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user)
{
    const trig_user_rec *t = trig_user(pdev, d, user);
    return t != nullptr ? t->uph : 0u;
}

void wal_rx_ul_trig_user_resp_set(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, uint32_t resp)
{
    if (trig_user_rec *t = trig_user(pdev, d, user))
        t->resp = (uint16_t)(resp & 0x3FFu);
}

void wal_rx_ul_trig_user_clear(wal_pdev *pdev, wal_tx_selfgen_desc *d)
{
    for (uint32_t u = 0; u < 4; u++)
        if (trig_user_rec *t = trig_user(pdev, d, u))
            *t = trig_user_rec{};
}

void wal_rx_ul_trig_user_aid_set(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, uint32_t aid)
{
    if (trig_user_rec *t = trig_user(pdev, d, user))
        t->aid = (uint16_t)(aid & 0xFFFu);
}

uint32_t wal_rx_ul_trig_user_aid(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user)
{
    const trig_user_rec *t = trig_user(pdev, d, user);
    return t != nullptr ? t->aid : 0u;
}

uint32_t wal_rx_ul_trig_user_fail(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user)
{
    const trig_user_rec *t = trig_user(pdev, d, user);
    return t != nullptr ? t->fail : 0u;
}

uint32_t wal_rx_ul_trig_user_rssi(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, int8_t *chains)
{
    const trig_user_rec *t = trig_user(pdev, d, user);
    if (t == nullptr || !t->rssi_valid)
        return 0;
    memcpy(chains, t->chain_rssi, t->chains);
    return t->chains;
}

namespace {
/* The descriptor's user that names sw_peer_id; a user entry without a
 * station (word 0 clear) stands for the PPDU's user of the same index. */
uint32_t desc_user_of(const wal_tx_selfgen_desc *d, uint16_t sw_peer_id, uint32_t ppdu_user)
{
    const uint32_t n = d->num_users < 4 ? d->num_users : 4u;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *b = d->user_buf[i];
        if (b != nullptr && (uint16_t)(b[0] | b[1] << 8) == sw_peer_id)
            return i;
    }
    const uint8_t *b = ppdu_user < n ? d->user_buf[ppdu_user] : nullptr;
    return b == nullptr || (b[0] | b[1] << 8) == 0 ? ppdu_user : 4u;
}
}  // namespace

/* ---- interfaces ---------------------------------------------------------------------- */

wal_rx_ul_cfg *wal_rx_ul_cfg_get(void) { return &g_cfg; }
wal_rx_ul_stats *wal_rx_ul_stats_get(void) { return &g_stats; }

void wal_rx_ul_reset(void)
{
    wal_rx_ul_trig_reset();
    memset(g_sta, 0, sizeof(g_sta));
    memset(&g_stats, 0, sizeof(g_stats));
    memset(g_trig_user, 0, sizeof(g_trig_user));
    memset(g_group_tsf, 0, sizeof(g_group_tsf));
}

peer_ul_state *wal_rx_ul_state_of(uint16_t sw_peer_id)
{
    if (sw_peer_id == 0 || sw_peer_id >= WAL_RX_UL_MAX_STA || g_sta[sw_peer_id].owner == nullptr)
        return nullptr;
    return &g_sta[sw_peer_id].st;
}

void wal_rx_ul_peer_aid_set(wal_peer *peer, uint32_t aid)
{
    if (ul_sta *s = sta_of(peer))
        s->st.aid = (uint16_t)(aid & 0x7FFu);
}

uint16_t wal_rx_ul_peer_aid(uint16_t sw_peer_id)
{
    const peer_ul_state *s = wal_rx_ul_state_of(sw_peer_id);
    return s != nullptr ? s->aid : (uint16_t)0;
}

peer_ul_state *wal_rx_ul_state_get(wal_peer *peer)
{
    ul_sta *s = sta_of(peer);
    return s != nullptr ? &s->st : nullptr;
}

ul_tid_state *wal_rx_ul_deter_cfg(wal_peer *peer, uint32_t ac, uint32_t si_ms, uint32_t min_tput)
{
    ul_sta *s = ac < WAL_RX_UL_ACS ? sta_of(peer) : nullptr;
    ul_tid_state *r = s != nullptr ? ac_record(s, ac, true) : nullptr;
    if (r == nullptr)
        return nullptr;
    /* Both fields are 16-bit: a larger value from the host stays at the
     * largest one they hold. */
    r->service_interval_ms = (uint16_t)(si_ms < 0xFFFFu ? si_ms : 0xFFFFu);
    r->sawf_ul_min_tput_cfg = (int16_t)(min_tput < 0x7FFFu ? min_tput : 0x7FFFu);
    flag_clear(&r->flags, UL_TID_F_DETER_ON | UL_TID_F_DETER_OUT | UL_TID_F_DETER_OFF);
    /* A station with service-aware uplink parameters turns the pdev's
     * deterministic triggers on. */
    wal_rx_ul_trig_pdev *c = si_ms != 0 || min_tput != 0 ? wal_rx_ul_trig_pdev_get(peer->pdev) : nullptr;
    if (c != nullptr)
        c->deter_on = 1;
    return r;
}

wal_peer *wal_rx_ul_owner_of(uint16_t sw_peer_id)
{
    return sw_peer_id != 0 && sw_peer_id < WAL_RX_UL_MAX_STA ? g_sta[sw_peer_id].owner : nullptr;
}

uint32_t wal_rx_ul_ac_qdepth(uint16_t sw_peer_id, uint32_t ac)
{
    const peer_ul_state *st = wal_rx_ul_state_of(sw_peer_id);
    return st != nullptr && ac < WAL_RX_UL_ACS && st->ac[ac] != nullptr ? ac_qdepth(st->ac[ac]) : 0u;
}

uint32_t wal_rx_ul_qsize_decode(uint8_t qs)
{
    if (qs == 255)
        return 0xFFFFFFFFu;
    if (qs == 254)
        return k_qsize_max;
    const uint32_t sf = qs >> 6;
    return k_base[sf] + k_unit[sf] * (qs & 63u);
}

uint32_t wal_rx_ul_quantize(uint32_t b)
{
    auto up = [](uint32_t v, uint32_t m) { return (v + m - 1) / m * m; };
    if (b <= 1008)
        return up(b, 16);
    if (b <= 1024)
        return 1024;
    if (b <= 17152)
        return up(b, 256);
    if (b <= 17408)
        return 17408;
    if (b <= 146432)
        return 17408 + up(b - 17408, 2048);
    if (b <= 148480)
        return 148480;
    if (b <= k_qsize_max)
        return 148480 + up(b - 148480, 32768);
    return 0;
}

bool wal_rx_ul_bsr_received(const wal_rx_ppdu_status *rec, uint32_t user)
{
    if (rec == nullptr || user >= WAL_RX_PPDU_USERS)
        return false;
    const wal_rx_ppdu_user *u = &rec->users[user];
    if (u->valid & WAL_RX_UV_HT_NULL)
        return (u->ht_control_null_field & 0x3Fu) == 15u;
    return (u->valid & WAL_RX_UV_HT) && (u->ht_control_field & 0x3Fu) == 15u;
}

namespace {

/* The descriptor the user names, or null; *refused is set when it names
 * one whose check byte differs. */
wal_tx_selfgen_desc *trig_desc_lookup(wal_pdev *pdev, const wal_rx_ppdu_status *rec, uint32_t user, bool *refused)
{
    *refused = false;
    if (rec == nullptr || user >= WAL_RX_PPDU_USERS)
        return nullptr;
    const wal_rx_ppdu_user *u = &rec->users[user];
    const uint32_t info = u->ul_rate_info;
    const uint32_t excl = (u->word96 >> 19) & 0xFu;
    if (!(info & (1u << 30)) || excl == 1 || excl == 2)
        return nullptr;
    wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_by_index(pdev, info & 0xFFu);
    if (d == nullptr)
        return nullptr;
    if (d->id == 0 || (d->id & 0xFFu) != ((info >> 8) & 0xFFu)) {
        *refused = true;
        return nullptr;
    }
    return d;
}

}  // namespace

wal_tx_selfgen_desc *wal_rx_ul_trig_desc_get(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    bool refused;
    return trig_desc_lookup(pdev, rec, user, &refused);
}

wal_tx_selfgen_desc *wal_rx_ul_trig_desc_check(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    bool refused;
    wal_tx_selfgen_desc *d = trig_desc_lookup(pdev, rec, user, &refused);
    if (refused)
        g_stats.trig_check_mismatch++;
    return d;
}

uint32_t wal_rx_ul_tid_alloc(wal_peer *peer, uint32_t tidno, wal_tid **out)
{
    wal_tid *t = wal_peer_get_tid(peer, tidno);
    if (t != nullptr) {
        *out = t;
        return 0;
    }
    return ar_wal_peer_alloc_tid_with_flags(peer, tidno, out, 0);
}

void wal_rx_ul_ac_qdepth_reset(uint16_t sw_peer_id, uint32_t ac)
{
    peer_ul_state *st = wal_rx_ul_state_of(sw_peer_id);
    if (st == nullptr || ac >= WAL_RX_UL_ACS || st->ac[ac] == nullptr)
        return;
    ul_tid_state *r = st->ac[ac];
    r->bytes_ac = r->qdepth_bytes_tid1 = r->qdepth_bytes_tid2 = 0;
    r->stale_count = 0;
}

void wal_rx_ul_ac_post_update(qcache_peer *q, uint32_t resp_type, uint32_t rx_type, uint32_t qos_mask,
                              uint32_t bsr_mask, uint32_t mpdu_ok, uint32_t mpdu_fail, uint32_t mpdu_bytes,
                              uint32_t rx_bytes, uint32_t full)
{
    if (q == nullptr || q->peer == nullptr)
        return;
    /* The categories the station reported in this PPDU: the scheduler
     * counts its polls that leave some of them silent. */
    const uint32_t reported = (qos_mask | bsr_mask) & ((1u << WAL_RX_UL_ACS) - 1u);
    if (reported != 0)
        __atomic_fetch_or(&q->peer->sched_bsr_ac_bmap, (uint8_t)reported, __ATOMIC_SEQ_CST);
    peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    if (st == nullptr)
        return;
    const uint32_t now = now_ms();
    const uint32_t count = mpdu_ok + mpdu_fail;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        ul_tid_state *r = st->ac[ac];
        if (r == nullptr)
            continue;
        if (r->sawf_ul_min_tput_cfg != 0)
            __atomic_fetch_add(&r->rx_bytes_acc, rx_bytes * 3u / 4u, __ATOMIC_SEQ_CST);
        if (resp_type == UL_RESP_BSRP || ((qos_mask | bsr_mask) & (1u << ac))) {
            r->last_report_ms = now;
            r->last_bsr_ms = now;
        }
        if (ac_qdepth(r) != 0) {
            if (!(r->flags & UL_TID_F_LIST_EXEMPT) && r->tid != nullptr)
                wal_rx_ul_tid_list_add(r->tid);
            if (full)
                r->last_non_zero_qdepth_ts = now;
        }
        if (full && rx_type == 1 && count != 0)
            r->avg_mpdu_len = (uint16_t)((7u * r->avg_mpdu_len + mpdu_bytes / count) / 8u);
    }
}

void wal_rx_ul_peer_stats_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user)
{
    if (pdev == nullptr || rec == nullptr || user >= WAL_RX_PPDU_USERS)
        return;
    const uint64_t now_tsf = wal_pdev_get_global_tsf64(pdev);
    wal_peer *peer = rec->peers[user];
    if (peer == nullptr)
        return;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (q->qpeer_flags & 0x209u) != 8u || (q->type_flags & ((1u << 13) | (1u << 15))))
        return;
    ul_sta *s = sta_of(peer);
    if (s == nullptr)
        return;
    g_stats.updates++;
    peer_ul_state *st = &s->st;
    const wal_rx_ppdu_user *u = &rec->users[user];
    st->ul_resp_type = UL_RESP_NONE;
    st->qos_ctrl_qsize_valid_ac_bitmask = st->bsr_ctrl_qsize_valid_ac_bitmask = 0;
    st->flags = (uint16_t)(st->flags & ~(0xFu << 9));

    wal_tx_selfgen_desc *d = wal_rx_ul_trig_desc_get(pdev, rec, user);
    if (d != nullptr) {
        const uint32_t type = (d->trig_word >> 7) & 0xFu;
        st->ul_resp_type = (uint8_t)(type <= 6 ? type + 1 : UL_RESP_HIGH);
        const uint32_t ok = wal_rx_user_mpdu_ok(u);
        if (trig_user_rec *t = trig_user(pdev, d, desc_user_of(d, peer->sw_peer_id, user))) {
            t->resp = (uint16_t)(1u | (ok < 511u ? ok : 511u) << 1);
            t->fail = (uint16_t)wal_rx_user_mpdu_fail(u);
            user_rssi_keep(t, rec, user);
        }
    } else {
        st->ul_resp_type = rec->reception_kind == 5   ? UL_RESP_EHT
                           : rec->reception_kind == 4 ? UL_RESP_HE
                                                      : UL_RESP_OTHER;
    }
    if (st->ul_resp_type != UL_RESP_OTHER)
        st->last_ul_ppdu_ts = rec->ppdu_timestamp;
    const uint32_t quant = g_cfg.quantize ? wal_rx_ul_quantize(u->received_psdu_ok_bytes) : u->received_psdu_ok_bytes;
    if (st->ul_resp_type == UL_RESP_BSRP) {
        const uint32_t b = u->rx_mpdu_bytes_count;
        st->bsrp_resp_len = (uint16_t)(b < 34 ? 34 : b > 272 ? 272 : b);
    }
    if (wal_rx_ul_bsr_received(rec, user))
        bsr_apply(s, u, now_tsf);
    const uint32_t qsum = qos_apply(s, u, quant, now_tsf);
    if (st->ul_resp_type != UL_RESP_BSRP)
        efficiency(st, u, qsum);
    wal_rx_ul_ac_post_update(q,
                             st->ul_resp_type,
                             rec->reception_type,
                             st->qos_ctrl_qsize_valid_ac_bitmask,
                             st->bsr_ctrl_qsize_valid_ac_bitmask,
                             wal_rx_user_mpdu_ok(u),
                             wal_rx_user_mpdu_fail(u),
                             u->rx_mpdu_bytes_count,
                             u->received_psdu_ok_bytes,
                             1);
    if (d != nullptr && ((d->trig_word >> 7) & 0xFu) == SG_TRIG_BASIC)
        wal_rx_ul_basic_trig_resp_update(pdev, q, d, rec, user);
    const uint32_t qos_valid = (u->valid & WAL_RX_UV_QOS) ? 1u : 0u;
    wal_rx_ul_smart_basic_trig_update(q,
                                      st->ul_resp_type,
                                      qos_valid,
                                      st->qos_ctrl_qsize_valid_ac_bitmask,
                                      st->bsr_ctrl_qsize_valid_ac_bitmask,
                                      rec->ppdu_id,
                                      quant);
    wal_rx_ul_latency_metric_update(q, st->ul_resp_type, quant, now_tsf, rec->ppdu_timestamp);
    if (d != nullptr) {
        const uint32_t du = desc_user_of(d, peer->sw_peer_id, user);
        if (d->num_users > du)
            actrl_walk(pdev, d, u, du);
    }
    ul_mlo_send_qdepth_params(pdev, q, rec, user);
}

/* ---- multi-link ------------------------------------------------------------------------ */

void wal_rx_ul_mlo_group_tsf_set(uint32_t group, int64_t offset)
{
    if (group < 4)
        g_group_tsf[group] = offset;
}

namespace {
using le::rd32;

/* The MLO group of the chip that holds a hardware link, -1 for none. */
int group_of_link(uint32_t link)
{
    for (uint32_t chip = 0; chip < 6; chip++)
        if (platform_mlo_chip_link_mask(chip) & (1u << link))
            return platform_mlo_group_of_chip(chip);
    return -1;
}
}  // namespace

void wal_rx_ul_mlo_qdepth_build(uint8_t *m, const peer_ul_state *st, const wal_rx_ppdu_status *rec, uint32_t user,
                                uint32_t src_link, uint32_t dest_link, uint16_t dest_sw_peer_id)
{
    const wal_rx_ppdu_user *u = &rec->users[user];
    memset(m, 0, WAL_RX_UL_MLO_QDEPTH_LEN);
    m[0] = WAL_RX_UL_MLO_QDEPTH_MSG;
    m[1] = (uint8_t)(1u << (dest_link & 7u));
    m[2] = (uint8_t)(src_link & 7u);
    m[4] = (uint8_t)dest_sw_peer_id;
    m[5] = (uint8_t)(dest_sw_peer_id >> 8);
    const uint32_t qmask = st->qos_ctrl_qsize_valid_ac_bitmask & 0xFu;
    m[6] = (uint8_t)qmask;
    m[7] = (uint8_t)(st->bsr_ctrl_qsize_valid_ac_bitmask & 0xFu);
    m[8] = (uint8_t)rec->ppdu_id;
    m[9] = (uint8_t)(rec->ppdu_id >> 8);
    m[10] = st->ul_resp_type;
    m[11] = (uint8_t)(((u->valid & WAL_RX_UV_QOS) ? 1u : 0u) | ((u->valid & WAL_RX_UV_HT_NULL) ? 2u : 0u));
    wmi_le32_put(m + 12, u->received_psdu_ok_bytes);
    wmi_le32_put(m + 16, (uint32_t)rec->ppdu_timestamp);
    wmi_le32_put(m + 20, (uint32_t)(rec->ppdu_timestamp >> 32));
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        const ul_tid_state *r = st->ac[ac];
        if (r == nullptr)
            continue;
        const bool qos = (qmask & (1u << ac)) != 0;
        wmi_le32_put(m + 24 + 4 * ac, qos ? r->qdepth_bytes_tid1 : r->bytes_ac);
        wmi_le32_put(m + 40 + 4 * ac, qos ? r->qdepth_bytes_tid2 : 0u);
    }
}

namespace {

/* Response types whose queue depths the partner links take: basic,
 * MU-BAR, BSRP, and unsolicited HE and EHT PPDUs. */
bool mlo_shared_resp(uint32_t t)
{
    return t == UL_RESP_BASIC || t == UL_RESP_MUBAR || t == UL_RESP_BSRP || t == UL_RESP_HE || t == UL_RESP_EHT;
}

/* A partner link whose shared state is published takes messages only
 * once it is ready. */
bool mlo_link_takes(uint32_t hw)
{
    const wal_mlo_link_state *ls = wal_mlo_link_state_get(hw);
    return ls == nullptr || (__atomic_load_n(&ls->flags, __ATOMIC_ACQUIRE) & WAL_MLO_LINK_READY) != 0;
}

}  // namespace

void ul_mlo_send_qdepth_params(wal_pdev *pdev, qcache_peer *q, const wal_rx_ppdu_status *rec, uint32_t user)
{
    if (!g_cfg.mlo_share || pdev == nullptr || q == nullptr || q->peer == nullptr || rec == nullptr ||
        user >= WAL_RX_PPDU_USERS)
        return;
    if (!(q->qpeer_flags & QPEER_F_ML_LINK) || q->ml_peer == nullptr || (q->qpeer_flags & 0x201u))
        return;
    const peer_ul_state *st = wal_rx_ul_state_of(q->sw_peer_id);
    const wal_ml_peer *ml = q->ml_peer;
    if (st == nullptr || !(ml->flags_byte & (1u << 1)))
        return;
    if ((st->qos_ctrl_qsize_valid_ac_bitmask | st->bsr_ctrl_qsize_valid_ac_bitmask) == 0 ||
        !mlo_shared_resp(st->ul_resp_type))
        return;
    /* The own link is this chip's with the station's id: a partner chip
     * may give the station the same id on its link. */
    const uint32_t chip = platform_mlo_this_chip_id();
    const wal_ml_link *own = nullptr;
    for (const wal_ml_link &l : ml->links)
        if (own == nullptr && (l.link_word & WAL_ML_LINK_VALID) && (uint16_t)l.peer_word == q->sw_peer_id &&
            wal_ml_link_chip(&l) == chip)
            own = &l;
    if (own == nullptr || (own->link_word & (1u << 31)))
        return;
    latency_profile_enter(WAL_RX_UL_LP_MLO_SEND);
    const uint32_t src = wal_ml_link_hw(own);
    for (const wal_ml_link &l : ml->links) {
        const uint16_t id = (uint16_t)l.peer_word;
        if (&l == own || !(l.link_word & WAL_ML_LINK_VALID) || id == 0xFFFFu)
            continue;
        const uint32_t hw = wal_ml_link_hw(&l);
        if (hw >= WAL_MLO_IPC_LINKS || !mlo_link_takes(hw))
            continue;
        wal_mlo_ipc_msg msg = {};
        wal_rx_ul_mlo_qdepth_build(msg.bytes, st, rec, user, src, hw, id);
        g_stats.mlo_sent++;
        /* A link of this image takes the depths at once; a partner
         * image's link over the inter-chip channel of "WLAN BE". */
        wal_pdev *lp = wal_ml_link_chip(&l) == chip ? wal_mlo_pdev_of_link(hw) : nullptr;
        if (lp != nullptr) {
            latency_profile_enter(WAL_RX_UL_LP_MLO_DIRECT);
            ul_mlo_proc_qdepth_params(lp, msg.bytes, WAL_RX_UL_MLO_QDEPTH_LEN);
            latency_profile_exit(WAL_RX_UL_LP_MLO_DIRECT);
            continue;
        }
        if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, WAL_RX_UL_MLO_IPC_KIND, hw), &msg) != WAL_MLO_IPC_OK)
            g_stats.mlo_send_fail++;
    }
    latency_profile_exit(WAL_RX_UL_LP_MLO_SEND);
}

void ul_mlo_proc_qdepth_params(wal_pdev *pdev, const uint8_t *m, uint32_t len)
{
    g_stats.mlo_rx++;
    if (pdev == nullptr || m == nullptr || len < WAL_RX_UL_MLO_QDEPTH_LEN || m[0] != WAL_RX_UL_MLO_QDEPTH_MSG) {
        g_stats.mlo_bad_len++;
        return;
    }
    const uint16_t id = (uint16_t)(m[4] | m[5] << 8);
    qcache_peer *q = id != 0xFFFFu ? _wal_get_qcache_peer(id) : nullptr;
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & 0x209u) != 8u) {
        WLAN_LOG(UL_LOG_MODULE, UL_LOG_INFO, "ul_mlo_proc_qdepth_params invalid sw_peer_id! \n");
        g_stats.mlo_bad_peer++;
        return;
    }
    ul_sta *s = sta_of(q->peer);
    if (s == nullptr) {
        WLAN_LOG(UL_LOG_MODULE, UL_LOG_INFO, "ul_mlo_proc_qdepth_params invalid peer_ul_state! \n");
        g_stats.mlo_bad_peer++;
        return;
    }
    /* Per-group offsets exist for groups 0-3 only: a chip or source link in
     * no group cannot convert the timestamp. */
    const int own = platform_mlo_group_of_chip(whal_get_chip_id(pdev->mac_id));
    const int src = group_of_link((uint32_t)(m[2] & 7u));
    if (own < 0 || own > 3 || src < 0 || src > 3) {
        g_stats.mlo_no_group++;
        return;
    }
    const uint64_t ts = (uint64_t)rd32(m + 16) | (uint64_t)rd32(m + 20) << 32;
    const uint64_t local = ts + (uint64_t)g_group_tsf[src] - (uint64_t)g_group_tsf[own];
    peer_ul_state *st = &s->st;
    if (st->last_ul_ppdu_ts >= local) {
        g_stats.mlo_stale++;
        return;
    }
    const uint32_t qmask = m[6] & 0xFu, bmask = m[7] & 0xFu, resp = m[10];
    const uint32_t rx_bytes = rd32(m + 12);
    const uint32_t quant = g_cfg.quantize ? wal_rx_ul_quantize(rx_bytes) : rx_bytes;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
        if (!((qmask | bmask) & (1u << ac)))
            continue;
        const uint32_t v1 = rd32(m + 24 + 4 * ac), v2 = rd32(m + 40 + 4 * ac);
        ul_tid_state *r = ac_record(s, ac, v1 + v2 != 0);
        if (r == nullptr)
            continue;
        if (qmask & (1u << ac)) {
            r->qdepth_bytes_tid1 = v1;
            r->qdepth_bytes_tid2 = v2;
            r->bytes_ac = 0;
            const uint32_t add = resp == UL_RESP_BSRP ? 0u : quant;
            r->qsize_avg = (7u * r->qsize_avg + v1 + v2 + add) / 8u;
        } else {
            r->qdepth_bytes_tid1 = r->qdepth_bytes_tid2 = 0;
            r->bytes_ac = v1;
        }
    }
    wal_rx_ul_ac_post_update(q, resp, 0, qmask, bmask, 0, 0, 0, rx_bytes, 0);
    st->qos_ctrl_qsize_valid_ac_bitmask = (uint8_t)qmask;
    st->bsr_ctrl_qsize_valid_ac_bitmask = (uint8_t)bmask;
    wal_rx_ul_smart_basic_trig_update(q, resp, 1, qmask, bmask, 0, quant);
    wal_rx_ul_latency_metric_update(q, resp, quant, wal_pdev_get_global_tsf64(pdev), local);
    /* Counted once the depths are in place: a reader that sees the count
     * reads the depths this message brought. */
    __atomic_fetch_add(&g_stats.mlo_applied, 1u, __ATOMIC_RELEASE);
}

/* ---- the fake queue depth ---------------------------------------------------------------- */

namespace {
cmnos_timer g_fake_timer[WAL_SOC_MAX_PDEVS];

/* One expiry of the pdev's timer (arg: the pdev index) over every station
 * of the soc. */
void fake_tick(cmnos_timer *timer, uint32_t arg)
{
    (void)timer, (void)arg;
    const uint32_t now = now_ms();
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    const uint32_t max = ps != nullptr ? ps->max_sw_peer_id : 0u;
    for (uint32_t id = 1; id < max && id < WAL_RX_UL_MAX_STA; id++) {
        qcache_peer *q = _wal_get_qcache_peer((uint16_t)id);
        if (q == nullptr || q->peer == nullptr || !(q->type_flags & QPEER_T_UL) ||
            (q->type_flags & ((1u << 13) | (1u << 15))))
            continue;
        ul_sta *s = sta_of(q->peer);
        if (s == nullptr)
            continue;
        for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++) {
            ul_tid_state *r = s->st.ac[ac];
            if (r == nullptr) {
                if (g_cfg.fake_depth[ac] != 0)
                    (void)ac_record(s, ac, true);
                continue;
            }
            if (g_cfg.fake_period_ms[ac] == 0 || now - r->fake_stamp_ms < g_cfg.fake_period_ms[ac])
                continue;
            if (ac_qdepth(r) == 0) {
                r->bytes_ac = g_cfg.fake_depth[ac];
                g_stats.fake_injected++;
                WLAN_LOG(UL_LOG_MODULE, UL_LOG_INFO, "ul_dbg_fake_qdepth_updated:  peer=0x%x, ac=%d", id, ac);
            }
            r->fake_stamp_ms = now;
        }
    }
}
}  // namespace

uint32_t ul_dbg_fake_qdepth_period(void)
{
    uint32_t p = 0;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        if (g_cfg.fake_period_ms[ac] != 0 && (p == 0 || g_cfg.fake_period_ms[ac] < p))
            p = g_cfg.fake_period_ms[ac];
    return p;
}

bool ul_dbg_fake_qdepth_armed(uint32_t pdev_index)
{
    return pdev_index < WAL_SOC_MAX_PDEVS && cmnos_timer_is_armed(&g_fake_timer[pdev_index]);
}

void ul_dbg_fake_qdepth_config(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < 8) {
        g_stats.fake_bad_pdev++;
        return;
    }
    const auto *p = static_cast<const uint8_t *>(payload);
    const uint32_t pi = rd32(p), enable = rd32(p + 4);
    if (pi >= WAL_SOC_MAX_PDEVS || wal_soc_get_pdev(pi) == nullptr) {
        g_stats.fake_bad_pdev++;
        return;
    }
    cmnos_timer *t = &g_fake_timer[pi];
    if (enable == 0) {
        if (cmnos_timer_is_armed(t)) {
            (void)cmnos_timer_disarm(t);
            cmnos_timer_init(t);
        }
        return;
    }
    const uint32_t period = ul_dbg_fake_qdepth_period();
    if (period == 0)
        return;
    /* Periodic: each expiry runs again one period later. */
    cmnos_timer_setfn(t, fake_tick, pi);
    cmnos_timer_arm(t, (uint64_t)period * 1000u, 1);
}
