/*
 * The channel builders (see tcmd_chan.h).
 */
#include "ftm/tcmd_chan.h"

#include <cstring>

#include "platform/log/wlan_log.h"

#define TCMD_LOG_MODULE 6u
#define TCMD_LOG_INFO 1u
#define TCMD_LOG_ERR 3u

// The builders read these settings at each call, so a change applies to the next channel built and
// not to those already filled in.
tcmd_board_caps tcmdBoardCaps = {1, 0, 0, 1, 0x3};

namespace {

// The mode that marks a channel as unusable. It is also stored in the uint8_t entries of the mode
// table, so its value must fit in 8 bits.
constexpr uint32_t U = TCMD_PHY_MODE_UNKNOWN;

// Gives each build a cleared record with the requested frequency as both primary and centre. The
// mode starts as unknown, so a path that assigns none leaves the channel marked unusable.
void chan_start(tcmd_channel *c, uint32_t freq, uint32_t freq2)
{
    memset(c, 0, sizeof *c);
    c->mhz = (uint16_t)freq;
    c->band_center_freq1 = (uint16_t)freq;
    c->band_center_freq2 = (uint16_t)freq2;
    c->power = TCMD_CHAN_POWER_WORD;
    c->phy_mode = U;
}

/* The frequency rules both builders share: false for a frequency that
 * breaks them; a 4.9 GHz frequency off the narrow grids sets *zero_mode. */
bool freq_rules(uint32_t freq, uint32_t bw, tcmd_channel *c, bool *zero_mode, bool *is165, uint32_t pktType,
                bool newnode, uint32_t miscFlags)
{
    const uint32_t limit = tcmdBoardCaps.six_ghz ? 7250u : 5925u;
    // Sets the narrow flag when the frequency lies on the raster of that width. At 4920 width 50
    // fits (4920 - 4915 = 5), while width 51 does not (4920 - 4912 = 8). A miss does not fail
    // here; the rules below decide on the result.
    if (bw == 50 || bw == 51) {
        bool on = false;
        if (freq >= 2402 && freq <= 2484)
            on = true;
        else if (freq >= 4912 && freq <= 4987)
            on = (freq - (bw == 51 ? 4912u : 4915u)) % 5 == 0;
        else if (freq >= 5000 && freq <= limit)
            on = (freq - 4920) % 5 == 0;
        if (on)
            c->flags |= bw == 50 ? TCMD_CHAN_F_NARROW_50 : TCMD_CHAN_F_NARROW_51;
    }
    if (freq > limit)
        return false;
    // From 5835 up to the limit there is no raster check.
    if (freq > 5834)
        return true;
    if (freq >= 5000) {
        // 5732 is off the 5 MHz raster (812 leaves 2), so this exception is what lets it pass, and
        // only for the packet-type builder. The excluded types fall through to the raster check
        // and fail. Bits 12 and 13 of miscFlags choose the flag: 0 gives 0x1000, 1 gives 0x2000, 2
        // and 3 give 0x3000.
        if (freq == 5732 && newnode) {
            const bool excluded =
                pktType == 7 || pktType == 11 || pktType == 15 || pktType == 16 || pktType == 17 || pktType == 20;
            if (pktType > 20 || !excluded) {
                WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_get_channel_newNode: 165 MHz frequency %d", freq);
                const uint32_t sel = miscFlags >> 12 & 3u;
                c->flags |= sel == 0 ? 0x1000u : sel == 1 ? 0x2000u : 0x3000u;
                *is165 = true;
                return true;
            }
        }
        return (freq - 4920) % 5 == 0;
    }
    if (freq >= 4900) {
        // Relies on the flags set at the top of this function. Without a narrow flag the frequency
        // is still accepted, but the caller then forces mode 0.
        if ((c->flags & (TCMD_CHAN_F_NARROW_50 | TCMD_CHAN_F_NARROW_51)) == 0)
            *zero_mode = true;
        return true;
    }
    return false;
}

}  // namespace

