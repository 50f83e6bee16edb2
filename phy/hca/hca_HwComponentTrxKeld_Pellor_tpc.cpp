/*
 * The transceiver's TPC sub-component (hca_HwComponentTrxKeld_Pellor_tpc.h).
 */
#include "phy/hca_HwComponentTrxKeld_Pellor_tpc.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phycal.h"
#include "phy/phydev.h"
#include "phy/phydev_glut.h"
#include "phy/phydev_tpc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

// Serves the transceiver's TPC commands: op checks how many argument words came in, converts them
// and picks a method. Methods that reach the chip bind the PHY handle first and then go through
// the shared PHY input. GlutReset collects sixteen points per chain in glutRec and notes channel,
// transmit mask and power in hist under the current table index; UpdateCalEnableFlag later
// compares a new channel with that same entry to decide what to program again. ApplyTxGain only
// stores its settings. Refused input returns 0 from several methods, just as success does, so a
// caller cannot tell them apart.
#define TRX_TPC_LOG_MODULE 3u
#define TRX_TPC_LOG_LEVEL 3u

namespace {

/* The board's TPC mode byte (common section) and the band blocks whose
 * first byte is the board's CLPC threshold (5, 2.4, 6 GHz sections). */
constexpr uint32_t k_tpc_mode_at = 26544;
// Indexed with the band number from phyrf_bdf_BandOfFreq, so the order of the offsets has to
// follow that numbering.
constexpr uint32_t k_band_block_at[PHYRF_BDF_BANDS] = {12903, 5547, 19837};
// A frequency of 4800 MHz or less takes the fixed minimum DAC 96. That includes the 0 cur_mhz
// gives without a channel state.
constexpr uint32_t k_5g_above = 4800, k_min_dac_2g = 96;
constexpr uint32_t k_chan_home = 1u << 3;
constexpr uint8_t k_invalid_therm = 255;
constexpr uint32_t k_cfg_always = 1u << 2;
// The highest phyrf_mode accepted; UpdateCalEnableFlag resets a larger one to 0.
constexpr uint32_t k_rf_modes = 7;
/* The argument words each operation reads, and the calibration-enable
 * answer that programs both the tables and the registers. */
constexpr uint32_t k_args_enable_clpc = 3, k_args_glut_point = 6, k_args_therm = 2, k_args_cal_enable = 5;
constexpr uint32_t k_args_pdadc = 4, k_args_glut_word = 2, k_args_tx_gain = 6;
/* The operations of methods 0x02 (transmit gain), 0x07 (PDADC reading)
 * and 0x0C (GLUT word). */
constexpr uint32_t k_op_tx_gain = 3, k_op_pdadc = 8, k_op_glut_word = 13;
/* A chain mask names chains 0 and 1 only. */
constexpr uint32_t k_chain_mask_all = (1u << HCA_TPC_CHAINS) - 1u;
constexpr uint32_t k_cal_program_all = 3;

// Turns a handle word into a context and binds it for the chip calls that follow. A null result
// means nothing was bound, and callers that need the PHY test for it.
phyrf_phy_ctx *bind(uint32_t w)
{
    phyrf_phy_ctx *h = hcaWordPtr<phyrf_phy_ctx>(w);
    if (h != nullptr)
        hwsBind(h, 1);
    return h;
}

uint32_t cur_mhz()
{
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    return cs != nullptr ? cs->cur_chan.mhz : 0u;
}

// Clamps the reset state's table index so that it can index hist directly: with three tables, an
// index of 3 or more, or no reset state, gives 0.
uint32_t table_index()
{
    const phyrf_reset_struct *r = phyrf_reset_struct_get();
    const uint32_t t = r != nullptr ? r->cur_tbl_idx : 0u;
    return t < HCA_TPC_TABLES ? t : 0u;
}

}  // namespace

