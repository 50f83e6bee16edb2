// Shared builders of the PAPRD tests: a transceiver whose cal
// sub-component holds a PAPRD object (this chip's or a test's), installed
// as the transceiver component for the life of the rig, with the PAPRD
// records, the PHY RF mode, the firmware mode and the current channel
// laid afresh and given back.
#pragma once

#include <cstdint>

#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/hca_HwComponentTrx_paprd.h"
#include "phy/paprd/phypaprd.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_modules.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/edpd_arena.h"
#include "tests/support/hca_rig.h"

namespace paprd_rig {

class rig {
public:
    /* sub: the PAPRD object the cal sub-component holds (owned by the rig);
     * null: this chip's. */
    explicit rig(HcaHwSubComponent *sub = nullptr)
        : saved_chan_(phyrf_cs_state_get()->cur_chan), saved_rf_mode_(phyRfMode),
          saved_fw_mode_(platform_get_fw_mode()), saved_tbl_(phyrf_reset_struct_get()->cur_tbl_idx)
    {
        phyrf_reset_GetCurChanParams(phyrf_GetPhyCtx(0), &saved_tx_, &saved_rx_);
        edpd_arena::ensure();
        trx_.cal = new HcaHwComponentTrx_cal;
        trx_.cal->paprd = sub != nullptr ? sub : hcaTrxPaprdCreate();
        /* The board-data sub-component answers the temperature request. */
        trx_.bdf = new HcaHwComponentTrxKeld_Pellor_bdf;
        hcaPaprdForget();
        phy_paprd_forget();
        phyrf_mc_PaprdInit();
        platform_set_fw_mode(0);
        phyRfMode = 0;
    }
    ~rig()
    {
        phyrf_mc_PaprdInit();
        hcaPaprdForget();
        phy_paprd_forget();
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        phyrf_reset_chan_cmd(phyrf_GetPhyCtx(0), saved_tx_, saved_rx_);
        phyrf_reset_struct_get()->cur_tbl_idx = saved_tbl_;
        phyRfMode = saved_rf_mode_;
        platform_set_fw_mode(saved_fw_mode_);
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    static phyrf_phy_ctx *phy0() { return phyrf_GetPhyCtx(0); }
    static uint32_t phy0w() { return hcaPtrWord(phyrf_GetPhyCtx(0)); }
    /* Puts PHY 0 on a channel with the chain masks. */
    static void channel(uint16_t mhz, uint32_t phy_mode, uint16_t flags, uint16_t tx, uint16_t rx)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = mhz;
        c.phy_mode = phy_mode;
        c.flags = flags;
        phyrf_reset_chan_cmd(phy0(), tx, rx);
    }
    /* Sends command id with the argument words through the transceiver. */
    uint32_t cmd(uint32_t id, std::vector<uint32_t> words)
    {
        hcaCmdFrame f = {id, (uint32_t)(4 * words.size()), words.empty() ? nullptr : words.data()};
        return trx_.processCmd(&f);
    }
    HcaHwComponentTrx trx_;

private:
    hca_rig::slot_swap swap_{HCA_COMP_TRX, &trx_};
    wal_channel saved_chan_;
    uint32_t saved_rf_mode_;
    uint8_t saved_fw_mode_;
    uint8_t saved_tbl_;
    uint16_t saved_tx_ = 0, saved_rx_ = 0;
};

}  // namespace paprd_rig
