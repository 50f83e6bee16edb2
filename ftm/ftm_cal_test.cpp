/*
 * The factory line's calibration handlers (see ftm_cal_test.h).
 */
#include "ftm/ftm_cal_test.h"

#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_chan.h"
#include "ftm/tcmd_tx.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_rxnf.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_phy.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc_dev_hw.h"

#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

using ftm_vocab::field_get;

/* The noise-floor measurement: the transceiver's start command's flag,
 * the register read's noise-floor type and the channel flags it sets. */
constexpr uint32_t k_nf_start_flag = 0x400000u, k_nf_read_type = 0x2000u;
constexpr uint32_t k_nf_chan_flag = 0x800u, k_nf_chan_flag_wide = 0x4800u;
constexpr uint32_t k_nf_chains = 2;
constexpr uint32_t k_nf_max_values = 2 * PHYRF_NF_SEGMENTS_MAX;
/* The longest wait the start may ask for (a second). */
constexpr uint32_t k_nf_max_wait_us = 1000000;
/* Frequencies at or below this one are 2.4 GHz entries of the storage. */
constexpr uint32_t k_nf_2g_last_mhz = 4800;
/* The calibration kind the noise-floor storage commits. */
constexpr uint32_t k_nf_commit_kind = 3;

/* The calibration channels: the ranges of each band and how an entry's
 * index derives from its frequency. */
constexpr uint32_t k_cal_2g_lo = 2301, k_cal_2g_hi = 2554, k_cal_2g_base = 2300;
constexpr uint32_t k_cal_5g_lo = 4801, k_cal_5g_hi = 6074, k_cal_5g_base = 4800, k_cal_5g_step = 5;
constexpr uint32_t k_set_2g_lo = 2412, k_set_2g_hi = 2484, k_set_5g_lo = 4900, k_set_5g_hi = 7125;
constexpr uint32_t k_cal_entries = 8, k_cal_entries_2g = 4;
/* An entry the board data holds empty. */
constexpr uint32_t k_cal_entry_empty = 255;
/* The only TPC calibration scheme the board data takes. */
constexpr uint32_t k_tpc_scheme_fpc = 0;

uint32_t g_nf_chain_mask = 1;
uint32_t g_regen_runs;
uint8_t g_cal_bytes[FTM_CAL_BYTE_SLOTS][FTM_CAL_BYTES];
/* The PHY option's byte per option 1, 2, 3 (the CTL engine's 6 GHz power
 * type), and the one last set. */
constexpr uint32_t k_phy_options = 3;
constexpr uint8_t k_phy_option_byte[k_phy_options] = {2, 0, 1};
uint8_t g_phy_option;
/* The one-point calibration point: its channel's WLAN mode and packet
 * type, the reset of a pdev that cannot stop reception, the
 * transceiver's calibration command and the answer's parameter. */
constexpr uint32_t k_opc_wlan_mode = 5, k_opc_pkt_type = 4, k_opc_reset_kind = 2, k_opc_reset_flags = 8;
constexpr uint32_t k_opc_cal_cmd = 0x10E11, k_p_opc_result = 109;

phyrf_phy_ctx *phy_of(uint32_t phyId)
{
    ftm_phy_rec *r = ftm_IfSplitPhyId(phyId);
    return r != nullptr ? (phyrf_phy_ctx *)r->phy_handle : nullptr;
}

uint32_t popcount(uint32_t x) { return (uint32_t)__builtin_popcount(x); }

/* The bandwidth class of the register read for n segments. */
uint32_t nf_bw_class(uint32_t n) { return n >= 16 ? 5u : n >= 8 ? 4u : n >= 4 ? 3u : n >= 2 ? 2u : 0u; }

/* 1 when the board keeps its calibration channels as indices. */
bool board_keeps_indices(void) { return hcaTrxCmdSel_Multi2(PHYRF_MULTI2_FBIN) != 0; }

/* The entry a frequency makes: its band (1 = 2.4 GHz) and its value. */
bool cal_entry_of(uint32_t f, uint32_t *band_2g, uint32_t *value)
{
    const bool idx = board_keeps_indices();
    if (f >= k_cal_2g_lo && f <= k_cal_2g_hi) {
        *band_2g = 1;
        *value = idx ? f - k_cal_2g_base : f;
        return true;
    }
    if (f >= k_cal_5g_lo && f <= k_cal_5g_hi) {
        *band_2g = 0;
        *value = idx ? (f - k_cal_5g_base) / k_cal_5g_step : f;
        return true;
    }
    return false;
}

uint32_t set_cal_freq(uint32_t band_2g, uint32_t pos, uint32_t value, uint32_t phyId)
{
    return hcaTrxCmd_1165C(band_2g, pos, value, k_tpc_scheme_fpc, phyId);
}

}  // namespace

