// The PCIe-radio image carries the always-on core's program: the area
// between aonfw_image_start and aonfw_image_end holds the stripped program
// and zeroes, and the chip runs what the area holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "host/elf_image.h"
#include "tests/support/aon_chip.h"
#include "tests/support/shell.h"

namespace {

std::optional<uint32_t> symbol(const std::string &nm_out, const std::string &name)
{
    std::istringstream in(nm_out);
    std::string addr, kind, sym;
    while (in >> addr >> kind >> sym)
        if (sym == name)
            return static_cast<uint32_t>(std::strtoul(addr.c_str(), nullptr, 16));
    return std::nullopt;
}

}  // namespace

TEST(AonfwCarried, TheImagesAreaHoldsTheProgramAndTheChipRunsIt)
{
    if (test_support::shell_output("command -v nm").empty())
        GTEST_SKIP() << "nm is not installed";
    std::string cmd = "nm ";
    cmd += WLANFW_PCIE_PATH;
    std::string nm = test_support::shell_output(cmd);
    auto start = symbol(nm, "aonfw_image_start");
    auto end = symbol(nm, "aonfw_image_end");
    ASSERT_TRUE(start && end) << nm.substr(0, 200);
    ASSERT_EQ(*end - *start, 0x30000u);

    std::string why;
    auto elf = host::elf_image::load(WLANFW_PCIE_PATH, &why);
    ASSERT_TRUE(elf.has_value()) << why;
    std::vector<uint8_t> area(0x30000);
    ASSERT_TRUE(elf->read(*start, area.size(), area.data()));
    auto program = aon_test::read_file(AONFW_PATH);
    ASSERT_FALSE(program.empty());
    ASSERT_LE(program.size(), area.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), area.begin()));
    EXPECT_TRUE(
        std::all_of(area.begin() + static_cast<long>(program.size()), area.end(), [](uint8_t b) { return b == 0; }));

    auto core = hw_aon::core::start(area, {}, &why);
    ASSERT_TRUE(core) << why;
    auto threads = core->threads();
    ASSERT_TRUE(threads.has_value());
    EXPECT_TRUE(std::any_of(
        threads->begin(), threads->end(), [](const hw_aon::thread_info &t) { return t.name == "err_inject_task"; }));
    EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 9u);
}
