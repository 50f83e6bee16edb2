/*
 * The baseband reset interface: its extension handler (methods 0x6D-0x70,
 * and a log record for the other ids up to the range's end), and the
 * reset sub-component's operations on the chip layer's input record:
 * 0x539 binds the caller's PHY handle and answers the address of the
 * global phyInput, 0x53A refreshes phyInput's band, bandwidth code, chain
 * masks and frequencies from the PHY's current channel.
 *
 * The first argument word of both is the PHY handle; a word that names no
 * PHY context of this image binds nothing (0x539 still answers the
 * record, 0x53A refreshes nothing and answers 0).  Run by the settings
 * engine on the thread that resets the MAC.
 */
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"

#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"

namespace {

/* Band index of a channel: 0 = 5 GHz, 1 = 2.4 GHz, 2 = 6 GHz. */
uint8_t band_index(uint32_t mhz)
{
    if (mhz <= 4800u)
        return 1;
    return mhz > 5920u ? 2 : 0;
}

phyrf_phy_ctx *handle_of(const hcaCmdFrame *frame)
{
    if (frame->args == nullptr || frame->argBytes < 4)
        return nullptr;
    for (uint32_t i = 0; i < PHYRF_MAX_PHYS; i++) {
        phyrf_phy_ctx *c = phyrf_GetPhyCtx(i);
        if (c != nullptr && hcaPtrWord(c) == frame->args[0])
            return c;
    }
    return nullptr;
}

void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

uint32_t hcaBbResetInputCmd(hcaCmdFrame *frame)
{
    phyrf_phy_ctx *h = handle_of(frame);
    phyInput *in = phyDevGetGlobalInput();
    if (frame->cmdId == HCA_BB_RESET_GET_INPUT) {
        if (h != nullptr)
            hwsBind(h, 1);
        return hcaPtrWord(in);
    }
    if (h == nullptr)
        return 0;
    const wal_channel *c = &phyrf_cs_state_get()->cur_chan;
    const hwsChannel ch{c->mhz, c->band_center_freq1, c->band_center_freq2, c->phy_mode, (uint16_t)c->flags};
    in->phyId = h->phy_id;
    in->bandCode = band_index(c->mhz);
    (void)hwsSetBwCode(&ch);
    wr16(in->pri20_freq, c->mhz);
    wr16(in->band_center_freq1, c->band_center_freq1);
    wr16(in->band_center_freq2, c->band_center_freq2);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    in->txChMask = (uint8_t)tx;
    in->rxChMask = (uint8_t)rx;
    return 1;
}

HCA_LOGGING_EXT_HANDLER(hcaBbResetExt, HCA_IF_RESET, 0x571u, 0x6FFu, 0x571u)