uint32_t ftm_nf_rate_bw(uint32_t r)
{
    switch (r) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case 12:
    case 30:
    case 35: return 0;
    case 3:
    case 5:
    case 9:
    case 13:
    case 31:
    case 36: return 1;
    case 6:
    case 10:
    case 14:
    case 32:
    case 37: return 2;
    case 7:
    case 11:
    case 33:
    case 38: return 3;
    case 22:
    case 23:
    case 34:
    case 39: return 4;
    default: break;
    }
    return r >= 15 && r <= 21 ? 3u : FTM_NF_BW_NONE;
}

ftm_nf_mode ftm_nf_mode_of(uint32_t t)
{
    switch (ftm_nf_rate_bw(t)) {
    case 1: return {7, 2, t};
    case 2: return {8, 4, t};
    case 3: return {29, 8, t};
    case 4: return {61, 16, 34};
    default: break;
    }
    return {5, 1, t};
}

void nfCalHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t freq = field_get<FTM_CMD_NF_CAL, 54>(a), phyId = field_get<FTM_CMD_NF_CAL, 166>(a),
                   wide = field_get<FTM_CMD_NF_CAL, 328>(a);
    uint32_t mask = field_get<FTM_CMD_NF_CAL, 55>(a);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_NF_CAL);
    if (ftm_check_phy_active(phyId, FTM_CMD_NF_CAL, 0) == 0)
        return;
    ftm_phy_rec *ctx = ftm_IfSplitPhyId(phyId);
    phyrf_phy_ctx *phy = phy_of(phyId);
    if (mask == 0)
        mask = 1;
    uint16_t tx = (uint16_t)mask, rx = (uint16_t)mask;
    phyrf_reset_BbResetCmd54E_k3(phy, &tx, &rx);
    mask = rx != 0 ? rx : mask;
    g_nf_chain_mask = mask;
    const ftm_nf_mode m = ftm_nf_mode_of(field_get<FTM_CMD_NF_CAL, 44>(a));
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "NF_CAL FTM: freq=%d chainmask=%d cWlanMode =%d", freq, mask, m.wlanMode);
    tcmd_channel ch{};
    tcmd_get_channel_newNode(freq, m.wlanMode, 0, &ch, 0, 0, m.pktType, 0);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "NF_CAL FTM: PrevChan=%d currentChan=%d", 0, ch.mhz);
    ch.flags |= wide != 0 ? k_nf_chan_flag_wide : k_nf_chan_flag;
    tcmd_chan_program(ctx, ch, mask);
    /* The start takes the number of chains and answers the wait in
     * microseconds in the same word. */
    uint32_t wait = popcount(mask) & 3u;
    (void)hcaTrxCmdSel_10E15(hcaPtrWord(phy), k_nf_start_flag, hcaPtrWord(&wait), 1);
    if (wait != 0 && wait <= k_nf_max_wait_us)
        cmnos_delay_us((int32_t)wait);
    const uint32_t n = m.segments;
    uint32_t raw[k_nf_max_values] = {};
    const bool ok = phyrf_cal_NfRegRead(phy, k_nf_read_type, nf_bw_class(n), 2 * n, raw, k_nf_max_values) == 0;
    int32_t out[k_nf_max_values] = {};
    for (uint32_t c = k_nf_chains; c-- > 0;) {
        if (!(mask & (1u << c)) || !ok)
            continue;
        for (uint32_t s = 0; s < n; s++) {
            out[2 * s + c] = (int32_t)raw[c * n + s];
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "NF_CAL FTM: iChain=%d ChainIdx=%d i20MhzSegment=%d 20MhzSegmentIdx=%d NFvalue=%d",
                     c,
                     c,
                     s,
                     2 * s + c,
                     out[2 * s + c]);
        }
    }
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_NF_CAL,
                                     3,
                                     8,
                                     (uintptr_t)FTM_P_PHY,
                                     (uintptr_t)phyId,
                                     (uintptr_t)589,
                                     (uintptr_t)(2 * n),
                                     (uintptr_t)335,
                                     (uintptr_t)(2 * n),
                                     (uintptr_t)0,
                                     (uintptr_t)out);
    ftm_send_reply(FTM_RSP_NF_CAL, seg);
    ftmTsDebugCmdExit(phyId, FTM_CMD_NF_CAL, FTM_RSP_NF_CAL);
}

void nfCalSaveHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_NF_CAL_SAVE, 166>(a);
    uint8_t rates[FTM_NF_SAVE_ENTRIES];
    memset(rates, FTM_NF_BW_NONE, sizeof rates);
    if (ftm_check_phy_active(phyId, FTM_CMD_NF_CAL_SAVE, 0) == 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "NF_CAL FTM: nfCalSaveHandler Invalid PHY. PhyId received=%d", phyId);
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_NF_CAL_SAVE);
        return;
    }
    const uint32_t profile = phyrf_cal_LastSelectedProfile();
    /* The host's count is bounded by the entries of the request. */
    uint32_t count = field_get<FTM_CMD_NF_CAL_SAVE, 393>(a);
    if (count > FTM_NF_SAVE_ENTRIES)
        count = FTM_NF_SAVE_ENTRIES;
    uint16_t freqs[FTM_NF_SAVE_ENTRIES];
    constexpr uint32_t k_values = 816;
    static uint32_t values[k_values];
    for (uint32_t k = 0; k < FTM_NF_SAVE_ENTRIES; k++)
        freqs[k] = (uint16_t)field_get<FTM_CMD_NF_CAL_SAVE, 391>(a, k);
    for (uint32_t k = 0; k < k_values; k++)
        values[k] = field_get<FTM_CMD_NF_CAL_SAVE, 392>(a, k);
    const uint32_t band_2g = freqs[0] <= k_nf_2g_last_mhz ? 1u : 0u;
    /* Only the measured values the host sent are measurements: an entry
     * whose values lie past them is not stored. */
    const uint32_t sent = tlv2_parm_received(392);
    const uint32_t value_bytes = sent < sizeof values ? sent : (uint32_t)sizeof values;
    for (uint32_t k = 0; k < count; k++) {
        if (freqs[k] == 0)
            continue;
        const uint32_t r = field_get<FTM_CMD_NF_CAL_SAVE, 588>(a, k);
        rates[k] = (uint8_t)ftm_nf_rate_bw(r);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "NF_CAL FTM: nfCalSaveHandler phyId=%d NFfreq=%d iRate=%d nfrate=%d rateBW=%d",
                 phyId,
                 freqs[k],
                 r,
                 r,
                 rates[k]);
    }
    uint32_t w[] = {hcaPtrWord(phy_of(phyId)),
                    band_2g,
                    FTM_NF_SAVE_ENTRIES,
                    hcaPtrWord(freqs),
                    hcaPtrWord(values),
                    value_bytes,
                    count,
                    g_nf_chain_mask,
                    profile,
                    hcaPtrWord(rates)};
    (void)hcaTrxSend(HCA_BDF_NF_CAL_FTM, w, sizeof w / sizeof w[0]);
    (void)phyrf_bdf_CommitKind(phy_of(phyId), k_nf_commit_kind);
    ftm_send_status_only(FTM_ST_OK, FTM_RSP_NF_CAL_SAVE);
}

void tpcPwrOffsetHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_PWR_OFFSET, 166>(a), write = field_get<FTM_CMD_TPC_PWR_OFFSET, 475>(a),
                   mode = field_get<FTM_CMD_TPC_PWR_OFFSET, 47>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_TPC_PWR_OFFSET, 0) == 0) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_TPC_PWR_OFFSET);
        return;
    }
    uint32_t status = FTM_ST_OK, n2g = 0, n5g = 0;
    for (uint32_t k = 0; k < k_cal_entries; k++) {
        uint32_t band_2g = 0, value = 0;
        if (!cal_entry_of(field_get<FTM_CMD_TPC_PWR_OFFSET, 473>(a, k), &band_2g, &value))
            continue;
        uint32_t &pos = band_2g ? n2g : n5g;
        if (set_cal_freq(band_2g, pos, value, phyId) == 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Channel index out of bounds %d", pos);
            status = FTM_ST_NOT_ALLOWED;
            break;
        }
        /* The offset is a signed byte; the transceiver takes its low 8 bits. */
        const uint32_t offset = field_get<FTM_CMD_TPC_PWR_OFFSET, 474>(a, k) & 0xFFu;
        if (hcaTrxCmd_11664(band_2g, pos, offset, mode, phyId) == 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Power offset Index out of bounds %d", pos);
            status = FTM_ST_NOT_ALLOWED;
            break;
        }
        pos++;
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "2G index %d flag %d", n2g, write);
    if (write != 0) {
        /* The 2.4 GHz band first, then 5/6 GHz; a band without entries keeps its counts. */
        const uint32_t counts[2][2] = {{1u, n2g}, {0u, n5g}};
        for (const auto &c : counts) {
            if (c[1] == 0)
                continue;
            (void)phyrf_bdf_TrxCmd11665_k0(c[0], c[1], 1, phyId);
            (void)phyrf_bdf_TrxCmd11665_k1(c[0], c[1], mode, phyId);
        }
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "values written 2G %d 5G %d", n2g, n5g);
    ftm_send_status_only(status, FTM_RSP_TPC_PWR_OFFSET);
}

void TpcSetCalFreqHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_SET_CAL_FREQ, 166>(a),
                   idx = field_get<FTM_CMD_TPC_SET_CAL_FREQ, 46>(a), f = field_get<FTM_CMD_TPC_SET_CAL_FREQ, 54>(a);
    if (f == 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TpcSetCalFreqHandler - Invalid Frequency");
        return;
    }
    const bool keeps = board_keeps_indices();
    uint32_t band_2g = 0, value = 0;
    if (f >= k_set_2g_lo && f <= k_set_2g_hi) {
        band_2g = 1;
        value = keeps ? f - k_cal_2g_base : f;
    } else if (f >= k_set_5g_lo && f <= k_set_5g_hi) {
        value = keeps ? (f - k_cal_5g_base) / k_cal_5g_step : f;
    } else {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TpcSetCalFreqHandler - Freq Range is not within any bands");
        return;
    }
    const bool done = set_cal_freq(band_2g, idx, value, phyId) != 0;
    if (done)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TpcSetCalFreqHandler - Channel index Write Success");
    else
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TpcSetCalFreqHandler - Channel index out of bounds");
    ftm_send_cmd_status(FTM_CMD_TPC_SET_CAL_FREQ, phyId, done ? FTM_ST_OK : FTM_ST_NOT_ALLOWED);
}

void tpcCalChanHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_CAL_CHAN, 166>(a), pass = field_get<FTM_CMD_TPC_CAL_CHAN, 476>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_TPC_CAL_CHAN, 0) == 0) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_TPC_CAL_CHAN);
        return;
    }
    /* Band 0 is 2.4 GHz with 4 entries, any other 5 GHz with 8; an entry
     * outside the band's range is written empty. */
    const uint32_t band_2g = field_get<FTM_CMD_TPC_CAL_CHAN, 42>(a) == 0 ? 1u : 0u;
    const uint32_t n = band_2g ? k_cal_entries_2g : k_cal_entries;
    uint32_t status = FTM_ST_OK;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t b = 0, value = 0;
        if (!cal_entry_of(field_get<FTM_CMD_TPC_CAL_CHAN, 473>(a, k), &b, &value) || b != band_2g)
            value = k_cal_entry_empty;
        if (set_cal_freq(band_2g, k, value, phyId) == 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Channel index out of bounds %d", k);
            status = FTM_ST_NOT_ALLOWED;
            break;
        }
    }
    if (pass != 0)
        (void)hcaTrxCmd_1165F(pass, phyId);
    ftm_send_status_only(status, FTM_RSP_TPC_CAL_CHAN);
}

namespace {

/* The target-power command's lists: channels per band, index entries,
 * and the entry a host leaves out. */
constexpr uint32_t k_tgt_chans_2g = 14, k_tgt_chans_5g = 32, k_tgt_indices = 32, k_tgt_unset = 255;
/* Selectors of the board data's index writes and counts. */
constexpr uint32_t k_tgt_sel_power = 0, k_tgt_sel_gain = 1;

/* Writes the given entries of one index list (the target-power or the
 * gain indices, by sel) in order (255: not given); the first refusal is
 * logged and ends it.  Answers the entries written; *status becomes 81
 * on a refusal. */
template <uint32_t ID>
uint32_t tgt_index_list(const uint8_t *a, uint32_t band_2g, uint32_t sel, uint32_t phyId, uint32_t *status)
{
    uint32_t n = 0;
    for (uint32_t j = 0; j < k_tgt_indices; j++) {
        const uint32_t v = field_get<FTM_CMD_TPC_TGT_PWR, ID>(a, j);
        if (v == k_tgt_unset)
            continue;
        if (hcaTrxCmdSel_1165E(band_2g, n, v, phyId, sel) == 0) {
            if (sel == k_tgt_sel_power)
                WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Target Power index out of bounds %d", n);
            else
                WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Gain index out of bounds %d", n);
            *status = FTM_ST_NOT_ALLOWED;
            break;
        }
        n++;
    }
    return n;
}

}  // namespace

void tpcTgtPwrHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_TGT_PWR, 166>(a), write = field_get<FTM_CMD_TPC_TGT_PWR, 475>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_TPC_TGT_PWR, 0) == 0) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_TPC_TGT_PWR);
        return;
    }
    /* Band 0 is 2.4 GHz; a channel the band does not hold is written
     * empty, one the host left out takes no place. */
    const uint32_t band_2g = field_get<FTM_CMD_TPC_TGT_PWR, 42>(a) == 0 ? 1u : 0u;
    const uint32_t n = band_2g ? k_tgt_chans_2g : k_tgt_chans_5g;
    uint32_t status = FTM_ST_OK, chans = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t f = field_get<FTM_CMD_TPC_TGT_PWR, 477>(a, k);
        if (f == k_tgt_unset)
            continue;
        uint32_t b = 0, value = 0;
        if (!cal_entry_of(f, &b, &value) || b != band_2g)
            value = k_cal_entry_empty;
        if (set_cal_freq(band_2g, chans, value, phyId) == 0) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Channel index out of bounds %d", chans);
            status = FTM_ST_NOT_ALLOWED;
            break;
        }
        chans++;
    }
    const uint32_t powers = tgt_index_list<478>(a, band_2g, k_tgt_sel_power, phyId, &status);
    const uint32_t gains = tgt_index_list<479>(a, band_2g, k_tgt_sel_gain, phyId, &status);
    if (write != 0) {
        if (chans != 0)
            (void)phyrf_bdf_TrxCmd11665_k0(band_2g, chans, 0, phyId);
        if (powers != 0)
            (void)hcaTrxCmdSel_11663(band_2g, powers, phyId, k_tgt_sel_power);
        if (gains != 0)
            (void)hcaTrxCmdSel_11663(band_2g, gains, phyId, k_tgt_sel_gain);
    }
    ftm_send_status_only(status, FTM_RSP_TPC_TGT_PWR);
}

void GetDpdLoopbackInfoHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_DPD_LOOPBACK, 166>(a), glut = field_get<FTM_CMD_DPD_LOOPBACK, 175>(a),
                   mask = field_get<FTM_CMD_DPD_LOOPBACK, 55>(a);
    phyrf_phy_ctx *phy = phyId < FTM_PHYS ? phy_of(phyId) : nullptr;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "GetDpdLoopbackInfoHandler phyId %d chainMask 0x%x GlutIdx %d",
             phyId,
             mask,
             glut);
    if ((mask & 3u) == 0)
        return;
    if (phy == nullptr) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_DPD_LOOPBACK);
        return;
    }
    const uint32_t chain = (mask & 1u) != 0 ? 0u : 1u;
    ftm_dpd_loopback_rec r{};
    const uint32_t st = hcaTrxCmd_11249(hcaPtrWord(phy), glut, chain, hcaPtrWord(&r));
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "GetDpdLoopbackInfoHandler nmse %d, nmse_nondpd %d", r.nmse, r.nmse_nondpd);
    ftm_send_reply(FTM_RSP_DPD_LOOPBACK,
                   ftm_SendRsp(FTM_RSP_DPD_LOOPBACK,
                               12,
                               24,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)st,
                               (uintptr_t)452,
                               (uintptr_t)r.p452,
                               (uintptr_t)453,
                               (uintptr_t)r.p453,
                               (uintptr_t)454,
                               (uintptr_t)r.p454,
                               (uintptr_t)455,
                               (uintptr_t)(int32_t)r.p455,
                               (uintptr_t)460,
                               (uintptr_t)r.p460,
                               (uintptr_t)459,
                               (uintptr_t)r.p459,
                               (uintptr_t)457,
                               (uintptr_t)(int32_t)r.p457,
                               (uintptr_t)458,
                               (uintptr_t)(int32_t)r.p458,
                               (uintptr_t)456,
                               (uintptr_t)(int32_t)r.p456,
                               (uintptr_t)590,
                               (uintptr_t)r.nmse,
                               (uintptr_t)591,
                               (uintptr_t)r.nmse_nondpd));
}

void opcStubHandler(void)
{
    ftm_send_reply(
        FTM_RSP_OPC_STUB,
        ftm_SendRsp(FTM_RSP_OPC_STUB, 2, 4, (uintptr_t)FTM_P_STATUS, (uintptr_t)0, (uintptr_t)555, (uintptr_t)0));
}

namespace {

/* Packet types by their target-power class and phy_mode (5/6 GHz, then
 * 2.4 GHz; 0xFF: the band is refused) and rate codes. */
struct tgt_row {
    uint8_t t0, t1; /* two packet types (equal for one) */
    uint8_t rlo, rhi;
    uint8_t cls, mode56, mode24;
};
constexpr uint8_t k_none = 0xFF;
constexpr tgt_row k_tgt_rows[] = {
    {0, 0, 0, 6, 1, k_none, 2},      {1, 1, 10, 17, 0, 0, 1},          {2, 2, 20, 27, 2, 4, 5},
    {3, 3, 20, 27, 3, 6, 7},         {4, 4, 20, 35, 2, 8, 11},         {5, 5, 20, 35, 3, 9, 12},
    {6, 6, 20, 35, 4, 10, k_none},   {7, 7, 20, 35, 5, 14, k_none},    {8, 12, 20, 35, 6, 16, 21},
    {9, 13, 20, 35, 7, 17, 22},      {10, 14, 20, 35, 8, 18, k_none},  {11, 15, 20, 35, 9, 19, k_none},
    {16, 17, 20, 35, 9, 20, k_none}, {18, 19, 20, 35, 9, 20, k_none},  {20, 21, 20, 35, 5, 15, k_none},
    {30, 35, 20, 35, 6, 24, 31},     {31, 36, 20, 35, 7, 25, 32},      {32, 37, 20, 35, 8, 26, k_none},
    {33, 38, 20, 35, 9, 28, k_none}, {34, 39, 20, 35, 24, 30, k_none},
};
/* The legacy packet types: 0-3 and 50-53 need option 0. */
constexpr uint32_t k_tgt_legacy_first = 50, k_tgt_legacy_last = 53, k_tgt_legacy_low = 3;
constexpr uint32_t k_tgt_2g_last_mhz = 2499;

}  // namespace

