/*
 * TPC tables from board data (phyrf_bdf_tpc.h).
 */
#include "phy/phyrf_bdf_tpc.h"

#include <cmath>
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_MemUtils.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_hds.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_init.h"
#include "types/wal_channel.h"

#include "platform/log/wlan_log.h"

#define TPC_LOG_MODULE 3u
#define TPC_LOG_LEVEL 3u

namespace {

constexpr uint32_t k_steps_at = 6, k_ref_at = 2, k_second_at = 21, k_gain_steps = 15;
constexpr int32_t k_upper_cap = 248, k_span = 64, k_rise_limit = 480, k_step = 32;
constexpr uint32_t k_glut_no_step = 128, k_glut_byte14 = 80, k_gain_entries = 16;

uint32_t point_power(const uint8_t *rec, uint32_t at)
{
    return at + 2 <= PHYRF_TPC_GLUT_RECORD_BYTES ? (uint32_t)rec[at] | (uint32_t)rec[at + 1] << 8 : 0u;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void phyrf_tpc_GlutFrames(const uint8_t record[PHYRF_TPC_GLUT_RECORD_BYTES], const phyrf_tpc_glut_in &in,
                          uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES], uint8_t *rise)
{
    const uint32_t base = (in.chain & 1u) * PHYRF_TPC_GLUT_CHAIN_BYTES;
    uint8_t r = 0;
    for (uint32_t i = 0; i < PHYRF_TPC_GLUT_POINTS; i++) {
        const uint32_t at = base + 4 * i;
        const uint32_t a = point_power(record, at);
        /* The next point lies in the record (past chain 1's last point: the
         * pier's extra data). */
        const uint32_t a_next = point_power(record, at + 4);
        const uint16_t power = (uint16_t)(a + (uint32_t)(int32_t)in.offset);
        const uint16_t next = (uint16_t)(a_next + (uint32_t)(int32_t)in.offset);
        uint8_t step = (uint8_t)k_glut_no_step;
        if (i < in.max_index) {
            step = (uint8_t)(a_next - a + in.byte185 - 8u);
            if ((int16_t)next > (int16_t)power)
                r = (uint8_t)i;
        }
        uint8_t *f = frames[i];
        memset(f, 0, PHYRF_TPC_GLUT_FRAME_BYTES);
        memcpy(f, &in.handle, 4);
        memcpy(f + 4, &in.chain, 4);
        f[8] = (uint8_t)power;
        f[9] = (uint8_t)(power >> 8);
        f[10] = in.byte185;
        f[11] = record[at + 2];
        f[12] = 0;
        f[13] = step;
        f[14] = (uint8_t)k_glut_byte14;
        f[16] = (uint8_t)in.min_dac;
        f[17] = (uint8_t)(in.min_dac >> 8);
        memcpy(f + 20, &in.segment, 4);
    }
    if (rise != nullptr)
        *rise = r;
}

uint32_t phyrf_tpc_device_AlutGeneration(const uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES], const phyrf_tpc_alut_in &in,
                                         uint16_t values[PHYRF_TPC_ALUT_SLOTS], uint16_t gains[PHYRF_TPC_ALUT_SLOTS],
                                         int16_t *threshold)
{
    if (points == nullptr || in.gain_rec == nullptr || values == nullptr || gains == nullptr)
        return 0;
    uint32_t n = 0;
    while (n < PHYRF_TPC_CLPC_POINTS && points[4 * n] != 0)
        n++;
    if (n == 0) {
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "return from phyrf_tpc_device_AlutGeneration as pdadc meas seems to be zero %d %d %d %d %d",
                 points[0],
                 points[4],
                 points[8],
                 points[12],
                 points[16]);
        return 0;
    }
    const uint8_t *steps = in.steps_rec != nullptr ? in.steps_rec : in.gain_rec;
    /* The reference indexes 16-entry tables. */
    const uint32_t ref = in.gain_rec[k_ref_at] < k_gain_entries ? in.gain_rec[k_ref_at] : k_gain_entries - 1;
    const int32_t d = in.gain_rec[k_second_at];
    int16_t g[k_gain_entries], rel[k_gain_entries];
    g[0] = 0;
    for (uint32_t j = 1; j <= k_gain_steps; j++)
        g[j] = (int16_t)(g[j - 1] + steps[k_steps_at + j - 1]);
    for (uint32_t j = 0; j < k_gain_entries; j++)
        rel[j] = (int16_t)(g[j] - g[ref]);

    const int32_t u0 = (int16_t)(points[1] + in.offset - 16);
    const int32_t last = (int16_t)(points[4 * (n - 1) + 1] + in.offset);
    /* Both edges stay inside the table's powers. */
    const int32_t upper = clamp(u0 < k_upper_cap ? u0 : k_upper_cap, 0, 255);
    int32_t lower = clamp(last, 0, 255);
    lower = lower < upper ? lower : upper;
    lower = clamp(upper - k_span > lower ? upper - k_span : lower, 0, 255);
    const int32_t U = upper >> 3, L = lower >> 3;
    int16_t p[PHYRF_TPC_ALUT_SLOTS] = {};
    uint16_t idx[PHYRF_TPC_ALUT_SLOTS] = {};
    for (int32_t s = L; s <= U; s++) {
        idx[s] = (uint16_t)ref;
        p[s] = 0;
    }
    if (u0 <= k_upper_cap - 1) {
        for (int32_t s = U + 1; s < (int32_t)PHYRF_TPC_ALUT_SLOTS; s++) {
            const int32_t target = k_step * (s - U) < k_rise_limit ? k_step * (s - U) : k_rise_limit;
            uint32_t j = ref > 14 ? ref : 15;
            for (uint32_t e = ref; e <= 14; e++)
                if (rel[e] >= target) {
                    j = e;
                    break;
                }
            if (rel[j] > k_rise_limit && j > 0)
                j--;
            idx[s] = (uint16_t)j;
            p[s] = rel[j];
        }
    }
    const int32_t k = (g[ref] >> 5) < L ? (g[ref] >> 5) : L;
    for (int32_t s = L - 1; s >= L - k && s >= 0; s--) {
        const int32_t target = k_step * (s - L) > -k_rise_limit ? k_step * (s - L) : -k_rise_limit;
        uint32_t j = 0;
        for (uint32_t e = ref; e >= 1; e--)
            if (rel[e] < target) {
                j = e;
                break;
            }
        if (rel[j] < -k_rise_limit && j < k_gain_entries - 1)
            j++;
        idx[s] = (uint16_t)j;
        p[s] = rel[j];
    }
    int32_t theta = L - k - (d >> 3) + 2;
    theta = theta > L - 15 ? theta : L - 15;
    theta = theta > 0 ? theta : 0;
    theta = 4 * theta > (int32_t)in.floor ? 4 * theta : (int32_t)in.floor;
    if (threshold != nullptr)
        *threshold = (int16_t)theta;
    for (int32_t s = L - k - 1; s >= 0; s--) {
        const int32_t a = (int16_t)(4 * d + k_step * (s + 1 - U)), b = (int16_t)(4 * d - k_rise_limit);
        const int32_t target = a > b ? a : b;
        uint32_t j = 15;
        for (uint32_t e = 0; e <= 14; e++)
            if (rel[e] >= target) {
                j = rel[e] < b ? e + 1 : e;
                break;
            }
        idx[s] = (uint16_t)(j + 16);
        p[s] = (int16_t)(rel[j] - 4 * d);
    }
    for (uint32_t s = 0; s < PHYRF_TPC_ALUT_SLOTS; s++) {
        values[s] = (uint16_t)(128 + (p[s] >> 2));
        gains[s] = idx[s];
    }
    return 1;
}

