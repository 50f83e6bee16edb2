// Shared builders of the MAC set-up tests (addresses and controls, MAC
// initialisation and quiesce, timers and watchdogs, multi-link link
// registers): the scheduler fixture's attached WHAL with the quiesce
// engines and the CCA busy counters of the model installed, readers of
// the register write log and of debug-trace records with their data.
#pragma once

#include <cstring>
#include <vector>

#include "hw/hw_mac_cca.h"
#include "hw/hw_quiesce.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "whal/whal_dev.h"

namespace whal_mac_test {

class MacFixture : public whal_hwsch_test::HwschFixture {
protected:
    void SetUp() override
    {
        HwschFixture::SetUp();
        ASSERT_TRUE(hw_quiesce::install());
        ASSERT_TRUE(hw_mac_cca::install());
        hca_rig::components_lay();
        st = whal_reset_state_get(0);
        ASSERT_NE(st, nullptr);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        hw_mac_cca::uninstall();
        hw_quiesce::uninstall();
        HwschFixture::TearDown();
    }

    /* Every write since the log was cleared, in order. */
    static std::vector<hw_model::hw_write> writes() { return hw_model::write_log(); }
    static std::vector<uint32_t> writes_to(uint32_t addr) { return hw_write_log::writes_to(addr); }
    static bool wrote_in(uint32_t lo, uint32_t hi) { return hw_write_log::wrote_in(lo, hi); }
    uint32_t win(uint32_t off) const { return (uint32_t)dev->regs + off; }
    /* Bits [shift, shift + width) of window register off. */
    uint32_t field(uint32_t off, uint32_t shift, uint32_t width) { return (reg(off) >> shift) & ((1u << width) - 1u); }

    /* The data words of the debug-trace records with code since since_cnt. */
    static std::vector<std::vector<uint32_t>> traces(uint32_t since_cnt, uint32_t code, uint32_t words)
    {
        std::vector<std::vector<uint32_t>> out;
        const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
        for (uint32_t i = since_cnt; i < c->wr_cnt; i++) {
            const uint8_t *r = c->recs + (i % c->num_recs) * c->rec_size;
            if (whal_hwsch_test::rd32(r + 4) != code)
                continue;
            std::vector<uint32_t> w(words);
            for (uint32_t k = 0; k < words; k++)
                w[k] = whal_hwsch_test::rd32(r + 8 + 4 * k);
            out.push_back(w);
        }
        return out;
    }

    whal_reset_state *st = nullptr;
};

}  // namespace whal_mac_test
