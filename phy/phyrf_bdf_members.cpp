/*
 * The rest of the board-data wrapper family and the accessors that read
 * the attached board data's per-band bytes, the calibration-done mask and
 * the noise offset.
 *
 * A wrapper hands its arguments with its fixed kind to one transceiver
 * selector and returns the answer as the selector gives it; none checks
 * the answer.  Accessors read the image the board-data attach took (no
 * image or a field past its band mask's length reads 0).  All run on the
 * caller's thread and take no lock.
 */
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"

#define BDF_MEMBERS_LOG_MODULE 3u
#define BDF_MEMBERS_LOG_LEVEL 4u

namespace {

uint32_t word(const void *p) { return hcaPtrWord(p); }

/* Kinds of the selectors the members fix. */
constexpr uint32_t k_10e_kind1 = 1;
constexpr uint32_t k_1161f_kind0 = 0, k_1161f_kind1 = 1;
constexpr uint32_t k_11646_kind0 = 0, k_11646_kind1 = 1;
constexpr uint32_t k_1161a_kind1 = 1;
constexpr uint32_t k_19622_kind_offset = 0, k_19622_kind3 = 3, k_19622_kind10 = 10;
constexpr uint32_t k_19622_first69 = 69;
constexpr uint32_t k_196xx_kind8 = 8;
constexpr uint32_t k_11607_kind5 = 5;
constexpr uint32_t k_116xx_kind6 = 6, k_116xx_kind_detail = 13;
constexpr uint32_t k_195xx_kind_cal_save = 6;
constexpr uint32_t k_record_kind1 = 1;
// Byte offsets into the record that record1 returns; the word takes two bytes, low byte first.
constexpr uint32_t k_record1_word_at = 15152, k_record1_byte_at = 14676;
/* The 117B5 argument's selector byte: 6 for a 16-bit value, 7 for 8 bits. */
constexpr uint32_t k_117b5_sel16 = 6, k_117b5_sel8 = 7;

/* Calibration-done mask: bytes 393 to 396 of the common part. */
constexpr uint32_t k_cal_done_at = 393;
// The mask holds groups of band bits six apart, with the full-point group at bit 0. Band number 1
// therefore uses bits 1, 7, 13 and 19. Bit 31 is a single flag shared by the bands.
constexpr uint32_t k_one_point_bit = 6, k_rx_gain_bit = 12, k_nf_bit = 18, k_xtal_bit = 31;

/* The noise offset's bandwidth term: the modes of each mask add +3 and +6
 * (half dB); the reset state's flags lower the others. */
constexpr uint32_t k_noise_plus3_modes = 0x12C0u, k_noise_plus6_modes = 0x2400u;
// Modes 0 to 13 may be looked up in the masks: 0x12C0 selects 6, 7, 9 and 12, and 0x2400 selects
// 10 and 13. The limit also keeps the shift in bit() below the width of the word.
constexpr uint32_t k_noise_mode_limit = 14;
constexpr int32_t k_noise_base = 96;

// The bit number must be below 32, since a larger shift is undefined; callers taking a number from
// outside limit or reduce it first.
uint32_t bit(uint32_t w, uint32_t n) { return (w >> n) & 1u; }

// Follows the channel in the channel-switch state, not a PHY handed to the caller. Users check the
// result against PHYRF_BDF_BANDS before using it as a section of the image.
uint32_t cur_band(void) { return phyrf_bdf_BandOfFreq(phyrf_cs_state_get()->cur_chan.mhz); }

}  // namespace

phyrf_phy_ctx *phyrf_GetDefaultPhyCtx(void) { return phyrf_GetPhyCtx(0); }

/* ---- wrappers ------------------------------------------------------------------------------ */

uint32_t phyrf_TrxCmd10E_k1(phyrf_phy_ctx *ctx, uint32_t reset_flags, uint32_t home)
{
    return hcaTrxCmdSel_10E03(word(ctx), reset_flags, home, k_10e_kind1);
}

