// The always-on core with its MHI device brought up by the host's side
// (hw_chip_mhi.h): the fixture of the MHI tests, with the host's writes,
// the MSIs the core raised and the MHI state it shows.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hw/hw_chip_mhi.h"
#include "tests/support/aon_chip.h"

namespace aon_test {

class aon_mhi : public aon_chip {
public:
    // Starts the core and the host's MHI start (M0 unless cfg says READY).
    bool boot(const hw_chip::mhi_host_cfg &cfg = {}, const hw_aon::options &opt = {})
    {
        if (!start(opt))
            return false;
        std::string why;
        if (!hw_chip::mhi_host_start(core(), cfg, &why)) {
            ADD_FAILURE() << why << "\n" << dump();
            return false;
        }
        return true;
    }
    uint32_t state() const { return hw_chip::mhi_state(); }
    uint32_t status() const { return hw_chip::reg_read(hw_aon::MHI_BASE + hw_aon::MHI_STATUS); }
    // The host asks for an MHI state through MHICTRL.
    bool ask(uint32_t state) { return core().mhi_write(hw_aon::MHI_CTRL, state << 8); }
    bool doorbell(uint32_t channel, uint32_t low) { return core().mhi_write(hw_aon::MHI_CHDB0 + 8 * channel, low); }
    uint32_t doorbell_high(uint32_t channel) const { return core_ref().mhi_read(hw_aon::MHI_CHDB0 + 8 * channel + 4); }
    std::vector<uint32_t> msis() const { return core_ref().msis(); }
    size_t msis_on(uint32_t vector, size_t from = 0) const
    {
        auto m = msis();
        return from >= m.size() ? 0
                                : static_cast<size_t>(std::count(m.begin() + static_cast<long>(from), m.end(), vector));
    }
    int count(const std::string &text) const
    {
        int n = 0;
        for (const auto &l : lines())
            n += l == text;
        return n;
    }
    // The PCIe controller reports a device state.
    bool device_state(uint32_t d)
    {
        hw_chip::reg_write(hw_aon::PCIE_DEVICE_STATE, d);
        return core().raise_irq(hw_aon::IRQ_PCIE_DSTATE);
    }
    bool link_inactive() { return core().raise_irq(hw_aon::IRQ_PCIE_L1_INACT); }

private:
    const hw_aon::core &core_ref() const { return const_cast<aon_mhi *>(this)->core(); }
};

}  // namespace aon_test
