/*
 * The board data's transmit power calibration tables (phyrf_bdf_tpccal.h).
 */
#include "phy/phyrf_bdf_tpccal.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_tpccal.h"

namespace {

// Serves the transmit power calibration commands from the current board-data image.
// phyrf_bdf_TpcCalOp turns the band argument into an index, and the helpers add the offsets in
// k_at to reach that band's section through the bounded view. Answers leave as the result word, as
// values put through argument words, or as addresses, some into the image itself and some into
// static tables refilled on request. Only the channel write goes the other way, unpacking a record
// into the image.
struct band_at {
    uint32_t block, piers, nPiers, glut, clpc, opc, nOpc;
};
/* By band index: 5, 2.4, 6 GHz. */
constexpr band_at k_at[PHYRF_BDF_BANDS] = {
    {PHYRF_BDF_TPCCAL_AT_5G,
     PHYRF_BDF_TPC_PIERS_AT_5G,
     PHYRF_BDF_TPC_PIERS_5G,
     PHYRF_BDF_GLUT_REC_AT_5G,
     PHYRF_BDF_CLPC_REC_AT_5G,
     PHYRF_BDF_OPC_CHANS_AT_5G,
     PHYRF_BDF_OPC_CHANS_5G},
    {PHYRF_BDF_TPCCAL_AT_2G,
     PHYRF_BDF_TPC_PIERS_AT_2G,
     PHYRF_BDF_TPC_PIERS_2G,
     PHYRF_BDF_GLUT_REC_AT_2G,
     PHYRF_BDF_CLPC_REC_AT_2G,
     PHYRF_BDF_OPC_CHANS_AT_2G,
     PHYRF_BDF_OPC_CHANS_2G},
    {PHYRF_BDF_TPCCAL_AT_6G,
     PHYRF_BDF_TPC_PIERS_AT_6G,
     PHYRF_BDF_TPC_PIERS_6G,
     PHYRF_BDF_GLUT_REC_AT_6G,
     PHYRF_BDF_CLPC_REC_AT_6G,
     PHYRF_BDF_OPC_CHANS_AT_6G,
     PHYRF_BDF_OPC_CHANS_5G},
};
/* The green-TX commands' band flag: 1 = 2.4 GHz, 0 = 5 GHz. */
constexpr uint32_t k_flag_band[2] = {PHYRF_BDF_BAND_5G, PHYRF_BDF_BAND_2G};
constexpr uint32_t k_gtx_grps = 4, k_gtx_halves = 2 * k_gtx_grps;
constexpr uint8_t k_rf_cap_5g = 1u << 0, k_rf_cap_2g = 1u << 1;
constexpr uint32_t k_chan_cal_chains = PHYRF_CHAN_CAL_CHAINS;
constexpr uint32_t k_glut_points = PHYRF_BDF_GLUT_REC_CHAIN / 4u;

/* The tables handed out by address, rebuilt from the image at each ask. */
phyrf_tpc_points g_points[PHYRF_BDF_BANDS];
// Static because the address outlives the call: a later ask for the same band overwrites what an
// earlier caller still points at.
phyrf_tpc_pwr_est g_est[PHYRF_BDF_BANDS];
phyrf_opc_chans g_opc;

uint32_t rd8(uint32_t b, uint32_t off) { return phyrf_bdf_rd8(phyrf_bdf_view_current(), b, off); }
uint32_t rd16(uint32_t b, uint32_t off) { return phyrf_bdf_rd16(phyrf_bdf_view_current(), b, off); }
// Checks the block's full 428 bytes at once, so field reads inside it need no further test. k_at
// is indexed before the view is asked, so b must already be below PHYRF_BDF_BANDS.
const uint8_t *block(uint32_t b)
{
    return phyrf_bdf_at(phyrf_bdf_view_current(), b, k_at[b].block, PHYRF_BDF_TPCCAL_BYTES);
}
uint32_t blk16(const uint8_t *p, uint32_t off) { return (uint32_t)p[off] | (uint32_t)p[off + 1] << 8; }

// An output word that maps to a null pointer is skipped and the rest of the command goes on.
template <typename T>
void put(uint32_t word, T v)
{
    if (T *p = hcaWordPtr<T>(word))
        *p = v;
}

/* The band of a green-TX band flag, or PHYRF_BDF_BANDS for another flag. */
uint32_t flag_band(uint32_t flag) { return flag < 2 ? k_flag_band[flag] : PHYRF_BDF_BANDS; }

const phyrf_tpc_points *points(uint32_t b)
{
    const uint8_t *p = block(b);
    if (p == nullptr)
        return nullptr;
    phyrf_tpc_points &t = g_points[b];
    t.num = p[PHYRF_BDF_TPCCAL_NUM_PTS];
    memcpy(t.gainIdx, p + PHYRF_BDF_TPCCAL_GAIN_IDX, sizeof t.gainIdx);
    memcpy(t.dacGain, p + PHYRF_BDF_TPCCAL_DAC_GAIN, sizeof t.dacGain);
    memcpy(t.paCfg, p + PHYRF_BDF_TPCCAL_PA_CFG, sizeof t.paCfg);
    // Built byte by byte since the image is little-endian and the field may be unaligned; the cast
    // restores the sign, so 0x9C, 0xFF becomes 0xFF9C = -100.
    for (uint32_t i = 0; i < PHYRF_TPC_GLUT_TGTS; i++)
        t.glutTgtPwr[i] = (int16_t)blk16(p, PHYRF_BDF_TPCCAL_GLUT_TGT + 2 * i);
    memcpy(t.plutPdadcTgt, p + PHYRF_BDF_TPCCAL_PLUT_TGT, sizeof t.plutPdadcTgt);
    return &t;
}

const phyrf_tpc_pwr_est *estimates(uint32_t b)
{
    const uint8_t *p = block(b);
    if (p == nullptr)
        return nullptr;
    phyrf_tpc_pwr_est &e = g_est[b];
    e.num = p[PHYRF_BDF_TPCCAL_NUM_EST];
    for (uint32_t i = 0; i < PHYRF_TPC_CAL_POINTS; i++)
        e.pwr[i] = (int16_t)blk16(p, PHYRF_BDF_TPCCAL_EST + 2 * i);
    return &e;
}

/* A one-point list of band b when the RF capability byte enables it;
 * 0xFFFF fills the rest and every entry of a disabled list. */
void opc_list(uint32_t b, uint8_t enable, uint16_t *out, uint32_t cap)
{
    // The section test is needed besides the flag: rd16 answers 0 for an absent section, which
    // would pass for a channel at 0 MHz instead of the 0xFFFF filler.
    const bool on = (rd8(PHYRF_BDF_COMMON, PHYRF_BDF_RF_CAP_AT) & enable) != 0 &&
                    phyrf_bdf_section(phyrf_bdf_view_current(), b) != nullptr;
    for (uint32_t i = 0; i < cap; i++)
        out[i] = on && i < k_at[b].nOpc ? (uint16_t)rd16(b, k_at[b].opc + 2 * i) : 0xFFFFu;
}

/* Writes a packed channel record into pier chan's GLUT and CLPC records:
 * a chain's 12 GLUT entries and its first extension entries fill the GLUT
 * points {power, gain index, DAC gain}, its PLUT positions the CLPC points
 * {PDADC, power clamped to a byte, power}. */
uint32_t write_chan(uint32_t b, uint32_t chan, const uint8_t *rec)
{
    // Refused with 1 before the products below are formed, which keeps the offsets inside the
    // band's tables and free of wrap.
    if (b >= PHYRF_BDF_BANDS || rec == nullptr || chan >= k_at[b].nPiers)
        return 1;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint8_t *glut = phyrf_bdf_at(v, b, k_at[b].glut + chan * PHYRF_BDF_GLUT_REC_BYTES, PHYRF_BDF_GLUT_REC_BYTES);
    uint8_t *clpc = phyrf_bdf_at(v, b, k_at[b].clpc + chan * PHYRF_BDF_CLPC_REC_BYTES, PHYRF_BDF_CLPC_REC_BYTES);
    // Both records are resolved before the first byte is written, so a refusal leaves neither of
    // them half updated.
    if (glut == nullptr || clpc == nullptr)
        return 1;
    // The record's own chain count is capped; chains beyond it keep what the image held.
    const uint32_t chains = rec[2] < k_chan_cal_chains ? rec[2] : k_chan_cal_chains;
    for (uint32_t c = 0; c < chains; c++) {
        const uint8_t *src = rec + PHYRF_CHAN_CAL_HEAD_BYTES + c * PHYRF_CHAN_CAL_CHAIN_BYTES;
        const uint8_t *ext = src + PHYRF_CHAN_CAL_GLUT * PHYRF_CHAN_CAL_GLUT_BYTES;
        const uint8_t *plut = ext + PHYRF_CHAN_CAL_GLUT_EXT * PHYRF_CHAN_CAL_EXT_BYTES;
        uint8_t *g = glut + c * PHYRF_BDF_GLUT_REC_CHAIN;
        for (uint32_t i = 0; i < k_glut_points; i++) {
            // Points past the packed GLUT entries come from the extension: with 12 entries, point
            // 13 reads extension entry 1 and lands at byte 52 of the chain. Three bytes are taken
            // from an extension entry, so the fourth is written as 0.
            const uint8_t *e = i < PHYRF_CHAN_CAL_GLUT ? src + i * PHYRF_CHAN_CAL_GLUT_BYTES
                                                       : ext + (i - PHYRF_CHAN_CAL_GLUT) * PHYRF_CHAN_CAL_EXT_BYTES;
            g[4 * i] = e[0];
            g[4 * i + 1] = e[1];
            g[4 * i + 2] = e[2];
            g[4 * i + 3] = i < PHYRF_CHAN_CAL_GLUT ? e[3] : 0u;
        }
        uint8_t *l = clpc + c * PHYRF_BDF_CLPC_REC_CHAIN;
        for (uint32_t i = 0; i < PHYRF_CHAN_CAL_PLUT; i++) {
            const uint8_t *e = plut + i * PHYRF_CHAN_CAL_PLUT_BYTES;
            // Power is signed 16-bit. 300 (0x2C, 0x01) stores the byte 255 and then 0x2C, 0x01
            // unchanged; -8 stores 0 and keeps 0xF8, 0xFF, so the full value survives the clamp.
            const int32_t pwr = (int16_t)(e[0] | e[1] << 8);
            l[4 * i] = e[2];
            l[4 * i + 1] = (uint8_t)(pwr < 0 ? 0 : pwr > 255 ? 255 : pwr);
            l[4 * i + 2] = e[0];
            l[4 * i + 3] = e[1];
        }
    }
    return 0;
}

}  // namespace

