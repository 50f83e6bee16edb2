/*
 * Adaptive noise immunity.  The pdev attach enables it on "WLAN BE" unless
 * the firmware runs the factory test (mode 1).  It keeps the switch and
 * the host's periods, setting byte and OFDM level per PHY; nothing polls
 * or adapts the level.
 */
#include "phy/phyrf_ani.h"
#include "phy/phyrf_modules.h"

#include "phy/phyrf_ctx.h"

static uint32_t phyrf_ani_on;

void phyrf_ani_Enable(phyrf_phy_ctx *phy, uint32_t on)
{
    (void)phy;
    phyrf_ani_on = on != 0 ? 1u : 0u;
}

uint32_t phyrf_ani_enabled(void)
{
    return phyrf_ani_on;
}

static phyrf_ani_settings phyrf_ani_set[PHYRF_MAX_PHYS];

static phyrf_ani_settings *ani_settings_of(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? &phyrf_ani_set[phy->phy_id] : nullptr;
}

void phyrf_ani_set_listen_period(phyrf_phy_ctx *phy, uint32_t period)
{
    if (phyrf_ani_settings *a = ani_settings_of(phy))
        a->listen_period = period;
}

void phyrf_ani_set_poll_period(phyrf_phy_ctx *phy, uint32_t period)
{
    if (phyrf_ani_settings *a = ani_settings_of(phy))
        a->poll_period = period;
}

void phyrf_ani_set_cfg(phyrf_phy_ctx *phy, uint8_t cfg)
{
    if (phyrf_ani_settings *a = ani_settings_of(phy))
        a->cfg = cfg;
}

const phyrf_ani_settings *phyrf_ani_settings_get(phyrf_phy_ctx *phy) { return ani_settings_of(phy); }

static uint32_t phyrf_ani_ofdm_level[PHYRF_MAX_PHYS];

uint32_t phyrf_ani_GetOfdmLevel(phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? phyrf_ani_ofdm_level[phy->phy_id] : 0u;
}

void phyrf_ani_SetOfdmLevel(phyrf_phy_ctx *phy, uint32_t level)
{
    if (phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS)
        phyrf_ani_ofdm_level[phy->phy_id] = level;
}

/* The module's initialisation, run by the PHY/RF start-up: nothing of the
 * module needs setting up here. */
void phyrf_ani_Init(void) {}

static phyrf_ani_hw phyrf_ani_hw_rec[PHYRF_MAX_PHYS];
uint32_t phyrf_ani_option_word;

phyrf_ani_hw *phyrf_ani_hw_get(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &phyrf_ani_hw_rec[phy_id] : nullptr;
}

void phyrf_ani_hw_reset(uint32_t maxGain)
{
    constexpr uint32_t k_threshold = 20, k_saturation = 2, k_holdoff = 2, k_holdoff_max = 10, k_gain_span = 10;
    constexpr uint8_t k_max_ed_cca = 0x7F;
    phyrf_ani_option_word = 0;
    for (phyrf_ani_hw &r : phyrf_ani_hw_rec) {
        r = phyrf_ani_hw{};
        r.maxEdCca = k_max_ed_cca;
        r.sdThreshold = k_threshold;
        r.sdSaturation = k_saturation;
        r.sdHoldoffStart = k_holdoff;
        r.sdHoldoff = k_holdoff;
        r.sdHoldoffMax = k_holdoff_max;
        r.gainCeil = maxGain;
        r.gainFloor = maxGain > k_gain_span ? maxGain - k_gain_span : 0u;
        r.gainLimit = maxGain > r.gainFloor ? maxGain - 1u : maxGain;
    }
}
