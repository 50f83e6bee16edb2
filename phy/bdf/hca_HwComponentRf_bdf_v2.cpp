/*
 * The board-data sub-component of the transceiver
 * (hca_HwComponentTrx_bdf.h): the interface's default answers, and the
 * version-2 layout's field getters, start-of-day MAC address and
 * configuration-address table.
 */
#include "phy/hca_HwComponentTrx_bdf.h"

#include <cstring>

#include "chips/int/window.h"
#include "hw/hwio.h"
#include "phy/ctl/phyrf_bdf_gpio.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_rxnf.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_util.h"
#include "phy/tpc/phyrf_tpc_trx.h"
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_reg_base.h"
#include "platform/service/zeph_platform.h"
#include "types/wal_channel.h"

// Answers the transceiver's board-data commands from the attached board image. A command enters at
// op, which takes its id from the frame; the version-2 bdfOp serves it, passes it to FieldOp or at
// last to phyrf_bdf_RxNfOp, and DefaultAnswer covers what none of them handled. Fields are read
// through a fresh phyrf_bdf_view, by section and byte offset, and the code here that writes the
// image updates its checksum afterwards. The receive-gain table is the exception to direct access:
// it is loaded into the object, edited there and stored back for the same band.
#define BDF_LOG_MODULE 3u
#define BDF_LOG_LEVEL 3u

namespace {

/* The value of each SAR-set calibration byte this board data answers. */
constexpr uint8_t k_sar_set_value = 126;

}  // namespace

namespace {

/* Common-section fields. */
constexpr uint32_t k_chip_board_rec_at = 25964, k_chip_band_rec_at_2g = 244, k_chip_band_rec_at_5g6g = 704;
// Byte offsets into the common section. Capability and settings records repeat per PHY, so a field
// lies at base + record size * PHY index + field offset. The configuration table spans 256 words,
// from 26692 up to 27716.
constexpr uint32_t k_mac_at = 22, k_mac_in_image_at = 66, k_phy_word_at = 68, k_rf_cap_at = 900, k_rf_cap_bytes = 136,
                   k_rssi_thresh_at = 26010, k_cust_flags_at = 26087, k_xtal_in_at = 26308, k_xtal_out_at = 26310,
                   k_xtal_lut_at = 26312, k_rf_set_at = 26540, k_rf_set_bytes = 80, k_cfg_table_at = 26692,
                   k_cfg_table_words = 256, k_cfg_byte_26008 = 26008;
/* Per-band fields, indexed by band index (5, 2.4, 6 GHz). */
constexpr uint32_t k_common_flag_at[PHYRF_BDF_BANDS] = {116, 76, 116};
constexpr uint32_t k_first_band_at[PHYRF_BDF_BANDS] = {117, 77, 117};
constexpr uint32_t k_ant_freq_at[PHYRF_BDF_BANDS] = {22550, 7904, 29522};
constexpr uint32_t k_ant_val_at[PHYRF_BDF_BANDS] = {22582, 7912, 29554};
constexpr uint32_t k_ant_entries[PHYRF_BDF_BANDS] = {16, 3, 16};

constexpr uint32_t k_precal_at[PHYRF_BDF_BANDS] = {12346, 5128, 19250};
constexpr uint32_t k_precal_bytes = 192;
// For 5 and 6 GHz a second record starts 72 bytes after the first, and the two selector bytes lie
// directly before it. The 2.4 GHz entries hold one record: its second offset equals the first, and
// its selector offset 0 is not used, since GetRxGainCalRecord tests the band first.
constexpr uint32_t k_rxgain_at[PHYRF_BDF_BANDS] = {17386, 6868, 24358};
constexpr uint32_t k_rxgain_second_at[PHYRF_BDF_BANDS] = {17458, 6868, 24430};
constexpr uint32_t k_rxgain_sel_at[PHYRF_BDF_BANDS] = {17456, 0, 24428};
constexpr uint32_t k_rxgain_bytes = 136;
/* The record's frequency count and list (u16 MHz, at most four used). */
constexpr uint32_t k_rxgain_nfreq_at = 4, k_rxgain_freq_at = 8, k_rxgain_freqs = 4;

constexpr uint8_t k_no_entry = 255;
// Three bytes of 255 add up to 765. BdfInit sums the even and the odd address bytes apart, and
// both sums reach this value only when the six bytes are 0xFF.
constexpr uint32_t k_mac_all_ones_sum = 765;
constexpr uint32_t k_mac_error_code = 0x2FFFD;
constexpr uint32_t k_hw_mode_absent = 255;
constexpr uint32_t k_single_chain_modes[] = {2, 4, 6};
constexpr uint32_t k_hw_mode_clear_bytes = 192;

// The entries not listed are zero. The commands hand out the address of these arrays, not a copy,
// so they have to be static data that outlives the call.
constexpr uint16_t k_tgt_11g[8] = {2, 1, 5, 7, 255};
constexpr uint16_t k_tgt_11a[8] = {0, 255, 6, 8, 9};

// Layout of a configuration entry's flags word: bits 0 to 24 are conditions, bit 31 is the phase,
// and bits 25 to 30 are reported as invalid.
constexpr uint32_t k_cfg_phase_bit = 31, k_cfg_cond_bits = 25;

uint32_t popcount(uint32_t x) { return (uint32_t)__builtin_popcount(x); }

void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* A PHY argument is its index, or the PHY's handle. */
uint32_t phy_index(uint32_t w)
{
    // Small values are taken as an index, larger ones are compared with the handle word of each
    // PHY context. A word that matches neither gives PHYRF_MAX_PHYS, which callers have to test
    // before they use it in an offset.
    if (w < PHYRF_MAX_PHYS)
        return w;
    for (uint32_t i = 0; i < PHYRF_MAX_PHYS; i++)
        if (w == hcaPtrWord(phyrf_GetPhyCtx(i)))
            return i;
    return PHYRF_MAX_PHYS;
}

// One byte of the PHY's RF capability record. A word that names no PHY reads as 0, so the
// capability tests built on it answer no instead of reading another record.
uint32_t rf_cap(const phyrf_bdf_view &v, uint32_t phy_w, uint32_t byte)
{
    const uint32_t phy = phy_index(phy_w);
    return phy < PHYRF_MAX_PHYS ? phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_rf_cap_at + k_rf_cap_bytes * phy + byte) : 0u;
}

// A 16-bit field of the PHY's RF settings record, 0 for a word that names no PHY. Callers that
// treat 0 as not set then fall back to their defaults.
uint32_t rf_set16(const phyrf_bdf_view &v, uint32_t phy_w, uint32_t byte)
{
    const uint32_t phy = phy_index(phy_w);
    return phy < PHYRF_MAX_PHYS ? phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, k_rf_set_at + k_rf_set_bytes * phy + byte) : 0u;
}

/* Whether configuration condition bit b holds on chan. */
bool cond_holds(uint32_t b, const wal_channel &c)
{
    const uint32_t m = c.phy_mode, f = c.mhz;
    const bool g2 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_2G, m), g56 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_5G6G, m);
    // The two ranges meet at 5920 MHz, which still counts as 5 GHz; 5921 is the first frequency on
    // the 6 GHz side. Conditions 5 to 8 and 19 to 22 pair them with the same widths.
    const bool on5 = f > 4800 && f <= 5920, on6 = f > 5920;
    const bool w20 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_20, m), w40 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_40, m),
               w80 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_80, m),
               w160 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_160, m) || phyrf_bdf_ModeIn(PHYRF_BDF_MC_80_80, m),
               w320 = phyrf_bdf_ModeIn(PHYRF_BDF_MC_320, m);
    // Six steps of 145 MHz for conditions 11 to 16. Both ends belong to a step, so 5130 MHz meets
    // condition 11 as well as 12; the table walk then takes the lower bit that is set.
    static constexpr uint16_t k_sub[6][2] = {
        {4985, 5130}, {5130, 5275}, {5275, 5420}, {5420, 5565}, {5565, 5710}, {5710, 5855}};
    switch (b) {
    case 0: return true;
    case 1: return g2;
    case 2: return g56;
    case 3: return g2 && w20;
    case 4: return g2 && w40;
    case 5: return g56 && on5 && w20;
    case 6: return g56 && on5 && w40;
    case 7: return g56 && on5 && w80;
    case 8: return g56 && on5 && w160;
    // Conditions 17 and 18 overlap: 5955 MHz meets both, 5900 MHz only the first.
    case 17: return g56 && f > 5854;
    case 18: return g56 && f > 5920;
    case 19: return g56 && on6 && w20;
    case 20: return g56 && on6 && w40;
    case 21: return g56 && on6 && w80;
    case 22: return g56 && on6 && w160;
    case 23: return w320 && on5;
    case 24: return w320 && on6;
    default: break;
    }
    // Bits 9 and 10 have neither a case nor a range here, so they do not hold on a channel, though
    // a set one still takes up a value word in its entry.
    if (b >= 11 && b <= 16)
        return g56 && f >= k_sub[b - 11][0] && f <= k_sub[b - 11][1];
    return false;
}

}  // namespace

/* ---- the interface ------------------------------------------------------------------------ */

uint32_t HcaHwComponentTrx_bdf::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    (void)nargs;
    if (frame == nullptr || a == nullptr)
        return 0;
    bool handled = false;
    // The flag separates a command answered with 0 from one nobody served; without it a genuine 0
    // would be replaced by the default answer.
    const uint32_t r = bdfOp(frame->cmdId, a, &handled);
    return handled ? r : DefaultAnswer(frame->cmdId, a);
}

uint32_t HcaHwComponentTrx_bdf::bdfOp(uint32_t id, const uint32_t *a, bool *handled)
{
    (void)id;
    (void)a;
    *handled = false;
    return 0;
}

uint32_t HcaHwComponentTrx_bdf::DefaultAnswer(uint32_t id, const uint32_t *a)
{
    switch (id) {
    case HCA_BDF_INIT:
    case HCA_BDF_GET_PIER_LIST_KIND:
    case HCA_BDF_METHOD_092:
    case HCA_BDF_METHOD_096:
    case HCA_BDF_METHOD_106:
    case HCA_BDF_METHOD_112:
    case HCA_BDF_GET_ANI_SETTING_KIND1:
    case HCA_BDF_METHOD_13D:
    case HCA_BDF_GET_PER_PKT_CHAIN_MASK:
    case HCA_BDF_METHOD_19F: return 1;
    case HCA_BDF_GET_CFG_BITS_26008: return 2;
    case HCA_BDF_SET_TGT_R2P_TABLE: return 5;
    case HCA_BDF_GET_MAX_GLUT_INDEX: return 7;
    case HCA_BDF_METHOD_06F:
    case HCA_BDF_METHOD_185: return 10;
    case HCA_BDF_GET_BAND_RECORD_BYTE26: return 40;
    case HCA_BDF_GET_BAND_RECORD_BYTE27: return 45;
    case HCA_BDF_METHOD_1CA: return 255;
    // A signed value in an unsigned word: -50 travels as 0xFFFFFFCE, and the receiver has to read
    // it as signed.
    case HCA_BDF_GET_NOISE_FLOOR_BYTE: return (uint32_t)-50;
    case HCA_BDF_METHOD_07E:
    case HCA_BDF_METHOD_181:
        // These commands return results through pointers, so the default has to clear the outputs
        // too, or the caller would go on with whatever its variables held. A null output is
        // skipped.
        if (uint32_t *w = hcaWordPtr<uint32_t>(a[0]))
            *w = 0;
        if (uint16_t *h = hcaWordPtr<uint16_t>(a[1]))
            *h = 0;
        return 0;
    case HCA_BDF_METHOD_163:
        if (uint16_t *h = hcaWordPtr<uint16_t>(a[0]))
            *h = 0;
        return 0;
    default: return 0;
    }
}

