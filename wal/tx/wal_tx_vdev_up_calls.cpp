/*
 * The entries of the vdev up's and stop's transmit calls (see wal_tx.h):
 * the OMI configuration and the MU-EDCA switch hand every call on to
 * their work (wal_tx.cpp); the wifi-radar module is not in this image, so
 * its notice goes nowhere.  They sit in a file of their own so that a
 * test can link its own entries ahead of the WAL's library.
 */
#include "wal/wal_tx.h"

void wal_tx_omi_config(wal_peer *peer, wal_pdev *pdev, uint32_t kind, uint32_t a, uint32_t b)
{
    wal_tx_omi_set(peer, pdev, kind, a, b);
}

void wal_tx_wmm_param_enable(wal_pdev *pdev, uint32_t on) { wal_tx_wmm_param_apply(pdev, on); }

void wal_vdev_wifiradar_notify(wal_pdev *pdev, uint32_t up) { (void)pdev, (void)up; }