uint32_t phyrf_bdf_FindPierIndex(uint32_t f, const uint16_t *piers, uint32_t count, uint16_t *lo, uint16_t *hi)
{
    uint16_t l = 0, h = 0;
    uint32_t one = 1;
    if (piers != nullptr && count != 0) {
        if (f <= piers[0]) {
            l = h = 0;
        } else if (f >= piers[count - 1]) {
            l = h = (uint16_t)(count - 1);
        } else {
            for (uint32_t i = 0; i + 1 < count; i++) {
                if (f == piers[i]) {
                    l = h = (uint16_t)i;
                    break;
                }
                if (f > piers[i] && f < piers[i + 1]) {
                    l = (uint16_t)i;
                    h = (uint16_t)(i + 1);
                    one = 0;
                    break;
                }
            }
        }
    }
    if (lo != nullptr)
        *lo = l;
    if (hi != nullptr)
        *hi = h;
    return one;
}

uint32_t phyrf_bdf_Fbin2Freq(uint32_t bin, uint32_t band)
{
    if (bin == 0 || bin == 255)
        return bin;
    if (band == 1)
        return 2300 + bin;
    return (band == 2 ? 5900u : 4800u) + 5 * bin;
}

uint32_t phyrf_bdf_Freq2Chan(uint32_t f)
{
    if (f == 2484)
        return 14;
    if (f >= 2412 && f <= 2483)
        return 1 + (f - 2412) / 5;
    if (f >= 5001 && f <= 5924)
        return (f - 5000) / 5;
    if (f == 5935)
        return 2;
    if (f > 5950)
        return (f - 5950) / 5;
    return 0;
}

