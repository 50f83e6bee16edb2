/*
 * The CTL engine: the CTL data and its push, the exception list, the
 * per-chain regulatory limits and the CTL limit table.
 */
#include "phy/ctl/phyrf_ctl.h"

#include <cstring>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_util.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "types/wal_channel.h"

// Computes the transmit power limit per chain, in quarter dB, from a CTL block that comes from the
// board image or from a block pushed in fragments. On a channel change the limit table is filled:
// for each cell a rule search gives the regulatory limit, the AFC limits may lower it, and the
// exception list adjusts it. The per-packet path then reads a cell, applies the exception,
// modulation and heavy-clip corrections and lowers the power targets. The factory test takes the
// same rule search and exception lookup with its own request. State lives in g_eng, so the table
// and the heavy-clip offsets must be filled for the current channel before packet limits are asked
// for.
#define CTL_LOG_MODULE 12u
#define CTL_LOG_LEVEL 3u
/* The arena of the push buffer. */
#define CTL_PUSH_ARENA 3u
/* The PHY debug flag that turns the CTL limits off (outside factory test). */
#define CTL_DEBUG_IGNORE_BIT (1u << 17)
/* Firmware modes: mission and factory test. */
#define CTL_FW_MODE_MISSION 0u
#define CTL_FW_MODE_FTM 1u
/* Region whose limits are never applied, and the region group it maps to. */
#define CTL_REGION_UNLIMITED 8u
/* Allowed rule types (bit n = type n), and per 6 GHz power type. */
#define CTL_RULE_TYPES 0x16DAu
#define CTL_RULE_TYPES_PT3 0x1B6Cu
#define CTL_FREQ_6G_FIRST 5921u
/* Block fields of the per-packet lookup. */
#define CTL_NON_HT_OFFSET_AT 15152u
#define CTL_HC_EXC_ADJ_LAST 13u
/* The phy mode without legacy duplicate offsets. */
#define CTL_MODE_NO_DUP_OFFSET 2u
/* Rate flag of NDP rates (heavy clipping takes the block's MCS index). */
#define CTL_RATE_FLAG_NDP (1u << 28)
/* The per-packet lookup's kind that takes an effective bandwidth. */
#define CTL_EBW_KIND 4u
/* Exception adjustments by bandwidth use: 2.4 GHz, and 5/6 GHz per
 * bandwidth index. */
#define CTL_EXC_ADJ_2G_AT 76u
#define CTL_EXC_ADJ_5G_AT 80u

namespace {

// The one engine state behind the functions here: push buffer, limit table, exact-exception flags,
// AFC limits and heavy-clip offsets. Nothing here locks it.
phyrf_ctl_engine g_eng;
/* The modulation limits of the rate families (quarter dB in the low
 * byte): slot 0 unused; legacy OFDM, HT, VHT and later in 5/6 GHz modes;
 * CCK, legacy OFDM, HT, VHT and later in 2.4 GHz modes. */
uint16_t g_mod_limit[8];

// Reads byte by byte, low byte first, so p needs no alignment.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint32_t rd32(const uint8_t *p) { return (uint32_t)rd16(p) | (uint32_t)rd16(p + 2) << 16; }

struct range {
    uint16_t lo, hi; /* lower edge included, upper excluded */
};
/* Sub-bands (the last eight repeat the four 6 GHz ranges twice). */
constexpr range k_sub_band[PHYRF_CTL_SUB_BANDS] = {
    {2400, 2483},
    {5150, 5250},
    {5250, 5350},
    {5470, 5725},
    {5725, 5895},
    {5925, 6425},
    {6425, 6525},
    {6525, 6875},
    {6875, 7125},
    {5925, 6425},
    {6425, 6525},
    {6525, 6875},
    {6875, 7125},
    {5925, 6425},
    {6425, 6525},
    {6525, 6875},
    {6875, 7125},
};
/* Frequency ranges of the regulatory rules by id. */
constexpr range k_rule_range[] = {
    {5150, 5250},
    {5250, 5350},
    {5470, 5725},
    {5725, 5850},
    {5850, 5895},
    {5925, 6425},
    {6425, 6525},
    {6525, 6875},
    {6875, 7125},
    {5925, 7125},
    {2400, 2483},
};
constexpr uint32_t k_rule_ranges = sizeof k_rule_range / sizeof k_rule_range[0];
/* The range id whose rules alone serve the special frequencies of region
 * group 0. */
constexpr uint32_t k_special_range = 4;
constexpr uint16_t k_special_freq[] = {5815, 5835, 5845, 5855};
/* Rule types per 6 GHz power type. */
constexpr uint16_t k_pt_types[PHYRF_CTL_POWER_TYPES] = {0x1C00, 0x380, 0x70, 0x300};

// One row per OCB id. bw holds quarter-dB terms that turn a PSD into a power over the width; the
// first agrees with 40 * log10 of the width in MHz: id 0 has 133 / 8 = 16.6 MHz, hence 49.
struct ocb_info {
    uint16_t ocb; /* 1/8 MHz */
    uint8_t cls;  /* bandwidth class */
    uint8_t at;   /* lookup: 0 primary, 1 primary 40, 2 primary 80, 3 primary 160, 4 channel centre */
    uint8_t bw[3];
};
constexpr ocb_info k_ocb[PHYRF_CTL_OCB_IDS] = {
    {133, 0, 0, {49, 61, 150}},    {142, 0, 0, {50, 62, 151}},    {153, 0, 0, {51, 63, 152}},
    {287, 1, 1, {62, 74, 163}},    {306, 1, 1, {63, 75, 164}},    {607, 2, 2, {75, 87, 176}},
    {626, 2, 2, {76, 88, 177}},    {1259, 3, 3, {88, 100, 189}},  {1259, 3, 3, {88, 100, 189}},
    {2546, 4, 4, {100, 112, 201}}, {136, 0, 0, {49, 61, 150}},    {130, 0, 0, {48, 60, 149}},
    {130, 0, 0, {48, 60, 149}},    {287, 1, 1, {62, 74, 163}},    {16, 0, 4, {12, 24, 113}},
    {32, 0, 4, {24, 36, 125}},     {66, 0, 4, {37, 49, 138}},     {140, 0, 0, {50, 62, 151}},
    {285, 1, 1, {62, 74, 163}},    {605, 2, 2, {75, 87, 176}},    {1259, 3, 3, {88, 100, 189}},
    {1906, 4, 4, {95, 107, 196}},  {2546, 4, 4, {100, 112, 201}}, {469, 2, 4, {71, 83, 172}},
    {1102, 3, 4, {86, 98, 186}},   {2228, 4, 4, {98, 110, 199}},  {1909, 4, 4, {95, 107, 196}},
    {1591, 4, 4, {92, 104, 193}},
};
/* Array gain (quarter dB) by antennas and streams. */
constexpr uint8_t k_array_gain[9][9] = {
    {},
    {},
    {0, 12},
    {0, 19, 7},
    {0, 24, 12, 5},
    {0, 28, 16, 9, 4},
    {0, 31, 19, 12, 7, 3},
    {0, 34, 22, 15, 10, 6, 3},
    {0, 36, 24, 17, 12, 8, 5, 2},
};

/* The 6 GHz power type in force (kept by the AFC power control). */
uint32_t power_type_6g(void) { return g_phyrf_power_type6G % PHYRF_CTL_POWER_TYPES; }

/* The standard-power types whose limits the AFC response bounds. */
bool sp_type(uint32_t pt) { return pt == 1 || pt == 3; }

/* Widths (MHz) of the reduced-width ids 23-27 whose AFC EIRP comes from
 * the PSD of their class. */
constexpr uint16_t k_reduced_width[5] = {60, 140, 280, 240, 200};

/* Extended array-gain caps: an enable byte, caps per set, sub-band and
 * streams for 4, 3 and 2 antennas, and the region maps of the two sets. */
constexpr uint32_t k_ext_cap_map0 = 163, k_ext_cap_map1 = 164;
constexpr int32_t k_ext_cap_lo = -48, k_ext_cap_hi = 52;

/* The extended cap of (antennas, set, sub-band, streams): 127 for another
 * antenna count, a stream count outside the antennas' or a cap outside
 * -48..52. */
int32_t ext_cap(const uint8_t *blk, uint32_t nant, uint32_t set, uint32_t sb, uint32_t nss)
{
    // The three areas pack without overlap: 4 antennas end at 36 + 32 + 3 = 71, 3 antennas run
    // from 72 to 125, 2 antennas from 126 to 161. Three antennas, set 1, sub-band 2 and one stream
    // give 72 + 27 + 6 + 1 = 106. Equal antenna and stream counts have no slot, as their array
    // gain is 0.
    uint32_t at;
    if (nant == 4 && nss < 4)
        at = 36 * set + 4 * sb + nss;
    else if (nant == 3 && nss < 3)
        at = 72 + 27 * set + 3 * sb + nss;
    else if (nant == 2 && nss < 2)
        at = 126 + 18 * set + 2 * sb + nss;
    else
        return PHYRF_CTL_INVALID;
    // Keeps the read short of the two region map bytes that follow the caps.
    if (at >= k_ext_cap_map0)
        return PHYRF_CTL_INVALID;
    const int32_t v = (int8_t)blk[PHYRF_CTL_EXT_CAPS_AT + at];
    return v < k_ext_cap_lo || v > k_ext_cap_hi ? PHYRF_CTL_INVALID : v;
}

// Index of the sub-band holding f, for the per-sub-band bytes of the block. A frequency in none of
// them answers 0, the same as 2.4 GHz; phyrf_ctl_FindSubBand tells the two cases apart.
uint32_t sub_band_of(uint32_t f)
{
    for (uint32_t i = 0; i < PHYRF_CTL_BLOCK_SUB_BANDS; i++)
        if (f >= k_sub_band[i].lo && f < k_sub_band[i].hi)
            return i;
    return 0;
}

bool is_6g(uint32_t f) { return f >= CTL_FREQ_6G_FIRST; }

// Entry layout: byte 0 region group, byte 1 CTL group with the 6 GHz power type above bit 4, bytes
// 2 and 3 a frequency or a sub-band id, byte 4 the signed value. A value of 0 marks the entry
// free. The index is not checked here, so callers bound it first.
uint8_t *exception_at(uint8_t *blk, uint32_t i)
{
    return blk + PHYRF_CTL_EXCEPTIONS_AT + PHYRF_CTL_EXCEPTION_BYTES * i;
}

/* The bandwidth class of the widest mode of phy_mode. */
uint32_t max_class(uint32_t mode)
{
    // Classes are tested from the widest down, so a mode that belongs to several classes takes the
    // widest.
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, mode))
        return 4;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, mode) || phyrf_bdf_ModeIn(PHYRF_BDF_MC_80_80, mode))
        return 3;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, mode))
        return 2;
    if (phyrf_bdf_ModeIn(PHYRF_BDF_MC_40, mode))
        return 1;
    return 0;
}

/* The centre of the 20 << cls MHz sub-channel holding the primary. */
uint32_t primary_centre(const wal_channel &c, uint32_t cls)
{
    // The channel is cut into slices of the asked width from its lower edge. With an 80 MHz
    // channel centred on 5210 and primary 5220, class 1 gives low = 5170, slice (5220 - 5170) / 40
    // = 1 and centre 5170 + 40 + 20 = 5230.
    const uint32_t width = 20u << cls, centre = c.band_center_freq1 != 0 ? c.band_center_freq1 : c.mhz;
    const uint32_t total = 20u << max_class(c.phy_mode);
    // A class as wide as the channel has the channel's own centre. A primary below the channel's
    // lower edge also takes it, since the unsigned c.mhz - low would wrap.
    if (cls >= max_class(c.phy_mode) || c.mhz + total / 2 < centre)
        return centre;
    const uint32_t low = centre - total / 2;
    if (c.mhz < low)
        return centre;
    return low + (c.mhz - low) / width * width + width / 2;
}

