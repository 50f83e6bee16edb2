/*
 * Per-user uplink receive statistics and the robust response mode.  See
 * wal_rx_ul_stats.h.
 */
#undef FW_SRC_NAME
// Counts what each received user of an uplink PPDU sent and decides how the MAC should answer HE
// stations. wal_rx_mu_edca_traffic_stats drives it, once per user: it finds the soliciting trigger
// descriptor, counts the answer against it, shares out the airtime, reports the activity to the
// pdev, then updates rate, payload and duration counts. HE PPDUs go on to wal_rx_robust_update,
// whose result wal_peer_ast_resp_mode_set writes into the address-search entry. The counts sit in
// plain file-level tables, indexed by sw_peer_id, vdev id or MAC, which the accessors hand out by
// pointer. A deleted peer's slot has to be cleared before its sw_peer_id is used again.
#define FW_SRC_NAME "wal_rx_ul_stats"

#include "wal/wal_rx_ul_stats.h"

#include <cstring>

#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_reports.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_ul_trig.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_vdev.h"

// With er_su and dcm both non-zero, ast_value gives 34 to a station that enters the mode. No
// override is set, so the history and the request bit decide.
wal_rx_robust_cfg g_wal_rx_robust_cfg = {1, 11, 0, 0, {0, 0, 0, 0}};

namespace {

constexpr uint32_t k_reason_shift = 4, k_reason_mask = 7;
constexpr uint32_t k_trig_type_shift = 7, k_trig_type_mask = 0xF;
constexpr uint32_t k_desc_flag22 = 1u << 22;
// A user entry as read here: the station id in bytes 0 and 1, low byte first, one 32-bit word per
// bandwidth index from byte 4 on, and four power bytes at 26-29.
constexpr uint32_t k_user_word_off = 4;
constexpr uint32_t k_user_pwr_off = 26; /* the user entry's per-chain power bytes */
constexpr uint32_t k_nss_shift = 4, k_nss_mask = 7;
constexpr uint32_t k_ru_shift = 11, k_ru_mask = 0x7F;
constexpr uint32_t k_word_ldpc = 1u << 10;
/* A bandwidth's parameter block: its flags halfword (bytes 8 and 9) holds
 * STBC in bit 3, the GI in bits 4-5 and the block's valid bit in bit 11. */
constexpr uint32_t k_param_stbc = 1u << 3, k_param_gi_shift = 4, k_param_valid = SG_TRIG_PARAMS_VALID;
constexpr uint32_t k_hdr_bytes = 30;
constexpr uint32_t k_msdu_bytes = 8;
constexpr uint32_t k_er_max = 10;
constexpr uint32_t k_eval_after = 16;
// The switch-on and switch-off limits lie far apart so that a station near one limit does not flip
// the mode with each PPDU. k_repeat_on is compared with "greater than", so five repeats of one
// sequence number are needed.
constexpr uint32_t k_on_pct = 60, k_off_pct = 4, k_repeat_on = 4;
// These follow the slots of TIDs 0-7. The highest, 10, must stay below WAL_RX_ROBUST_SLOTS (11),
// as slot_of's result indexes the array without another check.
constexpr uint32_t k_slot_non_qos = 8, k_slot_mgmt = 9, k_slot_ctrl = 10;
constexpr uint32_t k_kind_he = 4;
constexpr uint32_t k_phy_er_su = 1u << 5;
constexpr uint32_t k_phy_bf = 1u << 6;
constexpr uint32_t k_phy_gi_shift = 7, k_phy_gi_mask = 3; /* bit 7 alone: a VHT short GI */
constexpr uint32_t k_phy_stbc = 1u << 9;
constexpr uint32_t k_phy_ldpc = 1u << 10;
constexpr uint32_t k_rx_direction = 1;
constexpr uint32_t k_ast_resp_shift = 24;
constexpr uint32_t k_ast_resp_word = 6;
constexpr uint32_t k_ni_flag_he = 1u << 10; /* the association's HE flag */

/* 26-tone units of an RU size index, HE and EHT. */
const uint8_t k_units_he[12] = {1, 2, 0, 4, 0, 9, 18, 0, 37, 0, 0, 74};
const uint8_t k_units_eht[16] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
/* Cipher bytes per MPDU by key type. */
const uint8_t k_cipher[12] = {8, 8, 12, 8, 20, 34, 16, 0, 24, 24, 24, 34};

// Indexed by sw_peer_id. Ids of 512 and above have no state here, so users of
// wal_rx_robust_sta_get must cope with null; such stations still count in the soc and vdev totals.
wal_rx_robust_sta g_sta[WAL_RX_ROBUST_STAS];
wal_rx_ul_stats_counts g_counts;
wal_rx_ul_vdev_counts g_vdev[WAL_RX_UL_VDEVS];
wal_rc_rate_hist g_rx_hist[WAL_SOC_MAX_PDEVS];

// The user's signalled word for bandwidth index bw, put together bytewise, low byte first, so the
// buffer needs no alignment. A missing entry or an index out of range reads as 0, which callers
// then take as MCS 0, one stream and RU size index 0.
uint32_t entry_word(const wal_tx_selfgen_desc *d, uint32_t u, uint32_t bw)
{
    const uint8_t *e = u < WAL_SELFGEN_REC_USERS ? d->user_buf[u] : nullptr;
    if (e == nullptr || bw >= WAL_SELFGEN_BWS)
        return 0;
    const uint8_t *w = e + k_user_word_off + 4 * bw;
    return (uint32_t)w[0] | w[1] << 8 | w[2] << 16 | (uint32_t)w[3] << 24;
}

// An index past the table, or one the HE table holds as 0, gives weight 0. In wal_rx_ul_user_share
// such a user gets a share of 0, not the whole value.
uint32_t units_of(uint32_t size, uint32_t eht)
{
    if (eht)
        return size < sizeof(k_units_eht) ? k_units_eht[size] : 0u;
    return size < sizeof(k_units_he) ? k_units_he[size] : 0u;
}

/* The sequence slot of a frame, or -1 for a data frame of a TID above 7
 * (counted). */
int32_t slot_of(const wal_rx_robust_sample *x)
{
    // Bits 2-3 of the frame control are the 802.11 frame type: 0 management, 1 control, 2 data.
    switch ((x->fc >> 2) & 3u) {
    case 0: return (int32_t)k_slot_mgmt;
    case 1: return (int32_t)k_slot_ctrl;
    case 2:
        if (!x->qos_valid)
            return (int32_t)k_slot_non_qos;
        // The QoS field carries four TID bits, so 8-15 can arrive from the air, and as an index
        // they would land in the slots of the other frame types or past the array.
        if (x->tid > 7) {
            g_counts.tid_above_7++;
            return -1;
        }
        return x->tid;
    default: return 0;
    }
}

uint32_t ast_value(bool er, bool dcm)
{
    if (er && dcm)
        return WAL_RX_ROBUST_AST_BOTH;
    return er ? WAL_RX_ROBUST_AST_ER : WAL_RX_ROBUST_AST_DCM;
}

}  // namespace

