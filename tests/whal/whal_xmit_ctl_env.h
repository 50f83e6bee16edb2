// The transmit-control tests' environment: the descriptor fixture plus the
// reset-state record, the kept MAC timing words (the queues read them), a clean
// register log, the MAC model's answers released, the PHY/RF stand-ins
// back at their start values, and register and channel helpers.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_trx.h"
#include "tests/support/lpi_rig.h"
#include "tests/support/whal_xmit_fixture.h"
#include "wal/wal_channel_change.h"
#include "wal/wal_pdev.h"
#include "whal/whal_xmit_control.h"

namespace whal_xmit_test {

class XmitCtl : public XmitFixture {
protected:
    void SetUp() override
    {
        XmitFixture::SetUp();
        whal_reset_state_alloc();
        uint32_t *timing = whal_reset_timing_words(0);
        for (uint32_t i = 0; i < WHAL_RESET_TIMING_WORDS; i++)
            timing[i] = 0;
        dev.pmac_id = 0;
        hw_mac_xmit::reset();
        hw_model::write_log_clear();
        phyrf_trx_resp_chainmask_set(0, 0, 0);
        lpi_rig::state::optimisation(false);
        phyrf_reset_cca_puncture_set(0, nullptr);
        phyrf_reset_SetCurChanMasks(dev.phy_ctx, 1, 1);
        wal_chan_excluded_phymodes_set(0);
        wal_xmit_reset_log_set(0);
        st = whal_xmit_state_get(0);
    }
    void TearDown() override
    {
        hw_mac_xmit::reset();
        whal_reset_state_forget();
        lpi_rig::state::optimisation(true);
        XmitFixture::TearDown();
    }

    uint32_t reg(uint32_t off) const { return hwio_read(static_cast<uint32_t>(dev.regs + off)); }
    void set_reg(uint32_t off, uint32_t v) const { hwio_write(static_cast<uint32_t>(dev.regs + off), v); }
    /* The values written to window offset off since the log was cleared. */
    std::vector<uint32_t> writes_to(uint32_t off) const
    {
        std::vector<uint32_t> out;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == dev.regs + off)
                out.push_back(w.value);
        return out;
    }
    static wal_channel chan(uint16_t mhz, uint16_t c1, uint16_t c2, uint8_t mode, uint32_t flags = 0)
    {
        wal_channel c{};
        c.mhz = mhz;
        c.band_center_freq1 = c1;
        c.band_center_freq2 = c2;
        c.phy_mode = mode;
        c.flags = flags;
        return c;
    }
    /* The MAC timing words the queue programming reads (selectors 0, 1). */
    static void set_timing(uint32_t t0, uint32_t t1)
    {
        uint32_t *w = whal_reset_timing_words(0);
        w[2] = t0;
        w[1] = t1;
    }

    whal_xmit_state *st = nullptr;
};

}  // namespace whal_xmit_test