uint32_t HcaHwComponentTrxKeld_Pellor_tpc::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)frame;
    /* An operation reads only the arguments its caller gives: a handle, a
     * channel or an output place the block does not carry is never taken
     * from the words after it. */
    switch (n) {
    // The cast restores the sign of a 16-bit threshold: 0xFFFB arrives as -5.
    case 2: return nargs >= k_args_enable_clpc ? EnableCLPC(a[0], a[1], (int16_t)a[2]) : 0u;
    case k_op_tx_gain:
        /* (handle, 2.4 GHz flag, chain mask, gain index, DAC gain, PA configuration) */
        return nargs >= k_args_tx_gain ? ApplyTxGain(a[0], a[1], a[2], a[3], (int32_t)a[4], a[5]) : 0u;
    case 4: {
        if (nargs < k_args_glut_point)
            return 0;
        // GlutReset takes a byte block, so the six words are laid out again as 24 bytes. Word 2
        // becomes bytes 8 to 11 (power, gain index), word 3 bytes 12 and 13 (CLPC error, gain
        // step), word 4 bytes 16 and 17 (minimum DAC).
        uint8_t block[4 * k_args_glut_point];
        for (uint32_t i = 0; i < k_args_glut_point; i++)
            memcpy(block + 4 * i, &a[i], 4);
        return GlutReset(block, sizeof block);
    }
    case k_op_pdadc:
        /* (handle, frequency low byte, chain mask, out: per-chain bytes) */
        return nargs >= k_args_pdadc ? ReadPdadc(a[0], a[2] & 0xFFFFu, hcaWordPtr<uint8_t>(a[3])) : 0u;
    case k_op_glut_word: return nargs >= k_args_glut_word ? GetGlutWord(a[0], hcaWordPtr<uint16_t>(a[1])) : 0u;
    case 14: return nargs >= k_args_therm ? GetLatestThermValues(a[0], hcaWordPtr<uint8_t>(a[1])) : 0u;
    case 16:
        /* Without the handle, channel, cause and incoming flag there is
         * nothing to compare: the calibration is programmed again. */
        if (nargs < k_args_cal_enable)
            return k_cal_program_all;
        // The handle is a[1] here, not a[0] as in the other operations.
        return UpdateCalEnableFlag(a[1], hcaWordPtr<const wal_channel>(a[2]), a[3], a[4]);
    default: return 0;
    }
}

// Programs the mode derived from the board's flag, the current channel and the PDET settings. The
// threshold argument is only logged; the one programmed comes from the band's board section.
uint32_t HcaHwComponentTrxKeld_Pellor_tpc::EnableCLPC(uint32_t handle_word, uint32_t chain_mask, int32_t threshold)
{
    (void)chain_mask;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // Only the low three bits count. Flag 0 leaves the chip and lastMode untouched.
    const uint32_t flag = phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_tpc_mode_at) & 7u;
    if (flag == 0)
        return 0;
    bind(handle_word);
    uint8_t tpc[TPC_IN_BYTES + 3] = {};
    const uint32_t mhz = cur_mhz();
    const uint32_t band = phyrf_bdf_BandOfFreq(mhz);
    uint32_t thr = phyrf_bdf_rd8(v, band, k_band_block_at[band]);
    if (thr == 0)
        thr = HCA_TPC_CLPC_THRESH_DEFAULT;
    WLAN_LOG(TRX_TPC_LOG_MODULE,
             TRX_TPC_LOG_LEVEL,
             "TPC_DBG:EnableCLPC (corvel) clpc thresh in alutGen %x out %x",
             (uint32_t)threshold,
             thr);
    tpc[TPC_IN_TGT_THR] = (uint8_t)thr;

    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t chan_flags = cs != nullptr ? cs->cur_chan.flags : 0u;
    uint32_t mode = 0;
    // Flag 1, or a channel without the k_chan_home bit, runs open loop whatever the rest of the
    // flag says. A missing channel state reads as flags 0 and so ends here too.
    if (flag == 1 || (chan_flags & k_chan_home) == 0) {
        mode = TPC_CLPC_OLPC;
    } else {
        switch (flag) {
        case 2:
            mode = TPC_CLPC_PDET;
            WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "HcaHwComponentTrxKeld_Pellor_tpc::EnableCLPC=%d", 2u);
            if (pdetMode == 4 && pdetSkip == 0) {
                mode = 6;
                WLAN_LOG(TRX_TPC_LOG_MODULE,
                         TRX_TPC_LOG_LEVEL,
                         "HcaHwComponentTrxKeld_Pellor_tpc::EnableCLPC=%d SKIP_PDET",
                         mode);
            }
            break;
        case 3: mode = TPC_CLPC_VDET; break;
        case 4:
        case 5:
            mode = flag;
            WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "HcaHwComponentTrxKeld_Pellor_tpc::EnableCLPC=%d", mode);
            break;
        // Flags 6 and 7 have no mode on such a channel: nothing is programmed and lastMode keeps
        // its value.
        default: return 0;
        }
    }
    tpc[TPC_IN_DO_SETUP] = PHYCAL_DOCAL;
    tpc[TPC_IN_CLPC_MODE] = (uint8_t)mode;
    lastMode = (uint8_t)mode;
    return phyPdlCalRun(phyDevGetGlobalInput(), tpc, nullptr, 3);
}

