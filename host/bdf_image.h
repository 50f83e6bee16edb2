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

/* The 16-bit XOR of the half-words of the first len bytes (len even). */
uint16_t bdf_xor16(const std::vector<uint8_t> &img, size_t len);

/* One line saying what the radio's attach makes of img: its configuration
 * byte, the regions and the detector it names, and whether the length and
 * the checksum hold ("   board data: ..."). */
std::string bdf_image_describe(const std::vector<uint8_t> &img);

}  // namespace host
