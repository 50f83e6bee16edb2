/*
 * The PHY/RF steps the register-level settings call, in their least
 * working forms: each notes its call and arguments in the step journal;
 * a step that is one component command sends that command and answers
 * what the object answered.  The TPC threshold state, the GLUT record
 * and the calibration profiles live in the reset-state fields.
 */
#include "phy/phyrf_steps.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_cal.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_spectral.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

// Backs the register-level settings with a step layer that mostly records rather than programs.
// Three statics carry the state between calls: the shared reset-state fields, the journal and one
// GLUT record; phyrf_hdt_fields_init puts all of them back to their start and has to run before a
// sequence whose journal is to be read on its own. Steps that reach hardware pass contexts,
// channels and request blocks to the component layer as pointer words. The DPD run also depends on
// the channel-switch state and borrows the global calling context while its commands go out.
#define STEP_LOG_MODULE 3u
#define STEP_LOG_LEVEL 4u

namespace {

phyrf_hdt_fields g_fields;
phyrf_step_journal g_journal;
// A frequency of 0 marks the record as empty, and phyrf_tpc_GetGlutChannel then hides it.
phyrf_tpc_glut_chan g_glut;

uint32_t word(const void *p) { return hcaPtrWord(p); }

/* The DPD state machines' standalone runs: memoryless (type 13), then
 * memory DPD (type 14). */
struct step_dpd_sm {
    uint32_t cmd;
    uint8_t cal_type;
};
constexpr step_dpd_sm k_dpd_sms[] = {{0x11011, 13}, {0x11021, 14}};
constexpr uint8_t STEP_CTX_PERIODIC = 3, STEP_CAL_DOCAL = 1;

// Sends a block of exactly three words and hands the answer back unchanged; commands with fewer
// arguments fill the rest with 0.
uint32_t trx(uint32_t id, uint32_t a0, uint32_t a1, uint32_t a2)
{
    uint32_t w[3] = {a0, a1, a2};
    return hcaTrxSend(id, w, 3);
}

}  // namespace

phyrf_hdt_fields *phyrf_hdt_fields_get(void) { return &g_fields; }

void phyrf_hdt_fields_init(void)
{
    g_fields = phyrf_hdt_fields{};
    // Value initialization has just zeroed every field, so this assignment must come after it:
    // standalone_cal is the one field whose start value is not 0.
    g_fields.standalone_cal = 0xFE;
    // Only the count is reset. Old entries stay in the array, so a reader must not look at index n
    // or beyond.
    g_journal.n = 0;
    g_glut = phyrf_tpc_glut_chan{};
}

phyrf_step_journal *phyrf_step_journal_get(void) { return &g_journal; }

void phyrf_step_note(uint32_t kind, uint32_t a0, uint32_t a1, uint32_t a2)
{
    // The count goes on rising when the array is full: after 130 calls n is 130, while only the
    // first 128 are stored. Readers must therefore limit their loop to PHYRF_STEP_JOURNAL.
    if (g_journal.n < PHYRF_STEP_JOURNAL)
        g_journal.c[g_journal.n] = phyrf_step_call{kind, a0, a1, a2};
    g_journal.n++;
}

uint32_t phyrf_platform_started(void) { return platformStarted; }

/* ---- TPC ---- */

void phyrf_tpc_PreTpc(phyrf_phy_ctx *chanCtx, uint32_t flag)
{
    phyrf_step_note(PHYRF_STEP_TPC_PRE, word(chanCtx), flag, 0);
}

// Both outputs are written without a null check, so the caller has to pass valid pointers. A null
// channel is accepted and noted as 0 MHz.
void phyrf_tpc_SetClpcMode(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint8_t *mode, uint8_t *secondChain)
{
    phyrf_step_note(PHYRF_STEP_TPC_SET_CLPC_MODE, word(chanCtx), chan != nullptr ? chan->mhz : 0u, 0);
    /* Closed loop on every chain the current channel names. */
    *mode = 2;
    *secondChain = 0;
}

