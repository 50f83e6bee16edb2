// The WHAL tests' radar blocks: a double of hcaBbDfsAlloc
// (tests/whal/phyrf_hca_bb_alloc_double.cpp, linked ahead of the PHY/RF
// layer's library) that hands out the baseband arena's blocks as the image
// does, or refuses the size a test names and counts the refusals.  Every
// test starts with none refused.
#pragma once

#include <cstdint>

/* The baseband refuses a block of exactly size bytes from now on, in this
 * test (0: none refused). */
void phyrf_hca_bb_refuse_size(uint32_t size);
/* The blocks refused so far in this test. */
uint32_t phyrf_hca_bb_refused(void);
