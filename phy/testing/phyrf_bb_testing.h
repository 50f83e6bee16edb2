/*
 * Test seam of the baseband commands: the reset of the per-peer PHY values
 * the layer set (the frames the baseband receives are in its journal,
 * hca_testing.h).
 */
#pragma once

/* The per-peer PHY values back to 0, as at start. */
void phyrf_bb_peer_param_reset(void);
