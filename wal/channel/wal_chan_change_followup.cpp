/*
 * The channel change's follow-ups (see wal_chan_change_followup.h).
 *
 * The band change refreshes the MAC's two-chain flag, and on MAC 0
 * programs the WLAN's 2.4 GHz range for the channel's bandwidth code,
 * recomputes the coexistence channel, stores the new band (a move
 * between 5 and 6 GHz stores none) and, when a band was stored, tells the
 * MCI the band and the configuration, logs the change, applies the
 * alternate chain mask and re-arms the MAC's coexistence timer at once.
 *
 * The triggers ask whether DPD is on, and on a home channel arm the wifi
 * radar calibration timer (300 ms) unless DPD is on, log the PAPRD state,
 * defer the calibration when DPD calibration is off, hand multi-channel
 * operation without MCC DPD to the transceiver command 0x11263, fill the
 * PAPRD request, and either start the PAPRD temperature timer (every
 * needed chain has a status for this channel) or run calibration
 * sequence 0x1B.  Timers are armed only on a WLAN thread (the owner of
 * its timer list); elsewhere the arm is recorded.
 */
#include "wal/wal_chan_change_followup.h"

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_wifiradar.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_coex.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_coex_mci.h"

#define WAL_CCF_LOG_MODULE 5u
#define WAL_CCF_LOG_INFO 2u
#define WAL_CCF_FW_MODE_FTM 1u
#define WAL_CCF_BAND_STATE_MAX 5u

namespace {

bool on_wlan_thread(void)
{
    const cmnos_thread_blk *blk = cmnos_thread_get_current();
    return cmnos_thread_has_timers(blk);
}

uint32_t num_macs(void)
{
    uint32_t n = 0;
    for (uint32_t m = 0; m < WAL_SOC_MAX_PDEVS; m++)
        if (wal_soc_get_pdev(m) != nullptr)
            n++;
    return n;
}

/* The bandwidth code of a phy mode from the lists of codes 0, 1 and 2
 * only; 0xFF for any other mode. */
uint32_t coex_code(uint32_t phy_mode)
{
    switch (phy_mode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
    case 16:
    case 21:
    case 24:
    case 31: return 0;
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
    default: return 0xFFu;
    }
}

void coex_range(wal_coex_ctx *c, const wal_channel *ch)
{
    const uint32_t mhz = ch->mhz;
    const uint32_t code = coex_code(ch->phy_mode);
    uint32_t low = 0, high = 0;
    if (code == 0) {
        low = mhz - 8;
        high = mhz + 12;
    } else if (code == 1) {
        if (ch->band_center_freq1 > mhz) {
            low = mhz - 8;
            high = mhz + 32;
        } else {
            low = mhz - 28;
            high = mhz + 12;
        }
    } else if (code == 2) {
        low = mhz - 38;
        high = mhz + 42;
    }
    if (code <= 2)
        whal_coex_set_wlan_range(code, low, high);
    c->range_low = (uint16_t)low;
    c->range_high = (uint16_t)high;
    wal_coex_update_wlan_channel();
    whal_coex_mci_prio_set(0, 0x0A);
    for (uint32_t i = 1; i < 4; i++)
        whal_coex_mci_prio_set(i, 0x05);
    whal_coex_slot_enable(0);
    whal_coex_slot_enable(1);
}

/* The band to store, or WAL_COEX_BAND_NONE. */
uint8_t coex_new_band(uint8_t old, uint32_t mhz)
{
    if (old == WAL_COEX_BAND_NONE || old == WAL_COEX_BAND_2G) {
        if (mhz >= 4900 && mhz <= 5920)
            return WAL_COEX_BAND_5G;
        if (mhz >= 5925 && mhz <= 7125)
            return WAL_COEX_BAND_6G;
        if (mhz <= 2999 && old == WAL_COEX_BAND_NONE)
            return WAL_COEX_BAND_2G;
        return WAL_COEX_BAND_NONE;
    }
    return mhz <= 2999 ? WAL_COEX_BAND_2G : WAL_COEX_BAND_NONE;
}

}  // namespace

