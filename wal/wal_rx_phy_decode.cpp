/*
 * The PHY decode of a received PPDU.  See wal_rx_phy_decode.h.
 */
#include "wal/wal_rx_phy_decode.h"

#include "wal/wal_rx_status.h"

void wal_rc_rx_rate_decode(wal_pdev *pdev, wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec)
{
    (void)pdev, (void)users;
    if (rec == nullptr)
        return;
    rec->rate_kbps = WAL_RX_RATE_DEFAULT_KBPS;
    /* rssi_pad is 0x80 once the walk took a tag-100 TLV */
    if (rec->rssi_pad != 0x80u)
        rec->reception_type = WAL_RX_RECEPTION_TYPE_NO_RSSI;
}