// Adds array gain to the antenna gain gant by the rule's kind. Kind 1 adds the table gain up to
// cap; kind 2 adds half of it, at most 12 and at most cap, for more than 4 antennas below 36 MHz;
// other cases add nothing. With gant 8, 4 antennas and 1 stream, kind 1 gives 8 + 24 = 32, or 28
// under a cap of 20.
int32_t calc_array_gain(int32_t gant, uint32_t nant, uint32_t nss, uint32_t b_mhz, uint32_t kind, int32_t cap)
{
    const int32_t ag = nant < 9 && nss < 9 ? k_array_gain[nant][nss] : 0;
    if (kind == 1)
        return (int8_t)(gant + (cap < ag ? cap : ag));
    if (kind == 2 && nant > 4 && b_mhz < 36) {
        int32_t half = ag >> 1;
        if (half > 12)
            half = 12;
        if (half > cap)
            half = cap;
        return (int8_t)(gant + half);
    }
    return (int8_t)gant;
}

}  // namespace

// Gives callers the live state, not a copy: writes through the pointer take effect on the next
// lookup.
phyrf_ctl_engine *phyrf_ctl_engine_get(void) { return &g_eng; }

namespace {

/* The limit table holds no limit and the AFC limits none from the start of
 * day until the first computation. */
struct start_of_day {
    // g_eng and g_mod_limit are defined earlier in this translation unit, so they are initialised
    // before this constructor writes to them.
    start_of_day() { phyrf_ctl_forget(); }
} g_start_of_day;

}  // namespace

// Returns the engine to its start-of-day state. The push buffer pointer is cleared along with the
// rest, so the board image's block serves again and the next push allocates a buffer.
void phyrf_ctl_forget(void)
{
    memset(&g_eng, 0, sizeof g_eng);
    // The sentinels go in after the memset because 0 is a real limit: a zeroed table would hold
    // the power at 0 dB instead of leaving it unlimited.
    phyrf_ctl_FillNoLimit();
    for (auto &a : g_eng.afc)
        for (uint32_t c = 0; c < PHYRF_CTL_AFC_CLASSES; c++)
            a.psd[c] = PHYRF_CTL_AFC_NO_PSD, a.eirp[c] = PHYRF_CTL_AFC_NO_EIRP;
    // 255 stands for no set chosen yet; a rule computation with extended caps enabled stores 0 or
    // 1.
    g_eng.ext_cap_set = 255;
    phyrf_ctl_SetModulationLimits(PHYRF_CTL_MOD_LIMIT_NONE);
}

// Stores the AFC limits per bandwidth class for the home (1) or the other (0) channel. A null
// array stores the "absent" values, and a non-null one must hold PHYRF_CTL_AFC_CLASSES entries.
// The limits act on the table at its next computation, not at once.
void phyrf_ctl_SetAfcLimits(uint32_t home, uint32_t valid, const int16_t *psd, const int16_t *eirp)
{
    phyrf_ctl_engine::afc_limits &a = g_eng.afc[home & 1u];
    // Just the value 1 counts as valid; other non-zero values are stored as 0.
    a.valid = valid == 1 ? 1u : 0u;
    for (uint32_t c = 0; c < PHYRF_CTL_AFC_CLASSES; c++) {
        a.psd[c] = psd != nullptr ? psd[c] : (int16_t)PHYRF_CTL_AFC_NO_PSD;
        a.eirp[c] = eirp != nullptr ? eirp[c] : (int16_t)PHYRF_CTL_AFC_NO_EIRP;
    }
}

// Complement of the XOR of the little-endian 16-bit words from PHYRF_CTL_CHECKED_FROM to the
// block's end. Words 0x1234 and 0x00FF give 0x12CB, complemented 0xED34.
uint16_t phyrf_ctl_BlockChecksum(const uint8_t *blk)
{
    uint16_t x = 0;
    for (uint32_t at = PHYRF_CTL_CHECKED_FROM; at + 1 < PHYRF_CTL_BLOCK_BYTES; at += 2)
        x ^= rd16(blk + at);
    return (uint16_t)~x;
}

// Picks the block that serves now: the pushed one once its checksum matched, else the board
// image's. The answer can change with a push, so callers fetch it anew at each use and test it for
// null.
uint8_t *phyrf_ctl_GetCtlData(void)
{
    if (g_eng.push_active == 1 && g_eng.push_buf != nullptr)
        return g_eng.push_buf;
    return phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, PHYRF_CTL_BLOCK_AT, PHYRF_CTL_BLOCK_BYTES);
}

// Takes one fragment of a pushed CTL block: header first, then data placed by sequence number. The
// state stays in progress between fragments, which makes phyrf_ctl_ComputeCtlPowerTable skip its
// work. The fragment with the end flag triggers the checksum test, and a match switches
// phyrf_ctl_GetCtlData to the pushed block.
void phyrf_ctl_SetCtlTable(uint32_t len, const uint8_t *frag)
{
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB:: phyId %d \n", 0u);
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_BLOB:: SetCtlTable halphy api called. Access to BDF CTL data temporarily disabled.");
    g_eng.push_state = PHYRF_CTL_PUSH_IN_PROGRESS;
    /* A fragment holds its header and at most one fragment's data; the
     * offset and size are tested against the total without wrapping. */
    const bool len_ok =
        frag != nullptr && len >= PHYRF_CTL_FRAG_HEADER && len <= PHYRF_CTL_FRAG_HEADER + PHYRF_CTL_FRAG_DATA;
    // The header words are read after the length test has shown that the header is there: sequence
    // number at byte 4, end flag at 8, total length at 12.
    const uint32_t seq = len_ok ? rd32(frag + 4) : 0, end = len_ok ? rd32(frag + 8) : 0,
                   total = len_ok ? rd32(frag + 12) : 0;
    const uint32_t size = len_ok ? len - PHYRF_CTL_FRAG_HEADER : 0;
    // The product is formed in 64 bits, so a large sequence number cannot wrap to a small offset
    // and pass the test below.
    const uint64_t offset = (uint64_t)seq * PHYRF_CTL_FRAG_DATA;
    // The order matters: offset > total is ruled out first, so total - offset cannot go negative
    // in the last comparison.
    if (!len_ok || offset > total || size > total - offset) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_BLOB::Invalid CTL data size. Access denied to copy this fragment. Please copy CTL blob from "
                 "beginning with right size.");
        g_eng.push_state = PHYRF_CTL_PUSH_IDLE;
        return;
    }
    // The buffer has exactly PHYRF_CTL_BLOCK_BYTES, so this equality turns the bounds checked
    // against total into bounds of the buffer. It must come before the copy.
    if (total != PHYRF_CTL_BLOCK_BYTES) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_BLOB::CTL data size is not same as BDF NvSection. Please copy CTL blob from beginning with "
                 "right size");
        g_eng.push_state = PHYRF_CTL_PUSH_IDLE;
        return;
    }
    // The buffer is allocated at the first accepted fragment and reused by later pushes until
    // phyrf_ctl_forget drops the pointer.
    if (g_eng.push_buf == nullptr) {
        g_eng.push_buf = (uint8_t *)cmnos_allocram(CTL_PUSH_ARENA, PHYRF_CTL_BLOCK_BYTES, 0);
        g_eng.push_allocs++;
        // Zeroed at allocation, so ranges no fragment has filled read as 0.
        memset(g_eng.push_buf, 0, PHYRF_CTL_BLOCK_BYTES);
    }
    /* A fragment after the active block was taken overwrites it: the image's
     * block serves until the new one is complete. */
    g_eng.push_active = 0;
    const uint32_t off = (uint32_t)offset;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_BLOB::Variables:  seq: %d, endflag: %d, totalLen: %d, ctl_ptr: %d",
             seq,
             end,
             total,
             off);
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB:: CTL  DATA push under process at seq %d", seq);
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB:: Size being copied in this iteration: %d", size);
    memcpy(g_eng.push_buf + off, frag + PHYRF_CTL_FRAG_HEADER, size);
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB::Size copied: %d", off + size);
    // More fragments follow: the state stays in progress and the image's block keeps serving.
    if (end == 0)
        return;
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB::CTL DATA push successful. CTL parsing will be allowed.\n");
    const uint8_t *b = g_eng.push_buf;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_BLOB:: version1 %d version2 %d version3 %d \n",
             (uint32_t)b[PHYRF_CTL_VERSION_AT],
             (uint32_t)b[PHYRF_CTL_VERSION_AT + 1],
             (uint32_t)b[PHYRF_CTL_VERSION_AT + 2]);
    // Nothing records which sequence numbers arrived, so this checksum is also what reveals a
    // fragment that was left out.
    const uint16_t sum = phyrf_ctl_BlockChecksum(b), stored = rd16(b + PHYRF_CTL_CHECKSUM_AT);
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB:: checksum_blob %d checksum_cal_data %d\n", stored, sum);
    if (sum == stored) {
        // Done, as opposed to idle, makes the next table computation ignore its cached channel and
        // use the new block.
        g_eng.push_active = 1;
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_BLOB::Checksum matched copying data to BDF memory\n");
        g_eng.push_state = PHYRF_CTL_PUSH_DONE;
    } else {
        g_eng.push_active = 0;
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_BLOB:: checksum mismatched .Hence CTL data is not copied to BDF memory");
        // Back to idle, so table computations resume, with the image's block as their source.
        g_eng.push_state = PHYRF_CTL_PUSH_IDLE;
    }
}

// Maps an OCB id to the CTL group used as key in the exception list; 255 means the id has none in
// the band. In 2.4 GHz, ids 10 to 18 are known: id 13 gives entry 3 of the map, group 8. Outside
// 2.4 GHz the same id 13 gives 255.
uint32_t phyrf_ctl_GetCtlGroupIndex(uint32_t band, uint32_t ocb)
{
    if (band == PHYRF_BDF_BAND_2G) {
        static constexpr uint8_t g2[] = {0, 1, 2, 8, 7, 6, 5, 4, 10};
        return ocb >= 10 && ocb <= 18 ? g2[ocb - 10] : 255u;
    }
    static constexpr uint8_t g5[PHYRF_CTL_OCB_IDS] = {0, 1, 1, 7, 7, 10, 10, 13, 13, 17, 255, 255, 255, 255,
                                                      6, 5, 4, 3, 9, 12, 15, 16, 19, 10, 13,  17,  17,  17};
    return ocb < PHYRF_CTL_OCB_IDS ? g5[ocb] : 255u;
}

/* ---- exceptions ---------------------------------------------------------------------------- */

uint16_t phyrf_ctl_GetCtlExceptionTableSize(void)
{
    uint8_t *blk = phyrf_ctl_GetCtlData();
    uint16_t n = 0;
    // The whole list is walked instead of stopping at the first free entry, because deleting an
    // entry leaves a hole. A missing block counts as 0 entries.
    for (uint32_t i = 0; blk != nullptr && i < PHYRF_CTL_EXCEPTIONS; i++)
        if (exception_at(blk, i)[4] != 0)
            n++;
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE: GetCtlExceptionTableSize No.of Exception Entries %d", n);
    return n;
}

// Reads entry index into the outputs; each pointer may be null. A bad index or a missing block
// gives zeros, which look the same as a free entry.
void phyrf_ctl_GetCtlExceptionParm(uint32_t index, uint8_t *region, uint8_t *group, uint16_t *freq, int8_t *value)
{
    uint8_t *blk = phyrf_ctl_GetCtlData();
    const uint8_t *e = blk != nullptr && index < PHYRF_CTL_EXCEPTIONS ? exception_at(blk, index) : nullptr;
    if (region != nullptr)
        *region = e != nullptr ? e[0] : 0;
    if (group != nullptr)
        *group = e != nullptr ? e[1] : 0;
    if (freq != nullptr)
        *freq = e != nullptr ? rd16(e + 2) : 0;
    if (value != nullptr)
        *value = e != nullptr ? (int8_t)e[4] : 0;
}