void wal_chan_change_coex_band(wal_pdev *pdev, const wal_chan_change_req *req)
{
    wal_coex_ctx *c = wal_coex_ctx_get();
    if (c == nullptr || pdev == nullptr || req == nullptr || req->chan == nullptr || pdev->mac_id >= WAL_COEX_MACS)
        return;
    const uint32_t mac = pdev->mac_id;
    c->timer[mac].pdev = pdev;
    c->timer[mac].word = WAL_COEX_TIMER_WORD;
    wal_coex_update_mac_3ant(mac, req->tx_chainmask);
    const uint32_t macs = num_macs();
    if (mac != 0 || macs < 1)
        return;
    const wal_channel *ch = req->chan;
    if (ch->mhz <= 2999)
        coex_range(c, ch);
    wal_coex_band_rec *rec = &c->band[mac];
    const uint8_t old = rec->band;
    const uint8_t band = coex_new_band(old, ch->mhz);
    rec->new_freq = ch->mhz;
    if (band == WAL_COEX_BAND_NONE)
        return;
    rec->band = band;
    uint8_t cfg = band == WAL_COEX_BAND_2G ? WAL_COEX_CXC_2G : 0u;
    whal_mci_set_coex_band(band);
    const bool single = macs <= 1;
    if (single || rec->two_chain != 0) {
        cfg |= WAL_COEX_CXC_SINGLE;
        if (single) {
            for (uint32_t m = 1; m < WAL_COEX_MACS; m++) {
                c->band[m].band = WAL_COEX_BAND_NONE;
                c->band[m].cxc = 0;
            }
            whal_mci_set_coex_band(band);
        }
        if (rec->cxc != cfg) {
            rec->cxc = cfg;
            whal_mci_set_coex_cfg(cfg, 2);
        }
    }
    WLAN_LOG(WAL_CCF_LOG_MODULE,
             WAL_CCF_LOG_INFO,
             "WAL_COEX_BAND_CHANGE: status(%u) band_changed(%u) single_mac(%u) mac(%u) 2x2(%u) new_freq(%u) "
             "New_cur_band(0x%04x) cxc(0x%x)",
             0u,
             1u,
             single ? 1u : 0u,
             mac,
             (uint32_t)rec->two_chain,
             (uint32_t)rec->new_freq,
             (uint32_t)band << 8 | old,
             (uint32_t)rec->cxc);
    WAL_COEX_ALT_CHM(pdev, (uint8_t)req->selfgen_chainmask);
    wal_coex_timer_rec *t = &c->timer[mac];
    if (on_wlan_thread()) {
        cmnos_timer_disarm(&t->timer);
        cmnos_timer_arm(&t->timer, 0, 0);
    }
    t->rearms++;
}

