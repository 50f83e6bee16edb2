// The board data and calibration data downloads, two processes: wlanhost
// downloads its built-in 2.4 GHz board data and the calibration data
// beside it; the firmware merges them, the radio's attach takes the merged
// image (its checksum holds) and the service-ready event reports its board
// information, the board data revision being the calibration data's.  A
// damaged calibration data image is refused and the board data is attached
// as downloaded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::read_text;

std::string script()
{
    const std::string s = test_support::run_path("bdf_merge.wlh");
    std::ofstream(s) << "wlan up\n"
                        "wmi init vdevs=16 peers=512\n"
                        "vdev create 0 ap mac=02:0a:f5:10:20:51\n"
                        "vdev start 0 freq=2437 width=20 streams=1\n"
                        "vdev stop 0\n"
                        "vdev down 0\n"
                        "log wait\n"
                        "vdev delete 0\n"
                        "wlan down\n";
    return s;
}

TEST(BdfMergeE2E, TheBuiltInPairIsMergedAndTheServiceReadyReportsTheMergedImage)
{
    const auto r = wlanhost_lines::run("bdf_merge", {"--seconds", "0", "--script", script()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" bdf version 0x102 board data rev 0x8 "), std::string::npos) << r.out;
    const std::string l = read_text(test_support::run_path("bdf_merge.log"));
    EXPECT_EQ(count_of(l, "error in BDF CRC sum"), 0u) << l;
    EXPECT_EQ(count_of(l, "No BDF merge since one of the pointer is NULL or invalid length"), 0u) << l;
    EXPECT_GE(count_of(l, "CALDB: supportedsubBandsIncalDB_A[0]: 0x"), 1u) << "the attach took the image: " << l;
}

TEST(BdfMergeE2E, ADamagedCalibrationImageIsRefusedAndTheBoardDataKept)
{
    std::vector<uint8_t> cal = host::caldata_default_image();
    cal[5000] ^= 0x20;
    const std::string path = test_support::run_path("bad_caldata.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(cal.data()), (std::streamsize)cal.size());
    const auto r = wlanhost_lines::run("bdf_merge_bad", {"--seconds", "0", "--caldata", path, "--script", script()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" bdf version 0x102 board data rev 0x7 "), std::string::npos) << r.out;
    /* The merge runs at the download, before the binary log reaches the
     * host: the refusal shows in the revision, and the attach still takes
     * the board data (its checksum holds). */
    const std::string l = read_text(test_support::run_path("bdf_merge_bad.log"));
    EXPECT_EQ(count_of(l, "error in BDF CRC sum"), 0u) << l;
    EXPECT_GE(count_of(l, "CALDB: supportedsubBandsIncalDB_A[0]: 0x"), 1u) << l;
}

}  // namespace
