/*
 * The MAC's transmit bandwidth limit and the legacy PPDU duration.
 *
 * The 6 GHz bandwidth recipe of the transmit path sets the limit from the
 * status processing of a pdev; the readers (the recipe's own state log)
 * run on the same thread.  The duration is a pure function of the rate
 * code and the length, used by the bandwidth hand-off of a PPDU's status.
 * The limit is kept in the WHAL's soc state, per MAC, and written to the
 * MAC's bandwidth limit register: a level below the MAC's widest code
 * limits every PPDU to it, a wider level lifts the limit.
 */
#include "whal/whal_xmit_bw.h"

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "whal/whal_dev.h"

#define WHAL_XMIT_BW_MACS 3u
#define WHAL_LEGACY_PREAMBLE_US 20u
#define WHAL_LEGACY_SYMBOL_US 4u
#define WHAL_LEGACY_FIRST_CODE 8u
#define WHAL_LEGACY_6M_CODE 11u
#define WHAL_LEGACY_6M_MULT 1365u
#define WHAL_LEGACY_6M_SHIFT 12u
#define WHAL_LEGACY_LEN_EXTRA 3u

static uint8_t g_max_tx_bw[WHAL_XMIT_BW_MACS] = {WHAL_MAX_TX_BW_NONE, WHAL_MAX_TX_BW_NONE, WHAL_MAX_TX_BW_NONE};

/* Data bits per OFDM symbol of legacy rate codes 8 to 15 (48, 24, 12, 6,
 * 54, 36, 18 and 9 Mbit/s). */
static const uint16_t k_legacy_dbps[8] = {192, 96, 48, 24, 216, 144, 72, 36};

void whal_set_max_tx_bw(whal_dev *whal, uint32_t level)
{
    if (whal == nullptr || whal->mac_id >= WHAL_XMIT_BW_MACS || level > WHAL_MAX_TX_BW_NONE)
        return;
    g_max_tx_bw[whal->mac_id] = (uint8_t)level;
    if (whal->regs == 0)
        return;
    const uint32_t word = level < WHAL_MAX_TX_BW_CAP ? (level & MAC_TX_MAX_BW_CODE_MASK) | MAC_TX_MAX_BW_ON : 0u;
    hwio_write((uint32_t)whal->regs + MAC_TX_MAX_BW_OFF, word);
}

uint32_t whal_max_tx_bw_level(uint32_t mac_id)
{
    return mac_id < WHAL_XMIT_BW_MACS ? g_max_tx_bw[mac_id] : WHAL_MAX_TX_BW_NONE;
}

uint32_t whal_is_max_bw_restricted(uint32_t mac_id)
{
    return whal_max_tx_bw_level(mac_id) < WHAL_MAX_TX_BW_CAP ? 1u : 0u;
}

uint16_t whal_legacy_ppdu_duration(uint32_t rate_code, uint32_t length)
{
    rate_code &= 0xFu;
    length &= 0xFFFu;
    if (rate_code < WHAL_LEGACY_FIRST_CODE)
        return 0;
    uint32_t symbols;
    if (rate_code == WHAL_LEGACY_6M_CODE) {
        symbols = ((length + WHAL_LEGACY_LEN_EXTRA) * WHAL_LEGACY_6M_MULT) >> WHAL_LEGACY_6M_SHIFT;
    } else {
        const uint32_t dbps = k_legacy_dbps[rate_code - WHAL_LEGACY_FIRST_CODE];
        symbols = (8u * (length + WHAL_LEGACY_LEN_EXTRA) + dbps - 1u) / dbps;
    }
    return (uint16_t)(WHAL_LEGACY_PREAMBLE_US + WHAL_LEGACY_SYMBOL_US * symbols);
}
