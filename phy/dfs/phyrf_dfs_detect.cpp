/*
 * The radar detector: the domain's radar tables made into filters, the
 * pulse line and delay lines the queued pulse events run through, the
 * matching of variable, fixed and staggered PRI patterns and of the long
 * chirped bursts, the confirmation of a variable-pattern match and the
 * report of every detection.  See phyrf_dfs_radar.h.
 */
#include <cstdlib>
#include <cstring>

#include "phy/dfs/phyrf_dfs_internal.h"
#include "phy/dfs/phyrf_dfs_radar.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define DFS_LOG_MODULE 3u
#define DFS_LOG_LEVEL 4u

namespace {

/* ---- the radar tables ------------------------------------------------------------------------ */

const dfs_radar_row k_fcc[] = {
    {18, 1, 700, 700, 0, 4, 5, 0, 1, 22, 0, 3, 1, 5, 0, 0},
    {18, 3, 700, 700, 0, 4, 5, 0, 3, 22, 0, 3, 1, 5, 0, 0},
    {18, 1, 350, 350, 0, 4, 5, 0, 1, 22, 0, 3, 0, 5, 0, 0},
    {57, 1, 1066, 1930, 0, 54, 20, 0, 1, 22, 0, 3, 0, 5, 0, 21},
    {57, 3, 1066, 1930, 0, 6, 20, 0, 3, 22, 0, 3, 0, 5, 0, 21},
    {27, 1, 500, 1066, 0, 4, 13, 0, 1, 22, 0, 3, 0, 5, 0, 22},
    {27, 3, 500, 1066, 0, 6, 13, 0, 3, 22, 0, 3, 0, 5, 0, 22},
    {18, 1, 325, 500, 0, 5, 9, 0, 1, 22, 0, 3, 0, 5, 0, 23},
    {18, 3, 325, 500, 0, 6, 9, 0, 3, 22, 0, 3, 0, 5, 0, 23},
    {23, 5, 4347, 6666, 0, 4, 8, 0, 7, 22, 0, 3, 0, 5, 0, 2},
    {18, 10, 2000, 5000, 0, 4, 8, 6, 13, 22, 0, 3, 0, 5, 0, 5},
    {16, 15, 2000, 5000, 0, 4, 7, 11, 23, 22, 0, 3, 0, 5, 0, 11},
    {9, 3, 3003, 3003, 1, 7, 5, 0, 3, 22, 0, 0, 1, 1000, 0, 1},
    {9, 1, 3003, 3003, 1, 7, 5, 0, 1, 22, 0, 0, 1, 1000, 0, 1},
};
const dfs_radar_row k_etsi[] = {
    {9, 3, 3000, 3000, 1, 4, 5, 0, 3, 22, 0, 0, 1, 1000, 0, 40},
    {9, 20, 4500, 4500, 1, 4, 5, 19, 21, 22, 0, 0, 1, 1000, 0, 41},
    {15, 15, 200, 1000, 0, 4, 5, 8, 18, 22, 0, 0, 0, 5, 0, 42},
    {15, 15, 1200, 1600, 0, 4, 6, 0, 18, 22, 0, 0, 0, 5, 0, 43},
    {10, 5, 200, 400, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 33},
    {10, 5, 400, 600, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 37},
    {10, 5, 600, 800, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 38},
    {10, 5, 800, 1000, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 39},
    {15, 15, 200, 1600, 0, 4, 8, 0, 18, 22, 0, 0, 0, 5, 0, 34},
    {25, 15, 2300, 4000, 0, 4, 10, 0, 18, 22, 0, 0, 0, 5, 0, 35},
    {20, 30, 2000, 4000, 0, 4, 6, 19, 33, 22, 0, 0, 0, 24, 1, 36},
    {30, 2, 300, 400, 2, 30, 3, 0, 5, 22, 0, 0, 1, 5, 0, 31},
    {30, 2, 400, 1200, 2, 30, 7, 0, 5, 22, 0, 0, 0, 5, 0, 32},
};
const dfs_radar_row k_mkk[] = {
    {18, 3, 700, 700, 0, 4, 5, 0, 3, 22, 0, 3, 1, 5, 0, 90},
    {18, 1, 720, 720, 0, 6, 6, 0, 2, 22, 0, 3, 0, 5, 0, 17},
    {18, 4, 250, 250, 0, 10, 5, 1, 6, 22, 0, 3, 0, 5, 0, 18},
    {18, 5, 260, 260, 0, 10, 6, 1, 6, 22, 0, 3, 1, 5, 0, 19},
    {18, 1, 700, 700, 0, 6, 5, 0, 1, 22, 0, 3, 1, 5, 0, 0},
    {18, 1, 350, 350, 0, 6, 5, 0, 1, 22, 0, 3, 0, 5, 0, 0},
    {23, 5, 4347, 6666, 0, 18, 8, 0, 7, 22, 0, 3, 0, 5, 0, 2},
    {18, 10, 2000, 5000, 0, 23, 8, 6, 13, 22, 0, 3, 0, 5, 0, 5},
    {16, 15, 2000, 5000, 0, 25, 7, 11, 23, 22, 0, 3, 0, 5, 0, 11},
    {9, 1, 3003, 3003, 1, 7, 5, 0, 1, 22, 0, 0, 1, 1000, 0, 1},
    {9, 3, 3003, 3003, 0, 4, 5, 0, 3, 22, 0, 0, 1, 1000, 0, 91},
};
const dfs_radar_row k_mkkn[] = {
    {10, 5, 200, 400, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 96},
    {10, 5, 400, 600, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 92},
    {10, 5, 600, 800, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 93},
    {10, 5, 800, 1000, 0, 4, 5, 0, 8, 22, 0, 0, 2, 5, 0, 94},
    {15, 15, 200, 1600, 0, 4, 8, 0, 18, 22, 0, 0, 0, 5, 0, 95},
    {18, 3, 700, 700, 0, 4, 5, 0, 3, 22, 0, 3, 1, 5, 0, 90},
    {18, 1, 720, 720, 0, 6, 6, 0, 2, 22, 0, 3, 0, 5, 0, 17},
    {18, 4, 250, 250, 0, 10, 5, 1, 6, 22, 0, 3, 0, 5, 0, 18},
    {18, 5, 260, 260, 0, 10, 6, 1, 6, 22, 0, 3, 1, 5, 0, 19},
    {18, 1, 700, 700, 0, 6, 5, 0, 1, 22, 0, 3, 1, 5, 0, 0},
    {18, 1, 350, 350, 0, 6, 5, 0, 1, 22, 0, 3, 0, 5, 0, 0},
    {23, 5, 4347, 6666, 0, 18, 8, 0, 7, 22, 0, 3, 0, 5, 0, 2},
    {18, 10, 2000, 5000, 0, 23, 8, 6, 13, 22, 0, 3, 0, 5, 0, 5},
    {16, 15, 2000, 5000, 0, 25, 7, 11, 23, 22, 0, 3, 0, 5, 0, 11},
    {9, 1, 3003, 3003, 1, 7, 5, 0, 1, 22, 0, 0, 1, 1000, 0, 1},
    {9, 3, 3003, 3003, 0, 4, 5, 0, 3, 22, 0, 0, 1, 1000, 0, 91},
};
const dfs_radar_row k_cn[] = {
    {12, 5, 200, 400, 0, 24, 5, 0, 8, 22, 0, 0, 2, 0, 0, 53},
    {12, 5, 400, 600, 0, 24, 5, 0, 8, 22, 0, 0, 2, 0, 0, 57},
    {12, 5, 600, 800, 0, 24, 5, 0, 8, 22, 0, 0, 2, 0, 0, 58},
    {12, 5, 800, 1000, 0, 24, 5, 0, 8, 22, 0, 0, 2, 0, 0, 59},
    {16, 15, 200, 1600, 0, 24, 8, 0, 18, 22, 0, 0, 0, 0, 0, 54},
    {24, 15, 2300, 4000, 0, 24, 10, 0, 33, 22, 0, 0, 0, 0, 0, 55},
    {20, 30, 2000, 4000, 0, 24, 6, 19, 33, 22, 0, 0, 0, 0, 0, 56},
    {36, 2, 300, 400, 2, 30, 3, 0, 5, 22, 0, 0, 1, 0, 0, 51},
    {36, 3, 300, 400, 2, 30, 3, 0, 5, 22, 0, 0, 1, 0, 0, 51},
    {48, 2, 400, 1200, 2, 30, 7, 0, 5, 22, 0, 0, 0, 0, 0, 52},
    {48, 3, 400, 1200, 2, 30, 7, 0, 5, 22, 0, 0, 0, 0, 0, 52},
    {20, 1, 1000, 1000, 0, 6, 6, 0, 1, 22, 0, 3, 0, 0, 0, 50},
    {20, 3, 1000, 1000, 0, 6, 6, 0, 3, 22, 0, 3, 0, 0, 0, 50},
};
const dfs_radar_row k_kr[] = {
    {18, 1, 700, 700, 0, 4, 5, 0, 1, 22, 0, 3, 1, 5, 0, 40},
    {18, 3, 700, 700, 0, 4, 5, 0, 3, 22, 0, 3, 1, 5, 0, 40},
    {10, 1, 1800, 1800, 0, 4, 4, 0, 1, 22, 0, 3, 1, 5, 0, 41},
    {10, 3, 1800, 1800, 0, 4, 4, 0, 3, 22, 0, 3, 1, 5, 0, 41},
    {70, 1, 330, 330, 0, 4, 20, 0, 2, 22, 0, 3, 1, 5, 0, 42},
    {70, 3, 330, 330, 0, 4, 20, 0, 3, 22, 0, 3, 1, 5, 0, 42},
    {3, 1, 3003, 3003, 1, 7, 2, 0, 1, 22, 0, 0, 1, 1000, 0, 43},
    {3, 3, 3003, 3003, 1, 7, 2, 0, 3, 22, 0, 0, 1, 1000, 0, 43},
};
template <typename T, uint32_t N>
constexpr uint32_t count_of(const T (&)[N])
{
    return N;
}

/* The long chirped burst row (FCC, and MKK above 5499 MHz). */
struct lp_row {
    int32_t threshold, mindur, maxdur, window_s, rssithr, rssimargin;
};
constexpr lp_row k_bin5 = {5, 28, 105, 12, 17, 5};

constexpr uint32_t k_max_filters = 16, k_max_types = 16, k_dl = 32, k_pl = 1024, k_lp = 128, k_durring = 32;
constexpr uint32_t k_none = 255;
constexpr uint32_t k_pri_mult = 2, k_pri_mult_short = 1; /* the active and the short-PRI max-PRI multipliers */

struct pl_elem {
    uint64_t t;
    uint8_t dur, rssi, dp;
    int16_t sidx;
    uint32_t seq;
};
struct pulseline {
    pl_elem e[k_pl];
    uint32_t first, count;
    uint64_t last_time;
};
struct dl_elem {
    uint32_t pri;
    uint8_t dur, rssi, seg, dp;
    uint64_t t;
    int16_t sidx, psd;
    uint32_t seq;
};
struct filter {
    dfs_radar_row row;
    uint32_t minpri, maxpri, len;
    bool fixed_prf;
    dl_elem dl[k_dl];
    uint32_t dl_first, dl_count;
    uint64_t last_t;
    int32_t min_sidx, max_sidx;
    uint32_t dp_count, ps_count, searchpri, first_seq, last_seq;
};
struct ftype {
    int32_t numpulses, durclass, mindur, maxdur, rssithr, pattern;
    uint32_t minpri;
    uint64_t last_t;
    uint8_t filt[k_max_filters];
    uint32_t nfilt;
};
struct lp_elem {
    uint64_t t;
    uint32_t rssi, dur;
};
struct lp_ring {
    lp_elem e[k_lp];
    uint32_t first, count;
};

struct detector {
    uint32_t domain, table_domain;
    filter f[k_max_filters];
    uint32_t nfilters;
    ftype ft[k_max_types];
    uint32_t ntypes;
    uint8_t durmap[256][k_max_types];
    bool has_bin5;
    lp_ring lp;
    pulseline pl[2];
    struct {
        uint64_t t;
        uint8_t dur;
    } dr[k_durring];
    uint32_t dr_first, dr_count;
    uint64_t ext;
    uint32_t last_ts;
    bool seen_ts;
    uint32_t seq;
    uint32_t scaling;
    uint8_t lp_last_dur[2];
    int32_t det_sidx, det_offset;
    uint8_t inject;
    uint8_t forced;
};
detector g_d;
dfs_chan_rec g_chan;
dfs_chan_entry g_entries[DFS_CHAN_ENTRIES];
uint8_t g_skip;
uint32_t g_cur_freq;
uint16_t g_cur_flags;
phyrf_dfs_report_fn g_report;
uint32_t g_test_mode;

int32_t round100(int64_t x) { return x < 0 ? 0 : (int32_t)(x / 100 + (x % 100 > 49 ? 1 : 0)); }

uint64_t absdiff(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

dl_elem &dl_at(filter &f, uint32_t i) { return f.dl[(f.dl_first + i) % k_dl]; }
pl_elem &pl_at(pulseline &p, uint32_t i) { return p.e[(p.first + i) % k_pl]; }

void pl_reset(pulseline &p)
{
    p.first = 0;
    p.count = 0;
    p.last_time = 0;
}

void reset_pulselines(uint32_t flags)
{
    pl_reset(g_d.pl[(flags & 1u) != 0 && g_chan.seg2 != 0 ? 1 : 0]);
    g_d.dr_first = 0;
    g_d.dr_count = 0;
    if ((flags & 2u) != 0)
        return;
    for (uint32_t i = 0; i < g_d.nfilters; i++) {
        g_d.f[i].dl_first = 0;
        g_d.f[i].dl_count = 0;
    }
    memset(&g_d.lp, 0, sizeof g_d.lp);
}

}  // namespace

/* ---- the support routines of the detector ---------------------------------------------------- */

uint32_t phyrf_dfs_rf_minpri(const dfs_radar_row *r)
{
    if (r == nullptr || r->maxprf <= 0)
        return 0;
    return (uint32_t)round100((int64_t)(100000000 / r->maxprf) - (int64_t)(r->pritol + r->meanoff) * 100);
}
uint32_t phyrf_dfs_rf_maxpri(const dfs_radar_row *r)
{
    if (r == nullptr || r->minprf <= 0)
        return 0;
    return (uint32_t)round100((int64_t)(100000000 / r->minprf) + (int64_t)(r->pritol - r->meanoff) * 100);
}

const dfs_radar_row *phyrf_dfs_radar_table(uint32_t domain, uint32_t *count)
{
    uint32_t n = 0;
    const dfs_radar_row *t = nullptr;
    switch (domain) {
    case DFS_DOMAIN_FCC: t = k_fcc, n = count_of(k_fcc); break;
    case DFS_DOMAIN_ETSI: t = k_etsi, n = count_of(k_etsi); break;
    case DFS_DOMAIN_MKK: t = k_mkk, n = count_of(k_mkk); break;
    case DFS_DOMAIN_MKKN: t = k_mkkn, n = count_of(k_mkkn); break;
    case DFS_DOMAIN_CN: t = k_cn, n = count_of(k_cn); break;
    case DFS_DOMAIN_KR: t = k_kr, n = count_of(k_kr); break;
    default: break;
    }
    if (count != nullptr)
        *count = n;
    return t;
}

uint32_t dfs_get_pri_margin(int fixed)
{
    return fixed != 0 ? 4u : 6u; /* no extension-busy reduction: the channel record has no busy extension here */
}
uint32_t dfs_get_filter_threshold(uint32_t thresh) { return thresh; }

uint32_t dfs_staggered_distinct(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t cand)
{
    return absdiff(cand, p1) > 19 && absdiff(cand, p2) > 19 && absdiff(cand, p3) > 19 ? 1u : 0u;
}

namespace {

uint32_t dfs_variance_check(filter &f, uint32_t tol, uint32_t refpri)
{
    if (f.dl_count < 2 || refpri == 0)
        return 1;
    uint64_t sum = 0;
    for (uint32_t i = 1; i < f.dl_count; i++) {
        const int64_t d = (int64_t)absdiff(dl_at(f, i).pri, refpri);
        const int64_t near = (d + refpri / 2) / refpri * refpri;
        const int64_t dev = d - near;
        sum += (uint64_t)(dev * dev);
    }
    const uint64_t var = sum / (f.dl_count - 1);
    const uint32_t pass = var < (uint64_t)tol * tol ? 1u : 0u;
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "DFS_DUMPS IsVarianceCheckPassed =%d var =%ld pulsevar =%d",
             pass,
             (uint32_t)var,
             tol);
    return pass;
}

uint32_t dfs_bin_pri_check(filter &f, uint32_t score, uint32_t refpri, uint32_t refdur, uint32_t searchpri)
{
    const dfs_radar_row &r = f.row;
    const uint32_t margin = dfs_get_pri_margin(r.pattern == 1);
    if (refpri < f.minpri || refpri > f.maxpri)
        return 0;
    if (f.dl_count == 0)
        return 1;
    if (!f.fixed_prf && score > (r.priwin == 1 ? (uint32_t)r.thresh / 2 : 1u)) {
        uint64_t sum = 0;
        uint32_t n = 0;
        for (uint32_t i = 0; i < f.dl_count; i++)
            if (absdiff(dl_at(f, i).pri, refpri) < margin)
                sum += dl_at(f, i).pri, n++;
        const uint32_t div = r.pattern == 2 ? score : n;
        if (div != 0)
            refpri = (uint32_t)(sum / div);
    }
    uint32_t count = 1;
    bool kept_any = false;
    uint64_t prev_t = 0;
    uint32_t carry = 0;
    const uint32_t durtol = r.maxdur > 9 ? 6u : 4u;
    f.min_sidx = INT32_MAX;
    f.max_sidx = INT32_MIN;
    f.dp_count = 1;
    f.ps_count = 1;
    for (uint32_t i = 0; i < f.dl_count; i++) {
        dl_elem &e = dl_at(f, i);
        uint32_t pri = e.pri >= carry ? e.pri - carry : 0;
        carry = 0;
        if (pri == 0) {
            pri = refpri;
            carry = refpri;
        }
        if (r.priwin != 0 && r.pattern != 2) {
            bool near = false;
            for (int32_t k = 1; k <= r.numpulses && !near; k++)
                near = absdiff(pri, (uint64_t)refpri * k) < 2ull * margin;
            if (!near)
                continue;
        } else if (margin == 0) {
            continue;
        }
        if (absdiff(e.dur, refdur) >= durtol)
            continue;
        if (!kept_any) {
            kept_any = true;
            count = 2;
            f.first_seq = e.seq;
            f.last_seq = e.seq;
        } else {
            const uint32_t m =
                r.priwin != 0 && !(r.pattern == 2 && searchpri < refpri + 100) ? (uint32_t)r.numpulses : 4u;
            const uint64_t dt = e.t - prev_t;
            for (uint32_t j = 1; j <= m; j++) {
                if (absdiff(dt, (uint64_t)j * searchpri) < 2ull * margin * j) {
                    count++;
                    f.last_seq = e.seq;
                    if (r.priwin != 0)
                        break;
                }
            }
        }
        prev_t = e.t;
        if (e.sidx < f.min_sidx)
            f.min_sidx = e.sidx;
        if (e.sidx > f.max_sidx)
            f.max_sidx = e.sidx;
        if (r.chkdp != 0) {
            if (e.dp != 0)
                f.dp_count++;
            else if (e.psd >= 4 && e.psd <= 16)
                f.ps_count++;
        }
        f.searchpri = pri;
    }
    if (!kept_any)
        f.min_sidx = f.max_sidx = 0;
    return count;
}

/* ---- confirmation and report ------------------------------------------------------------------ */

bool confirm_radar(filter &f, const dfs_pulse_event &ev)
{
    const dfs_radar_row &r = f.row;
    const bool chkdp = (ev.re_flags & 8u) != 0 && r.chkdp != 0;
    pulseline &pl = g_d.pl[0];
    /* The start pulse: the element one PRI before the first matched pulse. */
    uint64_t first_t = 0;
    uint32_t first_pri = 0;
    uint8_t dmin = 255, dmax = 0;
    for (uint32_t i = 0; i < f.dl_count; i++) {
        const dl_elem &e = dl_at(f, i);
        if (e.seq == f.first_seq)
            first_t = e.t, first_pri = e.pri;
        dmin = e.dur < dmin ? e.dur : dmin;
        dmax = e.dur > dmax ? e.dur : dmax;
    }
    int32_t start = -1;
    for (uint32_t i = 0; i < pl.count; i++)
        if (pl_at(pl, i).t + first_pri == first_t)
            start = (int32_t)i;
    /* A start pulse that has left the pulse line (a restart or a false
     * radar emptied the line while the filter kept older pulses): the
     * pulses the line holds are judged from its oldest, never none. */
    if (start < 0 && pl.count != 0)
        start = 0;
    const uint32_t margin = dfs_get_pri_margin(0);
    const uint32_t durtol = r.maxdur > 9 ? 6u : 4u;
    if (start >= 0) {
        uint32_t score[41] = {};
        for (uint32_t i = (uint32_t)start + 1; i < pl.count; i++) {
            const pl_elem &e = pl_at(pl, i);
            const uint64_t pri = e.t - pl_at(pl, i - 1).t;
            const uint32_t dd =
                (uint32_t)(absdiff(e.dur, dmin) < absdiff(e.dur, dmax) ? absdiff(e.dur, dmin) : absdiff(e.dur, dmax));
            for (uint32_t n = 2; n <= 40 && f.searchpri / n > 14; n++)
                if (absdiff(pri, f.searchpri / n) <= margin && dd < durtol)
                    score[n]++;
            if (e.seq == f.last_seq)
                break;
        }
        uint32_t best = 0, best_n = 0;
        for (uint32_t n = 2; n <= 40; n++)
            if (score[n] > best)
                best = score[n], best_n = n;
        if (best > (uint32_t)r.thresh) {
            WLAN_LOG(DFS_LOG_MODULE,
                     DFS_LOG_LEVEL,
                     "%s: Rejecting Radar since Fractional PRI detected: searchpri=%lu, threshold=%d, fractional "
                     "PRI=%lu, Fractional PRI score=%d\n",
                     "dfs_confirm_radar",
                     f.searchpri,
                     r.thresh,
                     f.searchpri / best_n,
                     best);
            dfs_int::flow_set(DFS_FLOW_FRAC_PRI);
            return false;
        }
        const int32_t s = pl_at(pl, (uint32_t)start).sidx;
        f.min_sidx = s < f.min_sidx ? s : f.min_sidx;
        f.max_sidx = s > f.max_sidx ? s : f.max_sidx;
    }
    if (f.max_sidx - f.min_sidx > (int32_t)r.spread) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "%s: Rejecting Radar since frequency spread is too large : min_sidx=%d, max_sidx=%d, "
                 "rf_sidx_spread=%d\n",
                 "dfs_confirm_radar",
                 f.min_sidx,
                 f.max_sidx,
                 r.spread);
        dfs_int::flow_set(DFS_FLOW_SPREAD);
        return false;
    }
    if (chkdp && f.dp_count + f.ps_count - 1 < (uint32_t)r.thresh) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS Rejecting Radar since delta peak values are invalid : dl_delta_peak_match_count=%lu, "
                 "dl_psidx_diff_match_count=%lu, rf_threshold=%lu\n",
                 f.dp_count,
                 f.ps_count,
                 r.thresh);
        return false;
    }
    if (g_d.dr_count != 0 && pl.count != 0) {
        const uint64_t newest_t = pl_at(pl, pl.count - 1).t;
        const uint8_t ref = g_d.dr[(g_d.dr_first + g_d.dr_count - 1) % k_durring].dur;
        for (uint32_t i = 0; i < g_d.dr_count; i++) {
            const auto &e = g_d.dr[(g_d.dr_first + i) % k_durring];
            if (e.t + 19999 < newest_t)
                continue;
            if (absdiff(e.dur, ref) > 10) {
                WLAN_LOG(DFS_LOG_MODULE,
                         DFS_LOG_LEVEL,
                         "DFS_DUMPS %s: Rejecting Radar since duration diff %ld is more than %d\n",
                         "dfs_confirm_radar",
                         (uint32_t)absdiff(e.dur, ref),
                         10);
                dfs_int::flow_set(DFS_FLOW_DUR_SPREAD);
                return false;
            }
        }
    }
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "%s : dl->dl_min_sidx: %d , dl->dl_max_sidx :%d \n",
             "dfs_confirm_radar",
             f.min_sidx,
             f.max_sidx);
    g_d.det_sidx = (f.min_sidx + f.max_sidx) / 2;
    g_d.det_offset = g_d.det_sidx * 10 / 32;
    dfs_int::flow_clear(DFS_FLOW_REFUSED);
    return true;
}

