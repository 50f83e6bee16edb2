// The WHAL tests' transceiver delay query and CFR enable (see
// tests/support/phyrf_rtt_calls_double.h).
#include "tests/support/phyrf_rtt_calls_double.h"

#include <gtest/gtest.h>

#include <cstring>

#include "phy/phyrf_crash.h"
#include "phy/phyrf_rtt.h"

namespace {

// The counters add up over a test, while the argument and record copies hold the latest call only.
phyrf_rtt_calls_rec g_calls;
uint32_t g_delay_ok;
int32_t g_delay;

/* Each test starts with nothing asked and no answer, whatever the test
 * before it ran. */
class rtt_calls_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_calls = {};
        g_delay_ok = 0;
        g_delay = 0;
    }
};

// Initialising this constant is what registers the listener; googletest's list then owns the
// object, so nothing here deletes it.
const bool g_rtt_calls_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new rtt_calls_reset);
    return true;
}();

}  // namespace

uint32_t hcaTrxCmd_11624(phyrf_phy_ctx *phy, const uint8_t *args, uint32_t direction, int32_t *delay)
{
    (void)phy;
    g_calls.delay_queries++;
    // Copied before the answer is looked at, so a query that gets no answer is still recorded.
    memcpy(g_calls.delay_args, args, sizeof g_calls.delay_args);
    g_calls.delay_direction = direction;
    // Without an answer the caller's delay is left unwritten.
    if (g_delay_ok == 0)
        return 0;
    *delay = g_delay;
    return 1;
}

void phyrf_reset_cfr_enable(phyrf_phy_ctx *phy, const uint8_t *record)
{
    g_calls.cfr_enables++;
    memcpy(g_calls.cfr_record, record, sizeof g_calls.cfr_record);
    /* As the image's (phy/phyrf_rtt_calls.cpp). */
    if (phyrf_profile_switch == 0)
        return;
    // Bits 0, 1 and 2 of the first byte become separate bytes around the next three: a first byte
    // of 5 gives 1, 0, the three bytes, then 1.
    uint8_t p[6] = {(uint8_t)(record[0] & 1u),
                    (uint8_t)((record[0] >> 1) & 1u),
                    record[1],
                    record[2],
                    record[3],
                    (uint8_t)((record[0] >> 2) & 1u)};
    phyrf_adt_RunProfile(phy, 12, p, 0);
}

// Points at the live record, so later calls and the next test's reset show through it.
const phyrf_rtt_calls_rec *phyrf_rtt_calls_get(void) { return &g_calls; }

// The answer holds for every later query until it is set again or another test starts.
void phyrf_trx_delay_answer_set(uint32_t ok, int32_t delay)
{
    g_delay_ok = ok;
    g_delay = delay;
}