/* ---- the version-2 layout ----------------------------------------------------------------- */

uint32_t HcaHwComponentRf_bdf_v2::TpcInfoOfEntry(int16_t *entry, phyrf_phy_ctx *phy, uint32_t rix, uint32_t index,
                                                 uint32_t flag)
{
    // On a refused argument the entry stays as it was and the answer is 0. The two range checks
    // come before rix and index reach the power lookup.
    if (entry == nullptr || flag != 0 || phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS ||
        rix >= PHYRF_BDF_TPC_RATES || index >= PHYRF_BDF_TPC_CHAINS)
        return 0;
    // The rate table may be shorter than the range of indices accepted above; beyond it the code
    // is taken as 0 instead of reading past the rows.
    const uint32_t rate = rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].rate_code : 0u;
    int32_t p = phyrf_tpc_trx_info(phy, rix, index, *entry, flag);
    /* A target past the cap is no power at all: it goes on unadjusted for
     * the MAC layer's check to refuse.  The CTL power is in quarter dB,
     * the targets in half dB. */
    if (p <= PHYRF_TPC_POWER_CAP) {
        phyrf_tpc_GetRateTPCWithHWAdjustment(rate, rix, &p);
        // The shift turns quarter dB into half dB, rounding down. A limit of 45 gives 22: a target
        // of 30 becomes 22, a target of 20 stays. PHYRF_CTL_NO_LIMIT and above leave the target
        // alone.
        const int32_t ctl = phyrf_ctl_PacketLimit(rate, rix);
        if (ctl < PHYRF_CTL_NO_LIMIT && p > ctl >> 1)
            p = ctl >> 1;
    }
    *entry = (int16_t)p;
    return 1;
}

// rxGainBand starts at PHYRF_BDF_BANDS, one past the last band, which means that no receive-gain
// table is loaded; the accessors then answer 0 and the setters change nothing.
HcaHwComponentRf_bdf_v2::HcaHwComponentRf_bdf_v2()
    : tempSlope(0), calTemp{}, thermCode{}, userMaxPower2G(160), userMaxPower5G(160), byte240(240), xtalLut(nullptr),
      xtalLutEntries(10), rxGainTable{}, rxGainRecord{}, rxGainBand(PHYRF_BDF_BANDS), ccaRegion2G(0), ccaRegion5G(0),
      ccaRegion6G(0)
{}

