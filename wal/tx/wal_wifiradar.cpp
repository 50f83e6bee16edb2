/*
 * The WAL's side of the WiFi-radar calibration (wal_wifiradar.h).  A
 * training packet goes out on the PHY's pdev and comes back as its
 * transmit completion and the capture completion, both on the thread that
 * sent it, through a timer of that thread.
 */
#include "wal/wal_wifiradar.h"

#include "phy/phyrf_chan_switch.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

#define WAL_WR_LOG(...) WLAN_LOG(3u, 3u, __VA_ARGS__)

namespace {

// One timer and one MAC id serve all MACs, so at most one training packet waits for its
// completions at a time.
cmnos_timer g_pkt_timer;
bool g_timer_ready;
uint32_t g_pkt_mac;

const phyrf_wifiradar_ops k_ops = {
    wal_wifiradar_send_training_pkt,
    wal_wifiradar_cal_complete,
    wal_wifiradar_pdev_active,
};

void pkt_done(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    // arg is the MAC id given to cmnos_timer_setfn. The calibration sees the transmit completion
    // before the capture completion, both from one expiry.
    phyrf_sdbc_WiFiRadarCalEvent(arg, PHYRF_WR_EVENT_TX_COMPLETE);
    phyrf_sdbc_WiFiRadarCalEvent(arg, PHYRF_WR_EVENT_CAPTURE_COMPLETE);
}

// Gives null for a pdev without PHY as well, so callers need a single check.
wal_pdev *pdev_of(uint32_t mac_id)
{
    wal_pdev *pdev = wal_soc_get_pdev(mac_id);
    return pdev != nullptr && pdev->phy != nullptr ? pdev : nullptr;
}

}  // namespace

void wal_wifiradar_attach(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    // The table has static storage, so the pointer stays valid after the attach returns; attaching
    // another pdev registers the same table.
    phyrf_wifiradar_SetOps(&k_ops);
}

uint32_t wal_wifiradar_pdev_active(uint32_t mac_id) { return pdev_of(mac_id) != nullptr ? 1u : 0u; }

void wal_wifiradar_send_training_pkt(uint32_t mac_id, const phyrf_wr_training_pkt *pkt)
{
    // The packet is only checked for null; none of its fields are read here.
    if (pkt == nullptr || pdev_of(mac_id) == nullptr) {
        WAL_WR_LOG("wifiradar: no pdev for mac %d", mac_id);
        return;
    }
    // Nothing is armed on this path, so neither completion event follows.
    if (!cmnos_thread_has_timers(cmnos_thread_get_current()))
        return;
    if (!g_timer_ready) {
        cmnos_timer_init(&g_pkt_timer);
        g_timer_ready = true;
    }
    g_pkt_mac = mac_id;
    cmnos_timer_setfn(&g_pkt_timer, pkt_done, g_pkt_mac);
    (void)cmnos_timer_disarm(&g_pkt_timer);
    cmnos_timer_arm(&g_pkt_timer, WAL_WIFIRADAR_PKT_US, 0);
}

void wal_wifiradar_cal_complete(uint32_t mac_id, uint32_t result, uint32_t not_tx_gain)
{
    (void)not_tx_gain;
    const uint16_t freq1 = phyrf_cs_state_get()->cur_chan.band_center_freq1;
    // The request lives on this stack frame: wal_wifiradar_capture_request must copy whatever it
    // needs beyond the call.
    phyrf_wr_capture_req req{};
    const uint32_t have = phyrf_wifiradar_CalRequest(mac_id, freq1, &req);
    if (have != 0)
        wal_wifiradar_capture_request(mac_id, &req);
    WAL_WR_LOG("wifiradar: cal complete mac %d result %d capture request %d", mac_id, result, have);
}
