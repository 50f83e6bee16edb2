/*
 * The PHY's reset state and the settings-sequence entry points of the
 * device reset.  Each call is appended to the call log (the first
 * PHYRF_HDS_LOG_CALLS are kept) with its arguments; none runs a
 * calibration or a channel set-up (the sequence runs in phy/hds/).  The state is read and written by
 * the thread that resets the MAC only.
 */
#include "phy/phyrf_hds.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_steps.h"
#include "phy/phyrf_util.h"

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "platform/platform_init.h"

namespace {

#define PHYRF_HDS_FW_MODE_FTM 5u

phyrf_reset_state g_phyrf_reset_state[PHYRF_MAX_PHYS];
phyrf_hds_log g_phyrf_hds_log;
bool g_phyrf_reset_state_ready;

void log_call(uint32_t kind, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, uint32_t a4 = 0)
{
    phyrf_hds_log *l = &g_phyrf_hds_log;
    if (l->n < PHYRF_HDS_LOG_CALLS)
        l->calls[l->n] = phyrf_hds_call{kind, {a0, a1, a2, a3, a4}};
    if (l->n != UINT32_MAX)
        l->n++;
}

}  // namespace

void phyrf_reset_state_init(void)
{
    for (phyrf_reset_state &s : g_phyrf_reset_state) {
        s = phyrf_reset_state{};
        s.cal_profile = 1;
        s.cal_allowed = 1;
    }
    phyrf_hdt_fields_init();
    g_phyrf_reset_state_ready = true;
}

phyrf_reset_state *phyrf_reset_state_get(phyrf_phy_ctx *phy)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return nullptr;
    if (!g_phyrf_reset_state_ready)
        phyrf_reset_state_init();
    return &g_phyrf_reset_state[phy->phy_id];
}

uint32_t phyrf_IsCalProfileBitSet(phyrf_phy_ctx *phy, uint32_t bit)
{
    const phyrf_reset_state *s = phyrf_reset_state_get(phy);
    if (s == nullptr || bit >= 32 || (s->cal_profile & (1u << bit)) == 0)
        return 0;
    /* Bit 0 also needs the PHY active in the current RF mode: its record
     * in the baseband's hardware-mode table, read in place (the check runs
     * on every transceiver command and sends no baseband command). */
    return bit != 0 || phyrf_HwModeIsPresent(hcaBbHwModeTable + phyrf_ModeIndex() * HCA_HW_MODE_BYTES) ? 1u : 0u;
}

uint32_t phy_cal_profile_mode(phyrf_phy_ctx *phy, uint32_t profile)
{
    const phyrf_reset_state *s = phyrf_reset_state_get(phy);
    if (s != nullptr && s->override_byte != 0)
        return 2;
    if (profile == 1 && platform_get_fw_mode() == PHYRF_HDS_FW_MODE_FTM)
        return 0;
    return profile;
}

void phyrf_calsm_configure(phyrf_phy_ctx *phy, uint32_t cal_mode, uint32_t profile)
{
    log_call(PHYRF_HDS_CALSM_CONFIGURE, cal_mode, profile);
    (void)phyrf_cal_SelectCalProfile(phy, profile, cal_mode, phyrf_cs_state_get()->cur_chan.flags);
}

void phyrf_cal_db_check(phyrf_phy_ctx *phy)
{
    (void)phy;
    log_call(PHYRF_HDS_CAL_DB_CHECK);
}

uint32_t phyrf_reset_BbResetCmd564(phyrf_phy_ctx *phy, uint32_t tx, uint32_t rx)
{
    log_call(PHYRF_HDS_BB_RESET_564, tx, rx);
    return phy != nullptr ? hcaBbCmd_reset_564(hcaPtrWord(phy), tx, rx) : 0u;
}

void phyrf_reset_ReapplyChannel(phyrf_phy_ctx *phy, uint16_t w0, uint16_t w1)
{
    (void)phy;
    log_call(PHYRF_HDS_REAPPLY_CHANNEL, w0, w1);
}

const phyrf_hds_log *phyrf_hds_log_get(void) { return &g_phyrf_hds_log; }

void phyrf_hds_log_append(uint32_t kind, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4)
{
    log_call(kind, a0, a1, a2, a3, a4);
}

void phyrf_hds_log_clear(void) { g_phyrf_hds_log.n = 0; }
