// The PCIe-radio image's temperature sensors and M3 load, driven as the
// host does with wlanhost --pcie --trace: the chip model's trace shows the
// controller as init group 1 programs it, the M3 program moved by MAC 0's
// copy DMA before the WLAN threads start, and the thermal client's timer
// reading every sensor once a period on the platform thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

std::string tsens_write(uint32_t offset, uint32_t value)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "hw_chip: TSENS write 0x%08x = 0x%08x\n", offset, value);
    return buf;
}

std::vector<std::string> lines_with(const std::string &text, const std::string &what)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos)
            out.push_back(line);
    return out;
}

TEST(PcieTsensM3, GroupOneProgramsTheSensorsWlanUpLoadsTheM3AndTheTimerReads)
{
    const std::string script = test_support::run_path("pcie_tsens_m3.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\nsleep 2500ms\nwlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_tsens_m3", {"--trace", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const uint32_t srot = 0x03BF0000, tm = 0x03BF1000;
    /* The soft-reset pulse, the fixed words, the 1D0 value 9850 with its
     * enable and flag, each sensor's conversion (offset 348, slope 3339,
     * shift code 3 from the default codes of an unfused chip), the SROT
     * minimum -2048 with its off bit and maximum 1200, the TM lower -2048,
     * upper and critical 2047, then the enable of channels 0-6. */
    std::vector<std::string> want = {tsens_write(srot + 4, 0x00000002),
                                     tsens_write(srot + 4, 0x00000000),
                                     tsens_write(srot + 0xE0, 0x01803020),
                                     tsens_write(srot + 0xE4, 75),
                                     tsens_write(srot + 0x1D0, 1u | 9850u << 2 | 1u << 18)};
    for (uint32_t ch = 0; ch < 7; ch++) {
        want.push_back(tsens_write(srot + 0x60 + 4 * ch, 348u | 3339u << 10 | 3u << 23));
        want.push_back(tsens_write(srot + 0x20 + 4 * ch, 0x800u | 1200u << 12 | 1u << 24));
        want.push_back(tsens_write(tm + 0x20 + 4 * ch, 0x800u | 0x7FFu << 12));
        want.push_back(tsens_write(tm + 0x60 + 4 * ch, 0x7FF));
    }
    want.push_back(tsens_write(srot + 4, 0x016003F9));
    want.push_back("hw_chip: M3 control mac 0 = 0x00000041\n");
    want.push_back("hw_chip: M3 DMA mac 0 0x4e440000 -> 0x0, 4095 units\n");
    want.push_back("thread \"WLAN BE\" created");
    want.push_back("hw_chip: TSENS status read channel 0 on \"wlan_platform\"\n");
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want));

    /* The program in descriptors of at most 4095 units: 0x40000 bytes. */
    uint32_t units = 0;
    for (const std::string &l : lines_with(r.out, "hw_chip: M3 DMA mac 0 ")) {
        unsigned u = 0;
        ASSERT_EQ(std::sscanf(l.c_str() + l.find(", ") + 2, "%u units", &u), 1) << l;
        EXPECT_LE(u, 4095u) << l;
        EXPECT_EQ(l.find("refused"), std::string::npos) << l;
        units += u;
    }
    EXPECT_EQ(units * 8, 0x40000u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "hw_chip: M3 control mac"), 1u);

    /* Each period reads every sensor once, on the platform thread. */
    auto reads = lines_with(r.out, "hw_chip: TSENS status read channel ");
    ASSERT_GE(reads.size(), 14u) << r.out;
    EXPECT_EQ(reads.size() % 7, 0u);
    for (size_t i = 0; i < reads.size(); i++) {
        char want_ch[48];
        std::snprintf(want_ch, sizeof want_ch, "read channel %zu on \"wlan_platform\"", i % 7);
        EXPECT_NE(reads[i].find(want_ch), std::string::npos) << reads[i];
    }
}

}  // namespace