uint32_t HcaHwComponentRf_bdf_v2::bdfOp(uint32_t id, const uint32_t *a, bool *handled)
{
    *handled = true;
    // Command arguments are 32-bit words, and hcaWordPtr turns those that carry addresses into
    // pointers. In many commands a[0] is the caller's PHY or device handle and the real arguments
    // start at a[1], so the index has to be checked against each command's own layout.
    switch (id) {
    case HCA_BDF_INIT: return BdfInit(hcaWordPtr<uint8_t>(a[0]));
    case HCA_BDF_GET_REG_CAPABILITIES: return GetRegCapabilities(a[0], hcaWordPtr<phyrf_bdf_reg_caps>(a[1]));
    case HCA_BDF_SET_MIMO_GAIN_TABLES: return SetMimoGainTables(a[0], hcaWordPtr<const uint8_t>(a[1]), a[2]);
    case HCA_BDF_GET_XTAL_CAL_VALUE:
        return GetXtalCalValue(a[0], hcaWordPtr<uint16_t>(a[2]), hcaWordPtr<uint16_t>(a[3]));
    case HCA_BDF_GET_TGT_11G_POWER_TABLE: return hcaPtrWord(k_tgt_11g);
    case HCA_BDF_GET_TGT_11A_POWER_TABLE: return hcaPtrWord(k_tgt_11a);
    case HCA_BDF_PROCESS_CONFIG_ADDR: return ProcessConfigAddr(hcaWordPtr<const wal_channel>(a[1]), a[2] & 0xFFu);
    case HCA_BDF_GET_ANTENNA_GAIN_FOR_CHAN: return GetAntennaGainForChan(a[0], hcaWordPtr<uint8_t>(a[1]), a[2]);
    case HCA_BDF_GET_BAND_LIMIT_GROUP: {
        // The 13 output addresses are a[1] to a[13], so this command reads 14 argument words.
        // GetBandLimitGroup skips null ones.
        uint32_t *outs[13];
        for (uint32_t i = 0; i < 13; i++)
            outs[i] = hcaWordPtr<uint32_t>(a[1 + i]);
        return GetBandLimitGroup(outs);
    }
    case HCA_BDF_GET_COMMON_BAND_FLAGS: return GetCommonBandFlags();
    case HCA_BDF_GET_FIRST_BAND_BYTE: return GetFirstBandByte();
    case HCA_BDF_GET_FREQ_RANGE_5G:
        return GetFreqRange5G(a[0], a[1], hcaWordPtr<uint32_t>(a[2]), hcaWordPtr<uint32_t>(a[3]));
    case HCA_BDF_GET_FREQ_RANGE_2G:
        return GetFreqRange2G(a[0], a[1], hcaWordPtr<uint32_t>(a[2]), hcaWordPtr<uint32_t>(a[3]));
    // Answered here with 0 on purpose of the layout: left unhandled, both commands would get the
    // default answer 1.
    case HCA_BDF_GET_PIER_LIST_KIND:
    case HCA_BDF_METHOD_092: return 0;
    case HCA_BDF_IS_6G_ENABLED: return Is6GEnabled(a[0]);
    case HCA_BDF_GET_RSSI_THRESH: return GetRssiThresh(hcaWordPtr<const phyrf_bdf_rssi_dev>(a[0]));
    case HCA_BDF_GET_CFG_BITS_26008: {
        const phyrf_bdf_view v = phyrf_bdf_view_current();
        // Bit 0 of two neighbouring bytes, packed into bits 0 and 1. Bytes 0 and 1 give 2, the
        // same as the default answer; bytes 1 and 1 give 3.
        return (phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_cfg_byte_26008) & 1u) |
               (phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_cfg_byte_26008 + 1) & 1u) << 1;
    }
    case HCA_BDF_GET_BDF: return hcaPtrWord(GetBdf());
    case HCA_BDF_GET_2G_SECTION: return hcaPtrWord(phyrf_bdf_view_current().sec[PHYRF_BDF_BAND_2G]);
    case HCA_BDF_GET_5G_SECTION: return hcaPtrWord(phyrf_bdf_view_current().sec[PHYRF_BDF_BAND_5G]);
    case HCA_BDF_GET_6G_SECTION: return hcaPtrWord(phyrf_bdf_view_current().sec[PHYRF_BDF_BAND_6G]);
    case HCA_BDF_GET_RF_SETTINGS_RECORD:
        return hcaPtrWord(phyrf_bdf_at(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, PHYRF_BDF_RF_SETTINGS_AT, 8));
    case HCA_BDF_GET_PHY_BAND: return GetPhyBand(a[0]);
    case HCA_BDF_HAS_2G_OPERATION: return Has2GOperation(a[0]);
    case HCA_BDF_GET_CUST_BOARD_SPECIFIC_FLAGS: return GetCustBoardSpecificFlags(a[0]);
    case HCA_BDF_GET_GAIN_STEP_RECORD: return GetGainStepRecord(hcaWordPtr<uint8_t>(a[1]), a[2] & 0xFFu);
    // The byte is signed: 0xF6 becomes -10 and is returned as 0xFFFFFFF6. Without the int8_t step
    // it would read as 246.
    case HCA_BDF_GET_RF_CAP_BYTE16: return (uint32_t)(int32_t)(int8_t)rf_cap(phyrf_bdf_view_current(), a[0], 16);
    case HCA_BDF_LOAD_RXGAIN_CFG_LOCAL: return LoadRxGainCalCfgLocal(a[1] & 0xFFu);
    case HCA_BDF_GET_RXGAIN_CAL_SUPPORT:
        return GetRxGainCalSupport(a[1] & 0xFFu, hcaWordPtr<uint32_t>(a[2]), hcaWordPtr<uint32_t>(a[3]));
    case HCA_BDF_CLEAR_RXGAIN_CAL_DATA: return ClearRxGainCalData(a[1] & 0xFFu);
    case HCA_BDF_STORE_RXGAIN_CFG_LOCAL: return StoreRxGainCalCfgLocal(a[1] & 0xFFu);
    case HCA_BDF_GET_RXGAIN_CFG_LOCAL_BY_BAND: {
        const uint32_t r = RxGainCfgRecordByte(5);
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "returning from phyrf_bdf_GetRxGainCalCfgLocalByBand: %d\n", r);
        return r;
    }
    case HCA_BDF_GET_RXGAIN_CHAIN_MASK: {
        /* (PHY handle, chain k): the record's mask of chain k, as the
         * board keeps it (the local copy is the board's until a
         * calibration stores its table). */
        const uint32_t k = a[1] & 0xFFu;
        const uint8_t *r = GetRxGainCalRecord(PHYRF_BDF_BAND_5G);
        const uint32_t at = PHYRF_BDF_RXGAIN_CHAIN_MASK_AT + 2 * k;
        // The test on at + 1 covers the high byte as well, so a chain number whose mask would run
        // past the record answers 0.
        return r != nullptr && at + 1 < PHYRF_BDF_RXGAIN_RECORD_BYTES ? (uint32_t)r[at] | (uint32_t)r[at + 1] << 8 : 0u;
    }
    /* The loaded configuration's record bytes and table: the first word
     * is the caller's PHY handle; (PHY handle, band, k) for a frequency,
     * (PHY handle, row, k, value) for a table byte at its kind's offset
     * + k. */
    case HCA_BDF_GET_RXGAIN_CFG_BYTE0: return RxGainCfgRecordByte(0);
    case HCA_BDF_GET_RXGAIN_CFG_BYTE2: return RxGainCfgRecordByte(2);
    case HCA_BDF_GET_RXGAIN_CFG_BYTE3: return RxGainCfgRecordByte(3);
    case HCA_BDF_GET_RXGAIN_CFG_BYTE4: return RxGainCfgRecordByte(4);
    case HCA_BDF_GET_RXGAIN_CFG_FREQ: return RxGainCfgFreq(a[1] & 0xFFu, a[2] & 0xFFu);
    // The four setters differ in the offset added to k: with k = 1 they write row bytes 3, 1, 9
    // and 5. SetRxGainTableByte checks the sum against the row size.
    case HCA_BDF_SET_RXGAIN_TABLE_AT2: return SetRxGainTableByte(a[1] & 0xFFu, 2 + (a[2] & 0xFFu), a[3]);
    case HCA_BDF_SET_RXGAIN_TABLE_AT0: return SetRxGainTableByte(a[1] & 0xFFu, 0 + (a[2] & 0xFFu), a[3]);
    case HCA_BDF_SET_RXGAIN_TABLE_AT8: return SetRxGainTableByte(a[1] & 0xFFu, 8 + (a[2] & 0xFFu), a[3]);
    case HCA_BDF_SET_RXGAIN_TABLE_AT4: return SetRxGainTableByte(a[1] & 0xFFu, 4 + (a[2] & 0xFFu), a[3]);
    case HCA_BDF_GET_RXGAIN_TABLE_AT8: return RxGainTableByte(a[1] & 0xFFu, 8 + (a[2] & 0xFFu));
    case HCA_BDF_GET_RXGAIN_RESULT: return RxGainResultForFreq(a[1], a[2] & 0xFFu, a[3]);
    /* The CTL engine (phyrf_ctl.h): {device, length, fragment}; {device,
     * count out, sorted-flag out}; {device, index, four outputs}; {device,
     * region group, group byte, frequency field, value}; {device,
     * frequency, OCB id, region}. */
    case HCA_BDF_SET_CTL_TABLE: phyrf_ctl_SetCtlTable(a[1], hcaWordPtr<const uint8_t>(a[2])); return 0;
    /* Heavy clipping configured for the current channel's band: {device,
     * reset state}. */
    case HCA_BDF_GET_HEAVY_CLIP_CONFIG: return phyrf_ctl_GetHeavyClipConfig(phyrf_cs_state_get()->cur_chan);
    /* The per-packet CTL power: {device, rate code, rate index, rate
     * flags, kind, per-chain targets (in/out), their count, two outputs,
     * scale (signed byte), effective bandwidth (1/8 MHz)}. */
    case HCA_BDF_GET_CTL_PWR_PER_CHAIN: {
        const uint32_t n = a[6] & 0xFFu;
        // The per-chain count is cut to PHYRF_CTL_MAX_TARGETS, which bounds the accesses through
        // the caller's array. The single result then goes to both outputs and into the answer.
        const int32_t p = phyrf_ctl_GetCtlPwrPerChain(a[1] & 0xFFu,
                                                      a[2] & 0xFFFFu,
                                                      a[3],
                                                      hcaWordPtr<int16_t>(a[5]),
                                                      n < PHYRF_CTL_MAX_TARGETS ? n : PHYRF_CTL_MAX_TARGETS,
                                                      (int8_t)(a[9] & 0xFFu),
                                                      a[4],
                                                      a[10] & 0xFFFFu);
        // Words 7 and 8 are the two output addresses; both get the same value, cut to 16 bits.
        for (uint32_t k = 7; k <= 8; k++)
            if (int16_t *out = hcaWordPtr<int16_t>(a[k]))
                *out = (int16_t)p;
        return (uint32_t)p;
    }
    /* The target power of a rate per chain: {PHY handle, rate index, rate
     * flags, transmit mode, powers (out), count}; answers chain 0's. */
    case HCA_BDF_GET_RATE_TARGET_PWR: {
        int16_t *out = hcaWordPtr<int16_t>(a[4]);
        const uint32_t n = a[5] & 0xFFFFu;
        phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(a[0]);
        if (out == nullptr || n == 0 || phy == nullptr)
            return 0;
        // At most PHYRF_TPC_CHAINS powers are asked for, whatever count the caller gave. The null
        // and zero-count test above is what allows out[0] to be read for the answer.
        phyrf_tpc_trx_target(phy, a[1], a[2], a[3] & 0xFFu, out, n < PHYRF_TPC_CHAINS ? n : PHYRF_TPC_CHAINS);
        return (uint32_t)(int32_t)out[0];
    }
    /* The TPC information of one entry: {entry address, PHY handle, rate
     * table, rate index, entry index (the chain), phy-mode flag}. */
    case HCA_BDF_GET_TPC_INFO:
        // a[2], the rate table's address, is not used: TpcInfoOfEntry looks the rate up in
        // wal_rate_table by its index.
        return TpcInfoOfEntry(
            hcaWordPtr<int16_t>(a[0]), hcaWordPtr<phyrf_phy_ctx>(a[1]), a[3] & 0xFFFFu, a[4] & 0xFFu, a[5] & 0xFFu);
    /* The channel's transmit-power set-up: {PHY handle, reset state,
     * power, maximum-transmit-power field, kind, board-data argument,
     * reset cause, home flag}, on the PHY's current channel. */
    case HCA_BDF_SET_TRANSMIT_POWER:
        // The channel comes from the channel-switch state and the two power arguments are passed
        // as 0. From the command's words the handle, a[6] and bit 0 of a[7] are used.
        phyrf_tpc_SetTransmitPower(
            hcaWordPtr<phyrf_phy_ctx>(a[0]), &phyrf_cs_state_get()->cur_chan, 0, 0, a[6], a[7] & 1u);
        return 0;
    /* The channel's maximum transmit power: {PHY handle, channel}. */
    case HCA_BDF_UPDATE_MAX_TX_POWER:
        (void)phyrf_tpc_UpdateMaxTxPower(hcaWordPtr<phyrf_phy_ctx>(a[0]), hcaWordPtr<const wal_channel>(a[1]));
        return 0;
    /* The user maximum power x2: {PHY handle, is 2.4 GHz, value}. */
    case HCA_BDF_SET_USER_MAX_POWER:
        phyrf_tpc_SetUserMaxPower(a[1] & 0xFFu, a[2] & 0xFFFFu);
        // Read back after the set instead of copied from a[2], so the object's values show what
        // the set-up record really holds for both bands.
        userMaxPower2G = phyrf_tpc_setup_get()->user_max_x2[PHYRF_TPC_CLASS_2G];
        userMaxPower5G = phyrf_tpc_setup_get()->user_max_x2[PHYRF_TPC_CLASS_5G6G];
        return 0;
    /* The maximum power of a bandwidth class: {PHY handle, class}; the
     * answer is the signed half-dB power. */
    /* The user power limit: {PHY handle, power (signed half dB), band
     * (0 5/6 GHz, other 2.4 GHz)}. */
    case HCA_BDF_SET_USER_POWER_LIMIT:
        (void)phyrf_tpc_SetUserPowerLimit(hcaWordPtr<phyrf_phy_ctx>(a[0]), (int16_t)(a[1] & 0xFFFFu), a[2] & 0xFFu);
        return 0;
    case HCA_BDF_GET_RATE_CLASS_MAX_POWER:
        return (uint32_t)phyrf_tpc_GetRateClassMaxPower(hcaWordPtr<phyrf_phy_ctx>(a[0]), a[1]);
    case HCA_BDF_GET_CTL_EXCEPTION_TABLE_SIZE: {
        const uint16_t n = phyrf_ctl_GetCtlExceptionTableSize();
        if (uint16_t *out = hcaWordPtr<uint16_t>(a[1]))
            *out = n;
        if (uint8_t *sorted = hcaWordPtr<uint8_t>(a[2]))
            *sorted = 0;
        return n;
    }
    case HCA_BDF_GET_CTL_EXCEPTION_PARM:
        phyrf_ctl_GetCtlExceptionParm(a[1],
                                      hcaWordPtr<uint8_t>(a[2]),
                                      hcaWordPtr<uint8_t>(a[3]),
                                      hcaWordPtr<uint16_t>(a[4]),
                                      hcaWordPtr<int8_t>(a[5]));
        return 0;
    case HCA_BDF_SET_CTL_EXCEPTION_PARM:
        return phyrf_ctl_SetCtlExceptionParm(a[1] & 0xFFu, a[2] & 0xFFu, a[3] & 0xFFFFu, (int8_t)a[4]);
    /* The factory test's CTL power request: {device, request}. */
    case HCA_BDF_GET_CTL_POWER_PER_RATE:
        return phyrf_ctl_GetCtlPowerPerRate(hcaWordPtr<const phyrf_ctl_power_req>(a[1]));
    /* The CTL information record: {device, record}. */
    case HCA_BDF_GET_CTL_INFO2: return phyrf_ctl_GetCtlInfo2(hcaWordPtr<phyrf_ctl_info_rec>(a[1]));
    case HCA_BDF_SET_CTL_INFO3: return phyrf_ctl_SetCtlInfo3(hcaWordPtr<const phyrf_ctl_info_rec>(a[1]));
    /* The CTL region and what the PHYs support: {region, maximum
     * bandwidth output, transmit-chain output}. */
    case HCA_BDF_GET_CTL_SUPPORTED_INFO:
        return phyrf_ctl_GetCtlSupportedInfo(a[0], hcaWordPtr<uint16_t>(a[1]), hcaWordPtr<uint16_t>(a[2]));
    /* The factory test's exception request: {device, request, status}. */
    case HCA_BDF_GET_CTL_EXCEPTION_VALUE_BY_SUBBAND:
        return (uint32_t)(int32_t)phyrf_ctl_GetCtlExceptionValueBySubband(hcaWordPtr<const phyrf_ctl_exq>(a[1]),
                                                                          hcaWordPtr<uint8_t>(a[2]));
    case HCA_BDF_GET_CTL_EXCEPTION_VALUE: {
        const wal_channel &c = phyrf_cs_state_get()->cur_chan;
        // The band argument is bit 3 of the current channel's flags, not something the caller
        // passes.
        return (uint32_t)(int32_t)phyrf_ctl_GetCtlExceptionValue(
            a[1] & 0xFFFFu, a[2] & 0xFFu, a[3] & 0xFFu, (c.flags >> 3) & 1u);
    }
    /* Transmit-power data (phyrf_tpc_setup.h): {PHY, value}, {PHY},
     * {device, type}, {device, channel, chain, band code}; the ANI
     * setting bytes by kind, {PHY}. */
    /* The three calibration bytes of the SAR sets: {three output bytes}. */
    case HCA_BDF_GET_SAR_SET_VALUES:
        for (uint32_t k = 0; k < 3; k++)
            if (uint8_t *out = hcaWordPtr<uint8_t>(a[k]))
                *out = k_sar_set_value;
        return 0;
    /* The board's GPIO settings of the channel: {PHY, channel, value}. */
    case HCA_BDF_APPLY_GPIO_FOR_FREQ: return (uint32_t)phyrf_bdf_ApplyGpioForFreq(hcaWordPtr<const wal_channel>(a[1]));
    case HCA_BDF_PROGRAM_RTT_DELAYS_11AZ_VREG: return ProgramRttDelays11azVreg(a[0]);
    case HCA_BDF_GET_RTT_DELAYS:
        return GetRTTDelays(hcaWordPtr<const phyrf_bdf_rtt_req>(a[1]), a[2], hcaWordPtr<uint32_t>(a[3]));
    // The handle is turned into an index here, since the flag is kept per PHY index; the get
    // command below converts the same way, so both name the same flag.
    case HCA_BDF_SET_TPC_FLAG: phyrf_tpc_SetTpcFlag(phy_index(a[0]), a[1] & 0xFFu); return 0;
    case HCA_BDF_GET_TPC_FLAG: return phyrf_tpc_GetTpcFlag(phy_index(a[0]));
    case HCA_BDF_UPDATE_CAL_DONE: phyrf_tpc_UpdateCalDone(a[1]); return 0;
    case HCA_BDF_SET_CAL_DONE:
        /* (PHY handle, calibration kind): the kind done, and the image's
         * checksum over the change. */
        phyrf_tpc_UpdateCalDone(a[1]);
        (void)phyrf_bdf_UpdateImageChecksum(phyrf_bdf_view_current());
        return 0;
    case HCA_BDF_GET_ONE_POINT_TPC_OFFSET:
        return (uint32_t)(int32_t)phyrf_tpc_GetOnePointTpcOffset(a[1] & 0xFFFFu, a[2] & 0xFFu, a[3] & 0xFFu);
    case HCA_BDF_GET_ANI_SETTING_KIND0: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(0);
    case HCA_BDF_GET_ANI_SETTING_KIND1: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(1);
    case HCA_BDF_GET_ANI_SETTING_KIND2: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(2);
    case HCA_BDF_GET_ANI_SETTING_KIND3: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(3);
    case HCA_BDF_GET_ANI_SETTING_KIND4: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(4);
    case HCA_BDF_GET_ANI_SETTING_KIND5: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(5);
    case HCA_BDF_GET_ANI_SETTING_KIND6: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(6);
    case HCA_BDF_GET_ANI_SETTING_KIND7: return (uint32_t)(int32_t)phyrf_bdf_GetAniSettingByte(7);
    default: break;
    }
    // FieldOp sets the flag itself and clears it for an id it does not know. Only then does
    // phyrf_bdf_RxNfOp get the command, and the state in which it leaves the flag decides whether
    // op falls back to the default answer.
    const uint32_t r = FieldOp(id, a, handled);
    if (*handled)
        return r;
    *handled = true;
    /* The receive, noise-floor and crystal calibration data. */
    return phyrf_bdf_RxNfOp(*this, id, a, handled);
}