// True means the id is served, not that data was found: a bad band or an absent block still
// returns true, with the result left at 0 unless the case sets another value.
bool phyrf_bdf_TpcCalOp(uint32_t id, const uint32_t *a, uint32_t *result)
{
    *result = 0;
    switch (id) {
    case PHYRF_TRX_CMD_TPC_CHANS: {
        /* (device, band, out list, out count, out isFbin, out spare) */
        const uint32_t b = a[1] & 0xFFu;
        if (b >= PHYRF_BDF_BANDS)
            return true;
        // The address points into the image, so later pier writes show through it, and the count
        // is the list's capacity, empty entries included.
        const uint8_t *list = phyrf_bdf_at(phyrf_bdf_view_current(), b, k_at[b].piers, 2 * k_at[b].nPiers);
        if (list != nullptr) {
            put<uint32_t>(a[2], hcaPtrWord(list));
            put<uint8_t>(a[3], (uint8_t)k_at[b].nPiers);
        }
        put<uint32_t>(a[4], 0u);
        return true;
    }
    case PHYRF_TRX_CMD_TPC_POINTS:
    case PHYRF_TRX_CMD_TPC_PWR_EST: {
        /* (device, capacity, out table, band) */
        const uint32_t b = a[3] & 0xFFu;
        if (b < PHYRF_BDF_BANDS) {
            // The capacity in a[1] is not consulted. An out-of-range band leaves a[2] untouched,
            // while a valid band without a block still writes it, from a null table.
            const void *t = id == PHYRF_TRX_CMD_TPC_POINTS ? (const void *)points(b) : (const void *)estimates(b);
            put<uint32_t>(a[2], hcaPtrWord(t));
        }
        return true;
    }
    case PHYRF_TRX_CMD_POWER_SAVE: {
        /* (device, out mode, out switch, out selection, band) */
        const uint32_t b = a[4] & 0xFFu;
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        // Without a block the three outputs keep what the caller put there.
        if (p != nullptr) {
            put<uint32_t>(a[1], p[PHYRF_BDF_TPCCAL_PS_MODE]);
            put<uint32_t>(a[2], blk16(p, PHYRF_BDF_TPCCAL_PS_SWITCH));
            put<uint32_t>(a[3], blk16(p, PHYRF_BDF_TPCCAL_PS_SEL));
        }
        return true;
    }
    case PHYRF_TRX_CMD_PSAT_RELAX: {
        const uint32_t b = a[1] & 0xFFu;
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        *result = p != nullptr ? p[PHYRF_BDF_TPCCAL_PSAT_RELAX] : PHYRF_TPC_NO_RELAX;
        return true;
    }
    case PHYRF_TRX_CMD_GREEN_TX: {
        /* (device, band flag) */
        const uint32_t b = flag_band(a[1] & 0xFFu);
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        *result = p != nullptr ? p[PHYRF_BDF_TPCCAL_GREEN_TX] : 0u;
        return true;
    }
    case PHYRF_TRX_CMD_GTX_GAIN_GRP: {
        /* (band flag, half 1-8): halves 1-4 the groups' low words, 5-8
         * their high words. */
        const uint32_t b = flag_band(a[0] & 0xFFu), half = a[1] & 0xFFu;
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        if (p != nullptr && half >= 1 && half <= k_gtx_halves) {
            // Half 6 gives g = 5 % 4 = 1 and hi = 1, so the word is read at 362 + 8 + 4 = 374.
            const uint32_t g = (half - 1) % k_gtx_grps, hi = half > k_gtx_grps ? 1u : 0u;
            const uint32_t at = PHYRF_BDF_TPCCAL_GAIN_GRP + 8 * g + 4 * hi;
            *result = blk16(p, at) | blk16(p, at + 2) << 16;
        }
        return true;
    }
    case PHYRF_TRX_CMD_GTX_GLUT_GRP: {
        const uint32_t b = flag_band(a[0] & 0xFFu), g = a[1] & 0xFFu;
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        if (p != nullptr && g >= 1 && g <= k_gtx_grps)
            *result = blk16(p, PHYRF_BDF_TPCCAL_GLUT_GRP + 2 * (g - 1));
        return true;
    }
    case PHYRF_TRX_CMD_GTX_GLUT_INFO: {
        const uint32_t b = flag_band(a[0] & 0xFFu);
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        *result = p != nullptr ? p[PHYRF_BDF_TPCCAL_GLUT_INFO] : 0u;
        return true;
    }
    case PHYRF_TRX_CMD_GTX_EXT_TGT: {
        const uint32_t b = flag_band(a[0] & 0xFFu);
        const uint8_t *p = b < PHYRF_BDF_BANDS ? block(b) : nullptr;
        *result = p != nullptr ? hcaPtrWord(p + PHYRF_BDF_TPCCAL_EXT_TGT) : 0u;
        return true;
    }
    case PHYRF_TRX_CMD_OPC_CHANS:
        /* (device, out 2.4 GHz list, out 5 GHz list, out 6 GHz list) */
        opc_list(PHYRF_BDF_BAND_2G, k_rf_cap_2g, g_opc.g2, PHYRF_OPC_CHANS_2G);
        opc_list(PHYRF_BDF_BAND_5G, k_rf_cap_5g, g_opc.g5, PHYRF_OPC_CHANS);
        opc_list(PHYRF_BDF_BAND_6G, k_rf_cap_5g, g_opc.g6, PHYRF_OPC_CHANS);
        put<uint32_t>(a[1], hcaPtrWord(g_opc.g2));
        put<uint32_t>(a[2], hcaPtrWord(g_opc.g5));
        put<uint32_t>(a[3], hcaPtrWord(g_opc.g6));
        return true;
    // The channel index is passed unmasked, so 256 is refused by write_chan instead of wrapping to
    // pier 0.
    case PHYRF_TRX_CMD_WRITE_CHAN_CAL:
        /* (device, band, channel index, record) */
        *result = write_chan(a[1] & 0xFFu, a[2], hcaWordPtr<const uint8_t>(a[3]));
        return true;
    // Channel records are already in the image when their write command returns, so finishing
    // answers 0 with nothing to flush.
    case PHYRF_TRX_CMD_FINISH_TPC_CAL: return true;
    default: return false;
    }
}
