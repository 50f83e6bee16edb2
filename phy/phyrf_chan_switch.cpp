/*
 * The PHY/RF half of a channel change (see phyrf_chan_switch.h).
 *
 * phyrf_reset_HdsChannelSwitch runs on the channel change's thread with
 * the MAC mutex held by the WHAL's fast switch: it reads the chain masks,
 * issues the 0x564 command, takes the eMLSR branch or chooses the
 * settings-sequence kind, sets the sequence context and runs it (once
 * more with the nominal profile after a failed retention restore), and
 * re-applies chain masks.  The 0x564 answer is the baseband's, the
 * retention restore status the settings sequence's own result and the
 * home-channel kind the transceiver's; the other engines behind the calls
 * only log them (phyrf_hds_log) and answer from phyrf_cs_state.
 */
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_mc_paprd.h"

#include "kora/kora.h"
#include "phy/dbg/phyrf_debug_stats.h"

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_spectral.h"

#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define PHYRF_CS_LOG_MODULE 5u
#define PHYRF_CS_LOG_INFO 2u
#define PHYRF_CS_FW_MODE_FTM 1u
#define PHYRF_CS_FW_MODE_CAL 5u
#define PHYRF_CS_PHY_MODE_MAX 32u
#define PHYRF_CS_REQUEST_FALLBACK 0x4000u

namespace {

phyrf_cs_state g_cs;
bool g_cs_ready;

void log_call(uint32_t kind, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t a4 = 0)
{
    phyrf_hds_log_append(kind, a0, a1, a2, a3, a4);
}

uint32_t phy_id_of(const phyrf_phy_ctx *phy) { return phy != nullptr ? phy->phy_id : 0xFFu; }

}  // namespace

void phyrf_cs_state_init(void)
{
    g_cs = phyrf_cs_state{};
    g_cs.hds_enable = 1;
    g_cs.mac_correction_rc = 1;
    g_cs.cal_allowed = 1;
    g_cs_ready = true;
}

phyrf_cs_state *phyrf_cs_state_get(void)
{
    if (!g_cs_ready)
        phyrf_cs_state_init();
    return &g_cs;
}

/* ---- calls of the channel change ------------------------------------------------ */

void phyrf_reset_AdjustChanToCaps(phyrf_phy_ctx *phy, wal_channel *chan)
{
    (void)phy;
    if (chan == nullptr)
        return;
    if (chan->phy_mode > PHYRF_CS_PHY_MODE_MAX) {
        chan->phy_mode = 0;
        chan->band_center_freq1 = chan->mhz;
        chan->band_center_freq2 = 0;
    }
    log_call(PHYRF_CS_ADJUST_TO_CAPS, chan->mhz, chan->phy_mode, chan->band_center_freq1);
}

uint32_t phyrf_reset_BbResetCmd501_k10(phyrf_phy_ctx *phy, uint32_t step)
{
    return hcaBbCmdSel_reset_501(hcaPtrWord(phy), step, 10);
}

uint32_t ftmIf_Cmd1121A_k7(phyrf_phy_ctx *phy)
{
    log_call(PHYRF_CS_DPD_QUERY, phy_id_of(phy));
    /* The transceiver's DPD enable (0x1122D): the board's, or the host's
     * setting in factory test. */
    return hcaTrxCmdSel_1121A(hcaPtrWord(phy), PHYRF_CS_KIND_DPD_ENABLE);
}

void ftmIf_CmdSel_k20(phyrf_phy_ctx *phy) { log_call(PHYRF_CS_DPD_SEL, phy_id_of(phy)); }

uint32_t phyrf_cal_state_get(phyrf_phy_ctx *phy)
{
    (void)phy;
    return phyrf_cs_state_get()->cal_state;
}

uint32_t phyrf_spectral_IsEnabled(phyrf_phy_ctx *phy, uint32_t kind)
{
    if (phyrf_cs_state_get()->spectral_on)
        return 1;
    const phyrf_spectral_rec *r = phy != nullptr ? phyrf_spectral_rec_get(phy->phy_id) : nullptr;
    return r != nullptr && kind < PHYRF_SPECTRAL_MODES && (r->enabled & (1u << kind)) ? 1u : 0u;
}

void phyrf_reset_ReapplyChannel(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t tx, uint32_t rx)
{
    phyrf_reset_SetCurChanMasks(phy, (uint16_t)tx, (uint16_t)rx);
    if (chan != nullptr && chan != &phyrf_cs_state_get()->cur_chan)
        phyrf_cs_state_get()->cur_chan = *chan;
    log_call(PHYRF_CS_REAPPLY_CHAN, chan != nullptr ? chan->mhz : 0, tx, rx);
}

