/*
 * The register-level (HDT) default tables: the setting rows (operation,
 * rerun mask, category), the profiles' lists, the per-setting debug hooks
 * and the per-profile overrides, and the setting operations themselves.
 *
 * A setting is a thin step: it calls one chip-layer operation by API id,
 * one baseband or transceiver command, or one PHY/RF step.  Unless noted
 * a setting answers 1 when its operation answered 1 and 0 otherwise; no
 * setting answers 2 or 3, so no default profile ends early.  The settings
 * marked "started" below do nothing and answer 1 while the platform has
 * not started.
 */
#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf/phyrf_cal_sm_v3.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_steps.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define HDT_LOG_MODULE 3u
#define HDT_LOG_LEVEL 4u

#define HDT_CHAN_F_HOME 0x0008u
#define HDT_CHAN_F_FORCE_GAIN 0x0400u
#define HDT_CHAN_F_TRX_MODE 0x0800u
#define HDT_CHAN_F_TRX_WIDE 0x4000u
// Any one of these three bits makes setting 20 skip its call and setting 117 do its work, so the
// two settings take opposite branches of the same test.
#define HDT_RESET_F_SKIP_WSI 0xC00800u
#define HDT_DBG_TURN_ON_OFF (1u << 10)
#define HDT_CTX_NONE 11u
// Contexts 0 to 9 may run a calibration; standalone and setting 164 turn away anything above,
// which covers 10 as well as the "none" value 11.
#define HDT_CTX_LAST_CAL 9u
#define HDT_FW_MODE_MISSION 0u
#define HDT_FW_MODE_FTM 1u

/* The TPC settings' state, cleared at attach. */
struct hdt_tpc_state {
    // The address of this field and of secondChain goes to phyrf_tpc_SetClpcMode in setting 46,
    // and setting 47 reads both. A list that holds both settings therefore needs 46 ahead of 47.
    uint8_t clpcMode;
    uint8_t secondChain;
    uint8_t forceGain; /* the force-gain bit at the last run of setting 65 */
    // Indexed by cur_tbl_idx. Setting 47 hands a row's address to the table update; settings 48
    // and 65 read the row back through clpc_thr, so 47 comes before 48 in the lists that hold
    // both.
    int16_t clpcThr[PHYRF_CLPC_TABLES];
    int16_t clpcThr2[PHYRF_CLPC_TABLES];
};
// Kept from one run to the next: a run that skips setting 46 or 47 goes on using the mode and
// thresholds left by an earlier one.
hdt_tpc_state phyrf_hds_tpcState;

/* The ADT setting whose operation sets the ANI level (phyrf_hds_adt.cpp). */
#define HDT_ADT_ANI_LEVEL 30u

namespace {

phyrf_phy_ctx *g_cur_ctx;

phyrf_hdt_fields &st() { return *phyrf_hdt_fields_get(); }
wal_channel *cur_chan() { return &phyrf_cs_state_get()->cur_chan; }
bool started() { return phyrf_platform_started() != 0; }
bool force_gain() { return (cur_chan()->flags & HDT_CHAN_F_FORCE_GAIN) != 0; }
uint32_t home_bit() { return (cur_chan()->flags & HDT_CHAN_F_HOME) ? 1u : 0u; }
bool ftm() { return platform_get_fw_mode() == HDT_FW_MODE_FTM; }
bool verbose() { return (phyrf_dbgLogMask & HDS_DBG_VERBOSE) != 0; }
// Folds every answer other than 1 to 0. An operation's raw 2 or 3 passed through unchanged would
// be taken as a stop status and end the profile.
uint32_t ok(uint32_t r) { return r == 1 ? 1u : 0u; }

// Puts the id in front for readability; phyDevApiCall takes it last. Arguments a setting does not
// need go down as null pointers.
uint32_t api(uint32_t id, phyInput *in, void *a1 = nullptr, void *a2 = nullptr)
{
    return phyDevApiCall(in, a1, a2, id);
}

int16_t clpc_thr()
{
    // An index beyond the table gives a threshold of 0 instead of a read past the array.
    const uint32_t i = st().cur_tbl_idx;
    return i < PHYRF_CLPC_TABLES ? phyrf_hds_tpcState.clpcThr[i] : 0;
}

/* The regulatory INI record: 1 on the two edge channels of a CTL group
 * 0x6 country. */
uint8_t reg_ini_record(phyrf_phy_ctx *c, const phyInput *in)
{
    // The country group is bits 4 to 7 of the CTL value: 0x62 gives group 6, whatever the low four
    // bits hold.
    const uint32_t group = (phyrf_regulatory_GetCtlValue(c) >> 4) & 0xFu;
    const uint32_t f1 = cur_chan()->band_center_freq1;
    const uint32_t bw = in->bwCode;
    // The centre frequency and the bandwidth code must match as a pair. In group 6, 2462 with code
    // 1 and 2472 with code 0 give 1, while 2472 with code 1 gives 0.
    const uint8_t china = group == 0x6u && ((f1 == 2462u && bw == 1u) || (f1 == 2472u && bw == 0u)) ? 1u : 0u;
    WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "isChina %d", china);
    return china;
}

// The API id is a template argument because a table row holds a bare function pointer and has no
// place for a parameter; each id becomes a function of its own.
template <uint32_t Id>
uint32_t op_api(phyrf_phy_ctx *, phyInput *in)
{
    return ok(api(Id, in));
}
// For operations whose failure must not show in the setting's status: the call is made, its answer
// dropped and 1 returned.
template <uint32_t Id>
uint32_t op_api_1(phyrf_phy_ctx *, phyInput *in)
{
    (void)api(Id, in);
    return 1;
}