// Adds, changes or deletes one exception in the block that serves now. Region, group, frequency
// and value are stored in their low 8, 8, 16 and 8 bits. Returns 0 when done, 1 when there is no
// block or no free entry. The block's index of the list is not updated here, so an indexed lookup
// finds a new entry just when the index already spans it.
uint32_t phyrf_ctl_SetCtlExceptionParm(uint32_t region, uint32_t group, uint32_t freq, int32_t value)
{
    uint8_t *blk = phyrf_ctl_GetCtlData();
    if (blk == nullptr)
        return 1;
    // This combination of four values is a command, not an entry: it clears the whole list.
    if (region == 255 && group == 255 && freq == 255 && value == PHYRF_CTL_INVALID) {
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE SetCtlExceptionParm: Deleting the exception entries");
        memset(exception_at(blk, 0), 0, PHYRF_CTL_EXCEPTIONS * PHYRF_CTL_EXCEPTION_BYTES);
        return 0;
    }
    for (uint32_t i = 0; i < PHYRF_CTL_EXCEPTIONS; i++) {
        uint8_t *e = exception_at(blk, i);
        // Free entries are left out of the comparison, since a cleared entry would otherwise match
        // region 0, group 0, frequency 0.
        if (e[4] != 0 && e[0] == (uint8_t)region && e[1] == (uint8_t)group && rd16(e + 2) == (uint16_t)freq) {
            WLAN_LOG(CTL_LOG_MODULE,
                     CTL_LOG_LEVEL,
                     "CTL_ENGINE SetCtlExceptionParm: Over writing Exsisting exception CTL entries");
            // Value 0 is the mark of a free entry, so setting it deletes: the whole entry is
            // cleared for reuse.
            if ((int8_t)value == 0)
                memset(e, 0, PHYRF_CTL_EXCEPTION_BYTES);
            else
                e[4] = (uint8_t)value;
            return 0;
        }
    }
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE SetCtlExceptionParm: Adding new exception entries");
    // Deleting an entry that does not exist counts as done and uses up no slot.
    if ((int8_t)value == 0)
        return 0;
    for (uint32_t i = 0; i < PHYRF_CTL_EXCEPTIONS; i++) {
        uint8_t *e = exception_at(blk, i);
        // The first hole is taken, so the list is not kept sorted.
        if (e[4] == 0) {
            e[0] = (uint8_t)region;
            e[1] = (uint8_t)group;
            wr16(e + 2, freq);
            e[4] = (uint8_t)value;
            return 0;
        }
    }
    return 1;
}

// Finds the exception for frequency f and an OCB id; 0 means none. An entry for the exact
// frequency wins over sub-band entries and is remembered in g_eng.exact, from which
// phyrf_ctl_GetCtlPwrPerChain decides on further adjustments.
int8_t phyrf_ctl_GetCtlExceptionValue(uint32_t f, uint32_t ocb, uint32_t region, uint32_t home)
{
    uint8_t *blk = phyrf_ctl_GetCtlData();
    const uint32_t band = phyrf_bdf_BandOfFreq(f);
    const uint32_t mode = platform_get_fw_mode();
    /* A factory-test request of its own (not the engine's computation)
     * names the BDF CTL group and the region group itself. */
    const bool direct = mode == CTL_FW_MODE_FTM && g_eng.ftm_direct == 0;
    // A direct request already carries a region group and a CTL group; otherwise the region code
    // and the OCB id are translated first.
    const uint32_t rg = direct ? region : phyrf_bdf_GetCtlRegionGroup(region);
    const uint32_t group = direct ? ocb : phyrf_ctl_GetCtlGroupIndex(band, ocb);
    if (direct)
        home = 1;
    // The last power type has no entries of its own and looks up those of type 1.
    uint32_t pt = power_type_6g() == PHYRF_CTL_POWER_TYPES - 1 ? 1u : power_type_6g();
    int8_t value = 0;
    if (blk == nullptr || group == 255 || rg >= PHYRF_CTL_REGION_GROUPS || (!direct && ocb >= PHYRF_CTL_OCB_IDS))
        return 0;
    uint32_t first = 0, last = 0;
    if (mode == CTL_FW_MODE_FTM) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_ENGINE: GetCtlExceptionValue: Freq = %d, OCB_ID = %d, regDmn =%d",
                 f,
                 ocb,
                 region);
        // The factory test searches the whole list, so entries added by
        // phyrf_ctl_SetCtlExceptionParm are found without help from the index.
        last = PHYRF_CTL_EXCEPTIONS - 1;
    } else if (mode == CTL_FW_MODE_MISSION) {
        uint32_t idx_at, groups;
        if (band == PHYRF_BDF_BAND_2G)
            idx_at = PHYRF_CTL_EXC_INDEX_2G_AT, groups = PHYRF_CTL_EXC_GROUPS_2G;
        else if (band == PHYRF_BDF_BAND_6G)
            idx_at = PHYRF_CTL_EXC_INDEX_6G_AT, groups = PHYRF_CTL_EXC_GROUPS_5G;
        else
            idx_at = PHYRF_CTL_EXC_INDEX_5G_AT, groups = PHYRF_CTL_EXC_GROUPS_5G;
        if (group >= groups)
            return 0;
        // The index holds 4 bytes for each pair of region group and CTL group: first and last
        // entry number, both included, as little-endian words.
        const uint8_t *ix = blk + idx_at + 4 * (rg * groups + group);
        first = rd16(ix), last = rd16(ix + 2);
        /* The pushed index is checksummed, not validated: both ends lie in
         * the list. */
        if (first > last || last >= PHYRF_CTL_EXCEPTIONS || exception_at(blk, first)[0] != rg)
            return 0;
    }
    /* Other firmware modes examine entry 0 only. */
    for (uint32_t i = first; i <= last; i++) {
        const uint8_t *e = exception_at(blk, i);
        if (e[0] != rg)
            continue;
        if (direct) {
            // A direct request compares the whole byte, so its group must carry the power-type
            // bits itself.
            if (e[1] != group)
                continue;
        } else {
            // The low five bits are the group, and bits 5 and 6 hold the power type plus 1. Group
            // 10 of power type 1 is stored as (2 << 5) | 10 = 0x4A, which gives 10 and (2 - 1) = 1
            // here.
            if ((e[1] & 0x1Fu) != group)
                continue;
            if (band == PHYRF_BDF_BAND_6G && ((e[1] >> 5) & 3u) - 1u != pt)
                continue;
        }
        const uint32_t field = rd16(e + 2);
        // An exact frequency ends the search and overrides a sub-band value found before it.
        if (field == f) {
            value = (int8_t)e[4];
            if (ocb < PHYRF_CTL_OCB_IDS)
                g_eng.exact[home & 1u][ocb] = 1;
            break;
        }
        // Small numbers in the field are sub-band ids, not frequencies: 3 covers 5470 up to but
        // not including 5725. The search goes on after such a match, so an exact entry further
        // down can still win, as can a later sub-band entry.
        if (field < PHYRF_CTL_SUB_BANDS && f >= k_sub_band[field].lo && f < k_sub_band[field].hi)
            value = (int8_t)e[4];
    }
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE: Exception Value = %d", (int32_t)value);
    return value;
}

// Exception lookup for a request that states how to read its key, region, group and match kind.
// Unlike phyrf_ctl_GetCtlExceptionValue it leaves g_eng.exact alone, so a query does not alter
// packet limits. status, when given, must have room for two bytes.
int8_t phyrf_ctl_GetCtlExceptionValueBySubband(const phyrf_ctl_exq *q, uint8_t *status)
{
    // Byte 0 is 1 for a refused request and 0 for an accepted one; byte 1 is 1 when the exact
    // frequency matched. An accepted request without a match answers value 0 with status 0, 0.
    uint8_t st[2] = {1, 0};
    int8_t value = 0;
    uint8_t *blk = phyrf_ctl_GetCtlData();
    const bool by_sb = q != nullptr && (q->flags & PHYRF_CTL_EXQ_KEY_IS_SUB_BAND) != 0;
    /* A sub-band key is the request's first byte. */
    const uint32_t key = q == nullptr ? 0u : by_sb ? (uint32_t)(uint16_t)q->key & 0xFFu : (uint32_t)(uint16_t)q->key;
    // The band follows from the sub-band id or from the frequency, and it selects the group map,
    // the index and the power-type bits below.
    uint32_t band = PHYRF_BDF_BAND_2G;
    if (by_sb)
        band = key == 0                                ? PHYRF_BDF_BAND_2G
               : key <= PHYRF_CTL_EXQ_LAST_5G_SUB_BAND ? PHYRF_BDF_BAND_5G
                                                       : PHYRF_BDF_BAND_6G;
    else if (q != nullptr)
        band = phyrf_bdf_BandOfFreq(key);
    // Power types and match kinds past their range are refused. So is a sub-band key whose match
    // kind asks for a frequency, as there is none to compare.
    if (q == nullptr || blk == nullptr || q->match > PHYRF_CTL_EXQ_MATCH_SUB_BAND ||
        q->power_type >= PHYRF_CTL_POWER_TYPES || (by_sb && q->match < PHYRF_CTL_EXQ_MATCH_SUB_BAND)) {
        if (status != nullptr)
            memcpy(status, st, sizeof st);
        return 0;
    }
    uint32_t group = (q->flags & PHYRF_CTL_EXQ_GROUP_GIVEN) != 0 ? q->mode & PHYRF_CTL_GROUP_BITS
                                                                 : phyrf_ctl_GetCtlGroupIndex(band, q->mode);
    if (group == 255) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_ENGINE: GetCtlExceptionValue: Freq/Subband = %d, mode = %d, regDmn =%d. Invalid Mode",
                 key,
                 (uint32_t)q->mode,
                 (uint32_t)q->region);
        if (status != nullptr)
            memcpy(status, st, sizeof st);
        return 0;
    }
    // Keeps the plain group for the index lookup; in 6 GHz, group gets the power-type bits added
    // for comparing with an entry's byte 1.
    const uint32_t ctl_group = group;
    if (band == PHYRF_BDF_BAND_6G) {
        const uint32_t pt = q->power_type == PHYRF_CTL_POWER_TYPES - 1 ? 1u : q->power_type;
        group |= (pt + 1) << PHYRF_CTL_GROUP_PT_SHIFT;
    }
    const uint32_t rg =
        (q->flags & PHYRF_CTL_EXQ_REGION_IS_GROUP) != 0 ? q->region : phyrf_bdf_GetCtlRegionGroup(q->region);
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE: GetCtlExceptionValue: Freq/Subband = %d, ctl_group = %d, ctl_region =%d",
             key,
             group,
             rg);
    st[0] = 0;
    // Without the index the whole list is searched. The same holds for a region group past the
    // index.
    uint32_t first = 0, last = PHYRF_CTL_EXCEPTIONS - 1;
    bool scan = true;
    if ((q->flags & PHYRF_CTL_EXQ_USE_INDEX) != 0 && rg < PHYRF_CTL_REGION_GROUPS) {
        const uint32_t idx_at = band == PHYRF_BDF_BAND_2G   ? PHYRF_CTL_EXC_INDEX_2G_AT
                                : band == PHYRF_BDF_BAND_6G ? PHYRF_CTL_EXC_INDEX_6G_AT
                                                            : PHYRF_CTL_EXC_INDEX_5G_AT;
        const uint32_t groups = band == PHYRF_BDF_BAND_2G ? PHYRF_CTL_EXC_GROUPS_2G : PHYRF_CTL_EXC_GROUPS_5G;
        scan = ctl_group < groups;
        if (scan) {
            const uint8_t *ix = blk + idx_at + 4 * (rg * groups + ctl_group);
            first = rd16(ix), last = rd16(ix + 2);
            // Both ends must lie in the list and in order before first is used to fetch an entry.
            scan = first <= last && last < PHYRF_CTL_EXCEPTIONS;
            // The first entry of an index range must belong to the region group asked for;
            // otherwise the range is not searched and the value stays 0.
            if (scan && exception_at(blk, first)[0] != rg) {
                WLAN_LOG(CTL_LOG_MODULE,
                         CTL_LOG_LEVEL,
                         "CTL_ENGINE: GetCtlExceptionValue: cltRegion for exception entry: %d doesn't match with "
                         "exceptionMgmt value %d",
                         (uint32_t)exception_at(blk, first)[0],
                         rg);
                scan = false;
            }
        }
    }
    for (uint32_t i = first; scan && i <= last; i++) {
        const uint8_t *e = exception_at(blk, i);
        if (e[4] == 0 || e[0] != rg || e[1] != group)
            continue;
        const uint32_t field = rd16(e + 2);
        // An exact match stops the search and is reported in status byte 1.
        if (!by_sb && q->match != PHYRF_CTL_EXQ_MATCH_SUB_BAND && field == key) {
            value = (int8_t)e[4];
            st[1] = 1;
            break;
        }
        // A request for exact matches takes no value from sub-band entries.
        if (q->match == PHYRF_CTL_EXQ_MATCH_EXACT)
            continue;
        // A sub-band key is compared with the entry's id directly; a frequency key must lie in the
        // sub-band the entry names.
        if (by_sb ? field == key
                  : field < PHYRF_CTL_SUB_BANDS && key >= k_sub_band[field].lo && key < k_sub_band[field].hi)
            value = (int8_t)e[4];
    }
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE: Exception Value = %d", (int32_t)value);
    if (status != nullptr)
        memcpy(status, st, sizeof st);
    return value;
}