bool ftm_tgt_pwr_of(uint32_t t, uint32_t rate, uint32_t freq, uint32_t opt, ftm_tgt_pwr_req *out)
{
    const bool g2 = freq <= k_tgt_2g_last_mhz;
    const bool legacy = t <= k_tgt_legacy_low || (t >= k_tgt_legacy_first && t <= k_tgt_legacy_last);
    if (legacy && opt != 0)
        return false;
    if (t >= k_tgt_legacy_first && t <= k_tgt_legacy_last) {
        if (rate <= 6 && g2) {
            *out = {1, 2};
            return true;
        }
        if (rate >= 7 && rate <= 17 && (g2 || rate >= 10)) {
            *out = {0, g2 ? 1u : 0u};
            return true;
        }
        return false;
    }
    for (const tgt_row &r : k_tgt_rows) {
        if (t != r.t0 && t != r.t1)
            continue;
        const uint8_t mode = g2 ? r.mode24 : r.mode56;
        if (mode == k_none || rate < r.rlo || rate > r.rhi)
            return false;
        *out = {r.cls, mode};
        return true;
    }
    return false;
}

void ftmGetTgtPwrHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_GET_TGT_PWR, 166>(a), freq = field_get<FTM_CMD_GET_TGT_PWR, 54>(a),
                   rate = field_get<FTM_CMD_GET_TGT_PWR, 102>(a), t = field_get<FTM_CMD_GET_TGT_PWR, 44>(a),
                   opt = field_get<FTM_CMD_GET_TGT_PWR, 397>(a);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_GET_TGT_PWR);
    /* A PHY the engine does not have gets no target power. */
    ftm_phy_rec *ctx = phyId < FTM_PHYS ? ftm_IfSplitPhyId(phyId) : nullptr;
    uint8_t pwr = FTM_TGT_PWR_NONE;
    ftm_tgt_pwr_req q{};
    if (ctx != nullptr && ctx->phy_handle != nullptr && ftm_tgt_pwr_of(t, rate, freq, opt, &q)) {
        wal_channel ch{};
        ch.mhz = ch.band_center_freq1 = ch.band_center_freq2 = (uint16_t)freq;
        ch.phy_mode = (uint8_t)q.phyMode;
        uint32_t w[] = {hcaPtrWord(ctx->phy_handle), hcaPtrWord(&ch), rate, q.cls, opt, hcaPtrWord(&pwr)};
        (void)hcaTrxSend(PHYRF_BDF_CMD_GET_TARGET_POWER, w, sizeof w / sizeof w[0]);
    }
    ftmTsDebugCmdExit(phyId, FTM_CMD_GET_TGT_PWR, FTM_RSP_GET_TGT_PWR);
    ftm_send_reply(FTM_RSP_GET_TGT_PWR, ftm_SendRsp(FTM_RSP_GET_TGT_PWR, 1, 2, (uintptr_t)157, (uintptr_t)pwr));
}

void skipCalDbRegenHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_SKIP_CALDB_REGEN, 166>(a),
                   skip = field_get<FTM_CMD_SKIP_CALDB_REGEN, 646>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_SKIP_CALDB_REGEN, 0) == 0)
        return;
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "skipCalDbRegenHandler :: phyId= %d doSkipCalDbRegen=%d: ~~~~~~~~~ ",
             phyId,
             skip);
    phyrf_caldb_SetSkipRegen(skip);
    ftm_send_reply(FTM_RSP_SKIP_CALDB_REGEN,
                   ftm_SendRsp(FTM_RSP_SKIP_CALDB_REGEN, 1, 2, (uintptr_t)646, (uintptr_t)skip));
}

void calDbRegenHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_CALDB_REGEN, 166>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_CALDB_REGEN, 0) == 0)
        return;
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "calDbRegenHandler :: phyId= %d ~~~~~~~~~ ", phyId);
    phyrf_cbc_SetCalChainMask(0);
    phyrf_caldb_SetSkipRegen(0);
    /* Cold-boot calibration is supported where the board has its area. */
    uint32_t len = 0;
    if (plat_cold_cal_area_get(&len) != 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "calDbRegenHandler :: Initiating cold boot calibration in FTM...\n");
        const uint64_t t0 = cmnos_time_us();
        phyrf_caldb_RegenCalDb(phyId, ftm_IfSplitPhyId(phyId)->pdev);
        g_regen_runs++;
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "calDbRegenHandler :: Total Callibration completed in %u uSec",
                 (uint32_t)(cmnos_time_us() - t0));
    }
    ftm_send_reply(FTM_RSP_CALDB_REGEN, ftm_SendRsp(FTM_RSP_CALDB_REGEN, 1, 2, (uintptr_t)647, (uintptr_t)0));
}

namespace {

/* The modes of the calibration-byte command. */
constexpr uint32_t k_cal_bytes_read = 0, k_cal_bytes_keep = 1, k_cal_bytes_opt_flag = 2, k_cal_bytes_opt = 3;

}  // namespace

void calBytesHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t mode = field_get<FTM_CMD_CAL_BYTES, 52>(a), slot = field_get<FTM_CMD_CAL_BYTES, 210>(a);
    uint8_t b[FTM_CAL_BYTES] = {(uint8_t)field_get<FTM_CMD_CAL_BYTES, 339>(a),
                                (uint8_t)field_get<FTM_CMD_CAL_BYTES, 340>(a),
                                (uint8_t)field_get<FTM_CMD_CAL_BYTES, 342>(a)};
    uint32_t status = FTM_ST_OK;
    switch (mode) {
    case k_cal_bytes_read: {
        uint32_t w[] = {hcaPtrWord(&b[0]), hcaPtrWord(&b[1]), hcaPtrWord(&b[2])};
        (void)hcaTrxSend(HCA_BDF_GET_SAR_SET_VALUES, w, sizeof w / sizeof w[0]);
        break;
    }
    case k_cal_bytes_keep:
        /* The table has two slots: a slot past them is refused. */
        if (slot >= FTM_CAL_BYTE_SLOTS) {
            status = FTM_ST_NOT_ALLOWED;
            break;
        }
        memcpy(g_cal_bytes[slot], b, sizeof b);
        break;
    case k_cal_bytes_opt_flag:
    case k_cal_bytes_opt:
        phyrf_bdf_CalOptionSet(
            b[0], (uint8_t)field_get<FTM_CMD_CAL_BYTES, 341>(a), mode == k_cal_bytes_opt_flag ? 1u : 0u);
        break;
    default: break;
    }
    ftm_send_reply(FTM_RSP_CAL_BYTES,
                   ftm_SendRsp(FTM_RSP_CAL_BYTES,
                               4,
                               8,
                               (uintptr_t)FTM_P_STATUS,
                               (uintptr_t)status,
                               (uintptr_t)339,
                               (uintptr_t)b[0],
                               (uintptr_t)340,
                               (uintptr_t)b[1],
                               (uintptr_t)342,
                               (uintptr_t)b[2]));
}

void txGainCtrlHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TX_GAIN_CTRL, 166>(a);
    uint32_t status = FTM_ST_BAD_PHY;
    if (ftm_check_phy_active(phyId, FTM_CMD_TX_GAIN_CTRL, 0) != 0) {
        const uint32_t mask = field_get<FTM_CMD_TX_GAIN_CTRL, 55>(a), gain = field_get<FTM_CMD_TX_GAIN_CTRL, 74>(a),
                       force = field_get<FTM_CMD_TX_GAIN_CTRL, 343>(a);
        const int32_t dac = (int8_t)field_get<FTM_CMD_TX_GAIN_CTRL, 75>(a);
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "Tx Gain Control:Chain %d, Gain %d, dacGain %d, forceCal %d \n",
                 mask,
                 gain,
                 dac,
                 force);
        const uint32_t words[] = {mask, gain, (uint32_t)dac, force};
        (void)wal_pdev_phy_debug_cmd(
            ftm_IfSplitPhyId(phyId)->pdev, WAL_PHY_DEBUG_KIND_TX_GAIN, words, WAL_PHY_DEBUG_TX_GAIN_WORDS);
        status = FTM_ST_OK;
    }
    ftm_send_phy_status(status, FTM_RSP_TX_GAIN_CTRL, phyId);
}

void perChainForcedPwrHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_PER_CHAIN_PWR, 166>(a), mask = field_get<FTM_CMD_PER_CHAIN_PWR, 55>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "#### per chain forced pwr TLV called!\n");
    if (ftm_check_phy_active(phyId, FTM_CMD_PER_CHAIN_PWR, 0) == 0) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_PER_CHAIN_PWR);
        return;
    }
    int8_t pwr[FTM_PER_CHAIN_PWRS];
    for (uint32_t k = 0; k < FTM_PER_CHAIN_PWRS; k++)
        pwr[k] = (int8_t)field_get<FTM_CMD_PER_CHAIN_PWR, 471>(a, k);
    (void)hcaTrxCmd_1167B(phyId, mask, hcaPtrWord(pwr));
    ftm_send_status_only(FTM_ST_OK, FTM_RSP_PER_CHAIN_PWR);
}

void tpcCalParamHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_CAL_PARAM, 166>(a);
    if (ftm_check_phy_active(phyId, FTM_CMD_TPC_CAL_PARAM, 0) == 0) {
        ftm_send_status_only(FTM_ST_BAD_PHY, FTM_RSP_TPC_CAL_PARAM);
        return;
    }
    (void)hcaTrxCmd_11660(phyId,
                          field_get<FTM_CMD_TPC_CAL_PARAM, 480>(a),
                          field_get<FTM_CMD_TPC_CAL_PARAM, 481>(a),
                          field_get<FTM_CMD_TPC_CAL_PARAM, 482>(a),
                          field_get<FTM_CMD_TPC_CAL_PARAM, 483>(a),
                          field_get<FTM_CMD_TPC_CAL_PARAM, 484>(a));
    ftm_send_status_only(FTM_ST_OK, FTM_RSP_TPC_CAL_PARAM);
}

void ftmPhyQueryHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_PHY_QUERY, 166>(a);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_PHY_QUERY);
    /* A PHY the engine does not have reads nothing and answers 0. */
    ftm_phy_rec *ctx = phyId < FTM_PHYS ? ftm_IfSplitPhyId(phyId) : nullptr;
    const uint32_t v = ctx != nullptr && ctx->phy_handle != nullptr ? hcaTrxCmd_1121A(hcaPtrWord(ctx->phy_handle)) : 0u;
    constexpr int32_t k_query_settle_us = 200;
    cmnos_delay_us(k_query_settle_us);
    ftm_send_reply(
        FTM_RSP_PHY_QUERY,
        ftm_SendRsp(FTM_RSP_PHY_QUERY, 2, 4, (uintptr_t)FTM_P_PHY, (uintptr_t)phyId, (uintptr_t)155, (uintptr_t)v));
    ftmTsDebugCmdExit(phyId, FTM_CMD_PHY_QUERY, FTM_RSP_PHY_QUERY);
}

ftm_cal_view ftm_cal_state(void)
{
    ftm_cal_view v{g_nf_chain_mask, g_regen_runs, {}};
    memcpy(v.calBytes, g_cal_bytes, sizeof g_cal_bytes);
    return v;
}

void opcCalPointHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_OPC_CAL_POINT, 166>(a), freq = field_get<FTM_CMD_OPC_CAL_POINT, 54>(a);
    ftm_phy_rec *ctx = phyId < FTM_PHYS ? ftm_IfSplitPhyId(phyId) : nullptr;
    phyrf_phy_ctx *phy = ctx != nullptr ? (phyrf_phy_ctx *)ctx->phy_handle : nullptr;
    if (ctx == nullptr || ctx->pdev == nullptr || phy == nullptr) {
        ftm_send_reply(FTM_RSP_OPC_CAL_POINT,
                       ftm_SendRsp(FTM_RSP_OPC_CAL_POINT, 1, 2, (uintptr_t)k_p_opc_result, (uintptr_t)FTM_ST_BAD_PHY));
        return;
    }
    tcmd_channel ch{};
    tcmd_get_channel_newNode(freq, k_opc_wlan_mode, 0, &ch, 0, 0, k_opc_pkt_type, 0);
    tcmd_chan_program(ctx, ch, tcmdBoardCaps.tx_chainmask);
    /* Reception stops for the measurement; a pdev that cannot stop it is
     * reset onto the channel it now has. */
    if (wal_rx_suspend(ctx->pdev, FTM_OPC_RX_MODULE, 1) != 1)
        (void)wal_dev_reset_hw(ctx->pdev->whal,
                               nullptr,
                               ctx->pdev->chan_change_flag,
                               k_opc_reset_kind,
                               k_opc_reset_flags,
                               FTM_OPC_RESET_REASON);
    uint32_t w[] = {phy->phy_id,
                    field_get<FTM_CMD_OPC_CAL_POINT, 549>(a),
                    field_get<FTM_CMD_OPC_CAL_POINT, 550>(a),
                    field_get<FTM_CMD_OPC_CAL_POINT, 551>(a),
                    field_get<FTM_CMD_OPC_CAL_POINT, 230>(a),
                    (uint32_t)(int32_t)(int8_t)field_get<FTM_CMD_OPC_CAL_POINT, 75>(a)};
    const uint32_t result = hcaTrxSend(k_opc_cal_cmd, w, sizeof w / sizeof w[0]);
    (void)wal_rx_resume(ctx->pdev, FTM_OPC_RX_MODULE, 0);
    ftm_send_reply(FTM_RSP_OPC_CAL_POINT,
                   ftm_SendRsp(FTM_RSP_OPC_CAL_POINT, 1, 2, (uintptr_t)k_p_opc_result, (uintptr_t)result));
}

uint32_t *ftm_phyrf_option_word(void) { return &phyrf_reset_GetDebugConfig()->flags; }

uint8_t ftm_phy_option_byte(void) { return g_phy_option; }

void ftmPhyOptionHandler(void *area)
{
    const uint8_t *a = static_cast<const uint8_t *>(area);
    if (a == nullptr)
        return;
    phyrf_regulatory_SetCountryCode(field_get<FTM_CMD_PHY_OPTION, 120>(a, 0));
    const uint32_t opt = field_get<FTM_CMD_PHY_OPTION, 587>(a);
    uint32_t *word = ftm_phyrf_option_word();
    if (opt >= 1 && opt <= k_phy_options) {
        g_phy_option = k_phy_option_byte[opt - 1];
        phyrf_ctl_engine_get()->ftm_power_mode = g_phy_option;
        *word |= PHYRF_DBG_F_CTL_POWER_MODE;
    } else {
        *word &= ~PHYRF_DBG_F_CTL_POWER_MODE;
    }
    ftm_send_reply(FTM_RSP_PHY_OPTION, ftm_SendRsp(FTM_RSP_PHY_OPTION, 0, 0));
}

void ftm_cal_testing_reset(void)
{
    g_phy_option = 0;
    *ftm_phyrf_option_word() &= ~PHYRF_DBG_F_CTL_POWER_MODE;
    g_nf_chain_mask = 1;
    g_regen_runs = 0;
    memset(g_cal_bytes, 0, sizeof g_cal_bytes);
    phyrf_bdf_cal_options_forget();
    phyrf_caldb_SetSkipRegen(0);
}
