/*
 * The settings-sequence engine's register-level (HDT) runs, its attach
 * and the calibration calling context of a profile.
 *
 * phyrf_hds_SetContext describes the next run, phyrf_hds_RunSequence runs
 * the context's profile from the working tables: each setting runs when
 * its rerun mask is 0, shares a bit with the run's change mask, has never
 * run, or the profile forces every setting (2, 34, 43).  Every setting is
 * timed on cmnos_time_us and its time added to its category's bucket;
 * the summary lines close every run that passed the validation, also one
 * that a setting ended with status 2 or 3.  Called on the thread that
 * resets the MAC; the callers serialise runs.
 */
#include "phy/phyrf_hds_engine.h"

#include "phy/hca_HwComponent.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define HDS_LOG_MODULE 3u
#define HDS_LOG_LEVEL 4u

#define HDS_VERSION_MAJOR 1u
#define HDS_VERSION_MINOR 0u
#define HDS_VERSION_PATCH 0u
#define HDS_VERSION_BUILD 14u

#define HDS_CHAN_F_HOME 0x8u
#define HDS_FW_MODE_CAL 5u
#define HDS_RESET_REASON_TEMP 86u
#define HDS_CTX_HOME 1u
#define HDS_CTX_FORCED 2u
#define HDS_CTX_NONE 11u
#define HDS_CTX_LAST_CAL 9u

/* Bus id of the reset sub-component's phyInput refresh and get. */
#define HDS_BB_RESET_REFRESH 0x53Au
#define HDS_BB_RESET_GET_INPUT 0x539u

hdsSetting phyrf_hds_hdtSettings[HDS_NUM_HDT_SETTINGS];
hdsProfile phyrf_hds_hdtProfiles[HDS_NUM_HDT_PROFILES];
hdsHdtOp phyrf_hds_hdtPreHooks[HDS_NUM_HDT_SETTINGS];
hdsHdtOp phyrf_hds_hdtPostHooks[HDS_NUM_HDT_SETTINGS];
hdsHdtOp phyrf_hds_hdtOverrides[HDS_NUM_HDT_PROFILES];
uint8_t phyrf_hds_hdtCategory[HDS_NUM_HDT_SETTINGS];
hdsContext phyrf_hds_ctx;
hdsRunRecord phyrf_hds_runRecord;
hdsDebugTrigger phyrf_hds_debugTrigger = {-1, 0, -1, 255};
uint32_t phyrf_hds_runStats[HDS_CATEGORIES];
uint32_t phyrf_dbgLogMask;
uint8_t phyrf_curCallingCtx = HDS_CTX_NONE;
uint8_t phyrf_forcedCtx;
uint8_t phyrf_agileActive;

/* The sequence editor's lookups (phyrf_hds_editor.cpp). */
uint32_t hds_editor_inserted(uint16_t key);
uint32_t hds_editor_deleted(uint16_t key);
/* The ADT tables' attach (phyrf_hds_adt.cpp). */
void hds_adt_attach(void);
/* The HDT tables' attach (phyrf_hds_hdt.cpp). */
void hds_hdt_attach(void);