/* ---- field access ------------------------------------------------------------------------- */

namespace {

/* Common-section fields of the field family. */
constexpr uint32_t k_rssi_offset_at = 376, k_cal_version_at = 345, k_ini_version_at = 347, k_byte_399_at = 399,
                   k_byte_403_at = 403, k_byte_25926_at = 25926, k_byte_25928_at = 25928, k_bytes_26004_at = 26004,
                   k_nibbles_at = 26640, k_spur_mit_at = 27972, k_nf_segments_at = 27992, k_block_28792_at = 28792;
/* Per-band fields, by band index (5, 2.4, 6 GHz). */
constexpr uint32_t k_band_word_at[PHYRF_BDF_BANDS] = {108, 68, 108};
constexpr uint32_t k_band_byte_at[PHYRF_BDF_BANDS] = {112, 72, 112};
/* The calibration-database channel-list flag, then its repeat count. */
constexpr uint32_t k_cal_ch_list_at[PHYRF_BDF_BANDS] = {414, 164, 414};
constexpr uint32_t k_band_rec_at[PHYRF_BDF_BANDS] = {878, 324, 878};
constexpr uint32_t k_band_block_at[PHYRF_BDF_BANDS] = {12903, 5547, 19837};
constexpr uint32_t k_one_point_status_at[PHYRF_BDF_BANDS] = {12940, 5584, 19874};
constexpr uint32_t k_rec_byte26 = 26, k_rec_byte27 = 27, k_rec_acr = 51;
constexpr uint32_t k_byte26_default = 40, k_byte27_default = 45;
constexpr uint32_t k_precal_pwr_offset = 189;
constexpr uint32_t k_rf_set_cca = 6, k_rf_set_byte11 = 11;
constexpr uint32_t k_pwr_delta_max = 16;
/* TPC debug logging: bit 9 of the debug record's flags word. */
constexpr uint32_t k_dbg_tpc = 1u << 9;
/* The sub-band of a frequency for the RSSI offsets: its upper edges. */
constexpr uint32_t k_rssi_sub_band_top[] = {4000, 5000, 5210, 5345, 5480, 5635, 5780};

uint32_t cur_band()
{
    // Band of the channel the PHY is on now. Without a channel-switch state the lookup is made
    // with frequency 0.
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    return phyrf_bdf_BandOfFreq(cs != nullptr ? cs->cur_chan.mhz : 0u);
}

// Gives the place inside the image itself, not a copy, so what is read through it follows later
// changes of the image. The presence check covers one byte, not the whole record.
uint32_t addr_of(const phyrf_bdf_view &v, uint32_t s, uint32_t off) { return hcaPtrWord(phyrf_bdf_at(v, s, off, 1)); }

template <typename T>
void put(uint32_t w, T v)
{
    // T sets how many bytes are written, so it has to match the caller's variable; a null address
    // skips the output.
    if (T *p = hcaWordPtr<T>(w))
        *p = v;
}

bool tpc_debug()
{
    const phyrf_debug_config *d = phyrf_reset_GetDebugConfig();
    return d != nullptr && (d->flags & k_dbg_tpc) != 0;
}

}  // namespace