// Stores one point in the chain's next slot and writes the whole record to the chip with the
// sixteenth. Only PHY 0 is accepted. The count is kept per chain, so points of both chains may
// arrive interleaved.
uint32_t HcaHwComponentTrxKeld_Pellor_tpc::GlutReset(const uint8_t *block, uint32_t len)
{
    if (block == nullptr || len < 24)
        return 0;
    uint32_t handle_word, chain;
    memcpy(&handle_word, block, 4);
    memcpy(&chain, block + 4, 4);
    phyrf_phy_ctx *h = bind(handle_word);
    if (h == nullptr || h->phy_id != 0 || chain >= HCA_TPC_CHAINS)
        return 0;
    const uint16_t power = (uint16_t)(block[8] | block[9] << 8);
    const uint16_t min_dac = cur_mhz() > k_5g_above ? (uint16_t)(block[16] | block[17] << 8) : (uint16_t)k_min_dac_2g;
    uint8_t *rec = glutRec[chain];
    int8_t &count = glutCount[chain];
    // A negative count becomes a huge unsigned number and falls back to slot 0, so the write stays
    // inside the sixteen points.
    const uint32_t slot = (uint32_t)count < HCA_TPC_GLUT_POINTS ? (uint32_t)count : 0u;
    uint8_t *pt = rec + 8 * slot;
    pt[0] = (uint8_t)power;
    pt[1] = (uint8_t)(power >> 8);
    pt[2] = block[11]; /* gain index */
    pt[3] = block[13]; /* gain step */
    pt[4] = (uint8_t)min_dac;
    pt[5] = (uint8_t)(min_dac >> 8);
    pt[6] = block[12]; /* uClpcError */
    const uint32_t tbl = table_index();
    // True once slot 15 has been filled. The bytes after the points are completed only now, just
    // before the chip layer reads the record.
    if (count >= (int8_t)(HCA_TPC_GLUT_POINTS - 1)) {
        rec[HCA_TPC_GLUT_REC_LEN] = HCA_TPC_GLUT_POINTS;
        rec[HCA_TPC_GLUT_REC_MASK] = (uint8_t)(1u << chain);
        rec[HCA_TPC_GLUT_REC_TBL] = (uint8_t)tbl;
        rec[HCA_TPC_GLUT_REC_DONE] = 0;
        (void)phyDevCallG(HCA_TPC_DEV_GLUT_WRITE, rec, nullptr);
        // The increment below turns -1 into 0, so the next round starts at slot 0; storing 0 here
        // would skip that slot.
        count = -1;
    }
    count++;
    /* The channel and transmit mask the table index's GLUT was staged on. */
    history &hs = hist[tbl];
    // Updated with every accepted point, so after a full round it holds the power of the chain's
    // last one.
    hs.measPwr[chain] = power;
    if (const phyrf_cs_state *cs = phyrf_cs_state_get()) {
        hs.bcf1 = cs->cur_chan.band_center_freq1;
        hs.bcf2 = cs->cur_chan.band_center_freq2;
    }
    hs.txMask = phyrf_reset_BbResetCmd50A_k0(handle_word);
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_tpc::GetLatestThermValues(uint32_t handle_word, uint8_t *out)
{
    phyrf_phy_ctx *h = bind(handle_word);
    // Preset to the invalid marker, so a null handle or an entry the read leaves alone is reported
    // as invalid.
    uint32_t t[HCA_TPC_CHAINS] = {k_invalid_therm, k_invalid_therm};
    if (h != nullptr)
        (void)phyrf_bdf_ReadTrxArray(h, t, HCA_TPC_CHAINS);
    for (uint32_t c = 0; c < HCA_TPC_CHAINS; c++) {
        if (t[c] == k_invalid_therm) {
            latestTherm[c] = 0;
            WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "OLPC_TEMP_COMP: Invalid latestThermValue[%d]", c);
        } else {
            latestTherm[c] = (uint8_t)t[c];
            WLAN_LOG(TRX_TPC_LOG_MODULE,
                     TRX_TPC_LOG_LEVEL,
                     "OLPC_TEMP_COMP: latestThermValue[%d] = %u",
                     c,
                     (uint32_t)latestTherm[c]);
        }
        // The readings are kept in latestTherm even when the caller passes no output.
        if (out != nullptr)
            out[c] = latestTherm[c];
    }
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_tpc::ReadPdadc(uint32_t handle_word, uint32_t chain_mask, uint8_t *out)
{
    if (out == nullptr)
        return 0;
    uint8_t rd[HCA_TPC_CHAINS] = {};
    // Mask 4 is refused, since 4 & ~3 is not 0. A refused mask or unbound handle still yields
    // zeros for both chains, so out never keeps old bytes.
    if (bind(handle_word) != nullptr && (chain_mask & ~k_chain_mask_all) == 0)
        (void)phyTpcReadPdadc_ravelx(phyDevGetGlobalInput(), chain_mask, rd);
    else
        WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "TPC_DBG:ReadPdadc chain mask 0x%x refused", chain_mask);
    memcpy(out, rd, sizeof rd);
    return 0;
}

