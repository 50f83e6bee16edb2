/*
 * AFC transmit control of a pdev.
 *
 * The WLAN layer's channel handling, the pdev channel change and the
 * PHY/RF layer's AFC code suspend a pdev's transmission while it has no
 * valid power grant and resume it afterwards.  Suspend and resume are
 * idempotent: the pdev is either running or suspended, and only the
 * change between the two aborts or resumes the hardware queues (under
 * module 23, so the DFS suspension of module 13 stays separate).  A failed
 * abort resets the MAC and the pdev counts as suspended all the same: the
 * reset leaves nothing in the queues to transmit.
 *
 * The callers run on the pdev's control threads one at a time; the state
 * is not locked.
 */
#include "wal/wal_afc.h"

#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx.h"

#define WAL_AFC_LOG_MODULE 5u
#define WAL_AFC_LOG_INFO 3u

struct wal_afc_state {
    uint32_t tx_suspended;
    uint32_t abort_failures;
};
static wal_afc_state g_afc[WAL_SOC_MAX_PDEVS];

static wal_afc_state *afc_of(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < WAL_SOC_MAX_PDEVS ? &g_afc[pdev->mac_id] : nullptr;
}

void wal_afc_tx_suspend(wal_pdev *pdev)
{
    wal_afc_state *a = afc_of(pdev);
    if (a == nullptr || a->tx_suspended != 0)
        return;
    if (wal_tx_abort(pdev, WAL_AFC_TX_MODULE) == 0) {
        a->abort_failures++;
        (void)wal_dev_reset_hw(pdev->whal,
                               nullptr,
                               pdev->chan_change_flag,
                               WAL_AFC_ABORT_RESET_FLAG,
                               WAL_AFC_ABORT_RESET_REASON,
                               WAL_AFC_ABORT_RESET_REASON);
    }
    a->tx_suspended = 1;
    WLAN_LOG(WAL_AFC_LOG_MODULE, WAL_AFC_LOG_INFO, "AFC TX suspend Status=%d", a->tx_suspended);
}

void wal_afc_tx_resume(wal_pdev *pdev)
{
    wal_afc_state *a = afc_of(pdev);
    if (a == nullptr || a->tx_suspended == 0)
        return;
    (void)wal_tx_abort_resume(pdev, 1, WAL_AFC_TX_MODULE);
    a->tx_suspended = 0;
    WLAN_LOG(WAL_AFC_LOG_MODULE, WAL_AFC_LOG_INFO, "AFC TX resume Status=%d", a->tx_suspended);
}

uint32_t wal_afc_tx_suspended(const wal_pdev *pdev)
{
    const wal_afc_state *a = afc_of(pdev);
    return a != nullptr ? a->tx_suspended : 0u;
}

uint32_t wal_afc_abort_failures(const wal_pdev *pdev)
{
    const wal_afc_state *a = afc_of(pdev);
    return a != nullptr ? a->abort_failures : 0u;
}
