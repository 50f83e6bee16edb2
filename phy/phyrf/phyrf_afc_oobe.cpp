/*
 * The out-of-band emission (OOBE) limits of 6 GHz standard power: for each
 * bandwidth of the current channel, the highest in-band PSD whose emission
 * mask stays within the AFC response's PSD at every examined frequency,
 * and the EIRP it allows.  The home channel's limits bound the CTL
 * engine's standard-power limits.
 */
#include <cstring>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

// Finds, per bandwidth, how high the in-band PSD may go before its out-of-band emission would
// exceed the AFC PSD at a nearby frequency. phyrf_afc_ComputeOobe walks from the channel's own
// width down to 20 MHz, cuts the matching piece out of the puncture pattern, and passes it to the
// PSD search and then to the EIRP conversion. The search takes the deeper of the channel and
// puncture masks at every MHz. Results stay in globals indexed by bandwidth and, for the home
// channel, go on to the CTL engine. PSDs and masks are in tenths of dB here, while EIRPs and the
// CTL arrays are in whole dB.
#define OOBE_LOG_MODULE 12u
#define OOBE_LOG_LEVEL 3u
#define OOBE_LOG(...) WLAN_LOG(OOBE_LOG_MODULE, OOBE_LOG_LEVEL, __VA_ARGS__)

int16_t g_OOBE_PSD[PHYRF_AFC_BW_CLASSES], g_OOBE_EIRP[PHYRF_AFC_BW_CLASSES];
int16_t g_TPC_OOBE_PSD[PHYRF_AFC_BW_CLASSES], g_TPC_OOBE_EIRP[PHYRF_AFC_BW_CLASSES];
// Written only when a frequency lowers the running minimum, so a computation that finds no AFC PSD
// in range leaves the values of an earlier one here.
int16_t g_oobe_limiting_offset[PHYRF_AFC_BW_CLASSES], g_oobe_limiting_psd[PHYRF_AFC_BW_CLASSES],
    g_oobe_limiting_mask[PHYRF_AFC_BW_CLASSES], g_limiting_afc_psd[PHYRF_AFC_BW_CLASSES];
uint32_t g_OOBE_timer;

