// The PCIe-radio image carries the always-on core's program: the area
// between aonfw_image_start and aonfw_image_end holds the stripped program
// and zeroes, the bytes cut at the program's end are the built program as
// readelf shows it, and the chip runs what the area holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "rootpd/pcie_mhi.h"
#include "tests/support/aon_chip.h"
#include "tests/support/pcie_image.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

TEST(AonfwCarried, TheImagesAreaHoldsTheProgramAndTheChipRunsIt)
{
    if (!pcie_image::have_nm())
        GTEST_SKIP() << "nm is not installed";
    std::string why;
    auto area = pcie_image::area(WLANFW_PCIE_PATH, &why);
    ASSERT_EQ(area.size(), pcie_image::AREA_BYTES) << why;
    auto program = aon_test::read_file(AONFW_PATH);
    ASSERT_FALSE(program.empty());
    ASSERT_LE(program.size(), area.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), area.begin()));
    EXPECT_TRUE(
        std::all_of(area.begin() + static_cast<long>(program.size()), area.end(), [](uint8_t b) { return b == 0; }));

    // Cut at the end its headers give, the area is the built executable.
    size_t elf = 0;
    ASSERT_TRUE(rootpd_mhi_image_check(area.data(), area.size(), &elf, &why)) << why;
    EXPECT_EQ(elf, program.size());
    if (!test_support::shell_output("command -v readelf").empty()) {
        std::string cut = test_support::run_path("aonfw_cut");
        FILE *f = fopen(cut.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(area.data(), 1, elf, f), elf);
        fclose(f);
        std::string embedded = test_support::shell_output("readelf -h -l " + cut);
        std::string built = test_support::shell_output(std::string("readelf -h -l ") + AONFW_PATH);
        std::remove(cut.c_str());
        EXPECT_NE(embedded.find("ELF32"), std::string::npos) << embedded;
        EXPECT_NE(embedded.find("EXEC (Executable file)"), std::string::npos) << embedded;
        EXPECT_NE(embedded.find("LOAD"), std::string::npos) << embedded;
        EXPECT_EQ(embedded, built);
    }

    auto core = hw_aon::core::start(area, {}, &why);
    ASSERT_TRUE(core) << why;
    auto threads = core->threads();
    ASSERT_TRUE(threads.has_value());
    EXPECT_TRUE(std::any_of(
        threads->begin(), threads->end(), [](const hw_aon::thread_info &t) { return t.name == "err_inject_task"; }));
    EXPECT_EQ(hw_chip::reg_read(hw_aon::RCINIT_STAGE), 9u);
}
