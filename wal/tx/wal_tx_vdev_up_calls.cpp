/*
 * The entries of the vdev start's, up's and stop's transmit calls (see
 * wal_tx.h): the connection pause's release, the non-data rate, the OMI
 * configuration and the MU-EDCA switch hand every call on to their work
 * (wal_tx.cpp, the connection pause); the wifi-radar notice goes to the
 * calibration of the pdev's PHY.  They sit in a file of their own so that a
 * test can link its own entries ahead of the WAL's library.
 */
#include "wal/wal_connection_pause.h"
#include "wal/wal_tx.h"

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_wifiradar.h"
#include "wal/wal_pdev.h"

void wal_connection_unpause_all(wal_vdev *vdev) { wal_tx_pause_vdev_reset_post(vdev); }

void wal_vdev_set_non_data_rc_pdg_notify(wal_vdev *vdev, uint32_t rate) { wal_vdev_non_data_rc_store(vdev, rate); }

void wal_tx_omi_config(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b)
{
    wal_tx_omi_set(peer, pdev, kind, a, b);
}

void wal_tx_wmm_param_enable(wal_pdev *pdev, uint32_t on) { wal_tx_wmm_param_apply(pdev, on); }

void wal_vdev_wifiradar_notify(wal_pdev *pdev, uint32_t up)
{
    if (pdev != nullptr && pdev->phy != nullptr)
        phyrf_sdbc_WiFiRadarVdevNotify(pdev->phy->phy_id, up);
}
