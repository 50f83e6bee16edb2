/*
 * The PHY/RF layer's spectral scan operations (see phyrf_spectral.h).
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "phyrf_spectral"

#include "phy/phyrf_spectral.h"
#include "phy/phyrf_modules.h"

#include "phy/hca_HwComponent.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_crash.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_pcss.h"
#include "platform/log/wlan_log.h"
#include "types/wal_channel.h"

#define PHYRF_SPECTRAL_LOG_MODULE 12u
#define PHYRF_SPECTRAL_LOG_INFO 3u

namespace {

phyrf_spectral_rec g_rec[PHYRF_MAX_PHYS];

phyrf_spectral_rec *rec_of(const phyrf_phy_ctx *phy)
{
    return phy != nullptr ? phyrf_spectral_rec_get(phy->phy_id) : nullptr;
}

}  // namespace

phyrf_spectral_rec *phyrf_spectral_rec_get(uint32_t mac_id)
{
    return mac_id < PHYRF_MAX_PHYS ? &g_rec[mac_id] : nullptr;
}

void phyrf_spectral_enable(phyrf_phy_ctx *phy, uint32_t mode)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr || mode >= PHYRF_SPECTRAL_MODES)
        return;
    r->enabled |= 1u << mode;
    if (mode == 0)
        r->active = 1;
}

void phyrf_spectral_disable(phyrf_phy_ctx *phy, uint32_t mode)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr || mode >= PHYRF_SPECTRAL_MODES)
        return;
    r->enabled &= ~(1u << mode);
    if (mode == 0)
        r->active = 0;
}

void phyrf_spectral_trigger(phyrf_phy_ctx *phy, uint32_t mode)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr || mode >= PHYRF_SPECTRAL_MODES || !(r->enabled & (1u << mode)))
        return;
    r->running |= 1u << mode;
    if (mode == 0)
        phyrf_pcss_sscan_run(phy, 1);
}

void phyrf_spectral_stop(phyrf_phy_ctx *phy, uint32_t mode)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr || mode >= PHYRF_SPECTRAL_MODES)
        return;
    WLAN_LOG(PHYRF_SPECTRAL_LOG_MODULE, PHYRF_SPECTRAL_LOG_INFO, "SSCAN: Deactivating spectral scan ");
    r->running &= ~(1u << mode);
    if (mode == 0)
        phyrf_pcss_sscan_run(phy, 0);
}

uint32_t phyrf_spectral_is_running(phyrf_phy_ctx *phy, uint32_t mode)
{
    const phyrf_spectral_rec *r = rec_of(phy);
    return r != nullptr && mode < PHYRF_SPECTRAL_MODES && (r->running & (1u << mode)) ? 1u : 0u;
}

void phyrf_spectral_reset_all(void)
{
    for (phyrf_spectral_rec &r : g_rec)
        r = phyrf_spectral_rec{};
}

uint32_t hcaBbCmd_spectral_B0E(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t width_mhz, uint32_t det,
                               uint32_t puncture, uint32_t *start, uint32_t *end)
{
    (void)puncture;
    if (phy == nullptr || chan == nullptr || start == nullptr || end == nullptr || width_mhz == 0)
        return 0;
    const bool split = width_mhz >= 160;
    if (det > (split ? 1u : 0u))
        return 0;
    const bool seg80 = width_mhz == 165;
    const uint32_t span = split ? (seg80 ? 80u : width_mhz / 2u) : width_mhz;
    uint32_t center = chan->band_center_freq1;
    if (split && seg80)
        center = det == 0 ? chan->band_center_freq1 : chan->band_center_freq2;
    else if (split)
        center = det == 0 ? chan->band_center_freq1 - span / 2u : chan->band_center_freq1 + span / 2u;
    if (center < span / 2u)
        return 0;
    *start = center - span / 2u;
    *end = center + span / 2u;
    return 1;
}

void hcaBbCmd_spectral_B08(phyrf_phy_ctx *phy, const void *intr)
{
    (void)intr;
    uint32_t w = hcaPtrWord(phy);
    (void)hcaBbSend(0xB08, &w, 1);
}

void phyrf_spectral_ResetState(uint32_t phy_id)
{
    phyrf_spectral_rec *r = phyrf_spectral_rec_get(phy_id);
    if (r == nullptr)
        return;
    r->enabled &= ~1u;
    r->force_disabled = 0;
    r->configured = 0;
    r->active = 0;
}

void phyrf_spectral_RunConfigProfile(phyrf_phy_ctx *phy, uint32_t value, uint32_t kind)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr)
        return;
    r->configured = kind != 1 ? 1u : 0u;
    uint32_t block[4] = {value & 0xFFu};
    phyrf_adt_RunProfile(phy, kind == 1 ? PHYRF_SPECTRAL_PROFILE_CONFIG_K1 : PHYRF_SPECTRAL_PROFILE_CONFIG, block, 0);
}

void phyrf_spectral_Activate(phyrf_phy_ctx *phy, uint32_t value)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr)
        return;
    if (r->force_disabled != 0) {
        WLAN_LOG(PHYRF_SPECTRAL_LOG_MODULE,
                 PHYRF_SPECTRAL_LOG_INFO,
                 "SSCAN HDS ADT: Spectral scan is forceDisabled , skipping activation");
        return;
    }
    if (r->configured == 0)
        return;
    r->active = 1;
    uint32_t block[4] = {value};
    phyrf_adt_RunProfile(phy, PHYRF_SPECTRAL_PROFILE_ACTIVATE, block, 0);
    WLAN_LOG(PHYRF_SPECTRAL_LOG_MODULE, PHYRF_SPECTRAL_LOG_INFO, "SSCAN: Activating spectral scan ");
}

void phyrf_spectral_Deactivate(phyrf_phy_ctx *phy, uint32_t value)
{
    phyrf_spectral_rec *r = rec_of(phy);
    if (r == nullptr)
        return;
    r->active = 0;
    uint32_t block[4] = {value};
    phyrf_adt_RunProfile(phy, PHYRF_SPECTRAL_PROFILE_DEACTIVATE, block, 0);
    WLAN_LOG(PHYRF_SPECTRAL_LOG_MODULE, PHYRF_SPECTRAL_LOG_INFO, "SSCAN: Deactivating spectral scan ");
}

/* The module's initialisation, run by the PHY/RF start-up: nothing of the
 * module needs setting up here. */
void phyrf_spectral_Init(void) {}