namespace {

/* Calibration calling context of each HDT profile. */
const int8_t k_calling_ctx[HDS_NUM_HDT_PROFILES] = {
    1,  2,  1,  1,  1,  1,  1,  2,  2,  2, 2, 11, 9, 8,  8,  5,  5,  11, 9,  8,  8,  5,  5,  11, 9,  11, 11, 3,
    11, 8,  11, 11, 11, 11, 11, 1,  1,  1, 1, 8,  8, 5,  5,  1,  1,  1,  1,  1,  2,  1,  1,  2,  0,  1,  1,  11,
    11, 11, 11, 11, 11, 11, 11, 11, 11, 1, 1, 1,  1, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 2,  2,
};

bool is_scan_profile(uint32_t p)
{
    static const uint8_t k_scan[] = {12, 15, 16, 18, 21, 22, 24, 26, 41, 42, 72, 73, 75, 77, 79, 80};
    for (uint8_t s : k_scan)
        if (s == p)
            return true;
    return false;
}

/* Profiles that refresh the chip layer's input from the channel first. */
bool refreshes_input(uint32_t p)
{
    return p <= 2 || (p >= 27 && p <= 30) || (p >= 33 && p <= 38) || p == 43 || (p >= 52 && p <= 69) || p == 81 ||
           p == 82;
}

bool forces_all(uint32_t p) { return p == 2 || p == 34 || p == 43; }

bool rf_group0(uint32_t m) { return m == 0 || m == 3; }

uint32_t cur_bw_class(const wal_channel *c) { return phyrf_bw_class(c->phy_mode, c->flags, c->band_center_freq2); }

uint32_t trigger_action(uint32_t profile)
{
    const hdsDebugTrigger &t = phyrf_hds_debugTrigger;
    const wal_channel *c = &phyrf_cs_state_get()->cur_chan;
    if (t.profile < 0 || (uint32_t)t.profile != profile)
        return 0;
    if (t.bwClass != 255 && t.bwClass != cur_bw_class(c))
        return 0;
    if (t.freq1 != -1 && (uint32_t)(uint16_t)t.freq1 != c->band_center_freq1)
        return 0;
    return t.action;
}

phyInput *get_input(phyrf_phy_ctx *chanCtx)
{
    uint32_t w = hcaPtrWord(chanCtx);
    const uint32_t r = hcaBbSend(HDS_BB_RESET_GET_INPUT, &w, 1);
    return r != 0 && r != HCA_CMD_UNKNOWN ? hcaWordPtr<phyInput>(r) : phyDevGetGlobalInput();
}

bool stops(uint32_t status) { return status == HDS_STATUS_STOP || status == HDS_STATUS_STOP_HDT; }

/* Runs the setting inserted before position pos, if any; true when it
 * ends the run. */
bool run_inserted(phyrf_phy_ctx *chanCtx, phyInput *in, uint32_t profile, uint32_t pos, uint32_t *result)
{
    const uint16_t key = (uint16_t)((profile << 8) | (pos & 0xFFu));
    const uint32_t id = hds_editor_inserted(key);
    if (id >= HDS_NUM_HDT_SETTINGS)
        return false;
    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: inserted setting= %d key: %d", id, key);
    hdsHdtOp op = reinterpret_cast<hdsHdtOp>(phyrf_hds_hdtSettings[id].handler);
    if (op == nullptr) {
        WLAN_LOG(
            HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Profile %u has NULL pointer at setting %u", profile, id);
        return false;
    }
    *result = op(chanCtx, in);
    return stops(*result);
}

/* Runs the list of profile; the total settings time into *total. */
uint32_t run_list(phyrf_phy_ctx *chanCtx, phyInput *in, uint32_t profile, uint16_t change, uint32_t *total)
{
    uint32_t result = 1;
    const uint8_t *list = phyrf_hds_hdtProfiles[profile].sequence;
    if (list == nullptr)
        return result;
    const bool editor = phyrf_hds_editorEnable == 1;
    for (uint32_t p = 0; list[p] != HDS_SEQ_END; p++) {
        const uint32_t s = list[p];
        if (s >= HDS_NUM_HDT_SETTINGS) {
            cmnos_error_trace_record();
            continue;
        }
        hdsSetting *row = &phyrf_hds_hdtSettings[s];
        const bool run =
            row->rerunMask == 0 || ((uint16_t)row->rerunMask & change) != 0 || row->ranOnce == 0 || forces_all(profile);
        if (run) {
            if (row->hooksOn && phyrf_hds_hdtPreHooks[s] != nullptr)
                (void)phyrf_hds_hdtPreHooks[s](chanCtx, in);
            const uint64_t start = cmnos_time_us();
            phyrf_hds_runRecord.currentSetting = (uint8_t)s;
            bool skip = false;
            if (editor) {
                if (run_inserted(chanCtx, in, profile, p, &result))
                    return result;
                if (hds_editor_deleted((uint16_t)((profile << 8) | s))) {
                    WLAN_LOG(HDS_LOG_MODULE,
                             HDS_LOG_LEVEL,
                             "HDS_SEQ_EDITOR: In curr_sw_profile: %d skipping setting ID: %d",
                             profile,
                             s);
                    skip = true;
                }
            }
            hdsHdtOp op = reinterpret_cast<hdsHdtOp>(row->handler);
            if (!skip && op == nullptr) {
                WLAN_LOG(HDS_LOG_MODULE,
                         HDS_LOG_LEVEL,
                         "HDS_SEQ_EDITOR: Profile %u has NULL pointer at setting %u",
                         profile,
                         s);
            } else {
                if (!skip)
                    result = op(chanCtx, in);
                row->ranOnce = 1;
                const uint32_t elapsed = (uint32_t)(cmnos_time_us() - start);
                if (phyrf_dbgLogMask & HDS_DBG_SETTING_TIME)
                    WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS - Setting %d Run time = %ld us", s, elapsed);
                const uint32_t cat = phyrf_hds_hdtCategory[s];
                if (cat < HDS_CATEGORIES)
                    phyrf_hds_runStats[cat] += elapsed;
                if (row->hooksOn && phyrf_hds_hdtPostHooks[s] != nullptr)
                    (void)phyrf_hds_hdtPostHooks[s](chanCtx, in);
                *total += elapsed;
                if (stops(result))
                    return result;
            }
        }
        if (editor && list[p + 1] == HDS_SEQ_END && run_inserted(chanCtx, in, profile, p + 1, &result))
            return result;
    }
    return result;
}

uint16_t change_mask(uint32_t profile)
{
    hdsContext &c = phyrf_hds_ctx;
    hdsRunRecord &r = phyrf_hds_runRecord;
    uint16_t m = 0;
    if (c.bwClass != r.bwClass)
        m |= HDS_CHG_BWCLASS;
    if (c.is2G != r.is2G)
        m |= HDS_CHG_BAND;
    if (c.freq != r.freq)
        m |= HDS_CHG_FREQ;
    if (c.chainMask != r.chainMask)
        m |= HDS_CHG_CHAINMASK;
    r.bwClass = c.bwClass;
    r.is2G = c.is2G;
    r.freq = c.freq;
    r.chainMask = c.chainMask;
    if (c.flags & 0x10u)
        m |= HDS_CHG_PROFILE52;
    if (c.flags & 0x08u)
        m |= HDS_CHG_RFMODE;
    if (c.flags & 0x04u)
        m |= HDS_CHG_AGILE;
    if (c.flags & 0x01u)
        m |= HDS_CHG_INITIAL;
    if (c.flags & 0x02u)
        m |= HDS_CHG_FTM;
    if (is_scan_profile(profile))
        m |= HDS_CHG_SCAN;
    r.profile = (uint8_t)profile;
    return m;
}

}  // namespace

uint32_t phyrf_hds_Attach(void)
{
    phyrf_hds_runRecord = hdsRunRecord{};
    hds_hdt_attach();
    hds_adt_attach();
    phyrf_hds_ctx.rfMode = (uint8_t)phyrf_ModeIndex();
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS_ATTACH: Version:%d.%d.%d.%d",
             HDS_VERSION_MAJOR,
             HDS_VERSION_MINOR,
             HDS_VERSION_PATCH,
             HDS_VERSION_BUILD);
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS_ATTACH: NUM_HDT_SETTINGS:%d, NUM_ADT_SETTINGS:%d",
             HDS_NUM_HDT_SETTINGS,
             HDS_NUM_ADT_SETTINGS);
    return 0;
}

