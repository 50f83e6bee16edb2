/*
 * The WiFi-radar context of the PHY/RF layer and its receive-gain search
 * (phyrf_wifiradar.h).  The start-up runs the context's initialisation;
 * the context holds nothing yet, so it does nothing.
 */
#include "phy/phyrf_wifiradar.h"

#include "phy/phyrf_modules.h"
#include "platform/log/wlan_log.h"

#define WR_LOG_MODULE 3u
#define WR_LOG_LEVEL 3u

void phyrf_wifiradar_Init(void) {}

void phyrf_wifiradar_RxSearchStart(phyrf_wr_rx_search *s)
{
    *s = phyrf_wr_rx_search{};
    s->low = PHYRF_WR_RX_GAIN_LOW;
    s->high = PHYRF_WR_RX_GAIN_HIGH;
    s->mid = PHYRF_WR_RX_GAIN_MID;
}

uint8_t phyrf_wifiradar_RxSearchGain(const phyrf_wr_rx_search *s, uint32_t iteration)
{
    return iteration == 0 ? s->low : iteration == 1 ? s->high : s->mid;
}

void phyrf_wifiradar_RxSearchStep(phyrf_wr_rx_search *s, uint32_t iteration, double variance, double target,
                                  uint32_t tx_chain, uint32_t chain)
{
    if (s->done)
        return;
    if (iteration == 0) {
        s->lowVar = variance;
        if (variance > target) {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: activating tx gain iterator since very strong signal");
            s->txIter = 1;
        }
        return;
    }
    if (iteration == 1) {
        s->highVar = variance;
        if (target > variance) {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: activating tx gain iterator since very weak signal");
            s->txIter = 1;
        }
        return;
    }
    s->midVar = variance;
    const double lvd = s->lowVar - target, hvd = s->highVar - target, mvd = s->midVar - target;
    if (mvd == 0) {
        s->done = 1;
        if (lvd == 0 && hvd == 0) {
            /* One below the lowest gain: the lowest gain itself at the
             * bottom of the range. */
            s->gain = s->low > 0 ? (uint8_t)(s->low - 1u) : 0u;
            s->calDone = 1;
        } else {
            WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar: case exception \n");
        }
        return;
    }
    if (mvd > 0) {
        s->high = s->mid;
        s->highVar = s->midVar;
    } else {
        s->low = s->mid;
        s->lowVar = s->midVar;
    }
    s->mid = (uint8_t)((s->low + s->high) / 2u);
    if (s->high - s->low != 1)
        return;
    const double l = s->lowVar - target, h = s->highVar - target;
    s->done = 1;
    if (l > 0 && h < 0) {
        s->gain = s->high;
        s->calDone = 1;
    } else if (l < 0 && h > 0) {
        s->gain = s->low;
        s->calDone = 1;
    } else {
        WLAN_LOG(WR_LOG_MODULE, WR_LOG_LEVEL, "wifiradar:case failed tx_chain%u,chainItr%u  \n", tx_chain, chain);
    }
}
