// The attach's ring set-up of the attached build in the UMAC models: the
// TQM command and status rings take this build's set-ups and the other
// served rings its MSI step, so each MSI-capable hardware endpoint leaves
// the set-up with its MSI enabled, while the integrated set-up leaves none.
// An entry the TQM model then posts on status ring 7 pulses the ring's
// line, which the attached chip turns into the MSI the endpoint was
// programmed with, never a controller interrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chips/ext/regs.h"
#include "chips/int/umac.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/whal/whal_ext_hooks.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "hw/hw_ext_chip.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/whal_umac_fixture.h"

namespace ext_ring_attach_msi {

namespace {

using namespace whal_umac_test;

struct RingAttachMsi : UmacFixture {
    void SetUp() override
    {
        UmacFixture::SetUp();
        hw_ext::uninstall();
        hw_ext::slot_cfg c;
        c.v = ext_rig::k_v;
        c.p = ext_rig::k_p;
        c.reserve = false;
        c.msi_lines = {{hw_tqm::LINE_STATUS0, true, TQM_GROUP7 - WLSX_BASE_ADDR},
                       {hw_tqm::LINE_STATUS1, true, TQM_GROUP6 - WLSX_BASE_ADDR}};
        std::string why;
        ASSERT_TRUE(hw_ext::install(c, &why)) << why;
        memcpy(saved_tbl, ie_intr_tbl, sizeof ie_intr_tbl);
        saved_cfg = ie_msi_cfg;
        /* Every engine interrupt has a handler: each ring's index is known. */
        for (ie_intr_rec &r : ie_intr_tbl)
            r.handler = [](uint32_t) {};
        ie_msi_cfg.data_base = 0x140;
    }
    void TearDown() override
    {
        whal_umac_ring_build = nullptr;
        memcpy(ie_intr_tbl, saved_tbl, sizeof ie_intr_tbl);
        ie_msi_cfg = saved_cfg;
        hw_ext::uninstall();
        UmacFixture::TearDown();
    }
    static bool msi_enabled(uint32_t group)
    {
        return (hw_model::peek(group + EXT_SRNG_MSI_ADDR_HI) & EXT_SRNG_MSI_ENABLE) != 0;
    }
    ie_intr_rec saved_tbl[IE_INTR_COUNT]{};
    ie_msi_cfg_t saved_cfg{};
};

}  // namespace

TEST_F(RingAttachMsi, TheServedRingsLeaveTheSetUpWithTheirMsiAndAStatusEntryWritesIt)
{
    struct group {
        const char *name;
        uint32_t regs;
        uint32_t ring_id;
    };
    const group groups[] = {
        {"TCL status ring 0", TCL_STATUS_GROUP0, 1},
        {"TCL output ring", TCL_STATUS_GROUP1, 2},
        {"TQM command ring 3", TQM_GROUP3, 3},
        {"TQM command ring 4", TQM_GROUP4, 4},
        {"TQM status ring 6", TQM_GROUP6, 6},
        {"TQM status ring 7", TQM_GROUP7, 7},
        {"WBM release ring 13", WBM_REL_BUF_GROUP, 13},
    };
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached set-up" : "integrated set-up");
        whal_detach();
        hw_model::reset();
        hw_srng::install();
        hw_tqm::install();
        hw_tqm::clear();
        whal_attach(nullptr, nullptr);
        whal_umac_ring_build = attached ? &ext_umac_ring_ops : nullptr;
        rings_up();
        for (const group &g : groups) {
            SCOPED_TRACE(g.name);
            EXPECT_EQ(msi_enabled(g.regs), attached);
            if (!attached)
                continue;
            /* The data of the ring's own engine interrupt. */
            EXPECT_EQ(hw_model::peek(g.regs + EXT_SRNG_MSI_DATA),
                      ie_msi_cfg.data_base + IE_MsiRemap(whal_sring_msi_index[g.ring_id - 1]));
            EXPECT_EQ(hw_model::peek(g.regs + EXT_SRNG_MSI_ADDR_LO), ie_msi_cfg.addr_lo);
        }
        /* A status the TQM model posts on ring 7. */
        uint32_t st[hw_tqm::STATUS_WORDS] = {};
        const size_t before = hw_ext::msis().size();
        ASSERT_TRUE(hw_tqm::inject(st, 0));
        const std::vector<hw_ext::msi> m = hw_ext::msis();
        if (!attached) {
            EXPECT_EQ(m.size(), before) << "an endpoint without MSI writes none";
            continue;
        }
        ASSERT_EQ(m.size(), before + 1);
        EXPECT_EQ(m.back().data, hw_model::peek(TQM_GROUP7 + EXT_SRNG_MSI_DATA));
        EXPECT_FALSE(hw_model::line_asserted(hw_tqm::LINE_STATUS0));
    }
}

}  // namespace ext_ring_attach_msi