void false_radar()
{
    WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DEBUGS false_radar dfs->dfs_seq_num =%d\n", g_d.seq);
    dfs_int::reset_eventq();
    g_d.seq = 0;
    /* The filters' delay lines go with the pulse line: the pulses they kept
     * would match again with the next pulse, judged against a pulse line
     * that no longer holds the pulses that made the match false. */
    reset_pulselines(0u);
    dfs_int::stats().false_radar++;
}

/* A detection: short is the filter type of a short-pulse match (null for
 * the long-pulse and the injected radar); variable says the confirmation
 * stored the offset. */
void radar_report(uint8_t pdev_id, const ftype *short_type, const filter *f, const dfs_pulse_event &ev, uint64_t t,
                  bool variable)
{
    uint32_t rec[DFS_RADAR_REC_WORDS] = {};
    rec[0] = pdev_id;
    rec[1] = g_test_mode * 256u;
    rec[2] = g_chan.center != 0 ? g_chan.center : g_chan.pri_freq;
    rec[4] = g_chan.width;
    rec[5] = ev.re_det;
    rec[6] = (uint32_t)t;
    rec[7] = (g_chan.flags & DFS_CHAN_F_160) != 0 ? rec[5] : 0u;
    rec[8] = ev.re_chirp;
    rec[9] = (uint32_t)(variable ? g_d.det_offset : ev.re_sidx * 10 / 32);
    rec[10] = (uint32_t)((int32_t)rec[9] * 32 / 10);
    if (short_type != nullptr && f != nullptr && ev.re_chirp == 0) {
        dfs_int::stats().status = (uint16_t)((dfs_int::stats().status & 0xFF00u) | (f->row.filterid & 0xFFu));
        rec[4] = (uint32_t)short_type->mindur;
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS Radar Found with Filter Id = %d min dur=%d sidx=%d freq_offset=%d chan_width =%d \n",
                 f->row.filterid,
                 short_type->mindur,
                 rec[10],
                 rec[9],
                 rec[4]);
    }
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "CHANNEL_CLOSE radarevent g_dfs_test_mode=%d  event_data.detection_mode=%d\n",
             g_test_mode,
             rec[1]);
    dfs_int::holdoff_start();
    if (platform_get_fw_mode() == 1) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_IN_FTM: Radar found on Primary detector frequecy=%d",
                 (uint16_t)(rec[2] + rec[9]));
        return;
    }
    if (g_report != nullptr)
        g_report(rec);
    dfs_int::stats().detections++;
    const uint32_t mhz = g_chan.pri_freq != 0 ? g_chan.pri_freq : g_chan.freq;
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "DFS_DUMPS  RADAR FOUND ON CHANNEL %d (%d MHz),seg_id=%d",
             mhz > 5000 ? (mhz - 5000) / 5 : 0u,
             mhz,
             rec[7]);
    g_chan.seg_id = rec[7];
    dfs_int::reset_eventq();
    reset_pulselines(0);
    if (g_chan.seg2 != 0)
        reset_pulselines(1);
}

