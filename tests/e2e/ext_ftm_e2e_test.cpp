// The attached radio's factory test driven from wlanhost --ext A by name:
// a register offset and the register's address inside the chip's mapped
// space name the same register; the integrated build's alias, an address
// past the chip's space and a misaligned address are answered with status
// 4, and the chip's strict mode sees no access outside its space.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(ExtFtmE2E, RegisterOffsetsAndMappedAddressesNameOneRegister)
{
    const std::string script = test_support::run_path("ext_ftm_reg.wlh");
    std::ofstream(script) << "wlan up mode=ftm\n"
                             "wmi init vdevs=16 peers=512\n"
                             "ftm reg-write addr=0x40 value=0x1234abcd\n"
                             "ftm reg-read addr=0x50000040\n"
                             "ftm reg-write addr=0x50000044 value=0x55aa00ff\n"
                             "ftm reg-read addr=0x44\n"
                             "ftm reg-write addr=0x41 value=7\n"
                             "ftm reg-write addr=0x0C000040 value=7\n"
                             "ftm reg-write addr=0x51FA0000 value=7\n"
                             "ftm reg-read addr=0x0C000040\n"
                             "ftm reg-read addr=0x40\n"
                             "wlan down\n";
    auto r = wlanhost_lines::run_ext(
        "ext_ftm_reg", "A", {"--script", script}, {{"WLANFW_EXT_V", "0x50000000"}, {"WLANFW_EXT_P", "0x70000000"}});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"== WLAN is up in mode 1",
                                          "== ftm reply reg-write 12: status=0",
                                          "== ftm reply reg-read 10: status=0 value=0x1234abcd",
                                          "== ftm reply reg-write 12: status=0",
                                          "== ftm reply reg-read 10: status=0 value=0x55aa00ff",
                                          "== ftm reply reg-write 12: status=4",
                                          "== ftm reply reg-write 12: status=4",
                                          "== ftm reply reg-write 12: status=4",
                                          "== ftm reply reg-read 10: status=4 value=0xdeadbeef",
                                          "== ftm reply reg-read 10: status=0 value=0x1234abcd",
                                          "== WLAN is down"}))
        << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "hw_ext: strict"), 0u) << r.out;
}

}  // namespace
