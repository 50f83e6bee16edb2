// The WAL tests' per-peer PHY parameters (see
// tests/support/phyrf_bb_peer_param_double.h).
#include "tests/support/phyrf_bb_peer_param_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_bb.h"

namespace {

// Both PHY calls share this one record: setting a parameter stores the arguments and updates one
// of the words that the read call copies out, so a test can inspect the last set or read its value
// back.
phyrf_bb_peer_param_rec g_peer_param;

/* Each test starts with nothing asked and no value set, whatever the test
 * before it ran. */
class peer_param_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_peer_param = {}; }
};

// The initialiser runs before main, so the listener is appended ahead of the first test; gtest's
// listener list then owns and deletes it.
const bool g_peer_param_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new peer_param_reset);
    return true;
}();

}  // namespace

void hcaBbCmd_phy_908(phyrf_phy_ctx *phy, uint32_t out[PHYRF_PEER_PARAM_WORDS])
{
    (void)phy;
    g_peer_param.n908++;
    for (uint32_t i = 0; i < PHYRF_PEER_PARAM_WORDS; i++)
        out[i] = g_peer_param.words[i];
}

void phyrf_SetPeerParam(phyrf_phy_ctx *phy, const uint32_t cur[PHYRF_PEER_PARAM_WORDS], uint32_t sw_peer_id,
                        uint32_t param, uint32_t value)
{
    phyrf_bb_peer_param_rec &r = g_peer_param;
    r.n_set++;
    r.phy = phy;
    for (uint32_t i = 0; i < PHYRF_PEER_PARAM_WORDS; i++)
        r.cur[i] = cur[i];
    r.sw_peer_id = sw_peer_id;
    r.param = param;
    r.value = value;
    // Only this word changes; cur is recorded, not merged. The modulo keeps the index in range, so
    // params PHYRF_PEER_PARAM_WORDS apart share a word.
    r.words[param % PHYRF_PEER_PARAM_WORDS] = value;
}

const phyrf_bb_peer_param_rec *phyrf_bb_peer_param_get(void) { return &g_peer_param; }