// Accepts 2412 to 2482 in steps of 5, and 2484 by name because it is off that raster (72 leaves
// 2). So 2437 passes and 2413 does not; the latter then fails in freq_rules as a frequency below
// 4900.
bool tcmd_is_2g(uint32_t freq) { return freq == 2484 || (freq >= 2412 && freq <= 2483 && (freq - 2412) % 5 == 0); }

void tcmd_get_channel(uint32_t freq, uint32_t wlanMode, uint32_t bw, tcmd_channel *c, uint32_t freq2, uint32_t flag)
{
    chan_start(c, freq, freq2);
    struct map {
        uint8_t mode;
        int8_t ofs;
    };
    // Mode and primary-channel offset by wlanMode for 5 GHz and above. At 5210 with wlanMode 8 the
    // mode is 10, the primary is 5180 and the centre stays 5210. The offsets are int8_t and must
    // stay within -128 to 127.
    static const map k_modes[37] = {
        {0, 0},    {4, 0},    {6, -10},  {6, 10},   {U, 0},   {4, 0},   {6, -10}, {6, 10}, {10, -30}, {10, -10},
        {10, 10},  {10, 30},  {14, -10}, {15, -10}, {U, 0},   {U, 0},   {U, 0},   {U, 0},  {U, 0},    {U, 0},
        {U, 0},    {U, 0},    {U, 0},    {U, 0},    {U, 0},   {U, 0},   {U, 0},   {U, 0},  {U, 0},    {15, -70},
        {15, -50}, {15, -30}, {15, -10}, {15, 10},  {15, 30}, {15, 50}, {15, 70},
    };
    if (wlanMode < 37 && k_modes[wlanMode].mode != U) {
        c->phy_mode = k_modes[wlanMode].mode;
        c->mhz = (uint16_t)(freq + k_modes[wlanMode].ofs);
    } else {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "ERROR: tcmd_get_channel: Unknown WLAN mode %d", wlanMode);
    }
    // For 2.4 GHz the mode is replaced but the offset from the first table stays: 2437 with
    // wlanMode 6 gives mode 12 and primary 2427. WlanMode 4 logs an error above and still gets
    // mode 2 here.
    if (tcmd_is_2g(freq)) {
        static const uint8_t k_2g[12] = {1, 5, 7, 7, 2, 11, 12, 12, 13, 13, 13, 13};
        if (wlanMode < 12) {
            c->phy_mode = k_2g[wlanMode];
        } else {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "ERROR: tcmd_get_channel: 2.4G: Unknown WLAN mode %d", wlanMode);
            c->phy_mode = U;
        }
    } else {
        bool zero = false, is165 = false;
        // The check uses the requested frequency, not the shifted primary. A failure overrides the
        // mode found in the table.
        if (!freq_rules(freq, bw, c, &zero, &is165, 0, false, 0)) {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "ERROR: tcmd_get_channel: Invalid frequency %d", freq);
            c->phy_mode = U;
        } else if (zero) {
            c->phy_mode = 0;
        }
    }
    if (flag == 1)
        c->flags |= TCMD_CHAN_F_ARG;
}

