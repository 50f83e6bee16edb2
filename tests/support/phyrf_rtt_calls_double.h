// The WHAL tests' transceiver delay query and CFR enable of the PHY/RF
// layer: a double of phy/phyrf_rtt_calls.cpp (tests/whal/phyrf_rtt_calls_double.cpp,
// linked ahead of the PHY/RF layer) that keeps what they were given, lets
// a test make the delay query answer, and runs the CFR profile as the
// image's does.  Every test starts with the record cleared and a query
// that does not answer, as the image's.
#pragma once

#include <cstdint>

struct phyrf_rtt_calls_rec {
    uint32_t delay_queries;
    /* the last query's */
    uint8_t delay_args[14];
    uint32_t delay_direction;
    uint32_t cfr_enables;
    uint8_t cfr_record[16]; /* the last enable's record */
};
const phyrf_rtt_calls_rec *phyrf_rtt_calls_get(void);
/* The answer of the next delay queries: ok 0 means they do not answer. */
void phyrf_trx_delay_answer_set(uint32_t ok, int32_t delay);