// The division rounds down, so the shares of all users may add up to slightly less than value.
// Example for reason 1: two users with stream fields 0 and 1 weigh 1 and 2, so a value of 900
// splits into 300 and 600.
uint32_t wal_rx_ul_user_share(const wal_tx_selfgen_desc *d, uint32_t user, uint32_t value, uint32_t bw, uint32_t eht)
{
    if (d == nullptr)
        return value;
    // Clamped to the entries a descriptor can hold, because the count bounds the walk over
    // user_buf below.
    const uint32_t users = d->num_users < WAL_SELFGEN_REC_USERS ? d->num_users : WAL_SELFGEN_REC_USERS;
    if (user >= users)
        return value;
    const uint32_t reason = d->trig_word >> k_reason_shift & k_reason_mask;
    uint64_t weight = 0, total = 0;
    if (reason == 1) {
        for (uint32_t u = 0; u < users; u++) {
            // The field holds streams minus one. The added 1 also gives a user with a missing
            // entry a weight of 1, so the total cannot be 0 for this reason code.
            const uint32_t w = (entry_word(d, u, bw) >> k_nss_shift & k_nss_mask) + 1u;
            total += w;
            if (u == user)
                weight = w;
        }
    } else if (reason == 0) {
        // Here the total is the whole bandwidth, not the sum of the allocated RUs, so airtime on
        // unallocated RUs is charged to nobody.
        weight = units_of(entry_word(d, user, bw) >> k_ru_shift & k_ru_mask, eht);
        total = wal_bw_ru_units_get(bw);
    } else {
        return value;
    }
    /* A descriptor without weights shares nothing out. */
    if (total == 0)
        return value;
    g_counts.shares++;
    // The product is formed in 64 bits, since a long duration times a weight could exceed 32.
    return (uint32_t)((uint64_t)value * weight / total);
}