namespace {

/* The packet-type builder's PHY mode by packet type, band and WLAN mode. */
uint32_t pkt_mode(uint32_t t, bool g2, uint32_t w)
{
    // These two groups of WLAN modes raise the PHY mode above the packet type's smallest one. For
    // type 1 at 5 GHz, w 5 gives 4, w 6 gives 6 and w 10 gives 10, while type 3 starts at 6. The
    // unknown mode marks a type that the band does not carry. The caller may still replace the
    // result for the wider WLAN modes.
    const bool m67 = w == 6 || w == 7, m811 = w >= 8 && w <= 11;
    switch (t) {
    case 0: return g2 ? (m67 ? 7 : w == 5 ? 5 : 2) : U;
    case 1: return g2 ? (m67 ? 7 : w == 5 ? 5 : 1) : (m811 ? 10 : m67 ? 6 : w == 5 ? 4 : 0);
    case 2: return g2 ? (m67 ? 7 : 5) : (m811 ? 10 : m67 ? 6 : 4);
    case 3: return g2 ? 7 : (m811 ? 10 : 6);
    case 4: return g2 ? (m67 ? 12 : 11) : (m811 ? 10 : m67 ? 9 : 8);
    case 5: return g2 ? 12 : (m811 ? 10 : 9);
    case 6: return g2 ? U : 10;
    case 7: return g2 ? U : 14;
    case 8:
    case 12: return g2 ? (m67 ? 22 : 21) : (m811 ? 18 : m67 ? 17 : 16);
    case 9:
    case 13: return g2 ? 22 : (m811 ? 18 : 17);
    case 10:
    case 14: return g2 ? U : 18;
    case 11:
    case 15: return g2 ? U : 19;
    case 16:
    case 17:
    case 18:
    case 19: return g2 ? U : 20;
    case 20:
    case 21: return g2 ? U : 15;
    case 30:
    case 35: return g2 ? (m67 ? 32 : 31) : (m811 ? 26 : m67 ? 25 : 24);
    case 31:
    case 36: return g2 ? 32 : (m811 ? 26 : 25);
    case 32:
    case 37: return g2 ? U : 26;
    case 33:
    case 38: return g2 ? U : 28;
    case 34:
    case 39: return g2 ? U : 30;
    case 50: return g2 ? (m67 ? 7 : U) : (m811 ? 10 : m67 ? 6 : U);
    case 51: return g2 ? U : (m811 ? 10 : U);
    case 53: return g2 ? U : (w >= 60 && w <= 76 ? 30 : U);
    default: return U;
    }
}

// Distance in MHz from the requested frequency to the primary channel. Codes 29 to 36 run evenly
// from -70 to 70, and 61 to 76 from -150 to 150 in steps of 20, partly as single cases and partly
// by formula. Codes 21 to 28 are worked out by the caller.
int32_t pkt_offset(uint32_t w)
{
    switch (w) {
    case 2:
    case 6:
    case 10:
    case 33:
    case 69: return 10;
    case 3:
    case 7:
    case 9:
    case 12:
    case 13:
    case 32:
    case 60:
    case 68: return -10;
    case 8:
    case 31:
    case 67: return -30;
    case 11:
    case 34:
    case 70: return 30;
    case 14: return -12;
    case 29: return -70;
    case 30: return -50;
    case 35: return 50;
    case 36: return 70;
    case 37: return -72;
    case 38: return -52;
    case 39: return -32;
    case 40: return -12;
    case 41: return 13;
    case 42: return 33;
    case 43: return 53;
    case 44: return 73;
    default:
        // For w 63 this gives -150 + 40 = -110. The cast keeps the sum signed; in unsigned
        // arithmetic a negative offset would become a huge number.
        if (w >= 61 && w <= 66)
            return -150 + 20 * (int32_t)(w - 61);
        if (w >= 71 && w <= 76)
            return 50 + 20 * (int32_t)(w - 71);
        return 0;
    }
}

}  // namespace