/* ---- the long pulse --------------------------------------------------------------------------- */

bool bin5_check(const dfs_pulse_event &ev, uint64_t t, uint8_t &dur, uint32_t seg, uint32_t diff_ts)
{
    const lp_row &r = k_bin5;
    const int32_t rssi_min = r.rssithr + ((g_chan.flags & DFS_CHAN_F_NO_LP_MARGIN) != 0 ? 0 : r.rssimargin);
    bool cand = true;
    if ((ev.re_flags & 7u) == 1u) {
        cand = false;
    } else if ((ev.re_delta_diff & 1u) != 0) {
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS Rejecting pulses as they are not chirp %d\n", 0u);
        dfs_int::flow_set(DFS_FLOW_NOT_CHIRP);
        cand = false;
    } else if (dur < r.mindur || dur > r.maxdur) {
        dfs_int::flow_set(9);
        cand = false;
    } else if ((int32_t)ev.re_rssi < rssi_min) {
        dfs_int::flow_set(10);
        cand = false;
    }
    if (!cand) {
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS  not a BIN5 pulse (dur=%d)", dur);
        return false;
    }
    if (diff_ts >= 990 && diff_ts <= 2010 && g_d.lp_last_dur[seg] != 0)
        dur = g_d.lp_last_dur[seg];
    g_d.lp_last_dur[seg] = dur;
    lp_ring &lp = g_d.lp;
    if (lp.count != 0) {
        const uint64_t since = t - lp.e[(lp.first + lp.count - 1) % k_lp].t;
        if (!(since >= 990 && (since < 2011 || since >= 300000))) {
            dfs_int::flow_set(11);
            return false;
        }
    }
    if (lp.count == k_lp) {
        lp.first = (lp.first + 1) % k_lp;
        lp.count--;
    }
    lp.e[(lp.first + lp.count) % k_lp] = {t, ev.re_rssi, dur};
    lp.count++;
    const uint64_t window = (uint64_t)r.window_s * 1000000u;
    while (lp.count > 1 && lp.e[lp.first].t + window < t) {
        lp.first = (lp.first + 1) % k_lp;
        lp.count--;
    }
    uint32_t bursts = 0;
    const lp_elem *prev = nullptr;
    for (uint32_t i = 0; i < lp.count; i++) {
        const lp_elem &e = lp.e[(lp.first + i) % k_lp];
        if (e.dur < 50 || e.dur > 105)
            continue;
        if (prev != nullptr) {
            const uint64_t sp = e.t - prev->t;
            if (sp >= 990 && sp <= 2010) {
                if (absdiff(e.dur, prev->dur) <= 4 && absdiff(e.rssi, prev->rssi) <= 5)
                    bursts++;
            } else if (sp >= 300000 && sp <= 12000000) {
                bursts++;
            } else {
                dfs_int::flow_set(11);
            }
        }
        prev = &e;
    }
    const uint64_t span = lp.e[(lp.first + lp.count - 1) % k_lp].t - lp.e[lp.first].t;
    if (bursts >= (uint32_t)r.threshold && span >= 3000000) {
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "bin 5 radar detected, bursts=%d\n", bursts);
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS found bin5 radar\n");
        dfs_int::flow_set(DFS_FLOW_FOUND);
        return true;
    }
    return false;
}

