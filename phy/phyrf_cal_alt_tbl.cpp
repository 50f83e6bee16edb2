/*
 * The release of a home channel's alternate calibration-table index, as
 * the WAL's home-channel history calls it (see phyrf_caldb.h).  No
 * calibration-table bookkeeping of home channels is kept yet.  It sits in
 * a file of its own so that a test can link its own ahead of the PHY/RF
 * layer's library.
 */
#include "phy/phyrf_caldb.h"

void phyrf_cal_ReleaseAltTblIdx(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t flag)
{
    (void)phy, (void)chan, (void)flag;
}