uint32_t s2(phyrf_phy_ctx *c, phyInput *)
{
    // Clearing the skip flag here, ahead of setting 34 in the lists, lets 34 make its call unless
    // something sets the flag again in between.
    st().pcss_skip = 0;
    return ok(hcaBbCmdSel_pcssIf_1122(hcaPtrWord(c), 0, 0));
}
uint32_t s4(phyrf_phy_ctx *, phyInput *in)
{
    // Outside factory test mode nothing is called and the setting still answers 1, so a skipped
    // step does not look like a failed one.
    if (!ftm())
        return 1;
    uint32_t one = 1;
    uint8_t b = 1;
    // The status comes from operation 318 alone. Operation 39 runs whatever 318 answered, and its
    // own answer is dropped.
    const uint32_t r = api(318, in, &one);
    (void)api(39, in, &b);
    return ok(r);
}
uint32_t s10(phyrf_phy_ctx *c, phyInput *in)
{
    uint8_t rec = reg_ini_record(c, in);
    return ok(api(251, in, &rec));
}
uint32_t s12(phyrf_phy_ctx *c, phyInput *in)
{
    uint8_t rec = reg_ini_record(c, in);
    return ok(api(247, in, &rec));
}
uint32_t s16(phyrf_phy_ctx *, phyInput *in)
{
    // A two-word request on the stack: the operation gets its address, and the storage lasts only
    // as long as this call.
    uint32_t rec[2] = {1, 0};
    return ok(api(243, in, rec));
}
uint32_t s20(phyrf_phy_ctx *, phyInput *in)
{
    if (verbose())
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HDS - HdtConfigWsi");
    if (st().reset_flags & HDT_RESET_F_SKIP_WSI)
        return 1;
    return ok(api(240, in));
}
uint32_t s26(phyrf_phy_ctx *c, phyInput *in)
{
    // Zeroed first because the command's result is ignored: if the command writes nothing into the
    // buffer, operation 233 receives zeros and not stack contents.
    uint8_t two[4] = {};
    (void)hcaTrxCmdSel_19622(hcaPtrWord(c), hcaPtrWord(two), 4);
    return ok(api(233, in, two));
}
uint32_t s32(phyrf_phy_ctx *, phyInput *in)
{
    uint32_t rec = 1;
    return ok(api(371, in, &rec));
}
// A set skip flag counts as success. Setting 2 clears the flag near the start of a run, and
// setting 43 may clear it later.
uint32_t s34(phyrf_phy_ctx *, phyInput *in) { return st().pcss_skip ? 1u : ok(api(94, in)); }
uint32_t s36(phyrf_phy_ctx *c, phyInput *in)
{
    // The sense is inverted: an answer of 0 sets the flag, any other answer clears it. Both flags
    // must be stored before operation 228, which is handed the same input record.
    in->m3Flag99 = hcaBbCmdSel_pcssIf_1122(hcaPtrWord(c), 0, 1) == 0 ? 1u : 0u;
    in->m3Flag101 = (uint8_t)hcaBbCmd_ani_119(hcaPtrWord(c));
    uint32_t zero = 0;
    return ok(api(228, in, &zero));
}
uint32_t s38(phyrf_phy_ctx *c, phyInput *)
{
    (void)phyrf_TrxCmd195xx_k24(c, &st());
    return 1;
}
uint32_t s39(phyrf_phy_ctx *, phyInput *in)
{
    // Without an agile channel there is nothing to pass on, so the setting succeeds early and
    // never sends a null channel address.
    if (st().agile_chan == nullptr)
        return 1;
    // The first word is 2 and the second the agile channel's address as a 32-bit word. Setting 82
    // uses the same operation with 8 and no address.
    uint32_t rec[2] = {2, hcaPtrWord(st().agile_chan)};
    return ok(api(221, in, rec));
}
uint32_t s40(phyrf_phy_ctx *, phyInput *in)
{
    if (!ftm())
        return 1;
    uint8_t req[12] = {};
    req[8] = 1;
    // Receives the operation's output, which is not used further; only the status counts.
    uint32_t out = 0;
    return ok(api(102, in, req, &out));
}
uint32_t s42(phyrf_phy_ctx *c, phyInput *)
{
    // Either bit 0 or bit 12 of the reset flags is enough: 0x0001 and 0x1000 both send the
    // command, 0x0800 does not.
    if (st().reset_flags & 0x1001u)
        (void)hcaBbCmdSel_pcssIf_1122(hcaPtrWord(c), 0, 2);
    return 1;
}
uint32_t s43(phyrf_phy_ctx *, phyInput *in)
{
    // Mode indexes 4 and 5 override the skip flag and leave it cleared for later settings. With
    // the flag set, mode 4 clears it and calls operation 92, while mode 3 returns 1 without a
    // call.
    const uint32_t m = phyrf_ModeIndex();
    if (m == 4 || m == 5)
        st().pcss_skip = 0;
    else if (st().pcss_skip)
        return 1;
    return ok(api(92, in));
}
// Shared by settings 116 and 44, which send the same command with kind 1 and kind 2. In the lists
// 116 comes near the front, before the INI settings, and 44 after them; only 44 reports the
// command's answer.
uint32_t reset_if(phyrf_phy_ctx *c, uint32_t kind)
{
    return hcaBbCmdSel_reset_51D(hcaPtrWord(c), hcaPtrWord(cur_chan()), st().reset_flags, kind);
}
uint32_t s44(phyrf_phy_ctx *c, phyInput *) { return ok(reset_if(c, 2)); }
uint32_t s116(phyrf_phy_ctx *c, phyInput *)
{
    (void)reset_if(c, 1);
    return 1;
}

