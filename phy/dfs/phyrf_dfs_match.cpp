/*
 * The pulse-matching routines of the radar detection loop (see
 * phyrf_dfs_config.h): the load-scaled PRI margin, the bin check of a
 * filter's delay line, the PRI variance, and the staggered and multiple
 * PRI tests.  They run on the thread of the detection loop; the delay
 * lines they read are bounded by DFS_DL_SLOTS whatever their count says,
 * and the PRI variance keeps its mean in 64 bits without overflow.
 */
#include "phy/dfs/phyrf_dfs_config.h"

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define DFS_MATCH_LOG_MODULE 3u
#define DFS_MATCH_LOG_LEVEL 4u
#define DFS_MARGIN_FIXED 4u
#define DFS_MARGIN_OTHER 6u
#define DFS_LOAD_KNEE 30u
#define DFS_DUR_TOL 4u
#define DFS_DUR_TOL_LONG 6u
#define DFS_DUR_LONG 9u
#define DFS_SPREAD_LO 4u
#define DFS_SPREAD_HI 16u
#define DFS_STAGGER_MIN_GAP 19u
#define DFS_MULTIPLE_SLACK 5u
/* How many reference PRIs a gap between two accepted pulses may span (a
 * fixed pattern: up to its variance count, when that is more). */
#define DFS_GAP_MULTIPLES 4u

namespace {

int32_t g_load_report = -1;
uint32_t g_load_flags;
uint32_t g_last_load;
uint64_t g_last_load_ms;
bool g_have_load;

uint32_t absdiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
uint32_t count_of(const dfs_delayline *dl) { return dl->count < DFS_DL_SLOTS ? dl->count : DFS_DL_SLOTS; }
const dfs_dl_elem &at(const dfs_delayline *dl, uint32_t i) { return dl->e[(dl->first + i) % DFS_DL_SLOTS]; }

/* 1 when v lies within tol of k * ref for some k in 1..kmax.  The
 * distance to k * ref falls until k reaches v / ref and grows after
 * v / ref + 1, so only those two (held to 1..kmax) need a look: a count of
 * billions costs what a count of two does. */
bool near_multiple(uint64_t v, uint64_t ref, uint64_t tol, uint32_t kmax)
{
    if (kmax == 0)
        return false;
    if (ref == 0)
        return v <= tol;
    const uint64_t k = v / ref;
    for (const uint64_t c : {k, k + 1}) {
        const uint64_t m = ref * (c < 1 ? 1u : c > kmax ? kmax : c);
        if ((v > m ? v - m : m - v) <= tol)
            return true;
    }
    return false;
}

}  // namespace

void phyrf_dfs_load_report_set(int32_t load) { g_load_report = load; }

void phyrf_dfs_load_flags_set(uint32_t flags)
{
    g_load_flags = flags;
    g_have_load = false;
    g_load_report = -1;
}

uint32_t dfs_ChannelLoad(void)
{
    if ((g_load_flags & DFS_LOAD_FLAGS) != DFS_LOAD_FLAGS)
        return 0;
    const uint64_t now = cmnos_time_ms();
    if (g_load_report >= 0) {
        g_last_load = (uint32_t)g_load_report > 100u ? 100u : (uint32_t)g_load_report;
        g_last_load_ms = now;
        g_have_load = true;
        return g_last_load;
    }
    return g_have_load && now - g_last_load_ms <= DFS_LOAD_CURRENT_MS ? g_last_load : 0u;
}

uint32_t dfs_PriMargin(uint32_t pattern)
{
    const uint32_t base = pattern == DFS_PATTERN_FIXED ? DFS_MARGIN_FIXED : DFS_MARGIN_OTHER;
    const uint32_t load = dfs_ChannelLoad();
    return load > DFS_LOAD_KNEE ? base - (load - DFS_LOAD_KNEE) * base / 100u : base;
}

