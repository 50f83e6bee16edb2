/*
 * The MAC's channel counters (see whal_cca.h).  The fifteen-counter read
 * and the channel-counter read freeze the counters (bit 1 of window
 * 0x178F0) around them; the five-counter read does not.
 */
#include "whal/whal_cca.h"

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

namespace {

#define WHAL_CCA_LOG_MODULE 12u
#define WHAL_CCA_LOG_INFO 2u

constexpr uint32_t CCA_INVALID = 0xFFFFFFFFu;
constexpr uint32_t CCA_TRIES = 5;
constexpr uint32_t CCA_RETRY_US = 20;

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
        *busy = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_BUSY_IDX]);
        if (*busy != CCA_INVALID)
            *prerx = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_PRERX_IDX]);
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
    (void)rd(whal, MAC_CCA_CLOCK_OFF);
    const uint32_t freeze = (uint32_t)whal->regs + MAC_CCA_FREEZE_OFF;
    hwio_write_masked(freeze, MAC_CCA_FREEZE_ON, MAC_CCA_FREEZE_ON);
    out[2] = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_BUSY_IDX]);
    out[4] = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_PRERX_IDX]);
    if (!busy_counters_settle(whal, &out[2], &out[4]))
        WLAN_LOG(
            WHAL_CCA_LOG_MODULE, WHAL_CCA_LOG_INFO, " whalGetCCACounters Counter are 0xFFFFFFFF, itr=%d", CCA_TRIES);
    for (uint32_t i = 0; i < WHAL_CCA_COUNTERS; i++)
        if (i != 2 && i != 4)
            out[i] = rd(whal, MAC_CCA_CNT_OFF[i]);
    hwio_write_masked(freeze, MAC_CCA_FREEZE_ON, 0);
    return 0;
}

uint32_t whalGetCCACounters(const whal_dev *whal, uint32_t *out)
{
    if (whal == nullptr || out == nullptr)
        return 3;
    out[4] = rd(whal, 0x17848);
    out[0] = rd(whal, 0x17834);
    out[1] = rd(whal, 0x17850);
    out[2] = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_BUSY_IDX]);
    uint32_t prerx = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_PRERX_IDX]);
    if (!busy_counters_settle(whal, &out[2], &prerx))
        WLAN_LOG(WHAL_CCA_LOG_MODULE, WHAL_CCA_LOG_INFO, " whalGetCCACounters Counter are 0xFFFFFFFF");
    out[3] = rd(whal, 0x17844);
    return 0;
}

uint32_t whal_get_cycle_tx_rx(const whal_dev *whal, uint32_t *cycle, uint32_t *tx, uint32_t *rx)
{
    if (whal == nullptr || cycle == nullptr || tx == nullptr || rx == nullptr)
        return 3;
    *cycle = rd(whal, MAC_CYCLE_CNT_OFF);
    *tx = rd(whal, MAC_TX_CNT_OFF);
    *rx = rd(whal, MAC_RX_CNT_OFF);
    return 0;
}

uint32_t whal_get_chan_counters(const whal_dev *whal, uint32_t out[WHAL_CHAN_COUNTERS])
{
    if (whal == nullptr || out == nullptr)
        return 3;
    const uint32_t freeze = (uint32_t)whal->regs + MAC_CCA_FREEZE_OFF;
    hwio_write_masked(freeze, MAC_CCA_FREEZE_ON, MAC_CCA_FREEZE_ON);
    uint32_t busy = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_BUSY_IDX]);
    uint32_t prerx = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_PRERX_IDX]);
    (void)busy_counters_settle(whal, &busy, &prerx);
    out[WHAL_CHAN_BUSY] = busy;
    out[WHAL_CHAN_CYCLE] = rd(whal, MAC_CYCLE_CNT_OFF);
    out[WHAL_CHAN_TX] = rd(whal, MAC_TX_CNT_OFF);
    out[WHAL_CHAN_RX] = rd(whal, MAC_RX_CNT_OFF);
    out[WHAL_CHAN_RX_BSS] = rd(whal, MAC_CCA_CNT_OFF[MAC_CCA_OWN_RX_IDX]);
    hwio_write_masked(freeze, MAC_CCA_FREEZE_ON, 0);
    return 0;
}

uint32_t whal_get_seg_busy(const whal_dev *whal, uint32_t seg)
{
    if (whal == nullptr || seg >= WHAL_SEG_BUSY_COUNTERS)
        return 0;
    return rd(whal, MAC_SEG_BUSY0_OFF + 4 * seg) & WHAL_SEG_BUSY_MASK;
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
    hwio_write((uint32_t)whal->regs + MAC_VDEV_AIRTIME_INDEX_OFF, vdev_idx);
    *cnt28 = rd(whal, MAC_VDEV_AIRTIME_CNT28_OFF) & WHAL_VDEV_AIRTIME_MASK28;
    const uint64_t lo = rd(whal, MAC_VDEV_AIRTIME_CNT36_LO_OFF);
    const uint64_t hi = rd(whal, MAC_VDEV_AIRTIME_CNT36_HI_OFF);
    *cnt36 = (lo | hi << 32) & WHAL_VDEV_AIRTIME_MASK36;
    return 0;
}