/* ---- the short-pulse patterns ---------------------------------------------------------------------- */

bool match_staggered(filter &f)
{
    const dfs_radar_row &r = f.row;
    uint32_t pri[3] = {}, sc[3] = {};
    for (uint32_t i = 0; i < f.dl_count; i++) {
        const uint32_t p = dl_at(f, i).pri;
        uint32_t s = 0;
        if (p != 0 && p >= f.minpri && p <= f.maxpri)
            for (uint32_t j = 0; j < f.dl_count; j++)
                s += absdiff(dl_at(f, j).pri, p) <= 5 ? 1u : 0u;
        const bool distinct = dfs_staggered_distinct(pri[0], pri[1], pri[2], p) != 0;
        if (!distinct)
            continue;
        if (s >= sc[0] && s != 0) {
            pri[2] = pri[1], sc[2] = sc[1], pri[1] = pri[0], sc[1] = sc[0], pri[0] = p, sc[0] = s;
        } else if (s >= sc[1] && s != 0) {
            pri[2] = pri[1], sc[2] = sc[1], pri[1] = p, sc[1] = s;
        } else if (s >= sc[2] && s != 0) {
            pri[2] = p, sc[2] = s;
        }
    }
    if (sc[1] == 0) {
        dfs_int::flow_set(22);
        return false;
    }
    auto best_of = [&](uint32_t k) {
        uint32_t refdur = 0;
        for (uint32_t i = 0; i < f.dl_count; i++)
            if (dl_at(f, i).pri == pri[k])
                refdur = dl_at(f, i).dur;
        const uint32_t s1 = pri[k], s2 = pri[0] + pri[1], s3 = pri[0] + pri[1] + pri[2];
        uint32_t m = dfs_bin_pri_check(f, sc[k], pri[k], refdur, s1);
        const uint32_t b = dfs_bin_pri_check(f, sc[k], pri[k], refdur, s2);
        m = b > m ? b : m;
        const uint32_t c = dfs_bin_pri_check(f, sc[k], pri[k], refdur, s3);
        return c > m ? c : m;
    };
    const uint32_t high = best_of(0), mid = best_of(1);
    if (high >= (uint32_t)r.thresh && mid >= (uint32_t)r.thresh) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS Staggered Type MATCH filter=%u numpulseshigh=%u numpulsesmid= %u thresh=%u\n",
                 r.filterid,
                 high,
                 mid,
                 r.thresh);
        return true;
    }
    return false;
}