void phyrf_bdf_CalcChecksum(const uint8_t *buf, uint32_t size, uint16_t *out)
{
    uint16_t x = 0;
    for (uint32_t i = 0; buf != nullptr && i < size; i += 2)
        x ^= (uint16_t)(buf[i] | (i + 1 < size ? buf[i + 1] << 8 : 0));
    if (out != nullptr)
        *out = (uint16_t)~x;
}

uint32_t phyrf_bdf_GetCtlRegionGroup(uint32_t region)
{
    switch (region) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 128;
    default: return 0;
    }
}

/* ---- the PLUT ---------------------------------------------------------------------------- */

uint8_t phyrf_tpc_glut_power_offset;

uint8_t phyrf_tpc_GetBandOffsetFlag(void)
{
    static constexpr uint32_t k_flag_at[PHYRF_BDF_BANDS] = {22614, 7918, 29586};
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t band = phyrf_bdf_BandOfFreq(cs != nullptr ? cs->cur_chan.mhz : 0u);
    return (uint8_t)phyrf_bdf_rd8(phyrf_bdf_view_current(), band, k_flag_at[band]);
}

uint8_t phyrf_tpc_MinByte(const uint8_t *bytes, uint32_t n)
{
    uint8_t m = 255;
    for (uint32_t i = 0; bytes != nullptr && i < n; i++)
        m = bytes[i] < m ? bytes[i] : m;
    return m;
}