/* ---- TPC ---- */
uint32_t s45(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    // Bit 5 of tpc_word suppresses the step just as force gain does, with the same log line.
    // Otherwise bit 4 is passed on as 0 or 1: 0x10 calls with 1, 0x00 with 0, and 0x30 skips.
    if (force_gain() || (st().tpc_word & 0x20u))
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtPreTpc: Skipping in force gain mode");
    else
        phyrf_tpc_PreTpc(c, (st().tpc_word >> 4) & 1u);
    return 1;
}
uint32_t s46(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    // When this is skipped, clpcMode and secondChain keep the values of the last run that was not
    // in force gain mode.
    if (force_gain())
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtTpcClpcMode: Skipping in force gain mode");
    else
        phyrf_tpc_SetClpcMode(c, cur_chan(), &phyrf_hds_tpcState.clpcMode, &phyrf_hds_tpcState.secondChain);
    return 1;
}
uint32_t s47(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    const uint32_t mode = phyrf_hds_TrxCmd_k13(c);
    const phyrf_tpc_glut_chan *g = phyrf_tpc_GetGlutChannel(c);
    // A missing GLUT channel takes the same exit as force gain and logs the same text. The test
    // also protects the g->freq read further down.
    if (g == nullptr || force_gain()) {
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtTpcPlutAlut: Skipping in force gain mode");
        return 1;
    }
    // Only the low three bits select the mode, so 0x1 and 0x9 both count as open loop and leave
    // the tables alone.
    if ((mode & 7u) == 1u) {
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtTpcPlutAlut: Skipping for OLPC mode");
        return 1;
    }
    // Off the home channel the check gets 0. On it the check gets 3, or 7 when the GLUT was built
    // for the present centre frequency: a GLUT at 5210 with the channel at 5210 gives 7, with the
    // channel at 5290 it gives 3.
    uint32_t flags = 0;
    if (home_bit()) {
        const uint32_t f1 = cur_chan()->band_center_freq1;
        if (g->freq == f1) {
            WLAN_LOG(HDT_LOG_MODULE,
                     HDT_LOG_LEVEL,
                     "phyrf_hds_HdtTpcPlutAlut home DO_CAL_TPC_MEM | DO_CAL_TPC_REG | DONT_CAL_SCAN_HOME_CHANGE");
            flags = 7;
        } else {
            WLAN_LOG(HDT_LOG_MODULE,
                     HDT_LOG_LEVEL,
                     "phyrf_hds_HdtTpcPlutAlut home GLUT frequency:%d Current frequency:%d DO_CAL_TPC_MEM | "
                     "DO_CAL_TPC_REG",
                     g->freq,
                     f1);
            flags = 3;
        }
    }
    const uint32_t r = phyrf_tpc_CheckCalNeeded(c, cur_chan(), st().reset_flags, flags);
    // Bit 0 of the answer decides. When it is clear, neither tpc_result nor the stored thresholds
    // are touched.
    if ((r & 1u) == 0)
        return 1;
    st().tpc_result = (uint8_t)r;
    // An index beyond the table falls back to row 0, so the addresses passed below always lie
    // inside the threshold arrays.
    const uint32_t i = st().cur_tbl_idx < PHYRF_CLPC_TABLES ? st().cur_tbl_idx : 0u;
    (void)phyrf_tpc_device_ClpcPlutAlutUpdate(
        c, cur_chan(), phyrf_hds_tpcState.clpcMode, 0, &phyrf_hds_tpcState.clpcThr[i]);
    // The second chain uses the same mode and row but a threshold array of its own, so it does not
    // overwrite the value that clpc_thr returns.
    if (phyrf_hds_tpcState.secondChain)
        (void)phyrf_tpc_device_ClpcPlutAlutUpdate(
            c, cur_chan(), phyrf_hds_tpcState.clpcMode, 1, &phyrf_hds_tpcState.clpcThr2[i]);
    return 1;
}
uint32_t s48(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    if (force_gain()) {
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtTpcEnableClpc: Skipping in force gain mode");
        return 1;
    }
    // Sets status bit 9 for a home channel before the loop is enabled. The setting never clears
    // the bit on other channels.
    if (home_bit())
        st().tpc_status |= 1u << 9;
    WLAN_LOG(HDT_LOG_MODULE,
             HDT_LOG_LEVEL,
             "HdtTpcEnableClpc: phyId=%d, cur_tbl_idx=%d, clpc_corr_thr_dBm=%d",
             0u,
             st().cur_tbl_idx,
             (int32_t)clpc_thr());
    // Uses the threshold of the current table row, which is why the lists holding setting 47 place
    // it before this one.
    phyrf_tpc_EnableClpc(c, clpc_thr());
    return 1;
}
uint32_t s49(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    if (force_gain())
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HdtTpcGlut: Skipping in force gain mode");
    else
        (void)phyrf_tpc_device_HdsGlutUpdate(c, cur_chan(), st().reset_flags, home_bit());
    return 1;
}
// Tells whether a profile belongs to the group between whose members setting 65 may restore the
// GLUT; both the previous and the current profile have to pass.
bool scan_pair_profile(uint32_t p)
{
    static const uint8_t k[] = {3, 4, 5, 6, 44, 45, 46, 47, 49, 50};
    for (uint8_t v : k)
        if (v == p)
            return true;
    return false;
}
uint32_t s65(phyrf_phy_ctx *c, phyInput *)
{
    const uint32_t r = phyrf_tpc_CheckCalNeeded(c, cur_chan(), st().reset_flags, 3);
    if (c != nullptr)
        st().tpc_result = (uint8_t)r;
    const uint8_t fg = force_gain() ? 1u : 0u;
    // The GLUT is restored only if both profiles are in the group, the force-gain bit has not
    // changed since this setting last ran, and no calibration is needed. Going from profile 3 to 4
    // with r at 0 qualifies; going from 3 to 1 does not.
    if (scan_pair_profile(st().prev_hds_profile) && scan_pair_profile(st().cur_hds_profile) &&
        fg == phyrf_hds_tpcState.forceGain && r == 0)
        phyrf_tpc_RestoreGlut(c, (uint8_t)clpc_thr(), 2);
    // Stored after the comparison above; storing it earlier would make the old and new values
    // always equal and hide a change of gain mode.
    phyrf_hds_tpcState.forceGain = fg;
    return 1;
}