uint8_t hcaTrxCmdSel_1161C(phyrf_phy_ctx *phy, uint32_t band, uint32_t kind)
{
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {hcaPtrWord(phy), band};
    static constexpr hcaCmdKind k[] = {{3, 0x1171C, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {4, 0x11671, HCA_COMP_TRX, HCA_KIND_ALL},
                                       {5, 0x1165A, HCA_COMP_TRX, HCA_KIND_ALL}};
    return (uint8_t)hcaCmdSendSel(HCA_COMP_TRX, 0x1161C, k, 3, kind, w, 2, v);
}

uint32_t hcaBbCmdSel_dfs_1500(phyrf_phy_ctx *phy, uint32_t kind)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    static constexpr hcaCmdKind k[] = {{1, 0x150C, HCA_COMP_BB, HCA_KIND_ALL},
                                       {2, 0x1508, HCA_COMP_BB, HCA_KIND_ALL},
                                       {3, 0x1504, HCA_COMP_BB, HCA_KIND_ALL},
                                       {4, 0x1502, HCA_COMP_BB, HCA_KIND_ALL},
                                       {5, 0x1501, HCA_COMP_BB, HCA_KIND_ALL}};
    return hcaCmdSendSel(HCA_COMP_BB, 0x1500, k, 5, kind, w, 1, v);
}

/* ---- calls of the fast channel switch ---------------------------------------------- */

uint8_t hcaTrxCmd_10005(phyrf_phy_ctx *phy, const wal_channel *chan)
{
    static constexpr uint8_t w[] = {4, 4, 4, 4, 4};
    const uint32_t v[] = {hcaPtrWord(phy), hcaPtrWord(chan), 0x39, 0x10, 0x9};
    return (uint8_t)hcaCmdSend(HCA_COMP_TRX, 0x10005, w, 5, v);
}

uint32_t phyrf_GetMacCorrection(phyrf_phy_ctx *phy, uint32_t a, uint32_t b, int32_t *value)
{
    (void)phy;
    (void)a;
    (void)b;
    const phyrf_cs_state *s = phyrf_cs_state_get();
    if (s->mac_correction_rc == 0 && value != nullptr)
        *value = s->mac_correction;
    return s->mac_correction_rc;
}

void phyrf_prdd_check_channel(uint32_t cf1, uint32_t ticks, uint32_t fast_switch_enabled, uint32_t switch_count)
{
    log_call(PHYRF_CS_PRDD_CHECK, cf1, ticks, fast_switch_enabled, switch_count);
    phyrf_debug_PrddResetTime(cf1, (uint32_t)kora_ticks_to_us(ticks), switch_count, fast_switch_enabled);
}

uint32_t phyrf_bw_class(uint32_t phy_mode, uint32_t chan_flags, uint32_t cf2)
{
    if ((chan_flags & 0x3u) != 0)
        return 0;
    switch (phy_mode) {
    case 6:
    case 7:
    case 9:
    case 12:
    case 17:
    case 22:
    case 25:
    case 32: return 1;
    case 10:
    case 13:
    case 18:
    case 23:
    case 26: return 2;
    case 15:
    case 20:
    case 28: return cf2 == 0 ? 3u : 6u;
    case 14:
    case 19:
    case 27: return 6;
    case 29:
    case 30: return 5;
    default: return 0;
    }
}

uint32_t phyrf_chan_bw_code(const wal_channel *chan)
{
    return chan != nullptr ? phyrf_bw_class(chan->phy_mode, chan->flags, 0) : 0;
}

