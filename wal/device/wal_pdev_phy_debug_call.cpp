/*
 * The PHY's entries of a debug request and a debug write the router took
 * (see wal_pdev_phy.h): this image's PHY has no debug operations, so they
 * do nothing.  They sit in a file of their own so that a test can link its
 * own entries ahead of the WAL's library.
 */
#include "wal/wal_pdev_phy.h"

void wal_pdev_phy_debug_req_hand(wal_pdev *pdev, uint32_t kind, const uint32_t *words, uint32_t n)
{
    (void)pdev, (void)kind, (void)words, (void)n;
}

void wal_pdev_phy_debug_write_hand(wal_pdev *pdev, const uint8_t *data, uint32_t limit, uint32_t length)
{
    (void)pdev, (void)data, (void)limit, (void)length;
}