uint32_t HcaHwComponentRf_bdf_v2::FieldOp(uint32_t id, const uint32_t *a, bool *handled)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    *handled = true;
    switch (id) {
    /* The crystal capacitances, then the chip's FEM and LNA settings:
     * {PHY handle, a, b}. */
    case HCA_BDF_SET_BOARD_VALUES: {
        // Both steps are sent back through bdfOp, so they take the same path as a command from
        // outside. The local flag keeps their outcome away from the caller's, and the answer is
        // that of the second step.
        bool h = false;
        const uint32_t args[4] = {a[0], a[1], a[2], 0};
        (void)bdfOp(HCA_BDF_PROGRAM_XTAL_CAP, args, &h);
        return bdfOp(HCA_BDF_SET_FEM_LNA_SETTINGS, args, &h);
    }
    case HCA_BDF_GET_BAND_RECORD_BYTE26:
    case HCA_BDF_GET_BAND_RECORD_BYTE27: {
        const bool b26 = id == HCA_BDF_GET_BAND_RECORD_BYTE26;
        const uint32_t band = cur_band();
        // A byte of 0 counts as not set and gives way to 40 or 45, the values DefaultAnswer has
        // for the same two commands.
        const uint32_t x = phyrf_bdf_rd8(v, band, k_band_rec_at[band] + (b26 ? k_rec_byte26 : k_rec_byte27));
        return x != 0 ? x : b26 ? k_byte26_default : k_byte27_default;
    }
    /* {PHY, out a, out b}: the RF settings record's two chain masks. */
    case HCA_BDF_GET_CONFIG_CHAIN_MASKS: {
        const uint16_t m0 = (uint16_t)rf_set16(v, a[0], 0), m1 = (uint16_t)rf_set16(v, a[0], 2);
        put<uint16_t>(a[1], m0);
        put<uint16_t>(a[2], m1);
        return m1;
    }
    case HCA_BDF_GET_PWR_OFFSET: {
        const uint32_t band = cur_band();
        return phyrf_bdf_rd8(v, band, k_precal_at[band] + k_precal_pwr_offset);
    }
    /* {PHY, value}: the RF settings record's CCA threshold, then the chip's
     * energy-detect programming for the current channel. */
    case HCA_BDF_SET_CCA_THRESH: {
        // The new threshold goes into the board image first, then the checksum is updated, and
        // only then is the chip programmed with the same arguments. With no such PHY or no image
        // the command ends before the chip is touched.
        const uint32_t phy = phy_index(a[0]);
        uint8_t *p = phy < PHYRF_MAX_PHYS
                         ? phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_rf_set_at + k_rf_set_bytes * phy + k_rf_set_cca, 1)
                         : nullptr;
        if (p == nullptr)
            return 0;
        *p = (uint8_t)a[1];
        (void)phyrf_bdf_UpdateImageChecksum(v);
        bool h = false;
        return bdfOp(HCA_BDF_PROGRAM_AGC_ENERGY_DET_THR, a, &h);
    }
    /* {frequency, out}: the RSSI offset of the frequency's sub-band. */
    case HCA_BDF_GET_RSSI_OFFSET: {
        uint32_t sub = 0;
        // Stops at the first edge not below the frequency. 5210 MHz passes 4000 and 5000 and stays
        // at sub-band 2, so byte 376 + 2 = 378 is read; 5955 MHz passes the seven edges and reads
        // byte 383.
        while (sub < sizeof k_rssi_sub_band_top / sizeof k_rssi_sub_band_top[0] && a[0] > k_rssi_sub_band_top[sub])
            sub++;
        put<uint8_t>(a[1], (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_rssi_offset_at + sub));
        return sub;
    }
    case HCA_BDF_GET_PRE_CAL_DATA: return hcaPtrWord(GetPreCalData(a[1]));
    /* {out, n}: n 16-bit deltas of 0 (at most 16). */
    case HCA_BDF_GET_PWR_DELTA_PER_CHAIN:
        if (int16_t *out = hcaWordPtr<int16_t>(a[0]))
            for (uint32_t i = 0; i < a[1] && i < k_pwr_delta_max; i++)
                out[i] = 0;
        return 0;
    /* {out software version, out board version, out status}. */
    case HCA_BDF_GET_CAL_VERSION_DETAILS: {
        bool h = false;
        uint32_t sw = 0;
        const uint32_t args[1] = {hcaPtrWord(&sw)};
        (void)bdfOp(HCA_BDF_GET_SW_CAL_VERSION, args, &h);
        const uint32_t board = phyrf_bdf_rd16(v, PHYRF_BDF_COMMON, k_cal_version_at);
        put<uint32_t>(a[0], sw);
        put<uint16_t>(a[1], (uint16_t)board);
        // Status 0 means the board carries no calibration version, 1 that it equals the
        // software's, 2 that the two differ. With software version 3, board values 0, 3 and 2 give
        // 0, 1 and 2.
        put<uint8_t>(a[2], board == 0 ? 0u : board == sw ? 1u : 2u);
        return sw;
    }
    case HCA_BDF_GET_SPUR_MIT: return addr_of(v, PHYRF_BDF_COMMON, k_spur_mit_at);
    /* {PHY, out a[2], out b[2], kind}: kind 1 fills only the first entries. */
    case HCA_BDF_GET_BDF_CHAIN_MASKS: {
        const uint16_t m0 = (uint16_t)rf_set16(v, a[0], 0), m1 = (uint16_t)rf_set16(v, a[0], 2);
        uint16_t *x = hcaWordPtr<uint16_t>(a[1]), *y = hcaWordPtr<uint16_t>(a[2]);
        // Both entries of an output get the same mask. For kind 1 the second entry is left
        // untouched, so a caller may then pass room for one value.
        const uint32_t n = a[3] == 1 ? 1u : 2u;
        for (uint32_t i = 0; i < n; i++) {
            if (x != nullptr)
                x[i] = m0;
            if (y != nullptr)
                y[i] = m1;
        }
        return 0;
    }
    case HCA_BDF_GET_MAX_RATE_PWR_MULTIPLIER: put<uint8_t>(a[1], 2); return 0;
    case HCA_BDF_SET_INI_VERSION: {
        uint8_t *p = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_ini_version_at, 2);
        if (p == nullptr)
            return 0;
        // Both version bytes become 1, and since this changes the image the checksum has to
        // follow.
        p[0] = p[1] = 1;
        (void)phyrf_bdf_UpdateImageChecksum(v);
        return 0;
    }
    /* The calibration-database channel-list flag and repeat count of the
     * PHY's band: {PHY, out byte}. */
    case HCA_BDF_GET_CAL_DB_CHANNEL_LIST_FLAG:
    case HCA_BDF_GET_CAL_DB_CHANNEL_LIST_REPEAT: {
        // GetPhyBand answers 255 for a PHY with no band; the range test stops that before it
        // indexes the offset table, and the output byte then stays unwritten.
        const uint32_t band = GetPhyBand(phy_index(a[0]));
        if (band >= PHYRF_BDF_BANDS)
            return 0;
        const bool flag = id == HCA_BDF_GET_CAL_DB_CHANNEL_LIST_FLAG;
        // The flag is the byte at the band's offset and the repeat count the byte after it: 414
        // and 415 for 5 and 6 GHz, 164 and 165 for 2.4 GHz.
        const uint32_t b = phyrf_bdf_rd8(v, band, k_cal_ch_list_at[band] + (flag ? 0u : 1u));
        if (flag && band == PHYRF_BDF_BAND_2G)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlistFlag from 2G BDF is : %d", b);
        else if (flag && band == PHYRF_BDF_BAND_5G)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlistFlag from 5G BDF is : %d", b);
        else if (flag)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlistFlag from 6G BDF is : %d", b);
        else if (band == PHYRF_BDF_BAND_2G)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlist_repeat_count 2G: %d", b);
        else if (band == PHYRF_BDF_BAND_5G)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlist_repeat_count 5G: %d", b);
        else
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "CALDB: chlist_repeat_count 6G: %d", b);
        put<uint8_t>(a[1], (uint8_t)b);
        return 0;
    }
    /* The factory test's skip of the cal DB regeneration: {}. */
    case HCA_BDF_GET_FTM_CAL_DB_SKIP_REGEN: {
        const uint32_t skip = phyrf_caldb_SkipRegen();
        if (skip != 0)
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "FTM CALDB: Skipping regeneration of CALDB:\n");
        else
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "FTM CALDB: NOT Skipping regeneration of CALDB:\n");
        return skip;
    }
    /* The kind-1 ANI setting byte of the current band: {PHY, value}. */
    case HCA_BDF_SET_ANI_SETTING_BYTE: phyrf_bdf_SetAniSettingByte((int8_t)(uint8_t)a[1]); return 0;
    case HCA_BDF_GET_PHY_BAND_WORD:
    case HCA_BDF_GET_PHY_BAND_BYTE: {
        const uint32_t band = GetPhyBand(a[0]);
        if (band >= PHYRF_BDF_BANDS)
            return 0;
        return id == HCA_BDF_GET_PHY_BAND_WORD ? phyrf_bdf_rd32(v, band, k_band_word_at[band])
                                               : phyrf_bdf_rd8(v, band, k_band_byte_at[band]);
    }
    case HCA_BDF_GET_BAND_BLOCK: {
        const uint32_t band = cur_band();
        return addr_of(v, band, k_band_block_at[band]);
    }
    case HCA_BDF_IS_COMMON_BYTE_SET: return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_byte_25926_at) != 0 ? 1u : 0u;
    /* {PHY, band index}. */
    case HCA_BDF_GET_ONE_POINT_STATUS: {
        const uint32_t band = a[1];
        return band < PHYRF_BDF_BANDS ? phyrf_bdf_rd8(v, band, k_one_point_status_at[band]) : 0u;
    }
    /* {PHY handle, out}: the current transmit chain mask (0 for a word
     * that names no PHY). */
    case HCA_BDF_GET_CHAN_PARAM: {
        uint16_t tx = 0;
        phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(a[0]);
        // Chain parameters are fetched for PHY 0; another PHY gets the 0 set above.
        if (phy != nullptr && phy->phy_id == 0)
            phyrf_reset_GetCurChanParams(phy, &tx, nullptr);
        put<uint16_t>(a[1], tx);
        return 0;
    }
    /* {PHY, band index}. */
    case HCA_BDF_GET_ACR_SETTING: {
        const uint32_t band = a[1];
        const uint32_t acr = band < PHYRF_BDF_BANDS ? phyrf_bdf_rd8(v, band, k_band_rec_at[band] + k_rec_acr) : 0u;
        if (tpc_debug())
            WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "ACR : isG[2G=1,5G=0,6G=2]=%d, acrSetting=%d", band, acr);
        return acr;
    }
    case HCA_BDF_METHOD_083:
        put<uint8_t>(a[1], 4);
        put<uint8_t>(a[2], 2);
        return 0;
    /* {index}: the low (0) or high (1) nibble of common byte 26640. */
    case HCA_BDF_GET_COMMON_NIBBLE: {
        const uint32_t b = phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_nibbles_at);
        // A byte of 0xA3 gives 3 for index 0 and 10 for another index.
        return (a[0] & 0xFFu) == 0 ? (b & 0xFu) : (b >> 4) & 0xFu;
    }
    case HCA_BDF_IS_COMMON_NIBBLE_SET: return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_nibbles_at) != 0 ? 1u : 0u;
    case HCA_BDF_METHOD_0CF: return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_byte_399_at);
    case HCA_BDF_METHOD_0D0: {
        const uint32_t phy = phy_index(a[0]);
        return phy < PHYRF_MAX_PHYS
                   ? phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_rf_set_at + k_rf_set_bytes * phy + k_rf_set_byte11)
                   : 0u;
    }
    // Bits 4 and 5 of capability byte 9, the byte that Is6GEnabled and Has2GOperation also read;
    // bit 4 counts for Has2GOperation too.
    case HCA_BDF_METHOD_0D1: return (rf_cap(v, a[0], 9) >> 4) & 1u;
    case HCA_BDF_METHOD_19C: return (rf_cap(v, a[0], 9) >> 5) & 1u;
    case HCA_BDF_GET_RF_CAPABILITY_RECORD: return addr_of(v, PHYRF_BDF_COMMON, k_rf_cap_at);
    /* The chip layer's board records: the common one and each band's. */
    case HCA_BDF_GET_CHIP_BOARD_RECORD: return addr_of(v, PHYRF_BDF_COMMON, k_chip_board_rec_at);
    case HCA_BDF_GET_CHIP_BAND_RECORD_2G: return addr_of(v, PHYRF_BDF_BAND_2G, k_chip_band_rec_at_2g);
    case HCA_BDF_GET_CHIP_BAND_RECORD_5G: return addr_of(v, PHYRF_BDF_BAND_5G, k_chip_band_rec_at_5g6g);
    case HCA_BDF_GET_CHIP_BAND_RECORD_6G: return addr_of(v, PHYRF_BDF_BAND_6G, k_chip_band_rec_at_5g6g);
    case HCA_BDF_METHOD_12A: return addr_of(v, PHYRF_BDF_COMMON, k_nf_segments_at);
    case HCA_BDF_METHOD_12B: return addr_of(v, PHYRF_BDF_COMMON, k_block_28792_at);
    /* {PHY handle, two output bytes}: common bytes 26004 and 26005 (the
     * selector that sends it fills one two-byte buffer after the handle). */
    case HCA_BDF_METHOD_12E:
        if (uint8_t *out = hcaWordPtr<uint8_t>(a[1])) {
            out[0] = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_bytes_26004_at);
            out[1] = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_bytes_26004_at + 1);
        }
        return 0;
    case HCA_BDF_METHOD_137: return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_byte_25928_at);
    case HCA_BDF_SET_CCA_REGION_6G:
        // The region bytes are kept in the object and not written to the board image, so they need
        // no checksum update.
        ccaRegion6G = (uint8_t)a[0];
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "ccaRegion6G: %d\n", (uint32_t)ccaRegion6G);
        return 0;
    case HCA_BDF_SET_CCA_REGION_2G5G:
        ccaRegion2G = (uint8_t)a[0];
        ccaRegion5G = (uint8_t)a[1];
        WLAN_LOG(BDF_LOG_MODULE,
                 BDF_LOG_LEVEL,
                 "ccaRegion2G: %d, ccaRegion5G: %d\n",
                 (uint32_t)ccaRegion2G,
                 (uint32_t)ccaRegion5G);
        return 0;
    case HCA_BDF_METHOD_164: return phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_byte_403_at) & 1u;
    /* {PHY, four 16-bit outputs}: the outputs cleared, the RF settings
     * record's address. */
    case HCA_BDF_METHOD_17C:
    case HCA_BDF_METHOD_17D:
        (void)GetPhyBand(a[0]);
        for (uint32_t k = 1; k <= 4; k++)
            put<uint16_t>(a[k], 0);
        return hcaPtrWord(phyrf_bdf_at(v, PHYRF_BDF_COMMON, PHYRF_BDF_RF_SETTINGS_AT, 8));
    case HCA_BDF_GET_CTL_DATA: return hcaPtrWord(phyrf_ctl_GetCtlData());
    // Clearing the flag is what sends the command on to the calibration data; a new case added
    // above must leave it true.
    default: *handled = false; return 0;
    }
}

uint8_t *HcaHwComponentRf_bdf_v2::GetBdf() { return phyrf_bdf_view_current().img; }

const uint8_t *HcaHwComponentRf_bdf_v2::GetPreCalData(uint32_t band)
{
    if (band >= PHYRF_BDF_BANDS)
        return nullptr;
    return phyrf_bdf_at(phyrf_bdf_view_current(), band, k_precal_at[band], k_precal_bytes);
}

