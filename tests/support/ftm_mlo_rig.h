/*
 * The factory test's multi-link commands driven through the host: the LM
 * rig (host peer, virtual "WLAN RT0" clock) with the MAC object of PHY 0
 * attached for multi-link (its records, its doorbell timer, its register
 * window at the MAC's base, hardware link hw_link) over the multi-link
 * block model, the image in factory mode, and an empty multi-link
 * configuration.  Everything is put back at the end.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftm/ftm_mlo.h"
#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/testing/platform_mlo_testing.h"
#include "tests/support/ftm_lm_rig.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"

namespace ftm_mlo_rig {

class FtmMloRig : public ftm_lm_rig::FtmLmRig {
protected:
    static constexpr uint32_t kOwnLink = 1;
    whal_dev saved_{};
    whal_dev *dev_ = nullptr;

    void SetUp() override
    {
        FtmLmRig::SetUp();
        platform_mlo_reset();
        dev_ = &whal_get_soc_ctx()[0];
        saved_ = *dev_;
        whal_mlo_attach();
        dev_->regs = WHAL_PMAC0_REGS;
        dev_->hw_link_id = kOwnLink;
        ASSERT_TRUE(hw_mlo::install());
        platform_set_fw_mode(1);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        platform_set_fw_mode(0);
        (void)cmnos_timer_disarm(&dev_->ftm_timer);
        hw_mlo::uninstall();
        *dev_ = saved_;
        platform_mlo_reset();
        FtmLmRig::TearDown();
    }

    /* Command 248 with every field given. */
    std::vector<std::string> wsi(uint32_t chip, uint32_t chips, uint32_t info, uint32_t info_chip, uint32_t links,
                                 uint32_t link, uint32_t hw_link, uint32_t mlo_link)
    {
        using ftm_rig::parm;
        return send(ftm_rig::cmd(FTM_CMD_WSI_CONFIG,
                                 {parm(166, {0}),
                                  parm(703, {chip}),
                                  parm(696, {chips}),
                                  parm(697, {info}),
                                  parm(698, {info_chip}),
                                  parm(699, {links}),
                                  parm(700, {link}),
                                  parm(701, {hw_link}),
                                  parm(702, {mlo_link})}));
    }
    std::vector<std::string> doorbell(uint32_t dest)
    {
        return send(ftm_rig::cmd(FTM_CMD_MLO_DOORBELL, {ftm_rig::parm(166, {0}), ftm_rig::parm(704, {dest})}));
    }
};

}  // namespace ftm_mlo_rig