/* ---- limits -------------------------------------------------------------------------------- */

int32_t phyrf_ctl_GetCtlRegulatoryPower(const phyrf_ctl_req &req)
{
    // Finds the one rule for region group, frequency and rule type, then forms three limits from
    // it: total power, EIRP and PSD. The lowest, less margin and the power split over the
    // antennas, is the limit per chain in quarter dB. Missing data, an unknown OCB id or no unique
    // rule answer PHYRF_CTL_NO_LIMIT.
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    phyrf_ctl_req r = req;
    const uint32_t band = phyrf_bdf_BandOfFreq(r.freq);
    const bool ftm = platform_get_fw_mode() == CTL_FW_MODE_FTM;
    // A power type out of range becomes 0, which keeps k_pt_types within bounds.
    uint32_t pt = r.power_type < PHYRF_CTL_POWER_TYPES ? r.power_type : 0u;
    /* The factory test's PHY option replaces the power type. */
    if ((phyrf_reset_GetDebugConfig()->flags & PHYRF_DBG_F_CTL_POWER_MODE) != 0) {
        pt = g_eng.ftm_power_mode % PHYRF_CTL_POWER_TYPES;
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "6G CTL powerMode = %d", pt);
    }
    uint32_t rg;
    // ftm_direct is 0 for a request from phyrf_ctl_GetCtlPowerPerRate and 1 once
    // phyrf_ctl_GetCtlCellPower has run in factory-test mode, which passes a real OCB id and
    // region.
    if (ftm && g_eng.ftm_direct == 0) {
        /* A factory-test request passes a packed mode and a region group. */
        const uint32_t packed = req.ocb & 0xFFu, ptb = (packed >> 5) & 3u;
        // Bits 5 and 6 hold the power type plus 1, with 0 meaning none given. Packed 0x4A has ptb
        // 2, so type 1, or type 3 when the request's flag is 1; the low five bits give mode 10.
        if (ptb != 0)
            pt = ptb - 1 == 1 && r.flag == 1 ? 3u : ptb - 1;
        r.ocb = phyrf_ctl_GetFtmOcbId(band, g_eng.ftm_nss, packed & 0x1Fu);
        rg = r.region;
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_ENGINE: ctlGroup = %d, power_type_6g = %d, domainName = %d",
                 packed,
                 pt,
                 r.region);
        /* An override of a reduced width names its id. */
        for (uint32_t id = 23; g_eng.ftm_ocb_override != 0 && id < PHYRF_CTL_OCB_IDS; id++)
            if (k_ocb[id].ocb == g_eng.ftm_ocb_override)
                r.ocb = id;
    } else {
        rg = phyrf_bdf_GetCtlRegionGroup(r.region);
    }
    if (blk == nullptr || r.ocb >= PHYRF_CTL_OCB_IDS)
        return PHYRF_CTL_NO_LIMIT;
    const uint32_t types = pt == 3 ? CTL_RULE_TYPES_PT3 : CTL_RULE_TYPES;
    // The listed frequencies get their own range test in region group 0. 5815 would fit the range
    // 5725 to 5850, yet for region group 0 only rules of k_special_range count.
    bool special = false;
    for (uint16_t s : k_special_freq)
        special = special || (rg == 0 && r.freq == s);
    /* Rule search: exactly one rule must match. */
    uint32_t matches = 0, pr_index = 0, ag_index = 0;
    // Turns true after the first rule of an allowed type, whatever its region. A special frequency
    // accepts a rule only after that, so the order of rules in the block matters.
    bool allowed_before = false;
    for (uint32_t i = 0; i < PHYRF_CTL_REG_RULES; i++) {
        const uint8_t *e = blk + PHYRF_CTL_REG_RULES_AT + PHYRF_CTL_REG_RULE_BYTES * i;
        const uint32_t id = e[0] >> 4, type = e[0] & 0xFu;
        // A rule type must be in the general mask and, in 6 GHz, also in the mask of the power
        // type.
        const bool type_ok =
            ((types >> type) & 1u) != 0 && (band != PHYRF_BDF_BAND_6G || ((k_pt_types[pt] >> type) & 1u) != 0);
        bool freq_ok;
        if (special)
            freq_ok = id == k_special_range && allowed_before;
        else
            freq_ok = id < k_rule_ranges && r.freq >= k_rule_range[id].lo && r.freq < k_rule_range[id].hi;
        if ((int8_t)e[1] == (int32_t)rg && freq_ok && type_ok) {
            // The search does not stop at a match, because a second one must be noticed: two
            // matching rules are treated like none.
            matches++;
            pr_index = e[2];
            ag_index = e[3];
        }
        if (((types >> type) & 1u) != 0)
            allowed_before = true;
    }
    /* Power-rule and array-gain indices of a rule index their tables. */
    if (matches != 1 || pr_index >= PHYRF_CTL_POWER_RULES || ag_index >= PHYRF_CTL_AG_RULES) {
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE: Rule NOT FOUND!\n");
        return PHYRF_CTL_NO_LIMIT;
    }
    const uint8_t *pr = blk + PHYRF_CTL_POWER_RULES_AT + PHYRF_CTL_POWER_RULE_BYTES * pr_index;
    const uint8_t *ag = blk + PHYRF_CTL_AG_RULES_AT + PHYRF_CTL_AG_RULE_BYTES * ag_index;
    int32_t margin = (int8_t)blk[PHYRF_CTL_MARGIN_AT + (band == PHYRF_BDF_BAND_2G   ? 0
                                                        : band == PHYRF_BDF_BAND_5G ? 1
                                                                                    : 2)];
    // The margin is trusted within 12 quarter dB, that is 3 dB, either way; outside that it counts
    // as 0.
    if (margin < -12 || margin > 12)
        margin = 0;
    const uint32_t sb = sub_band_of(r.freq);
    // The antenna gain is a signed byte in quarter dB, held to -15 dB up to 24 dB.
    int32_t gant = (int8_t)blk[PHYRF_CTL_ANT_GAIN_AT + sb];
    gant = gant < -60 ? -60 : gant > 96 ? 96 : gant;
    // Held to 8 because both index k_array_gain, which has nine rows and columns, and g_eng.cap.
    const uint32_t nant = r.nant < 9 ? r.nant : 8u, nss = r.nss < 9 ? r.nss : 8u;
    // PHYRF_CTL_INVALID lies above every gain in the table, so without a cap the table gain passes
    // through unchanged.
    int32_t cap = PHYRF_CTL_INVALID;
    const uint8_t *ext = blk + PHYRF_CTL_EXT_CAPS_AT;
    if (ext[0] != 0) {
        /* Extended caps: set 1 only for a region group in map 1 and not
         * in map 0 (groups past the maps' bits take set 0). */
        const uint32_t bit = rg < 8 ? 1u << rg : 0u;
        const uint32_t set = (ext[k_ext_cap_map0] & bit) == 0 && (ext[k_ext_cap_map1] & bit) != 0 ? 1u : 0u;
        cap = ext_cap(blk, nant, set, sb, nss);
        g_eng.ext_cap_set = (uint8_t)set;
        g_eng.ext_cap_sub_band = (uint8_t)sb;
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_ENGINE: arrayGainCapExt2 Enabled Array Gain Cap %d Nss %d Nant %d ctlRegionGrp %d regDmn %d",
                 cap,
                 nss,
                 nant,
                 rg,
                 r.region);
    } else if (nss == 1 && nant > 1 && rg <= 1) {
        // Without extended caps, a cap applies to one stream on several antennas, from the
        // sub-band list of region group 0 or 1. Values outside 10 to 52 mean no cap.
        cap = blk[(rg == 0 ? PHYRF_CTL_FCC_CAP_AT : PHYRF_CTL_ETSI_CAP_AT) + sb];
        if (cap < 10 || cap > 52)
            cap = PHYRF_CTL_INVALID;
        WLAN_LOG(
            CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE: arrayGAinCap for NSS >Nant %d Nss %d Nant %d", cap, nss, nant);
    }
    // Recorded by antennas and streams; phyrf_ctl_ComputeCtlPowerTable refills the array with
    // "invalid" before each computation.
    g_eng.cap[nant][nss] = (int8_t)cap;
    /* The rule's PSD (dB, with its bandwidth column) and EIRP (dB). */
    const ocb_info &o = k_ocb[r.ocb];
    bool has_psd = true;
    int32_t psd_db = 0, column = o.bw[0];
    // 129 marks a rule with one PSD per bandwidth class, from byte 6 on, and byte 5 for ids 14 to
    // 16. Otherwise byte 3 is the PSD and byte 4, from 1 to 3, picks the width column. Any other
    // byte 4 means that the rule has no PSD limit.
    if (pr[3] == 129)
        psd_db = (int8_t)pr[r.ocb >= 14 && r.ocb <= 16 ? 5u : 6u + o.cls];
    else if (pr[4] >= 1 && pr[4] <= 3)
        psd_db = (int8_t)pr[3], column = o.bw[pr[4] - 1];
    else
        has_psd = false;
    // 255 in the EIRP byte means the rule sets none.
    bool has_eirp = pr[1] != 255;
    int32_t eirp_db = pr[1];
    /* 6 GHz standard power with a valid AFC payload: the AFC limits of the
     * OCB's bandwidth class bound the rule's PSD and EIRP.  Each AFC value lowers its limit only
     * (an AFC PSD above the rule's never raises it), and an absent AFC PSD
     * leaves the EIRP as the AFC's only limit. */
    if (band == PHYRF_BDF_BAND_6G && platform_get_fw_mode() != CTL_FW_MODE_FTM && sp_type(pt) &&
        g_eng.afc[r.home & 1u].valid == 1 && g_AFC_payload_status > 0) {
        const phyrf_ctl_engine::afc_limits &a = g_eng.afc[r.home & 1u];
        int32_t apsd = PHYRF_CTL_AFC_NO_PSD, aeirp = PHYRF_CTL_AFC_NO_EIRP;
        bool fetch = true;
        // The home channel takes the AFC limits stored per bandwidth class. Another channel has a
        // value for class 0 alone, asked for by frequency; wider classes there keep the "absent"
        // values and so the rule's own limits.
        if (r.home != 0) {
            apsd = a.psd[o.cls];
            aeirp = a.eirp[o.cls];
            if (r.ocb >= 23 && r.ocb <= 27) {
                // For a reduced width, the class's stored EIRP belongs to the full width, so the
                // EIRP is derived again from the PSD and the narrower width, held to
                // PHYRF_CTL_AFC_EIRP_CAP.
                if (apsd != PHYRF_CTL_AFC_NO_PSD) {
                    const int32_t e = apsd + phyrf_afc_TenLog10Bw(k_reduced_width[r.ocb - 23]) / 10;
                    aeirp = e < PHYRF_CTL_AFC_EIRP_CAP ? e : PHYRF_CTL_AFC_EIRP_CAP;
                } else if (aeirp == PHYRF_CTL_AFC_NO_EIRP) {
                    WLAN_LOG(CTL_LOG_MODULE,
                             CTL_LOG_LEVEL,
                             "AFC_CTL :: unsupported OCB index %d for given BwTypesBwId %d so "
                             "g_OOBE_PSD[phyId][BwIndex] %d, g_OOBE_EIRP[phyId][BwIndex] %d will be invalid hence "
                             "Skipping OOBE fetch",
                             r.ocb,
                             (uint32_t)o.cls,
                             apsd,
                             aeirp);
                    fetch = false;
                }
            }
        } else if (o.cls == 0) {
            aeirp = phyrf_afc_GetEirpForBw(r.freq, 0);
            // A 20 MHz channel's PSD is its EIRP less 13 dB, as 10 * log10(20) = 13: an EIRP of 36
            // gives 23.
            apsd = aeirp != PHYRF_CTL_AFC_NO_EIRP ? aeirp - 13 : PHYRF_CTL_AFC_NO_PSD;
        }
        // Cleared first, so a mark from an earlier computation cannot outlive the limit it stood
        // for.
        g_eng.afc_override[r.home & 1u][r.ocb] = 0;
        if (fetch) {
            WLAN_LOG(CTL_LOG_MODULE,
                     CTL_LOG_LEVEL,
                     "AFC_CTL OOBE_fetch bHomeChan %d, mode %d, *afc_psd_limit_dbm %d, *afc_eirp_limit_dbm %d",
                     r.home,
                     pt,
                     apsd,
                     aeirp);
            // An AFC value counts if it is present and either below the rule's or the rule has
            // none.
            const bool psd_lower = apsd != PHYRF_CTL_AFC_NO_PSD && (!has_psd || apsd < psd_db);
            const bool eirp_lower = aeirp != PHYRF_CTL_AFC_NO_EIRP && (!has_eirp || aeirp < eirp_db);
            if (psd_lower || eirp_lower) {
                // Tells phyrf_ctl_GetCtlPwrPerChain that the AFC limit took over, so it leaves out
                // the bandwidth's exception adjustment.
                g_eng.afc_override[r.home & 1u][r.ocb] = 1;
                WLAN_LOG(CTL_LOG_MODULE,
                         CTL_LOG_LEVEL,
                         "CTL_ENGINE: AFC_CTL -  AFC limit less than reg limt OCB ID %d, psd_limit_dbm %d, "
                         "eirp_limit_dbm %d,isSpCtlFreqExcpAdjDisable[%d][%d][%d] %d",
                         r.ocb,
                         apsd,
                         aeirp,
                         0u,
                         r.home,
                         r.ocb,
                         1u);
            }
            if (psd_lower)
                psd_db = apsd, has_psd = true;
            if (eirp_lower)
                eirp_db = aeirp, has_eirp = true;
        }
    }
    // Converts the PSD from dB to quarter dB and adds the width term. 11 dB with id 0 and its
    // first column gives 44 + 49 = 93, that is 23.25 dB. A missing PSD becomes a limit that is
    // meant to lose each minimum below.
    const int32_t psd_limit = has_psd ? psd_db * 4 + column : PHYRF_CTL_ABSENT_LIMIT;
    // Each array-gain byte holds two kinds: the low nibble with beamforming, the high nibble
    // without.
    const uint32_t shift = r.bf != 0 ? 0 : 4;
    const uint32_t b_mhz = o.ocb / 8u;
    // Bytes 0, 1 and 2 of the array-gain rule set how gain counts against EIRP, total power and
    // PSD, in that order.
    int32_t ag_total = calc_array_gain(gant, nant, nss, b_mhz, (ag[1] >> shift) & 0xFu, cap);
    int32_t ag_psd = calc_array_gain(gant, nant, nss, b_mhz, (ag[2] >> shift) & 0xFu, cap);
    const int32_t ag_eirp = calc_array_gain(gant, nant, nss, b_mhz, (ag[0] >> shift) & 0xFu, cap);
    // The upper five bits of byte 0 are the gain in dB that the rule allows before power must
    // drop. With 6 dB allowed, allow is 24: a gain of 32 leaves 8 to subtract, and a gain of 20
    // leaves 0. EIRP gets no such allowance.
    const int32_t allow = (pr[0] >> 3) * 4;
    if (allow != 0) {
        ag_total = allow < ag_total ? ag_total - allow : 0;
        ag_psd = allow < ag_psd ? ag_psd - allow : 0;
    }
    // A negative gain does not raise the total power limit, whereas it does raise the EIRP limit
    // on the next line.
    const int32_t total = pr[2] == 255 ? PHYRF_CTL_ABSENT_LIMIT : pr[2] * 4 - (ag_total > 0 ? ag_total : 0);
    const int32_t eirp = has_eirp ? eirp_db * 4 - ag_eirp : PHYRF_CTL_ABSENT_LIMIT;
    const int32_t psd = psd_limit - ag_psd;
    int32_t result = total < eirp ? total : eirp;
    if (ftm) {
        /* What decided, for the factory test's outputs. */
        const int32_t deciding = psd < result ? ag_psd : total <= eirp ? ag_total : ag_eirp;
        g_eng.ftm = {gant,
                     margin,
                     deciding,
                     psd < PHYRF_CTL_NO_LIMIT ? psd : PHYRF_CTL_NO_LIMIT,
                     result < PHYRF_CTL_NO_LIMIT ? result : PHYRF_CTL_NO_LIMIT};
    }
    // The margin comes off the lowest of the three limits, so a negative margin raises the result.
    result = (psd < result ? psd : result) - margin;
    // The limit so far covers all antennas together; the one-stream column is 40 * log10 of the
    // antenna count. A 30 dB total with 4 antennas, 8 left to subtract and no margin gives 120 - 8
    // - 24 = 88, or 22 dB per chain.
    if (nant > 1)
        result -= k_array_gain[nant][1];
    return result;
}

