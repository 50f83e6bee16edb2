// The PCIe radio's MAC block interrupts in a test process: the attach rig
// with the block interrupt state and the statistics record laid, the panic
// settings, captures, reset context, history and WAL reset requests back at
// their start; raisers of a block's panic or error bits in the chip model;
// and readers of the statistics counters and the error-path ring.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "chips/pcie/mac.h"
#include "chips/pcie/mac_blk_intr.h"
#include "chips/pcie/mac_recovery.h"
#include "chips/pcie/umac.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/wal/wal_mac_blk.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/whal/whal_attach.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_recovery_check.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "tests/support/pcie_attach.h"

namespace pcie_mac_blk {

struct Blocks : pcie_attach::Attach {
    whal_dev *dev = nullptr;
    whal_mac_intr_state *st = nullptr;
    void SetUp() override
    {
        pcie_attach::Attach::SetUp();
        forget();
        whal_intr_trace.evt_trace_mac_on = 0;
        whal_intr_attach();
        whal_stats_attach();
        memset(whal_mac_stats_get(), 0, sizeof(whal_mac_stats));
        st = whal_mac_intr_state_get();
        dev = whal_default_dev();
        dev->panic_trace_cfg = 0;
        dev->panic_trace_mode = 0;
        for (uint32_t r : {MAC_BLK_PANIC_SUMMARY, MAC_BLK_ERROR_SUMMARY})
            mac_reg(r, 0);
        for (uint32_t id = 0; id < MAC_BLK_IDS; id++) {
            mac_reg(MAC_BLK_PANIC_STATUS + 4 * id, 0);
            mac_reg(MAC_BLK_ERROR_STATUS + 4 * id, 0);
        }
        /* The block words the handlers read (the chip model keeps its
         * register file between tests). */
        for (uint32_t off : {MAC_TXPCU_STATE,
                             MAC_PDG_WDOG_CAUSE,
                             MAC_MXI_STATE,
                             MAC_MXI_GXI_ERR,
                             MAC_HWSCH_HANG_A,
                             MAC_HWSCH_HANG_B,
                             MAC_HWSCH_HANG_STATE,
                             MAC_RXPCU1_PMI_ERR,
                             MAC_RXOLE_SM_STATES,
                             MAC_PDG_TRIGGER})
            mac_reg(off, 0);
        hw_model::write_log_clear();
        cmnos_error_trace.index = 0;
    }
    void TearDown() override
    {
        forget();
        pcie_attach::Attach::TearDown();
    }
    static void forget()
    {
        whal_umac_intr_forget();
        whal_mac_panic_forget();
        wal_mac_intr_forget();
        wal_mac_blk_forget();
        whal_recovery_counts_reset();
        hw_chip::mac_txpcu_recovering(false);
    }
    /* A MAC-window register of MAC 0 in the chip model. */
    static void mac_reg(uint32_t off, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + off, v); }
    static uint32_t mac_reg(uint32_t off) { return hw_chip::reg_read(MAC_WINDOW + off); }
    /* Block id's panic (error) status bits raised with its summary bit. */
    static void raise(uint32_t id, uint32_t bits, bool is_error = false)
    {
        mac_reg((is_error ? MAC_BLK_ERROR_STATUS : MAC_BLK_PANIC_STATUS) + 4 * id, bits);
        const uint32_t sum = is_error ? MAC_BLK_ERROR_SUMMARY : MAC_BLK_PANIC_SUMMARY;
        mac_reg(sum, mac_reg(sum) | 1u << id);
    }
    /* Block id's panic bits as the collector leaves them. */
    void pend(uint32_t id, uint32_t mask)
    {
        *whal_mac_panic_slot(st, id) = mask;
        st->panic_blocks |= 1u << id;
    }
    static uint32_t errors() { return cmnos_error_trace.index; }
    /* The sum of the handlers' named counters. */
    static uint32_t counted()
    {
        const whal_mac_stats *s = whal_mac_stats_get();
        uint32_t n = 0;
        for (const uint32_t *w = &s->txdma_panic_other; w <= &s->pdg_flush_trigger; w++)
            n += *w;
        return n;
    }
};

}  // namespace pcie_mac_blk
