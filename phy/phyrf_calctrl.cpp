/*
 * The calibration control: its set-up, run by the PHY/RF start-up, and
 * the evaluation of a software profile that the fast channel switch asks
 * for.
 *
 * The control keeps no per-PHY state of its own.  A profile's evaluation
 * reads the calibration word of the PHY's reset state (phyrf_hds.h): a
 * non-zero word means a calibration is due, which forbids the fast
 * variant of the profile.
 */
#include "phy/phyrf_calsm_comb.h"
#include "phy/phyrf_calsm_tables.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_reset.h"

/* The state machines' shared state starts here once: the cal DB shadow
 * tables (reloaded from a stored cal DB) and the combined calibration's
 * state. */
void phyrf_calctrl_Init(void)
{
    phyrf_calsm_ShadowReset();
    (void)phyrf_calsm_ShadowReload();
    phyrf_comb_reset();
}

uint32_t phyrf_cal_EvaluateProfile(phyrf_phy_ctx *phy, uint32_t profile)
{
    (void)profile;
    const phyrf_reset_state *s = phyrf_reset_state_get(phy);
    return s != nullptr && s->cal_word != 0 ? 1u : 0u;
}
