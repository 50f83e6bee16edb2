/*
 * The MAC's channel counters (see whal_cca.h).  The fifteen-counter read
 * freezes the counters (bit 1 of window 0x178F0) around it; the
 * five-counter read does not.
 */
#include "whal/whal_cca.h"

#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

namespace {

#define WHAL_CCA_LOG_MODULE 12u
#define WHAL_CCA_LOG_INFO 2u

/* The window register of each CCA counter, in record order. */
constexpr uint32_t k_cca_reg[WHAL_CCA_COUNTERS] = {0x17834,
                                                   0x17850,
                                                   0x1782C,
                                                   0x17848,
                                                   0x17830,
                                                   0x17838,
                                                   0x1783C,
                                                   0x17840,
                                                   0x17844,
                                                   0x1526C,
                                                   0x15270,
                                                   0x15274,
                                                   0x1784C,
                                                   0xC2C4,
                                                   0xC2C8};
constexpr uint32_t R_CCA_BUSY = 0x1782C;  /* counter 2 */
constexpr uint32_t R_CCA_PRERX = 0x17830; /* counter 4 */
constexpr uint32_t R_CCA_CLOCK = 0x1764C;
constexpr uint32_t R_CCA_FREEZE = 0x178F0; /* bit 1 freezes the counters */
constexpr uint32_t CCA_INVALID = 0xFFFFFFFFu;
constexpr uint32_t CCA_TRIES = 5;
constexpr uint32_t CCA_RETRY_US = 20;
constexpr uint32_t R_CYCLE = 0x1D040u;
constexpr uint32_t R_TX = 0x1D044u;
constexpr uint32_t R_RX = 0x1D048u;
constexpr uint32_t R_SEG_BUSY0 = 0x1D080u;
constexpr uint32_t R_VDEV_AIRTIME_INDEX = 0x1D0E0u;
constexpr uint32_t R_VDEV_AIRTIME_28 = 0x1D0E4u;
constexpr uint32_t R_VDEV_AIRTIME_36_LO = 0x1D0E8u;
constexpr uint32_t R_VDEV_AIRTIME_36_HI = 0x1D0ECu;

uint32_t rd(const whal_dev *whal, uint32_t off) { return hwio_read((uint32_t)whal->regs + off); }

/* With the handle's counter check on, re-reads the two busy counters while
 * either reads all ones, 20 us apart, up to five times; true when they came
 * good (or were never checked). */
bool busy_counters_settle(const whal_dev *whal, uint32_t *busy, uint32_t *prerx)
{
    if (whal->cca_check == 0 || (*busy != CCA_INVALID && *prerx != CCA_INVALID))
        return true;
    for (uint32_t i = 0; i < CCA_TRIES; i++) {
        kora_busywait_us(CCA_RETRY_US);
        *busy = rd(whal, R_CCA_BUSY);
        if (*busy != CCA_INVALID)
            *prerx = rd(whal, R_CCA_PRERX);
        if (*busy != CCA_INVALID && *prerx != CCA_INVALID)
            return true;
    }
    return false;
}

}  // namespace

uint32_t whalGetCCACounters_itr(const whal_dev *whal, uint32_t *out)
{
    if (whal == nullptr || out == nullptr)
        return 3;
    (void)rd(whal, R_CCA_CLOCK);
    const uint32_t freeze = (uint32_t)whal->regs + R_CCA_FREEZE;
    hwio_write_masked(freeze, 1u << 1, 1u << 1);
    out[2] = rd(whal, R_CCA_BUSY);
    out[4] = rd(whal, R_CCA_PRERX);
    if (!busy_counters_settle(whal, &out[2], &out[4]))
        WLAN_LOG(
            WHAL_CCA_LOG_MODULE, WHAL_CCA_LOG_INFO, " whalGetCCACounters Counter are 0xFFFFFFFF, itr=%d", CCA_TRIES);
    for (uint32_t i = 0; i < WHAL_CCA_COUNTERS; i++)
        if (i != 2 && i != 4)
            out[i] = rd(whal, k_cca_reg[i]);
    hwio_write_masked(freeze, 1u << 1, 0);
    return 0;
}

