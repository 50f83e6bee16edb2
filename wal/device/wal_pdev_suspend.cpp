/*
 * Suspend and resume of a pdev (wal_pdev_suspend.h).
 */
#include "wal/wal_pdev_suspend.h"

#include <cstring>

#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_beacon.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"

// Both transitions are gated by the pdev's suspend_req flag, so a repeated request returns before
// it touches any hardware. Suspend raises the flag, publishes the event, pauses transmission and
// then flushes the hardware, with the results of the transmit abort and the receive suspend
// deciding whether a reset follows. Resume restarts reception and transmission before it clears
// the flag and publishes. Each transition re-applies the stations' beacon-timer sleep on its way
// and sets the PHY power mode last.
#define WAL_SUSP_LOG_MODULE 5u
#define WAL_SUSP_LOG_INFO 3u

/* The factory-test firmware mode suspends a pdev whose MAC is idle too. */
#define WAL_SUSP_FW_MODE_FTM 1u
/* Reset flags of the repair reset: receive left running (10) or not (2). */
#define WAL_SUSP_RESET_FLAGS 2u
#define WAL_SUSP_RESET_FLAGS_RX_UP 10u

namespace {

// The record is zeroed first, so payload bytes beyond the two words read 0. req fills payload
// bytes 0-3 and last bytes 4-7.
void publish(wal_pdev *pdev, uint32_t req, uint32_t last)
{
    wal_pdev_event e;
    memset(&e, 0, sizeof(e));
    e.spare = pdev->mac_id;
    memcpy(e.payload, &req, 4);
    memcpy(e.payload + 4, &last, 4);
    wal_pdev_notify_event(pdev, &e, WAL_PDEV_EVT_SUSPEND);
}

}  // namespace

void wal_pdev_refresh_bt_contexts(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->vdev_table == nullptr)
        return;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = static_cast<wal_vdev *>(pdev->vdev_table[i]);
        if (v == nullptr || v->vdev_type != WAL_VDEV_TYPE_STA)
            continue;
        const wal_sta_bt_cfg *cfg = wal_sta_bt_sleep_config_last(v);
        if (cfg == nullptr)
            continue;
        // The copy keeps the argument intact even if the call rewrites the record that cfg points
        // to.
        const wal_sta_bt_cfg again = *cfg;
        (void)wal_sta_bt_sleep_config(v, &again);
    }
}

uint32_t wal_pdev_suspend_req(wal_pdev *pdev, uint32_t arg1, uint32_t req, uint32_t reason)
{
    (void)arg1;
    if (pdev == nullptr)
        return 0;
    WLAN_LOG(WAL_SUSP_LOG_MODULE,
             WAL_SUSP_LOG_INFO,
             "WAL_PDEV_SUSPEND_REQ req = %d, reason %d, is_pdev_pause = %d, force_sync = %d, resume_inline = %d "
             "pdev_state = %d ",
             req,
             reason,
             pdev->suspend_req,
             1u,
             0u,
             pdev->mac_active);
    if (pdev->suspend_req != 0)
        return 0;
    // This return leaves suspend_req at 0, so a later resume request finds nothing to undo.
    if (platform_get_fw_mode() != WAL_SUSP_FW_MODE_FTM && pdev->mac_active == 0)
        return 0;
    pdev->suspend_req = 1;
    // The mask keeps the reason within 0 to 255, so it cannot be mistaken for the 256 that marks a
    // resume.
    publish(pdev, req, reason & 0xFFu);

    // The pause must precede the abort: the queues are started again below, and the pause is what
    // then holds new traffic back.
    wal_pdev_tx_pause_req_send(pdev, WAL_PDEV_SUSPEND_PAUSE_MODULE);
    wal_pdev_refresh_bt_contexts(pdev);

    /* Stop the hardware queues and reception to flush them; repair what
     * would not stop with a reset. */
    const uint32_t tx_status = wal_tx_abort(pdev, WAL_PDEV_SUSPEND_MODULE);
    const uint32_t rx_status = wal_rx_suspend(pdev, WAL_PDEV_SUSPEND_MODULE, 1);
    const uint32_t chan_flag = pdev->chan_change_flag;
    // A receive path that was not running needs no repair by itself; the transmit result then
    // decides in the next branch.
    if (rx_status != WAL_RX_SUSPEND_OK && rx_status != WAL_RX_SUSPEND_NOT_RUNNING) {
        const uint32_t cause =
            rx_status == WAL_RX_SUSPEND_PHY_OFF_FAIL ? WAL_PDEV_SUSPEND_RESET_CAUSE_PHY : WAL_PDEV_SUSPEND_RESET_CAUSE;
        (void)wal_dev_reset_hw(
            pdev->whal, nullptr, chan_flag, WAL_SUSP_RESET_FLAGS, cause, WAL_PDEV_SUSPEND_RESET_REASON);
    } else if (tx_status == 0) {
        // A transmit status of 0 is handled as a failed abort. The flag that leaves reception up
        // is passed only if reception was running and has just been suspended.
        const uint32_t flags = rx_status == WAL_RX_SUSPEND_OK ? WAL_SUSP_RESET_FLAGS_RX_UP : WAL_SUSP_RESET_FLAGS;
        (void)wal_dev_reset_hw(
            pdev->whal, nullptr, chan_flag, flags, WAL_PDEV_SUSPEND_RESET_CAUSE, WAL_PDEV_SUSPEND_RESET_REASON);
    }
    /* The hardware queues run again; the pause holds the traffic. */
    (void)wal_tx_abort_resume(pdev, 0, WAL_PDEV_SUSPEND_MODULE);
    phyrf_reset_SetPowerMode(pdev->phy, PHYRF_POWER_MODE_LOW);
    return 0;
}

uint32_t wal_pdev_resume_req(wal_pdev *pdev, uint32_t req)
{
    if (pdev == nullptr)
        return 0;
    WLAN_LOG(WAL_SUSP_LOG_MODULE,
             WAL_SUSP_LOG_INFO,
             "WAL_PDEV_RESUME_REQ req = %d, is_pdev_pause = %d pdev_state = %d ",
             req,
             pdev->suspend_req,
             pdev->mac_active);
    if (pdev->suspend_req == 0)
        return 0;
    (void)wal_rx_resume(pdev, WAL_PDEV_SUSPEND_MODULE, 0);
    (void)wal_tx_ctrl_msg_send(pdev);
    wal_pdev_tx_unpause_req_send(pdev, WAL_PDEV_SUSPEND_PAUSE_MODULE);
    wal_pdev_refresh_bt_contexts(pdev);
    // The flag falls before the event goes out, so a handler that reads it sees a running pdev.
    pdev->suspend_req = 0;
    publish(pdev, req, WAL_PDEV_SUSPEND_EVT_RESUMED);
    phyrf_reset_SetPowerMode(pdev->phy, PHYRF_POWER_MODE_NORMAL);
    return 0;
}