namespace {

/* The retention slot of a profile and its nominal profile: the low four
 * bits of the profile, and the home or non-home nominal kind. */
uint32_t rri_slot(uint32_t fcs) { return fcs % PHYRF_CS_RRI_SLOTS; }
uint32_t nominal_profile(uint32_t fcs)
{
    return fcs == PHYRF_CS_KIND_HOME || fcs == PHYRF_CS_KIND_HOME_ALT || fcs == PHYRF_CS_KIND_HOME_FIXED
               ? PHYRF_CS_KIND_HOME
               : PHYRF_CS_KIND_NOMINAL;
}

/* Sets the context of profile fcs and runs it; the run's status (3: the
 * restore of the retained registers failed). */
uint32_t run_sequence(phyrf_phy_ctx *phy, uint32_t fcs, uint32_t b)
{
    const phyrf_cs_state *s = phyrf_cs_state_get();
    phyrf_hds_SetContext(fcs,
                         phyrf_chan_bw_code(&s->cur_chan),
                         s->cur_chan.band_center_freq1,
                         b,
                         platform_get_fw_mode() == PHYRF_CS_FW_MODE_FTM ? 1u : 0u);
    return phyrf_hds_RunSequence(phy);
}

/* The transceiver's answer to the home-channel kind query (kind 17 of
 * the one-selector family): 1 picks the alternative home kind. */
constexpr uint32_t k_trx_home_kind_query = 17u;

/* The settings sequence of a switch: kind, forced calibration, context and run (again with the nominal profile after a failed restore), chain masks. */
void hds_sequence(phyrf_phy_ctx *phy, uint32_t profile, uint32_t b_home, bool issued564, uint32_t r564, uint16_t b)
{
    phyrf_cs_state *s = phyrf_cs_state_get();
    if (b_home != 0)
        phyrf_reset_struct_get()->isHome2 = 1;
    log_call(PHYRF_CS_BB_RESET_544);
    s->pre_sw_profile = s->cur_sw_profile;
    uint32_t kind;
    if (b_home == 0) {
        if (s->phyrf_mode == 2 || s->phyrf_mode == 4 || s->phyrf_mode == 5)
            kind = PHYRF_CS_KIND_MODE_ALT;
        else
            kind = issued564 ? PHYRF_CS_KIND_CAL : PHYRF_CS_KIND_NOMINAL;
    } else if (s->fixed_home_profile == 1) {
        kind = PHYRF_CS_KIND_HOME_FIXED;
    } else {
        kind =
            phyrf_TrxCmd195xx_k(phy, nullptr, k_trx_home_kind_query) == 1 ? PHYRF_CS_KIND_HOME_ALT : PHYRF_CS_KIND_HOME;
    }
    if (platform_get_fw_mode() != PHYRF_CS_FW_MODE_CAL && s->cal_allowed == 1)
        phyrf_cal_db_check(phy);
    phyrf_reset_state *rs = phyrf_reset_state_get(phy);
    const bool force_req = rs != nullptr && rs->force_cal_req == 1;
    if ((int16_t)(uint16_t)profile < 0 || force_req) {
        WLAN_LOG(
            PHYRF_CS_LOG_MODULE, PHYRF_CS_LOG_INFO, "AR_DEBUG :: Enabling ForceCal on phyId : 0x%x", phy_id_of(phy));
        kind = b_home == 0 ? PHYRF_CS_KIND_CAL : PHYRF_CS_KIND_HOME;
        s->force_cal = 1;
        s->force_cal_cnt++;
    } else {
        s->force_cal = 0;
    }
    s->cur_sw_profile = (uint8_t)kind;
    s->profile_word = profile;
    s->switch_kind = 2;
    (void)phyrf_reset_BbResetCmd503_k20(phy);
    uint32_t fcs = phyrf_reset_IsChannelSwitchFCS(phy, kind);
    s->cur_sw_profile = (uint8_t)fcs;
    if (run_sequence(phy, fcs, b) == PHYRF_CS_RRI_RESTORE_FAILED) {
        const uint32_t slot = rri_slot(fcs);
        s->rri_fail[slot]++;
        WLAN_LOG(PHYRF_CS_LOG_MODULE,
                 PHYRF_CS_LOG_INFO,
                 "phyrf_reset_HdsChannelSwitch: RRI restore failed = %d, taking nominal profile",
                 s->rri_fail[slot]);
        fcs = nominal_profile(fcs);
        s->cur_sw_profile = (uint8_t)fcs;
        (void)run_sequence(phy, fcs, b);
    }
    const bool nominal_kind = fcs == 0x25 || fcs == 0x26 || fcs == 0x3A || fcs == 0x44 || fcs == 0x45;
    if (nominal_kind && !issued564) {
        uint16_t tx = 0, rx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
        log_call(PHYRF_CS_SET_CHAIN_MASKS, tx, rx);
    }
    if (r564 != 0) {
        (void)phyrf_reset_BbResetCmd503_k20(phy);
        phyrf_reset_ReapplyChannel(phy, &s->cur_chan, s->saved_tx, s->saved_rx);
        s->saved_word = 0;
    }
}

}  // namespace

