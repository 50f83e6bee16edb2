/*
 * SAWF weighting of MSDU queues (see sched_sawf_weight.h).  The split's
 * water filling stops when a round assigns no queue, so a queue whose
 * share never reaches its pending bytes goes to the leftover step instead
 * of keeping the loop turning.
 */
#include "sched/sched_sawf_weight.h"

#include <cstring>

#include "wal/sawf.h"
#include "wal/wal_tx.h"

namespace {

const sched_sawf_wcfg k_wcfg_default = {400, 800, 0, 0};
sched_sawf_cnt g_cnt;

bool none16(uint32_t v) { return v == 0 || v == SCHED_SAWF_NONE16; }

bool weighted(const sched_sawf_msduq *q) { return q->stats != nullptr && !(q->flags & SCHED_SAWF_Q_NO_WEIGHT); }

enum { TERM_IU, TERM_DU, TERM_MT, TERM_CR };

}  // namespace

sched_sawf_wcfg g_sched_sawf_wcfg = k_wcfg_default;

void sched_algo_sawf_wcfg_reset(void)
{
    g_sched_sawf_wcfg = k_wcfg_default;
    g_cnt = sched_sawf_cnt{};
}

sched_sawf_cnt *sched_algo_sawf_cnt_get(void) { return &g_cnt; }

float sched_algo_sawf_delay_urgency(sched_sawf_msduq *q, uint32_t now_tu)
{
    const uint32_t bound = q->cls != nullptr ? q->cls->delay_ms : 0u;
    if (none16(bound)) {
        g_cnt.no_delay_bound++;
        return 0.0f;
    }
    const uint32_t hol = q->hol_word >> 12;
    const float elapsed = (float)(now_tu - hol) * 1.024f;
    float ratio = (float)((uint32_t)elapsed * 1000u / bound);
    const sched_sawf_wcfg &c = g_sched_sawf_wcfg;
    if (c.precise && bound <= 10u)
        ratio = elapsed * 1000.0f / ((float)bound * 0.3f);
    else if (c.precise && bound <= 15u)
        ratio = elapsed * 1000.0f / ((float)bound * 0.75f);
    if (q->stats != nullptr)
        q->stats->avg_delay = (uint16_t)(((uint32_t)q->stats->avg_delay * 5u + (uint32_t)elapsed * 3u) / 8u);
    if (c.precise && (q->cls->min_tput > 49999u || q->cls->max_tput > 49999u) && bound < 11u)
        return ratio;
    if (ratio >= (float)c.delay_ratio_thresh)
        return ratio;
    g_cnt.delay_below++;
    return 0.0f;
}

float sched_algo_sawf_interval_urgency(sched_sawf_msduq *q, uint32_t now_ms)
{
    const uint32_t si = q->cls != nullptr ? q->cls->si_ms : 0u;
    if (none16(si)) {
        g_cnt.no_si++;
        return 0.0f;
    }
    const uint32_t elapsed = now_ms - q->last_srv_ms;
    if (q->stats != nullptr && now_ms - q->stats->win_int_start_ms >= si) {
        q->stats->win_int_start_ms = now_ms;
        q->stats->burst_copy = q->cls->burst;
    }
    float ratio = (float)(elapsed * 1000u / si);
    if (g_sched_sawf_wcfg.precise && si <= 20u)
        ratio = (float)elapsed * 1000.0f / ((float)si * 0.3f);
    if (q->stats != nullptr)
        q->stats->avg_interval = (uint8_t)(((uint32_t)q->stats->avg_interval * 5u + elapsed * 3u) / 8u);
    if (ratio >= (float)g_sched_sawf_wcfg.si_ratio_thresh)
        return ratio;
    g_cnt.si_below++;
    return 0.0f;
}

