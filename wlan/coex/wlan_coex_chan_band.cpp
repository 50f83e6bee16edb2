/*
 * Wideband channel fitting (see wlan_coex_chan_band.h).
 *
 * 2.4 GHz channels fit 40 or 20 MHz: a 40 MHz channel keeps or picks its
 * secondary side and needs both halves allowed.  5 and 6 GHz channels try
 * their own width first, then 160, 80, 40 and 20 MHz, each on the fixed
 * channelization of its segment.
 */
#include "wlan/coex/wlan_coex_chan_band.h"

#include "wlan/scan/wlan_scan_sch.h"

namespace {

// Indexed by phy mode minus 6, so the 27 entries cover modes 6 to 32; the values are the
// WLAN_CHAN_CLS_* numbers. Mode 30 reads entry 24, which is 9, the 320 MHz class.
const uint8_t k_mode_class[27] = {1, 1, 0, 1, 2, 0, 1, 2, 4, 3, 0, 1, 2, 4, 3, 0, 1, 2, 0, 1, 2, 4, 3, 8, 9, 0, 1};
// Width in MHz, indexed by class. The two split classes hold the width of one half: 80 for class 4
// and 160 for class 8.
const uint16_t k_class_width[10] = {20, 40, 80, 160, 80, 5, 10, 165, 160, 320};

struct segment {
    uint16_t first, last;
};
// Centres of the first and last 20 MHz channel of each segment, both inclusive. Wider blocks are
// counted from the first one, so changing a start moves the whole grid.
const segment k_segments[] = {{5180, 5320}, {5500, 5720}, {5745, 5845}, {5955, 7215}};
// Two overlapping 320 MHz grids, the second 160 MHz higher. Above 6115 a primary can lie in a
// block of each, and only the requested centre tells which is meant.
const segment k_320[] = {{5955, 7215}, {6115, 7215}};

bool in_5_6g(int32_t f) { return (f >= 4900 && f <= 5920) || (f >= 5925 && f <= 7125); }

uint32_t mode_20_24g(uint32_t m)
{
    if (m > 30)
        return 31;
    if (m >= 21)
        return 21;
    if (m >= 11)
        return 11;
    if (m >= 5)
        return 5;
    return m;
}

// Expects a mode of a class wider than 20 MHz. Modes 11, 21 and 31 would land in the group below
// (21 gives 12), but they are class 20 and leave fit_24g before this call.
uint32_t mode_40_24g(uint32_t m)
{
    if (m > 31)
        return 32;
    if (m > 21)
        return 22;
    if (m > 11)
        return 12;
    if (m > 6)
        return 7;
    return m;
}

/* The member of the mode's family for the fitted class (5/6 GHz). */
uint32_t mode_for_class(uint32_t m, uint32_t cls)
{
    // The number can change even when the first width tried fits: mode 13 is already 80 MHz and
    // comes out as 10, mode 23 as 18. For 160 MHz only modes above 28 change, and the split and
    // 320 MHz classes keep their mode.
    switch (cls) {
    case WLAN_CHAN_CLS_20: return m > 23 ? 24 : m > 15 ? 16 : m > 7 ? 8 : m > 3 ? 4 : m;
    case WLAN_CHAN_CLS_40: return m > 24 ? 25 : m > 16 ? 17 : m > 8 ? 9 : m > 5 ? 6 : m;
    case WLAN_CHAN_CLS_80: return m > 25 ? 26 : m > 17 ? 18 : m > 9 ? 10 : m;
    case WLAN_CHAN_CLS_160: return m > 27 ? 28 : m;
    default: return m;
    }
}

void narrow_20_24g(wlan_chan_band_rec *r)
{
    r->cf1 = (uint16_t)r->mhz;
    r->cf2 = 0;
    r->phy_mode = mode_20_24g(r->phy_mode);
}

uint32_t fit_24g(wlan_chan_band_rec *r)
{
    const int32_t f = r->mhz;
    uint32_t cls = wlan_chan_mode_class(r->phy_mode);
    if (cls > WLAN_CHAN_CLS_320)
        return 0;
    if (cls >= WLAN_CHAN_CLS_80)
        cls = WLAN_CHAN_CLS_40;
    // A 20 MHz record is only confirmed or refused here; its centres and mode stay as the caller
    // set them.
    if (cls == WLAN_CHAN_CLS_20)
        return wlan_chan_bw_allowed((uint32_t)f, WLAN_CHAN_CLS_20);
    if (!wlan_chan_bw_allowed((uint32_t)f, WLAN_CHAN_CLS_40)) {
        if (!wlan_chan_bw_allowed((uint32_t)f, WLAN_CHAN_CLS_20))
            return 0;
        narrow_20_24g(r);
        return 1;
    }
    // A centre exactly 10 MHz from the primary already names a secondary side and is kept.
    // Otherwise 2412-2432 takes the upper side and 2437-2472 the lower one: 2437 with centre 0
    // gets 2427. Any other primary falls back to 20 MHz.
    if ((int32_t)r->cf1 - f != 10 && f - (int32_t)r->cf1 != 10) {
        if (f >= 2412 && f <= 2432) {
            r->cf1 = (uint16_t)(f + 10);
        } else if (f >= 2437 && f <= 2472) {
            r->cf1 = (uint16_t)(f - 10);
        } else {
            narrow_20_24g(r);
            return 1;
        }
    }
    // Mirrors the primary about the centre to find the secondary: primary 2437 with centre 2427
    // gives 2417. It needs a list entry, but only at class 20; if that fails, the narrowing also
    // overwrites a centre picked just above.
    const int32_t other = 2 * (int32_t)r->cf1 - f;
    if (other > 0 && wlan_chan_bw_allowed((uint32_t)other, WLAN_CHAN_CLS_20)) {
        r->cf2 = 0;
        r->phy_mode = mode_40_24g(r->phy_mode);
    } else {
        narrow_20_24g(r);
    }
    return 1;
}

uint32_t fit_5_6g(wlan_chan_band_rec *r)
{
    const uint32_t f = (uint32_t)r->mhz;
    uint32_t cls = wlan_chan_mode_class(r->phy_mode);
    if (cls > WLAN_CHAN_CLS_320)
        return 0;
    uint16_t tmp = 0;
    if (cls == WLAN_CHAN_CLS_160P160) {
        // A block centre lies between two 20 MHz channels, so 10 is subtracted to get a channel
        // inside the block: 5775 becomes 5765. Only the result counts; the centre written to tmp
        // is not used.
        if (r->cf2 == 0 || !wlan_chan_fit_width((uint32_t)r->cf2 - 10u, &tmp, WLAN_CHAN_CLS_160))
            cls = WLAN_CHAN_CLS_160;
    } else if (cls == WLAN_CHAN_CLS_320) {
        /* The 320 MHz centre is the record's centre 2; centre 1 is the
         * 160 MHz half that holds the primary. */
        tmp = r->cf2;
        if (!wlan_chan_fit_320(f, &tmp))
            cls = WLAN_CHAN_CLS_160;
    } else if (cls == WLAN_CHAN_CLS_80P80) {
        if (r->cf2 == 0 || !wlan_chan_fit_width((uint32_t)r->cf2 - 10u, &tmp, WLAN_CHAN_CLS_80))
            cls = WLAN_CHAN_CLS_80;
    }
    // Each failed pass moves to a narrower class, and class 20 returns without a further test, so
    // the loop ends.
    for (;;) {
        if (cls == WLAN_CHAN_CLS_20) {
            r->cf1 = (uint16_t)f;
            r->cf2 = 0;
            r->phy_mode = mode_for_class(r->phy_mode, WLAN_CHAN_CLS_20);
            return 1;
        }
        // For these two classes the loop fits just the 160 MHz half around the primary, which
        // becomes centre 1. Centre 2 was checked above and is kept.
        const uint32_t fit_cls = (cls == WLAN_CHAN_CLS_160P160 || cls == WLAN_CHAN_CLS_320) ? WLAN_CHAN_CLS_160 : cls;
        uint16_t c1 = 0;
        if (wlan_chan_fit_width(f, &c1, fit_cls)) {
            r->cf1 = c1;
            if (cls != WLAN_CHAN_CLS_160P160 && cls != WLAN_CHAN_CLS_320 && cls != WLAN_CHAN_CLS_80P80)
                r->cf2 = 0;
            r->phy_mode = mode_for_class(r->phy_mode, cls);
            return 1;
        }
        switch (cls) {
        case WLAN_CHAN_CLS_160P160:
        case WLAN_CHAN_CLS_320: cls = WLAN_CHAN_CLS_160; break;
        case WLAN_CHAN_CLS_160:
        case WLAN_CHAN_CLS_80P80: cls = WLAN_CHAN_CLS_80; break;
        case WLAN_CHAN_CLS_80: cls = WLAN_CHAN_CLS_40; break;
        default: cls = WLAN_CHAN_CLS_20; break;
        }
    }
}

}  // namespace