void wal_chan_change_cal_trigger(wal_pdev *pdev, phyrf_phy_ctx *phy)
{
    if (pdev == nullptr)
        return;
    phyrf_cal_trig_state *s = phyrf_cal_trig_state_get();
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    const wal_channel *ch = &cs->cur_chan;
    /* The PAPRD calibration of the PHY: its state, calibration channel,
     * start timer, done status and what this trigger learns. */
    const uint32_t phy_id = phy != nullptr ? phy->phy_id : 0u;
    phyrf_paprd_ctx *paprd = phyrf_mc_PaprdCtx(phy_id);
    paprd->dpdEnabled = ftmIf_Cmd1121A_k7(phy);
    if ((ch->flags & WAL_CHAN_FLAG_HOME) == 0)
        return;
    const uint32_t fw_mode = platform_get_fw_mode();
    if (paprd->dpdEnabled != 0) {
        WLAN_LOG(WAL_CCF_LOG_MODULE, WAL_CCF_LOG_INFO, "DpD is enabled hence skipping Wifi Radar Timer");
    } else if (fw_mode != WAL_CCF_FW_MODE_FTM) {
        phyrf_wr_start_timer *radar = phyrf_wifiradar_StartTimer(phy_id);
        if (phy == nullptr || radar == nullptr || phyrf_wifiradar_Ctx(phy_id) == nullptr) {
            WLAN_LOG(WAL_CCF_LOG_MODULE, WAL_CCF_LOG_INFO, "wifiradar: passed null pointer");
        } else {
            radar->period_ms = WAL_CHAN_RADAR_PERIOD_MS;
            if (phyrf_wifiradar_IsEnabled(phy) != 0) {
                radar->channel = ch->band_center_freq1;
                if (radar->ready == 0) {
                    cmnos_timer_init(&radar->timer);
                    cmnos_timer_setfn(&radar->timer, phyrf_wifiradar_timer_hdlr, phy_id);
                    radar->ready = 1;
                }
                radar->timeout_us = (uint64_t)radar->period_ms * 1000u;
                if (on_wlan_thread()) {
                    cmnos_timer_disarm(&radar->timer);
                    cmnos_timer_arm(&radar->timer, radar->timeout_us, 0);
                }
                radar->armed = 1;
            } else {
                WLAN_LOG(WAL_CCF_LOG_MODULE, WAL_CCF_LOG_INFO, "wifiradar: disabled");
            }
        }
    }
    WLAN_LOG(WAL_CCF_LOG_MODULE,
             WAL_CCF_LOG_INFO,
             "WAL_CHAN_CHANGE PAPRD phyId %d : bHomeChan %d channel %d calChannel %d timerActive %d dpd state m/c %d "
             "valid %d paprdStatus %d currTime %lu",
             phy != nullptr ? phy->phy_id : 0u,
             1u,
             (uint32_t)ch->band_center_freq1,
             (uint32_t)paprd->calChannel,
             paprd->startTimerArmed,
             paprd->step,
             (uint32_t)*phyrf_mc_DpdDoneStatus(phy_id),
             paprd->triggerStatus,
             (uint32_t)cmnos_time_ms());
    if (s->dpd_cal_enable == 0) {
        s->deferred_channel = ch->band_center_freq1;
        s->deferred_pending = 1;
        return;
    }
    if (fw_mode == WAL_CCF_FW_MODE_FTM)
        return;
    uint32_t homes = 0;
    for (uint16_t f : cs->home_freq)
        homes += f != 0 ? 1u : 0u;
    if (homes > 1) {
        if (paprd->mccDpd != 0) {
            if (s->mcc_in_progress != 0) {
                WLAN_LOG(WAL_CCF_LOG_MODULE,
                         WAL_CCF_LOG_INFO,
                         "WAL_CHAN_CHANGE PAPRD : DPD(MCC) in progress state %d in mcc_cal  %d dpd delay %d delay cnt "
                         "%d mcc war %d return.",
                         paprd->step,
                         (uint32_t)s->mcc_in_progress,
                         0u,
                         0u,
                         0u);
                return;
            }
        } else {
            WLAN_LOG(WAL_CCF_LOG_MODULE, WAL_CCF_LOG_INFO, "WAL_CHAN_CHANGE PAPRD : MCC-DPD disable. return");
            uint32_t args[PHYRF_CS_CMD_MCC_DPD_OFF_WORDS] = {phy != nullptr ? phy->phy_id : 0u, 0, 0};
            hcaCmdFrame f = {PHYRF_CS_CMD_MCC_DPD_OFF, sizeof args, args};
            (void)hcaSlotCmd(HCA_COMP_TRX, &f);
            return;
        }
    }
    uint16_t tx = 0, rx = 0;
    if (phy != nullptr)
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    s->paprd_tx_mask = tx;
    s->paprd_chain_class = phyrf_cal_GetChainClass(phy);
    s->paprd_phy_id = phy != nullptr ? phy->phy_id : 0u;
    s->paprd_channel = ch->band_center_freq1;
    phyrf_paprd_Prepare(1);
    phyrf_paprd_Prepare(0);
    uint32_t status = 0;
    phyrf_paprd_TriggerStatus(phy, &status);
    paprd->triggerStatus = status;
    /* An armed PAPRD start timer of an earlier channel is cancelled. */
    if (paprd->startTimerArmed != 0)
        phyrf_mc_PaprdCancelTimer(phy);
    if (paprd->dpdEnabled == 0 || s->dpd_cal_enable == 0)
        return;
    if (s->chan_byte20 & 0x4u)
        return;
    bool run = true;
    if (s->cal_needed == 0) {
        const uint32_t band_state = phyrf_cal_GetBandState(phy);
        const uint32_t cls = s->paprd_chain_class;
        if (band_state <= WAL_CCF_BAND_STATE_MAX && cls < PHYRF_PAPRD_CLASSES && rx >= 1 && rx <= 3) {
            bool all = true;
            for (uint32_t i = 0; i < PHYRF_PAPRD_CHAINS; i++) {
                if ((rx & (1u << i)) == 0)
                    continue;
                const phyrf_paprd_status_ent &e = s->paprd_status[cls][i];
                WLAN_LOG(WAL_CCF_LOG_MODULE,
                         WAL_CCF_LOG_INFO,
                         "phyrf_cal_paprd_trigger: freq %d bandw %d TD %d cal status %d",
                         (uint32_t)e.freq,
                         (uint32_t)e.band,
                         (uint32_t)e.td,
                         (uint32_t)e.status);
                const bool counts = e.freq == ch->band_center_freq1 && e.band == band_state && e.td == cls;
                if (!counts || e.status == 0)
                    all = false;
            }
            if (all) {
                phyrf_mc_paprd_StartTempRecalTimer(phy);
                run = false;
            }
        }
    }
    if (!run)
        return;
    phyrf_cs_state *w = phyrf_cs_state_get();
    w->pre_sw_profile = w->cur_sw_profile;
    w->cur_sw_profile = PHYRF_CS_KIND_CAL_TRIGGER;
    phyrf_reset_BbResetCmd50A_k1(phy);
    phyrf_hds_SetContext(PHYRF_CS_KIND_CAL_TRIGGER,
                         phyrf_chan_bw_code(ch),
                         ch->band_center_freq1,
                         fw_mode,
                         fw_mode == WAL_CCF_FW_MODE_FTM ? 1u : 0u);
    phyrf_hds_RunSequence(phy);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