/* ---- calibration ---- */
uint32_t ini_enterprise(phyrf_phy_ctx *c, phyInput *in);
// Runs the enterprise INI steps a second time as PHY mode 0 when the input's mode is 1 or 2; for
// other modes it does nothing. Settings 50 and 74 both end up here.
uint32_t with_phy_mode0(phyrf_phy_ctx *c, phyInput *in)
{
    if (in->phy_mode == 1 || in->phy_mode == 2) {
        const uint8_t saved = in->phy_mode;
        in->phy_mode = 0;
        (void)ini_enterprise(c, in);
        // The input record is shared by the whole run, so the caller's mode has to be back in
        // place before the next setting reads it.
        in->phy_mode = saved;
    }
    return 1;
}
// Opens the calibration part of a run. Setting 74 closes it with the same command family, kind 3
// in place of kind 0.
uint32_t s50(phyrf_phy_ctx *c, phyInput *in)
{
    if (!started())
        return 1;
    phyrf_cal_NotifyResetFlags(c, st().reset_flags);
    (void)phyrf_TrxCmd10E_k0(c, st().reset_flags, home_bit());
    return with_phy_mode0(c, in);
}
uint32_t s51(phyrf_phy_ctx *c, phyInput *)
{
    // The context is taken as earlier settings left it and is not worked out here. The same holds
    // for setting 73.
    phyrf_cal_PreCalHook(c, phyrf_curCallingCtx);
    return 1;
}
uint32_t s52(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_cal_SetPending(c);
    (void)phyrf_TrxCmd11621(c, cur_chan(), 0);
    // The callback is optional. It runs last here, whereas setting 72 runs its own callback first,
    // so the pair mirrors itself around the calibrations. The step is noted before the call is
    // made.
    if (st().pre_reset != nullptr) {
        phyrf_step_note(PHYRF_STEP_PRE_RESET_CB, hcaPtrWord(c), st().reset_flags, 0);
        st().pre_reset(c, &st(), st().reset_flags);
    }
    return 1;
}
uint32_t s53(phyrf_phy_ctx *c, phyInput *)
{
    const uint32_t cc = phyrf_hds_GetCallingContext(c);
    if (cc == HDT_CTX_NONE)
        return 1;
    // Published before the state machine starts. Unlike standalone, this setting does not put the
    // context back to 11 afterwards.
    phyrf_curCallingCtx = (uint8_t)cc;
    phyrf_cal_SmStart(c, cc);
    return 1;
}

/* The standalone calibration of one profile entry; bit is OR-ed into the
 * standalone-done mask for calling context 1 (0: none). */
uint32_t standalone(phyrf_phy_ctx *c, uint8_t entry, uint16_t bit)
{
    if (!started())
        return 1;
    const uint32_t cc = phyrf_hds_GetCallingContext(c);
    if (cc > HDT_CTX_LAST_CAL)
        return 1;
    phyrf_curCallingCtx = (uint8_t)cc;
    st().standalone_cal = entry;
    // The context's own profile is overwritten with one entry and the end mark, so that the state
    // machine runs just this calibration. The former contents of those two words are not put back.
    uint32_t *profile = phyrf_cal_Profile(cc);
    profile[0] = entry;
    profile[1] = PHYRF_CAL_PROFILE_END;
    // Only context 1 records the calibration as done. Setting 56, for example, runs entry 5 and
    // sets bit 0x002 there; in the other contexts the mask stays as it was.
    if (cc == 1)
        st().standalone_done |= bit;
    phyrf_cal_RunCalSmNoStart(c, cc);
    // The entry is visible in standalone_cal only while the state machine runs. The mark and the
    // "none" context are set again before the next setting.
    st().standalone_cal = 0xFE;
    phyrf_curCallingCtx = HDT_CTX_NONE;
    return 1;
}
/* Kinds 0 to 7: profile entry and done bit. */
const struct {
    uint8_t entry;
    // Each kind has a distinct bit, so the done mask can hold all eight side by side.
    uint16_t bit;
} k_kinds[8] = {{4, 0x001}, {25, 0x400}, {23, 0x040}, {0, 0x020}, {0x20, 0x008}, {9, 0x010}, {16, 0x004}, {5, 0x002}};
template <uint32_t Kind>
uint32_t op_kind(phyrf_phy_ctx *c, phyInput *)
{
    return standalone(c, k_kinds[Kind].entry, k_kinds[Kind].bit);
}
// A standalone calibration that leaves no trace in the done mask, because OR-ing in 0 changes
// nothing.
template <uint8_t Type>
uint32_t op_type(phyrf_phy_ctx *c, phyInput *)
{
    return standalone(c, Type, 0);
}
uint32_t s63(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_cal_RunDPDCalibration(c);
    return 1;
}
uint32_t s70(phyrf_phy_ctx *c, phyInput *)
{
    (void)phyrf_TrxCmd10E07Locked(c);
    return 1;
}
/* The transceiver's noise-floor calibration trigger with v (command
 * 0x10E08). */