uint32_t wlan_chan_mode_class(uint32_t phy_mode)
{
    // Modes outside the table count as 20 MHz, so an unknown mode is not rejected here.
    return phy_mode >= 6 && phy_mode <= 32 ? k_mode_class[phy_mode - 6] : 0u;
}

uint32_t wlan_chan_bw_allowed(uint32_t mhz, uint32_t cls)
{
    const wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr)
        return 0;
    const uint32_t n = sch->num_chans < WLAN_SCAN_MAX_CHANS ? sch->num_chans : WLAN_SCAN_MAX_CHANS;
    for (uint32_t i = 0; i < n; i++)
        if (sch->chans[i].mhz == mhz)
            return sch->chans[i].max_bd >= cls ? 1u : 0u;
    // Without a scan scheduler context, or for a channel that is not listed, the answer is 0. The
    // classes are compared as numbers, so an entry with class 3 allows classes 0 to 3 but not
    // 80+80, which is 4.
    return 0;
}

uint32_t wlan_chan_fit_width(uint32_t mhz, uint16_t *centre, uint32_t cls)
{
    if (centre == nullptr || cls > WLAN_CHAN_CLS_320)
        return 0;
    if (cls == WLAN_CHAN_CLS_320)
        return wlan_chan_fit_320(mhz, centre);
    const uint32_t w = k_class_width[cls];
    for (const segment &s : k_segments) {
        if (mhz < s.first || mhz > s.last)
            continue;
        // Rounds down to the start of the block holding mhz, then moves to its centre. 5260 at 80
        // MHz: 5180 + 80 * 1 + 40 - 10 = 5290, and the loop below checks 5260 to 5320.
        const uint32_t c = s.first + w * ((mhz - s.first) / w) + w / 2 - 10;
        // The block can run past the segment: 5825 at 80 MHz gives 5855, beyond 5845. The centre
        // is then zeroed, whereas a refusal by the channel list leaves the computed centre in
        // place, so callers must go by the return value.
        if (c > s.last) {
            *centre = 0;
            return 0;
        }
        *centre = (uint16_t)c;
        for (uint32_t ch = c - w / 2 + 10; ch <= c + w / 2 - 10; ch += 20)
            if (!wlan_chan_bw_allowed(ch, cls))
                return 0;
        return 1;
    }
    return 0;
}