// The frequency whose rules and exceptions govern an OCB id: the primary, the centre of the 40, 80
// or 160 MHz slice around it, or the channel's centre. An unknown id takes the primary.
uint32_t phyrf_ctl_lookup_freq(const wal_channel &chan, uint32_t ocb)
{
    if (ocb >= PHYRF_CTL_OCB_IDS)
        return chan.mhz;
    const ocb_info &o = k_ocb[ocb];
    if (o.at == 0)
        return chan.mhz;
    if (o.at == 4)
        return chan.band_center_freq1 != 0 ? chan.band_center_freq1 : chan.mhz;
    return primary_centre(chan, o.at);
}

// One table cell: the regulatory limit less the exception, so a positive exception value lowers
// the power. In factory-test mode it sets ftm_direct, which stays set until
// phyrf_ctl_GetCtlPowerPerRate clears it.
int8_t phyrf_ctl_GetCtlCellPower(uint32_t chains, const wal_channel &chan, uint32_t region, uint32_t ocb, uint32_t nss,
                                 uint32_t bf, uint32_t power_type, uint32_t home)
{
    if ((phyrf_reset_GetDebugConfig()->flags & CTL_DEBUG_IGNORE_BIT) != 0 &&
        platform_get_fw_mode() != CTL_FW_MODE_FTM) {
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "Ignore CTL calculation");
        return PHYRF_CTL_NO_LIMIT;
    }
    if (region == CTL_REGION_UNLIMITED)
        return PHYRF_CTL_NO_LIMIT;
    const uint32_t f = phyrf_ctl_lookup_freq(chan, ocb);
    /* The engine's own computation in factory-test mode derives group and
     * region group itself. */
    if (platform_get_fw_mode() == CTL_FW_MODE_FTM)
        g_eng.ftm_direct = 1;
    const phyrf_ctl_req r = {f, bf, chains, nss, ocb, region, power_type, home & 1u};
    const int32_t limit = phyrf_ctl_GetCtlRegulatoryPower(r);
    const int32_t exc = phyrf_ctl_GetCtlExceptionValue(f, ocb, region, home);
    /* A cell is a signed byte: a limit below its range is its lowest value,
     * never a wrapped (higher) one. */
    const int32_t v = limit - exc;
    if (v < INT8_MIN)
        return INT8_MIN;
    return (int8_t)(v < PHYRF_CTL_NO_LIMIT ? v : PHYRF_CTL_NO_LIMIT);
}

// The cells are signed bytes, so a bytewise memset stores the limit value in each of them.
void phyrf_ctl_FillNoLimit(void) { memset(g_eng.table, PHYRF_CTL_NO_LIMIT, sizeof g_eng.table); }

// Reads a cell with counts that start at 1 and are held to the table's size. An unknown OCB id
// answers 0, which is a limit of 0 dB and not "no limit".
int8_t phyrf_ctl_Cell(uint32_t home, uint32_t power_type, uint32_t chains, uint32_t bf, uint32_t ocb, uint32_t nss)
{
    if (ocb >= PHYRF_CTL_OCB_IDS)
        return 0;
    const uint32_t c = chains < 1 ? 1 : chains > PHYRF_CTL_CHAINS ? PHYRF_CTL_CHAINS : chains;
    const uint32_t s = nss < 1 ? 1 : nss > PHYRF_CTL_STREAMS ? PHYRF_CTL_STREAMS : nss;
    return g_eng.table[home & 1u][power_type % PHYRF_CTL_POWER_TYPES][c - 1][bf & 1u][ocb][s - 1];
}

