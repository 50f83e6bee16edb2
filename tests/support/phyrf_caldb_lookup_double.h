// The PHY tests' cal DB look-ups: a double of the final case, the ADC,
// DAC and combined-calibration entries' look-up and the fast-channel-switch
// validity
// (tests/phy/phyrf_caldb_lookup_double.cpp, linked ahead of the PHY/RF
// layer's library).  As the image's, the final case is 1 and the entries
// are the cal DB's; a test may name another final case or hide the
// entries, and the double keeps each validity given.  Every test starts
// with final case 1, nothing hidden and no validity kept.
#pragma once

#include <cstdint>
#include <vector>

/* The final case every calibration gets from now on, in this test. */
void phyrf_caldb_final_case_set(uint32_t fc);
/* Non-zero: the entries' look-up finds none, in this test. */
void phyrf_caldb_entries_hide(uint32_t hide);
/* The fast-channel-switch validities given so far in this test. */
const std::vector<uint8_t> &phyrf_caldb_fcs_valids(void);