void phyrf_tpc_EnableClpc(phyrf_phy_ctx *chanCtx, int16_t threshold)
{
    // The journal holds the threshold sign-extended, the command gets its 16 bits zero-extended:
    // -4 is noted as 0xFFFFFFFC and sent as 0xFFFC.
    phyrf_step_note(PHYRF_STEP_TPC_ENABLE_CLPC, word(chanCtx), (uint32_t)(int32_t)threshold, 0);
    (void)hcaTrxCmd_10801(word(chanCtx), (uint32_t)(uint16_t)threshold);
}

uint32_t phyrf_tpc_device_HdsGlutUpdate(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t resetFlags,
                                        uint32_t home)
{
    // The first journal word here is the channel's frequency, not the context word that many other
    // steps put there.
    phyrf_step_note(PHYRF_STEP_TPC_GLUT_UPDATE, chan != nullptr ? chan->mhz : 0u, resetFlags, home);
    (void)chanCtx;
    // The record keeps the band centre, not the primary frequency noted above. A null channel
    // stores 0, which empties the record again.
    g_glut.freq = chan != nullptr ? chan->band_center_freq1 : 0;
    return 1;
}

// The pointer leads to the one shared record, so a later GLUT update changes what an earlier
// caller still holds. Null comes back until an update has stored a non-zero frequency.
const phyrf_tpc_glut_chan *phyrf_tpc_GetGlutChannel(phyrf_phy_ctx *chanCtx)
{
    return chanCtx != nullptr && g_glut.freq != 0 ? &g_glut : nullptr;
}

// Only the low two bits of flags decide; the channel and reset flags are just noted. Flags 6 gives
// 1 because bit 1 is set, flags 4 gives 0.
uint32_t phyrf_tpc_CheckCalNeeded(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t resetFlags, uint32_t flags)
{
    (void)chanCtx;
    phyrf_step_note(PHYRF_STEP_TPC_CHECK_CAL, chan != nullptr ? chan->mhz : 0u, resetFlags, flags);
    /* An update is needed whenever memory or registers are asked for. */
    return (flags & 3u) != 0 ? 1u : 0u;
}

uint32_t phyrf_tpc_device_ClpcPlutAlutUpdate(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t mode,
                                             uint32_t chain, const int16_t *threshold)
{
    (void)chanCtx;
    (void)chan;
    phyrf_step_note(PHYRF_STEP_TPC_PLUT_ALUT, mode, chain, threshold != nullptr ? (uint32_t)(int32_t)*threshold : 0u);
    return 1;
}

void phyrf_tpc_RestoreGlut(phyrf_phy_ctx *chanCtx, uint32_t mode, uint32_t kind)
{
    phyrf_step_note(PHYRF_STEP_TPC_RESTORE_GLUT, word(chanCtx), mode, kind);
}

uint32_t phyrf_hds_TrxCmd_k13(phyrf_phy_ctx *chanCtx)
{
    phyrf_step_note(PHYRF_STEP_TPC_MODE, word(chanCtx), 0, 0);
    // The answer is the shared field, not a command's result, so it is 0 after the init until
    // someone stores a mode.
    return g_fields.tpc_mode;
}

void phyrf_rxdco_ClearOverride(phyrf_phy_ctx *chanCtx, uint32_t base)
{
    phyrf_step_note(PHYRF_STEP_RXDCO_CLEAR, word(chanCtx), base, 0);
}

void phyrf_trx_PcssPrepare(phyrf_phy_ctx *chanCtx, phyInput *in)
{
    phyrf_step_note(PHYRF_STEP_TRX_PCSS_PREPARE, word(chanCtx), word(in), 0);
}

void phyrf_aoa_Enable(phyrf_phy_ctx *chanCtx) { phyrf_step_note(PHYRF_STEP_AOA_ENABLE, word(chanCtx), 0, 0); }

/* ---- reset path ---- */