// The result matters to the caller: it marks the descriptor as copied only when at least one entry
// was written, so a record that matches nothing leaves the copy to a later call.
uint32_t wal_rx_ul_rssi_to_trig(wal_tx_selfgen_desc *d, const wal_rx_ppdu_status *rec)
{
    if (d == nullptr || rec == nullptr)
        return 0;
    const uint32_t entries = d->num_users < WAL_SELFGEN_REC_USERS ? d->num_users : WAL_SELFGEN_REC_USERS;
    const uint32_t users = rec->n_users < WAL_RX_PPDU_USERS ? rec->n_users : WAL_RX_PPDU_USERS;
    uint32_t written = 0;
    for (uint32_t j = 0; j < users; j++) {
        const uint8_t *pw = rec->power.final_[j];
        // Four zero bytes mean no measurement, and copying them would wipe power values already in
        // the entry.
        if ((pw[0] | pw[1] | pw[2] | pw[3]) == 0)
            continue;
        const uint16_t id = rec->users[j].sw_peer_id;
        // The value entries stands for "not found" and also ends the search at the first match.
        uint32_t at = entries;
        for (uint32_t i = 0; i < entries && at == entries; i++) {
            const uint8_t *b = d->user_buf[i];
            if (b != nullptr && (uint16_t)(b[0] | b[1] << 8) == id)
                at = i;
        }
        // Only an entry whose id bytes are both 0 is taken by position. One that names another
        // station is left alone, so powers never end up under the wrong id.
        if (at == entries && j < entries && d->user_buf[j] != nullptr && (d->user_buf[j][0] | d->user_buf[j][1]) == 0)
            at = j;
        if (at == entries)
            continue;
        memcpy(d->user_buf[at] + k_user_pwr_off, pw, 4);
        written++;
    }
    return written;
}

uint32_t wal_rx_ul_tcp_dominated(uint32_t udp, uint32_t other, uint32_t tcp, uint32_t tcp_ack)
{
    const uint64_t t = (uint64_t)tcp + tcp_ack;
    // Equivalent to udp + other < t, so a tie gives 0, and so does a user without MSDUs. The sums
    // are 64-bit and cannot wrap.
    return t + udp + other < 2 * t ? 1u : 0u;
}

// Example: 3000 bytes in 2 MPDUs with 2 MSDUs and key type 6 (16 bytes) lose 2 x 46 + 2 x 8 = 108,
// leaving 2892. The comparison before the subtraction keeps a small byte count from wrapping to a
// huge one.
uint64_t wal_rx_ul_payload_estimate(uint32_t bytes, uint32_t mpdus, uint32_t msdus, uint32_t key_type)
{
    const uint64_t per_mpdu = k_hdr_bytes + (key_type < sizeof(k_cipher) ? k_cipher[key_type] : 0u);
    const uint64_t over = (uint64_t)mpdus * per_mpdu + (uint64_t)k_msdu_bytes * msdus;
    return bytes > over ? bytes - over : 0u;
}

wal_rx_ul_stats_counts *wal_rx_ul_stats_counts_get(void) { return &g_counts; }

wal_rx_robust_sta *wal_rx_robust_sta_get(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_RX_ROBUST_STAS ? &g_sta[sw_peer_id] : nullptr;
}

void wal_rx_robust_sta_caps(wal_rx_robust_sta *s, wal_peer *peer)
{
    // Without a rate-control node or its HE flag the state stays untouched, and
    // wal_rx_robust_update then stops at its capable check.
    const rc_node *n = peer != nullptr ? wal_rc_peer_node(peer) : nullptr;
    if (s == nullptr || n == nullptr || !(n->peer_params.ni_flags & k_ni_flag_he))
        return;
    s->capable = 1;
    s->needed = 1;
    s->has_slots = 1;
}

// This also zeroes the request bit, the opt-out and the key type with key_set, so whoever sets
// those for the new peer must do so after this call.
void wal_rx_ul_stats_peer_clear(uint32_t sw_peer_id)
{
    if (wal_rx_robust_sta *s = wal_rx_robust_sta_get(sw_peer_id))
        memset(s, 0, sizeof(*s));
}

