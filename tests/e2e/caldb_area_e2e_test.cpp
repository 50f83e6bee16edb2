// The calibration database the PHY reads, lent by the host as download
// kind 7: wlanhost's built-in area, as long as the layout and sealed with
// its checksum, and a longer one with group records after it reach the
// image whole (the firmware service takes the kind past the 512 KB other
// calibration files stop at), and the image goes on to start an access
// point; an area longer than the memory the image asked the host for is
// refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(CaldbAreaE2E, TheHostLendsTheCalibrationDatabaseAsLongAsItsLayoutAndTheImageTakesItWhole)
{
    std::vector<uint8_t> grouped = host::caldb_area_image();
    grouped.resize(host::kCalDbAreaBytes + 2 * 12728 + 2 * 12888, 0);
    host::caldb_area_seal(grouped);
    const std::vector<uint8_t> huge(0x400000u + 1u, 0);
    const struct {
        const char *name;
        const std::vector<uint8_t> *area;
        bool taken;
    } cases[] = {
        {"builtin", nullptr, true},
        {"grouped", &grouped, true},
        {"huge", &huge, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("caldb_area_") + c.name;
        std::string arg = "builtin";
        if (c.area != nullptr) {
            arg = test_support::run_path(name + ".bin");
            std::ofstream(arg, std::ios::binary)
                .write(reinterpret_cast<const char *>(c.area->data()), (std::streamsize)c.area->size());
        }
        const std::string script = test_support::run_path(name + ".wlh");
        std::ofstream(script) << "wlan up\n"
                                 "wmi init vdevs=16 peers=512\n"
                                 "vdev create 0 ap mac=02:0a:f5:10:20:44\n"
                                 "vdev start 0 freq=2437 width=20 streams=1\n"
                                 "vdev stop 0\n"
                                 "vdev down 0\n"
                                 "vdev delete 0\n"
                                 "wlan down\n";
        const auto r = wlanhost_lines::run(name, {"--seconds", "0", "--caldb-area", arg, "--script", script});
        const size_t bytes = c.area != nullptr ? c.area->size() : host::kCalDbAreaBytes;
        EXPECT_NE(r.out.find("== calibration database download: " + std::to_string(bytes) + " bytes as kind 7"),
                  std::string::npos)
            << r.out;
        if (c.taken) {
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_TRUE(wlanhost_lines::in_order(
                r.out, {"== calibration database download: done", "<- indication 0x38", "== WLAN is up"}))
                << r.out;
        } else {
            EXPECT_NE(r.code, 0) << r.out;
            EXPECT_EQ(r.out.find("== calibration database download: done"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("== WLAN is up"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