uint32_t phyrf_TrxCmd1161F_k0(uint32_t value) { return hcaTrxCmdSel_1161F(value, k_1161f_kind0); }
uint32_t phyrf_TrxCmd1161F_k1(uint32_t value) { return hcaTrxCmdSel_1161F(value, k_1161f_kind1); }

int8_t phyrf_TrxCmd11646(phyrf_phy_ctx *ctx, uint32_t mhz, uint32_t a, uint32_t b)
{
    return hcaTrxCmdSel_11646(word(ctx), mhz, a, b, k_11646_kind0);
}

// Uses the same selector as phyrf_TrxCmd11646 and differs only in the fixed kind, 1 instead of 0.
int8_t phyrf_TrxCmd11710(phyrf_phy_ctx *ctx, uint32_t mhz, uint32_t a, uint32_t b)
{
    return hcaTrxCmdSel_11646(word(ctx), mhz, a, b, k_11646_kind1);
}

uint32_t phyrf_TrxCmd1176F(phyrf_phy_ctx *ctx, uint32_t a, uint32_t b, uint32_t c)
{
    return hcaTrxCmdSel_1161A(word(ctx), a, b, c, k_1161a_kind1);
}

uint32_t phyrf_TrxCmd117B4(phyrf_phy_ctx *ctx, uint32_t arg) { return hcaTrxCmd_117B4(word(ctx), arg); }

int8_t phyrf_TrxCmd117B5(phyrf_phy_ctx *ctx, uint32_t width16, uint32_t value)
{
    // Only the exact value 1 chooses the 16-bit form. For value 0x1234 it sends selector 6 with
    // 0x1234, while any other width16, 2 included, sends selector 7 with 0x34.
    const uint32_t sel = width16 == 1 ? k_117b5_sel16 : k_117b5_sel8;
    const uint32_t v = width16 == 1 ? (value & 0xFFFFu) : (value & 0xFFu);
    return (int8_t)bdf_GetCtlExceptionValueBySubband(word(ctx), sel, v);
}

int8_t phyrf_TrxCmd1168F_k10(phyrf_phy_ctx *ctx) { return hcaTrxCmdSel_1168F(word(ctx), 10); }
int8_t phyrf_TrxCmd1168F_k7(phyrf_phy_ctx *ctx) { return hcaTrxCmdSel_1168F(word(ctx), 7); }
int8_t phyrf_TrxCmd1168F_k4(phyrf_phy_ctx *ctx) { return hcaTrxCmdSel_1168F(word(ctx), 4); }
int8_t phyrf_TrxCmd1168F_k3(phyrf_phy_ctx *ctx) { return hcaTrxCmdSel_1168F(word(ctx), 3); }

// Here the buffer travels as the second word, after the fixed 69; the kind 10 and noise offset
// calls pass their buffer as the first.
uint32_t phyrf_TrxCmd19622_k69(uint8_t *out) { return hcaTrxCmdSel_19622(k_19622_first69, word(out), k_19622_kind3); }

uint32_t phyrf_TrxCmd19622_k10(const uint32_t args[PHYRF_TRX_19622_K10_ARGS])
{
    // Nothing is sent for a null array, and the 0 returned does not come from the transceiver.
    if (args == nullptr)
        return 0;
    /* The twenty arguments travel as one record the transceiver reads. */
    uint32_t rec[PHYRF_TRX_19622_K10_ARGS];
    // The copy lives on this stack frame, so the record is valid only during the call, and the
    // caller's array cannot be altered through it.
    memcpy(rec, args, sizeof rec);
    return hcaTrxCmdSel_19622(word(rec), 0, k_19622_kind10);
}

uint32_t phyrf_TrxCmd196xx_k8(phyrf_phy_ctx *ctx) { return phyrf_TrxCmdSel_196xx(ctx, k_196xx_kind8, 0, 0); }

uint32_t phyrf_TrxCmd11607_k5(phyrf_phy_ctx *ctx, uint32_t a, uint32_t b)
{
    return hcaTrxCmdSel_11607(word(ctx), a, b, k_11607_kind5);
}

