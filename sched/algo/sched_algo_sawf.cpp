/*
 * The counted SAWF switch and the round's estimates (see
 * sched_algo_sawf.h).
 */
#include "sched/sched_algo_sawf.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"

#define SCHED_SAWF_LOG_MODULE 8u
#define SCHED_SAWF_LOG_INFO 3u

namespace {

constexpr uint32_t k_macs = 2;
sched_sawf_state g_sawf[k_macs];

/* Aggregation size limit and the class it gives. */
constexpr uint32_t k_size_limit = 512;
/* MPDUs that fill a PPDU per class k: 32/1.5, 64/1.25, 128/1.25, 256/2, 512/2. */
constexpr float k_mpdus[5] = {32.0f / 1.5f, 64.0f / 1.25f, 128.0f / 1.25f, 256.0f / 2.0f, 512.0f / 2.0f};
/* The fraction's cap thresholds. */
constexpr uint64_t k_t1 = 1376400u, k_t2 = 8647201u;

}  // namespace

// A null pdev, or one whose mac_id is 2 or more, shares slot 0, so callers get a usable pointer
// without checking.
sched_sawf_state *sched_algo_sawf_state(const wal_pdev *pdev)
{
    const uint32_t mac = pdev != nullptr && pdev->mac_id < k_macs ? pdev->mac_id : 0u;
    return &g_sawf[mac];
}

// Acts on changes only: value holds the last setting, so a repeated call leaves the counter, flags
// and log alone. While SCHED_TXMODE_F_LOCKED is set, the switch still changes but the
// latency-aware bit keeps its state.
void sched_algo_sawf_set(wal_pdev *pdev, uint32_t enable)
{
    sched_sawf_state *s = sched_algo_sawf_state(pdev);
    if (s->value == enable)
        return;
    s->value = enable;
    (void)__atomic_exchange_n(&s->enable, enable, __ATOMIC_SEQ_CST);
    s->sched_scheme_cnt++;
    if (!(s->tx_mode_flags & SCHED_TXMODE_F_LOCKED)) {
        if (enable)
            __atomic_fetch_or(&s->tx_mode_flags, SCHED_TXMODE_F_LATENCY_AWARE, __ATOMIC_SEQ_CST);
        else
            __atomic_fetch_and(&s->tx_mode_flags, ~SCHED_TXMODE_F_LATENCY_AWARE, __ATOMIC_SEQ_CST);
    }
    WLAN_LOG(SCHED_SAWF_LOG_MODULE,
             SCHED_SAWF_LOG_INFO,
             "SCHED_DBG : SAWF enable %d, sched_scheme_cnt %d latency_aware_tx_mode_sel %u",
             enable,
             s->sched_scheme_cnt,
             (s->tx_mode_flags & SCHED_TXMODE_F_LATENCY_AWARE) != 0);
}

void sched_algo_sawf_user_add(wal_pdev *pdev)
{
    __atomic_fetch_add(&sched_algo_sawf_state(pdev)->users, 1u, __ATOMIC_SEQ_CST);
    sched_algo_sawf_set(pdev, 1);
}

