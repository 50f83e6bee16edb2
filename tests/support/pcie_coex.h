// The PCIe radio's coexistence block in a test process: the chip and its
// windows, the DDR arenas and the register command engine laid afresh,
// MAC 0's handle, the three coexistence contexts created by the attach,
// and the chip model's Bluetooth peer and modem back at their defaults;
// with an MWS context and a radio component that a test may publish, and
// readers of the commands the component received and of the writes the
// command engine made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "chips/pcie/coex.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_coex.h"
#include "hw/hw_chip_rri.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/coex/whal_mws.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_mac.h"
#include "tests/support/pcie_rri_regions.h"

namespace pcie_coex {

struct Coex : ::testing::Test {
    void SetUp() override
    {
        whal_coex_forget();
        phyrf_coex_component = nullptr;
        dev = pcie_mac::fresh_mac0();
        plat_chip_variant = 0;
        pcie_test::lay_region_arenas();
        hw_chip::rri_reset();
        hw_chip::coex_reset();
        for (uint32_t off = COEX_BLOCK_FIRST; off < COEX_BLOCK_END; off += 4)
            hw_chip::reg_write(off, 0);
        for (uint32_t r : {UMAC_SUMMARY, UMAC_COEX_SUB_EN, COEX_PIN0, COEX_PIN1, COEX_PIN2})
            hw_chip::reg_write(r, 0);
        plat_rri_init();
        cmnos_dbg_msg_threshold = 0;
        whal_coex_ctx_alloc();
        whal_mci_attach_ext();
        hw = g_whal_coex_hw;
        state = g_whal_coex_state;
        mci = g_whal_mci_ctx;
        mci->log_enable = 1;
        mci->loop_bound = 255;
        hw_model::write_log_clear();
        log_mark = pcie_log::mark();
    }
    void TearDown() override
    {
        whal_coex_forget();
        phyrf_coex_component = nullptr;
        cmnos_dbg_msg_threshold = 1;
        plat_region_reset();
        kora_sim::fixed_map_reset();
    }

    /* Publishes an MWS context (zeroed) and a radio component. */
    mws_ctx *with_mws()
    {
        mws_mem = std::make_unique<mws_ctx>();
        memset(mws_mem.get(), 0, sizeof(mws_ctx));
        g_mws_ctx = mws_mem.get();
        return g_mws_ctx;
    }
    hca_radio_component *with_radio(bool valid = true)
    {
        memset(&radio, 0, sizeof radio);
        radio.valid = valid;
        phyrf_coex_component = &radio;
        return &radio;
    }
    /* The ids (and values) the radio component received. */
    std::vector<std::pair<uint32_t, uint32_t>> radio_cmds() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < radio.count && i < PHYRF_COEX_RECS; i++)
            out.push_back({radio.rec[i].id, radio.rec[i].value});
        return out;
    }
    /* Writes the command engine made, by chip offset, in order. */
    static std::vector<std::pair<uint32_t, uint32_t>> engine_writes_in(uint32_t lo, uint32_t hi)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (auto &w : hw_chip::rri_writes())
            if (w.first >= lo && w.first < hi)
                out.push_back(w);
        return out;
    }
    /* Direct values written to a coexistence register, in order. */
    static std::vector<uint32_t> writes_to(uint32_t off) { return hw_write_log::writes_to(plat_main_window + off); }
    static uint32_t reg(uint32_t off) { return hw_chip::reg_read(off); }
    static void set(uint32_t off, uint32_t v) { hw_chip::reg_write(off, v); }
    std::vector<pcie_log::rec> logs(const char *fmt) const { return pcie_log::find(log_mark, fmt); }

    whal_dev *dev = nullptr;
    whal_coex_hw *hw = nullptr;
    whal_coex_state *state = nullptr;
    whal_mci_ctx *mci = nullptr;
    std::unique_ptr<mws_ctx> mws_mem;
    hca_radio_component radio{};
    uint32_t log_mark = 0;
};

}  // namespace pcie_coex