// Apart from overrides, a value is returned only when the applied state changes, so a steady
// station costs no table write. A value of 0 takes the mode off again.
int32_t wal_rx_robust_update(wal_rx_robust_sta *s, const wal_rx_robust_sample *x, uint32_t mac)
{
    if (s == nullptr || x == nullptr)
        return -1;
    // The score moves by one per sample and is held within 0-10. It is kept before the capable
    // check, so stations that cannot use the mode have it too.
    if (x->er_su) {
        if (s->er_score < k_er_max)
            s->er_score++;
        g_counts.er_ppdus++;
    } else if (s->er_score > 0) {
        s->er_score--;
    }
    if (!s->capable)
        return -1;
    const wal_rx_robust_cfg &cfg = g_wal_rx_robust_cfg;
    const uint32_t ovr = mac < sizeof(cfg.override_) ? cfg.override_[mac] : 0u;
    // An override skips the history, which stays frozen while it is set. It returns its value on
    // each sample, but wal_peer_ast_resp_mode_set pushes only a changed byte, so repeats do no
    // harm.
    if (ovr != 0) {
        const uint32_t v = ovr == 2 ? WAL_RX_ROBUST_AST_ER : ovr == 3 ? WAL_RX_ROBUST_AST_BOTH : 0u;
        s->resp_word = v != 0 ? s->resp_word | WAL_RX_ROBUST_APPLIED : s->resp_word & ~WAL_RX_ROBUST_APPLIED;
        return (int32_t)v;
    }
    if (s->has_slots) {
        int32_t cur = 0;
        bool counted = true;
        // Each slot compares a frame with the last one of its own kind, since TIDs number their
        // frames separately. The same number again means a retransmission and raises repeat up to
        // 255; a new number sets it back to 0.
        if (x->hdr_valid) {
            cur = slot_of(x);
            if (cur < 0)
                counted = false;
            else if (s->slot[cur].last == x->seq)
                s->slot[cur].repeat = (uint8_t)(s->slot[cur].repeat < 0xFF ? s->slot[cur].repeat + 1 : 0xFF);
            else
                s->slot[cur].repeat = 0, s->slot[cur].last = x->seq;
        }
        if (counted) {
            // Low rate means one stream at MCS 0 or 1.
            const bool low = x->nss == 0 && x->mcs <= 1;
            const uint32_t had = s->samples;
            // While filling, sample n goes to bit n, so once 64 are in, the oldest is at bit 0.
            // That order is what lets the full case below drop the oldest by shifting right.
            if (s->samples < WAL_RX_ROBUST_HISTORY) {
                if (low) {
                    s->history |= 1ull << s->samples;
                    s->ones++;
                }
                s->samples++;
            } else {
                // The bit that falls out is read before the shift and taken off ones, so ones
                // always equals the number of set bits in history.
                const uint32_t out = (uint32_t)(s->history & 1u);
                s->history = s->history >> 1 | (uint64_t)(low ? 1u : 0u) << 63;
                s->ones = (uint16_t)(s->ones + (low ? 1u : 0u) - out);
            }
            // had is the count before this sample, so the first evaluation comes with the 17th.
            // Until then the detected bit stays as it was, even with cfg.force set.
            if (had >= k_eval_after) {
                // Integer percent, rounded down. With 64 samples, 39 low ones give 60 and do not
                // switch on, while 40 give 62 and may. Once on, 4 low ones give 6 and hold it, and
                // 3 give 4 and end it.
                const uint32_t pct = (uint32_t)s->ones * 100u / s->samples;
                bool on = (s->resp_word & WAL_RX_ROBUST_DETECTED) != 0;
                if (on)
                    on = pct > k_off_pct;
                else
                    on = pct > k_on_pct && low && s->slot[cur].repeat > k_repeat_on;
                on = on || cfg.force;
                s->resp_word = on ? s->resp_word | WAL_RX_ROBUST_DETECTED : s->resp_word & ~WAL_RX_ROBUST_DETECTED;
            }
        }
    }
    // Detection or a request alone is not enough: at least one of the two modes must be
    // configured, the station must need it, and it must not have opted out. All of this is read
    // afresh per sample, so a changed setting takes effect with the station's next HE PPDU.
    const bool want =
        ((s->resp_word & WAL_RX_ROBUST_DETECTED) || s->request) && (cfg.er_su || cfg.dcm) && s->needed && !s->opt_out;
    const bool was = (s->resp_word & WAL_RX_ROBUST_APPLIED) != 0;
    if (want) {
        s->resp_word |= WAL_RX_ROBUST_APPLIED;
        return was ? -1 : (int32_t)ast_value(cfg.er_su != 0, cfg.dcm != 0);
    }
    s->resp_word &= ~WAL_RX_ROBUST_APPLIED;
    return was ? 0 : -1;
}