uint32_t phyrf_reset_HdsChannelSwitch(phyrf_phy_ctx *phy, uint32_t profile, uint32_t b_home_chan)
{
    phyrf_cs_state *s = phyrf_cs_state_get();
    const uint64_t t0 = cmnos_time_us();
    const uint32_t m2 = hcaTrxCmdSel_Multi2(4);
    if (phy == nullptr)
        return PHYRF_CS_REQUEST_FALLBACK;
    const uint32_t fw_mode = platform_get_fw_mode();
    if ((s->op_bw_flags & 1u) == 0 && b_home_chan != 0 && fw_mode == 0)
        WLAN_LOG(PHYRF_CS_LOG_MODULE,
                 PHYRF_CS_LOG_INFO,
                 "phyrf_reset_HdsChannelSwitch: b_home_chan %d Channel Switch called without setting Operating BW",
                 b_home_chan);
    uint16_t a = 0, b = 0;
    phyrf_reset_GetCurChanParams(phy, &a, &b);
    bool issued564 = false;
    uint32_t r564 = 0;
    if (s->skip_reset == 0) {
        r564 = phyrf_reset_BbResetCmd564(phy, a, b);
        issued564 = true;
        if (r564 != 0) {
            s->saved_tx = a;
            s->saved_rx = b;
            s->saved_word = 1;
        }
    }
    if (s->is_emlsr != 0) {
        const bool chain3 = a == 3 || b == 3;
        if (m2 == 0 || (issued564 && (s->emlsr_active_count != 0 || b_home_chan != 0))) {
            if (b_home_chan != 0) {
                return phyrf_reset_HdsEmlsrChannelSwitch(phy, profile, b_home_chan) != 0 ? 0u
                                                                                         : PHYRF_CS_REQUEST_FALLBACK;
            }
            if (m2 == 0 && chain3) {
                WLAN_LOG(PHYRF_CS_LOG_MODULE,
                         PHYRF_CS_LOG_INFO,
                         "phyrf_reset_HdsChannelSwitch: isEmlsr %d, b_home_chan %d, returning for default channel",
                         s->is_emlsr,
                         b_home_chan);
                return 0;
            }
        } else if (issued564 && chain3) {
            WLAN_LOG(PHYRF_CS_LOG_MODULE,
                     PHYRF_CS_LOG_INFO,
                     "phyrf_reset_HdsChannelSwitch: isEmlsr %d eMlsrActiveCount %d b_home_chan %d, returning for "
                     "default channel",
                     s->is_emlsr,
                     s->emlsr_active_count,
                     b_home_chan);
            return 0;
        }
    }
    hds_sequence(phy, profile, b_home_chan, issued564, r564, b);
    if ((s->op_bw_flags & 1u) != 0 && b_home_chan != 0 && fw_mode == 0)
        s->op_bw_flags &= ~1u;
    s->switch_time_us = (uint32_t)(cmnos_time_us() - t0);
    log_call(PHYRF_CS_TPC_DUMP);
    if (s->trx_debug & 0x4u)
        for (uint32_t i = 1; i <= 11; i++)
            log_call(PHYRF_CS_TRX_10E17, i);
    return 0;
}

/* ---- calls of the calibration triggers --------------------------------------------- */

void phyrf_paprd_Prepare(uint32_t arg)
{
    log_call(PHYRF_CS_PAPRD_PREPARE, arg);
    if (arg == 0)
        return;
    /* A run of the DPD state machine does not carry over into the next
     * request: every PHY's context goes back to idle, its options cleared. */
    for (uint32_t i = 0; i < PHYRF_MAX_PHYS; i++)
        phyrf_mc_PaprdResetCtx(phyrf_mc_PaprdCtx(i));
}

void phyrf_mc_paprd_StartTempRecalTimer(phyrf_phy_ctx *phy)
{
    log_call(PHYRF_CS_PAPRD_TEMP_TIMER, phy_id_of(phy));
    phyrf_mc_StartTempRecalTimer(phy);
}

uint16_t phyrf_reset_BbResetCmd50A_k1(phyrf_phy_ctx *phy) { return hcaBbCmdSel_reset_509(hcaPtrWord(phy), 1); }

namespace {

phyrf_cal_trig_state g_cal;
bool g_cal_ready;

}  // namespace

void phyrf_cal_trig_state_init(void)
{
    g_cal = phyrf_cal_trig_state{};
    g_cal.dpd_cal_enable = 1;
    g_cal_ready = true;
}

phyrf_cal_trig_state *phyrf_cal_trig_state_get(void)
{
    if (!g_cal_ready)
        phyrf_cal_trig_state_init();
    return &g_cal;
}

uint32_t phyrf_cal_GetChainClass(phyrf_phy_ctx *phy)
{
    (void)phy;
    return phyrf_cal_trig_state_get()->chain_class;
}

uint32_t phyrf_cal_GetBandState(phyrf_phy_ctx *phy)
{
    (void)phy;
    return phyrf_cal_trig_state_get()->band_state;
}

void phyrf_paprd_TriggerStatus(phyrf_phy_ctx *phy, uint32_t *status)
{
    /* The transceiver's temperature-recalibration setting (0x1122F). */
    uint8_t threshold = 0;
    const uint32_t r = hcaTrxCmd_1122F(hcaPtrWord(phy), hcaPtrWord(&threshold));
    if (status != nullptr)
        *status = r;
}
