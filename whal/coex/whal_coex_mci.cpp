/*
 * The coexistence hardware's view of the WLAN channel (see
 * whal_coex_mci.h): every call keeps its arguments in one record.
 */
#include "whal/whal_coex_mci.h"
#include "whal/whal_coex_mci_testing.h"

#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"

#define WHAL_COEX_LOG_MODULE 5u
#define WHAL_COEX_LOG_INFO 2u

namespace {

whal_coex_hw_rec g_hw = {{}, {}, 0, {}, {}, {}, 0xFFu, 0, 0, 0, 0};

}  // namespace

const whal_coex_hw_rec *whal_coex_hw_get(void) { return &g_hw; }

void whal_coex_hw_reset(void)
{
    g_hw = whal_coex_hw_rec{};
    g_hw.band = 0xFFu;
}

void whal_coex_set_wlan_range(uint32_t code, uint32_t low, uint32_t high)
{
    if (code >= WHAL_COEX_RANGE_CODES)
        return;
    g_hw.range_low[code] = (uint16_t)(low & WHAL_COEX_FIELD12);
    g_hw.range_high[code] = (uint16_t)(high & WHAL_COEX_FIELD12);
    g_hw.range_writes++;
}

void whal_coex_set_channel(uint32_t chan)
{
    g_hw.coex_chan[0] = chan;
    g_hw.coex_chan[1] = chan;
}

void whal_coex_mci_prio_set(uint32_t i, uint8_t value)
{
    if (i < 4)
        g_hw.mci_prio[i] = value;
}

void whal_coex_slot_enable(uint32_t slot)
{
    if (slot > 1)
        return;
    g_hw.slot_enable[slot][0] = 1;
    g_hw.slot_enable[slot][1] = 1;
}

void whal_mci_set_coex_band(uint32_t band)
{
    g_hw.band = band;
    g_hw.band_calls++;
    whal_coex_cfg *cfg = whal_coex_cfg_get();
    if (cfg == nullptr || band == cfg->wlan1_band)
        return;
    WLAN_LOG(WHAL_COEX_LOG_MODULE, WHAL_COEX_LOG_INFO, "BTCOEX_DBG_MCI_2: Coex Band setting. WLAN1(%d)\n", band);
    cfg->wlan1_band = (uint8_t)band;
    cfg->coex_band = WHAL_COEX_BAND_UNKNOWN;
}

void whal_mci_set_coex_cfg(uint32_t cfg, uint32_t kind)
{
    g_hw.cfg = cfg;
    g_hw.cfg_kind = kind;
    g_hw.cfg_calls++;
}
