// Shared builders of the receive stop, start, flush, PMM and recovery
// tests: the attached WHAL of the interrupt fixture with the receive
// model's answers installed (every answer at once, the PMM acknowledging),
// the receive settings and the PHY's 0x503 record at their start values,
// and helpers that read log records, the receive counters and the writes
// the model saw.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "hw/hw_mac_recv.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bb.h"
#include "tests/support/hca_rig.h"
#include "tests/support/whal_intr_fixture.h"
#include "whal/whal_dev.h"
#include "whal/whal_pmm.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_recv_recovery.h"

namespace whal_recv_test {

constexpr uint32_t kPmmReq = hw_mac_recv::PMM_REQ;

class RecvFixture : public whal_intr_test::IntrFixture {
protected:
    void SetUp() override
    {
        IntrFixture::SetUp();
        ASSERT_TRUE(hw_mac_recv::install());
        hw_mac_recv::reset();
        g_whal_recv_cfg = whal_recv_cfg{};
        hca_rig::components_lay();
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        st = whal_recv_state_get(0);
        ASSERT_NE(st, nullptr);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        g_whal_recv_cfg = whal_recv_cfg{};
        hw_mac_recv::uninstall();
        IntrFixture::TearDown();
    }

    /* The values written to addr since the last write_log_clear. */
    static std::vector<uint32_t> writes_to(uint32_t addr)
    {
        std::vector<uint32_t> out;
        for (const auto &w : hw_model::write_log())
            if (w.addr == addr)
                out.push_back(w.value);
        return out;
    }
    /* The ids of the reset-range commands the baseband received, each
     * with the PHY context as its one word. */
    std::vector<uint32_t> phy503_ids() const
    {
        std::vector<uint32_t> ids;
        const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
        for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++) {
            if (j->f[i].cmdId < 0x500 || j->f[i].cmdId > 0x6FF)
                continue;
            EXPECT_EQ(j->f[i].argBytes, 4u);
            EXPECT_EQ(j->f[i].w[0], hcaPtrWord(dev->phy_ctx));
            ids.push_back(j->f[i].cmdId);
        }
        return ids;
    }
    /* Programs receive address slot s with a recognisable address. */
    void set_slots()
    {
        for (uint32_t s = 0; s < WHAL_STA_ADDR_SLOTS; s++) {
            const uint8_t a[6] = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x50 + s)};
            whal_set_addr_slot(dev, s, a);
        }
    }
    /* The low word of every slot ORed with the low 16 bits of its high word. */
    uint32_t slot_bits()
    {
        uint32_t v = 0;
        for (uint32_t s = 0; s < WHAL_STA_ADDR_SLOTS; s++)
            v |= reg(WHAL_STA_ADDR_LO_OFS(s)) | (reg(WHAL_STA_ADDR_HI_OFS(s)) & 0xFFFFu);
        return v;
    }

    whal_recv_state *st = nullptr;
};

}  // namespace whal_recv_test