uint32_t HcaHwComponentRf_bdf_v2::GetGainStepRecord(uint8_t *rec, uint32_t band)
{
    // Byte 190 of the calibration block doubles as the presence mark: when it is 0, rec is left
    // unwritten. The answer is 0 either way, so a caller has to clear rec beforehand and look at
    // rec[0].
    const uint8_t *p = GetPreCalData(band);
    if (rec == nullptr || p == nullptr || p[190] == 0)
        return 0;
    rec[0] = p[190];
    rec[1] = p[189];
    rec[2] = p[187];
    rec[4] = p[185];
    rec[5] = p[191];
    // Source bytes 170 to 184 go to rec[6] to rec[20], and rec[21] follows, so the caller needs
    // room for 22 bytes. rec[3] is not written.
    memcpy(rec + 6, p + 170, 15);
    rec[21] = p[186];
    return 0;
}

uint8_t *HcaHwComponentRf_bdf_v2::GetRxGainCalRecord(uint32_t band)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    if (band >= PHYRF_BDF_BANDS)
        return nullptr;
    uint32_t at = k_rxgain_at[band];
    // On 5 and 6 GHz a non-zero selector byte makes the next byte count: modes 1 and 3 choose the
    // second record, other modes keep the first. With selector bytes 1 and 3 on 5 GHz the record
    // starts at 17458 instead of 17386.
    if (band != PHYRF_BDF_BAND_2G && phyrf_bdf_rd8(v, band, k_rxgain_sel_at[band]) != 0) {
        const uint32_t mode = phyrf_bdf_rd8(v, band, k_rxgain_sel_at[band] + 1);
        if (mode == 1 || mode == 3)
            at = k_rxgain_second_at[band];
    }
    return phyrf_bdf_at(v, band, at, k_rxgain_bytes);
}

uint32_t HcaHwComponentRf_bdf_v2::GetRxGainCalSupport(uint32_t band, uint32_t *list, uint32_t *count)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // The mask of present sections serves the log line alone; whether the band has a record is
    // decided by GetRxGainCalRecord.
    const uint32_t mask = (v.sec[PHYRF_BDF_BAND_2G] != nullptr ? 1u : 0u) |
                          (v.sec[PHYRF_BDF_BAND_5G] != nullptr ? 2u : 0u) |
                          (v.sec[PHYRF_BDF_BAND_6G] != nullptr ? 4u : 0u);
    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "rxGainCal :: supported band(%x), band(%u)", mask, band);
    uint8_t *r = GetRxGainCalRecord(band);
    if (r == nullptr)
        return 0;
    // The count byte comes from the board and is capped at four, the number of frequencies the
    // list is read for: a stored 9 is reported as 4.
    const uint32_t n = r[k_rxgain_nfreq_at] < k_rxgain_freqs ? r[k_rxgain_nfreq_at] : k_rxgain_freqs;
    // The caller gets the address of the frequency list inside the image, so it stays usable only
    // as long as the image is in place.
    if (list != nullptr)
        *list = hcaPtrWord(r + k_rxgain_freq_at);
    if (count != nullptr)
        *count = n;
    return hcaPtrWord(r);
}

uint32_t HcaHwComponentRf_bdf_v2::ClearRxGainCalData(uint32_t band)
{
    uint8_t *r = GetRxGainCalRecord(band);
    if (r == nullptr)
        return 0;
    // Clears the gain rows after the record and keeps the record itself, so frequencies and chain
    // masks survive and a new calibration can still use them.
    memset(r + PHYRF_BDF_RXGAIN_RECORD_BYTES, 0, PHYRF_BDF_RXGAIN_ROWS * PHYRF_BDF_RXGAIN_ROW_BYTES);
    (void)phyrf_bdf_UpdateImageChecksum(phyrf_bdf_view_current());
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::LoadRxGainCalCfgLocal(uint32_t band)
{
    // The local copy is emptied and marked as not loaded before the record is looked up. If the
    // band has none, old rows cannot later be stored into the wrong place.
    memset(rxGainRecord, 0, sizeof rxGainRecord);
    memset(rxGainTable, 0, sizeof rxGainTable);
    rxGainBand = PHYRF_BDF_BANDS;
    const uint8_t *r = GetRxGainCalRecord(band);
    if (r == nullptr)
        return 0;
    // In the image the rows follow the record directly, so the second copy starts where the first
    // ended. The band is noted last, once both parts are valid.
    memcpy(rxGainRecord, r, sizeof rxGainRecord);
    memcpy(rxGainTable, r + sizeof rxGainRecord, sizeof rxGainTable);
    rxGainBand = (uint8_t)band;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::StoreRxGainCalCfgLocal(uint32_t band)
{
    /* Nothing was loaded, or another band's table: nothing to write into
     * this band's record. */
    if (rxGainBand >= PHYRF_BDF_BANDS || band != rxGainBand)
        return 0;
    uint8_t *r = GetRxGainCalRecord(band);
    if (r == nullptr)
        return 0;
    // Writes the rows only; the record in front of them stays as the board has it. The order for a
    // calibration is load, set bytes, store, all with the same band.
    memcpy(r + sizeof rxGainRecord, rxGainTable, sizeof rxGainTable);
    (void)phyrf_bdf_UpdateImageChecksum(phyrf_bdf_view_current());
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::RxGainCfgRecordByte(uint32_t at)
{
    // Reads the local copy, not the image, so it shows the record as it was at the last load; with
    // nothing loaded it answers 0.
    return rxGainBand < PHYRF_BDF_BANDS && at < sizeof rxGainRecord ? rxGainRecord[at] : 0u;
}

uint32_t HcaHwComponentRf_bdf_v2::RxGainCfgFreq(uint32_t band, uint32_t k)
{
    if (band != rxGainBand || k >= k_rxgain_freqs)
        return 0;
    // Joins two bytes, low byte first, at 8 + 2 * k. For k = 1, bytes 10 and 11 holding 0x3C and
    // 0x14 give 0x143C, 5180 MHz.
    return RxGainCfgRecordByte(k_rxgain_freq_at + 2 * k) | RxGainCfgRecordByte(k_rxgain_freq_at + 2 * k + 1) << 8;
}

uint32_t HcaHwComponentRf_bdf_v2::SetRxGainTableByte(uint32_t row, uint32_t at, uint32_t value)
{
    // Changes the local table and nothing else; the image sees the value at the next
    // StoreRxGainCalCfgLocal. A value out of range is dropped, and the answer is 0 in both cases.
    if (rxGainBand >= PHYRF_BDF_BANDS || row >= PHYRF_BDF_RXGAIN_ROWS || at >= PHYRF_BDF_RXGAIN_ROW_BYTES)
        return 0;
    rxGainTable[row][at] = (uint8_t)value;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::RxGainTableByte(uint32_t row, uint32_t at)
{
    if (rxGainBand >= PHYRF_BDF_BANDS || row >= PHYRF_BDF_RXGAIN_ROWS || at >= PHYRF_BDF_RXGAIN_ROW_BYTES)
        return 0;
    return rxGainTable[row][at];
}

uint32_t HcaHwComponentRf_bdf_v2::RxGainResultForFreq(uint32_t freq, uint32_t chain, uint32_t kind)
{
    constexpr uint32_t k_chains = 2, k_dbm_at = 2;
    if (chain >= k_chains)
        return 0;
    uint8_t d[PHYRF_BDF_RXGAIN_DATA_BYTES];
    phyrf_bdf_GetRxGainCalData4Chan(freq & 0xFFFFu, d);
    // Kind 1 reads the bytes from position 2 on, other kinds those from 0: chain 1 of kind 1 is
    // d[3]. The byte is signed and is extended to the full word.
    return (uint32_t)(int32_t)(int8_t)d[(kind == 1 ? k_dbm_at : 0u) + chain];
}

uint32_t HcaHwComponentRf_bdf_v2::BdfInit(uint8_t *mac)
{
    uint32_t none = 0;
    (void)hcaTrxSend(0x10404, &none, 0);
    for (uint32_t c = 0; c < 2; c++) {
        // Starting values for the case that the command leaves an output alone: calibration
        // temperature 65, code 0, slope 192. Their addresses go out as words, so they must live
        // until the call returns.
        uint8_t cal = 65, code = 0, slope = 192;
        uint32_t w[4] = {c, hcaPtrWord(&cal), hcaPtrWord(&code), hcaPtrWord(&slope)};
        (void)hcaTrxSend(0x10403, w, 4);
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "tempCode ch%d = %d, calTemp %d, tempSlope %d\n", c, code, cal, slope);
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "##########bdf thermCode %d, calTemp %d\n", code, cal);
        calTemp[c] = cal;
        thermCode[c] = code;
        // One slope is kept for both chains, so the value of chain 1 remains; temperature and code
        // are kept per chain.
        tempSlope = slope;
    }
    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "##########bdf temp slope %d\n", tempSlope);
    // A caller without an address buffer gets the temperature part alone: the hardware-mode
    // handling further down is skipped as well.
    if (mac == nullptr)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // The board's own address is the starting point; the branches below replace it, patch it or
    // leave it.
    for (uint32_t i = 0; i < 6; i++)
        mac[i] = (uint8_t)phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_mac_at + i);
    /* The address the host gave the platform, when it gave a non-zero one. */
    uint8_t plat[WLFW_MAX_MAC_ADDR] = {};
    // Collects the bits of the six bytes, so an all-zero host address counts as none given.
    uint8_t any = 0;
    if (zeph_plat_mac_addr_get(plat))
        for (uint32_t i = 0; i < 6; i++)
            any |= plat[i];
    if (v.img == nullptr && any != 0) {
        /* No board data is attached (none, or too short for its layout):
         * it carries no address, so the host's is the device's rather
         * than one made of zeros and the clock's low byte. */
        memcpy(mac, plat, 6);
    } else if (phyrf_bdf_rd8(v, PHYRF_BDF_COMMON, k_mac_in_image_at) == 0) {
        // Common byte 66 is 0, so the address is asked for with command 0x1040B. If that is
        // refused or unknown, the board's address is patched: the low byte of the millisecond
        // clock goes into the last two bytes and the first becomes 0, which keeps the group bit of
        // the address clear.
        uint32_t w[2] = {hcaPtrWord(mac), 6};
        const uint32_t ok = hcaTrxSend(0x1040B, w, 2);
        if (ok == 0 || ok == HCA_CMD_UNKNOWN) {
            mac[5] = (uint8_t)cmnos_time_ms();
            mac[4] = (uint8_t)cmnos_time_ms();
            mac[0] = 0;
        }
    } else if (any != 0) {
        // With byte 66 set, a non-zero host address takes precedence over the board's; without one
        // the address read above stays.
        memcpy(mac, plat, 6);
    }
    // Splitting the sum by even and odd bytes makes the test exact: each half reaches 765 only
    // with three bytes of 255. The early return also skips the hardware modes and answers 0.
    const uint32_t even = (uint32_t)mac[0] + mac[2] + mac[4], odd = (uint32_t)mac[1] + mac[3] + mac[5];
    if (even == k_mac_all_ones_sum && odd == k_mac_all_ones_sum) {
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "WHAL_ERROR_EEPROM_MACADDR - sum = %lx\n", k_mac_error_code);
        return 0;
    }
    /* The hardware modes the board marks absent. */
    uint8_t *phy_word = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_phy_word_at, 4);
    if (phy_word != nullptr) {
        // When bits 6 and 7 are both clear they are set in the image itself. A byte 0x04 becomes
        // 0xC4, and the loop then marks modes 2, 6 and 7 absent, as far as HCA_HW_MODES reaches.
        if ((phy_word[0] & 0xC0u) == 0) {
            phy_word[0] |= 0xC0u;
            (void)phyrf_bdf_UpdateImageChecksum(v);
        }
        for (uint32_t i = 0; i < HCA_HW_MODES; i++) {
            uint8_t *rec = const_cast<uint8_t *>(phyrf_GetHwModeRecord(i));
            if ((phy_word[0] >> i & 1u) == 0 || rec == nullptr)
                continue;
            const uint32_t absent = k_hw_mode_absent;
            // Mode 255 in the first word and a 0 in the byte after it mark the record absent.
            // memcpy is used because rec is a byte pointer with no promised alignment.
            memcpy(rec, &absent, 4);
            rec[4] = 0;
        }
    }
    (void)hcaBbSend(0x515, nullptr, 0);
    // The first settings mask of PHY 0. The values 1 and 2 have one bit set, a single chain, and
    // modes 2, 4 and 6 are then taken out; with 3 they stay.
    const uint32_t chains = rf_set16(v, 0, 0);
    if (chains == 1 || chains == 2) {
        for (uint32_t m : k_single_chain_modes) {
            uint8_t *rec = const_cast<uint8_t *>(phyrf_GetHwModeRecord(m));
            if (rec == nullptr)
                continue;
            // Clears 192 bytes behind the first word, more than the single byte cleared above; the
            // mode word itself is then set to absent.
            memset(rec + 4, 0, k_hw_mode_clear_bytes);
            const uint32_t absent = k_hw_mode_absent;
            memcpy(rec, &absent, 4);
        }
    }
    return 1;
}

