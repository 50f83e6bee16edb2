// Shared rig of the board-data object's tests: an image built with the
// host's board-data builder put in place of the attached one, the
// component objects laid afresh (the transceiver with its board-data
// sub-component), the register model's write log cleared, and the
// transceiver's commands sent as the PHY/RF layer sends them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/bdf_image.h"
#include "hw/hw_model.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx_bdf.h"
#include "phy/phydev.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/service/zeph_platform.h"
#include "tests/support/hca_rig.h"

namespace bdf_board_rig {

/* Band masks by their bands. */
constexpr uint8_t k_2g = 1, k_5g = 2, k_6g = 4;

class BoardData : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        hca_rig::components_lay();
        saved_plat_ = g_zeph_plat_svc;
        memcpy(saved_modes_, hcaBbHwModeTable, sizeof saved_modes_);
        saved_chan_ = phyrf_cs_state_get()->cur_chan;
        saved_in_ = *phyDevGetGlobalInput();
        g_phyrf_bdf_chip_version = {{-1, -1, -1, -1}};
        g_zeph_plat_svc.mac_addr_valid = 0;
        hw_model::write_log_clear();
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        phyrf_bdf_view_override(nullptr, 0);
        g_zeph_plat_svc = saved_plat_;
        memcpy(hcaBbHwModeTable, saved_modes_, sizeof saved_modes_);
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        /* The PHY input points at the test's image while it runs; the
         * image goes with the test. */
        *phyDevGetGlobalInput() = saved_in_;
        g_phyrf_bdf_chip_version = {{-1, -1, -1, -1}};
        hca_rig::components_lay();
    }
    /* Makes img the image the board-data object reads. */
    void use(std::vector<uint8_t> img)
    {
        img_ = std::move(img);
        phyrf_bdf_view_override(img_.data(), (uint32_t)img_.size());
    }
    /* The PHY's current channel, 20 MHz wide unless a mode is given. */
    static void on_channel(uint16_t mhz, uint32_t phy_mode = 0)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c.mhz = c.band_center_freq1 = mhz;
        c.band_center_freq2 = 0;
        c.phy_mode = phy_mode;
    }
    static uint32_t send(uint32_t id, std::vector<uint32_t> words)
    {
        return hcaTrxSend(id, words.empty() ? nullptr : words.data(), (uint32_t)words.size());
    }
    uint32_t seq_ = 0;
    std::vector<uint8_t> img_;

private:
    zeph_plat_svc_ctx saved_plat_{};
    uint8_t saved_modes_[sizeof hcaBbHwModeTable] = {};
    wal_channel saved_chan_{};
    phyInput saved_in_{};
};

}  // namespace bdf_board_rig
