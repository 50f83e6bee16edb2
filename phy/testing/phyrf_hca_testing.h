/*
 * Test seams of the hardware components: the baseband's block allocation
 * for the radar detector and the objects' reset.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_hca.h"

/* Bytes the baseband has handed out. */
uint32_t phyrf_hca_bb_used(void);

/* Puts the component objects back as the PHY/RF attach leaves them: the
 * radar blocks forgotten, the objects released and created
 * afresh by the creation walk. */
void phyrf_hca_reset(void);