uint8_t phyrf_tpc_PowerConv(uint32_t x)
{
    static uint8_t t[256];
    static bool built;
    if (!built) {
        for (uint32_t i = 1; i < 256; i++) {
            const double v = std::floor(160.0 * std::log10((double)i) - 128.0 + 0.5);
            t[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        built = true;
    }
    return t[x & 0xFFu];
}

void phyrf_tpc_BuildPlut(const uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES], uint8_t table[256], int32_t offset,
                         uint32_t mode)
{
    constexpr int32_t k_low_x = 49, k_high_power = 220, k_lo_limit = 5;
    if (points == nullptr || table == nullptr)
        return;
    uint32_t n = 0;
    while (n < PHYRF_TPC_CLPC_POINTS && points[4 * n] != 0)
        n++;
    const int32_t add = phyrf_tpc_GetBandOffsetFlag() != 0 ? phyrf_tpc_glut_power_offset : 0;
    int32_t ya[PHYRF_TPC_CLPC_POINTS];
    for (uint32_t e = 0; e < PHYRF_TPC_CLPC_POINTS; e++) {
        const int32_t y = points[4 * e + 1] + add + offset;
        ya[e] = points[4 * e] <= k_low_x && (y & 0xFF) > k_high_power ? 0 : y;
    }
    const int32_t upper = mode == 3 ? 245 : 220;
    uint32_t k = 0;
    for (int32_t x = 255; x >= 0; x--) {
        const int32_t xr = x < k_lo_limit ? k_lo_limit : x > upper ? upper : x;
        /* k + 1 stays below ten: k moves on only while k < n - 2. */
        const int32_t x0 = points[4 * k], x1 = points[4 * (k + 1)];
        const int32_t y0 = ya[k], y1 = ya[k + 1];
        const int32_t d = (y0 & 0xFF) - (y1 & 0xFF);
        int32_t v;
        if (mode == 3) {
            if (x0 == x1)
                v = y0;
            else if (x0 <= xr)
                v = y0 + d * (xr - x0) / (x0 - x1);
            else {
                v = y1 + d * (xr - x1) / (x0 - x1);
                if (x1 > xr && d * (x1 - xr) / (x0 - x1) > (y1 & 0xFF))
                    v = 0;
            }
        } else {
            const int32_t t0 = phyrf_tpc_PowerConv(x0), t1 = phyrf_tpc_PowerConv(x1), tr = phyrf_tpc_PowerConv(xr);
            if (t0 == t1)
                v = y0;
            else if (x0 <= xr)
                v = y0 + (tr - t0) * d / (t0 - t1);
            else
                v = y1 + (tr - t1) * d / (t0 - t1);
        }
        if (x0 > xr && xr <= x1 && n >= 2 && k < n - 2 && points[4 * (k + 2)] != 0)
            k++;
        table[x] = xr <= k_low_x && (v & 0xFF) > k_high_power ? 0 : (uint8_t)v;
    }
}

/* ---- the channel's GLUT and CLPC tables -------------------------------------------------- */

namespace {

constexpr uint32_t k_no_pier = 255, k_clpc_record = 2 * PHYRF_TPC_CLPC_CHAIN_BYTES, k_table_stride = 256;

void put32(uint8_t *at, uint32_t v) { memcpy(at, &v, 4); }

/* The power of the chain's points h at reading x, between the two points
 * around it. */
int32_t power_at(const uint8_t *h, uint32_t x)
{
    uint32_t k = 1;
    while (k < PHYRF_TPC_CLPC_POINTS - 1 && !(h[4 * k] < x))
        k++;
    const uint32_t xa = h[4 * (k - 1)], xb = h[4 * k];
    const int32_t ya = h[4 * (k - 1) + 1], yb = h[4 * k + 1];
    const uint8_t span = (uint8_t)(phyrf_tpc_PowerConv(xa) - phyrf_tpc_PowerConv(xb));
    if (span == 0)
        return ya;
    const bool above = x > xa;
    const int32_t yn = above ? ya : yb;
    const uint32_t xn = above ? xa : xb;
    return yn + ((int32_t)phyrf_tpc_PowerConv(x) - (int32_t)phyrf_tpc_PowerConv(xn)) * (ya - yb) / (int8_t)span;
}

}  // namespace

uint32_t phyrf_tpc_PierCount(const phyrf_tpc_cal_info &cal)
{
    uint32_t n = 0;
    while (cal.piers != nullptr && n < cal.capacity && cal.piers[n] != k_no_pier)
        n++;
    return n;
}

uint32_t phyrf_tpc_device_GetGlutPierIndex(uint32_t f, const uint16_t *piers, uint32_t count)
{
    uint16_t lo = 0, hi = 0;
    if (phyrf_bdf_FindPierIndex(f, piers, count, &lo, &hi) != 0)
        return lo;
    return (uint32_t)piers[hi] - f < f - (uint32_t)piers[lo] ? hi : lo;
}

int32_t phyrf_tpc_device_GlutUpdate(const phyrf_tpc_cal_info &cal, const phyrf_tpc_glut_update_in &in,
                                    phyrf_tpc_cmd_sink &sink, uint8_t *rise)
{
    if (cal.glut == nullptr || cal.clpc == nullptr || cal.piers == nullptr || cal.byte185 == nullptr)
        return -1;
    const uint32_t count = phyrf_tpc_PierCount(cal);
    if (count == 0) {
        WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "Zero TPC FreqPiers for the band %d \r\n", in.band);
        return -1;
    }
    const uint32_t p = phyrf_tpc_device_GetGlutPierIndex(in.search_mhz, cal.piers, count);
    const uint8_t *record = cal.glut + p * PHYRF_TPC_GLUT_RECORD_BYTES;
    uint32_t table = 0;
    for (uint32_t c = 0; c < 2; c++) {
        if (in.inter_chain == 0 && (in.chain_mask & 0xFFu & (1u << c)) == 0)
            continue;
        uint8_t off[8];
        put32(off, in.handle);
        put32(off + 4, table);
        sink.send(PHYRF_TPC_CMD_TABLE_OFFSET, off, sizeof off);
        table += k_table_stride;
        /* A board whose TPC byte is 1 takes no one-point GLUT offset. */
        const int32_t g = in.tpc_byte == 1 ? 0 : in.glut_offset[c];
        phyrf_tpc_glut_in gi{in.handle,
                             c,
                             *cal.byte185,
                             in.max_index,
                             (int16_t)(g + in.tpc_offset[c] + in.power_offset[c]),
                             in.min_dac[c],
                             in.segment};
        uint8_t frames[PHYRF_TPC_GLUT_POINTS][PHYRF_TPC_GLUT_FRAME_BYTES];
        phyrf_tpc_GlutFrames(record, gi, frames, rise);
        for (uint32_t i = 0; i < PHYRF_TPC_GLUT_POINTS; i++)
            sink.send(PHYRF_TPC_CMD_GLUT_POINT, frames[i], PHYRF_TPC_GLUT_FRAME_BYTES);
    }
    return (int32_t)p;
}