uint32_t dfs_ScaleByLoad(uint32_t v)
{
    const uint32_t load = dfs_ChannelLoad();
    return load > DFS_LOAD_KNEE ? v + (uint32_t)((uint64_t)(load - DFS_LOAD_KNEE) * v / 100u) : v;
}

uint32_t dfs_IsStaggeredPri(uint32_t a, uint32_t b, uint32_t c, uint32_t p)
{
    return absdiff(p, a) > DFS_STAGGER_MIN_GAP && absdiff(p, b) > DFS_STAGGER_MIN_GAP &&
                   absdiff(p, c) > DFS_STAGGER_MIN_GAP
               ? 1u
               : 0u;
}

uint32_t dfs_IsPriMultiple(uint32_t p, uint32_t q)
{
    if (q == 0 || q > p)
        return 0;
    const uint64_t pp = p, qq = q;
    return pp % qq <= DFS_MULTIPLE_SLACK || pp % (2 * qq) <= DFS_MULTIPLE_SLACK || pp % (3 * qq) <= DFS_MULTIPLE_SLACK
               ? 1u
               : 0u;
}

int32_t dfs_RoundDiv100(int32_t x) { return x < 0 ? 0 : x / 100 + (x % 100 >= 50 ? 1 : 0); }

uint32_t IsVarianceCheckPassed(const dfs_delayline *dl, uint32_t variance, uint32_t ref)
{
    const uint32_t n = dl != nullptr ? count_of(dl) : 0u;
    if (n == 0 || ref == 0) {
        WLAN_LOG(DFS_MATCH_LOG_MODULE,
                 DFS_MATCH_LOG_LEVEL,
                 "DFS_DUMPS IsVarianceCheckPassed =%d var =%ld pulsevar =%d",
                 0u,
                 0u,
                 variance);
        return 0;
    }
    /* The mean is kept as quotient and remainder by n: each square is
     * below 2^62, so the quotient never overflows where a plain sum of
     * 31 squares could. */
    uint64_t mean = 0, rem = 0;
    for (uint32_t i = 1; i < n; i++) {
        const uint64_t d = absdiff(at(dl, i).pri, ref);
        /* The nearest whole multiple of ref, from 100 d / ref rounded. */
        const uint64_t q100 = 100u * d / ref;
        const uint64_t k = q100 / 100u + (q100 % 100u >= 50u ? 1u : 0u);
        const int64_t r = (int64_t)d - (int64_t)(k * ref);
        const uint64_t r2 = (uint64_t)(r * r);
        mean += r2 / n;
        rem += r2 % n;
        if (rem >= n) {
            mean += rem / n;
            rem %= n;
        }
    }
    const uint32_t pass = mean < (uint64_t)variance * variance ? 1u : 0u;
    WLAN_LOG(DFS_MATCH_LOG_MODULE,
             DFS_MATCH_LOG_LEVEL,
             "DFS_DUMPS IsVarianceCheckPassed =%d var =%ld pulsevar =%d",
             pass,
             mean > UINT32_MAX ? UINT32_MAX : (uint32_t)mean,
             variance);
    return pass;
}

dfs_match_filter dfs_MatchFilterOf(const dfs_radar_row *r)
{
    dfs_match_filter f{};
    if (r == nullptr)
        return f;
    f.numpulses = r->numpulses > 0 ? (uint32_t)r->numpulses : 0u;
    f.minpri = phyrf_dfs_rf_minpri(r);
    f.maxpri = phyrf_dfs_rf_maxpri(r);
    f.pattern = r->pattern > 0 ? (uint32_t)r->pattern : 0u;
    f.variance = r->pritol > 0 ? (uint32_t)r->pritol : 0u;
    f.ignore_pri_window = r->priwin > 0 ? (uint32_t)r->priwin : 0u;
    f.maxdur = r->maxdur > 0 ? (uint32_t)r->maxdur : 0u;
    return f;
}

