// The PCIe-radio image's MAC layer attach, driven as the host does with
// wlanhost --pcie: WLAN comes up and the chip log shows the UMAC defaults
// the attach programs, in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "chips/pcie/umac.h"
#include "tests/e2e/wlanhost_lines.h"

namespace {

std::string umac_write(uint32_t offset, uint32_t value)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "hw_chip: umac write 0x%08x = 0x%08x\n", offset, value);
    return buf;
}

// The chip log's UMAC writes, in order.
std::vector<std::string> umac_lines(const std::string &out)
{
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("hw_chip: umac write");
        if (at != std::string::npos)
            v.push_back(line.substr(at) + "\n");
    }
    return v;
}

size_t index_of(const std::vector<std::string> &v, const std::string &what, size_t from = 0)
{
    for (size_t i = from; i < v.size(); i++)
        if (v[i] == what)
            return i;
    return v.size();
}

TEST(PcieWhalAttach, WlanUpProgramsTheUmacDefaultsInOrder)
{
    auto r = wlanhost_lines::run_pcie("pcie_whal_attach", {"--trace"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== WMI ready: status 0", "== WLAN is down\n"})) << r.out;
    const std::vector<std::string> w = umac_lines(r.out);
    ASSERT_FALSE(w.empty()) << r.out;
    // The idle word first 22 then 32; the release word 20, then 448 with
    // the two low bits of the word the first write left (0).
    const size_t idle22 = index_of(w, umac_write(UMAC_WBM_IDLE, 22));
    const size_t rel20 = index_of(w, umac_write(UMAC_WBM_RELEASE, 20));
    const size_t idle32 = index_of(w, umac_write(UMAC_WBM_IDLE, 32), idle22);
    const size_t rel448 = index_of(w, umac_write(UMAC_WBM_RELEASE, 448), rel20);
    ASSERT_LT(idle22, rel20);
    ASSERT_LT(rel20, idle32);
    ASSERT_EQ(idle32 + 1, rel448);
    // The TQM unit's pair right after the release word; the REO unit's
    // pair right after the TCL control word's second write.
    ASSERT_LT(rel448 + 1, w.size());
    EXPECT_EQ(w[rel448 + 1].substr(0, 30), umac_write(UMAC_UNIT_TQM, 0).substr(0, 30));
    size_t tcl = w.size();
    for (size_t i = 0; i < w.size(); i++)
        if (w[i].substr(0, 30) == umac_write(UMAC_TCL_CTRL, 0).substr(0, 30))
            tcl = i;
    ASSERT_LT(tcl + 1, w.size());
    EXPECT_EQ(w[tcl + 1].substr(0, 30), umac_write(UMAC_UNIT_REO, 0).substr(0, 30));
    // The copy engine's control word last, with bit 0 set.
    EXPECT_EQ(w.back().substr(0, 30), umac_write(UMAC_CE_CTRL, 0).substr(0, 30));
    unsigned v = 0;
    ASSERT_EQ(std::sscanf(w.back().c_str() + 33, "0x%x", &v), 1) << w.back();
    EXPECT_EQ(v & 1u, 1u);
}

}  // namespace