bool match_fixed(filter &f, const pulseline &pl, uint8_t cur_dur)
{
    const dfs_radar_row &r = f.row;
    const uint32_t refpri = (f.minpri + f.maxpri) / 2;
    const uint32_t var_ok = dfs_variance_check(f, (uint32_t)r.pritol, refpri);
    const uint32_t margin = dfs_get_pri_margin(1);
    if (pl.count == 0)
        return false;
    const uint64_t newest = pl.e[(pl.first + pl.count - 1) % k_pl].t;
    const uint64_t span = (uint64_t)r.numpulses * refpri;
    const uint64_t wstart = newest > span ? newest - span : 0;
    uint32_t idx = pl.count - 1;
    while (idx > 0 && pl.e[(pl.first + idx) % k_pl].t >= wstart)
        idx--;
    uint32_t count = 0;
    for (int32_t k = 0; k <= r.numpulses && idx < pl.count; k++) {
        const uint64_t centre = wstart + (uint64_t)k * refpri;
        const uint64_t lo = centre > margin + (uint64_t)k ? centre - margin - (uint64_t)k : 0;
        const uint64_t hi = centre + margin + (uint64_t)k;
        for (uint32_t j = idx; j < pl.count; j++) {
            const pl_elem &e = pl.e[(pl.first + j) % k_pl];
            if (e.t > hi) {
                idx = j;
                break;
            }
            if (e.t < lo)
                continue;
            if (e.dur == 1 || (cur_dur != 1 && absdiff(e.dur, cur_dur) <= 2)) {
                count++;
                idx = j + 1;
                break;
            }
        }
    }
    if (var_ok != 0 && count >= dfs_get_filter_threshold((uint32_t)r.thresh)) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_DUMPS Fixed Pattern FOUND filterID=%u thresh=%d\n",
                 r.filterid,
                 r.thresh);
        f.dl_first = 0;
        f.dl_count = 0;
        return true;
    }
    return false;
}

/* 1 match, 0 none, -1 a refused confirmation. */
int match_variable(filter &f, const dfs_pulse_event &ev)
{
    const dfs_radar_row &r = f.row;
    const uint32_t margin = dfs_get_pri_margin(0);
    int32_t smallest = -1, best = -1;
    uint32_t best_score = 0;
    for (uint32_t i = 0; i < f.dl_count; i++) {
        const uint32_t p = dl_at(f, i).pri;
        if (p != 0 && (smallest < 0 || p < dl_at(f, (uint32_t)smallest).pri))
            smallest = (int32_t)i;
    }
    for (uint32_t i = 0; i < f.dl_count; i++) {
        const uint32_t p = dl_at(f, i).pri;
        uint32_t s = 0;
        if (p != 0 && p < f.maxpri)
            for (uint32_t j = 0; j < f.dl_count; j++) {
                const uint32_t q = dl_at(f, j).pri;
                s += absdiff(q, p) < margin ||
                             (r.priwin == 2 && (absdiff(q, 2ull * p) < margin || absdiff(q, 3ull * p) < margin))
                         ? 1u
                         : 0u;
            }
        if (best < 0 || s > best_score || (s == best_score && s != 0 && p <= dl_at(f, (uint32_t)best).pri))
            best = (int32_t)i, best_score = s;
        if (s > (uint32_t)r.thresh)
            break;
    }
    if (best < 0)
        return 0;
    const uint32_t floor = r.priwin != 0 ? (uint32_t)r.thresh / 2 + 1 : 3u;
    if (best_score < floor && smallest >= 0)
        best = smallest;
    const dl_elem &b = dl_at(f, (uint32_t)best);
    const uint32_t refpri = f.fixed_prf ? (f.minpri + f.maxpri) / 2 : b.pri;
    const uint32_t refdur = b.dur;
    const uint32_t n = dfs_bin_pri_check(f, best_score, refpri, refdur, refpri);
    const uint32_t var_ok = dfs_variance_check(f, (uint32_t)r.pritol, refpri);
    if (dfs_get_filter_threshold((uint32_t)r.thresh) > n || var_ok == 0)
        return 0;
    WLAN_LOG(DFS_LOG_MODULE,
             DFS_LOG_LEVEL,
             "DFS_DUMPS Variable Pattern ext_flag=%d MATCH filter=%u numpulses=%u thresh=%u refdur=%d refpri=%d "
             "primargin=%d\n",
             0u,
             r.filterid,
             n,
             r.thresh,
             refdur,
             refpri,
             margin);
    if (!confirm_radar(f, ev)) {
        dfs_int::flow_set(DFS_FLOW_REFUSED);
        return -1;
    }
    return 1;
}

}  // namespace

