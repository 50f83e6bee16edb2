// The scheduler's coexistence priority fields against the chip model: each
// selector writes its two bits of its register, the second register's
// selectors also clear bits 22-31, and any other selector (38 among them)
// writes nothing.
#include <gtest/gtest.h>

#include "chips/pcie/coex.h"
#include "pcie_radio/whal/coex/whal_hwsch_coex.h"
#include "tests/support/pcie_mac.h"

namespace {

uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
void set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }

TEST(WhalHwschCoexPrio, EachSelectorWritesItsFieldOfItsRegister)
{
    // The flag and the shift together place a field: selector 25 owns bits 6-7 of 0x2C6A0, while
    // selector 31 owns the same bits of 0x2C69C.
    struct row {
        uint32_t selector;
        bool second; /* 0x2C6A0, else 0x2C69C */
        uint32_t shift;
    } const rows[] = {{13, true, 0},
                      {14, false, 2},
                      {15, true, 2},
                      {24, true, 4},
                      {25, true, 6},
                      {31, false, 6},
                      {37, false, 16},
                      {42, false, 10},
                      {43, false, 12},
                      {67, false, 8},
                      {69, false, 4}};
    whal_dev *dev = pcie_mac::fresh_mac0();
    // Both registers are put back at the end, so the values forced here do not carry over into a
    // later test.
    const uint32_t saved_a = mac(0x2C69C), saved_b = mac(0x2C6A0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.selector);
        const uint32_t reg = r.second ? 0x2C6A0u : 0x2C69Cu, other = r.second ? 0x2C69Cu : 0x2C6A0u;
        // The values 2 and 1 each set one bit of the field. 7 is too wide for it, so only its low
        // two bits may land and none may spill into the next field.
        for (uint32_t value : {2u, 1u, 7u}) {
            set(reg, 0xFFFFFFFFu);
            set(other, 0x13572468u);
            whal_hwsch_set_coex_prio(dev, value, r.selector);
            // With every bit set beforehand, a wrongly cleared neighbour shows. Selector 15 with
            // value 1 keeps 0x003FFFF3 of the old word and adds 1 << 2, which gives 0x003FFFF7.
            const uint32_t keep = ~(3u << r.shift) & (r.second ? 0x003FFFFFu : 0xFFFFFFFFu);
            EXPECT_EQ(mac(reg), keep | (value & 3u) << r.shift) << value;
            EXPECT_EQ(mac(other), 0x13572468u);
        }
    }
    for (uint32_t selector : {0u, 12u, 38u, 68u, 255u}) {
        SCOPED_TRACE(selector);
        set(0x2C69C, 0xFFFFFFFFu);
        set(0x2C6A0, 0xFFFFFFFFu);
        hw_model::write_log_clear();
        whal_hwsch_set_coex_prio(dev, 0, selector);
        EXPECT_FALSE(pcie_mac::wrote_window());
    }
    set(0x2C69C, saved_a);
    set(0x2C6A0, saved_b);
}

}  // namespace