uint32_t send_nf_cal(uint32_t v)
{
    uint32_t w[1] = {v};
    return hcaTrxSend(0x10E08, w, 1);
}
uint32_t s71(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    // The wide channel flag adds bit 23 to the request word: 0x10A becomes 0x80010A.
    uint32_t io = (cur_chan()->flags & HDT_CHAN_F_TRX_WIDE) ? 0x80010Au : 0x10Au;
    const uint32_t a = hcaTrxCmdSel_10E15(hcaPtrWord(c), 0x200000u, hcaPtrWord(&io), 1);
    // These two answers trigger the calibration at once. Any other needs the recal flag plus
    // either mission mode or the channel's TRX-mode flag, and is then bracketed by command 0x10E0E
    // with 1 and 0. With recal clear nothing is sent.
    if (a == 0x100000u || a == 0x80000u) {
        (void)send_nf_cal(a);
    } else if (st().recal &&
               (platform_get_fw_mode() == HDT_FW_MODE_MISSION || (cur_chan()->flags & HDT_CHAN_F_TRX_MODE))) {
        (void)phyrf_TrxCmd10E0E(c, 1);
        (void)send_nf_cal(a);
        (void)phyrf_TrxCmd10E0E(c, 0);
    }
    return 1;
}
uint32_t s72(phyrf_phy_ctx *c, phyInput *)
{
    // The callback runs before the command with 1 below, the reverse of setting 52's order.
    if (st().post_reset != nullptr) {
        phyrf_step_note(PHYRF_STEP_POST_RESET_CB, hcaPtrWord(c), st().reset_flags, 0);
        st().post_reset(c, &st(), st().reset_flags);
    }
    phyrf_cal_SetPending(c);
    (void)phyrf_TrxCmd11621(c, cur_chan(), 1);
    return 1;
}
uint32_t s73(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_cal_PostCalHook(c, phyrf_curCallingCtx);
    return 1;
}
uint32_t s74(phyrf_phy_ctx *c, phyInput *in)
{
    if (!started())
        return 1;
    (void)phyrf_TrxCmd10E_k3(c, st().reset_flags, home_bit());
    (void)phyrf_hds_GetCallingContext(c);
    // The restore comes first, then the mode 0 INI pass. The temperature is cached before the
    // recalibration timer is started, so the cache is filled by the time the timer can expire.
    phyrf_cal_PostResetRestore(c, home_bit());
    (void)with_phy_mode0(c, in);
    phyrf_cal_CacheTemperature(c);
    phyrf_cal_StartTempRecalTimer(c);
    return 1;
}
uint32_t s82(phyrf_phy_ctx *, phyInput *in)
{
    uint32_t rec[2] = {8, 0};
    return ok(api(221, in, rec));
}
uint32_t s85(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_reset_ProgramChannel(c, st().agile_chan, 2);
    return 1;
}
uint32_t s88(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_ani_ChannelChange(c, st().reset_flags);
    return 1;
}
uint32_t s89(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_spectral_Reset(c, st().spectral_word, st().reset_flags);
    return 1;
}
uint32_t s92(phyrf_phy_ctx *c, phyInput *)
{
    if (platform_get_fw_mode() != HDT_FW_MODE_MISSION)
        return 1;
    // The handler is looked up in the working ADT table at run time, so a row changed after attach
    // is followed. The cast is needed because a row stores an untyped pointer; an empty row is
    // passed over.
    hdsAdtOp op = reinterpret_cast<hdsAdtOp>(phyrf_hds_adtSettings[HDT_ADT_ANI_LEVEL].handler);
    uint32_t level = 5;
    if (op != nullptr)
        (void)op(c, &level, 0);
    return 1;
}
uint32_t s93(phyrf_phy_ctx *c, phyInput *)
{
    (void)hcaBbCmd_spurMit_F00(hcaPtrWord(c));
    return 1;
}
// Sends operation 300 twice, first with 1 and then with 0, so the pair ends in the off state. Both
// answers can only be logged, never returned, and the logging also needs debug-mask bit 10.
uint32_t turn_on_off(phyInput *in, bool logs)
{
    uint32_t on = 1, off = 0;
    const uint32_t r1 = api(300, in, &on);
    if (logs && (phyrf_dbgLogMask & HDT_DBG_TURN_ON_OFF))
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, ":::: phyRfTurnOn result %u", r1);
    const uint32_t r0 = api(300, in, &off);
    if (logs && (phyrf_dbgLogMask & HDT_DBG_TURN_ON_OFF))
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, ":::: phyRfTurnOff result %u", r0);
    return 1;
}
uint32_t s94(phyrf_phy_ctx *c, phyInput *in)
{
    // The override is cleared on band 2 only, and before the on and off pair below.
    if (phyDevBand() == 2)
        phyrf_rxdco_ClearOverride(c, phyInBase(in));
    return turn_on_off(in, false);
}
uint32_t s95(phyrf_phy_ctx *c, phyInput *in)
{
    phyrf_trx_PcssPrepare(c, in);
    return turn_on_off(in, false);
}
// Settings 96 and 97 send codes 13 and 14. Profiles 2 and 34 begin with 97, 96, 98, so there code
// 14 goes out before 13.
uint32_t s96(phyrf_phy_ctx *c, phyInput *)
{
    hcaBbCmdSel_reset_503(c, 13);
    return 1;
}
uint32_t s97(phyrf_phy_ctx *c, phyInput *)
{
    hcaBbCmdSel_reset_503(c, 14);
    return 1;
}
uint32_t s99(phyrf_phy_ctx *, phyInput *in)
{
    // Acts only when state bit 6 is set; the state word is zeroed before operation 368 is called.
    if (st().phy_state & 0x40u) {
        st().phy_state_word = 0;
        (void)api(368, in);
    }
    return 1;
}
uint32_t s117(phyrf_phy_ctx *, phyInput *in)
{
    // The inverse of setting 20's test. In the lists that hold both, setting 20 calls its
    // operation when the bits are clear and this one toggles the RF when one is set.
    if ((st().reset_flags & HDT_RESET_F_SKIP_WSI) == 0)
        return 1;
    return turn_on_off(in, true);
}
uint32_t s118(phyrf_phy_ctx *c, phyInput *)
{
    (void)hcaBbCmdSel_reset_501(hcaPtrWord(c), phyrf_reset_FreqCode(cur_chan()->mhz), 2);
    return 1;
}
uint32_t s119(phyrf_phy_ctx *, phyInput *in)
{
    uint32_t req[4] = {0, 0, 3, 0};
    return ok(api(204, in, req));
}
uint32_t s121(phyrf_phy_ctx *c, phyInput *in)
{
    if (!started())
        return 1;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &tx, &rx);
    uint32_t w[2] = {hcaPtrWord(c), in->bandCode};
    (void)hcaTrxSend(0x10601, w, 2);
    return 1;
}
uint32_t s122(phyrf_phy_ctx *c, phyInput *)
{
    (void)hcaBbCmd_pcssIf_111E(hcaPtrWord(c));
    return 1;
}
template <uint32_t Sel>
uint32_t op_195xx(phyrf_phy_ctx *c, phyInput *)
{
    if (started())
        (void)phyrf_TrxCmd195xx_k(c, &st(), Sel);
    return 1;
}
uint32_t s137(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_reset_ResetStep(c);
    return 1;
}
uint32_t s148(phyrf_phy_ctx *c, phyInput *in)
{
    phyrf_cal_SetPending(c);
    (void)api(43, in);
    return 1;
}
uint32_t s156(phyrf_phy_ctx *c, phyInput *in)
{
    phyrf_recipe_PrepareHandle(c, 1);
    const uint32_t f = cur_chan()->flags;
    // Needs one bit of 0x104 and one bit of 0xA0 together: flags 0x0084 give 1, flags 0x0104 give
    // 0. The same value goes into the input record and to the transceiver.
    const uint8_t flag = (f & 0x104u) != 0 && (f & 0xA0u) != 0 ? 1u : 0u;
    in->optFlags[1] = flag;
    (void)hcaTrxCmdSel_11602(hcaPtrWord(c), flag, 1);
    return 1;
}
// Serves as setting 160 and as the mode 0 pass of with_phy_mode0. After operation 246 it repeats
// the work of settings 21, 22, 23, 25, 26 and 32 in list order; a failed step neither stops it nor
// shows in its status.
uint32_t ini_enterprise(phyrf_phy_ctx *c, phyInput *in)
{
    if (verbose())
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "HDS - HdtIniPhyrfEnterprise");
    (void)api(246, in);
    (void)op_api<238>(c, in);
    (void)op_api<237>(c, in);
    (void)op_api<236>(c, in);
    (void)op_api<234>(c, in);
    (void)s26(c, in);
    (void)s32(c, in);
    return 1;
}
uint32_t s161(phyrf_phy_ctx *, phyInput *)
{
    phyrf_reset_AfcScanToHome();
    return 1;
}
uint32_t s162(phyrf_phy_ctx *c, phyInput *)
{
    phyrf_reset_AfcCacheHomePower(c);
    return 1;
}
uint32_t s163(phyrf_phy_ctx *, phyInput *)
{
    const uint8_t *f = st().tpc_src_flags;
    // The first flag equal to 1 wins, and positions 1 and 2 map to values 2 and 1. Flags 0, 1, 1
    // give source 2; with no flag at 1 the earlier source is kept.
    if (f[0] == 1)
        st().tpc_src = 0;
    else if (f[1] == 1)
        st().tpc_src = 2;
    else if (f[2] == 1)
        st().tpc_src = 1;
    return 1;
}
uint32_t s164(phyrf_phy_ctx *c, phyInput *)
{
    if (!started())
        return 1;
    const uint32_t cc = phyrf_hds_GetCallingContext(c);
    // The same profile rewrite as in standalone, but standalone_cal and the done mask are left
    // untouched.
    if (cc <= HDT_CTX_LAST_CAL) {
        phyrf_curCallingCtx = (uint8_t)cc;
        uint32_t *profile = phyrf_cal_Profile(cc);
        profile[0] = PHYRF_CAL_PADROOP;
        profile[1] = PHYRF_CAL_PROFILE_END;
        phyrf_cal_RunCalSmNoStart(c, cc);
        phyrf_curCallingCtx = HDT_CTX_NONE;
    }
    return 1;
}
/* The band's bit is its angle-of-arrival calibration's bit of the board
 * data's calibration-done mask (calibration type 4: bit 24 + band index),
 * so angle of arrival runs on the bands the board calibrated it for. */
