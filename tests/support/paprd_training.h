// Shared builder of the DPD training-frame tests: PHY 0's PAPRD object
// sends one training frame (transceiver command 0x11252) of a chain and
// table on a channel, with the chip's PAPRD device answering for the band
// and bandwidth codes of the case.  Used inside a paprd_rig::rig with a
// chip_rec_rig::recording_chip; the frame goes to the training sender the
// test registered (the PHY layer's own tests) or the transmit path's.
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent_api.h"
#include "phy/paprd/phypaprd.h"
#include "phy/phyrf_mc_paprd.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/paprd_rig.h"

namespace paprd_training {

/* The PAPRD device of the chip's operation table. */
constexpr uint32_t k_dev_paprd = 11;
/* PHY modes of a 2.4 GHz and a 5 GHz channel, and the home-channel flag. */
constexpr uint32_t k_mode_2g = 3, k_mode_5g = 10;
constexpr uint16_t k_home = 0x8;

struct frame {
    uint16_t mhz;
    uint32_t phy_mode;
    uint8_t band_code; /* the PHY input's band: 1 is 2.4 GHz */
    uint8_t bw_code;   /* the PHY input's bandwidth: 0 is 20 MHz */
    uint8_t paprd_type;
    uint8_t chain, table;
};

/* Puts PHY 0 on the frame's channel with chains 0 and 1, and has the PAPRD
 * object send the frame; the command's answer. */
inline uint32_t send(chip_rec_rig::recording_chip &chip, const frame &f)
{
    chip.in_bytes[k_dev_paprd] = PAPRD_FRAME_BYTES;
    paprd_rig::rig::channel(f.mhz, f.phy_mode, k_home, 3, 3);
    phyrf_mc_PaprdCtx(0)->paprdType = f.paprd_type;
    phy_paprd_state()->txChain = f.chain;
    phy_paprd_state()->tableIndex = f.table;
    const uint8_t band = f.band_code, bw = f.bw_code;
    chip.handler[k_dev_paprd] = [band, bw](void *, void *) {
        phyDevGetGlobalInput()->bandCode = band;
        phyDevGetGlobalInput()->bwCode = bw;
        return 1u;
    };
    return hcaTrxCmd_11252(paprd_rig::rig::phy0w());
}

}  // namespace paprd_training
