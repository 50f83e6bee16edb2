// The radio's MAC address from the board data, two processes: wlanhost
// downloads an image built by the host's board-data builder, gives its own
// address over the firmware service as it always does, and the WMI ready
// event reports the address the board data's start of day chose: the
// host's when the image carries an address (byte 66 set), else the
// eFuse's, or when the eFuse holds none the image's with byte 0 cleared
// and bytes 4 and 5 taken from the clock.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

const uint8_t k_board_mac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x00, 0x07};

std::string script(const std::string &name, const std::string &up = "wlan up")
{
    const std::string s = test_support::run_path(name + ".wlh");
    std::ofstream(s) << up << "\n"
                     << "wmi init vdevs=16 peers=512\n"
                        "wlan down\n";
    return s;
}

std::string image_file(const std::string &name, uint8_t in_image, const uint8_t *mac = k_board_mac)
{
    const std::vector<uint8_t> img =
        host::bdf_builder(1).mac(mac, in_image).chain_masks(3, 3).rf_capability(0x2, 0x18).build();
    const std::string path = test_support::run_path(name + ".bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    return path;
}

/* The MAC of the ready line ("== WMI ready: status 0, MAC xx:..."). */
std::string ready_mac(const std::string &out)
{
    const std::string key = "== WMI ready: status 0, MAC ";
    const size_t at = out.find(key);
    return at == std::string::npos ? std::string() : out.substr(at + key.size(), 17);
}

TEST(BdfMacE2E, TheReadyEventCarriesTheAddressTheBoardDataChose)
{
    const struct {
        const char *name;
        uint8_t in_image;
        std::string want_prefix; /* the bytes the test can know */
        size_t known;
    } rows[] = {
        {"bdf_mac_host", 1, "02:0a:f5:10:20:30", 17},
        {"bdf_mac_clock", 0, "00:0a:f5:00:", 12},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto res = wlanhost_lines::run(
            r.name, {"--seconds", "0", "--bdf", image_file(r.name, r.in_image), "--script", script(r.name)});
        ASSERT_EQ(res.code, 0) << res.out << res.err;
        const std::string mac = ready_mac(res.out);
        ASSERT_EQ(mac.size(), 17u) << res.out;
        EXPECT_EQ(mac.substr(0, r.known), r.want_prefix) << res.out;
    }
}

}  // namespace

namespace {

TEST(BdfMacE2E, TheBuiltInBoardDataCarriesItsAddressAndItsChecksum)
{
    /* wlanhost's own image: a built board whose MAC is in the image, so
     * the ready event carries the host's address. */
    const std::vector<uint8_t> img = host::bdf_default_image();
    ASSERT_EQ(img.size(), 63488u);
    EXPECT_EQ(img[402], 1);
    EXPECT_EQ(std::vector<uint8_t>(img.begin() + 22, img.begin() + 28),
              std::vector<uint8_t>(k_board_mac, k_board_mac + 6));
    EXPECT_EQ(img[66], 1);
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < img.size(); i += 2)
        x ^= (uint16_t)(img[i] | img[i + 1] << 8);
    EXPECT_EQ(x, 0xFFFF);
    /* The checksum sits at bytes 12-13: sealing the image again changes
     * nothing. */
    std::vector<uint8_t> resealed = img;
    resealed[12] = resealed[13] = 0;
    host::bdf_seal(resealed, resealed.size());
    EXPECT_EQ(resealed, img);

    const auto res = wlanhost_lines::run("bdf_mac_builtin", {"--seconds", "0", "--script", script("bdf_mac_builtin")});
    ASSERT_EQ(res.code, 0) << res.out << res.err;
    EXPECT_EQ(ready_mac(res.out), "02:0a:f5:10:20:30") << res.out;
}

}  // namespace

namespace {

TEST(BdfMacE2E, WithoutTheHostsAddressTheImagesOwnReachesTheReadyEvent)
{
    /* The host gives no address, or another one, over the firmware
     * service: a board whose image carries its address (byte 66 set)
     * reports the image's, or the host's when it gave one. */
    const struct {
        const char *name;
        const char *up;
        const char *want;
    } rows[] = {
        {"bdf_mac_image", "wlan up host-mac=none", "02:0a:f5:00:00:07"},
        {"bdf_mac_other_host", "wlan up host-mac=02:0a:f5:33:44:55", "02:0a:f5:33:44:55"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto res = wlanhost_lines::run(
            r.name, {"--seconds", "0", "--bdf", image_file(r.name, 1), "--script", script(r.name, r.up)});
        ASSERT_EQ(res.code, 0) << res.out << res.err;
        EXPECT_EQ(ready_mac(res.out), r.want) << res.out;
    }
}

TEST(BdfMacE2E, AnAllOnesAddressIsLoggedAndLeavesTheRadioWithoutOne)
{
    const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::string name = "bdf_mac_ones";
    /* A vdev going down flushes the binary log. */
    const std::string s = test_support::run_path(name + ".wlh");
    std::ofstream(s) << "wlan up host-mac=none\n"
                        "wmi init vdevs=16 peers=512\n"
                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                        "vdev start 0 freq=2437 width=20\n"
                        "vdev stop 0\n"
                        "vdev down 0\n"
                        "log wait\n"
                        "vdev delete 0\n"
                        "wlan down\n";
    const auto res = wlanhost_lines::run(name, {"--seconds", "0", "--bdf", image_file(name, 1, ones), "--script", s});
    ASSERT_EQ(res.code, 0) << res.out << res.err;
    EXPECT_EQ(ready_mac(res.out), "00:00:00:00:00:00") << res.out;
    const std::string l = wlanhost_lines::read_text(test_support::run_path(name + ".log"));
    EXPECT_EQ(wlanhost_lines::count_of(l, "WHAL_ERROR_EEPROM_MACADDR - sum = 2fffd"), 1u) << l;
}

}  // namespace