namespace {

/* The station's answer to descriptor d, by the Trigger's type. */
void trig_resp_count(wal_rx_robust_sta *sta, const wal_tx_selfgen_desc *d, const wal_rx_ppdu_user *u, uint32_t eht)
{
    const uint32_t type = d->trig_word >> k_trig_type_shift & k_trig_type_mask;
    const uint32_t slot = type == SG_TRIG_BASIC   ? WAL_RX_TRIG_COUNT_BASIC
                          : type == SG_TRIG_BSRP  ? WAL_RX_TRIG_COUNT_BSRP
                          : type == SG_TRIG_MUBAR ? WAL_RX_TRIG_COUNT_MUBAR
                                                  : WAL_RX_TRIG_COUNT_TYPES;
    // Other trigger types have no row, and the value WAL_RX_TRIG_COUNT_TYPES would index past the
    // array.
    if (slot == WAL_RX_TRIG_COUNT_TYPES)
        return;
    wal_rx_trig_resp_counts &c = sta->trig[slot];
    const bool ok = wal_rx_user_mpdu_ok(u) != 0;
    const bool fail = wal_rx_user_mpdu_fail(u) != 0;
    c.resp++;
    // Basic triggers count the exceptions, an answer with no good MPDU or with a mix, so their
    // clean answers are resp less those two. The other two types count good and failed-only
    // answers directly.
    if (slot == WAL_RX_TRIG_COUNT_BASIC) {
        if (d->trig_word & k_desc_flag22)
            c.resp_flag22[eht ? 1 : 0]++;
        if (!ok)
            c.resp_no_mpdu++;
        else if (fail)
            c.resp_ok_and_fail++;
        return;
    }
    if (ok)
        c.resp_ok++;
    else if (fail)
        c.resp_fail_only++;
}

/* The user's answer to descriptor d in the trigger-answer counts of its
 * kind and the station's.  The entry of bandwidth index e holds the
 * user's signalled word: the PPDU's bandwidth when the descriptor's block
 * for it is marked valid, else the bandwidth the trigger went at. */
void trig_rate_count(wal_rx_robust_sta *sta, wal_pdev *pdev, wal_tx_selfgen_desc *d, const wal_rx_ppdu_status *rec,
                     const wal_rx_ppdu_user *u, uint32_t user_index, uint32_t data, uint32_t eht)
{
    // A bandwidth code out of range falls back to index 0 here, while the per-bandwidth counts
    // below leave such a PPDU out.
    const uint32_t rbw = rec->bw < WAL_SELFGEN_BWS ? rec->bw : 0u;
    uint32_t e = (d->params[rbw].flags & k_param_valid) ? rbw : wal_rx_ul_trig_bw(pdev, d);
    if (e >= WAL_SELFGEN_BWS)
        e = 0;
    const uint32_t w = entry_word(d, user_index, e);
    const uint32_t pflags = d->params[e].flags;
    // The 7-bit field can reach 127 but the tables have 16 rows, so larger values are counted in
    // row 0.
    const uint32_t ru = (w >> k_ru_shift & k_ru_mask) < WAL_RX_UL_RU_SIZES ? (w >> k_ru_shift & k_ru_mask) : 0u;
    const uint32_t pos = user_index < WAL_RX_UL_POSITIONS ? user_index : WAL_RX_UL_POSITIONS;
    // The rate the station answered at, taken from the receive record. It is kept apart from smcs
    // and snss, the rate the trigger signalled, which feed the sig_ counts only.
    const uint32_t mcs = u->rate & 0xFu, nss = (u->rate >> k_nss_shift) & k_nss_mask;
    const uint32_t bw = rec->bw < WAL_RX_UL_BWS ? rec->bw : WAL_RX_UL_BWS;
    wal_rx_ul_trig_rate_counts &c = g_counts.trig[eht ? 1 : 0];
    const uint32_t reason = d->trig_word >> k_reason_shift & k_reason_mask;
    const bool ofdma = (d->trig_word >> k_trig_type_shift & k_trig_type_mask) == SG_TRIG_BASIC && reason == 0;
    const uint32_t ok = wal_rx_user_mpdu_ok(u), fail = wal_rx_user_mpdu_fail(u);
    // Counted for each answering user, even one whose MPDUs all failed, so the sig_ counts can
    // exceed the resp_ counts.
    if (ofdma) {
        const uint32_t smcs = w & 0xFu, snss = (w >> k_nss_shift) & k_nss_mask;
        c.sig_mcs[smcs]++;
        if (e < WAL_RX_UL_BWS)
            c.sig_bw[e]++;
        // The field allows up to 8 streams but the table has two rows, so higher signalled counts
        // are dropped.
        if (snss < WAL_RX_UL_NSS)
            c.sig_nss[snss]++;
        c.sig_gi_mcs[(pflags >> k_param_gi_shift) & 3u][smcs]++;
        c.sig_ldpc += (w & k_word_ldpc) ? 1u : 0u;
        c.sig_stbc += (pflags & k_param_stbc) ? 1u : 0u;
    }
    // The resp_ counts grow by one per answer and the mpdu_ counts by its good MPDUs: an answer
    // with 5 good MPDUs at MCS 7 adds 1 to resp_mcs[7] and 5 to mpdu_mcs[7].
    if (ofdma && ok != 0) {
        if (pos < WAL_RX_UL_POSITIONS)
            c.resp_pos[pos]++, c.mpdu_pos[pos] += ok;
        c.resp_ru[ru]++, c.mpdu_ru[ru] += ok;
        c.resp_frame[data ? 1 : 0]++;
        if (bw < WAL_RX_UL_BWS)
            c.resp_bw[bw]++, c.mpdu_bw[bw] += ok;
        c.resp_mcs[mcs]++, c.mpdu_mcs[mcs] += ok;
        c.resp_nss[nss]++, c.mpdu_nss[nss] += ok;
        if (sta != nullptr)
            sta->trig_ofdma_resp++, sta->trig_mpdus += ok;
    }
    if (fail != 0) {
        if (pos < WAL_RX_UL_POSITIONS)
            c.fail_pos[pos] += fail;
        c.fail_ru[ru] += fail;
        if (bw < WAL_RX_UL_BWS)
            c.fail_bw[bw] += fail;
        c.fail_mcs[mcs] += fail;
        c.fail_nss[nss] += fail;
        if (sta != nullptr)
            sta->trig_mpdus_failed += fail;
    }
}

/* The PPDU's rate, as the PHY flags and the user's rate halfword give it,
 * in the station's and its vdev's counts. */
void rate_count(wal_rx_robust_sta *sta, uint32_t vdev_id, const wal_rx_ppdu_status *rec, const wal_rx_ppdu_user *u)
{
    // Masks of four and three bits keep mcs within 0-15, which fits the MCS tables unchecked; nss
    // can reach 7 and needs the test below.
    const uint32_t mcs = u->rate & 0xFu, nss = (u->rate >> k_nss_shift) & k_nss_mask;
    const uint32_t pf = rec->phy_flags;
    const bool bf = (pf & k_phy_bf) != 0;
    if (sta != nullptr) {
        sta->gi_mcs[(pf >> k_phy_gi_shift) & k_phy_gi_mask][mcs]++;
        if (nss < WAL_RX_UL_NSS)
            sta->nss[nss]++;
        if (pf & k_phy_ldpc)
            sta->ldpc++;
        if (pf & k_phy_stbc) {
            sta->stbc_mcs[mcs]++;
            sta->stbc++;
        }
        if (bf)
            sta->bf++;
    }
    wal_rx_ul_vdev_counts *v = wal_rx_ul_vdev_counts_get(vdev_id);
    if (v == nullptr)
        return;
    v->mcs[mcs]++;
    if (rec->bw < WAL_RX_UL_BWS)
        v->bw[rec->bw]++;
    // The beamformed table ends at MCS 11, so the higher EHT values are left out.
    if (bf && mcs < WAL_RX_UL_BF_MCS && !g_wal_rx_ul_no_bf_count)
        v->bf_mcs[mcs]++;
}

}  // namespace