void phyrf_ctl_ComputeCtlPowerTable(const wal_channel *chan)
{
    if (chan == nullptr)
        return;
    const uint32_t code = phyrf_regulatory_GetCtlValue(chan->mhz);
    // The region is the code above its low four bits, so codes up to 15 would give region 0 and
    // are skipped below.
    const uint32_t region = code >> 4;
    WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL Region %d\n", region);
    if (g_eng.push_state == PHYRF_CTL_PUSH_IN_PROGRESS || code <= 15) {
        WLAN_LOG(
            CTL_LOG_MODULE, CTL_LOG_LEVEL, "SKIPPING CTL_ENGINE CTL_BLOB:: CTL_BLOB_PUSH_IN_PROGRESS regDmn %d", code);
        return;
    }
    // Bit 3 of the channel flags selects the half of the table. phyrf_ctl_GetCtlPwrPerChain
    // derives it the same way, and the two must agree.
    const uint32_t home = (chan->flags >> 3) & 1u;
    const bool six = is_6g(chan->mhz);
    if (six && home == 0 && platform_get_fw_mode() != CTL_FW_MODE_FTM && g_eng.push_state != PHYRF_CTL_PUSH_DONE) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "SKIPPING CTL_ENGINE: bHomeChan %d, pTpcConfig->Set_TPC_Status %d, g_phyrf_power_type6G %d,\n",
                 home,
                 0u,
                 power_type_6g());
        return;
    }
    // A cached channel is skipped in 2.4 and 5 GHz alone: 6 GHz limits also depend on the power
    // type and the AFC response, which the cache does not record. A finished push overrides the
    // cache.
    if (!six && g_eng.cached_mhz[home] == chan->mhz && g_eng.cached_center[home] == chan->band_center_freq1 &&
        g_eng.cached_region != 0 && g_eng.cached_region == region && g_eng.push_state != PHYRF_CTL_PUSH_DONE) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "SKIPPING CTL_ENGINE: current channel-Band centre  = %d, previous channel - Band Centre  = %d Current "
                 "primary channel = %d previous primary channel  = %d g_phyrf_power_type6G %d g_prev_powermode %d\n",
                 (uint32_t)chan->band_center_freq1,
                 (uint32_t)g_eng.cached_center[home],
                 (uint32_t)chan->mhz,
                 (uint32_t)g_eng.cached_mhz[home],
                 power_type_6g(),
                 0u);
        return;
    }
    // Uses up the "done" state, so one completed push forces one computation.
    g_eng.push_state = PHYRF_CTL_PUSH_IDLE;
    g_eng.cached_mhz[home] = chan->mhz;
    g_eng.cached_center[home] = chan->band_center_freq1;
    g_eng.cached_region = (uint8_t)region;
    // Ids the loop below leaves out then read as unlimited instead of keeping the last channel's
    // values.
    memset(g_eng.table[home], PHYRF_CTL_NO_LIMIT, sizeof g_eng.table[home]);
    memset(g_eng.exact[home], 0, sizeof g_eng.exact[home]);
    memset(g_eng.afc_override[home], 0, sizeof g_eng.afc_override[home]);
    // The fill writes the same byte to each cell, which suits the signed bytes stored by the rule
    // search.
    memset(g_eng.cap, PHYRF_CTL_INVALID, sizeof g_eng.cap);
    // Outside 6 GHz the limits go to power type 0, where the per-packet lookup reads them.
    g_eng.calc_power_type = six ? power_type_6g() : 0u;
    g_eng.computations++;
    const uint32_t cls = max_class(chan->phy_mode);
    const bool g2 = !phyrf_bdf_ModeIn(PHYRF_BDF_MC_5G6G, chan->phy_mode);
    uint32_t first = 0, last = PHYRF_CTL_OCB_IDS - 1;
    // Off the home channel just the narrow ids are computed: 10 to 12 in 2.4 GHz modes, 0 and 1 in
    // the others.
    if (home == 0)
        first = g2 ? 10 : 0, last = g2 ? 12 : 1;
    for (uint32_t id = first; id <= last; id++) {
        // Ids of a class wider than the channel cannot be sent on it. An 80 MHz channel (class 2)
        // skips classes 3 and 4.
        if (k_ocb[id].cls > cls || id == 21)
            continue;
        if (g2 ? (id < 10 || id > 18) : (id >= 10 && id <= 13))
            continue;
        // Ids 0, 10 and 11 serve the legacy rates, which phyrf_ctl_RateOcbId assigns to them, and
        // these have one stream.
        const bool single = id == 0 || id == 10 || id == 11;
        // Streams go up to the chain count and beamforming is computed for one or two streams. An
        // id with several streams thus gets 2 cells for one chain and 4 for two chains.
        for (uint32_t chains = 1; chains <= PHYRF_CTL_CHAINS; chains++)
            for (uint32_t nss = 1; nss <= (single ? 1 : chains); nss++)
                for (uint32_t bf = 0; bf <= (nss <= 2 ? 1u : 0u); bf++)
                    g_eng.table[home][g_eng.calc_power_type][chains - 1][bf][id][nss - 1] =
                        phyrf_ctl_GetCtlCellPower(chains, *chan, region, id, nss, bf, g_eng.calc_power_type, home);
    }
}

// Maps a rate index, bandwidth code b and band (g56 non-zero for 5/6 GHz modes) to an OCB id, or
// -1 when there is none, as for rates 92 to 115 in 2.4 GHz modes. Callers must test for -1 before
// indexing a table with it.
int32_t phyrf_ctl_RateOcbId(uint32_t ri, uint32_t b, uint32_t g56)
{
    if (ri <= 11) {
        // A legacy rate with bandwidth code 1 to 4 is a duplicate over the wider channel and takes
        // that width's id.
        if (b >= 1 && b <= 4) {
            static constexpr int8_t dup56[] = {3, 5, 7, 9}, dup2[] = {13, 5, 7, 9};
            return g56 ? dup56[b - 1] : dup2[b - 1];
        }
        return g56 ? 0 : (ri <= 3 ? 10 : 11);
    }
    if ((ri >= 12 && ri <= 27) || (ri >= 44 && ri <= 67))
        return g56 ? 1 : 12;
    if ((ri >= 28 && ri <= 43) || (ri >= 68 && ri <= 91))
        return g56 ? 3 : 13;
    if (ri >= 92 && ri <= 115)
        return g56 ? 5 : -1;
    if (ri >= 116 && ri <= 139)
        return 7;
    if ((ri >= 140 && ri <= 167) || (ri >= 252 && ri <= 283))
        return g56 ? 2 : 12;
    if ((ri >= 168 && ri <= 195) || (ri >= 284 && ri <= 315))
        return g56 ? 4 : 13;
    if ((ri >= 196 && ri <= 223) || (ri >= 316 && ri <= 347))
        return g56 ? 6 : -1;
    if ((ri >= 224 && ri <= 251) || (ri >= 348 && ri <= 379))
        return 8;
    if (ri >= 380 && ri <= 411)
        return 9;
    if (ri >= 412 && ri <= 459)
        return 14 + (int32_t)((ri - 412) / 16);
    if (ri >= 460 && ri <= 475) {
        static constexpr int8_t pb[] = {18, 19, 20, 22};
        // For these rates the bandwidth code picks the id, and a code outside 1 to 4 gives 17.
        return b >= 1 && b <= 4 ? pb[b - 1] : 17;
    }
    return -1;
}

namespace {

/* The heavy-clip layout of the block per band index (5, 2.4, 6 GHz): the
 * start and end indexes per bandwidth, the channel index map and its
 * size, the offset words of region 0 and the distance to region 1. */
struct hc_layout {
    // classes is the number of bandwidth classes the band has. map_n bounds the index into the
    // channel map, and region_stride is twice map_n, as each map entry has one 16-bit word per
    // region.
    uint16_t start_at, end_at, map_at, map_n, words_at, region_stride, classes;
};
// The areas follow one another, which helps to check an edit: in the first row 14681 + 5 = 14686,
// 14723 + 39 = 14762 is the third row's map, and 14880 + 2 * 78 = 15036 is its word area.
constexpr hc_layout k_hc[PHYRF_CTL_HC_BANDS] = {
    {14681, 14686, 14723, 39, 14880, 78, 5},
    {14677, 14679, 14701, 22, 14792, 44, 2},
    {14691, 14696, 14762, 29, 15036, 58, 5},
};
constexpr uint32_t k_hc_region_map_at = 14666, k_hc_mcs_map_at = 14668, k_hc_ndp_mcs_at = 14676;
/* Board heavy-clip configuration per band index: per-MCS mask, packet
 * type mask, stream threshold (band-section offsets). */
constexpr uint16_t k_hc_cfg_at[PHYRF_CTL_HC_BANDS] = {36850, 12124, 46258};
constexpr uint32_t k_hc_debug_bit = 1u << 9;

/* The offset of MCS group g of bandwidth class k at channel index ch:
 * the entry of the map between the class's start and end indexes (both
 * checked against the map) that names ch. */
void set_band_offset(const uint8_t *blk, uint32_t band, uint32_t k, uint32_t ch, uint32_t g, uint32_t m, uint32_t r)
{
    const hc_layout &l = k_hc[band];
    const uint32_t start = blk[l.start_at + k], end = blk[l.end_at + k];
    // The stored end is included, and the map size stops the loop if the block names an end past
    // it. When no entry names the channel, the offset stays at the 0 set by the caller.
    for (uint32_t i = start; i <= end && i < l.map_n; i++)
        if (blk[l.map_at + i] == ch) {
            // A word holds four offsets of 4 bits, one per MCS group: 0x4321 gives 3 for group 2.
            const uint32_t word = rd16(blk + l.words_at + l.region_stride * r + 2 * i);
            g_eng.hc[band][k][m] = (uint8_t)((word >> (4 * g)) & 0xFu);
            return;
        }
}

}  // namespace

// Answers 1 when the board has heavy clipping configured for the channel's band. All three
// settings must be non-zero: a single zero one turns the answer to 0.
uint32_t phyrf_ctl_GetHeavyClipConfig(const wal_channel &chan)
{
    const uint32_t band = phyrf_bdf_BandOfFreq(chan.mhz);
    if (band >= PHYRF_CTL_HC_BANDS)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t at = k_hc_cfg_at[band];
    const uint32_t per_mcs = phyrf_bdf_rd16(v, band, at), pkt = phyrf_bdf_rd16(v, band, at + 2),
                   nss = phyrf_bdf_rd8(v, band, at + 4);
    if ((phyrf_reset_GetDebugConfig()->flags & k_hc_debug_bit) != 0)
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "HC: band: %d, chan %d, perMcs %x, pkttype %x, Nssthr %d",
                 band,
                 (uint32_t)chan.mhz,
                 per_mcs,
                 pkt,
                 nss);
    return per_mcs != 0 && pkt != 0 && nss != 0 ? 1u : 0u;
}

// Fills g_eng.hc for the channel's band by bandwidth class and MCS. phyrf_ctl_GetCtlPwrPerChain
// subtracts these offsets, so this must run for a new channel before its packets are limited.
void phyrf_ctl_SetHeavyClipOffset(const wal_channel &chan, uint32_t rg, uint32_t power_mode)
{
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    const uint32_t band = phyrf_bdf_BandOfFreq(chan.mhz);
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "HC DEBUG: SetHeavyClipOffset chan->mhz = %d, band_center_freq1 = %d, band = %d, ctlDmn = 0x%x, "
             "g_phyrf_power_type6G = %d, ctlGroup = %d, powerMode_6G = %d, isSpOrSpCliPwrMode = %d, phyId = %d",
             (uint32_t)chan.mhz,
             (uint32_t)chan.band_center_freq1,
             band,
             rg,
             power_type_6g(),
             rg,
             power_mode,
             sp_type(power_mode) ? 1u : 0u,
             0u);
    if (band >= PHYRF_CTL_HC_BANDS) {
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "HC DEBUG: HC CTL invalid band - %d, phyID - %d", band, 0u);
        return;
    }
    // Cleared before the early returns, so a region or power type without offsets does not inherit
    // the previous channel's.
    memset(g_eng.hc[band], 0, sizeof g_eng.hc[band]);
    if (blk == nullptr)
        return;
    if (band == PHYRF_BDF_BAND_6G && !sp_type(power_mode)) {
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "HC DEBUG: Invalid 6G Power mode: %d. HC offset is only applicable for SP.",
                 power_mode);
        return;
    }
    // Region groups from 8 on have no bit in the one-byte maps and therefore end up without
    // offsets.
    const uint32_t bit = rg < 8 ? 1u << rg : 0u;
    const uint32_t map0 = blk[k_hc_region_map_at], map1 = blk[k_hc_region_map_at + 1];
    // Map 0 wins when a region group is in both maps; -1 means it is in neither.
    const int32_t r = (map0 & bit) != 0 ? 0 : (map1 & bit) != 0 ? 1 : -1;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "HC DEBUG: HC band = %d ctlDmn = 0x%x ctlPtr->HC_CtlRegion_map[0] = %d ctlPtr->HC_CtlRegion_map[1] = %d "
             "HC_Mcs_ctl_region = %d",
             band,
             rg,
             map0,
             map1,
             r);
    if (r < 0)
        return;
    /* The channel index of each bandwidth's centre, up to the channel's. */
    uint16_t cen[7] = {};
    phyrf_GetSubchanCenters(&chan, cen);
    uint32_t top = max_class(chan.phy_mode);
    // 2.4 GHz has two classes in the layout, so a wider phy mode is held to class 1 there.
    if (top >= k_hc[band].classes)
        top = k_hc[band].classes - 1u;
    static constexpr uint8_t k_centre_of[4] = {1, 3, 5, 6};
    const uint32_t centre = chan.band_center_freq1 != 0 ? chan.band_center_freq1 : chan.mhz;
    uint32_t ch[PHYRF_CTL_HC_CLASSES] = {};
    // The channel's own class and class 4 use the channel centre; narrower classes use the
    // sub-channel centre at 1, 3, 5 or 6 of cen. The second test also keeps k_centre_of within its
    // four entries.
    for (uint32_t k = 0; k <= top; k++)
        ch[k] = phyrf_bdf_Freq2Chan(k == top || k >= 4 ? centre : cen[k_centre_of[k]]);
    // Each group has a bit map of the MCS indexes it covers. If an MCS is in several groups, the
    // last group with an entry for the channel decides.
    for (uint32_t g = 0; g < 4; g++) {
        const uint32_t map = rd16(blk + k_hc_mcs_map_at + 2 * g);
        for (uint32_t m = 0; m < PHYRF_CTL_HC_MCS; m++) {
            if (((map >> m) & 1u) == 0)
                continue;
            WLAN_LOG(
                CTL_LOG_MODULE, CTL_LOG_LEVEL, "HC DEBUG: mcsgroup = %d mcs = %d HC_McsOffset_Map = %d", g, m, map);
            for (uint32_t k = 0; k <= top; k++)
                set_band_offset(blk, band, k, ch[k], g, m, (uint32_t)r);
        }
    }
}