uint32_t whalGetCCACounters(const whal_dev *whal, uint32_t *out)
{
    if (whal == nullptr || out == nullptr)
        return 3;
    out[4] = rd(whal, 0x17848);
    out[0] = rd(whal, 0x17834);
    out[1] = rd(whal, 0x17850);
    out[2] = rd(whal, R_CCA_BUSY);
    uint32_t prerx = rd(whal, R_CCA_PRERX);
    if (!busy_counters_settle(whal, &out[2], &prerx))
        WLAN_LOG(WHAL_CCA_LOG_MODULE, WHAL_CCA_LOG_INFO, " whalGetCCACounters Counter are 0xFFFFFFFF");
    out[3] = rd(whal, 0x17844);
    return 0;
}

uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx)
{
    if (whal == nullptr || cycle == nullptr || tx == nullptr || rx == nullptr)
        return 3;
    *cycle = rd(whal, R_CYCLE);
    *tx = rd(whal, R_TX);
    *rx = rd(whal, R_RX);
    return 0;
}

uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg)
{
    if (whal == nullptr || seg >= WHAL_SEG_BUSY_COUNTERS)
        return 0;
    return rd(whal, R_SEG_BUSY0 + 4 * seg) & WHAL_SEG_BUSY_MASK;
}

/* ---- channel mitigations ---------------------------------------------------------------- */

static whal_pre_rx_entry g_whal_pre_rx[WHAL_PRE_RX_MACS][WHAL_PRE_RX_ENTRIES];
uint32_t g_whal_pre_rx_entry_mask;
static whal_chan_mitig g_whal_mitig[WHAL_PRE_RX_MACS];

whal_pre_rx_entry *whal_pre_rx_table(uint32_t mac_id)
{
    return mac_id < WHAL_PRE_RX_MACS ? g_whal_pre_rx[mac_id] : nullptr;
}

uint32_t whal_set_pre_rx_bkoff(const whal_dev *whal, uint32_t on)
{
    if (whal == nullptr || whal->mac_id >= WHAL_PRE_RX_MACS)
        return 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < WHAL_PRE_RX_ENTRIES; i++) {
        whal_pre_rx_entry *e = &g_whal_pre_rx[whal->mac_id][i];
        if (!e->enabled && !((g_whal_pre_rx_entry_mask >> i) & 1u))
            continue;
        e->ctrl = (e->ctrl & ~1u) | (on & 1u);
        hwio_write((uint32_t)whal->regs + WHAL_PRE_RX_REG0 + 4 * i, e->ctrl | e->base);
        written = 1;
    }
    return written;
}

whal_chan_mitig *whal_chan_mitig_of(uint32_t mac_id)
{
    return mac_id < WHAL_PRE_RX_MACS ? &g_whal_mitig[mac_id] : nullptr;
}

void whal_update_mac_counters(const whal_dev *whal)
{
    if (whal != nullptr && whal->mac_id < WHAL_PRE_RX_MACS)
        g_whal_mitig[whal->mac_id].counter_updates++;
}

void whal_set_chan_bw(const whal_dev *whal, uint32_t bw_code)
{
    if (whal == nullptr || whal->mac_id >= WHAL_PRE_RX_MACS)
        return;
    g_whal_mitig[whal->mac_id].bw_code = bw_code;
    g_whal_mitig[whal->mac_id].bw_calls++;
}

void whal_set_ack_blk(const whal_dev *whal, uint32_t on)
{
    if (whal == nullptr || whal->mac_id >= WHAL_PRE_RX_MACS)
        return;
    g_whal_mitig[whal->mac_id].ack_blk = on;
    g_whal_mitig[whal->mac_id].ack_calls++;
}

uint32_t whal_vdev_airtime_read(const whal_dev *whal, uint32_t vdev_idx, uint32_t *cnt28, uint64_t *cnt36)
{
    if (whal == nullptr || cnt28 == nullptr || cnt36 == nullptr)
        return 3;
    hwio_write((uint32_t)whal->regs + R_VDEV_AIRTIME_INDEX, vdev_idx);
    *cnt28 = rd(whal, R_VDEV_AIRTIME_28) & WHAL_VDEV_AIRTIME_MASK28;
    const uint64_t lo = rd(whal, R_VDEV_AIRTIME_36_LO);
    const uint64_t hi = rd(whal, R_VDEV_AIRTIME_36_HI);
    *cnt36 = (lo | hi << 32) & WHAL_VDEV_AIRTIME_MASK36;
    return 0;
}