uint32_t s167(phyrf_phy_ctx *c, phyInput *)
{
    const uint32_t mhz = cur_chan()->mhz;
    // The bounds are exclusive: 5920 itself still gives bit 24. As examples, 5955 gives bit 26
    // with band 2, 5180 bit 24 with band 0, and 2437 bit 25 with band 1.
    const uint32_t bit = mhz > 5920u ? 26u : mhz > 4800u ? 24u : 25u;
    const uint32_t band = mhz > 5920u ? 2u : mhz > 4800u ? 0u : 1u;
    const uint32_t w = phyrf_bdf_GetCalDoneMask();
    if (verbose())
        WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, "Dump_AOA: %d %d %d %d", 1u << bit, w, 0u, band);
    if (w & (1u << bit))
        phyrf_aoa_Enable(c);
    return 1;
}
uint32_t s168(phyrf_phy_ctx *c, phyInput *)
{
    (void)phyrf_TrxCmd1163B_k2(c, 0);
    return 1;
}
// Gives ids 24, 64, 112 and 113 a real handler that answers 1, so their rows are not left with a
// null one.
uint32_t s_noop(phyrf_phy_ctx *, phyInput *) { return 1; }

// Categories select the time buckets of phyrf_hds_runStats, so a value has to stay below
// HDS_CATEGORIES, which is 9.
#define CAT_MISC 1u
#define CAT_AF 3u
#define CAT_CAL 6u
#define CAT_TPC 7u
#define CAT_INI 8u

struct hdt_row {
    uint8_t id;
    hdsHdtOp op;
    uint8_t cat;
};
// Sparse by id: an id without a row keeps the null handler set at attach. An id indexes the
// working tables without a check, so it must be below HDS_NUM_HDT_SETTINGS and appear once, as a
// later duplicate would replace the earlier row.
const hdt_row k_rows[] = {
    {2, s2, CAT_INI},
    {4, s4, CAT_INI},
    {6, op_api<255>, CAT_INI},
    {7, op_api<254>, CAT_INI},
    {8, op_api<253>, CAT_INI},
    {9, op_api<252>, CAT_INI},
    {10, s10, CAT_INI},
    {11, op_api<250>, CAT_INI},
    {12, s12, CAT_INI},
    {13, op_api<245>, CAT_INI},
    {14, op_api<360>, CAT_INI},
    {15, op_api<244>, CAT_INI},
    {16, s16, CAT_INI},
    {17, op_api<242>, CAT_INI},
    {20, s20, CAT_INI},
    {21, op_api<238>, CAT_INI},
    {22, op_api<237>, CAT_INI},
    {23, op_api<236>, CAT_INI},
    {24, s_noop, CAT_INI},
    {25, op_api<234>, CAT_INI},
    {26, s26, CAT_INI},
    {27, op_api<308>, CAT_INI},
    {30, op_api<306>, CAT_INI},
    {32, s32, CAT_INI},
    {33, op_api<229>, CAT_INI},
    {34, s34, CAT_INI},
    {35, op_api<93>, CAT_INI},
    {36, s36, CAT_INI},
    {37, op_api<226>, CAT_INI},
    {38, s38, CAT_INI},
    {39, s39, CAT_INI},
    {40, s40, CAT_INI},
    {42, s42, CAT_INI},
    {43, s43, CAT_INI},
    {44, s44, CAT_INI},
    {45, s45, CAT_TPC},
    {46, s46, CAT_TPC},
    {47, s47, CAT_TPC},
    {48, s48, CAT_TPC},
    {49, s49, CAT_TPC},
    {50, s50, CAT_CAL},
    {51, s51, CAT_MISC},
    {52, s52, CAT_MISC},
    {53, s53, CAT_CAL},
    {54, op_type<21>, CAT_CAL},
    {55, op_kind<0>, CAT_CAL},
    {56, op_kind<7>, CAT_CAL},
    {63, s63, CAT_CAL},
    {64, s_noop, CAT_CAL},
    {65, s65, CAT_TPC},
    {66, op_kind<6>, CAT_CAL},
    {67, op_kind<5>, CAT_CAL},
    {68, op_type<1>, CAT_CAL},
    {69, op_kind<4>, CAT_CAL},
    {70, s70, CAT_CAL},
    {71, s71, CAT_CAL},
    {72, s72, CAT_MISC},
    {73, s73, CAT_MISC},
    {74, s74, CAT_CAL},
    {82, s82, CAT_AF},
    {85, s85, CAT_MISC},
    {88, s88, CAT_AF},
    {89, s89, CAT_AF},
    {92, s92, CAT_AF},
    {93, s93, CAT_AF},
    {94, s94, CAT_CAL},
    {95, s95, CAT_CAL},
    {96, s96, CAT_MISC},
    {97, s97, CAT_MISC},
    {98, op_api_1<369>, CAT_MISC},
    {99, s99, CAT_MISC},
    {112, s_noop, CAT_CAL},
    {113, s_noop, CAT_CAL},
    {114, op_api_1<249>, CAT_INI},
    {115, op_api_1<248>, CAT_INI},
    {116, s116, CAT_INI},
    {117, s117, CAT_INI},
    {118, s118, CAT_MISC},
    {119, s119, CAT_MISC},
    {120, op_api<88>, CAT_MISC},
    {121, s121, CAT_MISC},
    {122, s122, CAT_MISC},
    {123, op_195xx<9>, CAT_MISC},
    {124, op_195xx<13>, CAT_MISC},
    {137, s137, CAT_MISC},
    {143, op_kind<3>, CAT_CAL},
    {148, s148, CAT_MISC},
    {156, s156, CAT_MISC},
    {160, ini_enterprise, CAT_INI},
    {161, s161, CAT_TPC},
    {162, s162, CAT_TPC},
    {163, s163, CAT_TPC},
    {164, s164, CAT_CAL},
    {167, s167, CAT_MISC},
    {168, s168, CAT_MISC},
    {169, op_kind<1>, CAT_CAL},
};
// Adding or removing a row means changing this count too, which catches a row lost by accident at
// build time.
static_assert(sizeof(k_rows) / sizeof(k_rows[0]) == 96, "96 settings have an operation");