// Reads the board data directly and not phyrf_ctl_GetCtlData, so a pushed block does not switch
// heavy clipping on or off.
uint32_t phyrf_ctl_HeavyClipOn(void)
{
    return phyrf_bdf_rd8(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, PHYRF_CTL_HC_ENABLE_AT) & 1u;
}

// The index by which the heavy-clip offsets and the exception adjustments are looked up. Rates
// above 11 use the low four bits of their code, and legacy OFDM rates go through a map.
uint32_t phyrf_ctl_GetHcOffsetIndex(uint32_t mcs_code, uint32_t ri)
{
    const bool hc = phyrf_ctl_HeavyClipOn() != 0;
    if (ri > 11) {
        const uint32_t m = mcs_code & 0xFu;
        // With clipping off the index goes into the 14 exception adjustments, so 14 and 15 fall
        // back to entry 0.
        return !hc && m > CTL_HC_EXC_ADJ_LAST ? 0u : m;
    }
    if (ri >= 4) {
        static constexpr uint8_t ofdm[8] = {5, 3, 1, 0, 6, 4, 2, 0};
        return ofdm[ri - 4];
    }
    // The first four rates answer 14 with clipping off. That lies past CTL_HC_EXC_ADJ_LAST, so the
    // per-packet lookup applies no adjustment to them.
    return hc ? 0u : 14u;
}

// The adjustment for a packet that uses p percent of its bandwidth; from 89 percent on, or without
// a block, it is 0. w picks the bandwidth row outside 2.4 GHz.
uint32_t phyrf_ctl_GetCtlExcpValueAdj(uint32_t p, uint32_t band, uint32_t w)
{
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    if (blk == nullptr || p >= 89)
        return 0;
    // Four steps, the highest for the least use: 76 to 88 is 0, 64 to 75 is 1, 51 to 63 is 2,
    // below that 3. With w = 1, 60 percent reads byte 80 + 4 + 2 = 86.
    const uint32_t step = p >= 76 ? 0u : p >= 64 ? 1u : p >= 51 ? 2u : 3u;
    if (band == PHYRF_BDF_BAND_2G)
        return blk[CTL_EXC_ADJ_2G_AT + step];
    if (w > 2)
        return 0;
    return blk[CTL_EXC_ADJ_5G_AT + 4 * w + step];
}

// Sets the same word for every rate family. Just its low byte is read, as a signed limit in
// quarter dB.
void phyrf_ctl_SetModulationLimits(uint16_t word)
{
    for (uint16_t &m : g_mod_limit)
        m = word;
}

// New board data lifts the modulation limits.
void phyrf_ctl_OnBoardData(void) { phyrf_ctl_SetModulationLimits(PHYRF_CTL_MOD_LIMIT_NONE); }

// The per-packet limit: a table cell, corrected for duplicates and exceptions, bounded by the
// modulation limit, less the heavy-clip offset. targets are lowered to it in place where they
// exceed it, and the limit is returned. With targets null it just answers the limit.
int32_t phyrf_ctl_GetCtlPwrPerChain(uint32_t rate_code, uint32_t rate_index, uint32_t rate_flags, int16_t *targets,
                                    uint32_t n, int32_t scale, uint32_t kind, uint32_t ebw)
{
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    const uint32_t home = (c.flags >> 3) & 1u;
    const uint32_t pt = is_6g(c.mhz) ? power_type_6g() : 0u;
    // Bits 21 to 23 of the rate flags are the bandwidth code.
    const uint32_t b = (rate_flags >> 21) & 7u;
    const bool g56 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_5G6G, c.phy_mode);
    int32_t id = phyrf_ctl_RateOcbId(rate_index, b, g56 ? 1u : 0u);
    /* Chain count (set bits of a byte, up to 8) and stream count (up to
     * 8) index dimensions of 2: both are clamped to the table. */
    uint32_t chains = (uint32_t)__builtin_popcount(rate_flags & 0xFFu);
    chains = chains == 0 ? 1 : chains > PHYRF_CTL_CHAINS ? PHYRF_CTL_CHAINS : chains;
    // The top three bits of the rate code are the stream count less 1: code 0x23 means two
    // streams.
    uint32_t nss = 1 + ((rate_code & 0xFFu) >> 5);
    nss = nss > PHYRF_CTL_STREAMS ? PHYRF_CTL_STREAMS : nss;
    // Codes below 32 have one stream, so the beamforming bit counts when one stream goes out on
    // several chains.
    uint32_t bf = (rate_code & 0xFFu) < 32 && chains != nss ? (rate_flags >> 11) & 1u : 0u;
    // For these ids the lookup goes to the cells of one stream without beamforming.
    if (id >= 14 && id <= 22)
        nss = 1, bf = 0;
    /* An effective bandwidth narrower than the channel's: the id of the
     * reduced width. */
    static constexpr uint16_t k_div[5] = {0, 18, 37, 74, 148};
    const bool with_ebw = kind == CTL_EBW_KIND && ebw != 0 && b >= 1 && b <= 4 && id >= 0;
    if (with_ebw) {
        // Scales the id's width by the used share ebw / k_div[b]. For b = 2 and id 5, ebw 27 gives
        // 607 * 27 / 37 = 442, at most 543, so id 23; the full 37 gives 607, hence id 6. Bandwidth
        // code 1 keeps its id.
        const uint32_t sz = (uint16_t)(k_ocb[id].ocb * ebw / k_div[b]);
        if (b == 2 && sz != 0)
            id = sz <= 543 ? 23 : 6;
        else if (b == 3 && sz != 0)
            id = sz <= 1175 ? 24 : 8;
        else if (b == 4 && sz != 0)
            id = sz <= 1751 ? 27 : sz <= 2071 ? 26 : sz <= 2391 ? 25 : 9;
    }
    // A rate without an OCB id starts from 0 here; phyrf_ctl_PacketLimit answers such rates itself
    // before calling.
    int32_t cell = id < 0 ? 0 : phyrf_ctl_Cell(home, pt, chains, bf, (uint32_t)id, nss);
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    const bool hc = phyrf_ctl_HeavyClipOn() != 0;
    const bool six = is_6g(c.mhz);
    // The offsets are 4 bits per bandwidth code, b = 1 in the lowest, and are doubled to reach the
    // table's quarter dB.
    const bool legacy_dup = rate_index <= 11 && b >= 1 && b <= 4;
    /* Legacy duplicates: the block's offset of the bandwidth code, while
     * heavy clipping is on (not for 6 GHz power types 0 and 2). */
    if (blk != nullptr && legacy_dup && hc && c.phy_mode != CTL_MODE_NO_DUP_OFFSET && !(six && (pt == 0 || pt == 2)))
        cell -= 2 * (int32_t)((rd16(blk + CTL_NON_HT_OFFSET_AT) >> (4 * (b - 1))) & 0xFu);
    /* After an exact-frequency exception: with heavy clipping off the
     * block's adjustment of the heavy-clip MCS index, and (unless the AFC
     * limit replaced the CTL limit of 6 GHz standard power) the exception
     * adjustment of the bandwidth in use. */
    const uint32_t hc_index = phyrf_ctl_GetHcOffsetIndex(rate_code, rate_index);
    if (blk != nullptr && id >= 0 && g_eng.exact[home][id] != 0) {
        // The index test also drops the rates for which phyrf_ctl_GetHcOffsetIndex answers 14.
        if (!hc && hc_index <= CTL_HC_EXC_ADJ_LAST)
            cell -= (int8_t)blk[PHYRF_CTL_HC_EXC_ADJ_AT + hc_index];
        if (!(six && sp_type(pt) && g_eng.afc_override[home][id] == 1)) {
            static constexpr uint8_t k_reduced_adj_at[5] = {85, 84, 88, 89, 90};
            if (with_ebw) {
                // The share in percent picks the step: for b = 3, ebw 60 gives 6000 / 74 = 81,
                // step 0.
                const uint32_t pct = (uint8_t)(100u * ebw / k_div[b]);
                const uint32_t w = b == 2 || b == 3 ? 1u : b == 4 ? 2u : 0u;
                cell -= (int32_t)phyrf_ctl_GetCtlExcpValueAdj(pct, phyrf_bdf_BandOfFreq(c.mhz), w);
            } else if (id >= 23 && id <= 27) {
                // These offsets match what phyrf_ctl_GetCtlExcpValueAdj would read for the reduced
                // widths: id 23 is 60 of 80 MHz, 75 percent, so row 1 and step 1, 80 + 4 + 1 = 85.
                // A change to that layout must be made in both places.
                cell -= (int8_t)blk[k_reduced_adj_at[id - 23]];
            }
        }
    }
    /* The modulation limit of the rate's family, less scale, bounds it. */
    int32_t mod = PHYRF_CTL_NO_LIMIT;
    // Legacy duplicates skip the modulation limit. The other rates pick a family by rate index,
    // and 2.4 GHz families are kept apart from those of 5/6 GHz.
    if (!legacy_dup) {
        const uint32_t fam = rate_index <= 3    ? (g56 ? 1u : 4u)
                             : rate_index <= 11 ? (g56 ? 1u : 5u)
                             : rate_index <= 43 ? (g56 ? 2u : 6u)
                                                : (g56 ? 3u : 7u);
        mod = (int8_t)(g_mod_limit[fam] & 0xFFu);
    }
    // scale comes off both limits, so it does not change which of them is the lower.
    const int32_t scaled = cell - scale, scaled_mod = mod - scale;
    int32_t power = scaled < scaled_mod ? scaled : scaled_mod;
    /* Heavy clipping: the band's offset of the rate's bandwidth class and
     * heavy-clip MCS index (NDP rates: the block's index). */
    const uint32_t band = phyrf_bdf_BandOfFreq(c.mhz);
    // The band test guards the k_hc and g_eng.hc indexes. In 6 GHz the offsets apply to standard
    // power alone, the same rule by which phyrf_ctl_SetHeavyClipOffset fills them.
    if (hc && blk != nullptr && id >= 0 && c.phy_mode != CTL_MODE_NO_DUP_OFFSET && band < PHYRF_CTL_HC_BANDS &&
        !(band == PHYRF_BDF_BAND_6G && !sp_type(pt))) {
        const uint32_t idx = (rate_flags & CTL_RATE_FLAG_NDP) != 0 ? blk[k_hc_ndp_mcs_at] : hc_index;
        const uint32_t cls = k_ocb[id].cls;
        // Offsets are doubled to quarter dB: a stored 3 lowers the power by 6, or 1.5 dB. A class
        // the band lacks gets no offset.
        if (idx < PHYRF_CTL_HC_MCS && cls < k_hc[band].classes)
            power -= 2 * (int32_t)g_eng.hc[band][cls][idx];
    }
    // Targets already at or below the limit stay as they are, so this loop cannot raise power.
    for (uint32_t i = 0; targets != nullptr && i < n; i++)
        if (targets[i] > power)
            targets[i] = (int16_t)power;
    return power;
}