/* ---- the set-up ------------------------------------------------------------------------------------- */

int dfs_InitRadarFilters(uint32_t domain)
{
    uint32_t n = 0;
    const dfs_radar_row *t = phyrf_dfs_radar_table(domain, &n);
    return t == nullptr ? dfs_InitRadarFilters(domain, nullptr, 0) : dfs_InitRadarFilters(domain, t, n);
}

int dfs_InitRadarFilters(uint32_t domain, const dfs_radar_row *t, uint32_t n)
{
    const uint32_t scaling = g_d.scaling;
    memset(&g_d, 0, sizeof g_d);
    g_d.scaling = scaling != 0 ? scaling : 100u;
    memset(g_d.durmap, k_none, sizeof g_d.durmap);
    if (t == nullptr) {
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "%s: DFS-UNINT domain", "dfs_init_radar_filters");
        return -1;
    }
    g_d.domain = domain;
    g_d.table_domain = domain == DFS_DOMAIN_CN ? 1u : domain == DFS_DOMAIN_KR ? 2u : domain;
    for (uint32_t i = 0; i < n; i++) {
        const dfs_radar_row &r = t[i];
        uint32_t k = 0;
        for (; k < g_d.ntypes; k++) {
            const ftype &y = g_d.ft[k];
            if (y.numpulses == r.numpulses && y.durclass == r.durclass && y.mindur == r.mindur && y.maxdur == r.maxdur)
                break;
        }
        if (k == g_d.ntypes) {
            if (g_d.ntypes == k_max_types) {
                WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "%s: too many filter types", "dfs_init_radar_filters");
                g_d.nfilters = g_d.ntypes = 0;
                return 1;
            }
            ftype &y = g_d.ft[g_d.ntypes++];
            y = {r.numpulses, r.durclass, r.mindur, r.maxdur, r.rssithr, r.pattern, 1000000u, 0, {}, 0};
        }
        if (g_d.nfilters == k_max_filters) {
            WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "%s: too many filters", "dfs_init_radar_filters");
            g_d.nfilters = g_d.ntypes = 0;
            return 1;
        }
        filter &f = g_d.f[g_d.nfilters];
        f.row = r;
        f.minpri = phyrf_dfs_rf_minpri(&r);
        f.maxpri = phyrf_dfs_rf_maxpri(&r);
        f.len = (uint32_t)r.numpulses * f.maxpri;
        f.fixed_prf = r.minprf == r.maxprf;
        ftype &y = g_d.ft[k];
        y.filt[y.nfilt++] = (uint8_t)g_d.nfilters++;
        y.minpri = f.minpri < y.minpri ? f.minpri : y.minpri;
    }
    for (uint32_t d = 0; d < 256; d++) {
        uint32_t m = 0;
        for (uint32_t k = 0; k < g_d.ntypes; k++)
            if ((int32_t)d >= g_d.ft[k].mindur && (int32_t)d <= g_d.ft[k].maxdur)
                g_d.durmap[d][m++] = (uint8_t)k;
    }
    g_d.has_bin5 = domain == DFS_DOMAIN_FCC || domain == DFS_DOMAIN_MKK || domain == DFS_DOMAIN_MKKN;
    dfs_int::reset_eventq();
    return 0;
}

uint32_t phyrf_dfs_domain_get(void) { return g_d.domain; }

namespace {
/* The channel number of a frequency: 2.4 GHz from 2407 MHz (2484 is 14),
 * 6 GHz from 5950 MHz, 5 GHz from 5000 MHz; 0 below 2412 MHz. */
uint8_t chan_number(uint32_t mhz)
{
    if (mhz == 2484)
        return 14;
    if (mhz >= 2412 && mhz < 2484)
        return (uint8_t)((mhz - 2407) / 5);
    if (mhz > 5950)
        return (uint8_t)((mhz - 5950) / 5);
    if (mhz > 5000)
        return (uint8_t)((mhz - 5000) / 5);
    return 0;
}
}  // namespace

void phyrf_dfs_configure_channel(uint32_t pri_mhz, uint32_t center_mhz, uint32_t width_mhz)
{
    dfs_chan_rec c = {};
    c.freq = pri_mhz;
    c.pri_freq = pri_mhz;
    c.center = center_mhz;
    c.width = width_mhz;
    c.flags = width_mhz >= 160 ? DFS_CHAN_F_160 : 0u;
    const uint32_t lo = center_mhz - width_mhz / 2, hi = center_mhz + width_mhz / 2;
    c.ext_flags = (hi > 5250 && lo < 5730) ? DFS_CHAN_EXT_DFS : 0u;
    phyrf_dfs_chan_set(&c);
    phyrf_dfs_cur_settings_set(pri_mhz, c.ext_flags != 0 ? (uint16_t)(1u << 2) : (uint16_t)0);
    dfs_chan_entry &e = g_entries[phyrf_dfs_ctx_id()];
    if (e.freq != pri_mhz)
        e = {pri_mhz, chan_number(pri_mhz), 0};
}

uint8_t phyrf_dfs_ctx_id(void) { return 0; }
dfs_chan_entry *phyrf_dfs_chan_entry(uint32_t id) { return id < DFS_CHAN_ENTRIES ? &g_entries[id] : nullptr; }
void phyrf_dfs_skip_set(uint8_t on) { g_skip = on; }

const dfs_chan_rec *phyrf_dfs_chan_get(void) { return &g_chan; }

uint32_t tlv_calc_freq_info(uint32_t use_ext)
{
    if (g_d.domain == 0 || g_chan.freq == 0) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "%s: dfs->ic=%p, that or curchan is null?",
                 "tlv_calc_freq_info",
                 g_d.domain != 0 ? 1u : 0u);
        return 0;
    }
    const uint32_t f = g_chan.flags;
    if ((f & DFS_CHAN_F_160) != 0)
        return g_chan.center;
    if ((f & DFS_CHAN_F_8080) != 0)
        return use_ext != 0 ? g_chan.center2 : g_chan.center;
    if ((f & DFS_CHAN_F_PRI_CENTRE) == DFS_CHAN_F_PRI_CENTRE)
        return g_chan.center;
    if ((f & DFS_CHAN_F_EXT_UPPER) != 0)
        return g_chan.freq + 10;
    if ((f & DFS_CHAN_F_EXT_LOWER) != 0)
        return g_chan.freq - 10;
    return g_chan.freq;
}
void phyrf_dfs_chan_set(const dfs_chan_rec *rec)
{
    if (rec != nullptr)
        g_chan = *rec;
}
void phyrf_dfs_cur_settings_set(uint32_t freq, uint16_t flags)
{
    g_cur_freq = freq;
    g_cur_flags = flags;
}
void phyrf_dfs_report_set(phyrf_dfs_report_fn fn) { g_report = fn; }
void phyrf_dfs_forced_set(uint8_t on) { g_d.forced = on; }
void phyrf_dfs_inject_set(uint8_t on) { g_d.inject = on; }
void dfs_int::report_record(const uint32_t *rec)
{
    if (g_report != nullptr)
        g_report(rec);
}
void phyrf_dfs_dur_scaling_set(uint32_t pct) { g_d.scaling = pct; }

