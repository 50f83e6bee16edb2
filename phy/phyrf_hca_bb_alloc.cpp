/*
 * The radar detector's blocks as the detector's attach asks for them (see
 * hca_HwComponentBb.h): the baseband's radar sub-component hands them out
 * of its arena (hcaBbDfsAlloc_run in phyrf_hca.cpp).  The call sits in a
 * file of its own so that a test can link its own ahead of the PHY/RF
 * layer's library.
 */
#include "phy/hca_HwComponentBb.h"

uint32_t hcaBbDfsAlloc(uint32_t size) { return hcaBbDfsAlloc_run(size); }
