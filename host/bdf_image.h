// Board-data images as a host builds them for the integrated radio: the
// base block and the regions the configuration byte (offset 402) names,
// with the checksum half-word that makes the 16-bit XOR of all half-words
// 0xFFFF.  wlanhost downloads one by default; tests build every
// configuration with the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

/* Where the configuration byte lies, and its region bits. */
constexpr size_t kBdfConfigOffset = 402;
constexpr uint8_t kBdfRegionA = 0x1;
constexpr uint8_t kBdfRegionB = 0x2; /* also enables the radar detector */
constexpr uint8_t kBdfRegionC = 0x4;

/* Bytes the image of configuration config holds. */
size_t bdf_image_len(uint8_t config);

/* Offsets of the regions of config (0 for a region it does not have). */
struct bdf_regions {
    size_t a = 0, b = 0, c = 0;
};
bdf_regions bdf_image_regions(uint8_t config);

/* An image of configuration config: a byte pattern from seed, the
 * configuration byte, and the last half-word set so that the checksum
 * holds. */
std::vector<uint8_t> bdf_image(uint8_t config, uint8_t seed = 1);

/* The fields of the image the merge and the board information read. */
constexpr size_t kBdfBoardDataRev = 17, kBdfRefDesign = 62, kBdfCustomer = 63, kBdfProject = 64;
constexpr size_t kBdfSwCalVersion = 345, kBdfVersion = 349, kBdfMergeMask = 389, kBdfCalDone = 393;

/* Writes the 16-bit little-endian v at at and makes the checksum hold
 * again (through the image's last half-word). */
void bdf_put16(std::vector<uint8_t> &img, size_t at, uint16_t v);

/* wlanhost's default board data: a 2.4 GHz image (configuration 0x01)
 * with its board information set (bdf version 0x0102, reference design
 * 3, customer 4, project 0x0506, board data revision 7). */
std::vector<uint8_t> bdf_default_image();
/* The calibration data beside it: the same band mask, board calibration
 * version 1, every calibration piece marked done and to merge, board
 * data revision 8. */
std::vector<uint8_t> caldata_default_image();

/* The 16-bit XOR of the half-words of the first len bytes (len even). */
uint16_t bdf_xor16(const std::vector<uint8_t> &img, size_t len);

/* One line saying what the radio's attach makes of img: its configuration
 * byte, the regions and the detector it names, and whether the length and
 * the checksum hold ("   board data: ..."). */
std::string bdf_image_describe(const std::vector<uint8_t> &img);

}  // namespace host