// Unlike in wlan_chan_fit_width, the centre is an input here and is not written. Primary 6135
// accepts 6105 from the first grid or 6265 from the second; 0 matches neither. The sixteen
// channels from centre - 150 to centre + 150 must then allow class 320.
uint32_t wlan_chan_fit_320(uint32_t mhz, uint16_t *centre)
{
    if (centre == nullptr)
        return 0;
    bool match = false;
    for (const segment &s : k_320) {
        if (mhz < s.first || mhz > s.last)
            continue;
        const uint32_t c = s.first + 320u * ((mhz - s.first) / 320u) + 150u;
        if (c <= s.last && c == *centre)
            match = true;
    }
    if (!match)
        return 0;
    for (uint32_t ch = *centre - 150u; ch <= *centre + 150u; ch += 20)
        if (!wlan_chan_bw_allowed(ch, WLAN_CHAN_CLS_320))
            return 0;
    return 1;
}

// Picks the fitter by primary frequency. When the result is 0 the record is unchanged, because
// both fitters return 0 before their first write.
uint32_t wlan_coex_chan_band(wlan_chan_band_rec *rec)
{
    if (rec == nullptr)
        return 0;
    if (rec->mhz > 0 && rec->mhz <= 2999)
        return fit_24g(rec);
    if (in_5_6g(rec->mhz))
        return fit_5_6g(rec);
    return 0;
}

void wlan_pmf_pn_to_bytes(uint8_t *out, uint32_t lo, uint32_t hi, uint32_t count)
{
    if (out == nullptr)
        return;
    const uint64_t v = (uint64_t)hi << 32 | lo;
    // A count above 8 still writes 8 bytes and leaves the rest of the buffer alone. With lo
    // 0x11223344 and count 2 the output is 44 33.
    for (uint32_t i = 0; i < count && i < 8; i++)
        out[i] = (uint8_t)(v >> (8 * i));
}

void wlan_pmf_key_event(wlan_pmf_key_ctx *ctx, uint32_t event)
{
    if (ctx == nullptr || event != WLAN_PMF_KEY_EVT_INSTALLED || ctx->key == nullptr)
        return;
    ctx->key->installed = 1;
    ctx->key->pending[0] = 0;
    ctx->key->pending[1] = 0;
}
