// The attached chip's PHY device layer in a test process: the chip
// installed (its PHY area at V + 0x300000), the process id of a served
// process, the layer's state as an image start leaves it, this image's
// dispatcher table selected, and a PHY device context built on the PHY
// area.  The PHY-area accesses of the chip's log read back as offsets
// from the PHY base.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ext_radio/phydev/phydev_lumox.h"
#include "hw/hw_ext_chip.h"
#include "kora/kora_sim.h"
#include "phy/phydev_testing.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/log_records.h"

namespace ext_phy_rig {

constexpr uint32_t k_phy = ext_rig::k_v + EXT_PHY_HW_OFS;

/* A context record: a byte array with the fields the operations read. */
struct ctx {
    alignas(4) uint8_t b[sizeof(phyDevContext) + 4] = {};
    /* Odd placement: the record's fields are unaligned. */
    phyDevContext *p() { return reinterpret_cast<phyDevContext *>(b + 1); }
    ctx(uint32_t base = k_phy, uint8_t phyId = 0)
    {
        p()->phyId = phyId;
        p()->mode3 = 2;
        p()->txChMask = 3;
        p()->rxChMask = 3;
        lxWr32(p()->phyBase, base);
    }
    ctx &freq(uint32_t f)
    {
        lxWr16(p()->band_center_freq1, f);
        lxWr16(p()->priChanFreq, f);
        return *this;
    }
};

struct phy_access {
    uint32_t ofs;
    uint32_t value;
    bool write;
    bool operator==(const phy_access &o) const { return ofs == o.ofs && value == o.value && write == o.write; }
};
inline void PrintTo(const phy_access &a, std::ostream *os)
{
    char t[64];
    snprintf(t, sizeof t, "%s 0x%x = 0x%x", a.write ? "write" : "read", a.ofs, a.value);
    *os << t;
}

/* The accesses of the chip's log at or above the PHY base, as offsets. */
inline std::vector<phy_access> phy_log(uint32_t base = k_phy)
{
    std::vector<phy_access> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.addr >= base && a.addr - base < 0x2000000u)
            out.push_back({a.addr - base, a.value, a.write});
    return out;
}
inline std::vector<phy_access> phy_writes(uint32_t base = k_phy)
{
    std::vector<phy_access> out;
    for (const phy_access &a : phy_log(base))
        if (a.write)
            out.push_back(a);
    return out;
}
/* The values written to one offset, in order. */
inline std::vector<uint32_t> writes_to(uint32_t ofs)
{
    std::vector<uint32_t> out;
    for (const phy_access &a : phy_writes())
        if (a.ofs == ofs)
            out.push_back(a.value);
    return out;
}
/* The index of the first write to ofs, or -1. */
inline int first_write(const std::vector<phy_access> &log, uint32_t ofs)
{
    for (size_t i = 0; i < log.size(); i++)
        if (log[i].write && log[i].ofs == ofs)
            return (int)i;
    return -1;
}

inline void forget_layer()
{
    phyLxParamsReset();
    phySynthRefClkForget();
    phyFemForget();
    phyLibForget();
    phyCalDbgFlags = 0;
    phydev_print_forget();
}

struct fixture : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        forget_layer();
        kora_sim::set_process_id(3);
        phydev_ops_install(phyDevLumoxTable());
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        phydev_ops_install(nullptr);
        forget_layer();
        ext_rig::fixture::TearDown();
    }
    static void proc(int id) { kora_sim::set_process_id(id); }
};

}  // namespace ext_phy_rig