// Last step of GetRegCapabilities, whose answer is this return value; in this class it adds
// nothing to the record.
uint32_t HcaHwComponentRf_bdf_v2::CompleteRegCapabilities(uint32_t phy, phyrf_bdf_reg_caps *rec)
{
    (void)phy;
    (void)rec;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetRegCapabilities(uint32_t phy, phyrf_bdf_reg_caps *rec)
{
    if (rec == nullptr)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // The first 16 capability bits of the PHY steer everything below: bit 0 opens the first group,
    // bit 1 the second, and the other bits count only inside their group.
    const uint32_t f = rf_cap(v, phy, 0) | rf_cap(v, phy, 1) << 8;
    rec->reg_code0 = rf_cap(v, phy, 17) | rf_cap(v, phy, 18) << 8;
    rec->reg_code1 = rf_cap(v, phy, 19) | rf_cap(v, phy, 20) << 8;
    rec->seven = 7;
    rec->freq_word = 3008;
    uint32_t mode = 0, cap = 0;
    auto bit = [f](uint32_t b) { return ((f >> b) & 1u) != 0; };
    if (bit(0)) {
        // Example: f = 0x0051 has bits 0, 4 and 6, so mode is 0x1001 | 0x20000 = 0x21001 and cap
        // is 0x402.
        mode = bit(4) ? 0x1001u : 0x1u;
        if (bit(6)) {
            mode |= 0x20000u;
            cap = 0x402u;
        }
        if (bit(2))
            mode |= 0x18000u;
        if (bit(8)) {
            mode |= 0xC0000u;
            cap |= 0x6030u;
        }
        if (bit(10)) {
            mode |= 0x100000u;
            cap |= 0x8040u;
        }
        if (bit(11)) {
            mode |= 0x8000000u;
            cap |= 0x100u;
        }
        if (bit(12)) {
            mode |= 0x1000000u;
            cap |= 0x10080u;
        }
        if (bit(13))
            cap |= 0x20000u;
    }
    if (bit(1)) {
        // Adds to what the first group set, so a PHY with bits 0 and 1 gets both. With f = 0x0022,
        // bits 1 and 5, mode is 0x80C and cap 0x201.
        mode |= 0xCu;
        if (bit(5)) {
            mode |= 0x800u;
            cap |= 0x201u;
        }
        if (bit(3)) {
            mode |= 0x6000u;
            cap |= 0x180Cu;
        }
    }
    rec->mode = mode;
    (void)GetFreqRange2G(phy, 1, &rec->lo_2g, &rec->hi_2g);
    (void)GetFreqRange5G(phy, 1, &rec->lo_5g, &rec->hi_5g);
    rec->cap = cap;
    // The spare words are cleared here because the caller's record is not zeroed as a whole on
    // entry.
    memset(rec->zero, 0, sizeof rec->zero);
    return CompleteRegCapabilities(phy, rec);
}

uint32_t HcaHwComponentRf_bdf_v2::Is6GEnabled(uint32_t phy)
{
    return (rf_cap(phyrf_bdf_view_current(), phy, 9) >> 2) & 1u;
}

uint32_t HcaHwComponentRf_bdf_v2::Has2GOperation(uint32_t phy)
{
    // Bit 3 or bit 4 of capability byte 9 is enough.
    return (rf_cap(phyrf_bdf_view_current(), phy, 9) & 0x18u) != 0 ? 1u : 0u;
}

uint32_t HcaHwComponentRf_bdf_v2::GetPhyBand(uint32_t phy)
{
    const uint32_t b0 = rf_cap(phyrf_bdf_view_current(), phy, 0);
    // Bit 0 is tested first, so a PHY with both bits is not reported as 2.4 GHz. First byte 3 with
    // capability byte 9 at 0x04 gives 6 GHz; with 0x0C the 2.4 GHz operation is set too and the
    // answer is 5 GHz. With neither bit the answer is 255, which callers must not use as an index.
    if ((b0 & 1u) != 0)
        return Is6GEnabled(phy) != 0 && Has2GOperation(phy) == 0 ? PHYRF_BDF_BAND_6G : PHYRF_BDF_BAND_5G;
    return (b0 & 2u) != 0 ? PHYRF_BDF_BAND_2G : 255u;
}

uint32_t HcaHwComponentRf_bdf_v2::GetFreqRange2G(uint32_t phy, uint32_t kind, uint32_t *lo, uint32_t *hi)
{
    (void)kind;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t caps = rf_cap(v, phy, 0) & 3u;
    uint32_t l = 0, h = 0;
    // A PHY of another band still gets a range when it also operates on 2.4 GHz; otherwise both
    // edges stay 0. Edges the board leaves at 0 become 2312 and 2732 MHz, one by one, so a board
    // may set just one of them.
    if (GetPhyBand(phy) == PHYRF_BDF_BAND_2G || (Has2GOperation(phy) != 0 && caps != 0)) {
        l = rf_set16(v, phy, 12);
        h = rf_set16(v, phy, 14);
        l = l != 0 ? l : 2312u;
        h = h != 0 ? h : 2732u;
    }
    if (lo != nullptr)
        *lo = l;
    if (hi != nullptr)
        *hi = h;
    // Answers the two band bits of the first capability byte, not a success code.
    return caps;
}

uint32_t HcaHwComponentRf_bdf_v2::GetFreqRange5G(uint32_t phy, uint32_t kind, uint32_t *lo, uint32_t *hi)
{
    (void)kind;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint32_t l = 0, h = 0;
    // Excludes pure 2.4 GHz PHYs only, so a PHY with no band (255) also gets a range.
    if (GetPhyBand(phy) != PHYRF_BDF_BAND_2G) {
        const bool six = Is6GEnabled(phy) != 0;
        l = rf_set16(v, phy, 16);
        // With 6 GHz enabled the lower edge is first taken from the 5 GHz field and from field 24
        // when that is 0, so the range can span both bands. If the board sets none of the fields,
        // the result is 5925 to 7125 MHz, and 4900 to 5920 without 6 GHz.
        if (six) {
            if (l == 0)
                l = rf_set16(v, phy, 24);
            h = rf_set16(v, phy, 26);
        } else {
            h = rf_set16(v, phy, 18);
        }
        if (l == 0)
            l = six ? 5925u : 4900u;
        if (h == 0)
            h = six ? 7125u : 5920u;
    }
    if (lo != nullptr)
        *lo = l;
    if (hi != nullptr)
        *hi = h;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetAntennaGainForChan(uint32_t phy, uint8_t out[2], uint32_t freq)
{
    (void)phy;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint32_t band = phyrf_bdf_BandOfFreq(freq);
    if (out == nullptr || v.sec[band] == nullptr)
        return 0;
    // Searches for the entry nearest in frequency. A tie keeps the earlier one, as the comparison
    // is strict: with 5180 and 5220 in the first two places, 5200 takes the first. If no entry is
    // in use, best stays 0 and the first value pair is returned.
    uint32_t best = 0, best_diff = UINT32_MAX;
    for (uint32_t i = 0; i < k_ant_entries[band]; i++) {
        const uint32_t f = phyrf_bdf_rd16(v, band, k_ant_freq_at[band] + 2 * i);
        // An unused place holds 255 and must be passed over, or it would compete as a frequency of
        // 255 MHz.
        if (f == k_no_entry)
            continue;
        const uint32_t d = f > freq ? f - freq : freq - f;
        if (d < best_diff) {
            best_diff = d;
            best = i;
        }
    }
    out[0] = (uint8_t)phyrf_bdf_rd8(v, band, k_ant_val_at[band] + 2 * best);
    out[1] = (uint8_t)phyrf_bdf_rd8(v, band, k_ant_val_at[band] + 2 * best + 1);
    return out[0];
}

uint32_t HcaHwComponentRf_bdf_v2::GetRssiThresh(const phyrf_bdf_rssi_dev *dev)
{
    if (dev == nullptr)
        return 0;
    // The low byte is the bandwidth and the next byte the kind. The word 0x0050 means 80 MHz of
    // kind 0 and reads byte 26012; 0x0140 is kind 1 with 64 and reads 26014. Other combinations
    // fall back to the first threshold.
    const uint32_t bw = dev->bw_word & 0xFFu, kind = (dev->bw_word >> 8) & 0xFFu;
    uint32_t at = 0;
    if (kind == 0) {
        at = bw == 40 ? 1u : bw == 80 ? 2u : bw == 160 ? 3u : 0u;
        /* the 20 MHz threshold is the first */
    } else if (kind == 1 && bw == 64) {
        at = 4;
    }
    const uint32_t r = phyrf_bdf_rd8(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_rssi_thresh_at + at);
    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "RssiThresh for BW%d : %d", bw, r);
    return r;
}

uint32_t HcaHwComponentRf_bdf_v2::GetCommonBandFlags()
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // Starts with the bits set and ANDs the byte of each section present, so a flag survives only
    // when they agree: 0x0F and 0x05 give 0x05. The separate mark turns a board with no section
    // into 0 instead of 0xFF.
    uint32_t r = 0xFFu, any = 0;
    for (uint32_t b : {PHYRF_BDF_BAND_2G, PHYRF_BDF_BAND_5G, PHYRF_BDF_BAND_6G}) {
        if (v.sec[b] == nullptr)
            continue;
        r &= phyrf_bdf_rd8(v, b, k_common_flag_at[b]);
        any = 1;
    }
    return any != 0 ? r : 0u;
}