// The limit of a packet at bandwidth code 0, without targets or scaling and held to
// PHYRF_CTL_NO_LIMIT.
int32_t phyrf_ctl_PacketLimit(uint32_t rate_code, uint32_t rate_index)
{
    const wal_channel &c = phyrf_cs_state_get()->cur_chan;
    // Tested first because the full lookup would start from 0 for a rate without an OCB id.
    if (phyrf_ctl_RateOcbId(rate_index, 0, phyrf_bdf_ModeIn(PHYRF_BDF_MC_5G6G, c.phy_mode) ? 1u : 0u) < 0)
        return PHYRF_CTL_NO_LIMIT;
    /* A packet goes on at least as many chains as it has streams. */
    const uint32_t nss = 1 + ((rate_code & 0xFFu) >> 5);
    // Only the number of set bits matters to the callee, so the mask need not name the chains
    // really used.
    const uint32_t chains = nss >= PHYRF_CTL_CHAINS ? 0x3u : 0x1u;
    const int32_t p = phyrf_ctl_GetCtlPwrPerChain(rate_code, rate_index, chains, nullptr, 0, 0);
    return p < PHYRF_CTL_NO_LIMIT ? p : PHYRF_CTL_NO_LIMIT;
}

// Like sub_band_of, but a frequency in none of the sub-bands answers PHYRF_CTL_BLOCK_SUB_BANDS,
// which callers must test before using it as an index.
uint32_t phyrf_ctl_FindSubBand(uint32_t f)
{
    for (uint32_t i = 0; i < PHYRF_CTL_BLOCK_SUB_BANDS; i++)
        if (f >= k_sub_band[i].lo && f < k_sub_band[i].hi)
            return i;
    return PHYRF_CTL_BLOCK_SUB_BANDS;
}

/* ---- the factory test's CTL power request ---------------------------------------------------- */

uint32_t phyrf_ctl_GetFtmOcbId(uint32_t band, uint32_t s, uint32_t m)
{
    // Goes from a CTL group back to an OCB id, largely the reverse of phyrf_ctl_GetCtlGroupIndex:
    // 2.4 GHz group 8 gives id 13. A group past the map gives 0, so the answer is a valid index of
    // k_ocb.
    if (band == PHYRF_BDF_BAND_2G) {
        static constexpr uint8_t g2[] = {10, 11, 12, 12, 17, 16, 15, 14, 13, 13, 18};
        return m < sizeof g2 ? g2[m] : 0u;
    }
    // Groups 1, 7, 10 and 13 stand for two ids each outside 2.4 GHz, and s decides: below 2 it
    // takes the first, else the second. Group 7 gives id 3 or 4.
    const bool one = s < 2;
    switch (m) {
    case 1: return one ? 1u : 2u;
    case 7: return one ? 3u : 4u;
    case 10: return one ? 5u : 6u;
    case 13: return one ? 7u : 8u;
    default: break;
    }
    static constexpr uint8_t g5[] = {0, 0, 2, 17, 16, 15, 14, 0, 4, 18, 0, 6, 19, 0, 8, 20, 21, 9, 9, 22};
    return m < sizeof g5 ? g5[m] : 0u;
}

// Answers one factory-test request: regulatory limit, exception adjustment and heavy-clip offsets
// go to whichever output pointers are set. It returns 1 for a null request and 0 otherwise, even
// when no rule was found. Inputs travel to the rule search partly through g_eng, so they must be
// stored before the call.
uint32_t phyrf_ctl_GetCtlPowerPerRate(const phyrf_ctl_power_req *r)
{
    if (r == nullptr)
        return 1;
    // Only the low 15 bits of the field are the frequency.
    const uint32_t f = r->freq & 0x7FFFu, band = phyrf_bdf_BandOfFreq(f);
    g_eng.ftm_nss = r->non_ofdma_type;
    // Marks the request as one that names groups itself, undoing the mark
    // phyrf_ctl_GetCtlCellPower may have left.
    g_eng.ftm_direct = 0;
    uint32_t pt = power_type_6g();
    const uint32_t ptb = (r->packed_mode >> 5) & 3u;
    // In 6 GHz the packed mode can name the power type as type plus 1; bit 7 turns type 1 into
    // type 3. Without it, the type in force is used.
    if (band == PHYRF_BDF_BAND_6G && r->packed_mode != 0 && ptb != 0)
        pt = ptb - 1 == 1 && (r->packed_mode & 0x80u) != 0 ? 3u : ptb - 1;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE Nss%d nant %d bf %d",
             (uint32_t)r->nss,
             (uint32_t)r->nant,
             (uint32_t)r->bf);
    g_eng.ftm_ocb_override = r->ebw;
    // Cleared so that a search without a unique rule reports zeros, not the previous request's
    // results.
    g_eng.ftm = {};
    const phyrf_ctl_req q = {f, r->bf & 1u, r->nant, r->nss, r->packed_mode, r->region_group, pt, 1, r->flag};
    int32_t limit = phyrf_ctl_GetCtlRegulatoryPower(q);
    limit = limit < PHYRF_CTL_NO_LIMIT ? limit : PHYRF_CTL_NO_LIMIT;
    if (r->limit != nullptr)
        *r->limit = (uint8_t)limit;
    if (r->limit_pair != nullptr)
        r->limit_pair[0] = (uint8_t)g_eng.ftm.psd_limit, r->limit_pair[1] = (uint8_t)g_eng.ftm.power_limit;
    if (r->ant_gain != nullptr)
        *r->ant_gain = (uint8_t)g_eng.ftm.ant_gain;
    if (r->margin != nullptr)
        *r->margin = (uint8_t)g_eng.ftm.margin;
    if (r->array_gain != nullptr)
        *r->array_gain = (uint8_t)g_eng.ftm.array_gain;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE regulatoryPSDLimit %d regulatoryPowerLimit %d",
             g_eng.ftm.psd_limit,
             g_eng.ftm.power_limit);
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE ctlAntElementGain %d ctlAddedMargin %d ctlArrayGain %d ",
             g_eng.ftm.ant_gain,
             g_eng.ftm.margin,
             g_eng.ftm.array_gain);
    // The packed mode goes in whole: a direct lookup compares it with the entry's full group byte,
    // power-type bits included.
    const int32_t exc = phyrf_ctl_GetCtlExceptionValue(f, r->packed_mode, r->region_group, 1);
    const uint32_t mode = r->packed_mode & 0x1Fu;
    const uint32_t ocb = phyrf_ctl_GetFtmOcbId(band, r->non_ofdma_type, mode);
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE debug: ctlEbw = %d, ocbIndex = %d, ctlGroup = %d, ctlNonOfdmaType = %d",
             (uint32_t)r->ebw,
             ocb,
             mode,
             (uint32_t)r->non_ofdma_type);
    int32_t adj = 0;
    if (r->ebw != 0) {
        // Here ebw is in the units of k_ocb, 1/8 MHz, unlike the per-packet ebw: 480 of 607 gives
        // 79 percent. The divisor is not 0, as each row of k_ocb has a width.
        const uint32_t p = 100u * r->ebw / k_ocb[ocb].ocb;
        WLAN_LOG(CTL_LOG_MODULE, CTL_LOG_LEVEL, "CTL_ENGINE debug: adjustIndex = %d", p);
        // Picks the bandwidth row from the CTL group: 1 for groups 10, 11, 13 and 14, 2 for 17 and
        // 18, else 0.
        const uint32_t w = mode == 10 || mode == 11 || mode == 13 || mode == 14 ? 1u
                           : mode == 17 || mode == 18                           ? 2u
                                                                                : 0u;
        adj = (int32_t)phyrf_ctl_GetCtlExcpValueAdj(p, band, w);
    }
    if (r->excp_adj != nullptr)
        *r->excp_adj = (int8_t)adj;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE debug: freqs = %d, ctlExceptionValue = %d rateIndex = %d",
             f,
             exc,
             (uint32_t)r->rate_index);
    uint32_t hc_off = 0, he_off = 0;
    const bool hc = phyrf_ctl_HeavyClipOn() != 0;
    const uint8_t *blk = phyrf_ctl_GetCtlData();
    if ((hc || exc != 0) && blk != nullptr) {
        const uint32_t ri = r->rate_index;
        // Turns the rate index into an MCS index: 20 to 35 give 0 to 15, 12 to 17 give 1 to 6,
        // other rates 0.
        const uint32_t idx = ri >= 20 && ri <= 35 ? ri - 20 : ri >= 12 && ri <= 17 ? ri - 11 : 0u;
        const uint32_t cls = k_ocb[ocb].cls;
        if (hc) {
            static constexpr uint8_t k_class_mode[PHYRF_CTL_HC_CLASSES] = {16, 17, 18, 20, 30};
            wal_channel c{};
            c.mhz = c.band_center_freq1 = (uint16_t)f;
            c.phy_mode = k_class_mode[cls];
            // This refills the offsets of the band in g_eng.hc, the same cells the per-packet
            // lookup reads, for the test's channel and region group.
            phyrf_ctl_SetHeavyClipOffset(c, r->region_group, pt);
            const bool band_ok = (band == PHYRF_BDF_BAND_2G && cls <= 1) || band == PHYRF_BDF_BAND_5G ||
                                 (band == PHYRF_BDF_BAND_6G && sp_type(pt));
            if (band_ok && idx < PHYRF_CTL_HC_MCS)
                hc_off = 2u * g_eng.hc[band][cls][idx];
        } else {
            // With heavy clipping off, an exception brings the per-MCS adjustment instead; the
            // index is held to the last of its 14 entries.
            he_off = blk[PHYRF_CTL_HC_EXC_ADJ_AT + (idx < CTL_HC_EXC_ADJ_LAST ? idx : CTL_HC_EXC_ADJ_LAST)];
        }
        WLAN_LOG(CTL_LOG_MODULE,
                 CTL_LOG_LEVEL,
                 "CTL_ENGINE : HC offset flag - %d, band - %d, BW - %d, Rate - %d",
                 hc ? 1u : 0u,
                 band,
                 cls,
                 ri);
    }
    if (r->hc_offset != nullptr)
        *r->hc_offset = (uint8_t)hc_off;
    if (r->he_offset != nullptr)
        *r->he_offset = (uint8_t)he_off;
    WLAN_LOG(CTL_LOG_MODULE,
             CTL_LOG_LEVEL,
             "CTL_ENGINE debug:  ctlHcOffset %d, ctlExcpValueAdj %d, ctlHeOffset %d",
             hc_off,
             adj,
             he_off);
    return 0;
}