uint32_t phyrf_tpc_device_ClpcPlutAlutUpdate(const phyrf_tpc_cal_info &cal, const phyrf_tpc_clpc_update_in &in,
                                             phyrf_tpc_cmd_sink &sink, int16_t *threshold)
{
    const uint32_t count = phyrf_tpc_PierCount(cal);
    if (count == 0 || cal.clpc == nullptr || in.gain_rec == nullptr)
        return 0;
    uint16_t lo = 0, hi = 0;
    const bool one = phyrf_bdf_FindPierIndex(in.search_mhz, cal.piers, count, &lo, &hi) != 0;
    const uint8_t *rec_lo = cal.clpc + lo * k_clpc_record, *rec_hi = cal.clpc + hi * k_clpc_record;
    int16_t best = 0;
    for (uint32_t c = in.is_8080 != 0 ? 1u : 0u; c < 2; c++) {
        if ((in.chain_mask & (1u << c)) == 0)
            continue;
        uint8_t points[PHYRF_TPC_CLPC_CHAIN_BYTES];
        const uint8_t *l = rec_lo + c * PHYRF_TPC_CLPC_CHAIN_BYTES;
        if (one) {
            memcpy(points, l, sizeof points);
        } else {
            /* The lower pier's points moved by the two piers' power
             * difference at its second reading, in proportion to the
             * frequency. */
            const uint8_t *h = rec_hi + c * PHYRF_TPC_CLPC_CHAIN_BYTES;
            const int32_t flo = cal.piers[lo], fhi = cal.piers[hi];
            const int32_t diff = (int16_t)(power_at(h, l[4]) - l[5]);
            const int32_t delta = ((int32_t)in.search_mhz - flo) * diff / (fhi - flo);
            memset(points, 0, sizeof points);
            for (uint32_t e = 0; e < PHYRF_TPC_CLPC_POINTS; e++) {
                points[4 * e] = l[4 * e];
                points[4 * e + 1] = (uint8_t)(l[4 * e + 1] + delta);
            }
        }
        const int16_t o = (int8_t)(uint8_t)(in.tpc_offset[c] + in.two_offset[c]);
        uint8_t plut[4 * 3 + 256 + 4];
        put32(plut, in.handle);
        put32(plut + 4, in.band);
        put32(plut + 8, c);
        phyrf_tpc_BuildPlut(points, plut + 12, o, in.tpc_mode & 7u);
        put32(plut + 12 + 256, in.is_8080);
        sink.send(PHYRF_TPC_CMD_PLUT, plut, sizeof plut);
        uint16_t v[PHYRF_TPC_ALUT_SLOTS] = {}, g[PHYRF_TPC_ALUT_SLOTS] = {};
        int16_t thr = 0;
        phyrf_tpc_alut_in ai{in.gain_rec, nullptr, o, in.floor};
        if (phyrf_tpc_device_AlutGeneration(points, ai, v, g, &thr) == 0)
            continue;
        uint8_t alut[8 + 2 * sizeof v + 12];
        put32(alut, in.handle);
        put32(alut + 4, in.band);
        memcpy(alut + 8, v, sizeof v);
        memcpy(alut + 8 + sizeof v, g, sizeof g);
        put32(alut + 8 + 2 * sizeof v, c);
        put32(alut + 12 + 2 * sizeof v, in.mode_class);
        put32(alut + 16 + 2 * sizeof v, in.is_8080);
        sink.send(PHYRF_TPC_CMD_ALUT, alut, sizeof alut);
        best = thr > best ? thr : best;
    }
    if (threshold != nullptr)
        *threshold = best;
    return 1;
}