uint32_t phyrf_bdf_TrxCmd116xx_k6(uint32_t flag) { return hcaTrxCmdSel_116xx(k_116xx_kind6, flag); }
uint32_t phyrf_bdf_TrxCmd116xx_k6_0(void) { return phyrf_bdf_TrxCmd116xx_k6(0); }

uint32_t phyrf_bdf_WriteCalSave(phyrf_phy_ctx *ctx, void *buf)
{
    // The checksum is refreshed after the save and whatever the answer is, so it covers the image
    // as the command left it. The caller still gets the command's answer, not the image size.
    const uint32_t r = phyrf_TrxCmd195xx_k(ctx, buf, k_195xx_kind_cal_save);
    (void)phyrf_bdf_UpdateChecksum();
    return r;
}

namespace {

/* The transceiver's record of kind 1 of ctx (the default PHY when null),
 * or null when it names none. */
const uint8_t *record1(phyrf_phy_ctx *ctx)
{
    phyrf_phy_ctx *p = ctx != nullptr ? ctx : phyrf_GetDefaultPhyCtx();
    if (p == nullptr)
        return nullptr;
    // The answer is a 32-bit address word. HCA_CMD_UNKNOWN is tested before conversion so that it
    // never turns into a pointer.
    const uint32_t at = hcaTrxCmdSel_11633(word(p), k_record_kind1);
    return at != HCA_CMD_UNKNOWN ? hcaWordPtr<const uint8_t>(at) : nullptr;
}

}  // namespace

// Reads two bytes, low byte first, so 0x34 0x12 gives 0x1234. A missing record also gives 0 and
// cannot be told from a stored 0.
uint32_t phyrf_bdf_GetRecord1Word(phyrf_phy_ctx *ctx)
{
    const uint8_t *r = record1(ctx);
    return r != nullptr ? (uint32_t)r[k_record1_word_at] | (uint32_t)r[k_record1_word_at + 1] << 8 : 0u;
}

uint32_t phyrf_bdf_GetRecord1Byte(phyrf_phy_ctx *ctx)
{
    const uint8_t *r = record1(ctx);
    return r != nullptr ? r[k_record1_byte_at] : 0u;
}

/* ---- accessors ----------------------------------------------------------------------------- */

uint32_t phyrf_regulatory_DbPresent(void)
{
    uint32_t len = 0;
    // Needs both an address and a length. This shows presence only; the database's contents are
    // not checked here.
    return plat_regdb_get(&len) != 0 && len != 0 ? 1u : 0u;
}

uint32_t phyrf_bdf_GetCalEnable(void)
{
    const uint32_t band = cur_band();
    // The band also names the image section to read. 2.4 GHz keeps the byte at its own offset,
    // while 5 and 6 GHz share one offset, each within its own section.
    const uint32_t at = band == PHYRF_BDF_BAND_2G ? PHYRF_BDF_CAL_ENABLE_2G : PHYRF_BDF_CAL_ENABLE_5G6G;
    return band < PHYRF_BDF_BANDS ? phyrf_bdf_rd8(phyrf_bdf_view_current(), band, at) : 0u;
}

uint32_t phyrf_bdf_GetHysteresis(phyrf_phy_ctx *ctx)
{
    (void)ctx;
    /* The PHY debug command's temperature recalibration override stands
     * in for the board's byte while it is on. */
    const phyrf_debug_config *dbg = phyrf_reset_GetDebugConfig();
    // Tested before the board data is consulted, so the override works even when no image is
    // attached.
    if (dbg != nullptr && (dbg->flags & PHYRF_DBG_F_TEMP_RECAL_OVERRIDE) != 0)
        return dbg->tempRecalOverride;
    const uint32_t band = cur_band();
    const uint32_t at = band == PHYRF_BDF_BAND_2G ? PHYRF_BDF_HYSTERESIS_2G : PHYRF_BDF_HYSTERESIS_5G6G;
    return band < PHYRF_BDF_BANDS ? phyrf_bdf_rd8(phyrf_bdf_view_current(), band, at) : 0u;
}

