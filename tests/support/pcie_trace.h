// The PCIe-radio image's trace drivers in a test process: a fresh chip
// with its windows mapped, the trace components locked again, and the
// trace ports, the tracer and the service's trace state forgotten, then
// the group-1 initialisation run (allowed as in the image unless a test
// says otherwise).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "hw/hw_chip.h"
#include "hw/hw_chip_qdss.h"
#include "hw/hw_model.h"
#include "pcie_radio/platform/service/zeph_plat_trace.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/platform/trace/vdss_trace.h"
#include "pcie_radio/platform/trace/vdss_trace_testing.h"
#include "tests/support/pcie_chip.h"

namespace pcie_trace_test {

inline void trace_init(uint32_t allowed = 1)
{
    vdss_trace_reset();
    vdss_trace_allowed_set(allowed);
    vdss_tmc_init();
    vdss_etm_init();
    vdss_stm_init();
}

struct fixture : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        pcie_test::map_windows(0);
        hw_chip::qdss_chip_reset();
        vdss_trace_reset();
        hw_trc_reset();
        plat_trace_svc_reset();
    }
};

/* The writes into the chip's register window since the write log was
 * cleared, as {offset in the window, value}, in order. */
inline std::vector<std::pair<uint32_t, uint32_t>> chip_writes()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (pcie_axi_base != 0 && w.addr >= pcie_axi_base && w.addr - pcie_axi_base < hw_chip::REG_SPACE)
            out.emplace_back(w.addr - pcie_axi_base, w.value);
    return out;
}

/* The writes of got to the offsets want names, in order. */
inline std::vector<std::pair<uint32_t, uint32_t>> writes_among(const std::vector<std::pair<uint32_t, uint32_t>> &got,
                                                               const std::vector<uint32_t> &offsets)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto &w : got)
        for (uint32_t o : offsets)
            if (w.first == o) {
                out.push_back(w);
                break;
            }
    return out;
}

/* Page-aligned memory of the test process that a driver may give the
 * router (its address fits the 32-bit image's words). */
struct pages {
    explicit pages(uint32_t bytes)
        : p(static_cast<uint8_t *>(std::aligned_alloc(4096, (bytes + 4095u) & ~4095u))), n(bytes)
    {
        std::memset(p, 0, n);
    }
    ~pages() { std::free(p); }
    uint32_t addr(uint32_t off = 0) const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p + off)); }
    uint32_t word(uint32_t off) const
    {
        uint32_t w;
        std::memcpy(&w, p + off, 4);
        return w;
    }
    uint8_t *p;
    uint32_t n;
};

}  // namespace pcie_trace_test