int32_t sched_algo_sawf_msduq_weights(sched_sawf_tid *t, uint32_t now_ms, uint32_t now_tu, uint64_t now_us,
                                      uint64_t win_start_us, float maxima[SCHED_SAWF_TERMS], uint32_t *flags)
{
    float term[SCHED_SAWF_MSDUQS][SCHED_SAWF_TERMS] = {};
    bool any[SCHED_SAWF_TERMS] = {};
    /* Bytes x 8000 over µs: kbit/s. */
    const uint64_t span = now_us > win_start_us ? now_us - win_start_us : 1u;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
        sched_sawf_msduq *q = t->q[i];
        if (q == nullptr)
            continue;
        q->weight = 0.0f;
        if (!weighted(q))
            continue;
        float *row = term[i];
        row[TERM_IU] = sched_algo_sawf_interval_urgency(q, now_ms);
        row[TERM_DU] = sched_algo_sawf_delay_urgency(q, now_tu);
        bool over_max = false;
        const sched_sawf_class *cls = q->cls;
        if (cls != nullptr && cls->min_tput != 0 && q->stats->served != 0) {
            const uint64_t rate = (uint64_t)q->stats->served * 8000u / span;
            const uint64_t in_rate = (uint64_t)q->stats->ingress * 8000u / span;
            if (in_rate <= rate) {
                g_cnt.no_rate++;
            } else if (cls->max_tput != 0 && cls->max_tput != 0xFFFFFFFFu && cls->max_tput <= rate) {
                g_cnt.rate_above_max++;
                over_max = true;
            } else {
                g_cnt.min_checked++;
                const float mt = (float)((uint64_t)cls->min_tput * 1000u / (rate != 0 ? rate : 1u));
                row[TERM_MT] = mt <= 1000.0f ? 0.0f : mt;
            }
        }
        if (over_max) {
            for (uint32_t k = 0; k < SCHED_SAWF_TERMS; k++)
                row[k] = 0.0f;
            continue;
        }
        row[TERM_CR] = q->fcredit > 0.0f ? q->fcredit / 100.0f : 0.0f;
        for (uint32_t k = 0; k < SCHED_SAWF_TERMS; k++) {
            any[k] = any[k] || row[k] > 0.0f;
            if (row[k] > maxima[k])
                maxima[k] = row[k];
        }
    }
    if (flags != nullptr)
        *flags &= ~(1u << 9);
    if (!(maxima[TERM_CR] > 0.0f)) {
        g_cnt.no_weight++;
        return -1;
    }
    const uint32_t pick = any[TERM_IU] ? TERM_IU : any[TERM_DU] ? TERM_DU : any[TERM_MT] ? TERM_MT : TERM_CR;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++)
        if (t->q[i] != nullptr)
            t->q[i]->weight = term[i][pick];
    return 0;
}

void sched_algo_sawf_credit_consume(uint32_t bytes, sched_sawf_msduq *q)
{
    if (q == nullptr || q->stats == nullptr)
        return;
    q->stats->credit = q->stats->credit > bytes ? q->stats->credit - bytes : 0u;
}