uint32_t dfs_BinCheck(const dfs_match_filter *f, dfs_delayline *dl, uint32_t ref_pri, uint32_t ref_dur)
{
    if (f == nullptr || dl == nullptr)
        return 0;
    const uint32_t margin = dfs_PriMargin(f->pattern);
    if (ref_pri < f->minpri || ref_pri > f->maxpri || ref_pri == 0)
        return 0;
    const uint32_t n = count_of(dl);
    const uint32_t needed = f->pattern == DFS_PATTERN_FIXED ? f->numpulses / 2u : f->numpulses;
    if (f->ignore_pri_window == 0 && n > needed) {
        uint64_t sum = 0;
        uint32_t in = 0;
        for (uint32_t i = 0; i < n; i++)
            if (absdiff(at(dl, i).pri, ref_pri) <= margin)
                sum += at(dl, i).pri, in++;
        const uint32_t div = f->pattern == DFS_PATTERN_STAGGERED ? needed : in;
        if (div != 0 && sum != 0)
            ref_pri = (uint32_t)(sum / div);
    }
    const uint32_t dur_tol = f->maxdur > DFS_DUR_LONG ? DFS_DUR_TOL_LONG : DFS_DUR_TOL;
    const uint32_t gap_multiples =
        f->pattern == DFS_PATTERN_FIXED && f->variance > DFS_GAP_MULTIPLES ? f->variance : DFS_GAP_MULTIPLES;
    uint32_t count = 0, carry = 0;
    uint64_t gap = 0;
    dl->rssi_min = UINT32_MAX;
    dl->rssi_max = 0;
    dl->spread_count = dl->flagged = 0;
    dl->first_ts = dl->last_ts = 0;
    for (uint32_t i = 0; i < n; i++) {
        const dfs_dl_elem &e = at(dl, i);
        uint32_t pri = e.pri > carry ? e.pri - carry : 0u;
        carry = 0;
        if (pri == 0) {
            pri = ref_pri;
            carry = ref_pri;
        }
        gap += pri;
        if (f->pattern == DFS_PATTERN_FIXED &&
            !near_multiple(pri, ref_pri, 2ull * margin, f->variance != 0 ? f->variance : 1u))
            continue;
        if (absdiff(e.dur, ref_dur) >= dur_tol)
            continue;
        if (count == 0) {
            count = 2;
            dl->first_ts = e.ts;
        } else if (near_multiple(gap, ref_pri, 2ull * margin, gap_multiples)) {
            count++;
        } else {
            continue;
        }
        gap = 0;
        dl->last_ts = e.ts;
        dl->last_pri = pri;
        dl->rssi_min = e.rssi < dl->rssi_min ? e.rssi : dl->rssi_min;
        dl->rssi_max = e.rssi > dl->rssi_max ? e.rssi : dl->rssi_max;
        if (e.spread >= DFS_SPREAD_LO && e.spread <= DFS_SPREAD_HI)
            dl->spread_count++;
        if (e.flags != 0)
            dl->flagged++;
    }
    if (count == 0)
        dl->rssi_min = 0;
    dl->matched = count;
    return count;
}

uint32_t dfs_BinCheckWrapper(const dfs_match_filter *f, dfs_delayline *dl, uint32_t ref_pri, uint32_t ref_dur)
{
    return dfs_BinCheck(f, dl, ref_pri, ref_dur);
}

void dfs_DelayLineReset(dfs_delayline *dl)
{
    if (dl == nullptr)
        return;
    *dl = dfs_delayline{};
    dl->last = DFS_DL_SLOTS - 1u;
}

void dfs_DelayLineAdd(dfs_delayline *dl, const dfs_dl_elem *e)
{
    if (dl == nullptr || e == nullptr)
        return;
    if (dl->count >= DFS_DL_SLOTS) {
        dl->count = DFS_DL_SLOTS;
        dl->first = (dl->first + 1u) % DFS_DL_SLOTS;
        dl->count--;
    }
    dl->last = (dl->first + dl->count) % DFS_DL_SLOTS;
    dl->e[dl->last] = *e;
    dl->count++;
}