void phyrf_hds_SetContext(uint32_t profile, uint32_t bwClass, uint32_t freq, uint32_t chainMask, uint32_t ftmMode)
{
    phyrf_hds_log_append(PHYRF_HDS_SET_CONTEXT, profile, bwClass, freq, chainMask, ftmMode);
    hdsContext &c = phyrf_hds_ctx;
    const uint32_t mode = phyrf_ModeIndex();
    c.invalid = 0;
    c.profile = (uint8_t)(profile > 0xFFu ? 0xFFu : profile);
    c.bwClass = (uint16_t)bwClass;
    c.freq = (uint16_t)freq;
    c.chainMask = (uint16_t)chainMask;
    c.is2G = freq <= 4899u ? 1u : 0u;
    uint8_t flags = 0;
    if (profile == 0)
        flags = 0x01;
    else if (profile == 52) {
        const phyrf_reset_state *st = phyrf_reset_state_get(phyrf_GetPhyCtx(0));
        flags = st != nullptr && st->rec_reason == HDS_RESET_REASON_TEMP ? 0x10u : 0u;
    }
    if (phyrf_agileActive)
        flags |= 0x04;
    if (ftmMode)
        flags |= 0x02;
    if (mode != c.rfMode && rf_group0(mode) != rf_group0(c.rfMode))
        flags |= 0x08;
    c.rfMode = (uint8_t)mode;
    c.flags = flags;
}