void phyrf_dfs_detector_reset(void)
{
    memset(&g_d, 0, sizeof g_d);
    g_d.scaling = 100;
    memset(&g_chan, 0, sizeof g_chan);
    memset(g_entries, 0, sizeof g_entries);
    g_skip = 0;
    g_cur_freq = 0;
    g_cur_flags = 0;
    g_report = nullptr;
    g_test_mode = 0;
}

/* ---- the event loop ---------------------------------------------------------------------------------- */

namespace {
void run_events(uint8_t pdev_id);
}

void dfs_int::process_radarevent(uint8_t pdev_id)
{
    run_events(pdev_id);
    dfs_int::stats().seq_num = g_d.seq;
}

namespace {

/* The duration corrections of a pulse at sub-carrier 0 on a channel whose
 * duration corrections apply and whose separation is 30 MHz either way:
 * a pulse of the FCC and MKK tables at 12..32 us with 201..499 us since
 * the previous pulse takes 12 us, one of the ETSI table at 16..32 us with
 * 251..434 or 626..4999 us takes 15 us. */
uint8_t corrected_duration(uint8_t dur, int32_t sidx, uint32_t diff_ts)
{
    if (sidx != 0 || (g_chan.flags & DFS_CHAN_F_DUR_CORR) == 0 || (g_chan.separation != 30 && g_chan.separation != -30))
        return dur;
    const uint32_t td = g_d.table_domain;
    if ((td == 1 || td == 3) && dur >= 12 && dur <= 32 && diff_ts > 200 && diff_ts < 500) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 ":chan->ic_flags=0x%x, MHz separation=%d\n",
                 g_chan.flags,
                 (uint32_t)g_chan.separation);
        WLAN_LOG(
            DFS_LOG_MODULE, DFS_LOG_LEVEL, ": Peak Idx =%d,re.re_dur =%d,diff_ts =%d\n", (uint32_t)sidx, dur, diff_ts);
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "\n: Modify pulse dur to fit valid range \n");
        return 12;
    }
    if (td == 2 && dur >= 16 && dur <= 32 && ((diff_ts > 625 && diff_ts < 5000) || (diff_ts > 250 && diff_ts < 435))) {
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "\n:chan->ic_flags=0x%x,MHz Separation=%d\n",
                 g_chan.flags,
                 (uint32_t)g_chan.separation);
        WLAN_LOG(
            DFS_LOG_MODULE, DFS_LOG_LEVEL, ":Peak Index =%d,re.re_dur =%d,diff_ts =%d\n", (uint32_t)sidx, dur, diff_ts);
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, ":Modify ETSI pulse dur to valid range \n");
        return 15;
    }
    return dur;
}