uint8_t g_wal_rx_ul_no_bf_count;

wal_rx_ul_vdev_counts *wal_rx_ul_vdev_counts_get(uint32_t vdev_id)
{
    return vdev_id < WAL_RX_UL_VDEVS ? &g_vdev[vdev_id] : nullptr;
}

uint32_t wal_peer_ast_resp_mode_set(wal_peer *peer, uint32_t value)
{
    wal_ast_entry *e = peer != nullptr ? wal_ast_peer_entry(peer) : nullptr;
    // The cached peer supplies the index for the sync. It is checked before the write, so the
    // entry in memory is not changed without being pushed.
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr || q == nullptr)
        return 0;
    const uint32_t old = e->w[k_ast_resp_word];
    // Only the top byte is replaced: value 35 (0x23) on 0x22000010 gives 0x23000010.
    const uint32_t nw = (old & ~(0xFFu << k_ast_resp_shift)) | (value & 0xFFu) << k_ast_resp_shift;
    if (nw == old)
        return 0;
    e->w[k_ast_resp_word] = nw;
    wal_ast_entry_sync(peer, q->ast_index, WAL_AST_SYNC_FLUSH);
    g_counts.ast_pushes++;
    return 1;
}

void wal_rx_mu_edca_traffic_stats(wal_pdev *pdev, wal_peer *peer, wal_rx_ppdu_status *rec, uint32_t user_index,
                                  wal_rx_ppdu_user *u, uint32_t data, uint32_t ast_status)
{
    if (pdev == nullptr || peer == nullptr || rec == nullptr || u == nullptr || peer->vdev == nullptr)
        return;
    // Data is counted only on the pdev the peer belongs to; other frames are counted on whichever
    // pdev received them.
    if (data && peer->pdev != pdev)
        return;
    // Null for a PPDU that no trigger descriptor accounts for. Much of what follows hangs on this:
    // the airtime share is then the whole duration, and the unsolicited rate average is updated.
    wal_tx_selfgen_desc *d = wal_rx_ul_trig_desc_get(pdev, rec, user_index);
    const uint32_t bw = rec->bw < WAL_SELFGEN_BWS ? rec->bw : 0u;
    const uint32_t eht = rec->reception_kind == WAL_RATE_PREAMBLE_EHT ? 1u : 0u;
    wal_rx_robust_sta *sta = wal_rx_robust_sta_get(peer->sw_peer_id);
    if (sta != nullptr && d != nullptr)
        trig_resp_count(sta, d, u, eht);
    if (d != nullptr)
        trig_rate_count(sta, pdev, d, rec, u, user_index, data, eht);
    /* The answers' powers go into the descriptor's user entries once. */
    if (d != nullptr && !(wal_rx_ul_trig_flags(pdev, d) & UL_TRIG_F_STATUS_COPIED) &&
        wal_rx_ul_rssi_to_trig(d, rec) != 0)
        wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_STATUS_COPIED);
    const uint32_t share = wal_rx_ul_user_share(d, user_index, rec->ppdu_dur_us, bw, eht);
    if (sta != nullptr)
        sta->ul_share_us += share;
    const uint32_t reason = d != nullptr ? (d->trig_word >> k_reason_shift & k_reason_mask) : 0u;
    const bool basic = d != nullptr && (d->trig_word >> k_trig_type_shift & k_trig_type_mask) == SG_TRIG_BASIC;
    /* The station's uplink activity in the pdev's observation window: an
     * answer to a Trigger shows the station trigger-capable (an 11be one
     * in an EHT PPDU); the MSDU classes and the basic flag are given for
     * a basic trigger's answer or a PPDU without a Trigger, none for the
     * other trigger types. */
    uint32_t act = d != nullptr ? WAL_UL_ACT_TRIG | (eht ? WAL_UL_ACT_EHT : 0u) : 0u;
    if (d == nullptr || reason <= 1) {
        const uint32_t tcp = wal_rx_ul_tcp_dominated(u->msdu_cnt[0], u->msdu_cnt[1], u->msdu_cnt[2], u->msdu_cnt[3]);
        g_counts.tcp_dominated += tcp;
        if (sta != nullptr)
            sta->tcp_dominated = (uint8_t)tcp;
        if (d == nullptr || basic)
            act |= (tcp ? WAL_UL_ACT_TCP : 0u) | (basic ? WAL_UL_ACT_BASIC_TRIG : 0u);
    }
    wal_pdev_ul_traffic_peer_activity(pdev,
                                      _wal_get_qcache_peer(peer->sw_peer_id),
                                      u->qos_data_tid_bitmap,
                                      share,
                                      wal_rx_ul_peer_aid(peer->sw_peer_id),
                                      act);
    const uint32_t mpdus = wal_rx_user_mpdu_ok(u);
    if (data) {
        const uint32_t msdus = (uint32_t)u->msdu_cnt[0] + u->msdu_cnt[1] + u->msdu_cnt[2] + u->msdu_cnt[3];
        // A key type set on the station wins over that of its transmit cipher.
        const uint32_t key = sta != nullptr && sta->key_set ? sta->key_type : wal_peer_tx_key_type(peer->sw_peer_id);
        const uint64_t payload = wal_rx_ul_payload_estimate(u->received_psdu_ok_bytes, mpdus, msdus, key);
        g_counts.payload_bytes += payload;
        if (sta != nullptr) {
            sta->data_frames++;
            sta->mpdus += mpdus;
            sta->msdus += msdus;
            sta->payload_bytes += payload;
        }
    }
    /* Durations, bandwidths and preamble types. */
    const uint32_t dur = rec->ppdu_dur_us;
    g_counts.total_dur_us += dur;
    // The last bin takes all longer durations: 900 us falls in bin 3, and 5000 us would be bin 20
    // and goes to bin 15.
    g_counts.dur_hist[dur / WAL_RX_UL_DUR_BIN_US < WAL_RX_UL_DUR_BINS ? dur / WAL_RX_UL_DUR_BIN_US
                                                                      : WAL_RX_UL_DUR_BINS - 1]++;
    if (data)
        g_counts.last_data_bw = (uint8_t)rec->bw;
    else if (ast_status == 0)
        g_counts.last_mgmt_bw = (uint8_t)rec->bw;
    if (sta != nullptr) {
        sta->last_dur_us = dur;
        sta->total_dur_us += dur;
        if (rec->reception_kind < WAL_RX_UL_PREAMBLES)
            sta->preamble[rec->reception_kind]++;
        if (rec->bw < WAL_RX_UL_BWS)
            sta->bw[rec->bw]++;
        // The bit flips instead of counting, so a reader must compare it with its earlier value,
        // and two such PPDUs in between look like none.
        if (mpdus >= 2)
            sta->mpdu2_toggle ^= 1u;
    }
    rate_count(sta, peer->vdev->vdev_id, rec, u);
    /* The receive rate histogram of the pdev. */
    if (pdev->mac_id < WAL_SOC_MAX_PDEVS && rec->reception_kind <= WAL_RATE_PREAMBLE_EHT) {
        wal_rc_rate_rec rr{};
        rr.rate_code = (uint16_t)wal_rc_make(rec->reception_kind, (u->rate >> 4) & 7u, u->rate & 0xFu);
        rr.bw = (uint8_t)bw;
        wal_rc_peer_rate_stat_inc(&g_rx_hist[pdev->mac_id], &rr, k_rx_direction);
        /* A PPDU no Trigger solicited moves the station's average rate of
         * such PPDUs (seven eighths the old) and stamps the last one. */
        peer_ul_state *ul = d == nullptr ? wal_rx_ul_state_get(peer) : nullptr;
        if (ul != nullptr) {
            const uint16_t rix = rt_code_to_index(rr.rate_code, bw < BW_CNT ? bw : 0u);
            const uint32_t kbps = wal_rate_get_kbps_by_gi(rix, 0);
            // Example: an average of 8000 and a new rate of 16000 give (56000 + 16000) / 8 = 9000.
            // A fresh average of 0 would move only to 2000, so it takes many PPDUs to settle. The
            // product is 64-bit because seven times a high rate in kbps can exceed 32 bits.
            ul->avg_unsol_rate_kbps = (uint32_t)(((uint64_t)ul->avg_unsol_rate_kbps * 7u + kbps) / 8u);
            ul->last_unsol_ts = (uint32_t)rec->ppdu_timestamp;
        }
    }
    // PPDUs of other kinds neither enter the robust history nor lower the extended-range score.
    if (rec->reception_kind != k_kind_he)
        return;
    wal_rx_robust_sample x{};
    x.er_su = (rec->phy_flags & k_phy_er_su) ? 1u : 0u;
    x.hdr_valid = (u->valid & WAL_RX_UV_FC) ? 1u : 0u;
    x.qos_valid = (u->valid & WAL_RX_UV_QOS) ? 1u : 0u;
    x.nss = (uint8_t)((u->rate >> 4) & 7u);
    x.mcs = (uint8_t)(u->rate & 0xFu);
    x.fc = u->fc_field;
    // The low four bits are the fragment number; dropping them gives fragments of one frame the
    // same sequence number.
    x.seq = (uint16_t)(u->seq_ctrl >> 4);
    x.tid = (uint8_t)(u->qos_control_field & 0xFu);
    // Has to come before the update: after wal_rx_ul_stats_peer_clear the capable bit is 0, and
    // this sets it again from the association.
    wal_rx_robust_sta_caps(sta, peer);
    const int32_t v = wal_rx_robust_update(sta, &x, pdev->mac_id);
    if (v >= 0)
        (void)wal_peer_ast_resp_mode_set(peer, (uint32_t)v);
}

const wal_rc_rate_hist *wal_rx_ul_rx_hist_get(uint32_t mac)
{
    return mac < WAL_SOC_MAX_PDEVS ? &g_rx_hist[mac] : nullptr;
}

// The robust configuration keeps its values; the beamforming option goes back to 0 along with the
// counts.
void wal_rx_ul_stats_reset(void)
{
    memset(g_sta, 0, sizeof(g_sta));
    memset(&g_counts, 0, sizeof(g_counts));
    memset(g_vdev, 0, sizeof(g_vdev));
    memset(g_rx_hist, 0, sizeof(g_rx_hist));
    g_wal_rx_ul_no_bf_count = 0;
}
