/*
 * The baseband's per-peer PHY parameters as the WAL's peer parameters
 * reach them (see phyrf_bb.h): command 0x908 reads the current values and
 * phyrf_SetPeerParam sets one.  No baseband object answers them yet: the
 * values are those the layer set last.  They sit in a file of their own so
 * that a test can link its own pair ahead of the PHY/RF layer's library.
 */
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bb_testing.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"

namespace {

uint32_t g_peer_words[PHYRF_PEER_PARAM_WORDS];

}  // namespace

/* The out words start as the values the layer set last; the phy
 * sub-component's operation writes them over once it answers. */
void hcaBbCmd_phy_908(phyrf_phy_ctx *phy, uint32_t out[PHYRF_PEER_PARAM_WORDS])
{
    for (uint32_t i = 0; i < PHYRF_PEER_PARAM_WORDS; i++)
        out[i] = g_peer_words[i];
    uint32_t args[2] = {hcaPtrWord(phy), hcaPtrWord(out)};
    (void)hcaBbSend(0x908, args, 2);
}

void phyrf_SetPeerParam(phyrf_phy_ctx *phy, const uint32_t cur[PHYRF_PEER_PARAM_WORDS], uint32_t sw_peer_id,
                        uint32_t param, uint32_t value)
{
    (void)phy, (void)cur, (void)sw_peer_id;
    g_peer_words[param % PHYRF_PEER_PARAM_WORDS] = value;
}

void phyrf_bb_peer_param_reset(void)
{
    for (uint32_t &w : g_peer_words)
        w = 0;
}