// Programs nothing itself: the settings are narrowed to their field sizes and kept in txGain. A
// gain index of 0x105 would be kept as 5.
uint32_t HcaHwComponentTrxKeld_Pellor_tpc::ApplyTxGain(uint32_t handle_word, uint32_t is2g, uint32_t chain_mask,
                                                       uint32_t gain_idx, int32_t dac_gain, uint32_t pa_cfg)
{
    bind(handle_word);
    // An empty mask is refused here, whereas ReadPdadc lets it through.
    if (chain_mask == 0 || (chain_mask & ~k_chain_mask_all) != 0) {
        WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "TPC_DBG:TxGain chain mask 0x%x refused", chain_mask);
        return 0;
    }
    txGain = {
        1, (uint8_t)(is2g != 0 ? 1u : 0u), (uint8_t)chain_mask, (uint8_t)gain_idx, (int8_t)dac_gain, (uint8_t)pa_cfg};
    WLAN_LOG(TRX_TPC_LOG_MODULE,
             TRX_TPC_LOG_LEVEL,
             "TPC_DBG:TxGain is2g %d chainMask 0x%x gainIdx %d dacGain %d paCfg %d",
             txGain.is2g,
             txGain.chainMask,
             txGain.gainIdx,
             txGain.dacGain,
             txGain.paCfg);
    return 0;
}

uint32_t HcaHwComponentTrxKeld_Pellor_tpc::GetGlutWord(uint32_t handle_word, uint16_t *out)
{
    if (out == nullptr)
        return 0;
    // One bind serves both chains; without it both words are written as 0.
    const bool bound = bind(handle_word) != nullptr;
    for (uint32_t c = 0; c < HCA_TPC_CHAINS; c++)
        out[c] = bound ? phyTpcGlutWord_ravelx(phyDevGetGlobalInput(), c) : (uint16_t)0;
    return 0;
}

// Starts from what the cause demands and drops the table bit when hist shows the same channel with
// a fitting transmit mask. flag_in is returned only when there is no channel to compare; otherwise
// it is just logged.
uint32_t HcaHwComponentTrxKeld_Pellor_tpc::UpdateCalEnableFlag(uint32_t handle_word, const wal_channel *chan,
                                                               uint32_t cause, uint32_t flag_in)
{
    if (chan == nullptr)
        return flag_in;
    bind(handle_word);
    WLAN_LOG(TRX_TPC_LOG_MODULE,
             TRX_TPC_LOG_LEVEL,
             "UpdateCalEnableFlag::phyId:%d FCS:%d bcf1_mHz:%d bcf2_mHz:%d resetCause:%d calFlagIn:0x%x",
             0u,
             0u,
             (uint32_t)chan->band_center_freq1,
             (uint32_t)chan->band_center_freq2,
             cause,
             flag_in);
    const uint16_t tx = phyrf_reset_BbResetCmd50A_k0(handle_word);
    const bool always = (tpcConfig[2] & k_cfg_always) != 0;
    uint32_t flag = cause != 0 || always ? 3u : 1u;
    phyrf_cs_state *cs = phyrf_cs_state_get();
    // This writes to the shared channel-switch state, so other readers see the corrected mode as
    // well.
    if (cs != nullptr && cs->phyrf_mode > k_rf_modes)
        cs->phyrf_mode = 0;
    const uint32_t max_tx = cs != nullptr && cs->phyrf_mode != 0 ? 3u : 15u;
    history &h = hist[table_index()];
    WLAN_LOG(TRX_TPC_LOG_MODULE,
             TRX_TPC_LOG_LEVEL,
             "UpdateCalEnableFlag::prevchan_bcf1:%d prevchan_bcf2:%d prevTxChMsk:0x%x",
             (uint32_t)h.bcf1,
             (uint32_t)h.bcf2,
             (uint32_t)h.txMask);
    // An entry never staged holds zeros and does not match a channel with a non-zero bcf1, so its
    // table bit stays set.
    if (chan->band_center_freq1 == h.bcf1 && chan->band_center_freq2 == h.bcf2) {
        // The stored mask fits if it is the full one (3 with a non-zero phyrf_mode, else 15) or
        // equals the current one. With 1 stored, 2 current and 15 full, the tables are programmed
        // again.
        if (h.txMask != max_tx && h.txMask != tx)
            return flag;
        if (!always) {
            // Keeps only the register bit: 3 becomes 2 after a reset with a cause, and 1 becomes
            // 0, meaning nothing to program.
            flag &= 2u;
            WLAN_LOG(TRX_TPC_LOG_MODULE,
                     TRX_TPC_LOG_LEVEL,
                     "UpdateCalEnableFlag:: Clearing calFlagOut as programming not required");
        }
    }
    WLAN_LOG(TRX_TPC_LOG_MODULE, TRX_TPC_LOG_LEVEL, "UpdateCalEnableFlag::returning calFlagOut:%d", flag);
    return flag;
}