// Without an attached image this reads 0, which looks the same as no calibration done.
uint32_t phyrf_bdf_GetCalDoneMask(void)
{
    return phyrf_bdf_rd32(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_cal_done_at);
}

void phyrf_bdf_DumpCalDoneMask(phyrf_phy_ctx *ctx)
{
    phyrf_phy_ctx *p = ctx != nullptr ? ctx : phyrf_GetDefaultPhyCtx();
    const uint32_t m = phyrf_bdf_GetCalDoneMask();
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE,
             BDF_MEMBERS_LOG_LEVEL,
             "phyrf_bdf_DumpCalDoneMask: phyId - %d, cal done mask - 0x%lX",
             p != nullptr ? (uint32_t)p->phy_id : 0u,
             m);
    // A zero answer prints one line for the current band; a nonzero one prints the flags of all
    // three bands.
    if (hcaTrxCmdSel_116xx(k_116xx_kind_detail, 0) == 0) {
        // An unknown band falls back to 5 GHz so that the bit positions below stay within their
        // groups.
        const uint32_t b = cur_band() < PHYRF_BDF_BANDS ? cur_band() : PHYRF_BDF_BAND_5G;
        WLAN_LOG(BDF_MEMBERS_LOG_MODULE,
                 BDF_MEMBERS_LOG_LEVEL,
                 "phyrf_bdf_DumpCalDoneMask: fullPointCalDoneMask=%d onePointCalDoneMask=%d rxGainCalDoneMask=%d  "
                 "nfCalDoneMask=%d xtalCalDoneMask=%d",
                 bit(m, b),
                 bit(m, b + k_one_point_bit),
                 bit(m, b + k_rx_gain_bit),
                 bit(m, b + k_nf_bit),
                 bit(m, k_xtal_bit));
        return;
    }
    const uint32_t g5 = PHYRF_BDF_BAND_5G, g2 = PHYRF_BDF_BAND_2G, g6 = PHYRF_BDF_BAND_6G;
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE, BDF_MEMBERS_LOG_LEVEL, "xtalCalDoneMask=%d", bit(m, k_xtal_bit));
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE,
             BDF_MEMBERS_LOG_LEVEL,
             "phyrf_bdf_DumpCalDoneMask: fullPointCalDoneMask5G=%d fullPointCalDoneMask2G=%d "
             "fullPointCalDoneMask6G=%d onePointCalDoneMask5G=%d onePointCalDoneMask2G=%d onePointCalDoneMask6G=%d",
             bit(m, g5),
             bit(m, g2),
             bit(m, g6),
             bit(m, g5 + k_one_point_bit),
             bit(m, g2 + k_one_point_bit),
             bit(m, g6 + k_one_point_bit));
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE,
             BDF_MEMBERS_LOG_LEVEL,
             "phyrf_bdf_DumpCalDoneMask: rxGainCalDoneMask5G=%d rxGainCalDoneMask2G=%d rxGainCalDoneMask6G=%d "
             "nfCalDoneMask5G=%d nfCalDoneMask2G=%d nfCalDoneMask6G=%d",
             bit(m, g5 + k_rx_gain_bit),
             bit(m, g2 + k_rx_gain_bit),
             bit(m, g6 + k_rx_gain_bit),
             bit(m, g5 + k_nf_bit),
             bit(m, g2 + k_nf_bit),
             bit(m, g6 + k_nf_bit));
}