/* ---- the power calibration hand-over and the OLPC timer ---------------------------------- */

int16_t phyrf_tpc_clpc_threshold;

namespace {

constexpr uint32_t k_chan_no_cal = 0x400, k_chan_home_bit = 1u << 3;
constexpr uint32_t k_cmd_enable_clpc = 0x10801, k_cmd_cal_enable = 0x1080F, k_cmd_olpc_setup = 0x10815;
constexpr uint8_t k_fw_mission = 0;

uint8_t g_last_cal_enable;
int8_t g_olpc_state;
bool g_olpc_timer_set;
cmnos_timer g_olpc_timer;

}  // namespace

uint8_t phyrf_tpc_LastCalEnable(void) { return g_last_cal_enable; }

void phyrf_tpc_SetPowerCalTable(phyrf_phy_ctx *phy, const wal_channel *chan, uint16_t *gain, uint32_t cause,
                                uint32_t home)
{
    (void)home;
    if (chan == nullptr)
        return;
    if ((chan->flags & k_chan_no_cal) != 0) {
        WLAN_LOG(TPC_LOG_MODULE,
                 TPC_LOG_LEVEL,
                 "%s:chan 0x%x  flag:0x%x\n",
                 "phyrf_tpc_SetPowerCalTable",
                 (uint32_t)chan->mhz,
                 chan->flags);
        return;
    }
    if (gain != nullptr)
        *gain = 0;
    uint32_t a[5] = {0, hcaPtrWord(phy), hcaPtrWord(chan), cause, 3};
    const uint32_t flags = hcaTrxSend(k_cmd_cal_enable, a, 5);
    g_last_cal_enable = (uint8_t)flags;
    if (flags == 0)
        return;
    uint32_t e[3] = {hcaPtrWord(phy), 0, (uint32_t)(uint16_t)phyrf_tpc_clpc_threshold};
    (void)hcaTrxSend(k_cmd_enable_clpc, e, 3);
}

cmnos_timer *phyrf_tpc_olpc_timer(void) { return &g_olpc_timer; }

void phyrf_tpc_olpc_forget(void)
{
    if (g_olpc_timer_set && g_olpc_timer.next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm(&g_olpc_timer);
    g_olpc_timer = cmnos_timer{};
    cmnos_timer_init(&g_olpc_timer);
    g_olpc_timer_set = false;
    g_olpc_state = 0;
    g_last_cal_enable = 0;
    phyrf_tpc_clpc_threshold = 0;
}

void phyrf_tpc_OlpcTempCompEnable(phyrf_phy_ctx *phy, uint32_t enable)
{
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    if (platform_get_fw_mode() != k_fw_mission || cs == nullptr || (cs->cur_chan.flags & k_chan_home_bit) == 0)
        return;
    if (!g_olpc_timer_set) {
        cmnos_timer_init(&g_olpc_timer);
        cmnos_timer_setfn(&g_olpc_timer, phyrf_tpc_OlpcTempCompTimerHandler, hcaPtrWord(phy));
        g_olpc_timer_set = true;
    }
    if ((int8_t)enable == g_olpc_state)
        return;
    if (enable != 0)
        cmnos_timer_arm(&g_olpc_timer, PHYRF_TPC_OLPC_PERIOD_US, 0);
    else
        (void)cmnos_timer_disarm(&g_olpc_timer);
    WLAN_LOG(TPC_LOG_MODULE, TPC_LOG_LEVEL, "OLPC_TEMP_COMP PHYID%d ENABLED=%d", 0u, enable);
    g_olpc_state = (int8_t)enable;
}

void phyrf_tpc_OlpcTempCompTimerHandler(cmnos_timer *timer, uint32_t handle)
{
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(handle);
    if (phy == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0)
        return;
    if (timer != nullptr)
        cmnos_timer_arm(timer, PHYRF_TPC_OLPC_PERIOD_US, 0);
    uint32_t a[1] = {handle};
    (void)hcaTrxSend(k_cmd_olpc_setup, a, 1);
}