// Shared by lists 0, 1, 2, 34 and 52, so a change here alters all five. Lists 3, 4, 7 and 9 spell
// out their own opening, which has no setting 20, and must be edited separately.
#define P1_HEAD 2, 116, 7, 8, 9, 10, 114, 11, 115, 13, 12, 15, 17, 20, 21, 22, 23, 25, 26, 32, 33, 34, 35, 36
const uint8_t k_p0[] = {P1_HEAD, 42, 43, 44, 38, 118, 16, 119, 120, 121, 122, 123,        124,
                        163,     45, 46, 47, 49, 48,  52, 72,  73,  156, 167, HDS_SEQ_END};
// Lists 1 and 2 share this whole body; list 2 only puts 97, 96 and 98 in front. The end mark stays
// out of the macro so that each list can add its own.
#define P1_BODY P1_HEAD, 44, 38, 118, 16, 119, 120, 121, 122, 123, 93, 124, 45, 46, 47, 49, 48, 52, 72, 117, 156
const uint8_t k_p1[] = {P1_BODY, HDS_SEQ_END};
const uint8_t k_p2[] = {97, 96, 98, P1_BODY, HDS_SEQ_END};
// The calibrations sit inside nested pairs: 50 with 74, 51 with 73 and 52 with 72. A new
// calibration belongs between 52 and 72.
const uint8_t k_p3[] = {2,   116, 7,  8,   9,   10,  114, 11, 115, 13, 12,  15,  17,  21,         22,
                        23,  25,  26, 32,  33,  34,  35,  36, 44,  38, 118, 16,  119, 120,        121,
                        122, 123, 93, 124, 161, 45,  46,  47, 49,  48, 50,  51,  52,  54,         68,
                        66,  143, 55, 56,  169, 164, 72,  73, 70,  74, 71,  156, 148, HDS_SEQ_END};
// List 3 without settings 47, 49, 68 and 143; the remaining settings keep the same order.
const uint8_t k_p4[] = {2,  116, 7,  8,  9,  10, 114, 11,  115, 13,  12,  15,  17,  21, 22,  23,  25,         26, 32,
                        33, 34,  35, 36, 44, 38, 118, 16,  119, 120, 121, 122, 123, 93, 124, 161, 45,         46, 48,
                        50, 51,  52, 54, 66, 55, 56,  169, 164, 72,  73,  70,  74,  71, 156, 148, HDS_SEQ_END};
const uint8_t k_p7[] = {2,  116, 7,  8,  9,  10, 114, 11,  115, 13,  12,  15,  17,  21,  22, 23,  25,  26,
                        32, 33,  34, 35, 36, 44, 38,  118, 16,  119, 120, 121, 122, 123, 93, 124, 162, 45,
                        49, 48,  50, 51, 52, 54, 66,  55,  56,  169, 72,  73,  70,  74,  71, 156, 148, HDS_SEQ_END};
// List 7 without settings 162, 45 and 169.
const uint8_t k_p9[] = {2,  116, 7,  8,  9,  10, 114, 11, 115, 13, 12,  15,  17,  21,  22,  23,  25,
                        26, 32,  33, 34, 35, 36, 44,  38, 118, 16, 119, 120, 121, 122, 123, 93,  124,
                        49, 48,  50, 51, 52, 54, 66,  55, 56,  72, 73,  70,  74,  71,  156, 148, HDS_SEQ_END};
const uint8_t k_p27[] = {63, HDS_SEQ_END};
const uint8_t k_p30[] = {137, 12, 33, 48, 168, HDS_SEQ_END};
const uint8_t k_p34[] = {97,  96,  98, P1_HEAD, 42, 43, 44, 38, 118, 16,  119, 120, 121,        122,
                         123, 124, 45, 46,      47, 49, 48, 52, 72,  117, 156, 148, HDS_SEQ_END};
const uint8_t k_p52[] = {P1_HEAD, 44, 118, 16,  119, 120, 121, 123, 93, 124, 49,  50,  51,         52,
                         54,      68, 66,  143, 55,  56,  164, 72,  73, 74,  117, 156, HDS_SEQ_END};
// The end mark comes first, so such a profile runs no default setting, while its list pointer can
// still be read.
const uint8_t k_empty[] = {HDS_SEQ_END};

