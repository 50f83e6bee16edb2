/*
 * The transmit power calibration's board-data operations (see
 * phyrf_tpccal.h).
 */
#include "phy/phyrf_tpccal.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bdf_view.h"
#include "platform/log/wlan_log.h"

// Wraps transceiver commands in typed calls for calibration data. Results arrive either as the
// command's return value, where an unknown command is mostly turned into 0 or null, or through
// out-words whose addresses go along as arguments. Those out-words start at 0 because the
// command's own status is dropped, so 0 is what the caller sees if nothing was written. Two
// operations go the other way: one packs a channel record into the byte layout that can be handed
// on for writing, the other stores the calibration version in the board data.
#define TPCCAL_LOG_MODULE 3u
#define TPCCAL_LOG_LEVEL 3u

namespace {

// w and v run in parallel, one entry per argument, and n is the length of both.
uint32_t trx(uint32_t id, const uint8_t *w, uint32_t n, const uint32_t *v)
{
    return hcaCmdSend(HCA_COMP_TRX, id, w, n, v);
}

// After this mapping a caller cannot tell an unknown command from a real answer of 0.
uint32_t answer(uint32_t a) { return a == HCA_CMD_UNKNOWN ? 0u : a; }

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Higher bits are
// dropped.
void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* A list the transceiver handed out: n entries copied, the rest 0xFFFF. */
void copy_list(uint32_t word, uint16_t *out, uint32_t n)
{
    // The source carries no length, so n has to fit both the transceiver's list and out.
    const uint16_t *src = hcaWordPtr<uint16_t>(word);
    for (uint32_t i = 0; i < n; i++)
        out[i] = src != nullptr ? src[i] : 0xFFFFu;
}

uint32_t phy_word(phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

/* A table address a command hands out in its out-word. */
template <typename T>
const T *table_of(uint32_t kind, phyrf_phy_ctx *phy, uint32_t band)
{
    // Starts at 0 so that a command that writes nothing does not leave a stray address to be used
    // as a table.
    uint32_t at = 0;
    (void)hcaTrxCmdSel_116A3(phy_word(phy), hcaPtrWord(&at), band, kind);
    return hcaWordPtr<const T>(at);
}

}  // namespace

const void *phyrf_tpc_GetCalChans(phyrf_phy_ctx *phy, uint32_t band, uint32_t *count, uint32_t *isFbin)
{
    // The command takes four out-addresses; spare only fills the last one and is not passed on.
    uint32_t list = 0, n = 0, fbin = 0, spare = 0;
    (void)hcaTrxCmd_11682(
        phy_word(phy), band, hcaPtrWord(&list), hcaPtrWord(&n), hcaPtrWord(&fbin), hcaPtrWord(&spare));
    // The count is cut to its low byte and forced to 0 without a list, so a caller looping over it
    // never touches a missing list. The isFbin word has no such tie to the list.
    if (count != nullptr)
        *count = list != 0 ? n & 0xFFu : 0u;
    if (isFbin != nullptr)
        *isFbin = fbin;
    return hcaWordPtr<const void>(list);
}

const phyrf_tpc_points *phyrf_tpc_GetCalPoints(phyrf_phy_ctx *phy, uint32_t band)
{
    return table_of<phyrf_tpc_points>(PHYRF_TPC_KIND_POINTS, phy, band);
}

const phyrf_tpc_pwr_est *phyrf_tpc_GetPwrEst(phyrf_phy_ctx *phy, uint32_t band)
{
    return table_of<phyrf_tpc_pwr_est>(PHYRF_TPC_KIND_PWR_EST, phy, band);
}

void phyrf_tpc_GetPowerSave(phyrf_phy_ctx *phy, uint32_t band, uint8_t *mode, uint16_t *sw, uint16_t *sel)
{
    // The command gets the addresses of full words rather than of the caller's 8-bit and 16-bit
    // variables, which a 32-bit write would overrun; the values are narrowed afterwards.
    uint32_t m = 0, s = 0, g = 0;
    (void)hcaTrxCmd_11794(phy_word(phy), hcaPtrWord(&m), hcaPtrWord(&s), hcaPtrWord(&g), band);
    if (mode != nullptr)
        *mode = (uint8_t)m;
    if (sw != nullptr)
        *sw = (uint16_t)s;
    if (sel != nullptr)
        *sel = (uint16_t)g;
}

uint32_t phyrf_tpc_GtxGainGrpHalf(uint32_t bandFlag, uint32_t half)
{
    const uint32_t r = hcaTrxCmd_11677(bandFlag, half);
    return r == HCA_CMD_UNKNOWN ? 0u : r;
}

uint16_t phyrf_tpc_GtxGlutGrp(uint32_t bandFlag, uint32_t grp) { return hcaTrxCmd_11676(bandFlag, grp); }

const int16_t *phyrf_tpc_GtxExtTgt(uint32_t bandFlag)
{
    const uint32_t r = hcaTrxCmd_11678(bandFlag);
    // The unknown code has to be caught before the conversion, or it would be taken for an
    // address.
    return r == HCA_CMD_UNKNOWN ? nullptr : hcaWordPtr<const int16_t>(r);
}

uint32_t phyrf_bdf_GetGlutInfo(uint32_t bandFlag)
{
    static constexpr uint8_t w[] = {1};
    const uint32_t v[] = {bandFlag};
    return answer(trx(PHYRF_TRX_CMD_GTX_GLUT_INFO, w, 1, v));
}

uint8_t phyrf_bdf_TrxCmd1160E_k1(phyrf_phy_ctx *phy, uint32_t band)
{
    return hcaTrxCmdSel_1160E(phy_word(phy), band, PHYRF_PSAT_KIND);
}

uint32_t phyrf_bdf_TrxCmd1167A_k2(phyrf_phy_ctx *phy, uint32_t bandFlag)
{
    static constexpr uint8_t w[] = {4, 1};
    const uint32_t v[] = {phy_word(phy), bandFlag};
    // The mapping comes before the mask; the other way round, an unknown command would show up as
    // the low byte of its code.
    return answer(trx(PHYRF_TRX_CMD_GREEN_TX, w, 2, v)) & 0xFFu;
}

// Fields are placed byte by byte, so the layout does not depend on the compiler's struct padding.
// Every chain in the record is packed, whatever nChains says, each with its GLUT, extension and
// PLUT entries in that order.
void phyrf_chan_cal_pack(const phyrf_chan_cal &rec, uint8_t out[PHYRF_CHAN_CAL_BYTES])
{
    // Clearing first gives the bytes that no field fills a fixed value of 0.
    memset(out, 0, PHYRF_CHAN_CAL_BYTES);
    put16(out, rec.freq);
    out[2] = rec.nChains;
    uint8_t *p = out + PHYRF_CHAN_CAL_HEAD_BYTES;
    for (const phyrf_chan_cal_chain &c : rec.chain) {
        for (const phyrf_chan_cal_glut &g : c.glut) {
            // Signed values keep their two's complement bits: a power of -2 is stored as FE FF.
            put16(p, (uint16_t)g.pwr);
            p[2] = g.gainIdx;
            p[3] = (uint8_t)g.dacGain;
            p[4] = g.paCfg;
            p[5] = g.gainOffset;
            p[6] = g.tag;
            // Each step is the entry's size in the layout, not the number of bytes just written,
            // and must be at least as large as that.
            p += PHYRF_CHAN_CAL_GLUT_BYTES;
        }
        for (const phyrf_chan_cal_ext &e : c.ext) {
            put16(p, (uint16_t)e.pwr);
            p[2] = e.gainIdx;
            p += PHYRF_CHAN_CAL_EXT_BYTES;
        }
        for (const phyrf_chan_cal_plut &l : c.plut) {
            put16(p, (uint16_t)l.pwr);
            p[2] = l.pdadc;
            p += PHYRF_CHAN_CAL_PLUT_BYTES;
        }
    }
}

uint8_t phyrf_bdf_GetTrxByte4(phyrf_phy_ctx *phy)
{
    constexpr uint32_t k_mode_at = 4;
    // An unknown command becomes word 0 before the conversion, so the null check below covers it
    // as well.
    const uint8_t *rec = hcaWordPtr<uint8_t>(answer(hcaTrxCmd_11728(hcaPtrWord(phy))));
    return rec != nullptr ? rec[k_mode_at] : 0u;
}

uint32_t phyrf_bdf_GetMaxGlutIdx(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    return answer(trx(PHYRF_TRX_CMD_MAX_GLUT_INDEX, w, 1, v));
}

uint32_t phyrf_bdf_WriteChanCal(phyrf_phy_ctx *phy, uint32_t band, uint32_t chan, const uint8_t *rec)
{
    return answer(hcaTrxCmd_1162B(hcaPtrWord(phy), band, chan, hcaPtrWord(rec), 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

void phyrf_bdf_TrxCmd116xx_k21(phyrf_phy_ctx *phy)
{
    /* The finishing step takes no arguments: an empty block. */
    (void)phy;
    (void)trx(PHYRF_TRX_CMD_FINISH_TPC_CAL, nullptr, 0, nullptr);
}

void phyrf_bdf_SetBoardCalVersion(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    // Only 16 bits are kept because the board data has two bytes for the version.
    const uint32_t ver = answer(trx(PHYRF_TRX_CMD_CAL_VERSION, w, 1, v)) & 0xFFFFu;
    if (ver == 0) {
        WLAN_LOG(TPCCAL_LOG_MODULE,
                 TPCCAL_LOG_LEVEL,
                 "phyrf_bdf_SetBoardCalVersion: SwCalVersion is zero, if MergeBDF() not executed due to NO-caldata in "
                 "the board.");
        // Leaving here keeps the version already in the board data instead of overwriting it with
        // 0.
        return;
    }
    if (uint8_t *p = phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, PHYRF_BDF_CAL_VERSION_AT, 2))
        put16(p, ver);
    WLAN_LOG(TPCCAL_LOG_MODULE, TPCCAL_LOG_LEVEL, "phyrf_bdf_SetBoardCalVersion: New CalVersion %d is programmed", ver);
}

uint8_t phyrf_bdf_GetGainOffsetBase(phyrf_phy_ctx *phy, uint32_t band)
{
    constexpr uint32_t k_gain_offset_kind = 1;
    uint32_t table = 0;
    (void)hcaTrxCmdSel_116A3(hcaPtrWord(phy), hcaPtrWord(&table), band, k_gain_offset_kind);
    const uint8_t *t = hcaWordPtr<uint8_t>(table);
    // The base is the first byte of the kind 1 table, and 0 without a table.
    return t != nullptr ? t[0] : 0u;
}

int32_t phyrf_bdf_PwrAtPdadc(phyrf_phy_ctx *phy, uint32_t chain)
{
    int32_t out = 0;
    static constexpr uint8_t w[] = {4, 4, 4};
    // The power comes back through the address of out; the command's return value is not used.
    const uint32_t v[] = {hcaPtrWord(phy), chain, hcaPtrWord(&out)};
    (void)trx(PHYRF_TRX_CMD_PWR_AT_PDADC, w, 3, v);
    return out;
}

void phyrf_bdf_GetOpcChans(phyrf_phy_ctx *phy, uint16_t g2[PHYRF_OPC_CHANS_2G], uint16_t g5[PHYRF_OPC_CHANS],
                           uint16_t g6[PHYRF_OPC_CHANS])
{
    uint32_t l2 = 0, l5 = 0, l6 = 0;
    static constexpr uint8_t w[] = {4, 4, 4, 4};
    const uint32_t v[] = {hcaPtrWord(phy), hcaPtrWord(&l2), hcaPtrWord(&l5), hcaPtrWord(&l6)};
    (void)trx(PHYRF_TRX_CMD_OPC_CHANS, w, 4, v);
    // Each list is handled on its own: a missing one fills only its own array with 0xFFFF. The 2.4
    // GHz array has its own length.
    copy_list(l2, g2, PHYRF_OPC_CHANS_2G);
    copy_list(l5, g5, PHYRF_OPC_CHANS);
    copy_list(l6, g6, PHYRF_OPC_CHANS);
}

uint16_t phyrf_bdf_GetOpcTarget(phyrf_phy_ctx *phy)
{
    uint32_t target = 0;
    (void)hcaTrxCmd_11644(hcaPtrWord(phy), hcaPtrWord(&target), 0, 0, 0);
    return (uint16_t)target;
}

void phyrf_tpc_GetGlutWord(phyrf_phy_ctx *phy, uint16_t out[2])
{
    constexpr uint32_t k_glut_word_kind = 3;
    // A local pair takes the answer, so both output entries are always written, as 0 if the
    // command leaves them alone.
    uint16_t w[2] = {};
    (void)hcaTrxCmdSel_10800(hcaPtrWord(phy), hcaPtrWord(w), k_glut_word_kind);
    out[0] = w[0];
    out[1] = w[1];
}

// A negative DAC gain travels as its two's complement word, for example -3 as 0xFFFFFFFD.
void phyrf_tpc_TxGain(phyrf_phy_ctx *phy, uint32_t is2g, uint32_t chainMask, uint32_t gainIdx, int32_t dacGain,
                      uint32_t paCfg)
{
    (void)hcaTrxCmd_10802(phy_word(phy), is2g, chainMask, gainIdx, (uint32_t)dacGain, paCfg, 0);
}

void phyrf_tpc_ReadPdadc(phyrf_phy_ctx *phy, uint32_t freqLow, uint16_t chainMask, uint8_t out[2])
{
    if (out == nullptr)
        return;
    // Cleared before the command is sent, since the command gets this same buffer; clearing later
    // would wipe the readings. Only the low byte of the frequency is passed, so 5180 (0x143C) goes
    // out as 0x3C.
    out[0] = out[1] = 0;
    (void)hcaTrxCmd_10807(phy_word(phy), freqLow & 0xFFu, chainMask, hcaPtrWord(out));
}
