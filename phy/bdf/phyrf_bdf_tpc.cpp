/*
 * TPC tables from board data (phyrf_bdf_tpc.h).
 */
#include "phy/phyrf_bdf_tpc.h"

#include <cmath>
#include <cstring>

#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"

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
