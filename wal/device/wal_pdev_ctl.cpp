/*
 * The host's CTL block push through the WAL device.
 */
#include "wal/wal_pdev_ctl.h"

#include "phy/ctl/phyrf_ctl.h"
#include "phy/hca_HwComponent_api.h"
#include "wal/wal_pdev.h"

/* The transceiver's board-data command of kind 1: SetCtlTable. */
#define WAL_CTL_TRX_KIND_SET_CTL_TABLE 1u

uint32_t wal_pdev_ctl_blob_push(wal_pdev *pdev, const uint8_t *frag, uint32_t len)
{
    const uint32_t handle = pdev != nullptr ? hcaPtrWord(pdev->phy) : 0u;
    (void)hcaTrxCmdSel_11607(handle, len, hcaPtrWord(frag), WAL_CTL_TRX_KIND_SET_CTL_TABLE);
    return phyrf_ctl_engine_get()->push_state;
}
