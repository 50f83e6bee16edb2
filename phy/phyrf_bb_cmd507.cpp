/*
 * The reset interface's 0x507 group as the PHY reset and the MAC's
 * transmit-control setter call it (see phyrf_bb.h).  No baseband command
 * processing receives the group yet.  It sits in a file of its own so that
 * a test can link its own ahead of the PHY/RF layer's library.
 */
#include "phy/phyrf_bb.h"

void hcaBbCmdSel_reset_507(phyrf_phy_ctx *phy, uint32_t value, uint32_t kind) { (void)phy, (void)value, (void)kind; }