void run_events(uint8_t pdev_id)
{
    dfs_stats &st = dfs_int::stats();
    st.status = (uint16_t)((st.status & 0xF8FFu) | ((g_d.table_domain & 7u) << 8));
    dfs_int::flow_set(DFS_FLOW_DETECTOR);
    const bool dfs_chan = (g_chan.ext_flags & 0xAu) == DFS_CHAN_EXT_DFS;
    if (!dfs_chan || ((g_cur_flags & ((1u << 2) | (1u << 8))) == 0 && g_d.forced != 1)) {
        WLAN_LOG(DFS_LOG_MODULE, DFS_LOG_LEVEL, "DFS_DUMPS  radar event on non-DFS chan %d", g_cur_freq);
        dfs_int::reset_eventq();
        reset_pulselines(0);
        if (g_chan.seg2 != 0)
            reset_pulselines(1);
        return;
    }
    if (g_d.inject != 0) {
        g_d.inject = 0;
        dfs_pulse_event none = {};
        radar_report(pdev_id, nullptr, nullptr, none, 0, false);
        return;
    }
    bool refused = false;
    for (uint32_t n = 0; n < DFS_EVENTS_PER_CALL && !refused; n++) {
        dfs_pulse_event *p = dfs_int::event_take();
        if (p == nullptr)
            break;
        const dfs_pulse_event ev = *p;
        memset(p, 0, sizeof *p);
        dfs_int::event_free(p);
        const uint32_t seg = g_chan.seg2 != 0 ? (ev.re_seg & 1u) : 0u;
        if (seg != 0)
            dfs_int::flow_set(27);
        if ((g_chan.flags & DFS_CHAN_F_160) != 0 && g_chan.center == 5250 && ev.re_chirp == 0 &&
            ev.re_sidx * 10 <= -32) {
            WLAN_LOG(DFS_LOG_MODULE,
                     DFS_LOG_LEVEL,
                     "DFS_DUMPS Rejecting as radar injected in non-DFS channel, freq offset=%d",
                     ev.re_sidx * 10 / 32);
            return;
        }
        const dfs_chan_entry *entry = phyrf_dfs_chan_entry(ev.re_chanindex);
        if (g_skip != 0 || entry == nullptr || (entry->flags & DFS_CHAN_ENTRY_F_SKIP) != 0) {
            st.skipped++;
            continue;
        }
        /* The 64-bit time: a timestamp below the last one is a wrap. */
        if (g_d.seen_ts && ev.re_ts < g_d.last_ts)
            g_d.ext += 1ull << 32;
        g_d.seen_ts = true;
        g_d.last_ts = ev.re_ts;
        const uint64_t t64 = g_d.ext | ev.re_ts;
        /* The duration, scaled and saturated at 255. */
        uint32_t d = ev.re_dur;
        if (g_d.scaling != 0) {
            const uint64_t x = (uint64_t)d * g_d.scaling;
            d = (uint32_t)(x / 100 + (x % 100 > 49 ? 1 : 0));
        }
        if (d > 255) {
            d = 255;
            st.saturated++;
        }
        if (d == 0)
            d = 1;
        uint8_t dur = (uint8_t)d;
        const uint64_t t = dur == 1 || g_d.scaling == 0 ? t64 : t64 - dur;
        pulseline &pl = g_d.pl[seg];
        uint32_t diff_ts = (uint32_t)t - (uint32_t)pl.last_time;
        if (seg == 0 && (uint32_t)pl.last_time > (uint32_t)t)
            diff_ts += 0x7FFFFFFFu;
        auto append = [&]() {
            if (pl.count == k_pl) {
                pl.first = (pl.first + 1) % k_pl;
                pl.count--;
            }
            pl.e[(pl.first + pl.count) % k_pl] = {t, dur, ev.re_rssi, ev.re_delta_peak, (int16_t)ev.re_sidx, g_d.seq};
            pl.count++;
            pl.last_time = t;
            g_d.seq++;
        };
        append();
        if (ev.re_sidx == 1 || ev.re_sidx == 2) {
            if (g_d.dr_count == k_durring) {
                g_d.dr_first = (g_d.dr_first + 1) % k_durring;
                g_d.dr_count--;
            }
            g_d.dr[(g_d.dr_first + g_d.dr_count) % k_durring] = {t, dur};
            g_d.dr_count++;
        }
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "DFS_EXT Ts= %u dur= %u diff_ts= %u rssi= %u is_chirp= %u",
                 (uint32_t)t,
                 dur,
                 diff_ts,
                 ev.re_rssi,
                 ev.re_chirp);
        /* The per-pulse lines; the extended summary's fields are 0 here. */
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "\n[%d]:PHYERR# = %d ts = %u  diff_ts = %u ppdu_rssi = %u dur = %u\n",
                 n,
                 g_d.seq,
                 (uint32_t)t,
                 diff_ts,
                 ev.re_rssi,
                 dur);
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "\n[%d]: is_hw_chirp = %d segid = %d sidx = %d peak_mag = %d delta_peak = %d \n",
                 n,
                 ev.re_chirp,
                 seg,
                 (uint32_t)ev.re_sidx,
                 0u,
                 ev.re_delta_peak);
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "\n[%d]: delta_diff = %d agc_total_gain = %d agc_mb_gain = %d radar_subchan_mask = 0x%x "
                 "pulse_height = %d \n",
                 n,
                 ev.re_delta_diff,
                 0u,
                 0u,
                 0u,
                 0u);
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "\n[%d]: triggering_agc_event = %d rs_pulse_rssi = %d pri80_inband_power = %d "
                 "ext80_inband_power = %d \n",
                 n,
                 0u,
                 ev.re_rssi,
                 0u,
                 0u);
        WLAN_LOG(DFS_LOG_MODULE,
                 DFS_LOG_LEVEL,
                 "ts =%u re.re_dur=%u re.re_rssi =%u diff =%u pl->pl_lastelem.p_time=%lu",
                 ev.re_ts,
                 ev.re_dur,
                 ev.re_rssi,
                 diff_ts,
                 (uint32_t)t);
        const bool chirp = ev.re_chirp != 0;
        if (chirp)
            dfs_int::flow_set(DFS_FLOW_CHIRP);
        if ((chirp && diff_ts <= 14) || (!chirp && (diff_ts < 15 || diff_ts > 40000))) {
            g_d.seq = 0;
            reset_pulselines(chirp ? 0u : 2u);
            dfs_int::reset_eventq();
            if (!chirp)
                dfs_int::flow_set(DFS_FLOW_RESTART);
            g_d.seq = 0;
            append();
        }
        dur = corrected_duration(dur, ev.re_sidx, diff_ts);
        bool found = false;
        if (g_d.has_bin5 && (g_d.table_domain == 1 || g_chan.freq > 5499))
            found = bin5_check(ev, t, dur, seg, diff_ts);
        if (found) {
            radar_report(pdev_id, nullptr, nullptr, ev, t, false);
            return;
        }
        for (uint32_t m = 0; m < k_max_types && g_d.durmap[dur][m] != k_none && !found && !refused; m++) {
            ftype &y = g_d.ft[g_d.durmap[dur][m]];
            if ((int32_t)ev.re_rssi < y.rssithr) {
                WLAN_LOG(DFS_LOG_MODULE,
                         DFS_LOG_LEVEL,
                         "DFS_DUMPS Rejecting pulses on rssi rssi=%d, thresh=%d\n",
                         ev.re_rssi,
                         y.rssithr);
                dfs_int::flow_set(13);
                continue;
            }
            if (y.last_t != 0 && t - y.last_t < y.minpri) {
                WLAN_LOG(DFS_LOG_MODULE,
                         DFS_LOG_LEVEL,
                         "DFS_DUMPS Rejecting on pri deltaT=%lld this_ts =%d ft_minpri=%u",
                         (uint32_t)(t - y.last_t),
                         (uint32_t)t,
                         y.minpri);
                dfs_int::flow_set(14);
                y.last_t = t;
                continue;
            }
            const filter *hit = nullptr;
            bool variable = false;
            for (uint32_t q = 0; q < y.nfilt && !found && !refused; q++) {
                filter &f = g_d.f[y.filt[q]];
                if (dur < f.row.mindur || dur > f.row.maxdur) {
                    dfs_int::flow_set(12);
                    continue;
                }
                const uint64_t dt = t - f.last_t;
                const uint32_t mult =
                    (g_d.domain == DFS_DOMAIN_ETSI || g_d.domain == DFS_DOMAIN_CN) && f.minpri > 225 && f.maxpri <= 524
                        ? k_pri_mult_short
                        : k_pri_mult;
                f.last_t = t;
                if (dt != 0 && dt < f.minpri) {
                    WLAN_LOG(DFS_LOG_MODULE,
                             DFS_LOG_LEVEL,
                             "DFS_DUMPS filterID= %d::Rejecting on individual filter min PRI deltaT=%lld "
                             "rf->rf_minpri=%u this_ts=%d",
                             f.row.filterid,
                             (uint32_t)dt,
                             f.minpri,
                             (uint32_t)t);
                    dfs_int::flow_set(14);
                    continue;
                }
                if (dt == 0 || (f.row.priwin == 0 && dt > (uint64_t)f.maxpri * mult)) {
                    WLAN_LOG(DFS_LOG_MODULE,
                             DFS_LOG_LEVEL,
                             "[%d]:filterID= %d :: Rejecting on individual filter max PRI deltaT=%lld rf->rf_minpri=%u",
                             n,
                             f.row.filterid,
                             (uint32_t)dt,
                             f.minpri);
                    dfs_int::flow_set(15);
                    continue;
                }
                WLAN_LOG(DFS_LOG_MODULE,
                         DFS_LOG_LEVEL,
                         "DFS_EXT adding: filter id %d, dur=%d, rssi=%d, ts=%llu\n",
                         f.row.filterid,
                         dur,
                         ev.re_rssi,
                         (uint32_t)t);
                if (f.dl_count == k_dl) {
                    f.dl_first = (f.dl_first + 1) % k_dl;
                    f.dl_count--;
                }
                dl_at(f, f.dl_count) = {(uint32_t)dt,
                                        dur,
                                        ev.re_rssi,
                                        (uint8_t)seg,
                                        ev.re_delta_peak,
                                        t,
                                        (int16_t)ev.re_sidx,
                                        ev.re_psidx_diff,
                                        g_d.seq - 1};
                f.dl_count++;
                while (f.dl_count > 0 && dl_at(f, 0).t + f.len < t) {
                    f.dl_first = (f.dl_first + 1) % k_dl;
                    f.dl_count--;
                }
                dfs_int::flow_set(16);
                if (f.dl_count + 1 < (uint32_t)f.row.thresh || dt > f.len) {
                    if (f.row.pattern == 2)
                        dfs_int::flow_set(21);
                    continue;
                }
                if (f.row.pattern == 2) {
                    found = match_staggered(f);
                } else if (f.row.pattern == 1) {
                    found = match_fixed(f, pl, dur);
                } else {
                    const int v = match_variable(f, ev);
                    refused = v < 0;
                    found = v > 0;
                    variable = true;
                }
                if (found)
                    hit = &f;
            }
            y.last_t = t;
            if (found) {
                WLAN_LOG(DFS_LOG_MODULE,
                         DFS_LOG_LEVEL,
                         "DFS_DUMPS Found on channel minDur = %d, filterId = %d  seg_id = %d",
                         y.mindur,
                         hit->row.filterid,
                         seg);
                dfs_int::flow_set(DFS_FLOW_FOUND);
                radar_report(pdev_id, &y, hit, ev, t, variable);
                return;
            }
        }
    }
    if (refused)
        false_radar();
}
}  // namespace
