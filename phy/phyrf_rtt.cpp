/*
 * The PHY/RF layer's ranging and CFR entries (phyrf_rtt.h).  They run on
 * the calling WAL thread.  The ranging command goes to the baseband object
 * as a frame.  The transceiver's delay query and the CFR enable sit in
 * phyrf_rtt_calls.cpp.
 */
#include "phy/phyrf_rtt.h"

#include "phy/hca_HwComponent.h"

uint32_t phyrf_profile_switch = 1;

namespace {

uint8_t g_rtt_settings[PHYRF_MAX_PHYS][3];

}  // namespace

uint8_t *phyrf_rtt_settings(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? g_rtt_settings[phy_id] : nullptr; }

/* The ranging selector's frame: context, record and kind words, to the
 * baseband's RTT range; kind 1 carries the 802.11az integrity record
 * (0x308), kind 2 a peer's vreg record (0x305), any other kind the
 * one-byte capture record (0x304). */
void hcaBbCmdSel_rtt_305(phyrf_phy_ctx *phy, const uint8_t *record, uint32_t kind)
{
    constexpr uint32_t k_kind_11az = 1, k_kind_peer_vreg = 2;
    uint32_t args[3] = {hcaPtrWord(phy), hcaPtrWord(record), kind};
    const uint32_t id = kind == k_kind_11az ? 0x308u : kind == k_kind_peer_vreg ? 0x305u : 0x304u;
    (void)hcaBbSend(id, args, 3);
}