uint32_t HcaHwComponentRf_bdf_v2::GetBandLimitGroup(uint32_t *const outs[13])
{
    /* Words at the group's start and 4 on, its byte at 8 (2.4, 5, 6 GHz
     * sections by band index order 5, 2.4, 6). */
    static constexpr uint32_t k_group_at[PHYRF_BDF_BANDS] = {22766, 7980, 29738};
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t b = phyrf_bdf_BandOfFreq(cs != nullptr ? cs->cur_chan.mhz : 0u);
    // The first output is the group's byte at offset 8, then come its two words; the other ten
    // outputs are cleared, so callers do not see old values.
    const uint32_t vals[3] = {phyrf_bdf_rd8(v, b, k_group_at[b] + 8),
                              phyrf_bdf_rd32(v, b, k_group_at[b]),
                              phyrf_bdf_rd32(v, b, k_group_at[b] + 4)};
    for (uint32_t i = 0; i < 13; i++)
        if (outs[i] != nullptr)
            *outs[i] = i < 3 ? vals[i] : 0u;
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetFirstBandByte()
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // The order of this list decides which section answers when several are present: 2.4 GHz comes
    // first.
    for (uint32_t b : {PHYRF_BDF_BAND_2G, PHYRF_BDF_BAND_5G, PHYRF_BDF_BAND_6G})
        if (v.sec[b] != nullptr)
            return phyrf_bdf_rd8(v, b, k_first_band_at[b]);
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetCustBoardSpecificFlags(uint32_t word)
{
    // Four words from byte 26087 on. That offset is not a multiple of four, so the read goes
    // through phyrf_bdf_rd32 instead of a word pointer.
    if (word > 3)
        return 0;
    return phyrf_bdf_rd32(phyrf_bdf_view_current(), PHYRF_BDF_COMMON, k_cust_flags_at + 4 * word);
}

uint32_t phyrf_bdf_ConfigAddrTarget(uint32_t a)
{
    /* An attached radio's space lies at its run-time base: the address is
     * a mapped address, a bus address or an offset of that space, and
     * anything else is refused (logged there). */
    if (target_reg_base_is_attached()) {
        // A refused address becomes 0, which ProcessConfigAddr takes as outside the register
        // space.
        uint32_t at = 0;
        return plat_reg_addr_from_data(a, &at) == 0 ? at : 0;
    }
    uint32_t t = a;
    // Folds two lower address forms onto one: below the base, 0x00001000 and 0x0C001000 both
    // become 0xE5001000, the subtraction wrapping in 32 bits. The range test after it subtracts
    // the base before comparing with the size, so base plus size cannot overflow.
    if (a < WLSX_BASE_ADDR) {
        if (t >= 0x0C000000u)
            t -= 0x0C000000u;
        t -= 0x1B000000u;
    }
    if (t < WLSX_BASE_ADDR || t - WLSX_BASE_ADDR >= WLSX_SIZE)
        return 0;
    return t;
}

uint32_t HcaHwComponentRf_bdf_v2::ProcessConfigAddr(const wal_channel *chan, uint32_t phase)
{
    if (chan == nullptr)
        return 0;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    // Bit 3 of the channel's flags. On a channel without it the table is still walked and invalid
    // bits are logged, but no register is written.
    const bool home = (chan->flags & 0x8u) != 0;
    uint32_t i = 0;
    // An entry is an address, a mask, a flags word and one value for each condition bit set. The
    // loop needs three words left before it reads those, and the length is known only after the
    // flags.
    while (i + 3 <= k_cfg_table_words) {
        const uint32_t addr = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cfg_table_at + 4 * i);
        if (addr == 0)
            break;
        const uint32_t mask = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cfg_table_at + 4 * (i + 1));
        const uint32_t flags = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cfg_table_at + 4 * (i + 2));
        // Bits 25 to 31 have no value word, so they are masked out before counting. Flags
        // 0x80000006 carry two values: the entry is five words long.
        const uint32_t conds = flags & ((1u << k_cfg_cond_bits) - 1u);
        const uint32_t next = i + 3 + popcount(conds);
        /* An entry whose values would run past the table ends it. */
        if (next > k_cfg_table_words)
            break;
        // Entries of the other phase are passed over without a test of their conditions.
        if ((flags >> k_cfg_phase_bit) == (phase & 1u)) {
            uint32_t k = 0;
            bool held = false;
            // The lowest set condition that holds wins, and k counts the set ones before it. With
            // flags 0x6 on a 5 GHz channel bit 1 fails, k becomes 1, bit 2 holds and the value is
            // word i + 4. Bit 0 holds on any channel, so an entry with it uses its first value.
            for (uint32_t b = 0; b < k_cfg_phase_bit && !held; b++) {
                if (((flags >> b) & 1u) == 0)
                    continue;
                if (b >= k_cfg_cond_bits) {
                    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "sticky Invalid Flag Mask:%x bit Position:%u", flags, b);
                    continue;
                }
                if (cond_holds(b, *chan))
                    held = true;
                else
                    k++;
            }
            if (held && home) {
                const uint32_t val = phyrf_bdf_rd32(v, PHYRF_BDF_COMMON, k_cfg_table_at + 4 * (i + 3 + k));
                const uint32_t target = phyrf_bdf_ConfigAddrTarget(addr);
                if (target == 0) {
                    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "sticky - add 0x%08lx outside the register space", addr);
                } else {
                    // A mask of 0 or of 32 ones means the whole register. For others the value is
                    // cut to the mask, so bits outside it do not reach the masked write.
                    if (mask == 0 || mask == 0xFFFFFFFFu)
                        hwio_write(target, val);
                    else
                        hwio_write_masked(target, mask, val & mask);
                    WLAN_LOG(BDF_LOG_MODULE,
                             BDF_LOG_LEVEL,
                             "sticky - add 0x%08lx, flag 0x%08lx, val 0x%08lx",
                             addr,
                             flags,
                             val);
                }
            }
        }
        // Skipped, refused and written entries move on by the same length, or the next address
        // would be read from among the values.
        i = next;
    }
    return 0;
}

namespace {

phyrf_bdf_mimo_gain g_mimo_gain;
/* Tables of this many bytes or fewer are not taken. */
constexpr uint32_t k_mimo_gain_min_len = 15;

}  // namespace

const phyrf_bdf_mimo_gain *phyrf_bdf_mimo_gain_get(void) { return &g_mimo_gain; }

void phyrf_bdf_mimo_gain_forget(void) { g_mimo_gain = phyrf_bdf_mimo_gain{}; }

uint32_t HcaHwComponentRf_bdf_v2::SetMimoGainTables(uint32_t len, const uint8_t *table, uint32_t word)
{
    // Length and word are recorded before the check, so phyrf_bdf_mimo_gain_get also shows a
    // request that was refused.
    g_mimo_gain.word = word;
    g_mimo_gain.len = len;
    if (len <= k_mimo_gain_min_len || table == nullptr) {
        WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "Incorrect array length for MIMO gain table");
        return 0;
    }
    /* Each half goes into its table up to the table's size; what a half
     * holds beyond it is not taken. */
    const uint32_t half = len / 2;
    const uint32_t n = half < PHYRF_BB_MIMO_GAIN_BYTES ? half : PHYRF_BB_MIMO_GAIN_BYTES;
    for (uint32_t t = 0; t < PHYRF_BB_MIMO_GAIN_TABLES; t++)
        memcpy(phyrf_bb_mimo_gain_table(t), table + t * half, n);
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::GetXtalCalValue(uint32_t handle_word, uint16_t *cap_in, uint16_t *cap_out)
{
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    const uint8_t *in = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_in_at, 2);
    const uint8_t *out = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_out_at, 2);
    if (in == nullptr || out == nullptr || cap_in == nullptr || cap_out == nullptr)
        return 0;
    // Set before the values are judged, so the lookup table is available even when the board has
    // no capacitances.
    xtalLut = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_lut_at, 8);
    constexpr uint16_t k_unset = 0xFFFF;
    const uint16_t ci = (uint16_t)(in[0] | in[1] << 8), co = (uint16_t)(out[0] | out[1] << 8);
    // Both values 0 or both 0xFFFF mean that nothing was calibrated, and the outputs keep what
    // they held. A single 0 beside another value is accepted as data.
    if ((ci == 0 && co == 0) || (ci == k_unset && co == k_unset))
        return 0;
    const phyrf_phy_ctx *phy = hcaWordPtr<const phyrf_phy_ctx>(handle_word);
    // The index is bounded by PHYRF_XTAL_PHYS because it selects a place in the caller's arrays; a
    // null handle or a larger id falls back to place 0.
    const uint32_t i = phy != nullptr && phy->phy_id < PHYRF_XTAL_PHYS ? phy->phy_id : 0u;
    cap_in[i] = ci;
    cap_out[i] = co;
    WLAN_LOG(BDF_LOG_MODULE, BDF_LOG_LEVEL, "capIn - %d, capOut - %d", (uint32_t)ci, (uint32_t)co);
    return 0;
}

uint32_t HcaHwComponentRf_bdf_v2::SetXtalCalValue(uint32_t phy, const uint16_t *cap_in, const uint16_t *cap_out)
{
    (void)phy;
    const phyrf_bdf_view v = phyrf_bdf_view_current();
    uint8_t *in = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_in_at, 2);
    uint8_t *out = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_out_at, 2);
    /* No image: nothing to write. */
    if (in == nullptr || out == nullptr || cap_in == nullptr || cap_out == nullptr)
        return 0;
    xtalLut = phyrf_bdf_at(v, PHYRF_BDF_COMMON, k_xtal_lut_at, 8);
    // The board holds one pair for the whole device, so the first element of each array is stored,
    // low byte first as GetXtalCalValue reads it, and the PHY argument has no say.
    wr16(in, *cap_in);
    wr16(out, *cap_out);
    // Has to follow both writes, since the checksum covers the stored bytes; its result is the
    // answer, while the refusals above answer 0.
    return phyrf_bdf_UpdateImageChecksum(v);
}