// The exchange loop stops at zero, so a surplus delete cannot wrap the count. A failed exchange
// reloads n, which ends up as the count before this delete; only the step from 1 to 0 turns SAWF
// off.
void sched_algo_sawf_user_del(wal_pdev *pdev)
{
    sched_sawf_state *s = sched_algo_sawf_state(pdev);
    uint32_t n = __atomic_load_n(&s->users, __ATOMIC_SEQ_CST);
    while (n != 0 && !__atomic_compare_exchange_n(&s->users, &n, n - 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (n == 1)
        sched_algo_sawf_set(pdev, 0);
}

// Estimates the bytes of one MPDU as a whole number of MSDUs, 1 to 7, that would fill a PPDU of
// ppdu_us at the user's rate. A missing user or a bandwidth index above 4 is traced and gives 0.
uint32_t sched_algo_mpdu_bytes_estimate(wal_pdev *pdev, const sched_user_rec *user, const wal_tid *tid,
                                        uint32_t rate_table_flag, uint32_t ppdu_us)
{
    (void)pdev, (void)rate_table_flag;
    if (user == nullptr || user->bw_idx > 4) {
        cmnos_error_trace_record();
        return 0;
    }
    const uint32_t rix = user->rix[user->bw_idx];
    if (rix <= 11)
        return SCHED_MSDU_EST_BYTES;
    const uint32_t kbps = wal_rate_get_kbps_by_gi(rix, user->rc_flags[user->bw_idx]);
    uint32_t l = k_size_limit;
    const wal_tid_tx *tx = tid != nullptr ? tid->tx : nullptr;
    if (tx != nullptr && tx->win[0] != 0 && tx->win[0] < l)
        l = tx->win[0];
    // The TID's window, when nonzero and below 512, picks the MPDU count to divide by: a window of
    // 64 gives class 1 (51.2 MPDUs), no window gives class 4 (256).
    const uint32_t k = l <= 64 ? 1u : l <= 256 ? 2u : l <= 320 ? 3u : 4u;
    /* A PPDU no longer than its 100 us of overhead carries one MSDU. */
    uint32_t n = 1;
    if (ppdu_us > 100) {
        // Microseconds times kbit/s is a thousandth of a bit, hence the 1000. The product with
        // kbps is the PPDU's bits divided by the bits of k_mpdus[k] single-MSDU MPDUs, that is,
        // the MSDUs each MPDU must hold.
        const float factor = (float)(ppdu_us - 100u) / (k_mpdus[k] * 8.0f * (float)SCHED_MSDU_EST_BYTES * 1000.0f);
        const float f = factor * (float)kbps;
        n = (uint32_t)f;
        if ((float)n < f)
            n++;
        // A rate of 0 kbit/s ends here with n at 0; the estimate still covers one MSDU.
        if (n == 0)
            n = 1;
    }
    return n > 6 ? 7u * SCHED_MSDU_EST_BYTES : n * SCHED_MSDU_EST_BYTES;
}

// Expresses part/whole in 512ths, in steps of 32. Half gives q 5000 and r 256; 30% gives q 3000, f
// 153 and r 128. Shares under one sixteenth become 0, while a full share or more rounds up.
uint32_t sched_algo_sawf_txop_fraction(uint32_t kind, uint64_t part, uint64_t whole, uint32_t links)
{
    if (whole == 0)
        return 0;
    const uint32_t q = (uint32_t)((part * 10000u) / whole) & 0xFFFFu;
    const uint32_t f = q * 512u / 10000u;
    uint32_t r = q > 9999 ? ((f + 31u) & ~31u) & 0x1FFFu : (f & ~31u) & 0xFFFu;
    const uint32_t k = kind & 3u;
    if (k == 2 || (k == 3 && links <= 6)) {
        const uint64_t d = whole > part ? whole - part : 0u;
        // The cap follows the size of part, then what is left of whole. With part 2000000 and
        // whole 4000000, the remainder exceeds k_t1, so the 256 computed above drops to 192.
        const uint32_t cap = part <= k_t1 ? 32u : part < k_t2 ? (d > k_t1 ? 192u : 320u) : 320u;
        if (r > cap)
            r = cap;
    }
    return r;
}

// Bands 0 and 1 both mean below 3000 MHz; band 2 and unlisted values are refused, as are 5921 to
// 5924 MHz, which lie between bands 3 and 4.
bool sched_algo_band_ok(uint32_t freq_mhz, uint32_t band)
{
    switch (band) {
    case 0:
    case 1: return freq_mhz < 3000;
    case 3: return freq_mhz >= 4900 && freq_mhz <= 5920;
    case 4: return freq_mhz >= 5925 && freq_mhz <= 7125;
    default: return false;
    }
}

/* ---- the latency-class cap of a command's TXOP ---------------------------------------------------- */

sched_sawf_txop_cfg g_sched_sawf_txop_cfg;

namespace {

sched_sawf_latency g_latency[k_macs];

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

void one_ppdu(sched_cmd *cmd)
{
    cmd->max_ppdus = 1;
    cmd->flags1 &= ~1u;
}

// Only commands with a delay class above c are limited: with c 1, class 1 passes untouched and
// class 2 is capped. Limits are only lowered, so a tighter TXOP set earlier survives.
void apply_class(sched_sawf_latency *l, sched_cmd *cmd, uint32_t delay_class, uint32_t c)
{
    if (c > 3 || delay_class <= c)
        return;
    cmd->txop_us = min_u32(cmd->txop_us, g_sched_sawf_txop_cfg.class_txop_us[c]);
    l->class_cnt[c]++;
    if (c == 0)
        one_ppdu(cmd);
    else
        cmd->txtime_us = min_u32(cmd->txtime_us, cmd->txop_us);
}

}  // namespace

sched_sawf_latency *sched_algo_sawf_latency(const wal_pdev *pdev)
{
    return &g_latency[pdev != nullptr && pdev->mac_id < k_macs ? pdev->mac_id : 0u];
}

// The checks run in priority order and the first that applies decides: low latency with SAWF off,
// the fixed class, an active latency state, then proximity timing.
void sched_algo_sawf_txop_limit(wal_pdev *pdev, uint32_t param_flags, sched_cmd *cmd)
{
    if (cmd == nullptr)
        return;
    sched_sawf_latency *l = sched_algo_sawf_latency(pdev);
    if (__atomic_load_n(&sched_algo_sawf_state(pdev)->enable, __ATOMIC_SEQ_CST) == 0 && l->low_latency != 0) {
        one_ppdu(cmd);
        cmd->txop_us = min_u32(cmd->txop_us, 2000u);
        return;
    }
    // The delay class sits in bits 9 to 11, so param_flags 0x800 gives class 4.
    const uint32_t delay_class = (param_flags >> 9) & 7u;
    if (g_sched_sawf_txop_cfg.fixed_class) {
        if (delay_class == 4) {
            one_ppdu(cmd);
            cmd->txop_us = min_u32(cmd->txop_us, 500u);
        }
        return;
    }
    const sched_sawf_prox *rec = nullptr;
    uint32_t idx = 0;
    // Record 0 wins when both carry the flag; idx stays 0 when neither does, so it remains a valid
    // index for prox_hits.
    if (l->sawf_flags[0] & SCHED_SAWF_FLAG_PROX) {
        rec = &l->prox[0];
    } else if (l->sawf_flags[1] & SCHED_SAWF_FLAG_PROX) {
        rec = &l->prox[1];
        idx = 1;
    }
    const uint32_t state = l->state & SCHED_SAWF_STATE_MASK;
    const bool prox = (l->state & SCHED_SAWF_STATE_PROX) && !g_sched_sawf_txop_cfg.prox_off;
    if (state != 0) {
        if (rec == nullptr || !prox) {
            // The lowest set state bit decides: state 3 gives class 0, state 2 class 1, and a
            // state with neither low bit class 2.
            apply_class(l, cmd, delay_class, (state & 1u) ? 0u : (state & 2u) ? 1u : 2u);
        } else {
            l->prox_hits[idx]++;
            apply_class(l, cmd, delay_class, idx);
        }
        return;
    }
    if (g_sched_sawf_txop_cfg.prox_off)
        return;
    if (!prox) {
        if (delay_class > 4)
            cmd->txtime_us = min_u32(cmd->txtime_us, cmd->txop_us);
        return;
    }
    // Without a record, or with an interval of 4 ms or less, the cap applies without looking at
    // the elapsed time.
    if (rec == nullptr || rec->interval_ms <= 4) {
        l->prox_hits[idx]++;
        apply_class(l, cmd, delay_class, rec == nullptr ? 0u : idx);
        return;
    }
    // The unsigned difference stays right when the millisecond counter wraps. An interval of 20 ms
    // applies the cap from 10 ms up to, but not including, 60 ms after last_ms; outside that
    // window the command is only logged and keeps its limits.
    const uint32_t diff = (uint32_t)cmnos_time_ms() - rec->last_ms;
    const uint32_t upper = (3u * rec->interval_ms) & 0xFFFFu, lower = rec->interval_ms / 2u;
    if (diff >= lower && diff < upper) {
        l->prox_hits[idx]++;
        apply_class(l, cmd, delay_class, idx);
        return;
    }
    WLAN_LOG(SCHED_SAWF_LOG_MODULE,
             SCHED_SAWF_LOG_INFO,
             "    SAWF: idx %d optimize %d diff %x, time_delta_prxmity_upr_tshold  %x time_delta_prximty_lwr_tshold %x",
             idx,
             0,
             diff,
             upper,
             lower);
}