void tcmd_get_channel_newNode(uint32_t freq, uint32_t w, uint32_t bw, tcmd_channel *c, uint32_t freq2,
                              uint32_t miscFlags, uint32_t t, uint32_t flag)
{
    chan_start(c, freq, freq2);
    const bool g2 = tcmd_is_2g(freq);
    // These packet types have no mode, so it stays unknown, but the frequencies and flags are
    // filled in all the same.
    if (t > 53 || (t >= 22 && t <= 29) || (t >= 40 && t <= 49) || t == 52) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_get_channel_newNode: Invalid pktType %d", t);
    } else {
        c->phy_mode = pkt_mode(t, g2, w);
        const bool wide = w == 13 || w == 14 || (w >= 29 && w <= 44);
        // Needs a second frequency and a board that allows the combination; otherwise the mode
        // from pkt_mode stands.
        const bool p80 = (w == 12 || (w >= 21 && w <= 28)) && freq2 != 0 && tcmdBoardCaps.bb_80p80_ok;
        const bool m320 = w >= 61 && w <= 76;
        uint32_t m_wide = 0, m_p80 = 0;
        // Each family of packet types has its own pair of modes for the wide and the split case.
        // Type 0 belongs to none, and its zero m_wide skips the replacement. The three groups of
        // WLAN modes do not overlap, so the order of the tests has no effect.
        if ((t >= 1 && t <= 7) || t == 20 || t == 21 || (t >= 50 && t <= 53)) {
            m_wide = 15;
            m_p80 = 14;
        } else if ((t >= 8 && t <= 19) || t == 30) {
            m_wide = 20;
            m_p80 = 19;
        } else if (t >= 31 && t <= 39) {
            m_wide = 28;
            m_p80 = 27;
        }
        if (m_wide != 0) {
            if (wide)
                c->phy_mode = m_wide;
            else if (p80)
                c->phy_mode = m_p80;
            else if (m320)
                c->phy_mode = 30;
        }
    }
    /* Primary-channel offset. */
    if (w >= 21 && w <= 24) {
        c->mhz = (uint16_t)(c->band_center_freq1 - 30 + 20 * (int32_t)(w - 21));
    } else if (w >= 25 && w <= 28) {
        c->band_center_freq1 = (uint16_t)freq2;
        c->band_center_freq2 = (uint16_t)freq;
        c->mhz = (uint16_t)((int32_t)freq2 - 30 + 20 * (int32_t)(w - 25));
    } else {
        c->mhz = (uint16_t)((int32_t)freq + pkt_offset(w));
    }
    // These WLAN modes use one centre, so a second frequency from the caller is discarded.
    if (w == 14 || (w >= 29 && w <= 44))
        c->band_center_freq2 = 0;
    if (!g2) {
        bool zero = false, is165 = false;
        if (!freq_rules(freq, bw, c, &zero, &is165, t, true, miscFlags)) {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_get_channel_newNode: Invalid frequency %d", freq);
            c->phy_mode = U;
        } else if (zero) {
            c->phy_mode = 0;
        }
    }
    if (flag == 1)
        c->flags |= TCMD_CHAN_F_ARG;
    // With bits 14 and 16 both clear the channel is marked home. Bit 16 marks it agile instead,
    // and bit 14 alone gives neither mark.
    if ((miscFlags & ((1u << 14) | (1u << 16))) == 0) {
        c->flags |= TCMD_CHAN_F_HOME;
    } else {
        c->flags &= (uint16_t)~TCMD_CHAN_F_HOME;
        if (miscFlags & (1u << 16))
            c->flags |= TCMD_CHAN_F_AGILE;
    }
    // Checked last, so it covers the mode whichever step above chose it. Mode 30 is not in the
    // list and passes even when the board disables 160 MHz. The copy in m keeps the refused mode
    // for the log.
    const uint32_t m = c->phy_mode;
    const bool is160 = m == 14 || m == 15 || m == 19 || m == 20 || m == 27 || m == 28;
    if (is160 && tcmdBoardCaps.bw160_disabled) {
        WLAN_LOG(TCMD_LOG_MODULE,
                 TCMD_LOG_ERR,
                 "tcmd_get_channel_newNode: 160MHz BW is disabled in BDF, phy_mode set to unknown chan.mhz = %d, "
                 "chan.phy_mode = %d, is_chan_160Mhz = %d, 160MHz_disabled = %d",
                 c->mhz,
                 m,
                 1u,
                 1u);
        c->phy_mode = U;
    }
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_INFO,
             "tcmd_get_channel_newNode: wlanMode %d miscFlags 0x%x chan params: mhz %d freq1 %d freq2 %d phy_mode %d "
             "flags 0x%x ext_flags 0x%x",
             w,
             miscFlags,
             c->mhz,
             c->band_center_freq1,
             c->band_center_freq2,
             c->phy_mode,
             c->flags,
             c->ext_flags);
}