// Adds the board's offset byte, the given value and a bandwidth term, then subtracts 96. With
// offset 10, value 100 and mode 7 the term is 3 and the result 17. The mode masks take precedence
// over the reset flags, and flag bit 0 over bit 1; with no match the term is 0.
int32_t phyrf_bdf_GetNoiseOffset(int32_t value, uint32_t mode)
{
    // Zeroed because the command's answer is ignored: if it writes nothing, the offset counts as
    // 0.
    uint8_t offset[4] = {};
    (void)hcaTrxCmdSel_19622(word(offset), 0, k_19622_kind_offset);
    int32_t term = 0;
    if (mode < k_noise_mode_limit && bit(k_noise_plus3_modes, mode) != 0)
        term = 3;
    else if (mode < k_noise_mode_limit && bit(k_noise_plus6_modes, mode) != 0)
        term = 6;
    else if ((phyrf_reset_struct_get()->resetFlags & 1u) != 0)
        term = -3;
    else if ((phyrf_reset_struct_get()->resetFlags & 2u) != 0)
        term = -6;
    return (int32_t)offset[0] + value + term - k_noise_base;
}

// Converts count one-byte bins into MHz for the band. Both arrays must hold count entries, as no
// length is checked. A null array or a band out of range returns 0 and leaves out untouched.
uint32_t phyrf_bdf_CopyFreqBins(const uint8_t *bins, uint16_t *out, uint32_t band, uint32_t count)
{
    if (bins == nullptr || out == nullptr || band >= PHYRF_BDF_BANDS)
        return 0;
    for (uint32_t i = 0; i < count; i++)
        out[i] = (uint16_t)phyrf_bdf_Fbin2Freq(bins[i], band);
    return count;
}

/* ---- the board-record selector's kinds -------------------------------------------------- */

namespace {

/* The selector's command of a kind: its family base plus the kind. */
constexpr uint32_t k_195xx_base = 0x19500;

uint32_t sel_195xx(phyrf_phy_ctx *ctx, void *buf, uint32_t kind)
{
    uint32_t w[2] = {word(ctx), word(buf)};
    // The kind is added to the family base, so kind 20 sends command 0x19514 and kind 25 sends
    // 0x19519.
    return hcaTrxSend(k_195xx_base + kind, w, 2);
}

}  // namespace

uint32_t phyrf_TrxCmd195xx_k20(phyrf_phy_ctx *ctx, void *buf) { return sel_195xx(ctx, buf, 20); }
uint32_t phyrf_TrxCmd195xx_k17(phyrf_phy_ctx *ctx, void *buf) { return sel_195xx(ctx, buf, 17); }
uint32_t phyrf_TrxCmd195xx_k18b(phyrf_phy_ctx *ctx, void *buf) { return sel_195xx(ctx, buf, 18); }
// Unlike the three kinds above, this one sends nothing for a null context and answers 0.
uint32_t phyrf_TrxCmd195xx_k25(phyrf_phy_ctx *ctx, void *buf) { return ctx != nullptr ? sel_195xx(ctx, buf, 25) : 0u; }

/* ---- the custom board flags --------------------------------------------------------------- */

uint32_t phyrf_bdf_CustBoardFlag(uint32_t bit_num)
{
    // Flags are fetched 32 at a time: flag 37 asks for word 1 and then tests bit 5.
    uint32_t w[1] = {bit_num / 32u};
    uint32_t flags = hcaTrxSend(HCA_BDF_GET_CUST_BOARD_SPECIFIC_FLAGS, w, 1);
    // The unknown-command answer has to become 0 here, or its set bits would be read as enabled
    // flags.
    if (flags == HCA_CMD_UNKNOWN)
        flags = 0;
    const uint32_t on = bit(flags, bit_num % 32u);
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE,
             BDF_MEMBERS_LOG_LEVEL,
             "CustBoardSpecificFlags : flagBitNum %d flag_enabled %d",
             bit_num,
             on);
    return on;
}

uint32_t phyrf_bdf_SetTgtR2PTable(phyrf_phy_ctx *ctx)
{
    uint32_t w[1] = {word(ctx)};
    // The answer is passed on unchanged, so the caller has to recognise HCA_CMD_UNKNOWN itself.
    const uint32_t r = hcaTrxSend(HCA_BDF_SET_TGT_R2P_TABLE, w, 1);
    WLAN_LOG(BDF_MEMBERS_LOG_MODULE, BDF_MEMBERS_LOG_LEVEL, "SETTGTR2PTABLE return status %d\n", r);
    return r;
}