void phyrf_reset_ProgramChannel(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t kind)
{
    phyrf_step_note(PHYRF_STEP_RESET_PROGRAM_CHANNEL, word(chanCtx), chan != nullptr ? chan->mhz : 0u, kind);
    // The block carries the channel's address, whereas the journal has its frequency. The kind is
    // not sent; it only selects the command, with every kind other than 1 taking 0x540.
    uint32_t w[2] = {word(chanCtx), word(chan)};
    (void)hcaBbSend(kind == 1 ? 0x53Fu : 0x540u, w, 2);
}

void phyrf_reset_ResetStep(phyrf_phy_ctx *chanCtx) { phyrf_step_note(PHYRF_STEP_RESET_STEP, word(chanCtx), 0, 0); }

void phyrf_reset_AfcCacheHomePower(phyrf_phy_ctx *chanCtx)
{
    phyrf_step_note(PHYRF_STEP_AFC_CACHE_HOME_POWER, word(chanCtx), 0, 0);
    WLAN_LOG(STEP_LOG_MODULE,
             STEP_LOG_LEVEL,
             "AFC_offchan HALPHY_RESET_SETUP: Cache HomeChan Pwr: preSwProfile=%d, curSwProfile=%d\n",
             g_fields.prev_hds_profile,
             g_fields.cur_hds_profile);
}

// The division truncates to whole steps. For example 5955 gives (5955 - 5950) / 5 = 1, and a
// frequency below its band's base gives 0.
uint32_t phyrf_reset_FreqCode(uint32_t mhz)
{
    /* 5 MHz steps from the band's base: 2407 MHz for 2.4 GHz, 5000 MHz
     * for 5 GHz, 5950 MHz for 6 GHz. */
    if (mhz < WAL_CHAN_5G_FIRST_MHZ)
        return mhz >= 2407u ? (mhz - 2407u) / 5u : 0u;
    // The comparison is strict, so 5950 itself is still counted from the 5 GHz base and gives 190.
    if (mhz > 5950u)
        return (mhz - 5950u) / 5u;
    // The lower bound keeps the unsigned subtraction from wrapping to a huge code.
    return mhz >= 5000u ? (mhz - 5000u) / 5u : 0u;
}

void phyrf_spectral_Reset(phyrf_phy_ctx *chanCtx, uint32_t spectralWord, uint32_t resetFlags)
{
    phyrf_step_note(PHYRF_STEP_SPECTRAL_RESET, word(chanCtx), spectralWord, resetFlags);
    WLAN_LOG(STEP_LOG_MODULE, STEP_LOG_LEVEL, "SSCAN: Resetting spectral scan ");
    /* Bit 0 of the reset kind lays the spectral state afresh; the profile
     * runs with the kind and the flags in its second and third words. */
    if ((spectralWord & 1u) != 0 && chanCtx != nullptr)
        phyrf_spectral_ResetState(chanCtx->phy_id);
    // The state reset above comes before the profile run, and it alone needs a context for its
    // phy_id; the profile is run with a null context too.
    uint32_t block[4] = {0, spectralWord, resetFlags, 0};
    phyrf_adt_RunProfile(chanCtx, PHYRF_SPECTRAL_PROFILE_RESET, block, 0);
}

uint32_t phyrf_regulatory_GetCtlValue(phyrf_phy_ctx *chanCtx)
{
    (void)chanCtx;
    // One stored value serves every context, and reading it leaves no journal entry.
    return g_fields.ctl_value;
}

void phyrf_recipe_PrepareHandle(phyrf_phy_ctx *chanCtx, uint32_t on)
{
    phyrf_step_note(PHYRF_STEP_RECIPE_PREPARE, word(chanCtx), on, 0);
}

/* ---- calibration hooks ---- */

