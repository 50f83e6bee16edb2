// Shared builders of the MAC interrupt and panic-handling tests: the
// scheduler fixture's attached WHAL with the interrupt families of the
// model installed (per-MAC family on no line), every handler setting at its
// start value, and helpers that raise a source, read a family's summary
// and put pending bits straight into a record.
#pragma once

#include "hw/hw_mac_intr.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_error_handler_testing.h"
#include "whal/whal_intr.h"

namespace whal_intr_test {

constexpr uint32_t kNoLine = 0xFFFFFFFFu;
constexpr uint32_t kD0 = WHAL_DMAC_WLAN0_BASE;
constexpr uint32_t kDC = WHAL_DMCMN_INTR_BASE;
constexpr uint32_t kU = WHAL_UMAC_INTR_BASE;

class IntrFixture : public whal_hwsch_test::HwschFixture {
protected:
    void SetUp() override
    {
        HwschFixture::SetUp();
        ASSERT_TRUE(hw_model::soc_intr_install());
        ASSERT_TRUE(hw_model::mac_intr_install(0, kNoLine));
        whal_error_handler_reset();
        trace_cfg_saved = g_whal_intr_trace_cfg;
        rec = whal_mac_int_state_get(0);
        ASSERT_NE(rec, nullptr);
    }
    void TearDown() override
    {
        g_whal_intr_trace_cfg = trace_cfg_saved;
        whal_set_reset_flag(0, 0);
        whal_error_handler_reset();
        hw_model::mac_intr_remove(0);
        hw_model::soc_intr_remove();
        HwschFixture::TearDown();
    }

    /* Every enable of the DMAC instance WLAN0 open, its summary enable and
     * the record's DMAC enable all ones. */
    void open_dmac0()
    {
        for (uint32_t off = 0x24; off <= 0x3C; off += 4)
            hwio_write(kD0 + off + WHAL_DMAC_INTR_ENABLE_DIST, 0xFFFFFFFFu);
        hwio_write(kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE, 0x7Fu);
        rec->dmac_enable = 0x7Fu;
    }
    /* The summary argument the WAL passes to the DMAC collector. */
    uint32_t dmac0_summary()
    {
        return hwio_read(kD0 + WHAL_DMAC_INTR_SUMMARY) & hwio_read(kD0 + WHAL_DMAC_INTR_SUMMARY_ENABLE) &
               rec->dmac_enable;
    }
    /* Pending panic bits of a per-MAC source, as its collector leaves them. */
    void mac_panic(uint32_t id, uint32_t bits)
    {
        rec->panic[id] |= bits;
        rec->panic_summary |= 1u << id;
    }
    void dmcmn_panic(uint32_t id, uint32_t bits)
    {
        whal_dmcmn_int_state *d = whal_dmcmn_int_state_get();
        d->panic[id] |= bits;
        d->panic_summary |= 1u << id;
    }
    void dmcmn_err(uint32_t id, uint32_t bits)
    {
        whal_dmcmn_int_state *d = whal_dmcmn_int_state_get();
        d->err[id] |= bits;
        d->err_summary |= 1u << id;
        d->count[id]++;
    }

    whal_mac_int_state *rec = nullptr;
    whal_intr_trace_cfg trace_cfg_saved{};
};

}  // namespace whal_intr_test