namespace {

/* Mask levels (tenths of dB). */
constexpr int32_t k_mask_edge = -200, k_mask_far = -280, k_mask_interim = -230, k_mask_floor = -400;

enum puncture_kind { PUNCT_NONE, PUNCT_EDGE, PUNCT_INTERIM_20, PUNCT_INTERIM_PLUS, PUNCT_INVALID };

/* The punctured run of a pattern of n sub-channels: its first and last
 * sub-channel and its kind. */
struct puncture {
    puncture_kind kind = PUNCT_NONE;
    uint32_t first = 0, last = 0;
};

// Bit i of p set means sub-channel i is in use. With n = 4, p = 1011 leaves hole 0100 and gives an
// interim 20 MHz puncture; 1100 leaves 0011, which touches the channel's low end and gives an edge
// puncture; 0110 leaves 1001, which is not contiguous and is invalid.
puncture classify(uint16_t p, uint32_t n)
{
    puncture r;
    const uint32_t all = n >= 16 ? 0xFFFFu : (1u << n) - 1u;
    const uint32_t holes = ~(uint32_t)p & all;
    // This return must come before the bit scans, because __builtin_ctz and __builtin_clz are
    // undefined for zero.
    if (holes == 0)
        return r;
    r.first = (uint32_t)__builtin_ctz(holes);
    r.last = 31u - (uint32_t)__builtin_clz(holes);
    // The solid run from the first to the last hole; holes differing from it have a used
    // sub-channel between them. A channel without any used sub-channel is rejected as well.
    const uint32_t run = ((1u << (r.last - r.first + 1)) - 1u) << r.first;
    if (holes != run || holes == all)
        r.kind = PUNCT_INVALID;
    else if (r.first == 0 || r.last == n - 1)
        r.kind = PUNCT_EDGE;
    else
        r.kind = r.first == r.last ? PUNCT_INTERIM_20 : PUNCT_INTERIM_PLUS;
    return r;
}

/* A three-point mask: levels between the points are interpolated, the
 * last level holds beyond the last point. */
struct mask3 {
    int32_t at[3], level[3];
};

// Integer division truncates toward zero, so levels can be up to a tenth of a dB shallower than
// the exact line. Equal x values would divide by zero and yield y1 instead.
int32_t interpolate(int32_t x, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

int32_t mask_value(const mask3 &m, int32_t x)
{
    if (x <= m.at[0])
        return m.level[0];
    if (x <= m.at[1])
        return interpolate(x, m.at[0], m.level[0], m.at[1], m.level[1]);
    if (x <= m.at[2])
        return interpolate(x, m.at[1], m.level[1], m.at[2], m.level[2]);
    return m.level[2];
}

// The width codes have no 320 MHz at 4: it arrives as 5 and is folded to index 4, which keeps the
// per-bandwidth arrays dense.
uint32_t class_of(uint32_t phy_mode)
{
    const uint32_t code = phyrf_afc_WidthOf(phy_mode & 0x7Fu);
    return code == 5 ? 4u : code <= 3 ? code : PHYRF_AFC_BW_CLASSES;
}

}  // namespace

// Both ends of an entry are inclusive, so a frequency shared by two touching entries is limited by
// the lower of them.
int16_t phyrf_afc_MinPsdAt(uint32_t f)
{
    const phyrf_afc_database *db = phyrf_afc_Db();
    const uint32_t n = db->n_freq < PHYRF_AFC_FREQ_MAX ? db->n_freq : PHYRF_AFC_FREQ_MAX;
    int32_t m = PHYRF_AFC_PSD_NONE;
    for (uint32_t i = 0; i < n; i++) {
        const afc_freq_info_entry &e = db->freq[i];
        if (e.start_freq <= (int32_t)f && (int32_t)f <= e.end_freq) {
            // Only the low 16 bits of the stored hundredths are used, then divided down to tenths:
            // 2300 becomes 230, or 23 dBm/MHz. The result cannot exceed 3276, so it never collides
            // with the 32767 that means no entry.
            const int32_t tenths = (int16_t)(e.max_psd & 0xFFFF) / 10;
            if (tenths < m)
                m = tenths;
        }
    }
    return (int16_t)m;
}

int32_t phyrf_afc_OobeMask(uint32_t d, uint32_t b_mhz)
{
    const int32_t half = (int32_t)b_mhz / 2, dd = (int32_t)d, b = (int32_t)b_mhz;
    // Narrower values would make the divisor half - 1 below zero or zero.
    if (half <= 1)
        return 0;
    if (dd < half)
        return 0;
    // For 20 MHz the level is -200 at 11 MHz from the centre and -280 at 20 MHz. The next segment
    // continues from there to -400 at 29 MHz, where the floor takes over.
    if (dd <= b)
        return k_mask_edge + (k_mask_far - k_mask_edge) * (dd - half - 1) / (half - 1);
    if (dd < b + half)
        return k_mask_far - 120 * (dd - b) / (half - 1);
    return k_mask_floor;
}

int32_t phyrf_afc_PunctureMask(uint32_t f, uint32_t fc, uint32_t b_mhz, uint16_t p)
{
    const uint32_t n = b_mhz / 20;
    const puncture r = classify(p, n);
    // The centre check keeps the unsigned subtraction below from wrapping.
    if (r.kind == PUNCT_NONE || r.kind == PUNCT_INVALID || fc < b_mhz / 2)
        return 0;
    const int32_t low = (int32_t)(fc - b_mhz / 2);
    const int32_t hole_lo = low + 20 * (int32_t)r.first, hole_hi = low + 20 * (int32_t)(r.last + 1);
    const int32_t x = (int32_t)f;
    // The hole's borders count as outside, so the puncture mask starts 1 MHz inside the hole.
    if (x <= hole_lo || x >= hole_hi)
        return 0;
    /* Depth into the hole from the edges next to sub-channels in use. */
    int32_t depth;
    // An edge hole has one used neighbour and is measured from that side only; an interior hole is
    // measured from the nearer side. For 80 MHz at 6025 with p = 1110 the hole is 5985 to 6005,
    // and 5995 has depth 10, giving -237 from the edge mask.
    if (r.kind == PUNCT_EDGE)
        depth = r.first == 0 ? hole_hi - x : x - hole_lo;
    else
        depth = x - hole_lo < hole_hi - x ? x - hole_lo : hole_hi - x;
    static constexpr mask3 k_edge = {{0, 1, 20}, {0, k_mask_edge, k_mask_far}};
    // A single 20 MHz hole is never deeper than 10 MHz from its nearer side, so this table ends
    // there.
    static constexpr mask3 k_interim = {{0, 1, 10}, {0, k_mask_interim, k_mask_interim}};
    static constexpr mask3 k_interim_plus = {{0, 1, 20}, {0, k_mask_interim, k_mask_far}};
    const mask3 &m = r.kind == PUNCT_EDGE ? k_edge : r.kind == PUNCT_INTERIM_20 ? k_interim : k_interim_plus;
    return mask_value(m, depth);
}

int16_t phyrf_afc_ComputeOobePsd(uint32_t bw_idx, uint32_t fc, uint32_t b_mhz, uint16_t p)
{
    // The index is checked before any array is touched. The accepted widths also keep the mask
    // divisors and the sub-channel count above zero.
    if (bw_idx >= PHYRF_AFC_BW_CLASSES || (b_mhz != 20 && b_mhz != 40 && b_mhz != 80 && b_mhz != 160 && b_mhz != 320)) {
        OOBE_LOG("AFC_CTL :: OOBE logs:Bandwidth input invalid");
        return PHYRF_AFC_OOBE_NONE;
    }
    if (g_AFC_payload_status <= 0 || phyrf_afc_Db()->n_freq == 0) {
        OOBE_LOG("AFC_CTL FR AFC_payload_status invalid%d", (int32_t)g_AFC_payload_status);
        return PHYRF_AFC_OOBE_NONE;
    }
    const puncture r = classify(p, b_mhz / 20);
    switch (r.kind) {
    case PUNCT_NONE: break;
    case PUNCT_EDGE: OOBE_LOG("AFC_CTL :: logs: EDGE puncture\n"); break;
    case PUNCT_INTERIM_20: OOBE_LOG("AFC_CTL :: logs: INTERIM 20 puncture\n"); break;
    case PUNCT_INTERIM_PLUS: OOBE_LOG(" AFC_CTL :: logs: INTERIM 20 PLUS puncture\n"); break;
    case PUNCT_INVALID: OOBE_LOG("AFC_CTL :: OOBE_dbglvl_0 logs: Investigate - Invalid puncture type!!!\n"); break;
    }
    int32_t result = PHYRF_AFC_OOBE_NONE;
    g_OOBE_PSD[bw_idx] = PHYRF_AFC_OOBE_NONE;
    const uint32_t reach = 3 * b_mhz / 2;
    const uint32_t lo = fc > reach + PHYRF_AFC_OOBE_LOW_MHZ ? fc - reach : PHYRF_AFC_OOBE_LOW_MHZ;
    const uint32_t hi = fc + reach < PHYRF_AFC_OOBE_HIGH_MHZ ? fc + reach : PHYRF_AFC_OOBE_HIGH_MHZ;
    // Each MHz allows an in-band PSD of the AFC PSD minus the mask, and the least one wins. For 20
    // MHz, an AFC PSD of 230 in band allows 230, but one of -100 at 20 MHz offset, where the mask
    // is -280, allows only 180, so the result is 180.
    for (uint32_t f = lo; f <= hi; f++) {
        const int32_t afc = phyrf_afc_MinPsdAt(f);
        if (afc == PHYRF_AFC_PSD_NONE)
            continue;
        const uint32_t d = f > fc ? f - fc : fc - f;
        int32_t m = phyrf_afc_OobeMask(d, b_mhz);
        const int32_t pm = phyrf_afc_PunctureMask(f, fc, b_mhz, p);
        // Both masks are zero or negative, and the lower one is the deeper suppression.
        if (pm < m)
            m = pm;
        const int32_t cand = afc - m;
        // A candidate is at most 3276 + 400 tenths, well below the 10000 start value, so the first
        // frequency with an AFC PSD always replaces it. On a tie the lowest frequency stays
        // recorded as the limiting one.
        if (cand < result) {
            result = cand;
            g_oobe_limiting_offset[bw_idx] = (int16_t)d;
            g_limiting_afc_psd[bw_idx] = (int16_t)afc;
            g_oobe_limiting_mask[bw_idx] = (int16_t)m;
            g_oobe_limiting_psd[bw_idx] = (int16_t)cand;
        }
    }
    g_OOBE_PSD[bw_idx] = (int16_t)result;
    return (int16_t)result;
}

int16_t phyrf_afc_ComputeOobeEirp(uint32_t bw_idx, uint32_t b_mhz, uint16_t p, int16_t psd, int32_t reg_eirp)
{
    (void)bw_idx;
    if (g_AFC_payload_status <= 0) {
        OOBE_LOG("AFC_CTL - payload invalid %d, skipping OOBE EIRP compuation", (int32_t)g_AFC_payload_status);
        return PHYRF_AFC_EIRP_NONE;
    }
    // Both markers for an absent PSD must be caught before the sum, or they would be capped and
    // come out as a real EIRP.
    if (psd == PHYRF_AFC_PSD_NONE || psd == PHYRF_AFC_OOBE_NONE)
        return PHYRF_AFC_EIRP_NONE;
    /* The bandwidth in use: less 20 MHz per punctured sub-channel below
     * the highest one in use. */
    const uint32_t n = b_mhz / 20, all = n >= 16 ? 0xFFFFu : (1u << n) - 1u;
    const uint32_t used = p & all;
    uint32_t bw = b_mhz;
    if (used != 0) {
        // For 80 MHz with p = 1101 the top used bit is 3 and one hole lies below it, so bw becomes
        // 60.
        const uint32_t top = 31u - (uint32_t)__builtin_clz(used);
        const uint32_t below = (1u << top) - 1u;
        bw -= 20u * (uint32_t)__builtin_popcount(~used & below);
    }
    const int32_t ten_log = phyrf_afc_TenLog10Bw(bw);
    const int32_t eirp = ten_log + psd, cap = 10 * reg_eirp;
    // With 20 MHz (130 tenths), a PSD of 180 and a regulatory EIRP of 36 dB, the sum 310 is below
    // the cap 360 and the answer is 31 dB.
    const int32_t v = (eirp < cap ? eirp : cap) / 10;
    OOBE_LOG("AFC_CTL - ch_bw %d , ten_log10_bw %d, eirp %d, maxlim %d ", bw, ten_log, eirp, cap);
    return (int16_t)v;
}

// The -1 returns come before the result arrays are cleared, so a skipped call keeps the previous
// results. Bit 3 of the channel flags marks the home channel; other channels fill the globals but
// leave the CTL limits alone.
int32_t phyrf_afc_ComputeOobe(const wal_channel *chan, const wlanTpcPowerCmd *cmd, uint32_t both)
{
    const uint64_t t0 = cmnos_time_us();
    if (chan == nullptr)
        return -1;
    if (g_AFC_payload_status <= 0) {
        OOBE_LOG("AFC_CTL FR AFC_payload_status invalid%d", (int32_t)g_AFC_payload_status);
        if ((chan->flags & (1u << 3)) != 0)
            phyrf_ctl_SetAfcLimits(1, 0, nullptr, nullptr);
        return -1;
    }
    if (both == 0) {
        OOBE_LOG("AFC_CTL skipping OOBE computation due unsupported SET_TPC format %d", both);
        return -1;
    }
    uint16_t c[7] = {};
    phyrf_GetSubchanCenters(chan, c);
    OOBE_LOG("AFC_CTL chan->band_center_freq1 %d, pri160_center %d,pri80_center %d,pri40_center %d,pri20_center %d",
             (uint32_t)chan->band_center_freq1,
             (uint32_t)c[6],
             (uint32_t)c[5],
             (uint32_t)c[3],
             (uint32_t)c[1]);
    const uint32_t top = class_of(chan->phy_mode);
    if (top >= PHYRF_AFC_BW_CLASSES) {
        OOBE_LOG("AFC_CTL invalid phymode %d", (uint32_t)chan->phy_mode);
        return -1;
    }
    uint8_t reg_eirp = PHYRF_AFC_EIRP_NONE, flag = 0;
    int8_t reg_psd = 0;
    phyrf_regulatory_Get6GRulePower(chan, PHYRF_AFC_MODE_SP, 0, &reg_eirp, &reg_psd, &flag);
    const uint32_t full = 20u << top;
    const uint32_t centre = chan->band_center_freq1 != 0 ? chan->band_center_freq1 : chan->mhz;
    const uint32_t low = centre > full / 2 ? centre - full / 2 : 0u;
    /* The command's bitmap marks punctured sub-channels; the pattern here
     * marks those in use. */
    const uint16_t pattern = cmd != nullptr ? (uint16_t)~cmd->puncture_bitmap : (uint16_t)0xFFFFu;
    int16_t psd_db[PHYRF_AFC_BW_CLASSES], eirp_db[PHYRF_AFC_BW_CLASSES];
    // Clears every bandwidth first, so widths above the channel's own read as absent instead of
    // keeping values of a wider earlier channel.
    for (uint32_t k = 0; k < PHYRF_AFC_BW_CLASSES; k++) {
        g_OOBE_PSD[k] = g_TPC_OOBE_PSD[k] = PHYRF_AFC_OOBE_NONE;
        g_OOBE_EIRP[k] = g_TPC_OOBE_EIRP[k] = PHYRF_AFC_EIRP_NONE;
        psd_db[k] = PHYRF_CTL_AFC_NO_PSD;
        eirp_db[k] = PHYRF_CTL_AFC_NO_EIRP;
    }
    for (int32_t k = (int32_t)top; k >= 0; k--) {
        const uint64_t s = cmnos_time_us();
        const uint32_t b = 20u << k;
        static constexpr uint8_t k_centre_of[4] = {1, 3, 5, 6};
        // The channel's own width uses its band centre and the narrower ones their primary
        // segment's centre. Index 4 occurs only as the top width, so the four-entry table is never
        // read past its end.
        const uint32_t ck = (uint32_t)k == top ? centre : c[k_centre_of[k]];
        // Skips a segment that would start below the channel's lower edge, such as one whose
        // centre was left at 0, and keeps the next subtraction from wrapping.
        if (ck < low + b / 2)
            continue;
        // Position of the segment in 20 MHz steps from the channel's lower edge. In an 80 MHz
        // channel starting at 5985, a 40 MHz segment centred at 6045 has first = 2, so a pattern
        // of 1101 is cut to 11: the hole lies outside this segment.
        const uint32_t first = (ck - b / 2 - low) / 20;
        const uint32_t width_bits = b / 20 >= 16 ? 0xFFFFu : (1u << (b / 20)) - 1u;
        const uint16_t pk = first < 16 ? (uint16_t)((pattern >> first) & width_bits) : (uint16_t)0;
        const int16_t psd = phyrf_afc_ComputeOobePsd((uint32_t)k, ck, b, pk);
        g_OOBE_EIRP[k] = phyrf_afc_ComputeOobeEirp((uint32_t)k, b, pk, psd, reg_eirp);
        const int16_t tpc =
            cmd != nullptr ? phyrf_afc_MinPsdInRange(cmd, ck - b / 2, ck + b / 2) : (int16_t)PHYRF_AFC_PSD_NONE;
        g_TPC_OOBE_PSD[k] = tpc == PHYRF_AFC_PSD_NONE ? (int16_t)PHYRF_AFC_OOBE_NONE : (int16_t)(tpc * 10);
        // The CTL engine's array is in whole dB. An absent PSD keeps the preset marker, since
        // dividing 10000 by 10 would look like a real limit.
        if (psd != PHYRF_AFC_OOBE_NONE)
            psd_db[k] = (int16_t)(psd / 10);
        eirp_db[k] = g_OOBE_EIRP[k];
        const uint32_t us = (uint32_t)(cmnos_time_us() - s);
        switch (k) {
        case 0: OOBE_LOG("AFC_CTL :: OOBE_FR TIMING BW_20MHZ %d", us); break;
        case 1: OOBE_LOG("AFC_CTL :: OOBE_FR TIMING BW_40MHZ %d", us); break;
        case 2: OOBE_LOG("AFC_CTL :: OOBE_FR TIMING BW_80MHZ %d", us); break;
        case 3: OOBE_LOG("AFC_CTL :: OOBE_FR TIMING BW_160MHZ %d", us); break;
        default: OOBE_LOG("AFC_CTL :: OOBE_FR TIMING BW_320MHZ %d", us); break;
        }
    }
    if ((chan->flags & (1u << 3)) != 0)
        phyrf_ctl_SetAfcLimits(1, 1, psd_db, eirp_db);
    g_OOBE_timer = (uint32_t)(cmnos_time_us() - t0);
    return 0;
}

void phyrf_afc_oobe_reset(void)
{
    for (uint32_t k = 0; k < PHYRF_AFC_BW_CLASSES; k++) {
        g_OOBE_PSD[k] = g_TPC_OOBE_PSD[k] = PHYRF_AFC_OOBE_NONE;
        g_OOBE_EIRP[k] = g_TPC_OOBE_EIRP[k] = PHYRF_AFC_EIRP_NONE;
        g_oobe_limiting_offset[k] = g_oobe_limiting_psd[k] = g_oobe_limiting_mask[k] = g_limiting_afc_psd[k] = 0;
    }
    g_OOBE_timer = 0;
}