void phyrf_cal_NotifyResetFlags(phyrf_phy_ctx *chanCtx, uint32_t resetFlags)
{
    phyrf_step_note(PHYRF_STEP_CAL_NOTIFY_RESET_FLAGS, word(chanCtx), resetFlags, 0);
}
void phyrf_cal_PreCalHook(phyrf_phy_ctx *chanCtx, uint32_t callingCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_PRE_HOOK, word(chanCtx), callingCtx, 0);
}
void phyrf_cal_PostCalHook(phyrf_phy_ctx *chanCtx, uint32_t callingCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_POST_HOOK, word(chanCtx), callingCtx, 0);
}
void phyrf_cal_SetPending(phyrf_phy_ctx *chanCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_SET_PENDING, word(chanCtx), 0, 0);
    // The flag is global, not per context, and this step does not clear it again.
    phyrf_cal_requestPending = 1;
}
void phyrf_cal_RunDPDCalibration(phyrf_phy_ctx *chanCtx)
{
    // Noted ahead of the checks, so a journal entry shows that the run was asked for, not that
    // calibration was allowed.
    phyrf_step_note(PHYRF_STEP_CAL_DPD, word(chanCtx), 0, 0);
    if (chanCtx == nullptr || phyrf_cs_state_get()->cal_allowed == 0)
        return;
    WLAN_LOG(STEP_LOG_MODULE,
             STEP_LOG_LEVEL,
             "phyrf_cal_RunDPDCalibration : %d, phy %d phyrf %d",
             (uint32_t)phyrf_curCallingCtx,
             chanCtx->phy_id,
             phyRfMode);
    /* The DPD state machines run in the periodic calling context; the
     * caller's context comes back afterwards. */
    const uint8_t saved = phyrf_curCallingCtx;
    // Nothing in the loop may return early, or the periodic context would stay in force for later
    // calibration code.
    phyrf_curCallingCtx = STEP_CTX_PERIODIC;
    for (const step_dpd_sm &sm : k_dpd_sms) {
        // Each state machine gets its own request and result word. The result is not read, so a
        // failure of the first does not stop the second.
        hcaCalContext req = {word(chanCtx), sm.cal_type, STEP_CAL_DOCAL, 0, 0};
        uint32_t result = 0;
        (void)hcaTrxCmdRaw(sm.cmd, word(&req), word(&result));
    }
    phyrf_curCallingCtx = saved;
}
void phyrf_cal_PostResetRestore(phyrf_phy_ctx *chanCtx, uint32_t home)
{
    phyrf_step_note(PHYRF_STEP_CAL_POST_RESET_RESTORE, word(chanCtx), home, 0);
}

uint32_t phyrf_TrxCmd10E_k0(phyrf_phy_ctx *chanCtx, uint32_t resetFlags, uint32_t home)
{
    return trx(0x10E03, word(chanCtx), resetFlags, home);
}
uint32_t phyrf_TrxCmd10E_k3(phyrf_phy_ctx *chanCtx, uint32_t resetFlags, uint32_t home)
{
    return trx(0x10E04, word(chanCtx), resetFlags, home);
}
uint32_t phyrf_TrxCmd11621(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t post)
{
    return trx(0x11621, word(chanCtx), word(chan), post);
}
uint32_t phyrf_TrxCmd10E07Locked(phyrf_phy_ctx *chanCtx)
{
    /* Sent under the PHY access mutex; a caller that holds it already
     * sends it as it is. */
    const bool take = phyrf_CalMutexHeld() == 0;
    if (take)
        phyrf_LockCalMutex();
    const uint32_t r = trx(0x10E07, word(chanCtx), 0, 0);
    if (take)
        phyrf_UnlockCalMutex();
    return r;
}
uint32_t phyrf_TrxCmd10E0E(phyrf_phy_ctx *chanCtx, uint32_t on) { return trx(0x10E0E, word(chanCtx), on, 0); }
uint32_t phyrf_TrxCmd1163B_k2(phyrf_phy_ctx *chanCtx, uint32_t value) { return trx(0x1163B, word(chanCtx), value, 0); }

uint32_t phyrf_TrxCmd1163B_k1(phyrf_phy_ctx *chanCtx, uint32_t value)
{
    // Kind 1 goes through the selector call with the kind as an explicit argument, while the k2
    // step sends the same command as a plain three-word block.
    return hcaTrxCmdSel_1163B(word(chanCtx), value, 1);
}