int32_t sched_algo_sawf_msduq_split(sched_sawf_tid *t, uint32_t out[SCHED_SAWF_MSDUQS])
{
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++)
        out[i] = 0;
    if (!(t->mode_byte & 1u))
        return -1;
    const float total = (float)t->units * (float)t->unit_size;
    if (total == 0.0f)
        return -1;
    bool present[SCHED_SAWF_MSDUQS] = {}, assigned[SCHED_SAWF_MSDUQS] = {};
    float share[SCHED_SAWF_MSDUQS] = {}, outf[SCHED_SAWF_MSDUQS] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++)
        if (t->q[i] != nullptr) {
            present[i] = true;
            n++;
        }
    if (n == 0)
        return -1;
    float remaining = total;
    for (bool progress = true; progress;) {
        progress = false;
        float sum = 0.0f;
        for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++)
            if (present[i] && !assigned[i])
                sum += t->q[i]->weight;
        if (!(sum > 0.0f))
            break;
        for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
            if (!present[i] || assigned[i])
                continue;
            sched_sawf_msduq *q = t->q[i];
            share[i] = q->weight / sum * remaining;
            const float pending = q->stats != nullptr ? (float)q->stats->served : 0.0f;
            if (share[i] < pending)
                continue;
            assigned[i] = progress = true;
            outf[i] = pending * 100.0f / total;
            remaining -= pending;
            if (weighted(q))
                sched_algo_sawf_credit_consume((uint32_t)pending, q);
        }
    }
    /* Leftovers, shared by credit. */
    float surplus = 0.0f, need = 0.0f;
    auto credit_of = [](const sched_sawf_msduq *q) { return weighted(q) ? (float)q->stats->credit : 0.0f; };
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
        if (!present[i] || assigned[i])
            continue;
        const sched_sawf_msduq *q = t->q[i];
        const float cr = credit_of(q), pending = q->stats != nullptr ? (float)q->stats->served : 0.0f;
        if (share[i] > cr)
            surplus += share[i] - cr;
        else
            need += (cr < pending ? cr : pending) - share[i];
    }
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
        if (!present[i] || assigned[i])
            continue;
        sched_sawf_msduq *q = t->q[i];
        const float cr = credit_of(q), pending = q->stats != nullptr ? (float)q->stats->served : 0.0f;
        const float capped = cr < pending ? cr : pending;
        float amount;
        if (surplus > need) {
            const float r = need / surplus;
            amount = share[i] > cr ? cr + (1.0f - r) * (share[i] - cr) : capped;
        } else {
            const float r = need > 0.0f ? surplus / need : 0.0f;
            amount = share[i] > cr ? cr : share[i] + r * (capped - share[i]);
        }
        if (!(q->flags & SCHED_SAWF_Q_NO_WEIGHT))
            sched_algo_sawf_credit_consume((uint32_t)amount, q);
        outf[i] = amount * 100.0f / total;
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++)
        sum += outf[i];
    if (!(sum > 0.0f))
        return -1;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
        if (!present[i])
            continue;
        uint32_t w = (uint32_t)(outf[i] * 15.0f / sum);
        w = w < 1u ? 1u : w > 15u ? 15u : w;
        out[i] = w;
        t->q_byte[i] = (uint8_t)((t->q_byte[i] & 1u) | w << 1);
        if (w <= 5u)
            g_cnt.weight_le5++;
        else if (w <= 10u)
            g_cnt.weight_le10++;
        else
            g_cnt.weight_above10++;
    }
    return 0;
}

uint32_t sched_algo_sawf_mode_disabled(uint32_t sawf_on, uint32_t sawf_tid, const sched_sawf_tid *t, uint32_t mode,
                                       uint32_t ul_flags)
{
    if (!sawf_on || !sawf_tid)
        return 0;
    uint32_t bit = 0;
    if (mode == 1 || mode == 2)
        bit = SCHED_SAWF_NO_DL_MUMIMO;
    else if (mode == 4 || mode == 5)
        bit = SCHED_SAWF_NO_DL_OFDMA;
    else if (mode == 6 || mode == 7)
        return (ul_flags >> 6) & 1u;
    else if (mode >= 8 && mode <= 11)
        return (ul_flags >> 5) & 1u;
    else
        return 0;
    for (uint32_t i = 0; t != nullptr && i < SCHED_SAWF_MSDUQS; i++) {
        const sched_sawf_msduq *q = t->q[i];
        if (q != nullptr && q->cls != nullptr && q->stats != nullptr && q->stats->served != 0 &&
            (q->cls->disabled_modes & bit))
            return 1;
    }
    return 0;
}

uint32_t sched_sawf_tid_view(wal_tid *tid, sched_sawf_tid *t, sched_sawf_msduq q[SCHED_SAWF_MSDUQS],
                             sched_sawf_class cls[SCHED_SAWF_MSDUQS])
{
    memset(t, 0, sizeof(*t));
    uint32_t n = 0;
    for (uint32_t i = 0; i < SCHED_SAWF_MSDUQS; i++) {
        const uint32_t id = sawf_tid_msduq_class(tid, i);
        const wal_sawf_svc_class *c = id != SAWF_CLASS_NONE ? sawf_svc_class_get(id) : nullptr;
        if (c == nullptr)
            continue;
        cls[i] = {};
        cls[i].min_tput = c->min_thruput_kbps;
        cls[i].max_tput = c->max_thruput_kbps;
        cls[i].burst = c->burst_size_bytes;
        cls[i].si_ms = c->svc_interval_ms;
        cls[i].delay_ms = c->delay_bound_ms;
        cls[i].disabled_modes = c->disabled_sched_modes;
        q[i] = {};
        q[i].cls = &cls[i];
        t->q[i] = &q[i];
        n++;
    }
    return n;
}
