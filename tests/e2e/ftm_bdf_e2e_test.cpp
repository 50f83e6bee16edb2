// The factory test's board-data commands end to end: wlanhost downloads
// an image built with the host's builder, reads the whole image back in
// 4096-byte pieces and finds the bytes it downloaded; it writes 16 bytes
// at an offset, finds the checksum stale until the size command commits
// it, and reads the committed image back; it writes a whole image in
// pieces and reads it back; the EEPROM, version, eFuse, crystal and CTL
// commands answer by name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

void save(const std::string &path, const std::vector<uint8_t> &img)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
}

/* The image as the size command commits it: bytes 12-13 hold the
 * complement of the XOR of all other half-words. */
std::vector<uint8_t> committed(std::vector<uint8_t> img)
{
    img[12] = img[13] = 0;
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < img.size(); i += 2)
        x ^= (uint16_t)(img[i] | img[i + 1] << 8);
    x = (uint16_t)~x;
    img[12] = (uint8_t)x;
    img[13] = (uint8_t)(x >> 8);
    return img;
}

TEST(FtmBdfE2e, TheImageIsReadWrittenAndCommittedInPieces)
{
    const std::vector<uint8_t> img = host::bdf_image(0, 3);
    const std::string bdf = test_support::run_path("ftm_bdf.bdf");
    save(bdf, img);
    /* 16 bytes written at 1000 and committed. */
    const uint32_t at = 1000;
    std::vector<uint8_t> patched = img;
    std::string hex;
    for (uint32_t i = 0; i < 16; i++) {
        patched[at + i] = (uint8_t)(0xC0 + i);
        char h[3];
        snprintf(h, sizeof h, "%02x", patched[at + i]);
        hex += h;
    }
    patched = committed(patched);
    const std::string patched_file = test_support::run_path("ftm_bdf_patched.bdf");
    save(patched_file, patched);
    /* Then its last 16 bytes. */
    std::vector<uint8_t> tail = patched;
    for (uint32_t i = 0; i < 16; i++)
        tail[tail.size() - 16 + i] = patched[at + i];
    tail = committed(tail);
    const std::string tail_file = test_support::run_path("ftm_bdf_tail.bdf");
    save(tail_file, tail);
    /* A whole other image written in pieces. */
    const std::vector<uint8_t> other = committed(host::bdf_image(0, 9));
    const std::string other_file = test_support::run_path("ftm_bdf_other.bdf");
    save(other_file, other);

    const std::string n = std::to_string(img.size());
    const std::string pieces = std::to_string((img.size() + 4095) / 4096);
    struct row {
        std::string cmd, reply;
    };
    const row rows[] = {
        {"ftm bdf-read " + bdf, "== ftm bdf-read: " + n + " bytes read in " + pieces + " pieces, equal to the file"},
        {"ftm bd-read offset=" + std::to_string(img.size() - 10) + " size=100",
         "== ftm reply bd-read 108: status=0 offset=" + std::to_string(img.size() - 10) +
             " length=10 bytes=<10 bytes>"},
        {"ftm bd-read bdsize=" + std::to_string(img.size() + 1), "== ftm reply bd-read 108: status=9"},
        {"ftm bd-write offset=" + std::to_string(at) + " size=16 data=" + hex,
         "== ftm reply cmd-status 13: cmd=169 phy=0 status=0"},
        /* The write left the checksum stale. */
        {"ftm bd-read offset=0 size=16", "== ftm reply bd-read 108: status=33"},
        {"ftm bd-write offset=0 size=4097", "== ftm reply cmd-status 13: cmd=169 phy=0 status=9"},
        /* A size past the bytes sent writes nothing (the read of the
         * patched file below finds offset 2000 as it was). */
        {"ftm bd-write offset=2000 size=32 data=" + hex, "== ftm reply cmd-status 13: cmd=169 phy=0 status=9"},
        {"ftm bd-size", "== ftm reply bd-size 106: status=0 bd-size=" + n},
        {"ftm bdf-read " + patched_file,
         "== ftm bdf-read: " + n + " bytes read in " + pieces + " pieces, equal to the file"},
        /* The last 16 bytes: offset + size is the image's size. */
        {"ftm bd-write offset=" + std::to_string(img.size() - 16) + " size=16 data=" + hex,
         "== ftm reply cmd-status 13: cmd=169 phy=0 status=0"},
        {"ftm bd-size", "== ftm reply bd-size 106: status=0 bd-size=" + n},
        {"ftm bdf-read " + tail_file,
         "== ftm bdf-read: " + n + " bytes read in " + pieces + " pieces, equal to the file"},
        {"ftm bdf-write " + other_file,
         "== ftm bdf-write: " + n + " bytes written in " + pieces + " pieces, " + n + " bytes read in " + pieces +
             " pieces, equal to the file"},
        {"ftm eeprom-read offset=0 size=0", "== ftm reply eeprom-read 178: status=11"},
        {"ftm eeprom-write offset=0 size=16", "== ftm reply cmd-status 13: cmd=176 phy=0 status=9"},
        {"ftm bdf-ver-get type=1", "== ftm reply bdf-ver 190: status=80"},
        {"ftm otp-flags flags=0x21", "== ftm reply cmd-status 13: cmd=170 status=0"},
        {"ftm xtal-value phy=1", "== ftm reply xtal-value 110: status=73 level=0"},
        {"ftm reg-override addr=0x1000 value=5", "== ftm reply cmd-status 13: cmd=104 phy=0 status=0"},
        {"ftm ctl-supported", "== ftm reply ctl-supported 216: status=0 max-bw=160 chain-word=514"},
        {"ftm ctl-channs band=1 freqs=5180", "== ftm reply ctl-channs 218: status=0 max-mcs=14 count=0 freqs="},
        {"ftm ctl-screen freq=5500", "== ftm reply ctl-screen 220: status=0 sets=4"},
        /* Power set 0 of the two-chain screen: one chain, no array gain. */
        {"ftm ctl-tpc set=0 use-set=1",
         "== ftm reply ctl-tpc 222: status=0 bf=0 chainmask=1 nss=1 chains=1 per-chain=126 total-power=126"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_bdf", rows, want, {"--bdf", bdf});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

TEST(FtmBdfE2e, EfuseBytesWrittenByTheHostReadBackThroughTheChip)
{
    /* Writes and reads reach the eFuse through the transceiver and the
     * chip layer; each answer is the chip's result as it gave it. */
    struct row {
        std::string cmd, reply;
    };
    const row rows[] = {
        {"ftm efuse-write addr=0x40 len=4 data=0xAA,0xBB,0xCC,0xDD", "== ftm reply efuse-write 99: status=0"},
        {"ftm efuse-read addr=0x40 len=4", "== ftm reply efuse-read 97: status=0 len=4 efuse=170,187,204,221"},
        {"ftm efuse-read addr=0x42 len=2", "== ftm reply efuse-read 97: status=0 len=2 efuse=204,221"},
        /* The chip writes whole words only, and refuses a read of none. */
        {"ftm efuse-write addr=0x44 len=3 data=1,2,3", "== ftm reply efuse-write 99: status=1"},
        {"ftm efuse-read addr=0x44 len=4", "== ftm reply efuse-read 97: status=0 len=4 efuse=0,0,0,0"},
        {"ftm efuse-read addr=0x40 len=0", "== ftm reply efuse-read 97: status=1 len=0"},
        /* A length past the bytes sent is refused before the chip. */
        {"ftm efuse-write addr=0x48 len=8 data=1,2,3,4", "== ftm reply efuse-write 99: status=9"},
        {"ftm efuse-read addr=0x48 len=8", "== ftm reply efuse-read 97: status=0 len=8 efuse=0,0,0,0,0,0,0,0"},
        /* Past the 256-byte read buffer: refused before the chip. */
        {"ftm efuse-read addr=0x40 len=257", "== ftm reply efuse-read 97: status=9 len=0"},
        {"ftm efuse-read addr=0x40 len=256", "== ftm reply efuse-read 97: status=0 len=256"},
    };
    std::vector<std::string> want;
    const wlanhost_lines::run_result r = wlanhost_lines::run_ftm_rows("ftm_efuse", rows, want);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
}

}  // namespace

namespace {

TEST(FtmBdfE2e, SixGigahertzExceptionsAnswerByThePowerTypeOfTheGroupByte)
{
    /* Exceptions the host writes at 5955 MHz for CTL group 3 with the 6 GHz
     * power type + 1 in bits 5-6 of the group byte (LPI 1, standard power
     * 2): the power set of each screen takes its own type's value, and very
     * low power (3), which has none, takes no exception. */
    const std::string bdf = test_support::run_path("ftm_bdf_6g_exc.bdf");
    save(bdf, host::bdf_image(0, 3));
    constexpr uint32_t lpi = 3 | 1u << 5, sp = 3 | 2u << 5, vlp = 3 | 3u << 5;
    const std::string screen = "ftm ctl-screen region=1 freq=5955 bw=20 group=";
    const std::string tpc = "ftm ctl-tpc set=0 use-set=1";
    const std::string script = test_support::run_path("ftm_bdf_6g_exc.wlh");
    std::ofstream(script) << "wlan up mode=ftm\nwmi init vdevs=16 peers=512\nftm ctl-supported\n"
                          << "ftm ctl-exc-set region=1 group=" << lpi << " freq=5955 value=7\n"
                          << "ftm ctl-exc-set region=1 group=" << sp << " freq=5955 value=5\n"
                          << screen << lpi << "\n"
                          << tpc << "\n"
                          << screen << sp << "\n"
                          << tpc << "\n"
                          << screen << vlp << "\n"
                          << tpc << "\nwlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("ftm_bdf_6g_exc", {"--virtual-clock", "--script", script, "--bdf", bdf});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> tpcs;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("== ftm reply ctl-tpc 222:") != std::string::npos)
            tpcs.push_back(line);
    ASSERT_EQ(tpcs.size(), 3u) << r.out;
    const struct {
        const char *name;
        int value;
    } rows[] = {{"LPI", 7}, {"standard power", 5}, {"very low power", 0}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(rows[i].name);
        const std::string v = std::to_string(rows[i].value);
        EXPECT_NE(tpcs[i].find(" exception=" + v + " "), std::string::npos) << tpcs[i];
        EXPECT_NE(tpcs[i].find(" applied=" + v + " "), std::string::npos) << tpcs[i];
        /* No rule limits the block: the exception lowers the no-limit power. */
        EXPECT_NE(tpcs[i].find(" per-chain=" + std::to_string(126 - rows[i].value) + " "), std::string::npos)
            << tpcs[i];
    }
}

TEST(FtmBdfE2e, TheSupportedInfoTakesTheWidestModeTheBoardLeavesPresent)
{
    /* The board's PHY word marks the hardware modes it does not have; the
     * baseband names one present mode, of the 20 MHz class.  Marked absent,
     * no mode is present and the answer keeps its 160 MHz. */
    const struct {
        const char *name;
        uint32_t phy_word;
        uint32_t max_bw;
    } cases[] = {
        {"mode 0 present", 0xC0, 20},
        {"mode 0 marked absent", 0xC1, 160},
        {"other modes marked absent", 0xC6, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> img = host::bdf_builder(3).phy_word(c.phy_word).build();
        const std::string bdf = test_support::run_path("ftm_ctl_supported_" + std::to_string(c.phy_word) + ".bdf");
        save(bdf, img);
        const struct {
            std::string cmd, reply;
        } rows[] = {
            {"ftm ctl-supported",
             "== ftm reply ctl-supported 216: status=0 max-bw=" + std::to_string(c.max_bw) + " chain-word=514"}};
        std::vector<std::string> want;
        const wlanhost_lines::run_result r =
            wlanhost_lines::run_ftm_rows("ftm_ctl_supported_" + std::to_string(c.phy_word), rows, want, {"--bdf", bdf});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(wlanhost_lines::in_order(r.out, want)) << r.out;
    }
}

}  // namespace