// Eleven profiles have a list of their own; the other 72 of the 83 keep k_empty from attach.
const struct {
    uint8_t profile;
    const uint8_t *list;
} k_lists[] = {{0, k_p0},
               {1, k_p1},
               {2, k_p2},
               {3, k_p3},
               {4, k_p4},
               {7, k_p7},
               {9, k_p9},
               {27, k_p27},
               {30, k_p30},
               {34, k_p34},
               {52, k_p52}};

/* ---- hooks ---- */
uint32_t hook_noop(phyrf_phy_ctx *, phyInput *) { return 1; }
template <uint32_t Id, bool Pre>
uint32_t hook_named(phyrf_phy_ctx *, phyInput *)
{
    static const char *const k_names[3][2] = {
        {"phyrf_hds_SetLowPwrModeVreg_PreDebug", "phyrf_hds_SetLowPwrModeVreg_PostDebug"},
        {"phyrf_hds_EnableDynLpAdc_PreDebug", "phyrf_hds_EnableDynLpAdc_PostDebug"},
        {"phyrf_hds_LpDtopAonWar_PreDebug", "phyrf_hds_LpDtopAonWar_PostDebug"},
    };
    // Valid for ids 180 to 182 only, since the row is the id minus 180. Id 181 with Pre false
    // picks row 1, column 1, the EnableDynLpAdc post name.
    WLAN_LOG(HDT_LOG_MODULE, HDT_LOG_LEVEL, k_names[Id - 180][Pre ? 0 : 1]);
    return 1;
}

/* ---- overrides ---- */
bool agile_profile(uint32_t p)
{
    // Consulted by ovr_reset_program to choose between the agile and the current channel.
    return (p >= 11 && p <= 26) || p == 31 || p == 32 || (p >= 39 && p <= 42) || (p >= 70 && p <= 80);
}
uint32_t ovr_noop(phyrf_phy_ctx *, phyInput *) { return 1; }
uint32_t ovr_reset(phyrf_phy_ctx *, phyInput *in)
{
    // Sets the low three bits of the INI mask before the reset, which reads the same input record.
    // The null second argument means no control record is supplied, unlike ovr_reset_ctrl.
    in->loadIniMask = 7;
    (void)phyDevReset(in, nullptr);
    return 1;
}
uint32_t ovr_reset_ctrl(phyrf_phy_ctx *, phyInput *in)
{
    in->loadIniMask = 7;
    // Only word 4 carries a value; the other five stay zero. The array lives on the stack for the
    // length of the reset call.
    uint32_t ctrl[6] = {0, 0, 0, 0, 0x100003u, 0};
    (void)phyDevReset(in, ctrl);
    return 1;
}
uint32_t ovr_reset_program(phyrf_phy_ctx *c, phyInput *in)
{
    (void)ovr_reset_ctrl(c, in);
    // The profile comes from the engine's context, not from the slot this override sits in.
    // Profile 3 programs the current channel; profile 12 programs the agile one if it is set,
    // otherwise the current one. The reset has to come before the channel is programmed.
    const bool agile = agile_profile(phyrf_hds_ctx.profile) && st().agile_chan != nullptr;
    phyrf_reset_ProgramChannel(c, agile ? st().agile_chan : cur_chan(), 1);
    return 1;
}
uint32_t ovr_error(phyrf_phy_ctx *, phyInput *)
{
    cmnos_error_trace_record();
    return 1;
}

}  // namespace

/* The HDT default tables into the working ones, the TPC state cleared. */
void hds_hdt_attach(void)
{
    // Every slot gets a default first and the known rows overwrite it next. In the reverse order
    // the defaults would wipe the operations, and any earlier change to the working tables is lost
    // here.
    for (uint32_t i = 0; i < HDS_NUM_HDT_SETTINGS; i++) {
        phyrf_hds_hdtSettings[i] = hdsSetting{nullptr, -1, 0, 0};
        phyrf_hds_hdtCategory[i] = 0;
        phyrf_hds_hdtPreHooks[i] = hook_noop;
        phyrf_hds_hdtPostHooks[i] = hook_noop;
    }
    for (const hdt_row &r : k_rows) {
        // Settings 4, 40 and 119 rerun only on the factory-test change bit 0x100; all other rows
        // get 0 and run every time.
        const int16_t mask = r.id == 4 || r.id == 40 || r.id == 119 ? (int16_t)HDS_CHG_FTM : (int16_t)0;
        phyrf_hds_hdtSettings[r.id] = hdsSetting{reinterpret_cast<void *>(r.op), mask, 0, 0};
        phyrf_hds_hdtCategory[r.id] = r.cat;
    }
    // Ids 180 to 182 have no operation row, so only their hooks differ from the defaults.
    phyrf_hds_hdtPreHooks[180] = hook_named<180, true>;
    phyrf_hds_hdtPostHooks[180] = hook_named<180, false>;
    phyrf_hds_hdtPreHooks[181] = hook_named<181, true>;
    phyrf_hds_hdtPostHooks[181] = hook_named<181, false>;
    phyrf_hds_hdtPreHooks[182] = hook_named<182, true>;
    phyrf_hds_hdtPostHooks[182] = hook_named<182, false>;
    for (uint32_t p = 0; p < HDS_NUM_HDT_PROFILES; p++) {
        phyrf_hds_hdtProfiles[p] = hdsProfile{k_empty, 0, {}};
        phyrf_hds_hdtOverrides[p] = ovr_noop;
    }
    // Only the list pointer is replaced; the override flag stays 0 as set in the loop above.
    for (const auto &l : k_lists)
        phyrf_hds_hdtProfiles[l.profile].sequence = l.list;
    // The overrides are installed here but not switched on, because overrideOn is 0 for each
    // profile after attach.
    for (uint32_t p : {0u, 1u, 7u, 30u})
        phyrf_hds_hdtOverrides[p] = ovr_reset;
    phyrf_hds_hdtOverrides[9] = ovr_reset_ctrl;
    phyrf_hds_hdtOverrides[3] = ovr_reset_program;
    phyrf_hds_hdtOverrides[27] = ovr_error;
    // Clears the thresholds, the mode and the remembered force-gain bit, so nothing from before
    // the attach reaches settings 47, 48 or 65.
    phyrf_hds_tpcState = hdt_tpc_state{};
    g_cur_ctx = nullptr;
}