uint32_t phyrf_hds_RunSequence(phyrf_phy_ctx *chanCtx)
{
    phyrf_hds_log_append(PHYRF_HDS_RUN_SEQUENCE, chanCtx != nullptr ? chanCtx->phy_id : 0xFFu, 0, 0, 0, 0);
    hdsContext &c = phyrf_hds_ctx;
    hdsRunRecord &r = phyrf_hds_runRecord;
    if (chanCtx == nullptr || c.invalid != 0 || c.profile >= HDS_NUM_HDT_PROFILES) {
        cmnos_error_trace_record();
        return 1;
    }
    const uint32_t profile = c.profile;
    const wal_channel *ch = &phyrf_cs_state_get()->cur_chan;
    r.chan = hdsChanRec{ch->mhz, ch->band_center_freq1, ch->band_center_freq2, ch->phy_mode, (uint16_t)ch->flags, 0};
    r.hdtProfileCounter++;
    const uint32_t prev_profile = r.profile;
    const uint32_t prev = r.profile | ((uint32_t)r.chainMask << 12) | ((uint32_t)r.bwClass << 20);
    const uint32_t cur = phyrf_ModeIndex() | ((uint32_t)c.chainMask << 12) | ((uint32_t)c.bwClass << 20);
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS Start - Previous HDS phyId_bw_cm_swProfile: 0x%08x,  Prev freq: %d Current HDS "
             "phyId_bw_cm_phyRfMode:0x%08x ,freq: %d, hdtProfileCounter %d,SW Profile: %d (changed %d)",
             prev,
             r.freq,
             cur,
             c.freq,
             r.hdtProfileCounter,
             profile,
             profile != prev_profile ? 1u : 0u);
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS Chan: mhz: %u, freq1: %u, freq2: %u, phy_mode: %u, flags: %u, ext_flags: %u, home: %d",
             r.chan.mhz,
             r.chan.freq1,
             r.chan.freq2,
             r.chan.phy_mode,
             r.chan.flags,
             r.chan.ext_flags,
             (r.chan.flags & HDS_CHAN_F_HOME) ? 1u : 0u);
    const uint16_t change = change_mask(profile);
    for (uint32_t &b : phyrf_hds_runStats)
        b = 0;
    if (refreshes_input(profile)) {
        uint32_t w = hcaPtrWord(chanCtx);
        (void)hcaBbSend(HDS_BB_RESET_REFRESH, &w, 1);
    }
    const uint64_t run_start = cmnos_time_us();
    phyInput *in = get_input(chanCtx);
    if (trigger_action(profile) == 1)
        cmnos_error_trace_record();
    in->hdsRunning = 1;
    uint32_t result = 1, total = 0;
    if (phyrf_hds_hdtProfiles[profile].overrideOn && phyrf_hds_hdtOverrides[profile] != nullptr)
        result = phyrf_hds_hdtOverrides[profile](chanCtx, in);
    else
        result = run_list(chanCtx, in, profile, change, &total);
    const uint32_t run_time = (uint32_t)(cmnos_time_us() - run_start);
    in->hdsRunning = 0;
    const uint32_t *b = phyrf_hds_runStats;
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS - INI = %d, CAL = %d, TPC = %d, MISC = %d, DEBUG = %d, RRI = %d, LOW_POWER = %d, AF = %d, "
             "SW_Profile= %d",
             b[8],
             b[6],
             b[7],
             b[1],
             b[5],
             b[2],
             b[4],
             b[3],
             profile);
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS End- Total_Settings_Run_Time= %ld us, Profile_Run_time= %ld us, SW_Profile= %d, Prev_SW_Profile= %d",
             total,
             run_time,
             profile,
             prev_profile);
    if (trigger_action(profile) == 2)
        cmnos_error_trace_record();
    return result;
}

uint32_t phyrf_hds_GetProfileCallingContext(phyrf_phy_ctx *chanCtx, uint32_t profile)
{
    if (profile >= HDS_NUM_HDT_PROFILES) {
        cmnos_error_trace_record();
        return HDS_CTX_NONE;
    }
    uint32_t ctx = (uint32_t)(int32_t)k_calling_ctx[profile];
    if (profile == 1) {
        if (platform_get_fw_mode() == HDS_FW_MODE_CAL)
            return 0;
        if (phyrf_cs_state_get()->cur_chan.flags & HDS_CHAN_F_HOME)
            ctx = HDS_CTX_HOME;
    }
    if (phyrf_forcedCtx != 0)
        ctx = HDS_CTX_FORCED;
    if (chanCtx != nullptr)
        phyrf_curCallingCtx = (uint8_t)ctx;
    return ctx;
}

uint32_t phyrf_hds_GetCallingContext(phyrf_phy_ctx *chanCtx)
{
    const hdsContext &c = phyrf_hds_ctx;
    uint32_t profile = c.profile;
    if (c.invalid != 0 || profile >= HDS_NUM_HDT_PROFILES) {
        cmnos_error_trace_record();
        profile = phyrf_hds_runRecord.profile;
        if (profile >= HDS_NUM_HDT_PROFILES)
            return HDS_CTX_NONE;
    }
    const int32_t t = k_calling_ctx[profile];
    if (t > (int32_t)HDS_CTX_LAST_CAL && t != (int32_t)HDS_CTX_NONE)
        return HDS_CTX_NONE;
    return phyrf_hds_GetProfileCallingContext(chanCtx, profile);
}
